#pragma once
// RefPack encoder: the inverse of zt::core::codec::RefpackBuffer, for tools and test fixtures.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nrtools {

struct RefpackOptions {
    bool smallWindow = false;     // flags bit 6: copies reach back at most 16,384 bytes
    bool fourByteSizes = false;   // flags bit 7 (forced on for data of 16 MiB and more)
    bool withCompressedSize = false; // flags bit 0: a first size field holding the stream size
    bool literalsOnly = false;    // no copies (a stream every decoder must take byte for byte)
};

// Compresses data into a RefPack stream (greedy matching over hash chains).
std::vector<uint8_t> RefpackCompress(const uint8_t* data, size_t size, const RefpackOptions& options = {});

inline std::vector<uint8_t> RefpackCompress(const std::vector<uint8_t>& data, const RefpackOptions& options = {})
{
    return RefpackCompress(data.data(), data.size(), options);
}

} // namespace nrtools
