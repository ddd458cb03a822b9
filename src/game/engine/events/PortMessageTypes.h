#pragma once
// Message types built directly by their senders. Each constructor writes the type key, port 0,
// the size, a filter word of 0, then the fields in order.
#include "game/core/UCrc32.h"
#include "game/engine/events/PellianMessage.h"

#include <cstdint>

// A collision the police-radio speech reports to the port "Traffic".
struct MAudioNotifyCollision : Pellian::Message {
    static constexpr uint32_t kType = UCrc32::Constant("MAudioNotifyCollision");
    MAudioNotifyCollision(uint32_t otherVehicle, float intensity)
        : Pellian::Message{kType, 0, sizeof(MAudioNotifyCollision), 0}, fOtherVehicle(otherVehicle),
          fIntensity(intensity)
    {
    }
    uint32_t fOtherVehicle; // handle of the other vehicle in the collision
    float fIntensity;       // 0 to 1
};
static_assert(MAudioNotifyCollision::kType == 0xC83ED6AB && sizeof(MAudioNotifyCollision) == 24);

// A camera cut for one car, sent at once to "CameraMessagePort"; a receiver acts only when the world
// id equals that of the car its camera follows.
struct MJumpCut : Pellian::Message {
    static constexpr uint32_t kType = UCrc32::Constant("MJumpCut");
    explicit MJumpCut(uint32_t worldId) : Pellian::Message{kType, 0, sizeof(MJumpCut), 0}, fWorldID(worldId) {}
    uint32_t fWorldID;
};
static_assert(MJumpCut::kType == 0x3D181622 && sizeof(MJumpCut) == 20);

// A speech event whose fade has ended, sent at once to "SpeechEventFadeDone". The event is carried
// as a native pointer, so the message takes 24 bytes here.
struct MNotifySpeechStatus : Pellian::Message {
    static constexpr uint32_t kType = UCrc32::Constant("MNotifySpeechStatus");
    explicit MNotifySpeechStatus(void* event)
        : Pellian::Message{kType, 0, sizeof(MNotifySpeechStatus), 0}, fEvent(event)
    {
    }
    void* fEvent;
};
static_assert(MNotifySpeechStatus::kType == 0x24624AED && sizeof(MNotifySpeechStatus) == 16 + sizeof(void*));

// A vehicle switched simple physics, posted to "AI": the vehicle's handle and its new state.
struct MVehicleAnimating : Pellian::Message {
    static constexpr uint32_t kType = UCrc32::Constant("MVehicleAnimating");
    MVehicleAnimating(uint32_t vehicle, bool animating)
        : Pellian::Message{kType, 0, sizeof(MVehicleAnimating), 0}, fVehicle(vehicle), fAnimating(animating ? 1 : 0)
    {
    }
    uint32_t fVehicle;   // handle
    uint8_t fAnimating;  // the new simple-physics state
    uint8_t fPad[3] = {}; // a receiver's copy holds no stale bytes
};
static_assert(sizeof(MVehicleAnimating) == 24);

// An object entered a gameplay trigger, posted to "Gameplay": the key of the trigger's (or the
// race's) runtime instance and the handle of the object. The layout is the script catalogue's
// record of the same name, so the mission listeners read it as their own.
struct MTriggerEnter : Pellian::Message {
    static constexpr uint32_t kType = UCrc32::Constant("MTriggerEnter");
    MTriggerEnter(uint32_t instance, uint32_t simable)
        : Pellian::Message{kType, 0, sizeof(MTriggerEnter), 0}, fSender(instance), fElement(simable)
    {
    }
    uint32_t fSender;  // key of the runtime instance entered
    uint32_t fElement; // handle of the object that entered it
};
static_assert(sizeof(MTriggerEnter) == 24);

// A hit the vehicle damage behaviour posts to "Gameplay".
struct MVehicleDamaged : Pellian::Message {
    static constexpr uint32_t kType = UCrc32::Constant("MVehicleDamaged");
    MVehicleDamaged(uint32_t vehicle, uint32_t otherVehicle, float damageAdded, float damage, float divisor)
        : Pellian::Message{kType, 0, sizeof(MVehicleDamaged), 0}, fVehicle(vehicle), fOtherVehicle(otherVehicle),
          fDamageAdded(damageAdded), fDamage(damage), fDivisor(divisor)
    {
    }
    uint32_t fVehicle;      // handle of the damaged vehicle
    uint32_t fOtherVehicle; // handle of the other vehicle, 0 when none
    float fDamageAdded;     // the damage this hit added
    float fDamage;          // the vehicle's damage after the hit, 0 to 1
    float fDivisor;         // what the hit was scaled by
};
static_assert(MVehicleDamaged::kType == 0xE0094BE3 && sizeof(MVehicleDamaged) == 36);

// An order to the vehicle caches, sent at once to the port "VehicleCache": drop their cars for a
// restart (kFlushForRestart, kFlushCopsForRestart) or prepare for a scene (kPrepareForScene, and
// kPrepareForSceneOfKind3 for a scene of kind 3).
struct MFlushVehicles : Pellian::Message {
    static constexpr uint32_t kType = UCrc32::Constant("MFlushVehicles");
    static constexpr uint32_t kFlushForRestart = 520;
    static constexpr uint32_t kFlushCopsForRestart = 513;
    static constexpr uint32_t kPrepareForScene = 41;
    static constexpr uint32_t kPrepareForSceneOfKind3 = 169;
    explicit MFlushVehicles(uint32_t flags) : Pellian::Message{kType, 0, sizeof(MFlushVehicles), 0}, fFlags(flags) {}
    uint32_t fFlags;
};
static_assert(sizeof(MFlushVehicles) == 20);
