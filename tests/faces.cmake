# The face entry points: near-plane and screen clipping, pieces, rounding, sprites.
add_executable(faces_test ${CMAKE_SOURCE_DIR}/tests/faces_test.cpp)
target_link_libraries(faces_test PRIVATE zds_show zds_platform_capture GTest::gtest_main)
gtest_discover_tests(faces_test DISCOVERY_TIMEOUT 30)
