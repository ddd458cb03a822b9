#pragma once
// Events of the police side of free roaming: cops stopped by the speed breaker, pursuits disabled,
// heat set or locked, threat fixed, bounty and infractions reported, milestones at stake, and the
// speed breaker switched on and off.
#include "game/engine/events/catalogue/CatalogueSupport.h"

#include <cstdint>

class GMilestone;

class EBreakerStopCops final : public EventSys::Event {
public:
    EBreakerStopCops(float eventRadius, float duration, float offset, float breakerIconRadius,
                     const bVector4& position, HSIMABLE activator)
        : EventSys::Event(sizeof(EBreakerStopCops)), fEventRadius(eventRadius), fDuration(duration), fOffset(offset),
          fBreakerIconRadius(breakerIconRadius), fPosition(position), fActivator(activator)
    {
    }
    NIGHTRUN_EVENT(EBreakerStopCops)
    NIGHTRUN_EVENT_CREATE
    float fEventRadius;
    float fDuration;
    float fOffset;
    float fBreakerIconRadius; // 0 means 20
    bVector4 fPosition;       // the trigger position
    HSIMABLE fActivator;
};

class EDisablePursuitVehicle final : public EventSys::Event {
public:
    explicit EDisablePursuitVehicle(HSIMABLE target) : EventSys::Event(sizeof(EDisablePursuitVehicle)), fTarget(target) {}
    NIGHTRUN_EVENT(EDisablePursuitVehicle)
    NIGHTRUN_EVENT_CREATE
    HSIMABLE fTarget;
};

class ESetMissionHeat final : public EventSys::Event {
public:
    explicit ESetMissionHeat(float heat) : EventSys::Event(sizeof(ESetMissionHeat)), fHeat(heat) {}
    NIGHTRUN_EVENT(ESetMissionHeat)
    NIGHTRUN_EVENT_CREATE
    float fHeat;
};

class ELockMissionHeat final : public EventSys::Event {
public:
    explicit ELockMissionHeat(uint8_t lock) : EventSys::Event(sizeof(ELockMissionHeat)), fLock(lock) {}
    NIGHTRUN_EVENT(ELockMissionHeat)
    NIGHTRUN_EVENT_CREATE
    uint8_t fLock;
};

class ESetMissionThreat final : public EventSys::Event {
public:
    explicit ESetMissionThreat(uint32_t level) : EventSys::Event(sizeof(ESetMissionThreat)), fThreatLevel(level) {}
    NIGHTRUN_EVENT(ESetMissionThreat)
    NIGHTRUN_EVENT_CREATE
    uint32_t fThreatLevel;
};

class EBountyPointsGained final : public EventSys::Event {
public:
    // `counter` (a 32-bit bounty total of the poster, may be null) must outlive the event.
    EBountyPointsGained(float amount, float points, int32_t* counter)
        : EventSys::Event(sizeof(EBountyPointsGained)), fAmount(amount), fPoints(points), fCounter(counter)
    {
    }
    NIGHTRUN_EVENT(EBountyPointsGained)
    float fAmount;
    float fPoints;
    int32_t* fCounter;
};

class EReportInfraction final : public EventSys::Event {
public:
    EReportInfraction(float value, uint32_t type) : EventSys::Event(sizeof(EReportInfraction)), fValue(value), fType(type) {}
    NIGHTRUN_EVENT(EReportInfraction)
    float fValue;
    uint32_t fType; // one bit value
    // The text key of an infraction type; 0 for an unknown type.
    static uint32_t TextKey(uint32_t type);
    // Whether the type's text is hidden in race type 7 and in missions with the cost display.
    static bool HiddenInSpecialModes(uint32_t type);
};

class EReportMilestoneAtStake final : public EventSys::Event {
public:
    // `milestone` (a record of the gameplay code) must outlive the event.
    explicit EReportMilestoneAtStake(const GMilestone* milestone)
        : EventSys::Event(sizeof(EReportMilestoneAtStake)), fMilestone(milestone)
    {
    }
    NIGHTRUN_EVENT(EReportMilestoneAtStake)
    const GMilestone* fMilestone;
};

// Acts in its constructor when the speed breaker's state changes, and again when fired.
class ESpeedBreaker final : public EventSys::Event {
public:
    ESpeedBreaker(uint32_t on, float meter);
    NIGHTRUN_EVENT(ESpeedBreaker)
    uint32_t fOn;
    float fMeter;
    // The game's speed-breaker state flag (off at start) and the saved mix mode; tests reset them.
    static bool IsStateOn();
    static void ResetState();
};

class EEndSpeedBreaker final : public EventSys::Event {
public:
    EEndSpeedBreaker() : EventSys::Event(sizeof(EEndSpeedBreaker)) {}
    NIGHTRUN_EVENT(EEndSpeedBreaker)
    NIGHTRUN_EVENT_CREATE
};

class EToggleSpeedbreakerImmunity final : public EventSys::Event {
public:
    EToggleSpeedbreakerImmunity(const char* opponentName, uint8_t enable);
    NIGHTRUN_EVENT(EToggleSpeedbreakerImmunity)
    NIGHTRUN_EVENT_CREATE
    const char* fAIOpponentName;
    uint8_t fEnableImmunity;
};

namespace Catalogue {
extern const EventSys::EventTypeDescriptor kPursuitHeatEventTypes[];
extern const uint32_t kPursuitHeatEventTypeCount;
} // namespace Catalogue
