# The CIM writer itself, and the committed demo cabinet it makes.
kavrin_add_gtest(writer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/writer_test.cpp LIBS kavrin_writer)
kavrin_add_gtest(samples_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/samples_test.cpp LIBS kavrin_sample_cabinet)
target_compile_definitions(samples_test PRIVATE KAVRIN_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples/cim")
