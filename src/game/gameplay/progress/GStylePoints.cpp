/*
 * Keeps the player's style points, zone multiplier and cost to state, and passes the points and
 * cost to the rewards when an event or pursuit ends. Gains and penalties alike go through
 * AwardStylePoints, which scales the amount, moves the zone progress and changes the multiplier
 * through SetZoneMultiplier. Step and OnCollision feed it negative amounts for idling and crashes.
 * Tuning values are read again at each use, except the repeat decay rate, which Reset stores.
 * Begin clears the totals together with the list of finished events, so it belongs at the start of
 * a race.
 */
#include "game/gameplay/progress/GStylePoints.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Instance.h"
#include "game/gameplay/public/GameplayRecord.h"
#include "game/data/public/IData.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/career/GPlayerStatistics.h"
#include "game/gameplay/career/GRewards.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/public/GEvent.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/progress/GRaceNow.h"
#include "game/gameplay/racestatus/GKnockoutTracker.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"

#include <algorithm>
#include <cmath>

namespace {

// Borrowed pointer: the installed object must stay alive until it is replaced or null is
// installed.
GStylePointServices* gInstalledStylePointServices = nullptr;

constexpr uint32_t kStyleFrontendPort = UCrc32::Constant("Frontend");
constexpr uint32_t kStyleMaxListed = 256;
constexpr int kStyleRaceTypeCopsAndRobbers = 3;
constexpr int32_t kStyleDataSpeed = 2000;
constexpr int32_t kStyleData2006 = 2006;
constexpr int32_t kStyleData2007 = 2007;
constexpr int32_t kStyleData2009 = 2009;
// Rounded points above this are held here, so the integer rounding never overflows.
constexpr double kStyleMaxRounded = 1.0e9;

GStylePointServices& StyleServices() { return GStylePointServices::Get(); }

float StyleConstant(const Attrib::Instance& constants, uint32_t key, uint32_t index = 0)
{
    // A value shorter than a float reads as absent.
    return Attrib::Gen::gameplay::FloatOf(constants, key, index);
}

// A missing collection gives an empty list, which StyleInside then rejects for every index. The
// length is capped at 256 entries.
std::vector<float> StyleArray(const Attrib::Instance& constants, uint32_t key)
{
    std::vector<float> values;
    if (constants.GetCollection() == nullptr)
        return values;
    const uint32_t n = std::min(constants.Get(key).GetLength(), kStyleMaxListed);
    for (uint32_t i = 0; i < n; ++i)
        values.push_back(StyleConstant(constants, key, i));
    return values;
}

bool StyleInside(const std::vector<float>& values, int index) { return index >= 0 && size_t(index) < values.size(); }

// Points to the nearest ten, halves up; anything above 0 and up to 10 is 10.
float StyleRound(float y)
{
    // A NaN or infinite value cannot be converted to an integer, so it counts as no points.
    if (!std::isfinite(y))
        return 0.0f;
    const double magnitude = std::min(std::fabs(double(y)), kStyleMaxRounded);
    int64_t p = 0;
    // The fraction is cut off before rounding: 14.9 becomes 14 and gives 10, while 15 gives 20.
    // The sign is put back at the end, so -25 gives -30.
    if (magnitude > 10.0)
        p = (int64_t(magnitude) + 5) / 10 * 10;
    else if (magnitude > 0.0)
        p = 10;
    return y < 0.0f ? -float(p) : float(p);
}

} // namespace

// Builds a fresh copy of the tuning from the default collection on each call; nothing is cached
// here.
GStylePointSettings GStylePointSettings::Read()
{
    const Attrib::Instance constants(Attrib::FindCollection(kClassKey, UCrc32::Constant("default")), nullptr);
    GStylePointSettings s;
    s.zoneMultiplierIncrement = StyleConstant(constants, 0x7a948e04u);
    s.zoneMultiplierThreshold = StyleArray(constants, 0x5bb6191du);
    s.zoneMultiplierMax = StyleConstant(constants, 0x72ceb1afu);
    s.zoneMultiplierPlayerValue = StyleArray(constants, 0xdfa571b5u);
    s.stylePointDecay = StyleConstant(constants, 0xd0b55cd2u);
    s.zonePointDecayInitialTime = StyleConstant(constants, 0x72f5d41cu);
    s.zonePointDecayTime = StyleConstant(constants, 0x5aac127bu);
    s.zonePointDecaySpeed = StyleConstant(constants, 0x7715cdd1u);
    s.zonePointDecay = StyleConstant(constants, 0x10872945u);
    s.zonePointDecayMultiplier = StyleConstant(constants, 0x04bc7dcbu);
    s.zonePointCollisionPenalty = StyleConstant(constants, 0xc6fa9896u);
    s.zonePointCollisionPenaltyTime = StyleConstant(constants, 0x2ef78cb9u);
    return s;
}

// ---------------------------------------------------------------- default services

GStylePointServices& GStylePointServices::Get()
{
    static GStylePointServices defaults;
    return gInstalledStylePointServices != nullptr ? *gInstalledStylePointServices : defaults;
}
void GStylePointServices::Install(GStylePointServices* services) { gInstalledStylePointServices = services; }

GStylePointSettings GStylePointServices::Settings() { return GStylePointSettings::Read(); }
// Needs online mode, a race status with event parameters and the matching race type; a race
// without parameters does not count.
bool GStylePointServices::IsOnlineCopsAndRobbers()
{
    if (GHub::GetCurrentGameMode() != kGameModeOnline)
        return false;
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    return race != nullptr && race->GetEventParameters() != nullptr &&
           race->GetRaceType() == kStyleRaceTypeCopsAndRobbers;
}
// A fraction added on top, so 0 without a career means no bonus; 0.25 would pay a quarter more.
float GStylePointServices::StyleBoost()
{
    GRK3Game* game = GRK3Game::Get();
    return game != nullptr ? game->GetBoost(kRewardStyle) : 0.0f;
}
// Without a career the limit is 1, which also keeps AwardStylePoints from raising the zone level.
float GStylePointServices::ZoneMultiplierMax()
{
    GRK3Game* game = GRK3Game::Get();
    return game != nullptr ? game->GetBoost(kRewardZoneMultiplier) : 1.0f;
}
// The render globals' visual treatment and the local player's zone settings are not offered to
// gameplay yet.
void GStylePointServices::SetScreenEffectIntensity(float intensity) { (void)intensity; }
void GStylePointServices::SetPlayerZoneValue(float value) { (void)value; }
void GStylePointServices::AddStatisticsStylePoints(float points)
{
    if (GStatsListener* listener = GStatsListener::Get())
        listener->AddStylePoints(points);
}
void GStylePointServices::PostZoneMultiplier(bool decreasing)
{
    GameCore::Lua::Messages::MZoneMultiplier message;
    message.fIsPenalty = decreasing;
    Pellian::PortMessage::Send(&message.header, kStyleFrontendPort, 0);
}
void GStylePointServices::PostStylePointUp(float points, int category, int tag)
{
    GameCore::Lua::Messages::MStylePointUp message;
    message.fStylePoint = points;
    message.fStyleType = category;
    message.fCounting = false;
    message.fStyleRepeat = tag;
    Pellian::PortMessage::Send(&message.header, kStyleFrontendPort, 0);
}
// Without a local player the output is untouched and the result false, so Step keeps its last
// readings.
bool GStylePointServices::ReadPlayerValues(GStylePlayerValues* out)
{
    if (FirstLocalPlayer() == nullptr)
        return false;
    IData& data = Seam<IData>::Get();
    data.GetFloat(kStyleDataSpeed, 0, &out->speed);
    data.GetFloat(kStyleData2006, 0, &out->value2006);
    data.GetFloat(kStyleData2009, 0, &out->value2009);
    data.GetFloat(kStyleData2007, 0, &out->value2007);
    return true;
}
uint32_t GStylePointServices::PlayerSimableHandle()
{
    IPlayer* player = FirstLocalPlayer();
    ISimable* simable = player != nullptr ? player->GetSimable() : nullptr;
    return simable != nullptr ? uint32_t(simable->GetHandle()) : 0u;
}
bool GStylePointServices::RaceHasCops()
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    return race != nullptr && race->IsCopsInRace();
}
float GStylePointServices::PursuitCostToState(IPursuit* pursuit)
{
    return pursuit != nullptr ? float(pursuit->CostToState()) : 0.0f;
}
void GStylePointServices::ClearSpeechHold()
{
    if (GManager* manager = GManager::Get())
        manager->ClearSpeechHold();
}
void GStylePointServices::ResetRaceNow()
{
    if (IRaceNowManager* manager = IRaceNowManager::Get())
        manager->Reset();
}
bool GStylePointServices::IsFirstRaceOfEvent()
{
    GEvent* event = GEvent::Get();
    return event != nullptr && event->GetCurrentRound() == 0;
}
void GStylePointServices::ReportRaceStart() { ::ReportRaceStart(); }
void GStylePointServices::RebuildHubEventList()
{
    if (GHub* hub = GHub::Current())
        hub->BuildEventList();
}

// ---------------------------------------------------------------- the manager

IGameplaySystemMgr::IGameplaySystemMgr()
{
    // Published before Reset, and only if no other instance holds the place.
    if (sInstance == nullptr)
        sInstance = this;
    Reset();
}

IGameplaySystemMgr::~IGameplaySystemMgr()
{
    if (sInstance == this)
        sInstance = nullptr;
}

int IGameplaySystemMgr::LevelIndex(float multiplier, float increment)
{
    // Written as a negated comparison so that a NaN increment is refused along with zero and
    // negative ones.
    if (!(increment > 0.0f))
        return -1;
    // Turns a multiplier into an index for the threshold and player value lists. With an increment
    // of 1, multiplier 1 gives 0 and 3 gives 2; with 0.5, multiplier 1.5 gives 2. The small
    // addition keeps a quotient such as 2.9999998 from being cut to the level below.
    const double q = double(multiplier / increment) - 1.0 + 0.000001;
    // Casting an out-of-range value to int is undefined, so such results become -1, which
    // StyleInside rejects.
    if (!std::isfinite(q) || q < -1.0e9 || q > 1.0e9)
        return -1;
    return int(q);
}

// Clears the running totals but neither the award count nor the finished events.
void IGameplaySystemMgr::Reset()
{
    const GStylePointSettings settings = StyleServices().Settings();
    mStylePoints = mZoneProgress = mCostToState = 0.0f;
    mValue2006 = 1.0f;
    mPlayerSpeed = mValue2007 = mValue2009 = 0.0f;
    mCrashCooldown = 0.0f;
    for (float& f : mRepeat)
        f = 0.0f;
    // Kept for Step, so changed tuning affects the repeat decay only after the next Reset.
    mRepeatDecayRate = settings.stylePointDecay;
    mIdleTimer = settings.zonePointDecayInitialTime;
    mLastCategory = 0;
    // Assigned directly first, because SetZoneMultiplier refuses a value above either limit and
    // would then leave the old multiplier in place. The call after it publishes the level.
    mZoneMultiplier = 1.0f;
    SetZoneMultiplier(1.0f);
}

// The amount passes through the repeat penalty, the chain bonus, the zone multiplier and the
// career boost, in that order. Zone progress takes the value after the first two steps only. In
// online cops and robbers nothing is counted or posted.
void IGameplaySystemMgr::AwardStylePoints(float amount, int category, int tag)
{
    GStylePointServices& services = StyleServices();
    if (services.IsOnlineCopsAndRobbers())
        return;
    ++mAwardCount;
    const GStylePointSettings settings = services.Settings();
    if (!std::isfinite(amount))
        amount = 0.0f;

    // Repeats of categories 1..12 pay less.
    float a = 0.0f;
    // The factor moves halfway towards 1 on each award: 0, 0.5, 0.75, 0.875. Without decay in
    // between, repeated awards of 100 therefore pay 100, 50, 25 and 12.5 before the other factors.
    if (category >= 1 && category <= 12) {
        a = mRepeat[category];
        mRepeat[category] = (a + 1.0f) * 0.5f;
    }
    // A chain of category 14 pays more; any other category breaks the chain.
    float b = 0.0f;
    // The first award of a chain only becomes the last category. The second has a factor of 1 and
    // pays double, the third a factor of 2 and pays triple, and the tag carries that factor to the
    // front end.
    if (category == mLastCategory && category == kChainCategory) {
        mRepeat[kChainCategory] += 1.0f;
        b = mRepeat[kChainCategory];
        tag = int(mRepeat[kChainCategory]);
    } else if (category != mLastCategory) {
        // Penalties use category 0, so idling or a counted crash also ends a chain.
        mRepeat[13] = mRepeat[14] = 0.0f;
    }
    float x = amount;
    if (a > 0.0f)
        x = x - a * x;
    if (b > 0.0f)
        x = b * x + x;
    // Above 1 this is simply the multiplier times x; below 1 the award is paid unscaled and not
    // reduced.
    float y = mZoneMultiplier < 1.0f ? x : (mZoneMultiplier - 1.0f) * x + x;
    // Only a gain restarts the idle timer. A penalty pays zero points, so it costs zone progress
    // but leaves the style points as they were.
    if (x > 0.0f) {
        y = services.StyleBoost() * y + y;
        mIdleTimer = settings.zonePointDecayInitialTime;
    } else {
        y = 0.0f;
    }
    const float points = StyleRound(y);
    mStylePoints += points;
    mZoneProgress += x;

    // Zone levels.
    const std::vector<float>& thresholds = settings.zoneMultiplierThreshold;
    const float increment = settings.zoneMultiplierIncrement;
    int l = LevelIndex(mZoneMultiplier, increment);
    if (mZoneProgress < 0.0f) {
        // A penalty drops one level at most and is then taken in full from the lower level's
        // threshold. With an increment of 1 and a first threshold of 100, progress 20 at
        // multiplier 2 and a penalty of 50 lead to multiplier 1 and progress 100 - 50 = 50.
        if (l > 0) {
            SetZoneMultiplier(mZoneMultiplier - increment);
            mZoneProgress = (StyleInside(thresholds, l - 1) ? thresholds[size_t(l - 1)] : 0.0f) + x;
        }
    } else if (services.ZoneMultiplierMax() > 1.0f) {
        // At the career's limit with a full zone, progress is pinned to the threshold so that
        // further gains do not run past it.
        if (IsZoneFull() && x > 0.0f && StyleInside(thresholds, l) && mZoneMultiplier == services.ZoneMultiplierMax()) {
            mZoneProgress = thresholds[size_t(l)];
        } else {
            // One award can climb several levels. With thresholds 100 and 200, an increment of 1
            // and limits that allow it, progress 350 at multiplier 1 goes to 250 at 2, then 50 at
            // 3. If SetZoneMultiplier refuses a raise, the level stays equal to handled and the
            // loop ends.
            int handled = -2;
            while (l >= 0 && StyleInside(thresholds, l) && l != handled && mZoneProgress >= thresholds[size_t(l)]) {
                handled = l;
                SetZoneMultiplier(mZoneMultiplier + increment);
                mZoneProgress -= thresholds[size_t(l)];
                l = LevelIndex(mZoneMultiplier, increment);
            }
        }
    }
    if (mStylePoints < 0.0f)
        mStylePoints = 0.0f;
    // Covers a penalty at the lowest level, and one larger than the threshold of the level it
    // dropped to.
    if (mZoneProgress < 0.0f)
        mZoneProgress = 0.0f;

    if (points > 0.0f)
        services.AddStatisticsStylePoints(points);
    // Sent for each counted award, even without a level change. The penalty flag follows the sign
    // of the amount passed in, not the scaled value.
    services.PostZoneMultiplier(amount < 0.0f);
    services.PostStylePointUp(points, category, tag);
    // Stored last, because the chain test above needs the category of the previous award.
    mLastCategory = category;
}

void IGameplaySystemMgr::AddCostToState(float amount, int ignored, IPursuit* pursuit)
{
    (void)ignored;
    GStylePointServices& services = StyleServices();
    // In a race with cops the pursuit's own figure replaces the total and the amount is ignored;
    // without a pursuit the total stays. Elsewhere the amounts add up.
    if (services.RaceHasCops()) {
        if (pursuit != nullptr)
            mCostToState = services.PursuitCostToState(pursuit);
        return;
    }
    mCostToState += amount;
}

// A value above the tuning limit or the career limit is refused and the old multiplier stays. The
// player value is still sent in that case, for the level in force.
void IGameplaySystemMgr::SetZoneMultiplier(float value)
{
    GStylePointServices& services = StyleServices();
    const GStylePointSettings settings = services.Settings();
    if (value <= settings.zoneMultiplierMax && value <= services.ZoneMultiplierMax()) {
        const int l = LevelIndex(value, settings.zoneMultiplierIncrement);
        // The lowest level shows no effect. Level 1 gives 0.175 + 0.3 = 0.475, level 2 gives 0.65,
        // level 3 gives 0.825, and from level 4 on it stays at 1.
        const float intensity = l <= 0 ? 0.0f : std::min(1.0f, float(l) * 0.7f * 0.25f + 0.3f);
        services.SetScreenEffectIntensity(intensity);
        mZoneMultiplier = value;
    }
    const int level = LevelIndex(mZoneMultiplier, settings.zoneMultiplierIncrement);
    if (StyleInside(settings.zoneMultiplierPlayerValue, level))
        services.SetPlayerZoneValue(settings.zoneMultiplierPlayerValue[size_t(level)]);
}

// The whole part of the multiplier, so 2.5 gives 2. This is not the list index that LevelIndex
// returns.
int IGameplaySystemMgr::GetZoneLevel() const
{
    return std::isfinite(mZoneMultiplier) && std::fabs(mZoneMultiplier) < 1.0e9f ? int(mZoneMultiplier) : 0;
}

// The share of the current level's threshold that has been earned, so 50 of 200 gives 0.25. A
// level without a positive threshold gives 0, which avoids a division by zero.
float IGameplaySystemMgr::GetZoneProgress() const
{
    const GStylePointSettings settings = StyleServices().Settings();
    const int l = LevelIndex(mZoneMultiplier, settings.zoneMultiplierIncrement);
    if (!StyleInside(settings.zoneMultiplierThreshold, l) || !(settings.zoneMultiplierThreshold[size_t(l)] > 0.0f))
        return 0.0f;
    return std::min(1.0f, mZoneProgress / settings.zoneMultiplierThreshold[size_t(l)]);
}

bool IGameplaySystemMgr::IsZoneFull() const
{
    if (mZoneMultiplier == 0.0f)
        return false;
    // The exact comparison works because GetZoneProgress caps its result at precisely 1.
    return mZoneMultiplier >= StyleServices().ZoneMultiplierMax() && GetZoneProgress() == 1.0f;
}

void IGameplaySystemMgr::Begin()
{
    GStylePointServices& services = StyleServices();
    Reset();
    // Lowering the count is enough to forget the finished keys, as the search in OnEventFinished
    // looks only at that many entries.
    mFinishedCount = 0;
    services.ClearSpeechHold();
    services.ResetRaceNow();
    // Later rounds of the same event are not reported as a start.
    if (services.IsFirstRaceOfEvent())
        services.ReportRaceStart();
}

void IGameplaySystemMgr::OnEventFinished(uint32_t flags, uint32_t collectionKey)
{
    // The end of one event is reported more than once (the race's post-race flow, the mission's
    // results, a finish of the event): only the first report is rewarded, until the next Begin.
    if (std::find(mFinishedKeys, mFinishedKeys + mFinishedCount, collectionKey) != mFinishedKeys + mFinishedCount)
        return;
    // A full list drops its oldest key by shifting the rest down, so a key pushed out this way
    // would count as new again.
    if (mFinishedCount == kFinishedKeys) {
        std::copy(mFinishedKeys + 1, mFinishedKeys + kFinishedKeys, mFinishedKeys);
        --mFinishedCount;
    }
    // Recorded before the rewards run, so a report made from inside them is already recognised as
    // a repeat.
    mFinishedKeys[mFinishedCount++] = collectionKey;
    // The rewards get the totals by way of a local copy, and whatever they leave in it becomes the
    // new totals.
    GRewardPoints points{mStylePoints, mCostToState};
    GRewards::OnEventFinished(flags, collectionKey, points);
    mStylePoints = points.stylePoints;
    mCostToState = points.costToState;
}

// Counts as a win. The hub's list is rebuilt after the rewards, and also when the report was a
// repeat and earned nothing.
void IGameplaySystemMgr::FinishEvent(uint32_t collectionKey)
{
    OnEventFinished(kFlagWon, collectionKey);
    StyleServices().RebuildHubEventList();
}

void IGameplaySystemMgr::OnPursuitEnded()
{
    GRewardPoints points{mStylePoints, mCostToState};
    GRewards::OnPursuitEnded(points);
    mStylePoints = points.stylePoints;
    mCostToState = points.costToState;
}

void IGameplaySystemMgr::Step(float dt)
{
    GStylePointServices& services = StyleServices();
    const GStylePointSettings settings = services.Settings();
    // Starts from the stored values, so a field that is not filled in keeps its last reading.
    GStylePlayerValues values{mPlayerSpeed, mValue2006, mValue2009, mValue2007};
    if (services.ReadPlayerValues(&values)) {
        mPlayerSpeed = values.speed;
        mValue2006 = values.value2006;
        mValue2009 = values.value2009;
        mValue2007 = values.value2007;
    }
    // Runs on below zero without a limit; OnCollision only asks whether it is positive.
    mCrashCooldown -= dt;

    // Standing still costs points, once the idle timer has run out and then at every interval.
    const float speed = std::fabs(mPlayerSpeed);
    // Dropping below the speed limit starts a countdown from the initial time. Each later loss
    // follows after the shorter or longer repeat time, and reaching the limit again restores the
    // initial time.
    if (speed < settings.zonePointDecaySpeed) {
        mIdleTimer -= dt;
        if (mIdleTimer <= 0.0f) {
            float loss = settings.zonePointDecay * settings.zonePointDecayMultiplier;
            // The loss fades as speed nears the limit: at 5 with a limit of 20, three quarters
            // remain.
            if (settings.zonePointDecaySpeed > 0.0f)
                loss *= 1.0f - speed / settings.zonePointDecaySpeed;
            // Dividing by the increment makes the loss grow with the zone level: a loss of 10 at
            // multiplier 3 and increment 1 takes 30.
            if (settings.zoneMultiplierIncrement > 0.0f)
                AwardStylePoints(-(loss * mZoneMultiplier / settings.zoneMultiplierIncrement), 0, 1);
            // Set after the award, so the next loss waits for the repeat time.
            mIdleTimer = settings.zonePointDecayTime;
        }
    } else {
        mIdleTimer = settings.zonePointDecayInitialTime;
    }

    // Repeats are forgotten over time; the chain factors are not.
    for (int i = 0; i <= 12; ++i) {
        float& f = mRepeat[i];
        // Each step removes a share of what is left: 0.5 at a rate of 0.1 over one second becomes
        // 0.45. A step long enough to overshoot is held at 0.
        f = f - mRepeatDecayRate * f * dt;
        if (f < 0.0f)
            f = 0.0f;
    }
}

void IGameplaySystemMgr::OnCollision(const Sim::Collision::Info& collision)
{
    // The player's car hit another simulation object during a race: the race hears of it on the
    // gameplay port (a knocked-out player scores its hits on the racers still in).
    if (collision.Kind() == 1 && collision.body1 != 0 && collision.body2 != 0 && GRaceStatus::Get() != nullptr) {
        MNotifyCollision notify(1, uint32_t(collision.body1), uint32_t(collision.body2));
        Pellian::PortMessage::Send(&notify, GameCore::Lua::PostOffice::kGameplayPort, 0);
    }
    if (mCrashCooldown > 0.0f)
        return;
    // Keeps the low three bits and extends their sign, so 10 reads as 2 and 6 reads as -2.
    const int32_t kind = int32_t(collision.kindFlags << 29) >> 29;
    if (kind != 2)
        return;
    GStylePointServices& services = StyleServices();
    const uint32_t player = services.PlayerSimableHandle();
    // Either side of the collision may be the player. A zero handle means no player vehicle, and
    // the cooldown is then not started.
    if (player == 0 || (uint32_t(collision.body1) != player && uint32_t(collision.body2) != player))
        return;
    const GStylePointSettings settings = services.Settings();
    const int l = LevelIndex(mZoneMultiplier, settings.zoneMultiplierIncrement);
    // The penalty is a share of the current level's threshold: 0.25 at a threshold of 200 takes
    // 50. The cooldown starts even if the level has no threshold.
    if (StyleInside(settings.zoneMultiplierThreshold, l))
        AwardStylePoints(-(settings.zonePointCollisionPenalty * settings.zoneMultiplierThreshold[size_t(l)]), 0, 1);
    mCrashCooldown = settings.zonePointCollisionPenaltyTime;
}

// ---------------------------------------------------------------- the activity

namespace {
const Sim::ActivityFactory::Prototype gStylePointPrototype(GameplaySystemManager::kClassName,
                                                           [](Sim::Param) -> Sim::IActivity* {
                                                               GameplaySystemManager* m = GameplaySystemManager::Create();
                                                               return m != nullptr ? static_cast<Sim::IActivity*>(m)
                                                                                   : nullptr;
                                                           });
} // namespace

// Gives null if a manager already exists or no activity can be created, which keeps one set of
// totals in play.
GameplaySystemManager* GameplaySystemManager::Create()
{
    if (IGameplaySystemMgr::Get() != nullptr || !Sim::Activity::CanCreate())
        return nullptr;
    return new GameplaySystemManager();
}

GameplaySystemManager::GameplaySystemManager() : Sim::Activity(1)
{
    mTask = AddTask(kTaskPhase, 1.0f, 0.0f, Sim::TASK_PER_TICK);
    IPlayer* player = FirstLocalPlayer();
    // Listens only if the local player already has a vehicle at this point; otherwise this
    // constructor makes no registration.
    if (ISimable* simable = player != nullptr ? player->GetSimable() : nullptr)
        mListening = Sim::Collision::AddSimableListener(this, simable, kListenerName);
}

GameplaySystemManager::~GameplaySystemManager()
{
    // The player's vehicle may have registered the manager too: every record of it goes.
    if (Sim::Collision::TableExists())
        Sim::Collision::RemoveListenerAll(this);
    RemoveTask(mTask);
    mTask = 0;
}

bool GameplaySystemManager::OnTask(int32_t task, float dt)
{
    // A zero id is refused outright, because mTask is zero when no task is held.
    if (task == 0 || task != mTask)
        return false;
    Step(dt);
    return true;
}
