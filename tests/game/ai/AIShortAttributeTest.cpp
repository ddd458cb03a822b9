// The AI's reads of attribute values take only what a value holds: the highway sequences'
// difficulty, a vehicle's steering kind, a tuning's goal settings and a pursuit level's values,
// each written last in a pack's data with fewer bytes than the read takes, read as absent (a
// difficulty of 0, steering kind 0, no goal settings, 0); the same values at their full size read
// as stored.
#include "game/ai/AIPursuitLevel.h"
#include "game/ai/AITrafficManager.h"
#include "game/ai/AITuning.h"
#include "game/core/attrib/AttribKey.h"
#include "tests/game/ai/AITrafficManagerTestSupport.h"
#include "tests/game/core/attrib/ShortValueVault.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using attribtest::WordBytes;

const uint32_t kRecord = Attrib::StringToKey("short_record");
const uint32_t kClass = Attrib::StringToKey("probe_class");
const uint32_t kValue = Attrib::StringToKey("probe_value");

// The sequence the highway traffic takes for difficulty 0: the record (whose difficulty reads as
// 0 when absent) or the default.
std::string SequenceForDifficultyZero()
{
    tmtest::TrafficScope s(nrtools::DemoTraffic(), false);
    s.manager->SetHighwayDifficulty(0);
    return s.F().sequenceKey == kRecord ? "the record" : "the default";
}

Attrib::RefSpec Record() { return Attrib::RefSpec(kClass, kRecord); }

} // namespace

TEST(AIShortAttribute, AValueShorterThanTheReadReadsAsAbsent)
{
    const uint32_t sequences = AITrafficKeys::kSequenceClass, difficulty = AITrafficKeys::kDifficulty;
    const auto steering = [] { return std::to_string(AISteeringKindOf(Attrib::Instance(Record(), nullptr))); };
    const auto goals = [] {
        const AITuning tuning(Record(), nullptr);
        uint32_t key = 0;
        Attrib::RefSpec response;
        const bool found = tuning.GetGoalSettings(1, &key, &response);
        return std::to_string(tuning.GetGoalSettingsCount()) + " settings, the second " +
               (found ? std::to_string(key) + " -> " + std::to_string(response.GetCollectionKey()) : "absent");
    };
    const auto levelInt = [] { return std::to_string(AIPursuitLevel(Record(), nullptr).KeyInt(kValue)); };
    const auto levelFloat = [] { return std::to_string(AIPursuitLevel(Record(), nullptr).KeyFloat(kValue)); };
    attribtest::ExpectShortReads({
        {"a difficulty of one byte", {sequences, kRecord, difficulty, "int32_t", 1, {0x02}, false},
         SequenceForDifficultyZero, "the record"},
        {"a difficulty of four bytes", {sequences, kRecord, difficulty, "int32_t", 4, WordBytes({2}), false},
         SequenceForDifficultyZero, "the default"},
        {"a steering kind of two bytes", {kClass, kRecord, AITuningKeys::kSteeringKind, "int16_t", 2, {3, 0}, false},
         steering, "0"},
        {"a steering kind of four bytes",
         {kClass, kRecord, AITuningKeys::kSteeringKind, "int32_t", 4, WordBytes({3}), false}, steering, "3"},
        {"goal settings of eight bytes",
         {kClass, kRecord, AITuningKeys::kGoalSettings, "GoalSettings", 8, WordBytes({7, 8, 9, 10}), true}, goals,
         "0 settings, the second absent"},
        {"goal settings of sixteen bytes",
         {kClass, kRecord, AITuningKeys::kGoalSettings, "GoalSettings", 16, WordBytes({7, 1, 2, 0, 9, 1, 12, 0}), true},
         goals, "2 settings, the second 9 -> 12"},
        {"a pursuit level's integer of two bytes", {kClass, kRecord, kValue, "int16_t", 2, {5, 0}, false}, levelInt,
         "0"},
        {"a pursuit level's integer of four bytes", {kClass, kRecord, kValue, "int32_t", 4, WordBytes({5}), false},
         levelInt, "5"},
        {"a pursuit level's float of two bytes", {kClass, kRecord, kValue, "int16_t", 2, {0, 0x40}, false}, levelFloat,
         "0.000000"},
        {"a pursuit level's float of four bytes",
         {kClass, kRecord, kValue, "float", 4, WordBytes({0x40400000u}), false}, levelFloat, "3.000000"},
    });
}
