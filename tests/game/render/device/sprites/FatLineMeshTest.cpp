#include "game/render/device/sprites/FatLineMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using FLP = FatLineMesh::Point;

// Keeps every 4-vertex group the mesh emits.
class FatLineRecorder final : public FatLineMesh::IRenderer {
public:
    void BeginClip(eTextureInfo*, eTextureInfo*, const float*) override {}
    void EndClip() override {}
    void BeginLines(int32_t) override {}
    void EndLines() override {}
    void DrawStrip(const FatLineMesh::Vertex* v, int32_t count, eTextureInfo*, eTextureInfo*, bool) override
    {
        groups.emplace_back(v, v + count);
    }
    std::vector<std::vector<FatLineMesh::Vertex>> groups;
};

bool FatLineHasPoint(const FatLineMesh& mesh, float x, float y, float tolerance = 1e-4f)
{
    for (const FLP& p : mesh.Points())
        if (std::fabs(p.x - x) <= tolerance && std::fabs(p.y - y) <= tolerance)
            return true;
    return false;
}

void FatLineAdd(FatLineMesh& mesh, std::initializer_list<FLP> points)
{
    std::vector<FLP> v(points);
    mesh.AddPolyline(v.data(), uint32_t(v.size()));
}

} // namespace

TEST(FatLineMesh, PackPointsMapsTheBoundingBoxOntoSixteenBits)
{
    struct Case {
        FLP a, b;
        uint16_t expected[4];
    };
    const Case cases[] = {
        {{0, 0}, {10, 5}, {0, 0, 65535, 65535}},
        {{0, 0}, {10, 0}, {0, 0, 65535, 0}},      // flat in y: factor 0, every y packs to 0
        {{-4, 2}, {-2, 3}, {0, 0, 65535, 65535}}, // relative to the minimum
    };
    for (const Case& c : cases) {
        FatLineMesh mesh;
        FatLineAdd(mesh, {c.a, c.b});
        mesh.PackPoints();
        ASSERT_EQ(mesh.PackedPoints().size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(mesh.PackedPoints()[size_t(i)], c.expected[i]) << i;
        EXPECT_FLOAT_EQ(mesh.Origin().x, std::min(c.a.x, c.b.x));
    }
}

TEST(FatLineMesh, TwoStripsSharingOnlyAnEndPointBecomeOneStrip)
{
    struct Case {
        const char* name;
        std::vector<FLP> a, b;
    };
    const Case cases[] = {
        {"end to start", {{0, 0}, {1, 0}, {2, 0}}, {{2, 0}, {2, 1}, {2, 2}}},
        {"end to end", {{0, 0}, {1, 0}, {2, 0}}, {{2, 2}, {2, 1}, {2, 0}}},
        {"start to start", {{2, 0}, {1, 0}, {0, 0}}, {{2, 0}, {2, 1}, {2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FatLineMesh mesh;
        mesh.AddPolyline(c.a.data(), uint32_t(c.a.size()));
        mesh.AddPolyline(c.b.data(), uint32_t(c.b.size()));
        ASSERT_TRUE(mesh.Build(0.25f));
        ASSERT_EQ(mesh.Lines().size(), 1u);
        EXPECT_EQ(mesh.Lines()[0].size(), 5u);
        // The shared point is now a corner of the strip: it gets a miter and one join.
        EXPECT_EQ(mesh.Joins().size(), 1u);
        // Only the two free ends get fans (one flat triangle each).
        EXPECT_EQ(mesh.FanTriangleCount(), 2u);
    }
}

TEST(FatLineMesh, ThreeStripsAtOnePointKeepTheirEndsAndGetAFan)
{
    FatLineMesh mesh;
    FatLineAdd(mesh, {{0, 0}, {5, 0}});  // east
    FatLineAdd(mesh, {{0, 0}, {0, 5}});  // north
    FatLineAdd(mesh, {{-5, 0}, {0, 0}}); // west, ending at the junction
    ASSERT_TRUE(mesh.Build(1.0f));
    EXPECT_EQ(mesh.Lines().size(), 3u);
    // Three gaps of at most pi at the junction (two triangles each) and three free ends.
    EXPECT_EQ(mesh.FanTriangleCount(), 3u * 2u + 3u);
    // The gap between east and north is a right angle: its corner lies on the diagonal at
    // min(h / sin(pi/4), h + 5) = sqrt(2).
    EXPECT_TRUE(FatLineHasPoint(mesh, 1.0f, 1.0f));
    EXPECT_TRUE(FatLineHasPoint(mesh, -1.0f, 1.0f));
}

TEST(FatLineMesh, CrossingStripsAreSplitAtTheSharedPoint)
{
    FatLineMesh mesh;
    FatLineAdd(mesh, {{-1, 0}, {0, 0}, {1, 0}});
    FatLineAdd(mesh, {{0, -1}, {0, 0}, {0, 1}});
    ASSERT_TRUE(mesh.Build(0.1f));
    EXPECT_EQ(mesh.Lines().size(), 4u);
    // Identical coordinates share one index: every line has the centre as an end.
    uint16_t centre = mesh.Lines()[0].front() == mesh.Lines()[1].front() ? mesh.Lines()[0].front()
                                                                          : mesh.Lines()[0].back();
    for (const auto& line : mesh.Lines())
        EXPECT_TRUE(line.front() == centre || line.back() == centre);
    EXPECT_TRUE(mesh.Joins().empty());
}

TEST(FatLineMesh, FreeEndsAreClosedByThePerpendicularCorners)
{
    FatLineMesh mesh;
    FatLineAdd(mesh, {{0, 0}, {5, 0}, {10, 0}});
    ASSERT_TRUE(mesh.Build(1.0f));
    EXPECT_EQ(mesh.FanTriangleCount(), 2u);
    EXPECT_TRUE(FatLineHasPoint(mesh, 0.0f, 1.0f));
    EXPECT_TRUE(FatLineHasPoint(mesh, 0.0f, -1.0f));
    // A straight strip: no miter and no join, offsets of equal length on both sides; the offsets
    // of the middle point are shared by both segments (3 centre points + 6 offsets).
    EXPECT_TRUE(mesh.Joins().empty());
    EXPECT_EQ(mesh.Points().size(), 9u);
    EXPECT_TRUE(FatLineHasPoint(mesh, 5.0f, 1.0f));
    EXPECT_TRUE(FatLineHasPoint(mesh, 5.0f, -1.0f));
    // Centre points are the inner vertices.
    uint32_t inner = 0;
    for (uint8_t f : mesh.PointFlags())
        inner += f & FatLineMesh::kInnerVertex;
    EXPECT_EQ(inner, 3u);
}

TEST(FatLineMesh, ATurnGetsAMiterInsideAndARightAngleJoinOutside)
{
    FatLineMesh mesh;
    FatLineAdd(mesh, {{0, 0}, {10, 0}, {10, 10}}); // a left turn at (10, 0)
    ASSERT_TRUE(mesh.Build(1.0f));
    EXPECT_TRUE(FatLineHasPoint(mesh, 9.0f, 1.0f)); // the miter: h / cos(45 degrees) along the bisector
    ASSERT_EQ(mesh.Joins().size(), 1u);
    const FatLineMesh::Join j = mesh.Joins()[0];
    const FLP a = mesh.Points()[j.a], b = mesh.Points()[j.b], c = mesh.Points()[j.c];
    EXPECT_FLOAT_EQ(a.x, 10.0f);
    EXPECT_FLOAT_EQ(b.y, -1.0f); // the incoming segment's right offset
    EXPECT_FLOAT_EQ(c.x, 11.0f); // the outgoing segment's right offset
    EXPECT_EQ(FatLineMesh::JoinSegments(a, b, c), 2u);
    FatLineRecorder rec;
    mesh.DrawJoins(rec);
    ASSERT_EQ(rec.groups.size(), 1u); // two segments: one group around the corner
    EXPECT_EQ(rec.groups[0][0].flags, FatLineMesh::kInnerVertex);
    EXPECT_EQ(rec.groups[0][2].flags, 0u);
}

TEST(FatLineMesh, CurvesSubdivideOnlyWhenTheyBend)
{
    FatLineMesh straight;
    straight.AddCurve({0, 0}, {3, 0}, {6, 0}, {10, 0}, 0.01f);
    EXPECT_EQ(straight.Points().size(), 2u);
    FatLineMesh bent;
    bent.AddCurve({0, 0}, {0, 10}, {10, 10}, {10, 0}, 0.01f);
    EXPECT_GT(bent.Points().size(), 4u);
    FatLineMesh again;
    again.AddCurve({0, 0}, {0, 10}, {10, 10}, {10, 0}, 0.01f);
    EXPECT_EQ(again.Points().size(), bent.Points().size());
}

TEST(FatLineMesh, BuildRefusesMeshesItCannotIndex)
{
    FatLineMesh empty(false);
    FatLineAdd(empty, {{0, 0}, {1, 0}});
    EXPECT_FALSE(empty.Build(1.0f));
    for (float h : {0.0f, -1.0f, NAN}) {
        FatLineMesh mesh;
        FatLineAdd(mesh, {{0, 0}, {1, 0}});
        EXPECT_FALSE(mesh.Build(h));
    }
    FatLineMesh big;
    std::vector<FLP> many(70000);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = {float(i), float(i % 7)};
    big.AddPolyline(many.data(), uint32_t(many.size()));
    EXPECT_FALSE(big.Build(0.5f));
    EXPECT_FALSE(big.Built());
    // After a build further polylines do nothing.
    FatLineMesh built;
    FatLineAdd(built, {{0, 0}, {1, 0}});
    ASSERT_TRUE(built.Build(0.5f));
    const size_t points = built.Points().size();
    FatLineAdd(built, {{5, 5}, {6, 6}});
    EXPECT_EQ(built.Points().size(), points);
}

TEST(FatLineMesh, StylesCountChangesOnlyWhenAValueChanges)
{
    FatLineStyles::Clear();
    FatLineStyle red;
    red.outer[0] = 1, red.outer[1] = 0, red.outer[2] = 0, red.outer[3] = 1;
    red.inner[0] = 0, red.inner[1] = 0, red.inner[2] = 1, red.inner[3] = 0.5f;
    red.alphaPercent = 50;
    red.widthPercent = 200;
    red.offsetX = 3;
    FatLineStyles::Register(0x1111, red);
    FatLineMesh mesh;
    mesh.SetDepth(2.0f);
    ASSERT_TRUE(mesh.ApplyStyle(0x1111));
    const uint32_t changes = mesh.Style().changes;
    EXPECT_GT(changes, 0u);
    EXPECT_EQ(mesh.Style().outerColour, 0xFF0000FFu);
    EXPECT_EQ(mesh.Style().innerColour, 0x0000FF7Fu);
    EXPECT_FLOAT_EQ(mesh.Style().alpha, 0.5f);
    EXPECT_FLOAT_EQ(mesh.Style().recipDepthWidth, 0.25f); // 1 / (200 x 2 x 0.01)
    ASSERT_TRUE(mesh.ApplyStyle(0x1111));
    EXPECT_EQ(mesh.Style().changes, changes);
    EXPECT_FALSE(mesh.ApplyStyle(0x2222));

    // By name: the sub-styles first, a copy stacked after each, then the style itself.
    FatLineStyle outline;
    outline.offsetY = 7;
    FatLineStyles::Register(0x3333, outline);
    FatLineStyle named = red;
    named.subStyles = {0x3333, 0x1111, 0x3333, 0x1111, 0x3333};
    FatLineStyles::Register(FatLineStyles::KeyOf("route"), named);
    ASSERT_TRUE(mesh.ApplyStyleByName("route"));
    EXPECT_EQ(mesh.StackedStyles().size(), 4u);
    EXPECT_FLOAT_EQ(mesh.StackedStyles()[0].offsetY, 7.0f);
    EXPECT_FLOAT_EQ(mesh.Style().offsetY, 0.0f);
    FatLineStyles::Clear();
}

TEST(FatLineMesh, DrawnVerticesCarryTheStyleAndAreCulled)
{
    FatLineStyles::Clear();
    FatLineStyle style;
    style.alphaPercent = 25;
    style.offsetX = 100;
    style.inner[0] = 10 / 255.0f, style.inner[1] = 20 / 255.0f, style.inner[2] = 30 / 255.0f, style.inner[3] = 1;
    FatLineStyles::Register(0x77, style);
    FatLineMesh mesh;
    FatLineAdd(mesh, {{0, 0}, {10, 0}});
    ASSERT_TRUE(mesh.Build(1.0f));
    ASSERT_TRUE(mesh.ApplyStyle(0x77));
    FatLineRecorder rec;
    mesh.DrawStrips(rec);
    // One segment (two half quads) and the two flat end fans.
    EXPECT_EQ(rec.groups.size(), 4u);
    bool sawInner = false;
    for (const auto& g : rec.groups) {
        ASSERT_EQ(g.size(), 4u);
        for (const FatLineMesh::Vertex& v : g) {
            EXPECT_GE(v.x, 100.0f - 1e-3f);
            EXPECT_FLOAT_EQ(v.w, 0.75f);
            if (v.flags & FatLineMesh::kInnerVertex) {
                sawInner = true;
                EXPECT_FLOAT_EQ(v.z, 1.0f); // depth x 1 / (100% x depth x 0.01)
                EXPECT_EQ(v.colour[3], 10);  // red in the top byte of the packed colour
                EXPECT_EQ(v.colour[2], 20);
            } else {
                EXPECT_EQ(v.z, 0.0f);
            }
        }
    }
    EXPECT_TRUE(sawInner);
    FatLineRecorder culled;
    mesh.SetCullRect(50, 50, 60, 60);
    mesh.DrawStrips(culled);
    EXPECT_TRUE(culled.groups.empty());
    FatLineStyles::Clear();
}

TEST(FatLineMesh, TheStripsCoverTheLineWidthAlongItsLength)
{
    struct Case {
        std::vector<FLP> points;
        float halfWidth;
        float area; // of the segment quads (the flat end fans add nothing)
    };
    const Case cases[] = {
        {{{0, 0}, {10, 0}}, 1.0f, 20.0f},
        {{{0, 0}, {4, 0}, {8, 0}, {12, 0}}, 0.5f, 12.0f},
        {{{0, 0}, {0, -6}}, 2.0f, 24.0f},
    };
    for (const Case& c : cases) {
        FatLineMesh mesh;
        mesh.AddPolyline(c.points.data(), uint32_t(c.points.size()));
        ASSERT_TRUE(mesh.Build(c.halfWidth));
        double area = 0.0;
        const auto& t = mesh.Triangles();
        const auto& p = mesh.Points();
        for (size_t i = 0; i + 2 < t.size(); i += 3) {
            const FLP a = p[t[i]], b = p[t[i + 1]], d = p[t[i + 2]];
            area += std::fabs(double((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x))) * 0.5;
        }
        EXPECT_NEAR(area, c.area, 1e-3);
    }
}
