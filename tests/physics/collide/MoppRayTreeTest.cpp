// A verified MOPP code's ray casts walk its decoded ray form instead of the byte code: they must
// reach the same children in the same order and report the same hits (key, fraction and normal to
// the bit) as the byte code's verified and checked walks, with every kind of cast (every hit,
// closest by a collector that shortens the ray, closest into an output). The rays test the places
// where the walk's float clipping decides: rays along split planes and cell boundaries of every
// level, rays that start or end exactly on one, zero-length rays, rays parallel to each axis in
// both directions, rays that start outside the code's extent, and random rays; on built codes (a
// soup, a grid mesh like a track, triangles in one plane, keys beyond 24 bits) and hand-written
// codes with every command the form keeps (degenerate bounds and splits among them).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "physics/base/math/hkMatrix3.h"
#include "physics/collide/MeshTestSupport.h"
#include "physics/collide/MoppTestSupport.h"
#include "physics/collide/mopp/hkpMoppBoxTree.h"
#include "physics/collide/mopp/hkpMoppLongRayVirtualMachine.h"
#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"

using namespace mopp_test;

namespace ray_tree_test {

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

uint32_t bitsOf(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Every child a cast reached (asked of the filter, in order) and every hit reported, as words.
struct Trace {
    std::vector<uint32_t> reached;
    std::vector<uint32_t> hits;
    bool operator==(const Trace& o) const { return reached == o.reached && hits == o.hits; }
};

struct TraceCollector : hkpRayHitCollector {
    Trace* trace = nullptr;
    bool shorten = false;
    void addRayHit(const hkpCdBody& body, const hkpShapeRayCastOutput& hit) override
    {
        trace->hits.insert(trace->hits.end(), {body.m_shapeKey, bitsOf(hit.m_hitFraction), bitsOf(hit.m_normal.v[0]),
                                               bitsOf(hit.m_normal.v[1]), bitsOf(hit.m_normal.v[2])});
        if (shorten) {
            m_earlyOutHitFraction = hit.m_hitFraction;
        }
    }
};

enum Cast { EVERY_HIT, CLOSEST_COLLECTOR, CLOSEST_OUTPUT };

Trace cast(const hkpShapeContainer& container, const hkpMoppCode* code, const hkVector4& from, const hkVector4& to,
           Cast kind)
{
    Trace t;
    RefusingRayFilter filter; // refuses nothing, lists every child reached
    hkpShapeRayCastInput in = shape_test::ray(from, to);
    in.m_rayShapeCollectionFilter = &filter;
    hkpMoppLongRayVirtualMachine machine;
    if (kind == CLOSEST_OUTPUT) {
        hkpShapeRayCastOutput out;
        const bool hit = machine.castRay(&container, code, in, out);
        t.hits = {uint32_t(hit), out.m_shapeKeys[0], bitsOf(out.m_hitFraction), bitsOf(out.m_normal.v[0]),
                  bitsOf(out.m_normal.v[1]), bitsOf(out.m_normal.v[2])};
    } else {
        const hkpShape* parent = dynamic_cast<const hkpShape*>(&container);
        hkpCdBody body(parent, nullptr);
        TraceCollector c;
        c.trace = &t;
        c.shorten = kind == CLOSEST_COLLECTOR;
        machine.castRayWithCollector(&container, code, in, body, c);
    }
    t.reached = filter.asked;
    return t;
}

// The same bytes in a code of its own, verified but never decoded: its casts walk the byte code
// (verified, or checked when its verification is cleared).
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
    const hkpMoppCode* code(bool checked)
    {
        m_code.m_verifiedWalks = checked ? 0 : m_verified;
        return &m_code;
    }

private:
    hkpMoppCode m_code;
    uint8_t m_verified = 0;
};

// Triangles under every key, placed by the key: rays through the hand-written codes' space hit
// some of them, so the closest casts shorten their rays at hits the byte walk also finds.
class EveryKey : public hkpShapeCollection {
public:
    EveryKey() : hkpShapeCollection(HK_SHAPE_COLLECTION) {}
    hkpShapeKey getFirstKey() const override { return 0; }
    hkpShapeKey getNextKey(hkpShapeKey key) const override { return key < 64 ? key + 1 : HK_INVALID_SHAPE_KEY; }
    const hkpShape* getChildShape(hkpShapeKey key, void* buffer) const override
    {
        const int axis = int(key % 3);
        const float at = float((key * 37u) % 250u) + 0.5f;
        hkVector4 v[3];
        for (int i = 0; i < 3; ++i) {
            v[i].setZero4();
            v[i].v[axis] = at;
        }
        v[1].v[(axis + 1) % 3] = 600.0f;
        v[2].v[(axis + 2) % 3] = 600.0f;
        hkpTriangleShape* t = new (buffer) hkpTriangleShape(0.0f, 0, 0);
        t->m_vertexA = v[0];
        t->m_vertexB = v[1];
        t->m_vertexC = v[2];
        return t;
    }
};

// A coordinate on, just below or just above a cell boundary of a random level of the code's
// 24-bit space (world = offset + q / scale), or a random one inside or beyond the space.
float boundaryCoordinate(shape_test::Random& rnd, const hkpMoppCode* code, int a)
{
    const float offset = code->m_info.m_offset.v[a], scale = code->m_info.m_offset.v[3];
    switch (rnd.integer(0, 4)) {
    case 0: return offset + rnd.uniform(-0.1f, 1.1f) * 16777216.0f / scale;
    case 1: return offset + rnd.uniform(-3.0f, 4.0f) * 16777216.0f / scale;
    default: {
        const int shift = rnd.integer(0, 16);
        const int64_t cell = rnd.integer(0, (1 << (24 - shift)) + 1);
        const int64_t q = (cell << shift) + rnd.integer(-1, 1);
        return offset + float(q) / scale;
    }
    }
}

void rays(shape_test::Random& rnd, const hkpMoppCode* code, int n, std::vector<std::pair<hkVector4, hkVector4>>& out)
{
    for (int i = 0; i < n; ++i) {
        hkVector4 from, to;
        for (int a = 0; a < 3; ++a) {
            from.v[a] = boundaryCoordinate(rnd, code, a);
            to.v[a] = boundaryCoordinate(rnd, code, a);
        }
        from.v[3] = to.v[3] = 0.0f;
        switch (i % 6) {
        case 0: // parallel to one axis, either way (along the other two axes' boundaries)
        case 1: {
            const int keep = rnd.integer(0, 2);
            for (int a = 0; a < 3; ++a) {
                if (a != keep) {
                    to.v[a] = from.v[a];
                }
            }
            break;
        }
        case 2: // in a plane of one axis's boundary
            to.v[rnd.integer(0, 2)] = from.v[rnd.integer(0, 2)];
            break;
        case 3:
            if (i % 12 == 3) {
                to = from; // zero length
            }
            break;
        default: break;
        }
        out.push_back({from, to});
    }
}

// The code has a decoded ray form, and every cast of every kind gives the byte code's trace.
// Returns the children reached, so a case shows its rays reach some.
size_t expectFormCastsAsByteCode(const hkpShapeContainer& container, const hkpMoppCode* code,
                                 const std::vector<std::pair<hkVector4, hkVector4>>& rs)
{
    EXPECT_NE(code->boxTree(), nullptr);
    if (code->boxTree()) {
        EXPECT_FALSE(code->boxTree()->rayCode().empty());
        EXPECT_FALSE(code->boxTree()->columnCode().empty()); // the form rays straight up or down walk
    }
    ByteWalk bytes(code);
    size_t reached = 0;
    for (size_t i = 0; i < rs.size(); ++i) {
        for (const Cast kind : {EVERY_HIT, CLOSEST_COLLECTOR, CLOSEST_OUTPUT}) {
            SCOPED_TRACE(testing::Message() << "ray " << i << " cast " << int(kind));
            const Trace form = cast(container, code, rs[i].first, rs[i].second, kind);
            EXPECT_TRUE(form == cast(container, bytes.code(false), rs[i].first, rs[i].second, kind));
            EXPECT_TRUE(form == cast(container, bytes.code(true), rs[i].first, rs[i].second, kind));
            reached += form.reached.size();
        }
    }
    return reached;
}


TEST(MoppRayTree, BuiltCodesCastAsTheirByteCode)
{
    MoppScope scope;
    shape_test::Random rnd(41);
    struct Case {
        const char* name;
        KeyedContainer triangles;
    };
    std::vector<Case> cases(3);
    cases[0].name = "soup";
    for (int i = 0; i < 400; ++i) {
        const hkVector4 p = rnd.vector(0, 40);
        cases[0].triangles.addTriangle(uint32_t(i) * 3u, p, hkVector4(p.v[0] + 2, p.v[1], p.v[2]),
                                       hkVector4(p.v[0], p.v[1] + 2, p.v[2] + 1));
    }
    cases[1].name = "all in one plane";
    for (int i = 0; i < 300; ++i) {
        const float x = rnd.uniform(0, 40), z = rnd.uniform(0, 40);
        cases[1].triangles.addTriangle(uint32_t(i), hkVector4(x, 3, z), hkVector4(x + 1, 3, z), hkVector4(x, 3, z + 1));
    }
    cases[2].name = "keys beyond 24 bits";
    for (int i = 0; i < 200; ++i) {
        const hkVector4 p = rnd.vector(0, 20);
        const uint32_t key = (i % 2 ? 0x5000000u : 0x12000000u) + uint32_t(i) * 0x20001u;
        cases[2].triangles.addTriangle(key, p, hkVector4(p.v[0] + 1, p.v[1], p.v[2]),
                                       hkVector4(p.v[0], p.v[1] + 1, p.v[2] + 1));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodeRef code(buildMoppCode(c.triangles.primitives(), MoppBuildOptions{}));
        ASSERT_NE(code.code, nullptr);
        std::vector<std::pair<hkVector4, hkVector4>> rs;
        rays(rnd, code.code, 600, rs);
        // rays through the triangles' corners and along their boxes' faces
        for (const auto& [key, child] : c.triangles.children) {
            if (rs.size() > 900) {
                break;
            }
            rs.push_back({child.v[0], child.v[1]});
            const hkAabb b = c.triangles.boxOf(key);
            rs.push_back({hkVector4(b.m_min.v[0], b.m_min.v[1], -5), hkVector4(b.m_min.v[0], b.m_min.v[1], 45)});
            rs.push_back({hkVector4(b.m_max.v[0], 45, b.m_max.v[2]), hkVector4(b.m_max.v[0], -5, b.m_max.v[2])});
        }
        EXPECT_GT(expectFormCastsAsByteCode(c.triangles, code.code, rs), 100u);
    }

    // a grid mesh like a track's ground: probes straight down and slanted rays
    shape_test::TriangleGrid grid(40, 23);
    hkpMeshShape mesh(0.0f, 12);
    mesh.addSubpart(grid.subpart());
    CodeRef code(hkpBuildMoppCode(mesh));
    ASSERT_NE(code.code, nullptr);
    std::vector<std::pair<hkVector4, hkVector4>> rs;
    rays(rnd, code.code, 300, rs);
    for (int i = 0; i < 300; ++i) {
        const float x = rnd.uniform(-1, 41), z = rnd.uniform(-1, 41);
        rs.push_back({hkVector4(x, 1.3f, z), hkVector4(x, 1.3f - 750.0f, z)});
        rs.push_back({hkVector4(float(i % 41), 2.0f, z), hkVector4(float(i % 41), -2.0f, z)}); // on the grid's lines
        rs.push_back({rnd.vector(-5, 45), rnd.vector(-5, 45)});
    }
    SCOPED_TRACE("grid mesh");
    EXPECT_GT(expectFormCastsAsByteCode(mesh, code.code, rs), 1000u);
    EXPECT_TRUE(scope.errors.reports.empty());
}

struct HandWritten {
    const char* name;
    Bytes bytes;
};

// Runs of bounds on every axis in every order before every command: a run whose axis comes
// again (y after y, x after z), bounds of all three axes, one axis alone, before splits of each
// axis, a plane, a rescale, a 24-bit bound, a terminal, a 32-bit key and an end.
Bytes boundRuns()
{
    const Bytes below = cat({bound(2, 10, 200), bound(1, 0, 255), rescale(2, 1, 2, 3), bound(1, 40, 90),
                             bound(0, 0, 128), plane(2, 100, cat({bound(0, 30, 31), {0x30}}), {0x31})});
    const Bytes above = cat({bound(1, 100, 101), bound24(0, 0x010000, 0x200000), bound(2, 7, 9), bound(2, 7, 250),
                             split(1, 160, 90, cat({bound(1, 0, 200), {CMD_TERMINAL_32, 0x0A, 0, 0, 1}}),
                                   cat({bound(0, 5, 250), bound(1, 5, 250), {CMD_END}}))});
    return cat({bound(1, 3, 250), bound(0, 2, 240), bound(1, 5, 245), bound(2, 1, 250), bound(0, 4, 230),
                split(0, 140, 120, below, above)});
}

// Two-child nodes nested 150 deep, with a rescale before every twelfth (twelve on the path, each
// about the middle of the space): each node a split of the next axis whose children overlap, a
// terminal below and the next node above, so a ray through the middle toward lower values
// reaches both children of node after node, the deeper one first: more of them waiting at once,
// and more rescaled levels on one path, than the ray walk keeps in its own arrays (48 and 6).
Bytes deepNesting()
{
    Bytes code = {uint8_t(CMD_TERMINAL_0 + 31)};
    for (int i = 149; i >= 0; --i) {
        const Bytes node = split(i % 3, 250, 5, Bytes{uint8_t(CMD_TERMINAL_0 + i % 30)}, code);
        code = i % 12 == 11 ? cat({rescale(1, 64, 64, 64), node}) : node;
    }
    return code;
}

// Hand-written codes with every command the form keeps.
std::vector<HandWritten> handWrittenCodes()
{
    const Bytes fine = cat({rescale(4, 3, 9, 200), bound(1, 17, 40),
                            split(2, 130, 120, cat({rescale(1, 7, 0, 255), plane(0, 6, {0x30}, {0x31})}),
                                  cat({rescale(2, 0, 5, 1), rescale(4, 1, 1, 1), bound(0, 2, 250), {0x32}}))});
    const Bytes terminals = cat({{CMD_ADD_TERMINAL_BASE_8, 40}, {CMD_PROPERTY_8, 9},
                                 split(0, 100, 90, cat({{CMD_TERMINAL_8, 0x03}}),
                                       cat({{CMD_ADD_TERMINAL_BASE_8, 0x05},
                                            plane(1, 77, {0x33}, {CMD_PROPERTY_32, 1, 2, 3, 4, 0x34})}))});
    const Bytes jumps = cat({{CMD_JUMP_8, 2, 0xEE, 0xEE}, {CMD_JUMP_16, 0, 1, 0xEE}, {CMD_JUMP_24, 0, 0, 0},
                             bound24(2, 0x120000, 0x4A0000), {CMD_SET_TERMINAL_BASE_32, 0xF0, 0, 0, 0},
                             split(1, 200, 10, {CMD_TERMINAL_32, 0x0F, 0xFF, 0xFF, 0xFF}, {CMD_END})});
    return {
        {"one terminal", {0x35}},
        {"bounds before a terminal", cat({bound(0, 10, 11), bound(2, 0, 255), {0x30}})},
        {"degenerate bounds and splits", cat({bound(0, 10, 10), split(1, 50, 50, split(2, 40, 60, {0x30}, {0x31}),
                                                                     cat({bound(2, 255, 255), {0x32}}))})},
        {"splits on every axis", split(0, 128, 100, split(1, 50, 50, {0x30}, {0x31}),
                                       split(2, 200, 7, plane(1, 40, {0x32}, {0x33}), {0x34}))},
        {"gaps between a split's children",
         split(0, 100, 128, split(2, 40, 60, {0x30}, cat({bound(0, 90, 140), {0x31}})),
               split(2, 10, 200, split(0, 120, 121, {0x32}, {0x33}), {0x34}))},
        {"far splits", farSplit(2, 90, 60, farSplit(0, 30, 10, {0x30}, bound(1, 5, 6)), cat({bound(1, 5, 6), {0x31}}))},
        {"rescaled levels", cat({split(0, 128, 127, fine, cat({rescale(3, 128, 0, 0), fine}))})},
        {"terminal bases and properties", terminals},
        {"jumps, 24-bit bounds, a 32-bit key, an end", jumps},
        {"a mix", farSplit(1, 120, 110, terminals, split(2, 255, 0, jumps, fine))},
        {"runs of bounds", boundRuns()},
        {"deep nesting", deepNesting()},
    };
}

TEST(MoppRayTree, HandWrittenCodesCastAsTheirByteCode)
{
    MoppScope scope;
    shape_test::Random rnd(43);
    const std::vector<HandWritten> cases = handWrittenCodes();
    EveryKey container;
    for (const HandWritten& c : cases) {
        SCOPED_TRACE(c.name);
        CodeRef code(makeMoppCode(c.bytes, unitGrid()));
        ASSERT_NE(code.code, nullptr);
        std::vector<std::pair<hkVector4, hkVector4>> rs;
        rays(rnd, code.code, 1500, rs);
        // rays along and across the 24-bit bound's ends
        for (int d = -1; d <= 1; ++d) {
            const float z0 = float(0x120000 + d) / 65536.0f, z1 = float(0x4A0000 + d) / 65536.0f;
            rs.push_back({hkVector4(1, 1, z0), hkVector4(200, 220, z0)});
            rs.push_back({hkVector4(100, 100, z1), hkVector4(100, 100, -3)});
        }
        // rays through the middle of the space, where the deep nesting's nodes reach both
        // children, in every direction
        for (int i = 0; i < 64; ++i) {
            const hkVector4 d(rnd.uniform(-1.0f, 1.0f), rnd.uniform(-1.0f, 1.0f), rnd.uniform(-1.0f, 1.0f));
            const hkVector4 m(128.0f + rnd.uniform(-1e-3f, 1e-3f), 128.0f, 128.0f - rnd.uniform(-1e-3f, 1e-3f));
            const float far = i % 2 == 0 ? 100.0f : 1.0f;
            rs.push_back({hkVector4(m.v[0] + far * d.v[0], m.v[1] + far * d.v[1], m.v[2] + far * d.v[2]),
                          hkVector4(m.v[0] - far * d.v[0], m.v[1] - far * d.v[1], m.v[2] - far * d.v[2])});
        }
        EXPECT_GT(expectFormCastsAsByteCode(container, code.code, rs), 0u);
    }
    EXPECT_TRUE(scope.errors.reports.empty());
}

// Rays that keep their x and z (straight up or down, as ground probes and wheel rays are cast) on
// and beside the cell boundaries of every level in x and z, from and to anywhere in y (on
// boundaries too, either way, zero-length, 750 m long), some far out where the walk's values
// grow large; the closest casts shorten them at horizontal triangles, where the shortened end may
// leave the column by a rounding.
void columnRays(shape_test::Random& rnd, const hkpMoppCode* code, int n,
                std::vector<std::pair<hkVector4, hkVector4>>& out)
{
    for (int i = 0; i < n; ++i) {
        hkVector4 from, to;
        from.v[0] = to.v[0] = boundaryCoordinate(rnd, code, 0);
        from.v[2] = to.v[2] = boundaryCoordinate(rnd, code, 2);
        from.v[1] = boundaryCoordinate(rnd, code, 1);
        switch (i % 5) {
        case 0: to.v[1] = from.v[1] - 750.0f; break;
        case 1: to.v[1] = from.v[1]; break;
        case 2: to.v[1] = rnd.uniform(-1.0f, 1.0f) * (i % 3 == 0 ? 1e37f : 1e21f); break;
        default: to.v[1] = boundaryCoordinate(rnd, code, 1); break;
        }
        if (i % 7 == 0) {
            // x or z beyond the column walk's reach, or just inside it
            const float far[3] = {1e14f, 1e21f, 1e37f};
            from.v[2 * rnd.integer(0, 1)] *= far[rnd.integer(0, 2)];
            to.v[0] = from.v[0];
            to.v[2] = from.v[2];
        }
        from.v[3] = to.v[3] = 0.0f;
        out.push_back({from, to});
    }
}

TEST(MoppRayTree, RaysStraightUpOrDownCastAsTheirByteCode)
{
    MoppScope scope;
    shape_test::Random rnd(47);
    EveryKey container;
    size_t reached = 0; // a column misses some codes' narrow cells: counted over all of them
    for (const HandWritten& c : handWrittenCodes()) {
        SCOPED_TRACE(c.name);
        CodeRef code(makeMoppCode(c.bytes, unitGrid()));
        ASSERT_NE(code.code, nullptr);
        std::vector<std::pair<hkVector4, hkVector4>> rs;
        columnRays(rnd, code.code, 1500, rs);
        reached += expectFormCastsAsByteCode(container, code.code, rs);
    }
    EXPECT_GT(reached, 1000u);

    // a grid mesh like a track's ground, with a ray straight down through every corner, edge and
    // face of some of its cells
    shape_test::TriangleGrid grid(40, 23);
    hkpMeshShape mesh(0.0f, 12);
    mesh.addSubpart(grid.subpart());
    CodeRef code(hkpBuildMoppCode(mesh));
    ASSERT_NE(code.code, nullptr);
    std::vector<std::pair<hkVector4, hkVector4>> rs;
    columnRays(rnd, code.code, 1000, rs);
    for (int i = 0; i < 400; ++i) {
        const float x = float(rnd.integer(0, 40)) + 0.5f * float(rnd.integer(0, 2));
        const float z = float(rnd.integer(0, 40)) + 0.5f * float(rnd.integer(0, 2));
        const float y = rnd.uniform(-3.0f, 4.0f);
        rs.push_back({hkVector4(x, y, z), hkVector4(x, y - 750.0f, z)});
        rs.push_back({hkVector4(x, y - 2.0f, z), hkVector4(x, y + 1000.0f, z)});
    }
    SCOPED_TRACE("grid mesh");
    EXPECT_GT(expectFormCastsAsByteCode(mesh, code.code, rs), 1000u);
    EXPECT_TRUE(scope.errors.reports.empty());
}

// A large column form comes with a grid over the top level's x and z telling where a column's
// walk starts. Columns on every edge of the grid's cells, a float to either side of them, at
// their middles and beyond the grid (below 0, on the top level's far end) cast as the byte code
// does, every kind of cast, and columns inside many cells start past the first unit. The mesh's
// heights hold y bounds on the walk's first units, so the grid's clips of y are met too.
TEST(MoppRayTree, ColumnsStartWhereTheirGridCellSays)
{
    MoppScope scope;
    shape_test::TriangleGrid grid(64, 29);
    hkpMeshShape mesh(0.0f, 12);
    mesh.addSubpart(grid.subpart());
    CodeRef code(hkpBuildMoppCode(mesh));
    ASSERT_NE(code.code, nullptr);
    const hkpMoppBoxTree* tree = code.code->boxTree();
    ASSERT_NE(tree, nullptr);
    const std::vector<hkpMoppBoxTree::ColumnCell>& cells = tree->columnGrid();
    ASSERT_FALSE(cells.empty());
    size_t passing = 0, clipping = 0;
    for (const hkpMoppBoxTree::ColumnCell& c : cells) {
        passing += c.start != hkpMoppBoxTree::COLUMN_MISS && (c.start & hkpMoppBoxTree::COLUMN_START_MASK) != 0;
        clipping += c.start != hkpMoppBoxTree::COLUMN_MISS && (c.start >> 30) != 0;
    }
    EXPECT_GT(passing, cells.size() / 4);
    EXPECT_GT(clipping, cells.size() / 4);

    const int side = int(std::lround(std::sqrt(double(cells.size()))));
    const float offset[3] = {code.code->m_info.m_offset.v[0], code.code->m_info.m_offset.v[1],
                             code.code->m_info.m_offset.v[2]};
    const float scale = code.code->m_info.m_offset.v[3];
    // world coordinate of a top-level value (24-bit value / 65536)
    const auto world = [&](int a, double top) { return offset[a] + float(top * 65536.0 / double(scale)); };
    shape_test::Random rnd(53);
    std::vector<std::pair<hkVector4, hkVector4>> rs;
    const double width = 256.0 / side;
    for (int i = -1; i <= side; ++i) {
        for (int n = 0; n < 3; ++n) {
            const int j = rnd.integer(-1, side);
            const double ex = i * width, ez = j * width;
            float x[5] = {world(0, ex), 0, 0, world(0, ex + width / 2), world(0, ex + rnd.uniform(0, 1) * width)};
            x[1] = std::nextafter(x[0], -1e30f);
            x[2] = std::nextafter(x[0], 1e30f);
            float z[5] = {world(2, ez), 0, 0, world(2, ez + width / 2), world(2, ez + rnd.uniform(0, 1) * width)};
            z[1] = std::nextafter(z[0], -1e30f);
            z[2] = std::nextafter(z[0], 1e30f);
            for (int k = 0; k < 5; ++k) {
                const float y = rnd.uniform(-3.0f, 4.0f);
                const float xs = x[k], zs = z[rnd.integer(0, 4)];
                rs.push_back({hkVector4(xs, y, zs), hkVector4(xs, y - 750.0f, zs)});
                rs.push_back({hkVector4(xs, y - 2.0f, zs), hkVector4(xs, y + 1000.0f, zs)});
                rs.push_back({hkVector4(xs, y, zs), hkVector4(xs, world(1, rnd.uniform(0, 256)), zs)});
            }
        }
    }
    EXPECT_GT(expectFormCastsAsByteCode(mesh, code.code, rs), 1000u);
    EXPECT_TRUE(scope.errors.reports.empty());
}

// The same mesh behind a collection of another type: its casts build each child triangle and cast
// it, as any container's are.
class MeshBehindCollection : public hkpShapeCollection {
public:
    explicit MeshBehindCollection(const hkpMeshShape& mesh) : hkpShapeCollection(HK_SHAPE_COLLECTION), m_mesh(mesh) {}
    hkpShapeKey getFirstKey() const override { return m_mesh.getFirstKey(); }
    hkpShapeKey getNextKey(hkpShapeKey key) const override { return m_mesh.getNextKey(key); }
    const hkpShape* getChildShape(hkpShapeKey key, void* buffer) const override
    {
        return m_mesh.getChildShape(key, buffer);
    }

private:
    const hkpMeshShape& m_mesh;
};

// Every hit a collector is given, as words: the body's key, shape (its kind, corners, radius and
// welding), motion and parent, the fraction and the normal's four lanes.
struct BodyHitCollector : hkpRayHitCollector {
    std::vector<uint32_t> words;
    bool shorten = false;
    void addRayHit(const hkpCdBody& body, const hkpShapeRayCastOutput& hit) override
    {
        const auto* tri = static_cast<const hkpTriangleShape*>(body.m_shape);
        words.insert(words.end(), {body.m_shapeKey, uint32_t(tri->getType()), bitsOf(tri->getRadius()),
                                   uint32_t(tri->m_weldingInfo), uint32_t(body.m_motion != nullptr),
                                   uint32_t(body.m_parent != nullptr), bitsOf(hit.m_hitFraction)});
        for (int k = 0; k < 3; ++k) {
            for (int j = 0; j < 4; ++j) {
                words.push_back(bitsOf(tri->getVertex(k).v[j]));
            }
        }
        for (int j = 0; j < 4; ++j) {
            words.push_back(bitsOf(hit.m_normal.v[j]));
        }
        if (shorten) {
            m_earlyOutHitFraction = hit.m_hitFraction;
        }
    }
};

// A cast into a plain mesh without a ray filter casts its triangles from their corners (no
// triangle shape built unless one is hit): the same hit (fraction and normal to the bit), the
// same key path and the same output otherwise as casting the triangles the mesh builds, and into
// a collector (every hit, or shortening the ray at each; the parent body without a motion, or
// turned) the same hits in the same order, each in the same body, over meshes of 32-bit and
// 16-bit indices, two subparts, scaling and alternate triangles flipped, with slanted rays, rays
// straight down, rays along the grid's lines and rays from below, from a fresh output and from
// one already holding a nearer or a farther hit.
TEST(MoppRayTree, MeshTrianglesCastFromTheirCornersAsTheirShapes)
{
    MoppScope scope;
    shape_test::Random rnd(53);
    shape_test::TriangleGrid near(24, 7), far(24, 9, 24.0f);
    struct MeshCase {
        const char* name;
        bool sixteenBit;
        int flip;
        hkVector4 scaling;
    };
    const MeshCase cases[] = {
        {"32-bit indices", false, 0, hkVector4(1, 1, 1)},
        {"16-bit indices, flipped, scaled", true, 1, hkVector4(1.5f, 0.75f, 2.0f)},
    };
    for (const MeshCase& c : cases) {
        SCOPED_TRACE(c.name);
        hkpMeshShape mesh(0.0f, 12);
        for (const shape_test::TriangleGrid* g : {&near, &far}) {
            hkpMeshShapeSubpart part = g->subpart(c.sixteenBit);
            part.m_flipAlternateTriangles = c.flip;
            mesh.addSubpart(part);
        }
        mesh.setScaling(c.scaling);
        CodeRef code(hkpBuildMoppCode(mesh));
        ASSERT_NE(code.code, nullptr);
        const MeshBehindCollection behind(mesh);
        const float sx = c.scaling.v[0], sy = c.scaling.v[1], sz = c.scaling.v[2];
        int hits = 0;
        size_t collectorHits = 0;
        hkRotation turn; // a quarter turn about y, then a slight tilt
        turn.setCols(hkVector4(0.0f, 0.1f, -1.0f), hkVector4(0.0f, 0.995f, 0.1f), hkVector4(1.0f, 0.0f, 0.0f));
        for (int i = 0; i < 1200; ++i) {
            const float x0 = rnd.uniform(-2, 50), y0 = rnd.uniform(1.5f, 6), z0 = rnd.uniform(-2, 26);
            const float dx = rnd.uniform(-8, 8), y1 = rnd.uniform(-6, -0.5f), dz = rnd.uniform(-8, 8);
            hkVector4 from(x0 * sx, y0 * sy, z0 * sz);
            hkVector4 to(from.v[0] + dx * sx, y1 * sy, from.v[2] + dz * sz);
            switch (i % 4) {
            case 1: // straight down
                to.v[0] = from.v[0];
                to.v[2] = from.v[2];
                break;
            case 2: // along a grid line
                from.v[0] = to.v[0] = float(rnd.integer(0, 48)) * sx;
                break;
            case 3: // from below
                std::swap(from, to);
                break;
            default: break;
            }
            const float start = i % 5 == 0 ? rnd.uniform(0.2f, 0.9f) : 1.0f;
            hkpShapeRayCastOutput outs[2];
            bool hit[2];
            const hkpShapeContainer* containers[2] = {&mesh, &behind};
            for (int k = 0; k < 2; ++k) {
                std::memset(static_cast<void*>(&outs[k]), 0xA5, sizeof(outs[k]));
                outs[k].reset(start);
                outs[k].m_shapeKeyIndex = 1;
                hkpMoppLongRayVirtualMachine machine;
                hit[k] = machine.castRay(containers[k], code.code, shape_test::ray(from, to), outs[k]);
            }
            SCOPED_TRACE(testing::Message() << "ray " << i);
            EXPECT_EQ(hit[0], hit[1]);
            EXPECT_EQ(std::memcmp(&outs[0], &outs[1], sizeof(outs[0])), 0);
            hits += hit[0] ? 1 : 0;
            BodyHitCollector collectors[2];
            for (int k = 0; k < 2; ++k) {
                const hkpShape* parent = k == 0 ? static_cast<const hkpShape*>(&mesh) : &behind;
                hkpCdBody body(parent, i % 3 == 0 ? &turn : nullptr);
                collectors[k].shorten = i % 2 == 0;
                collectors[k].m_earlyOutHitFraction = start;
                hkpMoppLongRayVirtualMachine machine;
                machine.castRayWithCollector(containers[k], code.code, shape_test::ray(from, to), body, collectors[k]);
            }
            EXPECT_EQ(collectors[0].words, collectors[1].words);
            EXPECT_EQ(bitsOf(collectors[0].m_earlyOutHitFraction), bitsOf(collectors[1].m_earlyOutHitFraction));
            collectorHits += collectors[0].words.size() / 23;
        }
        EXPECT_GT(hits, 600);
        EXPECT_GT(collectorHits, 900u);
    }
    EXPECT_TRUE(scope.errors.reports.empty());
}

// The closest casts' results over a grid mesh like a track's ground, as recorded: every child
// reached and the hit (key path, fraction and normal to the bit) of slanted rays, rays straight
// down and rays from below, cast into an output (with and without a ray filter, from a fresh
// output and from one holding a hit) and into a collector that shortens the ray at every hit,
// folded into one FNV-1a hash.
TEST(MoppRayTree, ClosestCastsGiveTheirRecordedResults)
{
    MoppScope scope;
    shape_test::Random rnd(59);
    shape_test::TriangleGrid grid(40, 23);
    hkpMeshShape mesh(0.0f, 12);
    mesh.addSubpart(grid.subpart());
    CodeRef code(hkpBuildMoppCode(mesh));
    ASSERT_NE(code.code, nullptr);
    std::vector<std::pair<hkVector4, hkVector4>> rs;
    rays(rnd, code.code, 6000, rs);
    for (int i = 0; i < 24000; ++i) {
        const float x = rnd.uniform(-1, 41), z = rnd.uniform(-1, 41), y = rnd.uniform(1.2f, 12.0f);
        const float dx = rnd.uniform(-16, 16), dz = rnd.uniform(-16, 16), y1 = rnd.uniform(-12.0f, -0.2f);
        switch (i % 3) {
        case 0: rs.push_back({hkVector4(x, y, z), hkVector4(x + dx, y1, z + dz)}); break;
        case 1: rs.push_back({hkVector4(x, y, z), hkVector4(x, y1, z)}); break;
        default: rs.push_back({hkVector4(x + dx, y1, z + dz), hkVector4(x, y, z)}); break;
        }
    }
    uint64_t hash = 0xcbf29ce484222325ull;
    auto fold = [&hash](uint32_t w) {
        for (int b = 0; b < 4; ++b) {
            hash = (hash ^ ((w >> (8 * b)) & 0xFFu)) * 0x100000001b3ull;
        }
    };
    size_t hits = 0;
    for (size_t i = 0; i < rs.size(); ++i) {
        for (const Cast kind : {CLOSEST_COLLECTOR, CLOSEST_OUTPUT}) {
            const Trace t = cast(mesh, code.code, rs[i].first, rs[i].second, kind);
            fold(uint32_t(t.reached.size()));
            for (const uint32_t w : t.reached) {
                fold(w);
            }
            for (const uint32_t w : t.hits) {
                fold(w);
            }
        }
        for (const float start : {1.0f, 0.5f}) {
            hkpShapeRayCastOutput out;
            out.reset(start);
            hkpMoppLongRayVirtualMachine machine;
            const bool hit = machine.castRay(&mesh, code.code, shape_test::ray(rs[i].first, rs[i].second), out);
            for (const uint32_t w : {uint32_t(hit), out.m_shapeKeys[0], bitsOf(out.m_hitFraction), bitsOf(out.m_normal.v[0]),
                                     bitsOf(out.m_normal.v[1]), bitsOf(out.m_normal.v[2])}) {
                fold(w);
            }
            hits += hit ? 1 : 0;
        }
    }
    EXPECT_GT(hits, 25000u);
    EXPECT_EQ(hash, 0xf34128000ca09f77ull);
    EXPECT_TRUE(scope.errors.reports.empty());
}

} // namespace ray_tree_test
