# The first act: the story scenes' run pattern and the first act's own steps.
add_executable(story_test ${CMAKE_SOURCE_DIR}/tests/story_test.cpp)
target_link_libraries(story_test PRIVATE zds_show zds_platform_capture zds_content_kit GTest::gtest_main)
gtest_discover_tests(story_test DISCOVERY_TIMEOUT 30)
