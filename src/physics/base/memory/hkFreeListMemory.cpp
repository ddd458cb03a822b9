/*
 * Serves sizes below SMALL_LIMIT from per-size free lists, each with its own lock, and larger ones
 * from one large-block allocator guarded by the manager's section. The lists draw their blocks
 * from that same allocator, so a list that runs dry needs both locks, and a thread waits for the
 * section only after letting go of its list. A thread that finds the section busy keeps freed
 * chunks in a stash or queues its work for the holder to serve. collect finds the blocks whose
 * elements are all free, so that they can go back to the allocator.
 */
#include "physics/base/memory/hkFreeListMemory.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "physics/base/container/hkAlgorithm.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/system/hkError.h"
#include "physics/base/thread/hkThread.h"

namespace {

const char* const kSourceFile = "Memory/Memory/FreeList/hkFreeListMemory";

// Holds the lock for one operation; leave() resets the owner fields before leaving.
class Locked {
public:
    explicit Locked(hkCriticalSection& s) : m_s(s) { m_s.enter(); }
    ~Locked() { m_s.leave(); }

private:
    hkCriticalSection& m_s;
};

// Holds every free list's section (in list order) for one operation that looks at all lists;
// the caller already holds the manager's.
class AllListsLocked {
public:
    AllListsLocked(hkFreeList* const* lists, int count) : m_lists(lists), m_count(count)
    {
        // Holding a list's lock while waiting for the next one is possible because addBlock drops
        // its list lock before it waits for the manager's section, so no thread sits on a list
        // while waiting for the caller of this.
        for (int i = 0; i < m_count; ++i) {
            m_lists[i]->lock.enter();
        }
    }
    ~AllListsLocked()
    {
        for (int i = m_count - 1; i >= 0; --i) {
            m_lists[i]->lock.leave();
        }
    }

private:
    hkFreeList* const* m_lists;
    int m_count;
};

void sortAddresses(void** array, int count)
{
    if (count >= 2) {
        hkAlgorithm::quickSortPointers(array, 0, count - 1, hkAlgorithm::lessAddress);
    }
}

} // namespace

// ---- the manager's section, and the work other threads leave for its holder ----

void hkFreeListMemory::enterMain()
{
    m_lock.enter();
    // The section can be entered again by its holder, and m_mainDepth counts the entries. Only the
    // outermost entry marks the holder and serves left work, so a nested entry made while work is
    // being served does not start serving again.
    if (++m_mainDepth == 1) {
        m_mainHolder.store(hkThread::getMyThreadId(), std::memory_order_relaxed);
        serveLeftWork();
    }
}

bool hkFreeListMemory::tryEnterMain()
{
    // The holder mark is cleared (sequentially consistent) before the holder leaves and looks for
    // left work: a thread that left work and then sees another thread still marked knows that
    // look comes later and sees its work.
    const uint64_t holder = m_mainHolder.load(std::memory_order_seq_cst);
    // A thread that is itself the holder passes this test and enters once more; for others the
    // mark saves a try on a lock that is known to be taken.
    if (holder != hkCriticalSection::NO_OWNER && holder != hkThread::getMyThreadId()) {
        return false;
    }
    if (!m_lock.tryEnter()) {
        return false;
    }
    if (++m_mainDepth == 1) {
        m_mainHolder.store(hkThread::getMyThreadId(), std::memory_order_relaxed);
        serveLeftWork();
    }
    return true;
}

void hkFreeListMemory::leaveMain()
{
    for (;;) {
        // A nested leave gives back one entry and nothing more; the holder mark and the left work
        // stay with the outermost leave.
        if (m_mainDepth > 1) {
            --m_mainDepth;
            m_lock.leave();
            return;
        }
        // Work is served while the depth is still 1. If the allocator calls back into
        // garbageCollect from here, that entry makes the depth 2 and its leave takes the short way
        // out above.
        serveLeftWork();
        m_mainDepth = 0;
        m_mainHolder.store(hkCriticalSection::NO_OWNER, std::memory_order_seq_cst);
        m_lock.leave();
        // Work left just after the serve above is seen either here or by its owner's own try to
        // enter (the holder mark's clearing, the leave and that try are sequentially consistent).
        if ((!m_deferredFrees.load(std::memory_order_seq_cst) && !m_largeRequests.load(std::memory_order_seq_cst)) ||
            !m_lock.tryEnter()) {
            return;
        }
        // The section was won back because work arrived in the gap, so the state of an outermost
        // entry is restored and the loop serves and leaves again. When the try fails instead,
        // another thread has the section and serves the work on its own way in or out.
        m_mainDepth = 1;
        m_mainHolder.store(hkThread::getMyThreadId(), std::memory_order_relaxed);
    }
}

void hkFreeListMemory::serveLeftWork()
{
    // Frees go before requests, so the memory they give back can already answer the requests
    // below. The caller must hold the section, since the allocator is used directly.
    if (m_deferredFrees.load(std::memory_order_relaxed)) {
        void* p = m_deferredFrees.exchange(nullptr, std::memory_order_acquire);
        while (p) {
            // The link lies in the chunk's own first word, so it is read before the chunk goes
            // back to the allocator.
            void* next = *static_cast<void**>(p);
            m_largeBlockAllocator.free(p);
            p = next;
        }
    }
    if (m_largeRequests.load(std::memory_order_relaxed)) {
        LargeRequest* r = m_largeRequests.exchange(nullptr, std::memory_order_acquire);
        // oldest first
        LargeRequest* ordered = nullptr;
        // Requests are pushed at the head, so A, B, C arrive as C, B, A; turning the links round
        // serves them in the order they were left.
        while (r) {
            LargeRequest* next = r->next;
            r->next = ordered;
            ordered = r;
            r = next;
        }
        while (ordered) {
            LargeRequest* next = ordered->next; // the request is gone once it is marked done
            for (int i = 0; i < ordered->count; ++i) {
                ordered->out[i] = m_largeBlockAllocator.allocate(ordered->size);
            }
            // The release pairs with the acquire in allocateLarge's wait, which makes the out
            // entries visible to the waiting thread. From this store on the request may vanish, as
            // it lives on that thread's stack.
            ordered->done.store(true, std::memory_order_release);
            ordered = next;
        }
    }
}

void hkFreeListMemory::allocateLarge(void** out, int count, int size)
{
    int taken = 0;
    // Fills the request from the kept chunks as far as they go; true once it is whole.
    auto takeStashed = [&] {
        while (taken < count) {
            void* p = takeStashedChunk(size);
            if (!p) {
                break;
            }
            out[taken++] = p;
        }
        return taken == count;
    };
    // Once threads have met in the section, a thread first takes what it can from the chunks it
    // kept.
    if (m_sharedByThreads.load(std::memory_order_relaxed)) {
        // Chunks from the stash fill out from the front and taken remembers how many there are, so
        // the paths below ask only for the rest.
        if (takeStashed()) {
            return;
        }
    }
    if (tryEnterMain()) {
        for (int i = taken; i < count; ++i) {
            out[i] = m_largeBlockAllocator.allocate(size);
        }
        leaveMain();
        return;
    }
    // Another thread holds the section.
    if (!m_sharedByThreads.load(std::memory_order_relaxed)) {
        // The flag goes up at the first meeting of two threads and is not lowered again in this
        // code; until then neither path spends time on the stash.
        m_sharedByThreads.store(true, std::memory_order_relaxed);
        if (takeStashed()) {
            return;
        }
    }
    // Leave the request for whoever holds it next and wait for the answer on a line of our own,
    // trying now and then to become that holder.
    LargeRequest request;
    // The request covers only the entries still empty: with count 4 and taken 1 it asks for 3
    // chunks, written from out[1] on. It is a local variable linked into a shared list, so this
    // function must not return before done is set.
    request.out = out + taken;
    request.size = size;
    request.count = count - taken;
    LargeRequest* head = m_largeRequests.load(std::memory_order_relaxed);
    do {
        request.next = head;
    } while (!m_largeRequests.compare_exchange_weak(head, &request, std::memory_order_seq_cst,
                                                   std::memory_order_relaxed));
    for (int round = 0; !request.done.load(std::memory_order_acquire); ++round) {
        // Every sixteenth round tries to become the holder, for otherwise the request could wait
        // for a holder that has already gone. Up to round 1023 this is only a try; the first
        // blocking enter comes at round 1039, the first one past 1024 whose low four bits are all
        // set.
        if ((round & 15) == 15) {
            // after a long wait, sleep in the section's own wait rather than spin on
            if (round >= 1024) {
                enterMain();
            } else if (!tryEnterMain()) {
                __builtin_ia32_pause();
                continue;
            }
            leaveMain(); // the holder serves every request left, this one included
            continue;
        }
        __builtin_ia32_pause();
    }
}

void hkFreeListMemory::freeLarge(void* const* blocks, int count, int size)
{
    // Once threads have met in the section, a thread keeps the chunks it frees for its next
    // requests; what its stripe gives up (or cannot take) is freed as before.
    void* local[hkThreadMemory::MEMORY_BATCH_SIZE];
    void* const* toFree = blocks;
    // The batch limit keeps local from overflowing, as each stashChunk call gives back at most one
    // chunk. Larger batches skip the stash here and go on with the caller's own array.
    if (m_sharedByThreads.load(std::memory_order_relaxed) && count <= int(hkThreadMemory::MEMORY_BATCH_SIZE)) {
        int n = 0;
        for (int i = 0; i < count; ++i) {
            // stashChunk returns null when it kept the chunk, the same chunk when it refused it,
            // or an older one it pushed out. Whatever comes back still has to be freed, so n
            // counts the chunks left to free, not those refused.
            if (void* p = blocks[i] ? stashChunk(blocks[i], size) : nullptr) {
                local[n++] = p;
            }
        }
        if (n == 0) {
            return;
        }
        toFree = local;
        count = n;
    }
    if (tryEnterMain()) {
        for (int i = 0; i < count; ++i) {
            // Null entries are allowed in the caller's array and are passed over, here as well as
            // in the loop for a busy section below.
            if (toFree[i]) {
                m_largeBlockAllocator.free(toFree[i]);
            }
        }
        leaveMain();
        return;
    }
    // Another thread holds the section: rather than wait for it, keep the chunks for this
    // thread's next requests, or leave them to be freed by whoever holds it next (linked through
    // their first word; chunks are at least 256 bytes).
    const bool keep = !m_sharedByThreads.load(std::memory_order_relaxed);
    if (keep) {
        m_sharedByThreads.store(true, std::memory_order_relaxed);
    }
    bool left = false;
    for (int i = 0; i < count; ++i) {
        void* p = toFree[i] && keep ? stashChunk(toFree[i], size) : toFree[i];
        if (!p) {
            continue;
        }
        left = true;
        void* head = m_deferredFrees.load(std::memory_order_relaxed);
        do {
            *static_cast<void**>(p) = head;
        } while (!m_deferredFrees.compare_exchange_weak(head, p, std::memory_order_seq_cst,
                                                       std::memory_order_relaxed));
    }
    // The holder may have left before it could see the chunks just queued. Entering serves
    // whatever is queued, and if the try fails, the thread that holds the section is the one to do
    // it.
    if (left && tryEnterMain()) {
        leaveMain();
    }
}

// ---- chunks kept for reuse while the section is busy ----

hkFreeListMemory::StashStripe& hkFreeListMemory::myStripe()
{
    // Threads take stripes in turn as they first need one.
    static std::atomic<uint32_t> s_nextStripe{0};
    // The number belongs to the thread, not to one manager, and is taken modulo the stripe count.
    // When threads outnumber the stripes, some share one, which is why a stripe still needs its
    // busy flag.
    thread_local const uint32_t t_stripe = s_nextStripe.fetch_add(1, std::memory_order_relaxed);
    return m_stash[t_stripe % NUM_STASH_STRIPES];
}

bool hkFreeListMemory::tryLockStripe(StashStripe& s)
{
    // The plain load comes first so that a busy stripe is noticed without writing to its cache
    // line. The exchange then decides between threads that both saw it free.
    return s.busy.load(std::memory_order_relaxed) == 0 && s.busy.exchange(1, std::memory_order_acquire) == 0;
}

void* hkFreeListMemory::stashChunk(void* block, int size)
{
    // Sizes outside this range are handed straight back, as they are when the stripe is busy: the
    // stash is a shortcut and does not make its caller wait. The size stored is the one the caller
    // passes, and later requests are matched against it.
    if (size < SMALL_LIMIT || size > STASH_MAX_SIZE) {
        return block;
    }
    StashStripe& s = myStripe();
    if (!tryLockStripe(s)) {
        return block;
    }
    // A full stripe gives up its oldest chunk, so what it keeps follows the recent sizes.
    void* evicted = nullptr;
    if (s.count == STASH_ENTRIES) {
        evicted = s.entries[0].block;
        // Entries are kept oldest first, so the oldest is at index 0 and moving the others down
        // keeps that order.
        std::copy(s.entries + 1, s.entries + STASH_ENTRIES, s.entries);
        --s.count;
    }
    s.entries[s.count++] = StashStripe::Entry{block, size};
    unlockStripe(s);
    return evicted;
}

void* hkFreeListMemory::takeStashedChunk(int size)
{
    if (size > STASH_MAX_SIZE) {
        return nullptr;
    }
    StashStripe& s = myStripe();
    if (!tryLockStripe(s)) {
        return nullptr;
    }
    // The smallest kept chunk that holds the request, when it wastes at most a quarter.
    const int64_t limit = int64_t(size) + size / 4;
    int best = -1;
    for (int i = 0; i < s.count; ++i) {
        const int n = s.entries[i].size;
        // For a request of 1000 the limit is 1250, so of kept chunks of 1100, 1200 and 1300 bytes
        // the one of 1100 is taken. Between equal sizes the strict comparison keeps the first
        // found, which is the oldest.
        if (n >= size && n <= limit && (best < 0 || n < s.entries[best].size)) {
            best = i;
        }
    }
    void* p = nullptr;
    if (best >= 0) {
        p = s.entries[best].block;
        // The gap is closed by shifting rather than by moving the last entry into it, as
        // stashChunk relies on index 0 being the oldest.
        std::copy(s.entries + best + 1, s.entries + s.count, s.entries + best);
        --s.count;
    }
    unlockStripe(s);
    return p;
}

void hkFreeListMemory::releaseStash()
{
    // The chunks go straight to the large-block allocator, so the caller must hold the manager's
    // section or be the last user, as the destructor is. Waiting for a stripe cannot deadlock,
    // since the code that holds one takes no other lock meanwhile.
    for (StashStripe& s : m_stash) {
        // A thread holds a stripe only for a few instructions.
        while (!tryLockStripe(s)) {
            __builtin_ia32_pause();
        }
        for (int i = 0; i < s.count; ++i) {
            m_largeBlockAllocator.free(s.entries[i].block);
        }
        s.count = 0;
        unlockStripe(s);
    }
}

hkFreeListMemory::hkFreeListMemory(hkMemoryBlockServer* blockServer)
    : m_lock(4000), m_blockServer(blockServer), m_largeBlockAllocator(blockServer, this)
{
    for (RuntimeBlock& r : m_runtimeBlocks) {
        r = RuntimeBlock{true, 0, nullptr, 0, false};
    }
    setMemorySoftLimit(0);
    m_hardLimit = blockServer->getMemoryLimit();
    // The list records live in one chunk of the manager's own allocator. The extra alignof bytes
    // leave room to round the start up to the alignment the records need.
    m_poolMemory = m_largeBlockAllocator.allocate(int(sizeof(hkFreeList) * MAX_FREE_LISTS + alignof(hkFreeList)));
    if (!m_poolMemory) {
        hkFatalError("the free-list memory cannot allocate its free-list records");
    }
    const uintptr_t pool = (reinterpret_cast<uintptr_t>(m_poolMemory) + alignof(hkFreeList) - 1) &
                           ~uintptr_t(alignof(hkFreeList) - 1);
    m_poolBase = m_poolCursor = reinterpret_cast<hkFreeList*>(pool);
    m_poolEnd = m_poolBase + MAX_FREE_LISTS;

    // These three come first because addFreeList finds lists by element size alone, so whoever
    // creates a size fixes its alignment and first block size. A later 496 rounds up to 512 and
    // shares the list made here with alignment 128.
    m_sizeToFreeList[32] = addFreeList(512, 128, 65536);
    m_sizeToFreeList[16] = addFreeList(256, 32, 32768);
    m_sizeToFreeList[0] = addFreeList(0, MIN_ELEMENT_SIZE, 256);
    // Going downwards lets a size share the list of a larger one it rounds up to: 96 makes a list
    // of 96-byte elements with alignment 32, and 80 then rounds to 96 and finds it. Slots filled
    // above are left alone.
    for (int n = 512; n >= 16; n -= 16) {
        if (!m_sizeToFreeList[n >> 4]) {
            m_sizeToFreeList[n >> 4] = addFreeList(n, n < 64 ? 16 : 32, n < 256 ? 4096 : 16 * n);
        }
    }
}

hkFreeListMemory::~hkFreeListMemory()
{
    // Stash and runtime blocks go first, since small runtime blocks are given back to the free
    // lists and need them intact.
    releaseStash();
    freeRuntimeBlocks();
    for (int i = 0; i < m_numFreeLists; ++i) {
        hkFreeList* list = m_freeLists[i];
        for (hkFreeList::Block* b = list->activeBlocks; b;) {
            hkFreeList::Block* next = b->next;
            m_largeBlockAllocator.free(b);
            b = next;
        }
        for (hkFreeList::Block* b = list->freeBlocks; b;) {
            hkFreeList::Block* next = b->next;
            m_largeBlockAllocator.free(b);
            b = next;
        }
        // The records were built with placement new inside m_poolMemory, so each is destroyed by
        // hand and the pool itself is freed after the last of them.
        list->~hkFreeList();
    }
    m_numFreeLists = 0;
    m_largeBlockAllocator.free(m_poolMemory);
    // the large-block allocator returns its pages when it is destroyed
}

hkFreeList* hkFreeListMemory::addFreeList(int elementSize, int align, int initialBlockSize)
{
    // The mask works for alignments that are powers of two. An element is at least as large as its
    // alignment: size 0 becomes align, and 80 with alignment 32 becomes (80 + 31) & ~31 = 96.
    int size = elementSize < align ? align : ((elementSize + align - 1) & ~(align - 1));
    for (int i = 0; i < m_numFreeLists; ++i) {
        if (m_freeLists[i]->elementSize == size) {
            return m_freeLists[i];
        }
    }
    if (m_poolCursor == m_poolEnd || m_numFreeLists >= MAX_FREE_LISTS) {
        hkFatalError("too many free lists");
    }
    hkFreeList* list = new (m_poolCursor++) hkFreeList();
    list->elementSize = size;
    list->align = align;
    list->blockSize = initialBlockSize;
    // addNewBlock lets the block size grow while it is below this bound. The bound is tested
    // before a growth step, so the step that reaches it may also pass it.
    list->maxBlockSize = 4080 + std::max(align, 16);
    list->elementAllocator = &m_largeBlockAllocator;
    m_freeLists[m_numFreeLists++] = list;
    return list;
}

void* hkFreeListMemory::addBlock(hkFreeList* list)
{
    // Called with the list's lock held and nothing left in free or in the top range. The lock may
    // be given up on the way, so a caller has to read the list's state afresh afterwards.
    if (list->freeBlocks) {
        return takeReadyElement(list);
    }
    // A new block comes from the large-block allocator, under the manager's section. The order
    // is the manager's section first: when it is busy, leave the list's and take both in order.
    if (!tryEnterMain()) {
        // A thread that kept the list while waiting here could block a holder of the section that
        // wants every list, as garbageCollect does, and neither would get on.
        list->lock.leave();
        enterMain();
        list->lock.enter();
        // another thread may have given the list elements meanwhile
        if (void* p = takeReadyElement(list)) {
            leaveMain();
            return p;
        }
    }
    // The list lock is still held, or held again, and no ready element was found, so addNewBlock
    // may overwrite top and blockEnd without losing elements.
    void* result = addNewBlock(list);
    leaveMain();
    return result;
}

void* hkFreeListMemory::takeReadyElement(hkFreeList* list)
{
    const int es = list->elementSize;
    if (list->free) {
        void* p = list->free;
        list->free = *static_cast<void**>(p);
        --list->numFreeElements;
        // The element leaves the list and its words now belong to the caller, so a batch noted
        // with it as head must not stay noted.
        batchHeadsOf(list).forget(p);
        return p;
    }
    if (list->top < list->blockEnd) {
        void* p = list->top;
        list->top += es;
        --list->numFreeElements;
        return p;
    }
    // A free block kept by optimize becomes active again before a new one is asked for. Its
    // elements were counted in numFreeElements all along, so only the one handed out is taken off;
    // the rest become the new top range.
    if (list->freeBlocks) {
        hkFreeList::Block* b = list->freeBlocks;
        list->freeBlocks = b->next;
        b->next = list->activeBlocks;
        list->activeBlocks = b;
        char* first = list->firstElement(b);
        list->top = first + es;
        list->blockEnd = first + size_t(b->numElements) * es;
        --list->numFreeElements;
        return first;
    }
    return nullptr;
}

void* hkFreeListMemory::addNewBlock(hkFreeList* list)
{
    const int es = list->elementSize;
    const int overhead = std::max(list->align, 16);
    if (list->blockSize == 0) {
        const int k = std::max(256 / es, 1);
        list->blockSize = k * es + overhead;
    } else if (list->blockSize < list->maxBlockSize) {
        // Blocks grow by half in elements, from at least 8. For 64-byte elements with alignment
        // 32, a block of 4096 holds k = 64, which becomes 96, and the new size is 96 * 64 + 32 =
        // 6176; that is above the bound of 4112, so growth ends there.
        unsigned k = unsigned(list->blockSize) / unsigned(es);
        k = k < 8 ? 8 : k + k / 2;
        list->blockSize = int(k) * es + overhead;
    }
    auto* b = static_cast<hkFreeList::Block*>(list->elementAllocator->allocate(list->blockSize));
    // Nothing but blockSize has changed so far, so on failure the list stays consistent and the
    // caller gets null.
    if (!b) {
        return nullptr;
    }
    // The allocator may give more than was asked, and the element count is worked out from what it
    // really gave, so the surplus becomes elements too.
    b->usableSize = uint32_t(list->elementAllocator->getAllocSize(b, list->blockSize));
    char* first = list->firstElement(b);
    const int n = int((reinterpret_cast<char*>(b) + b->usableSize - first) / es);
    b->numElements = uint32_t(n);
    b->next = list->activeBlocks;
    list->activeBlocks = b;
    list->totalNumElements += n;
    // The first element goes straight to the caller, hence n - 1 free ones and a top that starts
    // at the second.
    list->numFreeElements += n - 1;
    list->top = first + es;
    list->blockEnd = first + size_t(n) * es;
    return first;
}

void* hkFreeListMemory::allocateSmall(hkFreeList* list)
{
    // Freed elements are used before untouched ones from the top range, and only when both are
    // gone does addBlock look for a block.
    if (list->free) {
        void* p = list->free;
        list->free = *static_cast<void**>(p);
        --list->numFreeElements;
        batchHeadsOf(list).forget(p);
        return p;
    }
    if (list->top < list->blockEnd) {
        void* p = list->top;
        list->top += list->elementSize;
        --list->numFreeElements;
        return p;
    }
    return addBlock(list);
}

void* hkFreeListMemory::allocateChunk(int size, int)
{
    if (size < 0) {
        return nullptr;
    }
    if (size >= SMALL_LIMIT) {
        void* p = nullptr;
        allocateLarge(&p, 1, size);
        return p;
    }
    // Sizes round up to steps of 16: 0 gives slot 0, 1 to 16 give slot 1, 17 gives slot 2. Freeing
    // works out the slot the same way, so a block has to be freed with a size that leads to the
    // same list.
    hkFreeList* list = m_sizeToFreeList[(size + 15) >> 4];
    Locked lock(list->lock);
    return allocateSmall(list);
}

void hkFreeListMemory::allocateChunkBatch(void** out, int count, int size)
{
    if (count <= 0) {
        return;
    }
    if (size < 0) {
        std::fill(out, out + count, nullptr);
        return;
    }
    if (size >= SMALL_LIMIT) {
        allocateLarge(out, count, size);
        return;
    }
    hkFreeList* list = m_sizeToFreeList[(size + 15) >> 4];
    Locked lock(list->lock);
    int i = 0;
    constexpr int BATCH = hkThreadMemory::MEMORY_BATCH_SIZE;
    static_assert(BATCH == 4, "a noted batch holds four elements");
    BatchHeads& heads = batchHeadsOf(list);
    // The note counts only while its head is also the head of the free list; an element freed on
    // top of it since then would make the stored words describe the wrong place.
    if (count == BATCH && list->free && heads.top() == list->free) {
        // a noted batch at the head: its four elements and the one below them, from its head
        void* const* noted = static_cast<void* const*>(list->free);
        out[0] = list->free;
        out[1] = noted[0];
        out[2] = noted[1];
        out[3] = noted[2];
        // For a batch freed as A, B, C, D the head D holds C, B, A and the element below, so out
        // becomes D, C, B, A and the list goes on from below without a load from C, B or A.
        list->free = noted[3];
        list->numFreeElements -= BATCH;
        heads.pop();
        i = BATCH;
    }
    while (i < count && list->free) {
        void* p = list->free;
        list->free = *static_cast<void**>(p);
        out[i++] = p;
        --list->numFreeElements;
        heads.forget(p);
    }
    // Each take walks the freed blocks one link after another, each link a load of a block
    // that has mostly left the core's caches since it was freed; the list's new head, the first
    // load of the next take of this size, is asked for now so that it is under way by then.
    if (list->free) {
        __builtin_prefetch(list->free);
    }
    // Each turn tests the top range again, because addBlock may have brought in a whole block
    // whose remaining elements can serve the rest of the request.
    while (i < count) {
        if (list->top < list->blockEnd) {
            out[i++] = list->top;
            list->top += list->elementSize;
            --list->numFreeElements;
        } else {
            void* p = addBlock(list);
            if (!p) {
                break;
            }
            out[i++] = p;
        }
    }
    // After a failed block the entries already filled stay valid and the others become null, so
    // the caller can tell how far the request got.
    for (; i < count; ++i) {
        out[i] = nullptr;
    }
}

void hkFreeListMemory::deallocateChunk(void* block, int size, int)
{
    if (!block) {
        return;
    }
    if (size >= SMALL_LIMIT) {
        freeLarge(&block, 1, size);
        return;
    }
    // The size alone picks the list; the block carries no record of it. Its first word becomes the
    // link, so the old contents are overwritten at once.
    hkFreeList* list = m_sizeToFreeList[(std::max(size, 0) + 15) >> 4];
    Locked lock(list->lock);
    *static_cast<void**>(block) = list->free;
    list->free = block;
    ++list->numFreeElements;
}

void hkFreeListMemory::deallocateChunkBatch(void** blocks, int count, int size)
{
    if (size >= SMALL_LIMIT) {
        freeLarge(blocks, count, size);
        return;
    }
    hkFreeList* list = m_sizeToFreeList[(std::max(size, 0) + 15) >> 4];
    Locked listLock(list->lock);
    // Taken before the pushes, since this is the element that will lie under the whole batch and
    // that a later batch take makes the new head.
    void* const below = list->free;
    for (int i = 0; i < count; ++i) {
        if (blocks[i]) {
            *static_cast<void**>(blocks[i]) = list->free;
            list->free = blocks[i];
            ++list->numFreeElements;
        }
    }
    // A whole batch in elements that hold four words is noted (see BatchHeads): its head, the
    // last pushed, gets the other three and the element below them after its link.
    if (count == hkThreadMemory::MEMORY_BATCH_SIZE && list->elementSize >= 4 * int(sizeof(void*)) && blocks[0] &&
        blocks[1] && blocks[2] && blocks[3]) {
        // The first word of the head already links to blocks[2], so only the three words after it
        // are filled. The four null tests matter because a skipped entry would leave fewer than
        // four elements above below.
        void** noted = static_cast<void**>(blocks[3]);
        noted[1] = blocks[1];
        noted[2] = blocks[0];
        noted[3] = below;
        batchHeadsOf(list).push(blocks[3]);
    }
}

// ---- runtime blocks ----

void* hkFreeListMemory::allocateRuntimeBlock(int size, int tag)
{
    // Small runtime blocks do not use the slot table at all; they go through the thread's memory
    // when there is one. deallocateRuntimeBlock makes the same split by size, so both calls must
    // be given sizes on the same side of it.
    if (size < hkThreadMemory::MEMORY_MAX_SIZE_SMALL_BLOCK) {
        hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
        return mem ? mem->allocateBlock(size, tag) : allocateChunk(size, tag);
    }
    MainLocked lock(*this);
    int best = -1;
    for (int i = 0; i < m_numRuntimeBlocks; ++i) {
        const RuntimeBlock& r = m_runtimeBlocks[i];
        // Best fit: of the free slots large enough, the smallest is taken and handed out whole.
        // Its recorded size stays as it is, so it can serve a larger request once it is free
        // again.
        if (r.isFree && r.size >= size && (best < 0 || r.size < m_runtimeBlocks[best].size)) {
            best = i;
        }
    }
    if (best >= 0) {
        m_runtimeBlocks[best].isFree = false;
        return m_runtimeBlocks[best].block;
    }
    char text[256];
    if (m_numRuntimeBlocks >= MAX_RUNTIME_BLOCKS) {
        std::snprintf(text, sizeof(text),
                      "No runtime block of size %d currently available and out of big block memory slots. "
                      "Allocating unmanaged memory.",
                      size);
        hkError::report(hkError::MESSAGE_WARNING, int(0xAF55ADDE), text, kSourceFile, 623);
        // This block gets no slot, so freeing it later ends in the warning at the end of
        // deallocateRuntimeBlock and goes back by the size passed there.
        return allocateChunk(size, tag);
    }
    std::snprintf(text, sizeof(text),
                  "No runtime block of size %d currently available. Allocating new block from unmanaged memory.",
                  size);
    hkError::report(hkError::MESSAGE_WARNING, int(0xAF55ADDE), text, kSourceFile, 610);
    int64_t d = 1;
    // Looks for the power of two above size + 64 and allocates 64 less than it. A size of 10000
    // gives d = 16384 and a block of 16320 bytes, so later requests up to that size can reuse the
    // slot.
    while (d <= int64_t(size) + 64) {
        d <<= 1;
    }
    // Sizes close to the int maximum push d to 2^32, and d - 64 would no longer fit the int that
    // allocateChunk takes.
    if (d - 64 > 0x7FFFFFFF) {
        return nullptr;
    }
    void* block = allocateChunk(int(d - 64), tag);
    if (!block) {
        return nullptr; // nothing is recorded for a block that could not be had
    }
    m_runtimeBlocks[m_numRuntimeBlocks++] = RuntimeBlock{false, int(d - 64), block, tag, false};
    return block;
}

void hkFreeListMemory::deallocateRuntimeBlock(void* block, int size, int tag)
{
    if (size < hkThreadMemory::MEMORY_MAX_SIZE_SMALL_BLOCK) {
        hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
        if (mem) {
            mem->deallocateBlock(block, size, tag);
        } else {
            deallocateChunk(block, size, tag);
        }
        return;
    }
    MainLocked lock(*this);
    for (int i = 0; i < m_numRuntimeBlocks; ++i) {
        if (m_runtimeBlocks[i].block == block) {
            // The memory is kept and only the slot is marked free; it goes back to the manager in
            // freeRuntimeBlocks. The slot is found by address, so the size passed in plays no part
            // here.
            m_runtimeBlocks[i].isFree = true;
            return;
        }
    }
    hkError::report(hkError::MESSAGE_WARNING, int(0xAF55ADDF), "Deallocating unmanaged big block.", kSourceFile, 651);
    deallocateChunk(block, size, tag);
}

hkResult hkFreeListMemory::preAllocateRuntimeBlock(int size, int tag)
{
    MainLocked lock(*this);
    if (m_numRuntimeBlocks >= MAX_RUNTIME_BLOCKS || size < 0) {
        return HK_FAILURE;
    }
    // The section is already held, and a large size enters it again inside allocateLarge; this
    // works because entries nest.
    void* block = allocateChunk(size, tag);
    if (!block) {
        return HK_FAILURE;
    }
    m_runtimeBlocks[m_numRuntimeBlocks++] = RuntimeBlock{true, size, block, tag, false};
    return HK_SUCCESS;
}

hkResult hkFreeListMemory::provideRuntimeBlock(void* block, int size, int tag)
{
    MainLocked lock(*this);
    if (m_numRuntimeBlocks >= MAX_RUNTIME_BLOCKS || !block || size < 0) {
        return HK_FAILURE;
    }
    // The last field marks the block as the caller's own: it is lent out like the others, but
    // freeRuntimeBlocks drops it without freeing it.
    m_runtimeBlocks[m_numRuntimeBlocks++] = RuntimeBlock{true, size, block, tag, true};
    return HK_SUCCESS;
}

void hkFreeListMemory::freeRuntimeBlocks()
{
    MainLocked lock(*this);
    for (int i = 0; i < m_numRuntimeBlocks; ++i) {
        const RuntimeBlock& r = m_runtimeBlocks[i];
        // Blocks are freed whether they are marked free or still handed out, so no runtime block
        // from this manager may be in use after this call.
        if (!r.isUserProvided) {
            deallocateChunk(r.block, r.size, r.tag);
        }
    }
    m_numRuntimeBlocks = 0;
}

// ---- collection ----

void hkFreeListMemory::releaseBlock(hkFreeList* list, hkFreeList::Block* block)
{
    // Every element of the block must be free, as collect has made sure: the same number comes off
    // the total and off the free count, which leaves the number of elements in use unchanged.
    list->totalNumElements -= int(block->numElements);
    list->numFreeElements -= int(block->numElements);
    list->elementAllocator->free(block);
}

void hkFreeListMemory::releaseFreeBlocks(hkFreeList* list, int keepAbove)
{
    hkFreeList::Block** link = &list->freeBlocks;
    while (*link) {
        hkFreeList::Block* b = *link;
        // A negative keepAbove releases every free block. Otherwise blocks with more usable bytes
        // than keepAbove stay, and link moves past them so that the next removal joins the chain
        // correctly.
        if (keepAbove >= 0 && int(b->usableSize) > keepAbove) {
            link = &b->next;
            continue;
        }
        *link = b->next;
        releaseBlock(list, b);
    }
}

int hkFreeListMemory::collect(hkFreeList* list)
{
    // Moves active blocks whose elements are all free over to freeBlocks and returns how many it
    // moved, or -1 when there is no memory for the work arrays. The caller holds the manager's
    // section and the list's lock. Element counts do not change here, since elements in free
    // blocks still count as free.
    int numBlocks = 0;
    for (hkFreeList::Block* b = list->activeBlocks; b; b = b->next) {
        ++numBlocks;
    }
    if (numBlocks == 0) {
        return 0;
    }
    const int es = list->elementSize;
    int numElems = 0;
    for (void* e = list->free; e; e = *static_cast<void**>(e)) {
        ++numElems;
    }
    // The untouched range from top to blockEnd counts as free too, for without it a block only
    // partly handed out could not be seen to be free.
    numElems += int((list->blockEnd - list->top) / es);
    hkFreeListMemoryServer* server = list->elementAllocator;
    auto** blocks = static_cast<void**>(server->criticalAlloc(int(sizeof(void*)) * numBlocks));
    auto** elems = static_cast<void**>(server->criticalAlloc(int(sizeof(void*)) * std::max(numElems, 1)));
    // The list has not been touched yet, so giving up here leaves it as it was.
    if (!blocks || !elems) {
        server->criticalFree(blocks, int(sizeof(void*)) * numBlocks);
        server->criticalFree(elems, int(sizeof(void*)) * std::max(numElems, 1));
        return -1;
    }
    int nb = 0;
    for (hkFreeList::Block* b = list->activeBlocks; b; b = b->next) {
        blocks[nb++] = b;
    }
    int ne = 0;
    for (void* e = list->free; e; e = *static_cast<void**>(e)) {
        elems[ne++] = e;
    }
    for (char* e = list->top; e < list->blockEnd; e += es) {
        elems[ne++] = e;
    }
    // The untouched elements are now in elems and return as ordinary list entries. If top stayed,
    // later calls could hand out elements of a block that has moved to freeBlocks.
    list->top = list->blockEnd = nullptr;
    sortAddresses(blocks, nb);
    sortAddresses(elems, ne);

    int found = 0;
    int cursor = 0;
    int keptElems = 0;
    hkFreeList::Block* activeHead = nullptr;
    hkFreeList::Block** activeTail = &activeHead;
    for (int i = 0; i < nb; ++i) {
        auto* b = static_cast<hkFreeList::Block*>(blocks[i]);
        char* first = list->firstElement(b);
        char* end = first + size_t(b->numElements) * es;
        // keep the elements below this block (they belong to no block here, but are kept)
        while (cursor < ne && static_cast<char*>(elems[cursor]) < first) {
            elems[keptElems++] = elems[cursor++];
        }
        const int n = int(b->numElements);
        // Addresses are sorted and no element is listed twice, so if the first and the last
        // element of the block stand exactly n - 1 places apart, all those between are there too.
        // With 32-byte elements, n = 4 and first at 0x1000, it is enough to find 0x1000 at cursor
        // and 0x1060 at cursor + 3.
        const bool allFree = n > 0 && cursor + n <= ne && elems[cursor] == first &&
                             elems[cursor + n - 1] == first + size_t(n - 1) * es;
        if (allFree) {
            cursor += n;
            b->next = list->freeBlocks;
            list->freeBlocks = b;
            ++found;
        } else {
            while (cursor < ne && static_cast<char*>(elems[cursor]) < end) {
                // Kept elements are packed to the front of the same array. keptElems cannot pass
                // cursor, so nothing unread is overwritten.
                elems[keptElems++] = elems[cursor++];
            }
            b->next = nullptr;
            *activeTail = b;
            activeTail = &b->next;
        }
    }
    while (cursor < ne) {
        elems[keptElems++] = elems[cursor++];
    }
    list->activeBlocks = activeHead;
    // rebuild the free list in address order
    void* head = nullptr;
    // Linking from the highest address down leaves the lowest at the head, so elements are next
    // handed out in rising address order.
    for (int i = keptElems - 1; i >= 0; --i) {
        *static_cast<void**>(elems[i]) = head;
        head = elems[i];
    }
    list->free = head;
    batchHeadsOf(list).count = 0; // every link is new
    server->criticalFree(blocks, int(sizeof(void*)) * numBlocks);
    server->criticalFree(elems, int(sizeof(void*)) * std::max(numElems, 1));
    return found;
}

void hkFreeListMemory::garbageCollect()
{
    MainLocked lock(*this);
    // Kept chunks look like used ones to the large-block allocator, so they are given back first
    // and its own collection at the end can count them as free.
    releaseStash();
    AllListsLocked lists(m_freeLists, m_numFreeLists);
    bool again = true;
    bool someFailed = false;
    while (again) {
        bool foundAny = false;
        for (int i = 0; i < m_numFreeLists; ++i) {
            hkFreeList* list = m_freeLists[i];
            const int r = collect(list);
            if (r < 0) {
                someFailed = true;
            } else if (r > 0) {
                foundAny = true;
            }
            // This also runs for a list whose collect failed, because blocks set free by an
            // earlier call may still be waiting there.
            releaseFreeBlocks(list, -1);
        }
        // A second round is worth it only when some list lacked memory for its arrays and another
        // gave blocks back. Each repeat needs at least one active block found free, so the loop
        // ends.
        again = foundAny && someFailed;
        someFailed = false;
    }
    m_largeBlockAllocator.garbageCollect();
}

void hkFreeListMemory::optimize()
{
    MainLocked lock(*this);
    releaseStash();
    AllListsLocked lists(m_freeLists, m_numFreeLists);
    for (int i = 0; i < m_numFreeLists; ++i) {
        hkFreeList* list = m_freeLists[i];
        if (collect(list) > 0) {
            // Blocks near the current block size are kept for reuse and smaller ones from earlier
            // growth go back. With blockSize 4096 the limit is 4096 - 409 = 3687 usable bytes.
            releaseFreeBlocks(list, list->blockSize - list->blockSize / 10);
        }
    }
}

// ---- statistics and limits ----

void hkFreeListMemory::printStatistics(hkMemoryTextWriter* out)
{
    if (out) {
        out->write("printStatistics is not supported on hkFreeListMemory - use hkDebugMemory or hkPoolMemory\n");
    }
}

int hkFreeListMemory::getAllocatedSize(int size)
{
    if (size >= 0 && size < SMALL_LIMIT) {
        // Gives the size a request really takes. 100 leads to slot 7, whose 112 bytes were rounded
        // to elements of 128; on the large path 5000 becomes 5008 + 16 = 5024.
        return m_sizeToFreeList[(size + 15) >> 4]->elementSize;
    }
    return ((size + 15) & ~15) + 16;
}

void hkFreeListMemory::calculateStatistics(hkMemoryStatistics& stats)
{
    MainLocked lock(*this);
    releaseStash();
    AllListsLocked lists(m_freeLists, m_numFreeLists);
    m_largeBlockAllocator.calculateStatistics(stats);
    int64_t freeBytes = 0, usedBytes = 0, blockBytes = 0;
    for (int i = 0; i < m_numFreeLists; ++i) {
        const hkFreeList* list = m_freeLists[i];
        for (const hkFreeList::Block* b : {list->activeBlocks, list->freeBlocks}) {
            for (; b; b = b->next) {
                // The allocator has counted each list block as used in full. These bytes are taken
                // off again below and replaced by the elements really in use, so that free
                // elements count as available instead.
                blockBytes += list->elementAllocator->getAllocTotalSize(b, 0);
            }
        }
        usedBytes += int64_t(list->totalNumElements - list->numFreeElements) * list->elementSize;
        freeBytes += int64_t(list->numFreeElements) * list->elementSize;
        if (list->free || list->top < list->blockEnd || list->freeBlocks) {
            stats.largestBlock = std::max<int64_t>(stats.largestBlock, list->elementSize);
        }
    }
    stats.available += freeBytes;
    stats.used += usedBytes - blockBytes;
    const int64_t serverAvailable = m_blockServer->getTotalAvailableMemory();
    // A server answer of -1 is not a byte count, so it is passed on as it is rather than added to.
    stats.totalAvailable = serverAvailable == -1 ? -1 : serverAvailable + stats.available;
}

void hkFreeListMemory::setMemoryHardLimit(int64_t bytes)
{
    MainLocked lock(*this);
    m_blockServer->setMemoryLimit(bytes);
    // The limit is read back, so the manager holds what the server now reports rather than the
    // number asked for.
    m_hardLimit = m_blockServer->getMemoryLimit();
}

int64_t hkFreeListMemory::getMemoryHardLimit()
{
    MainLocked lock(*this);
    return m_blockServer->getMemoryLimit();
}

void hkFreeListMemory::setMemorySoftLimit(int64_t bytes)
{
    MainLocked lock(*this);
    const int64_t serverLimit = m_blockServer->getMemoryLimit();
    // A soft limit above the server's limit is ignored without notice and the old one stays. A
    // server limit of 0 means there is none, so any value is taken.
    if (serverLimit == 0 || serverLimit >= bytes) {
        m_softLimit = bytes;
    }
}

void hkFreeListMemory::setLimitedMemoryListener(hkLimitedMemoryListener* l)
{
    MainLocked lock(*this);
    m_limitedMemoryListener = l;
}

bool hkFreeListMemory::hasMemoryAvailable(int size)
{
    // The soft limit goes before the hard one, and 0 for both means no limit.
    const int64_t limit = m_softLimit ? m_softLimit : m_hardLimit;
    if (limit == 0) {
        return true;
    }
    const int64_t used = m_largeBlockAllocator.getUsedBytes();
    if (size + used < limit) {
        return true;
    }
    int64_t reclaimable = 0;
    for (int i = 0; i < m_numFreeLists; ++i) {
        reclaimable += int64_t(m_freeLists[i]->numFreeElements) * m_freeLists[i]->elementSize;
    }
    // Reached only when the plain sum is too high, so the walk over the lists is often spared.
    // With limit 1000, used 900 and size 200 the sum fails at 1100, but 150 bytes of free elements
    // bring it to 950 and the answer is true.
    return used + size - reclaimable < limit;
}

bool hkFreeListMemory::isOk()
{
    MainLocked lock(*this);
    AllListsLocked lists(m_freeLists, m_numFreeLists);
    for (int i = 0; i < m_numFreeLists; ++i) {
        const hkFreeList* list = m_freeLists[i];
        // Each linked free element must be aligned, lie inside an active block that the allocator
        // recognises, and start on an element boundary. Elements of freeBlocks are not linked
        // here, so an element found outside the active blocks means a damaged list.
        for (void* e = list->free; e; e = *static_cast<void**>(e)) {
            const char* c = static_cast<const char*>(e);
            if ((reinterpret_cast<uintptr_t>(c) & uintptr_t(list->align - 1)) != 0) {
                return false;
            }
            bool inside = false;
            for (hkFreeList::Block* b = list->activeBlocks; b && !inside; b = b->next) {
                const char* first = list->firstElement(b);
                const char* end = first + size_t(b->numElements) * list->elementSize;
                if (c >= first && c < end) {
                    if (!list->elementAllocator->isValidAlloc(b) || (c - first) % list->elementSize != 0) {
                        return false;
                    }
                    inside = true;
                }
            }
            if (!inside) {
                return false;
            }
        }
    }
    return true;
}

hkResult hkFreeListMemory::walkMemory(MemoryWalkCallback callback, void* userData)
{
    if (!callback) {
        return HK_FAILURE;
    }
    {
        MainLocked lock(*this);
        // Chunks in the stash would otherwise be reported as in use, although no caller holds
        // them.
        releaseStash();
    }
    // addresses of every free-list block, sorted
    int numBlocks = 0;
    for (int i = 0; i < m_numFreeLists; ++i) {
        for (const hkFreeList::Block* b : {m_freeLists[i]->activeBlocks, m_freeLists[i]->freeBlocks}) {
            for (; b; b = b->next) {
                ++numBlocks;
            }
        }
    }
    const int arrayBytes = std::max(numBlocks, 1) * int(sizeof(void*));
    auto** blocks = static_cast<void**>(allocateChunk(arrayBytes, 1));
    if (!blocks) {
        return HK_FAILURE;
    }
    MainLocked lock(*this);
    AllListsLocked lists(m_freeLists, m_numFreeLists);
    int n = 0;
    for (int i = 0; i < m_numFreeLists; ++i) {
        for (hkFreeList::Block* b : {m_freeLists[i]->activeBlocks, m_freeLists[i]->freeBlocks}) {
            // The array was sized by the count above, and the test on n keeps the fill inside it
            // should a list have more blocks by now.
            for (; b && n < numBlocks; b = b->next) {
                blocks[n++] = b;
            }
        }
    }
    sortAddresses(blocks, n);
    hkLargeBlockAllocator::Iterator it;
    int cursor = 0;
    for (bool ok = m_largeBlockAllocator.iterateBegin(it); ok; ok = m_largeBlockAllocator.iterateNext(it)) {
        // Both the sorted blocks and the allocator's iteration are followed with a single cursor,
        // which relies on the iterator giving payloads in rising address order.
        while (cursor < n && static_cast<char*>(blocks[cursor]) < it.payload) {
            ++cursor;
        }
        const bool isListBlock = cursor < n && blocks[cursor] == it.payload;
        // List blocks are left out because their elements are reported one by one below, and the
        // walk's own array is left out as well. Pool 0 stands for chunks outside the lists; list i
        // is reported as pool i + 1.
        if (!isListBlock && it.payload != static_cast<void*>(blocks)) {
            callback(it.payload, int(it.getSize()), it.isInUse(), 0, userData);
        }
    }
    // Given back before the lists are walked: a small array is itself a list element and would
    // otherwise be reported as in use. The section and the list locks are already held by this
    // thread and are entered again.
    deallocateChunk(blocks, arrayBytes, 1);

    for (int i = 0; i < m_numFreeLists; ++i) {
        hkFreeList* list = m_freeLists[i];
        const int pool = i + 1;
        const int es = list->elementSize;
        for (hkFreeList::Block* b = list->freeBlocks; b; b = b->next) {
            char* first = list->firstElement(b);
            for (uint32_t k = 0; k < b->numElements; ++k) {
                callback(first + size_t(k) * es, es, false, pool, userData);
            }
        }
        int nb = 0;
        for (hkFreeList::Block* b = list->activeBlocks; b; b = b->next) {
            ++nb;
        }
        int nf = int((list->blockEnd - list->top) / es);
        for (void* e = list->free; e; e = *static_cast<void**>(e)) {
            ++nf;
        }
        if (nb == 0) {
            continue;
        }
        // These arrays come from the large-block allocator rather than allocateChunk, which could
        // take an element from the very list being walked. They are allocated after the chunk
        // walk, so they do not show up in it.
        auto** active = static_cast<void**>(m_largeBlockAllocator.allocate(nb * int(sizeof(void*))));
        auto** freeElems = static_cast<void**>(m_largeBlockAllocator.allocate(std::max(nf, 1) * int(sizeof(void*))));
        if (active && freeElems) {
            int a = 0;
            for (hkFreeList::Block* b = list->activeBlocks; b; b = b->next) {
                active[a++] = b;
            }
            int f = 0;
            for (void* e = list->free; e; e = *static_cast<void**>(e)) {
                freeElems[f++] = e;
            }
            for (char* e = list->top; e < list->blockEnd; e += es) {
                freeElems[f++] = e;
            }
            sortAddresses(active, a);
            sortAddresses(freeElems, f);
            int fc = 0;
            for (int k = 0; k < a; ++k) {
                auto* b = static_cast<hkFreeList::Block*>(active[k]);
                char* first = list->firstElement(b);
                for (uint32_t e = 0; e < b->numElements; ++e) {
                    char* el = first + size_t(e) * es;
                    // Blocks and free elements are both in address order, so fc only moves forward
                    // and one pass over freeElems serves all blocks of the list. An element is in
                    // use when it is not found there.
                    while (fc < f && static_cast<char*>(freeElems[fc]) < el) {
                        ++fc;
                    }
                    const bool isFree = fc < f && freeElems[fc] == el;
                    callback(el, es, !isFree, pool, userData);
                }
            }
        }
        m_largeBlockAllocator.free(active);
        m_largeBlockAllocator.free(freeElems);
    }
    return HK_SUCCESS;
}

// ---- listener part ----

void hkFreeListMemory::cannotAllocate(int size)
{
    // The listener is told first, so whatever it gives back to this manager is already there for
    // the collection that follows.
    if (m_limitedMemoryListener) {
        m_limitedMemoryListener->cannotAllocate(this, size);
    }
    // May run while the allocator is busy with a request, with the section and perhaps one list
    // lock held by this thread. Both are entered again inside, so the two kinds of lock have to
    // allow nested entry.
    garbageCollect();
}

void hkFreeListMemory::allocationFailed(int size)
{
    if (m_limitedMemoryListener) {
        m_limitedMemoryListener->allocationFailed(this, size);
    }
}
