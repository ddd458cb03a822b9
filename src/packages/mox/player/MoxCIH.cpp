#include "packages/mox/player/MoxCIH.h"

#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/player/MoxRenderTree.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxInstanceType.h"

namespace {

int32_t snLiveHandles = 0;
MoxDisplayList* spRootLevels = nullptr;

void EndInstance(MoxCharacterInst* inst)
{
    if (!inst)
        return;
    inst->ReleaseRenderItemAndHash();
    delete inst;
}

} // namespace

void MoxSetRootLevelList(MoxDisplayList* list) { spRootLevels = list; }
MoxDisplayList* MoxGetRootLevelList() { return spRootLevels; }

int32_t MoxCIH::GetLiveCount() { return snLiveHandles; }

void* MoxCIH::operator new(size_t size) noexcept
{
    MoxSetKindSize(MoxVFT_CharacterInstHandle, uint32_t(sizeof(MoxCIH)));
    return MoxValueGC::operator new(size);
}

MoxCIH::MoxCIH(MoxCharacter* character, MoxCIH* parent)
    : MoxValueGC(MoxVFT_CharacterInstHandle, 0), mpParent(parent)
{
    ++snLiveHandles;
    if (mpParent)
        mpParent->AddRef();
    SetGCRoot(1);
    SetDeferRelease(false);
    mpCharacterInst = MakeCharacterInst(character);
    MOX_ASSERT(mpCharacterInst != nullptr, "mpCharacterInst != NULL");
    // Timelines, buttons and morphs have per-frame work; texts and shapes do not.
    const uint32_t type = character ? character->eType : 0;
    bool needsUpdate = !character || type == 5 || type == 4 || type == 8 || type == 9 || type == 16;
    if (mpCharacterInst) {
        const int32_t t = mpCharacterInst->GetType();
        if (t == MoxCharacterInst::kShape || t == MoxCharacterInst::kDynamicText || t == MoxCharacterInst::kStaticText)
            needsUpdate = false;
    }
    if (needsUpdate)
        MarkNeedsUpdateUpwards();
}

MoxCIH::~MoxCIH()
{
    --snLiveHandles;
    MOX_ASSERT(mpCharacterInst == nullptr, "mpCharacterInst == NULL");
    if (mpRotation) {
        MoxNonGCFreeSized(mpRotation);
        mpRotation = nullptr;
    }
}

void MoxCIH::MarkNeedsUpdateUpwards()
{
    mnState |= kNeedsUpdate;
    for (MoxCIH* p = mpParent; p && !(p->mnState & kNeedsUpdate); p = p->mpParent)
        p->mnState |= kNeedsUpdate;
}

void MoxCIH::Release()
{
    const uint32_t count = getRefCount();
    MOX_ASSERT(count > 0, "nRefCount > 0");
    if (count == 1 && GetCIHState() == MoxCIHState_Zombie)
        return; // a zombie keeps its last reference
    if (count == 1)
        MOX_ASSERT(mpNext == nullptr && mpPrev == nullptr, "mpNext == NULL && mpPrev == NULL");
    MoxValue::Release();
}

MoxNativeHash* MoxCIH::GetNativeHash() { return mpCharacterInst ? mpCharacterInst->GetNativeHash() : nullptr; }

void MoxCIH::SetExtendedClass(bool on) { mnState = on ? (mnState | kExtendedClass) : (mnState & ~kExtendedClass); }

void MoxCIH::SetScriptControlled(bool on)
{
    mnState = on ? (mnState | kScriptControlled) : (mnState & ~kScriptControlled);
}

void MoxCIH::ReleaseReferences()
{
    if (gMoxFuncs.pfnOnValueDestroyed)
        gMoxFuncs.pfnOnValueDestroyed(this);
}

void MoxCIH::DestroyGCPointers()
{
    MOX_ASSERT(mpPrev == nullptr, "mpPrev == NULL");
    MOX_ASSERT(mpNext == nullptr, "mpNext == NULL");
    MoxCharacterInst* inst = DetachCharacterInst();
    if (mpParent) {
        MoxCIH* parent = mpParent;
        mpParent = nullptr;
        parent->Release();
    }
    MoxValueGC::DestroyGCPointers();
    EndInstance(inst);
}

void MoxCIH::MarkReferences()
{
    if (gpfnMoxReferenceVisitor && mpParent)
        gpfnMoxReferenceVisitor(this, "Parent", mpParent, 0);
    if (MoxNativeHash* hash = GetNativeHash())
        hash->MarkReferences(this);
    if (MoxDisplayList* list = GetOwnDisplayList())
        list->MarkDisplayList(this);
}

void MoxCIH::SetPlacementFrame(int32_t frame)
{
    // 14 bits, signed.
    const int32_t raw = frame & 0x3FFF;
    mnPlacementFrame = (raw & 0x2000) ? raw - 0x4000 : raw;
}

void MoxCIH::SetDisplayListPrevious(MoxCIH* prev)
{
    MOX_ASSERT(!IsInRemList(), "mbInRemList == false");
    mpPrev = prev;
}

void MoxCIH::SetDisplayListNext(MoxCIH* next)
{
    MOX_ASSERT(!IsInRemList(), "mbInRemList == false");
    mpNext = next;
}

void MoxCIH::SetDisplayListParent(MoxCIH* parent)
{
    if (parent == mpParent)
        return;
    if (parent)
        parent->AddRef();
    MoxCIH* old = mpParent;
    mpParent = parent;
    if (old)
        old->Release();
}

MoxCharacterInst* MoxCIH::DetachCharacterInst()
{
    MoxCharacterInst* inst = mpCharacterInst;
    mpCharacterInst = nullptr;
    return inst;
}

void MoxCIH::SetCharacterInst(MoxCharacterInst* instance, bool copyState)
{
    if (!instance) {
        instance = MakeCharacterInst(nullptr);
        MOX_ASSERT(instance != nullptr, "pData != NULL");
    }
    if (instance == mpCharacterInst)
        return;
    MoxCharacterInst* old = mpCharacterInst;
    mpCharacterInst = instance;
    if (old) {
        if (copyState && instance)
            instance->TakeStateFrom(*old);
        EndInstance(old);
    }
    if (MoxTarget* target = MoxGetCurrentTarget())
        if (target->pRenderTree)
            target->pRenderTree->Manager_Attach(this);
}

int32_t MoxCIH::GetInstType() const
{
    MOX_ASSERT(mpCharacterInst != nullptr, "mpCharacterInst != NULL");
    return mpCharacterInst ? mpCharacterInst->GetType() : 0;
}

bool MoxCIH::IsSpriteInstBase() const
{
    MOX_ASSERT(mpCharacterInst != nullptr, "mpCharacterInst != NULL");
    return mpCharacterInst && mpCharacterInst->IsSpriteInstBase();
}

bool MoxCIH::IsButtonInst() const
{
    MOX_ASSERT(mpCharacterInst != nullptr, "mpCharacterInst != NULL");
    return mpCharacterInst && mpCharacterInst->IsButtonInst();
}

bool MoxCIH::IsDynamicTextInst() const
{
    MOX_ASSERT(mpCharacterInst != nullptr, "mpCharacterInst != NULL");
    return mpCharacterInst && mpCharacterInst->IsDynamicTextInst();
}

int16_t MoxCIH::GetDepth() const
{
    MOX_ASSERT(mpCharacterInst != nullptr, "mpCharacterInst != NULL");
    return mpCharacterInst ? mpCharacterInst->GetDepth() : int16_t(-1);
}

void MoxCIH::SetDepth(int16_t depth)
{
    MOX_ASSERT(mpCharacterInst != nullptr, "mpCharacterInst != NULL");
    if (mpCharacterInst)
        mpCharacterInst->SetDepth(depth);
}

MoxDisplayList* MoxCIH::GetOwnDisplayList() const
{
    if (!mpCharacterInst)
        return nullptr;
    if (mpCharacterInst->IsSpriteInstBase())
        return &static_cast<MoxSpriteInstBase*>(mpCharacterInst)->GetDisplayList();
    if (mpCharacterInst->IsButtonInst())
        return &static_cast<MoxButtonInst*>(mpCharacterInst)->GetDisplayList();
    return nullptr;
}

MoxDisplayList* MoxCIH::GetContainingList() const
{
    return mpParent ? mpParent->GetOwnDisplayList() : spRootLevels;
}

// ---------------------------------------------------------------------------------------------
// What the script engine and the render walk ask of the handles

namespace {

MoxCIH* AsHandle(const MoxValue* v)
{
    // Only real handles are answered: a value of the handle kind whose class is this one.
    return v && v->getVtblIndex() == MoxVFT_CharacterInstHandle
               ? const_cast<MoxCIH*>(dynamic_cast<const MoxCIH*>(v))
               : nullptr;
}

MoxCIH* AsHandle(const MoxCIH* h) { return const_cast<MoxCIH*>(h); }

} // namespace

void MoxInstallHandleQueries(bool on)
{
    if (!on) {
        MoxSetDisplayListQueries(nullptr);
        MoxSetRenderTreeQueries(nullptr);
        return;
    }
    const MoxDisplayListQueries script{
        [](const MoxValue* v) -> int32_t {
            MoxCIH* h = AsHandle(v);
            return h && h->GetCharacterInst() ? h->GetCharacterInst()->GetType() : kMoxInstNone;
        },
        [](int32_t number) -> MoxValue* {
            MoxDisplayList* levels = MoxGetRootLevelList();
            if (!levels || !levels->GetState() || number < 0)
                return nullptr;
            MoxCIH* h = levels->GetState()->GetItemAtDepth(number, nullptr);
            return h && !h->isUndefined() ? h : nullptr;
        },
        [](const MoxValue* v) -> MoxValue* {
            MoxCIH* h = AsHandle(v);
            return h ? h->GetDisplayListParent() : nullptr;
        },
        [](const MoxValue* v) -> const char* {
            MoxCIH* h = AsHandle(v);
            return h ? h->GetName().CStr() : "";
        },
        [](MoxValue* v, const char* name) {
            if (MoxCIH* h = AsHandle(v))
                h->SetName(QvString(name ? name : ""));
        },
        [](const MoxValue* v) -> int32_t {
            MoxCIH* h = AsHandle(v);
            return h && h->GetCharacterInst() ? h->GetDepth() : 0;
        },
        [](const MoxValue* v) -> bool {
            MoxCIH* h = AsHandle(v);
            return h && h->GetCIHState() == MoxCIH::MoxCIHState_AwaitingMovie;
        },
        [](MoxValue* v) -> MoxColourTransform* {
            MoxCIH* h = AsHandle(v);
            return h && h->GetCharacterInst() ? h->GetCharacterInst()->GetColourTransformForWrite() : nullptr;
        },
        [](MoxValue* v) {
            if (MoxCIH* h = AsHandle(v))
                h->SetScriptControlled(true);
        },
    };
    MoxSetDisplayListQueries(&script);

    const MoxRenderTreeQueries render{
        [](const MoxCIH* h) -> MoxCIH* {
            MoxDisplayList* list = h ? AsHandle(h)->GetOwnDisplayList() : nullptr;
            return list ? list->GetHead() : nullptr;
        },
        [](const MoxCIH* h) -> MoxCIH* { return h ? h->GetDisplayListNext() : nullptr; },
        [](const MoxCIH* h) -> MoxCIH* { return h ? h->GetDisplayListPrevious() : nullptr; },
        [](const MoxCIH* h) -> MoxCIH* { return h ? h->GetDisplayListParent() : nullptr; },
        [](const MoxCIH* h) -> MoxRenderItem* {
            return h && h->GetCharacterInst() ? h->GetCharacterInst()->GetRenderItem() : nullptr;
        },
        nullptr, // script masks are not kept by the handles yet
        []() -> MoxCIH* {
            MoxDisplayList* levels = MoxGetRootLevelList();
            return levels ? levels->GetHead() : nullptr;
        },
    };
    MoxSetRenderTreeQueries(&render);
}
