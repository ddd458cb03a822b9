/*
 * Turns a 64-bit counter into 32-bit ticks, and tick differences into milliseconds. bInitTicker
 * chooses a shift and the factor that matches it; bGetTicker applies the first and
 * bGetTickerDifference the second, so ticks taken under different shifts must not be compared.
 */
#include "game/core/debug/bTicker.h"

#include "host/Clock.h"

#include <atomic>

namespace {

std::atomic<int> g_shift{0};
std::atomic<float> g_msPerTick{0.0f};
std::atomic<float> g_largestSpan{0.0f};

std::atomic<bTickerCounter> g_counter{nullptr};
std::atomic<uint64_t> g_frequency{0};

// A 64-bit counter shifted further than this would be 0.
constexpr int kMaxShift = 63;

uint64_t ReadCounter()
{
    const bTickerCounter counter = g_counter.load(std::memory_order_acquire);
    return counter ? counter() : host::PerformanceCounter();
}

uint64_t ReadFrequency()
{
    return g_counter.load(std::memory_order_acquire) ? g_frequency.load(std::memory_order_acquire)
                                                     : host::PerformanceFrequency();
}

} // namespace

int bInitTicker(float spanMs)
{
    if (g_largestSpan.load() > spanMs)
        return 0;
    g_largestSpan.store(spanMs);
    const uint64_t frequency = ReadFrequency();
    if (frequency == 0)
        return 0; // no counter: stays not set up
    float msPerTick = 1000.0f / static_cast<float>(frequency);
    // Only 2^31 ticks are counted on, half the 32-bit range. At 3 GHz they cover about 716 ms, so
    // a 60,000 ms span takes seven doublings, to about 91,600 ms, and the shift is 7.
    float covered = msPerTick * 2147483648.0f;
    int shift = 0;
    while (covered < spanMs && shift < kMaxShift) {
        covered *= 2.0f;
        msPerTick *= 2.0f;
        ++shift;
    }
    g_shift.store(shift);
    g_msPerTick.store(msPerTick, std::memory_order_release);
    return shift;
}

uint32_t bGetTicker() { return static_cast<uint32_t>(ReadCounter() >> g_shift.load(std::memory_order_acquire)); }

float bGetTickerDifference(uint32_t start, uint32_t end)
{
    const float msPerTick = g_msPerTick.load(std::memory_order_acquire);
    if (msPerTick == 0.0f) {
        bInitTicker(60000.0f);
        return 0.0f;
    }
    // Unsigned subtraction survives a wrap: from 0xFFFFFFF0 to 0x10 is 32 ticks.
    return msPerTick * static_cast<float>(end - start);
}

float bGetTickerElapsed(uint32_t start) { return bGetTickerDifference(start, bGetTicker()); }

int bGetTickerShift() { return g_shift.load(); }

float bGetTickerMillisecondsPerTick() { return g_msPerTick.load(); }

void bSetTickerCounter(bTickerCounter counter, uint64_t frequency)
{
    // The frequency goes first, so a thread that sees the new counter also sees its frequency.
    g_frequency.store(frequency, std::memory_order_release);
    g_counter.store(counter, std::memory_order_release);
}

void bResetTicker()
{
    g_shift.store(0);
    g_msPerTick.store(0.0f);
    g_largestSpan.store(0.0f);
}
