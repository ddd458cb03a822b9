#pragma once
// Route guidance: the activity "AIGps" leads the player's car to a position or a moving object. It
// plans a path over the road network, keeps a look-ahead point running ahead of the player along
// that path (or along the nearest road once the player has left it), notices arrival, loss and
// re-planning, tells the minimap and the HUD through events (EGPSPathFound, EGPSPathRemoved,
// EGPSFinished, EGPSLost) and draws a small arrow floating in front of the camera that points to
// the look-ahead point. At most one lives; IGps::Instance reaches it.
#include "game/ai/public/AIInterfaces.h"
#include "game/core/math/bVector.h"
#include "game/engine/sim/SimActivity.h"
#include "game/render/device/eView.h"
#include "game/world/WRoadNav.h"

#include <cstdint>

class IRigidBody;

class AIGps : public Sim::Activity, public IGps {
public:
    static constexpr const char* kClassName = "AIGps";
    static constexpr int32_t kTaskPhase = 17;
    static constexpr const char* kMarkerModelName = "MARKER_DIRECTION_AID";

    enum State : int32_t { kOff = 0, kOffRoute = 1, kOnRoute = 2 };

    // The guidance, or null when one lives already or no activity or task is free.
    static AIGps* Create();
    ~AIGps() override;

    // IGps.
    void Disengage() override { mState = kOff; }
    bool EngageToObject(ISimable* object, float maxDistance, bool isRetry, bool persistent) override;
    bool EngageToPosition(const bVector3& position, float maxDistance, bool isRetry, bool persistent) override;
    bool IsEngaged() const override { return mState != kOff; }
    void DrawMarker(eView* view) override;
    WRoadNav* GetRoadNav() override { return &mRouteNav; }

    // The update task runs Update with the time gathered since its last run.
    bool OnTask(int32_t task, float dt) override;
    // One tick of guidance: tracking, look-ahead, arrival, off-route limit.
    void Update(float dt);

    // Read-outs for the minimap, the HUD and tests.
    int32_t GetState() const { return mState; }
    const bVector3& GetTarget() const { return mTarget; }
    const bVector3& GetLookAheadPoint() const { return mLookAheadPoint; }
    const bVector3& GetLookAheadDirection() const { return mLookAheadDirection; }
    float GetLookAheadDistance() const { return mLookAheadDistance; }
    float GetMaxDistance() const { return mMaxDistance; }
    float GetOffRouteRatio() const { return mOffRouteRatio; }
    int32_t GetRetryCount() const { return mRetryCount; }
    bool FollowsObject() const { return mFollowsObject; }
    bool IsPersistent() const { return mPersistent; }
    HSIMABLE GetObjectHandle() const { return mObjectHandle; }
    bool ShowsMarker() const { return mShowMarker; }
    float GetMarkerHeading() const { return mMarkerHeading; }
    bool HasHeading() const { return mHeadingValid; }
    float GetPulsePhase() const { return mPulsePhase; }
    int32_t GetTask() const { return mTask; }

private:
    AIGps();
    // The shared start of both engage operations.
    void BeginEngage(bool followsObject, HSIMABLE handle, const bVector3& target, float maxDistance, bool isRetry,
                     bool persistent);
    // Plans a path from the player to `mTarget`; on success the guidance is on the route.
    bool PlanRoute(IRigidBody* body);
    // Guidance lost: re-engages as a retry, or gives up with EGPSLost.
    void OnLost();
    // Drops a held path (with EGPSPathRemoved).
    void DropPath();

    bVector3 mTarget{};
    int32_t mTask = 0;
    bVector3 mLookAheadPoint{};
    eModel mMarker;
    bVector3 mLookAheadDirection{};
    int32_t mState = kOff;
    WRoadNav mRouteNav;
    float mLookAheadDistance = 20.0f;
    bool mHeadingValid = false;
    float mMarkerHeading = 0.0f;
    float mPulsePhase = 0.0f;
    float mMaxDistance = 150.0f;
    float mOffRouteRatio = 0.0f;
    int32_t mRetryCount = 0;
    bool mFollowsObject = false;
    bool mPersistent = false;
    HSIMABLE mObjectHandle = 0;
    bool mShowMarker = true;
};
