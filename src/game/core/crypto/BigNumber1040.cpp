/*
 * Does unsigned arithmetic on a fixed number of 16-bit digits, lowest digit first; a product too
 * large for N digits loses its top. PowMod is built from Multiply and Mod, and Mod from DivMod, a
 * long division that works on the wider Wide arrays through the small digit helpers. FromBytes and
 * ToBytes convert from and to little-endian bytes. No state is kept between calls.
 */
#include "game/core/crypto/BigNumber1040.h"

#include <cstring>

namespace {

constexpr int N = BigNumber1040::kDigits;
// Working width of the long division: the normalised dividend can grow by one digit and the
// running remainder holds one digit more than the divisor, so nothing is lost at the top.
constexpr int W = N + 2;

struct Wide {
    uint16_t d[W];
};

int TopDigit(const uint16_t* digits, int count)
{
    for (int i = count - 1; i > 0; --i)
        if (digits[i] != 0)
            return i;
    return 0;
}

// out = in * f for a factor up to 65536, over `count` digits (the product must fit).
void MulSmall(uint16_t* out, const uint16_t* in, int count, uint32_t f)
{
    // Each digit is read before its slot is written, so out may be the same array as in, which
    // MultiplyDigit relies on.
    uint64_t carry = 0;
    for (int i = 0; i < count; ++i) {
        uint64_t p = (uint64_t)in[i] * f + carry;
        out[i] = (uint16_t)p;
        carry = p >> 16;
    }
}

int CompareWide(const uint16_t* a, const uint16_t* b, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

void SubWide(uint16_t* a, const uint16_t* b, int count)
{
    uint32_t borrow = 0;
    for (int i = 0; i < count; ++i) {
        // This needs 32 bits: digit 0xFFFF plus a borrow is 0x10000. A borrow left after the top
        // digit is dropped, so the result is a true difference only when a is not less than b.
        uint32_t sub = (uint32_t)b[i] + borrow;
        borrow = a[i] < sub ? 1 : 0;
        a[i] = (uint16_t)((uint32_t)a[i] + (borrow << 16) - sub);
    }
}

} // namespace

void BigNumber1040::Clear() { std::memset(digits, 0, sizeof digits); }

void BigNumber1040::SetSmall(uint32_t value)
{
    Clear();
    digits[0] = (uint16_t)value;
    digits[1] = (uint16_t)(value >> 16);
}

bool BigNumber1040::IsZero() const
{
    for (uint16_t d : digits)
        if (d != 0)
            return false;
    return true;
}

int BigNumber1040::Compare(const BigNumber1040& a, const BigNumber1040& b) { return CompareWide(a.digits, b.digits, N); }

void BigNumber1040::Subtract(BigNumber1040& a, const BigNumber1040& b) { SubWide(a.digits, b.digits, N); }

void BigNumber1040::MultiplyDigit(BigNumber1040& a, uint16_t d)
{
    if (d == 1)
        return;
    MulSmall(a.digits, a.digits, N, d);
}

void BigNumber1040::Multiply(BigNumber1040& a, const BigNumber1040& b)
{
    // Columns are gathered apart from a, so a and b may be the same number, as when PowMod
    // squares. Columns from N up are skipped, which leaves the product modulo 65536^N.
    uint64_t acc[N] = {};
    for (int i = 0; i < N; ++i) {
        if (a.digits[i] == 0)
            continue;
        for (int j = 0; i + j < N; ++j)
            acc[i + j] += (uint64_t)a.digits[i] * b.digits[j];
    }
    // Each column sums at most 65 products below 2^32, so it fits in 64 bits; propagate carries.
    uint64_t carry = 0;
    for (int k = 0; k < N; ++k) {
        uint64_t v = acc[k] + carry;
        a.digits[k] = (uint16_t)v;
        carry = v >> 16;
    }
}

void BigNumber1040::ShiftDownDigits(BigNumber1040& a, int k)
{
    if (k <= 0)
        return;
    for (int i = 0; i < N; ++i)
        a.digits[i] = i + k < N ? a.digits[i + k] : 0;
}

uint16_t BigNumber1040::DivideDigit(const BigNumber1040& a, uint16_t d, BigNumber1040& quotient)
{
    if (d == 0) {
        quotient.Clear();
        return 0;
    }
    uint32_t r = 0;
    for (int i = N - 1; i >= 0; --i) {
        // r is below d, so v / d fits in 16 bits. The digit is read before the quotient digit is
        // stored, which lets quotient be a itself.
        uint32_t v = (r << 16) | a.digits[i];
        quotient.digits[i] = (uint16_t)(v / d);
        r = v % d;
    }
    return (uint16_t)r;
}

uint16_t BigNumber1040::DivideDigit(BigNumber1040& a, uint16_t d) { return DivideDigit(a, d, a); }

bool BigNumber1040::DivMod(const BigNumber1040& a, const BigNumber1040& m, BigNumber1040& quotient,
                           BigNumber1040& remainder)
{
    if (m.IsZero()) {
        remainder = a;
        quotient.Clear();
        return false;
    }
    if (Compare(a, m) < 0) {
        remainder = a;
        quotient.Clear();
        return true;
    }

    // Normalise so the divisor's top digit is large and the quotient-digit estimate is close.
    // A one-digit divisor is treated as two digits (top digit 0), scaled up by 65536.
    int t = TopDigit(m.digits, N);
    if (t < 1)
        t = 1;
    // A top digit of 0x00FF gives f = 256 and a scaled top digit of at least 0xFF00, while the
    // scaled divisor still fits in t + 1 digits.
    uint32_t f = 65536u / ((uint32_t)m.digits[t] + 1u);

    // For 100 / 7, t is 1 and f is 65536, so v is {0, 7} and u is {0, 100}; the single step
    // estimates 14 and leaves r as {0, 2}, which unscales to remainder 2.
    Wide v = {}, u = {};
    MulSmall(v.d, m.digits, N, f);
    uint16_t aw[W] = {};
    std::memcpy(aw, a.digits, sizeof a.digits);
    MulSmall(u.d, aw, W, f);

    int s = TopDigit(u.d, W);
    if (s < 1)
        s = 1;

    // r: the top t + 1 digits of the scaled dividend, with room for one digit more.
    Wide r = {};
    for (int i = 0; i <= t && s - t + i < W; ++i)
        r.d[i] = u.d[s - t + i];

    BigNumber1040 q;
    q.Clear();
    const int steps = s - t + 1;
    for (int step = 0; step < steps; ++step) {
        uint32_t digit = 0;
        if (CompareWide(r.d, v.d, W) >= 0) {
            uint32_t top = ((uint32_t)r.d[t + 1] << 16) | r.d[t];
            // Dividing by the top digit alone ignores the divisor's lower digits, so the estimate
            // can be too high but not too low; the loop below steps it down until the product fits
            // in r.
            uint32_t estimate = top / v.d[t];
            if (estimate > 65535u)
                estimate = 65535u;
            Wide product;
            MulSmall(product.d, v.d, W, estimate);
            while (CompareWide(product.d, r.d, W) > 0) {
                SubWide(product.d, v.d, W);
                --estimate;
            }
            SubWide(r.d, product.d, W);
            digit = estimate;
        }
        for (int i = N - 1; i > 0; --i)
            q.digits[i] = q.digits[i - 1];
        q.digits[0] = (uint16_t)digit;
        int next = s - t - 1 - step; // the next lower digit of the scaled dividend
        if (next >= 0) {
            for (int i = W - 1; i > 0; --i)
                r.d[i] = r.d[i - 1];
            r.d[0] = u.d[next];
        }
    }

    // Undo the scaling: the remainder is r / f, exactly.
    uint64_t carry = 0;
    for (int i = W - 1; i >= 0; --i) {
        uint64_t cur = (carry << 16) | r.d[i];
        r.d[i] = (uint16_t)(cur / f);
        carry = cur % f;
    }
    std::memcpy(remainder.digits, r.d, sizeof remainder.digits);
    quotient = q;
    return true;
}

void BigNumber1040::Mod(BigNumber1040& a, const BigNumber1040& m)
{
    BigNumber1040 q, r;
    DivMod(a, m, q, r);
    a = r;
}

void BigNumber1040::PowMod(BigNumber1040& base, const BigNumber1040& exponent, const BigNumber1040& m)
{
    // For a zero exponent this stops at bit 0, which is clear, so nothing is multiplied in and the
    // result is 1.
    int top = kBits - 1;
    while (top > 0 && ((exponent.digits[top >> 4] >> (top & 15)) & 1) == 0)
        --top;
    BigNumber1040 result;
    result.SetSmall(1);
    BigNumber1040 power = base;
    // Bits are taken from the lowest up: exponent 5 (binary 101) multiplies in base^1 and base^4.
    // Products are cut to N digits before Mod sees them, so base and m must be small enough for
    // their products to fit.
    for (int k = 0; k <= top; ++k) {
        if (k > 0) {
            Multiply(power, power);
            Mod(power, m);
        }
        if ((exponent.digits[k >> 4] >> (k & 15)) & 1) {
            Multiply(result, power);
            Mod(result, m);
        }
    }
    base = result;
}

void BigNumber1040::FromBytes(BigNumber1040& number, const uint8_t* bytes, size_t length)
{
    number.Clear();
    size_t n = length < (size_t)kBytes ? length : (size_t)kBytes;
    // Even bytes fill the low half of a digit and odd bytes the high half: 0x34, 0x12 become
    // 0x1234. Input past kBytes is ignored.
    for (size_t i = 0; i < n; ++i)
        number.digits[i / 2] |= (uint16_t)(bytes[i] << (8 * (i % 2)));
}

void BigNumber1040::ToBytes(const BigNumber1040& number, uint8_t* bytes, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        bytes[i] = i < (size_t)kBytes ? (uint8_t)(number.digits[i / 2] >> (8 * (i % 2))) : 0;
}
