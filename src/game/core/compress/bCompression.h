#pragma once
// Compressed blocks: a 16-byte header names the method and gives both sizes, and one dispatcher
// unpacks any block.
//
//   0  4 bytes  method text: "JDLZ", "HUFF", "RFPK", "COMP" or "RAWW"
//   4  u8       method version: 2 for JDLZ, 1 for the others
//   5  u8       header size, 16
//   6  u8       flags: for COMP, 1 means stored uncompressed
//   7  u8       0
//   8  u32      unpacked size
//   12 u32      packed size: JDLZ and COMP the whole block with its header; RAWW the data bytes
//
// Every decoder here is given the bytes present and the destination's capacity and checks each
// read and write against them: a malformed or truncated block gives 0, never an access outside.
#include <cstddef>
#include <cstdint>

constexpr size_t kCompressedHeaderSize = 16;

struct bCompressedHeader {
    char method[4];
    uint8_t version;
    uint8_t headerSize;
    uint8_t flags;
    uint8_t pad;
    uint32_t unpackedSize;
    uint32_t packedSize;
};

// Reads the header at block (little-endian); false when fewer than 16 bytes are present.
bool bReadCompressedHeader(const uint8_t* block, size_t blockSize, bCompressedHeader& header);

// HUFF, RFPK, COMP or RAWW with version 1, or JDLZ with version 2.
bool bIsValidCompressedBlock(const uint8_t* block, size_t blockSize);

// Unpacks a block of any method into destination; returns the unpacked size (COMP: the bytes it
// produced), or 0 for a null block or destination, an unknown method or version, a destination
// smaller than the unpacked size, or malformed data.
uint32_t bDecompress(const uint8_t* block, size_t blockSize, uint8_t* destination, size_t destinationCapacity);

uint32_t bDecompressRAWW(const uint8_t* block, size_t blockSize, uint8_t* destination, size_t capacity);
uint32_t bDecompressRFPK(const uint8_t* block, size_t blockSize, uint8_t* destination, size_t capacity);
uint32_t bDecompressCOMP(const uint8_t* block, size_t blockSize, uint8_t* destination, size_t capacity);
uint32_t bDecompressJDLZ(const uint8_t* block, size_t blockSize, uint8_t* destination, size_t capacity);
uint32_t bDecompressHUFF(const uint8_t* block, size_t blockSize, uint8_t* destination, size_t capacity);

// Space a caller reserves for a compressed block of n bytes: 2n + 24.
size_t bMaxCompressedSize(size_t n);

// Writes a JDLZ block (destination holds at least bMaxCompressedSize(size)); returns its size.
uint32_t bCompressJDLZ(const uint8_t* source, uint32_t size, uint8_t* destination);

// JDLZ, or a RAWW block of size + 16 bytes when JDLZ would be larger than that.
uint32_t bCompress(const uint8_t* source, uint32_t size, uint8_t* destination);

// Writes the 16-byte header of a block.
void bWriteCompressedHeader(uint8_t* destination, const char method[4], uint8_t version, uint8_t flags,
                            uint32_t unpackedSize, uint32_t packedSize);

// Decompresses a sequence of compressed-chunk records lying one after another at the start of
// buffer, each {u32 unused, u32 counted size, u32 record size, u32 destination offset, u32 unused,
// u32 link, compressed block}. The walk stops at the first record whose destination offset is 0
// or once the counted sizes exceed `total`; that record is copied aside, the earlier records are
// unpacked from the last back to the first to buffer + their destination offsets, then the copy.
// Returns the number of records unpacked; 0 for a total of 0, and 0 (nothing written) when a
// record, a block or a destination lies outside the buffer.
uint32_t bDecompressChunksInPlace(uint8_t* buffer, size_t bufferSize, uint32_t total);
