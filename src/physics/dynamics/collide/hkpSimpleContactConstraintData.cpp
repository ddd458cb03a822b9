/*
 * Keeps one pair's contacts in a single memory block: the atom header, room for the reserved
 * contact points, then the properties records at a stride fixed at construction. Callers hold ids,
 * which m_pointIds maps to list indices; adding or freeing a point updates both and reports the
 * point's solver cost to a deferred owner or the owning island. Either change can move the block
 * through resizeList, so record pointers taken earlier go stale. confirmNewPoints later finishes
 * the points still flagged new, passing fast, bouncy ones to hkpSingleContactResponse and giving
 * the others solver start values.
 */
#include "physics/dynamics/collide/hkpSimpleContactConstraintData.h"

#include <cstring>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/system/hkError.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/entity/hkpEntityCallbackUtil.h"
#include "physics/dynamics/world/hkpDeferredConstraintOwner.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/solver/hkpBodyAccumulator.h"
#include "physics/solver/hkpSolverExport.h"
#include "physics/dynamics/collide/hkpSingleContactResponse.h"
#include "physics/dynamics/common/hkUFloat8.h"

namespace {
constexpr int MEMORY_CLASS_LIST = 4;
constexpr int ERROR_ID_USER_DATAS = 0x2B7F4C19;
constexpr int POINT_BYTES = int(sizeof(hkContactPoint));
static_assert(sizeof(hkContactPoint) == 32, "contact point record");

// The records plus 48 bytes, rounded up to a multiple of 16. One point without user datas gives
// (20 + 32) * 1 + 63 = 115, masked to 112.
int listBytes(int reserved, int stride)
{
    return ((stride + POINT_BYTES) * reserved + 63) & ~15;
}

uint8_t* pointsOf(hkpSimpleContactConstraintAtom* atom)
{
    return reinterpret_cast<uint8_t*>(atom) + sizeof(hkpSimpleContactConstraintAtom);
}

// The properties start behind the reserved points, not the live ones: with 4 reserved they lie 128
// bytes after the first point. Changing the reserve shifts them, so resizeList copies the two
// arrays separately.
uint8_t* propertiesOf(hkpSimpleContactConstraintAtom* atom)
{
    return pointsOf(atom) + atom->m_numReservedContactPoints * POINT_BYTES;
}

// The island whose accounts hold the constraint's record.
hkpSimulationIsland* recordOwner(const hkpConstraintInstance* c)
{
    return c->m_internal ? c->m_owner : nullptr;
}
} // namespace

hkpSimpleContactConstraintData::hkpSimpleContactConstraintData(hkpConstraintInstance* constraint, hkpEntity* a,
                                                               hkpEntity* b)
    : m_constraint(constraint)
{
    int nA = a ? a->m_numUserDatasInContactPointProperties : 0;
    int nB = b ? b->m_numUserDatasInContactPointProperties : 0;
    if (nA + nB > MAX_USER_DATAS) {
        // A larger count would overflow the byte that holds the properties stride.
        hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_USER_DATAS,
                        "Contact point user datas of a pair capped at 58", "dynamics/collide", 0);
        // Body A takes its share first and B gets what is left: 40 and 30 become 40 and 18, for a
        // stride of 4 * 58 + 20 = 252.
        nA = nA < MAX_USER_DATAS ? nA : MAX_USER_DATAS;
        nB = MAX_USER_DATAS - nA < nB ? MAX_USER_DATAS - nA : nB;
    }
    const int stride = 4 * (nA + nB) + 20;
    const int maxPoints = (nA + nB) == 0 ? 256 : 5120 / stride;
    m_atom = createList(1, nA, nB, maxPoints);
    m_atomSize = m_atom->m_sizeOfAllAtoms;
}

hkpSimpleContactConstraintData::~hkpSimpleContactConstraintData()
{
    freeList(m_atom);
    m_atom = nullptr;
}

hkpSimpleContactConstraintAtom* hkpSimpleContactConstraintData::createList(int reserved, int nA, int nB, int maxPoints)
{
    const int stride = 4 * (nA + nB) + 20;
    const int bytes = listBytes(reserved, stride);
    void* mem = hkThreadMemory::getInstance().allocateBlock(bytes, MEMORY_CLASS_LIST);
    std::memset(mem, 0, size_t(bytes));
    auto* atom = static_cast<hkpSimpleContactConstraintAtom*>(mem);
    atom->m_type = hkpConstraintAtom::TYPE_CONTACT;
    atom->m_sizeOfAllAtoms = uint16_t(bytes);
    atom->m_numContactPoints = 0;
    atom->m_numReservedContactPoints = uint16_t(reserved);
    atom->m_numUserDatasForBodyA = uint8_t(nA);
    atom->m_numUserDatasForBodyB = uint8_t(nB);
    atom->m_contactPointPropertiesStriding = uint8_t(stride);
    atom->m_maxNumContactPoints = uint16_t(maxPoints);
    atom->m_info.m_flags = 0;
    atom->m_info.m_index = 3;
    return atom;
}

void hkpSimpleContactConstraintData::freeList(hkpSimpleContactConstraintAtom* atom)
{
    if (atom) {
        hkThreadMemory::getInstance().deallocateBlock(atom, atom->m_sizeOfAllAtoms, MEMORY_CLASS_LIST);
    }
}

void hkpSimpleContactConstraintData::getConstraintInfo(ConstraintInfo& info) const
{
    hkpCollectAtomInfo(m_atom, m_atom->m_sizeOfAllAtoms, info);
}

hkContactPoint* hkpSimpleContactConstraintData::getContactPoints() const
{
    return reinterpret_cast<hkContactPoint*>(pointsOf(m_atom));
}

hkpContactProperties* hkpSimpleContactConstraintData::getProperties(int index) const
{
    return reinterpret_cast<hkpContactProperties*>(propertiesOf(m_atom) + index * getStride());
}

int hkpSimpleContactConstraintData::indexOf(int id) const
{
    if (id < 0 || id >= m_pointIds.getSize() || m_pointIds[id] == FREE_ID) {
        return -1;
    }
    return m_pointIds[id];
}

hkpContactProperties* hkpSimpleContactConstraintData::findProperties(int id) const
{
    const int i = indexOf(id);
    return i < 0 ? nullptr : getProperties(i);
}

hkContactPoint* hkpSimpleContactConstraintData::findPoint(int id) const
{
    const int i = indexOf(id);
    return i < 0 ? nullptr : getContactPoints() + i;
}

// The reserve must not be below the live count, since the live records are copied without a check.
// Ids stay valid because the order of the points is kept.
void hkpSimpleContactConstraintData::resizeList(int reserved)
{
    hkpSimpleContactConstraintAtom* old = m_atom;
    hkpSimpleContactConstraintAtom* list =
        createList(reserved, old->m_numUserDatasForBodyA, old->m_numUserDatasForBodyB, old->m_maxNumContactPoints);
    // createList resets the info, so flags already raised on the old list have to be carried over.
    list->m_info = old->m_info;
    const int n = old->m_numContactPoints;
    list->m_numContactPoints = uint16_t(n);
    std::memcpy(pointsOf(list), pointsOf(old), size_t(n) * POINT_BYTES);
    std::memcpy(propertiesOf(list), propertiesOf(old), size_t(n) * old->m_contactPointPropertiesStriding);
    m_atom = list;
    m_atomSize = list->m_sizeOfAllAtoms;
    // The constraint's record or innermost modifier follows the list to its new place.
    hkpWorldOps::replaceConstraintAtom(m_constraint, old, list, m_atomSize);
    freeList(old);
}

// The new point goes at the end of the list. Its properties are initialised here, but its contact
// point record is left for the caller to fill.
int hkpSimpleContactConstraintData::allocateContactPoint(hkpConstraintOwner* owner, hkContactPoint** pointOut,
                                                         hkpContactProperties** propertiesOut)
{
    m_atom->m_info.m_flags |= 4;
    const int n = m_atom->m_numContactPoints;
    if (n >= m_atom->m_numReservedContactPoints) {
        // Growth starts at 4 and then doubles: a list reserved for 1 that already holds a point
        // goes to 4, and a full 4 goes to 8.
        const int want = 2 * (n > 2 ? n : 2);
        resizeList(want < m_atom->m_maxNumContactPoints ? want : m_atom->m_maxNumContactPoints);
    }
    m_atom->m_numContactPoints = uint16_t(n + 1);
    hkpContactProperties* p = getProperties(n);
    // Freeing a point only slides the later ones down, so this slot can still hold an old record.
    std::memset(p, 0, size_t(getStride()));
    p->m_contactFlags = hkpContactProperties::CONTACT_IS_NEW;
    if (n > 0) {
        const hkpContactProperties* prev = getProperties(n - 1);
        // Neighbours pair up: when points are added in a row without impulse limits, indices 1 and
        // 3 carry the flag and 0 and 2 do not. A point with an impulse limit gets no partner after
        // it.
        if (!(prev->m_contactFlags & hkpContactProperties::CONTACT_PAIRED) && prev->m_maxImpulse == 0) {
            p->m_contactFlags |= hkpContactProperties::CONTACT_PAIRED;
        }
    }
    if (m_constraint->m_internal) {
        hkpConstraintInfo share;
        // The maximum covers the whole list with the new point, while the other fields are what
        // this point adds. The first point gives 48 + 160 = 208 and adds 48; the second gives 112
        // + 160 = 272 and adds 64 + 32 = 96, with two results instead of one.
        share.m_maxSizeOfSchema = ((n + 1) / 2) * 112 + ((n + 1) % 2) * 48 + 160;
        share.m_sizeOfSchemas = ((n % 2) == 0 ? 48 : 64) + (n == 1 ? 32 : 0);
        share.m_numSolverResults = n == 1 ? 2 : 1;
        share.m_numSolverElemTemps = n == 1 ? 2 : 1;
        if (auto* deferred = (owner != nullptr ? owner->asDeferredOwner() : nullptr)) {
            deferred->addConstraintInfo(m_constraint, share);
        } else if (hkpSimulationIsland* island = recordOwner(m_constraint)) {
            island->addConstraintInfo(m_constraint, share);
        }
    }
    int id = -1;
    for (int i = m_pointIds.getSize() - 1; i >= 0; --i) {
        if (m_pointIds[i] == FREE_ID) {
            id = i;
            break;
        }
    }
    if (id < 0) {
        id = m_pointIds.getSize();
        m_pointIds.pushBack(FREE_ID);
    }
    m_pointIds[id] = uint8_t(n);
    *pointOut = getContactPoints() + n;
    *propertiesOut = p;
    return id;
}

int hkpSimpleContactConstraintData::freeContactPoint(hkpConstraintOwner* owner, int id)
{
    const int i = indexOf(id);
    if (i < 0) {
        return m_atom->m_numContactPoints;
    }
    m_pointIds[id] = FREE_ID;
    const int b = m_atom->m_numContactPoints;
    const int stride = getStride();
    hkContactPoint* points = getContactPoints();
    std::memmove(points + i, points + i + 1, size_t(b - i - 1) * POINT_BYTES);
    uint8_t* props = propertiesOf(m_atom);
    std::memmove(props + i * stride, props + (i + 1) * stride, size_t(b - i - 1) * size_t(stride));
    m_atom->m_numContactPoints = uint16_t(b - 1);
    if (i < b - 1) {
        // The point that slid into this place lost the predecessor it may have been paired with,
        // so it must stand alone now.
        getProperties(i)->m_contactFlags &= uint8_t(~hkpContactProperties::CONTACT_PAIRED);
    }
    // Halves only when a spare place remains: 8 reserved and 3 left gives 2 * 4 <= 8, so 4 are
    // kept. A reserve of 1 does not shrink. The points and props pointers are stale after this.
    if (2 * (m_atom->m_numContactPoints + 1) <= m_atom->m_numReservedContactPoints) {
        resizeList(m_atom->m_numReservedContactPoints / 2);
    }
    for (int k = 0; k < m_pointIds.getSize(); ++k) {
        // Free entries must be skipped: 255 would pass the comparison, become 254 and look like a
        // live index.
        if (m_pointIds[k] != FREE_ID && m_pointIds[k] > i) {
            m_pointIds[k] = uint8_t(m_pointIds[k] - 1);
        }
    }
    if (m_constraint->m_internal) {
        hkpConstraintInfo share;
        // Here b counts the points before the removal, so these amounts mirror
        // allocateContactPoint with n = b - 1: going from two points to one gives back 96 and two
        // results.
        share.m_sizeOfSchemas = ((b % 2) == 1 ? 48 : 64) + (b == 2 ? 32 : 0);
        share.m_numSolverResults = b == 2 ? 2 : 1;
        share.m_numSolverElemTemps = b == 2 ? 2 : 1;
        if (auto* deferred = (owner != nullptr ? owner->asDeferredOwner() : nullptr)) {
            deferred->subtractConstraintInfo(m_constraint, share);
        } else if (hkpSimulationIsland* island = recordOwner(m_constraint)) {
            island->subtractConstraintInfo(m_constraint, share);
        }
    }
    m_atom->m_info.m_flags |= 5;
    return b - 1;
}

namespace {
// World velocity of the body at p: linear velocity plus angular velocity cross arm. The motion
// supplies both, as the accumulator can hold its angular velocity in the body's frame.
hkVector4 velocityAgainst(const hkpEntity* e, const hkpBodyAccumulator* acc, const hkVector4& p)
{
    const hkpMotion* m = e->getMotion();
    hkVector4 arm;
    arm.setSub4(p, acc->m_centreOfMass);
    hkVector4 v;
    v.setCross(m->getAngularVelocity(), arm);
    v.add4(m->getLinearVelocity());
    return v;
}
} // namespace

void hkpSimpleContactConstraintData::confirmNewPoints(hkpSimpleContactConstraintData* data,
                                                      const hkpJacobianBuildInput& in)
{
    hkpConstraintInstance* c = data->m_constraint;
    hkpEntity* a = c->m_entities[0];
    hkpEntity* b = c->m_entities[1];
    hkpWorld* world = a->m_world;
    const float invMasses = a->getMotion()->getMassInv() + b->getMotion()->getMassInv();
    for (int i = 0; i < data->getNumContactPoints(); ++i) {
        hkpContactProperties* p = data->getProperties(i);
        if (!(p->m_contactFlags & hkpContactProperties::CONTACT_IS_NEW)) {
            continue;
        }
        const hkContactPoint& cp = data->getContactPoints()[i];
        hkVector4 d;
        d.setSub4(velocityAgainst(a, in.m_accumulatorA, cp.m_position),
                  velocityAgainst(b, in.m_accumulatorB, cp.m_position));
        // A's velocity minus B's along the normal, so it is negative while the bodies close in.
        const float projected = cp.m_separatingNormal.dot3(d);

        hkpContactConfirmedEvent event;
        event.m_collidableA = &a->m_collidable;
        event.m_collidableB = &b->m_collidable;
        event.m_contactPoint = &cp;
        event.m_properties = p;
        event.m_rotateNormal = 0.0f;
        event.m_projectedVelocity = projected;
        event.m_eventType = hkpContactAddedEvent::EVENT_MANIFOLD;
        event.m_contactData = data;
        if (world) {
            world->fireContactPointConfirmed(event);
        }
        for (hkpEntity* e : {a, b}) {
            if (e->m_collisionListeners.getSize() > 0) {
                hkpEntityCallbackUtil::fireContactPointConfirmed(e, event);
            }
        }
        // Listeners may have removed points: find this one again by its place.
        if (i >= data->getNumContactPoints()) {
            break;
        }
        p = data->getProperties(i);
        // Restitution is stored in steps of 1/128, so 64 is 0.5 and the test below needs at least
        // 39. It is read after the events, so a value a listener wrote into the record counts.
        const float r = float(p->m_restitution) / 128.0f;
        if (world && projected < -world->m_dynamicsStepInfo.m_solverInfo.m_contactRestingVelocity && r > 0.3f) {
            // A fast, bouncy point is solved on its own at once.
            hkpSingleContactParams params{};
            const hkContactPoint& point = data->getContactPoints()[i];
            params.m_normal = point.m_separatingNormal;
            params.m_frictionValue = hkUFloat8::decode(p->m_friction);
            params.m_restitutionValue = r;
            params.m_impulseLimit = p->m_maxImpulse ? hkUFloat8::decode(p->m_maxImpulse) : hkMath::HK_REAL_MAX;
            params.m_projectedVelocity = projected;
            // This writes the new velocities into the accumulators and into the motions of bodies
            // that are not fixed, so later points in this loop are measured after the bounce.
            hkpSingleContactResponse::solveForNewPoint(data, point, params, a, b,
                                                       const_cast<hkpBodyAccumulator*>(in.m_accumulatorA),
                                                       const_cast<hkpBodyAccumulator*>(in.m_accumulatorB));
            if (params.m_impulseLimitExceeded && world) {
                hkpImpulseLimitBreach breach{1, c, p};
                world->fireContactImpulseLimitBreached(&breach, 1);
            }
            p->m_appliedImpulse = 0.0f;
            p->m_separatingDistance = point.getDistance();
            p->m_contactFlags &= uint8_t(~hkpContactProperties::CONTACT_IS_NEW);
            continue;
        }
        // The start guess is a fifth of the impulse the masses alone would call for: a projected
        // velocity of -2, inverse masses summing to 1 and r = 0.5 give 0.6. The 1e-10 avoids a
        // division by zero when both inverse masses are 0.
        p->m_appliedImpulse = projected * (-0.2f / (invMasses + 1e-10f)) * (r + 1.0f);
        // Positive while closing: r = 0.5, a projected velocity of -2 and a substep of 0.01 give
        // 0.013, which is added to the real distance below.
        p->m_solverScratch = -1.3f * r * projected * in.m_substepDeltaTime;
        p->m_separatingDistance = p->m_solverScratch + data->getContactPoints()[i].getDistance();
        p->m_contactFlags &= uint8_t(~hkpContactProperties::CONTACT_IS_NEW);
    }
    if (c->m_internal) {
        c->m_internal->m_callbackRequest &= uint8_t(~hkpConstraintAtom::CALLBACK_REQUEST_NEW_CONTACT_POINT);
    }
}
