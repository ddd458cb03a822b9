#pragma once
// 6x6 matrices and 6-vectors of the powered chain: a 2x2 grid of 3x3 blocks (top-left,
// top-right, bottom-left, bottom-right), each three columns of four floats. Rows and columns
// 0-2 are a link's linear rows, 3-5 its motor rows.
#include "physics/base/math/hkMatrix3.h"

struct alignas(16) hkVector6 {
    hkVector4 m_top;
    hkVector4 m_bottom;

    float get(int i) const { return i < 3 ? m_top.v[i] : m_bottom.v[i - 3]; }
    float& at(int i) { return i < 3 ? m_top.v[i] : m_bottom.v[i - 3]; }
    void setZero()
    {
        m_top.setZero4();
        m_bottom.setZero4();
    }
};
static_assert(sizeof(hkVector6) == 32, "two vectors");

class alignas(16) hkMatrix6 {
public:
    hkMatrix3 m_m[2][2];

    float get(int r, int c) const { return m_m[r / 3][c / 3](r % 3, c % 3); }
    float& at(int r, int c) { return m_m[r / 3][c / 3](r % 3, c % 3); }

    void setZero();
    void setIdentity();
    void setTransposeOf(const hkMatrix6& m);
    void addInPlace(const hkMatrix6& m);
    void subInPlace(const hkMatrix6& m);
    void setMul(const hkMatrix6& a, const hkMatrix6& b);
    // Gauss-Jordan elimination in index order without pivoting; the caller keeps the diagonal
    // away from zero.
    void setInverseOf(const hkMatrix6& m);
    static hkVector6 transformVector(const hkMatrix6& m, const hkVector6& v);
};
static_assert(sizeof(hkMatrix6) == 192, "four blocks");
