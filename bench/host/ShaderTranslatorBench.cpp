// The OpenGL device's cost of creating a shader: our translation of Direct3D 9 byte code to GLSL
// against the driver's compile of the GLSL it gives (Mesa on the offscreen context), for three
// shaders of the kinds the renderer draws with (a model 1 vertex shader, a skinning vertex shader
// with a loop and relative addressing, a lit, fogged pixel shader with two textures).
#include <benchmark/benchmark.h>

#include "glshader/GlShaderHarness.h"
#include "host/d3d9/gl/ShaderTranslator.h"
#include "shader/ShaderAssembler.h"

#include <string>
#include <vector>

namespace {

const char* const kShaderTexts[] = {
    "vs_1_1\ndcl_position v0\ndcl_normal v1\ndcl_texcoord0 v2\nm4x4 oPos, v0, c0\ndp3 r0.x, v1, c4\nmax r0.x, r0.x, c5.x\n"
    "mul oD0, r0.x, c6\nmov oT0, v2\nmov a0.x, c7.x\nadd oT1, v2, c[a0.x + 8]\n",
    "vs_3_0\ndcl_position v0\ndcl_blendweight v1\ndcl_blendindices v2\ndcl_texcoord0 v3\ndcl_position o0\ndcl_texcoord0 o1\n"
    "dcl_fog o2\nmov r0, c4.x\nmova a0, v2\nloop aL, i0\nm4x3 r1.xyz, v0, c[a0.x + 16]\nmad r0.xyz, r1, v1.x, r0\nendloop\n"
    "mov r0.w, c4.y\nm4x4 r2, r0, c0\nmov o0, r2\nmov o1, v3\nmad o2, r2.z, c5.x, c5.y\n",
    "ps_3_0\ndcl_texcoord0 v0\ndcl_texcoord1 v1\ndcl_color0 v2\ndcl_2d s0\ndcl_cube s1\ndef c10, 0.5, 2, 0, 1\n"
    "texld r0, v0, s0\nnrm r1.xyz, v1\ntexld r2, r1, s1\ndp3_sat r3.x, r1, c0\nmad r0.rgb, r0, r3.x, c1\nlrp r0.rgb, c2.x, r2, r0\n"
    "mul r0, r0, v2\nif_gt r0.w, c10.x\nmul r0.rgb, r0, c10.y\nendif\nmov oC0, r0\n",
};

std::vector<std::vector<uint32_t>>& Shaders() {
    static std::vector<std::vector<uint32_t>> shaders = [] {
        std::vector<std::vector<uint32_t>> out;
        for (const char* text : kShaderTexts) {
            nrtools::AssembledShader shader;
            std::string error;
            if (!nrtools::AssembleShader(text, shader, error)) std::abort();
            out.push_back(shader.tokens);
        }
        return out;
    }();
    return shaders;
}

void BM_TranslateShader(benchmark::State& state) {
    const std::vector<uint32_t>& tokens = Shaders()[size_t(state.range(0))];
    for (auto _ : state) {
        host::d3d9::gl::GlslShader out;
        std::string error;
        bool ok = host::d3d9::gl::TranslateShader(tokens.data(), tokens.size(), out, error);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.source.data());
    }
}
BENCHMARK(BM_TranslateShader)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_GlCompileShader(benchmark::State& state) {
    glshadertest::GlFunctions* gl = glshadertest::Gl();
    if (!gl) {
        state.SkipWithError("no offscreen OpenGL context");
        return;
    }
    const std::vector<uint32_t>& tokens = Shaders()[size_t(state.range(0))];
    host::d3d9::gl::GlslShader out;
    std::string error;
    if (!host::d3d9::gl::TranslateShader(tokens.data(), tokens.size(), out, error)) std::abort();
    GLenum stage = out.stage == host::d3d9::gl::ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER;
    const char* source = out.source.c_str();
    for (auto _ : state) {
        GLuint shader = gl->CreateShader(stage);
        gl->ShaderSource(shader, 1, &source, nullptr);
        gl->CompileShader(shader);
        GLint ok = 0;
        gl->GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) state.SkipWithError("the GLSL does not compile");
        gl->DeleteShader(shader);
    }
}
BENCHMARK(BM_GlCompileShader)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace
