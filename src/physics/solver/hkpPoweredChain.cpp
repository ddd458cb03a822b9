/*
 * Builds, factorises and solves one chain record as a block-tridiagonal system with a 6x6 block
 * per link. The build step copies its inputs into the record, assembles the blocks from rows
 * already written there and eliminates forward, leaving the factors in the record. The solve step
 * forms the right-hand side, frees held motor axes, then holds overloaded ones, one axis at a time
 * with a refactor after each change, and applies the impulses to the bodies at the end. Axis
 * states and factors both live in the record and must change together.
 */
#include "physics/solver/hkpPoweredChain.h"

#include <cmath>
#include <cstring>

#include "physics/solver/hkpJacobianBuilder.h"

using namespace hkpJacobianSchema;
using namespace hkpSolverRows;
namespace L = hkpPoweredChainLayout;

namespace {

constexpr float MIN_DIAGONAL = 1.1920929e-7f;  // 2^-23

// Link i joins bodies i and i + 1. The offsets are byte distances from base, not body indices.
const hkpBodyAccumulator& bodyAt(const void* base, const uint32_t* offsets, int i)
{
    uint32_t off;
    std::memcpy(&off, offsets + i, 4);
    return *reinterpret_cast<const hkpBodyAccumulator*>(static_cast<const uint8_t*>(base) + off);
}

// A link row seen through one body: linear part (zero for motor rows) and that side's angular part.
struct RowSide {
    const float* lin;
    const float* ang;
};

// One body's share of the matrix entry where two rows meet: linear parts weighted by the inverse
// mass (w lane), angular parts by the inverse inertia (x, y, z lanes). A motor row has no linear
// part, so a pair containing one gets the angular sum alone.
float product(const RowSide& r, const RowSide& c, const hkpBodyAccumulator& body, float linSign)
{
    float s = 0.0f;
    if (r.lin && c.lin) {
        s = linSign * ((r.lin[0] * c.lin[0] + r.lin[1] * c.lin[1]) + r.lin[2] * c.lin[2]) * body.m_inverseMasses.v[3];
    }
    const hkVector4& w = body.m_inverseMasses;
    return s + ((r.ang[0] * c.ang[0] * w.v[0] + r.ang[1] * c.ang[1] * w.v[1]) + r.ang[2] * c.ang[2] * w.v[2]);
}

// Rows 0-2 are the linear rows and 3-5 the motor rows, so r = 4 picks motor[1]. The result points
// into the rows instead of copying them.
RowSide side(const LinearRow* lin, const AngularRow* motor, int r, bool bodyB)
{
    if (r < 3) {
        return {lin[r].m_linear.v, bodyB ? lin[r].m_angularB.v : lin[r].m_angularA.v};
    }
    return {nullptr, bodyB ? motor[r - 3].m_angularB.v : motor[r - 3].m_angularA.v};
}

} // namespace

// Turns the row of each axis that is not free into "impulse = right-hand side". The axis's column
// in the diagonal block stays, so the free rows still feel the fixed impulse. The arguments are
// overwritten, so hkPoweredChainFactorLink passes copies: findAxisToRelease needs the assembled
// blocks intact.
void hkPoweredChainFixClampedRows(const hkpPoweredChainMotorRecord& motor, bool notLast, hkMatrix6& diagonal,
                                  hkMatrix6& coupling)
{
    for (int k = 0; k < 3; ++k) {
        if (motor.getState(k) == AXIS_FREE) {
            continue;
        }
        for (int c = 0; c < 6; ++c) {
            diagonal.at(3 + k, c) = 0.0f;
            if (notLast) {
                coupling.at(3 + k, c) = 0.0f;
            }
        }
        diagonal.at(3 + k, 3 + k) = 1.0f;
    }
}

// The coupling passed in is the previous link's block, whose columns belong to this link. Once
// transposed they are this link's rows, so clearing them takes the previous link out of a held
// axis's equation.
void hkPoweredChainClearClampedColumns(const hkpPoweredChainMotorRecord& motor, hkMatrix6& coupling)
{
    for (int k = 0; k < 3; ++k) {
        if (motor.getState(k) != AXIS_FREE) {
            for (int r = 0; r < 6; ++r) {
                coupling.at(r, 3 + k) = 0.0f;
            }
        }
    }
}

// One step of block elimination: pivot = K_ii - lower * previousUpper, then upper = pivot^-1 *
// K_i,i+1. The last two arguments bring the previous link's values in and take this link's out, so
// links must be processed in ascending order.
void hkPoweredChainFactorLink(bool notLast, hkpPoweredChainLinkFactors& link, const hkpPoweredChainMotorRecord& motor,
                              hkMatrix6& coupling, hkMatrix6& previousUpper)
{
    hkMatrix6 diagonal = link.m_diagonal;
    hkMatrix6 next = link.m_coupling;
    hkPoweredChainFixClampedRows(motor, notLast, diagonal, next);
    hkPoweredChainClearClampedColumns(motor, coupling);
    link.m_lower.setTransposeOf(coupling);
    hkMatrix6 au;
    au.setMul(link.m_lower, previousUpper);
    hkMatrix6 pivot = diagonal;
    pivot.subInPlace(au);
    for (int r = 0; r < 6; ++r) {
        float& d = pivot.at(r, r);
        // The negated test also catches NaN, for which every comparison is false. A diagonal of
        // -0.01 becomes 2^-23, while 0.5 is kept.
        if (!(d > MIN_DIAGONAL)) {
            d = MIN_DIAGONAL;
        }
    }
    link.m_pivotInverse.setInverseOf(pivot);
    link.m_upper.setMul(link.m_pivotInverse, next);
    // Passes on the assembled block, not next: next has the held axes' rows zeroed, and using it
    // would drop their fixed impulses from the following link's equations.
    coupling = link.m_coupling;
    previousUpper = link.m_upper;
}

void hkPoweredChainRefactor(int k, int n, const hkpPoweredChainMotorRecord* motors, hkpPoweredChainLinkFactors* factors)
{
    // Links before s do not depend on link k's state and keep their factors; all later ones change
    // through the upper blocks. For k = 5 the work restarts at link 4 from link 3's stored blocks.
    // For k = 0 or 1 it starts at link 0, which has no predecessor, hence the zero matrices.
    const int s = k > 0 ? k - 1 : 0;
    hkMatrix6 coupling, upper;
    if (s == 0) {
        coupling.setZero();
        upper.setZero();
    } else {
        coupling = factors[s - 1].m_coupling;
        upper = factors[s - 1].m_upper;
    }
    for (int i = s; i < n; ++i) {
        hkPoweredChainFactorLink(i < n - 1, factors[i], motors[i], coupling, upper);
    }
}

void hkPoweredChainBuildFactor(int n, float cfmLinAdd, float cfmLinMul, float cfmAngAdd, float cfmAngMul,
                               const hkpPoweredChainMotorRecord* motors, const LinearRow* linearRows,
                               const AngularRow* motorRows, const uint32_t* offsets, const void* accumulators,
                               hkpPoweredChainLinkFactors* factors)
{
    for (int i = 0; i < n; ++i) {
        const hkpBodyAccumulator& p = bodyAt(accumulators, offsets, i);
        const hkpBodyAccumulator& q = bodyAt(accumulators, offsets, i + 1);
        const LinearRow* lin = linearRows + 3 * i;
        const AngularRow* mot = motorRows + 3 * i;
        hkMatrix6& k = factors[i].m_diagonal;
        k.setZero();
        for (int r = 0; r < 6; ++r) {
            // The block is symmetric, so 21 of its 36 entries are computed and the rest mirrored.
            for (int c = r; c < 6; ++c) {
                const float v = product(side(lin, mot, r, false), side(lin, mot, c, false), p, 1.0f) +
                                product(side(lin, mot, r, true), side(lin, mot, c, true), q, 1.0f);
                k.at(r, c) = v;
                k.at(c, r) = v;
            }
        }
        // Softens only the diagonal, scaling before adding: an entry of 2 with factor 1.01 and
        // addend 0.001 becomes 2.021. It goes into the stored block, so the release test sees the
        // same softened system as the factorisation.
        for (int a = 0; a < 3; ++a) {
            k.at(a, a) = k.at(a, a) * cfmLinMul + cfmLinAdd;
            k.at(3 + a, 3 + a) = k.at(3 + a, 3 + a) * cfmAngMul + cfmAngAdd;
        }
        hkMatrix6& c6 = factors[i].m_coupling;
        c6.setZero();
        if (i < n - 1) {
            const LinearRow* nlin = linearRows + 3 * (i + 1);
            const AngularRow* nmot = motorRows + 3 * (i + 1);
            for (int r = 0; r < 6; ++r) {
                for (int c = 0; c < 6; ++c) {
                    // Body i + 1 is the B side of link i and the A side of link i + 1. A row
                    // stores one linear direction that acts oppositely on its two bodies, hence
                    // the -1; the angular parts are stored per side and need no sign here.
                    c6.at(r, c) = product(side(lin, mot, r, true), side(nlin, nmot, c, false), q, -1.0f);
                }
            }
        }
    }
    hkMatrix6 coupling, upper;
    coupling.setZero();
    upper.setZero();
    for (int i = 0; i < n; ++i) {
        hkPoweredChainFactorLink(i < n - 1, factors[i], motors[i], coupling, upper);
    }
}

void hkBuildPoweredChain(const hkpPoweredChainBuildInput& chain, uint8_t*& cursor)
{
    const int n = chain.m_numLinks;
    uint8_t* record = cursor;
    // The size table has no fixed figure for this type, so the record stores its own size. For n =
    // 2 the contents end at byte 2732 and the size rounds up to 2736, keeping the next record
    // 16-byte aligned.
    const uint32_t size = uint32_t(L::size(n));
    encodeFirstWord(record, SCHEMA_POWERED_CHAIN);
    const uint16_t n16 = uint16_t(n);
    std::memcpy(record + 4, &n16, 2);
    std::memcpy(record + 8, &chain.m_runtime, sizeof(void*));
    std::memcpy(record + 16, &size, 4);
    std::memcpy(record + 20, &chain.m_userFloat, 4);
    std::memcpy(record + 24, &chain.m_tau, 4);
    std::memcpy(record + 28, &chain.m_damping, 4);
    std::memcpy(record + L::offsets(n), chain.m_accumulatorOffsets, size_t(n + 1) * 4);
    std::memcpy(record + L::motorRecords(n), chain.m_motorRecords, size_t(n) * sizeof(hkpPoweredChainMotorRecord));
    // Reads the motor records and offsets back from the record, so both copies above must be done
    // first.
    hkPoweredChainBuildFactor(
        n, chain.m_cfmLinAdd, chain.m_cfmLinMul, chain.m_cfmAngAdd, chain.m_cfmAngMul,
        reinterpret_cast<const hkpPoweredChainMotorRecord*>(record + L::motorRecords(n)),
        reinterpret_cast<const LinearRow*>(record + L::rows(0)),
        reinterpret_cast<const AngularRow*>(record + L::motorRows(n, 0)),
        reinterpret_cast<const uint32_t*>(record + L::offsets(n)), chain.m_accumulatorBase,
        reinterpret_cast<hkpPoweredChainLinkFactors*>(record + L::factors(n, 0)));
    cursor += size;
}

void hkpJacobianBuilder::buildPoweredChain(const hkpPoweredChainBuildInput& chain, const hkpJacobianBuildInput&,
                                           uint8_t*& cursor)
{
    hkBuildPoweredChain(chain, cursor);
}

namespace {

// The solver's view of one powered chain record.
struct PoweredChain {
    int n;
    float tau, damping, tauDot;
    const LinearRow* rows;
    // Writable because hkSolvePoweredChain adds the target velocities to the stored right-hand
    // sides.
    AngularRow* motorRows;
    hkpPoweredChainLinkFactors* factors;
    // Scratch space inside the record: slot 0 is the zero start value and slot i + 1 belongs to
    // link i.
    hkVector6* z;  // n + 1
    hkVector6* b;  // n
    const uint32_t* offsets;
    hkpPoweredChainMotorRecord* motors;
    hkpBodyAccumulator* acc;
    const hkpSolverInfo* info;

    PoweredChain(const hkpSolverInfo& si, hkpBodyAccumulator* accumulators, uint8_t* record)
        : acc(accumulators), info(&si)
    {
        uint16_t n16;
        std::memcpy(&n16, record + 4, 2);
        n = n16;
        std::memcpy(&tau, record + 24, 4);
        std::memcpy(&damping, record + 28, 4);
        tauDot = tau * si.m_dampDivTau.v[0];
        rows = reinterpret_cast<const LinearRow*>(record + L::rows(0));
        motorRows = reinterpret_cast<AngularRow*>(record + L::motorRows(n, 0));
        factors = reinterpret_cast<hkpPoweredChainLinkFactors*>(record + L::factors(n, 0));
        z = reinterpret_cast<hkVector6*>(record + L::z(n));
        b = reinterpret_cast<hkVector6*>(record + L::b(n));
        offsets = reinterpret_cast<const uint32_t*>(record + L::offsets(n));
        motors = reinterpret_cast<hkpPoweredChainMotorRecord*>(record + L::motorRecords(n));
    }

    hkpBodyAccumulator& body(int i) const
    {
        return const_cast<hkpBodyAccumulator&>(bodyAt(acc, offsets, i));
    }

    // Uses the axis's own tau and damping, where the linear rows share the chain's. The bodies and
    // rows it reads stay unchanged until the impulses are applied, so calling it again on release
    // gives the value computeRhs first stored.
    float axisRhs(int i, int k) const
    {
        const auto& ax = motors[i].m_axes[k];
        const AngularRow& row = motorRows[3 * i + k];
        return ax.m_tau * row.getRhs() -
               softVelocity(row, body(i), body(i + 1), ax.m_tau * info->m_dampDivTau.v[0], ax.m_damping);
    }

    // Fills the slots of held axes too, so their limits have to be written afterwards.
    void computeRhs()
    {
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < 3; ++k) {
                const LinearRow& row = rows[3 * i + k];
                b[i].m_top.v[k] =
                    tau * row.getRhs() - softVelocity(row, body(i), body(i + 1), tauDot, damping);
                b[i].m_bottom.v[k] = axisRhs(i, k);
            }
            b[i].m_top.v[3] = 0.0f;
            b[i].m_bottom.v[3] = 0.0f;
        }
    }

    // A held axis has a unit row, so its slot takes the impulse itself. An axis that is off gets
    // 0.
    void setAxisLimit(int i, int k)
    {
        const auto& ax = motors[i].m_axes[k];
        const int s = motors[i].getState(k);
        b[i].m_bottom.v[k] = s == AXIS_AT_MAX ? ax.m_maxImpulse : s == AXIS_AT_MIN ? ax.m_minImpulse : 0.0f;
    }

    // Solves z[i + 1] = pivot^-1 * (b[i] - lower * z[i]) from the first link on. It must run again
    // before every back substitution, which overwrites z with impulses.
    void forwardSubstitute()
    {
        z[0].setZero();
        for (int i = 0; i < n; ++i) {
            const hkVector6 az = hkMatrix6::transformVector(factors[i].m_lower, z[i]);
            hkVector6 r;
            for (int c = 0; c < 6; ++c) {
                r.at(c) = b[i].get(c) - az.get(c);
            }
            r.m_top.v[3] = 0.0f;
            r.m_bottom.v[3] = 0.0f;
            z[i + 1] = hkMatrix6::transformVector(factors[i].m_pivotInverse, r);
        }
    }

    // lambda_i = z[i + 1] - U_i lambda_{i+1}, written over z[i + 1] (which nothing else reads
    // once lambda_i is known): afterwards lambda(i) is link i's impulse.
    void backSubstitute() const
    {
        hkVector6 next;
        next.setZero();
        for (int i = n - 1; i >= 0; --i) {
            const hkVector6 u = hkMatrix6::transformVector(factors[i].m_upper, next);
            hkVector6& out = z[i + 1];
            for (int c = 0; c < 6; ++c) {
                out.at(c) = out.get(c) - u.get(c);
            }
            out.m_top.v[3] = 0.0f;
            out.m_bottom.v[3] = 0.0f;
            next = out;
        }
    }
    const hkVector6& lambda(int i) const { return z[i + 1]; }

    // The axis chosen by the release or clamp test (link, axis), or link -1.
    void findAxisToRelease(int& link, int& axis) const
    {
        backSubstitute();
        link = -1;
        axis = -1;
        float best = 0.0f;
        for (int i = n - 1; i >= 0; --i) {
            // Multiplies the impulses by the assembled blocks, not the fixed ones, to learn what a
            // held axis's real row yields. The neighbours contribute through the previous coupling
            // transposed and this link's own coupling.
            hkVector6 m = hkMatrix6::transformVector(factors[i].m_diagonal, lambda(i));
            if (i > 0) {
                hkMatrix6 t;
                t.setTransposeOf(factors[i - 1].m_coupling);
                const hkVector6 p = hkMatrix6::transformVector(t, lambda(i - 1));
                for (int c = 0; c < 6; ++c) {
                    m.at(c) += p.get(c);
                }
            }
            if (i < n - 1) {
                const hkVector6 q = hkMatrix6::transformVector(factors[i].m_coupling, lambda(i + 1));
                for (int c = 0; c < 6; ++c) {
                    m.at(c) += q.get(c);
                }
            }
            for (int k = 0; k < 3; ++k) {
                const int s = motors[i].getState(k);
                if (s != AXIS_AT_MAX && s != AXIS_AT_MIN) {
                    continue;
                }
                const float e = axisRhs(i, k);
                const float mk = m.get(3 + k);
                // At the maximum, a result of 5 where 3 is wanted means the limit pushes too hard,
                // so the axis can be freed with excess 2; a result of 2 keeps it held. The minimum
                // mirrors this, and axes that are off are never candidates.
                if ((s == AXIS_AT_MAX && mk >= e) || (s == AXIS_AT_MIN && mk <= e)) {
                    const float w = std::fabs(mk - e);
                    // The strict comparison skips an exact match and, between equal excesses,
                    // keeps the one found first, searching from the last link.
                    if (w > best) {
                        best = w;
                        link = i;
                        axis = k;
                    }
                }
            }
        }
    }

    void findAxisToClamp(int& link, int& axis) const
    {
        backSubstitute();
        link = -1;
        axis = -1;
        float best = 0.0f;
        for (int i = n - 1; i >= 0; --i) {
            for (int k = 0; k < 3; ++k) {
                if (motors[i].getState(k) != AXIS_FREE) {
                    continue;
                }
                const auto& ax = motors[i].m_axes[k];
                const float f = lambda(i).get(3 + k);
                // A 5% margin leaves small overshoots alone: with limits of -10 and 10, an impulse
                // of 10.4 stays free, while 12 exceeds 10.5 by 1.5 and makes the axis a candidate.
                const float over = f - 1.05f * ax.m_maxImpulse;
                const float under = 1.05f * ax.m_minImpulse - f;
                const float w = over > under ? over : under;
                if (w > best) {
                    best = w;
                    link = i;
                    axis = k;
                }
            }
        }
    }
};

} // namespace

void hkSolvePoweredChain(const hkpSolverInfo& info, const hkpSolverPassInfo& pass, hkpBodyAccumulator* accumulators,
                         uint8_t* record, float* temps)
{
    PoweredChain c(info, accumulators, record);
    const int n = c.n;
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            // The sum stays in the record, so a later solve of the same record starts from the
            // updated value.
            c.motorRows[3 * i + k].m_angularB.v[3] += pass.m_firstMicrostepFactor * c.motors[i].m_axes[k].m_targetVelocity;
        }
    }
    c.computeRhs();
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            if (c.motors[i].getState(k) != AXIS_FREE) {
                c.setAxisLimit(i, k);
            }
        }
    }
    // Nothing is clamped in this loop and each pass frees one axis, so at most 3n releases can
    // happen and the extra pass finds none left.
    for (int guard = 0; guard <= 3 * n; ++guard) {
        c.forwardSubstitute();
        int link, axis;
        c.findAxisToRelease(link, axis);
        if (link < 0) {
            break;
        }
        c.motors[link].setState(axis, AXIS_FREE);
        // The refactor reads the new state, so it has to follow setState and precede the next
        // forward pass.
        hkPoweredChainRefactor(link, n, c.motors, c.factors);
        c.b[link].m_bottom.v[axis] = c.axisRhs(link, axis);
    }
    // The clamp test's back substitution leaves the final impulses in place when it finds nothing.
    for (int guard = 0;; ++guard) {
        c.forwardSubstitute();
        if (guard > 3 * n) {
            c.backSubstitute();
            break;
        }
        int link, axis;
        c.findAxisToClamp(link, axis);
        if (link < 0) {
            break;
        }
        const float f = c.lambda(link).get(3 + axis);
        // The limit is chosen without the margin: the impulse of 12 is above 10, so the axis is
        // held at its maximum.
        c.motors[link].setState(axis, f > c.motors[link].m_axes[axis].m_maxImpulse ? AXIS_AT_MAX : AXIS_AT_MIN);
        hkPoweredChainRefactor(link, n, c.motors, c.factors);
        c.setAxisLimit(link, axis);
    }
    // Applied only now because axisRhs reads the bodies during the search. The temps add up over
    // solves; link 1 uses 6-8 for its linear rows and 9-11 for its motors.
    for (int i = n - 1; i >= 0; --i) {
        const hkVector6& lambda = c.lambda(i);
        hkpBodyAccumulator& p = c.body(i);
        hkpBodyAccumulator& q = c.body(i + 1);
        for (int k = 0; k < 3; ++k) {
            apply(c.rows[3 * i + k], lambda.get(k), p, q);
            temps[6 * i + k] += lambda.get(k);
        }
        for (int k = 0; k < 3; ++k) {
            apply(c.motorRows[3 * i + k], lambda.get(3 + k), p, q);
            temps[6 * i + 3 + k] += lambda.get(3 + k);
        }
    }
}
