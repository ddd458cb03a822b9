#pragma once
// An exact sum of doubles, for the hull code's exact orientation tests: the sum is kept as a
// growing list of non-overlapping doubles in ascending magnitude (each addition splits into the
// rounded sum and its exact error), so the sign of its largest part is the sign of the sum.
// Parts never outnumber the values added; Capacity bounds them.
template <int Capacity>
class hkExactSum {
public:
    void add(double b)
    {
        int k = 0;
        for (int i = 0; i < m_count; ++i) {
            const double s = b + m_parts[i];
            const double bv = s - b;
            const double av = s - bv;
            const double err = (b - av) + (m_parts[i] - bv);
            b = s;
            if (err != 0.0) {
                m_parts[k++] = err;
            }
        }
        m_parts[k++] = b;
        m_count = k;
    }
    // -1, 0 or 1: the sign of the largest part, which is that of the sum.
    int sign() const
    {
        for (int i = m_count - 1; i >= 0; --i) {
            if (m_parts[i] != 0.0) {
                return m_parts[i] > 0.0 ? 1 : -1;
            }
        }
        return 0;
    }

private:
    double m_parts[Capacity];
    int m_count = 0;
};

// The sign of the sum of the values, exactly: -1, 0 or 1. The values are first summed as they
// come, rounded; that sum lies within N - 1 roundings of 2^-53 of the magnitudes' sum from the
// exact one, so beyond 8 of them it has the exact sum's sign. A rounded sum within that bound of
// 0, or one that is not finite, is summed exactly.
template <int N>
int hkSignOfSum(const double (&values)[N])
{
    static_assert(N <= 8, "the bound holds for up to eight values");
    double rounded = 0.0, magnitude = 0.0;
    for (double v : values) {
        rounded += v;
        magnitude += v < 0.0 ? -v : v;
    }
    const double bound = 8.0 * 1.1102230246251565e-16 * magnitude;
    if (rounded > bound) {
        return 1;
    }
    if (rounded < -bound) {
        return -1;
    }
    hkExactSum<N> sum;
    for (double v : values) {
        sum.add(v);
    }
    return sum.sign();
}
