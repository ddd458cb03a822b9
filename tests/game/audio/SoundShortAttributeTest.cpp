// The sound side's reads of attribute values take only what a value holds: a reverb zone's
// preset reference, a horn pattern's steps, a traffic car's horn types and a siren sequence's
// steps, each written last in a pack's data with fewer bytes than the reader takes, read as absent
// (no preset, no steps, the horn type in turn); the same values at their full size read as stored.
#include "game/audio/AudioMapZones.h"
#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/audio/siren/SirenLogic.h"
#include "game/audio/siren/SirenRecord.h"
#include "game/audio/world/TrafficHorn.h"
#include "game/core/attrib/AttribKey.h"
#include "tests/game/core/attrib/ShortValueVault.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using attribtest::AfterValue;
using attribtest::OneValue;

constexpr uint32_t kCollection = 0x0C011EC7u;
constexpr uint32_t kZoneClass = 0x20E0A11Eu;
constexpr uint32_t kZonePreset = 0x0BE5E701u;

using attribtest::WordBytes;

// Packs each pair into eight bytes, the word first and the float's bits after it, in the machine's
// own byte order. Two pairs such as {1, 0.5f} and {0, 0.25f} give 16 bytes.
std::vector<uint8_t> Steps(std::initializer_list<std::pair<uint32_t, float>> steps)
{
    std::vector<uint8_t> out;
    for (const auto& [first, seconds] : steps) {
        uint8_t bytes[8];
        std::memcpy(bytes, &first, 4);
        std::memcpy(bytes + 4, &seconds, 4);
        out.insert(out.end(), bytes, bytes + 8);
    }
    return out;
}

// What a person would see of each read: the key, the steps, the horn type, as text.
std::string HornSteps(uint32_t key)
{
    // Starts with one default step, so a read that leaves the vector untouched shows up as a step
    // in the text instead of passing for "no steps".
    std::vector<HornStep> steps{HornStep{}};
    // A pattern that is not found gives its own text, so a missing collection cannot be mistaken
    // for a pattern whose steps read as absent.
    if (!HornPatternData().Pattern(key, &steps))
        return "no pattern";
    std::string out;
    for (const HornStep& s : steps)
        out += std::to_string(s.on) + "/" + std::to_string(s.duration) + " ";
    return out.empty() ? "no steps" : out;
}

std::string SirenSteps()
{
    Sound::SirenRecord record;
    // Filled beforehand for the same reason as in HornSteps: an empty result proves that the read
    // cleared it.
    std::vector<Sound::SirenStep> steps{Sound::SirenStep{}};
    if (!Sound::SirenData().Sequence(0, 0, &record, &steps))
        return "no sequence";
    std::string out;
    for (const Sound::SirenStep& s : steps)
        out += std::to_string(s.pattern) + "/" + std::to_string(s.duration) + " ";
    return out.empty() ? "no steps" : out;
}

int32_t HornTypeOfACarWith(const Attrib::Collection* attributes)
{
    // Horn types given in turn depend on counters shared between cars. Resetting them makes each
    // call start from the same place, so the fallback is 0 whichever rows ran before.
    TrafficHornSound::ResetCounters();
    static const SndTypeInfo hornRecord{SndObjectCode(3, 2), "SFXObj_TrafficHorn", nullptr, nullptr};
    static const SndTypeInfo stateRecord{SndStateCode(3, 0), "CSTATE_TrafficCar", nullptr, nullptr};
    CSTATE_TrafficCar state(&stateRecord);
    QvX_CarState car(nullptr, 3, 42, 42);
    car.Attributes = attributes;
    // The state is attached by hand, without a manager; InitSFX on the horn then finds the car's
    // attributes through it.
    state.Car = &car;
    state.attached = 1;
    SFXObj_TrafficHorn horn(&hornRecord);
    horn.state = &state;
    horn.InitSFX();
    // Locals are destroyed in reverse order, so the car goes before the state; clearing the link
    // keeps the state from holding a pointer to a destroyed car.
    state.Car = nullptr;
    state.attached = 0;
    return horn.HornType;
}

} // namespace

TEST(SoundShortAttribute, AValueShorterThanTheReadReadsAsAbsent)
{
    const uint32_t steps = HornPatternData::kSteps;
    const uint32_t hornTypes = SFXObj_TrafficHorn::kHornTypeList;
    // The collection is looked up inside the lambda, at the moment of the read, and not while the
    // table below is being built; the same holds for hornType.
    const auto zone = [] {
        return std::to_string(Sound::ZoneKeyAttribute(Attrib::FindCollection(kZoneClass, kCollection), kZonePreset));
    };
    const auto hornType = [] {
        return std::to_string(HornTypeOfACarWith(Attrib::FindCollection(0xCA7CA7CAu, kCollection)));
    };
    // The number after the type name is the size of one element, not of the whole value: the
    // one-byte horn types store {3, 3} as two elements. A reference of twelve bytes yields its
    // second word, 0x7E7E7E7E, while one of four bytes has no second word and reads as 0. The same
    // four bytes under the type uint32_t are a plain key and read as stored, so the type name
    // matters as well as the size. Expected floats carry six decimals because std::to_string
    // prints them so.
    attribtest::ExpectShortReads({
        {"a zone's preset reference of four bytes",
         {kZoneClass, kCollection, kZonePreset, "Attrib::RefSpec", 4, WordBytes({0x11111111u}), false}, zone, "0"},
        {"a zone's preset reference of twelve bytes",
         {kZoneClass, kCollection, kZonePreset, "Attrib::RefSpec", 12, WordBytes({0x11111111u, 0x7E7E7E7Eu, 0}), false},
         zone, std::to_string(0x7E7E7E7Eu)},
        {"a zone's preset key of four bytes",
         {kZoneClass, kCollection, kZonePreset, "uint32_t", 4, WordBytes({0x12345678u}), false}, zone,
         std::to_string(0x12345678u)},
        {"horn steps of four bytes",
         {HornPatternData::kClass, kCollection, steps, "HornStep", 4, WordBytes({1, 0}), true},
         [] { return HornSteps(kCollection); }, "no steps"},
        {"horn steps of eight bytes",
         {HornPatternData::kClass, kCollection, steps, "HornStep", 8, Steps({{1, 0.5f}, {0, 0.25f}}), true},
         [] { return HornSteps(kCollection); }, "1/0.500000 0/0.250000 "},
        {"a car's horn types of one byte", {0xCA7CA7CAu, kCollection, hornTypes, "int32_t", 1, {3, 3}, true}, hornType,
         "0"},
        {"a car's horn types of four bytes", {0xCA7CA7CAu, kCollection, hornTypes, "int32_t", 4, WordBytes({3, 3}), true},
         hornType, "3"},
        {"siren steps of four bytes",
         {Sound::kSirenClass, kCollection, Sound::kSirenStepArray, "SirenStep", 4, WordBytes({2, 2}), true}, SirenSteps,
         "no steps"},
        {"siren steps of eight bytes",
         {Sound::kSirenClass, kCollection, Sound::kSirenStepArray, "SirenStep", 8, Steps({{2, 1.5f}}), true},
         SirenSteps, "2/1.500000 "},
    });
}
