#include "app/ansi_text.h"

#include "platform/cp1252.h"

namespace wkavrin {

QString fromAnsiText(std::string_view text) {
    QString out(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    QChar *dest = out.data();
    // Every Windows-1252 character lies in the Basic Multilingual Plane.
    for (const char c : text) *dest++ = QChar(static_cast<char16_t>(kavrin::platform::cp1252CodePoint(static_cast<uint8_t>(c))));
    return out;
}

}  // namespace wkavrin
