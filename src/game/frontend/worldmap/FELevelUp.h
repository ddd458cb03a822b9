#pragma once
// The level-up screen ("LevelUp", screen 9) and its flow: the movie animates the player's level
// and the progress towards the next one, and says when it is done (front-end command 13).
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"

#include <cstdint>

namespace FE {

// What the screen shows for the career's level value: its integer part minus 1, and the
// fraction (limited to 0..1) times 20, truncated.
struct LevelUpValues {
    int32_t level = 0;
    int32_t progress = 0;
};
LevelUpValues LevelUpValuesOf(float levelValue);

class LevelUp : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 9;
    static constexpr const char* kMovie = "LevelUp";
    static constexpr const char* kCommandName = "cmdLevelUpScreen";
    LevelUp(int32_t screenId, const char* movieName);
    ~LevelUp() override;
    static LevelUp* Get();
    static void RegisterScreen();
    // "SetLevel" and "SetXP" of the level value.
    void ShowValues(float levelValue);
    // The movie's "ExitLevelUp" sends front-end command 13 to the active flow.
    void RegisterScreenCommands() override;
};

class LevelUpStateManager : public FEStateManager {
public:
    static constexpr int32_t kDoneCommand = 13;
    ~LevelUpStateManager() override;
    void Start() override;
    void OnEnterComplete() override;
    void OnCommand(int32_t code) override;
};

} // namespace FE
