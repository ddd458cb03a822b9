// The demo's 2-D stencil masks in pixels on the GL device: the simple draw's mask pass (its demo
// depth-stencil and blend states, applied by the state manager) writes no colour but opens a mask
// over its quad, the masked pass then draws only inside it and leaves the outside untouched, and
// the closing mask pass takes the mask away again.
#include "formats/RenderStateWriter.h"
#include "formats/UsagesLibraryWriter.h"
#include "demo/DemoShaders.h"
#include "game/core/attrib/Database.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/states/cStateManager.h"
#include "host/d3d9/D3D9.h"
#include "host/d3d9/NullDevice.h"
#include "host/d3d9/gl/GlDevice.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace host::d3d9;

namespace {

constexpr UINT kStencilSize = 64;

// The depth-stencil and blend states the demo's simple-draw pass of that name draws with.
struct StencilPassStates {
    std::string depthStencil, blend;
};
StencilPassStates DemoSimpleDrawPassStates(const char* pass)
{
    for (const nrtools::EffectSpec& e : nrtools::DemoEffects())
        if (e.name == "SimpleDraw_P_C")
            for (const nrtools::EffectTechniqueSpec& t : e.techniques)
                for (const nrtools::EffectPassSpec& p : t.passes)
                    if (p.name == pass)
                        return {p.depthStencil, p.blend};
    return {};
}

// A GL device over the demo's render states, drawing the simple draw's untextured programs: quads
// of one colour in clip space.
class StencilMaskScene {
public:
    StencilMaskScene()
    {
        d3d = CreateNullDirect3D(gl::GlScript({}));
        D3DPRESENT_PARAMETERS p;
        p.BackBufferWidth = p.BackBufferHeight = kStencilSize;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = 1;
        p.EnableAutoDepthStencil = 1;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
                  D3D_OK);
        if (device == nullptr)
            return;
        previous = gD3DDevice;
        gD3DDevice = device;
        InvalidateStateCaches();
        EXPECT_TRUE(db.Load(nrtools::WriteRenderStateVaultPack(nrtools::DemoRenderStates())))
            << Attrib::GetLastVaultError();
        manager = std::make_unique<cStateManager>();
        eSetStateManager(manager.get());
        manager->CreateDefaultStates();
        manager->ApplyAllDefaults();
        const std::vector<uint8_t> vb = nrtools::DemoShaderProgram("SimpleDraw_P_C", "vs_main", false, 3);
        const std::vector<uint8_t> pb = nrtools::DemoShaderProgram("SimpleDraw_P_C", "ps_main", true, 3);
        EXPECT_EQ(device->CreateVertexShader(reinterpret_cast<const DWORD*>(vb.data()), &vs), D3D_OK);
        EXPECT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(pb.data()), &ps), D3D_OK);
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                              {0, 16, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_COLOR, 0},
                                              D3DDECL_END()};
        EXPECT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
        // cmWorldViewProj: the identity (the quads are given in clip space).
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        device->SetVertexShaderConstantF(0, identity, 4);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
    }
    ~StencilMaskScene()
    {
        if (device == nullptr) {
            d3d->Release();
            return;
        }
        eSetStateManager(nullptr);
        depthHandles.clear();
        blendHandles.clear();
        manager.reset();
        for (IUnknown* o : std::initializer_list<IUnknown*>{declaration, vs, ps})
            if (o != nullptr)
                o->Release();
        gD3DDevice = previous;
        InvalidateStateCaches();
        device->Release();
        d3d->Release();
    }
    StencilMaskScene(const StencilMaskScene&) = delete;
    StencilMaskScene& operator=(const StencilMaskScene&) = delete;

    // One quad (x0, y0)-(x1, y1) in clip space in `colour` (r, g, b, a), drawn with the states the
    // demo gives the named simple-draw pass.
    void Draw(const char* pass, float x0, float y0, float x1, float y1, const float colour[4])
    {
        const StencilPassStates states = DemoSimpleDrawPassStates(pass);
        ASSERT_FALSE(states.depthStencil.empty()) << pass;
        // The handles stay held while the scene lives, as a pass holds its states.
        depthHandles.push_back(std::make_unique<cDepthStencilStateHandle>());
        blendHandles.push_back(std::make_unique<cBlendStateHandle>());
        cDepthStencilStateHandle& depth = *depthHandles.back();
        cBlendStateHandle& blend = *blendHandles.back();
        ASSERT_TRUE(manager->DepthStencilStore()->AcquireByName(depth, states.depthStencil.c_str())->Found())
            << states.depthStencil;
        ASSERT_TRUE(manager->BlendStore()->AcquireByName(blend, states.blend.c_str())->Found()) << states.blend;
        manager->ApplyDepthStencil(depth.Get());
        manager->ApplyBlend(blend.Get());
        device->SetRenderState(D3DRS_CULLMODE, 1);
        device->SetVertexShader(vs);
        device->SetPixelShader(ps);
        device->SetVertexDeclaration(declaration);
        float v[4][8];
        const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y0}, {x1, y1}};
        for (int i = 0; i < 4; ++i) {
            const float vertex[8] = {corners[i][0], corners[i][1], 0.5f, 1.0f, colour[0], colour[1], colour[2], colour[3]};
            std::memcpy(v[i], vertex, sizeof vertex);
        }
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3D_OK);
    }

    // The back buffer's pixels (0x00RRGGBB), row by row from the top.
    std::vector<uint32_t> Pixels()
    {
        device->EndScene();
        IDirect3DSurface9* rt = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &rt);
        IDirect3DSurface9* copy = nullptr;
        device->CreateOffscreenPlainSurface(kStencilSize, kStencilSize, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy);
        device->GetRenderTargetData(rt, copy);
        D3DLOCKED_RECT lr;
        copy->LockRect(&lr, nullptr, 0);
        std::vector<uint32_t> out(kStencilSize * kStencilSize);
        for (UINT y = 0; y < kStencilSize; ++y)
            std::memcpy(&out[y * kStencilSize], static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch,
                        kStencilSize * 4);
        copy->UnlockRect();
        copy->Release();
        rt->Release();
        device->BeginScene();
        for (uint32_t& p : out)
            p &= 0xFFFFFFu;
        return out;
    }

    attribtest::OwnDatabaseScope db;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DDevice9* previous = nullptr;
    std::unique_ptr<cStateManager> manager;
    std::vector<std::unique_ptr<cDepthStencilStateHandle>> depthHandles;
    std::vector<std::unique_ptr<cBlendStateHandle>> blendHandles;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
};

TEST(DemoStencilMask, AMaskedQuadDrawsInsideTheMaskAndLeavesTheOutsideUntouched)
{
    std::string why;
    if (!gl::GlAvailable(&why))
        GTEST_SKIP() << "no OpenGL context here: " << why;
    StencilMaskScene scene;
    ASSERT_NE(scene.device, nullptr);
    const float white[4] = {1, 1, 1, 1}, red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    // The mask over the left half (clip x -1 .. 0), then a masked quad over the whole screen.
    scene.Draw("FEStencilAdd", -1.0f, -1.0f, 0.0f, 1.0f, white);
    scene.Draw("FEStencilTest", -1.0f, -1.0f, 1.0f, 1.0f, red);
    std::vector<uint32_t> px = scene.Pixels();
    auto at = [&](UINT x, UINT y) { return px[y * kStencilSize + x]; };
    // The mask itself is not seen: the masked quad's red inside, the clear black outside.
    for (UINT y : {4u, 32u, 60u}) {
        EXPECT_EQ(at(8, y), 0xFF0000u) << "inside the mask, row " << y;
        EXPECT_EQ(at(28, y), 0xFF0000u) << "inside the mask, row " << y;
        EXPECT_EQ(at(36, y), 0x000000u) << "outside the mask, row " << y;
        EXPECT_EQ(at(60, y), 0x000000u) << "outside the mask, row " << y;
    }
    // The closing mask pass over the same quad: the masked pass now draws nowhere, and the picture
    // keeps what it had; a plain quad then draws everywhere.
    scene.Draw("FEStencilSub", -1.0f, -1.0f, 0.0f, 1.0f, white);
    scene.Draw("FEStencilTest", -1.0f, -1.0f, 1.0f, 1.0f, blue);
    px = scene.Pixels();
    EXPECT_EQ(at(8, 32), 0xFF0000u);
    EXPECT_EQ(at(60, 32), 0x000000u);
    scene.Draw("FEDefault", -1.0f, -1.0f, 1.0f, 1.0f, blue);
    px = scene.Pixels();
    EXPECT_EQ(at(8, 32), 0x0000FFu);
    EXPECT_EQ(at(60, 32), 0x0000FFu);
    EXPECT_EQ(NullControl(scene.device)->ValidationErrors(), 0u) << NullControl(scene.device)->LastValidationMessage();
}

} // namespace
