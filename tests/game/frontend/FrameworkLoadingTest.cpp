// Loading and the front end's data: the loading screen and its monitor requests, the mission
// loading screen and the loading hold, the language manager's packs, the UI sound tables, the
// font table, the race route table and the camera groups.
#include "FrameworkHostSupport.h"

#include "demo/DemoAttributes.h"
#include "demo/DemoFont.h"
#include "formats/frontend/FrontEndContentWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/audio/public/IAudio.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/Seam.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/frontend/FEUISoundTable.h"
#include "game/frontend/framework/FEDrawList.h"
#include "game/frontend/framework/FEFrontEndData.h"
#include "game/frontend/framework/FEHostFrontEnd.h"
#include "game/frontend/framework/FEInitialise.h"
#include "game/frontend/framework/FELanguage.h"
#include "game/frontend/framework/FELoadingScreen.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FontManager.h"
#include "game/frontend/framework/IScreenMovie.h"
#include "game/frontend/framework/LanguageManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Several of these tests bring up the loading screen, the language manager and the text tables
// through static calls, so the fixture puts that shared state back after each test rather than
// leaving it to the next one.
class FrameworkLoading : public FrameworkHostRoot {
protected:
    // The base class's teardown goes last, after the front end's own state has been cleared on top
    // of the host root it looks after.
    void TearDown() override
    {
        FELoadingScreen::Reset();
        LanguageManager::Destroy();
        FELocalizer::RemoveAllTables();
        FrameworkHostRoot::TearDown();
    }
};

// Builds an image of three tables whose numbers tell which table answered: FE_ACCEPT is 100 in the
// global table and 200 in table 7, FE_BACK is only in the global one (101) and FE_SLIDE only in
// table 8 (300). The global table is the one whose contextKey is left at its default.
std::vector<uint8_t> LoadingSoundImage()
{
    nrtools::UISoundTableSpec global;
    global.sounds[bStringHash("FE_ACCEPT")] = 100;
    global.sounds[bStringHash("FE_BACK")] = 101;
    nrtools::UISoundTableSpec menu;
    menu.contextKey = 7;
    menu.sounds[bStringHash("FE_ACCEPT")] = 200;
    nrtools::UISoundTableSpec options;
    options.contextKey = 8;
    options.sounds[bStringHash("FE_SLIDE")] = 300;
    return nrtools::WriteUISoundTables({global, menu, options});
}

} // namespace

TEST_F(FrameworkLoading, TheLoadingScreenComesUpOnlyWithAHostAndGoesWithItsFlag)
{
    EXPECT_FALSE(FELoadingScreen::Show(0x1234, 1, 2)) << "refused without a UI host";
    EXPECT_FALSE(LoadingScreenShown());
    WriteDemoFrontEnd();
    ASSERT_NE(StartHost(), nullptr);
    EXPECT_TRUE(FELoadingScreen::Show(0x1234, 1, 2));
    EXPECT_TRUE(FELoadingScreen::IsUp());
    EXPECT_TRUE(LoadingScreenShown());
    EXPECT_EQ(FELoadingScreen::ShownCollection(), 0x1234u);
    EXPECT_TRUE(FEGetHostFrontEnd().LoadingScreenUp());
    // Progress is held to a ceiling of 100, so 140 reads back as 100.
    FELoadingScreen::SetProgress(140);
    EXPECT_EQ(FELoadingScreen::Progress(), 100);
    FELoadingScreen::Dismiss(1);
    EXPECT_FALSE(FELoadingScreen::IsUp());
    EXPECT_EQ(FELoadingScreen::LastDismissFlag(), 1);
    EXPECT_FALSE(LoadingScreenShown());
    // LoadingScreenShown() answers for two sources. The loading screen was dismissed just above,
    // so only the boot screen's flag can make it true here; the flag is cleared again at the end
    // of the test.
    FESetBootScreenShown(true);
    EXPECT_TRUE(LoadingScreenShown()) << "the pushed boot screen counts as shown";
    FESetBootScreenShown(false);
}

// Two conditions keep the mission loading screen up, its minimum time and the hold, and both have
// to be over before an update takes it down.
TEST_F(FrameworkLoading, MissionLoadingScreenKeepsItsTimeAndTheHoldUntilLoadingCompletes)
{
    FELoadingScreen::MissionTimerSettings settings;
    settings.minimumSeconds = 1.0f;
    EXPECT_TRUE(FELoadingScreen::ShowMissionLoadingScreen(settings));
    EXPECT_FALSE(FELoadingScreen::ShowMissionLoadingScreen(settings)) << "one at a time";
    FELoadingScreen::HoldUntilLoadingComplete();
    // Half of the one second minimum has passed, so the time alone would keep the screen up here,
    // with or without the hold.
    FELoadingScreen::Update(0.5f);
    EXPECT_TRUE(FELoadingScreen::IsMissionLoadingScreenUp());
    // The time now stands at 0.5 + 1.0 = 1.5 seconds, past the minimum of 1.0, so from here on
    // only the hold keeps the screen up.
    FELoadingScreen::Update(1.0f);
    EXPECT_TRUE(FELoadingScreen::IsMissionLoadingScreenUp()) << "held";
    // Completing the load releases the hold but is not what the test relies on to take the screen
    // down: that is checked after the next update, which can be as short as 0.1 seconds because
    // the minimum was met earlier.
    FELoadingScreen::MLoadingComplete();
    EXPECT_FALSE(FELoadingScreen::IsHeld());
    FELoadingScreen::Update(0.1f);
    EXPECT_FALSE(FELoadingScreen::IsMissionLoadingScreenUp());
}

TEST(FrameworkLoadingRequests, LoadingFlowsJoinTheMonitorsListAndTheTwentyFirstIsRefused)
{
    // Other code in the process may already have requests listed, so the test counts from what it
    // finds and compares with that number at the end.
    const uint32_t before = LoadingMonitor::RequestCount();
    std::vector<std::unique_ptr<FELoadingRequest>> requests;
    // Makes one request more than there is room for. With none listed before, i runs from 0 to 20:
    // 21 requests for 20 places, with keys 0x100 to 0x114.
    for (uint32_t i = before; i < LoadingMonitor::kMaxRequests + 1; ++i)
        requests.push_back(std::make_unique<FELoadingRequest>(0x100 + i, "flow"));
    EXPECT_EQ(LoadingMonitor::RequestCount(), LoadingMonitor::kMaxRequests);
    EXPECT_FALSE(requests.back()->IsListed()) << "the 21st is refused";
    EXPECT_TRUE(requests.front()->IsListed());
    // While its flow is loading, a request answers with its own key, and with 0 once loading is
    // switched off. The first one was made with i equal to before, hence 0x100 + before.
    EXPECT_EQ(requests.front()->IsLoading(), 0x100u + before);
    requests.front()->SetLoading(false);
    EXPECT_EQ(requests.front()->IsLoading(), 0u);
    // This destroys the refused request along with the listed ones. The count must come back to
    // exactly the starting number, so a request that never got a place must not take one away when
    // it goes.
    requests.clear();
    EXPECT_EQ(LoadingMonitor::RequestCount(), before) << "destroyed requests leave the list";
}

TEST_F(FrameworkLoading, LanguageManagerLoadsItsPacksAndKeepsTheOthersWhenOneIsBad)
{
    WriteDemoFrontEnd();
    LanguageManager* m = LanguageManager::Create();
    ASSERT_NE(m, nullptr);
    // A second Create() hands back the existing manager, not a new one.
    EXPECT_EQ(LanguageManager::Create(), m);
    EXPECT_FALSE(m->IsBusy());
    // Creating the manager is enough to load the global texts; the front end's own texts wait for
    // Load(false), and Load(true) brings the game's in their place.
    EXPECT_STREQ(FELocalizer::GetString(bStringHash("COMMON_YES")), "Yes") << "the global texts";
    EXPECT_FALSE(FELocalizer::HasString(bStringHash("FE_TITLE")));
    EXPECT_TRUE(m->Load(false));
    EXPECT_STREQ(FELocalizer::GetString(bStringHash("FE_TITLE")), "NIGHTRUN");
    EXPECT_TRUE(m->Load(true));
    EXPECT_FALSE(FELocalizer::HasString(bStringHash("FE_TITLE"))) << "the game's texts replace the front end's";
    EXPECT_STREQ(FELocalizer::GetString(bStringHash("HUD_LAP")), "Lap {0:d} / {1:d}");
    // These five bytes overwrite the front end pack on disk, so the next Load(false) finds the
    // file but refuses its content. COMMON_NO comes from the global texts and has to survive that.
    std::vector<uint8_t> bad = {'N', 'R', 'L', 'P', 9};
    WriteGameFile("LANGUAGES\\ENGLISH_FRONTEND.BIN", bad);
    EXPECT_FALSE(m->Load(false));
    EXPECT_TRUE(FELocalizer::HasString(bStringHash("COMMON_NO"))) << "a refused pack leaves the other texts";
    char path[64];
    EXPECT_TRUE(LanguageManager::PackPath(FE_LANGUAGE_NORWEGIAN, "GLOBAL", path, sizeof path));
    EXPECT_STREQ(path, "LANGUAGES\\NORWEGIAN_GLOBAL.BIN");
    // Both refusals return false: 12 is not an accepted language number, and a buffer of 8 bytes
    // cannot hold even the 10 characters of the folder prefix. The Norwegian path above needs 30
    // characters and a terminator, well within 64.
    EXPECT_FALSE(LanguageManager::PackPath(12, "GLOBAL", path, sizeof path));
    EXPECT_FALSE(LanguageManager::PackPath(0, "GLOBAL", path, 8));
}

TEST(FrameworkLoadingSounds, ScreenTablesComeFirstAndContextsAndTriggersAreBounded)
{
    // The context stack is the process's: the screens of earlier tests may have left theirs.
    while (FEUISoundTable::ContextDepth() > 0)
        FEUISoundTable::PopContext();
    const std::vector<uint8_t> image = LoadingSoundImage();
    ASSERT_EQ(FEUISoundTable::LoadTables(image.data(), image.size()), FEUISoundTable::LoadResult::Ok);
    EXPECT_EQ(FEUISoundTable::TableCount(), 3u);
    const uint32_t accept = bStringHash("FE_ACCEPT");
    EXPECT_TRUE(FEUISoundTable::PlayMapped(accept));
    EXPECT_EQ(FEUISoundTable::LastPlayed(), 100u) << "the global table without screens";
    // Context 8 ends up on top of 7. PlayMapped searches down the stack before trying the global
    // table: table 8 has no FE_ACCEPT, table 7 gives 200, and the global 100 is not reached.
    // PlayScreenSound looks at the top context alone, so the same name fails there.
    ASSERT_TRUE(FEUISoundTable::PushContext(7));
    ASSERT_TRUE(FEUISoundTable::PushContext(8));
    EXPECT_TRUE(FEUISoundTable::PlayMapped(accept));
    EXPECT_EQ(FEUISoundTable::LastPlayed(), 200u) << "screen tables first";
    EXPECT_FALSE(FEUISoundTable::PlayScreenSound(accept)) << "the top screen's table lacks it";
    EXPECT_TRUE(FEUISoundTable::PlayGlobalSound(accept));
    EXPECT_EQ(FEUISoundTable::LastPlayed(), 100u);
    EXPECT_FALSE(FEUISoundTable::PlayGlobalSound(bStringHash("FE_SLIDE"))) << "false when unmapped";
    EXPECT_FALSE(FEUISoundTable::PlayMapped(bStringHash("NOTHING")));
    // The host front end's sound call goes through the same tables: FE_SLIDE is mapped only for
    // context 8, which is still on the stack.
    EXPECT_TRUE(FEGetHostFrontEnd().PlayUISound(bStringHash("FE_SLIDE")));
    // Two contexts are already on the stack, so this adds eight more, 52 to 59, to fill all ten
    // places. None of these keys has a table, and pushing them is still accepted.
    for (int i = 2; i < FEUISoundTable::kMaxContexts; ++i)
        ASSERT_TRUE(FEUISoundTable::PushContext(50 + uint32_t(i)));
    EXPECT_FALSE(FEUISoundTable::PushContext(99)) << "an 11th context is refused";
    EXPECT_EQ(FEUISoundTable::ContextDepth(), 10);
    // Fifteen pops for ten contexts: the last five find the stack empty and must leave the depth
    // at 0 instead of taking it negative.
    for (int i = 0; i < 15; ++i)
        FEUISoundTable::PopContext();
    EXPECT_EQ(FEUISoundTable::ContextDepth(), 0) << "not popped below empty";

    FESoundTrigger trigger{bStringHash("FE_BACK"), 1.0f, 1.0f};
    EXPECT_TRUE(FEUISoundTable::AddTrigger(&trigger));
    EXPECT_TRUE(FEUISoundTable::AddTrigger(&trigger));
    EXPECT_EQ(FEUISoundTable::TriggerCount(), 1) << "a trigger is added once";
    // The play count keeps running over the whole test, so the trigger is measured against its
    // value at this point.
    const uint32_t played = FEUISoundTable::PlayedCount();
    FEUISoundTable::UpdateTriggers(0.6f);
    EXPECT_EQ(FEUISoundTable::PlayedCount(), played);
    // The first 0.6 leaves 0.4 of the second, so nothing plays; this one runs past zero and plays
    // once. The remaining time restarts at the full 1.0, not 0.8, so the 0.2 overshoot is not
    // carried over.
    FEUISoundTable::UpdateTriggers(0.6f);
    EXPECT_EQ(FEUISoundTable::PlayedCount(), played + 1);
    EXPECT_EQ(FEUISoundTable::LastPlayed(), 101u);
    EXPECT_FLOAT_EQ(trigger.remaining, 1.0f) << "restarted";
    // The table works on the caller's trigger through its address, and this one is a local
    // variable, so it has to be removed before the test returns.
    FEUISoundTable::RemoveTrigger(&trigger);
    EXPECT_EQ(FEUISoundTable::TriggerCount(), 0);

    using R = FEUISoundTable::LoadResult;
    std::vector<uint8_t> bad = image;
    // Raises the table count in the image from 3 to 65535. The count is checked before the size,
    // so the answer is TooManyTables although the image is also far too short for that many.
    bad[8] = 0xFF;
    bad[9] = 0xFF;
    EXPECT_EQ(FEUISoundTable::LoadTables(bad.data(), bad.size()), R::TooManyTables);
    bad = image;
    bad.resize(image.size() - 3);
    EXPECT_EQ(FEUISoundTable::LoadTables(bad.data(), bad.size()), R::Truncated);
    bad = image;
    bad[0] = 'X';
    EXPECT_EQ(FEUISoundTable::LoadTables(bad.data(), bad.size()), R::BadMagic);
    // All three tables from the first load are still there after three refusals: an image has to
    // pass its checks before it replaces what is loaded.
    EXPECT_EQ(FEUISoundTable::TableCount(), 3u) << "a refused image changes nothing";
    FEUISoundTable::ClearTables();
}

// Once the front end's services are up, a UI sound the tables map goes to the sound system as the
// front-end sound of that number.
TEST_F(FrameworkLoading, MappedUISoundsReachTheSoundSystemsFrontEndSound)
{
    struct CueRecorder final : IAudio {
        void ForwardToController(int cue) override { cues.push_back(cue); }
        std::vector<int> cues;
    } audio;
    const std::vector<uint8_t> image = LoadingSoundImage();
    FEInitialiseServices();
    ASSERT_EQ(FEUISoundTable::LoadTables(image.data(), image.size()), FEUISoundTable::LoadResult::Ok);
    // Install returns the sound system that was there before. It has to be put back before the
    // test ends, because the recorder is a local object and the seam would otherwise keep pointing
    // at it.
    IAudio* before = Seam<IAudio>::Install(&audio);
    // No context is pushed yet, so FE_BACK gives 101 from the global table; with context 7 on the
    // stack FE_ACCEPT then gives 200. Those are the two cues expected, in that order.
    EXPECT_TRUE(FEUISoundTable::PlayMapped(bStringHash("FE_BACK")));
    ASSERT_TRUE(FEUISoundTable::PushContext(7));
    EXPECT_TRUE(FEUISoundTable::PlayMapped(bStringHash("FE_ACCEPT")));
    FEUISoundTable::PopContext();
    EXPECT_FALSE(FEUISoundTable::PlayMapped(bStringHash("NOTHING")));
    Seam<IAudio>::Install(before);
    EXPECT_EQ(audio.cues, (std::vector<int>{101, 200})) << "in order; an unmapped name plays nothing";
    FEUISoundTable::ClearTables();
}

TEST(FrameworkLoadingFonts, FontTableRoundTripsAndMeasures)
{
    FontManager fonts;
    const std::vector<uint8_t> image =
        nrtools::WriteFontTable({nrtools::MonospaceFont(FontManager::kDefaultFont, 48, 26, 22), nrtools::MonospaceFont("SMALL", 10, 5, 4)});
    ASSERT_EQ(fonts.LoadTable(image.data(), image.size()), FontManager::LoadResult::Ok);
    EXPECT_EQ(fonts.FontCount(), 2u);
    const FEFont* font = fonts.FindFont(FontManager::kDefaultFont);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->key, bStringHash("FONT_MOX_AQUARIUS_MEDIUM48"));
    // Three glyphs at an advance of 26 each make 78 at full scale.
    EXPECT_FLOAT_EQ(fonts.TextWidth(font, "abc", 1.0f), 78.0f);
    // The two bytes C3 B6 are one UTF-8 character that the font lacks. At scale 0.5 the letter a
    // advances 26 * 0.5 = 13 and the missing one half the line height, 24 * 0.5 = 12. Treating the
    // bytes as two characters would give 12 too many.
    EXPECT_FLOAT_EQ(fonts.TextWidth(font, "a\xC3\xB6", 0.5f), 13.0f + 12.0f) << "a missing glyph advances half a line";
    EXPECT_FLOAT_EQ(fonts.TextHeight(font, 0.5f), 24.0f);
    EXPECT_EQ(fonts.FindFont("NOPE"), nullptr);
    using R = FontManager::LoadResult;
    struct Case {
        size_t at;
        uint8_t value;
        R expected;
    };
    // Each case damages a single byte of a good image and names the answer expected. Raising the
    // count at 8 or at 16 + 8 makes the table claim more than the image holds, which is reported
    // as Truncated.
    for (const Case& c : {Case{0, 'x', R::BadMagic}, Case{4, 3, R::BadVersion}, Case{8, 0xFF, R::Truncated},
                          Case{16 + 8, 0xFF, R::Truncated}, Case{16 + 7, 0xFF, R::BadValue}, Case{16 + 12, 0xFF, R::UnsortedGlyphs}}) {
        std::vector<uint8_t> bad = image;
        bad[c.at] = c.value;
        // A fresh manager for each case, so that a count of 0 shows the refused table left no
        // fonts behind.
        FontManager other;
        EXPECT_EQ(other.LoadTable(bad.data(), bad.size()), c.expected) << c.at;
        EXPECT_EQ(other.FontCount(), 0u);
    }
}

// A font with a glyph texture: the table names the texture and each glyph's cell in it, and a
// drawn text's quads carry both; a cell outside the texture is refused.
TEST(FrameworkLoadingFonts, TexturedFontTableGivesEachGlyphItsCell)
{
    const nrtools::FontSpec demo = nrtools::DemoFont();
    const std::vector<uint8_t> image = nrtools::WriteFontTable({demo, nrtools::MonospaceFont("PLAIN", 10, 5, 4)});
    FontManager fonts;
    ASSERT_EQ(fonts.LoadTable(image.data(), image.size()), FontManager::LoadResult::Ok);
    const FEFont* font = fonts.FindFont(FontManager::kDefaultFont);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->texture, bStringHash(nrtools::kDemoFontTextureName));
    // A font without a glyph texture has texture 0, and both kinds can sit in the same table.
    EXPECT_EQ(fonts.FindFont("PLAIN")->texture, 0u);
    // '7' is cell 23: column 7 of row 1 of the 16 x 6 cells.
    const FEFontGlyph* seven = font->Find('7');
    ASSERT_NE(seven, nullptr);
    // The cell number follows from the character code: '7' is 55 and the cells start at the space,
    // 32, so 55 - 32 = 23 = 1 * 16 + 7. The four values are left, top, right and bottom as
    // fractions of the texture.
    EXPECT_FLOAT_EQ(seven->uv[0], 7.0f / 16.0f);
    EXPECT_FLOAT_EQ(seven->uv[1], 1.0f / 6.0f);
    EXPECT_FLOAT_EQ(seven->uv[2], 8.0f / 16.0f);
    EXPECT_FLOAT_EQ(seven->uv[3], 2.0f / 6.0f);

    FEDrawList::Reset();
    EXPECT_EQ(fonts.DrawText2D(font, "7 1", 100.0f, 50.0f, 0.5f, 0xFF102030u), 2) << "the space draws nothing";
    // The quads are read from the ended frame, so the frame has to be closed before EndedQuads()
    // is asked for them.
    FEDrawList::EndFrame();
    const std::vector<FEDrawQuad> drawn = FEDrawList::EndedQuads();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].texture, font->texture);
    EXPECT_EQ(drawn[0].space, FEDrawQuad::kStage);
    EXPECT_FLOAT_EQ(drawn[0].uv[0], seven->uv[0]);
    EXPECT_FLOAT_EQ(drawn[0].uv[3], seven->uv[3]);
    // The space draws no quad but still moves the pen. The '1' therefore starts at 100 + 2 * 26 *
    // 0.5 = 126, and its height is 48 * 0.5 = 24.
    EXPECT_FLOAT_EQ(drawn[1].corner[0], 100.0f + 2 * 26 * 0.5f) << "two advances on";
    EXPECT_FLOAT_EQ(drawn[1].up[1], 24.0f);
    FEDrawList::Reset();

    // The first glyph's left u (font header 16 + 16 bytes, the record's cell 12 bytes in) past 1.
    std::vector<uint8_t> bad = image;
    const float past = 1.5f;
    std::memcpy(&bad[16 + 16 + 12], &past, 4);
    FontManager other;
    EXPECT_EQ(other.LoadTable(bad.data(), bad.size()), FontManager::LoadResult::BadValue);
    // Cut inside the glyph records.
    EXPECT_EQ(other.LoadTable(image.data(), 16 + 16 + 28 * 3 + 5), FontManager::LoadResult::Truncated);
    EXPECT_EQ(other.FontCount(), 0u);
}

TEST(FrameworkLoadingRoutes, RouteTableRoundTripsAndRefusesDamage)
{
    nrtools::RouteSpec a;
    a.eventKey = bStringHash("demo_sprint");
    a.start[0] = 1.5f;
    a.direction[2] = 1.0f;
    a.end[2] = 300.0f;
    // The values are set in the last of the three segments, so a reader that loses its place
    // between segments would not bring them back. The second route has no segments at all.
    a.segments.resize(3);
    a.segments[2].points[7] = 9.0f;
    a.segments[2].distances[1] = 42.0f;
    nrtools::RouteSpec b;
    b.eventKey = 5;
    const std::vector<uint8_t> image = nrtools::WriteRouteTable({a, b});
    FERouteTable table;
    ASSERT_EQ(table.Load(image.data(), image.size()), FERouteTable::LoadResult::Ok);
    EXPECT_EQ(table.Count(), 2u);
    const FERoute* r = table.Find(bStringHash("demo_sprint"));
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->start[0], 1.5f);
    EXPECT_FLOAT_EQ(r->end[2], 300.0f);
    ASSERT_EQ(r->segments.size(), 3u);
    EXPECT_FLOAT_EQ(r->segments[2].points[7], 9.0f);
    EXPECT_FLOAT_EQ(r->segments[2].distances[1], 42.0f);
    EXPECT_EQ(table.Find(6), nullptr);
    using R = FERouteTable::LoadResult;
    std::vector<uint8_t> bad = image;
    bad.resize(image.size() - 1);
    EXPECT_EQ(table.Load(bad.data(), bad.size()), R::Truncated);
    // Unlike the UI sound tables, a refused route image leaves the table empty: the two routes
    // loaded before are gone.
    EXPECT_EQ(table.Count(), 0u);
    bad = image;
    // The count is stored low byte first at 16 + 40, so setting its third byte turns 3 into 65536
    // + 3.
    bad[16 + 40 + 2] = 0x01; // segment count of the first route: 65539
    EXPECT_EQ(table.Load(bad.data(), bad.size()), R::TooManySegments);
    // The same route twice means key 5 twice, which is refused, not merged.
    const std::vector<uint8_t> twice = nrtools::WriteRouteTable({b, b});
    EXPECT_EQ(table.Load(twice.data(), twice.size()), R::DuplicateKey);
}

TEST(FrameworkLoadingCameras, FrontEndCameraGroupsAreKeyedByTheirUpperCaseName)
{
    const char* names[] = {"Showroom", "carlot", "Showroom"};
    // Showroom is listed twice and makes one group, so three names give two.
    EXPECT_EQ(FEICECameraGroups::Create(names, 3), 2u);
    EXPECT_EQ(FEICECameraGroups::GroupKey("Showroom"), bStringHash("FEICECAM_SHOWROOM"));
    EXPECT_TRUE(FEICECameraGroups::Has(bStringHash("FEICECAM_CARLOT")));
    // Only the name given to Create or GroupKey is put in upper case. Has() takes a finished hash,
    // and the hash tells case apart, so a key made from the lower case name finds nothing.
    EXPECT_FALSE(FEICECameraGroups::Has(bStringHash("FEICECAM_carlot")));
    FEICECameraGroups::Clear();
}

namespace {
int gLoadingVaultHeard = 0;
// Adds up what it is told instead of storing it, so a second notification would show as 2. The
// counter sits at namespace scope because the listener is a plain function with no object to write
// to.
void LoadingVaultListener(int32_t loaded) { gLoadingVaultHeard += loaded; }
} // namespace

TEST_F(FrameworkLoading, FrontEndVaultRegistersItsRowsAndGoesAgain)
{
    WriteGameFile(nrtools::kDemoAttributesPath, nrtools::WriteDemoAttributesPack());
    ASSERT_TRUE(Attrib::LoadGlobalAttributes());
    const uint32_t rowClass = Attrib::StringToKey(nrtools::kDemoFrontEndRowClass);
    EXPECT_TRUE(LoadFrontEndTable(rowClass).empty()) << "no rows before the vault";
    EXPECT_FALSE(FEFrontEndVault::LoadFrontendVault()) << "the pack is missing";
    WriteGameFile(FEFrontEndVault::kPath, nrtools::WriteDemoFrontEndVaultPack());
    FEFrontEndVault::SetListener(&LoadingVaultListener);
    ASSERT_TRUE(FEFrontEndVault::LoadFrontendVault());
    EXPECT_EQ(gLoadingVaultHeard, 1) << "the listener hears 1, once";
    // Loading again while the vault is in succeeds without telling the listener a second time.
    EXPECT_TRUE(FEFrontEndVault::LoadFrontendVault());
    EXPECT_EQ(gLoadingVaultHeard, 1);
    ASSERT_NE(Attrib::FindVault("frontend.vlt"), nullptr);
    const std::vector<uint32_t> rows = LoadFrontEndTable(rowClass);
    ASSERT_EQ(rows.size(), size_t(nrtools::kDemoFrontEndRows));
    // The row keys come back in ascending order.
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    EXPECT_NE(std::find(rows.begin(), rows.end(), Attrib::StringToKey("main_menu")), rows.end());
    FEFrontEndVault::UnloadFrontendVault();
    EXPECT_FALSE(FEFrontEndVault::IsLoaded());
    EXPECT_EQ(Attrib::FindVault("frontend.vlt"), nullptr) << "frontend.vlt unregistered";
    // A use count of -1 means the memory file is not registered at all, as opposed to registered
    // with no users.
    EXPECT_EQ(Attrib::GetMemoryFileUseCount("frontend.bin"), -1) << "frontend.bin unregistered";
    EXPECT_TRUE(LoadFrontEndTable(rowClass).empty());
    std::vector<uint8_t> bad = nrtools::WriteDemoFrontEndVaultPack();
    bad.resize(bad.size() / 2);
    EXPECT_FALSE(FEFrontEndVault::RegisterFrontendVault(bad.data(), bad.size())) << "a damaged pack is refused";
    // The start-up vault goes as the screens unload it.
    if (Attrib::Vault* v = Attrib::FindVault("db.vlt")) {
        v->Clean();
        v->Unbind(0);
        Attrib::CollectGarbage();
        v->Release();
        Attrib::UnregisterMemoryFile("db.bin");
        Attrib::UnregisterVault("db.vlt");
        Attrib::CollectGarbage();
    }
}

// Kept last among the tests that make a host: the runtime stays for the process, and a level 0
// whose load failed makes the next root load report.
TEST_F(FrameworkLoading, WithoutTheRootMovieTheHostIsReadyAndSaysSo)
{
    MoxManager* host = StartHost(20, "NOROOT");
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->IsReady()) << "a missing root movie does not hold the boot";
    EXPECT_FALSE(host->HasRootMovie());
    // The screen movie interface has to agree with the host that there is no root movie, since
    // screens ask it and not the host.
    EXPECT_FALSE(FE::ScreenMovie().HasRootMovie());
}
