#pragma once
// The dynamic mixer's fixed-point conversions, shared with the sound objects: 15-bit linear gains
// (0..0x7FFF, 0x7FFF = full) to and from millibels (1/100 dB, 0 = unity, -10000 = silence), cents
// to pitch ratios, and the mix curves. All of them are table driven; inputs outside the defined
// ranges are clamped into them, so any word a script or a data file supplies indexes the tables
// safely.
#include <cstdint>

namespace Tabrel {

inline constexpr int32_t kSilenceMB = -10000;
inline constexpr int32_t kFullLinear = 0x7FFF;
// Cents per millibel of ratio: 1200 / (2000 x log10 2).
inline constexpr double kCentsPerMillibel = 1.993156909942627;
// One time unit of the mix map (1/60 s) in milliseconds.
inline constexpr float kMixTimeUnitMs = 16.666669845581055f;

// 0 gives -10000; values are clamped to 0..0x7FFF first.
int32_t LinearToMillibels(int32_t x);
// 0 (or above) gives 0x7FFF; results below 50 give 0.
int32_t MillibelsToLinear(int32_t mB);
// 2^(cents / 1200).
float CentsToRatio(int32_t cents);
// Curve types 0-9 over x in 0..0x7FFF (clamped); other types give 0.
int32_t EvalMixCurve(int32_t type, int32_t x);
// EvalMixCurve(type, trunc(u x 32767)) / 32767, u clamped to 0..1.
float EvalMixCurveUnit(int32_t type, float u);
// trunc(u x 32767) with u clamped to 0..1 first (no float-to-int overflow).
int32_t UnitToCurveInput(float u);

// The tables, for tests and benchmarks: T2 (512 log entries), T1 (602 exponent entries), the
// 513-entry cosine table.
const int32_t* LogTable();
const int32_t* ExpTable();
const int32_t* CosTable();

} // namespace Tabrel

namespace Sound {
// A 16-bit mixer pitch output (signed cents) as a 4.12 fixed-point ratio (4096 = unity),
// truncated toward zero.
int32_t CentsToRatio4096(uint16_t output);
} // namespace Sound
