/*
 * Watches one condition of a mission and tells the owner when it is met. The attribute record
 * decides everything: its parent key selects a listener class and mode through a table, and its
 * attributes supply the limits and names. Arm creates and starts that listener, the listener
 * reports back through OnListenerFired, and Disarm destroys it. The constraint owns the listener
 * through mListener, which is null whenever it is not armed.
 */
#include "game/gameplay/missions/GMissionConstraint.h"

#include "game/core/UCrc32.h"
#include "game/gameplay/missions/GMissionListenerServices.h"

namespace {

// Attributes shared by every constraint record.
constexpr uint32_t kNameKey = UCrc32::Constant("Name");
// Holds the stimulus name as text; it is hashed when the listener fires.
constexpr uint32_t kStimulusKey = UCrc32::Constant("ConstraintStimulus");
constexpr uint32_t kInterruptKey = UCrc32::Constant("InterruptStimulus");
constexpr uint32_t kPersistentAllowedKey = UCrc32::Constant("PersistentAllowed");
constexpr uint32_t kPersistentKey = UCrc32::Constant("Persistent");

// The parameters of the listeners.
constexpr uint32_t kTimeLimitKey = UCrc32::Constant("TimeLimit");
constexpr uint32_t kOpponentNameKey = UCrc32::Constant("AIOpponentName");
constexpr uint32_t kVisualDamageLimitKey = UCrc32::Constant("VisualDamageLimit");
constexpr uint32_t kHitpointDamageLimitKey = UCrc32::Constant("HitpointDamageLimit");
constexpr uint32_t kTargetTriggerKey = UCrc32::Constant("TargetTrigger");
constexpr uint32_t kDistanceLimitKey = UCrc32::Constant("DistanceLimit");
constexpr uint32_t kOriginVehicleKey = UCrc32::Constant("OriginVehicleName");
constexpr uint32_t kSpeedLimitKey = UCrc32::Constant("SpeedLimit");
constexpr uint32_t kBountyNeededKey = UCrc32::Constant("BountyPointsNeeded");
constexpr uint32_t kHitpointThresholdKey = UCrc32::Constant("HitpointThreshold");
constexpr uint32_t kDamagedVehicleKey = UCrc32::Constant("DamagedVehicleName");
constexpr uint32_t kOtherVehicleKey = UCrc32::Constant("OtherVehicleName");
constexpr uint32_t kWorldCollisionKey = UCrc32::Constant("WorldCollision");

// The stimulus kinds: ordinary and interrupting.
constexpr int kStimulusKind = 2;
constexpr int kInterruptStimulusKind = 4;

// `mode` has a meaning only together with `listener`; it is 0 for the kinds whose listener takes
// none.
struct ConstraintKind {
    uint32_t parentKey;
    int listener;
    int mode;
};

// Kinds that share a listener class are told apart by mode alone: reach_target and leave_target
// both make a trigger listener, one with kEnter, the other with kExit. The search takes the first
// match, so a key may stand here only once.
constexpr ConstraintKind kConstraintKinds[] = {
    {UCrc32::Constant("time_limit"), GListener::kTimer, 0},
    {UCrc32::Constant("damage_limit"), GListener::kDamage, 0},
    {UCrc32::Constant("reach_target"), GListener::kTrigger, GTriggerListener::kEnter},
    {UCrc32::Constant("leave_target"), GListener::kTrigger, GTriggerListener::kExit},
    {UCrc32::Constant("distance_range_enter"), GListener::kDistance, GDistanceListener::kEnter},
    {UCrc32::Constant("distance_range_exit"), GListener::kDistance, GDistanceListener::kExit},
    {UCrc32::Constant("speed_limit_over"), GListener::kSpeed, GSpeedListener::kOver},
    {UCrc32::Constant("speed_limit_under"), GListener::kSpeed, GSpeedListener::kUnder},
    {UCrc32::Constant("bounty_goal"), GListener::kBounty, 0},
    {UCrc32::Constant("collision_damage"), GListener::kCollision, 0},
};

} // namespace

GMissionConstraint::~GMissionConstraint()
{
    // The listener holds a pointer to this constraint, so it must be gone before the constraint
    // is.
    Disarm();
    mOwner = nullptr;
}

int GMissionConstraint::KindOf(uint32_t parentKey, int* mode)
{
    for (const ConstraintKind& kind : kConstraintKinds)
        if (kind.parentKey == parentKey) {
            if (mode != nullptr)
                *mode = kind.mode;
            return kind.listener;
        }
    // `*mode` is left untouched when nothing matches, so callers initialise it themselves.
    return -1;
}

const char* GMissionConstraint::GetName() const { return GetRecord().GetText(kNameKey); }

// Builds the listener inactive from the record's present values; the caller owns it. A parent key
// outside the table yields -1, which lands in the default case and returns null.
GListener* GMissionConstraint::CreateListener()
{
    const Attrib::Gen::gameplay& r = GetRecord();
    int mode = 0;
    switch (KindOf(r.GetParentKey(), &mode)) {
    case GListener::kTimer:
        return new GTimerListener(this, r.GetFloat(kTimeLimitKey));
    case GListener::kDamage:
        return new GDamageListener(this, r.GetText(kOpponentNameKey), r.GetFloat(kVisualDamageLimitKey),
                                   r.GetFloat(kHitpointDamageLimitKey));
    case GListener::kTrigger:
        // The record stores only the trigger's key; the lookup happens each time the constraint is
        // armed, so the trigger has to be findable by then.
        return new GTriggerListener(this, r.GetText(kOpponentNameKey),
                                    GRuntimeInstance::FindTrigger(r.GetU32(kTargetTriggerKey)), mode);
    case GListener::kDistance:
        return new GDistanceListener(this, r.GetText(kOpponentNameKey), r.GetText(kOriginVehicleKey), mode,
                                     r.GetFloat(kDistanceLimitKey));
    case GListener::kSpeed:
        return new GSpeedListener(this, r.GetText(kOpponentNameKey), mode, r.GetFloat(kSpeedLimitKey));
    case GListener::kBounty:
        return new GBountyListener(this, r.GetInt(kBountyNeededKey));
    case GListener::kCollision:
        return new GCollisionListener(this, r.GetText(kDamagedVehicleKey), r.GetText(kOtherVehicleKey),
                                      r.GetFloat(kHitpointThresholdKey), r.GetBool(kWorldCollisionKey));
    default:
        return nullptr;
    }
}

void GMissionConstraint::Arm()
{
    // A listener that has fired is inactive but still present, so calling Arm again does not
    // restart it; Disarm has to come first.
    if (mListener != nullptr)
        return;
    // Stored before it is activated, so that OnListenerFired would already find it if called
    // during SetActive. With an unknown kind it stays null and a later Arm tries again.
    mListener = CreateListener();
    if (mListener != nullptr)
        mListener->SetActive(true);
}

void GMissionConstraint::Disarm()
{
    if (mListener == nullptr)
        return;
    GListener* listener = mListener;
    // Cleared before the listener is touched, so a nested Disarm during deactivation returns early
    // and cannot delete it twice.
    mListener = nullptr;
    listener->SetActive(false);
    delete listener;
}

void GMissionConstraint::OnListenerFired()
{
    const Attrib::Gen::gameplay& r = GetRecord();
    const char* stimulus = r.GetText(kStimulusKey);
    const bool interrupt = r.GetBool(kInterruptKey);
    // Without a stimulus name or an owner nothing is sent, but the listener is still retired
    // below.
    if (stimulus[0] != '\0' && mOwner != nullptr) {
        GMissionListenerServices& services = GListener::Services();
        services.ProcessStimulus(mOwner, UCrc32::HashString(stimulus), services.GetSimTime(),
                                 interrupt ? kInterruptStimulusKind : kStimulusKind);
    }
    // Both attributes must be true for the listener to stay active and fire again. With Persistent
    // set but PersistentAllowed not, it fires once and is switched off.
    if (r.GetBool(kPersistentAllowedKey) && r.GetBool(kPersistentKey))
        return;
    // The listener stays present (its progress still answers) until the constraint is disarmed.
    if (mListener != nullptr)
        mListener->SetActive(false);
}
