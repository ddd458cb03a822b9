#pragma once
// The knockout tracker: lets the local player go on scoring after being knocked out of a knockout
// race. Every collision between the knocked-out local player and a racer still in the race earns
// points from the two cars' speeds, how nearly they head the same way, the hit racer's place and
// how far the leader has got; the points add up per lap of the leader and become the player's
// score, shown on the HUD at once. Contact with the same racer scores once per 5 seconds.
//
// The race status owns one; it listens for MNotifyCollision on the gameplay port while it lives.
#include "game/core/UCrc32.h"
#include "game/engine/events/PellianMessage.h"

#include <cstdint>

class GRaceStatus;
class ISimable;

// A collision between simulation objects, posted to the gameplay port by the physics layer's
// collision reports: kind 1 is a collision of two simulation objects.
struct MNotifyCollision : Pellian::Message {
    static constexpr uint32_t kType = UCrc32::Constant("MNotifyCollision");
    MNotifyCollision(int32_t kind, uint32_t first, uint32_t second)
        : Pellian::Message{kType, 0, sizeof(MNotifyCollision), 0}, fKind(kind), fFirst(first), fSecond(second)
    {
    }
    int32_t fKind;
    uint32_t fFirst;  // handle of the first object
    uint32_t fSecond; // handle of the second object
};
static_assert(sizeof(MNotifyCollision) == 28);

class GKnockoutTracker {
public:
    static constexpr int kEntries = 8;
    static constexpr int kLaps = 10;
    // Repeated contact with the last racer hit scores again only after this many seconds.
    static constexpr float kRepeatSeconds = 5.0f;
    // A racer whose flags hold all of these is knocked out.
    static constexpr uint32_t kKnockedOutFlags = 0x2u | 0x8u | 0x10u;
    // The flasher: the language key of the text above the points, and the flasher's style hash.
    static constexpr uint32_t kPointsTextKey = 0x881F8EFAu;
    static constexpr uint32_t kFlasherStyle = 0x9847B3E3u;
    static constexpr int kFlasherTextSize = 48;

    struct Entry {
        int racerIndex = 0;
        float lapPoints[kLaps] = {};
    };

    // Resets every entry and subscribes to MNotifyCollision on the gameplay port. `race` is the
    // owning race status (null: nothing is ever scored).
    explicit GKnockoutTracker(GRaceStatus* race);
    // Removes the handler.
    ~GKnockoutTracker();
    GKnockoutTracker(const GKnockoutTracker&) = delete;
    GKnockoutTracker& operator=(const GKnockoutTracker&) = delete;

    // No last hit (racer -1, time 0); entry i belongs to racer i with every lap's points 0. The
    // racers' scores are left as they are.
    void Reset();
    // The MNotifyCollision handler: a kind-1 collision of two racers of which exactly one is
    // knocked out scores for the knocked-out one.
    void OnCollision(const Pellian::Message& message);
    // Scores a hit of knocked-out racer a on racer b (see the file comment); only the first local
    // player scores.
    void ScoreCollision(int a, int b);
    // Adds to the lap's points (never below 0) and makes them the entry's racer's score; nothing
    // for a lap outside 0..9 or an entry outside 0..7.
    void AddLapPoints(int entry, int lap, float points);
    // Shows the text on the first local player's HUD when `vehicle` is null or that player's car.
    void ShowPointsFlasher(const char* text, ISimable* vehicle, int value);

    // The points of one hit: 10 x place factor x lap factor x (|s_b| x (F_a . F_b + 1.5) + |s_a|).
    static float Points(int place, int racerCount, int leaderLap, float speedA, float speedB, float headingDot);
    // By the hit racer's place 1..8 (0 elsewhere).
    static float PlaceFactor(int place);
    // By racer count + 1 - leader lap, 0..10 (0 elsewhere and for a leader lap above 9).
    static float LapFactor(int racerCount, int leaderLap);

    int GetLastHitRacer() const { return mLastHitRacer; }
    float GetLastHitTime() const { return mLastHitTime; }
    const Entry& GetEntry(int i) const { return mEntries[i]; }
    uint32_t GetHandlerId() const { return mHandler; }

    // The simulated time the tracker reads (seconds); null restores Sim::GetTime.
    using Clock = float (*)();
    static void SetClock(Clock clock);

private:
    static float Now();

    GRaceStatus* mRace;
    int mLastHitRacer = -1;
    float mLastHitTime = 0.0f;
    Entry mEntries[kEntries];
    uint32_t mHandler = 0;
};
