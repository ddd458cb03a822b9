/*
 * Joins three sources into the record gMouse: the system cursor, the buttons and wheel already
 * gathered by GameDevice, and relative motion from a device opened by Create. Update runs them in
 * that order and works without the device, leaving the motion fields as they were. Edges and
 * cursor deltas compare with the previous call, so a second Update in one frame would wipe out
 * that frame's presses and movement.
 */
#include "game/shell/MouseState.h"

#include "game/input/GameDevice.h"
#include "game/shell/GameWindow.h"
#include "game/shell/PCDisplayConfig.h"
#include "host/InputDevices.h"

namespace {

// Five stored samples plus the current one make the six that ReadDevice divides by; the history
// arrays in the header have this size too.
constexpr int kHistory = 5;
constexpr double kUiHeight = 480.0;
constexpr int32_t kWindowedTitleOffset = 24;
constexpr float kUiWidth = 640.0f;
constexpr float kWideUiWidth = 854.0f;
constexpr float kWideUiLeft = 107.0f;
constexpr uint32_t kForegroundNonExclusive = 6;

MouseState gMouse;
host::IInputDevice* gDevice = nullptr;

// Enumeration callback: true goes on to the next device, false stops at the first mouse, whose id
// is left in user. The type is in the low byte, so the other bits are masked off.
bool FindMouse(const host::InputDeviceInstance& instance, void* user)
{
    if ((instance.type & 0xFF) != host::kInputTypeMouse)
        return true;
    *static_cast<uint32_t*>(user) = instance.instanceId;
    return false;
}

// Both edges are worked out from the old *down, so it must be overwritten last.
void Edges(bool now, bool* down, bool* pressed, bool* released)
{
    *pressed = now && !*down;
    *released = *down && !now;
    *down = now;
}

} // namespace

MouseState& MouseState::Get()
{
    return gMouse;
}

bool MouseState::HasDevice()
{
    return gDevice != nullptr;
}

int32_t MouseState::Create()
{
    // Gives back a device from an earlier call, so calling Create again leaks nothing.
    Release();
    host::IInputSystem* system = host::OpenInputSystem();
    if (system == nullptr)
        return host::kInputFailed;
    // Stays 0 when no mouse is found, which is then reported as a failure.
    uint32_t id = 0;
    int32_t result = system->EnumDevices(&FindMouse, &id);
    if (result != host::kInputOk)
        return result;
    host::IInputDevice* device = id != 0 ? system->CreateDevice(id) : nullptr;
    if (device == nullptr)
        return host::kInputFailed;
    result = device->SetCooperativeLevel(&GetGameWindow(), kForegroundNonExclusive);
    if (result == host::kInputOk)
        result = device->SetDataFormat(host::InputDataFormat::Mouse); // relative axes
    if (result != host::kInputOk) {
        device->Release();
        return result;
    }
    device->Acquire(); // its answer does not matter: reads acquire again when they fail
    gDevice = device;
    gMouse.resetHistory = true;
    return 0;
}

void MouseState::Release()
{
    if (gDevice != nullptr) {
        gDevice->Unacquire();
        gDevice->Release();
        gDevice = nullptr;
    }
}

void MouseState::UpdateCursor()
{
    MouseState& m = gMouse;
    m.previousX = m.x;
    m.previousY = m.y;
    const host::Window& window = GetGameWindow();
    const host::Rect outer = window.WindowRect();
    const host::Rect client = window.ClientRect();
    int32_t cx = 0;
    int32_t cy = 0;
    window.GetCursorPos(&cx, &cy);
    const PCDisplayConfig& config = GetDisplayConfig();
    // The client height divides below; a window without a client area puts the cursor at 0.
    if (client.Height() != 0) {
        // Measured from the outer top edge, hence the title offset in a window: 528 pixels down
        // with a client height of 960 gives 264, less 24 is 240.
        const double y = double(cy - outer.top) * kUiHeight / double(client.Height());
        m.y = int32_t(y) - (config.IsWindowed() ? kWindowedTitleOffset : 0);
    } else {
        m.y = 0;
    }
    if (client.Width() != 0) {
        const float f = float(cx - outer.left) / float(client.Width());
        // Halfway across gives 320 in both layouts: 0.5 * 640, or 0.5 * 854 - 107.
        m.x = config.IsWidescreen() ? int32_t(f * kWideUiWidth - kWideUiLeft) : int32_t(f * kUiWidth);
    } else {
        m.x = 0;
    }
    m.dx = m.x - m.previousX;
    m.dy = m.y - m.previousY;
}

void MouseState::ReadDevice()
{
    if (gDevice == nullptr)
        return;
    MouseState& m = gMouse;
    host::MouseState state{};
    if (gDevice->GetDeviceState(sizeof state, &state) != host::kInputOk) {
        // Acquire again; a platform that keeps answering "input lost" is given up on for this
        // frame after a bounded number of tries.
        int tries = 1;
        while (gDevice->Acquire() == host::kInputLost && tries < kMouseReacquireLimit)
            ++tries;
        // The motion fields keep their last values for this frame, and the next good read only
        // clears the history.
        m.resetHistory = true;
        return;
    }
    // The sample just read is dropped, so movement from before the restart does not show up as a
    // jump.
    if (m.resetHistory) {
        for (int i = 0; i < kHistory; ++i)
            m.historyX[i] = m.historyY[i] = 0;
        m.historyIndex = 0;
        m.motionX = m.motionY = 0;
        m.resetHistory = false;
        return;
    }
    int32_t sumX = state.x;
    int32_t sumY = state.y;
    for (int i = 0; i < kHistory; ++i) {
        sumX += m.historyX[i];
        sumY += m.historyY[i];
    }
    // A lone sample of 12 yields 2 in each of six reads, 12 in all. The cast truncates toward
    // zero, so a lone 5 yields 0.
    m.motionX = int32_t(double(sumX) / 6.0);
    m.motionY = int32_t(double(sumY) / 6.0);
    // Stored after the sum, so the current sample is not counted twice; it replaces the oldest
    // one.
    m.historyX[m.historyIndex] = state.x;
    m.historyY[m.historyIndex] = state.y;
    m.historyIndex = (m.historyIndex + 1) % kHistory;
}

int32_t MouseState::Update()
{
    UpdateCursor();
    MouseState& m = gMouse;
    m.wheel = GameDevice::MouseWheelDelta();
    Edges(GameDevice::MouseButtonHeld(0), &m.leftDown, &m.leftPressed, &m.leftReleased);
    Edges(GameDevice::MouseButtonHeld(1), &m.rightDown, &m.rightPressed, &m.rightReleased);
    Edges(GameDevice::MouseButtonHeld(2), &m.middleDown, &m.middlePressed, &m.middleReleased);
    ReadDevice();
    return 0;
}

bool MouseState::HasActivity()
{
    const MouseState& m = gMouse;
    // Held buttons and the device's smoothed motion do not count, only edges, wheel and cursor
    // movement.
    return m.leftPressed || m.leftReleased || m.rightPressed || m.rightReleased || m.middlePressed ||
           m.middleReleased || m.wheel != 0 || m.dx != 0 || m.dy != 0;
}

bool MouseState::IsInside(const int32_t rect[4])
{
    const MouseState& m = gMouse;
    return rect != nullptr && rect[0] <= m.x && m.x <= rect[2] && rect[1] <= m.y && m.y <= rect[3];
}

void MouseState::Startup()
{
    // Clears the record only; the device is kept outside it and stays open.
    gMouse = MouseState{};
    UpdateCursor();
    UpdateCursor();
}
