# The picture loader against giflib's own encoder and decoder, hand-made code
# streams, both PCX forms and a table of malformed files.
include(${CMAKE_SOURCE_DIR}/tests/picture_files.cmake)
add_executable(picture_test ${CMAKE_SOURCE_DIR}/tests/picture_test.cpp)
target_link_libraries(picture_test PRIVATE zds_show zds_platform_capture zds_picture_files GTest::gtest_main)
gtest_discover_tests(picture_test DISCOVERY_TIMEOUT 30)
