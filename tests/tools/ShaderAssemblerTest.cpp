// The shader assembler: known instructions assemble to their Direct3D 9 tokens, the constant
// table directive reaches the renderer's reader (D3DXGetShaderConstantTable) through the blob, and
// bad text is refused with its line.
#include "shader/ShaderAssembler.h"

#include "host/d3d9/D3DX9.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A refused text fails the test here but does not stop it; the caller still gets whatever tokens
// there are and compares them.
std::vector<uint32_t> AsmTokens(const std::string& text) {
    nrtools::AssembledShader shader;
    std::string error;
    EXPECT_TRUE(nrtools::AssembleShader(text, shader, error)) << error;
    return shader.tokens;
}

// The reverse of AsmTokens: the text must be refused, and the message is returned for an exact
// comparison.
std::string AsmError(const std::string& text) {
    nrtools::AssembledShader shader;
    std::string error;
    EXPECT_FALSE(nrtools::AssembleShader(text, shader, error));
    return error;
}

TEST(ShaderAssembler, KnownInstructionsGiveTheirTokens) {
    // The first token is the version and 0x0000FFFF ends the code. From model 2 on, bits 24 to 27
    // of an instruction hold the number of tokens after it: mad is 0x04000004, opcode 4 with four
    // operands. In a destination 0xF in bits 16 to 19 writes xyzw, and in a source 0xE4 is the
    // plain .xyzw swizzle. m4x4 names only c4, the first of its four rows.
    EXPECT_EQ(AsmTokens("vs_2_0\ndcl_position v0\nmad r0, v0, c0, c1\nm4x4 oPos, r0, c4\n"),
              (std::vector<uint32_t>{0xFFFE0200u, 0x0200001Fu, 0x80000000u, 0x900F0000u, 0x04000004u, 0x800F0000u,
                                     0x90E40000u, 0xA0E40000u, 0xA0E40001u, 0x03000014u, 0xC00F0000u, 0x80E40000u,
                                     0xA0E40004u, 0x0000FFFFu}));
    // Model 1: no instruction lengths, relative addressing without an address token.
    EXPECT_EQ(AsmTokens("vs_1_1  ; the oldest model\ndcl_texcoord2 v3\nmov oT1.xy, c[a0.x + 4]  // relative\n"),
              (std::vector<uint32_t>{0xFFFE0101u, 0x0000001Fu, 0x80020005u, 0x900F0003u, 0x00000001u, 0xE0030001u,
                                     0xA0E42004u, 0x0000FFFFu}));
    // Modifiers go into the operand tokens. Centroid is the 4 in 0x90430001, beside the mask 3 for
    // .xy; _sat is the 1 in 0x801F0800; the negated absolute value is the 0xC in 0x8C000000, whose
    // swizzle byte 0 repeats x.
    EXPECT_EQ(AsmTokens("ps_3_0\ndcl_2d s0\ndcl_texcoord0_centroid v1.xy\ntexld r0, v1, s0\nmov_sat oC0, -r0_abs.x\n"),
              (std::vector<uint32_t>{0xFFFF0300u, 0x0200001Fu, 0x90000000u, 0xA00F0800u, 0x0200001Fu, 0x80000005u,
                                     0x90430001u, 0x03000042u, 0x800F0000u, 0x90E40001u, 0xA0E40800u, 0x02000001u,
                                     0x801F0800u, 0x8C000000u, 0x0000FFFFu}));
    // The b profile is told apart by minor version 1, and a version line alone is a complete
    // shader.
    EXPECT_EQ(AsmTokens("ps_2_b\n"), (std::vector<uint32_t>{0xFFFF0201u, 0x0000FFFFu}));
    // The floats of def are stored as their IEEE bits, -0.5 being 0xBF000000. Here c[a0.y + 2]
    // takes a second token for the address register, so mov has length 3. The comparison of if_gt
    // sits in bits 16 to 18. A predicated instruction sets bit 28 and puts the predicate token
    // right after the destination, which makes add four tokens long.
    EXPECT_EQ(AsmTokens("vs_2_0\ndef c3, 1, 0, -0.5, 2\nmov r1, c[a0.y + 2]\nif_gt c0.x, c1.y\n(p0.y) add r0.x, r1, c0\nendif\n"),
              (std::vector<uint32_t>{0xFFFE0200u, 0x05000051u, 0xA00F0003u, 0x3F800000u, 0x00000000u, 0xBF000000u,
                                     0x40000000u, 0x03000001u, 0x800F0001u, 0xA0E42002u, 0xB0550000u, 0x02010029u,
                                     0xA0000000u, 0xA0550001u, 0x14000002u, 0x80010000u, 0xB0551000u, 0x80E40001u,
                                     0xA0E40000u, 0x0000002Bu, 0x0000FFFFu}));
    // defi stores its integers as they are, so -1 is 0xFFFFFFFF. The ! on the predicate is the 0xD
    // in 0xBDAA1000. texldl counts four tokens for three operands because c[aL + 1] is followed by
    // a token for aL.
    EXPECT_EQ(AsmTokens("ps_3_0\ndefi i0, 3, -1, 2, 0\ndefb b1, true\nloop aL, i0\nbreak_pred !p0.z\nendloop\n"
                        "texldl r0, c[aL + 1], s2\ncallnz l1, b1\nret\nlabel l1\nret\n"),
              (std::vector<uint32_t>{0xFFFF0300u, 0x05000030u, 0xF00F0000u, 3u, 0xFFFFFFFFu, 2u, 0u, 0x0200002Fu,
                                     0xE00F0801u, 1u, 0x0200001Bu, 0xF0E40800u, 0xF0E40000u, 0x01000060u, 0xBDAA1000u,
                                     0x0000001Du, 0x0400005Fu, 0x800F0000u, 0xA0E42001u, 0xF0000800u, 0xA0E40802u,
                                     0x0200001Au, 0xA0E41001u, 0xE0E40801u, 0x0000001Cu, 0x0100001Eu, 0xA0E41001u,
                                     0x0000001Cu, 0x0000FFFFu}));
}

TEST(ShaderAssembler, ConstantTableReadsBackThroughTheRenderersReader) {
    nrtools::AssembledShader shader;
    std::string error;
    // Constants may be declared before or after the version line. Flags and Bones leave out most
    // attributes, so they also test what the assembler fills in.
    ASSERT_TRUE(nrtools::AssembleShader(".constant WorldViewProj c0 count=4 class=matrix_rows rows=4 columns=4\n"
                                        "vs_3_0\n.constant Flags b2\n.constant Bones c10 count=6 elements=6\n"
                                        ".constant EnvMap s1 type=samplercube\ndcl_position v0\nm4x4 r0, v0, c0\n",
                                        shader, error))
        << error;
    std::vector<uint8_t> blob = shader.Blob();
    ASSERT_EQ(blob.size() % 4, 0u);
    // The constant table reader takes a pointer to 32-bit words, so the bytes are copied into a
    // vector of words. The size check above makes sure that no tail is lost.
    std::vector<uint32_t> words(blob.size() / 4);
    std::memcpy(words.data(), blob.data(), blob.size());

    host::d3d9::ShaderBlob read;
    ASSERT_TRUE(host::d3d9::ReadShaderBlob(blob.data(), blob.size(), &read, &error)) << error;
    EXPECT_EQ(read.version, host::d3d9::D3DVS_VERSION(3, 0));
    // The blob carries the constant table as well, yet the code read back must be the assembler's
    // tokens unchanged.
    EXPECT_EQ(read.code, shader.tokens);

    host::d3d9::ID3DXConstantTable* table = nullptr;
    ASSERT_EQ(host::d3d9::D3DXGetShaderConstantTable(words.data(), &table), host::d3d9::D3D_OK);
    host::d3d9::D3DXCONSTANTTABLE_DESC desc;
    ASSERT_EQ(table->GetDesc(&desc), host::d3d9::D3D_OK);
    EXPECT_EQ(desc.Constants, 4u);
    EXPECT_EQ(desc.Version, host::d3d9::D3DVS_VERSION(3, 0));
    // Where the text gives no class or type, the register decides: b2 becomes a one-by-one BOOL
    // scalar, and c10 a FLOAT vector of 1 row and 4 columns. Bones has six elements of one
    // register each, WorldViewProj one element of four registers.
    const struct {
        const char* name;
        host::d3d9::D3DXREGISTER_SET set;
        unsigned index, count, rows, columns, elements;
        host::d3d9::D3DXPARAMETER_CLASS cls;
        host::d3d9::D3DXPARAMETER_TYPE type;
    } expected[] = {
        {"WorldViewProj", host::d3d9::D3DXRS_FLOAT4, 0, 4, 4, 4, 1, host::d3d9::D3DXPC_MATRIX_ROWS, host::d3d9::D3DXPT_FLOAT},
        {"Flags", host::d3d9::D3DXRS_BOOL, 2, 1, 1, 1, 1, host::d3d9::D3DXPC_SCALAR, host::d3d9::D3DXPT_BOOL},
        {"Bones", host::d3d9::D3DXRS_FLOAT4, 10, 6, 1, 4, 6, host::d3d9::D3DXPC_VECTOR, host::d3d9::D3DXPT_FLOAT},
        {"EnvMap", host::d3d9::D3DXRS_SAMPLER, 1, 1, 1, 1, 1, host::d3d9::D3DXPC_OBJECT, host::d3d9::D3DXPT_SAMPLERCUBE},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        host::d3d9::D3DXHANDLE handle = table->GetConstantByName(nullptr, e.name);
        ASSERT_NE(handle, nullptr);
        host::d3d9::D3DXCONSTANT_DESC c;
        // On entry count is the number of descriptions that fit at c, so it must be 1 before the
        // call.
        host::d3d9::UINT count = 1;
        ASSERT_EQ(table->GetConstantDesc(handle, &c, &count), host::d3d9::D3D_OK);
        EXPECT_EQ(c.RegisterSet, e.set);
        EXPECT_EQ(c.RegisterIndex, e.index);
        EXPECT_EQ(c.RegisterCount, e.count);
        EXPECT_EQ(c.Rows, e.rows);
        EXPECT_EQ(c.Columns, e.columns);
        EXPECT_EQ(c.Elements, e.elements);
        EXPECT_EQ(c.Class, e.cls);
        EXPECT_EQ(c.Type, e.type);
    }
    // The handles belong to the table, so it is released only after the last one has been used.
    table->Release();
}

TEST(ShaderAssembler, BadTextIsRefusedWithItsLine) {
    // Messages are compared whole, so a change of wording in the assembler has to be made here
    // too.
    EXPECT_EQ(AsmError("mov r0, c0\n"), "line 1: expected a version (vs_1_1, vs_2_0, vs_2_x, vs_3_0, ps_2_0, ps_2_x, ps_3_0), found \"mov r0, c0\"");
    // A text of nothing but comments has no line to blame, so this message carries no line number.
    EXPECT_EQ(AsmError("; nothing\n"), "the text has no version line (vs_3_0, ps_2_0, ...)");
    EXPECT_EQ(AsmError("ps_3_0\n\nfrob r0, c0\n"), "line 3: unknown instruction \"frob\"");
    EXPECT_EQ(AsmError("ps_3_0\nmov r0, q0\n"), "line 2: unknown register \"q0\"");
    EXPECT_EQ(AsmError("ps_3_0\nmov r0, c0.xq\n"), "line 2: bad swizzle \".xq\"");
    // A write mask must keep the order x, y, z, w, while a source swizzle may name components in
    // any order.
    EXPECT_EQ(AsmError("ps_3_0\nmov r0.yx, c0\n"), "line 2: bad write mask \".yx\"");
    // The count includes the destination: r0 and c0 are two of the three.
    EXPECT_EQ(AsmError("ps_3_0\nadd r0, c0\n"), "line 2: add needs 3 operands");
    EXPECT_EQ(AsmError("ps_3_0\ndef c0, 1, 2, x, 4\n"), "line 2: \"x\" is not a number");
    EXPECT_EQ(AsmError("ps_3_0\nmov r0, c[r1.x]\n"), "line 2: relative addressing by \"r1.x\" (a0 or aL)");
    // The loop register is accepted as an address in model 3, as the ps_3_0 case above shows, but
    // vs_1_1 has only a0.x.
    EXPECT_EQ(AsmError("vs_1_1\nmov r0, c[aL]\n"), "line 2: vs_1_1 addresses only by a0.x");
    EXPECT_EQ(AsmError("ps_3_0\n.constant X q3\n"), "line 2: a constant's register is c#, i#, b# or s#, not \"q3\"");
    EXPECT_EQ(AsmError("ps_3_0\n.constant X c3 class=blob\n"), "line 2: unknown constant class \"blob\"");
    // The comparison is part of the instruction's name, so a bare setp is refused even with the
    // right number of operands.
    EXPECT_EQ(AsmError("ps_3_0\nsetp r0, c0, c1\n"), "line 2: setp needs a comparison (setp_gt, ...)");
}

} // namespace
