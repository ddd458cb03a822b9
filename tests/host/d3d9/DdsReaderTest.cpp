/*
 * Builds DDS files in memory with the writer, then checks that the reader finds the same layout
 * and refuses damaged files with a message. Most tests start from a valid file and cut it short or
 * overwrite one header word, so a refusal can be traced to that change. Block decoding is checked
 * on hand-made blocks. The fixture tests at the end load whole files into textures on the null
 * device and compare the locked bytes with the payload.
 */
#include <cstring>
#include <numeric>

#include "host/d3d9/D3DX9.h"
#include "host/d3d9/DdsReader.h"
#include "tests/host/d3d9/NullDeviceFixture.h"

namespace d3d9_dds_test {

using namespace host::d3d9;

// The step 7 is odd, so the bytes run through all 256 values before repeating: 3, 10, 17 and so
// on. Data copied from a slightly wrong offset therefore does not match.
std::vector<uint8_t> DdsPattern(size_t bytes) {
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i) data[i] = uint8_t(i * 7 + 3);
    return data;
}

// Copies the bytes because a vector of bytes may not be aligned for a 32-bit read. The caller must
// keep at + 4 within the file.
uint32_t DdsWord(const std::vector<uint8_t>& file, size_t at) {
    uint32_t v;
    std::memcpy(&v, &file[at], 4);
    return v;
}
void DdsSetWord(std::vector<uint8_t>& file, size_t at, uint32_t v) {
    std::memcpy(&file[at], &v, 4);
}

struct DdsRoundTripCase {
    DdsKind kind;
    D3DFORMAT format;
    uint32_t width, height, depth, levels;
};

TEST(DdsReader, ReadsWhatTheWriterWrites) {
    const DdsRoundTripCase cases[] = {
        {DdsKind::Texture2D, D3DFMT_DXT1, 64, 32, 1, 7},  {DdsKind::Texture2D, D3DFMT_DXT3, 16, 16, 1, 5},
        {DdsKind::Texture2D, D3DFMT_DXT5, 8, 8, 1, 1},    {DdsKind::Texture2D, D3DFMT_DXT2, 4, 4, 1, 3},
        {DdsKind::Texture2D, D3DFMT_DXT4, 12, 4, 1, 2},   {DdsKind::Texture2D, D3DFMT_A8R8G8B8, 5, 3, 1, 3},
        {DdsKind::Texture2D, D3DFMT_R5G6B5, 16, 16, 1, 1}, {DdsKind::Texture2D, D3DFMT_L8, 16, 2, 1, 5},
        {DdsKind::Texture2D, D3DFMT_R32F, 8, 8, 1, 1},    {DdsKind::Volume, D3DFMT_A8R8G8B8, 16, 16, 16, 5},
        {DdsKind::Volume, D3DFMT_DXT1, 8, 8, 4, 2},       {DdsKind::Cube, D3DFMT_DXT5, 32, 32, 1, 6},
        {DdsKind::Cube, D3DFMT_X8R8G8B8, 4, 4, 1, 1},
    };
    for (const DdsRoundTripCase& c : cases) {
        DdsWriteDesc desc{c.kind, c.format, c.width, c.height, c.depth, c.levels};
        std::vector<uint8_t> payload = DdsPattern(DdsDataBytes(desc));
        std::vector<uint8_t> file = WriteDds(desc, payload.data());
        DdsImage image;
        std::string error;
        ASSERT_TRUE(ReadDds(file.data(), file.size(), &image, &error)) << error;
        EXPECT_EQ(image.kind, c.kind);
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.depth, c.kind == DdsKind::Volume ? c.depth : 1u);
        EXPECT_EQ(image.levels, c.levels);
        // There is one surface per face and level, so the 32x32 cube with 6 levels has 36. A
        // volume level is a single surface holding all its slices.
        ASSERT_EQ(image.surfaces.size(), size_t(image.faces) * c.levels);
        const DdsSurface& last = image.surfaces.back();
        // With the first surface starting right after the header and the last ending at the end of
        // the file, no bytes are missing or left over at either end.
        EXPECT_EQ(last.offset + last.size, file.size());
        EXPECT_EQ(image.Surface(0, 0).offset, kDdsHeaderBytes);
    }
}

TEST(DdsReader, DxtLevelSizesRoundUpToWholeBlocks) {
    DdsWriteDesc desc{DdsKind::Texture2D, D3DFMT_DXT1, 64, 32, 1, 7};
    std::vector<uint8_t> file = WriteDds(desc, nullptr);
    DdsImage image;
    std::string error;
    ASSERT_TRUE(ReadDds(file.data(), file.size(), &image, &error));
    // DXT1 stores each 4x4 block in 8 bytes. Level 3 is 8x4, so 2x1 blocks; levels 4 to 6 are 4x2,
    // 2x1 and 1x1, and each still takes one whole block.
    const size_t expected[7] = {16 * 8 * 8, 8 * 4 * 8, 4 * 2 * 8, 2 * 1 * 8, 8, 8, 8};
    for (uint32_t level = 0; level < 7; ++level) EXPECT_EQ(image.Surface(0, level).size, expected[level]) << level;
    // DXT5 blocks take 16 bytes: 8x8 is four blocks, and the 4x4, 2x2 and 1x1 levels are one each,
    // so a face is 112 bytes and the cube 672.
    DdsWriteDesc dxt5{DdsKind::Cube, D3DFMT_DXT5, 8, 8, 1, 4};
    EXPECT_EQ(DdsDataBytes(dxt5), size_t(6) * (64 + 16 + 16 + 16));
}

TEST(DdsReader, EveryShortenedFileIsRefused) {
    const DdsWriteDesc descs[] = {{DdsKind::Texture2D, D3DFMT_DXT1, 16, 16, 1, 5},
                                  {DdsKind::Volume, D3DFMT_A8R8G8B8, 4, 4, 4, 3},
                                  {DdsKind::Cube, D3DFMT_DXT3, 8, 8, 1, 2}};
    for (const DdsWriteDesc& desc : descs) {
        std::vector<uint8_t> file = WriteDds(desc, nullptr);
        // The loop stops one byte short of the whole file, which would be valid, and starts at
        // zero, where the data pointer may be null.
        for (size_t size = 0; size < file.size(); ++size) {
            // A copy of exactly `size` bytes, so the sanitizer sees any read past the end.
            std::vector<uint8_t> cut(file.begin(), file.begin() + long(size));
            DdsImage image;
            std::string error;
            EXPECT_FALSE(ReadDds(cut.data(), cut.size(), &image, &error)) << size;
            EXPECT_EQ(error.rfind("DDS: ", 0), 0u) << error;
        }
    }
}

// One header word to overwrite, at a byte offset from the start of the file, and a piece of the
// message that must result.
struct DdsBadHeaderCase {
    size_t offset;
    uint32_t value;
    const char* message;
};

TEST(DdsReader, BadHeadersAreRefusedWithAMessage) {
    const DdsBadHeaderCase cases[] = {
        {0, 0x20534443, "does not begin with"},
        {4, 100, "header size 100"},
        {76, 24, "pixel-format size 24"},
        {16, 0, "outside 1..16384"},
        {12, 20000, "outside 1..16384"},
        {28, 9, "9 mip levels, more than the 8"},
        {84, 0x36545844, "unsupported pixel format"},
        {112, 0x200 | 0x400, "without all six faces"},
        {112, 0x200000, "volume depth 0"},
    };
    DdsWriteDesc desc{DdsKind::Texture2D, D3DFMT_DXT1, 128, 64, 1, 8};
    // Each pass patches a fresh file, so only one word is wrong at a time. 128x64 halves down to
    // 1x1 in exactly 8 levels, which is why a count of 9 is refused. The missing-faces row also
    // shows that faces are checked before squareness, since this file is not square either.
    for (const DdsBadHeaderCase& c : cases) {
        std::vector<uint8_t> file = WriteDds(desc, nullptr);
        DdsSetWord(file, c.offset, c.value);
        DdsImage image;
        std::string error;
        EXPECT_FALSE(ReadDds(file.data(), file.size(), &image, &error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // A cube map must be square.
    std::vector<uint8_t> file = WriteDds(desc, nullptr);
    DdsSetWord(file, 112, DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_ALLFACES);
    DdsImage image;
    std::string error;
    EXPECT_FALSE(ReadDds(file.data(), file.size(), &image, &error));
    EXPECT_NE(error.find("not square"), std::string::npos) << error;
    // A mip count without the flag or caps means one level.
    file = WriteDds(DdsWriteDesc{DdsKind::Texture2D, D3DFMT_A8R8G8B8, 4, 4, 1, 1}, nullptr);
    // The file holds only the 64 bytes of one 4x4 level. Three levels would need 64 + 16 + 4 = 84,
    // so a reader that believed this count would run out of data.
    DdsSetWord(file, 28, 3);
    ASSERT_TRUE(ReadDds(file.data(), file.size(), &image, &error));
    EXPECT_EQ(image.levels, 1u);
    EXPECT_EQ(DdsWord(file, 108) & DDSCAPS_MIPMAP, 0u);
}

TEST(DdsReader, DecodesDxtBlocks) {
    // Colours 0xF800 (red) and 0x001F (blue); texel codes 0, 1, 2, 3 along the first row.
    const uint8_t dxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
    uint32_t texels[16];
    // Codes are two bits each, lowest bits first: 0xE4 is 11 10 01 00, which reads as 0, 1, 2, 3.
    // The later rows are zero, so texel 4 is the first colour again.
    ASSERT_TRUE(DecodeDxtBlock(D3DFMT_DXT1, dxt1, texels));
    EXPECT_EQ(texels[0], 0xFFFF0000u);
    EXPECT_EQ(texels[1], 0xFF0000FFu);
    EXPECT_EQ(texels[2], 0xFFAA0055u);  // 2/3 red + 1/3 blue
    EXPECT_EQ(texels[3], 0xFF5500AAu);
    EXPECT_EQ(texels[4], 0xFFFF0000u);
    // c0 <= c1: three colours and transparent black.
    const uint8_t dxt1a[8] = {0x1F, 0x00, 0x00, 0xF8, 0xC0, 0, 0, 0};
    ASSERT_TRUE(DecodeDxtBlock(D3DFMT_DXT1, dxt1a, texels));
    EXPECT_EQ(texels[3], 0x00000000u);
    // DXT5 alpha: a0 = 255, a1 = 0, first texel code 1 (a1), second code 2 (6/7 a0 + 1/7 a1).
    uint8_t dxt5[16] = {255, 0, 0x11, 0, 0, 0, 0, 0};
    std::memcpy(dxt5 + 8, dxt1, 8);
    ASSERT_TRUE(DecodeDxtBlock(D3DFMT_DXT5, dxt5, texels));
    // Alpha codes are three bits, lowest first: 0x11 gives 1, then 2, then 0, and code 0 is a0.
    EXPECT_EQ(texels[0] >> 24, 0u);
    // 6/7 of 255 is 218.57, so the result is cut, not rounded.
    EXPECT_EQ(texels[1] >> 24, 218u);
    EXPECT_EQ(texels[2] >> 24, 255u);
    // DXT3 explicit alpha: 4 bits a texel.
    uint8_t dxt3[16] = {0x0F, 0xA0};
    std::memcpy(dxt3 + 8, dxt1, 8);
    ASSERT_TRUE(DecodeDxtBlock(D3DFMT_DXT3, dxt3, texels));
    // The low half of each byte comes first, and a 4-bit value is multiplied by 17: F gives 255
    // and A gives 170.
    EXPECT_EQ(texels[0] >> 24, 255u);
    EXPECT_EQ(texels[1] >> 24, 0u);
    EXPECT_EQ(texels[3] >> 24, 170u);
    EXPECT_FALSE(DecodeDxtBlock(D3DFMT_A8R8G8B8, dxt1, texels));
}

// ---- textures from DDS files on the null device ----

class DdsTextures : public d3d9test::NullDeviceFixture {};

TEST_F(DdsTextures, MakeManagedTexturesHoldingTheFileData) {
    DdsWriteDesc flat{DdsKind::Texture2D, D3DFMT_DXT1, 16, 8, 1, 3};
    std::vector<uint8_t> payload = DdsPattern(DdsDataBytes(flat));
    std::vector<uint8_t> file = WriteDds(flat, payload.data());
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemory(device, file.data(), UINT(file.size()), &texture), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 3u);
    EXPECT_EQ(texture->GetPool(), D3DPOOL_MANAGED);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(locked.pBits, payload.data() + 64, 16), 0);  // level 1: 2x1 blocks after 64 bytes
    texture->UnlockRect(1);
    texture->Release();

    DdsWriteDesc volumeDesc{DdsKind::Volume, D3DFMT_A8R8G8B8, 4, 4, 2, 2};
    payload = DdsPattern(DdsDataBytes(volumeDesc));
    file = WriteDds(volumeDesc, payload.data());
    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(D3DXCreateVolumeTextureFromFileInMemory(device, file.data(), UINT(file.size()), &volume), D3D_OK);
    D3DLOCKED_BOX box;
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, D3DLOCK_READONLY), D3D_OK);
    // A 4x4 slice of 4-byte texels is 64 bytes, and the compare expects the locked slices to be
    // packed without padding.
    EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(box.pBits) + 64, payload.data() + 64, 64), 0);  // the second slice
    volume->UnlockBox(0);
    volume->Release();

    DdsWriteDesc cubeDesc{DdsKind::Cube, D3DFMT_DXT5, 8, 8, 1, 2};
    payload = DdsPattern(DdsDataBytes(cubeDesc));
    file = WriteDds(cubeDesc, payload.data());
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemory(device, file.data(), UINT(file.size()), &cube), D3D_OK);
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_POSITIVE_Z, 0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // A file stores all levels of one face before the next face, and positive Z is the fifth face,
    // so its data starts at 4 * 80 = 320.
    EXPECT_EQ(std::memcmp(locked.pBits, payload.data() + 4 * (64 + 16), 64), 0);  // face 4 of (64 + 16) bytes each
    cube->UnlockRect(D3DCUBEMAP_FACE_POSITIVE_Z, 0);
    cube->Release();
}

TEST_F(DdsTextures, WrongKindOrBadDataIsInvalidData) {
    DdsWriteDesc flat{DdsKind::Texture2D, D3DFMT_DXT1, 16, 16, 1, 1};
    std::vector<uint8_t> file = WriteDds(flat, nullptr);
    // Starts non-null so that the null found below must come from the failing call.
    IDirect3DCubeTexture9* cube = reinterpret_cast<IDirect3DCubeTexture9*>(1);
    EXPECT_EQ(D3DXCreateCubeTextureFromFileInMemory(device, file.data(), UINT(file.size()), &cube), D3DXERR_INVALIDDATA);
    EXPECT_EQ(cube, nullptr);
    EXPECT_EQ(D3DXLastTextureError(), "DDS: not a cube texture");
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(device, file.data(), UINT(file.size() - 1), &texture), D3DXERR_INVALIDDATA);
    EXPECT_NE(D3DXLastTextureError().find("data ends"), std::string::npos);
    // A 2x2 DXT1 file is a good file, but the device refuses the texture (sides must be multiples of 4).
    file = WriteDds(DdsWriteDesc{DdsKind::Texture2D, D3DFMT_DXT1, 2, 2, 1, 1}, nullptr);
    ExpectInvalid(D3DXCreateTextureFromFileInMemory(device, file.data(), UINT(file.size()), &texture), "multiples of 4");
    // None of the refused loads may leave a texture behind, including the one that got as far as
    // the device.
    EXPECT_EQ(control->LiveResources(), 0u);
}

} // namespace d3d9_dds_test
