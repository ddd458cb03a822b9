// Vertex shaders of each model computed in a one-pixel draw (the value reaches the pixel through
// a texture coordinate), and the vertex epilogue: Direct3D's depth range, the half-pixel offset,
// the y flip and the clip planes.
#include "glshader/GlShaderHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using VsV4 = std::array<float, 4>;

// Runs vertex shaders through real draws and reads the results back as floats. Most tests pair
// their vertex shader with this pixel shader, which copies texture coordinate 0 to the colour, so
// a computed register can be compared directly. Constants are set by uniform name on the linked
// program before each draw. The later tests cover texture fetches, linking across shader models,
// matching of outputs to inputs, and the position fixup with depth and clipping.
const char* const kVsCopyPixel = "ps_3_0\ndcl_texcoord0 v0\nmov oC0, v0\n";

struct VertexCase {
    const char* name;
    std::string text;
    std::vector<std::pair<int, VsV4>> constants;  // vc[index]
    VsV4 expected;
    // Integer constants by full uniform name, for loops: x is the count, y the first aL and z the
    // step.
    std::vector<std::pair<std::string, std::array<int, 4>>> ints = {};
};

std::vector<VertexCase> VertexCases() {
    // In model 1, expp of 2.5 gives 2^2 = 4 and the fraction 0.5, and logp of 10 gives exponent 3
    // and mantissa 1.25; in model 2 both fill every component with the full result, logp taking
    // the absolute value of -8. The loop integers (3, 2, 2) make aL 2, 4, 6, adding c3, c5 and c7.
    // The relative write runs once with aL = 1 and replaces the zeros in o1. dst gives y = 2 * 3
    // and w = 7; lit gives 0.25 and 0.5^3 = 0.125.
    return {
        {"vs_1_1 mov to a0 floors, relative read",
         "vs_1_1\ndcl_position v0\nmov oPos, v0\nmov a0.x, c0.x\nmov oT0, c[a0.x + 4]\n",
         {{0, {1.7f, 0, 0, 0}}, {4, {1, 1, 1, 1}}, {5, {2, 3, 4, 5}}, {6, {9, 9, 9, 9}}}, {2, 3, 4, 5}},
        {"vs_1_1 mov to a0 floors a negative",
         "vs_1_1\ndcl_position v0\nmov oPos, v0\nmov a0.x, c0.x\nmov oT0, c[a0.x + 4]\n",
         {{0, {-0.3f, 0, 0, 0}}, {3, {7, 6, 5, 4}}, {4, {1, 1, 1, 1}}}, {7, 6, 5, 4}},
        {"vs_1_1 expp and logp give four components",
         "vs_1_1\ndcl_position v0\nmov oPos, v0\nexpp r0, c0.x\nlogp r1, c0.y\nmov oT0.xy, r0.xy\nmov oT0.zw, r1.xxxy\n",
         {{0, {2.5f, 10.0f, 0, 0}}}, {4.0f, 0.5f, 3.0f, 1.25f}},
        {"vs_2_0 mova rounds to nearest",
         "vs_2_0\ndcl_position v0\nmov oPos, v0\nmova a0.xy, c0\nadd oT0, c[a0.x + 4], c[a0.y + 8]\n",
         {{0, {1.6f, -1.4f, 0, 0}}, {5, {100, 100, 100, 100}}, {6, {1, 2, 3, 4}}, {7, {0, 0, 0, 0}},
          {8, {100, 100, 100, 100}}},
         {1, 2, 3, 4}},
        {"vs_2_0 loop with aL and relative constants",
         "vs_2_0\ndcl_position v0\nmov oPos, v0\nmov r0, c0\nloop aL, i0\nadd r0, r0, c[aL + 1]\nendloop\nmov oT0, r0\n",
         {{0, {0, 0, 0, 0}}, {3, {1, 0, 0, 0}}, {5, {0, 1, 0, 0}}, {7, {0, 0, 1, 0}}}, {1, 1, 1, 0}, {{"vi[0]", {3, 2, 2, 0}}}},
        {"vs_2_0 sgn and sincos with their extra operands",
         "vs_2_0\ndcl_position v0\nmov oPos, v0\nsgn r0, c0, r1, r2\nmov oT0.xy, r0.xy\n"
         "sincos r3.xy, c1.x, c2, c3\nmov oT0.zw, r3.xyxy\n",
         {{0, {-3, 2, 0, 0}}, {1, {0.5f, 0, 0, 0}}}, {-1, 1, std::cos(0.5f), std::sin(0.5f)}},
        {"vs_3_0 relative output write",
         "vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_texcoord0 o1\nmov o0, v0\nmov o1, c2\nloop aL, i0\nmov o[aL], c1\nendloop\n",
         {{1, {4, 3, 2, 1}}, {2, {0, 0, 0, 0}}}, {4, 3, 2, 1}, {{"vi[0]", {1, 1, 0, 0}}}},
        {"vs_2_0 expp and logp are scalar",
         "vs_2_0\ndcl_position v0\nmov oPos, v0\nexpp r0, c0.x\nlogp r1, c0.y\nmov oT0.xy, r0.xy\nmov oT0.zw, r1.xxxy\n",
         {{0, {2.5f, -8.0f, 0, 0}}}, {std::exp2(2.5f), std::exp2(2.5f), 3.0f, 3.0f}},
        {"vs_3_0 dst and lit",
         "vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_texcoord0 o1\nmov o0, v0\ndst r0, c0, c1\nlit r1, c2\n"
         "mov o1.xy, r0.yw\nmov o1.zw, r1.xxyz\n",
         {{0, {9, 2, 5, 9}}, {1, {9, 3, 9, 7}}, {2, {0.25f, 0.5f, 0, 3}}}, {6, 7, 0.25f, 0.125f}},
    };
}

TEST(ShaderVertex, EveryCaseReachesThePixel) {
    std::string contextError;
    // Asks for the context with an error string first, so a machine without one fails with the
    // reason before the reference below is taken.
    ASSERT_NE(glshadertest::Gl(&contextError), nullptr) << contextError;
    glshadertest::GlFunctions& gl = *glshadertest::Gl();
    for (const VertexCase& k : VertexCases()) {
        SCOPED_TRACE(k.name);
        std::string error;
        GLuint program = glshadertest::BuildProgram(k.text, kVsCopyPixel, error);
        ASSERT_NE(program, 0u) << error;
        for (const auto& [index, value] : k.constants)
            glshadertest::SetVec4(program, "vc[" + std::to_string(index) + "]", value.data());
        for (const auto& [name, value] : k.ints) glshadertest::SetIVec4(program, name, value.data());
        std::vector<float> out = glshadertest::DrawAndRead(program, 1, 1);
        // The tolerance is 2e-6 for values up to 1 and grows with larger ones: an expected 4
        // allows 8e-6.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(out[size_t(i)], k.expected[size_t(i)], 2e-6f * std::max(1.0f, std::fabs(k.expected[size_t(i)])))
                << "component " << i;
        gl.DeleteProgram(program);
    }
}

TEST(ShaderVertex, VertexTextureFetch) {
    glshadertest::GlFunctions& gl = *glshadertest::Gl();
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    // Vertex samplers are read from texture units starting at 16, so s1 needs unit 17.
    gl.ActiveTexture(GL_TEXTURE16 + 1);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    const float texels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 2, 1, 0, GL_RGBA, GL_FLOAT, texels);
    // GL's default minifying filter uses mipmaps, and with only level 0 uploaded the texture would
    // be incomplete. Nearest filtering also returns a texel unblended, which allows the exact
    // comparison below.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.ActiveTexture(GL_TEXTURE0);
    std::string error;
    GLuint program = glshadertest::BuildProgram(
        "vs_3_0\ndef c0, 0.75, 0.5, 0, 0\ndcl_position v0\ndcl_2d s1\ndcl_position o0\ndcl_texcoord0 o1\nmov o0, v0\n"
        "texldl o1, c0, s1\n",
        kVsCopyPixel, error);
    ASSERT_NE(program, 0u) << error;
    // u = 0.75 falls in the second of the two texels, which holds 5 to 8. The w of c0 is the level
    // for texldl, here 0.
    std::vector<float> out = glshadertest::DrawAndRead(program, 1, 1);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4), (std::vector<float>{5, 6, 7, 8}));
    gl.DeleteProgram(program);
}

// Each pair must link and also carry both values: the models name their outputs and inputs
// differently, so a pair could link and still lose the colour or the coordinate.
TEST(ShaderVertex, EveryVertexModelLinksWithEveryPixelModel) {
    const char* const vertex[] = {
        "vs_1_1\ndcl_position v0\nmov oPos, v0\nmov oD0, c0\nmov oT0, c1\n",
        "vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oD0, c0\nmov oT0, c1\n",
        "vs_2_x\ndcl_position v0\nmov oPos, v0\nmov oD0, c0\nmov oT0, c1\n",
        "vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_color0 o1\ndcl_texcoord0 o2\nmov o0, v0\nmov o1, c0\nmov o2, c1\n",
    };
    const char* const pixel[] = {
        "ps_2_0\ndcl v0\ndcl t0\nadd r0, v0, t0\nmov oC0, r0\n",
        "ps_2_x\ndcl v0\ndcl t0\nadd r0, v0, t0\nmov oC0, r0\n",
        "ps_3_0\ndcl_color0 v0\ndcl_texcoord0 v1\nadd oC0, v0, v1\n",
    };
    // The colour stays within 0 to 1 so that saturation in the older models leaves it alone, and
    // the sums, such as 0.25 + 1 = 1.25, are exact in binary.
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f}, coord[4] = {1, 2, 3, 4};
    for (const char* vs : vertex)
        for (const char* ps : pixel) {
            SCOPED_TRACE(std::string(vs).substr(0, 6) + " with " + std::string(ps).substr(0, 6));
            std::string error;
            GLuint program = glshadertest::BuildProgram(vs, ps, error);
            ASSERT_NE(program, 0u) << error;
            glshadertest::SetVec4(program, "vc[0]", colour);
            glshadertest::SetVec4(program, "vc[1]", coord);
            std::vector<float> out = glshadertest::DrawAndRead(program, 1, 1);
            EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4), (std::vector<float>{1.25f, 2.5f, 3.75f, 5.0f}));
            glshadertest::Gl()->DeleteProgram(program);
        }
}

TEST(ShaderVertex, VertexOutputsMatchPixelInputsBySemantic) {
    // Two semantics packed in one register on both sides, and a colour the pixel shader's model
    // 2 input saturates.
    std::string error;
    // The register numbers differ (o3 against v5) and the pixel shader declares the two halves in
    // the opposite order, so only usage and index can pair them.
    GLuint program = glshadertest::BuildProgram(
        "vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_texcoord3 o3.xy\ndcl_texcoord4 o3.zw\nmov o0, v0\nmov o3, c0\n",
        "ps_3_0\ndcl_texcoord4 v5.zw\ndcl_texcoord3 v5.xy\nmov oC0, v5\n", error);
    ASSERT_NE(program, 0u) << error;
    const float c0[4] = {1, 2, 3, 4};
    glshadertest::SetVec4(program, "vc[0]", c0);
    std::vector<float> out = glshadertest::DrawAndRead(program, 1, 1);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4), (std::vector<float>{1, 2, 3, 4}));

    GLuint colours = glshadertest::BuildProgram("vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oD1, c0\n",
                                                "ps_2_0\ndcl v1\nmov oC0, v1\n", error);
    ASSERT_NE(colours, 0u) << error;
    // Values on both sides of the range: 2 must arrive as 1 and -1 as 0, while 0.5 and 1 pass
    // unchanged.
    const float bright[4] = {2, -1, 0.5f, 1};
    glshadertest::SetVec4(colours, "vc[0]", bright);
    out = glshadertest::DrawAndRead(colours, 1, 1);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4), (std::vector<float>{1, 0, 0.5f, 1}));
}

TEST(ShaderVertex, PositionFixupFlipsOffsetsAndMapsDepth) {
    glshadertest::GlFunctions& gl = *glshadertest::Gl();
    std::string error;
    // The quad squeezed into the upper half (Direct3D's top half of an upright picture), at z 0.25.
    GLuint program = glshadertest::BuildProgram(
        "vs_2_0\ndef c0, 1, 0.5, 0, 1\ndef c1, 0, 0.5, 0.25, 0\ndcl_position v0\nmad oPos, v0, c0, c1\nmov oT0, c2\n",
        kVsCopyPixel, error);
    // The mad turns y from -1..1 into 0..1 and sets z to 0.25 whatever the input holds.
    ASSERT_NE(program, 0u) << error;
    const float one[4] = {1, 1, 1, 1};
    glshadertest::SetVec4(program, "vc[2]", one);
    // GL writes depth only while the depth test is enabled; GL_ALWAYS then lets each fragment
    // through, so the stored depth is that of the quad.
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_ALWAYS);
    // Draws into one column of two pixels and reads depth from the same framebuffer afterwards.
    // Rows come bottom first with four floats a pixel, so index 0 is the bottom pixel and index 4
    // the top. A pixel the quad misses reads -7.
    auto draw = [&](const float fixup[4], std::vector<float>& depth) {
        glshadertest::SetVec4(program, "nr_PosFixup", fixup);
        std::vector<float> pixels = glshadertest::DrawAndRead(program, 1, 2);
        depth.assign(2, 0.0f);
        gl.ReadPixels(0, 0, 1, 2, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        return pixels;
    };
    std::vector<float> depth;
    const float none[4] = {0, 0, 0, 0};
    std::vector<float> plain = draw(none, depth);
    EXPECT_EQ(plain[0], -7.0f);   // GL's bottom row untouched
    EXPECT_EQ(plain[4], 1.0f);    // the top row drawn
    // GL maps z to (0.25 + 1) / 2 = 0.625 when the fixup is all zero.
    EXPECT_NEAR(depth[1], 0.625f, 1e-6);  // 0.25 taken as GL's -1..1 depth
    // With both the flip and the depth mapping on, the quad moves to the bottom row, so its depth
    // is read at index 0. To store 0.25, z must become 2 * 0.25 - 1 = -0.5 before GL's own
    // mapping.
    const float flip[4] = {1, 1, 0, 0};
    std::vector<float> flipped = draw(flip, depth);
    EXPECT_EQ(flipped[0], 1.0f);
    EXPECT_EQ(flipped[4], -7.0f);
    EXPECT_NEAR(depth[0], 0.25f, 1e-6);   // Direct3D's 0..1 depth kept
    gl.Disable(GL_DEPTH_TEST);
    gl.DeleteProgram(program);

    // A quad over Direct3D screen x 0.5 .. 2.5 of a 4-pixel row covers the pixels whose centres
    // (at whole coordinates) it holds, 1 and 2, once the half-pixel offset is applied.
    GLuint row = glshadertest::BuildProgram(
        "vs_2_0\ndef c0, 0.5, 1, 1, 1\ndef c1, -0.25, 0, 0, 0\ndcl_position v0\nmad oPos, v0, c0, c1\nmov oT0, c2\n",
        kVsCopyPixel, error);
    ASSERT_NE(row, 0u) << error;
    glshadertest::SetVec4(row, "vc[2]", one);
    // x becomes 0.5x - 0.25, or -0.75 to 0.25, which is 0.5 to 2.5 in pixels. GL's centres lie at
    // halves, so 0.5 and 1.5 are covered, and 2.5 on the right edge is not.
    std::vector<float> unshifted = glshadertest::DrawAndRead(row, 4, 1);
    EXPECT_EQ((std::vector<float>{unshifted[0], unshifted[4], unshifted[8], unshifted[12]}), (std::vector<float>{1, 1, -7, -7}));
    // Four pixels span two units of clip space, so 1/4 is half a pixel. The quad then covers 1 to
    // 3 and holds the centres 1.5 and 2.5.
    const float offset[4] = {0, 0, 1.0f / 4, 0};
    glshadertest::SetVec4(row, "nr_PosFixup", offset);
    std::vector<float> shifted = glshadertest::DrawAndRead(row, 4, 1);
    EXPECT_EQ((std::vector<float>{shifted[0], shifted[4], shifted[8], shifted[12]}), (std::vector<float>{-7, 1, 1, -7}));

    // A clip plane in Direct3D's clip space keeps x >= 0.
    const float plane[4] = {1, 0, 0, 0.25f};
    // The offset is cleared first, so the quad is back at 0.5 to 2.5 and the plane is the only
    // change from the unshifted draw.
    glshadertest::SetVec4(row, "nr_PosFixup", none);
    glshadertest::SetVec4(row, "nr_ClipPlanes[0]", plane);
    // The plane has no effect until its clip distance is enabled. x + 0.25w reaches zero at x =
    // -0.25, which is 1.5 in pixels, so pixel 0 is cut and pixel 1 remains.
    gl.Enable(GL_CLIP_DISTANCE0);
    std::vector<float> clipped = glshadertest::DrawAndRead(row, 4, 1);
    gl.Disable(GL_CLIP_DISTANCE0);
    EXPECT_EQ((std::vector<float>{clipped[0], clipped[4], clipped[8], clipped[12]}), (std::vector<float>{-7, 1, -7, -7}));
    gl.DeleteProgram(row);
}

} // namespace
