/*
 * Queues short messages and shows them one at a time in an overlay movie. Posting a message stores
 * it and asks for the textures; UpdateChyron, which has to be called again and again, takes the
 * next message once they are loaded and pushes the overlay. The movie then fetches the text
 * through the natives and reports the end of its scroll, and a later update removes the overlay.
 * Messages with button help are held back while a dialog or one of the listed flows is open. All
 * of this runs on the single ChyronState.
 */
#include "game/frontend/garage/FEChyron.h"
#include "game/frontend/garage/FEPerformanceStateManager.h"

#include "game/frontend/FEUISoundTable.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/IScreenMovie.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "game/frontend/garage/FEAftermarketStateManager.h"
#include "game/frontend/garage/FECarLotStateManager.h"
#include "game/frontend/garage/FEMyCarsStateManager.h"
#include "game/frontend/garage/FEVinylEditFlows.h"
#include "game/frontend/garage/FEVinylStateManager.h"
#include "game/frontend/garage/FEVisualPaint.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/frontend/garage/VinylScreenNatives.h"
#include "game/frontend/worldmap/FECredits.h"
#include "game/frontend/worldmap/WorldMapServices.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValueHelper.h"

#include <cstdio>
#include <deque>

namespace FE {

namespace {

constexpr const char* kOverlayScreen = "_level0.OVERLAY_901.Screen";
constexpr int32_t kTexturePriority = 0;

// current only counts while hasCurrent is set. queued says that the list still holds messages,
// while waiting says that one has already left the list and is held back by an open flow. active
// lasts from the first post until an update has removed the last message.
struct ChyronState {
    std::deque<FeChyronMessage> list;
    FeChyronMessage current;
    bool hasCurrent = false;
    bool active = false;
    bool texturesLoaded = false;
    bool textureRequested = false;
    bool queued = false;
    bool waiting = false;
    bool onScreen = false;
    bool doneScrolling = false;
    bool calloutHidden = false;
    bool interrupted = false;
    bool suppressNowPlaying = false;
    uint32_t generation = 0; // a reset forgets loads that were asked for before it
};

ChyronState& State()
{
    // Built on first use, so messages can be posted without a separate set-up call.
    static ChyronState state;
    return state;
}

void TexturesRead(uintptr_t context, int32_t)
{
    // The context carries the generation in which the read was asked for. A read begun in
    // generation 0 that ends after a reset to 1 is ignored, so it cannot mark the new state's
    // textures as loaded.
    if (static_cast<uint32_t>(context) == State().generation)
        ChyronTexturesLoaded();
}

void CallOverlay(const char* name)
{
    bool undefined = false;
    FE::IScreenMovie& root = FE::ScreenMovie();
    if (root.HasRootMovie())
        root.Call(kOverlayScreen, name, 0, nullptr, nullptr, 0, &undefined);
}

void Show()
{
    ChyronState& s = State();
    s.onScreen = true;
    const FEScreenRow* row = FEScreenTable::Find(kChyronScreen);
    FEUISoundTable::PlaySoundByName("SOUND_CHYRON_NOTIFICATION");
    // The literal name serves when the screen table has no row for this screen.
    FEGblPushScreen(row != nullptr ? row->movie : "OnlineChyron", kChyronLevel);
}

// Clearing both flags makes the next post ask for the bundle again. A read still under way is
// waited for first.
void UnloadTextures()
{
    ChyronState& s = State();
    if (s.textureRequested && WorldMapContent().BundleOpen(kChyronTextures))
        WorldMapContent().WaitForBundle(kChyronTextures);
    s.textureRequested = false;
    s.texturesLoaded = false;
}

} // namespace

void PostChyronMessage(const char* text, int32_t type, bool buttonHelp)
{
    if (text == nullptr)
        return;
    ChyronState& s = State();
    FeChyronMessage message;
    // Adds the leading ^ only where it is missing: "Hi" becomes "^Hi", and "^Hi" stays as it is.
    // The message is passed as an argument, not as the format, so a percent sign in it is copied
    // unchanged.
    std::snprintf(message.text, sizeof message.text, text[0] == '^' ? "%s" : "^%s", text);
    message.type = type;
    message.buttonHelp = buttonHelp;
    message.extra = false;
    s.list.push_back(message);
    s.queued = true;
    s.active = true;
    // Three posts in a row cause one read: the first sets textureRequested, and the others only
    // join the list.
    if (!s.texturesLoaded && !s.textureRequested) {
        // Set before the call, because a read that finishes at once would clear the flag inside
        // it, and setting it afterwards would leave it stuck on.
        s.textureRequested = true;
        WorldMapContent().ReadBundle(kChyronTextures, kTexturePriority, &TexturesRead, s.generation);
    }
}

// One open dialog or flow from this list is enough to refuse. A new flow that should hold back
// button help has to be added here.
bool IsChyronAllowedByFlows()
{
    return FEDialogScreenActive() == nullptr && FEMemcardStateManager::Active() == nullptr &&
           FEMyCarsStateManager::Get() == nullptr && FEPaintStateManager::Get() == nullptr &&
           FECarLotStateManager::Get() == nullptr && FEVinylPaintScreen::Get() == nullptr &&
           FEVinylStateManager::Get() == nullptr && FEVinylSelectStateManager::Get() == nullptr &&
           FEVinylTransformStateManager::Get() == nullptr && FEAftermarketStateManager::Get() == nullptr &&
           FEPerformanceStateManager::Get() == nullptr && FECreditsStateManager::Current() == nullptr;
}

bool CanShowChyron()
{
    const ChyronState& s = State();
    // Only messages with button help depend on the open flows; others may be shown over them.
    if (!s.hasCurrent || !s.current.buttonHelp)
        return true;
    return IsChyronAllowedByFlows();
}

// Takes at most one step per call: it removes a finished message, or shows the next one, or
// retries one that is waiting. A message and its successor are therefore never swapped within the
// same call.
void UpdateChyron()
{
    RegisterChyronCommands();
    ChyronState& s = State();
    if (!s.active || !s.texturesLoaded)
        return;
    if (s.onScreen) {
        // Suppression treats a now-playing message on screen as if it had finished scrolling, so
        // it is removed in this same call.
        if (s.hasCurrent && s.current.type == kNowPlayingChyron && s.suppressNowPlaying)
            s.doneScrolling = true;
        if (!s.doneScrolling) {
            const bool can = CanShowChyron();
            // calloutHidden remembers what the movie was last told, so each call goes out only
            // when the answer changes, not on every update.
            if (!s.calloutHidden && !can) {
                CallOverlay("HideButtonCallout");
                s.calloutHidden = true;
            }
            if (s.calloutHidden && s.hasCurrent && s.current.buttonHelp && can) {
                CallOverlay("ShowButtonCallout");
                s.calloutHidden = false;
            }
            return;
        }
        HideChyron();
        s.doneScrolling = false;
        s.onScreen = false;
        s.calloutHidden = false;
        s.hasCurrent = false;
        // With more messages in the list the textures stay loaded and active stays set, so the
        // next update can go straight on to the next one.
        if (s.list.empty()) {
            UnloadTextures();
            s.active = false;
        }
        return;
    }
    if (!s.waiting && !s.list.empty()) {
        s.current = s.list.front();
        s.hasCurrent = true;
        s.list.pop_front();
        if (s.list.empty())
            s.queued = false;
        // Asked only after current and hasCurrent are set, because the answer depends on the new
        // message's button help.
        if (CanShowChyron())
            Show();
        else
            s.waiting = true;
        return;
    }
    // While a message waits, no other is taken from the list, so the posting order holds even when
    // a later message could be shown at once.
    if (s.waiting && CanShowChyron()) {
        Show();
        s.waiting = false;
    }
}

void HideChyron()
{
    ChyronState& s = State();
    s.onScreen = false;
    s.interrupted = false;
    FEGblPopScreen(kChyronLevel);
}

void InterruptChyron()
{
    ChyronState& s = State();
    s.onScreen = false;
    // This flag is the difference from HideChyron, which clears it; GetChyronStatus passes it on.
    s.interrupted = true;
    FEGblPopScreen(kChyronLevel);
}

// Types other than now playing are ignored. The value takes effect at the next UpdateChyron.
void SetChyronSuppression(int32_t type, bool value)
{
    if (type == kNowPlayingChyron)
        State().suppressNowPlaying = value;
}

ChyronStatus GetChyronStatus()
{
    const ChyronState& s = State();
    // The values are matched by position, so their order must follow the fields of ChyronStatus.
    // Nearly all are bools, and the compiler would accept two of them swapped.
    return ChyronStatus{s.active,        s.texturesLoaded, s.queued,      s.waiting,
                        s.onScreen,      s.doneScrolling,  s.calloutHidden, s.interrupted,
                        s.suppressNowPlaying, static_cast<int32_t>(s.list.size())};
}

// Points into the shared state, where the next message overwrites the text, so callers should read
// it at once and not keep the pointer.
const FeChyronMessage* CurrentChyronMessage() { return State().hasCurrent ? &State().current : nullptr; }

// Only raises a flag. The overlay is popped by the next UpdateChyron, not in the middle of the
// movie's own call.
void ChyronDoneScrolling() { State().doneScrolling = true; }

void ChyronDone()
{
    // The check keeps a repeated report from popping the overlay level a second time.
    if (State().onScreen)
        HideChyron();
}

void ChyronTexturesLoaded()
{
    State().texturesLoaded = true;
    State().textureRequested = false;
}

void ResetChyron()
{
    ChyronState& s = State();
    // Saved before the state is replaced, since the fresh state would start again at 0 and a read
    // from before the reset could then match it.
    const uint32_t generation = s.generation + 1;
    s = ChyronState{};
    s.generation = generation;
}

// ---- the natives ----

namespace {

MoxValue* Undefined() { return MoxValue::GetUndefined(); }

MoxValue* ChyronGetInfo(MoxValue*, int32_t)
{
    const FeChyronMessage* message = CurrentChyronMessage();
    if (message == nullptr)
        return Undefined();
    MoxObject* info = new MoxObject(MoxVFT_Object, 8);
    MoxSetMemberText(info, "0", message->text);
    MoxSetMemberInt(info, "1", message->type);
    // Combines the message's wish with the open flows, so the movie starts without the button hint
    // when a flow forbids it.
    MoxSetMemberBool(info, "2", message->buttonHelp && CanShowChyron());
    MoxSetMemberInt(info, "3", 10);
    // The numbered members together with a length let the script read the object like an array;
    // the length has to grow with them.
    MoxSetMemberInt(info, "length", 4);
    return info;
}

MoxValue* ChyronGetShowButtonHelp(MoxValue*, int32_t)
{
    const FeChyronMessage* message = CurrentChyronMessage();
    return MoxMakeBool(message != nullptr && message->buttonHelp && CanShowChyron());
}

MoxValue* ChyronNativeDoneScrolling(MoxValue*, int32_t)
{
    ChyronDoneScrolling();
    return Undefined();
}

MoxValue* ChyronNativeDone(MoxValue*, int32_t)
{
    ChyronDone();
    return Undefined();
}

MoxValue* ChyronIsWidescreen(MoxValue*, int32_t)
{
    return MoxMakeBool(GarageScreens::GetInt(GarageScreens::kValueWidescreen, 0) != 0);
}

MoxValue* ChyronIsChyronText(MoxValue*, int32_t) { return MoxMakeBool(true); }

class ChyronCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return kChyronCommandName; }
    void RegisterCommands() override
    {
        SetMember("GetChyronInfo", MoxNativeFunction::Create(&ChyronGetInfo));
        SetMember("GetShowButtonHelp", MoxNativeFunction::Create(&ChyronGetShowButtonHelp));
        SetMember("ChyronDoneScrolling", MoxNativeFunction::Create(&ChyronNativeDoneScrolling));
        SetMember("ChyronDone", MoxNativeFunction::Create(&ChyronNativeDone));
        SetMember("IsWidescreen", MoxNativeFunction::Create(&ChyronIsWidescreen));
        SetMember("IsChyronText", MoxNativeFunction::Create(&ChyronIsChyronText));
    }
};

} // namespace

void RegisterChyronCommands()
{
    FE::RegisterScreenCommands<ChyronCommands>(kChyronCommandName);
}

} // namespace FE
