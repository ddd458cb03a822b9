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

// A usage of one geometry type with a "PC" list of the elements (all on stream 0 unless given).
UsageSpec SimpleUsage(const std::string& name, const std::vector<UsageElementSpec>& elements, bool transparent = false);

// The usages of the demo content: the fixed effects' layouts the renderer draws with.
std::vector<UsageSpec> DemoUsages();

} // namespace nrtools
