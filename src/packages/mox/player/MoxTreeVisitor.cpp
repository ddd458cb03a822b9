/*
 * Walks the display tree depth first and runs up to four hooks on each clip before its children,
 * or-ing their answers into one result. The entries at the end install their own hooks for one
 * pass over the levels and put the previous ones back: one pass prepares custom controls, masks
 * and buttons after an update, the others print texts or the tree. Hooks, skip flag, depth and
 * matrix stack are plain variables shared by all walks, so walks must not run on two threads at
 * once.
 */
#include "packages/mox/player/MoxTreeVisitor.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxAnimationStatics.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxCharacterInst.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/player/MoxRenderItem.h"
#include "packages/mox/player/MoxRenderTree.h"
#include "packages/mox/player/MoxRenderable.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxInputSets.h"
#include "packages/mox/script/MoxMath.h"
#include "packages/mox/script/string/QvString.h"

#include <string>

namespace {

// Slot n of the interface is index n - 1 here. Lower slots run first on each clip.
MoxVisitorHook saHooks[4] = {};
bool sbSkipHidden = true;
// Nesting of the clip being visited: 0 for a level, 1 for its children. The dump hook reads it for
// indentation and tag names.
int32_t snDepth = 0;
// Scratch stack of ChainMatrix, holding uncounted pointers. All entries are null between calls,
// and the assert there relies on it.
MoxCIH* sapMatrixHelper[kMoxMatrixHelperSize] = {};

// True for a clip whose whole subtree is to be skipped. Visibility counts only where there is a
// render item; an instance without one is still walked, while a handle without an instance is not.
bool Hidden(MoxCIH* h)
{
    if (!h->IsValid() || h->GetCIHState() == MoxCIH::MoxCIHState_AwaitingMovie)
        return true;
    MoxCharacterInst* inst = h->GetCharacterInst();
    return !inst || (inst->GetRenderItem() && !inst->IsVisible());
}

MoxDisplayList* ChildrenOf(MoxCIH* h)
{
    MoxCharacterInst* inst = h->GetCharacterInst();
    return inst && (inst->IsSpriteInstBase() || inst->IsButtonInst()) ? h->GetOwnDisplayList() : nullptr;
}

// M = M(root) . ... . M(first): `first` and its ancestors, the root-most applied first, through
// the shared stack. False (reported, `out` untouched) when the chain is deeper than the stack.
bool ChainMatrix(MoxCIH* first, MoxMatrix2x3& out)
{
    int32_t count = 0;
    for (MoxCIH* h = first; h; h = h->GetDisplayListParent()) {
        // A chain of exactly kMoxMatrixHelperSize clips still fits; one more fails. The entries
        // are cleared before leaving so that the next call finds the stack empty.
        if (count == kMoxMatrixHelperSize) {
            MoxReportAssert("nCount < MAX_MATRIX_HELPER", __FILE__, __LINE__);
            for (int32_t i = 0; i < count; ++i)
                sapMatrixHelper[i] = nullptr;
            return false;
        }
        MOX_ASSERT(sapMatrixHelper[count] == nullptr, "ppMatrixHelper[nCount] == NULL");
        sapMatrixHelper[count++] = h;
    }
    MoxMatrix2x3 m = *MoxIdentityMatrix();
    // Popping reverses the push order. For clip C inside B inside level A the pushes are C, B, A,
    // so the product builds up as A, then A.B, then A.B.C. Clips without a render item add
    // nothing.
    while (count > 0) {
        MoxCIH* h = sapMatrixHelper[--count];
        sapMatrixHelper[count] = nullptr;
        MoxCharacterInst* inst = h->GetCharacterInst();
        if (inst && inst->GetRenderItem())
            MultiplyMatrix2x3(&m, inst->GetMatrix(), &m);
    }
    MOX_ASSERT(count == 0, "nCount == 0");
    out = m;
    return true;
}

int32_t Walk(MoxCIH* h, int32_t argument)
{
    if (sbSkipHidden && Hidden(h))
        return 0;
    int32_t result = 0;
    for (MoxVisitorHook hook : saHooks)
        if (hook)
            result |= hook(h, argument);
    // Read after the hooks have run, so children that a hook adds or removes are taken into
    // account in the same walk.
    if (MoxDisplayList* children = ChildrenOf(h)) {
        ++snDepth;
        result |= MoxVisitList(children, argument);
        --snDepth;
    }
    return result;
}

// Swaps in a set of hooks and a skip setting for the length of a block. Slots not named in the
// list are empty meanwhile, so hooks installed from outside do not run during these passes. The
// depth is not saved; WalkLevels sets it to 0 itself.
struct HookScope {
    MoxVisitorHook saved[4];
    bool savedSkip;
    HookScope(std::initializer_list<std::pair<int32_t, MoxVisitorHook>> hooks, bool skipHidden)
    {
        for (int32_t i = 0; i < 4; ++i)
            saved[i] = saHooks[i];
        savedSkip = sbSkipHidden;
        for (int32_t i = 0; i < 4; ++i)
            saHooks[i] = nullptr;
        for (const auto& h : hooks)
            MoxSetVisitorHook(h.first, h.second);
        sbSkipHidden = skipHidden;
    }
    ~HookScope()
    {
        for (int32_t i = 0; i < 4; ++i)
            saHooks[i] = saved[i];
        sbSkipHidden = savedSkip;
    }
};

} // namespace

// Slots run from 1 to 4; any other number is ignored.
void MoxSetVisitorHook(int32_t slot, MoxVisitorHook hook)
{
    if (slot >= 1 && slot <= 4)
        saHooks[slot - 1] = hook;
}

MoxVisitorHook MoxGetVisitorHook(int32_t slot) { return slot >= 1 && slot <= 4 ? saHooks[slot - 1] : nullptr; }

void MoxSetVisitorSkipHidden(bool skip) { sbSkipHidden = skip; }

int32_t MoxGetVisitorDepth() { return snDepth; }

int32_t MoxVisit(MoxCIH* handle, int32_t argument)
{
    if (!handle)
        return 0;
    // Keeps the handle alive while the hooks run, since one of them may drop the last other
    // reference to it.
    handle->AddRef();
    const int32_t result = Walk(handle, argument);
    handle->Release();
    return result;
}

int32_t MoxVisitList(MoxDisplayList* list, int32_t argument)
{
    int32_t result = 0;
    MoxCIH* h = list ? list->GetHead() : nullptr;
    if (h)
        h->AddRef();
    while (h) {
        // The next sibling is fetched and counted before the walk, because a hook may unlink or
        // release the current clip and its link could then no longer be followed. That reference
        // passes on to `h` in the next round.
        MoxCIH* next = h->GetDisplayListNext();
        if (next)
            next->AddRef();
        result |= Walk(h, argument);
        h->Release();
        h = next;
    }
    return result;
}

// Turns a sprite that declares itself a custom control into one, and refreshes its parameters or
// host control on later visits. Answers 1 when the clip was handled as a control, 0 when it is
// none or a needed part is absent.
int32_t MoxCustomControlHook(MoxCIH* handle, int32_t)
{
    MoxCharacterInst* inst = handle->GetCharacterInst();
    if (!inst || !inst->IsSpriteInstBase())
        return 0;
    auto* sprite = static_cast<MoxSpriteInstBase*>(inst);
    constexpr uint32_t kUndecided = 0, kGeometryControl = 1, kNone = 2, kHostControl = 3;
    // The decision is kept in a bit field of the sprite's flags, where 0 means not yet decided. A
    // `_type` member wins over `_CustomControlType` when both exist, and a clip that gains either
    // after its first visit stays undrawn as a control.
    uint32_t kind = (sprite->mnFlags & MoxSpriteInstBase::kCustomControlMask) >> MoxSpriteInstBase::kCustomControlShift;
    MoxNativeHash* hash = handle->GetNativeHash();
    MoxValue* typeValue = hash ? hash->Get(QvString("_type")) : nullptr;
    if (kind == kUndecided) {
        // Decided once from the members the clip has when it is first seen.
        if (typeValue)
            kind = kGeometryControl;
        else if (hash && hash->Get(QvString("_CustomControlType")))
            kind = kHostControl;
        else
            kind = kNone;
        sprite->mnFlags = (sprite->mnFlags & ~MoxSpriteInstBase::kCustomControlMask) |
                          (kind << MoxSpriteInstBase::kCustomControlShift);
    }
    if (kind == kNone)
        return 0;

    // The clip draws through a custom-control item from now on.
    MoxRenderItem* original = inst->GetRenderItem();
    MOX_ASSERT(original != nullptr, "pOriginal");
    if (!original)
        return 0;
    MoxRenderItemCustomControl* item = nullptr;
    if (original->GetKind() == kMoxItemSprite) {
        item = MoxRenderItemCustomControl::MakeFromSprite(*static_cast<MoxRenderItemSprite*>(original),
                                                         gnCurrUpdateTick);
        // The kind is already stored but the sprite item is still in place, so the next visit
        // tries the conversion again.
        if (!item)
            return 0;
        // Done once per clip: later visits find a custom-control item and take the branch below.
        // The tree attached to is the current target's, so the levels being walked must belong to
        // that target.
        inst->SetRenderItem(item);
        if (MoxTarget* target = MoxGetCurrentTarget())
            if (target->pRenderTree)
                target->pRenderTree->Manager_Attach(handle);
    } else if (original->GetKind() == kMoxItemCustomControl) {
        item = static_cast<MoxRenderItemCustomControl*>(original);
    } else {
        MOX_ASSERT(false, "unknown type!");
        return 0;
    }

    // The control is drawn over the shape that is the first entry of the clip's display list.
    MoxCIH* first = sprite->GetDisplayList().GetHead();
    MoxCharacterInst* shapeInst = first ? first->GetCharacterInst() : nullptr;
    const bool isShape = shapeInst && shapeInst->IsShapeInst();
    MOX_ASSERT(isShape, "pRectObject->IsShapeInst()");
    if (!isShape)
        return 0;
    MoxCharacter* shape = shapeInst->GetCharacter();
    MoxRenderableGeometry* geometry = shape ? shape->shape.pRenderUnit : nullptr;
    const uint32_t geometryFlags = shape ? shape->m_nFlags : 0;
    QvString targetPath;
    if (MoxValue* path = handle->GetMember(QvString("_target")))
        MoxValue::ToString(path, targetPath);

    if (kind == kGeometryControl) {
        MOX_ASSERT(geometry != nullptr, "pGeometry");
        if (!geometry)
            return 0;
        // Without the host callback geometry counts as enabled. With it, only an answer of exactly
        // 1 gathers the underscore variables; otherwise the earlier ones stay.
        if (!gMoxFuncs.pfnIsGeometryEnabled || gMoxFuncs.pfnIsGeometryEnabled(geometryFlags) == 1)
            MoxValue::BuildUnderscoreVariables(handle, item->maParameters[2]);
        item->maParameters[1] = targetPath;
        // The type name must stay a string for as long as the control lives; another value
        // leaves the name as it was.
        MoxValue* type = hash ? hash->Get(QvString("_type")) : nullptr;
        const bool isText = type && type->isString();
        MOX_ASSERT(isText, "isString()");
        if (isText)
            MoxValue::ToString(type, item->maParameters[0]);
    } else if (kind == kHostControl && MoxGetInitParms().bCustomControls) {
        MOX_ASSERT(gMoxFuncs.pfnCreateCustomControlZid != nullptr, "gMoxFuncs.pfnCreateCustomControlZid != NULL");
        MOX_ASSERT(geometry != nullptr, "pGeometry");
        if (!gMoxFuncs.pfnCreateCustomControlZid || !geometry)
            return 0;
        // The host receives the control in use and may answer with the same pointer to keep it. A
        // different pointer gets a new renderable, and that includes null when a control existed
        // before.
        MoxRenderableCustomControl* renderable = item->GetRenderable();
        void* current = renderable ? renderable->GetControl() : nullptr;
        void* control = gMoxFuncs.pfnCreateCustomControlZid(geometryFlags, targetPath.CStr(), handle,
                                                            reinterpret_cast<uintptr_t>(current), 1);
        if (control != current) {
            auto* fresh = new MoxRenderableCustomControl(control);
            if (fresh)
                item->ReplaceRenderable(fresh);
        }
    }
    // Also reached by a host control while bCustomControls is off; nothing is created for it then.
    return 1;
}

int32_t MoxMaskHook(MoxCIH* handle, int32_t)
{
    MoxCharacterInst* inst = handle->GetCharacterInst();
    if (!inst || !inst->GetRenderItem() || !inst->HasMaskMatrix())
        return 0;
    MoxColourTransform* colour = inst->GetColourTransformForWrite();
    // Raises channel 0 to a floor of 51: a value of 10 becomes 51, while 80 stays.
    if (colour && colour->mMultiply.GetChannel(0) < 51)
        colour->mMultiply.SetChannel(0, 51);
    MoxMatrix2x3 m;
    // Starts at the parent, so the clip's own matrix is left out. A level has no parent and gets
    // the identity matrix; when the chain is too deep the previous mask matrix stays.
    if (ChainMatrix(handle->GetDisplayListParent(), m))
        inst->SetMaskMatrix(true, &m);
    return 1;
}

int32_t MoxButtonHook(MoxCIH* handle, int32_t)
{
    MoxCharacterInst* inst = handle->GetCharacterInst();
    if (!inst || !inst->IsButtonInst())
        return 0;
    MoxMatrix2x3 m;
    // Starts at the button itself, unlike the mask hook, so the matrix includes the button's own
    // placement. A chain too deep for the stack leaves the button off the list, yet the answer is
    // still 1.
    if (ChainMatrix(handle, m))
        if (MoxButtonInstanceList* buttons = MoxGetButtonInstanceList()) {
            const float matrix[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
            buttons->Add(handle, matrix);
        }
    return 1;
}

int32_t MoxDynamicTextListHook(MoxCIH* handle, int32_t)
{
    MoxCharacterInst* inst = handle->GetCharacterInst();
    if (!inst || !inst->IsDynamicTextInst())
        return 0;
    MoxCIH* parent = handle->GetDisplayListParent();
    const QvString* text = inst->GetText();
    MoxDebugPrintf(0, "Dynamic Text [0X%p visible = %d  name =\"%s\"  parent =\"%s\"  text =\"%s\"]\n",
                   static_cast<void*>(handle), inst->IsVisible() ? 1 : 0, handle->GetName().CStr(),
                   parent ? parent->GetName().CStr() : "", text ? text->CStr() : "");
    return 1;
}

int32_t MoxTreeDumpHook(MoxCIH* handle, int32_t)
{
    const int32_t depth = snDepth;
    // Only the indentation is capped; the tag names and attributes keep the true depth.
    const std::string indent(size_t(depth < 0 ? 0 : depth > kMoxMaxDumpIndent ? kMoxMaxDumpIndent : depth), '\t');
    MoxDisplayList* children = ChildrenOf(handle);
    const bool hasChildren = children && children->GetHead();
    std::string closing;
    if (!hasChildren && !handle->GetDisplayListNext() && depth > 0) {
        MoxCIH* p = handle;
        for (int32_t d = depth;;) {
            closing += "</TreeDepth" + std::to_string(d - 1) + ">";
            p = p->GetDisplayListParent();
            --d;
            if (!p || p->GetDisplayListNext() || d <= 1)
                break;
        }
    }
    MoxCharacterInst* inst = handle->GetCharacterInst();
    // A handle without an instance prints type 0, depth -1 and visible 0. Visible is also 0 for an
    // instance that has no render item.
    MoxDebugPrintf(0, "%s<TreeDepth%d value=\"0X%p\" type=\"%d\" visible=\"%d\" depth=\"%d\" name=\"%s\"%s %s\n",
                   indent.c_str(), depth, static_cast<void*>(handle), inst ? inst->GetType() : 0,
                   inst && inst->GetRenderItem() && inst->IsVisible() ? 1 : 0, inst ? int32_t(inst->GetDepth()) : -1,
                   handle->GetName().CStr(), hasChildren ? ">" : "/>", closing.c_str());
    return 1;
}

namespace {

// Walks the root levels whose bit (depth & 31) is set in the mask, with the hooks installed.
void WalkLevels(MoxDisplayList* levels, uint32_t levelMask)
{
    // Starts afresh because the depth is shared and hooks rely on a level being 0.
    snDepth = 0;
    MoxCIH* h = levels ? levels->GetHead() : nullptr;
    if (h)
        h->AddRef();
    while (h) {
        MoxCIH* next = h->GetDisplayListNext();
        if (next)
            next->AddRef();
        // Depths 32 apart share a bit: a mask of 2 walks depth 1 and also depth 33. A level left
        // out is skipped with everything below it.
        if ((levelMask >> (h->GetDepth() & 31)) & 1)
            Walk(h, 0);
        h->Release();
        h = next;
    }
}

} // namespace

void MoxVisitAfterUpdate(MoxDisplayList* levels, uint32_t levelMask)
{
    // The order of the slots matters: the custom-control hook may replace a clip's render item,
    // and the mask hook after it then works with the new one. Hidden clips are skipped, so their
    // buttons do not reach the button list.
    HookScope scope({{2, &MoxCustomControlHook}, {3, &MoxMaskHook}, {4, &MoxButtonHook}}, true);
    WalkLevels(levels, levelMask);
}

void MoxDumpDynamicTexts(MoxDisplayList* levels, uint32_t levelMask)
{
    // Hidden clips are walked too, which is why the hook prints a visible field.
    HookScope scope({{1, &MoxDynamicTextListHook}}, false);
    WalkLevels(levels, levelMask);
}

void MoxDumpTree(MoxDisplayList* levels, uint32_t levelMask)
{
    HookScope scope({{1, &MoxTreeDumpHook}}, false);
    WalkLevels(levels, levelMask);
}
