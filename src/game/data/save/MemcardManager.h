#pragma once
// The save manager: the game's side of the save package. It turns the front end's requests
// (start-up check, search, load, save, delete, autosave setting) into package requests on the
// save game, answers the package's questions (load buffers, the image check) and forwards every
// completion to the game-side save interface, which hands it to the active save flow. It keeps
// the entries found by the last search, the last result code and the autosave marks.
//
// Requests are made, and callbacks arrive, on the thread that calls Update.
#include "game/data/save/MemcardEntry.h"
#include "packages/savestorage/GameInterface.h"
#include "packages/savestorage/LocTable.h"
#include "packages/savestorage/PCBackEnd.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Qv::Memcard {

class IMemcardFile;
class SKDMemcardInterface;

class MemcardManager : public OstmcIface::IGameInterface {
public:
    // The result code the manager reports after a card change or removal.
    static constexpr int kResultCardChanged = 3;
    static constexpr int kBusyScreenLevel = 604;

    // The one manager (the constructor installs it, the destructor removes it).
    static MemcardManager* Get() { return sInstance; }

    MemcardManager();
    ~MemcardManager() override;
    MemcardManager(const MemcardManager&) = delete;
    MemcardManager& operator=(const MemcardManager&) = delete;

    // Once: the game title and the game-side interface.
    void Start();
    // Start, the save files' descriptions, then the message texts of `language` from its locale
    // file (MemcardLocaleFileName; the English file when that one does not exist).
    void Init(int language);
    // The package's message text for `id` (null without a table or a text).
    const char16_t* GetMessageText(int id) const;
    const std::string& GetLocaleFile() const { return mLocaleFile; }
    // The front end's name of a language ("FRENCH"); null answers "UNKNOWN".
    using LanguageNameHook = const char* (*)(int language);
    static void SetLanguageNameHook(LanguageNameHook hook);
    // The folder the package keeps its saves in; false when the package refuses it.
    bool SetSaveRoot(const char* path) { return mPackage.SetRoot(path); }
    // Builds the save folder (the PC manager's); nothing here.
    virtual void PrepareSavePath() {}

    // ---- requests ----
    void ResetState();
    // One frame of the save system: the autosave request, then the package's finished work.
    void Update(int milliseconds);
    //
    // Every request ends with a callback. One the package refuses before it starts (a name that
    // cannot be a save's, no file, or the storage still running the last steps of another chain)
    // returns false and ends at once as an operation error with code Ostmc::kErrRefused, so the
    // waiting flow finishes with its own failure result instead of waiting for a callback that
    // never comes. The file's buffers are left alone: the refused request never used them.
    bool BootupCheck();
    bool FindEntries(IMemcardFile* file);
    bool FindEntriesFor(IMemcardFile* file) { return FindEntries(file); }
    // Clears g_memcardLoadFailed and asks the package to read the file's save.
    bool Load(IMemcardFile* file, bool silent);
    // Builds the file's image and asks the package to write it; false when the image cannot be
    // built or the package refuses the request: the file is cleaned up, the last result is
    // kErrDisk and the flow hears of it as an operation error, as of a failed write.
    bool Save(IMemcardFile* file, bool silent, bool showBusyScreen);
    bool Delete(IMemcardFile* file);
    void AnswerMessage(int button) { mPackage.Answer(button); }
    // The package's autosave setting; its end arrives as OnSetAutosaveDone (or, refused, as an
    // operation error).
    bool SetAutosave(int value);
    // Mode 1 suppresses `mask` of the package's messages, 2 forces it, any other clears it.
    void SetOptionBits(int mode, uint32_t mask) { mPackage.SetMessageMask(mode, mask); }
    void OptionPresetA();
    void OptionPresetB();

    // ---- events of the storage device ----
    void OnCardRemoved();
    void OnCardChanged(int a, int b);

    // ---- state ----
    bool autosavePending = false;
    bool autosaveOn = true;
    bool keepData = false;
    uint8_t reportedByte = 0;
    int GetLastResult() const { return mLastResult; }
    int GetEntryCount() const { return mEntryCount; }
    const std::vector<std::unique_ptr<MemcardEntry>>& GetEntries() const { return mEntries; }
    IMemcardFile* GetCurrentFile() const { return mCurrentFile; }
    // The save-system-enabled flag (data value 12014), process-wide, initially false.
    static bool IsSaveSystemEnabled() { return sSaveSystemEnabled; }
    static void SetSaveSystemEnabled(bool on) { sSaveSystemEnabled = on; }
    // Enabled, a manager exists and its storage is not busy.
    static bool IsSaveSystemReady();
    SKDMemcardInterface* GetGameInterface() const { return mGame; }
    Ostmc::PCBackEnd& Package() { return mPackage; }
    const std::u16string& GetGameTitle() const { return mGameTitle; }

    // The busy screen of the front end (pushed and popped at level 604); null hooks do nothing.
    using BusyScreenHook = void (*)(bool push);
    static void SetBusyScreenHook(BusyScreenHook hook);

    // ---- the package's callbacks ----
    void ShowMessage(const char16_t* text, int buttonCount, const char16_t* const* buttonTexts) override;
    void HideMessage() override;
    void OnBootCheckDone(const uint32_t words[4]) override;
    void OnSaveDone(uint32_t data) override;
    // Refuses (1), before any buffer is allocated, sizes other than the file's 28 and 501,760.
    int ProvideLoadBuffers(const char* name, uint32_t size1, uint32_t size2, void** block1, void** block2) override;
    // 1 (damaged) without a file, for a block other than the file's image, or when VerifyImage
    // finds it damaged.
    int CheckRawData(const void* block, size_t size) override;
    void OnLoadDone(uint32_t data) override;
    void OnDeleteDone(uint32_t data) override;
    void OnFindStart() override;
    void OnEntryFound(const Ostmc::EntryInfo& entry) override;
    void OnFindDone(int code) override;
    void OnStepFailed(int outcome, int code) override;
    void OnSpaceInfo(const Ostmc::SpaceInfo& info) override;
    void OnAutosaveResult(int outcome, int code, int value) override;

private:
    static MemcardManager* sInstance;
    static inline bool sSaveSystemEnabled = false;

    void ClearEntries();
    void AddEntry(const Ostmc::EntryInfo& entry);
    bool Replaying() const;
    // A request the package refused: traced, and ended as an operation error.
    bool Refused(const char* request, const char* name);

    Ostmc::PCBackEnd mPackage;
    SKDMemcardInterface* mGame = nullptr;
    IMemcardFile* mCurrentFile = nullptr;
    std::vector<std::unique_ptr<MemcardEntry>> mEntries;
    int mEntryCount = 0;
    bool mStarted = false;
    bool mUpdating = false;
    std::u16string mGameTitle;
    int mLastResult = 0;
    void* mLocaleBytes = nullptr;
    Ostmc::LocTable mLocale;
    std::string mLocaleFile;
};

// "memcard/LOCALE_<name>_SPANISH.loc" for language 10, "memcard/LOCALE_ENGLISH.loc" for 21 and
// 22, else "memcard/LOCALE_<name>.loc"; a null name is "UNKNOWN".
std::string MemcardLocaleFileName(int language, const char* languageName);

} // namespace Qv::Memcard
