/*
 * Turns finished pursuits and cops-and-robbers games into screen fields and online reports, and
 * creates the result command for a race type. WantedCommand copies the pursuit record and then
 * deletes it, so its later steps work from its own fields. CopsAndRobbersCommand adds each leg's
 * counters to the shared CopsAndRobbersStore; CopsAndRobbersMatchCommand reads that store after
 * the last leg, reports from it and deletes it. Both depend on the gather-then-report order of
 * BasePostRaceCommand::Execute.
 */
#include "game/data/commands/ResultPursuitCommands.h"

#include "game/data/FEPlayerPostPursuit.h"
#include "game/data/commands/CarData.h"
#include "game/data/commands/DALRacerWorld.h"
#include "game/online/public/IOnline.h"
#include "game/data/commands/ResultReport.h"
#include "game/data/dal/DALManager.h"
#include "game/data/dal/FEPlayerCarDB.h"

#include <algorithm>
#include <cstring>

namespace FE {

namespace {

constexpr int32_t kValueCareerCar = 6003;
constexpr int32_t kValueCash = 6006;
constexpr double kMphPerMetrePerSecond = 2.236999988555908;

void CopyText(char* out, const char* text)
{
    std::strncpy(out, text != nullptr ? text : "", kResultNameCapacity - 1);
    out[kResultNameCapacity - 1] = '\0';
}

// Returning the static pointer by reference lets Get, GetOrCreate and Delete read and replace one
// shared slot.
CopsAndRobbersStore*& StoreSlot()
{
    static CopsAndRobbersStore* store = nullptr;
    return store;
}

DALLiveVehicle* FirstPlayerVehicle()
{
    IGameplay& world = Seam<IGameplay>::Get();
    return world.PlayerVehicleCount() > 0 ? world.PlayerVehicle(0) : nullptr;
}

CopsAndRobbersEntry MakeEntry(const char* name, float score, float localFlag)
{
    CopsAndRobbersEntry entry;
    CopyText(entry.name, name);
    entry.score = score;
    entry.localFlag = localFlag;
    entry.valid = 1;
    return entry;
}

// Highest score first; the stable sort keeps equal scores in the order they were added.
void SortByScore(std::vector<CopsAndRobbersEntry>& entries)
{
    if (entries.size() > 1)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const CopsAndRobbersEntry& a, const CopsAndRobbersEntry& b) { return a.score > b.score; });
}

} // namespace

CopsAndRobbersStore* CopsAndRobbersStore::Get() { return StoreSlot(); }

CopsAndRobbersStore& CopsAndRobbersStore::GetOrCreate()
{
    if (StoreSlot() == nullptr)
        StoreSlot() = new CopsAndRobbersStore();
    return *StoreSlot();
}

// Resetting the slot to null makes the next GetOrCreate build a new store, so one match's totals
// do not run into the next. Pointers and references handed out earlier are invalid after this.
void CopsAndRobbersStore::Delete()
{
    delete StoreSlot();
    StoreSlot() = nullptr;
}

// ---- WantedCommand ----

void WantedCommand::GatherEvent()
{
    IGameplay& world = Seam<IGameplay>::Get();
    if (Seam<IGameplay>::Get().LiveRaceStatus() != nullptr) {
        DALResultEvent event;
        if (world.EventParameters(&event)) {
            CopyText(eventName, event.name);
            eventKey = event.key;
        }
        if (const DALRacerView* racer = RaceCommand::PlayerRacer())
            CopyText(playerName, racer->Name());
    } else if (FEPlayerPostPursuit::Get() != nullptr) {
        CopyText(playerName, "PlaceHolderName");
    }
    if (const DALLiveVehicle* vehicle = FirstPlayerVehicle(); vehicle != nullptr && vehicle->Has(DALLiveVehicle::kIVehicle))
        carNameKey = ResultCarNameKey(vehicle->VehicleKey());
    DriverSkillsCommand skills;
    skills.Execute();
    skillsChanged = skills.changed;
}

void WantedCommand::GatherResults()
{
    goalText = "Disabled Goal";
    copsDeployed = 0;
    copsDestroyed = 0;
    pursuitLength = 0.0f;
    const FEPlayerPostPursuit* record = FEPlayerPostPursuit::Get();
    if (record == nullptr)
        return;
    IGameplay& world = Seam<IGameplay>::Get();
    const bool raceStatus = Seam<IGameplay>::Get().LiveRaceStatus() != nullptr;
    // With a live race the world decides the win; otherwise outcome 3 in the pursuit record does.
    eventWon = raceStatus ? (world.EventWon() ? 1 : 0) : (record->outcome == 3 ? 1 : 0);
    pursuitLength = record->pursuitLength;
    copsDeployed = record->copsDeployed;
    copsDestroyed = record->copsDestroyed;
    if (raceStatus) {
        DALResultEvent event;
        if (world.EventParameters(&event)) {
            timeLimit = static_cast<float>(event.timeValue);
            eventTarget = event.target;
            dominationTime = event.dominationTime;
        }
        // A limit that is not above zero is replaced by the record's fallback.
        if (!(timeLimit > 0.0f))
            timeLimit = record->fallbackValue;
    }
    criminalsBusted = record->criminalsBusted;
    spikeStrips = record->spikeStrips;
    roadblocks = record->roadblocks;
    infractions = record->infractions;
    topSpeed = record->topSpeed;
    FEPlayerCarDB* db = GetPlayerCarDB();
    int32_t handle = -1;
    DALManager::Get().GetInt(kValueCareerCar, &handle);
    FECarRecord* car = db != nullptr ? db->GetCarRecord(handle) : nullptr;
    // The same formula as in PostRaceInitCommand::Impound, a tenth of the price with the fraction
    // dropped: 12345 gives 1234. Change both together, or the fine shown will differ from the one
    // behind the impound verdict.
    if (car != nullptr)
        fine = static_cast<float>(
            static_cast<int32_t>(static_cast<float>(Seam<IDALCarData>::Get().FrontEndPrice(*car)) * 0.1f));
    int32_t money = 0;
    if (DALManager::Get().GetInt(kValueCash, &money))
        cash = static_cast<float>(money);
    // A non-null car implies a non-null db. A strike that Impound added earlier is already in this
    // count.
    if (const FECareerRecord* tuning = car != nullptr ? db->GetCarCareerRecord(*car) : nullptr)
        strikes = tuning->strikesUsed;
    // Has to stay last, because record points at the object released here.
    FEPlayerPostPursuit::Delete();
}

void WantedCommand::GatherCareer()
{
    IGameplay& world = Seam<IGameplay>::Get();
    if (world.HasSystemManager()) {
        stylePoints = world.StylePoints();
        costToState = world.CostToState();
    }
    if (world.HasCareerGame()) {
        bountyAwarded = world.CareerFloat(5);
        careerValue4 = world.CareerFloat(4);
        careerFloat4 = world.AttribFloat4();
        careerValue3 = world.CareerFloat(3);
        // Without a live race, cashEarned keeps its earlier value.
        if (Seam<IGameplay>::Get().LiveRaceStatus() != nullptr)
            cashEarned = world.CareerFloat(1);
    }
}

// An event that was not won sends nothing and earns no achievement. A non-zero event key adds a
// keyed report carrying the pursuit length; the table rows are processed after it either way.
void WantedCommand::ReportOnline()
{
    if (eventWon != 1)
        return;
    IOnline& online = Seam<IOnline>::Get();
    const int32_t cts = static_cast<int32_t>(costToState);
    if (eventKey != 0) {
        ResultReportText text;
        text.Add("cts", cts);
        text.Add("pdes", copsDestroyed);
        text.Add("ts", ResultReportSpeed(topSpeed));
        text.Add("cm", carNameKey);
        if (online.HasReporter() && pursuitLength > 0.0f)
            online.ReportKeyedValue(22, eventKey, 2, pursuitLength, text.Text());
    }
    struct Row {
        int32_t statistic;
        const char* second;
        int32_t secondValue;
        float value;
        int32_t achievement;   // -1: none
        bool achieved;
        bool needsLength;      // the achievement is awarded only when the length test passes
    };
    // Each row pairs a reported value with one extra text field and, where the number is not -1,
    // an achievement and its condition. With 5 roadblocks and a pursuit length of 0.8, statistic
    // 27 is not reported, yet achievement 33 is marked because its needsLength is false.
    const Row rows[] = {
        {23, "pdis", copsDestroyed, costToState, 42, costToState >= 100000.0f, true},
        {24, "cts", cts, static_cast<float>(copsDestroyed), 32, copsDestroyed >= 10, true},
        {25, "bc", criminalsBusted, static_cast<float>(copsDeployed), -1, false, true},
        {26, "cts", cts, fine, -1, false, true},
        {27, "cts", cts, static_cast<float>(roadblocks), 33, roadblocks >= 5, false},
        {28, "cts", cts, static_cast<float>(spikeStrips), 43, spikeStrips >= 1, false},
        {29, "cts", cts, static_cast<float>(infractions), -1, false, true},
        {30, "pdep", copsDeployed, static_cast<float>(criminalsBusted), -1, false, true},
    };
    const bool achievements = online.HasAchievementManager();
    for (const Row& row : rows) {
        ResultReportText text;
        // Adding 0.5 before the truncating cast rounds to the nearest whole number: a length of
        // 90.25 gives 361000.
        text.Add("pl", static_cast<int32_t>(pursuitLength * 4000.0f + 0.5f));
        text.Add(row.second, row.secondValue);
        text.Add("cm", carNameKey);
        const bool lengthPasses = pursuitLength > 1.0f;
        if (lengthPasses) {
            // The length is above 1 here, so its reciprocal stays below 1 and separates equal
            // counts, scoring the shorter pursuit higher: 10 cops destroyed gives 10.005 at length
            // 200 and 10.0025 at 400.
            const float score = static_cast<float>(1.0 / static_cast<double>(pursuitLength) + static_cast<double>(row.value));
            if (online.HasReporter() && row.value > 0.0f)
                online.ReportValue(row.statistic, 1, score, text.Text());
        }
        if (achievements && row.achievement >= 0 && row.achieved && (lengthPasses || !row.needsLength))
            online.MarkAchievementEarned(row.achievement);
    }
    if (achievements)
        online.RequestAchievementSync();
}

// ---- CopsAndRobbersCommand ----

void CopsAndRobbersCommand::GatherEvent()
{
    // Fetched ahead of the race test, so the store exists afterwards even without a live race.
    CopsAndRobbersStore& store = CopsAndRobbersStore::GetOrCreate();
    if (Seam<IGameplay>::Get().LiveRaceStatus() == nullptr)
        return;
    IGameplay& world = Seam<IGameplay>::Get();
    DALResultEvent event;
    if (world.EventParameters(&event))
        store.eventKey = static_cast<int32_t>(event.key);
    DALResultLocalRacer racer;
    if (world.LocalHumanRacer(&racer)) {
        // These totals grow with every run, so running the command twice for one leg would count
        // that leg twice. The speed keeps a maximum instead, in whole miles per hour: 50 metres
        // per second becomes 111, and a stored 120 survives it.
        store.nobTotal += racer.firstCounter;
        store.nodTotal += racer.secondCounter;
        const int32_t speed = static_cast<int32_t>(static_cast<double>(racer.topSpeed) * kMphPerMetrePerSecond);
        store.bestSpeed = std::max(store.bestSpeed, speed);
    }
}

void CopsAndRobbersCommand::GatherResults()
{
    IGameplay& world = Seam<IGameplay>::Get();
    if (world.CopsAndRobbersActive())
        legIndex = world.CopsAndRobbersLegCount();
    bool playerOnA = false;
    const int32_t count = world.LegRacerCount();
    for (int32_t i = 0; i < count; ++i) {
        DALResultLegRacer racer;
        if (!world.LegRacer(i, &racer))
            continue;
        // Side A is the team numbered legIndex + 1, so the teams swap sides between legs: index 0
        // puts team 1 on A, index 1 puts team 2 there. The lists and totals are not cleared first,
        // so one object serves one run.
        const bool onA = racer.team == legIndex + 1;
        if (onA) {
            teamA.push_back(MakeEntry(racer.name, racer.score, 0.0f));
            teamATotal += racer.score;
        } else {
            teamB.push_back(MakeEntry(racer.name, racer.score, 0.0f));
            teamBTotal += racer.score;
        }
        if (racer.localPlayer)
            playerOnA = onA;
    }
    SortByScore(teamA);
    SortByScore(teamB);
    // The player wins when their side matches the comparison: with A at 500 and B at 300, a player
    // on A gets 1 and one on B gets 0.
    won = ((teamATotal > teamBTotal) == playerOnA) ? 1 : 0;
}

// ---- CopsAndRobbersMatchCommand ----

void CopsAndRobbersMatchCommand::GatherEvent()
{
    // Get, unlike GetOrCreate, leaves no empty store behind when none exists.
    if (const CopsAndRobbersStore* store = CopsAndRobbersStore::Get())
        eventKey = store->eventKey;
}

void CopsAndRobbersMatchCommand::GatherResults()
{
    IGameplay& world = Seam<IGameplay>::Get();
    bool team1Active = false;
    bool team2Active = false;
    bool localOnTeam1 = false;
    const int32_t count = world.HasOpponentManager() ? world.OpponentCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        DALResultOpponent opponent;
        if (!world.Opponent(i, &opponent))
            continue;
        // One opponent outside state 4 is enough to keep its team active.
        if (opponent.state != 4) {
            team1Active = team1Active || opponent.team == 1;
            team2Active = team2Active || opponent.team == 2;
        }
        const float score = opponent.legScore[0] + opponent.legScore[1];
        standings.push_back(MakeEntry(opponent.name, score, opponent.localHuman ? 1.0f : 0.0f));
        if (opponent.localHuman)
            localOnTeam1 = opponent.team == 1;
    }
    // Checks the team facing the local player: for a player on team 1, the flag is 1 when team 2
    // has no active member.
    opponentsGone = !(localOnTeam1 ? team2Active : team1Active) ? 1 : 0;
    SortByScore(standings);
    team1Leg1 = world.TeamScore(1, 0);
    team1Leg2 = world.TeamScore(1, 1);
    team2Leg1 = world.TeamScore(2, 0);
    team2Leg2 = world.TeamScore(2, 1);
    team1Total = team1Leg1 + team1Leg2;
    team2Total = team2Leg1 + team2Leg2;
    won = ((team1Total > team2Total) == localOnTeam1) ? 1 : 0;
}

void CopsAndRobbersMatchCommand::ReportOnline()
{
    IGameplay& world = Seam<IGameplay>::Get();
    const CopsAndRobbersStore* store = CopsAndRobbersStore::Get();
    if (world.HasOpponentManager() && store != nullptr) {
        DALResultOpponent local;
        bool found = false;
        const int32_t count = world.OpponentCount();
        // Stops as soon as local holds the local human, so a later opponent cannot overwrite it.
        for (int32_t i = 0; i < count && !found; ++i)
            found = world.Opponent(i, &local) && local.localHuman;
        if (found && local.hasCarName && local.team >= 1 && local.team <= 2) {
            IOnline& online = Seam<IOnline>::Get();
            const uint32_t key = static_cast<uint32_t>(store->eventKey);
            const int32_t speed = ResultReportSpeed(static_cast<float>(store->bestSpeed));
            // The team range test above keeps both indexes at 0 or 1. Here own is the leg whose
            // index is the team number minus 1, and other is the remaining leg. Team 2 with leg
            // scores 300 and 450 gives 450 and 300, so statistics 31, 32 and 33 carry 450, 300 and
            // 750.
            const int32_t own = static_cast<int32_t>(local.legScore[local.team - 1]);
            const int32_t other = static_cast<int32_t>(local.legScore[2 - local.team]);
            const int32_t values[3] = {own, other, own + other};
            for (int report = 0; report < 3; ++report) {
                ResultReportText text;
                if (report == 0) {
                    text.Add("nob", store->nobTotal);
                    text.Add("ts", speed);
                } else if (report == 1) {
                    text.Add("nod", store->nodTotal);
                    text.Add("ts", speed);
                } else {
                    text.Add("nob", store->nobTotal);
                    text.Add("nod", store->nodTotal);
                }
                text.Add("cm", local.carNameKey);
                if (values[report] > 0 && online.HasReporter())
                    online.ReportKeyedValue(31 + report, key, 1, static_cast<float>(values[report]), text.Text());
            }
        }
    }
    // Placed outside the condition, so the store is released even when nothing was reported.
    CopsAndRobbersStore::Delete();
}

DLCommandObject* CreatePostRaceCommand(const PostRaceInitCommand& init, bool onlineGame, bool matchEnd,
                                       bool freeRoamPursuit)
{
    switch (init.raceType) {
    case kRaceP2P:
        // Pointers to two sibling classes have no common type in a conditional expression; casting
        // one to the base lets the other convert.
        return onlineGame ? static_cast<DLCommandObject*>(new OnlineRaceCommand()) : new HighwayBattleCommand();
    case kRaceCircuit:
        // Lap times are gathered only offline, since OnlineRaceCommand does not add them.
        return onlineGame ? static_cast<DLCommandObject*>(new OnlineRaceCommand()) : new CircuitCommand();
    case kRaceCheckpoint:
        return new CheckpointCommand();
    case kRaceCopsAndRobbers:
        return matchEnd ? static_cast<DLCommandObject*>(new CopsAndRobbersMatchCommand()) : new CopsAndRobbersCommand();
    case kRaceOutRun:
    case kRaceHighwayBattle:
        return new HighwayBattleCommand();
    case kRaceChallenge:
    case kRaceChallengeBounty:
    case kRaceChallengeCopTakeout:
    case kRaceChallengeEscape:
        return new WantedCommand();
    case kRaceMission:
        return new MissionCommand();
    case kRaceNotSupported:
    case kRaceNone:
        // PostRaceInitCommand sets kRaceNone when it finds a pursuit record, which leads here;
        // without freeRoamPursuit the caller gets null and has no command to run.
        return freeRoamPursuit ? new WantedCommand() : nullptr;
    default:
        return nullptr;
    }
}

} // namespace FE
