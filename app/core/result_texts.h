// The texts of the library's per-file result codes, as the status dialog
// shows them: built from the "code|text" strings 2001 to 2006 of the
// application's string table, with its fallback for any other code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wkavrin {

std::string_view resultText(uint16_t code);

}  // namespace wkavrin
