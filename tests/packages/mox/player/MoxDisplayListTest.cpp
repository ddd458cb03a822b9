/*
 * Drives a display list through placing, moving, swapping and removing, then through script
 * access, variable binding, event registration and bounds. The fixture loads a ten-character
 * movie, makes a parent clip from slot 1 and edits that clip's own list, so placed children have a
 * real parent whose name table and update flag can be checked. Handles are reference counted: the
 * list holds one reference and a name entry in the parent another, and teardown checks that the
 * number of live handles is back where it started. Asserts are collected by the recording host,
 * and taking them empties the collection, so tests that expect an assert take it before the
 * closing check.
 */
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/player/MovieFixtures.h"
#include "packages/mox/player/MovieHost.h"

#include "packages/mox/player/MoxActionQueue.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxDisplayList.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/player/MoxRenderTree.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/script/MoxInstanceType.h"

#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxStringValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace moxtest;

// The event-mask bits that must be clear once a clip has no input handler left. They include
// 0x400, the bit that onPress sets.
constexpr uint32_t kMoxInputEventsForTest = 0xBFCF8u;

namespace {

// Slot 1 a sprite (the parent clip), slots 2-5 shapes, slot 6 a button, slots 7-9 text fields
// bound to variables.
MovieDescription ListMovie()
{
    MovieDescription d;
    // The slot number is also the character ID: ID 3 in a placement record finds slot 3, a shape.
    // Ten slots make 99 and -1 fall outside the table.
    d.characters.resize(10);
    d.characters[7].type = 2;
    d.characters[7].variableName = "score";
    d.characters[7].initialText = "7";
    d.characters[8].type = 2;
    d.characters[8].variableName = "$title";
    d.characters[9].type = 2;
    d.characters[9].variableName = "lives"; // no initial text
    d.characters[1].type = 5;
    for (int i = 2; i <= 5; ++i)
        d.characters[i].type = 1;
    d.characters[6].type = 4;
    return d;
}

class MoxDisplayListTest : public ::testing::Test {
protected:
    // The order matters: the file list has to exist before the preload, and the movie has to be
    // registered with a host that answers at once, so that a single ProcessFiles leaves a file
    // whose animation can be used on the next lines.
    MoxDisplayListTest() : memory(host)
    {
        MoxCreateFileList();
        movies.answerAtOnce = true;
        target = MoxTargetCreate(nullptr);
        MoxSetTarget(target);
        movies.Add("m", ListMovie());
        MoxPreloadFile("m")->Release();
        gpMoxFiles->ProcessFiles();
        file = gpMoxFiles->FindFile("m");
        image = file->GetAnimation();
        // The movie's root instance keeps every character in use and attributed to the file.
        holder = new MoxAnimationInst(image->GetMovieCharacter(), file);
        // Counted before the root is made, so while a test runs the expected total is this number,
        // plus one for the root, plus the handles placed.
        handlesBefore = MoxCIH::GetLiveCount();
        root = new MoxCIH(image->GetCharacter(1), nullptr);
        // This is the fixture's own reference; the destructor's Release gives it back.
        root->AddRef();
        list = root->GetOwnDisplayList();
    }
    ~MoxDisplayListTest() override
    {
        // The list belongs to the root, so it is emptied while the root is still held. The live
        // count is compared right after the root's release, which makes a handle leaked by a test
        // fail here. The holder, the file, the target and the file list go only after that.
        list->RemoveAll(false);
        root->Release();
        EXPECT_EQ(MoxCIH::GetLiveCount(), handlesBefore) << "every handle was freed";
        holder->ReleaseRenderItemAndHash();
        delete holder;
        image->GetMovieCharacter()->SetAnimFile(nullptr);
        file->Release();
        MoxTargetDestroy(target);
        MoxDestroyFileList();
        host.TakeDebugLines();
    }
    // The remainder maps a step number of zero or more onto slots 2 to 5: Shape(5) is slot 3, and
    // Shape(0) and Shape(4) are the same character.
    MoxCharacter* Shape(int i) { return image->GetCharacter(2 + i % 4); }
    // Places into the root's list with the root as parent. The -1 is the clip depth of a child
    // that masks nothing; the bounds test passes 5 there to make a mask.
    MoxCIH* Place(int32_t depth, MoxCharacter* c, const char* name = nullptr, bool replace = false,
                  bool* created = nullptr)
    {
        return list->PlaceCharacter(depth, c, name, root, replace, -1, created);
    }
    // Follows the forward links only, so tests that care about the backward links check them
    // separately.
    std::vector<MoxCIH*> Items() const
    {
        std::vector<MoxCIH*> out;
        for (MoxCIH* it = list->GetHead(); it; it = it->GetDisplayListNext())
            out.push_back(it);
        return out;
    }

    // The host is declared before the memory scope, whose constructor takes it. Members are
    // destroyed in reverse order, so the host outlives the scope.
    RecordingHost host;
    MoxMemoryScope memory;
    MovieHost movies;
    MoxTarget* target = nullptr;
    MoxFile* file = nullptr;
    MoxAnimation* image = nullptr;
    MoxAnimationInst* holder = nullptr;
    MoxCIH* root = nullptr;
    MoxDisplayList* list = nullptr;
    int32_t handlesBefore = 0;
};

} // namespace

// Random place, replace, move, remove and swap against a model of the list ordered by depth.
TEST_F(MoxDisplayListTest, RandomEditsKeepTheListEqualToADepthOrderedModel)
{
    // The fixed seed repeats the same edits on each run with the same standard library, so the
    // step number shown by SCOPED_TRACE is enough to reproduce a failure.
    std::mt19937 rng(20261217u);
    // A std::map iterates in key order, so walking the model gives the order the list should have.
    std::map<int32_t, MoxCIH*> model;
    // Needs a model that is not empty: with no entries, size() - 1 would wrap to a huge upper
    // bound. Both callers check the size first.
    auto pickExisting = [&]() -> MoxCIH* {
        auto it = model.begin();
        std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(rng));
        return it->second;
    };
    // Searches by handle, since the model is keyed by depth; -1 means the handle is not in it.
    auto depthOf = [&](MoxCIH* h) {
        for (auto& [d, x] : model)
            if (x == h)
                return d;
        return -1;
    };
    std::uniform_int_distribution<int32_t> depthDist(0, 40);
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        // Of the ten values, 0 to 2 place, 3 replaces, 4 and 5 move, 6 and 7 remove, 8 and 9 swap.
        // With an empty model 4 and 5 fall through to the removal, which then finds nothing, and a
        // swap with fewer than two items does nothing.
        const int op = std::uniform_int_distribution<int>(0, 9)(rng);
        const int32_t depth = depthDist(rng);
        if (op <= 2) { // place: create, or modify what sits there
            bool created = false;
            MoxCIH* h = Place(depth, Shape(step), nullptr, false, &created);
            ASSERT_NE(h, nullptr);
            auto it = model.find(depth);
            if (it != model.end()) {
                // Without the replace flag an occupied depth keeps its handle and only takes the
                // new character, so pointers held elsewhere stay good.
                EXPECT_FALSE(created);
                EXPECT_EQ(h, it->second);
                EXPECT_EQ(h->GetCharacterInst()->GetCharacter(), Shape(step));
            } else {
                EXPECT_TRUE(created);
                model[depth] = h;
            }
        } else if (op == 3) { // replace
            bool created = false;
            MoxCIH* before = model.count(depth) ? model[depth] : nullptr;
            if (before)
                before->AddRef(); // keeps the replaced handle's storage from being reused
            MoxCIH* h = Place(depth, Shape(step), nullptr, true, &created);
            EXPECT_TRUE(created);
            if (before) {
                EXPECT_NE(h, before);
                // The test's extra reference keeps the old handle readable here: it has become
                // undefined and is out of the list, while a different handle sits at the depth.
                EXPECT_TRUE(before->isUndefined());
                EXPECT_EQ(before->GetDisplayListNext(), nullptr);
                before->Release();
            }
            model[depth] = h;
        } else if (op <= 5 && !model.empty()) { // move to a free depth
            MoxCIH* h = pickExisting();
            // An occupied target, the handle's own depth included, is skipped. Neither list nor
            // model has changed, so skipping the comparison loses nothing.
            if (model.count(depth))
                continue;
            model.erase(depthOf(h));
            list->GetState()->MoveToDepth(depth, h);
            model[depth] = h;
        } else if (op <= 7) { // remove what sits at a depth (maybe nothing)
            list->RemoveObjectAtDepth(depth);
            model.erase(depth);
        } else if (model.size() >= 2) { // swap two
            MoxCIH* a = pickExisting();
            MoxCIH* b = pickExisting();
            // The two picks are independent and may return the same handle.
            if (a == b)
                continue;
            // Both depths are read before the model is edited, because depthOf searches the model
            // itself.
            const int32_t da = depthOf(a), db = depthOf(b);
            list->GetState()->SwapItems(a, b);
            model[da] = b;
            model[db] = a;
        }
        // The list equals the model: order, depths, identity, links, parent.
        std::vector<MoxCIH*> items = Items();
        // Fatal on purpose: the loop below indexes items by the model's position and would run
        // past the end if the list were shorter.
        ASSERT_EQ(items.size(), model.size());
        size_t i = 0;
        MoxCIH* prev = nullptr;
        for (auto& [d, h] : model) {
            ASSERT_EQ(items[i], h);
            EXPECT_EQ(h->GetDepth(), d);
            EXPECT_EQ(h->GetDisplayListPrevious(), prev);
            EXPECT_EQ(h->GetDisplayListParent(), root);
            // These placements carry no name, so there is no second reference from the parent's
            // name table.
            EXPECT_EQ(h->getRefCount(), 1u) << "the list holds the only reference";
            prev = h;
            ++i;
        }
        ASSERT_TRUE(host.TakeAsserts().empty());
    }
    // The extra one is the root. Any replaced or removed handle still alive would push the count
    // above this.
    EXPECT_EQ(MoxCIH::GetLiveCount(), handlesBefore + 1 + int32_t(model.size()));
}

TEST_F(MoxDisplayListTest, SwappingNeighboursInBothOrdersAndTheFirstKeepsTheLinks)
{
    MoxCIH* a = Place(1, Shape(0));
    MoxCIH* b = Place(2, Shape(1));
    MoxCIH* c = Place(3, Shape(2));
    struct Case {
        MoxCIH* x;
        MoxCIH* y;
    } cases[] = {{a, b}, {a, b}, {c, b}, {a, c}, {b, c}};
    // From a b c the orders are b a c, a b c, a c b, c a b and b a c. That covers neighbours given
    // first-then-second and second-then-first, swaps that change the head, and in the last case
    // the two ends with a between them.
    for (const Case& s : cases)
        list->GetState()->SwapItems(s.x, s.y);
    // Each swap exchanges depths; the list stays ordered by depth with consistent links.
    std::vector<MoxCIH*> items = Items();
    ASSERT_EQ(items.size(), 3u);
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->GetDepth(), int16_t(i + 1));
        EXPECT_EQ(items[i]->GetDisplayListPrevious(), i ? items[i - 1] : nullptr);
    }
    EXPECT_EQ(list->GetHead(), items[0]);
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxDisplayListTest, PlacingTheNameOfAnUndefinedInstanceRevivesThatInstanceAtTheNewDepth)
{
    MoxCIH* menu = Place(5, Shape(0), "menu");
    MoxCIH* other = Place(9, Shape(1));
    menu->SetValid(false); // unloaded where it stands (a load target): still linked
    bool created = false;
    MoxCIH* again = Place(12, Shape(2), "menu", false, &created);
    // The name decides, not the depth: the request for depth 12 finds the undefined handle at 5,
    // gives it the new character and moves it. It counts as created although the handle is an old
    // one.
    EXPECT_EQ(again, menu);
    EXPECT_TRUE(created);
    EXPECT_FALSE(menu->isUndefined());
    EXPECT_EQ(menu->GetDepth(), 12);
    EXPECT_EQ(menu->GetCharacterInst()->GetCharacter(), Shape(2));
    // The list is ordered again after the move: depth 9 now comes before depth 12.
    EXPECT_EQ(Items(), (std::vector<MoxCIH*>{other, menu}));
    EXPECT_EQ(menu->getRefCount(), 2u); // the list and the parent's name entry
    EXPECT_EQ(root->GetNativeHash()->Get(QvString("menu")), menu);
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxDisplayListTest, PlacingWithoutTheNameLinksANewInstanceBeforeTheUndefinedOne)
{
    MoxCIH* menu = Place(5, Shape(0), "menu");
    menu->SetValid(false);
    bool created = false;
    // The undefined handle at depth 5 does not count as an occupant to modify, so a second handle
    // is linked in front of it at the same depth.
    MoxCIH* fresh = Place(5, Shape(1), nullptr, false, &created);
    EXPECT_TRUE(created);
    EXPECT_NE(fresh, menu);
    EXPECT_EQ(Items(), (std::vector<MoxCIH*>{fresh, menu}));
    EXPECT_TRUE(host.TakeAsserts().empty());
    // The undefined handle and its parent's name entry hold each other: the collector's work.
    root->GetNativeHash()->Remove(QvString("menu"));
}

TEST_F(MoxDisplayListTest, RemovingAReferencedInstanceLeavesItUndefinedAndUnnamed)
{
    MoxCIH* clip = Place(3, Shape(0), "clip");
    clip->AddRef(); // a script variable
    list->RemoveObjectAtDepth(3);
    EXPECT_TRUE(list->IsEmpty());
    EXPECT_TRUE(clip->isUndefined());
    // The list's reference and the name entry's are both gone; the one left is the test's, and
    // releasing it below frees the handle before the teardown count.
    EXPECT_EQ(clip->getRefCount(), 1u);
    EXPECT_EQ(root->GetNativeHash()->Get(QvString("clip")), nullptr);
    list->RemoveItem(clip); // undefined: nothing
    EXPECT_TRUE(host.TakeAsserts().empty());
    clip->Release();
}

TEST_F(MoxDisplayListTest, PlaceObject2CreatesMovesAndRespectsScriptControl)
{
    // The flags choose what a record does, and the same record is reused below, so fields set here
    // stay in force until they are overwritten.
    MoxPlaceObject2 rec{};
    rec.nFlags = kMoxPlaceHasCharacter | kMoxPlaceHasMatrix;
    rec.nDepth = 4;
    rec.nCharacterID = 3;
    rec.matrix = {1, 0, 0, 1, 100, 0};
    // The same 32 bits as -1, the clip depth of a child that is not a mask.
    rec.nClipDepth = 0xFFFFFFFFu;
    MoxCIH* h = list->PlaceObject2(rec, root);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetCharacterInst()->GetMatrix()->tx, 100.0f);

    // Move only: the matrix changes; once script-controlled, the timeline leaves it alone.
    rec.nFlags = kMoxPlaceMove | kMoxPlaceHasMatrix;
    rec.matrix.tx = 50;
    EXPECT_EQ(list->PlaceObject2(rec, root), h);
    EXPECT_EQ(h->GetCharacterInst()->GetMatrix()->tx, 50.0f);
    h->SetScriptControlled(true);
    rec.matrix.tx = 7;
    // A move refused because of script control returns null even though an instance sits at that
    // depth, so null does not mean that the depth is empty.
    EXPECT_EQ(list->PlaceObject2(rec, root), nullptr);
    EXPECT_EQ(h->GetCharacterInst()->GetMatrix()->tx, 50.0f);

    // Move only at an empty depth creates from the record's character.
    rec.nDepth = 8;
    // The flags still say only move and matrix, but nCharacterID is still 3 from the first record,
    // and that is the character the new instance gets.
    MoxCIH* made = list->PlaceObject2(rec, root);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetCharacterInst()->GetCharacter(), image->GetCharacter(3));
    // Neither move nor character: nothing.
    rec.nFlags = 0;
    rec.nDepth = 9;
    EXPECT_EQ(list->PlaceObject2(rec, root), nullptr);
    EXPECT_TRUE(host.TakeAsserts().empty());

    // An ID outside the table or naming an empty slot places nothing.
    for (int32_t id : {99, -1, 0x7FFFFFFF}) {
        rec.nFlags = kMoxPlaceHasCharacter;
        rec.nCharacterID = id;
        rec.nDepth = 10;
        EXPECT_EQ(list->PlaceObject2(rec, root), nullptr) << id;
        // Each bad ID has to assert; taking the asserts here also clears them for the next ID.
        EXPECT_FALSE(host.TakeAsserts().empty());
    }
    // The two are those at depths 4 and 8; nothing was left at 9 or 10 by the refused records.
    EXPECT_EQ(list->GetState()->Count(), 2);
}

TEST_F(MoxDisplayListTest, ANameAlreadyMappedInTheParentKeepsItsOldInstance)
{
    MoxCIH* first = Place(1, Shape(0), "twin");
    MoxCIH* second = Place(2, Shape(1), "twin");
    // Both instances carry the name, but a lookup through the parent still finds the first one.
    // Only the first has a name entry pointing at it.
    EXPECT_EQ(root->GetNativeHash()->Get(QvString("twin")), first);
    EXPECT_EQ(second->GetName(), QvString("twin"));
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxDisplayListTest, ButtonsArePlacedInTheirUpState)
{
    MoxCIH* b = Place(2, image->GetCharacter(6));
    // The cast holds because slot 6 is a button character.
    auto* inst = static_cast<MoxButtonInst*>(b->GetCharacterInst());
    EXPECT_EQ(inst->GetState(), MoxButtonInst::kUp);
    EXPECT_TRUE(b->NeedsUpdate());
    // Placing a child marks the parent for update as well as the child.
    EXPECT_TRUE(root->NeedsUpdate());
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxDisplayListTest, ScriptAndRenderWalkSeeTheRealHandles)
{
    // The queries are installed for the whole process, so they are switched off again at the end
    // of the test.
    MoxInstallHandleQueries(true);
    MoxCIH* a = Place(1, Shape(0), "a");
    MoxCIH* b = Place(2, image->GetCharacter(6), "b");
    a->GetCharacterInst()->SetDepth(1);
    EXPECT_EQ(MoxGetInstanceType(a), kMoxInstShape);
    EXPECT_EQ(MoxGetInstanceType(b), kMoxInstButton);
    EXPECT_EQ(MoxGetInstanceType(root), kMoxInstSprite);
    EXPECT_EQ(MoxGetInstanceParent(b), root);
    EXPECT_EQ(MoxGetInstanceParent(root), nullptr);
    EXPECT_STREQ(MoxGetInstanceName(b), "b");
    EXPECT_EQ(MoxGetInstanceDepth(b), 2);
    MoxSetInstanceScriptControlled(a);
    EXPECT_TRUE(a->IsScriptControlled());
    MoxColourTransform* colour = MoxGetInstanceColourTransform(a);
    // The query hands out the instance's own colour transform, not a copy, so a write through the
    // pointer changes the instance.
    EXPECT_EQ(colour, a->GetCharacterInst()->GetColourTransform());

    const MoxRenderTreeQueries& q = MoxGetRenderTreeQueries();
    EXPECT_EQ(q.firstChild(root), a);
    EXPECT_EQ(q.next(a), b);
    EXPECT_EQ(q.previous(b), a);
    EXPECT_EQ(q.parent(b), root);
    EXPECT_EQ(q.item(b), b->GetCharacterInst()->GetRenderItem());

    // Levels come from the root level list, by level number; a level asked for is made.
    MoxDisplayList levels;
    // The global list now points at a local variable; it has to be reset to null before levels
    // goes out of scope.
    MoxSetRootLevelList(&levels);
    MoxCIH* level2 = levels.GetState()->CreateItemAtDepth(2, nullptr, nullptr);
    EXPECT_EQ(MoxGetLevel(2), level2);
    // The render root is the lowest level present: level 2 while it is alone, then level 0 as soon
    // as GetLevel(0) has made it.
    EXPECT_EQ(q.renderRoot(), level2);
    MoxCIH* level0 = static_cast<MoxCIH*>(MoxGetLevel(0));
    ASSERT_NE(level0, nullptr);
    EXPECT_EQ(level0->GetDepth(), 0);
    EXPECT_EQ(level0->GetCharacterInst()->GetType(), MoxCharacterInst::kLevel);
    EXPECT_EQ(MoxGetLevel(0), level0) << "the same handle on the next call";
    EXPECT_EQ(q.renderRoot(), level0);
    // Not every number gets a level made for it: 25 gives null.
    EXPECT_EQ(MoxGetLevel(25), nullptr);
    levels.RemoveAll(false);
    MoxSetRootLevelList(nullptr);
    MoxInstallHandleQueries(false);
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxDisplayListTest, HandleMembersReadAndWriteTheInstance)
{
    MoxCIH* clip = Place(3, image->GetCharacter(1), "clip");
    MoxCharacterInst* inst = clip->GetCharacterInst();
    auto num = [](MoxValue* v) { return MoxValue::ToNumber(v); };
    // Visibility: above 0.5 shows, and reads true only when exactly visible.
    struct VisibleCase {
        float written;
        bool shown;
    } visible[] = {{0.4f, false}, {0.6f, true}, {0.5f, false}, {1.0f, true}, {0.0f, false}};
    for (const VisibleCase& c : visible) {
        SCOPED_TRACE(c.written);
        EXPECT_TRUE(clip->SetMember(QvString("_visible"), MoxFloat::Create(c.written)));
        EXPECT_EQ(inst->IsVisible(), c.shown);
        EXPECT_EQ(clip->GetMember(QvString("_visible")), MoxBoolean::Get(c.shown));
    }
    EXPECT_FALSE(clip->IsScriptControlled()) << "visibility takes no script control";

    EXPECT_TRUE(clip->SetMember(QvString("_x"), MoxFloat::Create(30.0f)));
    EXPECT_EQ(inst->GetMatrix()->tx, 30.0f);
    EXPECT_EQ(num(clip->GetMember(QvString("_x"))), 30.0f);
    // Writing a position takes script control, after which timeline moves leave the instance
    // alone, as the PlaceObject2 test shows.
    EXPECT_TRUE(clip->IsScriptControlled());
    // An undefined value is not consumed; unknown names are not either.
    EXPECT_FALSE(clip->SetMember(QvString("_x"), MoxValue::GetUndefined()));
    EXPECT_FALSE(clip->SetMember(QvString("speed"), MoxFloat::Create(2.0f)));
    // Null says that the handle itself has no such member, which is different from the undefined
    // value that the empty handle returns.
    EXPECT_EQ(clip->GetMember(QvString("speed")), nullptr);
    EXPECT_EQ(num(clip->GetMember(QvString("_currentframe"))), 0.0f) << "no frame shown yet";

    // Renaming moves the parent's entry.
    EXPECT_TRUE(clip->SetMember(QvString("_name"), MoxStringValue::Create("menu")));
    EXPECT_EQ(root->GetNativeHash()->Get(QvString("clip")), nullptr);
    EXPECT_EQ(root->GetNativeHash()->Get(QvString("menu")), clip);
    QvString name;
    MoxValue::ToString(clip->GetMember(QvString("_name")), name);
    EXPECT_EQ(name, QvString("menu"));

    // Shapes take no writes.
    MoxCIH* shape = Place(4, Shape(0));
    EXPECT_FALSE(shape->SetMember(QvString("_x"), MoxFloat::Create(5.0f)));
    EXPECT_EQ(shape->GetCharacterInst()->GetMatrix()->tx, 0.0f);
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxDisplayListTest, ATextFieldPositionCountsItsTextRectangle)
{
    MoxCIH* field = Place(5, image->GetCharacter(7), "field");
    MoxCharacterInst* inst = field->GetCharacterInst();
    inst->SetTextRect(MoxRect{-2.0f, -2.0f, 100.0f, 20.0f});
    // The script sees the left edge of the text rectangle, not the matrix origin. Writing 10 with
    // a left edge of -2 stores tx = 10 - (-2) = 12, and reading gives 12 + (-2) = 10. In y, -4 -
    // (-2) = -2.
    EXPECT_TRUE(field->SetMember(QvString("_x"), MoxFloat::Create(10.0f)));
    EXPECT_EQ(inst->GetMatrix()->tx, 12.0f);
    EXPECT_EQ(MoxValue::ToNumber(field->GetMember(QvString("_x"))), 10.0f);
    EXPECT_TRUE(field->SetMember(QvString("_y"), MoxFloat::Create(-4.0f)));
    EXPECT_EQ(inst->GetMatrix()->ty, -2.0f);
    EXPECT_EQ(MoxValue::ToNumber(field->GetMember(QvString("_y"))), -4.0f);
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxDisplayListTest, AFullNewInstanceListRefusesThePlacement)
{
    MoxNewInstanceList fresh;
    // Room for two new instances, which the sprite and the button below use up.
    ASSERT_TRUE(fresh.Create(2));
    MoxSetNewInstanceList(&fresh);
    MoxCIH* a = Place(1, image->GetCharacter(1)); // sprite
    MoxCIH* b = Place(2, image->GetCharacter(6)); // button
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(fresh.GetCount(), 2);
    EXPECT_EQ(a->getRefCount(), 2u) << "the list and the new-instance list";
    // Full: another sprite is refused outright, a shape does not need a slot.
    EXPECT_EQ(Place(3, image->GetCharacter(1)), nullptr);
    // Exactly one assert for the refused sprite; taking it keeps the check at the end of the test
    // meaningful.
    EXPECT_EQ(host.TakeAsserts().size(), 1u);
    EXPECT_NE(Place(4, Shape(0)), nullptr);
    // Modifying what sits at a depth needs no slot either.
    bool created = true;
    EXPECT_EQ(Place(1, image->GetCharacter(1), nullptr, false, &created), a);
    EXPECT_FALSE(created);
    // Depths 1, 2 and 4; the refused sprite left nothing at 3.
    EXPECT_EQ(list->GetState()->Count(), 3);
    // The global pointer is cleared before the local list is destroyed. That list also holds
    // references to the sprite and the button, which must be gone before teardown counts the live
    // handles.
    MoxSetNewInstanceList(nullptr);
    fresh.Destroy();
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxDisplayListTest, PlacedTextFieldsBindTheirVariablesInTheNearestClip)
{
    MoxInstallHandleQueries(true);
    auto text = [](MoxCIH* h) { return std::string(h->GetCharacterInst()->GetText()->CStr()); };
    auto variable = [&](const char* name) -> std::string {
        MoxValue* v = root->GetNativeHash()->Get(QvString(name));
        if (!v)
            return "<none>";
        QvString out;
        MoxValue::ToString(v, out);
        return out.CStr();
    };
    // A missing variable is created with the field's initial text (or the empty string).
    MoxCIH* score = Place(1, image->GetCharacter(7));
    EXPECT_EQ(text(score), "7");
    EXPECT_EQ(variable("score"), "7");
    MoxCIH* lives = Place(2, image->GetCharacter(9));
    EXPECT_EQ(text(lives), "");
    EXPECT_EQ(variable("lives"), "");
    // An existing one is shown.
    root->GetNativeHash()->Set(QvString("score"), MoxStringValue::Create("42"));
    MoxCIH* again = Place(3, image->GetCharacter(7));
    // The existing value wins over the field's initial text, which is "7" for this same character.
    EXPECT_EQ(text(again), "42");
    // A '$' name is shown as it stands and never touches a variable.
    MoxCIH* title = Place(4, image->GetCharacter(8));
    EXPECT_EQ(text(title), "$title");
    EXPECT_EQ(variable("$title"), "<none>");

    // Refreshing: an unchanged value leaves the layout flags alone; a changed one marks the text.
    MoxCharacterInst* inst = again->GetCharacterInst();
    // Bit 0x1 is set by hand to have something to watch. The refresh with the same value must keep
    // it; the one with a new value clears it and sets 0x2, hence the masked result 0x2.
    inst->SetLayoutFlags(0x1);
    const uint32_t flags = inst->GetLayoutFlags();
    inst->RefreshFromVariable(again);
    EXPECT_EQ(inst->GetLayoutFlags(), flags);
    root->GetNativeHash()->Set(QvString("score"), MoxFloat::Create(5.0f));
    inst->RefreshFromVariable(again);
    // The variable is now the number 5.0, which is turned into text without a fraction.
    EXPECT_EQ(text(again), "5");
    EXPECT_EQ(inst->GetLayoutFlags() & 0x3u, 0x2u);
    // An undefined variable falls back to the initial text.
    root->GetNativeHash()->Remove(QvString("score"));
    inst->RefreshFromVariable(again);
    EXPECT_EQ(text(again), "7");
    MoxInstallHandleQueries(false);
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxDisplayListTest, EventHandlersRegisterTheirEventsAndInput)
{
    MoxCIH* clip = Place(1, image->GetCharacter(1), "clip");
    MoxNativeHash* hash = clip->GetNativeHash();
    MoxValue* handler = MoxStringValue::Create("f"); // any defined value registers
    // A reference to the target's live set, so the checks below see joins and departures as they
    // happen.
    MoxSet& input = target->pAnimationTarget->inputSet;

    EXPECT_TRUE(clip->SetMember(QvString("onPress"), handler));
    EXPECT_TRUE(clip->SetMember(QvString("onPress"), handler));
    EXPECT_EQ(input.GetCount(), 1) << "joined once";
    EXPECT_EQ(hash->Get(QvString("onPress")), handler);
    EXPECT_EQ(hash->GetEventMask() & 0x400u, 0x400u);
    // Null sends the reader to the hash, where the handler was stored by the write.
    EXPECT_EQ(clip->GetMember(QvString("onPress")), nullptr) << "read from the hash";

    EXPECT_TRUE(clip->SetMember(QvString("onRelease"), handler));
    // Writing undefined unregisters one handler. The clip leaves the input set only when its last
    // input handler goes, so onRelease keeps it in until the next write.
    EXPECT_TRUE(clip->SetMember(QvString("onPress"), MoxValue::GetUndefined()));
    EXPECT_TRUE(input.Contains(clip)) << "onRelease still feeds it";
    EXPECT_TRUE(clip->SetMember(QvString("onRelease"), MoxValue::GetUndefined()));
    EXPECT_FALSE(input.Contains(clip));
    EXPECT_EQ(hash->GetEventMask() & kMoxInputEventsForTest, 0u);

    // Focus handlers are plain members.
    EXPECT_FALSE(clip->SetMember(QvString("onSetFocus"), handler));
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxDisplayListTest, TheEmptyHandleAnswersUndefinedAndIsNeverCounted)
{
    MoxCreateEmptyCIH();
    MoxCIH* empty = MoxGetEmptyCIH();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isCIH(false));
    EXPECT_EQ(empty->GetCharacterInst()->GetType(), MoxCharacterInst::kLevel);
    for (const char* name : {"_x", "_name", "_visible", "anything"})
        EXPECT_EQ(empty->GetMember(QvString(name)), MoxValue::GetUndefined()) << name;
    const uint32_t count = empty->getRefCount();
    empty->AddRef();
    // One AddRef against two Releases would leave an ordinary handle one short; here the count
    // does not move at all.
    empty->Release();
    empty->Release();
    EXPECT_EQ(empty->getRefCount(), count);
    MoxDestroyEmptyCIH();
    EXPECT_EQ(MoxGetEmptyCIH(), nullptr);
    EXPECT_TRUE(host.TakeAsserts().empty());
}

// A clip at (100, 50) holding a 0..10 square shape at (5, 5) and a 0..10 square scaled by 2 at
// (20, 0); a mask child of any size never counts.
TEST_F(MoxDisplayListTest, WidthAndHeightMeasureTheDrawnChildrenInTheParentSpace)
{
    for (int i = 0; i < 4; ++i)
        Shape(i)->shape.bounds = MoxBounds{0.0f, 0.0f, 10.0f, 10.0f};
    Shape(2)->shape.bounds = MoxBounds{-500.0f, -500.0f, 500.0f, 500.0f};
    MoxCIH* clip = Place(3, image->GetCharacter(1), "clip");
    auto num = [](MoxValue* v) { return MoxValue::ToNumber(v); };
    // Starts at ones so that the zeros checked below must have been written by the call.
    MoxBounds b{1.0f, 1.0f, 1.0f, 1.0f};
    clip->GetLocalBounds(b);
    EXPECT_EQ(b.xMin, 0.0f) << "an empty clip measures 0, 0, 0, 0";
    EXPECT_EQ(b.xMax, 0.0f);
    EXPECT_EQ(num(clip->GetMember(QvString("_width"))), 0.0f);

    *clip->GetCharacterInst()->GetMatrixForWrite() = MoxMatrix2x3{1.0f, 0.0f, 0.0f, 1.0f, 100.0f, 50.0f};
    MoxDisplayList* children = clip->GetOwnDisplayList();
    MoxCIH* a = children->PlaceCharacter(1, Shape(0), nullptr, clip, false, -1, nullptr);
    MoxCIH* s = children->PlaceCharacter(2, Shape(1), nullptr, clip, false, -1, nullptr);
    MoxCIH* mask = children->PlaceCharacter(3, Shape(2), nullptr, clip, false, 5, nullptr);
    ASSERT_TRUE(a && s && mask);
    *a->GetCharacterInst()->GetMatrixForWrite() = MoxMatrix2x3{1.0f, 0.0f, 0.0f, 1.0f, 5.0f, 5.0f};
    *s->GetCharacterInst()->GetMatrixForWrite() = MoxMatrix2x3{2.0f, 0.0f, 0.0f, 2.0f, 20.0f, 0.0f};

    // In the clip's space the first square covers 5..15 both ways and the scaled one 20..40 by
    // 0..20, together 5..40 by 0..20. The clip's offset of (100, 50) makes that 105..140 by
    // 50..70, so 35 wide and 20 high. The mask's 1000-unit square would swamp these numbers if it
    // counted.
    clip->GetLocalBounds(b);
    EXPECT_EQ(b.xMin, 105.0f);
    EXPECT_EQ(b.yMin, 50.0f);
    EXPECT_EQ(b.xMax, 140.0f);
    EXPECT_EQ(b.yMax, 70.0f);
    EXPECT_EQ(num(clip->GetMember(QvString("_width"))), 35.0f);
    EXPECT_EQ(num(clip->GetMember(QvString("_height"))), 20.0f);
    EXPECT_EQ(num(a->GetMember(QvString("_width"))), 10.0f) << "a shape alone";

    // Writing the width of an axis-aligned clip rescales it to the asked size.
    EXPECT_TRUE(clip->SetMember(QvString("_width"), MoxFloat::Create(70.0f)));
    // The measured width was 35, so asking for 70 scales x by 70 / 35 = 2; the height keeps its
    // 20.
    EXPECT_FLOAT_EQ(clip->GetCharacterInst()->GetMatrix()->a, 2.0f);
    EXPECT_FLOAT_EQ(num(clip->GetMember(QvString("_width"))), 70.0f);
    EXPECT_EQ(num(clip->GetMember(QvString("_height"))), 20.0f);

    // The stage bounds of a child apply every ancestor: the root's own matrix too.
    *root->GetCharacterInst()->GetMatrixForWrite() = MoxMatrix2x3{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1000.0f};
    // The clip now scales x by 2, so the square's 20..40 becomes 40..80, plus 100. In y, 0..20
    // moves by the clip's 50 and the root's 1000.
    s->GetGlobalBounds(b);
    EXPECT_FLOAT_EQ(b.xMin, 100.0f + 2.0f * 20.0f);
    EXPECT_FLOAT_EQ(b.xMax, 100.0f + 2.0f * 40.0f);
    EXPECT_FLOAT_EQ(b.yMin, 1050.0f);
    EXPECT_FLOAT_EQ(b.yMax, 1070.0f);
    MoxCIH* emptyClip = children->PlaceCharacter(4, image->GetCharacter(1), nullptr, clip, false, -1, nullptr);
    emptyClip->GetGlobalBounds(b);
    // Unlike GetLocalBounds, which gives zeros for an empty clip, this leaves min above max. A
    // caller has to test for that before using the size.
    EXPECT_GT(b.xMin, b.xMax) << "nothing drawn leaves the empty accumulation start";
    // The fixture's RemoveAll is called on the root's list, so the clip's own list is emptied
    // here.
    children->RemoveAll(false);
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxDisplayListTest, TextFieldBoundsAreTheirTextRectangle)
{
    MoxCIH* clip = Place(3, image->GetCharacter(1), "clip");
    MoxCIH* field = clip->GetOwnDisplayList()->PlaceCharacter(1, image->GetCharacter(7), "f", clip, false, -1, nullptr);
    ASSERT_NE(field, nullptr);
    field->GetCharacterInst()->SetTextRect(MoxRect{-2.0f, -2.0f, 100.0f, 20.0f});
    *field->GetCharacterInst()->GetMatrixForWrite() = MoxMatrix2x3{1.0f, 0.0f, 0.0f, 1.0f, 10.0f, 0.0f};
    MoxBounds b{};
    clip->GetLocalBounds(b);
    // The rectangle's -2..100 moves by the field's tx of 10 to 8..110; y has no offset and stays
    // -2..20.
    EXPECT_EQ(b.xMin, 8.0f);
    EXPECT_EQ(b.yMin, -2.0f);
    EXPECT_EQ(b.xMax, 110.0f);
    EXPECT_EQ(b.yMax, 20.0f);
    clip->GetOwnDisplayList()->RemoveAll(false);
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxDisplayListTest, RefreshingTextFieldsLaysOutBoundFieldsAgain)
{
    MoxCIH* bound = Place(1, image->GetCharacter(7), "score");
    MoxCIH* child = Place(2, image->GetCharacter(1), "inner");
    // One field sits directly in the root and one inside a child clip, so the refresh has to go
    // down the tree to reach both.
    MoxCIH* nested = child->GetOwnDisplayList()->PlaceCharacter(1, image->GetCharacter(9), "lives", child, false, -1,
                                                                nullptr);
    ASSERT_NE(nested, nullptr);
    // Static because the callback below must be a plain function pointer, and a lambda that
    // converts to one cannot capture a local. It is set back to zero for repeated runs in one
    // process.
    static int sFreed = 0;
    sFreed = 0;
    // Kept so that the host's own callback can be put back at the end; the function table is
    // shared with later tests.
    auto* const recorder = gMoxFuncs.pfnDeallocateString;
    gMoxFuncs.pfnDeallocateString = [](void*, int32_t) { ++sFreed; };
    // Only the addresses matter: they serve as two distinct non-null text renderables, and the
    // replaced callback just counts.
    int hostStrings[2];
    for (MoxCIH* h : {bound, nested}) {
        // Sets 1 and clears 4, the exact opposite of what the refresh must leave, so the check on
        // mask 5 proves that both bits changed.
        h->GetCharacterInst()->SetLayoutFlags(1);
        h->GetCharacterInst()->ClearLayoutFlags(4);
        h->GetCharacterInst()->GetDynamicTextItem()->SetTextRenderable(&hostStrings[h == bound ? 0 : 1]);
    }
    // The refresh starts from the target's levels, so the root is linked in as level 0. It is
    // taken out again below, before the fixture releases it.
    target->pAnimationTarget->levels.GetState()->InsertAtDepth(0, root);
    MoxRefreshTextFields();
    for (MoxCIH* h : {bound, nested}) {
        EXPECT_EQ(h->GetCharacterInst()->GetLayoutFlags() & 5u, 4u) << "laid out again";
        EXPECT_EQ(h->GetCharacterInst()->GetTextState()->pTextRenderable, nullptr) << "its host text goes";
    }
    // One release for each of the two fields.
    EXPECT_EQ(sFreed, 2);
    target->pAnimationTarget->levels.GetState()->RemoveFromList(root, false);
    gMoxFuncs.pfnDeallocateString = recorder;
}
