// The controller, calibration, hints and loading screens: the screen table makes their classes,
// and each publishes its natives under its command object when its movie is built.
#include "FrameworkHostSupport.h"

#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/garage/GarageScreenNatives.h"
#include "game/frontend/garage/OptionScreenNatives.h"
#include "tests/support/FreshProcess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class GarageOptionScreenNatives : public FrameworkHostRoot {};

bool OsnDefined(MoxManager* host, const std::string& path)
{
    char text[64] = {};
    return host->GetVariable(path.c_str(), text, sizeof text) && text[0] != '\0' && std::strcmp(text, "undefined") != 0;
}

} // namespace

TEST_F(GarageOptionScreenNatives, TheTableMakesTheScreensAndTheirNativesArePublished)
{
    // In a fresh process: a screen's command object stays in the UI runtime for the process once
    // any screen of its kind registered it (the loading screen's, shown by another test, say), and
    // this test sees each object appear as its screen registers.
    if (!testsupport::InFreshProcess())
        return;
    WriteDemoFrontEnd();
    MoxManager* host = StartHost();
    ASSERT_NE(host, nullptr);
    FE::RegisterGarageScreens();
    struct Case {
        int32_t id;
        const char* movie;
        const char* command;
        std::vector<const char*> natives;
    };
    const Case cases[] = {
        {90, "PCControllerConfig", FE::FEControllerOptionsScreenPC::kCommandName,
         {"InitializeData", "HandleLTrigger", "HandleRTrigger", "DefaultSettings", "ClearKey", "NotInConfigMode",
          "OptionHighlighted", "OptionSelected", "UpdateControllerConfigScreen"}},
        {89, "VideoCalibration", FE::FEVideoCalibrationScreen::kCommandName,
         {"Step1ScreenData", "Step2ScreenData", "Step3ScreenData", "ExitScreen"}},
        {92, "HintsTips", FE::FEHintsTipsScreen::kCommandName, {"GetToggleData", "GetPageData"}},
        {12, "LongLoadingScreen", FE::FELoadingScreenManager::kCommandName,
         {"GetEventData", "SetAnimationCompleted", "OnEnterComplete", "ChangeState", "GetLoadingTexts",
          "TextFadeOutComplete", "OnScreenExitComplete"}},
    };
    for (const Case& c : cases) {
        const FEScreenRow* row = FEScreenTable::Find(c.id);
        ASSERT_NE(row, nullptr) << c.id;
        EXPECT_STREQ(row->movie, c.movie);
        ASSERT_NE(row->factory, nullptr) << c.id;
        std::unique_ptr<FE::MoxMenuScreen> screen(row->factory(row->id, row->movie));
        EXPECT_FALSE(OsnDefined(host, c.command)) << c.command << " before its screen registers";
        screen->RegisterScreenCommands();
        EXPECT_TRUE(OsnDefined(host, c.command)) << c.command;
        for (const char* native : c.natives)
            EXPECT_TRUE(OsnDefined(host, std::string(c.command) + "." + native)) << c.command << "." << native;
        EXPECT_FALSE(OsnDefined(host, std::string(c.command) + ".NoSuchNative"));
    }
    EXPECT_NE(dynamic_cast<FE::FELoadingScreenManager*>(
                  std::unique_ptr<FE::MoxMenuScreen>(FEScreenTable::Find(10)->factory(10, "LoadingScreen")).get()),
              nullptr);
}
