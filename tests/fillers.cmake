# The affine triangle fillers and the sprite blit: coverage, texels, clipping,
# the shade filler's spans, and the show's loops against the reference loops.
add_executable(fillers_test ${CMAKE_SOURCE_DIR}/tests/fillers_test.cpp)
target_link_libraries(fillers_test PRIVATE zds_show zds_platform_capture GTest::gtest_main)
gtest_discover_tests(fillers_test DISCOVERY_TIMEOUT 30)

# The wobbler: tables, the mappings' number rules, grid coverage, fades, phases.
add_executable(wobbler_test ${CMAKE_SOURCE_DIR}/tests/wobbler_test.cpp)
target_link_libraries(wobbler_test PRIVATE zds_show zds_platform_capture GTest::gtest_main)
gtest_discover_tests(wobbler_test DISCOVERY_TIMEOUT 30)
