#pragma once
// The game controllers attached to the PC, at most four: found through the platform's device
// layer, identified, wrapped one per slot, and kept current while the game runs. The main window
// is subclassed so that device arrivals and removals and focus changes reach the set; Update
// (once per frame, main thread) re-enumerates on an arrival, retries while a new device is not
// ready, switches force actuators on again after focus returns, deletes the controller of a
// removed device and polls the others.
#include "game/input/ControllerIdentification.h"
#include "game/input/LumaGameController.h"
#include "host/InputDevices.h"
#include "host/Window.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace LumatecEZWheelWrapper {

using LumatecControllerInput::ControllerDeviceRecord;
using LumatecControllerInput::kControllerSlots;
using LumatecControllerInput::LumaGameController;

// Timed repeats by key: an entry fires on the first check inside its window and then once per
// step. Times are tick counts in milliseconds.
class RetryTimers {
public:
    void Set(int key, uint32_t start, uint32_t end, uint32_t step);
    bool Fires(int key, uint32_t now);

private:
    struct Entry {
        int key;
        uint32_t start, end, step;
        int64_t lastStep;
    };
    std::vector<Entry> mEntries;
};

class ControllerInput {
public:
    static constexpr int kTimerEnumerate = 0;
    static constexpr int kTimerActuators = 1;
    static constexpr size_t kRemovedIdsMax = 64; // notices beyond this before an update are dropped

    // Subclasses `window` (one set at a time), registers for device notices and enumerates. A
    // null input system stands for a device layer that could not be opened: no controller is
    // ever made, but the hook and Update still run.
    ControllerInput(host::Window* window, bool skipXInputDevices,
                    host::IInputSystem* system = host::OpenInputSystem());
    ~ControllerInput();
    ControllerInput(const ControllerInput&) = delete;
    ControllerInput& operator=(const ControllerInput&) = delete;

    void Update();
    // 0, or the first failing result of the device layer or of making a controller.
    int Enumerate(bool firstTime);
    // Makes the controllers of records whose device id no controller has yet.
    int CreateControllers(const std::vector<ControllerDeviceRecord>& records, bool firstTime);

    LumaGameController* Controller(int slot) const
    {
        return slot >= 0 && slot < kControllerSlots ? mControllers[slot].get() : nullptr;
    }
    int Count() const;
    void* Notification() const { return mNotification; }
    host::IInputSystem* System() const { return mSystem; }
    host::Window* Window() const { return mWindow; }

    // The subclassing procedure (public for tests that call it directly).
    static intptr_t WindowHook(host::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

private:
    void Hook(uint32_t message, uintptr_t wParam, intptr_t lParam);
    int EnumerateDevices(bool firstTime);
    void ReleaseUnheldDevices();
    bool Holds(host::IInputDevice* device) const;
    void DeleteController(int slot);

    host::Window* mWindow;
    host::IInputSystem* mSystem;
    bool mSkipXInput;
    void* mNotification = nullptr;
    host::WindowProcedure mPrevious = nullptr;
    std::unique_ptr<LumaGameController> mControllers[kControllerSlots];
    LumatecControllerInput::ControllerSlots mSlots;
    RetryTimers mTimers;

    // Shared with the window hook, which runs on the thread that pumps the window.
    std::mutex mHookLock;
    bool mArrival = false;
    bool mChange = false;
    bool mActivation = false;
    std::vector<std::string> mRemovedIds;
};

} // namespace LumatecEZWheelWrapper
