// The engine tuning's reads (the plain one and the reader that keeps the nodes it found) take only
// values that hold a float: a torque split of two bytes and gear ratios of two-byte elements,
// written last in a pack's data, read as absent (0, no ratios) by both; four-byte values read as
// stored by both.
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Instance.h"
#include "game/vehicle/EngineTuning.h"
#include "tests/game/core/attrib/ShortValueVault.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

const uint32_t kClass = Attrib::StringToKey("engine");
const uint32_t kRecord = Attrib::StringToKey("short_engine");

std::string Figures(const EngineTuning& t)
{
    std::string out = "split " + std::to_string(t.torqueSplit) + ", ratios";
    for (int i = 0; i < t.gearRatio.count; ++i)
        out += " " + std::to_string(t.gearRatio.values[i]);
    return out;
}

// What both reads give, or both when they differ.
std::string Read()
{
    const Attrib::Instance record(Attrib::FindCollection(kClass, kRecord), nullptr);
    EngineTuning plain, kept;
    ReadEngineTuning(record, &plain);
    EngineTuningReader reader;
    reader.Read(record, &kept);
    const std::string a = Figures(plain), b = Figures(kept);
    return a == b ? a : "plain: " + a + "; kept nodes: " + b;
}

} // namespace

TEST(EngineTuningShortValue, ValuesShorterThanAFloatReadAsAbsent)
{
    const uint32_t split = Attrib::StringToKey("torque_split"), ratios = Attrib::StringToKey("gear_ratio");
    const uint32_t half = 0x3F000000u, two = 0x40000000u;
    attribtest::ExpectShortReads({
        {"a torque split of two bytes", {kClass, kRecord, split, "int16_t", 2, {0x00, 0x3F}, false}, Read,
         "split 0.000000, ratios"},
        {"a torque split of four bytes", {kClass, kRecord, split, "float", 4, attribtest::WordBytes({half}), false},
         Read, "split 0.500000, ratios"},
        {"gear ratios of two bytes", {kClass, kRecord, ratios, "int16_t", 2, {0x00, 0x40, 0x00, 0x3F}, true}, Read,
         "split 0.000000, ratios"},
        {"gear ratios of four bytes", {kClass, kRecord, ratios, "float", 4, attribtest::WordBytes({two, half}), true},
         Read, "split 0.000000, ratios 2.000000 0.500000"},
    });
}
