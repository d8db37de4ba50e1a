// Cars for the story scenes: a body (a lower hull and a cabin, each a side
// outline extruded across the car), four wheels that turn and two headlights
// that go where the car goes, on a node hierarchy (the body the root, the
// wheels and the headlights its children), driven by keys of place and
// heading.
//
// A car is built with its footprint's centre at the origin, on the ground
// (z = 0), nose towards +y, its right side towards +x. Everything is in file
// coordinates.
//
// Its picture takes half of a car atlas (u from look.u0 to look.u0 + 0.5,
// so two cars share one material), in rows of v (0 at the bottom):
//   0 .. 0.25       the body's flanks, u along the car from the tail to the nose,
//                   v from the ground up to look.height (paint the wheel arches
//                   dark where the wheels stand: 0.22 and 0.78 of the length)
//   0.25 .. 0.375   upper surfaces (bonnet, deck, roof), u across, v along
//   0.375 .. 0.5    the nose (lamps and grille), u across, v up to the hull's top
//   0.5 .. 0.625    the tail (tail lights), u across, v up to the hull's top
//   0.625 .. 0.75   the cabin's side windows, u along, v up the cabin
//   0.75 .. 0.8125  the windscreen and rear window, u across, v up the cabin
//   0.8125 .. 0.875 the underside (u across, v along) and the tyres' tread
//                   (u round the tyre, v across it)
//   0.875 .. 1      the wheel's hub, a disc over the square u0 .. u0 + 0.125
// Across the car u runs unmirrored as seen from outside (on the nose from the
// car's right to its left, on the tail from its left to its right).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "content/kit/scene_writer.h"

// A side outline point: y along the car (+ towards the nose), z up.
struct SidePoint {
  float y = 0;
  float z = 0;
};

struct CarLook {
  std::string material;  // the car atlas
  float u0 = 0;          // where this car's half of the atlas starts: 0 or 0.5
  float length = 80;
  float width = 34;
  float height = 22;  // of the roof above the ground (the flanks' v scale)
  // Convex outlines, counter-clockwise seen from the car's right (+x) side:
  // the hull at the full width, the cabin narrower on top of it.
  std::vector<SidePoint> hull;
  std::vector<SidePoint> cabin;
  float cabin_width = 28;
  bool spoiler = false;  // a wing over the tail on two struts
  float wheel_radius = 7;
  float wheel_width = 6;
  float headlight_height = 9;   // where the headlights' lights stand, just ahead of the nose
  float headlight_spread = 11;  // each headlight's distance from the middle
  // Frames a wheel takes to turn once: slower than it would roll (at the
  // chase's speeds a true turn takes under three frames, and strobes).
  uint32_t wheel_turn_frames = 6;
};

// A low wedge: sharp nose, raked cabin set back, a wing over the tail.
CarLook angular_car(const std::string& material, float u0);
// A rounded saloon: curved nose and tail, a taller cabin.
CarLook rounded_car(const std::string& material, float u0);

struct Car {
  std::string prefix;
  CarLook look;
  std::string body;  // the mesh: prefix + ",prs" (drawn perspective-correct)
  uint16_t body_node = 0;
  std::array<std::string, 4> wheels;  // prefix + "W1".."W4": right front, left front, right rear, left rear
  std::array<uint16_t, 4> wheel_nodes{};
  std::array<std::string, 2> headlights;  // omni lights prefix + "L1" (right), "L2" (left)
  std::array<uint16_t, 2> headlight_nodes{};
};

// Adds the car's meshes, its lights and their nodes (the body a child of
// `parent`, or a root), with still tracks at the origin until drive_car.
// The prefix is at most 5 characters (names in the file hold 10). The wheels
// spin all the time, forwards, once every look.wheel_turn_frames frames.
// About 300 faces: the flanks and rims in narrow pieces, so that the
// show's sort by each face's middle depth draws them in the right order.
Car add_car(SceneDescription& scene, const std::string& prefix, const CarLook& look, int16_t parent = -1);

// Where the car is at one frame: the ground point under its middle, and its
// heading in degrees about +z (0 nose along +y, 90 along -x).
struct CarKey {
  uint32_t frame = 0;
  Xyz at;
  float heading = 0;
};

// Writes the keys (strictly increasing frames; a first key after frame 0 is
// held from frame 0) as the body's position and rotation tracks.
void drive_car(SceneDescription& scene, const Car& car, const std::vector<CarKey>& keys);

// Whether the car's body (the hull, the cabin and the wing; not the wheels
// or the struts) stands between `eye` and `at`, both in the car's own frame.
bool body_hides(const CarLook& look, Xyz eye, Xyz at);
