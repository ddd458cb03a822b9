#pragma once
// The front end's loading screen: the display the loading monitor asks for while a loading request
// loads. It comes up for a loading-screen collection with two values (refused while no UI host
// runs or while another one is up for the same collection) and goes away with the monitor's flag.
// The boot loading screen shows a progress percentage; the mission loading screen (screen 11) runs
// with its timer settings. A loading hold keeps the screen up after the loading ended until
// MLoadingComplete releases it.
#include "game/engine/services/LoadingMonitor.h"

#include <cstdint>

namespace FELoadingScreen {

// The loading screen's movie and level.
inline constexpr const char* kMovie = "LOADINGSCREEN";
inline constexpr int32_t kLevel = 600;
// The command object the loading screens' movies call their natives on.
inline constexpr const char* kCommandName = "FELoadingScreenManager";
// The mission loading screen's id (its movie is the screen table's row 11).
inline constexpr int32_t kMissionScreenId = 11;

// Shows the loading screen of a collection; false when refused.
bool Show(uint32_t collectionKey, int32_t p0, int32_t p1);
// Takes it down with the monitor's flag (0 idle, 1 replaced by a new one).
void Dismiss(int32_t flag);
bool IsUp();
uint32_t ShownCollection();
int32_t LastDismissFlag();
// Times the screen came up.
uint32_t ShowCount();

// Percent (0..100, clamped) of the boot loading screen's progress: the boot's progress stages set
// it (through the stages' loading-progress service, which the front end's services install).
inline constexpr const char* kBootMovie = "BootLoadingScreen";
void SetProgress(int32_t percent);
int32_t Progress();

// The mission loading screen with its timer settings: the minimum time it stays (seconds) and the
// fade time.
struct MissionTimerSettings {
    float minimumSeconds = 2.0f;
    float fadeSeconds = 0.5f;
};
bool ShowMissionLoadingScreen(const MissionTimerSettings& settings);
bool IsMissionLoadingScreenUp();
// Advances the mission loading screen's timer; it goes when its minimum time ran out and no hold is
// set.
void Update(float seconds);

// What the loading screen's movie shows: the name of what loads (the language key of its title,
// set by the flow that starts the load; none shows no name) and a tip. The tips are the language
// texts "LOADING_TIP_1", "LOADING_TIP_2", ... (the first missing one ends them, at most kMaxTips).
// Each showing starts on the tip after the one the last showing started on; each fade of the
// movie's tip moves on to the next, round the list.
inline constexpr int32_t kMaxTips = 32;
void SetEventTitleKey(uint32_t key);
uint32_t EventTitleKey();
// The title's text ("" with no key or no text for it).
const char* EventTitle();
int32_t TipCount();
// The tip shown now (-1 with no tips), its text ("" for none), and the move to the next one.
int32_t CurrentTip();
const char* TipText(int32_t index);
int32_t NextTip();
// The state the movie last reported ("ChangeState"), -1 before any.
int32_t MovieState();
// Publishes the loading screens' natives to the movies on the command object
// "FELoadingScreenManager" (once per UI host); false while no host runs.
//   "GetEventData": {"eventName": the title's text}
//   "GetLoadingTexts": {"0".."n-1": the tips' texts, "length": n, "current": the tip to show}
//   "TextFadeOutComplete": moves to the next tip and answers its text
//   "OnEnterComplete": the screen's enter transition has ended (queued for the flows)
//   "ChangeState" (state): kept as the movie's state
//   "SetAnimationCompleted", "OnScreenExitComplete": nothing to do here
//   "GetProgress": the boot loading screen's progress (0..100)
bool RegisterNatives();

// The loading hold: set while a flow waits for MLoadingComplete.
void HoldUntilLoadingComplete();
bool IsHeld();
// MLoadingComplete: releases the hold.
void MLoadingComplete();

void Reset(); // tests

} // namespace FELoadingScreen

// True once the front end shows the loading screen (or the pushed boot screen is shown).
bool LoadingScreenShown();
// Marks the pushed boot screen as shown (the screen flow calls it when the root movie shows
// "BootLoadingScreen").
void FESetBootScreenShown(bool shown);

// A loading flow of the front end: a loading request that loads under `loadingScreenKey` while
// its flag is set. It joins the loading monitor's list when made and leaves it when destroyed
// (at most 20 requests are listed; a 21st is refused with a report).
class FELoadingRequest : public LoadingMonitor::IRequest {
public:
    FELoadingRequest(uint32_t loadingScreenKey, const char* name) : mKey(loadingScreenKey), mName(name) {}
    uint32_t IsLoading() override { return mLoading ? mKey : 0; }
    const char* GetName() const override { return mName; }
    void SetLoading(bool loading) { mLoading = loading; }
    bool Loading() const { return mLoading; }

private:
    uint32_t mKey;
    const char* mName;
    bool mLoading = true;
};
