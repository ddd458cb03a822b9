#pragma once
// Printable names of chunk ids for diagnostics.
#include <cstdint>

// "BCHUNK_NULL" for id 0 (bit 31 ignored), "BCHUNK_COMPRESS_IN_PLACE_MAGIC" for 0x55441122,
// otherwise "BCHUNK_0x%08X" in the next of four rotating buffers: at most four names are valid at
// a time.
const char* bChunkName(uint32_t id);
