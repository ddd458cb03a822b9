// Cube and volume textures and mip levels: each face, slice and level uploaded where Direct3D
// puts it and sampled from there.
#include "tests/gldevice/GlDeviceFixture.h"

namespace gltest {
namespace {

using GlkTest = GlDeviceFixture;
using namespace tok;

// Eight packed floats, 32 bytes: the position at offset 0 and the texture coordinate at offset 16.
// The declarations in the cube and volume tests name these offsets, and sizeof gives the draw its
// stride, so a changed field order or size has to be followed there.
struct GlkVertex {
    float x, y, z, w;
    float s, t, r, q;
};

// A full-target quad whose texture coordinate is the same (s, t, r) at every corner.
void GlkDrawLookup(IDirect3DDevice9* device, float s, float t, float r) {
    // Clip-space corners with w = 1 in strip order: bottom left, top left, bottom right, top
    // right. Four vertices make the two triangles that cover the target.
    const GlkVertex strip[] = {{-1, -1, 0.5f, 1, s, t, r, 1}, {-1, 1, 0.5f, 1, s, t, r, 1},
                               {1, -1, 0.5f, 1, s, t, r, 1},  {1, 1, 0.5f, 1, s, t, r, 1}};
    device->BeginScene();
    // ASSERT_EQ needs a function returning void and leaves only this one when it fails; the
    // calling test goes on to its pixel check.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(GlkVertex)), D3D_OK);
    device->EndScene();
}

// What is set here stays on the device, so one call serves every GlkDrawLookup of a test. The
// texture is bound separately.
void GlkUseSampler(IDirect3DDevice9* device, IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps,
                   IDirect3DVertexDeclaration9* decl) {
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetVertexDeclaration(decl);
}

TEST_F(GlkTest, EachCubeFaceIsSampledByItsDirection) {
    Open(2, 2);
    // Without a device the test ends here.
    if (!device) return;
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
    Hold(cube);
    const uint32_t colours[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
    // The face number indexes both colours and directions, in Direct3D's order +X, -X, +Y, -Y, +Z,
    // -Z. A reordered table would pair a face with the wrong direction.
    for (UINT face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, 0), D3D_OK);
        // Rows are stepped by the returned Pitch, which may be larger than the 8 bytes of texels:
        // texel (1, 1) lies at Pitch + 4.
        for (UINT y = 0; y < 2; ++y)
            for (UINT x = 0; x < 2; ++x)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * UINT(locked.Pitch) + x * 4, &colours[face], 4);
        cube->UnlockRect(D3DCUBEMAP_FACES(face), 0);
    }
    device->SetTexture(0, cube);
    // The first DclSampler argument follows the kind of texture bound: 3 for this cube, 4 in the
    // volume test, 2 in the mip test.
    GlkUseSampler(device, Vs(PassThroughVs({{D3DDECLUSAGE_TEXCOORD, 0}})),
                  Ps(Program({{PsVersion(3, 0)}, Dcl(D3DDECLUSAGE_TEXCOORD, 0, Dst(Input, 0)), DclSampler(3, 0),
                              Texld(Dst(Temp, 0), Src(Input, 0), Src(Sampler, 0)), Mov(Dst(ColorOut, 0), Src(Temp, 0))})),
                  Decl({{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                        {0, 16, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 0}}));
    // One nonzero axis points at the middle of a face, far from its edges, and the face has one
    // colour, so filtering within it cannot change the result.
    const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (UINT face = 0; face < 6; ++face) {
        GlkDrawLookup(device, directions[face][0], directions[face][1], directions[face][2]);
        // Every pixel was drawn with the same coordinate, so one pixel is enough.
        EXPECT_EQ(At(Pixels(), 0, 0), colours[face]) << "face " << face;
    }
    device->SetTexture(0, nullptr);
}

TEST_F(GlkTest, EachVolumeSliceIsSampledByItsDepth) {
    Open(2, 2);
    if (!device) return;
    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(2, 2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume), D3D_OK);
    Hold(volume);
    D3DLOCKED_BOX box;
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
    const uint32_t slices[2] = {0xFF112233u, 0xFF445566u};
    // A texel lies at z * SlicePitch + y * RowPitch + x * 4, so the second slice starts SlicePitch
    // bytes in. Both pitches come from the lock and are not worked out from the size.
    for (UINT z = 0; z < 2; ++z)
        for (UINT y = 0; y < 2; ++y)
            for (UINT x = 0; x < 2; ++x)
                std::memcpy(static_cast<uint8_t*>(box.pBits) + z * UINT(box.SlicePitch) + y * UINT(box.RowPitch) + x * 4,
                            &slices[z], 4);
    volume->UnlockBox(0);
    device->SetTexture(0, volume);
    GlkUseSampler(device, Vs(PassThroughVs({{D3DDECLUSAGE_TEXCOORD, 0}})),
                  Ps(Program({{PsVersion(3, 0)}, Dcl(D3DDECLUSAGE_TEXCOORD, 0, Dst(Input, 0)), DclSampler(4, 0),
                              Texld(Dst(Temp, 0), Src(Input, 0), Src(Sampler, 0)), Mov(Dst(ColorOut, 0), Src(Temp, 0))})),
                  Decl({{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                        {0, 16, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 0}}));
    // With two slices the centres are at (0 + 0.5) / 2 = 0.25 and (1 + 0.5) / 2 = 0.75. At a
    // centre even a linear filter takes nothing from the other slice.
    GlkDrawLookup(device, 0.25f, 0.25f, 0.25f);
    EXPECT_EQ(At(Pixels(), 0, 0), slices[0]);
    GlkDrawLookup(device, 0.25f, 0.25f, 0.75f);
    EXPECT_EQ(At(Pixels(), 0, 0), slices[1]);
    device->SetTexture(0, nullptr);
}

// A 4x4 texture over a 2x2 target is minified by two: mip level 1 with a mip filter, level 0
// without one.
TEST_F(GlkTest, MipLevelsAreSampledByTheMipFilter) {
    Open(2, 2);
    if (!device) return;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    Hold(texture);
    const uint32_t levels[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    for (UINT level = 0; level < 3; ++level) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
        // The sizes are 4, 2 and 1; each level has its own Pitch.
        const UINT size = 4 >> level;
        for (UINT y = 0; y < size; ++y)
            for (UINT x = 0; x < size; ++x)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * UINT(locked.Pitch) + x * 4, &levels[level], 4);
        texture->UnlockRect(level);
    }
    device->SetTexture(0, texture);
    device->SetVertexShader(Vs(PassThroughVs({{D3DDECLUSAGE_TEXCOORD, 0}})));
    device->SetPixelShader(Ps(Program({{PsVersion(3, 0)}, Dcl(D3DDECLUSAGE_TEXCOORD, 0, Dst(Input, 0)), DclSampler(2, 0),
                                       Texld(Dst(Temp, 0), Src(Input, 0), Src(Sampler, 0)),
                                       Mov(Dst(ColorOut, 0), Src(Temp, 0))})));
    // TexVertex has only two texture coordinate floats, hence FLOAT2 here where the other tests
    // declare FLOAT4.
    device->SetVertexDeclaration(Decl({{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                       {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}}));
    // The coordinate must vary over the quad: 4 texels across 2 pixels is a step of 2 texels, and
    // log2(2) = 1 picks level 1. The constant coordinate of GlkDrawLookup has no step and could
    // not show this.
    const TexVertex strip[] = {{-1, -1, 0.5f, 1, 0, 1}, {-1, 1, 0.5f, 1, 0, 0}, {1, -1, 0.5f, 1, 1, 1}, {1, 1, 0.5f, 1, 1, 0}};
    struct Case {
        DWORD mip;
        uint32_t expected;
    };
    // Each level has one colour, so the pixel tells which level was read. Level 2 is expected in
    // neither case; its blue would show a level chosen too small.
    for (const Case& c : {Case{D3DTEXF_NONE, levels[0]}, Case{D3DTEXF_POINT, levels[1]}}) {
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mip);
        device->BeginScene();
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(TexVertex)), D3D_OK);
        device->EndScene();
        EXPECT_EQ(At(Pixels(), 1, 1), c.expected) << "mip filter " << c.mip;
    }
    device->SetTexture(0, nullptr);
}

} // namespace
} // namespace gltest
