// The fixed-function stages of the GL device as GLSL, and the flexible vertex formats.
#include "host/d3d9/gl/GlFixedFunction.h"

#include <cstring>

namespace host::d3d9::gl {

namespace {

// Generates the GLSL text of the two fixed stages and works out the per-draw values that steer the
// vertex one. No render state is written into the text here: each choice is a branch on an nr_
// uniform, so a state change needs other uniform values and not another source. FvfElements turns
// a vertex format code into an element list, and FixedVertexStateOf reads such a list together
// with the render states. The numbers it puts in FixedVertexState are the ones the GLSL compares
// against, so both sides must change together.
float AsFloat(DWORD bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Returns the first match in list order, whatever its stream, or null. The pointer goes into the
// vector and is valid only until that vector changes.
const D3DVERTEXELEMENT9* Find(const std::vector<D3DVERTEXELEMENT9>& elements, uint8_t usage, uint8_t index) {
    for (const D3DVERTEXELEMENT9& e : elements)
        if (e.Usage == usage && e.UsageIndex == index) return &e;
    return nullptr;
}

} // namespace

std::string FixedVertexSource(std::vector<VertexInput>* inputs) {
    inputs->clear();
    inputs->push_back(VertexInput{kFixedPosition, D3DDECLUSAGE_POSITION, 0});
    inputs->push_back(VertexInput{kFixedDiffuse, D3DDECLUSAGE_COLOR, 0});
    inputs->push_back(VertexInput{kFixedSpecular, D3DDECLUSAGE_COLOR, 1});
    // Texture coordinates take the locations after the colours, 3 to 10. The literal locations 0,
    // 1 and 2 in the text below must stay equal to kFixedPosition, kFixedDiffuse and
    // kFixedSpecular.
    for (uint32_t i = 0; i < kFixedTexCoords; ++i)
        inputs->push_back(VertexInput{kFixedTexCoord0 + i, D3DDECLUSAGE_TEXCOORD, i});
    std::string s = "#version 330 core\n";
    s += "layout(location = 0) in vec4 a_Position;\n";
    s += "layout(location = 1) in vec4 a_Diffuse;\n";
    s += "layout(location = 2) in vec4 a_Specular;\n";
    for (uint32_t i = 0; i < kFixedTexCoords; ++i)
        s += "layout(location = " + std::to_string(kFixedTexCoord0 + i) + ") in vec4 a_TexCoord" + std::to_string(i) + ";\n";
    s += VertexEpilogueInterface();
    // The varyings written in main (nr_Color0, nr_Fog and so on) are not declared in this text, so
    // the interface appended just before has to declare them and must stay ahead of main.
    s += R"(uniform int nr_Transformed;
uniform vec4 nr_Viewport;
uniform int nr_Lighting;
uniform ivec3 nr_MaterialSources;
uniform vec4 nr_Ambient;
uniform int nr_VertexFogMode;
uniform bool nr_RangeFog;
uniform vec4 nr_VertexFogParams;
vec4 nr_Source(int source) { return source == 1 ? a_Diffuse : source == 2 ? a_Specular : vec4(0.0); }
void main() {
)";
    s += VertexVaryingDefaults();
    // Worked example for a transformed vertex: with the viewport at 0,0 and 640x480, pixel (320,
    // 120) gives ndc (0, 0.5). With 1/rhw stored as 0.5, w is 2 and the position becomes (0, 1,
    // 2z, 2), which the divide by w turns back into the same ndc. A stored 0 would divide by zero,
    // so w is then 1.
    s += R"(  vec4 position;
  if (nr_Transformed != 0) {
    // Screen pixels back through the viewport; 1/rhw restores w for perspective-correct varyings.
    float w = a_Position.w != 0.0 ? 1.0 / a_Position.w : 1.0;
    vec2 ndc = vec2((a_Position.x - nr_Viewport.x) / nr_Viewport.z * 2.0 - 1.0,
                    1.0 - (a_Position.y - nr_Viewport.y) / nr_Viewport.w * 2.0);
    position = vec4(ndc * w, a_Position.z * w, w);
  } else {
    position = a_Position;
  }
  vec4 diffuse = a_Diffuse, specular = a_Specular;
  if (nr_Lighting != 0) {
    vec4 d = nr_Source(nr_MaterialSources.x), a = nr_Source(nr_MaterialSources.y), e = nr_Source(nr_MaterialSources.z);
    diffuse = vec4(e.rgb + a.rgb * nr_Ambient.rgb, d.a);
    specular = vec4(0.0);
  }
  nr_Color0 = clamp(diffuse, 0.0, 1.0);
  nr_Color1 = clamp(specular, 0.0, 1.0);
)";
    for (uint32_t i = 0; i < kFixedTexCoords; ++i)
        s += "  nr_TexCoord" + std::to_string(i) + " = a_TexCoord" + std::to_string(i) + ";\n";
    // A negative mode writes nothing, which leaves nr_Fog at the value from the varying defaults.
    // In linear mode a start of 10, an end of 50 and z = 20 give (50 - 20) / 40 = 0.75. When start
    // equals end the division is replaced by a step: 1 before the end, 0 from it on.
    s += R"(  if (nr_VertexFogMode == 0) {
    nr_Fog = vec4(clamp(specular.a, 0.0, 1.0), 0.0, 0.0, 0.0);
  } else if (nr_VertexFogMode > 0) {
    float z = nr_RangeFog ? length(a_Position.xyz) : a_Position.z;
    float f;
    if (nr_VertexFogMode == 1) f = exp(-nr_VertexFogParams.z * z);
    else if (nr_VertexFogMode == 2) f = exp(-(nr_VertexFogParams.z * z) * (nr_VertexFogParams.z * z));
    else {
      float span = nr_VertexFogParams.y - nr_VertexFogParams.x;
      f = span != 0.0 ? (nr_VertexFogParams.y - z) / span : (z < nr_VertexFogParams.y ? 1.0 : 0.0);
    }
    nr_Fog = vec4(clamp(f, 0.0, 1.0), 0.0, 0.0, 0.0);
  }
)";
    // The epilogue is handed the name of the local variable above, so renaming one means renaming
    // the other. It comes last because it needs the finished position.
    s += VertexEpilogue("position");
    s += "}\n";
    return s;
}

// The input names must match the vertex stage's varyings, since GLSL links them by name. nr_Decode
// is not defined in this text either, so the epilogue interface has to supply it before main. The
// specular colour is added after texturing, so the texture does not darken it, and the sum is
// clamped to 1.
std::string FixedPixelSource() {
    std::string s = "#version 330 core\nin vec4 nr_Color0;\nin vec4 nr_Color1;\nin vec4 nr_TexCoord0;\nin vec4 nr_Fog;\n";
    s += "uniform sampler2D s0;\nuniform int nr_FixedTexture;\nuniform bool nr_SpecularAdd;\n";
    s += PixelEpilogueInterface();
    s += "layout(location = 0) out vec4 oC0;\n";
    // Texture stage 0 at its defaults: the texture's colour times the diffuse colour, the
    // texture's alpha; the diffuse colour alone when no texture is set.
    s += R"(void main() {
  vec4 c = nr_Color0;
  if (nr_FixedTexture != 0) {
    vec4 t = nr_Decode(0, texture(s0, nr_TexCoord0.xy));
    c = vec4(t.rgb * c.rgb, t.a);
  }
  if (nr_SpecularAdd) c.rgb = clamp(c.rgb + nr_Color1.rgb, 0.0, 1.0);
  oC0 = c;
)";
    s += PixelEpilogue();
    s += "}\n";
    return s;
}

// Elements are packed in the fixed order of the format, each starting where the one before ended:
// XYZ, diffuse and one 2D texture coordinate land at offsets 0, 12 and 16. The list gets no end
// marker. On false it may already hold some elements, so its content counts only when the result
// is true.
bool FvfElements(DWORD fvf, std::vector<D3DVERTEXELEMENT9>* elements) {
    elements->clear();
    WORD offset = 0;
    auto add = [&](uint8_t type, uint8_t usage, uint8_t index) {
        elements->push_back(D3DVERTEXELEMENT9{0, offset, type, 0, usage, index});
        offset = WORD(offset + DeclTypeBytes(type));
    };
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    if (position == D3DFVF_XYZ) {
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
    } else if (position == D3DFVF_XYZRHW) {
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0);
    } else if (position == D3DFVF_XYZW) {
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0);
    } else if (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5 && (position & 1) == 0) {
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
        // The blended position codes go up in steps of 2, so the distance from XYZB1 halved, plus
        // one, is the number of betas: XYZB3 gives 3. With a LASTBETA flag the last of them holds
        // the matrix indices, leaving 2 weights.
        int betas = int((position - D3DFVF_XYZB1) / 2) + 1;
        const bool lastIndices = (fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) != 0;
        int weights = lastIndices ? betas - 1 : betas;
        // Five betas without a LASTBETA flag would need a five-component float, and no declaration
        // type has one.
        if (weights > 4) return false;
        // Relies on FLOAT1 to FLOAT4 being consecutive values. XYZB1 with a LASTBETA flag has no
        // weights and adds the indices alone.
        if (weights > 0) add(uint8_t(D3DDECLTYPE_FLOAT1 + weights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0);
        if (lastIndices)
            add((fvf & D3DFVF_LASTBETA_D3DCOLOR) ? D3DDECLTYPE_D3DCOLOR : D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES, 0);
    } else {
        return false;
    }
    if (fvf & D3DFVF_NORMAL) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (fvf & D3DFVF_PSIZE) add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    if (fvf & D3DFVF_DIFFUSE) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (fvf & D3DFVF_SPECULAR) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    const DWORD sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (sets > 8) return false;
    for (DWORD i = 0; i < sets; ++i) {
        // Indexed by the format's own two-bit size code, where 0 means two floats, 1 three, 2 four
        // and 3 one; that is why FLOAT1 stands last. Set i has its code at bit 16 + 2i, so set 7
        // uses bits 30 and 31.
        static const uint8_t kTypes[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4, D3DDECLTYPE_FLOAT1};
        add(kTypes[(fvf >> (16 + 2 * i)) & 3], D3DDECLUSAGE_TEXCOORD, uint8_t(i));
    }
    return true;
}

// `rs` is indexed directly by D3DRS_ value, so the array must reach the highest state read here.
// Fields whose feature is off keep their defaults; without fog, or with table fog, fogMode stays
// -1.
FixedVertexState FixedVertexStateOf(const DWORD* rs, const std::vector<D3DVERTEXELEMENT9>& elements) {
    FixedVertexState f;
    f.transformed = Find(elements, D3DDECLUSAGE_POSITIONT, 0) != nullptr ? 1 : 0;
    const bool hasDiffuse = Find(elements, D3DDECLUSAGE_COLOR, 0) != nullptr;
    const bool hasSpecular = Find(elements, D3DDECLUSAGE_COLOR, 1) != nullptr;
    f.lighting = rs[D3DRS_LIGHTING] && !f.transformed ? 1 : 0;
    if (f.lighting) {
        // D3DMCS_MATERIAL 0, D3DMCS_COLOR1 1, D3DMCS_COLOR2 2; a colour the vertex lacks is the material's.
        const DWORD states[3] = {D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE, D3DRS_EMISSIVEMATERIALSOURCE};
        for (int i = 0; i < 3; ++i) {
            const DWORD source = rs[D3DRS_COLORVERTEX] ? rs[states[i]] : 0;
            // A vertex with only a diffuse colour and a source of 2 gets 0, so the shader reads a
            // zero vector instead of an attribute the vertex does not supply.
            f.sources[i] = (source == 1 && hasDiffuse) ? 1 : (source == 2 && hasSpecular) ? 2 : 0;
        }
        const D3DCOLOR a = rs[D3DRS_AMBIENT];
        // D3DCOLOR is packed as ARGB from the top byte down: 0xFF804020 gives about 0.50, 0.25,
        // 0.13 and alpha 1.
        f.ambient[0] = float((a >> 16) & 0xFF) / 255.0f;
        f.ambient[1] = float((a >> 8) & 0xFF) / 255.0f;
        f.ambient[2] = float(a & 0xFF) / 255.0f;
        f.ambient[3] = float((a >> 24) & 0xFF) / 255.0f;
    }
    // Table fog, when chosen, is the pixel stage's; vertex fog is computed for untransformed
    // vertices, else the specular alpha is the factor.
    if (rs[D3DRS_FOGENABLE] && rs[D3DRS_FOGTABLEMODE] == 0) {
        const DWORD mode = rs[D3DRS_FOGVERTEXMODE];
        f.fogMode = (!f.transformed && mode >= 1 && mode <= 3) ? int(mode) : 0;
        f.rangeFog = rs[D3DRS_RANGEFOGENABLE] ? 1 : 0;
        // These states carry the bits of a float in a DWORD, so they are reinterpreted; a numeric
        // conversion would turn 1.0 into 1065353216.
        f.fogParams[0] = AsFloat(rs[D3DRS_FOGSTART]);
        f.fogParams[1] = AsFloat(rs[D3DRS_FOGEND]);
        f.fogParams[2] = AsFloat(rs[D3DRS_FOGDENSITY]);
    }
    return f;
}

} // namespace host::d3d9::gl
