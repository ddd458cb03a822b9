#pragma once
// Movie files and their load states. Every movie comes from a named file the host loads on
// request: the runtime keeps a list of known files (newest first), asks the host for a file's
// bytes (pfnLoadAnimation), fixes the image up when the host answers (MoxSetFileData), waits
// until every movie it imports is usable, and binds the imports. Files are counted; the last
// reference destroys the file, which undoes its image and hands the bytes back to the host.
//
// States: 0 Invalid, 1 Queued, 2 WaitingForData, 3 WaitingForImports, 4 Resolved, 5 Zombie,
// 6 Unloaded.
//
// Every target keeps its own file list (its file table); the runtime's entries work on the
// current target's list. One mutex, the file-list mutex, guards every list, every file's link to
// its list and the destruction of a file whose last reference went: a file records the list it
// belongs to, so a reference dropped on the render thread never reads which target is current.
// A list outlives the files that name it (a file whose destruction waits for a render list, or
// one a host still holds), so its owner may destroy it at any time.
//
// Lock order: the runtime lock (MoxLock) before the file-list mutex. Code that holds the
// file-list mutex never takes the runtime lock unless it already holds it.
#include "packages/mox/script/string/QvString.h"
#include "packages/zt/thread/Mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class MoxAnimation;
class MoxFileList;
struct MoxCharacter;

// The file-list mutex (recursive), shared by every target's file list.
zt::core::thread::Mutex& MoxFilesMutex();

// Decrements a 32-bit count with one locked read-modify-write; returns the new value.
int32_t AtomicDecrement(std::atomic<int32_t>* count);

class MoxFile {
public:
    enum State : int32_t {
        Invalid = 0,
        Queued = 1,
        WaitingForData = 2,
        WaitingForImports = 3,
        Resolved = 4,
        Zombie = 5,
        Unloaded = 6,
    };

    // A new file with one reference, state Queued (previous state Queued), not in any list.
    static MoxFile* Create(const char* name);

    void AddRef() { mnRef.fetch_add(1, std::memory_order_relaxed); }
    // Drops a reference under the file list's mutex; the last one destroys the file.
    void Release();
    int32_t GetRefCount() const { return mnRef.load(std::memory_order_relaxed); }
    // Files that exist (listed or held).
    static int32_t GetLiveCount();

    const QvString& GetName() const { return mName; }
    State GetState() const { return meState; }
    State GetPreviousState() const { return mePreviousState; }
    void SetState(State state)
    {
        mePreviousState = meState;
        meState = state;
    }

    MoxAnimation* GetAnimation() const { return mpAnimation; }
    MoxCharacter* GetMainCharacter() const;
    const uint8_t* GetMovieData() const { return mpData; }
    uintptr_t GetHostData() const { return mnHostData; }
    bool HasHostData() const { return mbHasHostData; }
    // The list that made the file (null for a file made on its own); read under the file-list
    // mutex, or by the updating thread.
    MoxFileList* GetList() const { return mpList; }

    // The data step of the load: fixes the image up and keeps it (see MoxFileList::OnDataArrived).
    void TakeData(const uint8_t* data, size_t size, MoxAnimation* animation, uintptr_t hostData);

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block, size_t size);

    // Destroys a file whose last reference went (the render lists call it once no entry draws
    // from the file any more). The caller holds the file list's mutex.
    static void DestroyReleased(MoxFile* file) { file->Destroy(); }

private:
    friend class MoxFileList;
    explicit MoxFile(const char* name);
    ~MoxFile();
    // Destruction when the last reference goes: leaves the list, undoes the image, gives the
    // bytes back to the host.
    void Destroy();

    std::atomic<int32_t> mnRef{1};
    QvString mName;
    State meState = Queued;
    State mePreviousState = Queued;
    const uint8_t* mpData = nullptr;
    size_t mnDataSize = 0;
    MoxAnimation* mpAnimation = nullptr;
    uintptr_t mnHostData = 0;
    bool mbHasHostData = false;
    MoxFile* mpNext = nullptr; // file list link
    MoxFileList* mpList = nullptr; // the list that made the file (kept after it leaves the list)
    bool mbListed = false;     // listed files hold the list's reference
    bool mbUnloading = false;  // guards the unload walk through imports against cycles
};

// True when both names are given, of equal length, and equal byte for byte after mapping a-z to
// upper case and '\' to '/'.
bool FileNamesEqual(const char* a, const char* b);

// A target's list of known movie files. Every operation takes the file-list mutex.
class MoxFileList {
public:
    // A new empty list (null without memory); its owner lets go of it with Destroy.
    static MoxFileList* Create();
    // Clears the list (ClearFiles) and lets go of it; the memory goes once no file names it.
    static void Destroy(MoxFileList* list);
    // Files that name this list (listed, or held elsewhere after leaving it).
    int32_t GetFileCount();
    MoxFileList(const MoxFileList&) = delete;
    MoxFileList& operator=(const MoxFileList&) = delete;

    // Counted references (the caller releases them).
    MoxFile* FindFile(const char* name);
    MoxFile* FindResolvedFile(const char* name);
    MoxFile* FindOrAddFile(const char* name);
    void RemoveFile(MoxFile* file);
    // Adds a counted reference of every file (newest first) to the snapshot.
    void SnapshotFiles(class MoxFileSnapshot& snapshot);
    int32_t GetCount();

    // Advances the load states: asks the host for queued files, resolves files whose imports
    // are all usable (repeating while a walk resolved something). Returns how many resolved.
    // Runs under the runtime lock, taken here when the caller does not hold it yet.
    int32_t ProcessFiles();
    // The host's answer for a file (the counted reference it was given is dropped here). Null
    // data only drops the reference. Data for a file that is not WaitingForData, or an image the
    // fix-up refuses, is reported and handed back to the host; the file gets no data. Returns
    // true when the file took the data.
    bool OnDataArrived(MoxFile* file, const uint8_t* data, size_t dataSize, const uint8_t* constants,
                       size_t constantsSize, uintptr_t hostData);
    void UnloadFile(const char* name);
    // Shutdown: unloads open requests, lets go of every file after each released its imports;
    // a file somebody else still holds is reported and stays with its holder.
    void ClearFiles();

    bool ImportsResolved(MoxFile* file);
    static bool FileImports(MoxFile* file, MoxFile* other);
    // The character `file` exports under `name`, or null (reported).
    static MoxCharacter* FindExport(MoxFile* file, const char* name);

    // Resolved files the loader still has to place (counted, no duplicates).
    void AddPending(MoxFile* file);
    int32_t GetPendingCount() const { return mnPending; }
    MoxFile* GetPending(int32_t i) const { return i >= 0 && i < mnPending ? mpPending[i] : nullptr; }
    void ClearPending();
    bool IsImportedByPending(MoxFile* file);

    zt::core::thread::Mutex& GetMutex() { return MoxFilesMutex(); }

private:
    friend class MoxFile;
    MoxFileList() = default;
    ~MoxFileList();
    // A file naming this list went; frees the list when it was the last and the owner let go.
    void DropFile();
    MoxFile* FindLocked(const char* name);
    void Unlink(MoxFile* file);
    void UnloadLocked(const char* name, int32_t depth);

    MoxFile* mpHead = nullptr;
    int32_t mnFiles = 0;       // files whose mpList is this list
    bool mbOwnerGone = false;
    MoxFile** mpPending = nullptr;
    int32_t mnPending = 0;
    int32_t mnPendingCapacity = 0;
};

// Counted references that keep files alive while an update or render pass runs: 96 inline
// slots, growing beyond them so that every file is held.
class MoxFileSnapshot {
public:
    static constexpr int32_t kInline = 96;
    MoxFileSnapshot() = default;
    ~MoxFileSnapshot();
    MoxFileSnapshot(const MoxFileSnapshot&) = delete;
    MoxFileSnapshot& operator=(const MoxFileSnapshot&) = delete;
    void Add(MoxFile* file);
    int32_t GetCount() const { return mnCount; }
    MoxFile* Get(int32_t i) const { return i >= 0 && i < mnCount ? mpFiles[i] : nullptr; }

private:
    MoxFile* mInline[kInline];
    MoxFile** mpFiles = mInline;
    int32_t mnCount = 0;
    int32_t mnCapacity = kInline;
};

// The current target's file list: a target's own list, or the runtime's list (made by
// MoxInitialize, cleared and destroyed by MoxShutdownUpdate; tests may make it with
// MoxCreateFileList) for the root target and while no target is current. Only the updating
// thread reads it; the target setters keep it with the current target (MoxSelectFileList).
extern MoxFileList* gpMoxFiles;
void MoxCreateFileList();
void MoxDestroyFileList();
MoxFileList* MoxGetRuntimeFileList();
// Makes `list` the current file list; null selects the runtime's list.
void MoxSelectFileList(MoxFileList* list);

// The host's answer to pfnLoadAnimation, under the runtime lock: the file, the image and its
// constant file with their sizes, and the host's data word for the file.
bool MoxSetFileData(MoxFile* file, const uint8_t* data, size_t dataSize, const uint8_t* constants,
                    size_t constantsSize, uintptr_t hostData);
// Asks for a file by name without placing it (Queued; the next update asks the host). Returns
// a counted handle.
MoxFile* MoxPreloadFile(const char* name);
// Unloads a preloaded file with the imports nothing pending uses.
void MoxUnloadFile(const char* name);
// True when the handle's file is Resolved; the handle is released.
bool MoxIsFileLoaded(MoxFile* file);
