#pragma once
// The input port table: the devices of the input ports (one per port, filled once at start-up by
// device selection) and the per-frame input step that polls them, turns their controls into
// queued actions and tracks whether the devices the queues depend on are present. While the input
// journal is replayed the devices are not polled: the journaled actions reach the queues instead.
#include <cstdint>

class InputDevice;

class InputPortTable {
public:
    static constexpr int kMaxPorts = 16;

    bool IsEnabled() const { return mEnabled; }
    void SetEnabled(bool on) { mEnabled = on; }
    int PortCount() const { return mPortCount; }
    InputDevice* Device(int port) const { return port >= 0 && port < mPortCount ? mDevices[port] : nullptr; }
    uint32_t MissingMask() const { return mMissingMask; }
    int32_t LastChangeTime() const { return mLastChangeTime; }
    bool IsPolling() const { return mPolling; }

    // Device selection: "GameDevice" always takes a port (null when it cannot be made; it is
    // initialised when made), then "MouseDevice" and "KeyboardDevice" take one only when made.
    void SelectDevices();
    // One step of the selection: makes the named device (the factory's first registration of the
    // name) for the next port. The first step clears the missing mask.
    void CreateDevice(const char* className);

    // The input step's parts. ReplayDeviceEvents marks the table as polling and, while the journal
    // is replayed, queues the journaled actions of this frame into the live queues with their ids.
    void ReplayDeviceEvents();
    // Every port's device polls.
    void PollDevices();
    // The change time, the presence check, then every queue's update (only the queues that watch
    // presence and have a port while a watched device is missing).
    void UpdateActionQueues();
    void ClearPollingFlag() { mPolling = false; }
    // The whole step as a frame runs it: replay, or poll, update and the journal's end marker.
    void Service();

    // The presence check; true when some watched device is missing.
    bool CheckPresence();

    // Empties the table (devices deleted, back to "not enabled"); for tests and the end of a run.
    void Reset();

private:
    friend InputPortTable& GetInputPortTable();
    InputPortTable();

    bool mEnabled = false;
    int mPortCount = 0;
    InputDevice* mDevices[kMaxPorts] = {};
    uint32_t mMissingMask = 0;
    int32_t mLastChangeTime = 0;
    bool mPolling = false;
};

// The table, built on first use and never destroyed.
InputPortTable& GetInputPortTable();

// Installs the input layer in the program: the "GameDevice" factory registration and the engine's
// input service (device selection step by step, the enabled byte and the port table's step).
// Uninstall puts the engine's default back.
void InstallInput();
// Whether device selection makes the force-feedback wheel layer (on the "GameFrame" window) after
// the "GameDevice" port; InstallInput turns it on. Off, selection makes devices only.
void SelectWheelLayer(bool enable);
// Fills the simulation's input blocking with the action queues' switch (InstallInput does it too).
void InstallInputBlocking();
void UninstallInputBlocking();
void UninstallInput();
// Called once the boot's first initialisation stage has enabled the ports (the devices exist):
// the place to make queues that need their port's device.
using PortsEnabledCallback = void (*)();
void SetPortsEnabledCallback(PortsEnabledCallback callback);
