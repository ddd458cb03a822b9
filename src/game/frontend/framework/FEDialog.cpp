/*
 * Runs the front end's dialogs, error screens and text keyboard. A dialog call looks up its texts,
 * fills the one global configuration and then pushes the screen, whose constructor copies that
 * configuration, so the filling has to come first. An answer is taken once per dialog screen and
 * passed to the current state manager. Error screens share a single slot, taken by a successful
 * push and given back by the screen's destructor. The keyboard edits one buffer and reports to a
 * listener if one is set.
 */
#include "game/frontend/framework/FEDialog.h"

#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/FESoundHooks.h"
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/framework/FEngHash.h"
#include "host/DebugOutput.h"

#include <cstdio>
#include <cstring>

namespace {

// Not owned: the screen's constructor sets it and its destructor clears it.
FE::FEDialogScreen* gActiveDialog = nullptr;
int32_t gCallerValue = 0;
// Blocks a second answer to the same dialog; constructing the next dialog screen clears it.
bool gDialogAnswered = false;

// Copies at most size - 1 bytes and always terminates when size is not zero; a null text gives an
// empty string. A 600-byte message in a 512-byte buffer keeps 511 bytes.
void CopyText(char* out, size_t size, const char* text)
{
    if (size == 0)
        return;
    const size_t n = text != nullptr ? std::strlen(text) : 0;
    const size_t copy = n < size - 1 ? n : size - 1;
    if (copy > 0)
        std::memcpy(out, text, copy);
    out[copy] = '\0';
}

} // namespace

void UTL::ReportListableFull(const char* list, int32_t capacity)
{
    char line[256];
    // The name is limited to 160 characters so that the fixed words, the number and the newline
    // still fit in the 256 bytes.
    std::snprintf(line, sizeof line, "front end: a live list of %d is full; an object is not listed (%.160s)\n",
                  int(capacity), list != nullptr ? list : "");
    host::DebugOutput(line);
}

namespace FE {

// ---- the dialog configuration ----

FEDialogConfig& FEDialogConfig::Current()
{
    static FEDialogConfig config;
    return config;
}

FEDialogConfig& FEDialogConfig::Create(const char* message, const char* button0, const char* button1,
                                       const char* button2)
{
    FEDialogConfig& c = Current();
    // Clears the previous dialog's texts and sets the button count back to 0, which the loop below
    // counts up from.
    c = FEDialogConfig{};
    CopyText(c.message, kMessageSize, message);
    const char* buttons[kMaxButtons] = {button0, button1, button2};
    for (int32_t i = 0; i < kMaxButtons; ++i) {
        // Null texts are skipped without leaving a gap, so a button's index is its place among
        // those present: with only button1 given, it is stored as button 0. An empty string is not
        // null and still counts as a button.
        if (buttons[i] == nullptr)
            continue;
        CopyText(c.buttons[c.buttonCount], kButtonSize, buttons[i]);
        ++c.buttonCount;
    }
    return c;
}

FEDialogConfig& FEDialogConfig::CreateMessageOnly(const char* message)
{
    return Create(message);
}

// ---- the dialog screen ----

FEDialogScreen::FEDialogScreen(int32_t screenId, const char* movieName)
    : MoxMenuScreen(screenId, movieName), mConfig(FEDialogConfig::Current())
{
    gActiveDialog = this;
    gDialogAnswered = false;
    FESound::SetGameStateFlag(21, false, "FEDialogScreen()");
}

FEDialogScreen::~FEDialogScreen()
{
    // A newer dialog may have been constructed before this one is destroyed; its pointer must then
    // stay.
    if (gActiveDialog == this)
        gActiveDialog = nullptr;
}

void FEDialogScreen::RegisterScreenCommands()
{
    // The movie reads the message and the buttons as finished texts.
    std::string message = std::string("^") + mConfig.message;
    SetClipText("Message", message.c_str());
    static const char* const kButtonClips[FEDialogConfig::kMaxButtons] = {"Button0", "Button1", "Button2"};
    for (int32_t i = 0; i < FEDialogConfig::kMaxButtons; ++i) {
        if (i < mConfig.buttonCount) {
            std::string text = std::string("^") + mConfig.buttons[i];
            SetClipText(kButtonClips[i], text.c_str());
        }
        // Runs for all three clips, so those past the button count are hidden explicitly.
        SetClipVisible(kButtonClips[i], i < mConfig.buttonCount);
    }
}

// ---- error screens ----

ErrorMessageManager& ErrorMessageManager::Get()
{
    static ErrorMessageManager manager;
    return manager;
}

bool ErrorMessageManager::ShowErrorScreen(int32_t screenId, int32_t level, int32_t priority)
{
    (void)level;
    if (mQueued)
        return false;
    // The slot is marked only after the push succeeds, so a failed push leaves it free for another
    // try.
    if (FEScreenManager::Get().PushScreen(screenId, -1) == nullptr)
        return false;
    mQueued = true;
    mScreen = screenId;
    mPriority = priority;
    return true;
}

void ErrorMessageManager::OnErrorScreenGone()
{
    mQueued = false;
    mScreen = -1;
    mPriority = 0;
}

GenericError::~GenericError()
{
    ErrorMessageManager& errors = ErrorMessageManager::Get();
    // Only the screen whose id holds the slot frees it; while it is held, ShowErrorScreen refuses
    // further screens.
    if (errors.IsQueued() && errors.QueuedScreen() == GetId())
        errors.OnErrorScreenGone();
}

void GenericError::GetErrorMessage(int32_t messageIndex, char* out, size_t size)
{
    if (out == nullptr || size == 0)
        return;
    // The key is the hash of a numbered name: index 7 looks up FE_ERROR_MESSAGE_7, and falls back
    // to "Error 7" when no text is found.
    const char* text = FELocalizer::FindString(FEngHashPrintf("FE_ERROR_MESSAGE_%d", int(messageIndex)));
    if (text != nullptr)
        CopyText(out, size, text);
    else
        std::snprintf(out, size, "Error %d", int(messageIndex));
}

void GenericError::RegisterScreenCommands()
{
    char text[FEDialogConfig::kMessageSize];
    text[0] = '^';
    // The message index is read here, so it must be set before the screen registers its commands.
    // The text starts after the caret mark, hence one byte less room.
    GetErrorMessage(ErrorMessageManager::Get().messageIndex, text + 1, sizeof text - 1);
    SetClipText("ErrorMessage", text);
}

// ---- the keyboard ----

FEKeyboard& FEKeyboard::Get()
{
    static FEKeyboard keyboard;
    return keyboard;
}

void FEKeyboard::Activate(int32_t requestCode, int32_t mode, int32_t maxLength)
{
    mActive = true;
    mRequestCode = requestCode;
    mMode = mode;
    // A limit of 0, a negative one or 300 becomes 255, while 20 stays 20.
    mMaxLength = maxLength <= 0 || maxLength > kMaxLength ? kMaxLength : maxLength;
    mText.clear();
    mCaret = 0;
}

// Edits at the end of the text only, wherever the caret was, and leaves the caret there. Control
// characters other than backspace, and characters beyond the limit, change nothing, but the
// listener still hears them.
void FEKeyboard::OnKeyChar(char16_t c)
{
    if (!mActive)
        return;
    if (c == kBackspace) {
        if (!mText.empty())
            mText.pop_back();
    } else if (c >= 0x20 && int32_t(mText.size()) < mMaxLength) {
        mText.push_back(c);
    }
    mCaret = int32_t(mText.size());
    if (mListener != nullptr)
        mListener->OnKeyChar(c);
}

void FEKeyboard::PageUp()
{
    if (mActive && mListener != nullptr)
        mListener->OnPageUp();
}

void FEKeyboard::PageDown()
{
    if (mActive && mListener != nullptr)
        mListener->OnPageDown();
}

void FEKeyboard::CaretToEnd()
{
    // The caret moves even while the keyboard is closed; only the listener call depends on it
    // being active.
    mCaret = int32_t(mText.size());
    if (mActive && mListener != nullptr)
        mListener->OnCaretToEnd();
}

void FEKeyboard::CaretToStart()
{
    mCaret = 0;
    if (mActive && mListener != nullptr)
        mListener->OnCaretToStart();
}

void FEKeyboard::Accept()
{
    if (!mActive)
        return;
    // Closed before the listener is called, so the listener can open the keyboard again from its
    // callback without this call closing it afterwards.
    mActive = false;
    // A local copy keeps the pointer given to the listener valid even if the callback calls
    // Activate, which clears the buffer.
    const std::u16string text = GetText();
    if (mListener != nullptr)
        mListener->OnKeyboardDone(true, text.c_str());
}

void FEKeyboard::Cancel()
{
    if (!mActive)
        return;
    mActive = false;
    // A cancel passes an empty string, not null; the typed text stays in the buffer until the next
    // Activate.
    if (mListener != nullptr)
        mListener->OnKeyboardDone(false, u"");
}

std::u16string FEKeyboard::GetText() const
{
    return mText.size() > size_t(mMaxLength) ? mText.substr(0, size_t(mMaxLength)) : mText;
}

size_t FEKeyboard::GetText(char16_t* out, size_t capacity) const
{
    if (out == nullptr || capacity == 0)
        return 0;
    const std::u16string text = GetText();
    // One place is kept for the terminator: ten characters with a capacity of 8 give seven, and 7
    // is returned.
    const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    for (size_t i = 0; i < n; ++i)
        out[i] = text[i];
    out[n] = 0;
    return n;
}

} // namespace FE

// ---- the dialog functions ----

FE::FEDialogScreen* FEDialogScreenActive()
{
    return gActiveDialog;
}

int32_t FEDialogCallerValue()
{
    return gCallerValue;
}

const char* FEDialogText(uint32_t key)
{
    const char* text = FELocalizer::FindString(key);
    return text != nullptr ? text : "";
}

FE::FEDialogScreen* FEDialogShow(int32_t value)
{
    // Stored before the push, so the new value stays even when the push fails.
    gCallerValue = value;
    FE::MoxMenuScreen* screen = FEScreenManager::Get().PushScreen(FEScreenIds::kDialog, -1);
    // Gives null both for a failed push and for a screen of another type.
    return dynamic_cast<FE::FEDialogScreen*>(screen);
}

FE::FEDialogScreen* FEDialogOneButton(uint32_t messageKey, int32_t value, int32_t flag)
{
    (void)flag;
    const char* message = FEDialogText(messageKey);
    FE::FEDialogConfig::Create(message, FEDialogText(FE::kDialogKeyOk));
    return FEDialogShow(value);
}

FE::FEDialogScreen* FEDialogTwoButtons(uint32_t messageKey, int32_t value)
{
    // The texts are looked up in order: the message, then the buttons.
    const char* message = FEDialogText(messageKey);
    const char* no = FEDialogText(FE::kDialogKeyNo);
    const char* yes = FEDialogText(FE::kDialogKeyYes);
    // The order fixes the answer's meaning: button 0 is no and button 1 is yes.
    FE::FEDialogConfig::Create(message, no, yes);
    return FEDialogShow(value);
}

FE::FEDialogScreen* FEDialogTwoButtonsAlt(uint32_t messageKey, int32_t value)
{
    const char* message = FEDialogText(messageKey);
    const char* alt = FEDialogText(FE::kDialogKeyAlt);
    const char* ok = FEDialogText(FE::kDialogKeyOk);
    // Here button 0 is the alternative and button 1 is OK.
    FE::FEDialogConfig::Create(message, alt, ok);
    return FEDialogShow(value);
}

FE::FEDialogScreen* FEDialogMessageOnlyWithValue(uint32_t messageKey, int32_t value)
{
    FE::FEDialogConfig::CreateMessageOnly(FEDialogText(messageKey));
    return FEDialogShow(value);
}

FE::FEDialogScreen* FEDialogThreeButtons(uint32_t messageKey, int32_t count, const uint32_t* buttonKeys)
{
    const char* message = FEDialogText(messageKey);
    const char* texts[FE::FEDialogConfig::kMaxButtons] = {};
    // Clamped to the size of the text array: -1 becomes 0 and 5 becomes 3. Entries not filled stay
    // null and so add no button.
    const int32_t n = count < 0 ? 0 : (count > FE::FEDialogConfig::kMaxButtons ? FE::FEDialogConfig::kMaxButtons : count);
    for (int32_t i = 0; i < n && buttonKeys != nullptr; ++i)
        texts[i] = FEDialogText(buttonKeys[i]);
    FE::FEDialogConfig::Create(message, texts[0], texts[1], texts[2]);
    // This variant takes no value of its own, so it passes the stored one back and leaves it
    // unchanged.
    return FEDialogShow(FEDialogCallerValue());
}

bool FEDialogAnswer(int32_t button)
{
    FE::FEDialogScreen* dialog = gActiveDialog;
    // The index is checked against the screen's own copy of the configuration, so with two buttons
    // only 0 and 1 pass.
    if (dialog == nullptr || gDialogAnswered || button < 0 || button >= dialog->Config().buttonCount)
        return false;
    // Set before the calls below, so an answer arriving during them is refused unless a new dialog
    // screen has been constructed.
    gDialogAnswered = true;
    FEScreenManager& screens = FEScreenManager::Get();
    screens.LeaveScreen(0);
    // The manager is looked up after the leave request; without one the answer reaches nobody, yet
    // the result is still true.
    if (FEStateManager* current = screens.CurrentManager())
        current->OnDialogButton(button);
    return true;
}
