#pragma once
// The PC's input device: the keyboard, the mouse buttons and up to eight game controllers folded
// into the 70 controls of the PC control table, each control's value the largest among its
// bindings. The first game device builds the shared state (the PC input layer and the control
// table, the controllers' resting states and their default bindings); the last one frees it.
// Only the device of port 0 initialises and polls.
#include "game/input/InputDevice.h"
#include "game/input/PCControlTable.h"

constexpr const char* kGameDeviceClassName = "GameDevice";
constexpr int kGameDeviceMaxControls = 256;

class GameDevice final : public InputDevice {
public:
    explicit GameDevice(int port);
    ~GameDevice() override;

    bool IsConnected() const override { return true; }
    void Initialise() override;
    void Poll() override;
    int GetControlCount() const override { return mControlCount; }
    // The controller of this device's port is one of the models the game knows.
    bool IsKnownController() const override;

    // The shared state while a game device exists (null otherwise).
    static PCControlTable* ControlTable();
    static const ControllerState* Baseline(int controller);
    // Mouse state of the last poll: buttons 0 left, 1 right, 2 middle; the wheel's motion.
    static bool MouseButtonHeld(int button);
    static int32_t MouseWheelDelta();
    static int GetControllerCount();
    // kind 1: the keyboard's name; kind 3: controller `index`'s; "" otherwise.
    static const char* GetControllerName(int kind, int index);
    // 1.0 while the keyboard reports the key down, else 0.0.
    static float IsKeyDown(uint32_t scanCode);

private:
    ControlRecord mRecords[kGameDeviceMaxControls];
    float mPreviousValues[kGameDeviceMaxControls];
    float mCurrentValues[kGameDeviceMaxControls];
    int mControlCount = 0;
};

// Links the "GameDevice" registration into the input-device factory (once).
void RegisterGameDevice();
// Port `port` holds a device with a steering wheel attached.
bool PortHasSteeringWheel(int port);
