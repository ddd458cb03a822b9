/*
 * Declares the vehicle command events as small objects that hold their arguments until they run.
 * Constructors store or copy what the command needs, and the destructors in the matching source
 * file carry it out, apart from EGTriggerInternal. Objects in the world are held as handles, not
 * pointers, because they may disappear while an event waits. Three local macros generate the
 * classes that differ only in their name or in one field, and they are undefined again at the end.
 */
#pragma once
// Events that spawn AI drivers and roadblocks, hand a car between the human driver and the AI,
// stop, push, slow or reset cars, and report that a car was destroyed.
#include "game/core/math/bMatrix.h"
#include "game/engine/events/catalogue/CatalogueSupport.h"

#include <cstdint>

// The AI goals a character record may name, by index.
namespace Catalogue {
// Bounds the goal index test in ESpawnAIVehicle, so valid indices are 0 to 5. It also sizes the
// name table: too many names would not compile, but too few would leave null entries at its end.
constexpr int kAIGoalCount = 6;
extern const char* const kAIGoalNames[kAIGoalCount];
} // namespace Catalogue

class ESpawnAIVehicle final : public EventSys::Event {
public:
    explicit ESpawnAIVehicle(const char* opponentName);
    NIGHTRUN_EVENT(ESpawnAIVehicle)
    NIGHTRUN_EVENT_CREATE
    const char* fAIOpponentName; // copy in the queue, or null
};

class ESpawnRoadblock final : public EventSys::Event {
public:
    ESpawnRoadblock(const char* roadblockName, uint8_t playerBlock);
    NIGHTRUN_EVENT(ESpawnRoadblock)
    NIGHTRUN_EVENT_CREATE
    const char* fRoadblockName;
    // Any non-zero value reaches the roadblock request as true.
    uint8_t fPlayerBlock;
};

class ESetOpponentTargetVehicle final : public EventSys::Event {
public:
    // Both texts are copied while the event is built, so the caller's strings need not outlive the
    // call.
    ESetOpponentTargetVehicle(const char* opponentName, const char* targetName);
    NIGHTRUN_EVENT(ESetOpponentTargetVehicle)
    NIGHTRUN_EVENT_CREATE
    const char* fAIOpponentName;
    // May be empty; the first local simable is then used as the target.
    const char* fTargetName;
};

class EBecomeAiCar final : public EventSys::Event {
public:
    // The flag is non-zero to switch off object collisions during AI driving. It is used when the
    // event runs and is not passed on to EBecomePlayerCar.
    explicit EBecomeAiCar(uint32_t disableObjectCollisions)
        : EventSys::Event(sizeof(EBecomeAiCar)), fDisableObjectCollisions(disableObjectCollisions)
    {
    }
    NIGHTRUN_EVENT(EBecomeAiCar)
    NIGHTRUN_EVENT_CREATE
    uint32_t fDisableObjectCollisions;
};

class EBecomePlayerCar final : public EventSys::Event {
public:
    // Takes no arguments, because whether collisions have to be restored is read from the car
    // itself.
    EBecomePlayerCar() : EventSys::Event(sizeof(EBecomePlayerCar)) {}
    NIGHTRUN_EVENT(EBecomePlayerCar)
    NIGHTRUN_EVENT_CREATE
};

// Events whose only parameter is the handle of their target.
#define NIGHTRUN_TARGET_EVENT(Name, create)                                                 \
    class Name final : public EventSys::Event {                                             \
    public:                                                                                 \
        explicit Name(HSIMABLE target) : EventSys::Event(sizeof(Name)), fTarget(target) {}  \
        NIGHTRUN_EVENT(Name)                                                                \
        create                                                                              \
        HSIMABLE fTarget;                                                                   \
    };
// The first two take their target from the context's activator in Create. EVehicleDestroyed passes
// an empty second argument, so it gets no Create and has to be posted from code.
NIGHTRUN_TARGET_EVENT(EBecomePursuitCar, NIGHTRUN_EVENT_CREATE)
NIGHTRUN_TARGET_EVENT(EDestroyVehicle, NIGHTRUN_EVENT_CREATE)
NIGHTRUN_TARGET_EVENT(EVehicleDestroyed, )

class EEnableAIPhysics final : public EventSys::Event {
public:
    EEnableAIPhysics(HSIMABLE target, float speed, uint32_t simplified)
        : EventSys::Event(sizeof(EEnableAIPhysics)), fTarget(target), fSpeed(speed), fSimplified(simplified)
    {
    }
    NIGHTRUN_EVENT(EEnableAIPhysics)
    HSIMABLE fTarget;
    // Given to both the chassis and the engine after the behaviours change, so that the two agree
    // on one speed.
    float fSpeed;
    // Non-zero installs the simple behaviours; zero removes the overrides.
    uint32_t fSimplified;
};

class ESetAIAvoidable final : public EventSys::Event {
public:
    ESetAIAvoidable(uint32_t enable, HMODEL model)
        : EventSys::Event(sizeof(ESetAIAvoidable)), fEnable(enable), fModel(model)
    {
    }
    NIGHTRUN_EVENT(ESetAIAvoidable)
    NIGHTRUN_EVENT_CREATE
    uint32_t fEnable;
    // A model handle and not a simable one, since the avoidable interface is looked for beside the
    // model first and then on its owner.
    HMODEL fModel;
};

// A 32-bit record value and the activating handle.
#define NIGHTRUN_VALUE_TARGET_EVENT(Name, field)                                                        \
    class Name final : public EventSys::Event {                                                         \
    public:                                                                                             \
        Name(uint32_t value, HSIMABLE target) : EventSys::Event(sizeof(Name)), field(value), fTarget(target) {} \
        NIGHTRUN_EVENT(Name)                                                                            \
        NIGHTRUN_EVENT_CREATE                                                                           \
        uint32_t field;                                                                                 \
        HSIMABLE fTarget;                                                                               \
    };
// The second macro argument becomes the name of the value member. For EForceCarStop a non-zero
// value asks for a hard stop.
NIGHTRUN_VALUE_TARGET_EVENT(EForceCarStop, fHardStop)
NIGHTRUN_VALUE_TARGET_EVENT(EEndCarStop, fReleaseStop)

#define NIGHTRUN_PLAYER_INDEX_EVENT(Name)                                                           \
    class Name final : public EventSys::Event {                                                     \
    public:                                                                                         \
        explicit Name(uint32_t playerIndex) : EventSys::Event(sizeof(Name)), fPlayerIndex(playerIndex) {} \
        NIGHTRUN_EVENT(Name)                                                                        \
        NIGHTRUN_EVENT_CREATE                                                                       \
        uint32_t fPlayerIndex;                                                                      \
    };
NIGHTRUN_PLAYER_INDEX_EVENT(EBlockInput)
NIGHTRUN_PLAYER_INDEX_EVENT(EUnBlockInput)

class EAccelerate final : public EventSys::Event {
public:
    // `trigger` may be null; its frame is taken at construction.
    EAccelerate(float x, float y, float z, uint32_t localToObject, uint32_t localToTrigger, HSIMABLE target,
                const WTrigger* trigger);
    NIGHTRUN_EVENT(EAccelerate)
    NIGHTRUN_EVENT_CREATE
    float fAccelerationX;
    float fAccelerationY;
    float fAccelerationZ;
    // Takes precedence over fLocalToTrigger when both are non-zero. With both at zero the
    // acceleration is in world axes.
    uint32_t fLocalToObject;
    uint32_t fLocalToTrigger;
    HSIMABLE fTarget;
    // False when no trigger was passed; fTriggerFrame then holds no real frame and must not be
    // used to rotate anything.
    bool fHasTriggerFrame;
    bMatrix4 fTriggerFrame; // the trigger's frame without a position
};

// Checks the speed once, when it runs, and does not go on watching the road. An fTime of 0 or less
// leaves out the look-ahead, and an fSpeedLimit of 0 or less leaves out the limit.
class EDriveSafely final : public EventSys::Event {
public:
    EDriveSafely(uint32_t playerIndex, float time, float speedLimit)
        : EventSys::Event(sizeof(EDriveSafely)), fPlayerIndex(playerIndex), fTime(time), fSpeedLimit(speedLimit)
    {
    }
    NIGHTRUN_EVENT(EDriveSafely)
    NIGHTRUN_EVENT_CREATE
    uint32_t fPlayerIndex;
    float fTime;       // seconds
    float fSpeedLimit; // miles per hour
};

class EResetPlayerCar final : public EventSys::Event {
public:
    EResetPlayerCar() : EventSys::Event(sizeof(EResetPlayerCar)) {}
    NIGHTRUN_EVENT(EResetPlayerCar)
    NIGHTRUN_EVENT_CREATE
};

// Does not reset the car, which is what EResetPlayerCar asks for. When it runs, it turns off the
// speed breaker of the target's player if that is on.
class EVehicleReset final : public EventSys::Event {
public:
    // The reset position record the car-reset behaviour hands over; carried, not read.
    struct ResetData {
        uint64_t value1;
        uint64_t value2;
        uint32_t value3;
        uint64_t value4;
        uint32_t value5;
    };
    // The data is copied into the event, so the caller's record may be a temporary.
    EVehicleReset(HSIMABLE target, const ResetData& data)
        : EventSys::Event(sizeof(EVehicleReset)), fTarget(target), fData(data)
    {
    }
    NIGHTRUN_EVENT(EVehicleReset)
    HSIMABLE fTarget;
    ResetData fData;
};

// Acts in its constructor; firing does nothing.
class EGTriggerInternal final : public EventSys::Event {
public:
    // kind: 1 enter, 2 leave.
    EGTriggerInternal(uint32_t triggerKey, HSIMABLE activator, uint32_t kind);
    NIGHTRUN_EVENT_NO_ACTION(EGTriggerInternal)
    NIGHTRUN_EVENT_CREATE
    uint32_t fTriggerKey;
    HSIMABLE fActivator;
    // Handed to the instance's OnTrigger as an int; Create fills it from the context's worldValue.
    uint32_t fKind;
};

#undef NIGHTRUN_TARGET_EVENT
#undef NIGHTRUN_VALUE_TARGET_EVENT
#undef NIGHTRUN_PLAYER_INDEX_EVENT

namespace Catalogue {
extern const EventSys::EventTypeDescriptor kVehicleCommandEventTypes[];
// The table above is declared without a size, so code that walks it needs this count as its bound.
extern const uint32_t kVehicleCommandEventTypeCount;
} // namespace Catalogue
