#pragma once
// A GL device for the tests of this program: windowed X8R8G8B8 with an automatic D24S8 depth
// buffer, drawn by Mesa's software rasteriser headless. Shaders are written as token lists (the
// version token first, the end token last) and wrapped into the host's shader blob here. Pixels
// come back through GetRenderTargetData as A8R8G8B8 words (0xAARRGGBB), top row first.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/d3d9/D3D9.h"
#include "host/d3d9/D3DX9.h"
#include "host/d3d9/NullDevice.h"
#include "host/d3d9/gl/GlDevice.h"

namespace gltest {

using namespace host::d3d9;

// State values the tests set (Direct3D's numbers).
constexpr DWORD D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3;
constexpr DWORD D3DCMP_NEVER = 1, D3DCMP_LESS = 2, D3DCMP_EQUAL = 3, D3DCMP_GREATER = 5, D3DCMP_ALWAYS = 8;
constexpr DWORD D3DTADDRESS_WRAP = 1, D3DTADDRESS_CLAMP = 3;

// ---- shader tokens ----
namespace tok {
constexpr DWORD kEnd = 0x0000FFFF;
inline DWORD VsVersion(int major, int minor) { return 0xFFFE0000u | DWORD(major << 8) | DWORD(minor); }
inline DWORD PsVersion(int major, int minor) { return 0xFFFF0000u | DWORD(major << 8) | DWORD(minor); }
// Register types.
enum : DWORD { Temp = 0, Input = 1, Const = 2, Texture = 3, RastOut = 4, Output = 6, ColorOut = 8, Sampler = 10 };
inline DWORD RegBits(DWORD type, DWORD index) { return index | ((type & 7) << 28) | (((type >> 3) & 3) << 11); }
inline DWORD Dst(DWORD type, DWORD index, DWORD mask = 0xF) { return 0x80000000u | RegBits(type, index) | (mask << 16); }
inline DWORD Src(DWORD type, DWORD index, DWORD swizzle = 0xE4) { return 0x80000000u | RegBits(type, index) | (swizzle << 16); }
inline DWORD Op(DWORD opcode, DWORD operands) { return opcode | (operands << 24); }
constexpr DWORD kMov = 1, kAdd = 2, kMul = 5, kDcl = 31, kTexld = 66, kDef = 81;
// dcl_<usage><index> of an input or output register.
inline std::vector<DWORD> Dcl(DWORD usage, DWORD usageIndex, DWORD dst) {
    return {Op(kDcl, 2), 0x80000000u | usage | (usageIndex << 16), dst};
}
// dcl_2d (2), dcl_cube (3), dcl_volume (4) of a sampler.
inline std::vector<DWORD> DclSampler(DWORD textureType, DWORD index) {
    return {Op(kDcl, 2), 0x80000000u | (textureType << 27), Dst(Sampler, index)};
}
inline std::vector<DWORD> Mov(DWORD dst, DWORD src) { return {Op(kMov, 2), dst, src}; }
inline std::vector<DWORD> Texld(DWORD dst, DWORD coord, DWORD sampler) { return {Op(kTexld, 3), dst, coord, sampler}; }
} // namespace tok

inline std::vector<DWORD> Program(std::initializer_list<std::vector<DWORD>> parts) {
    std::vector<DWORD> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    out.push_back(tok::kEnd);
    return out;
}

// The host's blob of a token list (the version token first).
inline std::vector<DWORD> Blob(const std::vector<DWORD>& tokens) {
    ShaderBlob blob;
    blob.version = tokens.front();
    blob.code.assign(tokens.begin(), tokens.end());
    return WriteShaderBlob(blob);
}

// vs_3_0 passing position and the elements named through: position v0 -> o0, then each (usage,
// index) in turn as v1.. -> o1..
inline std::vector<DWORD> PassThroughVs(std::initializer_list<std::pair<DWORD, DWORD>> extra = {}) {
    using namespace tok;
    std::vector<DWORD> t{VsVersion(3, 0)};
    auto add = [&](const std::vector<DWORD>& v) { t.insert(t.end(), v.begin(), v.end()); };
    add(Dcl(D3DDECLUSAGE_POSITION, 0, Dst(Input, 0)));
    add(Dcl(D3DDECLUSAGE_POSITION, 0, Dst(Output, 0)));
    DWORD r = 1;
    for (const auto& [usage, index] : extra) {
        add(Dcl(usage, index, Dst(Input, r)));
        add(Dcl(usage, index, Dst(Output, r)));
        ++r;
    }
    add(Mov(Dst(Output, 0), Src(Input, 0)));
    for (DWORD i = 1; i < r; ++i) add(Mov(Dst(Output, i), Src(Input, i)));
    t.push_back(kEnd);
    return t;
}

// ps_3_0 writing c0.
inline std::vector<DWORD> ConstantPs() {
    using namespace tok;
    return Program({{PsVersion(3, 0)}, Mov(Dst(ColorOut, 0), Src(Const, 0))});
}

struct PositionVertex {
    float x, y, z, w;
};
struct ColourVertex {
    float x, y, z, w;
    D3DCOLOR colour;
};
struct TexVertex {
    float x, y, z, w;
    float u, v;
};

class GlDeviceFixture : public ::testing::Test {
protected:
    void SetUp() override {}
    void TearDown() override { Close(); }

    // Opens a device of the size; skips the test when no GL context can be made here.
    void Open(UINT width = 8, UINT height = 8) {
        std::string why;
        if (!host::d3d9::gl::GlAvailable(&why)) GTEST_SKIP() << "no OpenGL 3.3 context: " << why;
        d3d = CreateNullDirect3D(host::d3d9::gl::GlScript({}));
        ASSERT_NE(d3d, nullptr);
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
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
        control = NullControl(device);
        mWidth = width;
        mHeight = height;
        mErrorsAtStart = NullValidationErrors();
        // What a new device's targets hold is undefined, as on the platform: cleared here.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
    }

    void Close() {
        for (IUnknown* o : mHeld) o->Release();
        mHeld.clear();
        if (device) {
            EXPECT_EQ(control->ValidationErrors(), 0u) << control->LastValidationMessage();
            EXPECT_EQ(device->Release(), 0u);
            device = nullptr;
        }
        if (d3d) {
            d3d->Release();
            d3d = nullptr;
        }
    }

    template <class T>
    T* Hold(T* object) {
        if (object) mHeld.push_back(object);
        return object;
    }

    IDirect3DVertexShader9* Vs(const std::vector<DWORD>& tokens) {
        const std::vector<DWORD> blob = Blob(tokens);
        IDirect3DVertexShader9* s = nullptr;
        EXPECT_EQ(device->CreateVertexShader(blob.data(), &s), D3D_OK);
        return Hold(s);
    }
    IDirect3DPixelShader9* Ps(const std::vector<DWORD>& tokens) {
        const std::vector<DWORD> blob = Blob(tokens);
        IDirect3DPixelShader9* s = nullptr;
        EXPECT_EQ(device->CreatePixelShader(blob.data(), &s), D3D_OK);
        return Hold(s);
    }
    IDirect3DVertexDeclaration9* Decl(std::initializer_list<D3DVERTEXELEMENT9> elements) {
        std::vector<D3DVERTEXELEMENT9> list(elements);
        list.push_back(D3DDECL_END());
        IDirect3DVertexDeclaration9* d = nullptr;
        EXPECT_EQ(device->CreateVertexDeclaration(list.data(), &d), D3D_OK);
        return Hold(d);
    }

    // The whole render target as a quad of two triangles in clip space (x0,y0)-(x1,y1) at depth z.
    static std::vector<PositionVertex> Quad(float x0, float y0, float x1, float y1, float z = 0.5f) {
        return {{x0, y0, z, 1}, {x0, y1, z, 1}, {x1, y0, z, 1}, {x1, y1, z, 1}};
    }

    // Draws a triangle strip of position-only vertices with c0 as the colour.
    void DrawFlat(const std::vector<PositionVertex>& strip, const float colour[4]) {
        device->SetVertexShader(mFlatVs ? mFlatVs : (mFlatVs = Vs(PassThroughVs())));
        device->SetPixelShader(mFlatPs ? mFlatPs : (mFlatPs = Ps(ConstantPs())));
        device->SetVertexDeclaration(
            mPositionDecl ? mPositionDecl
                          : (mPositionDecl = Decl({{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0}})));
        device->SetPixelShaderConstantF(0, colour, 1);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, UINT(strip.size() - 2), strip.data(), sizeof(PositionVertex)),
                  D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
    }

    // The pixels of a render target (the back buffer when null) as 0xAARRGGBB words.
    std::vector<uint32_t> Pixels(IDirect3DSurface9* target = nullptr) {
        IDirect3DSurface9* rt = target;
        if (!rt) device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &rt);
        D3DSURFACE_DESC desc;
        rt->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy), D3D_OK);
        EXPECT_EQ(device->GetRenderTargetData(rt, copy), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<uint32_t> out(size_t(desc.Width) * desc.Height);
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(&out[size_t(y) * desc.Width], static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                        size_t(desc.Width) * 4);
        copy->UnlockRect();
        copy->Release();
        if (!target) rt->Release();
        // An X8 format's fourth byte is undefined: it reads as opaque.
        if (desc.Format == D3DFMT_X8R8G8B8)
            for (uint32_t& p : out) p |= 0xFF000000u;
        return out;
    }
    uint32_t At(const std::vector<uint32_t>& pixels, UINT x, UINT y) const { return pixels[size_t(y) * mWidth + x]; }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    NullDeviceControl* control = nullptr;
    UINT mWidth = 0, mHeight = 0;

private:
    std::vector<IUnknown*> mHeld;
    IDirect3DVertexShader9* mFlatVs = nullptr;
    IDirect3DPixelShader9* mFlatPs = nullptr;
    IDirect3DVertexDeclaration9* mPositionDecl = nullptr;
    uint64_t mErrorsAtStart = 0;
};

// Each channel of two 0xAARRGGBB words within `tolerance`.
inline bool Near(uint32_t a, uint32_t b, int tolerance = 1) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

} // namespace gltest
