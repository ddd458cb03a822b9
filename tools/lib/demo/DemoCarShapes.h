#pragma once
// The shapes of the demo's vehicles: a body mesh per car type, in car space (render axes: x
// forward, y left, z up, the ground at z = 0), sized by the car type's half extents.
//   - a car: the lower body in its paint, the cabin with glass all round under a painted roof,
//     headlights and a grille at the front, tail lights at the back, four wheels (dark tyres with
//     grey rims) under the wheel arches; its proportions by its class (tuners low and short-nosed,
//     muscle cars with a long bonnet, exotics low with the cabin forward, the traffic car a
//     station wagon);
//   - a police car: a black-and-white saloon, a light bar across its roof (red on the left, blue
//     on the right);
//   - the helicopter: a fuselage with a glass nose, a tail boom and fin, skids and a main rotor.
// Every face samples one cell of the car type's paint texture (a 16 x 16 atlas of 4 x 4 texel
// cells, DemoCarPaintTexels), so one mesh entry draws the whole vehicle.
#include "demo/DemoCars.h"
#include "formats/SolidChunkWriter.h"

#include <cstdint>
#include <vector>

namespace nrtools {

// The cells of a car type's paint texture.
enum class DemoCarCell : uint8_t {
    kPaint,
    kGlass,
    kTyre,
    kRim,
    kHeadlight,
    kTaillight,
    kTrim,
    kBarRed,
    kBarBlue,
    kSecondPaint,
    kCount
};
constexpr uint32_t kDemoCarPaintTextureSize = 16;

// The colour of a cell for a car type (A, R, G, B from the high byte).
uint32_t DemoCarCellColour(const DemoCarType& car, DemoCarCell cell);
// The texture's texels: B, G, R, A bytes, row by row.
std::vector<uint8_t> DemoCarPaintTexels(const DemoCarType& car);

struct DemoCarShape {
    std::vector<SolidVertex> vertices;
    std::vector<uint16_t> indices; // a triangle list
};
// `withWindscreen` false leaves the windscreen out, for a car that wears it as a part of its own.
DemoCarShape DemoCarBodyShape(const DemoCarType& car, bool withWindscreen = true);
// The cars whose windscreen is a part of its own (slot WINDOW_FRONT): the player's car. Its model is
// the windscreen pane alone, its texture coordinates running over the whole pane, sampling the
// glass texture "WINDOW_FRONT"; the car's render swaps that for the cracked or the shattered
// glass (texture keys 0x0A155545 and 0x0A155546) as its windscreen takes damage.
bool DemoCarHasWindscreenPart(const DemoCarType& car);
DemoCarShape DemoCarWindscreenShape(const DemoCarType& car);
// The three glass textures (kDemoWindscreenTextureSize square, B, G, R, A texels): intact, the
// glass's own colour; cracked, pale cracks running out from a hit and two rings about it;
// shattered, pale and cloudy, crazed all over.
enum class DemoGlassState : uint8_t { kIntact, kCracked, kShattered };
constexpr uint32_t kDemoWindscreenTextureSize = 64;
constexpr uint32_t kDemoCrackedGlassKey = 0x0A155545u, kDemoShatteredGlassKey = 0x0A155546u;
std::vector<uint8_t> DemoWindscreenTexels(DemoGlassState state);

// Where a car's wheels stand (car space: x forward, y left) and their radius, as the shape draws them.
struct DemoCarWheelPlace {
    float x, y, radius;
};
std::vector<DemoCarWheelPlace> DemoCarWheelPlaces(const DemoCarType& car);
// The height of a car's belt line (the top of its lower body, under the cabin); its headlights and
// tail lights are a band 0.1 to 0.24 m under it.
float DemoCarBeltHeight(const DemoCarType& car);
// Whether the car type is the helicopter.
bool DemoCarIsHelicopter(const DemoCarType& car);

} // namespace nrtools
