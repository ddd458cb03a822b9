/*
 * Turns the host's polled keyboards, mice and game controllers into one stream of input events.
 * Creation lists the devices, wraps each accepted one in an object from the system's allocator and
 * keeps it in a list. On Update each device reads its state, compares it with the copy it kept and
 * pushes the differences into a ring that NextEvent empties. Events must therefore be drained
 * between one Update and the next. Effects live in slots owned by the system and are lent to
 * force-feedback controllers through a pair of pointers that must change together.
 */
#include "game/input/OstrelInput.h"

#include "game/input/OstrelInputEffect.h"

#include "host/InputDevices.h"
#include "host/Thread.h"
#include "packages/ostrel/OstrelTimer.h"
#include "packages/qv/CoreAllocator.h"

#include <cstring>
#include <new>

namespace {

// The one live system. While it is set, ostrel_input_create hands it out again, ignoring the new
// parameters and taking no extra reference.
OstrelInputSystem* gSystem = nullptr;

// A device that keeps answering "input lost" is given up after this many attempts.
constexpr int kMaxAcquireAttempts = 100;
// One answer for three cases: no device, a refusal other than "lost", and a device still lost
// after the last attempt.
constexpr int32_t kAcquireRefused = 4;

// Cooperative level: exclusive and foreground.
constexpr uint32_t kExclusiveForeground = 0x1 | 0x4;

// Virtual keys used by the character translation.
constexpr uint32_t VK_SHIFT = 0x10;
constexpr uint32_t VK_CAPITAL = 0x14;
constexpr uint32_t VK_NUMLOCK = 0x90;

// Scan codes of the keypad divide key and of the separate navigation block (arrows, Home, End,
// Insert and so on). They share virtual keys with the keypad digits, so only the scan code tells
// them apart.
bool DedicatedKey(uint32_t scan)
{
    return scan == 0xB5 || (scan >= 0xC7 && scan <= 0xC9) || scan == 0xCB || scan == 0xCD ||
           (scan >= 0xCF && scan <= 0xD3);
}

// Acquire, asking again (after giving the time slice away) while the device answers "lost".
int32_t AcquireDevice(host::IInputDevice* device)
{
    for (int attempt = 0; attempt < kMaxAcquireAttempts; ++attempt) {
        const int32_t r = device->Acquire();
        if (r == host::kInputOk) {
            return 0;
        }
        // Only "lost" is worth asking again; another failure ends the loop at once, so a refused
        // device costs a single call.
        if (r != host::kInputLost) {
            return kAcquireRefused;
        }
        host::SleepMs(0);
    }
    return kAcquireRefused;
}

// `out` must have room for kOstrelNameLength characters. Longer names are cut to leave one for the
// terminator, so the result is always terminated.
void CopyName(char* out, const std::string& name)
{
    const size_t n = name.size() < size_t(kOstrelNameLength - 1) ? name.size() : size_t(kOstrelNameLength - 1);
    std::memcpy(out, name.data(), n);
    out[n] = 0;
}

// Supported-effect flags gathered by the effect listing.
uint32_t gEffectFlags = 0;

// Collects into a file-level variable, so the caller must clear gEffectFlags before each listing
// and copy it out afterwards.
bool EffectFlagsCallback(uint32_t effectType, void*)
{
    gEffectFlags |= effectType;
    return true;
}

} // namespace

// Answers the character for a pressed key, or 0 when it has none. The steps run in order and later
// ones overwrite earlier ones: base character, caps lock, punctuation, shift, then keypad digits.
int32_t OstrelKeyCharacter(uint32_t scan, uint32_t vk, bool shift, bool capsLock, bool numLock)
{
    uint32_t code = vk;
    int32_t c = 0;
    // The scan code replaces the virtual key here so that the keypad table below cannot match.
    // Left arrow (scan 0xCB, key 0x25) stays without a character, while keypad 4 (scan 0x4B, also
    // key 0x25) becomes '4' under num lock.
    if (DedicatedKey(scan)) {
        code = scan;
    } else if (scan == 0x9C) {
        code = 13; // keypad Enter
    }
    // Backspace, tab, Enter, Escape and space have virtual keys equal to their ASCII codes.
    if (code == 8 || code == 9 || code == 13 || code == 27 || code == 32) {
        c = int32_t(code);
    } else if (code == 0x6A) {
        c = '*';
    } else if (code == 0x6B) {
        c = '+';
    } else if (code == 0x6D) {
        c = '-';
    } else if (code == 0xB5) {
        c = '/';
    } else if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) {
        c = int32_t(code);
    }
    // Letter virtual keys are the capitals, so without caps lock they are lowered here. Shift then
    // flips the case: key 0x41 gives 'a' plain, 'A' with shift, 'A' with caps lock and 'a' with
    // both.
    if (!capsLock && c >= 'A' && c <= 'Z') {
        c += 'a' - 'A';
    }
    struct Oem {
        uint32_t vk;
        char plain;
        char shifted;
    };
    // The pairs are those of the US layout. Shift is settled here for punctuation; the shift step
    // below touches only digits and letters.
    static const Oem kOem[] = {{0xBA, ';', ':'}, {0xBB, '=', '+'}, {0xBC, ',', '<'}, {0xBD, '-', '_'},
                               {0xBE, '.', '>'}, {0xBF, '/', '?'}, {0xC0, '`', '~'}, {0xDB, '[', '{'},
                               {0xDC, '\\', '|'}, {0xDD, ']', '}'}, {0xDE, '\'', '"'}};
    for (const Oem& o : kOem) {
        if (code == o.vk) {
            c = shift ? o.shifted : o.plain;
        }
    }
    if (shift) {
        if (code >= '0' && code <= '9') {
            // The string is indexed by digit and so starts with the symbol of 0: shift with '2'
            // picks index 2, '@'.
            c = ")!@#$%^&*("[code - '0'];
        } else if (c >= 'A' && c <= 'Z') {
            c += 'a' - 'A';
        } else if (c >= 'a' && c <= 'z') {
            c -= 'a' - 'A';
        }
    }
    // Runs after the shift step, so shift does not alter a keypad digit. With num lock off these
    // keys keep 0.
    if (numLock) {
        struct Pad {
            uint32_t vk;
            char digit;
        };
        static const Pad kPad[] = {{0x0C, '5'}, {0x21, '9'}, {0x22, '3'}, {0x23, '1'}, {0x24, '7'}, {0x25, '4'},
                                   {0x26, '8'}, {0x27, '6'}, {0x28, '2'}, {0x2D, '0'}, {0x2E, '.'}};
        for (const Pad& p : kPad) {
            if (code == p.vk) {
                c = p.digit;
            }
        }
    }
    return c;
}

// ---- device ----

void OstrelInputDevice::Destroy()
{
    // Kept in a local because the destructor ends this object before its block goes back to the
    // system. The caller's pointer is dead after this call.
    OstrelInputSystem* system = mSystem;
    ReleaseDevice();
    if (system != nullptr) {
        // The list must drop the device before its memory goes, or the next Update would poll a
        // freed object.
        system->Forget(this);
        this->~OstrelInputDevice();
        system->Free(this, sizeof(OstrelInputDevice));
    }
}

// Answers the device's own storage, which later polls rewrite in place. For a controller it covers
// the position axes only, not rotation, sliders, hats or buttons.
const void* OstrelInputDevice::GetStateBuffer() const
{
    switch (mKind) {
    case kKeyboard:
        return mKeys;
    case kMouse:
        return mMouseMotion;
    default:
        return mPosition;
    }
}

int32_t OstrelInputDevice::Acquire()
{
    return mDevice ? AcquireDevice(mDevice) : kAcquireRefused;
}

// May be called again: both pointers are nulled, so a second call does nothing, and Poll returns
// early from then on.
void OstrelInputDevice::ReleaseDevice()
{
    DetachEffect(); // its effect lives on this device and must go first
    if (mDevice != nullptr) {
        mDevice->Unacquire();
        mDevice->Release();
        mDevice = nullptr;
    }
}

int32_t OstrelInputDevice::AttachEffect(OstrelInputEffect* effect)
{
    if (effect == nullptr) {
        DetachEffect();
        return kOstrelEffectOk;
    }
    bool ours = false;
    // Ownership is judged by address against the system's slots, without reading the effect, so a
    // foreign pointer is never followed. A device without a system owns no slots and refuses.
    for (int i = 0; mSystem != nullptr && i < mSystem->EffectSlotCount(); ++i) {
        ours = ours || mSystem->EffectSlot(i) == effect;
    }
    if (!ours) {
        return kOstrelEffectNoDevice;
    }
    if (mKind != kController || !(mCapsFlags & host::kCapsForceFeedback) || mDevice == nullptr) {
        return kOstrelEffectUnsupported;
    }
    if (mEffect == effect) {
        return kOstrelEffectOk;
    }
    // An effect serves one device at a time and a device holds one effect. Both old links are cut
    // before the new one is made, so no device is left pointing at an effect that has moved on.
    if (effect->mDevice != nullptr) {
        effect->mDevice->DetachEffect();
    }
    DetachEffect();
    mEffect = effect;
    effect->mDevice = this;
    return kOstrelEffectOk;
}

OstrelInputEffect* OstrelInputDevice::GetAttachedEffect() const
{
    return mEffect;
}

void OstrelInputDevice::DetachEffect()
{
    if (mEffect != nullptr) {
        // Released while the effect still points at this device; the links are cleared only
        // afterwards.
        mEffect->ReleaseEffect();
        mEffect->mDevice = nullptr;
        mEffect = nullptr;
    }
}

// The raw state byte of the last good read, with bit 0x80 set while the key is down. Other device
// kinds and codes above 255 answer 0.
uint8_t OstrelInputDevice::KeyByte(uint32_t scanCode) const
{
    return (mKind == kKeyboard && scanCode < 256) ? mKeys[scanCode] : 0;
}

void OstrelInputDevice::Poll()
{
    if (mDevice == nullptr) {
        return;
    }
    switch (mKind) {
    case kKeyboard:
        PollKeyboard();
        break;
    case kMouse:
        PollMouse();
        break;
    case kController:
        PollController();
        break;
    }
}

void OstrelInputDevice::Push(int32_t state, int32_t type, int32_t index, int32_t key, int32_t character,
                             int32_t modifiers)
{
    OstrelInputEvent e;
    e.device = this;
    e.state = state;
    e.type = type;
    e.index = index;
    // The time is when polling noticed the change, not when the key or axis moved.
    e.time = ostrel_ticks();
    e.key = key;
    e.character = character;
    e.modifiers = modifiers;
    mSystem->PushEvent(e);
}

int32_t OstrelInputDevice::Modifiers() const
{
    int32_t m = 0;
    // Left and right keys are merged before the test, so either one sets the flag.
    if ((mKeys[0x2A] | mKeys[0x36]) & 0x80) {
        m |= kOstrelModShift;
    }
    if ((mKeys[0x1D] | mKeys[0x9D]) & 0x80) {
        m |= kOstrelModControl;
    }
    if ((mKeys[0x38] | mKeys[0xB8]) & 0x80) {
        m |= kOstrelModAlt;
    }
    return m;
}

void OstrelInputDevice::PollKeyboard()
{
    uint8_t keys[host::kKeyboardStateSize];
    // A failed read leaves mKeys untouched. Keys that changed meanwhile are reported by the next
    // read that succeeds.
    if (mDevice->GetDeviceState(sizeof keys, keys) != host::kInputOk) {
        Acquire();
        return;
    }
    host::IInputSystem* h = mSystem->Host();
    for (uint32_t scan = 0; scan < 256; ++scan) {
        if (keys[scan] == mKeys[scan]) {
            continue;
        }
        // Stored before Push, because Modifiers reads mKeys. Codes are walked upwards, so if left
        // control (0x1D) and C (0x2E) go down within one poll, control is already stored and the
        // event for C carries it.
        mKeys[scan] = keys[scan];
        const bool pressed = (keys[scan] & 0x80) != 0;
        const uint32_t vk = h->MapScanCodeToVirtualKey(scan) & 0xFF;
        int32_t character = 0;
        if (pressed) {
            // The high bit of GetKeyState means held down and the low bit means toggled on, hence
            // the two masks. Releases skip this and carry character 0.
            character = OstrelKeyCharacter(scan, vk, (h->GetKeyState(VK_SHIFT) & 0x8000) != 0,
                                           (h->GetKeyState(VK_CAPITAL) & 1) != 0, (h->GetKeyState(VK_NUMLOCK) & 1) != 0);
        }
        Push(pressed ? kOstrelInputPressed : kOstrelInputReleased, kOstrelInputTypeButton, int32_t(scan), int32_t(vk),
             character, Modifiers());
    }
}

void OstrelInputDevice::PollMouse()
{
    host::MouseState s;
    if (mDevice->GetDeviceState(sizeof s, &s) != host::kInputOk) {
        Acquire();
        return;
    }
    // Motion is relative, so it is tested against zero and not against the last poll: moving 5 and
    // then 5 again gives two events. The event holds no amounts; they are read from the device's
    // state.
    if (s.x != 0 || s.y != 0 || s.wheel != 0) {
        mMouseMotion[0] = s.x;
        mMouseMotion[1] = s.y;
        mMouseMotion[2] = s.wheel;
        Push(kOstrelInputChanged, kOstrelInputTypeMouseMotion, 0);
    }
    for (int i = 0; i < 8; ++i) {
        if (s.buttons[i] != mMouseButtons[i]) {
            mMouseButtons[i] = s.buttons[i];
            Push(s.buttons[i] ? kOstrelInputPressed : kOstrelInputReleased, kOstrelInputTypeButton, i);
        }
    }
}

void OstrelInputDevice::PollController()
{
    // The controller has to be polled before its state is read. Only a failure here acquires it
    // again; a failed read below just waits for the next update.
    if (mDevice->Poll() != host::kInputOk) {
        Acquire();
        return;
    }
    host::JoystickState s;
    if (mDevice->GetDeviceState(sizeof s, &s) != host::kInputOk) {
        return;
    }
    // Sent once per device, on the first good read and ahead of the changes that read brings.
    if (!mFirstPollDone) {
        mFirstPollDone = true;
        Push(kOstrelInputFirstReport, kOstrelInputTypeFirstReport, 0);
    }
    if (s.x != mPosition[0] || s.y != mPosition[1] || s.z != mPosition[2]) {
        mPosition[0] = s.x;
        mPosition[1] = s.y;
        mPosition[2] = s.z;
        Push(kOstrelInputChanged, kOstrelInputTypePosition, 0);
    }
    if (s.rx != mRotation[0] || s.ry != mRotation[1] || s.rz != mRotation[2]) {
        mRotation[0] = s.rx;
        mRotation[1] = s.ry;
        mRotation[2] = s.rz;
        Push(kOstrelInputChanged, kOstrelInputTypeRotation, 0);
    }
    for (int i = 0; i < 2; ++i) {
        if (s.sliders[i] != mSliders[i]) {
            mSliders[i] = s.sliders[i];
            Push(kOstrelInputChanged, kOstrelInputTypeSlider, i);
        }
    }
    // The device's reported count is capped so that the index stays within the four hats handled
    // here. Buttons are capped likewise: a device reporting 200 has 0 to 127 examined.
    const uint32_t povs = mPovs < 4 ? mPovs : 4;
    for (uint32_t i = 0; i < povs; ++i) {
        if (s.povs[i] != mPovValues[i]) {
            mPovValues[i] = s.povs[i];
            Push(kOstrelInputChanged, kOstrelInputTypePov, int32_t(i));
        }
    }
    const uint32_t buttons = mButtons < 128 ? mButtons : 128;
    for (uint32_t i = 0; i < buttons; ++i) {
        if (s.buttons[i] != mButtonBytes[i]) {
            mButtonBytes[i] = s.buttons[i];
            Push(s.buttons[i] ? kOstrelInputPressed : kOstrelInputReleased, kOstrelInputTypeButton, int32_t(i));
        }
    }
}

// ---- system ----

void* OstrelInputSystem::Allocate(size_t size, const char* name)
{
    return mParams.allocator->Alloc(size, name, 0);
}

void OstrelInputSystem::Free(void* block, size_t size)
{
    mParams.allocator->Free(block, size);
}

// Answers null only when the system's own block cannot be allocated. Without a ring, effect slots
// or host the system still exists, with no events, no effects or no devices.
OstrelInputSystem* ostrel_input_create(const OstrelInputCreateParams* params)
{
    if (gSystem != nullptr) {
        return gSystem;
    }
    OstrelInputCreateParams p = params ? *params : OstrelInputCreateParams{};
    if (p.allocator == nullptr) {
        p.allocator = &Qv::Allocator::MallocCoreAllocator::Instance();
    }
    void* block = p.allocator->Alloc(sizeof(OstrelInputSystem), "OstrelInputSystem", 0);
    if (block == nullptr) {
        return nullptr;
    }
    auto* system = new (block) OstrelInputSystem();
    system->mParams = p;
    system->mRingCapacity = p.ringCapacity > 0 ? p.ringCapacity : 1;
    system->mRing = static_cast<OstrelInputEvent*>(
        system->Allocate(sizeof(OstrelInputEvent) * size_t(system->mRingCapacity), "OstrelInputEventRing"));
    if (system->mRing != nullptr) {
        for (int32_t i = 0; i < system->mRingCapacity; ++i) {
            new (&system->mRing[i]) OstrelInputEvent();
        }
    } else {
        // Capacity 0 marks the missing ring: PushEvent returns on it before it would index the
        // ring or divide by zero.
        system->mRingCapacity = 0;
    }
    const int32_t slots = p.effectSlots < 0 ? 0 : p.effectSlots > kOstrelMaxEffectSlots ? kOstrelMaxEffectSlots
                                                                                        : p.effectSlots;
    if (slots > 0) {
        system->mEffectSlots = static_cast<OstrelInputEffect*>(
            system->Allocate(sizeof(OstrelInputEffect) * size_t(slots), "OstrelInputEffectSlots"));
        if (system->mEffectSlots != nullptr) {
            for (int32_t i = 0; i < slots; ++i) {
                new (&system->mEffectSlots[i]) OstrelInputEffect();
            }
            // Set only once the slots are constructed, since the loops over slots trust this count
            // and not the pointer.
            system->mEffectSlotCount = slots;
        }
    }
    gSystem = system; // the device callback may ask for the system while the listing runs
    system->mHost = host::OpenInputSystem();
    if (system->mHost != nullptr) {
        system->mHost->EnumDevices(&OstrelInputSystem::EnumCallback, system);
    }
    system->mNextControllerNumber = 0;
    return system;
}

bool OstrelInputSystem::EnumCallback(const host::InputDeviceInstance& instance, void* user)
{
    static_cast<OstrelInputSystem*>(user)->AddInstance(instance.type, instance.instanceId);
    return true;
}

void OstrelInputSystem::AddInstance(uint32_t type, uint32_t instanceId)
{
    // The low byte holds the device kind and the bits above it are ignored: 0x0412 counts as 0x12.
    const uint32_t kind = type & 0xFF;
    OstrelInputDevice::Kind k;
    if (kind == host::kInputTypeMouse) {
        k = OstrelInputDevice::kMouse;
    } else if (kind == host::kInputTypeKeyboard) {
        k = OstrelInputDevice::kKeyboard;
    } else if (kind >= host::kInputTypeJoystick && kind <= host::kInputTypeFirstPerson) {
        k = OstrelInputDevice::kController;
    } else {
        return;
    }
    if (mDeviceCount >= kOstrelMaxDevices) {
        return; // the list is full: further devices are not opened
    }
    // Until a device object takes it over, this function owns `d`, so each early exit below must
    // release it.
    host::IInputDevice* d = mHost->CreateDevice(instanceId);
    if (d == nullptr) {
        return;
    }
    host::InputDeviceInstance info;
    const host::InputDataFormat format = k == OstrelInputDevice::kKeyboard ? host::InputDataFormat::Keyboard
                                         : k == OstrelInputDevice::kMouse  ? host::InputDataFormat::Mouse
                                                                           : host::InputDataFormat::Joystick;
    if (d->GetDeviceInfo(&info) != host::kInputOk || d->SetDataFormat(format) != host::kInputOk) {
        d->Release();
        return;
    }
    // Data format, cooperative level and auto-centring are all set before the first acquire
    // further down.
    if (mParams.window != nullptr) {
        d->SetCooperativeLevel(mParams.window, kExclusiveForeground);
    }
    void* block = Allocate(sizeof(OstrelInputDevice), "OstrelInputDevice");
    if (block == nullptr) {
        d->Release();
        return;
    }
    auto* device = new (block) OstrelInputDevice();
    device->mKind = k;
    device->mDevice = d;
    device->mSystem = this;
    CopyName(device->mInstanceName, info.instanceName);
    CopyName(device->mProductName, info.productName);
    // Listed before the callback runs, so that a refused device can be taken out by the ordinary
    // Destroy path.
    mDevices[mDeviceCount++] = device;
    if (k == OstrelInputDevice::kController) {
        // Numbers follow the listing order. A controller that the callback refuses has still used
        // up its number, leaving a gap.
        device->mNumber = mNextControllerNumber++;
        mLastController = device;
        host::InputDeviceCaps caps;
        if (d->GetCapabilities(&caps) == host::kInputOk) {
            device->mAxes = caps.axes;
            device->mButtons = caps.buttons;
            device->mPovs = caps.povs;
            device->mCapsFlags = caps.flags;
        }
        d->SetAutoCenter(false);
        AcquireDevice(d);
        if (device->mCapsFlags & host::kCapsForceFeedback) {
            // Cleared for each controller, or the flags of the one before would leak into this
            // one.
            gEffectFlags = 0;
            d->EnumEffects(&EffectFlagsCallback, nullptr);
            device->mEffectFlags = gEffectFlags;
        }
    } else {
        if (k == OstrelInputDevice::kMouse) {
            mLastMouse = device;
        } else {
            mLastKeyboard = device;
        }
        AcquireDevice(d);
    }
    // A callback answering 0 refuses the device, which is destroyed at once; `device` must not be
    // used after this. Without a callback every device is kept.
    if (mParams.deviceCallback != nullptr && mParams.deviceCallback(device, mParams.userData, this) == 0) {
        device->Destroy();
    }
}

// Takes a destroyed device out of the list and the per-kind slots, so nothing polls it again.
void OstrelInputSystem::Forget(OstrelInputDevice* device)
{
    for (int i = 0; i < mDeviceCount; ++i) {
        if (mDevices[i] == device) {
            // Closing the gap by shifting keeps the listing order, which the search below depends
            // on: removing B from A, B, C leaves A, C.
            for (int j = i + 1; j < mDeviceCount; ++j) {
                mDevices[j - 1] = mDevices[j];
            }
            mDevices[--mDeviceCount] = nullptr;
            break;
        }
    }
    // The most recently added device of a kind that is still listed, or null. It runs after the
    // removal, so it cannot find the device being forgotten.
    auto lastOf = [&](OstrelInputDevice::Kind kind) -> OstrelInputDevice* {
        for (int i = mDeviceCount - 1; i >= 0; --i) {
            if (mDevices[i]->mKind == kind) {
                return mDevices[i];
            }
        }
        return nullptr;
    };
    if (mLastMouse == device) {
        mLastMouse = lastOf(OstrelInputDevice::kMouse);
    }
    if (mLastKeyboard == device) {
        mLastKeyboard = lastOf(OstrelInputDevice::kKeyboard);
    }
    if (mLastController == device) {
        mLastController = lastOf(OstrelInputDevice::kController);
    }
}

OstrelInputEffect* OstrelInputSystem::EffectSlot(int i) const
{
    return (i >= 0 && i < mEffectSlotCount) ? &mEffectSlots[i] : nullptr;
}

int32_t OstrelInputSystem::AddRef()
{
    return ++mRefCount;
}

// Dropping the last reference destroys the system and answers 0; the pointer must not be used
// afterwards.
int32_t OstrelInputSystem::Release()
{
    const int32_t count = --mRefCount;
    if (count <= 0) {
        // Cleared before the teardown starts, so that ostrel_input_create cannot hand out a system
        // that is being destroyed.
        if (gSystem == this) {
            gSystem = nullptr;
        }
        Destroy();
        return 0;
    }
    return count;
}

void OstrelInputSystem::Destroy()
{
    // The order matters: effects are released while their devices still exist, and the slots are
    // freed only after the devices, because destroying a device still writes to its attached
    // effect.
    for (int i = 0; i < mEffectSlotCount; ++i) {
        mEffectSlots[i].ReleaseEffect();
    }
    while (mDeviceCount > 0) {
        // Each Destroy calls Forget, which lowers mDeviceCount and so ends the loop. Taking the
        // last device first means nothing has to shift.
        mDevices[mDeviceCount - 1]->Destroy();
    }
    // Copied out because mParams dies with the destructor, while the allocator is still needed to
    // free this object's own block.
    Qv::Allocator::ICoreAllocator* allocator = mParams.allocator;
    if (mEffectSlots != nullptr) {
        for (int i = 0; i < mEffectSlotCount; ++i) {
            mEffectSlots[i].~OstrelInputEffect();
        }
        allocator->Free(mEffectSlots, sizeof(OstrelInputEffect) * size_t(mEffectSlotCount));
        mEffectSlots = nullptr;
        mEffectSlotCount = 0;
    }
    if (mRing != nullptr) {
        allocator->Free(mRing, sizeof(OstrelInputEvent) * size_t(mRingCapacity));
        mRing = nullptr;
    }
    if (gSystem == this) {
        gSystem = nullptr;
    }
    this->~OstrelInputSystem();
    allocator->Free(this, sizeof(OstrelInputSystem));
}

void OstrelInputSystem::Update()
{
    mRead = mWrite; // unread events of the last update are dropped
    for (int i = 0; i < mDeviceCount; ++i) {
        mDevices[i]->Poll();
    }
}

void OstrelInputSystem::PushEvent(const OstrelInputEvent& event)
{
    if (mRingCapacity == 0) {
        return;
    }
    mRing[mWrite] = event;
    // Equal indexes mean empty, so one node always stays unread: a ring of 4 holds 3 events. With
    // mRead at 0 and mWrite at 3, the next index would be 0, so mWrite stays and node 3 is
    // rewritten by each further push.
    const int32_t next = (mWrite + 1) % mRingCapacity;
    if (next != mRead) {
        mWrite = next; // once full, later events overwrite the last node and are never read
    }
}

// Hands out events oldest first, or null when none are left. The pointer leads into the ring,
// where later pushes may overwrite it, so copy what must outlive the next Update.
const OstrelInputEvent* OstrelInputSystem::NextEvent()
{
    if (mRead == mWrite) {
        return nullptr;
    }
    const OstrelInputEvent* e = &mRing[mRead];
    mRead = (mRead + 1) % mRingCapacity;
    return e;
}
