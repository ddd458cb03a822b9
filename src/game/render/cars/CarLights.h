#pragma once
// The car light table (the sixteen single lights and six groups, by bit, name and model marker key),
// the light levels a car's glows are drawn at from its on and off masks, and the fades of what is
// drawn over and in front of a car: the headlight beam on the road and the driver's name label.
#include <cstdint>

struct CarLightEntry {
    uint32_t bit;
    uint32_t nameKey; // the attribute key of the name
    const char* name;
    uint32_t markerKey; // 0 for a group
};

namespace CarLights {

constexpr int kSingleLights = 16;
constexpr int kEntries = 22;

// The 22 entries followed by an end entry (bit 0, empty name).
const CarLightEntry* Table();
// The bit of a light given the attribute key of its name; 0 when it is not in the table.
uint32_t BitOfNameKey(uint32_t nameKey);

// Levels by light (index = bit number of the light): headlights 1, brake lights start + 16, the
// centre brake light 16, reverse lights 17, signals 16, cop lights 1; an off bit wins over its on
// bit. Cars of render class 2 start their headlights at 0.2 and brake lights at 0.5.
void ComputeLevels(uint32_t onMask, uint32_t offMask, int renderClass, float levels[kSingleLights]);

// The beam's alpha at a camera distance: 255 up to 90 m, fading to nothing at 110 m; -1 when it is
// not drawn at all (from 110 m, or beyond 50 m when the camera sits behind the beam).
int BeamAlpha(float distance, float facing);

} // namespace CarLights
