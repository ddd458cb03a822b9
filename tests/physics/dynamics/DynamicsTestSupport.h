#pragma once
// Shared pieces of the dynamics tests: thread memory and an error recorder for the test's
// duration, a small world without a border, bodies on shared shapes, and stand-in constraint
// records kept on entities the way the constraint bookkeeping keeps them, and deep copies of
// class records to lay out under other rules.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "physics/base/reflection/hkClass.h"
#include "physics/base/reflection/hkClassMember.h"

#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/dynamics/constraint/hkpConstraintData.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"

namespace dynamics_test {

class IdErrors : public hkError {
public:
    struct Report {
        int kind;
        int id;
        std::string text;
    };
    std::vector<Report> reports;
    int message(int kind, int id, const char* description, const char*, int) override
    {
        reports.push_back({kind, id, description ? description : ""});
        return 0;
    }
    void setEnabled(int, bool) override {}
    bool isEnabled(int) override { return true; }
    void enableAll() override {}
    void sectionBegin(int, const char*) override {}
    void sectionEnd() override {}
    bool has(int id) const
    {
        return std::any_of(reports.begin(), reports.end(), [&](const Report& r) { return r.id == id; });
    }
};

// Thread memory plus an error recorder with ids; both restored at the end.
struct Env {
    collide_test::ThreadMemoryScope tm{4 << 20};
    IdErrors errors;
    hkError* previous;
    Env() : previous(hkError::s_instance) { hkError::s_instance = &errors; }
    ~Env() { hkError::s_instance = previous; }
};

// The step length the tests simulate with.
inline constexpr float kDt = 1.0f / 60.0f;

inline hkpWorldCinfo discreteInfo()
{
    hkpWorldCinfo info;
    info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_DISCRETE;
    info.m_broadPhaseBorderBehaviour = hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING;
    return info;
}

// Bodies are placed 10 units apart on a grid inside the default world box, so that nothing
// overlaps in the broadphase unless a test puts it there.
inline hkVector4 nextGridPosition()
{
    static int k = 0;
    const int i = k++ % 8000;
    return hkVector4(float(i % 20) * 10.0f - 100.0f, float((i / 20) % 20) * 10.0f - 100.0f,
                     float(i / 400) * 10.0f - 100.0f, 0.0f);
}

inline hkpRigidBody* makeBody(const hkpShape* shape, int motionType)
{
    hkpRigidBodyCinfo info;
    info.m_shape = shape;
    info.m_motionType = int8_t(motionType);
    info.m_position = nextGridPosition();
    if (motionType == hkpMotion::MOTION_FIXED) {
        info.m_mass = 0.0f;
    }
    return hkCreateObject<hkpRigidBody>(info);
}

// Adds a body of the shape at `at` (of 1 kg, or massless when fixed) and drops the creation
// reference (the world holds it).
inline hkpRigidBody* addBodyAt(hkpWorld* world, const hkpShape* shape, const hkVector4& at,
                               int motionType = hkpMotion::MOTION_DYNAMIC)
{
    hkpRigidBodyCinfo info;
    info.m_shape = shape;
    info.m_motionType = int8_t(motionType);
    info.m_position = at;
    info.m_mass = motionType == hkpMotion::MOTION_FIXED ? 0.0f : 1.0f;
    hkpRigidBody* b = hkCreateObject<hkpRigidBody>(info);
    world->addEntity(b);
    b->removeReference();
    return b;
}

// Adds a body to the world and drops the creation reference (the world holds it).
inline hkpRigidBody* addBody(hkpWorld* world, const hkpShape* shape, int motionType,
                             hkpEntityActivation activation = HK_ENTITY_ACTIVATION_DO_ACTIVATE)
{
    hkpRigidBody* b = makeBody(shape, motionType);
    world->addEntity(b, activation);
    b->removeReference();
    return b;
}

// Stand-in constraints: the records the constraint bookkeeping keeps, without constraint data.
inline void rewriteInternals(hkpEntity* master)
{
    for (hkpConstraintInternal& r : master->m_constraintsMaster) {
        r.m_constraint->m_internal = &r;
    }
}

inline hkpConstraintInstance* addStandInConstraint(hkpWorld* world, hkpEntity* a, hkpEntity* b)
{
    hkpConstraintInstance* c = new hkpConstraintInstance(a, b, nullptr);
    if (!a->isFixed() && !b->isFixed() && a->m_simulationIsland != b->m_simulationIsland) {
        hkpWorldOps::mergeIslandsOfEntities(world, a, b);
    }
    hkpConstraintInternal r{};
    r.m_constraint = c;
    r.m_entities[0] = a;
    r.m_entities[1] = b;
    r.m_whoIsMaster = a->isFixed() ? 1 : 0;
    hkpEntity* master = r.m_entities[r.m_whoIsMaster];
    hkpEntity* slave = r.m_entities[1 - r.m_whoIsMaster];
    c->m_owner = master->m_simulationIsland;
    c->m_owner->m_numConstraints++;
    r.m_slaveIndex = uint16_t(slave->m_constraintsSlave.getSize());
    slave->m_constraintsSlave.pushBack(c);
    master->m_constraintsMaster.pushBack(r);
    rewriteInternals(master);
    return c;
}

inline void removeStandInConstraint(hkpConstraintInstance* c)
{
    hkpConstraintInternal* r = c->m_internal;
    hkpEntity* master = r->getMasterEntity();
    hkpEntity* slave = r->getSlaveEntity();
    c->m_owner->m_splitCheckRequested = 1;
    c->m_owner->m_numConstraints--;
    c->m_owner = nullptr;
    const int si = r->m_slaveIndex;
    slave->m_constraintsSlave.removeAt(si);
    if (si < slave->m_constraintsSlave.getSize()) {
        slave->m_constraintsSlave[si]->m_internal->m_slaveIndex = uint16_t(si);
    }
    const int mi = int(r - master->m_constraintsMaster.begin());
    master->m_constraintsMaster.removeAtAndCopy(mi);
    rewriteInternals(master);
    delete c;
}

// A ball-and-socket joint: set local translations, then the ball socket.
struct BallSocketData : hkpConstraintData {
    struct alignas(16) Atoms {
        hkpSetLocalTranslationsConstraintAtom pivots;
        hkpBallSocketConstraintAtom ballSocket;
    } atoms;
    BallSocketData(const hkVector4& pivotInA, const hkVector4& pivotInB)
    {
        std::memset(&atoms, 0, sizeof(atoms));
        atoms.pivots.m_type = hkpConstraintAtom::TYPE_SET_LOCAL_TRANSLATIONS;
        atoms.pivots.m_translationA = pivotInA;
        atoms.pivots.m_translationB = pivotInB;
        atoms.ballSocket.m_type = hkpConstraintAtom::TYPE_BALL_SOCKET;
    }
    int getType() const override { return CONSTRAINT_TYPE_BALLANDSOCKET; }
    void getRuntimeInfo(bool, RuntimeInfo& info) const override { info = RuntimeInfo{}; }
    void getConstraintInfo(ConstraintInfo& info) const override { hkpCollectAtomInfo(&atoms, 50, info); }
};

// Joins two entities with a collision agent through the world's track.
inline hkpAgentNnEntry* addPair(hkpWorld* world, hkpEntity* a, hkpEntity* b)
{
    return hkpWorldOps::addAgent(&a->m_collidable, &b->m_collidable, *world->m_collisionInput);
}

// A world falling at 10 along -y holding one body: a 1 kg ball of radius 0.2, the bob a
// constraint hangs or guides. The bob and its shape are let go before the world.
struct BobWorld {
    hkpWorld world;
    hkpSphereShape* shape;
    hkpRigidBody* bob;

    static hkpWorldCinfo fallingInfo()
    {
        hkpWorldCinfo info = discreteInfo();
        info.m_gravity.set(0, -10, 0);
        return info;
    }
    explicit BobWorld(const hkVector4& at, const hkVector4& velocity = hkVector4(0, 0, 0))
        : world(fallingInfo()), shape(hkCreateObject<hkpSphereShape>(0.2f))
    {
        hkpRigidBodyCinfo bi;
        bi.m_shape = shape;
        bi.m_position = at;
        bi.m_mass = 1.0f;
        bi.m_linearVelocity = velocity;
        bob = hkCreateObject<hkpRigidBody>(bi);
        world.addEntity(bob);
    }
    ~BobWorld()
    {
        bob->removeReference();
        shape->removeReference();
    }
    BobWorld(const BobWorld&) = delete;
    BobWorld& operator=(const BobWorld&) = delete;
};

// Deep copies of a record and every record it reaches, so a layout for other rules leaves the
// running ones alone.
struct RecordCopies {
    std::deque<hkClass> classes;
    std::deque<std::vector<hkClassMember>> members;
    std::map<const hkClass*, hkClass*> byOriginal;

    hkClass* copy(const hkClass* c)
    {
        if (!c) {
            return nullptr;
        }
        auto it = byOriginal.find(c);
        if (it != byOriginal.end()) {
            return it->second;
        }
        classes.push_back(*c);
        hkClass* k = &classes.back();
        byOriginal[c] = k;
        members.emplace_back(c->m_declaredMembers, c->m_declaredMembers + c->m_numDeclaredMembers);
        std::vector<hkClassMember>& ms = members.back();
        k->m_declaredMembers = ms.data();
        k->m_parent = copy(c->m_parent);
        for (hkClassMember& m : ms) {
            m.m_class = copy(m.m_class);
        }
        return k;
    }
};

} // namespace dynamics_test
