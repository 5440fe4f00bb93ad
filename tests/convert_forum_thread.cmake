# The forum thread converter: message loop in every format, duplicate
# analysis, message map, table capacities and damaged thread files.
kavrin_add_gtest(convert_forum_thread_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_forum_thread_test.cpp
  LIBS kavrin_convert_test_support kavrinw_internal kavrin_writer)
