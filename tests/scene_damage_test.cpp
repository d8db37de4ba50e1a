// The show's own scene files as a failed copy, a slip of a length or another
// tool's writer leaves them. A file cut short or a length gone wrong reads as
// far as it goes: the scene loads with every mesh before the damage as it
// was, or ends in the show's own "No Camera Defined." or "Couldn't find world
// object : NAME " when what the file lost is the camera or an object a node
// names; a mesh it lost, looking it up names ("ehh, phuck NAME"). Files saved
// again by lib3ds (and damaged) load the same way; assimp's export names an
// object of its own that the file does not have.
//
// ZDS_DAMAGE_TABLE=FILE writes every row's outcome as a table.

#include <gtest/gtest.h>
#include <lib3ds/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/scene_file.h"
#include "tests/fatal_capture.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

uint16_t u16_at(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t u32_at(const Bytes& b, size_t at) { return u16_at(b, at) | uint32_t(u16_at(b, at + 2)) << 16; }
void put_u32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> 8 * i);
}

// A chunk of an undamaged file: where it starts and ends, and an object
// block's name.
struct ChunkAt {
  uint16_t id;
  size_t start, end;
  std::string name;
};

// Every chunk of a well-formed file in file order, inside the chunks the
// scenes nest others in.
void walk(const Bytes& b, size_t at, size_t end, std::vector<ChunkAt>& out) {
  while (at + 6 <= end) {
    const uint16_t id = u16_at(b, at);
    const size_t chunk_end = at + u32_at(b, at + 2);
    ASSERT_TRUE(chunk_end > at + 5 && chunk_end <= end) << "chunk at " << at;
    ChunkAt c{id, at, chunk_end, ""};
    size_t body = at + 6;
    if (id == 0x4000) {
      while (b[body]) c.name += char(b[body++]);
      ++body;
    }
    if (id == 0x4120) body += 2 + 8 * size_t(u16_at(b, body));
    out.push_back(c);
    static const std::set<uint16_t> holders = {0x4D4D, 0x3D3D, 0x4000, 0x4100, 0x4120, 0xB000,
                                               0xB002, 0xB003, 0xB004, 0xB005, 0xB006, 0xB007};
    if (holders.count(id)) walk(b, body, chunk_end, out);
    at = chunk_end;
  }
}

// The first chunk of that id, inside the given one when given.
const ChunkAt& first(const std::vector<ChunkAt>& chunks, uint16_t id, const ChunkAt* in = nullptr) {
  for (const ChunkAt& c : chunks)
    if (c.id == id && (!in || (in->start < c.start && c.end <= in->end))) return c;
  throw std::runtime_error("no chunk " + std::to_string(id));
}

// What a read gives: the scene, or the message it ended in.
struct Outcome {
  std::unique_ptr<Scene> scene;
  std::string message;  // without "Garrow Error : " and the blank line
};

Outcome read(const std::string& name, const Bytes& b) {
  Outcome o;
  std::optional<std::string> fatal = fatal_message_of(
      [&] { o.scene = read_scene(name.c_str(), b.data(), b.size(), 10, SceneTextures::skip); });
  if (fatal) {
    o.message = *fatal;
    if (o.message.rfind("Garrow Error : ", 0) == 0) o.message.erase(0, 15);
    while (!o.message.empty() && o.message.back() == '\n') o.message.pop_back();
  }
  return o;
}

std::string summary(const Outcome& o) {
  if (!o.scene) return o.message;
  int meshes = 0, cameras = 0;
  for (SceneObject* e = o.scene->objects; e; e = e->next) {
    if (Mesh* m = e->mesh(); m && !(m->state & mesh_dummy)) ++meshes;
    if (e->camera()) ++cameras;
  }
  return "loaded: " + std::to_string(meshes) + " meshes, " + std::to_string(cameras) + " cameras";
}

Mesh* mesh_named(const Scene& s, const std::string& name) {
  for (SceneObject* e = s.objects; e; e = e->next)
    if (Mesh* m = e->mesh(); m && m->name && name == m->name) return m;
  return nullptr;
}

// A mesh as the mesh section left it: the keyframer's pivot moves its
// vertices, so those are compared where the file holds them, in its frame.
void expect_same_mesh(const Mesh& got, const Mesh& want) {
  const std::string what = want.name;
  ASSERT_EQ(got.vertex_count, want.vertex_count) << what;
  ASSERT_EQ(got.face_count, want.face_count) << what;
  EXPECT_EQ(got.render_flags, want.render_flags) << what;
  EXPECT_STREQ(got.material_tag, want.material_tag) << what;
  EXPECT_EQ(std::memcmp(&got.axes, &want.axes, sizeof got.axes), 0) << what;
  for (uint32_t i = 0; i < want.vertex_count; ++i) {
    ASSERT_EQ(got.vertices[i].file_u, want.vertices[i].file_u) << what << " vertex " << i;
    ASSERT_EQ(got.vertices[i].file_v, want.vertices[i].file_v) << what << " vertex " << i;
  }
  for (uint32_t i = 0; i < want.face_count; ++i) {
    ASSERT_EQ(got.faces[i].vert0 - got.vertices, want.faces[i].vert0 - want.vertices)
        << what << " face " << i;
    ASSERT_EQ(got.faces[i].vert1 - got.vertices, want.faces[i].vert1 - want.vertices)
        << what << " face " << i;
    ASSERT_EQ(got.faces[i].vert2 - got.vertices, want.faces[i].vert2 - want.vertices)
        << what << " face " << i;
  }
}

int meshes(const Scene& s) {
  int n = 0;
  for (SceneObject* e = s.objects; e; e = e->next) n += e->mesh() != nullptr;
  return n;
}

int position_tracks(const Scene& s) {
  int n = 0;
  for (SceneNode* node = s.nodes; node; node = node->next) n += node->tracks->position != nullptr;
  return n;
}

// What a damaged copy must give.
enum class Expect {
  no_camera,     // the camera's chunk is lost: "No Camera Defined."
  loads,         // every mesh before the damage as it was
  loads_or_lost  // that, or a node (a morph key) names an object the file lost
};

struct Row {
  std::string damage;
  Bytes bytes;
  size_t damaged_at;  // meshes whose block ends before it are as they were
  Expect expect;
  std::function<void(const Scene& got, const Scene& whole)> also;
};

std::vector<Row> damaged_copies(const Bytes& whole, const std::vector<ChunkAt>& chunks) {
  std::vector<Row> rows;
  const size_t camera_end = first(chunks, 0x4700).end;
  // Ten cuts: nothing left, less than a header, every eighth of the way and
  // the last byte.
  std::vector<size_t> cuts = {0, 5};
  for (int k = 1; k < 8; ++k) cuts.push_back(whole.size() * size_t(k) / 8);
  cuts.push_back(whole.size() - 1);
  for (size_t cut : cuts) {
    Bytes b(whole.begin(), whole.begin() + ptrdiff_t(cut));
    rows.push_back({"cut at " + std::to_string(cut), b, cut,
                    cut < camera_end ? Expect::no_camera : Expect::loads_or_lost, nullptr});
  }
  const ChunkAt& faces = first(chunks, 0x4120);
  const ChunkAt* mesh = nullptr;
  for (const ChunkAt& c : chunks)
    if (c.id == 0x4000 && c.start < faces.start && faces.end <= c.end) mesh = &c;
  const std::string mesh_name = mesh->name;
  {
    Bytes b = whole;
    put_u32(b, faces.start + 2, 0);
    rows.push_back({"face list of " + mesh_name + " of length 0", b, faces.start, Expect::loads,
                    [mesh_name](const Scene& got, const Scene&) {
                      // Its level ends there: the mesh keeps its vertices, without faces.
                      Mesh* m = mesh_named(got, mesh_name);
                      ASSERT_NE(m, nullptr);
                      EXPECT_GT(m->vertex_count, 0u);
                      EXPECT_EQ(m->face_count, 0u);
                    }});
  }
  {
    const ChunkAt& track = first(chunks, 0xB020);
    Bytes b = whole;
    put_u32(b, track.start + 6 + 10, u32_at(b, track.start + 6 + 10) + 1);
    rows.push_back({"first position track one key short", b, track.start, Expect::loads,
                    [](const Scene& got, const Scene& intact) {
                      EXPECT_EQ(position_tracks(got), position_tracks(intact) - 1);  // dropped
                    }});
  }
  {
    const ChunkAt& vertices = first(chunks, 0x4110, mesh);
    const ChunkAt& tri = first(chunks, 0x4100, mesh);
    Bytes b = whole;
    put_u32(b, vertices.start + 2, uint32_t(tri.end - vertices.start + 8));
    rows.push_back({"vertex list of " + mesh_name + " past its parent", b, vertices.start, Expect::loads,
                    [mesh_name](const Scene& got, const Scene& intact) {
                      Mesh* m = mesh_named(got, mesh_name);
                      ASSERT_NE(m, nullptr);
                      EXPECT_EQ(m->vertex_count, mesh_named(intact, mesh_name)->vertex_count);
                      EXPECT_EQ(m->face_count, 0u);
                    }});
  }
  {
    Bytes b = whole;
    put_u32(b, mesh->start + 2, 0xFFFFFFFF);
    // The blocks after it are read inside it, up to the end of the editor.
    rows.push_back({"object block of " + mesh_name + " past the file", b, mesh->start, Expect::loads,
                    [](const Scene& got, const Scene& intact) { EXPECT_EQ(meshes(got), meshes(intact)); }});
  }
  return rows;
}

// Each row's outcome, when ZDS_DAMAGE_TABLE names a file for them.
void table_line(const std::string& file, const std::string& damage, const std::string& outcome) {
  static std::ofstream* table = [] {
    const char* path = std::getenv("ZDS_DAMAGE_TABLE");
    if (!path) return static_cast<std::ofstream*>(nullptr);
    auto* out = new std::ofstream(path);
    *out << "| file | damage | outcome |\n|---|---|---|\n";
    return out;
  }();
  if (table) *table << "| " << file << " | " << damage << " | " << outcome << " |\n" << std::flush;
}

std::vector<std::string> scene_files() {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(fs::path(ZDS_BUILT_DATA) / "scenes"))
    if (e.path().extension() == ".3ds") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string show_name(const std::string& file) { return "scenes\\" + file; }

// A folder of its own for the files another tool writes.
class SceneFile : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    char name[] = "/tmp/zds_scene_damage_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path source() const { return fs::path(ZDS_BUILT_DATA) / "scenes" / GetParam(); }
  fs::path dir_;
};

// Every damaged copy of one file against the file read whole; `writer`
// names the copies in the table.
void check_damaged_copies(const std::string& file, const std::string& writer, const Bytes& whole) {
  std::vector<ChunkAt> chunks;
  walk(whole, 0, whole.size(), chunks);
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  const Outcome intact = read(show_name(file), whole);
  ASSERT_TRUE(intact.scene) << intact.message;
  for (const Row& row : damaged_copies(whole, chunks)) {
    SCOPED_TRACE(writer + row.damage);
    const Outcome got = read(show_name(file), row.bytes);
    table_line(file, writer + row.damage, summary(got));
    switch (row.expect) {
      case Expect::no_camera:
        EXPECT_EQ(got.message, "No Camera Defined.");
        continue;
      case Expect::loads:
        if (!got.scene) {
          ADD_FAILURE() << got.message;
          continue;
        }
        break;
      case Expect::loads_or_lost:
        if (!got.scene) {
          EXPECT_EQ(got.message.rfind("Couldn't find world object : ", 0), 0u) << got.message;
          continue;
        }
        break;
    }
    for (const ChunkAt& c : chunks)
      if (c.id == 0x4000 && c.end <= row.damaged_at)
        if (const Mesh* want = mesh_named(*intact.scene, c.name)) {
          const Mesh* m = mesh_named(*got.scene, c.name);
          ASSERT_NE(m, nullptr) << c.name;
          expect_same_mesh(*m, *want);
        }
    if (row.also) row.also(*got.scene, *intact.scene);
    // The first mesh the copy lost, the show's lookup names.
    for (SceneObject* e = intact.scene->objects; e; e = e->next) {
      const Mesh* want = e->mesh();
      if (!want || !want->name || mesh_named(*got.scene, want->name)) continue;
      EXPECT_EQ(fatal_message_of([&] { find_mesh(want->name); }),
                "Garrow Error : ehh, phuck " + std::string(want->name) + "\n\n");
      break;
    }
  }
}

TEST_P(SceneFile, DamagedCopiesReadAsFarAsTheyGo) {
  check_damaged_copies(GetParam(), "", file_bytes(source()));
}

// lib3ds reads the file and writes it again in its own way: the cameras
// first, its own node numbers, chunks the show does not read. Its copy, and
// that copy damaged, load as the show's own file does.
TEST_P(SceneFile, SavedAgainByLib3dsLoads) {
  Lib3dsFile* f = lib3ds_file_load(source().c_str());
  ASSERT_NE(f, nullptr);
  const fs::path saved = dir_ / GetParam();
  ASSERT_TRUE(lib3ds_file_save(f, saved.c_str()));
  lib3ds_file_free(f);
  const Outcome intact = read(show_name(GetParam()), file_bytes(source()));
  ASSERT_TRUE(intact.scene);
  const Outcome got = read(show_name(GetParam()), file_bytes(saved));
  table_line(GetParam(), "saved again by lib3ds", summary(got));
  ASSERT_TRUE(got.scene) << got.message;
  EXPECT_EQ(summary(got), summary(intact));
  for (SceneObject* e = intact.scene->objects; e; e = e->next)
    if (Mesh* want = e->mesh(); want && want->name && !(want->state & mesh_dummy)) {
      const Mesh* m = mesh_named(*got.scene, want->name);
      ASSERT_NE(m, nullptr) << want->name;
      EXPECT_EQ(m->vertex_count, want->vertex_count) << want->name;
      EXPECT_EQ(m->face_count, want->face_count) << want->name;
    }
  check_damaged_copies(GetParam(), "lib3ds copy, ", file_bytes(saved));
}

// assimp writes its own node for every group it made of the scene (the
// root first), none of them a "$$$DUMMY": the first is an object the file
// does not have.
TEST_P(SceneFile, ExportedByAssimpNamesTheMissingObject) {
  if (std::string(ZDS_ASSIMP).empty()) GTEST_SKIP() << "assimp is not installed";
  const fs::path exported = dir_ / GetParam();
  const std::string command = std::string("'") + ZDS_ASSIMP + "' export '" + source().string() + "' '" +
                              exported.string() + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const Bytes bytes = file_bytes(exported);
  const Outcome got = read(show_name(GetParam()), bytes);
  table_line(GetParam(), "exported by assimp", summary(got));
  const std::string lost = "Couldn't find world object : ";
  ASSERT_EQ(got.message.rfind(lost, 0), 0u) << summary(got);
  const std::string name = got.message.substr(lost.size(), got.message.size() - lost.size() - 1);
  std::vector<ChunkAt> chunks;
  walk(bytes, 0, bytes.size(), chunks);
  for (const ChunkAt& c : chunks) EXPECT_FALSE(c.id == 0x4000 && c.name == name) << name;
}

INSTANTIATE_TEST_SUITE_P(Show, SceneFile, testing::ValuesIn(scene_files()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param.substr(0, info.param.find('.'));
                         });

}  // namespace
