/*
 * Checks that jumping a clip between timeline frames leaves the same display list as playing up to
 * that frame, and that the clip methods, members and timers seen by scripts behave. Movies are
 * built in memory as timelines, served through a fake host, loaded by the shared fixture and then
 * driven with MoxGotoFrame or native method calls. The results are read back from the display
 * list, the property hash, the action queue and the calls the host recorded. The fixture sets up
 * global player state and tears it down in reverse, so a test must give back each clip it makes
 * before the final count of live handles.
 */
#include "formats/mox/ActionAssembler.h"
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/player/MovieFixtures.h"
#include "packages/mox/player/MovieHost.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxActionQueue.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxCIHMethods.h"
#include "packages/mox/player/MoxCharacterInst.h"
#include "packages/mox/player/MoxDisplayList.h"
#include "packages/mox/player/MoxDisplayListState.h"
#include "packages/mox/player/MoxGC.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/player/MoxMovieFrames.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/script/MoxActionVariables.h"
#include "packages/mox/script/MoxGlobalFunctions.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxScriptFunction.h"
#include "packages/mox/script/MoxStringValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace moxtest;
using namespace nrtools;

namespace {

// Size of the occupied array rather than the number of depths used: the loop starts at 1, so
// shapes stand on depths 1 to 6.
constexpr int kDepths = 7;

// A first placement: it carries a character and a matrix but no move flag, so it is meant for an
// empty depth. The vertical translation stays 0, which tells it apart from a move.
MoviePlace PlaceAt(uint32_t depth, int32_t id, float x)
{
    MoviePlace p;
    p.flags = kMoxPlaceHasCharacter | kMoxPlaceHasMatrix;
    p.depth = depth;
    p.characterId = id;
    p.matrix = {1, 0, 0, 1, x, 0};
    return p;
}

// Changes what already stands at the depth, so it names no character. The vertical translation is
// twice the horizontal one: MoveAt(1, 20) gives 20 and 40 where PlaceAt gives 20 and 0, so a
// snapshot shows a lost move even when both use the same x.
MoviePlace MoveAt(uint32_t depth, float x)
{
    MoviePlace p;
    p.flags = kMoxPlaceMove | kMoxPlaceHasMatrix;
    p.depth = depth;
    p.matrix = {1, 0, 0, 1, x, 2 * x};
    return p;
}

// A sprite timeline of random placements, moves, recolourings, removals and re-placements of
// shapes (slots 2-5) on a few depths; a depth is only placed while nothing stands there.
MovieTimeline RandomTimeline(std::mt19937& rng, int frames)
{
    MovieTimeline t;
    // Carries over from frame to frame, as a display list does. It keeps the timeline valid:
    // places go only to empty depths, moves and removals only to filled ones.
    bool occupied[kDepths] = {};
    for (int f = 0; f < frames; ++f) {
        MovieFrame frame;
        for (int d = 1; d < kDepths; ++d) {
            const int op = std::uniform_int_distribution<int>(0, 9)(rng);
            const float x = float(std::uniform_int_distribution<int>(0, 500)(rng));
            if (!occupied[d]) {
                if (op < 5) {
                    // With op from 0 to 4 the character is 2, 3, 4, 5 or 2 again. Odd values also
                    // give a name, so op 3 at depth 1 places character 5 as "n1", while the even
                    // ones stay unnamed.
                    MoviePlace p = PlaceAt(uint32_t(d), 2 + op % 4, x);
                    if (op % 2)
                        p.flags |= kMoxPlaceHasName, p.name = "n" + std::to_string(d);
                    frame.controls.push_back(MovieControl::Place(p));
                    occupied[d] = true;
                }
            } else if (op < 3) {
                MoviePlace p = MoveAt(uint32_t(d), x);
                // One move in three also recolours. The added colour is x itself, so different
                // draws leave different colour words in the snapshot. An op from 6 to 9 on a
                // filled depth does nothing, which leaves instances that live across several
                // frames.
                if (op == 2) {
                    p.flags |= kMoxPlaceHasColourTransform;
                    p.multiplyColour = 0x80FFFFFFu;
                    p.addColour = uint32_t(x);
                }
                frame.controls.push_back(MovieControl::Place(p));
            } else if (op < 5) {
                frame.controls.push_back(MovieControl::Remove(uint32_t(d)));
                occupied[d] = false;
            } else if (op == 5) { // removed and placed anew in one frame
                // The removal has to come first because the depth is still filled. The new
                // character may be the same as the old one, and the depth stays marked as
                // occupied.
                frame.controls.push_back(MovieControl::Remove(uint32_t(d)));
                frame.controls.push_back(MovieControl::Place(PlaceAt(uint32_t(d), 2 + int(x) % 4, x)));
            }
        }
        t.frames.push_back(frame);
    }
    return t;
}

using Entry = std::tuple<int32_t, const MoxCharacter*, std::string, float, float, uint32_t, uint32_t>;

// Owns the player's global state for one test. Load may be called several times; file, image and
// holder then refer to the latest movie, while loaded keeps them all for the teardown.
class MoxFrameJumpTest : public ::testing::Test {
protected:
    MoxFrameJumpTest() : memory(host)
    {
        MoxCreateFileList();
        // Load looks for the finished file right after a single ProcessFiles call, so the request
        // has to be answered without delay.
        movies.answerAtOnce = true;
        target = MoxTargetCreate(nullptr);
        MoxSetTarget(target);
        gMoxActionInterpreter.Initialize(MoxInitParmsT());
        MoxInstallHandleQueries(true);
    }
    void Load(const MovieTimeline& timeline, const std::string& name = "m")
    {
        MovieDescription d;
        // Slot 0 stays at its defaults, slot 1 is the sprite that carries the timeline, and slots
        // 2 to 5 are the shapes its controls place. Timelines passed in must use only these ids.
        d.characters.resize(6);
        d.characters[1].type = 5;
        d.characters[1].timeline = timeline;
        for (int i = 2; i <= 5; ++i)
            d.characters[i].type = 1;
        movies.Add(name, d);
        // The reference handed back by the preload is released at once; the file is looked up
        // again by name after processing.
        MoxPreloadFile(name.c_str())->Release();
        gpMoxFiles->ProcessFiles();
        file = gpMoxFiles->FindFile(name.c_str());
        ASSERT_NE(file, nullptr);
        image = file->GetAnimation();
        holder = new MoxAnimationInst(image->GetMovieCharacter(), file);
        // Taken after the holder is made, so only handles created later count against the test.
        // Each Load replaces this baseline.
        handlesBefore = MoxCIH::GetLiveCount();
        loaded.push_back({holder, image, file});
    }
    ~MoxFrameJumpTest() override
    {
        // Has to run before the count below, since level handles are MoxCIH objects too and would
        // look like leaks.
        target->pAnimationTarget->levels.RemoveAll(false); // levels paths asked for
        // Without a loaded movie there is no baseline to compare with.
        if (holder) {
            EXPECT_EQ(MoxCIH::GetLiveCount(), handlesBefore) << "every handle was freed";
        }
        for (auto& [h, i, f] : loaded) {
            h->ReleaseRenderItemAndHash();
            delete h;
            // The movie's character drops its pointer to the file before the file's reference is
            // given back.
            i->GetMovieCharacter()->SetAnimFile(nullptr);
            f->Release();
        }
        // From here the steps undo the constructor in reverse order: queries, interpreter, target,
        // file list.
        MoxInstallHandleQueries(false);
        gMoxActionInterpreter.Shutdown();
        MoxTargetDestroy(target);
        MoxDestroyFileList();
        host.TakeDebugLines();
    }
    // Makes a free-standing clip of the timeline sprite, with one reference owned by the caller.
    // Give it back with Drop, or the destructor's handle count fails.
    MoxCIH* NewClip()
    {
        MoxCIH* c = new MoxCIH(image->GetCharacter(1), nullptr);
        c->AddRef();
        return c;
    }
    // Empties the list while the clip is still alive, since its children were placed with it as
    // their parent, then gives up the reference taken in NewClip.
    static void Drop(MoxCIH* c)
    {
        c->GetOwnDisplayList()->RemoveAll(false);
        c->Release();
    }
    // The cast is unchecked, so use it only on handles whose instance is a sprite, such as those
    // from NewClip.
    static MoxSpriteInstBase* Sprite(MoxCIH* c) { return static_cast<MoxSpriteInstBase*>(c->GetCharacterInst()); }
    // The timeline zone of a clip's list: depth, character, name, translation, colour words.
    static std::vector<Entry> Snapshot(MoxCIH* clip)
    {
        // The order of the list is part of the result. Characters are compared by pointer, so two
        // snapshots can match only if they come from the same loaded movie.
        std::vector<Entry> out;
        for (MoxCIH* it = clip->GetOwnDisplayList()->GetHead(); it; it = it->GetDisplayListNext()) {
            // Depths from 16384 up belong to instances placed by script. They are no part of the
            // timeline, so they are left out of the comparison.
            if (it->isUndefined() || it->GetDepth() >= 16384)
                continue;
            MoxCharacterInst* inst = it->GetCharacterInst();
            const MoxMatrix2x3* m = inst->GetMatrix();
            const MoxColourTransform* c = inst->GetColourTransform();
            out.emplace_back(it->GetDepth(), inst->GetCharacter(), it->GetName().CStr(), m->tx, m->ty,
                             c->mMultiply.GetWord(), c->mAdd.GetWord());
        }
        return out;
    }
    // Gives the reference result: a fresh clip steps through frames 0 to the target one at a time,
    // so no jump is involved. For 14 frames this makes 1 + 2 + ... + 14 = 105 steps per movie.
    std::vector<Entry> Played(int32_t frame)
    {
        MoxCIH* c = NewClip();
        for (int32_t f = 0; f <= frame; ++f)
            MoxGotoFrame(c, f);
        std::vector<Entry> s = Snapshot(c);
        Drop(c);
        return s;
    }

    // Must stay declared ahead of memory, which is constructed from it: members are initialised in
    // the order of declaration and destroyed in reverse.
    RecordingHost host;
    MoxMemoryScope memory;
    MovieHost movies;
    MoxTarget* target = nullptr;
    MoxFile* file = nullptr;
    MoxAnimation* image = nullptr;
    MoxAnimationInst* holder = nullptr;
    int32_t handlesBefore = 0;
    std::vector<std::tuple<MoxAnimationInst*, MoxAnimation*, MoxFile*>> loaded;
};

} // namespace

// Seeded random jumps, forward and backward, leave the timeline zone of the display list as
// playing from frame 0 to the target leaves it; script-created instances survive every jump.
TEST_F(MoxFrameJumpTest, RandomJumpsGiveTheListThatPlayingFromTheStartGives)
{
    // Fixed seeds make a failure repeatable with the same standard library, and the trace names
    // the seed and step that failed.
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed * 7919u);
        const int frames = 14;
        // Each round needs its own name, because earlier movies stay loaded until the destructor
        // and files are found by name.
        Load(RandomTimeline(rng, frames), "m" + std::to_string(seed));
        std::vector<std::vector<Entry>> expected;
        for (int f = 0; f < frames; ++f)
            expected.push_back(Played(f));

        MoxCIH* clip = NewClip();
        // Stands at depth 16387, outside the range Snapshot reads, so the loop checks it
        // separately: each jump must leave the very same handle there, still defined.
        MoxCIH* scripted = clip->GetOwnDisplayList()->PlaceCharacter(16384 + 3, image->GetCharacter(2), "s", clip,
                                                                     false, -1, nullptr);
        ASSERT_NE(scripted, nullptr);
        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE(step);
            // Draws go on from where the timeline left the generator. The target may be ahead,
            // behind or the current frame.
            const int32_t to = std::uniform_int_distribution<int32_t>(0, frames - 1)(rng);
            MoxGotoFrame(clip, to);
            Sprite(clip)->mnFlags &= ~MoxSpriteInstBase::kFirstFramePending; // the first advance ran
            ASSERT_EQ(Sprite(clip)->mnFrame, to);
            ASSERT_EQ(Snapshot(clip), expected[size_t(to)]);
            EXPECT_EQ(clip->GetOwnDisplayList()->GetState()->GetItemAtDepth(16384 + 3, nullptr), scripted);
            EXPECT_FALSE(scripted->isUndefined());
        }
        Drop(clip);
        ASSERT_TRUE(host.TakeAsserts().empty());
    }
}

// Depth 1 is placed at 10, moved to 20 in frame 1 and to 40 in frame 3; depth 2 appears in frame
// 2. Going back from frame 3 to 1 must drop depth 2 and put depth 1 back at 20 without making a
// new instance.
TEST_F(MoxFrameJumpTest, ABackwardJumpKeepsWhatWasPlacedBeforeTheTargetWithItsLastMove)
{
    MovieTimeline t;
    t.frames.resize(5);
    t.frames[0].controls.push_back(MovieControl::Place(PlaceAt(1, 2, 10)));
    t.frames[1].controls.push_back(MovieControl::Place(MoveAt(1, 20)));
    t.frames[2].controls.push_back(MovieControl::Place(PlaceAt(2, 3, 5)));
    t.frames[3].controls.push_back(MovieControl::Place(MoveAt(1, 40)));
    Load(t);
    MoxCIH* clip = NewClip();
    for (int f = 0; f <= 3; ++f)
        MoxGotoFrame(clip, f);
    MoxCIH* kept = clip->GetOwnDisplayList()->GetHead();
    ASSERT_EQ(Snapshot(clip).size(), 2u);
    MoxGotoFrame(clip, 1);
    const std::vector<Entry> s = Snapshot(clip);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(clip->GetOwnDisplayList()->GetHead(), kept) << "the instance placed in frame 0 stays";
    EXPECT_EQ(std::get<3>(s[0]), 20.0f) << "with the matrix of the last move at or before the target";
    // A script-controlled instance keeps its own matrix across jumps.
    kept->SetScriptControlled(true);
    // The value 99 occurs nowhere in the timeline. It has to survive both the move to 40 on the
    // way forward and the placement at 10 on the way back.
    kept->GetCharacterInst()->GetMatrixForWrite()->tx = 99.0f;
    MoxGotoFrame(clip, 3);
    MoxGotoFrame(clip, 0);
    EXPECT_EQ(clip->GetOwnDisplayList()->GetHead()->GetCharacterInst()->GetMatrix()->tx, 99.0f);
    Drop(clip);
}

TEST_F(MoxFrameJumpTest, FrameControlsRunInitActionsOnceTheBackgroundOnceAndQueueTheActionsWithTheActionFrame)
{
    MovieTimeline t;
    t.frames.resize(3);
    // Adds 1 to the variable: the first "runs" is the name SetVariable writes to, the second is
    // read by GetVariable. One run leaves 1, a second would leave 2.
    t.frames[0].controls.push_back(MovieControl::DoInitAction(3, nrtools::AssembleActions("Push \"runs\"\nPush \"runs\"\nGetVariable\nPush 1\nAdd2\nSetVariable\nEnd\n")));
    t.frames[1].controls.push_back(MovieControl::Background(0x123456));
    t.frames[1].controls.push_back(MovieControl::DoAction(nrtools::AssembleActions("End\n")));
    t.frames[2].controls.push_back(MovieControl::Background(0x654321));
    t.frames[2].controls.push_back(MovieControl::StartSoundStream());
    Load(t);
    // Forgets any background sent earlier and drops the recorded calls, so the counts below cover
    // this clip's frames only.
    MoxClearBackgroundColourSent();
    host.TakeCalls();
    MoxCIH* clip = NewClip();
    MoxGotoFrame(clip, 0);
    // The control is read from the loaded character, not from the clip, so the change of 3 to -3
    // is seen by all clips of this movie.
    const MoxControl& init = image->GetCharacter(1)->sprite.pFrames[0].pControls[0];
    EXPECT_EQ(init.nSpriteID, -3) << "an init action is disarmed by its run";
    MoxValue* runs = clip->GetNativeHash()->Get(QvString("runs"));
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(MoxValue::ToInteger(runs), 1);
    MoxGotoFrame(clip, 1);
    MoxGotoFrame(clip, 2);
    const std::vector<std::string> calls = host.TakeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetBackgroundColour " + std::to_string(0x123456)), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetBackgroundColour " + std::to_string(0x654321)), 0)
        << "only the first background colour since the last load reaches the host";
    EXPECT_EQ(Sprite(clip)->mnActionFrame, 2);
    // Frame 1's action was queued once (frame 2 has none); jumping to the current frame queues nothing.
    EXPECT_EQ(target->pAnimationTarget->actionPool.GetPendingCount(), 1);
    MoxGotoFrame(clip, 2);
    EXPECT_EQ(target->pAnimationTarget->actionPool.GetPendingCount(), 1);
    MoxGotoFrame(clip, 0); // a loop back rebuilds; the init action stays disarmed
    EXPECT_EQ(MoxValue::ToInteger(clip->GetNativeHash()->Get(QvString("runs"))), 1);
    // No action is run here, so what is still queued is thrown away while the clip exists.
    target->pAnimationTarget->actionPool.Clear();
    Drop(clip);
    host.TakeDebugLines();
}

namespace {

// Adds one clip, standing on frame 0 of a four-frame movie, and helpers that reach its methods the
// way a script does, through member lookup.
class MoxClipMethodsTest : public MoxFrameJumpTest {
protected:
    void SetUp() override
    {
        MovieTimeline t;
        t.frames.resize(4);
        t.frames[2].controls.push_back(MovieControl::FrameLabel("lap"));
        // Serves two purposes: it gives the last frame an action, and its prepared stream is the
        // code block from which the timer and reference tests build functions. They read it as the
        // first control of this frame, so nothing may be put before it.
        t.frames[3].controls.push_back(MovieControl::DoAction(nrtools::AssembleActions("End\n")));
        Load(t);
        clip = NewClip();
        MoxGotoFrame(clip, 0);
    }
    // Runs before the base destructor, so the clip is gone by the time live handles are counted.
    // Temporary results of native calls are flushed first.
    void TearDown() override
    {
        MoxReleaseAtEndFlush();
        Drop(clip);
        MoxReleaseClipMethods();
    }
    MoxValue* Member(MoxCIH* h, const char* name) { return h->GetMember(QvString(name)); }
    // Looks the method up on the clip and calls it with the clip as its object. The result is
    // ignored, so tests read the effect through Frame and Playing.
    void Call(const char* method, std::vector<MoxValue*> args)
    {
        MoxValue* f = Member(clip, method);
        ASSERT_NE(f, nullptr) << method;
        MoxCallNative(f, clip, args.data(), int32_t(args.size())); // a temporary result
    }
    // Counts from 0, while scripts count from 1: gotoAndStop(4) gives 3 here.
    int32_t Frame() const { return Sprite(clip)->mnFrame; }
    bool Playing() const { return (Sprite(clip)->mnFlags & MoxSpriteInstBase::kPlaying) != 0; }

    MoxCIH* clip = nullptr;
};

} // namespace

// Lookup of built-in names respects case: "gotoAndStop" is found and "GotoAndStop" is not. Two
// clips give the same pointer, so a method value holds nothing that belongs to one clip.
TEST_F(MoxClipMethodsTest, MethodValuesAreSharedAndOutliveAPropertyOfTheSameName)
{
    MoxCIH* other = NewClip();
    MoxValue* a = Member(clip, "gotoAndStop");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isNativeFunction());
    EXPECT_EQ(Member(other, "gotoAndStop"), a) << "every handle reads the one value";
    // A write of the name is not taken by the handle: the hash keeps it, the read stays built in.
    MoxValue* mine = MoxStringValue::Create("mine");
    EXPECT_FALSE(clip->SetMember(QvString("play"), mine));
    EXPECT_TRUE(Member(clip, "play")->isNativeFunction());
    // Names the handle does not build in go to the property hash.
    for (const char* name : {"getURL", "_droptarget", "_quality", "extern", "GotoAndStop"})
        EXPECT_EQ(Member(clip, name), nullptr) << name;
    // Reading this name through a clip gives the global function's own value, not a copy made for
    // the clip.
    EXPECT_EQ(Member(clip, "setInterval"), MoxFindGlobalFunction(QvString("setInterval")));
    Drop(other);
}

TEST_F(MoxClipMethodsTest, GotoAndStopAndPlayTakeFramesFromOneAndLabels)
{
    MoxValue* zero = MoxInteger::Create(0);
    MoxValue* one = MoxInteger::Create(1);
    MoxValue* four = MoxInteger::Create(4);
    // Differs in case from the label "lap" on frame 2, yet must find it: labels ignore case,
    // unlike method names.
    MoxValue* lap = MoxStringValue::Create("LAP");
    MoxValue* none = MoxStringValue::Create("pit");
    Call("gotoAndStop", {four});
    EXPECT_EQ(Frame(), 3);
    EXPECT_FALSE(Playing());
    Call("gotoAndPlay", {zero}); // frame 0 goes nowhere
    EXPECT_EQ(Frame(), 3);
    EXPECT_FALSE(Playing());
    Call("gotoAndPlay", {none}); // an unknown label gives 0
    EXPECT_EQ(Frame(), 3);
    Call("gotoAndPlay", {lap});
    EXPECT_EQ(Frame(), 2);
    EXPECT_TRUE(Playing());
    Call("gotoAndStop", {one});
    EXPECT_EQ(Frame(), 0);
    EXPECT_FALSE(Playing());
    Call("play", {});
    EXPECT_TRUE(Playing());
    // Moves on by one and also stops the clip, which play had just started.
    Call("nextFrame", {});
    EXPECT_EQ(Frame(), 1);
    EXPECT_FALSE(Playing());
    Call("prevFrame", {});
    Call("prevFrame", {}); // before the first frame: nothing
    EXPECT_EQ(Frame(), 0);
    Call("gotoAndStop", {}); // no argument: nothing
    EXPECT_EQ(Frame(), 0);
    // The stop on frame 3 reached that frame's action, and no test step runs it, so the queue is
    // emptied before the clip is dropped.
    target->pAnimationTarget->actionPool.Clear();
}

TEST_F(MoxClipMethodsTest, GetDepthUndoesTheScriptDepthOffset)
{
    MoxCIH* child = clip->GetOwnDisplayList()->PlaceCharacter(16384 + 3, image->GetCharacter(1), "c", clip, false,
                                                              -1, nullptr);
    ASSERT_NE(child, nullptr);
    // The method is read from the parent but called on the child, so the depth must come from the
    // object passed to the call: 16387 - 16384 = 3.
    MoxValue* r = MoxCallNative(Member(clip, "getDepth"), child, nullptr, 0);
    EXPECT_TRUE(r->isInteger());
    EXPECT_EQ(MoxValue::ToInteger(r), 3);
}

TEST_F(MoxClipMethodsTest, RenderFlagsPathsAndPointerMembers)
{
    // Render flags: a string is copied into the render item and also lands in the hash.
    EXPECT_FALSE(clip->SetMember(QvString("_renderflags"), MoxStringValue::Create("glow")));
    QvString text;
    MoxValue::ToString(Member(clip, "_renderflags"), text);
    EXPECT_STREQ(text.CStr(), "glow");
    EXPECT_FALSE(clip->SetMember(QvString("_renderflags"), MoxInteger::Create(3)));
    // The whole list is compared, so this also shows that the earlier write of a string raised no
    // assertion.
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"_renderflags property has to be a string"});
    // Paths: the slash and the dot form of the target path.
    MoxCIH* child = clip->GetOwnDisplayList()->PlaceCharacter(5, image->GetCharacter(1), "menu", clip, false, -1,
                                                              nullptr);
    ASSERT_NE(child, nullptr);
    MoxValue::ToString(Member(child, "_target"), text);
    EXPECT_EQ(std::string(text.CStr()), MoxGetTargetPath(child, false));
    MoxValue::ToString(Member(child, "_url"), text);
    EXPECT_EQ(std::string(text.CStr()), MoxGetTargetPath(child, true));
    // Guards the two comparisons above, which would also pass if both sides were empty.
    EXPECT_NE(std::string(text.CStr()).find("menu"), std::string::npos);
    // The pointer in the clip's space.
    target->pAnimationTarget->nMouseX = 30;
    target->pAnimationTarget->nMouseY = 50;
    // The child is shifted by 10 across and its parent by 5 down, so both matrices have to be
    // undone: 30 - 10 = 20 and 50 - 5 = 45.
    child->GetCharacterInst()->GetMatrixForWrite()->tx = 10;
    clip->GetCharacterInst()->GetMatrixForWrite()->ty = 5;
    EXPECT_EQ(MoxValue::ToNumber(Member(child, "_xmouse")), 20.0f);
    EXPECT_EQ(MoxValue::ToNumber(Member(child, "_ymouse")), 45.0f);
}

TEST_F(MoxClipMethodsTest, RebindingAMoviesRootStopsTheTimersOfItsFunctions)
{
    const MoxPreparedStream* stream =
        static_cast<const MoxPreparedStream*>(image->GetCharacter(1)->sprite.pFrames[3].pControls[0].pStream->pPrepared);
    ASSERT_NE(stream, nullptr);
    MoxCIH* other = NewClip();
    MoxObject* plain = new MoxObject();
    plain->AddRef();
    MoxIntervalTimers& timers = target->pAnimationTarget->timers;
    // Starts a timer of 100 for a new function tied to the given owner and returns its id, so each
    // timer below differs only in its owner.
    auto add = [&](MoxValue* owner) {
        MoxScriptFunction* f = MoxScriptFunction::CreateBlock(owner, stream, 0, -1, "f", 0, nullptr);
        return timers.Add(f, 100.0f, MoxValue::GetUndefined(), 0, nullptr);
    };
    const int32_t own = add(clip), others = add(other), plains = add(plain);
    ASSERT_EQ(timers.GetActiveCount(), 3);
    // Takes the clip's own timer and that of the plain object's function, leaving one of three. A
    // timer that is gone reports 0 remaining, a live one that has not advanced its full 100.
    timers.RemoveTimersOf(clip);
    EXPECT_EQ(timers.GetActiveCount(), 1);
    EXPECT_EQ(timers.GetRemaining(own), 0.0f);
    EXPECT_EQ(timers.GetRemaining(plains), 0.0f);
    EXPECT_EQ(timers.GetRemaining(others), 100.0f) << "another clip's function keeps its timer";
    // A loaded movie's root that is rebound stops the timers of its own functions.
    MoxCIH* movie = new MoxCIH(nullptr, nullptr);
    movie->AddRef();
    // The handle starts without a character, and this makes it the root of a loaded movie. Taking
    // the instance away again below must stop its timer and leave the other clip's running.
    movie->SetCharacterInst(new MoxAnimationInst(image->GetMovieCharacter(), file), false);
    const int32_t movies = add(movie);
    movie->SetCharacterInst(nullptr, true);
    EXPECT_EQ(timers.GetRemaining(movies), 0.0f);
    EXPECT_EQ(timers.GetActiveCount(), 1);
    // The last timer is cleared before its clip is dropped.
    timers.Clear(others);
    movie->Release();
    plain->Release();
    Drop(other);
}

// Builds a chain in which a root object holds a second object, which holds a function of the
// level's movie. The report must walk it backwards from the function, one level and one more tab
// per step.
TEST_F(MoxClipMethodsTest, ExternalReferenceReportNamesWhoStillHoldsAMoviesFunctions)
{
    const MoxPreparedStream* stream =
        static_cast<const MoxPreparedStream*>(image->GetCharacter(1)->sprite.pFrames[3].pControls[0].pStream->pPrepared);
    // Not released here: the destructor empties the target's levels.
    MoxCIH* level = MoxGetLevelHandle(0);
    MoxScriptFunction* f = MoxScriptFunction::CreateBlock(level, stream, 0, -1, "tick", 0, nullptr);
    ASSERT_NE(f, nullptr);
    MoxValue* movie = f->GetParentAnim();
    ASSERT_EQ(movie, level);
    // Hides the fixture's member of the same name for the rest of this test. It takes no reference
    // of its own; the rooted object's hash is what holds it.
    MoxObject* holder = new MoxObject();
    holder->GetNativeHash()->Set(QvString("cb"), f);
    MoxObject* rooted = new MoxObject();
    rooted->AddRef();
    rooted->AddGCRoot();
    rooted->GetNativeHash()->Set(QvString("holder"), holder);
    // Discards older output, so the first line taken afterwards is the report's header.
    host.TakeDebugLines();
    MoxGC::DumpExternalReferences(movie, "menu", "main");
    const std::vector<std::string> lines = host.TakeDebugLines();
    std::string all;
    for (const std::string& l : lines)
        all += l;
    // The report identifies objects by address in decimal, so the expected text has to be built at
    // run time.
    const std::string fn = std::to_string(reinterpret_cast<uintptr_t>(f));
    const std::string hold = std::to_string(reinterpret_cast<uintptr_t>(holder));
    const std::string root = std::to_string(reinterpret_cast<uintptr_t>(rooted));
    EXPECT_EQ(lines.front(), "<EXTERNAL_REF_DUMP NAME=\"menu.swf\" ID=\"" +
                                 std::to_string(reinterpret_cast<uintptr_t>(movie)) + "\" DESCRIPTION=\"main\">\n");
    EXPECT_NE(all.find("\t<REFLEVEL0 ID=\"" + fn + "\""), std::string::npos) << all;
    EXPECT_NE(all.find("DESCRIPTION=\"tick\" >"), std::string::npos) << all;
    EXPECT_NE(all.find("\t\t<REFLEVEL1 ID=\"" + hold + "\""), std::string::npos) << "the holder refers to it\n" << all;
    EXPECT_NE(all.find("\t\t\t<REFLEVEL2 ID=\"" + root + "\""), std::string::npos) << "and a root to the holder\n"
                                                                                 << all;
    EXPECT_EQ(lines.back(), "</EXTERNAL_REF_DUMP>\n");
    // Takes the chain apart from the root end. Once the mark and the link are gone, the rooted
    // object no longer keeps the holder and its function from being collected.
    rooted->SetGCRoot(0);
    rooted->GetNativeHash()->Remove(QvString("holder"));
    rooted->Release();
    MoxGC::Collect();
    host.TakeDebugLines();
}
