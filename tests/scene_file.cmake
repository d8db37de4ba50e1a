# The scene file reader on hand-made chunks and on the content tool's sample
# scenes: every handler, the lookups, the textures and a table of malformed files.
include(${CMAKE_SOURCE_DIR}/tests/scene_chunks.cmake)
include(${CMAKE_SOURCE_DIR}/tests/picture_files.cmake)
add_executable(scene_file_test ${CMAKE_SOURCE_DIR}/tests/scene_file_test.cpp)
target_link_libraries(scene_file_test PRIVATE zds_show zds_platform_capture zds_scene_chunks zds_picture_files zds_content_samples
                                              GTest::gtest_main)
gtest_discover_tests(scene_file_test DISCOVERY_TIMEOUT 30)

# The show's own scene files damaged, saved again by lib3ds and exported by
# assimp (when it is installed).
find_program(ZDS_ASSIMP_PROGRAM assimp)
set(zds_assimp "${ZDS_ASSIMP_PROGRAM}")
if(NOT ZDS_ASSIMP_PROGRAM)
  set(zds_assimp "")
endif()
add_executable(scene_damage_test ${CMAKE_SOURCE_DIR}/tests/scene_damage_test.cpp)
target_link_libraries(scene_damage_test PRIVATE zds_show zds_platform_capture GTest::gtest_main 3ds)
target_compile_definitions(scene_damage_test PRIVATE ZDS_BUILT_DATA="${ZDS_DATA_DIR}" ZDS_ASSIMP="${zds_assimp}")
add_dependencies(scene_damage_test zds_data)
gtest_discover_tests(scene_damage_test DISCOVERY_TIMEOUT 30)
