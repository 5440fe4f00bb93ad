# The desktop application: its Qt-free settings codec and string table; the
# Qt layer; the shell (start-up, shutdown, settings, About, help); and the
# library version check run in the real program against a second build of the
# library.
kavrin_add_gtest(core_settings_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_settings_test.cpp LIBS kavrin_appcore)
kavrin_add_gtest(core_string_table_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_string_table_test.cpp
  LIBS kavrin_appcore)
kavrin_add_gtest(core_file_types_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_file_types_test.cpp LIBS kavrin_appcore)
kavrin_add_gtest(core_file_text_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_file_text_test.cpp LIBS kavrin_appcore)
kavrin_add_gtest(core_output_check_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_output_check_test.cpp
  LIBS kavrin_appcore kavrinw kavrin_writer)

if(KAVRIN_GUI)
  set(app_test_support ${CMAKE_CURRENT_LIST_DIR}/app_test_support.cpp ${CMAKE_CURRENT_LIST_DIR}/app_qt_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_message_watcher.cpp)

  kavrin_add_gtest(app_qtkit_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_qtkit_test.cpp ${app_test_support}
    LIBS kavrin_qtkit Qt6::Test QT)

  kavrin_add_gtest(app_shell_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_shell_test.cpp ${app_test_support}
    LIBS wkavrin_ui Qt6::Test QT)
  target_compile_definitions(app_shell_test PRIVATE
    KAVRIN_HELP_DOCUMENT="${PROJECT_SOURCE_DIR}/app/resources/wkavrin.hlp")

  # A second libkavrinw.so.1 from the library's own sources that reports
  # version 1.3, in a directory of its own.
  file(GLOB kavrinw_1_3_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/library/src/*.cpp)
  add_library(kavrinw_reports_1_3 SHARED ${kavrinw_1_3_sources})
  target_include_directories(kavrinw_reports_1_3 PRIVATE
    ${PROJECT_SOURCE_DIR}/library/include ${PROJECT_SOURCE_DIR}/library/src)
  target_compile_definitions(kavrinw_reports_1_3 PRIVATE KAVRINW_BUILDING KAVRINW_REPORTED_MINOR=3)
  target_compile_options(kavrinw_reports_1_3 PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
  target_link_libraries(kavrinw_reports_1_3 PRIVATE kavrin_platform)
  target_link_options(kavrinw_reports_1_3 PRIVATE -Wl,--no-undefined)
  set_target_properties(kavrinw_reports_1_3 PROPERTIES
    OUTPUT_NAME kavrinw VERSION ${PROJECT_VERSION} SOVERSION 1
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/kavrinw-1.3)

  # Preloaded into the real program: prints every message box it shows and
  # answers it; optionally closes the main window after a while.
  add_library(app_message_probe SHARED ${CMAKE_CURRENT_LIST_DIR}/app_message_probe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_message_watcher.cpp)
  target_include_directories(app_message_probe PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(app_message_probe PRIVATE Qt6::Widgets kavrin_warnings)

  kavrin_add_gtest(app_version_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_version_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_test_support.cpp ${CMAKE_CURRENT_LIST_DIR}/app_program_support.cpp)
  add_dependencies(app_version_test wkavrin kavrinw_reports_1_3 app_message_probe)
  target_compile_definitions(app_version_test PRIVATE
    KAVRIN_WKAVRIN="$<TARGET_FILE:wkavrin>"
    KAVRIN_LIBRARY_1_3_DIR="$<TARGET_FILE_DIR:kavrinw_reports_1_3>"
    KAVRIN_MESSAGE_PROBE="$<TARGET_FILE:app_message_probe>")

  # Preloaded into the real program under an X server: reports its windows
  # and the rectangles of their controls, so that tests know where to click.
  add_library(app_window_probe SHARED ${CMAKE_CURRENT_LIST_DIR}/app_window_probe.cpp)
  target_link_libraries(app_window_probe PRIVATE Qt6::Widgets kavrin_warnings)

  # The windows as a window manager sees them and as a user's pointer and a
  # window manager's close request reach them, under Xvfb with xprop and
  # xdotool.
  set(app_x_support ${CMAKE_CURRENT_LIST_DIR}/app_test_support.cpp ${CMAKE_CURRENT_LIST_DIR}/app_program_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_x_support.cpp)
  foreach(x_test app_window_hints_test app_x_viewer_test)
    kavrin_add_gtest(${x_test} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${x_test}.cpp ${app_x_support}
      LIBS kavrin_writer PkgConfig::XCB)
    add_dependencies(${x_test} wkavrin app_window_probe)
    target_compile_definitions(${x_test} PRIVATE
      KAVRIN_WKAVRIN="$<TARGET_FILE:wkavrin>"
      KAVRIN_WINDOW_PROBE="$<TARGET_FILE:app_window_probe>")
  endforeach()

  # Saving the settings in the real program, run as the user nobody.
  kavrin_add_gtest(app_settings_file_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_settings_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_test_support.cpp ${CMAKE_CURRENT_LIST_DIR}/app_program_support.cpp)
  add_dependencies(app_settings_file_test wkavrin app_message_probe)
  target_compile_definitions(app_settings_file_test PRIVATE
    KAVRIN_WKAVRIN="$<TARGET_FILE:wkavrin>"
    KAVRIN_LIBRARY="$<TARGET_FILE:kavrinw>"
    KAVRIN_MESSAGE_PROBE="$<TARGET_FILE:app_message_probe>")
endif()
