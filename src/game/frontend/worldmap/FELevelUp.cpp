/*
 * Shows one career level value in a movie and closes when the movie reports that it is done. Start
 * pushes the screen; once that has entered, the flow reads the level value and the screen passes
 * it on as two texts. The movie's ExitLevelUp queues a command that returns through OnCommand and
 * ends the flow.
 */
#include "game/frontend/worldmap/FELevelUp.h"

#include "game/frontend/framework/FEScreenCommands.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/worldmap/PostRaceServices.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"

#include <cmath>
#include <string>

namespace FE {

namespace {
LevelUp* gLevelUp = nullptr;

MoxMenuScreen* MakeLevelUp(int32_t screenId, const char* movieName)
{
    if (gLevelUp != nullptr) // one live level-up screen
        return nullptr;
    return new LevelUp(screenId, movieName);
}
// Queued like every screen input: the flow runs at the root's next frame, not inside the script.
MoxValue* ExitLevelUp(MoxValue*, int32_t)
{
    FEScreenInput::Queue(FEScreenInput::kCommand, LevelUpStateManager::kDoneCommand);
    return MoxValue::GetUndefined();
}

class LevelUpCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return LevelUp::kCommandName; }
    void RegisterCommands() override { SetMember("ExitLevelUp", MoxNativeFunction::Create(&ExitLevelUp)); }
};

} // namespace

// Splits the value into a level and twentieths of the next one: 5.75 gives level 4 and progress
// 15, and 5.99 gives progress 19 because the product is truncated. An infinite or NaN value gives
// 0 and 0.
LevelUpValues LevelUpValuesOf(float levelValue)
{
    LevelUpValues v;
    if (!std::isfinite(levelValue))
        return v;
    const double value = double(levelValue);
    const double whole = std::floor(value);
    // The range check comes before the cast because converting a double that does not fit an
    // int32_t is undefined; such a value shows level 0.
    v.level = whole > -2.0e9 && whole < 2.0e9 ? int32_t(value) - 1 : 0;
    double fraction = value - whole;
    if (!(fraction > 0.0))
        fraction = 0.0;
    if (fraction > 1.0)
        fraction = 1.0;
    v.progress = int32_t(float(fraction) * 20.0f);
    return v;
}

LevelUp::LevelUp(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName) { gLevelUp = this; }

LevelUp::~LevelUp()
{
    if (gLevelUp == this)
        gLevelUp = nullptr;
}

LevelUp* LevelUp::Get() { return gLevelUp; }

void LevelUp::RegisterScreen() { FEScreenTable::Register(kScreenId, kMovie, &MakeLevelUp); }

void LevelUp::RegisterScreenCommands()
{
    RegisterScreenCommandObject(
        kCommandName, []() -> MoxExtObject* { return new LevelUpCommands(); });
}

void LevelUp::ShowValues(float levelValue)
{
    const LevelUpValues v = LevelUpValuesOf(levelValue);
    const std::string level = std::to_string(v.level), xp = std::to_string(v.progress);
    // These point into the local strings, which must outlive both movie calls.
    const char* levelArg = level.c_str();
    const char* xpArg = xp.c_str();
    CallScreenFunctionV("SetLevel", nullptr, 0, 1, &levelArg);
    CallScreenFunctionV("SetXP", nullptr, 0, 1, &xpArg);
}

// Done in the destructor, so the rewards are refreshed however the flow ends.
LevelUpStateManager::~LevelUpStateManager() { PostRaceServices().RefreshCareerRewards(); }

void LevelUpStateManager::Start() { PushScreenWithState(LevelUp::kScreenId, 0, 0); }

void LevelUpStateManager::OnEnterComplete()
{
    if (LevelUp* screen = LevelUp::Get())
        screen->ShowValues(PostRaceServices().CareerLevelValue());
}

void LevelUpStateManager::OnCommand(int32_t code)
{
    if (code == kDoneCommand)
        ExitToParent();
}

} // namespace FE
