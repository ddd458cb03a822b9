#include "demo/DemoShaders.h"

#include "shader/ShaderAssembler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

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
dcl_texcoord1 o3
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
add r0, r0, c3
mov o0, r0
mov o1, v2
mov o2.xy, v3.xy
mov o3, r0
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

// The skid marks' pixel: the texture times the vertex colour.
const char* const kDecalPixel3 = R"(ps_3_0
.constant DIFFUSE_SAMPLER s0
dcl_color v0
dcl_texcoord v1.xy
dcl_2d s0
texld r0, v1, s0
mul oC0, r0, v0
)";

// Soft sprites: where the scene in the depth texture (DEPTHBUFFER_SAMPLER, z / w of each pixel) lies
// less than 0.5 m behind the sprite, its alpha fades with that distance, to 0 where the sprite
// meets the scene. The distance in metres is w (z_s - z) / (1 - z_s), z and w the sprite's, z_s the
// scene's (exact for a far plane far beyond the near one). A texel of 0 (a stage with no texture)
// fades nothing.
const char* const kSpritePixel3 = R"(ps_3_0
.constant DIFFUSE_SAMPLER s0
.constant DEPTHBUFFER_SAMPLER s1
def c0, 0.5, -0.5, 1, 0.000001
def c1, 2, 0, 0, 0
dcl_color v0
dcl_texcoord v1.xy
dcl_texcoord1 v2
dcl_2d s0
dcl_2d s1
texld r0, v1, s0
mul r0, r0, v0
rcp r1.x, v2.w
mul r1.yzw, v2.xxyz, r1.x
mad r2.x, r1.y, c0.x, c0.x
mad r2.y, r1.z, c0.y, c0.x
mov r2.zw, c1.y
texld r3, r2, s1
add r4.x, r3.x, -r1.w
add r4.y, c0.z, -r3.x
max r4.y, r4.y, c0.w
rcp r4.y, r4.y
mul r4.x, r4.x, r4.y
mul r4.x, r4.x, v2.w
mul_sat r4.x, r4.x, c1.x
cmp r4.x, -r3.x, c0.z, r4.x
mul r0.w, r0.w, r4.x
mov oC0, r0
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

// The skid marks: the 24-byte vertex (position, colour, texture coordinates) through
// cmWorldViewProj; the pixel the texture times the vertex colour (its alpha the fade).
const char* const kDecalVertex3 = R"(vs_3_0
.constant cmWorldViewProj c0 count=4 class=matrix_rows rows=4
dcl_position v0
dcl_color v1
dcl_texcoord v2
dcl_position o0
dcl_color o1
dcl_texcoord o2.xy
mul r0, v0.x, c0
mad r0, v0.y, c1, r0
mad r0, v0.z, c2, r0
add o0, r0, c3
mov o1, v1
mov o2.xy, v2.xy
)";

const char* const kDecalVertex2 = R"(vs_2_0
.constant cmWorldViewProj c0 count=4 class=matrix_rows rows=4
dcl_position v0
dcl_color v1
dcl_texcoord v2
mul r0, v0.x, c0
mad r0, v0.y, c1, r0
mad r0, v0.z, c2, r0
add oPos, r0, c3
mov oD0, v1
mov oT0.xy, v2.xy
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

// The full treatment: the scene's picture with the blurred bright parts added at
// cvVisualTreatmentParams.x (the bloom), then moved towards cvVisualEffectFadeColour by
// cvVisualTreatmentParams2.y (the pause menu's fade), opaque.
std::string FullTreatmentPixel(int model)
{
    const bool m3 = model >= 3;
    std::string t = m3 ? "ps_3_0\n" : "ps_2_0\n";
    t += ".constant cvVisualTreatmentParams c0\n"
         ".constant cvVisualTreatmentParams2 c1\n"
         ".constant cvVisualEffectFadeColour c2\n"
         ".constant VISUALTREATMENT_DIFFUSE_SAMPLER s0\n"
         ".constant BLOOM_SAMPLER s1\n"
         "def c3, 0, 0, 0, 1\n";
    t += m3 ? "dcl_texcoord v0.xy\n" : "dcl t0.xy\n";
    t += "dcl_2d s0\ndcl_2d s1\n";
    const char* uv = m3 ? "v0" : "t0";
    t += std::string("texld r0, ") + uv + ", s0\n";
    t += std::string("texld r1, ") + uv + ", s1\n";
    t += "mad r0.xyz, r1.xyz, c0.x, r0.xyz\n"
         "min r0.xyz, r0.xyz, c3.w\n"
         "lrp r2, c1.y, c2, r0\n"
         "mov r2.w, c3.w\n"
         "mov oC0, r2\n";
    return t;
}

// The screen effect's passes over a full-screen quad (the treatment's vertex program), reading
// TEXTURE1_SAMPLER at the quad's coordinates plus the taps of cavSampleOffsetWeights:
//   "ps_downscale_bloom": the four corners of the 2 x 2 block the box offsets give (entries 0 and
//     1, two taps each), averaged; what lies above cvBlurParams.x is kept, times cvBlurParams.y.
//   "ps_blur13": the 13 taps of the diamond Gaussian, each its weight (w) times the texel at its
//     offset (x, y).
std::string ScreenEffectPixel(const std::string& entry, int model)
{
    const bool m3 = model >= 3;
    const char* uv = m3 ? "v0" : "t0";
    std::string t = m3 ? "ps_3_0\n" : "ps_2_0\n";
    t += ".constant cavSampleOffsetWeights c0 count=16\n";
    if (entry == "ps_downscale_bloom")
        t += ".constant cvBlurParams c16\n";
    t += ".constant TEXTURE1_SAMPLER s0\n"
         "def c17, 0.25, 0, 0, 1\n";
    t += m3 ? "dcl_texcoord v0.xy\n" : "dcl t0.xy\n";
    t += "dcl_2d s0\n";
    if (entry == "ps_downscale_bloom") {
        t += std::string("add r0.xy, ") + uv + ", c0.xy\ntexld r1, r0, s0\n";
        t += std::string("add r0.xy, ") + uv + ", c0.zw\ntexld r2, r0, s0\nadd r1, r1, r2\n";
        t += std::string("add r0.xy, ") + uv + ", c1.xy\ntexld r2, r0, s0\nadd r1, r1, r2\n";
        t += std::string("add r0.xy, ") + uv + ", c1.zw\ntexld r2, r0, s0\nadd r1, r1, r2\n";
        t += "mul r1, r1, c17.x\n"
             "add r1.xyz, r1.xyz, -c16.x\n"
             "max r1.xyz, r1.xyz, c17.y\n"
             "mul r1.xyz, r1.xyz, c16.y\n"
             "mov r1.w, c17.w\n"
             "mov oC0, r1\n";
        return t;
    }
    if (entry == "ps_downscale_2x2") {
        t += std::string("add r0.xy, ") + uv + ", c0.xy\ntexld r1, r0, s0\n";
        t += std::string("add r0.xy, ") + uv + ", c0.zw\ntexld r2, r0, s0\nadd r1, r1, r2\n";
        t += std::string("add r0.xy, ") + uv + ", c1.xy\ntexld r2, r0, s0\nadd r1, r1, r2\n";
        t += std::string("add r0.xy, ") + uv + ", c1.zw\ntexld r2, r0, s0\nadd r1, r1, r2\n";
        t += "mul r1, r1, c17.x\n"
             "mov r1.w, c17.w\n"
             "mov oC0, r1\n";
        return t;
    }
    if (entry == "ps_blur13") {
        t += "mov r1, c17.y\n";
        for (int k = 0; k < 13; ++k) {
            const std::string c = "c" + std::to_string(k);
            t += std::string("add r0.xy, ") + uv + ", " + c + ".xy\n";
            t += "texld r2, r0, s0\n";
            t += "mad r1, r2, " + c + ".w, r1\n";
        }
        t += "mov r1.w, c17.w\nmov oC0, r1\n";
        return t;
    }
    return "";
}

// The motion blur's composite: the picture (DIFFUSE_SAMPLER) moved towards the blurred picture
// (MOTIONBLUR_SAMPLER) by cvBlurParams.x x cvBlurParams.y, opaque.
std::string CompositeBlurPixel(int model)
{
    const bool m3 = model >= 3;
    const char* uv = m3 ? "v0" : "t0";
    std::string t = m3 ? "ps_3_0\n" : "ps_2_0\n";
    t += ".constant cvBlurParams c0\n"
         ".constant DIFFUSE_SAMPLER s0\n"
         ".constant MOTIONBLUR_SAMPLER s1\n"
         "def c1, 0, 0, 0, 1\n";
    t += m3 ? "dcl_texcoord v0.xy\n" : "dcl t0.xy\n";
    t += "dcl_2d s0\ndcl_2d s1\n";
    t += std::string("texld r0, ") + uv + ", s0\n";
    t += std::string("texld r1, ") + uv + ", s1\n";
    t += "mul r2.x, c0.x, c0.y\n"
         "lrp r3, r2.x, r1, r0\n"
         "mov r3.w, c1.w\n"
         "mov oC0, r3\n";
    return t;
}

// The motion blur's smear (the 32-byte quad vertex: clip-space position, the texture coordinates,
// the blur vector in texture units): the vertex program passes them on; the pixel program averages
// MOTIONBLUR_SAMPLER at eight steps from the pixel's coordinates to the coordinates plus the blur
// vector (0, 1/7, ... 1 of it), so the picture is drawn out along the vector that the quad's
// corners give (their vectors differ, so the smear radiates out of the picture's vanishing point).
constexpr int kMotionBlurTaps = 8;
std::string MotionBlurSource(bool pixel, int model)
{
    const bool m3 = model >= 3;
    if (!pixel) {
        if (m3)
            return "vs_3_0\ndcl_position v0\ndcl_texcoord v1\ndcl_texcoord1 v2\n"
                   "dcl_position o0\ndcl_texcoord o1.xy\ndcl_texcoord1 o2.xy\n"
                   "mov o0, v0\nmov o1.xy, v1.xy\nmov o2.xy, v2.xy\n";
        return "vs_2_0\ndcl_position v0\ndcl_texcoord v1\ndcl_texcoord1 v2\n"
               "mov oPos, v0\nmov oT0.xy, v1.xy\nmov oT1.xy, v2.xy\n";
    }
    const char* uv = m3 ? "v0" : "t0";
    const char* step = m3 ? "v1" : "t1";
    std::string t = m3 ? "ps_3_0\n" : "ps_2_0\n";
    t += ".constant MOTIONBLUR_SAMPLER s0\n";
    t += "def c0, 0, " + std::to_string(1.0 / (kMotionBlurTaps - 1)) + ", " + std::to_string(1.0 / kMotionBlurTaps) +
         ", 1\n";
    t += m3 ? "dcl_texcoord v0.xy\ndcl_texcoord1 v1.xy\n" : "dcl t0.xy\ndcl t1.xy\n";
    t += "dcl_2d s0\n";
    t += std::string("texld r1, ") + uv + ", s0\n";
    // r3.xy: one step of the vector.
    t += std::string("mul r3.xy, ") + step + ".xy, c0.y\n";
    t += std::string("mov r0.xy, ") + uv + ".xy\n";
    for (int k = 1; k < kMotionBlurTaps; ++k)
        t += "add r0.xy, r0.xy, r3.xy\ntexld r2, r0, s0\nadd r1, r1, r2\n";
    t += "mul r1, r1, c0.z\nmov r1.w, c0.w\nmov oC0, r1\n";
    return t;
}

// The mesh programs are written once with register placeholders and given each model's names:
// vertex outputs @POS, @COL (the vertex colour), @T0 (texture coordinates), @T1 (the lighting
// terms), @T2 (the place in the shadow map, declared by the program with @DCLT2); pixel inputs
// @COL, @T0, @T1, @T2.
std::string ForModel(const char* body, bool pixel, int model)
{
    struct Name {
        const char* key;
        const char* three;
        const char* two;
    };
    static const Name vertexNames[] = {{"@POS", "o0", "oPos"},     {"@COL", "o1", "oD0"}, {"@T0", "o2", "oT0"},
                                       {"@T1", "o3", "oT1"},       {"@T2", "o4", "oT2"},
                                       {"@DCLT2", "dcl_texcoord2 o4", ""}};
    static const Name pixelNames[] = {{"@COL", "v0", "v0"}, {"@T0", "v1", "t0"}, {"@T1", "v2", "t1"},
                                      {"@T2", "v3", "t2"},  {"@DCLT2", "dcl_texcoord2 v3", "dcl t2"}};
    std::string text = pixel ? (model >= 3 ? "ps_3_0\n" : "ps_2_0\n") : (model >= 3 ? "vs_3_0\n" : "vs_2_0\n");
    if (pixel)
        text += model >= 3 ? "dcl_color v0\ndcl_texcoord v1.xy\ndcl_texcoord1 v2\n" : "dcl v0\ndcl t0.xy\ndcl t1\n";
    else if (model >= 3)
        text += "dcl_position o0\ndcl_color o1\ndcl_texcoord o2.xy\ndcl_texcoord1 o3\n";
    text += body;
    for (const Name& n : pixel ? std::vector<Name>(std::begin(pixelNames), std::end(pixelNames))
                               : std::vector<Name>(std::begin(vertexNames), std::end(vertexNames))) {
        const std::string to = model >= 3 ? n.three : n.two;
        for (size_t at = text.find(n.key); at != std::string::npos; at = text.find(n.key, at + to.size()))
            text.replace(at, std::strlen(n.key), to);
    }
    return text;
}

// The mesh vertex layout (position, normal, colour, texture coordinates) and the position through
// cmWorldViewProj, shared by the mesh programs.
const char* const kMeshInputs = R"(dcl_position v0
dcl_normal v1
dcl_color v2
dcl_texcoord v3
mul r0, v0.x, c0
mad r0, v0.y, c1, r0
mad r0, v0.z, c2, r0
add @POS, r0, c3
mov @COL, v2
mov @T0.xy, v3.xy
)";

// World geometry: @T1.x = the sun's diffuse term max(n . cvLocalLightVec, 0), @T1.y = the fog,
// 1 - 2^(-d x cvFogValue.x) at the distance d from the eye.
const char* const kWorldVertex = R"(.constant cmWorldViewProj c0 count=4 class=matrix_rows rows=4
.constant cvLocalLightVec c4
.constant cvLocalEyePos c5
.constant cvFogValue c6
.constant cmWorldMat c8 count=4 class=matrix_rows rows=4
.constant cmCSMShadowMapWVP c12 count=12 class=matrix_rows rows=4 elements=3
.constant cvShadowParams c24
def c7, 0, 1, 0, 0
def c25, 0.5, -0.5, 0, 0
@DCLT2
)";
const char* const kWorldVertexTail = R"(dp3 r1.x, v1.xyz, c4.xyz
max r1.x, r1.x, c7.x
add r2.xyz, v0.xyz, -c5.xyz
dp3 r2.w, r2.xyz, r2.xyz
rsq r2.w, r2.w
rcp r2.w, r2.w
mul r2.w, r2.w, -c6.x
exp r2.w, r2.w
add r1.y, c7.y, -r2.w
mov r1.zw, c7.x
mov @T1, r1
mul r7, v0.x, c8
mad r7, v0.y, c9, r7
mad r7, v0.z, c10, r7
add r7, r7, c11
mul r8, r7.x, c12
mad r8, r7.y, c13, r8
mad r8, r7.z, c14, r8
add r8, r8, c15
mad r9.x, r8.x, c24.z, c24.z
mad r9.y, r8.y, c25.y, c25.x
mov r9.z, r8.z
slt r9.w, c7.x, c24.z
mov @T2, r9
)";
// Lit by the world's sun and ambient colours, then fogged towards cvFogColour. Where the shadow
// map holds something nearer the sun than the point (by more than a small bias) the sun's term is
// dimmed to 0.55 of its light.
const char* const kWorldPixel = R"(.constant cvWorldSunColour c0
.constant cvWorldAmbientColour c1
.constant cvFogColour c2
.constant DIFFUSE_SAMPLER s0
.constant SHADOWMAP_SAMPLER s1
def c3, 0.0005, 1, 0.55, 0
@DCLT2
dcl_2d s0
dcl_2d s1
texld r0, @T0, s0
mul r0, r0, @COL
texld r2, @T2, s1
add r3.x, r2.x, -@T2.z
add r3.x, r3.x, c3.x
cmp r3.x, r3.x, c3.y, c3.z
lrp r3.x, @T2.w, r3.x, c3.y
mul r3.x, r3.x, @T1.x
mad r1.xyz, c0.xyz, r3.x, c1.xyz
mul r0.xyz, r0.xyz, r1.xyz
lrp r0.xyz, @T1.y, c2.xyz, r0.xyz
mov oC0, r0
)";

// Skinned props and characters: the vertex placed by its two palette entries (the bone indices
// in BLENDINDICES, each 4 registers into camBlendMatrices) blended by its two BLENDWEIGHTs, in the
// skeleton's model space; then through cmWorldViewProj. @T1.x the sun's diffuse term on the
// skinned normal.
const char* const kSkinVertex = R"(.constant cmWorldViewProj c0 count=4 class=matrix_rows rows=4
.constant cvLocalLightVec c4
.constant camBlendMatrices c16 count=64 class=matrix_rows rows=4 elements=16
def c7, 0, 1, 0, 4
dcl_position v0
dcl_normal v1
dcl_color v2
dcl_texcoord v3
dcl_blendweight v4
dcl_blendindices v5
mul r0.xy, v5.xy, c7.w
mova a0.xy, r0.xy
mul r1, v0.x, c16[a0.x]
mad r1, v0.y, c17[a0.x], r1
mad r1, v0.z, c18[a0.x], r1
add r1, r1, c19[a0.x]
mul r2, v0.x, c16[a0.y]
mad r2, v0.y, c17[a0.y], r2
mad r2, v0.z, c18[a0.y], r2
add r2, r2, c19[a0.y]
mul r1, r1, v4.x
mad r1, r2, v4.y, r1
mul r3.xyz, v1.x, c16[a0.x].xyz
mad r3.xyz, v1.y, c17[a0.x].xyz, r3.xyz
mad r3.xyz, v1.z, c18[a0.x].xyz, r3.xyz
mul r4.xyz, v1.x, c16[a0.y].xyz
mad r4.xyz, v1.y, c17[a0.y].xyz, r4.xyz
mad r4.xyz, v1.z, c18[a0.y].xyz, r4.xyz
mul r3.xyz, r3.xyz, v4.x
mad r3.xyz, r4.xyz, v4.y, r3.xyz
mul r0, r1.x, c0
mad r0, r1.y, c1, r0
mad r0, r1.z, c2, r0
add @POS, r0, c3
mov @COL, v2
mov @T0.xy, v3.xy
dp3 r5.x, r3.xyz, r3.xyz
rsq r5.x, r5.x
mul r3.xyz, r3.xyz, r5.x
dp3 r6.x, r3.xyz, c4.xyz
max r6.x, r6.x, c7.x
mov r6.yzw, c7.x
mov @T1, r6
)";
// The texture times the vertex colour, lit by the world's sun and ambient colours.
const char* const kSkinPixel = R"(.constant cvWorldSunColour c0
.constant cvWorldAmbientColour c1
.constant DIFFUSE_SAMPLER s0
dcl_2d s0
texld r0, @T0, s0
mul r0, r0, @COL
mad r1.xyz, c0.xyz, @T1.x, c1.xyz
mul r0.xyz, r0.xyz, r1.xyz
mov oC0, r0
)";

// The car body: @T1.x the diffuse term, @T1.y a highlight (n . h)^16 with h halfway between the
// light and the direction to the eye. The light is the car's own (cmLocalDirection, the light
// setup's light the car render hands with the draw) while it has a colour (cmLocalColour), else the
// sun (cvLocalLightVec); @T1.z says which (1 the car's own).
const char* const kCarVertex = R"(.constant cmWorldViewProj c0 count=4 class=matrix_rows rows=4
.constant cvLocalLightVec c4
.constant cvLocalEyePos c5
.constant cmLocalDirection c6
.constant cmLocalColour c9
def c7, 0, 1, 0, 0
)";
// The car body's packed vertex (a solid's 32-byte vertex): position in tenths of its field range
// (x 10), texture coordinates in 32nds (x 32), the normal; no vertex colour (white). The position
// in r4 for the lighting terms.
const char* const kCarInputs = R"(dcl_position v0
dcl_normal v1
dcl_texcoord v3
def c8, 10, 32, 1, 0
mul r4.xyz, v0.xyz, c8.x
mov r4.w, c8.z
mul r0, r4.x, c0
mad r0, r4.y, c1, r0
mad r0, r4.z, c2, r0
add @POS, r0, c3
mov @COL, c8.z
mul @T0.xy, v3.xy, c8.y
)";
const char* const kCarVertexTail = R"(dp3 r5.x, c9.xyz, c9.xyz
slt r5.y, c7.x, r5.x
lrp r6.xyz, r5.y, c6.xyz, c4.xyz
dp3 r1.x, v1.xyz, r6.xyz
max r1.x, r1.x, c7.x
add r2.xyz, c5.xyz, -r4.xyz
dp3 r2.w, r2.xyz, r2.xyz
rsq r2.w, r2.w
mul r2.xyz, r2.xyz, r2.w
add r2.xyz, r2.xyz, r6.xyz
dp3 r2.w, r2.xyz, r2.xyz
rsq r2.w, r2.w
mul r2.xyz, r2.xyz, r2.w
dp3 r3.x, v1.xyz, r2.xyz
max r3.x, r3.x, c7.x
mul r3.x, r3.x, r3.x
mul r3.x, r3.x, r3.x
mul r3.x, r3.x, r3.x
mul r1.y, r3.x, r3.x
mov r1.z, r5.y
mov r1.w, c7.x
mov @T1, r1
)";
// Paint lit by the light's colour (the car's own, cmLocalColour, or the sun's, cvSHColour) and the
// world's ambient, the highlight added, the alpha the material's fade (cvSHColour.w).
const char* const kCarPixel = R"(.constant cvSHColour c0
.constant cvWorldAmbientColour c1
.constant cmLocalColour c3
.constant DIFFUSE_SAMPLER s0
def c2, 0.6, 0, 0, 0
dcl_2d s0
texld r0, @T0, s0
mul r0, r0, @COL
lrp r3.xyz, @T1.z, c3.xyz, c0.xyz
mad r1.xyz, r3.xyz, @T1.x, c1.xyz
mul r0.xyz, r0.xyz, r1.xyz
mul r2.xyz, r3.xyz, @T1.y
mad r0.xyz, r2.xyz, c2.x, r0.xyz
mul r0.w, r0.w, c0.w
mov oC0, r0
)";

// The car's shape in a shadow cascade: the packed position through cmWorldViewProj (the view's
// cascade matrix times the car's world matrix), and its depth from the sun (the clip z of the
// cascade's orthographic projection) as the colour the shadow map keeps.
const char* const kCarShadowVertex = R"(.constant cmWorldViewProj c0 count=4 class=matrix_rows rows=4
def c8, 10, 1, 0, 0
dcl_position v0
mul r4.xyz, v0.xyz, c8.x
mul r0, r4.x, c0
mad r0, r4.y, c1, r0
mad r0, r4.z, c2, r0
add r0, r0, c3
mov @POS, r0
mov @COL, c8.y
mov @T0.xy, c8.z
mov @T1, r0
)";
const char* const kCarShadowPixel = R"(mov r0, @T1.z
mov oC0, r0
)";

// The depth views' programs (the depth texture's passes of the world, the car and the skinned
// meshes): the position through cmWorldViewProj, its clip-space position passed on in @T1, and the
// pixel's depth z / w as the colour (the depth texture's R32F texel; 1.0, the farthest, where
// nothing was drawn).
const char* const kWorldDepthVertex = R"(.constant cmWorldViewProj c0 count=4 class=matrix_rows rows=4
def c8, 1, 0, 0, 0
dcl_position v0
mul r0, v0.x, c0
mad r0, v0.y, c1, r0
mad r0, v0.z, c2, r0
add r0, r0, c3
mov @POS, r0
mov @COL, c8.x
mov @T0.xy, c8.y
mov @T1, r0
)";
const char* const kSkinDepthVertex = R"(.constant cmWorldViewProj c0 count=4 class=matrix_rows rows=4
.constant camBlendMatrices c16 count=64 class=matrix_rows rows=4 elements=16
def c7, 0, 1, 0, 4
dcl_position v0
dcl_blendweight v4
dcl_blendindices v5
mul r0.xy, v5.xy, c7.w
mova a0.xy, r0.xy
mul r1, v0.x, c16[a0.x]
mad r1, v0.y, c17[a0.x], r1
mad r1, v0.z, c18[a0.x], r1
add r1, r1, c19[a0.x]
mul r2, v0.x, c16[a0.y]
mad r2, v0.y, c17[a0.y], r2
mad r2, v0.z, c18[a0.y], r2
add r2, r2, c19[a0.y]
mul r1, r1, v4.x
mad r1, r2, v4.y, r1
mul r0, r1.x, c0
mad r0, r1.y, c1, r0
mad r0, r1.z, c2, r0
add r0, r0, c3
mov @POS, r0
mov @COL, c7.y
mov @T0.xy, c7.x
mov @T1, r0
)";
const char* const kDepthPixel = R"(rcp r1.x, @T1.w
mul r0, @T1.z, r1.x
mov oC0, r0
)";

// The sky dome: the texture times the vertex colour, unlit.
const char* const kSkyVertex = R"(.constant cmWorldViewProj c0 count=4 class=matrix_rows rows=4
def c7, 0, 0, 0, 0
)";
const char* const kSkyVertexTail = R"(mov @T1, c7
)";
const char* const kSkyPixel = R"(.constant DIFFUSE_SAMPLER s0
dcl_2d s0
texld r0, @T0, s0
mul r0, r0, @COL
mov oC0, r0
)";

// The simple draw's records: the position (w included) through cmWorldViewProj, the vertex
// colour (four floats) and the coordinates passed on; the pixel is the colour, times
// SIMPLE_DIFFUSE_SAMPLER when textured, its alpha times OPACITY_SAMPLER's with a mask.
std::string SimpleDrawSource(const std::string& effect, bool pixel, int model)
{
    const bool textured = effect != "SimpleDraw_P_C";
    const bool masked = effect == "SimpleDraw_P_C_UVMask";
    const bool m3 = model >= 3;
    std::string t;
    if (!pixel) {
        t = m3 ? "vs_3_0\n" : "vs_2_0\n";
        t += ".constant cmWorldViewProj c0 count=4 class=matrix_rows rows=4\n";
        t += "dcl_position v0\ndcl_color v1\n";
        if (textured)
            t += "dcl_texcoord v2\n";
        if (masked)
            t += "dcl_texcoord1 v3\n";
        if (m3) {
            t += "dcl_position o0\ndcl_color o1\n";
            if (textured)
                t += "dcl_texcoord o2.xy\n";
            if (masked)
                t += "dcl_texcoord1 o3.xy\n";
        }
        t += "mul r0, v0.x, c0\nmad r0, v0.y, c1, r0\nmad r0, v0.z, c2, r0\nmad r0, v0.w, c3, r0\n";
        t += m3 ? "mov o0, r0\nmov o1, v1\n" : "mov oPos, r0\nmov oD0, v1\n";
        if (textured)
            t += m3 ? "mov o2.xy, v2.xy\n" : "mov oT0.xy, v2.xy\n";
        if (masked)
            t += m3 ? "mov o3.xy, v3.xy\n" : "mov oT1.xy, v3.xy\n";
        return t;
    }
    t = m3 ? "ps_3_0\n" : "ps_2_0\n";
    if (textured)
        t += ".constant SIMPLE_DIFFUSE_SAMPLER s0\n";
    if (masked)
        t += ".constant OPACITY_SAMPLER s1\n";
    t += m3 ? "dcl_color v0\n" : "dcl v0\n";
    if (textured)
        t += m3 ? "dcl_texcoord v1.xy\n" : "dcl t0.xy\n";
    if (masked)
        t += m3 ? "dcl_texcoord1 v2.xy\n" : "dcl t1.xy\n";
    if (!textured)
        return t + "mov oC0, v0\n";
    t += "dcl_2d s0\n";
    if (masked)
        t += "dcl_2d s1\n";
    t += m3 ? "texld r0, v1, s0\n" : "texld r0, t0, s0\n";
    t += "mul r0, r0, v0\n";
    if (masked) {
        t += m3 ? "texld r1, v2, s1\n" : "texld r1, t1, s1\n";
        t += "mul r0.w, r0.w, r1.w\n";
    }
    return t + "mov oC0, r0\n";
}

// The rear-view mirror's quad: the position as given (clip space), the colour word and the mirror
// texture's coordinates; the pixel is the mirror view's picture times the colour, its alpha the
// mask's times the colour's (the mask shapes the mirror's outline).
const char* const kMirrorVertex3 = R"(vs_3_0
def c0, 0, 0, 0, 1
dcl_position v0
dcl_color v1
dcl_texcoord v2
dcl_position o0
dcl_color o1
dcl_texcoord o2.xy
mov o0.xyz, v0.xyz
mov o0.w, c0.w
mov o1, v1
mov o2.xy, v2.xy
)";

const char* const kMirrorVertex2 = R"(vs_2_0
def c0, 0, 0, 0, 1
dcl_position v0
dcl_color v1
dcl_texcoord v2
mov oPos.xyz, v0.xyz
mov oPos.w, c0.w
mov oD0, v1
mov oT0.xy, v2.xy
)";

const char* const kMirrorPixel3 = R"(ps_3_0
.constant MISCMAP1_SAMPLER s0
.constant OPACITY_SAMPLER s1
dcl_color v0
dcl_texcoord v1.xy
dcl_2d s0
dcl_2d s1
texld r0, v1, s0
mul r0, r0, v0
texld r1, v1, s1
mul r0.w, r1.w, v0.w
mov oC0, r0
)";

const char* const kMirrorPixel2 = R"(ps_2_0
.constant MISCMAP1_SAMPLER s0
.constant OPACITY_SAMPLER s1
dcl v0
dcl t0.xy
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
mul r0, r0, v0
texld r1, t0, s1
mul r0.w, r1.w, v0.w
mov oC0, r0
)";

// The smoke balls: a template copy placed by its 64-byte instance record, whose rows 0..2 hold
// the scaled rotation, row 3 the position and the fourth column the colour. The constant-instanced
// program finds its record in cvInstanceArray by the copy number k the template carries in its
// colour's fourth byte (trunc(k x 256 / 60): k = floor(byte x 60 / 256 + 0.5), which recovers every
// k of 0..59); the hardware-instanced one reads it from the second stream (TEXCOORD4..7).
const char* const kSmokeConstants = R"(.constant cvInstanceArray c0 count=240
.constant cmInstanceVP c240 count=4 class=matrix_rows rows=4
.constant cvInstanceWorldSunColour c244
.constant cvInstanceWorldSunPosition c245
.constant cfSmokeLightInfluence c246
def c247, 59.765625, 0.5, 4, 1
dcl_position v0
dcl_color v1
dcl_texcoord v2
)";

const char* const kSmokeFromConstants = R"(mad r0.x, v1.w, c247.x, c247.y
frc r0.y, r0.x
add r0.x, r0.x, -r0.y
mul r0.x, r0.x, c247.z
mova a0.x, r0.x
mul r1.xyz, v0.x, c0[a0.x].xyz
mad r1.xyz, v0.y, c1[a0.x].xyz, r1.xyz
mad r1.xyz, v0.z, c2[a0.x].xyz, r1.xyz
add r1.xyz, r1.xyz, c3[a0.x].xyz
mov r3.x, c0[a0.x].w
mov r3.y, c1[a0.x].w
mov r3.z, c2[a0.x].w
mov r3.w, c3[a0.x].w
)";

const char* const kSmokeFromStream = R"(dcl_texcoord4 v4
dcl_texcoord5 v5
dcl_texcoord6 v6
dcl_texcoord7 v7
mul r1.xyz, v0.x, v4.xyz
mad r1.xyz, v0.y, v5.xyz, r1.xyz
mad r1.xyz, v0.z, v6.xyz, r1.xyz
add r1.xyz, r1.xyz, v7.xyz
mov r3.x, v4.w
mov r3.y, v5.w
mov r3.z, v6.w
mov r3.w, v7.w
)";

// Through the view-projection; the colour lit by the sun as far as the light influence says:
// rgb x (1 + influence x (sun - 1)).
const char* const kSmokeTail = R"(mul r2, r1.x, c240
mad r2, r1.y, c241, r2
mad r2, r1.z, c242, r2
add @POS, r2, c243
add r4.xyz, c244.xyz, -c247.w
mad r4.xyz, r4.xyz, c246.x, c247.w
mul r3.xyz, r3.xyz, r4.xyz
mov @COL, r3
mov @T0.xy, v2.xy
)";

std::string SmokeVertex(bool instanced, int model)
{
    return ForModel((std::string(kSmokeConstants) + (instanced ? kSmokeFromStream : kSmokeFromConstants) + kSmokeTail)
                        .c_str(),
                    false, model);
}

} // namespace

std::string DemoShaderSource(const std::string& effect, const std::string& entry, bool pixel, int model)
{
    if (effect == "rk3_particles" && (entry == "vs_main" || entry == "ps_main")) {
        if (pixel)
            return model >= 3 ? kSpritePixel3 : kSpritePixel2;
        return model >= 3 ? kSpriteVertex3 : kSpriteVertex2;
    }
    if (effect == "skin" && (entry == "vs_main" || entry == "ps_main"))
        return ForModel(pixel ? kSkinPixel : kSkinVertex, pixel, model);
    if ((effect == "world" || effect == "car" || effect == "skin") && entry == "ps_depth" && pixel)
        return ForModel(kDepthPixel, true, model);
    if (effect == "world" && entry == "vs_depth" && !pixel)
        return ForModel(kWorldDepthVertex, false, model);
    if (effect == "car" && entry == "vs_depth" && !pixel)
        return ForModel(kCarShadowVertex, false, model);
    if (effect == "skin" && entry == "vs_depth" && !pixel)
        return ForModel(kSkinDepthVertex, false, model);
    if (effect == "car" && (entry == "vs_shadow" || entry == "ps_shadow"))
        return ForModel(pixel ? kCarShadowPixel : kCarShadowVertex, pixel, model);
    if ((effect == "world" || effect == "car" || effect == "sky") && (entry == "vs_main" || entry == "ps_main")) {
        if (pixel)
            return ForModel(effect == "world" ? kWorldPixel : effect == "car" ? kCarPixel : kSkyPixel, true, model);
        const char* head = effect == "world" ? kWorldVertex : effect == "car" ? kCarVertex : kSkyVertex;
        const char* tail = effect == "world" ? kWorldVertexTail : effect == "car" ? kCarVertexTail : kSkyVertexTail;
        return ForModel((std::string(head) + (effect == "car" ? kCarInputs : kMeshInputs) + tail).c_str(), false,
                        model);
    }
    if ((effect == "SimpleDraw_P_C" || effect == "SimpleDraw_P_C_UV" || effect == "SimpleDraw_P_C_UVMask") &&
        (entry == "vs_main" || entry == "ps_main"))
        return SimpleDrawSource(effect, pixel, model);
    if (effect == "rvm" && (entry == "vs_main" || entry == "ps_main")) {
        if (pixel)
            return model >= 3 ? kMirrorPixel3 : kMirrorPixel2;
        return model >= 3 ? kMirrorVertex3 : kMirrorVertex2;
    }
    if (effect == "rk3_worlddecal" && (entry == "vs_main" || entry == "ps_main")) {
        if (pixel)
            return model >= 3 ? kDecalPixel3 : kSpritePixel2;
        return model >= 3 ? kDecalVertex3 : kDecalVertex2;
    }
    if (effect == "visualtreatment") {
        const bool m3 = model >= 3;
        if (!pixel && entry == "vs_screen")
            return m3 ? kScreenVertex3 : kScreenVertex2;
        if (pixel && entry == "ps_copy")
            return m3 ? kCopyPixel3 : kCopyPixel2;
        if (pixel && entry == "ps_fade")
            return m3 ? kFadePixel3 : kFadePixel2;
        if (pixel && entry == "ps_full")
            return FullTreatmentPixel(model);
    }
    if (effect == "screeneffect") {
        if (!pixel && entry == "vs_screen")
            return model >= 3 ? kScreenVertex3 : kScreenVertex2;
        if (pixel && entry == "ps_composite_blur")
            return CompositeBlurPixel(model);
        if (pixel)
            return ScreenEffectPixel(entry, model);
    }
    if (effect == "motionblur" && (entry == "vs_main" || entry == "ps_main"))
        return MotionBlurSource(pixel, model);
    if (effect == "rk3_smokegeo") {
        if (pixel && entry == "ps_main")
            return ForModel("mov oC0, @COL\n", true, model);
        if (!pixel && (entry == "vs_main" || entry == "vs_instanced"))
            return SmokeVertex(entry == "vs_instanced", model);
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
        return {{"DIFFUSE_SAMPLER", "linear_wrap"}, {"DEPTHBUFFER_SAMPLER", "screen_clamp"}};
    if (effect == "rk3_worlddecal")
        return {{"DIFFUSE_SAMPLER", "linear_wrap"}};
    if (effect == "visualtreatment")
        return {{"VISUALTREATMENT_DIFFUSE_SAMPLER", "clamp_linear"}, {"BLOOM_SAMPLER", "clamp_linear"}};
    if (effect == "screeneffect")
        return {{"TEXTURE1_SAMPLER", "clamp_linear"},
                {"DIFFUSE_SAMPLER", "clamp_linear"},
                {"MOTIONBLUR_SAMPLER", "clamp_linear"}};
    if (effect == "motionblur")
        return {{"MOTIONBLUR_SAMPLER", "clamp_linear"}};
    if (effect == "world")
        return {{"DIFFUSE_SAMPLER", "default"}, {"SHADOWMAP_SAMPLER", "screen_clamp"}};
    if (effect == "car" || effect == "sky" || effect == "skin")
        return {{"DIFFUSE_SAMPLER", "default"}};
    if (effect == "SimpleDraw_P_C_UV")
        return {{"SIMPLE_DIFFUSE_SAMPLER", "screen_clamp"}};
    if (effect == "SimpleDraw_P_C_UVMask")
        return {{"SIMPLE_DIFFUSE_SAMPLER", "screen_clamp"}, {"OPACITY_SAMPLER", "screen_clamp"}};
    if (effect == "rvm")
        return {{"MISCMAP1_SAMPLER", "screen_clamp"}, {"OPACITY_SAMPLER", "screen_clamp"}};
    return {};
}

} // namespace nrtools
