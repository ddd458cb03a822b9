/*
 * Shows the online news, behind a login when the player is not logged in yet. The flow pushes the
 * login flow as a child in state 1, and once that ends logged in it listens for the news and
 * pushes the screen in state 0; state 2 means that the messenger overlay is on top. The text takes
 * two steps to the movie: UpdateNewsOnScreen tells the movie that there is news, and the GetNews
 * command hands over the split title and content. The flow also changes help clips on screen 39,
 * which it does not own, and sets them back when it ends.
 */
#include "game/frontend/online/FENewsScreen.h"

#include "game/engine/Seam.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "game/frontend/online/FEOnlineLoginStateManager.h"
#include "game/frontend/online/FEOnlineTOS.h"
#include "game/online/ConnectionSys.h"
#include "game/online/public/IOnline.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValueHelper.h"

#include <cstring>

namespace FE {

namespace {

constexpr int32_t kTreeScreen = 39;
constexpr const char* kHelpGroupA = "rightMover.content.ConsoleHelp.helpgroup_a";
constexpr const char* kHelpGroupADrop = "rightMover.content.ConsoleHelp.helpgroup_aDrop";
constexpr const char* kHelpGroupB = "rightMover.content.ConsoleHelp.helpgroup_b";
constexpr const char* kHelpGroupBDrop = "rightMover.content.ConsoleHelp.helpgroup_bDrop";
constexpr const char* kScrollButton = "rightMover.content.ConsoleHelp.mHelpButtonLS";
constexpr const char* kScrollButtonDrop = "rightMover.content.ConsoleHelp.mHelpButtonLSDrop";

// Set by the screen's constructor and cleared by its destructor; it does not own the screen.
FENewsScreen* gNewsScreen = nullptr;

void ShowOnTree(const char* clip, bool visible)
{
    // Without screen 39 on the stack the call does nothing, so callers need no check of their own.
    if (MoxMenuScreen* tree = FEScreenManager::Get().FindScreen(kTreeScreen))
        tree->SetClipVisible(clip, visible);
}

const char* NewsText()
{
    OnlineNews* news = OnlineNews::Get();
    // Null stands both for no news object and for news that is not ready, so callers have one case
    // to test.
    return news != nullptr && news->IsReady() ? news->Text() : nullptr;
}

// The text between `open` and the next `close` after it; false when either is missing.
bool Between(const char* text, const char* open, const char* close, std::string* out)
{
    const char* start = std::strstr(text, open);
    if (start == nullptr)
        return false;
    // The search for the closing tag starts behind the opening one, so an earlier closing tag is
    // not matched. `out` is written only when both are found.
    start += std::strlen(open);
    const char* end = std::strstr(start, close);
    if (end == nullptr)
        return false;
    out->assign(start, size_t(end - start));
    return true;
}

MoxValue* NewsGetNews(MoxValue*, int32_t)
{
    const char* text = NewsText();
    // The script gets undefined, not an object with empty texts, while there is no news.
    if (text == nullptr)
        return MoxValue::GetUndefined();
    const NewsParts parts = SplitNews(text);
    MoxObject* out = new MoxObject(MoxVFT_Object, 2);
    MoxSetMemberText(out, "newsTitle", parts.title.c_str());
    MoxSetMemberText(out, "newsContent", parts.content.c_str());
    return out;
}

MoxValue* NewsShowScrollButton(MoxValue*, int32_t)
{
    ShowOnTree(kScrollButton, true);
    ShowOnTree(kScrollButtonDrop, true);
    return MoxValue::GetUndefined();
}

class NewsCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return "cmdNewsScreen"; }
    void RegisterCommands() override
    {
        SetMember("GetNews", MoxNativeFunction::Create(&NewsGetNews));
        SetMember("ShowScrollButton", MoxNativeFunction::Create(&NewsShowScrollButton));
    }
};

MoxMenuScreen* MakeNewsScreen(int32_t screenId, const char* movieName) { return new FENewsScreen(screenId, movieName); }

void UpdateNewsOnScreen()
{
    // Needs the screen as well as ready news. A call that comes too early is lost, which is why
    // the flow keeps mNewsReceived.
    if (FENewsScreen* screen = FENewsScreen::Get(); screen != nullptr && NewsText() != nullptr)
        screen->CallScreenFunction("UpdateNews", nullptr, 0, 0);
}

} // namespace

NewsParts SplitNews(const char* text)
{
    NewsParts parts;
    if (text == nullptr)
        return parts;
    std::string title, content;
    // Both pairs must be present. "<h>Hi</h><b>All</b>" gives the title "^Hi" and the content
    // "^All"; "<b>All</b>" alone keeps its tags and gives an empty title and the content
    // "^<b>All</b>". Null text gives two empty strings without the "^".
    if (Between(text, "<h>", "</h>", &title) && Between(text, "<b>", "</b>", &content)) {
        parts.title = "^" + title;
        parts.content = "^" + content;
    } else {
        parts.content = std::string("^") + text;
    }
    return parts;
}

void RegisterNewsScreen() { FEScreenTable::Register(FENewsScreen::kScreenId, "NewsScreen", &MakeNewsScreen); }

// ---- the screen ----

FENewsScreen::FENewsScreen(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    gNewsScreen = this;
}

FENewsScreen::~FENewsScreen()
{
    // Clears the pointer only if no newer screen has replaced it.
    if (gNewsScreen == this)
        gNewsScreen = nullptr;
}

FENewsScreen* FENewsScreen::Get() { return gNewsScreen; }

void FENewsScreen::RegisterScreenCommands()
{
    FE::RegisterScreenCommands<NewsCommands>("cmdNewsScreen");
}

// ---- the flow ----

FEStateManager* CreateNewsScreenStateManager(int32_t type) { return new FENewsScreenStateManager(type); }

FENewsScreenStateManager::FENewsScreenStateManager(int32_t type) : FEStateManager(type)
{
    RegisterOnlineTextScreens();
    Seam<IOnline>::Get().SendTelemetryEvent(8, 23, "");
}

FENewsScreenStateManager::~FENewsScreenStateManager()
{
    // Leave resets the flag, so the listener is cleared here only when the flow ends without
    // Leave.
    if (mListening)
        OnlineNews::ClearListener();
    // The NewsShowScrollButton command turned these on in screen 39, and they would stay visible
    // there after the news has gone.
    ShowOnTree(kScrollButton, false);
    ShowOnTree(kScrollButtonDrop, false);
}

void FENewsScreenStateManager::Start()
{
    if (IsOnlineLoggedIn()) {
        PushScreenWithState(FENewsScreen::kScreenId, 0, 0);
        return;
    }
    PushChildManager(CreatePCOnlineLoginStateManager(FEOnlineLoginStateManager::kTypePlain), 1);
}

void FENewsScreenStateManager::OnChildExited(int32_t exitCode)
{
    (void)exitCode;
    // This holds for both children: a login that failed or was given up, and a connection lost
    // while the messenger was open.
    if (!IsOnlineLoggedIn()) {
        Leave();
        return;
    }
    if (GetState() == 1) {
        mListening = true;
        // The listener is set before the push, so news that arrives before the screen exists is
        // still noted.
        OnlineNews::SetListener(this);
        PushScreenWithState(FENewsScreen::kScreenId, 0, 0);
    } else if (GetState() == 2) {
        // Back to 0, the only state in which OnPadButton3 opens the messenger.
        SetState(0); // the messenger overlay closed
    }
}

void FENewsScreenStateManager::OnScreenConstructed(int32_t screenId)
{
    if (screenId != FENewsScreen::kScreenId)
        return;
    // Catches up on news that came before this screen was there to be told.
    if (mNewsReceived)
        UpdateNewsOnScreen();
    ShowOnTree(kHelpGroupA, false);
    ShowOnTree(kHelpGroupADrop, false);
}

void FENewsScreenStateManager::OnNewsReady()
{
    // Kept even when the screen is missing; OnScreenConstructed then passes the news on.
    mNewsReceived = true;
    UpdateNewsOnScreen();
}

void FENewsScreenStateManager::OnPadButton3()
{
    if (GetState() == 0)
        PushChildManager(CreateMessengerOverlayStateManager(0), 2);
}

void FENewsScreenStateManager::Leave()
{
    if (mListening) {
        OnlineNews::ClearListener();
        mListening = false;
    }
    // Shows all four clips: the A pair hidden in OnScreenConstructed, and the B pair as well,
    // which this flow does not hide itself.
    for (const char* clip : {kHelpGroupA, kHelpGroupADrop, kHelpGroupB, kHelpGroupBDrop})
        ShowOnTree(clip, true);
    Exit();
}

} // namespace FE
