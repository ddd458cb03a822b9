#pragma once
// Fixed-size unsigned integers of 1,040 bits: 65 digits of 16 bits, least significant first.
// Every operation keeps the low 65 digits of its result (carries out of digit 64 are lost). Only
// what a square-and-multiply modular power needs is here.
#include <cstddef>
#include <cstdint>

struct BigNumber1040 {
    static constexpr int kDigits = 65;
    static constexpr int kBits = kDigits * 16;
    static constexpr int kBytes = kDigits * 2;

    uint16_t digits[kDigits];

    void Clear();
    void SetSmall(uint32_t value);
    bool IsZero() const;

    // -1, 0 or 1, comparing digits from the top.
    static int Compare(const BigNumber1040& a, const BigNumber1040& b);
    // a = a - b with borrow through all digits (the caller ensures a >= b).
    static void Subtract(BigNumber1040& a, const BigNumber1040& b);
    // a = a * d; d = 1 leaves a untouched.
    static void MultiplyDigit(BigNumber1040& a, uint16_t d);
    // a = a * b mod 2^1040 (schoolbook, only the partial products landing in digits 0-64).
    static void Multiply(BigNumber1040& a, const BigNumber1040& b);
    // a = a / 65536^k; k of 65 or more gives 0.
    static void ShiftDownDigits(BigNumber1040& a, int k);
    // quotient = a / d, returning a mod d. A zero divisor gives quotient 0 and remainder 0.
    static uint16_t DivideDigit(const BigNumber1040& a, uint16_t d, BigNumber1040& quotient);
    // a = a / d, returning a mod d.
    static uint16_t DivideDigit(BigNumber1040& a, uint16_t d);
    // Long division. A zero divisor gives quotient 0 and remainder a (and returns false).
    static bool DivMod(const BigNumber1040& a, const BigNumber1040& m, BigNumber1040& quotient,
                       BigNumber1040& remainder);
    // a = a mod m.
    static void Mod(BigNumber1040& a, const BigNumber1040& m);
    // base = base ^ exponent mod m by square and multiply.
    static void PowMod(BigNumber1040& base, const BigNumber1040& exponent, const BigNumber1040& m);

    // Clears the number, then places the first min(length, 130) bytes little-endian.
    static void FromBytes(BigNumber1040& number, const uint8_t* bytes, size_t length);
    // Writes min(length, 130) bytes in the same order; bytes beyond 130 are zero.
    static void ToBytes(const BigNumber1040& number, uint8_t* bytes, size_t length);
};
