#pragma once
// A grid of triangles held in application arrays, and the mesh shape subpart that reads it.
#include <vector>

#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/collide/ShapeTestSupport.h"

namespace shape_test {

struct TriangleGrid {
    std::vector<float> vertices; // x, y, z per vertex
    std::vector<uint32_t> indices;
    std::vector<uint16_t> indices16;
    std::vector<uint8_t> materialIndices;
    int numTriangles = 0;

    // n x n quads (2 triangles each) over [origin, origin + n] in x and z, heights from the seed.
    TriangleGrid(int n, uint32_t seed, float originX = 0.0f)
    {
        Random rnd(seed);
        for (int z = 0; z <= n; ++z) {
            for (int x = 0; x <= n; ++x) {
                vertices.insert(vertices.end(), {originX + float(x), rnd.uniform(0, 1), float(z)});
            }
        }
        for (int z = 0; z < n; ++z) {
            for (int x = 0; x < n; ++x) {
                const uint32_t a = uint32_t(z * (n + 1) + x), b = a + 1, c = a + uint32_t(n + 1), d = c + 1;
                indices.insert(indices.end(), {a, c, b, b, c, d});
                materialIndices.insert(materialIndices.end(), {uint8_t(x & 1), uint8_t(z & 1)});
            }
        }
        numTriangles = int(indices.size() / 3);
        indices16.assign(indices.begin(), indices.end());
    }

    hkpMeshShapeSubpart subpart(bool sixteenBit = false) const
    {
        hkpMeshShapeSubpart p;
        p.m_vertexBase = vertices.data();
        p.m_vertexStriding = 12;
        p.m_numVertices = int(vertices.size() / 3);
        p.m_indexBase = sixteenBit ? static_cast<const void*>(indices16.data()) : indices.data();
        p.m_stridingType = sixteenBit ? hkpMeshShapeSubpart::INDICES_INT16 : hkpMeshShapeSubpart::INDICES_INT32;
        p.m_indexStriding = sixteenBit ? 6 : 12;
        p.m_numTriangles = numTriangles;
        return p;
    }
};

} // namespace shape_test
