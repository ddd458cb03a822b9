// The pixel shader's texture reads of each sampler type and form, texkill, the outputs (oC1-oC3,
// oDepth), vPos, vFace, dsx/dsy and the pixel epilogue (alpha test and fog).
#include "glshader/GlShaderHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const char* const kPsPassVertex = "vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n";
// The position also as texture coordinate 0, so a pixel shader sees it interpolated.
const char* const kPsPositionVertex =
    "vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_texcoord0 o1\nmov o0, v0\nmov o1, v0\n";

// Pixels are counted from the bottom left, row by row: in a 2x2 target 1 is the bottom right and 2
// the top left. The vector must hold at least 4 * (pixel + 1) floats.
std::vector<float> First4(const std::vector<float>& v, size_t pixel = 0) {
    return std::vector<float>(v.begin() + long(4 * pixel), v.begin() + long(4 * pixel + 4));
}

// A 2x2 level-0 texture of texels (i, 10 + i, 20 + i, 30 + i) for texel i (rows from GL's first)
// and a 1x1 level 1 of (100, 101, 102, 103), on unit 0.
GLuint MakeMippedTexture() {
    glshadertest::GlFunctions& gl = *glshadertest::Gl();
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    std::vector<float> level0;
    // Column and row follow from the index: texel 1 is the right one of the first row, texel 2 the
    // left one of the second. The tens digit names the channel, so a swapped channel shows as well
    // as a wrong texel.
    for (int i = 0; i < 4; ++i) level0.insert(level0.end(), {float(i), 10.0f + float(i), 20.0f + float(i), 30.0f + float(i)});
    const float level1[4] = {100, 101, 102, 103};
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 2, 2, 0, GL_RGBA, GL_FLOAT, level0.data());
    gl.TexImage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, level1);
    // Nearest filtering within and between levels returns a stored texel unblended, so the test
    // can compare for equality.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1);
    return texture;
}

TEST(ShaderPixel, TextureReadsOfEachForm) {
    glshadertest::GlFunctions& gl = *glshadertest::Gl();
    GLuint texture = MakeMippedTexture();
    // c0 carries the coordinate or, in the texldb rows, the bias in w. texldp divides (0.5, 1.5)
    // by 2 to (0.25, 0.75), the left texel of the second row, which is texel 2. For texldd the
    // gradients span the whole texture per pixel, 2 texels, and log2(2) = 1 selects level 1.
    struct Read {
        const char* name;
        const char* text;
        float c0[4];
        std::vector<float> expected;
    } reads[] = {
        {"texld", "ps_2_0\ndcl_2d s0\ntexld r0, c0, s0\nmov oC0, r0\n", {0.75f, 0.25f, 0, 0}, {1, 11, 21, 31}},
        {"texldp divides by w", "ps_2_0\ndcl_2d s0\ntexldp r0, c0, s0\nmov oC0, r0\n", {0.5f, 1.5f, 0, 2}, {2, 12, 22, 32}},
        {"texldb biases by w",
         "ps_3_0\ndef c1, 0.5, 0.5, 0, 0\ndcl_texcoord0 v0\ndcl_2d s0\nmad r0.xy, v0, c1, c1\nmov r0.zw, c0\ntexldb oC0, r0, s0\n",
         {0, 0, 0, 1}, {100, 101, 102, 103}},
        {"texldb without a bias",
         "ps_3_0\ndef c1, 0.5, 0.5, 0, 0\ndcl_texcoord0 v0\ndcl_2d s0\nmad r0.xy, v0, c1, c1\nmov r0.zw, c0\ntexldb oC0, r0, s0\n",
         {0, 0, 0, 0}, {0, 10, 20, 30}},
        {"texldl takes w as the level", "ps_3_0\ndcl_2d s0\ntexldl oC0, c0, s0\n", {0.25f, 0.25f, 0, 1}, {100, 101, 102, 103}},
        {"texldl level 0", "ps_3_0\ndcl_2d s0\ntexldl oC0, c0, s0\n", {0.75f, 0.75f, 0, 0}, {3, 13, 23, 33}},
        {"texldd takes the gradients", "ps_3_0\ndef c1, 1, 0, 0, 0\ndef c2, 0, 1, 0, 0\ndcl_2d s0\ntexldd oC0, c0, s0, c1, c2\n",
         {0.25f, 0.25f, 0, 0}, {100, 101, 102, 103}},
        {"the sampler's swizzle", "ps_3_0\ndcl_2d s0\ntexld oC0, c0, s0.wzyx\n", {0.25f, 0.25f, 0, 0}, {30, 20, 10, 0}},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.name);
        std::string error;
        // The bias needs a level of detail: a 2x2 picture over the 2x2 texture.
        bool varying = std::string(r.text).find("dcl_texcoord0") != std::string::npos;
        // In the varying picture the pixel centres lie at -0.5 and 0.5, which the shader's c1 maps
        // to 0.25 and 0.75. That is one texel per pixel, so level 0 without a bias and level 1
        // with a bias of 1.
        GLuint program = glshadertest::BuildProgram(varying ? kPsPositionVertex : kPsPassVertex, r.text, error);
        ASSERT_NE(program, 0u) << error;
        glshadertest::SetVec4(program, "pc[0]", r.c0);
        EXPECT_EQ(First4(glshadertest::DrawAndRead(program, varying ? 2 : 1, varying ? 2 : 1)), r.expected);
        gl.DeleteProgram(program);
    }
    gl.BindTexture(GL_TEXTURE_2D, 0);
    (void)texture;
}

TEST(ShaderPixel, CubeAndVolumeSamplers) {
    glshadertest::GlFunctions& gl = *glshadertest::Gl();
    GLuint textures[2] = {0, 0};
    gl.GenTextures(2, textures);
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_CUBE_MAP, textures[0]);
    // GL numbers the faces +X, -X, +Y, -Y, +Z, -Z in consecutive enum values. All six are needed,
    // as a cube map lacking a face is incomplete and does not return its texels.
    for (int face = 0; face < 6; ++face) {
        const float texel[4] = {float(face), 0, 0, 1};
        gl.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(face), 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, texel);
    }
    // The default minifying filter wants mipmaps, and a texture with level 0 alone would be
    // incomplete under it.
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.ActiveTexture(GL_TEXTURE2);
    gl.BindTexture(GL_TEXTURE_3D, textures[1]);
    // Two slices of one texel each, marked 5 and 6 in red; their centres lie at depths 0.25 and
    // 0.75, the z values the cases use.
    const float slices[8] = {5, 0, 0, 1, 6, 0, 0, 1};
    gl.TexImage3D(GL_TEXTURE_3D, 0, GL_RGBA32F, 1, 1, 2, 0, GL_RGBA, GL_FLOAT, slices);
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    std::string error;
    GLuint program = glshadertest::BuildProgram(
        kPsPassVertex, "ps_3_0\ndcl_cube s1\ndcl_volume s2\ntexld r0, c0, s1\ntexld r1, c1, s2\nmov r0.y, r1.x\nmov oC0, r0\n", error);
    ASSERT_NE(program, 0u) << error;
    // The component with the largest magnitude and its sign choose the face: (0.1, -1, 0.2) points
    // along -Y, face 3, and (0.1, 0.3, -1) along -Z, face 5.
    const struct {
        float dir[4], volume[4];
        float face, slice;
    } cases[] = {{{1, 0.2f, 0.1f, 0}, {0.5f, 0.5f, 0.25f, 0}, 0, 5},
                 {{0.1f, -1, 0.2f, 0}, {0.5f, 0.5f, 0.75f, 0}, 3, 6},
                 {{0.1f, 0.3f, -1, 0}, {0.5f, 0.5f, 0.75f, 0}, 5, 6}};
    for (const auto& k : cases) {
        glshadertest::SetVec4(program, "pc[0]", k.dir);
        glshadertest::SetVec4(program, "pc[1]", k.volume);
        std::vector<float> out = glshadertest::DrawAndRead(program, 1, 1);
        EXPECT_EQ(out[0], k.face);
        EXPECT_EQ(out[1], k.slice);
    }
    gl.DeleteProgram(program);
    // The active unit is context state that outlives the test, and the tests share one context, so
    // it goes back to unit 0.
    gl.ActiveTexture(GL_TEXTURE0);
}

TEST(ShaderPixel, TexkillDiscardsPixelsBelowZero) {
    std::string error;
    // The position doubles as the coordinate, so in the 2x1 target x is -0.5 in pixel 0 and 0.5 in
    // pixel 1.
    GLuint program = glshadertest::BuildProgram(
        kPsPositionVertex, "ps_3_0\ndcl_texcoord0 v0\ndef c0, 1, 2, 3, 4\nmov r0, v0\ntexkill r0\nmov oC0, c0\n", error);
    ASSERT_NE(program, 0u) << error;
    // Pixel 0 of a 2x1 row has x < 0 in its coordinate (and y = 0 everywhere: the row's centre).
    std::vector<float> out = glshadertest::DrawAndRead(program, 2, 1);
    // -7 is the background expected where no pixel was written; the shader's own colour is 1 to 4,
    // so the two cannot be confused.
    EXPECT_EQ(First4(out, 0), (std::vector<float>{-7, -7, -7, -7}));
    // A coordinate of exactly 0, as y is here, does not discard the pixel.
    EXPECT_EQ(First4(out, 1), (std::vector<float>{1, 2, 3, 4}));
    glshadertest::Gl()->DeleteProgram(program);
}

TEST(ShaderPixel, RenderTargetsAndDepthOutput) {
    glshadertest::GlFunctions& gl = *glshadertest::Gl();
    std::string error;
    GLuint program = glshadertest::BuildProgram(
        kPsPassVertex,
        "ps_3_0\ndef c0, 1, 2, 3, 4\ndef c1, 0.375, 0, 0, 0\nmov oC0, c0\nmov oC1, c0.y\nmov oC2, c0.z\nmov oC3, c0.w\n"
        "mov oDepth, c1.x\n",
        error);
    ASSERT_NE(program, 0u) << error;
    // GL writes depth only while the depth test is enabled; GL_ALWAYS then lets the pixel through
    // whatever the buffer holds.
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_ALWAYS);
    std::vector<float> out = glshadertest::DrawAndRead(program, 1, 1, 0);
    float depth = 0;
    gl.ReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    gl.Disable(GL_DEPTH_TEST);
    EXPECT_EQ(First4(out), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_FLOAT_EQ(depth, 0.375f);
    // oC1 to oC3 each hold one component of c0 = (1, 2, 3, 4) in all channels, so attachment n
    // must read n + 1. The shader is drawn again for each, as a call reads one attachment back.
    for (int target = 1; target < 4; ++target)
        EXPECT_EQ(glshadertest::DrawAndRead(program, 1, 1, target)[0], float(target + 1)) << "oC" << target;
    gl.DeleteProgram(program);
}

TEST(ShaderPixel, PixelPositionFaceAndDerivatives) {
    glshadertest::GlFunctions& gl = *glshadertest::Gl();
    std::string error;
    // One pixel carries all the results: vPos in x and y, the face choice in z, and both
    // derivatives in w as (dsx + dsy) * 10 + dsy. The coordinate grows by 1 per pixel, so a dsy of
    // 1 gives 21 and a dsy of -1 gives -1.
    GLuint program = glshadertest::BuildProgram(
        kPsPositionVertex,
        "ps_3_0\ndcl vPos.xy\ndcl vFace\ndcl_texcoord0 v0\nmov r0.xy, vPos\ncmp r0.z, vFace, c0.x, c0.y\n"
        "dsx r1, v0\ndsy r2, v0\nadd r0.w, r1.x, r2.y\nmul r0.w, r0.w, c0.z\nadd r0.w, r0.w, r2.y\nmov oC0, r0\n",
        error);
    ASSERT_NE(program, 0u) << error;
    const float c0[4] = {5, 6, 10, 0};
    glshadertest::SetVec4(program, "pc[0]", c0);
    // y-flipped target: vPos is GL's window position less the half pixel, dsy is dFdy.
    std::vector<float> out = glshadertest::DrawAndRead(program, 2, 2);
    EXPECT_EQ(First4(out, 1), (std::vector<float>{1, 0, 5, 21}));
    EXPECT_EQ(First4(out, 2), (std::vector<float>{0, 1, 5, 21}));
    // Upright picture of height 2: Direct3D's y runs down.
    const float upright[4] = {1, 2, 0, 0};
    glshadertest::SetVec4(program, "nr_ScreenFixup", upright);
    out = glshadertest::DrawAndRead(program, 2, 2);
    // The bottom row, GL's 0, now reads y = 1 and the top row 0, and dsy turns to -1 with them.
    // The face choice is expected to stay at 5.
    EXPECT_EQ(First4(out, 1), (std::vector<float>{1, 1, 5, -1}));
    EXPECT_EQ(First4(out, 2), (std::vector<float>{0, 0, 5, -1}));
    gl.DeleteProgram(program);
}

TEST(ShaderPixel, AlphaTestComparesEightBitAlpha) {
    std::string error;
    GLuint program = glshadertest::BuildProgram(kPsPassVertex, "ps_2_0\nmov oC0, c0\n", error);
    ASSERT_NE(program, 0u) << error;
    // The reference comes as a fraction of 255 while alpha counts as 8 bits in the comparison: 0.5
    // * 255 = 127.5 becomes 128 and so equals 128 / 255, though as floats the two differ.
    const struct {
        int func;
        float alpha, ref;
        bool drawn;
    } cases[] = {
        {0, 0.0f, 1.0f, true},            // off
        {5, 0.5f, 128 / 255.0f, false},   // greater: 128 > 128 fails
        {5, 0.51f, 128 / 255.0f, true},   // 130 > 128
        {3, 0.5f, 128 / 255.0f, true},    // equal: 0.5 is 128 as 8 bits
        {1, 1.0f, 0.0f, false},           // never
        {8, 0.0f, 1.0f, true},            // always
        {2, 0.2f, 0.5f, true},            // less
        {7, 0.2f, 0.5f, false},           // greater or equal
    };
    for (const auto& k : cases) {
        const float colour[4] = {0.25f, 0.5f, 0.75f, k.alpha};
        glshadertest::SetVec4(program, "pc[0]", colour);
        glshadertest::SetInt(program, "nr_AlphaFunc", k.func);
        glshadertest::SetFloat(program, "nr_AlphaRef", k.ref);
        std::vector<float> out = glshadertest::DrawAndRead(program, 1, 1);
        // 0.25 is exact in float, so equality with the red written tells whether the pixel was
        // drawn; a discarded one keeps the background.
        EXPECT_EQ(out[0] == 0.25f, k.drawn) << "function " << k.func << " alpha " << k.alpha;
    }
    glshadertest::Gl()->DeleteProgram(program);
}

TEST(ShaderPixel, FogFromDepthAndFromTheVertexShader) {
    glshadertest::GlFunctions& gl = *glshadertest::Gl();
    std::string error;
    // Depth 0.5 in Direct3D's range (the fix-up's depth map on), fog output 0.25.
    GLuint program = glshadertest::BuildProgram(
        "vs_2_0\ndef c0, 1, 1, 0, 1\ndef c1, 0, 0, 0.5, 0\ndef c2, 0.25, 0, 0, 0\ndcl_position v0\nmad oPos, v0, c0, c1\n"
        "mov oFog, c2.x\n",
        "ps_2_0\ndef c0, 1, 1, 1, 1\nmov oC0, c0\n", error);
    ASSERT_NE(program, 0u) << error;
    const float fixup[4] = {1, 0, 0, 0};
    glshadertest::SetVec4(program, "nr_PosFixup", fixup);
    // With black fog over a white pixel the blend leaves the fog factor itself in red.
    const float fogColour[4] = {0, 0, 0, 0};
    glshadertest::SetVec4(program, "nr_FogColor", fogColour);
    // Mode 3 is linear, (end - depth) / (end - start): (0.75 - 0.5) / 0.5 = 0.5. Modes 1 and 2 are
    // exp(-d) and exp(-d * d) with d = density * depth = 2 * 0.5 = 1, so both give exp(-1). The
    // first row, with fog off, must ignore the vertex shader's 0.25.
    const struct {
        int mode;
        bool vertex;
        float params[4];
        float factor;
    } cases[] = {
        {0, false, {0, 1, 0, 0}, 1.0f},
        {3, false, {0, 1, 0, 0}, 0.5f},
        {3, false, {0.25f, 0.75f, 0, 0}, 0.5f},
        {1, false, {0, 0, 2, 0}, std::exp(-1.0f)},
        {2, false, {0, 0, 2, 0}, std::exp(-1.0f)},
        {0, true, {0, 0, 0, 0}, 0.25f},
    };
    for (const auto& k : cases) {
        glshadertest::SetInt(program, "nr_FogMode", k.mode);
        glshadertest::SetInt(program, "nr_FogVertex", k.vertex ? 1 : 0);
        glshadertest::SetVec4(program, "nr_FogParams", k.params);
        std::vector<float> out = glshadertest::DrawAndRead(program, 1, 1);
        EXPECT_NEAR(out[0], k.factor, 1e-5) << "mode " << k.mode;
        // Fog blends colour alone; the fog colour's alpha of 0 must not reach the output.
        EXPECT_EQ(out[3], 1.0f);
    }
    gl.DeleteProgram(program);
}

} // namespace

namespace {

// A program's output on a 2x2 target with the epilogue's states given: through the uniforms
// (`uniforms`) or only those a variant keeps (the alpha test's function and reference, the fog's
// range and colour).
std::vector<float> DrawWithStates(GLuint program, bool uniforms, int alphaFunc, int fogMode, bool fogVertex, bool srgbWrite,
                                  int srgbTextures) {
    glshadertest::GlFunctions& gl = *glshadertest::Gl();
    // The general program and a variant exist side by side, and the setters write to the bound
    // one, so the binding comes first.
    gl.UseProgram(program);
    const float fixup[4] = {1, 0, 0, 0};
    glshadertest::SetVec4(program, "nr_PosFixup", fixup);
    const float tint[4] = {0.5f, 0.75f, 1.0f, 0.5f};
    glshadertest::SetVec4(program, "pc[0]", tint);
    const float fogColour[4] = {0.125f, 0.25f, 0.375f, 0};
    glshadertest::SetVec4(program, "nr_FogColor", fogColour);
    const float fogParams[4] = {0.25f, 0.75f, 1.5f, 0};
    glshadertest::SetVec4(program, "nr_FogParams", fogParams);
    // Set for both kinds of program, since a variant fixes only whether the test runs. Without
    // sRGB decoding the shader's alpha is 1.5 times the texel's: 0.02 gives 0.03 and the other
    // three are at least 0.6, so against 0.5 function 5 drops one pixel and function 2 drops the
    // other three.
    glshadertest::SetInt(program, "nr_AlphaFunc", alphaFunc);
    glshadertest::SetFloat(program, "nr_AlphaRef", 0.5f);
    // A variant has these built in, so they are left unset for it; one that still read them would
    // find zero, draw without the state and fail the comparison.
    if (uniforms) {
        glshadertest::SetInt(program, "nr_FogMode", fogMode);
        glshadertest::SetInt(program, "nr_FogVertex", fogVertex ? 1 : 0);
        glshadertest::SetInt(program, "nr_SrgbWrite", srgbWrite ? 1 : 0);
        glshadertest::SetInt(program, "nr_SrgbTextures", srgbTextures);
    }
    return glshadertest::DrawAndRead(program, 2, 2);
}

} // namespace

// A pixel shader's variant with the epilogue's states fixed draws the same pixels as the shader
// given those states through its uniforms, for every state the variants fix: the alpha test on or
// off, each fog mode and vertex fog, the sRGB write and each sampler's sRGB decoding.
TEST(ShaderPixel, EpilogueVariantsDrawWhatTheUniformsDraw) {
    glshadertest::GlFunctions& gl = *glshadertest::Gl();
    // Texels across 0..1 (the sRGB curve's both pieces), alpha below and above the reference.
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    const std::vector<float> texels = {0.02f, 0.3f, 0.6f, 0.9f, 0.9f, 0.6f, 0.3f, 0.02f,
                                       0.5f,  0.01f, 1.0f, 0.7f, 0.25f, 0.75f, 0.125f, 0.4f};
    // Both samplers see one texture, yet the shader scales s0's read by c0 and adds s1's unscaled,
    // so decoding one is not mistaken for decoding the other.
    for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
        gl.ActiveTexture(unit);
        gl.BindTexture(GL_TEXTURE_2D, texture);
    }
    // Unit 1 is still active and has the texture bound, so the upload and the parameters reach the
    // one object both units share.
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 2, 2, 0, GL_RGBA, GL_FLOAT, texels.data());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    // Depth 0.5 (for table fog), the fog factor 0.625 from the vertex shader, texture coordinates
    // reaching each of the four texels.
    const char* const vertex =
        "vs_2_0\ndef c0, 1, 1, 0, 1\ndef c1, 0, 0, 0.5, 0\ndef c2, 0.625, 0.5, 0, 0\ndcl_position v0\n"
        "mad oPos, v0, c0, c1\nmov oFog, c2.x\nmad oT0, v0, c2.y, c2.y\n";
    const char* const pixel = "ps_2_0\ndcl t0.xy\ndcl_2d s0\ndcl_2d s1\ntexld r0, t0, s0\ntexld r1, t0, s1\n"
                              "mad r0, r0, c0, r1\nmov oC0, r0\n";
    std::string error;
    GLuint general = glshadertest::BuildProgram(vertex, pixel, error);
    ASSERT_NE(general, 0u) << error;
    const struct {
        int alphaFunc, fogMode;
        bool fogVertex, srgbWrite;
        int srgbTextures;
    } cases[] = {
        {0, 0, false, false, 0}, {5, 0, false, false, 0}, {2, 0, false, false, 0}, {0, 1, false, false, 0},
        {0, 2, false, false, 0}, {0, 3, false, false, 0}, {0, 0, true, false, 0},  {0, 0, false, true, 0},
        {0, 0, false, false, 1}, {0, 0, false, false, 2}, {0, 0, false, false, 3}, {7, 3, false, true, 3},
        {5, 0, true, true, 2},
    };
    // The uniform path's pictures in table order; entry 0, with every state off, is the baseline
    // for the check after the loop.
    std::vector<std::vector<float>> seen;
    for (const auto& k : cases) {
        host::d3d9::gl::PixelEpilogueStates states;
        // Only on or off is fixed, so the rows with functions 5 and 2 alone lead to the same
        // states and differ through nr_AlphaFunc.
        states.alphaTest = k.alphaFunc != 0;
        states.fogMode = uint32_t(k.fogMode);
        states.fogVertex = k.fogVertex;
        states.srgbWrite = k.srgbWrite;
        states.srgbTextures = uint32_t(k.srgbTextures);
        GLuint variant = glshadertest::BuildProgram(vertex, pixel, error, &states);
        ASSERT_NE(variant, 0u) << error;
        const std::vector<float> want =
            DrawWithStates(general, true, k.alphaFunc, k.fogMode, k.fogVertex, k.srgbWrite, k.srgbTextures);
        const std::vector<float> got =
            DrawWithStates(variant, false, k.alphaFunc, k.fogMode, k.fogVertex, k.srgbWrite, k.srgbTextures);
        // The pixels must match exactly; there is no tolerance for a variant that reaches nearly
        // the same value by another route.
        EXPECT_EQ(got, want) << "alpha function " << k.alphaFunc << ", fog mode " << k.fogMode << ", vertex fog "
                             << k.fogVertex << ", sRGB write " << k.srgbWrite << ", sRGB textures " << k.srgbTextures;
        seen.push_back(want);
        gl.DeleteProgram(variant);
    }
    // Each state the table varies changes the pixels (so the table shows each one fixed).
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i], seen[0]) << "case " << i;
    gl.DeleteProgram(general);
    // Deleting a bound texture resets its bindings to 0 in the current context, so units 0 and 1
    // do not keep it for later tests.
    gl.DeleteTextures(1, &texture);
}
