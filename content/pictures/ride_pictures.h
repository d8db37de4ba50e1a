// textures\roller1.gif and roller2.gif: the roller-coaster ride's two
// pictures. The ride flies above a tube that winds through space and wraps
// roller1 round it: texture columns run along the tube (the picture repeats
// every two rings), rows run once round it, and coordinates wrap at 256, so
// the track tiles seamlessly both ways. roller2 is copied under every frame
// as the sky. Both share one palette (the show draws the sky with the
// track's): smooth ramps from black to near white, since every frame is
// averaged with the last through a nearest-colour table, and a warm
// near-white at index 157 for the closing messages that neither picture
// uses.
#pragma once

#include <vector>

#include "content/kit/gif_writer.h"

constexpr int ride_track_size = 256;
constexpr int ride_sky_width = 320;
constexpr int ride_sky_height = 200;
// The closing messages' colour; they carry a black (index 0) shadow.
constexpr int ride_text_colour = 157;

// The palette of both pictures.
std::vector<Rgb> ride_palette();

// roller1: two steel running rails over a spine, dark bronze ties rushing
// past, and an amber light band round the tube once a ring; the channel
// braced with steel between the tracks, two tracks round the tube.
IndexedPicture build_ride_track();
// roller2: deep space with stars, the Gem's light at the upper right (the
// messages stand at the left edge) and Zephra lit from its side, its night
// side towards the messages.
IndexedPicture build_ride_sky();
