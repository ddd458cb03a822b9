// Damaged byte code: valid shaders with tokens changed, cut or inserted (a fixed random sequence)
// are either refused with a message or translated to GLSL that compiles; the translator never
// reads past the count it is given (the instrumented build watches) and never emits garbage.
#include "glshader/GlShaderHarness.h"
#include "host/d3d9/gl/ShaderTranslator.h"
#include "shader/ShaderAssembler.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// One text for each of vs_1_1, vs_2_0, vs_3_0, ps_2_0 and ps_3_0, packed with declarations,
// relative addressing, flow control and predicates so that a random edit can land in many kinds of
// token. They are translated and compiled but not drawn, so what they compute does not matter.
const char* const kMutationShaders[] = {
    "vs_1_1\ndcl_position v0\ndcl_color v1\nm4x4 oPos, v0, c0\nmov a0.x, c4.x\nmov oD0, c[a0.x + 5]\nexpp oT0, v1.x\n"
    "logp oT1, v1.y\nmov oFog, v1.z\nmov oPts, c4.y\n",
    "vs_2_0\ndcl_position v0\ndcl_texcoord0 v1\nmova a0.xy, v1\nloop aL, i0\nadd r0, r0, c[aL + 2]\nendloop\n"
    "sincos r1.xy, v1.x, c10, c11\nsgn r2, v1, r3, r4\nif b0\nmov oT0, r2\nelse\nmov oT0, r1\nendif\nm4x4 oPos, v0, c[a0.y + 8]\n",
    "vs_3_0\ndcl_position v0\ndcl_2d s0\ndcl_position o0\ndcl_texcoord0 o1\ndcl_color1 o2.xy\ndcl_psize o3\n"
    "texldl r0, v0, s0\nloop aL, i0\nrep i1\nmov o[aL], r0\nendrep\nmov o[aL + 1], c[aL]\nbreak_gt r0.x, c0.y\nendloop\n"
    "mov o0, v0\nsetp_lt p0, v0, c1\n(p0) mov o2.xy, c2\ncall l0\nret\nlabel l0\nnrm r1, v0\nret\n",
    "ps_2_0\ndef c0, 1, 0.5, 0, -1\ndcl v0\ndcl t0.xy\ndcl t1\ndcl_2d s0\ndcl_cube s1\ntexld r0, t0, s0\n"
    "texldp r1, t1, s1\ntexldb r2, t0, s0\ncmp r0, r1, r0, c0\ncnd r0, r2, r0, v0\ntexkill t1\nlrp r0, v0.x, r0, r1\n"
    "dp2add r0.x, r0, c0, c0.y\nmov_sat oC0, r0\n",
    "ps_3_0\ndcl_texcoord0 v0\ndcl_color0 v1.xy\ndcl_volume s2\ndcl vPos.xy\ndcl vFace\ndefi i0, 3, 0, 1, 0\n"
    "defb b1, true\ntexldd r0, v0, s2, v1, v0\ndsx r1, v0\ndsy r2, v0\nloop aL, i0\nadd r0, r0, v[aL]\nendloop\n"
    "if_pred p0.x\nmov r3, vPos\nendif\ncallnz l2, b1\nmov oC0, r0\nmov oC1, r1\nmov oDepth, r2.x\nret\n"
    "label l2\nsetp_ge p0.xy, vFace, c0\nrep i0\nbreak_pred p0.x\nendrep\nret\n",
};

TEST(ShaderMutation, DamagedByteCodeIsRefusedOrCompiles) {
    glshadertest::GlFunctions* gl = glshadertest::Gl();
    ASSERT_NE(gl, nullptr);
    // The standard fixes mt19937's output, and plain remainders are used rather than a
    // distribution, whose results may vary between libraries, so each run damages the same tokens.
    // An extra draw anywhere shifts all that follow.
    std::mt19937 random(20261229u);
    int accepted = 0, refused = 0;
    for (const char* text : kMutationShaders) {
        nrtools::AssembledShader shader;
        std::string error;
        ASSERT_TRUE(nrtools::AssembleShader(text, shader, error)) << error;
        host::d3d9::gl::GlslShader whole;
        // The undamaged shader has to translate first; otherwise the refusals counted below would
        // say nothing about the damage.
        ASSERT_TRUE(host::d3d9::gl::TranslateShader(shader.tokens.data(), shader.tokens.size(), whole, error)) << error;
        for (int round = 0; round < 100; ++round) {
            // A fresh copy, so damage does not pile up from round to round.
            std::vector<uint32_t> tokens = shader.tokens;
            int edits = 1 + int(random() % 3);
            for (int e = 0; e < edits && tokens.size() > 1; ++e) {
                // The position lies in 1..size-1, which leaves the version token at index 0 alone.
                // The loop's size test keeps the remainder from dividing by zero once a cut has
                // left a single token.
                size_t at = 1 + random() % (tokens.size() - 1);
                switch (random() % 6) {
                case 0: tokens[at] = uint32_t(random()); break;
                case 1: tokens[at] ^= 1u << (random() % 32); break;
                case 2: tokens[at] ^= 0x7u << 28; break;                   // register type
                case 3: tokens[at] ^= uint32_t(random() % 256) << 16; break; // swizzle / mask / length
                case 4: tokens.resize(at); break;                           // cut short
                // Inserting moves the rest up by one token, so an operand can end up where an
                // instruction is expected and the other way round.
                default: tokens.insert(tokens.begin() + long(at), uint32_t(random())); break;
                }
            }
            host::d3d9::gl::GlslShader out;
            if (!host::d3d9::gl::TranslateShader(tokens.data(), tokens.size(), out, error)) {
                EXPECT_FALSE(error.empty());
                ++refused;
                continue;
            }
            ++accepted;
            GLuint s = gl->CreateShader(out.stage == host::d3d9::gl::ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
            const char* source = out.source.c_str();
            gl->ShaderSource(s, 1, &source, nullptr);
            gl->CompileShader(s);
            GLint ok = 0;
            gl->GetShaderiv(s, GL_COMPILE_STATUS, &ok);
            if (!ok) {
                char log[2048] = {0};
                gl->GetShaderInfoLog(s, sizeof log - 1, nullptr, log);
                // Recorded without leaving the test, so the shader object is still deleted and the
                // later rounds run.
                ADD_FAILURE() << "accepted byte code gave GLSL that does not compile: " << log << "\n" << out.source;
            }
            gl->DeleteShader(s);
        }
    }
    // The sequence exercises both outcomes.
    EXPECT_GT(accepted, 10);
    // Of 500 rounds, five shaders with 100 each, both counts must pass a floor; a translator that
    // refused everything, or accepted nearly everything, would otherwise pass.
    EXPECT_GT(refused, 100);
}

} // namespace
