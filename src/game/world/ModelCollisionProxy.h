#pragma once
// The owner of a model's smack trigger: a one-shot world trigger box around the model that posts
// "ESpawnSmackable" when a body enters it. The trigger's event record is the proxy's own block:
// the event type, then position, the owner's handle and orientation, which the event reads to
// find and place the model. Props and vehicle fragments use it.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/world/public/WTrigger.h"

#include <cstdint>

class ModelCollisionProxy {
public:
    static constexpr uint32_t kEventType = 0xEB626F77; // name hash of "ESpawnSmackable"
    // The trigger's object mask before extra flags: a box that is enabled, one-shot, owned by the
    // proxy and fires on every hit.
    static constexpr uint32_t kObjectMask = 0x40143;

    // Builds the trigger from the matrix and half extents, registers it with the collision
    // registry and enables it.
    ModelCollisionProxy(uint32_t ownerHandle, const bMatrix4& matrix, const bVector3& halfExtents,
                        uint32_t extraFlags = 0);
    // Unregisters the trigger and lets go of its physics proxy.
    ~ModelCollisionProxy();
    ModelCollisionProxy(const ModelCollisionProxy&) = delete;
    ModelCollisionProxy& operator=(const ModelCollisionProxy&) = delete;

    // Moves the box to the matrix and half extents.
    void Update(const bMatrix4& matrix, const bVector3& halfExtents);
    void Activate() { fTrigger.flags |= WTrigger::kEnabled; }
    void Deactivate() { fTrigger.flags &= ~WTrigger::kEnabled; }
    bool IsActive() const { return (fTrigger.flags & WTrigger::kEnabled) != 0; }
    // Fires the trigger now with no hitting object; a one-shot disarms itself.
    void Notify();
    // Rotation from the stored orientation, translation the stored position.
    void GetTransform(bMatrix4* out) const;

    uint32_t GetOwnerHandle() const { return fBlock[4]; }
    WTrigger& Trigger() { return fTrigger; }
    const WTrigger& Trigger() const { return fTrigger; }

private:
    void Store(const bMatrix4& matrix);

    WTrigger fTrigger;
    // Event type, position (3 floats), owner handle, orientation (quaternion x, y, z, w).
    uint32_t fBlock[9] = {kEventType, 0, 0, 0, 0, 0, 0, 0, 0};
};
