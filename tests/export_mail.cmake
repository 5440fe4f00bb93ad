# The mail writer (mbox and EML): its encodings from plain values, and the
# messages of whole cabinets, each read back by Python's email and mailbox
# packages.
find_package(nlohmann_json REQUIRED)
kavrin_add_gtest(export_mail_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/export_mail_encode_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/export_mail_attach_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/export_mail_build_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/export_mail_support.cpp
  LIBS kavrin_export kavrin_writer nlohmann_json::nlohmann_json)
target_include_directories(export_mail_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(export_mail_test PRIVATE KAVRIN_MAIL_PARSER="${CMAKE_CURRENT_SOURCE_DIR}/export_mail_parse.py")

# The tool itself on cabinets of the CIM writer; the library (its C++ face)
# says what each message must hold.
find_package(OpenSSL REQUIRED)
kavrin_add_gtest(export_mail_cli_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/export_mail_cli_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/export_mail_support.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/cli_harness_test.cpp
  LIBS kavrinw kavrin_platform kavrin_writer nlohmann_json::nlohmann_json OpenSSL::Crypto)
target_include_directories(export_mail_cli_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(export_mail_cli_test PRIVATE KAVRIN_CLI_BINARY="$<TARGET_FILE:kavrin>"
  KAVRIN_MAIL_PARSER="${CMAKE_CURRENT_SOURCE_DIR}/export_mail_parse.py")
add_dependencies(export_mail_cli_test kavrin)
