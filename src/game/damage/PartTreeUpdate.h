#pragma once
// The per-sub-step walk of the part tree: free parts swing on their attachments, whose limits
// bend the particles they hold back into range; open panels are torn off at speed; the air
// stream presses on flapping parts.
#include "game/damage/AttachmentDamage.h"

// What one sub-step's walk reads of the car.
struct PartTreeStep {
    AttachmentHitContext* context = nullptr; // tree, touched list and the system's break state
    bMatrix4 body{};                         // the body's matrix this sub-step (rows: axes, position)
    float bodyVelocity[3] = {0, 0, 0};
    float h = 1.0f / 60.0f;
    // Re-reads a part's damage after a tear-off (the damage system's part damage update).
    void (*updatePartDamage)(AttachPart& part, void* user) = nullptr;
    void* user = nullptr;
};

// Above this speed (120 mph) an open panel that can be torn off comes off.
constexpr float kTearOffSpeed = 53.6436f;

// The part and, recursively, its free or skipped children not yet visited this sub-step.
void PartTreeUpdate(AttachPart& part, PartTreeStep& step);

// Limits the particles the attachment swings: each particle's direction from the attachment's
// anchor (both in the attachment's frame) as angles from its rest angles; per angle, with the
// rotation axis of the same number of the active level, a hard stop at AMax / BMax and a soft
// pull back past AMin / BMin by the axis's strength; the particle is rebuilt at its rest
// distance from the anchor. Sets the strained flag when a limit is met beyond the level's report
// threshold.
void ApplyAttachmentLimits(AttachmentRecord& attachment);

// The angles of a direction: (yaw, pitch, 0), yaw = atan2(z, x), pitch = asin(y) of the unit
// direction; a zero direction gives zeros.
void DirectionAngles(const float d[3], float angles[3]);
// The attachment's anchor in its rest frame and its particles' rest angles, from the rest
// lattice; kept when already taken (an anchored attachment brings its own). Taken when loading
// ends so the tick never allocates.
void TakeRestAngles(AttachmentRecord& attachment);
