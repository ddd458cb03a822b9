// The decisive test of the island bookkeeping: random adds and removes of fixed, keyframed and
// dynamic bodies, agents joined and dropped through the agent track, stand-in constraints,
// merges, split passes and activation changes, each followed by a full check against a
// union-find model of what connects the bodies.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "physics/dynamics/DynamicsTestSupport.h"

using namespace dynamics_test;

namespace {

// The reference model of connectivity, kept apart from the engine's own hkUnionFind so that a
// mistake there cannot hide itself. It has no ranks, as the sets stay small.
struct ModelUnionFind {
    std::vector<int> parent;
    explicit ModelUnionFind(int n) : parent(size_t(n))
    {
        for (int i = 0; i < n; ++i) parent[size_t(i)] = i;
    }
    int find(int i)
    {
        while (parent[size_t(i)] != i) {
            // Path halving: each visited node is hung on its grandparent. With parents {1, 2, 2},
            // find(0) sets parent[0] to 2 and returns 2 after one round.
            parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
            i = parent[size_t(i)];
        }
        return i;
    }
    // Hangs a's root under b's root. When both are already in one set this writes a root onto
    // itself and changes nothing.
    void unite(int a, int b) { parent[size_t(find(a))] = find(b); }
};

// Performs random operations on a world and records in parallel what should be connected. Bodies
// are named by their index in bodies, which never shrinks, so indices in pairs, constraints and
// indexOf stay valid after a body leaves the world. Every change to the world must be mirrored in
// these members before check() runs.
struct Harness {
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world = new hkpWorld(discreteInfo());
    std::mt19937 rng;
    std::vector<hkpRigidBody*> bodies; // our own reference on each
    std::vector<bool> inWorld;
    // Keys are stored with the smaller index first, and a pair of bodies has at most one agent.
    std::set<std::pair<int, int>> pairs;
    struct Con {
        // Held in a vector and not a set, because the same two bodies may be joined by several
        // constraints at once.
        int a, b;
        hkpConstraintInstance* instance;
    };
    std::vector<Con> constraints;
    // Leads from an entity found in an island back to its model index. The world's own fixed body
    // has no entry here, so lookups are limited to the active and inactive islands, where it does
    // not appear.
    std::map<const hkpEntity*, int> indexOf;

    explicit Harness(uint32_t seed) : rng(seed) {}
    ~Harness()
    {
        // Deleted with bodies possibly still inside. After that each body must be down to the
        // harness's one reference, and the shape to one once the bodies are released.
        delete world;
        for (hkpRigidBody* b : bodies) {
            EXPECT_EQ(b->getReferenceCount(), 1);
            b->removeReference();
        }
        EXPECT_EQ(shape->getReferenceCount(), 1);
        shape->removeReference();
    }

    // The distribution includes both ends, hence n - 1. n must be at least 1, which is why callers
    // return early on an empty list.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    bool fixedAt(int i) const { return bodies[size_t(i)]->isFixed(); }
    std::vector<int> present() const
    {
        std::vector<int> v;
        for (size_t i = 0; i < bodies.size(); ++i) {
            if (inWorld[i]) v.push_back(int(i));
        }
        return v;
    }

    void addBodyOp()
    {
        const int r = pick(100);
        // 15 in 100 are fixed, 15 keyframed and 70 dynamic.
        const int type = r < 15 ? hkpMotion::MOTION_FIXED : r < 30 ? hkpMotion::MOTION_KEYFRAMED : hkpMotion::MOTION_DYNAMIC;
        hkpRigidBody* b = makeBody(shape, type);
        indexOf[b] = int(bodies.size());
        bodies.push_back(b);
        inWorld.push_back(true);
        // pick(3) is non-zero for two values out of three, so a third of the bodies are added
        // without asking for activation.
        world->addEntity(b, pick(3) ? HK_ENTITY_ACTIVATION_DO_ACTIVATE : HK_ENTITY_ACTIVATION_DO_NOT_ACTIVATE);
    }

    void removeBodyOp()
    {
        std::vector<int> p = present();
        if (p.empty()) return;
        const int i = p[size_t(pick(int(p.size())))];
        // Constraints are taken out explicitly before the body goes. After an erase k stays put,
        // because the next element has moved into its place.
        for (size_t k = 0; k < constraints.size();) {
            if (constraints[k].a == i || constraints[k].b == i) {
                removeStandInConstraint(constraints[k].instance);
                constraints.erase(constraints.begin() + long(k));
            } else {
                ++k;
            }
        }
        // Erased from the model alone: removeEntity is expected to drop the body's agents itself,
        // and check() finds out by comparing degrees and agent totals.
        for (auto it = pairs.begin(); it != pairs.end();) {
            it = (it->first == i || it->second == i) ? pairs.erase(it) : std::next(it);
        }
        ASSERT_TRUE(world->removeEntity(bodies[size_t(i)]));
        inWorld[size_t(i)] = false;
    }

    // Draws with replacement, so it can pick one body twice. It then returns false, as it does for
    // two fixed bodies, and the caller skips its operation for that step. The outputs are
    // meaningful only when it returns true.
    bool pickTwo(int& a, int& b)
    {
        std::vector<int> p = present();
        if (p.size() < 2) return false;
        a = p[size_t(pick(int(p.size())))];
        b = p[size_t(pick(int(p.size())))];
        return a != b && !(fixedAt(a) && fixedAt(b));
    }

    void addPairOp()
    {
        int a, b;
        if (!pickTwo(a, b)) return;
        // Bodies 7 and 3 give the key (3, 7), whichever was drawn first.
        const std::pair<int, int> key(std::min(a, b), std::max(a, b));
        if (pairs.count(key)) return;
        ASSERT_NE(addPair(world, bodies[size_t(a)], bodies[size_t(b)]), nullptr);
        pairs.insert(key);
    }

    void removePairOp()
    {
        if (pairs.empty()) return;
        auto it = pairs.begin();
        std::advance(it, pick(int(pairs.size())));
        // The harness keeps no entry pointers and finds the agent through the two collidables each
        // time, which also exercises the lookup.
        hkpAgentNnEntry* e =
            hkAgentNnMachine::findAgent(bodies[size_t(it->first)]->m_collidable, bodies[size_t(it->second)]->m_collidable);
        ASSERT_NE(e, nullptr);
        hkpWorldOps::removeAgent(e);
        pairs.erase(it);
    }

    void addConstraintOp()
    {
        int a, b;
        if (!pickTwo(a, b)) return;
        constraints.push_back({a, b, addStandInConstraint(world, bodies[size_t(a)], bodies[size_t(b)])});
    }

    void removeConstraintOp()
    {
        if (constraints.empty()) return;
        const int k = pick(int(constraints.size()));
        removeStandInConstraint(constraints[size_t(k)].instance);
        constraints.erase(constraints.begin() + k);
    }

    void mergeOp()
    {
        int a, b;
        if (!pickTwo(a, b) || fixedAt(a) || fixedAt(b)) return;
        // The two bodies may already share an island, so this is also called with the same island
        // on both sides. The model gains no link, so until a split pass an island may hold more
        // than one component.
        hkpSimulationIsland* survivor = hkpWorldOps::mergeIslands(world, bodies[size_t(a)]->m_simulationIsland,
                                                                  bodies[size_t(b)]->m_simulationIsland);
        // Nothing holds these two together: this is what a joining object leaves behind when it
        // goes, and its removal asks for the split check.
        survivor->m_splitCheckRequested = 1;
    }

    void activationOp()
    {
        std::vector<int> p = present();
        if (p.empty()) return;
        hkpRigidBody* b = bodies[size_t(p[size_t(pick(int(p.size())))])];
        if (pick(2)) {
            b->activate();
        } else {
            b->requestDeactivation();
        }
        // Half the time the change is left pending, so check() also sees islands whose mark and
        // array disagree.
        if (pick(2)) {
            hkpWorldOps::cleanupDirtyIslands(world);
        }
    }

    // Everything the bookkeeping promises, against the model.
    void check(bool afterSplitPass)
    {
        const int n = int(bodies.size());
        ModelUnionFind uf(n);
        for (const auto& pr : pairs) {
            // A fixed body does not connect its partners: with body 0 fixed, the pairs (0, 1) and
            // (0, 2) leave 1 and 2 in separate components.
            if (!fixedAt(pr.first) && !fixedAt(pr.second)) uf.unite(pr.first, pr.second);
        }
        for (const Con& c : constraints) {
            if (!fixedAt(c.a) && !fixedAt(c.b)) uf.unite(c.a, c.b);
        }
        int movable = 0, fixedCount = 0;
        // Unlike the union-find, this counts pairs with fixed bodies too, since an agent is listed
        // on both of its collidables.
        std::vector<int> degree(size_t(n), 0);
        for (const auto& pr : pairs) {
            ++degree[size_t(pr.first)];
            ++degree[size_t(pr.second)];
        }
        std::map<int, const hkpSimulationIsland*> islandOfComponent;
        for (int i = 0; i < n; ++i) {
            hkpRigidBody* e = bodies[size_t(i)];
            if (!inWorld[size_t(i)]) {
                ASSERT_EQ(e->m_world, nullptr);
                ASSERT_EQ(e->m_simulationIsland, nullptr);
                // A body outside the world carries 0xFFFF as its index, with no island and no
                // collision entries left.
                ASSERT_EQ(e->m_storageIndex, 0xFFFF);
                ASSERT_EQ(e->m_collidable.m_collisionEntries.getSize(), 0);
                continue;
            }
            ASSERT_EQ(e->m_world, world);
            hkpSimulationIsland* isl = e->m_simulationIsland;
            ASSERT_NE(isl, nullptr);
            ASSERT_LT(int(e->m_storageIndex), isl->m_entities.getSize());
            ASSERT_EQ(isl->m_entities[e->m_storageIndex], e);
            ASSERT_EQ(e->m_collidable.m_collisionEntries.getSize(), degree[size_t(i)]);
            if (e->isFixed()) {
                ASSERT_EQ(isl, world->m_fixedIsland);
                ++fixedCount;
                continue;
            }
            ++movable;
            ASSERT_NE(isl, world->m_fixedIsland);
            const hkArray<hkpSimulationIsland*>& arr =
                isl->m_isInActiveIslandsArray ? world->m_activeSimulationIslands : world->m_inactiveSimulationIslands;
            ASSERT_LT(int(isl->m_storageIndex), arr.getSize());
            ASSERT_EQ(arr[isl->m_storageIndex], isl);
            // Bodies of one connected component share an island.
            const int root = uf.find(i);
            auto found = islandOfComponent.find(root);
            if (found == islandOfComponent.end()) {
                // The first body met of a component sets the island that the rest must share.
                islandOfComponent[root] = isl;
            } else {
                ASSERT_EQ(found->second, isl) << "body " << i << " left its component's island";
            }
        }
        // The extra one is the world's own fixed body, which the harness does not track.
        ASSERT_EQ(world->m_fixedIsland->m_entities.getSize(), fixedCount + 1);

        int inIslands = 0, agents = 0;
        for (int which = 0; which < 2; ++which) {
            const hkArray<hkpSimulationIsland*>& arr =
                which == 0 ? world->m_activeSimulationIslands : world->m_inactiveSimulationIslands;
            for (int k = 0; k < arr.getSize(); ++k) {
                const hkpSimulationIsland* isl = arr[k];
                ASSERT_EQ(isl->m_storageIndex, k);
                ASSERT_EQ(int(isl->m_isInActiveIslandsArray), which == 0 ? 1 : 0);
                ASSERT_GT(isl->m_entities.getSize(), 0);
                inIslands += isl->m_entities.getSize();
                // A mark that differs from the array means a move is still due, and the dirty list
                // is what brings it about. The reverse is not demanded: a listed island may
                // already agree with its mark.
                if (isl->m_activeMark != isl->m_isInActiveIslandsArray) {
                    ASSERT_NE(isl->m_dirtyListIndex, hkpSimulationIsland::NO_INDEX);
                }
                if (isl->m_dirtyListIndex != hkpSimulationIsland::NO_INDEX) {
                    ASSERT_LT(int(isl->m_dirtyListIndex), world->m_dirtySimulationIslands.getSize());
                    ASSERT_EQ(world->m_dirtySimulationIslands[isl->m_dirtyListIndex], isl);
                }
                int constraintsHere = 0;
                std::set<int> components;
                for (hkpEntity* e : isl->m_entities) {
                    // Counting master records alone counts a constraint once, though it is known
                    // to two entities.
                    constraintsHere += e->m_constraintsMaster.getSize();
                    for (const hkpConstraintInternal& r : e->m_constraintsMaster) {
                        ASSERT_EQ(r.m_constraint->m_owner, isl);
                        // The constraint points at its record inside the master's array, so that
                        // pointer must be renewed whenever the array grows or its elements move.
                        ASSERT_EQ(r.m_constraint->m_internal, &r);
                        ASSERT_EQ(r.getSlaveEntity()->m_constraintsSlave[r.m_slaveIndex], r.m_constraint);
                    }
                    components.insert(uf.find(indexOf[e]));
                }
                ASSERT_EQ(isl->m_numConstraints, constraintsHere);
                // Earlier the check made sure that no component is spread over several islands;
                // this adds that an active island holds just one, so after a split pass the two
                // match exactly. Inactive islands are exempt.
                if (afterSplitPass && which == 0) {
                    ASSERT_EQ(components.size(), 1u) << "an active island holds separate components after a split";
                }
                const hkpAgentNnTrack& track = isl->m_agentTrack;
                // the track's record of each slot names the slot's entry's collidables, in order
                ASSERT_EQ(track.m_slotCollidables.getSize(), track.getNumEntries());
                for (int t = 0; t < track.getNumEntries(); ++t) {
                    hkpAgentNnEntry* entry = track.getEntry(t);
                    ASSERT_EQ(track.m_slotCollidables[t].m_collidable[0], entry->m_collidable[0]) << "slot " << t;
                    ASSERT_EQ(track.m_slotCollidables[t].m_collidable[1], entry->m_collidable[1]) << "slot " << t;
                    for (int side = 0; side < 2; ++side) {
                        // The entry stores its position in each collidable's list, so removing an
                        // element from such a list must update the entry of whichever element
                        // takes its place.
                        const auto& ce = entry->m_collidable[side]->m_collisionEntries[entry->m_agentIndexOnCollidable[side]];
                        ASSERT_EQ(ce.m_agentEntry, entry);
                        ASSERT_EQ(ce.m_partner, entry->m_collidable[1 - side]);
                    }
                    hkpEntity* a = static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(entry->m_collidable[0]));
                    hkpEntity* b = static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(entry->m_collidable[1]));
                    // An agent between a fixed and a movable body belongs in the movable one's
                    // island, and chooseIsland settles which of the two that is.
                    ASSERT_EQ(hkpWorldOps::chooseIsland(a->m_simulationIsland, b->m_simulationIsland), isl);
                    ++agents;
                }
            }
        }
        // Each movable body was found at its own slot above, so equal totals rule out duplicates
        // and leftover entities.
        ASSERT_EQ(inIslands, movable);
        ASSERT_EQ(world->m_fixedIsland->m_agentTrack.getNumEntries(), 0);
        ASSERT_EQ(agents, int(pairs.size()));
        const hkArray<hkpSimulationIsland*>& dirty = world->m_dirtySimulationIslands;
        for (int k = 0; k < dirty.getSize(); ++k) {
            // The dirty list may contain null slots, which are skipped; the entries that remain
            // must still know their own position.
            if (dirty[k]) {
                ASSERT_EQ(dirty[k]->m_dirtyListIndex, k);
            }
        }
    }
};

TEST(IslandRandom, EveryOperationKeepsIslandsAgentsAndConstraintsExact)
{
    for (uint32_t seed : {1u, 77u, 2026u}) {
        SCOPED_TRACE(seed);
        Harness h(seed);
        // A dozen bodies to start with, so that the first steps have something to join.
        for (int i = 0; i < 12; ++i) {
            h.addBodyOp();
        }
        for (int step = 0; step < 2500; ++step) {
            const int r = h.pick(100);
            bool split = false;
            if (r < 12) {
                // Additions are drawn twice as often as removals (12 against 6 in 100), so the cap
                // is what keeps the world, and the cost of a check, small.
                if (h.present().size() < 60) h.addBodyOp();
            } else if (r < 18) {
                h.removeBodyOp();
            } else if (r < 40) {
                h.addPairOp();
            } else if (r < 56) {
                h.removePairOp();
            } else if (r < 64) {
                h.addConstraintOp();
            } else if (r < 72) {
                h.removeConstraintOp();
            } else if (r < 76) {
                h.mergeOp();
            } else if (r < 88) {
                hkpWorldOps::splitRequestedIslands(h.world);
                // Only this operation promises one component per active island; after the others,
                // islands may still be joined more widely than the model requires.
                split = true;
            } else {
                h.activationOp();
            }
            h.check(split);
            // A failed ASSERT inside a helper returns from that helper alone, so the loop has to
            // look for it and stop at the step that broke.
            if (::testing::Test::HasFatalFailure()) {
                FAIL() << "at step " << step;
            }
        }
        hkpWorldOps::cleanupDirtyIslands(h.world);
        h.check(false);
        // Taking everything out leaves only the world's own fixed body.
        while (!h.constraints.empty()) {
            // Each call removes exactly one constraint while the list is not empty, so the loop
            // ends.
            h.removeConstraintOp();
        }
        for (int i = 0; i < int(h.bodies.size()); ++i) {
            if (h.inWorld[size_t(i)]) {
                // As in removeBodyOp, the pairs leave the model first and removeEntity must take
                // their agents along.
                for (auto it = h.pairs.begin(); it != h.pairs.end();) {
                    it = (it->first == i || it->second == i) ? h.pairs.erase(it) : std::next(it);
                }
                ASSERT_TRUE(h.world->removeEntity(h.bodies[size_t(i)]));
                h.inWorld[size_t(i)] = false;
            }
        }
        h.check(false);
        EXPECT_EQ(h.world->m_activeSimulationIslands.getSize(), 0);
        EXPECT_EQ(h.world->m_inactiveSimulationIslands.getSize(), 0);
        EXPECT_EQ(h.world->m_fixedIsland->m_entities.getSize(), 1);
    }
}

TEST(IslandRandom, RemovingAnEntityTwiceIsReportedAndChangesNothing)
{
    Env env;
    hkpSphereShape* s = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world = new hkpWorld(discreteInfo());
    hkpRigidBody* b = makeBody(s, hkpMotion::MOTION_DYNAMIC);
    world->addEntity(b);
    EXPECT_TRUE(world->removeEntity(b));
    const size_t before = env.errors.reports.size();
    EXPECT_FALSE(world->removeEntity(b));
    EXPECT_EQ(env.errors.reports.size(), before + 1);
    // makeBody gives one reference, addEntity a second, and the first removal takes that back. A
    // refused removal must not release another.
    EXPECT_EQ(b->getReferenceCount(), 1);
    hkpWorld* other = new hkpWorld(discreteInfo());
    world->addEntity(b);
    // The body belongs to world, so a different world must refuse it and leave m_world as it was.
    EXPECT_FALSE(other->removeEntity(b));
    EXPECT_EQ(b->m_world, world);
    delete other;
    // b is still inside here, so the destructor has to give back the world's reference to bring
    // the count to 1 again.
    delete world;
    EXPECT_EQ(b->getReferenceCount(), 1);
    b->removeReference();
    s->removeReference();
}

} // namespace
