#pragma once
// The gameplay layer's answers to the data layer (its part of Seam<IGameplay>, which Gameplay
// inherits): the race database's events and their records, the event being played (race status,
// else mission status) and the game status, the hubs' game mode, the messaging mode and the career
// model's showroom unlocks; the player vehicles and the world's vehicle lists, the race status
// with its racer records; the ended event's parameters, the career game object's last award and
// the mission status. The driver skills the front end sets are kept here for the career. Questions
// whose owners are not reached yet (the race-now manager's offer, the pause states, the infraction costs, the player's pursuit, which belongs to the vehicle AI)
// keep their neutral answers.
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/datalink/DataLinkLiveWorld.h"

#include <array>

class IEventParameters;

class GameplayDataLink : public IGameplay {
public:
    static constexpr int kMaxVehicles = 64;

    // ---- the race database and the career model ----
    bool HasRaceDatabase() override;
    bool GetEvent(int32_t key, bool raceOnly, DALEventInfo* out) override;
    bool GetEventRecordFlags(int32_t key, uint32_t* flags) override;
    void ClearEventRecordFlags(int32_t key, uint32_t flags) override;
    int32_t RaceDatabaseState() override;
    bool RaceDatabaseHasCurrentEvent() override;
    bool IsShowroomKey(int32_t key) override;

    bool HasMissionStatus() override;
    int32_t GameplayStatusState() override;
    int32_t GameplayStatusLaps() override;
    int32_t RacerCount() override;
    int GetCurrentGameMode() override;
    bool HasCurrentActivity() override;
    bool IsOnlineMode() override;

    bool HasCareer() override;
    bool IsShowroomUnlocked(uint32_t nameHash) override;
    // The showroom number of the car's front-end attributes (keyed by its front-end key).
    bool CarShowroomNumber(uint32_t carKey, int32_t* showroom) override;
    float DriverSkill(int index) override;
    void SetDriverSkill(int index, float value) override;

    // ---- the race being driven ----
    int32_t PlayerVehicleCount() override;
    DALLiveVehicle* PlayerVehicle(int32_t index) override;
    int32_t VehicleListCount(int32_t list) override;
    const DALLiveVehicle* VehicleListEntry(int32_t list, int32_t index) override;
    const DALRaceStatusView* LiveRaceStatus() override;
    // The AI's two difficulty curves are the first two of the adaptive difficulty's class data
    // (the first for a positive bias, the second for a bias of 0 or below), evaluated clamped.
    float DifficultyCurveValue(bool positiveBias, float skill) override;
    // The race status's difficulty bias while the race has a race bonus (its difficulty record).
    bool RaceDifficulty(float* bias) override;
    // The world map opens over the first player's car while it is there and not wrecked.
    bool PlayerVehicleAllowsWorldMap() override;
    // The game status exists; its racer records are the race status's.
    bool HasGameStatus() override;
    const DALRacerView* GameStatusRacer(int32_t index) override;
    // The statistics listener adds the travel of the speed the tachometer shows.
    void ReportSpeed(float metresPerSecond) override;

    // ---- the ended event ----
    bool EventParameters(DALResultEvent* out) override;
    int32_t RaceType() override;
    bool IsOutRunOrBattle() override;
    // The local player won the race; dominated: won within the event's domination time.
    bool EventWon() override;
    bool EventDominated() override;
    bool HasCareerGame() override;
    // 1 the cash of the last award, 2 its bonus; the others are not kept by the career.
    float CareerFloat(int n) override;
    float AttribFloat4() override;
    float CareerCompletion() override;
    // The EventID of the mission status's event.
    const char* MissionEventName() override;

    // The data layer's view of an event's parameters (false for null).
    static bool Describe(IEventParameters* event, DALEventInfo* out);
    // The event of key `key`, -1 the one being played; raceOnly refuses missions.
    static IEventParameters* FindEvent(int32_t key, bool raceOnly);

private:
    float mDriverSkills[kDriverSkills] = {};
    std::array<DataLinkVehicle, kMaxVehicles> mPlayerVehicles;
    std::array<DataLinkVehicle, kMaxVehicles> mListVehicles;
    DataLinkRaceStatus mRaceStatus;
};
