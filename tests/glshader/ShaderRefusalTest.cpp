// Shaders the translator refuses, each with the message that names the instruction and its token
// offset (or what is wrong with the stream), and never a program.
#include "host/d3d9/gl/ShaderTokens.h"
#include "host/d3d9/gl/ShaderTranslator.h"
#include "shader/ShaderAssembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::d3d9::gl::GlslShader;
using host::d3d9::gl::TranslateShader;

// Feeds the translator token streams that must fail and compares the whole error text, so
// rewording a message breaks a test. Raw token vectors reach the first helper directly, while
// assembly text goes through the assembler and then the same helper. That helper fills the output
// source with a marker beforehand and expects it unchanged, so a refusal may not leave a
// half-written program behind. The last test enters through the call that takes the version
// separately from the code.
std::string RefusalOf(const std::vector<uint32_t>& tokens) {
    GlslShader out;
    out.source = "untouched";
    std::string error;
    EXPECT_FALSE(TranslateShader(tokens.data(), tokens.size(), out, error));
    EXPECT_EQ(out.source, "untouched");
    return error;
}

// The assembler has to accept the text, so the returned message comes from the translator and not
// from a syntax error. A failed assembly is reported but does not stop the helper.
std::string RefusalOfText(const std::string& text) {
    nrtools::AssembledShader shader;
    std::string error;
    EXPECT_TRUE(nrtools::AssembleShader(text, shader, error)) << error;
    return RefusalOf(shader.tokens);
}

TEST(ShaderRefusal, BrokenStreams) {
    const uint32_t ps3 = host::d3d9::D3DPS_VERSION(3, 0);
    EXPECT_EQ(RefusalOf({}), "empty shader: no version token");
    // The version is token 0, so the first instruction sits at token 1. The opcode is the low 16
    // bits, here 0x007F.
    EXPECT_EQ(RefusalOf({ps3, 0x0000007Fu, 0x0000FFFFu}), "unknown opcode 0x007F at token 1");
    // mov oC0, c0 with its source cut off.
    EXPECT_EQ(RefusalOf({ps3, 0x02000001u, 0x800F0800u}), "mov at token 1: the instruction runs past the end of the shader");
    // 0x02000001 is opcode 1 (mov) with an operand count of 2 in bits 24 to 27. Both operands are
    // present, so what remains to complain about is the absent 0x0000FFFF.
    EXPECT_EQ(RefusalOf({ps3, 0x02000001u, 0x800F0800u, 0xA0E40000u}), "the shader has no end token");
    // The same complete mov, except that bit 31 of the destination is clear (0x000F0800 instead of
    // 0x800F0800).
    EXPECT_EQ(RefusalOf({ps3, 0x02000001u, 0x000F0800u, 0xA0E40000u, 0x0000FFFFu}),
              "mov at token 1: an operand token lacks its parameter bit");
    // A comment token keeps its length above the 0xFFFE marker: 5 tokens are promised and 3
    // follow, the end token among them.
    EXPECT_EQ(RefusalOf({ps3, 0x0005FFFEu, 1, 2, 0x0000FFFFu}), "comment at token 1: runs past the end of the shader");
    EXPECT_EQ(RefusalOf({host::d3d9::D3DPS_VERSION(1, 4), 0x0000FFFFu}), "ps_1_4 is not a shader model this translator takes");
    EXPECT_EQ(RefusalOf({0x12345678u, 0x0000FFFFu}), "token 0 is not a shader version (0x12345678)");
    // texbem (a ps_1_x instruction) is known by number but not translated.
    EXPECT_EQ(RefusalOf({ps3, 0x00000043u, 0x0000FFFFu}), "unknown opcode 0x0043 at token 1");
}

TEST(ShaderRefusal, InstructionsThatCannotBeTranslated) {
    // Offsets count tokens, not lines. A dcl takes three (opcode, usage, register), so after the
    // version and two of them texld is at 1 + 3 + 3 = 7. Faults found for the shader as a whole,
    // such as an unclosed if or a cycle through two labels, carry no offset.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"ps_3_0\nmov r40, c0\nmov oC0, r0\n", "mov at token 1: r40 is out of range"},
        {"vs_3_0\nmov r0, c300\n", "mov at token 1: c300 is out of range"},
        {"ps_3_0\nmov oC0, c224\n", "mov at token 1: c224 is out of range"},
        {"ps_3_0\nmov oC4, c0\n", "mov at token 1: oC4 is out of range"},
        {"vs_2_0\ndcl_2d s0\n", "dcl at token 1: vertex sampler s0 is not available"},
        {"vs_3_0\ndcl_2d s0\ndcl_position v0\ntexld r0, v0, s0\n", "texld at token 7: a vertex shader samples only with texldl"},
        {"ps_3_0\ntexld r0, c0, s1\n", "texld at token 1: s1 is sampled without a dcl"},
        {"vs_3_0\nmov r0, v2\n", "mov at token 1: v2 is read without a dcl"},
        {"ps_3_0\nelse\n", "else at token 1: else without if"},
        {"ps_3_0\nif b0\nmov oC0, c0\n", "the shader ends inside a flow-control block"},
        {"ps_3_0\nrep i0\nendloop\n", "endloop at token 3: endloop without loop"},
        {"ps_3_0\nbreak\n", "break at token 1: break outside a loop"},
        {"ps_3_0\ncall l4\n", "call at token 1: l4 is called but never defined"},
        {"ps_3_0\nmov oC0, c[aL]\n", "mov at token 1: aL used outside a loop"},
        {"vs_3_0\ndsx r0, c0\n", "dsx at token 1: not available in a vertex shader"},
        {"ps_3_0\nif b0\nlabel l0\nendif\n", "label at token 3: a label inside a flow-control block"},
        {"vs_3_0\ndcl_tangent5 o3\n", "dcl at token 1: output usage 6 index 5 has no varying"},
        {"ps_3_0\nsetp_gt r0, c0, c1\n", "setp_gt at token 1: setp writes p0 only"},
        {"ps_3_0\nmov p0, c0\n", "mov at token 1: p0 is written only by setp"},
        {"ps_3_0\nmova a0.x, c0\n", "mova at token 1: not available in a pixel shader"},
        {"ps_3_0\ncall l1\nret\nlabel l1\ncall l2\nret\nlabel l2\ncall l1\nret\n", "l1 calls itself through other labels"},
        {"ps_3_0\nret\nlabel l1\ncall l1\nret\n", "call at token 4: l1 calls itself"},
    };
    for (const auto& k : cases) EXPECT_EQ(RefusalOfText(k.text), k.message) << k.text;
}

TEST(ShaderRefusal, BlobCodeWithoutItsVersionToken) {
    // The demo content's shaders hold only the end token: an empty program writing the defaults.
    const uint32_t end = 0x0000FFFFu;
    GlslShader out;
    std::string error;
    // The version is passed as an argument because the code is a lone end token, which could not
    // identify the stage itself.
    ASSERT_TRUE(host::d3d9::gl::TranslateShaderCode(host::d3d9::D3DPS_VERSION(2, 0), &end, 1, out, error)) << error;
    EXPECT_EQ(out.stage, host::d3d9::gl::ShaderStage::Pixel);
    // One render target is reported although no instruction writes a colour, because the default
    // write to oC0 counts.
    EXPECT_EQ(out.renderTargets, 1u);
    EXPECT_NE(out.source.find("oC0 = vec4(0.0);"), std::string::npos);
    // With the version token the code is taken as it stands; offsets count the version token.
    const uint32_t code[] = {host::d3d9::D3DVS_VERSION(2, 0), 0x0000007Fu, end};
    EXPECT_FALSE(host::d3d9::gl::TranslateShaderCode(host::d3d9::D3DVS_VERSION(2, 0), code, 3, out, error));
    EXPECT_EQ(error, "unknown opcode 0x007F at token 1");
    // Skipping the first element leaves the bad opcode at index 0 of the code, yet the message
    // still says token 1, as if the version stood in front.
    EXPECT_FALSE(host::d3d9::gl::TranslateShaderCode(host::d3d9::D3DVS_VERSION(2, 0), code + 1, 2, out, error));
    EXPECT_EQ(error, "unknown opcode 0x007F at token 1");
}

} // namespace
