#pragma once
// The contact constraint of a colliding pair: one contact atom heading a growable list of contact
// points and their properties records, and a byte table from stable point ids to list indices.
// Points join and leave in any order; the list's size accounts in the owning island follow every
// change, and the constraint is in an island exactly while the list holds a point.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/dynamics/collide/hkpCollisionEvents.h"
#include "physics/dynamics/constraint/atom/hkpConstraintAtom.h"
#include "physics/dynamics/constraint/hkpConstraintData.h"

class hkpEntity;
class hkpConstraintOwner;
struct hkpJacobianBuildInput;

class hkpSimpleContactConstraintData : public hkpConstraintData {
public:
    enum : int {
        FREE_ID = 255,
        // The properties stride 4 x (5 + nA + nB) is kept in a byte: at most 58 user datas.
        MAX_USER_DATAS = 58,
    };

    // An empty list reserved for one point; the user-data counts come from the two entities.
    hkpSimpleContactConstraintData(hkpConstraintInstance* constraint, hkpEntity* a, hkpEntity* b);
    ~hkpSimpleContactConstraintData() override;

    int getType() const override { return CONSTRAINT_TYPE_CONTACT; }
    void getRuntimeInfo(bool, RuntimeInfo& info) const override { info = RuntimeInfo{}; }
    void* getSolverResults(void*) const override { return nullptr; }
    void getConstraintInfo(ConstraintInfo& info) const override;

    // Takes a new point: the list grows when full; while the constraint has its record, the
    // island's and the record's accounts grow by the point's share. Returns the point's id; the point's records through the outputs.
    int allocateContactPoint(hkpConstraintOwner* owner, hkContactPoint** pointOut,
                             hkpContactProperties** propertiesOut);
    // Frees the point of an id (later points move down) and returns the number left; an id
    // without a point changes nothing.
    int freeContactPoint(hkpConstraintOwner* owner, int id);

    int getNumContactPoints() const { return m_atom->m_numContactPoints; }
    int getStride() const { return m_atom->m_contactPointPropertiesStriding; }
    hkContactPoint* getContactPoints() const;
    hkpContactProperties* getProperties(int index) const;
    // The properties of a point id; null for a free or unknown id.
    hkpContactProperties* findProperties(int id) const;
    hkContactPoint* findPoint(int id) const;
    // The index in the list of the point with this id, or -1.
    int indexOf(int id) const;

    // Points added since the last solve that asked to be finished after it: each gets its
    // confirmed event (world, then either entity's listeners) and its solver start values, and
    // loses CONTACT_IS_NEW; then the constraint's new-point request is cleared.
    static void confirmNewPoints(hkpSimpleContactConstraintData* data, const hkpJacobianBuildInput& input);

    // point id -> list index (FREE_ID: unused)
    hkInplaceArray<uint8_t, 8> m_pointIds;
    hkpConstraintInstance* m_constraint;
    hkpSimpleContactConstraintAtom* m_atom;
    int m_atomSize;

private:
    static hkpSimpleContactConstraintAtom* createList(int reserved, int nA, int nB, int maxPoints);
    static void freeList(hkpSimpleContactConstraintAtom* atom);
    // Moves the live points into a list reserved for the given count.
    void resizeList(int reserved);
};
