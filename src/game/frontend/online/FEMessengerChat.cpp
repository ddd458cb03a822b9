/*
 * Runs the conversation with one messenger user as a flow of three states: reading, typing and the
 * block question. Accept moves from reading to typing, where the keyboard's text is polled into
 * mChatText on each tick and sent by SendLine; back returns to reading, and from there leaves. The
 * log is never patched line by line: ShowConversation rebuilds it when the screen comes up, when a
 * message arrives and when the countdown set by SendLine runs out. The user is kept as an id and
 * looked up again for each use, so one who has gone is found as null.
 */
#include "game/frontend/online/FEMessengerChat.h"

#include "game/frontend/FEUISoundTable.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenManager.h"

#include <algorithm>
#include <cstring>

namespace FE {

namespace {

// Neither pointer owns its object: the constructor sets it and the destructor clears it.
FEMessengerChatStateManager* gActiveChat = nullptr;
MessengerChatScreen* gChatScreen = nullptr;

void ChatSound(const char* name) { FEUISoundTable::PlaySoundByName(name); }

void ChatCopy(char* out, size_t size, const std::string& text)
{
    // With a size of 0 the `size - 1` below would wrap to a huge count and no byte would be free
    // for the terminator.
    if (size == 0)
        return;
    // Cuts at a byte, not at a character. The callers here pass text that MessengerUtf8 has
    // already limited to the same buffer size, so nothing is cut in practice.
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

MoxMenuScreen* MakeChatScreen(int32_t screenId, const char* movieName)
{
    return new MessengerChatScreen(screenId, movieName);
}

} // namespace

std::string MessengerUtf8(const char16_t* text, int32_t characters, size_t bytes)
{
    std::string out;
    // Zero bytes must leave here, because the limit `bytes - 1` in the loop is unsigned and would
    // wrap.
    if (text == nullptr || bytes == 0)
        return out;
    int32_t count = 0;
    for (const char16_t* p = text; *p != 0 && count < characters; ++p, ++count) {
        uint32_t c = *p;
        // Reading p[1] stays inside the string: at the last unit it is the terminator, which fails
        // the range test. The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
        // extra ++p skips the low half, so the pair adds one to the count.
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(p[1]) - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD; // a lone surrogate
        }
        char piece[4];
        size_t n = 0;
        if (c < 0x80) {
            piece[n++] = char(c);
        } else if (c < 0x800) {
            piece[n++] = char(0xC0 | (c >> 6));
            piece[n++] = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            piece[n++] = char(0xE0 | (c >> 12));
            piece[n++] = char(0x80 | ((c >> 6) & 0x3F));
            piece[n++] = char(0x80 | (c & 0x3F));
        } else {
            piece[n++] = char(0xF0 | (c >> 18));
            piece[n++] = char(0x80 | ((c >> 12) & 0x3F));
            piece[n++] = char(0x80 | ((c >> 6) & 0x3F));
            piece[n++] = char(0x80 | (c & 0x3F));
        }
        // The whole piece is tested before it is appended. With 80 bytes the limit is 79, so text
        // of three-byte characters stops after 26 of them (78 bytes), although 79 characters are
        // allowed.
        if (out.size() + n > bytes - 1)
            break;
        out.append(piece, n);
    }
    return out;
}

// ---- the chat screen ----

MessengerChatScreen::MessengerChatScreen(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    gChatScreen = this;
}

MessengerChatScreen::~MessengerChatScreen()
{
    // A newer screen may have taken the pointer already, and then it must stay.
    if (gChatScreen == this)
        gChatScreen = nullptr;
}

MessengerChatScreen* MessengerChatScreen::Get() { return gChatScreen; }

void RegisterMessengerChatScreen()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    FEScreenTable::Register(MessengerChatScreen::kScreenId, "MessengerChat", &MakeChatScreen);
}

// ---- the chat flow ----

FEStateManager* CreateMessengerChatStateManager(int32_t type, int64_t userId)
{
    return new FEMessengerChatStateManager(type, userId);
}

FEMessengerChatStateManager* FEMessengerChatStateManager::Active() { return gActiveChat; }

FEMessengerChatStateManager::FEMessengerChatStateManager(int32_t type, int64_t userId)
    : FEStateManager(type), mUserId(userId)
{
    // The screen has to be in the table before Start pushes it by id.
    RegisterMessengerChatScreen();
    gActiveChat = this;
}

FEMessengerChatStateManager::~FEMessengerChatStateManager()
{
    // Another object may have become the view listener since, so it is removed only when it is
    // still this one. Leave does the same; this covers a flow destroyed without it.
    if (QvMessenger* messenger = GetQvMessenger())
        if (messenger->ViewListener() == this)
            messenger->SetViewListener(nullptr);
    CloseKeyboard();
    if (gActiveChat == this)
        gActiveChat = nullptr;
}

MoxMenuScreen* FEMessengerChatStateManager::Screen() const
{
    return FEScreenManager::Get().FindScreen(kScreenId);
}

void FEMessengerChatStateManager::CallScreen(const char* function) const
{
    if (MoxMenuScreen* screen = Screen())
        screen->CallScreenFunction(function, nullptr, 0, 0);
}

void FEMessengerChatStateManager::Start()
{
    if (GetType() == 0)
        PushScreenWithState(kScreenId, kStateReading, -1);
}

void FEMessengerChatStateManager::EnterState()
{
    if (GetState() == kStateBlockQuestion)
        FEDialogTwoButtons(kBlockQuestionKey, 1);
}

void FEMessengerChatStateManager::OnScreenConstructed(int32_t screenId)
{
    if (screenId != kScreenId || GetState() != kStateReading)
        return;
    QvMessenger* messenger = GetQvMessenger();
    if (messenger != nullptr) {
        // Listening starts before the first read of the conversation, so a message that comes in
        // later triggers a new read.
        messenger->SetViewListener(this);
        mListening = true;
    }
    const QvMessengerUser* user = messenger != nullptr ? messenger->Users().FindById(mUserId) : nullptr;
    // An unknown user gets an empty name, which also replaces whatever text the clip held.
    if (MoxMenuScreen* screen = Screen())
        screen->SetClipText(kFriendNameClip, user != nullptr ? user->GetName() : "");
    ShowConversation();
}

void FEMessengerChatStateManager::OnEnterComplete()
{
    if (GetState() == kStateReading)
        ShowConversation();
}

void FEMessengerChatStateManager::ShowConversation()
{
    QvMessenger* messenger = GetQvMessenger();
    QvMessengerUser* user = messenger != nullptr ? messenger->Users().FindById(mUserId) : nullptr;
    if (user == nullptr)
        return;
    QvMessengerMailboxViewMerged* talk = messenger->OpenConversation(user);
    if (talk == nullptr)
        return;
    std::string log;
    const int count = talk->Count();
    // Starts so that the newest records are kept: with 25 records it shows indexes 5 to 24, with 8
    // it starts at 0.
    for (int i = std::max(0, count - kShownRecords); i < count; ++i) {
        const QvMessengerMessage* record = talk->Get(i);
        if (record == nullptr)
            continue;
        char body[512] = {};
        record->AttachmentText("BODY", body, sizeof(body));
        log += "<";
        log += record->Sender() != nullptr ? record->Sender()->GetName() : "";
        log += "> ";
        log += body;
        log += "\n";
    }
    // Each opened conversation is closed again here. The log holds its own copy of the text, so
    // the records are no longer needed after this.
    messenger->CloseConversation(talk);
    mShownLog = log;
    if (MoxMenuScreen* screen = Screen())
        screen->CallScreenFunction("SetChatLogText", nullptr, 0, 1, log.c_str());
    // The player has now seen the chat, so the user's new-chat mark goes. The early returns above
    // leave the mark and the last shown log as they were.
    user->SetNewChat(false);
}

void FEMessengerChatStateManager::OpenKeyboard()
{
    FEKeyboard& keyboard = FEKeyboard::Get();
    keyboard.Activate(0, 0, kKeyboardCharacters);
    keyboard.SetListener(this);
    mKeyboardOpen = true;
    // An empty last text makes the first non-empty keyboard text count as a change in
    // CopyKeyboardText.
    mLastKeyboardText.clear();
}

void FEMessengerChatStateManager::CloseKeyboard()
{
    if (!mKeyboardOpen)
        return;
    // The flag and the listener are cleared before Cancel, so that cancelling cannot come back
    // into OnKeyboardDone of this flow.
    mKeyboardOpen = false;
    FEKeyboard& keyboard = FEKeyboard::Get();
    keyboard.SetListener(nullptr);
    if (keyboard.IsActive())
        keyboard.Cancel();
}

void FEMessengerChatStateManager::CopyKeyboardText()
{
    const std::u16string text = FEKeyboard::Get().GetText();
    // This runs on every tick while typing, so unchanged text is not converted or sent to the clip
    // again.
    if (text == mLastKeyboardText)
        return;
    mLastKeyboardText = text;
    ChatCopy(mChatText, sizeof(mChatText), MessengerUtf8(text.c_str(), kKeyboardCharacters, sizeof(mChatText)));
    if (MoxMenuScreen* screen = Screen())
        screen->SetClipText(kChatTextClip, mChatText);
}

void FEMessengerChatStateManager::SendLine()
{
    // Closing and reopening gives the next line a new keyboard session. mChatText is not touched
    // by either call and still holds the line to send.
    CloseKeyboard();
    OpenKeyboard();
    QvMessenger* messenger = GetQvMessenger();
    if (const QvMessengerUser* user = messenger != nullptr ? messenger->Users().FindById(mUserId) : nullptr)
        messenger->SendChat(user, mChatText);
    mChatText[0] = '\0';
    if (MoxMenuScreen* screen = Screen())
        screen->SetClipText(kChatTextClip, "");
    // The sent line is not added to the log here; the conversation is read again after 30 ticks. A
    // second line sent in that time starts the count afresh.
    mRefresh = kRefreshTicks;
}

void FEMessengerChatStateManager::OnScreenTick()
{
    if (GetState() == kStateTyping && mKeyboardOpen)
        CopyKeyboardText();
    // Zero means that no read is pending. The read happens once, on the step from 1 to 0.
    if (mRefresh > 0 && --mRefresh == 0)
        ShowConversation();
}

void FEMessengerChatStateManager::OnKeyboardDone(bool accepted, const char16_t* text)
{
    if (!accepted || GetState() != kStateTyping)
        return;
    // The keyboard closed itself: it is opened again for the next line.
    mKeyboardOpen = false;
    // With the open flag already false, CloseKeyboard inside SendLine does nothing, so the
    // listener has to be removed here.
    FEKeyboard::Get().SetListener(nullptr);
    ChatCopy(mChatText, sizeof(mChatText), MessengerUtf8(text, kKeyboardCharacters, sizeof(mChatText)));
    if (MoxMenuScreen* screen = Screen())
        screen->SetClipText(kChatTextClip, mChatText);
    SendLine();
}

void FEMessengerChatStateManager::OnMessage(QvMessengerMessage& record)
{
    (void)record;
    // The record is not examined, so a message from anyone causes a new read of this conversation.
    mRefresh = 0;
    ShowConversation();
}

void FEMessengerChatStateManager::OnPadAccept()
{
    if (GetState() == kStateReading) {
        OpenKeyboard();
        SetState(kStateTyping);
        if (MoxMenuScreen* screen = Screen())
            screen->SetClipText(kGuideClip, "");
        CallScreen("ConfigureForTyping");
    } else if (GetState() == kStateTyping) {
        // Takes what was typed since the last tick, which would otherwise be missing from the sent
        // line.
        if (mKeyboardOpen)
            CopyKeyboardText();
        SendLine();
    }
}

void FEMessengerChatStateManager::StopTyping()
{
    CloseKeyboard();
    // The unsent line is dropped; typing starts empty the next time.
    mChatText[0] = '\0';
    mLastKeyboardText.clear();
    if (MoxMenuScreen* screen = Screen()) {
        screen->SetClipText(kChatTextClip, "");
        screen->SetClipText(kGuideClip, FELocalizer::GetString(kGuideKey));
    }
    CallScreen("ConfigureForNotTyping");
    SetState(kStateReading);
}

void FEMessengerChatStateManager::OnPadBack()
{
    if (GetState() == kStateTyping)
        StopTyping();
    else
        Leave(0);
}

void FEMessengerChatStateManager::OnCommand(int32_t code)
{
    // Acts only while typing, where it works like back and returns to reading. In the other states
    // the command is ignored here.
    if (code == kCommandEsc && GetState() == kStateTyping) {
        ChatSound("SOUND_BACK");
        OnPadBack();
    }
}

void FEMessengerChatStateManager::OnPadButton4()
{
    if (GetState() != kStateReading)
        return;
    QvMessenger* messenger = GetQvMessenger();
    // There is nobody to ask about when the user is no longer known, so the flow leaves without
    // the question.
    if (messenger != nullptr && messenger->Users().FindById(mUserId) != nullptr)
        SetStateAndEnter(kStateBlockQuestion);
    else
        Leave(0);
}

void FEMessengerChatStateManager::OnDialogButton(int32_t button)
{
    if (GetState() != kStateBlockQuestion)
        return;
    if (button == 1) {
        QvMessenger* messenger = GetQvMessenger();
        // Looked up again, because the user may have gone while the question was open. The flow
        // leaves in either case; any button other than 1 returns to reading.
        if (const QvMessengerUser* user = messenger != nullptr ? messenger->Users().FindById(mUserId) : nullptr)
            messenger->Block(user);
        Leave(0);
        return;
    }
    SetState(kStateReading);
}

void FEMessengerChatStateManager::OnExitRequest() { Leave(2); }

void FEMessengerChatStateManager::Leave(int32_t exitCode)
{
    CloseKeyboard();
    if (mListening) {
        // Stops listening before the exit, so no message reaches a flow that is on its way out.
        if (QvMessenger* messenger = GetQvMessenger())
            if (messenger->ViewListener() == this)
                messenger->SetViewListener(nullptr);
        mListening = false;
    }
    ExitToParent(exitCode);
}

} // namespace FE
