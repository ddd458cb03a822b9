// The motion blur chain in pixels on the GL device, with the demo's programs of the passes the chain
// names: each camera kind's down-scale averages the picture's 2 x 2 blocks into a half-size target,
// the smear (drawn twice, with the chain's factors 0.5 and 1.4 on the quad's blur vectors) draws the
// picture out along the vector, and the composite moves the picture towards the smeared one by the
// opacity times the chain's second value (1, or 0.333 for the alternate composite).
#include "demo/DemoShaders.h"
#include "formats/UsagesLibraryWriter.h"
#include "game/render/device/effects/cScreenEffect.h"
#include "host/d3d9/D3D9.h"
#include "host/d3d9/NullDevice.h"
#include "host/d3d9/gl/GlDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

using namespace host::d3d9;

namespace {

constexpr UINT kMbSize = 64, kMbHalf = kMbSize / 2;
// The picture: a dark ground with a bright upright bar, on even texels (whole 2 x 2 blocks).
constexpr uint8_t kMbGround = 20, kMbBar = 220;
constexpr int kMbBarLeft = 36, kMbBarWidth = 4;

uint8_t MbPictureAt(int x, int /*y*/)
{
    return x >= kMbBarLeft && x < kMbBarLeft + kMbBarWidth ? kMbBar : kMbGround;
}

// The pixel program the demo library gives the pass of that name (effect, technique, pass).
std::string MbPassEntry(const char* effect, const char* pass)
{
    for (const nrtools::EffectSpec& e : nrtools::DemoEffects())
        if (e.name == effect)
            for (const nrtools::EffectTechniqueSpec& t : e.techniques)
                for (const nrtools::EffectPassSpec& p : t.passes)
                    if (p.name == pass)
                        return p.pixelEntry;
    return {};
}

class MotionBlurScene {
public:
    MotionBlurScene()
    {
        d3d = CreateNullDirect3D(gl::GlScript({}));
        D3DPRESENT_PARAMETERS p;
        p.BackBufferWidth = p.BackBufferHeight = kMbSize;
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
        screenVs = VertexShader("screeneffect", "vs_screen");
        smearVs = VertexShader("motionblur", "vs_main");
        smearPs = PixelShader("motionblur", "ps_main");
        const D3DVERTEXELEMENT9 screen[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                            {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                            D3DDECL_END()};
        EXPECT_EQ(device->CreateVertexDeclaration(screen, &screenDeclaration), D3D_OK);
        const D3DVERTEXELEMENT9 smear[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                           {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                           {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                           D3DDECL_END()};
        EXPECT_EQ(device->CreateVertexDeclaration(smear, &smearDeclaration), D3D_OK);
        EXPECT_EQ(device->CreateTexture(kMbSize, kMbSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &picture), D3D_OK);
        D3DLOCKED_RECT lr;
        picture->LockRect(0, &lr, nullptr, 0);
        for (UINT y = 0; y < kMbSize; ++y)
            for (UINT x = 0; x < kMbSize; ++x) {
                const uint32_t c = MbPictureAt(int(x), int(y));
                *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch + x * 4) =
                    0xFF000000u | (c << 16) | (c << 8) | c;
            }
        picture->UnlockRect(0);
        for (IDirect3DTexture9** t : {&a, &b})
            EXPECT_EQ(device->CreateTexture(kMbHalf, kMbHalf, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                            D3DPOOL_DEFAULT, t),
                      D3D_OK);
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    }
    ~MotionBlurScene()
    {
        for (IUnknown* o : std::initializer_list<IUnknown*>{backBuffer, a, b, picture, screenDeclaration,
                                                            smearDeclaration, screenVs, smearVs})
            if (o != nullptr)
                o->Release();
        for (IUnknown* o : shaders)
            o->Release();
        if (device != nullptr)
            device->Release();
        d3d->Release();
    }
    MotionBlurScene(const MotionBlurScene&) = delete;
    MotionBlurScene& operator=(const MotionBlurScene&) = delete;

    // The down-scale of the picture into B with the pass's program and the renderer's box offsets.
    void DownScale(const std::string& entry)
    {
        eTapTable taps;
        eBoxOffsets(taps, float(kMbSize), float(kMbSize));
        Target(b);
        device->SetPixelShader(PixelShader("screeneffect", entry.c_str()));
        device->SetPixelShaderConstantF(0, &taps[0].x, 16);
        Sampler(0, picture);
        ScreenQuad(kMbHalf);
    }
    // The chain's two smears: B into A along the vector times 0.5, then A into B times 1.4. The
    // vector is the same at every corner here, `du` texture units to the right.
    void Smear(float du)
    {
        for (const auto& [from, to, k] : {std::tuple{b, a, 0.5f}, std::tuple{a, b, 1.4f}}) {
            Target(to);
            device->SetPixelShader(smearPs);
            Sampler(0, from);
            const float h = 0.5f / float(kMbHalf), s = du * k;
            const float quad[4][8] = {{-1, 1, 0, 1, h, h, s, 0},
                                      {1, 1, 0, 1, 1 + h, h, s, 0},
                                      {-1, -1, 0, 1, h, 1 + h, s, 0},
                                      {1, -1, 0, 1, 1 + h, 1 + h, s, 0}};
            Draw(smearVs, smearDeclaration, quad, sizeof quad[0]);
        }
    }
    // The composite of the picture and B into the back buffer with (opacity, second value).
    std::vector<int> Composite(const std::string& entry, float opacity, float second)
    {
        device->SetRenderTarget(0, backBuffer);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF00FFu, 1.0f, 0);
        device->SetPixelShader(PixelShader("screeneffect", entry.c_str()));
        const float params[4] = {opacity, second, 0, 0};
        device->SetPixelShaderConstantF(0, params, 1);
        Sampler(0, picture);
        Sampler(1, b);
        ScreenQuad(kMbSize);
        return ReadBack(backBuffer, kMbSize, D3DFMT_X8R8G8B8);
    }
    std::vector<int> ReadB() { return ReadBack(nullptr, kMbHalf, D3DFMT_A8R8G8B8); }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;

private:
    IDirect3DVertexShader9* VertexShader(const char* effect, const char* entry)
    {
        const std::vector<uint8_t> code = nrtools::DemoShaderProgram(effect, entry, false, 3);
        IDirect3DVertexShader9* s = nullptr;
        EXPECT_FALSE(code.empty()) << effect << "." << entry;
        if (!code.empty()) {
            EXPECT_EQ(device->CreateVertexShader(reinterpret_cast<const DWORD*>(code.data()), &s), D3D_OK) << entry;
        }
        return s;
    }
    IDirect3DPixelShader9* PixelShader(const char* effect, const char* entry)
    {
        const std::vector<uint8_t> code = nrtools::DemoShaderProgram(effect, entry, true, 3);
        IDirect3DPixelShader9* s = nullptr;
        EXPECT_FALSE(code.empty()) << effect << "." << entry;
        if (!code.empty()) {
            EXPECT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(code.data()), &s), D3D_OK) << entry;
        }
        if (s != nullptr)
            shaders.push_back(s);
        return s;
    }
    void Sampler(DWORD stage, IDirect3DBaseTexture9* texture)
    {
        // The demo's "clamp_linear": bilinear, clamped.
        device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(stage, D3DSAMP_ADDRESSU, 3u);
        device->SetSamplerState(stage, D3DSAMP_ADDRESSV, 3u);
        device->SetTexture(stage, texture);
    }
    void Target(IDirect3DTexture9* target)
    {
        IDirect3DSurface9* surface = nullptr;
        target->GetSurfaceLevel(0, &surface);
        device->SetRenderTarget(0, surface);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        surface->Release();
    }
    void Draw(IDirect3DVertexShader9* vs, IDirect3DVertexDeclaration9* declaration, const void* vertices, UINT stride)
    {
        device->SetRenderState(D3DRS_ZENABLE, 0);
        device->SetRenderState(D3DRS_CULLMODE, 1);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        device->SetVertexShader(vs);
        device->SetVertexDeclaration(declaration);
        device->BeginScene();
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, stride), D3D_OK);
        device->EndScene();
    }
    // A full-screen quad over a target of `size` pixels, each pixel sampling at its own centre.
    void ScreenQuad(UINT size)
    {
        const float h = 0.5f / float(size);
        const float quad[4][6] = {{-1, 1, 0, 1, h, h}, {1, 1, 0, 1, 1 + h, h}, {-1, -1, 0, 1, h, 1 + h},
                                  {1, -1, 0, 1, 1 + h, 1 + h}};
        Draw(screenVs, screenDeclaration, quad, sizeof quad[0]);
    }
    // The red channel of a target (null: B), rows from the top.
    std::vector<int> ReadBack(IDirect3DSurface9* surface, UINT size, D3DFORMAT format)
    {
        IDirect3DSurface9* held = nullptr;
        if (surface == nullptr) {
            b->GetSurfaceLevel(0, &held);
            surface = held;
        }
        IDirect3DSurface9* copy = nullptr;
        device->CreateOffscreenPlainSurface(size, size, format, D3DPOOL_SYSTEMMEM, &copy);
        EXPECT_EQ(device->GetRenderTargetData(surface, copy), D3D_OK);
        D3DLOCKED_RECT lr;
        copy->LockRect(&lr, nullptr, 0);
        std::vector<int> out(size_t(size) * size);
        for (UINT y = 0; y < size; ++y)
            for (UINT x = 0; x < size; ++x)
                out[size_t(y) * size + x] =
                    int((*reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch +
                                                             x * 4) >>
                         16) &
                        0xFF);
        copy->UnlockRect();
        copy->Release();
        if (held != nullptr)
            held->Release();
        return out;
    }

    IDirect3DVertexShader9* screenVs = nullptr;
    IDirect3DVertexShader9* smearVs = nullptr;
    IDirect3DPixelShader9* smearPs = nullptr;
    std::vector<IUnknown*> shaders;
    IDirect3DVertexDeclaration9* screenDeclaration = nullptr;
    IDirect3DVertexDeclaration9* smearDeclaration = nullptr;
    IDirect3DTexture9* picture = nullptr;
    IDirect3DTexture9* a = nullptr;
    IDirect3DTexture9* b = nullptr;
    IDirect3DSurface9* backBuffer = nullptr;
};

bool MbGlUsable(std::string* why)
{
    return gl::GlAvailable(why);
}

TEST(MotionBlurDraw, EveryCameraKindsDownScaleAveragesThePicturesBlocks)
{
    std::string why;
    if (!MbGlUsable(&why))
        GTEST_SKIP() << "no OpenGL context here: " << why;
    MotionBlurScene scene;
    ASSERT_NE(scene.device, nullptr);
    for (int kind : {1, 2, 4, 8}) {
        const char* pass = cScreenEffect::DownScalePassForKind(kind);
        const std::string entry = MbPassEntry("screeneffect", pass);
        ASSERT_FALSE(entry.empty()) << "the demo library has no pass " << pass;
        scene.DownScale(entry);
        const std::vector<int> half = scene.ReadB();
        for (int y : {0, 13, 31})
            for (int x = 0; x < int(kMbHalf); ++x) {
                const int expected = (MbPictureAt(2 * x, 0) + MbPictureAt(2 * x + 1, 0)) / 2;
                ASSERT_NEAR(half[size_t(y) * kMbHalf + size_t(x)], expected, 1) << pass << " at " << x << ", " << y;
            }
    }
}

TEST(MotionBlurDraw, TheSmearDrawsThePictureOutAlongTheBlurVectorKeepingItsLight)
{
    std::string why;
    if (!MbGlUsable(&why))
        GTEST_SKIP() << "no OpenGL context here: " << why;
    MotionBlurScene scene;
    ASSERT_NE(scene.device, nullptr);
    scene.DownScale(MbPassEntry("screeneffect", "DownScale2x2ForMotionBlur"));
    const std::vector<int> sharp = scene.ReadB();
    // A vector of 8 half-size texels (before the factors): each pixel averages the picture from
    // itself to the right, so the bar's light spreads to its left.
    const float du = 8.0f / float(kMbHalf);
    scene.Smear(du);
    const std::vector<int> smeared = scene.ReadB();
    const int row = 16;
    auto at = [&](const std::vector<int>& px, int x) { return px[size_t(row) * kMbHalf + size_t(x)]; };
    const int barLeft = kMbBarLeft / 2, barRight = (kMbBarLeft + kMbBarWidth) / 2; // [18, 20) at half size
    // Left of the bar and within the vector's reach: lit, the more the nearer.
    std::string profile;
    for (int x = 0; x < int(kMbHalf); ++x)
        profile += std::to_string(at(smeared, x)) + " ";
    for (int d = 1; d <= 12; ++d)
        EXPECT_GE(at(smeared, barLeft - d), kMbGround + 8) << d << " left of the bar: " << profile;
    // The bar itself is darker than it was; right of it nothing came.
    EXPECT_LT(at(smeared, barLeft), at(sharp, barLeft) - 40);
    for (int x = barRight + 1; x < int(kMbHalf); ++x)
        EXPECT_NEAR(at(smeared, x), kMbGround, 1) << "right of the bar at " << x;
    // Far to the left, beyond the vector's reach (8 x 0.5 x ... at most 4 + 11 texels), the ground.
    for (int x = 0; x < barLeft - 16; ++x)
        EXPECT_NEAR(at(smeared, x), kMbGround, 1) << "far left at " << x;
    // The smear averages: the row's light is kept (within the targets' rounding).
    double before = 0, after = 0;
    for (int x = 0; x < int(kMbHalf); ++x) {
        before += at(sharp, x) - kMbGround;
        after += at(smeared, x) - kMbGround;
    }
    EXPECT_NEAR(after, before, before * 0.06);
    // Every row alike (the vector has no upright part).
    for (int y = 0; y < int(kMbHalf); ++y)
        for (int x = 0; x < int(kMbHalf); ++x)
            ASSERT_NEAR(smeared[size_t(y) * kMbHalf + size_t(x)], at(smeared, x), 1) << x << ", " << y;
}

TEST(MotionBlurDraw, TheCompositeMovesThePictureTowardsTheSmearByOpacityTimesTheSecondValue)
{
    std::string why;
    if (!MbGlUsable(&why))
        GTEST_SKIP() << "no OpenGL context here: " << why;
    MotionBlurScene scene;
    ASSERT_NE(scene.device, nullptr);
    scene.DownScale(MbPassEntry("screeneffect", "DownScale2x2ForMotionBlur"));
    scene.Smear(8.0f / float(kMbHalf));
    const std::vector<int> smeared = scene.ReadB();
    // The smeared half-size picture as the composite reads it at a full-size pixel's centre (its
    // bilinear sample: the two half-size texels it lies between).
    auto smearAt = [&](int x) {
        const float u = (float(x) + 0.5f) / 2.0f - 0.5f;
        const int x0 = std::max(0, int(std::floor(u))), x1 = std::min(int(kMbHalf) - 1, x0 + 1);
        const float f = std::clamp(u - float(x0), 0.0f, 1.0f);
        return float(smeared[16 * kMbHalf + size_t(x0)]) * (1 - f) + float(smeared[16 * kMbHalf + size_t(x1)]) * f;
    };
    struct Case {
        const char* pass;
        float opacity, second;
    };
    for (const Case& c : {Case{"composite_blur", 0.0f, 1.0f}, Case{"composite_blur", 1.0f, 1.0f},
                          Case{"composite_blur", 0.5f, 1.0f}, Case{"composite_blur_r", 1.0f, 0.333f}}) {
        const std::string entry = MbPassEntry("screeneffect", c.pass);
        ASSERT_FALSE(entry.empty()) << "the demo library has no pass " << c.pass;
        const std::vector<int> px = scene.Composite(entry, c.opacity, c.second);
        const float t = c.opacity * c.second;
        for (int x = 0; x < int(kMbSize); ++x) {
            const float expected = float(MbPictureAt(x, 32)) + t * (smearAt(x) - float(MbPictureAt(x, 32)));
            ASSERT_NEAR(px[32 * kMbSize + size_t(x)], expected, 2.0) << c.pass << " " << c.opacity << " at " << x;
        }
    }
}

} // namespace
