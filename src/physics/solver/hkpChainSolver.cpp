/*
 * Solves a whole chain of links at once by forward and backward substitution over factors already
 * stored in its record. Both solvers run the same two sweeps, one with a scalar per link and the
 * other with 3x3 blocks. The forward sweep only reads body velocities and leaves its intermediate
 * values in the record's scratch area; the backward sweep turns them into impulses, applies them
 * and adds them to the temps. The factors, rows and accumulator offsets must therefore be in place
 * before a pass.
 */
#include "physics/solver/hkpChainSolver.h"

#include <cstring>

#include "physics/base/math/hkMatrix3.h"
#include "physics/solver/hkpChainSchema.h"

using namespace hkpJacobianSchema;
using namespace hkpChainSchema;
using namespace hkpSolverRows;

namespace {

// The stored offsets are bytes, not indices: 256 selects the third 128-byte accumulator. A chain
// of n links has n + 1 of them, so i may equal n.
hkpBodyAccumulator& body(hkpBodyAccumulator* base, const uint8_t* offsetsAt, int i)
{
    uint32_t offset;
    std::memcpy(&offset, offsetsAt + 4 * i, 4);
    return *reinterpret_cast<hkpBodyAccumulator*>(reinterpret_cast<uint8_t*>(base) + offset);
}

float readField(const uint8_t* record, int at)
{
    float f;
    std::memcpy(&f, record + at, 4);
    return f;
}

// The right-hand side of a soft row: tau x rhs - (tau x dampingOverTau x J.S + damping x J.U).
float rowRhs(const LinearRow& row, const hkpBodyAccumulator& a, const hkpBodyAccumulator& b, float tau, float tauDot,
             float damping)
{
    return tau * row.getRhs() - softVelocity(row, a, b, tauDot, damping);
}

// M x v with M stored as three columns: the sum of v_j x column j.
void mul3(const hkMatrix3& m, const float v[3], float out[3])
{
    for (int k = 0; k < 3; ++k) {
        out[k] = (m.m_col0.v[k] * v[0] + m.m_col1.v[k] * v[1]) + m.m_col2.v[k] * v[2];
    }
}

} // namespace

void hkSolveStiffSpringChain(const hkpSolverInfo& info, const hkpSolverPassInfo&, hkpBodyAccumulator* accumulators,
                             uint8_t* record, float* temps)
{
    const int n = linkCount(record);
    const float tau = readField(record, 8);
    const float damping = readField(record, 12);
    const float tauDot = tau * info.m_dampDivTau.v[0];
    const LinearRow* rows = reinterpret_cast<const LinearRow*>(record + StiffSpring::rows(n));
    const float* triples = reinterpret_cast<const float*>(record + StiffSpring::triples(n));
    float* y = reinterpret_cast<float*>(record + StiffSpring::scratch(n)) + 1;  // y[-1] is slot 0
    const uint8_t* offsets = record + StiffSpring::offsets(n);

    // The first link has no predecessor; the zero in slot 0 cancels its coupling term without a
    // special case in the loop.
    y[-1] = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float b = rowRhs(rows[i], body(accumulators, offsets, i), body(accumulators, offsets, i + 1), tau, tauDot,
                               damping);
        // A link's triple holds the coupling to the link before, the pivot, and the coupling to
        // the link after divided by the pivot. Triples (0, 2, 0.5) and (1, 1.5, 0) with b = 3, 3
        // give y = 1.5, 1 and then impulses 1, 1.
        y[i] = (b - triples[3 * i] * y[i - 1]) / triples[3 * i + 1];
    }
    float lambda = 0.0f;
    for (int i = n - 1; i >= 0; --i) {
        lambda = y[i] - triples[3 * i + 2] * lambda;
        // Neighbouring links share a body, so applying impulses inside the forward loop would
        // alter the velocities that later links measure.
        apply(rows[i], lambda, body(accumulators, offsets, i), body(accumulators, offsets, i + 1));
        temps[i] += lambda;
    }
}

void hkSolveBallSocketChain(const hkpSolverInfo& info, const hkpSolverPassInfo&, hkpBodyAccumulator* accumulators,
                            uint8_t* record, float* temps)
{
    const int n = linkCount(record);
    const float tau = readField(record, 8);
    const float damping = readField(record, 12);
    const float tauDot = tau * info.m_dampDivTau.v[0];
    const LinearRow* rows = reinterpret_cast<const LinearRow*>(record + BallSocket::rows(n));
    const hkMatrix3* blocks = reinterpret_cast<const hkMatrix3*>(record + BallSocket::blocks(n));
    hkVector4* y = reinterpret_cast<hkVector4*>(record + BallSocket::scratch(n)) + 1;  // y[-1] is slot 0
    const uint8_t* offsets = record + BallSocket::offsets(n);

    y[-1].setZero4();
    for (int i = 0; i < n; ++i) {
        const hkpBodyAccumulator& a = body(accumulators, offsets, i);
        const hkpBodyAccumulator& b = body(accumulators, offsets, i + 1);
        float c[3];
        mul3(blocks[3 * i], y[i - 1].v, c);
        float r[3];
        for (int k = 0; k < 3; ++k) {
            r[k] = rowRhs(rows[3 * i + k], a, b, tau, tauDot, damping) - c[k];
        }
        float out[3];
        // The middle block is multiplied, not divided by as in the scalar chain, so it has to hold
        // the inverse of the pivot block.
        mul3(blocks[3 * i + 1], r, out);
        y[i].set(out[0], out[1], out[2], 0.0f);
    }
    float lambda[3] = {0.0f, 0.0f, 0.0f};
    for (int i = n - 1; i >= 0; --i) {
        float e[3];
        // e needs all three components of the next link's impulse, so it is complete before lambda
        // is overwritten.
        mul3(blocks[3 * i + 2], lambda, e);
        for (int k = 0; k < 3; ++k) {
            lambda[k] = y[i].v[k] - e[k];
        }
        hkpBodyAccumulator& a = body(accumulators, offsets, i);
        hkpBodyAccumulator& b = body(accumulators, offsets, i + 1);
        for (int k = 0; k < 3; ++k) {
            apply(rows[3 * i + k], lambda[k], a, b);
            temps[3 * i + k] += lambda[k];
        }
    }
}
