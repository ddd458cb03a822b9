#pragma once
// The siren attribute class as stored: its key, the parents of its two kinds of sequence
// collections, the step array of a sequence collection, and the thresholds of a collection's
// layout.
#include <cstddef>
#include <cstdint>

namespace Sound {

// The siren attribute class, the parents of its two kinds of sequence collections and the step
// array of a sequence collection.
constexpr uint32_t kSirenClass = 0x103DB465u;
constexpr uint32_t kSirenFarStartParent = 0xB5C2FC0Eu;
constexpr uint32_t kSirenTransitionParent = 0x8C0EFA95u;
constexpr uint32_t kSirenStepArray = 0x5747B4F5u;

// The thresholds of a siren collection (its layout from byte 0x68 on).
struct SirenRecord {
    static constexpr uint32_t kFirstOffset = 0x68;
    static constexpr uint32_t kLayoutEnd = 0xAC;

    float closeStartDistance = 0.0f;
    float audibleDistance = 0.0f;
    float wailSpeed = 0.0f;
    float priority5MinTime = 0.0f;
    float priority5MaxTime = 0.0f;
    float priority4MinTime = 0.0f;
    float priority4MaxTime = 0.0f;
    float wailMinTime = 0.0f;
    float wailMaxTime = 0.0f;
    float yelpMinTime = 0.0f;
    float yelpMaxTime = 0.0f;
    float fadeNearDistance = 0.0f;
    float fadeFarDistance = 0.0f;
    int32_t maxWailing = 0;
    int32_t maxYelping = 0;
    int32_t maxPriority = 0;
    float copsAndRobbersNearDistance = 0.0f;

    // Decodes the fields from a class layout of `size` bytes (little-endian); false, with the
    // record left as it was, when the layout is too short.
    bool FromLayout(const uint8_t* layout, size_t size);
};

// One step of a sequence.
struct SirenStep {
    int32_t pattern = 1;
    float duration = 0.0f;
};
static_assert(sizeof(SirenStep) == 8, "a stored step is {int32 pattern, float seconds}");

} // namespace Sound
