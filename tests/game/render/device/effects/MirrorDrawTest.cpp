// The rear-view mirror's quad in pixels on the GL device: the mirror's rectangle and vertices as the
// renderer makes them, drawn with the demo's mirror programs over the mirror view's picture and the
// demo's mask, blended by the mask's alpha: the picture lands in the rectangle turned left for right,
// the mask's corners let the picture under it show, and nothing outside the rectangle changes.
#include "demo/DemoShaders.h"
#include "demo/DemoTextures.h"
#include "game/render/device/effects/cSimpleDraw.h"
#include "host/d3d9/D3D9.h"
#include "host/d3d9/NullDevice.h"
#include "host/d3d9/gl/GlDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

using namespace host::d3d9;

namespace {

constexpr UINT kMirrorWidth = 320, kMirrorHeight = 240;

// A texture of the given texels (A8R8G8B8 words, rows from the top).
IDirect3DTexture9* MirrorTestTexture(IDirect3DDevice9* device, UINT w, UINT h, const std::vector<uint32_t>& texels)
{
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DLOCKED_RECT lr;
    t->LockRect(0, &lr, nullptr, 0);
    for (UINT y = 0; y < h; ++y)
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, &texels[size_t(y) * w], w * 4);
    t->UnlockRect(0);
    return t;
}

TEST(MirrorDraw, TheMirrorViewLandsInItsRectangleTurnedLeftForRightThroughItsMask)
{
    std::string why;
    if (!gl::GlAvailable(&why))
        GTEST_SKIP() << "no OpenGL context here: " << why;
    IDirect3D9* d3d = CreateNullDirect3D(gl::GlScript({}));
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = kMirrorWidth;
    p.BackBufferHeight = kMirrorHeight;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);

    const std::vector<uint8_t> vb = nrtools::DemoShaderProgram("rvm", "vs_main", false, 3);
    const std::vector<uint8_t> pb = nrtools::DemoShaderProgram("rvm", "ps_main", true, 3);
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(device->CreateVertexShader(reinterpret_cast<const DWORD*>(vb.data()), &vs), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(pb.data()), &ps), D3D_OK);
    // The mirror vertex: position, the colour word, the mirror texture's coordinates (24 bytes).
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    static_assert(sizeof(eMirrorVertex) == 24, "the mirror vertex the declaration reads");

    // The mirror view's picture: its left half red, its right half blue.
    std::vector<uint32_t> picture(64 * 16);
    for (UINT y = 0; y < 16; ++y)
        for (UINT x = 0; x < 64; ++x)
            picture[y * 64 + x] = x < 32 ? 0xFFFF0000u : 0xFF0000FFu;
    IDirect3DTexture9* view = MirrorTestTexture(device, 64, 16, picture);
    const nrtools::TexturePackTexture mask = nrtools::DemoMirrorMaskTexture();
    std::vector<uint32_t> maskTexels(size_t(mask.record.width) * mask.record.height);
    std::memcpy(maskTexels.data(), mask.image.data(), maskTexels.size() * 4);
    IDirect3DTexture9* maskTexture = MirrorTestTexture(device, mask.record.width, mask.record.height, maskTexels);

    // The 4:3 rectangle and its vertices, as the renderer draws them.
    float x, y, w, h;
    eMirrorRectangle(false, &x, &y, &w, &h);
    eMirrorVertex quad[4];
    MakeMirrorQuad(quad, x, y, w, h);

    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF00FF00u, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_CULLMODE, 1);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    // Source alpha over inverse source alpha (blend factors 5 and 6); clamped coordinates (3).
    device->SetRenderState(D3DRS_SRCBLEND, 5u);
    device->SetRenderState(D3DRS_DESTBLEND, 6u);
    for (DWORD s : {0u, 1u}) {
        device->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device->SetSamplerState(s, D3DSAMP_ADDRESSU, 3u);
        device->SetSamplerState(s, D3DSAMP_ADDRESSV, 3u);
    }
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetVertexDeclaration(declaration);
    device->SetTexture(0, view);
    device->SetTexture(1, maskTexture);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof quad[0]), D3D_OK);
    device->EndScene();

    IDirect3DSurface9* rt = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &rt);
    IDirect3DSurface9* copy = nullptr;
    device->CreateOffscreenPlainSurface(kMirrorWidth, kMirrorHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy);
    device->GetRenderTargetData(rt, copy);
    D3DLOCKED_RECT lr;
    copy->LockRect(&lr, nullptr, 0);
    auto at = [&](int px, int py) {
        return *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) + size_t(py) * lr.Pitch +
                                                   size_t(px) * 4) & 0xFFFFFFu;
    };
    // Clip space x 0.276 .. -0.274, y 0.570 .. 0.826: pixels x 116.2 .. 204.2, y 20.9 .. 51.6 (the
    // columns 116 .. 203 and rows 21 .. 51).
    const int left = 116, right = 204, top = 21, bottom = 51;
    const int middleY = (top + bottom) / 2;
    // Inside: turned left for right, the picture's blue half on the left and its red half on the right.
    EXPECT_EQ(at(left + 20, middleY), 0x0000FFu);
    EXPECT_EQ(at(right - 20, middleY), 0xFF0000u);
    // The mask's rounded corners let the clear green show; its edges between them are the picture's.
    EXPECT_EQ(at(left, top), 0x00FF00u);
    EXPECT_EQ(at(right - 1, bottom), 0x00FF00u);
    EXPECT_EQ(at(left + 1, middleY), 0x0000FFu);
    EXPECT_EQ(at(right - 2, middleY), 0xFF0000u);
    // Nothing outside the rectangle is touched.
    size_t touched = 0;
    for (int py = 0; py < int(kMirrorHeight); ++py)
        for (int px = 0; px < int(kMirrorWidth); ++px) {
            const bool inside = px >= left - 1 && px <= right && py >= top - 1 && py <= bottom + 1;
            if (!inside && at(px, py) != 0x00FF00u)
                ++touched;
        }
    EXPECT_EQ(touched, 0u);
    copy->UnlockRect();
    EXPECT_EQ(NullControl(device)->ValidationErrors(), 0u) << NullControl(device)->LastValidationMessage();
    for (IUnknown* o : std::initializer_list<IUnknown*>{copy, rt, view, maskTexture, declaration, vs, ps})
        o->Release();
    device->Release();
    d3d->Release();
}

} // namespace
