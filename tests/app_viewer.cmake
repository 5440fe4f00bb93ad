# The fold list, the file viewer with its printing, and the viewer
# parameters with the font selector.
if(KAVRIN_GUI)
  set(app3_test_support ${CMAKE_CURRENT_LIST_DIR}/app_test_support.cpp ${CMAKE_CURRENT_LIST_DIR}/app_qt_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_message_watcher.cpp ${CMAKE_CURRENT_LIST_DIR}/app_run_support.cpp)

  kavrin_add_gtest(app_fold_list_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_fold_list_test.cpp ${app3_test_support}
    LIBS wkavrin_ui kavrin_writer Qt6::Test QT)
  # Printing is checked with poppler's pdfinfo and pdftotext.
  kavrin_add_gtest(app_viewer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_viewer_test.cpp ${app3_test_support}
    LIBS wkavrin_ui kavrin_writer Qt6::Test QT)
  target_compile_definitions(app_viewer_test PRIVATE
    KAVRIN_HELP_DOCUMENT="${PROJECT_SOURCE_DIR}/app/resources/wkavrin.hlp")
endif()
