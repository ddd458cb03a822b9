/*
 * Checks that MakeCharacterInst turns a movie character into an instance with the matching class,
 * render item and script hash, and that references are given back when an instance ends. The
 * fixture opens a file list and a current target, then loads movies built in memory from a
 * MovieDescription. A test takes characters from the resolved file's animation, sets their file,
 * makes instances and ends them before it releases the file. Expected failures are compared as
 * recorded assert texts, so a test that provokes one must take it from the host, and the others
 * check that none was recorded.
 */
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/player/MovieFixtures.h"
#include "packages/mox/player/MovieHost.h"

#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxCharacterInst.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/script/MoxObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace moxtest;

namespace {

// A movie with one character of every kind that has an instance class, plus a font.
MovieDescription EveryInstanceKind(char scriptVersion = '7')
{
    MovieDescription d;
    // A digit character, not a number: '7' reads back as script version 7, while 0 means no digit
    // and gives version 6.
    d.scriptVersion = scriptVersion;
    // The index is the character id used by GetCharacter. Slot 0 is left at its defaults, so ids
    // in use run from 1 to 7.
    d.characters.resize(9);
    d.characters[1].type = 1;  // shape
    d.characters[2].type = 2;  // dynamic text
    d.characters[3].type = 3;  // font: no instance class
    d.characters[4].type = 4;  // button
    d.characters[5].type = 5;  // sprite
    d.characters[6].type = 10; // static text
    d.characters[7].type = 8;  // morph between the two shapes
    // Both ends name character 1, so the movie needs just one shape for its morph.
    d.characters[7].morphStart = 1;
    d.characters[7].morphEnd = 1;
    // slot 8 stays empty
    return d;
}

// Gives each test a fresh file list and a current target. The target matters because an instance
// made without one gets no render item.
class MoxCharacterInstTest : public ::testing::Test {
protected:
    MoxCharacterInstTest() : memory(host)
    {
        MoxCreateFileList();
        // With answers given at once, a single ProcessFiles call is enough for Load to find the
        // file Resolved.
        movies.answerAtOnce = true;
        target = MoxTargetCreate(nullptr);
        MoxSetTarget(target);
    }
    ~MoxCharacterInstTest() override
    {
        MoxTargetDestroy(target);
        MoxDestroyFileList();
        host.TakeDebugLines();
    }
    // Returns a counted file: the reference from MoxPreloadFile is dropped at once and the one
    // from FindFile goes to the caller, who must Release it.
    MoxFile* Load(const char* name, const MovieDescription& d)
    {
        movies.Add(name, d);
        MoxPreloadFile(name)->Release();
        gpMoxFiles->ProcessFiles();
        MoxFile* f = gpMoxFiles->FindFile(name);
        EXPECT_EQ(f->GetState(), MoxFile::Resolved);
        return f;
    }
    // Ends an instance the way its handle does.
    static void End(MoxCharacterInst* inst)
    {
        // Must come before the delete: the destructor reports "mpNativeHash == NULL" when an
        // instance still has its hash.
        inst->ReleaseRenderItemAndHash();
        delete inst;
    }

    // Declared first because memory is built from host. Members are destroyed in reverse order, so
    // host outlives memory and movies.
    RecordingHost host;
    MoxMemoryScope memory;
    MovieHost movies;
    MoxTarget* target = nullptr;
};

} // namespace

TEST_F(MoxCharacterInstTest, EachCharacterTypeGetsItsClassTypeItemAndHash)
{
    MoxFile* f = Load("m", EveryInstanceKind());
    MoxAnimation* a = f->GetAnimation();
    struct Case {
        int32_t id; // -1: no character
        int32_t type;
        uint32_t itemKind;
        // The test below compares this with zero and does not check the number of buckets.
        int32_t hashBuckets; // 0: no hash
    } cases[] = {
        {-1, 15, kMoxItemLevel, 0}, {1, 1, kMoxItemShape, 0},  {2, 2, kMoxItemDynamicText, 0},
        {4, 4, kMoxItemButton, 4},  {5, 5, kMoxItemSprite, 8}, {6, 10, kMoxItemStaticText, 0},
        {7, 8, kMoxItemMorph, 0},
    };
    // Baseline for the leak check after the loop: every item made for a case must be gone once its
    // instance has ended.
    const int32_t itemsBefore = MoxRenderItem::GetLiveCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        MoxCharacter* ch = c.id < 0 ? nullptr : a->GetCharacter(c.id);
        if (ch)
            ch->SetAnimFile(f);
        // A null character is valid input and gives a level instance, type 15, with no character
        // behind it.
        MoxCharacterInst* inst = MakeCharacterInst(ch);
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(inst->GetType(), c.type);
        ASSERT_NE(inst->GetRenderItem(), nullptr);
        EXPECT_EQ(inst->GetRenderItem()->GetKind(), c.itemKind);
        EXPECT_EQ(inst->GetRenderItem()->GetRefCount(), 1);
        EXPECT_EQ(inst->GetCharacter(), ch);
        EXPECT_EQ(inst->GetNativeHash() != nullptr, c.hashBuckets != 0);
        switch (c.type) {
        case 1:
        case 10:
        // Shapes, static texts and levels share one class, so GetType is what tells them apart.
        case 15: EXPECT_NE(dynamic_cast<MoxLeafInst*>(inst), nullptr); break;
        case 2: EXPECT_NE(dynamic_cast<MoxTextInst*>(inst), nullptr); break;
        case 4: EXPECT_EQ(static_cast<MoxButtonInst*>(inst)->GetState(), 0u); break;
        case 5: {
            auto* s = dynamic_cast<MoxSpriteInst*>(inst);
            ASSERT_NE(s, nullptr);
            // -1 means that no frame has been shown yet; frame numbers start at 0.
            EXPECT_EQ(s->mnFrame, -1);
            EXPECT_EQ(s->mnFlags, MoxSpriteInstBase::kFirstFramePending | MoxSpriteInstBase::kPlaying);
            EXPECT_EQ(s->mnActionFrame, 0);
            EXPECT_EQ(s->mpClipActions, nullptr);
            EXPECT_TRUE(s->GetDisplayList().IsEmpty());
            EXPECT_EQ(s->GetNativeHash()->GetProto(), gpMovieClipPrototype);
            break;
        }
        case 8: EXPECT_NE(dynamic_cast<MoxMorphInst*>(inst), nullptr); break;
        }
        End(inst);
        if (ch) {
            EXPECT_EQ(ch->m_nRef, 0) << "the render item gave its use of the character back";
        }
    }
    EXPECT_EQ(MoxRenderItem::GetLiveCount(), itemsBefore);
    EXPECT_TRUE(host.TakeAsserts().empty());
    f->Release();
}

TEST_F(MoxCharacterInstTest, ATypeWithoutAnInstanceClassGivesNothing)
{
    MoxFile* f = Load("m", EveryInstanceKind());
    // Character 3 is the font. It exists in the movie, but the factory has no class for its type,
    // so it returns null and reports the case.
    EXPECT_EQ(MakeCharacterInst(f->GetAnimation()->GetCharacter(3)), nullptr);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"NOT_REACHED"}));
    f->Release();
}

TEST_F(MoxCharacterInstTest, WithoutACurrentTargetTheInstanceHasNoItemAndReportsItsUse)
{
    MoxSetTarget(nullptr); // reported, and leaves the runtime without a current target
    host.TakeAsserts();
    MoxCharacterInst* inst = MakeCharacterInst(nullptr);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->GetRenderItem(), nullptr);
    EXPECT_EQ(inst->GetType(), MoxCharacterInst::kLevel);
    // Without an item the depth reads as -1. This read and the SetVisible call below each report
    // the missing item, which gives the two asserts; GetRenderItem and GetType report nothing.
    EXPECT_EQ(inst->GetDepth(), -1);
    inst->SetVisible(false);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"mpRenderItem", "mpRenderItem"}));
    End(inst);
}

TEST_F(MoxCharacterInstTest, ForwardersReachTheRenderItem)
{
    MoxCharacterInst* inst = MakeCharacterInst(nullptr);
    inst->SetDepth(7);
    inst->SetClipDepth(9);
    inst->SetVisible(false);
    inst->SetZ(2.5f);
    // The pointer leads into the render item's own matrix, so writing tx here is visible through
    // the item without a further call.
    inst->GetMatrixForWrite()->tx = 40.0f;
    MoxRenderItem* item = inst->GetRenderItem();
    EXPECT_EQ(item->GetDepth(), 7);
    EXPECT_EQ(item->GetClipDepth(), 9);
    EXPECT_FALSE(item->IsVisible());
    EXPECT_EQ(item->GetZ(), 2.5f);
    EXPECT_EQ(item->GetMatrix()->tx, 40.0f);
    // Compares addresses, not contents: the instance keeps no matrix of its own.
    EXPECT_EQ(inst->GetMatrix(), item->GetMatrix());
    End(inst);
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxCharacterInstTest, TypedAccessorsAndScriptMadeMarkReportTheWrongKind)
{
    MoxFile* f = Load("m", EveryInstanceKind());
    MoxCharacter* shape = f->GetAnimation()->GetCharacter(1);
    MoxCharacter* text = f->GetAnimation()->GetCharacter(2);
    shape->SetAnimFile(f);
    text->SetAnimFile(f);
    MoxCharacterInst* s = MakeCharacterInst(shape);
    MoxCharacterInst* t = MakeCharacterInst(text);
    EXPECT_NE(s->GetShapeItem(), nullptr);
    // A typed accessor on the wrong kind returns null and reports its condition. The two calls
    // here and SetMadeByScript below account for the three asserts, in call order; GetShapeItem on
    // a shape adds none.
    EXPECT_EQ(s->GetSpriteItem(), nullptr);
    EXPECT_EQ(s->GetDynamicTextItem(), nullptr);
    s->SetMadeByScript(true);
    EXPECT_FALSE(s->GetRenderItem()->IsMadeByScript());
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"IsSpriteInst() || IsAnimationInst()", "IsDynamicTextInst()",
                                                            "IsSpriteInst() || IsAnimationInst()"}));
    // A dynamic text takes the mark and its text-field forwarders.
    t->SetMadeByScript(true);
    EXPECT_TRUE(t->IsMadeByScript());
    t->SetText(QvString("hello"));
    t->SetScroll(3);
    t->SetLayoutFlags(0x2);
    // Clearing takes away just the bits given, so the 0x2 set before it survives.
    t->ClearLayoutFlags(0x4);
    EXPECT_STREQ(t->GetText()->CStr(), "hello");
    EXPECT_EQ(t->GetScroll(), 3u);
    EXPECT_EQ(t->GetLayoutFlags(), 0x2u);
    EXPECT_TRUE(host.TakeAsserts().empty());
    // A shape has no text.
    EXPECT_EQ(s->GetText(), nullptr);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"IsDynamicTextInst()"}));
    End(s);
    End(t);
    f->Release();
}

TEST_F(MoxCharacterInstTest, TakeStateFromMovesTheHashOnlyWhenTheOtherHasOne)
{
    MoxFile* f = Load("m", EveryInstanceKind());
    MoxCharacter* sprite = f->GetAnimation()->GetCharacter(5);
    sprite->SetAnimFile(f);
    MoxCharacterInst* a = MakeCharacterInst(sprite);
    MoxCharacterInst* b = MakeCharacterInst(sprite);
    MoxCharacterInst* leaf = MakeCharacterInst(nullptr);
    MoxNativeHash* hashB = b->GetNativeHash();
    b->SetDepth(12);
    b->SetVisible(false);
    b->GetMatrixForWrite()->tx = 5.0f;

    // The hash is moved, not shared: b is left with null, so ending both instances cannot destroy
    // the same hash twice. Depth, visibility and matrix are taken over as well.
    a->TakeStateFrom(*b);
    EXPECT_EQ(a->GetNativeHash(), hashB);
    EXPECT_EQ(b->GetNativeHash(), nullptr);
    EXPECT_EQ(a->GetDepth(), 12);
    EXPECT_FALSE(a->IsVisible());
    EXPECT_EQ(a->GetMatrix()->tx, 5.0f);

    leaf->SetDepth(3);
    a->TakeStateFrom(*leaf); // no hash there: a keeps its own
    EXPECT_EQ(a->GetNativeHash(), hashB);
    EXPECT_EQ(a->GetDepth(), 3);
    End(a);
    End(b);
    End(leaf);
    EXPECT_TRUE(host.TakeAsserts().empty());
    f->Release();
}

TEST_F(MoxCharacterInstTest, EndingAnInstanceMarksItsItemAndDestroysItsHash)
{
    MoxFile* f = Load("m", EveryInstanceKind());
    MoxCharacter* button = f->GetAnimation()->GetCharacter(4);
    button->SetAnimFile(f);
    MoxCharacterInst* inst = MakeCharacterInst(button);
    MoxRenderItem* item = inst->GetRenderItem();
    item->AddRef(); // as the render tree's copy of it would
    inst->ReleaseRenderItemAndHash();
    // The mark lets another holder of the item see that its instance has ended, although the item
    // itself is still alive.
    EXPECT_TRUE(item->IsDeletionMarked());
    EXPECT_EQ(inst->GetNativeHash(), nullptr);
    delete inst;
    // The instance's own reference is gone and the one added above remains, so the item is freed
    // by the Release that follows.
    EXPECT_EQ(item->GetRefCount(), 1);
    item->Release();

    // A hash still present at deletion is reported and freed all the same.
    button->SetAnimFile(f);
    MoxCharacterInst* leaked = MakeCharacterInst(button);
    // Deleted on purpose without ReleaseRenderItemAndHash, unlike End, to reach the destructor's
    // own check.
    delete leaked;
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"mpNativeHash == NULL"}));
    f->Release();
}

TEST_F(MoxCharacterInstTest, SetRenderItemSwapsReferences)
{
    MoxCharacterInst* inst = MakeCharacterInst(nullptr);
    MoxRenderItem* first = inst->GetRenderItem();
    // The extra reference keeps first readable after the instance has let go of it.
    first->AddRef();
    inst->SetRenderItem(first); // the same item: nothing
    EXPECT_EQ(first->GetRefCount(), 2);
    MoxRenderItem* second = MoxRenderItem::Make(nullptr, gnCurrUpdateTick);
    // Make hands over one reference and SetRenderItem takes it, as the count of 1 below shows, so
    // the caller must not release second itself.
    inst->SetRenderItem(second);
    EXPECT_EQ(inst->GetRenderItem(), second);
    EXPECT_EQ(second->GetRefCount(), 1);
    // Down from 2: the swap released the instance's reference to the old item.
    EXPECT_EQ(first->GetRefCount(), 1);
    first->Release();
    End(inst);
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxCharacterInstTest, AMovieInstanceHoldsItsImageAndFile)
{
    MoxFile* f = Load("m", EveryInstanceKind());
    MoxAnimation* a = f->GetAnimation();
    MoxCharacter* movie = a->GetMovieCharacter();
    // Taken after Load, so it includes the test's own reference; the count must come back to this
    // value at the end.
    const int32_t fileRefs = f->GetRefCount();
    auto* inst = new MoxAnimationInst(movie, f);
    EXPECT_EQ(inst->GetType(), MoxCharacterInst::kAnimation);
    EXPECT_TRUE(inst->IsSpriteInstBase());
    EXPECT_EQ(inst->mnTimeAccumulator, 0u);
    EXPECT_EQ(inst->GetScriptVersion(), 7);
    EXPECT_EQ(movie->m_pAnimFile, f);
    // Ids 1 to 7 are filled; slot 8 is empty and must not be read through GetCharacter here.
    for (int32_t id = 1; id < 8; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(a->GetCharacter(id)->m_pAnimFile, f);
        // Making the movie instance gives each character one use and the file to load from, which
        // the tests above had to set by hand.
        EXPECT_EQ(a->GetCharacter(id)->m_nRef, 1);
    }
    EXPECT_GT(f->GetRefCount(), fileRefs);
    End(inst);
    for (int32_t id = 1; id < 8; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(a->GetCharacter(id)->m_nRef, 0);
        EXPECT_EQ(a->GetCharacter(id)->m_pAnimFile, nullptr);
    }
    EXPECT_EQ(movie->m_nRef, 0);
    // Ending the instance clears the file of characters 1 to 7, but the movie character keeps its
    // own. It has to be cleared here before the file's count returns to the baseline.
    movie->SetAnimFile(nullptr);
    EXPECT_EQ(f->GetRefCount(), fileRefs);
    EXPECT_TRUE(host.TakeAsserts().empty());
    f->Release();
}

TEST_F(MoxCharacterInstTest, AMovieWithoutVersionDigitRunsVersion6)
{
    MoxFile* f = Load("old", EveryInstanceKind(0));
    auto* inst = new MoxAnimationInst(f->GetAnimation()->GetMovieCharacter(), f);
    EXPECT_EQ(inst->GetScriptVersion(), 6);
    End(inst);
    // The movie character still holds the file after End, so it lets go before the test gives up
    // its own reference.
    f->GetAnimation()->GetMovieCharacter()->SetAnimFile(nullptr);
    f->Release();
}
