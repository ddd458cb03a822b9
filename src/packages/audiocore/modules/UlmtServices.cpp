/*
 * Carries out the numbered services that module code calls on blocks of its instance: random
 * picks, envelopes, table lookups, oscillators, delays, event control and plain arithmetic.
 * CallService wraps the block's offset in a Block, and its switch either does the work in place or
 * hands the block to a helper. Inputs, settings and running state share the block's bytes, so a
 * service continues from what its last call left there. Blocks that do not fit in the instance
 * give 0. Timed services move on by one tick length per call, so calling one twice in a tick runs
 * it at double speed. The random services draw from one shared generator.
 */
#include "packages/audiocore/modules/UlmtServices.h"
#include "packages/audiocore/modules/UlmtPlayer.h"

#include "packages/audiocore/modules/Ulmt.h"

#include <cmath>
#include <cstring>

namespace Ulmt {
namespace {

// Shared by all instances: a draw made for one of them moves the sequence that the others see.
uint32_t gRandom[6] = {};

// A quarter sine wave scaled to 65536. It has 257 entries because the falling quarter is read
// backwards from index 256. Entry 128 (45 degrees) holds 46340.
struct SineTable {
    int32_t v[257];
    SineTable()
    {
        for (int i = 0; i <= 256; ++i) {
            const double s = std::floor(std::sin(i * 3.14159265358979323846 / 512.0) * 65536.0);
            // Only the last entry reaches 65536 and is cut to 65535, so the result stays below one
            // full unit.
            v[i] = s > 65535.0 ? 65535 : static_cast<int32_t>(s);
        }
    }
};

// Bounds-checked access to one block of an instance.
struct Block {
    ModuleInstance* inst;
    uint32_t at;
    uint32_t size; // instance size

    // The start is compared before the subtraction, which then cannot wrap. In an instance of 100
    // bytes, a block at 90 has 10 bytes but not 11.
    bool Has(uint64_t bytes) const { return at <= size && bytes <= size - at; }
    bool HasAt(uint64_t offset, uint64_t bytes) const { return Has(offset + bytes); }
    // The accessors from here on check nothing; call Has for the highest byte needed first.
    int32_t I(uint32_t off) const { return static_cast<int32_t>(ReadU32(inst->bytes + at + off)); }
    uint32_t U(uint32_t off) const { return ReadU32(inst->bytes + at + off); }
    float F(uint32_t off) const
    {
        float f;
        uint32_t u = U(off);
        // Copies the bit pattern, since the word holds a float and not a number to convert.
        std::memcpy(&f, &u, 4);
        return f;
    }
    uint8_t B(uint32_t off) const { return inst->bytes[at + off]; }
    int8_t S8(uint32_t off) const { return static_cast<int8_t>(B(off)); }
    uint16_t H(uint32_t off) const { return ReadU16(inst->bytes + at + off); }
    void SetI(uint32_t off, int32_t v) { WriteU32(inst->bytes + at + off, static_cast<uint32_t>(v)); }
    void SetF(uint32_t off, float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        WriteU32(inst->bytes + at + off, u);
    }
    void SetB(uint32_t off, uint8_t v) { inst->bytes[at + off] = v; }
    void SetH(uint32_t off, uint16_t v)
    {
        // Stored low byte first.
        inst->bytes[at + off] = static_cast<uint8_t>(v);
        inst->bytes[at + off + 1] = static_cast<uint8_t>(v >> 8);
    }
};

int32_t Wrap(int64_t v)
{
    // Keeps the low 32 bits, so sums that leave the range wrap around: 2147483648 becomes
    // -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

float TickMs()
{
    return TickLengthMs();
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The module's resident bytes for a table addressed by an image offset.
const uint8_t* ResidentTable(const ModuleInstance* inst, uint32_t offset, uint64_t bytes)
{
    const Module& m = *inst->object->module;
    const uint32_t r = m.layout.residentSize;
    // The order of the tests keeps the subtraction from wrapping.
    if (offset > r || bytes > r - offset)
        return nullptr;
    return m.placed + offset;
}

Dresk::Handle HandleOf(const ModuleInstance* inst, uint32_t blockOffset)
{
    const ObjectLayout& l = *inst->object->layout;
    // Bindings name places in the object's template, not in the instance's copy, so the block's
    // offset is moved there. All instances of an object therefore share the handle.
    return BoundHandleAt(*inst->object->module, l.templateOffset + blockOffset);
}

// Clamps n values at `values` into n {min, max} ranges at `ranges` (below min gives min, else
// above max gives max).
void ClampValues(Block& b, uint32_t ranges, uint32_t values, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t lo = b.I(ranges + 8 * i), hi = b.I(ranges + 8 * i + 4);
        int32_t v = b.I(values + 4 * i);
        if (v < lo)
            v = lo;
        else if (v > hi)
            v = hi;
        // Written back, so module code reads the clamped value afterwards too.
        b.SetI(values + 4 * i, v);
    }
}

// Sends the block's values to its bound handle while the flag word is set. The flag is not cleared
// here, so a flag left at 1 sends at each call. The result is always 0.
uint32_t SendMessageBlock(Block& b)
{
    if (!b.Has(0x0C))
        return 0;
    const uint32_t hasRanges = b.B(0x08), n = b.B(0x09);
    // The ranges take 8 bytes per value, when present. For 3 values with ranges the flag is at 12
    // + 24 = 36, the values start at 40 and the block ends at 52.
    const uint32_t flag = 0x0C + (hasRanges ? 8 * n : 0), values = flag + 4;
    if (!b.Has(values + 4ull * n))
        return 0;
    // Clamping happens even when nothing is sent.
    if (hasRanges)
        ClampValues(b, 0x0C, values, n);
    if (b.U(flag)) {
        // The count comes from one byte, so 255 words at most are filled.
        uint32_t copy[256];
        for (uint32_t i = 0; i < n; ++i)
            copy[i] = b.U(values + 4 * i);
        Dresk::Handle h = HandleOf(b.inst, b.at);
        Dresk::SendMessageUnlocked(&h, copy);
    }
    return 0;
}

// Deals the elements of a list in random order, shuffling it in place as it goes. Elements before
// `position` have been dealt in this round; each draw picks one of the rest and swaps it into
// place.
uint32_t ShuffleNext(Block& b)
{
    if (!b.Has(0x10))
        return 0;
    // The trigger is a word elsewhere in the instance, given by its distance from this block.
    const uint32_t trigger = b.at + b.H(0x00);
    if (trigger > b.size || b.size - trigger < 4)
        return 0;
    const int32_t result = b.I(0x0C);
    if (ReadU32(b.inst->bytes + trigger) == 0)
        return static_cast<uint32_t>(result);
    const uint32_t elem = b.B(0x02) == 1 ? 1 : 2;
    const int32_t held = b.S8(0x03), position = b.H(0x08), count = b.H(0x0A);
    // `held` is 1 only for the first draw of a new round. It leaves out the last element, which is
    // the one just dealt, so it cannot come twice in a row: with 5 elements that draw picks from 0
    // to 3.
    const int32_t span = count - held - position;
    // A list of one element gets span 0 after its first draw and keeps returning the stored
    // result.
    if (span <= 0 || !b.Has(0x10ull + elem * count))
        return static_cast<uint32_t>(result);
    const int32_t j = position + static_cast<int32_t>(Random() % static_cast<uint32_t>(span));
    auto get = [&](int32_t i) { return elem == 1 ? b.B(0x10 + i) : b.H(0x10 + 2 * i); };
    auto set = [&](int32_t i, uint32_t v) {
        if (elem == 1)
            b.SetB(0x10 + i, static_cast<uint8_t>(v));
        else
            b.SetH(0x10 + 2 * i, static_cast<uint16_t>(v));
    };
    const uint32_t picked = get(j);
    set(j, get(position));
    set(position, picked);
    // The base at 0x04 is added to the element, so small elements can stand for larger numbers.
    const int32_t out = Wrap(static_cast<int64_t>(picked) + b.I(0x04));
    b.SetI(0x0C, out);
    int32_t next = position + 1;
    if (next >= count) {
        next = 0;
        // The round is complete, so the next draw must avoid the element just dealt.
        b.SetB(0x03, 1);
    } else {
        b.SetB(0x03, 0);
    }
    b.SetH(0x08, static_cast<uint16_t>(next));
    return static_cast<uint32_t>(out);
}

uint32_t PickWeightedRandom(Block& b)
{
    if (!b.Has(0x14))
        return 0;
    int32_t result = b.I(0x0C);
    if (b.I(0x10) == 0)
        return static_cast<uint32_t>(result);
    const int32_t count = b.I(0x08);
    // Drawn before the table is checked, so the generator moves on even if the table turns out
    // unusable.
    const uint32_t r = Random() % 100;
    // The count is tested first because a negative one would become a huge size. The weights are
    // bytes behind a 16-byte head.
    const uint8_t* table = count > 0 ? ResidentTable(b.inst, b.U(0x00), 16ull + count) : nullptr;
    if (!table)
        return static_cast<uint32_t>(result);
    int32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        sum += static_cast<int8_t>(table[16 + i]);
        // Weights are percentages, added up until they pass the draw. With 20, 30 and 50 a draw of
        // 45 passes at 50 and picks index 1. If they add up to less than the draw, the former
        // result stays.
        if (sum > static_cast<int32_t>(r)) {
            result = Wrap(static_cast<int64_t>(b.I(0x04)) + i);
            b.SetI(0x0C, result);
            break;
        }
    }
    return static_cast<uint32_t>(result);
}

// Runs a level through stages of {duration, target} under control of a gate word. Gate 1 starts
// and runs the stages, 3 moves to the release stage, 2 holds everything as it is, and other values
// bring the level to 0. The level is kept as a float and rounded only for the return.
uint32_t Envelope(Block& b)
{
    if (!b.Has(0x18))
        return 0;
    const uint32_t gateAt = b.at + b.H(0x00);
    const uint32_t count = b.B(0x10);
    if (gateAt > b.size || b.size - gateAt < 4 || !b.Has(0x18ull + 8 * count))
        return 0;
    const int32_t g = static_cast<int32_t>(ReadU32(b.inst->bytes + gateAt));
    // The gate seen at the last call, so that starts and releases act on a change only.
    const uint8_t prev = b.B(0x02);
    uint32_t index = b.B(0x03);
    float timeLeft = b.F(0x04), inc = b.F(0x08), value = b.F(0x0C);
    const float tick = TickMs();
    auto start = [&](uint32_t k) {
        const float duration = b.F(0x18 + 8 * k), target = b.F(0x1C + 8 * k);
        timeLeft = duration;
        // The step per call: from 0 to 100 in 50 ms with a 5 ms tick gives 10.
        inc = (target - value) / duration * tick;
    };
    const uint32_t release = b.H(0x12);
    // A start sets the first level and step but does not advance, so this call returns the initial
    // level.
    if (g == 1 && prev == 0) {
        index = 0;
        value = b.F(0x14);
        if (count > 0)
            start(0);
    } else if (g == 3 && prev != 3 && index < release) {
        // The release begins from the current level, so the output does not jump. An envelope
        // already at or past this stage is not moved back.
        index = release;
        if (index < count)
            start(index);
    } else if ((g == 1 || g == 3) && index < count) {
        timeLeft -= tick;
        if (timeLeft > 0.0f) {
            value += inc;
        } else {
            // Landing on the target exactly removes the rounding error built up by the steps, and
            // the next stage starts from there.
            value = b.F(0x1C + 8 * index);
            ++index;
            if (index < count)
                start(index);
            else
                value = 0.0f;
        }
    } else if (g != 2) {
        value = 0.0f;
    }
    b.SetB(0x02, static_cast<uint8_t>(g));
    b.SetB(0x03, static_cast<uint8_t>(index));
    b.SetF(0x04, timeLeft);
    b.SetF(0x08, inc);
    b.SetF(0x0C, value);
    return static_cast<uint32_t>(RoundToInt(value));
}

// Maps an input through a table in the module's resident part. The last input and result are kept
// in the block, so an unchanged input costs no lookup.
uint32_t TableLookup(Block& b)
{
    if (!b.Has(0x10))
        return 0;
    const int32_t input = b.I(0x0C);
    if (input == b.I(0x04))
        return b.U(0x08);
    // The 16-byte head is checked alone first, because the table's full size is known only from
    // its count.
    const uint8_t* head = ResidentTable(b.inst, b.U(0x00), 0x10);
    if (!head)
        return b.U(0x08);
    const uint8_t kind = head[0];
    const uint32_t elem = kind == 2 ? 2 : (kind == 1 ? 1 : 4);
    const uint32_t count = ReadU16(head + 2);
    const uint8_t* table = ResidentTable(b.inst, b.U(0x00), 0x10ull + elem * count);
    if (!table || count == 0)
        return b.U(0x08);
    // Remembered only once the table has proved usable; until then the next call tries again.
    b.SetI(0x04, input);
    const int32_t lo = static_cast<int32_t>(ReadU32(table + 4)), hi = static_cast<int32_t>(ReadU32(table + 8));
    float scale;
    std::memcpy(&scale, table + 12, 4);
    // An upper limit below the lower one counts as equal to it. The difference is taken in 64 bits
    // because the limits can lie further apart than 32 signed bits can hold.
    const int64_t x = static_cast<int64_t>(Clamp(input, lo, hi < lo ? lo : hi)) - lo;
    auto element = [&](int64_t i) -> float {
        if (i < 0)
            i = 0;
        if (i > static_cast<int64_t>(count) - 1)
            i = count - 1;
        const uint8_t* p = table + 0x10 + elem * i;
        if (elem == 2)
            return static_cast<int16_t>(ReadU16(p));
        if (elem == 1)
            return static_cast<int8_t>(p[0]);
        return static_cast<float>(static_cast<int32_t>(ReadU32(p)));
    };
    int32_t result;
    if (scale == 1.0f) {
        // At scale 1 each input step is one element, so nothing is interpolated.
        result = static_cast<int32_t>(element(x));
    } else {
        const float t = static_cast<float>(x) * scale;
        // Subtracting a half before rounding finds the element at or just below t. For t = 2.3
        // this gives 2, and elements 10 and 20 yield 13. If a whole t rounds to the element below,
        // the fraction becomes 1 and the result is the same.
        int64_t i = RoundToInt(t - 0.5f);
        if (i > static_cast<int64_t>(count) - 1)
            i = count - 1;
        if (i < 0)
            i = 0;
        // On the last element both neighbours are the same, so reading never goes past the table.
        const int64_t j = i + 1 > static_cast<int64_t>(count) - 1 ? count - 1 : i + 1;
        result = RoundToInt(element(i) + (element(j) - element(i)) * (t - static_cast<float>(i)));
    }
    b.SetI(0x08, result);
    return static_cast<uint32_t>(result);
}

// A ring of words written at one index and read at another; the distance between the two is the
// delay in ticks. Input and delay come from a pair of words elsewhere in the instance.
uint32_t DelayLine(Block& b)
{
    if (!b.Has(0x0C))
        return 0;
    const uint32_t size = b.H(0x02);
    const uint32_t pair = b.at + b.H(0x00);
    if (size == 0 || !b.Has(0x0Cull + 4 * size) || pair > b.size || b.size - pair < 8)
        return 0;
    int32_t delay = static_cast<int32_t>(ReadU32(b.inst->bytes + pair + 4));
    uint32_t write = b.H(0x04), read = b.H(0x06);
    if (delay != b.I(0x08)) {
        b.SetI(0x08, delay);
        if (delay < 0) {
            WriteU32(b.inst->bytes + pair + 4, 0);
            delay = 0;
        }
        // A delay of 50 ms with a 5 ms tick puts the write index 10 places ahead of the read
        // index.
        const int32_t ticks = RoundToInt(static_cast<float>(delay) / TickMs());
        // The ring can hold back at most size - 1 ticks, so longer delays are shortened to that.
        const uint32_t d = ticks < 0 ? 0 : (static_cast<uint32_t>(ticks) > size - 1 ? size - 1 : static_cast<uint32_t>(ticks));
        write = read + d;
    }
    if (write >= size)
        write -= size;
    // Only an index from the block that lies beyond twice the ring size gets here; it must be
    // brought in before it is used to write.
    if (write >= size)
        write %= size;
    if (read >= size)
        read = 0;
    // Writing comes before reading, so with delay 0 the input is returned in the same call.
    b.SetI(0x0C + 4 * write, static_cast<int32_t>(ReadU32(b.inst->bytes + pair)));
    const uint32_t out = b.U(0x0C + 4 * read);
    b.SetH(0x04, static_cast<uint16_t>(write + 1));
    b.SetH(0x06, static_cast<uint16_t>(read + 1));
    return out;
}

// Returns the wave at the stored phase, then moves the phase on. A phase of 1 is one full period,
// and byte 0 of the block chooses the shape.
uint32_t Oscillator(Block& b)
{
    if (!b.Has(0x10))
        return 0;
    const int32_t period = b.I(0x08);
    if (period <= 0)
        return 0;
    const float amplitude = static_cast<float>(b.I(0x0C));
    // With a 5 ms tick and a period of 1000 ms the phase moves by 0.005 per call.
    const float inc = TickMs() / static_cast<float>(period);
    float phase = b.F(0x04);
    // Written as negated comparisons so that NaN is caught too.
    if (!(phase < 16777216.0f) || !(phase > -16777216.0f))
        phase = 0.0f; // no phase the loop below could not bring back
    while (phase >= 1.0f)
        phase -= 1.0f;
    float out;
    switch (b.B(0x00)) {
    case 0:
        // 1024 steps make a full turn: phase 0.25 looks up step 256, the peak.
        out = amplitude * static_cast<float>(SineLookup(static_cast<uint32_t>(RoundToInt(phase * 1024.0f)))) / 65536.0f;
        break;
    case 1:
        out = phase < 0.5f ? 0.0f : amplitude;
        break;
    case 2:
        out = phase * amplitude;
        break;
    default:
        // Rises to the amplitude at phase 0.5 and falls back: phases 0.25 and 0.75 both give half
        // of it.
        out = phase < 0.5f ? 2.0f * phase * amplitude : 2.0f * (1.0f - phase) * amplitude;
        break;
    }
    // May be stored as 1 or more; the next call brings it back into range.
    b.SetF(0x04, phase + inc);
    return static_cast<uint32_t>(RoundToInt(out));
}

// Moves a float level towards a target in equal steps and returns it rounded. The step is worked
// out only when the target or the time changes, from the level reached so far.
uint32_t Slew(Block& b)
{
    if (!b.Has(0x1C))
        return 0;
    const int32_t target = b.I(0x18);
    const float t = static_cast<float>(target);
    float current = b.F(0x00);
    if (current == t)
        return static_cast<uint32_t>(target);
    float step = b.F(0x04);
    const int32_t time = b.I(0x10);
    if (target != b.I(0x08) || time != b.I(0x0C)) {
        b.SetI(0x08, target);
        b.SetI(0x0C, time);
        // With no time to spend the level jumps to the target.
        if (time <= 0) {
            b.SetF(0x00, t);
            return static_cast<uint32_t>(target);
        }
        // The step is divided by 4096 because the word at 0x14 multiplies it again, so 4096 there
        // means normal speed. From 0 to 100 in 50 ms with a 5 ms tick, that moves 10 per call, and
        // 8192 moves 20.
        step = (t - current) * TickMs() / static_cast<float>(time) / 4096.0f;
        b.SetF(0x04, step);
    }
    current += static_cast<float>(b.I(0x14)) * step;
    // The direction of the step tells which side counts as too far, so the level ends exactly on
    // the target.
    if ((step > 0.0f && current > t) || (step < 0.0f && current < t))
        current = t;
    b.SetF(0x00, current);
    return static_cast<uint32_t>(RoundToInt(current));
}

// Starts, updates and releases one event instance from the block's play and stop words. The
// instance pointer is kept natively in the slot's wiring and is found by the block's offset.
// Returns the instance's reference count, or 0 without one.
uint32_t EventSlot(Block& b)
{
    EventSlotWiring* slot = nullptr;
    for (size_t i = 0; i < b.inst->object->layout->eventSlots.size(); ++i)
        if (b.inst->eventSlots[i].offset == b.at)
            slot = &b.inst->eventSlots[i];
    if (!slot || !b.Has(0x10))
        return 0;
    const uint32_t hasRanges = b.B(0x0C), n = b.B(0x0D);
    // For 2 values with ranges, play is at 16 + 16 = 32, stop at 36, and the values run from 40 to
    // 48.
    const uint32_t play = 0x10 + (hasRanges ? 8 * n : 0), stop = play + 4, values = stop + 4;
    if (!b.Has(values + 4ull * n))
        return 0;
    uint32_t copy[256];
    auto gather = [&] {
        if (hasRanges)
            ClampValues(b, 0x10, values, n);
        for (uint32_t i = 0; i < n; ++i)
            copy[i] = b.U(values + 4 * i);
    };
    // Stop is tested first, so it wins when both words are set.
    if (b.U(stop)) {
        if (slot->instance) {
            Dresk::Instance::ReleaseLocked(slot->instance);
            // Cleared so that the reference is released once and a later play can create a new
            // instance.
            slot->instance = nullptr;
        }
    } else if (b.U(play) && !slot->instance) {
        gather();
        Dresk::Instance* created = nullptr;
        // Kept only on success. After a failure the slot stays empty, and the next call with play
        // still set tries again.
        if (Dresk::CreateInstanceUnlocked(&slot->handle, copy, &created) == 0)
            slot->instance = created;
    } else if (!b.U(play) && slot->instance) {
        gather();
        // Once play is back at 0, each call passes the current values on to the instance. While
        // play stays set, no update is sent.
        Dresk::Instance::NotifyUnlocked(slot->instance, copy);
    }
    int32_t count = 0;
    if (slot->instance)
        Dresk::Instance::GetRefCount(slot->instance, &count);
    return static_cast<uint32_t>(count);
}

uint32_t SetParameterBlock(Block& b)
{
    if (!b.Has(0x18))
        return 0;
    const int32_t value = b.I(0x14);
    if (value == b.I(0x10))
        return 0;
    // The raw value is remembered and only the sent one is clamped. With a range of 0 to 100, a
    // value of 150 is stored as 150 and sent as 100, once.
    b.SetI(0x10, value);
    int32_t v = value;
    if (v < b.I(0x08))
        v = b.I(0x08);
    else if (v > b.I(0x0C))
        v = b.I(0x0C);
    Dresk::Handle h = HandleOf(b.inst, b.at);
    const uint32_t u = static_cast<uint32_t>(v);
    Dresk::SetParameterValue(&h, &u);
    return 0;
}

// Services over {u8 n at 0x00, values at `values`}.
template <class F> uint32_t OverValues(Block& b, uint32_t values, F f)
{
    if (!b.Has(values))
        return 0;
    const uint32_t n = b.B(0x00);
    // At least one value must fit even for a count of 0, because the smallest and largest services
    // read the first value without a test.
    if (!b.Has(values + 4ull * (n > 1 ? n : 1)))
        return 0;
    return static_cast<uint32_t>(f(n, [&](uint32_t i) { return b.I(values + 4 * i); }));
}

} // namespace

// The seed is added to each word's own constant, so equal seeds give equal sequences.
void SeedRandomState(uint32_t* words, uint32_t seed)
{
    for (int i = 0; i < 6; ++i)
        words[i] = seed + kRandomSeedConstants[i];
}

// Adds each word to its neighbour, from the last up to the first, passing the carry along, then
// counts the six words up by one as a single long number. The first word is the result.
uint32_t RandomStep(uint32_t* x)
{
    uint32_t old = x[4];
    x[4] += x[5];
    bool carry = x[4] < old;
    for (int k = 3; k >= 0; --k) {
        old = x[k];
        // Uses the neighbour's new value. From {0, 0, 0, 0, 0xFFFFFFFF, 2} the fifth word becomes
        // 1 with a carry, and the four words before it each become 2.
        x[k] += x[k + 1] + (carry ? 1u : 0u);
        // The carry of this addition: its new value is below its old value.
        carry = x[k] < old;
    }
    for (int k = 5; k >= 0; --k)
        if (++x[k] != 0)
            break;
    return x[0];
}

void SeedRandom(uint32_t seed) { SeedRandomState(gRandom, seed); }

uint32_t Random() { return RandomStep(gRandom); }

int32_t SineLookup(uint32_t phase)
{
    static const SineTable table;
    // A turn has 1024 steps, four quarters of 256. Step 300 is 44 into the second quarter and
    // reads entry 212. A negative phase passed as unsigned still wraps correctly: -1 acts as 1023.
    const uint32_t i = phase % 256, q = (phase / 256) % 4;
    switch (q) {
    case 0:
        return table.v[i];
    case 1:
        return table.v[256 - i];
    case 2:
        return -table.v[i];
    default:
        return -table.v[256 - i];
    }
}

int32_t RoundToInt(float value)
{
    if (std::isnan(value))
        return 0;
    // Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
    const float r = std::nearbyint(value);
    // The limit is 2 to the power 31, which a float holds exactly while INT32_MAX is not. Casting
    // a value outside the range would be undefined.
    if (r >= 2147483648.0f)
        return INT32_MAX;
    if (r < -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(r);
}

// Runs one service on the block at `offset`. Four bytes must fit for any service; cases that need
// more check it themselves. Null instances, short blocks and unknown numbers give 0.
uint32_t CallService(ModuleInstance* inst, uint32_t number, uint32_t offset)
{
    if (!inst)
        return 0;
    Block b{inst, offset, inst->object->layout->instanceSize};
    if (!b.Has(4))
        return 0;
    auto two = [&](auto f) -> uint32_t { return b.Has(8) ? static_cast<uint32_t>(f(b.I(0), b.I(4))) : 0; };
    switch (number) {
    case 0: {
        if (!b.Has(0x14))
            return 0;
        const uint32_t v = b.U(0x10);
        // Reading clears the word, so a value is handed over once.
        b.SetI(0x10, 0);
        return v;
    }
    case 1:
        return b.Has(0x18) ? b.U(0x14) : 0;
    case 2:
        return b.Has(0x1C) ? b.U(0x18) : 0;
    case 3: {
        const uint32_t v = b.U(0);
        b.SetI(0, 0);
        return v;
    }
    case 4:
        return DestroyIfStopped(inst);
    case 5:
        return SendMessageBlock(b);
    case 6: {
        if (!b.Has(0x18))
            return 0;
        const int32_t lo = b.I(0x00), hi = b.I(0x04), input = b.I(0x14);
        // An input inside the range is returned without touching the stored value.
        if (input >= lo && input <= hi)
            return static_cast<uint32_t>(input);
        int32_t current = b.I(0x08);
        if (b.I(0x10) <= 0)
            return static_cast<uint32_t>(current);
        current = Wrap(static_cast<int64_t>(current) + b.S8(0x0C));
        // Stepping past one end continues at the other, whatever the overshoot: in a range of 1 to
        // 4, stepping by 1 from 4 gives 1.
        if (current > hi)
            current = lo;
        else if (current < lo)
            current = hi;
        b.SetI(0x08, current);
        return static_cast<uint32_t>(current);
    }
    case 7: {
        if (!b.Has(0x10))
            return 0;
        const uint32_t range = b.U(0x04);
        if (b.I(0x0C) == 0 || range == 0) // a zero range has no value to pick
            return b.U(0x08);
        // Base 10 and range 5 give 10 to 14.
        const int32_t r = Wrap(static_cast<int64_t>(b.I(0x00)) + Random() % range);
        b.SetI(0x08, r);
        return static_cast<uint32_t>(r);
    }
    case 8:
        return ShuffleNext(b);
    case 9:
        return PickWeightedRandom(b);
    case 10: {
        if (!b.Has(0x18))
            return 0;
        const int32_t input = b.I(0x14);
        // Fires once when the input enters the first range, then stays quiet until it has been in
        // the second. With ranges 80 to 100 and 0 to 20, the inputs 85, 50, 85, 10, 85 fire at the
        // first and the last.
        const bool inOn = input >= b.I(0x00) && input <= b.I(0x04);
        if (inOn && b.B(0x10) == 0) {
            b.SetB(0x10, 1);
            b.SetB(0x11, 1);
            return 1;
        }
        if (!inOn && input >= b.I(0x08) && input <= b.I(0x0C))
            b.SetB(0x10, 0);
        b.SetB(0x11, 0);
        return 0;
    }
    case 11: {
        if (!b.Has(0x10))
            return 0;
        // A set trigger restarts the timer at each call, so the time runs only after it returns to
        // 0.
        if (b.I(0x08) != 0)
            b.SetF(0x00, 0.0f);
        const float elapsed = b.F(0x00);
        if (elapsed < 0.0f)
            return 0;
        if (elapsed >= static_cast<float>(b.I(0x0C))) {
            // A negative time marks the timer as idle until the next trigger. With a length of 12
            // and a 5 ms tick, the calls see 0, 5, 10 and 15, and the fourth returns 1.
            b.SetF(0x00, -1.0f);
            b.SetB(0x04, 1);
            return 1;
        }
        b.SetF(0x00, elapsed + TickMs());
        b.SetB(0x04, 0);
        return 0;
    }
    case 12: {
        if (!b.Has(0x08))
            return 0;
        const uint32_t n = b.B(0x02), flags = b.at + b.H(0x00);
        // Dividing the room left by 4 keeps the test free of overflow.
        if (!b.Has(0x08ull + 4 * n) || flags > b.size || (b.size - flags) / 4 < n)
            return 0;
        for (uint32_t i = 0; i < n; ++i)
            if (ReadU32(inst->bytes + flags + 4 * i) != 0) {
                // The first set flag wins. If none is set, the last choice stays and is returned.
                b.SetI(0x04, b.I(0x08 + 4 * i));
                break;
            }
        return b.U(0x04);
    }
    case 13:
        return OverValues(b, 0x04, [](uint32_t n, auto v) {
            for (uint32_t i = 0; i < n; ++i)
                if (v(i) != 0)
                    return 1;
            return 0;
        });
    case 14:
        return Envelope(b);
    case 15:
        return TableLookup(b);
    case 16:
        return DelayLine(b);
    case 17:
        return OverValues(b, 0x08, [&](uint32_t n, auto v) {
            const int32_t index = b.I(0x04);
            // The index counts from 1; 0 or one past the count gives 0.
            return index >= 1 && static_cast<uint32_t>(index) <= n ? v(static_cast<uint32_t>(index) - 1) : 0;
        });
    case 18: {
        if (!b.Has(0x0C))
            return 0;
        const uint32_t n = b.B(0x00);
        if (!b.Has(0x0Cull + 4 * n))
            return 0;
        const int32_t current = static_cast<int16_t>(b.H(0x02)), index = b.I(0x04);
        if (current >= 0 && static_cast<uint32_t>(current) <= n)
            b.SetI(0x08 + 4 * current, 0);
        // The word at 0x08 is the input and the outputs follow it: index 2 copies the input to
        // 0x10. An index outside 1 to n copies nothing.
        if (index >= 1 && static_cast<uint32_t>(index) <= n) {
            b.SetI(0x08 + 4 * index, b.I(0x08));
            b.SetH(0x02, static_cast<uint16_t>(index));
        }
        return n >= 1 ? b.U(0x0C) : 0;
    }
    case 19:
    case 20: {
        const bool min = number == 19;
        return OverValues(b, 0x04, [&](uint32_t n, auto v) {
            int32_t r = v(0);
            for (uint32_t i = 1; i < n; ++i)
                r = min ? (v(i) < r ? v(i) : r) : (v(i) > r ? v(i) : r);
            return r;
        });
    }
    case 21:
        return OverValues(b, 0x08, [&](uint32_t n, auto v) {
            float p = 1.0f;
            for (uint32_t i = 0; i < n; ++i)
                p *= static_cast<float>(v(i));
            return RoundToInt(p * b.F(0x04));
        });
    case 22:
        return OverValues(b, 0x04, [](uint32_t n, auto v) {
            // Summed as unsigned, where overflow wraps by definition.
            uint32_t s = 0;
            for (uint32_t i = 0; i < n; ++i)
                s += static_cast<uint32_t>(v(i));
            return static_cast<int32_t>(s);
        });
    case 23:
        return two([](int32_t a, int32_t c) { return Wrap(static_cast<int64_t>(a) - c); });
    case 24:
        return two([](int32_t a, int32_t c) { return static_cast<uint32_t>(a) * static_cast<uint32_t>(c); });
    case 25:
        // Dividing in 64 bits covers the smallest integer divided by -1, which does not fit in 32
        // bits and wraps back to itself. A zero divisor gives 0.
        return two([](int32_t a, int32_t c) -> int32_t { return c == 0 ? 0 : Wrap(static_cast<int64_t>(a) / c); });
    case 26:
        // The remainder takes the sign of the first operand: -7 and 3 give -1.
        return two([](int32_t a, int32_t c) -> int32_t { return c == 0 ? 0 : Wrap(static_cast<int64_t>(a) % c); });
    case kSoundSlotService:
        return SoundSlot(b.inst, b.at);
    case 28:
        return Oscillator(b);
    case 29:
        return Slew(b);
    case 30:
        return OverValues(b, 0x08, [&](uint32_t n, auto v) {
            uint32_t s = 0;
            for (uint32_t i = 0; i < n; ++i)
                s += static_cast<uint32_t>(v(i));
            // The ceiling is applied to the wrapped sum.
            const int32_t sum = static_cast<int32_t>(s), ceiling = b.I(0x04);
            return sum < ceiling ? sum : ceiling;
        });
    case 31:
    case 32: {
        if (!b.Has(0x0C))
            return 0;
        const int32_t limit = b.I(0x00), a = b.I(0x04), c = b.I(0x08);
        if (number == 31) {
            // Service 31 is a difference that does not fall below the limit: 3 - 5 with limit 0
            // gives 0. Service 32 is a product that does not rise above it: 20 x 6 with limit 100
            // gives 100.
            const int32_t d = Wrap(static_cast<int64_t>(a) - c);
            return static_cast<uint32_t>(d > limit ? d : limit);
        }
        const int32_t p = static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(c));
        return static_cast<uint32_t>(p < limit ? p : limit);
    }
    case 33:
        return two([](int32_t a, int32_t c) { return a < c ? a : c; });
    case 34:
        return two([](int32_t a, int32_t c) { return a > c ? a : c; });
    case 35:
        if (!b.Has(0x0C))
            return 0;
        // Multiplied as floats, so a large product ends at the integer limits in RoundToInt and
        // does not wrap.
        return static_cast<uint32_t>(
            RoundToInt(static_cast<float>(b.I(0x08)) * static_cast<float>(b.I(0x04)) * b.F(0x00)));
    case 36:
        return two([](int32_t a, int32_t c) { return Wrap(static_cast<int64_t>(a) + c); });
    case 37: {
        if (!b.Has(0x1A))
            return 0;
        // The flag is the block's last byte, hence the odd size in the test above. Reading it
        // clears it.
        const uint8_t f = b.B(0x19);
        b.SetB(0x19, 0);
        return f;
    }
    case 38:
        return EventSlot(b);
    case 39:
        return SetParameterBlock(b);
    default:
        return 0;
    }
}

} // namespace Ulmt
