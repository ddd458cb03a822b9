/*
 * Builds vinyl chunks and tables in memory with the writers, loads them through the game's readers
 * and checks what the lookups return, then exercises the transforms that place a vinyl. Packs are
 * registered under a key by loading and stay findable until the same chunk is unloaded, so tests
 * unload what they load. The packs and the part table are reached through free functions and so
 * share state between tests, whereas the placement table is a local object. Damaged input is built
 * by hand from raw chunks, because a case needs sizes and counts that contradict each other.
 */
#include "game/core/chunk/bChunk.h"
#include "game/render/cars/vinyl/VinylData.h"

#include "formats/ChunkWriter.h"
#include "formats/VinylWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace vinyl_data_test {

using namespace VinylSystem;

// The first shape carries a fill and the further effects, with mostly different numbers so that a
// field read from the wrong place shows up. The second has only a path, to prove that absent parts
// stay absent.
nrtools::VinylPackDesc SamplePack(uint32_t key)
{
    nrtools::VinylPackDesc d;
    d.key = key;
    d.aspect = 0.5f;
    nrtools::VinylShapeDesc s;
    nrtools::AddVinylRectanglePath(s, 0.1f, 0.2f, 0.9f, 0.8f);
    s.fill = 0xFF102030u;
    s.outline = nrtools::VinylOutlineDesc{0x80405060u, 0.25f, 1};
    s.shadow = nrtools::VinylShadowDesc{0x11223344u, 0.5f, -0.5f, 2.0f};
    s.edgeBand = nrtools::VinylEdgeBandDesc{0x55667788u, 1, 0.1f, 0.3f};
    s.offsetEdgeBand = nrtools::VinylOffsetEdgeBandDesc{0x99AABBCCu, 0.1f, 0.2f, 0.3f, 0.4f};
    // These two colours are each other with red and blue exchanged, so a missing exchange would
    // look like swapped gradient ends.
    s.gradient = nrtools::VinylGradientDesc{45.0f, 0xFF0000FFu, 0xFFFF0000u, 0.1f, 0.9f, 0.2f, 0.8f, 0.05f, -0.05f};
    d.shapes.push_back(s);
    nrtools::VinylShapeDesc t;
    nrtools::AddVinylRectanglePath(t, 0.0f, 0.0f, 0.5f, 0.5f);
    d.shapes.push_back(t);
    return d;
}

TEST(VinylData, PacksRoundTripThroughTheWriter)
{
    const nrtools::VinylPackDesc desc = SamplePack(0x1234);
    // Loading rewrites this buffer, and the unload is given the same chunk, so the vector must
    // stay alive and unmoved until then.
    std::vector<uint8_t> bytes = nrtools::VinylPackChunk(desc);
    ASSERT_TRUE(LoadVinylPack(bChunk::At(bytes.data())));
    const VinylPack* p = FindVinylPack(0x1234);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->aspect, 0.5f);
    ASSERT_EQ(p->ShapeCount(), 2);
    const Shape& s = p->shapes[0];
    ASSERT_EQ(s.pathCount, 1u);
    ASSERT_EQ(s.pointCount, desc.shapes[0].points.size());
    for (uint32_t i = 0; i < s.pointCount; ++i) {
        // Coordinates are compared exactly, without a tolerance: they must come through the file
        // unchanged.
        EXPECT_EQ(s.PointX(i), desc.shapes[0].points[i][0]);
        EXPECT_EQ(s.PointY(i), desc.shapes[0].points[i][1]);
    }
    EXPECT_EQ(s.PathSegments(0), 4);
    // Colours come back as painted (the file holds them with red and blue exchanged).
    EXPECT_TRUE(s.hasFill);
    // Red 0x10 and blue 0x30 differ on purpose. The file holds 0xFF302010, and the load has to
    // exchange them exactly once.
    EXPECT_EQ(s.fill.colour, 0xFF102030u);
    EXPECT_EQ(s.outline.colour, 0x80405060u);
    EXPECT_FLOAT_EQ(s.outline.width, 0.25f);
    EXPECT_EQ(s.outline.kind, 1u);
    EXPECT_EQ(s.shadow.colour, 0x11223344u);
    EXPECT_FLOAT_EQ(s.shadow.blurRadius, 2.0f);
    EXPECT_EQ(s.edgeBand.invert, 1u);
    EXPECT_EQ(s.offsetEdgeBand.colour, 0x99AABBCCu);
    EXPECT_FLOAT_EQ(s.offsetEdgeBand.innerFraction, 0.4f);
    EXPECT_EQ(s.gradient.startColour, 0xFF0000FFu);
    EXPECT_EQ(s.gradient.endColour, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(s.gradient.angle, 45.0f);
    EXPECT_FALSE(p->shapes[1].hasFill);
    // The stored bytes were converted in place.
    uint32_t stored = 0;
    const nrtools::VinylPackDesc again = SamplePack(0x1234);
    std::vector<uint8_t> fresh = nrtools::VinylPackChunk(again);
    // Equal sizes are required first, so that the inequality below can only come from changed
    // contents and not from a different length.
    ASSERT_EQ(fresh.size(), bytes.size());
    EXPECT_NE(fresh, bytes);
    (void)stored;
    EXPECT_TRUE(UnloadVinylPack(bChunk::At(bytes.data())));
    EXPECT_EQ(FindVinylPack(0x1234), nullptr);
    // The same memory loads again after an unload.
    std::vector<uint8_t> reload = nrtools::VinylPackChunk(desc);
    // A newly written chunk with the same key loads after the unload, and its fill reads correctly
    // again.
    ASSERT_TRUE(LoadVinylPack(bChunk::At(reload.data())));
    EXPECT_EQ(FindVinylPack(0x1234)->shapes[0].fill.colour, 0xFF102030u);
    EXPECT_TRUE(UnloadVinylPack(bChunk::At(reload.data())));
}

// Wraps whatever the body writes in one pack chunk. The body chooses the order, number and size of
// the inner chunks, which is what lets a case break the format.
std::vector<uint8_t> PackFromChunks(const std::function<void(nrtools::ChunkWriter&)>& body)
{
    nrtools::ChunkWriter w;
    w.Begin(kVinylPackChunk);
    body(w);
    w.End();
    return w.Take();
}

// A 32-byte pack header with the shape count at offset 8, the key at 16 and the aspect at 28; the
// rest stays zero. The offsets must follow the layout the loader reads.
std::vector<uint8_t> HeaderBody(uint32_t shapes, uint32_t key)
{
    std::vector<uint8_t> h(32, 0);
    std::memcpy(h.data() + 8, &shapes, 4);
    std::memcpy(h.data() + 16, &key, 4);
    const float aspect = 1.0f;
    std::memcpy(h.data() + 28, &aspect, 4);
    return h;
}

// The point count and the byte size of the point table are separate arguments so that they can
// disagree. The result starts with the shape chunk's own 8-byte header, which callers skip when
// they hand the contents to a writer that adds a header itself.
std::vector<uint8_t> ShapeChunk(uint32_t paths, uint32_t points, std::vector<uint8_t> pathBytes, uint32_t pointBytes)
{
    nrtools::ChunkWriter w;
    w.Begin(kVinylShapeChunk);
    std::vector<uint8_t> h(40, 0);
    std::memcpy(h.data(), &paths, 4);
    std::memcpy(h.data() + 8, &points, 4);
    w.Chunk(kVinylShapeHeaderChunk, h);
    w.Chunk(kVinylPathChunk, pathBytes);
    w.Chunk(kVinylPointChunk, std::vector<uint8_t>(pointBytes, 0));
    w.End();
    return w.Take();
}

TEST(VinylData, MalformedPacksAreRefused)
{
    const std::vector<uint8_t> onePath = {0, 0, 1, 0}; // first point 0, one segment: needs 4 points
    struct Case {
        const char* name;
        std::function<void(nrtools::ChunkWriter&)> body;
    } cases[] = {
        {"table before header",
         [&](nrtools::ChunkWriter& w) {
             w.Chunk(kVinylShapeTableChunk, std::vector<uint8_t>(4, 0));
             w.Chunk(kVinylPackHeaderChunk, HeaderBody(1, 7));
         }},
        {"second table",
         [&](nrtools::ChunkWriter& w) {
             w.Chunk(kVinylPackHeaderChunk, HeaderBody(1, 7));
             w.Chunk(kVinylShapeTableChunk, std::vector<uint8_t>(4, 0));
             w.Chunk(kVinylShapeTableChunk, std::vector<uint8_t>(4, 0));
         }},
        {"count mismatch",
         [&](nrtools::ChunkWriter& w) {
             // Header and table agree on two shapes, at 4 bytes a slot, but only one shape chunk
             // follows.
             w.Chunk(kVinylPackHeaderChunk, HeaderBody(2, 7));
             w.Chunk(kVinylShapeTableChunk, std::vector<uint8_t>(8, 0));
             const auto s = ShapeChunk(1, 4, onePath, 16);
             w.Chunk(kVinylShapeChunk, std::vector<uint8_t>(s.begin() + 8, s.end()));
         }},
        {"more shapes than slots",
         [&](nrtools::ChunkWriter& w) {
             w.Chunk(kVinylPackHeaderChunk, HeaderBody(1, 7));
             w.Chunk(kVinylShapeTableChunk, std::vector<uint8_t>(4, 0));
             const auto s = ShapeChunk(1, 4, onePath, 16);
             w.Chunk(kVinylShapeChunk, std::vector<uint8_t>(s.begin() + 8, s.end()));
             // The single slot is already taken by the first shape, so this second one has nowhere
             // to go.
             w.Chunk(kVinylShapeChunk, std::vector<uint8_t>(s.begin() + 8, s.end()));
         }},
        {"a path past its points",
         [&](nrtools::ChunkWriter& w) {
             w.Chunk(kVinylPackHeaderChunk, HeaderBody(1, 7));
             w.Chunk(kVinylShapeTableChunk, std::vector<uint8_t>(4, 0));
             // Three points of 4 bytes make 12, so the table size matches its count. What remains
             // wrong is the path, whose one segment needs a fourth point.
             const auto s = ShapeChunk(1, 3, onePath, 12);
             w.Chunk(kVinylShapeChunk, std::vector<uint8_t>(s.begin() + 8, s.end()));
         }},
        {"point table size against its count",
         [&](nrtools::ChunkWriter& w) {
             w.Chunk(kVinylPackHeaderChunk, HeaderBody(1, 7));
             w.Chunk(kVinylShapeTableChunk, std::vector<uint8_t>(4, 0));
             // Here the count satisfies the path, but 4 points need 16 bytes and only 12 are
             // present.
             const auto s = ShapeChunk(1, 4, onePath, 12);
             w.Chunk(kVinylShapeChunk, std::vector<uint8_t>(s.begin() + 8, s.end()));
         }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = PackFromChunks(c.body);
        EXPECT_FALSE(LoadVinylPack(bChunk::At(bytes.data()))) << c.name;
        // The buffer is gone after each pass and no unload follows a refused load, so the loader
        // must leave nothing registered under the key.
        EXPECT_EQ(FindVinylPack(7), nullptr) << c.name;
    }
    // The well-formed one loads.
    std::vector<uint8_t> good = PackFromChunks([&](nrtools::ChunkWriter& w) {
        w.Chunk(kVinylPackHeaderChunk, HeaderBody(1, 7));
        w.Chunk(kVinylShapeTableChunk, std::vector<uint8_t>(4, 0));
        const auto s = ShapeChunk(1, 4, onePath, 16);
        w.Chunk(kVinylShapeChunk, std::vector<uint8_t>(s.begin() + 8, s.end()));
    });
    // Loading under the same key 7 also shows that the refusals above left nothing behind that
    // blocks it.
    EXPECT_TRUE(LoadVinylPack(bChunk::At(good.data())));
    EXPECT_TRUE(UnloadVinylPack(bChunk::At(good.data())));
}

// Ranges are a first index and an end index that is not included: zone 10 covers order entries 0
// and 1, and car 200, with 2 to 2, has no zones or slots. Rectangles and choices are reached
// through their order lists, so changing one array means checking the indices in the others.
nrtools::VinylPlacementDesc SamplePlacement()
{
    nrtools::VinylPlacementDesc t;
    t.cars = {{100, 0, 2, 0, 2, 0.9f, 1.1f}, {200, 2, 2, 2, 2, 1.0f, 1.0f}};
    t.zones = {{10, 0, 2}, {20, 2, 3}};
    t.rects = {{1, 0.5f, 0.5f, 0.4f, 0.2f, 0.0f}, {3, 0.2f, 0.3f, 0.1f, 0.1f, 1.0f}, {5, 0.7f, 0.7f, 0.3f, 0.3f, 0.5f}};
    t.rectOrder = {1, 0, 2};
    t.slots = {{1000, 10, 42, 0, 2}, {2000, 20, 0, 2, 3}};
    t.choices = {{3, 7}, {1, 8}, {5, 9}};
    t.choiceOrder = {0, 1, 2};
    return t;
}

TEST(VinylData, PlacementTablesAnswerTheirLookups)
{
    std::vector<uint8_t> body = nrtools::VinylPlacementBody(SamplePlacement());
    PlacementTable table;
    ASSERT_TRUE(table.Load(body.data(), body.size(), kPlacementTableChunk));
    ASSERT_TRUE(table.IsLoaded());
    float sx = 0, sy = 0;
    EXPECT_TRUE(table.GetCarScale(100, &sx, &sy));
    EXPECT_FLOAT_EQ(sx, 0.9f);
    EXPECT_FLOAT_EQ(sy, 1.1f);
    EXPECT_FALSE(table.GetCarScale(150, &sx, &sy));
    // The failed lookup still writes its output: the scale was 0.9 from the car before and is now
    // the neutral 1.
    EXPECT_EQ(sx, 1.0f);
    EXPECT_EQ(table.GetZoneRectCount(100, 10), 2u);
    EXPECT_EQ(table.GetZoneRectCount(100, 99), 0u);
    uint32_t id = 0, value = 0;
    PlacementRect r;
    ASSERT_TRUE(table.GetZoneRect(100, 10, 0, &id, &r)); // display order: rectangles[order[0]] = rectangles[1]
    EXPECT_EQ(id, 3u);
    // A slot with a default value: choice 0 is the default placement, choice 1 the first listed.
    ASSERT_TRUE(table.GetSlotRect(100, 1000, 0, &id, &value, &r));
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(value, 42u);
    EXPECT_EQ(r.width, 1.0f);
    EXPECT_EQ(r.centreX, 0.0f);
    ASSERT_TRUE(table.GetSlotRect(100, 1000, 1, &id, &value, &r));
    // Choice 0 was the default, so choice 1 is the first listed entry, {3, 7}: the rectangle whose
    // id is 3, not the one at index 3, with the value 7.
    EXPECT_EQ(id, 3u);
    EXPECT_EQ(value, 7u);
    EXPECT_FLOAT_EQ(r.centreX, 0.2f);
    // This slot's default is 0, which means none, so choice 0 is already the listed entry {5, 9}
    // and choice 1 does not exist.
    ASSERT_TRUE(table.GetSlotRect(100, 2000, 0, &id, &value, &r));
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(value, 9u);
    EXPECT_FALSE(table.GetSlotRect(100, 2000, 1, &id, &value, &r));
    EXPECT_FALSE(table.GetSlotRect(200, 1000, 0, &id, &value, &r));

    // Another id is refused; a wrong magic keeps the table; a wrong size clears it.
    EXPECT_FALSE(table.Load(body.data(), body.size(), 0x3CE11));
    nrtools::VinylPlacementDesc bad = SamplePlacement();
    bad.magic = 0x12345678;
    std::vector<uint8_t> wrongMagic = nrtools::VinylPlacementBody(bad);
    // The result says that the chunk id was the table's own, not that the contents were accepted;
    // IsLoaded tells that. The old tables still answer after this call.
    EXPECT_TRUE(table.Load(wrongMagic.data(), wrongMagic.size(), kPlacementTableChunk));
    EXPECT_EQ(table.GetZoneRectCount(100, 10), 2u);
    EXPECT_TRUE(table.Load(body.data(), body.size() - 4, kPlacementTableChunk));
    EXPECT_FALSE(table.IsLoaded());
    EXPECT_FALSE(table.GetCarScale(100, &sx, &sy));
    // An index past its array clears it too.
    nrtools::VinylPlacementDesc outOfRange = SamplePlacement();
    // Only three order entries exist, so an end of 9 runs past them. The table is already empty
    // here, and the bad body must not fill it.
    outOfRange.zones[1].endRect = 9;
    std::vector<uint8_t> oob = nrtools::VinylPlacementBody(outOfRange);
    EXPECT_TRUE(table.Load(oob.data(), oob.size(), kPlacementTableChunk));
    EXPECT_FALSE(table.IsLoaded());
    outOfRange = SamplePlacement();
    // With three choices the valid indices are 0 to 2, so 3 is the first one outside. The
    // description is made afresh above so that this is its only error.
    outOfRange.choiceOrder[0] = 3;
    oob = nrtools::VinylPlacementBody(outOfRange);
    EXPECT_TRUE(table.Load(oob.data(), oob.size(), kPlacementTableChunk));
    EXPECT_FALSE(table.IsLoaded());
}

TEST(VinylData, VinylPartTableGivesAspects)
{
    std::vector<uint8_t> body = nrtools::VinylPartTableBody({{30, 2.0f}, {10, 0.5f}, {20, 1.5f}});
    ASSERT_TRUE(LoadVinylPartTable(body.data(), body.size()));
    EXPECT_FLOAT_EQ(FindVinylAspect(10), 0.5f);
    EXPECT_FLOAT_EQ(FindVinylAspect(30), 2.0f);
    EXPECT_FLOAT_EQ(FindVinylAspect(25), 1.0f);
    // The entries were given as 30, 10, 20 but are indexed in key order, so index 1 is 20. An
    // index past the end gives key 0, and an unknown key has the aspect 1.
    EXPECT_EQ(VinylPartKeyAt(1), 20u);
    EXPECT_EQ(VinylPartKeyAt(3), 0u);
    UnloadVinylPartTable();
    EXPECT_FLOAT_EQ(FindVinylAspect(10), 1.0f);
}

TEST(VinylData, PackingTheIdentityAndBack)
{
    const VinylSystem::PackedTransform p = VinylSystem::PackedTransform::Pack(Transform::Identity());
    EXPECT_EQ(p.centreX, 0);
    EXPECT_EQ(p.centreY, 0);
    EXPECT_EQ(p.rotation, 0);
    // A scale byte of 255 stands for a scale of 1, and a centre of 0 for a vinyl that is not
    // shifted.
    EXPECT_EQ(p.scaleX, 255);
    EXPECT_EQ(p.scaleY, 255);
    EXPECT_EQ(p.Skew(), 0);
    // Unpack may rewrite zero scale bytes in the object it is called on, so it works on a copy and
    // not on the const original.
    VinylSystem::PackedTransform q = p;
    const Transform t = q.Unpack();
    EXPECT_NEAR(t.a, 1.0f, 1e-3f);
    EXPECT_NEAR(t.d, 1.0f, 1e-3f);
    EXPECT_NEAR(t.b, 0.0f, 1e-3f);
    EXPECT_NEAR(t.c, 0.0f, 1e-3f);
    EXPECT_NEAR(t.tx, 0.0f, 1e-3f);
    EXPECT_NEAR(t.ty, 0.0f, 1e-3f);
    uint8_t bytes[8];
    p.ToBytes(bytes);
    EXPECT_EQ(VinylSystem::PackedTransform::FromBytes(bytes).scaleX, 255);
}

TEST(VinylData, PackedTransformEditing)
{
    VinylSystem::PackedTransform p;
    p.rotation = 255;
    // Rotation is one byte for a full turn, so stepping past 255 wraps to 0. The skew wraps as
    // well, but in 7 bits: one below 0 is 127.
    p.Rotate(1);
    EXPECT_EQ(p.rotation, 0);
    p.SkewBy(-1);
    EXPECT_EQ(p.Skew(), 127);
    p.SetSkew(0);
    // Positions clamp instead of wrapping: -2000 stops at -512, the low end of a signed 10-bit
    // range, and 2000 stops at 511.
    p.MoveX(-2000);
    EXPECT_EQ(p.centreX, -512);
    p.MoveY(2000);
    EXPECT_EQ(p.centreY, 511);
    // Zero scale bytes read as 255 and are rewritten.
    VinylSystem::PackedTransform z;
    z.scaleX = z.scaleY = 0;
    const Transform t = z.Unpack();
    EXPECT_NEAR(t.a, 1.0f, 1e-3f);
    EXPECT_EQ(z.scaleX, 255);
    EXPECT_EQ(z.scaleY, 255);
    // Relative mode: byte 6 = 16 is the x scale.
    VinylSystem::PackedTransform rel;
    rel.scaleX = 128;
    // In relative mode this byte is a ratio in sixteenths of the x scale, so 16 makes both axes
    // equally long.
    rel.scaleY = 16;
    rel.skewAndMode = 1;
    const Transform tr = rel.Unpack();
    EXPECT_FLOAT_EQ(std::hypot(tr.a, tr.b), std::hypot(tr.c, tr.d));
    // Uniform scaling keeps the ratio; a turned vinyl's horizontal scaling adjusts byte 6.
    VinylSystem::PackedTransform u;
    u.scaleX = 100;
    u.scaleY = 50;
    // The first uniform step switches to relative mode: 50 / 100 x 16 = 8 becomes the stored
    // ratio. From then on only the x byte grows, here to 110, and the proportion holds.
    u.ScaleUniform(10);
    EXPECT_TRUE(u.Relative());
    EXPECT_EQ(u.scaleX, 110);
    EXPECT_EQ(u.scaleY, 8);
    VinylSystem::PackedTransform turned;
    // 64 of 256 is a quarter turn, so the horizontal direction on the car runs along the vinyl's
    // own y axis.
    turned.rotation = 64;
    turned.scaleX = 100;
    turned.scaleY = 100;
    turned.ScaleHorizontal(5);
    EXPECT_EQ(turned.scaleY, 105);
    EXPECT_EQ(turned.scaleX, 100);
    turned.ScaleVertical(-200);
    // The scale stops at 1 and not at 0, because a zero byte would read back as full size.
    EXPECT_EQ(turned.scaleX, 1);
}

TEST(VinylData, FittingKeepsTheAspectAndCentres)
{
    const PlacementRect rect{0.5f, 0.5f, 0.4f, 0.2f, 0.0f};
    // The art becomes 0.2 by 0.2 and the spare width is split evenly, which puts tx at 0.5 - 0.1 =
    // 0.4.
    const Transform t = FitTransformToRect(rect, 1.0f); // square art in a wide rectangle: height-bound
    EXPECT_NEAR(t.a, 0.2f, 1e-4f);
    EXPECT_NEAR(t.d, 0.2f, 1e-4f);
    // This maps the middle of the unit square, (0.5, 0.5), which must land on the rectangle's
    // centre.
    EXPECT_NEAR(t.tx + 0.5f * (t.a + t.c), 0.5f, 1e-4f);
    EXPECT_NEAR(t.ty + 0.5f * (t.b + t.d), 0.5f, 1e-4f);
    const Transform s = t.ScaledForCar(0.5f, 2.0f);
    EXPECT_NEAR(s.a, 0.1f, 1e-4f);
    EXPECT_NEAR(s.d, 0.4f, 1e-4f);
    // The offset scales about 0.5 and not about 0: 0.4 x 0.5 + 0.25 = 0.45, and with the new width
    // of 0.1 the centre stays at 0.5.
    EXPECT_NEAR(s.tx, t.tx * 0.5f + 0.25f, 1e-5f);
}

} // namespace vinyl_data_test
