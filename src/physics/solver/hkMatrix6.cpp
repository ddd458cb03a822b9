/*
 * Does 6x6 matrix arithmetic on a 2x2 grid of 3x3 blocks. Most operations work block by block
 * through hkMatrix3, while inversion goes through a plain float array. Operations that would
 * overwrite their own input copy it first, so the result may be stored in an operand.
 */
#include "physics/solver/hkMatrix6.h"

void hkMatrix6::setZero()
{
    for (auto& row : m_m) {
        for (auto& b : row) {
            b.setZero();
        }
    }
}

void hkMatrix6::setIdentity()
{
    setZero();
    m_m[0][0].setIdentity();
    m_m[1][1].setIdentity();
}

void hkMatrix6::setTransposeOf(const hkMatrix6& m)
{
    // The copy matters when m is this matrix: block [0][1] is overwritten before [1][0] is filled
    // from its old value.
    const hkMatrix6 s = m;
    m_m[0][0].setTransposeOf(s.m_m[0][0]);
    m_m[0][1].setTransposeOf(s.m_m[1][0]);
    m_m[1][0].setTransposeOf(s.m_m[0][1]);
    m_m[1][1].setTransposeOf(s.m_m[1][1]);
}

void hkMatrix6::addInPlace(const hkMatrix6& m)
{
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            m_m[i][j].add(m.m_m[i][j]);
        }
    }
}

void hkMatrix6::subInPlace(const hkMatrix6& m)
{
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            m_m[i][j].sub(m.m_m[i][j]);
        }
    }
}

void hkMatrix6::setMul(const hkMatrix6& a, const hkMatrix6& b)
{
    const hkMatrix6 sa = a, sb = b;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            hkMatrix3 p0, p1;
            p0.setMul(sa.m_m[i][0], sb.m_m[0][j]);
            p1.setMul(sa.m_m[i][1], sb.m_m[1][j]);
            p0.add(p1);
            m_m[i][j] = p0;
        }
    }
}

void hkMatrix6::setInverseOf(const hkMatrix6& m)
{
    float a[6][6], inv[6][6];
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            a[r][c] = m.get(r, c);
            inv[r][c] = r == c ? 1.0f : 0.0f;
        }
    }
    for (int r = 0; r < 6; ++r) {
        // Scales the row so its pivot becomes 1: a pivot of 4 gives d = 0.25. A zero pivot would
        // spread infinities or NaNs through the result.
        const float d = 1.0f / a[r][r];
        for (int c = 0; c < 6; ++c) {
            a[r][c] *= d;
            inv[r][c] *= d;
        }
        for (int o = 0; o < 6; ++o) {
            if (o == r) {
                continue;
            }
            // Saved first, because the loop below changes a[o][r] itself when c reaches r.
            const float f = a[o][r];
            for (int c = 0; c < 6; ++c) {
                a[o][c] -= f * a[r][c];
                inv[o][c] -= f * inv[r][c];
            }
        }
    }
    // Clears the fourth float of each column, which at() does not reach in the loop below.
    setZero();
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            at(r, c) = inv[r][c];
        }
    }
}

hkVector6 hkMatrix6::transformVector(const hkMatrix6& m, const hkVector6& v)
{
    hkVector6 out;
    for (int h = 0; h < 2; ++h) {
        hkVector4& o = h == 0 ? out.m_top : out.m_bottom;
        for (int k = 0; k < 3; ++k) {
            const hkMatrix3& l = m.m_m[h][0];
            const hkMatrix3& rr = m.m_m[h][1];
            // The brackets fix the order of the float additions; regrouping them can change the
            // rounding.
            o.v[k] = ((l(k, 0) * v.m_top.v[0] + l(k, 1) * v.m_top.v[1]) + l(k, 2) * v.m_top.v[2]) +
                     ((rr(k, 0) * v.m_bottom.v[0] + rr(k, 1) * v.m_bottom.v[1]) + rr(k, 2) * v.m_bottom.v[2]);
        }
        o.v[3] = 0.0f;
    }
    return out;
}
