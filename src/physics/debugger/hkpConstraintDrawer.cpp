#include "physics/debugger/hkpConstraintDrawer.h"

#include <cmath>

#include "physics/base/container/hkArray.h"
#include "physics/dynamics/constraint/bilateral/hkpBallAndSocketConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeLimitsData.h"
#include "physics/dynamics/constraint/bilateral/hkpLimitedHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPointToPlaneConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPrismaticConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPulleyConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollLimitsData.h"
#include "physics/dynamics/constraint/bilateral/hkpStiffSpringConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpWheelConstraintData.h"
#include "physics/dynamics/constraint/breakable/hkpBreakableConstraintData.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainData.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainInstance.h"
#include "physics/dynamics/constraint/hkpConstraintData.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/constraint/malleable/hkpMalleableConstraintData.h"
#include "physics/dynamics/constraint/pointtopath/hkpParametricCurve.h"
#include "physics/dynamics/constraint/pointtopath/hkpPointToPathConstraintData.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/utilities/display/hkDebugDisplayHandler.h"
#include "physics/utilities/display/hkDisplayGeometry.h"

namespace {

constexpr uint32_t kCdRed = 0xFFFF0000;
constexpr uint32_t kCdGreen = 0xFF008000;
constexpr uint32_t kCdBlue = 0xFF0000FF;
constexpr uint32_t kCdWhite = 0xFFFFFFFF;
constexpr uint32_t kCdYellow = 0xFFFFFF00;
constexpr uint32_t kCdMagenta = 0xFFFF00FF;
constexpr uint32_t kCdLightGrey = 0xFFC0C0C0;
// Wrappers (breakable, malleable) nest at most this deep.
constexpr int kCdMaxWrapDepth = 16;

const hkTransform& cdBodyTransform(const hkpEntity* e)
{
    return e ? e->getMotion()->getTransform() : hkTransform::getIdentity();
}

hkVector4 cdPlaced(const hkTransform& t, const hkVector4& p)
{
    hkVector4 out;
    out.setTransformedPos(t, p);
    return out;
}

hkVector4 cdRotated(const hkTransform& t, const hkVector4& d)
{
    hkVector4 out;
    out.setRotatedDir(t.getRotation(), d);
    return out;
}

hkVector4 cdAlong(const hkVector4& p, const hkVector4& axis, float s)
{
    hkVector4 out;
    out.setAddMul4(p, axis, s);
    return out;
}

} // namespace

hkpConstraintDrawer::hkpConstraintDrawer()
{
    m_bodyWFA.setIdentity();
    m_bodyWFB.setIdentity();
    m_pivotInW[0].setZero4();
    m_pivotInW[1].setZero4();
}

void hkpConstraintDrawer::updateCommonParameters(const hkpEntity* a, const hkpEntity* b)
{
    m_bodyWFA = cdBodyTransform(a);
    m_bodyWFB = cdBodyTransform(b);
}

void hkpConstraintDrawer::line(const hkVector4& a, const hkVector4& b, uint32_t color, int tag)
{
    if (m_handler) {
        m_handler->displayLine(a, b, color, tag);
    }
}

void hkpConstraintDrawer::axisLine(const hkVector4& point, const hkVector4& axis, uint32_t color, int tag)
{
    const float h = 0.5f * m_lineLength;
    line(cdAlong(point, axis, -h), cdAlong(point, axis, h), color, tag);
}

void hkpConstraintDrawer::drawPivots(int tag)
{
    m_primitiveDrawer.displayOrientedPoint(m_pivotInW[0], m_bodyWFA.getRotation(), 0.25f, kCdRed, tag);
    m_primitiveDrawer.displayOrientedPoint(m_pivotInW[1], m_bodyWFB.getRotation(), 0.25f, kCdWhite, tag);
}

void hkpConstraintDrawer::drawBodyFrames(int tag)
{
    const hkRotation& ra = m_bodyWFA.getRotation();
    const hkVector4& pa = m_bodyWFA.getTranslation();
    m_primitiveDrawer.displayArrow(pa, ra.getColumn(0), ra.getColumn(1), kCdRed, m_arrowSize, tag);
    m_primitiveDrawer.displayArrow(pa, ra.getColumn(1), ra.getColumn(2), kCdGreen, m_arrowSize, tag);
    m_primitiveDrawer.displayArrow(pa, ra.getColumn(2), ra.getColumn(0), kCdBlue, m_arrowSize, tag);
    const hkRotation& rb = m_bodyWFB.getRotation();
    const hkVector4& pb = m_bodyWFB.getTranslation();
    m_primitiveDrawer.displayArrow(pb, rb.getColumn(0), rb.getColumn(1), kCdYellow, m_arrowSize, tag);
    m_primitiveDrawer.displayArrow(pb, rb.getColumn(1), rb.getColumn(2), ORANGE, m_arrowSize, tag);
    m_primitiveDrawer.displayArrow(pb, rb.getColumn(2), rb.getColumn(0), kCdMagenta, m_arrowSize, tag);
}

void hkpConstraintDrawer::drawConstraint(const hkpConstraintInstance* constraint, hkDebugDisplayHandler* handler,
                                         int tag)
{
    if (!constraint || !constraint->getData()) {
        return;
    }
    m_handler = handler;
    m_primitiveDrawer.setDisplayHandler(handler);
    updateCommonParameters(constraint->getEntityA(), constraint->getEntityB());
    drawData(constraint->getData(), constraint, tag, 0);
}

void hkpConstraintDrawer::drawData(const hkpConstraintData* data, const hkpConstraintInstance* constraint, int tag,
                                   int depth)
{
    if (!data || depth > kCdMaxWrapDepth) {
        return;
    }
    const hkTransform& TA = m_bodyWFA;
    const hkTransform& TB = m_bodyWFB;
    // Pivots and axes from the two constraint frames.
    auto fromFrames = [&](const hkTransform& fa, const hkTransform& fb) {
        m_pivotInW[0] = cdPlaced(TA, fa.getTranslation());
        m_pivotInW[1] = cdPlaced(TB, fb.getTranslation());
    };
    auto axisB = [&](const hkRotation& frameB, int k) { return cdRotated(TB, frameB.getColumn(k)); };
    auto axisA = [&](const hkRotation& frameA, int k) { return cdRotated(TA, frameA.getColumn(k)); };
    auto common = [&]() {
        drawPivots(tag);
        drawBodyFrames(tag);
    };
    const hkVector4& pA = m_pivotInW[0];
    const hkVector4& pB = m_pivotInW[1];

    switch (data->getType()) {
    case hkpConstraintData::CONSTRAINT_TYPE_BALLANDSOCKET: {
        const auto* d = static_cast<const hkpBallAndSocketConstraintData*>(data);
        m_pivotInW[0] = cdPlaced(TA, d->m_atoms.m_pivots.m_translationA);
        m_pivotInW[1] = cdPlaced(TB, d->m_atoms.m_pivots.m_translationB);
        common();
        line(pA, pB, kCdRed, tag);
        break;
    }
    case hkpConstraintData::CONSTRAINT_TYPE_HINGE: {
        const auto* d = static_cast<const hkpHingeConstraintData*>(data);
        fromFrames(d->m_atoms.m_transforms.m_transformA, d->m_atoms.m_transforms.m_transformB);
        common();
        line(pA, pB, kCdRed, tag);
        axisLine(pB, axisB(d->m_atoms.m_transforms.m_transformB.getRotation(), 0), AXIS_BLUE, tag);
        break;
    }
    case hkpConstraintData::CONSTRAINT_TYPE_LIMITEDHINGE:
    case hkpConstraintData::CONSTRAINT_TYPE_HINGE_LIMITS: {
        const bool limitsOnly = data->getType() == hkpConstraintData::CONSTRAINT_TYPE_HINGE_LIMITS;
        hkRotation frameA;
        hkRotation frameB;
        const hkpAngLimitConstraintAtom* limit;
        if (limitsOnly) {
            const auto* d = static_cast<const hkpHingeLimitsData*>(data);
            frameA = d->m_atoms.m_rotations.m_rotationA;
            frameB = d->m_atoms.m_rotations.m_rotationB;
            limit = &d->m_atoms.m_angLimit;
            m_pivotInW[0] = TA.getTranslation();
            m_pivotInW[1] = TB.getTranslation();
        } else {
            const auto* d = static_cast<const hkpLimitedHingeConstraintData*>(data);
            frameA = d->m_atoms.m_transforms.m_transformA.getRotation();
            frameB = d->m_atoms.m_transforms.m_transformB.getRotation();
            limit = &d->m_atoms.m_angLimit;
            fromFrames(d->m_atoms.m_transforms.m_transformA, d->m_atoms.m_transforms.m_transformB);
        }
        common();
        line(pA, pB, kCdRed, tag);
        const hkVector4 b0 = axisB(frameB, 0);
        const hkVector4 b2 = axisB(frameB, 2);
        axisLine(pB, b0, AXIS_BLUE, tag);
        const bool showArc =
            limitsOnly || (limit->m_isEnabled && (limit->m_maxAngle - limit->m_minAngle) < 1e14f);
        if (showArc && m_handler) {
            hkDisplaySemiCircle arc(pB, b0, b2, limit->m_minAngle, limit->m_maxAngle, 1.5f, 24);
            hkArray<hkDisplayGeometry*> geometries;
            geometries.pushBack(&arc);
            m_handler->displayGeometry(geometries, kCdWhite, tag);
        }
        line(pB, cdAlong(pB, b2, 2.5f), kCdYellow, tag);
        hkVector4 a2 = axisA(frameA, 2);
        a2.normalize3();
        line(pA, cdAlong(pA, a2, 2.5f), kCdYellow, tag);
        break;
    }
    case hkpConstraintData::CONSTRAINT_TYPE_POINTTOPATH: {
        const auto* d = static_cast<const hkpPointToPathConstraintData*>(data);
        m_pivotInW[1] = TB.getTranslation();
        d->getPivotAInWorld(TA, m_pivotInW[0]);
        common();
        if (const hkpParametricCurve* path = d->getPath()) {
            hkTransform T;
            T.setMul(TB, d->m_transform_OS_KS[1]);
            hkArray<hkVector4> points;
            path->getPointsToDraw(points);
            for (int i = 1; i < points.getSize(); ++i) {
                line(cdPlaced(T, points[i - 1]), cdPlaced(T, points[i]), PATH_BLUE, tag);
            }
        }
        break;
    }
    case hkpConstraintData::CONSTRAINT_TYPE_PRISMATIC: {
        const auto* d = static_cast<const hkpPrismaticConstraintData*>(data);
        fromFrames(d->m_atoms.m_transforms.m_transformA, d->m_atoms.m_transforms.m_transformB);
        common();
        line(pA, pB, kCdRed, tag);
        const hkVector4 axis = axisB(d->m_atoms.m_transforms.m_transformB.getRotation(), 0);
        const hkVector4 marker = axisB(d->m_atoms.m_transforms.m_transformB.getRotation(), 1);
        float lo = d->m_atoms.m_linLimit.m_min;
        float hi = d->m_atoms.m_linLimit.m_max;
        if (hi >= 3.40282e38f) {
            // Unlimited: five axis lengths either way, its ends marked.
            lo = -5.0f;
            hi = 5.0f;
        }
        const hkVector4 from = cdAlong(pB, axis, lo);
        const hkVector4 to = cdAlong(pB, axis, hi);
        line(from, to, AXIS_BLUE, tag);
        line(cdAlong(from, marker, -2.5f), cdAlong(from, marker, 2.5f), kCdWhite, tag);
        line(cdAlong(to, marker, -2.5f), cdAlong(to, marker, 2.5f), kCdWhite, tag);
        break;
    }
    case hkpConstraintData::CONSTRAINT_TYPE_RAGDOLL:
    case hkpConstraintData::CONSTRAINT_TYPE_RAGDOLL_LIMITS: {
        hkRotation frameA;
        hkRotation frameB;
        int twist = 0;
        int plane = 1;
        const hkpConeLimitConstraintAtom* cone;
        const hkpConeLimitConstraintAtom* planes;
        if (data->getType() == hkpConstraintData::CONSTRAINT_TYPE_RAGDOLL) {
            const auto* d = static_cast<const hkpRagdollConstraintData*>(data);
            fromFrames(d->m_atoms.m_transforms.m_transformA, d->m_atoms.m_transforms.m_transformB);
            frameA = d->m_atoms.m_transforms.m_transformA.getRotation();
            frameB = d->m_atoms.m_transforms.m_transformB.getRotation();
            twist = d->m_atoms.m_coneLimit.m_twistAxisInA % 3;
            plane = d->m_atoms.m_planesLimit.m_refAxisInB % 3;
            cone = &d->m_atoms.m_coneLimit;
            planes = &d->m_atoms.m_planesLimit;
        } else {
            const auto* d = static_cast<const hkpRagdollLimitsData*>(data);
            m_pivotInW[0] = TA.getTranslation();
            m_pivotInW[1] = TB.getTranslation();
            frameA = d->m_atoms.m_rotations.m_rotationA;
            frameB = d->m_atoms.m_rotations.m_rotationB;
            cone = &d->m_atoms.m_coneLimit;
            planes = &d->m_atoms.m_planesLimit;
        }
        common();
        const hkVector4 tB = axisB(frameB, twist);
        const hkVector4 tA = axisA(frameA, twist);
        hkVector4 sLocalB;
        sLocalB.setCross(frameB.getColumn(twist), frameB.getColumn(plane));
        sLocalB.normalize3();
        const hkVector4 sB = cdRotated(TB, sLocalB);
        hkVector4 sLocalA;
        sLocalA.setCross(frameA.getColumn(twist), frameA.getColumn(plane));
        sLocalA.normalize3();
        const hkVector4 sA = cdRotated(TA, sLocalA);
        const hkVector4 planeB = axisB(frameB, plane);
        m_primitiveDrawer.displayArrow(pB, tB, sB, kCdGreen, m_arrowSize, tag);
        m_primitiveDrawer.displayArrow(pA, tA, sA, kCdYellow, m_arrowSize, tag);
        if (!m_handler) {
            break;
        }
        const float halfPi = 1.5707964f;
        hkDisplayCone cone1(cone->m_maxAngle, 0.5f, 24, tB, pB);
        hkDisplayPlane planeGeometry(planeB, sB, pB, hkVector4(0.25f, 0.25f, 0.25f, 0.25f));
        hkDisplayCone cone2(halfPi - std::fabs(planes->m_maxAngle), 0.5f, 24, planeB, pB);
        hkVector4 negPlane;
        negPlane.setNeg4(planeB);
        hkDisplayCone cone3(halfPi - std::fabs(planes->m_minAngle), 0.5f, 24, negPlane, pB);
        hkArray<hkDisplayGeometry*> g1;
        g1.pushBack(&cone1);
        hkArray<hkDisplayGeometry*> g2;
        g2.pushBack(&cone2);
        g2.pushBack(&cone3);
        hkArray<hkDisplayGeometry*> g3;
        g3.pushBack(&planeGeometry);
        m_handler->displayGeometry(g1, kCdYellow, tag);
        m_handler->displayGeometry(g2, kCdRed, tag);
        m_handler->displayGeometry(g3, kCdMagenta, tag);
        break;
    }
    case hkpConstraintData::CONSTRAINT_TYPE_STIFFSPRING: {
        const auto* d = static_cast<const hkpStiffSpringConstraintData*>(data);
        m_pivotInW[0] = cdPlaced(TA, d->m_atoms.m_pivots.m_translationA);
        m_pivotInW[1] = cdPlaced(TB, d->m_atoms.m_pivots.m_translationB);
        common();
        hkVector4 dir;
        dir.setSub4(pB, pA);
        dir.normalize3();
        const hkVector4 m = cdAlong(pA, dir, d->getLength());
        line(pA, m, AXIS_BLUE, tag);
        line(m, pB, kCdRed, tag);
        break;
    }
    case hkpConstraintData::CONSTRAINT_TYPE_WHEEL: {
        const auto* d = static_cast<const hkpWheelConstraintData*>(data);
        const hkTransform& sa = d->m_atoms.m_suspensionBase.m_transformA;
        const hkTransform& sb = d->m_atoms.m_suspensionBase.m_transformB;
        fromFrames(sa, sb);
        common();
        line(pA, pB, kCdRed, tag);
        const hkVector4 s0 = axisB(sb.getRotation(), 0);
        const hkVector4 s1 = axisB(sb.getRotation(), 1);
        axisLine(pB, s0, kCdGreen, tag);
        const float markerHalf = 0.1f * m_lineLength;
        for (float limit : {d->m_atoms.m_lin0Limit.m_max, d->m_atoms.m_lin0Limit.m_min}) {
            const hkVector4 at = cdAlong(pB, s0, limit);
            line(cdAlong(at, s1, -markerHalf), cdAlong(at, s1, markerHalf), kCdWhite, tag);
        }
        axisLine(pB, axisB(d->m_atoms.m_steeringBase.m_rotationB, 1), kCdYellow, tag);
        axisLine(pA, axisA(d->m_atoms.m_steeringBase.m_rotationA, 0), kCdBlue, tag);
        break;
    }
    case hkpConstraintData::CONSTRAINT_TYPE_POINTTOPLANE: {
        const auto* d = static_cast<const hkpPointToPlaneConstraintData*>(data);
        fromFrames(d->m_atoms.m_transforms.m_transformA, d->m_atoms.m_transforms.m_transformB);
        common();
        const int k = d->m_atoms.m_lin.m_axisIndex % 3;
        const hkRotation& fb = d->m_atoms.m_transforms.m_transformB.getRotation();
        const hkVector4 u = axisB(fb, (k + 1) % 3);
        const hkVector4 v = axisB(fb, (k + 2) % 3);
        const hkVector4* pairs[2][2] = {{&v, &u}, {&u, &v}};
        for (auto& pair : pairs) {
            const hkVector4& along = *pair[0];
            const hkVector4& offset = *pair[1];
            for (int j = -1; j <= 1; ++j) {
                const hkVector4 c = cdAlong(pB, offset, 1.4f * float(j));
                line(cdAlong(c, along, -2.0f), cdAlong(c, along, 2.0f), GRID_GREY, tag);
            }
        }
        line(pA, TA.getTranslation(), SLATE, tag);
        break;
    }
    case hkpConstraintData::CONSTRAINT_TYPE_PULLEY: {
        const auto* d = static_cast<const hkpPulleyConstraintData*>(data);
        m_pivotInW[0] = cdPlaced(TA, d->m_atoms.m_translations.m_translationA);
        m_pivotInW[1] = cdPlaced(TB, d->m_atoms.m_translations.m_translationB);
        common();
        const hkVector4& fixedA = d->m_atoms.m_pulley.m_fixedPivotAinWorld;
        const hkVector4& fixedB = d->m_atoms.m_pulley.m_fixedPivotBinWorld;
        line(fixedA, fixedB, kCdLightGrey, tag);
        line(pA, fixedA, kCdWhite, tag);
        const float leverage = d->m_atoms.m_pulley.m_leverageOnBodyB;
        const int n = int(leverage > 1.0f ? (leverage < 1000.0f ? leverage : 1000.0f) : 1.0f);
        const hkVector4 o = cdRotated(TB, hkVector4(0.07f, 0, 0));
        for (int i = 0; i < n; ++i) {
            const float s = float(i) - float(n - 1) / 2.0f;
            line(cdAlong(pB, o, s), cdAlong(fixedB, o, s), kCdWhite, tag);
        }
        break;
    }
    case hkpConstraintData::CONSTRAINT_TYPE_BREAKABLE:
        drawData(static_cast<const hkpBreakableConstraintData*>(data)->getWrappedConstraintData(), constraint, tag,
                 depth + 1);
        break;
    case hkpConstraintData::CONSTRAINT_TYPE_MALLEABLE:
        drawData(static_cast<const hkpMalleableConstraintData*>(data)->getWrappedConstraintData(), constraint, tag,
                 depth + 1);
        break;
    case hkpConstraintData::CONSTRAINT_TYPE_STIFF_SPRING_CHAIN:
    case hkpConstraintData::CONSTRAINT_TYPE_BALL_SOCKET_CHAIN:
    case hkpConstraintData::CONSTRAINT_TYPE_POWERED_CHAIN: {
        if (constraint->getType() != hkpConstraintInstance::TYPE_CHAIN) {
            break;
        }
        const auto* chain = static_cast<const hkpConstraintChainInstance*>(constraint);
        const int links = chain->m_chainedEntities.getSize() - 1;
        for (int i = 0; i < links; ++i) {
            hkVector4 inA;
            hkVector4 inB;
            bool found = true;
            switch (data->getType()) {
            case hkpConstraintData::CONSTRAINT_TYPE_STIFF_SPRING_CHAIN: {
                const auto& infos = static_cast<const hkpStiffSpringChainData*>(data)->m_infos;
                found = i < infos.getSize();
                if (found) {
                    inA = infos[i].m_pivotInA;
                    inB = infos[i].m_pivotInB;
                }
                break;
            }
            case hkpConstraintData::CONSTRAINT_TYPE_BALL_SOCKET_CHAIN: {
                const auto& infos = static_cast<const hkpBallSocketChainData*>(data)->m_infos;
                found = i < infos.getSize();
                if (found) {
                    inA = infos[i].m_pivotInA;
                    inB = infos[i].m_pivotInB;
                }
                break;
            }
            default: {
                const auto& infos = static_cast<const hkpPoweredChainData*>(data)->m_infos;
                found = i < infos.getSize();
                if (found) {
                    inA = infos[i].m_pivotInA;
                    inB = infos[i].m_pivotInB;
                }
                break;
            }
            }
            if (!found) {
                break;
            }
            updateCommonParameters(chain->m_chainedEntities[i], chain->m_chainedEntities[i + 1]);
            m_pivotInW[0] = cdPlaced(m_bodyWFA, inA);
            m_pivotInW[1] = cdPlaced(m_bodyWFB, inB);
            common();
            line(pA, pB, kCdRed, tag);
        }
        break;
    }
    default:
        break;
    }
}
