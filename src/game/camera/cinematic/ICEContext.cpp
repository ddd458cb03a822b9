/*
 * Files take data by context, group key and position, and fills that store from take chunks. The
 * chunk callbacks pass a payload to ICELoadTakePayload, which walks its context, group and take
 * records, has Validate check each block and links a descriptor for it into a group. The bytes
 * stay in the payload, so ICEUnloadTakePayload has to run while that memory still exists. The
 * contexts themselves stay for the whole program, while groups and takes come and go. One hook
 * hears of a take before its deletion, the other of a finished load.
 */
#include "game/camera/cinematic/ICEContext.h"

#include "game/camera/cinematic/ICEElementManager.h"
#include "game/core/chunk/bChunk.h"
#include "host/DebugOutput.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

ICEContext gContexts[13];
bool gContextsMade = false;
ICEContextList::TakeReleasedHook gReleasedHook = nullptr;
ICEContextList::LoadedHook gLoadedHook = nullptr;
int gRefused = 0;

void ICEMakeContexts()
{
    // The lookups call this as well as the start-up code; the flag keeps the table from being
    // filled twice.
    if (gContextsMade)
        return;
    for (int i = 0; i < 13; ++i) {
        gContexts[i].number = ICE::kContextRows[i].number;
        gContexts[i].name = ICE::kContextRows[i].name;
        gContexts[i].chunkId = ICE::kContextRows[i].chunkId;
    }
    gContextsMade = true;
}

uint16_t ICEU16(const uint8_t* p)
{
    // Built low byte first from single bytes, so p needs no alignment: 34 12 in memory reads as
    // 0x1234.
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t ICEU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void ICERefuse(const char* why)
{
    ++gRefused;
    char line[160];
    std::snprintf(line, sizeof line, "ICE: take chunk record refused: %s\n", why);
    host::DebugOutput(line);
}

int ICELoadTakeChunk(bChunk* chunk)
{
    if (chunk->GetID() != ICE::kTakeChunkId)
        return 0;
    ICELoadTakePayload(chunk->GetData(), chunk->GetSize());
    // 1 means the chunk's id was recognised; refused records inside it do not change that.
    return 1;
}

int ICEUnloadTakeChunk(bChunk* chunk)
{
    if (chunk->GetID() != ICE::kTakeChunkId)
        return 0;
    ICEUnloadTakePayload(chunk->GetData(), chunk->GetSize());
    return 1;
}

bChunkLoader gICETakeLoader(ICE::kTakeChunkId, &ICELoadTakeChunk, &ICEUnloadTakeChunk);
[[maybe_unused]] const bool gICEContextsMade = (ICEMakeContexts(), true);

} // namespace

// ---- take data ----

float ICETakeData::GetLength() const
{
    float f;
    std::memcpy(&f, bytes + 12, 4);
    return f;
}

uint16_t ICETakeData::SegmentCount(int channel) const
{
    // From byte 20 the header holds two 16-bit counts per channel: for channel 3, segments at 32
    // and keys at 34. The channel number is not checked.
    return ICEU16(bytes + 20 + 4 * channel);
}

uint16_t ICETakeData::KeyCount(int channel) const
{
    return ICEU16(bytes + 22 + 4 * channel);
}

uint32_t ICETakeData::GetSize(const uint8_t* block)
{
    const ICEElementManager& m = ICEElementManager::Get();
    uint32_t size = ICE::kTakeHeaderBytes;
    for (int c = 0; c < ICE::kChannelCount; ++c) {
        const uint32_t a = ICEU16(block + 20 + 4 * c);
        // Two tables of 16-bit entries follow the header, with a - 2 and a - 1 entries for a
        // channel of a segments. Four segments give 4 and 6 bytes; one or none gives nothing.
        size += 2 * (a > 2 ? a - 2 : 0);
    }
    for (int c = 0; c < ICE::kChannelCount; ++c) {
        const uint32_t a = ICEU16(block + 20 + 4 * c);
        size += 2 * (a > 1 ? a - 1 : 0);
    }
    // The element streams start at a multiple of 4 from the block's start: 90 becomes 92.
    size = (size + 3) & ~3u;
    for (int e = 0; e < ICE::kElementCount; ++e) {
        const ICEElementDesc& d = m.Desc(e);
        const uint32_t a = ICEU16(block + 20 + 4 * d.channel);
        const uint32_t b = ICEU16(block + 22 + 4 * d.channel);
        if (a == 0)
            continue;
        // A state element is stored per segment, another element per key.
        size += d.StreamBytes(d.isState != 0 ? a : b);
    }
    return size;
}

uint32_t ICETakeData::Validate(const uint8_t* block, size_t available)
{
    // The checks build on one another: the header must fit before its counts are read, and the
    // counts must be within limits before GetSize adds them up.
    if (available < ICE::kTakeHeaderBytes)
        return 0;
    const ICEElementManager& m = ICEElementManager::Get();
    for (int c = 0; c < ICE::kChannelCount; ++c) {
        const uint32_t a = ICEU16(block + 20 + 4 * c), b = ICEU16(block + 22 + 4 * c);
        if (a > ICE::kMaxSegments || b > ICE::kMaxKeys)
            return 0;
        if (a > 0 && m.Channel(c).valueCount > 0 && b < 2)
            return 0;
    }
    const uint32_t size = GetSize(block);
    if (size > available)
        return 0;
    // A length that is not a finite, non-negative number of seconds can never be played.
    float length;
    std::memcpy(&length, block + 12, 4);
    // The negated range also refuses NaN, which fails both comparisons.
    if (!(length >= 0.0f && length <= 1e7f))
        return 0;
    // Key indices must leave a following key.
    uint32_t at = ICE::kTakeHeaderBytes;
    for (int c = 0; c < ICE::kChannelCount; ++c) {
        const uint32_t a = ICEU16(block + 20 + 4 * c), b = ICEU16(block + 22 + 4 * c);
        const uint32_t n = a > 2 ? a - 2 : 0;
        // With b = 5, index 3 passes because 3 + 2 is 5, and 4 is refused. at moves on for
        // channels without values too, since their entries still take room.
        if (m.Channel(c).valueCount > 0)
            for (uint32_t i = 0; i < n; ++i)
                if (uint32_t(ICEU16(block + at + 2 * i)) + 2 > b)
                    return 0;
        at += 2 * n;
    }
    return size;
}

// ---- groups ----

namespace {

void ICEListAppend(ICETakeData*& head, ICETakeData*& tail, ICETakeData* take)
{
    take->prev = tail;
    take->next = nullptr;
    (tail != nullptr ? tail->next : head) = take;
    tail = take;
}

ICETakeData* ICEListAt(ICETakeData* head, int count, int n)
{
    if (n < 0 || n >= count)
        return nullptr;
    ICETakeData* t = head;
    for (int i = 0; i < n && t != nullptr; ++i)
        t = t->next;
    return t;
}

void ICEListRelease(ICETakeData*& head, ICETakeData*& tail)
{
    // Bounded by the limits of the loader (a group holds at most what its record held).
    for (ICETakeData* t = head; t != nullptr;) {
        ICETakeData* next = t->next;
        // Called before anything is freed, so the listener still gets a whole take and can let go
        // of it.
        if (gReleasedHook != nullptr)
            gReleasedHook(t);
        // Takes linked by ICELoadTakePayload point into the chunk's memory, which must not be
        // freed here.
        if (t->owned)
            delete[] t->bytes;
        delete t;
        t = next;
    }
    head = tail = nullptr;
}

} // namespace

void ICEGroup::Append(ICETakeData* take)
{
    take->group = this;
    if (take->IsMaster()) {
        ICEListAppend(masterHead, masterTail, take);
        ++masterCount;
    } else {
        ICEListAppend(plainHead, plainTail, take);
        ++plainCount;
    }
}

ICETakeData* ICEGroup::GetTake(int n) const
{
    // Masters hide the plain takes at the same positions. With 2 masters and 5 plain takes, n = 1
    // gives the second master and n = 2 the third plain take; PlainAt reaches the hidden ones.
    if (n >= 0 && masterCount > n)
        return ICEListAt(masterHead, masterCount, n);
    return ICEListAt(plainHead, plainCount, n);
}

ICETakeData* ICEGroup::PlainAt(int n) const
{
    return ICEListAt(plainHead, plainCount, n);
}

void ICEGroup::ReleaseTakes()
{
    ICEListRelease(plainHead, plainTail);
    ICEListRelease(masterHead, masterTail);
    plainCount = masterCount = 0;
}

// ---- contexts ----

ICEGroup* ICEContext::FindGroup(uint32_t key) const
{
    for (ICEGroup* g = head; g != nullptr; g = g->next)
        if (g->key == key)
            return g;
    return nullptr;
}

ICEGroup* ICEContext::FindOrAddGroup(uint32_t key)
{
    if (ICEGroup* g = FindGroup(key))
        return g;
    ICEGroup* g = new ICEGroup;
    g->key = key;
    g->context = number;
    g->prev = tail;
    (tail != nullptr ? tail->next : head) = g;
    tail = g;
    ++groupCount;
    return g;
}

void ICEContext::ReleaseGroup(ICEGroup* g)
{
    if (g == nullptr)
        return;
    // The takes go first, so the release hook runs while the group is still linked.
    g->ReleaseTakes();
    (g->prev != nullptr ? g->prev->next : head) = g->next;
    (g->next != nullptr ? g->next->prev : tail) = g->prev;
    --groupCount;
    delete g;
}

void ICEContext::RemoveAllGroups()
{
    // Each release moves head on, until the list is empty.
    while (head != nullptr)
        ReleaseGroup(head);
    groupCount = 0;
}

ICEGroup* ICEContext::GroupAt(int i) const
{
    ICEGroup* g = head;
    for (int k = 0; k < i && g != nullptr; ++k)
        g = g->next;
    // A negative i skips the loop and would otherwise return the head.
    return i >= 0 ? g : nullptr;
}

namespace ICEContextList {

ICEContext* FindByNumber(int number)
{
    ICEMakeContexts();
    for (ICEContext& c : gContexts)
        if (c.number == number)
            return &c;
    return nullptr;
}

ICEContext* FindByChunkId(uint32_t chunkId)
{
    ICEMakeContexts();
    for (ICEContext& c : gContexts)
        if (c.chunkId == chunkId)
            return &c;
    return nullptr;
}

int FindNumberByName(const char* name)
{
    ICEMakeContexts();
    if (name == nullptr)
        return -1;
    for (const ICEContext& c : gContexts) {
        const char* a = c.name;
        const char* b = name;
        // The casts matter: std::tolower is undefined for a negative char.
        while (*a != 0 && *b != 0 && std::tolower(uint8_t(*a)) == std::tolower(uint8_t(*b)))
            ++a, ++b;
        // Both strings must end together, or a mere prefix would match.
        if (*a == 0 && *b == 0)
            return c.number;
    }
    return -1;
}

ICEGroup* FindGroup(int number, uint32_t key)
{
    ICEContext* c = FindByNumber(number);
    return c != nullptr ? c->FindGroup(key) : nullptr;
}

int GetTakeCount(int number, uint32_t key)
{
    ICEGroup* g = FindGroup(number, key);
    return g != nullptr ? g->TakeCount() : 0;
}

void ReleaseAll()
{
    ICEMakeContexts();
    for (ICEContext& c : gContexts)
        c.RemoveAllGroups();
}

int Count()
{
    return 13;
}

ICEContext* At(int i)
{
    ICEMakeContexts();
    return i >= 0 && i < 13 ? &gContexts[i] : nullptr;
}

void SetHooks(TakeReleasedHook released, LoadedHook loaded)
{
    // There is one hook of each kind: a new pair replaces the old one, and null turns a hook off.
    gReleasedHook = released;
    gLoadedHook = loaded;
}

} // namespace ICEContextList

// ---- the chunk ----

int ICELoadTakePayload(uint8_t* payload, size_t size)
{
    int linked = 0;
    size_t at = 0;
    while (at + 8 <= size) {
        const uint32_t id = ICEU32(payload + at);
        const uint32_t bodySize = ICEU32(payload + at + 4);
        // Subtracting keeps a huge bodySize from wrapping a sum, and the loop test keeps size - at
        // - 8 from going below zero.
        if (bodySize > size - at - 8) {
            ICERefuse("context record runs past the chunk");
            break;
        }
        uint8_t* body = payload + at + 8;
        // Moves past the record before looking at it, so one with an unknown id is simply skipped.
        at += 8 + size_t(bodySize);
        ICEContext* context = ICEContextList::FindByChunkId(id);
        if (context == nullptr)
            continue;
        size_t g = 0;
        while (g + 16 <= bodySize) {
            const uint32_t rest = ICEU32(body + g + 4);
            // rest counts the bytes after its own field: 8 for key and take count, then the
            // blocks. A rest of 108 leaves 100 bytes for blocks.
            if (rest < 8 || rest > bodySize - g - 8) {
                ICERefuse("group record runs past its context record");
                break;
            }
            const uint32_t key = ICEU32(body + g + 8);
            const uint32_t n = ICEU32(body + g + 12);
            uint8_t* block = body + g + 16;
            size_t left = size_t(rest) - 8;
            // Advanced before the blocks are read, so a malformed block costs the remainder of its
            // own group and the next group still loads.
            g += 8 + size_t(rest);
            // A key seen before adds its takes to the existing group.
            ICEGroup* group = context->FindOrAddGroup(key);
            for (uint32_t i = 0; i < n; ++i) {
                // left bounds each block by its group record, so an oversized n ends in a refusal,
                // not a read past the record.
                const uint32_t blockSize = ICETakeData::Validate(block, left);
                if (blockSize == 0) {
                    ICERefuse("take block malformed or past its group record");
                    break;
                }
                ICETakeData* take = new ICETakeData;
                take->bytes = block;
                take->size = blockSize;
                group->Append(take);
                ++linked;
                block += blockSize;
                left -= blockSize;
            }
        }
    }
    // Runs once per payload, even when nothing was linked.
    if (gLoadedHook != nullptr)
        gLoadedHook();
    return linked;
}

void ICEUnloadTakePayload(uint8_t* payload, size_t size)
{
    // The same walk as the load, but it stops silently at a bad record, which was reported on
    // loading.
    size_t at = 0;
    while (at + 8 <= size) {
        const uint32_t id = ICEU32(payload + at);
        const uint32_t bodySize = ICEU32(payload + at + 4);
        if (bodySize > size - at - 8)
            break;
        const uint8_t* body = payload + at + 8;
        at += 8 + size_t(bodySize);
        ICEContext* context = ICEContextList::FindByChunkId(id);
        if (context == nullptr)
            continue;
        size_t g = 0;
        while (g + 16 <= bodySize) {
            const uint32_t rest = ICEU32(body + g + 4);
            if (rest < 8 || rest > bodySize - g - 8)
                break;
            // A repeated key finds no group the second time, and ReleaseGroup ignores null.
            context->ReleaseGroup(context->FindGroup(ICEU32(body + g + 8)));
            g += 8 + size_t(rest);
        }
        // Empties the context completely, including groups whose keys this payload does not list.
        context->RemoveAllGroups();
    }
}

int ICERefusedTakeRecords()
{
    return gRefused;
}
