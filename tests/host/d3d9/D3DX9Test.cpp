/*
 * Checks the D3DX helpers against hand-worked numbers, from matrix maths and profile names to
 * shader blobs, constant registers and volume filling. The maths tests work on plain structs and
 * need no device. The rest use the null-device fixture: a script sets what the adapter reports,
 * calls go through the device, and the control object shows what reached it. Refusals are checked
 * too, often by error text as well as by code.
 */
#include <cmath>
#include <cstring>

#include "host/d3d9/D3DX9.h"
#include "tests/host/d3d9/NullDeviceFixture.h"

namespace d3d9_d3dx_test {

using namespace host::d3d9;

// The offsets go in the fourth row because vectors are rows multiplied from the left; in the
// fourth column they would leave x, y and z alone and change w instead.
D3DXMATRIX D3dxTranslation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
    return m;
}

TEST(D3DXMath, RowVectorConventions) {
    D3DXMATRIX t = D3dxTranslation(1, 2, 3);
    D3DXMATRIX s;
    D3DXMatrixIdentity(&s);
    s.m[0][0] = 2;
    // Scale then translate: (1, 0, 0) -> (2, 0, 0) -> (3, 2, 3).
    D3DXMATRIX st;
    D3DXMatrixMultiply(&st, &s, &t);
    D3DXVECTOR3 p{1, 0, 0};
    D3DXVECTOR4 out;
    D3DXVec3Transform(&out, &p, &st);
    EXPECT_FLOAT_EQ(out.x, 3);
    EXPECT_FLOAT_EQ(out.y, 2);
    // The three-component input is taken with w = 1, which is what makes the translation row
    // count; with w = 0 the point would stay at (2, 0, 0).
    EXPECT_FLOAT_EQ(out.w, 1);
    // Aliasing the output with an input is allowed.
    D3DXMatrixMultiply(&s, &s, &t);
    EXPECT_EQ(std::memcmp(&s, &st, sizeof s), 0);
    D3DXMATRIX inverse;
    ASSERT_NE(D3DXMatrixInverse(&inverse, nullptr, &st), nullptr);
    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, &st, &inverse);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-6f);
    D3DXMATRIX singular{};
    // det starts at 1 so that the 0 checked below must have been written by the call, which
    // reports the determinant even when it returns null.
    float det = 1;
    EXPECT_EQ(D3DXMatrixInverse(&inverse, &det, &singular), nullptr);
    EXPECT_EQ(det, 0.0f);
}

TEST(D3DXMath, LookAtFromTheOriginDownZIsTheIdentity) {
    D3DXVECTOR3 eye{0, 0, 0}, at{0, 0, 1}, up{0, 1, 0};
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(view.m[i][j], i == j ? 1.0f : 0.0f);
    // Looking down +X from (0, 0, -5): the eye maps to the origin, +X to +z.
    D3DXVECTOR3 eye2{0, 0, -5}, at2{1, 0, -5};
    // Forward is (1, 0, 0), so right = up x forward = (0, 0, -1). For ahead, x is 5 from the
    // rotation and -5 from the eye offset, giving 0, and z is 1.
    D3DXMatrixLookAtLH(&view, &eye2, &at2, &up);
    D3DXVECTOR3 ahead{1, 0, -5};
    D3DXVECTOR3 seen;
    D3DXVec3TransformCoord(&seen, &ahead, &view);
    EXPECT_NEAR(seen.x, 0, 1e-6);
    EXPECT_NEAR(seen.z, 1, 1e-6);
}

struct D3DXProfileCase {
    DWORD vs, ps;
    D3DVSHADERCAPS2_0 vs2;
    D3DPSHADERCAPS2_0 ps2;
    const char* vertex;
    const char* pixel;
};

class D3DXProfiles : public d3d9test::NullDeviceFixture {};

TEST_F(D3DXProfiles, FollowTheCapabilities) {
    const D3DXProfileCase cases[] = {
        {D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0), {}, {}, "vs_3_0", "ps_3_0"},
        {D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0), {}, {}, "vs_2_0", "ps_2_0"},
        {D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0), {1, 24, 13, 4}, {0x1F, 24, 22, 4, 512}, "vs_2_a", "ps_2_a"},
        {D3DVS_VERSION(3, 0), D3DPS_VERSION(2, 0), {}, {0, 0, 32, 4, 512}, "vs_3_0", "ps_2_b"},
        {D3DVS_VERSION(1, 1), D3DPS_VERSION(1, 4), {}, {}, "vs_1_1", "ps_1_4"},
        {D3DVS_VERSION(4, 0), D3DPS_VERSION(4, 0), {}, {}, "vs_4_0", "ps_4_0"},
    };
    // The two kinds are chosen apart: the fourth row pairs vs_3_0 with ps_2_b. At version 2.0 the
    // extra capabilities decide: 22 temporaries with flag bits give ps_2_a, 32 temporaries without
    // them give ps_2_b.
    for (const D3DXProfileCase& c : cases) {
        NullScript script = DefaultNullScript();
        script.adapters[0].caps.VertexShaderVersion = c.vs;
        script.adapters[0].caps.PixelShaderVersion = c.ps;
        script.adapters[0].caps.VS20Caps = c.vs2;
        script.adapters[0].caps.PS20Caps = c.ps2;
        Open(script);
        EXPECT_STREQ(D3DXGetVertexShaderProfile(device), c.vertex);
        EXPECT_STREQ(D3DXGetPixelShaderProfile(device), c.pixel);
    }
    NullScript named = DefaultNullScript();
    named.adapters[0].vertexProfile = "vs_3_0";
    named.adapters[0].pixelProfile = "ps_2_b";
    Open(named);
    EXPECT_STREQ(D3DXGetVertexShaderProfile(device), "vs_3_0");
    EXPECT_STREQ(D3DXGetPixelShaderProfile(device), "ps_2_b");
    EXPECT_EQ(D3DXGetPixelShaderProfile(nullptr), nullptr);
}

// The matrix covers registers 4 to 7 and leaves its type at the default, which the table test
// expects to be D3DXPT_FLOAT. The code words only have to come back unchanged.
ShaderBlob D3dxSampleBlob(DWORD version) {
    ShaderBlob blob;
    blob.version = version;
    ShaderConstant world;
    world.name = "cmWorldViewProj";
    world.parameterClass = D3DXPC_MATRIX_ROWS;
    world.rows = 4;
    world.registerIndex = 4;
    world.registerCount = 4;
    ShaderConstant sampler;
    sampler.name = "DIFFUSEMAP_SAMPLER";
    sampler.registerSet = D3DXRS_SAMPLER;
    sampler.parameterClass = D3DXPC_OBJECT;
    sampler.type = D3DXPT_SAMPLER2D;
    sampler.registerIndex = 2;
    blob.constants = {world, sampler};
    blob.code = {0xDEADBEEF, 0x0000FFFF};
    return blob;
}

TEST_F(D3DXProfiles, ShaderBlobsCarryTheirConstantTable) {
    std::vector<DWORD> words = WriteShaderBlob(D3dxSampleBlob(D3DVS_VERSION(3, 0)));
    ShaderBlob back;
    std::string error;
    ASSERT_TRUE(ReadShaderBlob(words.data(), words.size() * 4, &back, &error)) << error;
    EXPECT_EQ(back.code, (std::vector<uint32_t>{0xDEADBEEF, 0x0000FFFF}));
    ID3DXConstantTable* table = nullptr;
    ASSERT_EQ(D3DXGetShaderConstantTable(words.data(), &table), D3D_OK);
    D3DXCONSTANTTABLE_DESC desc;
    table->GetDesc(&desc);
    EXPECT_EQ(desc.Constants, 2u);
    D3DXCONSTANT_DESC constant;
    // count goes in as the room available, one description, so it must be set before the call.
    UINT count = 1;
    ASSERT_EQ(table->GetConstantDesc(table->GetConstant(nullptr, 0), &constant, &count), D3D_OK);
    EXPECT_STREQ(constant.Name, "cmWorldViewProj");
    EXPECT_EQ(constant.Type, D3DXPT_FLOAT);
    EXPECT_EQ(constant.RegisterIndex, 4u);
    EXPECT_EQ(constant.RegisterCount, 4u);
    EXPECT_EQ(table->GetConstant(nullptr, 2), nullptr);
    EXPECT_NE(table->GetConstantByName(nullptr, "DIFFUSEMAP_SAMPLER"), nullptr);
    EXPECT_EQ(table->Release(), 0u);

    IDirect3DVertexShader9* vs = nullptr;
    ASSERT_EQ(device->CreateVertexShader(words.data(), &vs), D3D_OK);
    IDirect3DPixelShader9* ps = nullptr;
    ExpectInvalid(device->CreatePixelShader(words.data(), &ps), "other shader kind");
    EXPECT_EQ(device->SetVertexShader(vs), D3D_OK);
    // The test gives up its reference while the shader is still bound. From then on the pointer
    // counts as released, and binding it again is refused although the first bind worked.
    vs->Release();
    ExpectInvalid(device->SetVertexShader(vs), "released shader");
    device->SetVertexShader(nullptr);

    // Every cut of the blob is refused, and a corrupt constant count too.
    const size_t bytes = words.size() * 4;
    std::vector<uint8_t> raw(bytes);
    std::memcpy(raw.data(), words.data(), bytes);
    for (size_t size = 0; size < bytes; ++size) {
        std::vector<uint8_t> cut(raw.begin(), raw.begin() + long(size));
        EXPECT_FALSE(ReadShaderBlob(cut.data(), cut.size(), &back, &error)) << size;
    }
    // Byte 12 is the low byte of the constant count, so the sample's 2 becomes 200, more than the
    // blob holds.
    raw[12] = 200;
    EXPECT_FALSE(ReadShaderBlob(raw.data(), raw.size(), &back, &error));
    EXPECT_EQ(ShaderBlobSize(raw.data(), 19), 0u);
    EXPECT_EQ(ShaderBlobSize(raw.data(), raw.size() - 4), 0u);
    EXPECT_EQ(D3DXGetShaderConstantTable(reinterpret_cast<const DWORD*>("not a blob, not at all!"), &table), D3DXERR_INVALIDDATA);
}

TEST_F(D3DXProfiles, ShaderConstantsReachTheirRegisters) {
    const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(device->SetVertexShaderConstantF(254, values, 2), D3D_OK);
    EXPECT_EQ(control->VertexConstants(255)[3], 8.0f);
    ExpectInvalid(device->SetVertexShaderConstantF(255, values, 2), "registers 255..257 of 256");
    EXPECT_EQ(device->SetPixelShaderConstantF(222, values, 2), D3D_OK);
    ExpectInvalid(device->SetPixelShaderConstantF(223, values, 2), "of 224");
    NullDeviceStats stats = control->Stats();
    // One counter counts registers and the other counts calls: each successful set wrote two
    // registers, yet the pixel figure is 1. The refused sets add to neither.
    EXPECT_EQ(stats.vertexConstantRegisters, 2u);
    EXPECT_EQ(stats.pixelConstantSets, 1u);
}

void D3dxGradient(D3DXVECTOR4* out, const D3DXVECTOR3* coord, const D3DXVECTOR3*, void*) {
    *out = D3DXVECTOR4{coord->x, coord->y, coord->z, 1.0f};
}

TEST_F(D3DXProfiles, FillVolumeTextureWritesEveryTexel) {
    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(2, 2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume), D3D_OK);
    ASSERT_EQ(D3DXFillVolumeTexture(volume, D3dxGradient, nullptr), D3D_OK);
    D3DLOCKED_BOX box;
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t last;
    // One slice, one row and one 4-byte texel in is texel (1, 1, 1), the last of the box. The
    // reported pitches are used because rows and slices may be padded.
    std::memcpy(&last, static_cast<uint8_t*>(box.pBits) + box.SlicePitch + box.RowPitch + 4, 4);
    // Texel centre 0.75 on every axis: 0.75 * 255 + 0.5 = 191.75 -> 191.
    EXPECT_EQ(last, 0xFFBFBFBFu);
    volume->UnlockBox(0);
    volume->Release();
    IDirect3DVolumeTexture9* floats = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(2, 2, 2, 1, 0, D3DFMT_R32F, D3DPOOL_MANAGED, &floats), D3D_OK);
    EXPECT_EQ(D3DXFillVolumeTexture(floats, D3dxGradient, nullptr), D3DERR_INVALIDCALL);
    ExpectGlobalError("is not A8R8G8B8");
    floats->Release();
}

TEST_F(D3DXProfiles, SavingASurfaceSaysItCannot) {
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // The start value is non-null and never dereferenced, so finding null afterwards proves that
    // the failing call cleared it.
    ID3DXBuffer* buffer = reinterpret_cast<ID3DXBuffer*>(1);
    EXPECT_EQ(D3DXSaveSurfaceToFileInMemory(&buffer, D3DXIFF_JPG, back, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(buffer, nullptr);
    back->Release();
}

} // namespace d3d9_d3dx_test
