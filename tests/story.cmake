# The first act: the story scenes' run pattern and the first act's own steps.
add_executable(story_test ${CMAKE_SOURCE_DIR}/tests/story_test.cpp)
target_link_libraries(story_test PRIVATE zds_show zds_platform_capture zds_content_pictures GTest::gtest_main)
gtest_discover_tests(story_test DISCOVERY_TIMEOUT 30)

# The first act's scene files and the set-ups run on them.
include(${CMAKE_SOURCE_DIR}/tests/picture_files.cmake)
add_executable(story_content_test ${CMAKE_SOURCE_DIR}/tests/story_content_test.cpp)
target_link_libraries(story_content_test PRIVATE zds_show zds_platform_capture zds_content_story zds_picture_files
                                                 GTest::gtest_main)
# The set-ups read the data files the build writes.
target_compile_definitions(story_content_test PRIVATE ZDS_BUILT_DATA="${ZDS_DATA_DIR}")
add_dependencies(story_content_test zds_data)
gtest_discover_tests(story_content_test DISCOVERY_TIMEOUT 60)

# The content tool writes exactly the data files the build lists.
get_property(zds_data_file_names GLOBAL PROPERTY zds_data_file_names)
add_test(NAME data_files_listed COMMAND ${CMAKE_SOURCE_DIR}/tests/data_files_test.sh $<TARGET_FILE:zds-content>
                                        ${zds_data_file_names})

# The second and third acts' set-ups and runs on small scene files made by the test.
add_executable(acts_test ${CMAKE_SOURCE_DIR}/tests/acts_test.cpp)
target_link_libraries(acts_test PRIVATE zds_show zds_platform_capture zds_content_pictures GTest::gtest_main)
gtest_discover_tests(acts_test DISCOVERY_TIMEOUT 30)

# The roller-coaster ride and the closing messages, on small pictures made by the test.
add_executable(coaster_test ${CMAKE_SOURCE_DIR}/tests/coaster_test.cpp)
target_link_libraries(coaster_test PRIVATE zds_show zds_platform_capture zds_content_pictures GTest::gtest_main)
gtest_discover_tests(coaster_test DISCOVERY_TIMEOUT 30)

# The shadows scene, on a small scene file made by the test.
add_executable(shadows_test ${CMAKE_SOURCE_DIR}/tests/shadows_test.cpp)
target_link_libraries(shadows_test PRIVATE zds_show zds_platform_capture zds_content_pictures GTest::gtest_main)
gtest_discover_tests(shadows_test DISCOVERY_TIMEOUT 30)
