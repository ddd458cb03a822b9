#pragma once
// Memory fill and copy through a table of routines chosen by processor features, and big-endian
// readers for archive directories.
#include <cstddef>
#include <cstdint>

// value is written in 1-, 2- and 4-byte pieces, so pass 0 or one byte repeated four times.
void ostrel_mem_fill(void* destination, uint32_t value, size_t count);
// Non-overlapping copy.
void ostrel_mem_copy(void* destination, const void* source, size_t count);
void ostrel_mem_zero(void* destination, size_t count);

// Processor feature bits that pick the routines; the plain 32-bit routines serve without them.
constexpr uint32_t kOstrelFeature32ByteBlocks = 0x02000000;
constexpr uint32_t kOstrelFeature128ByteCopy = 0x00400000;
constexpr uint32_t kOstrelFeature64BitMoves = 0x00800000;
void ostrel_mem_select(uint32_t featureBits);

// Unsigned big-endian value of width 1-4 bytes (any other width gives 0).
uint32_t ostrel_read_be(const uint8_t* bytes, int width);
// n bytes accumulated big-endian into 64 bits (only the last 8 remain when n > 8).
uint64_t ostrel_read_be64(const uint8_t* bytes, int n);
