kavrin_add_gtest(platform_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_test.cpp LIBS kavrin_platform)
