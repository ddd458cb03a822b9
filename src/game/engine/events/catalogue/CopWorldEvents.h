/*
 * Declares events that hold the arguments of one police, world or sequencer action between posting
 * and execution. A static Create builds an event from a record and a context, and the destructor
 * declared by NIGHTRUN_EVENT performs the action, so destroying an event is what triggers it.
 * Sequencer events keep engine and system keys rather than pointers, and find their targets only
 * when they act. The descriptor table declared at the end offers these types for creation by data
 * and scripts.
 */
#pragma once
// Events that control the police and the world (pursuits, cop spawning, the cop camera, puddles,
// surface effects) and events that feed the event sequencer (event tags, stimuli, resets).
#include "game/engine/events/catalogue/CatalogueSupport.h"

#include <cstdint>

class EForcePursuitStart final : public EventSys::Event {
public:
    // Like the other constructors here, this passes the size of its own class to the Event base; a
    // class copied from this one must name itself in that sizeof.
    EForcePursuitStart(uint32_t v1, uint32_t v2) : EventSys::Event(sizeof(EForcePursuitStart)), fValue1(v1), fValue2(v2) {}
    NIGHTRUN_EVENT(EForcePursuitStart)
    NIGHTRUN_EVENT_CREATE
    uint32_t fValue1;
    uint32_t fValue2;
};

class EForcePursuitEnd final : public EventSys::Event {
public:
    EForcePursuitEnd() : EventSys::Event(sizeof(EForcePursuitEnd)) {}
    NIGHTRUN_EVENT(EForcePursuitEnd)
    NIGHTRUN_EVENT_CREATE
};

class EBailPursuit final : public EventSys::Event {
public:
    EBailPursuit(uint32_t value, uint32_t bail) : EventSys::Event(sizeof(EBailPursuit)), fValue(value), fBail(bail) {}
    NIGHTRUN_EVENT(EBailPursuit)
    NIGHTRUN_EVENT_CREATE
    uint32_t fValue; // not read
    // With 0 the event does nothing; any other value ends the active pursuits.
    uint32_t fBail;
};

class ELockoutNonScriptedCops final : public EventSys::Event {
public:
    explicit ELockoutNonScriptedCops(uint8_t lockout) : EventSys::Event(sizeof(ELockoutNonScriptedCops)), fLockout(lockout) {}
    NIGHTRUN_EVENT(ELockoutNonScriptedCops)
    NIGHTRUN_EVENT_CREATE
    uint8_t fLockout;
};

class ESetCopAutoSpawnMode final : public EventSys::Event {
public:
    explicit ESetCopAutoSpawnMode(uint32_t mode) : EventSys::Event(sizeof(ESetCopAutoSpawnMode)), fMode(mode) {}
    NIGHTRUN_EVENT(ESetCopAutoSpawnMode)
    NIGHTRUN_EVENT_CREATE
    uint32_t fMode;
};

class ESpawnCop final : public EventSys::Event {
public:
    ESpawnCop(const char* markerName, const char* vehicleName, uint32_t value, uint32_t flag, float number);
    NIGHTRUN_EVENT(ESpawnCop)
    NIGHTRUN_EVENT_CREATE
    const char* fMarkerName;  // copies in the queue, or null
    // Turned into an attribute key when the event acts, and also compared with "cop_heli" to
    // choose the spawn flags.
    const char* fVehicleName;
    uint32_t fValue;
    // Non-zero selects other spawn flags, except for the helicopter or while only scripted spawns
    // are allowed.
    uint32_t fFlag;
    float fNumber;
};

class EToggleCopCam final : public EventSys::Event {
public:
    explicit EToggleCopCam(uint8_t on) : EventSys::Event(sizeof(EToggleCopCam)), fOn(on) {}
    NIGHTRUN_EVENT(EToggleCopCam)
    NIGHTRUN_EVENT_CREATE
    uint8_t fOn;
};

class EPuddle final : public EventSys::Event {
public:
    EPuddle(uint32_t puddleKey, int32_t count, int32_t randomReduction, float radius, const bVector4& position)
        : EventSys::Event(sizeof(EPuddle)), fPuddleKey(puddleKey), fCount(count), fRandomReduction(randomReduction),
          fRadius(radius), fPosition(position)
    {
    }
    NIGHTRUN_EVENT(EPuddle)
    NIGHTRUN_EVENT_CREATE
    uint32_t fPuddleKey;
    // Placement attempts before the random reduction; zero or less places nothing.
    int32_t fCount;
    // Upper range of the random amount taken off fCount; zero or less takes nothing off.
    int32_t fRandomReduction;
    // Greatest shift along x and along z separately, so corners lie farther from the centre than
    // this.
    float fRadius;
    // Only x, y and z are used; y is where the ground search starts, and the ground height
    // replaces it.
    bVector4 fPosition;
    // Puddles one event places at most.
    static constexpr int32_t kMaxPuddles = 4096;
};

class ESurfaceEffect final : public EventSys::Event {
public:
    explicit ESurfaceEffect(uint32_t key) : EventSys::Event(sizeof(ESurfaceEffect)), fEffectKey(key) {}
    NIGHTRUN_EVENT(ESurfaceEffect)
    NIGHTRUN_EVENT_CREATE
    uint32_t fEffectKey;
};

// Acts at construction (mode 0) or when fired (mode 1); other modes do nothing.
class EFireEventTag final : public EventSys::Event {
public:
    EFireEventTag(uint32_t tag, uint32_t mode, uint32_t toAll, const EventSys::DynamicData& context);
    NIGHTRUN_EVENT(EFireEventTag)
    NIGHTRUN_EVENT_CREATE
    uint32_t fTag;
    uint32_t fMode;
    // Non-zero addresses the whole engine, 0 only the system in fContext.
    uint32_t fToAll;
    // Held by value because in mode 1 it is read in the destructor, after Create has returned.
    EventSys::DynamicData fContext;

private:
    void Fire() const;
};

class EProcessStimulus final : public EventSys::Event {
public:
    EProcessStimulus(uint32_t target, uint32_t stimulus, uint32_t kind, uint32_t engine, uint32_t system)
        : EventSys::Event(sizeof(EProcessStimulus)), fTarget(target), fStimulus(stimulus), fKind(kind), fEngine(engine),
          fSystem(system)
    {
    }
    NIGHTRUN_EVENT(EProcessStimulus)
    NIGHTRUN_EVENT_CREATE
    uint32_t fTarget;   // a system's key, the key of "this", or 0 for every system
    uint32_t fStimulus;
    uint32_t fKind;     // name key of the input kind
    uint32_t fEngine;   // from the context
    uint32_t fSystem;   // from the context
    // The sequencer input kind of a kind key.
    static int InputKind(uint32_t kindKey);
};

// Applies nothing itself: for each model in range that has an engine it posts one
// EProcessStimulus.
class EProcessAreaStimulus final : public EventSys::Event {
public:
    EProcessAreaStimulus(uint32_t target, uint32_t stimulus, uint32_t kind, float radius, const bVector4& position)
        : EventSys::Event(sizeof(EProcessAreaStimulus)), fTarget(target), fStimulus(stimulus), fKind(kind),
          fRadius(radius), fPosition(position)
    {
    }
    NIGHTRUN_EVENT(EProcessAreaStimulus)
    NIGHTRUN_EVENT_CREATE
    uint32_t fTarget;
    uint32_t fStimulus;
    uint32_t fKind;
    // Measured from fPosition to the model's origin, so the model's size plays no part.
    float fRadius;
    bVector4 fPosition;
};

class EResetSequencer final : public EventSys::Event {
public:
    explicit EResetSequencer(uint32_t engine) : EventSys::Event(sizeof(EResetSequencer)), fEngine(engine) {}
    NIGHTRUN_EVENT(EResetSequencer)
    NIGHTRUN_EVENT_CREATE
    uint32_t fEngine;
};

class EResetSystem final : public EventSys::Event {
public:
    EResetSystem(uint32_t systemKey, uint32_t engine, uint32_t contextSystem)
        : EventSys::Event(sizeof(EResetSystem)), fSystemKey(systemKey), fEngine(engine), fContextSystem(contextSystem)
    {
    }
    NIGHTRUN_EVENT(EResetSystem)
    NIGHTRUN_EVENT_CREATE
    uint32_t fSystemKey;
    uint32_t fEngine;
    // Used only when fSystemKey is the key of "this"; if it is 0 then, nothing is reset.
    uint32_t fContextSystem;
};

namespace Catalogue {
// This extern gives the const array external linkage, which a const at namespace scope lacks by
// default. The bound is unknown to includers, so they need the separate count.
extern const EventSys::EventTypeDescriptor kCopWorldEventTypes[];
extern const uint32_t kCopWorldEventTypeCount;
constexpr uint32_t kPuddleClass = 0xD0ADD32F;
} // namespace Catalogue
