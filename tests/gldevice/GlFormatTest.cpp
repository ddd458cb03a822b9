// Each texture format the content uses written by a lock, sampled by a pixel shader and read back
// from an A8R8G8B8 render target; render-target formats cleared and read back in their own
// format; the picture photo mode saves holds what was drawn.
#include "tests/gldevice/GlDeviceFixture.h"

namespace gltest {
namespace {

using GlfTest = GlDeviceFixture;
using namespace tok;

// One row of the format table. The size of texel tells the test how many bytes to copy: a plain
// format repeats them for the 16 texels, a DXT format copies them once as the whole 4x4 block.
struct GlfCase {
    const char* name;
    D3DFORMAT format;
    std::vector<uint8_t> texel;  // one texel (or one 4x4 block), repeated over the 4x4 texture
    uint32_t expected;           // 0xAARRGGBB sampled
    int tolerance;
};

// Texel bytes are in memory order, low byte first: A4R4G4B4 {0x00, 0x8F} is the word 0x8F00, alpha
// 8 and red 15, which widen to 0x88 and 0xFF. Channels a format lacks have fixed values: alpha
// reads as 1 for X8R8G8B8, green and blue as 1 for R32F, and the colour of A8 as 0. The float rows
// hold a 0.5 (half float 0x3800, float 0x3F000000); 0.5 * 255 is 127.5 and may round either way,
// hence their tolerance of 1. The DXT blocks have zero colour indices, so the first endpoint,
// 0xF800 red, fills them and the blue second endpoint must not show.
std::vector<GlfCase> GlfCases() {
    return {
        {"A8R8G8B8", D3DFMT_A8R8G8B8, {0x33, 0x22, 0x11, 0x80}, 0x80112233u, 0},
        {"X8R8G8B8", D3DFMT_X8R8G8B8, {0x33, 0x22, 0x11, 0x00}, 0xFF112233u, 0},
        {"R5G6B5", D3DFMT_R5G6B5, {0x00, 0xF8}, 0xFFFF0000u, 0},
        {"R5G6B5 green", D3DFMT_R5G6B5, {0xE0, 0x07}, 0xFF00FF00u, 0},
        {"A1R5G5B5", D3DFMT_A1R5G5B5, {0x1F, 0x80}, 0xFF0000FFu, 0},
        {"A4R4G4B4", D3DFMT_A4R4G4B4, {0x00, 0x8F}, 0x88FF0000u, 0},
        {"L8", D3DFMT_L8, {0x40}, 0xFF404040u, 0},
        {"A8L8", D3DFMT_A8L8, {0x40, 0x80}, 0x80404040u, 0},
        {"A8", D3DFMT_A8, {0x80}, 0x80000000u, 0},
        {"A16B16G16R16F", D3DFMT_A16B16G16R16F, {0x00, 0x3C, 0x00, 0x38, 0x00, 0x00, 0x00, 0x3C}, 0xFFFF8000u, 1},
        {"R32F", D3DFMT_R32F, {0x00, 0x00, 0x00, 0x3F}, 0xFF80FFFFu, 1},
        {"DXT1", D3DFMT_DXT1, {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}, 0xFFFF0000u, 0},
        {"DXT3", D3DFMT_DXT3, {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0},
         0x88FF0000u, 0},
        {"DXT5", D3DFMT_DXT5, {0x80, 0x80, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}, 0x80FF0000u, 0},
    };
}

// Several expected values differ from opaque only in alpha, so the draws go to an A8R8G8B8 target
// where the sampled alpha can be read back. Shaders, declaration and target are set once; the loop
// changes only the texture.
TEST_F(GlfTest, EveryTextureFormatIsSampledAsWritten) {
    Open(4, 4);
    if (!device) return;
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
    Hold(target);
    IDirect3DSurface9* level = nullptr;
    target->GetSurfaceLevel(0, &level);
    device->SetRenderTarget(0, level);
    // The loop clears colour but not depth, so the depth test is off and no earlier depth value
    // can reject a draw.
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetVertexShader(Vs(PassThroughVs({{D3DDECLUSAGE_TEXCOORD, 0}})));
    device->SetPixelShader(Ps(Program({{PsVersion(3, 0)}, Dcl(D3DDECLUSAGE_TEXCOORD, 0, Dst(Input, 0)), DclSampler(2, 0),
                                       Texld(Dst(Temp, 0), Src(Input, 0), Src(Sampler, 0)),
                                       Mov(Dst(ColorOut, 0), Src(Temp, 0))})));
    device->SetVertexDeclaration(Decl({{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                       {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}}));
    // Clip space y points up while texture v points down, so the vertices at y 1 carry v 0 and the
    // first texture row lands at the top.
    const TexVertex strip[] = {{-1, -1, 0.5f, 1, 0, 1}, {-1, 1, 0.5f, 1, 0, 0}, {1, -1, 0.5f, 1, 1, 1}, {1, 1, 0.5f, 1, 1, 0}};
    for (const GlfCase& c : GlfCases()) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK) << c.name;
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // A DXT texture is addressed in 4x4 blocks, not texels, so the per-texel loop below would
        // write outside its one block.
        const bool block = c.format == D3DFMT_DXT1 || c.format == D3DFMT_DXT3 || c.format == D3DFMT_DXT5;
        auto* bits = static_cast<uint8_t*>(locked.pBits);
        if (block) {
            std::memcpy(bits, c.texel.data(), c.texel.size());
        } else {
            // Rows are stepped by the locked pitch, which may be larger than four texels.
            for (UINT y = 0; y < 4; ++y)
                for (UINT x = 0; x < 4; ++x)
                    std::memcpy(bits + y * UINT(locked.Pitch) + x * c.texel.size(), c.texel.data(), c.texel.size());
        }
        texture->UnlockRect(0);
        device->SetTexture(0, texture);
        // No case expects 0x00000000, so a draw that writes nothing fails instead of passing on
        // the previous format's pixels.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000u, 1.0f, 0);
        device->BeginScene();
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(TexVertex)), D3D_OK);
        device->EndScene();
        // The texture is unbound before its release, so the next case starts with nothing left in
        // stage 0.
        device->SetTexture(0, nullptr);
        texture->Release();
        const auto pixels = Pixels(level);
        // Index 5 is column 1 of row 1 (1 * 4 + 1). The texture repeats one colour, so one pixel
        // stands for the picture.
        EXPECT_TRUE(Near(pixels[5], c.expected, c.tolerance)) << c.name << ": " << std::hex << pixels[5];
    }
    // The back buffer is bound again before level is released, so the device no longer draws into
    // the test's texture. GetBackBuffer hands out a reference, which is given back at once.
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->SetRenderTarget(0, back);
    back->Release();
    level->Release();
}

// No shader or draw takes part: the clear converts a D3DCOLOR to the target's format, and
// GetRenderTargetData copies the result unconverted.
TEST_F(GlfTest, RenderTargetFormatsComeBackInTheirOwnBytes) {
    Open(4, 4);
    if (!device) return;
    struct Case {
        D3DFORMAT format;
        D3DCOLOR clear;
        std::vector<uint8_t> bytes;  // the first texel read back
    };
    // Low bytes come first here too. Full red is 0xF800 in R5G6B5, 0x3C00 as a half float and
    // 0x3F800000 as a float; R32F keeps nothing of the clear colour but red.
    const Case cases[] = {{D3DFMT_A8R8G8B8, 0x80102030u, {0x30, 0x20, 0x10, 0x80}},
                          {D3DFMT_R5G6B5, 0xFFFF0000u, {0x00, 0xF8}},
                          {D3DFMT_A16B16G16R16F, 0xFFFF0000u, {0x00, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3C}},
                          {D3DFMT_R32F, 0xFFFF0000u, {0x00, 0x00, 0x80, 0x3F}}};
    for (const Case& c : cases) {
        IDirect3DSurface9* rt = nullptr;
        ASSERT_EQ(device->CreateRenderTarget(4, 4, c.format, D3DMULTISAMPLE_NONE, 0, 0, &rt), D3D_OK);
        // GetRenderTargetData needs a system-memory surface of the same size and format as its
        // source, so the copy is made per case.
        IDirect3DSurface9* copy = nullptr;
        ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 4, c.format, D3DPOOL_SYSTEMMEM, &copy), D3D_OK);
        device->SetRenderTarget(0, rt);
        device->SetDepthStencilSurface(nullptr);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, c.clear, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->GetRenderTargetData(rt, copy), D3D_OK);
        D3DLOCKED_RECT locked;
        copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        const auto* bits = static_cast<const uint8_t*>(locked.pBits);
        // The length of bytes is one texel of the format, so the comparison stays in the first row
        // and the pitch does not matter.
        EXPECT_EQ(std::vector<uint8_t>(bits, bits + c.bytes.size()), c.bytes) << "format " << unsigned(c.format);
        copy->UnlockRect();
        copy->Release();
        rt->Release();
    }
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->SetRenderTarget(0, back);
    back->Release();
}

// The encoder is a plain function with no context argument, so it leaves the pixels in this global
// for the test to look at.
std::vector<uint8_t> gGlfSavedRgb;
// Stands in for a JPEG encoder. It keeps the tightly packed RGB input, three bytes a pixel, and
// returns a one-byte file, as the test checks the pixels handed over and not the encoded result.
// Widening to size_t first keeps the product from overflowing 32 bits.
bool GlfCaptureEncoder(const uint8_t* rgb, uint32_t width, uint32_t height, std::vector<uint8_t>* file) {
    gGlfSavedRgb.assign(rgb, rgb + size_t(width) * height * 3);
    file->assign(1, 0);
    return true;
}

// Photo mode stretches the back buffer into a smaller render target and saves that: the saved
// picture holds what was drawn (the top half red over black), not a flat colour.
TEST_F(GlfTest, ASavedSurfaceHoldsTheDrawnPicture) {
    Open(8, 8);
    if (!device) return;
    const float red[4] = {1, 0, 0, 1};
    // Clip space y from 0 to 1 is the upper half: rows 0 to 3 of the 8, which become rows 0 and 1
    // of the 4x4 copy.
    DrawFlat(Quad(-1, 0, 1, 1), red);
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    IDirect3DSurface9* small = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(4, 4, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &small), D3D_OK);
    // Point filtering takes single source pixels, so no row mixes red with black and the checks
    // below can be exact.
    ASSERT_EQ(device->StretchRect(back, nullptr, small, nullptr, D3DTEXF_POINT), D3D_OK);
    D3DXSetImageEncoder(D3DXIFF_JPG, &GlfCaptureEncoder);
    ID3DXBuffer* buffer = nullptr;
    ASSERT_EQ(D3DXSaveSurfaceToFileInMemory(&buffer, D3DXIFF_JPG, small, nullptr, nullptr), D3D_OK);
    // The encoder is registered for the image format and not for this surface, so it is taken out
    // again before later saves can reach it.
    D3DXSetImageEncoder(D3DXIFF_JPG, nullptr);
    buffer->Release();
    small->Release();
    back->Release();
    // 4 * 4 pixels of 3 bytes. This is asserted first because the lines below index into the
    // vector.
    ASSERT_EQ(gGlfSavedRgb.size(), 48u);
    EXPECT_EQ(gGlfSavedRgb[0], 255);              // row 0: red
    EXPECT_EQ(gGlfSavedRgb[1], 0);
    // Byte 36 is the red of the first pixel in the last row: 3 rows of 4 pixels of 3 bytes.
    EXPECT_EQ(gGlfSavedRgb[3 * 4 * 3 + 0], 0);    // row 3: black
}

} // namespace
} // namespace gltest
