# The spine: start-up, the fatal path, the aligned buffer, the tick clock,
# the keyboard, the video modes and the capture clock, on the capture machine.
add_executable(spine_test
  ${CMAKE_SOURCE_DIR}/tests/spine_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/video_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/capture_clock_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/capture_output_test.cpp)
target_link_libraries(spine_test PRIVATE zds_show zds_platform_capture GTest::gtest_main)
gtest_discover_tests(spine_test DISCOVERY_TIMEOUT 30)

# The loader picture as zds-capture wrote it, against giflib's reading of it.
find_package(GIF REQUIRED)
add_executable(loader_picture_check ${CMAKE_SOURCE_DIR}/tests/loader_picture_check.cpp)
target_link_libraries(loader_picture_check PRIVATE GIF::GIF PNG::PNG)

# The programs end to end: console lines, run report, error paths, repeatability.
add_test(NAME show_capture
  COMMAND ${CMAKE_SOURCE_DIR}/tests/show_capture_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(show_capture PROPERTIES TIMEOUT 1800)

# The show's own data files damaged one at a time, each row a whole run of
# zds-capture: it plays or ends in the fatal error naming the file.
add_test(NAME damaged_data
  COMMAND ${CMAKE_SOURCE_DIR}/tests/damaged_data_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(damaged_data PROPERTIES TIMEOUT 900)
# Data files that are not files the show can read (folders, devices, FIFOs,
# links to nothing): the show's message with the path and the reason before it.
add_test(NAME special_files
  COMMAND ${CMAKE_SOURCE_DIR}/tests/special_files_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(special_files PROPERTIES TIMEOUT 600)
# Outputs that fail part way: the capture stops there and leaves only whole files.
add_test(NAME output_faults
  COMMAND ${CMAKE_SOURCE_DIR}/tests/output_faults_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(output_faults PROPERTIES TIMEOUT 600)
# The programs' options, answered before anything starts.
add_test(NAME options COMMAND ${CMAKE_SOURCE_DIR}/tests/options_test.sh ${CMAKE_BINARY_DIR})
# Exports at other display rates, and the lossless archive against the pictures and sound.
add_test(NAME export COMMAND ${CMAKE_SOURCE_DIR}/tests/export_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(export PROPERTIES TIMEOUT 900)

# The whole show under scripted keys: Esc and a close inside every run, the
# volume keys to their limits.
add_test(NAME show_keys
  COMMAND ${CMAKE_SOURCE_DIR}/tests/show_keys_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(show_keys PROPERTIES TIMEOUT 1800)

# Starts part-way, seeks and pauses against the unbroken show's pictures and sound.
add_test(NAME start_seek
  COMMAND ${CMAKE_SOURCE_DIR}/tests/start_seek_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(start_seek PROPERTIES TIMEOUT 900)

# The folders are layers, each including only those below it; only the
# platform includes SDL or the module player. The second test plants
# includes in a small tree to see the check catch them.
add_test(NAME platform_boundary
  COMMAND ${CMAKE_SOURCE_DIR}/tests/platform_boundary_test.sh ${CMAKE_SOURCE_DIR})
add_test(NAME platform_boundary_catches
  COMMAND ${CMAKE_SOURCE_DIR}/tests/platform_boundary_catches_test.sh
          ${CMAKE_SOURCE_DIR}/tests/platform_boundary_test.sh)

# The live machine under Xvfb: the window opens at 4:3, closing it or Ctrl+C
# ends the show through the normal shut-down, and zds itself plays and ends.
find_package(X11)
if(X11_FOUND)
  add_executable(window_probe ${CMAKE_SOURCE_DIR}/tests/window_probe.cpp)
  target_link_libraries(window_probe PRIVATE zds_show zds_platform_live)
  add_executable(x11_close ${CMAKE_SOURCE_DIR}/tests/x11_close.cpp)
  target_link_libraries(x11_close PRIVATE X11::X11)
  add_executable(audio_span ${CMAKE_SOURCE_DIR}/tests/audio_span.cpp)
  add_test(NAME live_window
    COMMAND ${CMAKE_SOURCE_DIR}/tests/window_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(live_window PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
endif()

# Installing into a prefix and the Debian package: the installed programs
# find their data in share/zds, the package holds everything and its Depends.
add_test(NAME install COMMAND ${CMAKE_SOURCE_DIR}/tests/install_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(install PROPERTIES TIMEOUT 300)
