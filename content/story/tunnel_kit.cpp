/*
 * Turns a way on the ground, made of straight runs and circular bends, into meshes for a road, a
 * tunnel shell and the hill face around its mouth. GroundWay works out where each piece starts
 * when it is constructed; after that the mesh builders ask its point() for the place of each
 * vertex. vaulted_profile makes a cross-section that add_tunnel sweeps along the way and
 * add_hill_face leaves as a hole, so the two meet when given the same one.
 */
#include "content/story/tunnel_kit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "content/kit/modelling_kit.h"

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float degree = pi / 180;

void require(bool ok, const std::string& what) {
  if (!ok) throw std::invalid_argument("tunnel kit: " + what);
}

// Headings are in radians here, counter-clockwise from +y seen from above: 0 gives forward (0, 1)
// and right (1, 0), a quarter turn gives forward (-1, 0) and right (0, 1).
Xyz forward_at(float heading) { return {-std::sin(heading), std::cos(heading), 0}; }
Xyz right_at(float heading) { return {std::cos(heading), std::sin(heading), 0}; }

// The cuts from `from` to `to`, `step` apart, the last piece shorter.
std::vector<float> cuts(float from, float to, float step) {
  require(to > from && step > 0, "a stretch of way needs a length and a step");
  std::vector<float> s;
  // The margin of a hundredth of a step keeps rounding in the running sum from leaving a sliver
  // before `to`, which is added exactly. From 0 to 100 by 40 gives 0, 40, 80, 100.
  for (float at = from; at < to - 0.01f * step; at += step) s.push_back(at);
  s.push_back(to);
  return s;
}

}  // namespace

// Lays the pieces end to end, carrying point, heading and length from one to the next. Headings
// add up unwrapped: 350 degrees and a 20 degree bend end at 370.
GroundWay::GroundWay(Xyz start, float heading, std::vector<WayPiece> pieces) {
  float h = heading * degree;
  Xyz at = start;
  for (const WayPiece& p : pieces) {
    require(p.length > 0, "a piece of way needs a length");
    pieces_.push_back({length_, p.length, p.turn * degree, at, h});
    const Piece& piece = pieces_.back();
    length_ += p.length;
    // The next piece starts where this one ends.
    if (piece.turn_radians == 0) {
      at = add(piece.start, scaled(forward_at(piece.heading_radians), piece.length));
    } else {
      // The radius is signed, positive for a left bend, so one formula serves both sides. From the
      // origin at heading 0, a length of 157.08 turning 90 degrees gives r = 100, centre (-100, 0)
      // and end (-100, 100).
      const float r = piece.length / piece.turn_radians;
      const Xyz centre = sub(piece.start, scaled(right_at(piece.heading_radians), r));
      at = add(centre, scaled(right_at(piece.heading_radians + piece.turn_radians), r));
    }
    h += piece.turn_radians;
  }
  require(!pieces_.empty(), "a way needs a piece");
  end_ = at;
  end_heading_ = h;
}

// A distance on a joint belongs to the later piece, and one before the start falls to the first
// piece, since just the upper bound is tested.
GroundWay::Piece GroundWay::piece_at(float s) const {
  for (const Piece& p : pieces_)
    if (s < p.s0 + p.length) return p;
  // Past the end: a straight run on from the end.
  return {length_, 1e30f, 0, end_, end_heading_};
}

Xyz GroundWay::point(float s, float lateral, float height) const {
  const Piece p = piece_at(s);
  const float t = s - p.s0;  // before the start, t < 0 runs back along the first piece's line
  Xyz middle;
  float h = p.heading_radians;
  if (p.turn_radians == 0 || t < 0) {
    middle = add(p.start, scaled(forward_at(p.heading_radians), t));
  } else {
    const float r = p.length / p.turn_radians;
    h = p.heading_radians + p.turn_radians * t / p.length;
    middle = add(sub(p.start, scaled(right_at(p.heading_radians), r)), scaled(right_at(h), r));
  }
  return add(add(middle, scaled(right_at(h), lateral)), {0, 0, height});
}

float GroundWay::heading(float s) const {
  const Piece p = piece_at(s);
  // Clamped so that before the start the heading stays that of the first piece, in step with the
  // straight run in point().
  const float t = std::max(0.0f, s - p.s0);
  const float h = p.turn_radians == 0 ? p.heading_radians : p.heading_radians + p.turn_radians * t / p.length;
  return h / degree;
}

Xyz GroundWay::forward(float s) const { return forward_at(heading(s) * degree); }
Xyz GroundWay::right(float s) const { return right_at(heading(s) * degree); }

// The vault's points lie at equal steps of angle, not of length, so their v comes from summed
// chord lengths. An even segment count puts a point at the crown, where v reaches vault_v1. With 8
// segments the list has 15 points: 3 for each wall and 9 for the vault.
std::vector<ProfilePoint> vaulted_profile(float half_width, float wall_height, float crown,
                                          int vault_segments, float wall_v0, float wall_v1, float vault_v0,
                                          float vault_v1) {
  require(vault_segments >= 2 && vault_segments % 2 == 0, "a vault needs an even number of segments");
  require(crown > wall_height && wall_height > 0 && half_width > 0, "a tunnel needs walls under its vault");
  std::vector<ProfilePoint> p;
  const float rise = crown - wall_height;
  p.push_back({half_width, 0, wall_v0});
  p.push_back({half_width, wall_height / 2, (wall_v0 + wall_v1) / 2});
  // The vault's points, and their distance along it from the right spring.
  std::vector<Xyz> arch;
  std::vector<float> along{0};
  for (int i = 0; i <= vault_segments; ++i) {
    const float a = pi * float(i) / float(vault_segments);
    arch.push_back({half_width * std::cos(a), 0, wall_height + rise * std::sin(a)});
    // Set outright because sin(pi) in floats is not quite 0: add_tunnel and add_hill_face skip the
    // doubled spring by exact comparison, and would otherwise build a hairline face there.
    if (i == 0 || i == vault_segments) arch.back() = {i == 0 ? half_width : -half_width, 0, wall_height};
    if (i > 0) {
      const Xyz d = sub(arch[i], arch[i - 1]);
      along.push_back(along.back() + std::sqrt(dot(d, d)));
    }
  }
  const float half = along[vault_segments / 2];
  // Each spring twice: the top of the wall's band, then the foot of the vault's.
  p.push_back({half_width, wall_height, wall_v1});
  for (int i = 0; i <= vault_segments; ++i) {
    const float from_spring = std::min(along[i], along.back() - along[i]);
    p.push_back({arch[i].x, arch[i].z, vault_v0 + (vault_v1 - vault_v0) * from_spring / half});
  }
  p.push_back({-half_width, wall_height, wall_v1});
  p.push_back({-half_width, wall_height / 2, (wall_v0 + wall_v1) / 2});
  p.push_back({-half_width, 0, wall_v0});
  return p;
}

void add_tunnel(MeshDescription& mesh, const GroundWay& way, const std::vector<ProfilePoint>& profile,
                float from, float to, float step) {
  require(profile.size() >= 3, "a tunnel needs a profile");
  const std::vector<float> s = cuts(from, to, step);
  for (size_t r = 0; r + 1 < s.size(); ++r) {
    for (size_t i = 0; i + 1 < profile.size(); ++i) {
      const ProfilePoint& p = profile[i];
      const ProfilePoint& q = profile[i + 1];
      if (p.lateral == q.lateral && p.height == q.height) continue;  // where the v band changes
      // Each face gets its own four vertices, because u starts again from 0 at each ring and
      // cannot share the last ring's 1.
      const uint16_t a = add_vertex(mesh, way.point(s[r], p.lateral, p.height), {0, p.v});
      const uint16_t b = add_vertex(mesh, way.point(s[r + 1], p.lateral, p.height), {1, p.v});
      const uint16_t c = add_vertex(mesh, way.point(s[r + 1], q.lateral, q.height), {1, q.v});
      const uint16_t d = add_vertex(mesh, way.point(s[r], q.lateral, q.height), {0, q.v});
      // The profile runs from the right foot up over to the left: seen from
      // the way's middle, a (here) b (on) c (on, next) d (here, next) turn
      // counter-clockwise.
      add_quad(mesh, a, d, c, b);
    }
  }
}

void add_road(MeshDescription& mesh, const GroundWay& way, float half_width, float from, float to, float step,
              int across, float u0, float u1) {
  require(across >= 1, "a road needs a cell across");
  const std::vector<float> s = cuts(from, to, step);
  for (size_t r = 0; r + 1 < s.size(); ++r) {
    for (int i = 0; i < across; ++i) {
      // With half_width 20, four cells across and u from 0 to 1, cell 1 spans lateral -10 to 0 and
      // u 0.25 to 0.5.
      const float f0 = float(i) / float(across), f1 = float(i + 1) / float(across);
      const float l0 = -half_width + 2 * half_width * f0, l1 = -half_width + 2 * half_width * f1;
      const float w0 = u0 + (u1 - u0) * f0, w1 = u0 + (u1 - u0) * f1;
      const uint16_t a = add_vertex(mesh, way.point(s[r], l0), {w0, 0});
      const uint16_t b = add_vertex(mesh, way.point(s[r], l1), {w1, 0});
      const uint16_t c = add_vertex(mesh, way.point(s[r + 1], l1), {w1, 1});
      const uint16_t d = add_vertex(mesh, way.point(s[r + 1], l0), {w0, 1});
      add_quad(mesh, a, b, c, d);
    }
  }
}

void add_hill_face(MeshDescription& mesh, const GroundWay& way, float s,
                   const std::vector<ProfilePoint>& profile, float half_width, float height, int rings,
                   float tile, float v0, float v1) {
  require(rings >= 1 && tile > 0 && height > 0 && half_width > 0, "a hill face needs a size");
  // Each profile point's ray from the middle of the road out to the ellipse.
  auto out_to = [&](const ProfilePoint& p, float f) {
    // k carries the profile point along its ray onto the ellipse, and f blends from the profile
    // (0) to the ellipse (1). A foot at lateral 30, height 0 with half_width 90 has k = 3, so f =
    // 0.5 lands at 60, still on the ground. The profile must lie within the ellipse and not hold
    // the point (0, 0), where k would divide by zero.
    const float k = 1 / std::sqrt((p.lateral / half_width) * (p.lateral / half_width) +
                                  (p.height / height) * (p.height / height));
    const float lateral = p.lateral + (p.lateral * k - p.lateral) * f;
    const float h = p.height + (p.height * k - p.height) * f;
    return std::pair{lateral, h};
  };
  for (int ring = 0; ring < rings; ++ring) {
    const float f0 = float(ring) / float(rings), f1 = float(ring + 1) / float(rings);
    for (size_t i = 0; i + 1 < profile.size(); ++i) {
      if (profile[i].lateral == profile[i + 1].lateral && profile[i].height == profile[i + 1].height)
        continue;
      std::pair<float, float> corner[4] = {out_to(profile[i], f0), out_to(profile[i + 1], f0),
                                           out_to(profile[i + 1], f1), out_to(profile[i], f1)};
      uint16_t v[4];
      for (int k = 0; k < 4; ++k) {
        const auto [lateral, h] = corner[k];
        v[k] = add_vertex(mesh, way.point(s, lateral, h), {lateral / tile, v0 + (v1 - v0) * h / height});
      }
      // Seen from out along the way the profile runs from the right foot over
      // to the left: counter-clockwise.
      add_quad(mesh, v[0], v[1], v[2], v[3]);
    }
  }
}
