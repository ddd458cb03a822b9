#pragma once
// Chunk-stream services of the engine: loading a bundle with compaction, relocating a stream that
// the track streamer moves, and the render side's post-load fix-up.
//
// Compaction. A bundle loaded in place may carry padding that only served the load: chunks of id
// 0 (BCHUNK_NULL) and the slack chunks of in-place decompression (BCHUNK_COMPRESS_IN_PLACE_MAGIC).
// The compacted form of a stream drops those chunks at every nesting level and places each
// remaining chunk at the first address at or after the end of the previous one that is congruent
// modulo 128 to the chunk's old address; a gap is filled with an id-0 chunk (header and bytes 0x11),
// and a gap of 1 to 7 bytes, too small for a header, is widened by 128. Containers get the length
// of their compacted children. A chunk therefore never moves by other than a multiple of 128, so
// every alignment the writer chose survives.
#include <cstddef>
#include <cstdint>

constexpr uint32_t kCompactAlignment = 128;
constexpr uint8_t kCompactFillByte = 0x11;

// Loads the bundle's stream in *buffer (size *size bytes; a bMalloc block). When every chunk, at
// every level, already lies where the compacted form puts it, the stream is loaded in place and
// false is returned. Otherwise a new block of the compacted size is allocated with `flags`
// (128-byte alignment added when the flags ask for none, or for one that is not a multiple of 128),
// the compacted stream is written into it, every chunk of the old stream becomes padding, both are
// loaded, the old one is unloaded and freed, *buffer and *size receive the new block and true is
// returned. When the new block cannot be had, the stream is loaded in place (false).
// A stream that does not tile, or that nests containers deeper than 10 levels, stops the program.
// Slack chunks of in-place decompression that stay in a stream loaded in place are turned into
// id-0 chunks of the same length first, since no loader takes them.
bool bLoadBundleChunks(uint8_t** buffer, size_t* size, uint32_t flags, const char* name);

// The length of the compacted form of a stream when it starts at an address congruent to
// `destination` modulo 128; *moved (may be null) tells whether a chunk would lie elsewhere than now
// when the destination is the stream's own start. For tests and sizing.
size_t bCompactedChunkSize(const uint8_t* start, size_t size, uintptr_t destination, bool* moved, const char* name);

// Moves a loaded stream from `from` to `to` (the ranges may overlap). The top-level chunks are
// grouped into runs of like kind: plain chunks; render stores (0x80134000); solids (0xB3300000 with
// the 0xB0300100 chunks after it). Id-0 chunks join the current run, and every 0x80134000 and
// 0xB3300000 chunk starts a new one. While the move runs, the move distance is recorded for the
// streaming pool (7 or 11) that holds the stream (bPoolRelocationDelta); each run is unloaded,
// moved and loaded again, from the last run when moving up and from the first when moving down, so
// no run overwrites one not moved yet. The recorded distance is cleared afterwards. False, with
// nothing moved, for an invalid stream or a distance beyond 32 bits.
bool bRelocateChunks(uint8_t* from, uint8_t* to, size_t size, const char* name);

// The move distance recorded for the streaming pool that holds `pointer` (0 outside a relocation,
// or for a pointer in no streaming pool).
int32_t bPoolRelocationDelta(const void* pointer);

// Run kinds of bRelocateChunks, and the runs it would form; for tests.
enum class ChunkRunKind : uint8_t { kPlain, kRenderStore, kSolids };
struct ChunkRun {
    size_t offset;
    size_t length;
    ChunkRunKind kind;
};
// Fills up to `capacity` runs and returns how many the stream has (0 for an invalid stream).
size_t bGroupChunkRuns(const uint8_t* start, size_t size, ChunkRun* runs, size_t capacity);

// Unless post-load fix-ups are suspended, runs the render side's post-load fix-up. The track
// streamer calls it after a batch.
void RunPostLoadFixup();
