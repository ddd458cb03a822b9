#pragma once
// The glows a car shows at the light markers of its models: which marker is which light (its
// kind), the level each is drawn at from the car's light levels (signals pulse, police lights
// strobe and rotate, a police car's white light flickers its headlights), and the pass over a
// car's entries that draws them as flares. Also the car's two scene lights ("HEADLIGHT" and
// "TAILLIGHT") that light the world around it, and the textured beam its headlights throw on the
// road in front of it.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>
#include <vector>

class eModel;

// A light marker found on one of the car's models.
struct CarLightFlare {
    uint32_t key = 0;
    bVector3 position{}; // car space
    bVector3 second{};   // the marker's first axis
    uint8_t kind = 0;
    uint8_t shape = 4; // 2 for the police light kinds 5..7 and 10..12
};

// One of a car's two scene lights.
struct CarSceneLight {
    uint8_t type = 5; // 5 headlight, 3 taillight
    uint8_t bytes[3] = {2, 0, 1};
    char name[34] = {};
    uint32_t colour = 0;
    float cone = 90.0f;
    bVector3 position{}, direction{};
    float scale[2] = {1.0f, 1.0f};
    float value = 0.0f;
    float range = 10.0f;
    uint16_t angle = 0x3000;
};

// The beam quad on the road: four corners in car space, one colour (0xAARRGGBB) for all of them.
struct CarBeamQuad {
    static constexpr float kNear = 3.0f, kFar = 23.0f, kHalfWidth = 4.9f;
    bVector3 corner[4]{};
    float u[4] = {0.0f, 1.0f, 1.0f, 0.0f}, v[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    uint32_t colour = 0;
    uint32_t textureKey = 0; // "2PLAYERHEADLIGHT1"
};

namespace CarLightFlares {

// The kind of a light marker key; -1 for a key that is no light.
int KindOfMarker(uint32_t key);

// The flash functions at time t (the simulation time plus the car's offset).
float LightPulse(float t);
float LightFlicker(float t, int i);
float Strobe(float t, float phase);
float Rotor(float t, int i);

// The light entries of a car's models: the markers of the slots from the last to the first, each
// model's markers in order; the reverse lights only from the first slot (in that order) having one.
void ClassifyLightMarkers(const eModel* const* models, int count, std::vector<CarLightFlare>* out);

// One draw of a car's glows. `levels` are the sixteen light levels (by bit of the light table);
// the red and blue police rows store their strobed level back, so later entries of the group
// multiply again. The kind filter's bit 2 passes only kind 1, bit 1 only kinds 5..12. `draw`
// receives each entry drawn with its level (clamped to 1) and the flare mode; returns the count.
using FlareDrawFn = void (*)(void* context, const CarLightFlare& entry, float level, int mode);
int DrawEntries(std::vector<CarLightFlare>* entries, float levels[16], int renderClass, float fade, float t,
                int kindFilter, bool nearTest, FlareDrawFn draw, void* context);

// The scene lights: named "<car>:HEADLIGHT" and "<car>:TAILLIGHT" (at most 33 characters).
void InitSceneLights(CarSceneLight lights[2], const char* carName, uint32_t headlightColour);
// Facing the car's forward axis (the taillight backward), 2.2 m out from the car's position.
void UpdateSceneLights(CarSceneLight lights[2], const bMatrix4& world);

// The beam of a car at that world matrix seen from the camera; false when it is not drawn (from
// 110 m, or beyond 50 m from behind). Red, green and blue are 3 x the headlight colour's, clamped.
bool BuildHeadlightBeam(const bMatrix4& world, const bVector3& camera, uint32_t headlightColour, CarBeamQuad* out);

} // namespace CarLightFlares
