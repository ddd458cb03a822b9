#pragma once
// The gameplay layer as the data layer's event and career values ask for it (Seam<IDALGameplay>):
// the race database's events and their records, the event being played (race status, else mission
// status) and the game status, the hubs' game mode, the messaging mode and the career model's
// showroom unlocks. The driver skills the front end sets are kept here for the career. Questions
// whose owners are not reached yet (the race-now manager's offer, the pause states, the showroom
// number of a car, the infraction costs) keep their neutral answers.
#include "game/data/dal/DALNeighbours.h"

class IEventParameters;

class DataLinkGameplay : public IDALGameplay {
public:
    bool HasRaceDatabase() override;
    bool GetEvent(int32_t key, bool raceOnly, DALEventInfo* out) override;
    bool GetEventRecordFlags(int32_t key, uint32_t* flags) override;
    void ClearEventRecordFlags(int32_t key, uint32_t flags) override;
    int32_t RaceDatabaseState() override;
    bool IsShowroomKey(int32_t key) override;

    bool HasGameplayStatus() override;
    bool HasMissionStatus() override;
    int32_t GameplayStatusState() override;
    int32_t GameplayStatusLaps() override;
    int32_t RacerCount() override;
    bool ActivityGameMode(int32_t* mode) override;
    bool IsOnlineMode() override;

    bool HasCareer() override;
    bool IsShowroomUnlocked(uint32_t nameHash) override;
    float DriverSkill(int index) override;
    void SetDriverSkill(int index, float value) override;

    // The data layer's view of an event's parameters (false for null).
    static bool Describe(IEventParameters* event, DALEventInfo* out);
    // The event of key `key`, -1 the one being played; raceOnly refuses missions.
    static IEventParameters* FindEvent(int32_t key, bool raceOnly);

    // Installs the object behind the seam (null: the default).
    static void Install(DataLinkGameplay* gameplay);

private:
    float mDriverSkills[kDriverSkills] = {};
};
