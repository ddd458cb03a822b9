// The screen effect's own bloom in pixels on the GL device: cScreenEffect::RenderBloom, with the
// demo's screen-effect programs in the passes it names, takes a picture's bright parts down to its
// half-size target (its box offsets, the threshold and scale bound through its parameter scope)
// and blurs them into the other (its diamond Gaussian): a bright patch comes out glowing past its
// edges, a dim patch below the threshold and the dark ground not at all. The passes are drawn
// through the render states' manager over the demo's render states, as the program draws them
// (without a manager a pass's programs never reach the device).
#include "formats/RenderStateWriter.h"
#include "formats/UsagesLibraryWriter.h"
#include "demo/DemoShaders.h"
#include "game/core/attrib/Database.h"
#include "game/render/device/effects/cScreenEffect.h"
#include "game/render/device/states/cShaderProgram.h"
#include "game/render/device/states/cStateManager.h"
#include "tests/game/render/device/effects/EffectsTestSupport.h"
#include "host/d3d9/D3D9.h"
#include "host/d3d9/NullDevice.h"
#include "host/d3d9/gl/GlDevice.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

using namespace host::d3d9;

namespace {

constexpr UINT kSeSize = 64, kSeHalf = kSeSize / 2;
// A dark ground, a bright 8 x 8 patch on the left and a dim one on the right (whole 2 x 2 blocks).
constexpr uint8_t kSeGround = 26, kSeBright = 230, kSeDim = 102;
constexpr int kSeTop = 28, kSeBrightLeft = 12, kSeDimLeft = 44, kSePatch = 8;

uint8_t SePictureAt(int x, int y)
{
    if (y < kSeTop || y >= kSeTop + kSePatch)
        return kSeGround;
    if (x >= kSeBrightLeft && x < kSeBrightLeft + kSePatch)
        return kSeBright;
    if (x >= kSeDimLeft && x < kSeDimLeft + kSePatch)
        return kSeDim;
    return kSeGround;
}

// Takes the state manager out again however the test leaves.
struct SeManagerScope {
    explicit SeManagerScope(cStateManager* manager) { eSetStateManager(manager); }
    ~SeManagerScope() { eSetStateManager(nullptr); }
    SeManagerScope(const SeManagerScope&) = delete;
    SeManagerScope& operator=(const SeManagerScope&) = delete;
};

TEST(ScreenEffectBloomGl, TheBrightPatchGlowsPastItsEdgesAndTheDimOneAndTheGroundGiveNothing)
{
    std::string why;
    if (!gl::GlAvailable(&why))
        GTEST_SKIP() << "no OpenGL context here: " << why;
    effectstest::DisplayScope display(kSeSize, kSeSize);
    IDirect3D9* d3d = CreateNullDirect3D(gl::GlScript({}));
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = p.BackBufferHeight = kSeSize;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
    IDirect3DDevice9* previous = gD3DDevice;
    gD3DDevice = device;
    eClaimRenderThreadRoleForTests(true);
    InvalidateStateCaches();
    eFrameMallocBuffer::Init(1u << 18, 0);
    // The passes' shaders and states go through the render states' manager over the demo's render
    // states, as in the program.
    attribtest::OwnDatabaseScope db;
    ASSERT_TRUE(db.Load(nrtools::WriteRenderStateVaultPack(nrtools::DemoRenderStates())))
        << Attrib::GetLastVaultError();
    auto manager = std::make_unique<cStateManager>();
    const SeManagerScope installed(manager.get());
    manager->CreateDefaultStates();
    manager->ApplyAllDefaults();

    // The screen effect of the demo library: its two bloom passes with the demo's programs.
    cVertexShader vertex;
    const std::vector<uint8_t> vb = nrtools::DemoShaderProgram("screeneffect", "vs_screen", false, 3);
    ASSERT_TRUE(vertex.program.CreateVertexShaderObject(uint32_t(vb.size()), vb.data()));
    vertex.id = 1;
    // The two bloom passes as the demo library's screen effect names them: states and programs.
    const char* const kBloomPasses[2] = {"DownScaleForBloom", "GaussBlur5x5"};
    cPixelShader pixels[2];
    cEffectPass passes[2];
    cEffect effect;
    effect.name = "screeneffect";
    cEffectTechnique technique;
    technique.name = "ScreenEffect";
    const std::vector<nrtools::EffectSpec> demoEffects = nrtools::DemoEffects();
    for (int i = 0; i < 2; ++i) {
        const nrtools::EffectPassSpec* demoPass = nullptr;
        for (const nrtools::EffectSpec& e : demoEffects)
            if (e.name == "screeneffect")
                for (const nrtools::EffectTechniqueSpec& t : e.techniques)
                    for (const nrtools::EffectPassSpec& p : t.passes)
                        if (t.name == "ScreenEffect" && p.name == kBloomPasses[i])
                            demoPass = &p;
        ASSERT_NE(demoPass, nullptr) << kBloomPasses[i];
        const std::vector<uint8_t> pb = nrtools::DemoShaderProgram("screeneffect", demoPass->pixelEntry, true, 3);
        ASSERT_TRUE(pixels[i].program.CreatePixelShaderObject(uint32_t(pb.size()), pb.data())) << demoPass->pixelEntry;
        pixels[i].id = 2 + i;
        // The sampler the library's texture types give both programs.
        ASSERT_TRUE(pixels[i].AddSampler("TEXTURE1_SAMPLER", 0));
        passes[i].SetName(kBloomPasses[i]);
        if (!demoPass->depthStencil.empty()) {
            EXPECT_TRUE(passes[i].SetDepthStencilName(demoPass->depthStencil.c_str()));
        }
        if (!demoPass->blend.empty()) {
            EXPECT_TRUE(passes[i].SetBlendName(demoPass->blend.c_str()));
        }
        if (!demoPass->rasterizer.empty()) {
            EXPECT_TRUE(passes[i].SetRasterizerName(demoPass->rasterizer.c_str()));
        }
        passes[i].vertexShader = &vertex;
        passes[i].pixelShader = &pixels[i];
        technique.passes.push_back(&passes[i]);
    }
    effect.techniques.push_back(technique);
    cEffectManager::EffectUsage usage;
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END()};
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &usage.declarations[0]), D3D_OK);
    effect.usage = &usage;
    eRegisterEffect(&effect);

    IDirect3DTexture9* picture = nullptr;
    ASSERT_EQ(device->CreateTexture(kSeSize, kSeSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &picture), D3D_OK);
    D3DLOCKED_RECT lr;
    picture->LockRect(0, &lr, nullptr, 0);
    for (UINT y = 0; y < kSeSize; ++y)
        for (UINT x = 0; x < kSeSize; ++x) {
            const uint32_t c = SePictureAt(int(x), int(y));
            *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch + x * 4) =
                0xFF000000u | (c << 16) | (c << 8) | c;
        }
    picture->UnlockRect(0);

    {
        cScreenEffect screen;
        screen.Init();
        screen.CreateTargets();
        // Above 0.5 kept, times 2; the blur's sigma 1.5.
        device->BeginScene();
        IDirect3DTexture9* bloom = screen.RenderBloom(picture, 0.5f, 2.0f, 1.5f);
        device->EndScene();
        ASSERT_NE(bloom, nullptr);
        EXPECT_EQ(screen.PassesMissing(), 0u);

        IDirect3DSurface9* level = nullptr;
        ASSERT_EQ(bloom->GetSurfaceLevel(0, &level), D3D_OK);
        IDirect3DSurface9* copy = nullptr;
        ASSERT_EQ(device->CreateOffscreenPlainSurface(kSeHalf, kSeHalf, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy),
                  D3D_OK);
        ASSERT_EQ(device->GetRenderTargetData(level, copy), D3D_OK);
        copy->LockRect(&lr, nullptr, 0);
        auto red = [&](int x, int y) {
            return int((*reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) +
                                                           size_t(y) * lr.Pitch + size_t(x) * 4) >> 16) & 0xFF);
        };
        // The bright patch lies over half-size texels 6..9 (rows 14..17): (230/255 - 0.5) x 2 = 0.80
        // before the blur spreads it. The screen quad's texel shift moves the bloom by up to one
        // half-size texel right and down, so its peak lies in columns 6..10 and rows 14..18.
        int peak = 0, peakX = 0, peakY = 0, lit = 0;
        for (int y = 0; y < int(kSeHalf); ++y)
            for (int x = 0; x < int(kSeHalf); ++x) {
                const int v = red(x, y);
                if (v > peak) {
                    peak = v;
                    peakX = x;
                    peakY = y;
                }
                lit += v > 10 ? 1 : 0;
            }
        EXPECT_GT(peak, 100);
        EXPECT_LT(peak, 210);
        EXPECT_GE(peakX, kSeBrightLeft / 2);
        EXPECT_LE(peakX, (kSeBrightLeft + kSePatch) / 2);
        EXPECT_GE(peakY, kSeTop / 2);
        EXPECT_LE(peakY, (kSeTop + kSePatch) / 2);
        // It glows past its edges: the lit area is well over the patch's 4 x 4 texels, and it fades
        // step by step into the dark ground beside and below the patch.
        EXPECT_GT(lit, 2 * (kSePatch / 2) * (kSePatch / 2));
        const int right = (kSeBrightLeft + kSePatch) / 2, below = (kSeTop + kSePatch) / 2;
        EXPECT_GT(red(right + 1, peakY), 10);
        EXPECT_LT(red(right + 1, peakY), red(right, peakY));
        EXPECT_LT(red(right + 2, peakY), red(right + 1, peakY));
        EXPECT_GT(red(peakX, below), 10);
        EXPECT_LT(red(peakX, below + 1), red(peakX, below));
        // The dim patch (0.40) and the ground (0.10) lie below the threshold: nothing anywhere
        // past three texels from the bright patch (the dim one lies over columns 22..25).
        int farthest = 0;
        for (int y = 0; y < int(kSeHalf); ++y)
            for (int x = 0; x < int(kSeHalf); ++x) {
                const bool near = x >= kSeBrightLeft / 2 - 3 && x <= right + 3 && y >= kSeTop / 2 - 3 &&
                                  y <= below + 3;
                if (!near)
                    farthest = std::max(farthest, red(x, y));
            }
        EXPECT_EQ(farthest, 0);
        copy->UnlockRect();
        copy->Release();
        level->Release();
        screen.ReleaseTargets();
    }
    EXPECT_EQ(NullControl(device)->ValidationErrors(), 0u) << NullControl(device)->LastValidationMessage();
    eUnregisterEffect(&effect);
    usage.ReleaseDeclarations();
    vertex.program.Release();
    for (cPixelShader& s : pixels)
        s.program.Release();
    picture->Release();
    eFrameMallocBuffer::Free();
    gD3DDevice = previous;
    InvalidateStateCaches();
    eClaimRenderThreadRoleForTests(false);
    device->Release();
    d3d->Release();
}

} // namespace
