# The conversion run itself: initialisation, the run options, file search and
# dispatch, reports, the output file; and the C interface as a foreign caller
# uses it.
kavrin_add_gtest(driver_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/driver_test.cpp LIBS kavrinw_internal kavrin_writer)
kavrin_add_gtest(c_abi_convert_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/c_abi_convert_test.cpp LIBS kavrinw kavrin_writer)
