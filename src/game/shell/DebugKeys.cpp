/*
 * Turns key states into one-time requests to the car renderer by comparing each key with its state
 * at the previous check.
 */
#include "game/shell/DebugKeys.h"

#include "game/engine/Seam.h"
#include "game/input/GameDevice.h"
#include "game/render/public/ICarRender.h"

namespace {

bool gEnabled = false;
bool gWasDown[256] = {};

// True on the call the key is first seen down.
bool Pressed(uint32_t scanCode)
{
    const bool down = GameDevice::IsKeyDown(scanCode) != 0.0f;
    const bool pressed = down && !gWasDown[scanCode & 0xFF];
    // Overwritten on every call, so a second check of the same key within one Update would miss
    // the press.
    gWasDown[scanCode & 0xFF] = down;
    return pressed;
}

} // namespace

void DebugKeys::Enable(bool on)
{
    gEnabled = on;
    // With the states cleared, a key already held down counts as a new press at the next enabled
    // Update.
    for (bool& b : gWasDown)
        b = false;
}

bool DebugKeys::Enabled() { return gEnabled; }

void DebugKeys::Update()
{
    if (!gEnabled)
        return;
    if (Pressed(kNextCarKey))
        Seam<ICarRender>::Get().RequestNextDebugCar();
    const bool save = GameDevice::IsKeyDown(kSaveModifierKey) != 0.0f;
    const bool load = GameDevice::IsKeyDown(kLoadModifierKey) != 0.0f;
    for (int slot = 1; slot <= kSlots; ++slot) {
        // Slot 3 reads 0x3B + 2 = 0x3D. The press is used up even without a modifier, so F1
        // followed by Ctrl saves nothing until F1 is pressed again.
        if (!Pressed(kFirstSlotKey + uint32_t(slot - 1)))
            continue;
        if (save)
            Seam<ICarRender>::Get().RequestHotPositionSave(slot);
        else if (load)
            Seam<ICarRender>::Get().RequestHotPositionLoad(slot);
    }
}
