#pragma once
// The race route: the legs between the event's start, checkpoints and finish, found over the road
// network; the distance of every route node from the start; the route's segments; the shortcut
// tables with their fairness scales; the speed traps on the route; and the route flags. From a
// racer's place on the road it gives the racer's lap and race percentages.
//
// Limits: 34 legs, 32 shortcut table indexes, 16 speed traps. An event beyond them keeps what
// fits and the rest is ignored with route flag bit 0 set.
#include "game/core/math/bVector.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

class IEventParameters;
class GRuntimeInstance;

constexpr int kRaceMaxLegs = 34;
constexpr int kRaceMaxShortcuts = 32;
constexpr int kRaceMaxSpeedTraps = 16;
constexpr int kRaceNoShortcut = 255;

enum GRaceRouteFlag : int {
    kRouteBroken = 0x1,       // a leg has no road route, or the event does not fit the limits
    kRouteLapWrapFork = 0x2,  // a fork was found on the lap-wrap leg of a circuit
    kRouteOffNetwork = 0x8,   // the network has a shortcut road that is not on the route
};

struct GRaceRoutePoint {
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 0.0f};
};

// What the route is built from.
struct GRaceRouteInput {
    bool hasFinish = false; // the track layout names a finish trigger: otherwise nothing is built
    GRaceRoutePoint start;
    std::vector<GRaceRoutePoint> checkpoints;
    GRaceRoutePoint finish;
    bool looping = false;
    int numLaps = 1;
    bool shortcutsRevealed = false; // career play in a boss race
    bool highwayBattle = false;
    // Read from the event parameters (careerPlay: the race status's play mode is 3).
    static GRaceRouteInput From(IEventParameters* parameters, bool careerPlay);
};

// One entry of the shortcut tables.
struct GRaceShortcut {
    int16_t id = -1; // the road of the shortcut, -1 when empty
    uint8_t revealed = 1;
    uint8_t behindFork = 0;
    int linked = kRaceNoShortcut;
    uint8_t marked = 0;
    uint8_t approached = 0;
};

class GRaceRoute {
public:
    GRaceRoute();

    // The shortcut id of a road segment of the network: its road when that road is one of the
    // race's shortcut roads, else -1; false when the network has no such segment.
    static bool SegmentShortcutId(int segment, int16_t* id);
    // The fork node of a route segment: the node ahead of it along the route when three or more
    // segments meet there; otherwise its node 1 when the route runs towards node 0 and three or
    // more meet there; -1 when it has none.
    static int ForkNodeOf(int segment);
    // A shortcut entrance at the node: a race-route segment whose road is a shortcut's bypass road
    // (flag 0x0800), the road a shortcut entry is named by; with `unblockedOnly` only one the
    // network does not block from the node, and with `inTableOf` only one whose road is in that
    // route's shortcut table. -1 when there is none.
    static int FindEntranceAt(int node, bool unblockedOnly, const GRaceRoute* inTableOf = nullptr);

    // Clears the route, the tables and the flags; resets the road network's route marks.
    void Clear();
    void ResetShortcutTables();
    // Builds the route (nothing without a finish).
    void Build(const GRaceRouteInput& input);
    // Takes the leg lengths as given (leg 0 first; for a circuit the last is the lap-wrap leg) and
    // computes the lengths; legs past 34 are ignored (route flag bit 0).
    void SetLegs(const float* lengths, int count, bool looping, int numLaps);
    // Collects the speed traps: at most 16 are kept, the rest set route flag bit 0.
    void SetSpeedTraps(const std::vector<GRuntimeInstance*>& traps);

    // ---- route queries ----
    int GetNumLegs() const { return mLegCount; }
    bool IsLooping() const { return mLooping; }
    int GetNumLaps() const { return mNumLaps; }
    float GetRaceLength() const { return mRaceLength; }
    float GetFirstLapLength() const { return mFirstLapLength; }
    float GetLapLength() const { return mLapLength; }
    float GetLapLengthFor(bool laterLap) const { return laterLap ? mLapLength : mFirstLapLength; }
    // Leg 0 with lap > 0 gives the lap-wrap leg's length; 0 outside the legs.
    float GetLegLength(int leg, int lap) const;
    float GetRawLegLength(int leg) const;
    // Sum of GetLegLength(i, 1) for legs 0..leg-1.
    float GetDistanceToLeg(int leg) const;
    bool GetNodeDistance(int node, float* out) const;
    void SetNodeDistance(int node, float distance) { mNodeDistance[uint16_t(node)] = distance; }
    bool IsRouteSegment(int segment) const { return mSegments.count(uint16_t(segment)) != 0; }
    size_t GetRouteSegmentCount() const { return mSegments.size(); }
    int GetRouteFlags() const { return mFlags; }
    bool IsRouteBroken() const { return (mFlags & kRouteBroken) != 0; }
    bool IsRouteOffNetwork() const { return (mFlags & kRouteOffNetwork) != 0; }

    // ---- shortcut tables (indexes from 32 answer the defaults) ----
    bool IsShortcutRevealed(int index) const;
    void RevealShortcut(int index);
    bool IsShortcutBehindFork(int index) const;
    int GetLinkedShortcut(int index) const;
    int FindShortcut(int16_t id) const;
    bool IsShortcutMarked(int index) const;
    void MarkShortcut(int index);
    bool IsShortcutApproached(int index) const;
    void SetShortcutApproached(int index);
    int GetLastShortcut() const { return mLastShortcut; }
    const GRaceShortcut& GetShortcutEntry(int index) const { return mShortcuts[index & 31]; }

    // ---- speed traps ----
    int GetNumSpeedTraps() const { return int(mSpeedTraps.size()); }
    GRuntimeInstance* GetSpeedTrap(int i) const;

    // ---- progress ----
    // The route distance at t (0..1 from the node behind) on a segment travelled towards
    // `towardsNode1`; false when either node has no distance.
    bool RouteDistanceAt(int segment, bool towardsNode1, float t, float* out) const;
    // The route distance of a car standing at `at` whose nearest route segment is `segment` (t as
    // above). Near a corner of the route (a node joining two straight route segments at an angle)
    // the distances measured along the two segments are blended, so a car run wide or turned round
    // inside the corner reads a distance that moves with it as it crosses from one segment's side
    // to the other's, instead of jumping by the two distances to the corner.
    bool RouteDistanceNear(int segment, bool towardsNode1, float t, const bVector3& at, float* out) const;
    // The distance remaining in leg `leg` of lap `lap` (laps completed) for a racer at route
    // distance x: the whole leg when x lies before it, 0 when past its end.
    float DistanceRemainingInLeg(float x, int leg, int lap) const;
    // Lap and race percent (0..100) of a racer on `leg` of lap `lap` with `remaining` metres left
    // in that leg; false (nothing written) when the race has no length or nothing remains.
    bool ComputePercents(int lap, int leg, float remaining, float* lapPercent, float* racePercent) const;
    // How far a racer at route distance x has driven past the end of its leg `leg` without the
    // checkpoint (or the finish line) that ends it: 0 when it is still in the leg, or behind the
    // finish line as on a circuit's grid.
    float DistancePastLeg(float x, int leg) const;

private:
    // The sum of the lengths of legs 0 to `leg` (its end on a point-to-point route).
    float LegsEnd(int leg) const;
    struct Path {
        std::vector<int> segments; // in travel order
        std::vector<uint8_t> towardsNode1;
        float length = 0.0f;
        float behindStart = 0.0f; // part of the first segment behind the start point
        std::set<int16_t> shortcutIds;
    };
    // One leg from a to b; D the distance before it, W the lap-wrap length (leg 0 of a circuit).
    float BuildLeg(const GRaceRoutePoint& a, const GRaceRoutePoint& b, float before, float wrap, bool lapWrapLeg,
                   bool closingLeg);
    // The shortest path from the start point to the goal point avoiding the forbidden shortcut
    // branches (bit i: table index i); `branch` receives the first further shortcut branch it
    // takes (255 for none). False when there is none.
    bool Search(int startSegment, bool towardsNode1, float startT, int goalSegment, float goalT, uint32_t forbidden,
                Path* out, int* branch) const;
    void AddPathSegments(const Path& path);
    void AssignNodeDistances(const Path& path, float before, float wrap, bool closingLeg, float legLength);
    void FairShortcuts(std::vector<Path>& paths);
    void ExtendPointToPoint(const GRaceRoutePoint& start, const GRaceRoutePoint& finish);
    void BuildShortcutTable(bool revealed);
    void LinkShortcutPairs();
    void WalkHighwayBattle(const GRaceRoutePoint& start);
    void ComputeLengths();

    int mLegCount = 0;
    float mLegs[kRaceMaxLegs] = {};
    float mRaceLength = 0.0f;
    float mFirstLapLength = 0.0f;
    float mLapLength = 0.0f;
    bool mLooping = false;
    int mNumLaps = 1;
    int mNumCheckpoints = 0;
    std::set<uint16_t> mSegments;
    std::map<uint16_t, float> mNodeDistance;
    int mFlags = 0;
    GRaceShortcut mShortcuts[kRaceMaxShortcuts];
    int mLastShortcut = kRaceNoShortcut;
    std::vector<GRuntimeInstance*> mSpeedTraps;
};
