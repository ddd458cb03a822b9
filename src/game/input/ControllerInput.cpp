/*
 * Keeps up to four controller wrappers in step with the devices attached to the PC. The window
 * hook only notes what happened, under mHookLock; Update takes those notes over and does the
 * enumerating, deleting and polling. An enumeration fills mSlots with opened devices, has them
 * turned into ordered records, and CreateControllers wraps those not yet known. A device's
 * reference belongs to the controller that took it, and the remaining ones are released at the end
 * of the pass. RetryTimers spreads repeated attempts over several seconds of Update calls.
 */
#include "game/input/ControllerInput.h"

#include "host/Clock.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

namespace LumatecEZWheelWrapper {

using namespace LumatecControllerInput;

namespace {
// The window procedure is a static function with no instance argument, so it finds the set through
// this pointer.
std::atomic<ControllerInput*> gHooked{nullptr};

constexpr uint32_t kCooperativeExclusiveForeground = 5;

// Ids from removal notices and from enumeration may differ in case, so Update compares them in
// upper case.
std::string Upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

// Setting a key again replaces its window and forgets the last step, so the entry fires anew at
// the next check inside the new window.
void RetryTimers::Set(int key, uint32_t start, uint32_t end, uint32_t step)
{
    for (Entry& e : mEntries) {
        if (e.key == key) {
            e.start = start;
            e.end = end;
            e.step = step;
            e.lastStep = -1;
            return;
        }
    }
    mEntries.push_back({key, start, end, step, -1});
}

bool RetryTimers::Fires(int key, uint32_t now)
{
    for (Entry& e : mEntries) {
        if (e.key != key)
            continue;
        // The end is exclusive. A window whose end wrapped past zero does not fire, and a zero
        // step is turned away before the division below.
        if (now >= e.end || e.end < e.start || now < e.start || e.step == 0)
            return false;
        // With start 1000, end 8000 and step 1500, a check at 1000 gives step 0 and fires, 2400 is
        // still step 0 and does not, 2500 is step 1 and fires. Steps that pass without a check are
        // skipped, not made up later.
        const int64_t index = int64_t((now - e.start) / e.step);
        if (index == e.lastStep)
            return false;
        e.lastStep = index;
        return true;
    }
    return false;
}

ControllerInput::ControllerInput(host::Window* window, bool skipXInputDevices, host::IInputSystem* system)
    : mWindow(window), mSystem(system), mSkipXInput(skipXInputDevices)
{
    if (mWindow != nullptr) {
        // The pointer is stored before the procedure is installed, because messages can arrive as
        // soon as it is.
        gHooked.store(this);
        mPrevious = mWindow->SetProcedure(&ControllerInput::WindowHook);
        if (mSystem != nullptr)
            mNotification = mSystem->RegisterDeviceNotification(mWindow);
    }
    Enumerate(true);
}

ControllerInput::~ControllerInput()
{
    if (mWindow != nullptr) {
        // The old procedure goes back first, so that new messages bypass the hook before the
        // controllers are deleted.
        mWindow->SetProcedure(mPrevious);
    }
    ControllerInput* self = this;
    // Cleared only if it still points here; a set that has hooked itself since then keeps its
    // entry.
    gHooked.compare_exchange_strong(self, nullptr);
    for (int s = 0; s < kControllerSlots; ++s)
        DeleteController(s);
    ReleaseUnheldDevices();
}

intptr_t ControllerInput::WindowHook(host::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    ControllerInput* self = gHooked.load();
    host::WindowProcedure previous = nullptr;
    if (self != nullptr) {
        // The hook observes and does not consume: the message still goes to the previous
        // procedure, or to the window's default one when there is none.
        self->Hook(message, wParam, lParam);
        previous = self->mPrevious;
    }
    if (previous != nullptr)
        return previous(window, message, wParam, lParam);
    return window->DefaultProcedure(message, wParam, lParam);
}

void ControllerInput::Hook(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == host::WM_ACTIVATEAPP) {
        // Turning the pad layer off when the application loses focus stops rumble and makes its
        // pads report neutral input.
        if (mSystem != nullptr)
            mSystem->XInputEnable(wParam != 0);
        if (wParam != 0) {
            std::lock_guard<std::mutex> guard(mHookLock);
            mActivation = true;
        }
        return;
    }
    if (message != host::WM_DEVICECHANGE)
        return;
    std::lock_guard<std::mutex> guard(mHookLock);
    // Set for every device change message, even one without a usable record; Update then switches
    // the actuators on again.
    mChange = true;
    const auto* header = reinterpret_cast<const uint8_t*>(lParam);
    if (header == nullptr || (wParam != host::kDeviceArrival && wParam != host::kDeviceRemoveComplete))
        return;
    uint32_t size = 0, type = 0;
    // The record starts with two 32-bit fields, its size and its type. Copying them avoids
    // assumptions about the alignment of the raw pointer.
    std::memcpy(&size, header, 4);
    std::memcpy(&type, header + 4, 4);
    if (type != host::kDeviceTypeInterface)
        return;
    if (wParam == host::kDeviceArrival) {
        mArrival = true;
        return;
    }
    // Without this check the unsigned subtraction below would wrap to a huge length for a record
    // no larger than its header.
    if (size <= host::kDeviceBroadcastHeader)
        return;
    // The name ends at its NUL or at the record's end, whichever comes first.
    const char* text = reinterpret_cast<const char*>(header + host::kDeviceBroadcastHeader);
    const std::string name(text, strnlen(text, size - host::kDeviceBroadcastHeader));
    // Interface names separate their parts with '#'. In
    // \\?\HID#VID_046D&PID_C294#6&1A2B&0&0000#{...} the text between the second and third '#' is
    // 6&1A2B&0&0000, the same part that CollectDeviceRecords stores as the device id.
    const size_t first = name.find('#');
    if (first == std::string::npos)
        return;
    const size_t second = name.find('#', first + 1);
    if (second == std::string::npos)
        return;
    const size_t start = second + 1;
    const size_t third = name.find('#', start + 1);
    if (third == std::string::npos || third < start)
        return;
    if (mRemovedIds.size() < kRemovedIdsMax)
        mRemovedIds.push_back(name.substr(start, std::min<size_t>(third - start, kControllerTextMax - 1)));
}

int ControllerInput::Count() const
{
    int n = 0;
    for (const auto& c : mControllers)
        n += c != nullptr ? 1 : 0;
    return n;
}

bool ControllerInput::Holds(host::IInputDevice* device) const
{
    for (const auto& c : mControllers)
        if (c != nullptr && c->Device() == device)
            return true;
    return false;
}

// Gives back the references of opened devices that no controller holds. Clearing the slots
// afterwards drops the borrowed pointers, so a second call releases nothing twice.
void ControllerInput::ReleaseUnheldDevices()
{
    for (int s = 0; s < kControllerSlots; ++s) {
        host::IInputDevice* d = mSlots.devices[s];
        if (d != nullptr && !Holds(d))
            d->Release();
    }
    mSlots = ControllerSlots{};
}

void ControllerInput::DeleteController(int slot)
{
    // Moving the pointer out empties the slot at once; the wrapper itself is destroyed on return,
    // after its device has been unacquired and released.
    std::unique_ptr<LumaGameController> c = std::move(mControllers[slot]);
    if (c == nullptr)
        return;
    if (host::IInputDevice* d = c->Device()) {
        d->Unacquire();
        d->Release();
    }
}

int ControllerInput::Enumerate(bool firstTime)
{
    mSlots = ControllerSlots{};
    // EnumerateDevices can return early at several points with devices open, so the release is
    // done here, where every path passes.
    const int hr = EnumerateDevices(firstTime);
    // Devices of this pass that no controller took (those of controllers that already exist,
    // found again) are given back.
    ReleaseUnheldDevices();
    return hr;
}

int ControllerInput::EnumerateDevices(bool firstTime)
{
    if (mSystem == nullptr)
        return kControllerFail;

    std::vector<host::InputDeviceInstance> found;
    // The callback only collects; devices are opened after the enumeration has finished. The low
    // byte of the type is the main kind, and kinds outside the joystick to first-person range are
    // left out.
    const int32_t listed = mSystem->EnumDevices(
        [](const host::InputDeviceInstance& i, void* user) {
            const uint32_t kind = i.type & 0xFF;
            if (kind >= host::kInputTypeJoystick && kind <= host::kInputTypeFirstPerson)
                static_cast<std::vector<host::InputDeviceInstance>*>(user)->push_back(i);
            return true;
        },
        &found);
    for (const host::InputDeviceInstance& i : found) {
        if (mSkipXInput && IsXInputDevice(mSystem, i.productWord))
            continue;
        int s = 0;
        // Slots count the devices of this pass, including those that already have a controller;
        // CreateControllers recognises the latter by device id.
        while (s < kControllerSlots && mSlots.devices[s] != nullptr)
            ++s;
        if (s == kControllerSlots)
            continue; // a fifth controller is ignored
        host::IInputDevice* d = mSystem->CreateDevice(i.instanceId);
        if (d == nullptr)
            continue;
        mSlots.devices[s] = d;
        const uint32_t kind = i.type & 0xFF;
        mSlots.joystick[s] = kind == host::kInputTypeJoystick;
        mSlots.gamePad[s] = kind == host::kInputTypeGamepad;
        mSlots.driving[s] = kind == host::kInputTypeDriving;
        d->SetAutoCenter(false);
    }
    // Checked only now, so devices listed before a failure have been opened; Enumerate releases
    // them.
    if (listed < 0)
        return listed;

    for (int s = 0; s < kControllerSlots; ++s) {
        host::IInputDevice* d = mSlots.devices[s];
        if (d == nullptr)
            continue;
        const int32_t hr = d->CountForceActuators(&mSlots.forceAxes[s]);
        // One device failing here ends the whole pass before any controller is made.
        if (hr < 0)
            return hr;
        d->SetAxisRange(-32768, 32767);
    }
    std::vector<ControllerDeviceRecord> records;
    int hr = CollectDeviceRecords(mSystem, mSlots, &records);
    if (hr < 0)
        return hr;
    OrderDeviceRecords(&records);
    hr = CreateControllers(records, firstTime);
    if (hr < 0)
        return hr;
    return 0;
}

int ControllerInput::CreateControllers(const std::vector<ControllerDeviceRecord>& records, bool firstTime)
{
    int assigned = 0;
    for (const ControllerDeviceRecord& r : records) {
        bool known = false;
        // A known device keeps its wrapper and slot, which is why repeated enumeration does not
        // disturb controllers in use.
        for (const auto& c : mControllers)
            known = known || (c != nullptr && r.deviceId == c->DeviceId());
        if (known)
            continue;
        if (r.device == nullptr)
            return kControllerFail;
        int k = 0;
        while (k < kControllerSlots && mControllers[k] != nullptr)
            ++k;
        if (k == kControllerSlots)
            continue;
        int32_t failure = 0;
        if (r.isXInput) {
            auto pad = std::make_unique<LumaGameControllerXInput>(k, mWindow, mSystem);
            int index = -1;
            if (firstTime) {
                int connected = 0;
                // On the first pass the n-th pad record takes the n-th connected user. With users
                // 0 and 2 connected, the first pad gets 0 and the second gets 2, since user 1 is
                // not counted. The index stays -1 when there are more pads than connected users.
                for (uint32_t u = 0; u < host::kXInputUsers && index < 0; ++u) {
                    host::XInputState state;
                    if (mSystem->XInputGetState(u, &state) != host::kXInputDeviceNotConnected &&
                        ++connected == assigned + 1)
                        index = int(u);
                }
                ++assigned;
            } else {
                // Later passes leave existing assignments alone and take the lowest user number no
                // controller has: with 0 and 2 taken, the new pad gets 1.
                bool taken[host::kXInputUsers] = {};
                for (const auto& c : mControllers)
                    if (c != nullptr && c->IsXInput() && c->GetXInputIndex() >= 0 &&
                        c->GetXInputIndex() < int(host::kXInputUsers))
                        taken[c->GetXInputIndex()] = true;
                for (int u = 0; u < int(host::kXInputUsers) && index < 0; ++u)
                    if (!taken[u])
                        index = u;
            }
            pad->SetXInputIndex(index);
            mControllers[k] = std::move(pad);
        } else {
            auto device = std::make_unique<LumaGameControllerDI>(k, mWindow);
            device->SetForceAxisCount(r.forceAxes);
            failure = r.device->SetDataFormat(host::InputDataFormat::Joystick);
            if (failure >= 0)
                failure = r.device->SetCooperativeLevel(mWindow, kCooperativeExclusiveForeground);
            mControllers[k] = std::move(device);
        }
        LumaGameController& c = *mControllers[k];
        // From here the controller holds the device's reference. A failure of the two calls above
        // is therefore returned only at the end of the loop body, once the device has an owner
        // that will release it.
        c.SetDevice(r.device);
        c.SetProduct(r.vendorId, r.productId);
        c.SetName(r.productName.c_str());
        c.SetType(r.type);
        c.SetDeviceId(r.deviceId.c_str());
        if (failure < 0)
            return failure;
    }
    return 0;
}

void ControllerInput::Update()
{
    const uint32_t t = host::TickCountMs();
    bool arrival, change, activation;
    std::vector<std::string> removed;
    {
        // The notes are taken and cleared in one step under the lock, and the slow work runs
        // outside it, so the hook can record new messages meanwhile.
        std::lock_guard<std::mutex> guard(mHookLock);
        arrival = mArrival;
        change = mChange;
        activation = mActivation;
        mArrival = mChange = mActivation = false;
        removed.swap(mRemovedIds);
    }
    if (arrival) {
        const int before = Count();
        Enumerate(false);
        // An unchanged count means the arrival produced no controller. The timer starts at t, so
        // the first retry comes within this same call, followed by more at 1500 ms steps, five at
        // most.
        if (Count() == before)
            mTimers.Set(kTimerEnumerate, t, t + 7000, 1500); // the new device was not ready yet
    }
    if (change)
        mTimers.Set(kTimerActuators, t, t + 13000, 4000);
    // Uses the same key as the change case, so when both are noted the shorter, denser window
    // replaces the longer one.
    if (activation)
        mTimers.Set(kTimerActuators, t, t + 7000, 1500);
    if (mTimers.Fires(kTimerEnumerate, t))
        Enumerate(false);
    if (mTimers.Fires(kTimerActuators, t)) {
        for (const auto& c : mControllers)
            if (c != nullptr && c->Device() != nullptr)
                c->Device()->SendForceFeedbackCommand(host::kForceCommandActuatorsOn);
    }
    // Removals come before the polling loop, so that a controller whose device is gone is not
    // updated again.
    for (const std::string& id : removed) {
        const std::string upper = Upper(id);
        for (int s = 0; s < kControllerSlots; ++s)
            if (mControllers[s] != nullptr && Upper(mControllers[s]->DeviceId()) == upper)
                DeleteController(s);
    }
    for (const auto& c : mControllers)
        if (c != nullptr)
            c->Update();
}

} // namespace LumatecEZWheelWrapper
