# The installer: its Qt-free parts, and the dialogs driven offscreen against
# the distribution disk that make dist writes.
if(KAVRIN_GUI)
  find_program(MSCOMPRESS mscompress REQUIRED)
  kavrin_add_gtest(install_core_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/install_core_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_test_support.cpp ${CMAKE_CURRENT_LIST_DIR}/install_test_support.cpp LIBS kvinstall_core)
  target_compile_definitions(install_core_test PRIVATE KAVRIN_MSCOMPRESS="${MSCOMPRESS}")
endif()

if(KAVRIN_GUI)
  find_package(nlohmann_json REQUIRED)
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
  kavrin_add_gtest(install_dialog_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/install_dialog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_test_support.cpp ${CMAKE_CURRENT_LIST_DIR}/app_qt_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_message_watcher.cpp ${CMAKE_CURRENT_LIST_DIR}/install_test_support.cpp
    LIBS kvinstall_ui nlohmann_json::nlohmann_json Qt6::Test QT)
  add_dependencies(install_dialog_test dist app_message_probe)
  target_compile_definitions(install_dialog_test PRIVATE
    KAVRIN_DISK_DIR="${KAVRIN_DISK_DIR}"
    KAVRIN_LIBRARY="$<TARGET_FILE:kavrinw>"
    KAVRIN_MESSAGE_PROBE="$<TARGET_FILE:app_message_probe>"
    KAVRIN_DESKTOP_FILE_VALIDATE="${DESKTOP_FILE_VALIDATE}"
    # Debian's python3, where python3-xdg is installed.
    KAVRIN_SYSTEM_PYTHON="/usr/bin/python3"
    KAVRIN_GROUP_CHECK="${CMAKE_CURRENT_LIST_DIR}/install_group_check.py")
  # Both map files named like the plan's libraries, which the other's
  # loaded-library check would see.
  set_tests_properties(install_core_test install_dialog_test PROPERTIES RESOURCE_LOCK install_mapped_libraries)
endif()

if(KAVRIN_GUI)
  # The disk's installer on a real X server.
  add_test(NAME install_x11_test COMMAND ${CMAKE_CURRENT_LIST_DIR}/install_x11_test.sh ${KAVRIN_DISK_DIR})
endif()
