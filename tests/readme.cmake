# README's commands, run as written from a scratch clone with this build's
# programs. After show_capture and continuity: README's run of
# show_capture_test.sh rewrites the changes they share in BUILD/continuity/.
if(NOT ZDS_SANITIZE)
  add_test(NAME readme_commands
    COMMAND ${CMAKE_SOURCE_DIR}/tests/readme_commands_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(readme_commands PROPERTIES DEPENDS "show_capture;continuity" TIMEOUT 1200)
endif()
