#include "game/ai/AICatchUp.h"

#include "game/ai/public/IAISystem.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/CurveTypes.h"
#include "game/core/attrib/RefSpec.h"
#include "game/core/math/Curve.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"

#include <algorithm>
#include <cmath>

namespace {

// The catch-up fields (keys as stored).
constexpr uint32_t kDistanceScaleKey = 0x121996FBu; // two curves over progress
constexpr uint32_t kGainKey = 0x6CA11AEFu;          // two curves over progress
constexpr uint32_t kBoostBySkillKey = 0xB0DBD53Eu;  // one curve over skill
constexpr uint32_t kBrakeBySkillKey = 0xD2449C9Au;  // one curve over skill
constexpr uint32_t kSurplusBySkillKey = 0x0B584B33u; // one curve over skill

// Race types that catch up by the gap to the players and by the gap to the opponent.
constexpr int kRaceTypeP2P = 0;
constexpr int kRaceTypeCircuit = 1;

// A race without a time limit counts its progress over this many seconds.
constexpr float kUntimedRaceSeconds = 120.0f;
// The strength of each difficulty level when the race does not use its difficulty bias.
constexpr float kLevelStrength[3] = {0.0f, 0.5f, 1.0f};

// The bias: the latest distance scaled by the curve (never by less than 100 m), the integral and
// the slope each with their own weight.
constexpr float kMinDistanceScale = 100.0f;
constexpr float kIntegralWeight = 0.00005f;
constexpr float kSlopeWeight = 0.01f;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float Lerp(float a, float b, float w) { return (b - a) * w + a; }

uint32_t CurveType()
{
    static const uint32_t key = Attrib::StringToKey("Curve");
    return key;
}
uint32_t CurvePairType()
{
    static const uint32_t key = Attrib::StringToKey("AxlePairCurve");
    return key;
}

// Curve `index` of a curve attribute: element `index` of a curve array, or the first (0) or
// second (1) curve of a curve pair; null when absent or of another type.
const Curve* CurveOf(const Attrib::Instance& instance, uint32_t key, uint32_t index)
{
    const Attrib::Attribute a = instance.Get(key);
    if (!a.IsValid())
        return nullptr;
    const uint32_t type = a.GetType();
    const uint32_t size = a.GetTypeDesc().GetSize();
    if (type == CurveType() && size == Attrib::kCurveValueSize)
        return static_cast<const Curve*>(a.GetElementPointer(index));
    if (type == CurvePairType() && size == Attrib::kAxlePairCurveValueSize && index < 2) {
        const auto* pair = static_cast<const Attrib::AxlePairCurve*>(a.GetElementPointer(0));
        if (pair == nullptr)
            return nullptr;
        return index == 0 ? &pair->Front : &pair->Rear;
    }
    return nullptr;
}

// A curve's spline value at x; 0 for a missing curve.
float CurveValue(const Attrib::Instance& instance, uint32_t key, uint32_t index, float x)
{
    const Curve* c = CurveOf(instance, key, index);
    return c != nullptr ? c->GetValue(x) : 0.0f;
}

// The blend of a pair's low and high curve at x by the strength.
float PairValue(const Attrib::Instance& instance, uint32_t key, float x, float strength)
{
    return Lerp(CurveValue(instance, key, 0, x), CurveValue(instance, key, 1, x), strength);
}

bool HasDrivingEntity(IVehicle* vehicle)
{
    ISimable* simable = vehicle->GetSimable();
    return simable != nullptr && simable->GetEntity() != nullptr;
}

// The mission's encounter record of the vehicle, or null without a mission, an encounter manager
// or a record.
const GMissionDifficulty* EncounterRecordOf(IVehicle* vehicle, IMissionStatus* mission)
{
    IAISystem& ai = Seam<IAISystem>::Get();
    if (mission == nullptr || !ai.HasEncounterManager())
        return nullptr;
    return mission->GetEncounterRecord(ai.GetEncounterName(vehicle));
}

// The mean share of the race (0..1) the racers among the player vehicles completed; 0 and
// `found` false when no player vehicle races.
float PlayersProgress(IRaceStatus* race, bool* found)
{
    float sum = 0.0f;
    int racers = 0;
    const int n = VehicleList::Count(VEHICLE_LIST_HUMANS);
    for (int i = 0; i < n; ++i) {
        IVehicle* v = VehicleList::At(VEHICLE_LIST_HUMANS, i);
        IRacerInfo* info = v != nullptr ? race->GetRacerInfo(v->GetSimable()) : nullptr;
        if (info != nullptr) {
            sum += info->GetPctComplete();
            ++racers;
        }
    }
    *found = racers > 0;
    return racers > 0 ? sum / float(racers) / 100.0f : 0.0f;
}

} // namespace

// ---- the running average ----

AIRunningAverage::AIRunningAverage(uint8_t window)
    : fWindow(window == 0 ? uint8_t(1) : std::min(window, uint8_t(kMaxWindow)))
{
}

void AIRunningAverage::Add(float value)
{
    if (fCount < fWindow)
        ++fCount;
    fSum += value - fBuffer[fPosition];
    fBuffer[fPosition] = value;
    if (++fPosition >= fWindow)
        fPosition = 0;
    fMean = fSum / float(fCount);
}

// ---- the distance tracker ----

AIDistanceTracker::AIDistanceTracker() : fTimes(10), fAreas(10), fSlopes(5) {}

void AIDistanceTracker::AddSample(float value, float timeStep)
{
    fPrevious = fLatest;
    fLatest = value;
    const float diff = value - fPrevious;
    // A step of no time has no slope; it adds its time (0) and area (0) all the same.
    const float slope = timeStep != 0.0f ? diff / timeStep : 0.0f;
    const float area = (fPrevious + diff * 0.5f) * timeStep;
    fTimes.Add(timeStep);
    fAreas.Add(area);
    fSlopes.Add(slope);
}

float AIDistanceTracker::GetIntegral() const
{
    if (fAreas.GetCount() == 0)
        return 0.0f;
    const float time = fScale * fTimes.GetSum();
    if (time == 0.0f)
        return 0.0f;
    return fAreas.GetSum() * float(fAreas.GetCount()) / time;
}

// ---- the catch-up record ----

AICatchUpRecord::AICatchUpRecord(float sampleTimer) : fSampleTimer(sampleTimer)
{
    fResults.strength = 0.5f;
}

void AICatchUpRecord::Bind(uint32_t collectionKey)
{
    // A key of 0 or a collection the class lacks leaves the record unbound.
    fAttributes.SetRefSpec(Attrib::RefSpec(kClassKey, collectionKey));
}

void AICatchUpRecord::Update(IVehicle* vehicle, float dt, AISkill& skill)
{
    fResults.bias = 0.0f;
    fResults.delta = 0.0f;
    skill.adjustedSkill = skill.skill;
    skill.surplus = 0.0f;

    if (vehicle == nullptr || HasDrivingEntity(vehicle) || vehicle->IsHeld() || vehicle->GetVehicleAI() == nullptr)
        return;
    IVehicle* player = VehicleList::First(VEHICLE_LIST_HUMANS);
    if (player == nullptr)
        return;

    fResults.strength = 0.5f;
    fResults.progress = 0.0f;
    fResults.distance = 0.0f;

    IGameplay& gameplay = Seam<IGameplay>::Get();
    if (IRaceStatus* race = gameplay.RaceStatus()) {
        IRacerInfo* info = race->GetRacerInfo(vehicle->GetSimable());
        GRaceParameters* parameters = race->GetRaceParameters();
        const GRaceSettings* settings = race->GetRaceSettings();
        if (info == nullptr || parameters == nullptr || settings == nullptr)
            return;
        // A catch-up key of 0 names the "default" collection.
        const uint32_t wanted = settings->catchUpKey != 0 ? settings->catchUpKey : Attrib::kDefaultCollectionKey;
        if (GetCollectionKey() != wanted)
            Bind(wanted);
        if (!IsBound())
            return;
        if (settings->useBias) {
            fResults.strength = Clamp01((race->GetDifficultyBias() + 1.0f) * 0.5f);
        } else {
            const int level = std::clamp(int(settings->difficultyLevel), 0, 2);
            fResults.strength = kLevelStrength[level];
        }
        const int type = race->GetRaceType();
        if (type == kRaceTypeP2P || type == kRaceTypeCircuit) {
            const float own = Clamp01(info->GetPctComplete() / 100.0f);
            fResults.progress = own;
            bool found = false;
            const float players = PlayersProgress(race, &found);
            // Without a racing player there is no gap to measure.
            fResults.distance = found ? race->GetRaceLength() * (players - own) : 0.0f;
        } else if (type == kRaceTypeOutRun || type == kRaceTypeHighWayBattle) {
            const float limit = parameters->GetTimeLimit();
            float progress = 0.0f;
            if (race->HasTimeLimit() && limit > 0.0f)
                progress = 1.0f - race->GetTimeRemaining() / limit;
            else
                progress = race->GetRaceTime() / kUntimedRaceSeconds;
            fResults.progress = Clamp01(progress);
            fResults.distance = -info->GetOpponentGap();
        } else {
            return;
        }
    } else {
        const GMissionDifficulty* record = EncounterRecordOf(vehicle, gameplay.MissionStatus());
        if (record == nullptr)
            return;
        if (GetCollectionKey() != record->key2)
            Bind(record->key2);
        if (!IsBound())
            return;
        fResults.strength = record->value1;
        if (record->flag2) {
            IMissionStatus* mission = gameplay.MissionStatus();
            for (int i = 0; i < 4; ++i) {
                float current = 0.0f, goal = 0.0f;
                if (mission->GetConstraint(i, &current, &goal) && goal > 0.0f) {
                    fResults.progress = Clamp01(current / goal);
                    break;
                }
            }
        }
        const bVector3 a = player->GetPosition();
        const bVector3 b = vehicle->GetPosition();
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        fResults.distance = record->key3 != 0 ? -d : d;
    }

    // One distance sample a second; the remainder of the second carries over.
    fSampleTimer += dt;
    if (fSampleTimer > 1.0f) {
        float v = fResults.distance;
        float ratings[3] = {0.0f, 0.0f, 0.0f};
        if (player->GetPerformanceRating(ratings))
            v *= 1.0f + 0.5f * (1.0f - ratings[2]);
        fTracker.AddSample(v, fSampleTimer);
        fSampleTimer -= 1.0f;
    }

    const float progress = fResults.progress;
    const float strength = fResults.strength;
    const float scale = PairValue(fAttributes, kDistanceScaleKey, progress, strength);
    const float gain = PairValue(fAttributes, kGainKey, progress, strength);
    const float integral = fTracker.GetIntegral();
    const float bias = 2.0f / std::max(scale, kMinDistanceScale) * fTracker.GetLatest() + integral * kIntegralWeight +
                       fTracker.GetSlope() * kSlopeWeight;
    fResults.bias = std::clamp(bias, -1.0f, 1.0f);

    float delta = fResults.bias * gain;
    if (delta > 0.0f)
        delta *= CurveValue(fAttributes, kBoostBySkillKey, 0, skill.skill);
    else if (delta < 0.0f)
        delta *= CurveValue(fAttributes, kBrakeBySkillKey, 0, skill.skill);
    fResults.delta = delta;
    skill.adjustedSkill = Clamp01(skill.skill + delta);
    skill.surplus = Clamp01(skill.skill + delta - 1.0f) * CurveValue(fAttributes, kSurplusBySkillKey, 0, skill.skill);
}

// ---- the skill refresh ----

void AIRefreshSkill(IVehicle* vehicle, AISkill& skill)
{
    skill.skill = skill.adjustedSkill = skill.surplus = 0.0f;
    if (vehicle == nullptr)
        return;
    if (HasDrivingEntity(vehicle)) {
        skill.skill = skill.adjustedSkill = 1.0f;
        return;
    }
    IGameplay& gameplay = Seam<IGameplay>::Get();
    IRaceStatus* race = gameplay.RaceStatus();
    if (race != nullptr && vehicle->GetDriverClass() == IVehicle::kDriverRacer) {
        if (IRacerInfo* info = race->GetRacerInfo(vehicle->GetSimable())) {
            const float s = Clamp01(info->GetSkill());
            const float b = race->GetDifficultyBias();
            const float k = gameplay.DifficultyCurveValue(b > 0.0f, s);
            skill.skill = Clamp01(k * b + s);
        }
    } else if (const GMissionDifficulty* record = EncounterRecordOf(vehicle, gameplay.MissionStatus())) {
        skill.skill = Clamp01(record->value2);
    }
    skill.adjustedSkill = skill.skill;
}
