# The painter's-order check: the story scenes played as the show plays them,
# every opaque face painted in the show's order and depth-tested, on the
# data files the build writes (or another build's, with --data).
add_executable(painter_check ${CMAKE_SOURCE_DIR}/tests/painter_check.cpp)
target_link_libraries(painter_check PRIVATE zds_show zds_platform_capture)
add_dependencies(painter_check zds_data)
# Each scene's share of frames with more than 150 error pixels against its
# budget, every frame (some 15 s in the sanitized build).
add_test(NAME painter_order COMMAND painter_check --all --budget ${CMAKE_SOURCE_DIR}/tests/painter_budget.txt)

# The check itself on small faces made by the test.
add_executable(painter_check_test ${CMAKE_SOURCE_DIR}/tests/painter_check.cpp)
target_compile_definitions(painter_check_test PRIVATE PAINTER_CHECK_UNIT_TEST)
target_link_libraries(painter_check_test PRIVATE zds_show zds_platform_capture GTest::gtest_main)
gtest_discover_tests(painter_check_test DISCOVERY_TIMEOUT 30)
