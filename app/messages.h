// The application's messages: a string of the table, formatted, shown by the
// message service with caption string 1004.
#pragma once

#include <initializer_list>

#include "app/core/string_table.h"
#include "qtkit/message_box.h"

namespace wkavrin {

qtkit::MessageAnswer showMessage(QWidget *owner, int textId, qtkit::MessageIcon icon,
                                 qtkit::MessageButtons buttons = qtkit::MessageButtons::Ok,
                                 std::initializer_list<TextArg> args = {});

// A table text as a QString, formatted with args.
QString tableText(int id, std::initializer_list<TextArg> args = {});

}  // namespace wkavrin
