# The text engine: the line-format writers, and formatBody against the plain
# in-place version of its passes.
kavrin_add_gtest(text_engine_test SOURCES text_engine_test.cpp LIBS kavrinw_internal)
kavrin_add_gtest(format_body_test SOURCES format_body_test.cpp format_body_reference.cpp LIBS kavrinw_internal)
