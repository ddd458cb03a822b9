#pragma once
// The corridor planner's shared pieces: the working cookie array and the planned-line smoothing.
#include "game/world/WRoadCookie.h"

// The process's working copy of the trail (68 cookies, indexed like the trail).
WRoadCookie* WRoadCorridorWork();

// Moves the cookies' fractions (within [0, 1]) to reduce the bending of the polyline of planned
// points that starts at (x, z) heading along the unit (dx, dz): one relaxation pass, and with
// `fullSolve` a banded solve of each run of fractions strictly inside (0, 1).
void WRoadCorridorSmooth(WRoadCookie* cookies, int count, float x, float z, float dx, float dz, bool fullSolve);

// The gap planner: free lateral intervals per cookie (up to 68 sets of 15) and a best-first search
// for one interval per cookie whose consecutive choices overlap by more than 1 m. One instance for
// the process; its tables are fixed.
struct WRoadGapPlanner {
    static constexpr int kSets = kCookieCapacity;
    static constexpr int kIntervals = 15;
    static constexpr int kNodes = 128;
    static constexpr int kQueue = 16;

    struct Interval {
        float lo, hi;
    };
    struct Node {
        float score;
        uint8_t interval;
        uint8_t set;
        uint8_t parent; // 255 for none
        uint8_t visited;
    };

    float reference = 0.5f;
    int setCount = 0;
    Interval intervals[kSets][kIntervals];
    int intervalCount[kSets];
    Node nodes[kNodes];
    int nodeCount = 0;
    uint8_t queue[kQueue];
    int queueLength = 0;
    int largestQueue = 0;
    int largestNodeCount = 0;

    static WRoadGapPlanner& Get();
    // `sets` sets, each with no interval.
    void Prepare(int sets);
    void SetSingle(int set, float lo, float hi);
    // Removes [lo, hi] from the set's intervals (an interval may split in two; pieces beyond the
    // fifteenth are dropped).
    void Remove(int set, float lo, float hi);
    void Shift(int set, float by);
    // Chooses one interval per set, best first from the reference; false (no choice) when the
    // node or queue limit is reached or no chain exists. `chosen` receives the interval per set.
    bool Search(float referenceOffset, Interval* chosen);

private:
    bool Add(float score, int interval, int set, int parent);
};
