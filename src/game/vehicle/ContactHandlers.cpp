#include "game/vehicle/ContactHandlers.h"

#include "game/core/attrib/Database.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/engine/sim/SurfaceData.h"
#include "game/physics/PhysicsTick.h"
#include "game/physics/hkSKDCollisionModifier.h"
#include "game/vehicle/ContactListener.h"
#include "game/vehicle/RigidBodyPart.h"
#include "game/vehicle/RigidBodySystem.h"

#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <utility>

namespace {

bVector3 Times(const bVector3& v, float s) { return bVector3{v.x * s, v.y * s, v.z * s}; }

// The part of a velocity along the contact surface: v with its normal part removed. `closing` is
// the speed into the surface, −(n · v), so the normal part is −closing·n and is taken away by
// adding closing·n (subtracting it would double the normal part instead).
bVector3 Sliding(const bVector3& v, const bVector3& n, float closing) { return v + Times(n, closing); }

// The velocity change of an impulse on a mass; none for a body without a positive mass.
float VelocityChange(float impulse, float mass) { return mass > 0.0f ? impulse / mass : 0.0f; }

HSIMABLE OwnerHandle(const RigidBodySystem* system)
{
    const ISimable* owner = system != nullptr ? system->GetOwnerSimable() : nullptr;
    return owner != nullptr ? owner->GetHandle() : 0;
}

bVector3 LocalPoint(const RigidBodyPart* part, const bVector3& point)
{
    bVector3 local = point;
    part->WorldToLocal(&local, true);
    return local;
}

void PutVector(uint32_t* words, const bVector3& v)
{
    words[0] = std::bit_cast<uint32_t>(v.x);
    words[1] = std::bit_cast<uint32_t>(v.y);
    words[2] = std::bit_cast<uint32_t>(v.z);
}

// The fields both handlers fill the same way.
Sim::Collision::Info StartEvent(const ContactRecord& record, uint32_t kind, const bVector3& closing, float impulse,
                                const bVector3& velocityA, float changeA)
{
    Sim::Collision::Info info{};
    info.contactPoint = record.position;
    info.contactPad = record.surfaceA;
    info.normal = record.normal;
    info.kindFlags = kind;
    PutVector(info.unread0, closing);
    info.impact = impulse;
    info.contact1 = LocalPoint(record.partA, record.position);
    info.body1 = OwnerHandle(record.partA->GetSystem());
    info.velocity1 = velocityA;
    info.velocityPad = std::bit_cast<uint32_t>(changeA);
    info.rest[4] = record.surfaceB;
    return info;
}

// The pairs whose collision event went out in the current physics step: a small open-addressed
// table whose entries are stale once their step is past, so nothing is cleared or allocated per
// step. A pair touching at several points (a record each) posts one event per step.
class StepPairReports {
public:
    // True the first time the pair (either order; null for a barrier) is met in `step`.
    bool First(const void* a, const void* b, int64_t step)
    {
        if (b != nullptr && std::less<const void*>{}(b, a))
            std::swap(a, b);
        const uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(a)) * 0x9E3779B97F4A7C15ull ^
                             uint64_t(reinterpret_cast<uintptr_t>(b)) * 0xC2B2AE3D27D4EB4Full;
        size_t slot = size_t(key >> 32) & (kSlots - 1);
        for (size_t probe = 0; probe < kSlots; ++probe, slot = (slot + 1) & (kSlots - 1)) {
            Entry& e = fEntries[slot];
            if (e.step != step) {
                e = Entry{a, b, step};
                return true;
            }
            if (e.a == a && e.b == b)
                return false;
        }
        return true; // more pairs in one step than the table holds: report rather than drop
    }
    // A body that goes leaves no entry that a later body at its address could be taken for.
    void Forget(const void* body)
    {
        for (Entry& e : fEntries)
            if (e.a == body || e.b == body)
                e = Entry{};
    }

private:
    static constexpr size_t kSlots = 2048;
    struct Entry {
        const void* a = nullptr;
        const void* b = nullptr;
        int64_t step = -1;
    };
    std::array<Entry, kSlots> fEntries{};
};

StepPairReports& PairReports()
{
    static StepPairReports reports;
    return reports;
}

// The event of a pair of bodies (or of a body and the barriers) goes out once per physics step,
// whichever of the pair's contact records reports first.
bool FirstReportThisStep(ContactRecord& record)
{
    const int64_t step = int64_t(GetPhysicsStepCount());
    if (record.lastReportedStep == step)
        return false;
    record.lastReportedStep = step;
    return PairReports().First(record.partA, record.partB, step);
}

} // namespace

void ForgetContactPairReports(const RigidBodyPart* part)
{
    if (part != nullptr)
        PairReports().Forget(part);
}

bool HandleObjectContact(ContactRecord& record)
{
    RigidBodyPart* partA = record.partA;
    RigidBodyPart* partB = record.partB;
    RigidBodySystem* a = partA != nullptr ? partA->GetSystem() : nullptr;
    RigidBodySystem* b = partB != nullptr ? partB->GetSystem() : nullptr;
    if (a == nullptr || b == nullptr)
        return false;
    a->MarkContact(RigidBodySystem::kObjectContact);
    b->MarkContact(RigidBodySystem::kObjectContact);

    const bVector3 n = record.normal;
    const bVector3 vA = *a->GetMainPart()->GetLinearVelocity();
    const bVector3 vB = *b->GetMainPart()->GetLinearVelocity();
    const float speedA = -bDot(&n, &vA);
    const float speedB = -bDot(&n, &vB);
    const bVector3 closing = Times(n, speedA) - Times(n, speedB);

    a->OnObjectContact(ContactResponse{partA, record.position, n, partB});
    b->OnObjectContact(ContactResponse{partB, record.position, Times(n, -1.0f), partA});

    const bool immovableA = a->IsAnchored(), immovableB = b->IsAnchored();
    const float mA = partA->GetMass(), mB = partB->GetMass();
    const float reduced = mA + mB > 0.0f ? mA * mB / (mA + mB) : 0.0f;
    uint32_t kind = kContactKindObject | kContactKindMark;
    float impulse = 0.0f;
    if (!immovableA && !immovableB) {
        impulse = std::fabs(reduced * (speedA - speedB));
        QueueRigidBodyStates(a, b, 0);
    } else if (!immovableA) {
        impulse = std::fabs(mA * speedA);
        QueueRigidBodyState(a, 0);
    } else if (!immovableB) {
        impulse = std::fabs(mB * speedB);
        QueueRigidBodyState(b, 0);
    }
    if (immovableA)
        kind |= kContactAImmovable;
    if (immovableB)
        kind |= kContactBImmovable;
    // A side that broke away meets the hit as a free body.
    if (record.brokeAwayA) {
        kind = (kind & ~kContactAImmovable) | kContactABrokeAway;
        impulse = std::fabs(reduced * (speedA - speedB));
    }
    if (record.brokeAwayB) {
        kind = (kind & ~kContactBImmovable) | kContactBBrokeAway;
        impulse = std::fabs(reduced * (speedA - speedB));
    }

    if (FirstReportThisStep(record)) {
        Sim::Collision::Info info = StartEvent(record, kind, closing, impulse, vA, VelocityChange(impulse, mA));
        info.contact2 = LocalPoint(partB, record.position);
        info.body2 = OwnerHandle(b);
        info.velocity2 = vB;
        info.rest[0] = std::bit_cast<uint32_t>(VelocityChange(impulse, mB));
        PutVector(&info.rest[1], Sliding(vA, n, speedA) - Sliding(vB, n, speedB));
        QueueCollisionEvent(info);
        ++CurrentContactEventCounts().object;
    }
    if (kind & kContactABrokeAway)
        a->BreakAway(true);
    if (kind & kContactBBrokeAway)
        b->BreakAway(true);
    return true;
}

bool HandleBarrierContact(ContactRecord& record)
{
    RigidBodyPart* partA = record.partA;
    RigidBodySystem* a = partA != nullptr ? partA->GetSystem() : nullptr;
    if (a == nullptr)
        return false;
    a->MarkContact(RigidBodySystem::kBarrierContact);
    const bVector3 n = record.normal;
    const bVector3 vA = *a->GetMainPart()->GetLinearVelocity();
    const float speedA = -bDot(&n, &vA);
    a->OnBarrierContact(ContactResponse{partA, record.position, n, nullptr});

    uint32_t kind = kContactKindBarrier | kContactKindMark | kContactBImmovable;
    if (a->IsAnchored())
        kind |= kContactAImmovable;
    QueueRigidBodyState(a, 0);
    const float mA = partA->GetMass();
    const float impulse = std::fabs(mA * speedA);
    if (FirstReportThisStep(record)) {
        Sim::Collision::Info info = StartEvent(record, kind, Times(n, speedA), impulse, vA, VelocityChange(impulse, mA));
        PutVector(&info.rest[1], Sliding(vA, n, speedA));
        QueueCollisionEvent(info);
        ++CurrentContactEventCounts().barrier;
    }
    return true;
}

void PostGroundContactEvent(const ContactRecord& record, float normalSpeed, float impulse)
{
    RigidBodySystem* a = record.partA != nullptr ? record.partA->GetSystem() : nullptr;
    if (a == nullptr)
        return;
    const bVector3 n = record.normal;
    const bVector3 vA = *record.partA->GetLinearVelocity();
    Sim::Collision::Info info = StartEvent(record, kContactKindGround | kContactKindMark, Times(n, normalSpeed),
                                           impulse, vA, VelocityChange(impulse, record.partA->GetMass()));
    PutVector(&info.rest[1], Sliding(vA, n, normalSpeed));
    // Side B is the ground's surface collection, named by its key; a ground without a surface of
    // its own has the surface class's default collection.
    if (const Attrib::Collection* surface = Attrib::FindCollectionWithDefault(SurfaceData::kClassKey, record.surfaceB))
        info.rest[4] = Attrib::Collection::GetKey(surface);
    QueueCollisionEvent(info);
}
