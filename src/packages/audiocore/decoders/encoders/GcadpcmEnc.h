#pragma once
// Training and frame coding of GameCube ADPCM: a book of eight order-2 predictor pairs trained on
// a channel's samples (frame analysis, then growth and refinement by nearest-entry averaging of
// autocorrelations), and the coding of 14-sample frames against the best pair.
#include <cstdint>

namespace zt::audio::core {

class System;

namespace GcadpcmEnc {
// Eight pairs (c0, c1), 2048 = 1.0, for n samples. False when its work memory cannot be had
// (the book is then all zeros).
bool CodeBookGen(const int16_t* samples, int n, int16_t book[16], System* system);
// Refines `count` predictors (1, a1, a2) against records of predictors over `iterations`.
void Refine(double (*entries)[3], int count, const double (*records)[3], int recordCount, int iterations);
// Codes samples s[2..15] (s[0], s[1] the reconstructed history) into an 8-byte frame and writes
// the reconstruction back into s[2..15].
void EncodeFrame(int16_t s[16], const int16_t book[16], uint8_t out[8]);
} // namespace GcadpcmEnc

} // namespace zt::audio::core
