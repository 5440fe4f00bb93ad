/*
 * Turns table strings into Qt text and shows them in message boxes under the common caption. Table
 * text is read as UTF-8, while anything holding a path goes through Qt's file name decoding.
 */
#include "install/messages.h"

#include <QFile>

#include <cstring>

#include "qtkit/cursor.h"

namespace kvinstall {

QString tableText(int id, std::initializer_list<std::string_view> args) {
    const std::string text = tableString(id, args);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

qtkit::MessageAnswer showMessage(QWidget *owner, int textId, qtkit::MessageIcon icon, qtkit::MessageButtons buttons,
                                 std::initializer_list<std::string_view> args, const QString &detail) {
    // Lives until the function returns, so it covers the whole time the message is open.
    const qtkit::ArrowCursor arrow;
    return qtkit::showMessageWithDetail(owner, tableText(str::AttentionCaption), tableText(textId, args), detail, icon,
                                        buttons);
}

QString fromPath(std::string_view path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

QString systemReason(const std::string &path, int error) {
    const std::string reason = std::strerror(error);
    // The path is put in as raw bytes and decoded together with the reason.
    return fromPath(tableString(str::PathReason, {path, reason}));
}

}  // namespace kvinstall
