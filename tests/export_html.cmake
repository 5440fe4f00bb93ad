# The web archive: its text, links and pages from plain values, and the
# exported archive of a cabinet opened by headless Chromium.
kavrin_add_gtest(export_html_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/export_html_pages_test.cpp LIBS kavrin_export)
