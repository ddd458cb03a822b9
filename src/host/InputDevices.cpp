/*
 * Provides an input system held in memory, whose devices are driven by setter calls or by a text
 * script instead of hardware. LoadScript parses the text into devices and step-ordered changes;
 * each state read of the script's first device then applies the changes that are due before the
 * state is copied out. Opened devices are thin handles onto entries owned by the source, so the
 * source must outlive them. Script, entries and notices share one recursive lock, because locked
 * methods call each other. OpenInputSystem hands out the installed system or a default one with a
 * keyboard and a mouse.
 */
#include "host/InputDevices.h"
#include "host/Window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace host {

// The state of one added device, shared by the handles opened on it. Held keys and injected
// failures are therefore common to them, while data format, acquisition and mouse read position
// belong to each handle. Unplugging clears a flag and leaves the entry in place, so a handle's
// pointer to it stays good.
struct ScriptedInputSource::Device {
    ScriptedInputSource* owner = nullptr;
    InputDeviceInstance instance;
    InputDeviceCaps caps;
    uint32_t effectFlags = 0;
    uint8_t keys[kKeyboardStateSize] = {};
    MouseState mouse{};         // the buttons (the motion fields are unused)
    int64_t motionTotal[3] = {}; // x, y and wheel motion since the device was added
    JoystickState joystick{};
    // How many reads still report a loss. Each one also drops the acquisition, so the reader has
    // to acquire again before it gets data.
    int failReads = 0;
    // How many Acquire calls still fail. With 2, the first two calls on an attached device return
    // kInputLost and the third succeeds.
    int loseInput = 0;
    bool refuseOpen = false;
    bool refuseInfo = false;
    int acquireCalls = 0;
    int open = 0;
    bool cooperativeLevel = false;
    bool autoCenterOff = false;
    bool attached = true;
    int loseEffectStarts = 0;
    int forceCommands = 0;
    std::string instancePath;
    int forceActuators = -1; // -1: 1 with effects, else 0
    int32_t rangeMin = 0, rangeMax = 0;
    uint32_t lastForceCommand = 0;
    int escapes = 0;
    std::vector<uint8_t> lastEscape;
    // Records stay here after their effect is released, which keeps creation-order indexes stable
    // for Effect and EffectCount.
    std::vector<std::unique_ptr<ScriptedInputSource::EffectRecord>> effects;
};

namespace {

class ScriptedEffect;

// One opened device: reads the scripted state of its entry.
class ScriptedDevice : public IInputDevice {
public:
    explicit ScriptedDevice(ScriptedInputSource::Device* d) : mD(d)
    {
        // Release takes this back, not the destructor, so a handle has to be given up through
        // Release for OpenDevices to stay right.
        ++mD->open;
        for (int i = 0; i < 3; ++i)
            mMotionSeen[i] = mD->motionTotal[i]; // motion before the opening is not read
    }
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
        // The low byte of the type is the device kind. Kinds from joystick to first person share
        // the joystick format; a format that does not fit is refused and leaves an earlier one in
        // force.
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
        // SetAttached rewrites the capability flags under this same lock.
        std::lock_guard<std::recursive_mutex> guard(mD->owner->StateLock());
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
        std::lock_guard<std::recursive_mutex> guard(mD->owner->StateLock());
        // Counted before the outcome is known, so AcquireCalls includes the failed attempts.
        ++mD->acquireCalls;
        // Tested before the injected losses, so attempts on an unplugged device do not use any of
        // them up.
        if (!mD->attached) {
            mAcquired = false;
            return kInputLost;
        }
        if (mD->loseInput > 0) {
            --mD->loseInput;
            return kInputLost;
        }
        mAcquired = true;
        return kInputOk;
    }
    int32_t Unacquire() override
    {
        std::lock_guard<std::recursive_mutex> guard(mD->owner->StateLock());
        mAcquired = false;
        return kInputOk;
    }
    int32_t Poll() override
    {
        std::lock_guard<std::recursive_mutex> guard(mD->owner->StateLock());
        // Joystick kinds and above spend an injected failure here already. For keyboards and mice
        // Poll leaves the count alone, and the next state read spends it.
        if (mD->failReads > 0 && (mD->instance.type & 0xFF) >= kInputTypeJoystick) {
            --mD->failReads;
            mAcquired = false;
            return kInputLost;
        }
        return mAcquired ? kInputOk : kInputNotAcquired;
    }
    // Copies out the state in the format set before. The reader needs a format, an attached device
    // and an acquisition, tested in that order, and each failed test has its own result or drops
    // the acquisition.
    int32_t GetDeviceState(uint32_t size, void* data) override
    {
        std::lock_guard<std::recursive_mutex> guard(mD->owner->StateLock());
        if (mD->owner != nullptr) {
            // Runs before the tests below, so a read that fails still moves the script on, and a
            // pad that the script unplugs in this read is already seen as lost by it.
            mD->owner->AdvanceScript(mD->instance.instanceId);
        }
        if (!mHasFormat || data == nullptr) {
            return kInputFailed;
        }
        if (!mD->attached) {
            mAcquired = false;
            return kInputLost;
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
        // The size must match exactly. This comes before the mouse branch, so a read with a wrong
        // size does not use up any motion.
        if (size != expected) {
            return kInputFailed;
        }
        if (mFormat == InputDataFormat::Mouse) {
            // Motion is relative: this instance reads what arrived since its last read.
            MouseState m = mD->mouse;
            int32_t* fields[3] = {&m.x, &m.y, &m.wheel};
            for (int i = 0; i < 3; ++i) {
                *fields[i] = int32_t(mD->motionTotal[i] - mMotionSeen[i]);
                // Moves this handle's mark up to the total. With a total of 30 and 10 seen, this
                // read gives 20 and the next gives 0, while another handle on the same mouse still
                // gets its own difference.
                mMotionSeen[i] = mD->motionTotal[i];
            }
            std::memcpy(data, &m, sizeof m);
            return kInputOk;
        }
        std::memcpy(data, source, expected);
        return kInputOk;
    }
    int32_t EnumEffects(EffectCallback callback, void* user) override
    {
        // Reports each supported effect flag from the lowest bit up. A callback that returns false
        // ends the walk, and the result is still kInputOk.
        for (uint32_t bit = 1; bit <= kEffectCustomForce; bit <<= 1) {
            if ((mD->effectFlags & bit) && !callback(bit, user)) {
                break;
            }
        }
        return kInputOk;
    }
    int32_t CreateEffect(const InputEffectParams& params, IInputEffect** effect) override;
    // A count set through SetForceActuators wins, zero included; otherwise a device with any
    // effect flag has one actuator. The count is written for an unplugged device too, although the
    // result is then a failure.
    int32_t CountForceActuators(int* count) override
    {
        std::lock_guard<std::recursive_mutex> guard(mD->owner->StateLock());
        *count = mD->forceActuators >= 0 ? mD->forceActuators : (mD->effectFlags ? 1 : 0);
        return mD->attached ? kInputOk : kInputFailed;
    }
    int32_t SetAxisRange(int32_t min, int32_t max) override
    {
        std::lock_guard<std::recursive_mutex> guard(mD->owner->StateLock());
        if (min > max)
            return kInputInvalidParam;
        // The range is recorded for AxisRange to report. Joystick values are handed out as they
        // were set, without being scaled to it.
        mD->rangeMin = min;
        mD->rangeMax = max;
        return kInputOk;
    }
    int32_t SendForceFeedbackCommand(uint32_t command) override
    {
        std::lock_guard<std::recursive_mutex> guard(mD->owner->StateLock());
        // Counts refused commands as well, whereas lastForceCommand changes only when a command
        // passes all the tests below.
        ++mD->forceCommands;
        if (!(mD->caps.flags & kCapsForceFeedback))
            return kInputUnsupported;
        if (!mD->attached) {
            mAcquired = false;
            return kInputLost;
        }
        if (!mAcquired)
            return kInputNotAcquired;
        if (command != kForceCommandReset && command != kForceCommandStopAll && command != kForceCommandActuatorsOn &&
            command != kForceCommandActuatorsOff)
            return kInputInvalidParam;
        mD->lastForceCommand = command;
        return kInputOk;
    }
    int32_t Escape(uint32_t command, const void* input, uint32_t inputSize) override
    {
        (void)command;
        std::lock_guard<std::recursive_mutex> guard(mD->owner->StateLock());
        // Counted before the tests, like the force commands. Unlike those, an escape does not need
        // the device to be acquired.
        ++mD->escapes;
        if (!(mD->caps.flags & kCapsForceFeedback))
            return kInputUnsupported;
        if (!mD->attached)
            return kInputLost;
        const auto* bytes = static_cast<const uint8_t*>(input);
        // A null input is stored as an empty payload whatever size came with it, since no length
        // may be added to a null pointer.
        mD->lastEscape.assign(bytes, bytes + (input != nullptr ? inputSize : 0));
        return kInputOk;
    }
    void Release() override
    {
        std::lock_guard<std::recursive_mutex> guard(mD->owner->StateLock());
        --mD->open;
        // The guard still unlocks after this. That works because the mutex belongs to the source
        // and not to the handle being deleted.
        delete this;
    }

    // Checks parameters as the device sees them: its axes, its buttons and its effect types.
    int32_t CheckEffect(const InputEffectParams& params) const
    {
        if (!(mD->caps.flags & kCapsForceFeedback) || !(mD->effectFlags & params.type)) {
            return kInputUnsupported;
        }
        // The axis count has to satisfy both the interface's limit and the device's own: a wheel
        // with 3 axes refuses an effect on 4.
        if (params.axisCount == 0 || params.axisCount > kInputEffectMaxAxes || params.axisCount > mD->caps.axes) {
            return kInputInvalidParam;
        }
        // A trigger of -1 passes whatever the button count; otherwise it is an index, so 16
        // buttons allow 0 to 15.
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
            // A second start without a new Acquire now gets kInputNotAcquired and leaves the
            // remaining injected losses for later.
            mAcquired = false;
            return kInputLost;
        }
        return kInputOk;
    }
    // Called by an effect that is being released. Without it the destructor would later call
    // CutLoose on a deleted effect.
    void Forget(ScriptedEffect* effect) { mEffects.erase(std::remove(mEffects.begin(), mEffects.end(), effect), mEffects.end()); }

private:
    // Borrowed from the source, which owns the entry.
    ScriptedInputSource::Device* mD;
    InputDataFormat mFormat = InputDataFormat::Keyboard;
    bool mHasFormat = false;
    bool mAcquired = false;
    int64_t mMotionSeen[3] = {}; // the mouse motion totals at this instance's last read
    std::vector<ScriptedEffect*> mEffects; // live effects, cut loose when the device goes
};

// One created effect. Effect and device handle may be released in either order: an effect that
// goes first removes itself from the device's list, and a device that goes first clears the
// pointer here, after which starting, stopping and updating fail but Release still works. What
// happens to the effect is written to a record owned by the device entry.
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
        // The record changes once the device has accepted the start, so starts counts the
        // successful ones.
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
        // The type is fixed when the effect is created; an update may change the other parameters,
        // which then go through the same check as at creation.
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
        // The record outlives this object. Marking it released takes it out of the LiveEffects
        // count while its history stays readable.
        mRecord->playing = false;
        mRecord->released = true;
        delete this;
    }
    void CutLoose() { mDevice = nullptr; }

private:
    ScriptedDevice* mDevice;
    ScriptedInputSource::EffectRecord* mRecord;
};

// Effects are detached, not deleted: whoever created them still holds the pointers and has to
// release each one.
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
    // Creation tests what the device can do but not whether it is acquired; that matters from
    // Start on.
    const int32_t r = CheckEffect(params);
    if (r != kInputOk) {
        return r;
    }
    auto record = std::make_unique<ScriptedInputSource::EffectRecord>();
    record->params = params;
    // The effect takes a plain pointer to the record before the entry takes ownership. The
    // record's address stays the same when the unique_ptr moves and when the vector grows.
    auto* e = new ScriptedEffect(this, record.get());
    mD->effects.push_back(std::move(record));
    mEffects.push_back(e);
    *effect = e;
    return kInputOk;
}

// Borrowed: nothing here deletes it, so the installer has to keep the system alive while it is
// installed.
IInputSystem* gInstalled = nullptr;
bool gUnavailable = false;

} // namespace

ScriptedInputSource::ScriptedInputSource() = default;
ScriptedInputSource::~ScriptedInputSource() = default;

// Gives null for an unknown id. The setters below then do nothing, and the getters return zero,
// false, null or an empty value.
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
    std::lock_guard<std::recursive_mutex> guard(mLock);
    return AddOther(kInputTypeKeyboard, name);
}

uint32_t ScriptedInputSource::AddMouse(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    return AddOther(kInputTypeMouse, name);
}

uint32_t ScriptedInputSource::AddController(uint32_t type, const std::string& name, uint32_t axes, uint32_t buttons,
                                            uint32_t povs, uint32_t effectFlags)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    const uint32_t id = AddOther(type, name);
    Device* d = Find(id);
    // The entry was added just above under the same lock, so the lookup cannot come back null.
    d->caps.axes = axes;
    d->caps.buttons = buttons;
    d->caps.povs = povs;
    // Replaces the flags as a whole, so the attached flag has to be given again. Force feedback is
    // claimed exactly when there is at least one effect flag.
    d->caps.flags = kCapsAttached | (effectFlags ? kCapsForceFeedback : 0u);
    d->effectFlags = effectFlags;
    return id;
}

int ScriptedInputSource::ForceCommands(uint32_t id) const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    const Device* d = Find(id);
    return d ? d->forceCommands : 0;
}

uint32_t ScriptedInputSource::LastForceCommand(uint32_t id) const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    const Device* d = Find(id);
    return d ? d->lastForceCommand : 0;
}

// Zero makes a device with effects report no actuators; a negative count returns to the value
// derived from its effect flags.
void ScriptedInputSource::SetForceActuators(uint32_t id, int count)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (Device* d = Find(id))
        d->forceActuators = count;
}

void ScriptedInputSource::AxisRange(uint32_t id, int32_t* min, int32_t* max) const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    const Device* d = Find(id);
    *min = d ? d->rangeMin : 0;
    *max = d ? d->rangeMax : 0;
}

// Keeps one window, so a later call replaces the earlier one. A null window stops the notices and
// returns null; otherwise the source's own address serves as the handle.
void* ScriptedInputSource::RegisterDeviceNotification(Window* window)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mNoticeWindow = window;
    return window != nullptr ? static_cast<void*>(this) : nullptr;
}

int ScriptedInputSource::NoticesPosted() const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    return int(mBroadcasts.size());
}

void ScriptedInputSource::XInputEnable(bool enable)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mXEnabled = enable;
}

bool ScriptedInputSource::XInputEnabled() const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    return mXEnabled;
}

// Builds the broadcast record for an arrival or a removal and posts it to the registered window.
// Nothing is sent without a window or without an instance path. The callers already hold the lock.
void ScriptedInputSource::PostNotice(const std::string& instancePath, bool arrival)
{
    if (mNoticeWindow == nullptr || instancePath.empty())
        return;
    // The interface name: the instance id with # for each backslash, behind the local-device prefix and
    // followed by the interface class.
    std::string name = "\\\\?\\" + instancePath + "#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    // Starts behind the four characters of the prefix, whose own backslashes must stay. The path
    // HID\A\B thus becomes \\?\HID#A#B, followed by the class.
    for (size_t i = 4; i < name.size(); ++i)
        if (name[i] == '\\')
            name[i] = '#';
    // The buffer is zero-filled and one byte longer than header and name, which leaves the name
    // terminated.
    auto record = std::make_unique<std::vector<uint8_t>>(kDeviceBroadcastHeader + name.size() + 1, 0);
    const uint32_t size = uint32_t(record->size());
    std::memcpy(record->data(), &size, 4);
    std::memcpy(record->data() + 4, &kDeviceTypeInterface, 4);
    std::memcpy(record->data() + kDeviceBroadcastHeader, name.data(), name.size());
    const intptr_t lParam = reinterpret_cast<intptr_t>(record->data());
    // The message carries a bare pointer to these bytes, so the record is kept for the life of the
    // source, however late the window gets to it. NoticesPosted counts these same records.
    mBroadcasts.push_back(std::move(record));
    mNoticeWindow->Post(WM_DEVICECHANGE, arrival ? kDeviceArrival : kDeviceRemoveComplete, lParam);
}

void ScriptedInputSource::SetInstancePath(uint32_t id, const std::string& path)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (Device* d = Find(id))
        d->instancePath = path;
}

void ScriptedInputSource::AddPresentDevice(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mOtherPresent.push_back(path);
}

void ScriptedInputSource::FailDeviceList(bool fail)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mFailDeviceList = fail;
}

bool ScriptedInputSource::ListPresentDevices(std::vector<std::string>* ids)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // Cleared first, so a list that is made to fail comes back empty and not with old entries.
    ids->clear();
    if (mFailDeviceList)
        return false;
    *ids = mOtherPresent;
    // Scripted devices follow the extra paths, and those that are unplugged or have no instance
    // path are left out.
    for (const auto& d : mDevices)
        if (d->attached && !d->instancePath.empty())
            ids->push_back(d->instancePath);
    return true;
}

void ScriptedInputSource::SetProductName(uint32_t id, const std::string& productName)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (Device* d = Find(id))
        d->instance.productName = productName;
}

void ScriptedInputSource::SetProduct(uint32_t id, uint16_t vendorId, uint16_t productId)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // The product goes in the high half and the vendor in the low half: vendor 0x1234 with product
    // 0x5678 gives 0x56781234.
    if (Device* d = Find(id))
        d->instance.productWord = uint32_t(productId) << 16 | vendorId;
}

void ScriptedInputSource::SetXInputPad(uint32_t user, bool connected, uint8_t subType, uint16_t leftMotor,
                                       uint16_t rightMotor)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (user >= kXInputUsers)
        return;
    XPad& p = mXPads[user];
    p.connected = connected;
    // Starts from blank capabilities, so nothing from an earlier call remains. The pad's state and
    // packet number are not touched, even when it is disconnected.
    p.caps = XInputCapabilities{};
    p.caps.type = 1; // a game controller
    p.caps.subType = subType;
    p.caps.vibration.leftMotorSpeed = leftMotor;
    p.caps.vibration.rightMotorSpeed = rightMotor;
}

void ScriptedInputSource::SetXInputState(uint32_t user, const XInputGamepad& pad)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (user >= kXInputUsers)
        return;
    mXPads[user].state.gamepad = pad;
    // Goes up on each call, even when the pad values are the same as before, so a reader that
    // compares packet numbers sees a new packet.
    ++mXPads[user].state.packetNumber;
}

int ScriptedInputSource::XInputReads(uint32_t user) const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    return user < kXInputUsers ? mXPads[user].reads : 0;
}

uint32_t ScriptedInputSource::XInputGetState(uint32_t user, XInputState* state)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (user >= kXInputUsers || state == nullptr)
        return kXInputBadArguments;
    XPad& p = mXPads[user];
    // Counts reads of a disconnected pad too, but not calls turned away for their arguments.
    ++p.reads;
    if (!p.connected)
        return kXInputDeviceNotConnected;
    *state = p.state;
    // Blanks the caller's copy alone. The stored state is kept and shows up again once input is
    // enabled, and the packet number is passed on unchanged.
    if (!mXEnabled)
        state->gamepad = XInputGamepad{}; // neutral while disabled
    return 0;
}

uint32_t ScriptedInputSource::XInputGetCapabilities(uint32_t user, uint32_t flags, XInputCapabilities* caps)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // The flags may be zero or the gamepad flag; any other bit is a bad argument.
    if (user >= kXInputUsers || caps == nullptr || (flags & ~kXInputFlagGamepad) != 0)
        return kXInputBadArguments;
    if (!mXPads[user].connected)
        return kXInputDeviceNotConnected;
    *caps = mXPads[user].caps;
    return 0;
}

uint32_t ScriptedInputSource::AddOther(uint32_t type, const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    auto d = std::make_unique<Device>();
    d->instance.type = type;
    // Ids count up and entries are not removed, so an id is not given to a second device.
    d->instance.instanceId = mNextId++;
    d->instance.instanceName = name;
    d->instance.productName = name + " (scripted)";
    d->caps.flags = kCapsAttached;
    d->owner = this;
    mDevices.push_back(std::move(d));
    // Read from the stored entry, since d is empty after the move.
    return mDevices.back()->instance.instanceId;
}

void ScriptedInputSource::SetKeyboardState(uint32_t id, const uint8_t keys[kKeyboardStateSize])
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (Device* d = Find(id)) {
        std::memcpy(d->keys, keys, kKeyboardStateSize);
    }
}

void ScriptedInputSource::SetKey(uint32_t id, uint8_t scanCode, bool down)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (Device* d = Find(id)) {
        // A held key is the high bit, which is also the one bit KeyDown tests.
        d->keys[scanCode] = down ? 0x80 : 0;
    }
}

bool ScriptedInputSource::KeyDown(uint32_t id, uint8_t scanCode) const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    const Device* d = Find(id);
    return d != nullptr && (d->keys[scanCode] & 0x80) != 0;
}

// Buttons are replaced but motion is added up: two calls with x = 5 and no read between them give
// 10 at the next read.
void ScriptedInputSource::SetMouseState(uint32_t id, const MouseState& state)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (Device* d = Find(id)) {
        std::memcpy(d->mouse.buttons, state.buttons, sizeof d->mouse.buttons);
        d->motionTotal[0] += state.x;
        d->motionTotal[1] += state.y;
        d->motionTotal[2] += state.wheel;
    }
}

void ScriptedInputSource::SetJoystickState(uint32_t id, const JoystickState& state)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (Device* d = Find(id)) {
        d->joystick = state;
    }
}

// Replaces a count that is still pending rather than adding to it; zero cancels it.
void ScriptedInputSource::FailReads(uint32_t id, int count)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (Device* d = Find(id)) {
        d->failReads = count;
    }
}

void ScriptedInputSource::LoseInput(uint32_t id, int count)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (Device* d = Find(id)) {
        d->loseInput = count;
    }
}

// Acts on CreateDevice alone: the device is still enumerated, and handles that are already open
// keep working.
void ScriptedInputSource::RefuseOpen(uint32_t id, bool refuse)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (Device* d = Find(id)) {
        d->refuseOpen = refuse;
    }
}

// Makes GetDeviceInfo fail on open handles as well, while enumeration still passes the same
// information to its callback.
void ScriptedInputSource::RefuseInfo(uint32_t id, bool refuse)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (Device* d = Find(id)) {
        d->refuseInfo = refuse;
    }
}

void ScriptedInputSource::LoseEffectStarts(uint32_t id, int count)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (Device* d = Find(id)) {
        d->loseEffectStarts = count;
    }
}

int ScriptedInputSource::Escapes(uint32_t id) const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    const Device* d = Find(id);
    return d != nullptr ? d->escapes : 0;
}

std::vector<uint8_t> ScriptedInputSource::LastEscape(uint32_t id) const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    const Device* d = Find(id);
    return d != nullptr ? d->lastEscape : std::vector<uint8_t>{};
}

int ScriptedInputSource::EffectCount(uint32_t id) const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    const Device* d = Find(id);
    return d ? int(d->effects.size()) : 0;
}

// Indexes run in creation order and include released effects. The pointer stays good as long as
// the source exists, because records are kept.
const ScriptedInputSource::EffectRecord* ScriptedInputSource::Effect(uint32_t id, int index) const
{
    const Device* d = Find(id);
    if (d == nullptr || index < 0 || size_t(index) >= d->effects.size()) {
        return nullptr;
    }
    return d->effects[size_t(index)].get();
}

// Counts effects that were not released, including those whose device handle is already gone.
int ScriptedInputSource::LiveEffects() const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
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
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (virtualKey < 256) {
        // Down is the top bit and toggled the lowest, so a key that is both reads 0x8001. This
        // table is separate from the scripted keyboards: SetKey does not change it.
        mKeyStates[virtualKey] = uint16_t((down ? 0x8000u : 0u) | (toggled ? 1u : 0u));
    }
}

int ScriptedInputSource::AcquireCalls(uint32_t id) const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    const Device* d = Find(id);
    return d ? d->acquireCalls : 0;
}

// Counts handles, not devices: one device opened twice adds two.
int ScriptedInputSource::OpenDevices() const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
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

void ScriptedInputSource::SetAttached(uint32_t id, bool attached)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (Device* d = Find(id)) {
        const bool changed = d->attached != attached;
        d->attached = attached;
        d->caps.flags = attached ? (d->caps.flags | kCapsAttached) : (d->caps.flags & ~kCapsAttached);
        // Only a real change is announced, so unplugging twice posts one removal. The flags are
        // already updated when the notice goes out.
        if (changed)
            PostNotice(d->instancePath, attached);
    }
}

// Posts an arrival for a device that is already attached, a repeat that SetAttached would leave
// out.
void ScriptedInputSource::AnnounceArrival(uint32_t id)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (const Device* d = Find(id); d != nullptr && d->attached)
        PostNotice(d->instancePath, true);
}

bool ScriptedInputSource::IsAttached(uint32_t id) const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    const Device* d = Find(id);
    return d != nullptr && d->attached;
}

int32_t ScriptedInputSource::EnumDevices(DeviceCallback callback, void* user)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // The callback runs inside this loop with the lock held. It must not add devices, because that
    // would grow the list being walked.
    for (const auto& d : mDevices) {
        if (!d->attached) {
            continue; // only attached devices are listed
        }
        if (!callback(d->instance, user)) {
            break;
        }
    }
    return kInputOk;
}

// Gives null for an unknown id or a refused opening. An unplugged device can be opened; its handle
// then fails at Acquire. The caller owns the handle and gives it back with Release.
IInputDevice* ScriptedInputSource::CreateDevice(uint32_t instanceId)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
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
    std::lock_guard<std::recursive_mutex> guard(mLock);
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
    // Codes from 0x59 up lie beyond the table and give 0, the same as entries without a key.
    return scanCode < sizeof kTable ? kTable[scanCode] : 0;
}

// ---- the script ----

namespace {

// The reads a wait for a screen lasts at most unless its script gives its own bound: five minutes
// of 60 Hz frames, far beyond any screen the program shows after a race or a load.
constexpr uint32_t kDefaultWaitReads = 18000;

// Accepts a whole decimal word within the bounds, so "12x" fails on its trailing letter. A number
// too large for long is clamped by strtol and then fails the upper bound used by the script
// statements. On failure the output is left as it was.
bool ParseInt(const std::string& word, long low, long high, long* out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 10);
    if (*end != '\0' || v < low || v > high)
        return false;
    *out = v;
    return true;
}

bool ParseDown(const std::string& word, bool* down)
{
    if (word == "down" || word == "up") {
        *down = word == "down";
        return true;
    }
    return false;
}

// Takes everything left on the line, so device names may hold spaces. Leading blanks are dropped
// and trailing ones stay.
std::string RestOf(std::istringstream& in)
{
    std::string rest;
    std::getline(in, rest);
    const size_t first = rest.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : rest.substr(first);
}

} // namespace

// Reads the whole text into local lists first and touches the source after the last line has
// passed, so a script with an error adds no device and leaves a running script as it was. Until
// then a change refers to its device by its position in the local list.
bool ScriptedInputSource::LoadScript(const std::string& text, std::string* error)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    struct Pending {
        uint32_t type;
        std::string name;
        uint32_t axes, buttons, povs;
        uint32_t vendor = 0, product = 0; // a wheel's product (0: none)
    };
    std::vector<Pending> devices;
    std::vector<ScriptChange> changes;
    std::vector<ScriptWait> waits;
    int keyboard = -1;
    int mouse = -1;
    std::vector<int> pads;
    ScriptClock clock = ScriptClock::Reads;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // Sees the current line number by reference, so the message names the line being parsed. It
    // returns false so that callers can report and leave in one statement.
    auto fail = [&](const std::string& why) {
        if (error != nullptr)
            *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        // A # ends the line wherever it stands, in a device name too.
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream in(line);
        std::string word;
        if (!(in >> word))
            continue;
        if (word == "clock") {
            std::string which;
            if (!(in >> which) || (which != "game" && which != "race"))
                return fail("clock needs \"game\" or \"race\"");
            clock = which == "game" ? ScriptClock::Game : ScriptClock::Race;
            if (in >> which)
                return fail("unexpected \"" + which + "\"");
            continue;
        }
        // The latest declaration is the one that later changes address: after a second keyboard,
        // key statements go to that one, while those above it keep the first.
        if (word == "keyboard" || word == "mouse") {
            const bool isKeyboard = word == "keyboard";
            std::string name = RestOf(in);
            if (name.empty())
                name = isKeyboard ? "Keyboard" : "Mouse";
            (isKeyboard ? keyboard : mouse) = int(devices.size());
            devices.push_back({isKeyboard ? kInputTypeKeyboard : kInputTypeMouse, name, 0, 0, 0});
            continue;
        }
        if (word == "controller") {
            std::string a, b, c;
            long axes = 0, buttons = 0, povs = 0;
            if (!(in >> a >> b >> c) || !ParseInt(a, 0, 8, &axes) || !ParseInt(b, 0, 128, &buttons) ||
                !ParseInt(c, 0, 4, &povs))
                return fail("a controller needs <axes 0-8> <buttons 0-128> <povs 0-4>");
            std::string name = RestOf(in);
            if (name.empty())
                name = "Controller " + std::to_string(pads.size());
            // Controllers and wheels share one numbering in script order. With a keyboard, a
            // controller and a wheel declared, pads holds 1 and 2, so "pad 1" is the wheel at
            // position 2.
            pads.push_back(int(devices.size()));
            devices.push_back({kInputTypeGamepad, name, uint32_t(axes), uint32_t(buttons), uint32_t(povs)});
            continue;
        }
        if (word == "wheel") {
            std::string a, b;
            unsigned long vendor = 0, product = 0;
            char* end = nullptr;
            if (!(in >> a >> b))
                return fail("a wheel needs <vendor hex> <product hex>");
            vendor = std::strtoul(a.c_str(), &end, 16);
            // Has to be worked out before the second conversion overwrites end. A vendor of 0 is
            // refused because 0 marks a device without a product further down.
            const bool vendorOk = !a.empty() && *end == 0 && vendor > 0 && vendor <= 0xFFFF;
            product = std::strtoul(b.c_str(), &end, 16);
            if (!vendorOk || b.empty() || *end != 0 || product > 0xFFFF)
                return fail("a wheel needs <vendor hex> <product hex> of 1-4 hex digits");
            std::string name = RestOf(in);
            if (name.empty())
                name = "Wheel " + std::to_string(pads.size());
            pads.push_back(int(devices.size()));
            // The shape of a wheel is fixed at 3 axes, 16 buttons and one POV, so its button
            // changes accept 0 to 15 and its POV changes accept 0.
            Pending w{kInputTypeDriving, name, 3, 16, 1};
            w.vendor = uint32_t(vendor);
            w.product = uint32_t(product);
            devices.push_back(w);
            continue;
        }
        if (word != "at")
            return fail("unknown statement \"" + word + "\"");
        std::string stepWord, what;
        long step = 0;
        if (!(in >> stepWord) || !ParseInt(stepWord, 0, 100000000, &step) || !(in >> what))
            return fail("\"at\" needs a step from 0 and a change");
        ScriptChange change;
        change.step = uint32_t(step);
        std::string w1, w2, w3, w4;
        long v = 0;
        bool down = false;
        if (what == "wait") {
            ScriptWait wait;
            // Kept for messages, which may be written long after parsing.
            wait.line = number;
            wait.limit = kDefaultWaitReads;
            if (!(in >> wait.movie))
                return fail("wait needs the movie of the screen it waits for");
            if (in >> w1) {
                if (w1 != "within" || !(in >> w2) || !ParseInt(w2, 1, 100000000, &v))
                    return fail("a wait's bound is \"within <reads from 1>\"");
                wait.limit = uint32_t(v);
            }
            change.kind = ScriptChange::Wait;
            // The position the wait is about to take in the list, by which WaitOver finds it
            // again.
            change.index = int32_t(waits.size());
            waits.push_back(std::move(wait));
        } else if (what == "key") {
            if (keyboard < 0)
                return fail("a key change needs a keyboard declared before it");
            if (!(in >> w1 >> w2) || !ParseInt(w1, 0, 255, &v) || !ParseDown(w2, &down))
                return fail("key needs <scan code 0-255> down|up");
            change.kind = ScriptChange::Key;
            change.device = uint32_t(keyboard);
            change.index = int32_t(v);
            change.value = down ? 1 : 0;
        } else if (what == "mouse") {
            if (mouse < 0)
                return fail("a mouse change needs a mouse declared before it");
            change.device = uint32_t(mouse);
            if (!(in >> w1))
                return fail("mouse needs button, move or wheel");
            if (w1 == "button") {
                if (!(in >> w2 >> w3) || !ParseInt(w2, 0, 7, &v) || !ParseDown(w3, &down))
                    return fail("mouse button needs <0-7> down|up");
                change.kind = ScriptChange::MouseButton;
                change.index = int32_t(v);
                change.value = down ? 1 : 0;
            } else if (w1 == "move") {
                long dy = 0;
                if (!(in >> w2 >> w3) || !ParseInt(w2, -100000, 100000, &v) || !ParseInt(w3, -100000, 100000, &dy))
                    return fail("mouse move needs <dx> <dy>");
                change.kind = ScriptChange::MouseMove;
                change.value = int32_t(v);
                change.value2 = int32_t(dy);
            } else if (w1 == "wheel") {
                if (!(in >> w2) || !ParseInt(w2, -100000, 100000, &v))
                    return fail("mouse wheel needs <motion>");
                change.kind = ScriptChange::MouseWheel;
                change.value = int32_t(v);
            } else {
                return fail("mouse needs button, move or wheel");
            }
        } else if (what == "pad") {
            long pad = 0;
            if (!(in >> w1 >> w2) || !ParseInt(w1, 0, 1000, &pad) || pad >= long(pads.size()))
                return fail("pad needs the number of a controller declared before it");
            change.device = uint32_t(pads[size_t(pad)]);
            const Pending& p = devices[change.device];
            if (w2 == "button") {
                // The bound comes from the declared count. A controller with 0 buttons has the
                // range 0 to -1, so every button number is refused.
                if (!(in >> w3 >> w4) || !ParseInt(w3, 0, long(p.buttons) - 1, &v) || !ParseDown(w4, &down))
                    return fail("pad button needs a button of the controller and down|up");
                change.kind = ScriptChange::PadButton;
                change.index = int32_t(v);
                // Pad buttons carry the final byte already, whereas keys and mouse buttons carry 1
                // and are turned into 0x80 when applied.
                change.value = down ? 0x80 : 0;
            } else if (w2 == "axis") {
                // The order has to match the pointer table in AdvanceScript, since only the index
                // is stored: "rx" is 3 in both.
                static const char* const kAxes[] = {"x", "y", "z", "rx", "ry", "rz"};
                int axis = -1;
                if (in >> w3)
                    for (int i = 0; i < 6; ++i)
                        if (w3 == kAxes[i])
                            axis = i;
                if (axis < 0 || !(in >> w4) || !ParseInt(w4, 0, 65535, &v))
                    return fail("pad axis needs x|y|z|rx|ry|rz and a value 0-65535");
                change.kind = ScriptChange::PadAxis;
                change.index = axis;
                change.value = int32_t(v);
            } else if (w2 == "pov") {
                long pov = 0;
                if (!(in >> w3 >> w4) || !ParseInt(w3, 0, long(p.povs) - 1, &pov) || !ParseInt(w4, -1, 35999, &v))
                    return fail("pad pov needs a POV of the controller and -1 or 0-35999");
                change.kind = ScriptChange::PadPov;
                change.index = int32_t(pov);
                change.value = int32_t(v);
            } else if (w2 == "slider") {
                long slider = 0;
                if (!(in >> w3 >> w4) || !ParseInt(w3, 0, 1, &slider) || !ParseInt(w4, 0, 65535, &v))
                    return fail("pad slider needs 0|1 and a value 0-65535");
                change.kind = ScriptChange::PadSlider;
                change.index = int32_t(slider);
                change.value = int32_t(v);
            } else if (w2 == "unplug" || w2 == "plug") {
                change.kind = ScriptChange::PadAttach;
                change.value = w2 == "plug" ? 1 : 0;
            } else {
                return fail("pad needs button, axis, pov, slider, unplug or plug");
            }
        } else {
            return fail("unknown change \"" + what + "\"");
        }
        // Words left over after a complete change are an error, so a typing slip is not silently
        // ignored.
        if (in >> w1)
            return fail("unexpected \"" + w1 + "\"");
        changes.push_back(change);
    }
    if (!waits.empty() && devices.empty()) {
        // Points the message at the first wait; number otherwise still holds the last line read.
        // The test also keeps ids from being empty in the loop below, which looks up a device for
        // waits too.
        number = waits.front().line;
        return fail("a wait counts the reads of the script's first device: the script declares none");
    }
    // Everything understood: add the devices and keep the changes in step order (stable, so
    // changes of one step keep their order).
    std::vector<uint32_t> ids;
    for (const Pending& p : devices) {
        if (p.type == kInputTypeGamepad || p.type == kInputTypeDriving) {
            const uint32_t wheelEffects =
                kEffectConstantForce | kEffectSine | kEffectSquare | kEffectSpring | kEffectDamper;
            // Wheels alone get effect flags, so a scripted controller does not report force
            // feedback.
            ids.push_back(AddController(p.type, p.name, p.axes, p.buttons, p.povs,
                                        p.type == kInputTypeDriving ? wheelEffects : 0));
            if (p.vendor != 0) {
                SetProduct(ids.back(), uint16_t(p.vendor), uint16_t(p.product));
                char path[64];
                // The device id is part of the path, which keeps two wheels of the same product
                // apart. Vendor 1234, product 5678 and id 3 give HID\VID_1234&PID_5678\7&3&0&0000.
                std::snprintf(path, sizeof path, "HID\\VID_%04X&PID_%04X\\7&%X&0&0000", p.vendor, p.product,
                              ids.back());
                SetInstancePath(ids.back(), path);
            }
            host::JoystickState rest{};
            // The middle of the script's axis range of 0 to 65535, so a pad starts with its axes
            // at rest and not pushed to one end.
            rest.x = rest.y = rest.z = rest.rx = rest.ry = rest.rz = 32767;
            for (uint32_t& pov : rest.povs)
                pov = 0xFFFFFFFFu;
            SetJoystickState(ids.back(), rest);
        } else {
            ids.push_back(AddOther(p.type, p.name));
        }
    }
    for (ScriptChange& c : changes)
        c.device = ids[c.device];
    // Scripts may list their steps in any order, but AdvanceScript stops at the first change that
    // is not yet due and so needs them sorted.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const ScriptChange& a, const ScriptChange& b) { return a.step < b.step; });
    mScript = std::move(changes);
    mScriptWaits = std::move(waits);
    mScriptNext = 0;
    mScriptStep = 0;
    // Time held back by waits of an earlier script must not delay this one.
    mScriptHeldBack = 0;
    mScriptWaiting = false;
    mScriptFailure.clear();
    mScriptClock = clock;
    // Kept from the first script that declares a device; a later script adds devices but is still
    // driven by the reads of that first one. Zero means there is none yet.
    if (!ids.empty() && mScriptDevice == 0)
        mScriptDevice = ids.front();
    return true;
}

uint32_t ScriptedInputSource::ScriptDevice() const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    return mScriptDevice;
}

// True once no change is left to apply. That includes an empty script and one ended by a failed
// wait, which moves the position to the end.
bool ScriptedInputSource::ScriptFinished() const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    return mScriptNext >= mScript.size();
}

// Asks about time, not about changes applied: true once the clock has reached the last step, even
// if no read has carried out those changes yet. A wait under way is never over, and neither is a
// race script while its clock gives no time.
bool ScriptedInputSource::ScriptTimeOver() const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (mScript.empty() || !mScriptFailure.empty())
        return true;
    if (mScriptWaiting)
        return false;
    uint32_t last = 0;
    for (const ScriptChange& change : mScript)
        last = std::max(last, change.step);
    uint32_t now = 0;
    return ScriptNow(&now) && now >= last;
}

// Gives the script's present step, and false only while the race clock has no time to give.
// Without the chosen clock function it falls back to the count of reads. The time spent in waits
// is subtracted: 500 with 120 held back gives 380, and 50 gives 0 instead of wrapping around.
bool ScriptedInputSource::ScriptNow(uint32_t* now) const
{
    // A wait under way holds the clock at its step; once it is over, the clock goes on from there.
    if (mScriptWaiting) {
        *now = mScriptWaitStep;
        return true;
    }
    uint32_t raw = mScriptStep;
    if (mScriptClock == ScriptClock::Game && mGameClock != nullptr)
        raw = mGameClock();
    else if (mScriptClock == ScriptClock::Race && mRaceClock != nullptr && !mRaceClock(&raw))
        return false;
    *now = raw - std::min(raw, mScriptHeldBack);
    return true;
}

// Tests one wait at a read and returns true when its screen is up. The first call fixes the step
// at which the clock stands still; later calls count reads until the limit is passed and the
// script fails.
bool ScriptedInputSource::WaitOver(const ScriptChange& c, uint32_t now)
{
    const ScriptWait& wait = mScriptWaits[size_t(c.index)];
    if (!mScriptWaiting) {
        mScriptWaiting = true;
        mScriptWaitStep = now;
        mScriptWaitReads = 0;
    }
    if (mScreenQuery != nullptr && mScreenQuery(wait.movie.c_str())) {
        // The clock goes on from the wait's step: it is held back by the time the wait took.
        mScriptWaiting = false;
        uint32_t raw = 0;
        // Works because the waiting flag is already cleared; otherwise this would return the
        // frozen step.
        ScriptNow(&raw);
        raw += mScriptHeldBack;
        // Adding the old amount above restores the raw clock. For a wait begun at step 200 with
        // nothing held back and ended at raw 260, 60 is held back and the script goes on at 200.
        // If a later wait at step 300 ends at raw 400, the amount becomes 100.
        mScriptHeldBack = raw - std::min(raw, mScriptWaitStep);
        std::printf("input script: line %d: the screen \"%s\" is up after %u read(s) at step %u\n", wait.line,
                    wait.movie.c_str(), mScriptWaitReads, mScriptWaitStep);
        std::fflush(stdout);
        return true;
    }
    // The screen is asked for first, so a read at the limit can still succeed. With a limit of 2
    // the first two reads keep waiting and the third ends the script.
    if (++mScriptWaitReads <= wait.limit)
        return false;
    // Never came: the script ends here (nothing after the wait would find the screens it is made for).
    mScriptFailure = "line " + std::to_string(wait.line) + ": waited " + std::to_string(wait.limit) +
                     " read(s) at step " + std::to_string(mScriptWaitStep) + " for the screen \"" + wait.movie +
                     "\", which never came up";
    mScriptWaiting = false;
    // Skips the remaining changes, so later reads apply nothing more.
    mScriptNext = mScript.size();
    if (mScriptFailureHandler != nullptr)
        mScriptFailureHandler(mScriptFailure);
    return false;
}

// Without a query no screen is ever found, so a wait runs to its limit and fails.
void ScriptedInputSource::SetScreenQuery(ScreenQuery query)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mScreenQuery = query;
}

void ScriptedInputSource::SetScriptFailureHandler(ScriptFailureHandler handler)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mScriptFailureHandler = handler;
}

std::string ScriptedInputSource::ScriptFailure() const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    return mScriptFailure;
}

// Applies the changes that are due, called at each state read. Reads of other devices are ignored,
// so the pace depends on the script's device alone; two handles on that device both count.
void ScriptedInputSource::AdvanceScript(uint32_t readingDevice)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (mScriptDevice == 0 || readingDevice != mScriptDevice)
        return;
    uint32_t now = 0;
    const bool started = ScriptNow(&now);
    // Takes everything due at once. If a game clock jumps from 10 to 15, changes for 11 to 15 fall
    // into one read, and a key that goes down and up within them is seen as up.
    while (started && mScriptNext < mScript.size() && mScript[mScriptNext].step <= now) {
        if (mScript[mScriptNext].kind == ScriptChange::Wait) {
            // A wait that is not over keeps its place and is asked again at the next read. Once
            // over, changes of the same step follow in this same read.
            if (!WaitOver(mScript[mScriptNext], now))
                break;
            ++mScriptNext;
            continue;
        }
        const ScriptChange& c = mScript[mScriptNext++];
        Device* d = Find(c.device);
        if (d == nullptr)
            continue;
        switch (c.kind) {
        case ScriptChange::Key:
            d->keys[c.index] = c.value ? 0x80 : 0;
            break;
        case ScriptChange::MouseButton:
            d->mouse.buttons[c.index] = c.value ? 0x80 : 0;
            break;
        case ScriptChange::MouseMove:
            d->motionTotal[0] += c.value;
            d->motionTotal[1] += c.value2;
            break;
        case ScriptChange::MouseWheel:
            d->motionTotal[2] += c.value;
            break;
        case ScriptChange::PadButton:
            d->joystick.buttons[c.index] = uint8_t(c.value);
            break;
        case ScriptChange::PadAxis: {
            int32_t* axes[6] = {&d->joystick.x, &d->joystick.y, &d->joystick.z,
                                &d->joystick.rx, &d->joystick.ry, &d->joystick.rz};
            *axes[c.index] = c.value;
            break;
        }
        case ScriptChange::PadPov:
            // Any negative value becomes the centred mark, the same one LoadScript gives a pad at
            // rest.
            d->joystick.povs[c.index] = c.value < 0 ? 0xFFFFFFFFu : uint32_t(c.value);
            break;
        case ScriptChange::PadSlider:
            d->joystick.sliders[c.index] = c.value;
            break;
        case ScriptChange::PadAttach:
            // Goes through SetAttached, so that the capability flag changes and the notice is
            // posted as for an unplugging by call.
            SetAttached(c.device, c.value != 0);
            break;
        case ScriptChange::Wait:
            break;
        }
    }
    // Counts reads during waits and under the other clocks too. Changes for step 3 of a script
    // paced by reads thus appear at the fourth read, as the first one is step 0.
    ++mScriptStep;
}

// The function is called with the source's lock held. Passing null returns a game script to
// counting reads.
void ScriptedInputSource::SetGameClock(GameClock clock)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mGameClock = clock;
}

// While the function returns false no change is applied, and the due ones stay pending.
void ScriptedInputSource::SetRaceClock(RaceClock clock)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mRaceClock = clock;
}

IInputSystem* OpenInputSystem()
{
    // Tested first, so an input system marked unavailable stays so even when one is installed.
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

// A null system that is not marked unavailable brings back the default source. Pointers handed out
// earlier are not affected.
void InstallInputSystem(IInputSystem* system, bool unavailable)
{
    gInstalled = system;
    gUnavailable = unavailable;
}

} // namespace host
