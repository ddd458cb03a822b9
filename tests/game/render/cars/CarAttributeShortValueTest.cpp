// The car render attributes' reads take only what a value holds: a float and a wheel's 16-byte
// vector, written last in a pack's data with fewer bytes than the read takes, read as the zero
// block (0) and as no vector; the same values at their full size read as stored.
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Instance.h"
#include "game/render/cars/CarShared.h"
#include "tests/game/core/attrib/ShortValueVault.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using attribtest::WordBytes;

const uint32_t kClass = Attrib::StringToKey("car_visuals");
const uint32_t kCar = Attrib::StringToKey("short_car");
const uint32_t kFloatKey = Attrib::StringToKey("probe_float");

std::string Float()
{
    const Attrib::Instance car(Attrib::FindCollection(kClass, kCar), nullptr);
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(CarAttributes::GetFloatOrDefault(&car, kFloatKey)));
    return text;
}

std::string Wheel()
{
    const Attrib::Instance car(Attrib::FindCollection(kClass, kCar), nullptr);
    float v[4] = {-1, -1, -1, -1};
    if (!CarAttributes::GetWheelVector(&car, v, 1))
        return "no vector";
    char text[64];
    std::snprintf(text, sizeof text, "%g %g %g %g", double(v[0]), double(v[1]), double(v[2]), double(v[3]));
    return text;
}

} // namespace

TEST(CarAttributeShortValue, AValueShorterThanTheReadReadsAsAbsent)
{
    const uint32_t wheel = CarAttributes::kWheelVector;
    const uint32_t half = 0x3F000000u; // 0.5f
    attribtest::ExpectShortReads({
        {"a float of two bytes", {kClass, kCar, kFloatKey, "int16_t", 2, {0x00, 0x3F}, false}, Float, "0"},
        {"a float of four bytes", {kClass, kCar, kFloatKey, "float", 4, WordBytes({half}), false}, Float, "0.5"},
        {"wheel vectors of eight bytes", {kClass, kCar, wheel, "Vector2", 8, WordBytes({half, half, half, half}), true},
         Wheel, "no vector"},
        {"wheel vectors of sixteen bytes",
         {kClass, kCar, wheel, "Vector4", 16, WordBytes({0, 0, 0, 0, half, half, half, half}), true}, Wheel,
         "0.5 0.5 0.5 0.5"},
    });
}
