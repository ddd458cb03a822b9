#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "TestSupport.h"
#include "physics/base/container/hkUnionFind.h"
#include "physics/base/math/hkQsTransform.h"

using namespace physics_test;

namespace {
hkQuaternion quatAbout(float x, float y, float z, float angle)
{
    hkVector4 axis(x, y, z);
    axis.normalize3();
    return hkQuaternion(axis, angle);
}
bool sameRotation(const hkQuaternion& a, const hkQuaternion& b, float eps)
{
    return std::fabs(std::fabs(a.m_vec.dot4(b.m_vec)) - 1.0f) < eps;
}
std::vector<int> toVector(const hkArray<int>& a)
{
    return std::vector<int>(a.begin(), a.end());
}
} // namespace

TEST(QsTransform, DecomposeTable)
{
    struct Case {
        const char* name;
        float m[16];
        bool hasScale, hasSkew, hasFlips;
        hkVector4 scale;
    };
    hkTransform rigid(quatAbout(1, 2, 3, 0.9f), hkVector4(4, 5, 6));
    Case rigidCase{"rigid", {}, false, false, false, hkVector4(1, 1, 1)};
    rigid.get4x4ColumnMajor(rigidCase.m);
    const Case cases[] = {
        rigidCase,
        {"scale", {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 7, 8, 9, 1}, true, false, false, hkVector4(2, 3, 4)},
        {"mirror", {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true, false, true, hkVector4(-1, 1, 1)},
        {"shear", {1, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true, true, false, hkVector4(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hkMatrixDecomposition::Decomposition d;
        hkMatrixDecomposition::decomposeMatrix(c.m, d);
        EXPECT_EQ(d.m_hasScale, c.hasScale);
        EXPECT_EQ(d.m_hasSkew, c.hasSkew);
        EXPECT_EQ(d.m_hasFlips, c.hasFlips);
        EXPECT_EQ(d.m_translation.v[0], c.m[12]);
        EXPECT_EQ(d.m_translation.v[3], c.m[15]);
        EXPECT_NEAR(d.m_rotation.m_vec.lengthSquared4(), 1.0f, 1e-5f);
        if (!c.hasSkew) {
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(d.m_scale.v[i], c.scale.v[i], 1e-4f);
            }
            EXPECT_EQ(d.m_scale.v[3], 0.0f);
        }
    }
    hkMatrixDecomposition::Decomposition d;
    hkMatrixDecomposition::decomposeMatrix(rigidCase.m, d);
    EXPECT_TRUE(sameRotation(d.m_rotation, quatAbout(1, 2, 3, 0.9f), 1e-5f));
    hkMatrixDecomposition::decomposeMatrix(cases[1].m, d);
    EXPECT_TRUE(sameRotation(d.m_rotation, hkQuaternion(0, 0, 0, 1), 1e-6f));
}

TEST(QsTransform, FourByFourRoundTripAndSkewResult)
{
    hkQsTransform q;
    q.m_translation.set(1, 2, 3, 0);
    q.m_rotation = quatAbout(0, 1, 1, 0.7f);
    q.m_scale.set(2, 0.5f, 3, 0);
    float m[16];
    q.get4x4ColumnMajor(m);
    EXPECT_EQ(m[15], 1.0f);
    EXPECT_EQ(m[3], 0.0f);
    hkQsTransform back;
    EXPECT_TRUE(back.set4x4ColumnMajor(m));
    back.m_scale.v[3] = 0;
    EXPECT_TRUE(back.isApproximatelyEqual(q, 1e-4f));

    const float shear[16] = {1, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    hkQsTransform s;
    EXPECT_FALSE(s.set4x4ColumnMajor(shear));
    EXPECT_EQ(s.m_translation.v[0], 5.0f); // filled all the same
    EXPECT_TRUE(s.isOk());
}

TEST(QsTransform, PointTransformsAndComparison)
{
    hkQsTransform q;
    q.m_translation.set(1, 2, 3, 0);
    q.m_rotation = quatAbout(1, 0, 0, 0.4f);
    q.m_scale.set(2, 3, 4, 1);
    const hkVector4 p(0.5f, -1, 2, 0);
    hkVector4 world, local;
    world.setTransformedPos(q, p);
    // compare with the matrix form
    float m[16];
    q.get4x4ColumnMajor(m);
    for (int i = 0; i < 3; ++i) {
        const float ref = m[i] * p.v[0] + m[4 + i] * p.v[1] + m[8 + i] * p.v[2] + m[12 + i];
        EXPECT_NEAR(world.v[i], ref, 1e-5f);
    }
    local.setTransformedInversePos(q, world);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(local.v[i], p.v[i], 1e-5f);
    }
    EXPECT_EQ(local.v[3], 0.0f);

    hkQsTransform neg = q;
    neg.m_rotation.m_vec.setNeg4(q.m_rotation.m_vec);
    EXPECT_TRUE(neg.isApproximatelyEqual(q, 1e-6f)); // q and -q are the same rotation
    neg.m_scale.v[1] += 0.1f;
    EXPECT_FALSE(neg.isApproximatelyEqual(q, 1e-3f));
}

TEST(QsTransform, RigidConversionsBatchAndMulQs)
{
    hkTransform t(quatAbout(0, 0, 1, 0.3f), hkVector4(1, 1, 1));
    hkQsTransform q;
    q.setFromTransform(t);
    EXPECT_EQ(q.m_scale.v[3], 1.0f);
    hkTransform back;
    q.copyToTransformNoScale(back);
    EXPECT_TRUE(back.isApproximatelyEqual(t, 1e-6f));

    hkQsTransform batch[5];
    float weights[5];
    for (int i = 0; i < 5; ++i) {
        batch[i].m_translation.set(2.0f * (i + 1), 0, 0, 0);
        batch[i].m_scale.set(2, 2, 2, 2);
        batch[i].m_rotation = hkQuaternion(0, 0, 0, float(i + 2));
        weights[i] = 2.0f;
    }
    hkQsTransform::fastRenormalizeBatch(batch, weights, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(batch[i].m_translation.v[0], float(i + 1));
        EXPECT_FLOAT_EQ(batch[i].m_scale.v[3], 1.0f);
        EXPECT_FLOAT_EQ(batch[i].m_rotation.m_vec.v[3], 1.0f);
    }

    hkQsTransform s;
    s.setIdentity();
    s.m_scale.set(2, 2, 2, 1);
    s.m_translation.set(0, 0, 1, 0);
    hkTransform out;
    hkTransformSetMulQs(out, s, t);
    hkVector4 p(1, 0, 0), viaQs, viaT;
    viaT.setTransformedPos(t, p);
    viaQs.setTransformedPos(s, viaT);
    hkVector4 direct;
    direct.setTransformedPos(out, p);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(direct.v[i], viaQs.v[i], 1e-5f);
    }
}

TEST(UnionFind, NoEdgesGivesSingletons)
{
    ScopedThreadMemory tm;
    int parents[5];
    hkUnionFind uf(parents, 5);
    hkArray<int> sizes;
    uf.assignGroups(sizes);
    EXPECT_EQ(toVector(sizes), (std::vector<int>{1, 1, 1, 1, 1}));
    EXPECT_EQ(std::vector<int>(parents, parents + 5), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(UnionFind, EdgesJoinGroupsUnderSmallestRoot)
{
    ScopedThreadMemory tm;
    alignas(16) static char stack[4096];
    tm.memory.setStackArea(stack, sizeof(stack));
    int parents[4];
    hkUnionFind uf(parents, 4);
    uf.addEdge(3, 1);
    uf.addEdge(1, 0);
    EXPECT_EQ(parents[0], -3); // root 0 with 3 members
    uf.addEdge(0, 3); // already together: nothing changes
    EXPECT_EQ(parents[0], -3);
    EXPECT_EQ(uf.findRoot(3), 0);
    hkArray<int> sizes;
    uf.assignGroups(sizes);
    EXPECT_EQ(toVector(sizes), (std::vector<int>{3, 1}));
    EXPECT_EQ(std::vector<int>(parents, parents + 4), (std::vector<int>{0, 0, 1, 0}));
    hkArray<int> order;
    ASSERT_EQ(uf.sortByGroupId(sizes, order), HK_SUCCESS);
    EXPECT_EQ(toVector(order), (std::vector<int>{0, 1, 3, 2}));
    EXPECT_EQ(tm.memory.getStack().current, stack); // temporaries returned
}

// Joining roots in falling order builds one path 4 -> 3 -> 2 -> 1 -> 0; finding an element's
// root points every element on its path straight at the root and leaves the rest alone, and a
// join reports the root it keeps (or -1 when the two are already together).
TEST(UnionFind, FindingARootCompressesTheWalkedPath)
{
    ScopedThreadMemory tm;
    int parents[6];
    hkUnionFind uf(parents, 6);
    EXPECT_EQ(uf.joinInRange(3, 4), 3);
    EXPECT_EQ(uf.joinInRange(2, 3), 2);
    EXPECT_EQ(uf.joinInRange(1, 2), 1);
    EXPECT_EQ(uf.joinInRange(0, 1), 0);
    EXPECT_EQ(std::vector<int>(parents, parents + 6), (std::vector<int>{-5, 0, 1, 2, 3, -1}));
    EXPECT_EQ(uf.findRoot(3), 0);
    EXPECT_EQ(std::vector<int>(parents, parents + 6), (std::vector<int>{-5, 0, 0, 0, 3, -1}));
    EXPECT_EQ(uf.findRoot(4), 0);
    EXPECT_EQ(std::vector<int>(parents, parents + 6), (std::vector<int>{-5, 0, 0, 0, 0, -1}));
    EXPECT_EQ(uf.joinInRange(4, 2), -1);
    EXPECT_EQ(uf.joinInRange(5, 4), 0);
    EXPECT_EQ(std::vector<int>(parents, parents + 6), (std::vector<int>{-6, 0, 0, 0, 0, 0}));
}

TEST(UnionFind, BiggestGroupFirstKeepsFirstOfEquals)
{
    ScopedThreadMemory tm;
    alignas(16) static char stack[4096];
    tm.memory.setStackArea(stack, sizeof(stack));
    struct Case {
        std::vector<std::pair<int, int>> edges;
        int n;
        int moved;
        std::vector<int> sizes;
        std::vector<int> groups;
    };
    const Case cases[] = {
        {{{2, 3}, {3, 4}}, 5, 2, {3, 1, 1}, {2, 1, 0, 0, 0}},
        {{{0, 1}, {2, 3}}, 4, 0, {2, 2}, {0, 0, 1, 1}}, // equal sizes: the first stays
        {{{1, 2}, {3, 4}, {4, 5}}, 6, 2, {3, 2, 1}, {2, 1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<int> parents(c.n);
        hkUnionFind uf(parents.data(), c.n);
        for (auto [a, b] : c.edges) {
            uf.addEdge(a, b);
        }
        hkArray<int> sizes;
        uf.assignGroups(sizes);
        EXPECT_EQ(uf.moveBiggestGroupToIndexZero(sizes), c.moved);
        EXPECT_EQ(toVector(sizes), c.sizes);
        EXPECT_EQ(parents, c.groups);
    }
}

TEST(UnionFind, ReindexAndSort)
{
    ScopedThreadMemory tm;
    alignas(16) static char stack[4096];
    tm.memory.setStackArea(stack, sizeof(stack));
    int parents[5];
    hkUnionFind uf(parents, 5);
    uf.addEdge(0, 2);
    uf.addEdge(3, 4); // groups {0, 2} {1} {3, 4}
    hkArray<int> sizes;
    uf.assignGroups(sizes);
    hkArray<int> order;
    uf.sortByGroupId(sizes, order);
    EXPECT_EQ(toVector(order), (std::vector<int>{0, 2, 1, 3, 4}));
    const int mapping[] = {1, 0, 1}; // merge groups 0 and 2 into group 1
    ASSERT_EQ(uf.reindex(mapping, 2, sizes), HK_SUCCESS);
    EXPECT_EQ(toVector(sizes), (std::vector<int>{1, 4}));
    EXPECT_EQ(std::vector<int>(parents, parents + 5), (std::vector<int>{1, 0, 1, 1, 1}));
    const int bad[] = {0, 5, 0};
    EXPECT_EQ(uf.reindex(bad, 2, sizes), HK_FAILURE);
    uf.addEdge(-1, 7); // out of range: ignored
}

// Groups, their numbering and the listing by group against a plain model, on random edge sets:
// groups that come in runs (chains of neighbours), groups interleaved with each other, few and
// many edges, edges that start where the one before ended. Groups are numbered in order of their
// smallest element and listed each ascending. The same edges given to a joiner (which keeps the
// last join's root and size at hand) make the same roots, sizes and numbering.
TEST(UnionFind, GroupsAndListingMatchAModelOnRandomEdges)
{
    ScopedThreadMemory tm;
    alignas(16) static char stack[1 << 16];
    tm.memory.setStackArea(stack, sizeof(stack));
    struct Case {
        int n;
        int edges;
        int span; // an edge joins elements at most this far apart (n: anywhere)
        uint32_t seed;
        int chained = 0; // of every four edges, this many start at the end of the edge before
    };
    const Case cases[] = {
        {1, 0, 1, 1},         {2, 1, 1, 2},          {50, 10, 2, 3},       {300, 250, 3, 4},
        {300, 100, 300, 5},   {1000, 900, 1, 6},     {1000, 400, 1000, 7}, {2000, 3000, 40, 8},
        {2000, 60, 2000, 9},  {1000, 900, 3, 10, 4}, {1000, 900, 3, 11, 3}, {300, 600, 40, 12, 2},
        {2000, 1500, 2000, 13, 3},
    };
    for (const Case& c : cases) {
        std::mt19937 rng(c.seed);
        std::vector<int> model(size_t(c.n));
        for (int i = 0; i < c.n; ++i) {
            model[size_t(i)] = i;
        }
        auto find = [&](int i) {
            while (model[size_t(i)] != i) {
                i = model[size_t(i)];
            }
            return i;
        };
        std::vector<int> parents(size_t(c.n));
        hkUnionFind uf(parents.data(), c.n);
        // The same edges through a joiner, on an array of its own.
        std::vector<int> modelSize(size_t(c.n), 1);
        std::vector<int> joinedParents(size_t(c.n));
        hkUnionFind joined(joinedParents.data(), c.n);
        hkUnionFind::Joiner joiner(joined);
        int last = -1;
        for (int e = 0; e < c.edges; ++e) {
            const bool chain = c.chained > 0 && last >= 0 && int(rng() % 4u) < c.chained;
            const int a = chain ? last : int(rng() % uint32_t(c.n));
            const int d = int(rng() % uint32_t(c.span)) - c.span / 2;
            const int b = std::min(c.n - 1, std::max(0, a + d));
            last = b;
            uf.addEdge(a, b);
            const int root = joiner.join(a, b);
            const int ra = find(a), rb = find(b);
            EXPECT_EQ(root, ra == rb ? -1 : std::min(ra, rb)) << "seed " << c.seed << ", edge " << e;
            model[size_t(std::max(ra, rb))] = std::min(ra, rb);
            if (ra != rb) {
                modelSize[size_t(std::min(ra, rb))] += modelSize[size_t(std::max(ra, rb))];
                EXPECT_EQ(joiner.lastRootEntry(), -modelSize[size_t(std::min(ra, rb))]) << "seed " << c.seed;
            }
        }
        // The model's groups: numbered by smallest element, listed ascending.
        std::vector<int> groupOfRoot(size_t(c.n), -1), sizes, groups(size_t(c.n));
        for (int i = 0; i < c.n; ++i) {
            const int r = find(i);
            if (groupOfRoot[size_t(r)] < 0) {
                groupOfRoot[size_t(r)] = int(sizes.size());
                sizes.push_back(0);
            }
            groups[size_t(i)] = groupOfRoot[size_t(r)];
            sizes[size_t(groups[size_t(i)])]++;
        }
        std::vector<int> order;
        for (int g = 0; g < int(sizes.size()); ++g) {
            for (int i = 0; i < c.n; ++i) {
                if (groups[size_t(i)] == g) {
                    order.push_back(i);
                }
            }
        }
        hkArray<int> gotSizes;
        ASSERT_EQ(uf.assignGroups(gotSizes), HK_SUCCESS);
        EXPECT_EQ(toVector(gotSizes), sizes) << "seed " << c.seed;
        EXPECT_EQ(parents, groups) << "seed " << c.seed;
        hkArray<int> joinedSizes;
        ASSERT_EQ(joined.assignGroups(joinedSizes), HK_SUCCESS);
        EXPECT_EQ(toVector(joinedSizes), sizes) << "seed " << c.seed;
        EXPECT_EQ(joinedParents, groups) << "seed " << c.seed;
        hkArray<int> gotOrder;
        ASSERT_EQ(uf.sortByGroupId(gotSizes, gotOrder), HK_SUCCESS);
        EXPECT_EQ(toVector(gotOrder), order) << "seed " << c.seed;
        EXPECT_EQ(tm.memory.getStack().current, stack);
    }
}

// Listing by group refuses group indexes out of range and groups fuller than their sizes say.
TEST(UnionFind, ListingRefusesInconsistentGroups)
{
    ScopedThreadMemory tm;
    alignas(16) static char stack[4096];
    tm.memory.setStackArea(stack, sizeof(stack));
    struct Case {
        std::vector<int> groups;
        std::vector<int> sizes;
    };
    const Case cases[] = {
        {{0, 1, 2}, {1, 2}},       // group 2 does not exist
        {{0, -1, 0}, {2, 1}},      // a negative group
        {{1, 1, 1, 1}, {1, 3}},    // sums agree, but the last group overruns the list's end
        {{1, 1, 0}, {2, 1}},
    };
    for (const Case& c : cases) {
        std::vector<int> parents(c.groups.size());
        hkUnionFind uf(parents.data(), int(parents.size()));
        std::copy(c.groups.begin(), c.groups.end(), parents.begin()); // group indexes, as numbered
        hkArray<int> sizes;
        for (int s : c.sizes) {
            sizes.pushBack(s);
        }
        hkArray<int> order;
        EXPECT_EQ(uf.sortByGroupId(sizes, order), HK_FAILURE);
        EXPECT_EQ(tm.memory.getStack().current, stack);
    }
}

// Groups that disagree with their sizes while the sizes still add up are listed place by place as
// they come (a later group's first places taken by an earlier group's overflow), and the places
// no group reached keep what the list held there, or 0 past its old end.
TEST(UnionFind, ListingOfGroupsThatDisagreeWithTheirSizesKeepsTheUnreachedPlaces)
{
    ScopedThreadMemory tm;
    alignas(16) static char stack[4096];
    tm.memory.setStackArea(stack, sizeof(stack));
    struct Case {
        std::vector<int> groups;
        std::vector<int> sizes;
        std::vector<int> before; // the list's contents before the listing
        std::vector<int> listed;
    };
    const Case cases[] = {
        {{0, 0, 1}, {1, 2}, {}, {0, 2, 0}},
        {{0, 0, 1}, {1, 2}, {7, 7, 7}, {0, 2, 7}},
        {{0, 0, 1}, {1, 2}, {7}, {0, 2, 0}},
        {{1, 0, 0, 2, 2}, {1, 1, 3}, {5, 5, 5, 5, 5, 5, 5}, {1, 2, 3, 4, 5}},
        {{0, 1, 0, 1}, {2, 2}, {9, 9}, {0, 2, 1, 3}}, // consistent: every place written
    };
    for (const Case& c : cases) {
        std::vector<int> parents(c.groups.size());
        hkUnionFind uf(parents.data(), int(parents.size()));
        std::copy(c.groups.begin(), c.groups.end(), parents.begin());
        hkArray<int> sizes;
        for (int s : c.sizes) {
            sizes.pushBack(s);
        }
        hkArray<int> order;
        for (int v : c.before) {
            order.pushBack(v);
        }
        EXPECT_EQ(uf.sortByGroupId(sizes, order), HK_SUCCESS);
        EXPECT_EQ(toVector(order), c.listed);
        EXPECT_EQ(tm.memory.getStack().current, stack);
    }
}
