# The web archive: its style sheet and sorting script are files of their own
# (html_style.css, html_sort.js), built into the library as text; OpenSSL
# gives the SHA-256 by which each page's security policy admits them.
find_package(OpenSSL REQUIRED)
set(html_asset_sources ${CMAKE_CURRENT_LIST_DIR}/html_style.css ${CMAKE_CURRENT_LIST_DIR}/html_sort.js)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${html_asset_sources})
file(READ ${CMAKE_CURRENT_LIST_DIR}/html_style.css html_style)
# Every page carries the style sheet: without its comments and indentation
# (it holds no strings or values that span lines).
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" html_style "${html_style}")
string(REGEX REPLACE "\n[ ]*" "" html_style "${html_style}")
string(REGEX REPLACE ": " ":" html_style "${html_style}")
string(REGEX REPLACE " ?{ ?" "{" html_style "${html_style}")
string(REGEX REPLACE "; " ";" html_style "${html_style}")
file(READ ${CMAKE_CURRENT_LIST_DIR}/html_sort.js html_script)
foreach(asset IN ITEMS html_style html_script)
  if(${asset} MATCHES "\\)kavrin\"")
    message(FATAL_ERROR "${asset} holds the end mark of its raw string literal")
  endif()
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/html_assets.cpp CONTENT [==[
// Made by export/html.cmake from html_style.css and html_sort.js.
#include "export/html_assets.h"

namespace kavrin::html {

const std::string_view kStyleSheet = R"kavrin(@html_style@)kavrin";
const std::string_view kSortScript = R"kavrin(@html_script@)kavrin";

}  // namespace kavrin::html
]==] @ONLY)
target_sources(kavrin_export PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/html_assets.cpp)
target_link_libraries(kavrin_export PRIVATE OpenSSL::Crypto)
target_link_libraries(kavrin_export PRIVATE kavrin_appcore)
