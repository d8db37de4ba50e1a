// The story's people and props: figures made of named meshes on a node
// hierarchy (pelvis, then torso, head and arms above it, legs below it),
// posed by keyframes so that they walk and gesture; the Gem; hanging lamps
// and their cones of light.
//
// A figure is built standing in its rest pose with its feet at the origin,
// facing -y (towards a camera on the -y side looking along +y), z up, arms
// hanging at its sides. Everything is in file coordinates.
//
// Its two pictures are laid out like this (u across, v up, 1.0 a picture):
// - cloth: every part is mapped u once around it, the front (-y) at u 0.5
//   and the seam at the back, and v = height above the feet / the figure's
//   height; so paint vertical folds and side shading across u, and in v
//   the shoes (below 0.05), legs or skirt (to 0.5), a belt near 0.55 and the
//   tunic and sleeves above. The cloak's outside takes u 0..0.5, the staff
//   u 0..0.25; the cape is mapped u 0..1 across it, its outside from the
//   band above v 0.77 at the neck into the tunic's down to v 0.6 at the hem,
//   its lining in the legs' band (v 0.18..0.4). A coat's skirts reach down to v 0.14; a collar takes the band
//   above v 0.86 that nothing else reaches, its outside u 0..0.5 (the back
//   at u 0.25) and its lining u 0.5..1 (the middle at u 0.75).
// - skin: the head from v 0.25 (the neck's foot) to 1 (the crown), u once
//   around with the face centred on u 0.5 (eyes near v 0.75, mouth near
//   v 0.55, hair towards u 0 and 1 and the top); the hands take the plain
//   band v 0.02..0.18. The gaunt head keeps the same places: its pointed
//   chin at v 0.47, mouth near v 0.55, cheekbones at v 0.69, eyes near v
//   0.75, the brow ridge at v 0.82 and a tall bald dome above it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "content/kit/scene_writer.h"

enum class Joint : uint8_t {
  pelvis,  // the root: hips and belt; placed and turned by the figure's keys
  torso,   // chest and shoulders, child of the pelvis
  head,    // child of the torso
  upper_arm_left,
  lower_arm_left,  // forearm and hand, child of the upper arm
  upper_arm_right,
  lower_arm_right,
  thigh_left,  // child of the pelvis
  shin_left,   // shin and foot, child of the thigh
  thigh_right,
  shin_right,
};
constexpr int joint_count = 11;

// Left and right are the figure's own.
constexpr int side_left = 0;
constexpr int side_right = 1;

// The shape of a figure's head.
enum class FigureHead : uint8_t {
  round,  // widest at the brow under a low dome, the chin a little forward (the elders, Orsk, the thief)
  gaunt,  // long and narrow: a pointed chin jutting forward, hollow cheeks under high cheekbones, a
          // heavy brow and a tall bald crown (the villain)
};

struct FigureLook {
  std::string skin;    // material of the head and hands
  std::string cloth;   // material of the body, arms and legs
  float height = 60;   // feet to crown, scene units
  float girth = 1;     // breadth of shoulders and body; 1 is an ordinary build
  bool robe = false;   // a long robe that flares from the waist to the ankles (the elders)
  bool hood = false;   // a hood and a cloak over the shoulders (the thief)
  bool staff = false;  // a staff held upright in the right hand, however the arm moves, and a cape (Orsk)
  // With the hood: the cloak's skirt, below the waist, hangs from the hips as
  // its own part "cloak_low", so it stays down over the legs when the body
  // bends forward instead of tipping up with the chest (16 faces more).
  bool cloak_from_hips = false;
  // For a figure seen close while it bends (the thief, under his cloak): the
  // thighs a quarter slimmer at the hips, so that their tops stay inside the
  // pelvis instead of breaking out through its sides, and the pelvis (of a
  // figure without robe or coat) ending at the waist's joint instead of
  // overlapping the torso, so that where the bent torso meets it their
  // faces sort as the eye sees them.
  bool slim_hips = false;
  // The villain's design (all off for everyone else, whose files stay as they were):
  bool coat = false;    // a long coat: broad squared shoulders, skirts flaring from the belt to the shins
  bool collar = false;  // a high collar flaring round the back of the head, sweeping down to the front
  FigureHead head = FigureHead::round;
};

struct Figure {
  std::string prefix;  // every mesh is named prefix + "." + its part, e.g. "Thief.head"
  FigureLook look;
  std::array<uint16_t, joint_count> nodes{};    // node numbers, indexed by Joint
  std::array<std::string, joint_count> meshes;  // mesh names, indexed by Joint
  std::vector<std::string> extra_meshes;        // hands, hood, cloak, staff: parts that ride on a joint
};

// Adds the figure's meshes to the scene and their nodes to the keyframer
// (the pelvis a child of `parent`, or a root). The nodes get still tracks
// for the rest pose until animate_figure gives them keys. Mesh names must be
// free of the render tags ("prs", "env", "cul", "spc", "sp2"): a figure is
// drawn affine with back faces removed. About 150 to 300 faces: 224 plain,
// 236 robed, 282 hooded (298 with the cloak from the hips), 279 with the
// staff and cape, 294 robed and hooded (349 with all three); the villain's
// coat, collar and gaunt head together 300.
// The parts are "pelvis", "torso", "head", "arm_l" and "arm_r" (upper
// arms), "fore_l", "fore_r", "thigh_l", "thigh_r", "shin_l", "shin_r" (with
// the feet), and the extras "hand_l", "hand_r", "hood", "cloak", "staff",
// "cape" and "collar" (riding on the torso), "cloak_low" (on the pelvis).
// Each joint's mesh has its local axes' origin at the joint, and each node's
// position track holds the joint's place in its parent's frame, so the
// joints turn where they should.
Figure add_figure(SceneDescription& scene, const std::string& prefix, const FigureLook& look,
                  int16_t parent = -1);

// Joint angles in degrees; all 0 is the rest pose.
struct Pose {
  float lean = 0;                      // the torso bends forward (+) or back (-) at the waist
  float twist = 0;                     // the torso turns to the figure's left (+) about the vertical
  float head_turn = 0;                 // the head turns to the figure's left (+)
  float head_nod = 0;                  // the head bows (+) or looks up (-)
  std::array<float, 2> arm_forward{};  // swing forward (+) about the shoulder; 180 points straight up
  std::array<float, 2> arm_out{};      // raise sideways, away from the body (+)
  std::array<float, 2> elbow{};        // the forearm bends forward and up (+)
  std::array<float, 2> hip{};          // the leg swings forward (+)
  std::array<float, 2> knee{};         // the shin bends back (+)
};

// Where the figure stands and how, at one frame.
struct FigureKey {
  uint32_t frame = 0;
  Xyz at;            // the ground point between the feet
  float facing = 0;  // degrees about +z: 0 faces -y, 90 faces +x, 180 faces +y, 270 (or -90) faces -x
  Pose pose;
  float rise = 0;  // the pelvis lifted above its rest height (a walking bob, a jump)
};

// Writes the keys (strictly increasing frames) as the pelvis's position and
// rotation tracks and every other joint's rotation track, replacing any
// earlier ones; a staff gets a track that turns it back by the right arm's
// swing and bend, so it stays upright (its tip up) even in a raised hand.
// Between keys the engine's splines interpolate; a first key after frame 0
// is also held from frame 0 (a spline runs on backwards before its first
// key).
void animate_figure(SceneDescription& scene, const Figure& figure, const std::vector<FigureKey>& keys);

// Keys for walking in a straight line from `from` to `to`, leaving at
// `from_frame` and arriving at `to_frame`, facing the way it goes. A stride
// is two steps; each step has a key with the feet apart (the legs and arms
// swinging in opposition, the pelvis lowered so both feet stay on the
// ground) and one passing (standing on the leading leg, the other lifted
// through), worked out for a figure of the usual height (60). `base` holds
// everything the gait leaves alone (lean, head, elbows). The first and last
// keys stand still in `base`. Join several with hold and gesture keys of
// your own; frames must still increase.
std::vector<FigureKey> walk_keys(uint32_t from_frame, uint32_t to_frame, Xyz from, Xyz to, float stride,
                                 const Pose& base = {});

// The rise that keeps the lower sole on the ground in `pose` (a figure of
// the usual height, 60), as the walks' keys have it: for a figure standing
// or crouching on a floor.
float grounded_rise(const Pose& pose);

// A hide track for every mesh of the figure, extra parts included (the
// figure shows while the track says shown): for figures that enter or leave
// the story. Props attached with attach_to_figure need their own.
void hide_figure(SceneDescription& scene, const Figure& figure, const HideTrack& hide);

// The centre of the right or left hand's grip in the rest pose (file
// coordinates, feet at the origin): build a prop there, then attach it.
Xyz figure_hand(const FigureLook& look, int side);

// Makes an existing mesh (built in the figure's rest pose, feet at the
// origin, with identity local axes: its origin is the point it turns about,
// as move_mesh leaves it) ride on one joint: adds its node as a child of
// that joint and returns the node's number. The mesh keeps its own render
// tags.
uint16_t attach_to_figure(SceneDescription& scene, const Figure& figure, Joint joint,
                          const std::string& mesh_name);

// A cut gem, centred on the origin with its table (flat top) facing +z: a
// crown of `facets` facets around, a girdle of radius `radius` and a
// pavilion down to a point, about 1.3 x radius high; each facet mapped onto
// its own part of the texture so the facets catch different shades: the
// table over the picture's middle, every other facet inside one cell of an
// 8 x 8 grid (so paint each cell a shade of its own).
MeshDescription make_gem(const std::string& name, float radius, int facets, const std::string& material);

// A hanging lamp: a short chain from z = 0 down to a bowl-shaped shade open
// downwards, its rim at z = -drop and radius `shade_radius`, with a glowing
// bulb inside. Mapped for a metal texture with a bright patch at v near 1
// for the bulb: the shade's outside v 0.05..0.3, the chain v 0.3..0.5, the
// shade's inside (lit) v 0.55..0.85, the bulb v 0.9..1; u around.
MeshDescription make_lamp(const std::string& name, float shade_radius, float drop,
                          const std::string& material);

// A cone of light, open at both ends: radius top_radius at z = height (the
// lamp end), bottom_radius at z = 0 (the floor end), `segments` around,
// faces turned outwards. Mapped u 0..1 once around, v 1 at the lamp end and
// 0 at the floor end (the scene turns v into a light level).
MeshDescription make_light_cone(const std::string& name, float top_radius, float bottom_radius, float height,
                                int segments, const std::string& material);
