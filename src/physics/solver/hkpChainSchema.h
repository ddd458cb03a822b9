#pragma once
// Layouts of the stiff-spring and ball-socket chain records: one record per chain of n links
// between n + 1 bodies, holding every link row, the factorisation of the chain's (block-)
// tridiagonal system matrix, room for the solver's forward sweep and the bodies' accumulator
// byte offsets. The record carries its own size; link i joins body i (A) and body i + 1 (B).
#include <cstdint>
#include <cstring>

#include "physics/solver/hkpJacobianSchema.h"

namespace hkpChainSchema {

using hkpJacobianSchema::LinearRow;

// Stiff-spring chain: one linear row per link, a scalar factor triple per link.
struct StiffSpring {
    static int size(int n) { return (68 * n + 39) & ~15; }
    static int rows(int n) { (void)n; return 16; }
    static int triples(int n) { return 16 + 48 * n; }
    static int scratch(int n) { return 16 + 60 * n; }
    static int offsets(int n) { return 64 * n + 20; }
};

// Ball-socket chain: three linear rows per link, three 3x3 matrices per link.
struct BallSocket {
    static int size(int n) { return (308 * n + 51) & ~15; }
    static int rows(int n) { (void)n; return 16; }
    static int blocks(int n) { return 16 + 144 * n; }
    static int scratch(int n) { return 16 + 288 * n; }
    static int offsets(int n) { return 304 * n + 32; }
};

// The fields both kinds share: u16 n at 2, u32 size at 4, tau at 8, damping at 12.
inline int linkCount(const uint8_t* record)
{
    uint16_t n;
    std::memcpy(&n, record + 2, 2);
    return n;
}
inline uint32_t recordSize(const uint8_t* record)
{
    uint32_t s;
    std::memcpy(&s, record + 4, 4);
    return s;
}

} // namespace hkpChainSchema
