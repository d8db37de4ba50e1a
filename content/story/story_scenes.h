// The story's scene files with their textures: each scene's description,
// its .3ds bytes and every picture it needs, all on one palette per scene
// (the show draws a scene with the palette of the last texture it loads, and
// builds its colour tables from it). Index 0 is black in every palette.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "content/kit/gif_writer.h"
#include "content/kit/scene_writer.h"

struct StoryScene {
  std::string file;  // under scenes/, e.g. "creat.3ds"
  SceneDescription description;
  std::vector<uint8_t> bytes;          // write_3ds(description)
  std::vector<NamedPicture> textures;  // every map file the scene names, and the pictures it loads itself
  std::vector<uint8_t> palette;        // 768 bytes, 6-bit components, shared by all its textures
};

// "creat.3ds": the emblem "Zephra" assembling in a star-filled dome, with
// "zephr2.gif" for its sides.
StoryScene create_scene();
// "firsts.3ds": the Gem in its temple and its theft. Captions in colour 111.
StoryScene steal_scene();
// "seconds.3ds": the elders' hall under its lamp, the call for Orsk, Orsk's
// oath outside. Captions in colours 107 and 41.
StoryScene meeting_scene();

// "baddy.3ds": the villain behind his console in his control room, the
// stolen Gem pulsing beside him, spreading his hands and gloating. Captions
// in colour 68.
StoryScene villain_scene();
// "baddy2.3ds": the same room, closer: he has turned to a monitor that
// watches a small figure on the bridge, and he leans in; the same textures
// and palette as "baddy.3ds". Captions in colour 68.
StoryScene villain_scene2();
// "hitcar.3ds": the villain's car chased through a lamplit tunnel by
// Orsk's and out into the night; the lights' glow in "flare.gif". Caption in
// colour 74.
StoryScene chase_scene();

// "bridge.3ds": the chasm at dusk; Orsk comes to the edge and crosses the
// rope bridge, a plank breaks and falls, he reaches the far side with the
// villain's tower ahead. Captions in colour 108.
StoryScene bridge_scene();
// "badguy.3ds": Orsk's return to the villain's lair: he climbs to the dais,
// finds the Gem and lifts it; the villain steps out of the dark and demands
// it; Orsk raises it high and its light floods the room. Captions in colours
// 16 (Orsk) and 17 (the villain).
StoryScene return_scene();
// "cred.3ds": the closing shadows: a gold ring and a teal cube turning over
// a stone plate under a light from above, rising and falling past each
// other, each in turn casting its shadow on the plate and on the other;
// the light map in "shad.gif" (light levels 1 and 2, a pool over the plate).
// The closing lines in colour 4.
StoryScene shadows_scene();

// The first act's scenes, in show order: create, steal, meeting.
std::vector<StoryScene> first_act_scenes();

// The second act's scenes, in show order: the villain's two shots, the chase.
std::vector<StoryScene> second_act_scenes();
// The third act's: the bridge, the return.
std::vector<StoryScene> third_act_scenes();

// One scene's file under data/scenes and its pictures under data/textures
// (the folders must exist); throws std::runtime_error when it cannot.
void write_story_scene(const std::filesystem::path& data, const StoryScene& scene);

// The scenes and the logo that follows "create", as the tests and the
// benchmarks lay out the first act, making the folders.
void write_first_act(const std::filesystem::path& data, const std::vector<StoryScene>& scenes);
