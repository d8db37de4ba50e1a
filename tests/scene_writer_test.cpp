// The 3DS writer: its files walked chunk by chunk (every length nests
// exactly, every record has the size its contents call for), its own
// conventions on the bytes (relative rotation keys, hide keys without
// splines, spline flags), the descriptions it refuses, and lib3ds reading
// back every sample scene.
#include "content/kit/scene_writer.h"

#include <gtest/gtest.h>
#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/kit/modelling_kit.h"
#include "content/samples/scene_samples.h"

// Test names and failure messages show a sample by its name, not its bytes.
void PrintTo(const SceneSample& s, std::ostream* os) { *os << s.name; }

namespace {

// Length of one of lib3ds's lists.
template <typename Key>
size_t count(const Key* k) {
  // Works for any of the node types with a next pointer. A null head, which is how an empty list
  // looks, gives 0.
  size_t n = 0;
  for (; k; k = k->next) ++n;
  return n;
}

// ---- Reading the bytes back -------------------------------------------------

class ByteReader {
 public:
  // Reads forward from at and refuses to go past end, the offset one past the last byte allowed.
  // Callers pass the end of a chunk, not of the file, so a record that is too short for its
  // contents cannot quietly borrow bytes from the chunk after it.
  ByteReader(const std::vector<uint8_t>& b, size_t at, size_t end) : b_(b), at_(at), end_(end) {}
  unsigned u16() {
    need(2);
    // Low byte first, so the bytes 30 B0 read as 0xB030.
    unsigned v = b_[at_] | b_[at_ + 1] << 8;
    at_ += 2;
    return v;
  }
  uint32_t u32() {
    // The low half is read in a statement of its own because C++ leaves open which operand of |
    // runs first. Written as one expression, the halves could come back exchanged.
    uint32_t lo = u16();
    return lo | uint32_t(u16()) << 16;
  }
  float f32() {
    uint32_t v = u32();
    float f;
    // Copies the bit pattern, so a float reads back exactly as it was stored and tests can compare
    // with ==.
    std::memcpy(&f, &v, sizeof f);
    return f;
  }
  std::string name() {
    std::string s;
    // The closing zero is consumed but not returned, which leaves the reader on the field after
    // the name. A name with no zero before the chunk ends makes need throw.
    for (;;) {
      need(1);
      char c = static_cast<char>(b_[at_++]);
      if (c == 0) return s;
      s += c;
    }
  }
  size_t at() const { return at_; }
  size_t left() const { return end_ - at_; }

 private:
  void need(size_t n) {
    // Thrown, not returned: walk does not catch it, so a record cut short ends the test with an
    // exception, while the faults walk finds itself come back as text.
    if (at_ + n > end_) throw std::runtime_error("read past the end of a chunk");
  }
  // Held by reference, so the vector has to outlive the reader.
  const std::vector<uint8_t>& b_;
  size_t at_, end_;
};

// Offsets into the whole file. start is where the 6-byte header begins and end is one past the
// last byte, so the contents run from start + 6 to end.
struct Chunk {
  uint16_t id;
  size_t start, end;
};

// Key value sizes by track chunk (0 for the morph's name).
const std::map<uint16_t, size_t> key_value_size = {{0xB020, 12}, {0xB021, 16}, {0xB022, 12},
                                                   {0xB023, 4},  {0xB024, 4},  {0xB026, 0}};

// Walks the whole file. Every chunk must end exactly where its parent's
// contents say, and every record must be exactly as long as its own counts
// make it; visit is called for each chunk. Returns what went wrong, or "".
std::string walk(const std::vector<uint8_t>& b, const std::function<void(const Chunk&)>& visit) {
  // A std::function and not a plain lambda, because it calls itself for the sub-chunks. Each call
  // covers the bytes from at to end, which are either the whole file or the part of a parent that
  // holds its children.
  std::function<std::string(size_t, size_t)> level = [&](size_t at, size_t end) -> std::string {
    while (at < end) {
      // A header is a 2-byte id and a 4-byte length. One to five bytes left over cannot be a
      // chunk.
      if (end - at < 6) return "a chunk header is cut off";
      ByteReader h(b, at, end);
      const uint16_t id = static_cast<uint16_t>(h.u16());
      const uint32_t length = h.u32();
      // The length counts its own header, so 6 is the least it can be. A length of 0 would leave
      // at where it is and the loop would never finish. Comparing with end - at, not adding to at,
      // avoids overflow.
      if (length < 6 || length > end - at) return "chunk " + std::to_string(id) + " overruns its parent";
      const Chunk c{id, at, at + length};
      // Called before the contents are checked, so a parent is visited before its children and all
      // chunks come in file order. The visitor that checks the order inside nodes depends on this.
      // It can also see a chunk that is then found to be faulty.
      visit(c);
      ByteReader r(b, at + 6, c.end);
      // 0 can stand for a leaf because real contents start at offset 6 or later.
      size_t children = 0;  // where the sub-chunks start; 0 for a leaf
      switch (id) {
        case 0x4D4D:
        case 0x3D3D:
        case 0xAFFF:
        case 0xA010:
        case 0xA020:
        case 0xA030:
        case 0xA200:
        case 0xA230:
        case 0x4100:
        case 0xB000:
        case 0xB001:
        case 0xB002:
        case 0xB003:
        case 0xB004:
        case 0xB005:
        case 0xB006:
        case 0xB007:
          // The ids above have no data of their own: nothing has been read yet, so the sub-chunks
          // start straight after the header.
          children = r.at();
          break;
        case 0x4000:
          // The name comes first and has no fixed length, so the start of the sub-chunks is known
          // only after reading it.
          r.name();
          children = r.at();
          break;
        case 0x4120: {
          // Four words for each face, then sub-chunks. With n = 2 that is 2 + 16 bytes, and the
          // children start 18 bytes into the contents.
          unsigned n = r.u16();
          for (unsigned i = 0; i < n * 4; ++i) r.u16();
          children = r.at();
          break;
        }
        case 0x4600:
          for (int i = 0; i < 3; ++i) r.f32();
          children = r.at();
          break;
        case 0x0002:
        case 0x3D3E:
        case 0x0100:
          r.u32();
          break;
        case 0x0010:
          for (int i = 0; i < 3; ++i) r.f32();
          break;
        case 0x0011:
          break;  // 3 bytes, checked below
        case 0x0030:
          r.u16();
          break;
        case 0xA000:
        case 0xA300:
        case 0xB011:
          r.name();
          break;
        case 0x4110: {
          unsigned n = r.u16();
          for (unsigned i = 0; i < n * 3; ++i) r.f32();
          break;
        }
        case 0x4140: {
          unsigned n = r.u16();
          for (unsigned i = 0; i < n * 2; ++i) r.f32();
          break;
        }
        case 0x4160:
          for (int i = 0; i < 12; ++i) r.f32();
          break;
        case 0x4130: {
          r.name();
          unsigned n = r.u16();
          for (unsigned i = 0; i < n; ++i) r.u16();
          break;
        }
        // This chunk stores no count, so whole 32-bit values are taken while they fit. One to
        // three bytes left over then fail the length check after the switch.
        case 0x4150:
          while (r.left() >= 4) r.u32();
          break;
        case 0x4610:
          for (int i = 0; i < 5; ++i) r.f32();
          break;
        case 0x4700:
          for (int i = 0; i < 8; ++i) r.f32();
          break;
        case 0xB00A:
          r.u16();
          r.name();
          r.u32();
          break;
        case 0xB008:
          r.u32();
          r.u32();
          break;
        case 0xB030:
          r.u16();
          break;
        case 0xB010:
          r.name();
          r.u16();
          r.u16();
          r.u16();
          break;
        case 0xB013:
          for (int i = 0; i < 3; ++i) r.f32();
          break;
        // The track header is 2 + 4 + 4 + 4 = 14 bytes, ending in the key count. Each key is a
        // frame and a word, 6 bytes, with no value after it.
        case 0xB029: {
          r.u16();
          r.u32();
          r.u32();
          const uint32_t keys = r.u32();
          for (uint32_t k = 0; k < keys; ++k) {
            r.u32();
            // In the other tracks this word says which spline floats follow. Here none ever do, so
            // it has to be 0.
            if (r.u16() != 0) return "a hide key has a spline word other than 0";
          }
          break;
        }
        default: {
          // Whatever is not listed above must be a track with values. An id missing from the table
          // is reported as unknown, so a new kind of chunk has to be added here or to the switch
          // before the walk accepts it.
          auto size = key_value_size.find(id);
          if (size == key_value_size.end()) return "unknown chunk " + std::to_string(id);
          r.u16();
          r.u32();
          r.u32();
          const uint32_t keys = r.u32();
          for (uint32_t k = 0; k < keys; ++k) {
            r.u32();
            const unsigned flags = r.u16();
            // Only bits 0 to 4 have a float behind them. With a higher bit set, it would not be
            // known where the key's value starts.
            if (flags & ~0x1Fu) return "a key has spline flags past bit 4";
            for (int bit = 0; bit < 5; ++bit) {
              // One float for each bit set: flags 0x0A have bits 1 and 3, so 8 bytes stand between
              // the flags and the value.
              if (flags & (1u << bit)) r.f32();
            }
            // A size of 0 marks the track whose values are names. The float loop below then runs
            // zero times.
            if (size->second == 0) r.name();
            // The table holds bytes: 12 gives three floats, 16 gives four (an angle and an axis).
            for (size_t i = 0; i < size->second / 4; ++i) r.f32();
          }
        }
      }
      // Nothing was read from this chunk in the switch, so its total length is compared instead: 6
      // for the header and 3 for the colour.
      if (id == 0x0011) {
        if (length != 9) return "an RGB byte chunk is not 3 bytes";
      } else if (children == 0 && r.left() != 0) {
        return "chunk " + std::to_string(id) + " is longer than its contents";
      }
      if (children != 0) {
        // The sub-chunks must fill the rest of this chunk. The first fault found at any depth is
        // passed straight up and ends the walk.
        std::string inner = level(children, c.end);
        if (!inner.empty()) return inner;
      }
      at = c.end;
    }
    return at == end ? "" : "chunks run past their parent";
  };
  // The file itself is treated like a parent's contents, so bytes after the main chunk would have
  // to form valid chunks too.
  return level(0, b.size());
}

// Gathers the chunks in file order, at any depth. The whole file is walked each time, so a test
// that asks for one chunk also checks the nesting of all the others. EXPECT is used because an
// ASSERT cannot return from a function that gives back a value.
std::vector<Chunk> chunks_with_id(const std::vector<uint8_t>& b, uint16_t id) {
  std::vector<Chunk> found;
  EXPECT_EQ(walk(b,
                 [&](const Chunk& c) {
                   if (c.id == id) found.push_back(c);
                 }),
            "");
  return found;
}

// One key as it stands in the file, with its turn relative to the key before and the axis in file
// coordinates.
struct RotationKey {
  uint32_t frame;
  float angle;
  Xyz axis;
};

// Expects a rotation track (0xB021); another track's values would be misread as an angle and an
// axis. The chunk comes from chunks_with_id, which has already checked that the key count fits its
// length.
std::vector<RotationKey> rotation_keys(const std::vector<uint8_t>& b, const Chunk& c) {
  ByteReader r(b, c.start + 6, c.end);
  r.u16();
  r.u32();
  r.u32();
  std::vector<RotationKey> keys(r.u32());
  for (auto& k : keys) {
    k.frame = r.u32();
    unsigned flags = r.u16();
    // The spline floats are skipped, but they must be read to reach the angle.
    for (int bit = 0; bit < 5; ++bit) {
      if (flags & (1u << bit)) r.f32();
    }
    k.angle = r.f32();
    // Values inside braces are evaluated from left to right, so the three reads land in x, y and z
    // in file order. Function arguments would not promise that.
    k.axis = {r.f32(), r.f32(), r.f32()};
  }
  return keys;
}

// ---- A small scene built here -----------------------------------------------

SceneDescription one_box_scene() {
  // The valid scene that the tests change one thing in. They count on its single mesh with 24
  // vertices, on node 0 being the cube's, and on the camera having no node of its own.
  SceneDescription d;
  d.materials.push_back({"Stone", "test1.gif", ""});
  d.meshes.push_back(make_box("Cube", {2, 2, 2}, "Stone"));
  d.cameras.push_back({"Camera01", {0, -10, 0}, {0, 0, 0}, 0, 35});
  add_node(d, NodeKind::object, "Cube");
  return d;
}

// A quaternion with the vector part first and w last, which is the order the brace lists below
// rely on. Doubles keep the rounding of several products far below the tolerance used when
// comparing.
struct Q {
  double x, y, z, w;
};
// The axis need not have length 1, as it is divided by its length, but it must not be zero. A
// quarter turn about z gives {0, 0, 0.7071, 0.7071}.
Q quat(const AxisAngle& r) {
  const double len =
      std::sqrt(double(r.axis.x) * r.axis.x + double(r.axis.y) * r.axis.y + double(r.axis.z) * r.axis.z);
  const double s = std::sin(r.angle / 2) / len;
  return {r.axis.x * s, r.axis.y * s, r.axis.z * s, std::cos(r.angle / 2)};
}
// The product a times b. Order matters: exchanging the arguments gives another rotation unless
// both turn about the same axis.
Q mul(const Q& a, const Q& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
          a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// Equal as rotations (q and -q are the same).
void expect_same_rotation(const Q& a, const Q& b, const std::string& what) {
  // For unit quaternions the dot product is the cosine of half the angle between the two
  // rotations. A tolerance of 1e-5 therefore lets them differ by about 0.009 radians, or half a
  // degree.
  const double dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  EXPECT_NEAR(std::fabs(dot), 1.0, 1e-5) << what;
}

constexpr float pi = 3.14159265f;

// ---- The writer's own conventions -------------------------------------------

TEST(SceneWriterBytes, MainChunkHoldsVersionMeshDataAndKeyframer) {
  const auto b = write_3ds(one_box_scene());
  ByteReader r(b, 0, b.size());
  EXPECT_EQ(r.u16(), 0x4D4Du);
  // The main chunk's length covers the whole file, its own header included.
  EXPECT_EQ(r.u32(), b.size());
  EXPECT_EQ(r.u16(), 0x0002u);
  // 6 bytes of header and one 4-byte value, the version 3 that is read next.
  EXPECT_EQ(r.u32(), 10u);
  EXPECT_EQ(r.u32(), 3u);
  EXPECT_EQ(r.u16(), 0x3D3Du);
  // This length depends on the scene, so it is read only to step over it.
  r.u32();
  EXPECT_EQ(r.u16(), 0x3D3Eu);
  EXPECT_EQ(r.u32(), 10u);
  EXPECT_EQ(r.u32(), 3u);
  // The keyframer follows mesh data of varying length, so it is found by walking the file, not at
  // a fixed offset.
  EXPECT_EQ(chunks_with_id(b, 0xB000).size(), 1u);
}

TEST(SceneWriterBytes, EverySampleNestsExactly) {
  for (const SceneSample& s : scene_samples()) {
    EXPECT_EQ(walk(s.bytes, [](const Chunk&) {}), "") << s.name;
  }
}

TEST(SceneWriterBytes, EverythingSampleUsesEveryChunkTheWriterHas) {
  std::set<unsigned> seen;
  const SceneSample s = everything_scene();
  // Stops here on a fault, since the walk ends early and the set of ids would be incomplete.
  ASSERT_EQ(walk(s.bytes, [&](const Chunk& c) { seen.insert(c.id); }), "");
  for (unsigned id :
       {0x4D4D, 0x0002, 0x3D3D, 0x3D3E, 0x0100, 0x0010, 0x0011, 0x0030, 0xAFFF, 0xA000, 0xA010, 0xA020,
        0xA030, 0xA200, 0xA230, 0xA300, 0x4000, 0x4100, 0x4110, 0x4120, 0x4130, 0x4140, 0x4150, 0x4160,
        0x4600, 0x4610, 0x4700, 0xB000, 0xB00A, 0xB008, 0xB001, 0xB002, 0xB003, 0xB004, 0xB005, 0xB006,
        0xB007, 0xB010, 0xB011, 0xB013, 0xB020, 0xB021, 0xB022, 0xB023, 0xB024, 0xB026, 0xB029, 0xB030}) {
    // Checks one way only: a listed id that no longer turns up fails. A new kind of chunk needs an
    // entry in the list above, a place in the everything sample and a case in walk.
    EXPECT_EQ(seen.count(id), 1u) << std::hex << id;
  }
}

TEST(SceneWriterBytes, VerticesAreStoredAsGivenWithZUp) {
  SceneDescription d = one_box_scene();
  // Three different values, so that exchanged axes or a changed sign would show.
  d.meshes[0].vertices[0] = {1, 2, 3};
  const auto b = write_3ds(d);
  const auto v = chunks_with_id(b, 0x4110);
  ASSERT_EQ(v.size(), 1u);
  ByteReader r(b, v[0].start + 6, v[0].end);
  EXPECT_EQ(r.u16(), 24u);
  EXPECT_EQ(r.f32(), 1.0f);
  EXPECT_EQ(r.f32(), 2.0f);
  EXPECT_EQ(r.f32(), 3.0f);
}

TEST(SceneWriterBytes, HideKeysAreAFrameAndAZeroWord) {
  SceneDescription d = one_box_scene();
  d.keyframer.nodes[0].hide = HideTrack{true, {10, 20, 35}};
  const auto b = write_3ds(d);
  const auto hide = chunks_with_id(b, 0xB029);
  ASSERT_EQ(hide.size(), 1u);
  // Header 6, track header 14 and three keys of 6 bytes make 38.
  EXPECT_EQ(hide[0].end - hide[0].start, 6u + 14u + 3u * 6u);
  ByteReader r(b, hide[0].start + 6, hide[0].end);
  EXPECT_EQ(r.u16(), 3u);  // loops
  r.u32();
  r.u32();
  EXPECT_EQ(r.u32(), 3u);
  for (uint32_t frame : {10u, 20u, 35u}) {
    EXPECT_EQ(r.u32(), frame);
    EXPECT_EQ(r.u16(), 0u);
  }
}

TEST(SceneWriterBytes, SplineFlagsStoreOnlyTheParametersGiven) {
  struct Case {
    KeySpline spline;
    unsigned flags;
    std::vector<float> floats;
  };
  // Bit i of the flags stands for the i-th parameter, and a parameter that is 0 is left out along
  // with its bit. In the fourth case the second and fourth are set, giving 2 + 8 = 0x0A and two
  // floats.
  const Case cases[] = {
      {{}, 0x00, {}},
      {{0.5f, 0, 0, 0, 0}, 0x01, {0.5f}},
      {{0, 0, 0, 0, 0.25f}, 0x10, {0.25f}},
      {{0, -0.5f, 0, 1, 0}, 0x0A, {-0.5f, 1}},
      {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, 0x1F, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}},
  };
  for (const Case& c : cases) {
    SceneDescription d = one_box_scene();
    // A single key at frame 7, so the track holds one frame, one flags word, the floats under test
    // and the value 1, 2, 3.
    d.keyframer.nodes[0].position = TrackDescription<Xyz>{false, {{7, c.spline, {1, 2, 3}}}};
    const auto b = write_3ds(d);
    const auto track = chunks_with_id(b, 0xB020);
    ASSERT_EQ(track.size(), 1u);
    ByteReader r(b, track[0].start + 6, track[0].end);
    EXPECT_EQ(r.u16(), 0u);  // does not loop
    r.u32();
    r.u32();
    EXPECT_EQ(r.u32(), 1u);
    EXPECT_EQ(r.u32(), 7u);
    EXPECT_EQ(r.u16(), c.flags);
    // Exact comparison is right here: the values are stored and read back without arithmetic.
    for (float f : c.floats) EXPECT_EQ(r.f32(), f);
    EXPECT_EQ(r.f32(), 1.0f);
    EXPECT_EQ(r.f32(), 2.0f);
    EXPECT_EQ(r.f32(), 3.0f);
    EXPECT_EQ(r.left(), 0u);
  }
}

TEST(SceneWriterBytes, RotationKeysAreStoredRelativeToTheKeyBefore) {
  struct Case {
    const char* what;
    std::vector<AxisAngle> absolute;
    std::vector<AxisAngle> relative;  // empty: check by composing instead
  };
  // About one axis the relative angle is simply the difference: turning back from 2 to 0.5 gives
  // -1.5. A turn of 1.5 pi must stay as it is and not become -pi / 2, which ends in the same place
  // but turns the other way. Quaternions cannot tell those two apart, so these cases compare the
  // angles themselves.
  const Case cases[] = {
      {"one axis",
       {{0, {0, 0, 1}}, {pi / 2, {0, 0, 1}}, {pi, {0, 0, 1}}},
       {{0, {0, 0, 1}}, {pi / 2, {0, 0, 1}}, {pi / 2, {0, 0, 1}}}},
      {"first key absolute",
       {{0.75f, {1, 0, 0}}, {1.0f, {1, 0, 0}}},
       {{0.75f, {1, 0, 0}}, {0.25f, {1, 0, 0}}}},
      {"turning back", {{2, {0, 1, 0}}, {0.5f, {0, 1, 0}}}, {{2, {0, 1, 0}}, {-1.5f, {0, 1, 0}}}},
      {"past half a turn",
       {{0, {0, 0, 1}}, {1.5f * pi, {0, 0, 1}}},
       {{0, {0, 0, 1}}, {1.5f * pi, {0, 0, 1}}}},
      {"changing axes",
       {{pi / 2, {0, 0, 1}}, {pi / 2, {1, 0, 0}}, {pi / 3, {1, 1, 0}}, {pi, {0, 0, -1}}},
       {}},
  };
  for (const Case& c : cases) {
    SceneDescription d = one_box_scene();
    TrackDescription<AxisAngle> t;
    // Keys at frames 0, 10, 20 and so on.
    for (size_t i = 0; i < c.absolute.size(); ++i) t.keys.push_back({uint32_t(10 * i), {}, c.absolute[i]});
    d.keyframer.nodes[0].rotation = t;
    const auto b = write_3ds(d);
    const auto track = chunks_with_id(b, 0xB021);
    ASSERT_EQ(track.size(), 1u);
    const auto keys = rotation_keys(b, track[0]);
    ASSERT_EQ(keys.size(), c.absolute.size()) << c.what;
    // Starts as no rotation, so the first key, which is stored absolute, has to match by itself.
    Q acc{0, 0, 0, 1};
    Q show{0, 0, 0, 1};  // as the show reads them: y and z exchanged, each new key in front
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].frame, 10 * i);
      if (!c.relative.empty()) {
        EXPECT_NEAR(keys[i].angle, c.relative[i].angle, 1e-6) << c.what << " key " << i;
        EXPECT_NEAR(keys[i].axis.x, c.relative[i].axis.x, 1e-6) << c.what << " key " << i;
        EXPECT_NEAR(keys[i].axis.y, c.relative[i].axis.y, 1e-6) << c.what << " key " << i;
        EXPECT_NEAR(keys[i].axis.z, c.relative[i].axis.z, 1e-6) << c.what << " key " << i;
      }
      // Each key applied after the ones before it gives the absolute key.
      acc = mul(acc, quat({keys[i].angle, keys[i].axis}));
      expect_same_rotation(acc, quat(c.absolute[i]), std::string(c.what) + " key " + std::to_string(i));
      // Exchanging y and z mirrors space, which reverses the order of a quaternion product: the
      // exchanged a times b equals the exchanged b times the exchanged a. So the new key goes in
      // front here but behind in acc, and both arrive at the same orientation. Keeping one order
      // for both would fail as soon as the axis changes.
      show = mul(quat({keys[i].angle, {keys[i].axis.x, keys[i].axis.z, keys[i].axis.y}}), show);
      const Q want = quat(c.absolute[i]);
      expect_same_rotation(show, {want.x, want.z, want.y, want.w},
                           std::string(c.what) + " key " + std::to_string(i) + " in the show");
    }
  }
}

TEST(SceneWriterBytes, NodeHeaderAndNumberComeFirstInTheirNode) {
  const SceneSample s = everything_scene();
  std::vector<uint16_t> order;
  bool in_node = false;
  size_t node_end = 0;
  ASSERT_EQ(walk(s.bytes,
                 [&](const Chunk& c) {
                   // The node chunks. Each one starts a new list and sets the end of the range in
                   // which chunks count as its contents.
                   if (c.id >= 0xB001 && c.id <= 0xB007) {
                     in_node = true;
                     node_end = c.end;
                     order.clear();
                     return;
                   }
                   // The end check keeps chunks that follow a node from being counted as part of
                   // it.
                   if (in_node && c.start < node_end) {
                     order.push_back(c.id);
                     // True once for each node, when its second sub-chunk arrives. Later ones, the
                     // tracks among them, may come in any order as far as this test goes.
                     if (order.size() == 2) {
                       EXPECT_EQ(order[0], 0xB030);
                       EXPECT_EQ(order[1], 0xB010);
                     }
                   }
                 }),
            "");
}

// ---- Descriptions the writer refuses ------------------------------------------

TEST(SceneWriterRefuses, DescriptionsReadersWouldMisread) {
  struct Case {
    const char* what;
    std::function<void(SceneDescription&)> spoil;
  };
  // Each entry breaks one rule and leaves the rest of the scene valid. The box has 24 vertices,
  // numbered 0 to 23, so index 24 in the first case is the lowest that is out of range.
  const Case cases[] = {
      {"face past the vertices", [](SceneDescription& d) { d.meshes[0].faces[0].c = 24; }},
      {"mapping count", [](SceneDescription& d) { d.meshes[0].mapping.pop_back(); }},
      {"unknown material", [](SceneDescription& d) { d.meshes[0].material = "Nothing"; }},
      {"zero local axis",
       [](SceneDescription& d) {
         d.meshes[0].axes.y_axis = {0, 0, 0};
       }},
      {"long name", [](SceneDescription& d) { d.meshes[0].name = std::string(64, 'x'); }},
      {"empty name", [](SceneDescription& d) { d.cameras[0].name = ""; }},
      {"duplicate object", [](SceneDescription& d) { d.cameras[0].name = "Cube"; }},
      {"duplicate material", [](SceneDescription& d) { d.materials.push_back(d.materials[0]); }},
      {"no lens", [](SceneDescription& d) { d.cameras[0].lens = 0; }},
      {"node names nothing", [](SceneDescription& d) { d.keyframer.nodes[0].name = "Sphere"; }},
      {"camera node on a mesh", [](SceneDescription& d) { d.keyframer.nodes[0].kind = NodeKind::camera; }},
      {"spot node on an omni",
       [](SceneDescription& d) {
         // The light does exist, so the name is found and only the kind of node is wrong.
         d.lights.push_back({"Omni01", LightKind::omni, {}, {}, 30, 45, {1, 1, 1}});
         add_node(d, NodeKind::spot_light, "Omni01");
       }},
      {"repeated number",
       [](SceneDescription& d) {
         // The box scene has one node, so a second is needed before two can share a number.
         add_dummy(d, "Again");
         d.keyframer.nodes[1].number = 0;
       }},
      {"parent not earlier", [](SceneDescription& d) { d.keyframer.nodes[0].parent = 5; }},
      {"keys out of order",
       [](SceneDescription& d) {
         // Two keys on the same frame: frames must increase, and being equal is not enough.
         d.keyframer.nodes[0].position = TrackDescription<Xyz>{false, {{10, {}, {}}, {10, {}, {}}}};
       }},
      {"no keys", [](SceneDescription& d) { d.keyframer.nodes[0].scale = TrackDescription<Xyz>{}; }},
      {"hide out of order",
       [](SceneDescription& d) {
         d.keyframer.nodes[0].hide = HideTrack{false, {5, 2}};
       }},
      {"key past 65535",
       [](SceneDescription& d) {
         d.keyframer.nodes[0].position = TrackDescription<Xyz>{false, {{70000, {}, {}}}};
       }},
      {"zero rotation axis",
       [](SceneDescription& d) {
         // An angle of 1 about an axis with no direction describes no rotation.
         d.keyframer.nodes[0].rotation = TrackDescription<AxisAngle>{false, {{0, {}, {1, {0, 0, 0}}}}};
       }},
      {"fov on an object",
       [](SceneDescription& d) {
         d.keyframer.nodes[0].fov = TrackDescription<float>{false, {{0, {}, 40}}};
       }},
      {"rotation on a camera",
       [](SceneDescription& d) {
         // The scene's camera has no node yet, so one is added first and then given a track that
         // does not belong on a camera.
         node(d, add_node(d, NodeKind::camera, "Camera01")).rotation = still_rotation();
       }},
      {"morph to nothing",
       [](SceneDescription& d) {
         d.keyframer.nodes[0].morph = TrackDescription<std::string>{false, {{0, {}, "Blob"}}};
       }},
      {"morph name too long",
       [](SceneDescription& d) {
         // A mesh with this name is added so that the morph has a real target. That leaves the
         // length of the name, 13 characters, as the thing refused.
         d.meshes.push_back(make_box("LongMorphName", {1, 1, 1}, "Stone"));
         d.keyframer.nodes[0].morph = TrackDescription<std::string>{false, {{0, {}, "LongMorphName"}}};
       }},
      {"range backwards", [](SceneDescription& d) { d.keyframer.first_frame = 200; }},
  };
  // Without this, a fault in the starting scene would make every case below throw and pass for the
  // wrong reason.
  ASSERT_NO_THROW(write_3ds(one_box_scene()));
  for (const Case& c : cases) {
    // A fresh scene for each case, so that one change cannot cause the next case's refusal.
    SceneDescription d = one_box_scene();
    c.spoil(d);
    // Only std::invalid_argument passes; another exception, or none, fails the case, and the loop
    // goes on to the next.
    EXPECT_THROW(write_3ds(d), std::invalid_argument) << c.what;
  }
}

// ---- lib3ds reads the samples ---------------------------------------------------

template <typename T>
size_t keys_of(const std::optional<T>& t) {
  // A missing track counts as 0 keys, which matches the 0 that count gives for lib3ds's empty
  // list.
  return t ? t->keys.size() : 0;
}

// Runs each test below once for every sample: the sample's bytes go through a temporary file into
// lib3ds, and the tests compare what it read with the description the bytes were made from.
class Lib3dsReads : public testing::TestWithParam<SceneSample> {
 protected:
  void SetUp() override {
    // One file per process: the cases run side by side, each its own process.
    const std::string path =
        testing::TempDir() + "/scene_writer_" + GetParam().name + "_" + std::to_string(::getpid()) + ".3ds";
    // The stream is a temporary that is closed at the end of this statement. That puts all the
    // bytes in the file before lib3ds opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(GetParam().bytes.data()),
               std::streamsize(GetParam().bytes.size()));
    file_ = lib3ds_file_load(path.c_str());
    // Removed before the check below, so a failed load leaves no file behind.
    std::remove(path.c_str());
    // A fatal failure in SetUp skips the test body, so the tests can use file_ without checking
    // it.
    ASSERT_NE(file_, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed, and then there is nothing to free.
    if (file_) lib3ds_file_free(file_);
  }
  const SceneDescription& d() const { return GetParam().description; }
  // Owned by the fixture. The meshes, nodes and keys that the tests look up belong to it and are
  // gone once it is freed.
  Lib3dsFile* file_ = nullptr;
};

TEST_P(Lib3dsReads, MeshesWithTheirCountsMaterialsAndAxes) {
  // lib3ds keeps its lists sorted by name: look each up, and count them.
  EXPECT_EQ(count(file_->meshes), d().meshes.size());
  for (const MeshDescription& want : d().meshes) {
    Lib3dsMesh* m = lib3ds_file_mesh_by_name(file_, want.name.c_str());
    ASSERT_NE(m, nullptr) << want.name;
    EXPECT_STREQ(m->name, want.name.c_str());
    EXPECT_EQ(m->points, want.vertices.size()) << want.name;
    EXPECT_EQ(m->faces, want.faces.size()) << want.name;
    EXPECT_EQ(m->texels, want.mapping.size()) << want.name;
    for (size_t i = 0; i < m->faces; ++i) {
      // A description gives one material for the whole mesh, so each face must carry that name.
      EXPECT_STREQ(m->faceL[i].material, want.material.c_str()) << want.name;
      EXPECT_EQ(m->faceL[i].points[0], want.faces[i].a);
      EXPECT_EQ(m->faceL[i].points[2], want.faces[i].c);
      EXPECT_EQ(m->faceL[i].smoothing, want.faces[i].smoothing);
    }
    // The last entry is the one that shows a wrong count or a slipped offset. The mapping has one
    // entry per vertex, so the same index serves both. A sample mesh needs at least one vertex, or
    // this would wrap around.
    const size_t last = want.vertices.size() - 1;
    EXPECT_EQ(m->pointL[last].pos[0], want.vertices[last].x) << want.name;
    EXPECT_EQ(m->pointL[last].pos[1], want.vertices[last].y) << want.name;
    EXPECT_EQ(m->pointL[last].pos[2], want.vertices[last].z) << want.name;
    EXPECT_EQ(m->texelL[last][0], want.mapping[last].u);
    EXPECT_EQ(m->texelL[last][1], want.mapping[last].v);
    // Row 3 of lib3ds's matrix is the origin and row 0 the x axis.
    EXPECT_EQ(m->matrix[3][0], want.axes.origin.x) << want.name;
    EXPECT_EQ(m->matrix[3][1], want.axes.origin.y) << want.name;
    EXPECT_EQ(m->matrix[3][2], want.axes.origin.z) << want.name;
    EXPECT_EQ(m->matrix[0][0], want.axes.x_axis.x) << want.name;
  }
}

TEST_P(Lib3dsReads, MaterialsWithTheirMaps) {
  EXPECT_EQ(count(file_->materials), d().materials.size());
  for (const MaterialDescription& want : d().materials) {
    Lib3dsMaterial* m = lib3ds_file_material_by_name(file_, want.name.c_str());
    ASSERT_NE(m, nullptr) << want.name;
    EXPECT_STREQ(m->name, want.name.c_str());
    EXPECT_STREQ(m->texture1_map.name, want.texture_map.c_str());
    EXPECT_STREQ(m->bump_map.name, want.bump_map.c_str());
  }
}

TEST_P(Lib3dsReads, CamerasWithLensAndBank) {
  EXPECT_EQ(count(file_->cameras), d().cameras.size());
  for (const CameraDescription& want : d().cameras) {
    Lib3dsCamera* c = lib3ds_file_camera_by_name(file_, want.name.c_str());
    ASSERT_NE(c, nullptr) << want.name;
    EXPECT_STREQ(c->name, want.name.c_str());
    EXPECT_EQ(c->position[1], want.position.y);
    EXPECT_EQ(c->target[2], want.target.z);
    EXPECT_EQ(c->roll, want.bank);
    // lib3ds does not keep the lens but turns it into an angle as 2400 / lens: a lens of 35 gives
    // about 68.57 degrees. The division rounds, so the comparison allows for that.
    EXPECT_FLOAT_EQ(c->fov, 2400.0f / want.lens);
  }
}

TEST_P(Lib3dsReads, OmniLightsAndSpotlights) {
  EXPECT_EQ(count(file_->lights), d().lights.size());
  for (const LightDescription& want : d().lights) {
    Lib3dsLight* l = lib3ds_file_light_by_name(file_, want.name.c_str());
    ASSERT_NE(l, nullptr) << want.name;
    EXPECT_STREQ(l->name, want.name.c_str());
    EXPECT_EQ(bool(l->spot_light), want.kind == LightKind::spot) << want.name;
    EXPECT_EQ(l->position[2], want.position.z);
    EXPECT_EQ(l->color[1], want.colour.y);
    // The target and the two cone angles mean something for a spotlight only.
    if (want.kind == LightKind::spot) {
      EXPECT_EQ(l->spot[0], want.target.x);
      EXPECT_EQ(l->hot_spot, want.hot_spot);
      EXPECT_EQ(l->fall_off, want.fall_off);
    }
  }
}

TEST_P(Lib3dsReads, FrameRangeAndEveryNodeWithItsKeys) {
  EXPECT_EQ(file_->segment_from, int(d().keyframer.first_frame));
  EXPECT_EQ(file_->segment_to, int(d().keyframer.last_frame));
  size_t seen = 0;
  std::function<void(Lib3dsNode*)> all = [&](Lib3dsNode* n) {
    // Goes along the siblings and down into the children of each, adding one per node, so nodes at
    // any depth are counted.
    for (; n; n = n->next, ++seen) all(n->childs);
  };
  all(file_->nodes);
  // The loop below finds nodes by number and would not notice an extra one. The total does.
  EXPECT_EQ(seen, d().keyframer.nodes.size());

  // lib3ds has a single type for both kinds of light; only their targets differ. A kind missing
  // from this table makes at() throw.
  const std::map<NodeKind, Lib3dsNodeTypes> types = {
      {NodeKind::ambient, LIB3DS_AMBIENT_NODE},  {NodeKind::object, LIB3DS_OBJECT_NODE},
      {NodeKind::camera, LIB3DS_CAMERA_NODE},    {NodeKind::camera_target, LIB3DS_TARGET_NODE},
      {NodeKind::omni_light, LIB3DS_LIGHT_NODE}, {NodeKind::spot_light, LIB3DS_LIGHT_NODE},
      {NodeKind::spot_target, LIB3DS_SPOT_NODE}};
  for (const NodeDescription& want : d().keyframer.nodes) {
    Lib3dsNode* n = lib3ds_file_node_by_id(file_, want.number);
    ASSERT_NE(n, nullptr) << want.number;
    const std::string what = std::to_string(want.number) + " " + want.name;
    EXPECT_EQ(n->type, types.at(want.kind)) << what;
    EXPECT_STREQ(n->name, want.name.c_str());
    EXPECT_EQ(n->flags1, want.flags) << what;
    // A parent of -1 means the node stands at the top.
    if (want.parent == -1) {
      EXPECT_EQ(n->parent, nullptr) << what;
    } else {
      ASSERT_NE(n->parent, nullptr) << what;
      EXPECT_EQ(n->parent->node_id, want.parent) << what;
    }
    // lib3ds keeps the data for the node types in one union, so only the member that fits the type
    // may be read.
    switch (n->type) {
      case LIB3DS_OBJECT_NODE: {
        const Lib3dsObjectData& o = n->data.object;
        EXPECT_STREQ(o.instance, want.instance_name.c_str()) << what;
        // A pivot is optional, and is compared only where the description gives one.
        if (want.pivot) {
          EXPECT_EQ(o.pivot[2], want.pivot->z) << what;
        }
        EXPECT_EQ(count(o.pos_track.keyL), keys_of(want.position)) << what;
        EXPECT_EQ(count(o.rot_track.keyL), keys_of(want.rotation)) << what;
        EXPECT_EQ(count(o.scl_track.keyL), keys_of(want.scale)) << what;
        EXPECT_EQ(count(o.morph_track.keyL), keys_of(want.morph)) << what;
        EXPECT_EQ(count(o.hide_track.keyL), want.hide ? want.hide->frames.size() : 0) << what;
        if (want.position) {
          EXPECT_EQ(bool(o.pos_track.flags & LIB3DS_REPEAT), want.position->loops) << what;
        }
        break;
      }
      case LIB3DS_CAMERA_NODE:
        EXPECT_EQ(count(n->data.camera.pos_track.keyL), keys_of(want.position)) << what;
        EXPECT_EQ(count(n->data.camera.fov_track.keyL), keys_of(want.fov)) << what;
        EXPECT_EQ(count(n->data.camera.roll_track.keyL), keys_of(want.roll)) << what;
        break;
      case LIB3DS_TARGET_NODE:
        EXPECT_EQ(count(n->data.target.pos_track.keyL), keys_of(want.position)) << what;
        break;
      case LIB3DS_LIGHT_NODE:
        EXPECT_EQ(count(n->data.light.pos_track.keyL), keys_of(want.position)) << what;
        break;
      case LIB3DS_SPOT_NODE:
        EXPECT_EQ(count(n->data.spot.pos_track.keyL), keys_of(want.position)) << what;
        break;
      // Other types have no tracks compared here; their name, flags and parent were checked above.
      default:
        break;
    }
  }
}

// lib3ds turns the relative keys back into orientations (its quaternions
// turn the other way: they are the conjugates of the writer's).
TEST_P(Lib3dsReads, RotationKeysComposeToTheAbsoluteOrientations) {
  // Counts the tracks compared. A sample without rotations would otherwise pass having tested
  // nothing.
  size_t tracks = 0;
  for (const NodeDescription& want : d().keyframer.nodes) {
    if (!want.rotation) continue;
    ++tracks;
    Lib3dsNode* n = lib3ds_file_node_by_id(file_, want.number);
    ASSERT_NE(n, nullptr);
    std::vector<AxisAngle> absolute;
    for (const auto& k : want.rotation->keys) absolute.push_back(k.value);
    // The same conversion from absolute to relative keys, done here to have the values expected in
    // the file.
    const std::vector<AxisAngle> relative = relative_rotations(absolute);
    size_t i = 0;
    // Reads the object member of the union, so it relies on rotation tracks standing on object
    // nodes only.
    for (Lib3dsQuatKey* k = n->data.object.rot_track.keyL; k; k = k->next, ++i) {
      // Stops before the indexing below if lib3ds has more keys than the description.
      ASSERT_LT(i, absolute.size());
      EXPECT_EQ(k->tcb.frame, int(want.rotation->keys[i].frame));
      EXPECT_EQ(k->angle, relative[i].angle);
      EXPECT_EQ(k->axis[0], relative[i].axis.x);
      const Q q = quat(absolute[i]);
      // The conjugate has its vector part negated: for a quarter turn about z, lib3ds should hold
      // {0, 0, -0.7071, 0.7071}, up to an overall sign.
      expect_same_rotation({k->q[0], k->q[1], k->q[2], k->q[3]}, {-q.x, -q.y, -q.z, q.w},
                           want.name + " key " + std::to_string(i));
    }
  }
  EXPECT_GT(tracks, 0u);
}

TEST_P(Lib3dsReads, SplineParametersOfTheKeys) {
  for (const NodeDescription& want : d().keyframer.nodes) {
    // Only camera nodes with a position track are looked at, which is why the camera member can be
    // read below.
    if (!want.position || want.kind != NodeKind::camera) continue;
    Lib3dsNode* n = lib3ds_file_node_by_id(file_, want.number);
    ASSERT_NE(n, nullptr);
    size_t i = 0;
    for (Lib3dsLin3Key* k = n->data.camera.pos_track.keyL; k; k = k->next, ++i) {
      // at() throws if lib3ds has more keys than the description, so the plain index further down
      // stays in range.
      const KeySpline& s = want.position->keys.at(i).spline;
      EXPECT_EQ(k->tcb.tens, s.tension);
      EXPECT_EQ(k->tcb.cont, s.continuity);
      EXPECT_EQ(k->tcb.bias, s.bias);
      EXPECT_EQ(k->tcb.ease_to, s.ease_to);
      EXPECT_EQ(k->tcb.ease_from, s.ease_from);
      EXPECT_EQ(k->value[0], want.position->keys[i].value.x);
    }
  }
}

// The sample's name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores. SetUp also uses it in the name of its file.
INSTANTIATE_TEST_SUITE_P(Samples, Lib3dsReads, testing::ValuesIn(scene_samples()),
                         [](const testing::TestParamInfo<SceneSample>& i) { return i.param.name; });

TEST(SceneSamples, SizesAndTextures) {
  size_t faces = 0;
  const SceneSample large = large_scene();
  for (const auto& m : large.description.meshes) faces += m.faces.size();
  // A range and not an exact number: the large sample may change a little as long as it stays near
  // 5000 faces.
  EXPECT_GE(faces, 4500u);
  EXPECT_LE(faces, 5500u);
  // Compares whole lists, so the order of the names counts as well, and bump maps are listed along
  // with textures.
  EXPECT_EQ(texture_files(everything_scene().description),
            (std::vector<std::string>{"test1.gif", "test2.gif", "bump1.gif"}));
  EXPECT_EQ(minimal_scene().description.meshes.size(), 1u);
  EXPECT_EQ(minimal_scene().description.cameras.size(), 1u);
}

}  // namespace
