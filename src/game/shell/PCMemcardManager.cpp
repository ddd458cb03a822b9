#include "game/shell/PCMemcardManager.h"

#include "host/UserFolders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Qv::Memcard {

namespace {
StorageRootSetter gRootSetter = nullptr;
}

void SetStorageRootSetter(StorageRootSetter setter)
{
    gRootSetter = setter;
}

bool MemcardManager::PrepareSaveFolderAndRequest(int request)
{
    mLastRequest = request;
    return true;
}

void MemcardManager::ReportEntryCount(int code)
{
    (void)code;
    mReportedCount = mEntryCount;
}

void MemcardManager::SetStorageRoot(const char* path)
{
    mStorageRoot = path != nullptr ? path : "";
    mPackage.SetRoot(mStorageRoot.c_str());
    if (gRootSetter != nullptr)
        gRootSetter(mStorageRoot.c_str());
}

MemcardManager::MemcardManager() : mPackage(this) {}

namespace {

// Message bits a silent request suppresses: a silent save skips the overwrite question and the
// success message, a silent load the success message.
constexpr uint32_t kSilentSaveBits = 1u | 256u | 512u | 1024u;
constexpr uint32_t kSilentLoadBits = 1u | 4096u | 8192u | 16384u;

} // namespace

uint8_t* MemcardManager::PrepareSaveImage()
{
    mSaveFinished = false;
    return mImage.Allocate() ? mImage.Data() : nullptr;
}

bool MemcardManager::Save(const char* name, uint32_t contentSize, bool silent)
{
    if (!mImage.IsAllocated())
        return false;
    mPackage.SetMessageMask(silent ? 1 : 0, silent ? kSilentSaveBits : 0xFFFFFFFFu);
    mImage.Seal(contentSize, kGameVersion);
    mSaveFinished = false;
    const Ostmc::BlockSizes sizes{uint32_t(kSaveImageHeaderSize), uint32_t(kSaveImageSize)};
    if (!mPackage.Save(name, mImage.Header(), mImage.Data(), sizes, nullptr)) {
        mImage.Free();
        return false;
    }
    return true;
}

bool MemcardManager::Load(const char* name, bool silent)
{
    mImage.Free();
    mLoadApplied = false;
    mPackage.SetMessageMask(silent ? 1 : 0, silent ? kSilentLoadBits : 0xFFFFFFFFu);
    return mPackage.Load(name, nullptr, nullptr, {}, {}, nullptr);
}

void MemcardManager::AnswerMessage(int button)
{
    mPackage.Answer(button);
}

int MemcardManager::Update()
{
    return mPackage.Update();
}

void MemcardManager::SetLoadedImageHandler(LoadedImageHandler handler, void* context)
{
    mLoadedHandler = handler;
    mLoadedContext = context;
}

void MemcardManager::ShowMessage(const char16_t* text, int, const char16_t* const*)
{
    mMessageText = text != nullptr ? text : u"";
    mMessageUp = true;
}

void MemcardManager::HideMessage()
{
    mMessageUp = false;
}

void MemcardManager::OnBootCheckDone(const uint32_t words[4])
{
    // The save root exists once the start-up check has reported.
    PrepareSaveFolder();
    mLastResult = int(words[0]);
}

void MemcardManager::OnSaveDone(uint32_t)
{
    mImage.Free();
    mSaveFinished = true;
    mLastResult = 0;
}

int MemcardManager::ProvideLoadBuffers(const char*, uint32_t size1, uint32_t size2, void** block1, void** block2)
{
    if (size1 != kSaveImageHeaderSize || size2 != kSaveImageSize || !mImage.Allocate())
        return 1;
    *block1 = mImage.Header();
    *block2 = mImage.Data();
    return 0;
}

int MemcardManager::CheckRawData(const void* block, size_t size)
{
    if (block == nullptr || block != mImage.Data() || size != kSaveImageSize)
        return 1;
    return mImage.IsDamaged() ? 1 : 0;
}

void MemcardManager::OnLoadDone(uint32_t)
{
    if (mImage.IsAllocated()) {
        if (mLoadedHandler != nullptr)
            mLoadedHandler(mLoadedContext, mImage);
        mLoadApplied = true;
    }
    mImage.Free();
    mLastResult = 0;
}

void MemcardManager::OnDeleteDone(uint32_t)
{
    mLastResult = 0;
}

void MemcardManager::OnFindStart()
{
    mFoundEntries = 0;
}

void MemcardManager::OnEntryFound(const Ostmc::EntryInfo&)
{
    ++mFoundEntries;
}

void MemcardManager::OnFindDone(int code)
{
    mLastResult = code;
}

void MemcardManager::OnStepFailed(int, int code)
{
    mImage.Free();
    mLastResult = code;
}

void MemcardManager::OnSpaceInfo(const Ostmc::SpaceInfo&) {}

void MemcardManager::OnAutosaveResult(int, int code, int)
{
    mLastResult = code;
}

} // namespace Qv::Memcard

const char* const kEarlierTitleSaveFolders[2] = {"Skarda Streets", "Skarda Midnight"};

namespace {

// The English text of the save folder's localized name.
std::string gSaveFolderName = "Skarda Nightrun";

bool MakeFolder(const std::string& path)
{
    if (path.empty())
        return false;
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
    return gSaveFolderName.c_str();
}

std::string PCMemcardManager::SaveFolderPath()
{
    const std::string documents = UserDocumentsFolder();
    char path[kMaxPath];
    if (documents.empty() || documents.size() >= kMaxPath ||
        !JoinPathBounded(path, sizeof path, documents.c_str(), GetLocalizedSaveFolderName()))
        return std::string();
    return path;
}

bool PCMemcardManager::PrepareSaveFolder()
{
    const std::string path = SaveFolderPath();
    if (path.empty() || !MakeFolder(path))
        return false;
    SetStorageRoot(path.c_str());
    return true;
}

bool PCMemcardManager::PrepareSaveFolderAndRequest(int request)
{
    const bool ready = PrepareSaveFolder();
    return MemcardManager::PrepareSaveFolderAndRequest(request) && ready;
}

int PCMemcardManager::CountFolderEntries(const std::string& root, const char* name)
{
    char path[kMaxPath];
    if (root.empty() || !JoinPathBounded(path, sizeof path, root.c_str(), name))
        return 0;
    return CountSearch(path);
}

namespace {

void CountInBothRoots(Qv::Memcard::MemcardManager& manager, int* counter, const char* name)
{
    *counter = 0;
    *counter += PCMemcardManager::CountFolderEntries(UserLocalAppDataFolder(), name);
    *counter += PCMemcardManager::CountFolderEntries(UserDocumentsFolder(), name);
    manager.ReportEntryCount(0);
}

} // namespace

void PCMemcardManager::CountOwnEntries()
{
    CountInBothRoots(*this, &mEntryCount, GetLocalizedSaveFolderName());
}

void PCMemcardManager::CountEarlierTitleEntriesA()
{
    CountInBothRoots(*this, &mEntryCount, kEarlierTitleSaveFolders[0]);
}

void PCMemcardManager::CountEarlierTitleEntriesB()
{
    CountInBothRoots(*this, &mEntryCount, kEarlierTitleSaveFolders[1]);
}

PCMemcardManager* CreatePCMemcardManager()
{
    return new (std::nothrow) PCMemcardManager();
}
