# Hand-made 3D Studio chunks: for the scene reader's tests and fuzz seeds.
if(NOT TARGET zds_scene_chunks)
  add_library(zds_scene_chunks STATIC ${CMAKE_SOURCE_DIR}/tests/scene_chunks.cpp)
endif()
