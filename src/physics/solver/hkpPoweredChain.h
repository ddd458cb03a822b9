#pragma once
// Powered chains: n links of three ball-socket rows and three angular motor rows each, solved as
// one block-tridiagonal system with 6x6 blocks. A motor axis may be free, off (impulse 0) or
// held at one of its impulse limits; a held axis's row becomes a unit row of the factorised
// system, and the chain is refactored from the link before it whenever an axis changes state.
#include <cstdint>

#include "physics/solver/hkMatrix6.h"
#include "physics/solver/hkpSolverRows.h"

enum ChainAxisState : uint8_t {
    AXIS_FREE = 0,
    AXIS_AT_MAX = 1,
    AXIS_OFF = 2,
    AXIS_AT_MIN = 3,
};

// A link's motor record as the chain's record keeps it (64 bytes).
struct hkpPoweredChainMotorRecord {
    uint32_t m_state;  // bits 2k, 2k + 1: the state of axis k
    struct Axis {
        float m_maxImpulse;
        float m_minImpulse;
        float m_targetVelocity;
        float m_tau;
        float m_damping;
    } m_axes[3];

    int getState(int k) const { return int((m_state >> (2 * k)) & 3u); }
    void setState(int k, int s) { m_state = (m_state & ~(3u << (2 * k))) | (uint32_t(s) << (2 * k)); }
};
static_assert(sizeof(hkpPoweredChainMotorRecord) == 64, "motor record");

// Byte offsets into a powered chain record of n links.
namespace hkpPoweredChainLayout {
inline int size(int n) { return (1332 * n + 83) & ~15; }
inline int rows(int i) { return 32 + 144 * i; }
inline int motorRows(int n, int i) { return 32 + 144 * n + 96 * i; }
inline int factors(int n, int i) { return 32 + 240 * n + 960 * i; }
inline int z(int n) { return 32 + 1200 * n; }
inline int b(int n) { return 64 + 1232 * n; }
inline int offsets(int n) { return 1264 * n + 64; }
inline int motorRecords(int n) { return 1268 * n + 68; }
} // namespace hkpPoweredChainLayout

// What the powered chain's data hands to the record builder.
struct hkpPoweredChainBuildInput {
    int m_numLinks;
    float m_tau;
    float m_damping;
    float m_cfmLinAdd;
    float m_cfmLinMul;
    float m_cfmAngAdd;
    float m_cfmAngMul;
    const uint32_t* m_accumulatorOffsets;  // n + 1
    const void* m_accumulatorBase;
    const hkpPoweredChainMotorRecord* m_motorRecords;  // n
    float m_userFloat;
    void* m_runtime;
};

// Factor data per link: Ã (coupling with the previous link, fixed rows zeroed), D'^-1, U, and the
// assembled blocks K_ii and K_i,i+1.
struct hkpPoweredChainLinkFactors {
    hkMatrix6 m_lower;
    hkMatrix6 m_pivotInverse;
    hkMatrix6 m_upper;
    hkMatrix6 m_diagonal;
    hkMatrix6 m_coupling;
};
static_assert(sizeof(hkpPoweredChainLinkFactors) == 960, "five matrices");

void hkPoweredChainBuildFactor(int n, float cfmLinAdd, float cfmLinMul, float cfmAngAdd, float cfmAngMul,
                               const hkpPoweredChainMotorRecord* motors, const hkpJacobianSchema::LinearRow* linearRows,
                               const hkpJacobianSchema::AngularRow* motorRows, const uint32_t* offsets,
                               const void* accumulators, hkpPoweredChainLinkFactors* factors);
void hkPoweredChainFactorLink(bool notLast, hkpPoweredChainLinkFactors& link, const hkpPoweredChainMotorRecord& motor,
                              hkMatrix6& coupling, hkMatrix6& previousUpper);
void hkPoweredChainRefactor(int k, int n, const hkpPoweredChainMotorRecord* motors, hkpPoweredChainLinkFactors* factors);
void hkPoweredChainFixClampedRows(const hkpPoweredChainMotorRecord& motor, bool notLast, hkMatrix6& diagonal,
                                  hkMatrix6& coupling);
void hkPoweredChainClearClampedColumns(const hkpPoweredChainMotorRecord& motor, hkMatrix6& coupling);

// Writes a powered chain record at the cursor (its link and motor rows already written there),
// factorises it and advances the cursor by its size.
void hkBuildPoweredChain(const hkpPoweredChainBuildInput& chain, uint8_t*& cursor);

// Solves a powered chain record once; six temps per link (linear 0-2, motor 0-2).
void hkSolvePoweredChain(const hkpSolverInfo& info, const hkpSolverPassInfo& pass, hkpBodyAccumulator* accumulators,
                         uint8_t* record, float* temps);
