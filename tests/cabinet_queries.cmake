# The filing-cabinet queries: folder list, message list, thread map; and the
# three exports as a foreign caller uses them.
kavrin_add_gtest(folder_list_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/folder_list_test.cpp LIBS kavrinw_internal kavrin_writer)
kavrin_add_gtest(message_list_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/message_list_test.cpp LIBS kavrinw_internal kavrin_writer)
kavrin_add_gtest(thread_map_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/thread_map_test.cpp LIBS kavrinw_internal kavrin_writer)
kavrin_add_gtest(queries_c_abi_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/queries_c_abi_test.cpp LIBS kavrinw kavrin_writer)
