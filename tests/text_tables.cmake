# The font, text drawing and the loader screen; the colour-mixing tables.
include(${CMAKE_SOURCE_DIR}/tests/picture_files.cmake)
add_executable(text_tables_test
  ${CMAKE_SOURCE_DIR}/tests/font_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/loader_screen_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/colour_table_test.cpp)
target_link_libraries(text_tables_test PRIVATE zds_show zds_platform_capture zds_picture_files GTest::gtest_main)
gtest_discover_tests(text_tables_test DISCOVERY_TIMEOUT 30)
