/*
 * Implements the reference-counted items that the display list draws, one class for each kind of
 * drawable character. Make picks the class from the character's type, and CloneForTick copies an
 * item for another tick. Drawing pushes the item's transform on the rendering context, adds render
 * entries that capture the context's state at that moment, and pops in reverse order, so an entry
 * must be added between the push and the pop. Items and their optional matrices, colour transforms
 * and extras come from the general pool; an absent block stands for identity or zero, and
 * allocations may yield null.
 */
#include "packages/mox/player/MoxRenderItem.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxRenderList.h"
#include "packages/mox/player/MoxRenderTree.h"
#include "packages/mox/player/MoxRenderable.h"
#include "packages/mox/player/MoxRenderingContext.h"
#include "packages/mox/script/DogmaAllocator.h"

#include <cstring>
#include <new>

// Compared with an item's creation tick to decide whether SetCharacter may still change it.
uint32_t gnCurrUpdateTick = 0;

namespace {

int32_t snLiveItems = 0;
// Characters given to clones of script-made sprites and text fields in place of the source's own.
MoxCharacter* spScriptSprite = nullptr;
MoxCharacter* spScriptText = nullptr;
MoxTextFieldHooks sTextHooks = {};

// Returns null when there is no pool or no memory, so callers have to cope with a missing block.
template <typename T>
T* NewPod(const T& value)
{
    if (!gpMoxGeneralPool)
        return nullptr;
    void* block = gpMoxGeneralPool->Alloc(uint32_t(sizeof(T)));
    return block ? new (block) T(value) : nullptr;
}

template <typename T>
void FreePod(T*& p)
{
    if (p && gpMoxGeneralPool) {
        p->~T();
        // The pool is told the block's size, which must be the size NewPod asked for.
        gpMoxGeneralPool->Free(p, uint32_t(sizeof(T)));
    }
    p = nullptr;
}

// Three floats in a fixed order: Z, X rotation and Y rotation, as the setters index them. They
// start at zero.
float* NewExtras()
{
    if (!gpMoxGeneralPool)
        return nullptr;
    auto* extras = static_cast<float*>(gpMoxGeneralPool->Alloc(3 * sizeof(float)));
    if (extras)
        extras[0] = extras[1] = extras[2] = 0.0f;
    return extras;
}

void FreeExtras(float*& extras)
{
    if (extras && gpMoxGeneralPool)
        gpMoxGeneralPool->Free(extras, 3 * sizeof(float));
    extras = nullptr;
}

// Copies the context's current state into the entry, so later pushes and pops do not affect what
// was recorded.
void AddEntry(MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel, MoxRenderItem* item,
              MoxRenderable* renderable, MoxRenderable* second)
{
    MoxDrawState draw;
    context.GetCurrentState(draw.state);
    draw.nLevel = MoxGetCurrentRenderLevel();
    draw.nMaskLevel = maskLevel;
    draw.nMaskPass = maskPass;
    AddRenderEntry(draw, item, renderable, second);
}

} // namespace

// The pointers are kept without a reference, so both characters must stay alive until they are
// replaced here.
void MoxSetScriptMadeCharacters(MoxCharacter* sprite, MoxCharacter* text)
{
    spScriptSprite = sprite;
    spScriptText = text;
}

// The table is copied, so the caller's need not outlive the call. Null clears the hooks, and the
// text code then skips those steps.
void MoxSetTextFieldHooks(const MoxTextFieldHooks* hooks) { sTextHooks = hooks ? *hooks : MoxTextFieldHooks{}; }

// Only a shape adds an entry. Static text and morph items draw by calling this on their glyph or
// shape characters; other types are reported, except type 11, which draws nothing.
void MoxCharacter::Render(MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel, MoxRenderItem* item)
{
    if (eType == MoxCharacterType_Shape) {
        AddEntry(context, maskPass, maskLevel, item, shape.pRenderUnit, nullptr);
        return;
    }
    if (eType == MoxCharacterType_11)
        return;
    MoxReportAssert("NOT_REACHED", __FILE__, __LINE__);
}

// `bounds` is input as well as result: it is extended by the character's own rectangle under
// `matrix`, so the caller can gather several characters into one box. It stays unchanged for type
// 11 and for types without bounds here.
void MoxCharacter::GetBounds(MoxBounds& bounds, const MoxMatrix2x3* matrix) const
{
    const MoxBounds* own = nullptr;
    if (eType == MoxCharacterType_Shape)
        own = &shape.bounds;
    else if (eType == MoxCharacterType_StaticText)
        own = &staticText.bounds;
    else if (eType == MoxCharacterType_11)
        return;
    if (!own) {
        MoxReportAssert("NOT_REACHED", __FILE__, __LINE__);
        return;
    }
    MoxRect r{bounds.xMin, bounds.yMin, bounds.xMax, bounds.yMax};
    ExtendBoundsByRect(MoxRect{own->xMin, own->yMin, own->xMax, own->yMax}, matrix, r);
    bounds = MoxBounds{r.xMin, r.yMin, r.xMax, r.yMax};
}

// ---- base ----

void* MoxRenderItem::operator new(size_t size) noexcept
{
    // Without a pool this gives null, and because the operator is noexcept the new-expression then
    // gives null too; the clone methods test for that.
    return gpMoxGeneralPool ? gpMoxGeneralPool->Alloc(uint32_t(size)) : nullptr;
}

void MoxRenderItem::operator delete(void* block, size_t size)
{
    if (block && gpMoxGeneralPool)
        gpMoxGeneralPool->Free(block, uint32_t(size));
}

// A new item starts visible, with its kind packed into the flag word, and holds a reference to its
// character.
MoxRenderItem::MoxRenderItem(MoxCharacter* character, uint32_t kind, uint32_t tick)
    : mpCharacter(character), mnFlags(kVisible | ((kind << kKindShift) & kKindMask)), mnCreatedOnTick(tick)
{
    if (mpCharacter)
        mpCharacter->AddRef();
    ++snLiveItems;
}

// Gives back the references to the character and mask as well as every optional block.
MoxRenderItem::~MoxRenderItem()
{
    if (mpCharacter)
        mpCharacter->Release();
    mpCharacter = nullptr;
    if (mpMask)
        mpMask->Release();
    mpMask = nullptr;
    FreePod(mpMatrix);
    FreePod(mpMaskMatrix);
    FreePod(mpColourTransform);
    FreeExtras(mpExtras);
    --snLiveItems;
}

int32_t MoxRenderItem::GetLiveCount() { return snLiveItems; }

// Sprites, loaded movies and buttons share one class and differ only in kind. No character means a
// level; a type that cannot be placed is reported and gives null.
MoxRenderItem* MoxRenderItem::Make(MoxCharacter* character, uint32_t tick)
{
    if (!character)
        return new MoxRenderItemLevel(tick);
    switch (character->eType) {
    case MoxCharacterType_Sprite:
        return new MoxRenderItemSprite(character, kMoxItemSprite, tick);
    case MoxCharacterType_Animation:
        return new MoxRenderItemSprite(character, kMoxItemMovie, tick);
    case MoxCharacterType_Button:
        return new MoxRenderItemSprite(character, kMoxItemButton, tick);
    case MoxCharacterType_DynamicText:
        return new MoxRenderItemDynamicText(character, tick);
    case MoxCharacterType_StaticText:
        return new MoxRenderItemStaticText(character, tick);
    case MoxCharacterType_Morph:
        return new MoxRenderItemMorph(character, tick);
    case MoxCharacterType_Shape:
        return new MoxRenderItemShape(character, tick);
    default:
        MoxReportAssert("NOT_REACHED", __FILE__, __LINE__);
        return nullptr;
    }
}

void MoxRenderItem::AddRef() { ++mnRef; }

void MoxRenderItem::Release()
{
    if (--mnRef <= 0)
        delete this;
}

// An item marked for deletion must not be copied into another tick, so it is reported and null is
// returned.
MoxRenderItem* MoxRenderItem::CloneForTick(uint32_t tick) const
{
    if (IsDeletionMarked()) {
        MOX_ASSERT(false, "!mbIsDeletionMark");
        return nullptr;
    }
    return Clone(tick);
}

MoxRenderItem* MoxRenderItem::Clone(uint32_t) const { return nullptr; }

// Copies the matrix, colour transform, extras and the made-by-script flag. Mask, clip depth and
// visibility are not copied, so a clone starts visible, as the constructor left it.
void MoxRenderItem::CopyCloneBase(const MoxRenderItem& source)
{
    if (source.mpMatrix)
        mpMatrix = NewPod(*source.mpMatrix);
    if (source.mpColourTransform)
        mpColourTransform = NewPod(*source.mpColourTransform);
    if (source.mpExtras && (mpExtras = NewExtras()) != nullptr)
        std::memcpy(mpExtras, source.mpExtras, 3 * sizeof(float));
    mnFlags = (mnFlags & ~kMadeByScript) | (source.mnFlags & kMadeByScript);
}

// Reached only for items without children; the sprite classes override this and the two methods
// like it.
void MoxRenderItem::BeginChildren(MoxRenderingContext&, int32_t, int32_t)
{
    MOX_ASSERT(false, "false && \"Attempting to render children of an object with none!\"");
}

void MoxRenderItem::BeginMask(MoxRenderingContext&)
{
    MOX_ASSERT(false, "false && \"Attempting to render children of an object with none!\"");
}

void MoxRenderItem::EndChildren(MoxRenderingContext&, int32_t, int32_t)
{
    MOX_ASSERT(false, "false && \"Attempting to render children of an object with none!\"");
}

// Does nothing by default; shapes, text, morphs and custom controls override it.
void MoxRenderItem::Draw(MoxRenderingContext&, int32_t, int32_t, MoxCIH*) {}

void MoxRenderItem::PrepareDraw() {}

// Brings this existing item in line with `other`: matrix, colour transform, clip depth and
// visibility. Extras, mask and the other flags stay as they are.
void MoxRenderItem::CopyState(const MoxRenderItem& other)
{
    // A block already present is overwritten, or reset to identity when `other` has none, but
    // never freed, so a pointer from GetMatrixForWrite stays good.
    if (other.mpMatrix) {
        if (mpMatrix)
            *mpMatrix = *other.mpMatrix;
        else
            mpMatrix = NewPod(*other.mpMatrix);
    } else if (mpMatrix) {
        *mpMatrix = *MoxIdentityMatrix();
    }
    if (other.mpColourTransform) {
        if (mpColourTransform)
            *mpColourTransform = *other.mpColourTransform;
        else
            mpColourTransform = NewPod(*other.mpColourTransform);
    } else if (mpColourTransform) {
        *mpColourTransform = MoxColourTransform::Identity();
    }
    mnClipDepth = other.mnClipDepth;
    mnFlags = (mnFlags & ~kVisible) | (other.mnFlags & kVisible);
}

// Reading falls back to the shared identity matrix and so never allocates.
const MoxMatrix2x3* MoxRenderItem::GetMatrix() const { return mpMatrix ? mpMatrix : MoxIdentityMatrix(); }

// The matrix is created as identity on the first write. The result is null when that allocation
// fails.
MoxMatrix2x3* MoxRenderItem::GetMatrixForWrite()
{
    if (!mpMatrix)
        mpMatrix = NewPod(*MoxIdentityMatrix());
    return mpMatrix;
}

const MoxColourTransform* MoxRenderItem::GetColourTransform() const
{
    return mpColourTransform ? mpColourTransform : MoxIdentityColourTransform();
}

// Works like GetMatrixForWrite, including the null result when allocation fails.
MoxColourTransform* MoxRenderItem::GetColourTransformForWrite()
{
    if (!mpColourTransform)
        mpColourTransform = NewPod(MoxColourTransform::Identity());
    return mpColourTransform;
}

// Creates the extras on first use. If that fails the value is dropped, and the item has no extras
// as before.
void MoxRenderItem::SetZ(float v)
{
    if (!mpExtras)
        mpExtras = NewExtras();
    if (mpExtras)
        mpExtras[0] = v;
}

void MoxRenderItem::SetXRotation(float v)
{
    if (!mpExtras)
        mpExtras = NewExtras();
    if (mpExtras)
        mpExtras[1] = v;
}

void MoxRenderItem::SetYRotation(float v)
{
    if (!mpExtras)
        mpExtras = NewExtras();
    if (mpExtras)
        mpExtras[2] = v;
}

void MoxRenderItem::SetCharacter(MoxCharacter* character)
{
    // An item made on an earlier tick keeps its character; the attempt is reported and ignored.
    if (gnCurrUpdateTick != mnCreatedOnTick) {
        MOX_ASSERT(false, "gnCurrUpdateTick == mnCreatedOnTick");
        return;
    }
    if (character == mpCharacter)
        return;
    // The new character is counted before the old one is released, in case the old one's release
    // also lets go of the new one.
    if (character)
        character->AddRef();
    if (mpCharacter)
        mpCharacter->Release();
    mpCharacter = character;
}

void MoxRenderItem::SetMaskMatrix(bool on, const MoxMatrix2x3* matrix)
{
    // The caller may pass the item's own matrix: nothing happens if the flag already agrees, and
    // the copy onto itself is skipped further down.
    if (HasMaskMatrix() == on && matrix == mpMaskMatrix)
        return;
    if (on && matrix) {
        if (!mpMaskMatrix)
            mpMaskMatrix = NewPod(*matrix);
        else if (matrix != mpMaskMatrix)
            *mpMaskMatrix = *matrix;
    } else {
        FreePod(mpMaskMatrix);
    }
    mnFlags = on ? (mnFlags | kHasMaskMatrix) : (mnFlags & ~kHasMaskMatrix);
}

// Marking also lets go of the mask, so an item waiting for deletion keeps no other item alive.
// Clearing the mark does not bring the mask back.
void MoxRenderItem::SetDeletionMark(bool on)
{
    mnFlags = on ? (mnFlags | kDeletionMark) : (mnFlags & ~kDeletionMark);
    if (on && mpMask) {
        MoxRenderItem* mask = mpMask;
        // The field is cleared before the release, which may destroy the mask.
        mpMask = nullptr;
        mask->Release();
    }
}

void MoxRenderItem::CheckMaskInvariant() const
{
    MOX_ASSERT(!(mnFlags & kHasMask) || mpMask,
               "(mbHasMask == 0 || (mbHasMask == 1 && mpMask != NULL)) && \"How can I say I have a mask, but not really have one?\"");
}

// Replaces the mask reference only and leaves the has-mask flag as it is; SetHasMask changes both
// together.
void MoxRenderItem::SetMask(MoxRenderItem* mask)
{
    // A mask marked for deletion counts as no mask.
    if (mask && mask->IsDeletionMarked())
        mask = nullptr;
    // An item holding a reference to itself would never reach a count of zero.
    if (mask == this) {
        MOX_ASSERT(false, "pNew != this");
        return;
    }
    if (mask != mpMask) {
        if (mask)
            mask->AddRef();
        MoxRenderItem* old = mpMask;
        mpMask = mask;
        if (old)
            old->Release();
    }
    CheckMaskInvariant();
}

// Sets the flag and the mask in one step. A newly attached mask takes over this item's hidden
// state; a mask already attached is left as it is.
void MoxRenderItem::SetHasMask(bool on, MoxRenderItem* mask)
{
    mnFlags = on ? (mnFlags | kHasMask) : (mnFlags & ~kHasMask);
    if (mask == this) {
        MOX_ASSERT(false, "pNew != this");
        // A request to mask the item with itself is reported and keeps the current mask.
        mask = mpMask;
    }
    if (mask != mpMask) {
        if (mask) {
            mask->AddRef();
            mask->mnFlags &= ~kHiddenBecauseInvisible;
            // The mask of an item that is invisible or hidden is hidden as well; otherwise its
            // hidden flags are cleared so that it can be drawn.
            if (!IsVisible() || IsHidden())
                mask->mnFlags |= kHidden;
            else
                mask->mnFlags &= ~(kHidden | kHiddenByTree);
        }
        MoxRenderItem* old = mpMask;
        mpMask = mask;
        if (old)
            old->Release();
    }
    // Asking for a mask without giving one ends with the flag clear, because the flag may only be
    // set while a mask is held.
    if (!mpMask)
        mnFlags &= ~kHasMask;
    CheckMaskInvariant();
}

// Hiding an item that was not yet hidden records invisibility as the cause, and showing it again
// takes that record away. An item already hidden when it turns invisible keeps its hidden flags
// and gets no such record.
void MoxRenderItem::SetVisible(bool on)
{
    if (IsVisible() == on)
        return;
    if (on) {
        mnFlags &= ~kHiddenBecauseInvisible;
    } else if (!IsHidden()) {
        mnFlags |= kHiddenBecauseInvisible;
        mnFlags &= ~(kHidden | kHiddenByTree);
    }
    mnFlags = on ? (mnFlags | kVisible) : (mnFlags & ~kVisible);
}

void MoxRenderItem::SetMadeByScript(bool on)
{
    mnFlags = on ? (mnFlags | kMadeByScript) : (mnFlags & ~kMadeByScript);
}

// ---- sprites, movie roots, buttons ----

void MoxRenderItemSprite::PushRenderFlags() const
{
    MOX_ASSERT(gMoxFuncs.pfnPushRenderFlags != nullptr,
               "gMoxFuncs.pfnPushRenderFlags != NULL && \"pfnPushRenderFlags callback not set\"");
    if (!mRenderFlags.IsEmpty() && gMoxFuncs.pfnPushRenderFlags)
        gMoxFuncs.pfnPushRenderFlags(mRenderFlags.CStr());
}

// Tests the flag string again on its own, so the string must not change between push and pop or
// the host's calls would no longer pair up.
void MoxRenderItemSprite::PopRenderFlags() const
{
    MOX_ASSERT(gMoxFuncs.pfnPopRenderFlags != nullptr,
               "gMoxFuncs.pfnPopRenderFlags != NULL && \"pfnPopRenderFlags callback not set\"");
    if (!mRenderFlags.IsEmpty() && gMoxFuncs.pfnPopRenderFlags)
        gMoxFuncs.pfnPopRenderFlags(mRenderFlags.CStr());
}

void MoxRenderItemSprite::BeginChildren(MoxRenderingContext& context, int32_t, int32_t)
{
    PushRenderFlags();
    context.PushItemTransform(this);
}

// Differs from BeginChildren in pushing the transform that the context uses for a mask.
void MoxRenderItemSprite::BeginMask(MoxRenderingContext& context)
{
    PushRenderFlags();
    context.PushMaskTransform(this);
}

// Undoes BeginChildren in reverse order: the transform first, then the host's flags.
void MoxRenderItemSprite::EndChildren(MoxRenderingContext& context, int32_t, int32_t)
{
    context.PopItemTransform(this);
    PopRenderFlags();
}

// The script character replaces the source's only for script-made items of the plain sprite kind;
// movies and buttons keep their own.
MoxRenderItem* MoxRenderItemSprite::Clone(uint32_t tick) const
{
    MoxCharacter* character = mpCharacter;
    if (IsMadeByScript() && GetKind() == kMoxItemSprite && spScriptSprite)
        character = spScriptSprite;
    auto* clone = new MoxRenderItemSprite(character, GetKind(), tick);
    if (clone) {
        clone->CopyCloneBase(*this);
        clone->mRenderFlags = mRenderFlags;
    }
    return clone;
}

// ---- custom controls ----

MoxRenderItemCustomControl::MoxRenderItemCustomControl(MoxCharacter* character, uint32_t tick)
    : MoxRenderItemSprite(character, kMoxItemCustomControl, tick), mpRenderable(new MoxRenderableCustomControl(nullptr))
{
}

// Releases the renderable that the constructor created or ReplaceRenderable installed.
MoxRenderItemCustomControl::~MoxRenderItemCustomControl()
{
    if (mpRenderable)
        mpRenderable->Release();
    mpRenderable = nullptr;
}

// Takes over the caller's reference to `renderable`, as none is added here, and releases the
// previous one.
void MoxRenderItemCustomControl::ReplaceRenderable(MoxRenderableCustomControl* renderable)
{
    MoxRenderableCustomControl* old = mpRenderable;
    mpRenderable = renderable;
    if (old)
        old->Release();
}

MoxRenderItemCustomControl* MoxRenderItemCustomControl::MakeFromSprite(const MoxRenderItemSprite& sprite, uint32_t tick)
{
    auto* item = new MoxRenderItemCustomControl(sprite.GetCharacter(), tick);
    if (item) {
        // CopyState rather than CopyCloneBase, so the clip depth and visibility of the sprite
        // carry over to the control that takes its place.
        item->CopyState(sprite);
        item->mRenderFlags = sprite.RenderFlags();
    }
    return item;
}

// The constructor gives the clone a renderable of its own; the copied parameters supply its names
// when it is drawn.
MoxRenderItem* MoxRenderItemCustomControl::Clone(uint32_t tick) const
{
    auto* clone = new MoxRenderItemCustomControl(mpCharacter, tick);
    if (clone) {
        clone->CopyCloneBase(*this);
        clone->mRenderFlags = mRenderFlags;
        for (int i = 0; i < 3; ++i)
            clone->maParameters[i] = maParameters[i];
    }
    return clone;
}

// Only the flags are pushed here, with no transform, because Draw pushes the transforms itself.
void MoxRenderItemCustomControl::BeginChildren(MoxRenderingContext&, int32_t, int32_t) { PushRenderFlags(); }
void MoxRenderItemCustomControl::BeginMask(MoxRenderingContext&) { PushRenderFlags(); }
void MoxRenderItemCustomControl::EndChildren(MoxRenderingContext&, int32_t, int32_t) { PopRenderFlags(); }

void MoxRenderItemCustomControl::Draw(MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel, MoxCIH* instance)
{
    // The control's shape is the instance's first child.
    const MoxRenderTreeQueries& tree = MoxGetRenderTreeQueries();
    MoxCIH* child = instance ? tree.firstChild(instance) : nullptr;
    MoxRenderItem* childItem = child ? tree.item(child) : nullptr;
    MoxRenderable* shapeUnit = nullptr;
    // Only a shape child supplies a second renderable; for anything else the entry goes out
    // without one.
    if (childItem && childItem->GetCharacter() && childItem->GetCharacter()->eType == MoxCharacterType_Shape)
        shapeUnit = childItem->GetCharacter()->shape.pRenderUnit;
    // The control's transform goes first and the child's on top, so the entry captures both
    // combined.
    context.PushItemTransform(this);
    context.PushItemTransform(childItem);
    // With custom controls enabled, an empty first parameter leaves the renderable's names
    // untouched; with them disabled the names are set on every draw.
    if (mpRenderable && (!MoxGetInitParms().bCustomControls || !maParameters[0].IsEmpty()))
        mpRenderable->SetNames(maParameters[0].CStr(), maParameters[1].CStr(), maParameters[2].CStr());
    AddEntry(context, maskPass, maskLevel, this, mpRenderable, shapeUnit);
    context.PopItemTransform(childItem);
    context.PopItemTransform(this);
}

// ---- dynamic text ----

MoxRenderItemDynamicText::MoxRenderItemDynamicText(MoxCharacter* character, uint32_t tick)
    : MoxRenderItem(character, kMoxItemDynamicText, tick)
{
    // Without a dynamic-text character the text state keeps its defaults.
    if (!character || character->eType != MoxCharacterType_DynamicText)
        return;
    const MoxCharacter::DynamicText& t = character->text;
    mState.nTextColour = t.nColour;
    // The low 24 bits are all set and the low four bits of the alignment go to bits 25 to 28, so
    // an alignment of 2 gives 0x4FFFFFF.
    mState.nBorderWord = 0xFFFFFFu | ((t.nAlign & 0xFu) << 25);
    // Bits 26 and 27 are set in either case and bit 25 only when text input is enabled: 0xE000000
    // with input, 0xC000000 without.
    mState.nBackgroundWord = (gbMoxTextFieldInput ? 1u << 25 : 0u) | (3u << 26);
    mState.rect = MoxRect{t.bounds.xMin, t.bounds.yMin, t.bounds.xMax, t.bounds.yMax};
    mState.fFontHeight = t.fHeight;
    mState.nFontID = t.nFontID;
}

MoxRenderItemDynamicText::~MoxRenderItemDynamicText()
{
    // Going through SetTextFormat has the hook destroy the format this item owns.
    SetTextFormat(nullptr);
    if (mState.pTextRenderable)
        mState.pTextRenderable->Release();
    mState.pTextRenderable = nullptr;
}

MoxRenderItem* MoxRenderItemDynamicText::Clone(uint32_t tick) const
{
    MoxCharacter* character = mpCharacter;
    if (IsMadeByScript() && spScriptText)
        character = spScriptText;
    auto* clone = new MoxRenderItemDynamicText(character, tick);
    if (clone) {
        clone->CopyCloneBase(*this);
        MoxTextRenderState& s = clone->mState;
        // Copies the whole state, pointers included, so both owned pointers have to be replaced at
        // once or two items would release the same objects.
        s = mState;
        // With no renderable the clone counts as empty, so its next Draw asks the layout hook to
        // run.
        s.pTextRenderable = nullptr;
        s.pTextFormat = (mState.pTextFormat && sTextHooks.copyFormat) ? sTextHooks.copyFormat(mState.pTextFormat) : nullptr;
    }
    return clone;
}

// Strings are compared by address, and a renderable already made for this one is kept. Null leaves
// the item without any.
void MoxRenderItemDynamicText::SetTextRenderable(void* hostString)
{
    if (mState.pTextRenderable && mState.pTextRenderable->GetString() == hostString)
        return;
    if (mState.pTextRenderable)
        mState.pTextRenderable->Release();
    mState.pTextRenderable = hostString ? new MoxRenderableString(hostString) : nullptr;
}

// The item owns the format from here on and destroys the one it held. Setting the same pointer
// again must return early, or the format would be destroyed while still in use.
void MoxRenderItemDynamicText::SetTextFormat(MoxTextFormat* format)
{
    if (mState.pTextFormat == format)
        return;
    if (mState.pTextFormat && sTextHooks.destroyFormat)
        sTextHooks.destroyFormat(mState.pTextFormat);
    mState.pTextFormat = format;
}

void MoxRenderItemDynamicText::Draw(MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel, MoxCIH* instance)
{
    auto isEmpty = [this] {
        return !mState.pTextRenderable || mState.pTextRenderable->GetString() == MoxGetEmptyTextString();
    };
    // Layout runs when there is no text yet or bit 0 of the layout flags is clear. It may fill in
    // the renderable, so emptiness is tested again afterwards.
    if ((isEmpty() || !(mState.nLayoutFlags & 1u)) && sTextHooks.layout)
        sTextHooks.layout(instance);
    if (isEmpty())
        return;
    context.PushItemTransform(this);
    AddEntry(context, maskPass, maskLevel, this, mState.pTextRenderable, nullptr);
    context.PopItemTransform(this);
}

// ---- static text ----

MoxRenderItem* MoxRenderItemStaticText::Clone(uint32_t tick) const
{
    auto* clone = new MoxRenderItemStaticText(mpCharacter, tick);
    if (clone)
        clone->CopyCloneBase(*this);
    return clone;
}

// Draws each record's glyphs as separate entries under three nested transforms: the item's, the
// text's own matrix and one for the glyph. Each record's colour transform applies to its glyphs
// only.
void MoxRenderItemStaticText::Draw(MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel, MoxCIH*)
{
    if (!mpCharacter || mpCharacter->eType != MoxCharacterType_StaticText)
        return;
    const MoxCharacter::StaticText& text = mpCharacter->staticText;
    // Read once, so that the direct push and pop around a glyph agree for the whole draw.
    const bool direct = MoxOptIsEnabled(MOX_OPT_TRANSFORMSTACK);
    context.PushItemTransform(this);
    context.PushMatrix();
    float T[16];
    MoxMatrix::From2x3(T, text.matrix);
    context.MultiplyMatrix(T);
    float penX = 0.0f;
    // Far outside any real position, so the first record starts with the pen at zero.
    float lastX = -100000000.0f, lastY = -100000000.0f;
    float scale = 1.0f;
    for (uint32_t r = 0; r < text.nRecords; ++r) {
        const MoxStaticTextRecord& record = text.pRecords[r];
        const MoxColourTransform colour(record.colourTransform);
        context.PushCXForm();
        context.MultiplyCXForm(&colour);
        MoxCharacter* font = mpCharacter->pImage ? mpCharacter->pImage->GetCharacter(record.nFontID) : nullptr;
        const bool isFont = font && font->eType == MoxCharacterType_Font;
        MOX_ASSERT(isFont, "pFont->eType == MoxCharacterType_Font");
        MOX_ASSERT(!isFont || font->font.apGlyphs, "pFont->font.apGlyphs");
        // A record at the same position as the one before continues where its glyphs ended; a new
        // position starts the pen again.
        if (record.x != lastX || record.y != lastY)
            penX = 0.0f;
        lastX = record.x;
        lastY = record.y;
        scale = record.fGlyphScale;
        for (uint32_t g = 0; g < record.nGlyphs; ++g) {
            // Glyph data comes in pairs: an index into the font, then the advance.
            const int16_t index = record.pGlyphs[2 * g];
            const int16_t advance = record.pGlyphs[2 * g + 1];
            // The pen moves the glyph sideways only: with record.x at 10 and the pen at 12, the
            // glyph is drawn at x 22.
            const MoxMatrix2x3 glyphMatrix = {scale, 0.0f, 0.0f, scale, record.x + penX, record.y};
            const bool inRange = isFont && font->font.apGlyphs && index >= 0 && uint32_t(index) < font->font.nGlyphs;
            MOX_ASSERT(inRange, "pGlyphEntry->nIndex < pFont->font.nGlyphs");
            // A glyph the font does not have is left out, but its advance below still counts, so
            // the following glyphs keep their places.
            if (inRange) {
                if (direct)
                    PushTransformDirect(&glyphMatrix, &colour);
                context.PushMatrix();
                float G[16];
                MoxMatrix::From2x3(G, glyphMatrix);
                context.MultiplyMatrix(G);
                if (MoxCharacter* drawn = font->font.apGlyphs[index])
                    drawn->Render(context, maskPass, maskLevel, this);
                context.PopMatrix();
                if (direct)
                    MoxTransformStack::Pop();
            }
            // Advances are stored in twentieths of a unit, so 240 moves the pen by 12.
            penX += float(advance) / 20.0f;
        }
        context.PopCXForm();
    }
    context.PopMatrix();
    context.PopItemTransform(this);
}

// ---- morphs ----

MoxRenderItem* MoxRenderItemMorph::Clone(uint32_t tick) const
{
    auto* clone = new MoxRenderItemMorph(mpCharacter, tick);
    if (clone) {
        clone->CopyCloneBase(*this);
        clone->fRatio = fRatio;
    }
    return clone;
}

// Draws the start and end shapes on top of each other, weighting each through channel 0 of the
// colour multiplier. At a ratio of 0.25 the start shape gets 191.25 and the end shape 63.75.
void MoxRenderItemMorph::Draw(MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel, MoxCIH*)
{
    if (!mpCharacter || mpCharacter->eType != MoxCharacterType_Morph)
        return;
    context.PushCXForm();
    context.CXForm().mMultiply.SetChannel(0, 255.0f - fRatio * 255.0f);
    // The colour transform was changed in place, so the host is given the new value before the
    // shape is drawn.
    if (gMoxFuncs.pfnSetColourTransform)
        gMoxFuncs.pfnSetColourTransform(&context.CXForm());
    if (MoxCharacter* drawn = mpCharacter->morph.pStart)
        drawn->Render(context, maskPass, maskLevel, this);
    // Overwrites the start shape's weight; the push above is undone only once both shapes are
    // drawn.
    context.CXForm().mMultiply.SetChannel(0, fRatio * 255.0f);
    if (gMoxFuncs.pfnSetColourTransform)
        gMoxFuncs.pfnSetColourTransform(&context.CXForm());
    if (MoxCharacter* drawn = mpCharacter->morph.pEnd)
        drawn->Render(context, maskPass, maskLevel, this);
    context.PopCXForm();
}

// ---- shapes and levels ----

MoxRenderItem* MoxRenderItemShape::Clone(uint32_t tick) const
{
    auto* clone = new MoxRenderItemShape(mpCharacter, tick);
    if (clone)
        clone->CopyCloneBase(*this);
    return clone;
}

void MoxRenderItemShape::Draw(MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel, MoxCIH*)
{
    // Pushed before Render, because the entry takes its transform from the context at that moment.
    context.PushItemTransform(this);
    if (MoxCharacter* drawn = mpCharacter)
        drawn->Render(context, maskPass, maskLevel, this);
    context.PopItemTransform(this);
}

void MoxRenderItemShape::PrepareDraw()
{
    if (mpCharacter)
        mpCharacter->PrepareDraw();
}

// A level has no character, so only the common state is copied.
MoxRenderItem* MoxRenderItemLevel::Clone(uint32_t tick) const
{
    auto* clone = new MoxRenderItemLevel(tick);
    if (clone)
        clone->CopyCloneBase(*this);
    return clone;
}
