#pragma once
// The camera actions the directors create by class name: driving, the track-car, track-opponent,
// track-cop and showcase shots, the cinematic take, the front end, the race start and the debug
// cameras. The actions that follow a car share CDFollowAction: it keeps its anchor bound to the
// wanted car and offers the traffic a centre.
#include "game/camera/ITrafficCenter.h"
#include "game/camera/spine/CameraAnchor.h"
#include "game/camera/spine/CameraDirector.h"

class CameraMover;
namespace Pellian {
struct Message;
}

namespace CameraAI {

class CDFollowAction : public Action, public ITrafficCenter {
public:
    explicit CDFollowAction(Director* director);
    ~CDFollowAction() override;

    void OnBodyGone(uint32_t worldId) override;
    bool GetTrafficCenter(bMatrix4* matrix, bVector3* velocity) override;
    CameraMover* GetCameraMover() override { return mMover; }
    CameraAnchor* GetAnchor() { return &mAnchor; }
    uint32_t HeldWorldId() const { return mHeld; }

protected:
    // The world id of the car this action follows (the view player's unless overridden).
    virtual uint32_t WantedWorldId();
    // Binds the wanted car and refreshes the anchor.
    void Bind(float dt) { BindTo(WantedWorldId(), dt); }
    // Binds the car of that world id (0: none) and refreshes the anchor.
    void BindTo(uint32_t wanted, float dt);

    CameraAnchor mAnchor;
    uint32_t mHeld = 0;
    CameraMover* mMover = nullptr;
};

// A shot of a single mover kind following a car: the view player's, or `followed` when given (bound
// before the mover is made, so the mover's first placement frames it).
class CDTrackAction : public CDFollowAction {
public:
    CDTrackAction(Director* director, int kind, IVehicle* subject, bool flip = false, IVehicle* followed = nullptr);
    ~CDTrackAction() override;
    void Update(float dt) override;
};

class CDActionTrackCar final : public CDTrackAction {
public:
    static const ActionName& Name();
    static Action* Create(Director* director);
    explicit CDActionTrackCar(Director* director);
    const ActionName& GetName() const override { return Name(); }
};

class CDActionTrackOpponent final : public CDTrackAction {
public:
    static const ActionName& Name();
    static Action* Create(Director* director);
    explicit CDActionTrackOpponent(Director* director);
    const ActionName& GetName() const override { return Name(); }

protected:
    uint32_t WantedWorldId() override;
};

class CDActionTrackCop final : public CDTrackAction {
public:
    static const ActionName& Name();
    static Action* Create(Director* director);
    explicit CDActionTrackCop(Director* director);
    const ActionName& GetName() const override { return Name(); }
    // Whether the mover the director ran before this shot showed the view from outside the car.
    bool PreviousWasOutside() const { return mPreviousWasOutside; }

private:
    bool mPreviousWasOutside = true;
};

class CDActionShowcase final : public CDTrackAction {
public:
    // Whether the showcase camera takes the car's other side: with the player's side value 1 (2)
    // and a rival within 6 m whose offset lies to the player's left (right) of its heading.
    static bool SideTest();
    static const ActionName& Name();
    static Action* Create(Director* director);
    explicit CDActionShowcase(Director* director);
    const ActionName& GetName() const override { return Name(); }
};

// An action with one mover of its own and no followed car.
class CDPlainAction : public Action {
public:
    CDPlainAction(Director* director, int kind, int pov = -1);
    ~CDPlainAction() override;
    void Update(float dt) override { (void)dt; }
    CameraMover* GetCameraMover() override { return mMover; }

protected:
    CameraMover* mMover = nullptr;
};

// The cinematic take: follows the director's target with its anchor (the identity in the front
// end) and owns the cinematic camera mover, which plays the cinematic system's active take. Its
// destruction stops the take and clears the request.
class CDActionIce final : public CDFollowAction {
public:
    static const ActionName& Name();
    static Action* Create(Director* director);
    explicit CDActionIce(Director* director);
    ~CDActionIce() override;
    const ActionName& GetName() const override { return Name(); }
    void Update(float dt) override;
    void Reset() override;
    // Above 0 freezes the anchor where it is; 0 or below releases it.
    void SetParam(float value) override { mFrozen = value > 0.0f; }
    bool IsFrozen() const { return mFrozen; }
    float PlayedSeconds() const { return mPlayed; }
    uint32_t GetTarget() const { return mTarget; }
    // The car the cinematic follows (an MICECarAttach message): bound at once.
    void AttachCar(uint32_t handle);

protected:
    uint32_t WantedWorldId() override;

private:
    void OnCarAttachMessage(const Pellian::Message& message);

    uint32_t mTarget = 0;
    uint32_t mCarAttachHandler = 0;
    bool mFrozen = false;
    bool mFrontEnd = false;
    float mPlayed = 0.0f;
    int mFrames = 0;
};

// The front end: the showroom's orbit camera takes the view, starting exactly where the view's
// camera already is (the showroom owns the mover).
class CDActionFE final : public Action {
public:
    static const ActionName& Name();
    static Action* Create(Director* director);
    explicit CDActionFE(Director* director);
    void Update(float dt) override { (void)dt; }
    const ActionName& GetName() const override { return Name(); }
    CameraMover* GetCameraMover() override;
    // Once the showroom has gone the view has nothing to show: the driving camera takes it back.
    void GetNextAction(ActionName* out) override;
};

class CDActionRaceStart final : public CDPlainAction {
public:
    static const ActionName& Name();
    static Action* Create(Director* director);
    explicit CDActionRaceStart(Director* director);
    const ActionName& GetName() const override { return Name(); }
};

} // namespace CameraAI

// The driving and debug actions live with the driving camera.
#include "game/camera/driving/CDActionDrive.h"
#include "game/camera/driving/DebugCamActions.h"
