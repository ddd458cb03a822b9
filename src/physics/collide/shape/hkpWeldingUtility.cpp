/*
 * Edge-welding limits are built once per code into a shared table, then a contact's cosine is
 * classified by walking one row from its highest limit down. The order of those tests relies on
 * the builder keeping each row descending.
 */
#include "physics/collide/shape/hkpWeldingUtility.h"

#include <cmath>

hkpWeldingUtility::SectorRow weldingSectorTable[hkpWeldingUtility::NUM_ANGLES];

hkpWeldingUtility::SectorType hkpWeldingUtility::getSector(const SectorRow& row, float cosB)
{
    if (cosB >= row.m_snap0Cos) {
        return ACCEPT_0;
    }
    if (cosB >= row.m_snap0Limit) {
        return SNAP_0;
    }
    if (cosB >= row.m_rejectLimit) {
        return REJECT;
    }
    if (cosB >= row.m_snap1Cos) {
        return SNAP_1;
    }
    return ACCEPT_1;
}

void buildWeldingSectorTable(float convexThreshold, float concaveThreshold)
{
    const float pi = 3.1415927f;
    for (int c = 0; c < hkpWeldingUtility::NUM_ANGLES; ++c) {
        const float angle = float(c) * 0.20943952f - pi;
        hkpWeldingUtility::SectorRow& row = weldingSectorTable[c];
        if (angle < 0.0f) {
            const float phi = pi - std::fabs(angle);
            const float x = phi - convexThreshold;
            // Clamping x at zero keeps this limit at cosine 1 when phi is below the threshold; cos
            // of a negative x would drop under m_snap1Cos and break the descending order.
            const float reject = std::cos(x > 0.0f ? x : 0.0f);
            row.m_snap0Cos = 1.0f;
            row.m_snap0Sin = 0.0f;
            // With phi 60, convex 10 and concave 20 degrees, normals up to 20 degrees snap to 0,
            // up to 50 are rejected, up to 60 snap to 60.
            row.m_snap0Limit = x > concaveThreshold ? std::cos(concaveThreshold) : reject;
            row.m_rejectLimit = reject;
            row.m_snap1Cos = std::cos(phi);
            row.m_snap1Sin = std::sin(phi);
        } else {
            const float y = angle + convexThreshold;
            // Capped at pi because cosine rises again beyond it.
            const float limit = std::cos(y < pi ? y : pi);
            row.m_snap0Cos = std::cos(angle);
            row.m_snap0Sin = std::sin(angle);
            row.m_snap0Limit = limit;
            row.m_rejectLimit = pi - concaveThreshold > y ? std::cos(pi - concaveThreshold) : limit;
            row.m_snap1Cos = -1.0f;
            row.m_snap1Sin = 0.0f;
        }
    }
}
