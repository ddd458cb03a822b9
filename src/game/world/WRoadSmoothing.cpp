// Smoothing of the planned line through the corridor: the fractions of the cookies move within
// [0, 1] to reduce the bending of the polyline of planned points. Bending between consecutive
// chords A, B is cross(A, B)^2 / (|A + B|^2 |A|^2 |B|^2), a quarter of the squared discrete
// curvature at the point between them.
#include "game/world/WRoadCorridor.h"

#include <algorithm>
#include <cmath>

namespace {

struct V2 {
    float x, z;
};

float Cross(V2 a, V2 b)
{
    return a.x * b.z - a.z * b.x;
}

float Square(V2 a)
{
    return a.x * a.x + a.z * a.z;
}

// The polyline: point 0 is the vehicle, point k (1..n) the planned point of cookie k - 1; chord 0
// is the vehicle's direction of motion, chord j (1..n) runs from point j - 1 to point j, chord n + 1
// is the last cookie's forward direction.
struct Polyline {
    WRoadCookie* c;
    int n;
    float x, z, dx, dz;

    V2 P(int k) const { return k == 0 ? V2{x, z} : V2{c[k - 1].PlannedX(), c[k - 1].PlannedZ()}; }
    V2 W(int k) const { return {c[k - 1].right[0] - c[k - 1].left[0], c[k - 1].right[1] - c[k - 1].left[1]}; }
    V2 C(int j) const
    {
        if (j == 0)
            return {dx, dz};
        if (j == n + 1)
            return {c[n - 1].forward[0], c[n - 1].forward[1]};
        const V2 a = P(j), b = P(j - 1);
        return {a.x - b.x, a.z - b.z};
    }
    // Bending term j (chords j and j + 1): its cross product, its normaliser and its derivative
    // by the fraction of point k.
    void Term(int j, float* cross, float* normaliser) const
    {
        const V2 a = C(j), b = C(j + 1);
        *cross = Cross(a, b);
        const float d = Square({a.x + b.x, a.z + b.z}) * Square(a) * Square(b);
        *normaliser = d > 1e-12f ? 1.0f / d : 0.0f;
    }
    float Gradient(int j, int k) const
    {
        if (k < 1 || k > n)
            return 0.0f;
        const V2 a = C(j), b = C(j + 1);
        if (k == j + 1)
            return Cross(a, W(k));
        if (k == j)
            return Cross(W(k), b) - (j + 1 <= n ? Cross(a, W(k)) : 0.0f);
        if (k == j - 1)
            return -Cross(W(k), b);
        return 0.0f;
    }
};

void Relax(const Polyline& line, int k)
{
    float num = 0.0f, den = 0.0f;
    for (int j = k - 1; j <= k + 1; ++j) {
        if (j < 0 || j > line.n)
            continue;
        float c0, nrm;
        line.Term(j, &c0, &nrm);
        const float g = line.Gradient(j, k);
        num += nrm * c0 * g;
        den += nrm * g * g;
    }
    if (!(den > 1e-20f))
        return;
    WRoadCookie& c = line.c[k - 1];
    c.fraction = std::clamp(c.fraction - num / den, 0.0f, 1.0f);
}

// The banded system of one run: five diagonals, row i holding columns i - 2 .. i + 2.
float gBand[kCookieCapacity][5];
float gRhs[kCookieCapacity];

void SolveRun(const Polyline& line, int a, int b)
{
    const int m = b - a + 1;
    for (int i = 0; i < m; ++i) {
        for (int d = 0; d < 5; ++d)
            gBand[i][d] = 0.0f;
        gRhs[i] = 0.0f;
    }
    for (int j = std::max(0, a - 1); j <= std::min(line.n, b + 1); ++j) {
        float c0, nrm;
        line.Term(j, &c0, &nrm);
        if (nrm == 0.0f)
            continue;
        float g[3];
        for (int q = 0; q < 3; ++q) {
            const int k = j - 1 + q;
            g[q] = k >= a && k <= b ? line.Gradient(j, k) : 0.0f;
        }
        for (int q = 0; q < 3; ++q) {
            const int row = j - 1 + q - a;
            if (row < 0 || row >= m || g[q] == 0.0f)
                continue;
            gRhs[row] -= nrm * c0 * g[q];
            for (int r = 0; r < 3; ++r) {
                const int col = j - 1 + r - a;
                if (col < 0 || col >= m)
                    continue;
                gBand[row][col - row + 2] += nrm * g[q] * g[r];
            }
        }
    }
    // A touch of damping keeps the factorisation away from zero pivots on straight runs.
    float scale = 0.0f;
    for (int i = 0; i < m; ++i)
        scale = std::max(scale, gBand[i][2]);
    const float damping = scale * 1e-6f + 1e-12f;
    for (int i = 0; i < m; ++i)
        gBand[i][2] += damping;
    // Banded LU factorisation (no pivoting: the system is symmetric positive definite).
    for (int k = 0; k < m; ++k) {
        const float pivot = gBand[k][2];
        for (int i = k + 1; i <= std::min(m - 1, k + 2); ++i) {
            const float l = gBand[i][k - i + 2] / pivot;
            gBand[i][k - i + 2] = l;
            for (int j = k + 1; j <= std::min(m - 1, k + 2); ++j)
                gBand[i][j - i + 2] -= l * gBand[k][j - k + 2];
        }
    }
    for (int i = 0; i < m; ++i) // forward substitution
        for (int k = std::max(0, i - 2); k < i; ++k)
            gRhs[i] -= gBand[i][k - i + 2] * gRhs[k];
    for (int i = m - 1; i >= 0; --i) { // back substitution
        for (int k = i + 1; k <= std::min(m - 1, i + 2); ++k)
            gRhs[i] -= gBand[i][k - i + 2] * gRhs[k];
        gRhs[i] /= gBand[i][2];
    }
    // One step size for the run: 0.35, lowered to keep every fraction in [0, 1] and every change
    // within 0.15.
    float step = 0.35f;
    for (int i = 0; i < m; ++i) {
        const float d = gRhs[i];
        if (!std::isfinite(d))
            return;
        const float f = line.c[a + i - 1].fraction;
        if (d > 0.0f)
            step = std::min(step, (1.0f - f) / d);
        else if (d < 0.0f)
            step = std::min(step, -f / d);
        if (std::fabs(d) > 0.0f)
            step = std::min(step, 0.15f / std::fabs(d));
    }
    step = std::max(step, 0.0f);
    for (int i = 0; i < m; ++i) {
        WRoadCookie& c = line.c[a + i - 1];
        float f = std::clamp(c.fraction + step * gRhs[i], 0.0f, 1.0f);
        if (f < 0.001f)
            f = 0.0f;
        else if (f > 0.999f)
            f = 1.0f;
        c.fraction = f;
    }
}

} // namespace

void WRoadCorridorSmooth(WRoadCookie* cookies, int count, float x, float z, float dx, float dz, bool fullSolve)
{
    if (!cookies || count <= 0)
        return;
    const Polyline line{cookies, std::min(count, kCookieCapacity), x, z, dx, dz};
    for (int k = 1; k <= line.n; ++k)
        Relax(line, k);
    if (!fullSolve)
        return;
    int k = 1;
    while (k <= line.n) {
        const auto inner = [&](int q) { return line.c[q - 1].fraction > 0.0f && line.c[q - 1].fraction < 1.0f; };
        const bool in = inner(k);
        int end = k;
        while (end + 1 <= line.n && inner(end + 1) == in)
            ++end;
        if (in) {
            SolveRun(line, k, end);
        } else {
            for (int q = k; q <= end; ++q)
                Relax(line, q);
        }
        k = end + 1;
    }
}
