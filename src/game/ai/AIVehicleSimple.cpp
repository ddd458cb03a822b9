// The two ways a vehicle AI moves its vehicle without its mover: simple physics (a vehicle far
// from the player is taken out of the physics engine and moved toward its drive-to point on every
// tick) and pattern following (a traffic car is blended onto its slot in its traffic pattern and
// leaves the pattern for the road when the player comes near); and the switch between full and
// simple physics with the message that asks for it again.
#include "game/ai/AIVehicle.h"
#include "game/ai/ITrafficPattern.h"
#include "game/core/math/bMath.h"
#include "game/core/math/bQuaternion.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/physics/PhysicsObject.h"
#include "game/vehicle/public/PhysicsBlending.h"
#include "game/world/public/IWorld.h"
#include "game/world/WRoadNav.h"

#include <algorithm>
#include <cmath>

namespace {

// The cosine beyond which the drive-to navigator's lane runs back against the car's own lane:
// just over a right angle (95 degrees), so a square corner's next street counts as ahead.
constexpr float kSimpleBackBend = -0.0871557f;

UCOM::Object* AISimpleTable(PhysicsObject* owner)
{
    return owner != nullptr ? static_cast<UCOM::Object*>(static_cast<Sim::Object*>(owner)) : nullptr;
}

// A frame facing `forward` (horizontal, unit) with +Y up, as a quaternion.
bVector4 AISimpleFacing(const bVector3& forward)
{
    bMatrix4 m{};
    m.v0 = bVector4{forward.z, 0.0f, -forward.x, 0.0f};
    m.v1 = bVector4{0.0f, 1.0f, 0.0f, 0.0f};
    m.v2 = bVector4{forward.x, 0.0f, forward.z, 0.0f};
    m.v3 = bVector4{0.0f, 0.0f, 0.0f, 1.0f};
    bVector4 q{0.0f, 0.0f, 0.0f, 1.0f};
    bMatrixToQuaternion(&m, &q);
    return q;
}

// A frame facing `direction` (any length; its horizontal part is used) with +Y up.
bVector4 AISimpleFacingDirection(const bVector3& direction)
{
    const float l = std::sqrt(direction.x * direction.x + direction.z * direction.z);
    return AISimpleFacing(l > 0.0f ? bVector3{direction.x / l, 0.0f, direction.z / l} : bVector3{0.0f, 0.0f, 1.0f});
}

void AISimpleHandTo(IBlendable* blend, const bVector3& position, const bVector4& orientation, float weight)
{
    const bVector3 gain{weight, weight, weight};
    blend->AddBlend(bVector4{position.x, position.y, position.z, 1.0f}, gain, BlendCommand::kPosition, false);
    blend->AddBlend(orientation, gain, BlendCommand::kOrientation, false);
}

// The message's payload: the simable handle of the vehicle whose AI is to re-decide.
struct MCheckSimplePhysics : Pellian::Message {
    explicit MCheckSimplePhysics(uint32_t handle)
        : Pellian::Message{AIVehicle::kCheckSimplePhysicsType, 0, sizeof(MCheckSimplePhysics), handle}
    {
    }
};
static_assert(sizeof(MCheckSimplePhysics) == 16);

} // namespace

// ---- pattern following ----

void AIVehicle::JoinPattern(ITrafficPattern* pattern)
{
    if (pattern == nullptr)
        return;
    pattern->AddVehicle(VehicleBehavior::GetVehicle());
    fPattern = pattern;
}

bool AIVehicle::LeavePattern(bool tellPattern)
{
    if (fPattern == nullptr)
        return false;
    ITrafficPattern* pattern = fPattern;
    fPattern = nullptr;
    if (tellPattern)
        pattern->RemoveVehicle(VehicleBehavior::GetVehicle());
    return true;
}

bool AIVehicle::SetPatternSlot(int a, int b)
{
    if (fPattern == nullptr)
        return false;
    fSlot[0] = fTargetSlot[0] = a;
    fSlot[1] = fTargetSlot[1] = b;
    return true;
}

bool AIVehicle::BlendToPatternSlot(int a, int b, float duration)
{
    if (fPatternBlend < 1.0f)
        return false;
    fPatternBlend = 0.0f;
    fTargetSlot[0] = a;
    fTargetSlot[1] = b;
    fPatternBlendDuration = duration;
    return true;
}

const bVector3* AIVehicle::GetPatternPosition(bVector3* out)
{
    *out = bVector3{0.0f, 0.0f, 0.0f};
    if (fPattern == nullptr)
        return out;
    *out = fPattern->GetSlotPosition(fSlot[1], fSlot[0]);
    if (fPatternBlend < 1.0f) {
        const bVector3 to = fPattern->GetSlotPosition(fTargetSlot[1], fTargetSlot[0]);
        *out = *out + (to - *out) * fPatternBlend;
    }
    return out;
}

const bVector3* AIVehicle::GetPatternDirection(bVector3* out)
{
    *out = bVector3{0.0f, 0.0f, 0.0f};
    if (fPattern == nullptr)
        return out;
    *out = fPattern->GetSlotHeading(fSlot[1], fSlot[0]);
    if (fPatternBlend < 1.0f) {
        const bVector3 to = fPattern->GetSlotHeading(fTargetSlot[1], fTargetSlot[0]);
        *out = *out + (to - *out) * fPatternBlend;
    }
    return out;
}

void AIVehicle::UpdatePattern(float dt)
{
    if ((fDriveFlags & kDrivePattern) == 0)
        return;
    // 1.
    SetControlGas(0.0f);
    SetControlBrake(0.0f);
    SetControlSteering(0.0f);
    SetControlHandBrake(0.0f);
    // 2.
    if (fPattern == nullptr)
        return;
    IVehicle* vehicle = VehicleBehavior::GetVehicle();
    const UCOM::Object* table = AISimpleTable(Behavior::GetOwner());
    bVector3 direction{0.0f, 0.0f, 0.0f}, position{0.0f, 0.0f, 0.0f};
    // 3.
    if (fCache.chassis != nullptr) {
        fCache.chassis->SkipNextDamping();
        if (fCache.chassis->GetNumWheelsOnGround() < 4 && vehicle != nullptr) {
            GetPatternDirection(&direction);
            vehicle->PlaceOnGround(BodyPosition(), direction, true);
            vehicle->SetSpeed(fPatternSpeed);
        }
        if (IArticulatedVehicle* articulated = FindOn<IArticulatedVehicle>(table))
            if (IVehicle* trailer = articulated->GetTrailer())
                if (IChassis* chassis = FindOn<IChassis>(trailer->GetOwner()))
                    chassis->SkipNextDamping();
    }
    // 4.
    fPattern->CheckVehicle(this);
    // 5.
    IBlendable* blend = FindOn<IBlendable>(table);
    if (blend == nullptr)
        return;
    // 6.
    GetPatternDirection(&direction);
    const float dl = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (dl > 0.0f)
        direction = direction * (1.0f / dl);
    GetPatternPosition(&position);
    const float weight = fPatternBlend < 1.0f ? 0.1f : 1.0f;
    // 7.
    fPatternBlend += fPatternBlendDuration > 0.0f ? dt / fPatternBlendDuration : 1.0f;
    if (fPatternBlend >= 1.0f) {
        fPatternBlend = 1.0f;
        fSlot[0] = fTargetSlot[0];
        fSlot[1] = fTargetSlot[1];
    }
    // 8.
    if (fPattern == nullptr)
        return;
    const bVector3 p = BodyPosition();
    const bVector3 gap = position - p;
    const bool drifted = gap.x * gap.x + gap.y * gap.y + gap.z * gap.z > 81.0f;
    if ((drifted || p.y < -1000.0f || std::fabs(GetForwardVector().y) > 0.8f) && vehicle != nullptr) {
        vehicle->PlaceOnGround(position, direction, true);
        vehicle->SetSpeed(fPatternSpeed);
    }
    float ground = position.y;
    bVector3 normal{0.0f, 1.0f, 0.0f};
    if (Seam<IWorld>::Get().FindGround(position, &ground, &normal))
        position.y = ground + 0.88f;
    AISimpleHandTo(blend, position, AISimpleFacingDirection(direction), weight);
    // c.
    IVehicle* player = Player();
    ISimable* playerSimable = player != nullptr ? player->GetSimable() : nullptr;
    if (playerSimable == nullptr)
        return;
    const float range = 30.0f + 50.0f * bRamp(player->GetSpeed(), 35.0f, 75.0f);
    IRigidBody* playerBody = playerSimable->GetRigidBody();
    const bVector3 toPlayer = (playerBody != nullptr ? *playerBody->GetPosition() : bVector3{0, 0, 0}) - p;
    const float d2 = toPlayer.x * toPlayer.x + toPlayer.y * toPlayer.y + toPlayer.z * toPlayer.z;
    // d. The player is near: the car takes to the road from its slot.
    if (d2 < range * range) {
        if (fDriveToNav != nullptr) {
            const int segment = fPattern->GetSlotSegment(fSlot[0]);
            fDriveToNav->SetNavMode(1);
            fDriveToNav->SetBranchMode(8);
            fDriveToNav->SetAvoidRestricted(true);
            fDriveToNav->SetAvoidMismatch(true);
            if (segment >= 0)
                fDriveToNav->PlaceOnSegmentAtPoint(segment, p, GetForwardVector(), false);
        }
        LeavePattern(true);
        return;
    }
    // e. A lane change the pattern asked for, signalled first.
    if (fPatternLane != 0) {
        const float limit = fPatternSpeed != 0.0f ? fPatternSpeed * fPatternSpeed : 6400.0f;
        if (d2 < limit) {
            SetLaneSignal(fPatternLane == 2 ? 2 : 1);
            const int b = fSlot[1] + (fPatternLane == 2 ? 1 : 0) != 0 ? 1 : -1;
            BlendToPatternSlot(fSlot[0], b, 2.0f);
            SetPatternLane(0);
        }
    }
}

// ---- simple physics ----

void AIVehicle::MoveSimple(float dt)
{
    if (!IsSimplePhysics() || !IsVehicleActive() || !CanUseSimplePhysics())
        return;
    IBlendable* blend = FindOn<IBlendable>(AISimpleTable(Behavior::GetOwner()));
    IRigidBody* body = fCache.rigidBody;
    if (blend == nullptr || body == nullptr)
        return;
    // 1. - 3.
    const bVector3 p = *body->GetPosition();
    const bVector3 goal{fDriveToPoint.x, fDriveToPoint.y + 1.0f, fDriveToPoint.z};
    const float gx = goal.x - p.x, gz = goal.z - p.z;
    const float L = std::sqrt(gx * gx + gz * gz);
    if (L < 1e-6f) {
        bVector4 q{0.0f, 0.0f, 0.0f, 1.0f};
        body->GetOrientation(&q);
        AISimpleHandTo(blend, p, q, 1.0f);
        return;
    }
    const bVector3 u{gx / L, 0.0f, gz / L};
    // 4. Speed.
    const float k = GetSkill().adjustedSkill;
    float v = fSimpleSpeed;
    if (v > fDesiredSpeed)
        v = std::max(v - 30.0f * dt, fDesiredSpeed);
    else
        v = std::min(v + GetAccelerationAt(v) * dt * (0.5f + 0.5f * k), fDesiredSpeed);
    v = std::max(std::min(v, fTopSpeed * (0.75f + 0.25f * k)), 0.0f);
    if (IsInReverseGear())
        v *= -0.5f;
    fSimpleSpeed = v;
    // 5.
    bVector3 next{p.x + u.x * v * dt, p.y, p.z + u.z * v * dt};
    // 6. Kept between the drive-to navigator's lane bounds.
    if (fDriveToNav != nullptr && fDriveToNav->IsValid()) {
        bVector3 n = fDriveToNav->GetPosition();
        const bVector3& f = fDriveToNav->GetForward();
        const bVector3& le = fDriveToNav->GetLeftEdge();
        const bVector3& re = fDriveToNav->GetRightEdge();
        const float fl = std::sqrt(f.x * f.x + f.z * f.z);
        float lx = fl > 0.0f ? f.z / fl : 0.0f, lz = fl > 0.0f ? -f.x / fl : 0.0f;
        float a = (le.x - n.x) * lx + (le.z - n.z) * lz, b = (re.x - n.x) * lx + (re.z - n.z) * lz;
        // Past a bend of more than a right angle (a hairpin, a junction whose road goes on back the
        // way the car came) the navigator, 35 m and more ahead, runs back against the car's own
        // lane, and its lane line lies across open ground beside the car's road: held to it, a
        // car still on its own street is drawn off it, across the open ground. The car is then
        // kept in its lane where it is: the cross-section of the navigator's corridor at the car.
        // (Round a square corner the next street's lane line pulls along the car's road.)
        if (fl > 0.0f && fDriveToNav->IsCookieTrailOn() && fDriveToNav->GetCookieTrail()->count > 0) {
            const WRoadCookie& here = fDriveToNav->GetCorridorSample();
            const float hx = here.forward[0], hz = here.forward[1], hl = std::sqrt(hx * hx + hz * hz);
            if (hl > 0.0f && (f.x * hx + f.z * hz) / (fl * hl) < kSimpleBackBend) {
                n = bVector3{here.centre[0], here.centre[1], here.centre[2]};
                lx = hz / hl, lz = -hx / hl;
                a = here.leftOffset, b = here.rightOffset;
            }
        }
        if (fl > 0.0f) {
            const float lateral = (next.x - n.x) * lx + (next.z - n.z) * lz;
            const float lo = std::min(a, b), hi = std::max(a, b);
            if (lo < hi) {
                // The pull back is at most the step's length: round a corner the navigator's lane
                // line crosses the car's road, and a full pull would throw the car sideways by up
                // to the look-ahead distance in one tick.
                const float step = std::fabs(v) * dt;
                const float pull = std::clamp(std::clamp(lateral, lo, hi) - lateral, -step, step);
                // The pull steers the car and never speeds it: the pulled step keeps at most the
                // step's length. Some 35 m before a corner the navigator already looks along the
                // next street, its sideways lies along the car's road, and the pull added to the
                // step would move the car twice its speed; beside its lane the car turns in.
                const float sx = u.x * v * dt + pull * lx;
                const float sz = u.z * v * dt + pull * lz;
                const float length = std::sqrt(sx * sx + sz * sz);
                const float scale = length > step ? step / length : 1.0f;
                next.x = p.x + sx * scale;
                next.z = p.z + sz * scale;
            }
        }
    }
    // 7. Height.
    float base = p.y;
    if (fDriveToNav != nullptr && fDriveToNav->IsValid())
        base = fDriveToNav->GetPosition().y + 1.0f;
    IVehicle* vehicle = VehicleBehavior::GetVehicle();
    float ground = 0.0f;
    bVector3 normal{0.0f, 1.0f, 0.0f};
    bool known = fDriveToNav != nullptr && fDriveToNav->IsValid();
    if ((vehicle == nullptr || !vehicle->IsOffSurface()) && Seam<IWorld>::Get().FindGround(p, &ground, &normal)) {
        base = ground;
        known = true;
    }
    bVector3 extents{0.0f, 0.0f, 0.0f};
    body->GetDimensions(&extents);
    float ride = 0.0f;
    if (fCache.chassis != nullptr)
        for (int w = 0; w < 4; ++w)
            ride = std::max(ride, fCache.chassis->GetRideHeight(w));
    // With neither ground nor road under it the car keeps its height: the body's height is where
    // it rides already, and raising it by its own height again every step would fly it up at
    // some 50 m/s.
    next.y = known ? base + extents.y + ride : p.y;
    // 8. - 9.
    AISimpleHandTo(blend, next, AISimpleFacing(u), 1.0f);
}

void AIVehicle::CheckSimplePhysics()
{
    if (!IsVehicleActive() || !CanUseSimplePhysics())
        return;
    const bool want = WantsSimplePhysics();
    if (want == IsSimplePhysics())
        return;
    IVehicle* vehicle = VehicleBehavior::GetVehicle();
    if (vehicle == nullptr)
        return;
    if (want) {
        vehicle->SetActivationState(3);
        // Signed, so a car rolling backwards keeps a negative speed.
        fSimpleSpeed = vehicle->GetSpeed();
        return;
    }
    if (!vehicle->PlaceOnGround(GetPosition(), GetForwardVector(), true))
        return;
    vehicle->SetActivationState(1);
    if (fCache.rigidBody != nullptr)
        fCache.rigidBody->SetAngularVelocity(bVector3{0.0f, 0.0f, 0.0f});
    vehicle->SetSpeed(fSimpleSpeed);
    if (IRBVehicle* rb = FindOn<IRBVehicle>(AISimpleTable(Behavior::GetOwner())))
        rb->SetTimedMode(4, 1.0f);
}

void AIVehicle::OnCheckSimplePhysics(const Pellian::Message& message)
{
    ISimable* simable = GetOwnerSimable();
    if (simable != nullptr && message.FilterWord() == uint32_t(simable->GetHandle()))
        CheckSimplePhysics();
}

void AIVehicle::OnPause() { fSimpleSpeed = 0.0f; }

void AIVehicle::OnUnPause()
{
    fSimpleSpeed = 0.0f;
    ISimable* simable = GetOwnerSimable();
    MCheckSimplePhysics message(simable != nullptr ? uint32_t(simable->GetHandle()) : 0u);
    Pellian::PortMessage::Post(&message, kPort);
}
