/*
 * Keeps the state of the front end's loading screens and answers the script calls of their movie.
 * Show picks the tip and title, publishes the natives and then loads the movie, which pulls its
 * texts and progress through those natives; Dismiss unloads it. The mission loading screen is
 * tracked apart from this, as a timer that Update advances and a hold can prolong. All of it lives
 * in one state record, except the boot screen flag, which only counts towards LoadingScreenShown.
 */
#include "game/frontend/framework/FELoadingScreen.h"

#include "game/core/string/bStringHash.h"
#include "game/data/commands/DALWorldMap.h"
#include "game/engine/Seam.h"
#include "game/gameplay/public/GameplayDataViews.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IEventParameters.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenCommands.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValueHelper.h"

#include <cstdio>
#include <string>

namespace FELoadingScreen {
namespace {

// `tip` is the tip on display and moves with each fade, while `firstTip` remembers where the
// showing began. The initial -1 makes the first showing start at tip 0.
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
    uint32_t titleKey = 0;
    std::string title;
    int32_t tip = -1;
    int32_t firstTip = -1;
    int32_t movieState = -1;
};
State gState;
bool gBootScreenShown = false;

// The root movie's overlay clip of a screen level (the runtime's own levels end at 24).
void LevelPath(int32_t level, char* out, size_t size) { std::snprintf(out, size, "_level0.OVERLAY_%d", int(level)); }

// Indices count from 0 but the text names from 1: index 0 hashes "LOADING_TIP_1".
uint32_t TipKey(int32_t index)
{
    char name[32];
    std::snprintf(name, sizeof name, "LOADING_TIP_%d", int(index) + 1);
    return bStringHash(name);
}

// The name of what loads: the event of the running race status (its title on the world map), else
// the title the flow that started the load set.
std::string CurrentTitle()
{
    // Each link may be missing, and any gap falls through to the title key below. `info` is not
    // read; the lookup only has to succeed before the map is asked for the title.
    if (IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus())
        if (IEventParameters* event = race->GetEventParameters())
            if (const DALWorldMap* map = DALWorldMap::Get()) {
                DALEventInfo info;
                if (Seam<IGameplay>::Get().GetEvent(int32_t(event->GetEventKey()), false, &info))
                    return map->EventTitle(int32_t(event->GetEventKey()));
            }
    const char* text = gState.titleKey != 0 ? FELocalizer::FindString(gState.titleKey) : nullptr;
    return text != nullptr ? text : "";
}

// ---- the movie's natives ----

MoxValue* Undefined() { return MoxValue::GetUndefined(); }

MoxValue* GetEventData(MoxValue*, int32_t)
{
    MoxObject* data = new MoxObject(MoxVFT_Object, 4);
    if (data == nullptr)
        return Undefined();
    MoxSetMemberText(data, "eventName", EventTitle());
    return data;
}

MoxValue* GetLoadingTexts(MoxValue*, int32_t)
{
    MoxObject* texts = new MoxObject(MoxVFT_Object, 8);
    if (texts == nullptr)
        return Undefined();
    // Builds an array-like object: with 3 tips it has members "0", "1" and "2" and length 3. With
    // no tips, length is 0 and current is -1.
    const int32_t tips = TipCount();
    for (int32_t i = 0; i < tips; ++i)
        MoxSetMemberText(texts, std::to_string(i).c_str(), TipText(i));
    MoxSetMemberInt(texts, "length", tips);
    MoxSetMemberInt(texts, "current", gState.tip);
    return texts;
}

// Each call advances the shared tip, so calling it twice for one fade would skip a tip.
MoxValue* TextFadeOutComplete(MoxValue*, int32_t) { return MoxMakeText(TipText(NextTip())); }

MoxValue* OnEnterComplete(MoxValue*, int32_t)
{
    // An argument that cannot be read leaves its 0 in the queued input.
    int32_t a = 0, b = 0, c = 0;
    MoxGetArgInt(0, &a);
    MoxGetArgInt(1, &b);
    MoxGetArgInt(2, &c);
    FEScreenInput::Queue(FEScreenInput::kEnterComplete, a, b, c);
    return Undefined();
}

MoxValue* ChangeState(MoxValue*, int32_t)
{
    int32_t state = -1;
    if (MoxGetArgInt(0, &state))
        gState.movieState = state;
    return Undefined();
}

MoxValue* Nothing(MoxValue*, int32_t) { return Undefined(); }

MoxValue* GetProgress(MoxValue*, int32_t) { return MoxMakeInt(gState.progress); }

class LoadingScreenCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return kCommandName; }
    void RegisterCommands() override
    {
        SetMember("GetEventData", MoxNativeFunction::Create(&GetEventData));
        SetMember("SetAnimationCompleted", MoxNativeFunction::Create(&Nothing));
        SetMember("OnEnterComplete", MoxNativeFunction::Create(&OnEnterComplete));
        SetMember("ChangeState", MoxNativeFunction::Create(&ChangeState));
        SetMember("GetLoadingTexts", MoxNativeFunction::Create(&GetLoadingTexts));
        SetMember("TextFadeOutComplete", MoxNativeFunction::Create(&TextFadeOutComplete));
        SetMember("OnScreenExitComplete", MoxNativeFunction::Create(&Nothing));
        SetMember("GetProgress", MoxNativeFunction::Create(&GetProgress));
    }
};

} // namespace

bool RegisterNatives() { return FE::RegisterScreenCommands<LoadingScreenCommands>(kCommandName); }

bool Show(uint32_t collectionKey, int32_t p0, int32_t p1)
{
    MoxManager* host = MoxManager::Get();
    if (host == nullptr || !host->IsReady())
        return false;
    // A repeated request for the collection already up succeeds without counting a showing,
    // changing the tip or reloading the movie.
    if (gState.up && gState.collection == collectionKey)
        return true;
    char level[40];
    LevelPath(kLevel, level, sizeof level);
    gState.up = true;
    gState.collection = collectionKey;
    gState.p0 = p0;
    gState.p1 = p1;
    // Progress set before the screen comes up is lost here.
    gState.progress = 0;
    ++gState.shows;
    // This showing's tip: the one after the tip the last showing started on.
    const int32_t tips = TipCount();
    // Advances from the last starting tip, not the last one displayed, so fades do not affect the
    // next start. With 5 tips, a showing that began on index 4 is followed by one on index 0.
    gState.tip = tips > 0 ? (gState.firstTip + 1) % tips : -1;
    gState.firstTip = gState.tip;
    gState.movieState = -1;
    // The title is copied now, so a later SetEventTitleKey takes effect only at the next showing.
    gState.title = CurrentTitle();
    // The movie asks its natives for what it shows on its first frame.
    RegisterNatives();
    host->LoadMovieInto(kMovie, level);
    const char* title = EventTitle();
    std::printf("front end: loading screen up%s%s%s, tip %d of %d\n", title[0] != '\0' ? " for \"" : "", title,
                title[0] != '\0' ? "\"" : "", int(gState.tip + 1), int(tips));
    std::fflush(stdout);
    return true;
}

void Dismiss(int32_t flag)
{
    // The flag is recorded even when no screen is up.
    gState.dismissFlag = flag;
    if (!gState.up)
        return;
    if (MoxManager* host = MoxManager::Get()) {
        char level[40];
        LevelPath(kLevel, level, sizeof level);
        host->UnloadMovieFrom(level);
    }
    gState.up = false;
    gState.collection = 0;
    std::printf("front end: loading screen gone\n");
    std::fflush(stdout);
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
    // Written as a negated comparison so that a NaN step is ignored along with zero and negative
    // ones.
    if (!gState.missionUp || !(seconds > 0.0f))
        return;
    gState.missionElapsed += seconds;
    // Time keeps adding up during a hold. With a 2 second minimum and a hold released at 5
    // seconds, the screen goes on the next Update with a positive step, not at the release itself.
    if (gState.missionElapsed >= gState.mission.minimumSeconds && !gState.hold)
        gState.missionUp = false;
}

void SetEventTitleKey(uint32_t key) { gState.titleKey = key; }
uint32_t EventTitleKey() { return gState.titleKey; }

const char* EventTitle() { return gState.title.c_str(); }

int32_t TipCount()
{
    // Counting stops at the first gap: texts 1, 2 and 4 give a count of 2.
    int32_t n = 0;
    while (n < kMaxTips && FELocalizer::HasString(TipKey(n)))
        ++n;
    return n;
}

int32_t CurrentTip() { return gState.tip; }

const char* TipText(int32_t index)
{
    // Also covers the -1 that NextTip returns when there are no tips, so the movie then gets an
    // empty text.
    if (index < 0 || index >= kMaxTips)
        return "";
    const char* text = FELocalizer::FindString(TipKey(index));
    return text != nullptr ? text : "";
}

int32_t NextTip()
{
    const int32_t tips = TipCount();
    gState.tip = tips > 0 ? (gState.tip + 1) % tips : -1;
    return gState.tip;
}

int32_t MovieState() { return gState.movieState; }

// Independent of the mission screen: the hold may be set before it is shown, and showing it does
// not clear it.
void HoldUntilLoadingComplete() { gState.hold = true; }
bool IsHeld() { return gState.hold; }
void MLoadingComplete() { gState.hold = false; }

void Reset()
{
    // Only the records are cleared; a movie already loaded is not unloaded here.
    gState = State{};
    gBootScreenShown = false;
}

} // namespace FELoadingScreen

bool LoadingScreenShown() { return FELoadingScreen::IsUp() || FELoadingScreen::gBootScreenShown; }
void FESetBootScreenShown(bool shown) { FELoadingScreen::gBootScreenShown = shown; }
