# The typed C++ face of the library, as its callers link it (the shared
# library), against the C exports: conversions, cabinet queries, thread map,
# and reading every message of a file, whole and damaged.
kavrin_add_gtest(library_face_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/library_face_test.cpp
  LIBS kavrinw kavrin_writer kavrin_platform)
