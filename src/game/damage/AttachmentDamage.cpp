#include "game/damage/AttachmentDamage.h"

#include <algorithm>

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

void MarkHeld(AttachmentRecord& a)
{
    if (a.heldPart)
        a.heldPart->flags |= kPartAttachmentHit;
}

} // namespace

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
    if ((a.constraintLevel != levelBefore || wasLocked != locked || !locked) &&
        (!locked || (a.flags & kAttachHasLatch)) && a.heldPart && context.tree)
        context.tree->SetPartFree(*a.heldPart, true);
    return result;
}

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

void DetachPart(AttachPart& part, AttachmentHitContext& context)
{
    if (part.flags & kPartDetached)
        return;
    if (context.touched)
        context.touched->Mark(part, 32);
    // A part without a fragment object stays on the car, frozen.
    part.flags |= kPartNoFragment;
    if (context.tree)
        context.tree->SetPartFree(part, false);
}
