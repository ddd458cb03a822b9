// File versions read from the fixed version block anywhere in a file, at a 4-byte boundary.
#include "host/FileVersion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Returns the path of a new temporary file, which the caller removes.
std::string Write(const std::vector<uint8_t>& bytes)
{
    char pattern[] = "/tmp/fileversionXXXXXX";
    const int fd = mkstemp(pattern);
    FILE* f = fdopen(fd, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Closes the descriptor from mkstemp too, and flushes the bytes so that the reader finds them.
    std::fclose(f);
    return pattern;
}

// Stores the four words low byte first, so 0x00050003 becomes 03 00 05 00, and grows the buffer if
// the block would not fit.
void PutBlock(std::vector<uint8_t>& bytes, size_t at, uint32_t ms, uint32_t ls)
{
    const uint32_t words[4] = {0xFEEF04BD, 0x00010000, ms, ls};
    if (bytes.size() < at + 16)
        bytes.resize(at + 16, 0);
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b)
            bytes[at + size_t(w * 4 + b)] = uint8_t(words[w] >> (8 * b));
}

} // namespace

TEST(FileVersion, FindsTheAlignedBlockWhereverItLies)
{
    struct Case {
        size_t at;
        size_t size;
        bool found;
    };
    // At 65528 the block ends at 65544, so 8 of its bytes lie on each side of 65536. 65534 leaves
    // a remainder of 2 when divided by 4.
    const Case cases[] = {
        {0, 16, true},           // the whole file
        {65528, 70000, true},    // across the reader's 64 KiB chunks
        {65534, 70000, false},   // not at a 4-byte boundary
        {100, 110, false},       // cut short
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.size, 0xAA);
        PutBlock(bytes, c.at, 0x00050003, 0x0007000B);
        // Undoes the growth in the cut-short case: 116 bytes go back to 110, leaving 10 of the
        // block's 16.
        bytes.resize(c.size);
        const std::string path = Write(bytes);
        host::FileVersion v;
        EXPECT_EQ(c.found, host::GetFileVersion(path.c_str(), &v)) << c.at;
        if (c.found) {
            EXPECT_EQ(0x00050003u, v.mostSignificant);
            EXPECT_EQ(0x0007000Bu, v.leastSignificant);
        }
        std::remove(path.c_str());
    }
    host::FileVersion v;
    EXPECT_FALSE(host::GetFileVersion("/nonexistent/file", &v));
}
