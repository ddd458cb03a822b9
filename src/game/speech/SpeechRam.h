#pragma once
// How the speech activity's collision listener names a ram by the player into a voiced police
// car: the kind of ram from the two cars' directions and contact offsets, and the radio line its
// strength calls for (strength 1.0 = an impulse of 100 mph in metres per second).
namespace Speech {

constexpr float kRamStrengthUnit = 44.703f;

enum class RamKind { None, Unclassified, RearEnd, HeadOn, SideSwipe, TBone };

struct RamGeometry {
    float forwardDot = 0.0f;     // dot of the two cars' forward directions
    float lateral[2] = {};       // each car's lateral contact offset
    float halfWidth[2] = {};     // each car's half-width
    float closingSpeed[2] = {};  // first (the rammer), second
    float rammerFront = 0.0f;    // the rammer's contact offset along its length
    float rammerHalfLength = 0.0f;
    float rammedRear = 0.0f;     // the rammed car's contact offset along its length
    float rammedHalfLength = 0.0f;
    float sideOffset = 0.0f;     // the rammed car's side offset at the contact
    float sideHalfWidth = 0.0f;
};

RamKind ClassifyRam(const RamGeometry& g);

struct RamLine {
    int slot = 0; // the voice actor's line slot; 0 says nothing
    const char* event = nullptr;
    int variant = 0; // 1 or 2 for the kind-specific lines, 0 for the others
};

// 0.15 < s <= 0.5: the kind's line with variant 1 (nothing for an unclassified ram);
// 0.5 < s <= 0.75: the kind's line with variant 2, or "InterruptRam"; above 0.75
// "InterruptRamHigh"; 0.15 or less, or no ram, nothing.
RamLine RamLineFor(RamKind kind, float strength);

} // namespace Speech
