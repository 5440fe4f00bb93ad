# Every input the fuzzers found, replayed through the fuzz entry points (and
# the seed corpora, so the entry points' checks are known to pass on valid
# files).  Runs in the normal and the sanitizer builds.
include(${PROJECT_SOURCE_DIR}/fuzz/harness.cmake)
kavrin_fuzz_harness(kavrin_fuzz_harness LIBS kavrinw_internal kavrin_writer kavrin_sample_cabinet)
kavrin_add_gtest(fuzz_regressions_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_regressions_test.cpp
  LIBS kavrin_fuzz_harness)
target_compile_definitions(fuzz_regressions_test PRIVATE
  KAVRIN_FUZZ_REGRESSIONS="${PROJECT_SOURCE_DIR}/fuzz/regressions")
