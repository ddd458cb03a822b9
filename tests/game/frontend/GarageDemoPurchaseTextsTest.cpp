// The demo's global language pack labels the buttons of the garage's purchase questions: buy and
// cancel, which the paint, vinyl, body kit and performance purchases ask with.
#include "demo/DemoCarFrontEnd.h"
#include "demo/DemoFrontEnd.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FELanguage.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/garage/FEAftermarketStateManager.h"
#include "game/frontend/garage/FEVinylEditFlows.h"

#include <gtest/gtest.h>

#include <vector>

// Compares the button keys of the demo and the garage's state managers first, so that the later
// lookups by the managers' constants use the demo's own keys. The language file is then found by
// its path, loaded into a table and registered with the localizer, where FEDialogText must find
// the texts. The table is a local, so it is removed again before the test returns.
TEST(GarageDemoPurchaseTexts, TheGlobalPackLabelsTheBuyAndCancelButtons)
{
    EXPECT_EQ(nrtools::kDemoBuyTextKey, FEAftermarketStateManager::kBuyKey);
    EXPECT_EQ(nrtools::kDemoBuyTextKey, FEVinylSelectStateManager::kBuyKey);
    EXPECT_EQ(nrtools::kDemoCancelTextKey, FEAftermarketStateManager::kCancelKey);
    EXPECT_EQ(nrtools::kDemoCancelTextKey, FE::kDialogKeyAlt);
    const nrtools::DemoFile* global = nullptr;
    const std::vector<nrtools::DemoFile> files = nrtools::DemoFrontEndFiles();
    // Iterates by reference because global keeps the address of an element of files; a copy would
    // leave it dangling.
    for (const nrtools::DemoFile& f : files)
        if (f.path == "LANGUAGES\\ENGLISH_GLOBAL.BIN")
            global = &f;
    ASSERT_NE(global, nullptr);
    FELanguageTableData table;
    ASSERT_EQ(table.Load(global->bytes.data(), global->bytes.size()), FELanguageTableData::LoadResult::Ok);
    ASSERT_TRUE(FELocalizer::AddTable(&table));
    EXPECT_STREQ(FEDialogText(FEAftermarketStateManager::kBuyKey), "Buy");
    EXPECT_STREQ(FEDialogText(FE::kDialogKeyAlt), "Cancel");
    EXPECT_STREQ(FEDialogText(FE::kDialogKeyOk), "OK") << "the texts the pack had stay";
    FELocalizer::RemoveTable(&table);
}
