#pragma once
// The PC save manager: where saves live on a PC (a folder, named by a localized string, inside the
// user's documents folder, made on demand) and the entry counts of save folders (this game's and
// two earlier titles') for the save manager's start-up check.
//
// The base save manager here is the least the PC manager needs: the entry counter with its report,
// the save-folder request and the storage back end's root, handed on through a settable function.
#include <cstddef>
#include <string>

namespace Qv::Memcard {

class MemcardManager {
public:
    virtual ~MemcardManager() = default;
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
