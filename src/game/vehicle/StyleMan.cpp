/*
 * Watches one vehicle's driving and pays style points for spins, drifts, burnouts, jumps, close
 * passes, contacts, drafting and sustained speed. Every active simulation step samples the heading
 * and then runs the detectors in a fixed order, because later ones consume what earlier ones
 * leave: a closed rotation, a drift payout not yet awarded, a burnout flag. Collision callbacks
 * feed the same state, cancelling pending passes, raising the crash flag and arming the contact
 * checks. Point values are read once at construction, and payouts go through a replaceable sink
 * that posts events by default.
 */
#include "game/vehicle/StyleMan.h"

#include "game/core/attrib/Database.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/events/catalogue/RaceMissionEvents.h"
#include "game/engine/sim/SimServices.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/PhysicsTick.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kRadToDeg = 180.0f / kPi;
constexpr float kShortTime = 1.0f / 12.0f;
constexpr float kThird = 1.0f / 3.0f;
constexpr uint32_t kGameplayPort = UCrc32::Constant("Gameplay");
constexpr uint32_t kFrontendPort = 0x4B505784;
constexpr uint32_t kRumblePort = UCrc32::Constant("ControllerRumble");

// The style tuning (program constants) this watch uses.
constexpr float kDriftMinAngle = 15.0f, kDriftMinMph = 60.0f, kHandbrakeDriftTime = 0.3f;
// Growth figures are percentages. In Grow, 30 means a factor of 1.3 for each whole second; in
// Chain, 50 means a factor of 1.5 for each award that follows in time.
constexpr float kDriftGrowth = 30.0f, kHandbrakeGrowth = 30.0f, kNitrousGrowth = 30.0f;
constexpr float kOvertakeMargin = 1.0f, kOvertakeAdvantageMph = 25.0f, kOvertakeMinMph = 80.0f, kOvertakeDelay = 0.3f;
constexpr float kOncomingMargin = 1.0f, kOncomingMinMph = 80.0f, kOncomingDelay = 0.3f;
constexpr float kNearMissWindow = 2.0f, kNearMissGrowth = 50.0f, kNearMissCap = 10.0f;
// The first window is how long after touching a class 2 vehicle its destruction still pays; the
// second is how close together such payouts must be to raise the multiplier.
constexpr float kCopAwardWindow = 5.0f, kCopWindow = 2.0f, kCopGrowth = 100.0f;
constexpr float kContactAngle = 45.0f, kShuntWatch = 4.0f, kShuntLossMph = 25.0f, kContactMinMph = 60.0f;
constexpr float kShuntWindow = 2.0f, kShuntGrowth = 100.0f;
constexpr float kRepeatGap = 0.5f, kRepeatMemory = 2.0f, kRepeatAngle = 45.0f;
constexpr float kJumpGrowth = 50.0f, kJumpMinAir = 2.0f / 3.0f;
constexpr float kBurnoutMin = 2.0f, kReverseBurnoutMin = 1.0f, kBurnoutSpinChain = 0.5f, kBurnoutSlip = 0.3f,
                kBurnoutSpin = 1.0f, kBurnoutGap = 5.0f;
constexpr float kCrashHold = 1.0f, kStoredAgeLimit = 8.0f;
constexpr float kDraftMinAmount = 0.3f, kDraftMinMph = 100.0f;

// Angles are in degrees and times in seconds, with both ends of each range accepted. Kind 0 is the
// full turn and kind 1 the half turn. A turn between the ranges, such as 300 degrees, matches
// neither row and pays nothing.
struct SpinRow {
    float minAngle, maxAngle, minTime, maxTime;
    int kind;
};
constexpr SpinRow kSpinRows[2] = {{340.0f, 380.0f, 1.5f, 4.0f, 0}, {160.0f, 250.0f, 1.0f, 3.0f, 1}};

UCOM::Object* TableOf(PhysicsObject* owner)
{
    return owner != nullptr ? static_cast<UCOM::Object*>(static_cast<Sim::Object*>(owner)) : nullptr;
}

float Dot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A null body gives a zero vector, which AngleBetweenDegrees reports as 180 degrees, so a missing
// body fails the "roughly same direction" tests in OnCollision.
bVector3 Forward(IRigidBody* body)
{
    bVector3 f{0.0f, 0.0f, 0.0f};
    if (body != nullptr)
        body->GetForwardVector(&f);
    return f;
}

float AngleBetweenDegrees(const bVector3& a, const bVector3& b)
{
    const float la = std::sqrt(Dot(a, a)), lb = std::sqrt(Dot(b, b));
    if (la <= 0.0f || lb <= 0.0f)
        return 180.0f;
    // Rounding can push the ratio for parallel vectors slightly past 1, where acos returns NaN;
    // the clamp keeps the result within 0 to 180.
    return std::acos(std::clamp(Dot(a, b) / (la * lb), -1.0f, 1.0f)) * kRadToDeg;
}

// The body must not be null. The margin is added to half extents, so a margin of 2 widens the box
// by 4 along each axis.
void BoxOf(IRigidBody* body, float margin, SimpleBox* box)
{
    bMatrix4 m;
    body->GetMatrix(&m);
    bVector3 half{0.0f, 0.0f, 0.0f};
    body->GetDimensions(&half);
    half = bVector3{half.x + margin, half.y + margin, half.z + margin};
    SimpleBox::Init(box, m, *body->GetPosition(), half);
}

IStyleAwards gPostingAwards;
IStyleAwards* gAwards = nullptr;

Behavior* MakeStyleMan(const BehaviorParams& p) { return new StyleMan(p); }
Behavior::Factory::Prototype gStyleManPrototype{"StyleMan", &MakeStyleMan};

} // namespace

// ---- awards ----

void IStyleAwards::Award(HSIMABLE vehicle, float points, int32_t type, int32_t count, bool immediate)
{
    EAwardStylePoints* e = EventSys::Post<EAwardStylePoints>(0, vehicle, points, uint32_t(type), uint32_t(count));
    (void)immediate; // the event system runs queue 0 before the next step either way
    (void)e;
}
void IStyleAwards::Send(Pellian::Message* message, uint32_t port) { Pellian::PortMessage::Send(message, port, 0); }
// Stores the pointer without taking ownership, so a sink has to outlive its installation. The
// previous sink is returned so the caller can put it back; installing null returns to the posting
// default.
IStyleAwards* IStyleAwards::Install(IStyleAwards* sink)
{
    IStyleAwards* previous = gAwards;
    gAwards = sink;
    return previous;
}
IStyleAwards& IStyleAwards::Get() { return gAwards != nullptr ? *gAwards : gPostingAwards; }

// ---- the style record ----

StyleMan::Points StyleMan::Points::Read(const Attrib::Instance& record)
{
    Points p;
    const Attrib::Collection* c = record.GetCollection();
    const Attrib::Class* cls = c != nullptr ? c->GetClass() : nullptr;
    const uint32_t size = cls != nullptr ? cls->GetLayoutSize() : 0;
    const auto* layout = static_cast<const uint8_t*>(record.GetLayout());
    const auto at = [&](uint32_t offset) {
        float v = 0.0f;
        if (layout != nullptr && offset + 4 <= size)
            std::memcpy(&v, layout + offset, 4);
        return v;
    };
    p.reverse360Burnout = at(12), p.reverse360 = at(16), p.reverse180 = at(24), p.double360 = at(28);
    p.combination = at(32), p.burnout360 = at(36), p.spin360 = at(40), p.spin180 = at(48), p.cleanBump = at(52);
    p.shunt = at(64), p.handbrakeDrift = at(72), p.nitrousDrift = at(84), p.overtake = at(88);
    p.repeatedContact = at(92), p.drift = at(96), p.drafting = at(100), p.cop = at(104), p.oncoming = at(108);
    p.topSpeedTime = at(112), p.topSpeedThreshold = at(116), p.topSpeed = at(120), p.burnout = at(124), p.jump = at(128);
    return p;
}

// ---- StyleMan ----

StyleMan::StyleMan(const BehaviorParams& params) : VehicleBehavior(params, 1), IStyle(TableOf(params.owner))
{
    const Attrib::Instance record(Attrib::FindCollection(kRecordClassKey, Attrib::kDefaultCollectionKey), nullptr);
    fPoints = Points::Read(record);
    ResetState();
    if (ISimable* owner = GetOwnerSimable())
        Sim::Collision::AddSimableListener(this, owner, "StyleMan");
    fChassis = FindOn<IChassis>(TableOf(params.owner));
    fTransmission = FindOn<ITransmission>(TableOf(params.owner));
    fDestroyedHandler = Pellian::Handler::Register(
        Pellian::Handler::ForFunction(
            [](const Pellian::Message& m, void* user) {
                // The size check comes before the cast so that a shorter message is not read as if
                // it carried a vehicle handle.
                if (m.size >= sizeof(MNotifyVehicleDestroyed))
                    static_cast<StyleMan*>(user)->OnVehicleDestroyed(
                        reinterpret_cast<const MNotifyVehicleDestroyed&>(m).fVehicle);
            },
            this, UCrc32::Constant("MNotifyVehicleDestroyed"), 0, true),
        kGameplayPort);
    fFlushHandler = Pellian::Handler::Register(
        Pellian::Handler::ForFunction([](const Pellian::Message&, void* user) { static_cast<StyleMan*>(user)->ResetState(); },
                                      this, MFlushVehicles::kType, 0, true),
        UCrc32::Constant("VehicleCache"));
}

StyleMan::~StyleMan()
{
    Pellian::Handler::Unregister(&fDestroyedHandler);
    Pellian::Handler::Unregister(&fFlushHandler);
    Sim::Collision::RemoveListenerAll(this);
}

// Pays for a destroyed class 2 vehicle if this car touched one within the last 5 seconds. The test
// uses the time of the latest such contact, not the identity of the vehicle hit. Payouts no more
// than 2 seconds apart double: 1, 2, then 4 times the base, with no cap.
void StyleMan::OnVehicleDestroyed(HSIMABLE handle)
{
    ISimable* simable = UCOM::FindObjectByHandle(handle);
    IVehicle* destroyed = simable != nullptr ? FindSibling<IVehicle>(simable) : nullptr;
    if (destroyed == nullptr || destroyed->GetDriverClass() != 2 || fSinceCop > kCopAwardWindow)
        return;
    const float m = Chain(&fCopMultiplier, &fSinceCopAward, kCopWindow, kCopGrowth, 0.0f);
    Award(fPoints.cop * m, 25, 1, true);
}

// Clears all detection state but keeps the point values, the chassis and transmission pointers and
// the handler registrations. It also runs when a flush message arrives, so those must stay valid
// for the steps that follow.
void StyleMan::ResetState()
{
    const uint32_t destroyedHandler = fDestroyedHandler, flushHandler = fFlushHandler;
    const Points points = fPoints;
    IChassis* chassis = fChassis;
    ITransmission* transmission = fTransmission;
    fHeadings.fill(0.0f);
    fHeadingCount = 0;
    fHeadingNewest = -1;
    fCurrent = Rotation{};
    fTurningClock = 0.0f;
    fStored.fill(Rotation{});
    fStoredNewest = -1;
    fStoredCount = 0;
    fNewRotation = false;
    fPendingDrift = fPendingHandbrake = fPendingNitrous = 0.0f;
    fDriftTime = fHandbrakeTime = fNitrousTime = fSinceDrift = 0.0f;
    fBurnoutTime = fReverseBurnoutTime = 0.0f;
    // Starting at the full gap lets the first burnout after a reset pay at once.
    fSinceBurnout = kBurnoutGap;
    fAirtime = 0.0f;
    fAirborne = false;
    fAirbornePosition = bVector3{0, 0, 0};
    fCrash = false;
    fCrashHold = 0.0f;
    fCollided = false;
    fOncomingBase = fOncomingTimer = fOvertakeBase = fOvertakeTimer = 0.0f;
    fNearMissMultiplier = 1.0f;
    // The huge elapsed times put every chain outside its window, so the first award in each uses a
    // multiplier of 1. For the class 2 contact timer it means no recent contact.
    fSinceNearMiss = 1e6f;
    fSinceCop = 1e6f;
    fCopMultiplier = 1.0f;
    fSinceCopAward = 1e6f;
    fShuntMultiplier = 1.0f;
    fSinceShunt = 1e6f;
    fBumpArmed = false;
    fBumpDriverClass = 0;
    fBumpDelay = fBumpSpeed = 0.0f;
    fTopSpeedTimer = 0.0f;
    fDraftingTime = 0.0f;
    fContacts.fill(Contact{});
    fRepeated.fill(Contact{});
    fPoints = points;
    fChassis = chassis;
    fTransmission = transmission;
    fDestroyedHandler = destroyedHandler;
    fFlushHandler = flushHandler;
}

// Compounds per whole second and adds the leftover fraction linearly. With t 2.5, growth 30 and
// factor 100, n is 2, giving 100 * 1.69 + 100 * 0.5 = 219.
float StyleMan::Grow(float t, float growth, float factor)
{
    const int n = int(t);
    return factor * std::pow(1.0f + growth / 100.0f, float(n)) + factor * (t - float(n));
}

HSIMABLE StyleMan::Handle() const
{
    const ISimable* owner = GetOwnerSimable();
    return owner != nullptr ? owner->GetHandle() : 0;
}

void StyleMan::Award(float points, int32_t type, int32_t count, bool immediate)
{
    IStyleAwards::Get().Award(Handle(), points, type, count, immediate);
}

// Raises the multiplier if the previous award in this chain is recent enough, otherwise restarts
// it at 1, then restarts the clock. With growth 50 and cap 10 the sequence is 1, 1.5, 2.25 and so
// on up to 10. A cap of zero means unlimited.
float StyleMan::Chain(float* multiplier, float* since, float window, float growth, float cap)
{
    *multiplier = *since <= window ? *multiplier * (1.0f + growth / 100.0f) : 1.0f;
    if (cap > 0.0f)
        *multiplier = std::min(*multiplier, cap);
    *since = 0.0f;
    return *multiplier;
}

// Looks up the cached interface again when the mechanic that provides it changes; otherwise the
// steps would go on using the old pointer. The lookup may yield null, which the steps using these
// pointers check for.
void StyleMan::OnBehaviorChange(uint32_t mechanic)
{
    const auto& m = GetBehaviorMechanics();
    if (mechanic == m.suspension)
        fChassis = FindOn<IChassis>(TableOf(Behavior::GetOwner()));
    else if (mechanic == m.engine)
        fTransmission = FindOn<ITransmission>(TableOf(Behavior::GetOwner()));
}

// Writes into a ring. The newest index starts at -1, so the first sample lands in slot 0, and the
// count stops growing once the ring is full.
void StyleMan::AddHeading(float heading)
{
    fHeadingNewest = (fHeadingNewest + 1) % kHeadingSamples;
    fHeadings[size_t(fHeadingNewest)] = heading;
    fHeadingCount = std::min(fHeadingCount + 1, kHeadingSamples);
}

// Does nothing while the vehicle is inactive, which also freezes every timer. The order matters:
// StepRotations must close a turn, StepDrift must leave its payout and StepBurnout must report its
// flag before StepSpinAward combines the three.
void StyleMan::OnTaskSimulate(float dt)
{
    IVehicle* vehicle = GetVehicle();
    if (vehicle == nullptr || vehicle->GetActivationState() == 0)
        return;
    IRigidBody* body = FindOn<IRigidBody>(TableOf(Behavior::GetOwner()));
    const bVector3 f = Forward(body);
    AddHeading(std::atan2(f.z, -f.x) * kRadToDeg);
    const bool reverse = fTransmission != nullptr && fTransmission->IsInReverse();
    // Flight is treated as a crash so that turning in the air builds no spin or drift. The flag
    // comes from the previous step's StepJump and is raised again on each step, as the hold below
    // normally expires at once.
    if (fAirborne)
        fCrash = true;

    StepRotations(dt, reverse);
    StepJump(dt);
    StepDrift(dt, reverse);
    const bool burnout = StepBurnout(dt);
    StepSpinAward(burnout);
    StepCleanBump(dt);
    StepNearMiss(dt, true);
    StepNearMiss(dt, false);
    StepTopSpeed(dt);
    StepDrafting(dt);
    StepShunt(dt);
    for (Contact& c : fRepeated) {
        if (c.vehicle == 0)
            continue;
        c.age += dt;
        if (c.age > kRepeatMemory)
            c = Contact{};
    }

    // Hitting something other than a vehicle sets a one-second hold. Contact with a vehicle sets
    // none, so unless a hold is still running the flag is dropped at the end of the next active
    // step.
    if (fCrash) {
        fCrashHold -= dt;
        if (fCrashHold <= 0.0f)
            fCrash = false;
    }
    // The clocks advance after the detectors, so an event that zeroes one still reads as zero for
    // the rest of its own step. StepDrift relies on this to delay its payout by a step.
    fSinceDrift += dt;
    fSinceBurnout += dt;
    fSinceNearMiss += dt;
    fSinceCop += dt;
    fSinceCopAward += dt;
    fSinceShunt += dt;
    // Cleared last so that StepTopSpeed sees a collision reported since the previous step.
    fCollided = false;
}

// Adds heading changes to the current rotation until the car stops turning, reverses its sense or
// completes 360 degrees. A finished rotation goes into the ring of stored ones and raises the flag
// that StepSpinAward consumes in the same step.
void StyleMan::StepRotations(float dt, bool reverse)
{
    fNewRotation = false;
    if (fHeadingCount < 2)
        return;
    if (fCrash) {
        fCurrent = Rotation{};
        for (Rotation& r : fStored)
            r.used = false, r.age = 0.0f;
    }
    const float previous = fHeadings[size_t((fHeadingNewest + kHeadingSamples - 1) % kHeadingSamples)];
    float newest = fHeadings[size_t(fHeadingNewest)];
    // Unwraps the jump at 180 degrees. Going from 179 to -179 makes the newest heading 181, so the
    // change is 2 degrees instead of -358.
    if (newest - previous >= 180.0f)
        newest -= 360.0f;
    else if (previous - newest >= 180.0f)
        newest += 360.0f;
    const float delta = newest - previous;
    // Changes of up to 0.08 degrees in a step count as standing still. The turn ends only after a
    // twelfth of a second of that, so a brief pause does not split a spin.
    fTurningClock = std::fabs(delta) > 0.08f ? 0.0f : fTurningClock + dt;
    const bool sameSense = fCurrent.angle == 0.0f || delta == 0.0f || (delta > 0.0f) == (fCurrent.angle > 0.0f);
    // Closing at 360 degrees lets one long spin become two stored full turns, which is how the
    // double turn can be recognised. The step that crosses 360 may overshoot, hence the upper
    // limit of 380 in the spin table.
    if (fTurningClock < kShortTime && sameSense && std::fabs(fCurrent.angle) < 360.0f) {
        fCurrent.angle += delta;
        if (reverse)
            fCurrent.reverseAngle += delta;
        fCurrent.duration += dt;
    } else {
        // Short or slight turns are dropped here, so steering corrections do not push a real spin
        // out of the previous place in the ring.
        if (fCurrent.duration > kShortTime && std::fabs(fCurrent.angle) > 10.0f) {
            fStoredNewest = (fStoredNewest + 1) % kRotations;
            fStored[size_t(fStoredNewest)] = fCurrent;
            fStored[size_t(fStoredNewest)].used = false;
            fStored[size_t(fStoredNewest)].age = 0.0f;
            fStoredCount = std::min(fStoredCount + 1, kRotations);
            fNewRotation = true;
        }
        fCurrent = Rotation{};
        // The change that ended the old rotation starts the new one, so no degrees are lost when
        // the sense flips.
        fCurrent.angle = delta;
        fCurrent.reverseAngle = reverse ? delta : 0.0f;
        fCurrent.duration = dt;
    }
    for (Rotation& r : fStored) {
        if (!r.used)
            continue;
        r.age += dt;
        if (r.age >= kStoredAgeLimit)
            r.used = false, r.age = 0.0f;
    }
}

// Returns 0 for no spin, 1 for a half turn, 3 for a full turn, 7 and 9 for the same made mostly in
// reverse, and one more when chained to a burnout. For example, 350 degrees in 2 seconds with 320
// of them in reverse gives 9, or 10 when chained.
int StyleMan::ClassifySpin(const Rotation& r, bool chained) const
{
    for (const SpinRow& row : kSpinRows) {
        chained = chained || fReverseBurnoutTime > kBurnoutSpinChain ||
                  (fSinceBurnout >= row.minTime && fSinceBurnout <= row.maxTime);
        const float a = std::fabs(r.angle);
        if (a < row.minAngle || a > row.maxAngle || r.duration < row.minTime || r.duration > row.maxTime)
            continue;
        const float reverse = std::fabs(r.reverseAngle);
        int code;
        if (row.kind == 1 && reverse > 70.0f)
            code = 7;
        else if (row.kind == 0 && reverse > 300.0f)
            code = 9;
        else
            code = row.kind == 0 ? 3 : 1;
        return code + (chained ? 1 : 0);
    }
    return 0;
}

// Pays for the rotation closed in this step, using the one before it to spot combinations. The
// burnout flag applies to the new rotation alone; the older one is classified without it.
void StyleMan::StepSpinAward(bool burnout)
{
    if (!fNewRotation || fStoredNewest < 0)
        return;
    Rotation& now = fStored[size_t(fStoredNewest)];
    now.used = true;
    Rotation* previous = fStoredCount > 1 ? &fStored[size_t((fStoredNewest + kRotations - 1) % kRotations)] : nullptr;
    const int g = ClassifySpin(now, burnout);
    const int p = previous != nullptr ? ClassifySpin(*previous, false) : 0;
    // Points of a drift that ended in this same step are folded into the spin award. They are
    // cleared only when an award is made, otherwise StepDrift pays them separately on a later
    // step.
    const float h = fPendingDrift + fPendingHandbrake + fPendingNitrous;
    int type = 0;
    float points = 0.0f;
    switch (g) {
    case 1:
        // A half turn next to a full turn, in either order, pays as a combination. Codes chained
        // to a burnout skip this test and pay their own award.
        if (p == 3 || p == 9)
            type = 5, points = fPoints.combination;
        else
            type = 1, points = fPoints.spin180;
        break;
    case 2:
        type = 1, points = fPoints.spin180;
        break;
    case 3:
        if (p == 1 || p == 7)
            type = 5, points = fPoints.combination;
        else if (p == 3 || p == 9)
            type = 6, points = fPoints.double360;
        else
            type = 3, points = fPoints.spin360;
        break;
    case 4:
        type = 4, points = fPoints.burnout360;
        break;
    case 7:
    case 8:
        type = 7, points = fPoints.reverse180;
        break;
    case 9:
        if (p == 1 || p == 7)
            type = 5, points = fPoints.combination;
        else
            type = 9, points = fPoints.reverse360;
        break;
    case 10:
        type = 10, points = fPoints.reverse360Burnout;
        break;
    default:
        break;
    }
    if (previous != nullptr)
        previous->used = false, previous->age = 0.0f;
    if (type == 0)
        return;
    Award(points + h, type, 1, false);
    fPendingDrift = fPendingHandbrake = fPendingNitrous = 0.0f;
    if (type == 5 || type == 6 || type == 9)
        now.used = false, now.age = 0.0f;
}

void StyleMan::StepJump(float dt)
{
    // Without a chassis the car counts as grounded, so no airtime builds up.
    const bool contact = fChassis == nullptr || fChassis->GetNumWheelsOnGround() > 0;
    const PhysicsObject* owner = Behavior::GetOwner();
    if (contact) {
        // Hops of two thirds of a second or less pay nothing. The test must run before the airtime
        // is cleared below.
        if (fAirtime > kJumpMinAir) {
            Award(Grow(fAirtime, kJumpGrowth, fPoints.jump), 21, 1, false);
            const bVector3 d = owner != nullptr ? owner->GetPosition() - fAirbornePosition : bVector3{0, 0, 0};
            MVechicleJump message(Handle(), std::sqrt(Dot(d, d)), fAirtime);
            IStyleAwards::Get().Send(&message, kGameplayPort);
        }
        fAirtime = 0.0f;
        fAirborne = false;
        return;
    }
    fAirtime += dt;
    if (fAirtime > kJumpMinAir) {
        fAirborne = true;
        if (owner != nullptr)
            fAirbornePosition = owner->GetPosition();
    }
}

// Times a slide and converts it into a pending payout when it ends. The payout waits for the next
// step so that StepSpinAward, which runs later in this one, can absorb it first.
void StyleMan::StepDrift(float dt, bool reverse)
{
    IVehicle* vehicle = GetVehicle();
    const UCOM::Object* table = TableOf(Behavior::GetOwner());
    IVehicleInput* input = FindOn<IVehicleInput>(table);
    IEngine* engine = FindOn<IEngine>(table);
    const float mph = vehicle != nullptr ? vehicle->GetAbsoluteSpeed() / kMph : 0.0f;
    const bool braking = input != nullptr && input->GetControlBrake() > 1e-6f;
    // A crash, or braking below 60 mph, discards the slide in progress without paying it and tells
    // the display to clear. Points already pending are left alone. Braking at higher speed does
    // not break the slide.
    if (fCrash || (braking && mph < kDriftMinMph)) {
        fDriftTime = fHandbrakeTime = fNitrousTime = 0.0f;
        MClearStylePointsFlasher message;
        IStyleAwards::Get().Send(&message, kFrontendPort);
        return;
    }
    if (fSinceDrift > 0.0f && (fPendingDrift > 0.0f || fPendingHandbrake > 0.0f || fPendingNitrous > 0.0f)) {
        if (fPendingHandbrake > 0.0f)
            Award(fPendingHandbrake, 20, 1, false);
        if (fPendingDrift > 0.0f)
            Award(fPendingDrift, 19, 1, false);
        if (fPendingNitrous > 0.0f)
            Award(fPendingNitrous, 32, 1, false);
        fPendingDrift = fPendingHandbrake = fPendingNitrous = 0.0f;
    }
    // The slip angle arrives as a fraction of a full turn: 0.05 becomes 18 degrees, which passes
    // the 15 degree limit.
    const float slip = vehicle != nullptr ? std::fabs(vehicle->GetSlipAngle()) * 360.0f : 0.0f;
    if (slip > kDriftMinAngle && mph > kDriftMinMph && !reverse) {
        fDriftTime += dt;
        if (input != nullptr && input->GetControlHandBrake() > 1e-6f)
            fHandbrakeTime += dt;
        if (engine != nullptr && engine->IsNitrousBurning())
            fNitrousTime += dt;
        return;
    }
    if (fDriftTime > kThird) {
        // Handbrake use wins over nitrous, and nitrous over a plain drift, so each slide pays
        // once. Handbrake and nitrous times only choose the kind; the amount grows with the whole
        // slide, so 0.4 seconds of handbrake in a 2.5 second drift pays for 2.5 seconds.
        if (fHandbrakeTime > kHandbrakeDriftTime)
            fPendingHandbrake = Grow(fDriftTime, kHandbrakeGrowth, fPoints.handbrakeDrift);
        else if (fNitrousTime > kThird)
            fPendingNitrous = Grow(fDriftTime, kNitrousGrowth, fPoints.nitrousDrift);
        else
            fPendingDrift = Grow(fDriftTime, kDriftGrowth, fPoints.drift);
        fSinceDrift = 0.0f;
    }
    fDriftTime = fHandbrakeTime = fNitrousTime = 0.0f;
}

// Times wheelspin forwards and in reverse, pays once it stops, and tells StepSpinAward whether a
// spin should count as chained to a burnout.
bool StyleMan::StepBurnout(float dt)
{
    if (fChassis == nullptr || fTransmission == nullptr)
        return false;
    const float split = fTransmission->GetTorqueSplit();
    // Averages the driven wheels: 0 and 1 for a split above 0.9, 2 and 3 below 0.1, and all four
    // in between. Undriven wheels would dilute the average.
    const int first = split > 0.9f ? 0 : (split < 0.1f ? 2 : 0);
    const int last = split > 0.9f ? 1 : 3;
    float s = 0.0f, w = 0.0f;
    for (int i = first; i <= last; ++i) {
        s += fChassis->GetWheelGroundSlip(i);
        w += fChassis->GetWheelAngularVelocity(i);
    }
    const float n = float(last - first + 1);
    s /= n;
    w /= n;
    const int gear = fTransmission->GetGear();
    if (std::fabs(s) > kBurnoutSlip && w > kBurnoutSpin && gear >= 1 && gear <= 3) {
        fBurnoutTime += dt;
    } else if (std::fabs(s) > kBurnoutSlip && w < -kBurnoutSpin && fTransmission->IsInReverse()) {
        fReverseBurnoutTime += dt;
    } else {
        // Taken before the timers are cleared, so the step in which the wheelspin ends still
        // reports the burnout.
        const bool b = fBurnoutTime >= kBurnoutMin || fReverseBurnoutTime >= kBurnoutMin;
        if (fBurnoutTime >= kBurnoutMin && fSinceBurnout >= kBurnoutGap) {
            Award(fPoints.burnout * IStyleAwards::Get().Factor(30, 1), 30, 1, true);
            fSinceBurnout = 0.0f;
        }
        // A forward payout just above has zeroed the gap clock, so both directions cannot pay in
        // one step.
        if (fReverseBurnoutTime >= kReverseBurnoutMin && fSinceBurnout >= kBurnoutGap) {
            Award(fPoints.burnout * IStyleAwards::Get().Factor(31, 1), 31, 1, true);
            fSinceBurnout = 0.0f;
        }
        fBurnoutTime = fReverseBurnoutTime = 0.0f;
        return b;
    }
    return fBurnoutTime >= kBurnoutMin || fReverseBurnoutTime >= kBurnoutMin;
}

// Waits a quarter of a second after a vehicle contact, then pays if the speed is within 2 units of
// that sampled at contact. Contact with a class 1 vehicle disarms it without pay.
void StyleMan::StepCleanBump(float dt)
{
    if (!fBumpArmed)
        return;
    if (fBumpDriverClass == 1) {
        fBumpArmed = false;
        return;
    }
    fBumpDelay -= dt;
    if (fBumpDelay > 0.0f)
        return;
    fBumpArmed = false;
    IVehicle* vehicle = GetVehicle();
    const float speed = vehicle != nullptr ? vehicle->GetSpeed() : 0.0f;
    if (std::fabs(fBumpSpeed - speed) < 2.0f)
        Award(fPoints.cleanBump, 16, 1, false);
}

void StyleMan::StepNearMiss(float dt, bool oncoming)
{
    float& base = oncoming ? fOncomingBase : fOvertakeBase;
    float& timer = oncoming ? fOncomingTimer : fOvertakeTimer;
    if (base > 1e-6f) {
        timer += dt;
        if (timer >= (oncoming ? kOncomingDelay : kOvertakeDelay)) {
            // Oncoming passes and overtakes share one multiplier, so alternating them within 2
            // seconds keeps the chain growing. The count sent along is the whole part: 2.25
            // reports 2.
            const float m = Chain(&fNearMissMultiplier, &fSinceNearMiss, kNearMissWindow, kNearMissGrowth, kNearMissCap);
            Award(m * base, oncoming ? 18 : 17, int32_t(m + 1e-6f), false);
            base = timer = 0.0f;
        }
        return;
    }
    IVehicle* vehicle = GetVehicle();
    IRigidBody* body = FindOn<IRigidBody>(TableOf(Behavior::GetOwner()));
    if (vehicle == nullptr || body == nullptr)
        return;
    const float mph = vehicle->GetAbsoluteSpeed() / kMph;
    if (mph < (oncoming ? kOncomingMinMph : kOvertakeMinMph))
        return;
    SimpleBox own;
    BoxOf(body, 0.0f, &own);
    const bVector3 forward = Forward(body);
    for (int i = 0; i < VehicleList::Count(VEHICLE_ALL); ++i) {
        IVehicle* other = VehicleList::At(VEHICLE_ALL, i);
        if (other == nullptr || other == vehicle)
            continue;
        const int cls = other->GetDriverClass();
        if (cls != 1 && cls != 2)
            continue;
        ISimable* simable = other->GetSimable();
        IRigidBody* otherBody = simable != nullptr ? simable->GetRigidBody() : nullptr;
        if (otherBody == nullptr)
            continue;
        SimpleBox box;
        BoxOf(otherBody, 2.0f * (oncoming ? kOncomingMargin : kOvertakeMargin), &box);
        if (!SimpleBox::Overlap(own, box))
            continue;
        const bool against = Dot(Forward(otherBody), forward) < 0.0f;
        const float otherMph = other->GetAbsoluteSpeed() / kMph;
        // A negative dot product means the other car faces against us. Each mode skips the cars
        // that belong to the other, so one vehicle cannot start both kinds in a step.
        if (oncoming != against)
            continue;
        // An overtake needs a real speed advantage: at 100 mph the other car may do at most 75.
        if (!oncoming && mph - otherMph < kOvertakeAdvantageMph)
            continue;
        const bVector3 d = *otherBody->GetPosition() - *body->GetPosition();
        bVector3 half{0.0f, 0.0f, 0.0f};
        otherBody->GetDimensions(&half);
        const float volume = 8.0f * half.x * half.y * half.z;
        const float difference = std::fabs(vehicle->GetSpeed() - other->GetSpeed());
        base = oncoming ? fPoints.oncoming : fPoints.overtake;
        timer = 0.0f;
        if (oncoming) {
            MNotifyCloseCall message(std::sqrt(Dot(d, d)), difference, volume);
            IStyleAwards::Get().Send(&message, kRumblePort);
        } else {
            MNotifyNearMiss message(std::sqrt(Dot(d, d)), difference, volume);
            IStyleAwards::Get().Send(&message, kRumblePort);
        }
        return;
    }
}

// Pays after speed has stayed above the threshold for the configured time, then starts over, so
// holding the speed pays repeatedly. A non-positive time or threshold turns the award off, and a
// collision pauses the timer for that step without clearing it.
void StyleMan::StepTopSpeed(float dt)
{
    if (fCollided || fPoints.topSpeedTime <= 0.0f || fPoints.topSpeedThreshold <= 0.0f)
        return;
    IVehicle* vehicle = GetVehicle();
    const float speed = vehicle != nullptr ? vehicle->GetSpeed() : 0.0f;
    fTopSpeedTimer = speed > fPoints.topSpeedThreshold * kMph ? fTopSpeedTimer + dt : 0.0f;
    if (fTopSpeedTimer > fPoints.topSpeedTime) {
        Award(fPoints.topSpeed, 14, 1, false);
        fTopSpeedTimer = 0.0f;
    }
}

void StyleMan::StepDrafting(float dt)
{
    // The chassis that computes the car's drafting is its drafter.
    const IDrafter* drafter = dynamic_cast<const IDrafter*>(fChassis);
    IVehicle* vehicle = GetVehicle();
    const float mph = vehicle != nullptr ? vehicle->GetAbsoluteSpeed() / kMph : 0.0f;
    if (drafter != nullptr && drafter->IsDrafting() && drafter->GetDraftAmount() >= kDraftMinAmount && mph >= kDraftMinMph) {
        fDraftingTime += dt;
        return;
    }
    // Paid when drafting ends, in proportion to its length: 2 seconds pays twice the base value.
    // Spells of a third of a second or less pay nothing.
    if (fDraftingTime > kThird)
        Award(fDraftingTime * fPoints.drafting, 27, 1, true);
    fDraftingTime = 0.0f;
}

// Follows vehicles entered by OnCollision for up to 4 seconds and pays when one has lost 25 mph
// since contact, for instance from 90 to 65. The entry is cleared on payment, so a contact pays
// once.
void StyleMan::StepShunt(float dt)
{
    for (Contact& c : fContacts) {
        if (c.vehicle == 0)
            continue;
        c.age += dt;
        if (c.age > kShuntWatch) {
            c = Contact{};
            continue;
        }
        ISimable* simable = UCOM::FindObjectByHandle(c.vehicle);
        IVehicle* other = simable != nullptr ? FindSibling<IVehicle>(simable) : nullptr;
        // A vehicle that cannot be found at the moment keeps its entry, which then expires by age.
        if (other == nullptr)
            continue;
        if (other->GetAbsoluteSpeed() / kMph <= c.speedMph - kShuntLossMph) {
            const float m = Chain(&fShuntMultiplier, &fSinceShunt, kShuntWindow, kShuntGrowth, 0.0f);
            Award(fPoints.shunt * m, 28, 1, true);
            c = Contact{};
        }
    }
}

void StyleMan::OnCollision(const Sim::Collision::Info& collision)
{
    fCollided = true;
    // Any contact spoils passes that are still waiting to be paid.
    fOncomingBase = fOvertakeBase = 0.0f;
    const HSIMABLE own = Handle();
    ISimable* other = nullptr;
    if (collision.Kind() == 1) {
        // The report does not say which body is ours, so the handle that differs from our own is
        // taken.
        const HSIMABLE h = collision.body1 == own ? collision.body2 : collision.body1;
        other = h != 0 ? UCOM::FindObjectByHandle(h) : nullptr;
    }
    IVehicle* otherVehicle = other != nullptr ? FindSibling<IVehicle>(other) : nullptr;
    if (otherVehicle == nullptr) {
        fCrash = true;
        fCrashHold = kCrashHold;
        return;
    }
    fCrash = true;
    const int cls = otherVehicle->GetDriverClass();
    if (cls == 2)
        fSinceCop = 0.0f;
    IVehicle* vehicle = GetVehicle();
    IRigidBody* body = FindOn<IRigidBody>(TableOf(Behavior::GetOwner()));
    const float angle = AngleBetweenDegrees(Forward(body), Forward(other->GetRigidBody()));
    const float mph = vehicle != nullptr ? vehicle->GetAbsoluteSpeed() / kMph : 0.0f;
    const float otherMph = otherVehicle->GetAbsoluteSpeed() / kMph;
    // Uses the first free slot, or replaces the oldest entry when the table is full.
    const auto enter = [](std::array<Contact, 5>& table, HSIMABLE h, float speed) {
        Contact* slot = nullptr;
        for (Contact& c : table)
            if (c.vehicle == 0) {
                slot = &c;
                break;
            }
        if (slot == nullptr)
            slot = &*std::max_element(table.begin(), table.end(), [](const Contact& a, const Contact& b) { return a.age < b.age; });
        *slot = Contact{h, speed, 0.0f};
    };
    const HSIMABLE h = other->GetHandle();
    if (cls != 1 && mph >= kContactMinMph && otherMph >= kContactMinMph && angle <= kContactAngle) {
        // A vehicle already being watched keeps its original speed and age, so renewed touches do
        // not lower the speed its loss is measured from.
        const bool listed = std::any_of(fContacts.begin(), fContacts.end(), [h](const Contact& c) { return c.vehicle == h; });
        if (!listed)
            enter(fContacts, h, otherMph);
    }
    if ((cls == 2 || cls == 3 || cls == 6 || cls == 7) && angle <= kRepeatAngle) {
        auto found = std::find_if(fRepeated.begin(), fRepeated.end(), [h](const Contact& c) { return c.vehicle == h; });
        if (found == fRepeated.end()) {
            // Pays for touching the same vehicle again between 0.5 and 2 seconds after it was
            // entered or last paid. Hits at 0, 0.3 and 0.7 seconds pay once, at 0.7, because the
            // one at 0.3 leaves the age untouched.
            enter(fRepeated, h, otherMph);
        } else if (found->age >= kRepeatGap) {
            Award(fPoints.repeatedContact, 29, 1, true);
            found->age = 0.0f;
        }
    }
    fBumpArmed = true;
    fBumpDriverClass = cls;
    // Further hits while the delay is running keep the first speed sample and do not extend the
    // wait, though they do replace the driver class checked by StepCleanBump.
    if (fBumpDelay <= 0.0f) {
        fBumpDelay = 0.25f;
        fBumpSpeed = vehicle != nullptr ? vehicle->GetSpeed() : 0.0f;
    }
}
