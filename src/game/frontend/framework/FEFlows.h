#pragma once
// The framework's own flows: the boot flow, the options flow, the save-flow manager that runs a
// save operation of the data layer, the PC save-select screen's flow, the pause flow, and the
// bundle manager (a texture bundle loaded around a child flow) with the messenger overlay.
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/public/FEStateManager.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Qv::Memcard {
class FEMemcardStateManager;
class MemcardEntry;
}
namespace FE {
class MoxMenuTree;
}

// ---- boot ----
class FEBootFlowStateManager : public FEStateManager {
public:
    enum State : int32_t { kSplash = 1, kAutoLoad = 2, kStartupCheck = 3, kTitle = 4, kDone = 5 };
    // Frames the title waits for the player before it goes on by itself.
    static constexpr int32_t kTitleFrames = 30;

    FEBootFlowStateManager();
    ~FEBootFlowStateManager() override;
    void Start() override;
    void EnterState() override;
    void OnChildExited(int32_t exitCode) override;
    void OnPadAccept() override;
    void OnPadStart() override { OnPadAccept(); }
    bool HandleMessage(int32_t message) override;
    void Update() override;

    // Skip the auto-load: the autosave option goes off and career play starts.
    static bool skipAutoLoad;
    // The save system was started (and its boot operations run) before the front end.
    static bool SaveSystemStartedAtBoot();
    int32_t TitleFrames() const { return mTitleFrames; }

private:
    int32_t mTitleFrames = 0;
};

// ---- options ----
namespace FEOptions {
// Applies the options screen's changed values (the accept of the options flow): the display
// options are stored in the registry at once.
void ApplyChangedOption();
int32_t AppliedCount();
} // namespace FEOptions

namespace PCControllerSettings {
// Saves the controller bindings (the controls were confirmed).
void SaveBindings();
int32_t SavedCount();
} // namespace PCControllerSettings

class FEOptionsStateManager : public FEStateManager {
public:
    enum State : int32_t { kMenu = 1, kSaveOp = 2, kControls = 3 };
    // Option items that start a save operation: 72 load, 73 save, 74 new game.
    static constexpr int32_t kItemLoad = 72;
    static constexpr int32_t kItemSave = 73;
    static constexpr int32_t kItemNewGame = 74;
    static constexpr int32_t kItemControls = 90;
    // The brightness row: left and right change the display's brightness by a step (0-100 %),
    // accept (on the row, or the pad's accept) applies it.
    static constexpr int32_t kItemBrightness = 76;
    static constexpr int32_t kBrightnessStep = 10;
    // The option kind of the brightness row (the display's brightness, video option 11).
    static constexpr int32_t kBrightnessOptionKind = 21;

    FEOptionsStateManager();
    ~FEOptionsStateManager() override;
    void Start() override;
    void EnterState() override;
    void OnOptionSelected(int32_t item, int32_t b, int32_t c) override;
    void OnOptionHighlighted(int32_t item, int32_t row) override;
    void OnPadAccept() override;
    void OnPadLeft() override { StepBrightness(-kBrightnessStep); }
    void OnPadRight() override { StepBrightness(kBrightnessStep); }
    void OnPadBack() override;
    void OnChildExited(int32_t exitCode) override;
    // The options screen reported a change.
    bool changed = false;

private:
    // On the brightness row of the menu: the display's brightness moves by `step`.
    void StepBrightness(int32_t step);
    // Sends the brightness to its row of the options tree.
    void ShowBrightness(FE::MoxMenuTree& tree);
    // Begins the options screen's row of an option kind (once per highlighted item).
    void BeginOptionRow(int32_t kind);
    int32_t mRowKind = -1;
};

// ---- save flows ----
// Runs one save operation of the data layer's save flows as a child flow; the registered one makes
// FEIsMemcardBusy true. Exits with the operation's result (-1 when it did not end). While the
// player drives the front end the operation's dialogs, package messages and save-select screen
// are the front end's screens (FEMemcardFrontEnd) and wait for the player's answers; otherwise
// the data layer's stand-in answers them.
class FEMemcardStateManager : public FEStateManager {
public:
    static constexpr int32_t kMaxFrames = 4000;
    // The state while the save-select screen's flow runs as the child.
    static constexpr int32_t kStateSaveSelect = 60;
    explicit FEMemcardStateManager(int32_t operation);
    ~FEMemcardStateManager() override;
    void Start() override;
    void Update() override;
    void OnDialogButton(int32_t button) override;
    void OnPadBack() override;
    void OnChildExited(int32_t exitCode) override;
    int32_t Operation() const { return mOperation; }
    // The operation's dialogs wait for the player (the front end's screens answer them).
    bool PlayerAnswers() const { return mPlayer; }
    // Pushes the save-select screen's flow with the found saves' names as this flow's child.
    void ShowSaveSelect(std::vector<std::string> names);
    static FEMemcardStateManager* Active();
    // The player drives the front end: a pad press came, or the run waits for the player.
    static bool PlayerDrivesFrontEnd();

private:
    // Makes and begins the save flow of the operation.
    void Begin();
    int32_t mOperation;
    Qv::Memcard::FEMemcardStateManager* mFlow = nullptr;
    int32_t mFrames = 0;
    bool mWaitingForPackage = false;
    bool mPlayer = false;
};
FEMemcardStateManager* FECreateMemcardStateManager(int32_t operation);
// A save-flow manager is registered, the save manager reports busy, or an autosave is pending.
bool FEIsMemcardBusy();

// The PC save-select screen (60): the found saves as rows and a row for a new profile, whose name
// the player types on the keyboard (at most 16 characters, compared with the found ones). A
// picked save is confirmed with the load question, a new name with the create question; the flow
// then exits and hands its choice to the save operation (the load flow loads the picked save,
// the create flow makes the new one). Back leaves without a choice.
class FEMemcardPCSaveSelectStateManager : public FEStateManager, public FE::IKeyboardListener {
public:
    enum State : int32_t { kList = 1, kConfirmLoad = 2, kNameTaken = 3, kConfirmCreate = 4, kRunning = 5, kNoName = 6, kTyping = 9 };
    static constexpr uint32_t kDialogNoName = 0xBBAD2C12;   // one button
    static constexpr uint32_t kDialogLoad = 0x2FA2E96C;     // two buttons
    static constexpr uint32_t kDialogCreate = 0xAB197EC5;   // two buttons
    static constexpr size_t kMaxNameLength = 16;
    // The row items: the found saves from kFirstSaveItem on, then the new profile's row.
    static constexpr int32_t kFirstSaveItem = 600;
    static constexpr int32_t kNewProfileItem = 599;
    // The keyboard's mode for a profile name.
    static constexpr int32_t kKeyboardMode = 5;
    // The new profile's row text (a localisation entry).
    static constexpr const char* kNewProfileText = "~FE_SAVE_NEW_PROFILE";

    explicit FEMemcardPCSaveSelectStateManager(std::vector<std::string> entries);
    ~FEMemcardPCSaveSelectStateManager() override;
    void Start() override;
    void EnterState() override;
    void OnDialogButton(int32_t button) override;
    void OnPadBack() override;
    void OnPadAccept() override;
    void OnCommand(int32_t code) override;
    void OnOptionSelected(int32_t item, int32_t b, int32_t c) override;
    void OnKeyboardDone(bool accepted, const char16_t* text) override;

    // The player picks a listed entry, or types a name (cut to 16 characters).
    void PickEntry(int32_t index);
    void TypeName(const char* name);
    const std::vector<std::string>& Entries() const { return mEntries; }
    const std::string& Chosen() const { return mChosen; }
    // The choice it exited with: -1 none, else the index of the picked entry; a new name when
    // NewName() is set.
    int32_t ChosenEntry() const { return mChosenEntry; }
    bool NewName() const { return mNewName; }

private:
    // Exits with the confirmed choice, handing it to the save operation.
    void Confirm();
    void OpenKeyboard();
    std::vector<std::string> mEntries;
    std::string mChosen;
    int32_t mChosenEntry = -1;
    bool mNewName = false;
    bool mKeyboardOpen = false;
};

// ---- pause ----
namespace FE {
class FEPauseStateManager : public FEStateManager {
public:
    enum State : int32_t {
        kMenu = 1,
        kPhoto = 9,
        kDriverSkills = 17,
        kQuitDialog = 23,
        kPerformance = 24, // the performance child (its own state: 23 stays the quit question's)
        kWorldMap = 25,
        kPrivateMatch = 26,
    };
    // Menu items.
    enum Item : int32_t { kItemResume = 1, kItemMap = 2, kItemQuit = 3, kItemDriverSkills = 4, kItemPhoto = 5, kItemPerformance = 6, kItemPrivateMatch = 7 };
    // The parent id of the pause menu's rows in the standard tree items.
    static constexpr int32_t kPauseTreeParent = 3;
    // The world map's exit code when an event was chosen on it.
    static constexpr int32_t kWorldMapEventChosen = 4;

    explicit FEPauseStateManager(int32_t kind);
    ~FEPauseStateManager() override;
    void Start() override;
    void EnterState() override;
    void OnOptionSelected(int32_t item, int32_t b, int32_t c) override;
    void OnDialogButton(int32_t button) override;
    void OnChildExited(int32_t exitCode) override;
    void OnPadBack() override;
    void OnPadStart() override;
    bool HandleMessage(int32_t message) override;
    // Its menu screen has been built: the flow's flag byte is raised.
    void OnScreenConstructed(int32_t screenId) override;
    bool quitConfirmed = false;
};
} // namespace FE
// The pause flow to push as a child (kind 1 the garage and customisation flows, 2 the world map).
FEStateManager* FECreatePauseFlow(int32_t kind);
bool FEIsPauseFlowUp();
FEStateManager* CreateDriverSkillsFlow(int32_t kind);

// ---- bundles ----
// Loads a texture bundle, runs its child, unloads the bundle; exits with the child's code.
class FEBundleStateManager : public FEStateManager {
public:
    FEBundleStateManager(const char* bundle, FEStateManager* child);
    ~FEBundleStateManager() override;
    void Start() override;
    void Update() override;
    void OnChildExited(int32_t exitCode) override;
    bool HandleMessage(int32_t message) override;
    const char* Bundle() const { return mBundle.c_str(); }
    FEStateManager* Wrapped() const { return mWrapped; }
    bool Loaded() const { return mLoaded; }

    // How bundles load (the renderer's texture packs); the default only records the name.
    using BundleHook = void (*)(const char* bundle, bool load);
    static void SetBundleHook(BundleHook hook);

private:
    std::string mBundle;
    FEStateManager* mWrapped;
    bool mLoaded = false;
    bool mChildStarted = false;
};
inline constexpr const char* kPostRaceBundle = "FRONTEND\\POSTRACETEXTURES.BUN";
inline constexpr const char* kMessengerBundle = "FRONTEND\\QvMESSENGERTEXTURES.BUN";
FEBundleStateManager* CreateMessengerOverlayStateManager(int32_t kind);
