#include "packages/mox/player/MoxGC.h"

#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxHostArray.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/MoxArray.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxScriptFunction.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/MoxNameCache.h"
#include "packages/mox/script/MoxValueGCAllocator.h"
#include "packages/mox/script/string/QvString.h"
#include "packages/mox/script/string/StringPool.h"


namespace {

void (*spTargetRootWalk)() = nullptr;
int32_t snDumpIndex = 0;

// Every value the running collection marked, in the order it was marked; the values before
// snWorkCursor have reported their references. Its storage comes from the host and is handed back
// at the end of each collection (the host's memory may not outlive the runtime).
MoxHostArray<MoxValue*> sWorkList;
int32_t snWorkCursor = 0;
// False once a value was marked without a place on the list (the host refused a block): the list
// then no longer holds every marked value.
bool sbWorkListWhole = true;
MoxHostArray<MoxValue*>& WorkList() { return sWorkList; }

// Hands the work list's storage back to the host when a collection ends.
struct WorkListRelease {
    WorkListRelease()
    {
        snWorkCursor = 0;
        sbWorkListWhole = true;
    }
    ~WorkListRelease()
    {
        sWorkList.Free();
        snWorkCursor = 0;
    }
    WorkListRelease(const WorkListRelease&) = delete;
    WorkListRelease& operator=(const WorkListRelease&) = delete;
};

// Installs a visitor for the lifetime of the scope, restoring the previous one.
class VisitorScope {
public:
    explicit VisitorScope(MoxReferenceVisitor visitor) : mPrevious(gpfnMoxReferenceVisitor)
    {
        gpfnMoxReferenceVisitor = visitor;
    }
    ~VisitorScope() { gpfnMoxReferenceVisitor = mPrevious; }
    VisitorScope(const VisitorScope&) = delete;
    VisitorScope& operator=(const VisitorScope&) = delete;

private:
    MoxReferenceVisitor mPrevious;
};

void MarkVisitor(MoxValue*, const char*, MoxValue* reference, uint32_t);

// Only garbage-collected values take part: counted values hold no references the collector
// follows, and their headers are left alone.
void MarkOne(MoxValue* r)
{
    if (!r || r->IsMarked() || !r->IsGarbageCollected())
        return;
    if (!r->IsAllocated()) {
        MOX_ASSERT(false, "!pToRef->IsGarbageCollected() || pToRef->mValueBitfield.mbIsAllocated && "
                          "\"Reached deallocated item in Garbage Collection list!\"");
        return;
    }
    r->SetMarked(true);
    // Without room on the list (the host refused a block) its references are followed at once.
    if (!WorkList().Push(r)) {
        sbWorkListWhole = false;
        r->MarkReferences();
    }
}

void MarkVisitor(MoxValue*, const char*, MoxValue* reference, uint32_t) { MarkOne(reference); }

// Marks what a marked value refers to. Plain objects and arrays, most of a movie's values, are
// read straight from their slots; every other kind reports through its MarkReferences and the
// installed visitor. Both give the same references.
void FollowReferences(MoxValue* v)
{
    if (gpfnMoxReferenceVisitor == MarkVisitor && !gpfnMoxReferenceSlotVisitor) {
        // A value marked already (often, in a graph of shared references) is passed over here.
        const auto mark = [](MoxValue* r) {
            if (!r->IsMarked())
                MarkOne(r);
        };
        const int32_t kind = v->getVtblIndex();
        if (kind == MoxVFT_Object)
            return static_cast<const MoxObject*>(v)->ForEachReference(mark);
        if (kind == MoxVFT_Array)
            return static_cast<const MoxArray*>(v)->ForEachReference(mark);
    }
    v->MarkReferences();
}

void DrainWorkList()
{
    MoxHostArray<MoxValue*>& list = WorkList();
    while (snWorkCursor < list.Size())
        FollowReferences(list[snWorkCursor++]);
}

void PurgeFreeLists()
{
    MoxInteger::PurgeFreeList();
    MoxFloat::PurgeFreeList();
    StringPool::PurgeRecycledStrings();
}

unsigned long long Address(const void* p) { return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)); }

void EdgeVisitor(MoxValue* source, const char* name, MoxValue* reference, uint32_t)
{
    MoxDebugPrintf(0, "<REFV2 FROM=\"%llu\" TO=\"%llu\" NAME=\"%s\"/>\n",
                   source ? Address(source) : 4294967295ull, Address(reference), name ? name : "");
}

// The external-reference report: who still refers to the functions of an unloaded movie.
struct ExternalDump {
    MoxValue* target = nullptr; // the value whose referrers are being listed
    bool found = false;
    int32_t depth = 0;
    char tabs[11] = {};
};
ExternalDump sDump;

void ExternalVisitor(MoxValue* source, const char* name, MoxValue* reference, uint32_t)
{
    if (!reference || reference != sDump.target)
        return;
    if (source)
        MoxDebugPrintf(0, "\t\t%s<REFLEVEL%d ID=\"%llu\" PTR=\"0x%llX\" TYPE=\"%s\" REFCOUNT=\"%d\" DESCRIPTION=\"%s\"%c>\n",
                       sDump.tabs, sDump.depth + 1, Address(source), Address(source), MoxValue::GetKindName(source),
                       int32_t(source->getRefCount()), name ? name : "", source->getGCRoot() ? '/' : ' ');
    else
        MoxDebugPrintf(0, "\t\t%s<REFLEVEL%d FROM=\"%llu\" TO=\"%llu\" NAME=\"%s\"/>\n", sDump.tabs, sDump.depth + 1,
                       4294967295ull, Address(reference), name ? name : "");
    sDump.found = true;
}

void CutTabs()
{
    const int32_t at = sDump.depth < 10 ? sDump.depth : 10;
    sDump.tabs[at] = '\0';
}

// Lists every unmarked live value that refers to t, and, up to ten levels, who refers to those.
void ListReferrers(MoxValueGCAllocator* pool, MoxValue* t)
{
    for (MoxValue* v = pool->GetFirst(); v; v = pool->GetNext(v)) {
        if (v->IsMarked())
            continue;
        sDump.found = false;
        sDump.target = t;
        CutTabs();
        v->MarkReferences();
        if (sDump.found && v->getGCRoot() == 0 && sDump.depth + 1 < 10) {
            v->SetMarked(true);
            sDump.tabs[sDump.depth] = '\t';
            sDump.tabs[sDump.depth + 1] = '\0';
            ++sDump.depth;
            ListReferrers(pool, v);
            --sDump.depth;
        }
    }
    CutTabs();
    MoxDebugPrintf(0, "\t%s</REFLEVEL%d>\n", sDump.tabs, sDump.depth);
}

// Redirecting references to a replaced value.
struct Retarget {
    MoxValue* old = nullptr;
    MoxValue* replacement = nullptr;
    int32_t remaining = 0; // old's references not yet accounted for by a rewritten slot
    int32_t rewritten = 0;
};
Retarget sRetarget;
bool sbRetargetUsesSnapshot = true;

bool IsDefinedInstance(const MoxValue* v) { return v && v->isCIH(false) && v->getVtblIndex() == MoxVFT_CharacterInstHandle; }

// The shared values (undefined, the empty instance handle) may be missing outside a started
// runtime; the slot is then emptied.
void Store(MoxValue** slot, MoxValue* value)
{
    if (value)
        value->AddRef();
    *slot = value;
}

void RetargetSlot(MoxValue* source, MoxValue** slot, uint32_t flags)
{
    Retarget& r = sRetarget;
    MoxValue* old = r.old;
    if (!slot || *slot != old || !old)
        return;
    MOX_ASSERT(flags != 2, "bFlag != MOX_REFREG_IS_DISPLAYLIST");
    if (flags == 2)
        return;
    const bool oldIsInstance = old->isCIH(true) && old->getVtblIndex() == MoxVFT_CharacterInstHandle;
    MoxCIH* oldCIH = oldIsInstance ? static_cast<MoxCIH*>(old) : nullptr;
    // The owner-movie link of a script function belonging to the instance that goes away.
    const bool ownerLink = oldCIH && source && source->isScriptFunction() &&
                           static_cast<MoxScriptFunction*>(source)->GetParentAnim() == old &&
                           slot == static_cast<MoxScriptFunction*>(source)->GetParentAnimSlot();
    MoxValue* replacement = r.replacement;
    if (!oldIsInstance) {
        Store(slot, replacement ? replacement : MoxValue::GetUndefined());
        if (replacement)
            --r.remaining;
    } else if (!replacement) {
        if (ownerLink) {
            oldCIH->Unload(false);
            Store(slot, MoxGetEmptyCIH());
        } else {
            Store(slot, flags == 1 ? static_cast<MoxValue*>(MoxGetEmptyCIH()) : MoxValue::GetUndefined());
        }
    } else if (ownerLink && oldCIH->GetCIHState() != MoxCIH::MoxCIHState_Zombie) {
        oldCIH->Unload(false);
        Store(slot, IsDefinedInstance(replacement) ? replacement : static_cast<MoxValue*>(MoxGetEmptyCIH()));
    } else if (flags == 0 || IsDefinedInstance(replacement)) {
        Store(slot, replacement);
        --r.remaining;
    } else {
        Store(slot, MoxGetEmptyCIH());
    }
    MOX_ASSERT(r.remaining >= 0, "pnRefCount >= 0");
    ++r.rewritten;
    old->Release();
}

// References reported without their slot cannot be rewritten; they may only keep a zombie alive.
void RetargetValue(MoxValue*, const char*, MoxValue* reference, uint32_t flags)
{
    MoxValue* old = sRetarget.old;
    if (!old || reference != old)
        return;
    MOX_ASSERT(flags != 2, "bFlag != MOX_REFREG_IS_DISPLAYLIST");
    MOX_ASSERT(old->isCIH(true) && old->getVtblIndex() == MoxVFT_CharacterInstHandle &&
                   static_cast<MoxCIH*>(old)->GetCIHState() == MoxCIH::MoxCIHState_Zombie,
               "pToRef->c_cih(true)->GetCIHState() == MoxCIH::MoxCIHState_Zombie");
}

void RetargetSlotVisitor(MoxValue* source, const char*, MoxValue** slot, uint32_t flags)
{
    RetargetSlot(source, slot, flags);
}

} // namespace

namespace MoxGC {

void SetRetargetUsesSnapshot(bool on) { sbRetargetUsesSnapshot = on; }

int32_t RetargetReferences(MoxValue* old, MoxValue* replacement, MoxValue** snapshot, int32_t count)
{
    if (!old)
        return 0;
    MoxNameCacheInvalidate(); // slots are rewritten in place
    const Retarget previous = sRetarget;
    const MoxReferenceSlotVisitor previousSlotVisitor = gpfnMoxReferenceSlotVisitor;
    sRetarget = Retarget{old, replacement, int32_t(old->getRefCount()), 0};
    gpfnMoxReferenceSlotVisitor = RetargetSlotVisitor;
    {
        VisitorScope visitor(RetargetValue);
        MarkExtraRoots();
        if (old->getRefCount() > 1) {
            if (sbRetargetUsesSnapshot && snapshot) {
                for (int32_t i = 0; i < count; ++i) {
                    MoxValue* v = snapshot[i];
                    if (!v)
                        continue;
                    if (v == old) {
                        snapshot[i] = nullptr;
                        continue;
                    }
                    if (!v->IsAllocated())
                        continue;
                    v->MarkReferences();
                    if (old->getRefCount() <= 1 || sRetarget.remaining == 0)
                        break;
                }
            } else if (MoxValueGCAllocator* pool = gpMoxGCAllocator) {
                for (MoxValue* v = pool->GetFirst(); v && old->getRefCount() > 1; v = pool->GetNext(v))
                    v->MarkReferences();
            }
        }
    }
    const int32_t rewritten = sRetarget.rewritten;
    gpfnMoxReferenceSlotVisitor = previousSlotVisitor;
    sRetarget = previous;
    return rewritten;
}

void DumpExternalReferences(MoxValue* movie, const char* fileName, const char* instanceName)
{
    MoxValueGCAllocator* pool = gpMoxGCAllocator;
    VisitorScope visitor(ExternalVisitor);
    MoxDebugPrintf(0, "<EXTERNAL_REF_DUMP NAME=\"%s.swf\" ID=\"%llu\" DESCRIPTION=\"%s\">\n", fileName ? fileName : "",
                   Address(movie), instanceName ? instanceName : "");
    if (pool) {
        for (MoxValue* f = pool->GetFirst(); f; f = pool->GetNext(f)) {
            if (!f->isScriptFunction() || f->getRefCount() == 0 ||
                static_cast<MoxScriptFunction*>(f)->GetParentAnim() != movie)
                continue;
            sDump.depth = 0;
            CutTabs();
            if (f->IsMarked())
                continue;
            const char* fname = static_cast<MoxScriptFunction*>(f)->GetName();
            MoxDebugPrintf(0, "\t<REFLEVEL%d ID=\"%llu\" PTR=\"0x%llX\" TYPE=\"%s\" REFCOUNT=\"%d\" DESCRIPTION=\"%s\"%c>\n", 0,
                           Address(f), Address(f), MoxValue::GetKindName(f), int32_t(f->getRefCount()),
                           fname ? fname : "", f->getGCRoot() ? '/' : ' ');
            ListReferrers(pool, f);
        }
        sDump.target = nullptr;
        MarkExtraRoots();
    }
    MoxDebugPrintf(0, "</EXTERNAL_REF_DUMP>\n");
    if (pool)
        for (MoxValue* v = pool->GetFirst(); v; v = pool->GetNext(v))
            v->SetMarked(false);
    sDump = ExternalDump{};
}

void SetTargetRootWalk(void (*walk)()) { spTargetRootWalk = walk; }

void MarkExtraRoots()
{
    if (spTargetRootWalk)
        spTargetRootWalk();
    if (gpRegisteredClasses)
        gpRegisteredClasses->MarkReferencesWithPrefix(nullptr, "Object.registerClass::");
}

int32_t Collect()
{
    MoxValueGCAllocator* pool = gpMoxGCAllocator;
    MoxReleaseAtEndFlush();
    if (!pool)
        return 0;
    const WorkListRelease release;
    // Room for every live value at once: the list keeps all the values this collection marks.
    WorkList().ReserveFor(int32_t(pool->GetItemsAllocated()));
    int32_t live = 0;
    {
        VisitorScope visitor(MarkVisitor);
        pool->ForEachLive([&live](MoxValue* v) {
            ++live;
            MOX_ASSERT(v->getRefCount() > 0, "pObject->getRefCount() > 0");
            if (v->getGCRoot() != 0 && !v->IsMarked()) {
                v->SetMarked(true);
                if (!WorkList().Push(v)) {
                    sbWorkListWhole = false;
                    FollowReferences(v);
                }
                DrainWorkList();
            }
        });
        MarkExtraRoots();
        DrainWorkList();
    }
    // Every live value was reached: nothing is released or destroyed, and the marks are cleared
    // from the list instead of another two walks over the pools. (Garbage-collected values live
    // in the pools alone, so a list as long as the live count holds each of them once.)
    if (sbWorkListWhole && WorkList().Size() == live) {
        for (MoxValue* v : WorkList())
            v->SetMarked(false);
        MoxReleaseAtEndFlush();
        PurgeFreeLists();
        return 0;
    }
    WorkList().Free();
    // Unreachable values let go of what they hold first, while no value is freed by counting.
    const bool phase = gbMoxGCReleasePhase;
    gbMoxGCReleasePhase = true;
    for (auto w = pool->Start(); w.value; w = pool->Next(w)) {
        MoxValue* v = w.value;
        if (!v->IsMarked()) {
            v->ReleaseReferences();
            v->DestroyGCPointers();
        }
    }
    gbMoxGCReleasePhase = phase;
    int32_t destroyed = 0;
    for (auto w = pool->Start(); w.value;) {
        const auto next = pool->Next(w); // read before the value is destroyed
        MoxValue* v = w.value;
        if (v->IsMarked()) {
            v->SetMarked(false);
        } else {
            v->Destroy();
            ++destroyed;
        }
        w = next;
    }
    MoxReleaseAtEndFlush();
    if (destroyed)
        MoxDebugPrintf(0, "Mox-GC---------------------- Sweeping of %d objects\n", destroyed);
    PurgeFreeLists();
    return destroyed;
}

int32_t CleanAll()
{
    MoxValueGCAllocator* pool = gpMoxGCAllocator;
    MoxReleaseAtEndFlush();
    int32_t count = 0;
    if (pool) {
        const bool phase = gbMoxGCReleasePhase;
        gbMoxGCReleasePhase = true;
        for (MoxValue* v = pool->GetFirst(); v; v = pool->GetNext(v)) {
            v->ReleaseReferences();
            v->DestroyGCPointers();
            ++count;
        }
        gbMoxGCReleasePhase = phase;
        MoxReleaseAtEndFlush();
        for (MoxValue* v = pool->GetFirst(); v;) {
            MoxValue* next = pool->GetNext(v);
            v->SetDestroyedGC(true);
            v->Destroy();
            v = next;
        }
        MoxReleaseAtEndFlush();
    }
    if (count)
        MoxDebugPrintf(0, "Mox-GC-CleanAll------------- Cleaned %d objects\n", count);
    PurgeFreeLists();
    WorkList().Free();
    return count;
}

void DumpReferences(const char* name)
{
    MoxDebugPrintf(0, "<DUMP NAME=\"%s\" INDEX=\"%d\" FORMAT=\"2\">\n", name ? name : "", snDumpIndex++);
    MoxValueGCAllocator* pool = gpMoxGCAllocator;
    if (pool) {
        for (MoxValue* v = pool->GetFirst(); v; v = pool->GetNext(v))
            MoxDebugPrintf(0, "<NODE ID=\"%llu\" PTR=\"0x%llX\" TYPE=\"%s\" REFCOUNT=\"%d\" GCROOT=\"%s\"/>\n",
                           Address(v), Address(v), MoxValue::GetKindName(v), int32_t(v->getRefCount()),
                           v->getGCRoot() ? "TRUE" : "FALSE");
        VisitorScope visitor(EdgeVisitor);
        for (MoxValue* v = pool->GetFirst(); v; v = pool->GetNext(v))
            v->MarkReferences();
        MarkExtraRoots();
    }
    MoxDebugPrintf(0, "</DUMP>\n");
}

} // namespace MoxGC
