/*
 * Converts through UTF-16 with decodeFileText and encodeFileText; both ways pass an explicit
 * length, so a zero character inside the text does not cut it short.
 */
#include "app/local_text.h"

#include "app/core/file_text.h"

namespace wkavrin {

QString fromLocalText(std::string_view text) {
    const std::u16string decoded = decodeFileText(text);
    return QString(reinterpret_cast<const QChar *>(decoded.data()), static_cast<qsizetype>(decoded.size()));
}

std::string toLocalText(const QString &text) {
    return encodeFileText(std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()),
                                              static_cast<size_t>(text.size())));
}

}  // namespace wkavrin
