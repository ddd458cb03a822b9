/*
 * Works out how hard an AI car may corner and accelerate compared with the human players' cars.
 * ReadPerformanceCarValues samples one car, and PerformanceLimits::ComputeBlock blends the AI
 * car's own values with the weakest human ones by three levels, where 1 means its own and 0 the
 * weakest. The action picks the wanted ratings and the curve collection from the race or the
 * encounter, then has Refresh fill a full and a matched block. Speed and acceleration queries on a
 * block read the curves through its pointer back to the limits, so a tuning must be bound first.
 */
#include "game/ai/AIPerformance.h"

#include "game/ai/public/IAISystem.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/CurveTypes.h"
#include "game/core/attrib/Database.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/physics/BehaviorSpecs.h"
#include "game/vehicle/DrivetrainTables.h"
#include "game/vehicle/EngineTuning.h"
#include "game/vehicle/PerformanceModel.h"
#include "game/vehicle/public/PerformanceMeasure.h"
#include "game/vehicle/RigidBodySpecs.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace AIPerformanceKeys {
uint32_t RecomputeMessageType()
{
    static const uint32_t key = UCrc32::HashString("MRecomputePerformance");
    return key;
}
uint32_t MessagePort()
{
    static const uint32_t key = UCrc32::HashString("AI");
    return key;
}
} // namespace AIPerformanceKeys

MRecomputePerformance::MRecomputePerformance(uint32_t vehicleHandle)
    : Pellian::Message{AIPerformanceKeys::RecomputeMessageType(), 0, sizeof(MRecomputePerformance), vehicleHandle}
{
}

namespace {

constexpr float kGravityUnit = 9.8f;
// The smallest rating lead over the human cars that Refresh divides by; a lead at or below it
// leaves the level at 0.
constexpr float kRatingSpread = 0.000001f;

// Indexed by PerformanceCurve, so the order must follow that enum; the assert below checks only
// the number of names.
const char* const kPerformanceCurveNames[] = {"speedScale",  "simpleTurnRelief", "nitrousCurve",
                                              "gripRise",    "accelSkillScale",  "accelSurplusScale"};
static_assert(std::size(kPerformanceCurveNames) == size_t(PerformanceCurve::kCount));

// The Curve value of a curve-typed attribute, or null.
const Curve* PerformanceCurveOf(const Attrib::Instance& instance, uint32_t key)
{
    static const uint32_t kCurveType = Attrib::StringToKey("Curve");
    const Attrib::Attribute a = instance.Get(key);
    // Type and size are both checked before the cast, because the element pointer is untyped. A
    // null result later reads as a curve value of 0.
    if (!a.IsValid() || a.GetType() != kCurveType || a.GetTypeDesc().GetSize() != Attrib::kCurveValueSize)
        return nullptr;
    return static_cast<const Curve*>(a.GetElementPointer(0));
}

template <class Visit>
void ForEachHumanCar(Visit&& visit)
{
    const int n = VehicleList::Count(VEHICLE_LIST_HUMANS);
    for (int i = 0; i < n; ++i)
        if (IVehicle* car = VehicleList::At(VEHICLE_LIST_HUMANS, i))
            visit(car);
}

} // namespace

const char* PerformanceCurveName(PerformanceCurve curve)
{
    const int i = int(curve);
    return i >= 0 && i < int(PerformanceCurve::kCount) ? kPerformanceCurveNames[i] : "";
}

// ---- one car's values ----

PerformanceCarValues ReadPerformanceCarValues(IVehicle* vehicle)
{
    PerformanceCarValues out;
    if (vehicle == nullptr)
        return out;
    const IVehicleAI* ai = vehicle->GetVehicleAI();
    out.hasVehicleAI = ai != nullptr;
    // Without a vehicle AI the top speed is 0, which ComputeBlock takes as unknown for a human
    // car.
    out.topSpeed = ai != nullptr ? ai->GetTopSpeed() : 0.0f;

    const Attrib::Instance& attributes = vehicle->GetAttributes();
    const PhysicsSpecs::Keys& keys = PhysicsSpecs::GetKeys();
    const PhysicsSpecs::SpecAccessor tuning(keys.car_tuning, PhysicsSpecs::kCarTuningLayoutSize,
                                            PhysicsSpecs::FindCarTuningSpecKey(&attributes, 0));
    out.hasTuning = tuning.GetCollection() != nullptr;
    if (out.hasTuning) {
        out.nitrousBoost = std::max(ReadTuningFloat(tuning, "nos_torque"), 0.0f);
        out.nitrousDuration = ReadTuningFloat(tuning, "nos_capacity");
    }
    if (out.hasTuning && out.hasVehicleAI) {
        TuningCurve grip[2];
        ReadTuningCurvePair(tuning, "tire_grip", grip);
        const float top = out.topSpeed;
        // The grip curves are looked up in mph, while the downforce below takes the top speed in
        // m/s.
        const float topMph = std::fabs(top) * Physics::Info::kMphPerMs;
        DrivetrainTuning aero;
        aero.downforce = ReadTuningCurve(tuning, "downforce");
        const float load = GetDownforce(aero, top);
        const float mass = ReadTuningFloat(tuning, "mass");
        const PhysicsSpecs::SpecAccessor body(keys.rigidbodyspecs, PhysicsSpecs::kRigidBodySpecsLayoutSize,
                                              PhysicsSpecs::FindRigidBodySpecKey(&attributes, 0));
        const float gravity = RigidBodySpecs::Read(body.GetLayout(), PhysicsSpecs::kRigidBodySpecsLayoutSize).gravity;
        // Gravity points down (negative), so a positive downforce raises the grip. Without gravity
        // or mass the load's share cannot be computed: the car stays unrated for grip.
        if (gravity != 0.0f && mass != 0.0f) {
            out.gripRated = true;
            // The weaker curve of the pair sets the grip, here and at top speed.
            out.gripAtRest = std::min(grip[0].GetValueClamped(0.0f), grip[1].GetValueClamped(0.0f));
            const float atTop = std::min(grip[0].GetValueClamped(topMph), grip[1].GetValueClamped(topMph));
            // Downforce adds to the weight the tyres carry. With gravity -10, mass 1000 and load
            // 5000 the factor is (-10 - 5) / -10 = 1.5, so a curve grip of 1.0 becomes 1.5.
            out.gripAtTopSpeed = atTop * (gravity - load / mass) / gravity;
        }
    }

    Physics::Info::CorrectedPerformance performance;
    out.rated = vehicle->GetPerformance(&performance);
    if (out.rated) {
        const auto& table = performance.GetTable().n;
        const int last = Physics::Info::kPerformanceValues - 1;
        // Takes the last three table entries in reverse: ratings[0] is the last one. Refresh
        // matches ratings 0, 1 and 2 with the grip, acceleration and top speed levels, so this
        // order must stay in step with it.
        for (int k = 0; k < 3; ++k)
            out.ratings[k] = table[size_t(last - k)];
    }
    return out;
}

// ---- the limits ----

PerformanceLimits::PerformanceLimits()
{
    // Both blocks point at this object to reach its curves. Assigning one block to the other in
    // Refresh keeps the pointer right, since they share the same owner.
    full.limits = this;
    matched.limits = this;
    full.gripLevel = full.accelLevel = full.topSpeedLevel = 1.0f;
}

float PerformanceLimits::GetCurveValue(PerformanceCurve curve, float x) const
{
    const int i = int(curve);
    if (i < 0 || i >= int(PerformanceCurve::kCount) || fCurves[i] == nullptr)
        return 0.0f;
    return fCurves[i]->GetValueClamped(x);
}

void PerformanceLimits::ReleaseTuning()
{
    // The curve pointers come from the bound collection's attributes, so they are dropped before
    // it is let go.
    for (const Curve*& c : fCurves)
        c = nullptr;
    tuning.SetCollection(nullptr);
}

void PerformanceLimits::BindTuning(uint32_t collectionKey)
{
    ReleaseTuning();
    // An event profile the class does not hold drives with the "default" curves: left unbound,
    // every curve would read 0 and the car's cornering speed with it, so it would never move off.
    // Without a "default" collection the instance stays unbound.
    tuning.SetCollection(Attrib::FindCollectionWithDefault(AIPerformanceKeys::kTuningClass, collectionKey));
    if (tuning.GetCollection() == nullptr)
        return;
    // A curve the collection lacks, or holds with another type, stays null and reads as 0.
    for (int i = 0; i < int(PerformanceCurve::kCount); ++i)
        fCurves[i] = PerformanceCurveOf(tuning, Attrib::StringToKey(kPerformanceCurveNames[i]));
}

// The caller must set the block's three levels first; they are inputs here and the other values
// are outputs.
void PerformanceLimits::ComputeBlock(PerformanceBlock& block, IVehicle* vehicle) const
{
    const PerformanceCarValues own = ReadPerformanceCarValues(vehicle);
    // The lows start at the car's own values, so they never end above them. With no human car
    // listed the low equals the own value and the levels make no difference.
    float lowGripAtRest = own.gripAtRest, lowGripAtTop = own.gripAtTopSpeed;
    float lowDuration = own.nitrousDuration, lowBoost = own.nitrousBoost;
    float lowTop = own.topSpeed;
    ForEachHumanCar([&](IVehicle* car) {
        const PerformanceCarValues human = ReadPerformanceCarValues(car);
        // A car without a grip rating is left out, so its unset values cannot pull the low down.
        if (human.gripRated) {
            lowGripAtRest = std::min(lowGripAtRest, human.gripAtRest);
            lowGripAtTop = std::min(lowGripAtTop, human.gripAtTopSpeed);
        }
        // A human car without a car_tuning record counts with no nitrous.
        lowDuration = std::min(lowDuration, human.nitrousDuration);
        lowBoost = std::min(lowBoost, human.nitrousBoost);
        // A top speed of 0 means the human car has no usable figure; counting it would drag the
        // low to 0.
        if (human.topSpeed > 0.0f)
            lowTop = std::min(lowTop, human.topSpeed);
    });
    // Linear blend from the low to the own value. For top speed, own 80 and low 60 with a level of
    // 0.5 give 60 + 20 * 0.5 = 70.
    block.gripAtRest = lowGripAtRest + (own.gripAtRest - lowGripAtRest) * block.gripLevel;
    block.gripAtTopSpeed = lowGripAtTop + (own.gripAtTopSpeed - lowGripAtTop) * block.gripLevel;
    block.nitrousDuration = lowDuration + (own.nitrousDuration - lowDuration) * block.accelLevel;
    block.nitrousBoost = lowBoost + (own.nitrousBoost - lowBoost) * block.accelLevel;
    block.topSpeed = lowTop + (own.topSpeed - lowTop) * block.topSpeedLevel;
}

void PerformanceLimits::Refresh(IVehicle* vehicle, const float wanted[3], bool matchedMode, uint32_t collectionKey)
{
    full.gripLevel = full.accelLevel = full.topSpeedLevel = 1.0f;
    ComputeBlock(full, vehicle);
    BindTuning(collectionKey);
    // Outside matched mode both blocks are the same, so a reader of the matched block also gets
    // the car's own values.
    if (!matchedMode) {
        matched = full;
        ready = true;
        return;
    }
    // Levels stay 0, the weakest human values, when the AI car or every human car is unrated, or
    // when the AI car has no lead in that rating.
    float levels[3] = {0.0f, 0.0f, 0.0f};
    const PerformanceCarValues own = ReadPerformanceCarValues(vehicle);
    // Holds the best human rating in each category, not those of one car; the three may come from
    // different cars.
    float best[3] = {0.0f, 0.0f, 0.0f};
    bool anyHumanRated = false;
    ForEachHumanCar([&](IVehicle* car) {
        const PerformanceCarValues human = ReadPerformanceCarValues(car);
        if (!human.rated)
            return;
        anyHumanRated = true;
        for (int k = 0; k < 3; ++k)
            best[k] = std::max(best[k], human.ratings[k]);
    });
    if (own.rated && anyHumanRated)
        for (int k = 0; k < 3; ++k) {
            // The level is where the wanted rating lies between the best human and the own one:
            // own 0.8, best 0.4 and wanted 0.6 give 0.2 / 0.4 = 0.5. A wanted rating below the
            // best human one clamps to 0.
            const float spread = own.ratings[k] - best[k];
            if (spread > kRatingSpread)
                levels[k] = std::clamp((wanted[k] - best[k]) / spread, 0.0f, 1.0f);
        }
    matched.gripLevel = levels[0];
    matched.accelLevel = levels[1];
    matched.topSpeedLevel = levels[2];
    ComputeBlock(matched, vehicle);
    ready = true;
}

// ---- the queries ----

float PerformanceBlock::GetCorneringSpeed(float k, const AISkill& skill, bool simplePhysics) const
{
    // Also keeps the division by topSpeed below from meeting zero.
    if (topSpeed <= 0.0f)
        return 0.0f;
    auto curve = [this](PerformanceCurve c, float x) { return limits != nullptr ? limits->GetCurveValue(c, x) : 0.0f; };
    // Simple physics flattens the bend for a car with surplus skill: a relief of 0.2 leaves 0.8 of
    // the curvature, and so a higher speed.
    if (simplePhysics && skill.surplus > 0.0f)
        k = k * (1.0f - curve(PerformanceCurve::kSimpleTurnRelief, skill.surplus));
    const float r = curve(PerformanceCurve::kGripRise, skill.adjustedSkill);
    // The share of grip that grows with speed, as the linear term of the quadratic described
    // below; 0 when grip is the same at rest and at top speed.
    const float h = (gripAtTopSpeed - gripAtRest) * r / topSpeed * kGravityUnit;
    const float turn = std::fabs(k);
    // The root of |k| v² = 9.8 (gripAtRest + (gripAtTopSpeed - gripAtRest) r v / topSpeed), times
    // 2|k|. Negative grip (bad data) counts as none rather than giving the root of a negative.
    const float radicand = std::max(h * h + 4.0f * kGravityUnit * gripAtRest * turn, 0.0f);
    // With gripAtRest 1, h = 0 and |k| = 0.098 the radicand is 3.8416 and m is 1.96; dividing by
    // 2|k| = 0.196 gives 10 m/s.
    const float m = h + std::sqrt(radicand);
    const float t = topSpeed < 0.1f ? 0.1f : topSpeed;
    // min (t, m / 2|k|); a straight road gives t, also for a car without grip (m = 0).
    const float divisor = std::max(m / t, 2.0f * turn);
    const float speed = divisor > 0.0f ? m / divisor : t;
    // The skill scale comes after the cap, so a curve value above 1 lifts the result past
    // topSpeed, and an unbound curve makes it 0.
    return speed * curve(PerformanceCurve::kSpeedScale, skill.adjustedSkill);
}

float PerformanceBlock::GetAccelerationLimit(const IVehicleAI* vehicleAI, float speed, const AISkill& skill) const
{
    // Acceleration depends on the speed asked for, so the human cars are compared afresh on each
    // call instead of being stored in the block. Human cars without a vehicle AI are skipped.
    const float own = vehicleAI != nullptr ? vehicleAI->GetAccelerationAt(speed) : 0.0f;
    float weakest = own;
    ForEachHumanCar([&](IVehicle* car) {
        if (const IVehicleAI* human = car->GetVehicleAI())
            weakest = std::min(weakest, human->GetAccelerationAt(speed));
    });
    // Same blend as in ComputeBlock: own 8 and weakest 5 with a level of 0.5 allow 6.5.
    const float a = weakest + (own - weakest) * accelLevel;
    if (limits == nullptr)
        return 0.0f;
    // The two scales multiply, so either curve reading 0 stops all acceleration.
    return a * limits->GetCurveValue(PerformanceCurve::kAccelSkillScale, skill.adjustedSkill) *
           limits->GetCurveValue(PerformanceCurve::kAccelSurplusScale, skill.surplus);
}

// ---- the action ----

AIActionPerformance::AIActionPerformance(AIActionParams* params, const char* name, float score)
    : AIAction(params, name, score)
{
    // The handler is bound to this object, so the destructor must unregister it before the object
    // goes away.
    fMessageHandler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &AIActionPerformance::OnRecomputePerformance,
                                    AIPerformanceKeys::RecomputeMessageType(), 0, true),
        AIPerformanceKeys::MessagePort());
    // Fills the limits at once, so they can be read before the first recompute message arrives.
    RefreshLimits();
}

AIActionPerformance::~AIActionPerformance()
{
    fLimits.ReleaseTuning();
    if (fMessageHandler != 0)
        Pellian::Handler::Unregister(&fMessageHandler);
}

void AIActionPerformance::OnRecomputePerformance(const Pellian::Message& message)
{
    // A filter word of 0 addresses every such action; another value is the handle of the one car
    // meant. An action without an owner answers only to 0.
    const uint32_t named = message.FilterWord();
    const ISimable* own = GetOwnerSimable();
    if (named == 0 || (own != nullptr && named == uint32_t(own->GetHandle())))
        RefreshLimits();
}

void AIActionPerformance::RefreshLimits()
{
    IVehicle* vehicle = GetVehicle();
    ISimable* simable = GetOwnerSimable();
    float wanted[3] = {1.0f, 1.0f, 1.0f};
    bool matchedMode = false;
    uint32_t collection = AIPerformanceKeys::kDefaultCollection;
    IGameplay& gameplay = Seam<IGameplay>::Get();
    IAISystem& ai = Seam<IAISystem>::Get();
    const bool cop = vehicle != nullptr && vehicle->GetDriverClass() == IVehicle::kDriverCop;
    const bool entity = simable != nullptr && simable->GetEntity() != nullptr;
    // This branch is empty on purpose: it keeps cops and cars with an entity from reaching the
    // race and encounter settings below.
    if (cop || entity) {
        // Full mode with the default curves.
    } else if (IRaceStatus* race = gameplay.RaceStatus()) {
        // A race without settings leaves full mode and the default curves in place; the mission
        // branch is not tried while a race status exists.
        if (const GRaceSettings* settings = race->GetRaceSettings()) {
            std::copy(std::begin(settings->wantedRatings), std::end(settings->wantedRatings), wanted);
            // A key of 0 means no own tuning, so the default collection stays.
            if (settings->aiTuningKey != 0)
                collection = settings->aiTuningKey;
            matchedMode = true;
        }
    } else if (IMissionStatus* mission = gameplay.MissionStatus(); mission != nullptr && ai.HasEncounterManager()) {
        if (const GMissionDifficulty* record = mission->GetEncounterRecord(ai.GetEncounterName(vehicle))) {
            // The record's curves apply whatever flag1 says; the flag only decides between full
            // mode (set) and matching to value3 (clear).
            if (record->key1 != 0)
                collection = record->key1;
            if (!record->flag1) {
                std::copy(std::begin(record->value3), std::end(record->value3), wanted);
                matchedMode = true;
            }
        }
    }
    if (!matchedMode)
        wanted[0] = wanted[1] = wanted[2] = 1.0f;
    fLimits.Refresh(vehicle, wanted, matchedMode, collection);
    // Remembers that the values were read without a vehicle AI, which leaves the car's own top
    // speed, and so its cornering speed, at 0.
    fMadeWithoutVehicleAI = vehicle != nullptr && vehicle->GetVehicleAI() == nullptr;
}

const PerformanceLimits& AIActionPerformance::GetLimits()
{
    // Catches up once the vehicle AI exists: RefreshLimits reads the car again and clears the
    // flag, so this costs one refresh. With the vehicle gone the flag is just cleared, which ends
    // the checking.
    if (fMadeWithoutVehicleAI) {
        IVehicle* vehicle = GetVehicle();
        if (vehicle == nullptr)
            fMadeWithoutVehicleAI = false;
        else if (vehicle->GetVehicleAI() != nullptr)
            RefreshLimits();
    }
    return fLimits;
}
