/*
 * Beeps, shows a modal box and turns the button that ended it into a MessageAnswer. showMessage()
 * is the case of an empty detail, so both entries take the one path through
 * showMessageWithDetail(). The beep before a box goes through beep() too and is counted with the
 * rest.
 */
#include "qtkit/message_box.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

#include "qtkit/window_hints.h"

namespace qtkit {

namespace {
uint64_t beeps = 0;
}  // namespace

void beep() {
    ++beeps;
    QApplication::beep();
}

uint64_t beepsSounded() { return beeps; }

MessageAnswer showMessage(QWidget *owner, const QString &caption, const QString &text, MessageIcon icon,
                          MessageButtons buttons) {
    return showMessageWithDetail(owner, caption, text, QString(), icon, buttons);
}

MessageAnswer showMessageWithDetail(QWidget *owner, const QString &caption, const QString &text,
                                    const QString &detail, MessageIcon icon, MessageButtons buttons) {
    beep();
    // An active modal window is preferred to the active window; with neither, owner stays null and
    // the box has no parent.
    if (!owner) owner = QApplication::activeModalWidget();
    if (!owner) owner = QApplication::activeWindow();

    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
    case MessageIcon::Error: boxIcon = QMessageBox::Critical; break;
    case MessageIcon::Question: boxIcon = QMessageBox::Question; break;
    case MessageIcon::Exclamation: boxIcon = QMessageBox::Warning; break;
    case MessageIcon::None: break;
    }
    QMessageBox::StandardButtons boxButtons = QMessageBox::Ok;
    // The default button: Yes in both question forms, Ok otherwise.
    QMessageBox::StandardButton first = QMessageBox::Ok;
    if (buttons == MessageButtons::YesNo) {
        boxButtons = QMessageBox::Yes | QMessageBox::No;
        first = QMessageBox::Yes;
    } else if (buttons == MessageButtons::YesNoCancel) {
        boxButtons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        first = QMessageBox::Yes;
    }

    QMessageBox box(boxIcon, caption, text, boxButtons, owner);
    box.setTextFormat(Qt::PlainText);
    if (!detail.isEmpty()) {
        box.setInformativeText(detail);
        // The detail is plain text too: a path may hold "<" or "&".
        if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
            label->setTextFormat(Qt::PlainText);
        }
    }
    box.setDefaultButton(first);
    box.setWindowModality(Qt::ApplicationModal);
    // Must come before exec(): the hints are set by a filter that waits for the show event.
    keepFixedFrameHints(&box);
    switch (box.exec()) {
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    case QMessageBox::Cancel: return MessageAnswer::Cancel;
    default: break;
    }
    // A box closed some other way answers as its Escape key would.
    if (buttons == MessageButtons::YesNoCancel) return MessageAnswer::Cancel;
    if (buttons == MessageButtons::YesNo) return MessageAnswer::No;
    // Only an Ok box gets here, so its button and closing it give the same answer.
    return MessageAnswer::Ok;
}

}  // namespace qtkit
