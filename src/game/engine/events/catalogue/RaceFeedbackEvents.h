/*
 * Declares events that carry a few plain values from the place that posts them to a destructor,
 * which acts on them later. Two of them are only read while queued and have no action of their
 * own. Classes marked NIGHTRUN_EVENT_CREATE can also be built from a data record through Create;
 * the others are posted from code. Each constructor hands the size of its own class to the base.
 * Cars are held as handles and resolved late, whereas players are held as raw pointers.
 */
#pragma once
// Events that carry the moments of a race and of driving to the HUD, the cameras, the car's render
// side and the audio: countdown, race over, time extension, perfect launch, gear shifts, nitrous,
// jumps, blown engines, player modifiers, phone messages, GPS loss, music flow and online
// challenges.
#include "game/engine/events/catalogue/CatalogueSupport.h"

#include <cstdint>

class EShowRaceCountdown final : public EventSys::Event {
public:
    explicit EShowRaceCountdown(uint32_t value) : EventSys::Event(sizeof(EShowRaceCountdown)), fCountdownValue(value) {}
    NIGHTRUN_EVENT(EShowRaceCountdown)
    NIGHTRUN_EVENT_CREATE
    uint32_t fCountdownValue;
};

class EShowRaceOverMessage final : public EventSys::Event {
public:
    // The player pointer is stored as it is and used in the destructor, so the player must still
    // exist then. A null player makes the event do nothing.
    EShowRaceOverMessage(IPlayer* player, int32_t result)
        : EventSys::Event(sizeof(EShowRaceOverMessage)), fPlayer(player), fResult(result)
    {
    }
    NIGHTRUN_EVENT(EShowRaceOverMessage)
    IPlayer* fPlayer;
    int32_t fResult;
};

class EShowTimeExtension final : public EventSys::Event {
public:
    // As above, the player is not looked up again, so it must outlive the event.
    EShowTimeExtension(IPlayer* player, float seconds)
        : EventSys::Event(sizeof(EShowTimeExtension)), fPlayer(player), fSeconds(seconds)
    {
    }
    NIGHTRUN_EVENT(EShowTimeExtension)
    IPlayer* fPlayer;
    float fSeconds;
};

class EPerfectLaunch final : public EventSys::Event {
public:
    // The handle is resolved only in the destructor; a car that is gone by then, or is not a
    // player's, is ignored.
    EPerfectLaunch(HSIMABLE target, float launch)
        : EventSys::Event(sizeof(EPerfectLaunch)), fTarget(target), fLaunch(launch)
    {
    }
    NIGHTRUN_EVENT(EPerfectLaunch)
    HSIMABLE fTarget;
    float fLaunch; // carried only
};

class EPlayerShift final : public EventSys::Event {
public:
    // The destructor uses only the target and the two gears. The four int32_t arguments are easy
    // to swap without a compiler message, so keep to the order result, request, previous, new.
    EPlayerShift(HSIMABLE target, int32_t result, int32_t request, int32_t previousGear, int32_t newGear)
        : EventSys::Event(sizeof(EPlayerShift)), fTarget(target), fResult(result), fRequest(request),
          fPreviousGear(previousGear), fNewGear(newGear)
    {
    }
    NIGHTRUN_EVENT(EPlayerShift)
    HSIMABLE fTarget;
    int32_t fResult;
    int32_t fRequest;
    int32_t fPreviousGear;
    int32_t fNewGear;
};

// Stamps out an event whose only data is a car handle. The macro declares the class alone, so each
// name used below needs its own destructor in the source file.
#define NIGHTRUN_CAR_EVENT(Name)                                                             \
    class Name final : public EventSys::Event {                                              \
    public:                                                                                  \
        explicit Name(HSIMABLE target) : EventSys::Event(sizeof(Name)), fTarget(target) {}   \
        NIGHTRUN_EVENT(Name)                                                                 \
        HSIMABLE fTarget;                                                                    \
    };
NIGHTRUN_CAR_EVENT(EPlayerTriggeredNOS)
NIGHTRUN_CAR_EVENT(EPlayerAirborne)
NIGHTRUN_CAR_EVENT(EEngineBlown)
#undef NIGHTRUN_CAR_EVENT

// The hashed name keeps its spelling: data names it so.
class ESetNOSModifers final : public EventSys::Event {
public:
    // Three floats in a row: their order here must match the order of the reads in Create.
    ESetNOSModifers(float recharge, float torque, float third)
        : EventSys::Event(sizeof(ESetNOSModifers)), fRechargeModifier(recharge), fTorqueModifier(torque),
          fThirdModifier(third)
    {
    }
    NIGHTRUN_EVENT(ESetNOSModifers)
    NIGHTRUN_EVENT_CREATE
    float fRechargeModifier;
    float fTorqueModifier;
    float fThirdModifier;
};

class ESetNoBrakesModifier final : public EventSys::Event {
public:
    // Zero turns the modifier off, any other value turns it on.
    explicit ESetNoBrakesModifier(uint8_t noBrakes) : EventSys::Event(sizeof(ESetNoBrakesModifier)), fNoBrakes(noBrakes) {}
    NIGHTRUN_EVENT(ESetNoBrakesModifier)
    NIGHTRUN_EVENT_CREATE
    uint8_t fNoBrakes;
};

class ECellCall final : public EventSys::Event {
public:
    // The number is signed because a negative one means that no message is posted.
    explicit ECellCall(int32_t id) : EventSys::Event(sizeof(ECellCall)), fID(id) {}
    NIGHTRUN_EVENT(ECellCall)
    NIGHTRUN_EVENT_CREATE
    int32_t fID;
};

// Read by the HUD's message element while it waits in the queue; firing does nothing.
class EShowSMS final : public EventSys::Event {
public:
    // ECellCall fills this with the first local player's index, its own message number and flags
    // 0.
    EShowSMS(int32_t playerIndex, int32_t message, uint32_t flags)
        : EventSys::Event(sizeof(EShowSMS)), fPlayerIndex(playerIndex), fMessage(message), fFlags(flags)
    {
    }
    NIGHTRUN_EVENT_NO_ACTION(EShowSMS)
    int32_t fPlayerIndex;
    int32_t fMessage;
    uint32_t fFlags;
};

// An inbox entry read from the queue; firing does nothing.
class EAddSMS final : public EventSys::Event {
public:
    explicit EAddSMS(uint32_t number) : EventSys::Event(sizeof(EAddSMS)), fNumber(number) {}
    NIGHTRUN_EVENT_NO_ACTION(EAddSMS)
    NIGHTRUN_EVENT_CREATE
    uint32_t fNumber;
};

class EGPSLost final : public EventSys::Event {
public:
    // Nonzero selects the text that mentions reconnecting, zero the plain connection-lost text.
    explicit EGPSLost(uint32_t reconnecting) : EventSys::Event(sizeof(EGPSLost)), fReconnecting(reconnecting) {}
    NIGHTRUN_EVENT(EGPSLost)
    uint32_t fReconnecting;
};

class EJumpToStrategyFlow final : public EventSys::Event {
public:
    EJumpToStrategyFlow() : EventSys::Event(sizeof(EJumpToStrategyFlow)) {}
    NIGHTRUN_EVENT(EJumpToStrategyFlow)
    NIGHTRUN_EVENT_CREATE
};

class EZudoChallengeTrigger final : public EventSys::Event {
public:
    // The id is passed on to the online statistics as it is, and only while the player is logged
    // in.
    explicit EZudoChallengeTrigger(uint32_t id) : EventSys::Event(sizeof(EZudoChallengeTrigger)), fID(id) {}
    NIGHTRUN_EVENT(EZudoChallengeTrigger)
    NIGHTRUN_EVENT_CREATE
    uint32_t fID;
};

namespace Catalogue {
// An array of unknown size: loops over it must take their limit from kRaceFeedbackEventTypeCount.
extern const EventSys::EventTypeDescriptor kRaceFeedbackEventTypes[];
extern const uint32_t kRaceFeedbackEventTypeCount;
} // namespace Catalogue
