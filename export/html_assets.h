// The style sheet and the sorting script of the web archive, as their source
// files hold them (built in by export/html.cmake).
#pragma once

#include <string_view>

namespace kavrin::html {

extern const std::string_view kStyleSheet;
extern const std::string_view kSortScript;

}  // namespace kavrin::html
