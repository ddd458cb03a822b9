// The UI engine's object functions: lookup by package and name, texture-coordinate layers, the
// corners, centre, size and screen rectangle of images, strings and groups, placing by centre,
// formatted strings cut to their capacity, and the version 2 package image that carries the
// fields they use.
#include "formats/fng/FengPackageWriter.h"
#include "formats/frontend/FrontEndContentWriter.h"
#include "game/core/file/bFile.h"
#include "game/core/string/bStringHash.h"
#include "game/frontend/framework/FEDrawList.h"
#include "game/frontend/framework/FELanguage.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEngHash.h"
#include "game/frontend/framework/FontManager.h"
#include "game/frontend/hud/FEngObjects.h"
#include "game/frontend/hud/FEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// SetUp ties this id to the font below. Id 99, which the tests give to strings that must not be
// measurable, is never registered here.
constexpr uint32_t kFngFontId = 7;
// With these round numbers "0123456789" measures exactly 100 by 20, so most expected positions can
// be compared with EXPECT_EQ instead of a tolerance.
constexpr float kFngAdvance = 10.0f, kFngLineHeight = 20.0f;

// A registered monospace font (id 7: 10 units a character, 20 a line) and an empty package
// service, both put back afterwards.
class FEngObjects : public ::testing::Test {
protected:
    // The font's name is written twice, once into the table and once hashed for the registry. The
    // two spellings have to stay equal, or id 7 no longer leads to this font and the string tests
    // measure nothing.
    void SetUp() override
    {
        const std::vector<uint8_t> table =
            nrtools::WriteFontTable({nrtools::MonospaceFont("FENG_OBJECTS_FONT", kFngLineHeight, kFngAdvance, 8.0f)});
        ASSERT_EQ(FontManager::Get().LoadTable(table.data(), table.size()), FontManager::LoadResult::Ok);
        FEFontRegistry::Register(kFngFontId, bStringHash("FENG_OBJECTS_FONT"));
        cFEng::Get().Clear();
    }
    // The services cleared here are process-wide, so what a test leaves in them would reach the
    // next one. Localizer tables are not among them: a test that adds one has to remove it itself.
    void TearDown() override
    {
        cFEng::Get().Clear();
        FEFontRegistry::Clear();
        FontManager::Get().Clear();
    }
};

// Width and height keep their defaults, so the text is measured at the font's own scale until a
// test sets a height. The point (x, y) is the anchor that the justification bits refer to, not
// always the top-left corner.
FEObject FngString(const char* text, float x, float y, uint32_t justification = 0)
{
    FEObject o;
    o.kind = FEObjectKind::Text;
    o.x = x;
    o.y = y;
    o.fontId = kFngFontId;
    o.justification = justification;
    o.text.Set(text);
    return o;
}

// For a positive size (x, y) is the top-left corner. With a negative width x is the right-hand
// edge instead, as the mirrored image below shows.
FEObject FngImage(float x, float y, float w, float h)
{
    FEObject o;
    o.kind = FEObjectKind::Image;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    return o;
}

struct FngBox {
    float x0, y0, x1, y1;
};

// The corners start at -1 because the getters leave their outputs alone for an object they cannot
// measure. An untouched corner then shows up as -1 rather than as an indeterminate value.
FngBox FngCorners(const FEObject* o)
{
    FngBox b{-1, -1, -1, -1};
    FEngGetTopLeft(o, b.x0, b.y0);
    FEngGetBottomRight(o, b.x1, b.y1);
    return b;
}

// Writes the low byte first, so 0x7FC00000 becomes 00 00 C0 7F. There is no bounds check: the
// caller keeps at + 4 within the vector.
void FngPutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The kind is the number stored in the package: 0 for a group, 1 for an image, 2 for a string.
// Parent, texture, text and the rest keep the spec's defaults until the caller sets them.
nrtools::FengObjectSpec FngSpecObject(const char* name, uint32_t kind, float x, float y, float w, float h)
{
    nrtools::FengObjectSpec o;
    o.name = name;
    o.kind = kind;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    return o;
}

// A version 2 package: a group (0) holding an image (1) and a keyed string (2), and a nested
// group (3) holding an image (4).
nrtools::FengPackageSpec FngTreeSpec()
{
    // The tests address these objects by index, both in p.objects and as byte offsets into the
    // written image, so a change of order or a new object in the middle breaks their expectations.
    nrtools::FengPackageSpec spec;
    spec.version = 2;
    nrtools::FengObjectSpec group = FngSpecObject("Panel", 0, 100, 50, 1, 1);
    nrtools::FengObjectSpec icon = FngSpecObject("Icon", 1, 10, 20, 30, 40);
    // A parent is given as an index into spec.objects and has to be lower than the child's own
    // index, since the reader refuses a parent that comes later.
    icon.parent = 0;
    icon.z = 2.5f;
    icon.pivot[0] = 1;
    icon.pivot[1] = 2;
    icon.pivot[2] = 3;
    icon.rotation[2] = 0.5f;
    icon.rotation[3] = 0.75f;
    // The first index is the layer, the second runs left, top, right, bottom. So uv[1][0] is read
    // back as layer 1's topLeft[0], and uv[2][3] as layer 2's bottomRight[1].
    icon.uv[1][0] = 0.25f;
    icon.uv[2][3] = 0.5f;
    nrtools::FengObjectSpec label = FngSpecObject("Label", 2, 0, 0, 0, 0);
    label.parent = 0;
    label.fontId = kFngFontId;
    label.text = "0123456789";
    label.justification = 2 | 8;
    label.stringFlags = 0x12;
    label.textKey = 0xABCD1234u;
    label.wrapWidth = 300;
    label.leading = 4;
    // Large enough for the ten characters, so the text is read back whole. The cut to the capacity
    // is tested with the grouped seed.
    label.capacity = 32;
    nrtools::FengObjectSpec inner = FngSpecObject("Inner", 0, 5, 5, 1, 1);
    inner.parent = 0;
    nrtools::FengObjectSpec dot = FngSpecObject("Dot", 1, 0, 0, 2, 2);
    dot.parent = 3;
    spec.objects = {group, icon, label, inner, dot};
    return spec;
}

} // namespace

TEST_F(FEngObjects, VersionTwoPackagesCarryTheEngineFields)
{
    const std::vector<uint8_t> image = nrtools::WriteFengPackage(FngTreeSpec());
    // The last 10 bytes are the label's ten characters, stored without a terminator. The object
    // names add nothing to the size.
    ASSERT_EQ(image.size(), FEPackage::kHeaderSize + 5 * FEPackage::kObjectSizeV2 + 10);
    FEPackage p;
    ASSERT_EQ(p.Read(image.data(), image.size()), FEPackageResult::Ok);
    ASSERT_EQ(p.objects.size(), 5u);
    // These refer into p.objects, and the link checks below compare addresses, so p.objects must
    // not be resized or read again while they are in use.
    const FEObject& group = p.objects[0];
    const FEObject& icon = p.objects[1];
    const FEObject& label = p.objects[2];
    EXPECT_EQ(icon.parent, 0u);
    EXPECT_EQ(icon.z, 2.5f);
    EXPECT_EQ(icon.pivot[2], 3.0f);
    EXPECT_EQ(icon.rotation[2], 0.5f);
    EXPECT_EQ(icon.rotation[3], 0.75f);
    // Layer 0 was not set in the spec, so it shows the default span of 0 to 1.
    EXPECT_EQ(icon.uv[0].bottomRight[0], 1.0f);
    EXPECT_EQ(icon.uv[1].topLeft[0], 0.25f);
    EXPECT_EQ(icon.uv[2].bottomRight[1], 0.5f);
    EXPECT_EQ(label.justification, 10u);
    EXPECT_EQ(label.stringFlags, 0x12u);
    EXPECT_EQ(label.textKey, 0xABCD1234u);
    EXPECT_EQ(label.wrapWidth, 300.0f);
    EXPECT_EQ(label.leading, 4.0f);
    EXPECT_EQ(label.capacity, 32u);
    EXPECT_STREQ(label.text.c_str(), "0123456789");
    // The children chain in package order; the nested group holds its own.
    EXPECT_EQ(group.firstChild, &icon);
    EXPECT_EQ(icon.nextSibling, &label);
    EXPECT_EQ(label.nextSibling, &p.objects[3]);
    EXPECT_EQ(group.lastChild, &p.objects[3]);
    EXPECT_EQ(p.objects[3].firstChild, &p.objects[4]);
    EXPECT_EQ(p.objects[4].nextSibling, nullptr);
    // A copy chains its own objects.
    const FEPackage copy = p;
    // The links are raw pointers into the objects vector. A plain member-by-member copy would
    // still point into p and dangle once p is gone, so copying has to chain the objects anew.
    EXPECT_EQ(copy.objects[0].firstChild, &copy.objects[1]);
    EXPECT_EQ(copy.objects[3].lastChild, &copy.objects[4]);

    // Version 1 keeps 44-byte objects and reads the defaults.
    nrtools::FengPackageSpec v1 = FngTreeSpec();
    // The spec still holds the parents, the pivot and the other later fields, but a version 1
    // record has no room for them. The values read below are therefore the reader's defaults, not
    // the spec's.
    v1.version = 1;
    const std::vector<uint8_t> old = nrtools::WriteFengPackage(v1);
    ASSERT_EQ(old.size(), FEPackage::kHeaderSize + 5 * FEPackage::kObjectSize + 10);
    FEPackage q;
    ASSERT_EQ(q.Read(old.data(), old.size()), FEPackageResult::Ok);
    const FEObject& plain = q.objects[1];
    // The default has to be kNone and not 0, because 0 is a valid index and would make every
    // version 1 object a child of the first. With no parents there are no chains either, so
    // firstChild stays null.
    EXPECT_EQ(plain.parent, FEObject::kNone);
    // A fourth component of 1 with the others at 0 is the quaternion for no rotation.
    EXPECT_EQ(plain.rotation[3], 1.0f);
    EXPECT_EQ(plain.uv[1].topLeft[0], 0.0f);
    EXPECT_EQ(plain.uv[2].bottomRight[1], 1.0f);
    EXPECT_EQ(q.objects[2].capacity, 512u);
    EXPECT_EQ(q.objects[0].firstChild, nullptr);
    EXPECT_EQ(q.objects[1].x, 10.0f);

    // The grouped reader seed reads, its text cut to the string's capacity less one.
    const std::vector<uint8_t> seed = nrtools::WriteFengPackage(nrtools::GroupedFengPackage());
    FEPackage g;
    ASSERT_EQ(g.Read(seed.data(), seed.size()), FEPackageResult::Ok);
    // Eleven characters remain, counting the trailing space, which puts this string's capacity at
    // 12.
    EXPECT_STREQ(g.objects[2].text.c_str(), "ALPHA BETA ");
    EXPECT_EQ(g.objects[3].firstChild, &g.objects[4]);
}

TEST_F(FEngObjects, VersionTwoPackagesRefuseBadTreesAndValues)
{
    const size_t at = FEPackage::kHeaderSize;
    // Gives the byte offset of a field within one object's record: header, then index whole
    // version 2 records, then the field. Field 44, the parent, lies just past the 44 bytes that a
    // version 1 record takes.
    const auto object = [&](size_t index, size_t field) { return at + index * FEPackage::kObjectSizeV2 + field; };
    struct Case {
        const char* what;
        // Each case changes a freshly written image in place. The lambdas that use the offset
        // helper capture it by reference, so they must run while this test's locals are alive.
        std::function<void(std::vector<uint8_t>&)> damage;
        FEPackageResult expected;
    };
    // The float cases write bit patterns: 0x7FC00000 is a NaN, 0x7F800000 is infinity and
    // 0xBF800000 is -1. The version is stored at byte 4, and 4 is the first value past the highest
    // accepted one, 3. The parent cases name object 1 as its own parent, a later object, an index
    // past the five objects, and an image, which cannot hold children.
    const std::vector<Case> cases = {
        {"unknown version", [](std::vector<uint8_t>& b) { FngPutU32(b, 4, 4); }, FEPackageResult::BadVersion},
        {"parent is itself", [&](std::vector<uint8_t>& b) { FngPutU32(b, object(1, 44), 1); }, FEPackageResult::BadObject},
        {"parent comes later", [&](std::vector<uint8_t>& b) { FngPutU32(b, object(1, 44), 3); },
         FEPackageResult::BadObject},
        {"parent past the objects", [&](std::vector<uint8_t>& b) { FngPutU32(b, object(4, 44), 99); },
         FEPackageResult::BadObject},
        {"parent is an image", [&](std::vector<uint8_t>& b) { FngPutU32(b, object(2, 44), 1); },
         FEPackageResult::BadObject},
        {"pivot not a number", [&](std::vector<uint8_t>& b) { FngPutU32(b, object(1, 56), 0x7FC00000u); },
         FEPackageResult::BadObject},
        {"layer coordinate infinite", [&](std::vector<uint8_t>& b) { FngPutU32(b, object(1, 120), 0x7F800000u); },
         FEPackageResult::BadObject},
        {"unknown justification bit", [&](std::vector<uint8_t>& b) { FngPutU32(b, object(2, 128), 0x10); },
         FEPackageResult::BadObject},
        {"negative wrap width", [&](std::vector<uint8_t>& b) { FngPutU32(b, object(2, 140), 0xBF800000u); },
         FEPackageResult::BadObject},
        {"version 1 size under version 2", [](std::vector<uint8_t>& b) { b.resize(b.size() - 108); },
         FEPackageResult::Truncated},
    };
    for (const Case& c : cases) {
        // Written anew for each case, so that one case's damage cannot be the reason for the next
        // one's result.
        std::vector<uint8_t> image = nrtools::WriteFengPackage(FngTreeSpec());
        c.damage(image);
        FEPackage p;
        EXPECT_EQ(p.Read(image.data(), image.size()), c.expected) << c.what;
        // A refused read must not leave the objects it had got through before the bad one.
        EXPECT_TRUE(p.objects.empty()) << c.what;
    }

    // Groups nest at most 32 deep: a chain of 33 groups under a top group is refused, 32 is read.
    for (const uint32_t depth : {FEPackage::kMaxDepth, FEPackage::kMaxDepth + 1}) {
        nrtools::FengPackageSpec spec;
        spec.version = 2;
        // The bound is inclusive: object 0 is the top group and depth more groups hang below it,
        // so a depth of 32 makes 33 objects and is still read.
        for (uint32_t i = 0; i <= depth; ++i) {
            nrtools::FengObjectSpec g = FngSpecObject("", 0, 1, 1, 1, 1);
            // The names are empty, so the hash is set directly to give each group its own nonzero
            // value.
            g.nameHash = i + 1;
            // The top group carries the mark for no parent. Each later group hangs under the one
            // just before it, which makes a single chain.
            g.parent = i == 0 ? 0xFFFFFFFFu : i - 1;
            spec.objects.push_back(g);
        }
        const std::vector<uint8_t> image = nrtools::WriteFengPackage(spec);
        FEPackage p;
        EXPECT_EQ(p.Read(image.data(), image.size()),
                  depth <= FEPackage::kMaxDepth ? FEPackageResult::Ok : FEPackageResult::BadObject)
            << depth;
    }
}

TEST_F(FEngObjects, FindsObjectsByPackageAndTypeAndRequestsMissingPackages)
{
    const std::vector<uint8_t> image = nrtools::WriteFengPackage(FngTreeSpec());
    ASSERT_TRUE(cFEng::Get().PushPackageImage("Map.fng", image.data(), image.size(), cFEng::kPushFlags));
    FEPackage* map = cFEng::Get().FindPackage("Map.fng");
    ASSERT_NE(map, nullptr);
    const uint32_t panel = FEngHashUpper("Panel"), icon = FEngHashUpper("Icon"), label = FEngHashUpper("Label");
    // The pointer itself is compared: the lookup returns the object inside the loaded package, so
    // a change made through it changes what is drawn.
    EXPECT_EQ(FEngFindObject("Map.fng", icon), &map->objects[1]);
    EXPECT_EQ(FEngFindObject("Map.fng", FEngHashUpper("Nothing")), nullptr);
    EXPECT_EQ(FEngFindObject(nullptr, icon), nullptr);
    EXPECT_EQ(FEngFindGroup("Map.fng", panel), &map->objects[0]);
    // The typed lookups filter by kind. A hash that exists but belongs to another kind gives null,
    // the same as a hash that is not there.
    EXPECT_EQ(FEngFindGroup("Map.fng", icon), nullptr);
    EXPECT_EQ(FEngFindImage("Map.fng", icon), &map->objects[1]);
    EXPECT_EQ(FEngFindImage("Map.fng", label), nullptr);
    EXPECT_EQ(FEngFindImage("Map.fng", panel), nullptr);
    EXPECT_EQ(FEngObjectType(&map->objects[2]), FEngType::kString);
    EXPECT_EQ(FEngObjectType(nullptr), 0u);

    // A package not loaded is requested: absent, the lookup gives null and nothing stays loaded.
    EXPECT_EQ(FEngFindObject("NotThere.fng", icon), nullptr);
    EXPECT_FALSE(cFEng::Get().IsPackageLoaded("NotThere.fng"));
    // One the file system holds is loaded by the lookup.
    const std::string path = "FRONTEND\\FNG\\LATER.FNG";
    // The group is built by hand: 16 bytes of header, one 20-byte entry, then the package image.
    // The entry at byte 16 holds the hash of the path, the data's offset, which is 16 + 20 = 36,
    // and the image's size twice.
    std::vector<uint8_t> group(16 + 20 + image.size(), 0);
    FngPutU32(group, 12, 1);
    FngPutU32(group, 16, bStringHash(path.c_str()));
    FngPutU32(group, 20, 36);
    FngPutU32(group, 24, uint32_t(image.size()));
    FngPutU32(group, 28, uint32_t(image.size()));
    std::memcpy(group.data() + 36, image.data(), image.size());
    ASSERT_TRUE(bAddResidentGroup(group.data(), group.size()));
    // The lookup is given the bare name "Later.fng", while the entry is hashed under the
    // upper-case path with its directory. It passes only if the package service turns the one into
    // the other.
    FEObject* found = FEngFindImage("Later.fng", icon);
    // Taken out before the assertions, because a failed ASSERT returns at once and would leave the
    // group registered after its vector has been destroyed. The package is read again below, so it
    // must not depend on the group staying resident.
    bRemoveResidentGroup(group.data());
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(cFEng::Get().IsPackageLoaded("Later.fng"));
    EXPECT_EQ(found->width, 30.0f);
}

TEST_F(FEngObjects, TextureCoordinateLayers)
{
    FEObject image = FngImage(0, 0, 10, 10);
    // Column n covers n - 1 to n across and the full height of layer 0, so column 3 gives 2 to 3.
    // The value is a position in texture widths, not a fraction of one.
    ASSERT_TRUE(FEngSetUVColumn(&image, 3.0f));
    EXPECT_EQ(image.uv[0].topLeft[0], 2.0f);
    EXPECT_EQ(image.uv[0].topLeft[1], 0.0f);
    EXPECT_EQ(image.uv[0].bottomRight[0], 3.0f);
    EXPECT_EQ(image.uv[0].bottomRight[1], 1.0f);
    // Compared for equality, so this also checks that no other change bit is raised.
    EXPECT_EQ(image.flags, FEObject::kChangedUV);

    FEObject other = FngImage(0, 0, 10, 10);
    ASSERT_TRUE(FEngSetTopLeftUV(&other, 0.25f, 0.5f, 2));
    EXPECT_EQ(other.uv[2].topLeft[0], 0.25f);
    EXPECT_EQ(other.uv[2].topLeft[1], 0.5f);
    EXPECT_EQ(other.uv[2].bottomRight[0], 1.0f); // the other corner stays
    ASSERT_TRUE(FEngSetBottomRightUV(&other, 0.75f, 0.875f, 1));
    EXPECT_EQ(other.uv[1].bottomRight[1], 0.875f);
    EXPECT_EQ(other.uv[1].topLeft[0], 0.0f);
    // Layer 0 keeps its default although layers 1 and 2 were written.
    EXPECT_EQ(other.uv[0].topLeft[0], 0.0f);

    // Layers above 2 and null objects change nothing.
    FEObject untouched = FngImage(0, 0, 10, 10);
    // Layer 3 is the first invalid one, and 0xFFFFFFFF below is what -1 becomes as an unsigned
    // index. A refused call must not raise the change flag either.
    EXPECT_FALSE(FEngSetTopLeftUV(&untouched, 5, 5, 3));
    EXPECT_FALSE(FEngSetBottomRightUV(&untouched, 5, 5, 0xFFFFFFFFu));
    EXPECT_EQ(untouched.flags, 0u);
    for (const FEUVLayer& l : untouched.uv) {
        EXPECT_EQ(l.topLeft[0], 0.0f);
        EXPECT_EQ(l.bottomRight[0], 1.0f);
    }
    EXPECT_FALSE(FEngSetTopLeftUV(nullptr, 1, 1, 0));
    EXPECT_FALSE(FEngSetUVColumn(nullptr, 3));
}

TEST_F(FEngObjects, StringCornersFollowTheJustification)
{
    // "0123456789" is 100 wide and 20 high at the font's own scale.
    struct Case {
        uint32_t justification;
        float x0, y0;
    };
    // The anchor is (500, 300) throughout. Right takes off the whole width, 500 - 100 = 400, and
    // centre half of it, 450. Bottom takes off the whole height, 300 - 20 = 280, and vertical
    // centre half of it, 290. The two axes combine independently.
    const Case cases[] = {
        {0, 500, 300},  {FEObject::kJustifyRight, 400, 300},  {FEObject::kJustifyCentreX, 450, 300},
        {FEObject::kJustifyBottom, 500, 280}, {FEObject::kJustifyCentreY, 500, 290},
        {FEObject::kJustifyRight | FEObject::kJustifyBottom, 400, 280},
    };
    for (const Case& c : cases) {
        const FEObject s = FngString("0123456789", 500, 300, c.justification);
        const FngBox b = FngCorners(&s);
        EXPECT_EQ(b.x0, c.x0) << c.justification;
        EXPECT_EQ(b.y0, c.y0) << c.justification;
        EXPECT_EQ(b.x1, c.x0 + 100) << c.justification;
        EXPECT_EQ(b.y1, c.y0 + 20) << c.justification;
        float cx = 0, cy = 0, w = 0, h = 0;
        FEngGetCentre(&s, cx, cy);
        FEngGetSize(&s, w, h);
        EXPECT_EQ(cx, c.x0 + 50) << c.justification;
        EXPECT_EQ(cy, c.y0 + 10) << c.justification;
        EXPECT_EQ(w, 100.0f);
        EXPECT_EQ(h, 20.0f);
        FERect r;
        ASSERT_TRUE(FEngGetScreenRect(&s, r));
        EXPECT_EQ(r.left, c.x0);
        EXPECT_EQ(r.bottom, c.y0 + 20);
    }
    // The object's height sets the font's scale on both axes: 40 high is twice the size.
    FEObject big = FngString("01234", 0, 0, FEObject::kJustifyCentreX | FEObject::kJustifyCentreY);
    // The scale is 40 / 20 = 2, so five characters are 5 * 10 * 2 = 100 wide. Centred on the
    // origin, the box starts at (-50, -20).
    big.height = 40;
    float w = 0, h = 0;
    FEngGetSize(&big, w, h);
    EXPECT_EQ(w, 100.0f);
    EXPECT_EQ(h, 40.0f);
    const FngBox b = FngCorners(&big);
    EXPECT_EQ(b.x0, -50.0f);
    EXPECT_EQ(b.y0, -20.0f);
}

TEST_F(FEngObjects, StringTextWrapsAndLocalises)
{
    FEObject s = FngString("AAA BBB CCC", 0, 0);
    // The wrap width alone does nothing. It counts once the wrap flag is set in stringFlags.
    s.wrapWidth = 70;
    s.leading = 5;
    float w = 0, h = 0;
    FEngGetSize(&s, w, h); // without the wrap flag: one line
    EXPECT_EQ(w, 110.0f);
    EXPECT_EQ(h, 20.0f);
    s.stringFlags = FEObject::kStringWrap;
    // Seven characters are 70 wide, so a line equal to the wrap width is not broken. The leading
    // is added between lines and not after the last: 20 + 5 + 20 = 45.
    FEngGetSize(&s, w, h); // "AAA BBB" fits exactly, "CCC" goes below
    EXPECT_EQ(w, 70.0f);
    EXPECT_EQ(h, 45.0f);
    // A newline in the text breaks the line as well, and the width is that of the widest line,
    // "ABCD" at 40.
    s.text.Set("AB\nABCD");
    FEngGetSize(&s, w, h);
    EXPECT_EQ(w, 40.0f);
    EXPECT_EQ(h, 45.0f);
    s.text.Set("ABCDEFGHIJKL"); // one word wider than the wrap width keeps its line
    FEngGetSize(&s, w, h);
    EXPECT_EQ(w, 120.0f);
    EXPECT_EQ(h, 20.0f);

    nrtools::LanguagePack pack;
    nrtools::AddLanguageText(pack, "FENG_OBJECTS_TITLE", "WXYZ");
    const std::vector<uint8_t> bytes = nrtools::WriteLanguagePack(pack);
    FELanguageTableData table;
    ASSERT_EQ(table.Load(bytes.data(), bytes.size()), FELanguageTableData::LoadResult::Ok);
    ASSERT_TRUE(FELocalizer::AddTable(&table));
    FEObject keyed = FngString("own text", 0, 0);
    keyed.textKey = bStringHash("FENG_OBJECTS_TITLE");
    EXPECT_STREQ(FEngDisplayedText(keyed), "WXYZ");
    FEngGetSize(&keyed, w, h);
    // The size follows the text that is shown: four characters of "WXYZ" give 40, where the
    // object's own eight would give 80.
    EXPECT_EQ(w, 40.0f);
    keyed.stringFlags = FEObject::kStringOwnText;
    EXPECT_STREQ(FEngDisplayedText(keyed), "own text");
    keyed.stringFlags = 0;
    // A key that no table holds falls back to the object's own text instead of showing nothing.
    keyed.textKey = bStringHash("FENG_OBJECTS_NO_SUCH_TEXT");
    EXPECT_STREQ(FEngDisplayedText(keyed), "own text");
    // The localizer was given the address of a local table, and the fixture does not clear it, so
    // the table has to be taken out before it goes out of scope.
    FELocalizer::RemoveAllTables();
}

TEST_F(FEngObjects, ImageCornersAboutItsCentre)
{
    const FEObject image = FngImage(100, 50, 64, 32);
    const FngBox b = FngCorners(&image);
    EXPECT_EQ(b.x0, 100.0f);
    EXPECT_EQ(b.y0, 50.0f);
    EXPECT_EQ(b.x1, 164.0f);
    EXPECT_EQ(b.y1, 82.0f);
    float cx = 0, cy = 0, w = 0, h = 0;
    FEngGetCentre(&image, cx, cy);
    EXPECT_EQ(cx, 132.0f);
    EXPECT_EQ(cy, 66.0f);
    // A mirrored image reports its signed size, and its corners by the size's magnitude.
    const FEObject mirrored = FngImage(164, 50, -64, 32);
    FEngGetSize(&mirrored, w, h);
    EXPECT_EQ(w, -64.0f);
    EXPECT_EQ(h, 32.0f);
    const FngBox m = FngCorners(&mirrored);
    EXPECT_EQ(m.x0, 100.0f);
    EXPECT_EQ(m.x1, 164.0f);

    struct Point {
        float x, y;
        bool inside;
    };
    // The edges count as inside, so both corners hit, while half a unit beyond an edge misses.
    // Both images cover the same rectangle and must agree on every point.
    const Point points[] = {{100, 50, true}, {164, 82, true}, {132, 66, true}, {99.5f, 60, false},
                            {120, 82.5f, false}, {165, 49, false}};
    for (const Point& p : points) {
        EXPECT_EQ(FEngIsPointInside(p.x, p.y, &image), p.inside) << p.x << "," << p.y;
        EXPECT_EQ(FEngIsPointInside(p.x, p.y, &mirrored), p.inside) << p.x << "," << p.y;
    }
}

TEST_F(FEngObjects, RotatedRectanglesTurnAboutThePivot)
{
    FEObject image = FngImage(100, 50, 64, 32);
    // A turn by 90 degrees about z is the quaternion (0, 0, sin 45, cos 45), and both values are
    // the root of one half. That root is rounded, hence the tolerance in the comparisons below.
    const float s = std::sqrt(0.5f);
    image.rotation[2] = s; // a quarter turn about z
    image.rotation[3] = s;
    FERect r;
    ASSERT_TRUE(FEngGetScreenRect(&image, r));
    // The centre is (132, 66) with half sizes 32 and 16. The quarter turn swaps those, so the
    // rectangle runs 132 - 16 to 132 + 16 across and 66 - 32 to 66 + 32 down.
    EXPECT_NEAR(r.left, 116.0f, 1e-3f);
    EXPECT_NEAR(r.top, 34.0f, 1e-3f);
    EXPECT_NEAR(r.right, 148.0f, 1e-3f);
    EXPECT_NEAR(r.bottom, 98.0f, 1e-3f);
    // The pivot is an offset from the image's centre, here the point (142, 66). The centre lies 10
    // to its left, and the turn carries it to 10 above, (142, 56). The rectangle becomes 126 to
    // 158 across and 24 to 88 down.
    image.pivot[0] = 10;
    ASSERT_TRUE(FEngGetScreenRect(&image, r));
    EXPECT_NEAR(r.left, 126.0f, 1e-3f);
    EXPECT_NEAR(r.top, 24.0f, 1e-3f);
    EXPECT_NEAR(r.right, 158.0f, 1e-3f);
    EXPECT_NEAR(r.bottom, 88.0f, 1e-3f);
    EXPECT_TRUE(FEngIsPointInside(157, 25, &image));
    // This was the top-left corner before the turn, so the test for a point uses the turned
    // rectangle.
    EXPECT_FALSE(FEngIsPointInside(100, 50, &image));
}

TEST_F(FEngObjects, GroupsBoundTheirChildren)
{
    FEPackage p;
    // Sized once for the whole test, because the group reference and the child links point into
    // this vector and growing it would leave them dangling.
    p.objects.resize(4);
    FEObject& group = p.objects[0];
    group.kind = FEObjectKind::Group;
    group.x = 30;
    group.y = 40;
    // A size other than 1 makes the scale visible: the corner and size functions ignore it, and
    // the screen rectangle applies it.
    group.width = 2;
    group.height = 2;
    // No children: its own position as both corners, a zero size, an empty rectangle there.
    FngBox b = FngCorners(&group);
    EXPECT_EQ(b.x0, 30.0f);
    EXPECT_EQ(b.y0, 40.0f);
    EXPECT_EQ(b.x1, 30.0f);
    EXPECT_EQ(b.y1, 40.0f);
    float w = -1, h = -1;
    FEngGetSize(&group, w, h);
    EXPECT_EQ(w, 0.0f);
    EXPECT_EQ(h, 0.0f);
    FERect r;
    ASSERT_TRUE(FEngGetScreenRect(&group, r));
    EXPECT_EQ(r.left, 30.0f);
    EXPECT_EQ(r.right, 30.0f);
    EXPECT_EQ(r.top, 40.0f);

    // A child whose font is not registered gives no bound either.
    p.objects[1] = FngString("ABC", 5, 5);
    p.objects[1].fontId = 99;
    p.objects[1].parent = 0;
    // Setting a parent index by hand links nothing. The group sees its children after Link has
    // built the chains from the indices.
    p.Link();
    b = FngCorners(&group);
    EXPECT_EQ(b.x0, 30.0f);
    EXPECT_EQ(b.x1, 30.0f);

    // An image (-10..10, 0..10 about the group) and a right-aligned text (-30..0, 20..40).
    p.objects[2] = FngImage(-10, 0, 20, 10);
    p.objects[2].parent = 0;
    p.objects[3] = FngString("012", 0, 20, FEObject::kJustifyRight);
    p.objects[3].parent = 0;
    p.Link();
    b = FngCorners(&group);
    EXPECT_EQ(b.x0, 0.0f);
    EXPECT_EQ(b.y0, 40.0f);
    EXPECT_EQ(b.x1, 40.0f);
    EXPECT_EQ(b.y1, 80.0f);
    FEngGetSize(&group, w, h);
    EXPECT_EQ(w, 40.0f);
    EXPECT_EQ(h, 40.0f);
    float cx = 0, cy = 0;
    FEngGetCentre(&group, cx, cy);
    // A group's centre is its own position, 30, and not the middle of its corners, which would be
    // 20.
    EXPECT_EQ(cx, 30.0f);
    // The rectangle is the children's union scaled by the group's size, then placed.
    ASSERT_TRUE(FEngGetScreenRect(&group, r));
    // The union's left edge is -30 times the group's width of 2, so -60 from x = 30. Right is 10 *
    // 2 = 20, and the bottom is 40 * 2 = 80 below y = 40.
    EXPECT_EQ(r.left, 30.0f - 60.0f);
    EXPECT_EQ(r.top, 40.0f);
    EXPECT_EQ(r.right, 30.0f + 20.0f);
    EXPECT_EQ(r.bottom, 40.0f + 80.0f);
    EXPECT_TRUE(FEngIsPointInside(-30, 120, &group));
    EXPECT_FALSE(FEngIsPointInside(-31, 120, &group));
}

TEST_F(FEngObjects, NullObjectsAndUnmeasurableStringsLeaveTheirOutputs)
{
    FEObject fontless = FngString("ABC", 10, 20, FEObject::kJustifyRight);
    fontless.fontId = 99;
    for (const FEObject* o : {static_cast<const FEObject*>(nullptr), static_cast<const FEObject*>(&fontless)}) {
        // Neither value can come from the object, so any write by one of the four getters shows.
        float x = 7, y = 8;
        FEngGetTopLeft(o, x, y);
        FEngGetBottomRight(o, x, y);
        FEngGetCentre(o, x, y);
        FEngGetSize(o, x, y);
        EXPECT_EQ(x, 7.0f);
        EXPECT_EQ(y, 8.0f);
        FERect r{1, 2, 3, 4};
        // A true result says that there is an object, not that the rectangle was filled: the
        // string without a font gives true and leaves the rectangle as it was. A caller therefore
        // needs a sensible rectangle beforehand.
        EXPECT_EQ(FEngGetScreenRect(o, r), o != nullptr);
        EXPECT_EQ(r.left, 1.0f);
        EXPECT_EQ(r.bottom, 4.0f);
        // The point is the string's own anchor, and still it is not a hit, since the text has no
        // measurable area.
        EXPECT_FALSE(FEngIsPointInside(10, 20, o));
    }
    FEngSetCentre(nullptr, 1, 2);
    // Without a size the offset from centre to anchor is unknown, so the position stays as it was.
    FEngSetCentre(&fontless, 1, 2);
    EXPECT_EQ(fontless.x, 10.0f);
    EXPECT_EQ(fontless.y, 20.0f);
    EXPECT_EQ(FEngSetStringFormatted(nullptr, "{0:d}", 5), 0u);
    EXPECT_EQ(FEngFindGroup(nullptr, 0), nullptr);
}

TEST_F(FEngObjects, SetCentrePutsTheMiddleOnThePoint)
{
    // The text is 100 by 20 and anchored at its right and bottom edges, so centring it on (320,
    // 240) puts the anchor at 320 + 50 and 240 + 10.
    FEObject s = FngString("0123456789", 0, 0, FEObject::kJustifyRight | FEObject::kJustifyBottom);
    s.z = 3;
    FEngSetCentre(&s, 320, 240);
    float cx = 0, cy = 0;
    FEngGetCentre(&s, cx, cy);
    EXPECT_EQ(cx, 320.0f);
    EXPECT_EQ(cy, 240.0f);
    EXPECT_EQ(s.x, 370.0f); // the anchor is the right-hand, bottom edge
    EXPECT_EQ(s.y, 250.0f);
    EXPECT_EQ(s.z, 3.0f);

    FEObject image = FngImage(0, 0, 64, 32);
    FEngSetCentre(&image, 100, 100);
    // Half the size comes off the point: 100 - 32 = 68 across and 100 - 16 = 84 down.
    EXPECT_EQ(image.x, 68.0f);
    EXPECT_EQ(image.y, 84.0f);
    FEngGetCentre(&image, cx, cy);
    EXPECT_EQ(cx, 100.0f);

    FEObject group;
    FEngSetCentre(&group, 5, 6);
    EXPECT_EQ(group.x, 5.0f);
    EXPECT_EQ(group.y, 6.0f);
}

TEST_F(FEngObjects, FormattedStringsAreCutToTheCapacity)
{
    FEObject s = FngString("", 0, 0);
    // The capacity counts the terminator, so 8 leaves room for seven characters.
    s.capacity = 8;
    // The return value is the length before the cut to the capacity: 10 here, although seven
    // characters are stored. A caller can compare the two to notice a cut.
    EXPECT_EQ(FEngSetStringFormatted(&s, "{0:d} laps", 12345), 10u);
    EXPECT_STREQ(s.text.c_str(), "12345 l");
    EXPECT_EQ(s.flags, FEObject::kChangedText);
    EXPECT_STREQ(FEngLastCutText(), "12345 laps");
    // A text that fits is whole and leaves the last cut text alone.
    EXPECT_EQ(FEngSetStringFormatted(&s, "{0:s}", "abc"), 3u);
    EXPECT_STREQ(s.text.c_str(), "abc");
    EXPECT_STREQ(FEngLastCutText(), "12345 laps");
    // The default capacity holds 511 characters; the formatter's buffer 1023.
    FEObject wide = FngString("", 0, 0);
    const std::string longText(2000, 'x');
    // Two limits apply in turn. The formatter's buffer shortens 2000 characters to 1023, which is
    // the length returned, and the capacity of 512 then keeps 511 of them.
    EXPECT_EQ(FEngSetStringFormatted(&wide, "{0:s}", longText.c_str()), 1023u);
    EXPECT_EQ(wide.text.Length(), 511u);
    // The plain setter keeps to the capacity too.
    FESetString(&s, "0123456789");
    EXPECT_STREQ(s.text.c_str(), "0123456");
}

TEST_F(FEngObjects, DrawingPlacesChildrenAndJustifiedTexts)
{
    nrtools::FengPackageSpec spec;
    spec.version = 2;
    nrtools::FengObjectSpec group = FngSpecObject("Box", 0, 100, 50, 1, 1);
    group.visibility = 0x1;
    nrtools::FengObjectSpec child = FngSpecObject("Mark", 1, 10, 20, 4, 4);
    child.parent = 0;
    // The child's bits overlap both masks used here. When it disappears under mask 0x2, the reason
    // is its hidden parent and not its own visibility.
    child.visibility = 0x3;
    nrtools::FengObjectSpec title = FngSpecObject("Title", 2, 500, 10, 0, 0);
    title.fontId = kFngFontId;
    title.text = "0123456789";
    title.justification = FEObject::kJustifyRight;
    title.visibility = 0x2;
    // A text with nothing to show still counts as drawn (and dumps), as in version 1.
    nrtools::FengObjectSpec blank = FngSpecObject("Blank", 2, 20, 30, 0, 0);
    blank.visibility = 0x2;
    spec.objects = {group, child, title, blank};
    const std::vector<uint8_t> image = nrtools::WriteFengPackage(spec);
    FEPackage p;
    p.name = "Draw.fng";
    ASSERT_EQ(p.Read(image.data(), image.size()), FEPackageResult::Ok);
    std::string dump;
    FEDrawList::Reset();
    // The image and the two texts are counted, and the group itself is not. The image's position
    // is added to the group's, (100 + 10, 50 + 20), and the right-aligned title starts at 500 -
    // 100 = 400.
    EXPECT_EQ(p.Draw(&dump), 3);
    EXPECT_NE(dump.find("(110.0, 70.0)"), std::string::npos) << dump;
    EXPECT_NE(dump.find("(20.0, 30.0) FFFFFFFF \"\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("(400.0, 10.0) FFFFFFFF \"0123456789\""), std::string::npos) << dump;
    // A hidden group hides its children even when they could show.
    p.visibleMask = 0x2;
    dump.clear();
    EXPECT_EQ(p.Draw(&dump), 2);
    EXPECT_EQ(dump.find("(110.0, 70.0)"), std::string::npos) << dump;
    FEDrawList::Reset();
}

// A version 3 image names its texture: it is read back and drawn with that texture at its first
// texture-coordinate layer, tinted by its colour; a plain image draws untextured. The demo HUD's
// panels are such images, with the HUD panel texture. A version past 3 is refused.
TEST_F(FEngObjects, ATexturedImageDrawsItsTextureAtItsFirstLayer)
{
    nrtools::FengPackageSpec spec;
    spec.version = 3;
    nrtools::FengObjectSpec art = FngSpecObject("Art", 1, 30, 40, 64, 32);
    // Already in upper case, which the bStringHash comparison on the drawn quad below relies on.
    art.texture = "HUD_PANEL";
    art.colour = 0x80FFFFFFu;
    art.uv[0][0] = 0.25f, art.uv[0][1] = 0.5f, art.uv[0][2] = 0.75f, art.uv[0][3] = 1.0f;
    nrtools::FengObjectSpec plain = FngSpecObject("Plain", 1, 0, 0, 8, 8);
    spec.objects = {art, plain};
    std::vector<uint8_t> image = nrtools::WriteFengPackage(spec);
    FEPackage p;
    p.name = "Art.fng";
    ASSERT_EQ(p.Read(image.data(), image.size()), FEPackageResult::Ok);
    ASSERT_EQ(p.objects.size(), 2u);
    EXPECT_EQ(p.objects[0].texture, FEngHashUpper("HUD_PANEL"));
    EXPECT_EQ(p.objects[1].texture, 0u);
    FEDrawList::Reset();
    EXPECT_EQ(p.Draw(nullptr), 2);
    // The quads are read from the frame that has ended, so this comes before EndedQuads. They are
    // taken as a copy, which keeps them valid after the Reset that follows.
    FEDrawList::EndFrame();
    const std::vector<FEDrawQuad> quads = FEDrawList::EndedQuads();
    FEDrawList::Reset();
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].texture, bStringHash("HUD_PANEL")) << "the texture packs' key of an upper-case name";
    // A quad is a corner and two edge vectors. For this unturned image, right spans the width of
    // 64 and up the height of 32.
    EXPECT_FLOAT_EQ(quads[0].corner[0], 30.0f);
    EXPECT_FLOAT_EQ(quads[0].right[0], 64.0f);
    EXPECT_FLOAT_EQ(quads[0].up[1], 32.0f);
    EXPECT_FLOAT_EQ(quads[0].uv[0], 0.25f);
    EXPECT_FLOAT_EQ(quads[0].uv[1], 0.5f);
    EXPECT_FLOAT_EQ(quads[0].uv[2], 0.75f);
    EXPECT_FLOAT_EQ(quads[0].uv[3], 1.0f);
    EXPECT_EQ(quads[0].colour, 0x80FFFFFFu);
    EXPECT_EQ(quads[1].texture, 0u);

    // A version 3 image is four bytes longer than a version 2 one: cut short, it is refused.
    EXPECT_EQ(p.Read(image.data(), image.size() - 4), FEPackageResult::Truncated);
    // The low byte of the version. The image is not used again after the read below, so it need
    // not be restored.
    image[4] = 4;
    EXPECT_EQ(p.Read(image.data(), image.size()), FEPackageResult::BadVersion);

    // The demo HUD's panels stand first, under its texts, with the panel texture.
    for (const auto& [file, hud] : nrtools::DemoFengPackages()) {
        // A match at position 0 means that the name begins with "HUD_". The other demo packages
        // are passed over, as they need not have these panels.
        if (file.rfind("HUD_", 0) != 0)
            continue;
        const std::vector<uint8_t> bytes = nrtools::WriteFengPackage(hud);
        FEPackage h;
        ASSERT_EQ(h.Read(bytes.data(), bytes.size()), FEPackageResult::Ok) << file;
        // Two panels and at least one object after them. Being an ASSERT, it also guards the two
        // indexed reads below.
        ASSERT_GE(h.objects.size(), 3u);
        EXPECT_EQ(h.objects[0].texture, FEngHashUpper(nrtools::kDemoHudPanelTexture)) << file;
        EXPECT_EQ(h.objects[1].texture, FEngHashUpper(nrtools::kDemoHudPanelTexture)) << file;
    }
}
