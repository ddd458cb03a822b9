#pragma once
// The PC save manager: the data layer's save manager with the PC's save folder (a folder, named
// by a localized string, inside the user's documents folder, made on demand, given to the save
// package as its root) and the entry counts of save folders (this game's and two earlier titles')
// for the start-up check.
#include "game/data/save/MemcardManager.h"

#include <cstddef>
#include <string>

class PCMemcardManager final : public Qv::Memcard::MemcardManager {
public:
    // Longest path, terminator included, of a save folder or a search pattern.
    static constexpr std::size_t kMaxPath = 256;
    static constexpr unsigned kFolderNameKey = 0x9DE44634u;

    // Makes the save folder and points the package at it (the dispatcher's start of an operation).
    void PrepareSavePath() override { PrepareSaveFolder(); }
    // The save folder, then the request is recorded.
    bool PrepareSaveFolderAndRequest(int request);
    // Makes sure the save folder exists and gives it to the save package; false when the path
    // would not fit, a folder cannot be made or the package refuses it.
    bool PrepareSaveFolder();
    void CountOwnEntries();
    void CountEarlierTitleEntriesA();
    void CountEarlierTitleEntriesB();
    // Receives the entry count of the last count.
    void ReportEntryCount(int code);

    int EntryCount() const { return mFolderEntryCount; }
    int LastReportedCount() const { return mReportedCount; }
    int LastRequest() const { return mLastRequest; }
    const std::string& StorageRoot() const { return mStorageRoot; }

    // The save folder's path (documents folder, separator, localized name); empty when it does not
    // fit in kMaxPath.
    static std::string SaveFolderPath();
    // Entries of `<root>/<name>` not counting the first one found (so an empty folder, holding only
    // "." and "..", counts 1, and a missing folder 0). 0 when the path does not fit.
    static int CountFolderEntries(const std::string& root, const char* name);

private:
    int mFolderEntryCount = 0;
    int mReportedCount = -1;
    int mLastRequest = -1;
    std::string mStorageRoot;
};

// Allocates and constructs the manager.
PCMemcardManager* CreatePCMemcardManager();
// Makes the PC manager the one the data layer's save-system start creates.
void InstallPCMemcardManager();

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
