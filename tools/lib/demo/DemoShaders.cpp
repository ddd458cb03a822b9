#include "demo/DemoShaders.h"

#include "shader/ShaderAssembler.h"

#include <cstdio>
#include <cstdlib>

namespace nrtools {

namespace {

// Row vectors: p M with the matrix's rows in c0..c3 (the renderer uploads its matrices as rows).
const char* const kSpriteVertex3 = R"(vs_3_0
.constant cmWorldViewProj c0 count=4 class=matrix_rows rows=4
.constant cmWorldView c4 count=4 class=matrix_rows rows=4
def c8, 1, 0, 0, 0
dcl_position v0
dcl_color v2
dcl_texcoord v3
dcl_texcoord2 v4
dcl_position o0
dcl_color o1
dcl_texcoord o2.xy
; the corner offset turned by the angle
sincos r1.xy, v4.z
mul r2.x, v4.x, r1.x
mad r2.x, -v4.y, r1.y, r2.x
mul r2.y, v4.x, r1.y
mad r2.y, v4.y, r1.x, r2.y
; the camera's right and up axes in the world
mov r3.x, c4.x
mov r3.y, c5.x
mov r3.z, c6.x
mov r4.x, c4.y
mov r4.y, c5.y
mov r4.z, c6.y
mad r5.xyz, r3.xyz, r2.x, v0.xyz
mad r5.xyz, r4.xyz, r2.y, r5.xyz
mul r0, r5.x, c0
mad r0, r5.y, c1, r0
mad r0, r5.z, c2, r0
add o0, r0, c3
mov o1, v2
mov o2.xy, v3.xy
)";

const char* const kSpriteVertex2 = R"(vs_2_0
.constant cmWorldViewProj c0 count=4 class=matrix_rows rows=4
.constant cmWorldView c4 count=4 class=matrix_rows rows=4
dcl_position v0
dcl_color v2
dcl_texcoord v3
dcl_texcoord2 v4
mov r3.x, c4.x
mov r3.y, c5.x
mov r3.z, c6.x
mov r4.x, c4.y
mov r4.y, c5.y
mov r4.z, c6.y
mad r5.xyz, r3.xyz, v4.x, v0.xyz
mad r5.xyz, r4.xyz, v4.y, r5.xyz
mul r0, r5.x, c0
mad r0, r5.y, c1, r0
mad r0, r5.z, c2, r0
add oPos, r0, c3
mov oD0, v2
mov oT0.xy, v3.xy
)";

const char* const kSpritePixel3 = R"(ps_3_0
.constant DIFFUSE_SAMPLER s0
dcl_color v0
dcl_texcoord v1.xy
dcl_2d s0
texld r0, v1, s0
mul oC0, r0, v0
)";

const char* const kSpritePixel2 = R"(ps_2_0
.constant DIFFUSE_SAMPLER s0
dcl v0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
mul r0, r0, v0
mov oC0, r0
)";

// The colour treatment: the quad's clip-space position and texture coordinates as given.
const char* const kScreenVertex3 = R"(vs_3_0
dcl_position v0
dcl_texcoord v1
dcl_position o0
dcl_texcoord o1.xy
mov o0, v0
mov o1.xy, v1.xy
)";

const char* const kScreenVertex2 = R"(vs_2_0
dcl_position v0
dcl_texcoord v1
mov oPos, v0
mov oT0.xy, v1.xy
)";

const char* const kCopyPixel3 = R"(ps_3_0
.constant VISUALTREATMENT_DIFFUSE_SAMPLER s0
def c0, 0, 0, 0, 1
dcl_texcoord v0.xy
dcl_2d s0
texld r0, v0, s0
mov r0.w, c0.w
mov oC0, r0
)";

const char* const kCopyPixel2 = R"(ps_2_0
.constant VISUALTREATMENT_DIFFUSE_SAMPLER s0
def c0, 0, 0, 0, 1
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
mov r0.w, c0.w
mov oC0, r0
)";

// The pause menu's: the picture moved towards cvVisualEffectFadeColour by
// cvVisualTreatmentParams2.y.
const char* const kFadePixel3 = R"(ps_3_0
.constant cvVisualEffectFadeColour c0
.constant cvVisualTreatmentParams2 c1
.constant VISUALTREATMENT_DIFFUSE_SAMPLER s0
def c2, 0, 0, 0, 1
dcl_texcoord v0.xy
dcl_2d s0
texld r0, v0, s0
lrp r1, c1.y, c0, r0
mov r1.w, c2.w
mov oC0, r1
)";

const char* const kFadePixel2 = R"(ps_2_0
.constant cvVisualEffectFadeColour c0
.constant cvVisualTreatmentParams2 c1
.constant VISUALTREATMENT_DIFFUSE_SAMPLER s0
def c2, 0, 0, 0, 1
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
lrp r1, c1.y, c0, r0
mov r1.w, c2.w
mov oC0, r1
)";

} // namespace

std::string DemoShaderSource(const std::string& effect, const std::string& entry, bool pixel, int model)
{
    if (effect == "rk3_particles" && (entry == "vs_main" || entry == "ps_main")) {
        if (pixel)
            return model >= 3 ? kSpritePixel3 : kSpritePixel2;
        return model >= 3 ? kSpriteVertex3 : kSpriteVertex2;
    }
    if (effect == "visualtreatment") {
        const bool m3 = model >= 3;
        if (!pixel && entry == "vs_screen")
            return m3 ? kScreenVertex3 : kScreenVertex2;
        if (pixel && entry == "ps_copy")
            return m3 ? kCopyPixel3 : kCopyPixel2;
        if (pixel && entry == "ps_fade")
            return m3 ? kFadePixel3 : kFadePixel2;
    }
    return "";
}

std::vector<uint8_t> DemoShaderProgram(const std::string& effect, const std::string& entry, bool pixel, int model)
{
    const std::string text = DemoShaderSource(effect, entry, pixel, model);
    if (text.empty())
        return {};
    AssembledShader shader;
    std::string error;
    if (!AssembleShader(text, shader, error)) {
        std::fprintf(stderr, "demo shader %s.%s (model %d): %s\n", effect.c_str(), entry.c_str(), model,
                     error.c_str());
        std::abort();
    }
    return shader.Blob();
}

std::vector<std::pair<std::string, std::string>> DemoShaderSamplers(const std::string& effect)
{
    if (effect == "rk3_particles")
        return {{"DIFFUSE_SAMPLER", "linear_wrap"}};
    if (effect == "visualtreatment")
        return {{"VISUALTREATMENT_DIFFUSE_SAMPLER", "clamp_linear"}};
    return {};
}

} // namespace nrtools
