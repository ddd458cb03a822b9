/*
 * Plays input through the whole path from packed words to script handlers. The fixture loads a
 * small movie, hangs instances under a root clip and queues input words on an animation target;
 * Frame then processes the input and afterwards runs the actions it queued. Handlers append their
 * event name to a shared log, so tests can compare both the order of events and the resulting
 * button states. Further tests cover hit testing, focus movement, the lists of new and of released
 * instances, and what placing an instance registers.
 */
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/player/MovieFixtures.h"
#include "packages/mox/player/MovieHost.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxActionQueue.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxAnimationStatics.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxCharacterInst.h"
#include "packages/mox/player/MoxDisplayList.h"
#include "packages/mox/player/MoxInputDispatch.h"
#include "packages/mox/player/MoxInputSets.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/script/MoxObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moxtest;
using namespace nrtools;

namespace {

// Global because native handlers are plain functions with no place for a test's data. The fixture
// clears it before each test.
std::vector<std::string> gLog;

// One function per event: a handler is told nothing about the event it serves, so the template
// index names it. N must be 0 to 9, the range of the table.
template <int N>
MoxValue* Logger(MoxValue*, int32_t)
{
    static const char* const kNames[] = {"onPress", "onRelease", "onReleaseOutside", "onRollOver", "onRollOut",
                                         "onDragOver", "onDragOut", "onKeyDown", "onMouseDown", "onMouseMove"};
    gLog.push_back(kNames[N]);
    return MoxValue::GetUndefined();
}

// Slot 1 a sprite (the parent clip), slot 2 a shape, slot 3 a button whose hit area is the square
// 0..100 drawn by the shape in every state.
MovieDescription ButtonMovie()
{
    MovieDescription d;
    d.characters.resize(4);
    d.characters[1].type = 5;
    d.characters[1].timeline.frames.resize(2);
    d.characters[2].type = 1;
    d.characters[2].bounds = {0, 0, 100, 100};
    MovieCharacter& b = d.characters[3];
    b.type = 4;
    b.bounds = {0, 0, 100, 100};
    // The corners of the square; the two triangles below share the diagonal from (0, 0) to (100,
    // 100) and together cover it.
    b.hitVertices = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    b.hitTriangles = {{0, 1, 2}, {0, 2, 3}};
    MovieButtonRecord r;
    r.states = 1 | 2 | 4 | 8;
    r.characterId = 2;
    b.records.push_back(r);
    return d;
}

class MoxInputDispatchTest : public ::testing::Test {
protected:
    // The order matters: the file list and the target exist before the movie is loaded, and the
    // file must be processed before its characters can be fetched for the holder and the root
    // clip.
    MoxInputDispatchTest() : memory(host)
    {
        MoxCreateFileList();
        // Lets the host answer the load at once, so a single ProcessFiles is enough to have the
        // file ready.
        movies.answerAtOnce = true;
        target = MoxTargetCreate(nullptr);
        MoxSetTarget(target);
        gMoxActionInterpreter.Initialize(MoxInitParmsT());
        MoxInstallHandleQueries(true);
        MoxInitAnimationStatics(16, 16);
        movies.Add("m", ButtonMovie());
        MoxPreloadFile("m")->Release();
        gpMoxFiles->ProcessFiles();
        file = gpMoxFiles->FindFile("m");
        image = file->GetAnimation();
        holder = new MoxAnimationInst(image->GetMovieCharacter(), file);
        root = new MoxCIH(image->GetCharacter(1), nullptr);
        root->AddRef();
        at = target->pAnimationTarget;
        gLog.clear();
    }
    // Queued actions and the target's content go first, while the instances they may refer to
    // still exist. The root's children are removed before the root, and the file is released
    // before the file list is destroyed. The host and memory members outlive this body.
    ~MoxInputDispatchTest() override
    {
        at->actionPool.Clear();
        at->ReleaseContent();
        MoxShutdownAnimationStatics();
        root->GetOwnDisplayList()->RemoveAll(false);
        root->Release();
        holder->ReleaseRenderItemAndHash();
        delete holder;
        image->GetMovieCharacter()->SetAnimFile(nullptr);
        file->Release();
        MoxInstallHandleQueries(false);
        gMoxActionInterpreter.Shutdown();
        MoxTargetDestroy(target);
        MoxDestroyFileList();
        host.TakeDebugLines();
    }
    // A button at `x`, shown as last drawn.
    MoxCIH* Button(const char* name, int32_t depth, float x)
    {
        // Placing puts the button in the display list, but hit tests read the matrices in the
        // button instance list, which drawing would normally fill. The entry is added here by
        // hand, with a plain shift by x: for x = 50 the button covers 50 to 150.
        MoxCIH* b = root->GetOwnDisplayList()->PlaceCharacter(depth, image->GetCharacter(3), name, root, false, -1,
                                                              nullptr);
        const float m[6] = {1, 0, 0, 1, x, 0};
        MoxGetButtonInstanceList()->Add(b, m);
        return b;
    }
    void Handle(MoxValue* on, const char* name, MoxNativeFn fn)
    {
        MoxNativeFunction* f = MoxNativeFunction::Create(fn);
        // Set as a member and not straight into the hash, so that the instance notices the
        // handler; this is how a clip gets into the input set.
        EXPECT_TRUE(on->SetMember(QvString(name), f));
    }
    // One played frame: the queued input, then the queued scripts.
    void Frame(std::vector<uint32_t> words)
    {
        for (uint32_t w : words)
            at->input.QueueInput(w);
        // All the words are processed before the first handler runs, so handlers see the state
        // after the whole batch of input.
        MoxProcessQueuedInputs(*at);
        at->actionPool.RunQueuedActions();
    }
    // x goes above bit 17 and y times 4 into the lower 17 bits, leaving the two lowest bits zero
    // to mark a pointer word. Pointer(50, 50) is 6553600 + 200 = 6553800.
    static uint32_t Pointer(uint32_t x, uint32_t y) { return (x << 17) | ((y * 4) & 0x1FFFFu); }
    static uint32_t Key(uint32_t code, uint32_t state, uint32_t controller)
    {
        // The two lowest bits are 1, which tells a key word from a pointer word. The state sits
        // from bit 10 and the code from bit 17: a release of code 0 on controller 1 is 1024 + 5 =
        // 1029. State 0 is a press, 1 a release.
        return (code << 17) | ((state << 10) & 0x1FFFFu) | ((controller * 4 + 1) & 0x3FFu);
    }
    // The cast is unchecked, so the instance must be a button. In these tests 1 is up, 2 over and
    // 4 down.
    static uint32_t State(MoxCIH* b) { return static_cast<MoxButtonInst*>(b->GetCharacterInst())->GetState(); }

    RecordingHost host;
    MoxMemoryScope memory;
    MovieHost movies;
    MoxTarget* target = nullptr;
    MoxAnimationTarget* at = nullptr;
    MoxFile* file = nullptr;
    MoxAnimation* image = nullptr;
    MoxAnimationInst* holder = nullptr;
    MoxCIH* root = nullptr;
};

} // namespace

TEST_F(MoxInputDispatchTest, PressDragOutBackInAndReleaseRaiseTheButtonEventsInOrder)
{
    MoxCIH* b = Button("ok", 1, 0);
    Handle(b, "onPress", &Logger<0>);
    Handle(b, "onRelease", &Logger<1>);
    Handle(b, "onRollOver", &Logger<3>);
    Handle(b, "onRollOut", &Logger<4>);
    Handle(b, "onDragOver", &Logger<5>);
    Handle(b, "onDragOut", &Logger<6>);
    Frame({Pointer(50, 50)});
    // Rolling over gives the button the focus, which the press that follows relies on, as a key
    // word carries no position.
    EXPECT_EQ(at->pFocusButton, b);
    EXPECT_EQ(State(b), 2u);
    Frame({Key(0, 0, 1)}); // pressed on it
    EXPECT_EQ(State(b), 4u);
    Frame({Pointer(300, 50)}); // dragged out while held
    // While held, leaving the button takes it from down to over, not to up, and raises a drag
    // event in place of onRollOut.
    EXPECT_EQ(State(b), 2u);
    Frame({Pointer(60, 50)}); // back in
    EXPECT_EQ(State(b), 4u);
    Frame({Key(0, 1, 1)}); // released over it
    EXPECT_EQ(State(b), 2u);
    EXPECT_EQ(gLog, (std::vector<std::string>{"onRollOver", "onPress", "onDragOut", "onDragOver", "onRelease"}));
    gLog.clear();
    // The button is no longer held, so leaving it now is a roll-out and takes the focus away.
    Frame({Pointer(300, 300)});
    EXPECT_EQ(gLog, std::vector<std::string>{"onRollOut"});
    EXPECT_EQ(at->pFocusButton, nullptr);
    EXPECT_EQ(State(b), 1u);
}

TEST_F(MoxInputDispatchTest, ReleasedOutsideGoesUpThenOver)
{
    MoxCIH* b = Button("ok", 1, 0);
    Handle(b, "onReleaseOutside", &Logger<2>);
    Handle(b, "onRollOver", &Logger<3>);
    Frame({Pointer(50, 50)});
    Frame({Key(0, 0, 1)});
    Frame({Pointer(300, 50)});
    // Drops the onRollOver of the first frame, so that the log shows just what the release causes.
    gLog.clear();
    Frame({Key(0, 1, 1)});
    // Both handlers are queued at the front: the later transition's runs first.
    EXPECT_EQ(gLog, (std::vector<std::string>{"onRollOver", "onReleaseOutside"}));
    // It ends as over although the pointer is at 300, outside its square.
    EXPECT_EQ(State(b), 2u);
}

TEST_F(MoxInputDispatchTest, HitTestsUseTheLastDrawnMatricesAndTheTopMostButton)
{
    MoxCIH* left = Button("a", 1, 0);
    MoxCIH* right = Button("b", 2, 50); // overlaps 50..100 and drawn later
    EXPECT_EQ(MoxHitTestButtons(25, 50), left);
    EXPECT_EQ(MoxHitTestButtons(75, 50), right);
    // The right button spans 50 to 150, so 149 is still inside and 151 below is not.
    EXPECT_EQ(MoxHitTestButtons(149, 99), right);
    EXPECT_EQ(MoxHitTestButtons(151, 50), nullptr);
    EXPECT_EQ(MoxHitTestButtons(-1, 50), nullptr);
    // With an input mask on another clip, the button under the pointer takes no focus.
    MoxCIH* other = root->GetOwnDisplayList()->PlaceCharacter(9, image->GetCharacter(1), "other", root, false, -1,
                                                              nullptr);
    // The target's pointer is set directly here, so the reference it stands for has to be added by
    // hand as well.
    at->pInputMask = other;
    other->AddRef();
    EXPECT_TRUE(MoxIsMasked(*at, left));
    EXPECT_FALSE(MoxIsMasked(*at, other));
    Frame({Pointer(25, 50)});
    EXPECT_EQ(at->pFocusButton, nullptr);
}

TEST_F(MoxInputDispatchTest, ArrowsMoveTheFocusAlongTheGridAndListenersHearKeys)
{
    MoxCIH* b22 = Button("b2_2", 1, 0);
    MoxCIH* b31 = Button("b3_1", 2, 200);
    MoxCIH* b32 = Button("b3_2", 3, 400);
    MoxCIH* b12 = Button("b1_2", 4, 600);
    (void)b31;
    (void)b12;
    // With one button in the set, the focus reset has a single candidate.
    at->buttonSet.Add(b22);
    MoxResetFocus(*at);
    EXPECT_EQ(at->pFocusButton, b22);
    // A key listener hears the arrow.
    MoxObject* listener = new MoxObject();
    listener->GetNativeHash()->Set(QvString("onKeyDown"), MoxNativeFunction::Create(&Logger<7>));
    // Storing the handler straight in the hash does not announce it, so the event flags are
    // brought up to date explicitly.
    listener->GetNativeHash()->UpdateEventFlags(listener, QvString("onKeyDown"), false);
    at->listenerSet.Add(listener);
    Frame({Key(2, 0, 2)}); // right
    // The grid is read from the names: one step right of b2_2 is b3_2, although b3_1 at x = 200
    // lies closer than b3_2 at 400.
    EXPECT_EQ(at->pFocusButton, b32);
    EXPECT_EQ(State(b32), 2u);
    EXPECT_EQ(State(b22), 1u);
    EXPECT_EQ(gLog, std::vector<std::string>{"onKeyDown"});
}

TEST_F(MoxInputDispatchTest, TheDelayedReleaseListFreesWhatOnlyItHolds)
{
    MoxDelayedReleaseList* list = MoxGetDelayedReleaseList();
    const int32_t before = MoxCIH::GetLiveCount();
    // Created with a count of zero; the reference taken by the list becomes its only one.
    MoxCIH* alone = new MoxCIH(image->GetCharacter(2), root);
    MoxCIH* held = new MoxCIH(image->GetCharacter(2), root);
    held->AddRef(); // someone else still refers to it
    // Add answers the position in the list, or -1 for an instance already on it.
    EXPECT_EQ(list->Add(alone), 0);
    EXPECT_EQ(list->Add(held), 1);
    EXPECT_EQ(list->Add(held), -1) << "an instance is listed once";
    EXPECT_TRUE(held->IsInRemList());
    list->Process();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(MoxCIH::GetLiveCount(), before + 1) << "the one only the list held is gone";
    EXPECT_FALSE(held->IsInRemList());
    EXPECT_EQ(held->GetCharacterInst(), nullptr) << "the other gave up its instance";
    // The list gave back its reference, leaving the one added above.
    EXPECT_EQ(held->getRefCount(), 1u);
    held->Release();
    EXPECT_EQ(MoxCIH::GetLiveCount(), before);
}

TEST_F(MoxInputDispatchTest, NewInstancesStartOnceAndTheListEmpties)
{
    MoxCIH* clip = root->GetOwnDisplayList()->PlaceCharacter(3, image->GetCharacter(1), "c", root, false, -1, nullptr);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(MoxGetNewInstanceList()->GetCount(), 1);
    MoxProcessNewInstances();
    EXPECT_EQ(MoxGetNewInstanceList()->GetCount(), 0);
    // A frame of -1 is that of a clip whose timeline has not begun.
    EXPECT_NE(static_cast<MoxSpriteInstBase*>(clip->GetCharacterInst())->mnFrame, -1) << "its timeline started";
}

TEST_F(MoxInputDispatchTest, AClipWithPressHandlersActsAsAButton)
{
    MoxCIH* clip = root->GetOwnDisplayList()->PlaceCharacter(5, image->GetCharacter(1), "c", root, false, -1, nullptr);
    // The clip has no shape of its own, so this child supplies the area the pointer can hit.
    ASSERT_NE(clip->GetOwnDisplayList()->PlaceCharacter(1, image->GetCharacter(2), nullptr, clip, false, -1, nullptr),
              nullptr);
    MoxProcessNewInstances();
    Handle(clip, "onPress", &Logger<0>);
    Handle(clip, "onRelease", &Logger<1>);
    Handle(clip, "onReleaseOutside", &Logger<2>);
    Handle(clip, "onRollOver", &Logger<3>);
    Handle(clip, "onRollOut", &Logger<4>);
    EXPECT_TRUE(at->inputSet.Contains(clip));
    Frame({Pointer(10, 10)});
    EXPECT_EQ(at->pMouseTargetClip, clip);
    Frame({Key(0, 0, 1)});
    Frame({Key(0, 1, 1)});
    Frame({Pointer(500, 10)});
    EXPECT_EQ(gLog, (std::vector<std::string>{"onRollOver", "onPress", "onRelease", "onRollOut"}));
    gLog.clear();
    // Press and release fall in one frame here, so the log is filled only after the last word.
    // Only its final entry is checked.
    Frame({Pointer(10, 10), Key(0, 0, 1), Pointer(500, 10), Key(0, 1, 1)});
    EXPECT_EQ(gLog.back(), "onReleaseOutside") << "released away from the clip it was pressed on";
}

TEST_F(MoxInputDispatchTest, PlacedInstancesRegisterTheirEventsAndTakeTheInitObject)
{
    MoxClipAction action{};
    action.nEventFlags = 0x10 | 0x2; // mouse down, enter frame
    MoxPlaceObject2 actions{};
    actions.bHasClipActionList = true;
    actions.nClipActions = 1;
    actions.pClipActions = &action;
    MoxObject* init = new MoxObject();
    init->AddRef();
    init->GetNativeHash()->Set(QvString("speed"), MoxInteger::Create(5));
    // Two kinds of entry: "speed" is an ordinary value, while "_x" names a property and must move
    // the instance.
    init->GetNativeHash()->Set(QvString("_x"), MoxInteger::Create(30));
    MoxCIH* clip = root->GetOwnDisplayList()->Place(nullptr, 4, image->GetCharacter(1), "c", root, false, -1, nullptr,
                                                    nullptr, &actions, 0.0f, init);
    ASSERT_NE(clip, nullptr);
    const uint32_t flags = static_cast<MoxSpriteInstBase*>(clip->GetCharacterInst())->mnFlags;
    // 0x10 | 0x2 = 0x12. The mask leaves out the upper byte, whose bits are not compared.
    EXPECT_EQ(flags & 0xFFFFFFu, 0x12u) << "the clip actions' events, without Initialize and Construct";
    EXPECT_TRUE(at->inputSet.Contains(clip)) << "a mouse event makes it take input";
    EXPECT_EQ(MoxValue::ToInteger(clip->GetNativeHash()->Get(QvString("speed"))), 5);
    EXPECT_EQ(clip->GetCharacterInst()->GetMatrix()->tx, 30.0f) << "_x is written as the member";
    // Placing at the same depth again modifies: nothing registers twice.
    root->GetOwnDisplayList()->Place(nullptr, 4, image->GetCharacter(1), "c", root, false, -1, nullptr, nullptr,
                                     nullptr, 0.0f, nullptr);
    EXPECT_EQ(at->inputSet.GetCount(), 1);
    // A button joins the button set.
    MoxCIH* b = root->GetOwnDisplayList()->Place(nullptr, 6, image->GetCharacter(3), "b", root, false, -1, nullptr,
                                                 nullptr, nullptr, 0.0f, nullptr);
    EXPECT_TRUE(at->buttonSet.Contains(b));
    // Removed while a script still holds it: it waits on the delayed-release list.
    MoxProcessNewInstances();
    // Stands for the script's reference; without it the removal could destroy the clip and the
    // checks below would read freed memory.
    clip->AddRef();
    root->GetOwnDisplayList()->RemoveItem(clip);
    EXPECT_TRUE(clip->isUndefined());
    EXPECT_TRUE(MoxGetDelayedReleaseList()->Contains(clip));
    EXPECT_FALSE(at->inputSet.Contains(clip));
    MoxProcessDelayedReleaseList();
    // Processing the list drops its reference, so the one added above is the last.
    EXPECT_EQ(clip->getRefCount(), 1u);
    clip->Release();
    init->Release();
}
