#pragma once
// The car list and car count commands of the garage screens (car lot, my cars, car select, pink
// slips, showroom) and of the career logic. They read the player car database and the UserData
// table and never change either. Lists are in car-record order (the pink slips in slot order);
// without the player car database a list stays empty.
#include "game/data/dal/DLListCommand.h"

#include <cstdint>

struct FECarRecord;

// One row of every car list.
struct CarListEntry {
    uint32_t nameKey = 0;           // language key of the display name
    uint32_t manufacturerLogo = 0;  // texture keys (FEngHashUpper of the texture name)
    uint32_t modelLogo = 0;
    int32_t price = 0;              // 0 where the list gives none
    int32_t classFlag = 0;          // stock list only
    int32_t reserved = 0;
    int32_t handle = -1;
    int32_t entryKind = 4;
    float tuning = 0.0f;            // customisable list only
};
static_assert(sizeof(CarListEntry) == 36);

// What a list row shows of a car: its display-name key and its two logo keys.
uint32_t CarDisplayNameKey(const FECarRecord& car);
void CarListFillNames(const FECarRecord& car, CarListEntry* entry);
// The class bit of a car class number: 0..3 -> 0x10000 << n, anything else -1.
int32_t CarClassFlag(int32_t carClass);

namespace DALVehicleCommands {

class GetCustomizableCars final : public DLListCommand<CarListEntry> {
public:
    static constexpr int32_t kAllTypes = 4;
    explicit GetCustomizableCars(int32_t type) : carType(type) {}

    int32_t carType;
    uint32_t owner = 0;             // nonzero: only cars of that vehicle key
    uint32_t flagMask = 0xF0002;
    int32_t minTier = 1;
    uint8_t exactTier = 0;
    uint8_t excludeFlagged = 0;

    // Whether the record passes the list's tests.
    bool Selects(const FECarRecord& car) const;

protected:
    void Gather() override;
};

class GetStockCars final : public DLListCommand<CarListEntry> {
public:
    static constexpr uint32_t kNoPriceNameKey = 0xF73D5969;

protected:
    void Gather() override;
};

class GetPinkSlipCars final : public DLListCommand<CarListEntry> {
public:
    static constexpr int kSlots = 6;

protected:
    void Gather() override;
};

class GetCheapestStockCar final : public DLCommandObject {
public:
    static constexpr int32_t kNoPrice = 2147483645;
    void Execute() override;
    int32_t cheapestPrice = kNoPrice;
};

class IsCustomizableCar final : public DLCommandObject {
public:
    IsCustomizableCar(uint32_t key, uint8_t alternate) : nameKey(key), alternateGroup(alternate) {}
    void Execute() override;
    uint32_t nameKey;
    uint8_t alternateGroup;
    uint8_t found = 0;
};

class MaximumCareerCarsReached final : public DLCommandObject {
public:
    explicit MaximumCareerCarsReached(int32_t value) : limit(value) {}
    void Execute() override;
    int32_t limit;
    uint8_t reached = 0;
};

class MaximumMyCarsReached final : public DLCommandObject {
public:
    explicit MaximumMyCarsReached(int32_t value) : limit(value) {}
    void Execute() override;
    int32_t limit;
    uint8_t reached = 0;
};

class GetNumCareerCars final : public DLCommandObject {
public:
    void Execute() override;
    int32_t count = 0;   // Execute adds to it
};

} // namespace DALVehicleCommands
