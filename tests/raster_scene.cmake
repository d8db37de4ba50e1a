# The polygon routines' check scene from the content tool: read back through
# the engine at its chosen frames, its textures decoded by giflib.
find_package(GIF REQUIRED)
add_executable(raster_scene_test ${CMAKE_SOURCE_DIR}/tests/raster_scene_test.cpp)
target_link_libraries(raster_scene_test PRIVATE zds_show zds_platform_capture zds_content_scene GIF::GIF
                                                GTest::gtest_main)
gtest_discover_tests(raster_scene_test TEST_PREFIX "raster_scene." DISCOVERY_TIMEOUT 30)
