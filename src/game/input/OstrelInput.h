#pragma once
// The platform core's input layer: one process-wide input system that lists the attached
// keyboards, mice and game controllers once at creation (there is no hot-plug), wraps each in a
// device, polls them on request and turns every change of state into an event in a fixed ring.
// Devices come from the host's input system (host/InputDevices.h).
#include <cstddef>
#include <cstdint>

namespace host {
class IInputDevice;
class IInputSystem;
struct InputDeviceInstance;
}
namespace Qv::Allocator {
class ICoreAllocator;
}

class OstrelInputDevice;
class OstrelInputEffect;
class OstrelInputSystem;

// Event states and types.
enum OstrelInputState : int32_t {
    kOstrelInputFirstReport = 0,
    kOstrelInputPressed = 2,
    kOstrelInputReleased = 3,
    kOstrelInputChanged = 4,
};
enum OstrelInputType : int32_t {
    kOstrelInputTypeFirstReport = 0,
    kOstrelInputTypeButton = 1,
    kOstrelInputTypeMouseMotion = 2,
    kOstrelInputTypePosition = 3,
    kOstrelInputTypeRotation = 4,
    kOstrelInputTypeSlider = 5,
    kOstrelInputTypePov = 6,
};
// Modifier bits of keyboard events.
constexpr int32_t kOstrelModShift = 1;
constexpr int32_t kOstrelModControl = 2;
constexpr int32_t kOstrelModAlt = 4;

struct OstrelInputEvent {
    OstrelInputDevice* device = nullptr;
    int32_t state = 0;
    int32_t type = 0;
    int32_t index = 0;     // scan code, button, slider or POV number
    int32_t time = 0;      // the platform core's tick count at the poll
    int32_t key = 0;       // keyboard: virtual-key code
    int32_t character = 0; // keyboard presses: translated character, or 0
    int32_t modifiers = 0; // keyboard: shift 1, control 2, alt 4
};

// Offered every new device: non-zero keeps it, 0 destroys it.
using OstrelInputDeviceCallback = int (*)(OstrelInputDevice* device, void* userData, OstrelInputSystem* system);

struct OstrelInputCreateParams {
    Qv::Allocator::ICoreAllocator* allocator = nullptr; // null: the C heap
    void* window = nullptr;   // when set, devices are used exclusively in the foreground
    OstrelInputDeviceCallback deviceCallback = nullptr; // null keeps every device
    void* userData = nullptr;
    int32_t ringCapacity = 32; // at most capacity - 1 events are readable per update
    int32_t effectSlots = 0;   // force-feedback effect slots (0..kOstrelMaxEffectSlots)
};

constexpr int kOstrelMaxDevices = 32;
constexpr int kOstrelMaxEffectSlots = 64;
constexpr int kOstrelNameLength = 260;

// The translated character of a key press (0 for keys that give none). shift: the platform's
// shift key is down; capsLock and numLock: their toggles are on.
int32_t OstrelKeyCharacter(uint32_t scanCode, uint32_t virtualKey, bool shift, bool capsLock, bool numLock);

class OstrelInputDevice {
public:
    enum Kind : int32_t { kKeyboard = 1, kMouse = 2, kController = 3 };

    virtual void Destroy();
    // The stored state: 256 key bytes, the mouse record or the controller record.
    virtual const void* GetStateBuffer() const;
    // 0 when acquired, 4 when the device refused.
    virtual int32_t Acquire();
    virtual void ReleaseDevice();
    virtual void Poll();
    // Attaches an effect slot of this system to a force-feedback controller (null detaches).
    // The slot leaves any controller it was on, and the slot this controller held leaves it;
    // a slot that leaves a controller releases its effect. kOstrelEffectUnsupported for a device
    // without force feedback; kOstrelEffectNoDevice for a slot that is not this system's.
    virtual int32_t AttachEffect(OstrelInputEffect* effect);
    virtual OstrelInputEffect* GetAttachedEffect() const;
    virtual uint8_t KeyByte(uint32_t scanCode) const;

    Kind GetKind() const { return mKind; }
    int32_t Number() const { return mNumber; }
    const char* InstanceName() const { return mInstanceName; }
    const char* ProductName() const { return mProductName; }
    uint32_t AxisCount() const { return mAxes; }
    uint32_t ButtonCount() const { return mButtons; }
    uint32_t PovCount() const { return mPovs; }
    uint32_t CapsFlags() const { return mCapsFlags; }
    uint32_t EffectFlags() const { return mEffectFlags; }

    // Game controller: the values last reported (0 outside the ranges).
    int32_t PositionValue(int axis) const { return axis >= 0 && axis < 3 ? mPosition[axis] : 0; }
    int32_t RotationValue(int axis) const { return axis >= 0 && axis < 3 ? mRotation[axis] : 0; }
    int32_t SliderValue(int i) const { return i >= 0 && i < 2 ? mSliders[i] : 0; }
    uint32_t PovValue(int i) const { return i >= 0 && i < 4 ? mPovValues[i] : 0; }
    uint8_t ButtonByte(int i) const { return i >= 0 && i < 128 ? mButtonBytes[i] : 0; }
    // Mouse: the last non-zero motion (0 x, 1 y, 2 wheel) and the 8 button bytes.
    int32_t MouseMotion(int i) const { return i >= 0 && i < 3 ? mMouseMotion[i] : 0; }
    uint8_t MouseButton(int i) const { return i >= 0 && i < 8 ? mMouseButtons[i] : 0; }

protected:
    friend class OstrelInputSystem;
    friend class OstrelInputEffect;
    OstrelInputDevice() = default;
    virtual ~OstrelInputDevice() = default;

private:
    void PollKeyboard();
    void PollMouse();
    void PollController();
    void Push(int32_t state, int32_t type, int32_t index, int32_t key = 0, int32_t character = 0, int32_t modifiers = 0);
    int32_t Modifiers() const;
    void DetachEffect();

    Kind mKind = kKeyboard;
    int32_t mNumber = 0;
    char mInstanceName[kOstrelNameLength] = {};
    char mProductName[kOstrelNameLength] = {};
    host::IInputDevice* mDevice = nullptr;
    OstrelInputSystem* mSystem = nullptr;
    uint8_t mKeys[256] = {};
    int32_t mMouseMotion[3] = {};
    uint8_t mMouseButtons[8] = {};
    int32_t mPosition[3] = {};
    int32_t mRotation[3] = {};
    int32_t mSliders[2] = {};
    uint32_t mPovValues[4] = {};
    uint8_t mButtonBytes[128] = {};
    uint32_t mAxes = 0;
    uint32_t mButtons = 0;
    uint32_t mPovs = 0;
    uint32_t mCapsFlags = 0;
    uint32_t mEffectFlags = 0;
    bool mFirstPollDone = false;
    OstrelInputEffect* mEffect = nullptr;
};

class OstrelInputSystem {
public:
    virtual int32_t AddRef();
    // At zero the system is destroyed and the singleton forgotten. Returns the new count.
    virtual int32_t Release();
    // Drops unread events, then polls every device in list order.
    virtual void Update();
    virtual OstrelInputDevice* GetGameController() const { return mLastController; }
    virtual OstrelInputDevice* GetMouse() const { return mLastMouse; }
    virtual OstrelInputDevice* GetKeyboard() const { return mLastKeyboard; }
    // The next unread event, or null.
    virtual const OstrelInputEvent* NextEvent();
    virtual void Destroy();

    int DeviceCount() const { return mDeviceCount; }
    OstrelInputDevice* Device(int i) const { return (i >= 0 && i < mDeviceCount) ? mDevices[i] : nullptr; }
    const OstrelInputCreateParams& Params() const { return mParams; }
    int32_t RefCount() const { return mRefCount; }
    host::IInputSystem* Host() const { return mHost; }
    int EffectSlotCount() const { return mEffectSlotCount; }
    // Force-feedback effect slots, as many as the creation asked for (at most kOstrelMaxEffectSlots).
    OstrelInputEffect* EffectSlot(int i) const;

    // Used by devices while polling.
    void PushEvent(const OstrelInputEvent& event);

protected:
    OstrelInputSystem() = default;
    virtual ~OstrelInputSystem() = default;

private:
    friend OstrelInputSystem* ostrel_input_create(const OstrelInputCreateParams* params);
    friend class OstrelInputDevice;
    static bool EnumCallback(const host::InputDeviceInstance& instance, void* user);
    void AddInstance(uint32_t type, uint32_t instanceId);
    void Forget(OstrelInputDevice* device);
    void* Allocate(size_t size, const char* name);
    void Free(void* block, size_t size);

    OstrelInputCreateParams mParams;
    int32_t mRefCount = 1;
    OstrelInputDevice* mDevices[kOstrelMaxDevices] = {};
    int mDeviceCount = 0;
    OstrelInputDevice* mLastMouse = nullptr;
    OstrelInputDevice* mLastKeyboard = nullptr;
    OstrelInputDevice* mLastController = nullptr;
    int32_t mNextControllerNumber = 0;
    OstrelInputEvent* mRing = nullptr;
    int32_t mRingCapacity = 0;
    int32_t mRead = 0;
    int32_t mWrite = 0;
    host::IInputSystem* mHost = nullptr;
    OstrelInputEffect* mEffectSlots = nullptr;
    int mEffectSlotCount = 0;
};

// Creates the process-wide system, or returns the existing one (ignoring the parameters).
OstrelInputSystem* ostrel_input_create(const OstrelInputCreateParams* params);
