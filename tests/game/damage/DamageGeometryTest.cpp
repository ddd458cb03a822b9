// The damage geometry chunk file: files written by the exporter's writer read back in game axes
// and winding, lists append, defaults fill in, colour channels are kept or dropped as faces
// arrive, container ends are respected, and damaged files are read only inside their bytes.
#include "game/damage/DamageGeometry.h"

#include "formats/damage/HvgWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Turns each 32-bit word into four bytes, lowest first, by shifting: 0x3F800000 becomes 00 00 80
// 3F. Floats are passed as their bit patterns, so a test can build a raw chunk body without the
// writer.
std::vector<uint8_t> Payload(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(w >> (8 * i)));
    return out;
}

// Reads into a fresh geometry each time, so nothing carries over between calls. The reader's own
// result is not looked at; the tests judge it by what ended up in the geometry.
DamageGeometry Read(const std::vector<uint8_t>& bytes)
{
    DamageGeometry g;
    ReadGeometryChunks(bytes.data(), bytes.size(), g);
    return g;
}

// One node with nearly every optional part filled in, in the exporter's axes and units. Other
// tests copy it and rely on its counts: seven positions, one normal, one UV and one face.
HvgNode Panel()
{
    HvgNode n;
    n.name = "HOOD_PANEL";
    n.hasPivot = true;
    const float pivot[13] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 200, 300, 0};
    std::copy(pivot, pivot + 13, n.pivot);
    // Seven entries are needed because the face below uses corners 4, 5 and 6; a shorter list
    // would leave its indices out of range.
    n.positions = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    n.normals = {{1, 2, 3}};
    n.uvs = {{0.25f, 0.75f}};
    HvgFace f;
    f.position = {4, 5, 6};
    f.uv = {0, 0, 0};
    f.normal = {0, 0, 0};
    f.material = 2;
    f.twoSided = -1;
    n.faces = {f};
    n.edges = {{1, 0, 1}};
    n.smoothing = {7};
    n.hasProperties = true;
    n.properties = "CollisionFile body.txt\nMaterialFile car.mtl";
    n.hasExtents = true;
    const float extents[6] = {-1, -2, -3, 1, 2, 3};
    std::copy(extents, extents + 6, n.extents);
    n.hasInstance = true;
    n.isInstance = 1;
    n.instanceName = "HOOD";
    return n;
}

TEST(DamageGeometry, ReadsWhatTheWriterWroteInGameAxes)
{
    HvgMaterial m{7, "PAINT", {{9, 2, "paint.tga"}}};
    const DamageGeometry g = Read(HvgWriter::File({m}, {Panel()}));
    ASSERT_EQ(g.materials.size(), 1u);
    EXPECT_EQ(g.materials[0]->id, 7u);
    EXPECT_EQ(g.materials[0]->index, 0);
    EXPECT_EQ(g.materials[0]->name, "PAINT");
    ASSERT_EQ(g.materials[0]->textures.size(), 1u);
    EXPECT_EQ(g.materials[0]->textures[0].id, 9u);
    EXPECT_EQ(g.materials[0]->textures[0].type, 2);
    EXPECT_EQ(g.materials[0]->textures[0].name, "paint.tga");

    ASSERT_EQ(g.nodes.size(), 1u);
    const GeometryNode& n = *g.nodes[0];
    EXPECT_EQ(n.name, "HOOD_PANEL");
    // The exporter's (x, y, z) becomes (-y, z, x) and is scaled by 0.01, so (1, 2, 3) gives
    // (-0.02, 0.03, 0.01).
    EXPECT_EQ(n.positions[0], (GeometryVec3{-0.02f, 0.03f, 0.01f}));
    EXPECT_EQ(n.positionWeld.size(), n.positions.size());
    // Normals take the same axis change but no scaling, so (1, 2, 3) gives (-2, 3, 1).
    EXPECT_EQ(n.normals[0], (GeometryVec3{-2, 3, 1}));
    EXPECT_EQ(n.uvs[0], (GeometryVec3{0.25f, 0.75f, 0}));
    ASSERT_EQ(n.faces.size(), 1u);
    // The corner order is reversed, 4, 5, 6 to 6, 5, 4: negating one axis mirrors the mesh, and
    // the faces would otherwise point inwards.
    EXPECT_EQ(n.faces[0].position, (GeometryIndex3{6, 5, 4}));
    EXPECT_EQ(n.faces[0].material, 2);
    EXPECT_EQ(n.faces[0].twoSided, -1);
    // Corners 4, 5 and 6 all lie at the origin, yet the remapped faces still hold the same indices
    // as the faces after reading.
    EXPECT_EQ(n.remappedFaces, n.faces);
    // An edge is not reversed as a face is: reversing {1, 0, 1} would leave it unchanged, while
    // here it comes back as {0, 1, 1}.
    EXPECT_EQ(n.edges[0], (GeometryIndex3{0, 1, 1}));
    EXPECT_EQ(n.smoothing, std::vector<uint32_t>{7});
    EXPECT_EQ(n.properties, "CollisionFile body.txt\nMaterialFile car.mtl");
    // The corners are converted but not sorted again. With y negated, the first corner's x is 2
    // although the opposite corner's would be -2, so code using the extents can't assume that the
    // first three values are the smaller ones.
    EXPECT_FLOAT_EQ(n.extents[0], 2.0f); // min (-y, z, x), unscaled
    EXPECT_FLOAT_EQ(n.extents[1], -3.0f);
    EXPECT_FLOAT_EQ(n.extents[2], -1.0f);
    EXPECT_EQ(n.isInstance, 1);
    EXPECT_EQ(n.instanceName, "HOOD");
    // The pivot's translation sits in row 3 and is converted like a position: (100, 200, 300)
    // gives (-2, 3, 1).
    EXPECT_FLOAT_EQ(n.pivot.At(3, 0), -2.0f);
    EXPECT_FLOAT_EQ(n.pivot.At(3, 1), 3.0f);
    EXPECT_FLOAT_EQ(n.pivot.At(3, 2), 1.0f);
    EXPECT_FLOAT_EQ(n.pivot.At(3, 3), 1.0f);
    EXPECT_FLOAT_EQ(n.pivot.At(1, 1), 1.0f);
}

TEST(DamageGeometry, ListsAppendAndMissingListsGetDefaults)
{
    HvgNode n;
    n.name = "BODY";
    n.positions = {{1, 0, 0}};
    // A second position list for the same node, holding the floats 0, 0, 1. It must be added after
    // the first list rather than replace it, and converts to (-0, 0.01, 0), which compares equal
    // to (0, 0.01, 0).
    n.extraChunks.push_back(HvgWriter::Chunk(HvgChunk::kVList, Payload({0, 0, 0x3F800000})));
    const DamageGeometry g = Read(HvgWriter::File({}, {n}));
    ASSERT_EQ(g.nodes.size(), 1u);
    const GeometryNode& node = *g.nodes[0];
    ASSERT_EQ(node.positions.size(), 2u);
    EXPECT_EQ(node.positions[1], (GeometryVec3{0, 0.01f, 0}));
    // The node brought no normals, UVs or smoothing groups, so each list gets a single entry. Code
    // that indexes entry 0 then has something to read.
    ASSERT_EQ(node.normals.size(), 1u);
    EXPECT_EQ(node.normals[0], (GeometryVec3{0, 1, 0}));
    EXPECT_EQ(node.uvs.size(), 1u);
    EXPECT_EQ(node.smoothing, std::vector<uint32_t>{0});
    EXPECT_FALSE(node.hasProperties);
}

TEST(DamageGeometry, ColourChannelsWithoutColoursMustMatchTheFaces)
{
    HvgNode n = Panel();
    // Puts the colour channels ahead of the face list in the file, so the reader meets them while
    // its face count is still 0.
    n.channelsFirst = true;
    HvgColourChannel empty;
    empty.name = "EMPTY";
    HvgColourChannel coloured;
    coloured.name = "A_VERY_LONG_CHANNEL_NAME_OF_MORE_THAN_31";
    coloured.colours = {{255, 0, 0, 255}, {0, 255, 0, 255}};
    coloured.faces = {{0, 1, 1}};
    // The empty channel goes first, so finding the coloured one at index 0 afterwards also shows
    // that the list closed up.
    n.channels = {empty, coloured};
    const DamageGeometry first = Read(HvgWriter::File({}, {n}));
    // Before the faces the empty channel matched the 0 faces read so far; with one face it goes.
    ASSERT_EQ(first.nodes[0]->channels.size(), 1u);
    // The name is longer than 31 characters and is cut to that length.
    EXPECT_EQ(first.nodes[0]->channels[0].name.size(), 31u);
    // Channel faces are reversed along with the mesh faces, {0, 1, 1} to {1, 1, 0}, so each colour
    // stays with its own corner.
    EXPECT_EQ(first.nodes[0]->channels[0].faces[0], (GeometryIndex3{1, 1, 0}));

    // With the faces read first, a channel without colours is compared with the final count: one
    // channel face against one mesh face, so it stays.
    n.channelsFirst = false;
    empty.faces = {{0, 0, 0}};
    n.channels = {empty};
    EXPECT_EQ(Read(HvgWriter::File({}, {n})).nodes[0]->channels.size(), 1u) << "matches the one face";
}

TEST(DamageGeometry, ContainerEndsAndDamagedFilesAreRespected)
{
    // An empty chunk starting 8 bytes before its container's end is not visited.
    const std::vector<uint8_t> data = Payload({0, 0});
    // The properties chunk is nothing but its 8-byte header, which places it exactly at that
    // limit. The data chunk before it shows that the walk did enter the container.
    const auto node = HvgWriter::Container(HvgChunk::kGeom, {HvgWriter::Chunk(HvgChunk::kData, data),
                                                             HvgWriter::Chunk(HvgChunk::kProperties, {})});
    const DamageGeometry g = Read(HvgWriter::Container(HvgChunk::kRoot, {node}));
    ASSERT_EQ(g.nodes.size(), 1u);
    EXPECT_FALSE(g.nodes[0]->hasProperties);

    // Every prefix of a file, and a colour channel claiming more than it holds, read safely.
    HvgNode n = Panel();
    HvgColourChannel liar;
    liar.colours = {{1, 2, 3, 4}};
    // The claimed counts are far beyond the one colour present. They are also chosen to upset
    // 32-bit size sums: 0x40000000 entries times any multiple of four bytes wraps to 0, so a check
    // done in 32 bits could let the count through.
    liar.claimedColours = 0x7FFFFFFF;
    liar.claimedFaces = 0x40000000;
    n.channels = {liar};
    const std::vector<uint8_t> file = HvgWriter::File({{1, "M", {}}}, {n});
    for (std::size_t size = 0; size <= file.size(); ++size) {
        // Each prefix is copied into a vector of exactly its own size, so a read past the cut
        // leaves the allocation and a memory checker can catch it. Reading from the whole file's
        // buffer would hide it.
        std::vector<uint8_t> cut(file.begin(), file.begin() + std::ptrdiff_t(size));
        DamageGeometry partial;
        ReadGeometryChunks(cut.data(), cut.size(), partial);
        // Shorter prefixes may hold any part of the scene, so only the full file has an expected
        // result: the channel is kept, with its colours limited to the one really there.
        if (size == file.size()) {
            ASSERT_EQ(partial.nodes.size(), 1u);
            EXPECT_EQ(partial.nodes[0]->channels.size(), 1u);
            EXPECT_EQ(partial.nodes[0]->channels[0].colours.size(), 1u);
        }
    }
    // A negative size ends the walk; no root reads nothing.
    std::vector<uint8_t> bad = Payload({HvgChunk::kRoot, 0xFFFFFFF0u});
    // As a signed size 0xFFFFFFF0 is -16; stepping by it would move the walk backwards.
    EXPECT_TRUE(Read(bad).nodes.empty());
    EXPECT_TRUE(Read(HvgWriter::Chunk(HvgChunk::kGeom, {})).nodes.empty());
}

TEST(DamageGeometry, VertexColoursTakeTheLastCornerAndOnlyKnownIndices)
{
    GeometryNode node;
    node.positions.resize(8);
    GeometryFace a, b;
    a.position = {7, 1, 2};
    b.position = {3, 7, 1000000};
    node.faces = {a, b};
    ColourChannel ch;
    ch.colours = {{1, 0, 0, 1}, {0, 1, 0, 1}};
    // Position 7 is used twice: by the first face with colour 0, then by the second with colour 1,
    // so it ends up green. The second face's last corner has both a position index (1000000) and a
    // colour index (99) out of range and must write nothing.
    ch.faces = {{0, 0, 0}, {1, 1, 99}};
    node.channels = {ch};
    BuildVertexColours(node);
    ASSERT_EQ(node.vertexColours.size(), 1u);
    const auto& colours = node.vertexColours[0];
    ASSERT_EQ(colours.size(), 8u) << "never grown past the node's positions";
    EXPECT_EQ(colours[7], (std::array<float, 4>{0, 1, 0, 1}));
    EXPECT_EQ(colours[2], (std::array<float, 4>{1, 0, 0, 1}));
}

// Covers the refusals, which must also leave the geometry without nodes. Names that do load need
// files on disk and are tested with the DamageGeometryFiles fixture.
TEST(DamageGeometry, LoaderIsChosenByTheFileName)
{
    DamageGeometry g;
    EXPECT_FALSE(LoadDamageGeometry("CARS\\GTO\\GTO_KIT00_DAMAGE.ASE", g));
    EXPECT_FALSE(LoadDamageGeometry("CARS\\GTO\\GTO.HVG.ASE", g));
    EXPECT_FALSE(LoadDamageGeometry("CARS\\GTO\\GTO_KIT00_DAMAGE.txt", g));
    EXPECT_FALSE(LoadDamageGeometry("CARS\\NO_SUCH_CAR\\NO_SUCH_CAR_KIT00_DAMAGE.HVG", g));
    EXPECT_TRUE(g.nodes.empty());
}

} // namespace

namespace {

DamageGeometry ReadText(const std::string& text)
{
    DamageGeometry g;
    ReadGeometryText(text.data(), text.size(), g);
    return g;
}

// The text export of a scene reads back as its chunk file does.
TEST(DamageGeometryText, ReadsTheSameSceneAsTheChunkFile)
{
    HvgNode n = Panel();
    HvgColourChannel ch;
    ch.name = "Damage";
    ch.colours = {{255, 0, 0, 255}, {0, 255, 0, 0}};
    ch.faces = {{0, 1, 1}};
    n.channels = {ch};
    const HvgMaterial m{0x1A, "PAINT", {{0x2B, 2, "paint.tga"}}};
    // The first node has a colour channel and the second has none, so the comparison also shows
    // that a channel doesn't leak into the next node.
    const DamageGeometry fromChunks = Read(HvgWriter::File({m}, {n, Panel()}));
    const DamageGeometry fromText = ReadText(HvgWriter::Text({m}, {n, Panel()}));

    ASSERT_EQ(fromText.materials.size(), 1u);
    EXPECT_EQ(fromText.materials[0]->id, 0x1Au);
    EXPECT_EQ(fromText.materials[0]->index, 0);
    EXPECT_EQ(fromText.materials[0]->name, "PAINT");
    ASSERT_EQ(fromText.materials[0]->textures.size(), 1u);
    EXPECT_EQ(fromText.materials[0]->textures[0].id, 0x2Bu);
    EXPECT_EQ(fromText.materials[0]->textures[0].type, 2);
    EXPECT_EQ(fromText.materials[0]->textures[0].name, "paint.tga");
    ASSERT_EQ(fromText.nodes.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const GeometryNode& a = *fromChunks.nodes[i];
        const GeometryNode& b = *fromText.nodes[i];
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.positions, a.positions);
        EXPECT_EQ(b.faces, a.faces);
        EXPECT_EQ(b.remappedFaces, a.faces);
        EXPECT_EQ(b.normals, a.normals);
        EXPECT_EQ(b.uvs, a.uvs);
        EXPECT_EQ(b.smoothing, a.smoothing);
        EXPECT_EQ(b.edges, a.edges);
        EXPECT_EQ(b.isInstance, a.isInstance);
        EXPECT_EQ(b.instanceName, a.instanceName);
        // Compared with a literal, not with the chunk node: the text form gives every property
        // line a CR LF ending, including the last, while the chunk form keeps the string as
        // written.
        EXPECT_EQ(b.properties, "CollisionFile body.txt\r\nMaterialFile car.mtl\r\n");
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(b.pivot.At(r, c), a.pivot.At(r, c));
        ASSERT_EQ(b.channels.size(), a.channels.size());
        for (std::size_t k = 0; k < a.channels.size(); ++k) {
            EXPECT_EQ(b.channels[k].name, a.channels[k].name);
            EXPECT_EQ(b.channels[k].colours, a.channels[k].colours);
            EXPECT_EQ(b.channels[k].faces, a.channels[k].faces);
        }
    }
    // Without an index line a material keeps index -1.
    EXPECT_EQ(ReadText(HvgWriter::Text({m}, {}, false)).materials[0]->index, -1);
}

TEST(DamageGeometryText, UnknownBlocksAreSkippedAndCutTextsEndEveryBlock)
{
    const std::string text = HvgWriter::Text({}, {Panel()});
    std::string withExtra = text;
    const std::size_t at = withExtra.find("  BCHUNK_BGEOM_VLIST");
    // The search text includes the writer's two-space indent. If that layout changes, the test
    // stops here instead of inserting at a bad offset.
    ASSERT_NE(at, std::string::npos);
    // The unknown block contains a nested list with a known name and one vertex. A reader that
    // skipped only the heading, or stopped at the first closing brace, would go wrong; taking the
    // vertex would give 8 positions instead of 7.
    withExtra.insert(at, "  SOMETHING_ELSE\r\n  {\r\n    BCHUNK_BGEOM_VLIST\r\n    {\r\n    0 9 9 9\r\n    }\r\n  }\r\n");
    const DamageGeometry g = ReadText(withExtra);
    ASSERT_EQ(g.nodes.size(), 1u);
    EXPECT_EQ(g.nodes[0]->positions.size(), Panel().positions.size()) << "the unknown block's list is passed over";
    // Cuts the text at every seventh character. Nothing is asserted about the result; the reader
    // only has to come back from each cut.
    for (std::size_t size = 0; size <= text.size(); size += 7)
        ReadText(text.substr(0, size));
    std::string nul = text;
    nul[nul.find("BCHUNK_BGEOM")] = '\0';
    EXPECT_TRUE(ReadText(nul).nodes.empty()) << "the text ends at a NUL";
}

} // namespace

#include "game/core/file/bFile.h"
#include "game/damage/DamageSettings.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"

namespace {

// Gives each test its own files on disk and points the damage settings at the directory in which
// the tests write their property files.
class DamageGeometryFiles : public fstest::DiskRoot {
protected:
    void SetUp() override
    {
        DiskRoot::SetUp();
        bFlushHandleCache();
        SetDamageSettingsDirectory("CARS\\Damage\\");
    }
    void TearDown() override
    {
        // Flushed before the base class takes the disk root down, the reverse of the set-up order,
        // so no cached handle outlives the files of its test.
        bFlushHandleCache();
        DiskRoot::TearDown();
    }
    void WriteText(const std::string& relative, const std::string& text)
    {
        Write(relative, std::vector<uint8_t>(text.begin(), text.end()));
    }
};

TEST_F(DamageGeometryFiles, LoadsChunkFilesAndTextExportsByName)
{
    Write("CARS/GTO/GTO_KIT00_DAMAGE.HVG", HvgWriter::File({}, {Panel()}));
    // Two nodes here against one in the chunk file of the same base name, so the node count tells
    // which of the two was opened.
    WriteText("CARS/GTO/GTO_KIT00_DAMAGE.ASE", HvgWriter::Text({}, {Panel(), Panel()}));
    Write("CARS/GTO/MATERIALS_ONLY.HVG", HvgWriter::File({{1, "M", {}}}, {}));
    DamageGeometry chunks, text, none;
    ASSERT_TRUE(LoadDamageGeometry("CARS\\GTO\\GTO_KIT00_DAMAGE.HVG", chunks));
    EXPECT_EQ(chunks.nodes.size(), 1u);
    ASSERT_TRUE(LoadDamageGeometry("CARS\\GTO\\GTO_KIT00_DAMAGE.ASE", text));
    EXPECT_EQ(text.nodes.size(), 2u);
    EXPECT_FALSE(LoadDamageGeometry("CARS\\GTO\\MATERIALS_ONLY.HVG", none)) << "no node, no geometry";
}

TEST_F(DamageGeometryFiles, PropertyFilesAreNamedByTheFirstNodeThatHasOne)
{
    WriteText("CARS/Damage/body.txt", "Parameters\nKd 0.3\n");
    WriteText("CARS/Damage/late.txt", "Parameters\nKd 0.6\n");
    WriteText("CARS/Damage/car.mtl", "Parameters\nSteps 9\n");
    WriteText("CARS/Damage/default.mtl", "Parameters\nSteps 4\n");
    std::vector<std::unique_ptr<GeometryNode>> nodes;
    nodes.push_back(std::make_unique<GeometryNode>()); // no properties: passed over
    nodes.push_back(std::make_unique<GeometryNode>());
    nodes[1]->hasProperties = true;
    // Mixed line endings and repeated keys on purpose. The two keys follow opposite rules when
    // repeated, and x.mtl is never written, so picking the last MaterialFile would not give 9
    // steps.
    nodes[1]->properties = "MaterialFile car.mtl\r\nCollisionFile body.txt\nCollisionFile late.txt\nMaterialFile x.mtl";
    DamageSettings s;
    EXPECT_TRUE(FindPropertyFile(nodes, s, "CollisionFile"));
    EXPECT_FLOAT_EQ(s.kd, 0.6f) << "the node's last CollisionFile line wins";
    EXPECT_TRUE(FindPropertyFile(nodes, s, "MaterialFile"));
    EXPECT_EQ(s.steps, 9) << "its first MaterialFile line";

    // The 1030 spaces push the CollisionFile line out of the part that is searched, so neither key
    // is found. Both calls still return true.
    nodes[1]->properties = std::string(1030, ' ') + "\nCollisionFile body.txt";
    DamageSettings defaults;
    defaults.SetDefaults();
    // The same settings object is used again and still holds 0.6 and 9 from above, so these checks
    // also show that a search without a name replaces old values.
    EXPECT_TRUE(FindPropertyFile(nodes, s, "CollisionFile"));
    EXPECT_FLOAT_EQ(s.kd, defaults.kd) << "a line past the first 1022 characters is not seen";
    EXPECT_TRUE(FindPropertyFile(nodes, s, "MaterialFile"));
    EXPECT_EQ(s.steps, 4) << "default.mtl without a name";
}

TEST(WeldTable, CornersWithinTheTolerancesShareAKey)
{
    WeldKey a;
    a.position[0] = 1.0f;
    a.normal[1] = 1.0f;
    WeldKey b = a;
    // 0.0005 away from the first key, inside the 0.001 position tolerance set further down.
    b.position[0] = 1.0005f;
    {
        WeldTable t;
        t.normalTolerance = 0.1f;
        // The tolerance must be set before corners can be shared: without it, even the identical
        // key on the next line gets a new record.
        EXPECT_EQ(t.FindOrAdd(a, 1, 3, 7), 0);
        EXPECT_EQ(t.FindOrAdd(a, 1, 4, 7), 1) << "no position tolerance: no match is used";
    }
    WeldTable t;
    t.positionTolerance = 0.001f;
    t.normalTolerance = 0.1f;
    t.uvTolerance = 0.01f;
    EXPECT_EQ(t.FindOrAdd(a, 1, 3, 7), 0);
    EXPECT_EQ(t.FindOrAdd(b, 2, 5, 8), 0);
    // A match returns the existing index but also updates the record, whose position goes from 3
    // to 5. Callers can't count on it keeping the first corner's value.
    EXPECT_EQ(t.Records()[0].position, 5);
    b.u = 0.5f;
    EXPECT_EQ(t.FindOrAdd(b, 2, 6, 8), 1) << "a UV beyond its tolerance";
    ASSERT_EQ(t.Records().size(), 2u);
    EXPECT_EQ(t.Records()[1].tag, 2u);
}

// Runs of CR and LF count as one separator, so blank lines are never returned, at the start or in
// between. The last line needs no line ending.
TEST(LineSplitter, SkipsSeparatorsAndEndsAtTheLimit)
{
    LineSplitter lines("\r\nfirst\r\n\nsecond");
    std::string line;
    ASSERT_TRUE(lines.Next(line));
    EXPECT_EQ(line, "first");
    ASSERT_TRUE(lines.Next(line));
    EXPECT_EQ(line, "second");
    EXPECT_FALSE(lines.Next(line));
}

} // namespace
