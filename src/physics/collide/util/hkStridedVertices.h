#pragma once
// Points handed to the shape builders and the geometry utilities: a pointer to the first point,
// the number of points and the byte distance from one point to the next. x, y, z are the first
// three floats of every point.
#include <cstdint>

struct hkStridedVertices {
    const float* m_vertices = nullptr;
    int32_t m_numVertices = 0;
    int32_t m_striding = 0;

    hkStridedVertices() = default;
    hkStridedVertices(const float* vertices, int numVertices, int striding)
        : m_vertices(vertices), m_numVertices(numVertices), m_striding(striding)
    {
    }
    // True when the record can be read: no negative count or stride, and a pointer whenever
    // there are points. Point indices of the geometry code are 16 bits, so at most 65,535
    // points are accepted.
    bool isReadable() const
    {
        return m_numVertices >= 0 && m_striding >= 0 && m_numVertices <= 65535 &&
               (m_numVertices == 0 || m_vertices != nullptr);
    }
};
