#pragma once
// The music-like test content the layer-3 benchmarks decode: ten seconds of a stereo 44.1 kHz
// chord with a slow tremolo and a little noise (seeded, so every run encodes the same frames).
#include <cmath>
#include <random>
#include <vector>

namespace bench_audio {

constexpr double kSeconds = 10.0;
constexpr int kRate = 44100;

inline std::vector<std::vector<float>> MusicContent()
{
    const size_t n = size_t(kSeconds * kRate);
    std::vector<std::vector<float>> s(2, std::vector<float>(n));
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const double chord = 0.2 * std::sin(2 * M_PI * 220 * t) + 0.15 * std::sin(2 * M_PI * 277.2 * t) +
                             0.1 * std::sin(2 * M_PI * 329.6 * t) * (1 + std::sin(2 * M_PI * 0.5 * t));
        s[0][i] = float(chord) + noise(rng);
        s[1][i] = float(0.8 * chord) + noise(rng);
    }
    return s;
}

} // namespace bench_audio
