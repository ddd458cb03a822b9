/*
 * Computes the script's numeric Math functions and keeps the generator that feeds random. A
 * look-up by name ends in FindMethod, which turns the name into an id and hands out the cached
 * native function for that id. Calling the function runs a template instance made for the id, and
 * that instance goes through Compute, which reads the arguments from the interpreter's stack. The
 * value form and the number form share Compute, so they cannot disagree. The enum, kMathNames and
 * sMathMethods are indexed by the same id, so a new member must keep their order in step.
 */
#include "packages/mox/script/MoxMathObject.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxMath.h"
#include "packages/mox/script/MoxNameCache.h"
#include "packages/mox/script/MoxSlot.h"
#include "packages/mox/script/string/QvString.h"

#include <cmath>
#include <cstring>
#include <utility>

MoxMathObj* gpMoxMathObject = nullptr;

// ---- random generator ----

namespace {

constexpr int kStateWords = 624;
constexpr int kShift = 397;

struct Twister {
    uint32_t state[kStateWords];
    int32_t next = 0;
    int32_t left = -1; // -1: never seeded

    void Seed(uint32_t s)
    {
        // Forcing the seed odd keeps every state word odd, since an odd number times 69069 stays
        // odd modulo 2^32; the state can therefore never be all zero, from which the generator
        // could not leave.
        uint32_t x = s | 1u;
        for (int i = 0; i < kStateWords; ++i) {
            state[i] = x;
            x *= 69069u;
        }
        // Seeded, but with no words ready: a countdown from 0 reaches -1, which regenerates, while
        // one from the initial -1 reaches -2, which seeds first.
        left = 0;
    }
    void Regenerate()
    {
        // Works in place, so the order matters: from i = 227 on, (i + 397) % 624 wraps to words
        // this pass has already replaced, and the last step reads the new state[0].
        for (int i = 0; i < kStateWords; ++i) {
            const uint32_t y = (state[i] & 0x80000000u) | (state[(i + 1) % kStateWords] & 0x7FFFFFFFu);
            state[i] = state[(i + kShift) % kStateWords] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
        }
        next = 0;
    }
    uint32_t Draw()
    {
        if (--left < 0) {
            if (left < -1)
                Seed(4357u);
            Regenerate();
            // One less than the block, because the word returned by this very call is already
            // counted; 624 draws pass between regenerations.
            left = kStateWords - 1;
        }
        uint32_t y = state[next++];
        // Tempering changes the returned copy alone; the state word must stay as it is for the
        // next Regenerate.
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        return y;
    }
};

Twister gTwister;

} // namespace

uint32_t MoxRandom() { return gTwister.Draw(); }

float CeilF(float x) { return float(std::ceil(double(x))); }
float LogF(float x) { return float(std::log(double(x))); }

// ---- Math ----

namespace {

enum MathMember {
    kSin = 1, kCos, kAtan2, kRound, kMin, kMax, kAbs, kAcos, kAsin, kAtan, kCeil, kExp, kFloor, kLog, kPow,
    kRandom, kSqrt, kTan, kMathMemberCount
};

const char* const kMathNames[kMathMemberCount] = {
    "", "sin", "cos", "atan2", "round", "min", "max", "abs", "acos", "asin", "atan", "ceil", "exp", "floor",
    "log", "pow", "random", "sqrt", "tan",
};

// One slot per id, filled by FindMethod at the first look-up of the name and emptied by
// ReleaseNatives. Slot 0 stays null because ids start at 1.
MoxNativeFunction* sMathMethods[kMathMemberCount] = {};

int32_t ArgumentsNeeded(int32_t id)
{
    switch (id) {
    case kRandom: return 0;
    case kAtan2:
    case kMin:
    case kMax:
    case kPow: return 2;
    default: return 1;
    }
}

// Truncation toward zero of a float that may lie outside the integer range (as the processor's
// conversion does: such values and NaN give the integer indefinite value).
int32_t TruncateToInt(float f)
{
    // The lower bound is the next float below -2^31, so -2147483648 itself still converts. The
    // test is written as a negated range so that NaN, for which both comparisons are false, takes
    // this branch too.
    if (!(f > -2147483904.0f && f < 2147483648.0f))
        return INT32_MIN;
    return int32_t(f);
}

float FromDouble(double d) { return float(d); }

// The member's result: true with the number in `out`, false for the undefined value (too few
// arguments).
bool Compute(int32_t id, int32_t argc, MoxNumber& out)
{
    // Surplus arguments are ignored; atan2 with one argument gives undefined, while random needs
    // none.
    if (argc < ArgumentsNeeded(id))
        return false;
    // Argument i as a number, read in place when the stack holds a number.
    const auto Number = [argc](int32_t i) { return gMoxActionInterpreter.ArgNumber(i, argc); };
    const auto number = [&out](float f) {
        out = MoxNumber::Float(f);
        return true;
    };
    switch (id) {
    case kSin: return number(SinF(Number(0)));
    case kCos: return number(CosF(Number(0)));
    case kAtan2: return number(FromDouble(std::atan2(double(Number(0)), double(Number(1)))));
    case kRound: {
        const float x = Number(0);
        // Halves go away from zero: 2.5 becomes 3.0 and then 3, -2.5 becomes -3.0 and then -3.
        // Zero takes the second branch, where -0.5 truncates to 0.
        out = MoxNumber::Integer(x > 0.0f ? TruncateToInt(x + 0.5f) : TruncateToInt(x - 0.5f));
        return true;
    }
    case kMin: {
        const float a = Number(0), b = Number(1);
        // A comparison with NaN is false, so b is the result when either operand is NaN; kMax
        // behaves the same way.
        return number(b > a ? a : b);
    }
    case kMax: {
        const float a = Number(0), b = Number(1);
        return number(b < a ? a : b);
    }
    case kAbs: {
        const MoxBasePtrStack& stack = gMoxActionInterpreter.stack;
        // An integer argument is handled apart so the result stays an integer; going through float
        // would round magnitudes above 2^24.
        if (stack.NumberKindAt(0) == MoxSlot::kInteger) {
            const int32_t n = MoxSlot::IntegerValue(stack.SlotAt(0));
            // The absolute value as a 32-bit integer: the most negative one stays itself.
            out = MoxNumber::Integer(n < 0 ? int32_t(0u - uint32_t(n)) : n);
            return true;
        }
        return number(std::fabs(Number(0)));
    }
    case kAcos: return number(FromDouble(std::acos(double(Number(0)))));
    case kAsin: return number(FromDouble(std::asin(double(Number(0)))));
    case kAtan: return number(FromDouble(std::atan(double(Number(0)))));
    case kCeil: return number(CeilF(Number(0)));
    case kExp: return number(FromDouble(std::exp(double(Number(0)))));
    case kFloor: return number(FromDouble(std::floor(double(Number(0)))));
    case kLog: return number(LogF(Number(0)));
    case kPow: return number(FromDouble(std::pow(double(Number(0)), double(Number(1)))));
    case kRandom: {
        // Float spacing just below 1 is 2^-24, so words from 4294967168 up round to 1.0 here.
        float r = float(double(MoxRandom()) / 4294967296.0);
        // The largest words would round to 1.0; the result stays below 1.
        if (r >= 1.0f)
            r = std::nextafter(1.0f, 0.0f);
        return number(r);
    }
    case kSqrt: return number(FromDouble(std::sqrt(double(Number(0)))));
    case kTan: return number(FromDouble(std::tan(double(Number(0)))));
    default: return false;
    }
}

// The number form: the interpreter keeps the result on its stack without a value.
template <int32_t Id>
MoxValue* MathNumberMethod(MoxValue*, int32_t argc, MoxNumber& out)
{
    // Null tells the caller to take the number from out; a non-null return is the result itself.
    return Compute(Id, argc, out) ? nullptr : MoxValue::GetUndefined();
}

template <int32_t Id>
MoxValue* MathMethod(MoxValue* self, int32_t argc)
{
    return MoxNativeValueOf<&MathNumberMethod<Id>>(self, argc);
}

template <int32_t... Ids>
constexpr MoxNativeFn MathFn(int32_t id, std::integer_sequence<int32_t, Ids...>)
{
    // The sequence starts at 0, so a runtime id indexes its own instance directly; entry 0 belongs
    // to no name and would compute undefined.
    constexpr MoxNativeFn table[] = {&MathMethod<Ids>...};
    return table[id];
}

template <int32_t... Ids>
constexpr MoxNativeNumberFn MathNumberFn(int32_t id, std::integer_sequence<int32_t, Ids...>)
{
    constexpr MoxNativeNumberFn table[] = {&MathNumberMethod<Ids>...};
    return table[id];
}

MoxNativeFn MathCallback(int32_t id) { return MathFn(id, std::make_integer_sequence<int32_t, kMathMemberCount>()); }
MoxNativeNumberFn MathNumberCallback(int32_t id)
{
    return MathNumberFn(id, std::make_integer_sequence<int32_t, kMathMemberCount>());
}

} // namespace

MoxMathObj::MoxMathObj() : MoxObject(MoxVFT_Math, 8, 0) {}

MoxValue* MoxMathObj::GetMember(const QvString& name)
{
    if (MoxValue* method = FindMethod(name))
        return method;
    // Reached after the exact match failed, so a match here differs in case. Starting at 1 skips
    // the empty name.
    for (int32_t id = 1; id < kMathMemberCount; ++id) {
        if (name.EqualsI(kMathNames[id])) {
            MoxDebugPrintf(0, "MoxMathObj: Incorrect case for '%s'.\n", name.CStr());
            MOX_ASSERT(false, "0");
            break;
        }
    }
    return MoxObject::GetMember(name);
}

MoxValue* MoxMathObj::FindMethod(const QvString& name)
{
    // Every member's name fits in eight bytes: a name is read once into a word (zero-padded) and
    // compared with the words of the members of its length, with no byte comparison per member.
    static const struct Words {
        uint64_t w[kMathMemberCount];
        uint8_t id[9][kMathMemberCount];
        uint8_t count[9] = {};
        Words()
        {
            for (int32_t m = 1; m < kMathMemberCount; ++m) {
                const size_t n = std::strlen(kMathNames[m]);
                w[m] = 0;
                std::memcpy(&w[m], kMathNames[m], n);
                // Grouping by length also tells a name from one with trailing zero bytes, which
                // would give the same word.
                if (n <= 8)
                    id[n][count[n]++] = uint8_t(m);
            }
        }
    } kWords;
    const int32_t length = name.GetLength();
    if (length > 0 && length <= 8) {
        uint64_t word = 0;
        // Filled by the same memcpy into a zeroed word as the table, so byte order does not affect
        // the match. For "sin" the candidates are the nine three-letter names.
        std::memcpy(&word, name.CStr(), size_t(length));
        for (uint8_t k = 0; k < kWords.count[length]; ++k) {
            const int32_t m = kWords.id[length][k];
            if (kWords.w[m] == word)
                return MoxCachedMethod(sMathMethods[m], MathCallback(m), MathNumberCallback(m));
        }
    }
    return nullptr;
}

void MoxMathObj::ReleaseNatives()
{
    MoxNameCacheInvalidate(); // a look-up may have kept one of them
    for (MoxNativeFunction*& slot : sMathMethods)
        MoxReleaseCachedMethod(slot);
}
