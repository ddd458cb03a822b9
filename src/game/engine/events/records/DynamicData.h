#pragma once
// The creation context of an event made from data: where and by whom it was raised. Every creation
// function receives one beside the parameter record; the caller owns it and it may vanish once the
// creation function returns, so events copy the values they keep.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SequencerInterfaces.h"

#include <cstdint>

class WTrigger;

namespace EventSys {

struct DynamicData {
    bVector4 position;    // world position of the raiser, w = 1 (a world trigger's centre)
    bVector4 vector1;     // three vectors whose meaning the raiser defines; zero from triggers
    bVector4 vector2;
    bVector4 vector3;
    const WTrigger* trigger; // the world trigger that raised the event, or null
    uint32_t worldValue;  // value of the world trigger system when the trigger fired
    uint32_t activator;   // HSIMABLE of the object that set the trigger off
    uint32_t value0;      // zero from the trigger path
    uint32_t value1;      // zero from the trigger path
    uint32_t model;       // HMODEL of the raising object, or 0
    uint32_t value2;      // zero from the trigger path
    uint32_t engine;      // handle of the raising event-sequencer engine, or 0
    uint32_t system;      // key of the raising sequencer system, or 0
    uint32_t state;       // key of that system's current state, or 0
};

// An all-zero context (script calls).
inline DynamicData ZeroDynamicData() { return DynamicData{}; }

// The context a fired world trigger gives: zero except position (the trigger's, w = 1), trigger,
// worldValue and activator.
DynamicData MakeTriggerContext(const WTrigger& trigger, uint32_t worldValue, uint32_t activator);

// The trigger frame: row 0 the trigger's first axis, row 1 the cross product of its second and first
// axes when it is oriented (else (0, 1, 0)), row 2 its second axis, row 3 its position with w = 1
// (moved back by half its height along row 1 when asked), or (0, 0, 0, 1) without a position.
bMatrix4 TriggerFrame(const WTrigger& trigger, bool withPosition, bool backByHalfHeight = false);

} // namespace EventSys

namespace EventSequencer {

// A context handed to the event sequencer that holds a copy of a creation context.
class DynamicContext : public IContext {
public:
    explicit DynamicContext(const EventSys::DynamicData& data) : mData(data) {}
    bool GetDynamicData(EventSys::DynamicData* out) const override
    {
        if (out == nullptr)
            return false;
        *out = mData;
        return true;
    }
    const EventSys::DynamicData& Data() const { return mData; }

private:
    EventSys::DynamicData mData;
};

} // namespace EventSequencer
