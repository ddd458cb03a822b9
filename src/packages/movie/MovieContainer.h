#pragma once
// The movie container: back-to-back chunks {four-character id, u32 size counting the 8-byte head,
// payload}, little-endian. One "MVhd" movie header, video frames in chunks whose id begins "MV" or
// "MP", "DATA" chunks, and sound chunks "SCHl", "SCCl", "SCDl", "SCEl" or, tagged with a two-byte
// language code, "SH", "SC", "SD", "SE" followed by the code.
//
// The chunk reader runs as the streaming reader's parser on the file system's thread, once per
// channel filter in the order the filters were added (header, video, audio, catch-all): it
// splits the file into pieces and the filters choose each piece's channel.
#include <cstdint>

namespace zt::movie {

// The "MVhd" chunk, 32 bytes in all.
constexpr uint32_t kMovieHeaderSize = 32;

struct MovieHeaderInfo {
    uint8_t header[kMovieHeaderSize] = {}; // as stored in the file
    const char* language = nullptr;        // two characters, or none
    uint8_t headerSeen = 0;
    uint8_t audioSeen = 0;
    // Set when a chunk size lay outside 8 .. the largest chunk the stream holds: the file ends there.
    uint8_t failed = 0;

    uint16_t Width() const;
    uint16_t Height() const;
    uint32_t FrameCount() const;
    uint32_t Rate() const;
    uint32_t Scale() const; // the whole field; the player divides by its low 16 bits
};

enum ChunkState : int32_t {
    kChunkExpectHeader = 0,
    kChunkVideoPending = 1,
    kChunkSoundPending = 2,
    kChunkDataPending = 4,
};

// Shared by every filter of one stream as their filter data.
struct ChunkParseState {
    int32_t state = kChunkExpectHeader;
    uint32_t remaining = 0;
    MovieHeaderInfo* header = nullptr;
    // The largest chunk the stream can hold (see LargestChunkForStream); 0 checks only the lower
    // bound.
    uint64_t bufferSize = 0;
};

// Per file: the movie's byte size (low 32 bits) and the bytes delivered so far.
struct ChunkFileProgress {
    uint32_t total = 0;
    uint32_t consumed = 0;
};

// A channel filter: whether the bytes at `data` (at least 8) go to its channel.
using ChunkFilter = bool (*)(const uint8_t* data, void* filterData);

// The chunk reader, in the streaming reader's parser form: parserData is the file's
// ChunkFileProgress, argument1 the filter (a ChunkFilter, 0 for none) and argument2 its data (the
// ChunkParseState). 0: this channel does not take the bytes or more are needed; 1: deliver
// *outLength bytes; 2: deliver them, and the file is complete.
int ParseMovieHeaderChunk(const uint8_t* data, uint64_t available, uint32_t fileId, void* progress,
                          uintptr_t filter, uintptr_t filterData, uint64_t* outLength);

bool HeaderFilter(const uint8_t* data, void* parseState);
bool VideoPayloadFilter(const uint8_t* data, void* parseState);
bool AudioChunkFilter(const uint8_t* data, void* parseState);
bool AcceptAllFilter(const uint8_t* data, void* parseState);
bool AcceptNoneFilter(const uint8_t* data, void* parseState);

// Whether a block of the video channel is the head of an empty video chunk (the previous picture
// stays): the streaming reader delivers no empty blocks, so such a chunk's 8-byte head travels on
// the video channel in place of its empty payload.
bool IsEmptyVideoChunk(const uint8_t* data, uint64_t size);

// The largest chunk a streaming reader with this buffer and read size can always hand out whole.
uint64_t LargestChunkForStream(uint64_t bufferSize, uint64_t readSize);

// Little-endian reads of the container's fields.
uint32_t ReadChunkU32(const uint8_t* p);
uint16_t ReadChunkU16(const uint8_t* p);

} // namespace zt::movie
