// Random request sequences issued once directly and once from a callback of a locked world (where
// every request on a body in that world is queued and replayed when the lock is released) end in
// the same world; and every reference count returns to its start once everything is removed.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "physics/collide/broadphase/hkpBroadPhase.h"
#include "physics/dynamics/DynamicsTestSupport.h"

using namespace dynamics_test;

namespace {

constexpr int kBodies = 24;
// Joints between fixed pairs of bodies (i and i + 5), added and removed by the scripts.
constexpr int kJoints = 8;

struct Request {
    enum Kind {
        ADD,
        REMOVE,
        ADD_BATCH,
        REMOVE_BATCH,
        VELOCITY,
        IMPULSE,
        POINT_IMPULSE,
        TELEPORT,
        SHAPE,
        RECOLLIDE,
        ADD_CONSTRAINT,
        REMOVE_CONSTRAINT,
        NUM_KINDS
    } kind;
    std::vector<int> bodies;
    hkVector4 v;
    int shape;
};

std::vector<Request> makeScript(uint32_t seed, int length)
{
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    std::vector<Request> script;
    for (int i = 0; i < length; ++i) {
        Request r;
        r.kind = Request::Kind(pick(Request::NUM_KINDS));
        const bool many = r.kind == Request::ADD_BATCH || r.kind == Request::REMOVE_BATCH || r.kind == Request::RECOLLIDE;
        const int n = many ? 1 + pick(5) : 1;
        for (int k = 0; k < n; ++k) {
            r.bodies.push_back(pick(kBodies));
        }
        // Teleports land on a small grid so that bodies overlap now and then.
        r.v.set(float(pick(6)) * 0.8f, float(pick(3)) * 0.8f, uni(-0.1f, 0.1f), 0.7f);
        if (r.kind != Request::TELEPORT) {
            r.v.set(uni(-3, 3), uni(-3, 3), uni(-3, 3), uni(-1, 1));
        }
        r.shape = pick(2);
        if (r.kind == Request::RECOLLIDE) {
            // Broadphase and/or narrow phase again. Reintegration is left out: teleports are not
            // deferred, so rewriting transforms from the sweep would see them in another order.
            r.shape = 2 * (1 + pick(3));
        }
        script.push_back(r);
    }
    return script;
}

struct Scene {
    hkpWorld* world;
    std::vector<hkpRigidBody*> bodies;
    hkpShape* shapes[2];
    hkpRigidBody* sentinel;
    BallSocketData* data;
    std::vector<hkpConstraintInstance*> joints;

    explicit Scene(hkpShape* small, hkpShape* big)
    {
        shapes[0] = small;
        shapes[1] = big;
        world = new hkpWorld(discreteInfo());
        for (int i = 0; i < kBodies; ++i) {
            hkpRigidBodyCinfo info;
            info.m_shape = small;
            info.m_motionType = int8_t(i % 6 == 0 ? hkpMotion::MOTION_KEYFRAMED : hkpMotion::MOTION_DYNAMIC);
            info.m_position.set(float(i % 6) * 0.8f, float(i / 6) * 0.8f, 0, 0);
            bodies.push_back(hkCreateObject<hkpRigidBody>(info));
        }
        hkpRigidBodyCinfo s;
        s.m_shape = small;
        s.m_position.set(200, 200, 200, 0);
        sentinel = hkCreateObject<hkpRigidBody>(s);
        data = hkCreateObject<BallSocketData>(hkVector4(0.4f, 0, 0), hkVector4(-0.4f, 0, 0));
        for (int j = 0; j < kJoints; ++j) {
            joints.push_back(hkCreateObject<hkpConstraintInstance>(bodies[size_t(j)], bodies[size_t(j + 5)], data));
        }
    }
    ~Scene()
    {
        delete world;
        for (hkpConstraintInstance* c : joints) {
            EXPECT_EQ(c->getReferenceCount(), 1);
            EXPECT_EQ(c->m_owner, nullptr);
            c->removeReference();
        }
        EXPECT_EQ(data->getReferenceCount(), 1);
        data->removeReference();
        for (hkpRigidBody* b : bodies) {
            EXPECT_EQ(b->getReferenceCount(), 1);
            b->removeReference();
        }
        EXPECT_EQ(sentinel->getReferenceCount(), 1);
        sentinel->removeReference();
    }

    void run(const Request& r)
    {
        std::vector<hkpEntity*> es;
        for (int i : r.bodies) {
            es.push_back(bodies[size_t(i)]);
        }
        hkpRigidBody* b = bodies[size_t(r.bodies[0])];
        switch (r.kind) {
        case Request::ADD:
            world->addEntity(b);
            break;
        case Request::REMOVE:
            world->removeEntity(b);
            break;
        case Request::ADD_BATCH:
            world->addEntityBatch(es.data(), int(es.size()));
            break;
        case Request::REMOVE_BATCH:
            world->removeEntityBatch(es.data(), int(es.size()));
            break;
        case Request::VELOCITY:
            b->setLinearVelocity(r.v);
            break;
        case Request::IMPULSE:
            b->applyLinearImpulse(r.v);
            break;
        case Request::POINT_IMPULSE:
            b->applyPointImpulseAsCriticalOperation(r.v, b->getPosition());
            break;
        case Request::TELEPORT:
            b->setPosition(r.v);
            break;
        case Request::SHAPE:
            b->setShape(shapes[r.shape]);
            break;
        case Request::RECOLLIDE:
            if (!world->areCriticalOperationsLocked()) {
                // Called directly, entities outside the world are reported and skipped; leave
                // them out so that the direct run reports nothing.
                std::vector<hkpEntity*> here;
                for (hkpEntity* e : es) {
                    if (e->m_world == world) {
                        here.push_back(e);
                    }
                }
                es = here;
            }
            world->reintegrateAndRecollideEntities(es.data(), int(es.size()), r.shape);
            break;
        case Request::ADD_CONSTRAINT:
        case Request::REMOVE_CONSTRAINT: {
            hkpConstraintInstance* c = joints[size_t(r.bodies[0] % kJoints)];
            if (!world->areCriticalOperationsLocked()) {
                // Called directly, a joint already in the world or with an entity outside it is
                // reported and refused; leave those out so that the direct run reports nothing.
                const bool canAdd = !c->m_owner && c->getEntityA()->m_world == world &&
                                    c->getEntityB()->m_world == world;
                if (r.kind == Request::ADD_CONSTRAINT ? !canAdd : !c->m_owner) {
                    break;
                }
            }
            if (r.kind == Request::ADD_CONSTRAINT) {
                world->addConstraint(c);
            } else {
                world->removeConstraint(c);
            }
            break;
        }
        case Request::NUM_KINDS:
            break;
        }
    }

    // What must agree: membership, state, agents, and islands once the split pass has run.
    struct Picture {
        std::vector<int> inWorld;
        std::vector<std::vector<float>> state;
        std::vector<const hkpShape*> shapes;
        std::set<std::pair<int, int>> agents;
        std::set<std::set<int>> islands;
        std::vector<int> jointsInWorld;
        int broadphaseObjects;
    };
    Picture picture()
    {
        hkpWorldOps::splitRequestedIslands(world);
        Picture p;
        std::map<const hkpEntity*, int> index;
        for (int i = 0; i < kBodies; ++i) {
            hkpRigidBody* b = bodies[size_t(i)];
            index[b] = i;
            p.inWorld.push_back(b->m_world == world);
            const hkpMotion* m = b->getMotion();
            std::vector<float> s;
            for (int k = 0; k < 4; ++k) {
                s.push_back(m->getPosition().v[k]);
                s.push_back(m->getLinearVelocity().v[k]);
                s.push_back(m->getAngularVelocity().v[k]);
            }
            s.push_back(m->m_motionState.m_objectRadius);
            p.state.push_back(s);
            p.shapes.push_back(b->getShape());
        }
        for (int i = 0; i < kBodies; ++i) {
            for (const auto& ce : bodies[size_t(i)]->m_collidable.m_collisionEntries) {
                const int j = index.at(static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(ce.m_partner)));
                p.agents.insert({std::min(i, j), std::max(i, j)});
            }
        }
        for (hkpSimulationIsland* island : world->m_activeSimulationIslands) {
            std::set<int> members;
            for (hkpEntity* e : island->m_entities) {
                if (e != sentinel) {
                    members.insert(index.at(e));
                }
            }
            p.islands.insert(members);
        }
        for (hkpConstraintInstance* c : joints) {
            p.jointsInWorld.push_back(c->m_owner != nullptr);
            if (c->m_owner) {
                // The joint sits in the island of its two bodies.
                EXPECT_EQ(c->m_owner, c->getEntityA()->m_simulationIsland);
                EXPECT_EQ(c->m_owner, c->getEntityB()->m_simulationIsland);
            }
        }
        p.broadphaseObjects = world->m_broadPhase->getObjectCount();
        return p;
    }
};

// Issues the whole script from inside the sentinel's added callback, where the world is locked.
struct IssueFromCallback : hkpEntityListener {
    Scene* scene;
    const std::vector<Request>* script;
    int issued = 0;
    void onEntityAdded(hkpEntity* e) override
    {
        if (e != scene->sentinel || issued) {
            return;
        }
        EXPECT_TRUE(scene->world->areCriticalOperationsLocked());
        for (const Request& r : *script) {
            scene->run(r);
            ++issued;
        }
    }
};

TEST(DeferredRequests, DirectAndDeferredSequencesEndInTheSameWorld)
{
    int jointsLeftIn = 0;
    for (uint32_t seed : {3u, 99u, 4242u}) {
        SCOPED_TRACE(seed);
        Env env;
        hkpSphereShape* small = hkCreateObject<hkpSphereShape>(0.45f);
        hkpSphereShape* big = hkCreateObject<hkpSphereShape>(1.2f);
        const std::vector<Request> script = makeScript(seed, 300);
        {
            Scene direct(small, big);
            Scene deferred(small, big);
            direct.world->addEntity(direct.sentinel);
            for (const Request& r : script) {
                direct.run(r);
            }
            IssueFromCallback issuer;
            issuer.scene = &deferred;
            issuer.script = &script;
            deferred.world->addEntityListener(&issuer);
            deferred.world->addEntity(deferred.sentinel);
            EXPECT_EQ(issuer.issued, int(script.size()));
            EXPECT_EQ(deferred.world->m_pendingOperationsCount, 0);
            deferred.world->removeEntityListener(&issuer);

            const Scene::Picture a = direct.picture();
            const Scene::Picture b = deferred.picture();
            EXPECT_EQ(a.inWorld, b.inWorld);
            EXPECT_EQ(a.state, b.state);
            EXPECT_EQ(a.shapes, b.shapes);
            EXPECT_EQ(a.agents, b.agents);
            EXPECT_EQ(a.islands, b.islands);
            EXPECT_EQ(a.jointsInWorld, b.jointsInWorld);
            for (int in : a.jointsInWorld) {
                jointsLeftIn += in;
            }
            EXPECT_EQ(a.broadphaseObjects, b.broadphaseObjects);
            EXPECT_GT(a.agents.size() + a.islands.size(), 0u);
            // The worlds hold one reference on each body in them and on each joint in them, and
            // every joint one on each of its bodies; everything else was released.
            for (Scene* s : {&direct, &deferred}) {
                for (int i = 0; i < kBodies; ++i) {
                    hkpRigidBody* body = s->bodies[size_t(i)];
                    const int joined = (i < kJoints) + (i >= 5 && i - 5 < kJoints);
                    EXPECT_EQ(body->getReferenceCount(), (body->m_world ? 2 : 1) + joined);
                }
                for (hkpConstraintInstance* c : s->joints) {
                    EXPECT_EQ(c->getReferenceCount(), c->m_owner ? 2 : 1);
                }
            }
        }
        EXPECT_EQ(small->getReferenceCount(), 1);
        EXPECT_EQ(big->getReferenceCount(), 1);
        small->removeReference();
        big->removeReference();
    }
    // The scripts do leave joints in their worlds (the comparison covers them).
    EXPECT_GT(jointsLeftIn, 0);
}

} // namespace
