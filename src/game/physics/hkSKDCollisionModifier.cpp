#include "game/physics/hkSKDCollisionModifier.h"

#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/DamageEvents.h"
#include "physics/base/thread/hkCriticalSection.h"

#include <new>

namespace {

// The modifier lock: a critical section with a spin count of 1000 that records its owner thread.
hkCriticalSection& ModifierLock()
{
    static hkCriticalSection sLock(1000);
    return sLock;
}

bTList<hkSKDCollisionModifier>& ModifierList()
{
    static bTList<hkSKDCollisionModifier> sList;
    return sList;
}

// Nodes come from the game's allocator, which any thread may call; a thread appending a change
// need not have physics thread memory of its own.
template <class T, class... Args>
bool Queue(Args&&... args)
{
    T* node = new (std::nothrow) T(std::forward<Args>(args)...);
    if (node == nullptr)
        return false;
    hkCriticalSectionLock lock(ModifierLock());
    ModifierList().AddTail(node);
    return true;
}

hkSKDCollisionModifier* TakeHead()
{
    hkCriticalSectionLock lock(ModifierLock());
    return ModifierList().RemoveHead();
}

} // namespace

void hkSKDCollisionModifierECollision::Apply()
{
    EventSys::Post<ECollision>(0, fRecord);
}

bool QueueCenterOfMass(IRigidBodyOverrides* part, const bVector3& centerOfMass)
{
    return part != nullptr && Queue<hkSKDCollisionModifierCoG>(part, centerOfMass);
}

bool QueueMass(IRigidBodyOverrides* part, float mass)
{
    return part != nullptr && Queue<hkSKDCollisionModifierMass>(part, mass);
}

bool QueueInertia(IRigidBodyOverrides* part, const bVector3& inertiaDiagonal)
{
    return part != nullptr && Queue<hkSKDCollisionModifierTensor>(part, inertiaDiagonal);
}

bool QueueRigidBodyState(IRigidBodySystemState* system, int state)
{
    return system != nullptr && Queue<hkSKDCollisionModifierMode>(system, state);
}

bool QueueCollisionEvent(const Sim::Collision::Info& record)
{
    return Queue<hkSKDCollisionModifierECollision>(record);
}

void ApplyQueuedCollisionModifiers()
{
    while (hkSKDCollisionModifier* node = TakeHead()) {
        node->Apply();
        delete node;
    }
}

int CountQueuedCollisionModifiers()
{
    hkCriticalSectionLock lock(ModifierLock());
    return ModifierList().CountElements();
}

int CopyQueuedCollisionEvents(Sim::Collision::Info* out, int max)
{
    hkCriticalSectionLock lock(ModifierLock());
    int count = 0;
    const bTList<hkSKDCollisionModifier>& list = ModifierList();
    // The walk follows the links themselves: the list's head is not inside any modifier.
    for (const bNode* link = list.bList::GetHead(); link != list.bList::EndNode() && count < max; link = link->next) {
        const hkSKDCollisionModifier* node = bTNode<hkSKDCollisionModifier>::ObjectOf(link);
        if (const auto* event = dynamic_cast<const hkSKDCollisionModifierECollision*>(node))
            out[count++] = event->fRecord;
    }
    return count;
}

void DiscardQueuedCollisionModifiers()
{
    hkCriticalSectionLock lock(ModifierLock());
    ModifierList().DeleteAll();
}
