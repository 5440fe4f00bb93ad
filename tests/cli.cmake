# The command-line tool: its Qt-free rules shared with the desktop
# application (sort keys, message filter), and the built `kavrin` binary run
# on cabinets of the CIM writer.
kavrin_add_gtest(core_sort_keys_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_sort_keys_test.cpp LIBS kavrin_appcore)
kavrin_add_gtest(core_message_filter_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_message_filter_test.cpp
  LIBS kavrin_appcore)

kavrin_add_gtest(core_result_texts_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_result_texts_test.cpp LIBS kavrin_appcore)
kavrin_add_gtest(core_run_options_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_run_options_test.cpp LIBS kavrin_appcore)

find_package(nlohmann_json REQUIRED)
find_package(OpenSSL REQUIRED)
# The binary itself, run on cabinets of the CIM writer; the library (its C++
# face) gives the bytes its output must equal.
kavrin_add_gtest(cli_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cli_harness_test.cpp ${CMAKE_CURRENT_LIST_DIR}/cli_convert_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli_export_test.cpp ${CMAKE_CURRENT_LIST_DIR}/cli_query_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli_safety_test.cpp
  LIBS kavrinw kavrin_writer kavrin_platform nlohmann_json::nlohmann_json OpenSSL::Crypto)
target_include_directories(cli_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(cli_test PRIVATE KAVRIN_CLI_BINARY="$<TARGET_FILE:kavrin>")
add_dependencies(cli_test kavrin)
