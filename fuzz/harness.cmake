# The fuzz entry points and the seed corpus as a library, built twice: by
# fuzz/CMakeLists.txt against the instrumented library for libFuzzer, and by
# tests/fuzz_regressions.cmake against the normal one, so the regression test
# replays checked-in inputs through exactly the code the fuzzers run.
include_guard(GLOBAL)

# kavrin_fuzz_harness(NAME LIBS libs...)
function(kavrin_fuzz_harness name)
  cmake_parse_arguments(ARG "" "" "LIBS;OPTIONS" ${ARGN})
  set(KAVRIN_FUZZ_DIR ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  add_library(${name} STATIC
    ${KAVRIN_FUZZ_DIR}/harness_common.cpp
    ${KAVRIN_FUZZ_DIR}/harness_convert.cpp
    ${KAVRIN_FUZZ_DIR}/harness_folder_list.cpp
    ${KAVRIN_FUZZ_DIR}/harness_message_list.cpp
    ${KAVRIN_FUZZ_DIR}/harness_thread_map.cpp
    ${KAVRIN_FUZZ_DIR}/seed_corpus.cpp)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE kavrin_warnings)
  target_compile_options(${name} PRIVATE ${ARG_OPTIONS})
endfunction()
