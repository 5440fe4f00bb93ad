# make demo's script, run on the sample cabinet into a scratch directory.
add_test(NAME demo_script_test COMMAND ${CMAKE_CURRENT_LIST_DIR}/demo_test.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
