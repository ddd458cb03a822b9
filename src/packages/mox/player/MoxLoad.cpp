/*
 * Keeps movie files in lists by name, asks the host for their data and links each file to the
 * files it imports. ProcessFiles sends the requests, OnDataArrived turns the answer into a usable
 * image, and a later ProcessFiles pass resolves the imports once every imported file is ready.
 * Files are reference counted: the list, the pending array, snapshots, the host's open request and
 * callers each hold their own reference. One mutex guards all lists, and where the runtime lock is
 * needed too, it is taken first. A list's memory outlasts its owner until the last file made by it
 * is destroyed.
 */
#include "packages/mox/player/MoxLoad.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxRenderList.h"
#include "packages/mox/script/DogmaAllocator.h"

#include <cstring>
#include <new>

using zt::core::thread::MutexLock;

// The list the API functions at the end work on: a target's own, or the runtime's.
MoxFileList* gpMoxFiles = nullptr;

namespace {
MoxFileList* spRuntimeFiles = nullptr;
}

// Shared by all lists and owned by none, so a lock on it stays valid while a list is being freed.
// Locked methods call each other, for example UnloadFile, RemoveFile and Unlink, so the holder
// must be able to lock it again.
zt::core::thread::Mutex& MoxFilesMutex()
{
    static zt::core::thread::Mutex mutex;
    return mutex;
}

// fetch_sub returns the old count, so 1 is taken off to give the new one: 1 becomes 0. The
// acquire-release order lets the thread that reaches 0 see what the others wrote before they let
// go.
int32_t AtomicDecrement(std::atomic<int32_t>* count) { return count->fetch_sub(1, std::memory_order_acq_rel) - 1; }

// ---------------------------------------------------------------------------------------------
// Files

void* MoxFile::operator new(size_t size) noexcept { return MoxNonGCAllocSized(uint32_t(size)); }
void MoxFile::operator delete(void* block, size_t) { MoxNonGCFreeSized(block); }

namespace {
// Counts the files of all lists, including those already unlinked but still referenced.
int32_t snLiveFiles = 0;
}

MoxFile::MoxFile(const char* name) : mName(name ? name : "") { ++snLiveFiles; }
MoxFile::~MoxFile() { --snLiveFiles; }
int32_t MoxFile::GetLiveCount() { return snLiveFiles; }

// The class's operator new is noexcept, so a failed allocation gives null here and the constructor
// does not run.
MoxFile* MoxFile::Create(const char* name) { return new MoxFile(name); }

MoxCharacter* MoxFile::GetMainCharacter() const
{
    return mpAnimation ? mpAnimation->GetMovieCharacter() : nullptr;
}

void MoxFile::TakeData(const uint8_t* data, size_t size, MoxAnimation* animation, uintptr_t hostData)
{
    mpData = data;
    mnDataSize = size;
    mpAnimation = animation;
    mnHostData = hostData;
    // A flag of its own, so that a host handle of 0 still counts as held.
    mbHasHostData = true;
}

void MoxFile::Release()
{
    // Under the file-list mutex whatever list the file belongs to, so that a reference dropped on
    // the render thread needs no target.
    MutexLock hold(MoxFilesMutex());
    // The file goes once no render list still draws from it.
    if (AtomicDecrement(&mnRef) == 0)
        ReleaseMovieFile(this);
}

void MoxFile::Destroy()
{
    MutexLock hold(MoxFilesMutex());
    // Read before the object is deleted, because the list has to be told afterwards.
    MoxFileList* list = mpList;
    if (mbListed && list)
        list->Unlink(this);
    // The range test relies on the order of the state enumerators; inserting or moving a state
    // changes which files are undone here.
    if (meState >= WaitingForImports && meState <= Unloaded && mpAnimation) {
        MoxAnimation* animation = mpAnimation;
        mpAnimation = nullptr;
        // The image is undone before the host gets its handle back, as the host may free the data
        // behind it.
        MoxAnimation::UndoFixUp(animation);
        if (gMoxFuncs.pfnFreeAnimation)
            gMoxFuncs.pfnFreeAnimation(mnHostData);
    } else if (meState == WaitingForData) {
        MoxDebugPrintf(0, "TODO: should have cancelled load of '%s'\n", mName.CStr());
    }
    delete this;
    // May free the list itself, so nothing may touch it after this call.
    if (list)
        list->DropFile();
}

// Compares names without regard to ASCII case and with both slashes equal: "UI\Main.swf" matches
// "ui/main.SWF". Folding maps one character to one character, so a difference in length settles it
// early. Null matches nothing, not even null.
bool FileNamesEqual(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    size_t n = std::strlen(a);
    if (std::strlen(b) != n)
        return false;
    auto fold = [](unsigned char c) -> unsigned char {
        if (c >= 'a' && c <= 'z')
            return static_cast<unsigned char>(c - 'a' + 'A');
        return c == '\\' ? '/' : c;
    };
    for (size_t i = 0; i < n; ++i)
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// File list

MoxFileList::~MoxFileList()
{
    // Frees the array only; the references in it were dropped by ClearPending before.
    if (mpPending)
        MoxNonGCFreeSized(mpPending);
}

MoxFileList* MoxFileList::Create()
{
    void* block = MoxNonGCAllocSized(uint32_t(sizeof(MoxFileList)));
    return block ? new (block) MoxFileList() : nullptr;
}

// Frees the list at once if no file of it is left. If the host still holds one of three files,
// mnFiles is 1 here, the list stays in memory, and that file's DropFile frees it later.
void MoxFileList::Destroy(MoxFileList* list)
{
    if (!list)
        return;
    MutexLock hold(MoxFilesMutex());
    list->ClearFiles();
    list->ClearPending();
    // Set only after the clearing: earlier, the last file destroyed in ClearFiles would make
    // DropFile free the list while it is still in use here.
    list->mbOwnerGone = true;
    if (list->mnFiles == 0) {
        list->~MoxFileList();
        MoxNonGCFreeSized(list);
    }
}

// mnFiles runs from a file's creation to its destruction, whether it is listed or not, so reaching
// 0 means that no file points to this list any more.
void MoxFileList::DropFile()
{
    MutexLock hold(MoxFilesMutex());
    if (--mnFiles == 0 && mbOwnerGone) {
        this->~MoxFileList();
        MoxNonGCFreeSized(this);
    }
}

int32_t MoxFileList::GetFileCount()
{
    MutexLock hold(MoxFilesMutex());
    return mnFiles;
}

void MoxCreateFileList()
{
    if (!spRuntimeFiles) {
        spRuntimeFiles = MoxFileList::Create();
        // The current target keeps its own list; otherwise the runtime's list is current.
        if (!gpMoxFiles)
            gpMoxFiles = spRuntimeFiles;
    }
}

void MoxDestroyFileList()
{
    if (!spRuntimeFiles)
        return;
    MoxFileList* list = spRuntimeFiles;
    // Both pointers are cleared before the list is destroyed, so code run by the clearing can't
    // find it through them. A target's own list stays current.
    spRuntimeFiles = nullptr;
    if (gpMoxFiles == list)
        gpMoxFiles = nullptr;
    MoxFileList::Destroy(list);
}

MoxFileList* MoxGetRuntimeFileList() { return spRuntimeFiles; }

void MoxSelectFileList(MoxFileList* list) { gpMoxFiles = list ? list : spRuntimeFiles; }

// Needs the file mutex held and adds no reference, so the result is good only as long as the lock
// or a reference taken under it.
MoxFile* MoxFileList::FindLocked(const char* name)
{
    for (MoxFile* f = mpHead; f; f = f->mpNext)
        if (FileNamesEqual(f->mName.CStr(), name))
            return f;
    return nullptr;
}

// The caller owns the returned reference and must release it.
MoxFile* MoxFileList::FindFile(const char* name)
{
    MutexLock hold(MoxFilesMutex());
    MoxFile* f = FindLocked(name);
    if (f)
        f->AddRef();
    return f;
}

MoxFile* MoxFileList::FindResolvedFile(const char* name)
{
    MutexLock hold(MoxFilesMutex());
    MoxFile* f = FindLocked(name);
    // A Zombie file counts as resolved, here as well as in ImportsResolved.
    if (!f || (f->meState != MoxFile::Resolved && f->meState != MoxFile::Zombie))
        return nullptr;
    f->AddRef();
    return f;
}

// Returns a reference for the caller in addition to the list's own, whether the file was found or
// is new. Null means that a new file could not be allocated.
MoxFile* MoxFileList::FindOrAddFile(const char* name)
{
    MutexLock hold(MoxFilesMutex());
    MoxFile* f = FindLocked(name);
    if (!f) {
        f = MoxFile::Create(name);
        if (!f)
            return nullptr;
        f->mpNext = mpHead;
        f->mpList = this;
        ++mnFiles;
        f->mbListed = true;
        mpHead = f; // the list keeps the first reference
    }
    f->AddRef();
    return f;
}

// Takes the file out of the chain but leaves the list's reference alone; the caller has to drop
// it.
void MoxFileList::Unlink(MoxFile* file)
{
    MutexLock hold(MoxFilesMutex());
    for (MoxFile** p = &mpHead; *p; p = &(*p)->mpNext)
        if (*p == file) {
            *p = file->mpNext;
            file->mpNext = nullptr;
            file->mbListed = false;
            return;
        }
}

void MoxFileList::RemoveFile(MoxFile* file)
{
    MutexLock hold(MoxFilesMutex());
    // The test of mbListed keeps the list's reference from being dropped twice.
    if (!file || !file->mbListed)
        return;
    Unlink(file);
    file->Release(); // the list's reference
}

// Counts only the files still in the chain, so it can be lower than GetFileCount.
int32_t MoxFileList::GetCount()
{
    MutexLock hold(MoxFilesMutex());
    int32_t n = 0;
    for (MoxFile* f = mpHead; f; f = f->mpNext)
        ++n;
    return n;
}

void MoxFileList::SnapshotFiles(MoxFileSnapshot& snapshot)
{
    MutexLock hold(MoxFilesMutex());
    for (MoxFile* f = mpHead; f; f = f->mpNext)
        snapshot.Add(f);
}

// A file without imports is ready at once. An imported name that is not in the list makes the
// answer false; nothing is added for it here.
bool MoxFileList::ImportsResolved(MoxFile* file)
{
    MutexLock hold(MoxFilesMutex());
    MoxAnimation* a = file ? file->mpAnimation : nullptr;
    if (!a)
        return false;
    for (uint32_t k = 0; k < a->nImports; ++k) {
        MoxFile* other = FindLocked(a->aImports[k].pMovieName);
        if (!other || (other->meState != MoxFile::Resolved && other->meState != MoxFile::Zombie))
            return false;
    }
    return true;
}

bool MoxFileList::FileImports(MoxFile* file, MoxFile* other)
{
    MoxAnimation* a = file ? file->mpAnimation : nullptr;
    if (!a || !other)
        return false;
    for (uint32_t k = 0; k < a->nImports; ++k)
        if (std::strcmp(a->aImports[k].pMovieName, other->mName.CStr()) == 0)
            return true;
    return false;
}

bool MoxFileList::IsImportedByPending(MoxFile* file)
{
    for (int32_t i = 0; i < mnPending; ++i)
        if (FileImports(mpPending[i], file))
            return true;
    return false;
}

MoxCharacter* MoxFileList::FindExport(MoxFile* file, const char* name)
{
    MoxAnimation* a = file ? file->mpAnimation : nullptr;
    if (a && name) {
        for (uint32_t e = 0; e < a->nExports; ++e) {
            if (std::strcmp(a->aExports[e].pName, name) != 0)
                continue;
            // The sign of the ID is dropped before the lookup: -12 and 12 both name character 12.
            int32_t id = a->aExports[e].nID < 0 ? -a->aExports[e].nID : a->aExports[e].nID;
            MoxCharacter* ret = a->GetCharacter(id);
            MOX_ASSERT(ret, "pRet");
            return ret;
        }
    }
    MoxDebugPrintf(0, "Couldn't find export named '%s' in '%s'\n", name ? name : "",
                   file ? file->mName.CStr() : "");
    MoxReportAssert("NOT_REACHED", __FILE__, __LINE__);
    return nullptr;
}

// Adds the file once, with a reference of its own that ClearPending drops. The array grows 8, 16,
// 32; if growing fails, the file is left out and no reference is taken.
void MoxFileList::AddPending(MoxFile* file)
{
    if (!file)
        return;
    for (int32_t i = 0; i < mnPending; ++i)
        if (mpPending[i] == file)
            return;
    if (mnPending == mnPendingCapacity) {
        int32_t capacity = mnPendingCapacity ? mnPendingCapacity * 2 : 8;
        auto** grown = static_cast<MoxFile**>(MoxNonGCAllocSized(uint32_t(capacity) * uint32_t(sizeof(MoxFile*))));
        if (!grown)
            return;
        if (mpPending) {
            std::memcpy(grown, mpPending, size_t(mnPending) * sizeof(MoxFile*));
            MoxNonGCFreeSized(mpPending);
        }
        mpPending = grown;
        mnPendingCapacity = capacity;
    }
    file->AddRef();
    mpPending[mnPending++] = file;
}

void MoxFileList::ClearPending()
{
    // The entry leaves the array before its release, so a nested look at the array never meets it.
    while (mnPending > 0)
        mpPending[--mnPending]->Release();
}

namespace {
// Declared before the mutex lock in ProcessFiles, it is destroyed after it, so the two locks are
// let go in reverse order.
struct RuntimeLockHold {
    RuntimeLockHold() { MoxLock(); }
    ~RuntimeLockHold() { MoxUnlock(); }
    RuntimeLockHold(const RuntimeLockHold&) = delete;
    RuntimeLockHold& operator=(const RuntimeLockHold&) = delete;
};
} // namespace

// Repeats its pass over the list until one resolves nothing, since a file may become ready only
// through one further down. If A imports B and A comes first, pass one resolves B, pass two A,
// pass three nothing, and the result is 2.
int32_t MoxFileList::ProcessFiles()
{
    // The host may answer a request from inside pfnLoadAnimation with MoxSetFileData, which
    // takes the runtime lock: take it first here, so the runtime lock always comes before the
    // file-list mutex, whoever calls.
    const RuntimeLockHold runtime;
    MutexLock hold(MoxFilesMutex());
    int32_t resolvedTotal = 0;
    bool resolvedAny;
    do {
        resolvedAny = false;
        MoxFile* f = mpHead;
        while (f) {
            switch (f->meState) {
            case MoxFile::Queued:
                // Set before the host is called: OnDataArrived accepts data only in this state,
                // and the host may answer at once.
                f->SetState(MoxFile::WaitingForData);
                // The host keeps this reference until it hands the data back (possibly from
                // inside the call).
                f->AddRef();
                if (gMoxFuncs.pfnLoadAnimation)
                    gMoxFuncs.pfnLoadAnimation(f->mName.CStr(), f);
                else
                    f->Release();
                // The host call may have changed the list, so the walk starts again from the head.
                // The file is no longer Queued, so it is not requested a second time.
                f = mpHead;
                continue;
            case MoxFile::WaitingForImports:
                if (ImportsResolved(f)) {
                    f->SetState(MoxFile::Resolved);
                    f->mpAnimation->ResolveImports(f->mnHostData);
                    AddPending(f);
                    resolvedAny = true;
                    ++resolvedTotal;
                }
                f = f->mpNext;
                continue;
            case MoxFile::WaitingForData:
            case MoxFile::Resolved:
            case MoxFile::Zombie:
            case MoxFile::Unloaded:
                f = f->mpNext;
                continue;
            default:
                MoxReportAssert("Invalid File in the file List!!!", __FILE__, __LINE__);
                RemoveFile(f);
                // The file may be gone after its removal, so its mpNext can't be followed.
                f = mpHead;
                continue;
            }
        }
    } while (resolvedAny);
    return resolvedTotal;
}

// Uses up the host's reference on every path with a file, so the host must not use the pointer
// afterwards unless it holds another one. True means that the file has taken the data and will
// give the handle back when it is destroyed.
bool MoxFileList::OnDataArrived(MoxFile* file, const uint8_t* data, size_t dataSize, const uint8_t* constants,
                                size_t constantsSize, uintptr_t hostData)
{
    if (!file)
        return false;
    MutexLock hold(MoxFilesMutex());
    // Null data means that the load failed. The file stays WaitingForData and is not requested
    // again.
    if (!data) {
        file->Release();
        return false;
    }
    // Returns the constants and the data to the host when the file does not take them. The handle
    // check matters if the host answers twice with the same handle: freeing it would pull the data
    // from under the loaded file.
    auto handBack = [&]() {
        if (gMoxFuncs.pfnFreeConstantTable)
            gMoxFuncs.pfnFreeConstantTable(const_cast<uint8_t*>(constants));
        // Never the handle of data the file already holds.
        if (gMoxFuncs.pfnFreeAnimation && !(file->mbHasHostData && file->mnHostData == hostData))
            gMoxFuncs.pfnFreeAnimation(hostData);
        file->Release();
        return false;
    };
    if (file->meState != MoxFile::WaitingForData) {
        MoxReportAssert("f->GetState() == MoxFile::WaitingForData", __FILE__, __LINE__);
        return handBack();
    }
    MoxAnimation* animation =
        MoxAnimation::FixUp(data, dataSize, constants, constantsSize, hostData, file, nullptr);
    if (!animation)
        return handBack();
    // The image is in place before the state says WaitingForImports, since ProcessFiles uses
    // mpAnimation of a file in that state once its imports are ready.
    file->TakeData(data, dataSize, animation, hostData);
    file->SetState(MoxFile::WaitingForImports);
    if (gMoxFuncs.pfnFreeConstantTable)
        gMoxFuncs.pfnFreeConstantTable(const_cast<uint8_t*>(constants));
    file->Release();
    return true;
}

// Needs the file mutex held. An unknown name is ignored.
void MoxFileList::UnloadLocked(const char* name, int32_t depth)
{
    MoxFile* f = FindLocked(name);
    if (!f)
        return;
    switch (f->meState) {
    case MoxFile::Queued:
        RemoveFile(f);
        break;
    case MoxFile::WaitingForData:
        if (f->mbHasHostData && gMoxFuncs.pfnFreeAnimation)
            gMoxFuncs.pfnFreeAnimation(f->mnHostData);
        f->mbHasHostData = false;
        // The host may still hold its reference, so the file can outlive this. Data that arrives
        // later is then still taken, and is given back when the last reference goes.
        RemoveFile(f);
        break;
    case MoxFile::WaitingForImports:
    case MoxFile::Resolved:
    case MoxFile::Zombie: {
        // Files importing each other would unload each other without end: a file already being
        // unloaded further up is not visited again.
        if (f->mbUnloading || !f->mpAnimation)
            break;
        f->mbUnloading = true;
        // Holds the file, and with it the import table being walked, while the nested calls
        // release other files.
        f->AddRef();
        MoxAnimation* a = f->mpAnimation;
        for (uint32_t k = 0; k < a->nImports; ++k) {
            const char* importName = a->aImports[k].pMovieName;
            MoxFile* other = FindLocked(importName);
            // An import that a pending file also uses is left alone.
            if (other && !IsImportedByPending(other))
                UnloadLocked(importName, depth + 1);
        }
        f->mbUnloading = false;
        f->Release();
        break;
    }
    default:
        break;
    }
}

void MoxFileList::UnloadFile(const char* name)
{
    MutexLock hold(MoxFilesMutex());
    UnloadLocked(name, 0);
}

void MoxFileList::ClearFiles()
{
    MutexLock hold(MoxFilesMutex());
    // Goes first because pending entries hold references that would keep files alive past the
    // clearing.
    ClearPending();
    {
        // Requests still open are unloaded as such.
        MoxFileSnapshot requests;
        SnapshotFiles(requests);
        for (int32_t i = 0; i < requests.GetCount(); ++i) {
            MoxFile* f = requests.Get(i);
            // The snapshot's reference keeps f readable even after the unload has taken it off the
            // list.
            if (f->mbListed && (f->meState == MoxFile::Queued || f->meState == MoxFile::WaitingForData))
                UnloadLocked(f->mName.CStr(), 0);
        }
        // The list lets go of every file; the snapshot holds them until each has released its
        // imports, so that no image is undone while another still points into it and files
        // importing each other cannot keep each other alive.
        MoxFileSnapshot files;
        SnapshotFiles(files);
        while (MoxFile* front = mpHead) {
            Unlink(front);
            front->Release();
        }
        // Files held by nobody else are destroyed when the snapshots leave this block, after the
        // loop has cut the links between them. That is why mnFiles is tested only behind the
        // block.
        for (int32_t i = 0; i < files.GetCount(); ++i) {
            MoxAnimation* a = files.Get(i)->mpAnimation;
            if (!a)
                continue;
            a->ReleaseImports();
            // A movie that was placed names its own file from its movie character: that
            // reference would keep the file alive for ever.
            if (MoxCharacter* main = a->GetMovieCharacter())
                if (main->m_pAnimFile == files.Get(i))
                    main->SetAnimFile(nullptr);
        }
    }
    // What survives is held by somebody else (the host, a script); it stays with its holder (and
    // keeps this list's memory until it goes).
    if (mnFiles > 0)
        MoxReportAssert("A reference to a swf file remains!", __FILE__, __LINE__);
}

// ---------------------------------------------------------------------------------------------
// Snapshot

MoxFileSnapshot::~MoxFileSnapshot()
{
    // Each release takes the file mutex itself, so a snapshot may go out of scope without the lock
    // held.
    for (int32_t i = 0; i < mnCount; ++i)
        mpFiles[i]->Release();
    if (mpFiles != mInline)
        MoxNonGCFreeSized(mpFiles);
}

// Doubles the space when it is full, moving from the inline array to the heap. If that fails, the
// file is reported and left out, so a snapshot can be shorter than the list.
void MoxFileSnapshot::Add(MoxFile* file)
{
    if (mnCount == mnCapacity) {
        int32_t capacity = mnCapacity * 2;
        auto** grown = static_cast<MoxFile**>(MoxNonGCAllocSized(uint32_t(capacity) * uint32_t(sizeof(MoxFile*))));
        if (!grown) {
            MoxReportAssert("j < nMaxSize", __FILE__, __LINE__);
            return;
        }
        std::memcpy(grown, mpFiles, size_t(mnCount) * sizeof(MoxFile*));
        if (mpFiles != mInline)
            MoxNonGCFreeSized(mpFiles);
        mpFiles = grown;
        mnCapacity = capacity;
    }
    file->AddRef();
    mpFiles[mnCount++] = file;
}

// ---------------------------------------------------------------------------------------------
// API

bool MoxSetFileData(MoxFile* file, const uint8_t* data, size_t dataSize, const uint8_t* constants,
                    size_t constantsSize, uintptr_t hostData)
{
    MoxLock();
    bool taken = false;
    // With no current list the host's reference still has to be dropped, or the file would never
    // go.
    if (gpMoxFiles)
        taken = gpMoxFiles->OnDataArrived(file, data, dataSize, constants, constantsSize, hostData);
    else if (file)
        file->Release();
    MoxUnlock();
    return taken;
}

// Only enters the file in the current list; the host is asked for it in ProcessFiles. The caller
// owns the returned reference, and null means no list, no name or no memory.
MoxFile* MoxPreloadFile(const char* name)
{
    MoxLock();
    MoxFile* f = gpMoxFiles && name ? gpMoxFiles->FindOrAddFile(name) : nullptr;
    MoxUnlock();
    return f;
}

void MoxUnloadFile(const char* name)
{
    MoxLock();
    if (gpMoxFiles && name)
        gpMoxFiles->UnloadFile(name);
    MoxUnlock();
}

// Uses up the caller's reference, so the pointer must not be used again unless the caller holds
// another one. Only Resolved counts here, not Zombie.
bool MoxIsFileLoaded(MoxFile* file)
{
    MoxLock();
    // The state is read before the release, which may destroy the file.
    bool loaded = file && file->GetState() == MoxFile::Resolved;
    if (file)
        file->Release();
    MoxUnlock();
    return loaded;
}
