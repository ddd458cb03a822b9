// The MOPP code format and the integer box machines: keys, terminal bases, chunks, rescales,
// reach tests on both sides of a plane, and the handling of corrupt code.
#include <gtest/gtest.h>

#include "physics/collide/mopp/hkpMoppFindAllVirtualMachine.h"
#include "physics/collide/mopp/hkpMoppKDopGeometriesVirtualMachine.h"
#include "physics/collide/mopp/hkpMoppLongRayVirtualMachine.h"
#include "physics/collide/mopp/hkpMoppModifyVirtualMachine.h"
#include "physics/collide/mopp/hkpMoppObbVirtualMachine.h"
#include "physics/collide/mopp/hkpMoppUsingFloatAabbVirtualMachine.h"
#include "physics/collide/MoppTestSupport.h"

using namespace mopp_test;

namespace {

const hkAabb g_everything = aabb(0, 0, 0, 255, 255, 255);

std::vector<uint32_t> boxKeys(const hkpMoppCode* code, const hkAabb& box = g_everything)
{
    hkArray<uint32_t> keys;
    collectKeysInAabbOnce(code, box, keys);
    return std::vector<uint32_t>(keys.begin(), keys.end());
}

std::vector<uint32_t> sphereKeys(const hkpMoppCode* code, const hkVector4& sphere)
{
    hkArray<uint32_t> keys;
    collectKeysInSphereOnce(code, sphere, keys);
    return std::vector<uint32_t>(keys.begin(), keys.end());
}

// Records what the modify machine asks and reports.
struct RecordingModifier : hkpMoppModifier {
    bool answer = true;
    std::vector<uint32_t> asked;
    std::vector<uint32_t> properties;
    std::vector<int> subtrees;
    bool wantsTerminalRemoved(uint32_t key, const uint32_t* props) override
    {
        asked.push_back(key);
        properties.push_back(props[0]);
        return answer;
    }
    void addRemovableSubtree(int offset) override { subtrees.push_back(offset); }
};

CodeRef assemble(MoppAssembler& a, const hkVector4& offset = unitGrid())
{
    CodeRef c(a.makeCode(offset));
    EXPECT_NE(c.code, nullptr);
    return CodeRef(c.code ? (c.code->addReference(), c.code) : nullptr);
}

} // namespace

TEST(MoppCode, SingleTerminalIsKeyZeroForEveryMachine)
{
    MoppScope scope;
    MoppAssembler a;
    a.terminal(0);
    CodeRef code = assemble(a);
    EXPECT_EQ(boxKeys(code), std::vector<uint32_t>{0});
    EXPECT_EQ(sphereKeys(code, hkVector4(100, 100, 100, 1)), std::vector<uint32_t>{0});
    EXPECT_TRUE(hitsAnyTerminalOnce(code, hkTransform::getIdentity(), hkVector4(1, 1, 1), 0.0f));
    RecordingModifier m;
    modifyOnce(code, g_everything, &m);
    EXPECT_EQ(m.asked, std::vector<uint32_t>{0});
    EXPECT_EQ(m.subtrees, std::vector<int>{0});
    EXPECT_TRUE(scope.errors.reports.empty());
}

// A terminal base change is seen below it in its branch only; SET replaces, ADD adds.
TEST(MoppCode, TerminalBaseStaysInItsBranch)
{
    MoppScope scope;
    MoppAssembler a;
    const auto right = a.newLabel();
    a.setTerminalBase(1000);
    a.split(CMD_SPLIT_X, 255, 0, right);
    a.addTerminalBase(8, 200);
    a.addTerminalBase(16, 0x1234);
    a.terminal(7); // 1000 + 200 + 0x1234 + 7
    a.bind(right);
    const auto rr = a.newLabel();
    a.split(CMD_SPLIT_Y, 255, 0, rr);
    a.setTerminalBase(5);
    a.terminal(1); // 6: the set replaces
    a.bind(rr);
    a.terminal(300); // 1300: the sibling branches never saw the changes
    CodeRef code = assemble(a);
    std::vector<uint32_t> keys = boxKeys(code);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<uint32_t>{6, 1300, 1000 + 200 + 0x1234 + 7}));
}

// A rescale in the left child changes the level coordinates only there: the right child's plane
// is still compared in top-level cells.
TEST(MoppCode, RescaleStaysInItsBranch)
{
    MoppScope scope;
    MoppAssembler a;
    const auto right = a.newLabel(), far = a.newLabel();
    a.split(CMD_SPLIT_X, 255, 0, right);
    a.rescale(4, 10, 0, 0); // left: cells of 1/16 unit from x = 10
    a.bound(0, 0, 16);      // x in [10, 11)
    a.terminal(1);
    a.bind(right);
    a.split(CMD_SPLIT_X, 30, 40, far); // x < 30 | x >= 40 in top cells
    a.terminal(2);
    a.bind(far);
    a.terminal(3);
    CodeRef code = assemble(a);
    EXPECT_EQ(boxKeys(code, aabb(10.2f, 0, 0, 10.4f, 1, 1)), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(boxKeys(code, aabb(12.2f, 0, 0, 12.4f, 1, 1)), (std::vector<uint32_t>{2}));
    EXPECT_EQ(boxKeys(code, aabb(45.2f, 0, 0, 45.4f, 1, 1)), (std::vector<uint32_t>{3}));
}

// Behind a chunk header the chunk number reaches bits 8 and up of the key; without it, it does not.
TEST(MoppCode, ChunkNumberInKeyOnlyBehindChunkHeader)
{
    MoppScope scope;
    for (const bool header : {true, false}) {
        MoppAssembler a;
        if (header) {
            a.chunkHeader(0xDEADBEEF);
        } else {
            a.raw({CMD_JUMP_8, 3, 0, 0, 0});
        }
        a.addTerminalBase(8, 2);
        const auto right = a.newLabel();
        a.split(CMD_SPLIT_X, 255, 0, right);
        a.gotoChunk(2);
        a.bind(right);
        a.terminal(1); // in chunk 0
        a.padToChunk();
        a.padToChunk();
        a.end(); // chunk 1: never used
        a.padToChunk();
        a.terminal(5); // chunk 2
        CodeRef code = assemble(a);
        std::vector<uint32_t> keys = boxKeys(code);
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, header ? (std::vector<uint32_t>{3, (2u << 8) | 7}) : (std::vector<uint32_t>{3, 7}));
        RecordingModifier m;
        modifyOnce(code, g_everything, &m);
        EXPECT_EQ(m.subtrees, std::vector<int>{header ? 5 : 0});
    }
    EXPECT_TRUE(scope.errors.reports.empty());
}

// The two planes of a split: level cell hi - 1 is the last one of the left child and lo the first
// of the right child; queryMax is one past the box's last cell.
TEST(MoppObbVirtualMachine, SplitPlanesAreHalfOpen)
{
    MoppScope scope;
    MoppAssembler a;
    const auto right = a.newLabel();
    a.split(CMD_SPLIT_X, 10, 20, right);
    a.terminal(0);
    a.bind(right);
    a.terminal(1);
    CodeRef code = assemble(a);
    struct Case {
        float x0, x1;
        std::vector<uint32_t> keys;
    } cases[] = {
        {9.2f, 9.5f, {0}},     // the last cell of the left child
        {10.2f, 10.5f, {}},    // lowest cell hi: left missed, right not yet
        {19.5f, 20.2f, {1}},   // maximum cell lo reaches the right child
        {19.2f, 19.5f, {}},    // one cell short of it
        {9.5f, 20.5f, {0, 1}}, // both: left walked first
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boxKeys(code, aabb(c.x0, 0, 0, c.x1, 1, 1)), c.keys) << c.x0 << ".." << c.x1;
    }
    // the one-plane node: left up to p, right from p
    MoppAssembler b;
    const auto r2 = b.newLabel();
    b.plane(1, 50, r2);
    b.terminal(0);
    b.bind(r2);
    b.terminal(1);
    CodeRef plane = assemble(b);
    EXPECT_EQ(boxKeys(plane, aabb(0, 50.2f, 0, 1, 50.4f, 1)), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(boxKeys(plane, aabb(0, 51.2f, 0, 1, 51.4f, 1)), (std::vector<uint32_t>{1}));
    EXPECT_EQ(boxKeys(plane, aabb(0, 48.2f, 0, 1, 48.4f, 1)), (std::vector<uint32_t>{0}));
}

// A box rotated by 45 degrees about z is queried with its enclosing box.
TEST(MoppObbVirtualMachine, OrientedBoxUsesItsEnclosingBox)
{
    MoppScope scope;
    MoppAssembler a;
    const auto right = a.newLabel();
    a.split(CMD_SPLIT_X, 100, 101, right);
    a.terminal(0);
    a.bind(right);
    a.terminal(1);
    CodeRef code = assemble(a);
    // a thin box along the diagonal whose enclosing box reaches past x = 101
    const hkTransform t(hkQuaternion(hkVector4(0, 0, 1), 0.7853982f), hkVector4(100, 100, 100));
    hkArray<uint32_t> keys;
    collectKeysInObbOnce(code, t, hkVector4(1.6f, 0.01f, 0.01f), 0.0f, keys);
    EXPECT_EQ(sorted(keys), (std::vector<uint32_t>{0, 1}));
    EXPECT_TRUE(hitsAnyTerminalOnce(code, t, hkVector4(1.6f, 0.01f, 0.01f), 0.0f));
}

TEST(MoppObbVirtualMachine, Bound24ComparesWithThe24BitBox)
{
    MoppScope scope;
    MoppAssembler a;
    a.rescale(4, 0, 0, 0);
    a.bound24(0, 1000, 2000); // absolute 24-bit coordinates, whatever the level
    a.terminal(0);
    CodeRef code = assemble(a);
    const float unit = 1.0f / 65536.0f;
    EXPECT_EQ(boxKeys(code, aabb(900 * unit, 0, 0, 999 * unit, 1, 1)).size(), 1u); // maximum 1000
    EXPECT_TRUE(boxKeys(code, aabb(500 * unit, 0, 0, 998 * unit, 1, 1)).empty());   // maximum 999
    EXPECT_EQ(boxKeys(code, aabb(2001 * unit, 0, 0, 2100 * unit, 1, 1)).size(), 1u); // minimum 2000
    EXPECT_TRUE(boxKeys(code, aabb(2002 * unit, 0, 0, 2100 * unit, 1, 1)).empty());
    // a sphere of radius 0 still reaches about two units around its centre
    EXPECT_EQ(sphereKeys(code, hkVector4(999 * unit, 0.5f, 0.5f, 0)).size(), 1u);  // 998 + 2 >= 1000
    EXPECT_TRUE(sphereKeys(code, hkVector4(998 * unit, 0.5f, 0.5f, 0)).empty());   // 997 + 2 < 1000
}

// Below a rescale by 4 bits (level cells of 4096 24-bit units) the sphere's radius is
// (radius24 >> 12) + 1 cells: a sphere whose centre lies in cell 90 reaches a bound starting at
// cell 100 with a radius of 9 cells, not with 8.
TEST(MoppSphereVirtualMachine, TheRadiusBelowARescaleIsCountedInTheNewCellsPlusOne)
{
    MoppScope scope;
    MoppAssembler a;
    a.rescale(4, 0, 0, 0);
    a.bound(0, 100, 200);
    a.terminal(0);
    CodeRef code = assemble(a);
    const float unit = 1.0f / 65536.0f;
    const float centre = (90.0f * 4096.0f + 2048.0f) * unit; // centre24 = 90 x 4096 + 2047
    struct Case {
        float radius24; // round(r x 65536) + 2
        bool reached;
    } cases[] = {
        {9.0f * 4096.0f + 100.0f, true},  // 9 cells: 90 + 9 + 1 reaches 100
        {8.0f * 4096.0f + 4000.0f, false}, // 8 cells: 99
    };
    for (const Case& c : cases) {
        const hkVector4 sphere(centre, 0.5f, 0.5f, (c.radius24 - 2.0f) * unit);
        EXPECT_EQ(sphereKeys(code, sphere).size(), c.reached ? 1u : 0u) << c.radius24;
    }
}

// Writes to property slots 1..3 leave slot 0 as it was; the modifier sees slot 0.
TEST(MoppCode, PropertySlotsOneToThreeLeaveSlotZero)
{
    MoppScope scope;
    MoppAssembler a;
    a.property(0, 7, 1);
    a.property(1, 0x11111111, 4);
    a.property(2, 0x2222, 2);
    a.property(3, 3, 1);
    const auto right = a.newLabel();
    a.split(CMD_SPLIT_Z, 255, 0, right);
    a.property(0, 0x01020304, 4);
    a.terminal(0);
    a.bind(right);
    a.terminal(1);
    CodeRef code = assemble(a);
    RecordingModifier m;
    m.answer = false;
    modifyOnce(code, g_everything, &m);
    EXPECT_EQ(m.asked, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(m.properties, (std::vector<uint32_t>{0x01020304, 7}));
}

// Invalid opcodes are reported by every machine and end the query, keeping what it found. The
// chunk commands are invalid for the machines without chunk support.
TEST(MoppCode, InvalidOpcodesEndTheQueryWithAReport)
{
    struct Op {
        uint8_t op;
        bool chunkCommand;
    } ops[] = {{0x08, false}, {0x0E, false}, {0x0F, false}, {0x1D, false}, {0x1F, false}, {0x2C, false},
               {0x2F, false}, {0x54, false}, {0x5F, false}, {0x6C, false}, {0xFF, false}, {0x0C, true},
               {0x0D, true}};
    for (const Op& o : ops) {
        MoppScope scope;
        KeyedContainer triangles;
        triangles.addTriangle(0, hkVector4(5, 0, 0), hkVector4(6, 0, 1), hkVector4(5, 1, 1));
        triangles.addTriangle(9, hkVector4(50, 0, 0), hkVector4(51, 0, 1), hkVector4(50, 1, 1));
        MoppAssembler a;
        const auto right = a.newLabel();
        a.split(CMD_SPLIT_X, 10, 0, right);
        a.terminal(0);
        a.bind(right);
        a.raw({o.op, 0, 2, 0, 0, 0, 0}); // operands: an invalid command is never short of bytes
        a.terminal(9);
        CodeRef code = assemble(a);
        SCOPED_TRACE(int(o.op));

        // machines without chunk support
        int expected = 0;
        EXPECT_EQ(sphereKeys(code, hkVector4(100, 1, 1, 200)), std::vector<uint32_t>{0});
        EXPECT_EQ(scope.errors.unknownCommands(), ++expected);
        EXPECT_TRUE(hitsAnyTerminalOnce(code, hkTransform::getIdentity(), hkVector4(1, 1, 1), 0.0f));
        hkArray<uint32_t> all;
        getAllKeysOnce(code, all);
        EXPECT_EQ(sorted(all), std::vector<uint32_t>{0});
        EXPECT_EQ(scope.errors.unknownCommands(), ++expected);
        hkpMoppUsingFloatAabbVirtualMachine floatBox;
        hkArray<uint32_t> keys, contained;
        floatBox.querySphere(code, hkVector4(0, 0, 0, 1e4f), keys, contained); // the whole code inside
        EXPECT_EQ(sorted(contained), std::vector<uint32_t>{0});
        EXPECT_EQ(scope.errors.unknownCommands(), ++expected);
        KDopRecord records[8];
        ASSERT_EQ(collectKDopsOnce(code, KDopQuery{}, records, 8), 1);
        EXPECT_EQ(records[0].m_key, 0u);
        EXPECT_EQ(scope.errors.unknownCommands(), ++expected);
        if (o.chunkCommand) {
            continue;
        }
        // machines with chunk support
        EXPECT_EQ(boxKeys(code), std::vector<uint32_t>{0});
        EXPECT_EQ(scope.errors.unknownCommands(), ++expected);
        RecordingModifier m;
        modifyOnce(code, g_everything, &m);
        EXPECT_EQ(m.asked, std::vector<uint32_t>{0});
        EXPECT_TRUE(m.subtrees.empty()); // a query cut short reports no subtree above the fault
        EXPECT_EQ(scope.errors.unknownCommands(), ++expected);
        hkpMoppLongRayVirtualMachine ray;
        hkpShapeRayCastOutput out;
        hkpShapeRayCastInput in = shape_test::ray(hkVector4(0, 0.5f, 0.7f), hkVector4(60, 0.5f, 0.7f));
        EXPECT_TRUE(ray.castRay(&triangles, code, in, out));
        EXPECT_EQ(out.m_shapeKeys[0], 0u);
        EXPECT_EQ(scope.errors.unknownCommands(), ++expected);
        EXPECT_EQ(int(scope.errors.reports.size()), expected);
    }
}

// Every operand, jump and chunk target is checked against the data; nesting is capped.
TEST(MoppCode, CorruptTargetsAreReportedNotFollowed)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"jump past the end", {CMD_JUMP_8, 5, 0x30}},
        {"jump to the very end", {CMD_JUMP_8, 1, 0x30}},
        {"split right child past the end", {CMD_SPLIT_X, 255, 0, 200, 0x30}},
        {"far split past the end", {CMD_FAR_SPLIT_Y, 255, 0, 0, 0, 0xFF, 0xFF, 0x30}},
        {"truncated terminal", {CMD_TERMINAL_32, 0, 0}},
        {"truncated split", {CMD_SPLIT_X, 255}},
        {"goto a chunk past the end", {CMD_CHUNK_HEADER, 0, 0, 0, 0, CMD_GOTO_CHUNK, 0, 9}},
        {"goto its own chunk forever", {CMD_CHUNK_HEADER, 0, 0, 0, 0, CMD_GOTO_CHUNK, 0, 0}},
        {"goto an earlier chunk", {CMD_CHUNK_HEADER, 0, 0, 0, 0, CMD_SPLIT_X, 255, 0, 0, CMD_GOTO_CHUNK, 0, 0}},
        {"no end", {CMD_RESCALE_1, 0, 0, 0}},
        {"rescale beyond 16 bits", {4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0x30}},
        {"empty code", {}},
    };
    // 300 nested splits
    std::vector<uint8_t> deep;
    for (int i = 0; i < 300; ++i) {
        deep.insert(deep.end(), {CMD_SPLIT_X, 255, 0, 0});
    }
    deep.push_back(0x30);
    cases.push_back({"nesting too deep", deep});
    for (const Case& c : cases) {
        MoppScope scope;
        SCOPED_TRACE(c.name);
        CodeRef code(makeMoppCode(c.bytes, unitGrid()));
        EXPECT_TRUE(boxKeys(code).empty());
        EXPECT_EQ(scope.errors.corrupt(), 1);
        EXPECT_TRUE(sphereKeys(code, hkVector4(1, 1, 1, 500)).empty());
        hkArray<uint32_t> all, contained;
        getAllKeysOnce(code, all);
        hkpMoppUsingFloatAabbVirtualMachine floatBox;
        floatBox.querySphere(code, hkVector4(0, 0, 0, 1e4f), all, contained);
        floatBox.querySphere(code, hkVector4(0, 0, 0, 1), all, contained);
        if (std::string(c.name) != "rescale beyond 16 bits") { // find-all never reads a rescale
            EXPECT_EQ(all.getSize() + contained.getSize(), 0);
        }
        KDopRecord records[4];
        EXPECT_EQ(collectKDopsOnce(code, KDopQuery{}, records, 4), 0);
        RecordingModifier m;
        modifyOnce(code, g_everything, &m);
        EXPECT_TRUE(m.subtrees.empty());
        EXPECT_FALSE(hitsAnyTerminalOnce(code, hkTransform::getIdentity(), hkVector4(300, 300, 300), 0.0f));
        KeyedContainer none;
        hkpMoppLongRayVirtualMachine ray;
        hkpShapeRayCastOutput out;
        EXPECT_FALSE(ray.castRay(&none, code, shape_test::ray(hkVector4(0, 0, 0), hkVector4(200, 200, 200)), out));
        EXPECT_GE(scope.errors.reports.size(), 2u);
        for (const Report& r : scope.errors.reports) {
            EXPECT_EQ(r.id, hkpMopp::ERROR_ID);
        }
    }
}

// Built code with random bytes overwritten or cut short: every machine walks it without reading
// outside it (the data sits in storage of exactly its size, for the sanitizer build), and any
// fault it meets is reported with the corrupt-code id.
TEST(MoppCode, DamagedCodeNeverReadsOutside)
{
    MoppScope scope;
    shape_test::Random rnd(7);
    KeyedContainer soup;
    for (uint32_t i = 0; i < 60; ++i) {
        const hkVector4 c(rnd.uniform(0, 40), rnd.uniform(0, 40), rnd.uniform(0, 40));
        soup.addTriangle(i * 1000003u, c, hkVector4(c.v[0] + 2, c.v[1], c.v[2]), hkVector4(c.v[0], c.v[1] + 2, c.v[2] + 1));
    }
    for (const bool chunked : {false, true}) {
        MoppBuildOptions options;
        options.chunked = chunked;
        CodeRef built(buildMoppCode(soup.primitives(), options));
        const std::vector<uint8_t> original(built->m_data.begin(), built->m_data.end());
        for (int round = 0; round < 150; ++round) {
            std::vector<uint8_t> bytes = original;
            const int edits = 1 + round % 4;
            for (int e = 0; e < edits; ++e) {
                bytes[size_t(rnd.uniform(0, 1) * float(bytes.size() - 1))] = uint8_t(rnd.uniform(0, 256));
            }
            if (round % 5 == 0) {
                bytes.resize(size_t(rnd.uniform(0, 1) * float(bytes.size())));
            }
            hkpMoppCode code;
            code.m_info.m_offset = built->m_info.m_offset;
            hkArray<uint8_t> exact(bytes.data(), int(bytes.size()), int(bytes.size()));
            code.m_data.swap(exact);
            const hkAabb box = aabb(rnd.uniform(-5, 45), rnd.uniform(-5, 45), rnd.uniform(-5, 45), 50, 50, 50);
            hkArray<uint32_t> keys, contained;
            collectKeysInAabbOnce(&code, box, keys);
            collectKeysInSphereOnce(&code, hkVector4(20, 20, 20, rnd.uniform(0, 30)), keys);
            hitsAnyTerminalOnce(&code, hkTransform::getIdentity(), hkVector4(5, 5, 5), 0.0f);
            getAllKeysOnce(&code, keys);
            hkpMoppUsingFloatAabbVirtualMachine floatBox;
            floatBox.querySphere(&code, hkVector4(20, 20, 20, rnd.uniform(0, 30)), keys, contained);
            KDopRecord records[32];
            EXPECT_LE(collectKDopsOnce(&code, KDopQuery{}, records, 32), 32);
            RecordingModifier m;
            modifyOnce(&code, box, &m);
            hkpMoppLongRayVirtualMachine ray;
            hkpShapeRayCastOutput out;
            ray.castRay(&soup, &code, shape_test::ray(hkVector4(-5, 20, 20), hkVector4(45, 21, 19)), out);
            code.m_data.swap(exact);
        }
    }
    for (const Report& r : scope.errors.reports) {
        EXPECT_EQ(r.id, hkpMopp::ERROR_ID);
    }
    EXPECT_GT(scope.errors.reports.size(), 50u);
}

// A huge query box at the finest level: the diagonal sums of its level coordinates exceed 32 bits
// and must not wrap around.
TEST(MoppObbVirtualMachine, HugeBoxOnDiagonalsAtTheFinestLevel)
{
    MoppScope scope;
    MoppAssembler a;
    const auto right = a.newLabel();
    for (int i = 0; i < 4; ++i) {
        a.rescale(4, 0, 0, 0); // level shift 16: level coordinates are 24-bit coordinates
    }
    a.split(CMD_SPLIT_XYZ, 200, 250, right);
    a.terminal(0);
    a.bind(right);
    a.terminal(1);
    CodeRef code(a.makeCode(unitGrid()));
    hkArray<uint32_t> keys;
    collectKeysInAabbOnce(code, aabb(-1e9f, -1e9f, -1e9f, 1e9f, 1e9f, 1e9f), keys);
    EXPECT_EQ(sorted(keys), (std::vector<uint32_t>{0, 1}));
    RecordingModifier m;
    modifyOnce(code, aabb(-1e9f, -1e9f, -1e9f, 1e9f, 1e9f, 1e9f), &m);
    EXPECT_EQ(m.asked, (std::vector<uint32_t>{0, 1}));
}
