// The message service: the standard beep, then a modal box owned by the
// current window, with the caption, icon and buttons the message names.
#pragma once

#include <QString>

#include <cstdint>

class QWidget;

namespace qtkit {

enum class MessageIcon { None, Error, Question, Exclamation };
enum class MessageButtons { Ok, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Yes, No, Cancel };

// owner null: the active modal window, else the active window.  The text is
// plain text; "\n" breaks a line.
MessageAnswer showMessage(QWidget *owner, const QString &caption, const QString &text, MessageIcon icon,
                          MessageButtons buttons);

// The same box with a second, smaller text under the message (what the
// system said went wrong, say); an empty detail shows none.
MessageAnswer showMessageWithDetail(QWidget *owner, const QString &caption, const QString &text,
                                    const QString &detail, MessageIcon icon, MessageButtons buttons);

// The standard beep, alone or before a message: every beep of a program goes
// through here.  beepsSounded counts them, so that a check can tell a beep
// from silence where the display makes no sound (offscreen).
void beep();
uint64_t beepsSounded();

}  // namespace qtkit
