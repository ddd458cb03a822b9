/*
 * Keeps one ring of past samples per channel, all in a single allocation, and turns it into
 * delayed taps for a kernel. Clear has to come first, since it stores the system that Init and
 * Grow allocate from. Process works only once a kernel is set, scratch is lent and Restart or
 * SetDelay has chosen a nonzero delay. The channels share one write position and one count of
 * written samples, so Process advances both after the last channel, and Grow places the moved
 * samples to match them.
 */
#include "packages/audiocore/plugins/DelayLine.h"

#include "packages/audiocore/System.h"

#include <algorithm>
#include <cstring>

namespace zt::audio::core {

namespace {

constexpr const char* kBufferName = "zt::audio::core::DelayLine::DelayBuffer";

// The fade weight of the old tap: (127 - k) / 128.
struct FadeRamp {
    float r[DelayLine::kFadeSamples];
    FadeRamp()
    {
        // The weight runs from 127/128 at k = 0 down to exactly 0 at k = 127, so the old tap has
        // no share left when the run without it begins.
        for (int k = 0; k < DelayLine::kFadeSamples; ++k)
            r[k] = float(127 - k) / 128.0f;
    }
};
const FadeRamp kRamp;

// Copies `n` ring samples starting at `start` (wrapping at `length`).
void CopyFromRing(float* dst, const float* ring, uint32_t length, uint32_t start, uint32_t n)
{
    // `start` must be below `length`. With length 288, start 250 and n 100, the first copy takes
    // 38 samples and the second takes 62 from the ring's beginning.
    const uint32_t first = std::min(n, length - start);
    std::memcpy(dst, ring + start, sizeof(float) * first);
    if (n > first)
        std::memcpy(dst + first, ring, sizeof(float) * (n - first));
}

} // namespace

void DelayLine::Clear(System* owner, uint32_t channelCount, int32_t readWidth)
{
    // The memset also clears `system`, so the three fields are stored after it. Grow passes
    // `channels` and `width` on to Init when there is no buffer yet.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    system = owner;
    channels = channelCount;
    width = readWidth;
}

bool DelayLine::Init(uint32_t channelCount, uint32_t capacitySamples, int32_t readWidth)
{
    const uint32_t minimum = uint32_t(readWidth) + 255u;
    if (capacitySamples < minimum)
        capacitySamples = minimum;
    // The first term rounds up to a multiple of 32 strictly above the capacity: 256 gives 288. The
    // second adds nothing for width 1 and 32 for width 2, whose taps read one sample more.
    const uint32_t ringLength = 32u * ((capacitySamples + 32u) / 32u) + 32u * ((uint32_t(readWidth) + 30u) / 32u);
    auto* block = static_cast<float*>(
        system->Alloc(sizeof(float) * size_t(channelCount) * ringLength, kBufferName, 128));
    if (!block)
        return false;
    buffer = block;
    channels = channelCount;
    width = readWidth;
    capacity = capacitySamples;
    length = ringLength;
    guard = 0;
    writePosition = 0;
    written = 0;
    filled = ringLength;
    return true;
}

bool DelayLine::Grow(uint32_t newCapacity)
{
    if (!buffer)
        return Init(channels, newCapacity, width);
    const uint32_t newLength = 32u * ((newCapacity + 32u) / 32u) + guard;
    // A ring that is already long enough stays in place and only `capacity` changes. On a failed
    // allocation the old ring and its state are untouched.
    if (newLength > length) {
        auto* block = static_cast<float*>(
            system->Alloc(sizeof(float) * size_t(channels) * newLength, kBufferName, 128));
        if (!block)
            return false;
        // The samples written since the last restart end at the new ring's end, oldest first,
        // so the next write (at the start) follows them.
        const uint32_t keep = std::min(written, length);
        // Position of the oldest kept sample. With length 288, write position 100 and all 288
        // samples valid, it is 100; in a new ring of 544 they land at 256 to 543. The part before
        // them stays uninitialised, which Process hides by zeroing whatever is older than
        // `written`.
        const uint32_t start = (writePosition + length - keep) % length;
        for (uint32_t ch = 0; ch < channels; ++ch)
            CopyFromRing(block + size_t(ch) * newLength + (newLength - keep), buffer + size_t(ch) * length, length,
                         start, keep);
        system->Free(buffer);
        buffer = block;
        length = newLength;
        writePosition = guard;
    }
    capacity = newCapacity;
    return true;
}

void DelayLine::Release()
{
    if (buffer && system)
        system->Free(buffer);
    // The kernel and scratch pointers are dropped too, so both must be set again before Process
    // can run. `channels`, `width` and `system` survive, which lets Grow allocate a fresh ring.
    buffer = nullptr;
    kernel = nullptr;
    scratch = nullptr;
    capacity = 0;
}

void DelayLine::Restart(uint32_t newDelay)
{
    // The old samples stay in memory; `written` = 0 is what silences them. `filled` covers the
    // whole ring because the silence counts as available, and equal delays leave nothing to fade.
    filled = length;
    writePosition = guard;
    written = 0;
    delay = newDelay;
    previousDelay = newDelay;
    fadePending = 0;
}

void DelayLine::SetDelay(uint32_t newDelay)
{
    if (newDelay == delay)
        return;
    // Only arms the fade. The next Process that succeeds carries it out and clears the flag; one
    // that returns false leaves it pending.
    previousDelay = delay;
    delay = newDelay;
    fadePending = 1;
}

bool DelayLine::Process(int count, const float* input, float* output, uint32_t stride, bool accumulate)
{
    if (!buffer || !kernel || !scratch || count <= 0 || count > 256 || scratchCapacity < kScratchSamples ||
        delay == 0)
        return false;
    const bool fade = fadePending != 0;
    const uint32_t w = uint32_t(width);
    const uint32_t newLength = uint32_t(count) + w - 1;
    const uint32_t fadeCount = std::min<uint32_t>(uint32_t(count), kFadeSamples);
    const uint32_t oldLength = fadeCount + w - 1;
    // A delay shorter than its tap reads into the samples written this frame: such taps sit
    // right before the write area and share the ring's last samples. Longer taps get regions of
    // their own at the start of the scratch.
    const bool newNear = delay < newLength;
    // Example: with count 256, width 1 and delay 100, newTap[100] is writeArea[0], which the
    // kernel wrote at k = 0. This is how feedback shorter than a frame works, and why kernels must
    // go through the samples in order.
    const bool oldNear = fade && previousDelay < oldLength;
    const uint32_t nearNeed = std::max(newNear ? delay : 0u, oldNear ? previousDelay : 0u);
    float* writeArea = scratch + (kScratchSamples - 256);
    uint32_t nextFree = 0;
    float* newTap;
    float* oldTap = nullptr;
    if (newNear) {
        newTap = writeArea - delay;
    } else {
        newTap = scratch + nextFree;
        nextFree += newLength;
    }
    if (fade) {
        if (oldNear) {
            oldTap = writeArea - previousDelay;
        } else {
            oldTap = scratch + nextFree;
            nextFree += oldLength;
        }
    }
    // Checked before any channel is touched, so a refusal changes nothing. A delay above `length`
    // would make the unsigned start positions below wrap around.
    if (nextFree + nearNeed > kScratchSamples - 256 || delay > length || (fade && previousDelay > length))
        return false;

    for (uint32_t ch = 0; ch < channels; ++ch) {
        const float* ring = buffer + size_t(ch) * length;
        // 1. Gather the taps from the ring.
        if (nearNeed)
            CopyFromRing(writeArea - nearNeed, ring, length, (writePosition + length - nearNeed) % length, nearNeed);
        if (!newNear)
            CopyFromRing(newTap, ring, length, (writePosition + length - delay) % length, newLength);
        if (fade && !oldNear)
            CopyFromRing(oldTap, ring, length, (writePosition + length - previousDelay) % length, oldLength);
        // 2. Nothing before the first write since the restart is heard.
        if (delay > written)
            std::fill_n(newTap, std::min(delay - written, newLength), 0.0f);
        // The leading samples of a tap are the oldest. With a delay of 300 and 256 samples
        // written, the first 44 are cleared and the 45th is the first sample ever written.
        if (fade && previousDelay > written)
            std::fill_n(oldTap, std::min({previousDelay - written, w + 127u, oldLength}), 0.0f);
        // 3. The kernel.
        const float* in = input + size_t(ch) * stride;
        float* out = output + size_t(ch) * stride;
        if (fade) {
            DelayLineCall call{in, newTap, oldTap, kRamp.r, writeArea, out};
            kernel->process(kernel, int(fadeCount), accumulate, int(ch), &call);
            // After the 128 faded samples the rest runs on the new tap alone. The pointers are
            // moved on because a kernel counts from zero in each call.
            if (uint32_t(count) > fadeCount) {
                DelayLineCall rest{in + fadeCount, newTap + fadeCount, nullptr, nullptr, writeArea + fadeCount,
                                   out + fadeCount};
                kernel->process(kernel, count - int(fadeCount), accumulate, int(ch), &rest);
            }
        } else {
            DelayLineCall call{in, newTap, nullptr, nullptr, writeArea, out};
            kernel->process(kernel, count, accumulate, int(ch), &call);
        }
        // 4. What the kernel wrote enters the ring.
        float* ringOut = buffer + size_t(ch) * length;
        // The write may wrap once. Init's minimum capacity keeps the ring longer than a 256-sample
        // frame, so the second part cannot reach the first.
        const uint32_t first = std::min<uint32_t>(uint32_t(count), length - writePosition);
        std::memcpy(ringOut + writePosition, writeArea, sizeof(float) * first);
        if (uint32_t(count) > first)
            std::memcpy(ringOut, writeArea + first, sizeof(float) * (uint32_t(count) - first));
    }
    // Moved only now because every channel reads and writes at the same position. `written` stops
    // at `length`, as older samples have been overwritten.
    writePosition = (writePosition + uint32_t(count)) % length;
    written = std::min(written + uint32_t(count), length);
    filled = std::min(filled + uint32_t(count), length);
    fadePending = 0;
    return true;
}

} // namespace zt::audio::core
