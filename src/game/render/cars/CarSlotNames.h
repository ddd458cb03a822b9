#pragma once
// The 115 car part slots of a ride and their names. The table is static; the name keys (the
// program-wide UCrc32 key of each name) are filled once at boot by InitCarSlotNameKeys.
#include <cstdint>

constexpr int kNumCarSlots = 115;
// Slots 0..102 carry models; 103..114 are packages and other slots without models.
constexpr int kNumCarModelSlots = 103;

namespace CarSlot {
constexpr int kExhaustTipsCenter = 69;
constexpr int kExhaustTipsLeft = 70;
constexpr int kExhaustTipsRight = 71;
constexpr int kFenderFrontLeft = 72;
constexpr int kFenderFrontRight = 73;
constexpr int kBody = 8;
constexpr int kHood = 78;
constexpr int kLicensePlate = 79;
constexpr int kWindowFront = 97;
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

// Part groups: 101 ids 0..100, each with a name and its UCrc32 key (filled by
// InitCarSlotNameKeys). Several slots share a group (both calipers are BRAKE, the wide-body damage
// slots the group of the part they replace).
constexpr int kNumCarPartGroups = 101;
// The group of a slot; -1 outside 0..114.
int GetCarPartGroup(int slot);
// The name of a group, null outside 0..100.
const char* GetCarPartGroupName(int group);
// The UCrc32 key of a group's name (0 before the keys are filled or outside 0..100).
uint32_t GetCarPartGroupKey(int group);
// The name a slot's part list carries in a car's attributes: the slot name, or its lower-case
// attribute name for the nine slots that have one; null outside 0..114.
const char* GetCarSlotAttributeName(int slot);
