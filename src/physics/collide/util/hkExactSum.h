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
