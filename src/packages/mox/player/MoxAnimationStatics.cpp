/*
 * Makes, installs and tears down the three runtime-wide lists, and implements the one that
 * postpones the release of removed instances. Start-up hands the action queue a table of
 * callbacks, through which the queue can ask whether a clip may still run an action, start newly
 * placed instances and let go of removed ones. An instance enters the delayed-release list with
 * one added reference and a mark, and Process takes both back. The lists sit behind file-level
 * pointers that are null before start-up and after shutdown, so the functions that work on a list
 * test its pointer first.
 */
#include "packages/mox/player/MoxAnimationStatics.h"

#include "packages/mox/player/MoxActionQueue.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxCharacterInst.h"
#include "packages/mox/player/MoxDisplayList.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxInputSets.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxValue.h"

namespace {

MoxNewInstanceList* spNewInstances = nullptr;
MoxDelayedReleaseList* spDelayedRelease = nullptr;
MoxButtonInstanceList* spButtonInstances = nullptr;

void Visit(const char* name, MoxValue* v)
{
    // Empty list slots arrive here as null and are not reported; nor is anything while no visitor
    // is set.
    if (gpfnMoxReferenceVisitor && v)
        gpfnMoxReferenceVisitor(nullptr, name, v, 0);
}

// A queued action runs for a clip that is defined, still has its instance, is not a placeholder
// waiting for its movie, and, for a tag naming a frame (negative), still shows that frame.
bool ClipRunnable(MoxValue* clip, int32_t tag)
{
    if (!clip || !clip->IsValid())
        return false;
    // A defined value that is not a clip has no frame to compare, so it passes with a tag of zero
    // or more and fails with a negative one.
    if (!clip->isCIH(true))
        return tag >= 0;
    MoxCIH* h = static_cast<MoxCIH*>(clip);
    // The empty clip passes whatever the tag; it is tested here so that the instance and state
    // checks below cannot turn it down.
    if (h == MoxGetEmptyCIH())
        return true;
    MoxCharacterInst* inst = h->GetCharacterInst();
    if (!inst || h->GetCIHState() == MoxCIH::MoxCIHState_AwaitingMovie)
        return false;
    if (tag >= 0 || !inst->IsSpriteInstBase())
        return true;
    // The tag is the frame number negated: a tag of -5 passes only while mnFrame is 5.
    return -tag == static_cast<MoxSpriteInstBase*>(inst)->mnFrame;
}

// A new button shows its up state; a new sprite whose timeline has not started starts it.
void StartInstance(MoxValue* value)
{
    if (!value || !value->isCIH(false))
        return;
    MoxCIH* h = static_cast<MoxCIH*>(value);
    MoxCharacterInst* inst = h->GetCharacterInst();
    if (!inst)
        return;
    if (inst->IsButtonInst()) {
        MoxButtonInst* button = static_cast<MoxButtonInst*>(inst);
        if (button->GetState() == 0)
            button->SetState(MoxButtonInst::kUp);
    } else if (inst->IsSpriteInstBase() && static_cast<MoxSpriteInstBase*>(inst)->mnFrame == -1) {
        h->Advance();
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The delayed-release list

bool MoxDelayedReleaseList::Create(int32_t capacity)
{
    // Entries of an earlier Create are processed and freed first. After a failure the list has no
    // array, and Add answers -1.
    Destroy();
    if (capacity <= 0)
        return false;
    mpEntries = static_cast<MoxCIH**>(MoxNonGCAllocSized(uint32_t(sizeof(MoxCIH*)) * uint32_t(capacity)));
    if (!mpEntries)
        return false;
    for (int32_t i = 0; i < capacity; ++i)
        mpEntries[i] = nullptr;
    mnCapacity = capacity;
    mnEnd = 0;
    return true;
}

void MoxDelayedReleaseList::Destroy()
{
    if (!mpEntries)
        return;
    // Process reads the array, so it runs before the free; otherwise the references and marks
    // taken by Add would not be given back.
    Process();
    MoxNonGCFreeSized(mpEntries);
    mpEntries = nullptr;
    mnCapacity = 0;
    mnEnd = 0;
}

int32_t MoxDelayedReleaseList::Add(MoxCIH* instance)
{
    if (!instance || !mpEntries || instance->IsInRemList())
        return -1;
    MOX_ASSERT(instance->GetDisplayListPrevious() == nullptr && instance->GetDisplayListNext() == nullptr,
               "mpPrev == NULL && mpNext == NULL");
    int32_t slot = 0;
    // The first empty slot below mnEnd is used again; with none, the entry goes at mnEnd. With a
    // capacity of 4 and four entries, slot reaches 4, the list is processed and the newcomer gets
    // slot 0.
    while (slot < mnEnd && mpEntries[slot])
        ++slot;
    if (slot >= mnCapacity) {
        Process();
        slot = 0;
    }
    instance->AddRef();
    instance->SetInRemList(true);
    mpEntries[slot] = instance;
    if (slot >= mnEnd)
        mnEnd = slot + 1;
    return slot;
}

void MoxDelayedReleaseList::Process()
{
    for (int32_t i = 0; i < mnEnd; ++i) {
        MoxCIH* h = mpEntries[i];
        if (!h)
            continue;
        // The slot and the mark are cleared before the release, because Release may free the
        // instance.
        mpEntries[i] = nullptr;
        MOX_ASSERT(h->IsInRemList(), "pObj->GetInRemList()");
        h->SetInRemList(false);
        // The empty clip and zombies give back the list's reference without being stripped of what
        // they hold.
        if (h == MoxGetEmptyCIH() || h->GetCIHState() == MoxCIH::MoxCIHState_Zombie) {
            h->Release();
            continue;
        }
        const uint32_t count = h->getRefCount();
        if (count == 0) {
            MoxReportAssert("0 && \"Reference counting issue encountered\"", __FILE__, __LINE__);
            continue;
        }
        // One counted reference is the list's own: at 1 nobody else holds the instance and Release
        // is enough, while 2 means one other holder.
        if (count > 1) {
            // Still referenced elsewhere: it gives up what it holds and its instance, so what
            // still points at it sees an empty, undefined clip until the collector frees it.
            h->ReleaseReferences();
            h->DestroyGCPointers();
        }
        h->Release();
    }
    mnEnd = 0;
}

bool MoxDelayedReleaseList::Contains(const MoxValue* value) const
{
    for (int32_t i = 0; i < mnEnd; ++i)
        if (mpEntries[i] && mpEntries[i] == value)
            return true;
    return false;
}

int32_t MoxDelayedReleaseList::GetCount() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < mnEnd; ++i)
        n += mpEntries[i] != nullptr;
    return n;
}

void MoxDelayedReleaseList::MarkReferences() const
{
    for (int32_t i = 0; i < mnEnd; ++i)
        Visit("apDelayedReleaseList", mpEntries[i]);
}

// ---------------------------------------------------------------------------------------------
// The runtime-wide lists

bool MoxInitAnimationStatics(int32_t maxNewMovieClips, int32_t maxButtonInstances)
{
    MOX_ASSERT(maxNewMovieClips != 0, "siMaxNewMovieClips != 0");
    MoxShutdownAnimationStatics();
    spNewInstances = new MoxNewInstanceList();
    spDelayedRelease = new MoxDelayedReleaseList();
    spButtonInstances = new MoxButtonInstanceList();
    // Shutdown undoes whatever was made before the failing step, since deleting a null pointer
    // does nothing. The lists are installed only once all three exist.
    if (!spNewInstances || !spDelayedRelease || !spButtonInstances || !spNewInstances->Create(maxNewMovieClips) ||
        !spDelayedRelease->Create(maxNewMovieClips) || !spButtonInstances->Create(maxButtonInstances)) {
        MoxShutdownAnimationStatics();
        return false;
    }
    MoxSetNewInstanceList(spNewInstances);
    const MoxActionQueueQueries queries{&ClipRunnable, nullptr, &MoxProcessNewInstances,
                                        &MoxProcessDelayedReleaseList};
    MoxSetActionQueueQueries(&queries);
    return true;
}

void MoxShutdownAnimationStatics()
{
    // Uninstalling comes before the deletes, so that neither the action queue nor the display
    // lists can reach a list that is already freed.
    MoxSetActionQueueQueries(nullptr);
    MoxSetNewInstanceList(nullptr);
    delete spNewInstances;
    spNewInstances = nullptr;
    delete spDelayedRelease;
    spDelayedRelease = nullptr;
    delete spButtonInstances;
    spButtonInstances = nullptr;
}

MoxButtonInstanceList* MoxGetButtonInstanceList() { return spButtonInstances; }

MoxDelayedReleaseList* MoxGetDelayedReleaseList() { return spDelayedRelease; }

int32_t MoxAddToDelayedReleaseList(MoxCIH* instance)
{
    // The -1 also covers a null instance and one already on the list, so it does not by itself
    // mean that the instance will go unreleased.
    return spDelayedRelease ? spDelayedRelease->Add(instance) : -1;
}

void MoxProcessNewInstances()
{
    if (spNewInstances)
        spNewInstances->Process(&StartInstance);
}

void MoxProcessDelayedReleaseList()
{
    if (spDelayedRelease)
        spDelayedRelease->Process();
}

void MoxMarkAnimationStatics()
{
    if (spNewInstances)
        spNewInstances->MarkReferences();
    if (spDelayedRelease)
        spDelayedRelease->MarkReferences();
    if (spButtonInstances)
        spButtonInstances->MarkReferences();
}
