# The cabinet inspector with its subject reading and message filter, on
# cabinets from our writer.
if(KAVRIN_GUI)
  set(inspector_test_support ${CMAKE_CURRENT_LIST_DIR}/app_test_support.cpp ${CMAKE_CURRENT_LIST_DIR}/app_qt_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_message_watcher.cpp ${CMAKE_CURRENT_LIST_DIR}/app_run_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_cabinet_support.cpp)

  kavrin_add_gtest(app_cabinet_window_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_cabinet_window_test.cpp ${inspector_test_support}
    LIBS wkavrin_ui kavrin_writer Qt6::Test QT)
  kavrin_add_gtest(app_subjects_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_subjects_test.cpp ${inspector_test_support}
    LIBS wkavrin_ui kavrin_writer Qt6::Test QT)
  kavrin_add_gtest(app_filter_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_filter_test.cpp ${inspector_test_support}
    LIBS wkavrin_ui kavrin_writer Qt6::Test QT)
endif()
