#pragma once
// The 115 car part slots of a ride and their names. The table is static; the name keys (the
// program-wide UCrc32 key of each name) are filled once at boot by InitCarSlotNameKeys.
#include <cstdint>

constexpr int kNumCarSlots = 115;
// Slots 0..102 carry models; 103..114 are packages and other slots without models.
constexpr int kNumCarModelSlots = 103;

namespace CarSlot {
constexpr int kHood = 78;
constexpr int kSpoiler = 91;
constexpr int kDriver = 66;
constexpr int kWheelFront = 95;
constexpr int kWheelRear = 96;
constexpr int kLivery = 108;
constexpr int kTireFront = 111;
constexpr int kTireRear = 113;
constexpr int kVectorVinyl = 114;
} // namespace CarSlot

struct CarSlotName {
    int32_t id;
    const char* name;
    uint32_t key; // 0 until InitCarSlotNameKeys
};

// Fills the name key of every row (idempotent).
void InitCarSlotNameKeys();
// The name of a slot; null outside 0..114.
const char* GetCarSlotName(int slot);
// The slot of a name (exact, case-sensitive), -1 when none; a null name has none.
int FindCarSlotByName(const char* name);
// The slot whose name key matches, -1 when none (also before the keys are filled).
int FindCarSlotByKey(uint32_t key);
// Whether a part in the slot may be kept across a preset change: HOOD, SPOILER and both wheels.
bool IsKeepablePartSlot(int slot);
