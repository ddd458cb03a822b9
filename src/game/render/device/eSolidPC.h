#pragma once
// PC solid mesh data: a solid's chunk payload (mesh header, 256-byte segment records, per-segment
// vertex data, shared 16-bit indices, optional bone tables and skinning record) decoded into native
// records that point into the payload (the big arrays are not copied and nothing is written into
// the payload's pointer slots). The device vertex and index blocks come from the buffer manager.
//
// Sub-chunks: {u32 id, u32 size}; the next begins 8 + size bytes on, or, after a padding chunk
// (0x55441122), as many bytes on as its third word says. Data of a sub-chunk begins at the first
// address after its header aligned as below; the payload is expected at a 128-byte aligned address.
//
// File layouts (little-endian):
//   mesh header 0x134900 (48 bytes): +0 u32 segment count, +4 u32 triangle count 0, +8 u16 0,
//     +10 u8 relocation flag, +11 u8 0, +12 u32 triangle count 1, +16..47 reserved (0).
//   segment record (256 bytes): +0 u32 index start, +4 u32 index end (index counts from the start
//     of the index data; with the relocation flag set, byte offsets from it), +8 u32 vertex byte
//     size, +12 u16 stride word (low 15 bits = bytes), +14 u8 bone-index count (<= 10), +15 u8 0,
//     +16 u8 bone indices[10] (a skinned segment's palette entries, in the order its vertices'
//     bone indices count them), +60 u32 mesh flags (bit 0: skinned), the rest as the solid side
//     reads it.
//   bone table 0x134022: u8 n, then n u32 bone ids from byte 1.
//   0x134F01: u32 count, then its array.
//   skinning record 0x134C04: a 140-byte header (+2 u16 c, +4 u16 b), then at the next 16-byte
//     boundary a 16-byte block, b u32 words, c u32 words, c more u32 words.
#include "game/render/device/ePackedVertex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class bChunk;

constexpr uint32_t kSolidMeshHeaderChunk = 0x134900;
constexpr uint32_t kSolidCountedArrayChunk = 0x134F01;
constexpr uint32_t kSolidSegmentsChunk = 0x134902;
constexpr uint32_t kSolidIndicesChunk = 0x134903;
constexpr uint32_t kSolidBoneTableChunk = 0x134022;
constexpr uint32_t kSolidVerticesChunk = 0x134901;
constexpr uint32_t kSolidSegmentReadyChunk = 0x134C02;
constexpr uint32_t kSolidSkinningChunk = 0x134C04;
constexpr uint32_t kSolidPaddingChunk = 0x55441122;

constexpr uint32_t kSolidMeshHeaderSize = 48;
constexpr uint32_t kSolidSegmentSize = 256;
constexpr uint32_t kSolidMaxSegmentBones = 10;
constexpr uint32_t kSolidSkinningHeaderSize = 140;

// One segment (one vertex block), decoded.
struct eSolidSegment {
    const uint8_t* record = nullptr;        // the 256 bytes in the payload
    const uint16_t* indexBegin = nullptr;   // index range in the index data
    const uint16_t* indexEnd = nullptr;
    uint32_t* boneTable = nullptr;          // bone ids ("BoneHashMap"), owned when boneTableOwned
    uint32_t boneTableCount = 0;
    bool boneTableOwned = false;
    uint8_t* vertexData = nullptr;          // in the payload
    uint32_t vertexDataBytes = 0;
    int32_t vertexKey = -1;                 // the vertex block: pool key and element offset
    int32_t vertexOffset = -1;
    uint32_t vertexBytes = 0;               // expected vertex byte size (from the record)
    uint16_t strideWord = 0;
    uint8_t boneCount = 0;
    uint8_t bones[kSolidMaxSegmentBones] = {};
    uint32_t meshFlags = 0;                 // the record's flags word (bit 0: skinned)
    uint8_t* locked = nullptr;              // the locked vertex pointer, null when unlocked

    uint32_t Stride() const { return strideWord & 0x7FFFu; }
};

struct eSolidSkinningRecord {
    const uint8_t* header = nullptr;   // 140 bytes
    uint16_t countB = 0, countC = 0;
    const uint8_t* block = nullptr;    // 16 bytes
    const uint8_t* wordsB = nullptr;   // countB u32
    const uint8_t* wordsC0 = nullptr;  // countC u32
    const uint8_t* wordsC1 = nullptr;  // countC u32
    const uint8_t* end = nullptr;
};

struct eSolidMesh {
    const uint8_t* header = nullptr;
    uint32_t segmentCount = 0;
    uint8_t relocationFlag = 0;
    uint32_t triangleCount0 = 0, triangleCount1 = 0;
    uint32_t countedArrayCount = 0;
    const uint8_t* countedArray = nullptr;
    const uint16_t* indexData = nullptr;
    uint32_t indexDataBytes = 0;
    int32_t indexKey = -1; // the index block
    int32_t indexOffset = -1;
    const eSolidSkinningRecord* skinning = nullptr;

    uint32_t IndexCount() const { return 3u * (triangleCount0 + triangleCount1); }
};

class eSolidPC;
// Set by the damage and skinning code.
using eSolidSegmentReadyCallback = void (*)(eSolidPC* solid, eSolidSegment* segment);
using eSolidSkinningReadyCallback = void (*)(const eSolidSkinningRecord* record);
void eSetSolidCallbacks(eSolidSegmentReadyCallback segmentReady, eSolidSkinningReadyCallback skinningReady);

class eSolidPC {
public:
    eSolidPC() = default;
    ~eSolidPC();
    eSolidPC(const eSolidPC&) = delete;
    eSolidPC& operator=(const eSolidPC&) = delete;

    // Binds the payload of `chunk` (a container of the sub-chunks above); 1 when bound. A chunk
    // whose sizes, counts, strides or index ranges disagree with its data is refused with a
    // message (0) and the solid keeps nothing of it. The payload must outlive the solid.
    int LoadChunk(bChunk* chunk);
    // The same for a payload of `size` bytes of sub-chunks.
    int LoadPayload(uint8_t* data, size_t size);
    // Walks the sub-chunks without acting; 1.
    int UnloadChunk(bChunk* chunk);
    // Makes this mesh a copy of a loaded one with geometry of its own: the source's vertices and
    // indices copied into memory this mesh owns, from which device blocks of its own are made (at
    // once on the render thread, else deferred), so writing its vertices leaves the source's alone.
    // The segment records are the source's (they must outlive this mesh, as a clone's source
    // does). 0 when the source holds no mesh.
    int CopyGeometry(const eSolidPC& source);
    // Gives the device blocks back and frees the owned bone tables; 1.
    int Release();

    eSolidMesh* Mesh() { return mLoaded ? &mMesh : nullptr; }
    const eSolidMesh* Mesh() const { return mLoaded ? &mMesh : nullptr; }
    std::vector<eSolidSegment>& Segments() { return mSegments; }
    const std::vector<eSolidSegment>& Segments() const { return mSegments; }

    // Counts down as the deferred block creations of this solid complete.
    std::atomic<int32_t>& PendingBlocks() { return mPending; }

private:
    void Clear();

    eSolidMesh mMesh;
    eSolidSkinningRecord mSkinning;
    std::vector<eSolidSegment> mSegments;
    std::atomic<int32_t> mPending{0};
    bool mLoaded = false;
    // The vertex and index copies of a mesh made by CopyGeometry.
    std::vector<std::unique_ptr<uint8_t[]>> mCopies;
};

// Read and write access to single packed vertices of one solid (damage and skinning code).
class eSolidVertexAccess {
public:
    explicit eSolidVertexAccess(eSolidPC* solid) : mSolid(solid) {}

    int SegmentCount() const;
    // Byte size / stride (0 for a segment that is out of range or has no stride).
    int VertexCount(int segment) const;
    static constexpr int MaxBones() { return 15; }
    // The buffer manager's lock of the segment's block for vertex count x 32 bytes; null when the
    // block does not exist (yet).
    uint8_t* LockSegment(int segment);
    void UnlockSegment(int segment);
    // False when the segment or vertex is out of range (or the block cannot be locked).
    bool ReadVertex(ePackedVertexValues* out, int segment, int vertex);
    // Segment number in the low 24 bits; writes into the locked pointer (false when unlocked).
    bool WriteVertex(const ePackedVertexValues& in, uint32_t segment, int vertex);
    // The normal of a vertex numbered across all segments, in the segment's payload copy.
    bool SetNormal(int globalVertex, float x, float y, float z);
    // Writes the damage mask of every vertex of the 32-byte-stride segments (payload and device
    // copies): 0 where one of the segment's bone indices maps through boneTable to boneId, else
    // 32767. False when some segment's stride is not 32 (the others are still written).
    bool SetDamageMask(const uint32_t* boneTable, uint32_t boneTableCount, uint32_t boneId);
    // Writes `mask` as the damage mask of every vertex of one 32-byte-stride segment, into its
    // payload copy and its device block (a block whose creation is still queued takes the payload
    // when it is made). False for a segment out of range or of another stride.
    bool SetSegmentMask(int segment, int16_t mask);

private:
    eSolidSegment* Segment(int segment) const;
    eSolidPC* mSolid;
};
