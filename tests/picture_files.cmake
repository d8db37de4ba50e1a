# Picture files written and read by giflib, hand-made GIF code streams and
# PCX files: for the loader's tests, its fuzz seeds and its benchmark.
if(NOT TARGET zds_picture_files)
  find_package(GIF REQUIRED)
  add_library(zds_picture_files STATIC ${CMAKE_SOURCE_DIR}/tests/picture_files.cpp)
  target_link_libraries(zds_picture_files PUBLIC GIF::GIF)
endif()
