/*
 * Cuts each channel's response into blocks of n samples, zero-pads each to 2n, transforms it and
 * appends the scaled 16-bit bins behind a twelve-word header. The spec is checked before anything
 * is written, and a record that fails later drops the whole output, so callers get a complete file
 * or an empty vector. Records run partition by partition, with the channels inside each.
 */
#include "formats/audio/ImpulseResponseWriter.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace nrtools {

namespace {

void Be32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void Be16(std::vector<uint8_t>& out, int32_t v)
{
    // Going through uint32_t keeps the two's complement bits of a negative value: -2 is written as
    // FF FE.
    out.push_back(uint8_t(uint32_t(v) >> 8));
    out.push_back(uint8_t(v));
}

// In-place radix-2 transform in double precision, e^(-2 pi i k n / size).
void Transform(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // Bit-reversal reordering: j counts along with i but from the top bit down, so for n = 8 it
    // runs 4, 2, 6, 1, 5, 3, 7. Swapping only when i < j keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Each pass joins transforms of len / 2 points into ones of len points, which needs a
    // power-of-two size.
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * M_PI / double(len);
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> w(std::cos(angle * double(k)), std::sin(angle * double(k)));
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
}

} // namespace

std::vector<uint8_t> WriteImpulseResponseFile(const ImpulseResponseSpec& spec)
{
    const uint32_t n = spec.blockSize;
    if (spec.channels.empty() || n < 256 || (n & (n - 1)) != 0)
        return {};
    const uint32_t k = spec.storedValues ? spec.storedValues : 2 * n;
    // 2n + 2 is never a multiple of 8 for these block sizes, so the largest k that passes is 2n,
    // which is n bins.
    if (k % 8 != 0 || k > 2 * n + 2)
        return {};
    const size_t length = spec.channels[0].size();
    for (const auto& ch : spec.channels)
        if (ch.size() != length || length == 0)
            return {};
    const uint32_t r = uint32_t(spec.channels.size());
    // Rounds up: 300 samples with n = 256 make 2 partitions, the second mostly zeros.
    const uint32_t partitions = uint32_t((length + n - 1) / n);

    std::vector<uint8_t> out;
    Be32(out, 0x49524631); // "IRF1"
    Be32(out, 0);
    Be32(out, r);
    Be32(out, uint32_t(length));
    Be32(out, 0);
    Be32(out, n);
    Be32(out, spec.binsKept ? spec.binsKept : n);
    Be32(out, k);
    Be32(out, spec.status);
    Be32(out, 0);
    Be32(out, 0);
    Be32(out, 0);

    std::vector<std::complex<double>> buffer(2 * size_t(n));
    for (uint32_t j = 0; j < partitions; ++j)
        for (uint32_t ch = 0; ch < r; ++ch) {
            // The whole buffer is refilled because Transform overwrote it. Its upper half stays
            // zero, the padding that keeps block convolution from wrapping around.
            for (size_t i = 0; i < buffer.size(); ++i) {
                const size_t at = size_t(j) * n + i;
                buffer[i] = i < n && at < length ? spec.channels[ch][at] : 0.0f;
            }
            Transform(buffer);
            double loudest = 0.0;
            for (uint32_t b = 0; b < k / 2; ++b)
                loudest = std::max({loudest, std::fabs(buffer[b].real() / 2), std::fabs(buffer[b].imag() / 2)});
            int32_t scale = loudest > 0.0 ? int32_t(std::floor(32767.0 / loudest)) : 32767;
            if (scale > 32767)
                scale = 32767;
            if (scale < 1)
                return {};
            Be16(out, scale);
            for (int i = 0; i < 7; ++i)
                Be16(out, 0);
            // A unit impulse at sample 0 gives bins of 1, halved to 0.5; with the scale capped at
            // 32767, the product 16383.5 is stored as 16384.
            for (uint32_t b = 0; b < k / 2; ++b) {
                Be16(out, int32_t(std::lrint(buffer[b].real() / 2 * scale)));
                Be16(out, int32_t(std::lrint(buffer[b].imag() / 2 * scale)));
            }
        }
    return out;
}

} // namespace nrtools
