#pragma once
// Chunk streams: {u32 id, u32 size, body} records tiling a byte range. Bit 31 of the id marks a
// container whose body is a child stream. Loading hands every top-level chunk to the loader
// registered for its id; unloading hands them, in exact reverse order, to the unloaders.
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr uint32_t BCHUNK_NULL = 0;
constexpr uint32_t BCHUNK_COMPRESS_IN_PLACE_MAGIC = 0x55441122;
constexpr uint32_t kChunkContainerBit = 0x80000000u;
constexpr int kMaxChunkNesting = 10;
constexpr int kChunkFallbackCount = 21;

// A view of one chunk lying in memory; the bytes are read little-endian wherever they lie.
class bChunk {
public:
    uint32_t GetID() const { return Word(0); }
    uint32_t GetSize() const { return Word(4); }
    bool IsContainer() const { return (GetID() & kChunkContainerBit) != 0; }
    uint8_t* GetData() { return reinterpret_cast<uint8_t*>(this) + 8; }
    const uint8_t* GetData() const { return reinterpret_cast<const uint8_t*>(this) + 8; }
    // The payload a loader takes: the body start rounded up to a 16-byte boundary.
    uint8_t* GetAlignedData(uintptr_t alignment = 16)
    {
        uintptr_t p = reinterpret_cast<uintptr_t>(GetData());
        return reinterpret_cast<uint8_t*>((p + alignment - 1) & ~(alignment - 1));
    }
    // Distance to the next chunk: 8 + size, or for the compress-in-place chunk the length held in the
    // first body word. Callers check it against the stream (bChunkStep does).
    uint32_t GetStep() const { return GetID() == BCHUNK_COMPRESS_IN_PLACE_MAGIC ? Word(8) : 8u + GetSize(); }
    bChunk* GetNext() { return reinterpret_cast<bChunk*>(reinterpret_cast<uint8_t*>(this) + GetStep()); }

    static bChunk* At(void* p) { return static_cast<bChunk*>(p); }

private:
    uint32_t Word(size_t offset) const
    {
        uint32_t v;
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(this) + offset, 4);
        return v;
    }
};

// The step from the chunk at offset `at` of a stream of `size` bytes; 0 when the chunk's header,
// its length word or the step itself leaves the stream (or could never advance).
uint32_t bChunkStep(const uint8_t* start, size_t size, size_t at);

// True when the chunks tile [start, start + size) exactly.
bool bChunkStreamIsValid(const uint8_t* start, size_t size);

// True when the chunks tile [start, start + size) and every container's children tile its body,
// at most kMaxChunkNesting levels deep: what loading the stream walks without leaving it.
bool bChunkTreeIsValid(const uint8_t* start, size_t size);

using bChunkLoadFunction = int (*)(bChunk* chunk);
using bChunkRenderSyncPredicate = bool (*)();

// One registration: a static object, never freed. A later registration of an id hides an earlier.
struct bChunkLoader {
    bChunkLoader(uint32_t id, bChunkLoadFunction load, bChunkLoadFunction unload,
                 bChunkRenderSyncPredicate renderSync = nullptr);
    bChunkLoader(const char* name, bChunkLoadFunction load, bChunkLoadFunction unload,
                 bChunkRenderSyncPredicate renderSync = nullptr);

    bChunkLoader* next = nullptr;
    uint32_t id = 0;
    bChunkLoadFunction load = nullptr;
    bChunkLoadFunction unload = nullptr;
    bChunkRenderSyncPredicate renderSync = nullptr;

private:
    void Register();
};

// Bucket of an id (bit 31 cleared first): (m + (m >> 12) + (m >> 6)) mod 64.
uint32_t bChunkLoaderBucket(uint32_t id);
// The x33 string hash of the name with bit 31 set to the container flag.
uint32_t bChunkIdFromName(const char* name, bool container);
bChunkLoader* bFindChunkLoader(uint32_t id);

// Fall-back functions for ids without a record, in their fixed order; the owning subsystems
// install theirs at start-up into one of the 21 slots.
void bSetChunkFallback(int slot, bChunkLoadFunction load, bChunkLoadFunction unload);

int bLoadChunk(bChunk* chunk);
// Loads a whole stream; an invalid stream, or a chunk no loader accepts, stops the program.
void bLoadChunks(void* start, size_t size, const char* name);
// The same after checking that containers nest at most 10 levels (the bundle load entry).
void bLoadBundleChunks(void* start, size_t size, const char* name);
// Unloads a whole stream in reverse order, 64 chunks a batch, waiting at most once for the
// render thread when asked.
void bUnloadChunks(void* start, size_t size, const char* name, bool waitForRender);

// Hooks of the render side: the post-load fix-up after every load and unload (unless suspended)
// and the wait for the render thread's frame. Unset hooks do nothing.
using bChunkHook = void (*)();
void bSetChunkRenderHooks(bChunkHook postLoadFixup, bChunkHook waitForRenderThread);
void bSuspendPostLoadFixups(bool suspend);
// Whether post-load fix-ups are suspended.
bool bPostLoadFixupsSuspended();
