#pragma once
// The typed messages the car sound behaviours listen to besides the damage system's
// MNotifyCarDamage: a car repaired (on the game's port "Gameplay") and an AI traffic car's action
// (on the port "AIActionTraffic"). Each names the vehicle by its handle and carries one value.
#include "game/core/UCrc32.h"
#include "game/engine/events/PellianMessage.h"

#include <cstdint>

constexpr uint32_t kAIActionTrafficPort = UCrc32::Constant("AIActionTraffic");

struct MNotifyCarRepaired : Pellian::Message {
    static constexpr uint32_t kType = 0x8D9505A3;
    explicit MNotifyCarRepaired(uint32_t vehicle, uint32_t value = 0)
        : Pellian::Message{kType, 0, sizeof(MNotifyCarRepaired), vehicle}, fValue(value)
    {
    }
    uint32_t Vehicle() const { return filter; }
    uint32_t fValue;
};
static_assert(UCrc32::Constant("MNotifyCarRepaired") == MNotifyCarRepaired::kType && sizeof(MNotifyCarRepaired) == 20);

// A traffic car's action state: the header's word after the size stays zero; the vehicle's handle
// and the state follow.
struct MNotifyAIVehicleAction : Pellian::Message {
    static constexpr uint32_t kType = 0x70A00F7F;
    MNotifyAIVehicleAction(uint32_t vehicle, uint32_t action)
        : Pellian::Message{kType, 0, sizeof(MNotifyAIVehicleAction), 0}, fVehicle(vehicle), fAction(action)
    {
    }
    uint32_t Vehicle() const { return fVehicle; }
    uint32_t fVehicle;
    uint32_t fAction;
};
static_assert(UCrc32::Constant("MNotifyAIVehicleAction") == MNotifyAIVehicleAction::kType &&
              sizeof(MNotifyAIVehicleAction) == 24);
