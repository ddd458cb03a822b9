#pragma once
// The PC's input device: the keyboard, the mouse buttons and up to eight game controllers folded
// into the 70 controls of the PC control table, each control's value the largest among its
// bindings. The first game device builds the shared state (the PC input layer and the control
// table, the controllers' resting states and their default bindings); the last one frees it.
// Only the device of port 0 initialises and polls.
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/input/IFeedback.h"
#include "game/input/InputDevice.h"
#include "game/input/PCControlTable.h"

constexpr const char* kGameDeviceClassName = "GameDevice";
constexpr int kGameDeviceMaxControls = 256;

// The force-feedback side of a wheel on one slot: it stores the force event a vehicle sends and
// hands it to the wheel layer at the vehicle's next update.
class IPlayer;

class SteeringWheelDevice {
public:
    explicit SteeringWheelDevice(int slot) : mSlot(slot) {}
    virtual ~SteeringWheelDevice() = default;
    // The vehicle's per-frame force update: the pending event goes to the wheel layer and is
    // cleared.
    virtual void Update(IPlayer* player);
    // The wheel layer's connection test for this slot.
    virtual bool IsConnected() const;
    // Connected, and not a game pad.
    virtual bool IsWheel() const;
    // Stores a force event for the next update.
    virtual void SetEvent(int type, float magnitude);

    int Slot() const { return mSlot; }
    int PendingEventType() const { return mEventType; }
    float PendingEventMagnitude() const { return mEventMagnitude; }

private:
    int mSlot = 0;
    bool mEventActive = false;
    int mEventType = 0;
    float mEventMagnitude = 0.0f;
};

class GameDevice final : public InputDevice, public IFeedback {
public:
    explicit GameDevice(int port);
    ~GameDevice() override;

    bool IsConnected() const override { return true; }
    bool HasSteeringWheel() const override { return mWheel != nullptr && mWheel->IsConnected(); }
    SteeringWheelDevice* GetSteeringWheel() const { return mWheel; }
    // The force-feedback side the players report to: resets stop the wheel layer's forces on every
    // connected slot; a collision of their car (the record and the car's side of it) becomes a
    // wheel event or a jolt; the device's force-feedback class.
    void ResetForces() override;
    void OnCollision(const Sim::Collision::Info& record, int side) override;
    int GetControllerClass() const override;
    void Initialise() override;
    void Poll() override;
    int GetControlCount() const override { return mControlCount; }
    // The controller of this device's port is one of the models the game knows.
    bool IsKnownController() const override;

    // The shared state while a game device exists (null otherwise).
    static PCControlTable* ControlTable();
    static const ControllerState* Baseline(int controller);
    // Mouse state of the last poll: buttons 0 left, 1 right, 2 middle; the wheel's motion (any
    // thread; false and 0 while no game device exists).
    static bool MouseButtonHeld(int button);
    static int32_t MouseWheelDelta();
    // The mouse's motion in counts read by the last poll (axis 0 x, 1 y; 0 in the background,
    // while rebinding and while no game device exists), and whether the last poll had a mouse.
    static int32_t MouseMotion(int axis);
    static bool HasMouse();
    static int GetControllerCount();
    // kind 1: the keyboard's name; kind 3: controller `index`'s; "" otherwise.
    static const char* GetControllerName(int kind, int index);
    // The model code of a device (kind 1 keyboard, 3 controller): while the wheel layer holds a
    // connected Lumatec wheel of product 0xC29B or 0xC299, that wheel's fixed code for any device;
    // else the upper-case name hash of the device's name.
    static uint32_t GetModelCode(int kind, int index);
    // 1.0 while the keyboard reports the key down, else 0.0.
    static float IsKeyDown(uint32_t scanCode);

    // Rebinding through the shared control table: the next polls capture instead of computing values.
    static void StartCapture(int kind, int row, bool primary, int controller);
    static bool IsCapturing();
    // The stored bindings of one device as the game database keeps them: `deviceId` 1 for the
    // keyboard, else a controller model code (every listed controller of that model takes them);
    // then kind and code of the primary and secondary binding of each bindable row. Bindings the
    // cells cannot hold read as empty. Returns how many devices took the row.
    static int LoadStoredBindings(uint32_t deviceId, const int32_t* fields, int count);
    // The keyboard's defaults and every controller's model layout back.
    static void RestoreDefaultBindings();
    // A shifter wheel was in use at the last poll.
    static bool ShifterPresent();

private:
    SteeringWheelDevice* mWheel = nullptr;
    ControlRecord mRecords[kGameDeviceMaxControls];
    float mPreviousValues[kGameDeviceMaxControls];
    float mCurrentValues[kGameDeviceMaxControls];
    int mControlCount = 0;
};

// Whether the application is in front: the game device polls only then (a window installs its
// flag's reader; without one the application counts as active).
using ApplicationActiveQuery = bool (*)();
void SetApplicationActiveQuery(ApplicationActiveQuery query);
bool IsApplicationActive();

// Links the "GameDevice" registration into the input-device factory (once); Unregister takes it
// out again, so device selection no longer finds it.
void RegisterGameDevice();
void UnregisterGameDevice();
// Port `port` holds a device with a steering wheel attached.
bool PortHasSteeringWheel(int port);
