// Random atom lists on random, nearly satisfied poses: every row's J.v matches the finite
// difference of its constraint error, and building and solving step after step shrinks the
// violation.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "physics/dynamics/constraint/atom/hkpConstraintAtom.h"
#include "physics/solver/SolverTestSupport.h"
#include "physics/solver/hkpJacobianBuilder.h"
#include "physics/solver/hkpSolve.h"

using namespace solver_test;

namespace {

using V3 = std::array<double, 3>;
using M3 = std::array<V3, 3>;  // three columns

// These helpers work in double precision and use none of the solver's math, so the errors and
// poses computed from them are an independent reference for the float rows.
V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 mul(double s, const V3& a) { return {s * a[0], s * a[1], s * a[2]}; }
double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 cross(const V3& a, const V3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double norm(const V3& a) { return std::sqrt(dot(a, a)); }
// Weights the columns of m by the components of v and sums them. An M3 therefore has to be filled
// column by column; filling it by rows would silently apply the transpose.
V3 mulMV(const M3& m, const V3& v) { return add(add(mul(v[0], m[0]), mul(v[1], m[1])), mul(v[2], m[2])); }
// Applies b first and then a. compose(a.r, localRotA), for example, leads from joint space through
// body A to world space.
M3 compose(const M3& a, const M3& b) { return {mulMV(a, b[0]), mulMV(a, b[1]), mulMV(a, b[2])}; }
// For a rotation the transpose is the inverse, which is how fillAccumulator and Scene::make bring
// world vectors into body space.
M3 transpose(const M3& m)
{
    M3 t;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            t[c][r] = m[r][c];
        }
    }
    return t;
}
// Rotation by the vector w (axis x angle).
M3 rotation(const V3& w)
{
    const double a = norm(w);
    M3 r = {V3{1, 0, 0}, V3{0, 1, 0}, V3{0, 0, 1}};
    // A zero vector has no axis, so a body that does not turn gets the identity here instead of a
    // division by zero.
    if (a < 1e-15) {
        return r;
    }
    const V3 k = mul(1.0 / a, w);
    // Rodrigues' formula, applied to the columns of the identity. With w = (0, 0, pi/2) column 0
    // has cos = 0 and sin = 1 and becomes k x (1,0,0) = (0,1,0). v refers to the column being
    // replaced, which works because the right side is complete before the assignment.
    for (int c = 0; c < 3; ++c) {
        const V3& v = r[c];
        r[c] = add(add(mul(std::cos(a), v), mul(std::sin(a), cross(k, v))), mul(dot(k, v) * (1 - std::cos(a)), k));
    }
    return r;
}

hkVector4 f4(const V3& v) { return hkVector4(float(v[0]), float(v[1]), float(v[2]), 0.0f); }
V3 d3(const hkVector4& v) { return {v.v[0], v.v[1], v.v[2]}; }
hkTransform toTransform(const M3& r, const V3& t)
{
    hkTransform x;
    x.m_rotation.m_col0 = f4(r[0]);
    x.m_rotation.m_col1 = f4(r[1]);
    x.m_rotation.m_col2 = f4(r[2]);
    x.m_translation = f4(t);
    return x;
}

// The reference state of one body in double precision. It persists across steps, while the
// accumulator is a float copy rebuilt from it before a build.
struct Body {
    M3 r;
    V3 x, v, w;  // world rotation, centre of mass (= origin), velocities in world space
    // Diagonal of the inverse inertia along the body's own axes; it goes into the accumulator
    // without being rotated.
    V3 invInertia;
    double invMass;
};

// Converts the world-space state to the solver's layout. Clearing the whole struct first means
// that whatever is not assigned below starts at zero.
void fillAccumulator(const Body& b, hkpBodyAccumulator& a)
{
    std::memset(static_cast<void*>(&a), 0, sizeof(a));
    a.m_kind = hkpBodyAccumulator::ACCUMULATOR_DYNAMIC;
    a.m_rotationIsIdentity = 0;
    const M3 t = transpose(b.r);
    for (int k = 0; k < 3; ++k) {
        a.m_worldToBody[k] = f4(t[k]);
    }
    a.m_linearVelocity = f4(b.v);
    // The accumulator takes angular velocity in body space, so it is rotated here and has to be
    // rotated back with the same b.r after a solve. The linear velocity stays in world space.
    a.m_angularVelocity = f4(mulMV(t, b.w));
    a.m_inverseMasses = hkVector4(float(b.invInertia[0]), float(b.invInertia[1]), float(b.invInertia[2]),
                                  float(b.invMass));
    a.m_centreOfMass = f4(b.x);
}

// The atom kinds the test composes, with their constraint errors (as functions of the poses).
enum Kind { BALL_SOCKET, LIN, LIN_SOFT, LIN_LIMIT, STIFF_SPRING, ANG_2D, ANG };

// A joint described twice: list() packs it as atoms for the builder, errors() evaluates the same
// atoms directly from the poses. Both walk the atoms in the same order, so entry i of the errors
// belongs to row i. A new kind needs a case in both.
struct Joint {
    M3 localRotA, localRotB;
    V3 localPivotA, localPivotB;
    struct Atom {
        Kind kind;
        int axis;  // axis index, free axis or first axis
        int count; // ANG: number of axes
        float length;
    };
    std::vector<Atom> atoms;

    // The list: set local transforms, then the atoms, packed as a data would pack them.
    std::vector<hkVector4> list() const
    {
        // 1024 bytes leave ample room: Scene::make adds at most five atoms, none longer than 12
        // bytes, after the transforms.
        std::vector<hkVector4> words(64);
        uint8_t* base = reinterpret_cast<uint8_t*>(words.data());
        auto* t = reinterpret_cast<hkpSetLocalTransformsConstraintAtom*>(base);
        t->m_type = hkpConstraintAtom::TYPE_SET_LOCAL_TRANSFORMS;
        t->m_transformA = toTransform(localRotA, localPivotA);
        t->m_transformB = toTransform(localRotB, localPivotB);
        size_t pos = sizeof(*t);
        for (const Atom& a : atoms) {
            // Atoms with a float start 4-byte aligned; the gap stays zero (padding).
            if (a.kind == LIN_SOFT || a.kind == LIN_LIMIT || a.kind == STIFF_SPRING) {
                // Rounds up to a multiple of four: an offset of 146, as a ball socket may leave,
                // becomes 148, and 148 stays.
                pos = (pos + 3) & ~size_t(3);
            }
            uint8_t* p = base + pos;
            switch (a.kind) {
            case BALL_SOCKET:
                reinterpret_cast<hkpConstraintAtom*>(p)->m_type = hkpConstraintAtom::TYPE_BALL_SOCKET;
                // A ball socket carries nothing but its two-byte type, so the next atom may follow
                // directly at an offset that is not a multiple of four.
                pos += 2;
                break;
            case LIN:
                *reinterpret_cast<hkpLinConstraintAtom*>(p) = {hkpConstraintAtom::TYPE_LIN, uint8_t(a.axis)};
                pos += 4;
                break;
            case LIN_SOFT:
                *reinterpret_cast<hkpLinSoftConstraintAtom*>(p) = {hkpConstraintAtom::TYPE_LIN_SOFT, uint8_t(a.axis),
                                                                   0.5f, 0.5f};
                pos += 12;
                break;
            case LIN_LIMIT:
                *reinterpret_cast<hkpLinLimitConstraintAtom*>(p) = {hkpConstraintAtom::TYPE_LIN_LIMIT,
                                                                    uint8_t(a.axis), -0.1f, 0.1f};
                pos += 12;
                break;
            case STIFF_SPRING:
                *reinterpret_cast<hkpStiffSpringConstraintAtom*>(p) = {hkpConstraintAtom::TYPE_STIFF_SPRING, a.length};
                pos += 8;
                break;
            case ANG_2D:
                *reinterpret_cast<hkp2dAngConstraintAtom*>(p) = {hkpConstraintAtom::TYPE_2D_ANG, uint8_t(a.axis)};
                pos += 4;
                break;
            case ANG:
                *reinterpret_cast<hkpAngConstraintAtom*>(p) = {hkpConstraintAtom::TYPE_ANG, uint8_t(a.axis),
                                                               uint8_t(a.count)};
                pos += 4;
                break;
            }
            pos = (pos + 1) & ~size_t(1);
        }
        // Keeps the words that hold the atoms plus one for the length. With pos = 150 that is 1 +
        // 9 + 1 = 11 words; the atoms end at byte 150 and the last word starts at byte 160, so
        // writing the length cannot touch them.
        words.resize(1 + pos / 16 + 1);
        words.back().set(float(pos), 0, 0, 0);  // the list length rides in the last word
        return words;
    }

    // One error per row, in row order; `sign` tells how J.v relates to the error's rate.
    void errors(const Body& a, const Body& b, std::vector<double>& out, std::vector<double>& sign) const
    {
        // Both vectors are refilled from empty, so the same sign vector can be handed in for two
        // poses; the signs depend on the atoms alone.
        out.clear();
        sign.clear();
        // World-space joint frames and pivots as seen from either body. A satisfied joint has them
        // coincide, apart from a spring's distance and the axes left free.
        const M3 wa = compose(a.r, localRotA), wb = compose(b.r, localRotB);
        const V3 pa = add(mulMV(a.r, localPivotA), a.x), pb = add(mulMV(b.r, localPivotB), b.x);
        for (const Atom& at : atoms) {
            switch (at.kind) {
            case BALL_SOCKET:
                for (int k = 0; k < 3; ++k) {
                    out.push_back(pb[k] - pa[k]);
                    // The linear rows measure the velocity of A relative to B, while this error is
                    // B minus A, hence the negative sign.
                    sign.push_back(-1);
                }
                break;
            case LIN:
            case LIN_SOFT:
            case LIN_LIMIT:
                // Offset of the pivots along B's axis. That axis turns with B, which adds a term
                // proportional to the pivot distance to the rate of this error.
                out.push_back(dot(sub(pb, pa), wb[at.axis]));
                sign.push_back(-1);
                break;
            case STIFF_SPRING:
                // Positive when the pivots are too close: length 1 at distance 0.75 gives 0.25.
                // The error falls as the pivots separate, so its rate is the negative of the row's
                // velocity.
                out.push_back(at.length - norm(sub(pa, pb)));
                sign.push_back(-1);
                break;
            case ANG_2D: {
                const int f = at.axis;
                // A's free axis has to stay perpendicular to B's other two axes. For f = 2 those
                // are axes 0 and 1, in that order, matching the two rows.
                out.push_back(dot(wa[f], wb[(f + 1) % 3]));
                out.push_back(dot(wa[f], wb[(f + 2) % 3]));
                sign.push_back(1);
                sign.push_back(1);
                break;
            }
            case ANG:
                for (int k = 0; k < at.count; ++k) {
                    // The row about axis i compares A's next axis with B's one after it. For i = 0
                    // that is A's y with B's z: turning B by a small angle t about x gives -sin t.
                    // The modulo lets axis 2 with count 3 run through 2, 0, 1.
                    const int i = (at.axis + k) % 3;
                    out.push_back(dot(wa[(i + 1) % 3], wb[(i + 2) % 3]));
                    sign.push_back(1);
                }
                break;
            }
        }
    }
};

// Moves a body for time t at constant velocity; a negative t goes back. The angular velocity is in
// world space, so the small rotation is applied on the left of b.r. Velocities are copied
// unchanged.
Body moved(const Body& b, double t)
{
    Body m = b;
    m.x = add(b.x, mul(t, b.v));
    m.r = compose(rotation(mul(t, b.w)), b.r);
    return m;
}

// Draws a whole test case from one seed. Values come from a single generator, so adding or
// reordering a draw changes the scenes of all seeds.
struct Scene {
    std::mt19937 rng;
    explicit Scene(uint32_t seed) : rng(seed) {}
    double uni(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
    V3 v3(double s) { return {uni(-s, s), uni(-s, s), uni(-s, s)}; }
    M3 rot() { return rotation(v3(3.0)); }

    // Two bodies and a joint whose frames nearly coincide in world space (off by eps).
    void make(Body& a, Body& b, Joint& j, double eps)
    {
        for (Body* x : {&a, &b}) {
            x->r = rot();
            x->x = v3(2.0);
            x->v = v3(1.0);
            x->w = v3(1.0);
            x->invInertia = {uni(0.2, 2), uni(0.2, 2), uni(0.2, 2)};
            x->invMass = uni(0.2, 2);
        }
        j.localRotA = rot();
        j.localPivotA = v3(1.0);
        const M3 worldA = compose(a.r, j.localRotA);
        const V3 pivot = add(mulMV(a.r, j.localPivotA), a.x);
        // Solves for B's local frame: multiplying by b.r cancels the transpose and leaves worldA
        // turned by at most a small random rotation. The pivot below works the same way, with b.x
        // taken off first because b.r and b.x are applied when it goes back to world space.
        j.localRotB = compose(transpose(b.r), compose(rotation(v3(eps)), worldA));
        j.localPivotB = mulMV(transpose(b.r), sub(add(pivot, v3(eps)), b.x));
        j.atoms.clear();
        const int n = 1 + int(rng() % 4);
        // A spring needs its pivots apart; the rows that take both lever arms at pivot A or
        // read B's axis along the pivot offset are exact only for nearly coincident pivots, so
        // a spring shares its list with the exact kinds alone.
        const bool spring = rng() % 4 == 0;
        if (spring) {
            // Replaces the nearly coincident pivot. The offset is sqrt(0.09 + 0.64 + 0.25), about
            // 0.99 long, which gives the spring row a well-defined direction.
            j.localPivotB = mulMV(transpose(b.r), sub(add(pivot, V3{0.3, 0.8, -0.5}), b.x));
            // The spring goes in first; the solve test recognises a spring list by looking at
            // atoms[0].
            j.atoms.push_back({STIFF_SPRING, 0, 1, float(uni(0.5, 1.5))});
        }
        const Kind withSpring[] = {BALL_SOCKET, ANG_2D, ANG};
        const Kind others[] = {BALL_SOCKET, LIN, LIN_SOFT, LIN_LIMIT, ANG_2D, ANG};
        for (int i = 0; i < n; ++i) {
            const Kind kind = spring ? withSpring[rng() % 3] : others[rng() % 6];
            // All fields are drawn for whichever kind comes up; count matters to ANG alone and
            // length to STIFF_SPRING alone.
            j.atoms.push_back({kind, int(rng() % 3), 1 + int(rng() % 3), float(uni(0.5, 1.5))});
        }
    }
};

// Walks the built rows: J.v of each (linear rows 5-7, angular rows 11).
std::vector<double> rowVelocities(const uint8_t* p, const uint8_t* end, const hkpBodyAccumulator& a,
                                  const hkpBodyAccumulator& b)
{
    std::vector<double> out;
    while (p < end) {
        const int type = int8_t(*p);
        if (type == 5 || type == 6 || type == 7) {
            out.push_back(hkpSolverRows::velocity(*reinterpret_cast<const hkpJacobianSchema::LinearRow*>(p), a, b));
        } else if (type == 11) {
            out.push_back(hkpSolverRows::velocity(*reinterpret_cast<const hkpJacobianSchema::AngularRow*>(p), a, b));
        }
        // Records differ in size, so the type byte decides the step. A row of a type not handled
        // above would leave the result short, which the caller's size check catches.
        p += hkpJacobianSchema::schemaSizeTable[type];
    }
    return out;
}

TEST(AtomJacobiansRandom, RowVelocitiesMatchFiniteDifferencesOfTheConstraintErrors)
{
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        Scene scene(seed);
        Body a, b;
        Joint joint;
        // The offset is kept tiny because some rows are exact only for coincident pivots.
        scene.make(a, b, joint, 1e-4);
        Accumulators acc(2);
        fillAccumulator(a, acc[1]);
        fillAccumulator(b, acc[2]);
        hkpJacobianBuildInput in = buildInput(acc, 1, 2);
        const hkTransform ta = toTransform(a.r, a.x), tb = toTransform(b.r, b.x);
        in.m_transformA = &ta;
        in.m_transformB = &tb;
        const std::vector<hkVector4> list = joint.list();
        const int length = int(list.back().v[0]);
        hkpConstraintAtomListInfo info;
        hkpCollectAtomInfo(list.data(), length, info);
        // The division rounds down, so one more word covers the remainder.
        std::vector<hkVector4> schemas(size_t(info.m_sizeOfSchemas) / 16 + 1);
        uint8_t* begin = reinterpret_cast<uint8_t*>(schemas.data());
        uint8_t* cursor = begin;
        ASSERT_TRUE(hkpJacobianBuilder::buildFromAtoms(list.data(), length, in, cursor));
        ASSERT_LE(cursor - begin, info.m_sizeOfSchemas);  // never past the reservation
        // The first 16 bytes are the header, which has no velocity.
        const std::vector<double> jv = rowVelocities(begin + 16, cursor, acc[1], acc[2]);

        std::vector<double> ePlus, eMinus, sign;
        // Step of the central difference. Its truncation error shrinks with h squared, about 1e-10
        // here, far below the tolerance.
        const double h = 1e-5;
        joint.errors(moved(a, h), moved(b, h), ePlus, sign);
        joint.errors(moved(a, -h), moved(b, -h), eMinus, sign);
        // Names the atoms in a failure message as kind:axis, with the kind as its enum number; 5:2
        // is an ANG_2D about axis 2.
        std::string kinds;
        for (const auto& at : joint.atoms) {
            kinds += std::to_string(int(at.kind)) + ":" + std::to_string(at.axis) + " ";
        }
        SCOPED_TRACE(kinds);
        // Fatal, because the loop below indexes the errors and signs by row.
        ASSERT_EQ(jv.size(), ePlus.size());
        ASSERT_EQ(int(jv.size()), info.m_numSolverResults);
        for (size_t i = 0; i < jv.size(); ++i) {
            const double rate = (ePlus[i] - eMinus[i]) / (2 * h);
            // Absolute for small rates and relative for large ones: 0.002 at rate 0, 0.006 at rate
            // 2.
            EXPECT_NEAR(jv[i], sign[i] * rate, 2e-3 * (1.0 + std::fabs(rate))) << "row " << i;
        }
    }
}

// The largest absolute row error. Distances and axis dot products are compared as plain numbers,
// so one bad row of either sort decides the result.
double violation(const Joint& j, const Body& a, const Body& b)
{
    std::vector<double> e, sign;
    j.errors(a, b, e, sign);
    double m = 0;
    for (double x : e) {
        m = std::max(m, std::fabs(x));
    }
    return m;
}

TEST(AtomJacobiansRandom, RepeatedSolvesShrinkTheViolation)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        // Seeds 1001 to 1040, apart from the 1 to 200 of the other test.
        Scene scene(seed + 1000);
        Body a, b;
        Joint joint;
        scene.make(a, b, joint, 0.05);
        // A spring list holds its pivots apart: a ball socket beside it could not be satisfied.
        const bool spring = joint.atoms[0].kind == STIFF_SPRING;
        std::erase_if(joint.atoms, [&](const Joint::Atom& at) { return spring && at.kind == BALL_SOCKET; });
        for (auto& at : joint.atoms) {
            if (at.kind == STIFF_SPRING) {
                // Sets the rest length 0.05 beyond the present distance, about 1.04 against 0.99,
                // so that the spring starts with a known violation.
                at.length = float(norm(sub(add(mulMV(a.r, joint.localPivotA), a.x),
                                           add(mulMV(b.r, joint.localPivotB), b.x)))) + 0.05f;
            }
            if (at.kind == LIN_LIMIT || at.kind == LIN_SOFT) {
                at.kind = LIN;  // hold the axis exactly so that the violation measure applies
            }
        }
        a.v = b.v = a.w = b.w = V3{0, 0, 0};
        const double start = violation(joint, a, b);
        const hkpSolverInfo info = solverInfo();
        const double dt = 1.0 / 60.0;
        for (int step = 0; step < 60; ++step) {
            // Poses change with the step, so accumulators, transforms and rows are rebuilt; old
            // rows would pull along outdated axes.
            Accumulators acc(2);
            fillAccumulator(a, acc[1]);
            fillAccumulator(b, acc[2]);
            hkpJacobianBuildInput in = buildInput(acc, 1, 2);
            const hkTransform ta = toTransform(a.r, a.x), tb = toTransform(b.r, b.x);
            in.m_transformA = &ta;
            in.m_transformB = &tb;
            const std::vector<hkVector4> list = joint.list();
            const int length = int(list.back().v[0]);
            // 1024 bytes suffice: the largest list, four ball sockets, takes 16 + 4 * 144 = 592,
            // and the closing record 16 more.
            std::vector<hkVector4> schemas(64);
            uint8_t* cursor = reinterpret_cast<uint8_t*>(schemas.data());
            ASSERT_TRUE(hkpJacobianBuilder::buildFromAtoms(list.data(), length, in, cursor));
            // The solver receives the start of the records but no end, so a zeroed record closes
            // them.
            std::memset(cursor, 0, 16);
            std::vector<float> temps(64, 0.0f);
            hkSolveAndIntegrateSubsteps(info, schemas.data(), acc.data(), temps.data());
            // Integrate with the sum velocities, keep the end velocities.
            for (int i = 1; i <= 2; ++i) {
                Body& body = i == 1 ? a : b;
                const hkpBodyAccumulator& s = acc[i];
                const V3 sumW = mulMV(body.r, d3(s.getSumAngularVelocity()));
                body.x = add(body.x, mul(dt, d3(s.getSumLinearVelocity())));
                body.v = d3(s.m_linearVelocity);
                body.w = mulMV(body.r, d3(s.m_angularVelocity));
                // Has to come last: the solver's angular velocities are in body space of the old
                // rotation, and both conversions above still need it.
                body.r = compose(rotation(mul(dt, sumW)), body.r);
            }
        }
        const double end = violation(joint, a, b);
        // After 60 steps, one simulated second, less than a twentieth may remain: a start of 0.05
        // has to end below 0.0025.
        EXPECT_LT(end, 0.05 * start) << "from " << start;
    }
}

} // namespace
