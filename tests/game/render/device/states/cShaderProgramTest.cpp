// Shader objects: made from our shader blobs with their constant tables, register lookups by name
// key and kind, single uploads, merged adjacent uploads, and refused byte code.
#include "game/render/device/states/cShaderProgram.h"
#include "host/d3d9/D3DX9.h"

#include "RenderStateTestSupport.h"

#include <gtest/gtest.h>

using namespace statetest;
using namespace host::d3d9;

namespace {

// Checks shader programs from byte code to the registers sent. A blob with three named constants
// is built here, made into shader objects on a test device, looked up by name key and kind, and
// uploaded. For constants a lookup returns a packed binding, the register count in the low byte
// and the first register above it, which the upload calls take as it is; -1 stands for no binding.
// The batcher test needs no shader, as it passes registers and bindings directly and counts the
// calls that reach the device.
std::vector<DWORD> ShaderTestBlob(DWORD version)
{
    ShaderBlob blob;
    blob.version = version;
    ShaderConstant world;
    world.name = "cmWorldViewProj";
    world.parameterClass = D3DXPC_MATRIX_ROWS;
    world.rows = 4;
    world.registerIndex = 4;
    world.registerCount = 4;
    ShaderConstant colour;
    colour.name = "cvDiffuseColour";
    colour.registerIndex = 8;
    ShaderConstant flag;
    flag.name = "cbLighting";
    flag.registerSet = D3DXRS_BOOL;
    flag.type = D3DXPT_BOOL;
    flag.registerIndex = 0;
    blob.constants = {world, colour, flag};
    blob.code = {0x0000FFFFu};
    return WriteShaderBlob(blob);
}

TEST(cShaderProgram, FindsRegistersByNameKeyAndKind)
{
    StateDeviceScope device;
    cVertexShader vs;
    const std::vector<DWORD> code = ShaderTestBlob(D3DVS_VERSION(3, 0));
    ASSERT_TRUE(vs.program.CreateVertexShaderObject(uint32_t(code.size() * 4), code.data()));
    EXPECT_NE(vs.program.VertexShader(), nullptr);
    EXPECT_EQ(vs.program.CodeLength(), code.size() * 4);
    // Expected bindings are count | (first register << 8): the matrix takes 4 registers from 4, so
    // 4 | 1024 = 1028, and the colour 1 register from 8, so 1 | 2048 = 2049.
    struct RegisterCase {
        const char* name;
        uint8_t kind;
        int32_t binding;
    } cases[] = {
        {"cmWorldViewProj", kScopeVector, 4 | (4 << 8)},
        {"cvDiffuseColour", kScopeFloat, 1 | (8 << 8)},
        {"cvDiffuseColour", kScopeSampler, -1},
        {"cbLighting", kScopeVector, -1},  // not a float constant
        {"cvAbsent", kScopeVector, -1},
    };
    for (const RegisterCase& c : cases)
        EXPECT_EQ(FindConstantRegisters(&vs, Attrib::StringToKey(c.name), c.kind), c.binding) << c.name;

    cPixelShader ps;
    const std::vector<DWORD> pcode = ShaderTestBlob(D3DPS_VERSION(3, 0));
    ASSERT_TRUE(ps.program.CreatePixelShaderObject(uint32_t(pcode.size() * 4), pcode.data()));
    // A sampler binding is the plain stage number given here, not a packed count and register.
    ASSERT_TRUE(ps.AddSampler("diffuse_sampler", 5));
    EXPECT_EQ(FindConstantRegisters(&ps, Attrib::StringToKey("DIFFUSE_SAMPLER"), kScopeSampler), 5)
        << "sampler names are compared upper-cased";
    EXPECT_EQ(FindConstantRegisters(&ps, Attrib::StringToKey("diffuse_sampler"), kScopeSampler), -1);
    EXPECT_EQ(device.dev.NewErrors(), 0u);
}

TEST(cShaderProgram, RefusesBytesThatAreNotABlob)
{
    StateDeviceScope device;
    cVertexShader vs;
    std::vector<DWORD> code = ShaderTestBlob(D3DVS_VERSION(3, 0));
    // One DWORD is cut from the stated length only; the data behind the pointer stay complete, so
    // the refusal must come from the length.
    EXPECT_FALSE(vs.program.CreateVertexShaderObject(uint32_t(code.size() * 4 - 4), code.data()))
        << "a length shorter than the blob";
    const uint32_t junk[4] = {1, 2, 3, 4};
    EXPECT_FALSE(vs.program.CreateVertexShaderObject(sizeof junk, junk));
    EXPECT_EQ(vs.program.VertexShader(), nullptr);
    EXPECT_EQ(vs.program.ConstantTable(), nullptr);
}

TEST(cShaderProgram, UploadsSendTheBindingsRegisters)
{
    StateDeviceScope device;
    cVertexShader vs;
    const std::vector<DWORD> code = ShaderTestBlob(D3DVS_VERSION(3, 0));
    ASSERT_TRUE(vs.program.CreateVertexShaderObject(uint32_t(code.size() * 4), code.data()));
    alignas(16) float m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = float(i);
    const int32_t binding = FindConstantRegisters(&vs, Attrib::StringToKey("cmWorldViewProj"), kScopeVector);
    vs.program.UploadConstants(binding, m, 0);
    vs.program.UploadConstants(-1, m, 1);
    EXPECT_EQ(device.Stats().vertexConstantSets, 0u) << "a zero flag or no binding sends nothing";
    vs.program.UploadConstants(binding, m, 1);
    EXPECT_EQ(device.Stats().vertexConstantSets, 1u);
    EXPECT_EQ(device.Stats().vertexConstantRegisters, 4u);
    // Register 5 is the second of the four from register 4, so it holds m[4] to m[7] and its
    // component 1 is m[5] = 5.
    EXPECT_EQ(device.dev.control->VertexConstants(5)[1], 5.0f);
}

TEST(cConstantBatcher, AdjacentUploadsMergeIntoOneCall)
{
    StateDeviceScope device;
    alignas(16) float block[4 * 8] = {};
    for (int i = 0; i < 32; ++i)
        block[i] = float(i);
    cConstantBatcher pixel(eShaderStage::Pixel);
    pixel.Upload(10, block, 2);       // registers 10-11
    pixel.Upload(12, block + 8, 1);   // data and registers follow: merged
    pixel.Upload(13, block + 12, 3);  // merged again
    EXPECT_EQ(device.Stats().pixelConstantSets, 0u) << "nothing sent while the range grows";
    // The pending range covers registers 10 to 15, so 16 would continue it; 20 does not, and the 2
    // + 1 + 3 = 6 registers go out in one call.
    pixel.Upload(20, block + 24, 1);  // a register gap: the range is sent
    EXPECT_EQ(device.Stats().pixelConstantSets, 1u);
    EXPECT_EQ(device.Stats().pixelConstantRegisters, 6u);
    // Register 21 follows 20, but block + 28 would be the data that follow, so register 20 is sent
    // by itself.
    pixel.Upload(21, block, 1);       // registers follow but the data do not
    EXPECT_EQ(device.Stats().pixelConstantSets, 2u);
    // The first flush sends register 21; the second finds nothing pending and makes no call.
    pixel.Flush();
    pixel.Flush();
    EXPECT_EQ(device.Stats().pixelConstantSets, 3u);
    EXPECT_EQ(pixel.CallsMade(), 3u);
    // Register 15 is five registers into the merged range: block[5 * 4] = 20.
    EXPECT_EQ(device.dev.control->PixelConstants(15)[0], 20.0f);
    EXPECT_EQ(device.dev.control->PixelConstants(21)[0], 0.0f);
    EXPECT_EQ(device.dev.control->PixelConstants(20)[0], 24.0f);

    cConstantBatcher vertex(eShaderStage::Vertex);
    // Packed bindings merge by the same rule: registers 4-5 and then 6, with data 8 floats on,
    // make one range of 3. The -1 binding adds nothing to it.
    vertex.UploadBinding(2 | (4 << 8), block);
    vertex.UploadBinding(1 | (6 << 8), block + 8);
    vertex.UploadBinding(-1, block + 12);
    vertex.Flush();
    EXPECT_EQ(device.Stats().vertexConstantSets, 1u);
    EXPECT_EQ(device.Stats().vertexConstantRegisters, 3u);
}

} // namespace
