# The web archive: its text, links and pages from plain values, and the
# exported archive of a cabinet opened by headless Chromium.
kavrin_add_gtest(export_html_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/export_html_pages_test.cpp LIBS kavrin_export)

find_package(nlohmann_json REQUIRED)
find_package(OpenSSL REQUIRED)
# The built `kavrin` exports the sample cabinet and cabinets of the CIM
# writer; Chromium (headless) opens the pages, and export_html_check.py
# (html5lib) parses them, checks every link and reads the browser's DOM.
kavrin_add_gtest(export_html_browser_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cli_harness_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/export_html_browser_test.cpp
  LIBS kavrinw kavrin_writer kavrin_sample_cabinet kavrin_export kavrin_platform nlohmann_json::nlohmann_json
  OpenSSL::Crypto)
target_include_directories(export_html_browser_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(export_html_browser_test PRIVATE KAVRIN_CLI_BINARY="$<TARGET_FILE:kavrin>"
  KAVRIN_HTML_CHECK="${CMAKE_CURRENT_SOURCE_DIR}/export_html_check.py")
add_dependencies(export_html_browser_test kavrin)
