#include "physics/solver/hkpSolve.h"

#include <cmath>

#include "physics/base/math/hkMathSse.h"
#include "physics/base/system/hkError.h"
#include "physics/solver/hkpChainSchema.h"
#include "physics/solver/hkpChainSolver.h"
#include "physics/solver/hkpPoweredChain.h"

using namespace hkpJacobianSchema;
using namespace hkpSolverRows;

namespace {

constexpr int ERROR_ID_INVALID_SCHEMA = 0x3b2c1a10;
constexpr int ERROR_ID_INVALID_ACCUMULATOR = 0x3b2c1a11;

template <class T>
const T& as(const uint8_t* p)
{
    return *reinterpret_cast<const T*>(p);
}

// Solves records of one type while they follow each other, without returning to the dispatch.
template <class Record, class Solve>
const uint8_t* solveRun(const uint8_t* p, int8_t type, float*& t, Solve solve)
{
    constexpr int size = int(sizeof(Record));
    const int temps = schemaTempCountTable[type];
    do {
        solve(as<Record>(p), t);
        p += size;
        t += temps;
    } while (typeOf(p) == type);
    return p;
}

// One body's velocities and inverse masses held in registers while a run of rows solves.
struct BodyLanes {
    hkpBodyAccumulator* body;
    __m128 lin, ang, inv, invMass;
};

inline BodyLanes loadBody(hkpBodyAccumulator* body)
{
    using hkMathSse::load;
    const __m128 inv = load(body->m_inverseMasses);
    return {body, load(body->m_linearVelocity), load(body->m_angularVelocity), inv, _mm_shuffle_ps(inv, inv, 0xFF)};
}

// Writes the x, y, z lanes back; the w lanes stay the accumulator's own, which the run never
// wrote.
inline void storeBody(const BodyLanes& x)
{
    using hkMathSse::load;
    hkMathSse::store(x.body->m_linearVelocity, packed::keepW(x.lin, load(x.body->m_linearVelocity)));
    hkMathSse::store(x.body->m_angularVelocity, packed::keepW(x.ang, load(x.body->m_angularVelocity)));
}

// (s.x + s.y) + s.z in every lane: the sum hsum3 gives, already spread for the products that
// follow.
inline __m128 hsum3Spread(__m128 s)
{
    const __m128 x = _mm_shuffle_ps(s, s, 0x00);
    const __m128 y = _mm_shuffle_ps(s, s, 0x55);
    const __m128 z = _mm_shuffle_ps(s, s, 0xAA);
    return _mm_add_ps(_mm_add_ps(x, y), z);
}

inline bool isRegisterRow(int8_t type) { return type == SCHEMA_1D_BILATERAL || type == SCHEMA_1D_ANGULAR; }

// Solves runs of bilateral and angular rows between two different bodies with their velocities
// held in registers. Every lane takes the operations of solveBilateral and solveAngular in the
// same order, so the velocities and temps are theirs to the bit. The rows' directions enter the
// updates with their w lanes cleared, and the w lanes written back are the accumulators' own.
// A following constraint whose rows are of the same kinds and which shares a body with the
// current pair (a chain of joints, or wheels on one chassis) goes on with the shared body's
// velocities still in registers: only a body the pair drops is written back, only a new one is
// read. `a` and `b` come back as the last pair solved.
const uint8_t* solveBilateralAngularRuns(const uint8_t* p, hkpBodyAccumulator* accumulators, hkpBodyAccumulator*& a,
                                         hkpBodyAccumulator*& b, float*& temps)
{
    using hkMathSse::load;
    const __m128 mask = hkMathSse::xyzMask();
    BodyLanes A = loadBody(a), B = loadBody(b);
    float* t = temps;
    for (;;) {
        const int8_t type = typeOf(p);
        if (type == SCHEMA_1D_BILATERAL) {
            const LinearRow& r = as<Bilateral>(p).m_row;
            const __m128 dl = load(r.m_linear), da = load(r.m_angularA), db = load(r.m_angularB);
            const __m128 rhs = _mm_shuffle_ps(dl, dl, 0xFF), effMass = _mm_shuffle_ps(da, da, 0xFF);
            const __m128 lin = _mm_mul_ps(dl, _mm_sub_ps(A.lin, B.lin));
            const __m128 sa = _mm_mul_ps(da, A.ang);
            const __m128 sb = _mm_mul_ps(db, B.ang);
            const __m128 xs = _mm_mul_ps(_mm_sub_ps(rhs, hsum3Spread(_mm_add_ps(_mm_add_ps(lin, sa), sb))), effMass);
            const __m128 dlXyz = _mm_and_ps(dl, mask);
            A.lin = _mm_add_ps(A.lin, _mm_mul_ps(dlXyz, _mm_mul_ps(xs, A.invMass)));
            B.lin = _mm_sub_ps(B.lin, _mm_mul_ps(dlXyz, _mm_mul_ps(xs, B.invMass)));
            A.ang = _mm_add_ps(A.ang, _mm_mul_ps(_mm_and_ps(da, mask), _mm_mul_ps(xs, A.inv)));
            B.ang = _mm_add_ps(B.ang, _mm_mul_ps(_mm_and_ps(db, mask), _mm_mul_ps(xs, B.inv)));
            t[0] += _mm_cvtss_f32(xs);
            p += sizeof(Bilateral);
            t += 1;
        } else if (type == SCHEMA_1D_ANGULAR) {
            const AngularRow& r = as<Angular>(p).m_row;
            const __m128 da = load(r.m_angularA), db = load(r.m_angularB);
            const __m128 rhs = _mm_shuffle_ps(db, db, 0xFF), effMass = _mm_shuffle_ps(da, da, 0xFF);
            const __m128 sa = _mm_mul_ps(da, A.ang);
            const __m128 sb = _mm_mul_ps(db, B.ang);
            const __m128 xs = _mm_mul_ps(_mm_sub_ps(rhs, hsum3Spread(_mm_add_ps(sa, sb))), effMass);
            A.ang = _mm_add_ps(A.ang, _mm_mul_ps(_mm_and_ps(da, mask), _mm_mul_ps(xs, A.inv)));
            B.ang = _mm_add_ps(B.ang, _mm_mul_ps(_mm_and_ps(db, mask), _mm_mul_ps(xs, B.inv)));
            t[0] += _mm_cvtss_f32(xs);
            p += sizeof(Angular);
            t += 1;
        } else if (type == SCHEMA_HEADER) {
            const Header& h = as<Header>(p);
            hkpBodyAccumulator* const na = accumulators + h.m_accumulatorIndexA;
            hkpBodyAccumulator* const nb = accumulators + h.m_accumulatorIndexB;
            const bool keepA = A.body == na || A.body == nb;
            const bool keepB = B.body == na || B.body == nb;
            if (na == nb || !(keepA || keepB) || !isRegisterRow(typeOf(p + sizeof(Header)))) {
                break;
            }
            if (!keepA) {
                storeBody(A);
            }
            if (!keepB) {
                storeBody(B);
            }
            const BodyLanes nextA = na == A.body ? A : na == B.body ? B : loadBody(na);
            const BodyLanes nextB = nb == A.body ? A : nb == B.body ? B : loadBody(nb);
            A = nextA;
            B = nextB;
            p += sizeof(Header);
        } else {
            break;
        }
    }
    storeBody(A);
    storeBody(B);
    a = A.body;
    b = B.body;
    temps = t;
    return p;
}

} // namespace

namespace hkpSolverLoop {

void solvePass(const hkpSolverInfo& info, const hkpSolverPassInfo& pass, const void* schemas,
               hkpBodyAccumulator* accumulators, float* t)
{
    const uint8_t* p = static_cast<const uint8_t*>(schemas);
    if (typeOf(p) == SCHEMA_END) {
        return;
    }
    hkpBodyAccumulator* a = nullptr;
    hkpBodyAccumulator* b = nullptr;
    // The first record is taken as a header whatever its type.
    int8_t type = SCHEMA_HEADER;
    for (;;) {
        switch (type) {
        case SCHEMA_END:
            return;
        case SCHEMA_HEADER: {
            const Header& h = as<Header>(p);
            a = accumulators + h.m_accumulatorIndexA;
            b = accumulators + h.m_accumulatorIndexB;
            p += sizeof(Header);
            break;
        }
        case SCHEMA_GOTO:
            p += as<Goto>(p).m_offset;
            break;
        case SCHEMA_SKIP_RESULTS:
            p += sizeof(SkipResults);
            break;
        case SCHEMA_1D_BILATERAL:
            if (a != b) {
                p = solveBilateralAngularRuns(p, accumulators, a, b, t);
            } else {
                p = solveRun<Bilateral>(p, type, t,
                                        [&](const Bilateral& s, float* tt) { solveBilateral(s, *a, *b, tt); });
            }
            break;
        case SCHEMA_1D_BILATERAL_USER_TAU:
            p = solveRun<BilateralUserTau>(
                p, type, t, [&](const BilateralUserTau& s, float* tt) { solveUserTau(s, info, *a, *b, tt); });
            break;
        case SCHEMA_1D_LINEAR_LIMIT:
            p = solveRun<LinearLimit>(p, type, t,
                                      [&](const LinearLimit& s, float* tt) { solveLinearLimit(s, *a, *b, tt); });
            break;
        case SCHEMA_1D_FRICTION:
            p = solveRun<Friction>(p, type, t, [&](const Friction& s, float* tt) { solveFriction(s, *a, *b, tt); });
            break;
        case SCHEMA_1D_LINEAR_MOTOR:
            p = solveRun<LinearMotor>(
                p, type, t, [&](const LinearMotor& s, float* tt) { solveMotor(s, info, pass, *a, *b, tt); });
            break;
        case SCHEMA_1D_PULLEY:
            solvePulley(as<Pulley>(p), *a, *b, t);
            p += sizeof(Pulley);
            t += 1;
            break;
        case SCHEMA_1D_ANGULAR:
            if (a != b) {
                p = solveBilateralAngularRuns(p, accumulators, a, b, t);
            } else {
                p = solveRun<Angular>(p, type, t, [&](const Angular& s, float* tt) { solveAngular(s, *a, *b, tt); });
            }
            break;
        case SCHEMA_1D_ANGULAR_LIMIT:
            p = solveRun<AngularLimit>(
                p, type, t, [&](const AngularLimit& s, float* tt) { solveAngularLimit(s, info, *a, *b, tt); });
            break;
        case SCHEMA_1D_ANGULAR_FRICTION:
            p = solveRun<AngularFriction>(
                p, type, t, [&](const AngularFriction& s, float* tt) { solveAngularFriction(s, *a, *b, tt); });
            break;
        case SCHEMA_1D_ANGULAR_MOTOR:
            p = solveRun<AngularMotor>(
                p, type, t, [&](const AngularMotor& s, float* tt) { solveMotor(s, info, pass, *a, *b, tt); });
            break;
        case SCHEMA_SINGLE_CONTACT:
            p = solveRun<SingleContact>(
                p, type, t, [&](const SingleContact& s, float* tt) { solveSingleContact(s, *a, *b, tt); });
            break;
        case SCHEMA_SINGLE_CONTACT_B:
            solveSingleContact(as<SingleContact>(p), *a, *b, t);
            p += sizeof(SingleContact);
            t += 1;
            break;
        case SCHEMA_SINGLE_CONTACT_MAX_IMPULSE:
            p = solveRun<SingleContact>(p, type, t, [&](const SingleContact& s, float* tt) {
                solveSingleContactMaxImpulse(s, *a, *b, tt);
            });
            break;
        case SCHEMA_SINGLE_CONTACT_MAX_IMPULSE_B:
            solveSingleContactMaxImpulse(as<SingleContact>(p), *a, *b, t);
            p += sizeof(SingleContact);
            t += 1;
            break;
        case SCHEMA_PAIR_CONTACT:
        case SCHEMA_PAIR_CONTACT_B:
            // Pairs of one contact follow each other, usually ending in a 3D friction record.
            p = solveRun<PairContact>(p, type, t,
                                      [&](const PairContact& s, float* tt) { solvePairContact(s, *a, *b, tt); });
            if (typeOf(p) == SCHEMA_3D_FRICTION) {
                solveFriction3d(as<Friction3d>(p), *a, *b, t);
                p += sizeof(Friction3d);
                t += 4;
            }
            break;
        case SCHEMA_2D_FRICTION:
            solveFriction2d(as<Friction2d>(p), *a, *b, t);
            p += sizeof(Friction2d);
            t += 3;
            break;
        case SCHEMA_3D_FRICTION:
            solveFriction3d(as<Friction3d>(p), *a, *b, t);
            p += sizeof(Friction3d);
            t += 4;
            break;
        case SCHEMA_SET_MASS: {
            const SetMass& s = as<SetMass>(p);
            a->m_inverseMasses = s.m_inverseMassesA;
            b->m_inverseMasses = s.m_inverseMassesB;
            p += sizeof(SetMass);
            break;
        }
        case SCHEMA_ADD_VELOCITY: {
            const AddVelocity& s = as<AddVelocity>(p);
            hkpBodyAccumulator* body = s.m_bodyB == 1 ? b : a;
            const float f = info.m_tauDivDamp.v[0] * float(pass.m_currentSubstep);
            for (int k = 0; k < 4; ++k) {
                const float v = s.m_velocity.v[k];
                body->m_linearVelocity.v[k] += v;
                body->m_linearVelocity.v[k] += f * v;
                body->getSumLinearVelocity().v[k] += f * v;
            }
            p += sizeof(AddVelocity);
            break;
        }
        case SCHEMA_STIFF_SPRING_CHAIN:
        case SCHEMA_BALL_SOCKET_CHAIN: {
            // The chain solvers write their forward sweep into the record's scratch area (the
            // schema area is the solve's own working memory).
            uint8_t* record = const_cast<uint8_t*>(p);
            const int n = hkpChainSchema::linkCount(p);
            const uint32_t size = hkpChainSchema::recordSize(p);
            if (type == SCHEMA_STIFF_SPRING_CHAIN) {
                hkSolveStiffSpringChain(info, pass, accumulators, record, t);
                t += n;
            } else {
                hkSolveBallSocketChain(info, pass, accumulators, record, t);
                t += 3 * n;
            }
            if (size < 16) {
                return;
            }
            p += size;
            break;
        }
        case SCHEMA_POWERED_CHAIN: {
            uint8_t* record = const_cast<uint8_t*>(p);
            uint16_t n;
            uint32_t size;
            __builtin_memcpy(&n, p + 4, 2);
            __builtin_memcpy(&size, p + 16, 4);
            hkSolvePoweredChain(info, pass, accumulators, record, t);
            t += int(n) * 6;
            if (size < 16) {
                return;
            }
            p += size;
            break;
        }
        default:
            // Never written by the builders: the stream is corrupt.
            hkError::report(hkError::MESSAGE_ASSERT, ERROR_ID_INVALID_SCHEMA, "invalid jacobian schema type", __FILE__,
                            __LINE__);
            return;
        }
        type = typeOf(p);
    }
}

void prologue(const hkpSolverInfo& info, hkpBodyAccumulator* acc)
{
    for (;; ++acc) {
        const int kind = acc->m_kind;
        if (kind == hkpBodyAccumulator::ACCUMULATOR_END) {
            return;
        }
        if (kind > hkpBodyAccumulator::ACCUMULATOR_END) {
            hkError::report(hkError::MESSAGE_ASSERT, ERROR_ID_INVALID_ACCUMULATOR, "invalid accumulator kind",
                            __FILE__, __LINE__);
            return;
        }
        acc->getSumLinearVelocity().setZero4();
        acc->getSumAngularVelocity().setZero4();
        if (kind == hkpBodyAccumulator::ACCUMULATOR_DYNAMIC) {
            acc->m_linearVelocity.add4(info.m_globalAccelerationPerSubStep);
        }
    }
}

namespace {

// The magnitudes of a vector's four lanes (the sign bits cleared, as fabs does).
inline __m128 magnitudes(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }

// Whether lanes 0-2 of the magnitudes hold a NaN or a value of 1,000,000 or more: "not below
// 1,000,000" is both at once (a NaN compares below nothing).
inline bool invalidVelocity(__m128 magnitude)
{
    return (_mm_movemask_ps(_mm_cmpnlt_ps(magnitude, _mm_set1_ps(1000000.0f))) & 7) != 0;
}

} // namespace

void integrateSubstep(const hkpSolverInfo& info, hkpBodyAccumulator* acc, bool last, float lastSumFactor)
{
    const float k = info.m_tauDivDamp.v[0];
    const __m128 ks = _mm_set1_ps(k);
    const __m128 fs = _mm_set1_ps(lastSumFactor);
    for (;; ++acc) {
        const int kind = acc->m_kind;
        if (kind == hkpBodyAccumulator::ACCUMULATOR_END) {
            return;
        }
        if (kind > hkpBodyAccumulator::ACCUMULATOR_END) {
            hkError::report(hkError::MESSAGE_ASSERT, ERROR_ID_INVALID_ACCUMULATOR, "invalid accumulator kind",
                            __FILE__, __LINE__);
            return;
        }
        hkVector4& lv = acc->m_linearVelocity;
        hkVector4& av = acc->m_angularVelocity;
        if (kind != hkpBodyAccumulator::ACCUMULATOR_INFINITE_MASS) {
            __m128 linear = magnitudes(hkMathSse::load(lv));
            __m128 angular = magnitudes(hkMathSse::load(av));
            if (invalidVelocity(linear) || invalidVelocity(angular)) {
                lv.set(1, 0, 0, 0);
                av.set(1, 0, 0, 0);
                linear = magnitudes(hkMathSse::load(lv));
                angular = magnitudes(hkMathSse::load(av));
            }
            if (acc->m_deactivationClass < uint32_t(hkpSolverInfo::NUM_DEACTIVATION_CLASSES)) {
                const hkpDeactivationThresholds& th = info.m_deactivationInfo[acc->m_deactivationClass];
                // Per axis m = (1 / linear threshold) |v| + (1 / angular threshold) |w|, lanes 0-2
                // at once, each rounded as the scalar form: slow when every m is at most one, at
                // rest when every m is at most the rest threshold.
                const __m128 m = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(th.m_invLinearVelocityThreshold), linear),
                                            _mm_mul_ps(_mm_set1_ps(th.m_invAngularVelocityThreshold), angular));
                const bool slow = (_mm_movemask_ps(_mm_cmple_ps(m, _mm_set1_ps(info.m_one))) & 7) == 7;
                const bool rest = (_mm_movemask_ps(_mm_cmple_ps(m, _mm_set1_ps(th.m_restThreshold))) & 7) == 7;
                if (slow) {
                    if (rest) {
                        lv.setZero4();
                        av.setZero4();
                    } else {
                        lv.mul4(th.m_slowVelocityMultiplier);
                        av.mul4(th.m_slowVelocityMultiplier);
                    }
                }
            }
        }
        // Per lane: u = v - s; s = s + k u; then s = s f and v = u after the last substep, else
        // v = u + s. All four lanes at once, each rounded as its scalar form.
        hkVector4* vel[2] = {&lv, &av};
        hkVector4* sum[2] = {&acc->getSumLinearVelocity(), &acc->getSumAngularVelocity()};
        for (int pair = 0; pair < 2; ++pair) {
            const __m128 v = hkMathSse::load(*vel[pair]);
            const __m128 s = hkMathSse::load(*sum[pair]);
            const __m128 u = _mm_sub_ps(v, s);
            const __m128 s1 = _mm_add_ps(s, _mm_mul_ps(ks, u));
            if (last) {
                hkMathSse::store(*sum[pair], _mm_mul_ps(s1, fs));
                hkMathSse::store(*vel[pair], u);
            } else {
                hkMathSse::store(*sum[pair], s1);
                hkMathSse::store(*vel[pair], _mm_add_ps(u, s1));
            }
        }
        if (!last && kind == hkpBodyAccumulator::ACCUMULATOR_DYNAMIC) {
            lv.add4(info.m_globalAccelerationPerSubStep);
        }
    }
}

} // namespace hkpSolverLoop

bool hkSolveAndIntegrateSubsteps(const hkpSolverInfo& info, const void* schemas, hkpBodyAccumulator* accumulators,
                                 float* elemTemps)
{
    hkpSolverLoop::prologue(info, accumulators);
    if (info.m_numSteps <= 0) {
        return true;
    }
    const float lastSumFactor = info.m_invNumSteps * info.m_dampDivTau.v[0];
    const int passes = info.m_numMicroSteps > 1 ? info.m_numMicroSteps : 1;
    for (int s = 0; s < info.m_numSteps; ++s) {
        hkpSolverPassInfo pass{s, 1.0f};
        for (int m = 0; m < passes; ++m) {
            hkpSolverLoop::solvePass(info, pass, schemas, accumulators, elemTemps);
            pass.m_firstMicrostepFactor = 0.0f;
        }
        hkpSolverLoop::integrateSubstep(info, accumulators, s == info.m_numSteps - 1, lastSumFactor);
    }
    return true;
}

bool hkSolvePass(const hkpSolverInfo& info, int substep, int microstep, const void* schemas,
                 hkpBodyAccumulator* accumulators, float* elemTemps)
{
    const hkpSolverPassInfo pass{substep, microstep == 0 ? 1.0f : 0.0f};
    hkpSolverLoop::solvePass(info, pass, schemas, accumulators, elemTemps);
    return true;
}

void hkSolveSinglePass(const hkpSolverInfo& info, const void* schemas, hkpBodyAccumulator* accumulators,
                       float* elemTemps)
{
    const hkpSolverPassInfo pass{0, 0.0f};
    hkpSolverLoop::solvePass(info, pass, schemas, accumulators, elemTemps);
}
