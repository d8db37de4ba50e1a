# The scene file reader on hand-made chunks and on the content tool's sample
# scenes: every handler, the lookups, the textures and a table of malformed files.
include(${CMAKE_SOURCE_DIR}/tests/scene_chunks.cmake)
include(${CMAKE_SOURCE_DIR}/tests/picture_files.cmake)
add_executable(scene_file_test ${CMAKE_SOURCE_DIR}/tests/scene_file_test.cpp)
target_link_libraries(scene_file_test PRIVATE zds_show zds_platform_capture zds_scene_chunks zds_picture_files zds_content_samples
                                              GTest::gtest_main)
gtest_discover_tests(scene_file_test DISCOVERY_TIMEOUT 30)
