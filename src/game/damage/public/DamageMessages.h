#pragma once
// The typed messages the damage system sends to the game's message port: which parts a hit
// touched, and lights or windows that cracked or broke.
#include "game/core/UCrc32.h"
#include "game/engine/events/PellianMessage.h"

#include <cstdint>

// The game's message port the damage system reports to.
constexpr uint32_t kDamageMessagePort = 0x20D60DBF;
constexpr int kMaxTouchedParts = 31;

// The parts a hit touched (up to 31 part ids), where and how hard, and which way it came from:
// 1 or 2 by the contact normal's sign against the body's first axis, or'ed with 8 or 4 by its
// sign against the second. Without a collision record: the body position and no bits.
struct MNotifyCarDamage : Pellian::Message {
    static constexpr uint32_t kType = UCrc32::Constant("MNotifyCarDamage");
    MNotifyCarDamage() : Pellian::Message{kType, 0, sizeof(MNotifyCarDamage), 0} {}
    float fImpulse = 0.0f;
    float fPosition[3] = {0, 0, 0};
    uint32_t fVehicle = 0;
    uint8_t fPartIds[kMaxTouchedParts] = {};
    uint8_t fPartCount = 0;
    uint32_t fDirection = 0;
};
static_assert(MNotifyCarDamage::kType == 0xFA0B5C83 && sizeof(MNotifyCarDamage) == 72);

// A light or window of a vehicle newly damaged (cracked) or broken (shattered).
struct MNotifyGlassDamage : Pellian::Message {
    static constexpr uint32_t kType = 0x9567AF0;
    static constexpr uint32_t kLight = 0;
    static constexpr uint32_t kGlass = 1;
    MNotifyGlassDamage(uint32_t vehicle, bool broken, uint32_t kind, uint32_t bit)
        : Pellian::Message{kType, 0, sizeof(MNotifyGlassDamage), 0}, fVehicle(vehicle), fBroken(broken ? 1u : 0u),
          fKind(kind), fBit(bit)
    {
    }
    uint32_t fVehicle;
    uint32_t fBroken;
    uint32_t fKind;      // kLight or kGlass
    uint32_t fReserved[2] = {0, 0};
    uint32_t fBit;       // the light or window bit
};
static_assert(UCrc32::Constant("MNotifyGlassDamage") == MNotifyGlassDamage::kType && sizeof(MNotifyGlassDamage) == 40);
