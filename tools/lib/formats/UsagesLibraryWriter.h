#pragma once
// Writer of "UsagesLibrary.bin", the effect usages (vertex layouts) the renderer reads: u32 usage
// count, then per usage {name; u32 transparent; u32 geometry-type count; per geometry type {name;
// u32 platform count; per platform {name; u32 element count; per element {u32 stream; semantic;
// type name}}}; u32 extra count; per extra six strings}. All integers 32-bit little-endian; a
// string is a u32 length and that many bytes, no terminator. The writer writes what it is given,
// so tests can make files the reader must refuse.
#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

struct UsageElementSpec {
    uint32_t stream = 0;
    std::string semantic;  // "POSITION", "TEXCOORD1", ...
    std::string type;      // "float3", "color", ...
};

struct UsagePlatformSpec {
    std::string name;  // "PC", "PC_SHADOW", "" (others are read and ignored)
    std::vector<UsageElementSpec> elements;
};

struct UsageGeometrySpec {
    std::string name;
    std::vector<UsagePlatformSpec> platforms;
};

struct UsageSpec {
    std::string name;
    uint32_t transparent = 0;
    std::vector<UsageGeometrySpec> geometry;
    std::vector<std::vector<std::string>> extras;  // each written as six strings (missing ones empty)
};

std::vector<uint8_t> WriteUsagesLibrary(const std::vector<UsageSpec>& usages);

// The renderer libraries' two field kinds: a 32-bit little-endian integer, and a counted string
// (its u32 length and that many bytes, no terminator).
void PutLibraryU32(std::vector<uint8_t>& out, uint32_t v);
void PutLibraryString(std::vector<uint8_t>& out, const std::string& s);

// A usage of one geometry type with a "PC" list of the elements (all on stream 0 unless given).
UsageSpec SimpleUsage(const std::string& name, const std::vector<UsageElementSpec>& elements, bool transparent = false);

// The usages of the demo content: the fixed effects' layouts the renderer draws with.
std::vector<UsageSpec> DemoUsages();

// Writer of "EffectsLibrary.bin", the effects beside the usages: records until the end, each {u32
// 0; material class name; effect name; 66 bytes of technique table (22 rows x 3, 255 = none); u32
// technique count; per technique {name; u32 pass count; per pass eight strings: pass name,
// depth-stencil, blend and rasterizer state names, vertex entry and profile, pixel entry and
// profile}}. Strings as in the usages file. Written as given (no limits checked).
struct EffectPassSpec {
    std::string name;
    std::string depthStencil, blend, rasterizer;
    std::string vertexEntry = "vs_main", vertexProfile = "vs_3_0";
    std::string pixelEntry = "ps_main", pixelProfile = "ps_3_0";
};

struct EffectTechniqueSpec {
    std::string name;
    std::vector<EffectPassSpec> passes;
};

struct EffectSpec {
    std::string className;
    std::string name;
    std::vector<uint8_t> table = std::vector<uint8_t>(66, 255);  // 66 bytes are written
    std::vector<EffectTechniqueSpec> techniques;
};

std::vector<uint8_t> WriteEffectsLibrary(const std::vector<EffectSpec>& effects);

// The effects of the demo content: the particle effect "rk3_particles" (emitter sprites with an
// additive and a blended pass, spark streaks and light flares with one pass "P0" each), the
// colour treatment "visualtreatment" (its three simple techniques, one pass "P0" each) and the
// mesh effects "world" (material class default), "car" (car) and "sky" (standard), one technique
// of their name in table cell (0, 0) with one pass "P0" (the car also "car_shadow" in the shadow
// cascades' cell (5, 0), its pass drawing its depth from the sun; "world", "car" and the skinned
// "skin" also "<name>_depth" in the depth views' cells (13, 0) and (15, 0), drawing each pixel's
// depth into the depth texture), and the skid marks' "rk3_worlddecal"
// (technique "skids", one blended pass "P0"), and the smoke balls' "rk3_smokegeo" (techniques
// "SmokeGeo" for constant instancing and "SmokeGeoInstanced" for the per-instance stream, one
// blended pass "P0" each).
std::vector<EffectSpec> DemoEffects();

} // namespace nrtools
