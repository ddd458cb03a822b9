/*
 * Turns a finished event or pursuit into changes on the GRK3Game career object. OnEventFinished
 * picks by game mode whether EventReward runs, while OnPursuitEnded pays from a table indexed by
 * level. Both add experience to the career and then call GCareerLevels::Update, which grants the
 * items and events of each newly reached level, and both end in FinishReward. Reward lists lead
 * through GrantReward to AddBoost, and the boosts kept there feed back into later cash awards.
 * Cash, settings, messages and telemetry mostly pass through the GRewardServices instance that Get
 * returns, so an installed replacement changes those effects for the whole flow.
 */
#include "game/gameplay/career/GRewards.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Instance.h"
#include "game/core/string/bStringHash.h"
#include "game/data/dal/DALCareer.h"
#include "game/data/public/IData.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/career/GCareerQuery.h"
#include "game/gameplay/career/GPlayerStatistics.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/public/GEvent.h"
#include "game/gameplay/public/GameplayRecord.h"
#include "game/gameplay/logic/GLogic.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/missions/GTelemetry.h"
#include "game/gameplay/progress/GRaceNow.h"
#include "game/online/public/IOnline.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/public/IEventParameters.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Borrowed pointer: Install stores it without taking ownership, so the installed object has to
// stay alive until another one or null is installed. While it is null, Get falls back to its own
// static default object.
GRewardServices* gInstalledRewardServices = nullptr;

constexpr uint32_t kRewardCareerCash = 6006;
constexpr uint32_t kRewardFrontendPort = UCrc32::Constant("Frontend");
// Reward lists and the rewards root longer than this are not walked further.
constexpr uint32_t kRewardMaxListed = 4096;
// The three boost kinds a performance boost raises, in order, besides 3, 5, 7, 9 and 4.
constexpr int kRewardPerformanceKinds[] = {6, 8, 3, 5, 7, 9, 4};

// One value of the career constants' "default" collection (0 when absent).
float RewardConstant(const Attrib::Instance& constants, uint32_t key, uint32_t index = 0)
{
    // A value shorter than a float reads as absent.
    return Attrib::Gen::gameplay::FloatOf(constants, key, index);
}

GRK3Game* RewardCareer() { return GRK3Game::Get(); }

// The items of a reward list of a gameplay collection, granted at once.
void RewardGrantList(const Attrib::Gen::gameplay& record, uint32_t listKey)
{
    // A zero entry in the list is skipped rather than ending the walk, so gaps in the data are
    // allowed. Each other entry is the key of an item collection that GrantReward opens.
    const uint32_t count = std::min(record.GetLength(listKey), kRewardMaxListed);
    for (uint32_t i = 0; i < count; ++i)
        if (const uint32_t item = record.GetU32(listKey, i))
            GRewards::GrantReward(item, true);
}

// Every event of a gameplay collection's UnlockEvents that the race database holds is unlocked.
void RewardUnlockList(const Attrib::Gen::gameplay& record)
{
    // Entries the race database does not know, including key 0, come back from FindEvent as null
    // and are passed over. The list holds collection keys, but the unlock is stored under the
    // event key, hence the lookup in between.
    GRK3Game* career = RewardCareer();
    if (career == nullptr)
        return;
    const uint32_t count = std::min(record.GetLength(GRewardKeys::kUnlockEvents), kRewardMaxListed);
    for (uint32_t i = 0; i < count; ++i)
        if (IEventParameters* event = GRewards::FindEvent(record.GetU32(GRewardKeys::kUnlockEvents, i)))
            career->Unlocks().UnlockEvent(event->GetEventKey());
}

// Whether the key's event is a race (not a mission) kept off-line.
bool RewardOnlineRestricted(uint32_t key)
{
    // Key 0, a missing database, an unknown event and a mission all answer false. UpdateCompletion
    // counts keys that answer false, so these stay in its totals and only restricted races drop
    // out.
    GRaceDatabase* races = GRaceDatabase::Get();
    IEventParameters* event = key != 0 && races != nullptr ? races->GetEventParameters(key) : nullptr;
    if (event == nullptr || event->IsMission())
        return false;
    GRaceParametersImpl* race = GRaceDatabase::AsRace(event);
    return race != nullptr && race->IsOnlineRestricted();
}

bool RewardListHolds(const GCareerKeyList& list, uint32_t key)
{
    return std::find(list.begin(), list.end(), key) != list.end();
}

} // namespace

// ---------------------------------------------------------------- kinds and settings

int GRewardKindOf(const char* text)
{
    // The numbers must match GRewardKind, because callers compare and index with them directly. No
    // text maps to 11. The comparison is exact and case-sensitive, and a null or unlisted text
    // gives kRewardNone, which GrantReward ignores.
    static constexpr struct {
        const char* name;
        int kind;
    } kKinds[] = {{"earnings_boost", 0},       {"style_boost", 1},          {"zone_multiplier", 2},
                  {"engine_boost", 3},         {"transmission_boost", 4},   {"nos_boost", 5},
                  {"air_induction_boost", 6},  {"suspension_boost", 7},     {"brakes_boost", 8},
                  {"tires_boost", 9},          {"parts_discount", 10},      {"performance_boost", 12}};
    if (text == nullptr)
        return kRewardNone;
    for (const auto& k : kKinds)
        if (std::strcmp(text, k.name) == 0)
            return k.kind;
    return kRewardNone;
}

GRewardSettings GRewardSettings::Read()
{
    // The collection is looked up anew on each call and nothing is cached here, so callers that
    // need several values take one copy of the settings and read from that.
    const Attrib::Instance constants(Attrib::FindCollection(kClassKey, UCrc32::Constant("default")), nullptr);
    GRewardSettings s;
    s.replayCashScale = RewardConstant(constants, 0x18f5f6a7u);
    s.eventXpScale = RewardConstant(constants, 0x8487bdfeu);
    s.stylePointXpScale = RewardConstant(constants, 0xbd3bca88u);
    s.pursuitXpScale = RewardConstant(constants, 0x3ca66873u);
    s.zoneMultiplierIncrement = RewardConstant(constants, 0x7a948e04u);
    s.zoneMultiplierMax = RewardConstant(constants, 0x72ceb1afu);
    constexpr uint32_t kMaxPursuitXp = 0xfc0e9209u;
    // The array length is asked for only when the collection was found. Otherwise maxPursuitXp
    // stays empty, which makes OnPursuitEnded return false for every level.
    if (constants.GetCollection() != nullptr) {
        const uint32_t n = std::min(constants.Get(kMaxPursuitXp).GetLength(), kRewardMaxListed);
        for (uint32_t i = 0; i < n; ++i)
            s.maxPursuitXp.push_back(RewardConstant(constants, kMaxPursuitXp, i));
    }
    return s;
}

// ---------------------------------------------------------------- default services

GRewardServices& GRewardServices::Get()
{
    static GRewardServices defaults;
    return gInstalledRewardServices != nullptr ? *gInstalledRewardServices : defaults;
}
void GRewardServices::Install(GRewardServices* services) { gInstalledRewardServices = services; }

GRewardSettings GRewardServices::Settings() { return GRewardSettings::Read(); }
void GRewardServices::AddCareerCash(int32_t amount)
{
    // The sum is formed in 64 bits because adding two 32-bit values could overflow, which is
    // undefined for signed integers. The amount may be negative. The starting 0 stands if GetInt
    // writes nothing.
    IData& data = Seam<IData>::Get();
    int32_t cash = 0;
    data.GetInt(int32_t(kRewardCareerCash), &cash);
    data.SetInt(int32_t(kRewardCareerCash), int32_t(int64_t(cash) + amount));
}
// The data layer's career tables take the driver skills and their reward levels again.
void GRewardServices::RefreshRewards()
{
    if (DALCareer* career = DALCareer::Find())
        career->RefreshRewards();
}
void GRewardServices::PostZoneMultiplier(bool decreasing)
{
    GameCore::Lua::Messages::MZoneMultiplier message;
    message.fIsPenalty = decreasing;
    Pellian::PortMessage::Send(&message.header, kRewardFrontendPort, 0);
}
void GRewardServices::AwardAchievement(const char* name) { Seam<IOnline>::Get().AwardAchievement(name); }
void GRewardServices::RequestAchievementSync() { Seam<IOnline>::Get().RequestAchievementSync(); }
bool GRewardServices::FriendsServiceAvailable() { return false; }
void GRewardServices::ReportDominationFeat() {}
void GRewardServices::RefreshRaceNowIcons()
{
    if (IRaceNowManager* raceNow = IRaceNowManager::Get())
        raceNow->RefreshIcons();
}
bool GRewardServices::PlayerRaceTime(float* seconds)
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    // No running race gives a count of 0, so the loop is skipped and the function returns false
    // with *seconds left untouched. At most 64 racers are looked at.
    const int count = race != nullptr ? std::min(race->GetRacerCount(), 64) : 0;
    for (int i = 0; i < count; ++i) {
        IRacerInfo* racer = race->GetRacerInfoByIndex(i);
        if (racer != nullptr && racer->GetIsLocalPlayer()) {
            if (seconds != nullptr)
                *seconds = racer->GetRaceTimerSeconds();
            return true;
        }
    }
    return false;
}
int GRewardServices::PlayerPlace()
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    const int count = race != nullptr ? std::min(race->GetRacerCount(), 64) : 0;
    for (int i = 0; i < count; ++i) {
        IRacerInfo* racer = race->GetRacerInfoByIndex(i);
        if (racer != nullptr && racer->GetIsLocalPlayer())
            return racer->GetRanking();
    }
    return 0;
}
void GRewardServices::EventStatistics(bool won, uint32_t flags, float stylePoints, IEventParameters* event)
{
    RecordRaceResult(won);
    GStatsUpdateQuery query;
    query.MaxStatReal(bStringHash("PRF_MOST_STYLE_POINT_SINGLE_EVENT"), double(stylePoints));
    // The finish record, and the boss record for a boss race.
    GTeleSendEventFinish(int(flags), event != nullptr ? event->GetCollectionKey() : 0u);
}
void GRewardServices::RecordDemoEvent(bool won) { (void)won; }
void GRewardServices::SendGameOver(float completion, uint32_t careerId) { GTeleSendGameOver(completion, careerId); }
bool GRewardServices::PlayerPursuitOver(bool escaped)
{
    // The player's current pursuit (ended or not: the settlement runs as it ends) and the
    // player's perpetrator interface; the pursuit's focus is the car it chases.
    IPlayer* player = FirstLocalPlayer();
    // Each step of this chain may yield null, so each is tested before the next is taken. A player
    // without a car, a car without a pursuit or a pursuit without a positioned target sends no
    // packet and returns false.
    ISimable* object = player != nullptr ? player->GetSimable() : nullptr;
    IVehicleAI* ai = object != nullptr ? FindSibling<IVehicleAI>(object) : nullptr;
    IPursuit* pursuit = ai != nullptr ? ai->GetPursuit() : nullptr;
    IPerpetrator* perpetrator = object != nullptr ? FindSibling<IPerpetrator>(object) : nullptr;
    if (pursuit == nullptr || perpetrator == nullptr)
        return false;
    ISimable* focus = pursuit->GetTarget();
    IRigidBody* body = focus != nullptr ? focus->GetRigidBody() : nullptr;
    const bVector3* position = body != nullptr ? body->GetPosition() : nullptr;
    if (position == nullptr)
        return false;
    GTeleSendPursuitOver(escaped, perpetrator->GetHeat(), position->z, -position->x, pursuit->GetStatistics().duration);
    return true;
}
bool GRewardServices::GameStatusInMode0()
{
    IGameStatus* status = Seam<IGameplay>::Get().GameStatus();
    return status != nullptr && status->GetMode() == 0;
}

// ---------------------------------------------------------------- GRK3Game's reward members

float GRK3Game::GetBoost(int kind) const
{
    // Boosts live in two arrays. Kinds 0 to 5 sit one place up in mStyleValues, because slot 0
    // there holds the highest style points, and kinds from 6 on start at mPartBoosts[0]. So kind 5
    // reads mStyleValues[6] and kind 6 reads mPartBoosts[0]. AddBoost uses the same mapping, and
    // the two must change together. A kind out of range reads as 0.
    if (kind < 0 || kind >= kBoostCount)
        return 0.0f;
    return kind <= 5 ? mStyleValues[kind + 1] : mPartBoosts[kind - 6];
}

void GRK3Game::AddBoost(float amount, int kind)
{
    if (kind < 0 || kind >= kBoostCount)
        return;
    float& boost = kind <= 5 ? mStyleValues[kind + 1] : mPartBoosts[kind - 6];
    boost += amount;
    if (kind == kRewardZoneMultiplier) {
        // Limited to the highest multiplier, then held at 5.
        boost = std::min(boost, GRewardServices::Get().Settings().zoneMultiplierMax);
        boost = 5.0f;
    }
}

// Only cash is raised by the earnings boost; bonus is paid as it is. With cash 1000, bonus 500 and
// a boost of 0.1, the boosted part is 100, so 1600 reaches the career cash, mLastCashAward is
// 1100, mLastCashBonus is 500 and TOTAL_CASH_EARNED grows by 1100.
void GRK3Game::AwardCash(float cash, float bonus)
{
    const float boosted = cash * GetBoost(kRewardEarnings);
    mLastCashAward = cash + boosted;
    mLastCashBonus = bonus;
    const double total = double(cash) + double(bonus) + double(boosted);
    // Converting a double outside the int32 range is undefined, so the total is limited first. An
    // infinite total becomes a limit value here, but NaN passes through std::clamp unchanged, and
    // the isfinite test below turns it into 0.
    const double clamped = std::clamp(std::trunc(total), -2147483648.0, 2147483647.0);
    GRewardServices::Get().AddCareerCash(std::isfinite(clamped) ? int32_t(clamped) : 0);
    GStatsUpdateQuery query;
    query.AddStatReal(bStringHash("TOTAL_CASH_EARNED"), double(cash) + double(boosted));
}

// Reports how many times the first matching item's amount fits into the current boost, not a
// percentage. GrantReward adds amount / 100 for ordinary kinds, so an item of amount 5 granted
// three times gives a boost of 0.15, and 0.15 * 100 / 5 + 0.1 = 3.1 is cut to 3. Either output
// pointer may be null.
void GRK3Game::GetRewardProgress(int kind, int* percent, int* maximum) const
{
    const int max = kind == 0 ? 20 : kind == 1 ? 30 : 25;
    int value = 0;
    const Attrib::Gen::gameplay rewards(UCrc32::HashString(GRewardKeys::kRewardsRoot));
    const uint32_t count = std::min(rewards.GetLength(GameplayKeys::kChildren), kRewardMaxListed);
    for (uint32_t i = 0; i < count; ++i) {
        const Attrib::Gen::gameplay item(rewards.GetU32(GameplayKeys::kChildren, i));
        const float amount = item.GetFloat(GRewardKeys::kRewardAmount);
        // An item with amount 0 is passed over even if its kind matches, which keeps the division
        // below valid and lets a later item of the same kind decide. With no match the value stays
        // 0.
        if (GRewardKindOf(item.GetText(GRewardKeys::kRewardKind)) != kind || amount == 0.0f)
            continue;
        // The added 0.1 absorbs rounding in the summed float boosts. Without it, a quotient such
        // as 2.9999 would be cut to 2 instead of 3.
        const double v = double(GetBoost(kind)) * 100.0 / double(amount) + 0.1;
        value = std::isfinite(v) ? int(std::clamp(v, -2147483648.0, 2147483647.0)) : 0;
        break;
    }
    if (percent != nullptr)
        *percent = value;
    if (maximum != nullptr)
        *maximum = max;
}

void GRK3Game::QueueGenericFlasher(uint32_t tag1, uint32_t tag2)
{
    // A slot whose two tags are both 0 counts as free. The first two slots fill in order, and once
    // both are taken each further pair goes to the third slot, replacing what was there. A fourth
    // queued pair therefore overwrites the third.
    if (mFlasherTexts[0][0] == 0 && mFlasherTexts[0][1] == 0) {
        mFlasherTexts[0][0] = tag1, mFlasherTexts[0][1] = tag2;
    } else if (mFlasherTexts[1][0] != 0 || mFlasherTexts[1][1] != 0) {
        mFlasherTexts[2][0] = tag1, mFlasherTexts[2][1] = tag2;
    } else {
        mFlasherTexts[1][0] = tag1, mFlasherTexts[1][1] = tag2;
    }
    mDoFlasher = true;
}

void GRK3Game::ReportGameOver() { GRewardServices::Get().SendGameOver(mCompletion, mCareerId); }

// Works out two separate measures: mCompletion from story events and level progress, and
// mCompletedShare from all counted events. Along the way it may mark the career dominated or
// complete and award the achievements for that.
void GRK3Game::UpdateCompletion()
{
    GRewardServices& services = GRewardServices::Get();
    GCareerKeyList completedKeys;
    mEvents.GetCompletedKeys(completedKeys);
    int completed = 0;
    for (uint32_t key : completedKeys)
        if (!RewardOnlineRestricted(key))
            ++completed;
    int total = 0;
    {
        GCareerQuery rows(10, {});
        while (rows.Step() == GCareerQuery::kRow)
            if (!RewardOnlineRestricted(rows.GetKey(0)))
                ++total;
    }

    GRaceDatabase* races = GRaceDatabase::Get();
    if (races != nullptr) {
        const std::vector<uint32_t>& list = races->GetStoryList();
        const size_t h = list.size();
        size_t g = 0;
        for (uint32_t key : list)
            if (RewardListHolds(completedKeys, key))
                ++g;
        // An empty story list leaves both the current and the previous completion as they were.
        if (h > 0) {
            // Level progress counts from 1, so one is taken off and the rest is limited to 0 to
            // 14. Counted twice, it supplies up to 28 points beside one point per story event.
            // With 20 story events, 10 of them completed and progress 8.0, L is 7 and the
            // completion is (14 + 10) / 48 = 0.5.
            const float L = std::min(14.0f, std::max(0.0f, mLevels.GetProgress() - 1.0f));
            mPreviousCompletion = mCompletion;
            float completion = (2.0f * L + float(g)) / float(h + 28);
            completion = std::clamp(completion, 0.0f, 1.0f);
            // Full points alone do not show as 1.0: until IsCareerComplete answers true, the value
            // stops at 0.99.
            if (!IsCareerComplete() && completion > 0.99f)
                completion = 0.99f;
            if (IsCareerComplete() && g == h && L >= 14.0f)
                completion = 1.0f;
            mCompletion = completion;
        }
    }

    // Stays true only for the call that sets the domination flag, so the feat below is reported
    // only if the last domination and full completion fall in the same call.
    bool dominatedNow = false;
    if (!IsCareerDominated() && races != nullptr) {
        GCareerKeyList dominatedKeys;
        mEvents.GetDominatedKeys(dominatedKeys);
        const std::vector<uint32_t>& list = races->GetDominationList();
        size_t i = 0;
        for (uint32_t key : list)
            if (RewardListHolds(dominatedKeys, key))
                ++i;
        // An empty list dominates nothing.
        if (!list.empty() && i == list.size()) {
            mFlags3[2] = true;
            dominatedNow = true;
        }
        // Tested apart from full domination, so 25 dominated events are enough however long the
        // list is. The request is repeated on later calls for as long as the career is not yet
        // dominated.
        if (i > 24) {
            services.AwardAchievement("ACH_DOMINATE_25");
            services.RequestAchievementSync();
        }
    }

    // A career without tracked events is not complete.
    if (!IsCareer100Percent() && total > 0 && completed == total) {
        services.AwardAchievement("ACH_CAREER_DONE100");
        services.RequestAchievementSync();
        mComplete = true;
        if (dominatedNow && services.FriendsServiceAvailable())
            services.ReportDominationFeat();
    }

    // With no tracked events the old share is kept, which also avoids dividing by zero.
    if (total != 0)
        mCompletedShare = std::clamp(float(completed) / float(total), 0.0f, 1.0f);
}

// ---------------------------------------------------------------- the level rules

float GCareerLevels::ProgressOf(float xp, bool clampCurrentThreshold) const
{
    // The whole part of the result is the current level and the fraction is the way to the next
    // threshold. At level 2 with thresholds 1000 and 3000, 1500 XP gives 2 + 500 / 2000 = 2.25.
    // The last level, or an index outside the rows, has no next threshold and returns the bare
    // index.
    const int current = mCurrent;
    if (current < 0 || current + 1 >= Count())
        return float(current);
    float low = mRows[size_t(current)].threshold;
    if (clampCurrentThreshold)
        low = std::max(low, 0.0f);
    const float span = mRows[size_t(current) + 1].threshold - low;
    // Equal (or falling) thresholds give no share of the way.
    if (!(span > 0.0f))
        return float(current);
    return float(current) + (xp - low) / span;
}

void GCareerLevels::SetLevel(int level)
{
    // Records the level and its unlock but does not touch reached or grant items; Update does that
    // around this call. Without a career object the unlock goes through a temporary
    // GCareerUnlocks.
    mCurrent = level;
    GRK3Game* career = GRK3Game::Get();
    if (career != nullptr)
        career->Unlocks().UnlockLevel(level);
    else
        GCareerUnlocks().UnlockLevel(level);
    // Levels 0 and 1 are entered silently, with no flash, no leveled-up mark and no message.
    if (level > 1) {
        if (career != nullptr) {
            career->SetLevelUpFlash();
            career->SetLeveledUp(true);
        }
        GRewardServices::Get().PostZoneMultiplier(false);
    }
}

int GCareerLevels::Update(float xp)
{
    // One call can pass several levels. With thresholds 0, 100 and 300, only row 0 reached and 350
    // XP, rows 1 and 2 are handled in turn and each grants its own rewards. Rows run from low to
    // high so that mCurrent ends at the highest newly reached one.
    for (int n = 0; n < Count(); ++n) {
        GCareerLevelRow& row = mRows[size_t(n)];
        if (!(xp >= row.threshold) || row.reached)
            continue;
        // Marked before anything is granted, so a row pays out once even if the same XP is passed
        // in again.
        row.reached = true;
        // The row is copied first: grants may not hold a reference into the rows.
        const std::string collection = row.collectionName;
        SetLevel(n);
        const Attrib::Gen::gameplay record(UCrc32::HashString(collection.c_str()));
        RewardGrantList(record, GRewardKeys::kRewardsForLevel);
        RewardUnlockList(record);
    }
    // Progress is computed from the career's stored experience when there is one, not from xp.
    // Callers must therefore add the award to mExperience before calling Update.
    GRK3Game* career = GRK3Game::Get();
    mProgress = ProgressOf(career != nullptr ? career->GetExperience() : xp, false);
    return mCurrent;
}

void GCareerLevels::Refresh()
{
    GRK3Game* career = GRK3Game::Get();
    // RebuildLevelRows rebuilds the rows of the career's own levels object, so any other instance
    // keeps the rows it has.
    if (career != nullptr && &career->Levels() == this)
        GRewards::RebuildLevelRows();
    GCareerUnlocks localUnlocks;
    GCareerUnlocks& unlocks = career != nullptr ? career->Unlocks() : localUnlocks;
    mCurrent = 0;
    // Restores levels from the stored unlocks without granting anything. Setting reached keeps a
    // later Update from paying these levels a second time. The highest unlocked row becomes the
    // current level, or 0 if none is unlocked.
    for (int n = 0; n < Count(); ++n)
        if (unlocks.IsLevelUnlocked(n)) {
            mRows[size_t(n)].reached = true;
            mCurrent = n;
        }
    mProgress = ProgressOf(career != nullptr ? career->GetExperience() : 0.0f, true);
}

// ---------------------------------------------------------------- the flows

IEventParameters* GRewards::FindEvent(uint32_t collectionKey)
{
    GRaceDatabase* races = GRaceDatabase::Get();
    if (races == nullptr || collectionKey == 0)
        return nullptr;
    if (IEventParameters* race = races->FindByCollectionKey(collectionKey))
        return race;
    return races->FindMissionByCollectionKey(collectionKey);
}

void GRewards::RebuildLevelRows()
{
    if (GRK3Game* career = GRK3Game::Get())
        career->BuildLevelRows();
}

void GRewards::GrantReward(uint32_t itemKey, bool apply)
{
    // Item amounts are percentages for all kinds but the zone multiplier: amount 5 raises a boost
    // by 0.05. A zone multiplier item instead scales the configured increment, and a performance
    // item raises each of the seven listed part kinds by the same step.
    GRK3Game* career = GRK3Game::Get();
    if (!apply || career == nullptr)
        return;
    const Attrib::Gen::gameplay item(itemKey);
    const int kind = GRewardKindOf(item.GetText(GRewardKeys::kRewardKind));
    const float amount = item.GetFloat(GRewardKeys::kRewardAmount);
    GRewardServices& services = GRewardServices::Get();
    switch (kind) {
    case kRewardNone: return;
    case kRewardZoneMultiplier:
        career->AddBoost(services.Settings().zoneMultiplierIncrement * amount, kRewardZoneMultiplier);
        services.PostZoneMultiplier(false);
        return;
    case kRewardPerformance:
        for (int k : kRewardPerformanceKinds)
            career->AddBoost(amount / 100.0f, k);
        return;
    default:
        if (kind >= 0 && kind < GRK3Game::kBoostCount)
            career->AddBoost(amount / 100.0f, kind);
        return;
    }
}

void GRewards::FinishReward()
{
    GLogic::RunTriggers();
    GRewardServices::Get().RefreshRaceNowIcons();
    if (GRK3Game* career = GRK3Game::Get()) {
        career->SaveCareer();
        career->UpdateCompletion();
    }
}

void GRewards::EventReward(uint32_t flags, uint32_t collectionKey, GRewardPoints& points)
{
    GRK3Game* career = GRK3Game::Get();
    if (career == nullptr)
        return;
    GRewardServices& services = GRewardServices::Get();
    const bool won = (flags & kFlagWon) != 0;
    const bool dominated = (flags & kFlagDominated) != 0;

    // 1. The event and what it held before.
    IEventParameters* params = FindEvent(collectionKey);
    // An unknown event is not rejected. It is carried on under key 0 and earns no cash or XP of
    // its own.
    const uint32_t key = params != nullptr ? params->GetEventKey() : 0u;
    bool completedBefore = false, dominatedBefore = false;
    // Read before Record writes the row further down. Both answers must describe the time before
    // this finish, since they decide between first-time and replay pay and whether one-time items
    // are granted.
    career->Events().GetEventState(key, &completedBefore, &dominatedBefore);
    services.RefreshRewards();

    // 2. Cash, XP and the style bonus they cap.
    float cash = 0.0f, xp = 0.0f, domCash = 0.0f, domXP = 0.0f, bonus = 0.0f;
    if ((params != nullptr && won) || dominated) {
        const GRewardSettings settings = services.Settings();
        const float eventXP = params != nullptr ? params->GetXP() : 0.0f;
        const float cashValue = params != nullptr ? params->GetCashValue() : 0.0f;
        // A first completion pays full cash and XP. A repeat pays cash times replayCashScale and
        // no event XP, though it can still earn a style bonus.
        if (!completedBefore) {
            cash = cashValue;
            xp = eventXP;
        } else {
            cash = cashValue * settings.replayCashScale;
            xp = 0.0f;
        }
        const bool newDomination = dominated && !dominatedBefore;
        if (newDomination && params != nullptr) {
            domCash = params->GetCashValueDominate();
            domXP = params->GetXPDominate();
        }
        // The cap follows the XP being paid, except on a plain replay, where the event's normal XP
        // is used because nothing else is paid. Take event XP 1000, domination XP 400,
        // eventXpScale 0.5 and style points worth 300. A first win or a plain replay caps at 500
        // and gives 300, while a replay that newly dominates caps at 200 and gives 200.
        const float capBase = (completedBefore && !newDomination) ? eventXP : xp + domXP;
        const float cap = capBase * settings.eventXpScale;
        bonus = std::min(cap, points.stylePoints * settings.stylePointXpScale);
        // The caller's points are replaced by the bonus, so OnEventFinished later passes the
        // converted value to the statistics, not the raw points.
        points.stylePoints = bonus;
    }

    // 3. The award.
    if (won || dominated) {
        int32_t cashBefore = 0, cashAfter = 0;
        IData& data = Seam<IData>::Get();
        data.GetInt(int32_t(kRewardCareerCash), &cashBefore);
        // The domination cash goes in as AwardCash's bonus argument, so the earnings boost does
        // not raise it.
        career->AwardCash(cash, domCash);
        data.GetInt(int32_t(kRewardCareerCash), &cashAfter);
        const char* id = params != nullptr ? params->GetEventID() : nullptr;
        std::printf("career: event %s %s: cash %d -> %d, %.0f XP%s\n", id != nullptr && id[0] != '\0' ? id : "?",
                    dominated ? "dominated" : "won", int(cashBefore), int(cashAfter), double(xp + domXP + bonus),
                    completedBefore ? " (won before)" : "");
        // Has to be taken before Update below overwrites the progress, as it keeps the level
        // position from before this award.
        career->mPreviousLevelProgress = career->mLevels.GetProgress();
        // Domination XP is left out of this figure and kept in mLastDominationXP, while
        // mExperience receives all three parts.
        career->mLastExperienceAward = bonus + xp;
        career->mExperience += bonus + xp + domXP;
        career->mLastDominationXP = domXP;
        career->mCostToState += points.costToState;
        career->mMostCostToState = std::max(career->mMostCostToState, career->mCostToState);
        career->mStylePoints += bonus;
        // The first of the style values is "CareerMostStylePoints".
        career->mStyleValues[0] = std::max(career->mStyleValues[0], career->mStylePoints);
        career->mLevels.Update(career->mExperience);
        career->mDoFlasher = true;
        if (params != nullptr && params->GetAttributes() != nullptr) {
            const Attrib::Gen::gameplay& record = *params->GetAttributes();
            if (!completedBefore)
                RewardGrantList(record, GRewardKeys::kRewardsForCompletion);
            if (dominated && !dominatedBefore)
                RewardGrantList(record, GRewardKeys::kRewardsForDominate);
        }
    }

    // 4-5. The tracking row.
    int rank = 0;
    // A mission has no finishing order and counts as rank 1. A race takes the local player's
    // place, which is 0 when no local racer is found.
    if (params != nullptr)
        rank = params->IsMission() ? 1 : services.PlayerPlace();
    // There is no test for winning, so a lost event that was never completed is recorded too, with
    // flags carrying the outcome. Repeating an event writes only if it is newly dominated.
    if (!completedBefore || (dominated && !dominatedBefore))
        career->Events().Record(key, rank, flags);

    // 6. The events this one unlocks.
    if (params != nullptr && (won || dominated) && params->GetAttributes() != nullptr)
        RewardUnlockList(*params->GetAttributes());

    // 7.
    FinishReward();
}

void GRewards::OnEventFinished(uint32_t flags, uint32_t collectionKey, GRewardPoints& points)
{
    GRewardServices& services = GRewardServices::Get();
    GRK3Game* career = GRK3Game::Get();
    // Here won also covers a domination without the won flag, unlike in EventReward, which keeps
    // the two apart.
    const bool won = (flags & (kFlagWon | kFlagDominated)) != 0;
    IEventParameters* params = FindEvent(collectionKey);

    // 1. The best time.
    if (won && career != nullptr) {
        const uint32_t key = params != nullptr ? params->GetEventKey() : 0u;
        float time = 0.0f;
        if (!services.PlayerRaceTime(&time))
            time = 0.0f;
        // A stored time of 0 means none yet, so the first win is written; after that only a
        // shorter time replaces it. This happens in every game mode, including those that give no
        // reward.
        const double stored = career->Events().GetBestTime(key);
        if (stored == 0.0 || stored > double(time))
            career->Events().SetBestTime(key, double(time));
    }

    // 2. The reward by the game mode.
    bool statistics = true;
    // Online and quick race events give no career reward. A demo event gives the reward but sends
    // no statistics, and any remaining mode does both.
    switch (GHub::GetCurrentGameMode()) {
    case kGameModeOnline: {
        GEvent* event = GEvent::Get();
        // Rounds count from 0, so in a three-round event rounds 0 and 1 hold the statistics back
        // and round 2 sends them.
        if (event != nullptr && event->GetCurrentRound() < event->GetRoundCount() - 1)
            statistics = false;
        break;
    }
    case kGameModeQuickRace: break;
    case kGameModeDemo:
        services.RecordDemoEvent(flags == kFlagWon || flags == kFlagDominated);
        EventReward(flags, collectionKey, points);
        statistics = false;
        break;
    default:
        EventReward(flags, collectionKey, points);
        if (career != nullptr) {
            career->mAnnouncementTimer = 0.5f;
            career->mPostEvent = true;
            career->mDoFlasher = true;
        }
        break;
    }

    // 3. Statistics.
    if (statistics)
        services.EventStatistics(won, flags, points.stylePoints, params);
}

bool GRewards::OnPursuitEnded(GRewardPoints& points)
{
    GRK3Game* career = GRK3Game::Get();
    if (career == nullptr)
        return false;
    GRewardServices& services = GRewardServices::Get();
    const GRewardSettings settings = services.Settings();
    const float progress = career->mLevels.GetProgress();
    // The level index of the pursuit XP table; a level outside it gives nothing at all.
    const double level = std::isfinite(progress) ? std::trunc(double(progress)) - 1.0 : -1.0;
    if (level < 0.0 || level >= double(settings.maxPursuitXp.size()))
        return false;
    const float base = settings.maxPursuitXp[size_t(level)];
    // The table value is paid in full and the style bonus comes on top, up to a share of it. With
    // base 500, pursuitXpScale 0.5 and style points worth 400, the cap is 250, so the pursuit pays
    // 750 XP.
    const float cap = settings.pursuitXpScale * base;
    const float bonus = std::min(cap, points.stylePoints * settings.stylePointXpScale);
    services.RefreshRewards();
    points.stylePoints = bonus;
    career->mLastExperienceAward = bonus + base;
    career->mExperience += bonus + base;
    career->mLastDominationXP = 0.0f;
    career->mCostToState += points.costToState;
    career->mMostCostToState = std::max(career->mMostCostToState, career->mCostToState);
    career->mStylePoints += bonus;
    career->mStyleValues[0] = std::max(career->mStyleValues[0], career->mStylePoints);
    career->mLevels.Update(career->mExperience);
    career->mDoFlasher = true;
    career->mPursuitEndCount += 1;
    FinishReward();
    // Rebuilt last, because the level update above may have unlocked events that the hub's list
    // depends on.
    if (GHub* hub = GHub::Current())
        hub->BuildEventList();
    return true;
}

void GRewards::CompleteChallenge(MilestoneChallenge& challenge, const GStatTable& table)
{
    // Only a challenge at stake is paid, and its state changes before the messages and the cash,
    // so a second call for the same challenge does nothing.
    if (challenge.state != MilestoneChallenge::kAtStake)
        return;
    const GStatRecord* stat = table.Find(challenge.statKey);
    challenge.achieved = (challenge.flags & MilestoneChallenge::kRecordsTarget) != 0 ? challenge.target
                         : stat != nullptr                                         ? stat->value
                                                                                   : 0.0f;
    challenge.state = MilestoneChallenge::kCompleted;
    const Attrib::Gen::gameplay record(challenge.challengeKey);
    GameCore::Lua::Messages::MNotifyMilestoneReached reached;
    reached.fMilestoneName = GameCore::Lua::InternScriptText(record.GetText(GStatTable::kMilestoneName));
    reached.fValueReached = challenge.achieved;
    Pellian::PortMessage::Send(&reached.header, GameCore::Lua::PostOffice::kGameplayPort, 0);
    const double cash = std::trunc(double(record.GetFloat(GRewardKeys::kCashReward)));
    // This cash goes straight to AddCareerCash and so gets no earnings boost and does not count in
    // TOTAL_CASH_EARNED. Finiteness is tested on the unclamped value, so an infinite reward gives
    // 0 here, not the int32 limit.
    GRewardServices::Get().AddCareerCash(std::isfinite(cash) ? int32_t(std::clamp(cash, -2147483648.0, 2147483647.0)) : 0);
    GameCore::Lua::Messages::MNotifyChallengePassed passed;
    passed.fChallengeName = reached.fMilestoneName;
    Pellian::PortMessage::Send(&passed.header, GameCore::Lua::PostOffice::kGameplayPort, 0);
}

void GRewards::SettlePursuitChallenges(bool escaped)
{
    GRewardServices& services = GRewardServices::Get();
    const int32_t mode = GHub::GetCurrentGameMode();
    if ((mode == kGameModeCareer || mode == kGameModeSkipFE) && services.GameStatusInMode0() && !escaped)
        services.RefreshRewards();
    if (GManager* manager = GManager::Get()) {
        GStatTable& table = manager->GetStatTable();
        uint32_t runKey = 0;
        bool inRun = false, runSettled = false;
        // Relies on challenges of one statistic standing next to each other, since only the
        // current run is remembered. For A armed, A at stake, A at stake, B at stake, the second A
        // is completed, the third goes back to armed and B is completed.
        for (MilestoneChallenge& challenge : table.Challenges()) {
            // Challenges in other states are passed over without starting or ending a run.
            if (challenge.state != MilestoneChallenge::kArmed && challenge.state != MilestoneChallenge::kAtStake)
                continue;
            if (!escaped) {
                if (challenge.state == MilestoneChallenge::kAtStake)
                    challenge.state = MilestoneChallenge::kArmed;
                continue;
            }
            // inRun marks whether a run has begun, so a first challenge whose statKey is 0 is not
            // mistaken for a continuation of the initial runKey.
            if (!inRun || challenge.statKey != runKey) {
                runKey = challenge.statKey;
                inRun = true;
                runSettled = false;
            }
            if (challenge.state != MilestoneChallenge::kAtStake)
                continue;
            if (!runSettled) {
                CompleteChallenge(challenge, table);
                runSettled = true;
            } else {
                challenge.state = MilestoneChallenge::kArmed;
            }
        }
    }
    // Sent even when there is no manager and nothing was settled. The result is not needed, as
    // false only means that no packet went out.
    services.PlayerPursuitOver(escaped);
}
