// The return's pictures: the villain's and Orsk's own pictures repainted on
// one palette, and the Gem's light flooding the room.
#include "content/story/return/return_pictures.h"

#include <algorithm>
#include <cmath>

#include "content/kit/palette_kit.h"
#include "content/kit/texture_kit.h"
#include "content/story/meeting/meeting_pictures.h"
#include "content/story/villain/villain_pictures.h"

namespace lair {

namespace {

constexpr int size = 256;

IndexedPicture finish(const Image& image) {
  return quantise(image, palette(), true, {caption_orsk, caption_villain});
}

// The pixel rectangle of an atlas part back from its mapping (the inset
// rounded away).
struct Pixels {
  int x0, y0, x1, y1;
};
Pixels pixels_of(const AtlasPart& p) {
  return {int(std::lround(p.u0 * size - 1.5f)), int(std::lround((1 - p.v1) * size - 1.5f)),
          int(std::lround(p.u1 * size + 1.5f)), int(std::lround((1 - p.v0) * size + 1.5f))};
}

// Copies the from rectangle of `source` onto the to rectangle of `atlas`,
// resampled (nearest texel), with `paint` applied to each colour.
template <typename Paint>
void copy_part(Image& atlas, Pixels to, const Image& source, Pixels from, Paint paint) {
  for (int y = to.y0; y < to.y1; ++y)
    for (int x = to.x0; x < to.x1; ++x) {
      const int sx = from.x0 + (x - to.x0) * (from.x1 - from.x0) / (to.x1 - to.x0);
      const int sy = from.y0 + (y - to.y0) * (from.y1 - from.y0) / (to.y1 - to.y0);
      atlas.at(x, y) = paint(source.at(sx, sy));
    }
}
Colour as_is(Colour c) { return c; }

// The Gem's light on the villain's steel: every shade lifted towards a pale
// teal white, the dark panels still readable as panels.
Colour flooded(Colour c) {
  const Colour light{0.78f, 1.0f, 0.94f};
  return mix(c * 1.6f + Colour{0.1f, 0.18f, 0.16f}, light, 0.55f);
}
// Less on the floor, under the captions.
Colour flooded_floor(Colour c) {
  const Colour light{0.55f, 0.78f, 0.76f};
  return mix(c * 1.5f + Colour{0.06f, 0.12f, 0.12f}, light, 0.4f);
}

void paint_doorway(Image& im, Pixels p) {
  const Colour steel{0.32f, 0.36f, 0.42f};
  const float w = float(p.x1 - p.x0), h = float(p.y1 - p.y0);
  fill_rect(im, float(p.x0), float(p.y0), float(p.x1), float(p.y1), steel * 0.8f);
  // The opening's darkness deepens inwards, the frame's inner edge lit.
  for (int y = p.y0 + 6; y < p.y1; ++y)
    for (int x = p.x0 + 6; x < p.x1 - 6; ++x) {
      const float edge = std::min({float(x - p.x0 - 6), float(p.x1 - 6 - x), float(y - p.y0 - 6)}) / (w / 2);
      im.at(x, y) = Colour{0.05f, 0.07f, 0.1f} * std::max(0.0f, 1 - 2.5f * edge);
    }
  frame_rect(im, p.x0 + 5.5f, p.y0 + 5.5f, p.x1 - 5.5f, p.y1 + 3, 0, 1.5f, steel * 1.5f);
  // Rivets down the frame.
  for (float y = p.y0 + 8; y < p.y1; y += h / 6) {
    fill_disc(im, p.x0 + 3, y, 1.2f, steel * 1.8f);
    fill_disc(im, p.x1 - 3, y, 1.2f, steel * 1.8f);
  }
}

// The villain in his own dim room: his black coat would sink into the dark
// doorway behind him, so it is lifted to a cold slate and its crimson trim
// and gold studs brightened.
Colour lit_coat(Colour c) {
  const float grey = (c.r + c.g + c.b) / 3;
  const float red = std::max(0.0f, c.r - std::max(c.g, c.b));  // how much of the crimson is in it
  Colour lifted = c * 1.9f + Colour{0.07f, 0.08f, 0.11f} * (1 - grey);
  lifted.r += 0.35f * red;
  return {std::min(lifted.r, 1.0f), std::min(lifted.g, 1.0f), std::min(lifted.b, 1.0f)};
}
// His pale face and hands a shade paler, so they stand out of the coat.
Colour lit_face(Colour c) {
  const Colour lifted = c * 1.25f + Colour{0.04f, 0.04f, 0.04f};
  return {std::min(lifted.r, 1.0f), std::min(lifted.g, 1.0f), std::min(lifted.b, 1.0f)};
}

// Orsk's half of the meeting's picture on the left, the villain's whole
// picture squeezed into the right and painted with `paint`.
template <typename Paint>
Image halves(const Image& orsk, const Image& villain, Paint paint) {
  Image im(size, size);
  copy_part(im, {0, 0, size / 2, size}, orsk, {size / 2, 0, size, size}, as_is);
  for (int y = 0; y < size; ++y)
    for (int x = size / 2; x < size; ++x) {
      const int sx = 2 * (x - size / 2);
      im.at(x, y) = paint(mix(villain.at(sx, y), villain.at(sx + 1, y), 0.5f));
    }
  return im;
}

// A plate of dark blued steel, bevelled, with a teal inlay inside its edge
// and a brass stud at each corner; its border meets the next plate's.
Image dais_plate(int w) {
  Image im(w, w);
  const float n = float(w);
  for (int y = 0; y < w; ++y)
    for (int x = 0; x < w; ++x) {
      const float grain = tiled_fbm(x / n, y / n, 4, 3, 0.5f, 471);
      const float edge = std::min({float(x), float(y), n - 1 - x, n - 1 - y});
      Colour c = Colour{0.2f, 0.2f, 0.3f} * (0.85f + 0.15f * grain);
      if (edge < 2) c = c * (x < 2 || y < 2 ? 1.25f : 0.6f);  // the bevel, lit from the upper left
      im.at(x, y) = c;
    }
  frame_rect(im, 7, 7, n - 7, n - 7, 0, 1.6f, Colour{0.16f, 0.5f, 0.5f});
  for (float cx : {4.0f, n - 4}) {
    for (float cy : {4.0f, n - 4}) fill_disc(im, cx, cy, 1.8f, Colour{0.85f, 0.65f, 0.3f});
  }
  return im;
}

}  // namespace

std::vector<Rgb> palette() {
  return build_palette({{215, 0.32f, 46},  // steel: the room
                        {350, 0.85f, 24},  // crimson: the villain, warnings
                        {178, 0.8f, 34},   // teal: the Gem and its light
                        {125, 0.7f, 14},   // green: instruments
                        {35, 0.85f, 22},   // amber: lamps, bronze
                        {45, 0.2f, 18},    // the villain's pale skin
                        {0, 0, 24},        // greys: his coat
                        {265, 0.4f, 12},   // violet shadows
                        {100, 0.35f, 20},  // Orsk's tunic
                        {20, 0.5f, 22},    // Orsk's skin
                        {35, 0.35f, 16}},  // leather and timber
                       {{caption_orsk, {255, 236, 170}}, {caption_villain, {255, 168, 150}}});
}

IndexedPicture room_picture() { return finish(villain::room_atlas()); }

IndexedPicture glow_picture() {
  Image atlas = villain::glow_atlas();
  const Image room = villain::room_atlas();
  copy_part(atlas, pixels_of(flooded_wall_part), room, pixels_of(villain::wall_part), flooded);
  copy_part(atlas, pixels_of(flooded_floor_part), room, pixels_of(villain::floor_part), flooded_floor);
  copy_part(atlas, pixels_of(flooded_ceiling_part), room, pixels_of(villain::ceiling_part), flooded);
  const Image plate = dais_plate(64);
  copy_part(atlas, pixels_of(dais_part), plate, {0, 0, 64, 64}, as_is);
  copy_part(atlas, pixels_of(flooded_dais_part), plate, {0, 0, 64, 64}, flooded_floor);
  paint_doorway(atlas, pixels_of(doorway_part));
  // The staff's bronze: the meeting's lamp metal from v 0.08 to 0.28, u 0..0.25.
  copy_part(atlas, pixels_of(staff_part), meeting::light_image(),
            {0, int((1 - 0.28f) * size), size / 4, int((1 - 0.08f) * size)}, as_is);
  return finish(atlas);
}

IndexedPicture cloth_picture() {
  return finish(halves(meeting::robe_image(), villain::coat_image(), lit_coat));
}
IndexedPicture skin_picture() {
  return finish(halves(meeting::skin_image(), villain::face_image(), lit_face));
}

}  // namespace lair
