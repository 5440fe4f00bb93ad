// A dialog's hint line: while the mouse moves over a control (enabled or
// not), the line shows string base + the control's id; over a control
// without such a string, a label or the dialog itself it is cleared.
#pragma once

#include <QObject>
#include <QPointer>

class QLabel;
class QWidget;

namespace qtkit {

class HintLine : public QObject {
    Q_OBJECT
public:
    // Watches dialog and every widget inside it at this point.
    HintLine(QWidget *dialog, QLabel *line, int base);
    // Watches a widget added later.
    void watch(QWidget *widget);
    // The hint of a widget, as the line would show it.
    void showFor(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> dialog_;
    QPointer<QLabel> line_;
    int base_;
};

}  // namespace qtkit
