# The content tool's 3DS writer and modelling kit, checked against lib3ds.
add_executable(scene_writer_test ${CMAKE_SOURCE_DIR}/tests/scene_writer_test.cpp)
target_link_libraries(scene_writer_test PRIVATE zds_content_samples GTest::gtest_main 3ds)
gtest_discover_tests(scene_writer_test)

add_executable(modelling_kit_test ${CMAKE_SOURCE_DIR}/tests/modelling_kit_test.cpp)
target_link_libraries(modelling_kit_test PRIVATE zds_content_kit GTest::gtest_main)
gtest_discover_tests(modelling_kit_test)
