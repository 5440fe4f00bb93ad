# kavrin index and kavrin search: the built binary on cabinets of the CIM
# writer, its databases read back with the sqlite3 shell.
find_package(nlohmann_json REQUIRED)
find_package(OpenSSL REQUIRED)
kavrin_add_gtest(export_search_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_search_test.cpp ${CMAKE_CURRENT_LIST_DIR}/cli_harness_test.cpp
  LIBS kavrinw kavrin_writer kavrin_platform nlohmann_json::nlohmann_json OpenSSL::Crypto)
target_include_directories(export_search_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(export_search_test PRIVATE KAVRIN_CLI_BINARY="$<TARGET_FILE:kavrin>"
  KAVRIN_SAMPLE_CABINET="${PROJECT_SOURCE_DIR}/samples/cim")
add_dependencies(export_search_test kavrin)
