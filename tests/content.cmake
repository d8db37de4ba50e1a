# The content tool's XM writer, checked against libxmp.
add_executable(xm_writer_test ${CMAKE_SOURCE_DIR}/tests/xm_writer_test.cpp)
target_link_libraries(xm_writer_test PRIVATE zds_content_music GTest::gtest_main PkgConfig::XMP)
gtest_discover_tests(xm_writer_test)
