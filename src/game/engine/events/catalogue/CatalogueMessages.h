#pragma once
// Messages the event catalogues send. Each constructor writes the type key, port 0, the size, a
// filter word of 0, then the payload in order.
#include "game/core/UCrc32.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/PellianMessage.h"

#include <cstdint>

#define NIGHTRUN_MESSAGE_HEADER(Name) \
    static constexpr uint32_t kType = UCrc32::Constant(#Name); \
    Pellian::Message header{kType, 0, sizeof(Name), 0};

// A message without payload.
#define NIGHTRUN_EMPTY_MESSAGE(Name)                 \
    struct Name {                                    \
        NIGHTRUN_MESSAGE_HEADER(Name)                \
    };                                               \
    static_assert(sizeof(Name) == 16);

#define NIGHTRUN_U32_MESSAGE(Name, field)            \
    struct Name {                                    \
        NIGHTRUN_MESSAGE_HEADER(Name)                \
        uint32_t field = 0;                          \
    };                                               \
    static_assert(sizeof(Name) == 20);

#define NIGHTRUN_F32_MESSAGE(Name, field)            \
    struct Name {                                    \
        NIGHTRUN_MESSAGE_HEADER(Name)                \
        float field = 0.0f;                          \
    };                                               \
    static_assert(sizeof(Name) == 20);

NIGHTRUN_EMPTY_MESSAGE(MNotifyRaceAbandoned)
NIGHTRUN_EMPTY_MESSAGE(MOpenWorldActivityComplete)
NIGHTRUN_EMPTY_MESSAGE(MRestartRace)
NIGHTRUN_EMPTY_MESSAGE(MRestartMission)
NIGHTRUN_U32_MESSAGE(MNotifyVehicleDestroyed, fVehicle)
NIGHTRUN_U32_MESSAGE(MNotifyEngineBlown, fVehicle)
NIGHTRUN_U32_MESSAGE(MMiscSound, fValue)
NIGHTRUN_U32_MESSAGE(MNotifyMusicFlow, fValue)
NIGHTRUN_U32_MESSAGE(MNotifySurfaceFX, fCollection)
NIGHTRUN_F32_MESSAGE(MBountyPointUp, fAmount)
NIGHTRUN_F32_MESSAGE(MLastSpeedBreaker, fMeter)

// A pursuit began; it went into cooldown.
NIGHTRUN_EMPTY_MESSAGE(MPursuitStarted)
NIGHTRUN_EMPTY_MESSAGE(MEnterCooldown)

// A pursuit was called off (the flag is set).
struct MNotifyPursuitCalloff {
    NIGHTRUN_MESSAGE_HEADER(MNotifyPursuitCalloff)
    uint8_t fCalledOff = 0;
    uint8_t fPad[3] = {};
};
static_assert(sizeof(MNotifyPursuitCalloff) == 20);

// A helicopter joined a pursuit; the flag is set when it is the pursuit's first vehicle.
struct MHeliJoinedPursuit {
    NIGHTRUN_MESSAGE_HEADER(MHeliJoinedPursuit)
    uint8_t fHeliInitiated = 0;
    uint8_t fPad[3] = {};
};
static_assert(sizeof(MHeliJoinedPursuit) == 20);

// A pursuit's suspect (its simable handle) was caught; the level's busted value.
struct MPerpBusted {
    NIGHTRUN_MESSAGE_HEADER(MPerpBusted)
    uint32_t fPerpetrator = 0;
    int32_t fBustedLevel = 0;
};
static_assert(sizeof(MPerpBusted) == 24);

// A police car (its simable handle) left its pursuit destroyed.
struct MUnspawnCop {
    NIGHTRUN_MESSAGE_HEADER(MUnspawnCop)
    uint32_t fCop = 0;
    int32_t fParam = 0;
};
static_assert(sizeof(MUnspawnCop) == 24);

// A road block was made (1) or not (0), was dodged (0), or laid a spike strip at this lateral
// offset; to the ports "Created", "Dodged" and "Position".
struct MReqRoadBlock {
    NIGHTRUN_MESSAGE_HEADER(MReqRoadBlock)
    int32_t fData = 0;
};
static_assert(sizeof(MReqRoadBlock) == 20);

// The cop manager's messages.
// A helicopter (its handle) asks to be returned to the dealer; to "AICopManager".
struct MUnspawnHeli {
    NIGHTRUN_MESSAGE_HEADER(MUnspawnHeli)
    uint32_t fHeliHandle = 0;
};
static_assert(sizeof(MUnspawnHeli) == 20);
// The police switch; to "AICopManager".
struct MSetCopsEnabled {
    NIGHTRUN_MESSAGE_HEADER(MSetCopsEnabled)
    uint8_t fCopsEnabled = 0;
    uint8_t fPad[3] = {};
};
static_assert(sizeof(MSetCopsEnabled) == 20);
// Free roaming begins; to "VehicleCache".
struct MEnterFreeRoam {
    NIGHTRUN_MESSAGE_HEADER(MEnterFreeRoam)
};
static_assert(sizeof(MEnterFreeRoam) == 16);
// Backup was sent (16 formation cars, 4 road-block support ahead); to "Request" or "ReqDenied".
struct MReqBackup {
    NIGHTRUN_MESSAGE_HEADER(MReqBackup)
    int32_t fBackupType = 0;
};
static_assert(sizeof(MReqBackup) == 20);
// A suspect (its handle) escaped; to the gameplay port.
struct MPerpEscaped {
    NIGHTRUN_MESSAGE_HEADER(MPerpEscaped)
    uint32_t fPerpetrator = 0;
};
static_assert(sizeof(MPerpEscaped) == 20);

struct MBreakerStopCops {
    NIGHTRUN_MESSAGE_HEADER(MBreakerStopCops)
    uint32_t fVehicle = 0;
    float fX = 0.0f, fY = 0.0f, fZ = 0.0f;
    float fDuration = 0.0f;
    float fRadius = 0.0f;
    float fOffset = 0.0f;
};
static_assert(sizeof(MBreakerStopCops) == 44);

struct MForcePursuitStart {
    NIGHTRUN_MESSAGE_HEADER(MForcePursuitStart)
    uint32_t fValue1 = 0;
    uint32_t fValue2 = 0;
};
static_assert(sizeof(MForcePursuitStart) == 24);

struct MSetCopAutoSpawnMode {
    NIGHTRUN_MESSAGE_HEADER(MSetCopAutoSpawnMode)
    uint8_t fOn = 0;
    uint8_t fPad[3] = {}; // the copy a receiver gets holds no stale bytes
};
static_assert(sizeof(MSetCopAutoSpawnMode) == 20);

// A racer a scene hands back, to "Gameplay".
struct MCommandRacerStart {
    NIGHTRUN_MESSAGE_HEADER(MCommandRacerStart)
    uint32_t fVehicle = 0; // handle
    uint32_t fValue = 0;
};
static_assert(sizeof(MCommandRacerStart) == 24);

// A traffic car's speed range (mph) and lock, to "AIAction"; the header's last word names the
// vehicle by its handle.
struct MSetTrafficSpeed {
    NIGHTRUN_MESSAGE_HEADER(MSetTrafficSpeed)
    MSetTrafficSpeed() = default;
    // The vehicle handle (the header's last word) stays 0 until the sender fills it in.
    MSetTrafficSpeed(float minimum, float maximum, uint32_t lock) : fMinSpeed(minimum), fMaxSpeed(maximum), fLock(lock) {}
    float fMinSpeed = 0.0f;
    float fMaxSpeed = 0.0f;
    uint32_t fLock = 0;
};
static_assert(sizeof(MSetTrafficSpeed) == 28 && MSetTrafficSpeed::kType == 0x7A27C94B);

// A gameplay sound moment at a point ("TireBlo").
struct MGamePlayMoment {
    NIGHTRUN_MESSAGE_HEADER(MGamePlayMoment)
    bVector3 fPosition{0.0f, 0.0f, 0.0f};
    float fIntensity = 0.0f;
    uint32_t fObject = 0; // handle
};
static_assert(sizeof(MGamePlayMoment) == 36);

// Gives the cinematic camera a car, to "CameraMessagePort".
struct MICECarAttach {
    NIGHTRUN_MESSAGE_HEADER(MICECarAttach)
    uint32_t fVehicle = 0; // handle
};
static_assert(sizeof(MICECarAttach) == 20);

// A scene's mixer state, to "SFXCTL_GameFlow".
struct MSetMixerInput {
    NIGHTRUN_MESSAGE_HEADER(MSetMixerInput)
    uint32_t fValue1 = 0;
    uint32_t fValue2 = 0;
    uint32_t fValue3 = 0;
};
static_assert(sizeof(MSetMixerInput) == 28);

#undef NIGHTRUN_EMPTY_MESSAGE
#undef NIGHTRUN_U32_MESSAGE
#undef NIGHTRUN_F32_MESSAGE
