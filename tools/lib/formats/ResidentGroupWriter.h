#pragma once
// Writer of memory-file images, the file layer's resident groups: u32 x 2 link words (0), u32
// unused, u32 entry count n, then n entries of 20 bytes {u32 name key (the disc's name key of the
// path), u32 data offset from the image's start, u32 file size, u32 bytes present in the image, u32
// unused}, then the files' bytes, each on a 16-byte boundary (little-endian). While the image is
// added, the layer serves a file's size and its first `present` bytes from it.
#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

struct ResidentFile {
    std::string path;               // as the game opens it ("CARS\\SALOON\\GEOMETRY.BIN")
    uint32_t fileSize = 0;          // the whole file's size
    std::vector<uint8_t> present;   // its first bytes (at most fileSize)
};

std::vector<uint8_t> WriteResidentGroup(const std::vector<ResidentFile>& files);

} // namespace nrtools
