#pragma once
// Damage to attachments from strong hits: levels that loosen an attachment, breaking (with the
// attachments that break after it), the locked state derived from the active limits, the
// release of a part when the attachments that hold it give way, and the fragment a part that
// came off becomes.
#include "game/damage/AttachPart.h"

#include <cstddef>
#include <cstdint>

class ImpactVolumes;
struct ImpactBox;
struct ImpactSphere;

// Locked when not broken, constrained, and every position axis of the active level holds the
// part tightly (small ranges, strengths of 5 or more).
void UpdateLockedFlag(AttachmentRecord& attachment);

// The world objects detached parts become. The damage system supplies one over its vehicle;
// without one no part ever flies off (a part that lets go stays on the car, frozen).
class IPartFragments {
public:
    virtual ~IPartFragments() = default;
    // Makes the part's fragment object (its handle stored in `part.fragment`); false when it can
    // have none.
    virtual bool Create(AttachPart& part) = 0;
    // Places the fragment at `pose` and sets its linear and angular velocity.
    virtual void Launch(AttachPart& part, const bMatrix4& pose, const float linear[3], const float angular[3]) = 0;
    // Tells the vehicle that the part left the car.
    virtual void PartLeft(AttachPart& part) = 0;
    // On a repair: the part's fragment object (if any) is let go and the vehicle hears the part
    // is back on the car.
    virtual void PartBack(AttachPart& part) { part.fragment = 0; }
};

struct AttachmentHitContext {
    PartTree* tree = nullptr;
    TouchedParts* touched = nullptr;
    bool upsideDown = false;
    // The damage system's state that breaking parts reads and writes.
    int refreshCounter = 0;   // 30 after a part came off; roll-only attachments wait for 0
    bool firstBreak = false;  // set by a tear-off in the air stream; cleared by that part's launch
    bool renderRefresh = false;
    uint32_t randomSeed = 0x51u; // the fragments' spin
    IPartFragments* fragments = nullptr;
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
// Detaches a part and its children: the part's fragment is made when it can be, placed where
// the part is and launched with the part's lattice velocity (a part torn off by the air stream
// is thrown up) and a random spin. Without a fragment the part stays on the car, frozen.
void DetachPart(AttachPart& part, AttachmentHitContext& context);

// One impact element against one attachment: the attachment's anchor point in the world, its
// gap to the element less its reach (`radius`, and 0.2 more for boxes); inside, the hit's
// amount is min(1, depth / 0.1) × `speedMph` × `factor` (× 100, at most 500, on the roof). A
// roll-only attachment is hit only on the roof once no part has come off for a while. Latches
// that take damage let go of their particle; the attachments that break after it take the same
// hit. Exactly one of `box` and `sphere` is given. Returns the result bits.
uint32_t HitAttachment(AttachmentRecord& attachment, const ImpactBox* box, const ImpactSphere* sphere, float speedMph,
                       float factor, float strength, uint32_t serial, AttachmentHitContext& context);

// Every element queued from `firstBox` / `firstSphere` on, each with a new serial (from
// `serial`), against every attachment of the parts still on the car, walked from the root.
void StrongHitLatchDamage(const ImpactVolumes& volumes, std::size_t firstBox, std::size_t firstSphere,
                          float speedMph, float factor, float strength, uint32_t& serial,
                          AttachmentHitContext& context);
