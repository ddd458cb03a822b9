#pragma once
// An input device as the action layer sees it: one input port presented as a table of named
// controls, each with a previous and a current value in 0..1. Control mappings read nothing else.
// Devices are made by name through the input-device factory (a list of registrations, newest
// first) and entered in the input port table.
#include <cstdint>

struct ControlRecord {
    int32_t kind = 0;       // 1 for a control in use, 0 for an unused record
    uint32_t nameKey = 0;   // name hash of the control's name
    float* previous = nullptr;
    float* current = nullptr;
};

class InputDevice {
public:
    explicit InputDevice(int port) : mPort(port) {}
    virtual ~InputDevice() = default;
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    virtual bool IsConnected() const { return false; }
    virtual bool HasSteeringWheel() const { return false; }
    virtual void Initialise() = 0;
    virtual void Poll() = 0;
    virtual int GetControlCount() const = 0;
    virtual bool IsKnownController() const = 0;
    // Capability bits a configuration may require (none by default).
    virtual uint32_t GetCapabilityMask() const { return 0; }
    virtual float GetChangeThreshold() const { return 0.03f; }

    // Some control moved by more than the change threshold since the last poll.
    bool HasChanged() const;
    // Some control's current value is not 0.
    bool AnyControlActive() const;
    // A copy of the current values (the caller deletes it with delete[]); RestoreValues copies
    // such a copy back.
    float* SnapshotValues() const;
    void RestoreValues(const float* values);
    // Sets every current value to 0.
    void ClearCurrentValues();

    int Port() const { return mPort; }
    // The control at index i (records past the count are unused).
    const ControlRecord* Control(int i) const;
    float CurrentValue(int i) const;
    // The current values, GetControlCount() of them.
    const float* CurrentValues() const { return mCurrent; }
    // The first control whose name key is `key`, or -1.
    int FindControl(uint32_t key) const;

protected:
    ControlRecord* mControls = nullptr;
    float* mPrevious = nullptr;
    float* mCurrent = nullptr;
    int mPort = 0;
};

// The input-device factory: a class name's create function (port in, device or null out).
using InputDeviceCreate = InputDevice* (*)(int port);
struct InputDeviceRegistration {
    uint32_t key = 0; // name hash of the class name
    InputDeviceCreate create = nullptr;
    InputDeviceRegistration* next = nullptr;
};
// Links the registration in front of the list (a registration already listed stays where it is).
void RegisterInputDevice(InputDeviceRegistration* registration);
void UnregisterInputDevice(InputDeviceRegistration* registration);
// The first registration of the class name, or null.
const InputDeviceRegistration* FindInputDeviceRegistration(const char* className);
