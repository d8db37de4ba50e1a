# The picture loader against giflib's own encoder and decoder, hand-made code
# streams, both PCX forms and a table of malformed files.
find_package(GIF REQUIRED)
add_library(zds_picture_files STATIC ${CMAKE_SOURCE_DIR}/tests/picture_files.cpp)
target_link_libraries(zds_picture_files PUBLIC GIF::GIF)

add_executable(picture_test ${CMAKE_SOURCE_DIR}/tests/picture_test.cpp)
target_link_libraries(picture_test PRIVATE zds_show zds_platform_capture zds_picture_files GTest::gtest_main)
gtest_discover_tests(picture_test DISCOVERY_TIMEOUT 30)
