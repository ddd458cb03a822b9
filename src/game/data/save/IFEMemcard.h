#pragma once
// What the save game and the save manager ask of the game: its title, its version and which
// versions it accepts, how a load treats a failed block, whether the save system may run, and
// where the save package's callbacks go. SKDMemcardInterface is the game's one implementation.
#include <cstdint>

namespace Ostmc {
struct EntryInfo;
struct SpaceInfo;
}

namespace Qv::Memcard {

class IMemcardFile;

class IFEMemcard {
public:
    virtual ~IFEMemcard() = default;

    virtual const char16_t* GetGameTitle() = 0;
    virtual int GetGameTitleLength() { return 64; }
    virtual bool CanShowSaveUI() = 0;
    virtual void RequestSaveUI() = 0;
    virtual void Reset() = 0;

    // ---- the package's callbacks, after the manager's own handling ----
    virtual void OnShowMessage(const char16_t* text, int buttonCount, const char16_t* const* buttonTexts) = 0;
    virtual void OnClearMessage() = 0;
    virtual void OnBootupCheckDone(int result) = 0;
    virtual void OnSaveCheckDone(int a, int code) = 0;
    virtual void OnSaveDone(const char* entryName) = 0;
    virtual void OnLoadReady(const char* entryName, uint32_t headerSize, uint32_t dataSize) = 0;
    virtual void OnCheckLoadedData() = 0;
    virtual void OnLoadDone(const char* entryName) = 0;
    virtual void OnDeleteDone(const char* entryName) = 0;
    virtual void OnFoundEntry(const Ostmc::EntryInfo& entry) = 0;
    virtual void OnFindEntriesDone(int result) = 0;
    virtual void OnClearEntries() = 0;
    virtual void OnRetry(int result) = 0;
    virtual void OnOperationError(int kind, int code) = 0;
    virtual void OnSetActiveCardDone(int a, int code) = 0;
    virtual void OnSetAutosaveDone(int x, int code, int state) = 0;
    virtual void OnCardRemoved() = 0;
    virtual void OnSetMonitorDone(int result, int b) = 0;
    virtual void OnCardChanged(int a, int b) = 0;
    virtual void OnCardChecked(const Ostmc::SpaceInfo& card) = 0;

    virtual bool IsCountOnly() = 0;
    virtual IMemcardFile* GetSaveGame(int index) = 0;
    virtual IMemcardFile* GetActiveSaveGame() = 0;
    virtual int GetSaveGameCount() { return 1; }
    // The index of the first save file whose name prefix begins `entryName`; -2 when none.
    virtual int FindSaveGame(const char* entryName) = 0;
    virtual void RefreshDescriptions() = 0;
    virtual bool IsAutosaveEnabled() = 0;
    virtual bool IsSaveSystemEnabled() = 0;
    virtual bool AbortLoadOnError() { return false; }
    virtual int GetGameVersion() = 0;
    virtual bool IsGameVersionAccepted(int version) = 0;
    virtual bool IsReplaying() { return false; }
    virtual bool IsCapturing() { return false; }
    virtual void ReplayEvents() {}
    virtual void EndEvents() {}
};

} // namespace Qv::Memcard
