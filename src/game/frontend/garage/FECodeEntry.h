#pragma once
// Bonus codes: a fixed table of 34 codes (kept only as string hashes), each usable once per save
// for a reward (cash, a car, or an item other screens then offer), the used codes kept in the
// game database's "CheatCodes" table; and the code-entry flow, whose screen (id 32, "CodeEntry")
// takes the code on the on-screen keyboard and shows the result in a dialog.
#include "game/engine/Seam.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/public/FEStateManager.h"

#include <cstdint>
#include <vector>

namespace FECodeEntry {

constexpr int kCodes = 34;

struct CodeRecord {
    uint32_t codeHash; // bStringHash of the code's text
    uint32_t codeId;   // 0..33: the database key and the reward
    uint32_t itemKey;  // the rewarded car or item (attribute key), 0 for none
    uint32_t textKey;  // the reward's name
};

// The table entry, null outside 0..33.
const CodeRecord* Entry(int index);
// The first entry with the text's hash, -1 for none.
int FindEntry(const char* text);
// Codes the code-entry screen never accepts.
bool IsExcluded(uint32_t codeId);
// Whether a code was used (the used-code cache is read from the database when needed); false
// above 33.
bool IsCodeUsed(uint32_t codeId);
// -1 without a key or when no entry names the item; 0 for the cars that are never unlocked;
// else whether the entry's code was used.
int32_t IsItemUnlocked(uint32_t itemKey);
// The used-code cache is read again on next use.
void ResetCache();

// Result states of applying an entry.
constexpr int32_t kStateAccepted = 4;
constexpr int32_t kStateUsed = 6;
constexpr int32_t kStateRejected = 7;
// Gives the entry's reward and marks its code used: kStateAccepted; kStateUsed when it was used
// before; kStateRejected for no such entry or a reward car that cannot be made (nothing is given
// or written then).
int32_t ApplyEntry(int index);

} // namespace FECodeEntry

// What applying a code does to the game. The defaults: the database's "CheatCodes" table, the
// cash data value, the player car database and its car creation command, the online layer's
// telemetry and login, the auto-save event.
class ICodeEntryServices {
public:
    static constexpr const char* kSubsystem = nullptr;
    virtual ~ICodeEntryServices() = default;
    // The ids of the used codes (query 82); false when the database cannot be read.
    virtual bool ReadUsedCodes(std::vector<int32_t>* ids);
    virtual void MarkCodeUsed(uint32_t codeId);
    virtual void AddCash(int32_t amount);
    // A new customisable car copied from the car of the key; 0 when there is none or it was not
    // made.
    virtual int32_t CreateRewardCar(uint32_t vehicleKey);
    virtual void SendTelemetry(const char* text);
    virtual void PostAutoSave();
    virtual bool IsOnlineLoggedIn();
};

namespace FE {

class FECodeEntryStateManager : public FEStateManager, public IKeyboardListener {
public:
    static constexpr int32_t kScreen = 32;
    static constexpr int32_t kMaxTyped = 27;
    static constexpr int32_t kCommandBack = 11;
    enum : int32_t {
        kStateStart = 0,
        kStateLogin = 1,
        kStateTyping = 2,
        kStateAccepted = 4,
        kStateNotAccepted = 5,
        kStateUsed = 6,
        kStateRejected = 7,
    };

    // Kind 0: career code entry; kind 1: online code entry (the parent takes the code).
    explicit FECodeEntryStateManager(int32_t kind);
    ~FECodeEntryStateManager() override;
    FECodeEntryStateManager(const FECodeEntryStateManager&) = delete;
    FECodeEntryStateManager& operator=(const FECodeEntryStateManager&) = delete;

    // The front end's code-entry manager, null when none lives.
    static FECodeEntryStateManager* Get();

    void Start() override;
    void OnChildExited(int32_t exitCode) override;
    void OnStateChanged() override;
    void OnScreenConstructed(int32_t screenId) override;
    void OnScreenTick() override;
    void OnPadAccept() override;
    void OnPadBack() override;
    void OnCommand(int32_t code) override;
    void OnDialogButton(int32_t button) override;
    void EnterState() override;
    void OnKeyboardDone(bool accepted, const char16_t* text) override;

    // Shows the text on the screen and takes a code of it.
    void Submit(const char* text);
    const char* GetEnteredText() const { return mEntered; }
    int32_t GetLastAppliedIndex() const { return mLastApplied; }

private:
    void ActivateKeyboard();
    void ShowText(const char* text);
    void ShowKeyboardTextAndSubmit();

    int32_t mKind;
    char mEntered[28] = {};
    int32_t mLastApplied = -1;
    int32_t mDialogChoice = -1;
};

} // namespace FE
