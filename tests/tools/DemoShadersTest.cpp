// The demo effects' shader programs: every program of every effect pass assembles for both shader
// models with the parameters the renderer binds in its constant table, and the particle programs
// draw a sprite where its position, corner offset and angle put it, in its vertex colour (on the
// GL device, offscreen).
#include "demo/DemoShaders.h"
#include "formats/SolidChunkWriter.h"
#include "formats/UsagesLibraryWriter.h"
#include "shader/ShaderAssembler.h"
#include "tests/tools/DemoMeshDraw.h"

#include "host/d3d9/D3D9.h"
#include "host/d3d9/D3DX9.h"
#include "host/d3d9/NullDevice.h"
#include "host/d3d9/gl/GlDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace host::d3d9;

namespace {

// The parameters the renderer binds for each program, by the names its binding code uses.
std::vector<const char*> ExpectedConstants(const std::string& effect, const std::string& entry, bool pixel)
{
    if (effect == "rk3_particles")
        return pixel ? std::vector<const char*>{"DIFFUSE_SAMPLER"}
                     : std::vector<const char*>{"cmWorldViewProj", "cmWorldView"};
    if (effect == "rk3_worlddecal")
        return pixel ? std::vector<const char*>{"DIFFUSE_SAMPLER"} : std::vector<const char*>{"cmWorldViewProj"};
    // The depth views' passes: the place through the view, each pixel's depth drawn with nothing else.
    if (entry == "vs_depth")
        return effect == "skin" ? std::vector<const char*>{"cmWorldViewProj", "camBlendMatrices"}
                                : std::vector<const char*>{"cmWorldViewProj"};
    if (entry == "ps_depth")
        return {};
    if (effect == "world")
        return pixel ? std::vector<const char*>{"DIFFUSE_SAMPLER", "SHADOWMAP_SAMPLER", "cvWorldSunColour",
                                                "cvWorldAmbientColour", "cvFogColour"}
                     : std::vector<const char*>{"cmWorldViewProj", "cvLocalLightVec", "cvLocalEyePos", "cvFogValue",
                                                "cmWorldMat", "cmCSMShadowMapWVP", "cvShadowParams"};
    // The car's shape in the shadow cascades: its place through the cascade, nothing drawn with.
    if (effect == "car" && (entry == "vs_shadow" || entry == "ps_shadow"))
        return pixel ? std::vector<const char*>{} : std::vector<const char*>{"cmWorldViewProj"};
    if (effect == "car")
        return pixel ? std::vector<const char*>{"DIFFUSE_SAMPLER", "cvSHColour", "cvWorldAmbientColour", "cmLocalColour"}
                     : std::vector<const char*>{"cmWorldViewProj", "cvLocalLightVec", "cvLocalEyePos", "cmLocalDirection",
                                                "cmLocalColour"};
    if (effect == "sky")
        return pixel ? std::vector<const char*>{"DIFFUSE_SAMPLER"} : std::vector<const char*>{"cmWorldViewProj"};
    if (effect == "skin")
        return pixel ? std::vector<const char*>{"DIFFUSE_SAMPLER", "cvWorldSunColour", "cvWorldAmbientColour"}
                     : std::vector<const char*>{"cmWorldViewProj", "cvLocalLightVec", "camBlendMatrices"};
    if (effect == "rvm" && pixel)
        return {"MISCMAP1_SAMPLER", "OPACITY_SAMPLER"};
    if (effect == "visualtreatment" && pixel && entry == "ps_fade")
        return {"VISUALTREATMENT_DIFFUSE_SAMPLER", "cvVisualEffectFadeColour", "cvVisualTreatmentParams2"};
    if (effect == "visualtreatment" && pixel && entry == "ps_full")
        return {"VISUALTREATMENT_DIFFUSE_SAMPLER", "BLOOM_SAMPLER", "cvVisualTreatmentParams", "cvVisualTreatmentParams2",
                "cvVisualEffectFadeColour"};
    if (effect == "visualtreatment" && pixel)
        return {"VISUALTREATMENT_DIFFUSE_SAMPLER"};
    if (effect == "screeneffect" && pixel && entry == "ps_downscale_bloom")
        return {"TEXTURE1_SAMPLER", "cavSampleOffsetWeights", "cvBlurParams"};
    if (effect == "screeneffect" && pixel && entry == "ps_composite_blur")
        return {"DIFFUSE_SAMPLER", "MOTIONBLUR_SAMPLER", "cvBlurParams"};
    if (effect == "screeneffect" && pixel)
        return {"TEXTURE1_SAMPLER", "cavSampleOffsetWeights"};
    if (effect == "motionblur" && pixel)
        return {"MOTIONBLUR_SAMPLER"};
    if (effect == "rk3_smokegeo" && !pixel)
        return {"cvInstanceArray", "cmInstanceVP", "cvInstanceWorldSunColour", "cfSmokeLightInfluence"};
    return {};
}

TEST(DemoShaders, EveryPassHasProgramsNamingTheParametersTheRendererBinds)
{
    for (const nrtools::EffectSpec& e : nrtools::DemoEffects())
        for (const nrtools::EffectTechniqueSpec& t : e.techniques)
            for (const nrtools::EffectPassSpec& p : t.passes)
                for (int model : {2, 3}) {
                    for (bool pixel : {false, true}) {
                        const std::string& entry = pixel ? p.pixelEntry : p.vertexEntry;
                        const std::string text = nrtools::DemoShaderSource(e.name, entry, pixel, model);
                        ASSERT_FALSE(text.empty()) << e.name << "." << entry << " model " << model;
                        nrtools::AssembledShader shader;
                        std::string error;
                        ASSERT_TRUE(nrtools::AssembleShader(text, shader, error)) << error;
                        const std::vector<uint8_t> blob = shader.Blob();
                        ID3DXConstantTable* table = nullptr;
                        ASSERT_EQ(D3DXGetShaderConstantTable(reinterpret_cast<const DWORD*>(blob.data()), &table),
                                  D3D_OK);
                        for (const char* name : ExpectedConstants(e.name, entry, pixel))
                            EXPECT_NE(table->GetConstantByName(nullptr, name), nullptr)
                                << e.name << "." << entry << " model " << model << ": " << name;
                        table->Release();
                    }
                }
    EXPECT_EQ(nrtools::DemoShaderSamplers("rk3_particles").at(0).first, "DIFFUSE_SAMPLER");
    EXPECT_EQ(nrtools::DemoShaderSamplers("visualtreatment").at(0).first, "VISUALTREATMENT_DIFFUSE_SAMPLER");
}

// The 52-byte sprite vertex.
struct SpriteVertex {
    float x, y, z;
    float vx, vy, vz;
    uint32_t colour;
    float s, t;
    float cornerX, cornerY, angle, size;
};
static_assert(sizeof(SpriteVertex) == 52);

constexpr UINT kSize = 64;

std::vector<uint32_t> DrawSprite(float angle)
{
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
        return {};
    }
    const std::vector<uint8_t> vb = nrtools::DemoShaderProgram("rk3_particles", "vs_main", false, 3);
    const std::vector<uint8_t> pb = nrtools::DemoShaderProgram("rk3_particles", "ps_main", true, 3);
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    EXPECT_EQ(device->CreateVertexShader(reinterpret_cast<const DWORD*>(vb.data()), &vs), D3D_OK);
    EXPECT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(pb.data()), &ps), D3D_OK);
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                          {0, 24, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          {0, 28, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          {0, 36, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 2},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    EXPECT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    // A white texture, so the colour is the vertex colour.
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT lr;
    texture->LockRect(0, &lr, nullptr, 0);
    *static_cast<uint32_t*>(lr.pBits) = 0xFFFFFFFFu;
    texture->UnlockRect(0);

    // Identity view and view-projection: the camera's right is x, its up y.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device->SetVertexShaderConstantF(0, identity, 4);
    device->SetVertexShaderConstantF(4, identity, 4);
    // The sprite at (0, 0, 0.5) with corners (+-0.25, +-0.25), red, in the manager's corner order.
    const float d = 0.25f;
    const float cx[4] = {d, d, -d, -d}, cy[4] = {d, -d, -d, d};
    SpriteVertex v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = SpriteVertex{0, 0, 0.5f, 0, 0, 0, 0xFFFF0000u, 0.5f, 0.5f, cx[i], cy[i], angle, 1.0f};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device->SetRenderState(D3DRS_CULLMODE, 1);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetVertexDeclaration(declaration);
    device->SetTexture(0, texture);
    device->BeginScene();
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, v, sizeof v[0]),
              D3D_OK);
    device->EndScene();

    IDirect3DSurface9* rt = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &rt);
    IDirect3DSurface9* copy = nullptr;
    device->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy);
    device->GetRenderTargetData(rt, copy);
    copy->LockRect(&lr, nullptr, 0);
    std::vector<uint32_t> out(kSize * kSize);
    for (UINT y = 0; y < kSize; ++y)
        std::memcpy(&out[y * kSize], static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, kSize * 4);
    copy->UnlockRect();
    EXPECT_EQ(NullControl(device)->ValidationErrors(), 0u) << NullControl(device)->LastValidationMessage();
    EXPECT_EQ(gl::GlSkippedDraws(), 0u) << gl::GlLastSkipReason();
    for (IUnknown* o : std::initializer_list<IUnknown*>{copy, rt, texture, declaration, vs, ps})
        o->Release();
    device->Release();
    d3d->Release();
    return out;
}

TEST(DemoShaders, TheParticleProgramsDrawASpriteTurnedByItsAngleInItsColour)
{
    std::string why;
    if (!gl::GlAvailable(&why))
        GTEST_SKIP() << "no OpenGL context here: " << why;
    struct Probe {
        int x, y;
        bool red;
    };
    // Clip +-0.25 is pixels 24..39. Unturned: a square; turned by 45 degrees: a diamond reaching
    // 0.354 along the axes, whose corners no longer cover the square's.
    const struct Case {
        float angle;
        std::vector<Probe> probes;
    } cases[] = {
        {0.0f, {{32, 32, true}, {25, 25, true}, {38, 38, true}, {44, 32, false}, {20, 32, false}}},
        {float(M_PI / 4), {{32, 32, true}, {42, 32, true}, {32, 22, true}, {25, 25, false}, {38, 38, false}}},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> pixels = DrawSprite(c.angle);
        ASSERT_EQ(pixels.size(), size_t(kSize * kSize));
        for (const Probe& p : c.probes)
            EXPECT_EQ(pixels[size_t(p.y) * kSize + size_t(p.x)] & 0xFFFFFFu, p.red ? 0xFF0000u : 0u)
                << "angle " << c.angle << " at (" << p.x << ", " << p.y << ")";
    }
}

// The colour treatment's programs on a 2 x 2 picture (red, green / blue, white, point sampled):
// the copy shows each texel in its quarter of the screen; the pause menu's fade moves it half way
// to the fade colour (white).
std::vector<uint32_t> DrawTreatment(const char* pixelEntry)
{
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
        return {};
    }
    const std::vector<uint8_t> vb = nrtools::DemoShaderProgram("visualtreatment", "vs_screen", false, 3);
    const std::vector<uint8_t> pb = nrtools::DemoShaderProgram("visualtreatment", pixelEntry, true, 3);
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    EXPECT_EQ(device->CreateVertexShader(reinterpret_cast<const DWORD*>(vb.data()), &vs), D3D_OK);
    EXPECT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(pb.data()), &ps), D3D_OK);
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    EXPECT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT lr;
    texture->LockRect(0, &lr, nullptr, 0);
    const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (int y = 0; y < 2; ++y)
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, &texels[2 * y], 8);
    texture->UnlockRect(0);
    // The pixel shader's constants (the fade's: colour in c0, the amount in c1.y).
    const float fade[8] = {1, 1, 1, 1, 0, 0.5f, 0, 0};
    device->SetPixelShaderConstantF(0, fade, 2);
    // The quad the treatment draws (a strip).
    const float quad[4][6] = {{-1, 1, 0, 1, 0, 0}, {1, 1, 0, 1, 1, 0}, {-1, -1, 0, 1, 0, 1}, {1, -1, 0, 1, 1, 1}};
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetVertexDeclaration(declaration);
    device->SetTexture(0, texture);
    device->BeginScene();
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
    device->EndScene();
    IDirect3DSurface9* rt = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &rt);
    IDirect3DSurface9* copy = nullptr;
    device->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy);
    device->GetRenderTargetData(rt, copy);
    copy->LockRect(&lr, nullptr, 0);
    std::vector<uint32_t> out(kSize * kSize);
    for (UINT y = 0; y < kSize; ++y)
        std::memcpy(&out[y * kSize], static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, kSize * 4);
    copy->UnlockRect();
    EXPECT_EQ(NullControl(device)->ValidationErrors(), 0u) << NullControl(device)->LastValidationMessage();
    for (IUnknown* o : std::initializer_list<IUnknown*>{copy, rt, texture, declaration, vs, ps})
        o->Release();
    device->Release();
    d3d->Release();
    return out;
}

TEST(DemoShaders, TheColourTreatmentCopiesThePictureAndThePauseMenuFadesIt)
{
    std::string why;
    if (!gl::GlAvailable(&why))
        GTEST_SKIP() << "no OpenGL context here: " << why;
    const struct Case {
        const char* entry;
        uint32_t quarters[4]; // top left, top right, bottom left, bottom right
    } cases[] = {
        {"ps_copy", {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu}},
        {"ps_fade", {0xFF8080u, 0x80FF80u, 0x8080FFu, 0xFFFFFFu}},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> pixels = DrawTreatment(c.entry);
        ASSERT_EQ(pixels.size(), size_t(kSize * kSize));
        const int at[4][2] = {{16, 16}, {48, 16}, {16, 48}, {48, 48}};
        for (int q = 0; q < 4; ++q) {
            const uint32_t p = pixels[size_t(at[q][1]) * kSize + size_t(at[q][0])];
            for (int shift : {16, 8, 0}) {
                const int got = int((p >> shift) & 0xFF), want = int((c.quarters[q] >> shift) & 0xFF);
                EXPECT_NEAR(got, want, 2) << c.entry << " quarter " << q << " channel shift " << shift;
            }
        }
    }
}

// A full-screen quad with normal (0, 0, 1) and a white texture drawn with the programs of the mesh
// effect (of `model`).
std::vector<uint32_t> DrawMeshQuad(const char* effect, int model, const std::vector<float>& vertexConstants,
                                   const std::vector<float>& pixelConstants)
{
    return demomeshdraw::DrawMeshQuads(effect, model, vertexConstants, pixelConstants, {{-1, 1, -1, 1, 0, 0, 1}},
                                       0xFFFFFFFFu, kSize);
}

TEST(DemoShaders, WorldGeometryIsLitByTheSunAndFoggedWithDistance)
{
    std::string why;
    if (!gl::GlAvailable(&why))
        GTEST_SKIP() << "no OpenGL context here: " << why;
    // The quad's corners lie sqrt(3) from an eye at (0, 0, -0.5): density 1 / sqrt(3) fogs them
    // half way (1 - 2^-1).
    const float halfFog = 1.0f / std::sqrt(3.0f);
    const struct Case {
        const char* what;
        float lightZ, density;
        uint32_t colour;
    } cases[] = {
        {"lit, no fog: sun + ambient", 1.0f, 0.0f, 0x804000u},
        {"light behind: ambient only", -1.0f, 0.0f, 0x004000u},
        {"lit, half fogged towards blue", 1.0f, halfFog, 0x402080u},
    };
    for (int model : {3, 2})
        for (const Case& c : cases) {
            // c0..c3 the identity world-view-projection, c4 the light, c5 the eye, c6 the fog.
            const std::vector<float> vertexConstants = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                                        0, 0, c.lightZ, 0, 0, 0, -0.5f, 1, c.density, 0, 0, 0};
            // Sun (0.5, 0, 0), ambient (0, 0.25, 0), fog colour blue.
            const std::vector<float> pixelConstants = {0.5f, 0, 0, 1, 0, 0.25f, 0, 1, 0, 0, 1, 1};
            const std::vector<uint32_t> pixels = DrawMeshQuad("world", model, vertexConstants, pixelConstants);
            ASSERT_EQ(pixels.size(), size_t(kSize * kSize));
            for (const size_t at : {size_t(32) * kSize + 32, size_t(5) * kSize + 60}) {
                const uint32_t p = pixels[at];
                for (int shift : {16, 8, 0})
                    EXPECT_NEAR(int((p >> shift) & 0xFF), int((c.colour >> shift) & 0xFF), 3)
                        << c.what << " (model " << model << ") channel shift " << shift;
            }
        }
}

// The car's own light (the light setup's, handed with the draw: cmLocalDirection and
// cmLocalColour), once it has a colour, lights the body instead of the sun, in its own colour.
TEST(DemoShaders, TheCarBodyIsLitByItsSunColourWithAHighlightTowardsTheEye)
{
    std::string why;
    if (!gl::GlAvailable(&why))
        GTEST_SKIP() << "no OpenGL context here: " << why;
    // Light along the normal, the eye at (0, 0, 2): at the quad's corners (+-1, +-1, 0.5), where
    // the vertex terms are worked out, the highlight is (n . h)^16 with h halfway between the
    // light and the direction to the eye.
    const float vx = -1.0f, vy = -1.0f, vz = 1.5f;
    const float vl = std::sqrt(vx * vx + vy * vy + vz * vz);
    const float hx = vx / vl, hy = vy / vl, hz = vz / vl + 1.0f;
    const float highlight = std::pow(hz / std::sqrt(hx * hx + hy * hy + hz * hz), 16.0f);
    const struct Case {
        const char* what;
        float lightZ;
        float ownZ, ownRed; // the car's own light: its direction's z and its red (0: none)
        float red; // expected red channel (0..1); the sun is (0.25, 0, 0), the ambient (0, 0.25, 0)
    } cases[] = {
        {"lit with the highlight", 1.0f, 0.0f, 0.0f, 0.25f + 0.25f * highlight * 0.6f},
        {"light behind: ambient only", -1.0f, 0.0f, 0.0f, 0.0f},
        {"the car's own light, the sun behind", -1.0f, 1.0f, 0.5f, 0.5f + 0.5f * highlight * 0.6f},
        {"the car's own light behind, the sun in front", 1.0f, -1.0f, 0.5f, 0.0f},
    };
    for (int model : {3, 2})
        for (const Case& c : cases) {
            // c4 the sun, c5 the eye, c6 the car's own light's direction, c9 its colour.
            const std::vector<float> vertexConstants = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                                        0, 0, c.lightZ, 0, 0, 0, 2.0f, 1, 0, 0, c.ownZ, 0,
                                                        0, 0, 0, 0, 0, 0, 0, 0, c.ownRed, 0, 0, 1};
            // c0 the sun's colour, c1 the ambient, c3 the car's own light's colour.
            const std::vector<float> pixelConstants = {0.25f, 0, 0, 1, 0, 0.25f, 0, 1, 0, 0, 0, 0, c.ownRed, 0, 0, 1};
            const std::vector<uint32_t> pixels = DrawMeshQuad("car", model, vertexConstants, pixelConstants);
            ASSERT_EQ(pixels.size(), size_t(kSize * kSize));
            const uint32_t p = pixels[size_t(32) * kSize + 32];
            EXPECT_NEAR(int((p >> 16) & 0xFF), int(c.red * 255.0f + 0.5f), 3) << c.what << " (model " << model << ")";
            EXPECT_NEAR(int((p >> 8) & 0xFF), 64, 3) << c.what << " (model " << model << ")";
            EXPECT_EQ(p & 0xFF, 0u) << c.what << " (model " << model << ")";
        }
}

} // namespace
