/*
 * Decodes a solid's chunk payload into records that point into it, then asks for its device vertex
 * and index blocks. Loading takes two passes: the first checks the sub-chunks and notes the work
 * to do, the second requests blocks and runs the callbacks, so a refused payload leaves no device
 * work behind. Block creation may be deferred, and mPending counts the requests whose keys have
 * not yet been written back into the mesh. Release waits on that counter before giving blocks
 * back, so it belongs before Clear or destruction. eSolidVertexAccess then reads and edits
 * vertices through the payload copy, the locked device block, or both.
 */
#include "game/render/device/eSolidPC.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/memory/bMalloc.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eDeferredCommands.h"
#include "game/render/device/eRenderThread.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Both callbacks are shared by every solid, and a null one is skipped at load.
eSolidSegmentReadyCallback gSegmentReady = nullptr;
eSolidSkinningReadyCallback gSkinningReady = nullptr;

// Payload fields may sit at unaligned addresses, so they are copied out with memcpy instead of
// being read through a cast pointer. The bytes are taken in the machine's own order, which has to
// be little-endian to match the file.
uint32_t SolidU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t SolidU16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The result is false on every path, so a caller's "SolidRefuse(...) ? 1 : 0" yields 0, the
// refused result of a load.
bool SolidRefuse(const char* what, uint32_t id)
{
    char text[160];
    std::snprintf(text, sizeof text, "eSolidPC: bad solid chunk (sub-chunk 0x%X): %s\n", id, what);
    host::DebugOutput(text);
    return false;
}

// The data of a sub-chunk: from the first `alignment`-aligned address after its header to its end.
bool SolidData(uint8_t* chunk, uint32_t size, uintptr_t alignment, uint8_t** data, uint32_t* bytes)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(chunk) + 8;
    // Rounds up to a power-of-two alignment, using the real memory address and not the offset in
    // the payload. With a header at 0x100 and alignment 128, start is 0x108 and the data begins at
    // 0x180, so a sub-chunk size below 0x78 fails and exactly 0x78 gives zero bytes.
    const uintptr_t aligned = alignment > 1 ? (start + alignment - 1) & ~(alignment - 1) : start;
    const uintptr_t end = start + size;
    if (aligned > end)
        return false;
    *data = reinterpret_cast<uint8_t*>(aligned);
    *bytes = static_cast<uint32_t>(end - aligned);
    return true;
}

} // namespace

// Affects later loads only; solids already loaded are not announced again.
void eSetSolidCallbacks(eSolidSegmentReadyCallback segmentReady, eSolidSkinningReadyCallback skinningReady)
{
    gSegmentReady = segmentReady;
    gSkinningReady = skinningReady;
}

eSolidPC::~eSolidPC()
{
    // Only bone tables are freed here; device blocks go back through Release. After Release the
    // owned flags are false, so no table is freed twice.
    for (eSolidSegment& s : mSegments) {
        if (s.boneTableOwned)
            bFree(s.boneTable);
    }
}

// Resets the block keys without giving the blocks back, so a mesh that has blocks needs Release
// first. The bone tables must be freed before the segment list goes, because the segments hold the
// only pointers to them.
void eSolidPC::Clear()
{
    for (eSolidSegment& s : mSegments) {
        if (s.boneTableOwned)
            bFree(s.boneTable);
    }
    mSegments.clear();
    mMesh = eSolidMesh{};
    mSkinning = eSolidSkinningRecord{};
    mLoaded = false;
    mCopies.clear();
}

int eSolidPC::LoadChunk(bChunk* chunk)
{
    if (!chunk)
        return 0;
    return LoadPayload(chunk->GetData(), chunk->GetSize());
}

int eSolidPC::LoadPayload(uint8_t* payload, size_t size)
{
    // Starts from an empty mesh, so each refusal below can return after another Clear with nothing
    // left half bound.
    Clear();
    struct PendingBlock {
        size_t segment; // or SIZE_MAX for the index block
    };
    std::vector<PendingBlock> blocks;
    // Bone tables and vertex data carry no segment number; their order assigns them. dataCursor is
    // the segment the next vertex chunk fills, and readyCursor counts the ready markers
    // separately.
    size_t dataCursor = 0;
    size_t readyCursor = 0;
    bool haveHeader = false;
    bool haveSegments = false;
    std::vector<size_t> readySegments;
    bool skinningReady = false;

    // First pass: decode and check everything; no block is made and no callback runs for a chunk
    // that is refused.
    size_t at = 0;
    int walked = 0;
    while (at < size) {
        // Since at is below size here, size - at cannot wrap. The second test caps the walk at 1
        // << 20 sub-chunks.
        if (size - at < 8 || ++walked > 1 << 20) {
            Clear();
            return SolidRefuse("sub-chunk header past the end", 0) ? 1 : 0;
        }
        uint8_t* sub = payload + at;
        const uint32_t id = SolidU32(sub);
        const uint32_t subSize = SolidU32(sub + 4);
        size_t step = 8 + size_t(subSize);
        if (id == kSolidPaddingChunk) {
            if (size - at < 12) {
                Clear();
                return SolidRefuse("padding chunk past the end", id) ? 1 : 0;
            }
            // The third word replaces the usual step and counts from the start of the padding
            // chunk, its header included. A value below 12 would land inside the words just read,
            // and 0 would loop on the same chunk.
            step = SolidU32(sub + 8);
            if (step < 12) {
                Clear();
                return SolidRefuse("padding chunk does not advance", id) ? 1 : 0;
            }
        } else if (step > size - at) {
            Clear();
            return SolidRefuse("size runs past the solid's end", id) ? 1 : 0;
        }
        // Tests the step taken from a padding chunk, which skipped the size test above. A step
        // that ends exactly at the payload's end is accepted.
        if (step > size - at) {
            Clear();
            return SolidRefuse("padding runs past the solid's end", id) ? 1 : 0;
        }
        uint8_t* data = nullptr;
        uint32_t bytes = 0;
        // Clear empties the solid before the message goes out, and the return value is the 0 that
        // LoadPayload hands on.
        auto fail = [&](const char* what) {
            Clear();
            SolidRefuse(what, id);
            return 0;
        };
        switch (id) {
        case kSolidMeshHeaderChunk:
            if (!SolidData(sub, subSize, 16, &data, &bytes) || bytes < kSolidMeshHeaderSize)
                return fail("mesh header too short");
            mMesh.header = data;
            mMesh.segmentCount = SolidU32(data);
            mMesh.triangleCount0 = SolidU32(data + 4);
            mMesh.relocationFlag = data[10];
            mMesh.triangleCount1 = SolidU32(data + 12);
            // These limits also keep later 32-bit sums in range: two triangle counts of 0x1000000
            // give 0x6000000 indices, or 0xC000000 bytes.
            if (mMesh.segmentCount > 0x10000 || mMesh.triangleCount0 > 0x1000000 || mMesh.triangleCount1 > 0x1000000)
                return fail("implausible counts in the mesh header");
            haveHeader = true;
            break;
        case kSolidCountedArrayChunk:
            if (!haveHeader)
                return fail("array before the mesh header");
            if (!SolidData(sub, subSize, 128, &data, &bytes) || bytes < 4)
                return fail("counted array too short");
            mMesh.countedArrayCount = SolidU32(data);
            // Compared in bytes, after the 4-byte count itself: the array must hold at least one
            // byte for each counted entry.
            if (mMesh.countedArrayCount > bytes - 4)
                return fail("counted array's count exceeds its data");
            mMesh.countedArray = data + 4;
            break;
        case kSolidSegmentsChunk: {
            if (!haveHeader)
                return fail("segments before the mesh header");
            if (!SolidData(sub, subSize, 128, &data, &bytes))
                return fail("segment array misplaced");
            // The product is taken in 64 bits and checked before any record is read, so the loop
            // below stays within the array.
            if (uint64_t(mMesh.segmentCount) * kSolidSegmentSize > bytes)
                return fail("segment count exceeds the segment array");
            mSegments.assign(mMesh.segmentCount, eSolidSegment{});
            for (uint32_t i = 0; i < mMesh.segmentCount; ++i) {
                eSolidSegment& s = mSegments[i];
                const uint8_t* r = data + size_t(i) * kSolidSegmentSize;
                s.record = r;
                s.vertexBytes = SolidU32(r + 8);
                s.strideWord = SolidU16(r + 12);
                s.boneCount = r[14];
                // Refused before the copy below, so boneCount never exceeds the length of bones.
                if (s.boneCount > kSolidMaxSegmentBones)
                    return fail("a segment lists more than 10 bone indices");
                std::memcpy(s.bones, r + 16, kSolidMaxSegmentBones);
                s.meshFlags = SolidU32(r + 60);
                // Makes VertexCount an exact division: 3200 bytes at stride 32 are 100 vertices. A
                // segment with zero vertex bytes may have a zero stride.
                if (s.vertexBytes && (s.Stride() == 0 || s.vertexBytes % s.Stride() != 0))
                    return fail("a segment's vertex size is not a whole number of strides");
            }
            haveSegments = true;
            break;
        }
        case kSolidIndicesChunk: {
            // The segments must come first because their records hold the index ranges that are
            // resolved here.
            if (!haveSegments)
                return fail("index data before the segments");
            if (!SolidData(sub, subSize, 32, &data, &bytes))
                return fail("index data misplaced");
            const uint64_t indexBytes = uint64_t(mMesh.IndexCount()) * 2;
            if (indexBytes > bytes)
                return fail("index count exceeds the index data");
            mMesh.indexData = reinterpret_cast<const uint16_t*>(data);
            mMesh.indexDataBytes = bytes;
            for (eSolidSegment& s : mSegments) {
                const uint32_t w0 = SolidU32(s.record);
                const uint32_t w1 = SolidU32(s.record + 4);
                // Relocated form: byte offsets from the index data; otherwise index counts.
                const uint64_t b0 = mMesh.relocationFlag ? uint64_t(w0) : uint64_t(w0) * 2;
                const uint64_t b1 = mMesh.relocationFlag ? uint64_t(w1) : uint64_t(w1) * 2;
                // Both forms are byte offsets by now: words 6 and 12 as counts, or 12 and 24 as
                // relocated offsets, both give indices 6 up to but not including 12. An empty
                // range passes. An odd offset, possible only in the relocated form, would split a
                // 16-bit index.
                if (b0 > b1 || b1 > indexBytes || (b0 & 1) || (b1 & 1))
                    return fail("a segment's index range lies outside the index data");
                s.indexBegin = mMesh.indexData + b0 / 2;
                s.indexEnd = mMesh.indexData + b1 / 2;
            }
            mMesh.indexKey = -1;
            mMesh.indexOffset = -1;
            if (mMesh.IndexCount() != 0)
                blocks.push_back({SIZE_MAX});
            break;
        }
        // Belongs to the segment whose vertex chunk comes next, as dataCursor moves on only there.
        // A second table before that vertex chunk replaces the first.
        case kSolidBoneTableChunk: {
            if (!SolidData(sub, subSize, 32, &data, &bytes) || bytes < 1)
                return fail("bone table too short");
            if (dataCursor >= mSegments.size())
                return fail("bone table for a segment that does not exist");
            const uint32_t n = data[0];
            // The count byte is followed directly by the ids: 3 ids need 13 bytes. They therefore
            // start at an unaligned address, which is why they are copied into memory of their
            // own.
            if (1 + uint64_t(n) * 4 > bytes)
                return fail("bone count exceeds the bone table");
            eSolidSegment& s = mSegments[dataCursor];
            if (s.boneTableOwned)
                bFree(s.boneTable);
            s.boneTable = n ? static_cast<uint32_t*>(bMalloc(size_t(n) * 4, 0, 0)) : nullptr;
            if (n && !s.boneTable)
                return fail("no memory for a bone table");
            if (n)
                std::memcpy(s.boneTable, data + 1, size_t(n) * 4);
            s.boneTableCount = n;
            s.boneTableOwned = n != 0;
            break;
        }
        case kSolidVerticesChunk: {
            if (!SolidData(sub, subSize, 128, &data, &bytes))
                return fail("vertex data misplaced");
            if (dataCursor >= mSegments.size())
                return fail("vertex data for a segment that does not exist");
            eSolidSegment& s = mSegments[dataCursor];
            // A segment with no data, stride or expected size gets no block, but the cursor below
            // still advances so that later chunks match their segments.
            if (bytes && s.Stride() && s.vertexBytes) {
                if (s.vertexBytes > bytes)
                    return fail("a segment's vertex size exceeds its vertex data");
                s.vertexData = data;
                s.vertexDataBytes = bytes;
                blocks.push_back({dataCursor});
            }
            // A skinning record counts only when no vertex chunk follows it; the second pass tests
            // this pointer again before its callback.
            mMesh.skinning = nullptr;
            ++dataCursor;
            break;
        }
        case kSolidSegmentReadyChunk:
            // The first marker names segment 0, the second segment 1, and so on. Markers beyond
            // the segments known at that point are counted but ignored.
            if (readyCursor < mSegments.size())
                readySegments.push_back(readyCursor);
            ++readyCursor;
            break;
        case kSolidSkinningChunk: {
            if (!SolidData(sub, subSize, 16, &data, &bytes) || bytes < kSolidSkinningHeaderSize)
                return fail("skinning record too short");
            eSolidSkinningRecord& k = mSkinning;
            k.header = data;
            k.countC = SolidU16(data + 2);
            k.countB = SolidU16(data + 4);
            const size_t arrays = (kSolidSkinningHeaderSize + 15) & ~size_t(15);
            // The 140-byte header is rounded up to 144. With countB 2 and countC 3, 144 + 16 + 8 +
            // 24 = 192 bytes are needed, and the three word arrays begin at offsets 160, 168 and
            // 180.
            const uint64_t need = arrays + 16 + 4ull * k.countB + 8ull * k.countC;
            if (need > bytes)
                return fail("skinning record's counts exceed its data");
            k.block = data + arrays;
            k.wordsB = k.block + 16;
            k.wordsC0 = k.wordsB + 4 * size_t(k.countB);
            k.wordsC1 = k.wordsC0 + 4 * size_t(k.countC);
            k.end = k.wordsC1 + 4 * size_t(k.countC);
            mMesh.skinning = &mSkinning;
            skinningReady = true;
            break;
        }
        default:
            break;
        }
        at += step;
    }
    if (!haveHeader) {
        Clear();
        SolidRefuse("no mesh header", kSolidMeshHeaderChunk);
        return 0;
    }
    mLoaded = true;

    // Second pass: the device blocks (at once on the render thread, otherwise deferred) and the
    // callbacks, in chunk order.
    for (const PendingBlock& b : blocks) {
        // Raised before the request, because the creation may finish at once and count down again.
        // The request keeps the addresses of the key and offset, so mSegments must not be resized
        // while the counter is above zero.
        mPending.fetch_add(1, std::memory_order_relaxed);
        if (b.segment == SIZE_MAX) {
            eCreateIndexBlock(&mMesh.indexKey, &mMesh.indexOffset, mMesh.IndexCount() * 2, mMesh.indexData, &mPending);
        } else {
            eSolidSegment& s = mSegments[b.segment];
            eCreateVertexBlock(&s.vertexKey, &s.vertexOffset, s.Stride(), s.vertexBytes, s.vertexData, &mPending);
        }
    }
    // Runs after the blocks are requested, not necessarily made: with deferred creation a callback
    // can still see a vertexKey of -1.
    if (gSegmentReady) {
        for (size_t i : readySegments)
            gSegmentReady(this, &mSegments[i]);
    }
    if (skinningReady && gSkinningReady && mMesh.skinning)
        gSkinningReady(mMesh.skinning);
    return 1;
}

int eSolidPC::UnloadChunk(bChunk* chunk)
{
    if (!chunk)
        return 1;
    // Walks the sub-chunks (bounded by the chunk) without acting: the payload belongs to its owner.
    const uint8_t* p = chunk->GetData();
    const size_t size = chunk->GetSize();
    size_t at = 0;
    while (at + 8 <= size) {
        const uint32_t id = SolidU32(p + at);
        size_t step = 8 + size_t(SolidU32(p + at + 4));
        // A padding chunk cut off before its third word gives step 0, which ends the walk below.
        // The minimum of 8 ensures that the loop always advances.
        if (id == kSolidPaddingChunk)
            step = at + 12 <= size ? SolidU32(p + at + 8) : 0;
        if (step < 8 || step > size - at)
            break;
        at += step;
    }
    return 1;
}

int eSolidPC::CopyGeometry(const eSolidPC& source)
{
    // Copying from itself would release the very geometry to be copied.
    if (&source == this || !source.mLoaded)
        return 0;
    // Release must come before Clear, which would otherwise drop the keys needed to give the old
    // blocks back.
    Release();
    Clear();
    mCopies.clear();
    auto copyOf = [this](const void* from, size_t bytes) -> uint8_t* {
        if (from == nullptr || bytes == 0)
            return nullptr;
        // Growing mCopies moves the owning pointers, not the arrays they own, so addresses
        // returned earlier stay valid.
        mCopies.push_back(std::make_unique<uint8_t[]>(bytes));
        std::memcpy(mCopies.back().get(), from, bytes);
        return mCopies.back().get();
    };
    // The header, counted array and skinning words keep pointing into the source's payload; only
    // indices, vertices and bone tables are duplicated below.
    mMesh = source.mMesh;
    mSkinning = source.mSkinning;
    // The copied pointer would still name the source's own record, so it is turned to this mesh's
    // copy.
    if (source.mMesh.skinning == &source.mSkinning)
        mMesh.skinning = &mSkinning;
    const size_t indexBytes = source.mMesh.indexData != nullptr ? size_t(source.mMesh.IndexCount()) * 2 : 0;
    uint16_t* indices = reinterpret_cast<uint16_t*>(copyOf(source.mMesh.indexData, indexBytes));
    mMesh.indexData = indices;
    mMesh.indexDataBytes = uint32_t(indexBytes);
    mMesh.indexKey = -1;
    mMesh.indexOffset = -1;
    mSegments = source.mSegments;
    for (size_t i = 0; i < mSegments.size(); ++i) {
        eSolidSegment& s = mSegments[i];
        const eSolidSegment& from = source.mSegments[i];
        // The lock and keys copied with the segment belong to the source's block; keeping them
        // would let this mesh write or release it.
        s.locked = nullptr;
        s.vertexKey = -1;
        s.vertexOffset = -1;
        if (indices != nullptr && from.indexBegin != nullptr) {
            // Carries the range over by its distance from the start: a source range beginning at
            // index 6 begins at index 6 of the copy.
            s.indexBegin = indices + (from.indexBegin - source.mMesh.indexData);
            s.indexEnd = indices + (from.indexEnd - source.mMesh.indexData);
        } else {
            s.indexBegin = s.indexEnd = nullptr;
        }
        s.boneTable = nullptr;
        s.boneTableOwned = false;
        if (from.boneTable != nullptr && from.boneTableCount != 0) {
            s.boneTable = static_cast<uint32_t*>(bMalloc(size_t(from.boneTableCount) * 4, 0, 0));
            if (s.boneTable != nullptr) {
                std::memcpy(s.boneTable, from.boneTable, size_t(from.boneTableCount) * 4);
                s.boneTableOwned = true;
            } else {
                // Without memory the copy goes on with no bone table, and the zero count keeps it
                // consistent with the null pointer.
                s.boneTableCount = 0;
            }
        }
        // Only the bytes the source's block was made from.
        const bool hasBlock = from.vertexData != nullptr && from.Stride() != 0 && from.vertexBytes != 0;
        s.vertexData = hasBlock ? copyOf(from.vertexData, from.vertexBytes) : nullptr;
        s.vertexDataBytes = hasBlock ? from.vertexBytes : 0;
    }
    // The segment and skinning callbacks are not run for a copy.
    mLoaded = true;
    if (mMesh.indexData != nullptr && mMesh.IndexCount() != 0) {
        mPending.fetch_add(1, std::memory_order_relaxed);
        eCreateIndexBlock(&mMesh.indexKey, &mMesh.indexOffset, mMesh.IndexCount() * 2, mMesh.indexData, &mPending);
    }
    for (eSolidSegment& s : mSegments) {
        if (s.vertexData == nullptr)
            continue;
        mPending.fetch_add(1, std::memory_order_relaxed);
        eCreateVertexBlock(&s.vertexKey, &s.vertexOffset, s.Stride(), s.vertexBytes, s.vertexData, &mPending);
    }
    return 1;
}

namespace {

// Runs the commands that still have to make a mesh's blocks: each creation command writes the
// block's key and offset into the mesh when it runs, which would be after the mesh has gone when
// the mesh goes before the hand-off that runs them (a solid loaded and unloaded in one frame). A
// hand-off runs every deferred command on the render thread and waits for it; without a render
// thread a resource queue without storage runs them at once. Bounded: a lost device keeps the
// commands for later passes, and after a few the mesh goes with a message.
void RunPendingBlocks(std::atomic<int32_t>& pending)
{
    // At most 8 hand-overs, so a device that cannot create blocks does not hold up the release for
    // ever.
    for (int handOffs = 0; handOffs < 8 && pending.load(std::memory_order_acquire) > 0; ++handOffs) {
        if (eOnRenderThread())
            return; // the render thread makes its blocks at once: nothing of this mesh is queued
        if (!eRenderThreadRunning()) {
            eDrainDeferredCommands();
            break;
        }
        eSyncRenderThread();
    }
    if (pending.load(std::memory_order_acquire) > 0)
        host::DebugOutput("eSolidPC: a mesh goes while the creation of its blocks still waits for the device\n");
}

} // namespace

int eSolidPC::Release()
{
    // Must run before the keys are read: a creation still queued would write its key after the
    // test below and leave that block unreleased.
    RunPendingBlocks(mPending);
    if (mMesh.indexKey != -1 && mMesh.indexKey != 0)
        eReleaseIndexBlock(mMesh.indexKey, mMesh.indexOffset);
    // Resetting the keys and table pointers makes a second Release harmless. The segments and
    // their payload pointers remain.
    mMesh.indexKey = -1;
    mMesh.indexOffset = -1;
    for (eSolidSegment& s : mSegments) {
        if (s.vertexKey != -1)
            eReleaseVertexBlock(s.vertexKey, s.vertexOffset);
        s.vertexKey = -1;
        s.vertexOffset = -1;
        if (s.boneTableOwned)
            bFree(s.boneTable);
        s.boneTable = nullptr;
        s.boneTableCount = 0;
        s.boneTableOwned = false;
    }
    return 1;
}

// ---- eSolidVertexAccess ----

eSolidSegment* eSolidVertexAccess::Segment(int segment) const
{
    if (!mSolid || segment < 0 || size_t(segment) >= mSolid->Segments().size())
        return nullptr;
    return &mSolid->Segments()[size_t(segment)];
}

int eSolidVertexAccess::SegmentCount() const
{
    return mSolid ? int(mSolid->Segments().size()) : 0;
}

int eSolidVertexAccess::VertexCount(int segment) const
{
    const eSolidSegment* s = Segment(segment);
    if (!s || s->Stride() == 0)
        return 0;
    return int(s->vertexBytes / s->Stride());
}

uint8_t* eSolidVertexAccess::LockSegment(int segment)
{
    eSolidSegment* s = Segment(segment);
    eD3DBufferManager* manager = eGetBufferManager();
    if (!s || !manager || s->vertexKey == -1)
        return nullptr;
    // A segment already locked returns the same pointer. Locks are not counted, so a single
    // UnlockSegment ends it for every holder.
    if (!s->locked)
        s->locked = manager->LockVertices(s->vertexKey, s->vertexOffset,
                                          uint32_t(VertexCount(segment)) * kPackedVertexSize, 0);
    return s->locked;
}

void eSolidVertexAccess::UnlockSegment(int segment)
{
    eSolidSegment* s = Segment(segment);
    eD3DBufferManager* manager = eGetBufferManager();
    if (!s || !s->locked || !manager)
        return;
    manager->UnlockVertices(s->vertexKey, s->vertexOffset, 0);
    s->locked = nullptr;
}

bool eSolidVertexAccess::ReadVertex(ePackedVertexValues* out, int segment, int vertex)
{
    eSolidSegment* s = Segment(segment);
    if (!s || vertex < 0 || vertex >= VertexCount(segment) || s->Stride() != kPackedVertexSize)
        return false;
    // A lock taken by the caller is used and left in place; one taken just for this read is
    // released again below.
    const bool wasLocked = s->locked != nullptr;
    const uint8_t* base = wasLocked ? s->locked : LockSegment(segment);
    if (!base)
        return false;
    *out = eUnpackVertex(base + size_t(vertex) * kPackedVertexSize);
    if (!wasLocked)
        UnlockSegment(segment);
    return true;
}

bool eSolidVertexAccess::WriteVertex(const ePackedVertexValues& in, uint32_t segmentArg, int vertex)
{
    // The high byte is ignored: 0x05000002 addresses segment 2.
    const int segment = int(segmentArg & 0xFFFFFF);
    eSolidSegment* s = Segment(segment);
    // Unlike ReadVertex, this takes no lock itself; LockSegment has to come first.
    if (!s || !s->locked || vertex < 0 || vertex >= VertexCount(segment) || s->Stride() != kPackedVertexSize)
        return false;
    ePackVertex(s->locked + size_t(vertex) * kPackedVertexSize, in);
    return true;
}

bool eSolidVertexAccess::SetNormal(int globalVertex, float x, float y, float z)
{
    if (globalVertex < 0)
        return false;
    // Walks the segments with a running first vertex. With segments of 100 and 50 vertices, number
    // 120 falls in the second one as its vertex 20.
    int first = 0;
    for (int i = 0; i < SegmentCount(); ++i) {
        const int count = VertexCount(i);
        if (globalVertex < first + count) {
            eSolidSegment* s = Segment(i);
            // The three 16-bit fields fill bytes 16 to 21, so a vertex needs at least 22 bytes.
            if (!s->vertexData || s->Stride() < 22)
                return false;
            uint8_t* v = s->vertexData + size_t(globalVertex - first) * s->Stride();
            const int16_t fields[3] = {ePackField(x, 1.0f), ePackField(y, 1.0f), ePackField(z, 1.0f)};
            for (int c = 0; c < 3; ++c) {
                // Stored low byte first. Only the payload memory changes here; an existing device
                // block is not touched.
                v[16 + 2 * c] = uint8_t(uint16_t(fields[c]) & 0xFF);
                v[17 + 2 * c] = uint8_t(uint16_t(fields[c]) >> 8);
            }
            return true;
        }
        first += count;
    }
    return false;
}

bool eSolidVertexAccess::SetSegmentMask(int segment, int16_t mask)
{
    eSolidSegment* s = Segment(segment);
    if (!s || s->Stride() != kPackedVertexSize)
        return false;
    const int count = VertexCount(segment);
    // The payload copy, whole vertices of the bytes it holds.
    if (s->vertexData)
        eSetPackedVertexMasks(s->vertexData, std::min<size_t>(size_t(count), s->vertexDataBytes / kPackedVertexSize), mask);
    // The device copy. A block whose creation is still queued needs nothing more: the creation
    // copies the payload, which already holds the new masks (so no hand-over, which could wait for
    // ever on a vertex lock the caller still holds).
    const bool wasLocked = s->locked != nullptr;
    uint8_t* locked = wasLocked ? s->locked : LockSegment(segment);
    if (locked) {
        eSetPackedVertexMasks(locked, size_t(count), mask);
        if (!wasLocked)
            UnlockSegment(segment);
    }
    // True even when no device block could be locked, since the payload copy is then the one
    // written.
    return true;
}

bool eSolidVertexAccess::SetDamageMask(const uint32_t* boneTable, uint32_t boneTableCount, uint32_t boneId)
{
    bool allPacked = true;
    for (int i = 0; i < SegmentCount(); ++i) {
        eSolidSegment* s = Segment(i);
        if (s->Stride() != kPackedVertexSize) {
            // Other strides are skipped but remembered, so the result tells the caller that part
            // of the solid was left alone.
            allPacked = false;
            continue;
        }
        // Each packed segment is rewritten, so one that no longer matches returns to intact. With
        // bones {4, 7}, a boneTable whose entry 7 equals boneId selects the damage mask; a null
        // table or indices beyond its count match nothing.
        int16_t mask = kPackedMaskIntact;
        for (uint32_t b = 0; b < s->boneCount && b < kSolidMaxSegmentBones; ++b) {
            const uint32_t bone = s->bones[b];
            if (boneTable && bone < boneTableCount && boneTable[bone] == boneId) {
                mask = kPackedMaskDamage;
                break;
            }
        }
        SetSegmentMask(i, mask);
    }
    return allPacked;
}
