// The frame's bloom in pixels on the GL device: the demo's screen-effect programs take the picture's
// bright parts down to a half-size target and blur them (with the renderer's box offsets and
// diamond Gaussian as the tap constants), and the full treatment adds them over the picture at the
// treatment's intensity. A bright patch bleeds into its dark neighbours by what the treatment's
// threshold, scale and intensity give; a patch below the threshold does not; and the simple path
// (the full treatment off) copies the picture without any bleed. The pause menu's fade still
// covers the full treatment.
#include "demo/DemoShaders.h"
#include "game/render/device/effects/cScreenEffect.h"
#include "game/render/device/grade/IVisualTreatment.h"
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

constexpr UINT kBloomDrawSize = 64, kBloomDrawHalf = kBloomDrawSize / 2;
// The picture: a dark ground, a bright patch on the left and a dim one (below the threshold) on
// the right, both 8 x 8 and on even texels (each covers whole 2 x 2 blocks of the down-scale).
constexpr uint8_t kGround = 26, kBright = 230, kDim = 102;
constexpr int kPatchTop = 28, kBrightLeft = 12, kDimLeft = 44, kPatch = 8;

uint8_t PictureAt(int x, int y)
{
    if (y < kPatchTop || y >= kPatchTop + kPatch)
        return kGround;
    if (x >= kBrightLeft && x < kBrightLeft + kPatch)
        return kBright;
    if (x >= kDimLeft && x < kDimLeft + kPatch)
        return kDim;
    return kGround;
}

struct BloomConstants {
    float threshold, scale, sigma, intensity;
};

class BloomScene {
public:
    BloomScene()
    {
        d3d = CreateNullDirect3D(gl::GlScript({}));
        D3DPRESENT_PARAMETERS p;
        p.BackBufferWidth = p.BackBufferHeight = kBloomDrawSize;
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
        vs = VertexShader("screeneffect", "vs_screen");
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                              {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                              D3DDECL_END()};
        EXPECT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
        EXPECT_EQ(device->CreateTexture(kBloomDrawSize, kBloomDrawSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &picture), D3D_OK);
        D3DLOCKED_RECT lr;
        picture->LockRect(0, &lr, nullptr, 0);
        for (UINT y = 0; y < kBloomDrawSize; ++y)
            for (UINT x = 0; x < kBloomDrawSize; ++x) {
                const uint32_t c = PictureAt(int(x), int(y));
                *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch + x * 4) =
                    0xFF000000u | (c << 16) | (c << 8) | c;
            }
        picture->UnlockRect(0);
        for (IDirect3DTexture9** t : {&downScaled, &blurred})
            EXPECT_EQ(device->CreateTexture(kBloomDrawHalf, kBloomDrawHalf, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, t),
                      D3D_OK);
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    }
    ~BloomScene()
    {
        for (IUnknown* o : std::initializer_list<IUnknown*>{backBuffer, downScaled, blurred, picture, declaration, vs})
            if (o != nullptr)
                o->Release();
        for (IUnknown* o : shaders)
            o->Release();
        if (device != nullptr)
            device->Release();
        d3d->Release();
    }
    BloomScene(const BloomScene&) = delete;
    BloomScene& operator=(const BloomScene&) = delete;

    // The frame's last steps: with the full treatment, the bloom's down-scale and blur and the
    // full treatment over the picture; without, the simple path's copy. The back buffer's pixels
    // (the red channel; the picture is grey) come back row by row from the top.
    std::vector<int> Draw(bool full, const BloomConstants& k, float pauseFade = 0.0f)
    {
        if (full) {
            // "DownScaleForBloom": the box offsets of the screen's size and (threshold, scale).
            eTapTable taps;
            eBoxOffsets(taps, float(kBloomDrawSize), float(kBloomDrawSize));
            const float params[4] = {k.threshold, k.scale, 0, 0};
            Pass(downScaled, "ps_downscale_bloom", picture, nullptr, taps, params);
            // "GaussBlur5x5": the diamond Gaussian of the down-scaled target's size.
            eDiamondGaussian(taps, float(kBloomDrawHalf), float(kBloomDrawHalf), k.sigma);
            Pass(blurred, "ps_blur13", downScaled, nullptr, taps, nullptr);
            // The full treatment: the bloom at the intensity, the pause menu's fade towards white.
            const float treatment[12] = {k.intensity, 0, 0, 0, 0, pauseFade, 0, 0, 1, 1, 1, 1};
            Treatment("ps_full", treatment, 3);
        } else {
            Treatment("ps_copy", nullptr, 0);
        }
        IDirect3DSurface9* copy = nullptr;
        device->CreateOffscreenPlainSurface(kBloomDrawSize, kBloomDrawSize, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy);
        device->GetRenderTargetData(backBuffer, copy);
        D3DLOCKED_RECT lr;
        copy->LockRect(&lr, nullptr, 0);
        std::vector<int> out(kBloomDrawSize * kBloomDrawSize);
        for (UINT y = 0; y < kBloomDrawSize; ++y)
            for (UINT x = 0; x < kBloomDrawSize; ++x)
                out[y * kBloomDrawSize + x] = int((*reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) +
                                                                           size_t(y) * lr.Pitch + x * 4) >>
                                          16) &
                                         0xFF);
        copy->UnlockRect();
        copy->Release();
        return out;
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;

private:
    IDirect3DVertexShader9* VertexShader(const char* effect, const char* entry)
    {
        const std::vector<uint8_t> b = nrtools::DemoShaderProgram(effect, entry, false, 3);
        IDirect3DVertexShader9* s = nullptr;
        EXPECT_EQ(device->CreateVertexShader(reinterpret_cast<const DWORD*>(b.data()), &s), D3D_OK) << entry;
        return s;
    }
    IDirect3DPixelShader9* PixelShader(const char* effect, const char* entry)
    {
        const std::vector<uint8_t> b = nrtools::DemoShaderProgram(effect, entry, true, 3);
        IDirect3DPixelShader9* s = nullptr;
        EXPECT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(b.data()), &s), D3D_OK) << entry;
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
    // A full-screen quad over a target of `size` pixels, its coordinates moved by half a pixel so
    // that each pixel samples at its own centre (the device's pixels are centred on whole
    // coordinates).
    void Quad(UINT size)
    {
        const float h = 0.5f / float(size);
        const float quad[4][6] = {{-1, 1, 0, 1, h, h}, {1, 1, 0, 1, 1 + h, h}, {-1, -1, 0, 1, h, 1 + h},
                                  {1, -1, 0, 1, 1 + h, 1 + h}};
        device->SetRenderState(D3DRS_ZENABLE, 0);
        device->SetRenderState(D3DRS_CULLMODE, 1);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        device->SetVertexShader(vs);
        device->SetVertexDeclaration(declaration);
        device->BeginScene();
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
        device->EndScene();
    }
    void Pass(IDirect3DTexture9* target, const char* entry, IDirect3DTexture9* source, IDirect3DTexture9*,
              const eTapTable taps, const float* blurParams)
    {
        IDirect3DSurface9* surface = nullptr;
        target->GetSurfaceLevel(0, &surface);
        device->SetRenderTarget(0, surface);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->SetPixelShader(PixelShader("screeneffect", entry));
        device->SetPixelShaderConstantF(0, &taps[0].x, 16);
        if (blurParams != nullptr)
            device->SetPixelShaderConstantF(16, blurParams, 1);
        Sampler(0, source);
        Quad(kBloomDrawHalf);
        surface->Release();
    }
    void Treatment(const char* entry, const float* constants, UINT count)
    {
        device->SetRenderTarget(0, backBuffer);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF00FFu, 1.0f, 0);
        device->SetPixelShader(PixelShader("visualtreatment", entry));
        if (constants != nullptr)
            device->SetPixelShaderConstantF(0, constants, count);
        Sampler(0, picture);
        Sampler(1, blurred);
        Quad(kBloomDrawSize);
    }

    IDirect3DVertexShader9* vs = nullptr;
    std::vector<IUnknown*> shaders;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DTexture9* picture = nullptr;
    IDirect3DTexture9* downScaled = nullptr;
    IDirect3DTexture9* blurred = nullptr;
    IDirect3DSurface9* backBuffer = nullptr;
};

// What the bloom added over the picture in the columns [x0, x1), in units of full-intensity pixels.
double AddedLight(const std::vector<int>& px, int x0, int x1)
{
    double sum = 0.0;
    for (int y = 0; y < int(kBloomDrawSize); ++y)
        for (int x = x0; x < x1; ++x)
            sum += double(px[size_t(y) * kBloomDrawSize + size_t(x)] - PictureAt(x, y)) / 255.0;
    return sum;
}

TEST(BloomDraw, ABrightPatchBleedsIntoItsDarkNeighboursByTheTreatmentsConstants)
{
    std::string why;
    if (!gl::GlAvailable(&why))
        GTEST_SKIP() << "no OpenGL context here: " << why;
    BloomScene scene;
    ASSERT_NE(scene.device, nullptr);
    const IVisualTreatment defaults;
    const BloomConstants k{defaults.bloomThreshold, defaults.bloomScale, defaults.bloomSigma, defaults.bloomIntensity};
    // The treatment's own constants keep the bright patch above the threshold and the dim one below.
    ASSERT_GT(kBright / 255.0f, k.threshold);
    ASSERT_LT(kDim / 255.0f, k.threshold);
    ASSERT_TRUE(defaults.HasBloom());

    const std::vector<int> px = scene.Draw(true, k);
    auto at = [&](int x, int y) { return px[size_t(y) * kBloomDrawSize + size_t(x)]; };
    const int middle = kPatchTop + kPatch / 2;
    // The dark ground beside the bright patch is lit (left of it, right of it, above and below) ...
    for (const auto& [x, y] : {std::pair{kBrightLeft - 2, middle}, std::pair{kBrightLeft + kPatch + 1, middle},
                               std::pair{kBrightLeft + kPatch / 2, kPatchTop - 2},
                               std::pair{kBrightLeft + kPatch / 2, kPatchTop + kPatch + 1}})
        EXPECT_GE(at(x, y), kGround + 4) << "beside the bright patch at " << x << ", " << y;
    // ... the more the nearer it is ...
    EXPECT_GT(at(kBrightLeft - 1, middle), at(kBrightLeft - 4, middle));
    // ... and the ground far from it is not.
    EXPECT_EQ(at(2, 2), kGround);
    EXPECT_EQ(at(kBrightLeft + kPatch / 2, 60), kGround);
    // The amount: the down-scale keeps (bright - threshold) x scale of each pixel of the patch, the
    // average and the normalised blur spread it without losing any, and the treatment adds it at
    // its intensity (a little is lost to the 8-bit targets' rounding of the faint edges).
    const double expected = double(k.intensity) * k.scale * (kBright / 255.0 - k.threshold) * kPatch * kPatch;
    EXPECT_NEAR(AddedLight(px, 0, int(kBloomDrawSize) / 2), expected, expected * 0.12);
    // The dim patch, below the threshold, bleeds nothing: the right half is the picture as it was.
    EXPECT_NEAR(AddedLight(px, int(kBloomDrawSize) / 2, int(kBloomDrawSize)), 0.0, 0.05);
    for (int x = kDimLeft - 4; x < kDimLeft + kPatch + 4; ++x)
        EXPECT_NEAR(at(x, middle), PictureAt(x, middle), 1) << "by the dim patch at " << x;

    // Half the intensity adds half the light.
    BloomConstants halved = k;
    halved.intensity = k.intensity * 0.5f;
    const std::vector<int> half = scene.Draw(true, halved);
    EXPECT_NEAR(AddedLight(half, 0, int(kBloomDrawSize) / 2), expected * 0.5, expected * 0.08);
}

TEST(BloomDraw, WithoutTheFullTreatmentTheFrameIsThePictureWithNoBleed)
{
    std::string why;
    if (!gl::GlAvailable(&why))
        GTEST_SKIP() << "no OpenGL context here: " << why;
    BloomScene scene;
    ASSERT_NE(scene.device, nullptr);
    const IVisualTreatment defaults;
    const std::vector<int> px = scene.Draw(false, {defaults.bloomThreshold, defaults.bloomScale, defaults.bloomSigma,
                                                   defaults.bloomIntensity});
    for (int y = 0; y < int(kBloomDrawSize); ++y)
        for (int x = 0; x < int(kBloomDrawSize); ++x)
            ASSERT_EQ(px[size_t(y) * kBloomDrawSize + size_t(x)], PictureAt(x, y)) << x << ", " << y;
    // The full treatment with no bloom (intensity 0) is the picture too.
    const std::vector<int> none = scene.Draw(true, {defaults.bloomThreshold, defaults.bloomScale, defaults.bloomSigma, 0.0f});
    EXPECT_NEAR(AddedLight(none, 0, int(kBloomDrawSize)), 0.0, 0.02);
    EXPECT_EQ(none[size_t(kPatchTop + kPatch / 2) * kBloomDrawSize + size_t(kBrightLeft - 2)], kGround);
}

TEST(BloomDraw, ThePauseMenusFadeStillCoversTheFullTreatment)
{
    std::string why;
    if (!gl::GlAvailable(&why))
        GTEST_SKIP() << "no OpenGL context here: " << why;
    BloomScene scene;
    ASSERT_NE(scene.device, nullptr);
    const IVisualTreatment defaults;
    const BloomConstants k{defaults.bloomThreshold, defaults.bloomScale, defaults.bloomSigma, defaults.bloomIntensity};
    const std::vector<int> bloomed = scene.Draw(true, k);
    // Half way to the fade colour (white), over the bloomed picture.
    const std::vector<int> faded = scene.Draw(true, k, 0.5f);
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{kBrightLeft - 2, kPatchTop + kPatch / 2},
                               std::pair{kBrightLeft + 2, kPatchTop + 2}, std::pair{kDimLeft + 2, kPatchTop + 2}}) {
        const int before = bloomed[size_t(y) * kBloomDrawSize + size_t(x)];
        EXPECT_NEAR(faded[size_t(y) * kBloomDrawSize + size_t(x)], (before + 255) / 2.0, 1.5) << x << ", " << y;
    }
}

} // namespace
