# The story kits: figures, props and buildings, the figures played through
# the show's own scene reader and playback.
add_executable(story_kit_test ${CMAKE_SOURCE_DIR}/tests/story_kit_test.cpp)
target_link_libraries(story_kit_test PRIVATE zds_content_story zds_show zds_platform_capture GTest::gtest_main)
gtest_discover_tests(story_kit_test DISCOVERY_TIMEOUT 30)

# The vehicle and tunnel kits: cars played through the show's reader and
# playback, the way, the tunnel, road and hill faces.
add_executable(vehicle_kit_test ${CMAKE_SOURCE_DIR}/tests/vehicle_kit_test.cpp)
target_link_libraries(vehicle_kit_test PRIVATE zds_content_story zds_show zds_platform_capture GTest::gtest_main)
gtest_discover_tests(vehicle_kit_test DISCOVERY_TIMEOUT 30)

# The chasm's kit: sheets, the rope bridge, the tower.
add_executable(bridge_kit_test ${CMAKE_SOURCE_DIR}/tests/bridge_kit_test.cpp)
target_link_libraries(bridge_kit_test PRIVATE zds_content_story GTest::gtest_main)
gtest_discover_tests(bridge_kit_test DISCOVERY_TIMEOUT 30)
