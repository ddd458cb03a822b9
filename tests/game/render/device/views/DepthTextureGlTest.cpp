// The depth views' target on the GL device: the frame targets made with smoke buffers, the depth
// texture selected and cleared by the first depth view's frame records, a car's front and the ground
// drawn into it with the demo's depth programs (the technique the demo effects give the depth
// views' pass kinds); read back, it holds each pixel's depth z / w, the car nearer than the ground
// behind it, and 1.0 where nothing was drawn. Then the depth texture's reader: the demo's sprite
// programs draw a sprite standing on the ground, with the texture the sprites get this frame and
// without one; with it the sprite fades towards the line where it meets the ground and vanishes
// below it, without it the sprite is drawn whole. With anti-aliasing the depth views draw into a
// multisampled surface beside the texture, and the end of their pass resolves it into the texture
// the sprites read: they fade just the same.
#include "demo/DemoShaders.h"
#include "formats/UsagesLibraryWriter.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eRenderTargets.h"
#include "game/render/device/frame/eFrameRecords.h"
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

constexpr UINT kWidth = 160, kHeight = 120;
constexpr float kNear = 0.5f, kFar = 100.0f;
// A 90 degree horizontal field of view on the 4:3 target.
constexpr float kScaleX = 1.0f, kScaleY = 4.0f / 3.0f;

IDirect3DDevice9* gTestDevice = nullptr;
// The anti-aliasing level of the frame targets and whether the device makes multisampled R32F
// targets.
int gAntiAliasLevel = 0;
bool gMultisampledR32F = false;

eRenderTargetEnvironment TestEnvironment()
{
    eRenderTargetEnvironment env;
    env.device = gTestDevice;
    env.windowed = true;
    env.windowWidth = kWidth;
    env.windowHeight = kHeight;
    env.colourFormat = D3DFMT_X8R8G8B8;
    env.smokeBuffers = true;
    env.antiAliasLevel = gAntiAliasLevel;
    env.multisampledR32F = gMultisampledR32F;
    return env;
}

// The depth a point at view distance z gets: z / w of the projection.
float DepthAt(float z)
{
    const float q = kFar / (kFar - kNear);
    return q * (1.0f - kNear / z);
}

// The view distance of the ground (1 m below the eye) seen at pixel row `row` (the device samples a
// pixel at its whole coordinates, as Direct3D 9 does).
float GroundDistanceAtRow(int row)
{
    const float y = 1.0f - 2.0f * float(row) / float(kHeight);
    return kScaleY / -y;
}

struct DepthVertex {
    float x, y, z;
};

// The sprite vertex (52 bytes): position, the caller's vector, colour, texture coordinates, corner
// offset, angle and size.
struct SpriteVertex {
    float x, y, z;
    float vector[3];
    uint32_t colour;
    float u, v;
    float cornerX, cornerY, angle, size;
};
static_assert(sizeof(SpriteVertex) == 52);

class DepthTextureGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!gl::GlAvailable(&why))
            GTEST_SKIP() << "no OpenGL context here: " << why;
        d3d = CreateNullDirect3D(gl::GlScript({}));
        D3DPRESENT_PARAMETERS p;
        p.BackBufferWidth = kWidth;
        p.BackBufferHeight = kHeight;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = 1;
        p.EnableAutoDepthStencil = 1;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        // The program's device: multisampled as the anti-aliasing level says.
        p.MultiSampleType = eMultisampleOfLevel(gAntiAliasLevel);
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
                  D3D_OK);
        gTestDevice = device;
        gD3DDevice = device;
        eSetRenderTargetEnvironment(&TestEnvironment);
        CreateFrameTargets();
        ASSERT_NE(gRenderTargets[kDepthTextureTargetId].texture, nullptr);
        ASSERT_NE(gRenderTargets[kDepthTextureTargetId].surface, nullptr);
        // The projection, rows for the programs' row vectors; the view is the identity (the eye at
        // the origin looking along z, y up).
        std::memset(projection, 0, sizeof projection);
        const float q = kFar / (kFar - kNear);
        projection[0] = kScaleX;
        projection[5] = kScaleY;
        projection[10] = q;
        projection[11] = 1.0f;
        projection[14] = -q * kNear;
    }

    void TearDown() override
    {
        if (device == nullptr)
            return;
        ReleaseAllRenderTargets();
        eEndDepthTextureFrame();
        eSetRenderTargetEnvironment(nullptr);
        gTestDevice = nullptr;
        gD3DDevice = nullptr;
        EXPECT_EQ(NullControl(device)->ValidationErrors(), 0u) << NullControl(device)->LastValidationMessage();
        for (IUnknown* o : created)
            o->Release();
        device->Release();
        d3d->Release();
    }

    template <class T>
    T* Keep(T* object)
    {
        created.push_back(object);
        return object;
    }

    IDirect3DVertexShader9* VertexProgram(const char* effect, const char* entry)
    {
        const std::vector<uint8_t> blob = nrtools::DemoShaderProgram(effect, entry, false, 3);
        IDirect3DVertexShader9* vs = nullptr;
        EXPECT_EQ(device->CreateVertexShader(reinterpret_cast<const DWORD*>(blob.data()), &vs), D3D_OK);
        return Keep(vs);
    }
    IDirect3DPixelShader9* PixelProgram(const char* effect, const char* entry)
    {
        const std::vector<uint8_t> blob = nrtools::DemoShaderProgram(effect, entry, true, 3);
        IDirect3DPixelShader9* ps = nullptr;
        EXPECT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(blob.data()), &ps), D3D_OK);
        return Keep(ps);
    }

    // The car's front (a 1 m square, 4 m ahead, from the ground up) and then the ground behind it,
    // with the depth programs the demo effects give the depth views' pass kinds, between the first
    // depth view's frame records (run at once: no render thread takes them here), which select and
    // clear the depth texture and then go back to the frame's target.
    void DrawDepthScene()
    {
        ASSERT_TRUE(eRecordDepthTextureBegin(true));
        ASSERT_EQ(gCurrentRenderTarget, &gRenderTargets[kDepthTextureTargetId]);
        device->BeginScene();
        device->SetRenderState(D3DRS_ZENABLE, 1);
        device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
        device->SetRenderState(D3DRS_ZFUNC, 4u); // less or equal
        device->SetRenderState(D3DRS_CULLMODE, 1);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
        IDirect3DVertexDeclaration9* declaration = nullptr;
        ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
        Keep(declaration);
        device->SetVertexDeclaration(declaration);
        device->SetVertexShaderConstantF(0, projection, 4);
        device->SetPixelShader(PixelProgram("car", "ps_depth"));
        // The car's programs take its packed position in tenths.
        device->SetVertexShader(VertexProgram("car", "vs_depth"));
        const DepthVertex car[4] = {{-0.05f, -0.1f, 0.4f}, {-0.05f, 0.0f, 0.4f}, {0.05f, 0.0f, 0.4f}, {0.05f, -0.1f, 0.4f}};
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, car, sizeof car[0]), D3D_OK);
        device->SetPixelShader(PixelProgram("world", "ps_depth"));
        device->SetVertexShader(VertexProgram("world", "vs_depth"));
        const DepthVertex ground[4] = {{-40.0f, -1.0f, 1.0f}, {-40.0f, -1.0f, 60.0f}, {40.0f, -1.0f, 60.0f}, {40.0f, -1.0f, 1.0f}};
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, ground, sizeof ground[0]), D3D_OK);
        device->EndScene();
        ASSERT_TRUE(eRecordDepthTextureEnd(true));
        EXPECT_EQ(gCurrentRenderTarget, &gRenderTargets[0]);
    }

    std::vector<float> ReadDepthTexture()
    {
        std::vector<float> out(size_t(kWidth) * kHeight, -1.0f);
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_R32F, D3DPOOL_SYSTEMMEM, &copy),
                  D3D_OK);
        if (copy == nullptr)
            return out;
        // The texture the depth's readers sample (without anti-aliasing also the surface drawn into).
        IDirect3DSurface9* level = nullptr;
        EXPECT_EQ(gRenderTargets[kDepthTextureTargetId].texture->GetSurfaceLevel(0, &level), D3D_OK);
        EXPECT_EQ(device->GetRenderTargetData(level, copy), D3D_OK);
        if (level != nullptr)
            level->Release();
        D3DLOCKED_RECT lr;
        copy->LockRect(&lr, nullptr, D3DLOCK_READONLY);
        for (UINT y = 0; y < kHeight; ++y)
            std::memcpy(&out[size_t(y) * kWidth], static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch,
                        kWidth * 4);
        copy->UnlockRect();
        copy->Release();
        return out;
    }

    // The sprite standing on the ground 2 m ahead (2 m wide and tall, its lower quarter under the
    // ground), white and opaque, blended over the back buffer cleared to black with the depth
    // texture on the sprite programs' depth stage (or nothing there); the back buffer's red bytes.
    std::vector<uint8_t> DrawSprite(IDirect3DTexture9* depth)
    {
        SetRenderTarget(&gRenderTargets[0], false, 0);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
        device->SetRenderState(D3DRS_ZENABLE, 0);
        device->SetRenderState(D3DRS_CULLMODE, 1);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        // The sprites' blend: source alpha over inverse source alpha (factors 5 and 6).
        device->SetRenderState(D3DRS_SRCBLEND, 5u);
        device->SetRenderState(D3DRS_DESTBLEND, 6u);
        for (DWORD s : {0u, 1u}) {
            device->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_POINT);
            device->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
            device->SetSamplerState(s, D3DSAMP_ADDRESSU, 3u);
            device->SetSamplerState(s, D3DSAMP_ADDRESSV, 3u);
        }
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                              {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                              {0, 24, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                              {0, 28, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                              {0, 36, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 2},
                                              D3DDECL_END()};
        IDirect3DVertexDeclaration9* declaration = nullptr;
        EXPECT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
        Keep(declaration);
        device->SetVertexDeclaration(declaration);
        device->SetVertexShader(VertexProgram("rk3_particles", "vs_main"));
        device->SetPixelShader(PixelProgram("rk3_particles", "ps_main"));
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        device->SetVertexShaderConstantF(0, projection, 4);
        device->SetVertexShaderConstantF(4, identity, 4);
        IDirect3DTexture9* white = nullptr;
        EXPECT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &white), D3D_OK);
        Keep(white);
        D3DLOCKED_RECT lr;
        white->LockRect(0, &lr, nullptr, 0);
        *static_cast<uint32_t*>(lr.pBits) = 0xFFFFFFFFu;
        white->UnlockRect(0);
        device->SetTexture(0, white);
        device->SetTexture(1, depth);
        SpriteVertex quad[4];
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (int i = 0; i < 4; ++i) {
            quad[i] = SpriteVertex{0.0f, -0.5f, 2.0f, {0, 0, 0}, 0xFFFFFFFFu, 0.5f, 0.5f,
                                   corners[i][0], corners[i][1], 0.0f, 1.0f};
        }
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof quad[0]), D3D_OK);
        device->EndScene();
        device->SetTexture(1, nullptr);

        std::vector<uint8_t> red(size_t(kWidth) * kHeight, 0);
        // The back buffer resolved into a plain target (it is multisampled with anti-aliasing), read.
        IDirect3DSurface9* resolved = nullptr;
        EXPECT_EQ(device->CreateRenderTarget(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &resolved),
                  D3D_OK);
        if (resolved == nullptr)
            return red;
        Keep(resolved);
        EXPECT_EQ(device->StretchRect(gRenderTargets[0].surface, nullptr, resolved, nullptr, D3DTEXF_NONE), D3D_OK);
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy),
                  D3D_OK);
        if (copy == nullptr)
            return red;
        EXPECT_EQ(device->GetRenderTargetData(resolved, copy), D3D_OK);
        copy->LockRect(&lr, nullptr, D3DLOCK_READONLY);
        for (UINT y = 0; y < kHeight; ++y)
            for (UINT x = 0; x < kWidth; ++x)
                red[size_t(y) * kWidth + x] =
                    static_cast<const uint8_t*>(lr.pBits)[size_t(y) * lr.Pitch + size_t(x) * 4 + 2];
        copy->UnlockRect();
        copy->Release();
        return red;
    }

    // What the depth texture holds after the depth views' pass: the car's depth nearer than the
    // ground's, each ground row at its own depth, the clear where nothing was drawn.
    void ExpectTheCarAndTheGroundInTheDepthTexture()
    {
        DrawDepthScene();
        const std::vector<float> depth = ReadDepthTexture();
        auto at = [&](int x, int y) { return depth[size_t(y) * kWidth + size_t(x)]; };
        // Nothing above the horizon (row 60): the cleared value, the farthest depth.
        for (int y : {0, 30, 58})
            for (int x : {0, 80, 159})
                EXPECT_EQ(at(x, y), 1.0f) << x << ", " << y;
        // The car's front covers columns 70..89 and rows 60..79 at 4 m.
        for (int y : {62, 70, 78})
            for (int x : {72, 80, 88})
                EXPECT_NEAR(at(x, y), DepthAt(4.0f), 2e-4f) << x << ", " << y;
        // The ground: each row at its own distance, nearer towards the bottom; beside the car and
        // below it, and farther than the car where the car stands in front of it.
        for (int y : {70, 85, 100, 119}) {
            EXPECT_NEAR(at(20, y), DepthAt(GroundDistanceAtRow(y)), 2e-4f) << "row " << y;
            EXPECT_NEAR(at(140, y), DepthAt(GroundDistanceAtRow(y)), 2e-4f) << "row " << y;
        }
        EXPECT_LT(at(20, 100), at(20, 85));
        EXPECT_LT(at(80, 75), at(20, 75)) << "the car is nearer than the ground beside it";
        EXPECT_NEAR(at(80, 90), DepthAt(GroundDistanceAtRow(90)), 2e-4f) << "the ground below the car";
    }

    // A sprite standing on the ground, drawn with the texture the sprites get this frame: it fades
    // towards the line where it meets the ground and vanishes below it; drawn without one after
    // the frame's compose it is whole.
    void ExpectASoftSpriteWithTheFramesDepthTexture()
    {
        DrawDepthScene();
        IDirect3DTexture9* frameDepth = eDepthTextureOfFrame();
        ASSERT_EQ(frameDepth, gRenderTargets[kDepthTextureTargetId].texture) << "the sprites get this frame's depth texture";
        const std::vector<uint8_t> soft = DrawSprite(frameDepth);
        eEndDepthTextureFrame();
        EXPECT_EQ(eDepthTextureOfFrame(), nullptr) << "after the compose no frame's depth texture is handed out";
        const std::vector<uint8_t> whole = DrawSprite(nullptr);
        auto softAt = [&](int x, int y) { return int(soft[size_t(y) * kWidth + size_t(x)]); };
        auto wholeAt = [&](int x, int y) { return int(whole[size_t(y) * kWidth + size_t(x)]); };
        // The sprite covers columns 40..119 and rows 40..119; it meets the ground on row 100.
        for (int y : {45, 55, 85, 95, 99, 110})
            EXPECT_EQ(wholeAt(80, y), 255) << "without the depth texture the sprite is whole, row " << y;
        EXPECT_EQ(wholeAt(20, 80), 0) << "outside the sprite";
        // Against the sky and where the ground lies more than 0.5 m behind it: whole.
        EXPECT_EQ(softAt(80, 45), 255);
        EXPECT_EQ(softAt(80, 85), 255);
        // Towards the line where it meets the ground it fades: about half 0.25 m before it, nearly
        // nothing on its last row, and nothing under the ground.
        EXPECT_GT(softAt(80, 95), 60);
        EXPECT_LT(softAt(80, 95), 200);
        EXPECT_LT(softAt(80, 99), 60);
        EXPECT_LT(softAt(80, 99), softAt(80, 95));
        EXPECT_EQ(softAt(80, 105), 0);
        EXPECT_EQ(softAt(80, 115), 0);
        EXPECT_EQ(softAt(20, 80), 0);
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    float projection[16];
    std::vector<IUnknown*> created;
};

TEST(DepthTextureEffects, TheDepthViewsPassKindsDrawEachPixelsDepth)
{
    // The world, car and skinned effects name their depth technique in the cells of the depth
    // views' pass kinds 13 and 15 (column 0); its pass runs the depth programs.
    for (const nrtools::EffectSpec& e : nrtools::DemoEffects()) {
        if (e.name != "world" && e.name != "car" && e.name != "skin")
            continue;
        for (int kind : {13, 15}) {
            const uint8_t t = e.table[size_t(3 * kind)];
            ASSERT_LT(t, e.techniques.size()) << e.name << " kind " << kind;
            EXPECT_EQ(e.techniques[t].passes[0].vertexEntry, "vs_depth") << e.name;
            EXPECT_EQ(e.techniques[t].passes[0].pixelEntry, "ps_depth") << e.name;
        }
    }
}

TEST_F(DepthTextureGl, TheDepthTextureHoldsTheCarNearerThanTheGroundAndTheClearWhereNothingIs)
{
    ExpectTheCarAndTheGroundInTheDepthTexture();
}

TEST_F(DepthTextureGl, ASpriteFadesWhereItMeetsTheGroundWithTheDepthTextureAndNotWithout)
{
    ExpectASoftSpriteWithTheFramesDepthTexture();
}

// The frame targets with anti-aliasing: the device's own surfaces and the depth views' surface
// multisampled, the depth texture beside it.
struct AntiAliasCase {
    const char* name;
    int level;
    bool multisampledR32F;
};

class DepthTextureGlAntiAliased : public DepthTextureGl, public ::testing::WithParamInterface<AntiAliasCase> {
protected:
    void SetUp() override
    {
        gAntiAliasLevel = GetParam().level;
        gMultisampledR32F = GetParam().multisampledR32F;
        DepthTextureGl::SetUp();
    }
    void TearDown() override
    {
        DepthTextureGl::TearDown();
        gAntiAliasLevel = 0;
        gMultisampledR32F = false;
    }
};

// With multisampled R32F targets the depth views draw into an R32F surface of their own; the end
// of their pass resolves it into the texture, which then holds the scene's depth, and the sprites
// read it and fade where they meet the ground as without anti-aliasing.
TEST_P(DepthTextureGlAntiAliased, TheEndOfTheDepthPassResolvesTheDrawingIntoTheTextureTheSpritesRead)
{
    const eRenderTarget& target = gRenderTargets[kDepthTextureTargetId];
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(target.texture->GetSurfaceLevel(0, &level), D3D_OK);
    EXPECT_NE(level, target.surface) << "the depth views draw into a surface of their own";
    level->Release();
    ExpectTheCarAndTheGroundInTheDepthTexture();
    ExpectASoftSpriteWithTheFramesDepthTexture();
}

INSTANTIATE_TEST_SUITE_P(Levels, DepthTextureGlAntiAliased,
                         ::testing::Values(AntiAliasCase{"TwoSamples", 1, true}, AntiAliasCase{"FourSamples", 2, true}),
                         [](const ::testing::TestParamInfo<AntiAliasCase>& info) { return std::string(info.param.name); });

// Anti-aliasing on a device without multisampled R32F targets makes the depth texture A8R8G8B8,
// whose texels the sprites' program does not read as a depth: they are handed no texture and
// drawn whole.
class DepthTextureGlAntiAliasedRgba : public DepthTextureGlAntiAliased {};

TEST_P(DepthTextureGlAntiAliasedRgba, TheSpritesGetNoDepthTextureAndAreDrawnWhole)
{
    D3DSURFACE_DESC desc;
    ASSERT_EQ(gRenderTargets[kDepthTextureTargetId].texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    DrawDepthScene();
    EXPECT_EQ(eDepthTextureOfFrame(), nullptr);
    const std::vector<uint8_t> whole = DrawSprite(eDepthTextureOfFrame());
    for (int y : {45, 95, 99, 110})
        EXPECT_EQ(int(whole[size_t(y) * kWidth + 80]), 255) << "row " << y;
}

INSTANTIATE_TEST_SUITE_P(Levels, DepthTextureGlAntiAliasedRgba, ::testing::Values(AntiAliasCase{"TwoSamples", 1, false}),
                         [](const ::testing::TestParamInfo<AntiAliasCase>& info) { return std::string(info.param.name); });

} // namespace
