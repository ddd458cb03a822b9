// The cost of drawing on the GL device (Mesa's software rasteriser here) against the same calls
// on the null device, which only checks and counts them; and the shader translator's time per
// shader.
//
// The frame: the demo race's content draws with empty shader programs, which give no pixels, so
// the frame measured here is one shaped like a race frame of real content instead: a clear of
// colour and depth, 240 draws of a 16 x 8 grid of quads (256 triangles, indexed, from one static
// vertex buffer) textured from a 256 x 256 DXT1 texture with linear filtering and depth test,
// placed so that the screen is covered about three times over, and the present.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "host/d3d9/D3D9.h"
#include "host/d3d9/D3DX9.h"
#include "host/d3d9/NullDevice.h"
#include "host/d3d9/gl/GlDevice.h"
#include "host/d3d9/gl/ShaderTranslator.h"

namespace {

using namespace host::d3d9;

// Shader tokens: vs_3_0 "mad o0, v0, c0, c1 / mov o1, v1" (position scaled and placed, texture
// coordinates through) and ps_3_0 "texld r0, v0, s0 / mul oC0, r0, c0".
DWORD Reg(DWORD type, DWORD index) { return index | ((type & 7) << 28) | (((type >> 3) & 3) << 11); }
DWORD Dst(DWORD type, DWORD index) { return 0x800F0000u | Reg(type, index); }
DWORD Src(DWORD type, DWORD index) { return 0x80E40000u | Reg(type, index); }
DWORD Dcl(DWORD usage) { return 0x80000000u | usage; }

std::vector<DWORD> VertexTokens() {
    return {0xFFFE0300u, 0x0200001Fu, Dcl(0), Dst(1, 0), 0x0200001Fu, Dcl(5), Dst(1, 1), 0x0200001Fu, Dcl(0), Dst(6, 0),
            0x0200001Fu, Dcl(5), Dst(6, 1), 0x04000004u, Dst(6, 0), Src(1, 0), Src(2, 0), Src(2, 1),
            0x02000001u, Dst(6, 1), Src(1, 1), 0x0000FFFFu};
}
std::vector<DWORD> PixelTokens() {
    return {0xFFFF0300u, 0x0200001Fu, Dcl(5), Dst(1, 0), 0x0200001Fu, 0x90000000u, Dst(10, 0),
            0x03000042u, Dst(0, 0), Src(1, 0), Src(10, 0), 0x03000005u, Dst(8, 0), Src(0, 0), Src(2, 0), 0x0000FFFFu};
}
std::vector<DWORD> BlobOf(const std::vector<DWORD>& tokens) {
    ShaderBlob blob;
    blob.version = tokens.front();
    blob.code = tokens;
    return WriteShaderBlob(blob);
}

struct BenchFrame {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    IDirect3DVertexDeclaration9* decl = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    IDirect3DTexture9* texture = nullptr;
    static constexpr UINT kColumns = 16, kRows = 8, kDraws = 240;
    UINT vertices = 0, triangles = 0;

    BenchFrame(bool gl, UINT width, UINT height) {
        d3d = CreateNullDirect3D(gl ? host::d3d9::gl::GlScript({}) : DefaultNullScript());
        D3DPRESENT_PARAMETERS p;
        p.BackBufferWidth = width;
        p.BackBufferHeight = height;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = 1;
        p.EnableAutoDepthStencil = 1;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device))) return;
        const auto vsBlob = BlobOf(VertexTokens()), psBlob = BlobOf(PixelTokens());
        device->CreateVertexShader(vsBlob.data(), &vs);
        device->CreatePixelShader(psBlob.data(), &ps);
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                              {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                              D3DDECL_END()};
        device->CreateVertexDeclaration(elements, &decl);
        // The grid: unit square in x and y, depth varying across it.
        vertices = (kColumns + 1) * (kRows + 1);
        triangles = kColumns * kRows * 2;
        device->CreateVertexBuffer(vertices * 20, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb);
        device->CreateIndexBuffer(triangles * 3 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib);
        void* data = nullptr;
        vb->Lock(0, 0, &data, 0);
        auto* v = static_cast<float*>(data);
        for (UINT y = 0; y <= kRows; ++y)
            for (UINT x = 0; x <= kColumns; ++x) {
                *v++ = float(x) / kColumns;
                *v++ = float(y) / kRows;
                *v++ = 0.2f + 0.6f * float(x + y) / float(kColumns + kRows);
                *v++ = float(x) / 4.0f;
                *v++ = float(y) / 4.0f;
            }
        vb->Unlock();
        ib->Lock(0, 0, &data, 0);
        auto* i = static_cast<uint16_t*>(data);
        for (UINT y = 0; y < kRows; ++y)
            for (UINT x = 0; x < kColumns; ++x) {
                const uint16_t a = uint16_t(y * (kColumns + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + kColumns + 1),
                               d = uint16_t(c + 1);
                *i++ = a, *i++ = b, *i++ = c, *i++ = c, *i++ = b, *i++ = d;
            }
        ib->Unlock();
        device->CreateTexture(256, 256, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture);
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        auto* blocks = static_cast<uint8_t*>(locked.pBits);
        for (UINT b = 0; b < 64 * 64; ++b) {
            const uint16_t c0 = uint16_t(b * 37), c1 = uint16_t(~c0);
            std::memcpy(blocks + b * 8, &c0, 2);
            std::memcpy(blocks + b * 8 + 2, &c1, 2);
            const uint32_t bits = 0x1B1B1B1Bu * (b & 3);
            std::memcpy(blocks + b * 8 + 4, &bits, 4);
        }
        texture->UnlockRect(0);
    }
    ~BenchFrame() {
        for (IUnknown* o : std::initializer_list<IUnknown*>{vs, ps, decl, vb, ib, texture})
            if (o) o->Release();
        if (device) device->Release();
        d3d->Release();
    }

    void Draw() {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040u, 1.0f, 0);
        device->BeginScene();
        device->SetVertexShader(vs);
        device->SetPixelShader(ps);
        device->SetVertexDeclaration(decl);
        device->SetStreamSource(0, vb, 0, 20);
        device->SetIndices(ib);
        device->SetTexture(0, texture);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetRenderState(D3DRS_ZENABLE, 1);
        const float tint[4] = {1.0f, 0.9f, 0.8f, 1.0f};
        device->SetPixelShaderConstantF(0, tint, 1);
        // 240 patches of 0.35 x 0.35 of clip space (about 1/33 of the screen each): 3 times over.
        for (UINT d = 0; d < kDraws; ++d) {
            const float size = 0.35f * 2.0f * 1.0f;
            const float place[8] = {size, size, 1.0f, 1.0f,
                                    -1.0f + float((d * 7) % 24) / 12.0f, -1.0f + float((d * 5) % 20) / 10.0f, 0.0f, 0.0f};
            device->SetVertexShaderConstantF(0, place, 2);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, 0, triangles);
        }
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
};

void RunFrame(benchmark::State& state, bool gl) {
    std::string why;
    if (gl && !host::d3d9::gl::GlAvailable(&why)) {
        state.SkipWithError(("no OpenGL context: " + why).c_str());
        return;
    }
    BenchFrame frame(gl, UINT(state.range(0)), UINT(state.range(1)));
    if (!frame.device) {
        state.SkipWithError("no device");
        return;
    }
    frame.Draw();  // the first frame uploads the texture and translates the shaders
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame.Draw();
        // A read-back waits for the rasteriser to finish the frame, as a present with vsync would.
        IDirect3DQuery9* query = nullptr;
        frame.device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query);
        query->Issue(D3DISSUE_BEGIN);
        query->Issue(D3DISSUE_END);
        uint32_t pixels = 0;
        query->GetData(&pixels, 4, D3DGETDATA_FLUSH);
        query->Release();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["draws"] = double(BenchFrame::kDraws);
    // The frame's time beside the budget of a frame at 60 frames a second (the floor row).
    if (state.iterations() > 0) state.counters["frame_ms"] = seconds * 1e3 / double(state.iterations());
    state.counters["budget_ms"] = 1000.0 / 60.0;
}

void BM_GlDeviceFrame(benchmark::State& state) { RunFrame(state, true); }
void BM_NullDeviceFrame(benchmark::State& state) { RunFrame(state, false); }
BENCHMARK(BM_GlDeviceFrame)->Args({640, 360})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NullDeviceFrame)->Args({640, 360})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();

// The translator on the frame's two shaders, per shader.
void BM_TranslateFrameShaders(benchmark::State& state) {
    const std::vector<DWORD> shaders[2] = {VertexTokens(), PixelTokens()};
    size_t n = 0;
    for (auto _ : state) {
        host::d3d9::gl::GlslShader out;
        std::string error;
        const std::vector<DWORD>& tokens = shaders[n++ & 1];
        benchmark::DoNotOptimize(host::d3d9::gl::TranslateShader(tokens.data(), tokens.size(), out, error));
        benchmark::DoNotOptimize(out.source.data());
    }
}
BENCHMARK(BM_TranslateFrameShaders)->Unit(benchmark::kMicrosecond);

} // namespace
