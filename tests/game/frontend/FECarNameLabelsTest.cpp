// The drivers' name labels over the cars: the front end fills the car render side's text hook with
// its fonts, turning the render side's colour word into the font's.
#include "formats/frontend/FrontEndContentWriter.h"
#include "game/core/math/bMatrix.h"
#include "game/core/string/bStringHash.h"
#include "game/frontend/framework/FECarNameLabels.h"
#include "game/frontend/framework/FEDrawList.h"
#include "game/frontend/framework/FontManager.h"
#include "game/render/cars/CarRenderInfo.h"

#include <gtest/gtest.h>

namespace {

// Checks how a label's colour is converted, how many quads a label draws and what installing does
// to the render hooks. The font manager, the draw list and the hooks are shared by the whole
// program, so the fixture loads a table with just the default font, empties the list and saves the
// hooks, then undoes this after each test.
class CarNameLabelFonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        FontManager::Get().Clear();
        const std::vector<uint8_t> table =
            nrtools::WriteFontTable({nrtools::MonospaceFont(FontManager::kDefaultFont, 48, 26, 22)});
        ASSERT_EQ(FontManager::Get().LoadTable(table.data(), table.size()), FontManager::LoadResult::Ok);
        FEDrawList::Reset();
        mSaved = GetCarRenderDrawHooks();
    }
    void TearDown() override
    {
        SetCarRenderDrawHooks(mSaved);
        FEDrawList::Reset();
        FontManager::Get().Clear();
    }
    // A label facing along -y, upright, at (10, 20, 3).
    static bMatrix4 LabelPlacement()
    {
        // The rows are the label's right, up and facing axes and then its position, so the text's
        // up runs along world z.
        return bMatrix4{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {10, 20, 3, 1}};
    }
    CarRenderDrawHooks mSaved;
};

TEST(CarNameLabelColour, TheRenderSidesColourWordBecomesTheFontsAlphaFirstWord)
{
    // 0x5AFFFF00 + alpha, alpha in the lowest byte, is 0xAA5AFFFF to the fonts.
    static_assert(FECarLabelColour(0x5AFFFF00u + 0xFFu) == 0xFF5AFFFFu);
    // The word is rotated right by one byte: 0x5AFFFF40 becomes 0x405AFFFF, the other three bytes
    // keeping their order.
    static_assert(FECarLabelColour(0x5AFFFF00u + 0x40u) == 0x405AFFFFu);
    static_assert(FECarLabelColour(0x5AFFFF00u) == 0x005AFFFFu);
}

TEST_F(CarNameLabelFonts, ALabelDrawsOneQuadPerCharacterInTheNamedFontAndNothingWithoutIt)
{
    const uint32_t font = bStringHash(FontManager::kDefaultFont);
    EXPECT_EQ(FEDrawCarNameLabel(font, "Razor", LabelPlacement(), 0.015f, 0x5AFFFF80u), 5);
    // An unknown font does not fall back on the loaded one; like a null text or a size of zero, it
    // gives a count of 0.
    EXPECT_EQ(FEDrawCarNameLabel(bStringHash("FONT_NOBODY_HAS"), "Razor", LabelPlacement(), 0.015f, 0x5AFFFF80u), 0);
    EXPECT_EQ(FEDrawCarNameLabel(font, nullptr, LabelPlacement(), 0.015f, 0x5AFFFF80u), 0);
    EXPECT_EQ(FEDrawCarNameLabel(font, "Razor", LabelPlacement(), 0.0f, 0x5AFFFF80u), 0);
}

TEST_F(CarNameLabelFonts, InstallingFillsTheTextHookAndKeepsTheOtherHooks)
{
    CarRenderDrawHooks hooks = GetCarRenderDrawHooks();
    // Emptied first, so that a filled hook below must come from the install call.
    hooks.drawText = nullptr;
    // A function of this test's own, so finding it again shows the install kept it.
    hooks.releaseModel = [](eModel*) {};
    SetCarRenderDrawHooks(hooks);
    FEInstallCarNameLabels();
    const CarRenderDrawHooks& installed = GetCarRenderDrawHooks();
    ASSERT_NE(installed.drawText, nullptr);
    EXPECT_EQ(installed.releaseModel, hooks.releaseModel);
    installed.drawText(nullptr, bStringHash(FontManager::kDefaultFont), "Ace", LabelPlacement(), 0.015f,
                       0x5AFFFFFFu);
    // The quads are counted for a closed frame, so the frame must end first; "Ace" gives 3.
    FEDrawList::EndFrame();
    EXPECT_EQ(FEDrawList::LastFrameQuads(), 3);
}

} // namespace
