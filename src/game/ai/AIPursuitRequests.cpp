// The pursuit's reinforcement decisions, which the cop manager carries out: which vehicle kind to
// spawn next, which support (a road block or a strategy with its own cars) to deploy, whether a
// road block with spikes is due, and which surplus cars leave.
#include "game/ai/AIPursuit.h"

#include "game/ai/AIPursuitSupport.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/AIVehicleHelicopter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/RefSpec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace AIPursuitSupport;

namespace {

constexpr const char* kRequestsHeliName = "cop_hel_fed_01";
constexpr uint32_t kRequestsFleeGoal = UCrc32::Constant("AIGoalFleePursuit");
// The vehicle attribute naming a vehicle collection's base.
constexpr uint32_t kRequestsVehicleBase = 0xF833C06Fu;
constexpr int32_t kRequestsPlayerCap = 2147483645;
constexpr int32_t kRequestsCapAlone = 3;
constexpr int32_t kRequestsCapShared = 2;
constexpr int32_t kRequestsDefaultWeight = 100;
constexpr float kRequestsRetry = 10.0f;          // seconds between support-request choices
constexpr float kRequestsRoadBlockPause = 15.0f; // no road-block query this long after a request
constexpr float kRequestsSpikesPause = 8.0f;     // and after each query, plus up to 4 s
constexpr float kRequestsSpikesPauseSpread = 4.0f;
constexpr int32_t kRequestsRoadBlockCars = 4;
constexpr float kRequestsUnseenPenalty = 40.0f; // a car that does not see the suspect counts as farther
constexpr float kRequestsDismissScore = 140.0f;
constexpr int32_t kRequestsKeepSeeing = 2; // cars that see the suspect are kept down to this many

// A uniform integer in [0, n) from the simulation's generator (0 for n <= 0).
int64_t RequestsUniformInt(int64_t n)
{
    if (n <= 0)
        return 0;
    return (n * int64_t(Sim::GetRandom().Next16())) >> 16;
}

// The elements of the array `key` of the support record, at most its count and capacity, each read
// as a T when it is large enough; the element pointers into the record.
template <class T>
std::vector<const void*> RequestsTable(const Attrib::Instance& support, uint32_t key)
{
    std::vector<const void*> out;
    if (support.GetCollection() == nullptr)
        return out;
    const Attrib::Attribute a = support.Get(key);
    if (!a.IsValid() || a.GetTypeDesc().GetSize() < sizeof(T))
        return out;
    const uint32_t n = a.GetLength();
    for (uint32_t i = 0; i < n; ++i) {
        const void* at = a.GetElementPointer(i);
        if (at == nullptr)
            break;
        out.push_back(at);
    }
    return out;
}

template <class T>
T RequestsEntry(const void* at)
{
    T v{};
    std::memcpy(&v, at, sizeof v);
    return v;
}

// The manager says whether a pursuit with a live suspect exists (none without a manager).
bool RequestsPursuitActive()
{
    ICopMgr* cops = ICopMgr::Instance();
    return cops != nullptr && cops->IsPursuitActive();
}

} // namespace

// ---- the request record ----

bool PursuitSupportRequest::GetRoadBlockEntry(PursuitRoadBlockEntry* out) const
{
    if (roadBlockEntry == nullptr || out == nullptr)
        return false;
    *out = RequestsEntry<PursuitRoadBlockEntry>(roadBlockEntry);
    return true;
}

bool PursuitSupportRequest::GetStrategyEntry(PursuitStrategyEntry* out) const
{
    if (strategyEntry == nullptr || out == nullptr)
        return false;
    *out = RequestsEntry<PursuitStrategyEntry>(strategyEntry);
    return true;
}

int32_t PursuitSupportRequest::RoadBlockKind() const
{
    PursuitRoadBlockEntry e;
    return GetRoadBlockEntry(&e) ? e.kind : 0;
}

int32_t PursuitSupportRequest::StrategyKind() const
{
    PursuitStrategyEntry e;
    return GetStrategyEntry(&e) ? e.kind : 0;
}

// ---- kinds ----

uint32_t AIPursuit::HelicopterKind()
{
    static const uint32_t key = Attrib::StringToKey(kRequestsHeliName);
    return key;
}

bool AIPursuit::IsHelicopterKind(uint32_t kind)
{
    if (kind == 0)
        return false;
    const uint32_t heli = HelicopterKind();
    if (kind == heli)
        return true;
    // A vehicle collection based on the helicopter: its parent, or its base reference.
    const Attrib::Instance vehicle(Attrib::FindCollection(Attrib::StringToKey("pvehicle"), kind), nullptr);
    if (vehicle.GetCollection() == nullptr)
        return false;
    if (vehicle.GetParentKey() == heli)
        return true;
    const Attrib::Attribute base = vehicle.Get(kRequestsVehicleBase);
    if (base.IsValid() && base.GetTypeDesc().GetSize() >= sizeof(Attrib::RefSpec))
        if (const auto* ref = static_cast<const Attrib::RefSpec*>(base.GetElementPointer(0)))
            return ref->GetCollectionKey() == heli;
    return false;
}

float AIPursuit::SupportMinimumLength() const
{
    const Attrib::Collection* c = fSupport.GetCollection();
    if (c == nullptr || fSupport.GetLayout() == nullptr || c->GetClass() == nullptr ||
        c->GetClass()->GetLayoutSize() < AIPursuitSupportKeys::kMinimumLength + 4u)
        return 0.0f;
    float v = 0.0f;
    std::memcpy(&v, static_cast<const uint8_t*>(fSupport.GetLayout()) + AIPursuitSupportKeys::kMinimumLength, 4);
    return std::isfinite(v) ? v : 0.0f;
}

int32_t AIPursuit::WantedCap() const
{
    if (IsPlayerSuspect())
        return kRequestsPlayerCap;
    return RequestsPursuitActive() ? kRequestsCapShared : kRequestsCapAlone;
}

std::vector<std::pair<uint32_t, int32_t>> AIPursuit::WantedKinds() const
{
    struct Listed {
        uint32_t key;
        int32_t count;
        bool heli;
    };
    std::vector<Listed> listed;
    int64_t sum = 0;
    const uint32_t n = fLevel.KindCount();
    for (uint32_t i = 0; i < n; ++i) {
        AIPursuitKindEntry e;
        if (!fLevel.Kind(i, &e))
            break;
        const Listed l{e.vehicleKey, std::max(0, e.count), IsHelicopterKind(e.vehicleKey)};
        if (!l.heli)
            sum += l.count;
        listed.push_back(l);
    }
    const int64_t cap = WantedCap();
    int64_t allowed = 0;
    if (f.state == Cooldown)
        allowed = std::min<int64_t>(cap, fLevel.CooldownKindLimit());
    else
        allowed = std::min({cap, std::max<int64_t>(int64_t(f.wave) - f.waveUsed, 0), sum});
    allowed = std::max<int64_t>(allowed, 0);

    std::vector<std::pair<uint32_t, int32_t>> wanted;
    for (const Listed& l : listed) {
        int64_t w = 0;
        if (l.heli) {
            w = l.count;
        } else if (sum > 0) {
            // The share of what is left, so the shares add up to the allowance.
            w = std::llround(double(allowed) * double(l.count) / double(sum));
            w = std::clamp<int64_t>(w, 0, allowed);
            allowed -= w;
            sum -= l.count;
        }
        if (w > 0)
            wanted.emplace_back(l.key, int32_t(std::min<int64_t>(w, std::numeric_limits<int32_t>::max())));
    }
    return wanted;
}

// ---- the spawn choice ----

uint32_t AIPursuit::GetSpawnKind()
{
    if (f.meter.IsHeld() || f.spawnTimer >= 0.0f || f.over || !f.heatMayRise)
        return 0;
    const bool heliAllowed =
        f.heliTimer < 0.0f && fSupport.GetCollection() != nullptr && f.pursuitLength > SupportMinimumLength();
    if (heliAllowed && f.inCooldown) {
        f.inCooldown = false;
        if (!f.seen && !AIVehicleHelicopter::Exists())
            f.heliWanted = Uniform(100.0f) <= fLevel.HeliChance();
    }
    if (f.heliWanted)
        return HelicopterKind();

    const auto wanted = WantedKinds();
    struct Choice {
        uint32_t key;
        int64_t weight;
    };
    std::vector<Choice> choices;
    int64_t stillWanted = 0, total = 0;
    for (const auto& [key, count] : wanted) {
        int32_t present = 0;
        for (const auto& [kind, n] : f.typeCounts)
            if (kind == key)
                present = n;
        const int64_t still = std::max<int64_t>(0, int64_t(count) - present);
        stillWanted += still;
        int64_t weight = 0;
        AIPursuitKindEntry e;
        for (uint32_t i = 0; fLevel.Kind(i, &e); ++i)
            if (e.vehicleKey == key) {
                const float w = std::isfinite(e.weight) ? e.weight : 0.0f;
                weight = w == 0.0f ? kRequestsDefaultWeight : std::max<int64_t>(0, std::llround(std::min(w, 1.0e9f)));
                break;
            }
        if (IsHelicopterKind(key) && !heliAllowed)
            weight = 0;
        if (still == 0)
            weight = 0;
        total += weight;
        choices.push_back({key, weight});
    }
    f.stillWanted = int32_t(std::min<int64_t>(stillWanted, std::numeric_limits<int32_t>::max()));
    if (stillWanted == 0 || total <= 0)
        return 0;
    int64_t r = RequestsUniformInt(total);
    for (const Choice& c : choices) {
        r -= c.weight;
        if (r < 0)
            return c.key;
    }
    return 0;
}

// ---- the support request ----

PursuitSupportRequest* AIPursuit::GetSupportRequest()
{
    if (!f.seen || f.over || f.meter.IsHeld())
        return nullptr;
    PursuitSupportRequest& s = f.strategy;
    if (s.state != PursuitSupportRequest::Idle)
        return &s;
    if (!f.heatMayRise)
        return nullptr;

    // A long pursuit outside a police event escalates once: the heat jumps past its ceiling and
    // stops rising.
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    const bool policeEvent = race != nullptr && race->HasCops();
    if (!policeEvent && f.pursuitLength > f.escalateAfter) {
        f.heatMayRise = false;
        if (!f.heatFixed)
            ApplyHeat(f.maxHeat + float(fLevel.KeyInt(AIPursuitKeys::kEscalationStep)));
    } else if (f.requestTimer >= 0.0f || f.pursuitLength < SupportMinimumLength()) {
        return nullptr;
    }

    f.requestTimer = kRequestsRetry;
    const auto strategies = RequestsTable<PursuitStrategyEntry>(fSupport, AIPursuitSupportKeys::kStrategyTable);
    int64_t r = RequestsUniformInt(100);
    if (!f.requestBlocked) {
        for (const void* at : strategies) {
            const auto e = RequestsEntry<PursuitStrategyEntry>(at);
            if (!(f.pursuitLength > e.minLength))
                continue;
            // A timed entry is tried once per level, whether its chance comes up or not.
            f.requestBlocked = true;
            if (e.chance > r) {
                s.strategyEntry = at;
                s.state = PursuitSupportRequest::Waiting;
                s.timer = e.duration;
                return &s;
            }
        }
    }

    if (s.state != PursuitSupportRequest::Waiting) {
        r = RequestsUniformInt(100);
        if (f.roadBlock == nullptr) {
            for (const void* at : RequestsTable<PursuitRoadBlockEntry>(fSupport, AIPursuitSupportKeys::kRoadBlockTable)) {
                const auto e = RequestsEntry<PursuitRoadBlockEntry>(at);
                r -= e.weight;
                if (r < 0) {
                    s.roadBlockEntry = at;
                    s.state = PursuitSupportRequest::Waiting;
                    s.timer = e.duration;
                    f.supportTimer = kRequestsRoadBlockPause;
                    break;
                }
            }
        }
        if (r > 0) {
            for (const void* at : strategies) {
                const auto e = RequestsEntry<PursuitStrategyEntry>(at);
                r -= e.weight;
                if (r < 0) {
                    s.strategyEntry = at;
                    s.state = PursuitSupportRequest::Waiting;
                    s.timer = e.duration;
                    break;
                }
            }
        }
    }
    return r < 0 ? &s : nullptr;
}

// ---- the road-block-or-spikes query ----

int32_t AIPursuit::ChooseRoadBlockOrSpikes()
{
    if (f.over || f.meter.IsHeld() || fSupport.GetCollection() == nullptr || !f.heatMayRise || f.state == Cooldown ||
        f.roadBlock != nullptr || f.supportTimer >= 0.0f || f.pursuitLength < SupportMinimumLength())
        return 0;
    f.supportTimer = kRequestsSpikesPause + Uniform(kRequestsSpikesPauseSpread);
    float chance = 0.0f;
    if (f.seen) {
        chance = fLevel.RoadBlockChanceSeen();
    } else {
        // The farther the suspect got from where it was last seen, the smaller the chance.
        const float range = fLevel.RoadBlockChanceRange();
        if (range != 0.0f)
            chance = (range - Distance(f.lastSeen, fTarget->GetPosition())) * fLevel.RoadBlockChanceScale() / range;
    }
    const bool previous = f.roadBlockDue;
    f.roadBlockDue = Uniform(100.0f) < chance;
    return previous ? kRequestsRoadBlockCars : 0;
}

// ---- balancing the kinds ----

void AIPursuit::DismissKind(uint32_t kind, int32_t n)
{
    if (n <= 0)
        return;
    const bVector3 suspectAt = fTarget->GetPosition();
    int32_t fleeing = 0, seeing = 0;
    struct Candidate {
        IPursuitAI* ai = nullptr;
        float score = 0.0f;
        bool sees = false;
    };
    Candidate best[2];
    for (IVehicle* cop : f.pursuers) {
        IPursuitAI* ai = PursuitAIOf(cop);
        if (ai == nullptr || IsHelicopter(cop) || IsSupport(ai) || IsDestroyed(cop))
            continue;
        uint32_t goal = 0;
        if (IVehicleAI* vehicleAI = cop->GetVehicleAI())
            vehicleAI->GetGoalKey(&goal);
        if (goal == kRequestsFleeGoal) {
            ++fleeing;
            continue;
        }
        const bool sees = ai->GetTimeSinceTargetSeen() <= 0.0f;
        if (sees)
            ++seeing;
        bVector3 at;
        if (cop->GetVehicleKey() != kind || !PositionOf(cop, &at))
            continue;
        const float score = Distance(at, suspectAt) + (sees ? 0.0f : kRequestsUnseenPenalty);
        if (!(score > kRequestsDismissScore))
            continue;
        if (best[0].ai == nullptr || score > best[0].score) {
            best[1] = best[0];
            best[0] = {ai, score, sees};
        } else if (best[1].ai == nullptr || score > best[1].score) {
            best[1] = {ai, score, sees};
        }
    }
    // A car that sees the suspect leaves only while more than two seeing cars stay behind.
    const auto sendAway = [&seeing](const Candidate& c) {
        if (c.ai == nullptr)
            return;
        if (c.sees) {
            if (seeing <= kRequestsKeepSeeing)
                return;
            --seeing;
        }
        c.ai->StartFlee();
    };
    if (fleeing < n)
        sendAway(best[0]);
    if (fleeing < n - 1)
        sendAway(best[1]);
}

void AIPursuit::BalanceKinds()
{
    const auto wanted = WantedKinds();
    int64_t passed = 0;
    // A copy: dismissing may change the counts.
    const auto counts = f.typeCounts;
    // Every kind listed counts, also one whose cars have all left: its shortfall lowers the total.
    for (const auto& [kind, present] : counts) {
        int64_t want = 0;
        for (const auto& [key, count] : wanted)
            if (key == kind)
                want = count;
        const int64_t surplus = int64_t(present) - want;
        if (surplus > 0) {
            // Dismissed when the draw reaches b / (a + b): earlier kinds short of more cars than
            // this surplus (a + b below 0) keep it; a + b of 0 always dismisses.
            const int64_t whole = surplus + passed;
            const float draw = Uniform(1.0f);
            if (whole == 0 || draw >= float(passed) / float(whole)) {
                DismissKind(kind, int32_t(std::min<int64_t>(surplus, 2)));
                break;
            }
        }
        passed += surplus;
    }

    // A road-block support request whose suspect is lost: its cars go home.
    if (!f.seen && f.strategy.state == PursuitSupportRequest::Active && f.strategy.roadBlockEntry != nullptr) {
        for (IVehicle* cop : f.pursuers)
            if (IPursuitAI* ai = PursuitAIOf(cop); IsSupport(ai))
                ai->StartFlee();
        EndSupportRequest();
    }
}
