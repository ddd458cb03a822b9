/*
 * Loads chunk streams in compacted form and moves loaded streams in memory. Layout does both the
 * measuring and the writing of the compacted form, depending on whether it gets an output pointer,
 * so a size and the bytes written later follow the same rules. bLoadBundleChunks first measures
 * the stream at its own address, and allocates a new block only if some chunk would move.
 * bRelocateChunks works run by run on the groups made by bGroupChunkRuns. During a move it shares
 * the distance with bPoolRelocationDelta through the pool's state value.
 */
#include "game/engine/services/BundleChunks.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/memory/AllocationFlags.h"
#include "game/core/memory/MemoryQueries.h"
#include "game/core/memory/bMalloc.h"
#include "game/engine/events/EventSys.h"
#include "game/render/public/IRenderWorld.h"
#include "host/Fatal.h"

#include <climits>
#include <cstring>

namespace {

constexpr uint32_t kRenderStoreId = 0x80134000;
constexpr uint32_t kSolidsId = 0xB3300000;
constexpr uint32_t kSolidsPartId = 0xB0300100;
constexpr uint32_t kChunkHeader = 8;

const char* Label(const char* name)
{
    return name ? name : "(unnamed)";
}

bool IsLoadPadding(uint32_t id)
{
    return id == BCHUNK_NULL || id == BCHUNK_COMPRESS_IN_PLACE_MAGIC;
}

// Writes the low byte first, at any alignment.
void PutU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Bytes to skip from `write` so that the next chunk lands congruent to `old` modulo 128; 0 or at
// least a chunk header.
uint32_t GapTo(uintptr_t write, uintptr_t old)
{
    // The unsigned difference may wrap, but the mask still gives the right residue. With write at
    // residue 4 and old at residue 8 the gap is 4, too small for a header, so it becomes 132.
    uint32_t gap = uint32_t((old - write) & (kCompactAlignment - 1));
    if (gap != 0 && gap < kChunkHeader)
        gap += kCompactAlignment;
    return gap;
}

// The gap must be at least 8, or the payload length would wrap; GapTo ensures this for every
// nonzero gap. A gap of 132 becomes a header and 124 fill bytes.
void WritePadding(uint8_t* at, uint32_t gap)
{
    PutU32(at, BCHUNK_NULL);
    PutU32(at + 4, gap - kChunkHeader);
    std::memset(at + kChunkHeader, kCompactFillByte, gap - kChunkHeader);
}

// Lays out the compacted form of the stream [src, src + size), placed at address `dest` (only its
// residue modulo 128 matters while measuring), and returns its length. With `out`, the form is
// written there (`dest` is then `out`'s address). The stream is valid; child streams are checked
// here. `moved` is raised for a chunk whose place differs from where it lies now.
size_t Layout(const uint8_t* src, size_t size, uintptr_t dest, uint8_t* out, int level, bool& moved,
              const char* name)
{
    // Callers start at level 1, and the test runs on entry, which bounds the recursion.
    if (level > kMaxChunkNesting)
        host::FatalStopf("Chunks nested deeper than %d levels in %s\n", kMaxChunkNesting, Label(name));
    size_t w = 0;
    for (size_t at = 0; at < size;) {
        const uint32_t step = bChunkStep(src, size, at);
        const bChunk* c = reinterpret_cast<const bChunk*>(src + at);
        const uint32_t id = c->GetID();
        // Padding advances the read position but not the write position. A 24-byte padding chunk
        // is then made again as a gap of 24, so the next chunk stays where it is; one of 128 bytes
        // vanishes, and the next chunk moves down by 128. Padding at the end of a stream is
        // dropped without raising `moved`.
        if (IsLoadPadding(id)) {
            at += step;
            continue;
        }
        const uintptr_t old = reinterpret_cast<uintptr_t>(src + at);
        const uint32_t gap = GapTo(dest + w, old);
        if (gap != 0) {
            if (out)
                WritePadding(out + w, gap);
            w += gap;
        }
        if (dest + w != old)
            moved = true;
        if (c->IsContainer()) {
            // The children must tile before the recursion steps through them by their stored
            // sizes.
            if (!bChunkStreamIsValid(c->GetData(), c->GetSize()))
                host::FatalStopf("Corrupt container in chunk stream %s\n", Label(name));
            // Children are placed from the address they will have after the container's header, so
            // their own residues modulo 128 are kept too.
            const size_t body = Layout(c->GetData(), c->GetSize(), dest + w + kChunkHeader,
                                       out ? out + w + kChunkHeader : nullptr, level + 1, moved, name);
            // The header is written after the children because the compacted length is known only
            // then.
            if (out) {
                PutU32(out + w, id);
                PutU32(out + w + 4, uint32_t(body)); // never longer than the old body
            }
            w += kChunkHeader + body;
        } else {
            if (out)
                std::memcpy(out + w, c, step);
            w += step;
        }
        at += step;
    }
    return w;
}

// Rewrites every top-level chunk as an id-0 chunk of the same length (`slackOnly`: only the slack
// chunks of in-place decompression).
void MakePadding(uint8_t* start, size_t size, bool slackOnly)
{
    // The step is read before the header is overwritten, and the total length stays the same, so
    // the stream still tiles. A container turns into a single padding chunk that hides its
    // children.
    for (size_t at = 0; at < size;) {
        const uint32_t step = bChunkStep(start, size, at);
        const uint32_t id = bChunk::At(start + at)->GetID();
        if (!slackOnly || id == BCHUNK_COMPRESS_IN_PLACE_MAGIC) {
            PutU32(start + at, BCHUNK_NULL);
            PutU32(start + at + 4, step - kChunkHeader);
        }
        at += step;
    }
}

// An empty stream passes even with a null start.
void CheckStream(const uint8_t* start, size_t size, const char* name)
{
    if (size && (!start || !bChunkStreamIsValid(start, size)))
        host::FatalStopf("Corrupt chunk stream in %s\n", Label(name));
}

// An alignment of 256 without an offset is kept, while 16, or any alignment with an offset, is
// replaced by plain 128. The other flag bits pass through.
uint32_t CompactFlags(uint32_t flags)
{
    const uint32_t alignment = bAllocFlags::Alignment(flags);
    if (alignment != 0 && alignment % kCompactAlignment == 0 && bAllocFlags::AlignmentOffset(flags) == 0)
        return flags;
    return (flags & ~(bAllocFlags::kAlignMask | bAllocFlags::kOffsetMask)) |
           bAllocFlags::FromAlignment(kCompactAlignment);
}

} // namespace

size_t bCompactedChunkSize(const uint8_t* start, size_t size, uintptr_t destination, bool* moved, const char* name)
{
    CheckStream(start, size, name);
    bool m = false;
    const size_t n = size ? Layout(start, size, destination, nullptr, 1, m, name) : 0;
    if (moved)
        *moved = m;
    return n;
}

bool bLoadBundleChunks(uint8_t** buffer, size_t* size, uint32_t flags, const char* name)
{
    uint8_t* old = *buffer;
    const size_t oldSize = *size;
    bool moved = false;
    bCompactedChunkSize(old, oldSize, reinterpret_cast<uintptr_t>(old), &moved, name);
    if (moved) {
        // Measured again for residue 0, where the new block will start, because the length depends
        // on the start. If the first chunk lies at residue 16, the new block needs a 16-byte gap
        // that the first measurement did not have.
        const size_t newSize = bCompactedChunkSize(old, oldSize, 0, nullptr, name);
        uint8_t* fresh = static_cast<uint8_t*>(bMalloc(newSize ? newSize : 1, CompactFlags(flags), 0));
        // The size holds only for a start at a multiple of 128; at another residue the gaps could
        // differ and the writing could run past the block.
        if (fresh && reinterpret_cast<uintptr_t>(fresh) % kCompactAlignment == 0) {
            bool ignored = false;
            Layout(old, oldSize, reinterpret_cast<uintptr_t>(fresh), fresh, 1, ignored, name);
            // This must follow the copy, since Layout would skip the old chunks once their ids are
            // 0.
            MakePadding(old, oldSize, false);
            bLoadChunks(fresh, newSize, name);
            bLoadChunks(old, oldSize, name);
            bUnloadChunks(old, oldSize, name, false);
            bFree(old);
            *buffer = fresh;
            *size = newSize;
            return true;
        }
        if (fresh)
            bFree(fresh);
        EventSys::Internal::Diagnostic("bLoadBundleChunks: no block of %zu bytes for %s; loaded in place\n", newSize,
                                       Label(name));
    }
    // Reached when nothing moves or no usable block was had. The original chunks are still intact
    // here, because the old stream is turned into padding only after a successful copy.
    MakePadding(old, oldSize, true);
    bLoadChunks(old, oldSize, name);
    return false;
}

// Counting goes on past `capacity`, so a call with null and 0 gives the array size for a second
// call. The ids store, plain, plain, solids, part, null, plain form four runs: the store, two
// plain chunks, the solids with part and null, and the last plain chunk.
size_t bGroupChunkRuns(const uint8_t* start, size_t size, ChunkRun* runs, size_t capacity)
{
    if (size == 0 || !start || !bChunkStreamIsValid(start, size))
        return 0;
    size_t count = 0;
    ChunkRun current{0, 0, ChunkRunKind::kPlain};
    bool open = false;
    for (size_t at = 0; at < size;) {
        const uint32_t step = bChunkStep(start, size, at);
        const uint32_t id = bChunk::At(const_cast<uint8_t*>(start + at))->GetID();
        bool startsRun = !open;
        ChunkRunKind kind = open ? current.kind : ChunkRunKind::kPlain;
        if (id == kRenderStoreId) {
            startsRun = true;
            kind = ChunkRunKind::kRenderStore;
        } else if (id == kSolidsId) {
            startsRun = true;
            kind = ChunkRunKind::kSolids;
        } else if (id == kSolidsPartId) {
            // A part continues a solids run; after anything else it opens a solids run of its own.
            startsRun = startsRun || current.kind != ChunkRunKind::kSolids;
            kind = ChunkRunKind::kSolids;
        } else if (id != BCHUNK_NULL) {
            startsRun = startsRun || current.kind != ChunkRunKind::kPlain;
            kind = ChunkRunKind::kPlain;
        }
        if (startsRun) {
            if (open) {
                if (count < capacity)
                    runs[count] = current;
                ++count;
            }
            current = ChunkRun{at, 0, kind};
            open = true;
        }
        current.length += step;
        at += step;
    }
    // The last run has no successor to close it, so it is stored and counted here.
    if (count < capacity)
        runs[count] = current;
    return count + 1;
}

bool bRelocateChunks(uint8_t* from, uint8_t* to, size_t size, const char* name)
{
    if (from == to || size == 0)
        return true; // nothing moves
    if (!from || !to || !bChunkStreamIsValid(from, size)) {
        EventSys::Internal::Diagnostic("bRelocateChunks: %s is no valid chunk stream; not moved\n", Label(name));
        return false;
    }
    // The wrapped unsigned difference becomes negative for a move downwards. It must fit 32 bits
    // because the pool's state value holds it as an int32_t.
    const int64_t delta = int64_t(reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from));
    if (delta > INT32_MAX || delta < INT32_MIN) {
        EventSys::Internal::Diagnostic("bRelocateChunks: %s moves too far; not moved\n", Label(name));
        return false;
    }
    const size_t runCount = bGroupChunkRuns(from, size, nullptr, 0);
    ChunkRun* runs = new ChunkRun[runCount];
    bGroupChunkRuns(from, size, runs, runCount);

    // Either end may lie outside a streaming pool, so the destination is tried when the source is
    // in none.
    int pool = bPoolOfPointer(from);
    if (pool < 0)
        pool = bPoolOfPointer(to);
    // Set before the first unload, so that the distance can be read through bPoolRelocationDelta
    // during every unload and load of the move.
    if (pool >= 0)
        bSetPoolStateValue(pool, int32_t(delta));
    for (size_t i = 0; i < runCount; ++i) {
        // Moving up by 128 with runs at 0 and 256, the first run of 256 bytes would land on 128 to
        // 384 and overwrite the second, so the last run goes first.
        const ChunkRun& r = runs[delta > 0 ? runCount - 1 - i : i];
        bUnloadChunks(from + r.offset, r.length, name, false);
        // A run longer than the distance overlaps its own new place, which memmove allows.
        std::memmove(to + r.offset, from + r.offset, r.length);
        bLoadChunks(to + r.offset, r.length, name);
    }
    if (pool >= 0)
        bSetPoolStateValue(pool, 0);
    delete[] runs;
    return true;
}

// The value belongs to the pool, so during a move any pointer into that pool gets the distance,
// even one outside the moved stream.
int32_t bPoolRelocationDelta(const void* pointer)
{
    const int pool = bPoolOfPointer(pointer);
    return pool < 0 ? 0 : bGetPoolStateValue(pool);
}

void RunPostLoadFixup()
{
    // A call made during a suspension is not remembered here, so the fix-up needs another call
    // afterwards.
    if (!bPostLoadFixupsSuspended())
        Seam<IRenderWorld>::Get().PostLoadFixup();
}
