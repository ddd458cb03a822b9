#include "host/InputDevices.h"

#include <algorithm>
#include <cstring>

namespace host {

struct ScriptedInputSource::Device {
    InputDeviceInstance instance;
    InputDeviceCaps caps;
    uint32_t effectFlags = 0;
    uint8_t keys[kKeyboardStateSize] = {};
    MouseState mouse{};
    JoystickState joystick{};
    int failReads = 0;
    int loseInput = 0;
    bool refuseOpen = false;
    bool refuseInfo = false;
    int acquireCalls = 0;
    int open = 0;
    bool cooperativeLevel = false;
    bool autoCenterOff = false;
    int loseEffectStarts = 0;
    std::vector<std::unique_ptr<ScriptedInputSource::EffectRecord>> effects;
};

namespace {

class ScriptedEffect;

// One opened device: reads the scripted state of its entry.
class ScriptedDevice : public IInputDevice {
public:
    explicit ScriptedDevice(ScriptedInputSource::Device* d) : mD(d) { ++mD->open; }
    ~ScriptedDevice() override;

    int32_t GetDeviceInfo(InputDeviceInstance* info) override
    {
        if (mD->refuseInfo || info == nullptr) {
            return kInputFailed;
        }
        *info = mD->instance;
        return kInputOk;
    }
    int32_t SetDataFormat(InputDataFormat format) override
    {
        const uint32_t kind = mD->instance.type & 0xFF;
        const bool fits = (format == InputDataFormat::Keyboard && kind == kInputTypeKeyboard) ||
                          (format == InputDataFormat::Mouse && kind == kInputTypeMouse) ||
                          (format == InputDataFormat::Joystick && kind >= kInputTypeJoystick &&
                           kind <= kInputTypeFirstPerson);
        if (!fits) {
            return kInputFailed;
        }
        mFormat = format;
        mHasFormat = true;
        return kInputOk;
    }
    int32_t SetCooperativeLevel(void*, uint32_t) override
    {
        mD->cooperativeLevel = true;
        return kInputOk;
    }
    int32_t GetCapabilities(InputDeviceCaps* caps) override
    {
        if (caps == nullptr) {
            return kInputFailed;
        }
        *caps = mD->caps;
        return kInputOk;
    }
    int32_t SetAutoCenter(bool on) override
    {
        mD->autoCenterOff = !on;
        return kInputOk;
    }
    int32_t Acquire() override
    {
        ++mD->acquireCalls;
        if (mD->loseInput > 0) {
            --mD->loseInput;
            return kInputLost;
        }
        mAcquired = true;
        return kInputOk;
    }
    int32_t Unacquire() override
    {
        mAcquired = false;
        return kInputOk;
    }
    int32_t Poll() override
    {
        if (mD->failReads > 0 && (mD->instance.type & 0xFF) >= kInputTypeJoystick) {
            --mD->failReads;
            mAcquired = false;
            return kInputLost;
        }
        return mAcquired ? kInputOk : kInputNotAcquired;
    }
    int32_t GetDeviceState(uint32_t size, void* data) override
    {
        if (!mHasFormat || data == nullptr) {
            return kInputFailed;
        }
        if (!mAcquired) {
            return kInputNotAcquired;
        }
        if (mD->failReads > 0) {
            --mD->failReads;
            mAcquired = false;
            return kInputLost;
        }
        const void* source = nullptr;
        size_t expected = 0;
        switch (mFormat) {
        case InputDataFormat::Keyboard:
            source = mD->keys;
            expected = kKeyboardStateSize;
            break;
        case InputDataFormat::Mouse:
            source = &mD->mouse;
            expected = sizeof(MouseState);
            break;
        case InputDataFormat::Joystick:
            source = &mD->joystick;
            expected = sizeof(JoystickState);
            break;
        }
        if (size != expected) {
            return kInputFailed;
        }
        std::memcpy(data, source, expected);
        if (mFormat == InputDataFormat::Mouse) {
            // Motion is relative: a read consumes it.
            mD->mouse.x = mD->mouse.y = mD->mouse.wheel = 0;
        }
        return kInputOk;
    }
    int32_t EnumEffects(EffectCallback callback, void* user) override
    {
        for (uint32_t bit = 1; bit <= kEffectCustomForce; bit <<= 1) {
            if ((mD->effectFlags & bit) && !callback(bit, user)) {
                break;
            }
        }
        return kInputOk;
    }
    int32_t CreateEffect(const InputEffectParams& params, IInputEffect** effect) override;
    void Release() override
    {
        --mD->open;
        delete this;
    }

    // Checks parameters as the device sees them: its axes, its buttons and its effect types.
    int32_t CheckEffect(const InputEffectParams& params) const
    {
        if (!(mD->caps.flags & kCapsForceFeedback) || !(mD->effectFlags & params.type)) {
            return kInputUnsupported;
        }
        if (params.axisCount == 0 || params.axisCount > kInputEffectMaxAxes || params.axisCount > mD->caps.axes) {
            return kInputInvalidParam;
        }
        if (params.triggerButton < -1 ||
            (params.triggerButton >= 0 && uint32_t(params.triggerButton) >= mD->caps.buttons)) {
            return kInputInvalidParam;
        }
        return kInputOk;
    }
    // An effect start: the device must be held; an injected loss takes it away.
    int32_t StartEffect()
    {
        if (!mAcquired) {
            return kInputNotAcquired;
        }
        if (mD->loseEffectStarts > 0) {
            --mD->loseEffectStarts;
            mAcquired = false;
            return kInputLost;
        }
        return kInputOk;
    }
    void Forget(ScriptedEffect* effect) { mEffects.erase(std::remove(mEffects.begin(), mEffects.end(), effect), mEffects.end()); }

private:
    ScriptedInputSource::Device* mD;
    InputDataFormat mFormat = InputDataFormat::Keyboard;
    bool mHasFormat = false;
    bool mAcquired = false;
    std::vector<ScriptedEffect*> mEffects; // live effects, cut loose when the device goes
};

class ScriptedEffect : public IInputEffect {
public:
    ScriptedEffect(ScriptedDevice* device, ScriptedInputSource::EffectRecord* record) : mDevice(device), mRecord(record) {}

    int32_t Start(uint32_t iterations) override
    {
        if (mDevice == nullptr) {
            return kInputFailed;
        }
        const int32_t r = mDevice->StartEffect();
        if (r != kInputOk) {
            return r;
        }
        mRecord->playing = true;
        mRecord->iterations = iterations;
        ++mRecord->starts;
        return kInputOk;
    }
    int32_t Stop() override
    {
        if (mDevice == nullptr) {
            return kInputFailed;
        }
        mRecord->playing = false;
        ++mRecord->stops;
        return kInputOk;
    }
    int32_t SetParameters(const InputEffectParams& params) override
    {
        if (mDevice == nullptr) {
            return kInputFailed;
        }
        if (params.type != mRecord->params.type) {
            return kInputInvalidParam;
        }
        const int32_t r = mDevice->CheckEffect(params);
        if (r != kInputOk) {
            return r;
        }
        mRecord->params = params;
        ++mRecord->updates;
        return kInputOk;
    }
    void Release() override
    {
        if (mDevice != nullptr) {
            mDevice->Forget(this);
        }
        mRecord->playing = false;
        mRecord->released = true;
        delete this;
    }
    void CutLoose() { mDevice = nullptr; }

private:
    ScriptedDevice* mDevice;
    ScriptedInputSource::EffectRecord* mRecord;
};

ScriptedDevice::~ScriptedDevice()
{
    for (ScriptedEffect* e : mEffects) {
        e->CutLoose();
    }
}

int32_t ScriptedDevice::CreateEffect(const InputEffectParams& params, IInputEffect** effect)
{
    if (effect == nullptr) {
        return kInputInvalidParam;
    }
    *effect = nullptr;
    const int32_t r = CheckEffect(params);
    if (r != kInputOk) {
        return r;
    }
    auto record = std::make_unique<ScriptedInputSource::EffectRecord>();
    record->params = params;
    auto* e = new ScriptedEffect(this, record.get());
    mD->effects.push_back(std::move(record));
    mEffects.push_back(e);
    *effect = e;
    return kInputOk;
}

IInputSystem* gInstalled = nullptr;
bool gUnavailable = false;

} // namespace

ScriptedInputSource::ScriptedInputSource() = default;
ScriptedInputSource::~ScriptedInputSource() = default;

ScriptedInputSource::Device* ScriptedInputSource::Find(uint32_t id) const
{
    for (const auto& d : mDevices) {
        if (d->instance.instanceId == id) {
            return d.get();
        }
    }
    return nullptr;
}

uint32_t ScriptedInputSource::AddKeyboard(const std::string& name)
{
    return AddOther(kInputTypeKeyboard, name);
}

uint32_t ScriptedInputSource::AddMouse(const std::string& name)
{
    return AddOther(kInputTypeMouse, name);
}

uint32_t ScriptedInputSource::AddController(uint32_t type, const std::string& name, uint32_t axes, uint32_t buttons,
                                            uint32_t povs, uint32_t effectFlags)
{
    const uint32_t id = AddOther(type, name);
    Device* d = Find(id);
    d->caps.axes = axes;
    d->caps.buttons = buttons;
    d->caps.povs = povs;
    d->caps.flags = kCapsAttached | (effectFlags ? kCapsForceFeedback : 0u);
    d->effectFlags = effectFlags;
    return id;
}

uint32_t ScriptedInputSource::AddOther(uint32_t type, const std::string& name)
{
    auto d = std::make_unique<Device>();
    d->instance.type = type;
    d->instance.instanceId = mNextId++;
    d->instance.instanceName = name;
    d->instance.productName = name + " (scripted)";
    d->caps.flags = kCapsAttached;
    mDevices.push_back(std::move(d));
    return mDevices.back()->instance.instanceId;
}

void ScriptedInputSource::SetKeyboardState(uint32_t id, const uint8_t keys[kKeyboardStateSize])
{
    if (Device* d = Find(id)) {
        std::memcpy(d->keys, keys, kKeyboardStateSize);
    }
}

void ScriptedInputSource::SetKey(uint32_t id, uint8_t scanCode, bool down)
{
    if (Device* d = Find(id)) {
        d->keys[scanCode] = down ? 0x80 : 0;
    }
}

void ScriptedInputSource::SetMouseState(uint32_t id, const MouseState& state)
{
    if (Device* d = Find(id)) {
        d->mouse = state;
    }
}

void ScriptedInputSource::SetJoystickState(uint32_t id, const JoystickState& state)
{
    if (Device* d = Find(id)) {
        d->joystick = state;
    }
}

void ScriptedInputSource::FailReads(uint32_t id, int count)
{
    if (Device* d = Find(id)) {
        d->failReads = count;
    }
}

void ScriptedInputSource::LoseInput(uint32_t id, int count)
{
    if (Device* d = Find(id)) {
        d->loseInput = count;
    }
}

void ScriptedInputSource::RefuseOpen(uint32_t id, bool refuse)
{
    if (Device* d = Find(id)) {
        d->refuseOpen = refuse;
    }
}

void ScriptedInputSource::RefuseInfo(uint32_t id, bool refuse)
{
    if (Device* d = Find(id)) {
        d->refuseInfo = refuse;
    }
}

void ScriptedInputSource::LoseEffectStarts(uint32_t id, int count)
{
    if (Device* d = Find(id)) {
        d->loseEffectStarts = count;
    }
}

int ScriptedInputSource::EffectCount(uint32_t id) const
{
    const Device* d = Find(id);
    return d ? int(d->effects.size()) : 0;
}

const ScriptedInputSource::EffectRecord* ScriptedInputSource::Effect(uint32_t id, int index) const
{
    const Device* d = Find(id);
    if (d == nullptr || index < 0 || size_t(index) >= d->effects.size()) {
        return nullptr;
    }
    return d->effects[size_t(index)].get();
}

int ScriptedInputSource::LiveEffects() const
{
    int n = 0;
    for (const auto& d : mDevices) {
        for (const auto& e : d->effects) {
            n += e->released ? 0 : 1;
        }
    }
    return n;
}

void ScriptedInputSource::SetKeyState(uint32_t virtualKey, bool down, bool toggled)
{
    if (virtualKey < 256) {
        mKeyStates[virtualKey] = uint16_t((down ? 0x8000u : 0u) | (toggled ? 1u : 0u));
    }
}

int ScriptedInputSource::AcquireCalls(uint32_t id) const
{
    const Device* d = Find(id);
    return d ? d->acquireCalls : 0;
}

int ScriptedInputSource::OpenDevices() const
{
    int n = 0;
    for (const auto& d : mDevices) {
        n += d->open;
    }
    return n;
}

bool ScriptedInputSource::CooperativeLevelSet(uint32_t id) const
{
    const Device* d = Find(id);
    return d && d->cooperativeLevel;
}

bool ScriptedInputSource::AutoCenterOff(uint32_t id) const
{
    const Device* d = Find(id);
    return d && d->autoCenterOff;
}

int32_t ScriptedInputSource::EnumDevices(DeviceCallback callback, void* user)
{
    for (const auto& d : mDevices) {
        if (!callback(d->instance, user)) {
            break;
        }
    }
    return kInputOk;
}

IInputDevice* ScriptedInputSource::CreateDevice(uint32_t instanceId)
{
    Device* d = Find(instanceId);
    if (d == nullptr || d->refuseOpen) {
        return nullptr;
    }
    return new ScriptedDevice(d);
}

uint32_t ScriptedInputSource::MapScanCodeToVirtualKey(uint32_t scanCode)
{
    return UsLayoutVirtualKey(scanCode);
}

uint16_t ScriptedInputSource::GetKeyState(uint32_t virtualKey)
{
    return virtualKey < 256 ? mKeyStates[virtualKey] : 0;
}

uint32_t UsLayoutVirtualKey(uint32_t scanCode)
{
    // Set-1 scan codes 0x00-0x58 of the US layout; the keypad's keys map to their navigation
    // keys (the platform's scan-code mapping ignores Num Lock).
    static const uint8_t kTable[0x59] = {
        0x00, 0x1B, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 0xBD, 0xBB, 0x08, 0x09, // 0x00
        'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', 0xDB, 0xDD, 0x0D, 0x11, 'A', 'S',   // 0x10
        'D', 'F', 'G', 'H', 'J', 'K', 'L', 0xBA, 0xDE, 0xC0, 0x10, 0xDC, 'Z', 'X', 'C', 'V',  // 0x20
        'B', 'N', 'M', 0xBC, 0xBE, 0xBF, 0x10, 0x6A, 0x12, 0x20, 0x14, 0x70, 0x71, 0x72, 0x73, 0x74, // 0x30
        0x75, 0x76, 0x77, 0x78, 0x79, 0x90, 0x91, 0x24, 0x26, 0x21, 0x6D, 0x25, 0x0C, 0x27, 0x6B, 0x23, // 0x40
        0x28, 0x22, 0x2D, 0x2E, 0x00, 0x00, 0xE2, 0x7A, 0x7B,                                   // 0x50
    };
    return scanCode < sizeof kTable ? kTable[scanCode] : 0;
}

IInputSystem* OpenInputSystem()
{
    if (gUnavailable) {
        return nullptr;
    }
    if (gInstalled != nullptr) {
        return gInstalled;
    }
    // Headless default: a keyboard and a mouse that never change.
    static ScriptedInputSource* defaultSource = [] {
        auto* s = new ScriptedInputSource();
        s->AddKeyboard();
        s->AddMouse();
        return s;
    }();
    return defaultSource;
}

void InstallInputSystem(IInputSystem* system, bool unavailable)
{
    gInstalled = system;
    gUnavailable = unavailable;
}

} // namespace host
