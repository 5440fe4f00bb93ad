# The installer: its Qt-free parts, and the dialogs driven offscreen against
# the distribution disk that make dist writes.
if(KAVRIN_GUI)
  find_program(MSCOMPRESS mscompress REQUIRED)
  kavrin_add_gtest(install_core_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/install_core_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_test_support.cpp LIBS kvinstall_core)
  target_compile_definitions(install_core_test PRIVATE KAVRIN_MSCOMPRESS="${MSCOMPRESS}")
endif()
