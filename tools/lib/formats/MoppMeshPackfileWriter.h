#pragma once
// Writer of static world collision packfiles whose shape is a triangle mesh under a MOPP tree: the
// contents record (the packfile's first object) points at an hkpMoppBvTreeShape whose code is
// compiled by the MOPP builder over the mesh's triangles and whose child is an
// hkpSimpleMeshShape; the record's surface table gives one surface key per triangle (a triangle's
// shape key is its index).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

struct WorldMeshSpec {
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<int32_t, 3>> triangles;
    std::vector<uint32_t> surfaces; // one per triangle
    uint32_t shapeType = 1;         // 1: ground
    int32_t id = 1;
};

// The packfile; empty (with the reason in `error`) when the mesh is not sound: no triangles, more
// than 2^20 triangles or vertices, a surface count that is not the triangle count, an index
// outside the vertices, a vertex that is not finite, or code the builder cannot make. Without a
// running physics the write uses a physics memory of its own. The bytes hold no live address, so
// the same mesh gives the same file on every run.
std::vector<uint8_t> WriteMoppMeshPackfile(const WorldMeshSpec& mesh, std::string* error = nullptr);

} // namespace nrtools
