// Every translated instruction computed in a one-pixel draw on the offscreen context against the
// same expression computed here as Direct3D defines it; the inputs are chosen so each instruction's
// edge cases show (rcp of 0, rsq of a negative, frc of a negative, pow of 0, cmp at 0, loop counts
// of 0, relative addressing, the predicate register).
#include "glshader/GlShaderHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using V4 = std::array<float, 4>;

// Direct3D's definitions of the instructions whose GLSL counterparts differ.
float D3dRcp(float x) { return x == 0.0f ? FLT_MAX : 1.0f / x; }
// The magnitude is taken first, so 4 and -4 both give 0.5. Zero gives FLT_MAX instead of infinity,
// which keeps the expected value finite and EXPECT_NEAR's difference meaningful.
float D3dRsq(float x) { return x == 0.0f ? FLT_MAX : 1.0f / std::sqrt(std::fabs(x)); }
// Works on the magnitude too: 8 and -8 both give 3. The comparison also catches -0, as the two
// zeros compare equal, and yields -FLT_MAX where std::log2 would return minus infinity.
float D3dLog(float x) { return x == 0.0f ? -FLT_MAX : std::log2(std::fabs(x)); }
// The base's sign is dropped, so D3dPow(-2, 3) is 8 and not -8. A zero base is settled by the
// exponent's sign before std::pow is reached: exponents 2, 0 and -1 give 0, 1 and FLT_MAX, where
// std::pow would give infinity for the last.
float D3dPow(float x, float y) {
    float a = std::fabs(x);
    if (a == 0.0f) return y > 0.0f ? 0.0f : y == 0.0f ? 1.0f : FLT_MAX;
    return std::pow(a, y);
}
// floor rounds towards minus infinity, so negatives do not give a negative fraction: -1.25 gives
// -1.25 - (-2) = 0.75, and -3 gives 0. Truncating towards zero would give -0.25 for the first.
float D3dFrc(float x) { return x - std::floor(x); }
float D3dDot3(const V4& a, const V4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float D3dDot4(const V4& a, const V4& b) { return D3dDot3(a, b) + a[3] * b[3]; }
V4 Splat(float f) { return {f, f, f, f}; }
V4 Each(const V4& a, float (*f)(float)) { return {f(a[0]), f(a[1]), f(a[2]), f(a[3])}; }

// Rows are brace-initialised in member order, so a row that sets integer constants must also spell
// out the tolerance, and one that sets booleans must give an integer list as well, {} when it has
// none. A member added anywhere but at the end shifts the meaning of the rows' values.
struct InstructionCase {
    const char* name;
    std::string text;           // the pixel shader
    // All four are uploaded for each row, also when the shader reads fewer. m4x4 with c1 as its
    // matrix reads c1 to c4, and c4, which no row sets, is expected to count as zero.
    V4 c0, c1, c2, c3;          // pc[0..3]
    V4 expected;
    float tolerance = 1e-6f;    // relative to max(1, |expected|)
    // For rep, x is the count. For loop, x is the count, y the start of aL and z its step: {3, 2,
    // 5, 0} runs aL through 2, 7 and 12, so the row that uses it adds c2, c7 and c12 and expects
    // (1, 100, 1000, 0).
    std::vector<std::pair<std::string, std::array<int, 4>>> ints = {};  // "pi[0]" ...
    // A constant defined in the shader wins over the values given here and in ints: the defb row
    // sets pb[3] to 0 and still expects the branch to be taken, and the defi row gives pi[1] a
    // count of 9 but expects 3 passes.
    std::vector<std::pair<std::string, int>> bools = {};                  // "pb[0]" ...
};

// Hands the clip-space position through unchanged and outputs nothing else, so the pixel shaders
// of the table take their inputs from constants alone.
const char* const kPassVertex = "vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n";

// Rows that write part of a register can load r0 with a known constant first, so the untouched
// components are checked as well: m3x2 starts from c3 = (1, 2, 3, 4) and must still show 3 and 4
// in z and w. The loops with a count of zero expect their starting value back in the same way.
std::vector<InstructionCase> PixelCases() {
    // a, b and c hold short binary fractions, so their sums and products are exact in float and
    // expected values can be written as literals. For mad, x is 1.5 * -0.5 + 0.125 = -0.625.
    const V4 a = {1.5f, -2.0f, 0.25f, 3.0f};
    const V4 b = {-0.5f, 4.0f, 2.0f, -1.0f};
    const V4 c = {0.125f, 1.0f, -3.0f, 0.5f};
    const V4 zero = {0, 0, 0, 0};
    // GL lets an implementation approximate functions such as exp2, log2 and pow, so the rows that
    // depend on them get twice the default tolerance. The sincos rows ask for a wider 1e-5.
    const float kTrans = 2e-6f;  // transcendental functions
    // Two rows probe the edges of relative addressing. With {2, 3, 0, 0} aL stays at 3 for two
    // passes, so c[aL + 4] reads the shader's own c7 twice and (5, 6, 7, 8) doubles to (10, 12,
    // 14, 16). With {1, 10, 1, 0} c[aL + 220] asks for c230, beyond the 224 float constants of
    // ps_3_0, and the row expects the read to add zero.
    std::vector<InstructionCase> cases = {
        {"mov", "ps_3_0\nmov oC0, c0\n", a, zero, zero, zero, a},
        {"add", "ps_3_0\nadd oC0, c0, c1\n", a, b, zero, zero, {1.0f, 2.0f, 2.25f, 2.0f}},
        {"sub", "ps_2_0\nsub r0, c0, c1\nmov oC0, r0\n", a, b, zero, zero, {2.0f, -6.0f, -1.75f, 4.0f}},
        {"mul", "ps_3_0\nmul oC0, c0, c1\n", a, b, zero, zero, {-0.75f, -8.0f, 0.5f, -3.0f}},
        {"mad", "ps_3_0\nmad oC0, c0, c1, c2\n", a, b, c, zero, {-0.625f, -7.0f, -2.5f, -2.5f}},
        {"rcp of 2, 0, -4", "ps_3_0\nrcp r0.x, c0.x\nrcp r0.y, c0.y\nrcp r0.z, c0.z\nrcp r0.w, c0\nmov oC0, r0\n",
         {2.0f, 0.0f, -4.0f, 8.0f}, zero, zero, zero, Each({2.0f, 0.0f, -4.0f, 8.0f}, D3dRcp)},
        {"rsq of 4, -4, 0", "ps_3_0\nrsq r0.x, c0.x\nrsq r0.y, c0.y\nrsq r0.z, c0.z\nrsq r0.w, c0.w\nmov oC0, r0\n",
         {4.0f, -4.0f, 0.0f, 0.25f}, zero, zero, zero, Each({4.0f, -4.0f, 0.0f, 0.25f}, D3dRsq), kTrans},
        {"exp", "ps_3_0\nexp r0.x, c0.x\nexp r0.y, c0.y\nexp r0.zw, c0.z\nmov oC0, r0\n", {3.0f, -1.0f, 0.5f, 0}, zero, zero,
         zero, {8.0f, 0.5f, std::exp2(0.5f), std::exp2(0.5f)}, kTrans},
        {"log of 8, -8, 0, 0.5", "ps_3_0\nlog r0.x, c0.x\nlog r0.y, c0.y\nlog r0.z, c0.z\nlog r0.w, c0.w\nmov oC0, r0\n",
         {8.0f, -8.0f, 0.0f, 0.5f}, zero, zero, zero, Each({8.0f, -8.0f, 0.0f, 0.5f}, D3dLog), kTrans},
        {"pow of a negative, of 0", "ps_3_0\npow r0.x, c0.x, c1.x\npow r0.y, c0.y, c1.y\npow r0.z, c0.z, c1.z\npow r0.w, c0.w, c1.w\nmov oC0, r0\n",
         {-2.0f, 0.0f, 0.0f, 0.0f}, {3.0f, 2.0f, 0.0f, -1.0f}, zero, zero, {D3dPow(-2, 3), D3dPow(0, 2), D3dPow(0, 0), D3dPow(0, -1)},
         kTrans},
        {"frc of negatives", "ps_3_0\nfrc oC0, c0\n", {-1.25f, 2.5f, -0.0f, -3.0f}, zero, zero, zero,
         Each({-1.25f, 2.5f, -0.0f, -3.0f}, D3dFrc)},
        {"dp3", "ps_3_0\ndp3 oC0, c0, c1\n", a, b, zero, zero, Splat(D3dDot3(a, b))},
        {"dp4", "ps_3_0\ndp4 oC0, c0, c1\n", a, b, zero, zero, Splat(D3dDot4(a, b))},
        {"dp2add", "ps_3_0\ndp2add oC0, c0, c1, c2.y\n", a, b, c, zero, Splat(a[0] * b[0] + a[1] * b[1] + c[1])},
        {"min and max", "ps_3_0\nmin r0.xy, c0, c1\nmax r0.zw, c0, c1\nmov oC0, r0\n", a, b, zero, zero, {-0.5f, -2.0f, 2.0f, 3.0f}},
        {"slt and sge at equality", "ps_3_0\nslt r0.xy, c0, c1\nsge r0.zw, c0, c1\nmov oC0, r0\n", {1.0f, 2.0f, 2.0f, 1.0f},
         {1.0f, 3.0f, 2.0f, 3.0f}, zero, zero, {0.0f, 1.0f, 1.0f, 0.0f}},
        {"lrp", "ps_3_0\nlrp oC0, c0, c1, c2\n", {0.25f, 0.5f, 1.0f, 0.0f}, b, c, zero,
         {0.25f * (b[0] - c[0]) + c[0], 0.5f * (b[1] - c[1]) + c[1], b[2], c[3]}},
        {"cmp at 0", "ps_3_0\ncmp oC0, c0, c1, c2\n", {0.0f, -0.0f, -1e-7f, 2.0f}, b, c, zero, {b[0], b[1], c[2], b[3]}},
        {"cnd at 0.5", "ps_2_0\ncnd r0, c0, c1, c2\nmov oC0, r0\n", {0.5f, 0.5001f, 0.0f, 1.0f}, b, c, zero,
         {c[0], b[1], c[2], b[3]}},
        {"abs and sgn", "ps_3_0\nabs r0.xy, c0\nsgn r0.zw, c0.zwzw\nmov oC0, r0\n", {-3.0f, 2.0f, 0.0f, -5.0f}, zero, zero, zero,
         {3.0f, 2.0f, 0.0f, -1.0f}},
        {"crs", "ps_3_0\nmov r0, c2\ncrs r0.xyz, c0, c1\nmov oC0, r0\n", a, b, c, zero,
         {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], c[3]}},
        {"nrm", "ps_3_0\nnrm oC0, c0\n", {3.0f, 0.0f, 4.0f, 10.0f}, zero, zero, zero, {0.6f, 0.0f, 0.8f, 2.0f}, kTrans},
        {"nrm of a zero vector", "ps_3_0\nnrm oC0, c0\n", {0.0f, 0.0f, 0.0f, 1.0f}, zero, zero, zero, zero},
        {"sincos (model 3)", "ps_3_0\nmov r0, c1\nsincos r0.xy, c0.x\nmov oC0, r0\n", {0.75f, 0, 0, 0}, c, zero, zero,
         {std::cos(0.75f), std::sin(0.75f), c[2], c[3]}, 1e-5f},
        {"sincos (model 2, three operands)",
         "ps_2_0\ndef c5, -1.5500992e-006, -2.1701389e-005, 0.0026041667, 0.00026041668\n"
         "def c6, -0.020833334, -0.125, 1, 0.5\nmov r0, c1\nsincos r0.xy, c0.x, c5, c6\nmov oC0, r0\n",
         {-2.0f, 0, 0, 0}, c, zero, zero, {std::cos(-2.0f), std::sin(-2.0f), c[2], c[3]}, 1e-5f},
        {"lit", "ps_3_0\nlit r0, c0\nlit r1, c1\nmov r0.z, r1.y\nmov r0.w, r1.z\nmov oC0, r0\n", {0.5f, 0.5f, 0, 2.0f},
         {-0.5f, 0.5f, 0, 2.0f}, zero, zero, {1.0f, 0.5f, 0.0f, 0.0f}, kTrans},
        {"lit's specular", "ps_3_0\nlit oC0, c0\n", {0.5f, 0.5f, 0, 2.0f}, zero, zero, zero, {1.0f, 0.5f, 0.25f, 1.0f}, kTrans},
        {"dst", "ps_3_0\ndst oC0, c0, c1\n", a, b, zero, zero, {1.0f, a[1] * b[1], a[2], b[3]}},
        {"m4x4", "ps_3_0\nm4x4 oC0, c0, c1\n", a, b, c, {0.5f, 0.5f, 0.5f, 0.5f},
         {D3dDot4(a, b), D3dDot4(a, c), D3dDot4(a, {0.5f, 0.5f, 0.5f, 0.5f}), D3dDot4(a, zero)}},
        {"m4x3 leaves w", "ps_3_0\nmov r0, c3\nm4x3 r0, c0, c1\nmov oC0, r0\n", a, b, c, {7, 7, 7, 7},
         {D3dDot4(a, b), D3dDot4(a, c), D3dDot4(a, {7, 7, 7, 7}), 7}},
        {"m3x4", "ps_3_0\nm3x4 oC0, c0, c1\n", a, b, c, {1, 2, 3, 4}, {D3dDot3(a, b), D3dDot3(a, c), D3dDot3(a, {1, 2, 3, 4}), 0.0f}},
        {"m3x3", "ps_3_0\nmov r0, c3\nm3x3 r0.xyz, c0, c1\nmov oC0, r0\n", a, b, c, {1, 2, 3, 4},
         {D3dDot3(a, b), D3dDot3(a, c), D3dDot3(a, {1, 2, 3, 4}), 4}},
        {"m3x2", "ps_3_0\nmov r0, c3\nm3x2 r0.xy, c0, c1\nmov oC0, r0\n", a, b, c, {1, 2, 3, 4},
         {D3dDot3(a, b), D3dDot3(a, c), 3, 4}},
        // Source modifiers, swizzles, masks, destination modifiers and shifts.
        {"negate, abs, -abs", "ps_3_0\nmov r0.x, -c0.y\nmov r0.y, c0_abs.y\nmov r0.z, -c0_abs.x\nmov r0.w, -c0.w\nmov oC0, r0\n",
         a, zero, zero, zero, {2.0f, 2.0f, -1.5f, -3.0f}},
        {"bias, bx2, complement, x2", "ps_2_0\nmov r0.x, c0_bias.x\nmov r0.y, c0_bx2.y\nmov r0.z, 1-c0.z\nmov r0.w, -c0_x2.w\nmov oC0, r0\n",
         a, zero, zero, zero, {1.0f, -5.0f, 0.75f, -6.0f}},
        {"swizzle and write mask", "ps_3_0\nmov r0, c1\nmov r0.yw, c0.zxwy\nmov oC0, r0.wzyx\n", a, b, zero, zero,
         {a[1], b[2], a[0], b[0]}},
        {"replicate swizzle", "ps_3_0\nmov oC0, c0.z\n", a, zero, zero, zero, Splat(a[2])},
        {"saturate", "ps_3_0\nmov_sat oC0, c0\n", a, zero, zero, zero, {1.0f, 0.0f, 0.25f, 1.0f}},
        {"shift x2 and d2", "ps_2_0\nmov_x2 r0.xy, c0\nmov_d2 r0.zw, c0\nmov oC0, r0\n", a, zero, zero, zero,
         {3.0f, -4.0f, 0.125f, 1.5f}},
        {"def of non-finite values", "ps_3_0\ndef c5, inf, -inf, 0, 1\nmin r0.x, c5.x, c0.x\nmax r0.y, c5.y, c0.y\nmov r0.zw, c5\nmov oC0, r0\n",
         {2, -3, 0, 0}, zero, zero, zero, {2, -3, 0, 1}},
        {"def overrides the uniform", "ps_3_0\ndef c2, 9, 8, 7, 6\nmov oC0, c2\n", zero, zero, {1, 1, 1, 1}, zero, {9, 8, 7, 6}},
        // Flow control.
        {"if b0 true", "ps_3_0\nmov r0, c0\nif b0\nmov r0, c1\nendif\nmov oC0, r0\n", a, b, zero, zero, b, 1e-6f, {}, {{"pb[0]", 1}}},
        {"if b0 false with else", "ps_3_0\nif b0\nmov r0, c1\nelse\nmov r0, c2\nendif\nmov oC0, r0\n", a, b, c, zero, c, 1e-6f, {},
         {{"pb[0]", 0}}},
        {"defb", "ps_3_0\ndefb b3, true\nmov r0, c0\nif b3\nmov r0, c1\nendif\nmov oC0, r0\n", a, b, zero, zero, b, 1e-6f, {},
         {{"pb[3]", 0}}},
        {"nested if with comparisons",
         "ps_3_0\nmov r0, c2\nif_gt c0.x, c1.x\nmov r0.x, c0.x\nif_lt c0.y, c1.y\nmov r0.y, c1.y\nelse\nmov r0.y, c0.w\nendif\n"
         "endif\nif_eq c0.z, c0.z\nmov r0.z, c1.z\nendif\nif_ne c0.z, c0.z\nmov r0.w, c1.w\nendif\nmov oC0, r0\n",
         a, b, c, zero, {a[0], b[1], b[2], c[3]}},
        {"rep of N", "ps_3_0\nmov r0, c2\nrep i0\nadd r0, r0, c1\nendrep\nmov oC0, r0\n", zero, {1, 2, 0.5f, -1}, zero, zero,
         {5, 10, 2.5f, -5}, 1e-6f, {{"pi[0]", {5, 0, 0, 0}}}},
        {"rep of 0", "ps_3_0\nmov r0, c2\nrep i0\nadd r0, r0, c1\nendrep\nmov oC0, r0\n", zero, {1, 2, 0.5f, -1}, c, zero, c, 1e-6f,
         {{"pi[0]", {0, 0, 0, 0}}}},
        {"defi rep", "ps_3_0\ndefi i1, 3, 0, 0, 0\nmov r0, c2\nrep i1\nadd r0, r0, c1\nendrep\nmov oC0, r0\n", zero, {1, 1, 1, 1},
         zero, zero, {3, 3, 3, 3}, 1e-6f, {{"pi[1]", {9, 0, 0, 0}}}},
        {"loop with aL's start and step", "ps_3_0\ndef c7, 0, 100, 0, 0\ndef c12, 0, 0, 1000, 0\nmov r0, c0\nloop aL, i0\n"
         "add r0, r0, c[aL]\nendloop\nmov oC0, r0\n", zero, zero, {1, 0, 0, 0}, zero, {1, 100, 1000, 0}, 1e-6f,
         {{"pi[0]", {3, 2, 5, 0}}}},
        {"loop of 0", "ps_3_0\nmov r0, c2\nloop aL, i0\nadd r0, r0, c1\nendloop\nmov oC0, r0\n", zero, {1, 1, 1, 1}, c, zero, c,
         1e-6f, {{"pi[0]", {0, 0, 1, 0}}}},
        {"nested rep inside loop sees aL", "ps_3_0\nmov r0, c2\nloop aL, i0\nrep i1\nadd r0, r0, c[aL]\nendrep\nendloop\nmov oC0, r0\n",
         {1, 0, 0, 0}, {0, 10, 0, 0}, zero, {0, 0, 100, 0}, {0, 20, 200, 0}, 1e-6f,
         {{"pi[0]", {3, 1, 1, 0}}, {"pi[1]", {2, 0, 0, 0}}}},
        {"break", "ps_3_0\nmov r0, c2\nrep i0\nadd r0, r0, c1\nbreak_ge r0.x, c0.x\nendrep\nmov oC0, r0\n", {3.5f, 0, 0, 0},
         {1, 1, 1, 1}, zero, zero, {4, 4, 4, 4}, 1e-6f, {{"pi[0]", {10, 0, 0, 0}}}},
        {"unconditional break", "ps_3_0\nmov r0, c2\nrep i0\nadd r0, r0, c1\nbreak\nendrep\nmov oC0, r0\n", zero, {1, 1, 1, 1}, zero,
         zero, {1, 1, 1, 1}, 1e-6f, {{"pi[0]", {10, 0, 0, 0}}}},
        {"setp and predicated instructions",
         "ps_3_0\nmov r0, c2\nsetp_gt p0, c0, c1\n(p0) mov r0, c3\n(!p0.y) add r0.x, r0.x, c1.x\n(!p0.x) mov r0.w, c1.w\n"
         "mov oC0, r0\n",
         a, b, c, {9, 9, 9, 9}, {9 - 0.5f, c[1], c[2], 9}, 1e-6f},
        {"if_pred and break_pred",
         "ps_3_0\nmov r0, c2\nsetp_lt p0.xy, c0, c1\nif p0.x\nmov r0.x, c3.x\nendif\nif !p0.y\nmov r0.y, c3.y\nendif\n"
         "rep i0\nadd r0.z, r0.z, c1.w\nsetp_ge p0.z, r0.z, c0.z\nbreak_pred p0.z\nendrep\nmov oC0, r0\n",
         {1.0f, 5.0f, 2.5f, 0}, {2.0f, 1.0f, 0, 1.0f}, {0, 0, 0, 0}, {7, 8, 0, 0}, {7, 8, 3, 0}, 1e-6f, {{"pi[0]", {50, 0, 0, 0}}}},
        {"call, callnz and ret",
         "ps_3_0\nmov r0, c2\ncall l1\ncallnz l2, b0\ncallnz l2, b1\nmov oC0, r0\nret\nlabel l1\nadd r0, r0, c0\nret\nlabel l2\n"
         "mul r0, r0, c1\nret\n",
         a, {2, 2, 2, 2}, c, zero, {(c[0] + a[0]) * 2, (c[1] + a[1]) * 2, (c[2] + a[2]) * 2, (c[3] + a[3]) * 2}, 1e-6f, {},
         {{"pb[0]", 1}, {"pb[1]", 0}}},
        {"callnz on the predicate", "ps_3_0\nmov r0, c2\nsetp_eq p0, c0, c0\ncallnz l3, p0.x\ncallnz l3, !p0.y\nmov oC0, r0\nret\n"
                                    "label l3\nadd r0, r0, c1\nret\n",
         zero, {1, 1, 1, 1}, zero, zero, {1, 1, 1, 1}},
        {"relative read of a def'd constant", "ps_3_0\ndef c7, 5, 6, 7, 8\nmov r0, c2\nloop aL, i0\nadd r0, r0, c[aL + 4]\nendloop\nmov oC0, r0\n",
         zero, zero, zero, zero, {10, 12, 14, 16}, 1e-6f, {{"pi[0]", {2, 3, 0, 0}}}},
        {"relative read past the file", "ps_3_0\nmov r0, c2\nloop aL, i0\nadd r0, r0, c[aL + 220]\nendloop\nmov oC0, r0\n", zero, zero,
         c, zero, c, 1e-6f, {{"pi[0]", {1, 10, 1, 0}}}},
    };
    // The edge rows pin down which side a tie falls on, which a change to the table has to keep:
    // cmp picks c1 at both 0 and -0, cnd picks c2 at exactly 0.5 and c1 just above it, and for
    // equal operands slt gives 0 and sge 1.
    return cases;
}

// Builds a program per row, uploads the row's constants, draws one pixel and compares its four
// components. A shader that does not build ends the whole test, since ASSERT returns from it,
// while a wrong component is recorded and the remaining rows still run.
TEST(ShaderInstructions, EveryCaseDrawsDirect3DsResult) {
    std::string contextError;
    ASSERT_NE(glshadertest::Gl(&contextError), nullptr) << contextError;
    glshadertest::GlFunctions& gl = *glshadertest::Gl();
    for (const InstructionCase& k : PixelCases()) {
        SCOPED_TRACE(k.name);
        std::string error;
        // A newly linked program has its uniforms at zero, so no constant carries over from the
        // row before, and integer and boolean constants a row does not name read as zero or false.
        GLuint program = glshadertest::BuildProgram(kPassVertex, k.text, error);
        ASSERT_NE(program, 0u) << error;
        const V4* inputs[4] = {&k.c0, &k.c1, &k.c2, &k.c3};
        for (int i = 0; i < 4; ++i) glshadertest::SetVec4(program, "pc[" + std::to_string(i) + "]", inputs[i]->data());
        for (const auto& [name, value] : k.ints) glshadertest::SetIVec4(program, name, value.data());
        for (const auto& [name, value] : k.bools) glshadertest::SetInt(program, name, value);
        // The float target does not clamp to 0..1, which expected values such as -8 or FLT_MAX
        // need.
        std::vector<float> out = glshadertest::DrawAndRead(program, 1, 1);
        for (int i = 0; i < 4; ++i) {
            float want = k.expected[size_t(i)];
            // The slack is absolute up to a magnitude of 1 and relative above it: with 1e-6, a
            // wanted 0.125 allows 1e-6 and a wanted 1000 allows 0.001. For FLT_MAX it is about
            // 3.4e32, so a slightly smaller huge value passes and infinity still fails.
            float bound = k.tolerance * std::max(1.0f, std::fabs(want));
            EXPECT_NEAR(out[size_t(i)], want, bound) << "component " << i;
        }
        gl.DeleteProgram(program);
    }
}

} // namespace
