#pragma once
// Spline records: the container chunk 0x8003B000 holds one record per child chunk (child chunks of
// id 0 are padding). A record lies at its chunk's 16-byte-aligned payload:
//
//   u32 type         0: a Catmull-Rom spline, evaluated with the spline basis matrices
//   u32 data0Bytes   length of the first data block
//   u32 data1Bytes   length of the second data block
//   u32 unused
//
// The first data block starts at the first 16-byte boundary after this 16-byte header, the second
// at the first 16-byte boundary after the first block; both must lie inside the chunk. Loading the
// container describes each record natively (the data stays in the chunk and is never written) and
// appends it to the global spline list; unloading removes the container's records again.
#include "game/engine/services/SplineBasis.h"

#include <cstddef>
#include <cstdint>

class bChunk;

constexpr uint32_t kSplineContainerId = 0x8003B000;
constexpr uint32_t kSplineRecordHeaderSize = 16;

struct SplineRecord {
    const bChunk* chunk = nullptr;        // the child chunk that holds the record
    uint32_t type = 0;
    const uint8_t* data0 = nullptr;
    uint32_t data0Bytes = 0;
    const uint8_t* data1 = nullptr;
    uint32_t data1Bytes = 0;
    const SplineBasis* basis = nullptr;   // set for type 0
};

// Load and unload of the container; nonzero when the chunk is the spline container. Records that
// do not fit their chunk are left out with a diagnostic.
int LoadSplineContainer(bChunk* chunk);
int UnloadSplineContainer(bChunk* chunk);

// The global spline list, in load order.
size_t SplineRecordCount();
const SplineRecord* SplineRecordAt(size_t index);
