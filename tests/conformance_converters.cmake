# Whole-output checks of every converter and output format, with each
# expected byte worked out from the fixed output texts rather than from the
# converters' own helpers.
kavrin_add_gtest(conformance_converters_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/conformance_converters_test.cpp
  LIBS kavrinw_internal kavrin_writer)
