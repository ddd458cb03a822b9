// The UI object engine: package images read back what the writer wrote, bad images are refused,
// scripts play their keys in time, the package service pushes, finds and pops packages, and a
// frame's drawing dumps as text.
#include "HudTestSupport.h"

#include "game/core/string/bStringHash.h"
#include "game/frontend/framework/FEngHash.h"

#include "formats/frontend/FrontEndContentWriter.h"
#include "game/frontend/framework/FEDrawList.h"
#include "game/frontend/framework/FEHostFrontEnd.h"
#include "game/frontend/framework/FontManager.h"
#include "game/frontend/hud/FEngObjects.h"

#include <cstring>
#include <functional>

using namespace hudtest;

namespace {

// The small package most tests here share: two objects and one script of four keys. Expected
// sizes, byte offsets and dump texts below follow from these values, so a change here must be
// carried into them.
nrtools::FengPackageSpec HudPackageSpec()
{
    nrtools::FengPackageSpec spec;
    nrtools::FengObjectSpec title;
    title.name = "Title";
    title.kind = 2;
    title.x = 10;
    title.y = 20;
    title.height = 24;
    title.colour = 0xFF00FF00u;
    title.visibility = 0x2;
    title.fontId = 0;
    // The only text in the package. Its 5 bytes are the whole text pool that the damaged images
    // are measured against.
    title.text = "HELLO";
    nrtools::FengObjectSpec box;
    box.name = "Box";
    box.kind = 1;
    box.x = 100;
    box.y = 50;
    box.width = 64;
    box.height = 32;
    box.colour = 0x80FFFFFFu;
    box.visibility = 0x1;
    // The order gives the objects the indices the script keys use: 0 is the title, 1 the box.
    spec.objects = {title, box};
    nrtools::FengScriptSpec slide{"Slide", 1.0f, {}};
    // A key holds its time, object index, channel, x, y and a value. Channel 0 moves the object, 1
    // sets its colour and 2 its visibility. Times must not fall from one key to the next, or the
    // reader refuses the script.
    slide.keys.push_back({0.0f, 1, 0, 0.0f, 0.0f, 0});
    slide.keys.push_back({0.5f, 1, 0, 200.0f, 60.0f, 0});
    slide.keys.push_back({0.75f, 0, 1, 0, 0, 0xFFFF0000u});
    slide.keys.push_back({1.0f, 0, 2, 0, 0, 0x0});
    spec.scripts = {slide};
    return spec;
}

std::vector<uint8_t> HudPackageImage() { return nrtools::WriteFengPackage(HudPackageSpec()); }

// Overwrites four bytes, lowest byte first, so a value of 3 becomes 03 00 00 00. The vector is not
// grown: `at + 4` must lie within it.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The package service is shared by all tests in the program. Clearing it before and after each
// test keeps packages left by one from being found by another.
class HudPackage : public ::testing::Test {
protected:
    void SetUp() override { cFEng::Get().Clear(); }
    void TearDown() override { cFEng::Get().Clear(); }
};

} // namespace

TEST_F(HudPackage, ReadsBackWhatTheWriterWrote)
{
    const std::vector<uint8_t> image = HudPackageImage();
    FEPackage p;
    ASSERT_EQ(p.Read(image.data(), image.size()), FEPackageResult::Ok);
    ASSERT_EQ(p.objects.size(), 2u);
    // Looked up in another case than it was written in: the hash treats "TITLE" and "Title" alike.
    const FEObject* title = p.FindObject(FEngHashUpper("TITLE"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->kind, FEObjectKind::Text);
    EXPECT_EQ(title->x, 10.0f);
    EXPECT_EQ(title->y, 20.0f);
    EXPECT_EQ(title->colour, 0xFF00FF00u);
    EXPECT_EQ(title->visibility, 0x2u);
    EXPECT_STREQ(title->text.c_str(), "HELLO");
    const FEObject* box = p.FindObject(FEngHashUpper("box"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->width, 64.0f);
    EXPECT_EQ(box->height, 32.0f);
    ASSERT_EQ(p.scripts.size(), 1u);
    EXPECT_EQ(p.scripts[0].nameHash, FEngHashUpper("Slide"));
    EXPECT_EQ(p.scripts[0].keyCount, 4u);
    EXPECT_EQ(p.keys.size(), 4u);
    EXPECT_EQ(p.keys[1].channel, FEChannel::Position);
    // The header is 24 bytes, objects 44, scripts 16, keys 20, then the 5 text bytes.
    EXPECT_EQ(image.size(), 24u + 2 * 44 + 16 + 4 * 20 + 5);
}

// The front end's seam answers the game's package requests (a cut-scene's overlays) from the
// package service: a loaded package is pushed again and stays until its last pop; a package with
// no file is not loaded.
TEST_F(HudPackage, TheFrontEndsSeamPushesAndPopsThroughThePackageService)
{
    const std::vector<uint8_t> image = HudPackageImage();
    IFrontEnd& frontEnd = FEGetHostFrontEnd();
    EXPECT_FALSE(frontEnd.IsPackageLoaded("DOTS.fng"));
    // The image is pushed straight from memory because no file of this name is there to load. The
    // seam's own push below then finds the package already loaded.
    ASSERT_TRUE(cFEng::Get().PushPackageImage("DOTS.fng", image.data(), image.size(), cFEng::kPushFlags));
    EXPECT_TRUE(frontEnd.IsPackageLoaded("DOTS.fng"));
    EXPECT_TRUE(frontEnd.PushPackage("DOTS.fng", cFEng::kPushFlags));
    // Two pushes are open here, one through the service and one through the seam, so this pop
    // leaves the package loaded and the next one removes it.
    frontEnd.PopPackage("DOTS.fng");
    EXPECT_TRUE(frontEnd.IsPackageLoaded("DOTS.fng"));
    EXPECT_NE(FEFindByHash(cFEng::Get().FindPackage("DOTS.fng"), FEngHashUpper("Title")), nullptr);
    frontEnd.PopPackage("DOTS.fng");
    EXPECT_FALSE(frontEnd.IsPackageLoaded("DOTS.fng"));
    EXPECT_FALSE(frontEnd.PushPackage("NoSuchOverlay.fng", cFEng::kPushFlags));
    EXPECT_FALSE(frontEnd.IsPackageLoaded("NoSuchOverlay.fng"));
}

TEST_F(HudPackage, RefusesImagesThatDoNotMatchTheirBytes)
{
    // Each case damages a fresh good image in one place and names the result the reader must give
    // for it.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        FEPackageResult expected;
    };
    // Byte offsets in the good image: objects from 24, scripts from 112, keys from 128. The text
    // pool follows at 208 and the image ends at 213.
    const size_t objects = 24, scripts = objects + 2 * 44, keys = scripts + 16;
    // Several values sit just past a limit: object index 2 with two objects, channel 3 after 0 to
    // 2, five keys where four exist. Text offset 3 plus length 5 gives 8 in a pool of 5. A first
    // key of 0xFFFFFFFF plus 4 keys wraps to 3 in 32 bits, which a plain sum check would let pass.
    // Setting the second key's time to 1.0 puts it after the third at 0.75.
    const std::vector<Case> cases = {
        {"short header", [](std::vector<uint8_t>& b) { b.resize(10); }, FEPackageResult::TooSmall},
        {"magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, FEPackageResult::BadMagic},
        {"version", [](std::vector<uint8_t>& b) { PutU32(b, 4, 4); }, FEPackageResult::BadVersion},
        {"huge object count", [](std::vector<uint8_t>& b) { PutU32(b, 8, 0xFFFFFFFFu); }, FEPackageResult::TooMany},
        {"one object more than present", [](std::vector<uint8_t>& b) { PutU32(b, 8, 3); }, FEPackageResult::Truncated},
        {"cut at the end", [](std::vector<uint8_t>& b) { b.pop_back(); }, FEPackageResult::Truncated},
        {"trailing byte", [](std::vector<uint8_t>& b) { b.push_back(0); }, FEPackageResult::Truncated},
        {"object kind", [&](std::vector<uint8_t>& b) { PutU32(b, objects + 4, 7); }, FEPackageResult::BadObject},
        {"object position not a number", [&](std::vector<uint8_t>& b) { PutU32(b, objects + 8, 0x7FC00000u); },
         FEPackageResult::BadObject},
        {"text past the pool", [&](std::vector<uint8_t>& b) { PutU32(b, objects + 36, 3); }, FEPackageResult::BadText},
        {"text length past the pool", [&](std::vector<uint8_t>& b) { PutU32(b, objects + 40, 0xFFFFFFF0u); },
         FEPackageResult::BadText},
        {"script keys past the key table", [&](std::vector<uint8_t>& b) { PutU32(b, scripts + 12, 5); },
         FEPackageResult::BadScript},
        {"script first key wraps", [&](std::vector<uint8_t>& b) { PutU32(b, scripts + 8, 0xFFFFFFFFu); },
         FEPackageResult::BadScript},
        {"key object index", [&](std::vector<uint8_t>& b) { PutU32(b, keys + 4, 2); }, FEPackageResult::BadKey},
        {"key channel", [&](std::vector<uint8_t>& b) { PutU32(b, keys + 8, 3); }, FEPackageResult::BadKey},
        {"key times out of order", [&](std::vector<uint8_t>& b) { PutU32(b, keys + 20, 0x3F800000u); },
         FEPackageResult::BadKey},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = HudPackageImage();
        c.damage(image);
        FEPackage p;
        EXPECT_EQ(p.Read(image.data(), image.size()), c.expected) << c.what;
        // A refused read leaves no objects behind, even where the fault lies in the keys, which
        // come after the objects in the image.
        EXPECT_TRUE(p.objects.empty()) << c.what;
        // The service must refuse the same bytes, and the check after the loop shows that none of
        // these attempts left the name loaded.
        EXPECT_FALSE(cFEng::Get().PushPackageImage("Bad.fng", image.data(), image.size(), 103)) << c.what;
    }
    EXPECT_FALSE(cFEng::Get().IsPackageLoaded("Bad.fng"));
}

TEST_F(HudPackage, TextsAreCutAt511Characters)
{
    nrtools::FengPackageSpec spec;
    nrtools::FengObjectSpec o;
    o.name = "Long";
    o.text = std::string(700, 'x');
    spec.objects = {o};
    const std::vector<uint8_t> image = nrtools::WriteFengPackage(spec);
    FEPackage p;
    ASSERT_EQ(p.Read(image.data(), image.size()), FEPackageResult::Ok);
    // The limit is 511 characters, and it holds both for a text that comes with a package and for
    // one set later.
    EXPECT_EQ(p.objects[0].text.Length(), 511u);
    FESetString(&p.objects[0], std::string(600, 'y').c_str());
    EXPECT_EQ(std::strlen(p.objects[0].text.c_str()), 511u);
    // A null text empties the object's text.
    FESetString(&p.objects[0], nullptr);
    EXPECT_STREQ(p.objects[0].text.c_str(), "");
}

TEST_F(HudPackage, ScriptsApplyTheirKeysAsTimePasses)
{
    const std::vector<uint8_t> image = HudPackageImage();
    FEPackage p;
    p.name = "T.fng";
    ASSERT_EQ(p.Read(image.data(), image.size()), FEPackageResult::Ok);
    FEObject* box = p.FindObject(FEngHashUpper("Box"));
    FEObject* title = p.FindObject(FEngHashUpper("Title"));
    ASSERT_TRUE(p.PlayScript(FEngHashUpper("Slide")));
    // The box was written at x = 100, so 0 shows that the key was applied by starting the script,
    // before any update.
    EXPECT_EQ(box->x, 0.0f); // the key at time 0 shows at once
    p.Update(0.4f);
    // Positions are not blended between keys: at 0.4 s the box still has the first key's place,
    // though the next key at 0.5 s moves it to 200.
    EXPECT_EQ(box->x, 0.0f);
    // 0.4 + 0.1 reaches the second key's time exactly, and a key applies as soon as its time is
    // reached.
    p.Update(0.1f);
    EXPECT_EQ(box->x, 200.0f);
    EXPECT_EQ(box->y, 60.0f);
    EXPECT_EQ(title->colour, 0xFF00FF00u);
    // The time is now 0.8 s, past the colour key at 0.75 but before the last key, so the script
    // still counts as playing.
    p.Update(0.3f);
    EXPECT_EQ(title->colour, 0xFFFF0000u);
    EXPECT_TRUE(p.IsScriptPlaying(FEngHashUpper("Slide")));
    // At 1.0 s the last key clears the title's visibility and the script ends in the same update.
    p.Update(0.2f);
    EXPECT_EQ(title->visibility, 0u);
    EXPECT_FALSE(p.IsScriptPlaying(FEngHashUpper("Slide")));
    // A script name not in the package does nothing.
    EXPECT_FALSE(p.PlayScript(FEngHashUpper("Nope")));
}

TEST_F(HudPackage, PackageServicePushesFindsAndPops)
{
    const std::vector<uint8_t> image = HudPackageImage();
    cFEng& fe = cFEng::Get();
    FEPackageManager& names = FEPackageManager::Get();
    ASSERT_TRUE(fe.PushPackageImage("A.fng", image.data(), image.size(), cFEng::kPushFlags));
    // The same bytes under a second name make a second package: packages are told apart by name,
    // not by content.
    ASSERT_TRUE(fe.PushPackageImage("Qv_TRAX.fng", image.data(), image.size(), cFEng::kPushFlags));
    EXPECT_TRUE(fe.IsPackageLoaded("A.fng"));
    EXPECT_TRUE(names.Has("A.fng"));
    EXPECT_TRUE(names.Has("Qv_TRAX.fng"));
    // The checksum sums the names' bStringHash but for "Qv_TRAX.fng".
    EXPECT_EQ(names.Checksum(), bStringHash("A.fng"));
    // A second push needs a second pop.
    ASSERT_TRUE(fe.PushPackageImage("A.fng", image.data(), image.size(), cFEng::kPushFlags));
    // The name was pushed twice, so the first pop only takes back one push. The second unloads the
    // package and removes its name from the manager.
    fe.PopPackage("A.fng");
    EXPECT_TRUE(fe.IsPackageLoaded("A.fng"));
    fe.PopPackage("A.fng");
    EXPECT_FALSE(fe.IsPackageLoaded("A.fng"));
    EXPECT_FALSE(names.Has("A.fng"));
    // FEngine finds a loaded package, requests a missing one (here absent: null).
    EXPECT_EQ(FEngine("Qv_TRAX.fng"), fe.FindPackage("Qv_TRAX.fng"));
    EXPECT_EQ(FEngine("Missing.fng"), nullptr);
    // Names that would leave the package folder are refused.
    for (const char* bad : {"../x.fng", "a/b.fng", "a\\b.fng", "", "C:x.fng"})
        EXPECT_FALSE(fe.PushPackageImage(bad, image.data(), image.size(), cFEng::kPushFlags)) << bad;
    FEObject* title = FEFindByHash(FEngine("Qv_TRAX.fng"), FEngHashUpper("Title"));
    ASSERT_NE(title, nullptr);
    // "Qv_TRAX.fng" is still loaded, as the pops above named only "A.fng".
    FESetObjectPosition(title, 5, 6);
    EXPECT_EQ(title->x, 5.0f);
    // A null package gives a null object, so a lookup chained onto a package that was not found
    // needs no check in between.
    EXPECT_EQ(FEFindByHash(nullptr, 1), nullptr);
}

TEST_F(HudPackage, DrawDumpsTheVisibleObjects)
{
    const std::vector<uint8_t> image = HudPackageImage();
    ASSERT_TRUE(cFEng::Get().PushPackageImage("D.fng", image.data(), image.size(), 103));
    FEPackage* p = FEngine("D.fng");
    std::string dump;
    // The return value counts the objects drawn. Both are visible under the package's initial
    // mask.
    EXPECT_EQ(p->Draw(&dump), 2);
    char expected[256];
    // One line per object, in the package's order: package name, name hash, position to one
    // decimal, colour and quoted text. The box has no text but still gets its empty quotes.
    std::snprintf(expected, sizeof expected, "D.fng %08X (10.0, 20.0) FF00FF00 \"HELLO\"\nD.fng %08X (100.0, 50.0) 80FFFFFF \"\"\n",
                  FEngHashUpper("Title"), FEngHashUpper("Box"));
    EXPECT_EQ(dump, expected);
    // Objects whose masks miss the package's visible mask are not drawn.
    p->visibleMask = 0x1;
    // Emptied so that the search for "HELLO" sees only the second drawing. The title's mask 0x2
    // shares no bit with 0x1, while the box's 0x1 does.
    dump.clear();
    EXPECT_EQ(p->Draw(&dump), 1);
    EXPECT_EQ(dump.find("HELLO"), std::string::npos);
}

// The stage runs from -320 to 320 and from -240 to 240. The cases fit u = (x + 320) / 640 and v =
// (240 - y) / 480, so v runs against y: for (160, -120) both are 0.75.
TEST(HudMapMarker, NormalisesStagePositions)
{
    struct Case {
        float x, y, u, v;
    };
    for (const Case& c : {Case{-320, -240, 0, 1}, Case{320, 240, 1, 0}, Case{0, 0, 0.5f, 0.5f}, Case{160, -120, 0.75f, 0.75f}}) {
        // Starts outside the range 0 to 1, so an output that is never written fails the
        // comparison.
        float u = -1, v = -1;
        FEMapMarkerPosition(c.x, c.y, &u, &v);
        EXPECT_FLOAT_EQ(u, c.u);
        EXPECT_FLOAT_EQ(v, c.v);
    }
}

TEST(HudDisplayObject, ShowsATextInAStyle)
{
    FEDisplayObject::ShowText(FEngHashUpper("ENISOverlayMessage"), "Hello", 0);
    EXPECT_TRUE(FEDisplayObject::IsShowing());
    EXPECT_EQ(FEDisplayObject::StyleKey(), FEngHashUpper("ENISOVERLAYMESSAGE"));
    EXPECT_STREQ(FEDisplayObject::Text(), "Hello");
    // The display state is static and outlives the test, so it is hidden again at the end.
    FEDisplayObject::Hide();
    EXPECT_FALSE(FEDisplayObject::IsShowing());
}

TEST(HudFontRegistry, MeasuresTextsByFontId)
{
    const std::vector<uint8_t> table = nrtools::WriteFontTable({nrtools::MonospaceFont("HUD_TEST_FONT", 20.0f, 10.0f, 8.0f)});
    ASSERT_EQ(FontManager::Get().LoadTable(table.data(), table.size()), FontManager::LoadResult::Ok);
    FEFontRegistry::Register(7, bStringHash("HUD_TEST_FONT"));
    EXPECT_NE(FEFontRegistry::Find(7), nullptr);
    // Four characters of 10 units at scale 1 give 40. The height is the font's 20 at scale 0.5,
    // which gives 10.
    EXPECT_FLOAT_EQ(FEFontRegistry::TextWidth(7, "ABCD", 1.0f), 40.0f);
    EXPECT_FLOAT_EQ(FEFontRegistry::TextHeight(7, 0.5f), 10.0f);
    EXPECT_EQ(FEFontRegistry::Find(99), nullptr);
    // An id that was never registered measures as 0 wide instead of failing.
    EXPECT_EQ(FEFontRegistry::TextWidth(99, "ABCD", 1.0f), 0.0f);
    // The registry is static too. Without this, id 7 would still be known to tests that run later.
    FEFontRegistry::Clear();
}

TEST_F(HudPackage, DemoPackagesReadBackWithTheHudObjects)
{
    const auto packages = nrtools::DemoFengPackages();
    ASSERT_EQ(packages.size(), 8u);
    for (const auto& [name, spec] : packages) {
        const std::vector<uint8_t> image = nrtools::WriteFengPackage(spec);
        FEPackage p;
        ASSERT_EQ(p.Read(image.data(), image.size()), FEPackageResult::Ok) << name;
        ASSERT_EQ(p.objects.size(), spec.objects.size()) << name;
        for (size_t i = 0; i < spec.objects.size(); ++i) {
            EXPECT_EQ(p.objects[i].nameHash, FEngHashUpper(spec.objects[i].name.c_str())) << name;
            EXPECT_EQ(p.objects[i].text.c_str(), spec.objects[i].text) << name;
            EXPECT_EQ(p.objects[i].visibility, spec.objects[i].visibility) << name;
        }
        EXPECT_EQ(p.scripts.size(), spec.scripts.size()) << name;
        // `rfind` with position 0 can match only at the start, so this is a prefix test. Packages
        // without the prefix need not have the HUD objects.
        if (name.rfind("HUD_", 0) == 0) {
            for (const char* object : {"SPEED", "POSITION", "LAP", "RACE_TIME", "COUNTDOWN", "FLASHER"})
                EXPECT_NE(p.FindObject(FEngHashUpper(object)), nullptr) << name << " " << object;
            // Holds in both directions: the single race HUD must have the object and the other HUD
            // packages must not.
            EXPECT_EQ(p.FindObject(FEngHashUpper("RVM")) != nullptr, name == "HUD_SingleRace.fng") << name;
        }
    }
}

// A text of several lines is drawn line under line, a line height and the object's leading
// apart, each line from the object's left edge (the line break itself draws nothing).
TEST_F(HudPackage, ATextOfSeveralLinesIsDrawnLineUnderLine)
{
    const std::vector<uint8_t> table =
        nrtools::WriteFontTable({nrtools::MonospaceFont("HUD_LINES_FONT", 20.0f, 10.0f, 8.0f)});
    ASSERT_EQ(FontManager::Get().LoadTable(table.data(), table.size()), FontManager::LoadResult::Ok);
    // The id must be the one the text object names in `fontId` below, as that is how drawing finds
    // the font.
    FEFontRegistry::Register(5, bStringHash("HUD_LINES_FONT"));
    nrtools::FengPackageSpec spec;
    spec.version = 2; // the version that carries the leading
    nrtools::FengObjectSpec text;
    text.name = "Lines";
    text.kind = 2;
    text.x = 30;
    text.y = 40;
    // This height over the line height of 20 gives the scale of 0.5 that the expected positions
    // use.
    text.height = 10; // half the font's line height
    text.colour = 0xFFFFFFFFu;
    text.visibility = 0x1;
    text.fontId = 5;
    text.leading = 4;
    text.text = "AB\nC";
    spec.objects = {text};
    const std::vector<uint8_t> image = nrtools::WriteFengPackage(spec);
    ASSERT_TRUE(cFEng::Get().PushPackageImage("L.fng", image.data(), image.size(), 103));
    FEDrawList::Reset();
    // Draw counts objects, so one text is 1 even though it hands over three quads.
    EXPECT_EQ(FEngine("L.fng")->Draw(nullptr), 1);
    FEDrawList::EndFrame();
    // Taken as a copy, since the draw list is reset right after.
    const std::vector<FEDrawQuad> drawn = FEDrawList::EndedQuads();
    // The shared state is cleaned up before the ASSERT below, because a failing ASSERT leaves the
    // test at once and would skip anything placed after it.
    FEDrawList::Reset();
    FEFontRegistry::Clear();
    ASSERT_EQ(drawn.size(), 3u);
    struct At {
        uint32_t code;
        float x, y;
    };
    // At scale 0.5 the advance of 10 puts B at 30 + 5 = 35. C returns to the left edge at 40 + (20
    // + 4) * 0.5 = 52, so the leading is scaled along with the line height.
    const At expected[] = {{'A', 30.0f, 40.0f}, {'B', 35.0f, 40.0f}, {'C', 30.0f, 40.0f + (20.0f + 4.0f) * 0.5f}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(drawn[i].code, expected[i].code) << i;
        EXPECT_FLOAT_EQ(drawn[i].corner[0], expected[i].x) << i;
        EXPECT_FLOAT_EQ(drawn[i].corner[1], expected[i].y) << i;
    }
}
