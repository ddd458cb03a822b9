// Worlds holding every constraint kind saved as snapshots, loaded and compared member by member
// through the classes' reflection: every stored member of each constraint, of its data and of
// the objects the data points at (wrapped datas, curves, motors) comes back exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/base/serialize/hkPackfileData.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/constraint/bilateral/hkpBallAndSocketConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeLimitsData.h"
#include "physics/dynamics/constraint/bilateral/hkpLimitedHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPointToPlaneConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPrismaticConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPulleyConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollLimitsData.h"
#include "physics/dynamics/constraint/bilateral/hkpRotationalConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpStiffSpringConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpWheelConstraintData.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainData.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainInstance.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"
#include "physics/dynamics/constraint/breakable/hkpBreakableConstraintData.h"
#include "physics/dynamics/constraint/generic/hkpGenericConstraintData.h"
#include "physics/dynamics/constraint/generic/hkpGenericConstraintSchemeBuilder.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/constraint/malleable/hkpMalleableConstraintData.h"
#include "physics/dynamics/constraint/pointtopath/hkpLinearParametricCurve.h"
#include "physics/dynamics/constraint/pointtopath/hkpPointToPathConstraintData.h"
#include "physics/dynamics/system/hkpPhysicsSystem.h"
#include "physics/dynamics/world/hkpWorldCinfo.h"
#include "physics/utilities/serialize/hkpRudarSnapshot.h"

namespace {

// Objects met on both sides, so a pointer back to an object already compared (a bridge atom's
// data, a body) is checked for pointing at the matching object instead of being walked again.
struct Pairs {
    // A linear list of original and loaded addresses. Structs inside an object and struct elements
    // of arrays are added as well as whole objects, so pointers into the middle of an object can
    // be matched too.
    std::vector<std::pair<const void*, const void*>> seen;
    bool known(const void* a, const void* b, bool& same) const
    {
        for (const auto& p : seen) {
            // One matching side is enough to count as known. With (A1, B1) listed, asking for (A1,
            // B2) returns true with same false, which tells a pointer that went to the wrong
            // object from one that was not met yet. When nothing matches, same is left untouched.
            if (p.first == a || p.second == b) {
                same = p.first == a && p.second == b;
                return true;
            }
        }
        return false;
    }
};

// Declared ahead because the two comparisons call each other: objects hand their pointers to
// comparePointee, which walks the target here. The path names the member in failure messages and
// depth counts the nesting.
void compareObjects(const void* a, const void* b, const hkClass& klass, Pairs& pairs, const std::string& path,
                    int depth);

// The most-derived class of a loaded or running object, from the built-in lists.
const hkClass* classOf(const void* object)
{
    // Built on the first call and kept until the process ends. The lookup goes by the object's
    // vtable, so it fits only objects of virtual classes.
    static const hkVtableClassRegistry* registry = [] {
        auto* r = new hkVtableClassRegistry();
        r->registerTypeInfoList(hkBuiltinClasses::getTypeInfoList(), hkBuiltinClasses::getClassList());
        return r;
    }();
    return registry->getClassFromVirtualInstance(object);
}

void comparePointee(const void* a, const void* b, const hkClass* declared, Pairs& pairs, const std::string& path,
                    int depth)
{
    if (!a || !b) {
        EXPECT_EQ(a == nullptr, b == nullptr) << path;
        return;
    }
    bool same = false;
    if (pairs.known(a, b, same)) {
        EXPECT_TRUE(same) << path << " points at another object than the original";
        return;
    }
    // A member may be declared as a base class while its target is a derived one, so for virtual
    // classes the real class of each side is looked up. A class without a vtable carries no such
    // mark and is walked as declared.
    const hkClass* ka = declared;
    const hkClass* kb = declared;
    if (declared && declared->hasVtable()) {
        ka = classOf(a);
        kb = classOf(b);
    }
    ASSERT_TRUE(ka && kb) << path;
    // The walk reads both sides with the offsets of one class, so differing classes have to stop
    // here.
    ASSERT_STREQ(ka->getName(), kb->getName()) << path;
    compareObjects(a, b, *ka, pairs, path, depth + 1);
}

void compareObjects(const void* a, const void* b, const hkClass& klass, Pairs& pairs, const std::string& path,
                    int depth)
{
    // Bounds the recursion. A fatal assertion in gtest leaves only the current function, so the
    // callers go on with their remaining members.
    ASSERT_LT(depth, 12) << path;
    // Recorded before the members are walked, so a member that points back at this object,
    // directly or through others, is found in the list instead of recursing without end.
    pairs.seen.emplace_back(a, b);
    const char* ca = static_cast<const char*>(a);
    const char* cb = static_cast<const char*>(b);
    for (int i = 0, n = klass.getNumMembers(); i < n; ++i) {
        const hkClassMember& m = klass.getMember(i);
        if (m.getFlags() & hkClassMember::SERIALIZE_IGNORED) {
            continue;
        }
        const std::string at = path + "." + m.getName();
        const char* ma = ca + m.getOffset();
        const char* mb = cb + m.getOffset();
        // Size 0 marks a plain member, counted as one; a pointer or struct member declared as an
        // array of 3 is walked three times.
        const int count = m.m_cArraySize > 0 ? m.m_cArraySize : 1;
        switch (m.getType()) {
        case hkClassMember::TYPE_POINTER:
            for (int k = 0; k < count; ++k) {
                const void* pa;
                const void* pb;
                std::memcpy(&pa, ma + k * sizeof(void*), sizeof(void*));
                std::memcpy(&pb, mb + k * sizeof(void*), sizeof(void*));
                if (m.m_subtype == hkClassMember::TYPE_STRUCT) {
                    comparePointee(pa, pb, m.getClass(), pairs, at, depth);
                } else {
                    // Without a struct behind the pointer there is no class to walk, and addresses
                    // differ between the two sides, so just null or not null is compared.
                    EXPECT_EQ(pa == nullptr, pb == nullptr) << at;
                }
            }
            break;
        case hkClassMember::TYPE_STRUCT:
            for (int k = 0; k < count && m.getClass(); ++k) {
                const int stride = m.getClass()->getObjectSize();
                compareObjects(ma + k * stride, mb + k * stride, *m.getClass(), pairs, at, depth + 1);
            }
            break;
        case hkClassMember::TYPE_ARRAY:
        case hkClassMember::TYPE_SIMPLEARRAY: {
            const char* da;
            const char* db;
            int32_t na, nb;
            // Both array kinds begin with the data pointer and have a 32-bit element count right
            // behind it; on a 64-bit platform that is offsets 0 and 8. Anything after the count,
            // such as a capacity, is not compared.
            std::memcpy(&da, ma, sizeof(da));
            std::memcpy(&db, mb, sizeof(db));
            std::memcpy(&na, ma + sizeof(void*), sizeof(na));
            std::memcpy(&nb, mb + sizeof(void*), sizeof(nb));
            // Checked before the loop, which uses one count to index both sides; a shorter loaded
            // array would be read past its end.
            ASSERT_EQ(na, nb) << at;
            const int stride = m.getArrayMemberSize();
            for (int k = 0; k < na; ++k) {
                const char* ea = da + int64_t(k) * stride;
                const char* eb = db + int64_t(k) * stride;
                const std::string el = at + "[" + std::to_string(k) + "]";
                if (m.m_subtype == hkClassMember::TYPE_STRUCT && m.getClass()) {
                    compareObjects(ea, eb, *m.getClass(), pairs, el, depth + 1);
                } else if (m.m_subtype == hkClassMember::TYPE_POINTER) {
                    const void* pa;
                    const void* pb;
                    std::memcpy(&pa, ea, sizeof(void*));
                    std::memcpy(&pb, eb, sizeof(void*));
                    comparePointee(pa, pb, m.getClass(), pairs, el, depth);
                } else {
                    // Plain elements are compared over the whole stride, so an array of vectors
                    // has its fourth words compared too, unlike a single vector member in the
                    // default case.
                    EXPECT_EQ(std::memcmp(ea, eb, size_t(stride)), 0) << el;
                }
            }
            break;
        }
        case hkClassMember::TYPE_CSTRING: {
            const char* sa;
            const char* sb;
            std::memcpy(&sa, ma, sizeof(sa));
            std::memcpy(&sb, mb, sizeof(sb));
            // A null string is replaced by "(null)", so null against an empty string counts as a
            // difference, and std::string is never built from a null pointer.
            EXPECT_EQ(std::string(sa ? sa : "(null)"), std::string(sb ? sb : "(null)")) << at;
            break;
        }
        case hkClassMember::TYPE_VARIANT:
        case hkClassMember::TYPE_FUNCTIONPOINTER:
        case hkClassMember::TYPE_HOMOGENEOUSARRAY:
        case hkClassMember::TYPE_INPLACEARRAY:
            // Fails loudly, so that a class using one of these kinds cannot pass with a member
            // left unchecked.
            ADD_FAILURE() << at << ": member kind the comparison does not walk";
            break;
        default: {
            const int size = m.getSizeInBytes();
            if (m.getType() == hkClassMember::TYPE_VECTOR4 || m.getType() == hkClassMember::TYPE_TRANSFORM ||
                m.getType() == hkClassMember::TYPE_ROTATION || m.getType() == hkClassMember::TYPE_MATRIX3) {
                // vectors and the columns of matrices: the fourth word of each is free
                for (int c = 0; c < size / 16; ++c) {
                    // A transform of 64 bytes gives four columns, each compared over 12 of its 16
                    // bytes.
                    EXPECT_EQ(std::memcmp(ma + 16 * c, mb + 16 * c, 12), 0) << at << " column " << c;
                }
            } else {
                // Compared bit by bit, so 0.0 and -0.0 differ and no rounding is allowed.
                // Quaternions come here too, since their fourth word is part of the value.
                EXPECT_EQ(std::memcmp(ma, mb, size_t(size)), 0) << at;
            }
            break;
        }
        }
    }
}

// A world of bodies in a row; each constraint joins two neighbours.
struct JointWorld {
    dynamics_test::Env env;
    hkpBoxShape* box = hkCreateObject<hkpBoxShape>(hkVector4(0.5f, 0.25f, 0.75f), 0.05f);
    hkpWorld* world = nullptr;
    std::vector<hkpRigidBody*> bodies;
    // Index of the first body for the next joint. Joints overlap by one body, so n calls to add
    // need n + 1 bodies.
    int next = 0;

    explicit JointWorld(int count)
    {
        world = new hkpWorld(dynamics_test::discreteInfo());
        for (int i = 0; i < count; ++i) {
            bodies.push_back(dynamics_test::addBodyAt(world, box, hkVector4(2.0f * float(i), 1.0f, 0.5f * float(i)),
                                                      hkpMotion::MOTION_DYNAMIC));
        }
    }
    ~JointWorld()
    {
        delete world;
        box->removeReference();
    }
    // Joins the next two neighbours; the world holds the data from here on.
    void add(hkpConstraintData* data)
    {
        // Takes over the caller's reference to data and needs bodies[next + 1] to exist; the index
        // is not checked here.
        hkpConstraintInstance* c = hkCreateObject<hkpConstraintInstance>(bodies[next], bodies[next + 1], data);
        next += 1;
        c->m_name = data->getType() == hkpConstraintData::CONSTRAINT_TYPE_POINTTOPATH ? "rail" : "joint";
        // next has already moved on, so the first joint gets 0x1001 with PRIORITY_PSI and the
        // second 0x1002 with PRIORITY_TOI. The values change from joint to joint, so two
        // constraints mixed up on loading would show.
        c->m_userData = 0x1000u + uint32_t(next);
        c->m_priority = next % 2 ? hkpConstraintInstance::PRIORITY_PSI : hkpConstraintInstance::PRIORITY_TOI;
        world->addConstraint(c);
        c->removeReference();
        data->removeReference();
    }
    // A chain over the next links + 1 bodies.
    void addChain(hkpConstraintChainData* data, int links)
    {
        // links has to equal the number of links in data, since a chain of n links joins n + 1
        // bodies. Afterwards next stands on the chain's last body, so a following chain would
        // share it unless the caller steps past it.
        auto* c = hkCreateObject<hkpConstraintChainInstance>(data);
        for (int i = 0; i <= links; ++i) {
            c->addEntity(bodies[next + i]);
        }
        next += links;
        world->addConstraint(c);
        c->removeReference();
        data->removeReference();
    }
};

// Saves the world as a snapshot in both formats, loads each, and compares every constraint with
// the original member by member; the loaded data rebuild a world with all of them that steps.
void expectSnapshotKeepsConstraints(JointWorld& w, const std::vector<int>& kinds)
{
    // Taken once and used for both formats; the original world is not stepped in between, so its
    // state stays comparable.
    hkpPhysicsData original;
    original.populateFromWorld(w.world);
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "xml");
        hkArray<char> bytes;
        hkArrayStreamWriter out(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
        ASSERT_TRUE(hkpRudarSnapshot::saveWorld(w.world, &out, binary));
        hkMemoryStreamReader in(bytes.begin(), bytes.getSize(), hkMemoryStreamReader::BUFFER_BORROW);
        // Owns the memory behind loaded, so it is kept until the last comparison and the rebuilt
        // world are done with it.
        hkResource* resource = nullptr;
        hkpPhysicsData* loaded = hkpRudarSnapshot::load(&in, &resource);
        ASSERT_NE(loaded, nullptr);

        // Parallel lists: sx[k] and sy[k] are the systems that hold constraints xs[k] and ys[k],
        // needed later to turn body pointers into indices.
        std::vector<const hkpConstraintInstance*> xs, ys;
        std::vector<const hkpPhysicsSystem*> sx, sy;
        for (const hkpPhysicsSystem* s : original.getPhysicsSystems()) {
            for (const hkpConstraintInstance* c : s->getConstraints()) {
                xs.push_back(c);
                sx.push_back(s);
            }
        }
        for (const hkpPhysicsSystem* s : loaded->getPhysicsSystems()) {
            for (const hkpConstraintInstance* c : s->getConstraints()) {
                ys.push_back(c);
                sy.push_back(s);
            }
        }
        // every kind saved once (the systems follow the world's islands, not the order of adding)
        std::vector<int> saved;
        for (const hkpConstraintInstance* c : xs) {
            saved.push_back(c->getData()->getType());
        }
        std::vector<int> wanted = kinds;
        // Sorting both lists compares them as multisets, so the order is free but a lost or
        // doubled kind fails.
        std::sort(saved.begin(), saved.end());
        std::sort(wanted.begin(), wanted.end());
        ASSERT_EQ(saved, wanted);
        ASSERT_EQ(ys.size(), xs.size());
        // Pairs the constraints by position, which expects loading to keep the order of systems
        // and of constraints within them.
        for (size_t k = 0; k < xs.size(); ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(ys[k]->getData()->getType(), xs[k]->getData()->getType());
            EXPECT_EQ(ys[k]->getType(), xs[k]->getType());
            // A loaded object has to carry the vtable of the running class, or virtual calls on it
            // would go astray.
            EXPECT_EQ(hkVtableOf(ys[k]), hkVtableOf(xs[k]));
            EXPECT_EQ(hkVtableOf(ys[k]->getData()), hkVtableOf(xs[k]->getData()));
            EXPECT_TRUE(ys[k]->getData()->isValid());
            // the bodies it joins, by their place in the saved systems; the bodies themselves are
            // compared by the snapshot tests and here only have to match
            Pairs pairs;
            for (int e = 0; e < 2; ++e) {
                auto* ex = static_cast<hkpRigidBody*>(e == 0 ? xs[k]->getEntityA() : xs[k]->getEntityB());
                auto* ey = static_cast<hkpRigidBody*>(e == 0 ? ys[k]->getEntityA() : ys[k]->getEntityB());
                // Addresses differ after loading, so a body is identified by its index in its
                // system: the third body there must be the third body here.
                EXPECT_EQ(sx[k]->getRigidBodies().indexOf(ex), sy[k]->getRigidBodies().indexOf(ey));
                // Listing the bodies beforehand makes the walk below stop at pointers to them.
                pairs.seen.emplace_back(ex, ey);
            }
            // A chain may join more bodies than the entities A and B handled above, so its whole
            // list is matched and recorded too before the walk.
            if (xs[k]->getType() == hkpConstraintInstance::TYPE_CHAIN) {
                const auto* cx = static_cast<const hkpConstraintChainInstance*>(xs[k]);
                const auto* cy = static_cast<const hkpConstraintChainInstance*>(ys[k]);
                ASSERT_EQ(cx->m_chainedEntities.getSize(), cy->m_chainedEntities.getSize());
                for (int e = 0; e < cx->m_chainedEntities.getSize(); ++e) {
                    auto* ex = static_cast<hkpRigidBody*>(cx->m_chainedEntities[e]);
                    auto* ey = static_cast<hkpRigidBody*>(cy->m_chainedEntities[e]);
                    EXPECT_EQ(sx[k]->getRigidBodies().indexOf(ex), sy[k]->getRigidBodies().indexOf(ey)) << e;
                    pairs.seen.emplace_back(ex, ey);
                }
            }
            const hkClass* klass = classOf(xs[k]);
            ASSERT_NE(klass, nullptr);
            compareObjects(xs[k], ys[k], *klass, pairs, klass->getName(), 0);
        }
        hkpWorld* again = loaded->createWorld(true);
        ASSERT_NE(again, nullptr);
        {
            // (let go before the loaded data are)
            hkpPhysicsData round;
            round.populateFromWorld(again);
            size_t constraints = 0;
            for (const hkpPhysicsSystem* s : round.getPhysicsSystems()) {
                constraints += size_t(s->getConstraints().getSize());
            }
            EXPECT_EQ(constraints, kinds.size());
        }
        for (int i = 0; i < 5; ++i) {
            // Five steps of 1/60 second run the loaded constraints in a live world, which equal
            // members alone would not prove to work; a complaint reported on the way shows up in
            // the check below.
            again->stepDeltaTime(1.0f / 60.0f);
        }
        // The world goes before the resource, whose objects it still uses.
        again->removeReference();
        resource->removeReference();
        // Reports gather for the life of the JointWorld, so one from setting up or from the binary
        // pass fails here too. The text is streamed only on failure, so front() is not called on
        // an empty list.
        EXPECT_TRUE(w.env.errors.reports.empty()) << w.env.errors.reports.front().text;
    }
}

hkpGenericConstraintData* genericProgram(float seed)
{
    auto* g = hkCreateObject<hkpGenericConstraintData>();
    // Seed 1 gives 0x400a and seed 2 gives 0x4014; with the scaled pivots and lower limit below,
    // the two programs in one test stay distinguishable.
    g->m_userData = 0x4000u + uint32_t(seed * 10.0f);
    hkpGenericConstraintSchemeBuilder b;
    b.begin(g);
    b.setPivotA(hkVector4(0.5f * seed, 0.125f, -0.25f));
    b.setPivotB(hkVector4(-0.375f, 0.5f, 0.25f * seed));
    b.setBasisABodyFrame();
    b.setBasisBBodyFrame();
    b.constrainAllLinear();
    b.constrainAllAngular();
    b.setAxisWorld(hkVector4(0, 1, 0), 1);
    b.setLinearLimit(1, -0.5f * seed, 0.75f);
    b.end();
    return g;
}

TEST(ConstraintSnapshot, GenericBreakableMalleableAndPathConstraintsComeBackMemberByMember)
{
    JointWorld w(5);
    w.add(genericProgram(1.0f));

    auto* breakable = hkCreateObject<hkpBreakableConstraintData>(genericProgram(2.0f));
    // The breakable data holds its own reference. The one from genericProgram has no variable to
    // release it through, so it is reached through the getter.
    breakable->getWrappedConstraintData()->removeReference();
    breakable->setThreshold(3.5f);
    breakable->setRemoveWhenBroken(true);
    breakable->setRevertBackVelocityOnBreak(true);
    breakable->m_userData = 0x77;
    w.add(breakable);

    auto* socket = hkCreateObject<hkpBallAndSocketConstraintData>();
    socket->setInBodySpace(hkVector4(0.5f, 0.25f, -0.125f), hkVector4(-0.75f, 0.5f, 0.375f));
    auto* malleable = hkCreateObject<hkpMalleableConstraintData>(socket);
    socket->removeReference();
    malleable->setStrength(0.3125f);
    w.add(malleable);

    auto* curve = hkCreateObject<hkpLinearParametricCurve>();
    for (const hkVector4& p : {hkVector4(-2, 0, 0), hkVector4(1, 0.5f, 0.25f), hkVector4(3, 1, -1)}) {
        curve->addPoint(p);
    }
    curve->setSmoothingFactor(0.15f);
    auto* path = hkCreateObject<hkpPointToPathConstraintData>();
    path->setInBodySpace(hkVector4(0, 0.5f, 0), hkVector4(0.25f, 0, 0), curve);
    curve->removeReference();
    path->setMaxFrictionForce(2.25f);
    path->setOrientationType(hkpPointToPathConstraintData::CONSTRAIN_ORIENTATION_TO_PATH);
    w.add(path);

    expectSnapshotKeepsConstraints(w, {hkpConstraintData::CONSTRAINT_TYPE_GENERIC,
                                       hkpConstraintData::CONSTRAINT_TYPE_BREAKABLE,
                                       hkpConstraintData::CONSTRAINT_TYPE_MALLEABLE,
                                       hkpConstraintData::CONSTRAINT_TYPE_POINTTOPATH});
}

// Every other kind, with motors, limits and frictions set apart from their defaults, and the
// three chains.
TEST(ConstraintSnapshot, EveryBilateralKindAndChainComesBackMemberByMember)
{
    // Twelve joints use bodies 0 to 12. The chains then take 12 to 14, 15 to 17 and 18 to 19, with
    // next moved on by one between them, so 20 bodies are just enough.
    JointWorld w(20);
    // The components differ within each pivot and between the two, so a swapped axis or body
    // becomes visible.
    const hkVector4 pa(0.5f, 0.25f, -0.125f), pb(-0.75f, 0.5f, 0.375f);
    const hkVector4 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    std::vector<int> kinds;
    // Records the kind with each joint added, so the expected list cannot fall out of step. Chains
    // go through addChain and push their kind by hand.
    auto add = [&](hkpConstraintData* d) {
        kinds.push_back(d->getType());
        w.add(d);
    };
    auto* ball = hkCreateObject<hkpBallAndSocketConstraintData>();
    ball->setInBodySpace(pa, pb);
    add(ball);
    auto* hinge = hkCreateObject<hkpHingeConstraintData>();
    hinge->setInBodySpace(pa, pb, x, y);
    add(hinge);
    auto* hingeLimits = hkCreateObject<hkpHingeLimitsData>();
    hingeLimits->setInBodySpace(x, y, y, z);
    add(hingeLimits);
    auto* limited = hkCreateObject<hkpLimitedHingeConstraintData>();
    limited->setInBodySpace(pa, pb, x, y, y, z);
    limited->setMinAngularLimit(-0.625f);
    limited->setMaxAngularLimit(1.125f);
    auto* position = hkCreateObject<hkpPositionConstraintMotor>();
    position->m_maxForce = 250.0f;
    limited->setMotor(position);
    position->removeReference();
    limited->setMotorTargetAngle(0.375f);
    add(limited);
    auto* plane = hkCreateObject<hkpPointToPlaneConstraintData>();
    plane->setInBodySpace(pa, pb, y);
    add(plane);
    auto* prismatic = hkCreateObject<hkpPrismaticConstraintData>();
    prismatic->setInBodySpace(pa, pb, x, x, y, y);
    prismatic->setMinLinearLimit(-1.5f);
    prismatic->setMaxLinearLimit(2.5f);
    auto* velocity = hkCreateObject<hkpVelocityConstraintMotor>();
    velocity->m_minForce = -75.0f;
    prismatic->setMotor(velocity);
    velocity->removeReference();
    prismatic->setMotorTargetPosition(0.75f);
    add(prismatic);
    auto* pulley = hkCreateObject<hkpPulleyConstraintData>();
    pulley->setInBodySpace(pa, pb, hkVector4(0, 5, 0), hkVector4(2, 5, 0), 1.5f);
    pulley->setRopeLength(6.25f);
    add(pulley);
    auto* ragdoll = hkCreateObject<hkpRagdollConstraintData>();
    ragdoll->setInBodySpace(pa, pb, y, y, x, x);
    ragdoll->setTwistMinAngularLimit(-0.25f);
    ragdoll->setTwistMaxAngularLimit(0.5f);
    ragdoll->setPlaneMinAngularLimit(-0.125f);
    ragdoll->setPlaneMaxAngularLimit(0.875f);
    ragdoll->setConeAngularLimit(0.625f);
    auto* spring = hkCreateObject<hkpSpringDamperConstraintMotor>(12.5f, 0.75f, 400.0f);
    ragdoll->setTwistMotor(spring);
    // The same spring serves both motors. The second time it is met, it is already listed in
    // Pairs, so the loaded side must share one motor as well, not hold two equal copies.
    ragdoll->setConeMotor(spring);
    spring->removeReference();
    add(ragdoll);
    auto* ragdollLimits = hkCreateObject<hkpRagdollLimitsData>();
    ragdollLimits->setInBodySpace(y, y, x, x);
    add(ragdollLimits);
    auto* rotational = hkCreateObject<hkpRotationalConstraintData>();
    rotational->setInBodySpace(hkQuaternion(hkVector4(0, 0.6f, 0.8f), 0.3f), hkQuaternion(hkVector4(1, 0, 0), -0.2f));
    add(rotational);
    auto* stiff = hkCreateObject<hkpStiffSpringConstraintData>();
    stiff->setInBodySpace(pa, pb, 1.875f);
    add(stiff);
    auto* wheel = hkCreateObject<hkpWheelConstraintData>();
    wheel->setInBodySpace(pa, pb, x, x, y, y);
    wheel->setSuspensionMinLimit(-0.3125f);
    wheel->setSuspensionMaxLimit(0.4375f);
    add(wheel);

    auto* springChain = hkCreateObject<hkpStiffSpringChainData>();
    springChain->addLink(pa, pb, 1.25f);
    springChain->addLink(pb, pa, 0.75f);
    springChain->m_tau = 0.5f;
    kinds.push_back(springChain->getType());
    w.addChain(springChain, 2);
    // Steps past the chain's last body, 14, so that the next chain starts on 15 and the two share
    // no body.
    w.next += 1;
    auto* ballChain = hkCreateObject<hkpBallSocketChainData>();
    ballChain->addLink(pa, pb);
    ballChain->addLink(pb, pa);
    ballChain->m_tau = 0.625f;
    kinds.push_back(ballChain->getType());
    w.addChain(ballChain, 2);
    w.next += 1;
    auto* powered = hkCreateObject<hkpPoweredChainData>();
    auto* motor = hkCreateObject<hkpPositionConstraintMotor>();
    powered->addLink(pa, pb, hkQuaternion(hkVector4(0, 1, 0), 0.25f), motor, motor, motor);
    motor->removeReference();
    powered->m_tau = 0.375f;
    kinds.push_back(powered->getType());
    w.addChain(powered, 1);
    ASSERT_LE(w.next, 20);

    expectSnapshotKeepsConstraints(w, kinds);
}

} // namespace
