# The content tool's picture kit: GIF writer (checked by giflib's decoder),
# palettes, tiling noise, quantisation, the show's font and loader picture.
find_package(GIF REQUIRED)
add_executable(content_kit_test ${CMAKE_SOURCE_DIR}/tests/content_kit_test.cpp)
target_link_libraries(content_kit_test PRIVATE zds_content_pictures GTest::gtest_main)
gtest_discover_tests(content_kit_test)
