#pragma once
// Car models drawn from the car's left on the GL device, as the demo's car programs draw them:
// orthographic, a picture of kSize x kSize pixels (A8R8G8B8 words, rows from the top) showing
// 2 kHalf metres across, its middle kCentreZ up and at x = `centreX`; looking level (the picture's
// up is the height over the road, z = 0) or down by an angle from the car's left and above (the
// picture's up is then -y sin + z cos of the angle, "up" below). Each
// piece is a mesh of the solids' packed 32-byte vertices placed by its world matrix (render axes),
// sampling its own square texture.
#include "demo/DemoShaders.h"
#include "game/core/math/bMatrix.h"
#include "host/d3d9/D3D9.h"
#include "host/d3d9/NullDevice.h"
#include "host/d3d9/gl/GlDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace carsidepicture {

using namespace host::d3d9;

constexpr UINT kSize = 200;
constexpr uint32_t kSky = 0xFF80A0E0u;
// The side view: 5 m wide, centred 1.2 m over the road under the car.
constexpr float kHalf = 2.5f, kCentreZ = 1.2f;

struct Piece {
    const std::vector<uint8_t>* vertices = nullptr; // packed 32-byte vertices
    const std::vector<uint16_t>* indices = nullptr;
    bMatrix4 world{};
    const std::vector<uint8_t>* texels = nullptr; // B, G, R, A rows of a square texture
    UINT textureSize = 0;
};

// The picture's row of a height over the road and column of a length along the car.
inline float RowOf(float up) { return (1.0f - (up - kCentreZ) / kHalf) * 0.5f * kSize; }
inline float ColumnOf(float x, float centreX) { return (x - centreX) / kHalf * 0.5f * kSize + 0.5f * kSize; }

inline std::vector<uint32_t> DrawFromTheSide(const std::vector<Piece>& pieces, float centreX, float lookDown = 0.0f)
{
    std::vector<uint32_t> pixels;
    IDirect3D9* d3d = CreateNullDirect3D(gl::GlScript({}));
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = kSize;
    pp.BackBufferHeight = kSize;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice9* device = nullptr;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    if (device == nullptr) {
        d3d->Release();
        return pixels;
    }
    const std::vector<uint8_t> vb = nrtools::DemoShaderProgram("car", "vs_main", false, 3);
    const std::vector<uint8_t> pb = nrtools::DemoShaderProgram("car", "ps_main", true, 3);
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    EXPECT_EQ(device->CreateVertexShader(reinterpret_cast<const DWORD*>(vb.data()), &vs), D3D_OK);
    EXPECT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(pb.data()), &ps), D3D_OK);
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_SHORT4N, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 8, D3DDECLTYPE_SHORT2N, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          {0, 12, D3DDECLTYPE_SHORT2N, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                          {0, 16, D3DDECLTYPE_SHORT4N, 0, D3DDECLUSAGE_NORMAL, 0},
                                          {0, 24, D3DDECLTYPE_SHORT4N, 0, D3DDECLUSAGE_TANGENT, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    EXPECT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);

    // Row vectors: clip = (x, y, z, 1) x world x view. The view looks along -y (from the car's
    // left) turned down by the angle: the picture's right is +x, its up (0, -sin, cos), nearer is
    // (0, cos, sin).
    const float k = 1.0f / kHalf, depth = 1.0f / 40.0f;
    const float c = std::cos(lookDown), s = std::sin(lookDown);
    const float view[4][4] = {
        {k, 0, 0, 0}, {0, -s * k, -c * depth, 0}, {0, c * k, -s * depth, 0}, {-centreX * k, -kCentreZ * k, 0.5f, 1}};
    // Lit from the viewer's side.
    const float light[4] = {0, c, s, 0}, eye[4] = {0, 0, 1000, 1};
    device->SetVertexShaderConstantF(4, light, 1);
    device->SetVertexShaderConstantF(5, eye, 1);
    const float pixelConstants[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    device->SetPixelShaderConstantF(0, pixelConstants, 2);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kSky, 1.0f, 0);
    device->SetRenderState(D3DRS_CULLMODE, 1);
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetVertexDeclaration(declaration);
    device->BeginScene();
    std::vector<IDirect3DTexture9*> textures;
    for (const Piece& piece : pieces) {
        const UINT n = piece.textureSize;
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(n, n, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
        if (texture == nullptr)
            continue;
        textures.push_back(texture);
        D3DLOCKED_RECT lr;
        texture->LockRect(0, &lr, nullptr, 0);
        for (UINT y = 0; y < n; ++y)
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, &(*piece.texels)[size_t(y) * n * 4], n * 4);
        texture->UnlockRect(0);
        const bVector4* rows[4] = {&piece.world.v0, &piece.world.v1, &piece.world.v2, &piece.world.v3};
        float m[16];
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col) {
                const float w[4] = {rows[r]->x, rows[r]->y, rows[r]->z, rows[r]->w};
                m[r * 4 + col] = w[0] * view[0][col] + w[1] * view[1][col] + w[2] * view[2][col] + w[3] * view[3][col];
            }
        device->SetVertexShaderConstantF(0, m, 4);
        device->SetTexture(0, texture);
        EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(piece.vertices->size() / 32),
                                                 UINT(piece.indices->size() / 3), piece.indices->data(),
                                                 D3DFMT_INDEX16, piece.vertices->data(), 32),
                  D3D_OK);
    }
    device->EndScene();
    IDirect3DSurface9* rt = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &rt);
    IDirect3DSurface9* copy = nullptr;
    device->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy);
    device->GetRenderTargetData(rt, copy);
    D3DLOCKED_RECT lr;
    copy->LockRect(&lr, nullptr, 0);
    pixels.resize(kSize * kSize);
    for (UINT y = 0; y < kSize; ++y)
        std::memcpy(&pixels[y * kSize], static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, kSize * 4);
    copy->UnlockRect();
    for (IDirect3DTexture9* t : textures)
        t->Release();
    for (IUnknown* o : std::initializer_list<IUnknown*>{copy, rt, declaration, vs, ps})
        o->Release();
    device->Release();
    d3d->Release();
    return pixels;
}

inline bool Near(uint32_t got, uint32_t want, int tolerance)
{
    for (int shift : {16, 8, 0})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

} // namespace carsidepicture
