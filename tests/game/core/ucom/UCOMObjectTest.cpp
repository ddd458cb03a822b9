/*
 * Exercises the table in which a UCOM::Object keeps its interfaces, sorted by id. Constructing an
 * interface with an owner enters it in that owner's table under the id of its type, and destroying
 * it takes it out again, so a query can start from the object or from a sibling interface. The
 * tests declare the owner before its interfaces, so it is destroyed after them and its table is
 * still there when they leave it. Later tests fill the table with bare numbers and search sorted
 * pairs directly.
 */
#include "game/core/ucom/UCOMObject.h"
#include "game/core/ucom/bPair.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Interfaces as the game declares them: a static id function returning the bare type name.
struct IEngine : UCOM::IUnknown {
    // The address of this function is the interface's id, as the first test shows by calling it
    // back through the id, so two interfaces sharing one function would share an id.
    static const char* InterfaceId() { return "IEngine"; }
    explicit IEngine(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<IEngine>()) {}
    virtual int Power() const = 0;
};

struct ITransmission : UCOM::IUnknown {
    static const char* InterfaceId() { return "ITransmission"; }
    explicit ITransmission(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<ITransmission>()) {}
    virtual int Gears() const = 0;
};

// Nothing here implements this interface; it supplies an id that a query cannot find.
struct ISuspension : UCOM::IUnknown {
    static const char* InterfaceId() { return "ISuspension"; }
    explicit ISuspension(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<ISuspension>()) {}
};

struct Engine : IEngine {
    Engine(UCOM::Object* owner, int power) : IEngine(owner), power(power) {}
    int Power() const override { return power; }
    int power;
};

struct Transmission : ITransmission {
    explicit Transmission(UCOM::Object* owner) : ITransmission(owner) {}
    int Gears() const override { return 6; }
};

TEST(UCOMObject, IdsAreTheIdFunctionsAndNameTheType)
{
    EXPECT_NE(UCOM::IdOf<IEngine>(), UCOM::IdOf<ITransmission>());
    EXPECT_STREQ(reinterpret_cast<UCOM::InterfaceIdFunction>(UCOM::IdOf<IEngine>())(), "IEngine");
}

TEST(UCOMObject, AnEmptyTableFindsNothing)
{
    UCOM::Object object;
    EXPECT_EQ(object.FindInterface(UCOM::IdOf<IEngine>()), nullptr);
    UCOM::Object reserved(4);
    EXPECT_EQ(reserved.Capacity(), 4u);
    // Reserved slots hold no entries yet, so a lookup has to go by the count and not by the
    // capacity.
    EXPECT_EQ(reserved.FindInterface(UCOM::IdOf<IEngine>()), nullptr);
}

TEST(UCOMObject, InterfacesReachTheirSiblingsThroughTheOwner)
{
    UCOM::Object car;
    Engine engine(&car, 300);
    Transmission gearbox(&car);
    ITransmission* found = nullptr;
    // The casts make the query start from an interface, which has to reach the table through its
    // owner.
    ASSERT_TRUE(UCOM::QueryInterface(static_cast<IEngine*>(&engine), &found));
    EXPECT_EQ(found->Gears(), 6);
    IEngine* back = nullptr;
    ASSERT_TRUE(UCOM::QueryInterface(static_cast<ITransmission*>(&gearbox), &back));
    EXPECT_EQ(back->Power(), 300);
    // The starting value is not null, so the check below proves that a failed query writes null.
    // The pointer is never followed.
    ISuspension* missing = reinterpret_cast<ISuspension*>(1);
    EXPECT_FALSE(UCOM::QueryInterface(&car, &missing));
    EXPECT_EQ(missing, nullptr);
}

TEST(UCOMObject, TheFirstRegisteredOfEqualIdsIsFound)
{
    UCOM::Object car;
    Engine first(&car, 100);
    Engine second(&car, 200);
    // Depending on its id, the gearbox may go in ahead of the engines and shift them; their order
    // must survive that.
    Transmission gearbox(&car);
    IEngine* found = nullptr;
    ASSERT_TRUE(UCOM::QueryInterface(&car, &found));
    EXPECT_EQ(found->Power(), 100);
}

TEST(UCOMObject, ADestroyedInterfaceIsNoLongerFoundAndTheOthersAre)
{
    UCOM::Object car;
    Transmission gearbox(&car);
    {
        Engine engine(&car, 300);
        EXPECT_EQ(car.Count(), 2u);
    }
    EXPECT_EQ(car.Count(), 1u);
    EXPECT_EQ(car.FindInterface(UCOM::IdOf<IEngine>()), nullptr);
    EXPECT_EQ(car.FindInterface(UCOM::IdOf<ITransmission>()), &gearbox);
}

TEST(UCOMObject, RemovingAnUnknownPointerChangesNothing)
{
    UCOM::Object car;
    Transmission gearbox(&car);
    Engine engine(&car, 1);
    // The entries are copied because begin() points into the live table, which would otherwise be
    // compared with itself.
    std::vector<UCOM::Object::Entry> before(car.begin(), car.end());
    int unrelated = 0;
    // The pointer leads to an int and not to an interface, so removal may compare the address but
    // must not follow it.
    car.RemoveInterface(reinterpret_cast<UCOM::IUnknown*>(&unrelated));
    ASSERT_EQ(car.Count(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(car.begin()[i].id, before[i].id);
        EXPECT_EQ(car.begin()[i].pointer, before[i].pointer);
    }
}

TEST(UCOMObject, TheTableStaysSortedAndDoublesItsCapacity)
{
    UCOM::Object object;
    // Ids are just ordered numbers to the table; register them out of order.
    const UCOM::InterfaceId ids[] = {50, 10, 40, 10, 30, 20, 60, 5, 45};
    // The tags merely supply distinct addresses to store as pointers; the table must never follow
    // them.
    std::vector<int> tags(std::size(ids));
    size_t expectedCapacity = 0;
    for (size_t i = 0; i < std::size(ids); ++i) {
        object.AddInterface(ids[i], reinterpret_cast<UCOM::IUnknown*>(&tags[i]));
        // The capacity starts at 1 and doubles when an entry no longer fits, so the nine additions
        // give 1, 2, 4, 4, 8, 8, 8, 8 and 16.
        expectedCapacity = expectedCapacity ? (i + 1 > expectedCapacity ? expectedCapacity * 2 : expectedCapacity) : 1;
        EXPECT_EQ(object.Capacity(), expectedCapacity);
    }
    for (const UCOM::Object::Entry* e = object.begin(); e + 1 < object.end(); ++e)
        EXPECT_LE(e->id, (e + 1)->id);
    // Id 10 was added twice, at indices 1 and 3, and the earlier one wins. Removal goes by
    // pointer, so taking out tags[1] below uncovers tags[3] under the same id.
    EXPECT_EQ(object.FindInterface(10), reinterpret_cast<UCOM::IUnknown*>(&tags[1]));
    EXPECT_EQ(object.FindInterface(45), reinterpret_cast<UCOM::IUnknown*>(&tags[8]));
    EXPECT_EQ(object.FindInterface(11), nullptr);
    // 70 is above the largest id, so the search ends at end(), which holds no entry to compare.
    EXPECT_EQ(object.FindInterface(70), nullptr);
    object.RemoveInterface(reinterpret_cast<UCOM::IUnknown*>(&tags[1]));
    EXPECT_EQ(object.FindInterface(10), reinterpret_cast<UCOM::IUnknown*>(&tags[3]));
}

struct KeyedValue {
    uint32_t key;
    int value;
};

TEST(bPair, LowerBoundAndFindOverSortedPairs)
{
    // The two keys from 0x80000000 up would be negative as signed numbers and sort before 2, so
    // the comparison has to be unsigned.
    const KeyedValue pairs[] = {{2, 20}, {5, 50}, {5, 51}, {9, 90}, {0x80000000u, 1}, {0xFFFFFFF0u, 2}};
    const KeyedValue* end = pairs + std::size(pairs);
    // The lower bound is the first pair whose key is not less than the one sought: 3 gives index
    // 1, where the key is 5, so the find returns null. 5 gives index 1 as well and finds 50, the
    // first of the two equal keys. 0xFFFFFFFF gives 6, the end.
    struct Case {
        uint32_t key;
        int lowerBoundIndex;
        int foundValue; // -1: null
    } cases[] = {{0, 0, -1}, {2, 0, 20}, {3, 1, -1}, {5, 1, 50}, {9, 3, 90}, {10, 4, -1},
                 {0x80000000u, 4, 1}, {0xFFFFFFF0u, 5, 2}, {0xFFFFFFFFu, 6, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(bPairLowerBound(pairs, end, c.key) - pairs, c.lowerBoundIndex) << c.key;
        const KeyedValue* found = bFindPair(pairs, end, c.key);
        EXPECT_EQ(found ? found->value : -1, c.foundValue) << c.key;
    }
    // In an empty range the lower bound is the end itself, which must not be read even though a
    // pair with key 2 lies there.
    EXPECT_EQ(bFindPair(pairs, pairs, 2), nullptr);
}

} // namespace
