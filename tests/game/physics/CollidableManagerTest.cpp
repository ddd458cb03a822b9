#include "game/physics/hkSKDCollidableManager.h"

#include "game/physics/public/IPhysics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Packs the layer into bits 0 to 5, the system from bit 6 up and single flags by bit number.
// Word(6, 1, {24}) is 6 + 64 + 0x01000000 = 0x01000046. Nothing is masked, so the layer must stay
// below 64 and the system below 16 to keep clear of bits 10 to 23.
constexpr uint32_t Word(uint32_t layer, uint32_t system = 0, std::initializer_list<int> bits = {})
{
    uint32_t w = layer | (system << 6);
    for (int b : bits) {
        w |= 1u << b;
    }
    return w;
}

// Restores the mission-selection flag after each test.
class CollidableManager : public ::testing::Test {
protected:
    void TearDown() override { hkSKDCollidableManager::SetMissionSelectionCollision(false); }
};

// One row of the rule table. The name gives the two layers first, as in 2-6, and is printed when
// the row fails. Where the answer depends on the mission-selection flag, one row has it off and a
// second row has it on.
struct RuleCase {
    const char* what;
    uint32_t a;
    uint32_t b;
    bool flag; // mission-selection flag
    bool expected;
};

// Each case is checked in both argument orders.
const RuleCase kRuleCases[] = {
    {"layer 0 meets layer 0", Word(0), Word(0), false, true},
    {"layer 0 meets layer 6", Word(0), Word(6, 1, {24, 25}), false, true},
    {"layer 0 meets layer 9", Word(0), Word(9), false, true},
    {"layer 0 meets layer 63", Word(0, 0, {31}), Word(63), false, true},
    {"1-1 always", Word(1, 0, {31}), Word(1, 0, {31}), false, true},
    {"1-2 always", Word(1, 0, {31, 30, 29}), Word(2), false, true},
    {"1-4 always", Word(1, 0, {31}), Word(4), false, true},
    {"1-7 always", Word(1, 0, {31}), Word(7), false, true},
    {"1-8 always", Word(1, 0, {31}), Word(8), false, true},
    {"1-3 with bit 31 clear", Word(1), Word(3), false, true},
    {"1-3 with bit 31 set", Word(1, 0, {31}), Word(3), false, false},
    {"1-5 with bit 31 set", Word(1, 0, {31}), Word(5), false, false},
    {"1-3 bit 31 of the higher word is not read", Word(1), Word(3, 0, {31}), false, true},
    {"1 bit 29 passes through ground", Word(1, 0, {29}), Word(6, 0), false, false},
    {"1 bit 29 meets barriers", Word(1, 0, {29}), Word(6, 1), false, true},
    {"1 bit 30 passes barriers", Word(1, 0, {29, 30}), Word(6, 1), false, false},
    {"1 bit 30 alone meets ground", Word(1, 0, {30}), Word(6, 0), false, true},
    {"1 bit 30 passes any nonzero system", Word(1, 0, {30}), Word(6, 9), false, false},
    {"2-2 never", Word(2, 0, {24, 25, 26, 27, 28, 29}), Word(2, 0, {24, 25, 26, 27, 28, 29}), true, false},
    {"2-3 bit 24 set", Word(2, 0, {24}), Word(3), false, true},
    {"2-3 bit 24 clear", Word(2, 0, {25, 26, 27, 28, 29, 30, 31}), Word(3, 0, {24}), false, false},
    {"2-4 always", Word(2), Word(4), false, true},
    {"2-5 bit 24", Word(2, 0, {24}), Word(5), false, true},
    {"2-5 bit 29 with other's 24", Word(2, 0, {29}), Word(5, 0, {24}), false, true},
    {"2-5 bit 29 alone", Word(2, 0, {29}), Word(5), false, false},
    {"2-5 other's 24 alone", Word(2), Word(5, 0, {24}), false, false},
    {"2-6 barrier 25 without 27", Word(2, 0, {25}), Word(6, 1, {24}), false, true},
    {"2-6 barrier 25+27, other 24 set, flag off", Word(2, 0, {25, 27}), Word(6, 1, {24}), false, false},
    {"2-6 barrier 25+27, other 24 set, flag on", Word(2, 0, {25, 27}), Word(6, 1, {24}), true, true},
    {"2-6 barrier 25+27, other 24 clear", Word(2, 0, {25, 27}), Word(6, 1), false, true},
    {"2-6 ground with 26", Word(2, 0, {26}), Word(6, 0), false, true},
    {"2-6 ground without 26", Word(2, 0, {25, 27}), Word(6, 0), false, false},
    {"2-6 barrier with only 26", Word(2, 0, {26}), Word(6, 1), false, false},
    {"2-6 system 2 with 25 and 26", Word(2, 0, {25, 26}), Word(6, 2), false, false},
    {"2-7 bit 28", Word(2, 0, {28}), Word(7), false, true},
    {"2-7 without 28", Word(2, 0, {24, 25, 26, 27}), Word(7, 0, {28}), false, false},
    {"2-8 never", Word(2, 0, {24, 25, 26, 27, 28, 29, 30, 31}), Word(8), true, false},
    {"3-3 always", Word(3), Word(3), false, true},
    {"3-4 always", Word(3), Word(4), false, true},
    {"3-5 always", Word(3), Word(5), false, true},
    {"3-7 always", Word(3), Word(7), false, true},
    {"3-8 never", Word(3), Word(8), false, false},
    {"3 bit 24 vs 6 bit 24, flag off", Word(3, 0, {24}), Word(6, 0, {24}), false, false},
    {"3 bit 24 vs 6 bit 24, flag on", Word(3, 0, {24}), Word(6, 0, {24}), true, true},
    {"3 bit 24 vs 6 without 24", Word(3, 0, {24}), Word(6, 0, {25}), false, true},
    {"3 plain vs 6", Word(3), Word(6, 1, {24, 25}), false, true},
    {"3 bit 25 vs 6 bit 25, flag off", Word(3, 0, {25}), Word(6, 0, {25}), false, false},
    {"3 bit 25 vs 6 bit 25, flag on", Word(3, 0, {25}), Word(6, 0, {25}), true, true},
    {"3 bit 25 vs 6 bit 24 only", Word(3, 0, {25}), Word(6, 0, {24}), false, true},
    {"4-4 always", Word(4), Word(4), false, true},
    {"4-6 always", Word(4), Word(6), false, true},
    {"4-8 always", Word(4), Word(8), false, true},
    {"4-63 always", Word(4), Word(63), false, true},
    {"5-5 always", Word(5), Word(5), false, true},
    {"5-6 always", Word(5), Word(6), false, true},
    {"5-7 always", Word(5), Word(7), false, true},
    {"5-8 never", Word(5), Word(8), false, false},
    {"6-6 never", Word(6), Word(6), true, false},
    {"6-7 never", Word(6), Word(7), false, false},
    {"7-7 never", Word(7), Word(7), false, false},
    {"7-9 never", Word(7), Word(9), false, false},
    {"8-8 never", Word(8), Word(8), false, false},
    {"63-63 never", Word(63), Word(63), false, false},
};

TEST_F(CollidableManager, RuleAnswersEachRowInBothOrders)
{
    for (const RuleCase& c : kRuleCases) {
        // Set for every row, because the flag would otherwise carry over from the row before.
        hkSKDCollidableManager::SetMissionSelectionCollision(c.flag);
        EXPECT_EQ(hkSKDCollidableManager::IsCollisionEnabled(c.a, c.b), c.expected) << c.what;
        // The bits that decide often sit in one particular word: for 1-3 it is bit 31 of the layer
        // 1 word. The swapped call shows that the rule finds that word by its layer and not by its
        // position.
        EXPECT_EQ(hkSKDCollidableManager::IsCollisionEnabled(c.b, c.a), c.expected) << c.what << " (swapped)";
    }
}

// Over every layer pair that the rule tells apart (plus the top layer), the system fields that
// matter and a spread of others, every flag byte of either word and both flag states: swapping
// the words never changes the answer, and neither do bits 10 to 23.
TEST_F(CollidableManager, RuleIsSymmetricAndIgnoresBitsTenToTwentyThree)
{
    const uint32_t layers[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 63};
    const uint32_t systems[] = {0, 1, 2, 15};
    // Each mask has bits between 10 and 23 only, so it can't disturb the layer, the system or the
    // flag byte.
    const uint32_t noise[] = {0x00FFFC00u, 0x00155400u, 0x00AAA800u, 0x00F80000u};
    // Mismatches are counted and checked once at the end, so a broken rule gives two numbers and
    // not a failure message for each pair.
    int asymmetric = 0;
    int noiseChanged = 0;
    for (bool flag : {false, true}) {
        hkSKDCollidableManager::SetMissionSelectionCollision(flag);
        for (uint32_t la : layers) {
            for (uint32_t lb : layers) {
                for (uint32_t sa : systems) {
                    for (uint32_t sb : systems) {
                        for (uint32_t fa = 0; fa < 256; ++fa) {
                            // The step depends on the other byte: with fa a multiple of 4 every fb
                            // is tried, otherwise every second, third or fourth. That makes 256 +
                            // 128 + 86 + 64 = 534 pairs for four values of fa, and 34176 instead
                            // of 65536 for each choice of layers and systems.
                            for (uint32_t fb = 0; fb < 256; fb += 1 + (fa & 3)) {
                                // System 15 shifted by 6 ends at bit 9 and the flags begin at bit
                                // 24, so bits 10 to 23 are zero until the noise is added.
                                const uint32_t a = la | (sa << 6) | (fa << 24);
                                const uint32_t b = lb | (sb << 6) | (fb << 24);
                                const bool ab = hkSKDCollidableManager::IsCollisionEnabled(a, b);
                                // The comparison gives 0 or 1, which is added to the count.
                                asymmetric += ab != hkSKDCollidableManager::IsCollisionEnabled(b, a);
                                // The masks are picked from the two flag bytes separately, so the
                                // words can carry different noise: with fa and fb both 0, a gets
                                // the first mask and b the second.
                                const uint32_t na = noise[fa & 3];
                                const uint32_t nb = noise[(fb + 1) & 3];
                                noiseChanged += ab != hkSKDCollidableManager::IsCollisionEnabled(a | na, b | nb);
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(asymmetric, 0);
    EXPECT_EQ(noiseChanged, 0);
}

// Holds in any test order, because the fixture puts the flag back to false after the tests that
// set it.
TEST_F(CollidableManager, MissionFlagStartsFalse)
{
    EXPECT_FALSE(hkSKDCollidableManager::GetMissionSelectionCollision());
    // And so a flagged layer-3 body is kept off flagged static world.
    EXPECT_FALSE(hkSKDCollidableManager::IsCollisionEnabled(Word(3, 0, {24}), Word(6, 0, {24})));
}

// The game reaches the flag through its physics seam when a mission selection set is shown or
// hidden.
TEST_F(CollidableManager, PhysicsSeamSetsAndClearsTheMissionFlag)
{
    // With bit 24 set in both words, layers 3 and 6 meet only while the flag is on, so the answer
    // reveals the flag's state.
    const uint32_t car = Word(3, 0, {24});
    const uint32_t scenery = Word(6, 0, {24});
    // The flag is set through the seam but read through the filter's static rule, which shows that
    // both reach the same state.
    Seam<IPhysics>::Get().SetMissionSelectionCollision(true);
    EXPECT_TRUE(hkSKDCollidableManager::IsCollisionEnabled(car, scenery));
    Seam<IPhysics>::Get().SetMissionSelectionCollision(false);
    EXPECT_FALSE(hkSKDCollidableManager::IsCollisionEnabled(car, scenery));
}

// A shape container that stores one word per key.
class WordContainer : public hkpShapeContainer {
public:
    // Takes the words by value and keeps them. A word's index is its shape key, so the keys run
    // from 0 to the number of words minus one.
    explicit WordContainer(std::vector<uint32_t> words) : fWords(std::move(words)) {}
    hkpShapeKey getFirstKey() const override { return 0; }
    hkpShapeKey getNextKey(hkpShapeKey key) const override
    {
        // Ends the walk after the last word: with two words, key 0 leads to 1, and 1 leads to
        // HK_INVALID_SHAPE_KEY.
        return key + 1 < fWords.size() ? key + 1 : HK_INVALID_SHAPE_KEY;
    }
    // at() throws for a key outside the list, so a filter that asks for a wrong key fails the test
    // instead of reading stray memory.
    uint32_t getCollisionFilterInfo(hkpShapeKey key) const override { return fWords.at(key); }
    // There are no child shapes: the tests need the filter words and nothing else.
    const hkpShape* getChildShape(hkpShapeKey, void*) const override { return nullptr; }

private:
    std::vector<uint32_t> fWords;
};

// A shape that exposes a container, standing for a collection a child body hangs from.
class CollectionShape : public hkpShape {
public:
    // Keeps a plain pointer, so the container must outlive the shape.
    explicit CollectionShape(const hkpShapeContainer* c) : hkpShape(HK_SHAPE_COLLECTION), fContainer(c) {}
    void castRayWithCollector(const hkpShapeRayCastInput&, const hkpCdBody&, hkpRayHitCollector&) const override {}
    // The way from a child body's parent shape to the word stored for that child's key.
    const hkpShapeContainer* getContainer() const override { return fContainer; }
    void getAabb(const hkTransform&, float, hkAabb&) const override {}
    bool castRay(const hkpShapeRayCastInput&, hkpShapeRayCastOutput&) const override { return false; }

private:
    const hkpShapeContainer* fContainer;
};

// Sets the filter word and leaves the rest as constructed; a test that needs a shape assigns it
// afterwards.
hkpCollidable Collidable(uint32_t word)
{
    hkpCollidable c;
    c.m_broadPhaseHandle.m_collisionFilterInfo = word;
    return c;
}

// Layer 2 never meets layer 2 and layer 0 meets everything: each interface must pick the words
// that decide, not the others.
TEST_F(CollidableManager, EachInterfaceReadsItsOwnWords)
{
    hkSKDCollidableManager filter;
    // Two words of layer 2 are refused, so a true answer below proves that the layer 0 word was
    // read on at least one side.
    const uint32_t never = Word(2);
    const uint32_t always = Word(0);

    // Collidable against collidable.
    const hkpCollidable rootA = Collidable(never);
    const hkpCollidable rootB = Collidable(never);
    hkpCollidable standalone = Collidable(always);
    EXPECT_FALSE(filter.isCollisionEnabled(rootA, rootB));
    EXPECT_TRUE(filter.isCollisionEnabled(standalone, rootB));

    // Two collections: the words stored for the two keys.
    const WordContainer wordsA({never, always});
    const WordContainer wordsB({never, never});
    const hkpCollisionInput input;
    // Both root words refuse, so the answer depends on the containers: key 0 of wordsA gives
    // false, and key 1 gives true on the next call.
    EXPECT_FALSE(filter.isCollisionEnabled(input, rootA, rootB, wordsA, wordsB, 0, 1));
    EXPECT_TRUE(filter.isCollisionEnabled(input, rootA, rootB, wordsA, wordsB, 1, 1));

    // Collection against a body: a root body's own word...
    const hkpCollidable rootAlways = Collidable(always);
    // The accepting word is on the body and the container refuses for key 0, so the body's own
    // word must have been used.
    EXPECT_TRUE(filter.isCollisionEnabled(input, rootAlways, rootB, wordsB, 0));
    // Here the body refuses and the container's key 1 accepts; the word of rootB, which also
    // refuses, plays no part.
    EXPECT_TRUE(filter.isCollisionEnabled(input, rootA, rootB, wordsA, 1));
    EXPECT_FALSE(filter.isCollisionEnabled(input, rootA, rootB, wordsA, 0));
    // ...a keyed child of a collection takes its collection's word for its key, not the root's...
    const CollectionShape collection(&wordsA);
    // The root's word refuses, unlike the collection's word for key 1, so the two sources can be
    // told apart.
    hkpCollidable collectionRoot = Collidable(never);
    collectionRoot.m_shape = &collection;
    hkpCdBody keyed;
    keyed.m_parent = &collectionRoot;
    keyed.m_shapeKey = 1;
    EXPECT_TRUE(filter.isCollisionEnabled(input, keyed, rootB, wordsB, 0));
    keyed.m_shapeKey = 0;
    EXPECT_FALSE(filter.isCollisionEnabled(input, keyed, rootB, wordsB, 0));
    // ...and a child without a key falls back to its root's word.
    hkpCollidable alwaysRoot = Collidable(always);
    // Same collection, but now the root accepts while the collection's first word refuses.
    alwaysRoot.m_shape = &collection;
    hkpCdBody unkeyed;
    unkeyed.m_parent = &alwaysRoot;
    EXPECT_TRUE(filter.isCollisionEnabled(input, unkeyed, rootB, wordsB, 0));

    // Rays: the ray's word against the collection's word for the key, or the root's word.
    hkpShapeRayCastInput shapeRay;
    // The ray starts with the refusing word, so the true answers come from the other side's word.
    shapeRay.m_filterInfo = never;
    EXPECT_FALSE(filter.isCollisionEnabled(shapeRay, collection, wordsA, 0));
    EXPECT_TRUE(filter.isCollisionEnabled(shapeRay, collection, wordsA, 1));
    hkpWorldRayCastInput worldRay;
    worldRay.m_filterInfo = never;
    EXPECT_FALSE(filter.isCollisionEnabled(worldRay, rootA));
    EXPECT_TRUE(filter.isCollisionEnabled(worldRay, standalone));
    // With the target unchanged and refusing, switching the ray to the accepting word flips the
    // answer, so the ray's word is read as well.
    worldRay.m_filterInfo = always;
    EXPECT_TRUE(filter.isCollisionEnabled(worldRay, rootA));
}

// The references to the SDK's base classes force the calls through virtual dispatch, so an
// override with the wrong signature would show up here.
TEST_F(CollidableManager, IsACustomFilterOfTheSdk)
{
    hkSKDCollidableManager filter;
    const hkpCollisionFilter& base = filter;
    EXPECT_EQ(base.getType(), hkpCollisionFilter::HK_FILTER_CUSTOM);
    // Reached through the SDK's interface, the game's rule answers.
    const hkpCollidableCollidableFilter& pairs = filter;
    // Two layer 6 words are refused and two layer 3 words accepted, so a filter that gave one
    // fixed answer would fail one of the checks.
    EXPECT_FALSE(pairs.isCollisionEnabled(Collidable(Word(6)), Collidable(Word(6))));
    EXPECT_TRUE(pairs.isCollisionEnabled(Collidable(Word(3)), Collidable(Word(3))));
}

} // namespace
