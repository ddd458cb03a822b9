#pragma once
// The local player: the simulation entity that connects a car to the person at this machine. It
// holds the controller port and the devices on it, the speed breaker, the rumble channels that
// close calls and near misses start, and reports the car's speed milestones. It is created by name
// ("LocalPlayer") through the entity factory; the game state gives it its index, number, port and
// HUD type in its first start step.
#include "game/core/UCrc32.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/sim/PlayerSpeedBreaker.h"
#include "game/engine/sim/SimActivity.h"
#include "game/engine/sim/SimServices.h"
#include "game/input/IFeedback.h"

#include <cstdint>

class SteeringWheelDevice;

// A close call or near miss of the player's car, sent to the port "ControllerRumble": three floats
// that set the strength and length of the rumble.
template <uint32_t Type>
struct MRumbleNotify : Pellian::Message {
    static constexpr uint32_t kType = Type;
    MRumbleNotify(float first, float second, float third)
        : Pellian::Message{kType, 0, sizeof(MRumbleNotify), 0}, fValue{first, second, third}
    {
    }
    float fValue[3];
};
using MNotifyCloseCall = MRumbleNotify<UCrc32::Constant("MNotifyCloseCall")>;
using MNotifyNearMiss = MRumbleNotify<UCrc32::Constant("MNotifyNearMiss")>;
constexpr uint32_t kControllerRumblePort = UCrc32::Constant("ControllerRumble");

// The devices of the input ports as players see them. Its own methods are the built
// implementation (the input port table); tests install their own.
class IPlayerDevices {
public:
    static constexpr const char* kSubsystem = nullptr;
    virtual ~IPlayerDevices() = default;
    virtual int PortCount();
    // The feedback device on the port, or null.
    virtual IFeedback* GetFeedback(int port);
    // The steering wheel on the port, or null.
    virtual SteeringWheelDevice* GetSteeringWheel(int port);
    // The kind of controller the device on the port drives with, as the steering models take it
    // (0 digital, 1 linear, 2 steering wheel, 3 analogue stick); false when the port has no device
    // that drives. The game device answers 2 while a steering wheel (not a pad) is connected, 3
    // while it has some game controller, else 0 (keyboard only).
    virtual bool GetControllerKind(int port, int* kind);
    // The vibration setting of the controller-settings record of the player with this index; false
    // without a record (a negative index). Until the user profile keeps the settings, every record
    // holds the profile's default: on.
    virtual bool IsVibrationOn(int playerIndex);
};

// The data-access option that turns force feedback on (non-zero) or off.
constexpr int32_t kOptionForceFeedback = 5030;
// A collision of the car rumbles only when another object is involved or the car has moved at
// least this far (m) since the last feedback fill.
constexpr float kCollisionRumbleDistance = 5.0f;

class LocalPlayer : public Sim::Entity, public IPlayer, public Sim::Collision::IListener {
public:
    static constexpr int kUpdatePhase = 19;

    LocalPlayer();
    ~LocalPlayer() override;
    LocalPlayer(const LocalPlayer&) = delete;
    LocalPlayer& operator=(const LocalPlayer&) = delete;

    // IPlayer
    ISimable* GetSimable() override { return Sim::Entity::GetSimable(); }
    bool IsLocal() const override { return true; }
    int GetPlayerIndex() const override { return mPlayerIndex; }
    void SetPlayerIndex(int index) override { mPlayerIndex = index; }
    UCOM::Object* GetHud() override { return mHud; }
    // Deletes the HUD and forgets it.
    void ReleaseHud() override;
    // Stores the type; 0 releases the HUD, any other type (for a player with an index) replaces it
    // with a HUD of that type: 3 and 4 from the split-screen packages, others the single-race one.
    void SetHudType(int type) override;
    static const char* HudPackage(int type);
    int GetPlayerNumber() const override { return mPlayerNumber; }
    void SetPlayerNumber(int number) override { mPlayerNumber = number; }
    void SetControllerPort(int port, bool rebind) override;
    bool IsSpeedBreakerOn() const override { return mSpeedBreaker.IsEngaged(); }
    bool ToggleSpeedBreaker() override;
    // The three per-player factors and the player flag are kept for other parts of the game.
    void SetNosRechargeModifier(float value) override { mFactor[0] = value; }
    void SetNosTorqueModifier(float value) override { mFactor[1] = value; }
    void SetNosThirdModifier(float value) override { mFactor[2] = value; }
    void SetNoBrakes(uint8_t flag) override { mPlayerFlag = flag != 0; }

    int GetControllerPort() const override { return mControllerPort; }
    const ControllerSettings* GetProfileRecord() const override;
    bool ForwardToCarBody(uint32_t value) override { return ForwardToBody(GetSimable(), value); }
    // The value goes to the car's rigid body; false without a car or body. Every player that
    // drives a car answers this way.
    static bool ForwardToBody(ISimable* car, uint32_t value);
    int GetHudType() const { return mHudType; }
    float GetFactor(int i) const { return mFactor[i]; }
    bool GetPlayerFlag() const { return mPlayerFlag; }
    IFeedback* GetFeedback() const override { return mFeedback; }
    SteeringWheelDevice* GetSteeringWheel() const override { return mWheel; }
    // The device of the player's controller port, asked afresh each time (a controller can be
    // plugged in or out); null without a port.
    const IPlayerInputDevice* GetInputDevice() const override;
    bVector3 GetPosition() override;
    Sim::IActivity* GetSpeechActivity() const { return mSpeech; }
    int32_t GetTaskHandle() const { return mTask; }

    Sim::PlayerSpeedBreaker& SpeedBreaker() { return mSpeedBreaker; }
    const Sim::PlayerRumble& Rumble() const { return mRumble; }
    bool IsSpeedBreakerIdle() const override { return !mSpeedBreaker.IsEngaged(); }
    void FillSpeedBreaker(bool full) override { mSpeedBreaker.Fill(full); }
    void AddSpeedBreaker(float amount) override { mSpeedBreaker.Add(amount); }
    float GetSpeedBreakerMeter() const override { return mSpeedBreaker.GetMeter(); }
    void SetSpeedBreakerCapacity(float capacity) override { mSpeedBreaker.SetCapacity(capacity); }
    float GetNosRechargeModifier() const override { return mFactor[0]; }
    float GetNosTorqueModifier() const override { return mFactor[1]; }
    float GetNosThirdModifier() const override { return mFactor[2]; }
    bool GetNoBrakes() const override { return mPlayerFlag; }

    // The close-call and near-miss messages' three floats.
    void OnCloseCall(float first, float second, float third) { mRumble.OnCloseCall(first, second, third); }
    void OnNearMiss(float first, float second, float third) { mRumble.OnNearMiss(first, second, third); }

    // What the speed breaker sees of the car now.
    Sim::SpeedBreakerCar ReadCar();
    // The speed milestones wait while the car's AI names a pursuit that is active or whose measure
    // is at least this.
    static constexpr float kPursuitMilestoneMeasure = 25.0f;
    bool IsPursuitHoldingMilestones();
    // The once-per-frame update with the time simulated in the previous frame.
    void Update(float dt);
    // The frame's force feedback: while the feed is allowed a connected wheel runs its per-frame
    // update with this player, else the device's forces stop.
    void FeedForces();
    // The frame's feed of a device that is not a connected wheel: the car's controls, wheels, engine,
    // gear, traction and the rumble channels, closed by the fill of the feedback record.
    void FeedDevice();
    // Without a transmission, a chassis sliding more than this loses traction.
    static constexpr float kTractionLossSlide = 0.1f;
    // Whether the device may play forces this frame: input not blocked, a car that no AI overrides,
    // neither simplified nor disabled, and the force-feedback option on.
    bool IsFeedAllowed();
    // The car's position at the last feedback fill.
    const bVector3& FeedbackPosition() const { return mFeedbackPosition; }

    // Sim::Collision::IListener: a collision of the car rumbles the feedback device and moves the
    // motion seat.
    void OnCollision(const Sim::Collision::Info& collision) override;
    // The seat's direction of a hit from the car side's impulse (x, y): the arc cosine of the
    // normalised y, negative when x is; lengths below kSeatMinimumLength count as that length.
    static constexpr float kSeatMinimumLength = 0.000001f;
    static float SeatCollisionAngle(float x, float y);

    // ITaskable
    bool OnTask(int32_t task, float dt) override;

    // IAttachable: a car attached joins the speech activity; a car detached leaves it and turns an
    // engaged speed breaker off.
    void OnAttached(IAttachable* other) override;
    void OnDetached(IAttachable* other) override;

private:
    // The input device as the driving model sees it: the kind of the controller port's device.
    class PortInputDevice final : public IPlayerInputDevice {
    public:
        explicit PortInputDevice(const LocalPlayer& player) : mPlayer(player) {}
        bool GetControllerKind(int* kind) const override;

    private:
        const LocalPlayer& mPlayer;
    };
    PortInputDevice mInputDevice{*this};
    IFeedback* mFeedback = nullptr;
    SteeringWheelDevice* mWheel = nullptr;
    int mPlayerNumber = -1;
    int mControllerPort = -1;
    int mPlayerIndex = -1;
    int32_t mTask = 0;
    Sim::IActivity* mSpeech = nullptr;
    Sim::PlayerSpeedBreaker mSpeedBreaker;
    float mFactor[3] = {1.0f, 1.0f, 1.0f};
    bool mPlayerFlag = false;
    int mHudType = 0;
    UCOM::Object* mHud = nullptr;
    Sim::PlayerRumble mRumble;
    Sim::SpeedMilestoneTracker mMilestones;
    // The start of the feedback record: where the car was at the last fill.
    bVector3 mFeedbackPosition{0.0f, 0.0f, 0.0f};
    // The car whose collisions this player listens to, while attached.
    ISimable* mListenedCar = nullptr;
    uint32_t mCloseCallHandler = 0;
    uint32_t mNearMissHandler = 0;

    void RumbleCollision(const Sim::Collision::Info& collision, int side, bool otherKnown);
    // While a car is registered with the motion seat and the seat is not suspended.
    void SeatCollision(const Sim::Collision::Info& collision, int side);
    void HandleCloseCall(const Pellian::Message& message);
    void HandleNearMiss(const Pellian::Message& message);
    // The car's position; false without a car or body.
    bool CarPosition(bVector3* out);
};
