/*
 * Checks powered-chain solving against an independent dense solve in double precision, along with
 * the 6x6 matrix operations. A fixture draws random rows, masses, velocities and motor settings,
 * writes them into a stream as one record, and can also assemble and solve the same system as a
 * plain matrix. The record holds its own copy of the motor data, and a pass changes the axis
 * states there, so tests read final states from the record and starting values from the fixture.
 * The dense solve reads the accumulators as they stand when it is called, so it has to run before
 * the pass or on a copy taken before it. Limits and states set on the fixture reach the record
 * only through a later build.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "physics/solver/SolverTestSupport.h"
#include "physics/solver/hkpJacobianBuilder.h"
#include "physics/solver/hkpPoweredChain.h"
#include "physics/solver/hkpSolve.h"

using namespace solver_test;

namespace {

namespace L = hkpPoweredChainLayout;

// Entries lie between -1 and 1 and are drawn from the caller's generator, so each call advances it
// and later matrices depend on how many were drawn before.
hkMatrix6 randomMatrix6(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    hkMatrix6 m;
    m.setZero();
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            m.at(r, c) = u(rng);
        }
    }
    return m;
}

TEST(Matrix6, InverseTransposeAndProducts)
{
    hkMatrix6 id, inv;
    id.setIdentity();
    inv.setInverseOf(id);
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            EXPECT_EQ(inv.get(r, c), r == c ? 1.0f : 0.0f);
        }
    }
    // Block-diagonal: each diagonal block inverted by itself, the off blocks stay zero.
    std::mt19937 rng(4);
    hkMatrix6 m = randomMatrix6(rng);
    m.m_m[0][1].setZero();
    m.m_m[1][0].setZero();
    // Each diagonal entry ends up at 3 or more, while the other two entries of its row in the
    // block sum to at most 2 in magnitude. That diagonal dominance guarantees both blocks can be
    // inverted, whatever the generator gave.
    for (int r = 0; r < 6; ++r) {
        m.at(r, r) += 4.0f;
    }
    inv.setInverseOf(m);
    hkMatrix6 p;
    p.setMul(inv, m);
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            EXPECT_NEAR(p.get(r, c), r == c ? 1.0f : 0.0f, 1e-5f);
            // True for entries of the two off-diagonal blocks, such as (1, 4): these must be
            // exactly zero, not merely small.
            if (r / 3 != c / 3) {
                EXPECT_EQ(inv.get(r, c), 0.0f);
            }
        }
    }
    // Transposing twice gives the matrix back; once swaps (r, c).
    const hkMatrix6 a = randomMatrix6(rng);
    hkMatrix6 t, tt;
    t.setTransposeOf(a);
    tt.setTransposeOf(t);
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            EXPECT_EQ(t.get(r, c), a.get(c, r));
            EXPECT_EQ(tt.get(r, c), a.get(r, c));
        }
    }
    // A full product and a vector transform against plain loops.
    const hkMatrix6 b = randomMatrix6(rng);
    p.setMul(a, b);
    hkVector6 v;
    for (int i = 0; i < 6; ++i) {
        v.at(i) = float(i) - 2.5f;
    }
    // The loop above fills six components and leaves the fourth one of each half unset. They are
    // zeroed so that the checks after the loop can demand exact zeros there in the product.
    v.m_top.v[3] = v.m_bottom.v[3] = 0;
    const hkVector6 av = hkMatrix6::transformVector(a, v);
    for (int r = 0; r < 6; ++r) {
        double dv = 0;
        for (int c = 0; c < 6; ++c) {
            double s = 0;
            for (int k = 0; k < 6; ++k) {
                s += double(a.get(r, k)) * b.get(k, c);
            }
            EXPECT_NEAR(p.get(r, c), s, 1e-5);
            dv += double(a.get(r, c)) * v.get(c);
        }
        EXPECT_NEAR(av.get(r), dv, 1e-5);
    }
    EXPECT_EQ(av.m_top.v[3], 0.0f);
    EXPECT_EQ(av.m_bottom.v[3], 0.0f);
}

// A powered chain of n links over accumulators 0..n with random rows, masses and velocities.
struct Powered {
    // Link i joins accumulators i and i + 1, so n links need n + 1 bodies. Rows are stored three
    // per link: row k of link i is at 3 * i + k in both lin and mot, while motors has one record
    // per link.
    int n;
    Accumulators acc;
    std::vector<uint32_t> offsets;
    std::vector<LinearRow> lin;
    std::vector<AngularRow> mot;
    std::vector<hkpPoweredChainMotorRecord> motors;
    Stream s;
    hkpPoweredChainBuildInput in{};
    int runtimeTag = 0;

    Powered(int links, std::mt19937& rng) : n(links), acc(links)
    {
        std::uniform_real_distribution<float> u(-1.0f, 1.0f), m(0.3f, 2.0f);
        for (int i = 0; i <= n; ++i) {
            offsets.push_back(uint32_t(128 * i));
        }
        // Accumulator 0 is skipped and keeps the contents it was constructed with.
        for (int i = 1; i <= n; ++i) {
            // No test may depend on particular drawn numbers: C++ leaves open the order in which
            // these arguments are evaluated, and the distribution's algorithm is up to the
            // library. Inverse masses stay at 0.3 or above, so none of these bodies is immovable.
            acc[i].m_inverseMasses.set(m(rng), m(rng), m(rng), m(rng));
            acc[i].m_linearVelocity.set(u(rng), u(rng), u(rng), 0);
            acc[i].m_angularVelocity.set(u(rng), u(rng), u(rng), 0);
            acc[i].getSumLinearVelocity().set(u(rng), u(rng), u(rng), 0);
            acc[i].getSumAngularVelocity().set(u(rng), u(rng), u(rng), 0);
        }
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < 3; ++k) {
                lin.push_back(linearRow(vec(k == 0, k == 1, k == 2), u(rng), vec(u(rng), u(rng), u(rng)), 0,
                                        vec(u(rng), u(rng), u(rng)), 0));
                // The motor row takes the axis for body A and its negative for body B, so it
                // measures the relative angular velocity of the two. Linear rows carry one shared
                // direction instead, and the minus sign for body B is applied by whoever uses
                // them.
                hkVector4 axis = vec(k == 0, k == 1, k == 2);
                hkVector4 neg = vec(-axis.v[0], -axis.v[1], -axis.v[2]);
                mot.push_back(angularRow(axis, 0, neg, u(rng)));
            }
            hkpPoweredChainMotorRecord r{};
            for (auto& ax : r.m_axes) {
                // Limits this wide keep the clamp out of play until a test tightens them. The last
                // two values fall between 0.15 and 1, and the zeroed state leaves all three axes
                // free.
                ax = {1e6f, -1e6f, u(rng), m(rng) * 0.5f, m(rng) * 0.5f};
            }
            motors.push_back(r);
        }
        in.m_numLinks = n;
        in.m_tau = 0.7f;
        in.m_damping = 0.9f;
        in.m_cfmLinAdd = 0.01f;
        in.m_cfmLinMul = 1.0f;
        in.m_cfmAngAdd = 0.02f;
        in.m_cfmAngMul = 1.1f;
        // These pointers refer to this object's own storage. A copied fixture still points at the
        // original's, so a copy is good for denseSolve, which takes just scalars from in, but not
        // for build.
        in.m_accumulatorOffsets = offsets.data();
        in.m_accumulatorBase = acc.data();
        in.m_runtime = &runtimeTag;
    }

    // Appends the chain's record at the end of the stream and returns its start. The rows are
    // copied in first because the builder is handed no other source for them. States are factored
    // in at this point, so a state changed later in the record needs hkPoweredChainRefactor before
    // the next pass. Advancing s.used lets a test put further headers and rows behind the record.
    uint8_t* build()
    {
        uint8_t* record = s.bytes() + s.used;
        for (int i = 0; i < n; ++i) {
            std::memcpy(record + L::rows(i), &lin[size_t(3 * i)], 3 * sizeof(LinearRow));
            std::memcpy(record + L::motorRows(n, i), &mot[size_t(3 * i)], 3 * sizeof(AngularRow));
        }
        in.m_motorRecords = motors.data();
        uint8_t* cursor = record;
        hkpJacobianBuildInput bi{};
        hkpJacobianBuilder::buildPoweredChain(in, bi, cursor);
        s.used += size_t(cursor - record);
        return record;
    }

    // The dense system with the given axis states: K (cfm included) and b, a fixed axis's row
    // replaced by a unit row with its limit (or 0) as right-hand side.
    std::vector<double> denseSolve(const hkpSolverInfo& info, float targetFactor,
                                   const std::vector<hkpPoweredChainMotorRecord>& states) const
    {
        // Unknown p belongs to link p / 6 and row p % 6, where 0 to 2 are linear and 3 to 5 are
        // motor axes. For example p = 10 is link 1, row 4, which is motor axis 1. The impulses in
        // temps follow the same numbering.
        const int m = 6 * n;
        std::vector<double> k(size_t(m * m), 0.0), b(size_t(m), 0.0);
        // Motor rows have no linear part; the null result makes the sums below skip those terms.
        auto linOf = [&](int p) -> const float* { return p % 6 < 3 ? lin[size_t(3 * (p / 6) + p % 6)].m_linear.v : nullptr; };
        auto angOf = [&](int p, int sideB) -> const float* {
            const int i = p / 6, r = p % 6;
            if (r < 3) {
                return sideB ? lin[size_t(3 * i + r)].m_angularB.v : lin[size_t(3 * i + r)].m_angularA.v;
            }
            return sideB ? mot[size_t(3 * i + r - 3)].m_angularB.v : mot[size_t(3 * i + r - 3)].m_angularA.v;
        };
        // The cast is there to reach the indexing operator; nothing is written through this
        // reference.
        Accumulators& a = const_cast<Accumulators&>(acc);
        // Entry (p, q) sums, over the bodies both rows touch, row p times inverse mass times row
        // q. Links 0 and 1 share accumulator 1, as side B of the first and side A of the second,
        // so they couple. Links 0 and 2 share none, and their entries stay zero.
        for (int p = 0; p < m; ++p) {
            for (int q = 0; q < m; ++q) {
                double sum = 0;
                for (int sp = 0; sp < 2; ++sp) {
                    for (int sq = 0; sq < 2; ++sq) {
                        const int bp = p / 6 + sp, bq = q / 6 + sq;
                        if (bp != bq) {
                            continue;
                        }
                        // Components 0 to 2 are the inverse inertia about each axis, and component
                        // 3 is the inverse mass for linear motion.
                        const hkVector4& w = a[bp].m_inverseMasses;
                        if (linOf(p) && linOf(q)) {
                            // A linear row pushes body B the opposite way, so a body that is B for
                            // one row and A for the other contributes with a minus sign. Angular
                            // rows store a separate vector per side and need no sign.
                            const double sign = (sp ? -1.0 : 1.0) * (sq ? -1.0 : 1.0);
                            for (int c = 0; c < 3; ++c) {
                                sum += sign * w.v[3] * linOf(p)[c] * linOf(q)[c];
                            }
                        }
                        for (int c = 0; c < 3; ++c) {
                            sum += double(w.v[c]) * angOf(p, sp)[c] * angOf(q, sq)[c];
                        }
                    }
                }
                k[size_t(p * m + q)] = sum;
            }
            const int r = p % 6;
            const int i = p / 6;
            double& d = k[size_t(p * m + p)];
            // The diagonal alone is softened, multiplied first and then added to. With the
            // constructor's values a diagonal of 2 becomes 2 * 1.0 + 0.01 = 2.01 on a linear row
            // and 2 * 1.1 + 0.02 = 2.22 on a motor row.
            d = r < 3 ? d * in.m_cfmLinMul + in.m_cfmLinAdd : d * in.m_cfmAngMul + in.m_cfmAngAdd;
            // Right-hand side.
            double js = 0, ju = 0;
            // The velocity splits into two parts that are damped differently: js is the row
            // applied to the summed velocities, ju is the row applied to what the current
            // velocities have beyond those sums.
            const hkpBodyAccumulator& A = a[i];
            const hkpBodyAccumulator& B = a[i + 1];
            for (int c = 0; c < 3; ++c) {
                if (linOf(p)) {
                    js += linOf(p)[c] * (double(A.getSumLinearVelocity().v[c]) - B.getSumLinearVelocity().v[c]);
                    ju += linOf(p)[c] * ((double(A.m_linearVelocity.v[c]) - A.getSumLinearVelocity().v[c]) -
                                         (double(B.m_linearVelocity.v[c]) - B.getSumLinearVelocity().v[c]));
                }
                js += angOf(p, 0)[c] * double(A.getSumAngularVelocity().v[c]) +
                      angOf(p, 1)[c] * double(B.getSumAngularVelocity().v[c]);
                ju += angOf(p, 0)[c] * (double(A.m_angularVelocity.v[c]) - A.getSumAngularVelocity().v[c]) +
                      angOf(p, 1)[c] * (double(B.m_angularVelocity.v[c]) - B.getSumAngularVelocity().v[c]);
            }
            if (r < 3) {
                b[size_t(p)] = double(in.m_tau) * lin[size_t(3 * i + r)].getRhs() -
                               (double(in.m_tau) * info.m_dampDivTau.v[0] * js + in.m_damping * ju);
            } else {
                // Motor rows use their own tau and damping in place of the chain's. The target
                // velocity is added to the right-hand side before tau scales it: with rhs 0.3,
                // target 0.5 and factor 1, tau multiplies 0.8; with factor 0 it multiplies 0.3.
                const auto& ax = motors[size_t(i)].m_axes[r - 3];
                const double rhs = double(mot[size_t(3 * i + r - 3)].getRhs()) + targetFactor * ax.m_targetVelocity;
                b[size_t(p)] = double(ax.m_tau) * rhs - (double(ax.m_tau) * info.m_dampDivTau.v[0] * js + ax.m_damping * ju);
            }
        }
        // Runs after the whole system is assembled, since it overwrites finished rows. Only the
        // row is replaced, not the column, so the other equations still feel the impulse of an
        // axis held at its limit. State and limits come from the states argument, while targets,
        // tau and damping came from motors.
        for (int i = 0; i < n; ++i) {
            for (int ax = 0; ax < 3; ++ax) {
                const int st = states[size_t(i)].getState(ax);
                if (st == AXIS_FREE) {
                    continue;
                }
                const int p = 6 * i + 3 + ax;
                for (int q = 0; q < m; ++q) {
                    k[size_t(p * m + q)] = p == q ? 1.0 : 0.0;
                }
                b[size_t(p)] = st == AXIS_AT_MAX   ? states[size_t(i)].m_axes[ax].m_maxImpulse
                               : st == AXIS_AT_MIN ? states[size_t(i)].m_axes[ax].m_minImpulse
                                                   : 0.0;
            }
        }
        // Gaussian elimination with partial pivoting.
        for (int c = 0; c < m; ++c) {
            // The unit rows put in above can make the matrix unsymmetric, so the elimination does
            // not rely on symmetry and picks the largest remaining entry of the column as pivot.
            int piv = c;
            for (int r = c + 1; r < m; ++r) {
                if (std::fabs(k[size_t(r * m + c)]) > std::fabs(k[size_t(piv * m + c)])) {
                    piv = r;
                }
            }
            for (int j = 0; j < m; ++j) {
                std::swap(k[size_t(c * m + j)], k[size_t(piv * m + j)]);
            }
            std::swap(b[size_t(c)], b[size_t(piv)]);
            for (int r = c + 1; r < m; ++r) {
                const double f = k[size_t(r * m + c)] / k[size_t(c * m + c)];
                for (int j = c; j < m; ++j) {
                    k[size_t(r * m + j)] -= f * k[size_t(c * m + j)];
                }
                b[size_t(r)] -= f * b[size_t(c)];
            }
        }
        // Back substitution from the last row up: each unknown needs the ones after it, which are
        // already known.
        std::vector<double> x(size_t(m), 0.0);
        for (int r = m - 1; r >= 0; --r) {
            double sum = b[size_t(r)];
            for (int j = r + 1; j < m; ++j) {
                sum -= k[size_t(r * m + j)] * x[size_t(j)];
            }
            x[size_t(r)] = sum / k[size_t(r * m + r)];
        }
        return x;
    }
};

// Points into the record itself, so the states seen are those the latest pass left there, not the
// ones the fixture was built with.
const hkpPoweredChainMotorRecord* recordMotors(const uint8_t* record, int n)
{
    return reinterpret_cast<const hkpPoweredChainMotorRecord*>(record + L::motorRecords(n));
}

// The tolerance is relative to the largest expected impulse but never drops below its plain value.
// At 5e-4, a largest impulse of 40 allows an error of 0.02, while impulses all below 1 allow 5e-4.
// The loop runs over lambda, so temps may be longer.
void expectMatches(const std::vector<float>& temps, const std::vector<double>& lambda, double tolerance)
{
    double scale = 1.0;
    for (double l : lambda) {
        scale = std::max(scale, std::fabs(l));
    }
    for (size_t p = 0; p < lambda.size(); ++p) {
        EXPECT_NEAR(temps[p], lambda[p], tolerance * scale) << "row " << p;
    }
}

TEST(PoweredChain, RecordFields)
{
    std::mt19937 rng(1);
    Powered c(3, rng);
    c.in.m_userFloat = 0.0f;
    const uint8_t* record = c.build();
    EXPECT_EQ(typeOf(record), SCHEMA_POWERED_CHAIN);
    // The size is 1332 bytes per link plus 68, rounded up to a multiple of 16. For three links
    // that is 3996 + 68 = 4064, already a multiple of 16.
    EXPECT_EQ(int(c.s.used), (1332 * 3 + 83) & ~15);
    uint16_t n;
    std::memcpy(&n, record + 4, 2);
    EXPECT_EQ(n, 3);
    void* runtime;
    std::memcpy(&runtime, record + 8, sizeof(runtime));
    EXPECT_EQ(runtime, &c.runtimeTag);
    uint32_t size;
    std::memcpy(&size, record + 16, 4);
    EXPECT_EQ(int(size), int(c.s.used));
    EXPECT_FLOAT_EQ(readFloat(record, 24), 0.7f);
    EXPECT_FLOAT_EQ(readFloat(record, 28), 0.9f);
    // The offset table has one entry per body, four for three links. It starts at 3856 and ends at
    // 3872, exactly where the motor records checked below begin.
    for (int i = 0; i <= 3; ++i) {
        uint32_t off;
        std::memcpy(&off, record + 1264 * 3 + 64 + 4 * i, 4);
        EXPECT_EQ(off, uint32_t(128 * i));
    }
    EXPECT_EQ(std::memcmp(record + 1268 * 3 + 68, c.motors.data(), 3 * 64), 0);
    EXPECT_LE(1268 * 3 + 68 + 3 * 64, int(size));
}

// Every pass equals the dense double-precision solve, with random free and off axes.
TEST(PoweredChain, PassEqualsDenseSolveWithRandomAxisStates)
{
    for (int seed = 0; seed < 20; ++seed) {
        std::mt19937 rng(uint32_t(100 + seed));
        // Seeds 0 to 18 give chains of one to four links; the last seed tries a long chain of
        // twenty, where rounding errors have more links to build up over.
        const int n = seed == 19 ? 20 : 1 + seed % 4;
        Powered c(n, rng);
        for (auto& m : c.motors) {
            // Each axis has two bits, and 0x2A keeps the upper one of each pair, so neither limit
            // state can appear. A draw of 0x1B becomes 0x0A: two axes off, one free. This has to
            // precede the build, which factors with these states.
            m.m_state = rng() & 0x3Fu & 0x2Au;  // each axis free (0) or off (2)
        }
        hkpSolverInfo info = solverInfo();
        info.setTauAndDamping(0.6f, 0.8f);
        uint8_t* record = c.build();
        const std::vector<double> lambda = c.denseSolve(info, 1.0f, c.motors);
        std::vector<float> temps(size_t(6 * n), 0.0f);
        hkSolvePoweredChain(info, hkpSolverPassInfo{0, 1.0f}, c.acc.data(), record, temps.data());
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        expectMatches(temps, lambda, 5e-4);
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < 3; ++k) {
                // The general comparison would let a small impulse through; an axis that is off
                // must give exactly zero.
                if (c.motors[size_t(i)].getState(k) == AXIS_OFF) {
                    EXPECT_EQ(temps[size_t(6 * i + 3 + k)], 0.0f);
                }
            }
        }
    }
}

TEST(PoweredChain, AllAxesOffApplyNoMotorImpulse)
{
    std::mt19937 rng(9);
    Powered c(3, rng);
    for (auto& m : c.motors) {
        m.m_state = 0x2Au;
    }
    uint8_t* record = c.build();
    // Starting from 0.5 rather than 0 shows that the pass adds its impulse to temps: an axis that
    // is off adds nothing and the old value survives.
    std::vector<float> temps(18, 0.5f);
    hkSolvePoweredChain(solverInfo(), hkpSolverPassInfo{0, 1.0f}, c.acc.data(), record, temps.data());
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(temps[size_t(6 * i + 3 + k)], 0.5f);
        }
    }
}

// A free axis is clamped only past 1.05 times its limit; a clamped axis keeps its limit and the
// rest of the chain is solved with it.
TEST(PoweredChain, FreeAxisIsClampedPastFivePercentOverItsLimit)
{
    for (float ratio : {1.04f, 1.06f}) {
        std::mt19937 rng(31);
        Powered c(2, rng);
        const hkpSolverInfo info = solverInfo();
        const std::vector<double> freeLambda = c.denseSolve(info, 1.0f, c.motors);
        const double f = freeLambda[6 + 3 + 1];  // link 1, axis 1
        auto& ax = c.motors[1].m_axes[1];
        // Places the free impulse at exactly ratio times the limit: 4 percent over must be
        // tolerated, 6 percent over must be clamped. Tightening the limits does not outdate
        // freeLambda, because the dense solve uses limits just for axes held at one.
        ax.m_maxImpulse = float(std::fabs(f) / ratio);
        ax.m_minImpulse = -ax.m_maxImpulse;
        uint8_t* record = c.build();
        // The expected clamped state goes into a copy, so the record and c.motors still start with
        // the axis free and the pass has to find the clamp itself.
        std::vector<hkpPoweredChainMotorRecord> clamped = c.motors;
        clamped[1].setState(1, f > 0 ? AXIS_AT_MAX : AXIS_AT_MIN);
        const std::vector<double> clampedLambda = c.denseSolve(info, 1.0f, clamped);
        std::vector<float> temps(12, 0.0f);
        hkSolvePoweredChain(info, hkpSolverPassInfo{0, 1.0f}, c.acc.data(), record, temps.data());
        const int state = recordMotors(record, 2)[1].getState(1);
        SCOPED_TRACE(testing::Message() << "ratio " << ratio);
        if (ratio < 1.05f) {
            EXPECT_EQ(state, AXIS_FREE);
            expectMatches(temps, freeLambda, 5e-4);
        } else {
            EXPECT_EQ(state, f > 0 ? AXIS_AT_MAX : AXIS_AT_MIN);
            EXPECT_FLOAT_EQ(temps[10], f > 0 ? ax.m_maxImpulse : ax.m_minImpulse);
            expectMatches(temps, clampedLambda, 5e-4);
        }
    }
}

// An axis held at a limit by an earlier pass is released when the chain wants less than the
// limit from it.
TEST(PoweredChain, HeldAxisIsReleasedWhenTheLimitIsNotNeeded)
{
    std::mt19937 rng(57);
    Powered c(2, rng);
    const hkpSolverInfo info = solverInfo();
    const std::vector<double> freeLambda = c.denseSolve(info, 1.0f, c.motors);
    const double f = freeLambda[3];  // link 0, axis 0
    auto& ax = c.motors[0].m_axes[0];
    // Three times the free impulse plus 1 keeps the free solution well inside the limits and the
    // limits away from zero, even if f is tiny.
    ax.m_maxImpulse = float(std::fabs(f)) * 3.0f + 1.0f;
    ax.m_minImpulse = -ax.m_maxImpulse;
    uint8_t* record = c.build();
    // Held at the limit on the side the free solve does not reach.
    auto* motors = reinterpret_cast<hkpPoweredChainMotorRecord*>(record + L::motorRecords(2));
    motors[0].setState(0, f > 0 ? AXIS_AT_MIN : AXIS_AT_MAX);
    // The factors were built with the axis free. Without this step the record's state would say
    // held while its factors still described a free axis.
    hkPoweredChainRefactor(0, 2, motors, reinterpret_cast<hkpPoweredChainLinkFactors*>(record + L::factors(2, 0)));
    std::vector<float> temps(12, 0.0f);
    hkSolvePoweredChain(info, hkpSolverPassInfo{0, 1.0f}, c.acc.data(), record, temps.data());
    EXPECT_EQ(motors[0].getState(0), AXIS_FREE);
    expectMatches(temps, freeLambda, 5e-4);
}

TEST(PoweredChain, RefactoringStartsOneLinkBeforeTheChangedOne)
{
    for (int changed : {0, 3}) {
        std::mt19937 rng(8);
        Powered c(5, rng);
        uint8_t* record = c.build();
        auto* factors = reinterpret_cast<hkpPoweredChainLinkFactors*>(record + L::factors(5, 0));
        auto* motors = reinterpret_cast<hkpPoweredChainMotorRecord*>(record + L::motorRecords(5));
        std::vector<hkpPoweredChainLinkFactors> original(factors, factors + 5);
        for (int i = 0; i < 5; ++i) {
            // A marker that recomputing a link overwrites: links that still show 99 afterwards
            // were left alone.
            factors[i].m_pivotInverse.at(0, 0) = 99.0f;
        }
        hkPoweredChainRefactor(changed, 5, motors, factors);
        // For changed = 3, links 0 and 1 keep the marker and links 2 to 4 are recomputed; for
        // changed = 0 there is no earlier link and all five are. The exact match with the original
        // values also shows that the marker in link 1 did not find its way into link 2.
        const int from = changed > 0 ? changed - 1 : 0;
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(factors[i].m_pivotInverse.get(0, 0), i < from ? 99.0f : original[size_t(i)].m_pivotInverse.get(0, 0))
                << "changed " << changed << " link " << i;
        }
    }
}

TEST(PoweredChain, OneLinkWithFixedAxesAndMasslessBodies)
{
    std::mt19937 rng(2);
    Powered c(1, rng);
    // With zero inverse masses on both bodies the products of rows vanish and the diagonal is what
    // the cfm adds: 0 on linear rows, 0.5 on motor rows. The expected 1 for the motor rows
    // therefore proves that the unit rows are in place, as a pivot of 0.5 would have the inverse
    // 2.
    c.acc[1].m_inverseMasses.setZero4();
    c.acc[0].m_inverseMasses.setZero4();
    c.motors[0].m_state = 0x2Au;  // all off
    c.in.m_cfmLinAdd = 0.0f;
    c.in.m_cfmAngAdd = 0.5f;
    const uint8_t* record = c.build();
    const auto& f = *reinterpret_cast<const hkpPoweredChainLinkFactors*>(record + L::factors(1, 0));
    for (int r = 0; r < 6; ++r) {
        for (int k = 0; k < 6; ++k) {
            // A single link has no neighbour to couple with, so both coupling blocks must be
            // exactly zero.
            EXPECT_EQ(f.m_lower.get(r, k), 0.0f);
            EXPECT_EQ(f.m_upper.get(r, k), 0.0f);
        }
        // Linear pivots floored at 2^-23; the fixed axes are unit rows.
        EXPECT_FLOAT_EQ(f.m_pivotInverse.get(r, r), r < 3 ? 8388608.0f : 1.0f);
    }
}

TEST(PoweredChain, StepLoopSolvesPoweredChainsAndMovesTargetsOnlyInFirstMicrosteps)
{
    for (float factor : {0.0f, 1.0f}) {
        Errors errors;
        std::mt19937 rng(12);
        Powered c(2, rng);
        const hkpSolverInfo info = solverInfo();
        const std::vector<double> lambda = c.denseSolve(info, factor, c.motors);
        c.s.header(0, 0);
        uint8_t* record = c.build();
        // A second header and a plain row follow the chain, so the walk has to step over the
        // record by its full size to reach them.
        c.s.header(1, 0);
        c.s.add(Bilateral{linearRow(vec(1, 0, 0), 0, vec(0, 0, 0), 0, vec(0, 0, 0), 0)}, SCHEMA_1D_BILATERAL);
        c.s.end();
        // Twelve impulses for the two links and one for the row behind them; the comparison covers
        // the first twelve.
        std::vector<float> temps(13, 0.0f);
        hkpSolverLoop::solvePass(info, hkpSolverPassInfo{0, factor}, c.s.bytes(), c.acc.data(), temps.data());
        expectMatches(temps, lambda, 5e-4);
        // The targets stay added to the motor rows for the later passes.
        const auto* mot = reinterpret_cast<const AngularRow*>(record + L::motorRows(2, 0));
        // Row 4 is axis 1 of link 1. The fixture's mot still holds the right-hand side from before
        // the pass, so the difference is the target movement: one full target velocity for factor
        // 1, none for factor 0.
        EXPECT_FLOAT_EQ(mot[4].getRhs(), c.mot[4].getRhs() + factor * c.motors[1].m_axes[1].m_targetVelocity);
        EXPECT_TRUE(errors.reports.empty());
    }
}

} // namespace

namespace {

// A complete solve of four substeps moves every motor target four times; the single pass of the
// time-of-impact solve never moves it.
TEST(PoweredChain, MotorTargetsMoveOncePerSubstep)
{
    struct Case {
        bool complete;
        float times;
    };
    for (const Case& k : {Case{true, 4.0f}, Case{false, 0.0f}}) {
        std::mt19937 rng(44);
        Powered c(2, rng);
        hkpSolverInfo info = solverInfo();  // four substeps of one microstep
        c.s.header(0, 0);
        uint8_t* record = c.build();
        c.s.end();
        std::vector<float> temps(12, 0.0f);
        if (k.complete) {
            hkSolveAndIntegrateSubsteps(info, c.s.bytes(), c.acc.data(), temps.data());
        } else {
            hkSolveSinglePass(info, c.s.bytes(), c.acc.data(), temps.data());
        }
        const auto* mot = reinterpret_cast<const AngularRow*>(record + L::motorRows(2, 0));
        for (int i = 0; i < 2; ++i) {
            for (int a = 0; a < 3; ++a) {
                // The movement accumulates in the record's rows: a target velocity of 0.25 raises
                // the right-hand side by 1.0 over four substeps. The tolerance covers the rounding
                // of the repeated additions.
                EXPECT_NEAR(mot[3 * i + a].getRhs(),
                            c.mot[size_t(3 * i + a)].getRhs() + k.times * c.motors[size_t(i)].m_axes[a].m_targetVelocity,
                            1e-5f);
            }
        }
    }
}

} // namespace

namespace {

// With tight limits and every axis state to start from, a pass ends with states that the dense
// solve of the same fixed system reproduces, and every axis left free within its limits' slack.
TEST(PoweredChain, PassWithLimitsEqualsDenseSolveOfItsFinalStates)
{
    for (int seed = 0; seed < 20; ++seed) {
        std::mt19937 rng(uint32_t(500 + seed));
        const int n = 1 + seed % 4;
        Powered c(n, rng);
        std::uniform_real_distribution<float> lim(0.05f, 1.0f);
        for (auto& m : c.motors) {
            // All six bits are kept, so each axis may start free, off or held at either limit, and
            // the pass has to release or clamp as needed.
            m.m_state = rng() & 0x3Fu;
            for (auto& ax : m.m_axes) {
                // The two limits are drawn separately but always enclose zero, with at least 0.05
                // of room on each side.
                ax.m_maxImpulse = lim(rng);
                ax.m_minImpulse = -lim(rng);
            }
        }
        const hkpSolverInfo info = solverInfo();
        uint8_t* record = c.build();
        // Keeps the velocities and right-hand sides from before the pass, which the dense solve
        // needs. The final states are known only afterwards, so the reference cannot be computed
        // up front.
        const Powered before = c;
        std::vector<float> temps(size_t(6 * n), 0.0f);
        hkSolvePoweredChain(info, hkpSolverPassInfo{0, 1.0f}, c.acc.data(), record, temps.data());
        const auto* finalStates = recordMotors(record, n);
        std::vector<hkpPoweredChainMotorRecord> states(finalStates, finalStates + n);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        expectMatches(temps, before.denseSolve(info, 1.0f, states), 5e-4);
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < 3; ++k) {
                const auto& ax = states[size_t(i)].m_axes[k];
                const float f = temps[size_t(6 * i + 3 + k)];
                // Axes that are off or held are already pinned by the comparison above. A free one
                // may exceed its limit by the 5 percent that the clamp tolerates: with a limit of
                // 0.4, anything up to 0.42 plus 1e-4 for rounding passes.
                if (states[size_t(i)].getState(k) == AXIS_FREE) {
                    EXPECT_LE(f, 1.05f * ax.m_maxImpulse + 1e-4f);
                    EXPECT_GE(f, 1.05f * ax.m_minImpulse - 1e-4f);
                }
            }
        }
    }
}

} // namespace
