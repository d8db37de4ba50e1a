# The scene engine: math, tracks, records and playback, on small scenes built
# by hand.
add_executable(engine_test
  ${CMAKE_SOURCE_DIR}/tests/engine_math_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/engine_tracks_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/engine_records_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/engine_playback_test.cpp)
target_link_libraries(engine_test PRIVATE zds_show zds_platform_capture GTest::gtest_main)
gtest_discover_tests(engine_test DISCOVERY_TIMEOUT 30)
