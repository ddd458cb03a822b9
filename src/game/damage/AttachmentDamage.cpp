/*
 * Carries the damage of impact volumes through a car's attachments until parts come loose or fly
 * off. StrongHitLatchDamage walks the part tree once per box or sphere, and HitAttachment tests
 * whether the volume reaches the anchor point. AttachmentDamage then raises the damage level and
 * may break the record, and EvaluatePartRelease hands a part with no locked attachment left to
 * DetachPart, which launches its fragment. The serial stops one volume from damaging an attachment
 * twice, and the context carries the tree, fragments and roll state along the chain.
 */
#include "game/damage/AttachmentDamage.h"

#include "game/core/math/bRandom.h"
#include "game/damage/ImpactVolumes.h"

#include <algorithm>
#include <cmath>
#include <vector>

// kAttachLocked is derived from the broken and constrained flags and the limits of the current
// level, so it has to be refreshed after any of these changes. All three axes must pass: a single
// strength of 4.9 unlocks the attachment.
void UpdateLockedFlag(AttachmentRecord& a)
{
    bool locked = !(a.flags & kAttachBroken) && (a.flags & kAttachConstrained);
    if (locked) {
        const int level = std::min<int>(a.constraintLevel, kConstraintLevels - 1);
        for (int axis = 0; axis < 3 && locked; ++axis) {
            const float* c = a.constraints[level][axis];
            locked = c[kBMin] <= c[kAMin] + 1.0f && c[kAStrength] >= 5.0f && c[kBStrength] >= 5.0f &&
                     c[kAMin] - c[kAMax] <= 1.0f && c[kBMax] - c[kBMin] <= 1.0f;
        }
    }
    if (locked)
        a.flags |= kAttachLocked;
    else
        a.flags &= uint8_t(~kAttachLocked);
}

namespace {

// Keeps the part's other attachments from taking damage as well: AttachmentDamage passes over a
// part with this flag until StrongHitLatchDamage clears it.
void MarkHeld(AttachmentRecord& a)
{
    if (a.heldPart)
        a.heldPart->flags |= kPartAttachmentHit;
}

} // namespace

// Returns 1 for damage, 4 for a lock lost in this call, 5 for both and 0 for neither.
uint32_t AttachmentDamage(AttachmentRecord& a, float amount, uint32_t serial, float strength,
                          AttachmentHitContext& context)
{
    if ((a.flags & kAttachBroken) || a.lastImpactSerial == serial)
        return 0;
    a.lastImpactSerial = serial;
    if (a.flags & kAttachWeakened)
        amount *= a.damageLevelMul;
    const bool wasLocked = (a.flags & kAttachLocked) != 0;
    const uint8_t levelBefore = a.constraintLevel;
    bool damaged = false;
    if (!(a.heldPart && (a.heldPart->flags & kPartAttachmentHit))) {
        // Stored damage snaps to the level reached and the rest is dropped. With levels 10, 20, 30
        // and nothing stored, a hit of 5 leaves 0, one of 12 stores 10, and another 12 makes 22
        // and stores 20. A further 8 reaches 28 and stores nothing new, yet counts as damage.
        const float g = amount * strength + a.damageAmount;
        if (g >= a.damageLevels[2]) {
            if (!(a.flags & kAttachBreakInRoll) || context.upsideDown)
                BreakAttachment(a, context);
            if (a.damageLevels[2] > a.damageAmount) {
                a.damageAmount = a.damageLevels[2];
                a.constraintLevel = 2;
            }
            MarkHeld(a);
            damaged = true;
        } else if (g >= a.damageLevels[1]) {
            if (a.damageAmount < a.damageLevels[1]) {
                a.constraintLevel = 2;
                a.damageAmount = a.damageLevels[1];
            }
            MarkHeld(a);
            damaged = true;
        } else if (g >= a.damageLevels[0]) {
            if (a.damageAmount < a.damageLevels[0]) {
                a.constraintLevel = 1;
                a.damageAmount = a.damageLevels[0];
            }
            MarkHeld(a);
            damaged = true;
        }
    }
    a.damageAmount = std::min(a.damageAmount, 1000.0f);
    UpdateLockedFlag(a);
    const bool locked = (a.flags & kAttachLocked) != 0;
    uint32_t result = damaged ? 1u : 0u;
    if (wasLocked && !locked)
        result = damaged ? 5u : 4u;
    // An unlocked attachment frees its part even when this hit did no damage. One that is still
    // locked needs a latch and a change of level or lock.
    if ((a.constraintLevel != levelBefore || wasLocked != locked || !locked) &&
        (!locked || (a.flags & kAttachHasLatch)) && a.heldPart && context.tree)
        context.tree->SetPartFree(*a.heldPart, true);
    return result;
}

// Breaks the records linked through breakAfter first and judges the parts they hold. The part held
// by the record itself is left to the caller, since its lock is dropped at the very end.
void BreakAttachment(AttachmentRecord& a, AttachmentHitContext& context)
{
    if (a.flags & kAttachBroken)
        return;
    for (AttachmentRecord* target : a.breakAfter) {
        if (!target)
            continue;
        a.flags |= kAttachBroken; // set first so a cycle of BreakAfter links ends here
        BreakAttachment(*target, context);
        if (target->heldPart)
            EvaluatePartRelease(*target->heldPart, context);
    }
    a.flags |= kAttachBroken;
    UpdateLockedFlag(a);
}

// With 4 attachments, 1 loose changes nothing, 2 loose weaken the other two, and 4 loose detach
// the part. A part without attachments is not detached here.
void EvaluatePartRelease(AttachPart& part, AttachmentHitContext& context)
{
    const std::size_t total = part.attachments.size();
    std::size_t loose = 0;
    for (const AttachmentRecord* a : part.attachments)
        loose += !(a->flags & kAttachLocked);
    if (2 * loose >= total)
        for (AttachmentRecord* a : part.attachments)
            if (a->flags & kAttachLocked)
                a->flags |= kAttachWeakened;
    if (total > 0 && loose == total)
        DetachPart(part, context);
}

// kPartDetached is set before the children are visited, so loops in the links end. A part that
// gets no fragment stays on without that flag, and its children are not visited.
void DetachPart(AttachPart& part, AttachmentHitContext& context)
{
    if (part.flags & kPartDetached)
        return;
    if (context.touched)
        context.touched->Mark(part, 32);
    // A failed request is remembered in kPartNoFragment and not repeated until
    // ResetPartDeformation clears the flag.
    if (part.fragment == 0 && !(part.flags & kPartNoFragment))
        if (context.fragments == nullptr || !context.fragments->Create(part) || part.fragment == 0)
            part.flags |= kPartNoFragment;
    if (part.fragment == 0) {
        // No fragment object: the part stays on the car, frozen where it is.
        if (context.tree)
            context.tree->SetPartFree(part, false);
        return;
    }
    // The lattice's motion is read before the part is posed, which sets the lattice at rest.
    float linear[3] = {0, 0, 0}, angular[3] = {0, 0, 0};
    if (part.lattice)
        part.lattice->AverageVelocity(linear, angular);
    // Posed from its parent as it hangs now, then frozen: the fragment takes over from there.
    if (context.tree)
        context.tree->SetPartFree(part, true);
    const bMatrix4 pose = part.own;
    if (context.tree)
        context.tree->SetPartFree(part, false);
    context.fragments->PartLeft(part);
    // Happens once while firstBreak is set: a velocity of (20, 1, 4) becomes (10, 8, 2).
    if ((part.flags & kPartWindTearable) && context.firstBreak) {
        linear[1] = 8.0f; // a panel torn off by the air stream is thrown up
        linear[0] *= 0.5f;
        linear[2] *= 0.5f;
        context.firstBreak = false;
    }
    for (float& w : angular)
        w += bRandomFloatWithSeed(10.0f, &context.randomSeed) - 2.5f;
    context.fragments->Launch(part, pose, linear, angular);

    part.touch |= 32;
    context.renderRefresh = true;
    part.flags |= kPartDetached;
    // Until this is back at 0, HitAttachment spares attachments flagged kAttachBreakInRoll.
    context.refreshCounter = 30;
    for (AttachPart* child : part.children)
        if (child != &part)
            DetachPart(*child, context);
}

namespace {

void AnchorInWorld(AttachmentRecord& a, PartTree* tree, float out[3])
{
    bMatrix4 m = IdentityMatrix();
    if (a.anchorPart != nullptr)
        m = tree != nullptr ? tree->PartWorldMatrix(*a.anchorPart) : a.anchorPart->own;
    for (int c = 0; c < 3; ++c)
        out[c] = a.anchorPoint[0] * m.At(0, c) + a.anchorPoint[1] * m.At(1, c) + a.anchorPoint[2] * m.At(2, c) +
                 m.At(3, c);
}

} // namespace

uint32_t HitAttachment(AttachmentRecord& a, const ImpactBox* box, const ImpactSphere* sphere, float speedMph,
                       float factor, float strength, uint32_t serial, AttachmentHitContext& context)
{
    float p[3];
    AnchorInWorld(a, context.tree, p);
    float gap = 0.0f;
    if (box != nullptr) {
        gap = SignedDistanceToBox(*box, p) - 0.2f - a.radius;
    } else if (sphere != nullptr) {
        const float d[3] = {p[0] - sphere->centre[0], p[1] - sphere->centre[1], p[2] - sphere->centre[2]};
        gap = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) - sphere->radius - a.radius;
    } else {
        return 0;
    }
    // Also true for a NaN gap, which a test for gap >= 0 would let through.
    if (!(gap < 0.0f))
        return 0;
    uint32_t result = 0;
    if (!(a.flags & kAttachBreakInRoll) || (context.upsideDown && context.refreshCounter == 0)) {
        // Full force is reached at a depth of 0.1. A gap of -0.05 at speed 40 with factor 1 gives
        // 20; upside down that becomes 2000, cut to 500.
        float amount = std::min(1.0f, -gap / 0.1f) * speedMph * factor;
        if (context.upsideDown)
            amount = std::min(100.0f * amount, 500.0f);
        result = AttachmentDamage(a, amount, serial, strength, context);
        if ((a.flags & kAttachHasLatch) && (result & 1u)) {
            // The latch lets go of the particle it held.
            a.flags &= uint8_t(~kAttachConstrained);
            if (a.heldPart && a.heldPart->lattice && a.anchorParticle < a.heldPart->lattice->ParticleCount())
                a.heldPart->lattice->Particles()[a.anchorParticle].pinned = 0;
        }
        UpdateLockedFlag(a);
        // Linked attachments take the same amount under the same serial, so one already damaged by
        // this volume is passed over. The part held by the first record is judged once, after all
        // of them.
        for (AttachmentRecord* target : a.breakAfter) {
            if (target == nullptr)
                continue;
            result |= AttachmentDamage(*target, amount, serial, strength, context);
            if (target->heldPart != nullptr && target->heldPart != a.heldPart)
                EvaluatePartRelease(*target->heldPart, context);
        }
        if (a.heldPart)
            EvaluatePartRelease(*a.heldPart, context);
    }
    if (a.heldPart && context.touched)
        context.touched->Mark(*a.heldPart, uint8_t(result));
    return result;
}

void StrongHitLatchDamage(const ImpactVolumes& volumes, std::size_t firstBox, std::size_t firstSphere,
                          float speedMph, float factor, float strength, uint32_t& serial,
                          AttachmentHitContext& context)
{
    PartTree* tree = context.tree;
    if (tree == nullptr || tree->Root() == nullptr)
        return;
    std::vector<AttachPart*> stack, seen;
    auto walk = [&](const ImpactBox* box, const ImpactSphere* sphere) {
        // A new serial per volume lets the next box or sphere damage the same attachment again.
        // The caller's counter is advanced, so numbering goes on across calls.
        ++serial;
        stack.assign(1, tree->Root());
        seen.clear();
        while (!stack.empty()) {
            AttachPart* part = stack.back();
            stack.pop_back();
            if ((part->flags & kPartDetached) || std::find(seen.begin(), seen.end(), part) != seen.end())
                continue; // a part that came off takes its subtree with it; links may loop
            seen.push_back(part);
            for (AttachmentRecord* a : part->attachments)
                HitAttachment(*a, box, sphere, speedMph, factor, strength, serial, context);
            part->flags &= ~uint32_t(kPartAttachmentHit);
            for (auto it = part->children.rbegin(); it != part->children.rend(); ++it)
                stack.push_back(*it);
        }
    };
    for (std::size_t i = firstBox; i < volumes.Boxes().size(); ++i)
        walk(&volumes.Boxes()[i], nullptr);
    for (std::size_t i = firstSphere; i < volumes.Spheres().size(); ++i)
        walk(nullptr, &volumes.Spheres()[i]);
}
