#pragma once
// The PC save manager: where saves live on a PC (a folder, named by a localized string, inside the
// user's documents folder, made on demand) and the entry counts of save folders (this game's and
// two earlier titles') for the save manager's start-up check.
//
// The base save manager is the game's side of the save package: it owns the package's back end
// and the save image's buffers, turns save and load requests into package requests, and answers
// the package's calls. A save seals the image with its digest before the package writes it; a
// load hands the package the buffers for the header and image it expects and refuses an image
// whose digest does not match, so a damaged save never reaches the game.
#include "game/engine/save/SaveImage.h"
#include "packages/savestorage/GameInterface.h"
#include "packages/savestorage/PCBackEnd.h"

#include <cstddef>
#include <string>

namespace Qv::Memcard {

class MemcardManager : public OstmcIface::IGameInterface {
public:
    // The game version written into every save header.
    static constexpr uint32_t kGameVersion = 3;

    MemcardManager();
    ~MemcardManager() override = default;
    MemcardManager(const MemcardManager&) = delete;
    MemcardManager& operator=(const MemcardManager&) = delete;

    // ---- saving and loading the save image ----
    // Allocates the image buffers for a save and returns the image: the caller writes its
    // contents behind the first 16 bytes (the digest's place). Null when memory is short.
    uint8_t* PrepareSaveImage();
    // Seals the prepared image (digest and header, with `contentSize` in the header) and asks the
    // package to write it as save `name`. Silent saves show neither the overwrite question nor
    // the success message. False when no image was prepared or the package refuses the request.
    bool Save(const char* name, uint32_t contentSize, bool silent);
    // Asks the package to read save `name`. A silent load shows no success message. The image
    // reaches the loaded-image handler only when the package's checks and its digest hold.
    bool Load(const char* name, bool silent);
    // The player's answer to the shown message (1 declines or acknowledges, 2 accepts).
    void AnswerMessage(int button);
    // Runs one step of the package's work; returns the operation that ran (0 when none).
    int Update();

    // Receives the header and image of a sound load, before the buffers are freed.
    using LoadedImageHandler = void (*)(void* context, const SaveImage& image);
    void SetLoadedImageHandler(LoadedImageHandler handler, void* context);

    bool IsMessageUp() const { return mMessageUp; }
    const std::u16string& MessageText() const { return mMessageText; }
    // The code of the package's latest answer (0 success; 7 disk, 8 damaged, 9 not found).
    int LastResult() const { return mLastResult; }
    bool SaveFinished() const { return mSaveFinished; }
    bool LoadApplied() const { return mLoadApplied; }
    int FoundEntryCount() const { return mFoundEntries; }
    Ostmc::PCBackEnd& Package() { return mPackage; }

    // ---- the package's calls ----
    void ShowMessage(const char16_t* text, int buttonCount, const char16_t* const* buttonTexts) override;
    void HideMessage() override;
    void OnBootCheckDone(const uint32_t words[4]) override;
    void OnSaveDone(uint32_t data) override;
    // Only the save's own sizes (a 28-byte header and the image) are accepted.
    int ProvideLoadBuffers(const char* name, uint32_t size1, uint32_t size2, void** block1, void** block2) override;
    // The image check: 1 (damaged) without an image, for a block that is not the image, or when
    // the digest does not match.
    int CheckRawData(const void* block, size_t size) override;
    void OnLoadDone(uint32_t data) override;
    void OnDeleteDone(uint32_t data) override;
    void OnFindStart() override;
    void OnEntryFound(const Ostmc::EntryInfo& entry) override;
    void OnFindDone(int code) override;
    void OnStepFailed(int outcome, int code) override;
    void OnSpaceInfo(const Ostmc::SpaceInfo& info) override;
    void OnAutosaveResult(int outcome, int code, int value) override;
    // The base save-folder request: records the request.
    virtual bool PrepareSaveFolderAndRequest(int request);
    virtual bool PrepareSaveFolder() { return true; }
    virtual void CountOwnEntries() {}
    virtual void CountEarlierTitleEntriesA() {}
    virtual void CountEarlierTitleEntriesB() {}

    // Receives the entry count of the last count.
    virtual void ReportEntryCount(int code);

    int EntryCount() const { return mEntryCount; }
    int LastReportedCount() const { return mReportedCount; }
    int LastRequest() const { return mLastRequest; }
    const std::string& StorageRoot() const { return mStorageRoot; }

protected:
    // Gives the save-storage back end its root folder.
    void SetStorageRoot(const char* path);
    int mEntryCount = 0;

private:
    int mReportedCount = -1;
    int mLastRequest = -1;
    std::string mStorageRoot;

    Ostmc::PCBackEnd mPackage;
    SaveImage mImage;
    LoadedImageHandler mLoadedHandler = nullptr;
    void* mLoadedContext = nullptr;
    bool mMessageUp = false;
    std::u16string mMessageText;
    int mLastResult = 0;
    bool mSaveFinished = false;
    bool mLoadApplied = false;
    int mFoundEntries = 0;
};

// Where the storage back end learns its root (the save package's root setter); null: nowhere.
using StorageRootSetter = bool (*)(const char* path);
void SetStorageRootSetter(StorageRootSetter setter);

} // namespace Qv::Memcard

class PCMemcardManager final : public Qv::Memcard::MemcardManager {
public:
    // Longest path, terminator included, of a save folder or a search pattern.
    static constexpr std::size_t kMaxPath = 256;
    static constexpr unsigned kFolderNameKey = 0x9DE44634u;

    bool PrepareSaveFolderAndRequest(int request) override;
    // Makes sure the save folder exists and gives it to the storage back end; false when the path
    // would not fit or a folder cannot be made.
    bool PrepareSaveFolder() override;
    void CountOwnEntries() override;
    void CountEarlierTitleEntriesA() override;
    void CountEarlierTitleEntriesB() override;

    // The save folder's path (documents folder, separator, localized name); empty when it does not
    // fit in kMaxPath.
    static std::string SaveFolderPath();
    // Entries of `<root>/<name>` not counting the first one found (so an empty folder, holding only
    // "." and "..", counts 1, and a missing folder 0). 0 when the path does not fit.
    static int CountFolderEntries(const std::string& root, const char* name);
};

// Allocates and constructs the manager.
PCMemcardManager* CreatePCMemcardManager();

// The localized name of the save folder, and the two earlier titles' folder names.
void SetLocalizedSaveFolderName(const char* name);
const char* GetLocalizedSaveFolderName();
extern const char* const kEarlierTitleSaveFolders[2];

// The user's documents folder: $NIGHTRUN_DOCUMENTS, else $HOME/Documents; and the local
// application-data folder: $NIGHTRUN_LOCAL_APPDATA, else $XDG_DATA_HOME, else $HOME/.local/share.
// Each is made when missing; empty when no variable names it or it cannot be made.
std::string UserDocumentsFolder();
std::string UserLocalAppDataFolder();

// Joins `base`, '/' and `name` into `out` (capacity `capacity`, terminator included). False, with
// `out` left empty, when the result would not fit.
bool JoinPathBounded(char* out, std::size_t capacity, const char* base, const char* name);
