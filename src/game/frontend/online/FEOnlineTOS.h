#pragma once
// The terms-of-service screen (19, "OnlineTOS"): the login flow shows it when the service asks the
// player to accept the terms, the terms viewer when the player asks to read them. The text is cut
// into pieces — words and the single separators between them, alternating — that the movie fetches
// page by page ("GetNumTOSWords", "GetWordRange"); "GetMode" tells it which flow shows it.
#include "game/data/commands/OnlineCommands.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace FE {

// The pieces' start offsets: for each separator (space, newline, tab) at p, the start of the word
// before it and p; then the start of the last word. Piece i runs from offset i to offset i + 1 (the
// last to the end of the text). "a b" gives 0, 1, 2: "a", " ", "b".
std::vector<uint32_t> TermsPieceOffsets(const char* text, size_t length);
// Piece `index` of the text (empty past the last), cut to 2048 characters.
std::string TermsPiece(const char* text, size_t length, const std::vector<uint32_t>& offsets, size_t index);

// How many pieces "GetWordRange"(first, n) returns of `count`: at most n from `first` on, none
// beyond the last (and none for a negative first).
size_t TermsRangeCount(size_t count, int32_t first, int32_t n);

// The one terms text a terms screen shows ("TOSTextBuffer"): the showing flow copies its text in
// when the screen is constructed (a live screen indexes it again); it goes with the screen. At most
// 262,144 bytes are kept.
constexpr size_t kTOSTextBytes = 0x40000;
void SetTOSText(const char* text);
const char* TOSText();
void ClearTOSText();

// What "GetMode" answers: 1 while the login flow exists, else 2 while no terms viewer exists, else 0.
int32_t TOSScreenMode();

// Adds the terms and news screens' rows to the screen table (once).
void RegisterOnlineTextScreens();

class FEOnlineTOS final : public MoxMenuScreen, public IKeyboardListener {
public:
    static constexpr int32_t kScreenId = 19;
    static constexpr size_t kPieceCharacters = 2048;
    FEOnlineTOS(int32_t screenId, const char* movieName);
    ~FEOnlineTOS() override;
    static FEOnlineTOS* Get();
    void RegisterScreenCommands() override;

    // Indexes the current terms text.
    void IndexText();
    size_t PieceCount() const { return mOffsets.size(); }
    std::string Piece(size_t index) const;

    void OnKeyboardDone(bool accepted, const char16_t* text) override { (void)accepted, (void)text; }
    void OnPageDown() override { CallScreenFunction("PageDown", nullptr, 0, 0); }
    void OnPageUp() override { CallScreenFunction("PageUp", nullptr, 0, 0); }

private:
    std::vector<uint32_t> mOffsets;
};

// The terms viewer, opened from the online options: logs in when needed, asks the service for the
// terms (a message dialog while it waits) and shows them on screen 19 for reading only. States: 0
// reading, 1 login child, 2 terms screen coming up, 3 fetching, 4 done, 5 messenger overlay.
class FEViewTOSStateManager final : public FEStateManager, public IOnlineTermsListener {
public:
    explicit FEViewTOSStateManager(int32_t type);
    ~FEViewTOSStateManager() override;
    static FEViewTOSStateManager* Get();

    void Start() override;
    void OnChildExited(int32_t exitCode) override;
    void OnEnterComplete() override;
    void OnPadBack() override;
    void OnDialogButton(int32_t button) override;
    void OnExitRequest() override;
    void OnPadButton3() override;
    void EnterState() override;
    void OnScreenConstructed(int32_t screenId) override;

    // The service's answer: the text (only while fetching) is shown; a failure ends the viewer.
    void OnTermsOfService(const char* text) override;
    void OnTermsOfServiceFailed() override { Done(); }

    bool IsDone() const { return mDone; }
    bool ExitAllowed() const { return mExitAllowed; }
    bool ExitRequested() const { return mExitRequested; }

private:
    void Done();
    // A state change of this flow waits while the last one is still being shown.
    void ChangeState(int32_t state);
    int32_t mRequestedState = -1;
    bool mBusy = false;
    bool mDone = false;
    bool mExitRequested = false;
    bool mExitAllowed = true;
    std::vector<char> mText;
};

FEStateManager* CreateViewTOSStateManager(int32_t type);

} // namespace FE
