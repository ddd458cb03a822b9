/*
 * Builds the path of the save folder, creates it and hands it to the save package, and counts
 * directory entries in save folders. Paths go through JoinPathBounded, so one that is too long
 * yields an empty path or a count of 0 instead of a shortened name. The counting methods add up
 * what they find under both user folders, leave the sum in the manager and then publish it through
 * ReportEntryCount. InstallPCMemcardManager registers the factory through which the data layer
 * gets this manager.
 */
#include "game/shell/PCMemcardManager.h"

#include "game/data/save/MemcardFlowBoot.h"
#include "host/UserFolders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>


const char* const kEarlierTitleSaveFolders[2] = {"Skarda Streets", "Skarda Midnight"};

namespace {

// The English text of the save folder's localized name.
std::string gSaveFolderName = "Skarda Nightrun";

bool MakeFolder(const std::string& path)
{
    if (path.empty())
        return false;
    // An existing path is accepted here, but it may be a plain file, so the stat below still has
    // to confirm a directory. mkdir makes the last path component only; the parent must already
    // exist.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}


// Counts the entries of the search, not counting the first one found.
int CountSearch(const char* folder)
{
    DIR* dir = opendir(folder);
    if (dir == nullptr)
        return 0;
    int count = 0;
    bool first = true;
    while (readdir(dir) != nullptr) {
        // With ".", ".." and two files, readdir yields four entries and the result is 3.
        if (!first)
            ++count;
        first = false;
    }
    closedir(dir);
    return count;
}

} // namespace

std::string UserDocumentsFolder() { return host::UserDocumentsFolder(); }

std::string UserLocalAppDataFolder() { return host::UserLocalAppDataFolder(); }

bool JoinPathBounded(char* out, std::size_t capacity, const char* base, const char* name)
{
    if (out == nullptr || capacity == 0)
        return false;
    out[0] = '\0';
    if (base == nullptr || name == nullptr)
        return false;
    const std::size_t baseLength = std::strlen(base);
    const std::size_t nameLength = std::strlen(name);
    // The two added ones are the separator and the terminator: a 250-character base and a
    // 5-character name need 257 bytes and fail against a capacity of 256.
    if (baseLength + 1 + nameLength + 1 > capacity)
        return false;
    std::memcpy(out, base, baseLength);
    out[baseLength] = '/';
    std::memcpy(out + baseLength + 1, name, nameLength);
    out[baseLength + 1 + nameLength] = '\0';
    return true;
}

void SetLocalizedSaveFolderName(const char* name)
{
    gSaveFolderName = name != nullptr ? name : "";
}

const char* GetLocalizedSaveFolderName()
{
    // The pointer refers to the stored string, so the next SetLocalizedSaveFolderName may
    // invalidate it.
    return gSaveFolderName.c_str();
}

std::string PCMemcardManager::SaveFolderPath()
{
    const std::string documents = UserDocumentsFolder();
    char path[kMaxPath];
    // An empty documents folder is refused because the join would otherwise give "/name" at the
    // file system's root.
    if (documents.empty() || documents.size() >= kMaxPath ||
        !JoinPathBounded(path, sizeof path, documents.c_str(), GetLocalizedSaveFolderName()))
        return std::string();
    return path;
}

bool PCMemcardManager::PrepareSaveFolder()
{
    const std::string path = SaveFolderPath();
    // The folder is made before the package receives it, and mStorageRoot changes only once both
    // succeed, so a failure keeps the earlier root.
    if (path.empty() || !MakeFolder(path) || !SetSaveRoot(path.c_str()))
        return false;
    mStorageRoot = path;
    return true;
}

bool PCMemcardManager::PrepareSaveFolderAndRequest(int request)
{
    const bool ready = PrepareSaveFolder();
    // Recorded even when the folder could not be prepared.
    mLastRequest = request;
    return ready;
}

void PCMemcardManager::ReportEntryCount(int code)
{
    (void)code;
    mReportedCount = mFolderEntryCount;
}

int PCMemcardManager::CountFolderEntries(const std::string& root, const char* name)
{
    char path[kMaxPath];
    if (root.empty() || !JoinPathBounded(path, sizeof path, root.c_str(), name))
        return 0;
    return CountSearch(path);
}

namespace {

void CountInBothRoots(PCMemcardManager& manager, int* counter, const char* name)
{
    *counter = 0;
    *counter += PCMemcardManager::CountFolderEntries(UserLocalAppDataFolder(), name);
    *counter += PCMemcardManager::CountFolderEntries(UserDocumentsFolder(), name);
    // Must follow both additions: the callers pass the manager's own mFolderEntryCount as the
    // counter, and this call copies that field.
    manager.ReportEntryCount(0);
}

} // namespace

void PCMemcardManager::CountOwnEntries()
{
    CountInBothRoots(*this, &mFolderEntryCount, GetLocalizedSaveFolderName());
}

void PCMemcardManager::CountEarlierTitleEntriesA()
{
    CountInBothRoots(*this, &mFolderEntryCount, kEarlierTitleSaveFolders[0]);
}

void PCMemcardManager::CountEarlierTitleEntriesB()
{
    CountInBothRoots(*this, &mFolderEntryCount, kEarlierTitleSaveFolders[1]);
}

PCMemcardManager* CreatePCMemcardManager()
{
    // Gives null when memory runs out, and the installed factory passes that null on.
    return new (std::nothrow) PCMemcardManager();
}

void InstallPCMemcardManager()
{
    Qv::Memcard::SetMemcardManagerFactory([]() -> Qv::Memcard::MemcardManager* { return CreatePCMemcardManager(); });
}
