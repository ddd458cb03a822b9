#include "game/frontend/framework/FELoadingScreen.h"

#include "game/frontend/framework/MoxManager.h"

#include <cstdio>

namespace FELoadingScreen {
namespace {

struct State {
    bool up = false;
    uint32_t collection = 0;
    int32_t p0 = 0, p1 = 0;
    int32_t dismissFlag = -1;
    uint32_t shows = 0;
    int32_t progress = 0;
    bool missionUp = false;
    MissionTimerSettings mission;
    float missionElapsed = 0.0f;
    bool hold = false;
};
State gState;
bool gBootScreenShown = false;

void LevelPath(int32_t level, char* out, size_t size) { std::snprintf(out, size, "_level%d", int(level)); }

} // namespace

bool Show(uint32_t collectionKey, int32_t p0, int32_t p1)
{
    MoxManager* host = MoxManager::Get();
    if (host == nullptr || !host->IsReady())
        return false;
    if (gState.up && gState.collection == collectionKey)
        return true;
    char level[24];
    LevelPath(kLevel, level, sizeof level);
    host->LoadMovieInto(kMovie, level);
    gState.up = true;
    gState.collection = collectionKey;
    gState.p0 = p0;
    gState.p1 = p1;
    gState.progress = 0;
    ++gState.shows;
    return true;
}

void Dismiss(int32_t flag)
{
    gState.dismissFlag = flag;
    if (!gState.up)
        return;
    if (MoxManager* host = MoxManager::Get()) {
        char level[24];
        LevelPath(kLevel, level, sizeof level);
        host->UnloadMovieFrom(level);
    }
    gState.up = false;
    gState.collection = 0;
}

bool IsUp() { return gState.up; }
uint32_t ShownCollection() { return gState.collection; }
int32_t LastDismissFlag() { return gState.dismissFlag; }
uint32_t ShowCount() { return gState.shows; }

void SetProgress(int32_t percent) { gState.progress = percent < 0 ? 0 : percent > 100 ? 100 : percent; }
int32_t Progress() { return gState.progress; }

bool ShowMissionLoadingScreen(const MissionTimerSettings& settings)
{
    if (gState.missionUp)
        return false;
    gState.missionUp = true;
    gState.mission = settings;
    gState.missionElapsed = 0.0f;
    return true;
}

bool IsMissionLoadingScreenUp() { return gState.missionUp; }

void Update(float seconds)
{
    if (!gState.missionUp || !(seconds > 0.0f))
        return;
    gState.missionElapsed += seconds;
    if (gState.missionElapsed >= gState.mission.minimumSeconds && !gState.hold)
        gState.missionUp = false;
}

void HoldUntilLoadingComplete() { gState.hold = true; }
bool IsHeld() { return gState.hold; }
void MLoadingComplete() { gState.hold = false; }

void Reset()
{
    gState = State{};
    gBootScreenShown = false;
}

} // namespace FELoadingScreen

bool LoadingScreenShown() { return FELoadingScreen::IsUp() || FELoadingScreen::gBootScreenShown; }
void FESetBootScreenShown(bool shown) { FELoadingScreen::gBootScreenShown = shown; }
