#pragma once
// A triangle soup: vertices and index triangles. The mass computer integrates closed ones; the
// display-geometry builders of the debugger fill the same record. Both arrays take their storage
// from the thread memory and give it back when the geometry is destroyed.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkVector4.h"

struct hkTriangleGeometry {
    struct Triangle {
        int32_t m_a;
        int32_t m_b;
        int32_t m_c;
    };

    hkArray<hkVector4> m_vertices;
    hkArray<Triangle> m_triangles;

    hkTriangleGeometry() = default;
    hkTriangleGeometry(const hkTriangleGeometry&) = delete;
    hkTriangleGeometry& operator=(const hkTriangleGeometry&) = delete;

    void addTriangle(int a, int b, int c) { m_triangles.pushBack(Triangle{a, b, c}); }
};
static_assert(sizeof(hkTriangleGeometry::Triangle) == 12, "three signed 32-bit indices");
