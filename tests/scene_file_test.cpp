// The scene reader on hand-made chunks: every handler, the Y/Z exchange, the
// keyframer's nodes and tracks, the post-processing, the textures, the
// lookups with their fatal messages, damage that ends its level only, and a
// table of malformed files that each end in a fatal error with its reason or
// load as far as they go.

#include "engine/scene_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "assets/picture.h"
#include "content/samples/scene_samples.h"
#include "core/memory.h"
#include "engine/math.h"
#include "engine/playback.h"
#include "platform/platform.h"
#include "tests/fatal_capture.h"
#include "tests/picture_files.h"
#include "tests/scene_chunks.h"
#include "video/video.h"

namespace {

using namespace chunk_id;

// The full text a fatal error is compared with: the reason between the fixed prefix and the blank
// line. Comparing the whole text means a change to the prefix or the line ends fails these tests
// as well.
std::string garrow(const std::string& text) { return "Garrow Error : " + text + "\n\n"; }

// The reader puts this name in front of its reasons ("Scene file scenes\test.3ds : ..."), and
// malformed_files() builds its expected prefix from the same constant, so the two change together.
constexpr const char* test_name = "scenes\\test.3ds";

// Loads a file that is expected to load. A fatal error is caught, recorded as a failure and leaves
// the result null, so callers check the scene with ASSERT_TRUE before they use it. The 10 becomes
// the scene's sprite_half_size; skipping the textures means no data directory is needed.
std::unique_ptr<Scene> read(const ChunkBytes& file) {
  std::unique_ptr<Scene> scene;
  std::optional<std::string> fatal = fatal_message_of(
      [&] { scene = read_scene(test_name, file.data(), file.size(), 10, SceneTextures::skip); });
  // gtest evaluates the streamed part only when the expectation fails, so *fatal is read only when
  // there is a message in it.
  EXPECT_FALSE(fatal) << *fatal;
  return scene;
}

// The counterpart of read() for files expected to fail. "(returned)" stands for a load that came
// back without a fatal error; it equals no garrow() text, so the comparison fails and shows what
// happened.
std::string fatal_of(const ChunkBytes& file) {
  return fatal_message_of([&] { read_scene(test_name, file.data(), file.size(), 10, SceneTextures::skip); })
      .value_or("(returned)");
}

// Nearly every file here needs this block: a scene without a camera ends in "No Camera Defined."
// before a test could look at anything else.
Chunk default_camera() { return camera_block("Camera01", {0, -10, 0}, {0, 0, 0}); }

// An object is a mesh, a camera or a light, so whatever is not one of the first two is taken as a
// light. A dummy without an instance name gives null, which EXPECT_STREQ accepts but a std::string
// does not.
const char* name_of_object(const SceneObject* e) {
  if (Mesh* m = e->mesh()) return m->name;
  if (Camera* c = e->camera()) return c->name;
  return e->light()->name;
}

// One mesh with the given vertices (one face over the first three), a camera.
ChunkBytes one_mesh(const std::string& name, std::vector<Corner> vertices,
                    std::vector<float> axes = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}) {
  // The face names vertices 0, 1 and 2, so callers pass at least three; a face naming a vertex
  // past the list is a fatal error.
  MeshChunks m{name, vertices, {{0, 1, 2}}, "Wood"};
  m.axes = axes;
  return scene_file({material_block("Wood", "wood.gif"), mesh_block(m), default_camera()});
}

// Compares in engine order (x, y, z after the exchange) within an absolute 1e-5, which suits the
// small coordinates of the hand-made files.
void expect_vector(const Vector3& v, float x, float y, float z, const char* what = "") {
  EXPECT_NEAR(v.x, x, 1e-5f) << what;
  EXPECT_NEAR(v.y, y, 1e-5f) << what;
  EXPECT_NEAR(v.z, z, 1e-5f) << what;
}

// Flattens the linked list so that tests can index and count. The pointers are borrowed from the
// scene, which has to stay alive while they are used.
std::vector<SceneObject*> objects(const Scene& s) {
  std::vector<SceneObject*> all;
  for (SceneObject* e = s.objects; e; e = e->next) all.push_back(e);
  return all;
}

std::vector<SceneNode*> nodes(const Scene& s) {
  std::vector<SceneNode*> all;
  for (SceneNode* n = s.nodes; n; n = n->next) all.push_back(n);
  return all;
}

// ---------------------------------------------------------------- geometry

TEST(SceneGeometry, VertexIsReadWithYAndZExchanged) {
  auto s = read(one_mesh("Tri", {{1, 2, 3}, {0, 0, 0}, {1, 0, 0}}));
  ASSERT_TRUE(s);
  Mesh* m = s->objects->mesh();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->vertex_count, 3u);
  expect_vector(m->vertices[0].position, 1, 3, 2);
  // Faces hold pointers into the mesh's own vertex array rather than the file's indexes, so a test
  // compares addresses.
  EXPECT_EQ(m->faces[0].vert0, &m->vertices[0]);
  EXPECT_EQ(m->faces[0].vert2, &m->vertices[2]);
}

// Local axes X = file y, Y = -file x at (10, 20, 30): a vertex one unit along
// the file's x from the origin is -1 along the object's own y, which the
// exchange puts in the engine's z.
TEST(SceneGeometry, VerticesMoveIntoTheLocalFrame) {
  auto s = read(
      one_mesh("Tri", {{11, 20, 30}, {10, 20, 30}, {10, 20, 32}}, {0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 20, 30}));
  ASSERT_TRUE(s);
  Mesh* m = s->objects->mesh();
  expect_vector(m->origin, 10, 30, 20, "origin");
  expect_vector(m->vertices[0].position, 0, 0, -1);
  expect_vector(m->vertices[1].position, 0, 0, 0);
  // Relative to the origin this vertex is (0, 0, 2) in the file. The third axis is the file's own
  // z, so the local z is 2, and the exchange makes it the engine's y.
  expect_vector(m->vertices[2].position, 0, 2, 0);
}

// The axes are divided by their squared length, not their length.
TEST(SceneGeometry, AxesAreDividedByTheirSquaredLength) {
  auto s = read(one_mesh("Tri", {{1, 1, 1}, {0, 0, 0}, {1, 0, 0}}, {2, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0}));
  ASSERT_TRUE(s);
  Mesh* m = s->objects->mesh();
  // Along the x axis (2, 0, 0) the vertex (1, 1, 1) gives 2 / 4 = 0.5, and along the z axis (0, 0,
  // 4) it gives 4 / 16 = 0.25, which the exchange puts in the middle. Dividing by the plain length
  // would give 1 for all three.
  expect_vector(m->vertices[0].position, 0.5f, 0.25f, 0.5f);
}

// The file's pivot (1, 2, 3) becomes (1, 3, 2) and is taken off vertices that are already in the
// local frame. The vertex at the pivot therefore lands on zero and the one at the origin on the
// negated pivot. The pivot is in the keyframer, so this happens after the mesh itself has been
// read.
TEST(SceneGeometry, PivotIsExchangedAndSubtracted) {
  ChunkBytes file = scene_file(
      {material_block("Wood", "wood.gif"),
       mesh_block({"Tri", {{1, 2, 3}, {0, 0, 0}, {1, 0, 0}}, {{0, 1, 2}}, "Wood"}), default_camera()},
      {node(object_node, "Tri", 0).add(Chunk(pivot).floats({1, 2, 3}))});
  auto s = read(file);
  ASSERT_TRUE(s);
  Mesh* m = s->objects->mesh();
  expect_vector(m->pivot, 1, 3, 2);
  expect_vector(m->vertices[0].position, 0, 0, 0);
  expect_vector(m->vertices[1].position, -1, -3, -2);
}

// With 256 texels to a unit and an offset of 8192, u is 8192 + 256 * file_u and v is 8192 - 256 *
// file_v. So 0.5 gives 8320 and 0.25 gives 8128; -1 gives 7936 and 2 gives 7680. The file's own
// values stay in file_u and file_v. The list has two entries for three vertices, which is allowed;
// more entries than vertices is a fatal error.
TEST(SceneGeometry, MappingGivesTexelUnitsAroundTheOffset) {
  MeshChunks tri{"Tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, "Wood", {{0.5f, 0.25f}, {-1, 2}}};
  auto s = read(scene_file({material_block("Wood", "wood.gif"), mesh_block(tri), default_camera()}));
  ASSERT_TRUE(s);
  const Vertex* v = s->objects->mesh()->vertices;
  EXPECT_FLOAT_EQ(v[0].u, 8320);
  EXPECT_FLOAT_EQ(v[0].v, 8128);
  EXPECT_FLOAT_EQ(v[0].file_u, 0.5f);
  EXPECT_FLOAT_EQ(v[0].file_v, 0.25f);
  EXPECT_FLOAT_EQ(v[1].u, 7936);
  EXPECT_FLOAT_EQ(v[1].v, 7680);
  EXPECT_FLOAT_EQ(v[2].u, 0);  // past the mapping list: untouched
}

TEST(SceneGeometry, RenderFlagsOfTheNameGoToEveryFace) {
  MeshChunks m{"cul-spc", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}, {0, 2, 3}}, "Wood"};
  auto s = read(scene_file({material_block("Wood", "wood.gif"), mesh_block(m), default_camera()}));
  ASSERT_TRUE(s);
  Mesh* mesh = s->objects->mesh();
  EXPECT_EQ(mesh->render_flags, 0x1A);
  EXPECT_EQ(mesh->faces[0].flags, 0x1A);
  EXPECT_EQ(mesh->faces[1].flags, 0x1A);
}

// Face normals for every mesh; vertex normals only with "env": the sum of
// the normals of the faces using the vertex, normalised; (0, 0, 1) unused.
TEST(SceneGeometry, NormalsOfFacesAndOfEnvironmentMappedVertices) {
  // The two faces share vertices 0 and 1, only face 0 uses vertex 2, and no face uses vertex 4, so
  // one mesh shows a summed normal, a single one and the fallback.
  std::vector<Corner> corners = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 5, 5}};
  MeshChunks env{"Cube,env", corners, {{0, 1, 2}, {0, 3, 1}}, "Wood"};
  MeshChunks plain{"Plain", corners, {{0, 1, 2}, {0, 3, 1}}, "Wood"};
  auto s = read(
      scene_file({material_block("Wood", "wood.gif"), mesh_block(env), mesh_block(plain), default_camera()}));
  ASSERT_TRUE(s);
  Mesh* e = s->objects->mesh();
  Mesh* p = s->objects->next->mesh();
  // File (x, y, z) is engine (x, z, y): face 0 lies in the engine's y = 0.
  expect_vector(e->faces[0].normal, 0, -1, 0, "face 0");
  // In engine order the edges from vertex 0 are (0, 1, 0) and (1, 0, 0), whose cross product is
  // (0, 0, -1). Vertex 0 then sums (0, -1, 0) and (0, 0, -1), and normalising that gives minus the
  // square root of a half twice.
  expect_vector(e->faces[1].normal, 0, 0, -1, "face 1");
  const float h = std::sqrt(0.5f);
  expect_vector(e->vertices[0].normal, 0, -h, -h, "shared by both");
  expect_vector(e->vertices[2].normal, 0, -1, 0, "face 0 only");
  expect_vector(e->vertices[4].normal, 0, 0, 1, "no face");
  expect_vector(p->faces[0].normal, 0, -1, 0, "plain face");
  expect_vector(p->vertices[0].normal, 0, 0, 0, "plain vertex");
}

// Three vertices in a line give a cross product of zero, and normalising must leave it zero
// instead of dividing by its length. Whether a vertex counts as unused depends on the faces naming
// it, not on its sum being zero.
TEST(SceneGeometry, DegenerateFaceKeepsAZeroNormal) {
  auto s = read(one_mesh("Flat,env", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
  ASSERT_TRUE(s);
  Mesh* m = s->objects->mesh();
  expect_vector(m->faces[0].normal, 0, 0, 0);
  expect_vector(m->vertices[0].normal, 0, 0, 0);  // used by a face, so no (0, 0, 1)
}

// ---------------------------------------------------------------- cameras, lights, lenses

TEST(SceneCamera, LensesAndTheStockTable) {
  struct Case {
    float lens, fov;
  };
  // The first nine lenses come from a table, and any other is 2400 / lens: 40 mm gives 60. The
  // match has to be exact: 50 mm takes the table's 46, where the formula would give 48, while 50.5
  // mm already goes through the formula. The 10 mm row shows that the result is not limited to 180
  // degrees.
  const Case cases[] = {
      {15, 115}, {20, 94.2857132f}, {24, 84}, {28, 76.3636398f},           {35, 63}, {50, 46}, {85, 28},
      {135, 18}, {200, 12},         {40, 60}, {50.5f, float(2400 / 50.5)}, {10, 240}};
  for (const Case& c : cases) EXPECT_EQ(lens_to_fov(c.lens), c.fov) << c.lens << " mm";
}

TEST(SceneCamera, CameraChunkFromTheFile) {
  auto s = read(scene_file({camera_block("Cam", {1, 2, 3}, {4, 5, 6}, 90, 35)}));
  ASSERT_TRUE(s);
  Camera* c = s->camera;
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->name, "Cam");
  expect_vector(c->position, 1, 3, 2);
  expect_vector(c->target, 4, 6, 5);
  // The bank is negated and turned into radians: 90 degrees give about -1.5708. The lens of 35 mm
  // is in the table, so the field of view below is 63 and not 2400 / 35.
  EXPECT_FLOAT_EQ(c->roll, float(-90 * 3.141592687f * 0.005555555555555555));
  EXPECT_EQ(c->fov, 63);
  EXPECT_EQ(first_camera(), c);
}

// The light in front shows that the search skips other kinds of object, and camera "B" shows that
// a later camera does not replace the first.
TEST(SceneCamera, FirstCameraOfTheObjectListIsTheScenesCamera) {
  auto s = read(scene_file({light_block("Omni", {0, 0, 0}), camera_block("A", {0, 0, 0}, {0, 1, 0}),
                            camera_block("B", {0, 0, 0}, {0, 1, 0})}));
  ASSERT_TRUE(s);
  EXPECT_STREQ(s->camera->name, "A");
}

// There is no mesh in this file, so the draw list's room of 2 comes from the lights alone, one
// entry for each.
TEST(SceneCamera, LightsGetASpriteFaceAndRoomInTheDrawList) {
  auto s = read(
      scene_file({light_block("Omni", {1, 2, 3}), light_block("Spot", {4, 5, 6}, true), default_camera()}));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->light_count, 2u);
  EXPECT_EQ(s->draw_capacity, 2u);
  EXPECT_EQ(s->sprite_half_size, 10);
  Light* l = objects(*s)[1]->light();
  ASSERT_NE(l, nullptr);
  EXPECT_STREQ(l->name, "Spot");
  expect_vector(l->vertex.position, 4, 6, 5);
  EXPECT_EQ(l->face.flags, 0x80);
  // All three corners point at the one vertex inside the light itself, so the face stands for a
  // single point and depends on the Light staying where it is in memory.
  EXPECT_EQ(l->face.vert0, &l->vertex);
  EXPECT_EQ(l->face.vert1, &l->vertex);
  EXPECT_EQ(l->face.vert2, &l->vertex);
}

// ---------------------------------------------------------------- the small scene

class SmallScene : public testing::Test {
 protected:
  // Each test gets a freshly read scene. A fatal failure in SetUp keeps the test body from
  // running, so the tests use scene_ without checking it.
  void SetUp() override {
    scene_ = read(small_scene());
    ASSERT_TRUE(scene_);
  }
  // Looks a node up by the number stored in the file, not by its place in the list. It gives null
  // for an unknown number, and the tests dereference the result at once, so they ask only for 0 to
  // 8.
  SceneNode* node_numbered(uint16_t number) {
    for (SceneNode* n : nodes(*scene_))
      if (n->number == number) return n;
    return nullptr;
  }
  std::unique_ptr<Scene> scene_;
};

TEST_F(SmallScene, ObjectsInFileOrderWithTheDummy) {
  std::vector<SceneObject*> all = objects(*scene_);
  const char* names[] = {"Box,env", "Box2", "Lid", "Camera01", "Omni01", "Spot01", "Handle"};
  const uint16_t kinds[] = {object_mesh,  object_mesh,  object_mesh, object_camera,
                            object_light, object_light, object_mesh};
  ASSERT_EQ(all.size(), std::size(names));
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i]->kind, kinds[i]) << i;
    EXPECT_STREQ(name_of_object(all[i]), names[i]) << i;
    EXPECT_EQ(all[i]->prev, i ? all[i - 1] : nullptr);
  }
  // The dummy comes last because it is made while the keyframer's nodes are read, after the
  // editor's objects are in the list.
  Mesh* dummy = all.back()->mesh();
  EXPECT_EQ(dummy->state, mesh_dummy);
  EXPECT_EQ(dummy->vertex_count, 0u);
  // Numbered by the object counter: the mesh section's running number, then
  // the node number for the dummy.
  EXPECT_EQ(all[1]->mesh()->object_number, all[0]->mesh()->object_number + 1);
  EXPECT_EQ(dummy->object_number, 2);
}

TEST_F(SmallScene, NodesHierarchyAndParentNumbers) {
  std::vector<SceneNode*> all = nodes(*scene_);
  ASSERT_EQ(all.size(), 9u);  // no node for the ambient light
  const uint16_t kinds[] = {node_mesh,          node_mesh,  node_mesh,  node_mesh, node_camera,
                            node_camera_target, node_light, node_light, node_light};
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i]->kind, kinds[i]) << i;
    EXPECT_EQ(all[i]->number, i) << i;
  }
  SceneNode* dummy = node_numbered(2);
  SceneNode* lid = node_numbered(3);
  EXPECT_EQ(dummy->first_child, lid);
  EXPECT_EQ(lid->next_sibling, nullptr);
  // A mesh remembers its parent by the parent mesh's object_number, narrowed to a signed 16-bit
  // value, and not by node number in general; -1 means no parent.
  EXPECT_EQ(lid->mesh()->parent_number, int16_t(dummy->mesh()->object_number));
  EXPECT_EQ(node_numbered(0)->mesh()->parent_number, -1);
  // A target node has no object of its own: its camera() is the same camera that its camera node
  // moves.
  EXPECT_EQ(node_numbered(5)->camera(), scene_->camera);
  // Likewise two of the three light nodes share one light, so three nodes stand for the two lights
  // in the file.
  EXPECT_EQ(node_numbered(8)->light(), node_numbered(7)->light());
}

TEST_F(SmallScene, TracksFiledInTheirSlots) {
  NodeTracks* box = node_numbered(0)->tracks;
  ASSERT_NE(box->position, nullptr);
  ASSERT_NE(box->rotation, nullptr);
  ASSERT_NE(box->scale, nullptr);
  ASSERT_NE(box->hide, nullptr);
  ASSERT_NE(box->morph, nullptr);
  EXPECT_EQ(box->position->key_count, 2);
  expect_vector(Vector3{box->position->keys[1].value[0], box->position->keys[1].value[1],
                        box->position->keys[1].value[2]},
                10, 30, 20, "position key, exchanged");
  EXPECT_EQ(box->hide->last_frame, 40);
  EXPECT_EQ(box->hide->cursor, 0);
  // The key's target name has already been resolved to a mesh when the load returns. The
  // lower-case lookup finds "Box2" because names are compared without regard to case.
  EXPECT_EQ(box->morph->keys[1].target, find_mesh("box2"));
  EXPECT_TRUE(node_numbered(0)->mesh()->state & mesh_has_morph);

  NodeTracks* cam = node_numbered(4)->tracks;
  ASSERT_NE(cam->fov, nullptr);
  ASSERT_NE(cam->roll, nullptr);
  EXPECT_EQ(cam->fov->keys[0].value[0], 60);
  // Roll keys get the same treatment as a camera's bank: negated and turned from degrees into
  // radians.
  EXPECT_FLOAT_EQ(cam->roll->keys[0].value[0], -degrees_to_radians(5));
  NodeTracks* omni = node_numbered(6)->tracks;
  ASSERT_NE(omni->position, nullptr);
  EXPECT_TRUE(omni->position->loops);
  EXPECT_EQ(node_numbered(5)->tracks->position, nullptr);
}

TEST_F(SmallScene, HiddenNodeLeavesTheDrawList) {
  // 3 + 3 + 1 faces and 2 lights, less "Box2" hidden by its node header.
  EXPECT_EQ(scene_->draw_capacity, 3u + 1u + 2u);
  EXPECT_EQ(find_mesh("Box2")->state, mesh_hidden_by_header);
  EXPECT_EQ(find_mesh("Box,env")->state, mesh_has_morph);  // its hide track decides
}

TEST_F(SmallScene, FrameRangeAndPivot) {
  EXPECT_EQ(scene_->first_frame, 0);
  EXPECT_EQ(scene_->last_frame, 100);
  // The count is the last frame minus the first, 100 - 0, and not the 101 frames a count of both
  // ends would give.
  EXPECT_EQ(scene_->frame_count, 100.0f);
  expect_vector(find_mesh("Box,env")->pivot, 0.5f, 0, 0);
}

TEST_F(SmallScene, MaterialsAndFallbackWithoutTextures) {
  Material* wood = scene_->materials;
  ASSERT_NE(wood, nullptr);
  EXPECT_STREQ(wood->name, "Wood");
  EXPECT_STREQ(wood->map_file, "wood.gif");
  ASSERT_NE(wood->next, nullptr);
  EXPECT_STREQ(wood->next->map_file, "bumps.gif");  // the bump map came later
  EXPECT_EQ(wood->image, nullptr);                  // textures skipped
  // Skipping the textures leaves out the pictures only: the flare's material is still set up
  // because the scene has lights, and the palette pointer below is not null either.
  ASSERT_NE(scene_->flare, nullptr);
  EXPECT_STREQ(scene_->flare->name, "Quessaly");
  EXPECT_STREQ(scene_->flare->map_file, "flare.gif");
  EXPECT_NE(scene_->palette, nullptr);
}

// ---------------------------------------------------------------- keyframer details

std::optional<Track> first_track_of(const ChunkBytes& file, Track* NodeTracks::*slot) {
  // Loads a file and returns the one track of its first node that `slot` picks out. The scene is
  // destroyed on return, so the track is copied out. nullopt stands for a dropped track, but also
  // for a failed load; read() has already recorded that failure, so the two cannot be confused in
  // the result of a test.
  auto s = read(file);
  if (!s || !s->nodes || !(s->nodes->tracks->*slot)) return std::nullopt;
  Track& t = *(s->nodes->tracks->*slot);
  Track copy;
  copy.key_count = t.key_count;
  copy.cursor = t.cursor;
  copy.last_frame = t.last_frame;
  copy.loops = t.loops;
  // The track owns its key array, so the keys are copied one by one into a new array of the same
  // size. A morph key's target would point into the scene that is going away, so this helper suits
  // the tracks whose keys hold only numbers.
  copy.keys = std::make_unique<Key[]>(size_t(t.key_count));
  for (int i = 0; i < t.key_count; ++i) copy.keys[i] = t.keys[i];
  return copy;
}

// A scene with a mesh "Box" of three vertices and one face, "Camera01", and a single node carrying
// the given track. The node's name has to be an object of the kind that `node_chunk` stands for; a
// name not in the file, or of another kind, ends the load in a fatal error.
ChunkBytes box_with(const Chunk& track_chunk, uint16_t node_chunk = object_node,
                    const char* node_name = "Box") {
  return scene_file(
      {material_block("Wood", "wood.gif"),
       mesh_block({"Box", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, "Wood"}), default_camera()},
      {node(node_chunk, node_name, 0).add(track_chunk)});
}

// Relative keys accumulate: two quarter turns about the file's z are a
// quarter and a half turn about the engine's y.
TEST(SceneTracks, RotationKeysAccumulate) {
  Chunk t = track(rotation_track, 0, 2);
  const float quarter = 3.14159265f / 2;
  // A rotation key's values are the angle and then the axis. The stored quaternion is x, y, z, w:
  // a quarter turn gives sin 45 and cos 45 degrees, 0.7071 each, in y and w. The second key adds
  // another quarter turn, which makes sin 90 = 1 in y and cos 90 = 0 in w.
  key(key(t, 0, {quarter, 0, 0, 1}), 10, {quarter, 0, 0, 1});
  std::optional<Track> r = first_track_of(box_with(t), &NodeTracks::rotation);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->key_count, 2);
  const float* q0 = r->keys[0].value;
  const float* q1 = r->keys[1].value;
  const float h = std::sqrt(0.5f);
  EXPECT_NEAR(q0[0], 0, 1e-6);
  EXPECT_NEAR(q0[1], h, 1e-6);
  EXPECT_NEAR(q0[2], 0, 1e-6);
  EXPECT_NEAR(q0[3], h, 1e-6);
  EXPECT_NEAR(q1[0], 0, 1e-6);
  EXPECT_NEAR(q1[1], 1, 1e-6);
  EXPECT_NEAR(q1[2], 0, 1e-6);
  EXPECT_NEAR(q1[3], 0, 1e-6);
  EXPECT_EQ(r->keys[1].frame, 10);
}

// Either of the two lowest bits makes a track loop, while 4 and 8 alone do not. The comparison is
// between truth values because `loops` need not hold the flag bits themselves.
TEST(SceneTracks, LoopFlags) {
  for (uint16_t flags : {0, 1, 2, 3, 4, 8}) {
    Chunk t = track(position_track, flags, 1);
    key(t, 0, {1, 2, 3});
    std::optional<Track> p = first_track_of(box_with(t), &NodeTracks::position);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->loops != 0, (flags & 3) != 0) << "flags " << flags;
  }
}

// Every bit of a key's flag word brings a float; bits 0 to 4 are the
// spline's, the rest are dropped. The frame keeps its low 16 bits.
TEST(SceneTracks, SplineParametersByFlagBits) {
  // 0x801F has bits 0 to 4 and bit 15 set, so six floats come before the values. The sixth, 99,
  // has to be consumed and thrown away, or it would be taken as the first scale value. Frame
  // 0x10005 keeps 5.
  Chunk t = track(scale_track, 0, 1);
  t.u32(0x10005).u16(0x801F).floats({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 99}).floats({2, 3, 4});
  std::optional<Track> s = first_track_of(box_with(t), &NodeTracks::scale);
  ASSERT_TRUE(s);
  const Key& k = s->keys[0];
  EXPECT_EQ(k.frame, 5);
  EXPECT_FLOAT_EQ(k.tension, 0.1f);
  EXPECT_FLOAT_EQ(k.continuity, 0.2f);
  EXPECT_FLOAT_EQ(k.bias, 0.3f);
  EXPECT_FLOAT_EQ(k.ease_to, 0.4f);
  EXPECT_FLOAT_EQ(k.ease_from, 0.5f);
  expect_vector(Vector3{k.value[0], k.value[1], k.value[2]}, 2, 4, 3);
}

// Tracks go to the slots their node kind has; the rest are dropped.
TEST(SceneTracks, TrackKindsAMeshOrCameraNodeDoesNotTake) {
  Chunk fov = track(fov_track, 0, 1);
  key(fov, 0, {40});
  auto s = read(box_with(fov));
  ASSERT_TRUE(s);
  NodeTracks* t = s->nodes->tracks;
  EXPECT_EQ(t->fov, nullptr);
  EXPECT_EQ(t->position, nullptr);

  Chunk scale = track(scale_track, 0, 1);
  key(scale, 0, {1, 1, 1});
  // The same helper with a camera node, which has to name the file's camera. Its scale track is
  // dropped without an error, and the node itself is kept.
  auto c = read(box_with(scale, camera_node, "Camera01"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->nodes->kind, node_camera);
  EXPECT_EQ(c->nodes->tracks->scale, nullptr);
}

TEST(SceneTracks, TrackWhoseKeysRunOutIsDropped) {
  // A plain position key takes 18 bytes: 4 for the frame, 2 for the flags and 12 for the values.
  // This chunk holds 36, just enough for the two keys claimed, so the count alone looks right. The
  // tension makes the first key 22 bytes and leaves 14 for the second, so the shortfall shows only
  // while the keys are read, and the whole track goes, first key included.
  Chunk t = track(position_track, 0, 2);
  // Room for two plain keys, but the first has a tension: the second is cut short.
  t.u32(0).u16(1).floats({0.5f, 1, 2, 3}).u32(10).u16(0).floats({1, 2});
  EXPECT_FALSE(first_track_of(box_with(t), &NodeTracks::position));
  // Again exactly the 18 bytes of one plain key. With two flag bits set the key needs 5 floats, 20
  // bytes, after its flag word, and only 12 are there.
  Chunk spline = track(position_track, 0, 1);
  spline.u32(0).u16(0x0003).floats({0.5f, 0.5f, 1});  // flags claim two floats more than there are
  EXPECT_FALSE(first_track_of(box_with(spline), &NodeTracks::position));
  Chunk more = track(position_track, 0, 1000);  // more keys than the chunk can hold
  key(more, 0, {1, 2, 3});
  EXPECT_FALSE(first_track_of(box_with(more), &NodeTracks::position));
}

TEST(SceneTracks, HiddenHeaderAndAHideTrack) {
  // Builds the same scene with and without a hide track on a node whose header has the hidden
  // flag, so the two results differ only by that track.
  auto file = [](bool with_hide) {
    Chunk hide = track(hide_track, 0, 1);
    hide_key(hide, 30);
    Chunk n = node(object_node, "Box", 0, -1, 0x0800);
    if (with_hide) n.add(hide);
    return scene_file({material_block("Wood", "wood.gif"),
                       mesh_block({"Box", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 1, 0}}, "Wood"}),
                       default_camera()},
                      {n});
  };
  auto hidden = read(file(false));
  ASSERT_TRUE(hidden);
  EXPECT_EQ(hidden->draw_capacity, 0u);
  EXPECT_EQ(hidden->objects->mesh()->state, mesh_hidden_by_header);
  auto shown = read(file(true));
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->draw_capacity, 2u);
  // With a hide track the header's flag leaves no mark on the mesh: its state is 0 and its two
  // faces keep their room in the draw list.
  EXPECT_EQ(shown->objects->mesh()->state, 0);
  EXPECT_EQ(shown->nodes->tracks->hide->last_frame, 30);

  // Two hidden nodes of one mesh take its faces off once, not twice.
  auto twice =
      read(scene_file({material_block("Wood", "wood.gif"),
                       mesh_block({"Box", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, "Wood"}),
                       light_block("Omni", {0, 0, 0}), default_camera()},
                      {node(object_node, "Box", 0, -1, 0x0800), node(object_node, "Box", 1, -1, 0x0800)}));
  ASSERT_TRUE(twice);
  // One face and one light make 2. Taking the face off once leaves 1; taking it off for each of
  // the two nodes would leave 0.
  EXPECT_EQ(twice->draw_capacity, 1u);
}

TEST(SceneTracks, DummyTakesItsInstanceName) {
  auto s = read(scene_file({default_camera()}, {node(object_node, "$$$DUMMY", 0)}));
  ASSERT_TRUE(s);
  // The camera is the only object in the editor, so the last object in the list is the mesh made
  // for the dummy node.
  Mesh* unnamed = objects(*s).back()->mesh();
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(unnamed->state, mesh_dummy);
  EXPECT_EQ(unnamed->name, nullptr);
  EXPECT_EQ(s->nodes->mesh(), unnamed);

  auto named = read(
      scene_file({default_camera()}, {node(object_node, "$$$DUMMY", 0).add(Chunk(instance).name("Arm"))}));
  ASSERT_TRUE(named);
  EXPECT_STREQ(objects(*named).back()->mesh()->name, "Arm");
  // The instance name becomes the mesh's name, so the ordinary lookup finds a dummy by it, in any
  // case of letters.
  EXPECT_EQ(find_mesh("ARM"), named->nodes->mesh());
}

// The ambient node leaves neither a node nor an object behind, so the camera stays the only
// object. Looking its name up gives null, where another name not in the scene ends in a fatal
// error.
TEST(SceneTracks, AmbientNodeCreatesNothing) {
  auto s = read(scene_file({default_camera()}, {node(ambient_node, "$AMBIENT$", 0xFFFF)}));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->nodes, nullptr);
  EXPECT_EQ(objects(*s).size(), 1u);
  EXPECT_EQ(find_world_object("$AMBIENT$"), nullptr);
}

// Children are put in front of their parent's earlier children.
TEST(SceneTracks, NewestChildFirst) {
  auto s = read(scene_file({default_camera()},
                           {node(object_node, "$$$DUMMY", 10), node(object_node, "$$$DUMMY", 11, 10),
                            node(object_node, "$$$DUMMY", 12, 10), node(object_node, "$$$DUMMY", 13, 12)}));
  ASSERT_TRUE(s);
  std::vector<SceneNode*> n = nodes(*s);
  ASSERT_EQ(n.size(), 4u);
  // Parents are given by node number, here 10 to 13, and not by position. Node 11 is linked under
  // 10 first and node 12 is then put in front of it, so the chain of children reads 12, 11.
  EXPECT_EQ(n[0]->first_child, n[2]);
  EXPECT_EQ(n[2]->next_sibling, n[1]);
  EXPECT_EQ(n[1]->next_sibling, nullptr);
  EXPECT_EQ(n[2]->first_child, n[3]);
  EXPECT_EQ(n[3]->mesh()->parent_number, int16_t(n[2]->mesh()->object_number));
}

// ---------------------------------------------------------------- the walk

TEST(SceneWalk, UnknownChunksAreSteppedOverWithTheirContents) {
  // An unknown chunk holding what would be a camera: not read.
  Chunk unknown(0x1234);
  unknown.add(camera_block("Hidden", {0, 0, 0}, {0, 1, 0}));
  auto s = read(scene_file({unknown, camera_block("Seen", {0, 0, 0}, {0, 1, 0})}));
  ASSERT_TRUE(s);
  EXPECT_EQ(objects(*s).size(), 1u);
  EXPECT_STREQ(s->camera->name, "Seen");
}

// Damage ends the level it is found in, and only that one: the objects the
// walk still finds, in file order.
TEST(SceneWalk, DamageEndsItsLevelOnly) {
  struct Case {
    const char* what;
    Chunk editor;
    std::vector<std::string> found;
  };
  std::vector<Case> cases;
  {
    // A name is already in scope inside its own initialiser, so a bare `editor` here would be the
    // Chunk being built and not the id. The same goes for `main` further down.
    Chunk editor(chunk_id::editor);
    // A length of 0 gives no place to go on from, so the walk gives up the rest of the editor and
    // "Lost" with it.
    editor.add(default_camera()).add(Chunk(0x1234).length(0)).add(camera_block("Lost", {0, 0, 0}, {0, 1, 0}));
    cases.push_back({"a chunk of length 0 skips the rest of its parent", editor, {"Camera01"}});
  }
  {
    Chunk block(object);
    // The camera chunk really takes 38 bytes, 6 for the header and 32 for eight floats, but claims
    // 60. Reading it only to the end of its object block still finds all eight, and the block's
    // own length is right, so "Camera01" after it is found too.
    block.name("C").add(Chunk(chunk_id::camera).floats({0, 0, 0, 0, 1, 0, 0, 50}).length(60));
    Chunk editor(chunk_id::editor);
    editor.add(block).add(default_camera());
    cases.push_back({"a chunk past its parent is read to the parent's end", editor, {"C", "Camera01"}});
  }
  {
    Chunk block(object);
    // The same claim with seven floats. The lens is missing, so the camera is not added at all,
    // rather than added with a made-up lens.
    block.name("C").add(Chunk(chunk_id::camera).floats({0, 0, 0, 0, 1, 0, 0}).length(60));
    Chunk editor(chunk_id::editor);
    editor.add(block).add(default_camera());
    cases.push_back({"a camera past its parent without its lens is not added", editor, {"Camera01"}});
  }
  for (const Case& c : cases) {
    // The keyframer stands after the damaged editor and inside the same main chunk. The frame
    // range it sets, with 60 as the last frame, proves that the walk went on one level up.
    Chunk main(chunk_id::main);
    main.add(c.editor).add(Chunk(keyframer).add(Chunk(frames).u32(5).u32(60)));  // the next level up goes on
    auto s = read(main.bytes());
    ASSERT_TRUE(s) << c.what;
    std::vector<std::string> found;
    for (SceneObject* e : objects(*s)) found.push_back(name_of_object(e));
    EXPECT_EQ(found, c.found) << c.what;
    EXPECT_EQ(s->last_frame, 60) << c.what;
  }
}

// The numbering is shared by all loads in the process and is not reset, so tests may compare
// object numbers with each other but not with fixed values. With one object in each file, the
// second camera's number is one higher.
TEST(SceneWalk, ObjectCounterCarriesOnFromLoadToLoad) {
  auto a = read(scene_file({default_camera()}));
  ASSERT_TRUE(a);
  auto b = read(scene_file({default_camera()}));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->camera->object_number, a->camera->object_number + 1);
}

// ---------------------------------------------------------------- lookups and their messages

TEST(SceneLookups, FindMeshIgnoresCaseAndTakesMeshesOnly) {
  auto s = read(scene_file({material_block("Wood", "wood.gif"),
                            mesh_block({"Floor,prs", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, "Wood"}),
                            camera_block("Camera02", {0, 0, 0}, {0, 1, 0})}));
  ASSERT_TRUE(s);
  // The lookups take no scene: they search the one loaded last, so a test that loads two scenes
  // can look up names only in the second. A name is matched whole, with whatever follows its
  // comma.
  EXPECT_EQ(find_mesh("FLOOR,PRS"), s->objects->mesh());
  EXPECT_EQ(find_world_object("camera02")->camera(), s->camera);
  EXPECT_EQ(fatal_message_of([] { find_mesh("Camera02"); }), garrow("ehh, phuck Camera02"));
  EXPECT_EQ(fatal_message_of([] { find_world_object("Nobody"); }),
            garrow("Couldn't find world object : Nobody "));
  // The ambient name does not have to start the string to be let through: the result is null and
  // no fatal error is raised.
  EXPECT_EQ(fatal_message_of([] { EXPECT_EQ(find_world_object("x$AMBIENT$"), nullptr); }), std::nullopt);
}

TEST(SceneLookups, NoCameraAndMissingNodeObjects) {
  EXPECT_EQ(fatal_of(scene_file({light_block("Omni", {0, 0, 0})})), garrow("No Camera Defined."));
  EXPECT_EQ(fatal_of(scene_file({default_camera()}, {node(object_node, "Ghost", 0)})),
            garrow("Couldn't find world object : Ghost "));
  Chunk morph = track(morph_track, 0, 1);
  morph_key(morph, 0, "Shape9");
  EXPECT_EQ(fatal_of(box_with(morph)), garrow("Couldn't find world object : Shape9 "));
}

// ---------------------------------------------------------------- files and textures

// A data directory with the scene and its textures: flat pictures whose
// one palette index tells which file was loaded.
class SceneFiles : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the six X characters, so this has to be a writable
    // array and not a pointer to a literal.
    char name[] = "/tmp/zds_scene_test_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    std::filesystem::create_directory(dir_ / "scenes");
    std::filesystem::create_directory(dir_ / "textures");
    old_dir_ = platform_data_dir();
    platform_set_data_dir(dir_.string());
    // One pool for every test: the blocks of scenes already loaded stay valid.
    set_aligned_allocator([](uint32_t size) -> void* {
      // The static vector takes its size from the first request. Later calls get the same block
      // whatever size they ask for, so the size has to be the same for each test.
      static std::vector<uint8_t> pool(size);
      return pool.data();
    });
    // This has to run while the pool's allocator is set. The allocator is taken away right after,
    // so that only this buffer comes from the pool.
    init_aligned_buffer();
    set_aligned_allocator(nullptr);
    // One byte per pixel makes a texture's bytes palette indexes, which is what the comparisons
    // with image[0] rely on.
    bytes_per_pixel = 1;
    // Index 1, 3, 7, 15: the last colour of a flat picture.
    write("textures/wood.gif", giflib_write(make_picture(16, 16, 2, PictureKind::flat)));
    write("textures/stone.gif", giflib_write(make_picture(16, 16, 4, PictureKind::flat)));
    write("textures/bumps.gif", giflib_write(make_picture(16, 16, 8, PictureKind::flat)));
    write("textures/flare.gif", giflib_write(make_picture(16, 16, 16, PictureKind::flat)));
  }
  void TearDown() override {
    // The data directory is a setting of the whole process, so the old one is put back before the
    // temporary one is deleted, or later tests would look in a folder that is gone.
    platform_set_data_dir(old_dir_);
    std::filesystem::remove_all(dir_);
  }
  // The name is relative to the temporary data directory and its folder must exist; SetUp makes
  // "scenes" and "textures". The ASSERTs leave only this function, so after a failed write the
  // calling test still runs on.
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen((dir_ / name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  std::filesystem::path dir_;
  std::string old_dir_;
};

TEST_F(SceneFiles, TexturesByMaterialWithTheFirstAsFallback) {
  // Written with a forward slash and lower-case letters, then loaded by the DOS form
  // "scenes\small.3ds"; the textures are asked for as "TEXTURES\...". The load therefore also
  // covers the translation of such names to files on disk.
  write("scenes/small.3ds", small_scene());
  Scene* s = nullptr;
  EXPECT_EQ(fatal_message_of([&] { s = load_scene("scenes\\small.3ds", 20); }), std::nullopt);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->sprite_half_size, 20);
  Material* wood = s->materials;
  Material* stone = wood->next;
  ASSERT_NE(wood->image, nullptr);
  ASSERT_NE(stone->image, nullptr);
  EXPECT_EQ(wood->image[0], 1);
  EXPECT_EQ(stone->image[0], 7);  // the bump map, named after the texture map
  // A face points at its material's image and has no copy of it, so comparing the pointers is
  // enough to tell which material it got.
  EXPECT_EQ(find_mesh("Box,env")->faces[0].texture, wood->image);
  EXPECT_EQ(find_mesh("Box2")->faces[2].texture, stone->image);
  EXPECT_EQ(find_mesh("Lid")->faces[0].texture, wood->image);  // "Missing": the first material
  ASSERT_NE(s->flare, nullptr);
  EXPECT_EQ(s->flare->image[0], 15);
  EXPECT_EQ(find_world_object("Omni01")->light()->face.texture, s->flare->image);
  // The palette of the last picture loaded: the bump map's 8 colours.
  EXPECT_EQ(std::vector<uint8_t>(s->palette, s->palette + 768),
            std::vector<uint8_t>(loaded_palette, loaded_palette + 768));
  // The scene keeps a copy of the 768 bytes (256 colours of three bytes), so loading another
  // picture later does not change its palette.
  EXPECT_NE(s->palette, loaded_palette);
}

TEST_F(SceneFiles, FlareOnlyWithLights) {
  // With the flare's picture gone, a scene without lights must still load; the same folder then
  // fails as soon as a scene has a light. That pins down when the picture is asked for.
  std::filesystem::remove(dir_ / "textures/flare.gif");
  write("scenes/dark.3ds", one_mesh("Tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  Scene* s = nullptr;
  EXPECT_EQ(fatal_message_of([&] { s = load_scene("scenes\\dark.3ds", 9); }), std::nullopt);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->flare, nullptr);
  write("scenes/lit.3ds", scene_file({light_block("Omni", {0, 0, 0}), default_camera()}));
  EXPECT_EQ(fatal_message_of([&] { load_scene("scenes\\lit.3ds", 9); }),
            garrow("Unable to load file : TEXTURES\\flare.gif"));
}

TEST_F(SceneFiles, MissingFileAndMapNamesOutsideTheDataDirectory) {
  EXPECT_EQ(fatal_message_of([] { load_scene("scenes\\nothere.3ds", 10); }),
            garrow("Cant open scenes\\nothere.3ds !"));
  write("scenes/escape.3ds",
        scene_file({material_block("Wood", "..\\..\\etc\\passwd"),
                    mesh_block({"Tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, "Wood"}),
                    default_camera()}));
  // A map name that climbs out of the texture folder ends in the same message as a missing file,
  // with the name shown as the material gave it.
  EXPECT_EQ(fatal_message_of([] { load_scene("scenes\\escape.3ds", 10); }),
            garrow("Unable to load file : TEXTURES\\..\\..\\etc\\passwd"));
}

// ---------------------------------------------------------------- malformed files

struct Malformed {
  // Names the row in test output and, with its punctuation replaced, becomes part of the test's
  // name, so it has to stay unique among the rows.
  const char* what;
  ChunkBytes file;
  std::string reason;  // empty: the reader stops quietly and the scene loads
};

// gtest finds this by argument-dependent lookup and prints the row's label; without it a failure
// would dump the raw bytes of the struct.
void PrintTo(const Malformed& m, std::ostream* os) { *os << m.what; }

// Wraps the contents of a mesh in everything else a scene needs, a material and a camera, so that
// the mesh alone decides the outcome. The mesh is named "M", as the expected reasons say.
ChunkBytes with_mesh(const Chunk& tri_mesh_contents) {
  return scene_file(
      {material_block("Wood", "wood.gif"), Chunk(object).name("M").add(tri_mesh_contents), default_camera()});
}

Chunk tri() { return Chunk(tri_mesh); }
Chunk three_vertices() { return Chunk(vertices).u16(3).floats({0, 0, 0, 1, 0, 0, 0, 1, 0}); }
// Three axes and then the origin, twelve floats. A mesh without this chunk shrinks to its pivot,
// so tests that look at vertex positions or need an ordinary mesh add it.
Chunk identity_axes() { return Chunk(axes).floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}); }

// A file cut inside a list: the vertices it holds whole are read and the
// rest stay at the origin; a face list keeps its whole faces.
TEST(SceneWalk, ListsCutByTheFileKeepWhatTheyHold) {
  Chunk vertex_list = Chunk(vertices).u16(3).floats({1, 2, 3, 4, 5, 6, 7, 8, 9});
  // The vertex list is the last chunk of the file, so bytes taken off the end come out of it. The
  // material, the camera and the axes stand ahead of it and stay whole.
  ChunkBytes file = scene_file({material_block("Wood", "wood.gif"), default_camera(),
                                Chunk(object).name("M").add(tri().add(identity_axes()).add(vertex_list))});
  file.resize(file.size() - 5);  // into the third vertex's y
  auto s = read(file);
  ASSERT_TRUE(s);
  Mesh* m = find_mesh("M");
  ASSERT_EQ(m->vertex_count, 3u);
  expect_vector(m->vertices[1].position, 4, 6, 5);
  expect_vector(m->vertices[2].position, 0, 0, 0);

  const Chunk material = Chunk(face_material).name("Wood").u16(0);
  // Each face is four 16-bit words, three corners and a flag word, so the two faces take 16 bytes
  // after the count.
  Chunk face_list = Chunk(faces).u16(2).u16(0).u16(1).u16(2).u16(0).u16(2).u16(1).u16(0).u16(0);
  face_list.add(material);
  file = scene_file(
      {material_block("Wood", "wood.gif"), default_camera(),
       Chunk(object).name("M").add(tri().add(three_vertices()).add(identity_axes()).add(face_list))});
  // Without the face material and the last face's flag word.
  ChunkBytes cut(file.begin(), file.end() - ptrdiff_t(material.bytes().size() + 2));
  s = read(cut);
  ASSERT_TRUE(s);
  m = find_mesh("M");
  // The cut leaves 14 of the 16 bytes: one whole face and 6 bytes of the next, which is dropped.
  // The count goes down to match, and so does the draw list's room. Vertices differ: their count
  // stays 3, so that the faces' indexes keep their meaning.
  EXPECT_EQ(m->face_count, 1u);
  EXPECT_EQ(s->draw_capacity, 1u);
  EXPECT_EQ(m->faces[0].vert2, &m->vertices[2]);
}

std::vector<Malformed> malformed_files() {
  std::vector<Malformed> m;
  const std::string in = std::string("Scene file ") + test_name + " : ";
  ChunkBytes good = scene_file({default_camera()});

  {
    ChunkBytes cut = small_scene();
    // The row loads only as long as the first half of the small scene still holds the camera;
    // without it the outcome would be "No Camera Defined."
    cut.resize(cut.size() / 2);
    m.push_back({"cut in half", cut, ""});
  }
  m.push_back({"empty file", {}, "No Camera Defined."});
  m.push_back({"three bytes", {0x4D, 0x4D, 0x10}, "No Camera Defined."});
  // Chunks are known by their id wherever they are.
  m.push_back(
      {"editor chunk without the main one", Chunk(chunk_id::editor).add(default_camera()).bytes(), ""});
  m.push_back({"another chunk first", Chunk(0x1234).add(default_camera()).bytes(), "No Camera Defined."});
  m.push_back({"main chunk of length 0", Chunk(chunk_id::main).add(default_camera()).length(0).bytes(),
               "No Camera Defined."});
  {
    ChunkBytes f = good;
    // Two bytes are left over where a chunk header takes six, two for the id and four for the
    // length.
    f.push_back(0x4D);
    f.push_back(0x4D);  // a header that no longer fits: the walk stops
    m.push_back({"trailing bytes", f, ""});
  }
  m.push_back({"length shorter than a header", Chunk(chunk_id::main).add(Chunk(0x4000).length(5)).bytes(),
               "No Camera Defined."});
  {
    Chunk editor(chunk_id::editor);
    editor.add(default_camera());
    Chunk main(chunk_id::main);
    // The walk goes on one byte late, so the length it reads is the upper three bytes of the
    // editor's length and the low byte of the object id 0x4000. The editor is 59 bytes long, so
    // all four are 0, and a length of 0 ends the main chunk before the camera is found.
    main.add(Chunk(0x0002).u32(3).length(11));  // ends one byte into the editor's header
    main.add(editor);
    m.push_back({"chunk lengths overlapping", main.bytes(),  // the next header read claims length 0
                 "No Camera Defined."});
  }
  {
    // Twenty-one keyframer chunks inside the main one, each starting 6 bytes after its parent. The
    // main chunk at offset 0 is the first level, the sixteenth starts at 90, and the one at 96 is
    // the first that is too deep.
    Chunk deep(0xB000);
    for (int i = 0; i < 20; ++i) deep = Chunk(0xB000).add(deep);
    m.push_back({"nesting too deep", Chunk(chunk_id::main).add(deep).bytes(),
                 in + "chunks at offset 96 are nested more than 16 deep"});
  }
  m.push_back({"vertex count larger than the chunk",
               with_mesh(tri().add(Chunk(vertices).u16(3).floats({0, 0, 0, 1, 0, 0, 0, 1}))),
               in + "the vertex list of mesh \"M\" claims 3 entries of 12 bytes in 32"});
  // Here the chunk's own length says that only one of the two faces fits, and that is a fatal
  // error. A list that falls short because the file ends inside it is shortened instead, as
  // ListsCutByTheFileKeepWhatTheyHold shows.
  m.push_back({"face count larger than the chunk",
               with_mesh(tri()
                             .add(three_vertices())
                             .add(identity_axes())
                             .add(Chunk(faces).u16(2).u16(0).u16(1).u16(2).u16(0))),
               in + "the face list of mesh \"M\" claims 2 entries of 8 bytes in 8"});
  // Three vertices are numbered 0 to 2, so 3 is the first index out of range. Faces are counted
  // from 0 too: the bad one is the second and is reported as face 1.
  m.push_back(
      {"face naming a vertex past the list",
       with_mesh(tri()
                     .add(three_vertices())
                     .add(identity_axes())
                     .add(Chunk(faces).u16(2).u16(0).u16(1).u16(2).u16(0).u16(2).u16(1).u16(3).u16(0))),
       in + "face 1 of mesh \"M\" names vertex 3 of 3"});
  // A face turns its indexes into pointers to vertices and has them checked against the vertex
  // count, so the vertex list has to come first.
  m.push_back({"face list before the vertex list",
               with_mesh(tri().add(Chunk(faces).u16(1).u16(0).u16(1).u16(2).u16(0)).add(three_vertices())),
               in + "mesh \"M\" has faces before its vertex list"});
  m.push_back(
      {"mapping list longer than the vertex list",
       with_mesh(tri().add(three_vertices()).add(Chunk(mapping).u16(4).floats({0, 0, 0, 0, 0, 0, 0, 0}))),
       in + "mesh \"M\" maps 4 vertices of 3"});
  m.push_back({"mapping list before the vertex list",
               with_mesh(tri().add(Chunk(mapping).u16(1).floats({0, 0})).add(three_vertices())),
               in + "mesh \"M\" is mapped before its vertex list"});
  m.push_back({"two vertex lists", with_mesh(tri().add(three_vertices()).add(three_vertices())),
               in + "mesh \"M\" has a second vertex list"});
  m.push_back({"no local axes: the mesh shrinks to its pivot", with_mesh(tri().add(three_vertices())), ""});
  // Local coordinates are divided by an axis's squared length, which is 0 for this one. Axes are
  // counted from 0, so axis 1 is the second.
  m.push_back(
      {"a zero local axis",
       with_mesh(tri().add(three_vertices()).add(Chunk(axes).floats({1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}))),
       in + "local axis 1 of mesh \"M\" has no usable length"});
  m.push_back(
      {"short local axes", with_mesh(tri().add(three_vertices()).add(Chunk(axes).floats({1, 0, 0}))), ""});
  m.push_back({"vertex list outside a mesh",
               scene_file({default_camera(), Chunk(object).name("Loose").add(three_vertices())}),
               in + "a vertex list at offset 97 is not inside a mesh"});
  // This row and the next pin the limit from both sides, 128 bytes refused and 127 accepted, not
  // counting the closing 0. The offset is that of the name, 6 bytes after the start of its block.
  m.push_back({"name of 128 bytes", scene_file({default_camera(), Chunk(object).name(std::string(128, 'n'))}),
               in + "the name at offset 91 is longer than 127 bytes"});
  m.push_back(
      {"name of 127 bytes", scene_file({default_camera(), Chunk(object).name(std::string(127, 'n'))}), ""});
  m.push_back({"name without its 0", scene_file({default_camera(), Chunk(object).raw({'a', 'b'})}), ""});
  // Offsets count from the start of the file. This one is the y of the position: past the block's
  // header (6), the name "C" with its 0 (2), the camera chunk's header (6) and x (4). Anything
  // scene_file() puts ahead of the blocks is part of the figures in these messages, so a change
  // there shifts them.
  m.push_back({"not a number", scene_file({camera_block("C", {0, std::nanf(""), 0}, {0, 1, 0})}),
               in + "the number at offset 50 is not finite"});
  // A lens outside the table is divided into 2400, so 0 has no field of view to give.
  m.push_back({"lens of 0 mm", scene_file({camera_block("C", {0, 0, 0}, {0, 1, 0}, 0, 0)}),
               in + "camera \"C\" has a lens of 0.000000 mm"});
  // Seven of the eight floats: the camera is dropped quietly, and the fatal error comes later
  // because the scene then has none. The short light below is dropped in the same way but leaves
  // the scene with its camera, so that row loads.
  m.push_back(
      {"short camera: nothing added",
       scene_file({Chunk(object).name("C").add(Chunk(chunk_id::camera).floats({0, 0, 0, 0, 1, 0, 0}))}),
       "No Camera Defined."});
  m.push_back({"short light: nothing added",
               scene_file({default_camera(), Chunk(object).name("L").add(Chunk(light).floats({0, 0}))}), ""});
  {
    // The smallest morph key is 7 bytes: frame, flag word and an empty name's 0. Two of them need
    // 14, and the chunk holds exactly that: 10 for the key naming "Box" and 4 for a lone frame
    // number. The count passes and the second key then runs out.
    Chunk t = track(morph_track, 0, 2);
    morph_key(t, 0, "Box").u32(9);  // the smallest two keys fit, the second has no flag word
    m.push_back({"morph key cut short: track dropped", box_with(t), ""});
  }
  {
    // The name is found, so this is not the "Couldn't find world object" case: the object has the
    // wrong kind to be a morph target.
    Chunk t = track(morph_track, 0, 1);
    morph_key(t, 0, "Camera01");
    m.push_back({"morph target that is a camera", box_with(t),
                 in + "the morph key at offset 375 names \"Camera01\", which is not a mesh"});
  }
  {
    // "Small" has as many faces as "Box" but one vertex fewer. A target has to match or exceed the
    // mesh in both counts, or morphing would run past its end.
    Chunk t = track(morph_track, 0, 1);
    morph_key(t, 0, "Small");
    ChunkBytes f = scene_file(
        {material_block("Wood", "wood.gif"),
         mesh_block({"Box", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}}, "Wood"}),
         mesh_block({"Small", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, "Wood"}), default_camera()},
        {node(object_node, "Box", 0).add(t)});
    m.push_back(
        {"morph target with fewer vertices", f,
         in + "morph target \"Small\" has 3 vertices and 1 faces, fewer than mesh \"Box\" with 4 and 1"});
  }
  // This row and the next two give each group of nodes (object, camera, light) an object of the
  // wrong kind. "$$$DUMMY" counts as a mesh, which is why a camera node cannot use it.
  m.push_back({"object node naming a camera",
               scene_file({default_camera()}, {node(object_node, "Camera01", 0)}),
               in + "the object node \"Camera01\" names a camera, not a mesh"});
  m.push_back({"camera node naming a dummy",
               scene_file({default_camera()}, {node(camera_node, "$$$DUMMY", 0)}),
               in + "the camera node \"$$$DUMMY\" names a mesh, not a camera"});
  m.push_back({"light node naming a camera", scene_file({default_camera()}, {node(spot_node, "Camera01", 0)}),
               in + "the light node \"Camera01\" names a camera, not a light"});
  // The header stops after one word. An object node naming "Camera01" would be a fatal error, as a
  // row above shows, so this load succeeding means that a short header is given up before its name
  // is used.
  m.push_back(
      {"short node header",
       scene_file({default_camera()}, {Chunk(object_node).add(Chunk(node_header).name("Camera01").u16(0))}),
       ""});
  // A node linked under itself would make the hierarchy a loop without an end; the file loads all
  // the same.
  m.push_back({"node naming itself as parent",
               scene_file({default_camera()}, {node(object_node, "$$$DUMMY", 4, 4)}), ""});
  {
    // Each node names the one before it as its parent, and the first gets -1, so the 70 dummies
    // form a single chain, deeper than the 64 levels allowed.
    Chunk k(keyframer);
    for (int i = 0; i < 70; ++i) k.add(node(object_node, "$$$DUMMY", uint16_t(i), int16_t(i - 1)));
    Chunk main(chunk_id::main);
    main.add(Chunk(chunk_id::editor).add(default_camera())).add(k);
    m.push_back({"hierarchy too deep", main.bytes(), in + "the node hierarchy is deeper than 64 levels"});
  }
  m.push_back({"mesh without any material",
               scene_file({mesh_block({"Bare", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, ""}),
                           default_camera()}),
               in + "mesh \"Bare\" has no material with a map file"});
  // The first material is what a mesh falls back on, so it needs a map file of its own. An empty
  // texture name gives a material without one. This is checked although read() and fatal_of() skip
  // the pictures.
  m.push_back({"first material without a map",
               scene_file({material_block("Plain", ""),
                           mesh_block({"Tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, "Plain"}),
                           default_camera()}),
               in + "mesh \"Tri\" has no material with a map file"});
  // "TEXTURES\" is 9 characters, so 55 more make 64, one over the limit; the next row's 54 make
  // exactly 63 and load.
  m.push_back(
      {"texture path too long",
       scene_file({material_block("Wood", std::string(55, 'w')),
                   mesh_block({"Tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, "Wood"}),
                   default_camera()}),
       in + "the texture path \"TEXTURES\\" + std::string(55, 'w') + "\" is longer than 63 characters"});
  m.push_back({"texture path of 63 characters",
               scene_file({material_block("Wood", std::string(54, 'w')),
                           mesh_block({"Tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, "Wood"}),
                           default_camera()}),
               ""});
  m.push_back(
      {"map file outside a material", scene_file({Chunk(map_file).name("x.gif"), default_camera()}), ""});
  return m;
}

class MalformedScene : public testing::TestWithParam<Malformed> {};

// An empty reason means the file must give a scene, perhaps with parts dropped. Otherwise the
// whole message must match, offsets and counts included, so a row cannot pass by failing for
// another reason.
TEST_P(MalformedScene, EndsCleanly) {
  const Malformed& c = GetParam();
  if (c.reason.empty()) {
    EXPECT_TRUE(read(c.file));
  } else {
    EXPECT_EQ(fatal_of(c.file), garrow(c.reason));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, MalformedScene, testing::ValuesIn(malformed_files()),
                         [](const testing::TestParamInfo<Malformed>& info) {
                           // gtest takes only letters, digits and underscores here, so "cut in
                           // half" becomes "cut_in_half". Two labels that differ only in
                           // punctuation would clash.
                           std::string name;
                           for (char ch : std::string(info.param.what))
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

}  // namespace

// ---------------------------------------------------------------- the content tool's samples

namespace {

// The Y/Z exchange as the tests do it themselves, to have something to hold the reader's result
// against: file (1, 2, 3) becomes (1, 3, 2).
Vector3 engine_vector(const Xyz& v) { return Vector3{v.x, v.z, v.y}; }

// A vertex in the object's own frame, worked out in doubles from the
// description: each axis over its squared length, then the exchange.
Vector3 expected_local(const Xyz& w, const LocalAxes& a, const Xyz& pivot) {
  // The order matters: take off the origin, project on each axis, divide, take off the pivot, and
  // only then exchange. The pivot comes in file order like the local coordinates, so in the result
  // its z goes with the local z, into the engine's y.
  const Xyz* axes[3] = {&a.x_axis, &a.y_axis, &a.z_axis};
  const double d[3] = {double(w.x) - a.origin.x, double(w.y) - a.origin.y, double(w.z) - a.origin.z};
  double local[3];
  for (int i = 0; i < 3; ++i) {
    const Xyz& x = *axes[i];
    const double squared = double(x.x) * x.x + double(x.y) * x.y + double(x.z) * x.z;
    local[i] = (x.x * d[0] + x.y * d[1] + x.z * d[2]) / squared;
  }
  return Vector3{float(local[0] - pivot.x), float(local[2] - pivot.z), float(local[1] - pivot.y)};
}

// The kinds of light node share node_light, which is why they fall through to the default. An
// ambient node would land there too, so the caller leaves those out before it asks.
uint16_t node_kind_of(NodeKind k) {
  switch (k) {
    case NodeKind::object:
      return node_mesh;
    case NodeKind::camera:
      return node_camera;
    case NodeKind::camera_target:
      return node_camera_target;
    default:
      return node_light;
  }
}

// A track must exist exactly when the description has one, so both a lost track and an invented
// one fail. Once that holds, a null track means there is nothing left to compare. The ASSERTs end
// only this helper, and the calling test goes on.
void expect_vector_keys(const Track* t, const std::optional<TrackDescription<Xyz>>& d,
                        const std::string& what) {
  ASSERT_EQ(t != nullptr, d.has_value()) << what;
  if (!t) return;
  EXPECT_EQ(t->loops != 0, d->loops) << what;
  ASSERT_EQ(size_t(t->key_count), d->keys.size()) << what;
  for (size_t k = 0; k < d->keys.size(); ++k) {
    const Key& key = t->keys[k];
    EXPECT_EQ(key.frame, d->keys[k].frame) << what << " key " << k;
    Vector3 v = engine_vector(d->keys[k].value);
    expect_vector(Vector3{key.value[0], key.value[1], key.value[2]}, v.x, v.y, v.z, what.c_str());
    EXPECT_FLOAT_EQ(key.tension, d->keys[k].spline.tension) << what;
    EXPECT_FLOAT_EQ(key.ease_from, d->keys[k].spline.ease_from) << what;
  }
}

class SampleScene : public testing::TestWithParam<int> {
 protected:
  // The parameter is an index into scene_samples(). The sample comes back by value, so each test
  // keeps its own copy and may hold pointers into it.
  SceneSample sample() const { return scene_samples()[size_t(GetParam())]; }
};

TEST_P(SampleScene, MeshesAndLocalFramesAsDescribed) {
  const SceneSample s = sample();
  auto scene = read(s.bytes);
  ASSERT_TRUE(scene);
  // Pivots belong to the nodes but move the mesh's vertices, so they are gathered by name before
  // the meshes are compared. If two nodes name one mesh, the later pivot is the one kept here.
  std::map<std::string, Xyz> pivots;
  for (const NodeDescription& n : s.description.keyframer.nodes)
    if (n.pivot) pivots[n.name] = *n.pivot;
  uint32_t faces = 0;
  for (const MeshDescription& d : s.description.meshes) {
    Mesh* m = find_mesh(d.name.c_str());
    EXPECT_STREQ(m->name, d.name.c_str());
    ASSERT_EQ(m->vertex_count, d.vertices.size()) << d.name;
    ASSERT_EQ(m->face_count, d.faces.size()) << d.name;
    EXPECT_EQ(m->render_flags, render_flags_from_name(d.name.c_str()));
    // A mesh without a face material has a null tag and not an empty string, so the two cases need
    // different checks.
    if (d.material.empty())
      EXPECT_EQ(m->material_tag, nullptr);
    else
      EXPECT_STREQ(m->material_tag, d.material.c_str());
    faces += m->face_count;
    const Xyz pivot = pivots.count(d.name) ? pivots[d.name] : Xyz{};
    for (size_t i = 0; i < d.vertices.size(); ++i) {
      Vector3 e = expected_local(d.vertices[i], d.axes, pivot);
      const Vector3& p = m->vertices[i].position;
      ASSERT_NEAR(p.x, e.x, 1e-3f) << d.name << " vertex " << i;
      ASSERT_NEAR(p.y, e.y, 1e-3f) << d.name << " vertex " << i;
      ASSERT_NEAR(p.z, e.z, 1e-3f) << d.name << " vertex " << i;
      if (!d.mapping.empty()) {
        ASSERT_EQ(m->vertices[i].file_u, d.mapping[i].u);
        ASSERT_EQ(m->vertices[i].file_v, d.mapping[i].v);
      }
    }
    for (size_t i = 0; i < d.faces.size(); ++i) {
      const Face& f = m->faces[i];
      // Faces hold pointers; subtracting the start of the vertex array gives back the index the
      // file had.
      ASSERT_EQ(f.vert0 - m->vertices, d.faces[i].a) << d.name << " face " << i;
      ASSERT_EQ(f.vert1 - m->vertices, d.faces[i].b);
      ASSERT_EQ(f.vert2 - m->vertices, d.faces[i].c);
    }
  }
  // Works out which faces the reader leaves out of the draw list's room: those of object nodes
  // hidden by their header with no hide track to show them again. It adds up per node, while the
  // reader takes a mesh off once, so it fits samples that hide a mesh through one node only. With
  // no meshes at all the lookup is skipped, as a failed one is fatal.
  uint32_t hidden = 0;
  for (const NodeDescription& n : s.description.keyframer.nodes)
    if (n.kind == NodeKind::object && (n.flags & node_hidden) && !n.hide)
      hidden += uint32_t(s.description.meshes.size() ? find_mesh(n.name.c_str())->face_count : 0);
  EXPECT_EQ(scene->draw_capacity, faces - hidden + s.description.lights.size());
}

TEST_P(SampleScene, CamerasAndLightsAsDescribed) {
  const SceneSample s = sample();
  auto scene = read(s.bytes);
  ASSERT_TRUE(scene);
  ASSERT_FALSE(s.description.cameras.empty());
  EXPECT_STREQ(scene->camera->name, s.description.cameras[0].name.c_str());
  for (const CameraDescription& d : s.description.cameras) {
    Camera* c = find_world_object(d.name.c_str())->camera();
    ASSERT_NE(c, nullptr) << d.name;
    Vector3 p = engine_vector(d.position), t = engine_vector(d.target);
    expect_vector(c->position, p.x, p.y, p.z, d.name.c_str());
    expect_vector(c->target, t.x, t.y, t.z, d.name.c_str());
    EXPECT_FLOAT_EQ(c->roll, -degrees_to_radians(d.bank));
    EXPECT_EQ(c->fov, lens_to_fov(d.lens));
  }
  EXPECT_EQ(scene->light_count, s.description.lights.size());
  for (const LightDescription& d : s.description.lights) {
    Light* l = find_world_object(d.name.c_str())->light();
    ASSERT_NE(l, nullptr) << d.name;
    Vector3 p = engine_vector(d.position);
    expect_vector(l->vertex.position, p.x, p.y, p.z, d.name.c_str());
  }
  EXPECT_EQ(scene->first_frame, s.description.keyframer.first_frame);
  EXPECT_EQ(scene->last_frame, s.description.keyframer.last_frame);
}

// The writer stores each orientation relative to the one before; the reader
// accumulates them back, so every key holds the absolute orientation again
// (axis exchanged, as the reader's own convention has it; q and -q alike).
TEST_P(SampleScene, NodesAndTracksAsDescribed) {
  const SceneSample s = sample();
  auto scene = read(s.bytes);
  ASSERT_TRUE(scene);
  // The reader makes no node for the ambient light, so those are left out first; after that the
  // two lists can be compared place by place. The pointers go into `s`, which lives to the end of
  // the test.
  std::vector<const NodeDescription*> described;
  for (const NodeDescription& n : s.description.keyframer.nodes)
    if (n.kind != NodeKind::ambient) described.push_back(&n);
  std::vector<SceneNode*> read_nodes = nodes(*scene);
  ASSERT_EQ(read_nodes.size(), described.size());
  std::map<uint16_t, SceneNode*> by_number;
  for (size_t i = 0; i < described.size(); ++i) {
    const NodeDescription& d = *described[i];
    SceneNode* n = read_nodes[i];
    const std::string what = d.name + " node " + std::to_string(d.number);
    // Entered before any child is looked at. A parent has to come before its children in the
    // description, because at() below throws on a number it has not seen.
    by_number[d.number] = n;
    EXPECT_EQ(n->number, d.number) << what;
    ASSERT_EQ(n->kind, node_kind_of(d.kind)) << what;
    if (d.parent != -1) {
      // New children go to the front of the list, so a node's place among its siblings is not
      // fixed by the order in the file; the whole chain is searched instead.
      bool found = false;
      for (SceneNode* c = by_number.at(uint16_t(d.parent))->first_child; c; c = c->next_sibling)
        found |= c == n;
      EXPECT_TRUE(found) << what << " under its parent";
    }
    NodeTracks* t = n->tracks;
    expect_vector_keys(t->position, d.position, what + " position");
    if (d.kind != NodeKind::object) continue;
    Mesh* m = n->mesh();
    if (d.name == dummy_node_name) {
      EXPECT_EQ(m->state & mesh_dummy, mesh_dummy);
      if (!d.instance_name.empty()) {
        EXPECT_STREQ(m->name, d.instance_name.c_str());
      }
    }
    expect_vector_keys(t->scale, d.scale, what + " scale");
    ASSERT_EQ(t->rotation != nullptr, d.rotation.has_value()) << what;
    if (d.rotation) {
      ASSERT_EQ(size_t(t->rotation->key_count), d.rotation->keys.size());
      for (size_t k = 0; k < d.rotation->keys.size(); ++k) {
        const AxisAngle& a = d.rotation->keys[k].value;
        const double length = std::sqrt(double(a.axis.x) * a.axis.x + double(a.axis.y) * a.axis.y +
                                        double(a.axis.z) * a.axis.z);
        // The reader takes the axis as stored, so only a unit axis keeps its
        // angle; the samples spin some objects about longer ones.
        if (std::abs(length - 1) > 1e-6) continue;
        // The quaternion is the axis times the sine of half the angle, y and z exchanged, with the
        // cosine last. A quarter turn about the file's z gives (0, 0.7071, 0, 0.7071).
        const double sine = std::sin(a.angle / 2);
        const double want[4] = {a.axis.x * sine, a.axis.z * sine, a.axis.y * sine, std::cos(a.angle / 2)};
        const float* got = t->rotation->keys[k].value;
        // The dot product of two unit quaternions is the cosine of half the angle between the
        // orientations, and its sign flips between q and -q, hence the absolute value. A tolerance
        // of 1e-4 lets them differ by about 1.6 degrees.
        const double dot = want[0] * got[0] + want[1] * got[1] + want[2] * got[2] + want[3] * got[3];
        EXPECT_NEAR(std::abs(dot), 1.0, 1e-4) << what << " rotation key " << k;
      }
    }
    ASSERT_EQ(t->hide != nullptr, d.hide.has_value()) << what;
    if (d.hide) {
      ASSERT_EQ(size_t(t->hide->key_count), d.hide->frames.size());
      for (size_t k = 0; k < d.hide->frames.size(); ++k) EXPECT_EQ(t->hide->keys[k].frame, d.hide->frames[k]);
    }
    ASSERT_EQ(t->morph != nullptr, d.morph.has_value()) << what;
    if (d.morph) {
      for (size_t k = 0; k < d.morph->keys.size(); ++k)
        EXPECT_EQ(t->morph->keys[k].target, find_mesh(d.morph->keys[k].value.c_str())) << what;
    }
  }
}

// What the reader builds is what playback runs on: every frame of the
// animation, hide and morph tracks and the hierarchy included, lists no
// more faces than the scene made room for.
TEST_P(SampleScene, PlaysBackFrameByFrame) {
  const SceneSample s = sample();
  auto scene = read(s.bytes);
  ASSERT_TRUE(scene);
  // Playback works on the engine's global state, so the scene has to be made current before the
  // loop. In each step the frame is set first, then the scene is animated, and the draw list is
  // built from what that leaves visible.
  set_current_scene(*scene);
  uint32_t most = 0;
  // A step of 0.75 lands on whole frames and between them (0, 0.75, 1.5, 2.25, 3), so both keys
  // and the values in between are used. It is exact in binary, so no rounding error builds up.
  for (float f = scene->first_frame; f <= scene->last_frame; f += 0.75f) {
    engine.current_frame = f;
    animate_scene();
    build_draw_list();
    ASSERT_LE(engine.draw_count, scene->draw_capacity) << "frame " << f;
    most = std::max(most, engine.draw_count);
  }
  // An empty draw list would pass the check in the loop on every frame; this makes sure that
  // something was drawn at least once.
  EXPECT_GT(most, 0u);
}

// The indexes are fixed here, so there have to be at least three samples, and a fourth would need
// its number added. The test below walks scene_samples() itself and picks up new ones.
INSTANTIATE_TEST_SUITE_P(Samples, SampleScene, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                           return scene_samples()[size_t(info.param)].name;
                         });

// The whole load from the data directory, textures and flare included.
TEST_F(SceneFiles, EverySampleLoadsWithItsTextures) {
  int colours = 2;
  // Replaces the flare that SetUp wrote. The files the samples name are written below for the same
  // reason: a texture that is missing from the data directory is a fatal error.
  write("textures/flare.gif", giflib_write(make_picture(16, 16, 32, PictureKind::flat)));
  for (const SceneSample& s : scene_samples()) {
    for (const std::string& t : texture_files(s.description))
      write("textures/" + t, giflib_write(make_picture(32, 32, colours, PictureKind::flat)));
    write("scenes/" + s.name + ".3ds", s.bytes);
    Scene* scene = nullptr;
    EXPECT_EQ(fatal_message_of([&] { scene = load_scene(("scenes\\" + s.name + ".3ds").c_str(), 10); }),
              std::nullopt);
    ASSERT_NE(scene, nullptr) << s.name;
    for (SceneObject* e = scene->objects; e; e = e->next) {
      Mesh* m = e->mesh();
      // Cameras and lights have no mesh, so the test for `m` in the condition skips them. Each
      // face must end up with a picture, its own material's or the fallback.
      for (uint32_t i = 0; m && i < m->face_count; ++i) ASSERT_NE(m->faces[i].texture, nullptr) << s.name;
    }
    EXPECT_EQ(scene->flare != nullptr, !s.description.lights.empty()) << s.name;
  }
}

}  // namespace
