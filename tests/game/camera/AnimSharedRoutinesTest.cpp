// The shared routines the animation system builds on: the hash map, the name hash, chunk stepping
// and the quaternion blend.
#include "game/camera/anim/AnimHash.h"
#include "game/camera/anim/AxisConversion.h"
#include "game/camera/anim/PiecewiseTable.h"
#include "game/camera/anim/AnimMath.h"
#include "game/camera/anim/UIntHashMap.h"
#include "game/core/chunk/bChunk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// Checks low-level helpers against small cases worked by hand, so a changed rule in one of them
// fails here rather than as a wrong pose. Each test builds its own data and shares no state with
// the others, so they can run in any order. Beyond exact results, they pin what happens at the
// edges: empty containers, duplicate keys, input outside a table's range and arguments that alias
// the storage being changed.
TEST(UIntHashMap, InsertOfPresentKeyReturnsExistingNodeAndKeepsValue)
{
    UIntHashMap map;
    auto first = map.Insert(7, 100);
    ASSERT_TRUE(first.second);
    auto again = map.Insert(7, 200);
    EXPECT_FALSE(again.second);
    EXPECT_EQ(again.first, first.first);
    EXPECT_EQ(map.FindNode(7)->value, 100u);
    EXPECT_EQ(map.Size(), 1u);
}

TEST(UIntHashMap, EmptyMapAllocatesNothingAndEraseReturnsZero)
{
    UIntHashMap map;
    EXPECT_FALSE(map.OwnsBuckets());
    EXPECT_EQ(map.Erase(3), 0u);
    // A miss gives the end node paired with a bucket index equal to BucketCount(), one past the
    // last bucket.
    const UIntHashMap::Position p = map.Find(3);
    EXPECT_EQ(p.node, UIntHashMap::EndNode());
    EXPECT_EQ(p.bucket, map.BucketCount());
    map.Insert(3, 1);
    EXPECT_TRUE(map.OwnsBuckets());
    map.Clear();
    EXPECT_FALSE(map.OwnsBuckets());
}

TEST(UIntHashMap, GrowsThroughPrimesAndKeepsEveryKey)
{
    UIntHashMap map;
    // The multiplier is odd, so multiplying modulo 2^32 maps distinct k to distinct keys; the
    // expected size of 5000 depends on that.
    for (uint32_t k = 0; k < 5000; ++k)
        map.Insert(k * 2654435761u, k);
    EXPECT_EQ(map.Size(), 5000u);
    EXPECT_GE(map.BucketCount(), 5000u);
    for (uint32_t k = 0; k < 5000; ++k) {
        UIntHashMap::Node* n = map.FindNode(k * 2654435761u);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->value, k);
    }
    for (uint32_t k = 0; k < 5000; k += 2)
        EXPECT_EQ(map.Erase(k * 2654435761u), 1u);
    EXPECT_EQ(map.Size(), 2500u);
    size_t visited = 0;
    map.ForEach([&](UIntHashMap::Node*) { ++visited; });
    EXPECT_EQ(visited, 2500u);
}

TEST(AnimHash, PublishedValues)
{
    EXPECT_EQ(AnimHash(""), 0u);
    EXPECT_EQ(AnimHash("A"), 0x41u);
    EXPECT_EQ(AnimHash("AB"), 0x41u * 16 + 0x42u);
    // A byte above 0x7F adds as a negative value: (0x41 << 4) + (-1).
    EXPECT_EQ(AnimHash("A\xFF"), 0x41u * 16 - 1u);
    // The byte sign-extends to 0xFFFFFFFF; its top nibble is cleared and folded in as 0x1E0,
    // giving 0x0FFFFE1F.
    EXPECT_EQ(AnimHash("\xFF"), 0xFFFFFFFFu ^ 0xF0000000u ^ (0xF0000000u >> 23));
}

TEST(AnimHash, FoldsTheTopNibble)
{
    // Eight bytes shift the first into the top nibble; compute the fold by hand.
    const char* s = "ABCDEFGH";
    uint32_t h = 0;
    for (const char* p = s; *p; ++p) {
        h = (h << 4) + uint32_t(int32_t(int8_t(*p)));
        const uint32_t g = h & 0xF0000000u;
        if (g)
            h = (h & 0x0FFFFFFFu) ^ (g >> 23);
    }
    EXPECT_EQ(AnimHash(s), h);
    EXPECT_EQ(AnimHash(s) & 0xF0000000u, 0u);
}

TEST(AnimChunkStep, PaddingChunkSkipsByStoredOffsetNotSize)
{
    alignas(16) uint8_t bytes[64] = {};
    // Id, size, stored offset: the step is 40 from the chunk's start, where header plus size would
    // give 8 + 4 = 12.
    const uint32_t words[3] = {0x55441122u, 4u, 40u};
    std::memcpy(bytes, words, sizeof(words));
    bChunk* c = bChunk::At(bytes);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(c->GetNext()), bytes + 40);
    // An ordinary chunk steps over its 8-byte header and its size: 8 + 20 = 28.
    const uint32_t leaf[2] = {0x00A34009u, 20u};
    std::memcpy(bytes, leaf, sizeof(leaf));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(c->GetNext()), bytes + 28);
}

TEST(AnimQuaternion, BlendTakesTheNearerSignAndNormalises)
{
    const bVector4 a{0, 0, 0, 1};
    const bVector4 b{0, 0, -0.7071068f, -0.7071068f}; // the same rotation as (0, 0, .707, .707)
    bVector4 out;
    // The dot product is negative, so b is flipped first; halfway is then about (0, 0, 0.38,
    // 0.92). Without the flip z would come out negative.
    bQuaternionBlend(&a, &b, 0.5f, &out);
    const float len = std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z + out.w * out.w);
    EXPECT_NEAR(len, 1.0f, 1e-6f);
    EXPECT_GT(out.w, 0.9f);
    EXPECT_GT(out.z, 0.3f);
    bVector4 p = b;
    // Here p is both start and output, and a is the target flipped to p's side, so the result
    // keeps p's sign.
    QuatNlerp(a, p, 1.0f);
    // Towards -a: the result is -a itself.
    EXPECT_NEAR(p.w, -1.0f, 1e-6f);
}

TEST(AnimFastMemVector, InsertingAnElementOfTheMovedRangeInsertsItsValue)
{
    FastMemVector w;
    w.PushBack(1);
    w.PushBack(2);
    w.PushBack(3); // capacity grows 1, 2, 4
    ASSERT_EQ(w.Capacity(), 4u);
    // Three elements in a capacity of four shift in place, with no new storage.
    w.Insert(0, w.Data()[1]); // inserts 2, not the 1 that moves into its old place
    ASSERT_EQ(w.Size(), 4u);
    EXPECT_EQ(w[0], 2u);
    EXPECT_EQ(w[1], 1u);
    EXPECT_EQ(w[2], 2u);
    EXPECT_EQ(w[3], 3u);
    w.Insert(2, w.Data()[3]); // full: grows to 8 around the inserted value
    EXPECT_EQ(w.Capacity(), 8u);
    EXPECT_EQ(w[2], 3u);
    EXPECT_EQ(w[4], 3u);
}

TEST(AnimPiecewiseTable, EvaluatesByIntervalsAndPassesInputThroughWhenEmpty)
{
    const float pairs[] = {0.0f, 10.0f, 1.0f, 20.0f, 3.0f, 0.0f};
    const PiecewiseTable t{pairs, 3};
    // Input below the first pair or above the last takes that pair's output; between pairs it is
    // linear, so 2 lies midway from 20 to 0.
    EXPECT_FLOAT_EQ(t.GetValue(-1.0f), 10.0f);
    EXPECT_FLOAT_EQ(t.GetValue(0.5f), 15.0f);
    EXPECT_FLOAT_EQ(t.GetValue(2.0f), 10.0f);
    EXPECT_FLOAT_EQ(t.GetValue(9.0f), 0.0f);
    const PiecewiseTable empty{};
    EXPECT_FLOAT_EQ(empty.GetValue(4.5f), 4.5f);
    float out = 7.0f;
    // With no pairs Evaluate leaves the output unwritten, so the caller's initial value survives.
    empty.Evaluate(1.0f, &out);
    EXPECT_FLOAT_EQ(out, 7.0f);
    const PiecewiseTable one{pairs, 1};
    EXPECT_FLOAT_EQ(one.GetValue(99.0f), 10.0f);
}

TEST(AnimAxisConversion, SimulationAndWorldConversionsAreInverses)
{
    bMatrix4 m;
    // Row 3 becomes (3, -1, 6, 2), all different, so a swapped axis or lost sign shows: its
    // simulation form is (1, 6, 3, 2).
    for (int i = 0; i < 16; ++i)
        m.Elements()[i] = float(i * 7 % 11) - 4.0f;
    bMatrix4 sim, back;
    bConvertToSimMatrix(&sim, &m);
    // Row 3 (a point): world (x, y, z) -> simulation (-y, z, x).
    EXPECT_FLOAT_EQ(sim.v3.x, -m.v3.y);
    EXPECT_FLOAT_EQ(sim.v3.y, m.v3.z);
    EXPECT_FLOAT_EQ(sim.v3.z, m.v3.x);
    EXPECT_FLOAT_EQ(sim.v3.w, m.v3.w);
    bConvertToWorldMatrix(&back, &sim);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(back.Elements()[i], m.Elements()[i]) << i;
    bMatrix4 id, w;
    bIdentityMatrix(&id);
    bConvertRenderToWorldMatrix(&w, &id);
    // The camera's forward (z) becomes the world's forward (x).
    EXPECT_FLOAT_EQ(w.v0.x, 1.0f);
    // Angles count 65536 units to a full turn, so 16384 is a quarter.
    EXPECT_FLOAT_EQ(bAngToDeg(16384), 90.0f);
    bVector3 a{1, 0, 0}, b{0, 1, 0}, c;
    EXPECT_EQ(bCrossInto(&c, &a, &b), &c);
    EXPECT_FLOAT_EQ(c.z, 1.0f);
    EXPECT_FLOAT_EQ((-c).z, -1.0f);
}
