/*
 * Base behaviour of the objects placed on the display list: each instance holds a reference to a
 * render item and may own a native hash of script values. Property calls are forwarded to the
 * item, with neutral results when it is missing, and the typed getters check the kind before
 * casting. An instance is built from its character, may take over the state of another, has
 * ReleaseRenderItemAndHash called on it and is then destroyed. The later parts set up the concrete
 * instance classes, choose one by character type and keep a dynamic text in step with its bound
 * variable.
 */
#include "packages/mox/player/MoxCharacterInst.h"

#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/player/MoxRenderTree.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxActionVariables.h"
#include "packages/mox/script/MoxInstanceType.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxStringValue.h"

namespace {

// Null when there is no current target, so both users of it need a path without a tree.
MoxBCRenderTree* CurrentRenderTree()
{
    MoxTarget* target = MoxGetCurrentTarget();
    return target ? target->pRenderTree : nullptr;
}

// The values held for the collector are dropped before the table itself is deleted. The caller's
// pointer is cleared, which makes a second call harmless.
void DestroyHash(MoxNativeHash*& hash)
{
    if (!hash)
        return;
    hash->DestroyGCPointers();
    delete hash;
    hash = nullptr;
}

// Handed out by the const getters when there is no render item, so their callers can read through
// the pointer without a null test.
const MoxMatrix2x3 kIdentityMatrix{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
const MoxColourTransform kIdentityColour{};

} // namespace

// ---------------------------------------------------------------------------------------------
// Base

void* MoxCharacterInst::operator new(size_t size) noexcept { return MoxNonGCAllocSized(uint32_t(size)); }

// Matches the class's operator new: the block came from MoxNonGCAllocSized and has to go back
// through the same allocator.
void MoxCharacterInst::operator delete(void* block, size_t) { MoxNonGCFreeSized(block); }

// Without a current render tree the instance is still built but has no item. A null character
// makes it a level; otherwise the type is the low six bits of the character's type.
MoxCharacterInst::MoxCharacterInst(MoxCharacter* character)
{
    if (MoxBCRenderTree* tree = CurrentRenderTree())
        mpRenderItem = tree->Manager_CreateItem(character, gnCurrUpdateTick);
    mnType = character ? int32_t(character->eType & 0x3F) : kLevel;
    // The instance's own reference, given back in the destructor or when SetRenderItem swaps the
    // item.
    if (mpRenderItem)
        mpRenderItem->AddRef();
}

MoxCharacterInst::~MoxCharacterInst()
{
    // The handle destroys the hash first (ReleaseRenderItemAndHash); one left here is reported
    // and destroyed all the same so that its values are not leaked.
    MOX_ASSERT(mpNativeHash == nullptr, "mpNativeHash == NULL");
    DestroyHash(mpNativeHash);
    if (mpRenderItem) {
        mpRenderItem->Release();
        mpRenderItem = nullptr;
    }
}

// The assertion only reports; null is still returned, so callers test the result before using the
// item.
MoxRenderItem* MoxCharacterInst::GetRenderItemChecked() const
{
    MOX_ASSERT(mpRenderItem != nullptr, "mpRenderItem");
    return mpRenderItem;
}

// Expects an item to be present already. The new item is referenced and stored before the old one
// is let go, so the member does not point at a released item. A null argument leaves the instance
// without an item.
void MoxCharacterInst::SetRenderItem(MoxRenderItem* item)
{
    MOX_ASSERT(mpRenderItem != nullptr, "mpRenderItem");
    if (item == mpRenderItem)
        return;
    if (item)
        item->AddRef();
    MoxRenderItem* old = mpRenderItem;
    mpRenderItem = item;
    if (old) {
        // Detached from this instance: it no longer masks through or is masked by our links.
        old->SetHasMask(false, nullptr);
        old->Release();
    }
}

MoxCharacter* MoxCharacterInst::GetCharacter() const
{
    return mpRenderItem ? mpRenderItem->GetCharacter() : nullptr;
}

// The caller works out ok for its own type, and the cast relies on that test alone. A wrong kind
// is reported and gives null whatever checked says; checked only adds a report for a missing item.
// Null can therefore come back even when the kind is right.
template <typename T>
static T* TypedItem(MoxRenderItem* item, bool ok, const char* text, bool checked)
{
    if (checked)
        MOX_ASSERT(item != nullptr, "mpRenderItem");
    if (!ok) {
        MoxReportAssert(text, __FILE__, __LINE__);
        return nullptr;
    }
    return static_cast<T*>(item);
}

// Sprites and animations share one item class, so either is accepted here, while GetAnimationItem
// takes animations only.
MoxRenderItemSprite* MoxCharacterInst::GetSpriteItem(bool checked) const
{
    return TypedItem<MoxRenderItemSprite>(mpRenderItem, IsSpriteInst() || IsAnimationInst(),
                                          "IsSpriteInst() || IsAnimationInst()", checked);
}
MoxRenderItemDynamicText* MoxCharacterInst::GetDynamicTextItem(bool checked) const
{
    return TypedItem<MoxRenderItemDynamicText>(mpRenderItem, IsDynamicTextInst(), "IsDynamicTextInst()", checked);
}
MoxRenderItemStaticText* MoxCharacterInst::GetStaticTextItem(bool checked) const
{
    return TypedItem<MoxRenderItemStaticText>(mpRenderItem, IsStaticTextInst(), "IsStaticTextInst()", checked);
}
MoxRenderItemMorph* MoxCharacterInst::GetMorphItem(bool checked) const
{
    return TypedItem<MoxRenderItemMorph>(mpRenderItem, IsMorphInst(), "IsMorphInst()", checked);
}
// A button is also drawn through a sprite item, hence the return type.
MoxRenderItemSprite* MoxCharacterInst::GetButtonItem(bool checked) const
{
    return TypedItem<MoxRenderItemSprite>(mpRenderItem, IsButtonInst(), "IsButtonInst()", checked);
}
MoxRenderItemSprite* MoxCharacterInst::GetAnimationItem(bool checked) const
{
    return TypedItem<MoxRenderItemSprite>(mpRenderItem, IsAnimationInst(), "IsAnimationInst()", checked);
}
MoxRenderItemShape* MoxCharacterInst::GetShapeItem(bool checked) const
{
    return TypedItem<MoxRenderItemShape>(mpRenderItem, IsShapeInst(), "IsShapeInst()", checked);
}
MoxRenderItemCustomControl* MoxCharacterInst::GetCustomControlItem(bool checked) const
{
    // The custom-control binding changes the item's kind, not the instance's type.
    const bool ok = mpRenderItem && mpRenderItem->GetKind() == kMoxItemCustomControl;
    return TypedItem<MoxRenderItemCustomControl>(mpRenderItem, ok, "IsCustomControlInst()", checked);
}

// Needs an item on both sides; if either is missing, nothing is copied and the assertion reports
// it.
void MoxCharacterInst::CopyRenderState(const MoxCharacterInst& other)
{
    if (mpRenderItem && other.mpRenderItem)
        mpRenderItem->CopyState(*other.mpRenderItem);
    else
        MOX_ASSERT(false, "mpRenderItem");
}

void MoxCharacterInst::TakeStateFrom(MoxCharacterInst& other)
{
    CopyRenderState(other);
    SetDepth(other.GetDepth());
    // The hash is moved, not shared: clearing the source's pointer leaves one owner to destroy it.
    // When the source has no hash, this instance keeps its own.
    if (other.mpNativeHash) {
        DestroyHash(mpNativeHash);
        mpNativeHash = other.mpNativeHash;
        other.mpNativeHash = nullptr;
    }
}

// First half of the teardown. The item is only marked as deleted, and the reference stays until
// the destructor runs; the hash goes now, which is what the destructor's assertion expects.
void MoxCharacterInst::ReleaseRenderItemAndHash()
{
    if (mpRenderItem) {
        // The tree is told when there is one; without it the mark is set on the item directly.
        if (MoxBCRenderTree* tree = CurrentRenderTree())
            tree->Manager_MarkDeleted(mpRenderItem);
        else
            mpRenderItem->SetDeletionMark(true);
    }
    DestroyHash(mpNativeHash);
}

// ---------------------------------------------------------------------------------------------
// Forwarders

const MoxMatrix2x3* MoxCharacterInst::GetMatrix() const
{
    return GetRenderItemChecked() ? mpRenderItem->GetMatrix() : &kIdentityMatrix;
}
MoxMatrix2x3* MoxCharacterInst::GetMatrixForWrite()
{
    // Unlike the const getter, this gives null when the item is missing, because the shared
    // identity matrix must not be written to. Callers have to test the result.
    return GetRenderItemChecked() ? mpRenderItem->GetMatrixForWrite() : nullptr;
}
const MoxColourTransform* MoxCharacterInst::GetColourTransform() const
{
    return GetRenderItemChecked() ? mpRenderItem->GetColourTransform() : &kIdentityColour;
}
MoxColourTransform* MoxCharacterInst::GetColourTransformForWrite()
{
    return GetRenderItemChecked() ? mpRenderItem->GetColourTransformForWrite() : nullptr;
}
float MoxCharacterInst::GetZ() const { return GetRenderItemChecked() ? mpRenderItem->GetZ() : 0.0f; }
void MoxCharacterInst::SetZ(float v)
{
    if (GetRenderItemChecked())
        mpRenderItem->SetZ(v);
}
float MoxCharacterInst::GetXRotation() const { return GetRenderItemChecked() ? mpRenderItem->GetXRotation() : 0.0f; }
void MoxCharacterInst::SetXRotation(float v)
{
    if (GetRenderItemChecked())
        mpRenderItem->SetXRotation(v);
}
float MoxCharacterInst::GetYRotation() const { return GetRenderItemChecked() ? mpRenderItem->GetYRotation() : 0.0f; }
void MoxCharacterInst::SetYRotation(float v)
{
    if (GetRenderItemChecked())
        mpRenderItem->SetYRotation(v);
}
// -1 is the answer for a missing item, as it is for the clip depth.
int16_t MoxCharacterInst::GetDepth() const { return GetRenderItemChecked() ? mpRenderItem->GetDepth() : int16_t(-1); }
void MoxCharacterInst::SetDepth(int16_t depth)
{
    if (GetRenderItemChecked())
        mpRenderItem->SetDepth(depth);
}
int16_t MoxCharacterInst::GetClipDepth() const
{
    return GetRenderItemChecked() ? mpRenderItem->GetClipDepth() : int16_t(-1);
}
void MoxCharacterInst::SetClipDepth(int16_t depth)
{
    if (GetRenderItemChecked())
        mpRenderItem->SetClipDepth(depth);
}
bool MoxCharacterInst::IsVisible() const { return GetRenderItemChecked() && mpRenderItem->IsVisible(); }
void MoxCharacterInst::SetVisible(bool on)
{
    if (GetRenderItemChecked())
        mpRenderItem->SetVisible(on);
}
bool MoxCharacterInst::HasMaskMatrix() const { return GetRenderItemChecked() && mpRenderItem->HasMaskMatrix(); }
void MoxCharacterInst::SetMaskMatrix(bool on, const MoxMatrix2x3* matrix)
{
    if (GetRenderItemChecked())
        mpRenderItem->SetMaskMatrix(on, matrix);
}
bool MoxCharacterInst::HasMask() const { return GetRenderItemChecked() && mpRenderItem->HasMask(); }
void MoxCharacterInst::SetHasMask(bool on, MoxRenderItem* mask)
{
    if (GetRenderItemChecked())
        mpRenderItem->SetHasMask(on, mask);
}
void MoxCharacterInst::SetCharacter(MoxCharacter* character)
{
    if (GetRenderItemChecked())
        mpRenderItem->SetCharacter(character);
}

bool MoxCharacterInst::IsMadeByScript() const
{
    // Dynamic texts pass this test along with sprites and animations. Other types are reported and
    // answered with false, without looking at the item.
    if (!IsSpriteInst() && !IsAnimationInst() && !IsDynamicTextInst()) {
        MoxReportAssert("IsSpriteInst() || IsAnimationInst()", __FILE__, __LINE__);
        return false;
    }
    return GetRenderItemChecked() && mpRenderItem->IsMadeByScript();
}
void MoxCharacterInst::SetMadeByScript(bool on)
{
    if (!IsSpriteInst() && !IsAnimationInst() && !IsDynamicTextInst()) {
        MoxReportAssert("IsSpriteInst() || IsAnimationInst()", __FILE__, __LINE__);
        return;
    }
    if (GetRenderItemChecked())
        mpRenderItem->SetMadeByScript(on);
}

// ---------------------------------------------------------------------------------------------
// Dynamic-text forwarders

MoxTextRenderState* MoxCharacterInst::GetTextState() const
{
    // The pointer leads into the render item, so it must not be kept past a SetRenderItem or the
    // release of the item. An instance that is not a dynamic text is reported and gives null,
    // which the forwarders below turn into neutral results.
    MoxRenderItemDynamicText* item = GetDynamicTextItem(true);
    return item ? &item->State() : nullptr;
}
const QvString* MoxCharacterInst::GetText() const
{
    MoxTextRenderState* s = GetTextState();
    return s ? &s->text : nullptr;
}
// Stores the text only. The layout flags and a bound variable are untouched, so a caller that
// wants a new layout has to clear bit 0x1 itself, and a later refresh may put the variable's value
// back.
void MoxCharacterInst::SetText(const QvString& text)
{
    if (MoxTextRenderState* s = GetTextState())
        s->text = text;
}
const QvString* MoxCharacterInst::GetVariableName() const
{
    MoxTextRenderState* s = GetTextState();
    return s ? &s->variableName : nullptr;
}
void MoxCharacterInst::SetVariableName(const QvString& name)
{
    if (MoxTextRenderState* s = GetTextState())
        s->variableName = name;
}
uint32_t MoxCharacterInst::GetTextColour() const
{
    MoxTextRenderState* s = GetTextState();
    return s ? s->nTextColour : 0;
}
void MoxCharacterInst::SetTextColour(uint32_t colour)
{
    if (MoxTextRenderState* s = GetTextState())
        s->nTextColour = colour;
}
uint32_t MoxCharacterInst::GetScroll() const
{
    // The item keeps the position as a signed word; both accessors convert it to and from
    // unsigned.
    MoxTextRenderState* s = GetTextState();
    return s ? uint32_t(s->nWord) : 0;
}
void MoxCharacterInst::SetScroll(uint32_t scroll)
{
    if (MoxTextRenderState* s = GetTextState())
        s->nWord = int32_t(scroll);
}
const MoxRect* MoxCharacterInst::GetTextRect() const
{
    MoxTextRenderState* s = GetTextState();
    return s ? &s->rect : nullptr;
}
void MoxCharacterInst::SetTextRect(const MoxRect& rect)
{
    if (MoxTextRenderState* s = GetTextState())
        s->rect = rect;
}
float MoxCharacterInst::GetFontHeight() const
{
    MoxTextRenderState* s = GetTextState();
    return s ? s->fFontHeight : 0.0f;
}
void MoxCharacterInst::SetFontHeight(float height)
{
    if (MoxTextRenderState* s = GetTextState())
        s->fFontHeight = height;
}
int32_t MoxCharacterInst::GetFont() const
{
    MoxTextRenderState* s = GetTextState();
    return s ? s->nFontID : -1;
}
MoxTextFormat* MoxCharacterInst::GetTextFormat() const
{
    MoxTextRenderState* s = GetTextState();
    return s ? s->pTextFormat : nullptr;
}
void MoxCharacterInst::SetTextFormat(MoxTextFormat* format)
{
    // Goes through the item instead of writing the state's pointer, as the item is the owner of
    // the format.
    if (MoxRenderItemDynamicText* item = GetDynamicTextItem(true))
        item->SetTextFormat(format);
}
uint32_t MoxCharacterInst::GetLayoutFlags() const
{
    MoxTextRenderState* s = GetTextState();
    return s ? s->nLayoutFlags : 0;
}
// Takes the bits to remove, not the value to keep: clearing 0x1 from 0x205 leaves 0x204.
void MoxCharacterInst::ClearLayoutFlags(uint32_t bits)
{
    if (MoxTextRenderState* s = GetTextState())
        s->nLayoutFlags &= ~bits;
}
void MoxCharacterInst::SetLayoutFlags(uint32_t bits)
{
    if (MoxTextRenderState* s = GetTextState())
        s->nLayoutFlags |= bits;
}

// ---------------------------------------------------------------------------------------------
// Per class

MoxButtonInst::MoxButtonInst(MoxCharacter* character) : MoxCharacterInst(character)
{
    // Every button has a hash from the start, unless the allocation fails.
    mpNativeHash = new MoxNativeHash(4);
}

// Runs before the base destructor, so the children are gone before this instance gives up its own
// render item.
MoxButtonInst::~MoxButtonInst() { mDisplayList.Destroy(); }

MoxSpriteInstBase::MoxSpriteInstBase(MoxCharacter* character) : MoxCharacterInst(character)
{
    mpNativeHash = new MoxNativeHash(8);
    // The prototype is attached only if it exists by now; a clip made earlier gets a hash without
    // one.
    if (mpNativeHash && gpMovieClipPrototype)
        mpNativeHash->SetProto(gpMovieClipPrototype);
}

MoxSpriteInstBase::~MoxSpriteInstBase() { mDisplayList.Destroy(); }

MoxAnimationInst::MoxAnimationInst(MoxCharacter* movieCharacter, MoxFile* file)
    : MoxSpriteInstBase(movieCharacter), mpMovieCharacter(movieCharacter)
{
    // The reference is taken before the early returns below, so the release in the destructor
    // balances it even for an animation without a character or image.
    if (file)
        file->AddRef();
    mpFile = file;
    if (!movieCharacter)
        return;
    movieCharacter->SetAnimFile(file);
    MoxAnimation* image = movieCharacter->pImage;
    if (!image)
        return;
    // Index 0 is left out here and in the destructor, so the two loops cover the same range of the
    // image's table.
    for (uint32_t i = 1; i < image->nCharacters; ++i) {
        MoxCharacter* c = image->GetCharacter(int32_t(i));
        if (!c)
            continue;
        // A character that already belongs to a file keeps that file; only those without one are
        // tied to this one.
        if (!c->m_pAnimFile)
            c->SetAnimFile(file);
        c->AddRef();
    }
}

MoxAnimationInst::~MoxAnimationInst()
{
    // Reads the image through the movie character, which must therefore still be alive when the
    // animation is destroyed.
    MoxAnimation* image = mpMovieCharacter ? mpMovieCharacter->pImage : nullptr;
    if (image) {
        for (uint32_t i = 1; i < image->nCharacters; ++i) {
            MoxCharacter* c = image->GetCharacter(int32_t(i));
            if (c && c->eType != MoxCharacterType_Animation)
                c->Release();
        }
        // Every timeline's init-action marks are cleared, so that a later instance of the
        // resident image runs its init actions anew.
        image->RestoreInitActionMarks();
    }
    // Released last, after the characters that may point to this file have been dealt with.
    if (mpFile) {
        mpFile->Release();
        mpFile = nullptr;
    }
}

int32_t MoxAnimationInst::GetScriptVersion() const
{
    MoxAnimation* image = mpMovieCharacter ? mpMovieCharacter->pImage : nullptr;
    // Without an image there is no data to read a version from, and 6 is assumed.
    return image ? MoxAnimation::GetScriptVersion(image->GetImage(), image->GetImageSize()) : 6;
}

MoxCharacterInst* MakeCharacterInst(MoxCharacter* character)
{
    // A null character is valid input and yields a leaf instance, which the base constructor types
    // as a level.
    if (!character)
        return new MoxLeafInst(nullptr);
    switch (character->eType) {
    case MoxCharacterType_Sprite:
        return new MoxSpriteInst(character);
    case MoxCharacterType_Button:
        return new MoxButtonInst(character);
    case MoxCharacterType_DynamicText:
        return new MoxTextInst(character);
    case MoxCharacterType_StaticText:
    case MoxCharacterType_Shape:
        return new MoxLeafInst(character);
    case MoxCharacterType_Morph:
        return new MoxMorphInst(character);
    // Animations end up here as well: they need a file besides the character and are not made by
    // this function. The caller gets null after the report.
    default:
        MoxReportAssert("NOT_REACHED", __FILE__, __LINE__);
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Dynamic texts bound to variables

namespace {

// The nearest sprite or movie clip from the context up (the context itself when none is).
MoxValue* VariableScope(MoxValue* context)
{
    MoxValue* scope = context;
    // The test runs on the context first, so a context that is itself a sprite is returned at
    // once.
    while (scope && !MoxIsSpriteInstBaseType(MoxGetInstanceType(scope))) {
        MoxValue* parent = MoxGetInstanceParent(scope);
        // With no parent left the walk stops, and the last object reached serves as the scope.
        if (!parent)
            break;
        scope = parent;
    }
    return scope;
}

} // namespace

// Never returns null: a character that is missing, is not a dynamic text or has no initial text
// gives an empty string.
const char* MoxCharacterInst::GetInitialText() const
{
    MoxCharacter* c = GetCharacter();
    return c && c->eType == MoxCharacterType_DynamicText && c->text.pInitialText ? c->text.pInitialText : "";
}

// Makes text and variable agree when a field is bound. If score holds 12, the text becomes "12";
// if score is undefined and the initial text is "0", the text becomes "0" and score is assigned
// "0". The layout flags are not touched, so the caller marks the field.
void MoxCharacterInst::BindVariable(MoxValue* context)
{
    MoxTextRenderState* s = GetTextState();
    if (!s || s->variableName.GetLength() == 0)
        return;
    const char* name = s->variableName.CStr();
    // A name starting with $ is not looked up as a variable; the name itself becomes the text.
    // RefreshFromVariable skips such names for the same reason.
    if (name[0] == '$') {
        s->text = s->variableName;
        return;
    }
    MoxValue* scope = VariableScope(context);
    MoxValue* value = MoxLookupVariable(scope, nullptr, s->variableName, true, true, false);
    if (value && value->IsValid()) {
        QvString text;
        MoxValue::ToString(value, text);
        s->text = text;
        return;
    }
    // Created before anything is stored, so a failed allocation leaves both the text and the
    // variable unchanged.
    MoxStringValue* initial = MoxStringValue::Create(GetInitialText());
    if (!initial)
        return;
    s->text = QvString(GetInitialText());
    MoxAssignVariable(scope, nullptr, s->variableName, initial, true, true, false);
}

// Pulls the variable's value into the text and never writes the variable. It is run before each
// layout and before reads of text and length, so it must stay cheap when nothing has changed.
void MoxCharacterInst::RefreshFromVariable(MoxValue* context)
{
    MoxTextRenderState* s = GetTextState();
    if (!s || s->variableName.GetLength() == 0 || s->variableName.CStr()[0] == '$')
        return;
    MoxValue* value = MoxLookupVariable(VariableScope(context), nullptr, s->variableName, true, true, false);
    if (!value) {
        MoxReportAssert("pValue != NULL", __FILE__, __LINE__);
        return;
    }
    QvString candidate;
    // A variable that exists but holds no valid value shows the field's initial text, without
    // storing that text in the variable as BindVariable does.
    if (value->IsValid())
        MoxValue::ToString(value, candidate);
    else
        candidate = QvString(GetInitialText());
    // Equal text leaves the flags alone; without this test each refresh would force a new host
    // string.
    if (candidate == s->text)
        return;
    s->text = candidate;
    // MoxTextFieldLayout tests this bit right after calling here, so clearing it makes that same
    // call lay out the new text. Bit 0x2 records that the change came from a refresh.
    s->nLayoutFlags &= ~0x1u;
    s->nLayoutFlags |= 0x2u;
}
