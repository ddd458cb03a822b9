#pragma once
// The front end's art, made from code: the screens' backdrop ("FE_BACKDROP", a night sky over a
// city skyline with lit windows and an orange glow on the horizon), the title's logo ("FE_LOGO",
// "NIGHTRUN" in the demo font's dots, large, orange to red with a dark edge, clear around it) and
// the HUD's panel, 32-bit textures of the front end's bundle; and the movie characters the screens draw them
// and their highlights with (bitmaps, shapes with their host assets).
#include "formats/TextureChunkWriter.h"
#include "formats/frontend/FrontEndContentWriter.h"
#include "formats/fng/FengPackageWriter.h"
#include "formats/mox/MovieImageWriter.h"

#include <cstdint>
#include <vector>

namespace nrtools {

constexpr const char* kDemoBackdropTexture = "FE_BACKDROP";
constexpr const char* kDemoLogoTexture = "FE_LOGO";
constexpr int kDemoBackdropWidth = 256, kDemoBackdropHeight = 128;
constexpr int kDemoLogoWidth = 256, kDemoLogoHeight = 64;
// The logo's glyphs: the font's dots this many texels square, one dot's gap apart.
constexpr int kDemoLogoDot = 5;

// The HUD's panels behind its place, lap and time ("HUD_PANEL", FengPackageWriter.h): a dark,
// translucent box with a light blue rule along its top.
constexpr int kDemoHudPanelWidth = 64, kDemoHudPanelHeight = 32;
// The minimap's panel and the car's arrow on it (FengPackageWriter.h), square textures.
constexpr int kDemoHudMinimapTexels = 64, kDemoHudMinimapArrowTexels = 32;

// The paint picker's hue wheel ("FE_HUE_WHEEL"): a ring of the picker's hue steps, each at full
// saturation and brightness, clear inside and outside it. The texel at the angle t (degrees
// clockwise from the top, as the texture is drawn) shows the colour the picker gives when the
// wheel is turned so that this texel stands under the picker's pointer at the top: the wheel turns
// clockwise by its angle a, so t = 360 - a.
constexpr const char* kDemoHueWheelTexture = "FE_HUE_WHEEL";
constexpr int kDemoHueWheelTexels = 128;
// The ring's inner and outer radius in texels from the texture's centre.
constexpr float kDemoHueWheelInner = 40.0f, kDemoHueWheelOuter = 62.0f;
// The wheel's radius on the stage (its texture drawn this many units from centre to edge).
constexpr float kDemoHueWheelRadius = 100.0f;
// The picker's pointer over the wheel's top.
constexpr uint32_t kDemoHueWheelPointerColour = 0xFFFFFFFFu;

// The textures (B, G, R, A bytes, rows top first).
TexturePackTexture DemoBackdropTexture();
TexturePackTexture DemoLogoTexture();
TexturePackTexture DemoHudPanelTexture();
TexturePackTexture DemoHudMinimapTexture();
TexturePackTexture DemoHudMinimapArrowTexture();
TexturePackTexture DemoHueWheelTexture();
// The picker's colour (0xFFRRGGBB) of the hue step the wheel's angle picks: the step is the whole
// part of |360 - (a mod 360)| x 69 / 360 (0..68), and the steps go round the colour circle in six
// sectors over 70 steps (red, yellow, green, cyan, blue, magenta) at full saturation and
// brightness.
uint32_t DemoHueWheelColour(float wheelAngle);
// The front end's art textures, for the resident pack.
std::vector<TexturePackTexture> DemoFrontEndArtTextures();

// The colours a person sees: the sky's top and the horizon's glow of the backdrop (ARGB), the
// highlight bar's colour at its left end, and the panel's.
constexpr uint32_t kDemoBackdropSkyTop = 0xFF0C1030u;
constexpr uint32_t kDemoHighlightColour = 0xF0B03C10u;
constexpr uint32_t kDemoPanelColour = 0xC0101828u;

// A bitmap character showing the texture.
MovieCharacter DemoBitmapCharacter(const char* texture);
// A shape of the given fills; `bitmap` is the bitmap character its fills use (0: none).
MovieCharacter DemoShapeCharacter(const std::vector<MovieShapeFill>& fills, uint32_t bitmap = 0);

// Fills for the screens: the backdrop over the whole 640 x 480 stage (bitmap character `bitmap`);
// a highlight bar `width` x `height` from (x, y) fading out to the right; a panel (a dark,
// translucent box with a lighter top edge).
std::vector<MovieShapeFill> DemoBackdropFills(uint32_t bitmap);
// The backdrop with a window (x, y, width, height on the stage) left out of it, through which the
// scene behind the screen shows: the same art round the window, each part showing its own cell
// of the texture.
std::vector<MovieShapeFill> DemoBackdropWindowFills(uint32_t bitmap, float x, float y, float width, float height);
std::vector<MovieShapeFill> DemoHighlightFills(float x, float y, float width, float height);
std::vector<MovieShapeFill> DemoPanelFills(float x, float y, float width, float height);
// The logo's fill at (x, y), one texel a unit (bitmap character `bitmap`).
std::vector<MovieShapeFill> DemoLogoFills(uint32_t bitmap, float x, float y);
// The hue wheel's fill, centred on the shape's origin, kDemoHueWheelRadius from centre to edge
// (bitmap character `bitmap`); and the pointer, a short bar across the ring's top with a dark edge.
std::vector<MovieShapeFill> DemoHueWheelFills(uint32_t bitmap);
std::vector<MovieShapeFill> DemoHueWheelPointerFills();

} // namespace nrtools
