/*
 * Shares collider probes by key and moves a probe's box only when the tracked sphere no longer
 * fits in it. Acquire counts up a keyed collider or builds one, whose constructor adds a phantom
 * to the physics world; the last Release drops the key and deletes it. Update tests the fit and
 * ApplyProbe hands the box to the phantom. The list of live colliders enforces the limit and
 * serves InvalidateAll.
 */
#include "game/world/WCollider.h"

#include "game/physics/hkSKDPhantoms.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/world/WWorld.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

std::vector<WCollider*>& Live()
{
    static std::vector<WCollider*> live = [] {
        std::vector<WCollider*> v;
        // Acquire stops at this size, so the list does not reallocate as colliders are added.
        v.reserve(WCollider::kMaxColliders);
        return v;
    }();
    return live;
}

std::map<uint32_t, WCollider*>& Keyed()
{
    static std::map<uint32_t, WCollider*> keyed;
    return keyed;
}

bool RoadPackPresent()
{
    const WWorld* world = WWorld::Get();
    return world != nullptr && world->GetRoadPack() != nullptr;
}

} // namespace

uint32_t WCollider::FilterInfo(uint32_t collect, uint32_t filterFlags)
{
    // Collect flags 0x3 with no filter flags give 0x10 | 0x02 | 0x04 = 0x16, so the result is
    // 0x16000002.
    uint32_t b = 0x10;
    b |= (collect & 1u) ? 0x02u : 0u;
    b |= (collect & 2u) ? 0x04u : 0u;
    b |= (collect & 8u) ? 0x01u : 0u;
    b |= (collect & 0x10u) ? 0x20u : 0u;
    b |= (filterFlags & 0x80u) ? 0x08u : 0u;
    return (b << 24) | 2u;
}

WCollider::WCollider(uint32_t collectFlags, uint32_t filterFlags, ICollidableOwner* owner)
    : fCollect(collectFlags), fFilterFlags(filterFlags), fOwner(owner)
{
    Live().push_back(this);
    const hkAabb box{hkVector4(-1, -1, -1), hkVector4(1, 1, 1)};
    fPhantom = hkCreateObject<hkSKDColliderPhantom>(box, owner, int(collectFlags), FilterInfo(collectFlags, filterFlags));
    // Without a physics world the phantom exists outside any world, a case ApplyProbe handles by
    // storing the box.
    if (hkSKDPhysicsWorld* world = GetPhysicsWorld())
        world->AddPhantom(fPhantom);
}

WCollider::~WCollider()
{
    if (fPhantom != nullptr) {
        if (fPhantom->getWorld() != nullptr && GetPhysicsWorld() != nullptr)
            GetPhysicsWorld()->RemovePhantom(fPhantom);
        fPhantom->removeReference();
    }
    auto& live = Live();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

WCollider* WCollider::Acquire(uint32_t key, uint32_t collectFlags, uint32_t filterFlags, ICollidableOwner* owner)
{
    // A key that is already held ignores the flags and owner passed in, and succeeds even at the
    // limit. Key 0 is never shared.
    if (key != 0) {
        auto it = Keyed().find(key);
        if (it != Keyed().end()) {
            ++it->second->fCount;
            return it->second;
        }
    }
    if (Live().size() >= size_t(kMaxColliders))
        return nullptr;
    auto* collider = new WCollider(collectFlags, filterFlags, owner);
    collider->fCount = 1;
    collider->fKey = key;
    if (key != 0)
        Keyed()[key] = collider;
    return collider;
}

void WCollider::Release(WCollider* collider)
{
    if (collider == nullptr || --collider->fCount > 0)
        return;
    if (collider->fKey != 0) {
        auto it = Keyed().find(collider->fKey);
        if (it != Keyed().end() && it->second == collider)
            Keyed().erase(it);
    }
    delete collider;
}

void WCollider::InvalidateAll()
{
    for (WCollider* c : Live())
        c->fValid = 0;
}

int WCollider::LiveCount() { return int(Live().size()); }

void WCollider::Update(const bVector3& point, float r)
{
    if (!RoadPackPresent())
        return;
    uint32_t need = fCollect & 8u;
    // The slack left for movement: r = 10 gives a probe radius of about 11, so the point may move
    // just under 1. A larger request, r = 12, makes d negative, and the sign test keeps its square
    // from passing.
    const float d = fProbeRadius - r;
    const bVector3 off = point - fProbeCentre;
    const bool inside = d >= 0 && d * d > off.x * off.x + off.y * off.y + off.z * off.z;
    if (!fValid || !inside)
        need |= fCollect & 3u;
    if (need == 0)
        return;
    // With flags 0xB and the point still inside, need is only 0x8: the centre stays and the same
    // box is applied again.
    if (need == fCollect) {
        fPosition = point;
        fRadius = r;
        fProbeCentre = point;
        fProbeRadius = 1.1f * r;
    }
    ApplyProbe();
}

void WCollider::ApplyProbe()
{
    const bVector3& c = fProbeCentre;
    // The height span ignores the radius: a centre at y = 20 covers -780 to 820.
    const hkAabb box{hkVector4(c.x - fProbeRadius, c.y - 800.0f, c.z - fProbeRadius),
                     hkVector4(c.x + fProbeRadius, c.y + 800.0f, c.z + fProbeRadius)};
    if (fPhantom != nullptr) {
        if (fPhantom->getWorld() != nullptr)
            SetAabb(fPhantom, box);
        else
            fPhantom->StoreBox(box);
    }
    fValid = 1;
}
