#pragma once
// The road-network survey: finds points on the road network where a new vehicle can appear out of
// the player's sight, some 200-250 m ahead of or behind the player's direction of travel, on a
// drivable lane, heading along the road and on solid ground. The answer is a road navigator
// standing on the point, in the lane chosen for it.
//
// AISurveyor is the abstract surveyor; AIRandomSurveyor aims at random points around the player's
// direction of travel; AISurveyManager is the simulation activity that owns a surveyor and hands
// it a per-tick update. The traffic manager owns the survey manager and asks its surveyor for
// spawn points. "The player" is the first local player (player list 1) and its car that player's
// simable with the car's rigid body. Main thread only.
#include "game/core/math/bVector.h"
#include "game/engine/sim/SimActivity.h"
#include "game/world/WRoadNav.h"

#include <cstdint>
#include <memory>

class AISurveyor {
public:
    // Where a spawn point goes and which way the vehicle on it heads.
    enum SpawnKind : int {
        kSpawnAheadMixed = 1,    // ahead; away from the player one time in three, else towards
        kSpawnAheadSameWay = 2,  // ahead, heading away from the player (the player's way)
        kSpawnAheadOncoming = 3, // ahead, heading towards the player (also every unknown kind)
        kSpawnBehind = 4,        // behind, heading in the player's direction of travel
    };

    AISurveyor() = default;
    virtual ~AISurveyor() = default;
    AISurveyor(const AISurveyor&) = delete;
    AISurveyor& operator=(const AISurveyor&) = delete;

    // Per-tick work (the survey manager's task, with the time since the last run); none here.
    virtual void Update(float dt) { (void)dt; }
    // The navigator while it stands on an accepted spawn point, else null.
    virtual WRoadNav* GetLastSpawnNav() { return mValid ? &mNav : nullptr; }
    // The navigator placed on a new spawn point of the kind, `distance` metres from the player
    // (0 or less: the surveyor's own range), or null when no point was found this time.
    virtual WRoadNav* GetSpawnNav(int kind, float distance) = 0;
    // Forgets the current point.
    virtual void Reset() = 0;
    // The least distance from the player at which a spawn point is accepted (m).
    virtual float GetMinSpawnDistance() const { return 0.0f; }

    bool IsValid() const { return mValid; }
    const WRoadNav& GetNav() const { return mNav; }

protected:
    bool mValid = false; // the navigator stands on an accepted spawn point
    WRoadNav mNav;       // placed on the candidate points
};

class AIRandomSurveyor final : public AISurveyor {
public:
    static constexpr float kMinSpawnDistance = 195.0f;
    // The default range: 225 m, give or take up to 25 m.
    static constexpr float kRangeMiddle = 225.0f;
    static constexpr float kRangeSpread = 25.0f;
    // Below this speed (m/s) the car's forward axis gives the direction of travel, not its velocity.
    static constexpr float kStandingSpeed = 3.0f;
    // The aim is turned by up to the spread either way: 45 degrees standing, narrowing with the
    // horizontal speed to 15 degrees from 54 m/s on.
    static constexpr float kNarrowSpreadSpeed = 54.0f;
    static constexpr float kNarrowSpread = 15.0f;
    static constexpr float kSpreadWidening = 30.0f;

    // Starts reset: no point, the navigator refusing restricted segments (flag 0x2).
    AIRandomSurveyor();

    // Aims at p + d x range with d the player's direction of travel (reversed behind), turned at
    // random within the spread, and places the navigator on the road nearest that point. A point
    // that snapped to a road nearer than the least spawn distance is aimed at once more through
    // that road point; a second short result fails.
    WRoadNav* GetSpawnNav(int kind, float distance) override;
    // No point; the navigator reset and refusing restricted segments (flag 0x2).
    void Reset() override;
    float GetMinSpawnDistance() const override { return kMinSpawnDistance; }

    // Places the navigator on the road nearest `point` for `heading` and validates the placement;
    // answers whether it passed. `tooClose` tells whether the navigator's point lies within the
    // least spawn distance of `player`.
    bool TryPlace(const bVector3& point, const bVector3& heading, const bVector3& player, bool* tooClose);
    // Clears the point and accepts the placement when the navigator is placed, its segment takes a
    // random traffic lane in its direction (not a junction link, restricted or one-way segment),
    // the race allows spawns there and there is ground at the point; answers the result.
    bool Validate();
};

class AISurveyManager final : public Sim::Activity {
public:
    static constexpr int32_t kTaskPhase = 11;
    static constexpr float kTaskRate = 1.0f;
    static constexpr float kTaskOffset = 0.5f;

    // A manager with a reset random surveyor and its update task; null when the activity table is
    // full.
    static AISurveyManager* Create();
    // Removes the task; the surveyor goes with the manager.
    ~AISurveyManager() override;

    // Its own task updates the surveyor with the time since the task's last run and answers true;
    // other tasks answer false.
    bool OnTask(int32_t task, float dt) override;

    AISurveyor* GetSurveyor() const { return mSurveyor.get(); }
    int32_t TaskHandle() const { return mTask; }

private:
    AISurveyManager();

    int32_t mTask = 0;
    std::unique_ptr<AISurveyor> mSurveyor;
};
