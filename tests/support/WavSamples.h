#pragma once
// Reads back the WAV files the sound tests write: the 16-bit samples of the data chunk, interleaved.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

// The 16-bit samples of a WAV file's data chunk and its channel count and rate; empty when the
// file is missing, is not a RIFF file or holds no 16-bit data chunk. Every chunk is read within
// the file's bytes, so a cut-off file gives what it holds.
inline std::vector<int16_t> ReadWavSamples(const std::string& path, int* channels, int* rate)
{
    std::vector<int16_t> out;
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    auto u32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    auto u16 = [&](size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0)
        return out;
    int bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && body + 16 <= bytes.size()) {
            *channels = u16(body + 2);
            *rate = int(u32(body + 4));
            bits = u16(body + 14);
        } else if (std::memcmp(&bytes[at], "data", 4) == 0 && bits == 16) {
            const size_t end = std::min(bytes.size(), body + size_t(size));
            for (size_t i = body; i + 2 <= end; i += 2)
                out.push_back(int16_t(u16(i)));
            break;
        }
        at = body + size + (size & 1);
    }
    return out;
}

// The amplitude of one frequency over `seconds` of mono samples from `from` seconds on (the
// Goertzel filter); 0 for an empty or out-of-range run.
inline double ToneLevel(const std::vector<double>& mono, double rate, double from, double seconds, double frequency)
{
    const size_t begin = size_t(std::max(0.0, from) * rate);
    const size_t count = size_t(seconds * rate);
    if (count == 0 || begin >= mono.size())
        return 0.0;
    const double c = 2.0 * std::cos(2.0 * 3.14159265358979323846 * frequency / rate);
    double s1 = 0.0, s2 = 0.0;
    size_t n = 0;
    for (size_t i = begin; i < begin + count && i < mono.size(); ++i, ++n) {
        const double s0 = mono[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 2.0 * std::sqrt(std::max(s1 * s1 + s2 * s2 - c * s1 * s2, 0.0)) / double(n);
}

} // namespace testsupport
