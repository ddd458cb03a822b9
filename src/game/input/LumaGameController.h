#pragma once
// One attached game controller: a wheel, joystick or pad read through the platform's device
// layer (LumaGameControllerDI), or a pad read by user index through the pad layer
// (LumaGameControllerXInput). Each keeps its current and last-frame state, so button edges can
// be asked, and its own non-linear steering table. The controller does not own its device: the
// controller set that made it gives the device back.
#include "host/InputDevices.h"

#include <cstdint>

namespace LumatecControllerInput {

// Controller types.
constexpr int kControllerWheel = 0;
constexpr int kControllerJoystick = 1;
constexpr int kControllerGamePad = 2;
constexpr int kControllerOther = 3;

constexpr int32_t kControllerFail = int32_t(0x80004005u);
constexpr int kNonLinearEntries = 1024;
constexpr int kControllerTextMax = 260; // names and device ids keep at most 259 characters

// The steering response at table index i (0..1023) for a percentage of cubic shape, between
// min and max. Percent 0 gives a straight line, 100 a pure cubic.
int32_t NonLinearCurve(int i, int percent, int32_t min, int32_t max);

class LumaGameController {
public:
    LumaGameController(int slot, void* window);
    virtual ~LumaGameController() = default;
    LumaGameController(const LumaGameController&) = delete;
    LumaGameController& operator=(const LumaGameController&) = delete;

    // Reads the new state of the frame: 0 or the failure of the read.
    virtual int Update() = 0;
    virtual const host::JoystickState* GetDirectInputState() const { return nullptr; }
    virtual const host::XInputState* GetXInputState() const { return nullptr; }
    // Device controllers take a button index 0..127; pads a button bit mask (the pressed bits
    // of the mask are answered).
    virtual int IsPressed(int button) const
    {
        (void)button;
        return 0;
    }
    virtual bool IsTriggered(int button) const
    {
        (void)button;
        return false;
    }
    virtual bool IsReleased(int button) const
    {
        (void)button;
        return false;
    }
    virtual bool HasForceFeedback() const = 0;
    virtual void SetForceAxisCount(int count) { (void)count; }
    virtual int GetForceAxisCount() const { return 0; }
    virtual int SetXInputIndex(int index)
    {
        (void)index;
        return kControllerFail;
    }
    virtual int GetXInputIndex() const { return -1; }

    // The steering table: generated for a percentage of cubic shape, read by a centred value.
    void GenerateNonLinearValues(int percent);
    int32_t GetNonLinearValue(int32_t value) const;
    int32_t NonLinearEntry(int index) const { return mNonLinear[index & (kNonLinearEntries - 1)]; }

    host::IInputDevice* Device() const { return mDevice; }
    void SetDevice(host::IInputDevice* device) { mDevice = device; }
    int Type() const { return mType; }
    void SetType(int type) { mType = type; }
    int VendorId() const { return mVendorId; }
    int ProductId() const { return mProductId; }
    void SetProduct(int vendorId, int productId)
    {
        mVendorId = vendorId;
        mProductId = productId;
    }
    const char* Name() const { return mName; }
    void SetName(const char* name);
    const char* DeviceId() const { return mDeviceId; }
    void SetDeviceId(const char* id);
    bool IsXInput() const { return mIsXInput; }
    bool ActuatorsOn() const { return mActuatorsOn; }
    int Slot() const { return mSlot; }
    void* Window() const { return mWindow; }
    uint32_t CreatedAt() const { return mCreatedAt; }

protected:
    host::IInputDevice* mDevice = nullptr;
    int mType = -1;
    bool mActuatorsOn = false;
    int mVendorId = 0;
    int mProductId = 0;
    char mName[kControllerTextMax] = {};
    int32_t mNonLinear[kNonLinearEntries] = {};
    bool mIsXInput = false;
    int mSlot = 0;
    void* mWindow = nullptr;
    uint32_t mCreatedAt = 0;
    char mDeviceId[kControllerTextMax] = {};
};

class LumaGameControllerDI : public LumaGameController {
public:
    LumaGameControllerDI(int slot, void* window);

    // Polls (acquiring again when the poll fails) and reads the device's state; a game pad's
    // vertical stick axes are turned so that up is positive.
    int Update() override;
    const host::JoystickState* GetDirectInputState() const override { return &mState; }
    int IsPressed(int button) const override;
    bool IsTriggered(int button) const override;
    bool IsReleased(int button) const override;
    bool HasForceFeedback() const override { return mForceAxes != 0; }
    void SetForceAxisCount(int count) override { mForceAxes = count; }
    int GetForceAxisCount() const override { return mForceAxes; }
    const host::JoystickState& PreviousState() const { return mPrevious; }

private:
    void SwitchActuatorsOn();
    static bool Down(const host::JoystickState& s, int button);
    int mForceAxes = 0;
    host::JoystickState mState{};
    host::JoystickState mPrevious{};
};

class LumaGameControllerXInput : public LumaGameController {
public:
    // `pads` is the pad layer the controller reads.
    LumaGameControllerXInput(int slot, void* window, host::IInputSystem* pads);

    int Update() override;
    const host::XInputState* GetXInputState() const override { return &mState; }
    int IsPressed(int mask) const override;
    bool IsTriggered(int mask) const override;
    bool IsReleased(int mask) const override;
    // A pad has force feedback unless it is a plain game pad without motors (no effects are
    // played on pads: forces go to device controllers only).
    bool HasForceFeedback() const override;
    int SetXInputIndex(int index) override
    {
        mUserIndex = index;
        return 0;
    }
    int GetXInputIndex() const override { return mUserIndex; }

private:
    host::IInputSystem* mPads;
    int mUserIndex = -1;
    host::XInputState mState{};
    host::XInputState mPrevious{};
};

} // namespace LumatecControllerInput
