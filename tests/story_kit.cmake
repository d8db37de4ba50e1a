# The story kits: figures, props and buildings, the figures played through
# the show's own scene reader and playback.
add_executable(story_kit_test ${CMAKE_SOURCE_DIR}/tests/story_kit_test.cpp)
target_link_libraries(story_kit_test PRIVATE zds_content_story zds_show zds_platform_capture GTest::gtest_main)
gtest_discover_tests(story_kit_test DISCOVERY_TIMEOUT 30)
