#pragma once
// Inside the GL device: Direct3D 9's fixed-function pipeline as generated GLSL, for draws that set
// no vertex shader (and, where they set no pixel shader, the texture stage that follows).
//
// The device offers no transform, light, material, clip-plane-in-world or texture-stage calls, so
// their states keep Direct3D's defaults: world, view and projection are the identity (a POSITION
// element is already in clip space), no light is enabled, the material is all zero, and texture
// stage 0 modulates the texture's colour by the diffuse colour and selects the texture's alpha
// (stages 1 and up disabled). What the render states choose is followed:
//   - POSITIONT (XYZRHW) elements are screen positions in pixels with z in 0..1 and 1/w; they
//     are mapped back through the viewport into clip space and skip lighting;
//   - D3DRS_LIGHTING (on by default) lights untransformed vertices with no lights: the colour is
//     the emissive colour plus the ambient colour times D3DRS_AMBIENT, the alpha the diffuse
//     colour's, each colour taken from the vertex's diffuse or specular element or the (zero)
//     material by D3DRS_COLORVERTEX and the *MATERIALSOURCE states; the specular colour is zero;
//   - unlit vertices keep their diffuse colour (white without the element) and specular colour
//     (zero without it);
//   - vertex fog (D3DRS_FOGVERTEXMODE with no table fog) on the eye depth of untransformed
//     vertices (their z, or their distance with D3DRS_RANGEFOGENABLE), else the fog factor is the
//     specular colour's alpha;
//   - the pixel stage adds the specular colour with D3DRS_SPECULARENABLE.
// Both stages end with the translated shaders' epilogues (y flip, half-pixel offset, depth range,
// clip distances; alpha test, fog, sRGB write), so any vertex stage links with any pixel stage.
#include <cstdint>
#include <string>
#include <vector>

#include "host/d3d9/D3D9Types.h"
#include "host/d3d9/gl/ShaderTranslator.h"

namespace host::d3d9::gl {

// Attribute locations of the fixed vertex stage.
constexpr uint32_t kFixedPosition = 0, kFixedDiffuse = 1, kFixedSpecular = 2, kFixedTexCoord0 = 3;
constexpr uint32_t kFixedTexCoords = 8;

// The GLSL of the fixed vertex stage; `inputs` gets what it reads (position, the two colours and
// texture coordinates 0..7 by usage).
std::string FixedVertexSource(std::vector<VertexInput>* inputs);
// The GLSL of the fixed pixel stage (texture stage 0 on s0, then the epilogue).
std::string FixedPixelSource();

// The vertex elements of a flexible vertex format, all in stream 0; false for a format with no
// position or bits that name nothing.
bool FvfElements(DWORD fvf, std::vector<D3DVERTEXELEMENT9>* elements);

// Uniform values of the fixed vertex stage for a draw.
struct FixedVertexState {
    int transformed = 0;           // POSITIONT
    int lighting = 0;
    int sources[3] = {0, 0, 0};    // diffuse, ambient, emissive: 0 zero, 1 diffuse element, 2 specular element
    float ambient[4] = {0, 0, 0, 0};
    int fogMode = -1;              // -1 no fog factor written, 0 specular alpha, 1 exp, 2 exp2, 3 linear
    int rangeFog = 0;
    float fogParams[4] = {0, 1, 1, 0};  // start, end, density
};
FixedVertexState FixedVertexStateOf(const DWORD* renderStates, const std::vector<D3DVERTEXELEMENT9>& elements);

} // namespace host::d3d9::gl
