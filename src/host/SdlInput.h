#pragma once
// The input devices of a machine through SDL2: the keyboard and the mouse as the game window's
// events report them (SdlWindow.h feeds them), and every joystick SDL sees. A joystick SDL knows as
// a game controller is a pad of the pad layer (XInput records by user 0..3, listed among the present
// devices with the pad layer's "IG_" mark, so the game reads it through the pad path); a wheel or any
// other joystick is a device of the DirectInput-style layer, its axes (x, y, z, rx, ry, rz, then two
// sliders) scaled to the range the game sets, its buttons and POV hats in hundredths of a degree,
// identified by its vendor and product ids. A joystick plugged in or out is seen at the next read
// and, once the game registered for notices, reported to its window as WM_DEVICECHANGE. The force
// feedback the game makes on a wheel plays through SDL's haptic interface (constant force, ramp,
// the periodic waves, spring, damper, inertia and friction), updated at every read. A wheel or
// joystick SDL can only rumble (no haptic device, or one with none of those effects) offers the
// forces a rumble can give, the constant force, the ramp and the periodic waves, and plays them on
// its two motors (RumbleOf): what plays of them is worked out at every read from the effects'
// starts, stops, durations and envelopes on the input system's clock. Pads of the pad layer get
// no effects from the game: its pad path has no vibration output.
//
// The devices are the scripted source's (InputDevices.h) kept up to date from SDL before each read,
// so they behave exactly as the tested scripted devices do. The platform's key state words
// (GetKeyState) come from the window's keys: held keys by their virtual key (Shift, Control and Alt
// also as either side's generic key), the lock keys' toggles as the window system has them, any
// other key's toggle flipping with each press. A key tapped between two reads of the keyboard is
// seen down by the next read and up by the one after it.
#include "host/InputDevices.h"
#include "host/SdlWindow.h"

#include <cstdint>
#include <memory>
#include <string>

union SDL_HapticEffect;

namespace host {

class SdlInputSystem final : public ScriptedInputSource, public WindowInputFeed {
public:
    // Starts SDL's game controller (and, where there is one, haptic) subsystem; the keyboard and
    // mouse are the first two devices. `Available` says whether SDL's joysticks could be started.
    SdlInputSystem();
    ~SdlInputSystem() override;
    bool Available() const { return mStarted; }
    uint32_t KeyboardId() const { return mKeyboard; }
    uint32_t MouseId() const { return mMouse; }

    // Reads SDL's joysticks now: plugs, unplugs, states, effects (every read does it too).
    void Update();
    // The clock effects are timed by, in milliseconds (SDL's ticks unless set; null restores them).
    using Clock = uint32_t (*)();
    void SetClock(Clock clock);
    // What the machine's controllers were ("2 controller(s) seen: ...").
    std::string Describe() const;

    int32_t EnumDevices(DeviceCallback callback, void* user) override;
    bool ListPresentDevices(std::vector<std::string>* ids) override;
    uint32_t XInputGetState(uint32_t user, XInputState* state) override;
    uint32_t XInputGetCapabilities(uint32_t user, uint32_t flags, XInputCapabilities* caps) override;
    void AdvanceScript(uint32_t readingDevice) override;

    // The window's keyboard and mouse.
    void Key(uint8_t scanCode, bool down) override;
    void MouseMotion(int32_t dx, int32_t dy, int32_t wheel) override;
    void MouseButton(int button, bool down) override;
    void LockKeys(bool capsLock, bool numLock, bool scrollLock) override;

    struct Stick;

private:
    void Plug(int deviceIndex);
    void Unplug(Stick& stick);
    void ReadStick(Stick& stick);
    void PlayEffects(Stick& stick);
    void PlayRumble(Stick& stick);

    bool mStarted = false;
    bool mHaptics = false;
    bool mUpdating = false;
    uint32_t mKeyboard = 0;
    uint32_t mMouse = 0;
    uint8_t mMouseButtons[8] = {};
    // The window's keys held, by set-1 scan code (the key state words are made from them).
    bool mHeld[256] = {};
    // Keys gone down since the keyboard's last read, and those let go before a read saw them down.
    bool mUnread[256] = {};
    bool mLetGo[256] = {};
    std::vector<std::unique_ptr<Stick>> mSticks;
    int mPlugs = 0;
    int mUnplugs = 0;
    Clock mClock = nullptr;
};

// An effect of the game as SDL's haptic interface takes it: durations in milliseconds (until
// stopped as SDL's infinity), levels from the game's 0..10000 to SDL's 0..32767 scaled by the
// effect's gain, conditions' coefficients and saturations to SDL's ranges on every axis, the
// direction in the same coordinates. False for a type SDL has no effect of.
bool SdlHapticEffectOf(const InputEffectParams& params, SDL_HapticEffect* out);

// The effects a device that can only rumble offers.
constexpr uint32_t kRumbleEffects = kEffectConstantForce | kEffectRamp | kEffectSquare | kEffectSine | kEffectTriangle |
                                    kEffectSawtoothUp | kEffectSawtoothDown;
// The strength (0..10000, at the effect's gain) an effect of those gives a motor `elapsed`
// milliseconds into one of its plays: a constant force its magnitude, a ramp the level it has
// reached, a periodic wave its magnitude plus its offset's size, shaped by the envelope's attack
// and fade; 0 for any other type. `lowFrequency`: the effect drives the large, low-frequency
// motor (forces: the constant force and the ramp) rather than the small, high-frequency one (the
// waves).
uint32_t RumbleOf(const InputEffectParams& params, uint32_t elapsed, bool* lowFrequency);

} // namespace host
