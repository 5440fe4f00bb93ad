# formatBody and the plain in-place passes, each against whole expected texts.
kavrin_add_gtest(format_body_review_test SOURCES format_body_review_test.cpp format_body_reference.cpp
                 LIBS kavrinw_internal)
