/*
 * Builds one volume and two cube texture chunks and reads them back with the DDS reader. A chunk
 * is an id, a payload size and then a whole DDS file, so the test checks the two words first and
 * passes the rest to the reader.
 */
#include "formats/TextureChunkWriter.h"

#include "host/d3d9/DdsReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace host::d3d9;

namespace {

// Copying the four bytes works at any offset; the caller makes sure that they lie inside the
// vector.
uint32_t TextureChunkWord(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(TextureChunkWriter, ChunksHoldDdsFilesTheReaderAccepts)
{
    struct TextureChunkCase {
        std::vector<uint8_t> chunk;
        uint32_t id;
        DdsKind kind;
        D3DFORMAT format;
        uint32_t width, depth, levels, faces;
    } cases[] = {
        {nrtools::WriteNoiseVolumeTextureChunk(16, 8, 4, D3DFMT_A8R8G8B8, 3), 0x30300200, DdsKind::Volume,
         D3DFMT_A8R8G8B8, 16, 4, 3, 1},
        {nrtools::WriteCubeTextureChunk(32, D3DFMT_DXT5, 4), 0x30300201, DdsKind::Cube, D3DFMT_DXT5, 32, 1, 4, 6},
        {nrtools::WriteCubeTextureChunk(8, D3DFMT_DXT1, 1), 0x30300201, DdsKind::Cube, D3DFMT_DXT1, 8, 1, 1, 6},
    };
    for (const TextureChunkCase& c : cases) {
        // Stops the test before the words and the header of a chunk that is too short are read.
        ASSERT_GE(c.chunk.size(), 8u + kDdsHeaderBytes);
        EXPECT_EQ(TextureChunkWord(c.chunk, 0), c.id);
        // The size word leaves out the 8 bytes of id and size.
        EXPECT_EQ(TextureChunkWord(c.chunk, 4), c.chunk.size() - 8);
        DdsImage image;
        std::string error;
        ASSERT_TRUE(ReadDds(c.chunk.data() + 8, c.chunk.size() - 8, &image, &error)) << error;
        EXPECT_EQ(image.kind, c.kind);
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.depth, c.depth);
        EXPECT_EQ(image.levels, c.levels);
        EXPECT_EQ(image.faces, c.faces);
        // The last surface ends exactly at the end of the file.
        const DdsSurface& last = image.surfaces.back();
        // Each face of the 8 by 8 DXT1 cube is 2 by 2 blocks of 8 bytes, so its six faces fill 192
        // bytes after the header.
        EXPECT_EQ(last.offset + last.size, c.chunk.size() - 8);
    }
}

} // namespace
