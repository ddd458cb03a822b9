#pragma once
// The game-side save interface: the one object the save manager talks to. It owns the save game
// and the three savables (SQLDB, FEPlayerCarDB, GameplayState, registered in that order by its
// constructor), answers the manager's questions about the game and hands every save-package
// callback to the active save flow (dropped while there is none).
#include "game/data/save/BinarySavableHelpers.h"
#include "game/data/save/IFEMemcard.h"
#include "game/data/save/MemcardSaveGame.h"

namespace Qv::Memcard {

class IMemcardFlow;

class SKDMemcardInterface final : public IFEMemcard {
public:
    static constexpr int kGameVersion = 3;
    static constexpr uint32_t kGameTitleKey = 0xFAB1E830u;

    // The instance, created on first use (null only when memory is short).
    static SKDMemcardInterface* Get();
    static SKDMemcardInterface* Peek() { return sInstance; }
    static void Destroy();

    SKDMemcardInterface();
    ~SKDMemcardInterface() override;
    SKDMemcardInterface(const SKDMemcardInterface&) = delete;
    SKDMemcardInterface& operator=(const SKDMemcardInterface&) = delete;

    const char16_t* GetGameTitle() override;
    bool CanShowSaveUI() override;
    void RequestSaveUI() override;
    void Reset() override;

    void OnShowMessage(const char16_t* text, int buttonCount, const char16_t* const* buttonTexts) override;
    void OnClearMessage() override;
    void OnBootupCheckDone(int result) override;
    void OnSaveCheckDone(int a, int code) override;
    void OnSaveDone(const char* entryName) override;
    void OnLoadReady(const char* entryName, uint32_t headerSize, uint32_t dataSize) override;
    void OnCheckLoadedData() override;
    void OnLoadDone(const char* entryName) override;
    void OnDeleteDone(const char* entryName) override;
    void OnFoundEntry(const Ostmc::EntryInfo& entry) override;
    void OnFindEntriesDone(int result) override;
    void OnClearEntries() override;
    void OnRetry(int result) override;
    void OnOperationError(int kind, int code) override;
    void OnSetActiveCardDone(int a, int code) override;
    void OnSetAutosaveDone(int x, int code, int state) override;
    void OnCardRemoved() override;
    void OnSetMonitorDone(int result, int b) override;
    void OnCardChanged(int a, int b) override;
    void OnCardChecked(const Ostmc::SpaceInfo& card) override;

    bool IsCountOnly() override { return mCountOnly; }
    void SetCountOnly(bool on) { mCountOnly = on; }
    IMemcardFile* GetSaveGame(int index) override { return index == 0 ? &mSaveGame : nullptr; }
    IMemcardFile* GetActiveSaveGame() override { return &mSaveGame; }
    MemcardSaveGame& SaveGame() { return mSaveGame; }
    int FindSaveGame(const char* entryName) override;
    void RefreshDescriptions() override { mSaveGame.BuildDescription(); }
    bool IsAutosaveEnabled() override;
    bool IsSaveSystemEnabled() override;
    int GetGameVersion() override;
    bool IsGameVersionAccepted(int version) override;
    bool IsReplaying() override;
    bool IsCapturing() override;
    // The journal: a replay hands the flows the logged events of one update with their logged
    // arguments (OnSaveCheckDone's are not logged: zeros); a capture ends each update's events.
    void ReplayEvents() override;
    void EndEvents() override;

    void SetDefaults() { mSaveGame.SetDefaults(); }
    // Runs the save task queue's next command (the front one has finished).
    void RunMemcardTasks();
    IMemcardFlow* GetActiveFlow() const { return mActiveFlow; }
    // The flow that registered itself last; null forgets it (only when it is the active one).
    void SetActiveFlow(IMemcardFlow* flow) { mActiveFlow = flow; }
    void ClearActiveFlow(IMemcardFlow* flow)
    {
        if (mActiveFlow == flow)
            mActiveFlow = nullptr;
    }
    bool IsSkipAutosave() const { return mSkipAutosave; }
    void SetSkipAutosave(bool value) { mSkipAutosave = value; }

    // Hooks of the front end until it is built: the save-UI test and the save-UI request.
    using SaveUITest = bool (*)();
    using SaveUIRequest = void (*)();
    static void SetSaveUIHooks(SaveUITest test, SaveUIRequest request);

private:
    static SKDMemcardInterface* sInstance;

    MemcardSaveGame mSaveGame{this};
    DatabaseBinarySavableHelper mDatabase;
    VehicleBinarySavableHelper mVehicles;
    GameplayStateSavableHelper mGameplay;
    IMemcardFlow* mActiveFlow = nullptr;
    bool mCountOnly = false;
    bool mSkipAutosave = false;
    std::u16string mGameTitle;
};

} // namespace Qv::Memcard
