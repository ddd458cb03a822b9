/*
 * Collects player statistics from pursuits, driving and race results and sends them two ways: to
 * rows of the local career database, and to the online service as queued updates. Game messages
 * reach a listener, which writes pursuit figures at once but holds travel and jump figures in
 * memory until an autosave message. Race starts and results are turned into queued online updates,
 * which a flush hands over as one batch or drops when nobody is logged in. Everything read from
 * the running game passes through a replaceable services object, so the recording rules don't
 * touch the simulation, the hub or the online layer directly.
 */
#include "game/gameplay/career/GPlayerStatistics.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/gameplay/public/GameplayRecord.h"
#include "game/core/string/bStringHash.h"
#include "game/data/public/IData.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/catalogue/PursuitHeatEvents.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/career/GCareerQuery.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/missions/GTelemetry.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/race/GRaceParametersImpl.h"
#include "game/online/public/IOnline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// ---- the definition table ----

const char* const kStatNames[kOnlineStatIdCount] = {
    "NUMBER_OF_ONLINE_RANKED_WINS", "NUMBER_OF_ONLINE_RANKED_GAMES", "NUMBER_OF_DNF", "NUMBER_OF_RACE_FINISH",
    "NUMBER_OF_RACE_START", "SKILL_LEVEL", "HAS_PLAYED_THISGAME", "VIRUS", "GLOB_COMMUNITY_RACE_DAY",
    "GLOB_CASH_REWARD_SEED", "WEB_CASH", "CURRENT_ONLINE_WIN_STREAK", "ACHIEVEMENTS_UNLOCKED",
    "NUMBER_OF_RANKED_RACES", "NUMBER_OF_RANKED_WINS", "CURRENT_NUMBER_OF_CAREER_WINS",
    "CURRENT_NUMBER_OF_CAREER_GAMES", "CURRENT_RANKED_WIN_STREAK", "LOGIN_BANNED", "MATCHMAKING_BANNED",
    "SHARING_BANNED", "VOIP_BANNED", "LEADERBOARD_EVENT_SCORE", "PURSUIT_LB_BEST_BOUNTY",
    "PURSUIT_LB_COPS_DESTROYED", "PURSUIT_LB_COPS_DEPLOYED", "PURSUIT_LB_TOTAL_FINES", "PURSUIT_LB_ROADBLOCKS",
    "PURSUIT_LB_SPIKE_STRIPS", "PURSUIT_LB_INFRACTIONS", "PURSUIT_LB_CRIMINALS_BUSTED", "CNR_LB_COPS",
    "CNR_LB_ROBBERS", "CNR_LB_OVERALL", "ZUDO_CHALLENGE_TRIGGER_HIT", "TESTSTAT", "HIGHEST_CAREER_CASH",
    "NUM_PURSUITS_ESCAPED", "NUM_PURSUITS_BUSTED", "NUM_PURSUITS_TOTAL", "LONGEST_PURSUIT", "SHORTEST_PURSUIT",
    "NUM_SPIKE_STRIPS_DODGED_SINGLE", "NUM_SPIKE_STRIPS_DODGED_TOTAL", "NUM_COPS_DISABLED_SINGLE",
    "NUM_COPS_DISABLED_TOTAL", "NUM_COPS_DEPLOYED_SINGLE", "NUM_COPS_DEPLOYED_TOTAL", "HIGHEST_BOUNTY_TOTAL",
    "NUM_INFRACTIONS_SINGLE", "NUM_INFRACTIONS_TOTAL", "NUM_ROADBLOCKS_DODGED_SINGLE",
    "NUM_ROADBLOCKS_DODGED_TOTAL", "COST_TO_STATE_SINGLE", "COST_TO_STATE_TOTAL", "NUM_RANKED_CAREER_RACE_WON",
    "HIGHEST_TOP_SPEED", "HIGHEST_CAREER_LEVEL", "TOTAL_TRAVEL_DISTANCE", "NUM_BOSS_EVENT_WON_MAX",
    "NUM_SHOPS_UNLOCKED_MAX", "PRF_TOTAL_STYLE_POINT", "PRF_MOST_STYLE_POINT_SINGLE_EVENT",
    "PRF_MOST_STYLE_POINT_SINGLE_TRICK", "PRF_LONGEST_JUMP", "PRF_BEST_JUMP_AIRTIME", "CAREER_PERCENTAGE_COMPLETE",
    // the extra rows, ids 67 to 73
    "DISCONNECT_PERCENTAGE", "CAREER_WIN_PERCENTAGE", "ONLINE_WIN_PERCENTAGE", "DNF_PERCENTAGE",
    "BEST_ONLINE_WIN_STREAK", "RANKED_WIN_PERCENTAGE", "BEST_RANKED_WIN_STREAK"};

// Both tables are built from kStatNames, where a name's position is the id that callers pass in.
// Inserting or moving a name therefore shifts the ids after it, the category range below and the
// fixed ids of the extra rows.
struct StatTables {
    GOnlineStatDefinition rows[kOnlineStatCount];
    GOnlineStatExtraDefinition extra[kOnlineStatExtraCount];
    StatTables()
    {
        for (int i = 0; i < kOnlineStatCount; ++i) {
            const char* name = kStatNames[i];
            GOnlineStatDefinition& d = rows[i];
            d.kind = 2;
            // Ids 18 to 34 run from LOGIN_BANNED to ZUDO_CHALLENGE_TRIGGER_HIT. ReportOnlineStat
            // sends these under category 23 and the rest under category 1.
            d.categoryFlag = (i >= 18 && i <= 34) ? 1 : 0;
            d.id = i;
            d.key = bStringHash(name);
            d.defaultValue = 0.0f;
            d.orderFlag = 1;
            if (std::strcmp(name, "SKILL_LEVEL") == 0)
                d.defaultValue = 1500.0f;
            if (std::strcmp(name, "GLOB_CASH_REWARD_SEED") == 0)
                d.defaultValue = 500.0f;
            if (std::strcmp(name, "VIRUS") == 0 || std::strcmp(name, "LEADERBOARD_EVENT_SCORE") == 0 ||
                std::strcmp(name, "SHORTEST_PURSUIT") == 0)
                d.orderFlag = 0;
        }
        // The extra rows' ids: 68 to 72 for indexes 67 to 71, 73 for 72 and 0 for 73.
        static const int kExtraIds[kOnlineStatExtraCount] = {68, 69, 70, 71, 72, 73, 0};
        // The two zeros fall on indexes 71 and 73, the best online and best ranked win streaks.
        static const uint8_t kExtraOrder[kOnlineStatExtraCount] = {1, 1, 1, 1, 0, 1, 0};
        for (int i = 0; i < kOnlineStatExtraCount; ++i)
            extra[i] = GOnlineStatExtraDefinition{2, kExtraIds[i], bStringHash(kStatNames[kOnlineStatCount + i]),
                                                  kExtraOrder[i]};
    }
};

// The tables are built at the first call, not at program start, and C++ makes that first
// construction happen once even with several threads.
const StatTables& Tables()
{
    static const StatTables tables;
    return tables;
}

// ---- services ----

GPlayerStatServices gDefaultServices;
// This pointer is never null: Install puts the default object back when it is given null. That is
// why Services() can dereference it without a test.
GPlayerStatServices* gServices = &gDefaultServices;
GPlayerStatServices& Services() { return *gServices; }

constexpr uint32_t kFrontendPort = UCrc32::Constant("Frontend");
constexpr uint32_t kGameplayPort = 0x20D60DBFu;
constexpr int kSendTimeoutMs = 10000;

// Message types the listener handles (name hashes).
constexpr uint32_t kMPursuitStarted = UCrc32::Constant("MPursuitStarted");
constexpr uint32_t kMPerpBusted = UCrc32::Constant("MPerpBusted");
constexpr uint32_t kMPerpEscaped = UCrc32::Constant("MPerpEscaped");
constexpr uint32_t kMPursuitOver = UCrc32::Constant("MPursuitOver");
constexpr uint32_t kMEnterCooldown = UCrc32::Constant("MEnterCooldown");
constexpr uint32_t kMRestartRace = UCrc32::Constant("MRestartRace");
constexpr uint32_t kMStylePointUp = UCrc32::Constant("MStylePointUp");
constexpr uint32_t kMVechicleJump = UCrc32::Constant("MVechicleJump");
constexpr uint32_t kMNotifyAutoSave = UCrc32::Constant("MNotifyAutoSave");

// The data layer's values the race results read.
constexpr int32_t kValueOnlineGame = 3025;
constexpr int32_t kValueRoom = 3008;

// The infraction kinds in bit order and their "cost_to_state" collections.
constexpr uint32_t kCostToStateClass = 0xdcfc0710u;
constexpr uint32_t kInfractionBountyKey = 0x86b04221u;
constexpr uint32_t kCostKey = 0xc7d49cbau;
// The position is the bit number of the infraction kind: kind 1 is bit 0, speeding, and kind 16 is
// bit 4, hit and run. The order must stay in step with the kinds passed to
// InfractionTracker::Report.
const char* const kInfractionCollections[8] = {
    "infraction_speeding",   "infraction_racing", "infraction_reckless_driving", "infraction_assault",
    "infraction_hit_and_run", "infraction_damage", "infraction_resisting_arrest", "infraction_off_road"};

uint32_t Hash(const char* name) { return bStringHash(name); }

// These five helpers write to the local database, one short-lived query object per call, with the
// hash of the name as the row key. A name needn't stand in kStatNames: BOUNTY_TOTAL and
// NUM_CAREER_WINS, for example, are local only. Online figures go through ReportOnlineStat
// instead.
void AddInt(const char* name, int32_t amount) { GStatsUpdateQuery().AddStatInt(Hash(name), amount); }
void AddReal(const char* name, double amount) { GStatsUpdateQuery().AddStatReal(Hash(name), amount); }
void MaxInt(const char* name, int32_t value) { GStatsUpdateQuery().MaxStatInt(Hash(name), value); }
void MaxReal(const char* name, double value) { GStatsUpdateQuery().MaxStatReal(Hash(name), value); }
void MinReal(const char* name, double value) { GStatsUpdateQuery().MinStatReal(Hash(name), value); }

// A finite float, else 0 (values reported from the simulation).
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

void CopyClipped(char* out, int capacity, const char* text)
{
    // snprintf cuts the text at capacity - 1 characters and still ends it with a zero.
    std::snprintf(out, size_t(capacity), "%s", text != nullptr ? text : "");
}

} // namespace

// ---- the definition accessors ----

const GOnlineStatDefinition* GetStatDefinition(int index)
{
    // The accessors below rest on this null result: an index outside the table gives them a key,
    // default or flag of 0.
    return index >= 0 && index < kOnlineStatCount ? &Tables().rows[index] : nullptr;
}

// Takes the overall id, not the position in the extra table: with 67 main rows, id 67 is extra[0]
// and id 73 is extra[6]. Ids of the main table give null here.
const GOnlineStatExtraDefinition* GetExtraStatDefinition(int index)
{
    return index >= kOnlineStatCount && index < kOnlineStatIdCount ? &Tables().extra[index - kOnlineStatCount]
                                                                  : nullptr;
}

const char* GetStatDefinitionName(int index)
{
    return index >= 0 && index < kOnlineStatIdCount ? kStatNames[index] : "";
}

uint32_t GetStatDefinitionKey(int index)
{
    const GOnlineStatDefinition* d = GetStatDefinition(index);
    return d != nullptr ? d->key : 0;
}

float GetStatDefinitionFloat(int index)
{
    const GOnlineStatDefinition* d = GetStatDefinition(index);
    return d != nullptr ? d->defaultValue : 0.0f;
}

uint8_t GetStatOrderFlag(int index)
{
    const GOnlineStatDefinition* d = GetStatDefinition(index);
    return d != nullptr ? d->orderFlag : 0;
}

uint32_t GetExtraStatDefinitionKey(int index)
{
    const GOnlineStatExtraDefinition* d = GetExtraStatDefinition(index);
    return d != nullptr ? d->key : 0;
}

// A negative index goes to the main table, which answers 0 for it.
uint32_t GetAnyStatKey(int index) { return index < kOnlineStatCount ? GetStatDefinitionKey(index) : GetExtraStatDefinitionKey(index); }

uint8_t GetAnyStatOrderFlag(int index)
{
    if (index < kOnlineStatCount)
        return GetStatOrderFlag(index);
    const GOnlineStatExtraDefinition* d = GetExtraStatDefinition(index);
    return d != nullptr ? d->orderFlag : 0;
}

// The extra rows have no category flag, so their ids give 0 and are reported under category 1.
int32_t GetStatCategoryFlag(int index)
{
    const GOnlineStatDefinition* d = GetStatDefinition(index);
    return d != nullptr ? d->categoryFlag : 0;
}

// ---- the pending online updates ----

GOnlineStats& GOnlineStats::Get()
{
    static GOnlineStats stats;
    return stats;
}

// Throws the queued updates away without sending them. The running totals restart too, and since
// RecordRaceResult reports them as absolute values, the next report starts again from 1.
void GOnlineStats::Reset()
{
    mPending.clear();
    onlineWins = onlineRaces = virus = communityDay = 0;
}

// The first test makes room when the list is already full, the second sends as soon as this update
// fills it, so the list never stays at kMaxPending. A flush empties the list even when nobody is
// logged in; the updates are then gone, not kept for later.
void GOnlineStats::Queue(const GOnlineStatUpdate& update)
{
    if (int(mPending.size()) >= kMaxPending)
        FlushOnlineStats(nullptr);
    GOnlineStatUpdate copy = update;
    // Both texts get a closing zero in the copy, since the flush reads them as C strings and a
    // caller may have filled the whole buffer.
    copy.name[GOnlineStatUpdate::kNameCapacity - 1] = '\0';
    copy.text[GOnlineStatUpdate::kTextCapacity - 1] = '\0';
    mPending.push_back(copy);
    if (int(mPending.size()) >= kMaxPending)
        FlushOnlineStats(nullptr);
}

void FormatOnlineStatName(uint32_t key, const char* suffix, char (&out)[GOnlineStatUpdate::kNameCapacity])
{
    // The key is padded to eight upper-case hex digits: key 0x1A2B with an empty suffix gives
    // "00001A2B_".
    std::snprintf(out, sizeof out, "%08X_%s", key, suffix != nullptr ? suffix : "");
}

void ReportOnlineStat(int id, int operation, float value)
{
    const uint32_t key = GetAnyStatKey(id);
    // A key of 0 alone doesn't stop the report, because a hash may come out as 0. Only an id that
    // neither table knows is dropped.
    if (key == 0 && GetStatDefinition(id) == nullptr && GetExtraStatDefinition(id) == nullptr)
        return;
    GOnlineStatUpdate update;
    FormatOnlineStatName(key, "", update.name);
    update.value = Finite(value);
    update.category = GetStatCategoryFlag(id) == 1 ? 23 : 1;
    // Owner 0 stands for the local user. The flush fills in the id of whoever is signed in at that
    // moment, not at the time of the report.
    update.ownerId = 0;
    update.ownerType = 1;
    update.operation = operation;
    GOnlineStats::Get().Queue(update);
}

// Turns each pending update into a set with its owner and hands all of them over in one call. With
// an empty list or no login nothing is sent, the list is cleared and the callback isn't called, so
// a caller can't wait on it for every flush. When it is called, it gets 1 for success and 0 for an
// error.
void FlushOnlineStats(void (*callback)(int ok))
{
    GOnlineStats& stats = GOnlineStats::Get();
    GPlayerStatServices& services = Services();
    if (!stats.Pending().empty() && services.IsOnlineLoggedIn()) {
        // The sets hold their own copies of names and texts, which is what allows the pending list
        // to be cleared before the send.
        std::vector<GOwnerStatUpdateSet> sets;
        sets.reserve(stats.Pending().size());
        for (const GOnlineStatUpdate& u : stats.Pending()) {
            GOwnerStatUpdateSet set{};
            set.owner.id = u.ownerId != 0 ? u.ownerId : services.SignedInUserId();
            set.owner.type = u.ownerType;
            set.update.operation = u.operation;
            set.update.category = u.category;
            CopyClipped(set.update.name, GOnlineStatUpdate::kNameCapacity, u.name);
            set.update.value = u.value;
            CopyClipped(set.update.text, GOnlineStatUpdate::kTextCapacity, u.text);
            sets.push_back(set);
        }
        // The list is emptied before the send, so a completion that reports again starts afresh.
        stats.ClearPending();
        services.SendStatSets(sets, kSendTimeoutMs, [callback](bool error) {
            if (callback != nullptr)
                callback(error ? 0 : 1);
        });
        return;
    }
    stats.ClearPending();
}

// ---- default services ----

GPlayerStatServices& GPlayerStatServices::Get() { return *gServices; }
// Only the pointer is kept and nothing here deletes it, so the caller must keep the object alive
// until another one, or null, is installed.
void GPlayerStatServices::Install(GPlayerStatServices* services)
{
    gServices = services != nullptr ? services : &gDefaultServices;
}

bool GPlayerStatServices::IsOnlineLoggedIn() { return Seam<IOnline>::Get().IsOnlineLoggedIn(); }
// The online layer answers for the signed-in user (0 without one) and runs the achievement sync.
uint64_t GPlayerStatServices::SignedInUserId() { return Seam<IOnline>::Get().LocalUserId(); }
// The statistics service of the online layer is not reachable from here yet: the sets are
// dropped and the request counts as failed.
void GPlayerStatServices::SendStatSets(const std::vector<GOwnerStatUpdateSet>&, int, std::function<void(bool)> done)
{
    if (done)
        done(true);
}

// Maps the achievement numbers used by the race code to the names the online layer knows. A number
// that isn't in the table does nothing.
void GPlayerStatServices::MarkAchievementEarned(int index)
{
    static const struct {
        int index;
        const char* name;
    } kAchievements[] = {{1, "ACH_COMMUNITY_DAY"},      {2, "ACH_WON_ONLINE"},      {3, "ACH_WON_8_ONLINE"},
                         {4, "ACH_VIRUS_COPSNROBBERS"}, {5, "ACH_WON_COPSNROBBERS"}, {30, "ACH_ALL_HIGHWAY"},
                         {46, "ACH_ONLINE_119"},        {49, "ACH_ONLINE_WON_25"}};
    for (const auto& a : kAchievements)
        if (a.index == index)
            Seam<IOnline>::Get().AwardAchievement(a.name);
}

void GPlayerStatServices::RequestAchievementSync() { Seam<IOnline>::Get().RequestAchievementSync(); }
int GPlayerStatServices::CountInfectedPlayers() { return 0; }
float GPlayerStatServices::SimTime() { return Sim::GetTime(); }

bVector3 GPlayerStatServices::PlayerPosition()
{
    IPlayer* player = FirstLocalPlayer();
    return player != nullptr ? player->GetPosition() : bVector3{0.0f, 0.0f, 0.0f};
}

// Follows player, vehicle object, its AI and the AI's pursuit; a gap anywhere, or a pursuit that
// isn't active, gives false and leaves `out` untouched. The figures are copies, but bountyCounter
// is the pointer the pursuit gives out, which Report passes on with the bounty event.
bool GPlayerStatServices::GetPursuit(GPursuitFigures* out)
{
    IPlayer* player = FirstLocalPlayer();
    ISimable* object = player != nullptr ? player->GetSimable() : nullptr;
    IVehicleAI* ai = object != nullptr ? FindSibling<IVehicleAI>(object) : nullptr;
    IPursuit* pursuit = ai != nullptr ? ai->GetPursuit() : nullptr;
    if (pursuit == nullptr || !pursuit->IsActive())
        return false;
    const IPursuit::Statistics s = pursuit->GetStatistics();
    out->bounty = s.bounty;
    out->duration = s.duration;
    out->roadBlocksDodged = s.roadBlocksDodged;
    out->spikeStripsDodged = s.spikeStripsDodged;
    out->copsDeployed = s.copsDeployed;
    out->copsDisabled = s.copsDisabled;
    out->costToState = s.costToState;
    out->bountyCounter = pursuit->BountyCounter();
    return true;
}

void GPlayerStatServices::GetInfractionValues(uint32_t kind, float* cost, float* bounty)
{
    *cost = 0.0f;
    *bounty = 0.0f;
    // Zero, a mix of kinds such as 3 and anything above 128 keep cost and bounty at 0. What passes
    // is one bit from 0 to 7, which is what keeps the index inside the eight collection names.
    if (!std::has_single_bit(kind) || kind > 128)
        return;
    const int bit = std::countr_zero(kind);
    const Attrib::Collection* c = Attrib::FindCollection(kCostToStateClass, UCrc32::HashString(kInfractionCollections[bit]));
    if (c == nullptr)
        return;
    auto read = [c](uint32_t key, float* out) {
        // The element is asked for with the size of a float and copied with memcpy, so its address
        // needs no particular alignment. A missing element leaves the 0 set above.
        if (const void* p = Attrib::Gen::gameplay::ElementOfSize(c, key, 0, sizeof(float))) {
            float v = 0.0f;
            std::memcpy(&v, p, sizeof v);
            *out = Finite(v);
        }
    };
    read(kCostKey, cost);
    read(kInfractionBountyKey, bounty);
}

void GPlayerStatServices::PostBountyPointsGained(float amount, float cost, int32_t* counter)
{
    EventSys::Post<EBountyPointsGained>(0, amount, cost, counter);
}

void GPlayerStatServices::PostReportInfraction(float amount, uint32_t kind) { EventSys::Post<EReportInfraction>(0, amount, kind); }

void GPlayerStatServices::UpdateStatTable(const char* name, float value)
{
    if (GManager* manager = GManager::Get())
        manager->GetStatTable().Update(name, value);
}

// -1 means there is no hub. It equals neither 0 (career) nor 3 (quick race), so RecordRaceResult
// then treats the race as neither.
int GPlayerStatServices::HubGameMode()
{
    GHub* hub = Seam<IGameplay>::Get().CurrentHub();
    return hub != nullptr ? hub->GetGameMode() : -1;
}

int32_t GPlayerStatServices::DataValue(int32_t id) { return DataInt(id, 0); }
bool GPlayerStatServices::IsEventActive() { return DataInt(kValueEventInProgress, 0) != 0; }
bool GPlayerStatServices::HasRaceStatus() { return Seam<IGameplay>::Get().RaceStatus() != nullptr; }
bool GPlayerStatServices::HasMissionStatus() { return Seam<IGameplay>::Get().MissionStatus() != nullptr; }

int GPlayerStatServices::RaceType()
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    return race != nullptr ? race->GetRaceType() : -1;
}

// 0 means no race, no player or no racer entry. Since only place 1 counts as a win, such a case
// isn't taken for one.
int GPlayerStatServices::PlayerPlace()
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    IPlayer* player = FirstLocalPlayer();
    IRacerInfo* racer = race != nullptr && player != nullptr ? race->GetRacerInfo(player->GetSimable()) : nullptr;
    return racer != nullptr ? racer->GetRanking() : 0;
}

bool GPlayerStatServices::PlayerTeamWon()
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    return race != nullptr && race->LocalPlayerWon();
}

bool GPlayerStatServices::HasCareer() { return GRK3Game::Get() != nullptr; }

int GPlayerStatServices::CountDominatedEvents()
{
    GRK3Game* game = GRK3Game::Get();
    return game != nullptr ? game->Events().CountDominated() : 0;
}

int GPlayerStatServices::CountRaces()
{
    GRaceDatabase* db = GRaceDatabase::Get();
    return db != nullptr ? db->GetNumEvents() : 0;
}

float GPlayerStatServices::LevelProgress()
{
    GRK3Game* game = GRK3Game::Get();
    return game != nullptr ? game->GetLevelProgress() : 0.0f;
}

float GPlayerStatServices::Completion()
{
    GRK3Game* game = GRK3Game::Get();
    return game != nullptr ? game->GetCompletion() : 0.0f;
}

// A fraction, not a percentage: 3 completed events of 12 give 0.25. An empty event table gives 0
// instead of a division by zero.
float GPlayerStatServices::CompletedEventShare()
{
    GRK3Game* game = GRK3Game::Get();
    if (game == nullptr)
        return 0.0f;
    const int all = game->Events().CountAll();
    return all > 0 ? float(game->Events().CountCompleted()) / float(all) : 0.0f;
}

// Looks for race type 5 among the uncompleted events and stops at the first one. Keys whose
// parameters aren't a race are passed over.
bool GPlayerStatServices::AnyUncompletedHighwayBattle()
{
    GRK3Game* game = GRK3Game::Get();
    GRaceDatabase* db = GRaceDatabase::Get();
    if (game == nullptr || db == nullptr)
        return false;
    GCareerKeyList keys;
    game->Events().GetUncompletedKeys(keys);
    for (uint32_t key : keys) {
        GRaceParametersImpl* race = GRaceDatabase::AsRace(db->GetRaceParameters(key));
        if (race != nullptr && int(race->GetRaceType()) == 5)
            return true;
    }
    return false;
}

int GPlayerStatServices::CountUnlockedShops()
{
    GRK3Game* game = GRK3Game::Get();
    return game != nullptr ? game->Unlocks().CountUnlockedShops() : 0;
}

int GPlayerStatServices::CountCompletedBossEvents()
{
    GRK3Game* game = GRK3Game::Get();
    return game != nullptr ? game->Events().CountCompletedBossEvents() : 0;
}

void GPlayerStatServices::SendEventRestart() { GTeleSendEventRestart(); }
void GPlayerStatServices::SendCareerProgress(float completion, float completedShare)
{
    GRK3Game* game = GRK3Game::Get();
    GTeleSendCareerProg(completion, completedShare, game != nullptr ? game->GetCareerId() : 0u);
}

// ---- the infraction tracker ----

InfractionTracker& InfractionTracker::Get()
{
    static InfractionTracker tracker;
    return tracker;
}

// Clearing the three speed states as well means that a car still above a limit counts as newly
// above it at the next check and is reported again. The position and time of the last report stay.
void InfractionTracker::Clear()
{
    mBits = 0;
    mSpeeding = mReckless = mRacing = false;
}

int InfractionTracker::Count() const { return std::popcount(mBits); }

void InfractionTracker::GetValues(uint32_t kind, float* cost, float* bounty) const
{
    Services().GetInfractionValues(kind, cost, bounty);
}

// Each report updates the last place and time and posts both events, in a pursuit or not. The
// count of infractions is narrower: it needs an active pursuit and a single valid kind that hasn't
// been counted since the last Clear.
void InfractionTracker::Report(uint32_t kind, float bounty)
{
    GPlayerStatServices& services = Services();
    mLastPosition = services.PlayerPosition();
    mLastTime = services.SimTime();
    mReported = true;
    // Hit and run gets its own place and time, so that a later report of another kind doesn't
    // overwrite them.
    if (kind == 16) {
        mHitAndRunPosition = mLastPosition;
        mHitAndRunTime = mLastTime;
        mHitAndRun = true;
    }
    GPursuitFigures pursuit;
    const bool inPursuit = services.GetPursuit(&pursuit);
    float cost = 0.0f;
    float kindBounty = 0.0f;
    GetValues(kind, &cost, &kindBounty);
    const float amount = Finite(bounty) + kindBounty;
    // In a pursuit the infraction's cost goes to the pursuit's bounty.
    services.PostBountyPointsGained(amount, cost, inPursuit ? pursuit.bountyCounter : nullptr);
    services.PostReportInfraction(amount, kind);
    // Only the first report of a kind in a pursuit counts.
    if (!inPursuit || kind == 0 || kind > 128 || !std::has_single_bit(kind) || (mBits & kind) != 0)
        return;
    // With speeding (1) already counted, a first reckless driving report (4) makes the bits 5, and
    // Count gives 2. The table receives that 2, while the stored single-pursuit figure changes
    // only if 2 beats it.
    mBits |= kind;
    const int n = Count();
    services.UpdateStatTable("total_infractions", float(n));
    MaxReal("NUM_INFRACTIONS_SINGLE", n);
}

// Packs the three comparisons into the flag bits that CheckFlags expects. A speed that isn't
// finite becomes 0 before they are made, since a NaN would otherwise travel on.
void InfractionTracker::CheckSpeed(float speed)
{
    speed = Finite(speed);
    CheckFlags((speed > kSpeedingSpeed ? 1u : 0u) | (speed > kRacingSpeed ? 2u : 0u) | (speed > kRecklessSpeed ? 4u : 0u));
}

// Reports a kind when its flag goes from clear to set, not for as long as it stays set. Speeding
// flags of 1, 1, 0, 1 over four calls give two reports, at the first and the fourth. The bits have
// the same values as the infraction kinds.
void InfractionTracker::CheckFlags(uint32_t flags)
{
    const bool speeding = (flags & 1u) != 0;
    const bool reckless = (flags & 4u) != 0;
    const bool racing = (flags & 2u) != 0;
    const bool risenSpeeding = speeding && !mSpeeding;
    const bool risenReckless = reckless && !mReckless;
    const bool risenRacing = racing && !mRacing;
    // The new states are stored before anything is reported. Report posts events, and a handler
    // that led back here would otherwise see the same rise a second time.
    mSpeeding = speeding, mReckless = reckless, mRacing = racing;
    if (risenSpeeding)
        Report(1, 0.0f);
    if (risenReckless)
        Report(4, 0.0f);
    if (risenRacing)
        Report(2, 0.0f);
}

// ---- the statistics listener ----

GStatsListener* GStatsListener::Create()
{
    // The constructor stores the object in sInstance itself, so the result of new isn't needed
    // here. Later calls return the same listener.
    if (sInstance == nullptr)
        new GStatsListener();
    return sInstance;
}

// The destructor sets sInstance back to null, so Create can make a new listener afterwards;
// without one, the delete does nothing.
void GStatsListener::Destroy() { delete sInstance; }

GStatsListener::GStatsListener()
{
    sInstance = this;
    const uint32_t types[9] = {kMPursuitStarted, kMPerpBusted,    kMPerpEscaped,  kMPursuitOver,   kMEnterCooldown,
                               kMRestartRace,    kMStylePointUp, kMVechicleJump, kMNotifyAutoSave};
    for (int i = 0; i < 9; ++i) {
        // The autosave message is listened for on the frontend port, the other eight on the
        // gameplay port. A handler registered on the wrong port wouldn't get its message.
        const uint32_t port = types[i] == kMNotifyAutoSave ? kFrontendPort : kGameplayPort;
        mHandlers[i] = Pellian::Handler::Register(
            Pellian::Handler::ForMember(this, &GStatsListener::Handle, types[i], 0, true), port);
    }
}

GStatsListener::~GStatsListener()
{
    // The handlers hold a pointer to this object, so they must be gone before it is.
    for (uint32_t& id : mHandlers)
        Pellian::Handler::Unregister(&id);
    if (sInstance == this)
        sInstance = nullptr;
}

int GStatsListener::RegisteredHandlers() const
{
    int n = 0;
    for (uint32_t id : mHandlers)
        n += id != 0 ? 1 : 0;
    return n;
}

// Picks the handler by message type and reads the payload by byte offset for the two types that
// carry figures.
void GStatsListener::Handle(const Pellian::Message& message)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&message);
    // Copies four bytes only when the message is long enough to hold them: offset 20 needs a size
    // of at least 24. Otherwise the variable keeps the 0 it was given, so a short message counts
    // as zero points or length.
    auto word = [&](uint32_t offset, void* out) {
        if (message.size >= offset + 4)
            std::memcpy(out, bytes + offset, 4);
    };
    switch (message.type) {
    case kMPursuitStarted: OnPursuitStarted(); break;
    case kMPerpBusted: OnPerpBusted(); break;
    case kMPerpEscaped: OnPerpEscaped(); break;
    case kMPursuitOver: OnPursuitOver(); break;
    case kMRestartRace: OnRestartRace(); break;
    case kMStylePointUp: {
        // {points (real), category (int), ...} after the 16-byte header.
        float points = 0.0f;
        int32_t category = 0;
        word(16, &points);
        word(20, &category);
        OnStylePointUp(category, points);
        break;
    }
    case kMVechicleJump: {
        // {vehicle handle, length, air time}.
        float length = 0.0f;
        float airTime = 0.0f;
        // The vehicle handle fills bytes 16 to 19 and isn't read, so the length starts at 20 and
        // the air time at 24.
        word(20, &length);
        word(24, &airTime);
        OnVehicleJump(length, airTime);
        break;
    }
    case kMNotifyAutoSave: OnAutoSave(); break;
    default: break; // MEnterCooldown: nothing
    }
}

void GStatsListener::OnPursuitStarted()
{
    // `enabled` holds back the four pursuit handlers only. Style points, jumps, travel, restarts
    // and autosaves are handled whatever its value.
    if (enabled)
        AddInt("NUM_PURSUITS_TOTAL", 1);
}

void GStatsListener::InfractionTotal()
{
    const double v = GStatsValueQuery().GetStatReal(Hash("NUM_INFRACTIONS_SINGLE"));
    MaxReal("NUM_INFRACTIONS_TOTAL", v);
}

// Reads the figures of the player's active pursuit, so it has to run while that pursuit still
// exists; without one it writes nothing. SINGLE rows keep the best pursuit and TOTAL rows add up:
// 3 and then 2 dodged roadblocks give 3 and 5.
void GStatsListener::PursuitStatistics()
{
    GPursuitFigures p;
    if (!Services().GetPursuit(&p))
        return;
    AddInt("BOUNTY_TOTAL", p.bounty);
    MaxReal("LONGEST_PURSUIT", Finite(p.duration));
    MinReal("SHORTEST_PURSUIT", Finite(p.duration));
    MaxInt("NUM_ROADBLOCKS_DODGED_SINGLE", p.roadBlocksDodged);
    AddInt("NUM_ROADBLOCKS_DODGED_TOTAL", p.roadBlocksDodged);
    MaxInt("NUM_SPIKE_STRIPS_DODGED_SINGLE", p.spikeStripsDodged);
    AddInt("NUM_SPIKE_STRIPS_DODGED_TOTAL", p.spikeStripsDodged);
    MaxInt("NUM_COPS_DEPLOYED_SINGLE", p.copsDeployed);
    AddInt("NUM_COPS_DEPLOYED_TOTAL", p.copsDeployed);
    MaxInt("NUM_COPS_DISABLED_SINGLE", p.copsDisabled);
    AddInt("NUM_COPS_DISABLED_TOTAL", p.copsDisabled);
    MaxInt("COST_TO_STATE_SINGLE", p.costToState);
    AddInt("COST_TO_STATE_TOTAL", p.costToState);
    // Asked for last, after the new figures are in the database.
    Services().RequestAchievementSync();
}

void GStatsListener::OnPerpBusted()
{
    if (!enabled)
        return;
    // The pursuit is counted even when no active pursuit can be read any more; in that case only
    // the figures of PursuitStatistics are left out.
    AddInt("NUM_PURSUITS_BUSTED", 1);
    InfractionTotal();
    PursuitStatistics();
}

void GStatsListener::OnPerpEscaped()
{
    if (!enabled)
        return;
    AddInt("NUM_PURSUITS_ESCAPED", 1);
    InfractionTotal();
    PursuitStatistics();
}

void GStatsListener::OnPursuitOver()
{
    if (enabled)
        PursuitStatistics();
}

void GStatsListener::OnRestartRace() { Services().SendEventRestart(); }

void GStatsListener::OnStylePointUp(int category, float points)
{
    // Points in a category outside 1 to 32 don't compete for the best trick. The best one stays in
    // memory until OnAutoSave writes it.
    if (category >= 1 && category <= 32)
        mBestTrick = std::max(mBestTrick, Finite(points));
}

void GStatsListener::OnVehicleJump(float length, float airTime)
{
    mLongestJump = std::max(mLongestJump, Finite(length));
    mBestAirTime = std::max(mBestAirTime, Finite(airTime));
}

// Distance is speed times the time since the last call: 30 units per second over 0.5 seconds adds
// 15. It has to be called regularly, because the current speed is applied to the whole gap. The
// absolute value makes reversing count as travel, while the top speed compares the signed speed
// and so ignores it.
void GStatsListener::AddTravel(float speed)
{
    const float t = Services().SimTime();
    speed = Finite(speed);
    if (t > mLastTime) {
        mTravel += std::fabs(speed) * (t - mLastTime);
        if (speed > mTopSpeed)
            mTopSpeed = speed;
    }
    // Updated even when time stood still or went back. After a restarted clock, nothing is added
    // for that call and counting goes on from the new time.
    mLastTime = t;
}

void GStatsListener::OnAutoSave()
{
    GPlayerStatServices& services = Services();
    MaxReal("HIGHEST_TOP_SPEED", mTopSpeed);
    AddReal("TOTAL_TRAVEL_DISTANCE", mTravel);
    // The distance has just been added to the stored total, so it must go back to zero or the next
    // autosave would add the same stretch again. The top speed needs no such reset, since storing
    // a maximum twice changes nothing.
    mTravel = 0.0f;
    AddReal("PRF_LONGEST_JUMP", mLongestJump);
    AddReal("PRF_BEST_JUMP_AIRTIME", mBestAirTime);
    MaxReal("PRF_MOST_STYLE_POINT_SINGLE_TRICK", mBestTrick);
    AddReal("PRF_TOTAL_STYLE_POINT", mStylePoints);
    MaxInt("NUM_SHOPS_UNLOCKED_MAX", services.CountUnlockedShops());
    MaxInt("NUM_BOSS_EVENT_WON_MAX", services.CountCompletedBossEvents());
    services.SendCareerProgress(services.Completion(), services.CompletedEventShare());
}

// ---- race statistics ----

void RecordRaceResult(bool won)
{
    GPlayerStatServices& services = Services();
    GOnlineStats& stats = GOnlineStats::Get();
    // Mode 0 is a career race and mode 3 a quick race; any other mode, including the -1 for no
    // hub, is neither.
    const int mode = services.HubGameMode();
    const bool career = mode == 0;
    const bool quick = mode == 3;
    bool online = services.DataValue(kValueOnlineGame) != 0;
    const int room = services.DataValue(kValueRoom);
    const bool eventActive = services.IsEventActive();
    bool copsAndRobbers = false;
    // The game's own state decides before the argument does. In a race, type 3 goes by the team's
    // result and other types by first place. In a mission the caller's `won` stands, but the
    // result isn't counted as online. With neither status, the result is taken as a win.
    if (services.HasRaceStatus()) {
        copsAndRobbers = services.RaceType() == 3;
        won = copsAndRobbers ? services.PlayerTeamWon() : services.PlayerPlace() == 1;
    } else if (services.HasMissionStatus()) {
        online = false;
    } else {
        won = true;
    }
    if (won) {
        if (career) {
            AddInt("NUM_RANKED_CAREER_RACE_WON", 1);
            AddInt("NUM_CAREER_WINS", 1);
        }
        // Ranked figures cover career races as well as online ones. The online wins inside also
        // need an active event, so an ordinary career win reports a ranked win and a longer streak
        // and stops there.
        if (career || online) {
            ReportOnlineStat(kStatRankedWins, kOnlineStatAdd, 1.0f);
            ReportOnlineStat(kStatRankedWinStreak, kOnlineStatAdd, 1.0f);
            if (eventActive) {
                AddInt("NUM_RANKED_ONLINE_RACE_WON", 1);
                services.MarkAchievementEarned(2);
                if (room == 8)
                    services.MarkAchievementEarned(3);
                if (copsAndRobbers)
                    services.MarkAchievementEarned(5);
                // The total lives in memory and is sent with the set operation, so sending it
                // again doesn't count a win twice; the other win reports are added by the service
                // and must go out once per win.
                stats.onlineWins += 1;
                ReportOnlineStat(kStatOnlineRankedWins, kOnlineStatSet, float(stats.onlineWins));
                FlushOnlineStats(nullptr);
                // True from the 25th win counted since the last Reset.
                if (stats.onlineWins > 24)
                    services.MarkAchievementEarned(49);
                ReportOnlineStat(kStatOnlineWinStreak, kOnlineStatAdd, 1.0f);
            }
        }
        if (quick)
            AddInt("NUM_QUICK_RACES_WON", 1);
        AddInt("NUM_RACE_WON", 1);
        AddInt("NUM_RACE_DOMINATED", 1);
    } else {
        AddInt("NUM_RACES_LOST", 1);
        if (career || online) {
            // A streak grows by adding 1 but ends by being set to 0, so the previous length
            // needn't be known.
            ReportOnlineStat(kStatRankedWinStreak, kOnlineStatSet, 0.0f);
            if (eventActive)
                ReportOnlineStat(kStatOnlineWinStreak, kOnlineStatAdd, 0.0f);
        }
    }
    if (eventActive) {
        // Wins and losses both count as a finished race. The test below holds from the 119th race
        // on.
        stats.onlineRaces += 1;
        ReportOnlineStat(kStatRaceFinish, kOnlineStatSet, float(stats.onlineRaces));
        FlushOnlineStats(nullptr);
        if (stats.onlineRaces > 118)
            services.MarkAchievementEarned(46);
        if (copsAndRobbers) {
            const int infected = services.CountInfectedPlayers();
            for (int i = 0; i < infected; ++i) {
                stats.virus = 1;
                ReportOnlineStat(kStatVirus, kOnlineStatSet, 1.0f);
                FlushOnlineStats(nullptr);
                services.MarkAchievementEarned(4);
            }
        }
        if (stats.communityDay != 0)
            services.MarkAchievementEarned(1);
    }
    if (career) {
        AddInt("NUM_CAREER_RACES", 1);
        const int races = services.CountRaces();
        // Guards the division. The stored figure is a share, so 5 dominated events of 20 races
        // give 0.25.
        if (races > 0)
            MaxReal("PERCENTAGE_RACES_DOMINATED", double(services.CountDominatedEvents()) / double(races));
        // The conversion drops the fraction, so a level progress of 7.8 is stored as level 7.
        // Finite comes first because converting NaN or infinity to an integer is undefined.
        MaxInt("HIGHEST_CAREER_LEVEL", int32_t(Finite(services.LevelProgress())));
        // The completion share becomes whole percent, cut and not rounded: 0.456 gives 45.
        MaxInt("CAREER_PERCENTAGE_COMPLETE", int32_t(Finite(services.Completion()) * 100.0f));
        if (!services.AnyUncompletedHighwayBattle())
            services.MarkAchievementEarned(30);
    }
    // The sync is asked for after the local figures are written, and the last flush sends whatever
    // was queued since the flushes above.
    services.RequestAchievementSync();
    FlushOnlineStats(nullptr);
}

void ReportRaceStart()
{
    GPlayerStatServices& services = Services();
    const bool eventActive = services.IsEventActive();
    // Ranked figures depend on career or online play, the start count on an active event. A career
    // race without an event queues one ranked race; one with an event queues three updates. A race
    // that is neither career nor online queues just the start, and only with an event.
    if (services.HubGameMode() == 0 || services.DataValue(kValueOnlineGame) != 0) {
        ReportOnlineStat(kStatRankedRaces, kOnlineStatAdd, 1.0f);
        if (eventActive) {
            ReportOnlineStat(kStatOnlineRankedGames, kOnlineStatAdd, 1.0f);
            ReportOnlineStat(kStatRaceStart, kOnlineStatAdd, 1.0f);
        }
    } else if (eventActive) {
        ReportOnlineStat(kStatRaceStart, kOnlineStatAdd, 1.0f);
    }
    // The updates were only queued so far, so they leave together in one send.
    FlushOnlineStats(nullptr);
}
