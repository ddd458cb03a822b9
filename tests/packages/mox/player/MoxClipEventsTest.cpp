// Clip events, class binding, tree queries, removal, masks and zombie movies on real clip handles
// placed from a writer-built movie, with scripts run by the interpreter.
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/player/MovieFixtures.h"
#include "packages/mox/player/MovieHost.h"

#include "formats/mox/ActionAssembler.h"
#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxActionQueue.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxAnimationStatics.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxCIHEditMethods.h"
#include "packages/mox/player/MoxCIHMethods.h"
#include "packages/mox/player/MoxCIHTextField.h"
#include "packages/mox/player/MoxLayoutRequest.h"
#include "packages/mox/script/MoxStringValue.h"
#include "packages/mox/script/MoxTextFormat.h"
#include "packages/mox/player/MoxDisplayList.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/player/MoxLoader.h"
#include "packages/mox/player/MoxMovieFrames.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/player/MoxTreeVisitor.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <string>
#include <vector>

using namespace moxtest;

namespace {

// Frames of the main timeline that hold the scripts the tests run on a clip.
enum Script {
    // Each value is the frame index that RunScript passes on. kScriptFrames sizes the timeline and
    // must stay last, so a new script goes before it.
    kPlaceClip = 0,
    kDefineOnUnload,
    kRegisterItemClass,
    kDefineOnEnterFrame,
    kGotoThenPlay,
    kGoToLabel,
    kLabelOfAnotherClip,
    kStepAndCall,
    kClone,
    kRemove,
    kAttach,
    kCreate,
    kSwapDepthFive,
    kMaskAndDrag,
    kDragActions,
    kLoadMovies,
    kStopMethod,
    kPlayMethod,
    kRegisterStepsClass,
    kRemoveClip,
    kScriptFrames
};

// A script that does not assemble fails the test through the error text, but the stream is still
// returned and the test goes on.
MovieStream Assemble(const std::string& text)
{
    std::string error;
    MovieStream s = nrtools::AssembleActions(text, &error);
    EXPECT_EQ(error, "");
    return s;
}

// The text is put between quotes as it is, so it must not contain a double quote or a backslash
// meant literally.
MovieStream TraceStream(const std::string& text) { return Assemble("Push \"" + text + "\"\nTrace\nEnd\n"); }

// Slot 1 a sprite, 2 a shape, 3 a sprite exported as "item", 4 a button showing the shape in
// its over state, 5 a sprite of three frames tracing their numbers, 6 a sprite of one frame.
MovieDescription EventsMovie()
{
    MovieDescription d;
    // The index is the character id. Slot 0 stays at its defaults; the ids in use are 1 to 8.
    d.characters.resize(9);
    d.characters[8].type = 6; // a sound
    // Exported in lower case; the sound test attaches it as "BEEP" and expects this spelling back.
    d.exports.push_back({"beep", 8});
    d.characters[7].type = 2; // a text field
    d.characters[7].bounds = {0, 0, 100, 20};
    d.characters[7].colour = 0xFF000000u;
    d.characters[5].type = 5;
    d.characters[5].timeline.frames.resize(3);
    for (int f = 0; f < 3; ++f)
        d.characters[5].timeline.frames[f].controls.push_back(
            MovieControl::DoAction(TraceStream("frame " + std::to_string(f))));
    // The label is on the third frame, which is index 2 because frames count from 0. The goto and
    // call scripts rely on that.
    d.characters[5].timeline.frames[2].controls.push_back(MovieControl::FrameLabel("last"));
    d.characters[6].type = 5;
    d.characters[6].timeline.frames.resize(1);
    d.characters[6].timeline.frames[0].controls.push_back(MovieControl::DoAction(TraceStream("only frame")));
    d.characters[1].type = 5;
    d.characters[2].type = 1;
    d.characters[2].bounds = {0, 0, 50, 20};
    d.characters[3].type = 5;
    d.characters[4].type = 4;
    d.characters[4].records.push_back({});
    d.characters[4].records[0].characterId = 2;
    // The first record shows in state 0x2 and the second in 0x1 and 0x2, so a change of state
    // changes how many children the button has.
    d.characters[4].records[0].states = 0x2;
    d.characters[4].records.push_back({});
    d.characters[4].records[1].characterId = 2;
    d.characters[4].records[1].states = 0x1 | 0x2;
    d.exports.push_back({"item", 3});
    d.exports.push_back({"steps", 5});
    d.timeline.frames.resize(kScriptFrames);

    MoviePlace place;
    place.flags = 0x2 | 0x20 | 0x80;
    place.depth = 1;
    place.characterId = 1;
    place.name = "clip";
    place.hasClipActionList = true;
    // An entry holds the event bit, a key code and the actions. The key code matters for the
    // 0x20000 entry, which answers to key 13 and no other.
    place.clipActions.push_back({0x4, 0, TraceStream("unload action")});
    place.clipActions.push_back({0x2, 0, TraceStream("enter action")});
    place.clipActions.push_back({0x20000, 13, TraceStream("key 13 action")});
    place.clipActions.push_back({0x10, 0, TraceStream("mouse down action")});
    d.timeline.frames[kPlaceClip].controls.push_back(MovieControl::Place(place));

    // The name is pushed first, DefineFunction leaves the function on top of it, and SetVariable
    // takes both. The body ends at L1, so running this frame traces nothing.
    d.timeline.frames[kDefineOnUnload].controls.push_back(MovieControl::DoAction(Assemble(R"(Push "onUnload"
DefineFunction "", (), L1
Push "unload function"
Trace
L1:
SetVariable
End
)")));
    // function Item() { trace("constructed " + _currentframe); }
    // Item.prototype.onPress = function() {}; Object.registerClass("item", Item);
    d.timeline.frames[kRegisterItemClass].controls.push_back(MovieControl::DoAction(Assemble(R"(DefineFunction "Item", (), L1
Push "constructed"
Trace
L1:
Push "Item"
GetVariable
Push "prototype"
GetMember
Push "onPress"
DefineFunction "", (), L2
L2:
SetMember
Push "Item"
GetVariable
Push "item", 2, "Object"
GetVariable
Push "registerClass"
CallMethod
Pop
End
)")));
    // Defines the handler as a variable of the clip the script runs on, which is where the
    // enter-frame event later finds it.
    d.timeline.frames[kDefineOnEnterFrame].controls.push_back(MovieControl::DoAction(Assemble(R"(Push "onEnterFrame"
DefineFunction "", (), L1
Push "enter function"
Trace
L1:
SetVariable
End
)")));
    auto script = [&](Script s, const std::string& text) {
        d.timeline.frames[s].controls.push_back(MovieControl::DoAction(Assemble(text)));
    };
    // GotoFrame counts from 0 and stops the clip, so Play must follow it for the clip to end up
    // playing on frame 2.
    script(kGotoThenPlay, "GotoFrame 2\nPlay\nEnd\n");
    script(kGoToLabel, "GoToLabel \"last\"\nEnd\n");
    // The part before the colon is a path to a clip and the part after it a label. The 0 operand
    // asks for no play, so the clip that moves is left stopped.
    script(kLabelOfAnotherClip, "Push \"c:last\"\nGotoFrame2 0\nEnd\n");
    // From frame 0 the steps go to 1, 2 and back to 1. Call then runs the actions of "last", which
    // is frame 2, without moving the clip there.
    script(kStepAndCall, "NextFrame\nNextFrame\nPreviousFrame\nPush \"last\"\nCall\nEnd\n");
    // 16390 is a full depth, 16384 + 6. CloneSprite uses it as given, while the attach and create
    // methods add 16384 themselves.
    script(kClone, "Push \"c\", \"copy\", 16390\nCloneSprite\nEnd\n");
    script(kRemove, "Push \"copy\"\nRemoveSprite\nEnd\n");
    // r = this.attachMovie("item", "a", 3); d = r.getDepth(); none = this.attachMovie("nothing", "n", 4)
    script(kAttach, R"(Push "r", 3, "a", "item", 3, "this"
GetVariable
Push "attachMovie"
CallMethod
SetVariable
Push "d", 0, "r"
GetVariable
Push "getDepth"
CallMethod
SetVariable
Push "none", 4, "n", "nothing", 3, "this"
GetVariable
Push "attachMovie"
CallMethod
SetVariable
End
)");
    // e = createEmptyMovieClip("e", 1); x = e.attachMovie("item", "x", 2);
    // t = createTextField("t", 7, 30, 40, 100, 20); tx = t._x; e.removeMovieClip()
    script(kCreate, R"(Push "e", 1, "e", 2, "this"
GetVariable
Push "createEmptyMovieClip"
CallMethod
SetVariable
Push "x", 2, "x", "item", 3, "e"
GetVariable
Push "attachMovie"
CallMethod
SetVariable
Push "t", 20, 100, 40, 30, 7, "t", 6, "this"
GetVariable
Push "createTextField"
CallMethod
SetVariable
Push "tx", "t"
GetVariable
Push "_x"
GetMember
SetVariable
Push 0, "e"
GetVariable
Push "removeMovieClip"
CallMethod
Pop
End
)");
    // Arguments are pushed last to first, then their count, then the object and the method name.
    // The script passes depth 5, which the method turns into 16389.
    script(kSwapDepthFive, "Push 5, 1, \"this\"\nGetVariable\nPush \"swapDepths\"\nCallMethod\nPop\nEnd\n");
    // startDrag("c", 1) then startDrag("c", true, 10, 20, 110, 70) then stopDrag
    script(kDragActions, R"(Push false, 1, "c"
StartDrag
Push "first"
Trace
Push 10, 20, 110, 70, 1, true, "c"
StartDrag
Push "second"
Trace
EndDrag
End
)");
    // c.loadMovie("menu.SWF"); c.loadMovie("menu.png"); getURL("MENU.SWF", "_level0.d")
    script(kLoadMovies, R"(Push "menu.SWF", 1, "c"
GetVariable
Push "loadMovie"
CallMethod
Pop
Push "menu.png", 1, "c"
GetVariable
Push "loadMovie"
CallMethod
Pop
GetURL "MENU.SWF", "_level0.d"
End
)");
    // The 0 is the argument count. Pop drops the method's result so that nothing stays on the
    // stack.
    script(kStopMethod, "Push 0, \"this\"\nGetVariable\nPush \"stop\"\nCallMethod\nPop\nEnd\n");
    script(kPlayMethod, "Push 0, \"this\"\nGetVariable\nPush \"play\"\nCallMethod\nPop\nEnd\n");
    // Names the clip that frame kPlaceClip places, so it has an effect after PlaceClip has run.
    script(kRemoveClip, "Push \"clip\"\nRemoveSprite\nEnd\n");
    // function Steps() { trace("constructed"); }; Object.registerClass("steps", Steps);
    script(kRegisterStepsClass, R"(DefineFunction "Steps", (), L1
Push "constructed"
Trace
L1:
Push "Steps"
GetVariable
Push "steps", 2, "Object"
GetVariable
Push "registerClass"
CallMethod
Pop
End
)");
    // this.setMask(m); this.startDrag(false, 0, 0, 100, 50)
    script(kMaskAndDrag, R"(Push "m"
GetVariable
Push 1, "this"
GetVariable
Push "setMask"
CallMethod
Pop
Push 50, 100, 0, 0, false, 5, "this"
GetVariable
Push "startDrag"
CallMethod
Pop
End
)");
    return d;
}

// Builds a small running player around EventsMovie: a current target, a root level list, and the
// movie's root clip on level 0 as parent for whatever a test places. The destructor takes all of
// it down and then checks that no handle or render item is left.
class MoxClipEventsTest : public ::testing::Test {
protected:
    MoxClipEventsTest() : memory(host)
    {
        MoxInitParmsT parms;
        // The interpreter is set up before the movie is loaded and is shut down last in the
        // destructor.
        gMoxActionInterpreter.Initialize(parms);
        gMoxTearingDown = 0; // an earlier runtime shutdown leaves it set
        MoxCreateFileList();
        movies.answerAtOnce = true;
        target = MoxTargetCreate(nullptr);
        MoxSetTarget(target);
        MoxInstallHandleQueries(true);
        MoxSetRootLevelList(&levels);
        MoxInstallTextFieldHooks(true);
        MoxInitAnimationStatics(parms.iMaxNewMovieClips, parms.iMaxButtonInstances);
        movies.Add("m", EventsMovie());
        MoxPreloadFile("m")->Release();
        gpMoxFiles->ProcessFiles();
        // A counted reference, given back by the destructor.
        file = gpMoxFiles->FindFile("m");
        image = file->GetAnimation();
        // Counted before level 0 is made, so the root clip itself is covered by the leak checks at
        // teardown.
        handlesBefore = MoxCIH::GetLiveCount();
        itemsBefore = MoxRenderItem::GetLiveCount();
        // Level 0: the movie's root clip.
        level0 = new MoxCIH(nullptr, nullptr);
        level0->SetCharacterInst(new MoxAnimationInst(image->GetMovieCharacter(), file), false);
        levels.GetState()->InsertAtDepth(0, level0);
        // The root clip's own list. Tests place and remove children through it, while levels holds
        // root clips.
        list = level0->GetOwnDisplayList();
        // Drops what setup printed, so a test sees lines from its own steps.
        host.TakeDebugLines();
    }
    // The order matters: references held by queues, lists and classes go first, then the file and
    // the target, and the live counts are compared after that. A reference let go of later would
    // show up as a leak.
    ~MoxClipEventsTest() override
    {
        // Queued actions and the input set can refer to clips, so both are emptied before the
        // clips are removed.
        target->pAnimationTarget->actionPool.Clear();
        target->pAnimationTarget->inputSet.RemoveAll();
        // Set for the removal of the levels and put back at once, so that the remaining steps and
        // the next test do not run in the teardown state.
        gMoxTearingDown = 1;
        levels.RemoveAll(false);
        gMoxTearingDown = 0;
        if (gpRegisteredClasses) // a registered class holds the movie it was defined in
            gpRegisteredClasses->ClearEntries();
        // Removed handles may still wait on the delayed-release list; flushing it gives up those
        // references before the live counts are read.
        MoxReleaseAtEndFlush();
        MoxShutdownAnimationStatics();
        MoxSetRootLevelList(nullptr);
        MoxInstallTextFieldHooks(false);
        // A test that installs its own layout callback leaves it set; clearing it here keeps it
        // from reaching the next test.
        gMoxFuncs.pfnAllocateString = nullptr;
        MoxInstallHandleQueries(false);
        // The movie's file belongs to the target's own file list: it is let go of first.
        image->GetMovieCharacter()->SetAnimFile(nullptr);
        // Matches the FindFile in the constructor. It comes before MoxTargetDestroy because the
        // target's file list owns the file.
        file->Release();
        MoxTargetDestroy(target);
        MoxReleaseClipMethods();
        MoxReleaseClipTemplates();
        EXPECT_EQ(MoxCIH::GetLiveCount(), handlesBefore) << "every handle was freed";
        EXPECT_EQ(MoxRenderItem::GetLiveCount(), itemsBefore) << "every render item was freed";
        MoxDestroyFileList();
        gMoxActionInterpreter.Shutdown();
        host.TakeDebugLines();
    }
    const MoxMovie& Movie() const { return image->movie; }
    // Runs a frame's actions at once with the given clip as context, past the action pool. Actions
    // the script itself causes may still be queued.
    void RunScript(Script s, MoxValue* context) { MoxRunFrameActions(Movie(), context, int32_t(s), nullptr); }
    // Places "clip" from the record in frame 0, the one character here that comes with clip
    // actions. PlaceSprite gives a clip without any.
    MoxCIH* PlaceClip()
    {
        const MoxPlaceObject2* record = Movie().pFrames[kPlaceClip].pControls[0].pPlace;
        MoxCIH* clip = list->PlaceObject2(*record, level0);
        // What the placement's registration gives the sprite: the events of its clip actions.
        auto* sprite = static_cast<MoxSpriteInstBase*>(clip->GetCharacterInst());
        // The same four event bits as the clip actions of the placement: unload, enter frame, key
        // press and mouse down. Without them the clip would not answer to these events.
        sprite->mnFlags |= 0x4 | 0x2 | 0x20000 | 0x10;
        return clip;
    }
    // Character 2 is the 50 by 20 shape that gives the bounds and hit tests their numbers.
    MoxCIH* PlaceShape(MoxCIH* parent, int32_t depth, const char* name)
    {
        return parent->GetOwnDisplayList()->PlaceCharacter(depth, image->GetCharacter(2), name, parent, false, -1,
                                                           nullptr);
    }
    // The default id 1 is a sprite with no frame actions, so such a clip traces nothing by itself.
    // Id 5 has three tracing frames, and id 7 is a text field.
    MoxCIH* PlaceSprite(MoxCIH* parent, int32_t depth, const char* name, int32_t id = 1)
    {
        return parent->GetOwnDisplayList()->PlaceCharacter(depth, image->GetCharacter(id), name, parent, false, -1,
                                                           nullptr);
    }
    // Returns the trace texts since the last call and drops other debug lines on the way, so a
    // test that needs a warning must read TakeDebugLines itself.
    std::vector<std::string> Traces()
    {
        std::vector<std::string> out;
        // The prefix has 10 characters and the line ends in a newline. "MoxTrace: frame 0" with
        // its newline is 18 long, so 18 - 11 = 7 characters from position 10 give "frame 0".
        for (const std::string& line : host.TakeDebugLines())
            if (line.rfind("MoxTrace: ", 0) == 0)
                out.push_back(line.substr(10, line.size() - 11));
        return out;
    }
    MoxActionPool& Pool() { return target->pAnimationTarget->actionPool; }

    // Declared before memory, which is built from it, so it is also destroyed after it.
    RecordingHost host;
    MoxMemoryScope memory;
    MovieHost movies;
    MoxTarget* target = nullptr;
    MoxFile* file = nullptr;
    MoxAnimation* image = nullptr;
    MoxDisplayList levels;
    MoxCIH* level0 = nullptr;
    MoxDisplayList* list = nullptr;
    int32_t handlesBefore = 0;
    int32_t itemsBefore = 0;
};

} // namespace

TEST_F(MoxClipEventsTest, AnUnloadClipActionRunsBeforeTheOnUnloadFunction)
{
    MoxCIH* clip = PlaceClip();
    RunScript(kDefineOnUnload, clip);
    ASSERT_TRUE(clip->HasClipEvent(0x4));
    clip->AddRef(); // a script still holds it
    list->RemoveItem(clip);
    // No queue pass was started here: removing the clip runs the unload action and the onUnload
    // function itself, before RemoveItem returns.
    EXPECT_EQ(Traces(), (std::vector<std::string>{"unload action", "unload function"}));
    EXPECT_TRUE(clip->isUndefined()) << "held elsewhere, it reads as undefined";
    // An undefined handle answers a member lookup with null and does not fail, which a script
    // holding an old clip depends on.
    EXPECT_EQ(clip->GetMember(QvString("_x")), nullptr);
    EXPECT_FALSE(clip->NeedsUpdate());
    clip->Release();
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxClipEventsTest, ClipActionsAreQueuedByEventAndKeyAndHandlersFollow)
{
    MoxCIH* clip = PlaceClip();
    RunScript(kDefineOnEnterFrame, clip);
    // Mouse down goes to the front, enter frame to the back; a key press only for its key code.
    EXPECT_TRUE(clip->FireClipEvent(0x2, 0, true));
    EXPECT_TRUE(clip->FireClipEvent(0x10, 0, false));
    // The key code sits in the bits from 17 up. Code 12 finds no action because the clip's entry
    // is for 13, and the call answers false.
    EXPECT_FALSE(clip->FireClipEvent(0x20000, 12u << 17, false));
    EXPECT_TRUE(clip->FireClipEvent(0x20000, 13u << 17, false));
    EXPECT_FALSE(clip->FireClipEvent(0x100, 0, true)) << "no data action, no onData";
    // Four entries: the mouse down action, the enter action, the onEnterFrame function and the key
    // 13 action.
    EXPECT_EQ(Pool().GetPendingCount(), 4);
    Pool().RunQueuedActions();
    // Mouse down was fired second but runs first because it went to the front. The clip action of
    // enter frame comes before the function of the same event.
    EXPECT_EQ(Traces(), (std::vector<std::string>{"mouse down action", "enter action", "enter function",
                                                  "key 13 action"}));
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxClipEventsTest, TextFieldsAndClipsWithoutTheEventFireNothing)
{
    MoxCIH* shape = PlaceShape(level0, 3, "s");
    // A shape has no events of its own, so firing one answers false and queues nothing.
    EXPECT_FALSE(shape->FireClipEvent(0x2, 0, true));
    MoxCIH* plain = PlaceSprite(level0, 4, "p");
    // Asks for 24 event bits at once; a clip placed without clip actions has none of them.
    EXPECT_FALSE(plain->HasClipEvent(0xFFFFFF));
    EXPECT_FALSE(plain->FireClipEvent(0x4, 0, true));
    EXPECT_EQ(Pool().GetPendingCount(), 0);
}

TEST_F(MoxClipEventsTest, ARegisteredClassRunsAfterThePrototypeIsSetAndItsOnPressJoinsTheInputSet)
{
    RunScript(kRegisterItemClass, level0);
    ASSERT_NE(gpRegisteredClasses, nullptr);
    // Character 3 is the export "item", the symbol for which the script registered its class.
    MoxCIH* item = PlaceSprite(level0, 5, "a", 3);
    host.TakeDebugLines();
    item->BindRegisteredClass();
    // The constructor has traced without a queue pass, so binding runs it directly.
    EXPECT_EQ(Traces(), std::vector<std::string>{"constructed"});
    EXPECT_TRUE(item->IsExtendedClass());
    // The script put onPress on the prototype, not on the clip. The event bit shows that binding
    // also looks there, and the bit is what brings the clip into the input set.
    EXPECT_NE(item->GetNativeHash()->GetEventMask() & 0x400u, 0u);
    EXPECT_TRUE(item->HasMouseEvent());
    EXPECT_TRUE(target->pAnimationTarget->inputSet.Contains(item));
    // A clip of a symbol without a class only gets its prototype objects.
    MoxCIH* plain = PlaceSprite(level0, 6, "b", 1);
    plain->BindRegisteredClass();
    EXPECT_TRUE(Traces().empty());
    // Binding gives prototype objects to every sprite, with or without a class, but a plain one is
    // not marked as extended.
    EXPECT_NE(plain->GetNativeHash()->GetPrototype(), nullptr);
    EXPECT_FALSE(plain->IsExtendedClass());
    EXPECT_FALSE(target->pAnimationTarget->inputSet.Contains(plain));
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxClipEventsTest, TreeQueriesCompareDepthsFromTheRootDown)
{
    MoxCIH* low = PlaceSprite(level0, 2, "low");
    MoxCIH* high = PlaceSprite(level0, 7, "high");
    // Depth 50 inside a parent at 2, against depth 1 inside a parent at 7. The comparison starts
    // at the root, so 7 over 2 decides and the inner depths do not count.
    MoxCIH* inLow = PlaceShape(low, 50, "inLow");
    MoxCIH* inHigh = PlaceShape(high, 1, "inHigh");
    EXPECT_TRUE(high->IsAbove(low));
    EXPECT_FALSE(low->IsAbove(high));
    EXPECT_TRUE(inHigh->IsAbove(inLow)) << "the parents' depths decide";
    EXPECT_FALSE(inLow->IsAbove(inHigh));
    EXPECT_FALSE(high->IsAbove(high));
    EXPECT_FALSE(level0->IsAbove(low)) << "a root has no ancestor";
    // Counted from the root: level0 is 0, low is 1 and inLow is 2.
    EXPECT_EQ(inLow->NestingLevel(), 2);
    EXPECT_EQ(inLow->DepthAtLevel(0), 0);
    EXPECT_EQ(inLow->DepthAtLevel(1), 2);
    EXPECT_EQ(inLow->DepthAtLevel(2), 50);
    // A level below the clip itself has no depth, and -1 says so.
    EXPECT_EQ(inLow->DepthAtLevel(3), -1);
    EXPECT_TRUE(inLow->IsAncestor(level0));
    EXPECT_FALSE(inLow->IsAncestor(high));
    EXPECT_EQ(inLow->GetRootMovie(), level0);
    EXPECT_TRUE(inLow->IsVisibleInChain());
    // Property 11 is the visibility. Hiding the parent is enough to hide inLow, although the
    // shape's own setting is unchanged.
    low->SetProperty(11, 0.0f, false);
    EXPECT_FALSE(inLow->IsVisibleInChain());
    int32_t counts[8] = {};
    level0->CountByType(counts, true);
    // The root adds to the first count, the two shapes to the second and the two sprites to the
    // seventh.
    EXPECT_EQ(std::vector<int32_t>(counts, counts + 8), (std::vector<int32_t>{1, 2, 0, 0, 0, 0, 2, 0}));
    EXPECT_TRUE(low->HasContent());
    EXPECT_FALSE(PlaceSprite(level0, 9, "empty")->HasContent());
}

TEST_F(MoxClipEventsTest, AButtonShowsTheRecordsOfItsState)
{
    MoxCIH* button = level0->GetOwnDisplayList()->PlaceCharacter(8, image->GetCharacter(4), "b", level0, false, -1,
                                                                 nullptr);
    MoxDisplayList* own = button->GetOwnDisplayList();
    // State 0x2 is in both records, so two children appear, at depths 0 and 1, and their parent is
    // the button.
    button->SetButtonState(0x2);
    ASSERT_NE(own->GetHead(), nullptr);
    EXPECT_EQ(own->GetHead()->GetDepth(), 0);
    ASSERT_NE(own->GetHead()->GetDisplayListNext(), nullptr);
    EXPECT_EQ(own->GetHead()->GetDisplayListNext()->GetDepth(), 1);
    EXPECT_EQ(own->GetHead()->GetDisplayListParent(), button);
    // State 0x1 is in the second record alone. Its child keeps depth 1, so a depth follows the
    // record and not the number of children shown.
    button->SetButtonState(0x1);
    ASSERT_NE(own->GetHead(), nullptr);
    EXPECT_EQ(own->GetHead()->GetDepth(), 1);
    EXPECT_EQ(own->GetHead()->GetDisplayListNext(), nullptr);
    MoxCIH* shown = own->GetHead();
    button->SetButtonState(0x1);
    // Compares handles: a rebuild would have made a new child.
    EXPECT_EQ(own->GetHead(), shown) << "the same state rebuilds nothing";
}

TEST_F(MoxClipEventsTest, PlayingAndUpdateBits)
{
    MoxCIH* clip = PlaceSprite(level0, 2, "c");
    MoxCIH* shape = PlaceShape(clip, 1, "s");
    clip->SetPlaying(false);
    EXPECT_FALSE(clip->IsPlaying());
    // The update bits are cleared on the clip and its parent first, so that those seen below can
    // come from SetPlaying(true) alone.
    clip->SetNeedsUpdate(false, false);
    level0->SetNeedsUpdate(false, false);
    clip->SetPlaying(true);
    EXPECT_TRUE(clip->IsPlaying());
    EXPECT_TRUE(clip->NeedsUpdate());
    EXPECT_TRUE(level0->NeedsUpdate()) << "propagated";
    shape->SetNeedsUpdate(true, true);
    // The request is ignored for a shape, whatever is asked.
    EXPECT_FALSE(shape->NeedsUpdate()) << "shapes never need updates";
}

TEST_F(MoxClipEventsTest, MaskingMovesAMaskFromOneClipToAnother)
{
    MoxCIH* a = PlaceSprite(level0, 2, "a");
    MoxCIH* b = PlaceSprite(level0, 3, "b");
    MoxCIH* mask = PlaceSprite(level0, 4, "m");
    a->SetMask(mask);
    EXPECT_EQ(a->GetMask(), mask);
    // The masked clip and the mask carry separate marks: HasMask on the one, HasMaskMatrix on the
    // other. Both must be kept in step when a link is made or broken.
    EXPECT_TRUE(a->GetCharacterInst()->HasMask());
    EXPECT_TRUE(mask->GetCharacterInst()->HasMaskMatrix());
    // A mask serves one clip at a time, so giving it to b takes it away from a first.
    b->SetMask(mask);
    EXPECT_EQ(a->GetMask(), nullptr);
    EXPECT_FALSE(a->GetCharacterInst()->HasMask());
    EXPECT_EQ(b->GetMask(), mask);
    // The mask keeps a link back to the clip it masks under this member name. It lets the removal
    // of the mask find b and free it.
    EXPECT_EQ(mask->GetNativeHash()->Get(QvString("#!MASKSLAVE!#")), b);
    // Removing the mask frees the clip it masked.
    list->RemoveItem(mask);
    EXPECT_EQ(b->GetMask(), nullptr);
    EXPECT_FALSE(b->GetCharacterInst()->HasMask());
    // A masked clip being removed frees its mask.
    MoxCIH* mask2 = PlaceSprite(level0, 5, "m2");
    b->SetMask(mask2);
    // The same link followed from the other side: the masked clip goes, and its mask becomes an
    // ordinary clip with no link back.
    list->RemoveItem(b);
    EXPECT_FALSE(mask2->GetCharacterInst()->HasMaskMatrix());
    EXPECT_EQ(mask2->GetNativeHash()->Get(QvString("#!MASKSLAVE!#")), nullptr);
    // Only handles can mask.
    a->SetMask(MoxValue::GetUndefined());
    EXPECT_EQ(host.TakeDebugLines(),
              std::vector<std::string>{"Mox Warning: Attempting to set an invalid object as a mask to a movieclip.\n"});
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxClipEventsTest, ALoadedMovieHeldElsewhereBecomesAZombieButLevelZeroNever)
{
    // The list must exist and have room for a movie to become a zombie; without one the movie is
    // removed with a warning.
    MoxCreateZombieList(2);
    level0->AddExternalReference();
    level0->Kill(true);
    EXPECT_NE(level0->GetCIHState(), uint32_t(MoxCIH::MoxCIHState_Zombie));
    // The outside reference does not save level 0: its movie instance has been replaced by an
    // empty level instance.
    EXPECT_TRUE(level0->GetCharacterInst()->IsLevelInst()) << "killed like any clip";
    EXPECT_EQ(MoxGetZombieList()->GetNumValues(), 0);

    // A second movie on level 1 whose functions another movie holds.
    MoxCIH* level1 = new MoxCIH(nullptr, nullptr);
    level1->SetCharacterInst(new MoxAnimationInst(image->GetMovieCharacter(), file), false);
    levels.GetState()->InsertAtDepth(1, level1);
    level1->SetName(QvString("_level1"));
    level1->AddExternalReference();
    level1->AddExternalReference();
    level1->ReleaseExternalReference();
    // Two references added and one released leave one, the number that the warning below prints.
    EXPECT_EQ(level1->GetExternalReferenceCount(), 1);
    host.TakeDebugLines();
    levels.RemoveItem(level1);
    EXPECT_EQ(level1->GetCIHState(), uint32_t(MoxCIH::MoxCIHState_Zombie));
    EXPECT_TRUE(level1->IsValid()) << "a zombie stays defined";
    EXPECT_NE(level1->GetCharacterInst(), nullptr);
    EXPECT_EQ(MoxGetZombieList()->GetNumValues(), 1);
    // The file changes state along with the clip, since the functions held elsewhere belong to
    // this movie.
    EXPECT_EQ(file->GetState(), MoxFile::Zombie);
    const std::vector<std::string> lines = host.TakeDebugLines();
    ASSERT_FALSE(lines.empty());
    // The text is compared whole, with the level's name, the file and the image size, so a change
    // in wording shows up here.
    EXPECT_EQ(lines[0], "WARNING :: ANIMATION[name = _level1  file = m.swf  size = " +
                            std::to_string(image->GetImageSize()) +
                            " bytes] HAS 1 EXTERNAL FUNCTION REFERENCES, THEREFORE IT WILL NOT BE REMOVED FROM "
                            "MEMORY UNTIL THEY ARE REMOVED\n");
    EXPECT_TRUE(MoxGarbageCollectionRequested());
    // Let it go: no longer a zombie, it is killed and freed.
    level1->SetCIHState(MoxCIH::MoxCIHState_Normal);
    level1->ReleaseExternalReference();
    level1->Kill(false);
    // Takes the clip's entry off the zombie list, so that the list is empty when it is destroyed.
    MoxGetZombieList()->Pop();
    level1->SetReleaseAtEnd(false);
    level1->Release();
    // The file was marked as a zombie too and is used again by the teardown, so its state is put
    // back by hand.
    file->SetState(MoxFile::Resolved);
    MoxDestroyZombieList();
}

TEST_F(MoxClipEventsTest, AZombieWhoseLastOutsideReferenceGoesIsReleasedAtOnce)
{
    MoxCreateZombieList(2);
    MoxCIH* level1 = new MoxCIH(nullptr, nullptr);
    level1->SetCharacterInst(new MoxAnimationInst(image->GetMovieCharacter(), file), false);
    levels.GetState()->InsertAtDepth(1, level1);
    level1->SetName(QvString("_level1"));
    level1->AddExternalReference();
    level1->AddExternalReference();
    levels.RemoveItem(level1);
    ASSERT_EQ(level1->GetCIHState(), uint32_t(MoxCIH::MoxCIHState_Zombie));
    host.TakeDebugLines();
    level1->ReleaseExternalReference();
    EXPECT_EQ(level1->GetCIHState(), uint32_t(MoxCIH::MoxCIHState_Zombie)) << "one holder is left";
    EXPECT_EQ(MoxGetZombieList()->GetNumValues(), 1);
    // The last of the two references. This release by itself makes the clip normal, takes it off
    // the zombie list and sets its file back to Resolved.
    level1->ReleaseExternalReference();
    EXPECT_EQ(level1->GetCIHState(), uint32_t(MoxCIH::MoxCIHState_Normal));
    EXPECT_EQ(MoxGetZombieList()->GetNumValues(), 0);
    EXPECT_EQ(file->GetState(), MoxFile::Resolved);
    const std::vector<std::string> lines = host.TakeDebugLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("NO LONGER HAS EXTERNAL FUNCTION REFERENCES"), std::string::npos);
    // The clip is off the list but still has its movie, so the test kills it and gives up the
    // remaining reference.
    level1->Kill(false);
    level1->Release();
    MoxDestroyZombieList();
}

namespace {
// At file scope because the callback is a lambda without captures, turned into a plain function
// pointer.
void* gHostControl = nullptr;
int gHostControlCalls = 0;
} // namespace

TEST_F(MoxClipEventsTest, TheUpdateWalkBindsCustomControlsDecidedOnceFromTheirMembers)
{
    MoxCharacter* shape = image->GetCharacter(2);
    // The shape belongs to the shared image, so its render unit is saved and put back at the end.
    MoxRenderableGeometry* savedUnit = shape->shape.pRenderUnit;
    // Gives the shape "frame" render geometry; each of the three clips gets that shape as a child.
    shape->shape.pRenderUnit = new MoxRenderableGeometry(reinterpret_cast<void*>(uintptr_t(0x40)), nullptr);
    MoxCIH* slider = PlaceSprite(level0, 2, "slider", 1);
    PlaceShape(slider, 1, "frame");
    MoxStringValue* typeName = MoxStringValue::Create("Slider");
    // The member "_type" makes the clip a geometry control, named by the member's value.
    slider->GetNativeHash()->Set(QvString("_type"), typeName);
    MoxCIH* host_ = PlaceSprite(level0, 3, "hosted", 1);
    PlaceShape(host_, 1, "frame");
    MoxStringValue* factoryName = MoxStringValue::Create("Map");
    // The member "_CustomControlType" makes the runtime ask the host for a control instead.
    host_->GetNativeHash()->Set(QvString("_CustomControlType"), factoryName);
    MoxCIH* plain = PlaceSprite(level0, 4, "plain", 1);
    PlaceShape(plain, 1, "frame");
    gHostControlCalls = 0;
    gHostControl = reinterpret_cast<void*>(uintptr_t(0x1234));
    // Called for the hosted clip alone: the path is checked on every call, so a request for
    // another clip would fail the test.
    gMoxFuncs.pfnCreateCustomControlZid = [](uint32_t, const char* path, MoxValue*, uintptr_t, int32_t flag) {
        EXPECT_STREQ(path, "/hosted");
        EXPECT_EQ(flag, 1);
        ++gHostControlCalls;
        return gHostControl;
    };
    gMoxFuncs.pfnReleaseRenderData = nullptr; // the host object stays the host's
    // MoxGetInitParms gives a const view, hence the cast. The old value is put back below so that
    // later tests see the option as it was.
    const uint8_t savedOption = MoxGetInitParms().bCustomControls;
    const_cast<MoxInitParmsT&>(MoxGetInitParms()).bCustomControls = 1;

    MoxVisitAfterUpdate(&levels);
    auto kindOf = [](MoxCIH* h) {
        // The decision is kept in two bits of the sprite's flags, starting at bit 26.
        return (static_cast<MoxSpriteInstBase*>(h->GetCharacterInst())->mnFlags >> 26) & 3u;
    };
    // 1 stands for a geometry control, 3 for a control from the host and 2 for a clip found to be
    // neither. The 2 is stored as well, so that the clip is not examined again.
    EXPECT_EQ(kindOf(slider), 1u);
    EXPECT_EQ(kindOf(host_), 3u);
    EXPECT_EQ(kindOf(plain), 2u);
    EXPECT_EQ(plain->GetCharacterInst()->GetRenderItem()->GetKind(), uint32_t(kMoxItemSprite));
    MoxRenderItemCustomControl* item = slider->GetCharacterInst()->GetCustomControlItem();
    ASSERT_NE(item, nullptr);
    // The first parameter is the value of "_type" and the second the clip's path from the root.
    EXPECT_EQ(item->maParameters[0], QvString("Slider"));
    EXPECT_EQ(item->maParameters[1], QvString("/slider"));
    MoxRenderItemCustomControl* hosted = host_->GetCharacterInst()->GetCustomControlItem();
    ASSERT_NE(hosted, nullptr);
    EXPECT_EQ(hosted->GetRenderable()->GetControl(), gHostControl);
    // The next walk keeps the items and asks the host again; a plain clip gains its members too
    // late, as it was decided already.
    plain->GetNativeHash()->Set(QvString("_type"), typeName);
    MoxVisitAfterUpdate(&levels);
    EXPECT_EQ(slider->GetCharacterInst()->GetCustomControlItem(), item);
    // One call per walk: the host is asked again although the item is kept.
    EXPECT_EQ(gHostControlCalls, 2);
    EXPECT_EQ(plain->GetCharacterInst()->GetRenderItem()->GetKind(), uint32_t(kMoxItemSprite));
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{});

    const_cast<MoxInitParmsT&>(MoxGetInitParms()).bCustomControls = savedOption;
    gMoxFuncs.pfnCreateCustomControlZid = nullptr;
    // The clips go first, since their items may still use the render unit that is released next.
    list->RemoveAll(false);
    shape->shape.pRenderUnit->Release();
    shape->shape.pRenderUnit = savedUnit;
}

TEST_F(MoxClipEventsTest, WithoutZombieRoomTheMovieIsRemovedWithAWarning)
{
    MoxCIH* level1 = new MoxCIH(nullptr, nullptr);
    level1->SetCharacterInst(new MoxAnimationInst(image->GetMovieCharacter(), file), false);
    levels.GetState()->InsertAtDepth(1, level1);
    // No zombie list was created in this test, so one outside reference is enough to reach the
    // case without room.
    level1->AddExternalReference();
    std::vector<std::string> notified;
    gMoxFuncs.pfnExternalReferenceNotify = [](uint32_t a, uint32_t, const char*, const char* f) {
        // The callback gets the number of outside references and the file's name without its
        // extension.
        EXPECT_EQ(a, 1u);
        EXPECT_STREQ(f, "m");
    };
    host.TakeDebugLines();
    levels.RemoveItem(level1);
    // Reset before the teardown, whose own removals would otherwise reach this callback.
    gMoxFuncs.pfnExternalReferenceNotify = nullptr;
    const std::vector<std::string> lines = host.TakeDebugLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("THERE IS NO SPACE IS LEFT TO KEEP TRACK THEREFOR IT WILL BE REMOVED FROM MEMORY"),
              std::string::npos);
}

TEST_F(MoxClipEventsTest, APlayingClipStepsItsFramesAndLoopsAndAOneFrameClipStays)
{
    MoxCIH* clip = PlaceSprite(level0, 2, "c", 5);
    MoxCIH* still = PlaceSprite(level0, 3, "s", 6);
    auto* sprite = static_cast<MoxSpriteInstBase*>(clip->GetCharacterInst());
    auto* one = static_cast<MoxSpriteInstBase*>(still->GetCharacterInst());
    std::vector<int32_t> frames;
    for (int i = 0; i < 5; ++i) {
        clip->Advance();
        still->Advance();
        frames.push_back(sprite->mnFrame);
        // Run after each update, so the traces come in the order of the updates and not as one
        // batch at the end.
        Pool().RunQueuedActions();
    }
    // The first update goes from -1 to 0, and after frame 2 the clip wraps back to 0.
    EXPECT_EQ(frames, (std::vector<int32_t>{0, 1, 2, 0, 1}));
    EXPECT_EQ(one->mnFrame, 0);
    // "only frame" appears once: a clip of one frame does not run its actions again on later
    // updates.
    EXPECT_EQ(Traces(), (std::vector<std::string>{"frame 0", "only frame", "frame 1", "frame 2", "frame 0",
                                                  "frame 1"}));
    EXPECT_EQ(sprite->mnFlags & MoxSpriteInstBase::kFirstFramePending, 0u);
    EXPECT_TRUE(clip->NeedsUpdate()) << "a playing timeline of several frames keeps its bit";
    EXPECT_FALSE(still->NeedsUpdate()) << "a one-frame clip without children or events has no work";
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxClipEventsTest, AStoppedClipWithOnEnterFrameGetsEnterFrameEveryUpdate)
{
    MoxCIH* clip = PlaceSprite(level0, 2, "c", 5);
    clip->Advance(); // the first frame (no EnterFrame while it is pending)
    Pool().RunQueuedActions();
    RunScript(kDefineOnEnterFrame, clip);
    clip->SetPlaying(false);
    // Drops the trace of frame 0, so that what follows is from the handler alone.
    host.TakeDebugLines();
    for (int i = 0; i < 3; ++i) {
        // Returns true although the clip is stopped: the handler is still work for each update.
        EXPECT_TRUE(clip->Advance());
        Pool().RunQueuedActions();
    }
    EXPECT_EQ(static_cast<MoxSpriteInstBase*>(clip->GetCharacterInst())->mnFrame, 0);
    EXPECT_EQ(Traces(), (std::vector<std::string>{"enter function", "enter function", "enter function"}));
    // Children are advanced with their parent.
    EXPECT_TRUE(MoxAdvanceChildren(list, 0, false));
    // MoxAdvanceChildren has queued the handler but not run it, so nothing is traced before the
    // pool runs.
    EXPECT_EQ(Traces(), std::vector<std::string>{});
    Pool().RunQueuedActions();
    EXPECT_EQ(Traces(), std::vector<std::string>{"enter function"});
}

TEST_F(MoxClipEventsTest, GotoFrameThenPlayLeavesTheClipPlayingOnThatFrame)
{
    MoxCIH* clip = PlaceSprite(level0, 2, "c", 5);
    auto* sprite = static_cast<MoxSpriteInstBase*>(clip->GetCharacterInst());
    RunScript(kGotoThenPlay, clip);
    // The clip was never advanced and goes from -1 straight to 2. Frames 0 and 1 are skipped, and
    // their actions are not queued.
    EXPECT_EQ(sprite->mnFrame, 2);
    EXPECT_TRUE(clip->IsPlaying());
    Pool().RunQueuedActions();
    EXPECT_EQ(Traces(), std::vector<std::string>{"frame 2"});
    // Set to playing again so that the stop made by the goto can be seen although the frame does
    // not change.
    clip->SetPlaying(true);
    RunScript(kGoToLabel, clip); // already there: nothing runs, but it stops
    EXPECT_EQ(Pool().GetPendingCount(), 0);
    EXPECT_FALSE(clip->IsPlaying());
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxClipEventsTest, AStoppedClipToldToPlayIsMarkedForUpdatesAndAdvancesNextUpdate)
{
    MoxCIH* clip = PlaceSprite(level0, 2, "c", 5);
    auto* sprite = static_cast<MoxSpriteInstBase*>(clip->GetCharacterInst());
    clip->Advance(); // frame 0
    RunScript(kStopMethod, clip);
    EXPECT_FALSE(clip->IsPlaying());
    // The result says whether the clip has work left for later updates, so a stopped clip drops
    // out until something marks it again.
    EXPECT_FALSE(clip->Advance()) << "a stopped clip without events or children has no per-frame work";
    EXPECT_EQ(sprite->mnFrame, 0);
    // Clears the parent's bit, so that finding it set below proves that play passed the mark
    // upwards.
    level0->SetNeedsUpdate(false, false);
    RunScript(kPlayMethod, clip);
    EXPECT_TRUE(clip->IsPlaying());
    EXPECT_TRUE(clip->NeedsUpdate()) << "play marks the clip";
    EXPECT_TRUE(level0->NeedsUpdate()) << "and its parents";
    clip->Advance();
    EXPECT_EQ(sprite->mnFrame, 1);
    Pool().RunQueuedActions();
    // The pool was not run after the first update, so the actions of both frames were still
    // waiting and run here in order.
    EXPECT_EQ(Traces(), (std::vector<std::string>{"frame 0", "frame 1"}));
}

TEST_F(MoxClipEventsTest, ABoundClassRunsAfterTheFirstFrameIsShownAndItsFrameActionsRunRightAfter)
{
    RunScript(kRegisterStepsClass, level0);
    host.TakeDebugLines();
    MoxCIH* clip = PlaceSprite(level0, 5, "s", 5);
    // Shows the first frame, runs the constructor and then the frame's actions. Neither Advance
    // nor a queue pass is called by the test.
    clip->BindRegisteredClass();
    EXPECT_TRUE(clip->IsExtendedClass());
    EXPECT_EQ(static_cast<MoxSpriteInstBase*>(clip->GetCharacterInst())->mnFrame, 0);
    EXPECT_EQ(Traces(), (std::vector<std::string>{"constructed", "frame 0"}));
    EXPECT_EQ(Pool().GetPendingCount(), 0);
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxClipEventsTest, ActionsPendingWhenAClipUnloadsRunAfterItsOnUnloadFunction)
{
    MoxCIH* clip = PlaceClip();
    RunScript(kDefineOnUnload, clip);
    MoxCIH* other = PlaceSprite(level0, 2, "c", 5);
    other->Advance(); // queues its first frame's actions
    host.TakeDebugLines();
    list->RemoveItem(clip);
    // "frame 0" belongs to the other clip. Removing a clip with an onUnload function also runs
    // what was waiting in the pool, after that function.
    EXPECT_EQ(Traces(), (std::vector<std::string>{"unload action", "unload function", "frame 0"}));
    EXPECT_EQ(Pool().GetPendingCount(), 0);
}

TEST_F(MoxClipEventsTest, AQueuePassStartedFromARunningEntryRunsOnlyTheEntriesAfterIt)
{
    // The clip's frame actions remove the clip with onUnload; the pass that follows its onUnload
    // must neither run the removing entry again nor drop it while it runs.
    MoxCIH* clip = PlaceClip();
    RunScript(kDefineOnUnload, clip);
    MoxCIH* other = PlaceSprite(level0, 2, "c", 5);
    // The three entries are queued in the order remove, first frame of the other clip, clone. The
    // first one starts a second pass from inside the running one.
    MoxQueueFrameActions(Movie(), level0, kRemoveClip);
    other->Advance();
    MoxQueueFrameActions(Movie(), level0, kClone);
    ASSERT_EQ(Pool().GetPendingCount(), 3);
    host.TakeDebugLines();
    Pool().RunQueuedActions();
    // The removing entry ran once; the other clip's frame and the clone ran in the pass after
    // onUnload, and the copy's own first frame in the same pass.
    EXPECT_EQ(Traces(), (std::vector<std::string>{"unload action", "unload function", "frame 0", "frame 0"}));
    // Shows that the clone entry ran: the copy stands at the depth given in the script.
    EXPECT_NE(list->GetState()->GetItemAtDepth(16390, nullptr), nullptr);
    EXPECT_EQ(Pool().GetPendingCount(), 0);
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{});
}

TEST_F(MoxClipEventsTest, ALabelPathFindsTheLabelInTheNamedClipButMovesTheScriptsClip)
{
    MoxCIH* named = PlaceSprite(level0, 2, "c", 5);
    MoxCIH* mover = PlaceSprite(level0, 3, "d", 5);
    RunScript(kLabelOfAnotherClip, mover);
    // The path looks the label up in "c" and finds frame 2, but the clip the script runs on is the
    // one that goes there. "c" stays at -1, not yet started.
    EXPECT_EQ(static_cast<MoxSpriteInstBase*>(mover->GetCharacterInst())->mnFrame, 2);
    EXPECT_FALSE(mover->IsPlaying());
    EXPECT_EQ(static_cast<MoxSpriteInstBase*>(named->GetCharacterInst())->mnFrame, -1);
}

TEST_F(MoxClipEventsTest, StepsStopAndCallRunsALabelledFrameNow)
{
    MoxCIH* clip = PlaceSprite(level0, 2, "c", 5);
    clip->Advance(); // frame 0
    Pool().RunQueuedActions();
    host.TakeDebugLines();
    RunScript(kStepAndCall, clip);
    EXPECT_EQ(static_cast<MoxSpriteInstBase*>(clip->GetCharacterInst())->mnFrame, 1);
    EXPECT_FALSE(clip->IsPlaying());
    // The pool is not run here, so the actions of the frames stepped through are not in the trace
    // and the one line comes from Call.
    EXPECT_EQ(Traces(), std::vector<std::string>{"frame 2"}) << "Call runs the frame's actions at once";
}

TEST_F(MoxClipEventsTest, CloneSpriteCopiesTheClipAndRemoveSpriteTakesItAway)
{
    MoxCIH* clip = PlaceSprite(level0, 2, "c", 5);
    // Moves the original before cloning, so that the copied position differs from a fresh clip's.
    clip->SetProperty(0, 40.0f, true);
    RunScript(kClone, level0);
    MoxCIH* copy = list->GetState()->GetItemAtDepth(16390, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), QvString("copy"));
    EXPECT_EQ(copy->GetCharacterInst()->GetCharacter(), clip->GetCharacterInst()->GetCharacter());
    EXPECT_EQ(copy->GetProperty(0), 40.0f) << "the render state is copied";
    // The copy is also reachable by name as a member of its parent.
    EXPECT_EQ(level0->GetNativeHash()->Get(QvString("copy")), copy);
    RunScript(kRemove, level0);
    EXPECT_EQ(list->GetState()->GetItemAtDepth(16390, nullptr), nullptr);
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxClipEventsTest, AttachMoviePlacesTheExportAtScriptDepthAndGetDepthTakesTheOffsetOff)
{
    RunScript(kAttach, level0);
    MoxNativeHash* vars = level0->GetNativeHash();
    MoxValue* r = vars->Get(QvString("r"));
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->isCIH(false));
    MoxCIH* attached = static_cast<MoxCIH*>(r);
    // Depth 3 in the script becomes 16384 + 3 = 16387 in the list, and getDepth takes the same
    // offset off again.
    EXPECT_EQ(attached->GetDepth(), 16387);
    EXPECT_EQ(attached->GetCharacterInst()->GetCharacter(), image->GetCharacter(3));
    EXPECT_EQ(attached->GetName(), QvString("a"));
    EXPECT_EQ(list->GetState()->GetItemAtDepth(16387, nullptr), attached);
    EXPECT_EQ(MoxValue::ToInteger(vars->Get(QvString("d"))), 3);
    // An unknown export name sets the variable to undefined and prints a line, without an assert.
    EXPECT_FALSE(vars->Get(QvString("none"))->IsValid());
    const std::vector<std::string> lines = host.TakeDebugLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Trying to attachMovie: 'nothing' could not be found.\n"),
              lines.end());
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxClipEventsTest, CreatedClipsAndTextFieldsLiveAtScriptDepths)
{
    RunScript(kCreate, level0);
    MoxNativeHash* vars = level0->GetNativeHash();
    // createTextField got depth 7, to which the script offset is added.
    MoxCIH* text = list->GetState()->GetItemAtDepth(16384 + 7, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->GetCharacterInst()->IsDynamicTextInst());
    EXPECT_FALSE(vars->Get(QvString("t"))->IsValid()) << "createTextField answers undefined";
    EXPECT_EQ(MoxValue::ToNumber(vars->Get(QvString("tx"))), 0.0f) << "t was undefined when read";
    // Position and size are the script's last four arguments: 30, 40, 100 and 20.
    EXPECT_EQ(MoxValue::ToNumber(text->GetMember(QvString("_x"))), 30.0f);
    EXPECT_EQ(MoxValue::ToNumber(text->GetMember(QvString("_y"))), 40.0f);
    const MoxRect* rect = text->GetCharacterInst()->GetTextRect();
    EXPECT_EQ(rect->xMax - rect->xMin, 100.0f);
    EXPECT_EQ(rect->yMax - rect->yMin, 20.0f);
    // The empty clip found "item" through its parent and was then removed with it.
    MoxValue* x = vars->Get(QvString("x"));
    ASSERT_NE(x, nullptr);
    // The variable still refers to the removed clip: isCIH(true) accepts a dead handle, and
    // IsValid tells that it is one.
    EXPECT_TRUE(x->isCIH(true));
    EXPECT_FALSE(x->IsValid()) << "removed with its parent";
    // The empty clip was made at depth 1, so its place was 16384 + 1.
    EXPECT_EQ(list->GetState()->GetItemAtDepth(16385, nullptr), nullptr);
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxClipEventsTest, SwapDepthsMovesSwapsOrDoesNothing)
{
    MoxCIH* clip = PlaceSprite(level0, 16384 + 5, "c");
    RunScript(kSwapDepthFive, clip);
    EXPECT_EQ(clip->GetDepth(), 16389) << "already there";
    MoxCIH* other = PlaceSprite(level0, 16384 + 9, "o");
    // Depth 16389 is taken by clip, so the two exchange depths and clip gets 16384 + 9 = 16393.
    RunScript(kSwapDepthFive, other);
    EXPECT_EQ(other->GetDepth(), 16389);
    EXPECT_EQ(clip->GetDepth(), 16393) << "the two swapped";
    RunScript(kSwapDepthFive, clip);
    EXPECT_EQ(clip->GetDepth(), 16389);
    EXPECT_EQ(other->GetDepth(), 16393);
    MoxCIH* alone = PlaceSprite(level0, 16384 + 20, "z");
    // Both are removed so that 16389 is free, which leaves the case of a move without a partner.
    list->RemoveItem(clip);
    list->RemoveItem(other);
    RunScript(kSwapDepthFive, alone);
    EXPECT_EQ(alone->GetDepth(), 16389) << "nothing there: it moves";
}

TEST_F(MoxClipEventsTest, SetMaskAndStartDragThroughTheMethods)
{
    MoxCIH* clip = PlaceSprite(level0, 2, "c");
    MoxCIH* mask = PlaceSprite(level0, 3, "m");
    clip->SetProperty(0, 10.0f, true);
    clip->SetProperty(1, 20.0f, true);
    target->pAnimationTarget->nMouseX = 15;
    target->pAnimationTarget->nMouseY = 27;
    // The script looks "m" up from the clip it runs on, while placing the mask named it in the
    // parent, so the clip is given its own member.
    clip->GetNativeHash()->Set(QvString("m"), mask);
    RunScript(kMaskAndDrag, clip);
    EXPECT_EQ(clip->GetMask(), mask);
    MoxAnimationTarget* t = target->pAnimationTarget;
    EXPECT_EQ(t->pDragClip, clip);
    // With the lock argument false the distance to the pointer is kept: 15 - 10 = 5 and 27 - 20 =
    // 7.
    EXPECT_EQ(t->afDragOffset[0], 5.0f);
    EXPECT_EQ(t->afDragOffset[1], 7.0f);
    EXPECT_EQ(std::vector<float>(t->afDragLimits, t->afDragLimits + 4), (std::vector<float>{0, 0, 100, 50}));
    // The drag holds a counted reference to the clip. It is ended by hand here, so that reference
    // is released along with it.
    t->pDragClip = nullptr;
    clip->Release();
}

TEST_F(MoxClipEventsTest, AMaskWithAlphaTenIsLiftedTo51AndFollowsItsParentsAfterAnUpdate)
{
    MoxCIH* holder = PlaceSprite(level0, 2, "h");
    // Placed inside holder, so that the mask matrix has to include a parent that the masked clip
    // does not share.
    MoxCIH* mask = PlaceSprite(holder, 1, "m");
    MoxCIH* clip = PlaceSprite(level0, 3, "c");
    clip->SetMask(mask);
    mask->SetProperty(7, 10.0f, true); // _alpha
    // An alpha of 10 out of 100 is about 25 on the scale to 255, below the floor of 51.
    EXPECT_LT(mask->GetCharacterInst()->GetColourTransform()->mMultiply.GetChannel(0), 51);
    holder->SetProperty(0, 30.0f, true);
    level0->SetProperty(1, 5.0f, true);
    MoxVisitAfterUpdate(&levels);
    EXPECT_EQ(mask->GetCharacterInst()->GetColourTransform()->mMultiply.GetChannel(0), 51);
    const MoxMatrix2x3* m = mask->GetCharacterInst()->GetRenderItem()->GetMaskMatrix();
    ASSERT_NE(m, nullptr);
    // The mask itself stands at 0, 0. The 30 comes from holder and the 5 from the root, so the
    // matrix is built over all parents.
    EXPECT_EQ(m->tx, 30.0f);
    EXPECT_EQ(m->ty, 5.0f);
    // A hidden mask is skipped with everything below it.
    holder->SetProperty(11, 0.0f, false);
    mask->SetProperty(7, 0.0f, true);
    MoxVisitAfterUpdate(&levels);
    // Stays 0: the walk did not go below the hidden holder, so the lift to 51 was not applied.
    EXPECT_EQ(mask->GetCharacterInst()->GetColourTransform()->mMultiply.GetChannel(0), 0);
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxClipEventsTest, TheXmlDumpClosesTheInnerLevelAfterItsLastChild)
{
    MoxCIH* a = PlaceSprite(level0, 1, "a");
    MoxCIH* b = PlaceSprite(level0, 2, "b");
    MoxCIH* c = PlaceShape(b, 1, "c");
    b->SetProperty(11, 0.0f, false); // the dump lists hidden clips too
    host.TakeDebugLines();
    MoxDumpTree(&levels);
    // Builds a line in the dump's own format. The closing tag stands on the line of the last
    // child, after that child's own element.
    auto line = [](int32_t depth, MoxCIH* h, int type, int visible, int d, const char* name, const char* end,
                   const char* closing) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "%s<TreeDepth%d value=\"0X%p\" type=\"%d\" visible=\"%d\" depth=\"%d\" name=\"%s\"%s %s\n",
                      std::string(size_t(depth), '\t').c_str(), depth, static_cast<void*>(h), type, visible, d, name,
                      end, closing);
        return std::string(text);
    };
    EXPECT_EQ(host.TakeDebugLines(), (std::vector<std::string>{
                                         line(0, level0, 9, 1, 0, "", ">", ""),
                                         line(1, a, 5, 1, 1, "a", "/>", ""),
                                         line(1, b, 5, 0, 2, "b", ">", ""),
                                         line(2, c, 1, 1, 1, "c", "/>", "</TreeDepth1>"),
                                     }));
}

TEST_F(MoxClipEventsTest, NestingBeyondTheMatrixHelperAndTheIndentWritesNothingPastThem)
{
    MoxCIH* parent = level0;
    // Six levels more than the dump indents, and too many for the matrix helper to collect the
    // parents.
    for (int i = 0; i < kMoxMaxDumpIndent + 6; ++i)
        parent = PlaceSprite(parent, 1, "n");
    MoxCIH* mask = PlaceSprite(parent, 2, "deepMask");
    MoxCIH* clip = PlaceSprite(level0, 5, "c");
    clip->SetMask(mask);
    // A copy, not a pointer, so that it keeps the values from before the update.
    const MoxMatrix2x3 before = *mask->GetCharacterInst()->GetRenderItem()->GetMaskMatrix();
    // Would move the mask matrix by 12 if the parents could be combined, so an unchanged tx shows
    // that the update gave up.
    parent->SetProperty(0, 12.0f, true);
    MoxVisitAfterUpdate(&levels);
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"nCount < MAX_MATRIX_HELPER"});
    EXPECT_EQ(mask->GetCharacterInst()->GetRenderItem()->GetMaskMatrix()->tx, before.tx) << "left as it was";
    // The lift of a faint alpha is no cause for change here, as the mask is fully opaque at 255.
    EXPECT_EQ(mask->GetCharacterInst()->GetColourTransform()->mMultiply.GetChannel(0), 255);
    host.TakeDebugLines();
    MoxDumpTree(&levels);
    const std::vector<std::string> lines = host.TakeDebugLines();
    // One line for the root, one for each of the kMoxMaxDumpIndent + 6 nested clips, and one each
    // for the deep mask and the clip.
    ASSERT_EQ(lines.size(), size_t(kMoxMaxDumpIndent + 6 + 3));
    const std::string& deepest = lines[size_t(kMoxMaxDumpIndent + 7)];
    // The tabs stop at the limit while the number in the tag goes on: the deep mask is at level
    // kMoxMaxDumpIndent + 7, printed as 71.
    EXPECT_EQ(deepest.find_first_not_of('\t'), size_t(kMoxMaxDumpIndent));
    EXPECT_NE(deepest.find("<TreeDepth71 "), std::string::npos);
}

namespace {

MoxValue* Member(MoxCIH* h, const char* name) { return h->GetMember(QvString(name)); }
// True means that the clip dealt with the member itself; false means that the write goes on to the
// hash.
bool Write(MoxCIH* h, const char* name, MoxValue* v) { return h->SetMember(QvString(name), v); }
std::string ValueText(const MoxValue* v)
{
    QvString s;
    MoxValue::ToString(v, s);
    return s.CStr();
}

// At file scope because the layout callback has no captures.
std::vector<MoxLayoutRequest> gLayouts;

} // namespace

TEST_F(MoxClipEventsTest, TextColourIsStoredOpaqueAndReadBackAsRgb)
{
    MoxCIH* field = PlaceSprite(level0, 3, "t", 7);
    EXPECT_TRUE(Write(field, "textColor", MoxInteger::Create(0xFF0000)));
    // The colour is written as 0xFF0000 and stored with a full alpha byte in front; reading it
    // back takes that byte off.
    EXPECT_EQ(field->GetCharacterInst()->GetTextState()->nTextColour, 0xFFFF0000u);
    EXPECT_EQ(MoxValue::ToInteger(Member(field, "textColor")), 0xFF0000);
    // Tests two bits together: 0x400 must have been set by the change and bit 0x1 must be clear.
    EXPECT_EQ(field->GetCharacterInst()->GetLayoutFlags() & 0x401u, 0x400u);
}

TEST_F(MoxClipEventsTest, TextFieldMembersMarkTheirChanges)
{
    MoxCIH* field = PlaceSprite(level0, 3, "t", 7);
    MoxCharacterInst* inst = field->GetCharacterInst();
    inst->ClearLayoutFlags(~0u);
    // Starts from a known state with just bit 0x1 set, so that the changes made by a write can be
    // read exactly.
    inst->SetLayoutFlags(1);
    EXPECT_EQ(ValueText(Member(field, "autoSize")), "none");
    Write(field, "autoSize", MoxStringValue::Create("TRUE"));
    // "TRUE" is taken as a way to write "left", whatever its case.
    EXPECT_EQ(ValueText(Member(field, "autoSize")), "left");
    // The write set 0x8 and 0x4 and cleared the 0x1 set above.
    EXPECT_EQ(inst->GetLayoutFlags(), 0x8u | 0x4u) << "switched on from none";
    Write(field, "autoSize", MoxStringValue::Create("Center"));
    EXPECT_EQ(ValueText(Member(field, "autoSize")), "center");
    EXPECT_NE(inst->GetLayoutFlags() & 0x10u, 0u);
    // The same text again changes nothing.
    Write(field, "text", MoxStringValue::Create("lap"));
    inst->ClearLayoutFlags(~0u);
    inst->SetLayoutFlags(1);
    Write(field, "text", MoxStringValue::Create("lap"));
    // The flags are as set two lines earlier: an equal text is noticed and causes no new layout.
    EXPECT_EQ(inst->GetLayoutFlags(), 1u);
    EXPECT_EQ(ValueText(Member(field, "text")), "lap");
    EXPECT_EQ(MoxValue::ToInteger(Member(field, "length")), 3);
    EXPECT_EQ(ValueText(Member(field, "type")), "dynamic");
    EXPECT_FALSE(Member(field, "variable")->IsValid());
    // A null result means that the field does not answer this member at all, while "variable"
    // above is answered with undefined.
    EXPECT_EQ(Member(field, "hscroll"), nullptr);
    // Scroll is clamped to 1..maxscroll.
    static_cast<MoxTextInst*>(inst)->SetMaxScroll(3);
    // 0 is raised to 1 and 1000 lowered to the maximum of 3. -1 also ends at 3, the upper limit
    // and not the lower.
    for (auto [written, stored] : {std::pair{0, 1}, {1000, 3}, {2, 2}, {-1, 3}}) {
        EXPECT_FALSE(Write(field, "scroll", MoxInteger::Create(written))) << "scroll continues to the hash";
        EXPECT_EQ(MoxValue::ToInteger(Member(field, "scroll")), stored) << written;
    }
    // An undefined width is not taken by the field, and the number written next is.
    EXPECT_FALSE(Write(field, "_width", MoxValue::GetUndefined()));
    EXPECT_TRUE(Write(field, "_width", MoxFloat::Create(60.0f)));
    EXPECT_EQ(inst->GetTextRect()->xMax - inst->GetTextRect()->xMin, 60.0f);
}

TEST_F(MoxClipEventsTest, LayoutAsksTheHostAndAnEmptyAutoSizedFieldIsFourWide)
{
    MoxCIH* field = PlaceSprite(level0, 3, "t", 7);
    gLayouts.clear();
    // Stands in for the host's text layout: it records the request as received and then writes its
    // results into the same struct.
    gMoxFuncs.pfnAllocateString = [](const MoxLayoutRequest* r) -> void* {
        gLayouts.push_back(*r);
        auto* w = const_cast<MoxLayoutRequest*>(r);
        w->right = w->left + 40.0f; // the text needs 40 pixels
        w->fTextWidth = 36.0f;
        w->fTextHeight = 10.0f;
        w->nMaxScroll = 2;
        static int token;
        // The address of a static is a handle that is not null and stays valid after the call.
        return &token;
    };
    Write(field, "autoSize", MoxStringValue::Create("center"));
    Write(field, "text", MoxStringValue::Create("go"));
    // Read before anything has asked for a layout, so it is the position the centring starts from.
    const float x = field->GetProperty(0);
    // Reading textWidth is what causes the pending layout; the two writes before it made no
    // request.
    EXPECT_EQ(MoxValue::ToNumber(Member(field, "textWidth")), 36.0f);
    ASSERT_EQ(gLayouts.size(), 1u);
    EXPECT_STREQ(gLayouts[0].pText, "go");
    EXPECT_EQ(gLayouts[0].nAutoSize, 2);
    EXPECT_EQ(gLayouts[0].nTextColour, 0xFF000000u);
    // The field was 100 wide and shrinks to 40, so its left edge moves by (100 - 40) / 2 = 30.
    EXPECT_EQ(field->GetProperty(0), x + 30.0f) << "centred: moved by half of 100 - 40";
    EXPECT_EQ(MoxValue::ToNumber(Member(field, "_width")), 40.0f);
    EXPECT_EQ(gLayouts.size(), 1u) << "laid out once";
    Write(field, "text", MoxStringValue::Create(""));
    // An empty text in an auto-sized field leaves 4 pixels of width and 0 of text width, worked
    // out without the host.
    EXPECT_EQ(MoxValue::ToNumber(Member(field, "_width")), 4.0f);
    EXPECT_EQ(MoxValue::ToNumber(Member(field, "textWidth")), 0.0f);
    EXPECT_EQ(gLayouts.size(), 1u) << "empty text needs no host string";
}

TEST_F(MoxClipEventsTest, TextFormatsOfAField)
{
    MoxCIH* field = PlaceSprite(level0, 3, "t", 7);
    // Clip methods are fetched by number: 124 reads a field's format and 125 sets it.
    MoxValue* getTextFormat = MoxGetClipMethod(124);
    MoxValue* setTextFormat = MoxGetClipMethod(125);
    ASSERT_NE(getTextFormat, nullptr);
    MoxValue* got = MoxCallNative(getTextFormat, field, nullptr, 0);
    ASSERT_TRUE(got->isTextFormat());
    EXPECT_FALSE(MoxValue::ToBoolean(got->GetMember(QvString("bold"))));
    EXPECT_EQ(static_cast<MoxTextFormat*>(got)->Record().colour, 0);
    MoxTextFormat* fmt = new MoxTextFormat();
    fmt->Record().size = 30.0f;
    fmt->Record().align = 2;
    // The index comes first and the format second. This form leaves the field as it was, as the
    // unchanged font height of 12 shows.
    MoxValue* withIndex[2] = {MoxInteger::Create(0), fmt};
    MoxCallNative(setTextFormat, field, withIndex, 2);
    EXPECT_EQ(field->GetCharacterInst()->GetFontHeight(), 12.0f) << "the form with an index does nothing";
    MoxValue* only[1] = {fmt};
    MoxCallNative(setTextFormat, field, only, 1);
    EXPECT_EQ(field->GetCharacterInst()->GetFontHeight(), 30.0f);
    // All three bits must be set: comparing with the whole mask fails if one is missing.
    EXPECT_EQ(field->GetCharacterInst()->GetLayoutFlags() & 0x30004u, 0x30004u);
    MoxValue* again = MoxCallNative(getTextFormat, field, nullptr, 0);
    EXPECT_EQ(static_cast<MoxTextFormat*>(again)->Record().size, 30.0f);
    EXPECT_EQ(static_cast<MoxTextFormat*>(again)->Record().align, 2);
}

TEST_F(MoxClipEventsTest, GetBoundsHitTestAndLocalToGlobal)
{
    MoxCIH* clip = PlaceSprite(level0, 2, "c");
    PlaceShape(clip, 1, "box"); // 0,0 to 50,20
    clip->SetProperty(0, 100.0f, true);
    clip->SetProperty(1, 50.0f, true);
    auto call = [&](int32_t index, std::vector<MoxValue*> args) {
        // Calls a method by its number on this clip: 117 answers the bounds, 118 the hit test and
        // 127 localToGlobal.
        return MoxCallNative(MoxGetClipMethod(index), clip, args.data(), int32_t(args.size()));
    };
    auto field = [](MoxValue* o, const char* name) { return MoxValue::ToNumber(o->GetNativeHash()->Get(QvString(name))); };
    MoxValue* own = call(117, {});
    // Without an argument the box is in the clip's own space, so its position does not count.
    EXPECT_EQ(std::vector<float>({field(own, "xMin"), field(own, "yMin"), field(own, "xMax"), field(own, "yMax")}),
              (std::vector<float>{0, 0, 50, 20}));
    MoxValue* onRoot = call(117, {level0});
    // Measured in the root, the clip's position is added: xMin is 0 + 100 and yMax is 20 + 50 =
    // 70.
    EXPECT_EQ(field(onRoot, "xMin"), 100.0f);
    EXPECT_EQ(field(onRoot, "yMax"), 70.0f);
    EXPECT_FALSE(call(117, {MoxValue::GetUndefined()})->IsValid());
    // Point tests include the edges; results are integers.
    for (auto [x, y, hit] : {std::tuple{100.0f, 50.0f, 1}, {150.0f, 70.0f, 1}, {150.5f, 60.0f, 0}, {99.0f, 60.0f, 0}}) {
        MoxValue* r = call(118, {MoxFloat::Create(x), MoxFloat::Create(y)});
        EXPECT_TRUE(r->isInteger());
        EXPECT_EQ(MoxValue::ToInteger(r), hit) << x << "," << y;
    }
    MoxCIH* near = PlaceSprite(level0, 3, "n");
    PlaceShape(near, 1, "box");
    near->SetProperty(0, 150.0f, true); // touches the clip's right edge
    near->SetProperty(1, 60.0f, true);
    // The second clip starts at x 150, exactly where the first one ends, and touching counts as a
    // hit. One pixel further it does not.
    EXPECT_EQ(MoxValue::ToInteger(call(118, {near})), 1);
    near->SetProperty(0, 151.0f, true);
    EXPECT_EQ(MoxValue::ToInteger(call(118, {near})), 0);
    // Without arguments the answer is 0 and not undefined.
    EXPECT_EQ(MoxValue::ToInteger(call(118, {})), 0);
    // localToGlobal maps through the clip and its parents.
    level0->SetProperty(0, 5.0f, true);
    MoxObject* point = new MoxObject();
    point->GetNativeHash()->Set(QvString("x"), MoxFloat::Create(1.0f));
    point->GetNativeHash()->Set(QvString("y"), MoxFloat::Create(2.0f));
    EXPECT_FALSE(call(127, {point})->IsValid());
    // x is 1 + 100 from the clip + 5 from the root, and y is 2 + 50. The method answers undefined
    // and writes the result into the point it was given.
    EXPECT_EQ(field(point, "x"), 106.0f);
    EXPECT_EQ(field(point, "y"), 52.0f);
    MoxObject* noY = new MoxObject();
    noY->GetNativeHash()->Set(QvString("x"), MoxFloat::Create(1.0f));
    call(127, {noY});
    EXPECT_EQ(field(noY, "x"), 1.0f) << "a point without y is left alone";
    EXPECT_TRUE(host.TakeAsserts().empty());
}

namespace {

// The print callback takes no context, so it finds the target and the list to fill through these
// two.
MoxAnimationTarget* gDragTarget = nullptr;
std::vector<std::vector<float>>* gDragSeen = nullptr;

// Ignores the printed text: the call is used as a signal that the script has reached a Trace, and
// the drag state is copied at that moment.
void RecordDrag(const char*, ...)
{
    MoxAnimationTarget* t = gDragTarget;
    gDragSeen->push_back({t->pDragClip ? 1.0f : 0.0f, t->afDragOffset[0], t->afDragOffset[1], t->afDragLimits[0],
                          t->afDragLimits[1], t->afDragLimits[2], t->afDragLimits[3]});
}

} // namespace

TEST_F(MoxClipEventsTest, DragActionsSetTheDragClipOffsetAndLimits)
{
    MoxCIH* clip = PlaceSprite(level0, 2, "c");
    clip->SetProperty(0, 30.0f, true);
    clip->SetProperty(1, 40.0f, true);
    MoxAnimationTarget* t = target->pAnimationTarget;
    // The pointer is 5 and 1 away from the clip at 30, 40, which is the offset the second drag is
    // to keep.
    t->nMouseX = 35;
    t->nMouseY = 41;
    std::vector<std::vector<float>> seen;
    gDragTarget = t;
    gDragSeen = &seen;
    // Each trace records the drag state the StartDrag before it left.
    gMoxFuncs.pfnDebugPrint = &RecordDrag;
    RunScript(kDragActions, level0);
    // Puts the recording callbacks back, so that later prints do not reach seen, which is a local
    // of this test.
    host.Install();
    ASSERT_EQ(seen.size(), 2u);
    // The first drag gave no limits, and -9999 in all four places stands for that.
    EXPECT_EQ(seen[0], (std::vector<float>{1, 0, 0, -9999, -9999, -9999, -9999})) << "an integer lock centres";
    EXPECT_EQ(seen[1], (std::vector<float>{1, 5, 1, 10, 20, 110, 70})) << "a boolean keeps the pointer offset";
    EXPECT_EQ(t->pDragClip, nullptr) << "EndDrag let go";
    // StartDrag takes a varying number of operands, with or without limits; an empty stack shows
    // that each form took exactly its own.
    EXPECT_EQ(gMoxActionInterpreter.stack.GetSize(), 0);
}

TEST_F(MoxClipEventsTest, MovieRequestsGoToTheLoader)
{
    PlaceSprite(level0, 2, "c");
    PlaceSprite(level0, 3, "d");
    RunScript(kLoadMovies, level0);
    // The movie extension is taken in either case, while a picture is refused before it becomes an
    // entry.
    EXPECT_EQ(MoxGetLoadEntryCount(), 2) << "menu into c and MENU into d; menu.png refused";
    host.TakeDebugLines();
    MoxDumpLoadEntries();
    const std::vector<std::string> lines = host.TakeDebugLines();
    ASSERT_EQ(lines.size(), 2u);
    // Joined so that the test does not depend on the order in which the entries are listed.
    std::string all = lines[0] + lines[1];
    EXPECT_NE(all.find("file 'menu' state 1 target 'c'"), std::string::npos) << all;
    EXPECT_NE(all.find("file 'menu' state 1 target 'd'"), std::string::npos) << all; // file names fold case
    // The entries name clips of this test, so they are cleared before the teardown removes those
    // clips.
    MoxClearLoadEntries();
}

namespace {

// Filled by the start callback, which has no captures and so needs it at file scope.
std::vector<std::string> gStarted;

} // namespace

TEST_F(MoxClipEventsTest, SoundsAttachAnExportedSoundAndStartIt)
{
    gStarted.clear();
    gMoxFuncs.pfnStartSound = [](void*, const char* name) { gStarted.push_back(name); };
    // Made as a script would make it, with no arguments and the root clip as context.
    MoxValue* sound = MoxConstructBuiltin("Sound", 0, level0);
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(sound->isSound());
    auto call = [&](const char* name, std::vector<MoxValue*> args) {
        MoxValue* method = sound->GetMember(QvString(name));
        EXPECT_NE(method, nullptr) << name;
        return method ? MoxCallNative(method, sound, args.data(), int32_t(args.size())) : nullptr;
    };
    call("start", {});
    EXPECT_TRUE(gStarted.empty()) << "nothing attached yet";
    // "item" is an export but a sprite. It is not attached, so start still has nothing to play.
    call("attachSound", {MoxStringValue::Create("item")});
    call("start", {});
    EXPECT_TRUE(gStarted.empty()) << "item is no sound";
    call("attachSound", {MoxStringValue::Create("BEEP")});
    call("start", {MoxInteger::Create(3)});
    // The callback gets the export's own spelling "beep", although the script attached "BEEP": the
    // lookup ignores case.
    EXPECT_EQ(gStarted, std::vector<std::string>{"beep"});
    EXPECT_EQ(sound->GetMember(QvString("Start")), nullptr) << "names match exactly";
    // Unlike start, stop on this sound is reported as NOT_REACHED.
    call("stop", {});
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"NOT_REACHED"});
    gMoxFuncs.pfnStartSound = nullptr;
}

TEST_F(MoxClipEventsTest, AClipRemovedBeforeItStartedIsNeverStarted)
{
    MoxCIH* clip = PlaceSprite(level0, 2, "c", 5);
    // Placing a sprite enters it in the list of new instances, which waits to show its first
    // frame.
    ASSERT_EQ(MoxGetNewInstanceList()->GetCount(), 1);
    clip->AddRef(); // a script holds it
    EXPECT_EQ(clip->getRefCount(), 4u) << "the display list, the parent's name, the new-instance list and the script";
    list->RemoveItem(clip);
    // The display list, the name in the parent and the new-instance list let go, and the
    // delayed-release list takes one: 4 - 3 + 1 = 2.
    EXPECT_EQ(clip->getRefCount(), 2u) << "the script and the delayed-release list: the new-instance entry let go";
    // Works through the new instances. The removed clip is no longer among them, so nothing is
    // started and nothing queued.
    MoxProcessNewInstances();
    EXPECT_EQ(MoxGetNewInstanceList()->GetCount(), 0);
    EXPECT_TRUE(clip->isUndefined());
    EXPECT_EQ(Pool().GetPendingCount(), 0) << "its first frame was never queued";
    clip->Release();
}

// A geometry control's type name may be a String object as well as a string value.
TEST_F(MoxClipEventsTest, ACustomControlTypeHeldInAStringObjectNamesTheControl)
{
    MoxCharacter* shape = image->GetCharacter(2);
    MoxRenderableGeometry* savedUnit = shape->shape.pRenderUnit;
    // The geometry that the child shape shows; the saved unit is put back at the end because the
    // image is shared.
    shape->shape.pRenderUnit = new MoxRenderableGeometry(reinterpret_cast<void*>(uintptr_t(0x40)), nullptr);
    MoxCIH* gauge = PlaceSprite(level0, 2, "gauge", 1);
    PlaceShape(gauge, 1, "frame");
    // An object that wraps the text, where the earlier test used a plain string value.
    MoxStringObject* typeObject = new MoxStringObject(QvString("Gauge"));
    gauge->GetNativeHash()->Set(QvString("_type"), typeObject);

    MoxVisitAfterUpdate(&levels);
    MoxRenderItemCustomControl* item = gauge->GetCharacterInst()->GetCustomControlItem();
    ASSERT_NE(item, nullptr);
    // The text inside the object is what reaches the control, the same as for a string value.
    EXPECT_EQ(item->maParameters[0], QvString("Gauge"));
    EXPECT_EQ(item->maParameters[1], QvString("/gauge"));
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{});

    // The clips are removed before the render unit is released, since their items may still use
    // it.
    list->RemoveAll(false);
    shape->shape.pRenderUnit->Release();
    shape->shape.pRenderUnit = savedUnit;
}
