/*
 * Checks the collision agents that split compound shapes (transforms, lists, trees, multi-spheres,
 * phantoms and others) down to simpler pairs. A typical test puts shapes on resting bodies, has a
 * scene create an agent, steps it with collide and then compares the points, child agents and
 * contact ids with values worked out by hand or with the same pairs collided one by one. The
 * scene's contact manager records the ids added and removed, so an agent has to be cleaned up
 * before the two counts are compared. Helper shapes, filters and collectors count calls or give
 * scripted answers, to show when an agent queries, stops early or drops a child. Shapes and
 * filters are held by plain pointers, so they must outlive the agents made from them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "physics/agents/PrimitiveAgentTestSupport.h"
#include "physics/agents/agent/hkpBoxBoxAgent.h"
#include "physics/agents/agent/hkpBvAgent.h"
#include "physics/agents/agent/hkpBvTreeAgent.h"
#include "physics/agents/agent/hkpBvTreeStreamAgent.h"
#include "physics/agents/agent/hkpConvexListAgent.h"
#include "physics/agents/agent/hkpHeightFieldAgent.h"
#include "physics/agents/agent/hkpListAgent.h"
#include "physics/agents/agent/hkpMultiRayConvexAgent.h"
#include "physics/agents/agent/hkpMultiSphereAgent.h"
#include "physics/agents/agent/hkpPhantomAgent.h"
#include "physics/agents/agent/hkpShapeCollectionAgent.h"
#include "physics/agents/agent/hkpSphereBoxAgent.h"
#include "physics/agents/agent/hkpTransformAgent.h"
#include "physics/base/math/hkMotionState.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/filter/hkpGroupFilter.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpBvShape.h"
#include "physics/collide/shape/hkpBvTreeShape.h"
#include "physics/collide/shape/hkpConvexListShape.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "physics/collide/shape/hkpMultiRayShape.h"
#include "physics/collide/shape/hkpMultiSphereShape.h"
#include "physics/collide/shape/hkpPhantomCallbackShape.h"
#include "physics/collide/shape/hkpPlaneShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpTransformShape.h"
#include "tools/mopp/MoppBuilder.h"

using namespace agents_test;
using collide_test::ThreadMemoryScope;

namespace {

// A body on a motion state at rest (collide reads swept transforms).
struct MovingBody {
    // Declared before body because body stores this member's address; body is destroyed first.
    hkMotionState motion;
    hkpCollidable body;
    explicit MovingBody(const hkpShape* shape, const hkTransform& t = hkTransform::getIdentity(),
                        float allowedPenetration = 0.1f)
    {
        body.m_shape = shape;
        body.m_motion = &motion;
        body.m_allowedPenetrationDepth = allowedPenetration;
        place(t);
    }
    // A copy would still have its m_motion pointing at the source object's motion state, so
    // copying is ruled out.
    MovingBody(const MovingBody&) = delete;
    MovingBody& operator=(const MovingBody&) = delete;
    void place(const hkTransform& t)
    {
        hkQuaternion q;
        q.set(t.m_rotation);
        // Has to run before the m_transform assignment below, which replaces the transform derived
        // from the quaternion.
        motion.initMotionState(t.m_translation, q);
        motion.m_transform = t; // the exact rotation, not the one rebuilt from the quaternion
        motion.m_objectRadius = 1.0f;
    }
    // Sets an absolute pose and resets the motion state, so the body is again at rest and no sweep
    // from the old place to the new one is seen by the next collide.
    void moveTo(float x, float y, float z) { place(translation(x, y, z)); }
};

// A dispatcher filled by the standard registration, a scripted contact manager and the input
// of a discrete step.
struct Scene {
    // The dispatcher that input points into; it is declared ahead of input and output and so
    // outlives both.
    RegisteredDispatcher reg;
    ScriptedContactMgr mgr;
    hkpConstraintOwner owner;
    hkpProcessCollisionInput input;
    // Takes the address of owner, so owner has to stay declared above it.
    std::unique_ptr<hkpProcessCollisionOutput> output = std::make_unique<hkpProcessCollisionOutput>(&owner);

    explicit Scene(float tolerance = 0.1f)
    {
        hkpCollisionDispatcherInitInfo info;
        info.m_collisionTolerance = tolerance;
        // The quality table is filled from the tolerance here, before the constructor takes a
        // pointer to entry 1 of it for the input.
        reg.dispatcher.initCollisionQualityInfo(info);
        input.m_dispatcher = &reg.dispatcher;
        input.m_tolerance = tolerance;
        // One step from 0 to 1/60, followed by its length and the inverse of that length, 60. The
        // numbers have to agree with each other.
        input.m_stepInfo = {0.0f, 1.0f / 60, 1.0f / 60, 60.0f};
        input.m_collisionQualityInfo = reg.dispatcher.getCollisionQualityInfo(1);
    }
    hkpCollisionAgent* create(const hkpCdBody& a, const hkpCdBody& b)
    {
        // Passing mgr here is what lets the tests follow ids: agents made through this method
        // report their contact points to the scripted manager.
        return reg.dispatcher.getNewCollisionAgent(a, b, input, &mgr);
    }
    std::vector<hkpProcessCdPoint> collide(hkpCollisionAgent* agent, const hkpCdBody& a, const hkpCdBody& b)
    {
        // The output is shared by all calls on this scene, so it is rewound first; otherwise the
        // points of the previous collide would be returned again.
        output->reset();
        agent->collide(a, b, input, *output);
        // Copies the range from the first point up to the first free slot. The copy stays valid
        // after the next reset, so tests can compare ids from earlier steps.
        return std::vector<hkpProcessCdPoint>(&output->m_contactPoints[0], output->m_firstFreeContactPoint);
    }
    std::vector<hkpCdPoint> closest(hkpCollisionAgent* agent, const hkpCdBody& a, const hkpCdBody& b)
    {
        // A fresh collector per call, so results don't pile up; the step output is left alone.
        AllPointsCollector c;
        agent->getClosestPoints(a, b, input, c);
        return c.points;
    }
};

// Sets its early-out flag on the first pair.
class FirstPairCollector : public hkpCdBodyPairCollector {
public:
    void addCdBodyPair(const hkpCdBody&, const hkpCdBody&) override
    {
        // Counts on even after the flag is set, so an agent that ignored the flag would show up as
        // more than one pair.
        ++pairs;
        m_earlyOut = true;
    }
    int pairs = 0;
};

// Leaves the early-out flag alone, so it sees the full number of pairs an agent reports.
class CountingPairCollector : public hkpCdBodyPairCollector {
public:
    void addCdBodyPair(const hkpCdBody&, const hkpCdBody&) override { ++pairs; }
    int pairs = 0;
};

// Points compared as sets: sorted by position, equal within eps.
void expectSamePointSets(std::vector<hkContactPoint> got, std::vector<hkContactPoint> want, float eps,
                         const char* what)
{
    // Orders by x, then y, then z, and by distance where positions are equal. The comparison is
    // exact, without eps, which keeps it a valid ordering for std::sort.
    const auto byPosition = [](const hkContactPoint& x, const hkContactPoint& y) {
        for (int k = 0; k < 3; ++k) {
            if (x.m_position.v[k] != y.m_position.v[k]) {
                return x.m_position.v[k] < y.m_position.v[k];
            }
        }
        return x.getDistance() < y.getDistance();
    };
    std::sort(got.begin(), got.end(), byPosition);
    std::sort(want.begin(), want.end(), byPosition);
    // Stops before the loop could index past the shorter vector. A failed ASSERT returns from this
    // helper, not from the test that called it, so that test goes on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        expectSamePoint(got[i], want[i], eps, what);
    }
}

// Drops the contact ids and keeps the geometry, because two agents that find the same point hold
// different ids for it.
std::vector<hkContactPoint> contactsOf(const std::vector<hkpProcessCdPoint>& points)
{
    std::vector<hkContactPoint> out;
    for (const auto& p : points) {
        out.push_back(p.m_contact);
    }
    return out;
}

// A bounding-volume tree over a list's children answered by brute force, counting its queries.
class CountingTree : public hkpBvTreeShape {
public:
    // The list is neither copied nor owned, and its child indices serve directly as the tree's
    // keys.
    explicit CountingTree(const hkpListShape* list) : hkpBvTreeShape(HK_SHAPE_BV_TREE), m_list(list) {}
    void queryObb(const hkTransform&, const hkVector4&, float, hkArray<hkpShapeKey>&) const override {}
    int queryAabbIntoBuffer(const hkAabb& box, hkpShapeKey* keys, int maxKeys) const override
    {
        // Goes through queryAabb, so a buffered query is counted once as well.
        hkArray<hkpShapeKey> hits;
        queryAabb(box, hits);
        for (int i = 0; i < hits.getSize() && i < maxKeys; ++i) {
            keys[i] = hits[i];
        }
        // Returns the full hit count even when only maxKeys keys were written, so a caller can
        // tell that its buffer was too small.
        return hits.getSize();
    }
    void queryAabb(const hkAabb& box, hkArray<hkpShapeKey>& hits) const override
    {
        ++queries;
        // Scratch space in which getChildShape may build a child. One buffer is enough because
        // each child is finished with before the next is fetched.
        alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
        // Walks from the last child down, so a query that hits children 0, 1 and 2 delivers the
        // keys as 2, 1, 0. An agent can't count on ascending keys.
        for (int i = m_list->getNumChildShapes() - 1; i >= 0; --i) {
            hkAabb child;
            // Child boxes are taken in the list's own space with no tolerance added, so the query
            // box must already be in that space and widened by whatever margin the agent wants.
            m_list->getChildShape(hkpShapeKey(i), buffer)->getAabb(hkTransform::getIdentity(), 0.0f, child);
            if (child.overlaps(box)) {
                hits.pushBack(hkpShapeKey(i));
            }
        }
    }
    void castRayWithCollector(const hkpShapeRayCastInput&, const hkpCdBody&, hkpRayHitCollector&) const override {}
    const hkpShapeContainer* getContainer() const override { return m_list; }
    void getAabb(const hkTransform& t, float tolerance, hkAabb& out) const override
    {
        m_list->getAabb(t, tolerance, out);
    }
    bool castRay(const hkpShapeRayCastInput&, hkpShapeRayCastOutput&) const override { return false; }

    const hkpListShape* m_list;
    // Mutable because the query methods that count are const.
    mutable int queries = 0;
};

// Boxes in a row along x, their tops at z = 0.
struct BoxRowShape {
    // One box shared by all placed children, declared first so that it outlives the transform
    // shapes that point at it.
    hkpBoxShape box{hkVector4(0.5f, 0.5f, 0.5f), 0.0f};
    std::vector<std::unique_ptr<hkpTransformShape>> placed;
    std::unique_ptr<hkpListShape> list;
    explicit BoxRowShape(int n, float spacing = 1.5f)
    {
        std::vector<const hkpShape*> shapes;
        for (int i = 0; i < n; ++i) {
            // With half extents of 0.5 and a centre at z = -0.5, the top lies at 0. Box i covers
            // spacing * i - 0.5 to spacing * i + 0.5 in x: a spacing of 1.5 leaves gaps of 0.5,
            // while 0.4 makes neighbours overlap.
            placed.push_back(std::make_unique<hkpTransformShape>(&box, translation(spacing * float(i), 0, -0.5f)));
            shapes.push_back(placed.back().get());
        }
        list = std::make_unique<hkpListShape>(shapes.data(), n);
    }
};

} // namespace

// ------------------------------------------------------------------ registration

TEST(HierarchyAgents, RegistrationServesEachPairWithItsAgent)
{
    ThreadMemoryScope tm;
    hkpCollisionDispatcher d;
    d.enableDebugTables();
    hkpAgentRegisterUtil::registerAllAgents(&d);
    // Registering one agent over another for the same pair would be reported as a warning, and tm
    // collects the reports. An empty list shows that no pair was claimed twice by accident.
    EXPECT_TRUE(tm.errors.reports.empty()) << "no override warning";

    // Each row names a pair of shape types, the create function expected for it and whether the
    // entry counts as flipped. Most reversed pairs use a swapped creator with the flag set,
    // whereas the phantom uses one creator, unflipped, in both orders.
    struct Case {
        int a, b;
        hkpCollisionAgent::CreateFunc create;
        bool flipped;
    } cases[] = {
        {HK_SHAPE_SPHERE, HK_SHAPE_BOX, hkpSphereBoxAgent::create, false},
        {HK_SHAPE_BOX, HK_SHAPE_SPHERE, hkpSphereBoxAgent::createSwapped, true},
        {HK_SHAPE_BOX, HK_SHAPE_BOX, hkpBoxBoxAgent::create, false},
        {HK_SHAPE_BOX, HK_SHAPE_LIST, hkpListAgent::create, false},
        {HK_SHAPE_LIST, HK_SHAPE_BOX, hkpListAgent::createSwapped, true},
        {HK_SHAPE_LIST, HK_SHAPE_LIST, hkpListAgent::create, false},
        {HK_SHAPE_SPHERE, HK_SHAPE_TRANSFORM, hkpTransformAgent::createSwapped, true},
        {HK_SHAPE_TRANSFORM, HK_SHAPE_TRANSFORM, hkpTransformAgent::create, false},
        {HK_SHAPE_BV, HK_SHAPE_BOX, hkpBvAgent::create, false},
        {HK_SHAPE_MULTI_SPHERE, HK_SHAPE_BOX, hkpMultiSphereAgent::create, false},
        {HK_SHAPE_MULTI_RAY, HK_SHAPE_BOX, hkpMultiRayConvexAgent::create, false},
        {HK_SHAPE_BOX, HK_SHAPE_MULTI_RAY, hkpMultiRayConvexAgent::createSwapped, true},
        {HK_SHAPE_SPHERE, HK_SHAPE_PLANE, hkpHeightFieldAgent::create, false},
        {HK_SHAPE_BOX, HK_SHAPE_CONVEX_LIST, hkpConvexListAgent::createConvexConvexList, false},
        {HK_SHAPE_CONVEX_LIST, HK_SHAPE_BOX, hkpConvexListAgent::createConvexListConvex, true},
        {HK_SHAPE_BOX, HK_SHAPE_MOPP, hkpBvTreeStreamAgent::create, false},
        {HK_SHAPE_MOPP, HK_SHAPE_MOPP, hkpMoppAgent::createMoppMopp, false},
        {HK_SHAPE_MULTI_SPHERE, HK_SHAPE_BV_TREE, hkpBvTreeAgent::create, false},
        {HK_SHAPE_PHANTOM_CALLBACK, HK_SHAPE_BOX, hkpPhantomAgent::create, false},
        {HK_SHAPE_BOX, HK_SHAPE_PHANTOM_CALLBACK, hkpPhantomAgent::create, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(shapeTypeName(c.a)) + " " + shapeTypeName(c.b));
        // Reads the table entry directly, so no shapes have to be built for the twenty or so type
        // pairs.
        const auto& f = d.getAgent2Func(c.a, c.b, false);
        EXPECT_EQ(f.m_createFunc, c.create);
        EXPECT_EQ(f.m_isFlipped != 0, c.flipped);
    }
}

// ------------------------------------------------------------------ transform

TEST(TransformAgent, NestedTransformsComposeAndTheChildAgentIsATransformAgentAgain)
{
    ThreadMemoryScope tm;
    Scene scene;
    hkpSphereShape sphere(0.5f);
    // The offset (0.25, 0, 0) turned by 90 degrees about z becomes (0, 0.25, 0). Adding the outer
    // lift of 0.5 and the body at (1, 0, 0.05) puts the sphere at (1, 0.25, 0.55), so its
    // underside is 0.05 above the box top at z = 0, within the tolerance of 0.1.
    hkTransform inner = translation(0.25f, 0, 0), outer;
    outer.m_rotation.set(hkQuaternion(hkVector4(0, 0, 1), 1.5707963f));
    outer.m_translation.set(0, 0, 0.5f, 0);
    hkpTransformShape innerShape(&sphere, inner);
    hkpTransformShape outerShape(&innerShape, outer);
    hkpBoxShape box(hkVector4(2, 2, 0.5f), 0.0f);
    MovingBody a(&outerShape, translation(1, 0, 0.05f)), b(&box, translation(0, 0, -0.5f));

    hkpCollisionAgent* agent = scene.create(a.body, b.body);
    auto* transformAgent = dynamic_cast<hkpTransformAgent*>(agent);
    ASSERT_NE(transformAgent, nullptr);
    EXPECT_NE(dynamic_cast<hkpTransformAgent*>(transformAgent->m_childAgent), nullptr);

    // the sphere alone at the composed transform
    hkTransform composed, t;
    // Body first, then outer, then inner. The outer transform contains a rotation, so swapping the
    // factors would put the reference sphere elsewhere.
    t.setMul(a.motion.m_transform, outer);
    composed.setMul(t, inner);
    MovingBody direct(&sphere, composed);
    hkpCollisionAgent* reference = scene.create(direct.body, b.body);
    ASSERT_NE(dynamic_cast<hkpSphereBoxAgent*>(reference), nullptr);

    const auto got = scene.collide(agent, a.body, b.body);
    const auto want = scene.collide(reference, direct.body, b.body);
    ASSERT_EQ(got.size(), 1u);
    expectSamePointSets(contactsOf(got), contactsOf(want), 1e-6f, "collide");
    EXPECT_NEAR(got[0].m_contact.m_position.v[1], 0.25f, 1e-6f) << "the local offset turned by the outer rotation";

    ASSERT_EQ(scene.closest(agent, a.body, b.body).size(), 1u);
    // Kept before cleanup so that the id can be looked up among the removed ones afterwards.
    const hkContactPointId id = got[0].m_contactPointId;
    agent->cleanup(scene.owner);
    reference->cleanup(scene.owner);
    // The reference agent's cleanup gives back an id too, so the test counts this one id instead
    // of the length of the list.
    EXPECT_EQ(std::count(scene.mgr.removed.begin(), scene.mgr.removed.end(), id), 1);
}

// ------------------------------------------------------------------ collections and lists

TEST(ShapeCollectionAgent, PenetrationsStopAtTheCollectorsEarlyOut)
{
    ThreadMemoryScope tm;
    Scene scene;
    hkpSphereShape child(0.5f);
    // The same sphere three times, in the middle of the box, so each child penetrates and an agent
    // that ignored the flag would report three pairs.
    const hkpShape* children[] = {&child, &child, &child};
    hkpListShape list(children, 3);
    hkpBoxShape box(hkVector4(1, 1, 1), 0.0f);
    MovingBody a(&list), b(&box);

    FirstPairCollector first;
    // The static query works without an agent; the test then repeats the check on a created agent,
    // since the two have separate loops over the children.
    hkpShapeCollectionAgent::staticGetPenetrations(a.body, b.body, scene.input, first);
    EXPECT_EQ(first.pairs, 1);

    hkpCollisionAgent* agent = hkpShapeCollectionAgent::create(a.body, b.body, scene.input, &scene.mgr);
    FirstPairCollector again;
    agent->getPenetrations(a.body, b.body, scene.input, again);
    EXPECT_EQ(again.pairs, 1);
    CountingPairCollector all;
    agent->getPenetrations(a.body, b.body, scene.input, all);
    // Shows that the single pair above came from the early-out and not from children that were
    // missing.
    EXPECT_EQ(all.pairs, 3);
    agent->cleanup(scene.owner);
}

namespace {
// A container that promises more children than its keys reach.
class ShortContainerShape : public hkpShape, public hkpShapeContainer {
public:
    explicit ShortContainerShape(const hkpShape* child) : hkpShape(HK_SHAPE_COLLECTION), m_child(child) {}
    // Claims five children although the key walk below yields just 0 and 1, so code that loops by
    // this count and code that loops by keys give different results.
    int getNumChildShapes() const override { return 5; }
    hkpShapeKey getFirstKey() const override { return 0; }
    hkpShapeKey getNextKey(hkpShapeKey key) const override { return key == 0 ? 1 : HK_INVALID_SHAPE_KEY; }
    // Ignores the key and the buffer: every key leads to the same child.
    const hkpShape* getChildShape(hkpShapeKey, void*) const override { return m_child; }
    const hkpShapeContainer* getContainer() const override { return this; }
    void castRayWithCollector(const hkpShapeRayCastInput&, const hkpCdBody&, hkpRayHitCollector&) const override {}
    void getAabb(const hkTransform&, float, hkAabb& out) const override
    {
        // A fixed box that ignores the transform and tolerance, which is enough for a shape used
        // at the origin.
        out.m_min.setAll(-1);
        out.m_max.setAll(1);
    }
    bool castRay(const hkpShapeRayCastInput&, hkpShapeRayCastOutput&) const override { return false; }
    const hkpShape* m_child;
};
} // namespace

// Both creation and the filter update have to stop when getNextKey returns the invalid key.
// Expecting 2 child agents and not 5 shows that the key walk decides.
TEST(ShapeCollectionAgent, KeyWalksEndAtTheEndKey)
{
    ThreadMemoryScope tm;
    Scene scene;
    hkpSphereShape child(0.5f);
    ShortContainerShape shape(&child);
    hkpBoxShape box(hkVector4(1, 1, 1), 0.0f);
    MovingBody a(&shape), b(&box);
    auto* agent = static_cast<hkpShapeCollectionAgent*>(
        hkpShapeCollectionAgent::create(a.body, b.body, scene.input, &scene.mgr));
    EXPECT_EQ(agent->m_childAgents.getSize(), 2);
    hkpConstraintOwner owner;
    // Run on an agent that already has both children: the update must neither add a second agent
    // for a key nor walk on past the last one.
    agent->updateShapeCollectionFilter(a.body, b.body, scene.input, owner);
    EXPECT_EQ(agent->m_childAgents.getSize(), 2);
    agent->cleanup(owner);
}

// The enable mask of a list covers children 0 to 255. Of the 300 children here the first 256 are
// switched off, which leaves the 44 from 256 to 299; switching those off has no effect.
TEST(ListAgent, ChildrenFromIndex256OnAlwaysTakePart)
{
    ThreadMemoryScope tm;
    Scene scene;
    hkpSphereShape child(0.5f);
    std::vector<const hkpShape*> children(300, &child);
    hkpListShape list(children.data(), 300);
    for (int i = 0; i < 256; ++i) {
        list.disableChild(i);
    }
    list.disableChild(290); // beyond the mask: stays enabled
    hkpBoxShape box(hkVector4(1, 1, 0.5f), 0.0f);
    // The box top is at -0.4 and the spheres reach down to -0.5, so every child that takes part
    // yields exactly one point and the number of points equals the number of active children.
    MovingBody a(&box, translation(0, 0, -0.9f)), b(&list);
    hkpCollisionAgent* agent = scene.create(a.body, b.body);
    ASSERT_NE(dynamic_cast<hkpListAgent*>(agent), nullptr);
    EXPECT_EQ(scene.collide(agent, a.body, b.body).size(), 44u);
    // Index 3 lies within the mask, so the count goes from 44 to 45 without the agent being
    // created anew.
    list.enableChild(3);
    EXPECT_EQ(scene.collide(agent, a.body, b.body).size(), 45u) << "enabling takes effect at the next collide";
    for (int i = 256; i < 300; ++i) {
        list.disableChild(i);
    }
    EXPECT_EQ(scene.collide(agent, a.body, b.body).size(), 45u);
    agent->cleanup(scene.owner);
    EXPECT_EQ(scene.mgr.removed.size(), scene.mgr.added.size()) << "every id given back";
}

// ------------------------------------------------------------------ convex list

namespace {
// Two unit boxes side by side with a gap, as one convex list.
struct TwoBoxListShape {
    // Shared by both placed children and declared before them, since they point at it.
    hkpBoxShape box{hkVector4(0.5f, 0.5f, 0.5f), 0.0f};
    // The children cover x from -1.4 to -0.4 and from 0.4 to 1.4. The convex hull also fills the
    // 0.8 wide gap between them, and that is where hull and children give different answers.
    hkpConvexTransformShape left{&box, translation(-0.9f, 0, 0)};
    hkpConvexTransformShape right{&box, translation(0.9f, 0, 0)};
    std::unique_ptr<hkpConvexListShape> list;
    TwoBoxListShape()
    {
        const hkpConvexShape* children[] = {&left, &right};
        list = std::make_unique<hkpConvexListShape>(children, 2);
    }
};

class FixedConvexListFilter : public hkpConvexListFilter {
public:
    // Takes a plain int so that a test can return values that are not among the choices the agent
    // knows, such as 3 or -1.
    explicit FixedConvexListFilter(int answer) : m_answer(answer) {}
    ConvexListCollisionType getConvexListCollisionType(const hkpCdBody&, const hkpCdBody&,
                                                       const hkpCollisionInput&) const override
    {
        return ConvexListCollisionType(m_answer);
    }
    int m_answer;
};
} // namespace

// A hull point that rests on both children is no real contact, because there is only a gap below
// it. The agent has to notice this, change modes and deliver the children's points within the same
// collide, without leaving the hull's point in the output.
TEST(ConvexListAgent, AHullPointMixingChildrenSwitchesToListModeInThatStep)
{
    ThreadMemoryScope tm;
    Scene scene;
    TwoBoxListShape shape;
    hkpSphereShape sphere(1.0f);
    // over the gap: the hull's top face is 0.02 away, each child's inner edge 0.0956 away
    MovingBody a(&sphere, translation(0, 0, 1.52f), 1.0f), b(shape.list.get(), hkTransform::getIdentity(), 1.0f);
    hkpCollisionAgent* agent = scene.create(a.body, b.body);
    auto* cl = dynamic_cast<hkpConvexListAgent*>(agent);
    ASSERT_NE(cl, nullptr);
    // The agent starts out by colliding against the whole hull.
    EXPECT_TRUE(cl->inGskMode());

    const auto points = scene.collide(agent, a.body, b.body);
    EXPECT_FALSE(cl->inGskMode());
    ASSERT_EQ(points.size(), 2u) << "one point per child, none of the hull";
    // The nearest edges are at x = -0.4 and 0.4 with the sphere in the middle, so the x parts of
    // the two normals are opposite and their product is negative.
    const float nx0 = points[0].m_contact.m_separatingNormal.v[0], nx1 = points[1].m_contact.m_separatingNormal.v[0];
    EXPECT_LT(nx0 * nx1, 0.0f) << "the children's normals lean apart";
    for (const auto& p : points) {
        // The sphere centre is 0.4 aside from and 1.02 above each edge: the square root of 0.16 +
        // 1.0404 is 1.0956, less the radius of 1. That is just inside the tolerance of 0.1, so
        // both children report.
        EXPECT_NEAR(p.m_contact.getDistance(), 0.0956f, 1e-3f);
    }

    // in list mode the hull is tested on the 27th list-mode call: moved away, the agent stays
    // in list mode for 25 more steps, then returns to the hull and the children's points go
    a.moveTo(0, 0, 5.0f);
    // The collide above already was list-mode call 1, so these 25 steps are calls 2 to 26 and the
    // one after the loop is the 27th.
    for (int i = 0; i < 25; ++i) {
        scene.collide(agent, a.body, b.body);
        ASSERT_FALSE(cl->inGskMode()) << "step " << i;
    }
    scene.collide(agent, a.body, b.body);
    EXPECT_TRUE(cl->inGskMode());
    agent->cleanup(scene.owner);
    EXPECT_EQ(scene.mgr.removed.size(), scene.mgr.added.size());
}

// The same deep pose is reached in two ways. When it is met at the very first collide the agent
// changes to list mode; after a first collide far away it stays with the hull.
TEST(ConvexListAgent, ADeepFirstCollideGoesToListModeButNotALaterOne)
{
    ThreadMemoryScope tm;
    TwoBoxListShape shape;
    hkpSphereShape sphere(0.3f);
    for (int first = 0; first < 2; ++first) {
        // A new scene per pass, so that neither the agent nor the recorded ids carry over from the
        // other case.
        Scene scene;
        // At x = 1.4 the sphere's centre lies on the outer face of the right child, a depth of 0.3
        // against an allowed penetration of 0.05. At x = 3.0 the gap is 1.3, far beyond the
        // tolerance.
        MovingBody a(&sphere, translation(first ? 1.4f : 3.0f, 0, 0), 0.05f);
        MovingBody b(shape.list.get(), hkTransform::getIdentity(), 0.05f);
        hkpCollisionAgent* agent = scene.create(a.body, b.body);
        auto* cl = dynamic_cast<hkpConvexListAgent*>(agent);
        ASSERT_NE(cl, nullptr);
        if (!first) {
            scene.collide(agent, a.body, b.body); // far: the first collide passes
            a.moveTo(1.4f, 0, 0); // deep in the outer face of one child
            agent->invalidateTim(scene.input); // no separation carried over: the hull is collided
        }
        scene.collide(agent, a.body, b.body);
        EXPECT_EQ(cl->inGskMode(), !first) << (first ? "deep at the first collide" : "deep later");
        agent->cleanup(scene.owner);
    }
}

// The filter is asked when the agent is created. Answers 0, 1 and 2 lead to the convex list agent,
// the collection agent and the plain hull agent; the two answers outside that range give the null
// agent.
TEST(ConvexListAgent, TheFilterChoosesTheAgent)
{
    ThreadMemoryScope tm;
    Scene scene;
    TwoBoxListShape shape;
    hkpSphereShape sphere(0.3f);
    MovingBody a(&sphere, translation(0, 0, 2)), b(shape.list.get());
    struct Case {
        int answer;
        bool convexList, collection, hull, null;
    } cases[] = {
        {0, true, false, false, false},
        {1, false, true, false, false},
        {2, false, false, true, false},
        {3, false, false, false, true},
        {-1, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        FixedConvexListFilter filter(c.answer);
        // Must be set before create, because the answer decides which class of agent is built.
        scene.input.m_convexListFilter = &filter;
        hkpCollisionAgent* agent = scene.create(a.body, b.body);
        ASSERT_NE(agent, nullptr);
        EXPECT_EQ(dynamic_cast<hkpConvexListAgent*>(agent) != nullptr, c.convexList);
        EXPECT_EQ(dynamic_cast<hkpShapeCollectionAgent*>(agent) != nullptr, c.collection);
        // The null agent is one shared object, so comparing addresses is enough.
        EXPECT_EQ(agent == hkpNullAgent::getNullAgent(), c.null);
        if (c.hull) {
            EXPECT_NE(dynamic_cast<hkpPredGskfAgent*>(agent), nullptr);
            // Checked separately, since passing the cast above would not by itself rule out the
            // convex list agent.
            EXPECT_EQ(dynamic_cast<hkpConvexListAgent*>(agent), nullptr);
        }
        agent->cleanup(scene.owner);
    }
    // The last filter ended with its loop pass, so the input must not keep pointing at it.
    scene.input.m_convexListFilter = nullptr;
}

// ------------------------------------------------------------------ bounding volume

TEST(BvAgent, AVolumeWithinToleranceButNotTouchingReachesNoChild)
{
    ThreadMemoryScope tm;
    Scene scene;
    hkpSphereShape volume(1.0f), child(0.5f), other(0.5f);
    hkpBvShape shape(&volume, &child);
    // At x = 1.55 the volume is 0.05 away (1.55 - 1.0 - 0.5), inside the tolerance of 0.1, while
    // the child is 0.55 away. Being near the volume is not enough; the two must touch before the
    // child is looked at.
    MovingBody a(&shape), b(&other, translation(1.55f, 0, 0));
    auto* agent = dynamic_cast<hkpBvAgent*>(scene.create(a.body, b.body));
    ASSERT_NE(agent, nullptr);
    EXPECT_TRUE(scene.closest(agent, a.body, b.body).empty());
    AllPointsCollector c;
    // The same question through the function table, which uses no agent and has to apply the same
    // rule.
    scene.reg.funcs(a.body, b.body).m_getClosestPointsFunc(a.body, b.body, scene.input, c);
    EXPECT_TRUE(c.points.empty());
    // Checks that the queries did not build a child agent along the way.
    EXPECT_EQ(agent->m_childAgent, nullptr);

    // volume penetrating, child 0.05 away: the child's point; leaving again removes it
    b.moveTo(1.05f, 0, 0);
    // At x = 1.05 the volume is entered by 0.45 and the child is 1.05 - 0.5 - 0.5 = 0.05 away.
    const auto points = scene.collide(agent, a.body, b.body);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NEAR(points[0].m_contact.getDistance(), 0.05f, 1e-5f);
    b.moveTo(1.55f, 0, 0);
    EXPECT_TRUE(scene.collide(agent, a.body, b.body).empty());
    // Leaving the volume destroys the child agent, and its contact id has to be given back at that
    // moment and not at the final cleanup.
    EXPECT_EQ(agent->m_childAgent, nullptr);
    EXPECT_EQ(scene.mgr.removed, std::vector<hkContactPointId>{points[0].m_contactPointId});
    agent->cleanup(scene.owner);
}

// ------------------------------------------------------------------ height field

TEST(HeightFieldAgent, ASphereExactlyAtToleranceMakesAPoint)
{
    ThreadMemoryScope tm;
    // 0.125, 0.5 and 0.625 are exact in binary, so 0.625 - 0.5 equals the tolerance without
    // rounding and the limit itself can be tested.
    Scene scene(0.125f);
    hkAabb box;
    box.m_min.set(-10, -10, -10, 0);
    box.m_max.set(10, 10, 10, 0);
    hkpPlaneShape plane(hkVector4(0, 0, 1, 0), box);
    hkpSphereShape sphere(0.5f);
    MovingBody a(&sphere, translation(1, 2, 0.625f)), b(&plane);
    hkpCollisionAgent* agent = scene.create(a.body, b.body);
    ASSERT_NE(dynamic_cast<hkpHeightFieldAgent*>(agent), nullptr);
    auto points = scene.collide(agent, a.body, b.body);
    ASSERT_EQ(points.size(), 1u);
    // Compared exactly on purpose: the limit is inclusive, and a rounded distance would blur what
    // is tested.
    EXPECT_EQ(points[0].m_contact.getDistance(), 0.125f);
    EXPECT_NEAR(points[0].m_contact.m_position.v[2], 0.125f, 1e-6f) << "on the sphere's surface";
    const auto closest = scene.closest(agent, a.body, b.body);
    ASSERT_EQ(closest.size(), 1u);
    // The two calls place the same contact differently: collide puts the point on the sphere at z
    // = 0.125, the closest-point query on the plane at z = 0. Positions from one can't be compared
    // with the other.
    EXPECT_NEAR(closest[0].m_contact.m_position.v[2], 0.0f, 1e-6f) << "on the height field";

    // The distance is now 0.1251, just over the tolerance, so the point goes and its id is
    // returned.
    a.moveTo(1, 2, 0.6251f);
    EXPECT_TRUE(scene.collide(agent, a.body, b.body).empty());
    EXPECT_EQ(scene.mgr.removed.size(), 1u);

    // touching is not penetrating; slightly below is
    for (float z : {0.5f, 0.499f}) {
        a.moveTo(1, 2, z);
        hkpFlagCdBodyPairCollector flag;
        agent->getPenetrations(a.body, b.body, scene.input, flag);
        EXPECT_EQ(flag.hasHit(), z < 0.5f) << z;
    }
    agent->cleanup(scene.owner);
}

// The agent sets up its contact ids for the spheres present at creation. If the shape grows later,
// collide has to stay within those ids instead of reading past them.
TEST(HeightFieldAgent, CollideWalksNoMoreSpheresThanItHasIds)
{
    ThreadMemoryScope tm;
    Scene scene;
    hkAabb box;
    box.m_min.set(-10, -10, -10, 0);
    box.m_max.set(10, 10, 10, 0);
    hkpPlaneShape plane(hkVector4(0, 0, 1, 0), box);
    const hkVector4 spheres[] = {{0, 0, 0, 0.5f}, {1, 0, 0, 0.5f}, {2, 0, 0, 0.5f}};
    // Only the first of the three spheres is handed over; the others are written into the shape
    // after the agent exists.
    hkpMultiSphereShape shape(spheres, 1);
    MovingBody a(&shape, translation(0, 0, 0.45f)), b(&plane);
    // Made directly, so the test does not depend on which agent the dispatcher picks for this
    // pair.
    auto* agent = dynamic_cast<hkpHeightFieldAgent*>(
        hkpHeightFieldAgent::create(a.body, b.body, scene.input, &scene.mgr));
    ASSERT_NE(agent, nullptr);
    shape.m_spheres[1] = spheres[1];
    shape.m_spheres[2] = spheres[2];
    shape.m_numSpheres = 3; // grown after creation
    // All three spheres reach 0.05 below the plane, so walking the new count would give 3 points
    // instead of 1.
    EXPECT_EQ(scene.collide(agent, a.body, b.body).size(), 1u);
    agent->cleanup(scene.owner);
}

// ------------------------------------------------------------------ multi-sphere and multi-ray

TEST(MultiSphereAgent, EachSphereCollidesOnItsOwnWithItsIndexAsKey)
{
    ThreadMemoryScope tm;
    Scene scene;
    std::vector<hkVector4> spheres;
    for (int i = 0; i < 6; ++i) {
        spheres.emplace_back(float(i), 0, 0, 0.5f);
    }
    hkpMultiSphereShape shape(spheres.data(), 6);
    hkpBoxShape box(hkVector4(10, 10, 0.5f), 0.0f);
    // The spheres' undersides are at z = 0.05 and the box top at 0, so each of the six is 0.05
    // away and makes a point.
    MovingBody a(&shape, translation(0, 0, 0.55f)), b(&box, translation(0, 0, -0.5f));
    hkpCollisionAgent* agent = scene.create(a.body, b.body);
    auto* ms = dynamic_cast<hkpMultiSphereAgent*>(agent);
    ASSERT_NE(ms, nullptr);
    // Six children need six places; the array is expected to have reserved at least eight.
    EXPECT_GE(ms->m_childAgents.getCapacity(), 8);
    const auto points = scene.collide(agent, a.body, b.body);
    ASSERT_EQ(points.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        // Sphere i sits at x = i, so this also checks that the points come out in sphere order.
        EXPECT_NEAR(points[size_t(i)].m_contact.m_position.v[0], float(i), 1e-5f);
        EXPECT_NEAR(points[size_t(i)].m_contact.getDistance(), 0.05f, 1e-5f);
    }
    std::vector<uint32_t> keys;
    // A local class can't use the variables of the function around it, so it gets the vector
    // through a pointer.
    class KeyCollector : public hkpCdPointCollector {
    public:
        void addCdPoint(const hkpCdPoint& p) override { keys->push_back(p.m_cdBodyA->m_shapeKey); }
        std::vector<uint32_t>* keys;
    } collector;
    collector.keys = &keys;
    agent->getClosestPoints(a.body, b.body, scene.input, collector);
    // The key on body A is the sphere's index, which lets a collector tell which sphere a point
    // belongs to.
    EXPECT_EQ(keys, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    agent->cleanup(scene.owner);
}

// A ray has one contact id while it hits and none while it misses. The rays the agent walks are
// fixed at creation.
TEST(MultiRayConvexAgent, RayDistancesAndTheirIds)
{
    ThreadMemoryScope tm;
    Scene scene;
    // two rays down from z = 2 with their given length 2, lengthened by 0.1
    hkpMultiRayShapeRay rays[2];
    rays[0].m_start.set(0, 0, 2, 0);
    rays[0].m_end.set(0, 0, 0, 0);
    rays[1].m_start.set(5, 0, 2, 0);
    rays[1].m_end.set(5, 0, 0, 0);
    hkpMultiRayShape shape(rays, 2, 0.1f);
    // the top of B where the first ray hits at fraction 1 - 0.1 / 2 of its lengthened path
    const float top = 2.0f - 0.95f * 2.1f;
    hkpBoxShape box(hkVector4(1, 1, 0.5f), 0.0f);
    // The box covers x from -1 to 1, so the ray at x = 5 passes it by.
    MovingBody a(&shape), b(&box, translation(0, 0, top - 0.5f));
    hkpCollisionAgent* agent = scene.create(a.body, b.body);
    ASSERT_NE(dynamic_cast<hkpMultiRayConvexAgent*>(agent), nullptr);
    auto points = scene.collide(agent, a.body, b.body);
    ASSERT_EQ(points.size(), 1u) << "the second ray misses";
    EXPECT_NEAR(points[0].m_contact.getDistance(), 0.0f, 1e-5f);
    EXPECT_NEAR(points[0].m_contact.m_position.v[2], top, 1e-5f);

    // the ray stops hitting: its point goes; it gets a new id when it hits again
    b.moveTo(0, 0, -10);
    EXPECT_TRUE(scene.collide(agent, a.body, b.body).empty());
    EXPECT_EQ(scene.mgr.removed, std::vector<hkContactPointId>{points[0].m_contactPointId});
    b.moveTo(0, 0, top - 0.5f);
    points = scene.collide(agent, a.body, b.body);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NE(points[0].m_contactPointId, scene.mgr.removed[0]);

    // rays added after creation are not walked
    shape.m_rays.pushBack(rays[0]);
    EXPECT_EQ(scene.collide(agent, a.body, b.body).size(), 1u);
    agent->cleanup(scene.owner);
}

// ------------------------------------------------------------------ phantom

namespace {
// Stores the events in order, with the collidable pointers as passed in, so that tests can compare
// identities.
class RecordingPhantom : public hkpPhantomCallbackShape {
public:
    struct Event {
        bool enter;
        const hkpCollidable* phantom;
        const hkpCollidable* other;
    };
    void phantomEnterEvent(const hkpCollidable* phantom, const hkpCollidable* other, const hkpCollisionInput&) override
    {
        events.push_back({true, phantom, other});
    }
    void phantomLeaveEvent(const hkpCollidable* phantom, const hkpCollidable* other) override
    {
        events.push_back({false, phantom, other});
    }
    std::vector<Event> events;
};
} // namespace

// The agent gets the phantom as a child body, but its events must name the collidable at the top
// of the parent chain. Enter is raised on creation and leave on cleanup, whatever the real
// distance is.
TEST(PhantomAgent, EventsNameTheRootCollidablesAndQueriesReportOnlyPenetrations)
{
    ThreadMemoryScope tm;
    Scene scene;
    RecordingPhantom phantom;
    hkpBoxShape box(hkVector4(1, 1, 1), 0.0f);
    hkpSphereShape sphere(0.5f);
    const hkpShape* children[] = {&sphere, &phantom};
    hkpListShape list(children, 2);
    // At x = 100 the box is far from the phantom, which shows that the events and the penetration
    // report don't depend on geometry.
    MovingBody root(&list), other(&box, translation(100, 0, 0));
    // the phantom as child 1 of the list
    const hkpCdBody child = [&] {
        hkpCdBody c(&phantom, root.body.m_motion);
        c.m_shapeKey = 1;
        c.m_parent = &root.body;
        return c;
    }();
    hkpCollisionAgent* agent = scene.create(other.body, child);
    ASSERT_NE(dynamic_cast<hkpPhantomAgent*>(agent), nullptr);
    // The event has to be there right after create, before any collide.
    ASSERT_EQ(phantom.events.size(), 1u);
    EXPECT_TRUE(phantom.events[0].enter);
    EXPECT_EQ(phantom.events[0].phantom, &root.body);
    EXPECT_EQ(phantom.events[0].other, &other.body);

    EXPECT_TRUE(scene.closest(agent, other.body, child).empty());
    hkpFlagCdBodyPairCollector flag;
    agent->getPenetrations(other.body, child, scene.input, flag);
    EXPECT_TRUE(flag.hasHit()) << "far apart, still reported";
    EXPECT_TRUE(scene.collide(agent, other.body, child).empty());

    agent->cleanup(scene.owner);
    // A single leave event matches the single enter event; the queries and the collide in between
    // added none.
    ASSERT_EQ(phantom.events.size(), 2u);
    EXPECT_FALSE(phantom.events[1].enter);
    EXPECT_EQ(phantom.events[1].phantom, &root.body);
    EXPECT_EQ(phantom.events[1].other, &other.body);
}

// ------------------------------------------------------------------ trees

TEST(BvTreeAgent, AStepInsideTheCachedBoxMakesNoQueryAndKeepsThePartners)
{
    ThreadMemoryScope tm;
    Scene scene;
    BoxRowShape row(8);
    CountingTree tree(row.list.get());
    hkpSphereShape sphere(0.5f);
    // The sphere is 0.05 above box 0 and ends at x = 0.5, while box 1 starts at x = 1.0, so the
    // query finds one partner.
    MovingBody a(&sphere, translation(0, 0, 0.55f)), b(&tree);
    auto* agent = static_cast<hkpBvTreeAgent*>(hkpBvTreeAgent::create(a.body, b.body, scene.input, &scene.mgr));
    EXPECT_EQ(scene.collide(agent, a.body, b.body).size(), 1u);
    EXPECT_EQ(tree.queries, 1);
    ASSERT_EQ(agent->m_collisionPartners.getSize(), 1);
    // Remembered to prove below that the same agent object is reused and not an equal one made in
    // its place.
    const hkpCollisionAgent* partner = agent->m_collisionPartners[0].m_agent;

    // A step of 0.01 keeps the sphere's bounds inside the enlarged box of the last query, so the
    // stored partners still hold.
    a.moveTo(0.01f, 0, 0.55f);
    EXPECT_EQ(scene.collide(agent, a.body, b.body).size(), 1u);
    EXPECT_EQ(tree.queries, 1) << "inside the cached box";
    ASSERT_EQ(agent->m_collisionPartners.getSize(), 1);
    EXPECT_EQ(agent->m_collisionPartners[0].m_agent, partner);

    // far along the row: a new query; the old partner is cleaned up in the same step
    a.moveTo(4.5f, 0, 0.55f);
    EXPECT_EQ(scene.collide(agent, a.body, b.body).size(), 1u);
    EXPECT_EQ(tree.queries, 2);
    ASSERT_EQ(agent->m_collisionPartners.getSize(), 1);
    // With a spacing of 1.5, x = 4.5 is the centre of box 3.
    EXPECT_EQ(agent->m_collisionPartners[0].m_key, 3u);
    EXPECT_EQ(scene.mgr.removed.size(), 1u);
    agent->cleanup(scene.owner);
}

// The stored query result reflects the filter at that time, so after a filter update it can't be
// reused, even when the body has not moved and no filter answer has changed.
TEST(BvTreeStreamAgent, AFilterUpdateMakesTheNextCollideQueryAgain)
{
    ThreadMemoryScope tm;
    Scene scene;
    BoxRowShape row(4);
    CountingTree tree(row.list.get());
    hkpBoxShape box(hkVector4(0.25f, 0.25f, 0.25f), 0.0f);
    // The box's underside is at z = 0.05, within the tolerance, so the first collide has contacts.
    MovingBody a(&box, translation(0, 0, 0.3f)), b(&tree);
    hkpCollisionAgent* agent = scene.create(a.body, b.body);
    ASSERT_NE(dynamic_cast<hkpBvTreeStreamAgent*>(agent), nullptr);
    EXPECT_FALSE(scene.collide(agent, a.body, b.body).empty());
    EXPECT_EQ(tree.queries, 1);
    EXPECT_FALSE(scene.collide(agent, a.body, b.body).empty());
    EXPECT_EQ(tree.queries, 1);
    agent->updateShapeCollectionFilter(a.body, b.body, scene.input, scene.owner);
    EXPECT_FALSE(scene.collide(agent, a.body, b.body).empty());
    EXPECT_EQ(tree.queries, 2);
    agent->cleanup(scene.owner);
    EXPECT_EQ(scene.mgr.removed.size(), scene.mgr.added.size());
}

namespace {
// A bumpy square grid of n by n cells in the xz plane, with y up, and the MOPP tree over it. The
// mesh refers to the two vectors by pointer, so they are declared first and must not be changed
// once the subpart is added.
struct MoppGrid {
    std::vector<float> vertices;
    std::vector<int32_t> indices;
    hkpMeshShape mesh{0.0f, 12};
    hkpMoppCode* code = nullptr;
    std::unique_ptr<hkpMoppBvTreeShape> tree;
    explicit MoppGrid(int n, float cell = 1.0f)
    {
        for (int z = 0; z <= n; ++z) {
            for (int x = 0; x <= n; ++x) {
                // Centred on the origin: n = 2 with cell 1 runs from -1 to 1. Heights go from 0 to
                // 0.2 in steps of 0.05; for x = 1, z = 0 it is 7 % 5 = 2, so 0.1.
                vertices.insert(vertices.end(), {cell * float(x) - 0.5f * cell * float(n), 0.05f * float((x * 7 + z * 3) % 5),
                                                 cell * float(z) - 0.5f * cell * float(n)});
            }
        }
        for (int z = 0; z < n; ++z) {
            for (int x = 0; x < n; ++x) {
                const int v = z * (n + 1) + x;
                // Two triangles per cell, both wound so that their normals point up along y. For n
                // = 2 the first cell has v = 0 and gives 0, 3, 1 and 1, 3, 4.
                indices.insert(indices.end(), {v, v + n + 1, v + 1, v + 1, v + n + 1, v + n + 2});
            }
        }
        hkpMeshShapeSubpart p;
        p.m_vertexBase = vertices.data();
        // Three floats of four bytes per vertex; the index stride below is likewise three 32-bit
        // indices per triangle.
        p.m_vertexStriding = 12;
        p.m_numVertices = int(vertices.size() / 3);
        p.m_indexBase = indices.data();
        p.m_stridingType = hkpMeshShapeSubpart::INDICES_INT32;
        p.m_indexStriding = 12;
        p.m_numTriangles = int(indices.size() / 3);
        mesh.addSubpart(p);
        // The code is built from the triangles in the mesh, so the subpart has to be added first.
        code = hkpBuildMoppCode(mesh);
        tree = std::make_unique<hkpMoppBvTreeShape>(&mesh, code);
    }
    ~MoppGrid()
    {
        // The tree uses the code, so it goes before the reference to the code is given up.
        tree.reset();
        if (code) {
            code->removeReference();
        }
    }
};
} // namespace

// The symmetric agent is chosen when A's code is at least as large as B's: equal sizes and large
// against small give it, small against large does not.
TEST(MoppAgent, EqualCodeSizesMakeTheSymmetricAgent)
{
    ThreadMemoryScope tm;
    Scene scene;
    MoppGrid small(2), same(2), large(4);
    MovingBody a(small.tree.get()), b(same.tree.get()), c(large.tree.get());
    // The cases rest on these size relations, so the test ends here if the builder no longer
    // produces them.
    ASSERT_EQ(small.code->m_data.getSize(), same.code->m_data.getSize());
    ASSERT_LT(small.code->m_data.getSize(), large.code->m_data.getSize());
    struct Case {
        const hkpCdBody *x, *y;
        bool symmetric;
    } cases[] = {{&a.body, &b.body, true}, {&a.body, &c.body, false}, {&c.body, &a.body, true}};
    for (const Case& k : cases) {
        hkpCollisionAgent* agent = scene.create(*k.x, *k.y);
        EXPECT_NE(dynamic_cast<hkpMoppAgent*>(agent), nullptr);
        EXPECT_EQ(dynamic_cast<hkpSymmetricAgent<hkpMoppAgent>*>(agent) != nullptr, k.symmetric);
        agent->cleanup(scene.owner);
    }
}

// ------------------------------------------------------------------ hierarchies against their flattened pairs

namespace {
// Collides (a, b) once with a fresh agent and returns the points.
std::vector<hkContactPoint> collideOnce(Scene& scene, hkpCollisionAgent* agent, const hkpCdBody& a,
                                        const hkpCdBody& b)
{
    // The points are copied out before cleanup, which gives their ids back to the manager.
    auto points = contactsOf(scene.collide(agent, a, b));
    agent->cleanup(scene.owner);
    return points;
}
} // namespace

// Compares a hierarchy agent with the sum of its parts: each leaf pair is collided alone at its
// composed place, and the two sets of points have to match, whatever their order.
TEST(HierarchyAgents, HierarchiesGetTheSamePointsAsTheirFlattenedPairs)
{
    ThreadMemoryScope tm;
    // A fixed seed, so a failing pose comes up again on the next run.
    std::mt19937 rng(30);
    std::uniform_real_distribution<float> u(-1, 1);
    BoxRowShape row(5, 1.2f);
    MoppGrid grid(6);
    hkpBoxShape box(hkVector4(0.4f, 0.3f, 0.2f), 0.0f);
    hkpSphereShape ball(0.45f);
    hkTransform local;
    local.m_rotation.set(hkQuaternion(hkVector4(1, 1, 0), 0.4f));
    local.m_translation.set(0.2f, -0.1f, 0.3f, 0);
    hkpTransformShape placedBox(&box, local);
    int compared = 0;

    for (int iteration = 0; iteration < 60; ++iteration) {
        Scene scene;
        // Used for its rotation; each block below sets its own translation.
        hkTransform pose = randomTransform(rng, 0.0f);

        // a transform shape against a box: the box at the composed transform
        {
            // Keeps the centre between 0.15 and 0.55 above the other box's top, so that many poses
            // touch and some don't.
            pose.m_translation.set(0.3f * u(rng), 0.3f * u(rng), 0.35f + 0.2f * u(rng), 0);
            MovingBody a(&placedBox, pose), b(&row.box, translation(0, 0, -0.5f));
            hkTransform composed;
            composed.setMul(pose, local);
            MovingBody flat(&box, composed);
            const auto got = collideOnce(scene, scene.create(a.body, b.body), a.body, b.body);
            const auto want = collideOnce(scene, scene.create(flat.body, b.body), flat.body, b.body);
            expectSamePointSets(got, want, 1e-5f, "transform");
            compared += int(want.size());
        }
        // a ball against a list (list agent) and against a collection (collection agent):
        // each child of the row as a box at its place
        {
            // The five boxes are centred at x = 0 to 4.8 and the ball's x ranges from -0.1 to 4.9,
            // so it visits all of them and the 0.2 wide gaps. The distance to the tops lies
            // between -0.15 and 0.05.
            pose.m_translation.set(2.4f + 2.5f * u(rng), 0.3f * u(rng), 0.4f + 0.1f * u(rng), 0);
            MovingBody a(&ball, pose), b(row.list.get());
            std::vector<hkContactPoint> want;
            for (int i = 0; i < row.list->getNumChildShapes(); ++i) {
                // Rebuilds the child body as the list agent would present it, with the list's
                // motion, the child's index as key and the list as parent.
                hkpCdBody child(row.placed[size_t(i)].get(), b.body.m_motion);
                child.m_shapeKey = uint32_t(i);
                child.m_parent = &b.body;
                const auto p = collideOnce(scene, scene.create(a.body, child), a.body, child);
                want.insert(want.end(), p.begin(), p.end());
            }
            const auto list = collideOnce(scene, scene.create(a.body, b.body), a.body, b.body);
            expectSamePointSets(list, want, 1e-5f, "list");
            // Created directly, because the dispatcher chooses the list agent for this pair.
            const auto collection = collideOnce(
                scene, hkpShapeCollectionAgent::createSwapped(a.body, b.body, scene.input, &scene.mgr), a.body,
                b.body);
            expectSamePointSets(collection, want, 1e-5f, "collection");
            compared += int(want.size());
        }
        // a box against a MOPP mesh through the tree agent: each triangle near the box
        {
            // Here y is up: the box centre is 0.25 to 0.45 high over ground of 0 to 0.2. With x
            // and z within 2 of the middle it stays over the grid, which reaches 3 each way.
            pose.m_translation.set(2.0f * u(rng), 0.35f + 0.1f * u(rng), 2.0f * u(rng), 0);
            MovingBody a(&box, pose), b(grid.tree.get());
            std::vector<hkContactPoint> want;
            const hkpShapeContainer* container = grid.tree->getContainer();
            alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
            // Goes through all triangles without the tree. Those out of reach add no points, so
            // the result shows whether the tree query missed one.
            for (uint32_t key = container->getFirstKey(); key != HK_INVALID_SHAPE_KEY;
                 key = container->getNextKey(key)) {
                hkpCdBody child(container->getChildShape(key, buffer), b.body.m_motion);
                child.m_shapeKey = key;
                child.m_parent = &b.body;
                // The agent is cleaned up inside this call, before the next getChildShape may
                // overwrite the child in the buffer.
                const auto p = collideOnce(scene, scene.create(a.body, child), a.body, child);
                want.insert(want.end(), p.begin(), p.end());
            }
            // Created directly, since the dispatcher would give the stream agent for a box against
            // a MOPP.
            const auto got = collideOnce(
                scene, hkpBvTreeAgent::create(a.body, b.body, scene.input, &scene.mgr), a.body, b.body);
            expectSamePointSets(got, want, 1e-5f, "tree");
            compared += int(want.size());
        }
        EXPECT_EQ(scene.mgr.removed.size(), scene.mgr.added.size());
    }
    // Two empty sets also compare equal, so this makes sure that enough real contacts were
    // compared.
    EXPECT_GT(compared, 200) << "the poses make contacts";
}

// ------------------------------------------------------------------ filter updates

namespace {
// A shape-collection filter refusing the keys it is told to.
class ScriptedCollectionFilter : public hkpShapeCollectionFilter {
public:
    bool isCollisionEnabled(const hkpCollisionInput&, const hkpCdBody&, const hkpCdBody&, const hkpShapeContainer&,
                            const hkpShapeContainer&, hkpShapeKey, hkpShapeKey) const override
    {
        // Pairs of containers are let through; the refusals act through the single-key overload
        // below.
        return true;
    }
    bool isCollisionEnabled(const hkpCollisionInput&, const hkpCdBody&, const hkpCdBody&, const hkpShapeContainer&,
                            hkpShapeKey key) const override
    {
        return std::find(refused.begin(), refused.end(), key) == refused.end();
    }
    int shapeKeyHitsLimit(const hkpCollisionInput&, const hkpCdBody&, const hkpCdBody&, const hkpShapeContainer&,
                          hkpShapeKey*, int, int numHits) const override
    {
        // Returns the number of hits unchanged, so no key is filtered out of a batch.
        return numHits;
    }
    std::vector<hkpShapeKey> refused;
};
} // namespace

// Two ways of dropping a refused child: the collection agent removes the entry and may reorder the
// rest, while the tree agent keeps the entry and swaps in the null agent.
TEST(HierarchyAgents, FilterUpdatesDropAndBringBackChildren)
{
    ThreadMemoryScope tm;
    Scene scene;
    ScriptedCollectionFilter filter;
    scene.input.m_filter = &filter;
    BoxRowShape row(3, 0.4f); // overlapping boxes: a ball above touches all three
    hkpSphereShape ball(0.5f);
    // The boxes cover x from -0.5 to 0.5, -0.1 to 0.9 and 0.3 to 1.3. The ball at x = 0.4 is over
    // all three, 0.05 above their tops, which gives three points.
    MovingBody a(&ball, translation(0.4f, 0, 0.55f)), b(row.list.get());

    // the collection agent: a refused child's agent goes (its point with it); allowed again, a
    // fresh agent is appended at the end
    {
        auto* agent = static_cast<hkpShapeCollectionAgent*>(
            hkpShapeCollectionAgent::create(b.body, a.body, scene.input, &scene.mgr));
        ASSERT_EQ(agent->m_childAgents.getSize(), 3);
        EXPECT_EQ(scene.collide(agent, b.body, a.body).size(), 3u);
        filter.refused = {0};
        // The keys go from 0, 1, 2 to 2, 1: the last entry fills the hole. After the next update
        // they are 2, 1, 0, so an index into m_childAgents is not a key.
        agent->updateShapeCollectionFilter(b.body, a.body, scene.input, scene.owner);
        ASSERT_EQ(agent->m_childAgents.getSize(), 2);
        EXPECT_EQ(agent->m_childAgents[0].m_key, 2u) << "the last entry moved into the freed place";
        EXPECT_EQ(scene.mgr.removed.size(), 1u);
        EXPECT_EQ(scene.collide(agent, b.body, a.body).size(), 2u);
        filter.refused.clear();
        agent->updateShapeCollectionFilter(b.body, a.body, scene.input, scene.owner);
        ASSERT_EQ(agent->m_childAgents.getSize(), 3);
        EXPECT_EQ(agent->m_childAgents[2].m_key, 0u);
        EXPECT_EQ(scene.collide(agent, b.body, a.body).size(), 3u);
        agent->cleanup(scene.owner);
    }
    // the tree agent: a refused partner keeps its place with the null agent
    {
        CountingTree tree(row.list.get());
        MovingBody t(&tree);
        auto* agent = static_cast<hkpBvTreeAgent*>(hkpBvTreeAgent::create(a.body, t.body, scene.input, &scene.mgr));
        EXPECT_EQ(scene.collide(agent, a.body, t.body).size(), 3u);
        // Key 1 is the middle of three partners, so it is found at index 1 whether the keys are
        // stored rising or falling.
        filter.refused = {1};
        agent->updateShapeCollectionFilter(a.body, t.body, scene.input, scene.owner);
        ASSERT_EQ(agent->m_collisionPartners.getSize(), 3);
        EXPECT_EQ(agent->m_collisionPartners[1].m_agent, hkpNullAgent::getNullAgent());
        EXPECT_EQ(scene.collide(agent, a.body, t.body).size(), 2u);
        filter.refused.clear();
        agent->updateShapeCollectionFilter(a.body, t.body, scene.input, scene.owner);
        // Accepting the key again replaces the null agent with a real one in the same place, and
        // the third point returns at the next collide.
        EXPECT_NE(agent->m_collisionPartners[1].m_agent, hkpNullAgent::getNullAgent());
        EXPECT_EQ(scene.collide(agent, a.body, t.body).size(), 3u);
        agent->cleanup(scene.owner);
    }
    EXPECT_EQ(scene.mgr.removed.size(), scene.mgr.added.size());
    // The filter is declared after the scene and so is destroyed before it; the input must not
    // keep its address.
    scene.input.m_filter = nullptr;
}

// A cast reports two things: points already within the tolerance at the start go to the start
// collector with their distance, and the hit along the path goes to the other with its fraction.
TEST(HeightFieldAgent, LinearCastsReportStartPointsThenTheHitFraction)
{
    ThreadMemoryScope tm;
    Scene scene;
    hkAabb box;
    box.m_min.set(-10, -10, -10, 0);
    box.m_max.set(10, 10, 10, 0);
    hkpPlaneShape plane(hkVector4(0, 0, 1, 0), box);
    hkpSphereShape sphere(0.5f);
    MovingBody b(&plane);
    hkpLinearCastCollisionInput cast;
    cast.m_dispatcher = &scene.reg.dispatcher;
    // Three units straight down. The fraction is the starting gap divided by 3: 1.5 / 3 = 0.5 from
    // z = 2 and 0.05 / 3 = 0.0166667 from z = 0.55. Only the second gap is within 0.1 and gives a
    // start point.
    cast.setPathAndTolerance(hkVector4(0, 0, -3, 0), 0.1f);
    struct Case {
        float z;
        size_t startPoints;
        float fraction;
    } cases[] = {{2.0f, 0, 0.5f}, {0.55f, 1, 0.0166667f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        MovingBody a(&sphere, translation(1, 2, c.z));
        AllPointsCollector hits, start;
        scene.reg.funcs(a.body, b.body).m_linearCastFunc(a.body, b.body, cast, hits, &start);
        ASSERT_EQ(start.points.size(), c.startPoints);
        if (c.startPoints) {
            EXPECT_NEAR(start.points[0].m_contact.getDistance(), 0.05f, 1e-5f);
        }
        ASSERT_EQ(hits.points.size(), 1u);
        // For a cast hit the fourth component of the normal carries the fraction of the path and
        // not a distance.
        EXPECT_NEAR(hits.points[0].m_contact.m_separatingNormal.v[3], c.fraction, 1e-5f);
        EXPECT_NEAR(hits.points[0].m_contact.m_separatingNormal.v[2], 1.0f, 1e-6f);
        EXPECT_NEAR(hits.points[0].m_contact.m_position.v[2], 0.0f, 1e-5f) << "where the sphere meets the plane";
        EXPECT_NEAR(hits.points[0].m_contact.m_position.v[0], 1.0f, 1e-5f);
    }
}

// Beyond the minimum distance of 0.5 the hull answers with one point. Nearer than that, each child
// within the tolerance answers for itself.
TEST(ConvexListAgent, ClosestPointsComeFromTheHullWhenFarAndFromTheChildrenWhenNear)
{
    ThreadMemoryScope tm;
    // The wide tolerance lets the far child report too. At a gap of 0.2 the sphere over the right
    // box is about 1.09 from the left one, so two points come back.
    Scene scene(2.0f);
    TwoBoxListShape shape;
    shape.list->m_minDistanceToUseConvexHullForGetClosestPoints = 0.5f;
    hkpSphereShape sphere(0.3f);
    MovingBody b(shape.list.get());
    struct Case {
        float gap;
        size_t points;
    } cases[] = {{1.0f, 1}, {0.2f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        // The box top at 0.5 plus the radius of 0.3 puts the centre at 0.8 when touching, so gap
        // is the true distance to the nearest face in both cases.
        MovingBody a(&sphere, translation(0.9f, 0, 0.8f + c.gap));
        AllPointsCollector collector;
        scene.reg.funcs(a.body, b.body).m_getClosestPointsFunc(a.body, b.body, scene.input, collector);
        ASSERT_EQ(collector.points.size(), c.points);
        float nearest = 1e9f;
        for (const auto& p : collector.points) {
            nearest = std::min(nearest, p.m_contact.getDistance());
        }
        EXPECT_NEAR(nearest, c.gap, 1e-4f);
    }
}

// The child agent is made when first needed, here by a closest-point query. It must be given the
// contact manager even though a query makes no contact ids, because the next collide goes on with
// the same agent.
TEST(BvAgent, AQueryMakesTheChildAgentThatCollideThenReuses)
{
    ThreadMemoryScope tm;
    Scene scene;
    hkpSphereShape volume(1.0f), child(0.5f), other(0.5f);
    hkpBvShape shape(&volume, &child);
    // The volume is entered by 0.45 and the child is 0.05 away, so the query gets through to the
    // child.
    MovingBody a(&shape), b(&other, translation(1.05f, 0, 0));
    auto* agent = dynamic_cast<hkpBvAgent*>(scene.create(a.body, b.body));
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->m_childAgent, nullptr);
    EXPECT_EQ(scene.closest(agent, a.body, b.body).size(), 1u);
    const hkpCollisionAgent* made = agent->m_childAgent;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getContactMgr(), &scene.mgr);
    EXPECT_EQ(scene.collide(agent, a.body, b.body).size(), 1u);
    EXPECT_EQ(agent->m_childAgent, made);
    agent->cleanup(scene.owner);
    EXPECT_EQ(scene.mgr.removed.size(), scene.mgr.added.size());
}
