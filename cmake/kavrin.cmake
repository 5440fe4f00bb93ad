# Shared compile settings and test helpers.

add_library(kavrin_warnings INTERFACE)
target_compile_options(kavrin_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -Wcast-qual -Wformat=2 -Wundef -Wnon-virtual-dtor -Wold-style-cast)

if(KAVRIN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# kavrin_add_gtest(NAME SOURCES... [LIBS libs...] [QT])
# One executable per module test; QT marks widget tests (leak detection off under
# the sanitizers, since Qt and fontconfig keep memory until exit).
function(kavrin_add_gtest name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main kavrin_warnings)
  add_test(NAME ${name} COMMAND ${name})
  set(env "TZ=UTC" ${ARG_ENV})
  if(ARG_QT)
    list(APPEND env "QT_QPA_PLATFORM=offscreen" "ASAN_OPTIONS=detect_leaks=0")
  else()
    list(APPEND env "ASAN_OPTIONS=detect_leaks=1")
  endif()
  list(APPEND env "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
endfunction()
