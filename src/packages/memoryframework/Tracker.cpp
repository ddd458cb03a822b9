/*
 * Records blocks as they are allocated and uses the records for lookups, dumps, reports and guard
 * checks. TrackAllocation packs a block's details into a node of a hash table, UntrackAllocation
 * takes it out, and lookups decode it under one bucket lock. Dumps hold every bucket lock from
 * BeginTrackedIteration to EndTrackedIteration, so that thread must not track, untrack or look up
 * a block in between. The allocation log is a separate text stream with its own lock, but it draws
 * on the same sequence counter. Fatal reports flush the log, dump the table and stop.
 */
#include "packages/memoryframework/Tracker.h"

#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "packages/memoryframework/Category.h"
#include "packages/memoryframework/Diagnostics.h"
#include "packages/memoryframework/MemoryFramework.h"

namespace MemoryFramework {

namespace {

// Tracker node: the block address, the next node of its bucket, the record's length and tails,
// then the record bytes.
struct Node {
    uintptr_t address;
    Node* next;
    // Bytes of the record in use, tails included. The node is allocated with kNodeHead + length
    // bytes, so the array of one element below runs on past the end of the struct.
    uint32_t length;
    // The snapshot and call stack flags in force when the record was written. Decode goes by these
    // and not by the category, so a later change of the category's flags cannot shift the layout
    // of old records.
    uint32_t tails;
    unsigned char record[1];
};
// With 8-byte pointers the head is 8 + 8 + 4 + 4 = 24 bytes, so a compact record without tails
// makes a node of 36 bytes.
constexpr size_t kNodeHead = offsetof(Node, record);
constexpr size_t kCompactLength = 12;
constexpr size_t kExtendedHead = 10;
constexpr size_t kMaxNameLength = 255;
// Upper bound of one record: extended head, longest name with its terminator, a long sequence
// number and the stack. TrackAllocation builds the record in a stack buffer of this size, so a new
// field or tail has to be added here as well.
constexpr size_t kMaxRecordLength = kExtendedHead + kMaxNameLength + 1 + 8 + sizeof(uintptr_t) * kTrackedStackDepth;

// The records live in a hash table keyed by block address, so recording, finding and removing
// a block cost the same however many blocks are live. The table starts in the tracker itself
// and doubles (its memory from the debug category) when it holds twice as many records as
// buckets. Bucket b is guarded by lock b mod kTrackerLocks; since the bucket count is a power
// of two of at least kTrackerLocks, an address keeps its lock when the table grows, and growing
// takes every lock. Address order, which dumps and reports use, is made when an iteration
// begins.
constexpr size_t kInitialBuckets = 4096;
static_assert((kInitialBuckets & (kInitialBuckets - 1)) == 0 && kInitialBuckets >= kTrackerLocks &&
                  kTrackerLocks > 0 && (kTrackerLocks & (kTrackerLocks - 1)) == 0,
              "bucket and lock counts must be powers of two with at least one bucket per lock");

struct TrackerState {
    std::atomic<bool> enabled{false};
    Category* debugCategory = nullptr;
    Node** table = initialTable;           // guarded: read under any bucket lock, changed under all
    // Bucket count minus one. It has to change together with the table, under all locks, because
    // buckets are picked with hash & mask.
    size_t mask = kInitialBuckets - 1;
    std::atomic<size_t> count{0};          // records in the table
    std::atomic<size_t> growAt{2 * kInitialBuckets}; // record count that makes the table grow
    Node* initialTable[kInitialBuckets] = {};
    std::mutex locks[kTrackerLocks];
    // Iteration: every record in one list in ascending address order while the locks are held.
    Node* ordered = nullptr;
    // The next record to hand out. The head of the list stays in ordered, so EndTrackedIteration
    // can put back every record even when the walk was left early.
    Node* cursor = nullptr;
    uint64_t lowest = 0;
    uint64_t highest = kNoSequenceLimit;
    // Holds the name of the current record, so a name from NextTrackedAllocation lasts until the
    // next call.
    char iterationName[kMaxNameLength + 1] = {};
};

struct LogState {
    std::recursive_mutex lock;
    FILE* file = nullptr;
    // One bit per category index, 0 to 127.
    uint64_t mask[2] = {};
    bool on = false;
    // Shared by snapshot records and log lines. TrackAllocation uses the value and then adds one,
    // so its first number is 0; LogAllocation adds one first, so its first number is 1.
    uint64_t sequence = 0;
    char title[64] = {};
    char configuration[64] = {};
    char timestamp[64] = {};
    char description[256] = {};
};

TrackerState& Tracker()
{
    static TrackerState state;
    return state;
}

LogState& Log()
{
    static LogState state;
    return state;
}

// Mixes every bit of the address into the low bits, which choose the bucket and its lock.
inline size_t HashOf(uintptr_t address)
{
    // The low three bits are dropped, so addresses that differ only there share a bucket. Lookups
    // compare the full address, which tells them apart.
    uint64_t x = address >> 3;
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    return static_cast<size_t>(x);
}

// Example: hash 5000 falls in bucket 904 of 4096, and in bucket 5000 once there are 8192. The two
// differ by 4096, a multiple of kTrackerLocks, so both belong to the same lock.
inline std::mutex& LockOf(TrackerState& t, size_t hash) { return t.locks[hash & (kTrackerLocks - 1)]; }

void LockAll(TrackerState& t)
{
    // The fixed ascending order keeps two threads that both want every lock from waiting for each
    // other.
    for (auto& m : t.locks)
        m.lock();
}

void UnlockAll(TrackerState& t)
{
    for (unsigned i = kTrackerLocks; i > 0; --i)
        t.locks[i - 1].unlock();
}

// Auto-validation checks guarded blocks in the order of 797 buckets of ascending addresses, the
// bucket of an address being (address / 16) mod 797, and reports the first damaged one.
inline unsigned ClassicBucketOf(uintptr_t address) { return static_cast<unsigned>((address / 16) % 797); }

const char* CategoryNameOf(int index)
{
    Category* c = GetCategoryByIndex(index);
    return c ? c->GetName() : "Unknown";
}

// Record fields are copied with memcpy because the tails start right after a name of arbitrary
// length and so may lie at unaligned addresses.
void Put32(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }
uint32_t Get32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

int AlignmentCode(size_t alignment)
{
    // The compact form has two bits for the alignment. Another alignment gives -1, which makes
    // TrackAllocation choose the extended form.
    switch (alignment) {
    case 4: return 0;
    case 8: return 1;
    case 16: return 2;
    case 4096: return 3;
    default: return -1;
    }
}

// Decodes a node into info (name copied into nameBuffer).
void Decode(const Node* node, TrackedInfo& info, char* nameBuffer)
{
    const unsigned char* r = node->record;
    // Fields the record does not hold read as 0: a record without a snapshot tail has sequence
    // number 0, and one without a stack tail has an all-zero stack.
    std::memset(&info, 0, sizeof info);
    info.address = reinterpret_cast<void*>(node->address);
    info.recordLength = node->length;
    uint32_t w0 = Get32(r);
    size_t pos;
    // Bit 0 of the first word tells the forms apart: 0 is compact, 1 is extended. The compact word
    // holds the allocated size in bits 1 to 11, the requested size in 12 to 22, the category in 23
    // to 28, the temporary flag in bit 29 and the alignment code in 30 and 31.
    if (!(w0 & 1)) {
        info.allocatedSize = (w0 >> 1) & 0x7FF;
        info.requestedSize = (w0 >> 12) & 0x7FF;
        info.categoryIndex = static_cast<int>((w0 >> 23) & 0x3F);
        info.temporary = (w0 >> 29) & 1;
        static const size_t alignments[4] = {4, 8, 16, 4096};
        info.alignment = alignments[w0 >> 30];
        std::snprintf(nameBuffer, kMaxNameLength + 1, "%s", "Unnamed");
        pos = kCompactLength;
    } else {
        info.allocatedSize = w0 >> 1;
        info.requestedSize = Get32(r + 4) & 0x7FFFFFFF;
        info.categoryIndex = r[8] & 0x3F;
        info.temporary = (r[8] >> 6) & 1;
        info.alignment = size_t(1) << (r[9] & 31);
        size_t n = strnlen(reinterpret_cast<const char*>(r + kExtendedHead), kMaxNameLength);
        std::memcpy(nameBuffer, r + kExtendedHead, n);
        nameBuffer[n] = 0;
        pos = kExtendedHead + n + 1;
    }
    // The info refers to the caller's buffer, which must hold kMaxNameLength + 1 characters and
    // outlive the use of info.name.
    info.name = nameBuffer;
    info.categoryName = CategoryNameOf(info.categoryIndex);
    if (node->tails & kFlagsTrackingSnapshot) {
        uint32_t a = Get32(r + pos);
        // The top bit marks a number stored in four bytes. Without it the word is the upper half
        // of an eight-byte number, whose lower half follows.
        if (a & 0x80000000u) {
            info.sequenceNumber = a & 0x7FFFFFFF;
            pos += 4;
        } else {
            info.sequenceNumber = (uint64_t(a) << 32) | Get32(r + pos + 4);
            pos += 8;
        }
    }
    if (node->tails & kFlagsTrackingCallstack)
        std::memcpy(info.stack, r + pos, sizeof info.stack);
}

// Memory from the debug category's allocators (the first that serves it), or null.
void* AllocateDebugMemory(size_t size)
{
    Category* debug = Tracker().debugCategory;
    // The allocators are called directly with a scratch entry in place of the category's own
    // entry, and no tracker record is made for this memory. Going through TrackAllocation here
    // would need a node to record a node.
    CategoryAllocatorEntry scratch;
    scratch.defaultAlignment = alignof(Node);
    scratch.alignmentMask = alignof(Node) - 1;
    if (debug) {
        for (unsigned i = 0; i < debug->GetAllocatorCount(); ++i)
            if (void* p = debug->GetAllocator(i)->AllocAligned(scratch, size, kAllocPermanent, alignof(Node), 0))
                return p;
    }
    return nullptr;
}

void FreeDebugMemory(void* block)
{
    Category* debug = Tracker().debugCategory;
    if (!debug)
        return;
    CategoryAllocatorEntry scratch;
    for (unsigned i = 0; i < debug->GetAllocatorCount(); ++i) {
        // The first allocator that reports a nonzero size for the block is taken as its owner.
        if (debug->GetAllocator(i)->GetBlockSize(block)) {
            debug->GetAllocator(i)->Free(scratch, block);
            return;
        }
    }
}

Node* AllocateNode(size_t size)
{
    // There is no null result: TrackAllocation fills in the node without a check. When no memory
    // is left, the log is flushed and the category table printed before the program stops.
    if (void* p = AllocateDebugMemory(size))
        return static_cast<Node*>(p);
    DebugPrint("MemoryFramework's memory tracker ran out of memory, the allocation size requested was %d bytes",
               static_cast<int>(size));
    FlushLog();
    PrintCategoryTable(nullptr);
    FatalStop("\n");
}

void FreeNode(Node* node) { FreeDebugMemory(node); }

// Doubles the table once it holds twice as many records as buckets. Without memory for a larger
// table the records stay where they are (the buckets just grow longer) and the next attempt waits
// until the count has doubled again.
void GrowTable(TrackerState& t)
{
    size_t buckets;
    {
        // Lock 0 is enough to read the mask, since a change needs all locks. It is released before
        // the allocation, so other threads can go on tracking while the larger table is made.
        std::lock_guard<std::mutex> lock(t.locks[0]);
        buckets = t.mask + 1;
    }
    // Several threads can pass the growth threshold at about the same time. One that arrives after
    // the table has grown sees the larger bucket count and leaves here.
    if (t.count.load(std::memory_order_relaxed) < 2 * buckets)
        return;
    const size_t larger = buckets * 2;
    auto* table = static_cast<Node**>(AllocateDebugMemory(larger * sizeof(Node*)));
    if (!table) {
        // Example: at 8192 records with no memory, the next attempt comes at 16384, so a full
        // debug heap is not asked again on each allocation.
        t.growAt.store(t.count.load(std::memory_order_relaxed) * 2, std::memory_order_relaxed);
        return;
    }
    std::fill(table, table + larger, nullptr);
    Node** old = nullptr;
    LockAll(t);
    // The mask is compared again because another thread may have grown the table while no lock was
    // held. In that case the new table is left unused and freed below.
    if (t.mask + 1 == buckets) {
        for (size_t b = 0; b < buckets; ++b) {
            for (Node* n = t.table[b]; n;) {
                Node* next = n->next;
                // Nodes are relinked, not copied, so growing needs no memory beyond the table and
                // pointers to nodes stay valid.
                Node*& head = table[HashOf(n->address) & (larger - 1)];
                n->next = head;
                head = n;
                n = next;
            }
        }
        old = t.table;
        t.table = table;
        t.mask = larger - 1;
        // Going from 4096 to 8192 buckets moves the next growth from 8192 to 16384 records.
        t.growAt.store(2 * larger, std::memory_order_relaxed);
        table = nullptr;
    }
    UnlockAll(t);
    if (table)
        FreeDebugMemory(table); // another thread grew the table first
    // The first table is part of the tracker state and did not come from the debug category, so it
    // must not be freed.
    if (old && old != t.initialTable)
        FreeDebugMemory(old);
}

// Sorts a list by ascending address (merge sort over the links, no memory needed).
Node* SortByAddress(Node* list)
{
    if (!list)
        return nullptr;
    // Each pass merges neighbouring runs of width nodes into runs of twice that width. Addresses
    // 5, 3, 8, 1 become 3, 5, 1, 8 at width 1 and 1, 3, 5, 8 at width 2.
    for (size_t width = 1;; width *= 2) {
        Node* result = nullptr;
        Node** tail = &result;
        Node* rest = list;
        size_t merges = 0;
        while (rest) {
            ++merges;
            Node* a = rest;
            size_t aLength = 0;
            while (rest && aLength < width) {
                // The rest pointer moves past both runs before the merge begins, because the merge
                // rewrites the links it would otherwise follow.
                rest = rest->next;
                ++aLength;
            }
            Node* b = rest;
            size_t bLength = 0;
            while (rest && bLength < width) {
                rest = rest->next;
                ++bLength;
            }
            while (aLength || bLength) {
                Node* taken;
                if (!bLength || (aLength && a->address <= b->address)) {
                    taken = a;
                    a = a->next;
                    --aLength;
                } else {
                    taken = b;
                    b = b->next;
                    --bLength;
                }
                *tail = taken;
                tail = &taken->next;
            }
        }
        *tail = nullptr;
        list = result;
        // A pass that made a single merge has covered the whole list with one pair of runs, so the
        // list is sorted.
        if (merges <= 1)
            return list;
    }
}

bool MaskHas(const uint64_t mask[2], int index)
{
    // An index outside 0 to 127 counts as not selected, so an unknown category of -1 can be passed
    // in. Index 70 is bit 6 of mask[1].
    return index >= 0 && index < 128 && ((mask[index / 64] >> (index % 64)) & 1);
}

void MaskFromList(const char* list, uint64_t mask[2])
{
    // A null list selects all categories, while a list without names selects none.
    if (!list) {
        mask[0] = mask[1] = ~uint64_t(0);
        return;
    }
    mask[0] = mask[1] = 0;
    char name[256];
    const char* p = list;
    while (*p) {
        const char* start = p;
        while (*p && *p != ',')
            ++p;
        size_t len = static_cast<size_t>(p - start);
        // Spaces around a name are dropped, so "A, B" names the same categories as "A,B". An entry
        // that is blank is skipped.
        while (len && static_cast<unsigned char>(*start) <= 32) {
            ++start;
            --len;
        }
        while (len && static_cast<unsigned char>(start[len - 1]) <= 32)
            --len;
        if (len) {
            len = std::min(len, sizeof name - 1);
            std::memcpy(name, start, len);
            name[len] = 0;
            int index = GetCategoryIndex(name);
            mask[index / 64] |= uint64_t(1) << (index % 64);
        }
        if (*p == ',')
            ++p;
    }
}

// Block names in logs and dumps: ',' becomes ';', control characters other than TAB become '?',
// cut at 255 characters.
void CleanName(const char* in, char* out)
{
    // Rows are comma-separated with one block to a line, so a comma or a line break in a name
    // would break the columns. The output buffer needs kMaxNameLength + 1 characters, and a null
    // name gives an empty string.
    size_t i = 0;
    for (; in && in[i] && i < kMaxNameLength; ++i) {
        char c = in[i];
        if (c == ',')
            c = ';';
        else if (static_cast<unsigned char>(c) < 32 && c != '\t')
            c = '?';
        out[i] = c;
    }
    out[i] = 0;
}

void WriteXmlHead(FILE* f, const char* root, bool stackColumn, bool numberColumn)
{
    LogState& log = Log();
    char timestamp[64];
    // A timestamp set through SetDumpDescription wins; otherwise the current local time is used.
    // asctime_r ends its text with a line break, which is cut off so that the tag stays on one
    // line.
    if (log.timestamp[0]) {
        std::snprintf(timestamp, sizeof timestamp, "%.63s", log.timestamp);
    } else {
        time_t now = time(nullptr);
        struct tm local;
        localtime_r(&now, &local);
        char text[128];
        asctime_r(&local, text);
        size_t n = strnlen(text, sizeof text);
        if (n && text[n - 1] == '\n')
            text[n - 1] = 0;
        std::snprintf(timestamp, sizeof timestamp, "%.63s", text);
    }
    std::fprintf(f,
                 "%s\n\t<Header>\n\t\t<Title>%s</Title>\n\t\t<Version>1.0</Version>\n\t\t<Heap>MemoryFramework</Heap>\n"
                 "\t\t<Description>%s</Description>\n\t\t<Platform>PC</Platform>\n\t\t<Configuration>%s</Configuration>\n"
                 "\t\t<Timestamp>%s</Timestamp>\n\t</Header>\n",
                 root, log.title[0] ? log.title : "Empty Title",
                 log.description[0] ? log.description : "Empty Description",
                 log.configuration[0] ? log.configuration : "Empty Configuration Name", timestamp);
    std::fputs("\t<DataFields>\n", f);
    // The order of these fields must match the values DumpTrackedAllocations and LogAllocation
    // print. The optional stack and number columns come last, in that order.
    static const char* const fields[][2] = {{"Address", "int"},  {"Name", "string"},    {"ReqSize", "int"},
                                            {"AllocSize", "int"}, {"Temporary", "int"}, {"Alignment", "int"}};
    for (const auto& field : fields)
        std::fprintf(f, "\t\t<Field> <Name>%s</Name> <Type>%s</Type> </Field>\n", field[0], field[1]);
    if (stackColumn)
        std::fputs("\t\t<Field> <Name>StackTrace</Name> <Type>string</Type> </Field>\n", f);
    if (numberColumn)
        std::fputs("\t\t<Field> <Name>Number</Name> <Type>int</Type> </Field>\n", f);
    std::fputs("\t</DataFields>\n", f);
    std::fputs("\t<HeapRanges>\n", f);
    for (unsigned i = 0; i < GetAllocatorInstanceCount(); ++i) {
        uintptr_t first = 0, end = 0;
        GetAllocatorInstance(i)->GetRange(first, end);
        std::fprintf(f, "\t\t<Heap><Name>%s</Name>", GetAllocatorInstanceName(i));
        // An allocator without an address range still gets its entry, with empty start and end
        // tags.
        if (end > first)
            std::fprintf(f, "<Start>0x%llx</Start><End>0x%llx</End></Heap>\n", static_cast<unsigned long long>(first),
                         static_cast<unsigned long long>(end));
        else
            std::fputs("<Start></Start><End></End></Heap>\n", f);
    }
    std::fputs("\t</HeapRanges>\n", f);
    // The data section is left open for the rows that follow. DumpTrackedAllocations closes it
    // after its last row.
    std::fputs("\t<Data><![CDATA[\n", f);
}

// The mismatch offset after the requested end, -2 for a damaged guard header, -1 when intact.
long FindBoundaryDamage(const void* block, size_t allocatedSize, size_t* requested)
{
    // A guarded block is laid out as the requested bytes, then pattern bytes, then a 4-byte slack,
    // which is the allocated size minus the requested size. With 48 bytes allocated and 40
    // requested, the slack is 8, the pattern fills bytes 40 to 43 and the slack sits in bytes 44
    // to 47.
    const unsigned char* b = static_cast<const unsigned char*>(block);
    *requested = 0;
    if (allocatedSize < 4)
        return -2;
    int32_t slack = static_cast<int32_t>(Get32(b + allocatedSize - 4));
    *requested = allocatedSize - static_cast<uint32_t>(slack);
    // The slack comes from memory that may have been overwritten, so it is checked before use.
    // These limits keep the loop below inside the block. When they fail, the requested size
    // already stored for the caller comes from the damaged value.
    if (slack < 4 || static_cast<size_t>(slack) > allocatedSize || slack > 131071 ||
        allocatedSize - static_cast<size_t>(slack) > 0x1FFFFFFF)
        return -2;
    size_t start = allocatedSize - static_cast<size_t>(slack);
    // The pattern starts from the low byte of the block's end address divided by 16 and counts up,
    // wrapping after 255. For a block at 0x1000 with 48 bytes that is 0x1030 / 16 = 0x103, so the
    // bytes are 3, 4, 5, 6. WriteBoundary must use the same formula.
    unsigned char pattern = static_cast<unsigned char>((reinterpret_cast<uintptr_t>(block) + allocatedSize) / 16);
    for (size_t i = start; i < allocatedSize - 4; ++i, ++pattern)
        if (b[i] != pattern)
            return static_cast<long>(i - start);
    return -1;
}

void DumpToReport(const char* fileName)
{
    char path[1200];
    // The dump takes every bucket lock, so a caller of a fatal report must not hold one or be
    // inside an iteration.
    DumpTrackedAllocations(ReportPath(fileName, path, sizeof path));
}

} // namespace

// ---- set-up (called by the registry) ----

void ResetTracker()
{
    // No bucket lock is taken here, so no other thread may be using the tracker during a reset.
    TrackerState& t = Tracker();
    t.enabled = false;
    t.debugCategory = nullptr;
    // Records and a grown table lived in the debug category's heaps, which are reset with the
    // framework.
    std::fill(std::begin(t.initialTable), std::end(t.initialTable), nullptr);
    t.table = t.initialTable;
    t.mask = kInitialBuckets - 1;
    t.count = 0;
    t.growAt = 2 * kInitialBuckets;
    t.ordered = t.cursor = nullptr;
    LogState& log = Log();
    std::lock_guard<std::recursive_mutex> lock(log.lock);
    if (log.file)
        std::fclose(log.file);
    log.file = nullptr;
    log.on = false;
    log.sequence = 0;
    log.mask[0] = log.mask[1] = 0;
}

void EnableTracker(Category* debugCategory)
{
    // Nodes and larger tables come from this category. With a null category AllocateNode finds no
    // memory, and the first tracked block stops the program.
    Tracker().debugCategory = debugCategory;
    Tracker().enabled = true;
}

bool IsTrackingEnabled() { return Tracker().enabled.load(std::memory_order_relaxed); }

// ---- tracking ----

void TrackAllocation(void* block, size_t allocatedSize, size_t requestedSize, size_t alignment, int categoryIndex,
                     const char* name, bool temporary, uint32_t entryFlags)
{
    // The entry's flags decide whether a record is made at all. What is attached to the record is
    // decided below by the combined flags of the category.
    if (!(entryFlags & kFlagsTracking) || !IsTrackingEnabled() || !block)
        return;
    Category* category = GetCategoryByIndex(categoryIndex);
    uint32_t tails = category ? category->CombinedFlags() & (kFlagsTrackingSnapshot | kFlagsTrackingCallstack) : 0;
    bool unnamed = !name || !name[0];
    unsigned char record[kMaxRecordLength];
    size_t length;
    int code = AlignmentCode(alignment);
    // The compact form needs both sizes to fit in 11 bits (up to 2047), no name and one of the
    // four coded alignments. A request of 20 bytes with 32 allocated and alignment 8 fits; the
    // same block with a name does not.
    if (unnamed && allocatedSize <= 2047 && requestedSize <= 2047 && code >= 0) {
        uint32_t w0 = (static_cast<uint32_t>(allocatedSize) << 1) | (static_cast<uint32_t>(requestedSize) << 12) |
                      ((static_cast<uint32_t>(categoryIndex) & 0x3F) << 23) | (temporary ? 1u << 29 : 0) |
                      (static_cast<uint32_t>(code) << 30);
        Put32(record, w0);
        Put32(record + 4, 0); // the shared "Unnamed" text
        Put32(record + 8, 0);
        length = kCompactLength;
    } else {
        const char* text = unnamed ? "Unnamed" : name;
        size_t n = strnlen(text, kMaxNameLength);
        // Bit 0 marks the extended form and the upper 31 bits hold the allocated size. Larger
        // sizes are stored as 0x7FFFFFFF.
        Put32(record, 1u | (static_cast<uint32_t>(std::min<size_t>(allocatedSize, 0x7FFFFFFF)) << 1));
        Put32(record + 4, static_cast<uint32_t>(std::min<size_t>(requestedSize, 0x7FFFFFFF)));
        // The category takes the low six bits and the temporary flag bit 6, the same split Decode
        // uses.
        record[8] = static_cast<unsigned char>((categoryIndex & 0x3F) | (temporary ? 0x40 : 0));
        // Finds the smallest power of two that is not below the alignment, starting at 4.
        // Alignment 64 is stored as 6, and alignment 1 comes back from Decode as 4.
        unsigned log2 = 2;
        while (log2 < 31 && (size_t(1) << log2) < alignment)
            ++log2;
        record[9] = static_cast<unsigned char>(log2);
        std::memcpy(record + kExtendedHead, text, n);
        record[kExtendedHead + n] = 0;
        length = kExtendedHead + n + 1;
    }
    if (tails & kFlagsTrackingSnapshot) {
        uint64_t number;
        {
            // The lock covers only taking the number, so no two records get the same one and the
            // log lock is not held together with a bucket lock.
            std::lock_guard<std::recursive_mutex> lock(Log().lock);
            number = Log().sequence++;
        }
        // Numbers up to 0x7FFFFFFF take four bytes with the top bit set as a marker. Larger ones
        // take eight bytes with the upper half first, so that Decode sees a clear top bit.
        if (number <= 0x7FFFFFFF) {
            Put32(record + length, 0x80000000u | static_cast<uint32_t>(number));
            length += 4;
        } else {
            Put32(record + length, static_cast<uint32_t>(number >> 32));
            Put32(record + length + 4, static_cast<uint32_t>(number));
            length += 8;
        }
    }
    if (tails & kFlagsTrackingCallstack) {
        uintptr_t stack[12] = {};
        unsigned n = CaptureCallStack(stack, 12);
        uintptr_t kept[kTrackedStackDepth] = {};
        // The first four captured frames are left out, and the next ones fill the record. The
        // stored stack has a fixed size, so a shallow stack is padded with zeros.
        for (unsigned i = 4; i < n && i - 4 < kTrackedStackDepth; ++i)
            kept[i - 4] = stack[i];
        std::memcpy(record + length, kept, sizeof kept);
        length += sizeof kept;
    }
    // The node is allocated and filled before the bucket lock is taken. AllocateNode may stop the
    // program with reports, and that should not happen under a tracker lock.
    Node* node = AllocateNode(kNodeHead + length);
    node->address = reinterpret_cast<uintptr_t>(block);
    node->length = static_cast<uint32_t>(length);
    node->tails = tails;
    std::memcpy(node->record, record, length);
    TrackerState& t = Tracker();
    const size_t hash = HashOf(node->address);
    {
        std::lock_guard<std::mutex> lock(LockOf(t, hash));
        // The bucket is looked up under the lock because GrowTable may replace the table and mask
        // at any time before it. New nodes go to the front without a search for the same address,
        // so if a block were recorded twice, the newer record would be found first.
        Node*& head = t.table[hash & t.mask];
        node->next = head;
        head = node;
    }
    // The counters are read without a lock, so this is only a hint; GrowTable checks the count
    // again. The bucket lock has to be released by now, because growing takes all of them.
    if (t.count.fetch_add(1, std::memory_order_relaxed) + 1 >= t.growAt.load(std::memory_order_relaxed))
        GrowTable(t);
}

int UntrackAllocation(void* block)
{
    TrackerState& t = Tracker();
    uintptr_t address = reinterpret_cast<uintptr_t>(block);
    const size_t hash = HashOf(address);
    Node* found = nullptr;
    {
        std::lock_guard<std::mutex> lock(LockOf(t, hash));
        // Following the address of the link rather than the node lets the first node and later
        // ones be unlinked in the same way.
        Node** link = &t.table[hash & t.mask];
        while (*link && (*link)->address != address)
            link = &(*link)->next;
        if (*link) {
            found = *link;
            *link = found->next;
        }
    }
    // A block without a record gives -1, which tells the caller that it was not tracked or was
    // already untracked.
    if (!found)
        return -1;
    t.count.fetch_sub(1, std::memory_order_relaxed);
    TrackedInfo info;
    char name[kMaxNameLength + 1];
    // The node left its bucket under the lock, so no other thread can reach it, and it can be
    // decoded and freed without one. Decoding must come before the free.
    Decode(found, info, name);
    FreeNode(found);
    return info.categoryIndex;
}

bool GetTrackedInfo(const void* block, TrackedInfo& info)
{
    TrackerState& t = Tracker();
    // One buffer per thread: info.name lasts until the next lookup on the same thread, and lookups
    // on different threads do not overwrite each other's names.
    static thread_local char name[kMaxNameLength + 1];
    uintptr_t address = reinterpret_cast<uintptr_t>(block);
    const size_t hash = HashOf(address);
    std::lock_guard<std::mutex> lock(LockOf(t, hash));
    for (Node* n = t.table[hash & t.mask]; n; n = n->next) {
        if (n->address == address) {
            // Decoding happens under the lock, since another thread could otherwise untrack the
            // block and free the node during the copy.
            Decode(n, info, name);
            return true;
        }
    }
    return false;
}

bool IsTracked(const void* block)
{
    TrackedInfo info;
    return GetTrackedInfo(block, info);
}

bool GetTrackedInfo(const void* block, char* categoryName, size_t categoryNameLength, char* blockName,
                    size_t blockNameLength, size_t* requestedSize, size_t* allocatedSize)
{
    TrackedInfo info;
    bool known = GetTrackedInfo(block, info);
    // For an unknown block the texts become "Unknown" and the sizes 0. Outputs passed as null are
    // skipped, so a caller can ask for just some of them.
    if (categoryName && categoryNameLength)
        std::snprintf(categoryName, categoryNameLength, "%s", known ? info.categoryName : "Unknown");
    if (blockName && blockNameLength)
        std::snprintf(blockName, blockNameLength, "%s", known ? info.name : "Unknown");
    if (requestedSize)
        *requestedSize = known ? info.requestedSize : 0;
    if (allocatedSize)
        *allocatedSize = known ? info.allocatedSize : 0;
    return known;
}

void BeginTrackedIteration(uint64_t lowestSequence, uint64_t highestSequence)
{
    TrackerState& t = Tracker();
    // The locks stay held until EndTrackedIteration, which must run on the same thread, also when
    // the walk is left early. Meanwhile tracking on other threads waits, and the buckets are
    // empty.
    LockAll(t);
    // The records leave their buckets for one list in address order; EndTrackedIteration puts
    // them back. No record is added or removed while the locks are held.
    Node* all = nullptr;
    for (size_t b = 0; b <= t.mask; ++b) {
        for (Node* n = t.table[b]; n;) {
            Node* next = n->next;
            n->next = all;
            all = n;
            n = next;
        }
        t.table[b] = nullptr;
    }
    // Sorting relinks the existing nodes, so starting a dump needs no memory even when the heaps
    // are exhausted.
    t.ordered = t.cursor = SortByAddress(all);
    t.lowest = lowestSequence;
    t.highest = highestSequence;
}

bool NextTrackedAllocation(TrackedInfo& info)
{
    TrackerState& t = Tracker();
    while (Node* node = t.cursor) {
        // The cursor moves on before the range test, so a skipped record cannot be visited twice.
        t.cursor = node->next;
        Decode(node, info, t.iterationName);
        // The lowest number is included and the highest is not: 100 and 250 select 100 to 249.
        // Records without a snapshot number count as 0 and drop out when the lowest is above 0.
        if (info.sequenceNumber < t.lowest || info.sequenceNumber >= t.highest)
            continue;
        return true;
    }
    return false;
}

void EndTrackedIteration()
{
    TrackerState& t = Tracker();
    for (Node* n = t.ordered; n;) {
        Node* next = n->next;
        // The mask is still the one from the beginning of the iteration, since growing needs the
        // locks held here. Each record therefore returns to the bucket that lookups will search.
        Node*& head = t.table[HashOf(n->address) & t.mask];
        n->next = head;
        head = n;
        n = next;
    }
    t.ordered = t.cursor = nullptr;
    UnlockAll(t);
}

// ---- boundary guards ----

void WriteBoundary(void* block, size_t allocatedSize, size_t requestedSize)
{
    // Without four spare bytes for the slack nothing is written. With exactly four there are no
    // pattern bytes, and the guard is the slack alone.
    if (!block || allocatedSize < requestedSize + 4)
        return;
    unsigned char* b = static_cast<unsigned char*>(block);
    uint32_t slack = static_cast<uint32_t>(allocatedSize - requestedSize);
    unsigned char pattern = static_cast<unsigned char>((reinterpret_cast<uintptr_t>(block) + allocatedSize) / 16);
    for (size_t i = requestedSize; i < allocatedSize - 4; ++i, ++pattern)
        b[i] = pattern;
    Put32(b + allocatedSize - 4, slack);
}

bool CheckBoundary(const void* block, size_t allocatedSize)
{
    size_t requested;
    return FindBoundaryDamage(block, allocatedSize, &requested) == -1;
}

int64_t GuardedRequestedSize(const void* block, size_t allocatedSize)
{
    size_t requested;
    // Only a damaged slack gives -1. Overwritten pattern bytes still leave the requested size
    // readable.
    if (FindBoundaryDamage(block, allocatedSize, &requested) == -2)
        return -1;
    return static_cast<int64_t>(requested);
}

void ReportBoundaryCorruption(const void* block, size_t allocatedSize)
{
    size_t requested;
    long damage = FindBoundaryDamage(block, allocatedSize, &requested);
    char text[1024];
    int n;
    if (damage < 0)
        n = std::snprintf(text, sizeof text,
                          "Boundary check has shown corruption in boundary header after block %p, size %u (allocated %u)\n",
                          block, static_cast<unsigned>(requested), static_cast<unsigned>(allocatedSize));
    else
        n = std::snprintf(text, sizeof text,
                          "Boundary check has shown corruption %d bytes after block %p, size %u (allocated %u)\n",
                          static_cast<int>(damage), block, static_cast<unsigned>(requested),
                          static_cast<unsigned>(allocatedSize));
    // snprintf returns the length the full text would have had, so the position is limited to the
    // buffer before more text is added behind it.
    size_t used = std::min<size_t>(static_cast<size_t>(n), sizeof text - 1);
    TrackedInfo info;
    if (GetTrackedInfo(block, info)) {
        n = std::snprintf(text + used, sizeof text - used,
                          "Block name '%s' - category '%s', requested size %u, allocated size %u\n", info.name,
                          info.categoryName, static_cast<unsigned>(info.requestedSize),
                          static_cast<unsigned>(info.allocatedSize));
        used = std::min(used + static_cast<size_t>(n), sizeof text - 1);
    }
    std::snprintf(text + used, sizeof text - used, "Allocator %s\n", FindAllocatorName(block));
    ReportCorruption(text);
}

void RunAutoValidate(Category& category)
{
    // A check runs once in autoValidateFrequency + 1 calls: with 9, nine calls return here and the
    // tenth checks. With 0 each call checks.
    if (++category.autoValidateCounter <= category.autoValidateFrequency)
        return;
    category.autoValidateCounter = 0;
    if ((category.autoValidateMode & 1) && IsTrackingEnabled()) {
        // Of the damaged guarded blocks, the one first in the checking order is reported.
        TrackerState& t = Tracker();
        const void* damaged = nullptr;
        size_t damagedSize = 0;
        for (unsigned l = 0; l < kTrackerLocks; ++l) {
            std::lock_guard<std::mutex> lock(t.locks[l]);
            // These are exactly the buckets that lock l guards, so each lock is held for its own
            // share of the table and tracking can go on elsewhere.
            for (size_t b = l; b <= t.mask; b += kTrackerLocks) {
                for (Node* n = t.table[b]; n; n = n->next) {
                    if (damaged) {
                        const uintptr_t d = reinterpret_cast<uintptr_t>(damaged);
                        // Example: address 0x10000 gives 4096 mod 797 = 111. Once a damaged block
                        // is known, blocks later in this order are skipped without being checked,
                        // since they could not replace it in the report.
                        const unsigned nb = ClassicBucketOf(n->address), db = ClassicBucketOf(d);
                        if (nb > db || (nb == db && n->address > d))
                            continue;
                    }
                    TrackedInfo info;
                    char name[kMaxNameLength + 1];
                    Decode(n, info, name);
                    Category* c = GetCategoryByIndex(info.categoryIndex);
                    // Both the category and the allocator entry that owns the block must use
                    // guards. In a block without a guard, ordinary data would be read as a slack
                    // and reported as damage.
                    if (!c || !(c->CombinedFlags() & kFlagsBoundary))
                        continue;
                    int owner = c->FindOwner(info.address);
                    if (owner < 0 || !(c->GetEntry(static_cast<unsigned>(owner)).flags & kFlagsBoundary))
                        continue;
                    if (!CheckBoundary(info.address, info.allocatedSize)) {
                        damaged = info.address;
                        damagedSize = info.allocatedSize;
                    }
                }
            }
        }
        // The report comes after the loop has released its lock, because it looks the block up
        // again and dumps the table, which takes every lock.
        if (damaged)
            ReportBoundaryCorruption(damaged, damagedSize);
    }
    // The mode bits are independent: 1 checks the guards, 2 runs the allocators' own checks, and 3
    // does both.
    if (category.autoValidateMode & 2) {
        for (unsigned i = 0; i < category.GetAllocatorCount(); ++i) {
            Allocator::IAllocator* a = category.GetAllocator(i);
            if (!a->Validate())
                FatalStop("AutoValidate failed in allocator %s\n", FindAllocatorName(a));
        }
    }
}

// ---- allocation log ----

void SetLogging(const char* fileName, const char* categoryList, size_t bufferSize, const char* description)
{
    LogState& log = Log();
    std::lock_guard<std::recursive_mutex> lock(log.lock);
    // The old log is closed first, so a null file name, or a file that cannot be opened, leaves
    // logging off.
    if (log.file) {
        std::fclose(log.file);
        log.file = nullptr;
    }
    log.on = false;
    FILE* f = fileName ? std::fopen(fileName, "wt") : nullptr;
    if (!f)
        return;
    // The buffering has to be set before the first write to the stream. With size 0 nothing waits
    // in a buffer, so the lines written before a crash have already left the program.
    if (bufferSize == 0)
        std::setvbuf(f, nullptr, _IONBF, 0);
    else
        std::setvbuf(f, nullptr, _IOFBF, bufferSize);
    if (description)
        std::snprintf(log.description, sizeof log.description, "%s", description);
    log.file = f;
    WriteXmlHead(f, "<MetricsMemoryLog>", true, true);
    log.on = true;
    MaskFromList(categoryList, log.mask);
    // The counter also numbers snapshot records, so those made after a log starts count from the
    // beginning again.
    log.sequence = 0;
}

void LogLabel(const char* text)
{
    LogState& log = Log();
    std::lock_guard<std::recursive_mutex> lock(log.lock);
    // A label is written whenever a log is open, whatever categories were selected.
    if (log.file)
        std::fprintf(log.file, "LABEL,%s\n", text ? text : "");
}

void LogAllocation(void* block, int categoryIndex, const char* name, size_t requestedSize, size_t allocatedSize,
                   bool temporary, size_t alignment)
{
    LogState& log = Log();
    if (!log.on)
        return;
    uintptr_t stack[16] = {};
    // The stack is captured and the name cleaned before the lock is taken, which keeps slow work
    // out of the time other threads wait.
    unsigned depth = CaptureCallStack(stack, 16);
    char clean[kMaxNameLength + 1];
    CleanName(name && name[0] ? name : "Unnamed", clean);
    std::lock_guard<std::recursive_mutex> lock(log.lock);
    // The state is tested again under the lock, because SetLogging may have closed or replaced the
    // file since the first test.
    if (!log.on || !log.file || !MaskHas(log.mask, categoryIndex))
        return;
    std::fprintf(log.file, "ALLOC,0x%llx,%s::%s,%zu,%zu,%d,%zu,", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block)),
                 CategoryNameOf(categoryIndex), clean, requestedSize, allocatedSize, temporary ? 1 : 0, alignment);
    // The first three frames are left out, so at most 13 addresses are written, separated by
    // spaces within one column.
    for (unsigned i = 3; i < depth && i < 16 && stack[i]; ++i)
        std::fprintf(log.file, " 0x%llx", static_cast<unsigned long long>(stack[i]));
    // Blocks of categories that are not selected return above and use up no number here.
    std::fprintf(log.file, ",%llu\n", static_cast<unsigned long long>(++log.sequence));
}

void LogFree(void* block, int categoryIndex)
{
    LogState& log = Log();
    if (!log.on)
        return;
    std::lock_guard<std::recursive_mutex> lock(log.lock);
    if (log.on && log.file && MaskHas(log.mask, categoryIndex))
        std::fprintf(log.file, "FREE,0x%llx\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block)));
}

void FlushLog()
{
    LogState& log = Log();
    std::lock_guard<std::recursive_mutex> lock(log.lock);
    if (log.file)
        std::fflush(log.file);
}

uint64_t GetSequenceNumber()
{
    std::lock_guard<std::recursive_mutex> lock(Log().lock);
    // This is the number the next snapshot record will get. Read before and after a piece of work,
    // the two values can be passed to DumpTrackedAllocations as lowest and highest to list what
    // was allocated in between.
    return Log().sequence;
}

void SetDumpDescription(const char* title, const char* configurationName, const char* timestamp,
                        const char* description)
{
    LogState& log = Log();
    std::lock_guard<std::recursive_mutex> lock(log.lock);
    // A null text clears the field, so the next head shows its placeholder, or the current time in
    // the case of the timestamp.
    std::snprintf(log.title, sizeof log.title, "%s", title ? title : "");
    std::snprintf(log.configuration, sizeof log.configuration, "%s", configurationName ? configurationName : "");
    std::snprintf(log.timestamp, sizeof log.timestamp, "%s", timestamp ? timestamp : "");
    std::snprintf(log.description, sizeof log.description, "%s", description ? description : "");
}

// ---- dumps ----

bool DumpTrackedAllocations(const char* fileName, const char* categoryList, uint64_t lowestSequence,
                            uint64_t highestSequence, const char* description)
{
    uint64_t mask[2];
    MaskFromList(categoryList, mask);
    bool stackColumn = false;
    bool numberColumn = true;
    bool any = false;
    for (unsigned i = 0; i < GetCategoryCount(); ++i) {
        if (!MaskHas(mask, static_cast<int>(i)))
            continue;
        any = true;
        uint32_t flags = GetCategoryByIndex(static_cast<int>(i))->CombinedFlags();
        // One selected category with call stacks is enough for the stack column; rows of the
        // others show zeros there. The number column appears only if every selected category takes
        // snapshots.
        stackColumn |= (flags & kFlagsTrackingCallstack) != 0;
        numberColumn &= (flags & kFlagsTrackingSnapshot) != 0;
    }
    // With no category selected the loop leaves the number column on, so it is turned off here.
    numberColumn &= any;
    // One dump at a time: they share the stream buffer.
    static std::mutex dumpLock;
    std::lock_guard<std::mutex> dumpGuard(dumpLock);
    FILE* f = fileName ? std::fopen(fileName, "wt") : nullptr;
    if (!f)
        return false;
    // The stream uses this buffer until fclose, which comes before the dump lock is released. It
    // also spares the stream a buffer of its own, as rows are written while the tracker's locks
    // are held.
    static char buffer[32768];
    std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    if (description) {
        LogState& log = Log();
        std::lock_guard<std::recursive_mutex> lock(log.lock);
        // The text stays in the log state, so later heads show it too until it is replaced.
        std::snprintf(log.description, sizeof log.description, "%s", description);
    }
    WriteXmlHead(f, "<MetricsHeapDump>", stackColumn, numberColumn);
    TrackedInfo info;
    char clean[kMaxNameLength + 1];
    BeginTrackedIteration(lowestSequence, highestSequence);
    while (NextTrackedAllocation(info)) {
        // Rows filtered out by category still pass through the iteration, which itself knows only
        // the sequence range.
        if (!MaskHas(mask, info.categoryIndex))
            continue;
        CleanName(info.name, clean);
        std::fprintf(f, "0x%llx,%s::%s,%d,%d,%d,%d", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(info.address)),
                     info.categoryName, clean, static_cast<int>(info.requestedSize), static_cast<int>(info.allocatedSize),
                     info.temporary ? 1 : 0, static_cast<int>(info.alignment));
        if (stackColumn) {
            std::fputc(',', f);
            for (unsigned i = 0; i < kTrackedStackDepth; ++i)
                std::fprintf(f, " 0x%llx", static_cast<unsigned long long>(info.stack[i]));
        }
        if (numberColumn)
            std::fprintf(f, ",%llu", static_cast<unsigned long long>(info.sequenceNumber));
        std::fputc('\n', f);
    }
    // The locks are given back before the file is closed, so other threads do not wait for the
    // last write.
    EndTrackedIteration();
    std::fprintf(f, "]]>\n\t</Data>\n%s\n", "</MetricsHeapDump>");
    std::fclose(f);
    return true;
}

// ---- statistics and reports ----

bool GetCategoryStats(const char* categoryName, bool reset, CategoryStats& stats)
{
    // An unknown category returns false with all figures at 0.
    std::memset(&stats, 0, sizeof stats);
    int index = FindCategoryIndex(categoryName);
    Category* c = GetCategoryByIndex(index);
    if (!c)
        return false;
    stats.budget = c->GetBudget();
    for (unsigned i = 0; i < c->GetAllocatorCount(); ++i) {
        CategoryAllocatorEntry& e = c->GetEntry(i);
        stats.flags |= e.flags;
        // The flags are gathered from every entry, but only tracked entries add to the figures.
        if (!(e.flags & kFlagsTracking))
            continue;
        stats.count += e.count;
        stats.countHighWater += e.countHighWater;
        stats.allocationHistory += e.allocationHistory;
        stats.freeHistory += e.freeHistory;
        stats.size += e.size;
        // High waters are added per allocator and may belong to different moments. If one peaked
        // at 100 while the other was empty and the other later reached 50, the sum is 150 although
        // 100 was the most in use at once.
        stats.sizeHighWater += e.sizeHighWater;
        if (reset) {
            // A reset clears the two histories alone; counts, sizes and high waters go on.
            e.allocationHistory = 0;
            e.freeHistory = 0;
        }
    }
    return true;
}

size_t FormatCategoryTable(char* text, size_t capacity)
{
    if (!text || !capacity)
        return 0;
    // The table is added after text already in the buffer, so the caller must terminate the buffer
    // first. The result counts that earlier text as well.
    size_t used = strnlen(text, capacity - 1);
    auto append = [&](const char* format, auto... args) {
        // Once the buffer is full, later lines are dropped, and the text stays terminated.
        if (used >= capacity - 1)
            return;
        int n = std::snprintf(text + used, capacity - used, format, args...);
        if (n > 0)
            used = std::min(used + static_cast<size_t>(n), capacity - 1);
    };
    append("%s", "Memory Categories (HW=High Water)\n");
    append("%20s\t%10s\t%10s\t%10s\t%10s\n", "Category", "Allocs", "Alloc HW", "Size", "Size HW");
    for (unsigned i = 0; i < GetCategoryCount(); ++i) {
        Category* c = GetCategoryByIndex(static_cast<int>(i));
        CategoryStats s;
        GetCategoryStats(c->GetName(), false, s);
        append("%20s\t%10d\t%10d\t%10d\t%10d\n", c->GetName(), static_cast<int>(s.count),
               static_cast<int>(s.countHighWater), static_cast<int>(s.size), static_cast<int>(s.sizeHighWater));
    }
    append("%s", "\n");
    return used;
}

void PrintCategoryTable(const char* fileName)
{
    char text[4096];
    text[0] = 0;
    FormatCategoryTable(text, sizeof text);
    // The file is opened for appending, so repeated tables collect in it. Without a file name the
    // table goes to the debug output only.
    FILE* f = fileName ? std::fopen(fileName, "at") : nullptr;
    char* line = text;
    while (*line) {
        char* end = std::strchr(line, '\n');
        char saved = 0;
        if (end) {
            // The character after the line break is replaced by a terminator for the time of the
            // output and then restored. At the last line it is the terminator already.
            saved = end[1];
            end[1] = 0;
        }
        DebugPrint("%s", line);
        if (f)
            std::fprintf(f, "\n%s", line);
        if (!end)
            break;
        end[1] = saved;
        line = end + 1;
    }
    if (f)
        std::fclose(f);
}

void ReportCategoryMemory(int categoryIndex, uintptr_t lowestAddress, uintptr_t highestAddress)
{
    // Index -1 reports every category through one recursive call each.
    if (categoryIndex == -1) {
        for (unsigned i = 0; i < GetCategoryCount(); ++i)
            ReportCategoryMemory(static_cast<int>(i), lowestAddress, highestAddress);
        return;
    }
    Category* c = GetCategoryByIndex(categoryIndex);
    if (!c)
        return;
    char equals[76], dashes[76];
    std::memset(equals, '=', 75);
    std::memset(dashes, '-', 75);
    equals[75] = dashes[75] = 0;
    CategoryStats s;
    GetCategoryStats(c->GetName(), false, s);
    DebugPrint("%s\n", equals);
    DebugPrint("Category:\t\t\"%s\"\t\t(%d)\n", c->GetName(), categoryIndex);
    DebugPrint("Available:\t\t%d\n", static_cast<int>(GetCategoryAvailableMemory(categoryIndex)));
    DebugPrint("Largest:\t\t%d\n", static_cast<int>(GetCategoryLargestFree(categoryIndex)));
    DebugPrint("Budget:\t\t\t%d\n", static_cast<int>(s.budget));
    DebugPrint("Heap Total:\t\t%d\n", static_cast<int>(GetCategoryHeapTotal(categoryIndex)));
    DebugPrint("Allocated:\t\t%d\n", static_cast<int>(s.size));
    DebugPrint("HWM:\t\t\t%d\n", static_cast<int>(s.sizeHighWater));
    DebugPrint("Count:\t\t\t%d\n", static_cast<int>(s.count));
    DebugPrint("Count HWM:\t\t%d\n", static_cast<int>(s.countHighWater));
    DebugPrint("Alloc History:\t\t%d\n", static_cast<int>(s.allocationHistory));
    DebugPrint("Free  History:\t\t%d\n", static_cast<int>(s.freeHistory));
    for (unsigned i = 0; i < c->GetAllocatorCount(); ++i) {
        Allocator::IAllocator* a = c->GetAllocator(i);
        const char* name = FindAllocatorName(a);
        uintptr_t first = 0, end = 0;
        a->GetRange(first, end);
        uint64_t total = end > first ? end - first : 0;
        uint64_t used = 0;
        // An allocator can serve several categories, so what is in use is added up over all of
        // them. With a range of 1000 bytes, 300 used by one category and 200 by another, the free
        // figure is 500 in both reports.
        for (unsigned k = 0; k < GetCategoryCount(); ++k) {
            Category* other = GetCategoryByIndex(static_cast<int>(k));
            for (unsigned j = 0; j < other->GetAllocatorCount(); ++j)
                if (other->GetAllocator(j) == a)
                    used += other->GetEntry(j).size;
        }
        DebugPrint("%s\n", dashes);
        DebugPrint("Allocator:\t\t\"%s\"\t\t\tfree=%d\t\t\ttotal=%d\n", name, static_cast<int>(total - used),
                   static_cast<int>(total));
        DebugPrint("Address\t\tRequested\t\t\t\tActual\t\t\tName\n");
        DebugPrint("%s\n", dashes);
        // For these allocators only the summary is printed. The test comes before the iteration
        // starts, so leaving here keeps no lock held.
        if (std::strstr(name, "_SBA"))
            continue;
        // The debug output runs under the tracker's locks here: a debug sink must not allocate
        // from a tracked category.
        TrackedInfo info;
        BeginTrackedIteration();
        while (NextTrackedAllocation(info)) {
            uintptr_t address = reinterpret_cast<uintptr_t>(info.address);
            // Both address limits are included. The allocator test puts a block under the
            // allocator that holds it when a category has several.
            if (info.categoryIndex != categoryIndex || address < lowestAddress || address > highestAddress ||
                !a->Contains(info.address))
                continue;
            DebugPrint("0x%08llx\t%7d\t\t\t\t%7d\t\t\t\t%s\n", static_cast<unsigned long long>(address),
                       static_cast<int>(info.requestedSize), static_cast<int>(info.allocatedSize), info.name);
        }
        EndTrackedIteration();
    }
    DebugPrint("%s\n", equals);
}

// ---- fatal reports ----

void ReportOutOfMemory(const char* categoryName, const char* blockName, size_t size)
{
    // The log is flushed first, so its last lines are in the file even if the dump or the stop
    // does not complete.
    FlushLog();
    DebugPrint("\n\nOut of memory, allocating %u bytes under name '%s' from category '%s'\n",
               static_cast<unsigned>(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size), blockName ? blockName : "Unnamed",
               categoryName ? categoryName : "");
    DebugPrint("Dumping all tracked categories to MemoryExhausted.log\n");
    DumpToReport("MemoryExhausted.log");
    FatalStop("Stopping..\n\n\n");
}

void ReportCorruption(const char* text)
{
    // The flush comes before the dump, which walks memory that may itself be damaged.
    FlushLog();
    DebugPrint("\n\n");
    DebugPrint("%s", text ? text : "");
    DebugPrint("Dunping tracked pointers to 'MemoryCorruption.log'\n");
    DumpToReport("MemoryCorruption.log");
    FatalStop("Stopping..\n\n\n");
}

void ReportInvalidFree(const void* block, const char* categoryName)
{
    DebugPrint("Fatal error: free attempt on invalid block, block address was %p, category freeing was '%s', Dumping "
               "tracked allocations to InvalidFree.log\n",
               block, categoryName ? categoryName : "");
    FlushLog();
    DumpToReport("InvalidFree.log");
    FatalStop("%s", "");
}

unsigned CaptureCallStack(uintptr_t* addresses, unsigned count)
{
    if (!addresses || !count)
        return 0;
    void* frames[64];
    // One frame more than asked for is fetched to make up for the one dropped below. With the
    // limit of 64 at most 63 addresses come back.
    int n = backtrace(frames, static_cast<int>(std::min<unsigned>(count + 1, 64)));
    unsigned stored = 0;
    // The first frame is this function itself.
    for (int i = 1; i < n && stored < count; ++i) {
        // A null frame ends the stack, so the returned count covers usable addresses only.
        if (!frames[i])
            break;
        addresses[stored++] = reinterpret_cast<uintptr_t>(frames[i]);
    }
    return stored;
}

} // namespace MemoryFramework
