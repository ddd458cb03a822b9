#pragma once
// The engine core's fall-back chunk handlers: chunks 0x17006 and 0x30201 are accepted without
// action, chunk 0x3B801 is handed to the world's data and the container 0x8003B000 holds spline
// records (SplineChunks.h).
#include <cstdint>

constexpr uint32_t kChunkAcceptedA = 0x00017006;
constexpr uint32_t kChunkAcceptedB = 0x00030201;
constexpr uint32_t kChunkWorldData = 0x0003B801;

// Installs the handlers in the chunk layer's fall-back slot `slot` (0 to 20); false for a bad slot.
bool InstallEngineChunkFallbacks(int slot);

// The handlers themselves: nonzero when they took the chunk.
int LoadEngineChunk(void* chunk);
int UnloadEngineChunk(void* chunk);
