#pragma once
// A cursor on the road network: a segment, the direction of travel on it, a parameter t along it
// (0 at the node behind, 1 at the node ahead) and a lateral lane offset, with the lane-centre curve
// it follows through the current segment. Its owner places it on the road and advances it by
// distances; at each node the navigation mode chooses the way on.
//
// Lane offsets are measured along the navigator's own lateral axis: lanes of the travel side are
// positive, lanes of the opposite side negative.
#include "game/core/math/bCubicSegment.h"
#include "game/core/math/bVector.h"
#include "game/world/WRoadCookie.h"

#include <cstdint>
#include <memory>
#include <span>

struct RoadLaneProfile;
struct RoadSegment;

// The lane types a lane class allows, as bit masks over the lane type (low 4 bits of a lane word,
// read as 0-15): mask A for lane choice and corridor widening, mask B for lane snapping.
struct WLaneClassMasks {
    uint16_t a;
    uint16_t b;
};
constexpr int kLaneClassCount = 8;
extern const WLaneClassMasks kLaneClassMasks[kLaneClassCount];
// Whether the lane class's mask (0 = A, 1 = B) allows the lane type (any value; the low 4 bits).
bool WLaneClassAllows(int laneClass, int mask, int laneType);

enum WRoadNavMode : int {
    kNavStill = 0,    // not moving between segments
    kNavTraffic = 1,  // lane discipline at junctions
    kNavMainRoad = 2, // the exit with most traffic lanes ahead; stays at a dead-end node
    kNavMainRoadWide = 3, // as 2 with wider cookie spacing; stops short of a dead end
    kNavHeading = 4,  // the exit that best matches the heading; reverses at dead ends
    kNavPath = 5,     // follows its path
};

constexpr float kCookieSpacing = 3.0f;
constexpr int kNavPathCapacity = 510;
constexpr float kCookieSpacingWide = 4.2f;

// The result of a choice at the node ahead: the next segment, the direction on it, the lane offset
// there and whether the new lane curve continues the old one (false for a reversal).
struct WRoadNavChoice {
    int segment;
    uint8_t direction;
    float laneOffset;
    bool continuing;
};

class PathFinder;
class IVehicleAI;
class ISimable;

class WRoadNav {
public:
    WRoadNav();
    virtual ~WRoadNav();
    WRoadNav(const WRoadNav&) = delete;
    WRoadNav& operator=(const WRoadNav&) = delete;

    // Back to an invalid navigator in mode 0 and branch mode 1; keeps the restriction flags, the
    // trail switch and the half-width factor.
    void Reset();

    // ---- settings ----
    void SetNavMode(int mode);
    int GetNavMode() const { return mNavMode; }
    void SetBranchMode(int mode) { mBranchMode = mode; }
    int GetBranchMode() const { return mBranchMode; }
    void SetLaneClass(int laneClass) { mLaneClass = laneClass < 0 || laneClass >= kLaneClassCount ? 0 : laneClass; }
    int GetLaneClass() const { return mLaneClass; }
    // Returns whether the value changed.
    bool SetLaneChangeRequest(uint8_t n);
    void SetFollowRaceRoute(bool on) { mFollowRoute = on; }
    bool IsFollowingRaceRoute() const { return mFollowRoute; }
    void SetAskRaceStatus(bool on) { mAskRaceStatus = on; }
    void SetRouteOnly(bool on) { mRouteOnly = on; }
    void SetAvoidRestricted(bool on) { mAvoidRestricted = on; }
    void SetAvoidMismatch(bool on) { mAvoidMismatch = on; }
    void SetAvoidLinksOnPlacement(bool on) { mAvoidLinksOnPlacement = on; }
    void SetAvoidZones(bool on) { mAvoidZones = on; }
    float GetCookieSpacing() const { return mCookieSpacing; }
    // Set while the AI stages its vehicle at a start.
    void SetStaging(bool on) { mStaging = on; }
    bool IsStaging() const { return mStaging; }
    float GetWidth() const { return mWidth; }
    void SetWidth(float width) { mWidth = width > 0.0f ? width : 1.0f; }

    // ---- cookie trail ----
    // On: allocates the trail on first use (an allocation failure leaves none); off only stops
    // dropping cookies and keeps the buffer. Either way the avoidance count restarts.
    void SetCookieTrail(bool on);
    bool IsCookieTrailOn() const { return mTrailOn && mTrail; }
    // Empties the trail (current cookie 0, avoidance count 0) and drops a cookie at once.
    void ResetCookieTrail();
    // Drops a cookie when the navigator is at least the spacing from the newest one.
    void DropCookie(float spacing);
    int GetCookieCount() const { return mTrail ? mTrail->count : 0; }
    const WRoadCookieTrail* GetCookieTrail() const { return mTrail; }
    int GetCurrentCookie() const { return mCurrentCookie; }
    // The corridor edge points at the navigator.
    const bVector3& GetLeftEdge() const { return mLeftEdge; }
    const bVector3& GetRightEdge() const { return mRightEdge; }

    // ---- vehicle and corridor ----
    // The AI vehicle that owns the navigator (null for none); the width comes from its body.
    void SetVehicle(IVehicleAI* vehicle);
    IVehicleAI* GetVehicle() const { return mVehicle; }
    void RefreshWidth();
    // The per-tick corridor update for the vehicle: finds the vehicle in the trail, optionally
    // narrows it beside obstacles and smooths the planned line, finds the steering targets and
    // hands the corridor to the AI; returns the AI's result, 0 without vehicle or cookies.
    int UpdateCorridor(bool avoidObstacles, bool smooth);
    // Moves the current cookie to where the vehicle at p is and interpolates the corridor sample.
    void UpdateCorridorSample(const bVector3& p);
    const WRoadCookie& GetCorridorSample() const { return mSample; }
    float GetCorridorMargin() const { return mSampleMargin; }
    // Whether a cookie from the current one (or the oldest) onwards lies on the segment.
    bool IsGoalOnTrail(int segment, bool fromStart) const;
    // Whether the point lies at or beyond the current cookie, within 5 m vertically of the cookie
    // it crosses and between that cookie's edges widened by the margin.
    bool IsPointInCorridor(const bVector3& point, float margin) const;
    // The index of the cookie just ahead of the point (nearest centre among those the point lies
    // behind and the previous one ahead of); -1 when none.
    static int FindCrossedCookie(const bVector3& point, const WRoadCookie* cookies, int count);
    // The largest curvature of the planned line ahead, weighted down with distance by the speed.
    float GetPathCurvatureAhead(const bVector3& velocity) const;
    // The curvature to steer by: the smaller of the target's and the trail's, 0 when they disagree.
    float GetSteeringCurvature(const bVector3& position, const bVector3& velocity) const;
    // The farthest planned point (from the smoothing window start, within 1000 m of path) that a
    // straight tube of the vehicle's width from the position reaches without an edge point of the
    // cookies up to it inside; stops with true once the path has turned by more than 0.25 in
    // summed |sin| against the heading. False without trail, smoothing or an accepted point.
    bool FindStraightTarget(const bVector3& position, const bVector3& heading, bVector3* out) const;
    // Steering at the look-ahead target while cornering, else at the navigator position.
    const bVector3& GetSteeringTarget() const { return IsCornering() ? mLookTarget : mPosition; }
    const bVector3& GetCornerTarget() const { return mSteerTarget; }
    const bVector3& GetLookAheadTarget() const { return mLookTarget; }
    bool IsCornering() const { return IsCookieTrailOn() && (mRoadCorner || mObstacleCorner); }
    bool IsRoadCorner() const { return mRoadCorner; }
    bool IsObstacleCorner() const { return mObstacleCorner; }
    float GetObstacleSpeed() const { return mObstacleSpeed; }
    int GetSmoothingWindowStart() const { return mWindowStart; }
    int GetAvoidanceCount() const { return mAvoidanceCount; }
    // Obstacles the avoidance would skip as more than 3 s away are considered too.
    void SetAvoidDistantObstacles(bool on) { mAvoidDistant = on; }
    // The obstacle ahead that traffic mode recorded in its last avoidance (valid flag first); a
    // corridor update clears it first, so it tells what the latest update found.
    enum ObstacleKind : int { kObstacleVehicle = 1, kObstacleObject = 2 };
    // An obstacle slower than this (m/s) counts as stationary.
    static constexpr float kStationarySpeed = 0.5f;
    struct ObstacleAhead {
        bool valid;
        bVector3 position;
        bVector3 velocity;
        int cookie; // the narrowed cookie, -1 when none was crossed
        int driverClass;
        bool stationary; // its horizontal speed is below kStationarySpeed
        int kind;        // kObstacleVehicle for a vehicle, else kObstacleObject
        float radius;    // its half extent across the corridor's direction
        float reach;     // its half extent along the corridor's direction
    };
    const ObstacleAhead& GetObstacleAhead() const { return mObstacleAhead; }
    bool HasObstacleAhead() const { return mObstacleAhead.valid; }
    // Enables the other AI's target state when ours is enabled and the other's is not, the distance is
    // within our range and the other's navigator runs a trail in mode 1 or 3.
    static void RequestYield(IVehicleAI* ours, IVehicleAI* other, float distance);

    // ---- placement ----
    // On the nearest segment (within 160 m) to the point and heading; invalid when there is none.
    void PlaceAtPoint(const bVector3& point, const bVector3& heading, bool keepLateral, float headingWeight);
    // On a known segment at t (t counted from node 0).
    void PlaceOnSegment(int segment, float t, const bVector3& point, const bVector3& heading, bool keepLateral);
    void PlaceOnSegmentAtPoint(int segment, const bVector3& point, const bVector3& heading, bool keepLateral);
    // In a lane of the node-0 profile, at t counted from node 0.
    void PlaceOnLane(int segment, int lane, float t);
    // At the point's projection on the path, heading along the path; invalid without a path.
    void PlaceOnPath(const bVector3& point, bool keepLateral);
    void CopyFrom(const WRoadNav& other, bool reversed);
    void SnapLateral(const bVector3& point);
    void SnapToLane();

    // ---- motion ----
    // Moves on by the distance, choosing at each node by the navigation mode (the heading serves
    // the heading choice; the option makes it refuse shortcut roads).
    void Advance(float distance, const bVector3& heading, bool option = false);
    // Refused in branch modes 2 and 4 while following the race route along it: returns the branch
    // mode; otherwise reverses and returns 0.
    int TurnAround();
    void SetLaneOffset(float offset, float blendLength);
    // The offset nearest to x among the lanes the mask (0 = A, 1 = B) allows, at the node ahead.
    float GetNearestLaneOffset(float x, int mask) const;

    // ---- traffic lanes ----
    // The corridor a traffic car keeps to, as a lane mode: 0 its own lane, 1 its lane and one
    // neighbour (a lane change), 2 across every adjacent allowed lane (going round an obstacle).
    // Carried by the lane-change request (0, 1, 128); answers whether the mode changed.
    bool SetLaneMode(int mode);
    int GetLaneMode() const;
    // Places the navigator anew on the segment at the point nearest the position, travelling along
    // the heading: its lanes and corridor are rebuilt under the current settings and the trail
    // restarts there. Nothing for an unknown segment.
    void ReplanLanes(int segment, const bVector3& position, const bVector3& heading);
    // Whether the travel side has a traffic lane next to the navigator's on the side (-1 towards
    // the road's middle, +1 towards its edge) and none of the vehicle's avoidance neighbours lies
    // in that lane from beside the vehicle up to `distance` ahead of it. False when invalid or
    // without such a lane.
    bool IsLaneClearAhead(int side, float distance) const;
    // Whether the point lies on the road the cookie trail covers ahead (IsPointInCorridor).
    bool IsPointOnRoute(const bVector3& point, float margin) const { return IsPointInCorridor(point, margin); }
    // The node ahead offered no way on (the navigator halts short of it until placed again).
    bool IsDeadEnd() const { return mStuck; }
    // The profile index of the first traffic lane of the segment's travel side in the direction:
    // the one nearest the road's middle, at the end ahead; -1 for an unknown segment or a side
    // without traffic lanes.
    static int GetFirstLane(int segment, uint8_t direction);
    // The traffic lanes of the segment's travel side in the direction (side swaps applied), at the
    // end ahead; 0 for an unknown segment.
    static int CountTravelLanes(int segment, uint8_t direction);
    // How many traffic lanes the navigator's lane lies out from the first lane of its travel side.
    int GetLaneFromFirst() const { return LaneRank(); }

    // ---- state ----
    bool IsValid() const { return mValid; }
    bool IsStuck() const { return mStuck; }
    int GetSegment() const { return mSegment; }
    float GetT() const { return mT; }
    uint8_t GetDirection() const { return mDirection; }
    float GetLaneOffset() const { return mLaneOffset; }
    int GetLaneIndex() const { return mLaneIndex; }
    const bVector3& GetPosition() const { return mPosition; }
    const bVector3& GetForward() const { return mForward; }
    float GetCurvature() const { return mCurvature; }
    // The node ahead in the direction of travel (null when invalid).
    int GetNodeAhead() const;
    // Whether the navigator travels a one-way segment against its way (from node 1 to node 0).
    bool IsAgainstOneWay() const;
    // The segment at node K (other than R) that makes the sharpest turn out of R towards the side
    // of its traffic lanes, among those whose far end has traffic lanes; -1 for none.
    static int FindExtremeTurn(int node, int segment);
    // The travel side of the profile lanes on a segment in a direction (0 or 1).
    static int TravelSide(const RoadSegment& segment, uint8_t direction);
    // A profile lane's offset on the lateral axis of travel along the segment in the direction.
    static float SignedLaneOffset(const RoadSegment& segment, uint8_t direction, const RoadLaneProfile& profile,
                                  int lane);

    // Moves the lane index by |n| traffic lanes of the travel side (outwards for n < 0, inwards for
    // n > 0) and blends to that lane over the blend length, which it returns; while a blend runs it
    // returns that blend's length and changes nothing; 0 on a junction link or without such a lane.
    float ChangeLanes(int n, float blendLength);
    // A random traffic lane of the travel side at the node ahead, set at once; false when invalid,
    // on a restricted, one-way or junction-link segment, or without a traffic lane.
    bool PickRandomTrafficLane();

    // ---- path ----
    // Stores a route of segment indexes (the route finder writes it); a route longer than the
    // buffer's 510 entries is refused and leaves the path empty.
    bool SetPath(std::span<const uint16_t> segments);
    void SetPathGoal(int segment, float t)
    {
        mPathGoal = segment;
        mPathGoalT = t;
    }
    int GetPathGoal() const { return mPathGoal; }
    bool HasPath() const { return mPath && mPathCount > 0; }
    int GetPathCount() const { return mPathCount; }
    std::span<const uint16_t> GetPath() const { return {mPath.get(), size_t(mPath ? mPathCount : 0)}; }
    // In mode 5, whether the path holds the segment.
    bool IsOnPath(int segment) const;
    // In any mode, whether the path holds the segment and where.
    bool FindInPath(int segment, int* position) const;
    // The path position nearest to the point: its entry in the path (-1 without a path), the
    // entry's segment, t counted from node 0 and the tangent in the path's direction of travel.
    int ProjectOnPath(const bVector3& point, int* segment, float* t, bVector3* tangent) const;
    // In mode 5, the length of the path from the navigator to the goal; weighted, shortcut roads
    // count with their road's distance weight.
    float GetRemainingPathLength(bool weighted) const;
    // In mode 5 and valid, whether the next path entry has the node ahead as one of its ends.
    bool IsNextPathSegmentConnected() const;
    void SetForbidUTurn(bool on) { mForbidUTurn = on; }

    // ---- route finder ----
    // Queues a search from the navigator to the goal (heading and allow list may be null): false
    // without a route finder or with its 30 requests queued; true when one of this navigator's is
    // queued already.
    bool RequestPath(const bVector3& goal, const bVector3* heading, const uint8_t* allow);
    // Requests and runs the queue to its end; true when the path holds a segment.
    bool FindPathNow(const bVector3& goal, const bVector3* heading, const uint8_t* allow);
    bool IsPathSearchPending() const;
    // Drops this navigator's requests; a path-mode navigator returns to heading mode.
    void CancelPathSearch();

    // ---- race shortcuts ----
    // The race shortcut of the road the navigator is on (on a junction link, of the through
    // segment at the node ahead); 255 for none.
    int GetShortcutIndex() const;
    // The shortcut that bypasses that road, by the race status; 255 for none.
    int GetBypassShortcutIndex() const;
    // Whether the shortcut s is taken; `decided` and `taken` (either may be null) record the
    // decisions of branch modes 2 and 5 bit by bit.
    bool ShouldTakeShortcut(int s, uint32_t* decided, uint32_t* taken) const;

protected:
    friend class PathFinder;
    // The choice of modes 2 and 3 at the node ahead.
    WRoadNavChoice ChooseNextMainRoad();
    // The choice of mode 1: lane discipline, by the heading or at random among the offered turns.
    WRoadNavChoice ChooseNextTraffic(const bVector3& heading);
    // The choice of modes 4 and 5 (may switch a mode-5 navigator whose path ends to mode 4).
    WRoadNavChoice ChooseNextHeading(const bVector3& heading, bool option);
    // The lane rank of the navigator from the inside, among the traffic lanes of its travel side
    // at the node ahead.
    int LaneRank() const;
    // Whether a barrier on the segment stops this navigator in its branch mode.
    bool BarrierBlocks(const RoadSegment& s) const;
    // One advance step without cookies.
    void Step(float distance, const bVector3& heading, bool option);
    // Rebuilds the lane curve from the offsets at the node behind and the node ahead.
    void BuildCurves(float offsetBehind, float offsetAhead);
    // Rebuilds it starting at the given point (a continuing choice).
    void BuildCurvesFrom(const bVector3& start, float offsetAhead);
    void UpdateFrame();
    // In the traffic lane whose offset at t lies nearest the offset (the lane's own offsets at its
    // two ends); false without a traffic lane of the travel side.
    bool SnapToTrafficLane(float offset);
    // The lane point at the end of the current segment behind (0) or ahead (1) with the offset.
    bVector3 LanePoint(int segment, uint8_t direction, int endAhead, float offset) const;
    void EmptyTrail() { ResetCookieTrail(); }
    // The corridor edge offsets, relative to the lane offset x, at a segment end (0 behind,
    // 1 ahead) of the current segment.
    void EdgeOffsets(int endAhead, float x, float* left, float* right) const;
    // The lane offset x at the segment end kept 0.1 m inside the corridor while the trail is on;
    // `edges` receives the edge offsets relative to the returned offset.
    float ClampToCorridor(int endAhead, float x, float* edges) const;
    // Installs an external trail buffer (not freed by the navigator).
    void UseTrailBuffer(WRoadCookieTrail* buffer);
    // Narrows the working cookies from `cur` on beside the AI's avoidable objects.
    void AvoidObstacles(WRoadCookie* work, int count, int cur);

    bool mValid = false;
    bool mStuck = false;
    bool mFollowRoute = false;
    bool mAskRaceStatus = false;
    bool mRouteOnly = false;
    bool mAvoidRestricted = false;
    bool mAvoidMismatch = false;
    bool mAvoidLinksOnPlacement = false;
    bool mAvoidZones = false;
    bool mTrailOn = false;
    int mNavMode = kNavStill;
    int mBranchMode = 1;
    int mLaneClass = 0;
    float mWidth = 1.0f;
    float mHalfWidthFactor = 0.5f;
    uint8_t mDirection = 0;
    uint8_t mLaneChangeRequest = 0;
    int mSegment = 0;
    float mT = 0.0f;
    float mCurvature = 0.0f;
    bVector3 mPosition{};
    bVector3 mForward{};
    bVector3 mLaneStart{}, mLaneEnd{}, mLaneStartHandle{}, mLaneEndHandle{};
    float mLaneEndOffset = 0.0f; // the lane offset the lane-centre curve ends at (after the corridor's clamp)
    bCubicSegment mLaneCurve;
    bool mCurved = false;
    int mLaneIndex = 0;
    float mLaneOffset = 0.0f;
    float mBlendStart = 0.0f, mBlendTarget = 0.0f, mBlendLength = 0.0f, mBlendProgress = 0.0f;
    int mPathGoal = -1;
    float mPathGoalT = 0.0f;
    bool mForbidUTurn = false;
    float mCookieSpacing = kCookieSpacing;
    bool mForkByHeading = false;
    std::unique_ptr<uint16_t[]> mPath; // allocated on first use
    std::unique_ptr<WRoadCookieTrail> mOwnedTrail; // allocated on first use
    WRoadCookieTrail* mTrail = nullptr;            // the owned trail or an embedded one
    int mCurrentCookie = 0;
    int mAvoidanceCount = 0;
    WRoadCookie mSample{}; // the corridor at the vehicle
    // Edge offsets relative to the lane offset at the node behind and the node ahead.
    float mEdgeBehind[2] = {-0.5f, 0.5f};
    float mEdgeAhead[2] = {-0.5f, 0.5f};
    bVector3 mLeftEdge{}, mRightEdge{};
    IVehicleAI* mVehicle = nullptr;
    float mSampleMargin = 0.0f;
    int mWindowStart = 0;
    bool mAvoidMode = false;
    bool mRoadCorner = false;
    bool mObstacleCorner = false;
    float mObstacleSpeed = 0.0f; // the avoidance memory: along-track speed of the nearest obstacle
    bVector3 mSteerTarget{}, mLookTarget{};
    bool mAvoidDistant = false;
    ObstacleAhead mObstacleAhead{};
    int mPathCount = 0;
    bool mStaging = false;
};

// A navigator with its cookie trail embedded: the trail is installed and switched on at
// construction.
class WRoadNavWithCookies : public WRoadNav {
public:
    WRoadNavWithCookies() { SetTrailBuffer(&mTrailBuffer); }
    ~WRoadNavWithCookies() override { UseTrailBuffer(nullptr); }
    void SetTrailBuffer(WRoadCookieTrail* buffer)
    {
        UseTrailBuffer(buffer);
        mTrailOn = buffer != nullptr;
    }

private:
    WRoadCookieTrail mTrailBuffer;
};
