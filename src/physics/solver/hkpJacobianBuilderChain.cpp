// Chain records: the scalar tridiagonal factorisation of a stiff-spring chain and the 3x3
// block-tridiagonal one of a ball-socket chain, computed once per step so that every solver
// pass over the chain is one forward and one backward substitution.
#include <cstring>

#include "physics/base/math/hkMatrix3.h"
#include "physics/solver/hkpChainSchema.h"
#include "physics/solver/hkpJacobianBuilder.h"

using namespace hkpJacobianSchema;
using namespace hkpChainSchema;

namespace {

// Floor for the pivots in both factorisations; the scalar one also adds it to each diagonal.
constexpr float MIN_DIAGONAL = 1.1920929e-7f;  // 2^-23

// offsets holds byte offsets from base. A chain of n links has n + 1 of them, and link i joins
// bodies i and i + 1.
const hkpBodyAccumulator& body(const void* base, const uint32_t* offsets, int i)
{
    return *reinterpret_cast<const hkpBodyAccumulator*>(static_cast<const uint8_t*>(base) + offsets[i]);
}

float dot3(const hkVector4& a, const hkVector4& b)
{
    return (a.v[0] * b.v[0] + a.v[1] * b.v[1]) + a.v[2] * b.v[2];
}

// Sum over k of w[k] x a[k] x b[k] (w: a body's inverse inertia).
float weighted(const hkVector4& w, const hkVector4& a, const hkVector4& b)
{
    return (w.v[0] * a.v[0] * b.v[0] + w.v[1] * a.v[1] * b.v[1]) + w.v[2] * a.v[2] * b.v[2];
}

// The coupling of row r of link i with row q of link i + 1 through their shared body.
float coupling(const LinearRow& r, const LinearRow& q, const hkpBodyAccumulator& shared)
{
    // The shared body is B in link i and A in link i + 1, so the linear parts act on it in
    // opposite senses and the mass term is subtracted. Two parallel unit rows without angular
    // parts and an inverse mass of 1 give -1.
    return weighted(shared.m_inverseMasses, r.m_angularB, q.m_angularA) -
           shared.m_inverseMasses.v[3] * dot3(r.m_linear, q.m_linear);
}

void writeCommonFields(uint8_t* record, int8_t type, int n, uint32_t size, float tau, float damping,
                       const uint32_t* offsets, int offsetsAt)
{
    encodeFirstWord(record, type);
    // The link count is kept in 16 bits, so n has to stay below 65536.
    const uint16_t n16 = uint16_t(n);
    std::memcpy(record + 2, &n16, 2);
    std::memcpy(record + 4, &size, 4);
    std::memcpy(record + 8, &tau, 4);
    std::memcpy(record + 12, &damping, 4);
    std::memcpy(record + offsetsAt, offsets, size_t(n + 1) * 4);
}

} // namespace

// Eliminates from the first link to the last and stores one triple per link: coupling to the
// previous link, pivot, and upper factor. With diagonals of 2 and couplings of -1, the first
// triple is (0, 2, -0.5) and the next pivot is 2 - (-1 x -0.5) = 1.5.
void hkpJacobianBuilder::factorStiffSpringChain(int n, float cfm, const uint32_t* offsets, const void* base,
                                                uint8_t* record)
{
    const LinearRow* rows = reinterpret_cast<const LinearRow*>(record + StiffSpring::rows(n));
    float* triples = reinterpret_cast<float*>(record + StiffSpring::triples(n));
    float bPrev = 0.0f;
    float fPrev = 0.0f;
    for (int i = 0; i < n; ++i) {
        const hkpBodyAccumulator& a = body(base, offsets, i);
        const hkpBodyAccumulator& b = body(base, offsets, i + 1);
        const LinearRow& row = rows[i];
        // The inverse masses are added without a linear dot product, which takes the row
        // directions to be of unit length.
        const float d = weighted(a.m_inverseMasses, row.m_angularA, row.m_angularA) +
                        weighted(b.m_inverseMasses, row.m_angularB, row.m_angularB) + a.m_inverseMasses.v[3] +
                        b.m_inverseMasses.v[3] + cfm + MIN_DIAGONAL;
        // The last link has no successor; rows[i + 1] would lie past the rows.
        const float bi = i < n - 1 ? coupling(row, rows[i + 1], b) : 0.0f;
        float dp = d - bPrev * fPrev;
        if (dp <= MIN_DIAGONAL) {
            dp = MIN_DIAGONAL;
        }
        const float f = bi / dp;
        triples[3 * i + 0] = bPrev;
        triples[3 * i + 1] = dp;
        triples[3 * i + 2] = f;
        bPrev = bi;
        fPrev = f;
    }
}

void hkpJacobianBuilder::buildStiffSpringChain(int n, float tau, float damping, float cfm, const uint32_t* offsets,
                                               const void* base, uint8_t*& cursor)
{
    // The caller must have filled the record's rows at cursor before this call: the factorisation
    // reads them in place, and the cursor moves past the whole record at the end.
    const uint32_t size = uint32_t(StiffSpring::size(n));
    writeCommonFields(cursor, SCHEMA_STIFF_SPRING_CHAIN, n, size, tau, damping, offsets, StiffSpring::offsets(n));
    factorStiffSpringChain(n, cfm, offsets, base, cursor);
    cursor += size;
}

// The block form of the scalar elimination: for each link it stores the transposed previous
// coupling, the inverse of the pivot, and that inverse times the next coupling. The spring chain
// stores the pivot itself instead. Here too the rows must already be in the record.
void hkpJacobianBuilder::factorBallSocketChain(int n, float cfm, const uint32_t* offsets, const void* base,
                                               uint8_t* record)
{
    const LinearRow* rows = reinterpret_cast<const LinearRow*>(record + BallSocket::rows(n));
    hkMatrix3* blocks = reinterpret_cast<hkMatrix3*>(record + BallSocket::blocks(n));
    hkMatrix3 cPrev;
    hkMatrix3 ePrev;
    cPrev.setZero();
    ePrev.setZero();
    for (int i = 0; i < n; ++i) {
        const hkpBodyAccumulator& a = body(base, offsets, i);
        const hkpBodyAccumulator& b = body(base, offsets, i + 1);
        const LinearRow* link = rows + 3 * i;
        const float invMassSum = a.m_inverseMasses.v[3] + b.m_inverseMasses.v[3];

        hkMatrix3 d;
        d.setZero();
        for (int r = 0; r < 3; ++r) {
            // The block is symmetric, so the upper triangle is computed and mirrored; cfm goes on
            // the diagonal alone.
            for (int q = r; q < 3; ++q) {
                const float v = invMassSum * dot3(link[r].m_linear, link[q].m_linear) +
                                weighted(a.m_inverseMasses, link[r].m_angularA, link[q].m_angularA) +
                                weighted(b.m_inverseMasses, link[r].m_angularB, link[q].m_angularB);
                d(r, q) = v;
                d(q, r) = v;
            }
            d(r, r) += cfm;
        }

        hkMatrix3 c;
        c.setZero();
        if (i < n - 1) {
            const LinearRow* next = link + 3;
            for (int r = 0; r < 3; ++r) {
                for (int q = 0; q < 3; ++q) {
                    c(r, q) = coupling(link[r], next[q], b);
                }
            }
        }

        hkMatrix3& lower = blocks[3 * i + 0];
        hkMatrix3& pivotInverse = blocks[3 * i + 1];
        hkMatrix3& upper = blocks[3 * i + 2];
        // The whole matrix is symmetric, so the block below the diagonal is the transpose of the
        // previous link's coupling. It is zero for the first link.
        lower.setTransposeOf(cPrev);

        hkMatrix3 le;
        le.setMul(lower, ePrev);
        hkMatrix3 dp = d;
        dp.sub(le);
        // The floor has to be applied before the inversion, since the pivot is overwritten by its
        // inverse.
        for (int r = 0; r < 3; ++r) {
            if (dp(r, r) <= MIN_DIAGONAL) {
                dp(r, r) = MIN_DIAGONAL;
            }
        }
        dp.invertSymmetric();
        pivotInverse = dp;
        upper.setMul(pivotInverse, c);
        for (int k = 0; k < 3; ++k) {
            lower.getColumn(k).v[3] = 0.0f;
            pivotInverse.getColumn(k).v[3] = 0.0f;
            upper.getColumn(k).v[3] = 0.0f;
        }
        cPrev = c;
        ePrev = upper;
    }
}

void hkpJacobianBuilder::buildBallSocketChain(int n, float tau, float damping, float cfm, const uint32_t* offsets,
                                              const void* base, uint8_t*& cursor)
{
    const uint32_t size = uint32_t(BallSocket::size(n));
    writeCommonFields(cursor, SCHEMA_BALL_SOCKET_CHAIN, n, size, tau, damping, offsets, BallSocket::offsets(n));
    factorBallSocketChain(n, cfm, offsets, base, cursor);
    cursor += size;
}
