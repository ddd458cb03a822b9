// The driving camera settings' reads take only what a value holds: an integer of three bytes, a
// reference of four and a curve type of eight bytes, each written last in a pack's data, read as
// absent (0, no collection, no curve); values of their full size read as stored.
#include "game/camera/driving/CameraSettings.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Instance.h"
#include "tests/game/core/attrib/ShortValueVault.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using attribtest::WordBytes;

const uint32_t kClass = Attrib::StringToKey("camera");
const uint32_t kRecord = Attrib::StringToKey("short_camera");
const uint32_t kKey = Attrib::StringToKey("probe_value");

Attrib::Instance Settings() { return Attrib::Instance(Attrib::FindCollection(kClass, kRecord), nullptr); }

} // namespace

TEST(DriveCameraShortValue, AValueShorterThanTheReadReadsAsAbsent)
{
    const auto integer = [] { return std::to_string(DriveCamAttrib::Int(Settings(), kKey)); };
    const auto reference = [] { return std::to_string(DriveCamAttrib::Reference(Settings(), kKey)); };
    const auto curve = [] { return std::string(DriveCamAttrib::CurveAt(Settings(), kKey) ? "a curve" : "no curve"); };
    attribtest::ExpectShortReads({
        {"an integer of three bytes", {kClass, kRecord, kKey, "int24", 3, {0x7E, 0, 0}, false}, integer, "0"},
        {"an integer of two bytes", {kClass, kRecord, kKey, "int16_t", 2, {0x7E, 0}, false}, integer, "126"},
        {"an integer of four bytes", {kClass, kRecord, kKey, "int32_t", 4, WordBytes({0x12345678u}), false}, integer,
         std::to_string(0x12345678)},
        {"a reference of four bytes", {kClass, kRecord, kKey, "Attrib::RefSpec", 4, WordBytes({0x11u}), false},
         reference, "0"},
        {"a reference of twelve bytes",
         {kClass, kRecord, kKey, "Attrib::RefSpec", 12, WordBytes({0x11u, 0x22u, 0}), false}, reference, "34"},
        {"a curve type of eight bytes", {kClass, kRecord, kKey, "Curve", 8, WordBytes({0, 0}), false}, curve,
         "no curve"},
    });
}
