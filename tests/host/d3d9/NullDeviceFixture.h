#pragma once
// A null Direct3D object and device for the tests of this folder: windowed 640x480 X8R8G8B8 with an
// automatic D24S8 depth buffer. Every test ends by checking that the device and the process saw
// exactly the validation errors the test said it would provoke. A program that runs these tests
// against a drawing device (the GL device's test program) sets FixtureDrawing() first: the checks
// are the same code, so every expectation holds there too.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/d3d9/D3D9.h"
#include "host/d3d9/NullDevice.h"

namespace d3d9test {

using namespace host::d3d9;

inline D3DPRESENT_PARAMETERS WindowedParameters(UINT width = 640, UINT height = 480) {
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
    return p;
}

// The drawing side the fixture's devices get (empty: none).
inline std::function<null::Drawing*(const D3DPRESENT_PARAMETERS&, std::string*)>& FixtureDrawing() {
    static std::function<null::Drawing*(const D3DPRESENT_PARAMETERS&, std::string*)> drawing;
    return drawing;
}

class NullDeviceFixture : public ::testing::Test {
protected:
    void SetUp() override { Open(DefaultNullScript()); }

    void Open(const NullScript& given) {
        Close();
        mGlobalAtStart = NullValidationErrors();
        NullScript script = given;
        if (FixtureDrawing()) script.drawing = FixtureDrawing();
        d3d = CreateNullDirect3D(script);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS p = WindowedParameters();
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
        control = NullControl(device);
        ASSERT_NE(control, nullptr);
    }

    void Close() {
        if (device) {
            EXPECT_EQ(control->ValidationErrors(), mExpected) << "last: " << control->LastValidationMessage();
            device->Release();
            device = nullptr;
            control = nullptr;
        }
        if (d3d) {
            d3d->Release();
            d3d = nullptr;
            EXPECT_EQ(NullValidationErrors() - mGlobalAtStart, mExpected + mExpectedGlobalOnly)
                << "last: " << NullLastValidationMessage();
        }
        mExpected = 0;
        mExpectedGlobalOnly = 0;
    }

    void TearDown() override { Close(); }

    // The call just made must have been refused as invalid, with a message naming `part`.
    void ExpectInvalid(HRESULT hr, const char* part) {
        ++mExpected;
        EXPECT_EQ(hr, D3DERR_INVALIDCALL);
        EXPECT_EQ(control->ValidationErrors(), mExpected);
        EXPECT_NE(control->LastValidationMessage().find(part), std::string::npos) << control->LastValidationMessage();
    }
    // One more error the device records without a result to check.
    void ExpectError(const char* part) {
        ++mExpected;
        EXPECT_EQ(control->ValidationErrors(), mExpected);
        EXPECT_NE(control->LastValidationMessage().find(part), std::string::npos) << control->LastValidationMessage();
    }
    // Errors that only the process record sees (the Direct3D object's, D3DX's).
    void ExpectGlobalError(const char* part) {
        ++mExpectedGlobalOnly;
        EXPECT_NE(NullLastValidationMessage().find(part), std::string::npos) << NullLastValidationMessage();
    }

    IDirect3DVertexDeclaration9* PositionDeclaration() {
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
        IDirect3DVertexDeclaration9* decl = nullptr;
        EXPECT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
        return decl;
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    NullDeviceControl* control = nullptr;

private:
    uint64_t mExpected = 0;
    uint64_t mExpectedGlobalOnly = 0;
    uint64_t mGlobalAtStart = 0;
};

} // namespace d3d9test
