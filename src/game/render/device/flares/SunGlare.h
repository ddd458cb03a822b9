#pragma once
// The sun glare: in the first player's view the sun gets a screen-aligned glare sprite whose
// strength follows how much of the sun is visible. Each frame a small square is drawn at the sun's
// screen position inside an occlusion query; the pixels that passed (read back a frame later)
// divided by the square's area give the visibility used for the glare's alpha. Both sprites are
// one-shot quads handed to the quad sink (the simple draw).
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "host/d3d9/D3D9.h"

#include <cstdint>

class eView;
struct eTextureInfo;

struct SunGlareObject {
    float visibility = 0.0f;
    host::d3d9::IDirect3DQuery9* query = nullptr;
    uint8_t issued = 0;
    uint32_t index = 0;
};
constexpr int kSunGlareObjects = 11;
// The renderer's table of glare objects (the render list passes the first to DrawSunGlare).
SunGlareObject* eSunGlareObjects();

// A sprite description (from the visual look, or built for the query square).
struct SunGlareSprite {
    uint8_t sizeIsMinimum = 0; // 0: the size is raised to at least the caller's minimum
    float alphaFactor = 1.0f;  // negative: its magnitude is the alpha, visibility ignored
    float size = 32.0f;        // pixels at 1280 x 720
    float offsetX = 0.0f, offsetY = 0.0f;
    uint8_t red = 255, green = 255, blue = 255;
    uint16_t baseAngle = 0;
    float rotationFactor = 0.0f;
};

struct SunGlareQuad {
    bVector3 corners[4];
    uint8_t colours[4][4]; // red, green, blue, alpha
};

// One glare entry of the current visual look: enabled value, disabled flag, size, and its sprite.
struct SunGlareLookEntry {
    float enabled = 0.0f;
    uint8_t disabled = 0;
    float size = 0.0f;
    SunGlareSprite sprite;
};

// What the glare reads each frame: the sun position (lighting environment), the haze value, the
// look's four glare entries, the widescreen flag, the query colour.
struct SunGlareInputs {
    bVector4 sunPosition{0.0f, 0.0f, 0.0f, 1.0f};
    float haze = 0.0f;
    SunGlareLookEntry entries[4];
    bool widescreen = true;
    uint8_t queryColour[3] = {255, 255, 255};
};
SunGlareInputs& eGetSunGlareInputs();

// Where the sprites go: a one-shot quad with its texture (the simple draw installs itself; without
// a sink the quads are only counted).
using eSunGlareQuadSink = void (*)(const SunGlareQuad& quad, eTextureInfo* texture, bool queryPass);
void eSetSunGlareQuadSink(eSunGlareQuadSink sink);

// Builds a sprite quad at (x, y) with minimum size m for a target of w x h; returns the quad's
// pixel area. `visibility` and `haze` feed the alpha.
int BuildSunGlareQuad(const SunGlareSprite& sprite, float x, float y, float m, float w, float h, float visibility,
                      float haze, SunGlareQuad* out);

// The occlusion step at screen point (x, y): reads the previous query, then issues a new one
// around the query square. A glare object without a query is skipped (false).
bool MeasureSunVisibility(SunGlareObject& glare, float x, float y, float w, float h);

// The per-frame glare of a view; returns true when the glare quad was drawn.
bool DrawSunGlare(const eView* view, SunGlareObject* glare);

// The glare and query textures ("SUNCOMBINED", "CLEARALPHA"), found by the re-creation.
struct SunGlareTextures {
    eTextureInfo* glare = nullptr;
    eTextureInfo* query = nullptr;
};
SunGlareTextures& eGetSunGlareTextures();
// The device reset's release of the glare queries and the rebuild's re-creation (render thread).
// A reset keeps the glare's textures: finding them walks the texture packs, which the main thread
// loads and reorders meanwhile, so only the start-up (with the main thread waiting) finds them.
void ReleaseSunGlareQueries();
void RecreateSunGlareQueryObjects();
void RecreateSunGlareQueries();

// The sun's screen point in the first player's view: false when the sun is behind the camera.
bool SunScreenPosition(const eView* view, const bVector4& sun, bool widescreen, float* x, float* y);

struct SunGlareStats {
    uint32_t queriesIssued = 0;
    uint32_t glaresDrawn = 0;
    uint32_t skippedWithoutQuery = 0;
};
SunGlareStats& eGetSunGlareStats();
