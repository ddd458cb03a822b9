#pragma once
// What the game device asks of the force-feedback wheel layer (the wrappers of the connected
// wheels, at most four slots, one per controller index): its per-frame step, whether a slot holds
// a connected wheel and of which make, the wheel's non-linear steering curve, and the per-device
// force updates. Reached through Seam<IWheelWrapper>; the methods below are the default used while
// no wheel layer is installed: no wheel is connected, the curve is the identity, forces do nothing.
#include "game/engine/Seam.h"

#include <cstdint>

class IPlayer;

constexpr uint32_t kWheelVendorLumatec = 0x046D;
constexpr uint32_t kShifterWheelProductA = 0xC29B;
constexpr uint32_t kShifterWheelProductB = 0xC299;
constexpr int kWheelTypeWheel = 1;
constexpr int kWheelSlots = 4;

class IWheelWrapper {
public:
    static constexpr const char* kSubsystem = "wheel";
    virtual ~IWheelWrapper() = default;
    // Once per device poll, after the platform's events are drained.
    virtual void FrameStep() {}
    virtual bool IsConnected(int slot)
    {
        (void)slot;
        return false;
    }
    // The slot's wheel is a game pad rather than a wheel.
    virtual bool IsGamePad(int slot)
    {
        (void)slot;
        return false;
    }
    virtual bool IsManufacturer(int slot, uint32_t vendorId)
    {
        (void)slot;
        (void)vendorId;
        return false;
    }
    virtual bool IsOfType(int slot, int type)
    {
        (void)slot;
        (void)type;
        return false;
    }
    virtual uint32_t ProductId(int slot)
    {
        (void)slot;
        return 0;
    }
    // The wheel's steering curve over a centred X value (-32768..32767).
    virtual int32_t GetNonLinearValue(int32_t centred) { return centred; }
    // The engine-feedback step that runs at the end of every poll of the device of `slot`.
    virtual void EngineFeedbackStep(int slot) { (void)slot; }
    // The driving player's per-frame force update for the wheel of `slot`, with the force event
    // stored for it since the last update (type 0: none).
    virtual void UpdateForces(int slot, IPlayer* player, int eventType, float eventMagnitude)
    {
        (void)slot;
        (void)player;
        (void)eventType;
        (void)eventMagnitude;
    }
};
