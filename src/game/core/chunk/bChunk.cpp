/*
 * Checks chunk streams and hands their top-level chunks to functions chosen by id. Loaders link
 * themselves into a hash table as they are constructed; an id without a record goes to the
 * fall-back slots instead. Loading validates the whole stream and then dispatches front to back,
 * while unloading dispatches back to front. Both stop the program when a chunk is refused and
 * finish with the post-load hook. The table, the fall-backs and the hooks are shared by all
 * streams.
 */
#include "game/core/chunk/bChunk.h"

#include "game/core/string/bStringHash.h"
#include "host/Fatal.h"

namespace {

constexpr int kBucketCount = 64;
constexpr int kUnloadBatch = 64;

// Zero-initialised before any static constructor runs, so registrations may come in any order.
bChunkLoader* g_buckets[kBucketCount];
uint8_t g_bucketCounts[kBucketCount];
bChunkLoadFunction g_fallbackLoad[kChunkFallbackCount];
bChunkLoadFunction g_fallbackUnload[kChunkFallbackCount];
bChunkHook g_postLoadFixup;
bChunkHook g_waitForRender;
bool g_fixupsSuspended;

void PostLoadFixup()
{
    if (!g_fixupsSuspended && g_postLoadFixup)
        g_postLoadFixup();
}

// Lower slots are asked first, empty ones are skipped, and the first nonzero result ends the
// search.
int CallFallbacks(const bChunkLoadFunction* list, bChunk* chunk)
{
    for (int i = 0; i < kChunkFallbackCount; ++i)
        if (list[i] && list[i](chunk))
            return 1;
    return 0;
}

// Depth of the deepest stream below (and including) this one; -1 when a child stream does not tile.
int StreamDepth(const uint8_t* start, size_t size, int level)
{
    // One level past the limit is enough to reject the stream, so the recursion stops at 11
    // however deep the data goes.
    if (level > kMaxChunkNesting)
        return level;
    int deepest = level;
    for (size_t at = 0; at < size;) {
        // Callers have already checked that this stream tiles; a step of 0 would keep this loop
        // from ever advancing.
        const uint32_t step = bChunkStep(start, size, at);
        const bChunk* c = reinterpret_cast<const bChunk*>(start + at);
        if (c->IsContainer() && c->GetID() != BCHUNK_COMPRESS_IN_PLACE_MAGIC) {
            if (!bChunkStreamIsValid(c->GetData(), c->GetSize()))
                return -1;
            const int d = StreamDepth(c->GetData(), c->GetSize(), level + 1);
            if (d < 0 || d > kMaxChunkNesting)
                return d;
            if (d > deepest)
                deepest = d;
        }
        at += step;
    }
    return deepest;
}

} // namespace

uint32_t bChunkStep(const uint8_t* start, size_t size, size_t at)
{
    if (at > size || size - at < 8)
        return 0;
    // The comparisons use size - at, and the step is 64-bit, so nothing wraps: a size field of
    // 0xFFFFFFFF gives 4294967303 and is rejected, where 32 bits would give 7.
    const bChunk* c = reinterpret_cast<const bChunk*>(start + at);
    uint64_t step;
    if (c->GetID() == BCHUNK_COMPRESS_IN_PLACE_MAGIC) {
        // This chunk's length word lies at offset 8, so 12 bytes must be present before it is
        // read, and a shorter step would end inside those 12 bytes.
        if (size - at < 12)
            return 0;
        step = c->GetStep();
        if (step < 12)
            return 0;
    } else {
        step = 8ull + c->GetSize();
    }
    return step <= size - at ? uint32_t(step) : 0;
}

bool bChunkStreamIsValid(const uint8_t* start, size_t size)
{
    size_t at = 0;
    while (at < size) {
        const uint32_t step = bChunkStep(start, size, at);
        if (step == 0)
            return false;
        at += step;
    }
    return at == size;
}

bool bChunkTreeIsValid(const uint8_t* start, size_t size)
{
    if (!bChunkStreamIsValid(start, size))
        return false;
    const int depth = size ? StreamDepth(start, size, 1) : 1;
    return depth >= 0 && depth <= kMaxChunkNesting;
}

uint32_t bChunkLoaderBucket(uint32_t id)
{
    // Clearing the container bit puts both forms of an id in one bucket. For 0x80034201, m is
    // 0x34201 and the sum 213505 + 52 + 3336 = 216893 leaves 61.
    const uint32_t m = id & ~kChunkContainerBit;
    return (m + (m >> 12) + (m >> 6)) % kBucketCount;
}

uint32_t bChunkIdFromName(const char* name, bool container)
{
    return (bStringHash(name) & ~kChunkContainerBit) | (container ? kChunkContainerBit : 0);
}

bChunkLoader::bChunkLoader(uint32_t chunkId, bChunkLoadFunction loadFn, bChunkLoadFunction unloadFn,
                           bChunkRenderSyncPredicate sync)
    : id(chunkId & ~kChunkContainerBit), load(loadFn), unload(unloadFn), renderSync(sync)
{
    Register();
}

bChunkLoader::bChunkLoader(const char* name, bChunkLoadFunction loadFn, bChunkLoadFunction unloadFn,
                           bChunkRenderSyncPredicate sync)
    : bChunkLoader(bChunkIdFromName(name, false), loadFn, unloadFn, sync)
{
}

// Inserting at the head lets the newest registration of an id be found first. The list holds the
// object's own address, so a loader must neither move nor go away.
void bChunkLoader::Register()
{
    const uint32_t b = bChunkLoaderBucket(id);
    next = g_buckets[b];
    g_buckets[b] = this;
    if (g_bucketCounts[b] < 255)
        ++g_bucketCounts[b];
}

bChunkLoader* bFindChunkLoader(uint32_t chunkId)
{
    const uint32_t id = chunkId & ~kChunkContainerBit;
    for (bChunkLoader* r = g_buckets[bChunkLoaderBucket(id)]; r; r = r->next)
        if (r->id == id)
            return r;
    return nullptr;
}

// Replaces both functions of the slot, so a null clears that side; a slot out of range is ignored.
void bSetChunkFallback(int slot, bChunkLoadFunction load, bChunkLoadFunction unload)
{
    if (slot < 0 || slot >= kChunkFallbackCount)
        return;
    g_fallbackLoad[slot] = load;
    g_fallbackUnload[slot] = unload;
}

void bSetChunkRenderHooks(bChunkHook postLoadFixup, bChunkHook waitForRenderThread)
{
    g_postLoadFixup = postLoadFixup;
    g_waitForRender = waitForRenderThread;
}

void bSuspendPostLoadFixups(bool suspend) { g_fixupsSuspended = suspend; }

bool bPostLoadFixupsSuspended() { return g_fixupsSuspended; }

int bLoadChunk(bChunk* chunk)
{
    if (chunk->GetID() == BCHUNK_NULL)
        return 1;
    // A record without a load function refuses the chunk; the fall-backs are asked only when the
    // id has no record at all.
    if (bChunkLoader* r = bFindChunkLoader(chunk->GetID()))
        return r->load ? r->load(chunk) : 0;
    return CallFallbacks(g_fallbackLoad, chunk);
}

void bLoadChunks(void* start, size_t size, const char* name)
{
    uint8_t* base = static_cast<uint8_t*>(start);
    // The whole stream is checked before the first loader runs, so a broken tail is found before
    // anything is loaded.
    if (size && (!base || !bChunkStreamIsValid(base, size)))
        host::FatalStopf("Corrupt chunk stream in %s\n", name ? name : "(unnamed)");
    for (size_t at = 0; at < size;) {
        bChunk* c = bChunk::At(base + at);
        // Taken before the loader runs, so a loader that rewrites its chunk in place cannot shift
        // where the next one is looked for.
        const uint32_t step = bChunkStep(base, size, at);
        if (!bLoadChunk(c))
            host::FatalStopf("No loader accepted chunk 0x%08x at offset %zu in %s\n", c->GetID(), at,
                             name ? name : "(unnamed)");
        at += step;
    }
    PostLoadFixup();
}

void bLoadBundleChunks(void* start, size_t size, const char* name)
{
    const uint8_t* base = static_cast<const uint8_t*>(start);
    // StreamDepth relies on a stream that tiles, so this test must come first even though
    // bLoadChunks repeats it.
    if (size && (!base || !bChunkStreamIsValid(base, size)))
        host::FatalStopf("Corrupt chunk stream in %s\n", name ? name : "(unnamed)");
    const int depth = size ? StreamDepth(base, size, 1) : 1;
    if (depth < 0)
        host::FatalStopf("Corrupt container in chunk stream %s\n", name ? name : "(unnamed)");
    if (depth > kMaxChunkNesting)
        host::FatalStopf("Chunks nested deeper than %d levels in %s\n", kMaxChunkNesting, name ? name : "(unnamed)");
    bLoadChunks(start, size, name);
}

// Chunks have no link backwards, so each round walks forward from the start, remembers the last 64
// offsets and unloads those newest first. With 150 chunks the rounds take 149 to 86, 85 to 22 and
// 21 to 0. An unloader must leave the headers of earlier chunks intact, since later rounds read
// them again.
void bUnloadChunks(void* start, size_t size, const char* name, bool waitForRender)
{
    uint8_t* base = static_cast<uint8_t*>(start);
    if (size && (!base || !bChunkStreamIsValid(base, size)))
        host::FatalStopf("Corrupt chunk stream in %s\n", name ? name : "(unnamed)");
    bool waited = false;
    size_t end = size;
    while (end > 0) {
        size_t ring[kUnloadBatch];
        size_t count = 0;
        for (size_t at = 0; at < end; at += bChunkStep(base, size, at))
            ring[count++ % kUnloadBatch] = at;
        const size_t n = count < size_t(kUnloadBatch) ? count : size_t(kUnloadBatch);
        size_t earliest = end;
        for (size_t i = 0; i < n; ++i) {
            // The newest offset sits at (count - 1) % 64, for 150 chunks slot 21, and i steps back
            // from there.
            const size_t at = ring[(count - 1 - i) % kUnloadBatch];
            bChunk* c = bChunk::At(base + at);
            bChunkLoader* r = bFindChunkLoader(c->GetID());
            // The wait comes before the first chunk that needs it. Having no record or no
            // predicate counts as needing it; only a predicate returning false puts it off.
            if (waitForRender && !waited && (!r || !r->renderSync || r->renderSync())) {
                if (g_waitForRender)
                    g_waitForRender();
                waited = true;
            }
            if (c->GetID() != BCHUNK_NULL) {
                // As in loading, a record without an unload function refuses the chunk instead of
                // trying the fall-backs.
                const int ok = r ? (r->unload ? r->unload(c) : 0) : CallFallbacks(g_fallbackUnload, c);
                if (!ok)
                    host::FatalStopf("No unloader accepted chunk 0x%08x at offset %zu in %s\n", c->GetID(), at,
                                     name ? name : "(unnamed)");
            }
            earliest = at;
        }
        end = earliest;
    }
    PostLoadFixup();
}
