#pragma once
// The pursuit and cops-and-robbers result commands. A pursuit leaves its post-pursuit record
// (FEPlayerPostPursuit.h) behind, which the wanted command reads and deletes; cops-and-robbers
// legs add into one store that the match command reports and deletes. The commands follow the
// post-race protocol (ResultCommands.h): slots 3 to 6, then the online reports in an online event.
#include "game/data/commands/ResultCommands.h"

#include <cstdint>
#include <vector>

namespace FE {

// The cops-and-robbers totals of the legs of one match: made by the first leg result, deleted by
// the match command's report.
struct CopsAndRobbersStore {
    virtual ~CopsAndRobbersStore() = default;
    int32_t eventKey = 0;
    int32_t nobTotal = 0;
    int32_t bestSpeed = 0;   // mph, integer
    int32_t nodTotal = 0;

    static CopsAndRobbersStore* Get();
    static CopsAndRobbersStore& GetOrCreate();
    static void Delete();
};

struct CopsAndRobbersEntry {
    int32_t reserved = 0;
    char name[kResultNameCapacity] = {};
    float score = 0.0f;
    float localFlag = 0.0f;
    uint8_t valid = 1;
};

class WantedCommand final : public BasePostRaceCommand {
public:
    void GatherEvent() override;
    void GatherResults() override;
    void GatherCareer() override;
    void ReportOnline() override;

    char playerName[kResultNameCapacity] = {};
    char eventName[kResultNameCapacity] = {};
    uint32_t eventKey = 0;
    const char* goalText = "";
    int32_t copsDeployed = 0;
    int32_t copsDestroyed = 0;
    int32_t reserved = 0;
    float eventTarget = 0.0f;
    int32_t criminalsBusted = 0;
    int32_t spikeStrips = 0;
    int32_t roadblocks = 0;
    int32_t infractions = 0;
    float fine = 0.0f;
    float cash = 0.0f;
    float pursuitLength = 0.0f;
    float timeLimit = 0.0f;
    uint8_t eventWon = 0;
    float bountyAwarded = 0.0f;
    float careerValue3 = 0.0f;
    float careerValue4 = 0.0f;
    float careerFloat4 = 0.0f;
    float stylePoints = 0.0f;
    float costToState = 0.0f;
    float cashEarned = 0.0f;
    float topSpeed = 0.0f;
    int32_t strikes = 0;
    uint32_t carNameKey = 0;
    uint8_t skillsChanged = 0;
    float dominationTime = 0.0f;
};

class CopsAndRobbersCommand final : public BasePostRaceCommand {
public:
    void GatherEvent() override;
    void GatherResults() override;

    std::vector<CopsAndRobbersEntry> teamA;
    std::vector<CopsAndRobbersEntry> teamB;
    int32_t legIndex = 0;
    float teamATotal = 0.0f;
    float teamBTotal = 0.0f;
    uint8_t won = 0;
};

class CopsAndRobbersMatchCommand final : public BasePostRaceCommand {
public:
    void GatherEvent() override;
    void GatherResults() override;
    void ReportOnline() override;

    int32_t eventKey = 0;
    uint8_t opponentsGone = 0;
    float team1Total = 0.0f;
    float team2Total = 0.0f;
    std::vector<CopsAndRobbersEntry> standings;
    float team1Leg1 = 0.0f;
    float team1Leg2 = 0.0f;
    float team2Leg1 = 0.0f;
    float team2Leg2 = 0.0f;
    uint8_t won = 0;
};

// The command the post-race screen runs for the outcome of `init` (null: none): `onlineGame` an
// online game is active, `matchEnd` a cops-and-robbers match has ended, `freeRoamPursuit` a
// free-roam pursuit has ended. The caller owns the command.
DLCommandObject* CreatePostRaceCommand(const PostRaceInitCommand& init, bool onlineGame, bool matchEnd,
                                       bool freeRoamPursuit);

} // namespace FE
