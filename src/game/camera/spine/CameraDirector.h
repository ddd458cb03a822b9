#pragma once
// The camera directors: one per local player's view (at most two). Once per frame a director
// decides which camera action its view runs (by one fixed rule over its timers and the desired
// action), creates the new action through a factory keyed by the action's class name, deletes the
// one it replaces, and lets the current action update. Game events never create actions: they
// call the director's requests, which set timers and the desired action.
#include "game/camera/spine/CameraServices.h"
#include "game/core/UCrc32.h"

#include <cstdint>

class CameraMover;
class IVehicle;

namespace CameraAI {

class Director;

// An action's class name and its name key; an empty or null name means no action.
struct ActionName {
    UCrc32 key;
    const char* name = nullptr;

    static ActionName Of(const char* name) { return ActionName{UCrc32(name), name}; }
    bool Empty() const { return name == nullptr || name[0] == '\0'; }
};

// A camera action: owns the mover or movers that write its view's camera.
class Action {
public:
    explicit Action(Director* director) : mDirector(director) {}
    virtual ~Action() = default;
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

    virtual void Update(float dt) = 0;
    virtual void Reset() {}
    virtual const ActionName& GetName() const = 0;
    // The successor the running action asks for; {0, ""} asks for none.
    virtual void GetNextAction(ActionName* out) { *out = ActionName{UCrc32(), ""}; }
    virtual CameraMover* GetCameraMover() { return nullptr; }
    virtual void SetParam(float value) { (void)value; }
    // The followed body went away: forget it (the anchor's world id becomes 0).
    virtual void OnBodyGone(uint32_t worldId) { (void)worldId; }

    Director* GetDirector() const { return mDirector; }

protected:
    Director* mDirector;
};

// The action factory: nodes {key, create, next} at the head of one list; the first matching key
// wins. A creator returns null when its condition fails.
using ActionCreate = Action* (*)(Director*);
struct ActionFactoryNode {
    uint32_t key = 0;
    ActionCreate create = nullptr;
    ActionFactoryNode* next = nullptr;
};
void RegisterAction(ActionFactoryNode* node);
ActionCreate FindActionCreator(UCrc32 key);

class Director {
public:
    static constexpr int kMaxDirectors = 2;

    explicit Director(int view);
    ~Director();
    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;

    // Creates the directors of views with a local player, deletes those without, and updates
    // every director in list order.
    static void UpdateAll(float dt);
    static void ResetAll();
    static void DeleteAll();
    static Director* FindByView(int view);
    static Director* FindByWorldID(uint32_t worldId);
    static int Count();
    static Director* At(int index);

    void Update(float dt);
    void ChooseAction();
    void SetAction(const ActionName& wanted);
    void Reset();
    CameraMover* GetCameraMover();

    // ---- requests ----
    void TrackCarAfterCrash(float seconds);
    void TrackCarAtSpeed();
    void TrackCarAirborne(float seconds);
    void EndTrackCar();
    void TrackCop(IVehicle* cop);
    void TrackCopInView(IVehicle* cop);
    void TrackOpponent(IVehicle* opponent, float seconds);
    void StopTrackOpponent();
    // The cop cut found no cop to show: the cop, opponent and cop-in-view timers below 2 become -1.
    void CancelCopCameraTimers();

    int GetView() const { return mView; }
    uint32_t GetTarget() const { return mTarget; }
    const ActionName& GetDesired() const { return mDesired; }
    Action* GetCurrent() const { return mCurrent; }
    float GetCopTimer() const { return mCopTimer; }
    float GetOpponentTimer() const { return mOpponentTimer; }
    float GetCopInViewTimer() const { return mCopInViewTimer; }
    float GetTrackCarTimer() const { return mTrackCarTimer; }
    IVehicle* GetOpponent() const { return mOpponent; }
    IVehicle* GetCop() const { return mCop; }
    bool GetTransition() const { return mTransition; }
    float GetTransitionTime() const { return mTransitionTime; }
    float GetDriveParameter() const { return mDriveParameter; }
    bVector3 mRaceStartPosition{0.0f, 0.0f, 0.0f};
    uint16_t mRaceStartHeading = 0;

private:
    void TrackCarRequest(float seconds, int reason, int sound);
    // Creates `desired` and replaces the current action with it; false when nothing switched.
    bool Switch(const ActionName& desired, bool fromDecision);

    int mView;
    uint32_t mTarget = 0;
    ActionName mDesired;
    Action* mCurrent = nullptr;
    float mCopTimer = 0.0f;
    float mOpponentTimer = 0.0f;
    float mCopInViewTimer = 0.0f;
    IVehicle* mOpponent = nullptr;
    IVehicle* mCop = nullptr;
    float mTrackCarTimer = 0.0f;
    bool mTransition = false;
    float mTransitionTime = 0.0f;
    float mDriveParameter = 0.0f;
};

// The first mover of every view updates; then the track streamer's camera table is fed.
void UpdateMovers(float dt);
// ResetAll, then Reset on the first mover of views 1 and 2.
void ResetAllCameras();
uint32_t GetViewTarget(int view);
bool IsCinematicWanted(int view);
void SetActionForView(int view, const char* name);
void SetNISExitBlend(float seconds);
float GetNISExitBlend();
// 3 after a crash request, 1 after a speed request, 0 after an airborne request.
int32_t GetTrackCarReason();
int32_t GetPreviousTrackCarReason();
// The followed body with that world id is gone: every action forgets it this frame.
void NotifyBodyGone(uint32_t worldId);

} // namespace CameraAI
