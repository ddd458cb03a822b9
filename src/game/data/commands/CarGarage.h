#pragma once
// The garage changes the car commands and the front-end vehicle values make to the player car
// database: copying a car into a new customisable car, removing a customisable car, and the front
// end's current and default cars.
#include "game/data/dal/FEPlayerCarDB.h"

#include <cstdint>

namespace CarGarage {

constexpr uint32_t kCareerMask = 0xF0002;      // customisable career cars
constexpr uint32_t kSecondGroupMask = 0xF0040; // the second customisable group (flag bit 0x40)
constexpr uint32_t kPresetBonusMask = 0xF0010;
constexpr uint32_t kSecondGroupBit = 0x40;
constexpr uint32_t kNoBasePriceBit = 0x20;
constexpr uint32_t kStockBits = 0x18;

// Copies the car `sourceHandle` into a new customisable career car (kind bits 0xF0002) with its
// own customisation and tuning records; the new record, or null when the source is not in the
// database, a record of any kind is not free, or the car limit is reached. Every copy needs fewer
// than 60 customisable cars; a stock source (flag bit 0x8 or 0x10) also needs fewer than 10 cars
// of mask 0xF0100.
FECarRecord* CopyToCustomizable(FEPlayerCarDB& db, int32_t sourceHandle);
// Removes the car `handle` when its flags have `kindMask`: its part list, customisation and
// tuning records are freed (no refund). False when there is no such car.
bool RemoveCar(FEPlayerCarDB& db, int32_t handle, uint32_t kindMask);
// The front end's current car, kept in the database (-1 after a build).
int32_t CurrentCar(const FEPlayerCarDB& db);
void SetCurrentCar(FEPlayerCarDB& db, int32_t handle);
// The default car (the front end's chosen car, value 7006): the first customisable career car,
// else the first preset ride, else the first selectable car; -1 when the garage has none of them.
int32_t DefaultCar(const FEPlayerCarDB& db);

} // namespace CarGarage
