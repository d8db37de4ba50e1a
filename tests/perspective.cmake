# The perspective set-up and span drivers: rows and spans of both variants,
# the 16-pixel blocks, texels against an exact divide, pieces of one face,
# and the show's drivers against the plain ones.
add_executable(perspective_test ${CMAKE_SOURCE_DIR}/tests/perspective_test.cpp)
target_link_libraries(perspective_test PRIVATE zds_show zds_platform_capture GTest::gtest_main)
gtest_discover_tests(perspective_test DISCOVERY_TIMEOUT 30)
