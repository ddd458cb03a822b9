/*
 * Steers a rigid body toward queued targets for position, orientation, velocity, force or torque.
 * AddBlend collects commands, and a task run each tick hands them to Process, which reduces each
 * one to a force or a torque and adds it to the body. The force and torque members hold the totals
 * of the last queue that was applied.
 */
#include "game/vehicle/public/PhysicsBlending.h"

#include "game/engine/sim/SimTask.h"
#include "game/physics/PhysicsObject.h"

namespace {

Behavior* MakePhysicsBlending(const BehaviorParams& params) { return new PhysicsBlending(params); }
Behavior::Factory::Prototype gPhysicsBlendingPrototype{"PhysicsBlending", &MakePhysicsBlending};

bVector3 Sub(const bVector3& a, const bVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
bVector3 Add(const bVector3& a, const bVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
bVector3 Scale(const bVector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
bVector3 Mul(const bVector3& a, const bVector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
bVector3 Xyz(const bVector4& v) { return {v.x, v.y, v.z}; }

// Hamilton product of quaternions (x, y, z, w).
bVector4 QMul(const bVector4& a, const bVector4& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

} // namespace

PhysicsBlending::PhysicsBlending(const BehaviorParams& params)
    : Behavior(params, 1), IBlendable(params.owner)
{
    UCOM::QueryInterface(static_cast<const UCOM::Object*>(params.owner), &body);
    task = AddTask(kTaskPhase, 1.0f, 0.0f, Sim::TASK_PER_TICK);
}

PhysicsBlending::~PhysicsBlending() { RemoveTask(task); }

bool PhysicsBlending::OnTask(int32_t which, float dt)
{
    if (which != task || which == 0)
        return false;
    // While paused the commands stay queued and are applied on the first tick after it.
    if (!IsPaused())
        ApplyQueue(dt);
    return true;
}

void PhysicsBlending::OnBehaviorChange(uint32_t mechanic)
{
    // A replaced rigid body makes the stored pointer stale, so it is fetched again.
    if (mechanic == GetBehaviorMechanics().rigidBody)
        UCOM::QueryInterface(static_cast<const UCOM::Object*>(Behavior::GetOwner()), &body);
}

void PhysicsBlending::AddBlend(const bVector4& value, const bVector3& gain, uint16_t type, bool bodyFrame)
{
    // Without a body the command is dropped, not kept for later.
    if (body == nullptr)
        return;
    queue.push_back(BlendCommand{value, gain, type, uint16_t(bodyFrame ? 1 : 0)});
}

void PhysicsBlending::ApplyQueue(float dt)
{
    // A step close to zero would blow up the divisions by dt in Process, so the queue waits.
    if (body == nullptr || !(dt > 1e-6f))
        return;
    force = {0, 0, 0};
    torque = {0, 0, 0};
    // The last added first: each later command sees what the earlier ones pushed.
    while (!queue.empty()) {
        const BlendCommand command = queue.back();
        queue.pop_back();
        Process(command, dt);
    }
}

void PhysicsBlending::Process(const BlendCommand& c, float dt)
{
    bVector3 v = Xyz(c.value);
    switch (c.type) {
    case BlendCommand::kPosition:
    case BlendCommand::kLinearVelocity:
    case BlendCommand::kForce: {
        // Each stage turns the value into the next kind: position to velocity, velocity to force.
        // A resting 1000 kg body 1 m from its target with dt 0.1 needs 10 m/s, hence 100000 N,
        // before the gain.
        if (c.type == BlendCommand::kPosition) {
            const bVector3* p = body->GetPosition();
            v = Scale(Sub(v, p != nullptr ? *p : bVector3{0, 0, 0}), 1.0f / dt);
        }
        // The comparison relies on the order of the type values: position, then linear velocity,
        // then force. The angular types below need the same order.
        if (c.type <= BlendCommand::kLinearVelocity) {
            const bVector3* velocity = body->GetLinearVelocity();
            v = Scale(Sub(v, velocity != nullptr ? *velocity : bVector3{0, 0, 0}), body->GetMass() / dt);
        }
        // Force already gathered is taken off first, so a gain of 1 adds just the difference to
        // the wanted force.
        const bVector3* accumulated = body->GetForceAccumulator();
        v = Sub(v, accumulated != nullptr ? *accumulated : bVector3{0, 0, 0});
        const bVector3 f = Mul(v, c.gain);
        body->AddForce(f);
        force = Add(force, f);
        return;
    }
    case BlendCommand::kOrientation:
    case BlendCommand::kAngularVelocity:
    case BlendCommand::kTorque: {
        if (c.type == BlendCommand::kOrientation) {
            bVector4 q{0, 0, 0, 1};
            body->GetOrientation(&q);
            const bVector4& t = c.value;
            // A quaternion and its negative are the same rotation; flipping the sign here makes
            // the body turn the short way round.
            if (t.x * q.x + t.y * q.y + t.z * q.z + t.w * q.w < 0.0f)
                q = {-q.x, -q.y, -q.z, -q.w};
            // The quaternion difference times the conjugate gives half the rotation for small
            // angles, hence the factor 2. A target 0.1 rad away with dt 0.1 gives about 1 rad/s.
            const bVector4 d = QMul({t.x - q.x, t.y - q.y, t.z - q.z, t.w - q.w}, {-q.x, -q.y, -q.z, q.w});
            v = Scale({d.x, d.y, d.z}, 2.0f / dt);
        }
        if (c.type <= BlendCommand::kAngularVelocity) {
            bVector3 spin{0, 0, 0};
            body->GetAngularVelocity(&spin);
            v = Scale(Sub(v, spin), 1.0f / dt);
            bVector3 inertia{0, 0, 0};
            body->GetInertia(&inertia);
            // The inertia is a vector along the body's own axes, so the multiplication has to
            // happen in the body frame.
            body->WorldToLocal(&v, false);
            v = Mul(v, inertia);
            body->LocalToWorld(&v, false);
        }
        const bVector3* accumulated = body->GetTorqueAccumulator();
        v = Sub(v, accumulated != nullptr ? *accumulated : bVector3{0, 0, 0});
        bVector3 t;
        // Here the gain weights the body's axes instead of the world's; the torque is turned back
        // before it is added.
        if (c.bodyFrame != 0) {
            body->WorldToLocal(&v, false);
            t = Mul(v, c.gain);
            body->LocalToWorld(&t, false);
        } else {
            t = Mul(v, c.gain);
        }
        body->AddTorque(t);
        torque = Add(torque, t);
        return;
    }
    default:
        return; // unknown types are ignored
    }
}
