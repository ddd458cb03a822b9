/*
 * Checks the collision filter base, the filter that accepts everything and the list that combines
 * several filters. Logging filters record their name when asked, so a test can see which members
 * the list consulted and in what order. askAll sends one question through each of the five
 * operations, and the resulting answers and log are compared with the expected ones. The tests
 * also count references and memory blocks, since a filter is shared between its creator and the
 * lists that hold it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physics/collide/filter/hkpCollisionFilterList.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/CollideTestSupport.h"

using collide_test::ThreadMemoryScope;

namespace {

// A filter that answers a fixed value and writes its name into a shared log when asked.
class LoggingFilter : public hkpCollisionFilter {
public:
    // The name and the log are kept as plain pointers, so both must outlive the filter.
    LoggingFilter(const char* n, bool a, std::vector<std::string>* l) : name(n), answer(a), log(l) {}
    // All five overrides end here, so one log entry stands for one question, whichever operation
    // asked it.
    bool ask() const
    {
        log->push_back(name);
        return answer;
    }
    bool isCollisionEnabled(const hkpCollidable&, const hkpCollidable&) const override { return ask(); }
    bool isCollisionEnabled(const hkpCollisionInput&, const hkpCdBody&, const hkpCdBody&, const hkpShapeContainer&,
                            const hkpShapeContainer&, hkpShapeKey, hkpShapeKey) const override
    {
        return ask();
    }
    bool isCollisionEnabled(const hkpCollisionInput&, const hkpCdBody&, const hkpCdBody&, const hkpShapeContainer&,
                            hkpShapeKey) const override
    {
        return ask();
    }
    bool isCollisionEnabled(const hkpShapeRayCastInput&, const hkpShape&, const hkpShapeContainer&,
                            hkpShapeKey) const override
    {
        return ask();
    }
    bool isCollisionEnabled(const hkpWorldRayCastInput&, const hkpCollidable&) const override { return ask(); }
    const char* name;
    bool answer;
    std::vector<std::string>* log;
};

// Asks each of the five operations of a filter once; returns the answers.
std::vector<bool> askAll(const hkpCollisionFilter& f)
{
    hkpCollidable a, b;
    hkpCollisionInput in;
    hkpSphereShape s(1);
    const hkpShape* children[] = {&s};
    // Key 0 passed below is valid because the list has exactly one child.
    hkpListShape list(children, 1);
    hkpShapeRayCastInput ray;
    hkpWorldRayCastInput worldRay;
    const hkpCollidableCollidableFilter& cc = f;
    const hkpShapeCollectionFilter& sc = f;
    const hkpRayShapeCollectionFilter& rs = f;
    const hkpRayCollidableFilter& rc = f;
    return {cc.isCollisionEnabled(a, b), sc.isCollisionEnabled(in, a, b, list, list, 0, 0),
            sc.isCollisionEnabled(in, a, b, list, 0), rs.isCollisionEnabled(ray, list, list, 0),
            rc.isCollisionEnabled(worldRay, a)};
}

} // namespace

TEST(CollisionFilter, TypesAndDefaults)
{
    ThreadMemoryScope tm;
    std::vector<std::string> log;
    LoggingFilter custom("x", true, &log);
    // LoggingFilter hands no type to its base, and such a filter counts as unknown.
    EXPECT_EQ(custom.getType(), hkpCollisionFilter::HK_FILTER_UNKNOWN);
    hkpNullCollisionFilter null;
    EXPECT_EQ(null.getType(), hkpCollisionFilter::HK_FILTER_NULL);
    for (bool b : askAll(null)) {
        EXPECT_TRUE(b);
    }
    hkpCollidable a;
    hkpSphereShape s(1);
    const hkpShape* children[] = {&s};
    hkpListShape list(children, 1);
    const hkpShapeCollectionFilter& sc = null;
    // The limit passed as the last argument, 7, comes back unchanged from the null filter.
    EXPECT_EQ(sc.shapeKeyHitsLimit(hkpCollisionInput{}, a, a, list, nullptr, 0, 7), 7);
}

TEST(CollisionFilter, DeletingThroughTheRayCollidablePartFreesTheObjectOnce)
{
    ThreadMemoryScope tm;
    // The count is taken before the filter exists, so returning to it later proves that its block
    // was freed.
    const int before = tm.main.liveBlocks;
    auto* f = hkCreateObject<hkpNullCollisionFilter>();
    hkpRayCollidableFilter* part = f;
    // This guards the premise of the test: the base part sits at another address than the whole
    // object. Freeing the address held in part would hand back a pointer that was never allocated,
    // so the release has to find the start of the object.
    EXPECT_NE(static_cast<void*>(part), static_cast<void*>(f));
    hkReleaseFilter(part);
    // Freed blocks may still sit in a cache, so the cache is emptied before liveBlocks is
    // compared.
    tm.memory.releaseCachedMemory();
    EXPECT_EQ(tm.main.liveBlocks, before);
}

TEST(CollisionFilterList, EmptyListAcceptsEverything)
{
    ThreadMemoryScope tm;
    hkpCollisionFilterList list;
    // A list built without an array reports the unknown type, unlike the one built from an array
    // in the next test. With no member to refuse, each question is answered with yes.
    EXPECT_EQ(list.getType(), hkpCollisionFilter::HK_FILTER_UNKNOWN);
    for (bool b : askAll(list)) {
        EXPECT_TRUE(b);
    }
}

TEST(CollisionFilterList, MembersAreAskedFromTheLastAndStopAtTheFirstRefusal)
{
    ThreadMemoryScope tm;
    struct Case {
        const char* what;
        bool a, b;
        bool result;
        std::vector<std::string> asked;
    } cases[] = {
        {"B refuses: A is never asked", true, false, false, {"B"}},
        {"A refuses: both asked, B first", false, true, false, {"B", "A"}},
        {"both accept", true, true, true, {"B", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        auto* a = hkCreateObject<LoggingFilter>("A", c.a, &log);
        auto* b = hkCreateObject<LoggingFilter>("B", c.b, &log);
        hkArray<hkpCollisionFilter*> members;
        members.pushBack(a);
        members.pushBack(b);
        auto* list = hkCreateObject<hkpCollisionFilterList>(members);
        EXPECT_EQ(list->getType(), hkpCollisionFilter::HK_FILTER_LIST);
        // One reference belongs to the creator and one to the list. The members array adds none,
        // as it holds plain pointers.
        EXPECT_EQ(a->getReferenceCount(), 2);
        for (bool r : askAll(*list)) {
            EXPECT_EQ(r, c.result);
        }
        // five operations, each asking the same members in the same order
        std::vector<std::string> expected;
        // For the case where B refuses, the log is B five times. For the other two it is B, A
        // repeated five times.
        for (int i = 0; i < 5; ++i) {
            expected.insert(expected.end(), c.asked.begin(), c.asked.end());
        }
        EXPECT_EQ(log, expected);
        // the hit limit is the base default; members are not asked
        log.clear();
        hkpCollidable body;
        const hkpShapeCollectionFilter& sc = *list;
        hkpSphereShape s(1);
        const hkpShape* children[] = {&s};
        hkpListShape shapes(children, 1);
        EXPECT_EQ(sc.shapeKeyHitsLimit(hkpCollisionInput{}, body, body, shapes, nullptr, 0, 5), 5);
        EXPECT_TRUE(log.empty());
        // Dropping the list returns its references, which leaves one per member for the releases
        // below.
        list->removeReference();
        EXPECT_EQ(a->getReferenceCount(), 1);
        a->removeReference();
        b->removeReference();
    }
}

TEST(CollisionFilterList, RemoveMovesTheLastMemberIntoThePlace)
{
    ThreadMemoryScope tm;
    std::vector<std::string> log;
    auto* f1 = hkCreateObject<LoggingFilter>("1", true, &log);
    auto* f2 = hkCreateObject<LoggingFilter>("2", true, &log);
    auto* f3 = hkCreateObject<LoggingFilter>("3", true, &log);
    hkpCollisionFilterList list;
    list.addFilter(f1);
    list.addFilter(f2);
    list.addFilter(f3);
    // From 1, 2, 3 the list becomes 3, 2, because the last member fills the gap. Members are asked
    // from the end, so a removal can change the order: 3 was asked before 2, and now 2 comes
    // first.
    list.removeFilter(f1);
    ASSERT_EQ(list.getFilters().getSize(), 2);
    EXPECT_EQ(list.getFilters()[0], f3);
    EXPECT_EQ(list.getFilters()[1], f2);
    EXPECT_EQ(f1->getReferenceCount(), 1);
    f1->removeReference();
    // Both remaining members leave the list before the test releases its own references. Here f2
    // is itself the last entry, so nothing has to move.
    list.removeFilter(f2);
    list.removeFilter(f3);
    f2->removeReference();
    f3->removeReference();
}
