// The box tree decoded from a verified MOPP code answers box queries in place of the byte code's
// walk: it must report exactly the walk's keys in the walk's order (the contact agents and the
// shape's key lists take them in that order), on built codes of every shape and on hand-written
// codes holding every command it decodes, with boxes on and beside every cell boundary of every
// level. Codes it cannot decode, and codes the verification refuses, have no tree and keep their
// walks (a corrupt code's checked walk reports its fault).
#include <gtest/gtest.h>

#include <algorithm>

#include "physics/collide/MoppTestSupport.h"
#include "physics/collide/mopp/hkpMoppBoxTree.h"
#include "physics/collide/mopp/hkpMoppObbVirtualMachine.h"

using namespace mopp_test;

namespace box_tree_test {

using Bytes = std::vector<uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& b : parts) {
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}
Bytes split(int axis, int hi, int lo, const Bytes& l, const Bytes& r)
{
    return cat({{uint8_t(CMD_SPLIT_X + axis), uint8_t(hi), uint8_t(lo), uint8_t(l.size())}, l, r});
}
Bytes plane(int axis, int at, const Bytes& l, const Bytes& r)
{
    return cat({{uint8_t(CMD_PLANE_X + axis), uint8_t(at), uint8_t(l.size())}, l, r});
}
// A far split whose first child stands two filler bytes after the command.
Bytes farSplit(int axis, int hi, int lo, const Bytes& l, const Bytes& r)
{
    const size_t second = l.size() + 2;
    return cat({{uint8_t(CMD_FAR_SPLIT_X + axis), uint8_t(hi), uint8_t(lo), 0, 2, uint8_t(second >> 8), uint8_t(second),
                 0xEE, 0xEE},
                l, r});
}
Bytes bound(int axis, int lo, int hi) { return {uint8_t(CMD_BOUND_X + axis), uint8_t(lo), uint8_t(hi)}; }
Bytes bound24(int axis, uint32_t lo, uint32_t hi)
{
    return {uint8_t(CMD_BOUND24_X + axis), uint8_t(lo >> 16), uint8_t(lo >> 8), uint8_t(lo),
            uint8_t(hi >> 16),              uint8_t(hi >> 8),  uint8_t(hi)};
}
Bytes rescale(int n, int x, int y, int z) { return {uint8_t(n), uint8_t(x), uint8_t(y), uint8_t(z)}; }

// The same bytes in a code of its own that is verified but never decoded: its box queries walk the
// byte code (verified, or checked when its verification is cleared).
class ByteWalk {
public:
    explicit ByteWalk(const hkpMoppCode* code)
    {
        m_code.m_info = code->m_info;
        hkArray<uint8_t> shared(const_cast<uint8_t*>(code->m_data.begin()), code->m_data.getSize(),
                                code->m_data.getSize());
        m_code.m_data.swap(shared);
        m_verified = hkpMopp::verifyCode(&m_code);
    }
    ~ByteWalk()
    {
        hkArray<uint8_t> none;
        m_code.m_data.swap(none);
    }
    std::vector<uint32_t> keys(const hkAabb& box, bool checked)
    {
        m_code.m_verifiedWalks = checked ? 0 : m_verified;
        hkArray<uint32_t> found;
        collectKeysInAabbOnce(&m_code, box, found);
        return std::vector<uint32_t>(found.begin(), found.end());
    }
    const hkpMoppCode* code() const { return &m_code; }

private:
    hkpMoppCode m_code;
    uint8_t m_verified = 0;
};

std::vector<uint32_t> keysOf(const hkpMoppCode* code, const hkAabb& box)
{
    hkArray<uint32_t> found;
    collectKeysInAabbOnce(code, box, found);
    return std::vector<uint32_t>(found.begin(), found.end());
}

// World coordinates that round to 24-bit coordinates on, just below and just above a cell
// boundary of a random level (on the hand-written codes' unit grid: 65536 units a world unit).
float boundaryCoordinate(shape_test::Random& rnd)
{
    const int shift = rnd.integer(0, 16);
    const int64_t cell = rnd.integer(0, (1 << (24 - shift)) + 1);
    const int64_t v = (cell << shift) + rnd.integer(-2, 2);
    return float(v) / 65536.0f;
}

std::vector<hkAabb> boundaryBoxes(shape_test::Random& rnd, int n)
{
    std::vector<hkAabb> boxes;
    for (int i = 0; i < n; ++i) {
        float lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
            const float u = boundaryCoordinate(rnd), w = boundaryCoordinate(rnd);
            // mostly small boxes near one boundary, some spanning two
            lo[a] = std::min(u, w);
            hi[a] = rnd.integer(0, 3) == 0 ? std::max(u, w) : lo[a] + float(rnd.integer(0, 4)) / 65536.0f;
        }
        boxes.push_back(aabb(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]));
    }
    boxes.push_back(aabb(-1e4f, -1e4f, -1e4f, 1e4f, 1e4f, 1e4f)); // every branch
    boxes.push_back(aabb(300, 300, 300, 301, 301, 301));         // beyond the code's space
    boxes.push_back(aabb(5, 5, 5, 4, 4, 4));                     // inverted
    return boxes;
}

std::vector<hkAabb> worldBoxes(shape_test::Random& rnd, float lo, float hi, int n)
{
    std::vector<hkAabb> boxes = {aabb(lo - 100, lo - 100, lo - 100, hi + 100, hi + 100, hi + 100)};
    for (int i = 0; i < n; ++i) {
        const hkVector4 c = rnd.vector(lo, hi);
        const float e = rnd.integer(0, 4) == 0 ? 0.0f : rnd.uniform(0.001f, (hi - lo) * 0.2f);
        boxes.push_back(aabb(c.v[0] - e, c.v[1] - e, c.v[2] - e, c.v[0] + e, c.v[1] + e, c.v[2] + e));
    }
    return boxes;
}

// The code has a box tree, and on every box it answers as the byte code's verified and checked
// walks do, keys and order. Returns the number of keys found, so a case shows it reached some.
size_t expectTreeAnswersAsByteCode(const hkpMoppCode* code, const std::vector<hkAabb>& boxes)
{
    EXPECT_NE(code->boxTree(), nullptr);
    ByteWalk bytes(code);
    size_t found = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint32_t> tree = keysOf(code, boxes[i]);
        EXPECT_EQ(tree, bytes.keys(boxes[i], false));
        EXPECT_EQ(tree, bytes.keys(boxes[i], true));
        found += tree.size();
    }
    return found;
}

// n splits nested on their second children, each with a terminal as its first child: a tree as
// deep as a verified code may be, its splits on turning axes at turning planes.
Bytes deepUnbalanced(int n)
{
    Bytes code = {uint8_t(CMD_TERMINAL_8), 255};
    for (int i = n - 1; i >= 0; --i) {
        const int axis = i % 3;
        const int at = 20 + (i * 37) % 200;
        code = i % 4 == 3 ? plane(axis, at, {uint8_t(CMD_TERMINAL_0 + i % 32)}, code)
                          : split(axis, at + 5, at - 5, {uint8_t(CMD_TERMINAL_8), uint8_t(i)}, code);
    }
    return code;
}

} // namespace box_tree_test

using namespace box_tree_test;

// Built codes: a triangle soup, a single triangle, triangles all in one plane (every split on the
// two other axes, the plane's axis bounded only), a flat terrain of many triangles, and one with
// keys beyond 24 bits (terminal base commands).
TEST(MoppBoxTree, BuiltCodesAnswerAsTheirByteCode)
{
    MoppScope scope;
    shape_test::Random rnd(23);
    struct Case {
        const char* name;
        KeyedContainer triangles;
    };
    std::vector<Case> cases(5);
    cases[0].name = "soup";
    for (int i = 0; i < 400; ++i) {
        const hkVector4 p = rnd.vector(0, 40);
        cases[0].triangles.addTriangle(uint32_t(i) * 3u, p, hkVector4(p.v[0] + 2, p.v[1], p.v[2]),
                                       hkVector4(p.v[0], p.v[1] + 2, p.v[2] + 1));
    }
    cases[1].name = "one triangle";
    cases[1].triangles.addTriangle(7, hkVector4(1, 2, 3), hkVector4(4, 2, 3), hkVector4(1, 5, 4));
    cases[2].name = "all in one plane";
    for (int i = 0; i < 300; ++i) {
        const float x = rnd.uniform(0, 40), z = rnd.uniform(0, 40);
        cases[2].triangles.addTriangle(uint32_t(i), hkVector4(x, 3, z), hkVector4(x + 1, 3, z),
                                       hkVector4(x, 3, z + 1));
    }
    cases[3].name = "terrain";
    for (int z = 0; z < 30; ++z) {
        for (int x = 0; x < 30; ++x) {
            const float h = 0.3f * float((x * 7 + z * 3) % 5);
            cases[3].triangles.addTriangle(uint32_t(2 * (z * 30 + x)), hkVector4(float(x), h, float(z)),
                                           hkVector4(float(x), h, float(z + 1)), hkVector4(float(x + 1), h, float(z)));
            cases[3].triangles.addTriangle(uint32_t(2 * (z * 30 + x) + 1), hkVector4(float(x + 1), h, float(z)),
                                           hkVector4(float(x), h, float(z + 1)),
                                           hkVector4(float(x + 1), h, float(z + 1)));
        }
    }
    cases[4].name = "keys beyond 24 bits";
    for (int i = 0; i < 200; ++i) {
        const hkVector4 p = rnd.vector(0, 20);
        const uint32_t key = (i % 2 ? 0x5000000u : 0x12000000u) + uint32_t(i) * 0x20001u;
        cases[4].triangles.addTriangle(key, p, hkVector4(p.v[0] + 1, p.v[1], p.v[2]),
                                       hkVector4(p.v[0], p.v[1] + 1, p.v[2] + 1));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodeRef code(buildMoppCode(c.triangles.primitives(), MoppBuildOptions{}));
        ASSERT_NE(code.code, nullptr);
        std::vector<hkAabb> boxes = worldBoxes(rnd, -2, 42, 300);
        // boxes whose faces lie on and just beside each triangle's box
        for (const auto& [key, child] : c.triangles.children) {
            if (boxes.size() > 900) {
                break;
            }
            const hkAabb b = c.triangles.boxOf(key);
            for (const float d : {-1e-4f, 0.0f, 1e-4f}) {
                boxes.push_back(aabb(b.m_max.v[0] + d, b.m_max.v[1] + d, b.m_max.v[2] + d, b.m_max.v[0] + 1,
                                     b.m_max.v[1] + 1, b.m_max.v[2] + 1));
                boxes.push_back(aabb(b.m_min.v[0] - 1, b.m_min.v[1] - 1, b.m_min.v[2] - 1, b.m_min.v[0] + d,
                                     b.m_min.v[1] + d, b.m_min.v[2] + d));
            }
        }
        EXPECT_GT(expectTreeAnswersAsByteCode(code.code, boxes), 0u);
    }
    EXPECT_TRUE(scope.errors.reports.empty());
}

// Hand-written codes with every command the tree decodes: splits, planes and far splits on every
// axis (a far split's first child after filler bytes), bounds at levels of every rescale, 24-bit
// bounds, jumps of every width, terminal base commands, properties, terminals of every width, an
// end in one branch; and the deepest tree a verified code may have.
TEST(MoppBoxTree, HandWrittenCodesAnswerAsTheirByteCode)
{
    MoppScope scope;
    shape_test::Random rnd(29);
    const Bytes fine = cat({rescale(4, 3, 9, 200), bound(1, 17, 40),
                            split(2, 130, 120, cat({rescale(1, 7, 0, 255), plane(0, 6, {0x30}, {0x31})}),
                                  cat({rescale(2, 0, 5, 1), rescale(4, 1, 1, 1), bound(0, 2, 250), {0x32}}))});
    const Bytes terminals = cat({{CMD_ADD_TERMINAL_BASE_8, 40}, {CMD_PROPERTY_8, 9},
                                 split(0, 100, 90, cat({{CMD_TERMINAL_16, 0x12, 0x34}}),
                                       cat({{CMD_ADD_TERMINAL_BASE_16, 0x01, 0x00},
                                            plane(1, 77, {CMD_TERMINAL_24, 1, 2, 3}, {CMD_PROPERTY_32, 1, 2, 3, 4, 0x4F})}))});
    const Bytes jumps = cat({{CMD_JUMP_8, 2, 0xEE, 0xEE}, {CMD_JUMP_16, 0, 1, 0xEE}, {CMD_JUMP_24, 0, 0, 0},
                             bound24(2, 0x120000, 0x4A0000), {CMD_SET_TERMINAL_BASE_32, 0xF0, 0, 0, 0},
                             split(1, 200, 10, {CMD_TERMINAL_32, 0x0F, 0xFF, 0xFF, 0xFF}, {CMD_END})});
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"one terminal", {0x35}},
        {"bounds before a terminal", cat({bound(0, 10, 11), bound(2, 0, 255), {0x30}})},
        {"splits on every axis", split(0, 128, 100, split(1, 50, 50, {0x30}, {0x31}),
                                       split(2, 200, 7, plane(1, 40, {0x32}, {0x33}), {0x34}))},
        {"far splits", farSplit(2, 90, 60, farSplit(0, 30, 10, {0x30}, bound(1, 5, 6)), cat({bound(1, 5, 6), {0x31}}))},
        {"rescaled levels", cat({split(0, 128, 127, fine, cat({rescale(3, 128, 0, 0), fine}))})},
        {"terminal widths and bases", terminals},
        {"jumps, 24-bit bounds, an end", jumps},
        {"a mix", farSplit(1, 120, 110, terminals, split(2, 255, 0, jumps, fine))},
        {"deep unbalanced", deepUnbalanced(hkpMopp::MAX_DEPTH)},
    };
    // boxes whose faces lie on and beside the 24-bit bound's ends
    std::vector<hkAabb> bound24Faces;
    for (int d = -3; d <= 3; ++d) {
        bound24Faces.push_back(aabb(0, 0, float(0x4A0000 + d) / 65536.0f, 255, 255, 100));
        bound24Faces.push_back(aabb(0, 0, 0, 255, 255, float(0x120000 + d) / 65536.0f));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<hkAabb> boxes = boundaryBoxes(rnd, 1500);
        boxes.insert(boxes.end(), bound24Faces.begin(), bound24Faces.end());
        CodeRef code(makeMoppCode(c.bytes, unitGrid()));
        ASSERT_EQ(code->m_verifiedWalks, hkpMoppCode::VERIFIED_WITH_CHUNK_SUPPORT | hkpMoppCode::VERIFIED_WITHOUT_CHUNK_SUPPORT);
        EXPECT_GT(expectTreeAnswersAsByteCode(code.code, boxes), 0u);
    }
    EXPECT_TRUE(scope.errors.reports.empty());
}

// A code whose tests are not all of the tree's form (a diagonal split), chunked code, and code
// whose shared children would decode to more nodes than it has bytes have no tree: their box
// queries walk the byte code as before. A corrupt code has none either, and its checked walk
// reports the fault.
TEST(MoppBoxTree, CodesWithoutATreeKeepTheirWalks)
{
    MoppScope scope;
    shape_test::Random rnd(31);
    Bytes shared = {0x30};
    for (int i = 0; i < 7; ++i) { // both children of every split are the same next split
        shared = cat({{CMD_SPLIT_X, 200, 10, 0}, shared});
    }
    KeyedContainer triangles;
    for (int i = 0; i < 200; ++i) {
        const hkVector4 p = rnd.vector(0, 40);
        triangles.addTriangle(uint32_t(i), p, hkVector4(p.v[0] + 2, p.v[1], p.v[2]), hkVector4(p.v[0], p.v[1] + 2, p.v[2]));
    }
    MoppBuildOptions chunked;
    chunked.chunked = true;
    CodeRef codes[] = {
        CodeRef(makeMoppCode(split(0, 100, 90, {CMD_SPLIT_XY, 100, 80, 1, 0x30, 0x31}, {0x32}), unitGrid())),
        CodeRef(buildMoppCode(triangles.primitives(), chunked)),
        CodeRef(makeMoppCode(shared, unitGrid())),
    };
    for (const CodeRef& code : codes) {
        ASSERT_NE(code.code, nullptr);
        EXPECT_NE(code->m_verifiedWalks, 0);
        EXPECT_EQ(code->boxTree(), nullptr);
        ByteWalk bytes(code.code);
        for (const hkAabb& box : boundaryBoxes(rnd, 200)) {
            EXPECT_EQ(keysOf(code.code, box), bytes.keys(box, true));
        }
    }
    EXPECT_EQ(keysOf(codes[2].code, aabb(0, 0, 0, 255, 255, 255)).size(), 128u);

    CodeRef corrupt(makeMoppCode({CMD_SPLIT_X, 100, 90, 1, 0x30, CMD_JUMP_8, 200, 0x31}, unitGrid()));
    EXPECT_EQ(corrupt->m_verifiedWalks, 0);
    EXPECT_EQ(corrupt->boxTree(), nullptr);
    EXPECT_EQ(keysOf(corrupt.code, aabb(0, 0, 0, 255, 255, 255)), std::vector<uint32_t>{0});
    EXPECT_EQ(scope.errors.corrupt(), 1); // the jump past the code, met by the checked walk
}

// Damaged built codes: whenever the damaged bytes pass the verification and decode, the tree
// answers as the checked walk; a code whose bytes change is only walked through a tree decoded
// from the bytes it holds.
TEST(MoppBoxTree, DamagedAndChangedCodesAnswerFromTheirOwnBytes)
{
    MoppScope scope;
    shape_test::Random rnd(37);
    KeyedContainer triangles;
    for (int i = 0; i < 80; ++i) {
        const hkVector4 p = rnd.vector(0, 40);
        triangles.addTriangle(uint32_t(i) * 5u, p, hkVector4(p.v[0] + 2, p.v[1], p.v[2]),
                              hkVector4(p.v[0], p.v[1] + 2, p.v[2] + 1));
    }
    CodeRef built(buildMoppCode(triangles.primitives(), MoppBuildOptions{}));
    const Bytes original(built->m_data.begin(), built->m_data.end());
    int decoded = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        Bytes bytes = original;
        for (int e = 0; e < 1 + round % 3; ++e) {
            bytes[size_t(rnd.integer(0, int(bytes.size()) - 1))] = uint8_t(rnd.integer(0, 255));
        }
        if (round % 7 == 0) {
            bytes.resize(size_t(rnd.integer(0, int(bytes.size()))));
        }
        hkpMoppCode code;
        code.m_info.m_offset = built->m_info.m_offset;
        hkArray<uint8_t> exact(bytes.data(), int(bytes.size()), int(bytes.size()));
        code.m_data.swap(exact);
        code.verifyWalks();
        if (code.boxTree()) {
            ++decoded;
            ByteWalk walk(&code);
            for (const hkAabb& box : worldBoxes(rnd, -2, 42, 6)) {
                EXPECT_EQ(keysOf(&code, box), walk.keys(box, true));
            }
        }
        code.m_data.swap(exact);
    }
    EXPECT_GT(decoded, 50);

    // other bytes in a code decoded before: its tree is not the new bytes' and is not walked
    const Bytes other = split(0, 128, 100, {0x30}, {0x31});
    hkArray<uint8_t> swapped(const_cast<uint8_t*>(other.data()), int(other.size()), int(other.size()));
    ASSERT_NE(built->boxTree(), nullptr);
    built->m_data.swap(swapped);
    built->m_verifiedWalks = hkpMopp::verifyCode(built.code);
    EXPECT_EQ(built->boxTree(), nullptr);
    EXPECT_EQ(keysOf(built.code, aabb(0, 0, 0, 255, 255, 255)), (std::vector<uint32_t>{0, 1}));
    built->verifyWalks();
    EXPECT_NE(built->boxTree(), nullptr);
    EXPECT_EQ(keysOf(built.code, aabb(0, 0, 0, 255, 255, 255)), (std::vector<uint32_t>{0, 1}));
    built->m_data.swap(swapped);
    built->verifyWalks();
    for (const Report& r : scope.errors.reports) {
        EXPECT_EQ(r.id, hkpMopp::ERROR_ID);
    }
}

// A query appends its keys after what the array already holds, whatever room it has: keys written
// four at a time while they fit and pushed one by one when not must give the byte walk's keys after
// the old ones, leave the old ones as they were, and grow the array as pushing each key would (a
// caller's array ends with the capacity it always had); an array over a buffer it does not own
// moves out of the buffer only when it is full.
TEST(MoppBoxTree, KeysAppendAfterAnArraysContentAtEveryRoom)
{
    MoppScope scope;
    shape_test::Random rnd(37);
    KeyedContainer triangles;
    for (int i = 0; i < 300; ++i) {
        const hkVector4 p = rnd.vector(0, 30);
        triangles.addTriangle(uint32_t(i) * 5u + 1u, p, hkVector4(p.v[0] + 3, p.v[1], p.v[2]),
                              hkVector4(p.v[0], p.v[1] + 3, p.v[2] + 2));
    }
    CodeRef code(buildMoppCode(triangles.primitives(), MoppBuildOptions{}));
    ASSERT_NE(code.code, nullptr);
    ASSERT_NE(code->boxTree(), nullptr);
    ByteWalk bytes(code.code);
    std::vector<hkAabb> boxes = worldBoxes(rnd, -2, 32, 40);
    size_t longest = 0;
    for (const hkAabb& box : boxes) {
        const std::vector<uint32_t> expected = bytes.keys(box, false);
        longest = std::max(longest, expected.size());
        for (int held = 0; held < 6; ++held) {
            for (int spare = 0; spare < 9; ++spare) {
                SCOPED_TRACE(::testing::Message() << "held " << held << " spare " << spare);
                hkArray<uint32_t> found, pushed;
                ASSERT_EQ(found.reserveExactly(held + spare), HK_SUCCESS);
                ASSERT_EQ(pushed.reserveExactly(held + spare), HK_SUCCESS);
                for (int i = 0; i < held; ++i) {
                    found.pushBack(0xA0000000u + uint32_t(i));
                    pushed.pushBack(0xA0000000u + uint32_t(i));
                }
                collectKeysInAabbOnce(code.code, box, found);
                for (const uint32_t k : expected) {
                    pushed.pushBack(k);
                }
                ASSERT_EQ(std::vector<uint32_t>(found.begin(), found.end()),
                          std::vector<uint32_t>(pushed.begin(), pushed.end()));
                EXPECT_EQ(found.getCapacity(), pushed.getCapacity());
            }
        }
        uint32_t buffer[6] = {0xB0000000u, 0, 0, 0, 0, 0xEEEEEEEEu};
        hkArray<uint32_t> inBuffer(buffer, 1, 5);
        collectKeysInAabbOnce(code.code, box, inBuffer);
        std::vector<uint32_t> want = {0xB0000000u};
        want.insert(want.end(), expected.begin(), expected.end());
        EXPECT_EQ(std::vector<uint32_t>(inBuffer.begin(), inBuffer.end()), want);
        EXPECT_EQ(inBuffer.begin() == buffer, want.size() <= 5);
        EXPECT_EQ(buffer[5], 0xEEEEEEEEu); // nothing written past the buffer's capacity
    }
    EXPECT_GT(longest, 12u); // some queries report more keys than any room tried
    EXPECT_TRUE(scope.errors.reports.empty());
}
