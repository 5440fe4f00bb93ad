// Answers message boxes as they come up and records what they showed, so
// that tests can drive code that asks the user.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

namespace kavrin::testing {

struct ShownMessage {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QString detail;  // the informative text under the message
};

class MessageBoxWatcher : public QObject {
public:
    // answer: the button to press; NoButton presses the box's default button.
    explicit MessageBoxWatcher(QMessageBox::StandardButton answer = QMessageBox::NoButton, QObject *parent = nullptr);
    void setAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }
    const std::vector<ShownMessage> &messages() const { return messages_; }
    // Called for every box, before it is answered.
    std::function<void(const ShownMessage &)> onMessage;

private:
    void poll();
    QMessageBox::StandardButton answer_;
    QTimer timer_;
    std::vector<ShownMessage> messages_;
};

}  // namespace kavrin::testing
