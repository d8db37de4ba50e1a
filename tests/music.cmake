# The show's song: rendered through libxmp against the show's timeline, and
# played by openmpt123 when it is installed.
add_executable(music_test ${CMAKE_SOURCE_DIR}/tests/music_test.cpp)
target_link_libraries(music_test PRIVATE zds_content_music zds_platform_common GTest::gtest_main PkgConfig::XMP)
gtest_discover_tests(music_test)
