#pragma once
// Input devices as the platform's input layer offers them: a system that lists the attached
// keyboards, mice and game controllers and opens each as a device that is acquired, polled and
// read as a fixed state record. There is no hardware here: devices come from a scripted source
// whose states a test (or a replay) sets, so nothing needs a real device.
//
// State records, laid out as the platform's standard data formats:
//   keyboard 256 key bytes (bit 7 = down), indexed by scan code;
//   mouse    MouseState (x, y, wheel motion; 8 button bytes), 20 bytes;
//   joystick JoystickState (axes, rotations, 2 sliders, 4 POVs, 128 button bytes, then the
//            velocity/acceleration/force axes), 272 bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {

class Window;

// Result codes of the input layer.
constexpr int32_t kInputOk = 0;
constexpr int32_t kInputLost = int32_t(0x8007001Eu);      // the device was taken away; acquire again
constexpr int32_t kInputNotAcquired = int32_t(0x8007000Cu);
constexpr int32_t kInputFailed = int32_t(0x80004005u);
constexpr int32_t kInputUnsupported = int32_t(0x80004001u); // the device cannot do what was asked
constexpr int32_t kInputInvalidParam = int32_t(0x80070057u);

// Device types (low byte of the platform's device type word).
constexpr uint32_t kInputTypeMouse = 0x12;
constexpr uint32_t kInputTypeKeyboard = 0x13;
constexpr uint32_t kInputTypeJoystick = 0x14;
constexpr uint32_t kInputTypeGamepad = 0x15;
constexpr uint32_t kInputTypeDriving = 0x16;
constexpr uint32_t kInputTypeFlight = 0x17;
constexpr uint32_t kInputTypeFirstPerson = 0x18;

enum class InputDataFormat { Keyboard, Mouse, Joystick };

struct MouseState {
    int32_t x;
    int32_t y;
    int32_t wheel;
    uint8_t buttons[8];
};
static_assert(sizeof(MouseState) == 20);

struct JoystickState {
    int32_t x, y, z;
    int32_t rx, ry, rz;
    int32_t sliders[2];
    uint32_t povs[4];
    uint8_t buttons[128];
    int32_t extra[24]; // velocity, acceleration and force axes: not read by this program
};
static_assert(sizeof(JoystickState) == 272);

constexpr size_t kKeyboardStateSize = 256;

struct InputDeviceInstance {
    uint32_t type = 0;     // full type word; the low byte is one of kInputType*
    uint32_t instanceId = 0; // stands in for the instance GUID
    uint32_t productWord = 0; // first 32 bits of the product GUID: product id << 16 | vendor id
    std::string instanceName;
    std::string productName;
};

struct InputDeviceCaps {
    uint32_t flags = 0; // bit 0 attached, bit 1 force feedback
    uint32_t axes = 0;
    uint32_t buttons = 0;
    uint32_t povs = 0;
};
constexpr uint32_t kCapsAttached = 1;
constexpr uint32_t kCapsForceFeedback = 2;

// Force-feedback effect types a controller may support (the same codes as the effect flags).
enum InputEffectType : uint32_t {
    kEffectConstantForce = 0x1, kEffectRamp = 0x2, kEffectSquare = 0x4, kEffectSine = 0x8,
    kEffectTriangle = 0x10, kEffectSawtoothUp = 0x20, kEffectSawtoothDown = 0x40, kEffectSpring = 0x100,
    kEffectDamper = 0x200, kEffectInertia = 0x400, kEffectFriction = 0x800, kEffectCustomForce = 0x1000,
};

// Force-feedback system commands.
constexpr uint32_t kForceCommandReset = 0x01;
constexpr uint32_t kForceCommandStopAll = 0x02;
constexpr uint32_t kForceCommandActuatorsOn = 0x10;
constexpr uint32_t kForceCommandActuatorsOff = 0x20;

// Device-interface notices: WM_DEVICECHANGE with one of these in wParam and, for arrivals and
// removals, lParam pointing at a broadcast record: u32 size, u32 device type
// (kDeviceTypeInterface), u32 reserved, 16-byte interface class, then the interface name, a
// NUL-terminated text such as \\?\HID#VID_046D&PID_C29B#7&1&0&0000#{4d1e55b2-...}.
constexpr uintptr_t kDeviceArrival = 0x8000;
constexpr uintptr_t kDeviceRemoveComplete = 0x8004;
constexpr uint32_t kDeviceTypeInterface = 5;
constexpr size_t kDeviceBroadcastHeader = 28;

// Effect durations and trigger intervals are in microseconds; this one plays until stopped.
constexpr uint32_t kInputEffectInfinite = 0xFFFFFFFFu;

// How an effect's directions are given.
enum InputEffectCoordinates : uint32_t {
    kEffectCartesian = 1, // one signed component per axis
    kEffectPolar = 2,     // two axes, one angle in hundredths of a degree
    kEffectSpherical = 3, // axes - 1 angles in hundredths of a degree
};

struct InputEffectEnvelope {
    uint32_t attackLevel = 0; // 0..10000
    uint32_t attackTime = 0;  // microseconds
    uint32_t fadeLevel = 0;   // 0..10000
    uint32_t fadeTime = 0;    // microseconds
};

// The resistance of a condition effect (spring, damper, inertia, friction), the same on every axis.
struct InputEffectCondition {
    int32_t offset = 0;              // -10000..10000
    int32_t positiveCoefficient = 0; // -10000..10000
    int32_t negativeCoefficient = 0; // -10000..10000
    uint32_t positiveSaturation = 0; // 0..10000
    uint32_t negativeSaturation = 0; // 0..10000
    int32_t deadBand = 0;            // 0..10000
};

constexpr uint32_t kInputEffectMaxAxes = 3;
constexpr uint32_t kInputEffectMaxSamples = 8;

// Everything needed to make one effect. Only the parameters of the effect's type are read.
struct InputEffectParams {
    uint32_t type = 0; // one InputEffectType
    uint32_t duration = kInputEffectInfinite;
    uint32_t gain = 10000; // 0..10000
    int32_t triggerButton = -1; // -1: no trigger
    uint32_t triggerRepeatInterval = 0;
    uint32_t axisCount = 1;
    uint32_t axes[kInputEffectMaxAxes] = {}; // byte offsets in JoystickState of the axes driven
    uint32_t coordinates = kEffectCartesian;
    int32_t directions[kInputEffectMaxAxes] = {};
    bool hasEnvelope = false;
    InputEffectEnvelope envelope;
    int32_t constantMagnitude = 0;
    int32_t rampStart = 0;
    int32_t rampEnd = 0;
    uint32_t periodicMagnitude = 0;
    int32_t periodicOffset = 0;
    uint32_t periodicPhase = 0; // hundredths of a degree
    uint32_t periodicPeriod = 0; // microseconds
    InputEffectCondition condition;
    uint32_t customChannels = 0;
    uint32_t customSamplePeriod = 0;
    uint32_t customSampleCount = 0;
    int32_t customSamples[kInputEffectMaxSamples] = {};
};

// One force-feedback effect made on a device. It must be released before its device.
class IInputEffect {
public:
    virtual ~IInputEffect() = default;
    // Plays the effect `iterations` times (kInputEffectInfinite: until stopped), restarting it
    // when it already plays. Fails with kInputNotAcquired or kInputLost when the device is not held.
    virtual int32_t Start(uint32_t iterations) = 0;
    virtual int32_t Stop() = 0;
    // New parameters for the same effect type; a playing effect keeps playing.
    virtual int32_t SetParameters(const InputEffectParams& params) = 0;
    virtual void Release() = 0;
};

class IInputDevice {
public:
    virtual ~IInputDevice() = default;
    virtual int32_t GetDeviceInfo(InputDeviceInstance* info) = 0;
    virtual int32_t SetDataFormat(InputDataFormat format) = 0;
    virtual int32_t SetCooperativeLevel(void* window, uint32_t flags) = 0;
    virtual int32_t GetCapabilities(InputDeviceCaps* caps) = 0;
    virtual int32_t SetAutoCenter(bool on) = 0;
    virtual int32_t Acquire() = 0;
    virtual int32_t Unacquire() = 0;
    virtual int32_t Poll() = 0;
    // Copies the state record of the data format (size must match it).
    virtual int32_t GetDeviceState(uint32_t size, void* data) = 0;
    // Calls back once per supported effect type; the callback returns false to stop.
    using EffectCallback = bool (*)(uint32_t effectType, void* user);
    virtual int32_t EnumEffects(EffectCallback callback, void* user) = 0;
    // Makes an effect; kInputUnsupported when the device has no force feedback or not this type.
    virtual int32_t CreateEffect(const InputEffectParams& params, IInputEffect** effect) = 0;
    // A command to the device's force-feedback system (kForceCommand*); needs the device held
    // and force feedback.
    virtual int32_t SendForceFeedbackCommand(uint32_t command)
    {
        (void)command;
        return kInputUnsupported;
    }
    // A driver-specific command with an input block (the device's escape); needs force feedback.
    virtual int32_t Escape(uint32_t command, const void* input, uint32_t inputSize)
    {
        (void)command;
        (void)input;
        (void)inputSize;
        return kInputUnsupported;
    }
    // The number of axes that carry a force actuator.
    virtual int32_t CountForceActuators(int* count)
    {
        *count = 0;
        return kInputOk;
    }
    // The range every axis reports from now on.
    virtual int32_t SetAxisRange(int32_t min, int32_t max)
    {
        (void)min;
        (void)max;
        return kInputOk;
    }
    // Gives the device back; the object must not be used afterwards.
    virtual void Release() = 0;
};

// The platform's pad layer for pads read by user index 0..3 (the XInput records).
constexpr uint32_t kXInputUsers = 4;
constexpr uint32_t kXInputDeviceNotConnected = 1167;
constexpr uint32_t kXInputBadArguments = 160;
constexpr uint32_t kXInputFlagGamepad = 1;
constexpr uint8_t kXInputSubtypeGamepad = 1;

struct XInputGamepad {
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0;
    uint8_t rightTrigger = 0;
    int16_t thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;
};
static_assert(sizeof(XInputGamepad) == 12);

struct XInputState {
    uint32_t packetNumber = 0;
    XInputGamepad gamepad;
};
static_assert(sizeof(XInputState) == 16);

struct XInputVibration {
    uint16_t leftMotorSpeed = 0;
    uint16_t rightMotorSpeed = 0;
};

struct XInputCapabilities {
    uint8_t type = 0;
    uint8_t subType = 0;
    uint16_t flags = 0;
    XInputGamepad gamepad;
    XInputVibration vibration;
};
static_assert(sizeof(XInputCapabilities) == 20);

class IInputSystem {
public:
    virtual ~IInputSystem() = default;
    // Calls back once per attached device in the source's order; false stops the listing.
    using DeviceCallback = bool (*)(const InputDeviceInstance& instance, void* user);
    virtual int32_t EnumDevices(DeviceCallback callback, void* user) = 0;
    // Opens a device by instance id; null when the source refuses.
    virtual IInputDevice* CreateDevice(uint32_t instanceId) = 0;

    // Keyboard services of the platform: virtual key of a scan code in the current layout, and
    // the key state word of a virtual key (bit 15 down, bit 0 toggled on).
    virtual uint32_t MapScanCodeToVirtualKey(uint32_t scanCode) = 0;
    virtual uint16_t GetKeyState(uint32_t virtualKey) = 0;

    // The instance ids of the present devices of every class, in the platform's order (a
    // controller's id has the form HID\VID_xxxx&PID_xxxx[&IG_nn]\...); false when the list cannot
    // be had.
    virtual bool ListPresentDevices(std::vector<std::string>* ids)
    {
        ids->clear();
        return true;
    }

    // Device-interface notices of the human-interface class go to `window` from now on: an
    // arrival or removal of a device with an instance id posts WM_DEVICECHANGE (the broadcast
    // records stay valid while the input system lives). Null when notices cannot be had.
    virtual void* RegisterDeviceNotification(Window* window)
    {
        (void)window;
        return nullptr;
    }
    // Pads read neutral while disabled (the program disables them while it is in the background).
    virtual void XInputEnable(bool enable) { (void)enable; }

    // The pad layer: 0 or kXInputDeviceNotConnected (kXInputBadArguments for a user above 3).
    // Without pads every user answers "not connected".
    virtual uint32_t XInputGetState(uint32_t user, XInputState* state)
    {
        (void)state;
        return user < kXInputUsers ? kXInputDeviceNotConnected : kXInputBadArguments;
    }
    virtual uint32_t XInputGetCapabilities(uint32_t user, uint32_t flags, XInputCapabilities* caps)
    {
        (void)flags;
        (void)caps;
        return user < kXInputUsers ? kXInputDeviceNotConnected : kXInputBadArguments;
    }
};

// The input system the program opens: the installed one, else a default scripted source with
// one keyboard and one mouse that never change. Null after InstallInputSystem(nullptr, true),
// as when the platform's input layer is unavailable.
IInputSystem* OpenInputSystem();
void InstallInputSystem(IInputSystem* system, bool unavailable = false);

// Virtual key of a set-1 scan code on the US layout (0 for codes it does not map).
uint32_t UsLayoutVirtualKey(uint32_t scanCode);

// A scripted source: devices are added, their states set, and failures injected by the caller.
class ScriptedInputSource : public IInputSystem {
public:
    ScriptedInputSource();
    ~ScriptedInputSource() override;

    // Adds an attached device and returns its instance id.
    uint32_t AddKeyboard(const std::string& name = "Keyboard");
    uint32_t AddMouse(const std::string& name = "Mouse");
    uint32_t AddController(uint32_t type, const std::string& name, uint32_t axes, uint32_t buttons, uint32_t povs,
                           uint32_t effectFlags = 0);
    // The names a device reports (a device added by name reports "<name> (scripted)" as its product).
    void SetProductName(uint32_t id, const std::string& productName);
    // The product a device reports: its vendor and product ids (USB).
    void SetProduct(uint32_t id, uint16_t vendorId, uint16_t productId);
    // The platform instance id of a device, listed among the present devices while it is attached.
    void SetInstancePath(uint32_t id, const std::string& path);
    // A present device that is no input device (listed only); failure of the present-device list.
    void AddPresentDevice(const std::string& path);
    void FailDeviceList(bool fail);
    bool ListPresentDevices(std::vector<std::string>* ids) override;
    // Force actuator axes of a device (1 for a device with effects unless set).
    void SetForceActuators(uint32_t id, int count);
    // Axis range set on any opened instance of the device (0, 0 until set).
    void AxisRange(uint32_t id, int32_t* min, int32_t* max) const;
    void* RegisterDeviceNotification(Window* window) override;
    // Notices posted so far; whether pads are enabled.
    int NoticesPosted() const;
    void XInputEnable(bool enable) override;
    bool XInputEnabled() const;
    // Any other device type (listed, never opened by the program).
    uint32_t AddOther(uint32_t type, const std::string& name);

    // The state each poll reads from now on.
    void SetKeyboardState(uint32_t id, const uint8_t keys[kKeyboardStateSize]);
    void SetKey(uint32_t id, uint8_t scanCode, bool down);
    // Whether the key is down in the state the next poll reads (false for an unknown device).
    bool KeyDown(uint32_t id, uint8_t scanCode) const;
    // A mouse's buttons from now on; its motion (x, y, wheel) is added to what each opened
    // instance of the mouse reads next (every instance reads every motion once, as the platform
    // gives each its own).
    void SetMouseState(uint32_t id, const MouseState& state);
    void SetJoystickState(uint32_t id, const JoystickState& state);

    // Failure injection: the next `count` reads of the state fail; the next `count` acquires
    // answer "input lost"; opening or describing the device fails.
    void FailReads(uint32_t id, int count);
    void LoseInput(uint32_t id, int count);
    void RefuseOpen(uint32_t id, bool refuse);
    void RefuseInfo(uint32_t id, bool refuse);

    // Failure injection for effects: the next `count` starts answer "input lost" and leave the
    // device unacquired.
    void LoseEffectStarts(uint32_t id, int count);

    // Unplugs a device (it is no longer listed, reports itself detached, and its reads and
    // acquisitions fail with "input lost") or plugs it back in.
    void SetAttached(uint32_t id, bool attached);
    bool IsAttached(uint32_t id) const;

    // Pads of the pad layer, by user index 0..3: connected or not, their kind and motors, and the
    // state each read answers (every change of the state moves the packet number on).
    void SetXInputPad(uint32_t user, bool connected, uint8_t subType = kXInputSubtypeGamepad,
                      uint16_t leftMotor = 0xFFFF, uint16_t rightMotor = 0xFFFF);
    void SetXInputState(uint32_t user, const XInputGamepad& pad);
    // Reads of a user's state so far (connected or not).
    int XInputReads(uint32_t user) const;
    uint32_t XInputGetState(uint32_t user, XInputState* state) override;
    uint32_t XInputGetCapabilities(uint32_t user, uint32_t flags, XInputCapabilities* caps) override;

    // The platform's key state words (shift down, caps lock and num lock toggles).
    void SetKeyState(uint32_t virtualKey, bool down, bool toggled);

    // A script of devices and timed changes, as text (one statement a line, '#' starts a comment):
    //   keyboard [name]                 mouse [name]
    //   controller <axes> <buttons> <povs> [name]      (a game pad)
    //   wheel <vendor hex> <product hex> [name]         (a force-feedback wheel: 3 axes, 16 buttons,
    //                                                    1 POV, with its product and instance id)
    //   at <step> key <scan code> down|up
    //   at <step> mouse button <0-7> down|up   |  mouse move <dx> <dy>  |  mouse wheel <motion>
    //   at <step> pad <n> button <0-127> down|up  |  pad <n> axis x|y|z|rx|ry|rz <0-65535>
    //   at <step> pad <n> pov <0-3> <hundredths of a degree, or -1 centred>
    //   at <step> pad <n> slider <0-1> <0-65535>
    //   at <step> pad <n> unplug|plug
    //   clock game                      (steps are the game's clock, see below)
    //   clock race                      (steps are the game's clock from the race's go)
    // Devices are added in the order of their statements; `pad <n>` is the n-th controller or wheel (from
    // 0). Step s is the (s+1)-th state read of the first device the script adds: the changes of
    // step s are made just before that read, so every device polled after it sees them. Under
    // `clock game` step s is instead the game clock's count s (the clock the program installs with
    // SetGameClock, such as its simulation ticks): the changes of every step the clock has reached
    // are made before the next read, whatever number of reads came first (reads while the game
    // loads, say). Under `clock race` step s is the s-th tick of the game clock after the go of
    // the race the run plays (the clock the program installs with SetRaceClock): before the go no
    // step has come, so a drive timed from the go starts with the race however long its intro and
    // countdown ran. Without an installed clock such a script counts reads.
    // `at <step> wait <movie> [within <reads>]` holds the script at that step until the front
    // end's screen playing <movie> is up (the screen query below answers): no later change is
    // made and the script's clock stands still meanwhile, so every later step keeps its distance
    // from the moment the screen came up. A wait is bounded: after <reads> reads of the first
    // device (18000 by default, five minutes of 60 Hz frames) without the screen, the script ends
    // there and the failure handler hears why. False, with a message naming the line, for a
    // statement it does not understand (nothing is added).
    bool LoadScript(const std::string& text, std::string* error);
    // Whether the screen playing a movie is up; a script's waits ask it (null: no screen ever is).
    using ScreenQuery = bool (*)(const char* movie);
    void SetScreenQuery(ScreenQuery query);
    // Hears, once, why a wait of the script failed (the script has ended there).
    using ScriptFailureHandler = void (*)(const std::string& why);
    void SetScriptFailureHandler(ScriptFailureHandler handler);
    // Why the script failed ("" while it has not).
    std::string ScriptFailure() const;
    // The clock a `clock game` script follows (null: none).
    using GameClock = uint32_t (*)();
    void SetGameClock(GameClock clock);
    // The clock a `clock race` script follows (null: none): false until the race's go, then true
    // with the ticks since it in *ticks.
    using RaceClock = bool (*)(uint32_t* ticks);
    void SetRaceClock(RaceClock clock);
    // Whether the loaded script follows the game clock, or the race's clock from its go.
    bool ScriptFollowsGameClock() const { return mScriptClock == ScriptClock::Game; }
    bool ScriptFollowsRaceClock() const { return mScriptClock == ScriptClock::Race; }
    // State reads of the script's first device so far.
    uint32_t ScriptStep() const { return mScriptStep; }
    // The instance id of the script's first device (0 without a script), and whether every change
    // of the script has been made (true without one): from then on the caller may set the states.
    uint32_t ScriptDevice() const;
    bool ScriptFinished() const;
    // Whether the script's clock has come to the step of its last change (true without a
    // script), whether or not a reader has made the changes: a run that reads its input from a
    // journal never advances the script, but its game clock passes the same steps.
    bool ScriptTimeOver() const;

    // Calls made on the devices, for tests: acquires, polls, state reads, open devices.
    int AcquireCalls(uint32_t id) const;
    int OpenDevices() const;
    bool CooperativeLevelSet(uint32_t id) const;
    bool AutoCenterOff(uint32_t id) const;
    // Force-feedback commands sent to a device, successful or not, and the last one that succeeded.
    int ForceCommands(uint32_t id) const;
    uint32_t LastForceCommand(uint32_t id) const;

    // Escapes sent to a device, and the input block of the last one.
    int Escapes(uint32_t id) const;
    std::vector<uint8_t> LastEscape(uint32_t id) const;

    // Every effect made on a device, in creation order, released ones included.
    struct EffectRecord {
        InputEffectParams params;
        bool playing = false;
        bool released = false;
        uint32_t iterations = 0; // of the last start
        int starts = 0;          // successful starts
        int stops = 0;
        int updates = 0;
    };
    int EffectCount(uint32_t id) const;
    const EffectRecord* Effect(uint32_t id, int index) const;
    // Effects made and not yet released, over all devices.
    int LiveEffects() const;

    int32_t EnumDevices(DeviceCallback callback, void* user) override;
    IInputDevice* CreateDevice(uint32_t instanceId) override;
    uint32_t MapScanCodeToVirtualKey(uint32_t scanCode) override;
    uint16_t GetKeyState(uint32_t virtualKey) override;

    struct Device;

    // The source is used from several threads (the game's input layer and the system mouse): its
    // devices' states are read and changed under this lock.
    std::recursive_mutex& StateLock() const { return mLock; }

    // Called before every state read: a read of the script's first device applies the changes of
    // the current step and moves to the next. A source fed from elsewhere (SdlInput.h) brings its
    // devices' states up to date here.
    virtual void AdvanceScript(uint32_t readingDevice);

    // Posts the arrival notice of a device added while notices go to a window (a device plugged
    // in after the start).
    void AnnounceArrival(uint32_t id);

private:
    struct ScriptChange {
        enum Kind { Key, MouseButton, MouseMove, MouseWheel, PadButton, PadAxis, PadPov, PadSlider, PadAttach, Wait };
        uint32_t step = 0;
        Kind kind = Key;
        uint32_t device = 0; // instance id
        int32_t index = 0;   // scan code, button, axis (0-5), POV or slider number; a wait's number
        int32_t value = 0;
        int32_t value2 = 0;
    };
    // A wait for a screen: its movie, the most reads it waits and its line in the script.
    struct ScriptWait {
        std::string movie;
        uint32_t limit = 0;
        int line = 0;
    };
    // Whether the wait `c` is over (the screen is up); counts its reads and fails the script when
    // it has waited past its bound. `now` is the script's step.
    bool WaitOver(const ScriptChange& c, uint32_t now);
    Device* Find(uint32_t id) const;
    mutable std::recursive_mutex mLock;
    std::vector<std::unique_ptr<Device>> mDevices;
    std::vector<ScriptChange> mScript;
    uint32_t mScriptDevice = 0; // instance id of the script's first device (0: no script)
    uint32_t mScriptStep = 0;
    size_t mScriptNext = 0;
    enum class ScriptClock { Reads, Game, Race };
    // The step the script's clock has come to; false while it has come to none (a race clock
    // before the go).
    bool ScriptNow(uint32_t* now) const;
    ScriptClock mScriptClock = ScriptClock::Reads;
    std::vector<ScriptWait> mScriptWaits;
    // The steps the waits so far held the script's clock back by, and the wait under way: the
    // step it holds the clock at and the reads it has waited.
    uint32_t mScriptHeldBack = 0;
    bool mScriptWaiting = false;
    uint32_t mScriptWaitStep = 0;
    uint32_t mScriptWaitReads = 0;
    std::string mScriptFailure;
    ScreenQuery mScreenQuery = nullptr;
    ScriptFailureHandler mScriptFailureHandler = nullptr;
    GameClock mGameClock = nullptr;
    RaceClock mRaceClock = nullptr;
    uint16_t mKeyStates[256] = {};
    struct XPad {
        bool connected = false;
        XInputState state;
        XInputCapabilities caps;
        int reads = 0;
    };
    XPad mXPads[kXInputUsers];
    std::vector<std::string> mOtherPresent;
    Window* mNoticeWindow = nullptr;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> mBroadcasts;
    bool mXEnabled = true;
    void PostNotice(const std::string& instancePath, bool arrival);
    bool mFailDeviceList = false;
    uint32_t mNextId = 1;
};

} // namespace host
