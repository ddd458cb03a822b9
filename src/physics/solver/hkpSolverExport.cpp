/*
 * Runs the stages around the solver's row passes: velocity setup and integration for the body
 * accumulators, then the conversion of element temps into constraint results. Gravity goes in once
 * before the first substep, and each later substep gets its share from the integration of the one
 * before. The last integration rescales the sum velocities, and the export depends on that scale,
 * so it must run after it. The export moves three cursors together, through the schema stream, the
 * temps and the current constraint's results, and a wrong step in one misreads everything behind
 * it.
 */
#include "physics/solver/hkpSolverExport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "physics/base/system/hkError.h"
#include "physics/solver/hkpChainSchema.h"
#include "physics/solver/hkpPoweredChain.h"

using namespace hkpJacobianSchema;

namespace {

constexpr int ERROR_ID_EXPORT = 0x3b2c1a40;

// Tests x, y and z and ignores w. NaN needs its own check because it compares false with the
// bound; infinity is caught by the magnitude test.
bool invalid(const hkVector4& v)
{
    for (int k = 0; k < 3; ++k) {
        if (std::isnan(v.v[k]) || std::fabs(v.v[k]) >= 1000000.0f) {
            return true;
        }
    }
    return false;
}

// Moves the sum velocity x by tau times its distance from the solved velocity. With x = 0,
// velocity 2 and tau 0.5, dl is 2 and x becomes 1; the next substep then starts from 1 + 2 = 3
// plus gravity. On the last substep x is scaled instead, for example by 0.5 to 0.5, and the
// velocity is left as dl = 2. Both differences are taken before x and y change, because the later
// lines need the old distance.
void fold(hkpBodyAccumulator& acc, float tau, bool last, float lastScale[4], const hkVector4* gravity)
{
    hkVector4& x = acc.getSumLinearVelocity();
    hkVector4& y = acc.getSumAngularVelocity();
    for (int k = 0; k < 4; ++k) {
        const float dl = acc.m_linearVelocity.v[k] - x.v[k];
        const float da = acc.m_angularVelocity.v[k] - y.v[k];
        x.v[k] += dl * tau;
        y.v[k] += da * tau;
        if (last) {
            x.v[k] *= lastScale[k];
            y.v[k] *= lastScale[k];
            acc.m_linearVelocity.v[k] = dl;
            acc.m_angularVelocity.v[k] = da;
        } else {
            acc.m_linearVelocity.v[k] = x.v[k] + dl + (gravity ? gravity->v[k] : 0.0f);
            acc.m_angularVelocity.v[k] = y.v[k] + da;
        }
    }
}

} // namespace

// The sums are cleared for each body kind before the end marker, but only dynamic bodies get
// gravity. With the additions made after every substep but the last, n substeps receive gravity n
// times in total.
void hkpApplyGravity(const hkpSolverInfo& info, hkpBodyAccumulator* acc, const hkpBodyAccumulator* end)
{
    for (; acc != end && acc->m_kind != hkpBodyAccumulator::ACCUMULATOR_END; ++acc) {
        acc->getSumLinearVelocity().setZero4();
        acc->getSumAngularVelocity().setZero4();
        if (acc->m_kind == hkpBodyAccumulator::ACCUMULATOR_DYNAMIC) {
            acc->m_linearVelocity.add4(info.m_globalAccelerationPerSubStep);
        }
    }
}

// Here the caller decides about gravity: it is added whatever the accumulator's kind, so a body
// that must not fall needs a zero vector. It has no effect on the last substep.
void hkpIntegrateAccumulatorVelocity(hkpBodyAccumulator& acc, const hkpSolverInfo& info, const hkVector4& gravity,
                                     const hkVector4& lastScale, bool isLastSubstep)
{
    float scale[4] = {lastScale.v[0], lastScale.v[1], lastScale.v[2], lastScale.v[3]};
    fold(acc, info.m_tauDivDamp.v[0], isLastSubstep, scale, &gravity);
}

int hkpIntegrateVelocities(const hkpSolverInfo& info, int substep, hkpBodyAccumulator* acc,
                           const hkpBodyAccumulator* end, uint8_t& isLastSubstep)
{
    const bool last = substep >= info.m_numSteps - 1;
    isLastSubstep = last ? 1 : 0;
    // Undoes the tau/damping factor of the folds and averages over the substeps. With 4 substeps
    // and damping/tau = 2 the scale is 0.25 * 2 = 0.5.
    const float s = info.m_invNumSteps * info.m_dampDivTau.v[0];
    float lastScale[4] = {s, s, s, s};
    for (; acc != end && acc->m_kind != hkpBodyAccumulator::ACCUMULATOR_END; ++acc) {
        const int kind = acc->m_kind;
        // Kinds above the end marker stop the walk as well; those below it are folded, even when
        // the rest test does not apply to them.
        if (kind > hkpBodyAccumulator::ACCUMULATOR_END) {
            break;
        }
        hkVector4& l = acc->m_linearVelocity;
        hkVector4& a = acc->m_angularVelocity;
        if (kind == hkpBodyAccumulator::ACCUMULATOR_DYNAMIC || kind == hkpBodyAccumulator::ACCUMULATOR_NO_GRAVITY) {
            // The measure comes from the velocities before the repair.
            float m[3] = {0, 0, 0};
            // A class outside the table would index past m_deactivationInfo, so such a body skips
            // the rest test but still gets the repair and the fold.
            const bool classOk = acc->m_deactivationClass < uint32_t(hkpSolverInfo::NUM_DEACTIVATION_CLASSES);
            const hkpDeactivationThresholds* d = classOk ? &info.m_deactivationInfo[acc->m_deactivationClass] : nullptr;
            if (d) {
                for (int k = 0; k < 3; ++k) {
                    m[k] = d->m_invLinearVelocityThreshold * std::fabs(l.v[k]) +
                           d->m_invAngularVelocityThreshold * std::fabs(a.v[k]);
                }
            }
            // One bad component replaces both vectors with a unit x velocity, so that it cannot
            // spread through the sums to other rows.
            if (invalid(l) || invalid(a)) {
                l.set(1, 0, 0, 0);
                a.set(1, 0, 0, 0);
            }
            // A body is slow only if all three axes pass. A NaN velocity gives a NaN measure,
            // which fails the comparison, so its repaired value is neither zeroed nor damped. Slow
            // bodies at or below the rest threshold on every axis stop completely; the others are
            // only scaled down.
            if (d && m[0] <= info.m_one && m[1] <= info.m_one && m[2] <= info.m_one) {
                if (m[0] <= d->m_restThreshold && m[1] <= d->m_restThreshold && m[2] <= d->m_restThreshold) {
                    l.setZero4();
                    a.setZero4();
                } else {
                    l.mul4(d->m_slowVelocityMultiplier);
                    a.mul4(d->m_slowVelocityMultiplier);
                }
            }
        }
        fold(*acc, info.m_tauDivDamp.v[0], last, lastScale,
             kind == hkpBodyAccumulator::ACCUMULATOR_DYNAMIC ? &info.m_globalAccelerationPerSubStep : nullptr);
    }
    return 1;
}

namespace {

// J.S of a linear row over the sum velocities (x, y, z).
float sumVelocity(const LinearRow& r, const hkpBodyAccumulator& a, const hkpBodyAccumulator& b)
{
    const hkVector4& xa = a.getSumLinearVelocity();
    const hkVector4& xb = b.getSumLinearVelocity();
    const hkVector4& ya = a.getSumAngularVelocity();
    const hkVector4& yb = b.getSumAngularVelocity();
    float s = 0;
    for (int k = 0; k < 3; ++k) {
        // The row stores one linear direction for both bodies, hence the difference of the linear
        // velocities, while each body has its own angular part, hence the plain sum.
        s += r.m_linear.v[k] * (xa.v[k] - xb.v[k]) + r.m_angularA.v[k] * ya.v[k] + r.m_angularB.v[k] * yb.v[k];
    }
    return s;
}
float sumVelocity(const AngularRow& r, const hkpBodyAccumulator& a, const hkpBodyAccumulator& b)
{
    const hkVector4& ya = a.getSumAngularVelocity();
    const hkVector4& yb = b.getSumAngularVelocity();
    float s = 0;
    for (int k = 0; k < 3; ++k) {
        s += r.m_angularA.v[k] * ya.v[k] + r.m_angularB.v[k] * yb.v[k];
    }
    return s;
}

// A result is two consecutive floats, impulse then residual. Copying bytes lets r point into any
// result layout without a cast to a float pointer.
void writeResult(uint8_t* r, float impulse, float residual)
{
    std::memcpy(r, &impulse, 4);
    std::memcpy(r + 4, &residual, 4);
}

} // namespace

// The schema area is modified: motor rows are updated and its front is overwritten with the breach
// count and records. It therefore cannot serve as an intact stream afterwards. A record the walk
// cannot handle ends it early, with the results and breaches gathered so far kept and counted.
int hkpExportSolverResults(const hkpSolverInfo& info, const float* t, void* schemaArea,
                           hkpBodyAccumulator* accumulators, const hkpJacobianHeaderTable* headers)
{
    uint8_t* const area = static_cast<uint8_t*>(schemaArea);
    uint8_t* p = area;
    // The sums arrive scaled by damping/tau/numSteps, so multiplying them by the whole step time T
    // leaves damping/tau times the substep time. kLin puts the right side of linear rows on that
    // same scale, which makes the two terms subtractable. Angular and chain rows use the substep
    // time alone for their right side.
    const float kLin = info.m_dampDivTauScalar * info.m_deltaTime;
    const float kFriction = info.m_dampDivFrictionTau * info.m_deltaTime;
    const float kAngular = info.m_deltaTime;
    const float T = float(info.m_numSteps) * info.m_deltaTime;

    hkpBodyAccumulator* a = accumulators;
    hkpBodyAccumulator* b = accumulators;
    hkpBodyAccumulator local;
    uint8_t* R = nullptr;
    // The header's own result pointer: the friction records' offsets are counted from it, not
    // from where the rows before them have moved R.
    uint8_t* R0 = nullptr;
    int stride = 0;
    hkpConstraintInstance* instance = nullptr;
    int breaches = 0;
    // Records are packed from byte 16 over the start of the area being walked: the first takes
    // bytes 16 to 39, the second 40 to 63. The caller passes R before advancing it, so
    // m_properties points at the result of the point that breached.
    auto breach = [&](uint8_t* properties) {
        hkpImpulseLimitBreach rec{0, instance, properties};
        std::memcpy(area + 16 + sizeof(hkpImpulseLimitBreach) * size_t(breaches), &rec, sizeof(rec));
        ++breaches;
    };

    for (;;) {
        const int type = typeOf(p);
        if (type == SCHEMA_END) {
            break;
        }
        if (type == SCHEMA_HEADER) {
            const Header& h = *reinterpret_cast<const Header*>(p);
            stride = h.m_resultsStriding;
            a = accumulators + h.m_accumulatorIndexA;
            b = accumulators + h.m_accumulatorIndexB;
            const hkpJacobianHeaderInfo* entry = headers ? headers->get(h.m_headerIndex) : nullptr;
            R = entry ? static_cast<uint8_t*>(entry->m_solverResults) : nullptr;
            R0 = R;
            instance = entry ? entry->m_constraintInstance : nullptr;
            p += sizeof(Header);
            // Without a result target the following rows of types 5 to 24 are stepped over here,
            // advancing t and p by the tables so that later constraints still find their temps.
            // These rows never reach the switch, so they report no breach. Any other type goes
            // back to the main loop with R null.
            if (R == nullptr) {
                for (int s = typeOf(p); s >= 5 && s <= 24; s = typeOf(p)) {
                    t += schemaTempCountTable[s];
                    p += schemaSizeTable[s];
                }
            }
            continue;
        }
        switch (type) {
        case SCHEMA_GOTO:
            // The offset counts from the goto record itself, so the fixed-size step at the loop's
            // end must be skipped.
            p += reinterpret_cast<const Goto*>(p)->m_offset;
            continue;
        case SCHEMA_SKIP_RESULTS:
            // Only the result cursor moves; the skipped results have no temps in the stream.
            if (R) {
                R += size_t(reinterpret_cast<const SkipResults*>(p)->m_numResults) * size_t(stride);
            }
            break;
        case SCHEMA_1D_BILATERAL:
        case SCHEMA_1D_BILATERAL_USER_TAU:
        case SCHEMA_1D_LINEAR_LIMIT:
        case SCHEMA_SINGLE_CONTACT:
        case SCHEMA_SINGLE_CONTACT_B:
        case SCHEMA_SINGLE_CONTACT_MAX_IMPULSE:
        case SCHEMA_SINGLE_CONTACT_MAX_IMPULSE_B: {
            const LinearRow& row = *reinterpret_cast<const LinearRow*>(p);
            // The limit sits in the w lane of m_angularB. The 1% margin counts an impulse just
            // short of it as reached: with a limit of 10, anything above 9.9 is a breach.
            if ((type == SCHEMA_SINGLE_CONTACT_MAX_IMPULSE || type == SCHEMA_SINGLE_CONTACT_MAX_IMPULSE_B) &&
                row.m_angularB.v[3] * 0.99f < t[0]) {
                breach(R);
            }
            writeResult(R, t[0], row.getRhs() * kLin - sumVelocity(row, *a, *b) * T);
            R += stride;
            t += 1;
            break;
        }
        case SCHEMA_1D_FRICTION:
        case SCHEMA_1D_LINEAR_MOTOR: {
            auto& row = *reinterpret_cast<LinearRow*>(p);
            // A motor has a third temp, which is added into the stream's own row, so exporting the
            // same row twice would add it twice. The second temp scales the residual for friction
            // and motor alike.
            if (type == SCHEMA_1D_LINEAR_MOTOR) {
                row.m_linear.v[3] += t[2];
            }
            writeResult(R, t[0], (row.getRhs() * kLin - sumVelocity(row, *a, *b) * T) * t[1]);
            R += stride;
            t += type == SCHEMA_1D_LINEAR_MOTOR ? 3 : 2;
            break;
        }
        case SCHEMA_1D_PULLEY: {
            const Pulley& s = *reinterpret_cast<const Pulley*>(p);
            float jv = 0;
            for (int k = 0; k < 3; ++k) {
                jv += s.m_linearA.v[k] * a->getSumLinearVelocity().v[k] -
                      s.m_linearB.v[k] * b->getSumLinearVelocity().v[k] +
                      s.m_angularA.v[k] * a->getSumAngularVelocity().v[k] +
                      s.m_angularB.v[k] * b->getSumAngularVelocity().v[k];
            }
            writeResult(R, t[0], s.m_linearA.v[3] * kLin - jv * T);
            R += stride;
            t += 1;
            break;
        }
        case SCHEMA_1D_ANGULAR:
        case SCHEMA_1D_ANGULAR_LIMIT: {
            const AngularRow& row = *reinterpret_cast<const AngularRow*>(p);
            writeResult(R, t[0], row.getRhs() * kAngular - sumVelocity(row, *a, *b) * T);
            R += stride;
            t += 1;
            break;
        }
        case SCHEMA_1D_ANGULAR_FRICTION:
        case SCHEMA_1D_ANGULAR_MOTOR: {
            auto& row = *reinterpret_cast<AngularRow*>(p);
            if (type == SCHEMA_1D_ANGULAR_MOTOR) {
                row.m_angularB.v[3] += t[2];
            }
            writeResult(R, t[0], (row.getRhs() * kAngular - sumVelocity(row, *a, *b) * T) * t[1]);
            R += stride;
            t += type == SCHEMA_1D_ANGULAR_MOTOR ? 3 : 2;
            break;
        }
        case SCHEMA_PAIR_CONTACT:
        case SCHEMA_PAIR_CONTACT_B: {
            const PairContact& s = *reinterpret_cast<const PairContact*>(p);
            writeResult(R, t[0], s.m_row0.getRhs() * kLin - sumVelocity(s.m_row0, *a, *b) * T);
            R += stride;
            writeResult(R, t[1], s.m_row1.getRhs() * kLin - sumVelocity(s.m_row1, *a, *b) * T);
            R += stride;
            t += 2;
            break;
        }
        case SCHEMA_2D_FRICTION: {
            const Friction2d& s = *reinterpret_cast<const Friction2d*>(p);
            int32_t offset;
            std::memcpy(&offset, p + FRICTION_2D_RESULTS_OFFSET, 4);
            // Friction results lie at a byte offset from R0, 8 bytes apart whatever the stride,
            // and leave R alone so that the next row continues where the previous one stopped.
            uint8_t* f = R0 + offset;
            const float r1 = t[2] * (s.m_row0.getRhs() * kFriction - sumVelocity(s.m_row0, *a, *b) * T);
            const float r2 = t[2] * (s.m_row1.getRhs() * kFriction - sumVelocity(s.m_row1, *a, *b) * T);
            writeResult(f, t[0], r1);
            writeResult(f + 8, t[1], r2);
            t += 3;
            break;
        }
        case SCHEMA_3D_FRICTION: {
            const Friction3d& s = *reinterpret_cast<const Friction3d*>(p);
            int32_t offset;
            std::memcpy(&offset, p + FRICTION_3D_RESULTS_OFFSET, 4);
            uint8_t* f = R0 + offset;
            const float r1 = t[3] * (s.m_row0.getRhs() * kFriction - sumVelocity(s.m_row0, *a, *b) * T);
            const float r2 = t[3] * (s.m_row1.getRhs() * kFriction - sumVelocity(s.m_row1, *a, *b) * T);
            // The third row takes the scale squared, unlike the first two: with t[3] = 0.5 its
            // residual is multiplied by 0.25.
            const float r3 = t[3] * t[3] * (s.m_row2.getRhs() * kFriction - sumVelocity(s.m_row2, *a, *b) * T);
            writeResult(f, t[0], r1);
            writeResult(f + 8, t[1], r2);
            writeResult(f + 16, t[2], r3);
            t += 4;
            break;
        }
        case SCHEMA_SET_MASS:
            break;
        case SCHEMA_ADD_VELOCITY: {
            const AddVelocity& s = *reinterpret_cast<const AddVelocity*>(p);
            hkpBodyAccumulator*& body = s.m_bodyB == 0 ? a : b;
            // The velocity is added to a copy, and a or b is pointed at it, so the rows that
            // follow see the shifted body while the accumulator array stays unchanged. The next
            // header points both back into the array.
            local = *body;
            local.m_linearVelocity.add4(s.m_velocity);
            local.getSumLinearVelocity().add4(s.m_velocity);
            body = &local;
            break;
        }
        case SCHEMA_STIFF_SPRING_CHAIN:
        case SCHEMA_BALL_SOCKET_CHAIN: {
            // One result per link row, each row between its link's two bodies of the chain.
            const bool ballSocket = type == SCHEMA_BALL_SOCKET_CHAIN;
            const int n = hkpChainSchema::linkCount(p);
            const uint32_t size = hkpChainSchema::recordSize(p);
            // The walk advances by this size, so a value of 0 would repeat the same record
            // forever.
            if (size < 16) {
                hkError::report(hkError::MESSAGE_ASSERT, ERROR_ID_EXPORT, "chain record with an impossible size",
                                __FILE__, __LINE__);
                std::memcpy(area, &breaches, 4);
                return breaches;
            }
            const int perLink = ballSocket ? 3 : 1;
            if (R) {
                const LinearRow* rows = reinterpret_cast<const LinearRow*>(p + 16);
                const uint8_t* offsets =
                    p + (ballSocket ? hkpChainSchema::BallSocket::offsets(n) : hkpChainSchema::StiffSpring::offsets(n));
                // The n links share n + 1 byte offsets into the accumulators, link i joining
                // bodies i and i + 1. In a ball-socket chain with 3 links, link 2 uses offsets 2
                // and 3 and temps 6 to 8.
                for (int i = 0; i < n; ++i) {
                    uint32_t offP, offQ;
                    std::memcpy(&offP, offsets + 4 * i, 4);
                    std::memcpy(&offQ, offsets + 4 * (i + 1), 4);
                    const auto& bodyP = *reinterpret_cast<const hkpBodyAccumulator*>(
                        reinterpret_cast<const uint8_t*>(accumulators) + offP);
                    const auto& bodyQ = *reinterpret_cast<const hkpBodyAccumulator*>(
                        reinterpret_cast<const uint8_t*>(accumulators) + offQ);
                    for (int k = 0; k < perLink; ++k) {
                        const LinearRow& row = rows[perLink * i + k];
                        writeResult(R, t[perLink * i + k], row.getRhs() * kAngular - sumVelocity(row, bodyP, bodyQ) * T);
                        R += stride;
                    }
                }
            }
            // Temps are consumed even without a result target, or the next record would read this
            // chain's impulses.
            t += perLink * n;
            p += size;
            continue;
        }
        case SCHEMA_POWERED_CHAIN: {
            namespace L = hkpPoweredChainLayout;
            uint16_t n16;
            std::memcpy(&n16, p + 4, 2);
            const int n = n16;
            uint32_t size;
            std::memcpy(&size, p + 16, 4);
            // The size must match the layout for n exactly, because every array below is located
            // from n alone.
            if (n == 0 || size != uint32_t(L::size(n))) {
                hkError::report(hkError::MESSAGE_ASSERT, ERROR_ID_EXPORT,
                                "powered chain record with an impossible size", __FILE__, __LINE__);
                std::memcpy(area, &breaches, 4);
                return breaches;
            }
            const auto* motors = reinterpret_cast<const hkpPoweredChainMotorRecord*>(p + L::motorRecords(n));
            // The axis states the solver left (held at a limit, free, off) carry over to the
            // next step through the chain's state array.
            uint8_t* states;
            std::memcpy(&states, p + 8, sizeof(states));
            // This copy comes before the test of R, so the states persist even for a chain that
            // reports no results.
            if (states) {
                for (int i = 0; i < n; ++i) {
                    states[i] = uint8_t(motors[i].m_state);
                }
            }
            if (R) {
                const auto* linear = reinterpret_cast<const LinearRow*>(p + L::rows(0));
                const auto* angular = reinterpret_cast<const AngularRow*>(p + L::motorRows(n, 0));
                const uint8_t* offsets = p + L::offsets(n);
                for (int i = 0; i < n; ++i) {
                    uint32_t offP, offQ;
                    std::memcpy(&offP, offsets + 4 * i, 4);
                    std::memcpy(&offQ, offsets + 4 * (i + 1), 4);
                    const auto& bodyP = *reinterpret_cast<const hkpBodyAccumulator*>(
                        reinterpret_cast<const uint8_t*>(accumulators) + offP);
                    const auto& bodyQ = *reinterpret_cast<const hkpBodyAccumulator*>(
                        reinterpret_cast<const uint8_t*>(accumulators) + offQ);
                    // Each link has six temps, three linear then three angular: link 2 starts at
                    // t[12] and its angular part at t[15].
                    const float* linkTemps = t + 6 * i;
                    for (int k = 0; k < 3; ++k) {
                        const LinearRow& row = linear[3 * i + k];
                        writeResult(R, linkTemps[k], row.getRhs() * kAngular - sumVelocity(row, bodyP, bodyQ) * T);
                        R += stride;
                    }
                    for (int k = 0; k < 3; ++k) {
                        const AngularRow& row = angular[3 * i + k];
                        float residual = row.getRhs() * kAngular - sumVelocity(row, bodyP, bodyQ) * T;
                        // An axis held at a limit reports at most the correction that limit
                        // could make over a substep: held at its largest impulse (state 1) the
                        // residual is capped from above by the bound of that impulse, held at
                        // its smallest (state 3) from below by the bound of that one.
                        const int state = motors[i].getState(k);
                        const auto& axis = motors[i].m_axes[k];
                        // Zero tau or damping would divide by zero, so such an axis keeps its
                        // unbounded residual. With a maximum impulse of 10, tau 0.5, damping 2 and
                        // a substep of 0.01, the bound is 0.15, and a residual of 0.4 is reported
                        // as 0.15.
                        if ((state == AXIS_AT_MIN || state == AXIS_AT_MAX) && axis.m_tau != 0.0f &&
                            axis.m_damping != 0.0f) {
                            const float limit = state == AXIS_AT_MIN ? axis.m_minImpulse : axis.m_maxImpulse;
                            const float bound = 1.5f * limit / axis.m_tau * info.m_deltaTime / axis.m_damping;
                            residual = state == AXIS_AT_MIN ? std::max(residual, bound) : std::min(residual, bound);
                        }
                        writeResult(R, linkTemps[3 + k], residual);
                        R += stride;
                    }
                }
            }
            t += 6 * n;
            p += size;
            continue;
        }
        default:
            // Anything else is corrupt.
            hkError::report(hkError::MESSAGE_ASSERT, ERROR_ID_EXPORT, "schema record the export cannot read",
                            __FILE__, __LINE__);
            std::memcpy(area, &breaches, 4);
            return breaches;
        }
        // Reached only by fixed-size records; headers, gotos and chains advance p themselves and
        // continue.
        p += schemaSizeTable[type];
    }
    const uint32_t count = uint32_t(breaches);
    std::memcpy(area, &count, 4);
    return breaches;
}
