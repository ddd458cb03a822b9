#pragma once
// The high-resolution ticker: the performance counter shifted right far enough that a 32-bit
// difference of two ticker values covers the largest span asked for, turned into milliseconds
// with one float factor. Callers initialise it once at start with 60,000 ms.
#include <cstdint>

// Sets the ticker up for spans of at least spanMs and returns the shift it chose; returns 0 and
// changes nothing when a larger span was asked for before (an equal one sets it up again).
int bInitTicker(float spanMs);
uint32_t bGetTicker();
// Milliseconds between two ticker values (the 32-bit difference, so a wrap in between is fine).
// Before the ticker is set up this sets it up for 60,000 ms and returns 0.
float bGetTickerDifference(uint32_t start, uint32_t end);
float bGetTickerElapsed(uint32_t start);

int bGetTickerShift();
// Milliseconds per ticker step (already multiplied by 2^shift); 0 while not set up.
float bGetTickerMillisecondsPerTick();

// The counter the ticker reads and its frequency; null restores the host's performance counter.
// For tests: both take effect at the next bInitTicker.
using bTickerCounter = uint64_t (*)();
void bSetTickerCounter(bTickerCounter counter, uint64_t frequency);
// Back to "not set up", forgetting the largest span.
void bResetTicker();
