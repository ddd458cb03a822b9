// A particle sprite in pixels on the GL device: the sprite manager draws a blended sprite with the
// demo library's "rk3_particles" programs and states over the demo's particle page, and it comes out
// as a soft round puff: bright at its centre, fading outwards, and nothing at the quad's edge or
// corners (the ground shows there unchanged).
#include "demo/DemoParticleTextures.h"
#include "demo/DemoShaders.h"
#include "formats/RenderStateWriter.h"
#include "formats/UsagesLibraryWriter.h"
#include "game/core/attrib/Database.h"
#include "game/render/device/particles/ParticleSprites.h"
#include "game/render/device/sprites/SpriteManager.h"
#include "game/render/device/states/cShaderProgram.h"
#include "game/render/device/states/cStateManager.h"
#include "game/render/device/views/eRenderViews.h"
#include "host/d3d9/D3D9.h"
#include "host/d3d9/NullDevice.h"
#include "host/d3d9/gl/GlDevice.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/render/device/effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace host::d3d9;

namespace {

constexpr UINT kSpgSize = 64;
constexpr uint32_t kSpgGround = 0xFF404040u; // the cleared picture: grey 64

struct SpgManagerScope {
    explicit SpgManagerScope(cStateManager* manager) { eSetStateManager(manager); }
    ~SpgManagerScope() { eSetStateManager(nullptr); }
    SpgManagerScope(const SpgManagerScope&) = delete;
    SpgManagerScope& operator=(const SpgManagerScope&) = delete;
};

struct SpgPicture {
    std::vector<uint32_t> pixels;
    uint32_t draws = 0;
    // The grey level (the green channel) at pixel (x, y).
    int At(int x, int y) const { return int(pixels[size_t(y) * kSpgSize + size_t(x)] >> 8 & 0xFF); }
};

bMatrix4 SpgIdentity()
{
    bMatrix4 m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.At(r, c) = r == c ? 1.0f : 0.0f;
    return m;
}

// One white, opaque, blended sprite at clip-space (0, 0, 0.5) whose corners lie 0.5 from its
// centre (pixels 16 to 48 both ways), over the demo's particle page or over none.
SpgPicture SpgDraw(bool withPage)
{
    SpgPicture out;
    effectstest::DisplayScope display(kSpgSize, kSpgSize);
    IDirect3D9* d3d = CreateNullDirect3D(gl::GlScript({}));
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = p.BackBufferHeight = kSpgSize;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice9* device = nullptr;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
    if (device == nullptr) {
        d3d->Release();
        return out;
    }
    IDirect3DDevice9* previous = gD3DDevice;
    gD3DDevice = device;
    eClaimRenderThreadRoleForTests(true);
    InvalidateStateCaches();
    eFrameMallocBuffer::Init(1u << 18, 0);
    {
        attribtest::OwnDatabaseScope db;
        EXPECT_TRUE(db.Load(nrtools::WriteRenderStateVaultPack(nrtools::DemoRenderStates())));
        auto manager = std::make_unique<cStateManager>();
        const SpgManagerScope installed(manager.get());
        manager->CreateDefaultStates();
        manager->ApplyAllDefaults();

        // The demo library's particle effect: its sprite technique's two passes, programs and states.
        const nrtools::EffectTechniqueSpec* spec = nullptr;
        static const std::vector<nrtools::EffectSpec> effects = nrtools::DemoEffects();
        for (const nrtools::EffectSpec& e : effects)
            if (e.name == "rk3_particles")
                for (const nrtools::EffectTechniqueSpec& t : e.techniques)
                    if (t.name == "EmitterShaderTechnique_DEFAULT")
                        spec = &t;
        EXPECT_NE(spec, nullptr);
        if (spec == nullptr)
            return out;
        cEffect effect;
        effect.name = "rk3_particles";
        cEffectTechnique technique;
        technique.name = spec->name;
        std::vector<std::unique_ptr<cVertexShader>> vertex;
        std::vector<std::unique_ptr<cPixelShader>> pixel;
        std::vector<std::unique_ptr<cEffectPass>> passes;
        for (const nrtools::EffectPassSpec& ps : spec->passes) {
            vertex.push_back(std::make_unique<cVertexShader>());
            const std::vector<uint8_t> vb = nrtools::DemoShaderProgram("rk3_particles", ps.vertexEntry, false, 3);
            EXPECT_TRUE(vertex.back()->program.CreateVertexShaderObject(uint32_t(vb.size()), vb.data()));
            vertex.back()->id = uint32_t(10 + vertex.size());
            pixel.push_back(std::make_unique<cPixelShader>());
            const std::vector<uint8_t> pb = nrtools::DemoShaderProgram("rk3_particles", ps.pixelEntry, true, 3);
            EXPECT_TRUE(pixel.back()->program.CreatePixelShaderObject(uint32_t(pb.size()), pb.data()));
            EXPECT_TRUE(pixel.back()->AddSampler("DIFFUSE_SAMPLER", 0));
            pixel.back()->id = uint32_t(20 + pixel.size());
            passes.push_back(std::make_unique<cEffectPass>());
            cEffectPass& pass = *passes.back();
            pass.SetName(ps.name.c_str());
            EXPECT_TRUE(pass.SetDepthStencilName(ps.depthStencil.c_str()));
            EXPECT_TRUE(pass.SetBlendName(ps.blend.c_str()));
            EXPECT_TRUE(pass.SetRasterizerName(ps.rasterizer.c_str()));
            pass.vertexShader = vertex.back().get();
            pass.pixelShader = pixel.back().get();
            technique.passes.push_back(&pass);
        }
        effect.techniques.push_back(technique);
        // The sprite vertex as the library lays it out: corner, the caller's vector, the colour
        // word, texture coordinates, corner offset with angle and size.
        cEffectManager::EffectUsage usage;
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                              {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                              {0, 24, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                              {0, 28, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                              {0, 36, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 2},
                                              D3DDECL_END()};
        EXPECT_EQ(device->CreateVertexDeclaration(elements, &usage.declarations[0]), D3D_OK);
        effect.usage = &usage;
        eRegisterEffect(&effect);

        // The page's top level as the pack holds it (blue, green, red, alpha bytes), filtered as the
        // library's sampler for the effect filters it.
        IDirect3DTexture9* page = nullptr;
        if (withPage) {
            const nrtools::TexturePackTexture puff = nrtools::DemoParticleTextures()[0];
            const UINT w = puff.record.width, h = puff.record.height;
            EXPECT_EQ(device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &page), D3D_OK);
            D3DLOCKED_RECT lr;
            page->LockRect(0, &lr, nullptr, 0);
            for (UINT y = 0; y < h; ++y)
                std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, &puff.image[size_t(y) * w * 4],
                            w * 4);
            page->UnlockRect(0);
        }
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);

        ParticleEffectSchema::Get().ResetForTests();
        ParticleEffectSchema::Get().Build();
        {
            eSpriteManagerPC sprites;
            EXPECT_TRUE(sprites.CreateBuffers(device, 0, kSpriteCapacity));
            sprites.SetSchema(ParticleEffectSchema::Get().Schema());
            sprites.SetEffect(&effect);
            sprites.BeginFrame();
            if (page != nullptr)
                sprites.SetTextures(&out, page, nullptr);
            eSpriteDescription d;
            d.position = bVector3{0.0f, 0.0f, 0.5f};
            d.t0 = 0, d.t1 = 0, d.t2 = 0xFFFF, d.t3 = 0xFFFF; // v0, u0, v1, u1: the whole page
            EXPECT_TRUE(sprites.AddSprite(d, 0, nullptr, nullptr, 0.5f, 0xFFFFFFFFu, 1.0f, 0.0f, bVector3{}));
            eViewSnapshot view;
            view.matrices.view = view.matrices.viewProjection = SpgIdentity();
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kSpgGround, 1.0f, 0);
            device->BeginScene();
            sprites.Draw(&view);
            device->EndScene();
            out.draws = sprites.DrawsIssued();
            if (page != nullptr)
                sprites.ClearTextures();
            sprites.ReleaseBuffers();
        }
        // The schema's build handed this test's effect to the render globals' sprite manager: take
        // it back before the effect goes.
        ParticleEffectSchema::Get().ResetForTests();
        eGetSpriteManager().SetEffect(nullptr);
        eGetSpriteManager().sparksTechnique = eGetSpriteManager().flaresTechnique = nullptr;
        IDirect3DSurface9* rt = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &rt);
        IDirect3DSurface9* copy = nullptr;
        device->CreateOffscreenPlainSurface(kSpgSize, kSpgSize, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy);
        device->GetRenderTargetData(rt, copy);
        D3DLOCKED_RECT lr;
        copy->LockRect(&lr, nullptr, 0);
        out.pixels.resize(kSpgSize * kSpgSize);
        for (UINT y = 0; y < kSpgSize; ++y)
            std::memcpy(&out.pixels[y * kSpgSize], static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch,
                        kSpgSize * 4);
        copy->UnlockRect();
        copy->Release();
        rt->Release();
        EXPECT_EQ(NullControl(device)->ValidationErrors(), 0u) << NullControl(device)->LastValidationMessage();
        EXPECT_EQ(gl::GlSkippedDraws(), 0u) << gl::GlLastSkipReason();
        if (page != nullptr)
            page->Release();
        eUnregisterEffect(&effect);
        usage.ReleaseDeclarations();
        for (auto& v : vertex)
            v->program.Release();
        for (auto& s : pixel)
            s->program.Release();
    }
    eFrameMallocBuffer::Free();
    gD3DDevice = previous;
    InvalidateStateCaches();
    eClaimRenderThreadRoleForTests(false);
    device->Release();
    d3d->Release();
    return out;
}

TEST(SpritePuffGl, ASpriteOverTheDemoParticlePageIsASoftRoundPuffWithNoSquareEdge)
{
    std::string why;
    if (!gl::GlAvailable(&why))
        GTEST_SKIP() << "no OpenGL context here: " << why;
    const SpgPicture puff = SpgDraw(true);
    ASSERT_EQ(puff.pixels.size(), size_t(kSpgSize * kSpgSize));
    EXPECT_EQ(puff.draws, 1u);
    const int ground = int(kSpgGround >> 8 & 0xFF);
    // Bright at the centre (white over the grey, nearly opaque).
    EXPECT_GE(puff.At(31, 31), 245);
    EXPECT_GE(puff.At(32, 32), 245);
    // Fading outwards along each half axis and the diagonals from the centre: never brighter
    // further out, and half way to the rim well between the centre and the ground.
    const int steps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
    for (const auto& s : steps) {
        const int cx = s[0] < 0 ? 31 : 32, cy = s[1] < 0 ? 31 : 32;
        int last = puff.At(cx, cy);
        for (int i = 1; i < 16; ++i) {
            const int v = puff.At(cx + s[0] * i, cy + s[1] * i);
            EXPECT_LE(v, last + 1) << "brighter further out at step " << i << " along (" << s[0] << ", " << s[1] << ")";
            last = v;
        }
    }
    for (const auto& [x, y] : {std::pair{40, 32}, {23, 31}, {32, 40}, {31, 23}}) {
        EXPECT_GT(puff.At(x, y), ground + 40) << "half way out at (" << x << ", " << y << ")";
        EXPECT_LT(puff.At(x, y), 235) << "half way out at (" << x << ", " << y << ")";
    }
    // No square edge: the quad's border rows and columns (and the corners beyond the disc) show the
    // ground, as everything outside the quad does.
    for (int i = 16; i < 48; ++i)
        for (const auto& [x, y] : {std::pair{i, 16}, {i, 47}, {16, i}, {47, i}})
            EXPECT_NEAR(puff.At(x, y), ground, 2) << "at the quad's edge (" << x << ", " << y << ")";
    for (const auto& [x, y] : {std::pair{20, 20}, {43, 20}, {20, 43}, {43, 43}, {8, 32}, {56, 32}})
        EXPECT_NEAR(puff.At(x, y), ground, 2) << "at (" << x << ", " << y << ")";
}

} // namespace
