/*
 * Turns SDL's controllers and the key and mouse events handed in from outside into the devices and
 * states that ScriptedInputSource serves. Update does the main work: it polls SDL, unplugs what
 * has gone, plugs in what is new, copies the state of the sticks present and carries the game's
 * force effects to them, through PlayEffects or, for a device that only rumbles, PlayRumble. The
 * overridden queries and AdvanceScript call Update first, so their answers are fresh. Key,
 * LockKeys, MouseMotion and MouseButton change the keyboard and mouse directly. The state is
 * guarded by StateLock, a recursive lock.
 */
#include "host/SdlInput.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// Stands in a hat's place when it points nowhere; 0 cannot, since it means up.
constexpr uint32_t kCentred = 0xFFFFFFFFu;
constexpr uint32_t kMaxAxes = 8; // x, y, z, rx, ry, rz and two sliders
constexpr uint32_t kMaxButtons = 128;
constexpr uint32_t kMaxPovs = 4;

// The progress of one of the game's effects on SDL's haptic device.
struct PlayedEffect {
    int sdlId = -1; // -1 not made yet, -2 released, -3 refused by SDL
    // The record's counts of starts, stops and updates as last acted on. A count that differs from
    // the record's is a request not yet carried out.
    int starts = 0;
    int stops = 0;
    int updates = 0;
    bool playing = false;
    uint32_t startedAt = 0;  // the clock when it was last started (rumble)
    uint32_t iterations = 0; // of that start
};

// Angles are in hundredths of a degree, clockwise from up. A combination that is no direction,
// such as left and right together, counts as centred.
uint32_t PovOfHat(Uint8 hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kCentred;
    }
}

// The negative of -32768 is 32768, which 16 bits cannot hold, so it becomes 32767.
int16_t Inverted(Sint16 v)
{
    return v == -32768 ? int16_t(32767) : int16_t(-v);
}

// Translates the effects a haptic device can play into the game's flags. Other abilities SDL
// reports, such as gain or autocentre, have no flag here, so a device with nothing else gives 0
// and Plug closes its haptic side.
uint32_t EffectFlagsOf(unsigned int query)
{
    uint32_t flags = 0;
    if (query & SDL_HAPTIC_CONSTANT) flags |= kEffectConstantForce;
    if (query & SDL_HAPTIC_RAMP) flags |= kEffectRamp;
    if (query & SDL_HAPTIC_SINE) flags |= kEffectSine;
    if (query & SDL_HAPTIC_TRIANGLE) flags |= kEffectTriangle;
    if (query & SDL_HAPTIC_SAWTOOTHUP) flags |= kEffectSawtoothUp;
    if (query & SDL_HAPTIC_SAWTOOTHDOWN) flags |= kEffectSawtoothDown;
    if (query & SDL_HAPTIC_SPRING) flags |= kEffectSpring;
    if (query & SDL_HAPTIC_DAMPER) flags |= kEffectDamper;
    if (query & SDL_HAPTIC_INERTIA) flags |= kEffectInertia;
    if (query & SDL_HAPTIC_FRICTION) flags |= kEffectFriction;
    return flags;
}

// Whole milliseconds, rounded down: 1500 microseconds give 1. The endless value is mapped by
// itself, as dividing it would give a long but finite time.
Uint32 Milliseconds(uint32_t microseconds)
{
    return microseconds == kInputEffectInfinite ? SDL_HAPTIC_INFINITY : microseconds / 1000;
}

// For SDL's 16-bit fields, which have no endless value: endless and anything above 65535 ms become
// 65535. So 70,000,000 microseconds, or 70000 ms, end at 65535 and do not wrap to 4464.
Uint16 Milliseconds16(uint32_t microseconds)
{
    const uint32_t ms = microseconds == kInputEffectInfinite ? 0xFFFFu : microseconds / 1000;
    return Uint16(std::min<uint32_t>(ms, 0xFFFFu));
}

// A signed level of -10000..10000 at the effect's gain (0..10000) as SDL's -32767..32767.
Sint16 SignedLevel(int64_t level, uint32_t gain)
{
    // The 64-bit type is needed because the product can reach 10000 * 32767 * 10000. A level of
    // 5000 at a gain of 5000 gives 8191, a quarter of the full range.
    level = std::clamp<int64_t>(level, -10000, 10000);
    const int64_t g = std::min<uint32_t>(gain, 10000);
    return Sint16(level * 32767 * g / (10000LL * 10000LL));
}

// An unsigned level of 0..10000 as SDL's 0..32767 (envelope levels) or 0..65535 (saturations and
// dead band).
Uint16 UnsignedLevel(uint32_t level, uint32_t full)
{
    // Levels above 10000 count as 10000. Half, 5000, gives 16383 of 32767 or 32767 of 65535.
    return Uint16(uint64_t(std::min<uint32_t>(level, 10000)) * full / 10000);
}

// Clears the whole direction first, so axes the effect does not name stay 0. Coordinates that are
// neither polar nor spherical are taken as Cartesian.
void DirectionOf(const InputEffectParams& p, SDL_HapticDirection* d)
{
    std::memset(d, 0, sizeof *d);
    d->type = p.coordinates == kEffectPolar ? SDL_HAPTIC_POLAR
              : p.coordinates == kEffectSpherical ? SDL_HAPTIC_SPHERICAL
                                                  : SDL_HAPTIC_CARTESIAN;
    for (uint32_t i = 0; i < kInputEffectMaxAxes && i < p.axisCount; ++i)
        d->dir[i] = p.directions[i];
}

} // namespace

// One device that SDL showed, from its plugging in to the end of the program's use of this object.
// After Unplug the entry stays with gone set and its SDL pointers null; its sdlId keeps Update
// from plugging the same instance in twice.
struct SdlInputSystem::Stick {
    SDL_JoystickID sdlId = -1;
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* pad = nullptr;
    SDL_Haptic* haptic = nullptr;
    uint32_t id = 0;   // the device's instance id in the source
    // Stays -1 for a device that is no pad, and for a pad that found all user indices taken.
    int user = -1;     // the pad layer's user index of a pad
    uint32_t type = 0; // kInputTypeGamepad, kInputTypeDriving or kInputTypeJoystick
    std::string name;
    uint16_t vendor = 0, product = 0;
    bool gone = false;
    XInputGamepad lastPad{};
    // Makes the first state go out even if it equals the zeroed lastPad.
    bool padRead = false;
    std::vector<PlayedEffect> effects;
    int forceCommands = 0;
    bool autoCenterSent = false;
    // A device that only rumbles: its motors as last asked of SDL, until when, and whether the
    // game switched its actuators off.
    bool rumble = false;
    bool actuatorsOff = false;
    uint16_t low = 0, high = 0;
    // A time on the same clock as now in PlayRumble, after which SDL's motors stop by themselves.
    uint32_t rumbleUntil = 0;
};

// Gives the strength, 0 to 10000, that an effect asks of a motor at elapsed milliseconds into one
// iteration. Constant and ramp forces go to the low-frequency motor, periodic ones to the high. A
// motor has no direction, so the sign of a force is dropped. Conditions and custom forces give 0.
uint32_t RumbleOf(const InputEffectParams& p, uint32_t elapsed, bool* lowFrequency)
{
    int64_t level = 0;
    *lowFrequency = false;
    // 0 stands for endless here: a ramp then stays at its start, and no fade is worked out since
    // there is no end to count back from.
    const uint64_t durationMs = p.duration == kInputEffectInfinite ? 0 : p.duration / 1000;
    switch (p.type) {
    case kEffectConstantForce:
        *lowFrequency = true;
        level = std::abs(int64_t(p.constantMagnitude));
        break;
    case kEffectRamp: {
        *lowFrequency = true;
        const int64_t t = durationMs == 0 ? 0 : std::min<int64_t>(elapsed, int64_t(durationMs));
        // From -10000 to 10000 over 1000 ms, at 250 ms the ramp is at -5000, which is felt as
        // 5000.
        const int64_t at = durationMs == 0 ? p.rampStart
                                           : p.rampStart + (int64_t(p.rampEnd) - p.rampStart) * t / int64_t(durationMs);
        level = std::abs(at);
        break;
    }
    case kEffectSquare:
    case kEffectSine:
    case kEffectTriangle:
    case kEffectSawtoothUp:
    case kEffectSawtoothDown:
        // The highest point of the wave on its stronger side. The wave itself is not followed, as
        // the motor vibrates by its own nature.
        level = int64_t(std::min<uint32_t>(p.periodicMagnitude, 10000)) + std::abs(int64_t(p.periodicOffset));
        break;
    default:
        return 0;
    }
    level = std::min<int64_t>(level, 10000);
    if (p.hasEnvelope && p.type != kEffectRamp) {
        const InputEffectEnvelope& e = p.envelope;
        const int64_t attack = e.attackTime / 1000, fade = e.fadeTime / 1000;
        const int64_t attackLevel = std::min<uint32_t>(e.attackLevel, 10000), fadeLevel = std::min<uint32_t>(e.fadeLevel, 10000);
        // The attack moves from attackLevel to the full level: from 2000 to 8000 over 200 ms it is
        // at 3500 after 50 ms. The check for more than 0 also guards the division.
        if (attack > 0 && int64_t(elapsed) < attack)
            level = attackLevel + (level - attackLevel) * int64_t(elapsed) / attack;
        else if (durationMs != 0 && fade > 0 && int64_t(elapsed) > int64_t(durationMs) - fade) {
            // The fade is counted back from the end. With 1000 ms in all, a fade of 400 ms to 0
            // and a level of 8000, at 900 ms 100 ms are left and the level is 2000.
            const int64_t left = std::max<int64_t>(int64_t(durationMs) - int64_t(elapsed), 0);
            level = fadeLevel + (level - fadeLevel) * left / fade;
        }
    }
    // The gain comes last, so it scales the envelope's levels as well: 3500 at a gain of 5000
    // gives 1750.
    return uint32_t(std::clamp<int64_t>(level, 0, 10000) * std::min<uint32_t>(p.gain, 10000) / 10000);
}

// Fills SDL's form of an effect, or returns false for a type it cannot express. PlayEffects uses
// it both to make an effect and to update one, so the same parameters give the same result in
// both.
bool SdlHapticEffectOf(const InputEffectParams& p, SDL_HapticEffect* out)
{
    // SDL_HapticEffect is a union; clearing all of it keeps fields that are not set below from
    // holding leftovers.
    std::memset(out, 0, sizeof *out);
    const Uint16 button = p.triggerButton >= 0 ? Uint16(p.triggerButton + 1) : 0; // 0: no trigger
    const Uint16 interval = Milliseconds16(p.triggerRepeatInterval);
    const Uint16 attackLength = p.hasEnvelope ? Milliseconds16(p.envelope.attackTime) : 0;
    const Uint16 attackLevel = p.hasEnvelope ? UnsignedLevel(p.envelope.attackLevel, 32767) : 0;
    const Uint16 fadeLength = p.hasEnvelope ? Milliseconds16(p.envelope.fadeTime) : 0;
    const Uint16 fadeLevel = p.hasEnvelope ? UnsignedLevel(p.envelope.fadeLevel, 32767) : 0;
    switch (p.type) {
    case kEffectConstantForce: {
        SDL_HapticConstant& c = out->constant;
        c.type = SDL_HAPTIC_CONSTANT;
        DirectionOf(p, &c.direction);
        c.length = Milliseconds(p.duration);
        c.button = button;
        c.interval = interval;
        c.level = SignedLevel(p.constantMagnitude, p.gain);
        c.attack_length = attackLength;
        c.attack_level = attackLevel;
        c.fade_length = fadeLength;
        c.fade_level = fadeLevel;
        return true;
    }
    case kEffectRamp: {
        SDL_HapticRamp& r = out->ramp;
        r.type = SDL_HAPTIC_RAMP;
        DirectionOf(p, &r.direction);
        r.length = Milliseconds(p.duration);
        r.button = button;
        r.interval = interval;
        r.start = SignedLevel(p.rampStart, p.gain);
        r.end = SignedLevel(p.rampEnd, p.gain);
        r.attack_length = attackLength;
        r.attack_level = attackLevel;
        r.fade_length = fadeLength;
        r.fade_level = fadeLevel;
        return true;
    }
    case kEffectSine:
    case kEffectTriangle:
    case kEffectSawtoothUp:
    case kEffectSawtoothDown: {
        SDL_HapticPeriodic& w = out->periodic;
        w.type = p.type == kEffectSine ? SDL_HAPTIC_SINE
                 : p.type == kEffectTriangle ? SDL_HAPTIC_TRIANGLE
                 : p.type == kEffectSawtoothUp ? SDL_HAPTIC_SAWTOOTHUP
                                               : SDL_HAPTIC_SAWTOOTHDOWN;
        DirectionOf(p, &w.direction);
        w.length = Milliseconds(p.duration);
        w.button = button;
        w.interval = interval;
        w.period = Milliseconds16(p.periodicPeriod);
        // The magnitude is held to 10000 while still unsigned, before SignedLevel takes it as a
        // signed number.
        w.magnitude = SignedLevel(int64_t(std::min<uint32_t>(p.periodicMagnitude, 10000)), p.gain);
        w.offset = SignedLevel(p.periodicOffset, p.gain);
        // Whole turns are taken off so the angle fits: 40500 becomes 4500.
        w.phase = Uint16(p.periodicPhase % 36000);
        w.attack_length = attackLength;
        w.attack_level = attackLevel;
        w.fade_length = fadeLength;
        w.fade_level = fadeLevel;
        return true;
    }
    case kEffectSpring:
    case kEffectDamper:
    case kEffectInertia:
    case kEffectFriction: {
        SDL_HapticCondition& c = out->condition;
        c.type = p.type == kEffectSpring ? SDL_HAPTIC_SPRING
                 : p.type == kEffectDamper ? SDL_HAPTIC_DAMPER
                 : p.type == kEffectInertia ? SDL_HAPTIC_INERTIA
                                            : SDL_HAPTIC_FRICTION;
        DirectionOf(p, &c.direction);
        c.length = Milliseconds(p.duration);
        c.button = button;
        c.interval = interval;
        const InputEffectCondition& k = p.condition;
        // The effect carries one condition, which is given to all three of SDL's axes.
        for (int axis = 0; axis < 3; ++axis) {
            c.right_sat[axis] = UnsignedLevel(k.positiveSaturation, 65535);
            c.left_sat[axis] = UnsignedLevel(k.negativeSaturation, 65535);
            // The gain scales the coefficients, which set the strength; the saturations above are
            // passed without it.
            c.right_coeff[axis] = SignedLevel(k.positiveCoefficient, p.gain);
            c.left_coeff[axis] = SignedLevel(k.negativeCoefficient, p.gain);
            // A negative dead band counts as none; turned into an unsigned number as it is, it
            // would become the widest one.
            c.deadband[axis] = UnsignedLevel(uint32_t(std::max(k.deadBand, 0)), 65535);
            // The centre is a position and not a force, so it is converted at full gain whatever
            // the effect's own gain.
            c.center[axis] = SignedLevel(k.offset, 10000);
        }
        return true;
    }
    default:
        return false; // the square wave and custom forces: SDL plays neither
    }
}

SdlInputSystem::SdlInputSystem()
{
    // Keyboard and mouse are added before SDL starts, so they are there even if its controllers
    // cannot be started.
    mKeyboard = AddKeyboard("Keyboard");
    mMouse = AddMouse("Mouse");
    // Must come before SDL starts, when it is read: SDL then leaves the program's SIGINT and
    // SIGTERM handling alone.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The game itself reads neutral pads while it is in the background.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    mStarted = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    // Haptics are optional. Without them controllers still work, and Plug opens no haptic device.
    mHaptics = mStarted && SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
    if (mStarted)
        Update();
}

SdlInputSystem::~SdlInputSystem()
{
    // Devices are closed while their subsystems still run; quitting SDL first would leave the
    // pointers dangling.
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    for (auto& stick : mSticks)
        if (!stick->gone)
            Unplug(*stick);
    if (mHaptics)
        SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    if (mStarted)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Opens the device at SDL's current index, registers it with the source, and announces it once its
// first state is in place. The index is good only until SDL's list changes, so the instance id is
// what is kept.
void SdlInputSystem::Plug(int index)
{
    auto stick = std::make_unique<Stick>();
    stick->sdlId = SDL_JoystickGetDeviceInstanceID(index);
    if (SDL_IsGameController(index)) {
        stick->pad = SDL_GameControllerOpen(index);
        // The joystick here belongs to the controller object, which is why Unplug closes one or
        // the other and never both.
        stick->joystick = stick->pad != nullptr ? SDL_GameControllerGetJoystick(stick->pad) : nullptr;
    } else {
        stick->joystick = SDL_JoystickOpen(index);
    }
    if (stick->joystick == nullptr) {
        stick->gone = true; // gone again before it could be opened, or refused: not seen again
        mSticks.push_back(std::move(stick));
        return;
    }
    SDL_Joystick* j = stick->joystick;
    const char* name = SDL_JoystickName(j);
    stick->name = name != nullptr ? name : "Controller";
    stick->vendor = SDL_JoystickGetVendor(j);
    stick->product = SDL_JoystickGetProduct(j);
    stick->type = stick->pad != nullptr                              ? kInputTypeGamepad
                  : SDL_JoystickGetType(j) == SDL_JOYSTICK_TYPE_WHEEL ? kInputTypeDriving
                                                                     : kInputTypeJoystick;
    uint32_t effects = 0;
    // SDL answers -1 on an error, which must not pass for yes.
    if (mHaptics && SDL_JoystickIsHaptic(j) == 1) {
        stick->haptic = SDL_HapticOpenFromJoystick(j);
        if (stick->haptic != nullptr)
            effects = EffectFlagsOf(SDL_HapticQuery(stick->haptic));
        if (stick->haptic != nullptr && effects == 0) {
            SDL_HapticClose(stick->haptic); // nothing of the game's plays on it; its rumble may
            stick->haptic = nullptr;
        }
    }
    // Plain rumble is used for a device that is neither a pad nor left with an open haptic device.
    // Update chooses between PlayRumble and PlayEffects by this flag.
    if (stick->haptic == nullptr && stick->pad == nullptr && SDL_JoystickHasRumble(j) == SDL_TRUE) {
        stick->rumble = true;
        effects = kRumbleEffects;
    }
    // SDL returns a negative count on an error; it becomes 0 before the change to unsigned, which
    // would otherwise make it huge.
    const uint32_t axes = std::min<uint32_t>(uint32_t(std::max(SDL_JoystickNumAxes(j), 0)), kMaxAxes);
    const uint32_t buttons = std::min<uint32_t>(uint32_t(std::max(SDL_JoystickNumButtons(j), 0)), kMaxButtons);
    const uint32_t povs = std::min<uint32_t>(uint32_t(std::max(SDL_JoystickNumHats(j), 0)), kMaxPovs);
    stick->id = AddController(stick->type, stick->name, std::min<uint32_t>(axes, 6), buttons, povs, effects);
    SetProductName(stick->id, stick->name);
    SetProduct(stick->id, stick->vendor, stick->product);
    char path[96];
    if (stick->pad != nullptr) {
        // Finds the lowest free user index. Entries that are gone do not count, so a pad plugged
        // in later can take over the index of one that left.
        bool taken[kXInputUsers] = {};
        for (const auto& s : mSticks)
            if (!s->gone && s->user >= 0)
                taken[s->user] = true;
        for (int u = 0; u < int(kXInputUsers) && stick->user < 0; ++u)
            if (!taken[u])
                stick->user = u;
    }
    if (stick->user >= 0) {
        // The IG_ part is how programs on Windows tell a device that XInput serves too, so only
        // pads with a user index get it. Numbers 1234 and 5678, user 0 and SDL id 2 give
        // "HID\VID_1234&PID_5678&IG_00\8&2&0&0000".
        std::snprintf(path, sizeof path, "HID\\VID_%04X&PID_%04X&IG_%02d\\8&%X&0&0000", stick->vendor, stick->product,
                      stick->user, unsigned(stick->sdlId));
        const uint16_t motor = SDL_GameControllerHasRumble(stick->pad) ? 0xFFFF : 0;
        SetXInputPad(uint32_t(stick->user), true, kXInputSubtypeGamepad, motor, motor);
    } else {
        std::snprintf(path, sizeof path, "HID\\VID_%04X&PID_%04X\\8&%X&0&0000", stick->vendor, stick->product,
                      unsigned(stick->sdlId));
    }
    SetInstancePath(stick->id, path);
    ++mPlugs;
    // Taken before the move: the Stick stays where it is in memory and only its ownership passes
    // to the vector.
    Stick& s = *stick;
    mSticks.push_back(std::move(stick));
    // Read before the announcement, so whoever reacts to the arrival finds real positions and not
    // an empty state.
    ReadStick(s);
    AnnounceArrival(s.id);
}

// Takes the device from the source and closes its SDL objects. The caller sees to it that the
// stick is not gone already.
void SdlInputSystem::Unplug(Stick& stick)
{
    stick.gone = true;
    ++mUnplugs;
    SetAttached(stick.id, false); // posts the removal notice
    if (stick.user >= 0)
        SetXInputPad(uint32_t(stick.user), false);
    // The haptic device was opened from the joystick, so it is closed before it.
    if (stick.haptic != nullptr)
        SDL_HapticClose(stick.haptic);
    if (stick.pad != nullptr)
        SDL_GameControllerClose(stick.pad);
    else if (stick.joystick != nullptr)
        SDL_JoystickClose(stick.joystick);
    stick.haptic = nullptr;
    stick.pad = nullptr;
    stick.joystick = nullptr;
}

// Copies the current state into the source twice over: as a plain joystick for every device, and
// as an XInput pad for those with a user index.
void SdlInputSystem::ReadStick(Stick& stick)
{
    SDL_Joystick* j = stick.joystick;
    JoystickState js{};
    int32_t lo = 0, hi = 0;
    AxisRange(stick.id, &lo, &hi);
    // A range that is empty or reversed cannot be scaled to, so the full 16-bit one is used.
    if (lo >= hi) {
        lo = 0;
        hi = 65535;
    }
    int32_t* axes[kMaxAxes] = {&js.x, &js.y, &js.z, &js.rx, &js.ry, &js.rz, &js.sliders[0], &js.sliders[1]};
    // Axes the device lacks rest in the middle of the range and not at 0, which could read as
    // pushed to one end.
    const int rest = int32_t((int64_t(lo) + hi) / 2);
    for (int32_t* a : axes)
        *a = rest;
    const int axisCount = std::min(SDL_JoystickNumAxes(j), int(kMaxAxes));
    for (int i = 0; i < axisCount; ++i) {
        // SDL's -32768..32767 is moved to 0..65535 and stretched over the range. For -1000..1000 a
        // centred axis is 32768, which gives -1000 + 1000 = 0; the ends give exactly -1000 and
        // 1000.
        const int64_t v = int64_t(SDL_JoystickGetAxis(j, i)) + 32768; // 0..65535
        *axes[i] = int32_t(lo + v * (int64_t(hi) - lo) / 65535);
    }
    const int buttons = std::min(SDL_JoystickNumButtons(j), int(kMaxButtons));
    for (int b = 0; b < buttons; ++b)
        js.buttons[b] = SDL_JoystickGetButton(j, b) ? 0x80 : 0;
    for (uint32_t& pov : js.povs)
        pov = kCentred;
    const int hats = std::min(SDL_JoystickNumHats(j), int(kMaxPovs));
    for (int h = 0; h < hats; ++h)
        js.povs[h] = PovOfHat(SDL_JoystickGetHat(j, h));
    SetJoystickState(stick.id, js);
    if (stick.pad == nullptr || stick.user < 0)
        return;
    SDL_GameController* c = stick.pad;
    struct ButtonBit {
        SDL_GameControllerButton button;
        uint16_t bit;
    };
    // Pairs SDL's buttons with the bits of XInputGamepad. Buttons not listed here, such as the
    // guide button, reach only the joystick state above.
    static constexpr ButtonBit kBits[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0001},       {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0002},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0004},     {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0008},
        {SDL_CONTROLLER_BUTTON_START, 0x0010},         {SDL_CONTROLLER_BUTTON_BACK, 0x0020},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0040},     {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0080},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0100},  {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0200},
        {SDL_CONTROLLER_BUTTON_A, 0x1000},             {SDL_CONTROLLER_BUTTON_B, 0x2000},
        {SDL_CONTROLLER_BUTTON_X, 0x4000},             {SDL_CONTROLLER_BUTTON_Y, 0x8000},
    };
    XInputGamepad pad{};
    for (const ButtonBit& b : kBits)
        if (SDL_GameControllerGetButton(c, b.button))
            pad.buttons |= b.bit;
    const auto trigger = [&](SDL_GameControllerAxis axis) {
        // Negative readings count as released. 32767 gives 255 and 16384 gives 127.
        const int v = std::max<int>(SDL_GameControllerGetAxis(c, axis), 0);
        return uint8_t(v * 255 / 32767);
    };
    pad.leftTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    pad.rightTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    // The pad layer's sticks point up for positive y; SDL's down.
    pad.thumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    pad.thumbLY = Inverted(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    pad.thumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    pad.thumbRY = Inverted(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    // An unchanged pad is not sent again, so a reader that watches the packet number sees it move
    // only for real changes.
    if (!stick.padRead || std::memcmp(&pad, &stick.lastPad, sizeof pad) != 0) {
        SetXInputState(uint32_t(stick.user), pad); // moves the packet number on
        stick.lastPad = pad;
        stick.padRead = true;
    }
}

// Brings SDL's haptic device in line with the effect records the game changed since the last pass.
// Effects are matched by index, and PlayedEffect remembers what was already done for each.
void SdlInputSystem::PlayEffects(Stick& stick)
{
    SDL_Haptic* h = stick.haptic;
    if (h == nullptr)
        return;
    // Asked of SDL once per device. The flag is set even when the device cannot switch
    // autocentring, so it is not queried for it on every pass.
    if (!stick.autoCenterSent && AutoCenterOff(stick.id)) {
        stick.autoCenterSent = true;
        if (SDL_HapticQuery(h) & SDL_HAPTIC_AUTOCENTER)
            SDL_HapticSetAutocenter(h, 0);
    }
    const int commands = ForceCommands(stick.id);
    // A changed count means new commands came in. The latest one alone is carried out, even if
    // several were given since the last pass.
    if (commands != stick.forceCommands) {
        stick.forceCommands = commands;
        switch (LastForceCommand(stick.id)) {
        case kForceCommandReset:
        case kForceCommandStopAll: SDL_HapticStopAll(h); break;
        case kForceCommandActuatorsOff: SDL_HapticPause(h); break;
        case kForceCommandActuatorsOn: SDL_HapticUnpause(h); break;
        default: break;
        }
    }
    const int count = EffectCount(stick.id);
    if (int(stick.effects.size()) < count)
        stick.effects.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        const EffectRecord* r = Effect(stick.id, i);
        PlayedEffect& played = stick.effects[size_t(i)];
        // Released and refused effects are final: neither is looked at again.
        if (r == nullptr || played.sdlId == -2 || played.sdlId == -3)
            continue;
        if (r->released) {
            if (played.sdlId >= 0)
                SDL_HapticDestroyEffect(h, played.sdlId);
            // An effect released before it was ever made at SDL has nothing to destroy and is only
            // marked.
            played.sdlId = -2;
            continue;
        }
        SDL_HapticEffect effect;
        if (played.sdlId == -1) {
            // Making the effect waits until this pass sees its record. One that SDL cannot express
            // or has no room for is marked refused, so it is not retried on every pass.
            if (!SdlHapticEffectOf(r->params, &effect) || (played.sdlId = SDL_HapticNewEffect(h, &effect)) < 0) {
                played.sdlId = -3;
                continue;
            }
            // The effect was just made from the current parameters, so earlier updates are already
            // in it.
            played.updates = r->updates;
        }
        if (r->updates != played.updates) {
            played.updates = r->updates;
            if (SdlHapticEffectOf(r->params, &effect))
                SDL_HapticUpdateEffect(h, played.sdlId, &effect);
        }
        // Comes after the update, so a start plays the newest parameters, and before the stop
        // check, so a start and stop within one pass end stopped.
        if (r->starts != played.starts) {
            played.starts = r->starts;
            SDL_HapticRunEffect(h, played.sdlId, r->iterations == kInputEffectInfinite ? SDL_HAPTIC_INFINITY : r->iterations);
            played.playing = true;
        }
        if (r->stops != played.stops || (played.playing && !r->playing)) {
            played.stops = r->stops;
            // The record's own playing flag decides: after a stop followed by a new start it is
            // true, and the effect just started is left running. An effect that ended without a
            // stop request is caught by the second half of the condition above.
            if (played.playing && !r->playing)
                SDL_HapticStopEffect(h, played.sdlId);
            played.playing = r->playing;
        }
    }
}

// Plays the effects on a device with two motors and no effects of its own: works out each effect's
// strength at this moment, adds them up per motor and asks SDL again only when needed.
void SdlInputSystem::PlayRumble(Stick& stick)
{
    const uint32_t now = mClock != nullptr ? mClock() : SDL_GetTicks();
    const int commands = ForceCommands(stick.id);
    if (commands != stick.forceCommands) {
        stick.forceCommands = commands;
        switch (LastForceCommand(stick.id)) {
        case kForceCommandReset:
        case kForceCommandStopAll:
            // Forgets what was playing; an effect sounds again when its start count moves.
            for (PlayedEffect& played : stick.effects)
                played.playing = false;
            break;
        case kForceCommandActuatorsOff: stick.actuatorsOff = true; break;
        case kForceCommandActuatorsOn: stick.actuatorsOff = false; break;
        default: break;
        }
    }
    const int count = EffectCount(stick.id);
    if (int(stick.effects.size()) < count)
        stick.effects.resize(size_t(count));
    uint32_t low = 0, high = 0;
    // How long SDL keeps the motors going unless asked again: until the last of the effects ends,
    // 5 s at the most (every read asks again when what plays changes; the limit stops the motors of
    // a game that stopped reading).
    constexpr uint32_t kLongest = 5000;
    uint32_t last = 0;
    bool endlessPlays = false;
    for (int i = 0; i < count; ++i) {
        const EffectRecord* r = Effect(stick.id, i);
        PlayedEffect& played = stick.effects[size_t(i)];
        if (r == nullptr || r->released) {
            played.playing = false;
            continue;
        }
        // The time and the iterations are noted at the start, since all later strengths are
        // counted from there.
        if (r->starts != played.starts) {
            played.starts = r->starts;
            played.playing = true;
            played.startedAt = now;
            played.iterations = r->iterations;
        }
        if (r->stops != played.stops) {
            played.stops = r->stops;
            played.playing = false;
        }
        if (!r->playing)
            played.playing = false;
        if (!played.playing)
            continue;
        // Unsigned subtraction stays right when the millisecond clock wraps past its highest
        // value.
        const uint32_t elapsed = now - played.startedAt;
        uint32_t within = elapsed;
        const bool endless = r->params.duration == kInputEffectInfinite || played.iterations == kInputEffectInfinite;
        endlessPlays = endlessPlays || endless;
        if (!endless) {
            const uint64_t length = r->params.duration / 1000;
            // An effect of 400 ms played 3 times lasts 1200 ms. At 900 ms it is 100 ms into its
            // third round, which is what RumbleOf gets, and 300 ms are left for the motors.
            const uint64_t total = length * played.iterations;
            if (elapsed >= total) {
                played.playing = false;
                continue;
            }
            // The check avoids a division by 0 for an effect shorter than a millisecond.
            within = length == 0 ? 0 : uint32_t(elapsed % length);
            last = uint32_t(std::min<uint64_t>(std::max<uint64_t>(last, total - elapsed), kLongest));
        }
        bool lowFrequency = false;
        const uint32_t level = RumbleOf(r->params, within, &lowFrequency);
        (lowFrequency ? low : high) += level;
    }
    // Silences the motors while the effects' time runs on, so switching them on again resumes
    // where the effects would be by then.
    if (stick.actuatorsOff)
        low = high = 0;
    // Scales 0..10000 to SDL's 0..65535: 5000 gives 32767.
    const auto motor = [](uint32_t level) { return uint16_t(uint64_t(std::min<uint32_t>(level, 10000)) * 0xFFFF / 10000); };
    const uint16_t lowMotor = motor(low), highMotor = motor(high);
    const bool lasting = (lowMotor | highMotor) != 0;
    const uint32_t length = endlessPlays ? kLongest : std::max<uint32_t>(last, 1);
    // SDL is asked when a strength changed or when the time given last has run out while something
    // still plays. The signed difference keeps the comparison right across a wrap of the clock.
    if (lowMotor != stick.low || highMotor != stick.high || (lasting && int32_t(stick.rumbleUntil - now) <= 0)) {
        SDL_JoystickRumble(stick.joystick, lowMotor, highMotor, lasting ? length : 0);
        stick.low = lowMotor;
        stick.high = highMotor;
        stick.rumbleUntil = now + (lasting ? length : 0);
    }
}

// Replaces the clock that times rumble; null returns to SDL_GetTicks.
void SdlInputSystem::SetClock(Clock clock)
{
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    mClock = clock;
}

void SdlInputSystem::Update()
{
    if (!mStarted)
        return;
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    // The recursive lock lets the same thread come in again during a pass. Returning here keeps
    // mSticks from being changed under the loops below.
    if (mUpdating)
        return;
    mUpdating = true;
    // Has SDL read its devices now, so the state is current without SDL events being handled.
    SDL_GameControllerUpdate();
    // Removal comes before arrival, so a pad plugged in during the same pass can have the user
    // index just freed.
    for (auto& stick : mSticks)
        if (!stick->gone && !SDL_JoystickGetAttached(stick->joystick))
            Unplug(*stick);
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        // Entries that are gone count as known too; a device plugged in again gets a new instance
        // id from SDL and so a new entry.
        const bool known = std::any_of(mSticks.begin(), mSticks.end(), [&](const auto& s) { return s->sdlId == id; });
        if (!known)
            Plug(i);
    }
    for (auto& stick : mSticks) {
        if (stick->gone)
            continue;
        ReadStick(*stick);
        if (stick->rumble)
            PlayRumble(*stick);
        else
            PlayEffects(*stick);
    }
    mUpdating = false;
}

// Lists the devices plugged in so far, unplugged ones included, which no longer show force
// feedback because their haptic device is closed.
std::string SdlInputSystem::Describe() const
{
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    if (!mStarted)
        return "SDL's controllers could not be started: " + std::string(SDL_GetError());
    std::string text = std::to_string(mPlugs) + " controller(s) plugged in, " + std::to_string(mUnplugs) + " unplugged";
    for (const auto& s : mSticks) {
        // An entry that could not be opened never got an id and is left out.
        if (s->id == 0)
            continue;
        char line[160];
        std::snprintf(line, sizeof line, "; \"%s\" %04X:%04X as %s%s", s->name.c_str(), s->vendor, s->product,
                      s->user >= 0 ? ("pad " + std::to_string(s->user)).c_str()
                      : s->type == kInputTypeDriving ? "wheel"
                                                     : "joystick",
                      s->haptic != nullptr ? " with force feedback" : s->rumble ? " with rumble" : "");
        text += line;
    }
    return text;
}

int32_t SdlInputSystem::EnumDevices(DeviceCallback callback, void* user)
{
    // Looks for plugged and unplugged devices first, so the list is up to date even if nothing
    // else was read. The three queries below do the same.
    Update();
    return ScriptedInputSource::EnumDevices(callback, user);
}

bool SdlInputSystem::ListPresentDevices(std::vector<std::string>* ids)
{
    Update();
    return ScriptedInputSource::ListPresentDevices(ids);
}

uint32_t SdlInputSystem::XInputGetState(uint32_t user, XInputState* state)
{
    Update();
    return ScriptedInputSource::XInputGetState(user, state);
}

uint32_t SdlInputSystem::XInputGetCapabilities(uint32_t user, uint32_t flags, XInputCapabilities* caps)
{
    Update();
    return ScriptedInputSource::XInputGetCapabilities(user, flags, caps);
}

void SdlInputSystem::AdvanceScript(uint32_t readingDevice)
{
    Update();
    if (readingDevice == mKeyboard) {
        std::lock_guard<std::recursive_mutex> guard(StateLock());
        // A key let go before a read saw it down is let go now that one has; this read sees what
        // is held now, the taps among it included.
        for (int scan = 0; scan < 256; ++scan) {
            // A tap between two reads leaves both flags set. The first read clears mUnread and
            // still sees the key down; the second finds mLetGo alone and lets the key go.
            if (mLetGo[scan] && !mUnread[scan]) {
                mLetGo[scan] = false;
                SetKey(mKeyboard, uint8_t(scan), false);
            }
            mUnread[scan] = false;
        }
    }
    ScriptedInputSource::AdvanceScript(readingDevice);
}

namespace {

constexpr uint8_t kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12, kVkCapital = 0x14, kVkNumLock = 0x90,
                  kVkScroll = 0x91, kVkLShift = 0xA0, kVkRShift = 0xA1, kVkLControl = 0xA2, kVkRControl = 0xA3,
                  kVkLMenu = 0xA4, kVkRMenu = 0xA5;
// The codes of right Control and right Alt are the left ones, 0x1D and 0x38, with 0x80 added.
// Right Shift has a code of its own.
constexpr uint8_t kScanLShift = 0x2A, kScanRShift = 0x36, kScanLControl = 0x1D, kScanRControl = 0x9D,
                  kScanLAlt = 0x38, kScanRAlt = 0xB8;

} // namespace

// Feeds two views of the keyboard: the device state, where a short tap is held until it is read,
// and the virtual key states, which follow the key at once.
void SdlInputSystem::Key(uint8_t scanCode, bool down)
{
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    // The keyboard's reader sees a tap shorter than its reads (a frame) once down: the key stays
    // down for the reader until a read has seen it.
    if (down) {
        mUnread[scanCode] = true;
        // Pressed again before the delayed release was carried out: that release must not end the
        // new press.
        mLetGo[scanCode] = false;
        SetKey(mKeyboard, scanCode, true);
    } else if (mUnread[scanCode]) {
        mLetGo[scanCode] = true;
    } else {
        SetKey(mKeyboard, scanCode, false);
    }
    const bool was = mHeld[scanCode];
    // Stored before the sided keys are worked out, as the generic key below depends on it; the old
    // value is kept in was to tell a press from a repeat.
    mHeld[scanCode] = down;
    const uint8_t vk = KeyCodesOfScanCode(scanCode).virtualKey;
    if (vk == 0)
        return;
    // A key's toggle flips as it goes down; the lock keys' toggles are the window system's.
    const auto toggled = [&](uint8_t key) { return (GetKeyState(key) & 1) != 0; };
    const bool lock = vk == kVkCapital || vk == kVkNumLock || vk == kVkScroll;
    // Repeated downs while a key is held do not flip the toggle again.
    const bool flip = down && !was && !lock;
    // Shift, Control and Alt: the sided key by its scan code, the generic one while either is held.
    struct Sided {
        uint8_t generic, left, right, leftScan, rightScan;
    };
    for (const Sided& k : {Sided{kVkShift, kVkLShift, kVkRShift, kScanLShift, kScanRShift},
                           Sided{kVkControl, kVkLControl, kVkRControl, kScanLControl, kScanRControl},
                           Sided{kVkMenu, kVkLMenu, kVkRMenu, kScanLAlt, kScanRAlt}}) {
        if (scanCode != k.leftScan && scanCode != k.rightScan)
            continue;
        const uint8_t side = scanCode == k.leftScan ? k.left : k.right;
        // Comparing with != flips the toggle when flip is true and keeps it otherwise.
        SetKeyState(side, down, toggled(side) != flip);
        // With both Shift keys held, letting one go leaves the generic key down until the other
        // goes as well.
        SetKeyState(k.generic, mHeld[k.leftScan] || mHeld[k.rightScan], toggled(k.generic) != flip);
        return;
    }
    SetKeyState(vk, down, toggled(vk) != flip);
}

// Takes over the toggles the window system reports and keeps whether each key is held, since
// SetKeyState sets both together.
void SdlInputSystem::LockKeys(bool capsLock, bool numLock, bool scrollLock)
{
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    const auto held = [&](uint8_t key) { return (GetKeyState(key) & 0x8000) != 0; };
    SetKeyState(kVkCapital, held(kVkCapital), capsLock);
    SetKeyState(kVkNumLock, held(kVkNumLock), numLock);
    SetKeyState(kVkScroll, held(kVkScroll), scrollLock);
}

void SdlInputSystem::MouseMotion(int32_t dx, int32_t dy, int32_t wheel)
{
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    MouseState m{};
    m.x = dx;
    m.y = dy;
    m.wheel = wheel;
    // The state handed over is complete, so the buttons held now go along with the movement;
    // without them a drag would lose its button.
    std::memcpy(m.buttons, mMouseButtons, sizeof m.buttons);
    SetMouseState(mMouse, m);
}

void SdlInputSystem::MouseButton(int button, bool down)
{
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    if (button < 0 || button >= 8)
        return;
    mMouseButtons[button] = down ? 0x80 : 0;
    // Movement is left at 0, so a click adds none.
    MouseState m{};
    std::memcpy(m.buttons, mMouseButtons, sizeof m.buttons);
    SetMouseState(mMouse, m);
}

} // namespace host
