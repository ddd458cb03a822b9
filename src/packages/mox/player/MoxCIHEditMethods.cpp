/*
 * Lets scripts place, copy, reorder, remove, load, drag, measure and hit-test clips. The methods
 * take the clip as `self` and read their arguments through the shared action interpreter; an
 * unusable clip or argument generally ends the call early with undefined, or with zero from the
 * byte counts and hit tests. Placement goes through the clip's own display list, using two shared
 * character templates for created clips and text fields. Dragging and text input leave their state
 * on the current animation target, while loading is passed to the loader by target path.
 */
#include "packages/mox/player/MoxCIHEditMethods.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxAnimationStatics.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/player/MoxLoader.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxActionTimeline.h"
#include "packages/mox/script/MoxActionVariables.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxUrlCodec.h"
#include "packages/mox/script/MoxValue.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Added to a script's depth before it reaches a display list, so script depth 5 becomes list depth
// 16389. Placing and SwapDepths must use the same shift, or a script's number would name a
// different slot from the one it filled.
constexpr int32_t kScriptDepthBase = 16384;

// Filled on first use and passed to Place again for each later clip or field. Values that differ
// between instances belong on the placed instance, since a change here would reach everything made
// from the template.
MoxCharacter* spDynamicText = nullptr;
MoxCharacter* spDynamicMovie = nullptr;

// Null unless the value passes both tests. The static_cast is valid on the strength of those tests
// alone, so callers need to check just for null.
MoxCIH* Handle(MoxValue* self)
{
    return self && self->isCIH(false) && self->getVtblIndex() == MoxVFT_CharacterInstHandle ? static_cast<MoxCIH*>(self)
                                                                                              : nullptr;
}

MoxValue* Arg(int32_t i, int32_t argc) { return gMoxActionInterpreter.Arg(i, argc); }

// A missing argument is converted as undefined, so ToString never receives a null pointer from
// here. IntArg follows the same rule.
QvString TextArg(int32_t i, int32_t argc)
{
    QvString s;
    MoxValue* v = Arg(i, argc);
    MoxValue::ToString(v ? v : MoxValue::GetUndefined(), s);
    return s;
}

int32_t IntArg(int32_t i, int32_t argc)
{
    MoxValue* v = Arg(i, argc);
    return MoxValue::ToInteger(v ? v : MoxValue::GetUndefined());
}

MoxSpriteInstBase* SpriteOf(MoxCIH* h)
{
    MoxCharacterInst* inst = h ? h->GetCharacterInst() : nullptr;
    return inst && inst->IsSpriteInstBase() ? static_cast<MoxSpriteInstBase*>(inst) : nullptr;
}

// Tells clips made by CreateEmptyMovieClip from sprites placed by a timeline. The mark is set
// after Place returns, so a clip tested during its own placement does not count yet.
bool IsCreatedEmpty(MoxCIH* h)
{
    MoxCharacterInst* inst = h ? h->GetCharacterInst() : nullptr;
    return inst && inst->IsSpriteInst() && inst->GetRenderItem() && inst->IsMadeByScript();
}

// A list that has no state is treated like no list at all, so callers can use the state of a
// non-null result without testing it again.
MoxDisplayList* ListOf(MoxCIH* h)
{
    MoxDisplayList* list = h ? h->GetOwnDisplayList() : nullptr;
    if (!list || !list->GetState()) {
        MOX_ASSERT(false, "Attempting to operate on Display list of object with none!");
        return nullptr;
    }
    return list;
}

void ProcessNewInstances()
{
    MoxProcessNewInstances();
}

// A character of `clip`'s movie exported or imported under `name` (letter case ignored).
MoxCharacter* FindSymbol(MoxCIH* clip, const char* name)
{
    MoxCharacterInst* inst = clip->GetCharacterInst();
    MoxCharacter* own = inst ? inst->GetCharacter() : nullptr;
    MoxAnimation* image = own ? own->pImage : nullptr;
    if (!image)
        return nullptr;
    for (uint32_t i = 0; i < image->nExports; ++i) {
        const MoxExport& e = image->aExports[i];
        if (!e.pName || strcasecmp(e.pName, name) != 0)
            continue;
        // An export id may be negative; its absolute value is the character number, so -12 looks
        // up character 12.
        MoxCharacter* c = image->GetCharacter(e.nID < 0 ? -e.nID : e.nID);
        // A character without a file of its own takes the file of the clip's character before it
        // is handed out for placing. A file already set is kept.
        if (c && !c->m_pAnimFile && own->m_pAnimFile)
            c->SetAnimFile(own->m_pAnimFile);
        if (c)
            return c;
    }
    // Reached when no export gave a character, so an export wins over an import of the same name.
    for (uint32_t i = 0; i < image->nImports; ++i) {
        const MoxImport& im = image->aImports[i];
        if (im.pSymbolName && strcasecmp(im.pSymbolName, name) == 0)
            if (MoxCharacter* c = image->GetCharacter(int32_t(im.nID)))
                return c;
    }
    return nullptr;
}

MoxCIH* LevelZero()
{
    MoxDisplayList* levels = MoxGetRootLevelList();
    return levels && levels->GetState() ? levels->GetState()->GetItemAtDepth(0, nullptr) : nullptr;
}

MoxCharacter* NewTemplate(uint32_t type)
{
    void* block = MoxNonGCAllocSized(sizeof(MoxCharacter));
    if (!block)
        return nullptr;
    // The zero fill leaves pImage null in a template, so FindSymbol finds no symbols on a clip
    // made from one. Builders set just the fields that must differ from zero.
    std::memset(block, 0, sizeof(MoxCharacter));
    MoxCharacter* c = static_cast<MoxCharacter*>(block);
    c->eType = type;
    c->m_nFlags = MoxCharacter::kMadeAtRunTime;
    return c;
}

MoxCharacter* DynamicTextTemplate()
{
    if (spDynamicText)
        return spDynamicText;
    spDynamicText = NewTemplate(MoxCharacterType_DynamicText);
    MOX_ASSERT(spDynamicText != nullptr, "pDynamicText");
    if (!spDynamicText)
        return nullptr;
    MoxCharacter::DynamicText& t = spDynamicText->text;
    // CreateTextField relies on this -2 edge: it moves each field by +2 so that its corner lands
    // on the requested point.
    t.bounds = MoxBounds{-2.0f, -2.0f, 2.0f, 2.0f};
    t.nFontID = -1;
    t.fHeight = 12.0f;
    MoxCIH* level0 = LevelZero();
    MoxCharacterInst* inst = level0 ? level0->GetCharacterInst() : nullptr;
    MoxCharacter* movie = inst && inst->IsAnimationInst() ? static_cast<MoxAnimationInst*>(inst)->GetMovieCharacter() : nullptr;
    spDynamicText->pParentAnim = movie;
    // Takes the lowest-numbered font in the movie at level zero. Index 0 is skipped, and the font
    // id stays -1 when there is no movie or no font. The choice is made once, with the template.
    if (MoxAnimation* image = movie ? movie->pImage : nullptr)
        for (uint32_t i = 0; i < image->nCharacters; ++i)
            if (MoxCharacter* c = image->GetCharacter(int32_t(i)); c && i > 0 && c->eType == MoxCharacterType_Font) {
                t.nFontID = int32_t(i);
                break;
            }
    return spDynamicText;
}

MoxCharacter* DynamicMovieTemplate()
{
    if (spDynamicMovie)
        return spDynamicMovie;
    spDynamicMovie = NewTemplate(MoxCharacterType_Sprite);
    MOX_ASSERT(spDynamicMovie != nullptr, "pDynamicMovie");
    if (!spDynamicMovie)
        return nullptr;
    MoxCIH* loaded = nullptr;
    MoxDisplayList* levels = MoxGetRootLevelList();
    // Picks the first entry in the level list that holds a loaded movie, which becomes the parent
    // movie of every clip created from the template. Without one the parent stays null.
    for (MoxCIH* l = levels ? levels->GetHead() : nullptr; l && !loaded; l = l->GetDisplayListNext())
        if (l->GetCharacterInst() && l->GetCharacterInst()->IsAnimationInst())
            loaded = l;
    MOX_ASSERT(loaded != nullptr, "pCIH");
    if (loaded)
        spDynamicMovie->pParentAnim = static_cast<MoxAnimationInst*>(loaded->GetCharacterInst())->GetMovieCharacter();
    return spDynamicMovie;
}

} // namespace

void MoxReleaseClipTemplates()
{
    // Clearing each slot after freeing it makes the next request build a new template instead of
    // returning freed memory. An empty slot is skipped, so calling this twice does no harm.
    for (MoxCharacter** slot : {&spDynamicText, &spDynamicMovie}) {
        if (*slot)
            MoxNonGCFreeSized(*slot);
        *slot = nullptr;
    }
}

namespace MoxClipEditMethods {

// Arguments are export name, instance name, depth and an optional init object. The symbol is
// looked up on the clip and then on each ancestor, so a nested clip can attach what an outer movie
// exports; the nearest match wins.
MoxValue* AttachMovie(MoxValue* self, int32_t argc)
{
    MoxCIH* h = Handle(self);
    if (!h)
        return MoxValue::GetUndefined();
    const QvString exportName = TextArg(0, argc);
    MoxValue* init = argc >= 4 ? Arg(3, argc) : nullptr;
    MoxCharacter* found = nullptr;
    // A created-empty clip carries the shared template, which has no exports, so its search begins
    // at the parent.
    MoxCIH* start = IsCreatedEmpty(h) ? h->GetDisplayListParent() : h;
    for (MoxCIH* c = start; c && !found; c = c->GetDisplayListParent())
        found = FindSymbol(c, exportName.CStr());
    if (!found) {
        MoxDebugPrintf(4, "Trying to attachMovie: '%s' could not be found.\n", exportName.CStr());
        return MoxValue::GetUndefined();
    }
    const QvString newName = TextArg(1, argc);
    const int32_t depth = IntArg(2, argc) + kScriptDepthBase;
    MoxDisplayList* list = ListOf(h);
    MoxSpriteInstBase* own = SpriteOf(h);
    // A sprite is placed with the calling clip's own clip actions; other character types get none.
    const bool takesActions = found->eType == MoxCharacterType_Sprite;
    MoxCIH* made = list ? list->Place(nullptr, depth, found, newName.CStr(), h, true, -1, nullptr, nullptr,
                                      takesActions && own ? own->mpClipActions : nullptr, 0.0f, init)
                        : nullptr;
    // Held across ProcessNewInstances, so the pointer stays usable below even if the list lets go
    // of the clip in that call.
    if (made)
        made->AddRef();
    ProcessNewInstances();
    if (!made) {
        MoxDebugPrintf(4, "MovieClip instance not found after Attach Movie\n");
        MoxDebugPrintf(4, "Attaching: Item '%s' as '%s'.\n", exportName.CStr(), newName.CStr());
        MOX_ASSERT(false, "attachMovie Failed see TTL for more info.");
        return MoxValue::GetUndefined();
    }
    // The result is the placed handle; the list keeps it alive.
    made->Release();
    return made;
}

// Arguments are new name, depth and an optional init object. Copying is left to MoxDuplicateClip;
// this method supplies the shifted depth and then processes the new instances, as AttachMovie
// does.
MoxValue* DuplicateMovieClip(MoxValue* self, int32_t argc)
{
    MoxValue* init = argc >= 3 ? Arg(2, argc) : nullptr;
    MoxValue* name = Arg(0, argc);
    MoxValue* made = MoxDuplicateClip(self, nullptr, self, name ? name : MoxValue::GetUndefined(),
                                      IntArg(1, argc) + kScriptDepthBase, init);
    ProcessNewInstances();
    return made;
}

// Removal goes through the parent's list, so a clip with no parent, such as a level, is left in
// place.
MoxValue* RemoveMovieClip(MoxValue* self, int32_t)
{
    MoxCIH* h = Handle(self);
    MoxCIH* parent = h ? h->GetDisplayListParent() : nullptr;
    if (!h || !parent)
        return MoxValue::GetUndefined();
    if (MoxDisplayList* list = ListOf(parent)) {
        // The list may hold the last reference, so the clip is kept alive until RemoveAtDepthOf
        // has finished with it.
        h->AddRef();
        list->RemoveAtDepthOf(h);
        h->Release();
    }
    return MoxValue::GetUndefined();
}

MoxValue* CreateEmptyMovieClip(MoxValue* self, int32_t argc)
{
    MoxCIH* h = Handle(self);
    // The argument count must be exactly two; any other count does nothing and gives undefined.
    if (argc != 2 || !h)
        return MoxValue::GetUndefined();
    if (!h->GetCharacterInst() || !h->GetCharacterInst()->GetCharacter()) {
        MOX_ASSERT(false, "Movieclip that is trying to call createEmptyMovieClip is not a valid movieclip");
        return MoxValue::GetUndefined();
    }
    MoxCharacter* movie = DynamicMovieTemplate();
    MoxDisplayList* list = ListOf(h);
    if (!movie || !list)
        return MoxValue::GetUndefined();
    const QvString name = TextArg(0, argc);
    MoxCIH* made = list->Place(nullptr, IntArg(1, argc) + kScriptDepthBase, movie, name.CStr(), h, false, -1, nullptr,
                               nullptr, nullptr, 0.0f);
    if (!made || !made->GetCharacterInst())
        return MoxValue::GetUndefined();
    // This mark is what IsCreatedEmpty tests, and it makes MoxCIH::Advance hold the clip at frame
    // 0 instead of stepping its timeline.
    made->GetCharacterInst()->SetMadeByScript(true);
    return made;
}

// Takes exactly six arguments: name, depth, x, y, width and height. The result is undefined even
// on success, so a script reaches the new field by its name.
MoxValue* CreateTextField(MoxValue* self, int32_t argc)
{
    MoxCIH* h = Handle(self);
    if (argc != 6 || !h)
        return MoxValue::GetUndefined();
    MoxCharacter* text = DynamicTextTemplate();
    MoxDisplayList* list = ListOf(h);
    if (!text || !list)
        return MoxValue::GetUndefined();
    const QvString name = TextArg(0, argc);
    MoxCIH* made = list->Place(nullptr, IntArg(1, argc) + kScriptDepthBase, text, name.CStr(), h, false, -1, nullptr,
                               nullptr, nullptr, 0.0f);
    MoxCharacterInst* inst = made ? made->GetCharacterInst() : nullptr;
    if (!inst || !inst->IsDynamicTextInst())
        return MoxValue::GetUndefined();
    inst->SetMadeByScript(true);
    inst->SetVisible(true);
    inst->SetLayoutFlags(0x2 | 0x4);
    const float x = MoxValue::ToNumber(Arg(2, argc)), y = MoxValue::ToNumber(Arg(3, argc));
    const float width = MoxValue::ToNumber(Arg(4, argc)), height = MoxValue::ToNumber(Arg(5, argc));
    // Makes up for the template's -2 edges: for x = 50 the origin goes to 52, and a left edge at
    // -2 then lies at 50.
    made->SetProperty(0, x + 2.0f, false);
    made->SetProperty(1, y + 2.0f, false);
    if (const MoxRect* r = inst->GetTextRect()) {
        MoxRect rect = *r;
        // Size is measured from the rectangle's existing minimum, so xMin = -2 with a width of 100
        // gives xMax = 98. The minimum itself is not moved.
        rect.xMax = rect.xMin + width;
        rect.yMax = rect.yMin + height;
        inst->SetTextRect(rect);
    }
    if (gbMoxTextFieldInput)
        if (MoxAnimationTarget* target = MoxGetCurrentAnimationTarget()) {
            // The Contains tests keep a field from being entered twice in either set.
            if (!target->mouseListenerSet.Contains(made))
                target->mouseListenerSet.Add(made);
            if (!target->inputSet.Contains(made))
                target->inputSet.Add(made);
        }
    return MoxValue::GetUndefined();
}

// Accepts a clip, a sibling's name or a script depth. An occupied target trades places with this
// clip; an empty one can be taken over by number alone.
MoxValue* SwapDepths(MoxValue* self, int32_t argc)
{
    MoxCIH* h = Handle(self);
    if (argc != 1 || !h)
        return MoxValue::GetUndefined();
    MoxCIH* parent = h->GetDisplayListParent();
    // A clip without a parent, such as a level, has no parent list to ask for, so the list it sits
    // in is used.
    MoxDisplayList* list = parent ? ListOf(parent) : h->GetContainingList();
    if (!list || !list->GetState())
        return MoxValue::GetUndefined();
    MoxValue* a = Arg(0, argc);
    MoxCIH* other = nullptr;
    bool numeric = false;
    int32_t depth = 0;
    if (MoxCIH* given = Handle(a)) {
        other = given;
    } else if (a && a->isString()) {
        QvString name;
        MoxValue::ToString(a, name);
        other = list->GetState()->GetItemAtDepth(0, name.CStr());
    } else if (a && (a->isInteger() || a->isFloat())) {
        numeric = true;
        depth = MoxValue::ToInteger(a) + kScriptDepthBase;
        // Asking for the depth the clip already has is a no-op.
        if (depth == h->GetDepth())
            return MoxValue::GetUndefined();
        other = list->GetState()->GetItemAtDepth(depth, nullptr);
    }
    if (other && other->IsValid() && other != h) {
        // Only siblings trade places.
        if (other->GetDisplayListParent() == parent)
            list->GetState()->SwapItems(h, other);
    } else if ((!other || !other->IsValid()) && numeric && depth >= 0 && depth <= 0x7FFF) {
        // The range is checked after the shift, so script depths from -16384 to 16383 are accepted
        // (16383 + 16384 = 0x7FFF). A name that matches nothing never gets here, because it
        // carries no depth.
        list->GetState()->MoveToDepth(depth, h);
    }
    return MoxValue::GetUndefined();
}

MoxValue* LoadMovie(MoxValue* self, int32_t argc)
{
    MOX_ASSERT(argc == 1, "nParams == 1");
    MoxCIH* h = Handle(self);
    if (!h || argc < 1)
        return MoxValue::GetUndefined();
    const QvString name = TextArg(0, argc);
    const int32_t n = name.GetLength();
    const char* text = name.CStr();
    if (n > 0) {
        // A non-empty name must end in ".swf", in any letter case, or the call is ignored. Names
        // under four characters cannot hold the extension, so they are rejected before the pointer
        // is moved back.
        const char* s = n >= 4 ? text + n - 4 : nullptr;
        if (!s || s[0] != '.' || strcasecmp(s + 1, "swf") != 0)
            return MoxValue::GetUndefined();
    }
    // Cuts the extension: "menu.swf" has 8 characters and the loader receives "menu". An empty
    // name passes through as empty, which is the same request UnloadMovie makes.
    const std::string movie(text, size_t(n > 3 ? n - 4 : n));
    MoxLoaderLoadMovie(movie.c_str(), MoxGetTargetPath(h, true).c_str());
    return MoxValue::GetUndefined();
}

MoxValue* UnloadMovie(MoxValue* self, int32_t argc)
{
    MOX_ASSERT(argc == 0, "nParams == 0");
    if (MoxCIH* h = Handle(self))
        MoxLoaderLoadMovie("", MoxGetTargetPath(h, true).c_str());
    return MoxValue::GetUndefined();
}

// `self` is passed on unchecked, so MoxLoadVariables receives it even when it is not a clip
// handle.
MoxValue* LoadVariables(MoxValue* self, int32_t argc)
{
    if (argc <= 0)
        return MoxValue::GetUndefined();
    const QvString url = TextArg(0, argc);
    MoxLoadVariables(self, url.CStr());
    return MoxValue::GetUndefined();
}

namespace {

// Edge-inclusive tests in one space.
bool Overlap(const MoxBounds& a, const MoxBounds& b)
{
    // Touching counts: a box ending at x = 10 overlaps one starting at x = 10.
    return a.xMax >= b.xMin && a.xMin <= b.xMax && a.yMin <= b.yMax && a.yMax >= b.yMin;
}

bool Contains(const MoxBounds& r, float x, float y) { return r.xMin <= x && x <= r.xMax && r.yMin <= y && y <= r.yMax; }

// Asks the host for a byte count by file name, passing the name's character pointer as an integer.
// Clips that are not loaded movies, a missing file and an unset callback all give 0.0.
MoxValue* BytesOf(MoxValue* self, int32_t (*callback)(uintptr_t, uintptr_t), const char* assertion)
{
    MoxCIH* h = Handle(self);
    MoxCharacterInst* inst = h ? h->GetCharacterInst() : nullptr;
    if (!inst || !inst->IsAnimationInst())
        return MoxFloat::Create(0.0f);
    MOX_ASSERT(callback != nullptr, assertion);
    MoxFile* file = static_cast<MoxAnimationInst*>(inst)->GetFile();
    if (!callback || !file)
        return MoxFloat::Create(0.0f);
    return MoxFloat::Create(float(callback(reinterpret_cast<uintptr_t>(file->GetName().CStr()), 0)));
}

} // namespace

MoxValue* GetBytesTotal(MoxValue* self, int32_t)
{
    return BytesOf(self, gMoxFuncs.pfnGetBytesTotal, "gMoxFuncs.pfnGetBytesTotal");
}

MoxValue* GetBytesLoaded(MoxValue* self, int32_t)
{
    return BytesOf(self, gMoxFuncs.pfnGetBytesLoaded, "gMoxFuncs.pfnGetBytesLoaded");
}

MoxValue* SetMask(MoxValue* self, int32_t argc)
{
    MoxCIH* h = Handle(self);
    if (argc != 1 || !h)
        return MoxValue::GetUndefined();
    // An argument that is not a clip leaves the present mask as it was.
    if (MoxCIH* mask = Handle(Arg(0, argc)))
        h->SetMask(mask);
    return MoxValue::GetUndefined();
}

MoxValue* StartDrag(MoxValue* self, int32_t argc)
{
    MoxCIH* h = Handle(self);
    MoxAnimationTarget* target = MoxGetCurrentAnimationTarget();
    if (!h || !target)
        return MoxValue::GetUndefined();
    // The new clip is retained before the old one is released, so restarting a drag on the same
    // clip cannot drop its last reference.
    h->AddRef();
    if (target->pDragClip)
        target->pDragClip->Release();
    target->pDragClip = h;
    target->afDragOffset[0] = target->afDragOffset[1] = 0.0f;
    for (float& limit : target->afDragLimits)
        limit = -9999.0f;
    int32_t lockCentre = 0;
    if (MoxValue* lock = Arg(0, argc)) {
        MOX_ASSERT(lock->isBoolean(), "isBoolean()");
        lockCentre = MoxValue::ToInteger(lock);
    }
    // Without centre lock the grab point is kept: a mouse at 120 over a clip at tx = 100 stores an
    // offset of 20. With the lock the offset stays zero.
    if (!lockCentre) {
        if (MoxCharacterInst* inst = h->GetCharacterInst(); inst && inst->GetRenderItem()) {
            const MoxMatrix2x3* m = inst->GetMatrix();
            target->afDragOffset[0] = float(target->nMouseX) - m->tx;
            target->afDragOffset[1] = float(target->nMouseY) - m->ty;
        }
    }
    if (argc > 1) {
        // Once a first limit is given, missing ones become 0: startDrag(false, 10, 20) stores 10,
        // 20, 0, 0. With no limits at all the four entries keep -9999.
        target->afDragLimits[0] = MoxValue::ToNumber(Arg(1, argc));
        for (int32_t i = 1; i < 4; ++i)
            target->afDragLimits[i] = argc > i + 1 ? MoxValue::ToNumber(Arg(i + 1, argc)) : 0.0f;
    }
    return MoxValue::GetUndefined();
}

MoxValue* GetBounds(MoxValue* self, int32_t argc)
{
    MoxCIH* h = Handle(self);
    if (!h || argc > 1 || !h->GetCharacterInst())
        return MoxValue::GetUndefined();
    MoxCIH* target = h;
    if (argc == 1) {
        MoxValue* a = Arg(0, argc);
        if (!a || !a->IsValid() || a->isNone())
            return MoxValue::GetUndefined();
        target = Handle(a);
        MOX_ASSERT(target != nullptr, "pTarget->isCIH()");
        if (!target || !target->GetCharacterInst())
            return MoxValue::GetUndefined();
    }
    MoxBounds b{0, 0, 0, 0};
    // The bounds come from `self`, the origin from the target, which is `self` unless an argument
    // names another clip. Just the target's own translation is subtracted: xMin = 30 with tx = 10
    // yields 20. Its scale, rotation and parents play no part.
    h->GetLocalBounds(b);
    float tx = 0.0f, ty = 0.0f;
    if (MoxCharacterInst* inst = target->GetCharacterInst(); inst->GetRenderItem()) {
        tx = inst->GetMatrix()->tx;
        ty = inst->GetMatrix()->ty;
    }
    MoxObject* result = new MoxObject(MoxVFT_Object, 8);
    if (!result)
        return MoxValue::GetUndefined();
    MoxNativeHash* hash = result->GetNativeHash();
    hash->Set(QvString("xMax"), MoxFloat::Create(b.xMax - tx));
    hash->Set(QvString("xMin"), MoxFloat::Create(b.xMin - tx));
    hash->Set(QvString("yMax"), MoxFloat::Create(b.yMax - ty));
    hash->Set(QvString("yMin"), MoxFloat::Create(b.yMin - ty));
    return result;
}

// One argument compares the bounds of two clips; two or more are taken as a point, with an
// optional third asking for a shape test. Results are the integers 1 and 0.
MoxValue* HitTest(MoxValue* self, int32_t argc)
{
    MoxCIH* h = Handle(self);
    if (!h || argc == 0 || !h->GetCharacterInst())
        return MoxInteger::Create(0);
    MoxBounds a{0, 0, 0, 0};
    h->GetLocalBounds(a);
    if (argc == 1) {
        MoxValue* v = Arg(0, argc);
        MoxCIH* other = v && v->isCIH(true) && v->getVtblIndex() == MoxVFT_CharacterInstHandle ? static_cast<MoxCIH*>(v)
                                                                                               : nullptr;
        if (!other || !other->GetCharacterInst())
            return MoxInteger::Create(0);
        MoxBounds b{0, 0, 0, 0};
        other->GetLocalBounds(b);
        return MoxInteger::Create(Overlap(a, b) ? 1 : 0);
    }
    const float x = MoxValue::ToNumber(Arg(0, argc));
    const float y = MoxValue::ToNumber(Arg(1, argc));
    const int32_t shape = argc > 2 ? IntArg(2, argc) : 0;
    // The shape test is left to the host, and an unset callback counts as a miss. Otherwise the
    // point is compared with the bounds fetched above, edges included.
    if (shape) {
        MOX_ASSERT(gMoxFuncs.pfnPointHitTest != nullptr, "gMoxFuncs.pfnPointHitTest");
        const bool hit = gMoxFuncs.pfnPointHitTest && gMoxFuncs.pfnPointHitTest(x, y, h);
        return MoxInteger::Create(hit ? 1 : 0);
    }
    return MoxInteger::Create(Contains(a, x, y) ? 1 : 0);
}

// Overwrites x and y in the object the script passed and returns undefined, so the caller reads
// the answer from its own point.
MoxValue* LocalToGlobal(MoxValue* self, int32_t argc)
{
    MOX_ASSERT(argc < 2, "nParams < 2");
    MoxCIH* h = Handle(self);
    MoxValue* point = Arg(0, argc);
    MoxNativeHash* hash = point && point->IsValid() ? point->GetNativeHash() : nullptr;
    if (!h || !hash)
        return MoxValue::GetUndefined();
    MoxValue* vx = hash->Get(QvString("x"));
    MoxValue* vy = hash->Get(QvString("y"));
    // A point without both coordinates is left alone.
    if (!vx || !vy)
        return MoxValue::GetUndefined();
    MOX_ASSERT(vx->isFloat(), "isFloat()");
    MOX_ASSERT(vy->isFloat(), "isFloat()");
    float x = MoxValue::ToNumber(vx), y = MoxValue::ToNumber(vy);
    // Applies the clip's own matrix first and then each parent's outwards; the reverse order would
    // give a different point. A handle with no render item adds no transform, but the walk goes on
    // past it.
    for (MoxCIH* c = h; c; c = c->GetDisplayListParent()) {
        MoxCharacterInst* inst = c->GetCharacterInst();
        if (!inst || !inst->GetRenderItem())
            continue;
        const MoxMatrix2x3* m = inst->GetMatrix();
        // Both results are computed before either is stored, since ny still needs the old x. With
        // a = d = 2, b = c = 0, tx = 10 and ty = 5, the point (1, 2) becomes (12, 9).
        const float nx = m->a * x + m->c * y + m->tx;
        const float ny = m->b * x + m->d * y + m->ty;
        x = nx;
        y = ny;
    }
    hash->Set(QvString("x"), MoxFloat::Create(x));
    hash->Set(QvString("y"), MoxFloat::Create(y));
    return MoxValue::GetUndefined();
}

} // namespace MoxClipEditMethods
