// Whole scenes stepped to the bit: boxes piling onto a fixed ground, rows of touching spheres
// flying apart (their islands split), ball-socket and hinge chains hanging from fixed anchors
// with links cut during the run, and piles that fall asleep and are woken. After the steps a hash of every
// body's motion state (position, rotation, both velocities, as bits), of the islands (which
// island holds each body, at which index, awake or asleep) and of every island's agent track
// (the bodies of each entry, in track order) must be the pinned one: a change to how islands are
// split or labelled, to where a split puts the agent entries, to the order the step visits them
// in or to the solver's sums shows here.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeConstraintData.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"

using namespace dynamics_test;

namespace scene_state_hash {

struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n)
    {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h = (h ^ b[i]) * 1099511628211ull;
        }
    }
    void vec(const hkVector4& v)
    {
        float f[4] = {v(0), v(1), v(2), v(3)};
        bytes(f, sizeof(f));
    }
    void word(uint32_t v) { bytes(&v, sizeof(v)); }
};

// Where an island stands: its index among the active islands, or 0x10000 + its index among the
// inactive ones; the fixed island is 0xFFFFFFFF.
uint32_t islandPlace(const hkpWorld* world, const hkpSimulationIsland* island)
{
    for (int i = 0; i < world->m_activeSimulationIslands.getSize(); ++i) {
        if (world->m_activeSimulationIslands[i] == island) {
            return uint32_t(i);
        }
    }
    for (int i = 0; i < world->m_inactiveSimulationIslands.getSize(); ++i) {
        if (world->m_inactiveSimulationIslands[i] == island) {
            return 0x10000u + uint32_t(i);
        }
    }
    return 0xFFFFFFFFu;
}

struct Scene {
    Env env;
    hkpWorld* world;
    hkpBoxShape* box = hkCreateObject<hkpBoxShape>(hkVector4(0.5f, 0.5f, 0.5f, 0.0f), 0.05f);
    hkpBoxShape* ground = hkCreateObject<hkpBoxShape>(hkVector4(40.0f, 0.5f, 40.0f, 0.0f), 0.05f);
    hkpSphereShape* ball = hkCreateObject<hkpSphereShape>(0.5f);
    std::vector<hkpRigidBody*> bodies;
    std::vector<hkpConstraintInstance*> links;
    std::vector<BallSocketData*> linkData;
    std::vector<hkpHingeConstraintData*> hingeData;

    explicit Scene(bool deactivation)
    {
        hkpWorldCinfo info = discreteInfo();
        info.m_gravity.set(0, -9.81f, 0);
        info.m_enableDeactivation = deactivation;
        world = new hkpWorld(info);
        hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
        add(ground, hkVector4(0, -0.5f, 0), hkpMotion::MOTION_FIXED);
    }
    ~Scene()
    {
        for (hkpConstraintInstance* c : links) {
            c->removeReference();
        }
        delete world;
        for (BallSocketData* d : linkData) {
            delete d;
        }
        for (hkpHingeConstraintData* d : hingeData) {
            d->removeReference();
        }
        box->removeReference();
        ground->removeReference();
        ball->removeReference();
    }
    hkpRigidBody* add(const hkpShape* shape, const hkVector4& at, int motionType = hkpMotion::MOTION_DYNAMIC,
                      const hkVector4& velocity = hkVector4(0, 0, 0))
    {
        hkpRigidBodyCinfo bi;
        bi.m_shape = shape;
        bi.m_motionType = int8_t(motionType);
        bi.m_position = at;
        bi.m_linearVelocity = velocity;
        bi.m_mass = motionType == hkpMotion::MOTION_FIXED ? 0.0f : 1.0f;
        hkpRigidBody* b = hkCreateObject<hkpRigidBody>(bi);
        world->addEntity(b);
        b->removeReference();
        bodies.push_back(b);
        return b;
    }
    void pile(float x, float z, int height, float twist)
    {
        for (int k = 0; k < height; ++k) {
            add(box, hkVector4(x + twist * float(k), 0.5f + 1.02f * float(k), z));
        }
    }
    // Touching spheres along x, each moving away from the row's middle.
    void row(float z, int count, float speed)
    {
        for (int k = 0; k < count; ++k) {
            const float off = float(k) - 0.5f * float(count - 1);
            add(ball, hkVector4(off * 1.0f, 3.0f, z), hkpMotion::MOTION_DYNAMIC, hkVector4(off * speed, 2.0f, 0));
        }
    }
    // A chain of spheres hung from a fixed anchor by ball sockets, swinging.
    void chain(float x, float z, int count)
    {
        hkpRigidBody* prev = add(ball, hkVector4(x, 12.0f, z), hkpMotion::MOTION_FIXED);
        for (int k = 1; k <= count; ++k) {
            hkpRigidBody* b = add(ball, hkVector4(x + 1.1f * float(k), 12.0f, z));
            auto* d = new BallSocketData(hkVector4(0.55f, 0, 0), hkVector4(-0.55f, 0, 0));
            linkData.push_back(d);
            auto* c = hkCreateObject<hkpConstraintInstance>(prev, b, d);
            world->addConstraint(c);
            links.push_back(c);
            prev = b;
        }
    }
    // A chain of boxes hung from a fixed anchor by hinges about z, the first box pushed sideways.
    void hingeChain(float x, float z, int count)
    {
        hkpRigidBody* prev = add(box, hkVector4(x, 14.0f, z), hkpMotion::MOTION_FIXED);
        for (int k = 1; k <= count; ++k) {
            hkpRigidBody* b = add(box, hkVector4(x + 1.2f * float(k), 14.0f, z), hkpMotion::MOTION_DYNAMIC,
                                  k == 1 ? hkVector4(0, 0, 1.5f) : hkVector4(0, 0, 0));
            auto* d = hkCreateObject<hkpHingeConstraintData>();
            d->setInBodySpace(hkVector4(0.6f, 0, 0), hkVector4(-0.6f, 0, 0), hkVector4(0, 0, 1), hkVector4(0, 0, 1));
            hingeData.push_back(d);
            auto* c = hkCreateObject<hkpConstraintInstance>(prev, b, d);
            world->addConstraint(c);
            links.push_back(c);
            prev = b;
        }
    }
    void cut(int link)
    {
        world->removeConstraint(links[size_t(link)]);
    }
    void step(int n)
    {
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
        }
    }
    uint64_t hash() const
    {
        Fnv f;
        for (const hkpRigidBody* b : bodies) {
            f.vec(b->getPosition());
            f.vec(b->getRotation().m_vec);
            f.vec(b->getLinearVelocity());
            f.vec(b->getAngularVelocity());
            const hkpSimulationIsland* island = b->getSimulationIsland();
            f.word(islandPlace(world, island));
            f.word(island ? uint32_t(island->getEntityIndex(b)) : 0xFFFFFFFFu);
            f.word(island && island->isActive() ? 1u : 0u);
        }
        f.word(uint32_t(world->m_activeSimulationIslands.getSize()));
        f.word(uint32_t(world->m_inactiveSimulationIslands.getSize()));
        // Each island's agent entries in track order, by the bodies they join.
        std::map<const hkpCollidable*, uint32_t> bodyOf;
        for (size_t i = 0; i < bodies.size(); ++i) {
            bodyOf[bodies[i]->getCollidable()] = uint32_t(i);
        }
        auto track = [&](const hkpSimulationIsland* island) {
            const hkpAgentNnTrack& t = island->m_agentTrack;
            f.word(uint32_t(t.getNumEntries()));
            for (int i = 0; i < t.getNumEntries(); ++i) {
                const hkpAgentNnEntry* e = t.getEntry(i);
                for (const hkpLinkedCollidable* c : e->m_collidable) {
                    const auto found = bodyOf.find(c);
                    f.word(found == bodyOf.end() ? 0xFFFFFFFFu : found->second);
                }
            }
        };
        for (const hkpSimulationIsland* island : world->m_activeSimulationIslands) {
            track(island);
        }
        for (const hkpSimulationIsland* island : world->m_inactiveSimulationIslands) {
            track(island);
        }
        track(world->getFixedIsland());
        return f.h;
    }
};

struct Case {
    const char* name;
    bool deactivation;
    void (*build)(Scene&);
    int activeIslands, inactiveIslands; // the split and the sleep the scene is built to show
    uint64_t expected;
};

void pilesAndRows(Scene& s)
{
    for (int p = 0; p < 6; ++p) {
        s.pile(-12.0f + 4.0f * float(p), -6.0f, 2 + p % 4, 0.03f * float(p));
    }
    for (int r = 0; r < 3; ++r) {
        s.row(4.0f + 3.0f * float(r), 5 + 2 * r, 1.5f + float(r));
    }
    s.step(150);
}

void chainsCut(Scene& s)
{
    for (int c = 0; c < 3; ++c) {
        s.chain(-10.0f + 8.0f * float(c), 10.0f, 6);
    }
    s.pile(0.0f, -10.0f, 4, 0.05f);
    s.step(40);
    s.cut(2);  // the first chain falls apart into a hanging part and a falling one
    s.cut(10); // the second, near its end
    s.step(40);
    s.cut(15); // the third
    s.step(60);
}

void hingedChains(Scene& s)
{
    s.hingeChain(-6.0f, 0.0f, 5);
    s.hingeChain(6.0f, 3.0f, 7);
    s.pile(0.0f, -8.0f, 3, 0.04f);
    s.step(90);
    s.cut(3); // the first chain loses its last two boxes
    s.step(60);
}

// Twelve touching spheres resting in a row on the ground; the last one rolls away, so a split
// leaves most of the island in place and takes out the few entries of the one that left.
void oneLeavesARow(Scene& s)
{
    for (int k = 0; k < 12; ++k) {
        s.add(s.ball, hkVector4(-6.0f + 1.0f * float(k), 0.5f, 8.0f), hkpMotion::MOTION_DYNAMIC,
              k == 11 ? hkVector4(3.0f, 0, 0) : hkVector4(0, 0, 0));
    }
    s.pile(0.0f, -8.0f, 3, 0.02f);
    s.step(60);
}

void sleepAndWake(Scene& s)
{
    for (int p = 0; p < 4; ++p) {
        s.pile(-6.0f + 4.0f * float(p), 0.0f, 3, 0.0f);
    }
    s.step(240);
    // A box dropped onto one pile wakes it; the others sleep on.
    s.add(s.box, hkVector4(-2.0f, 6.0f, 0.0f));
    s.step(60);
}

TEST(SceneStateHash, StepsGiveThePinnedStatesAndIslands)
{
    const Case cases[] = {
        {"piles and rows flying apart", false, pilesAndRows, 27, 0, 0xb368974e3156a7cdull},
        {"chains cut while swinging", false, chainsCut, 7, 0, 0xf8528c0c0c86f230ull},
        {"hinged chains swinging, one cut", false, hingedChains, 4, 0, 0x199e6be5e87353d0ull},
        {"piles asleep and one woken", true, sleepAndWake, 1, 3, 0x64709b210fd2c7e0ull},
        {"one sphere leaving a row", false, oneLeavesARow, 3, 0, 0xa826ebee52310619ull},
    };
    for (const Case& c : cases) {
        uint64_t first = 0;
        for (int run = 0; run < 2; ++run) {
            Scene s(c.deactivation);
            c.build(s);
            const uint64_t h = s.hash();
            if (run == 0) {
                first = h;
                EXPECT_EQ(s.world->m_activeSimulationIslands.getSize(), c.activeIslands) << c.name;
                EXPECT_EQ(s.world->m_inactiveSimulationIslands.getSize(), c.inactiveIslands) << c.name;
            } else {
                EXPECT_EQ(h, first) << c.name << ": a second run differs";
            }
        }
        EXPECT_EQ(first, c.expected) << c.name;
    }
}

// One island of 120 sphere chains (1 to 12 long, some hung from fixed spheres) whose agents were
// added chain after chain link by link, so its track interleaves the chains, is split back into
// its chains: which island holds each body, at which index, and each island's entries in track
// order must be the pinned ones.
TEST(SceneStateHash, ASplitOfInterleavedChainsGivesThePinnedIslandsAndTracks)
{
    Scene s(false);
    constexpr int kChains = 120;
    std::vector<std::vector<hkpRigidBody*>> chains(kChains);
    for (int c = 0; c < kChains; ++c) {
        const int length = 1 + (c * 7) % 12;
        for (int k = 0; k < length; ++k) {
            chains[size_t(c)].push_back(
                s.add(s.ball, hkVector4(3.0f * float(k), 40.0f + 3.0f * float(c % 20), 3.0f * float(c / 20))));
        }
    }
    std::vector<hkpRigidBody*> anchors;
    for (int a = 0; a < 10; ++a) {
        anchors.push_back(s.add(s.ball, hkVector4(3.0f * float(a), 200.0f, 0.0f), hkpMotion::MOTION_FIXED));
    }
    hkpWorld* w = s.world;
    hkpSimulationIsland* island = chains[0][0]->getSimulationIsland();
    for (int c = 1; c < kChains; ++c) {
        island = hkpWorldOps::mergeIslands(w, island, chains[size_t(c)][0]->getSimulationIsland());
    }
    for (int k = 1; k < 12; ++k) {
        for (int c = 0; c < kChains; ++c) {
            const std::vector<hkpRigidBody*>& chain = chains[size_t(c)];
            if (k < int(chain.size())) {
                hkpWorldOps::addAgent(&chain[size_t(k - 1)]->m_collidable, &chain[size_t(k)]->m_collidable,
                                      *w->m_collisionInput);
            }
            if (k == 1 && c % 12 == 0) { // the fixed sphere first: the entry's island is its second body's
                hkpWorldOps::addAgent(&anchors[size_t(c / 12)]->m_collidable, &chain.back()->m_collidable,
                                      *w->m_collisionInput);
            }
        }
    }
    island = chains[0][0]->getSimulationIsland();
    ASSERT_EQ(w->m_activeSimulationIslands.getSize(), 1);
    island->m_splitCheckRequested = 1;
    hkpWorldOps::splitIslandAndSetState(w, island);
    EXPECT_EQ(w->m_activeSimulationIslands.getSize(), kChains);
    EXPECT_EQ(s.hash(), 0xbaf38b3ac32ae118ull);
}

} // namespace scene_state_hash
