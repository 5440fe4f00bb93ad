/*
 * Turns a string number and its arguments into UTF-8 text and then a QString, and puts such texts
 * into message boxes.
 */
#include "app/messages.h"

#include <QString>

namespace wkavrin {

QString tableText(int id, std::initializer_list<TextArg> args) {
    // An id without a string is formatted as empty text.
    const std::string text = formatText(loadString(id).value_or(std::string_view()), args);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

qtkit::MessageAnswer showMessage(QWidget *owner, int textId, qtkit::MessageIcon icon, qtkit::MessageButtons buttons,
                                 std::initializer_list<TextArg> args) {
    return qtkit::showMessage(owner, tableText(str::AttentionCaption), tableText(textId, args), icon, buttons);
}

}  // namespace wkavrin
