#pragma once
// Dialogs, error screens and the on-screen keyboard.
//
// A dialog shows the global dialog configuration (a UTF-8 message and up to three buttons) on the
// dialog screen; FEDialogScreenActive points at that screen while it is up. The player's answer
// (the button index, 0 first) reaches the current manager's OnDialogButton and the screen leaves.
// The caller's value of the last dialog is kept for its flow.
#include "game/frontend/framework/Listable.h"
#include "game/frontend/framework/MoxMenuScreen.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace FE {

struct FEDialogConfig {
    static constexpr size_t kMessageSize = 512;
    static constexpr size_t kButtonSize = 128;
    static constexpr int32_t kMaxButtons = 3;
    char message[kMessageSize] = {};
    char buttons[kMaxButtons][kButtonSize] = {};
    int32_t buttonCount = 0;

    // Replace the global configuration: a message and up to three button texts (null for an
    // absent button); texts are cut at their sizes.
    static FEDialogConfig& Create(const char* message, const char* button0 = nullptr,
                                  const char* button1 = nullptr, const char* button2 = nullptr);
    static FEDialogConfig& CreateMessageOnly(const char* message);
    static FEDialogConfig& Current();
};

class FEDialogScreen : public MoxMenuScreen {
public:
    FEDialogScreen(int32_t screenId, const char* movieName);
    ~FEDialogScreen() override;
    void RegisterScreenCommands() override;
    const FEDialogConfig& Config() const { return mConfig; }

private:
    FEDialogConfig mConfig;
};

// Button text keys.
inline constexpr uint32_t kDialogKeyOk = 0x417B2601;
inline constexpr uint32_t kDialogKeyNo = 0x417B25E4;  // "COMMON_NO"
inline constexpr uint32_t kDialogKeyYes = 0x70E01038; // "COMMON_YES"
inline constexpr uint32_t kDialogKeyAlt = 0x1A294DAD;

// ---- error screens ----
class ErrorMessageManager {
public:
    static ErrorMessageManager& Get();
    // Pushes an error screen (id, level, priority) unless one is queued; false when refused.
    bool ShowErrorScreen(int32_t screenId, int32_t level, int32_t priority);
    // The queued error screen went.
    void OnErrorScreenGone();
    bool IsQueued() const { return mQueued; }
    int32_t QueuedScreen() const { return mScreen; }
    int32_t messageIndex = 0;

private:
    bool mQueued = false;
    int32_t mScreen = -1;
    int32_t mPriority = 0;
};

// The error screens (35 generic, 34 controller unplugged): the message index becomes the text
// their "GetErrorMessage" shows.
class GenericError : public MoxMenuScreen {
public:
    using MoxMenuScreen::MoxMenuScreen;
    ~GenericError() override;
    void RegisterScreenCommands() override;
    // The text of a message index (into a buffer of `size`).
    static void GetErrorMessage(int32_t messageIndex, char* out, size_t size);
};
class MoxControllerUnplugged : public GenericError {
public:
    using GenericError::GenericError;
};

// ---- the on-screen keyboard ----
class IKeyboardListener {
public:
    virtual ~IKeyboardListener() = default;
    virtual void OnKeyboardDone(bool accepted, const char16_t* text) = 0;
    virtual void OnKeyChar(char16_t c) { (void)c; }
    virtual void OnPageUp() {}
    virtual void OnPageDown() {}
    virtual void OnCaretToEnd() {}
    virtual void OnCaretToStart() {}
};

class FEKeyboard {
public:
    static constexpr int32_t kMaxLength = 255;
    static constexpr char16_t kBackspace = 8;
    // The singleton, made on first use.
    static FEKeyboard& Get();

    // Opens the keyboard for a request code (0 for the code entry) and a mode, with a maximum
    // length (cut to kMaxLength); the text is cleared.
    void Activate(int32_t requestCode, int32_t mode, int32_t maxLength);
    // A typed character: 8 deletes the last one; others are appended while below the maximum;
    // the listener hears each.
    void OnKeyChar(char16_t c);
    void PageUp();
    void PageDown();
    void CaretToEnd();
    void CaretToStart();
    // Closes the keyboard: the listener gets the text (accepted) or nothing (cancelled).
    void Accept();
    void Cancel();
    // The text, cut to the maximum (and to `capacity` - 1 characters with a terminator).
    size_t GetText(char16_t* out, size_t capacity) const;
    std::u16string GetText() const;

    bool IsActive() const { return mActive; }
    int32_t RequestCode() const { return mRequestCode; }
    int32_t Mode() const { return mMode; }
    int32_t MaxLength() const { return mMaxLength; }
    int32_t Caret() const { return mCaret; }
    void SetListener(IKeyboardListener* listener) { mListener = listener; }
    IKeyboardListener* Listener() const { return mListener; }

private:
    bool mActive = false;
    int32_t mRequestCode = 0;
    int32_t mMode = 0;
    int32_t mMaxLength = kMaxLength;
    int32_t mCaret = 0;
    std::u16string mText;
    IKeyboardListener* mListener = nullptr;
};

} // namespace FE

// The dialog screen while one is up, else null.
FE::FEDialogScreen* FEDialogScreenActive();
// The caller value of the last dialog.
int32_t FEDialogCallerValue();

// Dialogs by text key; each replaces the global configuration and pushes the dialog screen.
// The pushed screen, null when it could not be pushed.
FE::FEDialogScreen* FEDialogOneButton(uint32_t messageKey, int32_t value, int32_t flag);
FE::FEDialogScreen* FEDialogTwoButtons(uint32_t messageKey, int32_t value);
FE::FEDialogScreen* FEDialogTwoButtonsAlt(uint32_t messageKey, int32_t value);
FE::FEDialogScreen* FEDialogMessageOnlyWithValue(uint32_t messageKey, int32_t value);
// The message of `messageKey` and `count` (at most 3) buttons of the given keys.
FE::FEDialogScreen* FEDialogThreeButtons(uint32_t messageKey, int32_t count, const uint32_t* buttonKeys);
// Pushes the dialog screen with the current configuration.
FE::FEDialogScreen* FEDialogShow(int32_t value);
// The player's answer to the dialog on screen: the current manager's OnDialogButton, then the
// screen leaves. False without a dialog or for a button it does not have.
bool FEDialogAnswer(int32_t button);
// The text of a key for dialogs (the localiser's, "" when it has none).
const char* FEDialogText(uint32_t key);

// Objects allowed to raise error screens: each is in the live list while it exists.
class IErrorMessageAllowable : public UTL::Listable<IErrorMessageAllowable, 20> {
public:
    ~IErrorMessageAllowable() override = default;
    virtual bool AllowsErrorMessage() { return true; }
};
