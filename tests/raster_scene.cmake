# The polygon routines' check scene from the content tool: read back through
# the engine at its chosen frames, its textures decoded by giflib.
find_package(GIF REQUIRED)
add_executable(raster_scene_test ${CMAKE_SOURCE_DIR}/tests/raster_scene_test.cpp)
include(${CMAKE_SOURCE_DIR}/tests/picture_files.cmake)
target_link_libraries(raster_scene_test PRIVATE zds_show zds_platform_capture zds_content_samples zds_picture_files
                                                GTest::gtest_main)
gtest_discover_tests(raster_scene_test TEST_PREFIX "raster_scene." DISCOVERY_TIMEOUT 30)

# The check scene drawn through every face entry point: chosen frames against
# their kept picture hashes. The harness is shared with the frame benchmark.
add_library(zds_raster_check STATIC ${CMAKE_SOURCE_DIR}/tests/raster_check.cpp)
target_include_directories(zds_raster_check PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(zds_raster_check PUBLIC zds_show zds_platform_capture zds_content_samples)
add_executable(raster_regression_test ${CMAKE_SOURCE_DIR}/tests/raster_regression_test.cpp)
target_link_libraries(raster_regression_test PRIVATE zds_raster_check GTest::gtest_main)
gtest_discover_tests(raster_regression_test DISCOVERY_TIMEOUT 30)
