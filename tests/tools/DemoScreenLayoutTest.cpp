// The demo's screen movies are laid out on the stage the UI host runs (640 x 480): each movie's
// header gives that stage, and every text field and art shape its timeline places, at the place
// its parents put it, starts on the stage with room for its text below and beside it.
#include "demo/DemoScreenMovies.h"
#include "formats/fng/FengPackageWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using nrtools::MovieCharacter;
using nrtools::MovieDescription;

struct Placed {
    std::string path;
    const MovieCharacter* character;
    float x, y;
};

// Every placement of the first frame, through the sprites' own first frames, at its stage place.
std::vector<Placed> PlacedOnStage(const MovieDescription& d)
{
    std::vector<Placed> out;
    std::function<void(const nrtools::MovieTimeline&, const std::string&, float, float, int)> walk =
        [&](const nrtools::MovieTimeline& timeline, const std::string& parent, float x, float y, int nesting) {
            if (timeline.frames.empty() || nesting > 16)
                return;
            for (const nrtools::MovieControl& c : timeline.frames[0].controls) {
                const nrtools::MoviePlace& p = c.place;
                if (p.characterId < 0 || size_t(p.characterId) >= d.characters.size() || (p.flags & 0x02u) == 0)
                    continue;
                const MovieCharacter& ch = d.characters[size_t(p.characterId)];
                const std::string path = parent + (parent.empty() ? "" : ".") + p.name.value_or("?");
                const float px = x + p.matrix[4], py = y + p.matrix[5];
                if (ch.type == 5)
                    walk(ch.timeline, path, px, py, nesting + 1);
                else
                    out.push_back({path, &ch, px, py});
            }
        };
    walk(d.timeline, "", 0.0f, 0.0f, 0);
    return out;
}

} // namespace

TEST(DemoScreenLayout, EveryScreenElementStartsOnTheHostsStage)
{
    const std::vector<std::pair<const char*, MovieDescription>> screens = {
        {"TreeMenu", nrtools::DemoTreeMovieDescription("~FE_MAIN_MENU")},
        {"PauseMenu", nrtools::DemoTreeMovieDescription("~FE_PAUSED", nrtools::DemoScreenLook::kPanel)},
        {"Title", nrtools::DemoTitleMovieDescription("NIGHTRUN", "~FE_PRESS_START")},
        {"Dialog", nrtools::DemoDialogMovieDescription()},
        {"CustomizeQuickRace", nrtools::DemoQuickRaceMovieDescription()},
        {"CarSelectMenu", nrtools::DemoCarSelectMovieDescription()},
        {"MyCarsMenu", nrtools::DemoMyCarsMovieDescription()},
        {"CarShopMenu", nrtools::DemoCarShopMovieDescription()},
        {"CarsMenu", nrtools::DemoCarPanelMovieDescription()},
        {"PostRace", nrtools::DemoResultsMovieDescription()},
        {"PerformanceTuning", nrtools::DemoTuningMovieDescription()},
        {"PaintMenu", nrtools::DemoPaintMovieDescription()},
        {"VinylSelectMenu", nrtools::DemoVinylSelectMovieDescription()},
        {"LoadingScreen", nrtools::DemoLoadingScreenMovieDescription()},
        {"PhotoMode", nrtools::DemoPhotoModeMovieDescription()},
    };
    // A text needs a line's height below its top and a few letters' room to its right.
    constexpr float kLine = 16.0f, kLetters = 40.0f;
    for (const auto& [name, d] : screens) {
        SCOPED_TRACE(name);
        EXPECT_EQ(d.stageWidth, 640u);
        EXPECT_EQ(d.stageHeight, 480u);
        const std::vector<Placed> placed = PlacedOnStage(d);
        EXPECT_GT(placed.size(), 2u);
        for (const Placed& p : placed) {
            const float height = p.character->type == 2 ? p.character->height : 0.0f;
            const float width = p.character->type == 2 ? kLetters : 0.0f;
            EXPECT_GE(p.x, 0.0f) << p.path;
            EXPECT_GE(p.y, 0.0f) << p.path;
            EXPECT_LE(p.x + width, nrtools::kDemoStageWidth) << p.path << " at x " << p.x;
            EXPECT_LE(p.y + std::max(height, p.character->type == 2 ? kLine : 0.0f), nrtools::kDemoStageHeight)
                << p.path << " at y " << p.y;
        }
    }
}

// The rows of the longest tree menu end above the help bar, and the tuning sliders' last end
// label above the tuning screen's window onto the showroom.
TEST(DemoScreenLayout, TheRowsAndSlidersEndAboveTheHelpBar)
{
    const float lastRow = nrtools::kDemoTreeRowTop + nrtools::kDemoTreeRowStep * float(nrtools::kDemoTreeRows - 1);
    EXPECT_LE(lastRow + 16.0f, nrtools::kDemoHelpY);
    const float lastSlider = nrtools::kDemoTuningTop + nrtools::kDemoTuningStep * float(nrtools::kDemoTuningSliders - 1);
    EXPECT_LE(lastSlider + nrtools::kDemoTuningLabelDrop + 16.0f, nrtools::kDemoTuningWindowY);
}

// The pause menu stands over the race, whose HUD keeps its corners: its button help (the accept
// and back groups it shows) lies along the bottom of its own panel, not along the stage's bottom
// where the HUD's minimap is (its "SELECT" stood over the minimap).
TEST(DemoScreenLayout, ThePauseMenusHelpLiesInItsPanelClearOfTheMinimap)
{
    const MovieDescription d = nrtools::DemoTreeMovieDescription("~FE_PAUSED", nrtools::DemoScreenLook::kPanel);
    constexpr float kLine = 16.0f, kWord = 60.0f;
    const float mapX = nrtools::kDemoHudMinimapX, mapY = nrtools::kDemoHudMinimapY, mapSize = nrtools::kDemoHudMinimapSize;
    int helps = 0;
    for (const Placed& p : PlacedOnStage(d)) {
        if (p.character->type != 2 ||
            (p.path.find(".helpgroup_a.") == std::string::npos && p.path.find(".helpgroup_b.") == std::string::npos))
            continue;
        ++helps;
        SCOPED_TRACE(p.path);
        EXPECT_GE(p.x, nrtools::kDemoPanelX);
        EXPECT_LE(p.x + kWord, nrtools::kDemoPanelX + nrtools::kDemoPanelWidth);
        EXPECT_GE(p.y, nrtools::kDemoPanelY);
        EXPECT_LE(p.y + kLine, nrtools::kDemoPanelY + nrtools::kDemoPanelHeight);
        const bool overMap = p.x < mapX + mapSize && p.x + kWord > mapX && p.y < mapY + mapSize && p.y + kLine > mapY;
        EXPECT_FALSE(overMap) << "at (" << p.x << ", " << p.y << ")";
    }
    EXPECT_EQ(helps, 3); // the two groups' texts and the accept text's shadow
    // The pause menu's rows (it shows at most five) end above its help.
    EXPECT_LE(nrtools::kDemoTreeRowTop + nrtools::kDemoTreeRowStep * 4.0f + kLine, nrtools::kDemoPanelHelpY);
}
