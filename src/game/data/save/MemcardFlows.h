#pragma once
// The concrete save flows the dispatcher pushes: load, auto-load, save, autosave, enable-autosave,
// new game, create and the PC save-select flow. Each keeps the save file it works on (the active
// save game when none is given) and ends with a result code: 1 success or nothing to do, 2 failure
// or cancel, 3 no save created, 6 card removed, 7 declined, 8 / 9 the two answers of the load
// flow's career question, 11 no save kept.
#include "game/data/save/MemcardFlow.h"

#include <string>

namespace Qv::Memcard {

class MemcardSaveGame;

// The kind queries of the flows (FEStateManager::HandleMessage).
inline constexpr uint32_t kLoadFlowMessage = 2349239;
inline constexpr uint32_t kSaveFlowMessage = 2349240;

// The save game has data: an image was applied or a new game set up, or saving is impossible.
bool SaveGameHasData(const MemcardSaveGame& file);
// The autosave option (data value 5044).
bool IsAutosaveOptionOn();
void SetAutosaveOption(bool on);

class MemcardFileFlow : public MCStateManager {
public:
    MemcardFileFlow(int mode, MemcardSaveGame* file);
    MemcardSaveGame* GetFile() const { return mFile; }

protected:
    MemcardSaveGame* mFile;
};

class FEMemcardLoadStateManager final : public MemcardFileFlow {
public:
    FEMemcardLoadStateManager(int mode, MemcardSaveGame* file);
    ~FEMemcardLoadStateManager() override;
    static FEMemcardLoadStateManager* Last();
    void Start() override;
    void OnDialogButton(int button) override;
    void OnChildExited(int code) override;
    void EnterState() override;
    void OnStateChanged() override;
    void OnFinish() override;
    bool HandleMessage(uint32_t message) override { return message == kLoadFlowMessage; }
    bool loadIssued = false;

protected:
    void OwnFindEntriesDone(int r) override;
    void OwnLoadDone(const char* entry) override;
    void OwnOperationError(int kind, int code) override;

private:
    bool mCareerStarted = false;
};

class FEMemcardAutoLoadStateManager final : public MemcardFileFlow {
public:
    FEMemcardAutoLoadStateManager(int mode, MemcardSaveGame* file) : MemcardFileFlow(mode, file) {}
    void Start() override;
    void OnDialogButton(int button) override { TakeDialogButton(button); }
    void OnChildExited(int code) override;
    void OnStateChanged() override;
    void OnFinish() override;
    bool HandleMessage(uint32_t message) override { return message == kLoadFlowMessage; }

protected:
    void OwnFindEntriesDone(int r) override;
    void OwnOperationError(int kind, int code) override;
};

class FEMemcardSaveStateManager final : public MemcardFileFlow {
public:
    FEMemcardSaveStateManager(int mode, MemcardSaveGame* file);
    ~FEMemcardSaveStateManager() override;
    static FEMemcardSaveStateManager* Last();
    void Start() override;
    void OnDialogButton(int button) override { TakeDialogButton(button); }
    void OnChildExited(int code) override;
    void OnStateChanged() override;
    void OnFinish() override;
    bool HandleMessage(uint32_t message) override { return message == kSaveFlowMessage; }
    bool saveIssued = false;

protected:
    void OwnSetAutosaveDone(int x, int y, int z) override;
    void OwnSaveDone(const char* entry) override;
    void OwnCardRemoved() override;
    void OwnCardChanged(int a, int b) override;
    void OwnOperationError(int kind, int code) override;

private:
    void CardGone();
};

class FEMemcardAutoSaveStateManager final : public MemcardFileFlow {
public:
    FEMemcardAutoSaveStateManager(int mode, MemcardSaveGame* file);
    ~FEMemcardAutoSaveStateManager() override;
    static FEMemcardAutoSaveStateManager* Running();
    void Start() override;
    void BeginAutosave(bool withBusyScreen);
    void OnDialogButton(int button) override;
    void OnPadBack() override;
    void EnterState() override;
    void OnStateChanged() override;
    void OnFinish() override;
    bool HandleMessage(uint32_t message) override { return message == kSaveFlowMessage; }

protected:
    void OwnSaveDone(const char* entry) override;
    void OwnRetry(int r) override;
    void OwnFindEntriesDone(int r) override;
    void OwnOperationError(int kind, int code) override;

private:
    bool mBeginArgument = false;
};

class FEMemcardEnableAutosaveStateManager final : public MemcardFileFlow {
public:
    FEMemcardEnableAutosaveStateManager(int mode, MemcardSaveGame* file) : MemcardFileFlow(mode, file) {}
    void Start() override;
    void OnDialogButton(int button) override;
    void OnPadBack() override;
    void EnterState() override;
    void OnStateChanged() override;

protected:
    void OwnSetAutosaveDone(int x, int y, int z) override;
    void OwnOperationError(int kind, int code) override;
};

class FEMemcardNewGameStateManager final : public MemcardFileFlow {
public:
    FEMemcardNewGameStateManager(int mode, MemcardSaveGame* file) : MemcardFileFlow(mode, file) {}
    void Start() override;
    void OnDialogButton(int button) override;
    void EnterState() override;
    void OnStateChanged() override;

private:
    bool mDialogPending = false;
};

class FEMemcardCreateStateManager final : public MemcardFileFlow {
public:
    // Fewer save entries than this may be created.
    static constexpr int kMaxSaveEntries = 10;
    FEMemcardCreateStateManager(int mode, MemcardSaveGame* file);
    ~FEMemcardCreateStateManager() override;
    static FEMemcardCreateStateManager* Running();
    void Start() override;
    void OnDialogButton(int button) override;
    void OnPadBack() override;
    void OnChildExited(int code) override;
    void EnterState() override;
    void OnStateChanged() override;
    void OnFinish() override;
    bool HandleMessage(uint32_t message) override { return message == kSaveFlowMessage; }

protected:
    void OwnFindEntriesDone(int r) override;
    void OwnOperationError(int kind, int code) override;

private:
    void AfterCreate();
};

// The PC save-select screen's flow: the player picks a found entry (loaded by the load flow in
// mode 7) or types a new profile name (made by the create flow in mode 2). A typed name that
// cannot be a file name is refused (result 2).
class FEMemcardPCSaveSelectStateManager final : public MemcardFileFlow {
public:
    static constexpr size_t kNameBufferSize = 50;
    FEMemcardPCSaveSelectStateManager(int mode, MemcardSaveGame* file);
    ~FEMemcardPCSaveSelectStateManager() override;
    static FEMemcardPCSaveSelectStateManager* Running();
    void Start() override;
    void OnDialogButton(int button) override { TakeDialogButton(button); }
    void OnChildExited(int code) override { Finish(code); }
    const std::string& GetTypedName() const { return mName; }
    // The player's choice on the save-select screen, when the front end answered kPending; a
    // second choice, or one while nothing waits for it, is ignored.
    void Choose(const SaveSelectChoice& choice);
    bool WaitsForChoice() const { return mWaiting; }

private:
    void Apply(const SaveSelectChoice& choice);
    std::string mName;
    bool mWaiting = false;
};

} // namespace Qv::Memcard
