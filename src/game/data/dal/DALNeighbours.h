#pragma once
// What the data-access interfaces ask of the gameplay layer and of the front end. Reached through
// Seam<IDALGameplay> and Seam<IDALFrontEnd>; the methods below are the stand-ins used while those
// layers do not answer the data layer: no race database, no race, no career model, no texts.
#include "game/engine/Seam.h"

#include <cstdint>

// One event as the event values see it (the race database's parameters of an event or mission).
struct DALEventInfo {
    static constexpr int kNameCapacity = 64;
    bool isMission = false;
    int32_t raceType = -1;       // GRaceParameters::GetRaceType (0..11); -1 for a mission
    int32_t eventKind = 0;       // GRaceParameters::GetEventKind (2 = challenge)
    bool lapped = false;
    int32_t numLaps = 0;
    float totalLength = 0.0f;    // metres, laps included
    bool hasFloat1971712065 = false;
    float float1971712065 = 0.0f;
    bool flag1788505947 = false;
    bool flag239599203 = false;
    bool flag957933705 = false;
    int32_t value8 = 0;
    int32_t value14 = -1;
    uint32_t value28 = 0;
    char value28Text[kNameCapacity] = {}; // value 28 as the text the "_LC" name key is made of
    char name[kNameCapacity] = {}; // value 7: the event's (or mission's) name
};

// What the race-now manager offers the player.
struct DALOfferedEvent {
    enum Kind : int32_t { kNone = 0, kMission = 1, kRace = 2, kShowroom = 3 };
    int32_t kind = kNone;
    int32_t raceType = 0;
    uint32_t value28 = 0;
    char showroomName[64] = {};
};

class IDALGameplay {
public:
    static constexpr const char* kSubsystem = "gameplay (data layer)";
    virtual ~IDALGameplay() = default;

    // ---- race database ----
    virtual bool HasRaceDatabase() { return false; }
    // The event `key` (-1: the event being played: the gameplay status's, else the mission
    // status's); raceOnly refuses missions (GetRaceParameters). False when there is none.
    virtual bool GetEvent(int32_t key, bool raceOnly, DALEventInfo* out) { (void)key, (void)raceOnly, (void)out; return false; }
    // The race database's record of an event: its flags (false without a record), clearing flags.
    virtual bool GetEventRecordFlags(int32_t key, uint32_t* flags) { (void)key, (void)flags; return false; }
    virtual void ClearEventRecordFlags(int32_t key, uint32_t flags) { (void)key, (void)flags; }
    // The race database's current state (used when there is no gameplay status).
    virtual int32_t RaceDatabaseState() { return 0; }
    // A key known to the career's showroom list ("rk3_career/showrooms").
    virtual bool IsShowroomKey(int32_t key) { (void)key; return false; }
    virtual DALOfferedEvent OfferedEvent() { return DALOfferedEvent{}; }

    // ---- what runs now ----
    virtual bool HasGameplayStatus() { return false; }
    virtual bool HasMissionStatus() { return false; }
    virtual int32_t GameplayStatusState() { return 0; }  // 3 = in an event
    virtual int32_t GameplayStatusMode() { return 0; }
    virtual int32_t GameplayStatusLaps() { return 0; }
    virtual int32_t RacerCount() { return 0; }
    // GActivity::GetCurrentGameMode; false without an activity.
    virtual bool ActivityGameMode(int32_t* mode) { (void)mode; return false; }
    virtual bool IsOnlineMode() { return false; }
    virtual bool IsOnlineGameActive() { return false; }
    virtual bool OnlineGameHasRoom() { return false; }
    // The pause-state object's slot-11 flag; false without the object.
    virtual bool PauseStateFlag(int32_t* flag) { (void)flag; return false; }

    // ---- career model ----
    virtual bool HasCareer() { return false; }
    virtual bool IsShowroomUnlocked(uint32_t nameHash) { (void)nameHash; return false; }
    // List 6: whether it has an entry, and entry 0's name (null without one).
    virtual bool CareerList6HasEntry() { return false; }
    virtual const char* CareerList6Name() { return nullptr; }
    static constexpr int kDriverSkills = 11;
    virtual float DriverSkill(int index) { (void)index; return 0.0f; }
    virtual void SetDriverSkill(int index, float value) { (void)index, (void)value; }
    virtual int32_t SkillRewardLevel(int index) { (void)index; return 0; }
    // The showroom number (0..6) of the car whose front-end attributes have key `carKey`; false
    // when the car has none.
    virtual bool CarShowroomNumber(uint32_t carKey, int32_t* showroom) { (void)carKey, (void)showroom; return false; }
    // The integer cost of the attribute collection named `collection` ("infraction_speeding", ...);
    // false when the collection is absent.
    virtual bool InfractionCost(const char* collection, int32_t* cost) { (void)collection, (void)cost; return false; }
};

class IDALFrontEnd {
public:
    static constexpr const char* kSubsystem = "front end (data layer)";
    virtual ~IDALFrontEnd() = default;

    // FEStateManager::DispatchMessage on the front-end manager.
    virtual int32_t DispatchMessage(int32_t message) { (void)message; return 0; }
    // FELocalizer::GetString: the text of a language key (never null).
    virtual const char* GetString(uint32_t key) { (void)key; return ""; }
};

// The GameMode global (3 in the front end, 6 while driving in the world).
int32_t DALGameMode();
// FEngHashPrintf: the bStringHash of the text formatted with one string argument (256 bytes).
uint32_t DALHashPrintf(const char* format, const char* value);
// The career layer's version hook for the game database (stand-in until the career model installs
// its own): whatever version a loaded database holds, the shipped database is reloaded.
void DALCareerVersionHook(int foundVersion, int wantedVersion, bool* reload);
