/*
 * Ties a world trigger to the event block it posts: the constructor fills the block, registers the
 * trigger and arms it, and Update moves both together. Because GetTransform rebuilds the pose from
 * that block, the proxy also serves as the model's stored position.
 */
#include "game/world/ModelCollisionProxy.h"

#include "game/core/math/bQuaternion.h"
#include "game/world/WCollisionAssets.h"

#include <cmath>
#include <cstring>

ModelCollisionProxy::ModelCollisionProxy(uint32_t ownerHandle, const bMatrix4& matrix, const bVector3& halfExtents,
                                         uint32_t extraFlags)
{
    fBlock[4] = ownerHandle;
    fTrigger.flags = ((kObjectMask | extraFlags) << 8) | 0x10;
    // The trigger points into this object, so the proxy must stay at one address while it is
    // registered.
    fTrigger.eventType = fBlock;
    fTrigger.eventBytes = sizeof(fBlock);
    // Half the box's diagonal, the sphere that encloses it: half extents 1, 2, 2 give 3.
    fTrigger.radius = std::sqrt(halfExtents.x * halfExtents.x + halfExtents.y * halfExtents.y +
                                halfExtents.z * halfExtents.z);
    WCollisionAssets::Create()->RegisterTrigger(&fTrigger);
    fTrigger.SetTransform(matrix, halfExtents);
    Store(matrix);
    Activate();
}

ModelCollisionProxy::~ModelCollisionProxy()
{
    if (WCollisionAssets* assets = WCollisionAssets::Get())
        assets->UnregisterTrigger(&fTrigger);
    fTrigger.UpdateProxy(nullptr);
    // Pairs are dropped last but before the trigger's storage goes, so none is left naming a dead
    // trigger.
    if (WTriggerSet* set = WTriggerSet::Get())
        set->RemovePairsOf(&fTrigger);
}

void ModelCollisionProxy::Store(const bMatrix4& matrix)
{
    const float position[3] = {matrix.v3.x, matrix.v3.y, matrix.v3.z};
    // Words 1-3 and 5-8 hold float bits, hence the copies; word 4 between them is the owner's
    // handle and must survive each move.
    std::memcpy(&fBlock[1], position, sizeof(position));
    bVector4 q;
    bMatrixToQuaternion(&matrix, &q);
    const float orientation[4] = {q.x, q.y, q.z, q.w};
    std::memcpy(&fBlock[5], orientation, sizeof(orientation));
}

void ModelCollisionProxy::Update(const bMatrix4& matrix, const bVector3& halfExtents)
{
    fTrigger.SetTransform(matrix, halfExtents);
    Store(matrix);
}

void ModelCollisionProxy::Notify() { fTrigger.Fire(0); }

void ModelCollisionProxy::GetTransform(bMatrix4* out) const
{
    float position[3];
    float orientation[4];
    std::memcpy(position, &fBlock[1], sizeof(position));
    std::memcpy(orientation, &fBlock[5], sizeof(orientation));
    const bVector4 q{orientation[0], orientation[1], orientation[2], orientation[3]};
    bQuaternionToMatrix(&q, out);
    out->v0.w = out->v1.w = out->v2.w = 0.0f;
    out->v3 = bVector4{position[0], position[1], position[2], 1.0f};
}
