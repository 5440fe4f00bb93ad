#include "app/dlg_status_subjects.h"

#include <kavrinw.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QTimer>

#include "app/core/string_table.h"
#include "app/messages.h"
#include "app/resources/templates.h"

namespace wkavrin {

namespace {

using ctl::ReadSubjects;

constexpr qint64 kCountRepaintMs = 40;

uint32_t progressToDialog(void *context, uint16_t, uint32_t) {
    // Nothing may leave through the library's frames.
    try {
        return static_cast<WKVDlgStatusSubjects *>(context)->progress() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace

WKVDlgStatusSubjects::WKVDlgStatusSubjects(QWidget *inspector, std::string folderPath, MessageListAreas &areas,
                                           const QString &folderName)
    : QDialog(inspector), folderPath_(std::move(folderPath)), areas_(areas) {
    qtkit::applyFrame(*this, DLG_STATUS_READ_SUBJECTS);
    controls_ = qtkit::buildDialog(*this, DLG_STATUS_READ_SUBJECTS);
    if (inspector) move(qtkit::templatePosition(DLG_STATUS_READ_SUBJECTS, inspector, font()));
    controls_.get<QLabel>(ReadSubjects::FolderName)->setText(folderName);
    auto *cancel = controls_.get<QAbstractButton>(ctl::Button::Cancel);
    connect(cancel, &QAbstractButton::clicked, this, &WKVDlgStatusSubjects::stopRequest);
    // The hourglass everywhere but over Cancel, while Cancel still means something.
    setCursor(Qt::WaitCursor);
    cancel->setCursor(Qt::ArrowCursor);
    cancel->setFocus();
}

void WKVDlgStatusSubjects::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // The start request: the reading begins once the dialog is on screen.
    if (!started_) {
        started_ = true;
        QTimer::singleShot(0, this, &WKVDlgStatusSubjects::read);
    }
}

void WKVDlgStatusSubjects::read() {
    reading_ = true;
    const KAVRIN_PROGRESSSINK sink{&progressToDialog, this};
    const uint16_t result = DLL_GETMESSAGELIST(folderPath_.c_str(), &areas_.buffers(), &sink);
    reading_ = false;
    const int code = finishing_ ? chosenCode_ : result;
    setFinishing();
    done(code);
}

bool WKVDlgStatusSubjects::progress() {
    // Repaints, and a click on Cancel with its question, happen here.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    showCount();
    if (!areas_.growRecordsIfNeeded() || !areas_.growStringsIfNeeded()) {
        outOfMemory();
        return false;
    }
    emit progressed(areas_.recordsUsedSlots());
    return !finishing_;
}

void WKVDlgStatusSubjects::showCount() {
    // On a large folder the count changes a hundred times a second; it is
    // drawn again at most every kCountRepaintMs, always with its last value
    // (each repaint also draws the frame around it).
    QLabel *count = controls_.get<QLabel>(ReadSubjects::MessageCount);
    const bool repaint = !countShown_.isValid() || countShown_.elapsed() >= kCountRepaintMs;
    if (repaint) countShown_.start();
    count->setUpdatesEnabled(repaint);
    count->setText(QString::number(areas_.recordsUsedSlots()));
}

void WKVDlgStatusSubjects::outOfMemory() {
    controls_.find(ReadSubjects::MessageCount)->setUpdatesEnabled(true);
    showMessage(this, str::NoMoreMemory, qtkit::MessageIcon::Error);
    chosenCode_ = kStoppedDiscard;
    setFinishing();
}

void WKVDlgStatusSubjects::stopRequest() {
    if (finishing_) return;
    // The count is drawn as it stands while the question is open.
    controls_.find(ReadSubjects::MessageCount)->setUpdatesEnabled(true);
    switch (showMessage(this, str::KeepSubjects, qtkit::MessageIcon::Question, qtkit::MessageButtons::YesNoCancel)) {
    case qtkit::MessageAnswer::Yes:
        chosenCode_ = kStoppedKeep;
        setFinishing();
        break;
    case qtkit::MessageAnswer::No:
        chosenCode_ = kStoppedDiscard;
        setFinishing();
        break;
    default:
        break;  // the reading goes on
    }
}

void WKVDlgStatusSubjects::setFinishing() {
    finishing_ = true;
    controls_.find(ctl::Button::Cancel)->unsetCursor();
}

void WKVDlgStatusSubjects::closeEvent(QCloseEvent *event) {
    if (!finishing_) {
        qtkit::beep();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void WKVDlgStatusSubjects::reject() {
    // Escape is the Cancel button; the dialog ends itself when the reading does.
    if (reading_ || !started_) stopRequest();
}

}  // namespace wkavrin
