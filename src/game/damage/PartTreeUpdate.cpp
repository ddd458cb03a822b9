/*
 * Carries the part tree through one sub-step. A visited part that is not skipped has its lattice
 * stepped, may be torn off, has its attachment frames refreshed and then has its swung particles
 * bent back inside their limits; the walk then goes on to its free or skipped children. The order
 * matters, because limits are measured in the frames just refreshed, on the positions the lattice
 * just produced. Points are row vectors, with a matrix's translation in row 3.
 */
#include "game/damage/PartTreeUpdate.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

// The angle brought into (-pi, pi]. Far outside that range one subtraction of 2 pi no longer
// changes a float, so such an angle is first reduced by the remainder (a non-finite one gives
// NaN); within a few turns the steps below give the same result as before.
float Wrap(float a)
{
    // The negated test also sends NaN this way; the loops then end at once, since comparisons with
    // NaN are false. An angle of 3.5 skips this and leaves the first loop as about -2.783.
    if (!(std::fabs(a) <= 8.0f * kPi))
        a = std::remainder(a, 2.0f * kPi);
    while (a > kPi)
        a -= 2.0f * kPi;
    while (a <= -kPi)
        a += 2.0f * kPi;
    return a;
}

void Point(const bMatrix4& m, const float p[3], float out[3])
{
    for (int c = 0; c < 3; ++c)
        out[c] = p[0] * m.At(0, c) + p[1] * m.At(1, c) + p[2] * m.At(2, c) + m.At(3, c);
}

using DamageMatrix::Inverse;
using DamageMatrix::Mul;

// A part with no latch gives false, so TearOff leaves it alone; one loose or broken latch is
// enough, even if others hold.
bool LatchLoose(const AttachPart& part)
{
    for (const AttachmentRecord* a : part.attachments)
        if ((a->flags & kAttachHasLatch) && ((a->flags & kAttachBroken) || !(a->flags & kAttachLocked)))
            return true;
    return false;
}

void TearOff(AttachPart& part, PartTreeStep& step)
{
    AttachmentHitContext& c = *step.context;
    // firstBreak is shared through the context, so after one panel has torn off no other does
    // while it stays set.
    if (!(part.flags & kPartWindTearable) || part.attachments.empty() || !LatchLoose(part) || c.firstBreak ||
        part.parent == nullptr || c.upsideDown)
        return;
    const float* v = step.bodyVelocity;
    if (!(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) > kTearOffSpeed))
        return;
    // How far the panel stands open: its up axis against the up axis it has when closed.
    const bMatrix4 closed = Mul(part.local, c.tree->PartWorldMatrix(*part.parent));
    const bMatrix4 opening = Mul(c.tree->PartWorldMatrix(part), Inverse(closed));
    // Element (1, 1) is the cosine between the two up axes. The clamp keeps acos defined under
    // rounding and reads angles past 90 degrees as 90; the part comes off below about 0.866, the
    // cosine of 30 degrees.
    const float u = std::clamp(opening.At(1, 1), 0.0f, 1.0f);
    if (!(std::acos(u) > 30.0f * kPi / 180.0f))
        return;
    for (AttachmentRecord* a : part.attachments)
        BreakAttachment(*a, c);
    c.firstBreak = true;
    EvaluatePartRelease(part, c);
    if (step.updatePartDamage)
        step.updatePartDamage(part, step.user);
}

void WindAndFrames(AttachPart& part, PartTreeStep& step)
{
    PartTree& tree = *step.context->tree;
    for (AttachmentRecord* a : part.attachments) {
        AttachPart* held = a->heldPart;
        if (a->windDownForce != 0.0f && held && held->lattice && (held->flags & kPartFree) &&
            a->anchorParticle < held->lattice->ParticleCount()) {
            const bMatrix4& b = step.body;
            const float w = step.bodyVelocity[0] * b.At(2, 0) + step.bodyVelocity[1] * b.At(2, 1) +
                            step.bodyVelocity[2] * b.At(2, 2);
            float* p = held->lattice->Particles()[a->anchorParticle].position;
            float d[3] = {p[0] - b.At(3, 0), p[1] - b.At(3, 1), p[2] - b.At(3, 2)};
            const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            if (len > 0.0f) {
                for (float& x : d)
                    x /= len;
                const float r[3] = {b.At(0, 0), b.At(0, 1), b.At(0, 2)};
                const float push[3] = {d[1] * r[2] - d[2] * r[1], d[2] * r[0] - d[0] * r[2], d[0] * r[1] - d[1] * r[0]};
                // The push is applied straight to the position, as an acceleration over one
                // sub-step would move it: h = 1/60, w = 30 and a force of 2 give a factor of
                // 60/3600, about 0.0167.
                const float k = step.h * step.h * w * a->windDownForce;
                for (int i = 0; i < 3; ++i)
                    p[i] += push[i] * k;
            }
        }
        // A broken attachment keeps its last frame. Both matrices are renewed together because
        // ApplyAttachmentLimits enters the frame with one and leaves it with the other.
        if (!(a->flags & kAttachBroken) && a->anchorPart) {
            a->transform = Mul(a->localTransform, tree.PartWorldMatrix(*a->anchorPart));
            bInvertMatrix(&a->inverseTransform, &a->transform);
        }
    }
}

} // namespace

void DirectionAngles(const float d[3], float angles[3])
{
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    angles[0] = angles[1] = angles[2] = 0.0f;
    if (!(len > 0.0f))
        return;
    // Rounding can take the ratio just past 1, where asin gives NaN. For d = (1, 1, 0) the pitch
    // is about 0.785 and the yaw 0.
    angles[1] = std::asin(std::clamp(d[1] / len, -1.0f, 1.0f));
    angles[0] = std::atan2(d[2], d[0]);
}

void TakeRestAngles(AttachmentRecord& a)
{
    AttachPart* held = a.heldPart;
    if (a.restAngles.size() == a.extraParticles.size() && !a.restAngles.empty())
        return; // already taken when the attachment was anchored
    // Zero-filled before the checks, so ApplyAttachmentLimits can index one entry per particle
    // even when there was no lattice to measure.
    a.restAngles.assign(a.extraParticles.size(), {0.0f, 0.0f, 0.0f});
    if (held == nullptr || !held->lattice || a.anchorParticle >= held->lattice->ParticleCount())
        return;
    held->lattice->SnapshotRest(); // the rest shape is taken once, before the lattice first moves
    const LatticeParticle* rest = held->lattice->RestParticles();
    const int n = held->lattice->ParticleCount();
    const bMatrix4 toFrame = Inverse(a.restTransform);
    Point(toFrame, rest[a.anchorParticle].position, a.anchorRestPosition);
    for (std::size_t i = 0; i < a.extraParticles.size(); ++i) {
        const int q = a.extraParticles[i];
        if (q >= n)
            continue;
        float local[3];
        Point(toFrame, rest[q].position, local);
        const float d[3] = {local[0] - a.anchorRestPosition[0], local[1] - a.anchorRestPosition[1],
                            local[2] - a.anchorRestPosition[2]};
        DirectionAngles(d, a.restAngles[i].data());
    }
}

void ApplyAttachmentLimits(AttachmentRecord& a)
{
    AttachPart* held = a.heldPart;
    if (a.extraParticles.empty() || held == nullptr || !held->lattice ||
        a.anchorParticle >= held->lattice->ParticleCount())
        return;
    DeformLattice& lattice = *held->lattice;
    int level = a.constraintLevel;
    bool anyLinked = false;
    // Linked attachments replace this one's own level, and the highest of them counts: own level 3
    // with links at 1 and 2 gives 2.
    for (const AttachmentRecord* l : a.linked)
        if (l != nullptr) {
            level = anyLinked ? std::max<int>(level, l->constraintLevel) : l->constraintLevel;
            anyLinked = true;
        }
    level = std::clamp(level, 0, kConstraintLevels - 1);
    const float e = a.reportThresholds[level];
    lattice.SnapshotRest();
    const LatticeParticle* rest = lattice.RestParticles();
    LatticeParticle* live = lattice.Particles();
    const int n = lattice.ParticleCount();
    if (a.restAngles.size() != a.extraParticles.size())
        TakeRestAngles(a);
    const float* anchor = a.anchorRestPosition; // in the attachment's frame
    for (std::size_t i = 0; i < a.extraParticles.size(); ++i) {
        const int q = a.extraParticles[i];
        if (q >= n || q == a.anchorParticle)
            continue;
        float local[3], angles[3], x[3];
        Point(a.inverseTransform, live[q].position, local);
        const float d[3] = {local[0] - anchor[0], local[1] - anchor[1], local[2] - anchor[2]};
        DirectionAngles(d, angles);
        // Wrapping keeps a small swing small across the seam: live yaw 3.1 against rest yaw -3.1
        // is 6.2, which becomes about -0.083.
        for (int k = 0; k < 3; ++k)
            x[k] = Wrap(angles[k] - a.restAngles[i][std::size_t(k)]);
        for (int k = 0; k < 3; ++k) {
            // Side A runs downwards from AMin, where the soft pull begins, to the stop at AMax;
            // side B mirrors it upwards. t is the share of the soft range used and reaches 1 at
            // the stop, so a threshold above 1 never raises the strained flag.
            const float* c = a.constraints[level][3 + k];
            float& v = x[k];
            if (v < c[kAMax]) {
                v = c[kAMax]; // hard stop
                if (e <= 1.0f)
                    a.flags |= kAttachStrained;
            }
            if (v < c[kAMin] && c[kAMax] != c[kAMin]) {
                const float t = (v - c[kAMin]) / (c[kAMax] - c[kAMin]);
                if (t > e)
                    a.flags |= kAttachStrained;
                // With AMin = -0.1, AMax = -0.5, strength 200 and v = -0.3, t is 0.5 and v becomes
                // -0.28.
                v -= (c[kAStrength] / 1000.0f) * t * (v - c[kAMin]);
            }
            if (v > c[kBMax]) {
                v = c[kBMax];
                if (e <= 1.0f)
                    a.flags |= kAttachStrained;
            }
            if (v > c[kBMin] && c[kBMax] != c[kBMin]) {
                const float t = (v - c[kBMin]) / (c[kBMax] - c[kBMin]);
                if (t > e)
                    a.flags |= kAttachStrained;
                v -= (c[kBStrength] / 1000.0f) * t * (v - c[kBMin]);
            }
        }
        // Rebuilt at the rest distance from the anchor, back in the world.
        const float* r0 = rest[a.anchorParticle].position;
        const float* r1 = rest[q].position;
        const float dist = std::sqrt((r1[0] - r0[0]) * (r1[0] - r0[0]) + (r1[1] - r0[1]) * (r1[1] - r0[1]) +
                                     (r1[2] - r0[2]) * (r1[2] - r0[2]));
        // The limited offsets go back onto the rest angles, and the lines below undo
        // DirectionAngles; the third angle does not enter the direction.
        const float yaw = x[0] + a.restAngles[i][0], pitch = x[1] + a.restAngles[i][1];
        const float g[3] = {anchor[0] + dist * std::cos(pitch) * std::cos(yaw), anchor[1] + dist * std::sin(pitch),
                            anchor[2] + dist * std::cos(pitch) * std::sin(yaw)};
        Point(a.transform, g, live[q].position);
    }
}

void PartTreeUpdate(AttachPart& part, PartTreeStep& step)
{
    AttachmentHitContext& c = *step.context;
    PartTree& tree = *c.tree;
    if (!(part.flags & kPartSkipped)) {
        if (&part != tree.Root())
            part.worldCache = tree.PartWorldMatrix(part);
        if (part.lattice && !(part.flags & kPartDetached))
            part.lattice->Step(step.h);
        if (&part != tree.Root())
            part.flags |= kPartDirty;
        TearOff(part, step);
        WindAndFrames(part, step);
        bool strained = false;
        for (AttachmentRecord* a : part.attachments) {
            if (a->flags & kAttachBroken)
                continue;
            if (a->flags & kAttachConstrained)
                ApplyAttachmentLimits(*a);
            if (a->flags & kAttachStrained) {
                // Cleared once read, so it reports this sub-step's strain, and the part is marked
                // once however many attachments were strained.
                a->flags &= uint8_t(~kAttachStrained);
                strained = true;
            }
        }
        if (part.lattice && !(part.flags & kPartDetached))
            part.lattice->FollowPinned(tree.PartWorldMatrix(part));
        if (strained && c.touched)
            c.touched->Mark(part, 8);
    }
    for (AttachPart* child : part.children) {
        // A child that is neither free nor skipped ends the descent there. The visited flag is set
        // before the recursion and not cleared in this walk, so a child still carrying it in the
        // next sub-step is passed over.
        if (!(child->flags & (kPartFree | kPartSkipped)) || (child->flags & kPartVisited))
            continue;
        child->flags |= kPartVisited;
        PartTreeUpdate(*child, step);
    }
}
