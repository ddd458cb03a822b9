/*
 * Runs one whole device lifetime per call: it sets up a device, shaders, a vertex declaration and
 * a one-texel texture, draws each quad as its own strip inside a single scene, then copies the
 * back buffer to system memory and releases what it made. Failed checks are reported through
 * EXPECT_EQ, so a call belongs inside a running gtest test. Execution carries on past those
 * failures, except that a missing device returns an empty vector, which a caller must allow for
 * before indexing pixels.
 */
#pragma once
// Quads drawn offscreen on the GL device with the programs of one of the demo's mesh effects, for
// the tests that check what those programs show: each quad at depth 0.5 with its own normal,
// through the identity placement (its corners are clip-space x and y), textured with one colour.
// In the mesh layout (position, normal, white, texture coordinates), or for the car body in a
// solid's packed 32-byte vertex (position, texture coordinates, 4 unused bytes, normal, tangent).
#include "demo/DemoShaders.h"
#include "formats/SolidChunkWriter.h"
#include "host/d3d9/D3D9.h"
#include "host/d3d9/NullDevice.h"
#include "host/d3d9/gl/GlDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace demomeshdraw {

struct MeshQuad {
    // Y points up, so top is the larger value. For example {-1, 0, -1, 1} with size 64 fills
    // columns 0 to 31 of every row.
    float left, right, bottom, top; // clip-space x and y
    // The car's layout stores normals as normalised shorts, which can only express components from
    // -1 to 1.
    float nx, ny, nz;               // the quad's normal
};

// The back buffer's pixels (size x size, X8R8G8B8, top row first) after the quads are drawn with
// the vertex constants from c0 and the pixel constants from c0 as given.
inline std::vector<uint32_t> DrawMeshQuads(const char* effect, int model, const std::vector<float>& vertexConstants,
                                           const std::vector<float>& pixelConstants, const std::vector<MeshQuad>& quads,
                                           uint32_t textureColour = 0xFFFFFFFFu, uint32_t size = 64)
{
    using namespace host::d3d9;
    IDirect3D9* d3d = CreateNullDirect3D(gl::GlScript({}));
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = size;
    pp.BackBufferHeight = size;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice9* device = nullptr;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    // EXPECT_EQ does not stop the function, so the null device needs its own exit; only d3d exists
    // to be released by then.
    if (device == nullptr) {
        d3d->Release();
        return {};
    }
    const std::vector<uint8_t> vb = nrtools::DemoShaderProgram(effect, "vs_main", false, model);
    const std::vector<uint8_t> pb = nrtools::DemoShaderProgram(effect, "ps_main", true, model);
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    EXPECT_EQ(device->CreateVertexShader(reinterpret_cast<const DWORD*>(vb.data()), &vs), D3D_OK);
    EXPECT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(pb.data()), &ps), D3D_OK);
    // Selects both the declaration and the vertex data drawn below; the two must agree, or the
    // strides and offsets no longer match.
    const bool packed = std::string(effect) == "car";
    // Offsets follow MeshVertex: 12 + 12 + 4 + 8 = 36 bytes, the stride passed for this layout.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                          {0, 24, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          {0, 28, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END()};
    // The 4 bytes at offset 12 are still declared, as a second texture coordinate set; the total
    // is 8 + 4 + 4 + 8 + 8 = 32.
    const D3DVERTEXELEMENT9 packedElements[] = {{0, 0, D3DDECLTYPE_SHORT4N, 0, D3DDECLUSAGE_POSITION, 0},
                                                {0, 8, D3DDECLTYPE_SHORT2N, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                                {0, 12, D3DDECLTYPE_SHORT2N, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                                {0, 16, D3DDECLTYPE_SHORT4N, 0, D3DDECLUSAGE_NORMAL, 0},
                                                {0, 24, D3DDECLTYPE_SHORT4N, 0, D3DDECLUSAGE_TANGENT, 0},
                                                D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    EXPECT_EQ(device->CreateVertexDeclaration(packed ? packedElements : elements, &declaration), D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT lr;
    texture->LockRect(0, &lr, nullptr, 0);
    *static_cast<uint32_t*>(lr.pBits) = textureColour;
    texture->UnlockRect(0);
    // Counts are in registers of four floats: 16 floats set c0 to c3, and a trailing partial group
    // is dropped by the division.
    device->SetVertexShaderConstantF(0, vertexConstants.data(), UINT(vertexConstants.size() / 4));
    device->SetPixelShaderConstantF(0, pixelConstants.data(), UINT(pixelConstants.size() / 4));
    struct MeshVertex {
        float x, y, z, nx, ny, nz;
        uint32_t colour;
        float u, v;
    };
    // Clearing depth to 1.0 lets quads at 0.5 pass. Under Direct3D 9's default less-or-equal test,
    // a later quad also covers an earlier one where they overlap.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    // 1 is D3DCULL_NONE, so winding cannot hide a quad.
    device->SetRenderState(D3DRS_CULLMODE, 1);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetVertexDeclaration(declaration);
    device->SetTexture(0, texture);
    device->BeginScene();
    for (const MeshQuad& q : quads) {
        // Strip order: the triangles are corners 0, 1, 2 and 1, 2, 3, sharing the diagonal from
        // top right to bottom left.
        const MeshVertex quad[4] = {{q.left, q.top, 0.5f, q.nx, q.ny, q.nz, 0xFFFFFFFFu, 0, 0},
                                    {q.right, q.top, 0.5f, q.nx, q.ny, q.nz, 0xFFFFFFFFu, 1, 0},
                                    {q.left, q.bottom, 0.5f, q.nx, q.ny, q.nz, 0xFFFFFFFFu, 0, 1},
                                    {q.right, q.bottom, 0.5f, q.nx, q.ny, q.nz, 0xFFFFFFFFu, 1, 1}};
        std::vector<nrtools::SolidVertex> corners;
        for (const MeshVertex& m : quad) {
            nrtools::SolidVertex v;
            // The tangent is along +x whatever the normal; the vertex colour is not carried over.
            v.x = m.x, v.y = m.y, v.z = m.z, v.s = m.u, v.t = m.v, v.nx = m.nx, v.ny = m.ny, v.nz = m.nz, v.tx = 1.0f;
            corners.push_back(v);
        }
        const std::vector<uint8_t> packedQuad = nrtools::PackSolidVertices(corners);
        if (packed)
            EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, packedQuad.data(), 32), D3D_OK);
        else
            EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
    }
    device->EndScene();
    IDirect3DSurface9* rt = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &rt);
    IDirect3DSurface9* copy = nullptr;
    // GetRenderTargetData needs a system-memory surface with the back buffer's size and format.
    device->CreateOffscreenPlainSurface(size, size, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy);
    device->GetRenderTargetData(rt, copy);
    copy->LockRect(&lr, nullptr, 0);
    std::vector<uint32_t> out(size_t(size) * size);
    // Copied row by row because Pitch may exceed size * 4. Pixel (x, y) lands at y * size + x, so
    // with size 64 the bottom row starts at 4032.
    for (uint32_t y = 0; y < size; ++y)
        std::memcpy(&out[size_t(y) * size], static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, size * 4);
    copy->UnlockRect();
    // Must be read while the device is still alive.
    EXPECT_EQ(NullControl(device)->ValidationErrors(), 0u) << NullControl(device)->LastValidationMessage();
    EXPECT_EQ(gl::GlSkippedDraws(), 0u) << gl::GlLastSkipReason();
    for (IUnknown* o : std::initializer_list<IUnknown*>{copy, rt, texture, declaration, vs, ps})
        o->Release();
    device->Release();
    d3d->Release();
    return out;
}

} // namespace demomeshdraw
