// Roads and tunnels for the story scenes: a way on flat ground (z = 0) made
// of straight runs and circular bends, and the surfaces built along it: the
// road, the tunnel's shell over it and the face of the hill the tunnel
// leaves by. Everything is in file coordinates, faces counter-clockwise seen
// from the front.
//
// The show draws a scene's road and tunnel first, each from its last face to
// its first, with no depth order. So the road lies flat at z = 0 (a wall
// standing on it can then never cover a nearer part of it), the tunnel lists
// its rings from the start of the way to its end (drawn from the end back:
// far before near for a camera looking along the way), and the hill's face
// comes first of all (drawn last, over the tunnel's inside seen from out in
// the open). From inside, the tunnel's cross-section is convex, so no face of
// one ring hides another.
#pragma once

#include <vector>

#include "content/kit/scene_writer.h"

// One piece of the way: `length` scene units, turning by `turn` degrees over
// that length (positive to the left, counter-clockwise seen from above; 0 a
// straight run).
struct WayPiece {
  float length = 0;
  float turn = 0;
};

// A way measured by the distance s along it from its start. Beyond either
// end it runs on straight.
class GroundWay {
 public:
  // Starting at `start` (on the ground), heading `heading` degrees about +z
  // (0 along +y, 90 along -x).
  GroundWay(Xyz start, float heading, std::vector<WayPiece> pieces);
  float length() const { return length_; }
  // The point `lateral` to the right of the way's middle, `height` above
  // the ground, at s.
  Xyz point(float s, float lateral = 0, float height = 0) const;
  Xyz forward(float s) const;    // unit, along the way
  Xyz right(float s) const;      // unit, level, to the right of the way
  float heading(float s) const;  // degrees, continuous (no jump at 360)

 private:
  struct Piece {
    float s0, length, turn_radians;
    Xyz start;
    float heading_radians;
  };
  Piece piece_at(float s) const;
  std::vector<Piece> pieces_;
  float length_ = 0;
  Xyz end_;  // where the last piece ends, and its heading there
  float end_heading_ = 0;
};

// A point of the tunnel's cross-section: `lateral` to the right of the way,
// `height` above the road, and its mapping v.
struct ProfilePoint {
  float lateral = 0;
  float height = 0;
  float v = 0;
};

// Vertical walls `half_width` either side of the way, `wall_height` high,
// under a half-ellipse vault rising to `crown`, `vault_segments` across; from
// the right wall's foot, up and over, down to the left wall's foot. The
// walls take v wall_v0 (at the road) to wall_v1 (at the spring of the vault),
// the vault vault_v0 to vault_v1 by its length from either spring to the
// crown and back (so a picture reads the same on both sides). Each spring
// is listed twice, with the wall's v and then the vault's; add_tunnel skips
// the empty piece between them.
std::vector<ProfilePoint> vaulted_profile(float half_width, float wall_height, float crown,
                                          int vault_segments, float wall_v0, float wall_v1, float vault_v0,
                                          float vault_v1);

// The tunnel's shell from s = from to s = to, in rings `step` long (the last
// one shorter), each ring with its own vertices, mapped u 0..1 along each
// ring (a wall picture is `step` long) and the profile's v around; faces
// turned inwards, listed ring by ring from `from` to `to`.
void add_tunnel(MeshDescription& mesh, const GroundWay& way, const std::vector<ProfilePoint>& profile,
                float from, float to, float step);

// The road from s = from to s = to at z = 0, `half_width` either side of
// the way, in cells `step` long and `across` wide; facing up, listed from
// `from` to `to`. Each cell maps u u0 (at the left edge) to u1 (at the
// right edge) and v 0..1 along, so a picture of the road across is `step`
// long.
void add_road(MeshDescription& mesh, const GroundWay& way, float half_width, float from, float to, float step,
              int across, float u0 = 0, float u1 = 1);

// The face of the hill at s (a plane across the way, facing along it, out
// of the tunnel), with the tunnel's profile as its hole: from the profile
// out to a half-ellipse `half_width` either side and `height` high, in
// `rings` bands. Mapped flat: u = lateral / tile, v = v0 + (v1 - v0) x
// height above the road / `height`.
void add_hill_face(MeshDescription& mesh, const GroundWay& way, float s,
                   const std::vector<ProfilePoint>& profile, float half_width, float height, int rings,
                   float tile, float v0, float v1);
