# Conformance of the filing-cabinet queries, written from the behaviour the
# queries promise rather than from their implementation.
kavrin_add_gtest(conformance_queries_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/conformance_queries_test.cpp LIBS kavrinw_internal kavrin_writer)
