# The desktop application's main dialog behaviour, the classic selector, and
# the conversion runs through the status dialog.
if(KAVRIN_GUI)
  set(app2_test_support ${CMAKE_CURRENT_LIST_DIR}/app_test_support.cpp ${CMAKE_CURRENT_LIST_DIR}/app_qt_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_message_watcher.cpp ${CMAKE_CURRENT_LIST_DIR}/app_run_support.cpp)

  kavrin_add_gtest(app_main_dialog_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_main_dialog_test.cpp ${app2_test_support}
    LIBS wkavrin_ui kavrin_writer Qt6::Test QT)
  kavrin_add_gtest(app_browser_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_browser_test.cpp ${app2_test_support}
    LIBS wkavrin_ui kavrin_writer Qt6::Test QT)
  kavrin_add_gtest(app_status_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_status_test.cpp ${app2_test_support}
    LIBS wkavrin_ui kavrin_writer Qt6::Test QT)
endif()
