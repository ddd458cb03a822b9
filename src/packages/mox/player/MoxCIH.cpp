/*
 * Implements the handle through which scripts, display lists and the render tree reach a placed
 * character. The handle owns a character instance, which holds the matrix, colour, render item and
 * property hash, and many calls pass through to it or report a default when it is gone. A child
 * holds a counted reference on its parent, while siblings are linked without counting. Script
 * access goes through GetMember and SetMember, where null or false tells the caller to use the
 * property hash. On teardown DestroyGCPointers takes instance and parent away before the
 * destructor runs.
 */
#include "packages/mox/player/MoxCIH.h"

#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/player/MoxRenderTree.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxInstanceType.h"
#include "packages/mox/script/MoxStringValue.h"
#include "packages/mox/player/MoxCIHMethods.h"
#include "packages/mox/player/MoxCIHProperties.h"
#include "packages/mox/player/MoxCIHTextField.h"
#include "packages/mox/script/MoxActionVariables.h"
#include "packages/mox/script/MoxGlobalFunctions.h"

#include <cstring>
#include <strings.h>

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
MoxDisplayList* MoxGetRootLevelList()
{
    if (spRootLevels)
        return spRootLevels;
    MoxAnimationTarget* target = MoxGetCurrentAnimationTarget();
    return target ? &target->levels : nullptr;
}

// Levels 0 to 24 are accepted. A missing or undefined level is created on demand, so a lookup can
// change the list; null means no list, a number out of range or a failed creation.
MoxCIH* MoxGetLevelHandle(int32_t number)
{
    MoxDisplayList* levels = MoxGetRootLevelList();
    if (!levels || !levels->GetState() || number < 0 || number > 24)
        return nullptr;
    MoxCIH* h = levels->GetState()->GetItemAtDepth(number, nullptr);
    if (h && !h->isUndefined())
        return h;
    // A level nobody loaded into yet: an empty level handle, a collector root, at its number.
    h = levels->GetState()->CreateItemAtDepth(number, nullptr, nullptr);
    if (h)
        h->SetGCRoot(1);
    return h;
}

int32_t MoxCIH::GetLiveCount() { return snLiveHandles; }

void* MoxCIH::operator new(size_t size) noexcept
{
    // The size is registered for both kinds because the empty handle starts as a character handle
    // and is switched to the other kind in the same block. Since this operator is noexcept, a null
    // result makes the new expression yield null without running the constructor.
    MoxSetKindSize(MoxVFT_CharacterInstHandle, uint32_t(sizeof(MoxCIH)));
    MoxSetKindSize(MoxVFT_CIHNone, uint32_t(sizeof(MoxCIH)));
    return MoxValueGC::operator new(size);
}

void MoxCIH::operator delete(void* block, size_t size) { MoxValueGC::operator delete(block, size); }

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
        // The instance's own type has the last word: a handle whose instance turns out to be a
        // shape or text does not ask for updates even if the first test said so.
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
    // The instance has to be detached before this point, as DestroyGCPointers does. The rotation
    // value is a separate sized block outside the collector, so it is freed here.
    MOX_ASSERT(mpCharacterInst == nullptr, "mpCharacterInst == NULL");
    if (mpRotation) {
        MoxNonGCFreeSized(mpRotation);
        mpRotation = nullptr;
    }
}

void MoxCIH::MarkNeedsUpdateUpwards()
{
    mnState |= kNeedsUpdate;
    // Stops at the first marked ancestor, relying on the rule that a marked handle has marked
    // ancestors. If one above were cleared while one below stayed marked, the walk would stop
    // early and the top would never learn of the work.
    for (MoxCIH* p = mpParent; p && !(p->mnState & kNeedsUpdate); p = p->mpParent)
        p->mnState |= kNeedsUpdate;
}

void MoxCIH::AddRef()
{
    // The empty handle is shared and stays until it is destroyed explicitly, so neither this nor
    // Release touches its count.
    if (getVtblIndex() == MoxVFT_CIHNone)
        return;
    MoxValue::AddRef();
}

void MoxCIH::Release()
{
    if (getVtblIndex() == MoxVFT_CIHNone)
        return;
    const uint32_t count = getRefCount();
    MOX_ASSERT(count > 0, "nRefCount > 0");
    if (count == 1 && GetCIHState() == MoxCIHState_Zombie)
        return; // a zombie keeps its last reference
    // The last reference may not go while the handle is still linked to siblings: they would point
    // at a freed block.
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
    // Instance and parent are taken out of their members before anything is released, so code
    // reached from these calls finds null and not a half-destroyed object. The instance ends last,
    // after the base class has done its part.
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
    // A parent that is redirected gives way to its replacement or the empty handle.
    MoxVisitTypedReferenceSlot(this, "Parent", mpParent, 1, [](MoxValue* v) { return v->isCIH(true); });
    // Hash and display list belong to the instance, so a handle without one marks just its parent.
    // Anything new that a handle can reach has to be marked here too, or the collector may take it
    // for garbage.
    if (MoxNativeHash* hash = GetNativeHash())
        hash->MarkReferences(this);
    if (MoxDisplayList* list = GetOwnDisplayList())
        list->MarkDisplayList(this);
}

void MoxCIH::SetPlacementFrame(int32_t frame)
{
    // 14 bits, signed.
    const int32_t raw = frame & 0x3FFF;
    // Bit 13 is the sign: 8191 stays 8191, 8192 becomes -8192 and 0x3FFF becomes -1.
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
    // The new parent is counted before the old one is released, so a release that sets off a chain
    // of destructions cannot take the new parent with it.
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
    // Setting the current instance again must stop here, or it would be ended below while still in
    // use.
    if (instance == mpCharacterInst)
        return;
    MoxCharacterInst* old = mpCharacterInst;
    // Order matters: the new instance is in place first, takes over the old one's state while that
    // still exists, and only then is the old one ended. The handle owns what it was given.
    mpCharacterInst = instance;
    if (old) {
        if (copyState && instance)
            instance->TakeStateFrom(*old);
        // A movie's root leaves: the interval timers of its functions stop with it.
        if (old->IsAnimationInst())
            if (MoxAnimationTarget* target = MoxGetCurrentAnimationTarget())
                target->timers.RemoveTimersOf(this);
        EndInstance(old);
    }
    if (MoxTarget* target = MoxGetCurrentTarget())
        if (target->pRenderTree)
            target->pRenderTree->Manager_Attach(this);
}

// Like the accessors after it, asserts on a missing instance but still answers: 0 here, false for
// the kind tests, -1 for the depth.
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

// Sprite kinds and buttons answer with a list, others with null. The list belongs to the instance,
// so the pointer must not be kept across SetCharacterInst or DestroyGCPointers.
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
    // Without a parent the answer is the list given to MoxSetRootLevelList; unlike
    // MoxGetRootLevelList this does not fall back on the current target.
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
    // The entries are matched to the structure's fields by position, so their order must follow
    // the declaration. A value that is no real handle, the empty one included, gets a neutral
    // answer: no type, null, an empty name, depth 0 or false.
    const MoxDisplayListQueries script{
        [](const MoxValue* v) -> int32_t {
            MoxCIH* h = AsHandle(v);
            return h && h->GetCharacterInst() ? h->GetCharacterInst()->GetType() : kMoxInstNone;
        },
        [](int32_t number) -> MoxValue* { return MoxGetLevelHandle(number); },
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

// ---------------------------------------------------------------------------------------------
// Built-in members

namespace {

// GetMember and SetMember branch on the index: 1 to 23 and 128 to 131 are properties, 24 to 29
// global functions, 100 to 127 clip methods, 200 and up handlers. A new name has to join the
// matching range, and 0 is taken as the sign for no match.
struct MemberName {
    const char* name;
    int32_t index;
};

// The built-in names the handle answers (exact match).
constexpr MemberName kMembers[] = {
    {"_x", 1},        {"_y", 2},          {"_xscale", 3},       {"_yscale", 4},   {"_currentframe", 5},
    {"_totalframes", 6}, {"_alpha", 7},   {"_visible", 8},      {"_width", 9},    {"_height", 10},
    {"_rotation", 11}, {"_target", 12},   {"_framesloaded", 13}, {"_name", 14},   {"_droptarget", 15},
    {"_url", 16},     {"_highquality", 17}, {"_focusrect", 18}, {"_soundbuftime", 19}, {"_quality", 20},
    {"_xmouse", 21},  {"_ymouse", 22},    {"extern", 23},       {"setInterval", 24}, {"clearInterval", 25},
    {"isNaN", 26},    {"unescape", 27},   {"escape", 28},       {"Boolean", 29},
    {"attachMovie", 100}, {"duplicateMovieClip", 101}, {"getURL", 102}, {"gotoAndPlay", 103},
    {"gotoAndStop", 104}, {"loadMovie", 105}, {"loadVariables", 106}, {"play", 107}, {"prevFrame", 108},
    {"removeMovieClip", 109}, {"stop", 110}, {"getBytesLoaded", 111}, {"getBytesTotal", 112},
    {"nextFrame", 113}, {"createTextField", 114}, {"getDepth", 115}, {"createEmptyMovieClip", 116},
    {"getBounds", 117}, {"hitTest", 118}, {"removeTextField", 119}, {"swapDepths", 120}, {"unloadMovie", 121},
    {"setMask", 122}, {"getNewTextFormat", 123}, {"getTextFormat", 124}, {"setTextFormat", 125},
    {"startDrag", 126}, {"localToGlobal", 127},
    {"_z", 128},      {"_xrotation", 129}, {"_yrotation", 130}, {"_renderflags", 131},
    {"onData", 200}, {"onDragOut", 201}, {"onDragOver", 202}, {"onEnterFrame", 203}, {"onKeyDown", 204},
    {"onKeyUp", 205}, {"onKillFocus", 206}, {"onLoad", 207}, {"onMouseDown", 208}, {"onMouseMove", 209},
    {"onMouseUp", 210}, {"onPress", 211}, {"onRelease", 212}, {"onReleaseOutside", 213}, {"onRollOut", 214},
    {"onRollOver", 215}, {"onSetFocus", 216}, {"onUnload", 217}, {"onMouseWheel", 218},
};

// The pointer in the handle's space: the matrices from the handle outward multiplied in that
// order, the pointer's offset from their translation turned through the product.
void MouseInSpace(MoxCIH* handle, float* x, float* y)
{
    // Without a current target the pointer counts as (0, 0).
    MoxAnimationTarget* target = MoxGetCurrentAnimationTarget();
    const float mx = target ? float(target->nMouseX) : 0.0f;
    const float my = target ? float(target->nMouseY) : 0.0f;
    float M[16];
    MoxMatrix::Identity(M);
    for (MoxCIH* h = handle; h; h = h->GetDisplayListParent()) {
        MoxCharacterInst* inst = h->GetCharacterInst();
        const MoxMatrix2x3* m = inst ? inst->GetMatrix() : nullptr;
        if (!m)
            continue;
        float L[16];
        MoxMatrix::Identity(L);
        MoxMatrix::From2x3(L, *m);
        MoxMatrix::Multiply2D(M, M, L);
    }
    MoxMatrix2x3 p;
    MoxMatrix::To2x3(p, M);
    const float dx = mx - p.tx, dy = my - p.ty;
    *x = dx * p.a - dy * p.b;
    *y = dx * p.c + dy * p.d;
}

// The render-flags text of sprites, loaded movies, custom controls and buttons (whose items carry
// one); other kinds have none.
QvString* RenderFlagsOf(MoxCharacterInst* inst)
{
    // The kind test must come before the cast, which treats the item as a sprite item. The result
    // points into the item and is good no longer than the item is.
    MoxRenderItem* item = inst->GetRenderItem();
    if (!item || !(inst->IsSpriteInstBase() || inst->IsSpriteInst() || inst->IsButtonInst()))
        return nullptr;
    return &static_cast<MoxRenderItemSprite*>(item)->RenderFlags();
}

// Handlers fed by input: mouse, key and button events.
constexpr uint32_t kInputEvents = 0xBFCF8u;

// Decides which handlers put a clip in the target's input set. onEnterFrame (203) is left out, as
// RegisterHandler answers it with an update mark instead.
bool IsInputHandler(int32_t index)
{
    switch (index) {
    case 201: case 202: case 204: case 205: case 208: case 209: case 210: case 211: case 212: case 213:
    case 214: case 215: return true;
    default: return false;
    }
}

int32_t FindMember(const char* text)
{
    for (const MemberName& m : kMembers)
        if (std::strcmp(m.name, text) == 0)
            return m.index;
    return 0;
}

// The property code of a numeric member, -1 for others.
int32_t CodeOf(int32_t index)
{
    switch (index) {
    case 1: return kMoxHandlePropX;
    case 2: return kMoxHandlePropY;
    case 3: return kMoxHandlePropXScale;
    case 4: return kMoxHandlePropYScale;
    case 7: return kMoxHandlePropAlpha;
    case 9: return kMoxHandlePropWidth;
    case 10: return kMoxHandlePropHeight;
    case 11: return kMoxHandlePropRotation;
    case 128: return kMoxHandlePropZ;
    case 129: return kMoxHandlePropXRotation;
    case 130: return kMoxHandlePropYRotation;
    default: return -1;
    }
}

uint32_t FrameCount(MoxCharacterInst* inst)
{
    MoxCharacter* c = inst ? inst->GetCharacter() : nullptr;
    if (!c)
        return 0;
    // An animation's frame count lies in its image; other characters are asked for their movie.
    // Missing data counts as 0 frames, for _totalframes and _framesloaded alike.
    if (c->eType == MoxCharacterType_Animation)
        return c->pImage ? c->pImage->movie.nFrames : 0;
    MoxMovie* movie = c->GetMovie();
    return movie ? movie->nFrames : 0;
}

constexpr float kLargest = 3.4028235e38f;
// Turned inside out, with minima above maxima, so the first rectangle added sets every edge. If
// the edges began at 0, a shape from 10 to 20 would be reported as 0 to 20.
constexpr MoxBounds kEmptyBounds{kLargest, kLargest, -kLargest, -kLargest};

bool Untouched(const MoxBounds& b)
{
    // Exact comparison is right here: the values are copied constants, and equality means nothing
    // was added.
    return b.xMin == kLargest && b.yMin == kLargest && b.xMax == -kLargest && b.yMax == -kLargest;
}

void CollectInstanceBounds(const MoxCIH* handle, const MoxMatrix2x3& parent, MoxBounds& bounds);

// The children of a list that count: defined, not level instances, not masks.
void CollectListBounds(const MoxDisplayList* list, const MoxMatrix2x3& matrix, MoxBounds& bounds)
{
    for (MoxCIH* child = list ? list->GetHead() : nullptr; child; child = child->GetDisplayListNext()) {
        const MoxCharacterInst* inst = child->GetCharacterInst();
        // A skipped child takes its whole subtree with it. The clip-depth test is made for
        // children and not for the handle first asked, so bounds asked of a mask itself are still
        // measured.
        if (!child->IsValid() || !inst || inst->IsLevelInst() || !inst->GetRenderItem() || inst->GetClipDepth() >= 0)
            continue;
        CollectInstanceBounds(child, matrix, bounds);
    }
}

void CollectInstanceBounds(const MoxCIH* handle, const MoxMatrix2x3& parent, MoxBounds& bounds)
{
    MoxCharacterInst* inst = handle->GetCharacterInst();
    if (!inst || inst->IsLevelInst() || !inst->GetRenderItem())
        return;
    MoxMatrix2x3 matrix;
    // Puts the instance's matrix inside the parent's, so each level of the recursion hands its
    // children the whole way to the outermost space.
    MultiplyMatrix2x3(&parent, inst->GetMatrix(), &matrix);
    if (inst->IsSpriteInstBase() || inst->IsButtonInst()) {
        CollectListBounds(handle->GetOwnDisplayList(), matrix, bounds);
    } else if (inst->IsDynamicTextInst()) {
        if (const MoxRect* text = inst->GetTextRect()) {
            MoxRect r{bounds.xMin, bounds.yMin, bounds.xMax, bounds.yMax};
            ExtendBoundsByRect(*text, &matrix, r);
            bounds = MoxBounds{r.xMin, r.yMin, r.xMax, r.yMax};
        }
    } else if (inst->IsMorphInst()) {
        if (gMoxFuncs.pfnDebugPrint)
            gMoxFuncs.pfnDebugPrint(" [MOX] Attempting to get the bounding box or shape morphed object\n [MOX] "
                                    "bounding box calculation on morphs is not supported...\n");
    } else if (inst->IsShapeInst() || inst->IsStaticTextInst()) {
        if (const MoxCharacter* character = inst->GetCharacter())
            character->GetBounds(bounds, &matrix);
    }
}

void HandleLocalBounds(const void* handle, float out[4])
{
    MoxBounds b{0.0f, 0.0f, 0.0f, 0.0f};
    static_cast<const MoxCIH*>(handle)->GetLocalBounds(b);
    out[0] = b.xMin;
    out[1] = b.yMin;
    out[2] = b.xMax;
    out[3] = b.yMax;
}

} // namespace

void MoxCIH::GetLocalBounds(MoxBounds& bounds) const
{
    // Starting from the identity, the handle's own matrix is still applied, so the result lies in
    // the parent's space: a shape from 0 to 10, placed at x 5 with scale 2, spans 5 to 25. With
    // nothing to measure the result is all zeros.
    bounds = kEmptyBounds;
    CollectInstanceBounds(this, *MoxIdentityMatrix(), bounds);
    if (Untouched(bounds))
        bounds = MoxBounds{0.0f, 0.0f, 0.0f, 0.0f};
}

void MoxCIH::GetGlobalBounds(MoxBounds& bounds) const
{
    // From the parent outward: P = M(parent) . M(grandparent) ... with the parent applied first.
    MoxMatrix2x3 parentSpace = *MoxIdentityMatrix();
    for (const MoxCIH* up = GetDisplayListParent(); up; up = up->GetDisplayListParent()) {
        const MoxCharacterInst* inst = up->GetCharacterInst();
        if (inst && inst->GetRenderItem())
            MultiplyMatrix2x3(inst->GetMatrix(), &parentSpace, &parentSpace);
    }
    // Unlike GetLocalBounds, an empty result is not turned to zeros: the inverted start values
    // come back and the caller has to expect them.
    bounds = kEmptyBounds;
    CollectInstanceBounds(this, parentSpace, bounds);
}

float MoxCIH::GetProperty(int32_t code)
{
    MoxCharacterInst* inst = mpCharacterInst;
    MOX_ASSERT(inst != nullptr, "mpCharacterInst != NULL");
    if (!inst || !inst->GetRenderItem())
        return -1.0f;
    // The state points at local copies, so reading a property cannot alter the instance through
    // them. HandleLocalBounds and the handle go along so that bounds can be had from there.
    MoxMatrix2x3 matrix = *inst->GetMatrix();
    MoxColourTransform colour = *inst->GetColourTransform();
    bool visible = inst->IsVisible();
    float z = inst->GetZ(), yRotation = inst->GetYRotation(), xRotation = inst->GetXRotation();
    bool hasRotation = mpRotation != nullptr;
    float rotation = mpRotation ? *mpRotation : 0.0f;
    bool scriptControlled = IsScriptControlled();
    MoxHandlePropertyState s{&matrix,      &colour,   &visible,         &z, &yRotation, &xRotation,
                             &hasRotation, &rotation, &scriptControlled, HandleLocalBounds, this};
    return MoxHandleGetProperty(s, code);
}

void MoxCIH::SetProperty(int32_t code, float value, bool scriptControl)
{
    MoxCharacterInst* inst = mpCharacterInst;
    MOX_ASSERT(inst != nullptr, "mpCharacterInst != NULL");
    if (!inst || !inst->GetRenderItem() || code < kMoxHandlePropX || code > kMoxHandlePropXRotation)
        return;
    MoxMatrix2x3 matrix = *inst->GetMatrix();
    MoxColourTransform colour = *inst->GetColourTransform();
    bool visible = inst->IsVisible();
    float z = inst->GetZ(), yRotation = inst->GetYRotation(), xRotation = inst->GetXRotation();
    bool hasRotation = mpRotation != nullptr;
    float rotation = mpRotation ? *mpRotation : 0.0f;
    bool scriptControlled = IsScriptControlled();
    MoxHandlePropertyState s{&matrix,      &colour,   &visible,         &z, &yRotation, &xRotation,
                             &hasRotation, &rotation, &scriptControlled, HandleLocalBounds, this};
    MoxHandleSetProperty(s, code, value, scriptControl);
    // The helper changed copies; just the part that the code concerns is written back, so the
    // instance is not opened for writing elsewhere. Position, scale, size and the plain rotation
    // all end in the matrix.
    switch (code) {
    case kMoxHandlePropAlpha:
    case kMoxHandlePropRedAdd:
    case kMoxHandlePropGreenAdd:
    case kMoxHandlePropBlueAdd: *inst->GetColourTransformForWrite() = colour; break;
    case kMoxHandlePropVisible: inst->SetVisible(visible); break;
    case kMoxHandlePropZ: inst->SetZ(z); break;
    case kMoxHandlePropYRotation: inst->SetYRotation(yRotation); break;
    case kMoxHandlePropXRotation: inst->SetXRotation(xRotation); break;
    default: *inst->GetMatrixForWrite() = matrix; break;
    }
    if (hasRotation) {
        // Storage for the rotation is made the first time there is one and reused afterwards. If
        // the allocation fails, the matrix has still been written but no rotation is remembered.
        if (!mpRotation)
            mpRotation = static_cast<float*>(MoxNonGCAllocSized(sizeof(float)));
        if (mpRotation)
            *mpRotation = rotation;
    }
    SetScriptControlled(scriptControlled);
}

bool MoxCIH::RegisterHandler(const QvString& name, int32_t index, MoxValue* value)
{
    MoxNativeHash* hash = GetNativeHash();
    MOX_ASSERT(hash != nullptr, "GetNativeHash() != NULL");
    if (!hash)
        return false;
    // Null, none and invalid all mean that the handler is removed. The hash entry is set even so,
    // and the event flags follow it.
    const bool cleared = !value || value->isNone() || value->IsInvalid();
    hash->Set(name, value);
    hash->UpdateEventFlags(nullptr, name, cleared);
    MoxCharacterInst* inst = mpCharacterInst;
    // An enter-frame handler is per-frame work, so the update walk must be able to find this clip
    // from the root.
    if (index == 203 && !cleared)
        MarkNeedsUpdateUpwards();
    if (IsInputHandler(index)) {
        MoxAnimationTarget* target = MoxGetCurrentAnimationTarget();
        if (target) {
            if (cleared && inst->IsSpriteInst()) {
                // The clip leaves the input set when neither a handler in the hash nor its own
                // mnFlags has an input event left. With onPress and onRelease both set, clearing
                // one keeps it in the set.
                const uint32_t events = hash->GetEventMask() | static_cast<MoxSpriteInstBase*>(inst)->mnFlags;
                if (!(events & kInputEvents) && target->inputSet.Contains(this))
                    target->inputSet.Remove(this);
            } else if (!cleared && inst->IsSpriteInstBase() && !target->inputSet.Contains(this)) {
                target->inputSet.Add(this);
            }
        }
    }
    return true;
}

// Returns null when the handle has no built-in answer, so the caller goes on to the property hash.
// The empty handle returns undefined instead, which is an answer in itself.
MoxValue* MoxCIH::GetMember(const QvString& name)
{
    if (getVtblIndex() == MoxVFT_CIHNone)
        return MoxValue::GetUndefined();
    // Text field members come first; a null answer from them falls through to the members common
    // to all handles.
    if (mpCharacterInst && mpCharacterInst->IsDynamicTextInst() && MoxFindTextFieldMember(name))
        if (MoxValue* v = MoxTextFieldGetMember(this, name))
            return v;
    if (!isCIH(false) || !mpCharacterInst)
        return nullptr;
    const int32_t index = FindMember(name.CStr());
    MoxCharacterInst* inst = mpCharacterInst;
    if (index >= 200)
        return nullptr; // handlers are read from the property hash
    switch (index) {
    case 0: return nullptr;
    case 1:
    case 2: {
        // A text's position includes the edge of its rectangle: a property of 100 with xMin -2
        // reads as 98. SetMember adds 2 on writing, so 98 goes back in as 100.
        float v = GetProperty(CodeOf(index));
        if (inst->IsDynamicTextInst())
            if (const MoxRect* r = inst->GetTextRect())
                v += index == 1 ? r->xMin : r->yMin;
        return MoxFloat::Create(v);
    }
    case 5: {
        MOX_ASSERT(inst->IsSpriteInstBase(), "IsSpriteInstBase()");
        const int32_t frame = inst->IsSpriteInstBase() ? static_cast<MoxSpriteInstBase*>(inst)->mnFrame : 0;
        // Stored from 0, shown to scripts from 1.
        return MoxFloat::Create(float(frame + 1));
    }
    case 6:
    case 13: return MoxFloat::Create(float(FrameCount(inst)));
    case 8: return MoxBoolean::Get(GetProperty(kMoxHandlePropVisible) == 1.0f);
    case 12: return MoxStringValue::Create(MoxGetTargetPath(this, false).c_str());
    case 14: return MoxStringValue::Create(mName.CStr());
    case 16: return MoxStringValue::Create(MoxGetTargetPath(this, true).c_str());
    case 21:
    case 22: {
        float x = 0.0f, y = 0.0f;
        MouseInSpace(this, &x, &y);
        return MoxFloat::Create(index == 21 ? x : y);
    }
    case 24: case 25: case 26: case 27: case 28: case 29: return MoxFindGlobalFunction(name);
    case 131: {
        MoxRenderItem* item = inst->GetRenderItem();
        if (!item) {
            MoxReportAssert("NULL RENDER ITEMS NOT GOOD", __FILE__, __LINE__);
            return nullptr;
        }
        QvString* flags = RenderFlagsOf(inst);
        return MoxStringValue::Create(flags ? flags->CStr() : "");
    }
    default:
        if (index >= kMoxClipMethodFirst && index <= kMoxClipMethodLast)
            return MoxGetClipMethod(index);
        if (CodeOf(index) < 0)
            return nullptr; // not built in: the property hash answers
        return MoxFloat::Create(GetProperty(CodeOf(index)));
    }
}

// True means the value has been dealt with; false leaves it to the caller to put it in the
// property hash.
bool MoxCIH::SetMember(const QvString& name, MoxValue* value)
{
    MoxCharacterInst* inst = mpCharacterInst;
    if (!inst)
        return false;
    if (inst->IsDynamicTextInst() && MoxFindTextFieldMember(name)) {
        // A negative result means the text field did not decide, and the common path goes on;
        // otherwise 0 is returned as false and anything else as true.
        const int32_t consumed = MoxTextFieldSetMember(this, name, value);
        if (consumed >= 0)
            return consumed != 0;
    }
    const int32_t type = inst->GetType();
    if (!inst->IsSpriteInstBase() && type != MoxCharacterInst::kButton && type != MoxCharacterInst::kDynamicText &&
        type != MoxCharacterInst::kLevel)
        return false;
    const int32_t index = FindMember(name.CStr());
    if (index == 0) {
        if (strcasecmp(name.CStr(), "this") == 0)
            MoxReportAssert("NOT_REACHED", __FILE__, __LINE__);
        return false;
    }
    if (index >= 200) {
        // Focus and wheel handlers, and all handlers on a text, stay out of RegisterHandler, so
        // they touch neither the event flags nor the input set here.
        if (index == 206 || index == 216 || index == 218 || type == MoxCharacterInst::kDynamicText)
            return false;
        return RegisterHandler(name, index, value);
    }
    if (index == 131) {
        // The render flags are copied; the value also lands in the property hash.
        MoxRenderItem* item = inst->GetRenderItem();
        if (!item)
            MoxReportAssert("NULL RENDER ITEMS NOT GOOD", __FILE__, __LINE__);
        else if (!value || !value->isString())
            MoxReportAssert("_renderflags property has to be a string", __FILE__, __LINE__);
        else if (QvString* flags = RenderFlagsOf(inst))
            MoxValue::ToString(value, *flags);
        return false;
    }
    if (!value || value->IsInvalid())
        return false; // lands in the property hash
    switch (index) {
    case 5:
    case 6:
    case 13: return false;
    // Above 0.5 shows and anything else hides: 1 is visible, 0.5 and a not-a-number are not.
    // Unlike the numeric members below, this does not ask for script control.
    case 8: SetProperty(kMoxHandlePropVisible, MoxValue::ToNumber(value) > 0.5f ? 1.0f : 0.0f, false); return true;
    case 14: {
        QvString text;
        MoxValue::ToString(value, text);
        MoxNativeHash* hash = mpParent ? mpParent->GetNativeHash() : nullptr;
        if (!hash) {
            mName = text;
            return true;
        }
        // Removing the entry may drop the last reference, and this handle with it, so one is held
        // until the new entry is in place. The removal needs the old name, so mName changes after
        // it.
        AddRef();
        hash->Remove(mName);
        mName = text;
        hash->Set(mName, this);
        Release();
        return true;
    }
    default: {
        if (CodeOf(index) < 0)
            return false; // not written by the handle: the property hash keeps the value
        float v = MoxValue::ToNumber(value);
        if ((index == 1 || index == 2) && inst->IsDynamicTextInst())
            v += 2.0f;
        SetProperty(CodeOf(index), v, true);
        return true;
    }
    }
}

// ---------------------------------------------------------------------------------------------
// The empty handle

namespace {
MoxCIH* spEmptyCIH = nullptr;
}

// Builds an ordinary handle first and then switches its kind, because the constructor starts each
// one as a character handle. From then on AddRef and Release ignore it. A second call does
// nothing.
void MoxCreateEmptyCIH()
{
    if (spEmptyCIH)
        return;
    MoxCIH* h = new MoxCIH(nullptr, nullptr);
    if (!h)
        return;
    h->SetName(QvString("EmptyCIH"));
    h->SetKind(MoxVFT_CIHNone);
    h->SetValid(true);
    h->SetRefCount(MoxValue::MAX_REFCOUNT);
    spEmptyCIH = h;
}

void MoxDestroyEmptyCIH()
{
    MoxCIH* h = spEmptyCIH;
    if (!h)
        return;
    spEmptyCIH = nullptr;
    // The host never saw it as one of its values: it is taken apart without being told.
    h->SetKind(MoxVFT_CharacterInstHandle);
    // With the kind back to that of a character handle and the count at 0, DestroyGCPointers drops
    // the instance, which the destructor asserts is gone.
    h->SetRefCount(0);
    h->DestroyGCPointers();
    delete h;
}

MoxCIH* MoxGetEmptyCIH() { return spEmptyCIH; }
