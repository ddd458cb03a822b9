#include "game/render/cars/CarSlotNames.h"

#include "game/core/UCrc32.h"

#include <cstring>

namespace {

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

void InitCarSlotNameKeys()
{
    for (CarSlotName& row : gSlots)
        row.key = UCrc32::HashString(row.name);
}

const char* GetCarSlotName(int slot)
{
    return slot >= 0 && slot < kNumCarSlots ? gSlots[slot].name : nullptr;
}

int FindCarSlotByName(const char* name)
{
    if (name == nullptr)
        return -1;
    for (const CarSlotName& row : gSlots)
        if (std::strcmp(row.name, name) == 0)
            return row.id;
    return -1;
}

int FindCarSlotByKey(uint32_t key)
{
    for (const CarSlotName& row : gSlots)
        if (row.key != 0 && row.key == key)
            return row.id;
    return -1;
}

bool IsKeepablePartSlot(int slot)
{
    return slot == CarSlot::kHood || slot == CarSlot::kSpoiler || slot == CarSlot::kWheelFront ||
           slot == CarSlot::kWheelRear;
}
