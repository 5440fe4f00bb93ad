// File names and settings texts (bytes) as Qt strings and back, losing no
// byte: what was not valid UTF-8 comes back as it was (app/core/file_text.h).
// Edits, lists and messages all show bytes through these two.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace wkavrin {

QString fromLocalText(std::string_view text);
std::string toLocalText(const QString &text);

}  // namespace wkavrin
