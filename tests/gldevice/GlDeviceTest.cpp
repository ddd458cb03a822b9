// The GL device draws what the null device accepts: clears, flat and interpolated draws, the
// Direct3D conventions (depth 0..1, half-pixel offset, y of render targets, clockwise front faces,
// BGRA vertex colours, alpha test and fog), instancing, copies, queries and the lost device.
#include "tests/gldevice/GlDeviceFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace gltest {
namespace {

using GldTest = GlDeviceFixture;
using namespace tok;

const float kGldRed[4] = {1, 0, 0, 1};
const float kGldGreen[4] = {0, 1, 0, 1};

TEST_F(GldTest, ReportsTheRendererAndClearsTheBackBuffer) {
    Open(8, 4);
    if (!device) return;
    EXPECT_NE(host::d3d9::gl::LastGlDeviceDescription().find("OpenGL"), std::string::npos);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699u, 1.0f, 0), D3D_OK);
    for (uint32_t p : Pixels()) EXPECT_EQ(p, 0xFF336699u);
    // A rectangle clears only itself, in Direct3D's rows (top first).
    const RECT r{2, 1, 4, 2};
    ASSERT_EQ(device->Clear(1, &r, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    const auto pixels = Pixels();
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 8; ++x)
            EXPECT_EQ(At(pixels, x, y), (x >= 2 && x < 4 && y == 1) ? 0xFF00FF00u : 0xFF336699u) << x << "," << y;
}

// Mesa's software rasteriser draws in the thread that draws, with no rasteriser threads of its own
// (their fences could be freed while one of them still unlocked it), unless the environment names
// another number of threads.
TEST_F(GldTest, TheSoftwareRasteriserRunsNoThreadsOfItsOwn) {
    Open(8, 4);
    if (!device) return;
    const char* threads = std::getenv("LP_NUM_THREADS");
    ASSERT_NE(threads, nullptr);
    if (std::string(threads) != "0") GTEST_SKIP() << "the environment asks for " << threads << " rasteriser threads";
    if (host::d3d9::gl::LastGlDeviceDescription().find("llvmpipe") == std::string::npos)
        GTEST_SKIP() << "not Mesa's software rasteriser: " << host::d3d9::gl::LastGlDeviceDescription();
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0), D3D_OK);
    for (uint32_t p : Pixels()) EXPECT_EQ(p, 0xFF336699u);
    std::vector<std::string> rasterisers;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "comm");
        std::string name;
        std::getline(in, name);
        if (name.rfind("llvmpipe-", 0) == 0) rasterisers.push_back(name);
    }
    EXPECT_TRUE(rasterisers.empty()) << rasterisers.size() << " rasteriser thread(s), the first " << rasterisers[0];
}

TEST_F(GldTest, FlatQuadFillsExactlyTheTargetAndTheTopHalfIsTheTopRows) {
    Open(8, 8);
    if (!device) return;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    // Clip-space y 0..1 is the upper half of a Direct3D picture: rows 0..3 when read back.
    DrawFlat(Quad(-1, 0, 1, 1), kGldRed);
    const auto pixels = Pixels();
    for (UINT y = 0; y < 8; ++y)
        for (UINT x = 0; x < 8; ++x) EXPECT_EQ(At(pixels, x, y), y < 4 ? 0xFFFF0000u : 0xFF000000u) << x << "," << y;
}

TEST_F(GldTest, ClockwiseTrianglesAreFrontFaces) {
    Open(4, 4);
    if (!device) return;
    struct Case {
        DWORD cull;
        bool clockwise;
        bool drawn;
    };
    const Case cases[] = {{D3DCULL_CCW, true, true},  {D3DCULL_CCW, false, false}, {D3DCULL_CW, true, false},
                          {D3DCULL_CW, false, true},  {D3DCULL_NONE, false, true}};
    for (const Case& c : cases) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device->SetRenderState(D3DRS_CULLMODE, c.cull);
        // Clockwise on the screen (y down): top-left, top-right, bottom-left.
        std::vector<PositionVertex> tri = {{-1, 1, 0.5f, 1}, {3, 1, 0.5f, 1}, {-1, -3, 0.5f, 1}};
        if (!c.clockwise) std::swap(tri[1], tri[2]);
        device->SetVertexShader(Vs(PassThroughVs()));
        device->SetPixelShader(Ps(ConstantPs()));
        device->SetVertexDeclaration(Decl({{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0}}));
        device->SetPixelShaderConstantF(0, kGldGreen, 1);
        device->BeginScene();
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri.data(), sizeof(PositionVertex)), D3D_OK);
        device->EndScene();
        EXPECT_EQ(At(Pixels(), 1, 1), c.drawn ? 0xFF00FF00u : 0xFF000000u) << "cull " << c.cull << " cw " << c.clockwise;
    }
}

TEST_F(GldTest, DepthRunsZeroToOne) {
    Open(4, 4);
    if (!device) return;
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    struct Case {
        float z;
        bool drawn;
    };
    // Cleared to 0.6: 0.5 passes, 0.7 fails, 0.05 passes (it would be clipped at GL's -1..1 mapped
    // as 2z - 1 only if the convention were lost for z below 0), -0.1 is clipped away.
    const Case cases[] = {{0.5f, true}, {0.7f, false}, {0.05f, true}, {-0.1f, false}};
    for (const Case& c : cases) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 0.6f, 0);
        DrawFlat(Quad(-1, -1, 1, 1, c.z), kGldRed);
        EXPECT_EQ(At(Pixels(), 2, 2), c.drawn ? 0xFFFF0000u : 0xFF000000u) << "z " << c.z;
    }
}

TEST_F(GldTest, D3DColourElementsAreBgra) {
    Open(4, 4);
    if (!device) return;
    device->SetVertexShader(Vs(PassThroughVs({{D3DDECLUSAGE_COLOR, 0}})));
    device->SetPixelShader(Ps(Program({{PsVersion(3, 0)}, Dcl(D3DDECLUSAGE_COLOR, 0, Dst(Input, 0)),
                                       Mov(Dst(ColorOut, 0), Src(Input, 0))})));
    device->SetVertexDeclaration(Decl({{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                       {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0}}));
    const D3DCOLOR c = 0xFF102030u;
    const ColourVertex strip[] = {{-1, -1, 0.5f, 1, c}, {-1, 1, 0.5f, 1, c}, {1, -1, 0.5f, 1, c}, {1, 1, 0.5f, 1, c}};
    device->BeginScene();
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(ColourVertex)), D3D_OK);
    device->EndScene();
    for (uint32_t p : Pixels()) EXPECT_EQ(p, 0xFF102030u);
}

// Direct3D 9 puts pixel centres on whole coordinates: a full-target quad with texture coordinates
// 0..1 over a two-texel texture samples pixel 0 at u = 0 and pixel 1 at u = 0.5, halfway between
// the texels (GL's own centres would sample the texel centres).
TEST_F(GldTest, HalfPixelOffsetOfPixelCentres) {
    Open(2, 1);
    if (!device) return;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    Hold(texture);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const uint32_t texels[2] = {0xFF000000u, 0xFFFFFFFFu};
    std::memcpy(locked.pBits, texels, 8);
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetVertexShader(Vs(PassThroughVs({{D3DDECLUSAGE_TEXCOORD, 0}})));
    device->SetPixelShader(Ps(Program({{PsVersion(3, 0)}, Dcl(D3DDECLUSAGE_TEXCOORD, 0, Dst(Input, 0)), DclSampler(2, 0),
                                       Texld(Dst(Temp, 0), Src(Input, 0), Src(Sampler, 0)),
                                       Mov(Dst(ColorOut, 0), Src(Temp, 0))})));
    device->SetVertexDeclaration(Decl({{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                       {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}}));
    const TexVertex strip[] = {{-1, -1, 0.5f, 1, 0, 1}, {-1, 1, 0.5f, 1, 0, 0}, {1, -1, 0.5f, 1, 1, 1}, {1, 1, 0.5f, 1, 1, 0}};
    device->BeginScene();
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(TexVertex)), D3D_OK);
    device->EndScene();
    const auto pixels = Pixels();
    EXPECT_TRUE(Near(pixels[0], 0xFF000000u)) << std::hex << pixels[0];
    EXPECT_TRUE(Near(pixels[1], 0xFF808080u)) << std::hex << pixels[1];
}

TEST_F(GldTest, AlphaTestDiscardsByTheReference) {
    Open(4, 4);
    if (!device) return;
    const float colour[4] = {0, 0, 1, 0.4f};  // alpha 102 of 255
    struct Case {
        DWORD func, ref;
        bool drawn;
    };
    const Case cases[] = {{D3DCMP_GREATER, 0x80, false}, {D3DCMP_GREATER, 0x50, true}, {D3DCMP_LESS, 0x80, true},
                          {D3DCMP_EQUAL, 102, true},     {D3DCMP_EQUAL, 103, false},  {D3DCMP_NEVER, 0, false}};
    for (const Case& c : cases) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        device->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        device->SetRenderState(D3DRS_ALPHAREF, c.ref);
        DrawFlat(Quad(-1, -1, 1, 1), colour);
        EXPECT_EQ(At(Pixels(), 1, 1), c.drawn ? 0xFF0000FFu : 0xFF000000u) << "func " << c.func << " ref " << c.ref;
    }
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
}

// One shader drawn with the alpha test on, off, always passing and on again in a row (the device
// draws a draw without the test through the shader's variant without its discard): each draw keeps
// or drops the pixel as its own states say, a nearer draw without the test still hides a farther
// one drawn after it, and a draw that changes only the colour constant draws the new colour.
TEST_F(GldTest, AlphaTestFollowsEachDrawsStatesAndDepthStillHidesWhatIsBehind) {
    Open(4, 4);
    if (!device) return;
    const float colour[4] = {0, 0, 1, 0.4f};  // alpha 102 of 255
    struct Case {
        DWORD enable, func;
        bool drawn;
    };
    const Case cases[] = {{1, D3DCMP_GREATER, false}, {0, D3DCMP_GREATER, true}, {1, D3DCMP_ALWAYS, true},
                          {1, D3DCMP_GREATER, false}, {0, D3DCMP_NEVER, true},   {1, D3DCMP_NEVER, false}};
    for (const Case& c : cases) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, c.enable);
        device->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        device->SetRenderState(D3DRS_ALPHAREF, 0x80);
        DrawFlat(Quad(-1, -1, 1, 1), colour);
        EXPECT_EQ(At(Pixels(), 1, 1), c.drawn ? 0xFF0000FFu : 0xFF000000u) << "enable " << c.enable << " func " << c.func;
    }
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    const float green[4] = {0, 1, 0, 1}, red[4] = {1, 0, 0, 1};
    DrawFlat(Quad(-1, -1, 1, 1, 0.25f), green);
    DrawFlat(Quad(-1, -1, 1, 1, 0.75f), red);
    EXPECT_EQ(At(Pixels(), 2, 2), 0xFF00FF00u);
    // The same program with only its colour constant changed since: the new colour is drawn.
    DrawFlat(Quad(-1, -1, 1, 1, 0.125f), red);
    EXPECT_EQ(At(Pixels(), 2, 2), 0xFFFF0000u);
    const float half[4] = {0.5f, 0.5f, 0.5f, 1};
    DrawFlat(Quad(-1, -1, 1, 1, 0.0625f), half);
    EXPECT_TRUE(Near(At(Pixels(), 2, 2), 0xFF808080u)) << std::hex << At(Pixels(), 2, 2);
}

// Vertex fog of a shader model 2 pair: the pixel is mixed with the fog colour by the vertex
// shader's fog output.
TEST_F(GldTest, VertexFogMixesTheFogColour) {
    Open(4, 4);
    if (!device) return;
    std::vector<DWORD> vs = Program({{VsVersion(2, 0)}, Dcl(D3DDECLUSAGE_POSITION, 0, Dst(Input, 0)),
                                     Mov(Dst(RastOut, 0), Src(Input, 0)),
                                     Mov(Dst(RastOut, 1, 0x1), Src(Const, 0, 0x00))});
    std::vector<DWORD> ps = Program({{PsVersion(2, 0)}, Mov(Dst(ColorOut, 0), Src(Const, 0))});
    device->SetVertexShader(Vs(vs));
    device->SetPixelShader(Ps(ps));
    device->SetVertexDeclaration(Decl({{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0}}));
    const float factor[4] = {0.25f, 0, 0, 0};
    const float blue[4] = {0, 0, 1, 1};
    device->SetVertexShaderConstantF(0, factor, 1);
    device->SetPixelShaderConstantF(0, blue, 1);
    device->SetRenderState(D3DRS_FOGENABLE, 1);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000u);
    const auto quad = Quad(-1, -1, 1, 1);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device->BeginScene();
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(PositionVertex)), D3D_OK);
    device->EndScene();
    // colour * 0.25 + fog * 0.75
    EXPECT_TRUE(Near(At(Pixels(), 1, 1), 0xFFBF0040u)) << std::hex << At(Pixels(), 1, 1);
    device->SetRenderState(D3DRS_FOGENABLE, 0);
    device->BeginScene();
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(PositionVertex));
    device->EndScene();
    EXPECT_EQ(At(Pixels(), 1, 1), 0xFF0000FFu);
}

TEST_F(GldTest, InstancedDrawPlacesEachInstance) {
    Open(4, 2);
    if (!device) return;
    // Stream 0: a quad covering the left half; stream 1: per instance an x offset (texcoord 1).
    std::vector<DWORD> vs = Program({{VsVersion(3, 0)}, Dcl(D3DDECLUSAGE_POSITION, 0, Dst(Input, 0)),
                                     Dcl(D3DDECLUSAGE_TEXCOORD, 1, Dst(Input, 1)),
                                     Dcl(D3DDECLUSAGE_POSITION, 0, Dst(Output, 0)),
                                     {Op(kAdd, 3), Dst(Output, 0), Src(Input, 0), Src(Input, 1)}});
    device->SetVertexShader(Vs(vs));
    device->SetPixelShader(Ps(ConstantPs()));
    device->SetPixelShaderConstantF(0, kGldGreen, 1);
    device->SetVertexDeclaration(Decl({{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                       {1, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 1}}));
    IDirect3DVertexBuffer9* quad = nullptr;
    IDirect3DVertexBuffer9* offsets = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(PositionVertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &quad), D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(2 * 16, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &offsets), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), D3D_OK);
    Hold(quad), Hold(offsets), Hold(indices);
    void* data = nullptr;
    const auto q = Quad(-1, -1, -0.5f, 1);  // the first column of four
    quad->Lock(0, 0, &data, 0);
    std::memcpy(data, q.data(), sizeof(PositionVertex) * 4);
    quad->Unlock();
    const float shift[8] = {0, 0, 0, 0, 1.0f, 0, 0, 0};  // instance 1: two columns to the right
    offsets->Lock(0, 0, &data, 0);
    std::memcpy(data, shift, sizeof shift);
    offsets->Unlock();
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    indices->Lock(0, 0, &data, 0);
    std::memcpy(data, idx, sizeof idx);
    indices->Unlock();
    device->SetStreamSource(0, quad, 0, sizeof(PositionVertex));
    device->SetStreamSource(1, offsets, 0, 16);
    device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 2);
    device->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
    device->SetIndices(indices);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device->BeginScene();
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    device->EndScene();
    device->SetStreamSourceFreq(0, 1);
    device->SetStreamSourceFreq(1, 1);
    const auto pixels = Pixels();
    for (UINT x = 0; x < 4; ++x) EXPECT_EQ(At(pixels, x, 0), (x == 0 || x == 2) ? 0xFF00FF00u : 0xFF000000u) << x;
}

TEST_F(GldTest, OcclusionQueryCountsThePixelsThatPassed) {
    Open(8, 8);
    if (!device) return;
    IDirect3DQuery9* query = nullptr;
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query), D3D_OK);
    Hold(query);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    query->Issue(D3DISSUE_BEGIN);
    DrawFlat(Quad(-1, -1, 0, 0), kGldRed);  // the lower-left quarter: 16 pixels
    query->Issue(D3DISSUE_END);
    uint32_t pixels = 0;
    HRESULT hr;
    int tries = 0;
    while ((hr = query->GetData(&pixels, 4, D3DGETDATA_FLUSH)) == S_FALSE && ++tries < 1000) {}
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(pixels, 16u);
    IDirect3DQuery9* event = nullptr;
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_EVENT, &event), D3D_OK);
    Hold(event);
    event->Issue(D3DISSUE_END);
    BOOL done = 0;
    EXPECT_EQ(event->GetData(&done, 4, D3DGETDATA_FLUSH), S_OK);
    EXPECT_TRUE(done);
}

TEST_F(GldTest, RenderTargetTextureIsSampledAndStretchRectCopies) {
    Open(4, 4);
    if (!device) return;
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
    IDirect3DSurface9* level = nullptr;
    target->GetSurfaceLevel(0, &level);
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->SetRenderTarget(0, level);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    DrawFlat(Quad(-1, 0, 1, 1), kGldRed);  // the top half red
    auto pixels = Pixels(level);
    EXPECT_EQ(At(pixels, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 0, 3), 0xFF000000u);
    // Copied into the back buffer as it stands: the top stays the top.
    device->SetRenderTarget(0, back);
    ASSERT_EQ(device->StretchRect(level, nullptr, back, nullptr, D3DTEXF_NONE), D3D_OK);
    pixels = Pixels();
    EXPECT_EQ(At(pixels, 1, 0), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 1, 3), 0xFF000000u);
    // Sampled with texture coordinates of Direct3D (v = 0 at the top) it is the same way up.
    device->SetTexture(0, target);
    device->SetVertexShader(Vs(PassThroughVs({{D3DDECLUSAGE_TEXCOORD, 0}})));
    device->SetPixelShader(Ps(Program({{PsVersion(3, 0)}, Dcl(D3DDECLUSAGE_TEXCOORD, 0, Dst(Input, 0)), DclSampler(2, 0),
                                       Texld(Dst(Temp, 0), Src(Input, 0), Src(Sampler, 0)),
                                       Mov(Dst(ColorOut, 0), Src(Temp, 0))})));
    device->SetVertexDeclaration(Decl({{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                       {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}}));
    // Flipped upside down on purpose: v = 1 at the top of the quad.
    const float half = 0.125f;  // a quarter of a texel keeps point sampling off the texel edges
    const TexVertex strip[] = {{-1 - half, -1 + half, 0.5f, 1, 0, 0}, {-1 - half, 1 + half, 0.5f, 1, 0, 1},
                               {1 - half, -1 + half, 0.5f, 1, 1, 0},  {1 - half, 1 + half, 0.5f, 1, 1, 1}};
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0);
    device->BeginScene();
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(TexVertex)), D3D_OK);
    device->EndScene();
    device->SetTexture(0, nullptr);
    pixels = Pixels();
    EXPECT_EQ(At(pixels, 1, 0), 0xFF000000u);
    EXPECT_EQ(At(pixels, 1, 3), 0xFFFF0000u);
    back->Release();
    level->Release();
    target->Release();
}

TEST_F(GldTest, LostDeviceResetsToANewSizeAndDrawsAgain) {
    Open(4, 4);
    if (!device) return;
    control->LoseDevice(1);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    D3DPRESENT_PARAMETERS p = control->Presentation();
    p.BackBufferWidth = 6;
    p.BackBufferHeight = 2;
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    mWidth = 6;
    mHeight = 2;
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    DrawFlat(Quad(-1, -1, 1, 1), kGldGreen);
    const auto pixels = Pixels();
    ASSERT_EQ(pixels.size(), 12u);
    for (uint32_t px : pixels) EXPECT_EQ(px, 0xFF00FF00u);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// A pass without a pixel shader takes Direct3D's default texture stage: the texture modulated by
// the diffuse colour with the texture's alpha, the diffuse colour alone without a texture.
TEST_F(GldTest, APassWithoutAPixelShaderModulatesTheTextureByTheDiffuseColour) {
    Open(4, 4);
    if (!device) return;
    struct Vertex {
        float x, y, z, w;
        D3DCOLOR colour;
        float u, v;
    };
    device->SetVertexShader(Vs(PassThroughVs({{D3DDECLUSAGE_COLOR, 0}, {D3DDECLUSAGE_TEXCOORD, 0}})));
    device->SetPixelShader(nullptr);
    device->SetVertexDeclaration(Decl({{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                       {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                       {0, 20, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}}));
    const D3DCOLOR c = 0xFF80FF40u;
    const Vertex strip[] = {{-1, -1, 0.5f, 1, c, 0, 1}, {-1, 1, 0.5f, 1, c, 0, 0}, {1, -1, 0.5f, 1, c, 1, 1}, {1, 1, 0.5f, 1, c, 1, 0}};
    device->BeginScene();
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(Vertex)), D3D_OK);
    device->EndScene();
    EXPECT_EQ(At(Pixels(), 1, 1), 0xFF80FF40u);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    Hold(texture);
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    const uint32_t texel = 0xFF8080FFu;
    std::memcpy(locked.pBits, &texel, 4);
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
    device->BeginScene();
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(Vertex)), D3D_OK);
    device->EndScene();
    device->SetTexture(0, nullptr);
    // (0x80 * 0x80, 0x80 * 0xFF, 0xFF * 0x40) / 255
    EXPECT_TRUE(Near(At(Pixels(), 1, 1), 0xFF408040u)) << std::hex << At(Pixels(), 1, 1);
}

TEST_F(GldTest, AShaderTheTranslatorRefusesDrawsNothing) {
    Open(4, 4);
    if (!device) return;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    // An unknown opcode (0x7F) in an otherwise valid pixel shader.
    const std::vector<DWORD> ps = Program({{PsVersion(3, 0)}, {Op(0x7F, 2), Dst(ColorOut, 0), Src(Const, 0)}});
    device->SetVertexShader(Vs(PassThroughVs()));
    device->SetPixelShader(Ps(ps));
    device->SetVertexDeclaration(Decl({{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0}}));
    device->SetPixelShaderConstantF(0, kGldRed, 1);
    const uint64_t skipped = host::d3d9::gl::GlSkippedDraws();
    const auto quad = Quad(-1, -1, 1, 1);
    device->BeginScene();
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(PositionVertex)), D3D_OK);
    device->EndScene();
    EXPECT_EQ(host::d3d9::gl::GlSkippedDraws(), skipped + 1);
    for (uint32_t px : Pixels()) EXPECT_EQ(px, 0xFF000000u);
}

} // namespace
} // namespace gltest
