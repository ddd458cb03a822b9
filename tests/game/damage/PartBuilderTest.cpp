// Damage part builder pieces: node name prefixes, MORPH names and zone numbers, zone planes with
// their mirror partners, attachment pose and limits from a node, repeated polygons and edges,
// mirrored part names and bounds widened by a box.
#include "game/damage/PartBuilder.h"

#include "game/damage/AttachPart.h"
#include "game/damage/NameKey.h"
#include "game/damage/PartTreeUpdate.h"
#include "tests/game/damage/GeometryPanels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using damagetest::Face;
using damagetest::Panel;

TEST(PartBuilder, NodePrefixTakesOneUnderscore)
{
    std::string part;
    ASSERT_TRUE(MatchNodePrefix("ATTACHMENT_RIGID_MIRROR", "ATTACHMENT", part));
    EXPECT_EQ(part, "RIGID_MIRROR");
    ASSERT_TRUE(MatchNodePrefix("ATTACHMENTMIRROR", "ATTACHMENT", part));
    EXPECT_EQ(part, "MIRROR");
    EXPECT_FALSE(MatchNodePrefix("attachment_X", "ATTACHMENT", part));
    ASSERT_TRUE(MatchNodePrefix("BODY_" + std::string(200, 'A'), "BODY", part));
    EXPECT_EQ(part.size(), kPartNameMax);
}

TEST(PartBuilder, MorphNamesGiveBaseNameAndSlot)
{
    struct Case {
        const char* name;
        bool ok;
        const char* base;
        int slot;
    } cases[] = {
        {"DOOR_LEFT_T4", true, "DOOR_LEFT", 4},
        {"HOOD_T12_A", true, "HOOD", 12},
        {"FENDER_TOP_T24", true, "FENDER_TOP", 24},
        {"HOOD_T25", false, "", 0},  // no zone 25
        {"HOOD_TX", false, "", 0},   // "T" without a digit
        {"HOOD", false, "", 0},
        {"T4", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string base;
        int slot = -1;
        EXPECT_EQ(ParseMorphName(c.name, base, slot), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(base, c.base) << c.name;
            EXPECT_EQ(slot, c.slot) << c.name;
        }
    }
}

TEST(PartBuilder, ZoneNumbers)
{
    int zone = -1;
    EXPECT_TRUE(ParseZoneNumber("2", zone));
    EXPECT_EQ(zone, 2);
    EXPECT_TRUE(ParseZoneNumber("24", zone));
    EXPECT_EQ(zone, 24);
    EXPECT_FALSE(ParseZoneNumber("25", zone));
    EXPECT_FALSE(ParseZoneNumber("", zone));
    EXPECT_FALSE(ParseZoneNumber("2a", zone));
    EXPECT_FALSE(ParseZoneNumber("-1", zone));
}

TEST(PartBuilder, MirrorTableIsAPairing)
{
    for (int s = 0; s < kZoneSlots; ++s)
        if (kZoneMirror[s] >= 0) {
            EXPECT_EQ(kZoneMirror[kZoneMirror[s]], s) << s;
        }
}

GeometryNode QuadNode()
{
    GeometryNode node;
    node.positions = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    node.normals = {{0.6f, 0.8f, 0}};
    return node;
}

TEST(PartBuilder, ZonePlaneFillsItsPartnerMirrored)
{
    DamageZone zones[kZoneSlots];
    ASSERT_TRUE(ReadZonePlane(QuadNode(), 2, zones));
    EXPECT_FLOAT_EQ(zones[2].corners[3][0], 10);
    EXPECT_FLOAT_EQ(zones[16].corners[3][0], -10);
    EXPECT_FLOAT_EQ(zones[16].corners[3][1], 11);
    EXPECT_FLOAT_EQ(zones[16].normal[0], -0.6f);
    EXPECT_FLOAT_EQ(zones[16].normal[1], 0.8f);

    DamageZone centre[kZoneSlots];
    ASSERT_TRUE(ReadZonePlane(QuadNode(), 3, centre));
    EXPECT_FLOAT_EQ(centre[3].corners[0][0], 1);
    for (int s = 0; s < kZoneSlots; ++s)
        if (s != 3) {
            EXPECT_EQ(centre[s].corners[0][0], 0.0f) << s;
        }

    // Fewer corners leave the rest as they were; more corners or a bad number are refused.
    GeometryNode two = QuadNode();
    two.positions.resize(2);
    ASSERT_TRUE(ReadZonePlane(two, 2, zones));
    EXPECT_FLOAT_EQ(zones[2].corners[3][0], 10);
    GeometryNode five = QuadNode();
    five.positions.push_back({0, 0, 0});
    EXPECT_FALSE(ReadZonePlane(five, 2, zones));
    EXPECT_FALSE(ReadZonePlane(QuadNode(), 25, zones));
}

AttachmentRecord Template(const char* name)
{
    AttachmentRecord t;
    t.nameKey = MakeNameKey(name);
    t.breakAfterCount = 3;
    for (auto& level : t.constraints)
        for (auto& row : level) {
            row[kAMin] = -1;
            row[kAMax] = -1;
            row[kBMin] = 1;
            row[kBMax] = 1;
        }
    return t;
}

AttachmentRecord Record(const char* name)
{
    AttachmentRecord r;
    r.nameKey = MakeNameKey(name);
    return r;
}

TEST(PartBuilder, AttachmentLimitsConvertClampAndRotate)
{
    AttachmentRecord t = Template("HINGE");
    auto& rows = t.constraints[0];
    rows[4][kBMax] = 90;          // Rotation y
    rows[5][kBMax] = 1e11f;       // Rotation z: no limit
    rows[5][kAMin] = -1e11f;
    rows[3][kBMin] = 45;          // Rotation x
    rows[0][kBMax] = 200;         // Position x, in centimetres
    rows[1][kAStrength] = -5;
    rows[1][kBStrength] = 2000;
    rows[2][kAMin] = 1;           // exchanged with B
    rows[2][kBMin] = -1;
    rows[2][kAMax] = 5;
    rows[2][kBMax] = 2;
    rows[2][kAStrength] = 7;
    std::vector<AttachmentRecord> templates = {t};

    GeometryNode node;
    bIdentityMatrix(&node.pivot);
    AttachmentRecord r = Record("HINGE");
    ASSERT_TRUE(SetUpAttachmentFromNode(node, r, "HINGE", templates));
    const auto& out = r.constraints[0];
    // Rotation x takes y's limits, y takes z's, z takes x's.
    EXPECT_EQ(out[3][kBMax], 1.5707964f);
    EXPECT_EQ(out[4][kBMax], 1e11f);
    EXPECT_EQ(out[4][kAMin], -1e11f);
    EXPECT_FLOAT_EQ(out[5][kBMin], 45 * 3.1415927f / 180);
    EXPECT_FLOAT_EQ(out[0][kBMax], 2.0f);
    EXPECT_EQ(out[1][kAStrength], 0.0f);
    EXPECT_EQ(out[1][kBStrength], 1000.0f);
    EXPECT_FLOAT_EQ(out[2][kAMax], 0.02f);
    EXPECT_FLOAT_EQ(out[2][kBMax], 0.05f);
    EXPECT_EQ(out[2][kBStrength], 7.0f);
    EXPECT_FLOAT_EQ(out[2][kAMin], -0.01f);
    EXPECT_EQ(r.breakAfterCount, 3); // kept: the node added no BreakAfter
    EXPECT_FALSE(r.flags & kAttachRigid);

    // Side A's minimum above side B's after the exchange rejects the attachment.
    AttachmentRecord bad = Template("HINGE");
    bad.constraints[1][0][kAMin] = 3;
    bad.constraints[1][0][kAMax] = 0;
    bad.constraints[1][0][kBMin] = 1;
    bad.constraints[1][0][kBMax] = 2;
    templates = {bad};
    AttachmentRecord r2 = Record("HINGE");
    EXPECT_FALSE(SetUpAttachmentFromNode(node, r2, "HINGE", templates));
}

TEST(PartBuilder, AttachmentPoseAndRigidName)
{
    GeometryNode node;
    bIdentityMatrix(&node.pivot);
    node.pivot[3] = bVector4{1, 2, 3, 1};
    std::vector<AttachmentRecord> templates = {Template("RIGID_MIRROR")};
    AttachmentRecord r = Record("RIGID_MIRROR");
    ASSERT_TRUE(SetUpAttachmentFromNode(node, r, "RIGID_MIRROR", templates));
    EXPECT_TRUE(r.flags & kAttachRigid);
    // Rows (x, y, z) become (-y, z, x): the identity's x row (1, 0, 0) becomes (0, 0, 1).
    EXPECT_FLOAT_EQ(r.restTransform[0].z, 1);
    EXPECT_FLOAT_EQ(r.restTransform[1].x, -1);
    EXPECT_FLOAT_EQ(r.transform[3].x, 1);
    EXPECT_FLOAT_EQ(r.transform[3].z, 3);

    AttachmentRecord plain = Record("MIRROR");
    templates = {Template("MIRROR")};
    ASSERT_TRUE(SetUpAttachmentFromNode(node, plain, "MIRROR", templates));
    EXPECT_FALSE(plain.flags & kAttachRigid);
}

TEST(PartBuilder, RepeatedPolygons)
{
    const LatticePolygon tri{{1, 2, 3, -1}}, triOther{{3, 1, 2, -1}}, quad{{1, 2, 3, 4}};
    EXPECT_TRUE(SamePolygon(tri, triOther));
    EXPECT_FALSE(SamePolygon(tri, quad));
    EXPECT_FALSE(SamePolygon(quad, tri));
    std::vector<LatticePolygon> polygons = {tri, quad, triOther, tri};
    MarkDuplicatePolygons(polygons);
    EXPECT_EQ(polygons[0].link, -1);
    EXPECT_EQ(polygons[1].link, -1);
    EXPECT_EQ(polygons[2].link, 0);
    EXPECT_EQ(polygons[3].link, 2); // the last earlier equal polygon
}

TEST(PartBuilder, RepeatedEdges)
{
    std::vector<LatticeEdgeEntry> edges = {{3, 7}, {7, 3}, {3, 7}, {7, 8}};
    MarkDuplicateEdges(edges);
    EXPECT_EQ(edges[0].copyOf, -1);
    EXPECT_EQ(edges[1].copyOf, 0);
    EXPECT_EQ(edges[2].copyOf, 0);
    EXPECT_EQ(edges[3].copyOf, -1);
}

TEST(PartBuilder, MirroredNames)
{
    EXPECT_EQ(MirroredPartName("FENDER_RIGHT_FRONT"), "FENDER_LEFT");
    EXPECT_EQ(MirroredPartName("DOOR_REAR_RIGHT"), "DOOR_REAR_LEFT");
    EXPECT_EQ(MirroredPartName("DOOR_LEFT"), "DOOR_RIGHT");
    EXPECT_EQ(MirroredPartName("HOOD"), "HOOD");
}

TEST(PartBuilder, BoundsWidenedByBox)
{
    float bounds[6] = {0, 0, 0, 0, 0, 0};
    bMatrix4 m;
    bIdentityMatrix(&m);
    const float e[3] = {1, 2, 3};
    WidenBoundsByBox(bounds, m, e);
    EXPECT_FLOAT_EQ(bounds[0], -1);
    EXPECT_FLOAT_EQ(bounds[5], 3);
    const float small[3] = {0.5f, 0.5f, 0.5f};
    WidenBoundsByBox(bounds, m, small);
    EXPECT_FLOAT_EQ(bounds[1], -2);
}


TEST(PartBuilder, TrianglesPairIntoQuads)
{
    GeometryNode node;
    // (0, 1, 2) hides its edge 2 (2-0), (2, 3, 0) its edge 2 (0-2): one quad (0, 1, 2, 3).
    node.remappedFaces = {Face(0, 1, 2), Face(2, 3, 0), Face(4, 5, 6), Face(7, 7, 8)};
    node.edges = {{1, 1, 0}, {1, 1, 0}, {1, 1, 1}, {1, 1, 1}};
    std::vector<LatticePolygon> polygons;
    ASSERT_TRUE(PairTrianglesIntoQuads(node, polygons));
    ASSERT_EQ(polygons.size(), 2u); // the quad and the lone triangle; the degenerate face is dropped
    const int quad[4] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(polygons[0].v[i], quad[i]) << i;
    EXPECT_EQ(polygons[1].v[3], -1);

    // The insertion follows the hidden edge's start: edge 0 of (a, b, c) gives (a, X, b, c).
    GeometryNode first;
    first.remappedFaces = {Face(0, 1, 2), Face(1, 0, 3)};
    first.edges = {{0, 1, 1}, {0, 1, 1}};
    std::vector<LatticePolygon> p2;
    ASSERT_TRUE(PairTrianglesIntoQuads(first, p2));
    ASSERT_EQ(p2.size(), 1u);
    EXPECT_EQ(p2[0].v[0], 0);
    EXPECT_EQ(p2[0].v[1], 3);
    EXPECT_EQ(p2[0].v[2], 1);
    EXPECT_EQ(p2[0].v[3], 2);

    // Another material, the same triangle again or missing edge flags: no pairing.
    GeometryNode other = first;
    other.remappedFaces[1].material = 1;
    std::vector<LatticePolygon> p3;
    PairTrianglesIntoQuads(other, p3);
    EXPECT_EQ(p3.size(), 2u);
    GeometryNode same = first;
    same.remappedFaces[1] = Face(1, 0, 2);
    std::vector<LatticePolygon> p4;
    PairTrianglesIntoQuads(same, p4);
    EXPECT_EQ(p4.size(), 2u);
    GeometryNode noFlags = first;
    noFlags.edges.clear();
    std::vector<LatticePolygon> p5;
    PairTrianglesIntoQuads(noFlags, p5);
    EXPECT_EQ(p5.size(), 2u);
}

TEST(PartBuilder, QuadAndTriangleEdgesInTheLattice)
{
    GeometryNode node;
    node.remappedFaces = {Face(0, 1, 2), Face(2, 3, 0), Face(4, 5, 6)};
    node.edges = {{1, 1, 0}, {1, 1, 0}, {1, 1, 1}};
    std::vector<LatticePolygon> polygons;
    ASSERT_TRUE(PairTrianglesIntoQuads(node, polygons));
    MarkDuplicatePolygons(polygons);
    std::vector<LatticeEdgeEntry> edges;
    AddPolygonEdges(polygons, edges);
    MarkDuplicateEdges(edges);
    ASSERT_EQ(edges.size(), 7u); // four outline edges of the quad, three of the triangle

    const float positions[7][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {2, 1, 0}};
    const float colours[7][3] = {{1, 0, 0}, {1, 0, 0.01f}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    DamageSettings settings;
    settings.SetDefaults();
    DeformLattice lattice;
    ASSERT_TRUE(lattice.BuildLattice(positions, 7, polygons, edges, colours, 0, settings, false));
    EXPECT_EQ(lattice.EdgeCount(), 7 + 2); // and the quad's two diagonals
    EXPECT_EQ(lattice.Particles()[0].pinned, 1);
    EXPECT_EQ(lattice.Particles()[1].pinned, 0);
    const LatticeEdge& diagonal = lattice.Edges()[7];
    EXPECT_EQ(diagonal.a, 0);
    EXPECT_EQ(diagonal.b, 2);
}

TEST(PartBuilder, WeldJoinsCornersAtOnePlace)
{
    GeometryNode node;
    // Two triangles of a unit square exported with their own copies of the shared corners.
    node.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0.0005f}, {0, 1, 0}, {0, 0, 0}};
    node.faces = {Face(0, 1, 2), Face(3, 4, 5)};
    node.channels.push_back({"Colour", {}, {}});
    node.vertexColours = {{{1, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 1}}};
    DamageSettings settings;
    settings.SetDefaults();
    WeldTable weld;
    std::vector<int32_t> corners;
    std::vector<std::array<float, 3>> positions;
    std::vector<GeometryNode*> nodes = {&node};
    ASSERT_TRUE(WeldPartVertices(nodes, settings, weld, corners, positions));
    ASSERT_EQ(positions.size(), 4u);
    EXPECT_EQ(corners, (std::vector<int32_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(node.remappedFaces[1].position, (GeometryIndex3{2, 3, 0}));
    EXPECT_EQ(node.positionWeld[5], 0);
    const auto colours = WeldedColours(nodes, weld, "colour");
    ASSERT_EQ(colours.size(), 4u);
    EXPECT_EQ(colours[0][0], 1.0f); // the channel name is matched without case
    EXPECT_EQ(colours[1][0], 0.0f);
    EXPECT_EQ(FindVertexColours(node, "other"), nullptr);

    // A corner naming a missing position is refused, as is a mesh past 256 welded vertices.
    GeometryNode bad = node;
    bad.faces[1].position[2] = 6;
    std::vector<GeometryNode*> badNodes = {&bad};
    WeldTable weld2;
    EXPECT_FALSE(WeldPartVertices(badNodes, settings, weld2, corners, positions));
    GeometryNode big;
    for (int i = 0; i < 258; ++i)
        big.positions.push_back({float(i), 0, 0});
    for (int i = 0; i + 2 < 258; i += 3)
        big.faces.push_back(Face(i, i + 1, i + 2));
    std::vector<GeometryNode*> bigNodes = {&big};
    WeldTable weld3;
    EXPECT_FALSE(WeldPartVertices(bigNodes, settings, weld3, corners, positions));
}


TEST(PartBuilder, GeometryBuildsPartsZonesAndMirroredRecords)
{
    DamageGeometry geometry;
    geometry.nodes.push_back(Panel("BODY_CAR", -1));
    geometry.nodes.push_back(Panel("FFD_DOOR_LEFT", 1));
    geometry.nodes.push_back(Panel("FFD_DOOR_RIGHT", -2));
    geometry.nodes.push_back(Panel("MORPH_DOOR_LEFT_T2", 1, 0.25f));
    geometry.nodes.push_back(Panel("MORPH_NOSUCH_T2", 1, 0.25f));
    geometry.nodes.push_back(Panel("MORPH_DOOR_LEFT_X", 1, 0.25f)); // no slot: skipped
    auto plane = Panel("COLLISION_MORPH_PLANE_2", 5);
    plane->normals = {{0, 0, 1}};
    geometry.nodes.push_back(std::move(plane));
    geometry.nodes.push_back(Panel("ATTACHMENT_HINGE", 0));
    geometry.nodes.push_back(Panel("BODY_BROKEN", 0));
    geometry.nodes.back()->faces[0].position[0] = 9; // names a missing position: left out

    PartTree tree;
    DamageZone zones[kZoneSlots];
    ASSERT_TRUE(BuildPartsFromGeometry(geometry, {}, tree, zones));
    ASSERT_EQ(tree.PartCount(), 3);
    EXPECT_EQ(tree.Attachments().size(), 1u);
    EXPECT_EQ(zones[2].corners[0][0], 5.0f);
    EXPECT_EQ(zones[16].corners[0][0], -5.0f);

    AttachPart& car = tree.Part(0);
    EXPECT_EQ(car.lattice, nullptr); // a BODY part named CAR has no lattice
    EXPECT_EQ(car.partId, 0);
    AttachPart& left = tree.Part(tree.FindPart(MakeNameKey("DOOR_LEFT"), kLookupDeformable));
    AttachPart& right = tree.Part(tree.FindPart(MakeNameKey("DOOR_RIGHT"), kLookupDeformable));
    ASSERT_NE(left.lattice, nullptr);
    EXPECT_EQ(left.lattice->ParticleCount(), 4);
    EXPECT_EQ(left.lattice->EdgeCount(), 0); // deformed only by its box
    EXPECT_EQ(left.partId, 255);
    EXPECT_EQ(left.boxLow.size(), 4u);
    ASSERT_EQ(left.zones.size(), std::size_t(kZoneSlots));

    // The record holds displacements from the part's particles.
    ASSERT_NE(left.zones[2], nullptr);
    EXPECT_FALSE(left.zones[2]->generated);
    EXPECT_FLOAT_EQ(left.zones[2]->directions[0][2], 0.0f);
    EXPECT_FLOAT_EQ(left.zones[2]->directions[1][2], 0.25f);
    // Its mirror lands on the right door's partner slot, x negated, matched by mirrored position.
    ASSERT_NE(right.zones[16], nullptr);
    EXPECT_TRUE(right.zones[16]->generated);
    EXPECT_EQ(right.zones[16]->key, MakeNameKey("DOOR_RIGHT"));
    const LatticeParticle* rp = right.lattice->Particles();
    for (int e = 0; e < 4; ++e) {
        // Right particle at (x, y) mirrors the left particle at (-x, y): pushed where -x = 2.
        const float expected = (rp[e].position[0] == -2.0f) ? 0.25f : 0.0f;
        EXPECT_FLOAT_EQ(right.zones[16]->directions[std::size_t(e)][2], expected) << e;
    }
}

TEST(PartBuilder, AttachmentsAreAnchoredOnTheHeldPartAndTheirLinksResolved)
{
    DamageGeometry geometry;
    geometry.nodes.push_back(Panel("BODY_CAR", -1));
    geometry.nodes.push_back(Panel("BODY_HOOD", 1));
    auto hinge = Panel("ATTACHMENT_RIGID_HINGE", 0); // holds rigid parts
    hinge->pivot[3] = bVector4{1.1f, 0.05f, 0.0f, 1.0f};
    hinge->hasProperties = true;
    hinge->properties = "Attach = CAR HOOD\nBreakAfter = RIGID_LATCH\nDamageTarget = RIGID_LATCH\nLinkDamageLevel = RIGID_LATCH\n";
    geometry.nodes.push_back(std::move(hinge));
    auto latch = Panel("ATTACHMENT_RIGID_LATCH", 0);
    latch->pivot[3] = bVector4{2.0f, 0.9f, 0.0f, 1.0f};
    latch->hasProperties = true;
    latch->properties = "Attach = CAR HOOD\nBreakAfter = NOSUCH\n";
    geometry.nodes.push_back(std::move(latch));

    PartTree tree;
    DamageZone zones[kZoneSlots];
    ASSERT_TRUE(BuildPartsFromGeometry(geometry, {}, tree, zones));
    ASSERT_EQ(tree.Attachments().size(), 2u);
    EXPECT_GE(tree.FreeParts().capacity(), std::size_t(tree.PartCount())); // freeing never allocates
    AttachmentRecord& h = tree.Attachments()[0];
    AttachmentRecord& l = tree.Attachments()[1];
    ASSERT_NE(h.heldPart, nullptr);
    const DeformLattice& lattice = *h.heldPart->lattice;
    ASSERT_GT(lattice.EdgeCount(), 0);

    // The anchor is the particle nearest the hinge's origin, and the origin moves onto it.
    ASSERT_LT(h.anchorParticle, lattice.ParticleCount());
    const float* anchor = lattice.Particles()[h.anchorParticle].position;
    EXPECT_EQ(anchor[0], 1.0f);
    EXPECT_EQ(anchor[1], 0.0f);
    EXPECT_EQ(h.transform.At(3, 0), 1.0f);
    EXPECT_EQ(h.transform.At(3, 1), 0.0f);
    EXPECT_EQ(h.restTransform.At(3, 0), 1.0f);
    // Impacts find the hinge there too: its point in the body's space (the body sits at the origin).
    EXPECT_FLOAT_EQ(h.anchorPoint[0], 1.0f);
    EXPECT_FLOAT_EQ(h.anchorPoint[1], 0.0f);
    EXPECT_FLOAT_EQ(h.anchorPoint[2], 0.0f);

    // Its neighbours are the other ends of its edges, each once; the one straight up the panel
    // lies along the frame's -z axis (its z row is the exporter's -y): yaw -90 degrees, pitch 0.
    ASSERT_GE(h.extraParticles.size(), 2u);
    ASSERT_LE(h.extraParticles.size(), 5u);
    EXPECT_EQ(h.extraParticleCount, h.extraParticles.size());
    ASSERT_EQ(h.restAngles.size(), h.extraParticles.size());
    bool sawUp = false;
    for (std::size_t i = 0; i < h.extraParticles.size(); ++i) {
        const int q = h.extraParticles[i];
        EXPECT_NE(q, h.anchorParticle);
        EXPECT_EQ(std::count(h.extraParticles.begin(), h.extraParticles.end(), h.extraParticles[i]), 1);
        bool joined = false;
        for (int e = 0; e < lattice.EdgeCount(); ++e) {
            const LatticeEdge& edge = lattice.Edges()[e];
            joined |= (edge.a == q && edge.b == h.anchorParticle) || (edge.b == q && edge.a == h.anchorParticle);
        }
        EXPECT_TRUE(joined) << q;
        const float* p = lattice.Particles()[q].position;
        if (p[0] == 1.0f && p[1] == 1.0f) {
            sawUp = true;
            EXPECT_NEAR(h.restAngles[i][0], -1.5707964f, 1e-5f) << h.restAngles[i][1] << " " << h.restAngles[i][2];
            EXPECT_NEAR(h.restAngles[i][1], 0.0f, 1e-5f);
        }
    }
    EXPECT_TRUE(sawUp);
    // A taken rest is kept when loading ends.
    const auto kept = h.restAngles;
    TakeRestAngles(h);
    EXPECT_EQ(h.restAngles, kept);

    // Links by name: BreakAfter, DamageTarget and LinkDamageLevel; a missing name resolves to none.
    EXPECT_EQ(h.breakAfter[0], &l);
    EXPECT_EQ(h.breakAfter[1], nullptr);
    EXPECT_EQ(h.linked[0], &l);
    EXPECT_EQ(h.linked[1], nullptr);
    EXPECT_EQ(h.linkDamageLevel, &l);
    EXPECT_EQ(l.breakAfter[0], nullptr);
    EXPECT_EQ(l.linkDamageLevel, nullptr);
    // Frames are bound to their meshes: the hood's own frame to its lattice, the hinge's to the
    // body's mesh; the body, which has no lattice, keeps its own frame unbound.
    EXPECT_TRUE(h.heldPart->frameBinding.IsSet());
    EXPECT_FALSE(h.anchorPart->frameBinding.IsSet());
    EXPECT_TRUE(h.frameBinding.IsSet());
    // The hood's skin holds its panel's two triangles; the body, without a lattice, has none.
    ASSERT_NE(h.heldPart->skin, nullptr);
    EXPECT_EQ(h.heldPart->skin->FaceCount(), 2);
    EXPECT_EQ(h.anchorPart->skin, nullptr);
    bMatrix4 rebuilt{};
    ASSERT_TRUE(FrameFromLattice(lattice.Particles(), lattice.ParticleCount(), h.heldPart->frameBinding, rebuilt));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(rebuilt.At(r, c), h.heldPart->own.At(r, c), 1e-5f) << r << c; // at rest: the same frame
    // At rest the limits find every neighbour where its rest angles put it: nothing moves.
    std::vector<std::array<float, 3>> before;
    for (int i = 0; i < lattice.ParticleCount(); ++i)
        before.push_back({lattice.Particles()[i].position[0], lattice.Particles()[i].position[1],
                          lattice.Particles()[i].position[2]});
    ApplyAttachmentLimits(h);
    for (int i = 0; i < lattice.ParticleCount(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(lattice.Particles()[i].position[c], before[std::size_t(i)][std::size_t(c)], 1e-5f) << i;
    // The latch anchors on the particle at (2, 1).
    ASSERT_LT(l.anchorParticle, lattice.ParticleCount());
    EXPECT_EQ(lattice.Particles()[l.anchorParticle].position[0], 2.0f);
    EXPECT_EQ(lattice.Particles()[l.anchorParticle].position[1], 1.0f);
}

// A strip mesh of `count` vertices along x: faces (i, i+1, i+2) and a last one ending on the last vertex.
std::unique_ptr<GeometryNode> Strip(const std::string& name, int count, float push)
{
    auto node = std::make_unique<GeometryNode>();
    node->name = name;
    for (int i = 0; i < count; ++i)
        node->positions.push_back({float(i), float(i % 2), (i % 3 == 0) ? push : 0.0f});
    for (int i = 0; i + 2 < count; i += 3)
        node->faces.push_back(Face(i, i + 1, i + 2));
    node->faces.push_back(Face(count - 3, count - 2, count - 1));
    node->edges.assign(node->faces.size(), {1, 1, 1});
    bIdentityMatrix(&node->pivot);
    return node;
}

TEST(PartBuilder, ZoneRecordsPastTwoHundredFiftyFivePointsAreSkipped)
{
    for (const int count : {255, 256}) {
        DamageGeometry geometry;
        geometry.nodes.push_back(Panel("BODY_CAR", -1));
        geometry.nodes.push_back(Strip("FFD_ROOF", count, 0.0f));
        geometry.nodes.push_back(Strip("MORPH_ROOF_T3", count, 0.5f));
        PartTree tree;
        DamageZone zones[kZoneSlots];
        ASSERT_TRUE(BuildPartsFromGeometry(geometry, {}, tree, zones));
        const int roof = tree.FindPart(MakeNameKey("ROOF"), kLookupDeformable);
        ASSERT_GE(roof, 0) << count;
        ASSERT_EQ(tree.Part(roof).lattice->ParticleCount(), count);
        EXPECT_EQ(tree.Part(roof).zones[3] != nullptr, count == 255) << count;
    }
}

} // namespace
