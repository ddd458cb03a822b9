#pragma once
// AIRoadFinder: for a vehicle at `start` heading along `direction`, finds the road it is most
// plausibly on and the two points of the road network a near and a far distance ahead along it.
// It works on the road network's segments and nodes directly and uses navigators only to measure
// positions; one search lives on the caller's stack.
#include "game/core/math/bVector.h"

#include <cstdint>

class WRoadNav;

// A point on a road segment: `forward` runs from the segment's first node to its second, the
// fraction (0..1) is measured in the direction of travel, the lane offset is lateral.
struct AIRoadPosition {
    int16_t segment = -1;
    bool forward = true;
    float fraction = 0.0f;
    float laneOffset = 0.0f;
};

class AIRoadFinder {
public:
    // Walk steps and far-position evaluations allowed per search.
    static constexpr int kMaxWalkCalls = 32;
    static constexpr int kMaxEvaluations = 10;
    // Radius of the grid query for candidate segments around the start (m).
    static constexpr float kCandidateRadius = 25.0f;

    // `restricted`: only segments the searching vehicle may use (flag 0x8000 set, 0x80 clear).
    explicit AIRoadFinder(bool restricted);

    // Runs the search; true when a candidate's walk reached the far distance. On success the best
    // start, near and far positions hold the answer. The hint is the segment (and its direction
    // flag) the caller's navigator ahead stood on after the last search; -1 for none.
    bool Search(const bVector3& start, const bVector3& direction, float nearDistance, float farDistance,
                int16_t hintSegment, bool hintForward);

    const AIRoadPosition& GetBestStart() const { return mBestStart; }
    const AIRoadPosition& GetBestNear() const { return mBestNear; }
    const AIRoadPosition& GetBestFar() const { return mBestFar; }
    float GetBestScore() const { return mBestScore; }
    int GetWalkCalls() const { return mWalkCalls; }
    int GetEvaluations() const { return mEvaluations; }

    // Places `nav` at `position` (branch mode 0, road-access class 0, navigation mode 4) with
    // `reference` as the reference point. The first form passes the segment's packed up vector and
    // applies the position's stored lane offset, keeping the navigator's cookie setting; the second
    // applies the navigator's own lane offset for that point.
    static void PlaceNav(WRoadNav& nav, const AIRoadPosition& position, const bVector3& reference);
    static void PlaceNavOwnLane(WRoadNav& nav, const AIRoadPosition& position, const bVector3& reference);

private:
    struct Candidate;
    struct Scratch {
        AIRoadPosition nearPosition;
        AIRoadPosition start;
    };
    // Segments one search may step over in all its walks together: a walk is bounded even on a
    // cycle of zero-length segments.
    static constexpr int kMaxWalkSegments = 4096;

    void Walk(const AIRoadPosition& from, float nearLeft, float farLeft, bool costly);
    void Evaluate(const AIRoadPosition& far, bool costly);

    // The navigators of the running search (on Search's stack; null outside a search).
    WRoadNav* mFarNav = nullptr;
    WRoadNav* mNearNav = nullptr;
    int mWalkSegments = 0;

    bool mRestricted;
    float mBestScore;
    AIRoadPosition mBestStart, mBestNear, mBestFar;
    bVector3 mDirection{0.0f, 0.0f, 0.0f};
    bVector3 mNearPoint{0.0f, 0.0f, 0.0f}, mFarPoint{0.0f, 0.0f, 0.0f};
    int16_t mHintSegment = -1, mHintNeighbour = -1;
    float mNearRatio = 0.0f;
    Scratch mScratch;
    bVector3 mCandidatePoint{0.0f, 0.0f, 0.0f};
    float mCandidateScore = 0.0f;
    int mWalkCalls = 0;
    int mEvaluations = 0;
};
