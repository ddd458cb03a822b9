// The loader and the frame loop with the whole runtime: movies asked for by path are placed on
// their levels when the host answers, and level 0's movie sets the pace of the frames.
#include "formats/mox/ActionAssembler.h"
#include "packages/mox/RecordingHost.h"
#include "packages/mox/player/MovieFixtures.h"
#include "packages/mox/player/MovieHost.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxCharacterInst.h"
#include "packages/mox/player/MoxInputDispatch.h"
#include "packages/mox/player/MoxLoader.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/script/MoxInstanceType.h"
#include "packages/mox/script/MoxStringValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace moxtest;
using namespace nrtools;

namespace {

constexpr int32_t kLoaderPool = 256 * 1024;

// Three frames of 20 ms; frame 1 sets the variable `ticks`, frame 2 holds a shape at depth 1.
MovieDescription CountingMovie()
{
    MovieDescription d;
    d.msPerFrame = 20;
    d.characters.resize(2);
    d.characters[1].type = 1;
    d.timeline.frames.resize(3);
    d.timeline.frames[1].controls.push_back(MovieControl::DoAction(
        AssembleActions("Push \"ticks\", \"frame one\"\nSetVariable\nEnd\n")));
    MoviePlace p;
    p.flags = kMoxPlaceHasCharacter | kMoxPlaceHasMatrix | kMoxPlaceHasName;
    p.depth = 1;
    p.characterId = 1;
    p.name = "box";
    d.timeline.frames[2].controls.push_back(MovieControl::Place(p));
    return d;
}

class MoxLoaderTest : public ::testing::Test {
protected:
    MoxLoaderTest()
    {
        MoxInitAllocator(kLoaderPool, kLoaderPool, kLoaderPool, kLoaderPool);
        MoxStartup(nullptr, true);
        movies.answerAtOnce = true;
        gMoxFuncs.pfnOnFileLoaded = [](const char* file, const char* target) {
            sLoaded.push_back(std::string(file) + " " + target);
        };
        sLoaded.clear();
    }
    ~MoxLoaderTest() override
    {
        gMoxFuncs.pfnOnFileLoaded = nullptr;
        MoxShutdown();
        MoxShutdownAllocator();
        host.TakeDebugLines();
    }
    std::string Variable(const char* path)
    {
        char out[64] = {};
        MoxGetVariable(path, out, sizeof out);
        return out;
    }
    MoxSpriteInstBase* Level0()
    {
        MoxCIH* h = static_cast<MoxCIH*>(MoxGetLevel(0));
        MoxCharacterInst* inst = h ? h->GetCharacterInst() : nullptr;
        return inst && inst->IsSpriteInstBase() ? static_cast<MoxSpriteInstBase*>(inst) : nullptr;
    }

    RecordingHost host;
    MovieHost movies;
    static inline std::vector<std::string> sLoaded;
};

} // namespace

TEST_F(MoxLoaderTest, AMovieLoadedOnLevelZeroPlaysItsFramesAtItsPace)
{
    movies.Add("menu", CountingMovie());
    int32_t width = -1, height = -1;
    MoxGetMovieSize(&width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    MoxTargetLoadMovie(MoxGetCurrentTarget(), "menu.SWF", "_level0");
    EXPECT_EQ(MoxGetLoadEntryCount(), 1);
    MoxUpdate(5, ~0u); // asks the host, which answers at once; the movie takes level 0
    MoxGetMovieSize(&width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(sLoaded, std::vector<std::string>{"menu _level0"});
    ASSERT_NE(Level0(), nullptr);
    EXPECT_EQ(Level0()->mnFrame, 0) << "frame 0 ran as it was placed";
    const uint32_t clock = MoxGetFrameClock();
    MoxUpdate(15, ~0u); // below one frame
    EXPECT_EQ(Level0()->mnFrame, 0);
    EXPECT_EQ(MoxGetFrameClock(), clock);
    MoxUpdate(45, ~0u); // 15 + 45 = 60: three frames, nothing left over
    EXPECT_EQ(MoxGetFrameClock(), clock + 60);
    EXPECT_EQ(Variable("ticks"), "frame one") << "frame 1's action ran";
    EXPECT_EQ(Level0()->mnFrame, 0) << "frames 1 and 2, then the loop to 0";
    EXPECT_FALSE(MoxHasRenderableContent());
    MoxUpdate(40, ~0u); // frames 1 and 2
    EXPECT_EQ(Level0()->mnFrame, 2);
    EXPECT_TRUE(MoxHasRenderableContent()) << "frame 2's shape";
    EXPECT_EQ(MoxGetLevelCurrentFrame(0), 2);
    EXPECT_EQ(MoxGetLevelFrameCount(0), 3);
    EXPECT_EQ(MoxIsLevelPlaying(0), 1);
    EXPECT_EQ(MoxGetLevelCurrentFrame(5), -1) << "an empty level holds no sprite";
    EXPECT_EQ(MoxGetLevelFrameCount(5), 0);
    EXPECT_EQ(MoxIsLevelPlaying(5), -1);
    EXPECT_EQ(MoxGetLevelLocked(5), MoxGetLevel(5));
    EXPECT_NE(Variable("box._x"), "") << "frame 2 placed its shape";
}

TEST_F(MoxLoaderTest, APathNamingNothingLoadsNothingAndAnEmptyNameUnloadsAClip)
{
    movies.Add("menu", CountingMovie());
    MoxLoadMovie("menu", "_level0.nowhere");
    EXPECT_EQ(MoxGetLoadEntryCount(), 0);
    EXPECT_EQ(host.TakeDebugLines(), std::vector<std::string>{"target ('_level0.nowhere') for 'menu' is undefined; not loading\n"});
    MoxLoadMovie("menu", "_level0");
    MoxUpdate(5, ~0u);
    MoxUpdate(40, ~0u); // to frame 2: the shape "box" stands
    ASSERT_EQ(Level0()->mnFrame, 2);
    // A second level loads the same resolved movie without asking the host again.
    const size_t requests = movies.log.size();
    MoxLoadMovie("menu", "_level3");
    MoxUpdate(20, ~0u); // the loader runs in the frame
    EXPECT_EQ(movies.log.size(), requests);
    EXPECT_EQ(sLoaded.back(), "menu _level3");
    // Unloading a clip target leaves an empty instance in its place.
    MoxLoadMovie("", "_level0.box");
    MoxUpdate(20, ~0u);
    EXPECT_EQ(MoxGetLoadEntryCount(), 2) << "the two level entries stay";
}

// A movie whose first frame asks for another movie while the loader places it: the new request is
// an entry of its own, the first movie is placed once, and the second reaches its level too.
TEST_F(MoxLoaderTest, AMovieThatLoadsAnotherInItsFirstFrameGetsBothPlaced)
{
    MovieDescription first;
    first.msPerFrame = 20;
    first.characters.resize(2);
    first.characters[1].type = 5;
    first.characters[1].timeline.frames.resize(1);
    first.timeline.frames.resize(1);
    // Init actions run as the frame is placed, inside the loader's placement.
    first.timeline.frames[0].controls.push_back(
        MovieControl::DoInitAction(1, AssembleActions("GetURL \"second.swf\", \"_level1\"\nEnd\n")));
    movies.Add("first", first);
    movies.Add("second", CountingMovie());
    MoxLoadMovie("first", "_level0");
    MoxUpdate(5, ~0u);
    MoxUpdate(20, ~0u);
    MoxUpdate(20, ~0u);
    EXPECT_EQ(sLoaded, (std::vector<std::string>{"first _level0", "second _level1"}));
    EXPECT_EQ(MoxGetLevelFrameCount(1), 3) << "the second movie stands on level 1";
}

TEST_F(MoxLoaderTest, TwoTargetsLoadingOneMovieKeepTheirOwnFilesLevelsAndInput)
{
    // The counting movie without its shape: a destroyed target still leaves a use of a placed
    // shape's character behind (its file then outlives the target), which this test is not about.
    MovieDescription counting = CountingMovie();
    counting.timeline.frames[2].controls.clear();
    movies.Add("menu", counting);
    movies.freshBytesPerAnswer = true;
    MoxTarget* a = MoxTargetCreate(nullptr);
    MoxTarget* b = MoxTargetCreate(nullptr);
    MoxTargetLoadMovie(a, "menu", "_level0");
    MoxTargetLoadMovie(b, "menu", "_level0");
    MoxTargetUpdate(a, 5, ~0u);
    MoxTargetUpdate(b, 5, ~0u);
    EXPECT_EQ(movies.log, (std::vector<std::string>{"LoadAnimation menu", "FreeConstantTable", "LoadAnimation menu",
                                                    "FreeConstantTable"}))
        << "each target asks for the movie for its own file";
    // Each target's file list holds its own record of the movie; the runtime's list holds none.
    ASSERT_NE(a->pFiles, nullptr);
    ASSERT_NE(b->pFiles, nullptr);
    EXPECT_NE(a->pFiles, b->pFiles);
    MoxFile* fileA = a->pFiles->FindFile("menu");
    MoxFile* fileB = b->pFiles->FindFile("menu");
    ASSERT_NE(fileA, nullptr);
    ASSERT_NE(fileB, nullptr);
    EXPECT_NE(fileA, fileB);
    EXPECT_NE(fileA->GetAnimation(), fileB->GetAnimation());
    EXPECT_EQ(MoxGetRuntimeFileList()->FindFile("menu"), nullptr);
    fileA->Release();
    fileB->Release();
    MoxCIH* levelA = a->pAnimationTarget->levels.GetHead();
    MoxCIH* levelB = b->pAnimationTarget->levels.GetHead();
    ASSERT_NE(levelA, nullptr);
    ASSERT_NE(levelB, nullptr);
    EXPECT_NE(levelA, levelB);
    ASSERT_TRUE(levelA->GetCharacterInst()->IsAnimationInst());
    ASSERT_TRUE(levelB->GetCharacterInst()->IsAnimationInst());
    MoxTargetUpdate(a, 40, ~0u); // only a plays on
    EXPECT_EQ(static_cast<MoxSpriteInstBase*>(levelA->GetCharacterInst())->mnFrame, 2);
    EXPECT_EQ(static_cast<MoxSpriteInstBase*>(levelB->GetCharacterInst())->mnFrame, 0);
    MoxTargetAddInput(b, 13, 0, 0);
    EXPECT_EQ(a->pAnimationTarget->input.GetCount(), 0);
    EXPECT_EQ(b->pAnimationTarget->input.GetCount(), 1);
    // Destroying a lets go of a's movie only: b's plays on.
    movies.log.clear();
    MoxTargetDestroy(a);
    EXPECT_EQ(movies.log, (std::vector<std::string>{"FreeAnimation " + std::to_string(movies.HandleOf("menu"))}));
    MoxTargetUpdate(b, 40, ~0u);
    EXPECT_EQ(static_cast<MoxSpriteInstBase*>(levelB->GetCharacterInst())->mnFrame, 2);
    MoxTargetDestroy(b);
}

// The file entries of one target see its own file list only.
TEST_F(MoxLoaderTest, PerTargetFileEntriesActOnTheTargetsOwnFiles)
{
    movies.Add("menu", CountingMovie());
    movies.freshBytesPerAnswer = true;
    MoxTarget* root = MoxGetCurrentTarget();
    MoxTarget* a = MoxTargetCreate(nullptr);
    MoxTarget* b = MoxTargetCreate(nullptr);
    MoxFile* preloaded = MoxTargetPreloadFile(a, "menu");
    ASSERT_NE(preloaded, nullptr);
    EXPECT_EQ(a->pFiles->GetCount(), 1);
    EXPECT_EQ(b->pFiles->GetCount(), 0);
    EXPECT_EQ(MoxGetCurrentTarget(), root);
    EXPECT_EQ(gpMoxFiles, MoxGetRuntimeFileList()) << "the root target keeps the runtime's list";
    MoxTargetUpdate(b, 5, ~0u);
    EXPECT_TRUE(movies.log.empty()) << "b's update asks for none of a's files";
    MoxTargetUpdate(a, 5, ~0u);
    EXPECT_EQ(movies.log, (std::vector<std::string>{"LoadAnimation menu", "FreeConstantTable"}));
    preloaded->AddRef(); // IsFileLoaded takes one reference
    EXPECT_TRUE(MoxTargetIsFileLoaded(a, preloaded));
    // b unloading the name leaves a's file alone; a unloading it drops its queued request of
    // another file.
    MoxTargetUnloadFile(b, "menu");
    EXPECT_EQ(a->pFiles->GetCount(), 1);
    MoxFile* other = MoxTargetPreloadFile(b, "other");
    ASSERT_NE(other, nullptr);
    other->Release();
    EXPECT_EQ(b->pFiles->GetCount(), 1);
    MoxTargetUnloadFile(a, "other");
    EXPECT_EQ(b->pFiles->GetCount(), 1);
    MoxTargetUnloadFile(b, "other");
    EXPECT_EQ(b->pFiles->GetCount(), 0);
    preloaded->Release();
    MoxTargetDestroy(a);
    MoxTargetDestroy(b);
    EXPECT_EQ(MoxGetCurrentTarget(), root);
    EXPECT_EQ(gpMoxFiles, MoxGetRuntimeFileList());
}

// A host that still holds a file when its target goes keeps the file (reported); the file's
// list stays until the file goes.
TEST_F(MoxLoaderTest, AFileHeldPastItsTargetOutlivesTheTargetsList)
{
    movies.Add("menu", CountingMovie());
    MoxTarget* a = MoxTargetCreate(nullptr);
    MoxFile* held = MoxTargetPreloadFile(a, "menu");
    ASSERT_NE(held, nullptr);
    MoxTargetUpdate(a, 5, ~0u);
    MoxFileList* list = held->GetList();
    EXPECT_EQ(list, a->pFiles);
    MoxTargetDestroy(a);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"A reference to a swf file remains!"}));
    EXPECT_EQ(held->GetList(), list);
    EXPECT_EQ(list->GetFileCount(), 1);
    const int32_t live = MoxFile::GetLiveCount();
    movies.log.clear();
    held->Release(); // frees the file and then its list (ASan sees a use after either)
    EXPECT_EQ(MoxFile::GetLiveCount(), live - 1);
    EXPECT_EQ(movies.log, (std::vector<std::string>{"FreeAnimation " + std::to_string(movies.HandleOf("menu"))}));
}

// A second thread drops file references (as the render thread does with its snapshots) while the
// updating thread switches targets through the per-target forms, and drops the last reference of
// a file whose target is gone: the file leaves its own list under the one file-list mutex, and
// the list's memory goes with its last file.
TEST_F(MoxLoaderTest, FileReferencesDroppedOnAnotherThreadWhileTargetsSwitch)
{
    movies.Add("menu", CountingMovie());
    movies.freshBytesPerAnswer = true;
    MoxTarget* a = MoxTargetCreate(nullptr);
    MoxTarget* b = MoxTargetCreate(nullptr);
    MoxFile* fileA = MoxTargetPreloadFile(a, "menu");
    MoxFile* fileB = MoxTargetPreloadFile(b, "menu");
    ASSERT_NE(fileA, nullptr);
    ASSERT_NE(fileB, nullptr);
    MoxTargetUpdate(a, 5, ~0u);
    MoxTargetUpdate(b, 5, ~0u);
    std::atomic<bool> targetAGone{false};
    std::thread drawer([&] {
        for (int32_t i = 0; i < 2000; ++i) {
            fileB->AddRef();
            fileB->Release();
        }
        while (!targetAGone.load(std::memory_order_acquire))
            std::this_thread::yield();
        fileA->Release(); // the last reference: the file and then a's list go here
    });
    for (int32_t i = 0; i < 500; ++i) {
        MoxTarget* t = (i & 1) ? a : b;
        MoxFile* f = MoxTargetPreloadFile(t, "menu");
        EXPECT_TRUE(MoxTargetIsFileLoaded(t, f));
    }
    MoxTargetDestroy(a);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"A reference to a swf file remains!"}))
        << "the drawing thread still holds a's file";
    targetAGone.store(true, std::memory_order_release);
    drawer.join();
    EXPECT_EQ(fileB->GetState(), MoxFile::Resolved);
    fileB->Release();
    MoxTargetDestroy(b);
}

// The per-target forms of the script calls and the file entries run on the given target and
// put the current one back.
TEST_F(MoxLoaderTest, PerTargetCallsAndFileEntriesRunOnTheirTarget)
{
    MovieDescription d = CountingMovie();
    // function greet(who) { return "hi " + who; }
    d.timeline.frames[0].controls.push_back(MovieControl::DoAction(AssembleActions(
        "DefineFunction2 \"greet\", 0, (1:\"who\"), L1\nPush \"hi \"\nPushRegister 1\nAdd2\nReturn\nL1:\nEnd\n")));
    movies.Add("menu", d);
    MoxTarget* root = MoxGetCurrentTarget();
    MoxTarget* a = MoxTargetCreate(nullptr);
    MoxTarget* b = MoxTargetCreate(nullptr);
    MoxTargetLoadMovie(a, "menu", "_level0");
    MoxTargetUpdate(a, 5, ~0u);
    char result[32] = "untouched";
    EXPECT_TRUE(MoxTargetCallFunction(a, "greet", result, sizeof result, nullptr, 1, "there"));
    EXPECT_STREQ(result, "hi there");
    MoxValue* who = MoxStringValue::Create("values");
    who->AddRef();
    EXPECT_TRUE(MoxTargetCallFunctionValues(a, "greet", result, sizeof result, nullptr, 1, who));
    EXPECT_STREQ(result, "hi values");
    who->Release();
    // Target b has no movie: the function is not found there.
    MoxTargetCallFunction(b, "greet", result, sizeof result, nullptr, 1, "there");
    EXPECT_STRNE(result, "hi there");
    EXPECT_EQ(MoxGetCurrentTarget(), root);

    MoxFile* file = MoxTargetPreloadFile(a, "menu");
    ASSERT_NE(file, nullptr);
    file->AddRef(); // IsFileLoaded takes one reference
    EXPECT_TRUE(MoxTargetIsFileLoaded(a, file));
    MoxTargetUnloadFile(b, "never");
    EXPECT_EQ(MoxGetCurrentTarget(), root);
    file->Release();
    MoxTargetDestroy(a);
    MoxTargetDestroy(b);
    host.TakeAsserts();
}

TEST_F(MoxLoaderTest, ButtonsAsLastShownTakeThePointer)
{
    MovieDescription d;
    d.msPerFrame = 20;
    d.characters.resize(3);
    d.characters[1].type = 1;
    MovieCharacter& b = d.characters[2];
    b.type = 4;
    b.hitVertices = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    b.hitTriangles = {{0, 1, 2}, {0, 2, 3}};
    MovieButtonRecord r;
    r.states = 1 | 2 | 4 | 8;
    r.characterId = 1;
    b.records.push_back(r);
    d.timeline.frames.resize(1);
    MoviePlace p;
    p.flags = kMoxPlaceHasCharacter | kMoxPlaceHasMatrix | kMoxPlaceHasName;
    p.depth = 1;
    p.characterId = 2;
    p.matrix = {1, 0, 0, 1, 100, 0};
    p.name = "ok";
    d.timeline.frames[0].controls.push_back(MovieControl::Place(p));
    movies.Add("buttons", d);
    MoxLoadMovie("buttons", "_level0");
    MoxUpdate(5, ~0u);
    MoxUpdate(20, ~0u); // one frame: the button is shown and listed
    MoxAnimationTarget* at = MoxGetCurrentAnimationTarget();
    MoxCIH* shown = MoxHitTestButtons(150, 50);
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown->GetName().CStr(), "ok");
    EXPECT_EQ(MoxHitTestButtons(50, 50), nullptr) << "the button stands 100 pixels to the right";
    MoxSetMousePosition(150, 50);
    MoxUpdate(20, ~0u);
    EXPECT_EQ(at->pFocusButton, shown) << "the pointer over it gives it the focus";
    EXPECT_EQ(static_cast<MoxButtonInst*>(shown->GetCharacterInst())->GetState(), 2u);
}
