/*
 * Maps car slot numbers to names, name keys, part groups and attribute names, and finds the slot
 * again from a name or a key. The tables are all indexed by slot or group number, so their order
 * is part of the data. Keys start at zero and are hashed from the names by InitCarSlotNameKeys,
 * which has to run before a lookup by key can succeed; lookups by name or number work without it.
 * Detached parts take the key route: slot key to slot number to one bit in the service packet.
 */
#include "game/render/cars/CarSlotNames.h"

#include "game/core/UCrc32.h"
#include "game/render/public/CarRenderPackets.h"

#include <cstring>

namespace {

// Each row's id equals its position. GetCarSlotName indexes by position while the Find functions
// return the id, so a row inserted or moved without renumbering makes them disagree, and
// kCarSlotGroups has to shift with it. The third field is the name's hash, filled in at run time,
// which is why the table is not const.
CarSlotName gSlots[kNumCarSlots] = {
    {0, "BADGING_BUMPER_SET_FRONT", 0}, {1, "BADGING_BUMPER_SET_REAR", 0},
    {2, "BADGING_FENDER_FRONT_LEFT", 0}, {3, "BADGING_FENDER_FRONT_RIGHT", 0},
    {4, "BADGING_FENDER_REAR_LEFT", 0}, {5, "BADGING_FENDER_REAR_RIGHT", 0},
    {6, "BADGING_TRUNK", 0}, {7, "BASE", 0}, {8, "BODY", 0}, {9, "BODY_DOORLINE", 0},
    {10, "BRAKE_CALIPER_FRONT", 0}, {11, "BRAKE_CALIPER_REAR", 0}, {12, "BRAKE_ROTOR_FRONT", 0},
    {13, "BRAKE_ROTOR_REAR", 0}, {14, "BRAKELIGHT_GLASS_LEFT", 0}, {15, "BRAKELIGHT_GLASS_RIGHT", 0},
    {16, "BRAKELIGHT_LEFT", 0}, {17, "BRAKELIGHT_RIGHT", 0}, {18, "BUMPER_FRONT", 0},
    {19, "BUMPER_FRONT_EXTRA", 0}, {20, "BUMPER_REAR", 0}, {21, "BUMPER_REAR_EXTRA", 0},
    {22, "CHASSIS", 0}, {23, "DAMAGE_BODY", 0}, {24, "DAMAGE_BRAKELIGHT_LEFT", 0},
    {25, "DAMAGE_BRAKELIGHT_RIGHT", 0}, {26, "DAMAGE_BUMPER_FRONT", 0}, {27, "DAMAGE_BUMPER_REAR", 0},
    {28, "DAMAGE_DOOR_LEFT", 0}, {29, "DAMAGE_DOOR_REAR_LEFT", 0}, {30, "DAMAGE_DOOR_REAR_RIGHT", 0},
    {31, "DAMAGE_DOOR_RIGHT", 0}, {32, "DAMAGE_FENDER_FRONT_LEFT", 0}, {33, "DAMAGE_FENDER_FRONT_RIGHT", 0},
    {34, "DAMAGE_HEADLIGHT_LEFT", 0}, {35, "DAMAGE_HEADLIGHT_RIGHT", 0}, {36, "DAMAGE_HOOD", 0},
    {37, "DAMAGE_SIDEMIRROR_LEFT", 0}, {38, "DAMAGE_SIDEMIRROR_RIGHT", 0}, {39, "DAMAGE_TRUNK", 0},
    {40, "DAMAGE_TRUNK901", 0}, {41, "DAMAGE_WIDEBODY", 0}, {42, "DAMAGE_WIDEBODY_BUMPER_FRONT", 0},
    {43, "DAMAGE_WIDEBODY_BUMPER_REAR", 0}, {44, "DAMAGE_WIDEBODY_DOOR_LEFT", 0},
    {45, "DAMAGE_WIDEBODY_DOOR_REAR_LEFT", 0}, {46, "DAMAGE_WIDEBODY_DOOR_REAR_RIGHT", 0},
    {47, "DAMAGE_WIDEBODY_DOOR_RIGHT", 0}, {48, "DAMAGE_WIDEBODY_FENDER_FRONT_LEFT", 0},
    {49, "DAMAGE_WIDEBODY_FENDER_FRONT_RIGHT", 0}, {50, "DAMAGE_WINDOW_FRONT", 0},
    {51, "DAMAGE_WINDOW_FRONT_LEFT", 0}, {52, "DAMAGE_WINDOW_FRONT_RIGHT", 0}, {53, "DAMAGE_WINDOW_REAR", 0},
    {54, "DAMAGE_WINDOW_REAR_LEFT", 0}, {55, "DAMAGE_WINDOW_REAR_RIGHT", 0}, {56, "DECAL_FRONT_WINDOW", 0},
    {57, "DECAL_REAR_WINDOW", 0}, {58, "DOOR_LEFT", 0}, {59, "DOOR_REAR_LEFT", 0}, {60, "DOOR_REAR_RIGHT", 0},
    {61, "DOOR_RIGHT", 0}, {62, "DOORHANDLE_FRONT_LEFT", 0}, {63, "DOORHANDLE_FRONT_RIGHT", 0},
    {64, "DOORHANDLE_REAR_LEFT", 0}, {65, "DOORHANDLE_REAR_RIGHT", 0}, {66, "DRIVER", 0}, {67, "ENGINE", 0},
    {68, "EXHAUST", 0}, {69, "EXHAUST_TIPS_CENTER", 0}, {70, "EXHAUST_TIPS_LEFT", 0},
    {71, "EXHAUST_TIPS_RIGHT", 0}, {72, "FENDER_FRONT_LEFT", 0}, {73, "FENDER_FRONT_RIGHT", 0},
    {74, "HEADLIGHT_GLASS_LEFT", 0}, {75, "HEADLIGHT_GLASS_RIGHT", 0}, {76, "HEADLIGHT_LEFT", 0},
    {77, "HEADLIGHT_RIGHT", 0}, {78, "HOOD", 0}, {79, "LICENSE_PLATE", 0}, {80, "LIGHTBAR", 0},
    {81, "ROLL_CAGE", 0}, {82, "ROOF", 0}, {83, "ROOF_INSIDE", 0}, {84, "ROOFSCOOP", 0}, {85, "SEAT_LEFT", 0},
    {86, "SEAT_RIGHT", 0}, {87, "SIDEMIRROR_LEFT", 0}, {88, "SIDEMIRROR_RIGHT", 0}, {89, "SKIRT_LEFT", 0},
    {90, "SKIRT_RIGHT", 0}, {91, "SPOILER", 0}, {92, "STEERINGWHEEL", 0}, {93, "TRUNK", 0},
    {94, "UNIVERSAL_SPOILER_BASE", 0}, {95, "WHEEL_FRONT", 0}, {96, "WHEEL_REAR", 0}, {97, "WINDOW_FRONT", 0},
    {98, "WINDOW_FRONT_LEFT", 0}, {99, "WINDOW_FRONT_RIGHT", 0}, {100, "WINDOW_REAR", 0},
    {101, "WINDOW_REAR_LEFT", 0}, {102, "WINDOW_REAR_RIGHT", 0}, {103, "BRAKE_PACKAGE", 0},
    {104, "DRIVETRAIN_PACKAGE", 0}, {105, "ENGINE_PACKAGE", 0}, {106, "FORCED_INDUCTION_PACKAGE", 0},
    {107, "INTERIOR", 0}, {108, "LIVERY", 0}, {109, "NITROUS_PACKAGE", 0}, {110, "SUSPENSION_PACKAGE", 0},
    {111, "TIRE_FRONT", 0}, {112, "TIRE_PACKAGE", 0}, {113, "TIRE_REAR", 0}, {114, "VECTORVINYL", 0},
};

} // namespace

namespace {

// The part groups in id order.
const char* const kCarPartGroupNames[kNumCarPartGroups] = {
    "BADGING_BUMPER_SET_FRONT", "BADGING_BUMPER_SET_REAR", "BADGING_FENDER_FRONT_LEFT",
    "BADGING_FENDER_FRONT_RIGHT", "BADGING_FENDER_REAR_LEFT", "BADGING_FENDER_REAR_RIGHT", "BADGING_TRUNK",
    "BASE", "BODY", "BODY_DOORLINE", "BRAKE", "BRAKELIGHT_GLASS_LEFT", "BRAKELIGHT_GLASS_RIGHT",
    "BRAKELIGHT_LEFT", "BRAKELIGHT_RIGHT", "BRAKEROTOR", "BUMPER_FRONT", "BUMPER_FRONT_EXTRA", "BUMPER_REAR",
    "BUMPER_REAR_EXTRA", "CHASSIS", "DAMAGE_BODY", "DAMAGE_BRAKELIGHT_LEFT", "DAMAGE_BRAKELIGHT_RIGHT",
    "DAMAGE_BUMPER_FRONT", "DAMAGE_BUMPER_REAR", "DAMAGE_DOOR_LEFT", "DAMAGE_DOOR_REAR_LEFT",
    "DAMAGE_DOOR_REAR_RIGHT", "DAMAGE_DOOR_RIGHT", "DAMAGE_FENDER_FRONT_LEFT", "DAMAGE_FENDER_FRONT_RIGHT",
    "DAMAGE_HEADLIGHT_LEFT", "DAMAGE_HEADLIGHT_RIGHT", "DAMAGE_HOOD", "DAMAGE_SIDEMIRROR_LEFT",
    "DAMAGE_SIDEMIRROR_RIGHT", "DAMAGE_TRUNK", "DAMAGE_WINDOW_FRONT", "DAMAGE_WINDOW_FRONT_LEFT",
    "DAMAGE_WINDOW_FRONT_RIGHT", "DAMAGE_WINDOW_REAR", "DAMAGE_WINDOW_REAR_LEFT", "DAMAGE_WINDOW_REAR_RIGHT",
    "DECAL_FRONT_WINDOW", "DECAL_REAR_WINDOW", "DOOR_LEFT", "DOOR_REAR_LEFT", "DOOR_REAR_RIGHT", "DOOR_RIGHT",
    "DOORHANDLE_FRONT_LEFT", "DOORHANDLE_FRONT_RIGHT", "DOORHANDLE_REAR_LEFT", "DOORHANDLE_REAR_RIGHT",
    "DRIVER", "ENGINE", "EXHAUST", "EXHAUST_TIPS_CENTER", "EXHAUST_TIPS_LEFT", "EXHAUST_TIPS_RIGHT",
    "FENDER_FRONT_LEFT", "FENDER_FRONT_RIGHT", "HEADLIGHT_GLASS_LEFT", "HEADLIGHT_GLASS_RIGHT",
    "HEADLIGHT_LEFT", "HEADLIGHT_RIGHT", "HOOD", "LIGHTBAR", "PLATES", "ROLL_CAGE", "ROOF", "ROOF_INSIDE",
    "ROOFSCOOP", "SEAT", "SIDEMIRROR_LEFT", "SIDEMIRROR_RIGHT", "SKIRT_LEFT", "SKIRT_RIGHT", "SPOILER",
    "STEERINGWHEEL", "TRUNK", "UNIVERSAL_SPOILER_BASE", "WHEEL", "WHEEL_REAR", "WINDOW_FRONT",
    "WINDOW_FRONT_LEFT", "WINDOW_FRONT_RIGHT", "WINDOW_REAR", "WINDOW_REAR_LEFT", "WINDOW_REAR_RIGHT",
    "BRAKE_PACKAGE", "DRIVETRAIN_PACKAGE", "ENGINE_PACKAGE", "FORCED_INDUCTION_PACKAGE", "INTERIOR", "LIVERY",
    "NITROUS_PACKAGE", "SUSPENSION_PACKAGE", "TIRE", "TIRE_PACKAGE", "VECTORVINYL",
};
// Parallel to kCarPartGroupNames: entry g is the hash of name g, and zero until
// InitCarSlotNameKeys has run.
uint32_t gCarPartGroupKeys[kNumCarPartGroups] = {};

// The group of each slot: the group of its own name, else of the part it stands for.
const int8_t kCarSlotGroups[kNumCarSlots] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 15, 15, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
    27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 80, 8, 16, 18, 46, 47, 48, 49, 60, 61, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 68, 67, 69,
    70, 71, 72, 73, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94,
    95, 96, 97, 98, 99, 98, 100,
};

// Slots whose part list has its own attribute name in a car's attributes.
struct CarSlotAttributeNameRow {
    int slot;
    const char* name;
};
// Searched by slot, so the rows need no order. A slot belongs here only when its attribute name
// differs from its slot name.
const CarSlotAttributeNameRow kCarSlotAttributeNames[] = {
    {87, "side_mirror_left"}, {88, "side_mirror_right"}, {0, "badging_bumper_front"}, {1, "badging_bumper_rear"},
    {92, "steering_wheel"}, {84, "roof_scoop"}, {56, "decal_window_front"}, {57, "decal_window_rear"},
    {114, "vinyl_vector"},
};

} // namespace

// Several slots can share a group: both brake calipers (10 and 11) give 10, BRAKE, and both tires
// (111 and 113) give 98, TIRE. A damage slot may have its own group or fall back to the intact
// part's: DAMAGE_TRUNK (39) gives 37, but DAMAGE_TRUNK901 (40) gives 80, TRUNK. An out-of-range
// slot gives -1, which the two group getters below turn into null and 0.
int GetCarPartGroup(int slot) { return slot >= 0 && slot < kNumCarSlots ? kCarSlotGroups[slot] : -1; }

const char* GetCarPartGroupName(int group)
{
    return group >= 0 && group < kNumCarPartGroups ? kCarPartGroupNames[group] : nullptr;
}

// A result of 0 means either a group out of range or keys not yet built.
uint32_t GetCarPartGroupKey(int group) { return group >= 0 && group < kNumCarPartGroups ? gCarPartGroupKeys[group] : 0; }

const char* GetCarSlotAttributeName(int slot)
{
    // The range is tested first so that a bad slot returns null before the table is searched.
    if (slot < 0 || slot >= kNumCarSlots)
        return nullptr;
    for (const CarSlotAttributeNameRow& row : kCarSlotAttributeNames)
        if (row.slot == slot)
            return row.name;
    // No row of its own, so the slot name serves: slot 78 gives "HOOD", while slot 84 has already
    // returned "roof_scoop".
    return GetCarSlotName(slot);
}

// Fills both key tables from their names. Running it again just writes the same values.
void InitCarSlotNameKeys()
{
    for (CarSlotName& row : gSlots)
        row.key = UCrc32::HashString(row.name);
    for (int g = 0; g < kNumCarPartGroups; ++g)
        gCarPartGroupKeys[g] = UCrc32::HashString(kCarPartGroupNames[g]);
}

const char* GetCarSlotName(int slot)
{
    return slot >= 0 && slot < kNumCarSlots ? gSlots[slot].name : nullptr;
}

// Exact, case-sensitive match against the slot names only; attribute names such as "roof_scoop"
// are not found here.
int FindCarSlotByName(const char* name)
{
    // strcmp must not be given a null pointer.
    if (name == nullptr)
        return -1;
    for (const CarSlotName& row : gSlots)
        if (std::strcmp(row.name, name) == 0)
            return row.id;
    return -1;
}

int FindCarSlotByKey(uint32_t key)
{
    // A zero key marks a row not hashed yet. Without this test, looking up key 0 before
    // InitCarSlotNameKeys would match the first row and return slot 0.
    for (const CarSlotName& row : gSlots)
        if (row.key != 0 && row.key == key)
            return row.id;
    return -1;
}

bool IsKeepablePartSlot(int slot)
{
    // Front and rear wheels are separate slots, and separate groups too (82 and 83), so both are
    // tested.
    return slot == CarSlot::kHood || slot == CarSlot::kSpoiler || slot == CarSlot::kWheelFront ||
           slot == CarSlot::kWheelRear;
}

// The simulation side marks the parts that came off a car by their slots' name keys (it links
// this table alone, not the car render).
bool RenderConn::MarkDetachedPart(Pkt_Car_Service& packet, uint32_t slotKey)
{
    // Key 0 and an unknown key both end up as -1, which the range test below rejects.
    const int slot = slotKey != 0 ? FindCarSlotByKey(slotKey) : -1;
    // Slot 0 is refused along with -1. The upper limit is the model slot count, not kNumCarSlots,
    // so a key can name a real slot and still return false with the packet untouched.
    if (slot < 1 || slot >= kNumCarModelSlots)
        return false;
    // One bit per slot, 32 to a word: slot 18 is bit 18 of word 0, and slot 40 is bit 8 of word 1.
    // The OR keeps parts marked earlier, and marking the same part twice changes nothing but still
    // returns true.
    packet.detachedParts[slot / 32] |= 1u << (slot % 32);
    return true;
}
