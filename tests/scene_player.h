// Playing a scene made by the content kits through the show's own reader
// and playback, and reading back where the engine put things, in file
// coordinates: for the kits' tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/kit/scene_writer.h"
#include "engine/math.h"
#include "engine/playback.h"
#include "engine/scene_file.h"

inline void expect_near(Xyz got, Xyz want, float tolerance, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Reads the scene with the show's reader and plays it frame by frame from
// frame 0 (the track cursors only move forward), as the show does.
class ScenePlayer {
 public:
  explicit ScenePlayer(const SceneDescription& d) {
    bytes_ = write_3ds(d);
    scene_ = read_scene("kit.3ds", bytes_.data(), bytes_.size(), 10, SceneTextures::skip);
    set_current_scene(*scene_);
  }
  void play_to(uint32_t frame) {
    for (; next_ <= frame; ++next_) {
      engine.current_frame = float(next_);
      animate_scene();
    }
  }
  // Where the engine puts a point given as the mesh was built (file
  // coordinates), back in file coordinates.
  static Xyz placed(const std::string& mesh_name, Xyz built) {
    const Mesh* m = find_mesh(mesh_name.c_str());
    const Vector3 file_in_engine{built.x, built.z, built.y};
    Vector3 relative, local, turned;
    vec_sub(file_in_engine, m->origin, relative);
    mat_mul_vec(m->axes, relative, local);
    vec_sub(local, m->pivot, local);
    mat_mul_vec(m->world, local, turned);
    return {turned.x + m->position.x, turned.z + m->position.z, turned.y + m->position.y};
  }
  // A vertex as the engine placed it, in file coordinates.
  static Xyz vertex(const std::string& mesh_name, size_t i) {
    const Mesh* m = find_mesh(mesh_name.c_str());
    Vector3 turned;
    mat_mul_vec(m->world, m->vertices[i].position, turned);
    return {turned.x + m->position.x, turned.z + m->position.z, turned.y + m->position.y};
  }
  // A light's position, in file coordinates.
  static Xyz light(const std::string& name) {
    const Vector3& p = find_world_object(name.c_str())->light()->vertex.position;
    return {p.x, p.z, p.y};
  }

 private:
  std::vector<uint8_t> bytes_;
  std::unique_ptr<Scene> scene_;
  uint32_t next_ = 0;
};
