/*
 * Turns device and pad reads into controller state with button edges, and shapes steering through
 * a 1024-entry response table. Update keeps the current state as the previous one before it reads
 * the new one, and the edge methods compare the two. Device controllers poll first and take the
 * device again when that fails; pads need a user index before Update can succeed.
 * GetNonLinearValue answers 0 for in-range input until GenerateNonLinearValues has run.
 */
#include "game/input/LumaGameController.h"

#include "host/Clock.h"

#include <cmath>
#include <cstring>

namespace LumatecControllerInput {

// Index 511 is the centre, so 0 and 1022 give x = -1 and 1. For -32768..32767, h is 32767 and m is
// 0: index 767 (x about 0.501) gives 16415 at percent 0 and 4119 at percent 100.
int32_t NonLinearCurve(int i, int percent, int32_t min, int32_t max)
{
    const float x = float(i - 511) / 511.0f;
    const float k = float(percent) / 100.0f;
    const int32_t h = int32_t((int64_t(max) - int64_t(min)) / 2);
    const int32_t m = int32_t((int64_t(min) + int64_t(max)) / 2);
    float y = (x * x * x * k + (1.0f - k) * x) * float(h) + float(m);
    // The symmetric half range only reaches -32767, so the low end is moved to the lowest 16-bit
    // value.
    if (y == -32767.0f)
        y = -32768.0f;
    if (y < -32768.0f)
        y = -32768.0f;
    if (y > 32767.0f)
        y = 32767.0f;
    return int32_t(y);
}

LumaGameController::LumaGameController(int slot, void* window)
    : mSlot(slot), mWindow(window), mCreatedAt(host::TickCountMs())
{
}

void LumaGameController::GenerateNonLinearValues(int percent)
{
    for (int i = 0; i < kNonLinearEntries - 1; ++i)
        mNonLinear[i] = NonLinearCurve(i, percent, -32768, 32767);
    mNonLinear[kNonLinearEntries - 1] = mNonLinear[kNonLinearEntries - 2];
}

int32_t LumaGameController::GetNonLinearValue(int32_t value) const
{
    if (value < -32768)
        return -32768;
    if (value > 32767)
        return 32767;
    // Maps 0 to 511, 16384 to 767 and 32767 to 1023; -32768 gives about -0.02, which the cast
    // truncates to 0.
    int index = int(double(value) * 511.5 / 32767.0 + 511.5);
    if (index < 0)
        index = 0;
    if (index > kNonLinearEntries - 1)
        index = kNonLinearEntries - 1;
    return mNonLinear[index];
}

namespace {
void CopyBounded(char (&to)[kControllerTextMax], const char* from)
{
    std::memset(to, 0, sizeof to);
    if (from != nullptr)
        std::strncpy(to, from, kControllerTextMax - 1);
}
} // namespace

void LumaGameController::SetName(const char* name)
{
    CopyBounded(mName, name);
}

void LumaGameController::SetDeviceId(const char* id)
{
    CopyBounded(mDeviceId, id);
}

// ---- device controllers ----

namespace {
void Centred(host::JoystickState& s)
{
    s = host::JoystickState{};
    // All ones means a centred hat; 0 would read as pushed up.
    for (uint32_t& pov : s.povs)
        pov = 0xFFFFFFFFu;
}
} // namespace

LumaGameControllerDI::LumaGameControllerDI(int slot, void* window) : LumaGameController(slot, window)
{
    mIsXInput = false;
    Centred(mState);
    Centred(mPrevious);
}

void LumaGameControllerDI::SwitchActuatorsOn()
{
    // A failed command leaves the flag false, so Update tries again after the next good poll.
    if (HasForceFeedback() && mType == kControllerWheel)
        mActuatorsOn = mDevice->SendForceFeedbackCommand(host::kForceCommandActuatorsOn) >= 0;
}

int LumaGameControllerDI::Update()
{
    if (mDevice == nullptr)
        return kControllerFail;
    if (mDevice->Poll() < 0) {
        // Not held (the window lost the foreground, or the device was taken): take it again and
        // read from the next frame on; the last frame's state stays.
        if (mDevice->Acquire() >= 0)
            SwitchActuatorsOn();
        return 0;
    }
    if (!mActuatorsOn)
        SwitchActuatorsOn();
    // Kept before the read, so when a lost device is centred below, its held buttons show as
    // released.
    mPrevious = mState;
    const int32_t hr = mDevice->GetDeviceState(sizeof mState, &mState);
    if (hr == host::kInputLost)
        Centred(mState); // nothing stale stays pressed
    if (hr < 0)
        return hr;
    if (mType == kControllerGamePad) {
        // -1 - v mirrors the 16-bit range onto itself: -32768 becomes 32767, where plain negation
        // would give 32768.
        mState.y = -1 - mState.y;
        mState.rz = -1 - mState.rz;
    }
    return 0;
}

bool LumaGameControllerDI::Down(const host::JoystickState& s, int button)
{
    return button >= 0 && button < 128 && (s.buttons[button] & 0x80) != 0;
}

int LumaGameControllerDI::IsPressed(int button) const
{
    return Down(mState, button) ? 1 : 0;
}

bool LumaGameControllerDI::IsTriggered(int button) const
{
    return !Down(mPrevious, button) && Down(mState, button);
}

bool LumaGameControllerDI::IsReleased(int button) const
{
    return Down(mPrevious, button) && !Down(mState, button);
}

// ---- pads ----

LumaGameControllerXInput::LumaGameControllerXInput(int slot, void* window, host::IInputSystem* pads)
    : LumaGameController(slot, window), mPads(pads)
{
    mIsXInput = true;
}

int LumaGameControllerXInput::Update()
{
    // Copied before the early return, so a pad without a user index shows no edges.
    mPrevious = mState;
    if (mPads == nullptr || mUserIndex < 0)
        return kControllerFail;
    return mPads->XInputGetState(uint32_t(mUserIndex), &mState) == 0 ? 0 : kControllerFail;
}

int LumaGameControllerXInput::IsPressed(int mask) const
{
    return mState.gamepad.buttons & mask;
}

bool LumaGameControllerXInput::IsTriggered(int mask) const
{
    // With several bits in the mask, none may have been down before: while A is held, pressing B
    // does not trigger A|B.
    return (mPrevious.gamepad.buttons & mask) == 0 && (mState.gamepad.buttons & mask) != 0;
}

bool LumaGameControllerXInput::IsReleased(int mask) const
{
    return (mPrevious.gamepad.buttons & mask) != 0 && (mState.gamepad.buttons & mask) == 0;
}

bool LumaGameControllerXInput::HasForceFeedback() const
{
    if (mPads == nullptr || mUserIndex < 0)
        return false;
    host::XInputCapabilities caps;
    if (mPads->XInputGetCapabilities(uint32_t(mUserIndex), host::kXInputFlagGamepad, &caps) != 0)
        return false;
    return !(caps.subType == host::kXInputSubtypeGamepad && caps.vibration.leftMotorSpeed == 0 &&
             caps.vibration.rightMotorSpeed == 0);
}

} // namespace LumatecControllerInput
