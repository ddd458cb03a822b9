// Draws without a vertex shader take Direct3D's fixed-function pipeline: pre-transformed screen
// positions, untransformed positions under the identity transforms, lighting with no lights,
// flexible vertex formats, the specular add, vertex and table fog; and sRGB writes and reads.
#include "tests/gldevice/GlDeviceFixture.h"

#include "host/d3d9/gl/GlFixedFunction.h"

namespace gltest {
namespace {

using GlxTest = GlDeviceFixture;
using namespace tok;

struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};
struct WorldVertex {
    float x, y, z;
    D3DCOLOR colour;
};

DWORD Bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// Pixel centres are whole numbers in Direct3D 9: a rectangle from x 0.5 to 2.5 covers columns 1
// and 2, one from y -0.5 to 1.5 rows 0 and 1.
TEST_F(GlxTest, PreTransformedVerticesLandOnTheirPixels) {
    Open(4, 4);
    if (!device) return;
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetVertexDeclaration(Decl({{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
                                       {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0}}));
    const D3DCOLOR c = 0xFF20C040u;
    const ScreenVertex strip[] = {{0.5f, -0.5f, 0.5f, 1, c}, {2.5f, -0.5f, 0.5f, 1, c}, {0.5f, 1.5f, 0.5f, 1, c},
                                  {2.5f, 1.5f, 0.5f, 1, c}};
    device->BeginScene();
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(ScreenVertex)), D3D_OK);
    device->EndScene();
    const auto pixels = Pixels();
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
            EXPECT_EQ(At(pixels, x, y), (x >= 1 && x <= 2 && y <= 1) ? 0xFF20C040u : 0xFF000000u) << x << "," << y;
    // Screen positions do not move with the viewport, which only clips: the whole target's
    // rectangle in a viewport of the lower right quarter fills that quarter.
    const D3DVIEWPORT9 quarter{2, 2, 2, 2, 0.0f, 1.0f};
    device->SetViewport(&quarter);
    const D3DCOLOR w = 0xFFFFFFFFu;
    const ScreenVertex all[] = {{-0.5f, -0.5f, 0.5f, 1, w}, {3.5f, -0.5f, 0.5f, 1, w}, {-0.5f, 3.5f, 0.5f, 1, w},
                                {3.5f, 3.5f, 0.5f, 1, w}};
    device->BeginScene();
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, all, sizeof(ScreenVertex)), D3D_OK);
    device->EndScene();
    const auto after = Pixels();
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
            EXPECT_EQ(At(after, x, y), (x >= 2 && y >= 2) ? 0xFFFFFFFFu : At(pixels, x, y)) << x << "," << y;
}

// Untransformed positions are in clip space (no transform can be set); lighting, on by default,
// lights them with no lights: emissive plus ambient times D3DRS_AMBIENT, each from the vertex
// colour or the zero material as the material-source states say.
TEST_F(GlxTest, LightingWithoutLightsTakesTheAmbientAndEmissiveColours) {
    Open(4, 4);
    if (!device) return;
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetVertexDeclaration(Decl({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                       {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0}}));
    const D3DCOLOR c = 0xFF80FF40u;
    const WorldVertex strip[] = {{-1, -1, 0.5f, c}, {-1, 1, 0.5f, c}, {1, -1, 0.5f, c}, {1, 1, 0.5f, c}};
    struct Case {
        DWORD lighting, ambientSource, emissiveSource, ambient, colourVertex;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 1, 0xFF80FF40u},            // unlit: the diffuse colour
        {1, 0, 0, 0xFFFFFFFFu, 1, 0xFF000000u},  // lit, the ambient colour from the zero material
        {1, 1, 0, 0xFF808080u, 1, 0xFF408020u},  // the ambient colour from the vertex, times 0.5
        {1, 0, 1, 0, 1, 0xFF80FF40u},            // the emissive colour from the vertex
        {1, 0, 1, 0, 0, 0xFF000000u},            // without D3DRS_COLORVERTEX the material's
    };
    for (const Case& k : cases) {
        device->SetRenderState(D3DRS_LIGHTING, k.lighting);
        device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, k.ambientSource);
        device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, k.emissiveSource);
        device->SetRenderState(D3DRS_AMBIENT, k.ambient);
        device->SetRenderState(D3DRS_COLORVERTEX, k.colourVertex);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0);
        device->BeginScene();
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(WorldVertex)), D3D_OK);
        device->EndScene();
        EXPECT_TRUE(Near(At(Pixels(), 2, 1), k.expected)) << std::hex << At(Pixels(), 2, 1) << " for " << k.expected;
    }
}

// A flexible vertex format names the layout: XYZRHW, diffuse and one texture coordinate set,
// the texture modulated by the diffuse colour; with a specular colour and D3DRS_SPECULARENABLE
// the specular colour is added.
TEST_F(GlxTest, FlexibleVertexFormatsDrawWithTextureAndSpecular) {
    Open(4, 4);
    if (!device) return;
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR diffuse, specular;
        float u, v;
    };
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    Hold(texture);
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    const uint32_t texel = 0xFF8080FFu;
    std::memcpy(locked.pBits, &texel, 4);
    texture->UnlockRect(0);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    ASSERT_EQ(device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | (1 << D3DFVF_TEXCOUNT_SHIFT)), D3D_OK);
    device->SetTexture(0, texture);
    const D3DCOLOR d = 0xFF80FF40u, s = 0xFF102030u;
    const Vertex strip[] = {{-0.5f, -0.5f, 0.5f, 1, d, s, 0, 0}, {3.5f, -0.5f, 0.5f, 1, d, s, 1, 0},
                            {-0.5f, 3.5f, 0.5f, 1, d, s, 0, 1}, {3.5f, 3.5f, 0.5f, 1, d, s, 1, 1}};
    device->BeginScene();
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(Vertex)), D3D_OK);
    device->EndScene();
    EXPECT_TRUE(Near(At(Pixels(), 0, 0), 0xFF408040u)) << std::hex << At(Pixels(), 0, 0);
    EXPECT_TRUE(Near(At(Pixels(), 3, 3), 0xFF408040u)) << std::hex << At(Pixels(), 3, 3);
    device->SetRenderState(D3DRS_SPECULARENABLE, 1);
    device->BeginScene();
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(Vertex)), D3D_OK);
    device->EndScene();
    device->SetRenderState(D3DRS_SPECULARENABLE, 0);
    device->SetTexture(0, nullptr);
    EXPECT_TRUE(Near(At(Pixels(), 2, 2), 0xFF50A070u)) << std::hex << At(Pixels(), 2, 2);
}

TEST(GlFixedFunction, FvfLayoutsAreTheElementsInMemoryOrder) {
    using host::d3d9::gl::FvfElements;
    std::vector<D3DVERTEXELEMENT9> e;
    ASSERT_TRUE(FvfElements(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | (2 << D3DFVF_TEXCOUNT_SHIFT) |
                                D3DFVF_TEXCOORDSIZE3(1),
                            &e));
    ASSERT_EQ(e.size(), 5u);
    const struct {
        WORD offset;
        uint8_t type, usage, index;
    } want[] = {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                {12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
                {24, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
                {28, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
                {36, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, 1}};
    for (size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].Offset, want[i].offset) << i;
        EXPECT_EQ(e[i].Type, want[i].type) << i;
        EXPECT_EQ(e[i].Usage, want[i].usage) << i;
        EXPECT_EQ(e[i].UsageIndex, want[i].index) << i;
    }
    // Blend weights with the last as indices, and a four-float w position.
    ASSERT_TRUE(FvfElements(0x0008 | D3DFVF_LASTBETA_UBYTE4, &e));  // XYZB2
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1].Type, D3DDECLTYPE_FLOAT1);
    EXPECT_EQ(e[2].Usage, D3DDECLUSAGE_BLENDINDICES);
    EXPECT_EQ(e[2].Offset, 16);
    ASSERT_TRUE(FvfElements(D3DFVF_XYZW, &e));
    EXPECT_EQ(e[0].Type, D3DDECLTYPE_FLOAT4);
    // No position, or more than eight texture sets, names no layout.
    EXPECT_FALSE(FvfElements(D3DFVF_DIFFUSE, &e));
    EXPECT_FALSE(FvfElements(D3DFVF_XYZ | (9 << D3DFVF_TEXCOUNT_SHIFT), &e));
}

// Fog of the fixed stage: linear vertex fog on the eye depth (the untransformed z), and the
// specular alpha as the factor of pre-transformed vertices.
TEST_F(GlxTest, FixedVertexFogFollowsDepthOrTheSpecularAlpha) {
    Open(4, 4);
    if (!device) return;
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_FOGENABLE, 1);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000u);
    device->SetRenderState(D3DRS_FOGVERTEXMODE, 3);  // linear
    device->SetRenderState(D3DRS_FOGSTART, Bits(0.0f));
    device->SetRenderState(D3DRS_FOGEND, Bits(1.0f));
    device->SetVertexDeclaration(Decl({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                       {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0}}));
    const D3DCOLOR blue = 0xFF0000FFu;
    const WorldVertex strip[] = {{-1, -1, 0.25f, blue}, {-1, 1, 0.25f, blue}, {1, -1, 0.25f, blue}, {1, 1, 0.25f, blue}};
    device->BeginScene();
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(WorldVertex)), D3D_OK);
    device->EndScene();
    // factor (1 - 0.25) / 1: blue * 0.75 + red * 0.25
    EXPECT_TRUE(Near(At(Pixels(), 1, 1), 0xFF4000BFu)) << std::hex << At(Pixels(), 1, 1);
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR diffuse, specular;
    };
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
    const D3DCOLOR s = 0x40000000u;  // fog factor 0x40 / 255
    const Vertex screen[] = {{-0.5f, -0.5f, 0.5f, 1, blue, s}, {3.5f, -0.5f, 0.5f, 1, blue, s},
                             {-0.5f, 3.5f, 0.5f, 1, blue, s}, {3.5f, 3.5f, 0.5f, 1, blue, s}};
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device->BeginScene();
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, screen, sizeof(Vertex)), D3D_OK);
    device->EndScene();
    EXPECT_TRUE(Near(At(Pixels(), 1, 1), 0xFFBF0040u)) << std::hex << At(Pixels(), 1, 1);
    device->SetRenderState(D3DRS_FOGENABLE, 0);
}

// Table fog is the pixel's: with D3DRS_FOGTABLEMODE the factor comes from the pixel's depth, for a
// shader pair as for the fixed stage, and ps_3_0 draws no fog.
TEST_F(GlxTest, TableFogUsesThePixelsDepth) {
    Open(4, 4);
    if (!device) return;
    std::vector<DWORD> vs = Program({{VsVersion(2, 0)}, Dcl(D3DDECLUSAGE_POSITION, 0, Dst(Input, 0)),
                                     Mov(Dst(RastOut, 0), Src(Input, 0))});
    std::vector<DWORD> ps = Program({{PsVersion(2, 0)}, Mov(Dst(ColorOut, 0), Src(Const, 0))});
    device->SetVertexShader(Vs(vs));
    device->SetPixelShader(Ps(ps));
    device->SetVertexDeclaration(Decl({{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0}}));
    const float blue[4] = {0, 0, 1, 1};
    device->SetPixelShaderConstantF(0, blue, 1);
    device->SetRenderState(D3DRS_FOGENABLE, 1);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000u);
    device->SetRenderState(D3DRS_FOGTABLEMODE, 3);  // linear
    device->SetRenderState(D3DRS_FOGSTART, Bits(0.0f));
    device->SetRenderState(D3DRS_FOGEND, Bits(1.0f));
    struct Case {
        float z;
        uint32_t expected;
    };
    for (const Case& k : {Case{0.25f, 0xFF4000BFu}, Case{0.75f, 0xFFBF0040u}}) {
        const auto quad = Quad(-1, -1, 1, 1, k.z);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(PositionVertex)), D3D_OK);
        device->EndScene();
        EXPECT_TRUE(Near(At(Pixels(), 1, 1), k.expected)) << std::hex << At(Pixels(), 1, 1) << " at z " << k.z;
    }
    // Exponential: exp(-density * z) = exp(-2 * 0.5) = 0.368.
    device->SetRenderState(D3DRS_FOGTABLEMODE, 1);
    device->SetRenderState(D3DRS_FOGDENSITY, Bits(2.0f));
    const auto quad = Quad(-1, -1, 1, 1, 0.5f);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device->BeginScene();
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(PositionVertex));
    device->EndScene();
    EXPECT_TRUE(Near(At(Pixels(), 1, 1), 0xFFA1005Eu, 2)) << std::hex << At(Pixels(), 1, 1);
    // A shader model 3 pixel shader is not fogged.
    DrawFlat(Quad(-1, -1, 1, 1, 0.5f), blue);
    EXPECT_EQ(At(Pixels(), 1, 1), 0xFF0000FFu);
    device->SetRenderState(D3DRS_FOGENABLE, 0);
}

// sRGB: D3DRS_SRGBWRITEENABLE encodes the written colour, D3DSAMP_SRGBTEXTURE decodes texels.
TEST_F(GlxTest, SrgbWritesEncodeAndSrgbTexturesDecode) {
    Open(4, 4);
    if (!device) return;
    const float half[4] = {0.5f, 0.5f, 0.5f, 1};
    device->SetRenderState(D3DRS_SRGBWRITEENABLE, 1);
    DrawFlat(Quad(-1, -1, 1, 1), half);
    device->SetRenderState(D3DRS_SRGBWRITEENABLE, 0);
    EXPECT_TRUE(Near(At(Pixels(), 1, 1), 0xFFBCBCBCu)) << std::hex << At(Pixels(), 1, 1);  // 0.5 -> 0.7354
    DrawFlat(Quad(-1, -1, 1, 1), half);
    EXPECT_EQ(At(Pixels(), 1, 1), 0xFF808080u);

    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    Hold(texture);
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    const uint32_t texel = 0x80BCBC00u;  // alpha stays linear
    std::memcpy(locked.pBits, &texel, 4);
    texture->UnlockRect(0);
    std::vector<DWORD> ps = Program({{PsVersion(2, 0)}, DclSampler(2, 0), Dcl(0, 0, Dst(Texture, 0)),
                                     Texld(Dst(Temp, 0), Src(Texture, 0), Src(Sampler, 0)),
                                     Mov(Dst(ColorOut, 0), Src(Temp, 0))});
    device->SetVertexShader(Vs(PassThroughVs({{D3DDECLUSAGE_TEXCOORD, 0}})));
    device->SetPixelShader(Ps(ps));
    device->SetVertexDeclaration(Decl({{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                       {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}}));
    device->SetTexture(0, texture);
    const TexVertex strip[] = {{-1, -1, 0.5f, 1, 0, 1}, {-1, 1, 0.5f, 1, 0, 0}, {1, -1, 0.5f, 1, 1, 1}, {1, 1, 0.5f, 1, 1, 0}};
    for (DWORD srgb : {0u, 1u}) {
        device->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, srgb);
        device->BeginScene();
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(TexVertex)), D3D_OK);
        device->EndScene();
        EXPECT_TRUE(Near(At(Pixels(), 1, 1), srgb ? 0xFF808000u : 0xFFBCBC00u)) << std::hex << At(Pixels(), 1, 1);
    }
    device->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, 0);
    device->SetTexture(0, nullptr);
}

} // namespace
} // namespace gltest
