# The continuity check: its spike rule on made-up runs, and the whole show
# against the budgets of unlisted spikes (after show_capture, whose capture
# it reuses when that one ran first).
find_program(ZDS_PYTHON3 python3)
if(ZDS_PYTHON3)
  add_test(NAME continuity_rule COMMAND ${ZDS_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/continuity_rule_test.py)
  add_test(NAME continuity COMMAND ${CMAKE_SOURCE_DIR}/tests/continuity_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(continuity PROPERTIES DEPENDS show_capture TIMEOUT 1800)
endif()

# The capture's change meter, which the --changes file is made of.
add_executable(continuity_meter_test ${CMAKE_SOURCE_DIR}/tests/continuity_meter_test.cpp)
target_link_libraries(continuity_meter_test PRIVATE zds_platform_capture GTest::gtest_main)
gtest_discover_tests(continuity_meter_test DISCOVERY_TIMEOUT 30)
