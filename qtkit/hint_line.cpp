/*
 * Follows the mouse over a dialog and writes the hint of the control under it into a label. The
 * constructor puts one event filter on the dialog and the widgets inside it. Each move or enter
 * event then leads from the global mouse position to a widget, its control id and a string.
 */
#include "qtkit/hint_line.h"

#include <QEvent>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

#include "qtkit/dialog_builder.h"
#include "qtkit/resources.h"

namespace qtkit {

HintLine::HintLine(QWidget *dialog, QLabel *line, int base)
    : QObject(dialog), dialog_(dialog), line_(line), base_(base) {
    watch(dialog);
    for (QWidget *child : dialog->findChildren<QWidget *>()) watch(child);
}

void HintLine::watch(QWidget *widget) {
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
}

void HintLine::showFor(const QWidget *widget) {
    if (!line_) return;
    const int id = controlId(widget);
    const std::optional<QString> hint = id == kNoId ? std::nullopt : findText(base_ + id);
    if (hint) {
        // Moves within one control repeat the same hint, so the label is touched only on a change.
        if (line_->text() != *hint) line_->setText(*hint);
    } else if (!line_->text().isEmpty()) {
        line_->clear();
    }
}

bool HintLine::eventFilter(QObject *, QEvent *event) {
    // A move that a control ignores goes on to its parents; asking which
    // widget is under the mouse gives every one of them the same answer.
    QPointF global;
    if (event->type() == QEvent::MouseMove) {
        global = static_cast<QMouseEvent *>(event)->globalPosition();
    } else if (event->type() == QEvent::Enter) {
        global = static_cast<QEnterEvent *>(event)->globalPosition();
    } else {
        return false;
    }
    if (dialog_) {
        QWidget *under = dialog_->childAt(dialog_->mapFromGlobal(global.toPoint()));
        showFor(under ? under : dialog_.data());
    }
    // The filter only looks on; false lets the widget handle the event.
    return false;
}

}  // namespace qtkit
