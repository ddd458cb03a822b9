// The k-DOP machine: node records per bound, terminal records per distinct key, depth limits,
// the path to one key, and a buffer that is never overrun.
#include <gtest/gtest.h>

#include "physics/collide/mopp/hkpMoppKDopGeometriesVirtualMachine.h"
#include "physics/collide/MoppTestSupport.h"

using namespace mopp_test;

namespace {

// bound x [10, 20] { split y: left bound z [1, 2] terminal 4 | right terminal 5 }, then a second
// branch listing terminal 4 again
CodeRef nested()
{
    MoppAssembler a;
    const auto second = a.newLabel(), right = a.newLabel();
    a.split(CMD_SPLIT_Z, 255, 0, second);
    a.bound(0, 10, 20);
    a.split(CMD_SPLIT_Y, 50, 60, right);
    a.bound(2, 1, 2);
    a.terminal(4);
    a.bind(right);
    a.terminal(5);
    a.bind(second);
    a.terminal(4);
    return CodeRef(a.makeCode(hkVector4(0, 0, 0, 65536.0f)));
}

std::vector<KDopRecord> run(const hkpMoppCode* code, const KDopQuery& q, int capacity = 64)
{
    std::vector<KDopRecord> buffer(size_t(capacity) + 1);
    buffer[size_t(capacity)].m_key = 0xABCD; // a guard record past the capacity
    const int n = collectKDopsOnce(code, q, buffer.data(), capacity);
    EXPECT_EQ(buffer[size_t(capacity)].m_key, 0xABCDu);
    buffer.resize(size_t(n));
    return buffer;
}

} // namespace

TEST(MoppKDopGeometriesVirtualMachine, RecordsNodesAndDistinctTerminals)
{
    MoppScope scope;
    CodeRef code = nested();
    const std::vector<KDopRecord> r = run(code, KDopQuery{});
    // node x-bound, node z-bound, terminal 4, terminal 5 (terminal 4 again is not recorded)
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].m_isTerminal, 0);
    EXPECT_EQ(r[0].m_depth, 0);
    EXPECT_EQ(r[0].m_kdop[0][0], -512.0f); // before its bound: the initial [-2E, 2E]
    EXPECT_EQ(r[1].m_isTerminal, 0);
    EXPECT_EQ(r[1].m_depth, 1);
    EXPECT_EQ(r[1].m_kdop[0][0], 10.0f);
    EXPECT_EQ(r[1].m_kdop[0][1], 20.0f);
    EXPECT_EQ(r[1].m_kdop[1][1], 50.0f); // left of the y split
    EXPECT_EQ(r[2].m_isTerminal, 1);
    EXPECT_EQ(r[2].m_key, 4u);
    EXPECT_EQ(r[2].m_depth, 2);
    EXPECT_EQ(r[2].m_kdop[2][0], 1.0f);
    EXPECT_EQ(r[3].m_key, 5u);
    EXPECT_EQ(r[3].m_kdop[1][0], 60.0f); // right of the y split
    EXPECT_EQ(r[3].m_kdop[1][1], 512.0f);

    // maxDepth 1: only the outermost bound on each path gives a node record
    KDopQuery shallow;
    shallow.m_maxDepth = 1;
    const std::vector<KDopRecord> s = run(code, shallow);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].m_isTerminal, 0);
    EXPECT_EQ(s[1].m_key, 4u);
    EXPECT_EQ(s[2].m_key, 5u);

    // the path to key 5: its node records and its terminal
    KDopQuery path;
    path.m_useSpecifiedKey = 1;
    path.m_specifiedKey = 5;
    const std::vector<KDopRecord> p = run(code, path);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].m_isTerminal, 0);
    EXPECT_EQ(p[1].m_key, 5u);
    // a key that is not there: every node record is taken back
    path.m_specifiedKey = 99;
    EXPECT_TRUE(run(code, path).empty());

    // stop at the first terminal
    KDopQuery first;
    first.m_stopAtFirstTerminal = 1;
    const std::vector<KDopRecord> f = run(code, first);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[2].m_key, 4u);

    // a small buffer is filled and never overrun
    EXPECT_EQ(run(code, KDopQuery{}, 2).size(), 2u);
    EXPECT_TRUE(run(code, KDopQuery{}, 0).empty());
    EXPECT_TRUE(scope.errors.reports.empty());
}

TEST(MoppKDopGeometriesVirtualMachine, NoBoundsOnlyTerminalsAndDiagonalPlanes)
{
    MoppScope scope;
    MoppAssembler a;
    const auto right = a.newLabel();
    a.rescale(2, 1, 3, 5); // origin24 (1, 3, 5) << 16, shift 14
    a.split(CMD_SPLIT_Y_MINUS_Z, 200, 100, right);
    a.terminal(1);
    a.bind(right);
    a.terminal(2);
    const float w = 1024.0f;
    CodeRef code(a.makeCode(hkVector4(0, 0, 0, w)));
    const std::vector<KDopRecord> r = run(code, KDopQuery{});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].m_depth, 0);
    EXPECT_EQ(r[1].m_depth, 0);
    // y - z is direction 4; the left child's max and the right child's min
    const float hiV = float(((2 * 200 - 255) << 14) + (3 << 16) - (5 << 16)) / w;
    const float loV = float(((2 * 100 - 255) * (1 << 14)) + (3 << 16) - (5 << 16)) / w;
    EXPECT_FLOAT_EQ(r[0].m_kdop[4][1], hiV);
    EXPECT_FLOAT_EQ(r[1].m_kdop[4][0], loV);
    EXPECT_EQ(r[1].m_kdop[4][1], 2.0f * 16777216.0f / w);
}
