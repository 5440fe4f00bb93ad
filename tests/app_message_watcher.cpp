/*
 * A 10 ms timer scans the top-level widgets for visible message boxes, records each one, reports
 * it to onMessage and queues a click on the chosen button, so code blocked in a modal box gets its
 * answer from that box's own event loop.
 */
#include "app_message_watcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QPushButton>

namespace kavrin::testing {

MessageBoxWatcher::MessageBoxWatcher(QMessageBox::StandardButton answer, QObject *parent)
    : QObject(parent), answer_(answer) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
    timer_.start();
}

void MessageBoxWatcher::poll() {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box || !box->isVisible() || box->property("answered").toBool()) continue;
        // The mark sits on the box itself, so later ticks skip it while it is still closing.
        box->setProperty("answered", true);
        ShownMessage shown{box->windowTitle(), box->text(), box->icon(), box->standardButtons(), box->informativeText()};
        messages_.push_back(shown);
        if (onMessage) onMessage(shown);
        QAbstractButton *button = answer_ != QMessageBox::NoButton ? box->button(answer_) : nullptr;
        // Also reached when the box lacks the wanted button, for example No on a box with Ok
        // alone.
        if (!button) button = box->defaultButton();
        if (!button && !box->buttons().isEmpty()) button = box->buttons().first();
        // Pressed from the event loop, outside this scan of the windows.
        QPointer<QAbstractButton> target(button);
        QTimer::singleShot(0, box, [target] {
            if (target) target->click();
        });
    }
}

}  // namespace kavrin::testing
