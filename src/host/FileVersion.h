#pragma once
// A program file's version, as its version resource gives it: the fixed file information block
// (signature 0xFEEF04BD, structure version, then the file version as a most and a least
// significant word, little-endian) found anywhere in the file at a 4-byte boundary.
#include <cstdint>

namespace host {

struct FileVersion {
    uint32_t mostSignificant = 0;  // major << 16 | minor
    uint32_t leastSignificant = 0; // build << 16 | revision
};

// False when the file cannot be read or holds no version block within its first 64 MiB.
bool GetFileVersion(const char* path, FileVersion* out);

} // namespace host
