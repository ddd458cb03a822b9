#include "game/physics/hkSKDCollisionModifier.h"

#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/DamageEvents.h"
#include "physics/base/thread/hkCriticalSection.h"

#include <algorithm>
#include <new>
#include <utility>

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

// Node storage. Every kind of change fits one block size; a node's block goes back to a free list
// when the node has been applied or discarded, and the next change queued takes it from there, so
// a busy step (a change or two for every contact point) does not go to the allocator for each one.
// Blocks come from the game's allocator, which any thread may call; a thread appending a change
// need not have physics thread memory of its own. The free list is guarded by the modifier lock
// and keeps at most kMaxFreeBlocks; discarding the queue returns every kept block.
constexpr std::size_t kBlockSize = std::max({sizeof(hkSKDCollisionModifierCoG), sizeof(hkSKDCollisionModifierMass),
                                             sizeof(hkSKDCollisionModifierTensor), sizeof(hkSKDCollisionModifierMode),
                                             sizeof(hkSKDCollisionModifierECollision)});
constexpr int kMaxFreeBlocks = 1024;

struct FreeBlock {
    FreeBlock* next;
};

struct BlockPool {
    FreeBlock* head = nullptr;
    int count = 0;
};

BlockPool& FreeBlocks()
{
    static BlockPool sPool;
    return sPool;
}

// Under the modifier lock: a kept block, or null when none is kept.
void* TakeFreeBlock()
{
    BlockPool& pool = FreeBlocks();
    FreeBlock* block = pool.head;
    if (block != nullptr) {
        pool.head = block->next;
        --pool.count;
    }
    return block;
}

// Under the modifier lock: keeps the chain's blocks up to the limit and returns the rest, which
// the caller gives back to the allocator once it has left the lock.
FreeBlock* KeepFreeBlocks(FreeBlock* chain)
{
    BlockPool& pool = FreeBlocks();
    while (chain != nullptr && pool.count < kMaxFreeBlocks) {
        FreeBlock* next = chain->next;
        chain->next = pool.head;
        pool.head = chain;
        ++pool.count;
        chain = next;
    }
    return chain;
}

void ReleaseBlocks(FreeBlock* chain)
{
    while (chain != nullptr) {
        FreeBlock* next = chain->next;
        ::operator delete(chain);
        chain = next;
    }
}

// Ends a node's life and puts its block on the chain.
void Retire(hkSKDCollisionModifier* node, FreeBlock*& chain)
{
    node->~hkSKDCollisionModifier();
    FreeBlock* block = ::new (static_cast<void*>(node)) FreeBlock{chain};
    chain = block;
}

template <class T, class... Args>
bool Queue(Args&&... args)
{
    static_assert(sizeof(T) <= kBlockSize && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    {
        hkCriticalSectionLock lock(ModifierLock());
        if (void* block = TakeFreeBlock()) {
            ModifierList().AddTail(::new (block) T(std::forward<Args>(args)...));
            return true;
        }
    }
    void* block = ::operator new(kBlockSize, std::nothrow);
    if (block == nullptr)
        return false;
    T* node = ::new (block) T(std::forward<Args>(args)...);
    hkCriticalSectionLock lock(ModifierLock());
    ModifierList().AddTail(node);
    return true;
}

// Moves every node of `from` to the end of `to`, in order.
void MoveAll(bList& from, bList& to)
{
    if (from.IsEmpty())
        return;
    bNode* first = from.head.next;
    bNode* last = from.head.prev;
    first->prev = to.head.prev;
    to.head.prev->next = first;
    last->next = &to.head;
    to.head.prev = last;
    from.head.next = from.head.prev = &from.head;
}

// The changes the calling thread has taken off the shared list and not yet applied (null when it
// is not draining). A drain started from inside an Apply continues this batch first, so changes
// still apply oldest first.
thread_local bTList<hkSKDCollisionModifier>* tDraining = nullptr;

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

bool QueueRigidBodyStates(IRigidBodySystemState* first, IRigidBodySystemState* second, int state)
{
    if (first == nullptr || second == nullptr) {
        const bool queuedFirst = QueueRigidBodyState(first, state);
        const bool queuedSecond = QueueRigidBodyState(second, state);
        return queuedFirst && queuedSecond;
    }
    using Node = hkSKDCollisionModifierMode;
    static_assert(sizeof(Node) <= kBlockSize && alignof(Node) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    {
        hkCriticalSectionLock lock(ModifierLock());
        BlockPool& pool = FreeBlocks();
        if (pool.count >= 2) {
            void* a = TakeFreeBlock();
            void* b = TakeFreeBlock();
            ModifierList().AddTail(::new (a) Node(first, state));
            ModifierList().AddTail(::new (b) Node(second, state));
            return true;
        }
    }
    // Too few kept blocks: each change on its own, as a single one would go.
    const bool queuedFirst = QueueRigidBodyState(first, state);
    const bool queuedSecond = QueueRigidBodyState(second, state);
    return queuedFirst && queuedSecond;
}

bool QueueCollisionEvent(const Sim::Collision::Info& record)
{
    return Queue<hkSKDCollisionModifierECollision>(record);
}

void ApplyQueuedCollisionModifiers()
{
    // The shared list is taken whole under one hold of the lock, and the applied nodes' blocks go
    // back in one hold when the batch is done: appending threads wait on the lock once per drain,
    // not once per change.
    bTList<hkSKDCollisionModifier> local;
    bTList<hkSKDCollisionModifier>* batch = tDraining != nullptr ? tDraining : &local;
    bTList<hkSKDCollisionModifier>* const outer = tDraining;
    tDraining = batch;
    FreeBlock* retired = nullptr;
    for (;;) {
        if (batch->IsEmpty()) {
            FreeBlock* surplus;
            {
                hkCriticalSectionLock lock(ModifierLock());
                surplus = KeepFreeBlocks(retired);
                MoveAll(ModifierList(), *batch);
            }
            retired = nullptr;
            ReleaseBlocks(surplus);
            if (batch->IsEmpty())
                break;
        }
        hkSKDCollisionModifier* node = batch->RemoveHead();
        node->Apply();
        Retire(node, retired);
    }
    tDraining = outer;
}

int CountQueuedCollisionModifiers()
{
    hkCriticalSectionLock lock(ModifierLock());
    int count = ModifierList().CountElements();
    if (tDraining != nullptr)
        count += tDraining->CountElements();
    return count;
}

int CopyQueuedCollisionEvents(Sim::Collision::Info* out, int max)
{
    hkCriticalSectionLock lock(ModifierLock());
    int count = 0;
    // The calling thread's batch holds the older changes.
    for (const bTList<hkSKDCollisionModifier>* list : {static_cast<const bTList<hkSKDCollisionModifier>*>(tDraining),
                                                      static_cast<const bTList<hkSKDCollisionModifier>*>(&ModifierList())}) {
        if (list == nullptr)
            continue;
        // The walk follows the links themselves: the list's head is not inside any modifier.
        for (const bNode* link = list->bList::GetHead(); link != list->bList::EndNode() && count < max; link = link->next) {
            const hkSKDCollisionModifier* node = bTNode<hkSKDCollisionModifier>::ObjectOf(link);
            if (const auto* event = dynamic_cast<const hkSKDCollisionModifierECollision*>(node))
                out[count++] = event->fRecord;
        }
    }
    return count;
}

void DiscardQueuedCollisionModifiers()
{
    FreeBlock* blocks = nullptr;
    {
        hkCriticalSectionLock lock(ModifierLock());
        for (bTList<hkSKDCollisionModifier>* list : {tDraining, &ModifierList()}) {
            if (list == nullptr)
                continue;
            while (hkSKDCollisionModifier* node = list->RemoveHead())
                Retire(node, blocks);
        }
        while (FreeBlock* kept = static_cast<FreeBlock*>(TakeFreeBlock())) {
            kept->next = blocks;
            blocks = kept;
        }
    }
    ReleaseBlocks(blocks);
}
