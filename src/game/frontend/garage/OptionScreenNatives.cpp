/*
 * Connects the script natives of the option, calibration, hints and loading screens to the front
 * end. Constant tables pair each native's name with a function, and a template indexed by table
 * row turns a table into a command object. Natives that carry input put an event on the screen
 * input queue and return undefined, so they never call a flow directly. The screens' classes must
 * be entered in the screen table before they can be made from it by number.
 */
#include "game/frontend/garage/OptionScreenNatives.h"

#include "game/frontend/framework/FELoadingScreen.h"
#include "game/frontend/framework/FEScreenCommands.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"

#include <iterator>

namespace FE {

namespace {

MoxValue* Undefined() { return MoxValue::GetUndefined(); }

// A missing or unreadable argument becomes 0, so natives can be called with fewer arguments than
// they read.
int32_t Arg(int32_t n)
{
    int32_t value = 0;
    return MoxGetArgInt(n, &value) ? value : 0;
}

// An answer of a flow these screens have none of.
MoxValue* NoAnswer(MoxValue*, int32_t) { return Undefined(); }

// The button is a template argument because a native is a plain function pointer with no room for
// extra data; each button gets its own function.
template <int32_t Button>
MoxValue* QueueButton(MoxValue*, int32_t)
{
    FEScreenInput::Queue(FEScreenInput::kButton, Button);
    return Undefined();
}

// Three arguments are queued whatever the movie passed: a call with just 4 queues 4, 0, 0.
template <FEScreenInput::Kind K>
MoxValue* QueueInput(MoxValue*, int32_t)
{
    FEScreenInput::Queue(K, Arg(0), Arg(1), Arg(2));
    return Undefined();
}

struct Native {
    const char* name;
    MoxValue* (*function)(MoxValue*, int32_t);
};

constexpr Native kControllerNatives[] = {
    {"InitializeData", &NoAnswer},
    {"HandleLTrigger", &QueueButton<FEStateManager::kButtonLTrigger>},
    {"HandleRTrigger", &QueueButton<FEStateManager::kButtonRTrigger>},
    {"DefaultSettings", &NoAnswer},
    {"ClearKey", &NoAnswer},
    {"NotInConfigMode", &NoAnswer},
    {"OptionHighlighted", &QueueInput<FEScreenInput::kOptionHighlighted>},
    {"OptionSelected", &QueueInput<FEScreenInput::kOptionSelected>},
    {"UpdateControllerConfigScreen", &NoAnswer},
};
constexpr Native kCalibrationNatives[] = {
    {"Step1ScreenData", &NoAnswer},
    {"Step2ScreenData", &NoAnswer},
    {"Step3ScreenData", &NoAnswer},
    {"ExitScreen", &QueueButton<FEStateManager::kButtonBack>},
};
constexpr Native kHintsNatives[] = {
    {"GetToggleData", &NoAnswer},
    {"GetPageData", &NoAnswer},
};

struct Table {
    const char* command;
    const Native* natives;
    int count;
};
// The position in this table is the Index used by the templates below and by the RegisterOnce
// calls, so a row may not move without changing those numbers.
constexpr Table kTables[] = {
    {FEControllerOptionsScreenPC::kCommandName, kControllerNatives, int(std::size(kControllerNatives))},
    {FEVideoCalibrationScreen::kCommandName, kCalibrationNatives, int(std::size(kCalibrationNatives))},
    {FEHintsTipsScreen::kCommandName, kHintsNatives, int(std::size(kHintsNatives))},
};

template <int Index>
class OptionScreenCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return kTables[Index].command; }
    void RegisterCommands() override
    {
        // Members are set in table order, which keeps the order the header promises.
        for (int i = 0; i < kTables[Index].count; ++i)
            SetMember(kTables[Index].natives[i].name, MoxNativeFunction::Create(kTables[Index].natives[i].function));
    }
};

template <int Index>
MoxExtObject* MakeCommands()
{
    return new OptionScreenCommands<Index>();
}

template <int Index>
void RegisterOnce()
{
    // A factory is passed instead of a finished object. MakeCommands has Index built in, so it
    // fits a plain function pointer.
    RegisterScreenCommandObject(kTables[Index].command, &MakeCommands<Index>);
}

template <typename Screen>
MoxMenuScreen* MakeScreen(int32_t screenId, const char* movieName)
{
    // The new screen is returned as a raw pointer, so whoever calls the factory takes it over.
    return new Screen(screenId, movieName);
}

} // namespace

// The numbers in these three calls are rows of kTables and must match each screen's own command
// name.
void FEControllerOptionsScreenPC::RegisterScreenCommands() { RegisterOnce<0>(); }
void FEVideoCalibrationScreen::RegisterScreenCommands() { RegisterOnce<1>(); }
void FEHintsTipsScreen::RegisterScreenCommands() { RegisterOnce<2>(); }
// The loading screens have no row in kTables; their natives come from FELoadingScreen.
void FELoadingScreenManager::RegisterScreenCommands() { FELoadingScreen::RegisterNatives(); }

void RegisterOptionScreens()
{
    FEScreenTable::Register(FEControllerOptionsScreenPC::kScreenId, FEControllerOptionsScreenPC::kMovie,
                            &MakeScreen<FEControllerOptionsScreenPC>);
    FEScreenTable::Register(FEVideoCalibrationScreen::kScreenId, FEVideoCalibrationScreen::kMovie,
                            &MakeScreen<FEVideoCalibrationScreen>);
    FEScreenTable::Register(FEHintsTipsScreen::kScreenId, FEHintsTipsScreen::kMovie, &MakeScreen<FEHintsTipsScreen>);
    // Ids and movies are paired by position, so 11 goes with "MissionLoadingScreen". The bound 3
    // is the length of both arrays.
    for (int i = 0; i < 3; ++i)
        FEScreenTable::Register(FELoadingScreenManager::kScreenIds[i], FELoadingScreenManager::kMovies[i],
                                &MakeScreen<FELoadingScreenManager>);
}

} // namespace FE
