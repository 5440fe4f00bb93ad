# The converters of e-mail, forum message, display article and news story,
# the database export and TapCIS writers, and damaged input of every kind.
# kavrin_convert_test_support runs one conversion end to end and reads its
# output; other converter tests may link it too.
add_library(kavrin_convert_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/convert_test_support.cpp)
target_include_directories(kavrin_convert_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kavrin_convert_test_support PUBLIC kavrinw_internal kavrin_writer GTest::gtest PRIVATE kavrin_warnings)

kavrin_add_gtest(convert_email_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_email_test.cpp LIBS kavrin_convert_test_support)
kavrin_add_gtest(convert_forum_message_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_forum_message_test.cpp LIBS kavrin_convert_test_support)
kavrin_add_gtest(convert_article_news_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_article_news_test.cpp LIBS kavrin_convert_test_support)
kavrin_add_gtest(database_tapcis_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/database_tapcis_test.cpp LIBS kavrin_convert_test_support)
kavrin_add_gtest(damaged_files_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/damaged_files_test.cpp LIBS kavrin_convert_test_support)
