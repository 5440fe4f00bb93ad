# What the writers need beyond the library and platform/: one file per writer.
include(${CMAKE_CURRENT_LIST_DIR}/html.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/search.cmake)
