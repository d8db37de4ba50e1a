# The live machine's pure pieces: the window layout, the audio clock behind
# the 100 Hz timer and the keyboard's scan codes. The window itself is
# checked under Xvfb by live_window.
add_executable(live_platform_test ${CMAKE_SOURCE_DIR}/tests/live_platform_test.cpp)
target_link_libraries(live_platform_test PRIVATE zds_platform_live GTest::gtest_main)
gtest_discover_tests(live_platform_test)
