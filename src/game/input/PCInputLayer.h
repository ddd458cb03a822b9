#pragma once
// The PC input layer: the platform core's input system made over the host's device source when
// the first game device is built, with the keyboard, the mouse and up to eight game controllers
// the enumeration offers. Polling it updates every device and drains the events, keeping the
// mouse wheel's and the mouse's accumulated motion.
#include "game/input/PCControlTable.h"

#include <cstdint>

class OstrelInputDevice;
class OstrelInputSystem;

// The device callback the layer passes when it creates the input system: a keyboard becomes the
// layer's keyboard, a mouse its mouse, any other device joins its controllers while fewer than 8
// are listed. Always keeps the device (1).
int OnInputDeviceEnumerated(OstrelInputDevice* device, void* userData, OstrelInputSystem* system);

class PCInputLayer {
public:
    // The layer, created (with the input system, plus one reference the layer keeps) by the first
    // user; each Acquire is matched by one Release. The last Release gives back the layer's extra
    // reference and forgets the layer; the input system itself lives on (it holds the devices).
    static PCInputLayer* Acquire();
    static void Release();
    // The layer while someone uses it, else null.
    static PCInputLayer* Get();

    OstrelInputSystem* System() const { return mSystem; }
    OstrelInputDevice* Keyboard() const { return mKeyboard; }
    OstrelInputDevice* Mouse() const { return mMouse; }
    int ControllerCount() const { return mControllerCount; }
    OstrelInputDevice* Controller(int i) const;

    // Polls every device and drains the events of this poll, handing each to `visit` when given.
    using EventVisitor = void (*)(const struct OstrelInputEvent& event, void* user);
    void Update(EventVisitor visit = nullptr, void* user = nullptr);
    // The controller index of a platform device, or -1 (the keyboard, the mouse, an unlisted one).
    int ControllerIndexOf(const OstrelInputDevice* device) const;
    // The wheel motion gathered since the last call, then 0.
    int32_t TakeWheelDelta();
    // The mouse's motion in counts (x, y) gathered since the last call, then 0. The device keeps
    // only its last non-zero motion; the layer adds up the motion of every poll it drains.
    void TakeMouseMotion(int32_t* dx, int32_t* dy);
    // Mouse button i (0 left, 1 right, 2 middle) is down.
    bool MouseButtonDown(int i) const;
    // 1.0 when the keyboard reports the key down, else 0.0 (0.0 without a keyboard).
    float KeyDown(uint32_t scanCode) const;
    // The controller's state as last polled.
    void ReadController(int i, ControllerState* out) const;
    // "" when there is no such device.
    const char* KeyboardName() const;
    const char* ControllerName(int i) const;

private:
    friend int OnInputDeviceEnumerated(OstrelInputDevice*, void*, OstrelInputSystem*);
    PCInputLayer() = default;

    OstrelInputSystem* mSystem = nullptr;
    OstrelInputDevice* mKeyboard = nullptr;
    OstrelInputDevice* mMouse = nullptr;
    OstrelInputDevice* mControllers[kMaxControllers] = {};
    int mControllerCount = 0;
    int32_t mWheel = 0;
    int32_t mMotion[2] = {};
    bool mOffered = false; // the creation offered this layer its devices
};
