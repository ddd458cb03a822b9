#pragma once
// Streaming pack files and their in-memory records.
//
// A pack file is a chunk stream: an outer chunk (0x80134000 for solid packs, 0xb3300000 for
// texture packs), an alignment chunk at offset 8, then the pack header chunk (0x80134001 /
// 0xb3310000) whose index lists the resources as 24-byte entries sorted by name hash:
//   0 u32 name hash, 4 u32 file offset, 8 u32 stored size, 12 u32 unpacked size, 16 u8 reserved,
//   17 u8 flags, 18 u16 reference count (0 in the file), 20 u32 data slot (0 in the file).
// The entries are decoded into native records (eStreamingPackEntry) with a full-width data
// pointer and reference count; nothing is written back into the header block.
#include <cstddef>
#include <cstdint>

struct eStreamingPackManager;
struct eStreamingPackLoadRequest;

constexpr uint32_t kSolidPackChunkId = 0x80134000;
constexpr uint32_t kSolidPackHeaderChunkId = 0x80134001;
constexpr uint32_t kSolidListRecordChunkId = 0x134002;
constexpr uint32_t kSolidPackEntriesChunkId = 0x134004;
constexpr uint32_t kTexturePackChunkId = 0xb3300000;
constexpr uint32_t kTexturePackHeaderChunkId = 0xb3310000;
constexpr uint32_t kTexturePackEntriesChunkId = 0x33310003;
constexpr uint32_t kAlignmentChunkId = 0x55441122;
constexpr size_t kStreamingPackEntryFileSize = 24;

struct eStreamingPackEntry {
    enum : uint8_t {
        kCompressed = 0x01,        // unpacked into a second buffer
        kCompressedInPlace = 0x02, // unpacked in place (the read buffer has the unpacked size)
        kReadInFlight = 0x10,
        kUnloadOnArrival = 0x20,
    };
    uint32_t hash = 0;
    uint32_t fileOffset = 0;
    uint32_t storedSize = 0;
    uint32_t unpackedSize = 0;
    uint8_t reserved = 0;
    uint8_t flags = 0;
    bool loaded = false;     // the loaded hook has run for the current data (the unloading hook is its pair)
    uint32_t refCount = 0;   // wider than the file's 16 bits: no count wraps
    void* data = nullptr;    // the buffer as allocated (before alignment), or null
};

// Decodes `count` file entries at `bytes` (size bytes available). False, with nothing decoded,
// when the bytes are too few, the hashes are not strictly ascending, or an entry's stored range
// does not lie in a file of `fileSize` bytes.
bool eDecodeStreamingPackEntries(const uint8_t* bytes, size_t size, int count, uint32_t fileSize,
                                 eStreamingPackEntry* out);

struct eStreamingPack {
    eStreamingPack* next = nullptr;
    eStreamingPack* prev = nullptr;
    const char* name = nullptr;
    bool nameShared = false;   // from the shared-string pool (else a private copy)
    uint16_t headerPool = 0;
    uint8_t category = 0;
    eStreamingPackLoadRequest* loadRequest = nullptr;
    int32_t headerReady = 0;
    bool headerFailed = false; // the header could not be read or was refused: the pack has no index
    int32_t headerSize = 0;
    uint8_t* headerBuffer = nullptr;
    void* residentFile = nullptr;
    eStreamingPackEntry* entries = nullptr;
    int32_t entryCount = 0;
    int32_t pendingReads = 0;
    int32_t requestedCount = 0;
    int64_t requestedBytes = 0;
    int32_t refCount = 0;
    void* headerObject = nullptr;
    void* headerExtra = nullptr;
    uint32_t fileSize = 0;
    eStreamingPackManager* manager = nullptr;

    // The entry of `hash` by bisection of the index, or null.
    eStreamingPackEntry* FindEntry(uint32_t hash) const;
};

// A bounded walk over the chunks of [bytes, bytes + size): the first chunk with `id`, its payload
// and payload size; alignment chunks are stepped over by their stated next offset. Null when
// there is none or a chunk runs past the end.
const uint8_t* eFindChunk(const uint8_t* bytes, size_t size, uint32_t id, uint32_t* payloadSize);
