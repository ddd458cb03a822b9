#pragma once
// Writers of compressed blocks (16-byte header + method data) for every method the core library
// decodes. JDLZ comes from the library's own compressor (bCompressJDLZ).
#include <cstdint>
#include <vector>

namespace nrtools {

using Bytes = std::vector<uint8_t>;

Bytes WriteRawwBlock(const Bytes& data);
Bytes WriteRfpkBlock(const Bytes& data);
Bytes WriteJdlzBlock(const Bytes& data);
// COMP: LZSS with 16-bit flag words; `stored` writes the data as is with flags byte 1.
Bytes WriteCompBlock(const Bytes& data, bool stored = false);
// HUFF with the given type word: 0x30FB plain, 0x32FB one delta pass, 0x34FB two; bit 15 selects
// 4-byte size fields, bit 8 a leading extra size field.
Bytes WriteHuffBlock(const Bytes& data, uint16_t type = 0x30FB);

// The HUFF bit stream alone (what follows the block header).
Bytes HuffEncode(const Bytes& data, uint16_t type);

} // namespace nrtools
