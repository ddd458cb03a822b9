/*
 * Grows and compares float boxes; a union starts from setEmpty, whose inverted bounds give way to
 * the first box included.
 */
#include "physics/collide/shape/hkAabb.h"

float hkAabbMaxStart()
{
    return hkMath::bitsFloat(0x7f7fffeeu);
}

void hkAabb::setEmpty()
{
    const float m = hkAabbMaxStart();
    m_min.setAll(m);
    m_max.setAll(-m);
}

void hkAabb::includeAabb(const hkAabb& other)
{
    for (int i = 0; i < 4; ++i) {
        m_min.v[i] = other.m_min.v[i] < m_min.v[i] ? other.m_min.v[i] : m_min.v[i];
        m_max.v[i] = other.m_max.v[i] > m_max.v[i] ? other.m_max.v[i] : m_max.v[i];
    }
}

bool hkAabb::overlaps(const hkAabb& other) const
{
    for (int i = 0; i < 3; ++i) {
        // Strict comparisons make boxes that merely touch count as overlapping; w takes no part.
        if (m_min.v[i] > other.m_max.v[i] || other.m_min.v[i] > m_max.v[i]) {
            return false;
        }
    }
    return true;
}
