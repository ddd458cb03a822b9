#pragma once
// Which of the body's 25 zones an impact struck and how hard: each zone's share of the hit from
// the other object's box projected onto the zone, the closing speed across the zone through the
// zone's speed-to-damage curve, and a fall-off by depth from the deepest zone.
#include "game/core/math/bMatrix.h"
#include "game/damage/ZoneDamage.h"

#include <cstdint>

class Curve;

// A zone of the body: four corners and an outward normal in body space.
struct DamageZone {
    float corners[4][3] = {};
    float normal[3] = {0, 0, 0};
};

// A box in world space: its three axes (rows of `axes`, unit length), centre and half sizes.
struct OrientedBox {
    float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float centre[3] = {0, 0, 0};
    float half[3] = {0, 0, 0};
};

// What the damage system reads of a collision: kind 1 between two simulated objects, 2 against
// the world; the relative velocity; the two sides' handles, vectors and scalars; the box of the
// side that is not this car; and whether that side is an object other than a vehicle, with its
// strength value.
struct ImpactRecord {
    uint32_t kind = 2;
    float contact[3] = {0, 0, 0};
    float normal[3] = {0, 0, 0};
    float relativeVelocity[3] = {0, 0, 0};
    uint32_t handleA = 0, handleB = 0;
    float sideVector[2][3] = {};
    float sideScalar[2] = {0, 0};
    OrientedBox otherBox;
    bool otherIsObject = false;
    float otherObjectValue = 0.0f;
    // Per side, how the side leaves impact elements: 1 a box, 2 a sphere (of `otherRadius`
    // about the other box's centre).
    uint8_t surfaceKind[2] = {1, 1};
    float otherRadius = 0.0f;
    // The other side is a vehicle whose damage bounds are not available: no zone damage.
    bool otherBoxMissing = false;
};

// One kind of vehicle's damage data: per zone 0-13 the speed (mph) to damage curve and the
// threshold record (floats 0-2: the speeds of levels 1-3; 4-7: light and glass thresholds).
struct DamageCollection {
    const Curve* curves[14] = {};
    float records[14][8] = {};
    float latchStrength = 0.0f;
    // An object's strength value below `objectLow` spares the attachments of a strong hit, above
    // `objectHigh` counts whole (the damage class's defaults).
    float objectLow = 0.0f;
    float objectHigh = 0.0f;
    float carTuning = 0.0f; // the car's value that objects' strengths are measured against

    // The attribute index of a zone (zones above 13 read their mirror), -1 for none.
    static int AttributeZone(int zone);
    float Damage(int zone, float mph) const;
    // The zone's level thresholds {T1, T1, T2, T3}: its curve at the three threshold speeds.
    void LevelThresholds(int zone, float out[4]) const;
    // Floats 5-8 of the zone's record (1-based), the light and glass thresholds.
    void GlassThresholds(int zone, float out[4]) const;
};

constexpr float kMetresPerSecondToMph = 2.236989974975586f;

// The share of the hit each zone takes (`share`), whether the hit is centred on the front zone
// and how far off centre. `body` is the car's world matrix (rows: axes, then position); the
// zones 12, 13 and 24 count only when `upsideDown`.
void ComputeZoneImpacts(const ImpactRecord& record, bool thisIsSideA, const bMatrix4& body,
                        const DamageZone zones[kDamageZoneCount], const DamageCollection& collection, bool upsideDown,
                        float share[kDamageZoneCount], bool& centred, float& offset);

// The car lies on its roof: its up axis points down.
inline bool IsUpsideDown(const bMatrix4& body) { return body.At(1, 1) < 0.0f; }

// Blends two rigid matrices row by row and makes the axes orthonormal again; t <= 0 gives a and
// t >= 1 gives b.
bMatrix4 InterpolateMatrix(const bMatrix4& a, const bMatrix4& b, float t);
