#pragma once
// The script natives of four screens of the front end: the PC controller configuration (screen
// 90, pushed by the options flow's controls state), the video calibration (89), the hints and
// tips (92) and the loading screens (10, 11, 12). Each screen publishes its natives, in this order,
// on a command object named after the screen's class when its movie is built:
//   "FEControllerOptionsScreenPC": "InitializeData", "HandleLTrigger", "HandleRTrigger",
//     "DefaultSettings", "ClearKey", "NotInConfigMode", "OptionHighlighted", "OptionSelected",
//     "UpdateControllerConfigScreen"
//   "FEVideoCalibrationScreen": "Step1ScreenData", "Step2ScreenData", "Step3ScreenData", "ExitScreen"
//   "FEHintsTipsScreen": "GetToggleData", "GetPageData"
//   "FELoadingScreenManager": "GetEventData", "SetAnimationCompleted", "OnEnterComplete",
//     "ChangeState", "GetLoadingTexts", "TextFadeOutComplete", "OnScreenExitComplete"
// The movie's input natives reach the flows the way the front end's own screen natives do (queued
// for the root manager's next frame): the triggers and the option highlight and choice of the
// controller screen and the calibration's exit (the flow's back). The others answer the flows'
// data, which these flows do not keep: they return the undefined value and change nothing. The
// loading screens' natives are the loading screen's own (FELoadingScreen.h): the event's name,
// the tips and the movie's transitions.
#include "game/frontend/framework/FELoadingScreen.h"
#include "game/frontend/framework/MoxMenuScreen.h"

#include <cstdint>

namespace FE {

class FEControllerOptionsScreenPC final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 90;
    static constexpr const char* kMovie = "PCControllerConfig";
    static constexpr const char* kCommandName = "FEControllerOptionsScreenPC";
    using MoxMenuScreen::MoxMenuScreen;
    void RegisterScreenCommands() override;
};

class FEVideoCalibrationScreen final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 89;
    static constexpr const char* kMovie = "VideoCalibration";
    static constexpr const char* kCommandName = "FEVideoCalibrationScreen";
    using MoxMenuScreen::MoxMenuScreen;
    void RegisterScreenCommands() override;
};

class FEHintsTipsScreen final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 92;
    static constexpr const char* kMovie = "HintsTips";
    static constexpr const char* kCommandName = "FEHintsTipsScreen";
    using MoxMenuScreen::MoxMenuScreen;
    void RegisterScreenCommands() override;
};

// The three loading screens share one class and one command object.
class FELoadingScreenManager final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenIds[3] = {10, 11, 12};
    static constexpr const char* kMovies[3] = {"LoadingScreen", "MissionLoadingScreen", "LongLoadingScreen"};
    static constexpr const char* kCommandName = FELoadingScreen::kCommandName;
    using MoxMenuScreen::MoxMenuScreen;
    void RegisterScreenCommands() override;
};

// Enters the screens' classes in the front end's screen table.
void RegisterOptionScreens();

} // namespace FE
