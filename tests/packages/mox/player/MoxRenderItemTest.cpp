/*
 * Exercises render items in two ways. Some tests make an item directly and check its matrix,
 * flags, references or clone; others place a character in a small tree, build a frame and compare
 * the resulting list entries as text. Every test sets up a RecordingHost first and a RenderScope
 * second, and takes its characters from the scope. A directly made item starts without a
 * reference, so the test takes one with AddRef and gives it back with Release before the scope
 * ends. Asserts that the player raises are collected by the host and compared as strings, so a
 * refused operation can be tested without stopping the run.
 */
#include "packages/mox/player/MovieFixtures.h"
#include "packages/mox/player/RenderFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace moxtest;

namespace {

// The matrix the item's transform step leaves current, in either transform mode.
std::vector<float> ItemMatrix(MoxRenderItem* item, bool direct)
{
    // The option is global state, so it is set just for this call and cleared again below;
    // otherwise the mode of one call would carry over into whatever builds a matrix next.
    gMoxOptions = direct ? MOX_OPT_TRANSFORMSTACK : 0;
    MoxTransformStack::ResetTop();
    MoxRenderingContext context;
    context.PushItemTransform(item);
    MoxTransformState state;
    // The state has to be read between the push and the pop, because the pop takes the item's
    // transform off again.
    context.GetCurrentState(state);
    context.PopItemTransform(item);
    gMoxOptions = 0;
    // Copied into a vector so that the callers can compare all 16 values with one exact equality,
    // which is why the rounding below is needed.
    std::vector<float> m(state.matrix, state.matrix + 16);
    for (float& v : m)
        v = std::round(v * 1e5f) / 1e5f + 0.0f; // drop rounding noise and negative zeros
    return m;
}

} // namespace

// _yrotation 90 turns the item's x axis to (0, 0, -1) after its 2D transform; its translation
// stays as set. _z alone sets only the z translation.
TEST(MoxRenderItem, RotationAndDepthExtrasShapeTheItemMatrix)
{
    RecordingHost host;
    RenderScope scope(host);
    MoxRenderItem* turned = MoxRenderItem::Make(scope.Character(MoxCharacterType_Shape, 1), 0);
    turned->AddRef();
    *turned->GetMatrixForWrite() = MoxMatrix2x3{1, 0, 0, 1, 5, 7};
    turned->SetYRotation(90);
    MoxRenderItem* raised = MoxRenderItem::Make(scope.Character(MoxCharacterType_Shape, 2), 0);
    raised->AddRef();
    raised->SetZ(4);
    // Both modes must give the same matrix, so the expected values are written once and the mode
    // is named when the check fails.
    for (bool direct : {false, true}) {
        // Four values per axis: x becomes (0, 0, -1), y stays (0, 1, 0), z becomes (1, 0, 0), and
        // the last four hold the translation 5, 7, 0 from the 2D matrix.
        EXPECT_EQ(ItemMatrix(turned, direct),
                  (std::vector<float>{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, 7, 0, 1}))
            << (direct ? "transform stack" : "context");
        EXPECT_EQ(ItemMatrix(raised, direct),
                  (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 4, 1}));
    }
    turned->Release();
    raised->Release();
}

// A morph adds two entries for one item, the start shape and then the end shape, and splits the
// opacity between them by its ratio.
TEST(MoxRenderItem, MorphFadesBetweenItsShapes)
{
    RecordingHost host;
    RenderScope scope(host);
    MoxCharacter* morph = scope.Character(MoxCharacterType_Morph);
    morph->morph.pStart = scope.Character(MoxCharacterType_Shape, 1);
    morph->morph.pEnd = scope.Character(MoxCharacterType_Shape, 2);
    TreeNode* level = scope.Sprite(nullptr, 0);
    TreeNode* node = scope.Node(level, morph, 1);
    static_cast<MoxRenderItemMorph*>(node->item)->fRatio = 0.25f;
    // Static because the hook below is a plain function pointer and its lambda cannot capture; it
    // outlives the test, so it is cleared before use.
    static std::vector<int32_t> alphas;
    alphas.clear();
    gMoxFuncs.pfnSetColourTransform = [](const MoxColourTransform* cx) { alphas.push_back(cx->mMultiply.GetChannel(0)); };
    EXPECT_EQ(scope.Order(), "1 L0 m0 p0\n2 L0 m0 p0\n");
    // With ratio 0.25 the start shape gets 255 x 0.75 = 191.25 and the end shape 255 x 0.25 =
    // 63.75. Both are cut down to whole numbers, so they add up to 254 and not 255.
    EXPECT_EQ(alphas, (std::vector<int32_t>{191, 63})) << "handed over while the list is built";
}

// Glyph pens: records at the same position continue the pen, a new position restarts it, and
// an advance of 200 twentieths moves the pen by 10.
TEST(MoxRenderItem, StaticTextPlacesGlyphsAlongThePen)
{
    RecordingHost host;
    RenderScope scope(host);
    // The handle encodes the requested unit number, so the dump shows which glyph was loaded:
    // glyph id 1 becomes 101, printed as 0x65.
    gMoxFuncs.pfnLoadRenderingUnit = [](uintptr_t, int32_t i) -> void* { return reinterpret_cast<void*>(uintptr_t(100 + i)); };
    MovieDescription d;
    d.characters.resize(4);
    d.characters[1].type = MoxCharacterType_Shape;
    d.characters[2].type = MoxCharacterType_Font;
    d.characters[2].glyphIds = {1};
    MovieCharacter& text = d.characters[3];
    text.type = MoxCharacterType_StaticText;
    text.matrix = {1, 0, 0, 1, 1000, 0};
    nrtools::MovieStaticTextRecord first;
    first.fontId = 2;
    first.x = 5;
    first.y = 6;
    first.scale = 2;
    // Each pair is a glyph index and an advance. Index 0 selects the font's first glyph id, which
    // is 1.
    first.glyphs = {{0, 200}, {0, 40}};
    nrtools::MovieStaticTextRecord same = first; // same position: the pen goes on from 12
    same.glyphs = {{0, 20}};
    nrtools::MovieStaticTextRecord moved = first; // new position: the pen starts at 0
    moved.y = 50;
    moved.glyphs = {{0, 20}};
    text.textRecords = {first, same, moved};
    const nrtools::MovieImage image = nrtools::WriteMovieImage(d);
    MoxAnimation* animation = MoxAnimation::FixUp(image.image.data(), image.image.size(), image.constants.data(),
                                                  image.constants.size(), 0, nullptr);
    ASSERT_NE(animation, nullptr);
    animation->ResolveImports(0);
    MoxCharacter* character = animation->GetCharacter(3);
    character->SetAnimFile(scope.File());
    TreeNode* level = scope.Sprite(nullptr, 0);
    scope.Node(level, character, 1);
    const std::string dump = scope.Frame();
    // The x values are the text's 1000, plus the record's 5, plus the pen: 0, then 10 after the
    // advance of 200, then 12 after the advance of 40. The moved record is back at pen 0 with y
    // 50. The scale of 2 appears in the matrix but does not stretch the advances, or the second
    // glyph would be at 1025.
    EXPECT_EQ(dump, "L0 m0 p0 geometry 0x65 item=10 char=10 M[2 0 0 2 1005 6 0] cx[FFFFFFFF 00000000]\n"
                    "L0 m0 p0 geometry 0x65 item=10 char=10 M[2 0 0 2 1015 6 0] cx[FFFFFFFF 00000000]\n"
                    "L0 m0 p0 geometry 0x65 item=10 char=10 M[2 0 0 2 1017 6 0] cx[FFFFFFFF 00000000]\n"
                    "L0 m0 p0 geometry 0x65 item=10 char=10 M[2 0 0 2 1005 50 0] cx[FFFFFFFF 00000000]\n");
    // The animation goes last, since the character placed in the tree belongs to it. The item
    // pointer is cleared after its release so that the tree is not left pointing at a released
    // item.
    DestroyRenderLists();
    scope.Root()->first->item->Release();
    scope.Root()->first->item = nullptr;
    MoxAnimation::UndoFixUp(animation);
}

// A dynamic text is laid out again only when its layout is not current or it shows the empty
// placeholder; with the placeholder still there, it adds no entry.
TEST(MoxRenderItem, DynamicTextLaysOutOnlyWhenNeeded)
{
    RecordingHost host;
    RenderScope scope(host);
    MoxCharacter* c = scope.Character(MoxCharacterType_DynamicText);
    TreeNode* level = scope.Sprite(nullptr, 0);
    TreeNode* node = scope.Node(level, c, 1);
    auto* item = static_cast<MoxRenderItemDynamicText*>(node->item);
    // The layout hook is a function pointer without captures, so what it counts and what it hands
    // out go through statics, reset here for each run.
    static int layouts;
    static void* nextString;
    static MoxRenderItemDynamicText* laidOut;
    layouts = 0;
    laidOut = item;
    MoxTextFieldHooks hooks{};
    hooks.layout = [](MoxCIH*) {
        ++layouts;
        laidOut->SetTextRenderable(nextString);
        // Bit 0 marks the layout as current. The hook sets it even when it hands out the
        // placeholder, which lets the second step show that the placeholder alone is reason enough
        // for another layout.
        laidOut->State().nLayoutFlags |= 1u;
    };
    MoxSetTextFieldHooks(&hooks);
    struct Step {
        void* string;     // what the layout produces
        bool stale;       // layout flag cleared before the frame
        int layouts;      // layouts so far
        const char* order;
    };
    void* text = reinterpret_cast<void*>(0x40);
    // Step one lays out because the flag is unset, step two because the placeholder is still
    // shown. Step three has its flag cleared and receives real text, so an entry appears. In step
    // four the flag is set and the text is real: no layout runs, the null string is not picked up
    // and the old text is drawn again.
    for (const Step& s : {Step{MoxGetEmptyTextString(), false, 1, ""}, Step{MoxGetEmptyTextString(), false, 2, ""},
                          Step{text, true, 3, "0 L0 m0 p0\n"}, Step{nullptr, false, 3, "0 L0 m0 p0\n"}}) {
        nextString = s.string;
        if (s.stale)
            item->State().nLayoutFlags &= ~1u;
        // Building the frame is what triggers the layout, so the order has to be compared before
        // the count.
        EXPECT_EQ(scope.Order(), s.order);
        EXPECT_EQ(layouts, s.layouts);
    }
    // Discards the calls made while the frames were built, so that the comparison below sees just
    // those of the teardown.
    host.TakeCalls();
    DestroyRenderLists();
    node->item->Release();
    node->item = nullptr;
    EXPECT_EQ(host.TakeCalls(), (std::vector<std::string>{"DeallocateString"})) << "the placeholder is never handed back";
}

// A clone normally keeps its source's character, but the clone of an item marked as made by script
// gets the registered shared one instead.
TEST(MoxRenderItem, ClonesOfScriptMadeItemsTakeTheSharedCharacter)
{
    RecordingHost host;
    RenderScope scope(host);
    MoxCharacter* own = scope.Character(MoxCharacterType_Sprite);
    MoxCharacter* shared = scope.Character(MoxCharacterType_Sprite);
    MoxSetScriptMadeCharacters(shared, nullptr);
    auto* item = static_cast<MoxRenderItemSprite*>(MoxRenderItem::Make(own, 3));
    item->AddRef();
    item->RenderFlags() = "flags";
    item->SetZ(2);
    item->SetVisible(false);
    for (bool script : {false, true}) {
        item->SetMadeByScript(script);
        auto* clone = static_cast<MoxRenderItemSprite*>(item->CloneForTick(9));
        clone->AddRef();
        EXPECT_EQ(clone->GetCharacter(), script ? shared : own);
        EXPECT_EQ(clone->GetKind(), uint32_t(kMoxItemSprite));
        EXPECT_EQ(clone->RenderFlags(), "flags");
        EXPECT_EQ(clone->GetZ(), 2.0f);
        EXPECT_TRUE(clone->IsVisible()) << "only matrix, colours, extras and the script bit are copied";
        // The clone carries the tick passed to CloneForTick, not the 3 its source was made with.
        EXPECT_EQ(clone->GetCreatedOnTick(), 9u);
        clone->Release();
    }
    // The clone that used the shared character gave its reference back when it was released.
    EXPECT_EQ(shared->m_nRef, 0);
    item->SetDeletionMark(true);
    // An item marked for deletion cannot be cloned: the attempt is reported and yields null, so a
    // caller has to be ready for that.
    EXPECT_EQ(item->CloneForTick(10), nullptr);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"!mbIsDeletionMark"}));
    item->Release();
}

// An item's character can be replaced during the tick it was created in; after that the change is
// reported and refused.
TEST(MoxRenderItem, CharacterChangesOnlyInItsCreationTick)
{
    RecordingHost host;
    RenderScope scope(host);
    MoxCharacter* a = scope.Character(MoxCharacterType_Sprite);
    MoxCharacter* b = scope.Character(MoxCharacterType_Sprite);
    MoxRenderItem* item = MoxRenderItem::Make(a, gnCurrUpdateTick);
    item->AddRef();
    item->SetCharacter(b);
    // The swap moves the item's reference: the old character loses it and the new one gains it.
    EXPECT_EQ(a->m_nRef, 0);
    EXPECT_EQ(b->m_nRef, 1);
    // Moving the global tick on by one is enough to end the period in which the character may
    // change.
    ++gnCurrUpdateTick;
    item->SetCharacter(a);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"gnCurrUpdateTick == mnCreatedOnTick"}));
    EXPECT_EQ(item->GetCharacter(), b);
    item->Release();
    EXPECT_EQ(b->m_nRef, 0);
}

// Masks: a mask takes the hiding of the item it masks; hiding remembers that it was the
// visibility that hid; deletion marks drop the item's own mask.
TEST(MoxRenderItem, MaskAndVisibilityFlags)
{
    RecordingHost host;
    RenderScope scope(host);
    MoxRenderItem* clip = MoxRenderItem::Make(scope.Character(MoxCharacterType_Sprite), 0);
    MoxRenderItem* mask = MoxRenderItem::Make(scope.Character(MoxCharacterType_Sprite), 0);
    clip->AddRef();
    mask->AddRef();
    clip->SetVisible(false);
    EXPECT_TRUE(clip->GetFlags() & MoxRenderItem::kHiddenBecauseInvisible);
    clip->SetHasMask(true, mask);
    EXPECT_TRUE(clip->HasMask());
    EXPECT_TRUE(mask->IsHidden()) << "the mask of an invisible clip is hidden";
    // One reference is the test's own, the other is held by the clip for as long as it has the
    // mask.
    EXPECT_EQ(mask->GetRefCount(), 2);
    clip->SetVisible(true);
    EXPECT_FALSE(clip->GetFlags() & MoxRenderItem::kHiddenBecauseInvisible);
    clip->SetMask(clip);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"pNew != this"}));
    clip->SetDeletionMark(true);
    EXPECT_EQ(mask->GetRefCount(), 1);
    EXPECT_FALSE(clip->HasMask());
    // Turning the mask off must also work when the deletion mark has already dropped it.
    clip->SetHasMask(false, nullptr);
    clip->Release();
    mask->Release();
    EXPECT_EQ(MoxRenderItem::GetLiveCount(), 0);
}

// CopyState takes the other item's matrix and colours (copies; the identity when the other has
// none), its clip depth and its visible bit, and nothing else.
TEST(MoxRenderItem, CopyStateTakesTheRenderState)
{
    RecordingHost host;
    RenderScope scope(host);
    auto make = [&] {
        MoxRenderItem* item = MoxRenderItem::Make(scope.Character(MoxCharacterType_Sprite), 0);
        item->AddRef();
        return item;
    };
    MoxRenderItem* source = make();
    MoxRenderItem* target = make();
    *source->GetMatrixForWrite() = MoxMatrix2x3{2, 0, 0, 2, 5, 6};
    source->GetColourTransformForWrite()->mAdd.SetChannel(1, 9);
    source->SetClipDepth(7);
    source->SetVisible(false);
    source->SetZ(3);
    target->CopyState(*source);
    EXPECT_NE(target->GetMatrix(), source->GetMatrix()) << "a copy, not the same record";
    EXPECT_EQ(target->GetMatrix()->tx, 5.0f);
    EXPECT_EQ(target->GetColourTransform()->mAdd.GetChannel(1), 9);
    EXPECT_EQ(target->GetClipDepth(), 7);
    EXPECT_FALSE(target->IsVisible());
    EXPECT_EQ(target->GetZ(), 0.0f) << "extras are not render state here";
    MoxRenderItem* plain = make();
    // The target still holds scale 2, offset 5 and an added 9 from the first copy. A source
    // without records must overwrite these with the identity, not leave them in place.
    target->CopyState(*plain);
    EXPECT_EQ(target->GetMatrix()->a, 1.0f);
    EXPECT_EQ(target->GetMatrix()->tx, 0.0f);
    EXPECT_EQ(target->GetColourTransform()->mAdd.GetWord(), 0u);
    EXPECT_TRUE(target->IsVisible());
    // A mask matrix is kept as a copy while on; turning it off frees it.
    const MoxMatrix2x3 at = {1, 0, 0, 1, 40, 50};
    target->SetMaskMatrix(true, &at);
    EXPECT_TRUE(target->HasMaskMatrix());
    EXPECT_EQ(target->GetMaskMatrix()->ty, 50.0f);
    target->SetMaskMatrix(false, nullptr);
    EXPECT_FALSE(target->HasMaskMatrix());
    EXPECT_EQ(target->GetMaskMatrix(), nullptr);
    for (MoxRenderItem* item : {source, target, plain})
        item->Release();
}

// A custom control made from a sprite keeps the sprite's render state and flags; its clone
// copies the three parameter texts and has a renderable of its own.
TEST(MoxRenderItem, CustomControlClonesHaveTheirOwnRenderable)
{
    RecordingHost host;
    RenderScope scope(host);
    auto* sprite = static_cast<MoxRenderItemSprite*>(MoxRenderItem::Make(scope.Character(MoxCharacterType_Sprite), 0));
    sprite->AddRef();
    sprite->RenderFlags() = "hud";
    sprite->GetMatrixForWrite()->tx = 12;
    // The control is a separate item beside the sprite, so both keep their own reference and are
    // released separately at the end.
    auto* control = MoxRenderItemCustomControl::MakeFromSprite(*sprite, 0);
    control->AddRef();
    EXPECT_EQ(control->GetKind(), uint32_t(kMoxItemCustomControl));
    EXPECT_EQ(control->RenderFlags(), "hud");
    EXPECT_EQ(control->GetMatrix()->tx, 12.0f);
    control->maParameters[0] = "Dial";
    control->maParameters[2] = "third";
    auto* clone = static_cast<MoxRenderItemCustomControl*>(control->CloneForTick(4));
    clone->AddRef();
    EXPECT_EQ(clone->maParameters[0], "Dial");
    EXPECT_EQ(clone->maParameters[2], "third");
    // Checked first because a null renderable would also differ from the control's and let the
    // next comparison pass for the wrong reason.
    ASSERT_NE(clone->GetRenderable(), nullptr);
    EXPECT_NE(clone->GetRenderable(), control->GetRenderable());
    for (MoxRenderItem* item : {static_cast<MoxRenderItem*>(sprite), static_cast<MoxRenderItem*>(control),
                                static_cast<MoxRenderItem*>(clone)})
        item->Release();
    // Renderables must go away with their items; a count above zero would mean that a reference
    // was left behind.
    EXPECT_EQ(MoxRenderableCustomControl::GetLiveCount(), 0);
}
