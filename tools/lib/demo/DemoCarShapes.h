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
DemoCarShape DemoCarBodyShape(const DemoCarType& car);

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
