# The font, text drawing and the loader screen; the colour-mixing tables.
find_package(GIF REQUIRED)
add_executable(text_tables_test
  ${CMAKE_SOURCE_DIR}/tests/font_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/loader_screen_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/colour_table_test.cpp)
target_link_libraries(text_tables_test PRIVATE zds_show zds_platform_capture GIF::GIF GTest::gtest_main)
gtest_discover_tests(text_tables_test DISCOVERY_TIMEOUT 30)
