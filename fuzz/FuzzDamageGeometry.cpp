// The damage geometry readers (chunk file and text export) on arbitrary bytes, and the vertex
// colours built from what they read: every read stays inside the buffer and every stored index
// is checked before use.
// fuzz least_cov: 1690
#include <cstdint>
#include <vector>

#include "game/damage/DamageGeometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy so a read past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    DamageGeometry geometry;
    ReadGeometryChunks(bytes.data(), bytes.size(), geometry);
    ReadGeometryText(reinterpret_cast<const char*>(bytes.data()), bytes.size(), geometry);
    for (auto& node : geometry.nodes)
        BuildVertexColours(*node);
    return 0;
}
