// Effect usages read from "UsagesLibrary.bin" as the tools write it: vertex elements and their
// Direct3D layout, semantic and type parsing, platform lists, declarations, refused files, and
// the shader id bitmaps.
#include "game/render/device/states/cEffectManager.h"

#include "formats/UsagesLibraryWriter.h"
#include "host/d3d9/D3D9.h"

#include "tests/game/render/device/eD3DBufferManagerTestDevice.h"

#include <gtest/gtest.h>

using namespace host::d3d9;
using nrtools::UsageElementSpec;
using nrtools::UsageSpec;

namespace {

// Writes the specs to an in-memory file and loads that. The buffer dies when this returns, while
// the tests go on reading names and lists through the manager, so nothing the manager keeps may
// point into the file. Without a device argument LoadUsages gets null, which is enough for the
// tests that look only at parsed data.
bool UsageLoad(cEffectManager& m, const std::vector<UsageSpec>& usages, std::string* error,
               IDirect3DDevice9* device = nullptr)
{
    const std::vector<uint8_t> file = nrtools::WriteUsagesLibrary(usages);
    return m.LoadUsages(file.data(), file.size(), device, error);
}

// Follows one usage from its text names to Direct3D elements. Offsets add up the sizes before
// them: float3 is 12 bytes, so the three elements start at 0, 12 and 24, and the 8-byte float2
// ends the vertex at 32.
TEST(EffectUsage, PositionNormalTexcoordLayout)
{
    cEffectManager m;
    std::string error;
    ASSERT_TRUE(UsageLoad(m, {nrtools::SimpleUsage("mesh", {{0, "POSITION", "float3"}, {0, "NORMAL", "float3"},
                                                            {0, "TEXCOORD", "float2"}})},
                          &error))
        << error;
    const cEffectManager::EffectUsage* u = m.FindUsage("MESH");
    ASSERT_NE(u, nullptr) << "found ignoring case";
    ASSERT_EQ(u->count, 1u);
    // A copy, because BuildVertexElements writes the strides into the list it is given and the
    // usage is reached through a const pointer.
    eVertexElementList list = u->geometry[0].lists[0];
    // Sixteen elements are the most a list may hold; the seventeenth slot is for the end marker,
    // which the returned count of 3 leaves out.
    D3DVERTEXELEMENT9 e[17];
    uint32_t texcoords = 0;
    ASSERT_EQ(BuildVertexElements(list, e, &texcoords), 3u);
    EXPECT_EQ(e[0].Offset, 0);
    EXPECT_EQ(e[1].Offset, 12);
    EXPECT_EQ(e[2].Offset, 24);
    EXPECT_EQ(list.strides[0], 32u);
    EXPECT_EQ(texcoords, 1u);
    EXPECT_EQ(e[0].Type, D3DDECLTYPE_FLOAT3);
    EXPECT_EQ(e[2].Type, D3DDECLTYPE_FLOAT2);
    // These are Direct3D's own usage numbers: 3 is D3DDECLUSAGE_NORMAL and 5 is
    // D3DDECLUSAGE_TEXCOORD.
    EXPECT_EQ(e[1].Usage, 3);
    EXPECT_EQ(e[2].Usage, 5);
    EXPECT_EQ(e[3].Stream, 0xFF) << "the end marker";
    EXPECT_EQ(e[3].Type, D3DDECLTYPE_UNUSED);
}

TEST(EffectUsage, SemanticsAndTypeNames)
{
    // Names match in either case and one digit after the name is the index, so "texcoord12" gives
    // 1, not 12. An unknown name falls back to usage 0, the same number as POSITION, yet keeps its
    // digit. The usages here are the parser's own numbers: colour is 9, where Direct3D has 10.
    struct SemanticCase {
        const char* text;
        uint8_t usage, index;
    } semantics[] = {{"texcoord1", 5, 1}, {"texcoord12", 5, 1}, {"Color", 9, 0}, {"NORMAL0", 3, 0},
                     {"fog", 10, 0},      {"UNKNOWN3", 0, 3},   {"", 0, 0}};
    for (const SemanticCase& c : semantics) {
        const ParsedSemantic p = ParseSemantic(c.text);
        EXPECT_EQ(p.usage, c.usage) << c.text;
        EXPECT_EQ(p.index, c.index) << c.text;
    }
    EXPECT_EQ(ParseSemantic(std::string(80, 'A').c_str()).usage, 0) << "too long to be a name";
    // Type numbers are also the parser's own, not D3DDECLTYPE values: "ubyte4n" is 16 here and 8
    // in Direct3D.
    EXPECT_EQ(ParseTypeName("short4n_32x"), 13);
    EXPECT_EQ(ParseTypeName("Float3"), kTypeNone) << "type names are case-sensitive";
    EXPECT_EQ(ParseTypeName("ubyte4n"), 16);

    // "dec4n" and "uint1" have no Direct3D type but still move the offset.
    eVertexElementList list;
    // The fields are stream, usage, type and semantic index. Stream 0 takes 4 bytes for "dec4n", 1
    // for "uint1" and 4 for "half2", giving offsets 0, 4 and 5 and a stride of 9.
    list.elements[0] = {0, 0, ParseTypeName("dec4n"), 0};
    list.elements[1] = {0, 9, ParseTypeName("uint1"), 0};
    list.elements[2] = {0, 5, ParseTypeName("half2"), 2};
    list.elements[3] = {1, 1, ParseTypeName("none"), 0};
    list.elements[4] = {1, 2, ParseTypeName("ubyte4"), 0};
    list.count = 5;
    D3DVERTEXELEMENT9 e[17];
    uint32_t texcoords = 0;
    BuildVertexElements(list, e, &texcoords);
    // An element without a Direct3D type keeps its place in the output, so e[i] still belongs to
    // list.elements[i].
    EXPECT_EQ(e[0].Type, D3DDECLTYPE_UNUSED);
    EXPECT_EQ(e[1].Offset, 4);
    // Parsed usage 9 comes out as D3DDECLUSAGE_COLOR, so the build step translates usages and
    // doesn't copy them.
    EXPECT_EQ(e[1].Usage, 10) << "colour";
    EXPECT_EQ(e[2].Offset, 5);
    // 15 is D3DDECLTYPE_FLOAT16_2.
    EXPECT_EQ(e[2].Type, 15);
    EXPECT_EQ(e[4].Offset, 0) << "stream 1 counts on its own; \"none\" has no size";
    EXPECT_EQ(list.strides[0], 9u);
    EXPECT_EQ(list.strides[1], 4u);
}

// A platform name selects the list its elements go to: "PC" and the empty name fill list 0,
// "PC_SHADOW" fills list 1, and "XBOX" is read past without filling any. The three platforms have
// different elements, so a mix-up shows in the counts and types below.
TEST(EffectUsage, PlatformsChooseTheirLists)
{
    UsageSpec u;
    u.name = "world";
    // Any value but 1 would do to show that the flag is read as zero or non-zero.
    u.transparent = 7;
    u.geometry.push_back({"g0",
                          {{"XBOX", {{0, "POSITION", "float4"}}},
                           {"PC_SHADOW", {{0, "POSITION", "float3"}}},
                           {"", {{0, "POSITION", "float3"}, {0, "COLOR", "color"}}}}});
    u.geometry.push_back({"g1", {{"PC", {{0, "POSITION", "float2"}}}}});
    // Extras of different lengths, followed by a second usage: "after" is read correctly only if
    // exactly the bytes of the extras were passed over.
    u.extras = {{"a", "b", "c", "d", "e", "f"}, {"x"}};
    cEffectManager m;
    std::string error;
    ASSERT_TRUE(UsageLoad(m, {u, nrtools::SimpleUsage("after", {{0, "POSITION", "float3"}})}, &error)) << error;
    ASSERT_EQ(m.Usages().size(), 2u) << "the extras were skipped";
    const cEffectManager::EffectUsage& w = *m.Usages()[0];
    EXPECT_TRUE(w.transparent);
    EXPECT_EQ(w.count, 2u);
    EXPECT_EQ(w.geometry[0].listCount, 3u);
    EXPECT_EQ(w.geometry[0].lists[0].count, 2u) << "the empty platform name fills list 0";
    EXPECT_EQ(w.geometry[0].lists[1].count, 1u) << "\"PC_SHADOW\" fills list 1";
    EXPECT_EQ(w.geometry[0].lists[1].elements[0].type, 2);
    EXPECT_EQ(w.geometry[0].lists[2].count, 0u);
    EXPECT_EQ(w.geometry[1].lists[0].elements[0].type, 1);
    EXPECT_STREQ(m.Usages()[1]->name, "after");
}

// The device is declared before the manager and so outlives it. Releasing sets the pointers to
// null but keeps the parsed lists, which is what lets RecreateDeclarations build them again
// without the file.
TEST(EffectUsage, DeclarationsAreMadeOnTheDevice)
{
    eResourceTestDevice dev;
    ASSERT_TRUE(dev.Ok());
    cEffectManager m;
    std::string error;
    UsageSpec u = nrtools::SimpleUsage("two_lists", {{0, "POSITION", "float3"}, {0, "TEXCOORD", "float2"}});
    u.geometry[0].platforms.push_back({"PC_SHADOW", {{0, "POSITION", "float3"}}});
    ASSERT_TRUE(UsageLoad(m, {u, nrtools::SimpleUsage("empty", {})}, &error, dev.device)) << error;
    EXPECT_NE(m.Usages()[0]->declarations[0], nullptr);
    // Slot 1 stays null although "PC_SHADOW" gave this usage a second list with an element in it.
    EXPECT_EQ(m.Usages()[0]->declarations[1], nullptr);
    EXPECT_EQ(m.Usages()[1]->declarations[0], nullptr) << "no elements, no declaration";
    m.ReleaseDeclarations();
    EXPECT_EQ(m.Usages()[0]->declarations[0], nullptr);
    m.RecreateDeclarations(dev.device);
    EXPECT_NE(m.Usages()[0]->declarations[0], nullptr);
    // Released before the error count is read, so that the count covers the release too.
    m.ReleaseDeclarations();
    EXPECT_EQ(dev.NewErrors(), 0u);
}

// Each limit is passed by exactly one: 4 geometry types against 3, 17 elements against 16, 64
// characters against 63.
TEST(EffectUsage, BadFilesAreRefusedWithTheirReason)
{
    const std::vector<UsageElementSpec> seventeen(17, UsageElementSpec{0, "TEXCOORD", "float"});
    UsageSpec fourTypes = nrtools::SimpleUsage("four", {{0, "POSITION", "float3"}});
    fourTypes.geometry.resize(4, fourTypes.geometry[0]);
    UsageSpec ignoredPlatform = nrtools::SimpleUsage("ignored", {});
    // Seventeen elements again, this time under a platform whose lists are not kept.
    ignoredPlatform.geometry[0].platforms[0] = {"PS3", seventeen};
    struct BadUsageCase {
        UsageSpec usage;
        const char* reason;
    } cases[] = {
        {fourTypes, "Too many Geometry Types specified.  Limit is 3"},
        {nrtools::SimpleUsage("many", seventeen), "Too many Vertex Element Type specified.  Limit is 16"},
        {nrtools::SimpleUsage(std::string(64, 'n'), {}), "longer than 63"},
    };
    for (const BadUsageCase& c : cases) {
        cEffectManager m;
        std::string error;
        // The good usage comes first, so it has already been read when the bad one fails; the
        // empty list below shows that it is dropped as well.
        EXPECT_FALSE(UsageLoad(m, {nrtools::SimpleUsage("good", {}), c.usage}, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(m.Usages().empty()) << "nothing of a refused file is kept";
    }
    // Elements of an ignored platform do not count against the limit; 63 characters fit.
    cEffectManager m;
    std::string error;
    EXPECT_TRUE(UsageLoad(m, {ignoredPlatform, nrtools::SimpleUsage(std::string(63, 'n'), {})}, &error)) << error;

    // Every cut of a good file is refused (no read past its end).
    const std::vector<uint8_t> file = nrtools::WriteUsagesLibrary(nrtools::DemoUsages());
    // Starts at 0, so an empty file is refused too. A cut that falls between two usages is no
    // exception: a shorter file never passes for a whole one.
    for (size_t cut = 0; cut < file.size(); ++cut) {
        cEffectManager shortened;
        std::string why;
        ASSERT_FALSE(shortened.LoadUsages(file.data(), cut, nullptr, &why)) << cut;
        ASSERT_FALSE(why.empty());
    }
    cEffectManager whole;
    EXPECT_TRUE(whole.LoadUsages(file.data(), file.size(), nullptr, &error)) << error;
}

// Comparison ignores case and needs equal lengths. 511 characters is the longest name that can
// match; at 512 a name does not even equal itself, so FindUsage can't return a usage for it. A
// null name finds nothing.
TEST(EffectUsage, NameLookupsAreBounded)
{
    EXPECT_TRUE(EffectNamesEqual("CarBody", "CARBODY"));
    EXPECT_FALSE(EffectNamesEqual("CarBody", "CarBod"));
    const std::string long511(511, 'e'), long512(512, 'e');
    EXPECT_TRUE(EffectNamesEqual(long511.c_str(), long511.c_str()));
    EXPECT_FALSE(EffectNamesEqual(long512.c_str(), long512.c_str())) << "past the lookup buffer nothing matches";
    cEffectManager m;
    std::string error;
    ASSERT_TRUE(UsageLoad(m, {nrtools::SimpleUsage("car", {})}, &error));
    EXPECT_EQ(m.FindUsage(long512.c_str()), nullptr);
    EXPECT_EQ(m.FindUsage(nullptr), nullptr);
}

// The first argument picks the bitmap, the second of FreeShaderId is the id. Ids are handed out
// from 0 up to kShaderIds - 1, and a full bitmap answers -1, which callers must tell apart from id
// 0.
TEST(EffectUsage, ShaderIdsComeFromTwoBitmaps)
{
    cEffectManager m;
    for (int i = 0; i < cEffectManager::kShaderIds; ++i)
        ASSERT_EQ(m.TakeShaderId(0), i);
    EXPECT_EQ(m.TakeShaderId(0), -1) << "all 405 taken";
    EXPECT_EQ(m.TakeShaderId(1), 0) << "the other bitmap is separate";
    // With all the others still taken, 37 is the one clear bit, so the next request has to return
    // it.
    m.FreeShaderId(0, 37);
    EXPECT_EQ(m.TakeShaderId(0), 37) << "the lowest clear bit";
}

} // namespace
