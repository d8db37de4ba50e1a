#include "content/story/figure_kit.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "content/kit/modelling_kit.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double degree = pi / 180;

void require(bool ok, const std::string& what) {
  if (!ok) throw std::invalid_argument("figure kit: " + what);
}

// ---------------------------------------------------------------- quaternions

struct Quat {
  double x = 0, y = 0, z = 0, w = 1;
};

Quat quat_mul(const Quat& a, const Quat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
          a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Counter-clockwise (right-handed) about a unit axis, in degrees.
Quat about(Xyz axis, double degrees) {
  const double s = std::sin(0.5 * degrees * degree);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(0.5 * degrees * degree)};
}

const Xyz x_axis{1, 0, 0};
const Xyz y_axis{0, 1, 0};
const Xyz z_axis{0, 0, 1};

// The engine turns a node by the inverse of the orientation its keys hold
// (the file's rotations are clockwise about their axes as the show reads
// them, after its exchange of y and z), so each joint's key is the inverse
// of the turn wanted, in a sign continuous with the key before (so no
// relative key goes the long way round).
AxisAngle key_for(const Quat& wanted, Quat& before) {
  Quat q{-wanted.x, -wanted.y, -wanted.z, wanted.w};
  if (q.x * before.x + q.y * before.y + q.z * before.z + q.w * before.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
  before = q;
  const double s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
  if (s < 1e-9) return {0, {0, 0, 1}};
  return {float(2 * std::atan2(s, q.w)), {float(q.x / s), float(q.y / s), float(q.z / s)}};
}

// ---------------------------------------------------------------- proportions

// The figure's measures in fractions of its height; widths are also
// multiplied by its girth. The figure's own left is +x (it faces -y).
struct Build {
  float h, g;
  float x(float f) const { return f * h * g; }  // a breadth
  float z(float f) const { return f * h; }      // a height or depth
};

Xyz joint_at(const FigureLook& look, Joint j) {
  const Build b{look.height, look.girth};
  switch (j) {
    case Joint::pelvis:
      return {0, 0, b.z(0.52f)};
    case Joint::torso:
      return {0, 0, b.z(0.58f)};
    case Joint::head:
      return {0, 0, b.z(0.83f)};
    case Joint::upper_arm_left:
      return {b.x(0.2f), 0, b.z(0.795f)};
    case Joint::lower_arm_left:
      return {b.x(0.2f), 0, b.z(0.63f)};
    case Joint::upper_arm_right:
      return {-b.x(0.2f), 0, b.z(0.795f)};
    case Joint::lower_arm_right:
      return {-b.x(0.2f), 0, b.z(0.63f)};
    case Joint::thigh_left:
      return {b.x(0.075f), 0, b.z(0.5f)};
    case Joint::shin_left:
      return {b.x(0.075f), 0, b.z(0.28f)};
    case Joint::thigh_right:
      return {-b.x(0.075f), 0, b.z(0.5f)};
    case Joint::shin_right:
      return {-b.x(0.075f), 0, b.z(0.28f)};
  }
  return {};
}

constexpr int parent_of[joint_count] = {-1, 0, 1, 1, 3, 1, 5, 0, 7, 0, 9};
const char* const part_names[joint_count] = {"pelvis", "torso",   "head",   "arm_l",   "fore_l", "arm_r",
                                             "fore_r", "thigh_l", "shin_l", "thigh_r", "shin_r"};

// ---------------------------------------------------------------- shapes

// A horizontal ring of a lathed part: centre, half breadths along x and y.
struct Ring {
  float z, cx, cy, rx, ry;
};

// u 0..1 around from the back (+y), counter-clockwise seen from above, so
// the front (-y) is at u 0.5; the seam's column doubled.
Xyz ring_point(const Ring& r, float u, float phase) {
  const double t = pi / 2 + 2 * pi * u + phase;
  return {r.cx + r.rx * float(std::cos(t)), r.cy + r.ry * float(std::sin(t)), r.z};
}

using MapFn = std::function<MapUv(float u, float z)>;

struct LatheOptions {
  bool cap_bottom = false;
  bool cap_top = false;
  float phase = 0;
  float dome = 0;                                     // how far the caps' poles stand out beyond their rings
  std::function<bool(int band, int segment)> skip{};  // faces left out (a hood's face opening)
};

// Rings from the bottom up, `segments` around, faces outwards.
void lathe(MeshDescription& m, const std::vector<Ring>& rings, int segments, const MapFn& map,
           const LatheOptions& o = {}) {
  std::vector<std::vector<uint16_t>> row(rings.size());
  for (size_t r = 0; r < rings.size(); ++r) {
    for (int i = 0; i <= segments; ++i) {
      const float u = float(i) / segments;
      row[r].push_back(add_vertex(m, ring_point(rings[r], u, o.phase), map(u, rings[r].z)));
    }
  }
  for (size_t r = 0; r + 1 < rings.size(); ++r) {
    const Xyz inside{(rings[r].cx + rings[r + 1].cx) / 2, (rings[r].cy + rings[r + 1].cy) / 2,
                     (rings[r].z + rings[r + 1].z) / 2};
    for (int i = 0; i < segments; ++i) {
      if (o.skip && o.skip(int(r), i)) continue;
      const uint16_t a = row[r][i], b = row[r][i + 1], c = row[r + 1][i + 1], d = row[r + 1][i];
      // The axis point at the band's middle is inside for a lathed shape.
      Xyz in = inside;
      in.z = (m.vertices[a].z + m.vertices[c].z) / 2;
      add_outward(m, a, b, c, in);
      add_outward(m, a, c, d, in);
    }
  }
  // Caps: one pole vertex per segment, so the mapping stays around.
  auto cap = [&](const Ring& ring, const std::vector<uint16_t>& rim, bool top) {
    const float pole_z = ring.z + (top ? o.dome : -o.dome);
    const Xyz below{ring.cx, ring.cy, top ? std::min(ring.z, pole_z) - 1 : std::max(ring.z, pole_z) + 1};
    for (int i = 0; i < segments; ++i) {
      const float u = (i + 0.5f) / segments;
      const uint16_t pole = add_vertex(m, {ring.cx, ring.cy, pole_z}, map(u, pole_z));
      add_outward(m, pole, rim[i], rim[i + 1], below, 2);
    }
  };
  if (o.cap_bottom) cap(rings.front(), row.front(), false);
  if (o.cap_top) cap(rings.back(), row.back(), true);
}

MeshDescription empty_mesh(const std::string& name, const std::string& material, Xyz origin) {
  MeshDescription m;
  m.name = name;
  m.material = material;
  m.axes.origin = origin;
  return m;
}

// The cloth: u around (front 0.5), v the height over the figure's height,
// so one picture dresses every part alike (shoes at the bottom, a belt
// near v 0.55, sleeves matching the tunic).
MapFn cloth_map(float height) {
  // Kept below 1 (the hood's crown, the staff's top) so nothing wraps round
  // to the shoes at the bottom of the picture.
  return [height](float u, float z) { return MapUv{u, std::clamp(z / height, 0.0f, 0.99f)}; };
}

// A part hanging from a joint: rings at heights (fractions of the height)
// with round half breadths (fractions, widened by the girth).
std::vector<Ring> limb(const Build& b, float cx, std::initializer_list<std::pair<float, float>> levels) {
  std::vector<Ring> rings;
  for (const auto& [z, r] : levels) rings.push_back({b.z(z), cx, 0, b.x(r), b.x(r)});
  std::sort(rings.begin(), rings.end(), [](const Ring& p, const Ring& q) { return p.z < q.z; });
  return rings;
}

LatheOptions caps(bool bottom, bool top, float dome = 0, float phase = 0) {
  LatheOptions o;
  o.cap_bottom = bottom;
  o.cap_top = top;
  o.dome = dome;
  o.phase = phase;
  return o;
}

// Limbs are squares turned 45 degrees (four segments): at the show's size a
// rounder one looks no different and costs more faces.
constexpr float square = float(pi / 4);

MeshDescription make_part(const FigureLook& look, const std::string& name, Joint j) {
  const Build b{look.height, look.girth};
  const Xyz at = joint_at(look, j);
  const MapFn cloth = cloth_map(look.height);
  switch (j) {
    case Joint::pelvis: {
      MeshDescription m = empty_mesh(name, look.cloth, at);
      if (look.robe) {
        // Waist to ankles, flaring; closed under the hem so it looks solid from below.
        lathe(m,
              {{b.z(0.05f), 0, b.z(0.01f), b.x(0.2f), b.z(0.16f)},
               {b.z(0.42f), 0, 0, b.x(0.15f), b.z(0.1f)},
               {b.z(0.6f), 0, 0, b.x(0.125f), b.z(0.08f)}},
              8, cloth, caps(true, false));
      } else if (look.coat) {
        // The coat's skirts: close at the belt, flaring straight down to a
        // hem at mid-shin that trails a little behind; closed under the hem
        // (the shins show below).
        lathe(
            m,
            {{b.z(0.14f), 0, b.z(0.02f), b.x(0.18f), b.z(0.13f)}, {b.z(0.6f), 0, 0, b.x(0.125f), b.z(0.08f)}},
            8, cloth, caps(true, false));
      } else {
        // A little past the waist's joint, closing the gap that opens at the
        // back as the torso bends; with slim hips only up to it (a cloak
        // hides that gap).
        const float top = look.slim_hips ? 0.58f : 0.6f;
        lathe(m,
              {{b.z(0.47f), 0, b.z(0.005f), b.x(0.13f), b.z(0.075f)},
               {b.z(top), 0, 0, b.x(0.125f), b.z(0.08f)}},
              8, cloth, caps(true, false, b.z(0.03f)));
      }
      return m;
    }
    case Joint::torso: {
      // Waist, chest, shoulders, then a dome in to the neck.
      MeshDescription m = empty_mesh(name, look.cloth, at);
      if (look.coat) {
        // Padded shoulders standing out square past the arms' tops, a deep chest.
        lathe(m,
              {{b.z(0.58f), 0, 0, b.x(0.12f), b.z(0.075f)},
               {b.z(0.72f), 0, -b.z(0.008f), b.x(0.17f), b.z(0.095f)},
               {b.z(0.785f), 0, 0, b.x(0.235f), b.z(0.092f)}},
              8, cloth, caps(false, true, b.z(0.045f)));
        return m;
      }
      lathe(m,
            {{b.z(0.58f), 0, 0, b.x(0.12f), b.z(0.075f)},
             {b.z(0.71f), 0, -b.z(0.005f), b.x(0.15f), b.z(0.09f)},
             {b.z(0.79f), 0, 0, b.x(0.19f), b.z(0.085f)}},
            8, cloth, caps(false, true, b.z(0.05f)));
      return m;
    }
    case Joint::head: {
      // Neck and head in the skin: v 0.25 at the neck's foot to 1 at the
      // crown, the face at the front (u 0.5).
      MeshDescription m = empty_mesh(name, look.skin, at);
      const float z0 = b.z(0.82f), z1 = b.z(1.0f);
      const MapFn skin = [z0, z1](float u, float z) {
        return MapUv{u, 0.25f + 0.75f * (z - z0) / (z1 - z0)};
      };
      if (look.head == FigureHead::gaunt) {
        // Narrow and long: the chin ring small and well forward (a point),
        // the cheeks drawn in under the cheekbones, a heavy brow, then the
        // temples narrowing to a tall dome.
        const float g = b.z(0.065f);
        lathe(m,
              {{z0, 0, 0, b.z(0.027f), b.z(0.027f)},
               {b.z(0.872f), 0, -b.z(0.022f), g * 0.42f, g * 0.62f},
               {b.z(0.925f), 0, -b.z(0.006f), g * 0.86f, g * 1.02f},
               {b.z(0.958f), 0, -b.z(0.004f), g * 0.94f, g * 1.1f},
               {b.z(0.984f), 0, b.z(0.004f), g * 0.78f, g * 0.96f}},
              8, skin, caps(false, true, z1 - b.z(0.984f)));
        return m;
      }
      const float r = b.z(0.066f);
      // The head is widest at the brow under a low dome; the jaw ring stands
      // forward for the chin.
      lathe(m,
            {{z0, 0, 0, b.z(0.03f), b.z(0.03f)},
             {b.z(0.885f), 0, -b.z(0.012f), r * 0.75f, r * 0.92f},
             {b.z(0.962f), 0, -b.z(0.002f), r, r * 1.1f}},
            8, skin, caps(false, true, z1 - b.z(0.962f)));
      return m;
    }
    case Joint::upper_arm_left:
    case Joint::upper_arm_right: {
      MeshDescription m = empty_mesh(name, look.cloth, at);
      lathe(m, limb(b, at.x, {{0.625f, 0.032f}, {0.8f, 0.042f}}), 4, cloth,
            caps(false, true, b.z(0.025f), square));
      return m;
    }
    case Joint::lower_arm_left:
    case Joint::lower_arm_right: {
      MeshDescription m = empty_mesh(name, look.cloth, at);
      lathe(m, limb(b, at.x, {{0.465f, 0.024f}, {0.645f, 0.032f}}), 4, cloth, caps(false, false, 0, square));
      return m;
    }
    case Joint::thigh_left:
    case Joint::thigh_right: {
      // Inside a robe or a coat's skirts the legs barely show: three sides will do.
      MeshDescription m = empty_mesh(name, look.cloth, at);
      const float hip = look.slim_hips ? 0.045f : 0.06f;
      lathe(m, limb(b, at.x, {{0.27f, 0.04f}, {0.52f, hip}}), look.robe || look.coat ? 3 : 4, cloth,
            caps(false, false, 0, square));
      return m;
    }
    case Joint::shin_left:
    case Joint::shin_right: {
      MeshDescription m = empty_mesh(name, look.cloth, at);
      lathe(m, limb(b, at.x, {{0.045f, 0.026f}, {0.29f, 0.04f}}), 4, cloth, caps(false, false, 0, square));
      // The foot: a wedge from heel to toe, longer forwards (-y).
      lathe(m,
            {{0, at.x, -b.z(0.035f), b.x(0.032f), b.z(0.075f)},
             {b.z(0.055f), at.x, -b.z(0.005f), b.x(0.026f), b.z(0.035f)}},
            4, cloth, caps(false, true, 0, square));
      return m;
    }
  }
  return {};
}

// A hand: a flattened mitten below the wrist, in the skin's plain band (v 0..0.2).
MeshDescription make_hand(const FigureLook& look, const std::string& name, int side) {
  const Build b{look.height, look.girth};
  const Xyz wrist = joint_at(look, side == side_left ? Joint::lower_arm_left : Joint::lower_arm_right);
  MeshDescription m = empty_mesh(name, look.skin, wrist);
  const float z0 = b.z(0.4f), z1 = b.z(0.475f);
  const MapFn skin = [z0, z1](float u, float z) { return MapUv{u, 0.02f + 0.16f * (z - z0) / (z1 - z0)}; };
  lathe(m, {{z0, wrist.x, -b.z(0.006f), b.z(0.016f), b.z(0.028f)}, {z1, wrist.x, 0, b.z(0.02f), b.z(0.022f)}},
        4, skin, caps(true, false, b.z(0.02f), square));
  return m;
}

// The thief's hood: a shell a little larger than the head, open at the
// face; the cloak: a curved sheet over the back from the shoulders to the
// knees, both sides drawn (it is seen from within past the body's sides).
MeshDescription make_hood(const FigureLook& look, const std::string& name) {
  const Build b{look.height, look.girth};
  MeshDescription m = empty_mesh(name, look.cloth, joint_at(look, Joint::head));
  const float r = b.z(0.085f);
  LatheOptions o = caps(false, true, b.z(0.03f));
  // The band from the chin to the brow leaves the front segment open.
  o.skip = [](int band, int segment) { return band == 1 && segment >= 2 && segment <= 3; };
  lathe(m,
        {{b.z(0.8f), 0, b.z(0.015f), b.x(0.15f), b.z(0.09f)},
         {b.z(0.875f), 0, b.z(0.008f), r * 0.9f, r},
         {b.z(0.985f), 0, b.z(0.004f), r * 0.95f, r * 1.02f}},
        6, cloth_map(look.height), o);
  return m;
}

// A sheet of points p[r][c] drawn on both sides: the outside (rows 0 to
// rows_out) facing away from axis(r, c), a point inside cell (r, c), the
// lining (rows 0 to rows_in) towards it; uv(side, r, c) maps each side's
// vertices, side 0 the outside. The outside is smoothing group 1, the
// lining 2.
template <typename Axis, typename Uv>
void add_lined_sheet(MeshDescription& m, const std::vector<std::vector<Xyz>>& p, int rows_out, int rows_in,
                     Axis axis, Uv uv) {
  const int columns = int(p[0].size()) - 1;
  for (int side = 0; side < 2; ++side) {
    const int drawn = side == 0 ? rows_out : rows_in;
    std::vector<std::vector<uint16_t>> id(drawn + 1);
    for (int r = 0; r <= drawn; ++r)
      for (int c = 0; c <= columns; ++c) id[r].push_back(add_vertex(m, p[r][c], uv(side, r, c)));
    for (int r = 0; r < drawn; ++r) {
      for (int c = 0; c < columns; ++c) {
        const Xyz centre = axis(r, c);
        const Xyz mid = scaled(add(p[r][c], p[r + 1][c + 1]), 0.5f);
        const Xyz in = side == 0 ? centre : add(mid, sub(mid, centre));
        add_outward(m, id[r][c], id[r][c + 1], id[r + 1][c + 1], in, 1u << side);
        add_outward(m, id[r][c], id[r + 1][c + 1], id[r + 1][c], in, 1u << side);
      }
    }
  }
}

// The whole cloak, or the band of it from f0 to f1 (0 at the hem, 1 at the
// shoulders) in `rows` rows, turning about `joint`.
MeshDescription make_cloak(const FigureLook& look, const std::string& name, Joint joint = Joint::torso,
                           float f0 = 0, float f1 = 1, int rows = 2) {
  const Build b{look.height, look.girth};
  MeshDescription m = empty_mesh(name, look.cloth, joint_at(look, joint));
  const int columns = 4;
  const float top = b.z(0.8f), bottom = b.z(0.22f);
  std::vector<std::vector<Xyz>> p(rows + 1);
  for (int r = 0; r <= rows; ++r) {
    const float f = f0 + (f1 - f0) * (float(r) / rows);  // 0 at the hem
    const float z = bottom + (top - bottom) * f;
    const float rx = b.x(0.27f + (0.21f - 0.27f) * f), ry = b.z(0.19f + (0.1f - 0.19f) * f);
    for (int c = 0; c <= columns; ++c) {
      const double t = pi * c / columns;  // from the left side (+x) round the back to the right
      p[r].push_back({rx * float(std::cos(t)), ry * float(std::sin(t)) + b.z(0.005f), z});
    }
  }
  // Outside faces point away from the body's axis, inside ones towards it.
  add_lined_sheet(
      m, p, rows, rows,
      [&](int r, int c) {
        return Xyz{0, 0, (p[r][c].z + p[r + 1][c].z) / 2};
      },
      [&](int, int r, int c) {
        return MapUv{0.5f * c / columns, p[r][c].z / look.height};
      });
  return m;
}

// Orsk's cape: a yoke from his neck sloping out over his shoulders, then
// falling in a curve over his back to a hem at mid-shin that flares out
// behind his heels. Four panels across, the second and fourth edges pushed
// out and the others drawn in, so the hem and the sides fall in folds. The
// outside runs from the mantle at the picture's top into the tunic's
// folds; the lining, the dark of the legs, is drawn below the yoke only
// (it shows past his arms and legs from the front; the yoke's hides on his
// shoulders).
MeshDescription make_cape(const FigureLook& look, const std::string& name) {
  const Build b{look.height, look.girth};
  MeshDescription m = empty_mesh(name, look.cloth, joint_at(look, Joint::torso));
  constexpr int columns = 4, rows = 3, lined_rows = 2;
  // From the hem up: height at the back's middle and at the front edges,
  // the ring's centre behind the body's axis, its half breadths, how far
  // the folds stand out, and where the outside and the lining lie on v.
  struct Level {
    float back_z, edge_z, cy, rx, ry, fold, v_out, v_in;
  };
  const Level levels[rows + 1] = {
      {b.z(0.15f), b.z(0.18f), b.z(0.05f), b.x(0.29f), b.z(0.15f), 0.24f, 0.6f, 0.18f},
      {b.z(0.52f), b.z(0.5f), b.z(0.03f), b.x(0.21f), b.z(0.12f), 0.1f, 0.68f, 0.3f},
      {b.z(0.795f), b.z(0.78f), b.z(0.006f), b.x(0.245f), b.z(0.1f), 0.02f, 0.77f, 0.4f},
      {b.z(0.855f), b.z(0.835f), 0, b.x(0.1f), b.z(0.055f), 0, 0.8f, 0.4f}};
  constexpr float reach = 0.27f;  // of a turn either side of the back
  std::vector<std::vector<Xyz>> p(rows + 1);
  for (int r = 0; r <= rows; ++r) {
    const Level& l = levels[r];
    for (int c = 0; c <= columns; ++c) {
      const float across = 2.0f * c / columns - 1;  // -1 at the right edge, 1 at the left
      const double t = pi / 2 - 2 * pi * reach * across;
      const float out = 1 + (c % 2 ? l.fold : -l.fold * 0.4f);
      p[r].push_back({l.rx * out * float(std::cos(t)), l.cy + l.ry * out * float(std::sin(t)),
                      l.back_z + (l.edge_z - l.back_z) * across * across});
    }
  }
  // The outside faces away from the body, the lining towards it.
  add_lined_sheet(
      m, p, rows, lined_rows,
      [&](int r, int c) {
        return Xyz{0, (levels[r].cy + levels[r + 1].cy) / 2, (p[r][c].z + p[r + 1][c].z) / 2};
      },
      [&](int side, int r, int c) {
        return MapUv{float(c) / columns, side == 0 ? levels[r].v_out : levels[r].v_in};
      });
  return m;
}

// The villain's collar: a flaring band from the shoulders behind the neck up
// past the ears, round the back of the head and open at the front, leaning
// back a little, its rim below the crown; drawn on both sides, its outside in the cloth picture's u
// 0..0.5 and its lining (seen from the front, framing the head) in u 0.5..1,
// both in the band above v 0.86.
MeshDescription make_collar(const FigureLook& look, const std::string& name) {
  const Build b{look.height, look.girth};
  MeshDescription m = empty_mesh(name, look.cloth, joint_at(look, Joint::torso));
  const int columns = 6, rows = 2;
  // From the foot of the collar to its rim: centre y, half breadths, and
  // height at the back and at the front edges. Its rim stays below the
  // crown, so the bald dome shows over it from behind, and sweeps down
  // towards the front, below the chin, so the face shows from the side.
  struct Level {
    float cy, rx, ry, back_z, front_z;
  };
  const Level levels[rows + 1] = {{b.z(0.012f), b.x(0.105f), b.z(0.07f), b.z(0.79f), b.z(0.79f)},
                                  {b.z(0.024f), b.x(0.14f), b.z(0.092f), b.z(0.865f), b.z(0.815f)},
                                  {b.z(0.036f), b.x(0.19f), b.z(0.122f), b.z(0.935f), b.z(0.84f)}};
  constexpr float reach = 0.36f;  // of a turn either side of the back
  std::vector<std::vector<Xyz>> p(rows + 1);
  for (int r = 0; r <= rows; ++r) {
    for (int c = 0; c <= columns; ++c) {
      const double t = pi / 2 + 2 * pi * reach * (2.0 * c / columns - 1);  // +y is the back
      const float sweep = std::pow(std::fabs(2.0f * c / columns - 1), 1.6f);
      const Level& l = levels[r];
      p[r].push_back({l.rx * float(std::cos(t)), l.cy + l.ry * float(std::sin(t)),
                      l.back_z + (l.front_z - l.back_z) * sweep});
    }
  }
  // The outside faces away from the neck, the lining towards it.
  add_lined_sheet(
      m, p, rows, rows,
      [&](int r, int c) {
        return Xyz{0, (levels[r].cy + levels[r + 1].cy) / 2, (p[r][c].z + p[r + 1][c].z) / 2};
      },
      [&](int side, int r, int c) {
        return MapUv{0.5f * side + 0.5f * c / columns, 0.865f + 0.12f * r / rows};
      });
  return m;
}

// Orsk's staff: upright through the right hand, from the ground to above
// the head; it turns about the grip, so the hand keeps it upright.
MeshDescription make_staff(const FigureLook& look, const std::string& name) {
  const Build b{look.height, look.girth};
  const Xyz grip = figure_hand(look, side_right);
  MeshDescription m = empty_mesh(name, look.cloth, grip);
  const float r = b.z(0.014f);
  lathe(
      m, {{b.z(0.005f), grip.x, grip.y, r, r}, {b.z(1.12f), grip.x, grip.y, r * 1.3f, r * 1.3f}}, 5,
      [h = look.height](float u, float z) {
        return MapUv{u * 0.25f, std::clamp(z / h, 0.0f, 0.99f)};
      },
      caps(false, true, b.z(0.02f)));
  return m;
}

uint16_t node_of_mesh(const SceneDescription& scene, const std::string& mesh) {
  for (const auto& n : scene.keyframer.nodes)
    if (n.kind == NodeKind::object && n.name == mesh) return n.number;
  throw std::invalid_argument("figure kit: no node for mesh " + mesh);
}

// One part of the texture per facet: cells of an 8 x 8 grid, in a scrambled order.
MapUv facet_uv(int facet, int corner) {
  const int cell = (facet * 37 + 11) % 64;
  const float u0 = (cell % 8) / 8.0f, v0 = (cell / 8) / 8.0f;
  static constexpr MapUv corners[3] = {{0.15f, 0.15f}, {0.85f, 0.15f}, {0.5f, 0.85f}};
  return {u0 + corners[corner].u / 8, v0 + corners[corner].v / 8};
}

}  // namespace

// ---------------------------------------------------------------- figures

Xyz figure_hand(const FigureLook& look, int side) {
  const Xyz wrist = joint_at(look, side == side_left ? Joint::lower_arm_left : Joint::lower_arm_right);
  return {wrist.x, wrist.y - look.height * 0.005f, look.height * 0.43f};
}

Figure add_figure(SceneDescription& scene, const std::string& prefix, const FigureLook& look,
                  int16_t parent) {
  require(look.height > 0 && look.girth > 0, prefix + ": a figure needs a height and a girth");
  Figure f;
  f.prefix = prefix;
  f.look = look;
  for (int j = 0; j < joint_count; ++j) {
    const Joint joint = Joint(j);
    f.meshes[j] = prefix + "." + part_names[j];
    scene.meshes.push_back(make_part(look, f.meshes[j], joint));
    const int16_t up = parent_of[j] < 0 ? parent : int16_t(f.nodes[parent_of[j]]);
    f.nodes[j] = add_node(scene, NodeKind::object, f.meshes[j], up);
    // Each joint sits where its rest pose puts it in its parent's frame.
    const Xyz offset =
        sub(joint_at(look, joint), parent_of[j] < 0 ? Xyz{} : joint_at(look, Joint(parent_of[j])));
    NodeDescription& n = node(scene, f.nodes[j]);
    n.position = still_position(offset);
    n.rotation = still_rotation();
    n.scale = unit_scale();
  }
  auto extra = [&](MeshDescription m, Joint on) {
    f.extra_meshes.push_back(m.name);
    scene.meshes.push_back(std::move(m));
    attach_to_figure(scene, f, on, f.extra_meshes.back());
  };
  extra(make_hand(look, prefix + ".hand_l", side_left), Joint::lower_arm_left);
  extra(make_hand(look, prefix + ".hand_r", side_right), Joint::lower_arm_right);
  if (look.hood) {
    extra(make_hood(look, prefix + ".hood"), Joint::head);
    if (look.cloak_from_hips) {
      // Split a little either side of the waist (the torso's joint), the
      // two bands overlapping so no gap opens at the back as he bends.
      const float waist = (0.58f - 0.22f) / (0.8f - 0.22f);
      extra(make_cloak(look, prefix + ".cloak", Joint::torso, waist - 0.04f, 1, 1), Joint::torso);
      extra(make_cloak(look, prefix + ".cloak_low", Joint::pelvis, 0, waist + 0.04f, 2), Joint::pelvis);
    } else {
      extra(make_cloak(look, prefix + ".cloak"), Joint::torso);
    }
  }
  if (look.staff) {
    extra(make_staff(look, prefix + ".staff"), Joint::lower_arm_right);
    extra(make_cape(look, prefix + ".cape"), Joint::torso);
  }
  if (look.collar) extra(make_collar(look, prefix + ".collar"), Joint::torso);
  return f;
}

uint16_t attach_to_figure(SceneDescription& scene, const Figure& figure, Joint joint,
                          const std::string& mesh_name) {
  const auto found = std::find_if(scene.meshes.begin(), scene.meshes.end(),
                                  [&](const MeshDescription& m) { return m.name == mesh_name; });
  require(found != scene.meshes.end(), "no mesh " + mesh_name + " to attach");
  const uint16_t number = add_node(scene, NodeKind::object, mesh_name, int16_t(figure.nodes[int(joint)]));
  NodeDescription& n = node(scene, number);
  // The mesh's own origin, as seen from the joint in the rest pose.
  n.position = still_position(sub(found->axes.origin, joint_at(figure.look, joint)));
  n.rotation = still_rotation();
  n.scale = unit_scale();
  return number;
}

void animate_figure(SceneDescription& scene, const Figure& figure, const std::vector<FigureKey>& keys) {
  require(!keys.empty(), figure.prefix + ": a figure's animation needs a key");
  for (size_t i = 1; i < keys.size(); ++i)
    require(keys[i].frame > keys[i - 1].frame, figure.prefix + ": keys must have increasing frames");
  const float hip_height = joint_at(figure.look, Joint::pelvis).z;
  TrackDescription<Xyz> position;
  std::array<TrackDescription<AxisAngle>, joint_count> rotation;
  std::array<Quat, joint_count> before;
  // The staff turns back by the right arm's swing and bend, so that it
  // stays as upright as the torso whether the arm hangs or is raised high.
  TrackDescription<AxisAngle> staff;
  Quat staff_before;
  for (const FigureKey& k : keys) {
    const Pose& p = k.pose;
    std::array<Quat, joint_count> turn;
    turn[int(Joint::pelvis)] = about(z_axis, k.facing);
    turn[int(Joint::torso)] = quat_mul(about(z_axis, p.twist), about(x_axis, p.lean));
    turn[int(Joint::head)] = quat_mul(about(z_axis, p.head_turn), about(x_axis, p.head_nod));
    for (int side = 0; side < 2; ++side) {
      const float out = side == side_left ? -p.arm_out[side] : p.arm_out[side];  // away from the body
      const int upper = side == side_left ? int(Joint::upper_arm_left) : int(Joint::upper_arm_right);
      const int thigh = side == side_left ? int(Joint::thigh_left) : int(Joint::thigh_right);
      turn[upper] = quat_mul(about(x_axis, -p.arm_forward[side]), about(y_axis, out));
      turn[upper + 1] = about(x_axis, -p.elbow[side]);
      turn[thigh] = about(x_axis, -p.hip[side]);
      turn[thigh + 1] = about(x_axis, p.knee[side]);
    }
    position.keys.push_back({k.frame, {}, {k.at.x, k.at.y, k.at.z + hip_height + k.rise}});
    for (int j = 0; j < joint_count; ++j)
      rotation[j].keys.push_back({k.frame, {}, key_for(turn[j], before[j])});
    const Quat arm = quat_mul(turn[int(Joint::upper_arm_right)], turn[int(Joint::lower_arm_right)]);
    staff.keys.push_back({k.frame, {}, key_for({-arm.x, -arm.y, -arm.z, arm.w}, staff_before)});
  }
  // Before its first key a track's spline runs on backwards: hold the first
  // key from frame 0 instead.
  if (keys.front().frame > 0) {
    position.keys.insert(position.keys.begin(), {0, {}, position.keys.front().value});
    for (auto& r : rotation) r.keys.insert(r.keys.begin(), {0, {}, r.keys.front().value});
    staff.keys.insert(staff.keys.begin(), {0, {}, staff.keys.front().value});
  }
  node(scene, figure.nodes[int(Joint::pelvis)]).position = position;
  for (int j = 0; j < joint_count; ++j) node(scene, figure.nodes[j]).rotation = rotation[j];
  if (figure.look.staff) node(scene, node_of_mesh(scene, figure.prefix + ".staff")).rotation = staff;
}

namespace {

// How much further below the hip joints than at rest the lower sole reaches, for hip
// and knee angles in degrees (a figure of the usual height, 60).
float sole_depth(const Pose& pose) {
  const double h = 60, thigh = 0.22 * h;
  // The sole's heel and toe seen from the knee, in the rest pose (y, z).
  const double sole[2][2] = {{0.018 * h, -0.28 * h}, {-0.088 * h, -0.28 * h}};
  double lowest = 0;
  for (int side = 0; side < 2; ++side) {
    const double a = -pose.hip[side] * degree, k = (pose.knee[side] - pose.hip[side]) * degree;
    const double knee_z = -thigh * std::cos(a);
    for (const auto& p : sole) lowest = std::min(lowest, knee_z + p[0] * std::sin(k) + p[1] * std::cos(k));
  }
  return float(-lowest - 0.5 * h);  // 0 in the rest pose
}

}  // namespace

float grounded_rise(const Pose& pose) { return sole_depth(pose); }

std::vector<FigureKey> walk_keys(uint32_t from_frame, uint32_t to_frame, Xyz from, Xyz to, float stride,
                                 const Pose& base) {
  require(to_frame >= from_frame + 2 && stride > 0, "a walk needs two frames or more and a stride");
  const Xyz way = sub(to, from);
  const double distance = std::sqrt(double(way.x) * way.x + double(way.y) * way.y);
  const float facing = distance > 0 ? float(std::atan2(way.x, -way.y) / degree) : 0;
  // Steps of half a stride each, the feet landing on whole steps.
  int steps = std::max(1, int(std::lround(distance / (stride / 2))));
  while (steps > 1 && uint32_t(2 * steps) > to_frame - from_frame) --steps;
  const double step = distance / steps;
  // The hip angle that spans a step between the feet (legs of a figure of
  // the usual height).
  const double leg = 0.47 * 60;
  const float hip = float(std::min(0.6, std::asin(std::min(1.0, step / 2 / leg))) / degree);

  std::vector<FigureKey> keys;
  const int intervals = 2 * steps;
  auto key = [&](int i, double along) {
    FigureKey k;
    k.frame = from_frame + uint32_t(uint64_t(to_frame - from_frame) * uint64_t(i) / uint64_t(intervals));
    const float f = distance > 0 ? float(along / distance) : 0;
    k.at = add(from, scaled(way, f));
    k.facing = facing;
    k.pose = base;
    return k;
  };
  // The pelvis as low as keeps the lower sole on the ground (a crouching
  // `base` with bent knees walks lower).
  auto grounded = [&](FigureKey k) {
    k.rise = sole_depth(k.pose);
    return k;
  };
  keys.push_back(grounded(key(0, 0)));
  for (int s = 1; s <= steps; ++s) {
    // Contact: the leading leg (right on odd steps) forward, the other back,
    // the arms swinging against them.
    FigureKey c = key(2 * s - 1, (s - 0.5) * step);
    const int lead = s % 2 == 1 ? side_right : side_left, trail = 1 - lead;
    c.pose.hip[lead] = base.hip[lead] + hip;
    c.pose.hip[trail] = base.hip[trail] - hip;
    c.pose.knee[trail] = base.knee[trail] + 5;
    c.pose.arm_forward[trail] = base.arm_forward[trail] + hip * 0.9f;
    c.pose.arm_forward[lead] = base.arm_forward[lead] - hip * 0.9f;
    c.pose.elbow[trail] = base.elbow[trail] + 15;
    keys.push_back(grounded(c));
    if (s == steps) break;
    // Passing: standing on the leading leg, the other lifted through.
    FigureKey p = key(2 * s, s * step);
    p.pose.hip[trail] = base.hip[trail] + hip * 0.5f;
    p.pose.knee[trail] = base.knee[trail] + hip * 1.8f;
    p.pose.elbow[0] = base.elbow[0] + 8;
    p.pose.elbow[1] = base.elbow[1] + 8;
    keys.push_back(grounded(p));
  }
  keys.push_back(grounded(key(intervals, distance)));
  keys.back().at = to;
  return keys;
}

void hide_figure(SceneDescription& scene, const Figure& figure, const HideTrack& hide) {
  for (uint16_t n : figure.nodes) node(scene, n).hide = hide;
  for (const std::string& m : figure.extra_meshes) node(scene, node_of_mesh(scene, m)).hide = hide;
}

// ---------------------------------------------------------------- props

MeshDescription make_gem(const std::string& name, float radius, int facets, const std::string& material) {
  require(radius > 0 && facets >= 3, name + ": a gem needs a radius and 3 facets");
  MeshDescription m;
  m.name = name;
  m.material = material;
  const float table_z = 0.62f * radius, girdle_top = 0.3f * radius, girdle_bottom = 0.24f * radius;
  const float pavilion_mid = -0.2f * radius, culet = -0.68f * radius;
  const Xyz centre{0, 0, 0.5f * (girdle_top + girdle_bottom)};
  auto around = [&](float r, float z, double turns) {
    const double a = 2 * pi * turns / facets;
    return Xyz{r * float(std::cos(a)), r * float(std::sin(a)), z};
  };
  int facet = 0;
  // Every facet has vertices of its own, so each takes its own part of the picture.
  auto tri = [&](Xyz a, Xyz b, Xyz c) {
    const uint16_t ia = add_vertex(m, a, facet_uv(facet, 0));
    const uint16_t ib = add_vertex(m, b, facet_uv(facet, 1));
    const uint16_t ic = add_vertex(m, c, facet_uv(facet, 2));
    add_outward(m, ia, ib, ic, centre, 0);  // no smoothing: the facets stay flat
    ++facet;
  };
  const float table_r = 0.55f * radius;
  for (int i = 0; i < facets; ++i) {
    // The table: one facet cut in slices round its centre.
    const Xyz t0 = around(table_r, table_z, i), t1 = around(table_r, table_z, i + 1);
    const uint16_t ic = add_vertex(m, {0, 0, table_z}, {0.5f, 0.5f});
    const uint16_t i0 = add_vertex(m, t0, {0.5f + 0.45f * t0.x / radius, 0.5f + 0.45f * t0.y / radius});
    const uint16_t i1 = add_vertex(m, t1, {0.5f + 0.45f * t1.x / radius, 0.5f + 0.45f * t1.y / radius});
    add_outward(m, ic, i0, i1, centre, 0);
  }
  for (int i = 0; i < facets; ++i) {
    // Crown: star facets down from the table, kites up from the girdle.
    const Xyz t0 = around(table_r, table_z, i), t1 = around(table_r, table_z, i + 1);
    const Xyz g0 = around(radius, girdle_top, i), gm = around(radius, girdle_top, i + 0.5),
              g1 = around(radius, girdle_top, i + 1);
    tri(t0, gm, t1);
    tri(g0, gm, t0);
    tri(gm, g1, t1);
    // Girdle: a thin band.
    const Xyz l0 = around(radius, girdle_bottom, i), lm = around(radius, girdle_bottom, i + 0.5),
              l1 = around(radius, girdle_bottom, i + 1);
    tri(g0, l0, lm);
    tri(g0, lm, gm);
    tri(gm, lm, l1);
    tri(gm, l1, g1);
    // Pavilion: lower girdle facets, then the mains down to the culet.
    const Xyz p0 = around(0.5f * radius, pavilion_mid, i), p1 = around(0.5f * radius, pavilion_mid, i + 1);
    tri(l0, lm, p0);
    tri(lm, l1, p1);
    tri(lm, p1, p0);
    tri(p0, p1, {0, 0, culet});
  }
  return m;
}

MeshDescription make_lamp(const std::string& name, float shade_radius, float drop,
                          const std::string& material) {
  require(shade_radius > 0 && drop > shade_radius * 0.6f, name + ": a lamp needs a shade below its chain");
  MeshDescription m;
  m.name = name;
  m.material = material;
  const float shade_height = 0.55f * shade_radius;
  const float shade_top = -drop + shade_height;
  // The chain: links alternately turned, each a thin open box, mapped to v 0.3..0.5.
  const float link = std::max(shade_radius * 0.3f, 1e-3f);
  const int links = std::max(1, int(std::lround(-shade_top / link)));
  const float link_length = -shade_top / links;
  for (int i = 0; i < links; ++i) {
    const float z1 = -i * link_length, z0 = z1 - link_length;
    const float w = link_length * 0.3f, t = link_length * 0.08f;
    const bool turned = i % 2 == 1;
    const float hx = turned ? t : w, hy = turned ? w : t;
    const Xyz inside{0, 0, (z0 + z1) / 2};
    const Xyz c[4] = {{-hx, -hy, 0}, {hx, -hy, 0}, {hx, hy, 0}, {-hx, hy, 0}};
    for (int s = 0; s < 4; ++s) {
      const Xyz a = c[s], b = c[(s + 1) % 4];
      const uint16_t p0 = add_vertex(m, {a.x, a.y, z0}, {0.25f * s, 0.3f});
      const uint16_t p1 = add_vertex(m, {b.x, b.y, z0}, {0.25f * (s + 1), 0.3f});
      const uint16_t p2 = add_vertex(m, {b.x, b.y, z1}, {0.25f * (s + 1), 0.5f});
      const uint16_t p3 = add_vertex(m, {a.x, a.y, z1}, {0.25f * s, 0.5f});
      add_outward(m, p0, p1, p2, inside, 1);
      add_outward(m, p0, p2, p3, inside, 1);
    }
  }
  // The shade: a bowl open downwards, outside mapped v 0.05..0.3, inside
  // (lit by the bulb) v 0.55..0.85.
  const int segments = 10;
  std::vector<Ring> rings;
  const int bands = 3;
  for (int r = bands; r >= 0; --r) {  // from the rim up
    const double t = (pi / 2) * r / bands;
    const float rr = shade_radius * (0.3f + 0.7f * float(std::sin(t)));
    rings.push_back({-drop + shade_height * float(std::cos(t)), 0, 0, rr, rr});
  }
  const float rim = rings.front().z, top = rings.back().z;
  lathe(
      m, rings, segments,
      [&](float u, float z) {
        return MapUv{u, 0.05f + 0.25f * (z - rim) / (top - rim)};
      },
      caps(false, true));
  const size_t outside_end = m.faces.size();
  lathe(
      m, rings, segments,
      [&](float u, float z) {
        return MapUv{u, 0.55f + 0.3f * (top - z) / (top - rim)};
      },
      caps(false, true));
  // The inside copy faces inwards: every face turned over.
  for (size_t i = outside_end; i < m.faces.size(); ++i) std::swap(m.faces[i].b, m.faces[i].c);
  // The bulb: a small ball inside the shade, all in the bright patch.
  const float bulb = shade_radius * 0.3f;
  MeshDescription ball = make_sphere("bulb", bulb, 6, 4, material);
  move_mesh(ball, {0, 0, top - bulb * 1.2f});
  const uint16_t base = uint16_t(m.vertices.size());
  for (size_t i = 0; i < ball.vertices.size(); ++i)
    add_vertex(m, ball.vertices[i], {ball.mapping[i].u, 0.9f + 0.1f * ball.mapping[i].v});
  for (MeshFace f : ball.faces) {
    f.a = uint16_t(f.a + base), f.b = uint16_t(f.b + base), f.c = uint16_t(f.c + base);
    f.smoothing = 4;
    m.faces.push_back(f);
  }
  return m;
}

MeshDescription make_light_cone(const std::string& name, float top_radius, float bottom_radius, float height,
                                int segments, const std::string& material) {
  require(
      top_radius >= 0 && bottom_radius >= 0 && top_radius + bottom_radius > 0 && height > 0 && segments >= 3,
      name + ": a light cone needs radii, a height and 3 segments");
  MeshDescription m;
  m.name = name;
  m.material = material;
  // Rows down the cone so the clipping has small faces to cut.
  const int rows = 4;
  std::vector<Ring> rings;
  for (int r = 0; r <= rows; ++r) {
    const float f = float(r) / rows;
    const float radius = std::max(bottom_radius + (top_radius - bottom_radius) * f, 1e-3f * height);
    rings.push_back({height * f, 0, 0, radius, radius});
  }
  lathe(m, rings, segments, [height](float u, float z) { return MapUv{u, z / height}; });
  return m;
}
