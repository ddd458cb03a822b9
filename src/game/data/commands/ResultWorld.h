#pragma once
// What the post-race, pursuit and cops-and-robbers result commands read of the ended event beyond
// the race status and its racer records (those come through Seam<IDALLiveWorld>): the event
// parameters, the race status's outcome slots, the career game object, the gameplay system
// manager, the mission status, the current event object, the cops-and-robbers statistics and the
// opponent manager. The data layer links no gameplay, so it reaches them through
// Seam<IDALResultWorld>; each method below is the neutral answer used while nothing is installed.
// The owner is the gameplay layer (GRaceStatus, GRK3Game, GMissionStatus, GEvent, the
// cops-and-robbers statistics and the opponent manager); the driver-skill snapshot is the front
// end's.
#include "game/engine/Seam.h"

#include <cstdint>

class DALRacerView;

// The event parameters of the race status (its slot 8).
struct DALResultEvent {
    const char* name = "";       // slot 7
    uint32_t key = 0;            // slot 8
    float dominationTime = 0.0f; // slot 30
    int32_t timeValue = 0;       // the integer time value (a challenge's time limit)
    float target = 0.0f;         // the target float (a challenge's target)
};

// One opponent of the opponent manager, as the match result sees it.
struct DALResultOpponent {
    const char* name = "";
    int32_t team = 0;            // 1 or 2
    int32_t state = 0;           // 4: gone
    bool localHuman = false;     // has GILocalHumanOpponent
    float legScore[2] = {};      // the cops-and-robbers statistics' scores for legs 0 and 1
    bool hasCarName = false;     // a preset ride or a player car record gives its car
    uint32_t carNameKey = 0;     // display-name key of that car
};

// One racer of a cops-and-robbers leg.
struct DALResultLegRacer {
    const char* name = "";
    float score = 0.0f;          // its leg score
    int32_t team = 0;
    bool localPlayer = false;
};

// The racer record of the local human opponent in a cops-and-robbers leg.
struct DALResultLocalRacer {
    int32_t firstCounter = 0;    // reported as "nob"
    int32_t secondCounter = 0;   // reported as "nod"
    float topSpeed = 0.0f;       // m/s
};

class IDALResultWorld {
public:
    static constexpr const char* kSubsystem = "gameplay (result commands)";
    static constexpr int kDriverSkills = 11;
    virtual ~IDALResultWorld() = default;

    // ---- the race status beyond its racer records ----
    virtual bool EventParameters(DALResultEvent* out) { (void)out; return false; }
    virtual int32_t RaceType() { return -1; }            // slot 7
    virtual bool IsOutRunOrBattle() { return false; }    // slot 69
    virtual bool EventWon() { return false; }            // slot 140
    virtual bool EventDominated() { return false; }      // slot 141
    // A float of a racer record (copied as the player's racer value).
    virtual float RacerValue(const DALRacerView* racer) { (void)racer; return 0.0f; }
    // Whether a racer's opponent object is a human opponent (GIHumanOpponent) and a float of its
    // event record.
    virtual bool IsHumanOpponent(const DALRacerView* racer) { (void)racer; return false; }
    virtual float EventRecordValue(const DALRacerView* racer) { (void)racer; return 0.0f; }

    // ---- the gameplay system manager (slots 5 and 6) ----
    virtual bool HasSystemManager() { return false; }
    virtual float StylePoints() { return 0.0f; }
    virtual float CostToState() { return 0.0f; }

    // ---- the career game object (GRK3Game) ----
    virtual bool HasCareerGame() { return false; }
    // Reward float 1..5 of the last event.
    virtual float CareerFloat(int n) { (void)n; return 0.0f; }
    virtual float AttribFloat4() { return 0.0f; }        // GRK3Game::GetAttribFloat4
    virtual float StoredLevel() { return 0.0f; }
    virtual float DriverSkill(int index) { (void)index; return 0.0f; }
    // The front end's driver-skill snapshot (eleven floats).
    virtual float SkillSnapshot(int index) { (void)index; return 0.0f; }

    // ---- the mission status ----
    virtual bool HasMissionStatus() { return false; }
    virtual void NotifyMission() {}                      // slot 1
    virtual int32_t MissionState() { return 0; }         // slot 4
    virtual const char* MissionEventName() { return ""; }

    // ---- the current event object and the cops-and-robbers statistics ----
    virtual int32_t CurrentEventCount() { return 0; }    // GEvent's count field
    virtual bool CopsAndRobbersActive() { return false; }
    virtual int32_t CopsAndRobbersLegCount() { return 0; }
    virtual int32_t CopsAndRobbersCounter() { return 0; }
    virtual float TeamScore(int32_t team, int32_t leg) { (void)team, (void)leg; return 0.0f; }
    // The racers of the leg (the race status's racer count) and the local human opponent's record.
    virtual int32_t LegRacerCount() { return 0; }
    virtual bool LegRacer(int32_t index, DALResultLegRacer* out) { (void)index, (void)out; return false; }
    virtual bool LocalHumanRacer(DALResultLocalRacer* out) { (void)out; return false; }

    // ---- the opponent manager ----
    virtual bool HasOpponentManager() { return false; }
    virtual int32_t OpponentCount() { return 0; }
    virtual bool Opponent(int32_t index, DALResultOpponent* out) { (void)index, (void)out; return false; }
};
