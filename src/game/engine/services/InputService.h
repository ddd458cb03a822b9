#pragma once
// What the engine loop asks of the input layer (the input port table).
#include "game/engine/services/ServiceSlot.h"

namespace Engine {

class IInput {
public:
    virtual ~IInput() = default;
    // True when the input port table exists and is enabled.
    virtual bool IsPortTableEnabled() { return false; }
    // InputPortTable::ReplayDeviceEvents: while a joylog is replayed, feeds the recorded events.
    virtual void ReplayDeviceEvents() {}
    // InputPortTable::PollDevices and InputPortTable::UpdateActionQueues.
    virtual void PollDevices() {}
    virtual void UpdateActionQueues() {}
    // Clears the polling flag that the replay step set.
    virtual void ClearPollingFlag() {}
};

using Input = ServiceSlot<IInput>;

} // namespace Engine
