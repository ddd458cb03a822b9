#pragma once
// The messenger's chat: the conversation with one messenger user (its last 20 lines), a chat
// line typed on the on-screen keyboard and sent to the user, and blocking the user. The flow
// shows the chat screen (21) and listens to the messenger while the screen is up: a received
// message shows at once, a line the player sent shows once the server has had time to store it.
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/public/FEStateManager.h"
#include "game/online/QvMessenger.h"

#include <cstdint>
#include <string>

namespace FE {

class MessengerChatScreen final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 21;
    MessengerChatScreen(int32_t screenId, const char* movieName);
    ~MessengerChatScreen() override;
    // The chat screen on the stack, else null.
    static MessengerChatScreen* Get();
};

class FEMessengerChatStateManager final : public FEStateManager, public IKeyboardListener, public QvMessengerListener {
public:
    enum State : int32_t { kStateReading = 0, kStateTyping = 1, kStateBlockQuestion = 2 };
    static constexpr int32_t kScreenId = MessengerChatScreen::kScreenId;
    static constexpr int32_t kShownRecords = 20;
    static constexpr size_t kChatBytes = 80;
    static constexpr int32_t kKeyboardCharacters = 79;
    static constexpr int32_t kRefreshTicks = 30;
    static constexpr uint32_t kBlockQuestionKey = 0xF59746B9u;
    static constexpr uint32_t kGuideKey = 0x90C37FDDu;
    static constexpr const char* kFriendNameClip = "Screen.mFriendName";
    static constexpr const char* kChatTextClip = "Screen.mChatText";
    static constexpr const char* kGuideClip = "Screen.mGuide";

    FEMessengerChatStateManager(int32_t type, int64_t userId);
    ~FEMessengerChatStateManager() override;

    void Start() override;
    void EnterState() override;
    void OnScreenConstructed(int32_t screenId) override;
    void OnEnterComplete() override;
    void OnScreenTick() override;
    void Update() override { OnScreenTick(); }
    void OnPadAccept() override;
    void OnPadBack() override;
    void OnPadButton4() override;
    void OnCommand(int32_t code) override;
    void OnDialogButton(int32_t button) override;
    void OnExitRequest() override;

    // The keyboard's accepted text is sent as a chat line.
    void OnKeyboardDone(bool accepted, const char16_t* text) override;
    // A message arrived: the conversation is shown again now.
    void OnMessage(QvMessengerMessage& record) override;

    // Reads the conversation again and shows its last records (nothing without the messenger or
    // the user).
    void ShowConversation();

    int64_t UserId() const { return mUserId; }
    const char* ChatText() const { return mChatText; }
    int32_t RefreshCountdown() const { return mRefresh; }
    // The chat log text last shown.
    const std::string& ShownLog() const { return mShownLog; }

    // The live chat flow (null when none runs): the online manager keeps this user's message
    // banners back while it runs.
    static FEMessengerChatStateManager* Active();

private:
    MoxMenuScreen* Screen() const;
    void CallScreen(const char* function) const;
    void OpenKeyboard();
    void CloseKeyboard();
    void CopyKeyboardText();
    void SendLine();
    void StopTyping();
    void Leave(int32_t exitCode);

    char mChatText[kChatBytes] = {};
    int64_t mUserId;
    int32_t mRefresh = 0;
    bool mKeyboardOpen = false;
    bool mListening = false;
    std::u16string mLastKeyboardText;
    std::string mShownLog;
};

FEStateManager* CreateMessengerChatStateManager(int32_t type, int64_t userId);
// The chat screen (21) joins the screen table (once).
void RegisterMessengerChatScreen();

// The keyboard's text as UTF-8: at most `characters` characters (a surrogate pair counting as
// one) and at most `bytes` - 1 bytes, never a split character.
std::string MessengerUtf8(const char16_t* text, int32_t characters, size_t bytes);

} // namespace FE
