// Render states reach the pixels: blending (with separate alpha), colour write masks, the
// scissor rectangle and the stencil test.
#include "tests/gldevice/GlDeviceFixture.h"

namespace gltest {
namespace {

using GlsTest = GlDeviceFixture;

constexpr DWORD kGlsBlendOne = 2, kGlsBlendSrcAlpha = 5, kGlsBlendInvSrcAlpha = 6;
constexpr DWORD kGlsStencilKeep = 1, kGlsStencilReplace = 3;

TEST_F(GlsTest, SourceAlphaBlendingMixesWithTheTarget) {
    Open(4, 4);
    if (!device) return;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, kGlsBlendSrcAlpha);
    device->SetRenderState(D3DRS_DESTBLEND, kGlsBlendInvSrcAlpha);
    const float halfRed[4] = {1, 0, 0, 0.5f};
    DrawFlat(Quad(-1, -1, 1, 1), halfRed);
    EXPECT_TRUE(Near(At(Pixels(), 1, 1), 0xFF800080u, 1)) << std::hex << At(Pixels(), 1, 1);
    // Additive, with the target's alpha kept by a separate alpha blend of (0, 1).
    device->SetRenderState(D3DRS_SRCBLEND, kGlsBlendOne);
    device->SetRenderState(D3DRS_DESTBLEND, kGlsBlendOne);
    device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLENDALPHA, 1);  // zero
    device->SetRenderState(D3DRS_DESTBLENDALPHA, kGlsBlendOne);
    const float green[4] = {0, 0.25f, 0, 0};
    DrawFlat(Quad(-1, -1, 1, 1), green);
    EXPECT_TRUE(Near(At(Pixels(), 1, 1), 0xFF804080u, 1)) << std::hex << At(Pixels(), 1, 1);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
}

TEST_F(GlsTest, ColourWriteMaskAndScissorLimitTheWrites) {
    Open(4, 4);
    if (!device) return;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0x2 | 0x8);  // green and alpha only
    const float white[4] = {1, 1, 1, 1};
    DrawFlat(Quad(-1, -1, 1, 1), white);
    EXPECT_EQ(At(Pixels(), 2, 2), 0xFF00FF00u);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    const RECT scissor{1, 0, 3, 2};  // columns 1-2 of the top two rows
    device->SetScissorRect(&scissor);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
    const float red[4] = {1, 0, 0, 1};
    DrawFlat(Quad(-1, -1, 1, 1), red);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
    const auto pixels = Pixels();
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
            EXPECT_EQ(At(pixels, x, y), (x >= 1 && x < 3 && y < 2) ? 0xFFFF0000u : 0xFF00FF00u) << x << "," << y;
}

TEST_F(GlsTest, TheStencilTestKeepsWhatTheFirstPassMarked) {
    Open(4, 4);
    if (!device) return;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
    device->SetRenderState(D3DRS_STENCILENABLE, 1);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILPASS, kGlsStencilReplace);
    device->SetRenderState(D3DRS_STENCILFAIL, kGlsStencilKeep);
    device->SetRenderState(D3DRS_STENCILZFAIL, kGlsStencilKeep);
    device->SetRenderState(D3DRS_STENCILREF, 1);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    const float red[4] = {1, 0, 0, 1};
    DrawFlat(Quad(-1, -1, 0, 1), red);  // marks the left half
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device->SetRenderState(D3DRS_STENCILPASS, kGlsStencilKeep);
    DrawFlat(Quad(-1, -1, 1, 1), red);
    device->SetRenderState(D3DRS_STENCILENABLE, 0);
    const auto pixels = Pixels();
    for (UINT x = 0; x < 4; ++x) EXPECT_EQ(At(pixels, x, 1), x < 2 ? 0xFFFF0000u : 0xFF000000u) << x;
}

// User clip planes cut what lies on their negative side, in clip space for a shader pair and in
// world space (the identity transforms) for the fixed stage; a plane whose bit is clear cuts nothing.
TEST_F(GlsTest, UserClipPlanesCutTheNegativeSide) {
    Open(4, 4);
    if (!device) return;
    const float keepLeft[4] = {-1, 0, 0, 0};  // x <= 0 stays
    ASSERT_EQ(device->SetClipPlane(0, keepLeft), D3D_OK);
    float back[4] = {};
    ASSERT_EQ(device->GetClipPlane(0, back), D3D_OK);
    EXPECT_EQ(back[0], -1.0f);
    const float red[4] = {1, 0, 0, 1};
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    DrawFlat(Quad(-1, -1, 1, 1), red);  // the bit is clear: all drawn
    auto pixels = Pixels();
    EXPECT_EQ(At(pixels, 3, 1), 0xFFFF0000u);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    DrawFlat(Quad(-1, -1, 1, 1), red);
    pixels = Pixels();
    for (UINT x = 0; x < 4; ++x) EXPECT_EQ(At(pixels, x, 1), x < 2 ? 0xFFFF0000u : 0xFF000000u) << x;
    // The fixed stage: a plane keeping y >= 0 (the top half of the target).
    const float keepTop[4] = {0, 1, 0, 0};
    device->SetClipPlane(1, keepTop);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 2);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    struct Vertex {
        float x, y, z;
        D3DCOLOR colour;
    };
    const D3DCOLOR g = 0xFF00FF00u;
    const Vertex strip[] = {{-1, -1, 0.5f, g}, {-1, 1, 0.5f, g}, {1, -1, 0.5f, g}, {1, 1, 0.5f, g}};
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device->BeginScene();
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(Vertex)), D3D_OK);
    device->EndScene();
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    pixels = Pixels();
    for (UINT y = 0; y < 4; ++y) EXPECT_EQ(At(pixels, 1, y), y < 2 ? 0xFF00FF00u : 0xFF000000u) << y;
}

} // namespace
} // namespace gltest
