/*
 * Turns load requests into entries that pair a counted file with a counted target clip, and
 * carries them out in a later update. MoxLoadMovie trims the name and takes the runtime lock;
 * MoxLoaderLoadMovie then finds the clip, marks it as awaiting a movie and puts an entry at the
 * front of the current queue. MoxUpdateLoader advances the file list, unloads targets whose file
 * is Unloaded, places pending files and then runs queued scripts. Scripts may call back in here
 * and change the queue, so an index or reference into it holds only until the next such call.
 */
#include "packages/mox/player/MoxLoader.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxCharacterInst.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxGC.h"
#include "packages/mox/player/MoxHostArray.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/player/MoxMovieFrames.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/player/MoxSavedInput.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/script/MoxActionVariables.h"
#include "packages/mox/script/MoxInstanceType.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxValue.h"

#include <string>
#include <new>
#include <strings.h>

namespace {

// An entry owns one reference to its file and one to its target; whoever erases it must release
// both. A placed entry stays in the queue with done set, so a file that is marked Unloaded later
// still leads to its target.
struct LoadEntry {
    MoxFile* file;   // counted
    MoxCIH* target;  // counted
    bool done;
};

} // namespace

// A target's load queue: its entries, newest first; the storage comes from the host.
struct MoxLoadQueue {
    MoxHostArray<LoadEntry> entries;
};

namespace {

// The runtime's queue serves the root target and calls without a target; the current queue
// follows the current target (MoxSelectLoadQueue).
MoxLoadQueue sRuntimeQueue;
MoxLoadQueue* spCurrentQueue = nullptr;
MoxHostArray<LoadEntry>& Entries() { return spCurrentQueue ? spCurrentQueue->entries : sRuntimeQueue.entries; }

// Each entry is copied and erased before its references go, so the queue never lists a pointer
// that was already released. The loop tests for emptiness afresh each round and so also takes
// entries added meanwhile.
void DropEntries(MoxHostArray<LoadEntry>& e)
{
    while (!e.Empty()) {
        LoadEntry entry = e[0];
        e.Erase(0);
        if (entry.file)
            entry.file->Release();
        if (entry.target)
            entry.target->Release();
    }
    e.Free();
}

// The index must be valid. The releases may destroy the file or the target, so a caller that goes
// on using either needs a reference of its own.
void DropEntry(int32_t i)
{
    MoxHostArray<LoadEntry>& e = Entries();
    LoadEntry entry = e[i];
    e.Erase(i);
    if (entry.file)
        entry.file->Release();
    if (entry.target)
        entry.target->Release();
}

bool IsLevel(MoxCIH* h) { return h && !h->GetDisplayListParent(); }

// A zombie target (a movie unloaded while other movies still call into it) makes way for a fresh
// handle at its place; the zombie lives on for the references that still reach it.
MoxCIH* SwapZombie(MoxCIH* target)
{
    // Only a zombie is replaced; another clip is just marked as awaiting a movie and returned.
    if (target->GetCIHState() != MoxCIH::MoxCIHState_Zombie) {
        target->SetCIHState(MoxCIH::MoxCIHState_AwaitingMovie);
        return target;
    }
    for (int32_t i = 0; i < Entries().Size(); ++i) {
        if (Entries()[i].target == target) {
            // SetState copies the current state into the previous one, so setting Zombie twice
            // would lose the state the file had before.
            if (Entries()[i].file && Entries()[i].file->GetState() != MoxFile::Zombie)
                Entries()[i].file->SetState(MoxFile::Zombie);
            // This releases the entry's reference to the target; UnloadTarget holds another across
            // the call.
            DropEntry(i);
            break;
        }
    }
    MoxCIH* parent = target->GetDisplayListParent();
    MoxCIH* fresh = new MoxCIH(nullptr, parent);
    if (!fresh)
        return target;
    // This reference covers the time until the list has taken the new handle, and is dropped again
    // at the end.
    fresh->AddRef();
    if (parent) {
        parent->ReplaceChild(fresh, target);
    } else if (MoxDisplayList* levels = MoxGetRootLevelList()) {
        fresh->SetName(target->GetName());
        fresh->GetCharacterInst()->TakeStateFrom(*target->GetCharacterInst());
        // The neighbour is read before the removal, while the target still has its place among the
        // levels; the new handle goes in after it.
        MoxCIH* previous = target->GetDisplayListPrevious();
        levels->GetState()->RemoveFromList(target, false);
        levels->GetState()->InsertAfter(previous, fresh);
    }
    // No release in this function matches this reference, so the zombie outlives the one
    // UnloadTarget drops on return.
    target->AddRef();
    target->SetValid(true);
    target->SetGCRoot(1);
    // Scripts that still hold the zombie now reach the instance that took its place.
    MoxGC::RetargetReferences(target, fresh, nullptr, 0);
    MoxDebugPrintf(0, "####### Swaping zombie[%i : %llx] with[%i : %llx]\n", int32_t(target->getRefCount()),
                   static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(target)), int32_t(fresh->getRefCount()),
                   static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(fresh)));
    fresh->Release();
    return fresh;
}

// Empties the target of entry i and drops that entry on both paths. MoxUpdateLoader rescans until
// no Unloaded entry is left, so an entry that stayed would keep it looping.
void UnloadTarget(int32_t i)
{
    MoxCIH* target = Entries()[i].target;
    target->AddRef();
    // The depth is saved now because the character instance is replaced by null below; it is then
    // set again on the empty clip.
    const int16_t depth = target->GetCharacterInst() ? target->GetDepth() : 0;
    // The state is reset first, so that a Zombie state found after the unload comes from the
    // unload itself.
    target->SetCIHState(MoxCIH::MoxCIHState_Normal);
    target->UnloadInPlace();
    if (target->GetCIHState() == MoxCIH::MoxCIHState_Zombie) {
        // Scripts of other movies still call into this one: say who, when asked to.
        MoxCharacterInst* inst = target->GetCharacterInst();
        if (gbMoxDumpExternalRefs && inst && inst->IsAnimationInst()) {
            MoxFile* file = static_cast<MoxAnimationInst*>(inst)->GetFile();
            MoxGC::DumpExternalReferences(target, file ? file->GetName().CStr() : "", target->GetName().CStr());
        }
        SwapZombie(target);
    } else {
        // The target stays on its list as an empty clip, defined, so a later load finds it by its
        // path: the unload in place marked it undefined and let go of the list's reference as an
        // unload off the list does, and the list still holds it.
        target->AddRef();
        target->SetCharacterInst(nullptr, false);
        target->SetDepth(depth);
        target->SetValid(true);
        // The entry is searched for by target, since the unload may have moved it away from index
        // i.
        for (int32_t k = 0; k < Entries().Size(); ++k)
            if (Entries()[k].target == target) {
                DropEntry(k);
                break;
            }
    }
    target->Release();
}

// Places entry i's movie into its target. Frame 0 runs in here and may add or drop entries,
// so the entry is marked done before and not touched after.
void PlaceInto(int32_t i)
{
    // This reference points into the queue's storage and may dangle once an insert or erase
    // happens, so file and target are copied out and nothing reads it after done is set.
    LoadEntry& entry = Entries()[i];
    MoxFile* file = entry.file;
    MoxCIH* target = entry.target;
    MoxCharacter* main = file->GetMainCharacter();
    if (!main)
        return;
    MoxAnimationInst* movie = new MoxAnimationInst(main, file);
    if (!movie)
        return;
    entry.done = true;
    // The first movie placed while the version is still 0 decides it; later movies leave it alone.
    if (MoxGetSwfVersion() == 0)
        MoxSetSwfVersion(movie->GetScriptVersion());
    // Scripts run below (unloads of the old members, frame 0) may drop the entry.
    file->AddRef();
    target->AddRef();
    // The old children go while the clip still has its properties; the property hash is dropped
    // only afterwards.
    if (MoxDisplayList* own = target->GetOwnDisplayList())
        if (!own->IsEmpty())
            own->RemoveAll(true);
    target->DropPropertyHash();
    target->SetCIHState(MoxCIH::MoxCIHState_Normal);
    target->SetCharacterInst(movie, true);
    target->SetValid(true);
    // With the frame at -1, the Advance below steps onto frame 0 and runs it.
    movie->mnFrame = -1;
    target->RearmInitActions();
    target->SetNeedsUpdate(true, false);
    target->Advance();
    target->SetNeedsUpdate(true, true);
    // The host hears of the movie only after frame 0 ran.
    if (gMoxFuncs.pfnOnFileLoaded)
        gMoxFuncs.pfnOnFileLoaded(file->GetName().CStr(), MoxGetTargetPath(target, true).c_str());
    MoxRecordFileLoaded(file->GetName().CStr());
    target->Release();
    file->Release();
}

} // namespace

// The local file pointer holds one counted reference all the way through. It either passes to the
// new entry, which sets the pointer to null, or is released at the end.
void MoxLoaderLoadMovie(const char* url, const char* targetPath)
{
    if (!gpMoxFiles)
        return;
    const char* path = targetPath ? targetPath : "";
    const char* name = url ? url : "";
    MoxValue* level0 = MoxGetLevel(0);
    MoxValue* found = level0 ? MoxLookupVariable(level0, nullptr, path, false, false, false) : nullptr;
    if (!found || !found->isCIH(false) || found == MoxGetEmptyCIH()) {
        MoxDebugPrintf(0, "target ('%s') for '%s' is undefined; not loading\n", path, name);
        return;
    }
    MoxCIH* target = static_cast<MoxCIH*>(found);
    MoxFile* file = nullptr;
    if (*name) {
        file = gpMoxFiles->FindResolvedFile(name);
        if (!file) {
            file = gpMoxFiles->FindOrAddFile(name);
            // Asking again for an unloaded file revives it in the state it had before. A file that
            // went from Queued (1) to Unloaded (6) has previous state 1, so it returns to 1 and
            // the next update requests it from the host.
            if (file && file->GetState() == MoxFile::Unloaded)
                file->SetState(file->GetPreviousState());
        }
        // MoxUpdateLoader places only files on the pending list, so a file that is already usable
        // has to be put there now.
        if (file && (file->GetState() == MoxFile::Resolved || file->GetState() == MoxFile::Zombie))
            gpMoxFiles->AddPending(file);
    }
    MOX_ASSERT(target->GetCIHState() != MoxCIH::MoxCIHState_Zombie,
               "pCIH->GetCIHState() != MoxCIH::MoxCIHState_Zombie");
    target->SetValid(true);
    target->SetCIHState(MoxCIH::MoxCIHState_AwaitingMovie);
    target->SetNeedsUpdate(false, false);
    // An older request for this clip is replaced, which keeps one entry per target. If it named
    // the same file, the local reference keeps that file alive.
    MoxRemoveLoadEntry(target);
    if (*name) {
        if (file) {
            target->AddRef();
            if (Entries().Insert(0, LoadEntry{file, target, false})) {
                file = nullptr; // the entry holds the reference
            } else {
                MoxDebugPrintf(0, "No memory for the load of '%s'; not loading\n", name);
                target->Release();
            }
        }
    } else if (!IsLevel(target)) {
        // An unload is an entry whose nameless file starts out Unloaded; the next update finds it
        // by that state. The entry takes over the reference from Create.
        MoxFile* unloaded = MoxFile::Create("");
        if (unloaded) {
            unloaded->SetState(MoxFile::Unloaded);
            target->AddRef();
            if (!Entries().Insert(0, LoadEntry{unloaded, target, false})) {
                MoxDebugPrintf(0, "No memory for the unload of '%s'; not unloading\n", path);
                unloaded->Release();
                target->Release();
            }
        }
    }
    if (file)
        file->Release();
}

void MoxUpdateLoader()
{
    if (!gpMoxFiles)
        return;
    gpMoxFiles->ProcessFiles();
    // Unload entries, one at a time (each may change the list).
    for (bool again = true; again;) {
        again = false;
        for (int32_t i = 0; i < Entries().Size(); ++i) {
            if (Entries()[i].file && Entries()[i].file->GetState() == MoxFile::Unloaded) {
                UnloadTarget(i);
                again = true;
                break;
            }
        }
    }
    const bool anyPending = gpMoxFiles->GetPendingCount() > 0;
    for (int32_t p = 0; p < gpMoxFiles->GetPendingCount(); ++p) {
        MoxFile* file = gpMoxFiles->GetPending(p);
        const int32_t before = gpMoxFiles->GetPendingCount();
        for (int32_t i = 0; i < Entries().Size(); ++i) {
            if (Entries()[i].file == file && !Entries()[i].done)
                PlaceInto(i);
        }
        // The loop's increment turns -1 into 0. Starting over places nothing twice, because
        // finished entries are marked done.
        if (gpMoxFiles->GetPendingCount() != before)
            p = -1; // frame 0 asked for more movies: start over
    }
    if (anyPending) {
        // The list is cleared before the queued scripts run, so a file they make pending survives
        // until the next update.
        gpMoxFiles->ClearPending();
        if (MoxAnimationTarget* t = MoxGetCurrentAnimationTarget())
            t->actionPool.RunQueuedActions();
    }
}

void MoxRemoveLoadEntry(MoxCIH* target)
{
    MoxHostArray<LoadEntry>& e = Entries();
    for (int32_t i = 0; i < e.Size(); ++i)
        if (e[i].target == target) {
            DropEntry(i);
            return;
        }
}

void MoxClearLoadEntries()
{
    // When the runtime's queue is the current one, the second call simply finds it empty.
    DropEntries(Entries());
    DropEntries(sRuntimeQueue.entries);
}

MoxLoadQueue* MoxCreateLoadQueue()
{
    // The queue is built inside a block from the runtime's allocator, so MoxDestroyLoadQueue runs
    // the destructor by hand and frees the block with the matching call. Without memory the result
    // is null.
    void* block = MoxNonGCAllocSized(uint32_t(sizeof(MoxLoadQueue)));
    return block ? new (block) MoxLoadQueue() : nullptr;
}

void MoxClearLoadQueue(MoxLoadQueue* queue)
{
    if (queue)
        DropEntries(queue->entries);
}

void MoxDestroyLoadQueue(MoxLoadQueue* queue)
{
    if (!queue)
        return;
    // The queue stops being current before its entries go, so calls made during the releases reach
    // the runtime's queue and not the one being destroyed.
    if (spCurrentQueue == queue)
        spCurrentQueue = nullptr;
    DropEntries(queue->entries);
    queue->~MoxLoadQueue();
    MoxNonGCFreeSized(queue);
}

void MoxSelectLoadQueue(MoxLoadQueue* queue) { spCurrentQueue = queue; }

int32_t MoxGetLoadEntryCount() { return Entries().Size(); }

MoxFile* MoxGetLoadEntryFile(int32_t index)
{
    return index >= 0 && index < Entries().Size() ? Entries()[index].file : nullptr;
}

MoxCIH* MoxGetLoadEntryTarget(int32_t index)
{
    return index >= 0 && index < Entries().Size() ? Entries()[index].target : nullptr;
}

void MoxDumpLoadEntries()
{
    for (const LoadEntry& e : Entries())
        MoxDebugPrintf(0, "Load entry: file '%s' state %d target '%s'%s\n", e.file ? e.file->GetName().CStr() : "",
                       e.file ? int32_t(e.file->GetState()) : 0, e.target ? e.target->GetName().CStr() : "",
                       e.done ? " done" : "");
}

void MoxLoadMovie(const char* fileName, const char* targetPath)
{
    MOX_ASSERT(gbUpdateInitialized, "gbUpdateInitialized");
    const std::string path = targetPath ? targetPath : "";
    if (path == "#import") {
        MoxReportAssert("Please use MoxPreloadFile instead of a target of '#import' now.", __FILE__, __LINE__);
        return;
    }
    MoxLock();
    MoxClearBackgroundColourSent();
    std::string name = fileName ? fileName : "";
    // "Menu.SWF" has 8 characters and is cut to "Menu". A bare ".swf" becomes empty, which
    // MoxLoaderLoadMovie treats as an unload.
    if (name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".swf") == 0)
        name.resize(name.size() - 4);
    MoxLoaderLoadMovie(name.c_str(), path.c_str());
    MoxUnlock();
}
