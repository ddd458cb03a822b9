// Verified MOPP code: the verification passes a code only when no checked walk can fault on it,
// whatever the query, and the walks of a verified code (which skip their checks) answer as the
// checked walks do. Codes are verified when they are built and when they are loaded; a change of
// the bytes through the terminal-removal modifier verifies them again.
#include <gtest/gtest.h>

#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/collide/mopp/hkpMoppAabbCastVirtualMachine.h"
#include "physics/collide/mopp/hkpMoppLongRayVirtualMachine.h"
#include "physics/collide/mopp/hkpMoppObbVirtualMachine.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "physics/collide/MoppTestSupport.h"

using namespace mopp_test;

namespace verified_walk_test {

constexpr uint8_t kBoth = hkpMoppCode::VERIFIED_WITH_CHUNK_SUPPORT | hkpMoppCode::VERIFIED_WITHOUT_CHUNK_SUPPORT;
constexpr uint8_t kChunksOnly = hkpMoppCode::VERIFIED_WITH_CHUNK_SUPPORT;

std::vector<uint32_t> g_cast;
void recordingCast(const hkpCdBody&, const hkpCdBody& b, const hkpLinearCastCollisionInput&, hkpCdPointCollector&,
                   hkpCdPointCollector*)
{
    g_cast.push_back(b.m_shapeKey);
}

// n splits, each with a terminal as its left child and the next split as its right child.
std::vector<uint8_t> rightNested(int n)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < n; ++i) {
        bytes.insert(bytes.end(), {CMD_SPLIT_X, 255, 0, 1, 0x30});
    }
    bytes.push_back(0x31);
    return bytes;
}

// What every walk that a verification may free of its checks answers to one set of queries, and
// the reports of the checked walks of each kind.
struct Answers {
    std::vector<uint32_t> box, obb, sphere, cast;
    bool any = false;
    bool rayHit = false;
    float rayFraction = 0.0f;
    uint32_t rayKey = 0;
    int chunkWalkReports = 0;   // walks with chunk support: box, oriented box, ray, box cast
    int noChunkWalkReports = 0; // walks without: sphere, early exit

    bool sameAnswers(const Answers& o) const
    {
        return box == o.box && obb == o.obb && sphere == o.sphere && cast == o.cast && any == o.any &&
               rayHit == o.rayHit && rayFraction == o.rayFraction && rayKey == o.rayKey;
    }
};

struct Query {
    hkAabb box;
    hkTransform obb;
    hkVector4 half;
    hkVector4 sphere;
    hkVector4 from, to;
};

Answers answer(MoppScope& scope, const hkpMoppCode* code, const hkpShapeCollection& children, const Query& q)
{
    Answers a;
    const size_t before = scope.errors.reports.size();
    hkArray<uint32_t> keys;
    collectKeysInAabbOnce(code, q.box, keys);
    a.box.assign(keys.begin(), keys.end());
    keys.clear();
    collectKeysInObbOnce(code, q.obb, q.half, 0.05f, keys);
    a.obb.assign(keys.begin(), keys.end());
    hkpShapeRayCastOutput out;
    hkpMoppLongRayVirtualMachine ray;
    a.rayHit = ray.castRay(&children, code, shape_test::ray(q.from, q.to), out);
    a.rayFraction = out.m_hitFraction;
    a.rayKey = out.m_shapeKeys[0];

    hkpMoppBvTreeShape shape(&children, code);
    hkpCollisionDispatcher dispatcher;
    hkpCollisionDispatcher::AgentFuncs f;
    f.m_linearCastFunc = &recordingCast;
    dispatcher.registerCollisionAgent(f, HK_SHAPE_BOX, HK_SHAPE_TRIANGLE);
    hkpBoxShape moving(q.half, 0.0f);
    hkpCdBody bodyA(&moving, nullptr), bodyB(&shape, nullptr);
    hkpLinearCastCollisionInput input;
    input.m_dispatcher = &dispatcher;
    input.m_path.setSub4(q.to, q.from);
    hkpMoppAabbCastVirtualMachine::hkpAabbCastInput cast;
    cast.m_from = q.from;
    cast.m_to = q.to;
    cast.m_halfExtents = q.half;
    cast.m_collisionInput = &input;
    cast.m_bodyA = &bodyA;
    cast.m_bodyB = &bodyB;
    hkpClosestCdPointCollector collector;
    g_cast.clear();
    hkpMoppAabbCastVirtualMachine machine;
    machine.aabbCast(cast, collector, nullptr);
    a.cast = g_cast;
    a.chunkWalkReports = int(scope.errors.reports.size() - before);

    const size_t middle = scope.errors.reports.size();
    keys.clear();
    collectKeysInSphereOnce(code, q.sphere, keys);
    a.sphere.assign(keys.begin(), keys.end());
    a.any = hitsAnyTerminalOnce(code, q.obb, q.half, 0.05f);
    a.noChunkWalkReports = int(scope.errors.reports.size() - middle);
    return a;
}

Query randomQuery(shape_test::Random& rnd, float lo, float hi)
{
    Query q;
    const hkVector4 c = rnd.vector(lo, hi);
    const float e = rnd.uniform(0.1f, (hi - lo) * 0.3f);
    q.box = aabb(c.v[0] - e, c.v[1] - e, c.v[2] - e, c.v[0] + e, c.v[1] + e, c.v[2] + e);
    q.obb = hkTransform(hkQuaternion(rnd.direction(), rnd.uniform(0, 3)), c);
    q.half.set(rnd.uniform(0.1f, e), rnd.uniform(0.1f, e), rnd.uniform(0.1f, e));
    q.sphere.set(c.v[0], c.v[1], c.v[2], e);
    q.from = rnd.vector(lo, hi);
    q.to = rnd.vector(lo, hi);
    return q;
}

// A query over the whole space: its box and sphere walks reach every branch of a code.
Query everywhere(float lo, float hi)
{
    Query q;
    const float e = 1e4f;
    q.box = aabb(-e, -e, -e, e, e, e);
    q.obb = hkTransform(hkQuaternion(hkVector4(0, 0, 1), 0.5f), hkVector4(0, 0, 0));
    q.half.set(e, e, e);
    q.sphere.set(0, 0, 0, e);
    q.from.set(hi, hi, hi);
    q.to.set(lo, lo, lo);
    return q;
}

// The checked walks (verification cleared) and the walks as the code's verification lets them
// run, on the same queries: a verified kind of walk never reports and both answer the same.
void expectVerifiedWalksAnswerAsChecked(MoppScope& scope, hkpMoppCode* code, const hkpShapeCollection& children,
                                        const std::vector<Query>& queries)
{
    const uint8_t verified = hkpMopp::verifyCode(code);
    for (size_t i = 0; i < queries.size(); ++i) {
        SCOPED_TRACE(i);
        code->m_verifiedWalks = 0;
        const Answers checked = answer(scope, code, children, queries[i]);
        if (verified & hkpMoppCode::VERIFIED_WITH_CHUNK_SUPPORT) {
            EXPECT_EQ(checked.chunkWalkReports, 0);
        }
        if (verified & hkpMoppCode::VERIFIED_WITHOUT_CHUNK_SUPPORT) {
            EXPECT_EQ(checked.noChunkWalkReports, 0);
        }
        code->m_verifiedWalks = verified;
        const Answers fast = answer(scope, code, children, queries[i]);
        EXPECT_TRUE(fast.sameAnswers(checked));
        EXPECT_EQ(fast.chunkWalkReports, checked.chunkWalkReports);
        EXPECT_EQ(fast.noChunkWalkReports, checked.noChunkWalkReports);
    }
}

// Any key is a small triangle somewhere in the soup's space: the keys of chunked or damaged code
// still reach children that rays and casts hit.
class AnyKeyTriangles : public hkpShapeCollection {
public:
    AnyKeyTriangles() : hkpShapeCollection(HK_SHAPE_COLLECTION) {}
    hkpShapeKey getFirstKey() const override { return 0; }
    hkpShapeKey getNextKey(hkpShapeKey) const override { return HK_INVALID_SHAPE_KEY; }
    const hkpShape* getChildShape(hkpShapeKey key, void* buffer) const override
    {
        const hkVector4 p(float(key % 41), float((key / 41) % 41), float((key / 1681) % 41));
        return new (buffer) hkpTriangleShape(p, hkVector4(p.v[0] + 3, p.v[1], p.v[2] + 1),
                                             hkVector4(p.v[0], p.v[1] + 3, p.v[2] + 2));
    }
};

void fillSoup(KeyedContainer& c, shape_test::Random& rnd, int n)
{
    for (int i = 0; i < n; ++i) {
        const hkVector4 p = rnd.vector(0, 40);
        c.addTriangle(uint32_t(i) * 7u, p, hkVector4(p.v[0] + 2, p.v[1], p.v[2]),
                      hkVector4(p.v[0], p.v[1] + 2, p.v[2] + 1));
    }
}

} // namespace verified_walk_test

using namespace verified_walk_test;

// The verification passes a code exactly when every path any query can take is sound, so the
// cases that one query's walk never meets (a branch or a bound it does not pass) fail as well.
TEST(MoppVerification, PassesOnlyCodeNoWalkCanFaultIn)
{
    MoppScope scope;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint8_t walks;
    };
    std::vector<uint8_t> chunks = {CMD_CHUNK_HEADER, 0, 0, 0, 0, CMD_GOTO_CHUNK, 0, 1};
    chunks.resize(512, CMD_END);
    chunks.insert(chunks.end(), {CMD_CHUNK_HEADER, 0, 0, 0, 1, 0x30});
    std::vector<uint8_t> rescale16, rescale17;
    for (int i = 0; i < 4; ++i) {
        rescale16.insert(rescale16.end(), {CMD_RESCALE_4, 0, 0, 0});
    }
    rescale17 = rescale16;
    rescale16.push_back(0x30);
    rescale17.insert(rescale17.end(), {CMD_RESCALE_1, 0, 0, 0, 0x30});
    // a split whose right child rescales beyond 16 bits; its left child is a terminal
    std::vector<uint8_t> oneBranch = {CMD_SPLIT_X, 10, 20, 1, 0x30};
    oneBranch.insert(oneBranch.end(), rescale17.begin(), rescale17.end());
    // 24 splits whose two children are the same next split: 2^24 paths, beyond any walk's budget
    std::vector<uint8_t> shared;
    for (int i = 0; i < 24; ++i) {
        shared.insert(shared.end(), {CMD_SPLIT_X, 255, 0, 0});
    }
    shared.push_back(0x30);
    const Case cases[] = {
        {"one terminal", {0x30}, kBoth},
        {"a split of two terminals", {CMD_SPLIT_X, 10, 20, 1, 0x30, 0x31}, kBoth},
        {"every command on one path",
         {CMD_PROPERTY_8, 1, CMD_ADD_TERMINAL_BASE_8, 2, CMD_ADD_TERMINAL_BASE_16, 0, 3, CMD_SET_TERMINAL_BASE_32, 0, 0,
          0, 4, CMD_BOUND_X, 0, 255, CMD_BOUND24_Y, 0, 0, 0, 0xFF, 0xFF, 0xFF, CMD_JUMP_16, 0, 0, CMD_JUMP_24, 0, 0,
          1, CMD_END, CMD_PLANE_Z, 7, 0, CMD_FAR_SPLIT_X, 9, 8, 0, 0, 0, 1, 0x30, CMD_TERMINAL_32, 1, 2, 3, 4},
         kBoth},
        {"a jump to the last byte", {CMD_JUMP_8, 0, 0x30}, kBoth},
        {"chunks", chunks, kChunksOnly},
        {"a chunk header alone", {CMD_CHUNK_HEADER, 0, 0, 0, 0, 0x30}, kChunksOnly},
        {"a rescale to a level shift of 16", rescale16, kBoth},
        {"256 splits nested on their right children", rightNested(256), kBoth},
        {"jump past the end", {CMD_JUMP_8, 5, 0x30}, 0},
        {"jump to the very end", {CMD_JUMP_8, 1, 0x30}, 0},
        {"split right child past the end", {CMD_SPLIT_X, 255, 0, 200, 0x30}, 0},
        {"far split past the end", {CMD_FAR_SPLIT_Y, 255, 0, 0, 0, 0xFF, 0xFF, 0x30}, 0},
        {"far split left child past the end", {CMD_FAR_SPLIT_Y, 255, 0, 0, 9, 0, 0, 0x30}, 0},
        {"truncated terminal", {CMD_TERMINAL_32, 0, 0}, 0},
        {"truncated split", {CMD_SPLIT_X, 255}, 0},
        {"goto a chunk past the end", {CMD_CHUNK_HEADER, 0, 0, 0, 0, CMD_GOTO_CHUNK, 0, 9}, 0},
        {"goto its own chunk forever", {CMD_CHUNK_HEADER, 0, 0, 0, 0, CMD_GOTO_CHUNK, 0, 0}, 0},
        {"goto an earlier chunk", {CMD_CHUNK_HEADER, 0, 0, 0, 0, CMD_SPLIT_X, 255, 0, 0, CMD_GOTO_CHUNK, 0, 0}, 0},
        {"no end", {CMD_RESCALE_1, 0, 0, 0}, 0},
        {"a rescale beyond 16 bits", rescale17, 0},
        {"a rescale beyond 16 bits on the right branch only", oneBranch, 0},
        {"an unknown command behind a bound", {CMD_BOUND_X, 200, 201, 0xFF}, 0},
        {"an unknown command on the right branch", {CMD_SPLIT_Z, 1, 2, 1, 0x30, 0x08}, 0},
        {"257 splits nested on their right children", rightNested(257), 0},
        {"shared children beyond the budget", shared, 0},
        {"empty code", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodeRef code(makeMoppCode(c.bytes, unitGrid()));
        ASSERT_NE(code.code, nullptr);
        EXPECT_EQ(code->m_verifiedWalks, c.walks); // made codes are verified as they are made
        EXPECT_EQ(hkpMopp::verifyCode(code), c.walks);
    }
    EXPECT_TRUE(scope.errors.reports.empty()); // a verification reports nothing
}

// Why the verification counts both children of every node: a box walk recurses only into the
// left child, and 300 splits nested on their right children never fault in it, but a ray toward
// lower x recurses into the right child first and meets the nesting limit.
TEST(MoppVerification, NestingCountsEitherChild)
{
    MoppScope scope;
    CodeRef code(makeMoppCode(rightNested(300), unitGrid()));
    ASSERT_EQ(code->m_verifiedWalks, 0);
    hkArray<uint32_t> keys;
    collectKeysInAabbOnce(code, aabb(1, 0, 0, 200, 1, 1), keys);
    EXPECT_EQ(keys.getSize(), 301);
    EXPECT_EQ(scope.errors.corrupt(), 0);
    KeyedContainer none;
    hkpMoppLongRayVirtualMachine ray;
    hkpShapeRayCastOutput out;
    ray.castRay(&none, code, shape_test::ray(hkVector4(200, 0.5f, 0.5f), hkVector4(1, 0.5f, 0.5f)), out);
    EXPECT_EQ(scope.errors.corrupt(), 1);
}

// Built code is verified (chunked code for the walks with chunk support only) and its walks
// answer every kind of query as the checked walks do.
TEST(MoppVerification, BuiltCodeWalksAsCheckedCode)
{
    MoppScope scope;
    shape_test::Random rnd(11);
    KeyedContainer triangles;
    fillSoup(triangles, rnd, 300);
    std::vector<Query> queries = {everywhere(-5, 45)};
    for (int i = 0; i < 40; ++i) {
        queries.push_back(randomQuery(rnd, -5, 45));
    }
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked);
        MoppBuildOptions options;
        options.chunked = chunked;
        CodeRef code(buildMoppCode(triangles.primitives(), options));
        ASSERT_NE(code.code, nullptr);
        EXPECT_EQ(code->m_verifiedWalks, chunked ? kChunksOnly : kBoth);
        if (!chunked) {
            expectVerifiedWalksAnswerAsChecked(scope, code.code, triangles, queries);
        } else { // chunked keys carry chunk numbers, not the soup's keys
            expectVerifiedWalksAnswerAsChecked(scope, code.code, AnyKeyTriangles(), queries);
        }
    }
}

// Built code with random bytes overwritten or cut short: whenever the verification passes the
// damaged code, no checked walk of the kinds it passes reports a fault on any query, and the
// walks without checks answer the same (the data sits in storage of exactly its size, for the
// sanitizer build).
TEST(MoppVerification, DamagedCodeThatPassesNeverFaults)
{
    MoppScope scope;
    shape_test::Random rnd(5);
    KeyedContainer triangles;
    fillSoup(triangles, rnd, 60);
    int passed = 0;
    for (const bool chunked : {false, true}) {
        MoppBuildOptions options;
        options.chunked = chunked;
        CodeRef built(buildMoppCode(triangles.primitives(), options));
        const std::vector<uint8_t> original(built->m_data.begin(), built->m_data.end());
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> bytes = original;
            const int edits = 1 + round % 3;
            for (int e = 0; e < edits; ++e) {
                bytes[size_t(rnd.integer(0, int(bytes.size()) - 1))] = uint8_t(rnd.integer(0, 255));
            }
            if (round % 7 == 0) {
                bytes.resize(size_t(rnd.integer(0, int(bytes.size()))));
            }
            hkpMoppCode code;
            code.m_info.m_offset = built->m_info.m_offset;
            hkArray<uint8_t> exact(bytes.data(), int(bytes.size()), int(bytes.size()));
            code.m_data.swap(exact);
            passed += hkpMopp::verifyCode(&code) != 0;
            std::vector<Query> queries = {everywhere(-5, 45)};
            for (int i = 0; i < 4; ++i) {
                queries.push_back(randomQuery(rnd, -5, 45));
            }
            expectVerifiedWalksAnswerAsChecked(scope, &code, AnyKeyTriangles(), queries); // damaged keys are any keys
            code.m_data.swap(exact);
        }
    }
    EXPECT_GT(passed, 50); // the damage often leaves a sound code (an operand or a plane changed)
    for (const Report& r : scope.errors.reports) {
        EXPECT_EQ(r.id, hkpMopp::ERROR_ID);
    }
}
