// The installer's messages: a string of the table, formatted, shown by the
// message service with caption string 1002 ("Attention"), and under it, when
// a file or the system is the cause, what went wrong in the system's words.
#pragma once

#include <QString>

#include <initializer_list>
#include <string>
#include <string_view>

#include "install/resources/strings.h"
#include "qtkit/message_box.h"

namespace kvinstall {

// A table text as a QString.
QString tableText(int id, std::initializer_list<std::string_view> args = {});

// Shown with the arrow cursor, whatever the program is doing.
qtkit::MessageAnswer showMessage(QWidget *owner, int textId, qtkit::MessageIcon icon,
                                 qtkit::MessageButtons buttons = qtkit::MessageButtons::Ok,
                                 std::initializer_list<std::string_view> args = {}, const QString &detail = {});

// "path: reason" for a path (bytes as on disk) and an errno.
QString systemReason(const std::string &path, int error);
// Bytes of a file name as text.
QString fromPath(std::string_view path);

}  // namespace kvinstall
