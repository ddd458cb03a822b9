// A vertex and a pixel shader of model 2 written as tokens, translated, linked and drawn: the
// pixel holds what Direct3D computes.
#include "glshader/GlShaderHarness.h"
#include "host/d3d9/gl/ShaderTokens.h"
#include "host/d3d9/gl/ShaderTranslator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace host::d3d9::gl;
using namespace host::d3d9::gl::shadertokens;

// Packs Direct3D 9 instruction and operand tokens by hand, then translates a vertex and a pixel
// shader, links them and compares one drawn pixel with arithmetic done in the test. The
// instruction length leaves out the opcode token itself, so it must equal the number of operand
// tokens that follow. The vertex shader passes its colour on unchanged and also as a texture
// coordinate with c4 added, and the pixel shader combines the two.
uint32_t PairIns(uint32_t op, uint32_t length) { return op | (length << 24); }
uint32_t PairDst(uint32_t type, uint32_t num, uint32_t mask = 15) { return 0x80000000u | RegisterBits(type) | num | (mask << 16); }
// A swizzle holds two bits per component with x lowest, so 0x1B (binary 00 01 10 11) reads w, z,
// y, x.
uint32_t PairSrc(uint32_t type, uint32_t num, uint32_t swizzle = kSwizzleIdentity, uint32_t mod = 0) {
    return 0x80000000u | RegisterBits(type) | num | (swizzle << 16) | (mod << 24);
}
// Copies the bit pattern, since def stores its values as raw IEEE floats; a numeric cast would
// turn 0.25 into 0.
uint32_t PairFloat(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

TEST(ShaderTranslatorPair, Model2PairDrawsWhatDirect3DComputes) {
    const std::vector<uint32_t> vs = {
        host::d3d9::D3DVS_VERSION(2, 0),
        PairIns(kOpDcl, 2), 0x80000000u | host::d3d9::D3DDECLUSAGE_POSITION, PairDst(kRegInput, 0),
        PairIns(kOpDcl, 2), 0x80000000u | host::d3d9::D3DDECLUSAGE_COLOR, PairDst(kRegInput, 1),
        PairIns(kOpMov, 2), PairDst(kRegRastOut, 0), PairSrc(kRegInput, 0),
        PairIns(kOpMov, 2), PairDst(kRegAttrOut, 0), PairSrc(kRegInput, 1),
        PairIns(kOpAdd, 3), PairDst(kRegOutput, 0), PairSrc(kRegInput, 1), PairSrc(kRegConst, 4),
        kEndToken};
    // The address register type doubles as the texture coordinate t0 in a pixel shader. The add
    // has mask 0x3, so r0.z and r0.w keep the product.
    const std::vector<uint32_t> ps = {
        host::d3d9::D3DPS_VERSION(2, 0),
        PairIns(kOpDef, 5), PairDst(kRegConst, 0), PairFloat(0.25f), PairFloat(0.5f), PairFloat(1.0f), PairFloat(2.0f),
        PairIns(kOpDcl, 2), 0x80000000u, PairDst(kRegInput, 0),
        PairIns(kOpDcl, 2), 0x80000000u, PairDst(kRegAddr, 0),
        PairIns(kOpMul, 3), PairDst(kRegTemp, 0), PairSrc(kRegInput, 0), PairSrc(kRegConst, 0),
        PairIns(kOpAdd, 3), PairDst(kRegTemp, 0, 0x3), PairSrc(kRegTemp, 0), PairSrc(kRegAddr, 0, 0x1B /* wzyx */),
        PairIns(kOpMov, 2), PairDst(kRegColorOut, 0), PairSrc(kRegTemp, 0),
        kEndToken};
    GlslShader v, p;
    std::string error;
    ASSERT_TRUE(TranslateShader(vs.data(), vs.size(), v, error)) << error;
    ASSERT_TRUE(TranslateShader(ps.data(), ps.size(), p, error)) << error;
    EXPECT_EQ(v.stage, ShaderStage::Vertex);
    EXPECT_EQ(p.stage, ShaderStage::Pixel);
    ASSERT_EQ(v.inputs.size(), 2u);
    EXPECT_EQ(v.inputs[0].usage, uint32_t(host::d3d9::D3DDECLUSAGE_POSITION));
    EXPECT_EQ(v.inputs[1].location, 1u);
    EXPECT_EQ(v.inputs[1].usage, uint32_t(host::d3d9::D3DDECLUSAGE_COLOR));
    EXPECT_EQ(p.renderTargets, 1u);
    EXPECT_FALSE(p.writesDepth);

    GLuint program = glshadertest::LinkProgram(v.source, p.source, error);
    ASSERT_NE(program, 0u) << error;
    glshadertest::GlFunctions& gl = *glshadertest::Gl();
    gl.UseProgram(program);
    const float c4[4] = {0.0f, 0.0f, 0.5f, 0.75f};
    gl.Uniform4fv(gl.GetUniformLocation(program, "vc[4]"), 1, c4);
    const std::vector<float> colour(16, 0.0f);
    std::vector<float> c(16);
    // All four vertices get the same colour, so interpolation cannot change it. The values lie
    // within 0 to 1, so clamping a model 2 colour would not alter them either.
    for (int i = 0; i < 4; ++i) {
        c[4 * i + 0] = 0.2f;
        c[4 * i + 1] = 0.4f;
        c[4 * i + 2] = 0.6f;
        c[4 * i + 3] = 0.8f;
    }
    std::vector<float> out = glshadertest::DrawAndRead(program, 1, 1, 0, {c});
    // r0 = v0 * (0.25, 0.5, 1, 2); r0.xy += t0.wz where t0 = v0 + (0, 0, 0.5, 0.75).
    EXPECT_NEAR(out[0], 0.2f * 0.25f + (0.8f + 0.75f), 1e-5);
    // t0.z is 0.6 + 0.5 = 1.1, and 0.4 * 0.5 + 1.1 = 1.3. A result above 1 needs a target that
    // does not clamp.
    EXPECT_NEAR(out[1], 0.4f * 0.5f + (0.6f + 0.5f), 1e-5);
    EXPECT_NEAR(out[2], 0.6f, 1e-5);
    EXPECT_NEAR(out[3], 1.6f, 1e-5);
    gl.DeleteProgram(program);
}

} // namespace
