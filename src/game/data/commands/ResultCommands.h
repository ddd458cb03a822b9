#pragma once
// The post-race commands: the post-race screen runs one of them when an event ends and reads its
// fields while the race objects are torn down. Each copies what it needs out of the race status
// and its racer records (Seam<IGameplay>), the event, career and gameplay objects
// (Seam<IGameplay>) and the player car database, and, in an online event (value 3025), sends
// its leaderboard report (Seam<IOnline>). Names are copied into the command, so they stay
// readable after the racers are gone.
#include "game/data/dal/DLCommandObject.h"

#include <cstdint>

class DALRacerView;

namespace FE {

// Race-type numbers of the gameplay race-type table.
enum PostRaceType : int32_t {
    kRaceNone = -1,
    kRaceP2P = 0,
    kRaceCircuit = 1,
    kRaceCheckpoint = 2,
    kRaceCopsAndRobbers = 3,
    kRaceOutRun = 4,
    kRaceHighwayBattle = 5,
    kRaceChallenge = 6,
    kRaceChallengeBounty = 7,
    kRaceChallengeCopTakeout = 8,
    kRaceChallengeEscape = 9,
    kRaceMission = 10,
    kRaceShop = 11,
    kRaceNotSupported = 12,
};

constexpr int kResultNameCapacity = 64;

// The protocol of every post-race command: Execute gathers the event, the results, the career
// values and the standings (slots 3 to 6), then, in an online event, reports (slot 7).
class BasePostRaceCommand : public DLCommandObject {
public:
    void Execute() final;

    virtual void GatherEvent() {}      // slot 3
    virtual void GatherResults() {}    // slot 4
    virtual void GatherCareer() {}     // slot 5
    virtual void GatherStandings() {}  // slot 6
    virtual void ReportOnline() {}     // slot 7
};

struct PostRaceStanding {
    int32_t position = 0;
    char name[kResultNameCapacity] = {};
    float raceTime = 0.0f;
    uint8_t isPlayer = 0;
    uint8_t out = 1;
};

class RaceCommand : public BasePostRaceCommand {
public:
    static constexpr int kStandings = 8;

    void GatherEvent() override;
    void GatherResults() override;
    void GatherCareer() override;
    void GatherStandings() override;

    // The screen's accessors (slots 8 to 17); a standing index outside 0..7 reads the defaults.
    virtual const char* GetPlayerName() const { return playerName; }
    virtual int32_t GetPlayerPosition() const { return playerPosition; }
    virtual float GetRaceTime() const { return raceTime; }
    virtual float GetPlayerRacerValue() const { return playerRacerValue; }
    virtual int32_t GetRacerCount() const { return racerCount; }
    virtual int32_t GetStandingPosition(int i) const { return Standing(i).position; }
    virtual const char* GetStandingName(int i) const { return Standing(i).name; }
    virtual float GetStandingTime(int i) const { return Standing(i).raceTime; }
    virtual uint8_t GetStandingOut(int i) const { return Standing(i).out; }
    virtual uint8_t GetStandingIsPlayer(int i) const { return Standing(i).isPlayer; }

    int32_t reserved0 = 0;
    int32_t playerPosition = 0;
    float playerRacerValue = 0.0f;
    char eventName[kResultNameCapacity] = {};
    uint32_t eventKey = 0;
    uint32_t carNameKey = 0;
    char playerName[kResultNameCapacity] = {};
    uint8_t playerOut = 0;
    uint8_t reserved1 = 0;
    uint8_t won = 0;
    uint8_t reserved2 = 0;
    float averageSpeed = 0.0f;
    float topSpeed = 0.0f;
    float bestLap = 0.0f;
    float raceTime = 0.0f;
    float dominationTime = 0.0f;
    float costToState = 0.0f;
    float stylePoints = 0.0f;
    float careerFloat4 = 0.0f;
    float bountyAwarded = 0.0f;
    float careerValue4 = 0.0f;
    float cashEarned = 0.0f;
    float careerValue3 = 0.0f;
    float extraCash = 0.0f;
    uint8_t skillsChanged = 0;
    int32_t racerCount = 0;
    PostRaceStanding standings[kStandings];

    // The player's racer record (GetRacerInfo of the first player vehicle); null without one.
    static const DALRacerView* PlayerRacer();

protected:
    // The event-score report of the race variants.
    void ReportEventScore();

private:
    const PostRaceStanding& Standing(int i) const;
};

class CircuitCommand final : public RaceCommand {
public:
    void GatherResults() override;
    void ReportOnline() override { ReportEventScore(); }

    float lapTimes[4] = {};
    float zeroValue = 0.0f;
    float circuitValue = 0.0f;
    float circuitRaceTime = 0.0f;
};

class CheckpointCommand final : public RaceCommand {
public:
    CheckpointCommand();
    ~CheckpointCommand() override;
    void GatherResults() override;
    void ReportOnline() override { ReportEventScore(); }

    int32_t checkpointCount = 0;
    float* checkpointTimes = nullptr;
    float zeroValue = 0.0f;
};

class OnlineRaceCommand final : public RaceCommand {
public:
    void ReportOnline() override { ReportEventScore(); }
};

class HighwayBattleCommand final : public RaceCommand {
public:
    void ReportOnline() override { ReportEventScore(); }
};

class MissionCommand final : public BasePostRaceCommand {
public:
    void GatherCareer() override;

    float costToState = 0.0f;
    float stylePoints = 0.0f;
    float bountyAwarded = 0.0f;
    float careerValue4 = 0.0f;
    float careerFloat4 = 0.0f;
    float unwritten = 0.0f;
    float cashEarned = 0.0f;
    uint8_t flag = 0;
};

// Whether the career object's driver skills differ from the front end's snapshot.
class DriverSkillsCommand final : public DLCommandObject {
public:
    void Execute() override;
    uint8_t changed = 0;
};

// The post-race screen's first command: which result command to run and the outcome bars.
class PostRaceInitCommand final : public DLCommandObject {
public:
    void Execute() override;

    int32_t racerCount = 0;
    int32_t raceType = 0;
    char eventName[kResultNameCapacity] = {};
    uint8_t inPursuitFlow = 0;
    uint8_t eventWon = 0;
    uint8_t busted = 0;
    uint8_t dominated = 0;
    uint8_t impoundResult = 0;
    int32_t strikes = 0;
    int32_t impoundCode = 0;
    uint8_t modeFlag = 0;
    uint8_t totalled = 0;
    int32_t level = 0;
    float levelProgress = 0.0f;

private:
    void Impound(int32_t gameMode);
};

// The command the post-race screen runs for the outcome of `init` (null: none). `onlineGame`: an
// online game is active; `matchEnd`: a cops-and-robbers match has ended; `freeRoamPursuit`: a
// free-roam pursuit has ended. The caller owns the command.
DLCommandObject* CreatePostRaceCommand(const PostRaceInitCommand& init, bool onlineGame, bool matchEnd,
                                       bool freeRoamPursuit);

} // namespace FE
