#pragma once
// The shader translator of the OpenGL device: Direct3D 9 shader byte code (vs_1_1 to vs_3_0,
// ps_2_0 to ps_3_0) becomes one GLSL 3.30 core shader. A token it cannot translate refuses the
// whole shader with a message naming the instruction and its token offset; it never emits a
// program that would draw something else.
//
// What the device codes against (every name below is part of the contract):
//
// Inputs of a vertex shader
//   Vertex register vN is `layout(location = N) in vec4 v<N>`; GlslShader::inputs lists each
//   declared register with its D3DDECLUSAGE and usage index, so the device binds the vertex
//   declaration's element of that usage/index to attribute location N (a missing element leaves
//   GL's default (0,0,0,1)).
//
// Uniforms (arrays are set with glUniform*v from element 0; an array the code never reads may be
// optimised away, its location then being -1)
//   vertex:  `uniform vec4 vc[256]; uniform ivec4 vi[16]; uniform bool vb[16];`
//   pixel:   `uniform vec4 pc[224]; uniform ivec4 pi[16]; uniform bool pb[16];`
//   A `def`/`defi`/`defb` constant becomes a GLSL constant that overrides the uniform for its
//   register (also under relative addressing), so the device uploads the uniforms unchanged.
//   Relative reads outside the file give (0,0,0,0).
//   samplers: pixel sampler N is `uniform sampler2D|samplerCube|sampler3D s<N>` (N 0..15), vertex
//   sampler N is `vs<N>` (N 0..3); GlslShader::samplers lists them with their types. The device
//   sets each to the texture unit it binds (e.g. s<N> -> unit N, vs<N> -> unit 16+N).
//
// Varyings, named by semantic so that any vertex shader links with any pixel shader
//   `nr_Color0..1`, `nr_TexCoord0..9`, `nr_Fog`, and for vs_3_0/ps_3_0's other output usages
//   `nr_Normal0..1`, `nr_Tangent0`, `nr_Binormal0`, `nr_BlendWeight0`, `nr_BlendIndices0`,
//   `nr_Depth0`, `nr_Sample0`, `nr_Position1` (all vec4). Every vertex shader declares and
//   writes the whole set ((0,0,0,0) where the shader leaves one unwritten, nr_Fog (1,0,0,0): no
//   fog); a pixel shader declares what it reads and nr_Fog. vs_1_x/vs_2_x write oDn to nr_ColorN (saturated), oTn to
//   nr_TexCoordN, oFog to nr_Fog.x, oPts to gl_PointSize; ps_2_x reads v0/v1 as the colours and
//   t0-t7 as texture coordinates; vs_3_0/ps_3_0 map o#/v# by their dcl usage and index (a usage
//   outside the set refuses the shader).
//
// Epilogue uniforms the device drives
//   vertex `uniform vec4 nr_PosFixup;` applied to oPos in this order:
//       y: non-zero flips y (drawing into a render target that is read back top row first);
//       zw: added to xy multiplied by w: the pixel-centre offset, (1/width, -1/height) for an
//           upright picture, (1/width, 1/height) with the y flip;
//       x: non-zero maps Direct3D's depth 0..w to GL's -w..w (zero when the device set
//          glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE)).
//     All zero leaves oPos as it is.
//   vertex `uniform vec4 nr_ClipPlanes[6];` gl_ClipDistance[i] = dot(oPos, nr_ClipPlanes[i]) in
//     Direct3D's clip space (the device enables GL_CLIP_DISTANCEi for the planes it uses).
//   pixel `uniform int nr_AlphaFunc;` 0 = no alpha test, else the D3DCMPFUNC (1 never .. 8
//     always) comparing oC0.a with `uniform float nr_AlphaRef;` (0..1, D3DRS_ALPHAREF / 255), both
//     taken as 8-bit values as Direct3D does; a failing pixel is discarded.
//   pixel `uniform int nr_FogMode;` 0 = no fog, else D3DFOGMODE (1 exp, 2 exp2, 3 linear) on the
//     pixel's depth (Direct3D's 0..1 window depth; table fog); `uniform bool nr_FogVertex;` when
//     true the factor is the vertex shader's fog output instead (nr_Fog.x, saturated; vertex
//     fog). `uniform vec4 nr_FogParams;` = (start, end, density, 0), `uniform vec4 nr_FogColor;`
//     = the fog colour (rgb); oC0.rgb = mix(colour, oC0.rgb, factor). Both set off for ps_3_0.
//   pixel `uniform vec4 nr_ScreenFixup;` x non-zero when the picture is drawn upright (GL's y runs
//     opposite to Direct3D's), y = the render target's height: it makes vPos Direct3D's pixel
//     position (whole numbers at pixel centres) and dsy Direct3D's direction. All zero suits a
//     y-flipped render target.
//   vFace is +1 on gl_FrontFacing: the device keeps GL's front face Direct3D's.
//
// Outputs of a pixel shader
//   oC0..oC3 are `layout(location = 0..3) out vec4 oC<N>`, oDepth is gl_FragDepth
//   (GlslShader::writesDepth). An unwritten oC0 is (0,0,0,0).
//
// Semantics kept where GLSL differs (so a picture is the one Direct3D draws): rcp and rsq of 0
// give FLT_MAX, rsq and log take |x| (log of 0 is -FLT_MAX), pow is pow(|x|, y) (0 for |x| = 0
// and y > 0, 1 for y = 0, FLT_MAX for y < 0), frc is x - floor(x), cmp picks src1 where
// src0 >= 0, cnd where src0 > 0.5, slt/sge give 1.0/0.0, mova and vs_1_x's mov to a0 round to
// nearest and floor, nrm of a zero vector is zero, loop and rep counts are clamped to 0..255,
// scalar instructions (rcp, rsq, exp, log, pow, sincos...) take the swizzled w component (the
// replicate swizzle's), vs_1_x's expp/logp give their four-component forms. The centroid and
// partial-precision modifiers have no effect. Subroutines (label/call) must not recurse, and aL
// is used only inside a loop of the same function; either refuses the shader.
//
// Error offsets count tokens from the version token (0).
#include "host/d3d9/D3D9Types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host::d3d9::gl {

enum class ShaderStage : uint8_t { Vertex, Pixel };
enum class SamplerType : uint8_t { Texture2D, Cube, Volume };

// A declared vertex input: register vN bound at attribute location N.
struct VertexInput {
    uint32_t location = 0;                    // = the register number
    uint32_t usage = 0;                       // D3DDECLUSAGE
    uint32_t usageIndex = 0;
};

struct SamplerUse {
    uint32_t index = 0;                       // the sampler register (s<N> or vs<N>)
    SamplerType type = SamplerType::Texture2D;
    std::string name;                         // "s3", "vs0"
};

struct GlslShader {
    ShaderStage stage = ShaderStage::Vertex;
    uint32_t version = 0;                     // the version token (D3DVS_VERSION / D3DPS_VERSION)
    uint32_t major = 0, minor = 0;
    std::string source;                       // "#version 330 core" ...
    std::vector<VertexInput> inputs;          // vertex shaders: sorted by location
    std::vector<SamplerUse> samplers;         // sorted by index
    bool writesDepth = false;                 // pixel: oDepth written
    uint32_t renderTargets = 0;               // pixel: bit N set when oCN is written
    bool writesFog = false;                   // vertex: oFog (or a FOG output) written
    bool writesPointSize = false;             // vertex: oPts (or a PSIZE output) written
};

// Translates a shader's token stream: the version token first, the end token (0x0000FFFF) last;
// `count` bounds every read. False with `error` ("texldd at token 12: ...") when it cannot.
bool TranslateShader(const DWORD* tokens, size_t count, GlslShader& out, std::string& error);

// The code words of a host shader blob (D3DX9.h's ShaderBlob::code) with the blob's version: the
// code either starts with that version token or leaves it out; an empty program (the end token
// alone) translates to a shader that writes only the defaults.
bool TranslateShaderCode(DWORD version, const DWORD* code, size_t count, GlslShader& out, std::string& error);

// The epilogues every vertex and pixel stage of the device ends with (the translated shaders' and
// the fixed-function stages'): declarations, then the statements main() ends with.
// Vertex: nr_PosFixup, nr_ClipPlanes and every varying as an output; the defaults of the
// varyings; then the clip distances and the fix-ups applied to the clip-space `position`.
std::string VertexEpilogueInterface();
std::string VertexVaryingDefaults();
std::string VertexEpilogue(const std::string& position);
// Pixel: nr_AlphaFunc/nr_AlphaRef, the fog uniforms, `uniform bool nr_SrgbWrite;` (oC0.rgb
// encoded to sRGB last: D3DRS_SRGBWRITEENABLE) and `uniform int nr_SrgbTextures;` (bit N:
// sampler N's texels decoded from sRGB, D3DSAMP_SRGBTEXTURE, through nr_Decode(N, texel)).
std::string PixelEpilogueInterface();
std::string PixelEpilogue();
// The states of a pixel epilogue fixed when a variant of the shader is compiled, for the draws that
// have them: the alpha test left out when it is off (without a discard of its own the driver is
// free to test depth before it shades), the fog mode, the sRGB write and the sRGB decoding of each
// sampler as constants instead of uniforms, so the compiler drops the work a draw does not ask for.
// A software rasteriser runs both sides of a per-pixel select (every texel would pay for the sRGB
// decode's three powers whether the sampler decodes or not). The alpha test's function and
// reference, the fog's colour and range stay uniforms. A variant computes the same pixels as the
// shader given the same states through its uniforms.
struct PixelEpilogueStates {
    bool alphaTest = true;      // false: no alpha test
    uint32_t fogMode = 0;       // nr_FogMode: 0 none, else table fog by D3DFOGMODE (1 exp, 2 exp2, 3 linear)
    bool fogVertex = false;     // nr_FogVertex
    bool srgbWrite = false;     // nr_SrgbWrite
    uint32_t srgbTextures = 0;  // nr_SrgbTextures (bits 0..15)
    // The states in one word (variants are cached by it).
    uint32_t Key() const {
        return (alphaTest ? 1u : 0u) | (fogMode & 3u) << 1 | (fogVertex ? 1u : 0u) << 3 | (srgbWrite ? 1u : 0u) << 4 |
               (srgbTextures & 0xFFFFu) << 5;
    }
};
// A pixel shader's source (one of the translator's or the fixed pixel stage's) with those states
// fixed.
std::string WithEpilogueStates(const std::string& source, const PixelEpilogueStates& states);

// "mad", "texldp", "if_gt"... for messages; "opcode 0x...." for numbers it does not know.
std::string ShaderOpcodeName(DWORD instructionToken);

} // namespace host::d3d9::gl
