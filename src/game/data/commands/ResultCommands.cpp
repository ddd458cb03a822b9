/*
 * Gathers what the post-race screen shows when an event ends and, in an online event, sends the
 * result. PostRaceInitCommand runs first and settles the race type, the outcome and the impound
 * verdict; CreatePostRaceCommand picks a result command from that race type.
 * BasePostRaceCommand::Execute then drives the result command through its gather steps, which fill
 * plain fields that the report step reads last. The impound step also writes back: a new strike
 * goes into the car's career record.
 */
#include "game/data/commands/ResultCommands.h"

#include "game/data/FEPlayerPostPursuit.h"
#include "game/data/commands/CarData.h"
#include "game/data/commands/CarListCommands.h"
#include "game/data/commands/DALRacerWorld.h"
#include "game/online/public/IOnline.h"
#include "game/data/commands/ResultReport.h"
#include "game/data/dal/DALManager.h"
#include "game/data/dal/DALNeighbours.h"
#include "game/data/dal/FEPlayerCarDB.h"

#include <cmath>
#include <cstring>
#include <new>

namespace FE {

namespace {

constexpr int32_t kValueOnlineEvent = 3025;
constexpr int32_t kValueTopSpeed = 1000;
constexpr int32_t kValueAverageSpeed = 1001;
constexpr int32_t kValueCareerCar = 6003;
constexpr int32_t kValueCash = 6006;
constexpr int32_t kPlayerSelector = 0;
constexpr uint32_t kFlagsOut = 0x0A;
constexpr uint32_t kFlagsChallengeMet = 0x102;
constexpr uint32_t kFlagsBusted = 0x8A;
constexpr int32_t kStatEventScore = 22;

// strncpy writes no terminator when the text fills the limit, hence the explicit last byte: a
// 70-character name is cut to 63. Null text gives an empty name.
void CopyName(char* out, const char* text)
{
    std::strncpy(out, text != nullptr ? text : "", kResultNameCapacity - 1);
    out[kResultNameCapacity - 1] = '\0';
}

const DALRaceStatusView* RaceStatus() { return Seam<IGameplay>::Get().LiveRaceStatus(); }

DALLiveVehicle* PlayerVehicle()
{
    IGameplay& world = Seam<IGameplay>::Get();
    return world.PlayerVehicleCount() > 0 ? world.PlayerVehicle(0) : nullptr;
}

} // namespace

// The report comes last because it sends what the earlier steps filled: ReportEventScore needs
// eventKey and carNameKey from GatherEvent, topSpeed from GatherResults and stylePoints from
// GatherCareer.
void BasePostRaceCommand::Execute()
{
    GatherEvent();
    GatherResults();
    GatherCareer();
    GatherStandings();
    int32_t online = 0;
    if (DALManager::Get().GetInt(kValueOnlineEvent, &online) && online != 0)
        ReportOnline();
}

const DALRacerView* RaceCommand::PlayerRacer()
{
    const DALRaceStatusView* status = RaceStatus();
    const DALLiveVehicle* player = PlayerVehicle();
    return status != nullptr && player != nullptr ? status->RacerOf(player) : nullptr;
}

// Returns a reference, so the fallback has static storage and outlives the call. It reads as
// position 0, an empty name and out set to 1.
const PostRaceStanding& RaceCommand::Standing(int i) const
{
    static const PostRaceStanding kNone{};
    return i >= 0 && i < kStandings ? standings[i] : kNone;
}

void RaceCommand::GatherEvent()
{
    if (RaceStatus() == nullptr)
        return;
    IGameplay& world = Seam<IGameplay>::Get();
    DALResultEvent event;
    if (world.EventParameters(&event)) {
        CopyName(eventName, event.name);
        eventKey = event.key;
    }
    if (const DALRacerView* racer = PlayerRacer()) {
        raceTime = racer->RaceSeconds();
        playerPosition = racer->FinishingPosition();
        playerRacerValue = world.RacerValue(racer);
        playerOut = racer->HasFlags(kFlagsOut) ? 1 : 0;
    }
    if (const DALLiveVehicle* vehicle = PlayerVehicle(); vehicle != nullptr && vehicle->Has(DALLiveVehicle::kIVehicle))
        carNameKey = ResultCarNameKey(vehicle->VehicleKey());
}

void RaceCommand::GatherResults()
{
    // Cleared before the race-status test, so a run without a live race leaves zeros and an empty
    // name instead of figures from an earlier run.
    raceTime = 0.0f;
    averageSpeed = 0.0f;
    topSpeed = 0.0f;
    bestLap = 0.0f;
    playerName[0] = '\0';
    won = 0;
    reserved2 = 0;
    const DALRaceStatusView* status = RaceStatus();
    if (status == nullptr)
        return;
    const DALRacerView* racer = PlayerRacer();
    int32_t index = -1;
    const int32_t count = status->RacerCount();
    // BestLap takes the racer's index, not its record, so the player's record is searched for by
    // address. If it is not found, index stays -1 and bestLap stays zero.
    for (int32_t i = 0; racer != nullptr && i < count; ++i) {
        if (status->Racer(i) == racer) {
            index = i;
            break;
        }
    }
    DALResultEvent event;
    if (Seam<IGameplay>::Get().EventParameters(&event))
        dominationTime = event.dominationTime;
    if (racer == nullptr)
        return;
    raceTime = racer->RaceSeconds();
    playerPosition = racer->FinishingPosition();
    DALManager::Get().GetFloat(kValueAverageSpeed, &averageSpeed, kPlayerSelector);
    DALManager::Get().GetFloat(kValueTopSpeed, &topSpeed, kPlayerSelector);
    if (index >= 0)
        bestLap = status->BestLap(index);
    CopyName(playerName, racer->Name());
    won = playerPosition == 1 ? 1 : 0;
}

void RaceCommand::GatherCareer()
{
    if (RaceStatus() == nullptr)
        return;
    costToState = 0.0f;
    stylePoints = 0.0f;
    bountyAwarded = 0.0f;
    cashEarned = 0.0f;
    skillsChanged = 0;
    IGameplay& world = Seam<IGameplay>::Get();
    if (world.HasSystemManager()) {
        costToState = world.CostToState();
        stylePoints = world.StylePoints();
    }
    if (world.HasCareerGame()) {
        careerFloat4 = world.AttribFloat4();
        bountyAwarded = world.CareerFloat(5);
        careerValue4 = world.CareerFloat(4);
        cashEarned = world.CareerFloat(1);
        careerValue3 = world.CareerFloat(3);
        extraCash = world.CareerFloat(2);
    }
    DriverSkillsCommand skills;
    skills.Execute();
    skillsChanged = skills.changed;
}

void RaceCommand::GatherStandings()
{
    const DALRaceStatusView* status = RaceStatus();
    if (status == nullptr)
        return;
    const bool outRun = Seam<IGameplay>::Get().IsOutRunOrBattle();
    const DALRacerView* player = PlayerRacer();
    const uint32_t playerKey = player != nullptr ? player->OpponentKey() : 0;
    racerCount = status->RacerCount();
    for (int32_t i = 0; i < racerCount; ++i) {
        const DALRacerView* racer = status->Racer(i);
        if (racer == nullptr)
            continue;
        const int32_t p = racer->FinishingPosition();
        // A position outside 1..8 names no standing: the racer is left out.
        if (p < 1 || p > kStandings)
            continue;
        // The slot follows the finishing position, not the loop index: third place fills
        // standings[2]. Unclaimed slots keep what they held, by default position 0 and out 1, and
        // racerCount still includes racers left out here.
        PostRaceStanding& standing = standings[p - 1];
        standing.position = p;
        CopyName(standing.name, racer->Name());
        standing.raceTime = racer->RaceSeconds();
        // When IsOutRunOrBattle is true, everyone but first place counts as out, whatever their
        // flags.
        standing.out = (racer->HasFlags(kFlagsOut) || (outRun && p != 1)) ? 1 : 0;
        // Without a player, playerKey is 0; the null test stops a racer whose key is also 0 from
        // being marked as the player.
        standing.isPlayer = player != nullptr && racer->OpponentKey() == playerKey ? 1 : 0;
    }
}

// Sends the race time, with style points, top speed and car key as accompanying text. A player
// marked out, a time not above zero or a missing reporter means nothing is sent.
void RaceCommand::ReportEventScore()
{
    if (playerOut != 0)
        return;
    ResultReportText text;
    text.Add("sp", static_cast<int32_t>(stylePoints));
    text.Add("ts", ResultReportSpeed(topSpeed));
    text.Add("cm", carNameKey);
    IOnline& online = Seam<IOnline>::Get();
    if (online.HasReporter() && raceTime > 0.0f)
        online.ReportKeyedValue(kStatEventScore, eventKey, 2, raceTime, text.Text());
}

void CircuitCommand::GatherResults()
{
    RaceCommand::GatherResults();
    const DALRaceStatusView* status = RaceStatus();
    if (status == nullptr)
        return;
    IGameplay& world = Seam<IGameplay>::Get();
    const int32_t count = status->RacerCount();
    for (int32_t i = 0; i < count; ++i) {
        const DALRacerView* racer = status->Racer(i);
        if (racer == nullptr || !world.IsHumanOpponent(racer))
            continue;
        for (int k = 0; k < 4; ++k)
            lapTimes[k] = racer->SplitTime(k);
        circuitRaceTime = racer->RaceSeconds();
        circuitValue = world.EventRecordValue(racer);
        zeroValue = 0.0f;
        break;
    }
}

CheckpointCommand::CheckpointCommand() = default;

CheckpointCommand::~CheckpointCommand() { delete[] checkpointTimes; }

void CheckpointCommand::GatherResults()
{
    RaceCommand::GatherResults();
    checkpointCount = 4;
    // Releasing the old array first lets the command run again without losing it. If the
    // allocation fails, nothrow yields null and the count drops to 0, so a reader looping up to
    // checkpointCount never touches a null array.
    delete[] checkpointTimes;
    checkpointTimes = new (std::nothrow) float[static_cast<size_t>(checkpointCount)]();
    if (checkpointTimes == nullptr)
        checkpointCount = 0;
    zeroValue = 0.0f;
}

void MissionCommand::GatherCareer()
{
    IGameplay& world = Seam<IGameplay>::Get();
    if (!world.HasMissionStatus())
        return;
    world.NotifyMission();
    costToState = 0.0f;
    stylePoints = 0.0f;
    bountyAwarded = 0.0f;
    cashEarned = 0.0f;
    flag = 0;
    if (world.HasSystemManager()) {
        costToState = world.CostToState();
        stylePoints = world.StylePoints();
    }
    if (world.HasCareerGame()) {
        careerFloat4 = world.AttribFloat4();
        bountyAwarded = world.CareerFloat(5);
        careerValue4 = world.CareerFloat(4);
        cashEarned = world.CareerFloat(1);
    }
}

void DriverSkillsCommand::Execute()
{
    IGameplay& world = Seam<IGameplay>::Get();
    // Once changed is 1, later runs return at once, so a positive answer sticks until the field is
    // cleared.
    if (!world.HasCareerGame() || changed == 1)
        return;
    static constexpr int kOrder[] = {3, 4, 5, 6, 7, 8, 9, 0, 10, 1};
    for (int index : kOrder) {
        // A negative snapshot is compared as 0, so a snapshot of -1 and a career skill of 0 count
        // as unchanged. The first difference ends the loop.
        float snapshot = world.SkillSnapshot(index);
        if (snapshot < 0.0f)
            snapshot = 0.0f;
        if (world.CareerDriverSkill(index) != snapshot) {
            changed = 1;
            return;
        }
    }
    changed = 0;
}

void PostRaceInitCommand::Execute()
{
    IGameplay& world = Seam<IGameplay>::Get();
    const int mode = Seam<IGameplay>::Get().GetCurrentGameMode();
    modeFlag = (mode == 3 || mode == 6) ? 1 : 0;

    if (world.HasCareerGame()) {
        const float v = world.AttribFloat4();
        // The stored level is kept only while it is non-zero and the career value has reached a
        // higher whole level. Stored 3.6 with career 4.3 keeps 3.6: level 3, progress about 12.
        // Career 3.8 replaces it: level 3, progress about 16.
        float s = world.StoredLevel();
        if (s == 0.0f || static_cast<int32_t>(v) <= static_cast<int32_t>(s))
            s = v;
        level = static_cast<int32_t>(s);
        float fraction = s - std::floor(s);
        if (!(fraction > 0.0f))
            fraction = 0.0f;
        if (fraction > 1.0f)
            fraction = 1.0f;
        levelProgress = fraction * 20.0f;
    }

    // The sources are tried in a fixed order and the first that applies decides: live race,
    // mission in state 1, more than one current event, pursuit record.
    const DALRaceStatusView* status = RaceStatus();
    if (status != nullptr) {
        racerCount = status->RacerCount();
        raceType = world.RaceType();
        DALResultEvent event;
        if (world.EventParameters(&event))
            CopyName(eventName, event.name);
        eventWon = world.EventWon() ? 1 : 0;
        dominated = world.EventDominated() ? 1 : 0;
        inPursuitFlow = 0;
        if (const DALLiveVehicle* vehicle = PlayerVehicle(); vehicle != nullptr && vehicle->Has(DALLiveVehicle::kIVehicle))
            totalled = vehicle->IsWrecked() ? 1 : 0;
        // Types 7 to 9 go on to take their outcome from the player's flags, replacing the EventWon
        // answer above; other types keep that answer.
        if (raceType < kRaceChallengeBounty || raceType > kRaceChallengeEscape)
            return;
        const DALRacerView* racer = RaceCommand::PlayerRacer();
        eventWon = racer != nullptr && racer->HasFlags(kFlagsChallengeMet) ? 1 : 0;
        busted = racer != nullptr && racer->HasFlags(kFlagsBusted) ? 1 : 0;
        if (busted == 1)
            Impound(mode);
        return;
    }
    if (world.HasMissionStatus() && world.MissionState() == 1) {
        racerCount = 1;
        raceType = kRaceMission;
        CopyName(eventName, world.MissionEventName());
        return;
    }
    if (world.CurrentEventCount() > 1) {
        raceType = kRaceCopsAndRobbers;
        eventWon = 0;
        dominated = 0;
        inPursuitFlow = 0;
        racerCount = world.CopsAndRobbersCounter() + 1;
        return;
    }
    // The record is only read here. WantedCommand::GatherResults reads it again and then deletes
    // it, so this command has to run first.
    if (const FEPlayerPostPursuit* record = FEPlayerPostPursuit::Get()) {
        inPursuitFlow = 1;
        raceType = kRaceNone;
        racerCount = 1;
        eventWon = record->outcome == 3 ? 1 : 0;
        if (record->outcome != 3)
            busted = 1;
        Impound(mode);
    }
}

// Adds a strike to the career car after a loss outside mode 3, up to the car's strike limit, then
// picks an impound code. The fine is a tenth of the price, truncated: 45000 gives 4500. Running it
// twice for one event could charge two strikes.
void PostRaceInitCommand::Impound(int32_t gameMode)
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    int32_t handle = -1;
    DALManager::Get().GetInt(kValueCareerCar, &handle);
    FECarRecord* car = db != nullptr ? db->GetCarRecord(handle) : nullptr;
    FECareerRecord* record = car != nullptr ? db->GetCarCareerRecord(*car) : nullptr;
    const int32_t fine =
        car != nullptr ? static_cast<int32_t>(static_cast<float>(Seam<IDALCarData>::Get().FrontEndPrice(*car)) * 0.1f) : 0;
    if (eventWon == 0 && gameMode != 3 && record != nullptr && record->strikesUsed < record->strikeLimit)
        ++record->strikesUsed;
    strikes = record != nullptr ? record->strikesUsed : 0;
    impoundResult = 0;
    int32_t cash = 0;
    DALManager::Get().GetInt(kValueCash, &cash);
    DALVehicleCommands::GetCustomizableCars customizable(DALVehicleCommands::GetCustomizableCars::kAllTypes);
    customizable.flagMask = 0xF0002;
    customizable.minTier = 1;
    customizable.Execute();
    const size_t n = customizable.results.size();
    DALVehicleCommands::GetCheapestStockCar cheapestCommand;
    cheapestCommand.Execute();
    const int32_t cheapest = cheapestCommand.cheapestPrice;
    // Three strikes take precedence over an unaffordable fine. More than one customizable car
    // gives code 1 or 2; otherwise cash below the cheapest stock car gives 5 or 6, and enough cash
    // 3 or 4. A lost event with 2 strikes, cash 3000, fine 4500, one car and a cheapest price of
    // 20000 gives code 6.
    if (strikes >= 3 && gameMode != 3) {
        impoundCode = n > 1 ? 1 : (cash < cheapest ? 5 : 3);
        impoundResult = 1;
    } else if (cash < fine && eventWon == 0 && gameMode != 3) {
        impoundCode = n > 1 ? 2 : (cash < cheapest ? 6 : 4);
        impoundResult = 1;
    }
}

} // namespace FE
