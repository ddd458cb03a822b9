/*
 * Adjusts a stored adaptive bonus value, kept between -1 and 1, according to how a race goes.
 * Registration at program start fills a factory table; Create picks the bonus object for a race
 * type, and the object reads its tuning and the current value when constructed. The finish,
 * restart and race-event handlers work out a wanted value and hand it to Apply, which lets one
 * change through per object; Adapt then scales the step by career progress and writes the result
 * back. Stored data, career levels, positions and curves are reached through
 * GAdaptiveBonusServices, which can be replaced.
 */
#include "game/gameplay/racestatus/GRaceBonus.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/gameplay/public/GameplayRecord.h"
#include "game/core/math/Curve.h"
#include "game/core/math/bMath.h"
#include "game/data/public/IData.h"
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/racestatus/GRaceServices.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/racestatus/GRacerInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMaxFactories = 16;

struct Registered {
    int raceType;
    GRaceBonusFactory factory;
};
Registered gFactories[kMaxFactories];
int gFactoryCount = 0;

constexpr int32_t kValueAdaptiveBonus = 6000;
constexpr uint32_t kAdaptiveClassKey = UCrc32::Constant("adaptivedifficulty");
constexpr uint32_t kCurveTypeKey = UCrc32::Constant("Curve");
constexpr int kCurveCount = 5;

// Racers that finished with a failure: all of 0x1A, 0x2A or 0x4A.
bool IsOut(const GRacerInfo& racer)
{
    return racer.HasFlags(0x1A) || racer.HasFlags(0x2A) || racer.HasFlags(0x4A);
}

float Clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }
float ClampUnit(float x) { return std::clamp(x, -1.0f, 1.0f); }
// a / b clamped to 0-1; a non-positive b counts as reached (1) for a non-negative a.
float Share(float a, float b)
{
    if (!(b > 0.0f))
        return a >= 0.0f ? 1.0f : 0.0f;
    return Clamp01(a / b);
}

GAdaptiveBonusServices gDefaultServices;
GAdaptiveBonusServices* gServices = &gDefaultServices;

template <typename T>
GRaceBonus* CreateKind(int, IEventParameters*)
{
    // Refuses with null unless a race exists, its event kind is 1 and its settings ask for the
    // adaptive bonus; Create then goes on to an older factory of the type.
    GRaceStatus* race = GRaceStatus::Get();
    if (race == nullptr || race->GetEventValues().eventKind != 1)
        return nullptr;
    const GRaceSettings* settings = race->GetRaceSettings();
    if (settings == nullptr || !settings->adaptiveBonus)
        return nullptr;
    return new T();
}

// The variable exists for its initialiser, which registers the adaptive kinds when this unit's
// statics are set up.
[[maybe_unused]] const bool gAdaptiveRegistered = (GRaceBonusRegistry::RegisterAdaptiveBonuses(), true);

} // namespace

namespace GRaceBonusRegistry {

bool Register(int raceType, GRaceBonusFactory factory)
{
    if (factory == nullptr || gFactoryCount >= kMaxFactories)
        return false;
    gFactories[gFactoryCount++] = Registered{raceType, factory};
    return true;
}

// Searches from the newest entry to the oldest, so a later registration overrides an earlier one,
// and a factory that returns null passes the request on. The result is null when no factory of the
// type delivers.
GRaceBonus* Create(int raceType, IEventParameters* parameters)
{
    for (int i = gFactoryCount - 1; i >= 0; --i) {
        if (gFactories[i].raceType != raceType)
            continue;
        if (GRaceBonus* bonus = gFactories[i].factory(raceType, parameters))
            return bonus;
    }
    return nullptr;
}

// This also drops the adaptive kinds; they come back only through another call to
// RegisterAdaptiveBonuses.
void Clear() { gFactoryCount = 0; }

void RegisterAdaptiveBonuses()
{
    Register(0, &CreateKind<GP2PRaceBonus>);
    Register(1, &CreateKind<GCircuitRaceBonus>);
    Register(4, &CreateKind<GOutrunRaceBonus>);
    Register(5, &CreateKind<GHighWayBattleBonus>);
}

} // namespace GRaceBonusRegistry

// ---- services ----

GAdaptiveBonusServices& GAdaptiveBonusServices::Get() { return *gServices; }
void GAdaptiveBonusServices::Install(GAdaptiveBonusServices* services)
{
    // Only the pointer is kept, so the installed object must stay alive until another one or null
    // is installed.
    gServices = services != nullptr ? services : &gDefaultServices;
}

float GAdaptiveBonusServices::ReadValue()
{
    float value = 0.0f;
    // A failed read and a non-finite value both count as 0. Clamping would not remove a NaN, and
    // it would spread through the later sums.
    if (!Seam<IData>::Get().GetFloat(kValueAdaptiveBonus, -1, &value) || !std::isfinite(value))
        return 0.0f;
    return value;
}

void GAdaptiveBonusServices::WriteValue(float value) { Seam<IData>::Get().SetFloat(kValueAdaptiveBonus, -1, value); }

// A missing collection gives the defaults of GAdaptiveTuning, and a missing field keeps its own
// default; a field that is present but not finite becomes 0.
GAdaptiveTuning GAdaptiveBonusServices::ReadTuning(const char* collection)
{
    GAdaptiveTuning t;
    const Attrib::Collection* c = Attrib::FindCollection(kAdaptiveClassKey, UCrc32::HashString(collection));
    if (c == nullptr)
        return t;
    auto read = [c](const char* name, float* out) {
        if (const void* p = Attrib::Gen::gameplay::ElementOfSize(c, UCrc32::HashString(name), 0, sizeof(float))) {
            float v = 0.0f;
            std::memcpy(&v, p, sizeof v);
            *out = std::isfinite(v) ? v : 0.0f;
        }
    };
    read("WinBonus", &t.WinBonus);
    read("LossBonus", &t.LossBonus);
    read("LossBonusMin", &t.LossBonusMin);
    read("EliminationBonus", &t.EliminationBonus);
    read("RestartBonus", &t.RestartBonus);
    read("RestartBonusMin", &t.RestartBonusMin);
    read("WinLateBonus", &t.WinLateBonus);
    read("LossLateBonus", &t.LossLateBonus);
    read("WinDistMin", &t.WinDistMin);
    read("WinDistMax", &t.WinDistMax);
    read("LossDistMin", &t.LossDistMin);
    read("LossDistMax", &t.LossDistMax);
    read("EliminationDistMin", &t.EliminationDistMin);
    read("EliminationDistMax", &t.EliminationDistMax);
    read("RestartDistMin", &t.RestartDistMin);
    read("RestartDistMax", &t.RestartDistMax);
    read("TimeMargin", &t.TimeMargin);
    read("DefaultTargetTime", &t.DefaultTargetTime);
    return t;
}

// Curves are numbered from 1. A number out of range, missing data or a non-finite result gives 0,
// which Adapt takes as a share that leaves the value where it is.
float GAdaptiveBonusServices::CurveValue(int curve, float x)
{
    if (curve < 1 || curve > kCurveCount)
        return 0.0f;
    // The block of five curves registered for the class, when the program registers one.
    if (const Attrib::StaticBlockEntry* entry = Attrib::FindStaticBlock(kAdaptiveClassKey);
        entry != nullptr && entry->block != nullptr && entry->size >= kCurveCount * sizeof(Curve)) {
        const float v = static_cast<const Curve*>(entry->block)[curve - 1].GetValueClamped(x);
        return std::isfinite(v) ? v : 0.0f;
    }
    // Else the class's static curves as loaded, in definition order.
    const Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* cls = db != nullptr ? db->GetClass(kAdaptiveClassKey) : nullptr;
    if (cls == nullptr || cls->GetStaticData() == nullptr)
        return 0.0f;
    int seen = 0;
    for (uint32_t i = 0; i < cls->GetNumDefinitions(); ++i) {
        const Attrib::Definition& d = cls->GetDefinitions()[i];
        if (!d.IsStatic() || d.IsArray() || d.mType != kCurveTypeKey)
            continue;
        // Counts only static, non-array curve definitions, so curve 3 is the third of those and
        // not the third definition of the class.
        if (++seen != curve)
            continue;
        // The sum is done in 64 bits so that a large offset can't wrap round and pass the check.
        if (uint64_t(d.mOffset) + sizeof(Curve) > cls->GetStaticSize())
            return 0.0f;
        const auto* c = reinterpret_cast<const Curve*>(static_cast<const uint8_t*>(cls->GetStaticData()) + d.mOffset);
        const float v = c->GetValueClamped(x);
        return std::isfinite(v) ? v : 0.0f;
    }
    return 0.0f;
}

bool GAdaptiveBonusServices::CareerLevels(int* current, int* count)
{
    GRK3Game* game = GRK3Game::Get();
    if (game == nullptr)
        return false;
    *current = game->Levels().GetCurrentLevel();
    *count = game->Levels().Count();
    return true;
}

bVector3 GAdaptiveBonusServices::RacerPosition(GRacerInfo& racer) { return racer.GetPosition(); }
float GAdaptiveBonusServices::DistanceCovered(GRacerInfo& racer) { return racer.GetDistanceDriven(); }

GRacerInfo* GAdaptiveBonusServices::PlayerRacer(GRaceStatus& race)
{
    // The first local human racer: a local human opponent, else a racer driven by a local player.
    for (int i = 0; i < race.GetRacerCount(); ++i) {
        GRacerInfo* r = race.GetRacerInfoByIndex(i);
        if (r != nullptr && r->IsHuman() && r->IsLocal())
            return r;
    }
    for (int i = 0; i < race.GetRacerCount(); ++i) {
        GRacerInfo* r = race.GetRacerInfoByIndex(i);
        if (r != nullptr && GRaceServices::Get().IsLocalPlayerObject(r->GetSimable()))
            return r;
    }
    return nullptr;
}

bool GAdaptiveBonusServices::OutcomeOf(ISimable* object)
{
    return object != nullptr && GRaceServices::Get().IsLocalPlayerObject(object);
}

// ---- the common part ----

GAdaptiveBonus::GAdaptiveBonus(const char* collection)
    : mTuning(GAdaptiveBonusServices::Get().ReadTuning(collection)),
      mValue(ClampUnit(GAdaptiveBonusServices::Get().ReadValue())), mStartValue(mValue)
{
}

GRaceStatus* GAdaptiveBonus::Race() { return GRaceStatus::Get(); }

// Moves the value part of the way to x. With value 0.2, x 0.6 and a curve share of 0.5 the result
// is 0.2 + 0.5 x 0.4 = 0.4. Rising and falling use separate curves, read at the career progress.
// Without career levels the step is taken whole.
void GAdaptiveBonus::Adapt(float x)
{
    if (x == mValue)
        return;
    GAdaptiveBonusServices& services = GAdaptiveBonusServices::Get();
    int current = 0;
    int count = 0;
    if (services.CareerLevels(&current, &count)) {
        // Career progress 0-1; a table of at most one level is at the start.
        const float p = count <= 1 ? 0.0f : Clamp01(float(current - 1) / float(count - 1));
        // Levels count from 1 here: level 3 of 5 gives p = 2 / 4 = 0.5.
        const float share = services.CurveValue(x < mValue ? kFallShareCurve : kRiseShareCurve, p);
        x = mValue + share * (x - mValue);
    }
    // A non-finite result falls back to the old value, so NaN does not reach the store.
    x = ClampUnit(std::isfinite(x) ? x : mValue);
    mValue = x;
    services.WriteValue(x);
}

int GAdaptiveBonus::Apply(float x)
{
    // When no change is wanted, the one change stays unused and a later event may take it.
    // Otherwise mApplied is set, and the handlers return early from then on.
    if (x == mValue)
        return 0;
    mApplied = true;
    Adapt(x);
    return 1;
}

float GAdaptiveBonus::DuelDistance(GRaceStatus& race)
{
    GRacerInfo* a = race.GetRacerInfoByIndex(0);
    GRacerInfo* b = race.GetRacerInfoByIndex(1);
    if (a == nullptr || b == nullptr)
        return 0.0f;
    GAdaptiveBonusServices& services = GAdaptiveBonusServices::Get();
    const bVector3 pa = services.RacerPosition(*a);
    const bVector3 pb = services.RacerPosition(*b);
    const float dx = pa.x - pb.x, dy = pa.y - pb.y, dz = pa.z - pb.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    return std::isfinite(d) ? d : 0.0f;
}

float GAdaptiveBonus::DistanceShare(GRaceStatus& race)
{
    GRacerInfo* a = race.GetRacerInfoByIndex(0);
    GRacerInfo* b = race.GetRacerInfoByIndex(1);
    GRacerInfo* player = GAdaptiveBonusServices::Get().PlayerRacer(race);
    if (a == nullptr || b == nullptr || player == nullptr)
        return 0.0f;
    GAdaptiveBonusServices& services = GAdaptiveBonusServices::Get();
    const float total = services.DistanceCovered(*a) + services.DistanceCovered(*b);
    if (!(total > 0.0f))
        return 0.0f;
    const float share = Clamp01(services.DistanceCovered(*player) / total);
    // Doubled so that an even split counts as 1. Having driven 400 of 1000 in total gives 0.4 and
    // then 0.8; 600 gives 1.2, cut to 1.
    return Clamp01(share * 2.0f);
}

// ---- circuit and point-to-point ----

int GCircuitRaceBonus::OnRacerFinished(ISimable* vehicle)
{
    GRaceStatus* race = Race();
    if (mApplied || race == nullptr || race->GetRacerCount() < 2)
        return 0;
    GRacerInfo* finisher = race->GetRacerInfo(vehicle);
    if (finisher == nullptr || finisher->GetPlace() != 1)
        return 0;
    const float length = race->GetRaceLength();
    float value = mValue;
    if (finisher->IsHuman()) {
        float d = 0.0f;
        for (int i = 0; i < race->GetRacerCount(); ++i) {
            GRacerInfo* r = race->GetRacerInfoByIndex(i);
            if (r != nullptr && r != finisher && !IsOut(*r))
                d = std::max(d, r->GetRacePercent());
        }
        // g is the winner's lead: with length 5000 and the best rival still in the race at 96
        // percent, 5000 x 0.01 x 4 = 200. d stays 0 when the rivals are all out or have made no
        // progress, and then nothing changes.
        const float g = length * 0.01f * (100.0f - d);
        if (!(g > 0.0f && d > 0.0f))
            return 0;
        value = ClampUnit(value + mTuning.WinBonus * bRamp(g, mTuning.WinDistMin, mTuning.WinDistMax));
    } else {
        // A non-human racer won. Each human still short of the line adds a step to the running
        // value, so several humans add up, with a clamp after each.
        bool any = false;
        for (int i = 0; i < race->GetRacerCount(); ++i) {
            GRacerInfo* r = race->GetRacerInfoByIndex(i);
            if (r == nullptr || !r->IsHuman())
                continue;
            const float g = length * 0.01f * (100.0f - r->GetRacePercent());
            if (!(g > 0.0f))
                continue;
            any = true;
            // The blend gives LossBonusMin at ramp 0 and LossBonus at ramp 1. The step is then
            // weighted by how much of the race the human drove, so 90 percent keeps 0.9 of it.
            const float loss = (mTuning.LossBonus - mTuning.LossBonusMin) *
                                   bRamp(g, mTuning.LossDistMin, mTuning.LossDistMax) +
                               mTuning.LossBonusMin;
            value = ClampUnit(value + loss * r->GetRacePercent() * 0.01f);
        }
        if (!any)
            return 0;
    }
    return Apply(value);
}

int GCircuitRaceBonus::OnRestart()
{
    GRaceStatus* race = Race();
    if (mApplied || race == nullptr || race->GetRacerCount() < 2)
        return 0;
    float h = 0.0f;
    float a = 0.0f;
    for (int i = 0; i < race->GetRacerCount(); ++i) {
        GRacerInfo* r = race->GetRacerInfoByIndex(i);
        if (r == nullptr || IsOut(*r))
            continue;
        float& best = r->IsHuman() ? h : a;
        best = std::max(best, r->GetRacePercent());
    }
    // A restart counts only while an opponent leads every human still in the race and a human has
    // made some progress.
    if (!(a > h && h > 0.0f))
        return 0;
    // With a = 60, h = 50 and length 4000 the gap is 400, and h weights the step by 0.5.
    const float gap = (a - h) * 0.01f * race->GetRaceLength();
    return Apply(ClampUnit(mValue + mTuning.RestartBonus * bRamp(gap, mTuning.RestartDistMin, mTuning.RestartDistMax) *
                                        h * 0.01f));
}

int GCircuitRaceBonus::OnRaceEvent(ISimable* object)
{
    GRaceStatus* race = Race();
    // No racer count is needed: without an opponent a stays 0 and the test below refuses.
    if (mApplied || race == nullptr)
        return 0;
    GRacerInfo* racer = race->GetRacerInfo(object);
    if (racer == nullptr || !racer->IsHuman())
        return 0;
    const float h = racer->GetRacePercent();
    float a = 0.0f;
    for (int i = 0; i < race->GetRacerCount(); ++i) {
        GRacerInfo* r = race->GetRacerInfoByIndex(i);
        if (r != nullptr && !r->IsHuman())
            a = std::max(a, r->GetRacePercent());
    }
    if (!(a > h && h > 0.0f))
        return 0;
    const float gap = (a - h) * 0.01f * race->GetRaceLength();
    return Apply(ClampUnit(mValue + mTuning.EliminationBonus *
                                        bRamp(gap, mTuning.EliminationDistMin, mTuning.EliminationDistMax) * h * 0.01f));
}

// ---- outrun ----

float GOutrunRaceBonus::GetTimeLimit() const
{
    const GRaceStatus* race = GRaceStatus::Get();
    return race != nullptr ? race->GetEventValues().timeLimit : 0.0f;
}

float GOutrunRaceBonus::WinValue(GRaceStatus& race) const
{
    return ClampUnit(mValue + mTuning.WinBonus * bRamp(DuelDistance(race), mTuning.WinDistMin, mTuning.WinDistMax));
}

float GOutrunRaceBonus::LossValue(GRaceStatus& race) const
{
    const float loss = (mTuning.LossBonus - mTuning.LossBonusMin) *
                           bRamp(DuelDistance(race), mTuning.LossDistMin, mTuning.LossDistMax) +
                       mTuning.LossBonusMin;
    return ClampUnit(mValue + loss * DistanceShare(race));
}

int GDuelRaceBonus::OnRacerFinished(ISimable* vehicle)
{
    GRaceStatus* race = Race();
    if (mApplied || race == nullptr || race->GetRacerCount() < 2)
        return 0;
    GRacerInfo* finisher = race->GetRacerInfo(vehicle);
    if (finisher == nullptr || finisher->GetPlace() != 1)
        return 0;
    // The first-place finisher settles the duel; the size of the change is left to WinValue and
    // LossValue, which differ between outrun and highway battle.
    return Apply(finisher->IsHuman() ? WinValue(*race) : LossValue(*race));
}

int GOutrunRaceBonus::OnRestart()
{
    GRaceStatus* race = Race();
    if (mApplied || race == nullptr || race->GetRacerCount() < 2)
        return 0;
    const float limit = GetTimeLimit();
    // The weight grows with race time and is full at twice the limit: limit 300 and time 150 give
    // 150 / 600 = 0.25. Without a limit it is 0, so the value does not change and the one change
    // stays unused.
    const float l = limit > 0.0f ? Clamp01(race->GetRaceTime() / (2.0f * limit)) : 0.0f;
    // The duel distance counts only while an opponent leads.
    float duel = DuelDistance(*race);
    GRacerInfo* a = race->GetRacerInfoByIndex(0);
    GRacerInfo* b = race->GetRacerInfoByIndex(1);
    GRacerInfo* leader = b->GetPlace() < a->GetPlace() ? b : a;
    if (leader->IsHuman())
        duel = 0.0f;
    const float restart = (mTuning.RestartBonus - mTuning.RestartBonusMin) *
                              bRamp(duel, mTuning.RestartDistMin, mTuning.RestartDistMax) +
                          mTuning.RestartBonusMin;
    return Apply(ClampUnit(mValue + restart * DistanceShare(*race) * l));
}

int GOutrunRaceBonus::OnRaceEvent(ISimable* object)
{
    GRaceStatus* race = Race();
    if (mApplied || race == nullptr || race->GetRacerCount() < 2)
        return 0;
    // A local player's object takes the loss value; any other object, null included, takes the win
    // value.
    return Apply(GAdaptiveBonusServices::Get().OutcomeOf(object) ? LossValue(*race) : WinValue(*race));
}

// ---- highway battle ----

float GHighWayBattleBonus::Margin() const { return std::clamp(mTuning.TimeMargin, 0.1f, 1.0f); }

// A limit of 200 with margin 0.8 gives a target of 160. DefaultTargetTime is used when there is no
// limit.
float GHighWayBattleBonus::TargetTime() const
{
    const GRaceStatus* race = GRaceStatus::Get();
    const float limit = race != nullptr ? race->GetEventValues().timeLimit : 0.0f;
    return limit > 0.0f ? limit * Margin() : mTuning.DefaultTargetTime;
}

// Undoes the margin: 160 / 0.8 = 200 is the limit itself. The lower clamp of 0.1 in Margin keeps
// the divisor away from 0.
float GHighWayBattleBonus::TimeCap() const { return TargetTime() / Margin(); }

float GHighWayBattleBonus::WinValue(GRaceStatus& race) const
{
    const float t = race.GetRaceTime();
    const float target = TargetTime();
    // At the target the early bonus has shrunk to 0, and past it WinLateBonus takes over, ramped
    // between target and cap. At time 40 with a target of 160 the share is 0.25, so 0.75 of
    // WinBonus is added.
    if (t > target)
        return ClampUnit(mValue + mTuning.WinLateBonus * bRamp(t, target, TimeCap()));
    return ClampUnit(mValue + mTuning.WinBonus * (1.0f - Share(t, target)));
}

float GHighWayBattleBonus::LossValue(GRaceStatus& race) const
{
    const float t = race.GetRaceTime();
    const float target = TargetTime();
    const float l = Share(t, target);
    // The second part runs from LossBonus at the start to LossBonusMin at the target and stays
    // there, since Share stops at 1; the late part is ramped between target and cap.
    const float loss = mTuning.LossLateBonus * bRamp(t, target, TimeCap()) +
                       (mTuning.LossBonus + (mTuning.LossBonusMin - mTuning.LossBonus) * l);
    return ClampUnit(mValue + loss * DistanceShare(race));
}

int GHighWayBattleBonus::OnRestart()
{
    GRaceStatus* race = Race();
    if (mApplied || race == nullptr || race->GetRacerCount() < 2)
        return 0;
    const float g = Share(race->GetRaceTime(), TargetTime());
    GRacerInfo* player = GAdaptiveBonusServices::Get().PlayerRacer(*race);
    const float battle = player != nullptr ? player->GetBattleValue() : 0.0f;
    // Only a negative battle value makes a deficit: -300 gives 300, while a positive value or no
    // player gives 0.
    const float deficit = battle < 0.0f ? -battle : 0.0f;
    const float restart = (mTuning.RestartBonus - mTuning.RestartBonusMin) *
                              bRamp(deficit, mTuning.RestartDistMin, mTuning.RestartDistMax) +
                          mTuning.RestartBonusMin;
    return Apply(ClampUnit(mValue + restart * g * DistanceShare(*race)));
}

int GHighWayBattleBonus::OnRaceEvent(ISimable* object)
{
    GRaceStatus* race = Race();
    if (mApplied || race == nullptr || race->GetRacerCount() < 2)
        return 0;
    if (GAdaptiveBonusServices::Get().OutcomeOf(object)) {
        // From the target time on, early is 0, so the value is unchanged and Apply returns 0
        // without using up the change.
        const float early = 1.0f - Share(race->GetRaceTime(), TargetTime());
        return Apply(ClampUnit(mValue + mTuning.EliminationBonus * early * DistanceShare(*race)));
    }
    return Apply(WinValue(*race));
}
