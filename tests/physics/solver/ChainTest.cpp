/*
 * Builds chains of linked bodies as solver records and checks both the stored bytes and the
 * impulses a solver pass produces. A Chain holds the accumulators, the rows and the stream; its
 * build() turns them into a record, which solveOnce() hands to the solver matching the chain's
 * kind. The reference result comes from dense(), which sets up the same system in double
 * precision, and denseSolve(), which eliminates it without using the chain structure. Rows, masses
 * and tau, damping and cfm have to be set before build(), and dense() has to run before the solve,
 * because it reads the velocities that the solve changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "physics/base/math/hkMatrix3.h"
#include "physics/solver/SolverTestSupport.h"
#include "physics/solver/hkpChainSchema.h"
#include "physics/solver/hkpChainSolver.h"
#include "physics/solver/hkpJacobianBuilder.h"
#include "physics/solver/hkpSolve.h"

using namespace solver_test;

namespace {

// Stiff spring diagonals get this added, and it is all that remains of a pivot when the bodies
// have infinite mass. Its reciprocal, 2^23 = 8388608, is what the ball socket inverse then shows.
constexpr float kMinDiagonal = 1.1920929e-7f;  // 2^-23

uint32_t readU32(const uint8_t* p, int at)
{
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}

// A chain of n links over accumulators 0..n: accumulator 0 is the fixed body (or a dynamic one
// when asked), the others dynamic with random masses, velocities and sum velocities.
struct Chain {
    // Link i joins accumulator i as body A and accumulator i + 1 as body B, so n links need n + 1
    // bodies and neighbouring links share one.
    int n;
    bool ballSocket;
    Accumulators acc;
    // Byte offsets from the start of the accumulator array, n + 1 of them. The constructor steps
    // by 128, so they are right only while an accumulator takes 128 bytes.
    std::vector<uint32_t> offsets;
    std::vector<LinearRow> rows;  // one per link, or three per link
    Stream s;
    // Read by both build() and dense(). A change made after build() would reach the reference
    // system but not the record.
    float tau = 0.6f, damping = 1.0f, cfm = 0.0f;

    Chain(int links, bool bs) : n(links), ballSocket(bs), acc(links)
    {
        for (int i = 0; i <= n; ++i) {
            offsets.push_back(uint32_t(i) * 128u);
        }
        rows.resize(size_t(n) * (bs ? 3 : 1));
    }
    int rowsPerLink() const { return ballSocket ? 3 : 1; }

    // Fills bodies 1..n and all rows, and leaves accumulator 0 as it is. In m_inverseMasses the
    // first three components are the angular inverses and the fourth is the linear one, as dense()
    // uses them. Without sums, the sum velocities keep the values they had.
    void randomise(std::mt19937& rng, bool withSums)
    {
        std::uniform_real_distribution<float> u(-1.0f, 1.0f), m(0.2f, 2.0f);
        for (int i = 1; i <= n; ++i) {
            acc[i].m_inverseMasses.set(m(rng), m(rng), m(rng), m(rng));
            acc[i].m_linearVelocity.set(u(rng), u(rng), u(rng), 0);
            acc[i].m_angularVelocity.set(u(rng), u(rng), u(rng), 0);
            if (withSums) {
                acc[i].getSumLinearVelocity().set(u(rng), u(rng), u(rng), 0);
                acc[i].getSumAngularVelocity().set(u(rng), u(rng), u(rng), 0);
            }
        }
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < rowsPerLink(); ++k) {
                hkVector4 lin;
                if (ballSocket) {
                    // The three rows of a ball socket link take the x, y and z axes in turn, so
                    // together they hold the whole relative pivot velocity.
                    lin = vec(k == 0, k == 1, k == 2);
                } else {
                    hkVector4 d = vec(u(rng), u(rng), u(rng));
                    const float len = std::sqrt(d.v[0] * d.v[0] + d.v[1] * d.v[1] + d.v[2] * d.v[2]);
                    // With a unit direction, each body's linear share of the diagonal is exactly
                    // its inverse mass.
                    lin = vec(d.v[0] / len, d.v[1] / len, d.v[2] / len);
                }
                rows[size_t(i * rowsPerLink() + k)] =
                    linearRow(lin, u(rng), vec(u(rng), u(rng), u(rng)), 0.0f, vec(u(rng), u(rng), u(rng)), 0.0f);
            }
        }
    }

    // Writes the rows where the chain data puts them and runs the builder.
    uint8_t* build()
    {
        // The record starts at the stream's current end, so build() can follow a header written
        // earlier. The rows have to be in place, 16 bytes in, before the builder runs, because it
        // gets no other pointer to them.
        uint8_t* record = s.bytes() + s.used;
        std::memcpy(record + 16, rows.data(), rows.size() * sizeof(LinearRow));
        uint8_t* cursor = record;
        if (ballSocket) {
            hkpJacobianBuilder::buildBallSocketChain(n, tau, damping, cfm, offsets.data(), acc.data(), cursor);
        } else {
            hkpJacobianBuilder::buildStiffSpringChain(n, tau, damping, cfm, offsets.data(), acc.data(), cursor);
        }
        // The builder moves the cursor past the whole record; taking that over into used makes the
        // next header or row land directly behind it.
        s.used += size_t(cursor - record);
        return record;
    }

    // The system matrix J M^-1 J^T (plus the builder's diagonal terms) and the pass's right-hand
    // sides, in double precision.
    void dense(const hkpSolverInfo& info, std::vector<double>& k, std::vector<double>& b) const
    {
        const int m = n * rowsPerLink();
        k.assign(size_t(m * m), 0.0);
        b.assign(size_t(m), 0.0);
        // Side 0 is body A and side 1 is body B. With three rows per link, row 4 belongs to link 4
        // / 3 = 1, so its bodies are accumulators 1 and 2. The const_cast only gives access to the
        // index operator; the result is const again.
        auto bodyOf = [&](int row, int side) -> const hkpBodyAccumulator& {
            return const_cast<Accumulators&>(acc)[row / rowsPerLink() + side];
        };
        for (int p = 0; p < m; ++p) {
            for (int q = 0; q < m; ++q) {
                double sum = 0.0;
                for (int sp = 0; sp < 2; ++sp) {
                    for (int sq = 0; sq < 2; ++sq) {
                        const hkpBodyAccumulator& bp = bodyOf(p, sp);
                        // Two rows interact only through a body they share, compared here by
                        // address. Rows of links that are not neighbours share none and give zero,
                        // which leaves the matrix block tridiagonal.
                        if (&bp != &bodyOf(q, sq)) {
                            continue;
                        }
                        const LinearRow& rp = rows[size_t(p)];
                        const LinearRow& rq = rows[size_t(q)];
                        const hkVector4& ap = sp == 0 ? rp.m_angularA : rp.m_angularB;
                        const hkVector4& aq = sq == 0 ? rq.m_angularA : rq.m_angularB;
                        // A row's linear part counts plus for body A and minus for B. Body 1 is B
                        // of link 0 and A of link 1, so the linear coupling between those links is
                        // negative. The angular parts carry their own signs and need no factor.
                        const double sign = (sp == 0 ? 1.0 : -1.0) * (sq == 0 ? 1.0 : -1.0);
                        for (int c = 0; c < 3; ++c) {
                            sum += sign * double(bp.m_inverseMasses.v[3]) * rp.m_linear.v[c] * rq.m_linear.v[c];
                            sum += double(bp.m_inverseMasses.v[c]) * ap.v[c] * aq.v[c];
                        }
                    }
                }
                k[size_t(p * m + q)] = sum;
            }
            // Only the stiff spring builder adds the minimum to every diagonal, so it is left out
            // for ball sockets.
            k[size_t(p * m + p)] += double(cfm) + (ballSocket ? 0.0 : double(kMinDiagonal));
            const LinearRow& r = rows[size_t(p)];
            const hkpBodyAccumulator& a = bodyOf(p, 0);
            const hkpBodyAccumulator& bb = bodyOf(p, 1);
            // js is the row's velocity over the sum velocities, ju the same over what the current
            // velocities have beyond the sums. The two are damped differently: js by tau times the
            // solver info's ratio, ju by the chain's own damping. With zero sums the right-hand
            // side shrinks to tau x rhs - damping x J.v.
            double js = 0.0, ju = 0.0;
            for (int c = 0; c < 3; ++c) {
                const double sa = a.getSumLinearVelocity().v[c], sb = bb.getSumLinearVelocity().v[c];
                const double wa = a.getSumAngularVelocity().v[c], wb = bb.getSumAngularVelocity().v[c];
                js += r.m_linear.v[c] * (sa - sb) + r.m_angularA.v[c] * wa + r.m_angularB.v[c] * wb;
                ju += r.m_linear.v[c] * ((a.m_linearVelocity.v[c] - sa) - (bb.m_linearVelocity.v[c] - sb)) +
                      r.m_angularA.v[c] * (a.m_angularVelocity.v[c] - wa) +
                      r.m_angularB.v[c] * (bb.m_angularVelocity.v[c] - wb);
            }
            b[size_t(p)] = double(tau) * r.getRhs() - (double(tau) * info.m_dampDivTau.v[0] * js + damping * ju);
        }
    }
};

// Gaussian elimination with partial pivoting, then back substitution. Both arguments are copies,
// so the caller's matrix and right-hand side survive. The matrix must not be singular, since each
// pivot is divided by.
std::vector<double> denseSolve(std::vector<double> k, std::vector<double> b)
{
    const int m = int(b.size());
    for (int c = 0; c < m; ++c) {
        int piv = c;
        // Taking the largest remaining entry of the column as pivot keeps the factors f at or
        // below 1 in size, which limits the growth of rounding errors.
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
    std::vector<double> x(size_t(m), 0.0);
    // Runs from the last unknown upward, because each row needs the x values to its right.
    for (int r = m - 1; r >= 0; --r) {
        double s = b[size_t(r)];
        for (int j = r + 1; j < m; ++j) {
            s -= k[size_t(r * m + j)] * x[size_t(j)];
        }
        x[size_t(r)] = s / k[size_t(r * m + r)];
    }
    return x;
}

// Runs a single pass on a record from build(). The chain's velocities change in place, and the
// impulses are added to temps, so the caller has to initialise one float per row.
void solveOnce(Chain& c, const hkpSolverInfo& info, uint8_t* record, float* temps)
{
    const hkpSolverPassInfo pass{0, 1.0f};
    if (c.ballSocket) {
        hkSolveBallSocketChain(info, pass, c.acc.data(), record, temps);
    } else {
        hkSolveStiffSpringChain(info, pass, c.acc.data(), record, temps);
    }
}

TEST(ChainBuilder, RecordFieldsSizesAndOffsets)
{
    for (bool bs : {false, true}) {
        for (int n : {1, 2, 4, 7}) {
            Chain c(n, bs);
            std::mt19937 rng{uint32_t(n)};
            c.randomise(rng, false);
            c.tau = 0.3f;
            c.damping = 0.8f;
            const uint8_t* record = c.build();
            // The record ends with n + 1 four-byte offsets, rounded up to 16 bytes. For one stiff
            // spring link the offsets start at 64 + 20 = 84 and end at 92, giving (68 + 39) & ~15
            // = 96. For one ball socket link they run from 336 to 344, giving 352.
            const int size = bs ? (308 * n + 51) & ~15 : (68 * n + 39) & ~15;
            const int offsetsAt = bs ? 304 * n + 32 : 64 * n + 20;
            SCOPED_TRACE(testing::Message() << (bs ? "ball socket " : "stiff spring ") << n);
            EXPECT_EQ(int(c.s.used), size);
            EXPECT_EQ(typeOf(record), bs ? SCHEMA_BALL_SOCKET_CHAIN : SCHEMA_STIFF_SPRING_CHAIN);
            EXPECT_EQ(hkpChainSchema::linkCount(record), n);
            EXPECT_EQ(int(hkpChainSchema::recordSize(record)), size);
            EXPECT_FLOAT_EQ(readFloat(record, 8), 0.3f);
            EXPECT_FLOAT_EQ(readFloat(record, 12), 0.8f);
            EXPECT_LE(offsetsAt + 4 * (n + 1), size);
            for (int i = 0; i <= n; ++i) {
                EXPECT_EQ(readU32(record, offsetsAt + 4 * i), uint32_t(128 * i));
            }
            // The rows the chain data wrote stay as they were.
            EXPECT_EQ(std::memcmp(record + 16, c.rows.data(), c.rows.size() * sizeof(LinearRow)), 0);
        }
    }
}

TEST(ChainBuilder, StiffSpringOneLinkStoresZeroCouplings)
{
    Chain c(1, false);
    c.acc[1].m_inverseMasses.set(2, 3, 4, 0.5f);
    // Body A is fixed, so its angular part (1, 0, 0) must not show up in the pivot: d is 0.5 + 3 +
    // 0.5 + 0.25 = 4.25 plus the tiny minimum.
    c.rows[0] = linearRow(vec(1, 0, 0), 0, vec(1, 0, 0), 0, vec(0.5f, 1, 0), 0);
    c.cfm = 0.25f;
    const uint8_t* record = c.build();
    // Fixed body A: d = 2 x 0.25 + 3 x 1 + 0.5 + cfm + 2^-23.
    const float d = 2 * 0.25f + 3 * 1.0f + 0.5f + 0.25f + kMinDiagonal;
    // Each link has three floats behind the rows: lower coupling, pivot, and upper coupling over
    // the pivot. A single link has no neighbour on either side, so the outer two are zero.
    EXPECT_EQ(readFloat(record, 16 + 48), 0.0f);
    EXPECT_FLOAT_EQ(readFloat(record, 16 + 48 + 4), d);
    EXPECT_EQ(readFloat(record, 16 + 48 + 8), 0.0f);
}

TEST(ChainBuilder, StiffSpringCouplingThroughSharedBody)
{
    // Perpendicular link directions: only the angular part couples the links.
    Chain c(2, false);
    c.acc[1].m_inverseMasses.set(2, 3, 5, 7);
    c.rows[0] = linearRow(vec(1, 0, 0), 0, vec(0, 0, 0), 0, vec(1, 2, 3), 0);
    c.rows[1] = linearRow(vec(0, 1, 0), 0, vec(4, 5, 6), 0, vec(0, 0, 0), 0);
    const uint8_t* record = c.build();
    // Body 1 is B of link 0 with angular (1, 2, 3) and A of link 1 with (4, 5, 6). Weighted by 2,
    // 3 and 5 the products sum to b0 = 8 + 30 + 90 = 128, and d0 is 2 + 12 + 45 + 7 = 66.
    const float b0 = 2 * 4 + 3 * 10 + 5 * 18;
    const float d0 = 2 * 1 + 3 * 4 + 5 * 9 + 7 + kMinDiagonal;
    const int t = 16 + 48 * 2;
    EXPECT_FLOAT_EQ(readFloat(record, t + 4), d0);
    EXPECT_FLOAT_EQ(readFloat(record, t + 8), b0 / d0);
    EXPECT_FLOAT_EQ(readFloat(record, t + 12), b0);  // link 1's lower coupling
    // Parallel directions add the shared body's mass term with a minus sign.
    c.rows[1].m_linear = vec(1, 0, 0);
    // Rewinding the stream puts the second record over the first, so the offset t still fits. The
    // coupling drops from 128 to 121.
    c.s.used = 0;
    record = c.build();
    EXPECT_FLOAT_EQ(readFloat(record, t + 12), b0 - 7.0f);
}

TEST(ChainBuilder, InfiniteMassChainsGetFlooredPivots)
{
    for (bool bs : {false, true}) {
        Chain c(3, bs);
        std::mt19937 rng(5);
        c.randomise(rng, false);
        for (int i = 1; i <= 3; ++i) {
            // With all inverse masses zero and a fixed first body, J M^-1 J^T vanishes. Without a
            // floor the builder would have to divide by zero.
            c.acc[i].m_inverseMasses.setZero4();
        }
        const uint8_t* record = c.build();
        for (int i = 0; i < 3; ++i) {
            if (!bs) {
                EXPECT_EQ(readFloat(record, 16 + 48 * 3 + 12 * i + 4), kMinDiagonal);
                continue;
            }
            // Behind the 144 bytes of rows per link come three 48-byte matrices per link; the
            // extra 48 skips the lower coupling to reach the inverted pivot block.
            const hkMatrix3& inv = *reinterpret_cast<const hkMatrix3*>(record + 16 + 144 * 3 + 144 * i + 48);
            for (int r = 0; r < 3; ++r) {
                for (int q = 0; q < 3; ++q) {
                    EXPECT_FLOAT_EQ(inv(r, q), r == q ? 8388608.0f : 0.0f);
                }
            }
        }
    }
}

TEST(ChainBuilder, BallSocketOneLinkStoresTheInverseOfItsBlock)
{
    Chain c(1, true);
    std::mt19937 rng(11);
    c.randomise(rng, false);
    c.cfm = 0.5f;
    const uint8_t* record = c.build();
    const hkpSolverInfo info = solverInfo();
    std::vector<double> k, b;
    c.dense(info, k, b);  // includes cfm on the diagonal
    // The outer blocks are the couplings and stay zero for one link. The middle one is checked by
    // multiplying it with the dense matrix, which has to give the identity, so no second matrix
    // inversion is needed.
    const hkMatrix3* blocks = reinterpret_cast<const hkMatrix3*>(record + 16 + 144);
    for (int r = 0; r < 3; ++r) {
        for (int q = 0; q < 3; ++q) {
            EXPECT_EQ(blocks[0](r, q), 0.0f);
            EXPECT_EQ(blocks[2](r, q), 0.0f);
            double prod = 0.0;
            for (int j = 0; j < 3; ++j) {
                prod += double(blocks[1](r, j)) * k[size_t(j * 3 + q)];
            }
            EXPECT_NEAR(prod, r == q ? 1.0 : 0.0, 1e-5);
        }
    }
}

// Every pass equals the dense double-precision solve of the same system: the impulses in the
// temps and the velocity changes of the bodies.
TEST(ChainSolver, PassEqualsDenseSolve)
{
    // The seed picks the case: its remainders choose chain length, sum velocities, a free first
    // body and cfm. Seed 9 gives 1 + 9 % 6 = 4 links with sums, a free first body and cfm 0.1.
    for (bool bs : {false, true}) {
        for (int seed = 0; seed < 24; ++seed) {
            std::mt19937 rng(uint32_t(seed) + (bs ? 1000u : 0u));
            const int n = 1 + seed % 6;
            Chain c(n, bs);
            c.randomise(rng, seed % 2 == 1);
            if (seed % 3 == 0) {
                // A free first body instead of the fixed one.
                c.acc[0].m_kind = hkpBodyAccumulator::ACCUMULATOR_DYNAMIC;
                c.acc[0].m_inverseMasses.set(1.5f, 0.5f, 1, 0.75f);
                c.acc[0].m_linearVelocity.set(0.3f, -0.2f, 0.1f, 0);
            }
            c.tau = std::uniform_real_distribution<float>(0.2f, 1.0f)(rng);
            c.damping = std::uniform_real_distribution<float>(0.5f, 1.0f)(rng);
            c.cfm = seed % 4 == 0 ? 0.0f : 0.1f;
            hkpSolverInfo info = solverInfo();
            // Has to come before dense(), which reads the ratio from info for the right-hand side.
            info.setTauAndDamping(0.6f, 0.8f);
            uint8_t* record = c.build();
            std::vector<double> k, b;
            c.dense(info, k, b);
            const std::vector<double> lambda = denseSolve(k, b);
            const std::vector<hkpBodyAccumulator> before = c.acc.a;

            const int m = n * c.rowsPerLink();
            // Starting at 0.5 shows that the solver adds to the temps instead of overwriting them.
            // The extra float at the end is a guard that has to keep its value, so a write past
            // the last row is noticed.
            std::vector<float> temps(size_t(m) + 1, 0.5f);
            solveOnce(c, info, record, temps.data());
            SCOPED_TRACE(testing::Message() << (bs ? "ball socket " : "stiff spring ") << "seed " << seed);
            // Single-precision errors grow with the impulses, so the tolerance follows the largest
            // one, but never falls below that for 1.
            double scale = 1.0;
            for (double l : lambda) {
                scale = std::max(scale, std::fabs(l));
            }
            for (int p = 0; p < m; ++p) {
                EXPECT_NEAR(temps[size_t(p)] - 0.5, lambda[size_t(p)], 2e-4 * scale) << "row " << p;
            }
            EXPECT_EQ(temps[size_t(m)], 0.5f);
            // Each body's linear velocity moved by M^-1 J^T lambda.
            if (c.acc[0].m_kind == hkpBodyAccumulator::ACCUMULATOR_DYNAMIC || seed % 2 == 0) {
                // A body is side A of the link with its own number and side B of the one before,
                // so it gains from the first and loses from the second. The last body has only the
                // loss.
                for (int body = 1; body <= n; ++body) {
                    for (int comp = 0; comp < 3; ++comp) {
                        double dv = 0.0;
                        for (int p = 0; p < m; ++p) {
                            const int link = p / c.rowsPerLink();
                            const double im = c.acc[body].m_inverseMasses.v[3];
                            if (link == body) {
                                dv += im * c.rows[size_t(p)].m_linear.v[comp] * lambda[size_t(p)];
                            } else if (link + 1 == body) {
                                dv -= im * c.rows[size_t(p)].m_linear.v[comp] * lambda[size_t(p)];
                            }
                        }
                        // The factor 4 leaves room for two adjacent links, each passing on its
                        // impulse error times an inverse mass of at most 2.
                        EXPECT_NEAR(c.acc[body].m_linearVelocity.v[comp] - before[size_t(body)].m_linearVelocity.v[comp],
                                    dv, 2e-4 * scale * 4);
                    }
                }
            }
        }
    }
}

// With damping over tau 1 and no sum velocities, a solved chain has nothing left to correct.
TEST(ChainSolver, SecondPassAfterAnExactSolveAppliesNothing)
{
    for (bool bs : {false, true}) {
        Chain c(5, bs);
        std::mt19937 rng(77);
        c.randomise(rng, false);
        c.tau = 1.0f;
        c.damping = 1.0f;
        hkpSolverInfo info = solverInfo();
        info.setTauAndDamping(1.0f, 1.0f);
        uint8_t* record = c.build();
        // Fifteen floats hold five ball socket links of three rows; the stiff spring uses the
        // first five. The second pass gets its own zeroed array, so it holds that pass's impulses
        // alone. The first pass brings J.v to the targets, which leaves a right-hand side of about
        // zero.
        std::vector<float> first(15, 0.0f), second(15, 0.0f);
        solveOnce(c, info, record, first.data());
        solveOnce(c, info, record, second.data());
        for (int p = 0; p < 5 * c.rowsPerLink(); ++p) {
            EXPECT_NEAR(second[size_t(p)], 0.0f, 1e-4f * std::max(1.0f, std::fabs(first[size_t(p)])));
        }
    }
}

TEST(ChainSolver, OneLinkStiffSpringIsItsRowOverThePivot)
{
    Chain c(1, false);
    // Body 1 is side B, so its velocity of 2 along the row counts as -2.
    c.acc[1].m_linearVelocity.set(0, 2, 0, 0);
    c.rows[0] = linearRow(vec(0, 1, 0), 0.5f, vec(0, 0, 0), 0, vec(0, 0, 0), 0);
    uint8_t* record = c.build();
    hkpSolverInfo info = solverInfo();  // tau 0.6, damping 1
    float t[1] = {0};
    solveOnce(c, info, record, t);
    // b = 0.6 x 0.5 - (J.U = 0 - 2) = 2.3; lambda = b / d'.
    const float dp = readFloat(record, 16 + 48 + 4);
    EXPECT_FLOAT_EQ(t[0], 2.3f / dp);
    // With unit inverse mass the pivot is about 1 and the impulse about 2.3, so the body ends near
    // 2 - 2.3 = -0.3. J.U is then 0.3, which is tau times the target of 0.5.
    EXPECT_NEAR(c.acc[1].m_linearVelocity.v[1], 2.0f - t[0], 1e-6f);
}

TEST(ChainSolver, BodiesAtRestWithZeroTargetsGetNoImpulse)
{
    Chain c(4, true);
    std::mt19937 rng(3);
    c.randomise(rng, false);
    for (auto& r : c.rows) {
        // The fourth component of m_linear holds the row's target. It has to be cleared before
        // build() copies the rows.
        r.m_linear.v[3] = 0.0f;
    }
    for (int i = 1; i <= 4; ++i) {
        c.acc[i].m_linearVelocity.setZero4();
        c.acc[i].m_angularVelocity.setZero4();
    }
    uint8_t* record = c.build();
    std::vector<float> t(12, 0.25f);
    solveOnce(c, solverInfo(), record, t.data());
    for (float v : t) {
        // Exact comparison is possible: zero targets and zero velocities make the right-hand side
        // exactly zero, so nothing is added.
        EXPECT_EQ(v, 0.25f);
    }
    for (int i = 1; i <= 4; ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(c.acc[i].m_linearVelocity.v[k], 0.0f);
            EXPECT_EQ(c.acc[i].m_angularVelocity.v[k], 0.0f);
        }
    }
}

// The step loop hands chain records to their solvers, advances the temps by the chain's rows
// and goes on after the record.
TEST(ChainSolver, StepLoopSolvesChainsAndContinuesAfterThem)
{
    for (bool bs : {false, true}) {
        Errors errors;
        Chain c(3, bs);
        std::mt19937 rng(21);
        c.randomise(rng, false);
        Chain ref(3, bs);
        // The reference gets the same bodies and rows but is solved directly, without the loop.
        // Its accumulators later show the velocities that the bilateral row met after the chain.
        ref.acc = c.acc;
        ref.rows = c.rows;
        uint8_t* refRecord = ref.build();

        c.s.header(0, 0);
        c.build();
        c.s.header(1, 0);
        // The bilateral row has a unit direction and no angular parts, so its effective mass is
        // just the mass of body 1.
        const float effMass = 1.0f / c.acc[1].m_inverseMasses.v[3];
        c.s.add(Bilateral{linearRow(vec(1, 0, 0), 0, vec(0, 0, 0), effMass, vec(0, 0, 0), 0)}, SCHEMA_1D_BILATERAL);
        c.s.end();
        const int m = 3 * c.rowsPerLink();
        // The chain takes the first m temps and the bilateral row the one at index m. If the loop
        // advanced by a wrong count, that impulse would land elsewhere.
        std::vector<float> temps(size_t(m) + 1, 0.0f), refTemps(size_t(m), 0.0f);
        const hkpSolverInfo info = solverInfo();
        hkpSolverLoop::solvePass(info, hkpSolverPassInfo{0, 1.0f}, c.s.bytes(), c.acc.data(), temps.data());
        solveOnce(ref, info, refRecord, refTemps.data());
        // Both paths run the same solver on equal input, so the impulses have to match exactly and
        // not just within a tolerance.
        for (int p = 0; p < m; ++p) {
            EXPECT_EQ(temps[size_t(p)], refTemps[size_t(p)]);
        }
        // The bilateral row after the chain stopped body 1 along x.
        EXPECT_NEAR(temps[size_t(m)], -ref.acc[1].m_linearVelocity.v[0] * effMass, 1e-5f * effMass);
        EXPECT_NEAR(c.acc[1].m_linearVelocity.v[0], 0.0f, 1e-5f);
        EXPECT_TRUE(errors.reports.empty());
    }
}

} // namespace
