#pragma once
// Performance matching of AI cars. An event says how strong its AI cars are to be (three wanted
// ratings); a matched car then drives between the weakest human car and its own capability, so
// that its rating meets the event's. AIActionPerformance is the base of the actions that drive
// fast on roads (racing, chasing, pursuing): it keeps the car's performance limits, once at full
// capability and once matched to the event, and recomputes them when the message
// "MRecomputePerformance" names its vehicle (or no vehicle).
//
// The driving curves of an event are the collection of the attribute class 0x89A35868 that the
// event names ("default" otherwise). They are six Curve attributes, named as below, each read
// clamped; the skill triple gives their input. A curve the collection lacks reads 0.
#include "game/ai/AIAction.h"
#include "game/ai/AIFramework.h"
#include "game/core/attrib/Instance.h"
#include "game/engine/events/PellianMessage.h"

#include <cstdint>

class Curve;
class IVehicle;
class IVehicleAI;

namespace AIPerformanceKeys {
constexpr uint32_t kTuningClass = 0x89A35868u;
constexpr uint32_t kDefaultCollection = 0xEEC2271Au; // "default"
// The message's type key, and the port it is sent on ("AI").
uint32_t RecomputeMessageType();
uint32_t MessagePort();
} // namespace AIPerformanceKeys

// "MRecomputePerformance": the simable handle of the vehicle whose limits are to be recomputed,
// 0 for every vehicle.
struct MRecomputePerformance : Pellian::Message {
    explicit MRecomputePerformance(uint32_t vehicleHandle);
};
static_assert(sizeof(MRecomputePerformance) == 16);

// The driving curves, in their order in the tuning class, with their attribute names and inputs.
enum class PerformanceCurve : int {
    kSpeedScale = 0,     // "speedScale", adjustedSkill: multiplies the cornering speed
    kSimpleTurnRelief,   // "simpleTurnRelief", surplus: in simple physics the turn counts 1 - this
    kNitrousCurve,       // "nitrousCurve": read by the racing actions' nitrous decision
    kGripRise,           // "gripRise", adjustedSkill: share of the grip gained toward top speed
    kAccelSkillScale,    // "accelSkillScale", adjustedSkill: multiplies the acceleration limit
    kAccelSurplusScale,  // "accelSurplusScale", surplus: multiplies the acceleration limit
    kCount
};
const char* PerformanceCurveName(PerformanceCurve curve);

// What one car brings to the matching, read from its vehicle AI, its car_tuning record (grip
// curves per axle over mph, the aerodynamic downforce curve, mass, nitrous figures), its
// rigidbodyspecs record (gravity) and its performance rating.
struct PerformanceCarValues {
    bool hasVehicleAI = false;
    bool hasTuning = false;   // a car_tuning record was found
    bool gripRated = false;   // both grip values are known
    bool rated = false;       // the rating's valid flag
    float topSpeed = 0.0f;    // m/s, the vehicle AI's; 0 without one
    float gripAtRest = 0.0f;  // multiples of 9.8 m/s²
    float gripAtTopSpeed = 0.0f;
    float nitrousDuration = 0.0f; // s
    float nitrousBoost = 0.0f;    // at least 0
    float ratings[3] = {0.0f, 0.0f, 0.0f};
};
// A null vehicle brings nothing. A car whose gravity or mass is 0 (a missing rigidbodyspecs
// record reads gravity 0) is left unrated for grip: its grip at top speed cannot be computed.
PerformanceCarValues ReadPerformanceCarValues(IVehicle* vehicle);

class PerformanceLimits;

// The car's values at three levels (0 the weakest among the car and the human cars, 1 its own).
struct PerformanceBlock {
    float gripLevel = 0.0f;
    float accelLevel = 0.0f;
    float topSpeedLevel = 0.0f;
    float gripAtRest = 0.0f;
    float gripAtTopSpeed = 0.0f;
    float nitrousDuration = 0.0f;
    float nitrousBoost = 0.0f;
    float topSpeed = 0.0f;
    const PerformanceLimits* limits = nullptr; // the owner, for its curves

    // The highest speed (m/s) at which the car takes a turn of measure k (1/m): the grip taken to
    // grow linearly from rest to top speed (by the gripRise share), capped by the top speed (at
    // least 0.1), times speedScale. 0 while the top speed is 0 or less.
    float GetCorneringSpeed(float k, const AISkill& skill, bool simplePhysics) const;
    // The acceleration (m/s²) the car may use at `speed`: between the weakest human car's and its
    // own by accelLevel, times accelSkillScale and accelSurplusScale.
    float GetAccelerationLimit(const IVehicleAI* vehicleAI, float speed, const AISkill& skill) const;
};

class PerformanceLimits {
public:
    PerformanceLimits();
    PerformanceLimits(const PerformanceLimits&) = delete;
    PerformanceLimits& operator=(const PerformanceLimits&) = delete;

    // Computes the full block (levels 1), binds the curves to the collection, and in matched mode
    // sets the matched levels from the wanted ratings (else matched is a copy of full).
    void Refresh(IVehicle* vehicle, const float wanted[3], bool matchedMode, uint32_t collectionKey);
    // The curve's value at x, clamped; 0 for a curve the collection lacks.
    float GetCurveValue(PerformanceCurve curve, float x) const;
    // Drops the curves' collection.
    void ReleaseTuning();

    PerformanceBlock full;
    PerformanceBlock matched;
    bool ready = false;
    Attrib::Instance tuning;

private:
    void ComputeBlock(PerformanceBlock& block, IVehicle* vehicle) const;
    void BindTuning(uint32_t collectionKey);

    const Curve* fCurves[int(PerformanceCurve::kCount)] = {};
};

// The abstract base of the fast road-driving actions.
class AIActionPerformance : public AIAction {
public:
    AIActionPerformance(AIActionParams* params, const char* name, float score);
    ~AIActionPerformance() override;

    // Chooses the wanted ratings and the curves' collection from the driver and the event (a
    // police car or a car driven by an entity: full; a race: its settings; a mission car: its
    // encounter record; otherwise full with "default") and refreshes the limits. Subclasses also
    // call it when they begin.
    void RefreshLimits();

    // The limits; read by the action itself, they are first refreshed once the vehicle has taken
    // up its AI when they were made before (a car's first action is made with its AI, while the
    // vehicle's behaviours are still being built, and its own values cannot be read then).
    const PerformanceLimits& GetLimits() const { return fLimits; }
    const PerformanceLimits& GetLimits();
    uint32_t GetMessageHandler() const { return fMessageHandler; }

private:
    void OnRecomputePerformance(const Pellian::Message& message);

    uint32_t fMessageHandler = 0;
    PerformanceLimits fLimits;
    bool fMadeWithoutVehicleAI = false;
};
