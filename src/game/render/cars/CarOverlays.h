#pragma once
// What a car shows above itself in the first player view: billboards (its icon, its HUD marker
// wiped from the right as its progress grows, the arrow) that grow and rise with the ground
// distance to the camera, stay upright and turn about the vertical to face it, and may spin; and
// the driver's name label, which fades out between 50 and 81.875 Manhattan metres.
#include "game/core/math/bVector.h"

#include <cstdint>

// A billboard's four corners in the world (in order around the quad) and their texture coordinates.
struct CarBillboard {
    bVector3 corner[4]{};
    float uv[4][2] = {};
    bVector3 centre{};
};

namespace CarOverlays {

// The name label's font (a bStringHash of the name) and text scale; its colour is 0x5AFFFF00 + alpha.
constexpr const char* kNameFont = "FONT_MOX_AQUARIUS_MEDIUM48";
constexpr float kNameScale = 0.015f;
constexpr uint32_t kNameColour = 0x5AFFFF00u;

// |a.y - b.y| + |a.x - b.x|.
float GroundDistance(const bVector3& a, const bVector3& b);
// The name label's alpha at Manhattan distance d: 255 below 50, then 255 - (d - 50) x 8; 0 (not
// drawn) from 81.875 on.
int NameLabelAlpha(float d);

struct BillboardInput {
    bVector3 camera{};
    bVector3 body{};             // the composed body position
    float textureWidth = 1.0f, textureHeight = 1.0f;
    float progress = 0.0f;       // 0..1: the share wiped from the right
    float height = 0.5f;         // above the car, before the distance rise
    float iconSize = 0.0f;
    float widthScale = 1.0f, heightScale = 1.0f;
    float spinAngle = 0.0f;      // radians, about the vertical
};
// False when the camera stands straight above the billboard (no side direction).
bool BuildBillboard(const BillboardInput& in, CarBillboard* out);

} // namespace CarOverlays
