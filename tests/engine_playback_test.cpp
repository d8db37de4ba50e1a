// Scene playback on small scenes built by hand: projection, camera matrix,
// hierarchy, camera space (plain, morphed, environment-mapped), the draw
// list's near-plane and back-face tests, depth keys and the stable sort.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/playback.h"
#include "video/video.h"

namespace {

// A scene assembled record by record, the way the reader links them.
struct SceneBuilder {
  // The records are made in this scene's arena and linked by plain pointers, so the builder has to
  // outlive any playback of its scene.
  std::unique_ptr<Scene> scene = std::make_unique<Scene>();
  SceneObject* last_object = nullptr;
  SceneNode* last_node = nullptr;

  SceneArena& arena() { return scene->arena; }

  // Appends at the tail, so the list keeps the order of creation. With no tail yet, the entry
  // becomes the head, scene->objects.
  void add_object(uint16_t kind, void* object) {
    SceneObject* entry = arena().make<SceneObject>();
    entry->kind = kind;
    entry->object = object;
    entry->prev = last_object;
    (last_object ? last_object->next : scene->objects) = entry;
    last_object = entry;
  }

  // A node sits in two structures: the scene's flat list, in order of creation, and its parent's
  // child list. The parent must therefore exist before its children are added.
  SceneNode* add_node(uint16_t kind, void* object, SceneNode* parent = nullptr) {
    SceneNode* node = arena().make<SceneNode>();
    node->kind = kind;
    node->object = object;
    // Each node gets a track record with no tracks in it, so a test can hang a track on it without
    // making the record first.
    node->tracks = arena().make<NodeTracks>();
    node->prev = last_node;
    (last_node ? last_node->next : scene->nodes) = node;
    last_node = node;
    if (parent) {
      // Children are pushed on the front: after A and then B are added, the parent's list reads B,
      // A.
      node->next_sibling = parent->first_child;
      parent->first_child = node;
    }
    return node;
  }

  // A mesh at the origin, identity rotation, unit scale, with its node; face
  // normals from the winding, normalised.
  Mesh* add_mesh(const std::vector<Vector3>& positions, const std::vector<std::array<int, 3>>& faces,
                 const char* name = "Box01", bool with_node = true) {
    Mesh* mesh = arena().make<Mesh>();
    mesh->name = arena().copy_name(name);
    mesh->render_flags = render_flags_from_name(name);
    mesh->vertex_count = uint32_t(positions.size());
    mesh->vertices = arena().make_array<Vertex>(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) mesh->vertices[i].position = positions[i];
    mesh->face_count = uint32_t(faces.size());
    mesh->faces = arena().make_array<Face>(faces.size());
    for (size_t i = 0; i < faces.size(); ++i) {
      // Faces point straight into the mesh's vertex array, so several faces can share a corner and
      // moving one vertex moves it for all of them.
      Face& f = mesh->faces[i];
      f.vert0 = &mesh->vertices[faces[i][0]];
      f.vert1 = &mesh->vertices[faces[i][1]];
      f.vert2 = &mesh->vertices[faces[i][2]];
      Vector3 e1, e2;
      vec_sub(f.vert1->position, f.vert0->position, e1);
      vec_sub(f.vert2->position, f.vert0->position, e2);
      // The order of the corners decides the side: (0, 0), (1, 0), (0, 1) in the xy plane gives
      // +z, and swapping the last two gives -z. Corners on one line give a zero normal, which
      // vec_normalize leaves at zero, so tests with such faces set the normal by hand or use a
      // name with cul.
      vec_cross(e1, e2, f.normal);
      vec_normalize(f.normal);
      f.flags = uint8_t(mesh->render_flags);
    }
    quat_identity(mesh->rotation);
    mesh->scale = {1, 1, 1};
    add_object(object_mesh, mesh);
    // Without a node last_mesh_node keeps its old value, so it may belong to an earlier mesh.
    if (with_node) last_mesh_node = add_node(node_mesh, mesh);
    // One place in the draw list for each face; add_light adds one for its sprite. Tests about a
    // full list overwrite this sum afterwards.
    scene->draw_capacity += mesh->face_count;
    return mesh;
  }
  SceneNode* last_mesh_node = nullptr;

  // The first camera added becomes the scene's own. It gets no node here, so a test that wants
  // tracks or a parent on it adds the node itself.
  Camera* add_camera(Vector3 position, Vector3 target, float fov = 90) {
    Camera* camera = arena().make<Camera>();
    camera->position = position;
    camera->target = target;
    camera->fov = fov;
    add_object(object_camera, camera);
    if (!scene->camera) scene->camera = camera;
    return camera;
  }

  Light* add_light(Vector3 position, SceneNode* parent = nullptr) {
    Light* light = arena().make<Light>();
    light->vertex.position = position;
    // All three corners are the same vertex, so the light goes through the list as a face whose
    // depth sum is three times its own depth. At z = 10 that is 30, the same as for a face lying
    // at depth 10.
    light->face.vert0 = light->face.vert1 = light->face.vert2 = &light->vertex;
    light->face.flags = face_light_sprite;
    add_object(object_light, light);
    add_node(node_light, light, parent);
    scene->draw_capacity += 1;
    scene->light_count += 1;
    return light;
  }

  Track* vector_track(const std::vector<std::pair<uint16_t, Vector3>>& keys) {
    Track* t = arena().make<Track>();
    init_track(*t, int32_t(keys.size()));
    for (const auto& [frame, v] : keys) add_key_vector(*t, v.x, v.y, v.z, frame, {});
    // The tangents depend on neighbouring keys, so they are computed once the last key is in.
    compute_tangents(*t);
    return t;
  }

  Track* float_track(const std::vector<std::pair<uint16_t, float>>& keys) {
    Track* t = arena().make<Track>();
    init_track(*t, int32_t(keys.size()));
    for (const auto& [frame, v] : keys) add_key_float(*t, v, frame, {});
    compute_tangents(*t);
    return t;
  }

  // Current, animated and listed at `frame`.
  void play(float frame = 0) {
    // The order matters. Setting the scene gives the engine its camera, projection and list size,
    // and leaves current_frame alone, so the frame is set next. animate_scene then computes the
    // camera-space positions that build_draw_list tests and sorts by.
    set_current_scene(*scene);
    engine.current_frame = frame;
    animate_scene();
    build_draw_list();
  }
};

void expect_vec(const Vector3& v, float x, float y, float z, float tolerance = 1e-4f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

// The list array is as long as the draw capacity, and only its first draw_count entries belong to
// the current frame.
std::vector<Face*> listed() {
  return {engine.draw_list.begin(), engine.draw_list.begin() + engine.draw_count};
}

class EnginePlayback : public testing::Test {
 protected:
  void SetUp() override {
    // The projection scales derive from the screen size, so the expected 160 below is half of this
    // width.
    screen_width = 320;
    screen_height = 200;
  }
  // The engine is a global that points into the scene just played, and the builder is gone once
  // the test body ends. Resetting it keeps those pointers and the frame from reaching the next
  // test.
  void TearDown() override { engine = SceneEngine{}; }
};

TEST_F(EnginePlayback, ProjectionFromTheFieldOfView) {
  SceneBuilder b;
  b.add_camera({0, 0, 0}, {0, 0, 10}, 90);
  set_current_scene(*b.scene);
  // Half the width over the tangent of half the angle: 160 / tan 45 = 160. The vertical scale is
  // 5/6 of that, 133.33.
  EXPECT_FLOAT_EQ(engine.proj_scale_x, 160);
  EXPECT_NEAR(engine.proj_scale_y, 133.333333f, 1e-4f);
  b.scene->camera->fov = 60;
  set_current_scene(*b.scene);
  EXPECT_NEAR(engine.proj_scale_x, 160 / std::tan(M_PI / 6), 1e-3f);
}

TEST_F(EnginePlayback, OnlyAnAnimatedFieldOfViewRecomputesTheProjection) {
  // Both tracks hold 60 throughout, so what differs is the number of keys and not the value. With
  // one key the camera's fov changes to 60 but the scale stays at the 160 computed for 90 degrees;
  // with two keys it becomes 160 / tan 30, about 277.
  for (int keys : {1, 2}) {
    SceneBuilder b;
    Camera* camera = b.add_camera({0, 0, 0}, {0, 0, 10}, 90);
    SceneNode* node = b.add_node(node_camera, camera);
    node->tracks->fov = keys == 1 ? b.float_track({{0, 60}}) : b.float_track({{0, 60}, {10, 60}});
    b.play(5);
    EXPECT_EQ(camera->fov, 60) << keys;
    const float want = keys == 1 ? 160.0f : float(160 / std::tan(M_PI / 6));
    EXPECT_NEAR(engine.proj_scale_x, want, 1e-3f) << keys;
  }
}

TEST_F(EnginePlayback, CameraMatrix) {
  struct Case {
    Vector3 position, target;
    float roll;
    // The rows are the camera's right, up and forward axes in world coordinates. For a camera
    // looking along +x the last row is (1, 0, 0) and the first is (0, 0, -1).
    float want[9];
  };
  const float r = std::sqrt(0.5f);
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 10}, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {{5, 5, 5}, {5, 5, 6}, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}},     // only the direction counts
      {{0, 0, 0}, {10, 0, 0}, 0, {0, 0, -1, 0, 1, 0, 1, 0, 0}},   // yaw 90 degrees: looks along +x
      {{0, 0, 0}, {0, 10, 10}, 0, {1, 0, 0, 0, r, -r, 0, r, r}},  // pitch 45 degrees up
      {{0, 0, 0}, {0, 0, 10}, float(M_PI / 2), {0, 1, 0, -1, 0, 0, 0, 0, 1}},  // rolled a quarter turn
      {{0, 0, 0}, {0, 7, 0}, 0, {1, 0, 0, 0, 0, -1, 0, 1, 0}},                 // straight up
  };
  for (const Case& c : cases) {
    Camera camera{};
    camera.position = c.position;
    camera.target = c.target;
    camera.roll = c.roll;
    compute_camera_matrix(camera);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(camera.matrix.m[i], c.want[i], 1e-6f) << i;
  }
}

// When position and target coincide, or a coordinate is not a number, there is no direction to
// look in. The matrix from the last good call is kept, so the view holds still instead of filling
// with NaN.
TEST_F(EnginePlayback, CameraLookingAtItsOwnPositionKeepsItsMatrix) {
  Camera camera{};
  camera.target = {3, 0, 0};
  compute_camera_matrix(camera);
  const Matrix before = camera.matrix;
  camera.position = camera.target;
  compute_camera_matrix(camera);
  // Compared exactly: the old matrix must be untouched, not recomputed to something close. An
  // element that had become NaN would fail as well, since NaN equals nothing.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(camera.matrix.m[i], before.m[i]);
  camera.target.x = std::numeric_limits<float>::quiet_NaN();
  compute_camera_matrix(camera);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(camera.matrix.m[i], before.m[i]);
}

TEST_F(EnginePlayback, VertexIntoCameraSpace) {
  SceneBuilder b;
  b.add_camera({0, 0, 0}, {0, 0, 10});
  Mesh* mesh = b.add_mesh({{1, 2, 5}, {0, 0, 6}, {1, 0, 6}}, {{0, 1, 2}});
  b.play();
  expect_vec(mesh->vertices[0].camera_position, 1, 2, 5);

  // The camera moved back and turned to look along +x: x_cam = -z, z_cam = x.
  SceneBuilder c;
  c.add_camera({-10, 0, 0}, {0, 0, 0});
  Mesh* m2 = c.add_mesh({{1, 2, 5}}, {});
  c.play();
  // The camera position is subtracted first, giving (11, 2, 5), and the matrix rows are applied
  // after that, giving (-5, 2, 11).
  expect_vec(m2->vertices[0].camera_position, -5, 2, 11);
}

TEST_F(EnginePlayback, TracksMoveTurnAndScaleAMesh) {
  SceneBuilder b;
  b.add_camera({0, 0, 0}, {0, 0, 10});
  Mesh* mesh = b.add_mesh({{1, 0, 0}}, {});
  NodeTracks* tracks = b.last_mesh_node->tracks;
  // Frame 5 is halfway between the two keys, so the position comes out at z = 30.
  tracks->position = b.vector_track({{0, {0, 0, 20}}, {10, {0, 0, 40}}});
  tracks->scale = b.vector_track({{0, {3, 3, 3}}});
  Track* rotation = b.arena().make<Track>();
  init_track(*rotation, 1);
  const float s45 = std::sin(float(M_PI / 4)), c45 = std::cos(float(M_PI / 4));
  add_key_rotation(*rotation, 0, 2 * s45, 0, 2 * c45, 0, {});  // 90 degrees about y, length 2
  compute_tangents(*rotation);
  tracks->rotation = rotation;
  b.play(5);
  // (1, 0, 0) scaled by 3 and turned to (0, 0, -3), at (0, 0, 30).
  expect_vec(mesh->vertices[0].camera_position, 0, 0, 27);
  // The sampled track value is written back into the mesh, so position holds the current frame's
  // place after playback.
  expect_vec(mesh->position, 0, 0, 30);
}

// A zero scale sends each vertex to the mesh's origin before the position is added, so both
// corners land on (0, 0, 50) whatever their coordinates.
TEST_F(EnginePlayback, MeshWithoutScaleTrackCollapsesOntoItsPosition) {
  SceneBuilder b;
  b.add_camera({0, 0, 0}, {0, 0, 10});
  Mesh* mesh = b.add_mesh({{1, 2, 3}, {-4, 5, 6}}, {});
  mesh->scale = {0, 0, 0};  // as loaded: nothing sets it without a track
  mesh->position = {0, 0, 50};
  b.play();
  expect_vec(mesh->vertices[0].camera_position, 0, 0, 50);
  expect_vec(mesh->vertices[1].camera_position, 0, 0, 50);
}

TEST_F(EnginePlayback, ChildrenTakeTheirParentsTransform) {
  SceneBuilder b;
  b.add_camera({0, 0, 0}, {0, 0, 10});
  Mesh* parent = b.add_mesh({{0, 0, 0}}, {}, "Parent");
  SceneNode* parent_node = b.last_mesh_node;
  parent->position = {10, 0, 50};
  parent->scale = {2, 2, 2};
  // add_mesh would make a node without a parent, so the node is suppressed here and made by hand
  // under parent_node.
  Mesh* child = b.add_mesh({{1, 0, 0}}, {}, "Child", false);
  SceneNode* child_node = b.add_node(node_mesh, child, parent_node);
  child->position = {1, 0, 0};
  child->scale = {3, 3, 3};
  Mesh* grandchild = b.add_mesh({{0, 1, 0}}, {}, "Grandchild", false);
  b.add_node(node_mesh, grandchild, child_node);
  grandchild->position = {0, 0, 1};
  Light* light = b.add_light({0, 1, 0}, parent_node);
  b.play();
  // Child: placed by the parent's world 2 I at 2 (1, 0, 0) + (10, 0, 50), and
  // drawn with both scales, 2 x 3.
  expect_vec(child->position, 12, 0, 50);
  expect_vec(child->vertices[0].camera_position, 18, 0, 50);
  // Grandchild: placed by the child's combined 6 I, at the child's position + 6 (0, 0, 1).
  expect_vec(grandchild->position, 12, 0, 56);
  expect_vec(grandchild->vertices[0].camera_position, 12, 6, 56);
  // The light's own vertex is placed by its parent too: 2 * (0, 1, 0) + (10, 0, 50).
  expect_vec(light->vertex.position, 10, 2, 50);
  expect_vec(light->vertex.camera_position, 10, 2, 50);
}

TEST_F(EnginePlayback, CamerasRideOnMeshesAndCarryTheirLights) {
  SceneBuilder b;
  Mesh* rig = b.add_mesh({{0, 0, 0}}, {}, "Rig");
  SceneNode* rig_node = b.last_mesh_node;
  rig->position = {5, 0, 20};
  rig->scale = {2, 2, 2};
  Camera* camera = b.add_camera({-2, 1, -8.5f}, {-2, 1, 3.5f});
  // One camera record hangs on two nodes, one kind for its position and one for its target, both
  // under the rig, so both ends of the line of sight move with it.
  SceneNode* camera_node = b.add_node(node_camera, camera, rig_node);
  b.add_node(node_camera_target, camera, rig_node);
  // A light on the camera follows its position only.
  Light* lamp = b.add_light({0, 0, 5}, camera_node);
  b.play();
  // The rig doubles and then shifts: 2 * (-2, 1, -8.5) + (5, 0, 20) = (1, 2, 3). The target's z is
  // 2 * 3.5 + 20 = 27.
  expect_vec(camera->position, 1, 2, 3);
  expect_vec(camera->target, 1, 2, 27);
  // Just the camera's position is added, (0, 0, 5) + (1, 2, 3). The rig's scale of 2 does not
  // reach the lamp, which would otherwise sit at z = 13.
  expect_vec(lamp->vertex.position, 1, 2, 8);
  expect_vec(lamp->vertex.camera_position, 0, 0, 5);
}

TEST_F(EnginePlayback, ChildListThatLoopsDoesNotHang) {
  SceneBuilder b;
  b.add_camera({0, 0, 0}, {0, 0, 10});
  Mesh* mesh = b.add_mesh({{0, 0, 0}}, {});
  SceneNode* node = b.last_mesh_node;
  node->first_child = node;  // its own child, its own sibling
  node->next_sibling = node;
  mesh->scale = {2, 2, 2};
  b.play();
  // Reaching this line shows that the walk ends. If each trip round the loop applied the scale of
  // 2 again, some 128 doublings would overflow a float, so a finite element shows that the scale
  // was not piled up either.
  EXPECT_TRUE(std::isfinite(mesh->world.m[0]));
}

TEST_F(EnginePlayback, EnvironmentMapFromTheTurnedNormal) {
  SceneBuilder b;
  b.add_camera({0, 0, 0}, {0, 0, 10});
  Mesh* mesh = b.add_mesh({{0, 0, 0}, {1, 0, 0}}, {}, "Chrome,env");
  mesh->vertices[0].normal = {0.5f, -0.25f, 0.8f};
  mesh->vertices[1].normal = {1, 0, 0};
  // A marker: the map needs only the x and y of the turned normal, and z must come through
  // unwritten.
  mesh->vertices[0].camera_normal.z = 7;
  // Turned 90 degrees about z and scaled by 4: the scale must not reach u, v.
  const float s45 = std::sin(float(M_PI / 4)), c45 = std::cos(float(M_PI / 4));
  mesh->rotation = {0, 0, s45, c45};
  mesh->scale = {4, 4, 4};
  b.play();
  // (0.5, -0.25) turned a quarter: (0.25, 0.5).
  EXPECT_NEAR(mesh->vertices[0].u, 128 * 0.25f + 127, 1e-3f);
  EXPECT_NEAR(mesh->vertices[0].v, 128 * 0.5f + 127, 1e-3f);
  EXPECT_EQ(mesh->vertices[0].camera_normal.z, 7);
  // The normal (1, 0, 0) turns to (0, 1, 0): a component of 0 maps to 127 and a component of 1 to
  // 255.
  EXPECT_NEAR(mesh->vertices[1].u, 127, 1e-3f);
  EXPECT_NEAR(mesh->vertices[1].v, 255, 1e-3f);
}

// A mesh morphing between two targets, keys at 0 (A) and 10 (B).
struct MorphScene {
  SceneBuilder b;
  Mesh* mesh;
  Mesh* a;
  Mesh* target_b;
  MorphScene(size_t b_vertices, bool null_b = false) {
    b.add_camera({0, 0, 0}, {0, 0, 10});
    a = b.add_mesh({{0, 0, 10}, {2, 0, 10}, {0, 2, 10}}, {{0, 1, 2}}, "A", false);
    std::vector<Vector3> bv = {{0, 0, 20}, {4, 0, 20}, {0, 4, 20}};
    // Cuts B to its first b_vertices corners, so with 1 just (0, 0, 20) is left.
    bv.resize(b_vertices);
    // The face needs all three corners, so a shortened B gets none. Its corners run the other way
    // round from A's, which makes its normal (0, 0, -1) against A's (0, 0, 1).
    target_b = b.add_mesh(
        bv, b_vertices == 3 ? std::vector<std::array<int, 3>>{{0, 2, 1}} : std::vector<std::array<int, 3>>{},
        "B", false);
    // The targets only lend their shape. Hidden, they stay off the draw list, which also takes in
    // meshes that have no node.
    a->state = target_b->state = mesh_hidden_by_header;
    mesh = b.add_mesh({{0, 0, 30}, {6, 0, 30}, {0, 6, 30}}, {{0, 1, 2}}, "Shape,env");
    mesh->state = mesh_has_morph;
    Track* t = b.arena().make<Track>();
    init_track(*t, 2);
    add_key_morph(*t, a, 0, {});
    add_key_morph(*t, null_b ? nullptr : target_b, 10, {});
    compute_tangents(*t);
    // This is the morphing mesh's node, because A and B were made without one.
    b.last_mesh_node->tracks->morph = t;
  }
};

TEST_F(EnginePlayback, MorphBlendsTheTargetsShapes) {
  MorphScene s(3);
  s.b.play(5);
  // Halfway between A's (2, 0, 10) and B's (4, 0, 20). The mesh's own corner, (6, 0, 30), plays no
  // part while both targets have that vertex.
  expect_vec(s.mesh->vertices[1].camera_position, 3, 0, 15);
  // The face normals (0, 0, 1) and (0, 0, -1) blend to nothing; not renormalised.
  expect_vec(s.mesh->faces[0].camera_normal, 0, 0, 0);
  s.b.play(10);
  // On the last key the shape is B's alone.
  expect_vec(s.mesh->vertices[2].camera_position, 0, 4, 20);
}

TEST_F(EnginePlayback, ShortOrMissingMorphTargetsLendTheMeshsOwnShape) {
  // B has one vertex and no face; then no B at all.
  for (bool null_b : {false, true}) {
    MorphScene s(1, null_b);
    s.b.play(5);
    // The one vertex B has is still used: A's 10 and B's 20 give 15. With no B, the mesh's own 30
    // stands in and gives 20.
    expect_vec(s.mesh->vertices[0].camera_position, 0, 0, null_b ? 20 : 15);
    expect_vec(s.mesh->vertices[1].camera_position, 4, 0, 20);  // half A, half its own
    // With no face in B the mesh's own normal takes its place. It points the same way as A's, so
    // the blend keeps its full length.
    expect_vec(s.mesh->faces[0].camera_normal, 0, 0, 1);
  }
}

// The key is the sum of a face's three depths times 16384, cut to a signed integer, plus 2^24,
// read as unsigned: 30 * 16384 + 16777216 = 17268736. Smaller keys are nearer. Sums below -1024
// wrap round to the far end, and products that do not fit in the integer, NaN included, share one
// key.
struct DepthCase {
  float z_sum;
  uint32_t key;
};

TEST_F(EnginePlayback, DepthKeys) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const DepthCase cases[] = {
      {30, 17268736},            // z = (10, 10, 10)
      {0, 16777216},             // 2^24
      {-1024, 0},                // the nearest key there is
      {-1025, 4294950912u},      // wrapped: sorts as the farthest
      {1.5f / 16384, 16777217},  // truncated toward zero
      {-1.5f / 16384, 16777215},
      {131071, 2164244480u},  // 131071 x 16384 = 2^31 - 16384, still in range
      {131072, 2164260864u},  // 2^31: out of range, -2^31 + 2^24
      {1e30f, 2164260864u},
      {-1e30f, 2164260864u},
      {nan, 2164260864u},
      {std::numeric_limits<float>::infinity(), 2164260864u},
  };
  for (const DepthCase& c : cases) EXPECT_EQ(depth_key(c.z_sum), c.key) << c.z_sum;
}

// A one-face mesh straight in camera space (camera at the origin looking
// along +z), its normal given.
struct FaceCase {
  // The corners lie on the z axis, so the facing test comes down to the depth sum times the
  // normal's z. In the first case that is -6.5 * -1 = 6.5, above 0, so the face is listed although
  // two corners are behind the camera.
  float z0, z1, z2;
  Vector3 normal;
  const char* name;
  bool listed;
};

TEST_F(EnginePlayback, FacesPassTheNearPlaneAndBackFaceTests) {
  const FaceCase cases[] = {
      {1.5f, -4, -4, {0, 0, -1}, "Box", true},   // one vertex in front of the near plane
      {1, 0.5f, 0.2f, {0, 0, 1}, "Box", false},  // none in front: 1 is not greater than 1
      {10, 10, 10, {0, 0, 1}, "Box", true},      // s . n = 30 > 0
      {5, 5, 5, {0, 0, 1}, "Box", true},
      {5, 5, 5, {0, 0, -1}, "Box", false},              // turned away
      {5, 5, 5, {0, 0, -1}, "Box,cul", true},           // exempt from the back-face test
      {5, 5, 5, {0, 1, 0}, "Box", false},               // edge on: s . n = 0
      {0.5f, 0.5f, 0.5f, {0, 0, 1}, "Box,cul", false},  // cul still needs the near plane
  };
  for (const FaceCase& c : cases) {
    SceneBuilder b;
    b.add_camera({0, 0, 0}, {0, 0, 10});
    Mesh* mesh = b.add_mesh({{0, 0, c.z0}, {0, 0, c.z1}, {0, 0, c.z2}}, {{0, 1, 2}}, c.name);
    // Corners on one line give no normal of their own, so it is set after add_mesh has computed a
    // zero one.
    mesh->faces[0].normal = c.normal;
    b.play();
    EXPECT_EQ(engine.draw_count, c.listed ? 1u : 0u) << c.z0 << " " << c.name;
    if (c.listed) {
      EXPECT_EQ(mesh->faces[0].depth_key, depth_key(c.z0 + c.z1 + c.z2));
      // One key is checked against a written-out number, because the comparison above uses
      // depth_key on both sides.
      if (c.z0 == 10) {
        EXPECT_EQ(mesh->faces[0].depth_key, 17268736u);
      }
    }
  }
}

// Faces are tested four at a time where four whole faces fit: the same
// faces listed with the same keys as one at a time, whatever the group.
TEST_F(EnginePlayback, FacesInGroupsOfFourAreListedAsOneByOne) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Corners {
    float z0, z1, z2, normal_z;
  };
  // Nineteen faces, so a count that is not a multiple of four leaves some for the one-by-one path.
  // The values include sums that overflow to infinity, NaN in a depth or in the normal, and sums
  // on both sides of the wrap at -1024.
  const Corners corners[] = {
      {10, 10, 10, 1},   {10, 10, 10, -1},     {1, 1, 1, 1},         {1.5f, -4, -4, -1},
      {131072, 0, 0, 1}, {131071, 0, 0, 1},    {3e38f, 3e38f, 0, 1}, {-3e38f, -3e38f, 2, -1},
      {nan, 5, 5, 1},    {5, 5, 5, nan},       {-1025, 2, -2, -1},   {-1024, 2, -2, -1},
      {2, -1e30f, 0, -1}, {1.5f / 16384, 2, -2, 1}, {0.5f, 0.5f, 0.5f, 1}, {7, 8, 9, 1},
      {2, 3, 4, 1},      {6, 6, 6, -1},         {40000, 50000, 60000, 1},
  };
  for (const char* name : {"Box", "Box,cul"}) {
    const bool exempt = std::string(name).find("cul") != std::string::npos;
    std::vector<Vector3> positions;
    std::vector<std::array<int, 3>> faces;
    for (const Corners& c : corners) {
      // Each face gets its own three vertices, so the extreme depths of one case do not leak into
      // another.
      const int at = int(positions.size());
      for (float z : {c.z0, c.z1, c.z2}) positions.push_back({0, 0, z});
      faces.push_back({at, at + 1, at + 2});
    }
    SceneBuilder b;
    b.add_camera({0, 0, 0}, {0, 0, 10});
    Mesh* mesh = b.add_mesh(positions, faces, name);
    for (size_t i = 0; i < std::size(corners); ++i) mesh->faces[i].normal = {0, 0, corners[i].normal_z};
    b.play();
    std::vector<Face*> want;
    for (size_t i = 0; i < std::size(corners); ++i) {
      const Corners& c = corners[i];
      const bool in_front = c.z0 > near_plane || c.z1 > near_plane || c.z2 > near_plane;
      // Comparisons with NaN are false, so a face with a NaN depth sum or normal fails this test
      // and is listed only under the cul name, where its depth still has to pass the near plane.
      const bool facing = (c.z0 + c.z1 + c.z2) * c.normal_z > 0 || exempt;
      if (!in_front || !facing) continue;
      EXPECT_EQ(mesh->faces[i].depth_key, depth_key(c.z0 + c.z1 + c.z2)) << name << " face " << i;
      want.push_back(&mesh->faces[i]);
    }
    // Faces enter the list in mesh order, so a stable sort by key gives the exact order expected,
    // ties included.
    std::stable_sort(want.begin(), want.end(), [](Face* x, Face* y) { return x->depth_key < y->depth_key; });
    EXPECT_EQ(listed(), want) << name;
  }
}

// Faces wholly beyond one edge of the picture, by more than a pixel, are
// left out; faces within that pixel, across an edge or the near plane, or
// with a corner that is not a number stay. Each case is tried in each place
// of a group of four and in the one-by-one rest, which must agree.
TEST_F(EnginePlayback, FacesOffThePictureAreLeftOutInGroupsAndAlone) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), huge = 1e30f;
  struct Case {
    const char* what;
    float x[3], y[3];  // screen column and row (the projection's biased ones)
    float z[3];
    bool off;
  };
  // Beyond the left edge the rows do not matter. Above or below, the face is left out only if its
  // corners also keep within the columns: with columns 1.2 to 318.8 it goes, with 319.2 it stays.
  // A corner at depth 0.9 keeps the face, while one exactly on the near plane, at 1, counts like
  // any other.
  const Case cases[] = {
      {"left", {-1.2f, -30, -5}, {10, 50, 190}, {10, 20, 30}, true},
      {"left within a pixel", {-0.8f, -30, -5}, {10, 50, 190}, {10, 20, 30}, false},
      {"across the left edge", {3, -30, -5}, {10, 50, 190}, {10, 20, 30}, false},
      {"right", {321.2f, 400, 330}, {10, 50, 190}, {10, 20, 30}, true},
      {"right within a pixel", {320.8f, 400, 330}, {10, 50, 190}, {10, 20, 30}, false},
      {"above", {10, 160, 310}, {-1.2f, -50, -3}, {5, 50, 500}, true},
      {"above within a pixel", {10, 160, 310}, {-0.8f, -50, -3}, {5, 50, 500}, false},
      {"above, a corner left of the columns", {-0.5f, 160, 310}, {-1.2f, -50, -3}, {5, 50, 500}, false},
      {"below", {1.2f, 160, 318.8f}, {201.2f, 250, 900}, {5, 50, 500}, true},
      {"below, a corner right of the columns", {1.2f, 160, 319.2f}, {201.2f, 250, 900}, {5, 50, 500}, false},
      {"left and above", {-10, -20, -30}, {-10, -20, -30}, {3, 4, 5}, true},
      {"left, a corner before the near plane", {-10, -20, -30}, {10, 20, 30}, {0.9f, 4, 5}, false},
      {"left, a corner on the near plane", {-10, -20, -30}, {10, 20, 30}, {1, 4, 5}, true},
      {"left, a corner not a number", {-10, nan, -30}, {10, 20, 30}, {3, 4, 5}, false},
      {"far beyond the left", {-huge, -huge, -huge}, {10, 20, 30}, {3, 4, 5}, true},
      {"on the picture", {10, 300, 160}, {10, 20, 190}, {3, 4, 5}, false},
  };
  const size_t count = std::size(cases);
  // Each round moves each case along by one place, so after four rounds each has stood in all four
  // places of a group.
  for (size_t shift = 0; shift < 4; ++shift) {
    SCOPED_TRACE(testing::Message() << "shift " << shift);
    SceneBuilder b;
    b.add_camera({0, 0, 0}, {0, 0, 10});
    // Called ahead of play because the positions below need proj_scale_x and proj_scale_y. play
    // sets the scene again, and by then add_mesh has raised the draw capacity.
    set_current_scene(*b.scene);  // the projection the cases are placed with
    std::vector<Vector3> positions;
    std::vector<std::array<int, 3>> faces;
    std::vector<const Case*> order;
    for (size_t i = 0; i < count; ++i) {
      const Case& c = cases[(i + shift) % count];
      const int at = int(positions.size());
      for (int k = 0; k < 3; ++k) {
        const float z = c.z[k];
        // The projection solved backwards: a column is x * proj_scale_x / z + centre_x + 0.5, and
        // a row is centre_y + 0.5 - y * proj_scale_y / z, because y grows upward and rows grow
        // downward.
        positions.push_back({(c.x[k] - centre_x - 0.5f) * z / engine.proj_scale_x,
                             (centre_y + 0.5f - c.y[k]) * z / engine.proj_scale_y, z});
      }
      faces.push_back({at, at + 1, at + 2});
      order.push_back(&c);
    }
    Mesh* mesh = b.add_mesh(positions, faces, "Box,cul");  // facing either way
    b.play();
    for (size_t i = 0; i < count; ++i) {
      const Case& c = *order[i];
      // The list is sorted by depth, so a face is looked up by its address and not by its index.
      const bool listed_here =
          std::find(engine.draw_list.begin(), engine.draw_list.begin() + engine.draw_count,
                    &mesh->faces[i]) != engine.draw_list.begin() + engine.draw_count;
      EXPECT_EQ(listed_here, !c.off) << c.what;
      // Asks the single-face test directly, so its answer is checked apart from what the list
      // builder did.
      EXPECT_EQ(face_off_picture(mesh->faces[i]), c.off) << c.what;
    }
  }
}

// A full list keeps the faces it kept before faces off the picture were
// left out: those still take their places.
TEST_F(EnginePlayback, FacesOffThePictureStillTakeTheirPlaceInAFullList) {
  SceneBuilder b;
  b.add_camera({0, 0, 0}, {0, 0, 10});
  set_current_scene(*b.scene);
  std::vector<Vector3> positions;
  std::vector<std::array<int, 3>> faces;
  // Only the first face is off the picture: it spans columns -50 to -45. All five lie at depth 10,
  // so their keys are equal and the list keeps mesh order.
  for (float column : {-50.0f, 100.0f, 150.0f, 200.0f, 250.0f}) {
    const int at = int(positions.size());
    // The three corners lie on one line, so the face has no usable normal and needs the cul name
    // to be listed.
    for (float dx : {0.0f, 5.0f, 2.0f})
      positions.push_back({(column + dx - centre_x - 0.5f) * 10 / engine.proj_scale_x, 0.1f * dx, 10});
    faces.push_back({at, at + 1, at + 2});
  }
  Mesh* mesh = b.add_mesh(positions, faces, "Box,cul");
  // Replaces the 5 that add_mesh counted. Face 0 uses up one of the three places without being
  // listed, faces 1 and 2 fill the other two, and faces 3 and 4 find no room, so two faces are
  // listed and not three.
  b.scene->draw_capacity = 3;
  b.play();
  EXPECT_EQ(listed(), (std::vector<Face*>{&mesh->faces[1], &mesh->faces[2]}));
}

TEST_F(EnginePlayback, LightsAreListedInFrontOfTheCamera) {
  struct Case {
    float z;
    bool listed;
  };
  // A light needs only a depth above 0, not the near plane's 1 that a face must pass, so 0.5 is
  // listed here.
  for (const Case& c : {Case{0.5f, true}, Case{10, true}, Case{0, false}, Case{-3, false}}) {
    SceneBuilder b;
    b.add_camera({0, 0, 0}, {0, 0, 10});
    Light* light = b.add_light({1, 1, c.z});
    b.play();
    ASSERT_EQ(engine.draw_count, c.listed ? 1u : 0u) << c.z;
    if (!c.listed) continue;
    EXPECT_EQ(engine.draw_list[0], &light->face);
    EXPECT_EQ(engine.draw_list[0]->flags, face_light_sprite);
  }
  // A light at 10 sorts with a face whose three depths are 10.
  SceneBuilder b;
  b.add_camera({0, 0, 0}, {0, 0, 10});
  Light* light = b.add_light({0, 0, 10});
  b.play();
  EXPECT_EQ(light->face.depth_key, 17268736u);
}

TEST_F(EnginePlayback, WhatIsHiddenIsNeitherListedNorAlwaysMoved) {
  struct Case {
    uint16_t state;
    bool transformed;
  };
  const Case cases[] = {
      {mesh_hidden_by_header, false},
      {mesh_hidden_by_track, false},
      {mesh_dummy, false},
      {mesh_drawn_by_scene, true},  // moved every frame, drawn by the scene itself
  };
  for (const Case& c : cases) {
    SceneBuilder b;
    b.add_camera({0, 0, 0}, {0, 0, 10});
    Mesh* mesh = b.add_mesh({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}, {{0, 1, 2}});
    mesh->faces[0].normal = {0, 0, 1};
    mesh->state = c.state;
    // A marker: if the mesh is skipped, the z of -9 survives; if it is transformed, z becomes 5.
    mesh->vertices[0].camera_position = {-9, -9, -9};
    b.play();
    EXPECT_EQ(engine.draw_count, 0u) << c.state;
    EXPECT_EQ(mesh->vertices[0].camera_position.z, c.transformed ? 5 : -9) << c.state;
  }
  // A mesh with no node is never moved, but listed from what it holds.
  SceneBuilder b;
  b.add_camera({0, 0, 0}, {0, 0, 10});
  Mesh* loose = b.add_mesh({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}, {{0, 1, 2}}, "Loose", false);
  loose->faces[0].camera_normal = {0, 0, 1};
  // The camera-space values are filled in by hand, at 7 where the model has 5, so an unchanged 7
  // afterwards shows that the mesh was listed without being moved.
  for (int i = 0; i < 3; ++i) loose->vertices[i].camera_position = {0, 0, 7};
  b.play();
  EXPECT_EQ(engine.draw_count, 1u);
  EXPECT_EQ(loose->vertices[0].camera_position.z, 7);
}

TEST_F(EnginePlayback, HideTrackTakesTheMeshOffTheList) {
  SceneBuilder b;
  b.add_camera({0, 0, 0}, {0, 0, 10});
  Mesh* mesh = b.add_mesh({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}, {{0, 1, 2}});
  mesh->faces[0].normal = {0, 0, 1};
  Track* hide = b.arena().make<Track>();
  init_track(*hide, 1);
  // A hide key carries no mesh, only the frame at which it takes effect.
  add_key_morph(*hide, nullptr, 3, {});
  hide->last_frame = 3;
  hide->cursor = 0;
  b.last_mesh_node->tracks->hide = hide;
  // The scene is set once and the frames run in order, unlike with play, so the track moves
  // forward through its key as in a real run.
  set_current_scene(*b.scene);
  for (int f = 0; f < 6; ++f) {
    engine.current_frame = float(f);
    animate_scene();
    build_draw_list();
    // Visible on frames 0 to 2, hidden from the key's own frame, 3, and still hidden on the frames
    // after the last key.
    EXPECT_EQ(engine.draw_count, f < 3 ? 1u : 0u) << f;
  }
}

TEST_F(EnginePlayback, EqualKeysKeepTheirOrder) {
  SceneBuilder b;
  b.add_camera({0, 0, 0}, {0, 0, 10});
  // F1 and F2 at the same depth, a nearer and a farther face around them.
  Mesh* mesh = b.add_mesh(
      {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {0, 0, 2}, {1, 0, 2}, {0, 1, 2}, {0, 0, 9}, {1, 0, 9}, {0, 1, 9}},
      {{0, 1, 2}, {0, 1, 2}, {6, 7, 8}, {3, 4, 5}});
  for (uint32_t i = 0; i < mesh->face_count; ++i) mesh->faces[i].normal = {0, 0, 1};
  b.play();
  ASSERT_EQ(engine.draw_count, 4u);
  // The depth sums are 15, 15, 27 and 6 in mesh order, and the list runs from near to far. Faces 0
  // and 1 tie and must stay in that order.
  const std::vector<Face*> want = {&mesh->faces[3], &mesh->faces[0], &mesh->faces[1], &mesh->faces[2]};
  EXPECT_EQ(listed(), want);
}

TEST_F(EnginePlayback, RadixSortMatchesAStableSort) {
  // Depths across every byte of the key, wrapped and saturated ones too.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> depth(-3000, 70000);
  std::uniform_int_distribution<int> pick(0, 2999);
  std::vector<Vector3> positions;
  std::vector<std::array<int, 3>> faces;
  // Every tenth vertex lies at depth 100, so every seventh face, built from vertices 0, 10 and 20,
  // has the sum 300. These faces share one key and would show up a sort that is not stable.
  for (int i = 0; i < 3000; ++i) positions.push_back({0, 0, i % 10 == 0 ? 100 : depth(random)});
  for (int i = 0; i < 3000; ++i) {
    faces.push_back(i % 7 == 0 ? std::array<int, 3>{0, 10, 20}
                               : std::array<int, 3>{pick(random), pick(random), pick(random)});
  }
  SceneBuilder b;
  b.add_camera({0, 0, 0}, {0, 0, 10});
  // All vertices lie on the camera's axis, so no face is off the picture, and cul removes the
  // back-face test. That leaves the near plane as the one condition repeated below.
  Mesh* mesh = b.add_mesh(positions, faces, "Field,cul");
  b.play();
  std::vector<Face*> want;
  for (uint32_t i = 0; i < mesh->face_count; ++i) {
    const Face& f = mesh->faces[i];
    if (f.vert0->camera_position.z > near_plane || f.vert1->camera_position.z > near_plane ||
        f.vert2->camera_position.z > near_plane) {
      want.push_back(&mesh->faces[i]);
    }
  }
  // The distribution's exact numbers may differ between standard libraries, so the next two checks
  // make sure that the rare keys really occur before the order is compared.
  auto key_is = [&want](auto test) {
    return std::any_of(want.begin(), want.end(), [&](Face* f) { return test(f->depth_key); });
  };
  ASSERT_TRUE(key_is([](uint32_t k) { return k > 0xFF000000u; }));   // wrapped
  ASSERT_TRUE(key_is([](uint32_t k) { return k == 0x81000000u; }));  // saturated
  std::stable_sort(want.begin(), want.end(), [](Face* x, Face* y) { return x->depth_key < y->depth_key; });
  EXPECT_EQ(listed(), want);
}

TEST_F(EnginePlayback, TheListNeverOutgrowsItsArrays) {
  SceneBuilder b;
  b.add_camera({0, 0, 0}, {0, 0, 10});
  Mesh* mesh = b.add_mesh({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}, {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}});
  for (uint32_t i = 0; i < mesh->face_count; ++i) mesh->faces[i].normal = {0, 0, 1};
  b.add_light({0, 0, 4});
  // Four faces and a light would need five places; the list must stop at two.
  b.scene->draw_capacity = 2;  // claims fewer than can be seen
  b.play();
  EXPECT_EQ(engine.draw_count, 2u);
  // Raising the limit does not lengthen the arrays, which still have two entries from when the
  // scene was set. The builder has to respect the smaller of the two, or it would write past the
  // end.
  engine.draw_capacity = 100;  // raised without a new list
  build_draw_list();
  EXPECT_EQ(engine.draw_count, 2u);
  engine.draw_capacity = 0;
  build_draw_list();
  EXPECT_EQ(engine.draw_count, 0u);
}

TEST_F(EnginePlayback, SettingASceneCopiesItsFields) {
  SceneBuilder b;
  Camera* camera = b.add_camera({0, 0, 0}, {0, 0, 10});
  b.add_light({0, 0, 4});
  b.scene->first_frame = 10;
  b.scene->last_frame = 90;
  b.scene->frame_count = 80;
  b.scene->sprite_half_size = 9;
  engine.current_frame = 33;
  set_current_scene(*b.scene);
  EXPECT_EQ(engine.current_camera, camera);
  EXPECT_EQ(engine.objects, b.scene->objects);
  EXPECT_EQ(engine.nodes, b.scene->nodes);
  EXPECT_EQ(engine.light_count, 1u);
  EXPECT_EQ(engine.first_frame, 10);
  EXPECT_EQ(engine.last_frame, 90);
  EXPECT_EQ(engine.frame_count, 80);
  EXPECT_EQ(engine.sprite_half_size, 9);
  EXPECT_EQ(engine.current_frame, 33);  // the scene's run sets it
  // Both arrays get the scene's draw capacity, here 1 for the one light. The scratch array is as
  // long as the list so that a sorting pass can move every entry across.
  EXPECT_EQ(engine.draw_list.size(), 1u);
  EXPECT_EQ(engine.sort_scratch.size(), 1u);
}

}  // namespace
