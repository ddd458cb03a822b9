/*
 * Hands out large chunks from pages obtained from a block server, and merges freed chunks with
 * free neighbours through size and in-use tags stored in the heap itself. An allocation searches
 * the size-ordered tree bins first, then cuts from the top chunk, then adds or grows a page,
 * giving the listener a chance to release memory before it fails. One free chunk at the end of a
 * page may be the top; it is kept out of the bins. Its closing tags are brought up to date lazily,
 * so code that walks pages calls completeTop first. Nothing here locks, so callers must serialise
 * access.
 */
#include "physics/base/memory/hkLargeBlockAllocator.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "physics/base/memory/hkMemoryBlockServer.h"

// Boundary tag in front of each payload. The low bits of head are flags, free for that use because
// chunk sizes are multiples of 16. prevFoot may be relied on only while PINUSE in head is clear,
// that is, while the chunk before is free.
struct hkLargeBlockAllocator::Chunk {
    uint64_t prevFoot;
    uint64_t head;
};

// Overlays a free chunk, so the links occupy what was payload while the chunk was in use. The
// first two fields must stay laid out as in Chunk. The bin number is kept in index so that
// unlinking can find the root without the size.
struct hkLargeBlockAllocator::TreeChunk {
    uint64_t prevFoot;
    uint64_t head;
    TreeChunk* fd; // ring of chunks of the same size
    TreeChunk* bk;
    TreeChunk* child[2];
    TreeChunk* parent; // null for the root and for ring members that are not trie nodes
    uint32_t index;
};

// Header at the start of each server block. Pages form a ring in address order through the
// sentinel, and chunks fill start up to end - 16 without gaps.
struct hkLargeBlockAllocator::Page {
    Page* prev;
    Page* next;
    uint64_t zero;
    int64_t blockSize;
    char* start; // first chunk
    char* end;   // the fence chunk is at end - 16
};


namespace {

inline uint32_t chunkSize(const void* c)
{
    return static_cast<uint32_t>(static_cast<const uint64_t*>(c)[1]) & ~uint32_t(hkLargeBlockAllocator::FLAG_BITS);
}
inline uint64_t& headOf(void* c)
{
    return static_cast<uint64_t*>(c)[1];
}
inline uint64_t& prevFootOf(void* c)
{
    return static_cast<uint64_t*>(c)[0];
}
// x must not be zero, since __builtin_clz is undefined there. Callers ensure it: getTreeIndex
// passes at least 1, and the statistics test their mask first.
inline int highestBit(uint32_t x)
{
    return 31 - __builtin_clz(x);
}
// Shift that brings the first size bit not already fixed by the bin to bit 31. Bin 2 holds 512 to
// 767, so bits 9 and 8 are settled; the shift of 24 puts bit 7 on top. Bin 31 is open-ended, so
// there all bits count.
inline int leftShiftForTreeIndex(int i)
{
    return i == 31 ? 0 : 25 - (i >> 1);
}
} // namespace

hkLargeBlockAllocator::hkLargeBlockAllocator(hkMemoryBlockServer* server, hkLargeBlockLimitedMemoryListener* listener)
    : m_limitedMemoryListener(listener), m_blockServer(server)
{
    static_assert(sizeof(Page) <= sizeof(m_sentinelStorage), "sentinel page fits");
    // Without a real top, m_top points at this dummy, whose size is 0 and whose flags say in use.
    // Reading its head is therefore harmless, and a zero m_topSize makes every attempt to split it
    // fail.
    m_dummy[0] = 0;
    m_dummy[1] = PINUSE | CINUSE;
    m_top = reinterpret_cast<char*>(m_dummy);
    m_sentinel = new (m_sentinelStorage) Page{};
    m_sentinel->prev = m_sentinel->next = m_sentinel;
}

hkLargeBlockAllocator::~hkLargeBlockAllocator()
{
    Page* p = m_sentinel->next;
    while (p != m_sentinel) {
        // The link lives inside the block being released, so it must be read before the free.
        Page* next = p->next;
        m_blockServer->free(p, p->blockSize);
        p = next;
    }
    m_sentinel->prev = m_sentinel->next = m_sentinel;
    std::fill(std::begin(m_treeBins), std::end(m_treeBins), nullptr);
    m_treemap = 0;
    clearTop();
    m_usedBytes = 0;
}

// Two bins per power of two, selected by the bit below the highest one. For 768, x is 3 and k is
// 1, and bit 8 is set, giving bin 3; 512 gives bin 2. Sizes below 256 all share bin 0, and sizes
// above 0xFFFFFF join bin 31.
int hkLargeBlockAllocator::getTreeIndex(uint32_t s)
{
    if (s < 256) {
        return 0;
    }
    if (s > 0xFFFFFF) {
        return 31;
    }
    const uint32_t x = s >> 8;
    const int k = highestBit(x);
    return 2 * k + int((s >> (k + 7)) & 1);
}

// Adds 16 bytes for the tag and rounds up to 16: a request of 100 gives 131 & ~15 = 128, raised to
// MIN_CHUNK if that is larger. A result of 0 means the request is refused; a request of 0 bytes
// still gets a chunk.
uint32_t hkLargeBlockAllocator::getChunkSizeFor(int size)
{
    if (size < 0 || size > 0x7FFFFF00) {
        return 0;
    }
    const uint32_t nb = (uint32_t(size) + 31) & ~uint32_t(15);
    return nb < MIN_CHUNK ? uint32_t(MIN_CHUNK) : nb;
}

bool hkLargeBlockAllocator::hasTop() const
{
    return m_top != reinterpret_cast<const char*>(m_dummy);
}

void hkLargeBlockAllocator::clearTop()
{
    m_top = reinterpret_cast<char*>(m_dummy);
    m_topSize = 0;
}

// splitTop moves the top's start without touching the fence behind it, so the foot there goes
// stale. This rewrites the foot and clears the fence's PINUSE, which makes the top look like any
// other free chunk to a walk or to a later merge.
void hkLargeBlockAllocator::completeTop()
{
    if (hasTop()) {
        headOf(m_top) = m_topSize | PINUSE;
        char* fence = m_top + m_topSize;
        prevFootOf(fence) = m_topSize;
        headOf(fence) &= ~uint64_t(PINUSE);
    }
}

int64_t hkLargeBlockAllocator::pageOverhead() const
{
    // the page header, its alignment, the fence and room for a top remainder
    return int64_t(MIN_CHUNK) + int64_t(sizeof(Page)) + 16 + 16;
}

// ---- tree bins ----

void hkLargeBlockAllocator::insertChunk(TreeChunk* x, uint32_t size)
{
    const int idx = getTreeIndex(size);
    x->index = uint32_t(idx);
    x->child[0] = x->child[1] = nullptr;
    x->parent = nullptr;
    // The root pointer of a bin is meaningful only together with its treemap bit, and both change
    // together here and in unlinkChunk.
    if (!(m_treemap & (1u << idx))) {
        m_treemap |= 1u << idx;
        m_treeBins[idx] = x;
        x->fd = x->bk = x;
        return;
    }
    TreeChunk* t = m_treeBins[idx];
    uint32_t k = size << leftShiftForTreeIndex(idx);
    for (;;) {
        // Every node on the path holds a size of its own, so the walk either meets an equal size
        // and joins its ring, or consumes one size bit per level until it finds an empty child
        // slot.
        if (chunkSize(t) != size) {
            TreeChunk** c = &t->child[(k >> 31) & 1];
            k <<= 1;
            if (*c) {
                t = *c;
            } else {
                *c = x;
                x->parent = t;
                x->fd = x->bk = x;
                return;
            }
        } else {
            // joins the ring of equal sizes as a non-trie member
            TreeChunk* f = t->fd;
            t->fd = x;
            f->bk = x;
            x->fd = f;
            x->bk = t;
            x->parent = nullptr;
            return;
        }
    }
}

// Takes a free chunk out of its bin. A ring member that is not a trie node just leaves the ring; a
// trie node is replaced by a ring neighbour or, lacking one, by a leaf from below it, which then
// inherits its parent and children.
void hkLargeBlockAllocator::unlinkChunk(TreeChunk* x)
{
    // A root has a null parent just like a plain ring member, so only the comparison with the bin
    // tells them apart.
    const bool isRoot = m_treeBins[x->index] == x;
    const bool isTrieNode = isRoot || x->parent != nullptr;
    TreeChunk* r;
    if (x->bk != x) {
        TreeChunk* f = x->fd;
        r = x->bk;
        f->bk = r;
        r->fd = f;
        if (!isTrieNode) {
            return;
        }
    } else {
        // Any descendant may move up, because its size shares the bits that lead to x. Taking a
        // leaf means that no other subtree has to be rearranged; rp remembers the slot that must
        // be emptied.
        TreeChunk** rp = &x->child[1];
        r = *rp;
        if (!r) {
            rp = &x->child[0];
            r = *rp;
        }
        if (r) {
            // the rightmost-deepest descendant takes x's place
            for (;;) {
                TreeChunk** cp = &r->child[1];
                if (!*cp) {
                    cp = &r->child[0];
                }
                if (!*cp) {
                    break;
                }
                rp = cp;
                r = *cp;
            }
            *rp = nullptr;
        }
    }
    TreeChunk* xp = x->parent;
    if (isRoot) {
        m_treeBins[x->index] = r;
        if (!r) {
            m_treemap &= ~(1u << x->index);
        }
    } else if (xp->child[0] == x) {
        xp->child[0] = r;
    } else {
        xp->child[1] = r;
    }
    if (r) {
        r->parent = isRoot ? nullptr : xp;
        for (int i = 0; i < 2; ++i) {
            TreeChunk* c = x->child[i];
            r->child[i] = (c == r) ? nullptr : c;
            if (r->child[i]) {
                r->child[i]->parent = r;
            }
        }
    }
}

void* hkLargeBlockAllocator::allocateFromTree(uint32_t nb)
{
    TreeChunk* v = nullptr;
    // Starting at 2^32 - nb rejects chunks that are too small without a separate test. With nb
    // 512, a chunk of 480 wraps to 0xFFFFFFE0, not below the initial 0xFFFFFE00, while a chunk of
    // 640 gives 128 and is accepted.
    uint32_t rsize = uint32_t(0) - nb;
    const int idx = getTreeIndex(nb);
    TreeChunk* t = m_treeBins[idx];
    if (t) {
        uint32_t sizebits = nb << leftShiftForTreeIndex(idx);
        TreeChunk* rst = nullptr; // deepest right subtree not taken
        for (;;) {
            const uint32_t trem = chunkSize(t) - nb;
            if (trem < rsize) {
                v = t;
                rsize = trem;
                if (rsize == 0) {
                    break;
                }
            }
            TreeChunk* rt = t->child[1];
            t = t->child[(sizebits >> 31) & 1];
            // When the path follows a 0 bit, the right subtree beside it holds larger sizes. The
            // last one passed is the closest above nb, so it is searched if the path runs out.
            if (rt && rt != t) {
                rst = rt;
            }
            if (!t) {
                t = rst;
                break;
            }
            sizebits <<= 1;
        }
        if (rsize == 0) {
            t = nullptr;
        }
    }
    if (!t && !v) {
        // Clears bins 0 to idx: for idx 2, (2 << 2) - 1 is 7. Whatever remains holds only chunks
        // large enough, and the lowest set bit names the bin with the smallest of them.
        const uint32_t above = idx >= 31 ? 0 : (m_treemap & ~((2u << idx) - 1));
        if (above) {
            t = m_treeBins[__builtin_ctz(above)];
        }
    }
    while (t) {
        const uint32_t trem = chunkSize(t) - nb;
        if (trem < rsize) {
            rsize = trem;
            v = t;
        }
        // Preferring the left child leads to the smallest size of the subtree, since left means a
        // 0 in the next size bit. A node can be smaller than its descendants, so each one on the
        // way is compared.
        t = t->child[0] ? t->child[0] : t->child[1];
    }
    if (!v) {
        return nullptr;
    }
    unlinkChunk(v);
    char* c = reinterpret_cast<char*>(v);
    // Remainders of 255 bytes or less stay with the allocation. For nb 512, a chunk of 704 is
    // handed out whole, while one of 800 returns 288 bytes to the bins. PINUSE can be set outright
    // because a free chunk never follows another free one.
    if (rsize > 255) {
        headOf(c) = nb | PINUSE | CINUSE;
        char* rem = c + nb;
        headOf(rem) = rsize | PINUSE;
        prevFootOf(rem + rsize) = rsize;
        insertChunk(reinterpret_cast<TreeChunk*>(rem), rsize);
        m_usedBytes += nb;
    } else {
        const uint32_t whole = nb + rsize;
        headOf(c) = whole | PINUSE | CINUSE;
        // The chunk behind had PINUSE clear because this one was free. In the split case it stays
        // clear, as the free remainder now precedes it.
        headOf(c + whole) |= PINUSE;
        m_usedBytes += whole;
    }
    return c + HEADER;
}

// The caller must have checked that more than MIN_CHUNK bytes remain, so the top never shrinks to
// nothing. The fence's foot is left for completeTop.
void* hkLargeBlockAllocator::splitTop(uint32_t nb)
{
    char* c = m_top;
    headOf(c) = nb | PINUSE | CINUSE;
    m_topSize -= nb;
    m_top = c + nb;
    prevFootOf(m_top) = nb;
    headOf(m_top) = m_topSize | PINUSE;
    m_usedBytes += nb;
    return c + HEADER;
}

void* hkLargeBlockAllocator::tryAllocate(uint32_t nb)
{
    if (m_treemap) {
        if (void* p = allocateFromTree(nb)) {
            return p;
        }
    }
    if (uint64_t(nb) + MIN_CHUNK < m_topSize) {
        return splitTop(nb);
    }
    return nullptr;
}

// ---- pages ----

void hkLargeBlockAllocator::writeFences()
{
    for (Page* p = m_sentinel->next; p != m_sentinel; p = p->next) {
        char* fence = p->end - 16;
        const uint64_t pinuse = headOf(fence) & PINUSE;
        const uint64_t dist = (p->next != m_sentinel) ? uint64_t(p->next->start - p->end + 16) : 0;
        headOf(fence) = dist | CINUSE | pinuse;
    }
}

bool hkLargeBlockAllocator::addPage(uint32_t nb)
{
    // The overhead covers the strict comparison in allocate: if the server gives exactly this size
    // on a 16-byte boundary, the new top is nb + MIN_CHUNK + 16 bytes, enough for the split.
    const int64_t want = m_blockServer->recommendSize(int64_t(nb) + pageOverhead());
    int64_t actual = 0;
    void* block = m_blockServer->allocate(want, actual);
    if (!block) {
        return false;
    }
    Page* page = static_cast<Page*>(block);
    page->zero = 0;
    page->blockSize = actual;
    page->start = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(block) + sizeof(Page) + 15) & ~uintptr_t(15));
    page->end = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(block) + uint64_t(actual)) & ~uintptr_t(15));
    // link in address order
    Page* after = m_sentinel;
    while (after->next != m_sentinel && after->next < page) {
        after = after->next;
    }
    page->prev = after;
    page->next = after->next;
    after->next->prev = page;
    after->next = page;

    // Only one top exists, so the old one moves to the bins before it is replaced. Its tags must
    // be completed first, because merging and unlinking will now depend on them.
    if (hasTop()) {
        completeTop();
        insertChunk(reinterpret_cast<TreeChunk*>(m_top), m_topSize);
    }
    m_top = page->start;
    m_topSize = uint32_t(page->end - page->start - 16);
    headOf(m_top) = m_topSize | PINUSE;
    char* fence = page->end - 16;
    prevFootOf(fence) = m_topSize;
    headOf(fence) = CINUSE;
    writeFences();
    return true;
}

// Extends the only page at its end. The page header and all chunks keep their addresses, so this
// works only when the server resizes the block in place; a refusal or no growth leaves the heap
// unchanged.
bool hkLargeBlockAllocator::growSinglePage(uint32_t nb)
{
    Page* page = m_sentinel->next;
    if (page == m_sentinel || page->next != m_sentinel) {
        return false;
    }
    int64_t newSize = 0;
    if (!m_blockServer->resize(page, page->blockSize, page->blockSize + nb, newSize) || newSize <= page->blockSize) {
        return false;
    }
    char* oldFence = page->end - 16;
    char* newEnd = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(page) + uint64_t(newSize)) & ~uintptr_t(15));
    page->blockSize = newSize;
    char* topStart;
    if (hasTop()) {
        topStart = m_top; // the top is always the page's last chunk here
    } else if (!(headOf(oldFence) & PINUSE)) {
        // the page's last chunk is free: it joins the growth
        topStart = oldFence - prevFootOf(oldFence);
        unlinkChunk(reinterpret_cast<TreeChunk*>(topStart));
    } else {
        // The last chunk is in use, so the new top begins right behind it and absorbs the 16 bytes
        // of the old fence.
        topStart = oldFence;
    }
    page->end = newEnd;
    m_top = topStart;
    m_topSize = uint32_t(newEnd - 16 - topStart);
    headOf(m_top) = m_topSize | PINUSE;
    char* fence = newEnd - 16;
    prevFootOf(fence) = m_topSize;
    headOf(fence) = CINUSE;
    return true;
}

void* hkLargeBlockAllocator::allocate(int size)
{
    const uint32_t nb = getChunkSizeFor(size);
    if (nb == 0) {
        return nullptr;
    }
    if (void* p = tryAllocate(nb)) {
        return p;
    }
    const bool single = m_blockServer->isSingleBlockServer() && m_sentinel->next != m_sentinel;
    if (single) {
        // one page only: it grows in place, or the request fails
        if (!growSinglePage(nb)) {
            if (!m_limitedMemoryListener) {
                return nullptr;
            }
            // The listener may free chunks into this allocator during the call, so the heap has to
            // be consistent here. That is also why the existing chunks are tried again before the
            // server is asked a second time.
            m_limitedMemoryListener->cannotAllocate(int(nb));
            if (void* p = tryAllocate(nb)) {
                return p;
            }
            if (!growSinglePage(nb)) {
                m_limitedMemoryListener->allocationFailed(int(nb));
                return nullptr;
            }
        }
    } else if (!addPage(nb)) {
        if (!m_limitedMemoryListener) {
            return nullptr;
        }
        m_limitedMemoryListener->cannotAllocate(int(nb));
        if (void* p = tryAllocate(nb)) {
            return p;
        }
        if (!addPage(nb)) {
            m_limitedMemoryListener->allocationFailed(int(nb));
            return nullptr;
        }
    }
    if (uint64_t(nb) + MIN_CHUNK < m_topSize) {
        return splitTop(nb);
    }
    return tryAllocate(nb);
}

// Merges with the free neighbours on both sides before filing the chunk, so two free chunks never
// lie side by side. Merging cannot leave the page: its first chunk always carries PINUSE and its
// fence always carries CINUSE.
void hkLargeBlockAllocator::free(void* payload)
{
    if (!payload) {
        return;
    }
    char* c = static_cast<char*>(payload) - HEADER;
    uint32_t size = chunkSize(c);
    m_usedBytes -= size;
    if (!(headOf(c) & PINUSE)) {
        const uint32_t prevSize = uint32_t(prevFootOf(c));
        char* prev = c - prevSize;
        unlinkChunk(reinterpret_cast<TreeChunk*>(prev));
        c = prev;
        size += prevSize;
    }
    char* next = c + size;
    if (headOf(next) & CINUSE) {
        headOf(next) &= ~uint64_t(PINUSE);
    } else if (next == m_top) {
        // The top is not in a bin, so it grows downwards by moving its start, with nothing to
        // unlink or insert.
        m_top = c;
        m_topSize += size;
        headOf(m_top) = m_topSize | PINUSE;
        return;
    } else {
        const uint32_t nextSize = chunkSize(next);
        unlinkChunk(reinterpret_cast<TreeChunk*>(next));
        size += nextSize;
    }
    headOf(c) = size | PINUSE;
    prevFootOf(c + size) = size;
    insertChunk(reinterpret_cast<TreeChunk*>(c), size);
}

hkLargeBlockAllocator::Page* hkLargeBlockAllocator::findPage(const void* address)
{
    const char* a = static_cast<const char*>(address);
    for (Page* p = m_sentinel->next; p != m_sentinel; p = p->next) {
        if (a >= p->start && a < p->end - 16) {
            return p;
        }
    }
    return nullptr;
}

// Walks the page from its first chunk and accepts the address only if a chunk in use starts
// exactly there. The tag before the pointer is not read until the walk reaches it, so arbitrary
// addresses can be asked about, at a cost linear in the page's chunks.
bool hkLargeBlockAllocator::isValidAlloc(const void* payload)
{
    if (!payload || (reinterpret_cast<uintptr_t>(payload) & 15) != 0) {
        return false;
    }
    const char* c = static_cast<const char*>(payload) - HEADER;
    Page* page = findPage(c);
    if (!page) {
        return false;
    }
    completeTop();
    for (char* w = page->start; w < page->end - 16;) {
        const uint32_t s = chunkSize(w);
        if (w == c) {
            return (headOf(w) & CINUSE) != 0;
        }
        if (s == 0) {
            return false;
        }
        w += s;
    }
    return false;
}

int hkLargeBlockAllocator::getAllocSize(const void* payload, int)
{
    return int(chunkSize(static_cast<const char*>(payload) - HEADER)) - HEADER;
}

int hkLargeBlockAllocator::getAllocTotalSize(const void* payload, int)
{
    return int(chunkSize(static_cast<const char*>(payload) - HEADER));
}

// Puts 16 bytes in front of the result to record its source: 1 for this heap, 0 for the server's
// critical memory. The listener is detached during the attempt so that it gets no callbacks. For
// sizes near the int limit, the rounded n turns negative and the request is refused.
void* hkLargeBlockAllocator::criticalAlloc(int size)
{
    const int n = int((int64_t(size) + 31) & ~int64_t(15));
    if (size < 0 || n < size) {
        return nullptr;
    }
    hkLargeBlockLimitedMemoryListener* saved = m_limitedMemoryListener;
    m_limitedMemoryListener = nullptr;
    char* p = static_cast<char*>(allocate(n));
    m_limitedMemoryListener = saved;
    if (p) {
        *reinterpret_cast<uint64_t*>(p) = 1;
        return p + 16;
    }
    p = static_cast<char*>(m_blockServer->criticalAlloc(n));
    if (!p) {
        return nullptr;
    }
    *reinterpret_cast<uint64_t*>(p) = 0;
    return p + 16;
}

void hkLargeBlockAllocator::criticalFree(void* payload, int size)
{
    if (!payload) {
        return;
    }
    char* p = static_cast<char*>(payload) - 16;
    if (*reinterpret_cast<uint64_t*>(p) == 1) {
        free(p);
    } else {
        // The server gets the same rounded size as in criticalAlloc, so size must be the one
        // requested there: 100 becomes 128 both times.
        m_blockServer->criticalFree(p, (int64_t(size) + 31) & ~int64_t(15));
    }
}

// Returns wholly free pages to the server, then either picks a new top or, with a single-block
// server, trims the remaining page.
void hkLargeBlockAllocator::garbageCollect()
{
    completeTop();
    Page* p = m_sentinel->next;
    while (p != m_sentinel) {
        Page* next = p->next;
        char* first = p->start;
        const bool firstFree = !(headOf(first) & CINUSE);
        // A page is empty when its first chunk is free and reaches the fence, since free
        // neighbours are always merged. That chunk is either the top or in a bin, and must be
        // detached before its memory goes.
        if (firstFree && first + chunkSize(first) == p->end - 16) {
            if (first == m_top) {
                clearTop();
            } else {
                unlinkChunk(reinterpret_cast<TreeChunk*>(first));
            }
            p->prev->next = p->next;
            p->next->prev = p->prev;
            m_blockServer->free(p, p->blockSize);
        }
        p = next;
    }
    if (m_sentinel->next == m_sentinel) {
        clearTop();
        return;
    }
    writeFences();
    if (!m_blockServer->isSingleBlockServer()) {
        if (hasTop()) {
            completeTop();
            insertChunk(reinterpret_cast<TreeChunk*>(m_top), m_topSize);
            clearTop();
        }
        char* best = nullptr;
        uint32_t bestSize = 0;
        for (Page* q = m_sentinel->next; q != m_sentinel; q = q->next) {
            char* fence = q->end - 16;
            // Only a chunk directly before a fence can serve as top, and the foot in the fence is
            // valid only while PINUSE is clear. The largest such chunk wins; if there is none, the
            // heap goes on without a top.
            if (!(headOf(fence) & PINUSE)) {
                const uint32_t s = uint32_t(prevFootOf(fence));
                if (s > bestSize) {
                    bestSize = s;
                    best = fence - s;
                }
            }
        }
        if (best) {
            unlinkChunk(reinterpret_cast<TreeChunk*>(best));
            m_top = best;
            m_topSize = bestSize;
            headOf(m_top) = m_topSize | PINUSE;
        }
    } else if (hasTop() && m_topSize > 32767) {
        // shrink the single page to the used part plus room for a small top
        Page* page = m_sentinel->next;
        // The 288 bytes cover the 16-byte fence and a top of 272 bytes when the server shrinks to
        // exactly this size.
        const int64_t wanted = int64_t(m_top - reinterpret_cast<char*>(page)) + 288;
        int64_t newSize = 0;
        if (m_blockServer->resize(page, page->blockSize, wanted, newSize) && newSize >= wanted &&
            newSize < page->blockSize) {
            page->blockSize = newSize;
            page->end = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(page) + uint64_t(newSize)) & ~uintptr_t(15));
            m_topSize = uint32_t(page->end - 16 - m_top);
            headOf(m_top) = m_topSize | PINUSE;
            char* fence = page->end - 16;
            prevFootOf(fence) = m_topSize;
            headOf(fence) = CINUSE;
        }
    }
}

void hkLargeBlockAllocator::calculateStatistics(hkMemoryStatistics& stats)
{
    int64_t allocated = 0;
    for (Page* p = m_sentinel->next; p != m_sentinel; p = p->next) {
        allocated += p->blockSize;
    }
    stats.allocated = allocated;
    stats.used = m_usedBytes;
    // Page headers, fences and chunk tags are part of these figures: allocated sums whole blocks,
    // and used sums whole chunks, so not all of the difference can be handed out.
    stats.available = allocated - m_usedBytes;
    stats.totalAvailable = 0;
    uint32_t largest = m_topSize;
    const int topIdx = getTreeIndex(m_topSize);
    // Bins below the top's own cannot hold anything larger than the top. In the highest remaining
    // bin, going right where possible leads to the largest sizes, and nodes on the way are
    // compared too.
    const uint32_t candidates = m_treemap & ~((1u << topIdx) - 1);
    if (candidates) {
        TreeChunk* t = m_treeBins[highestBit(candidates)];
        while (t) {
            largest = std::max(largest, chunkSize(t));
            t = t->child[1] ? t->child[1] : t->child[0];
        }
    }
    stats.largestBlock = largest;
}

int hkLargeBlockAllocator::getNumPages() const
{
    int n = 0;
    for (Page* p = m_sentinel->next; p != m_sentinel; p = p->next) {
        ++n;
    }
    return n;
}

bool hkLargeBlockAllocator::iterateBegin(Iterator& it)
{
    completeTop();
    Page* p = m_sentinel->next;
    if (p == m_sentinel) {
        return false;
    }
    it.page = p;
    it.chunk = p->start;
    it.payload = it.chunk + HEADER;
    it.head = uint32_t(headOf(it.chunk));
    return true;
}

// Steps by the size in the copied head and moves to the next page at the fence. Free chunks and
// the top are visited as well, so callers filter with isInUse.
bool hkLargeBlockAllocator::iterateNext(Iterator& it)
{
    Page* p = static_cast<Page*>(it.page);
    char* next = it.chunk + it.getSize();
    if (next >= p->end - 16 || it.getSize() == 0) {
        p = p->next;
        if (p == m_sentinel) {
            return false;
        }
        next = p->start;
    }
    it.page = p;
    it.chunk = next;
    it.payload = next + HEADER;
    it.head = uint32_t(headOf(next));
    return true;
}

int64_t hkLargeBlockAllocator::calculateUsedMemory()
{
    int64_t used = 0;
    Iterator it;
    for (bool ok = iterateBegin(it); ok; ok = iterateNext(it)) {
        if (it.isInUse()) {
            used += it.getSize();
        }
    }
    return used;
}

// The size passed to f is the chunk's capacity, which can exceed what was requested because of
// rounding or an unsplit remainder.
void hkLargeBlockAllocator::forAllAllocations(void (*f)(void*, int, void*), void* userData)
{
    Iterator it;
    for (bool ok = iterateBegin(it); ok; ok = iterateNext(it)) {
        if (it.isInUse()) {
            f(it.payload, int(it.getSize()) - HEADER, userData);
        }
    }
}

// Checks that chunks tile each page, that each PINUSE matches the state of the chunk before, that
// free chunks have a correct foot and no free neighbour, and that the chunks in use add up to
// m_usedBytes. The bins are not read.
bool hkLargeBlockAllocator::checkHeap()
{
    completeTop();
    int64_t used = 0;
    for (Page* p = m_sentinel->next; p != m_sentinel; p = p->next) {
        char* c = p->start;
        bool prevInUse = true;
        while (c < p->end - 16) {
            const uint32_t s = chunkSize(c);
            if (s < MIN_CHUNK || (s & 15) != 0) {
                return false;
            }
            if (bool(headOf(c) & PINUSE) != prevInUse) {
                return false;
            }
            const bool inUse = (headOf(c) & CINUSE) != 0;
            if (!inUse) {
                if (!prevInUse) {
                    return false; // two free neighbours were not merged
                }
                if (prevFootOf(c + s) != s) {
                    return false;
                }
            } else {
                used += s;
            }
            prevInUse = inUse;
            c += s;
        }
        // The walk must land exactly on the fence, whose PINUSE has to describe the last chunk;
        // for the top, completeTop has just set it.
        if (c != p->end - 16 || bool(headOf(c) & PINUSE) != prevInUse) {
            return false;
        }
    }
    return used == m_usedBytes;
}
