#pragma once
// What the rest of the game asks of the input layer: the input devices made from the registered
// device factories, the input-port table, its polling and action queues, and the replay of
// recorded device events. Reached through Seam<IInput>; the methods below are the do-nothing
// default used while no input layer is installed: the port table is off.
#include "game/engine/Seam.h"

class IInput {
public:
    static constexpr const char* kSubsystem = "input";
    virtual ~IInput() = default;
    // Start-up: the table of game-action names.
    virtual void CreateInputActionTable() {}
    // Fills the port table once, in the fixed order of device classes (the first boot stage).
    virtual void SelectInputDevices() {}
    virtual void EnableInputPorts() {}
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
