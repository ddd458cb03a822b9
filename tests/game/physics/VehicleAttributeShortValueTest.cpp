// The vehicle attributes' reads take only what a value holds: a name pointer, a 32-bit word and a
// reference's collection key, each written last in a pack's data with fewer bytes than the read
// takes, read as absent (no name, 0); the same values at their full size read as stored.
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Instance.h"
#include "game/physics/VehicleParams.h"
#include "tests/game/core/attrib/ShortValueVault.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using attribtest::WordBytes;

const uint32_t kClass = Attrib::StringToKey("pvehicle");
const uint32_t kCar = Attrib::StringToKey("short_car");
const uint32_t kKey = Attrib::StringToKey("probe_value");

Attrib::Instance Car() { return Attrib::Instance(Attrib::FindCollection(kClass, kCar), nullptr); }

} // namespace

TEST(VehicleAttributeShortValue, AValueShorterThanTheReadReadsAsAbsent)
{
    const auto name = [] { return std::string(VehicleAttributes::NameString(Car(), kKey) ? "a name" : "no name"); };
    const auto word = [] { return std::to_string(VehicleAttributes::Word(Car(), kKey)); };
    const auto referenceKey = [] { return std::to_string(VehicleAttributes::ReferenceKey(Car(), kKey)); };
    attribtest::ExpectShortReads({
        {"a name pointer of four bytes", {kClass, kCar, kKey, "uint32_t", 4, WordBytes({0x11111111u}), false}, name,
         "no name"},
        {"a word of one byte", {kClass, kCar, kKey, "uint8_t", 1, {0x7E}, false}, word, "0"},
        {"a word of two bytes", {kClass, kCar, kKey, "uint16_t", 2, {0x7E, 0x7E}, false}, word, "0"},
        {"a word of four bytes", {kClass, kCar, kKey, "uint32_t", 4, WordBytes({0x12345678u}), false}, word,
         std::to_string(0x12345678u)},
        {"a reference of four bytes", {kClass, kCar, kKey, "Attrib::RefSpec", 4, WordBytes({0x11u}), false},
         referenceKey, "0"},
        {"a reference of eight bytes", {kClass, kCar, kKey, "Attrib::RefSpec", 8, WordBytes({0x11u, 0x22u}), false},
         referenceKey, "0"},
        {"a reference of twelve bytes",
         {kClass, kCar, kKey, "Attrib::RefSpec", 12, WordBytes({0x11u, 0x22u, 0}), false}, referenceKey, "34"},
    });
}
