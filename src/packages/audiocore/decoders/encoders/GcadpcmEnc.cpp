/*
 * Trains a book of eight second-order predictors for a signal and codes 14-sample frames with it.
 * Training fits one predictor per usable frame, averages them, then splits and regroups until
 * there are eight, stored as integers scaled by 2048. Coding tries all eight pairs on a frame and
 * keeps the one with the least squared error. It replaces the samples by their rebuilt values, so
 * training has to come first and frames have to follow in order.
 */
#include "packages/audiocore/decoders/encoders/GcadpcmEnc.h"

#include "packages/audiocore/System.h"

#include <cmath>
#include <cstring>

namespace zt::audio::core {

namespace {

// This is 1024 frames of 14 samples, so no frame straddles two blocks.
constexpr int kBlockSamples = 14336;

// r of a predictor (1, a1, a2): r0 = 1, r1 = -k1, r2 = -a1 r1 - a2.
void NormalisedAutocorrelation(const double p[3], double r[3])
{
    // a2 must lie strictly inside -1..1 or the division below breaks down; Clamp1 sees to that
    // when predictors are made. (1, -0.9, 0) gives 1, 0.9, 0.81.
    const double a1 = p[1], a2 = p[2];
    r[0] = 1.0;
    r[1] = (a2 * a1 - a1) / (1.0 - a2 * a2);
    r[2] = -a1 * r[1] - a2;
}

double Clamp1(double k)
{
    if (k >= 1.0)
        k = 1.0 - 1e-10;
    if (k <= -1.0)
        k = -1.0 + 1e-10;
    return k;
}

// Levinson-Durbin of order 2, rebuilt from clamped reflection coefficients.
void PredictorOf(const double r[3], double p[3])
{
    double a[3] = {1.0, 0.0, 0.0};
    double e = r[0];
    double k[3] = {0, 0, 0};
    for (int i = 1; i <= 2; ++i) {
        double sum = r[i];
        for (int j = 1; j < i; ++j)
            sum += a[j] * r[i - j];
        // An empty group has r[0] = 0 and ends as the predictor (1, 0, 0) instead of dividing by
        // zero.
        a[i] = e > 0.0 ? -sum / e : 0.0;
        k[i] = a[i];
        for (int j = 1; j < i; ++j)
            a[j] += a[i] * a[i - j];
        e *= 1.0 - a[i] * a[i];
    }
    const double k1 = Clamp1(k[1]), k2 = Clamp1(k[2]);
    p[0] = 1.0;
    p[1] = k1 * (1.0 + k2);
    p[2] = k2;
}

// The energy left when filter w runs over a signal with p's autocorrelation, so the arguments are
// not interchangeable. For p = (1, -0.9, 0), w = p gives 1.81 - 1.62 = 0.19, while w = (1, 0, 0)
// gives 1.
double Distance(const double w[3], const double p[3])
{
    double r[3];
    NormalisedAutocorrelation(p, r);
    const double g0 = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
    const double g1 = w[0] * w[1] + w[1] * w[2];
    const double g2 = w[0] * w[2];
    return g0 * r[0] + 2.0 * (g1 * r[1] + g2 * r[2]);
}

// The predictor of one 14-sample frame (s[-2..13] valid), or false when it yields none.
bool AnalyseFrame(const double* s, double record[3])
{
    double v[3];
    for (int i = 0; i < 3; ++i) {
        double sum = 0.0;
        for (int n = 0; n < 14; ++n)
            sum += s[n] * s[n - i];
        v[i] = -sum;
    }
    // A frame whose squares sum to 10 or less counts as silent and adds no record.
    if (std::fabs(v[0]) <= 10.0)
        return false;
    double m[2][2];
    // Products of the samples one and two back; solving this matrix against v[1] and v[2] gives
    // the least-squares a1 and a2. The sums read back to s[-2].
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) {
            double sum = 0.0;
            for (int n = 0; n < 14; ++n)
                sum += s[n - i] * s[n - j];
            m[i - 1][j - 1] = sum;
        }
    // LU decomposition with scaled partial pivoting (Crout).
    double scale[2];
    for (int i = 0; i < 2; ++i) {
        double big = std::fmax(std::fabs(m[i][0]), std::fabs(m[i][1]));
        if (big == 0.0)
            return false;
        scale[i] = 1.0 / big;
    }
    int index[2];
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = m[i][j];
            for (int k = 0; k < i; ++k)
                sum -= m[i][k] * m[k][j];
            m[i][j] = sum;
        }
        double big = 0.0;
        int imax = j;
        for (int i = j; i < 2; ++i) {
            double sum = m[i][j];
            for (int k = 0; k < j; ++k)
                sum -= m[i][k] * m[k][j];
            m[i][j] = sum;
            const double dum = scale[i] * std::fabs(sum);
            if (dum >= big) {
                big = dum;
                imax = i;
            }
        }
        if (j != imax) {
            for (int k = 0; k < 2; ++k) {
                const double t = m[imax][k];
                m[imax][k] = m[j][k];
                m[j][k] = t;
            }
            scale[imax] = scale[j];
        }
        index[j] = imax;
        if (m[j][j] == 0.0)
            return false;
        if (j != 1)
            for (int i = j + 1; i < 2; ++i)
                m[i][j] /= m[j][j];
    }
    double smallest = 1e10, largest = 0.0;
    for (int i = 0; i < 2; ++i) {
        smallest = std::fmin(smallest, std::fabs(m[i][i]));
        largest = std::fmax(largest, std::fabs(m[i][i]));
    }
    // Nearly dependent rows would give unreliable coefficients, so such a frame yields no
    // predictor.
    if (smallest / largest < 1e-10)
        return false;
    double b[2] = {v[1], v[2]};
    int ii = -1;
    for (int i = 0; i < 2; ++i) {
        const int ip = index[i];
        double sum = b[ip];
        b[ip] = b[i];
        if (ii >= 0)
            for (int j = ii; j < i; ++j)
                sum -= m[i][j] * b[j];
        else if (sum != 0.0)
            ii = i;
        b[i] = sum;
    }
    for (int i = 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < 2; ++j)
            sum -= m[i][j] * b[j];
        b[i] = sum / m[i][i];
    }
    const double a1 = b[0], a2 = b[1];
    double k2 = a2;
    if (1.0 - k2 * k2 == 0.0)
        return false;
    // Converts to reflection form, in effect a1 / (1 + a2): -1.5 and 0.6 give -0.9375. A k1 beyond
    // 1 in size drops the frame.
    double k1 = (a1 - k2 * a1) / (1.0 - k2 * k2);
    if (std::fabs(k1) > 1.0)
        return false;
    k1 = Clamp1(k1);
    k2 = Clamp1(k2);
    record[0] = 1.0;
    record[1] = k1 * (1.0 + k2);
    record[2] = k2;
    return true;
}

int16_t ToCoefficient(double v)
{
    if (v > 0.0)
        return v > 32767.0 ? int16_t(32767) : int16_t(int(v + 0.5));
    return v < -32768.0 ? int16_t(-32768) : int16_t(int(v - 0.5));
}

int Clamp16(int v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : v; }

} // namespace

// Each pass assigns every record to its nearest entry, then rebuilds each entry from its group's
// mean autocorrelation. Averaging autocorrelations rather than coefficients lets PredictorOf clamp
// the result to a stable predictor. count must not exceed 8, the size of the local arrays.
void GcadpcmEnc::Refine(double (*entries)[3], int count, const double (*records)[3], int recordCount, int iterations)
{
    for (int it = 0; it < iterations; ++it) {
        double acc[8][3] = {};
        int counts[8] = {};
        for (int r = 0; r < recordCount; ++r) {
            double best = 1e30;
            int chosen = 0;
            for (int e = 0; e < count; ++e) {
                const double d = Distance(entries[e], records[r]);
                if (d < best) {
                    best = d;
                    chosen = e;
                }
            }
            double ac[3];
            NormalisedAutocorrelation(records[r], ac);
            for (int k = 0; k < 3; ++k)
                acc[chosen][k] += ac[k];
            ++counts[chosen];
        }
        for (int e = 0; e < count; ++e) {
            if (counts[e] > 0)
                for (int k = 0; k < 3; ++k)
                    acc[e][k] /= counts[e];
            PredictorOf(acc[e], entries[e]);
        }
    }
}

bool GcadpcmEnc::CodeBookGen(const int16_t* samples, int n, int16_t book[16], System* system)
{
    // Cleared first, so the book is defined even when the allocation fails and false is returned.
    std::memset(book, 0, sizeof(int16_t) * 16);
    const int frames = (n + 13) / 14;
    // One record of three doubles per frame, and one block of samples with two of history.
    const size_t bytes = sizeof(double) * 3 * size_t(frames > 0 ? frames : 1) + sizeof(double) * (kBlockSamples + 16);
    auto* work = static_cast<double*>(system->Alloc(bytes, "GcadpcmEnc CodeBookGen", 16));
    if (!work)
        return false;
    auto* records = reinterpret_cast<double(*)[3]>(work);
    double* block = work + 3 * size_t(frames > 0 ? frames : 1);
    int recordCount = 0;
    double history[2] = {0.0, 0.0};
    for (int start = 0; start < n; start += kBlockSamples) {
        const int length = n - start < kBlockSamples ? n - start : kBlockSamples;
        // Two history samples, the block, zeros to the end of its last frame.
        block[0] = history[0];
        block[1] = history[1];
        const int padded = (length + 13) / 14 * 14;
        for (int i = 0; i < padded; ++i)
            block[2 + i] = i < length ? double(samples[start + i]) : 0.0;
        // A rejected frame leaves recordCount alone, so the next one reuses its slot and the
        // records stay contiguous.
        for (int f = 0; f < padded; f += 14)
            if (AnalyseFrame(block + 2 + f, records[recordCount]))
                ++recordCount;
        // The block is offset by two, so these are its last two samples, which the next block's
        // first frame looks back on.
        history[0] = block[padded];
        history[1] = block[padded + 1];
    }
    double entries[8][3];
    // With no usable frame this stays as it is, every entry ends as (1, 0, 0) and the book comes
    // out all zero.
    double r[3] = {1.0, 0.0, 0.0};
    if (recordCount > 0) {
        double sum1 = 0.0, sum2 = 0.0;
        for (int i = 0; i < recordCount; ++i) {
            double ac[3];
            NormalisedAutocorrelation(records[i], ac);
            sum1 += ac[1];
            sum2 += ac[2];
        }
        r[1] = sum1 / recordCount;
        r[2] = sum2 / recordCount;
    }
    PredictorOf(r, entries[0]);
    // Doubles the entries three times, from 1 to 8. Each copy is nudged by 0.01 in a1, since
    // identical entries would leave all records with the first.
    for (int j = 0; j < 3; ++j) {
        const int size = 1 << j;
        for (int e = 0; e < size; ++e) {
            for (int k = 0; k < 3; ++k)
                entries[size + e][k] = entries[e][k];
            entries[size + e][1] -= 0.01;
        }
        Refine(entries, 2 * size, records, recordCount, 2);
    }
    for (int z = 0; z < 8; ++z) {
        // The error form (1, a1, a2) and the book's prediction have opposite signs, hence the
        // minus: a1 = -0.9 becomes 1843.
        book[2 * z] = ToCoefficient(-2048.0 * entries[z][1]);
        book[2 * z + 1] = ToCoefficient(-2048.0 * entries[z][2]);
    }
    system->Free(work);
    return true;
}

// On entry s[0] and s[1] are the history and s[2] to s[15] the frame, which is rewritten in place.
void GcadpcmEnc::EncodeFrame(int16_t s[16], const int16_t book[16], uint8_t out[8])
{
    double bestSum = 1e30;
    int bestPair = 0, bestScale = 0;
    int bestCodes[14] = {};
    int bestRecon[14] = {};
    for (int i = 0; i < 8; ++i) {
        const int c0 = book[2 * i], c1 = book[2 * i + 1];
        // Estimates the scale from the largest residual, predicting from the samples as they stand
        // rather than from rebuilt ones.
        int d = 0;
        for (int n = 0; n < 14; ++n) {
            const int prediction = (c1 * s[n] + c0 * s[n + 1]) / 2048;
            const int residual = Clamp16(s[n + 2] - prediction);
            if (std::abs(residual) > std::abs(d))
                d = residual;
        }
        int halvings = 0;
        while ((d < -8 || d > 7) && halvings < 13) {
            d /= 2;
            ++halvings;
        }
        // The loop increments before use, so the first try is one below the halvings counted. With
        // no prediction, a peak of 100 halves to 50, 25, 12, 6 and scale 3 comes first; its code
        // 12 overshoots 7 by 5, so scale 4 follows.
        int scale = halvings <= 1 ? -1 : halvings - 2;
        int codes[14], recon[14];
        double sum;
        int excess;
        int rounds = 0; // the scale only grows; a bound keeps corrupt input from looping
        do {
            ++scale;
            // This pass predicts from its own output, so the quantising error of one sample enters
            // the choice of the next code.
            int y2 = s[0], y1 = s[1];
            excess = 0;
            sum = 0.0;
            for (int n = 0; n < 14; ++n) {
                const int p = c1 * y2 + c0 * y1;
                const int v = (s[n + 2] * 2048 - p) / 2048;
                const double step = std::ldexp(1.0, scale);
                int code = v > 0 ? int(v / step + 0.4999999) : int(v / step - 0.4999999);
                if (code < -8) {
                    excess = excess > -8 - code ? excess : -8 - code;
                    code = -8;
                }
                if (code > 7) {
                    excess = excess > code - 7 ? excess : code - 7;
                    code = 7;
                }
                const int r = Clamp16(int((int64_t(p) + int64_t(code) * (int64_t(1) << scale) * 2048 + 1024) >> 11));
                const double diff = double(s[n + 2]) - r;
                sum += diff * diff;
                codes[n] = code;
                recon[n] = r;
                y2 = y1;
                y1 = r;
            }
            // A large overshoot raises the scale several steps at once: excess 600 takes t through
            // 608 and 304 to 152, two steps besides the one at the top of the loop.
            for (int t = excess + 8; t > 256; t >>= 1)
                if (++scale >= 12)
                    scale = 11;
        } while (scale < 12 && excess > 1 && ++rounds < 32);
        // The comparison is strict, so equal errors keep the lower pair.
        if (sum < bestSum) {
            bestSum = sum;
            bestPair = i;
            bestScale = scale;
            std::memcpy(bestCodes, codes, sizeof(codes));
            std::memcpy(bestRecon, recon, sizeof(recon));
        }
    }
    out[0] = uint8_t((bestPair << 4) | (bestScale & 15));
    // The mask keeps a code's two's complement nibble: -3 is stored as 13.
    for (int b = 0; b < 7; ++b)
        out[1 + b] = uint8_t(((bestCodes[2 * b] & 15) << 4) | (bestCodes[2 * b + 1] & 15));
    // The next frame's history is read from these values.
    for (int n = 0; n < 14; ++n)
        s[n + 2] = int16_t(bestRecon[n]);
}

} // namespace zt::audio::core
