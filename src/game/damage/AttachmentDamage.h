#pragma once
// Damage to attachments from strong hits: levels that loosen an attachment, breaking (with the
// attachments that break after it), the locked state derived from the active limits, and the
// release of a part when the attachments that hold it give way.
#include "game/damage/AttachPart.h"

#include <cstdint>

// Locked when not broken, constrained, and every position axis of the active level holds the
// part tightly (small ranges, strengths of 5 or more).
void UpdateLockedFlag(AttachmentRecord& attachment);

struct AttachmentHitContext {
    PartTree* tree = nullptr;
    TouchedParts* touched = nullptr;
    bool upsideDown = false;
};

// One hit of `amount` (already scaled by the hit's distance and speed) with the damage class's
// strength. Returns 0 when nothing happened; 1 when damaged; 4 or 5 when the attachment stopped
// holding the part (5: and was damaged).
uint32_t AttachmentDamage(AttachmentRecord& attachment, float amount, uint32_t serial, float strength,
                          AttachmentHitContext& context);
void BreakAttachment(AttachmentRecord& attachment, AttachmentHitContext& context);
// Weakens the remaining attachments when half of a part's attachments let go; detaches the part
// when all of them have.
void EvaluatePartRelease(AttachPart& part, AttachmentHitContext& context);
// Detaches a part and its children. Without a fragment object the part stays on the car, frozen.
void DetachPart(AttachPart& part, AttachmentHitContext& context);
