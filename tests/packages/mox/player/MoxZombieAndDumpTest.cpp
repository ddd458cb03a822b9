// The debug dumps of a running runtime (clip tree, dynamic texts, load queue, zombie list) and the
// release of zombie movies, on movies loaded through the whole runtime.
#include "packages/mox/RecordingHost.h"
#include "packages/mox/player/MovieFixtures.h"
#include "packages/mox/player/MovieHost.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxAnimationStatics.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxCharacterInst.h"
#include "packages/mox/player/MoxDiagnostics.h"
#include "packages/mox/player/MoxDisplayList.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/player/MoxLoader.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/player/MoxGC.h"
#include "packages/mox/player/MoxActionQueue.h"
#include "packages/mox/script/MoxArray.h"
#include "packages/mox/script/MoxPreparedStream.h"
#include "packages/mox/script/MoxScriptColour.h"
#include "packages/mox/script/MoxScriptFunction.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace moxtest;
using namespace nrtools;

namespace {

constexpr int32_t kZombiePool = 256 * 1024;

// The character number is an index into the movie's characters. The matrix flag is set while the
// matrix itself keeps its default.
MoviePlace Place(uint32_t depth, int32_t character, const char* name)
{
    MoviePlace p;
    p.flags = kMoxPlaceHasCharacter | kMoxPlaceHasMatrix | kMoxPlaceHasName;
    p.depth = depth;
    p.characterId = character;
    p.name = name;
    return p;
}

// Two shapes on the main timeline ("a" at depth 1, "b" at depth 2) and a dynamic text field
// "label" at depth 3 inside a sprite "holder" at depth 4.
MovieDescription DumpMovie()
{
    MovieDescription d;
    // Slot 0 keeps its defaults; the placements use the numbers from 1 up.
    d.characters.resize(4);
    d.characters[1].type = 1;
    d.characters[2].type = 2;
    d.characters[2].initialText = "hi";
    d.characters[3].type = 5;
    d.characters[3].timeline.frames.resize(1);
    d.characters[3].timeline.frames[0].controls.push_back(MovieControl::Place(Place(3, 2, "label")));
    d.timeline.frames.resize(1);
    d.timeline.frames[0].controls.push_back(MovieControl::Place(Place(1, 1, "a")));
    d.timeline.frames[0].controls.push_back(MovieControl::Place(Place(2, 1, "b")));
    return d;
}

// Keeps the characters of DumpMovie but swaps the two shape placements for the sprite, so the
// first child of the level is "holder" and the first child of that is "label".
MovieDescription TextMovie()
{
    MovieDescription d = DumpMovie();
    d.timeline.frames[0].controls.clear();
    d.timeline.frames[0].controls.push_back(MovieControl::Place(Place(4, 3, "holder")));
    return d;
}

// Builds one expected line of the tree dump. The first argument is the nesting level, which sets
// both the tabs and the number in the element name, while d is the depth in the display list:
// shape "b" has nesting 1 and depth 2. The handle's address is part of the line, so the handles
// must be looked up before the expected text is built.
std::string TreeLine(int32_t depth, MoxCIH* h, int type, int d, const char* name, const char* end,
                     const char* closing)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "%s<TreeDepth%d value=\"0X%p\" type=\"%d\" visible=\"%d\" depth=\"%d\" name=\"%s\"%s %s\n",
                  std::string(size_t(depth), '\t').c_str(), depth, static_cast<void*>(h), type, 1, d, name, end,
                  closing);
    return text;
}

// Runs a whole runtime with a root target over movies kept in memory. host is declared before
// movies, so it is built first and destroyed last, and both exist before the constructor body
// starts the runtime. The movies are registered by name, and the cases load them by that name.
class MoxZombieAndDumpTest : public ::testing::Test {
protected:
    MoxZombieAndDumpTest()
    {
        MoxInitAllocator(kZombiePool, kZombiePool, kZombiePool, kZombiePool);
        MoxStartup(nullptr, true);
        movies.answerAtOnce = true;
        movies.Add("dump", DumpMovie());
        movies.Add("texts", TextMovie());
        movies.Add("lib", ExportingMovie("Thing"));
        movies.Add("user", ImportingMovie({"lib"}));
        MovieDescription scripted = DumpMovie();
        // Gives this movie an action stream in its first frame, which the case about redirecting
        // without a replacement needs to build a script function.
        scripted.timeline.frames[0].controls.push_back(MovieControl::DoAction(Stream({MovieConstant::Undefined()})));
        movies.Add("scripted", scripted);
    }
    ~MoxZombieAndDumpTest() override
    {
        // Cleared before the shutdown, because a case may have left its own hook here and the
        // shutdown releases the remaining zombies.
        gMoxFuncs.pfnExternalReferenceNotify = nullptr;
        MoxShutdown();
        MoxShutdownAllocator();
        host.TakeDebugLines();
    }
    // MoxTargetLoadMovie only queues the request; the updates that follow carry it out. Cases that
    // want a request still waiting call MoxTargetLoadMovie themselves and leave the updates out.
    void Load(const char* movie, const char* level)
    {
        MoxTargetLoadMovie(MoxGetCurrentTarget(), movie, level);
        MoxUpdate(5, ~0u);
        MoxUpdate(100, ~0u); // the loader runs in a frame once level 0 sets the pace
    }
    static MoxCIH* Level(int32_t n) { return MoxGetLevelLocked(n); }
    // Counts along the display list from its head, so index is a position and not a depth: in
    // "dump", index 1 is "b" at depth 2. A list that is too short gives null.
    static MoxCIH* Child(MoxCIH* h, int32_t index)
    {
        MoxCIH* c = h->GetOwnDisplayList()->GetHead();
        for (int32_t i = 0; c && i < index; ++i)
            c = c->GetDisplayListNext();
        return c;
    }

    RecordingHost host;
    MovieHost movies;
};

} // namespace

// Loads a second level so that the mask has something to leave out. The closing text of level 0 is
// expected twice, once at the end of the line of its last shape and once on a line of its own.
TEST_F(MoxZombieAndDumpTest, TheTreeDumpClosesLevelZeroAfterItsLastShape)
{
    Load("dump", "_level0");
    Load("texts", "_level1");
    MoxCIH* level0 = Level(0);
    ASSERT_NE(level0, nullptr);
    MoxCIH* a = Child(level0, 0);
    MoxCIH* b = Child(level0, 1);
    ASSERT_NE(b, nullptr);
    // Drops the lines written while loading, so that the comparison sees the dump alone. The other
    // cases do the same before the call they check.
    host.TakeDebugLines();
    MoxDumpMovieClipTree(1u); // level 0 only
    EXPECT_EQ(host.TakeDebugLines(),
              (std::vector<std::string>{
                  "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n",
                  "<Mox_MovieclipTree warning=\"Please define MOX_GATHER_MOVIECLIP_METRICS in MoxDefine to get correct "
                  "number of movieclips printed here, tree below is good though\">\n",
                  "<Message Note=\"Please look in MoxCharacter file to see the enums for movieclip types\"/>\n",
                  TreeLine(0, level0, 9, 0, "", ">", ""),
                  TreeLine(1, a, 1, 1, "a", "/>", ""),
                  TreeLine(1, b, 1, 2, "b", "/>", "</TreeDepth0>"),
                  "</TreeDepth0>\n",
                  "</Mox_MovieclipTree>\n",
              }));
}

TEST_F(MoxZombieAndDumpTest, DynamicTextsAreListedWithTheirParentOnTheLevelsInTheMask)
{
    Load("texts", "_level0");
    Load("texts", "_level1");
    MoxCIH* holder = Child(Level(0), 0);
    ASSERT_NE(holder, nullptr);
    MoxCIH* label = Child(holder, 0);
    ASSERT_NE(label, nullptr);
    label->SetProperty(11, 0.0f, false); // hidden fields are listed too
    host.TakeDebugLines();
    // Bit n of the mask stands for level n, so 1u asks for level 0.
    MoxDumpDynamicText(1u);
    const std::vector<std::string> lines = host.TakeDebugLines();
    ASSERT_EQ(lines.size(), 1u) << "level 1 is outside the mask";
    char prefix[128];
    // Stops just before the text value. That value is left out of the comparison; the ending is
    // checked separately below.
    std::snprintf(prefix, sizeof prefix, "Dynamic Text [0X%p visible = 0  name =\"label\"  parent =\"holder\"  text =\"",
                  static_cast<void*>(label));
    EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].size() - 3), "\"]\n");
    // Both levels are in the mask now, with one "label" on each, which makes two lines.
    MoxDumpDynamicText(~0u);
    EXPECT_EQ(host.TakeDebugLines().size(), 2u);
}

// Dumps the same load entry at two moments: just queued, and resolved. No update is run, because
// that could place the movie and end the entry.
TEST_F(MoxZombieAndDumpTest, TheLoadQueueDumpListsEachEntryWithItsImportsAndExports)
{
    MoxTargetLoadMovie(MoxGetCurrentTarget(), "user", "_level0");
    host.TakeDebugLines();
    MoxDumpLoadedFiles(0, 0);
    const std::vector<std::string> head{
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n",
        "<Mox_SWF_Loaded>\n",
        "<Message Note=\"FileState enums are 0:Invalid, 1:Queued, 2:WaitingForData, 3:WaitingForImports, 4:Resolved, "
        "5:Zombie, 6:Unloaded\"/>\n",
    };
    std::vector<std::string> queued = head;
    queued.push_back("<SWFFile name=\"user\" state=\"1\" target=\"\" imports=\"0\" exports=\"0\" />\n");
    queued.push_back("<total SWF_files=\"1\"/>\n");
    queued.push_back("</Mox_SWF_Loaded>\n");
    EXPECT_EQ(host.TakeDebugLines(), queued) << "a file not yet resolved counts nothing";

    // Resolved but not placed yet: the entry shows the movie's import and export.
    MoxFile* file = MoxGetLoadEntryFile(0);
    ASSERT_NE(file, nullptr);
    // Driving the file list directly moves the file on without a frame of the runtime. After two
    // passes it has its data and its import and is resolved.
    gpMoxFiles->ProcessFiles();
    gpMoxFiles->ProcessFiles();
    ASSERT_EQ(file->GetState(), MoxFile::Resolved);
    MoxDumpLoadedFiles(0, 0);
    std::vector<std::string> resolved = head;
    resolved.push_back("<SWFFile name=\"user\" state=\"4\" target=\"\" imports=\"1\" exports=\"1\"  >\n");
    resolved.push_back("\t<imports name=\"Thing\"/>\n");
    resolved.push_back("\t<exports name=\"Thing\"/>\n");
    resolved.push_back("</SWFFile>\n");
    resolved.push_back("<total SWF_files=\"1\"/>\n");
    resolved.push_back("</Mox_SWF_Loaded>\n");
    EXPECT_EQ(host.TakeDebugLines(), resolved);
}

namespace {
// At namespace scope because the hook that fills it is a plain function pointer, and a lambda
// turned into one cannot capture.
std::vector<std::string> gNotified;
}

// Makes two zombies, then lets scripts release one of them. A release without force must take just
// that one; a release with force must take the other although it is still referenced.
TEST_F(MoxZombieAndDumpTest, ReleaseWithoutForceKeepsZombiesStillReferencedAndForceReleasesThemAll)
{
    // A runtime started again after a shutdown keeps zombies like the first one.
    MoxShutdown();
    MoxStartup(nullptr, true);
    Load("dump", "_level0");
    Load("lib", "_level1");
    Load("user", "_level2");
    MoxCIH* held = Level(1);
    MoxCIH* dropped = Level(2);
    ASSERT_TRUE(held->GetCharacterInst() && held->GetCharacterInst()->IsAnimationInst());
    ASSERT_TRUE(dropped->GetCharacterInst() && dropped->GetCharacterInst()->IsAnimationInst());
    // The external reference is what turns a clip into a zombie when it leaves its level, in place
    // of a normal release.
    held->AddExternalReference();
    dropped->AddExternalReference();
    // Files and sizes are read while the clips still have their instances; once a zombie is
    // released its GetCharacterInst answers null.
    MoxFile* libFile = static_cast<MoxAnimationInst*>(held->GetCharacterInst())->GetFile();
    const int32_t libSize = int32_t(libFile->GetAnimation()->GetImageSize());
    const int32_t userSize = int32_t(
        static_cast<MoxAnimationInst*>(dropped->GetCharacterInst())->GetFile()->GetAnimation()->GetImageSize());
    // Both movies leave their levels while scripts elsewhere still hold their functions.
    MoxGetRootLevelList()->RemoveItem(held);
    // The order of removal sets the order in the zombie list: held comes first and dropped second.
    MoxGetRootLevelList()->RemoveItem(dropped);
    ASSERT_NE(MoxGetZombieList(), nullptr);
    ASSERT_EQ(MoxGetZombieList()->GetNumValues(), 2);
    EXPECT_EQ(held->GetCIHState(), uint32_t(MoxCIH::MoxCIHState_Zombie));
    EXPECT_EQ(libFile->GetState(), MoxFile::Zombie);

    host.TakeDebugLines();
    MoxDumpZombies();
    std::vector<std::string> lines = host.TakeDebugLines();
    // One heading and two lines for each zombie make five. The list is dumped from its end, so
    // number 2, the "user" movie, comes before number 1.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "ZOMBIE VECTOR HAS 2 ITEMS IN IT\n");
    EXPECT_EQ(lines[1], "2 :: ZOMBIE SPRITE[name   file = user.swf  size = " +
                            std::to_string(userSize) + " bytes] HAS 1 EXTERNAL REFERENCES\n");
    EXPECT_EQ(lines[3], "1 :: ZOMBIE SPRITE[name   file = lib.swf  size = " + std::to_string(libSize) +
                            " bytes] HAS 1 EXTERNAL REFERENCES\n");

    gNotified.clear();
    gMoxFuncs.pfnExternalReferenceNotify = [](uint32_t a, uint32_t b, const char* name, const char* file) {
        // Joins the two numbers without a gap, so "01  user" below means 0, then 1, an empty name
        // and the file "user".
        gNotified.push_back(std::to_string(a) + std::to_string(b) + " " + name + " " + file);
    };
    MoxFile* userFile = static_cast<MoxAnimationInst*>(dropped->GetCharacterInst())->GetFile();
    // More than two references ensure that the file outlives the one given up with the instance,
    // which the Resolved check further down relies on.
    ASSERT_GT(userFile->GetRefCount(), 2) << "the file list and the load entry hold it too";
    dropped->ReleaseExternalReference(); // scripts let go of the second one: it is released at once
    MoxReleaseZombies(false);
    EXPECT_EQ(MoxGetZombieList()->GetNumValues(), 1) << "the zombie still referenced stays";
    EXPECT_EQ(held->GetCIHState(), uint32_t(MoxCIH::MoxCIHState_Zombie));
    // The handle can still be read here: it has lost its instance, but the handle itself waits for
    // the collection that the update at the end runs.
    EXPECT_EQ(dropped->GetCIHState(), uint32_t(MoxCIH::MoxCIHState_Normal));
    EXPECT_EQ(dropped->GetCharacterInst(), nullptr) << "the instance (and its file) went";
    EXPECT_EQ(gNotified, std::vector<std::string>{"01  user"});
    lines = host.TakeDebugLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("WARNING :: ZOMBIE SPRITE[", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("name =   file = user.swf  size = " + std::to_string(userSize) +
                            " bytes] NO LONGER HAS EXTERNAL FUNCTION REFERENCES, REMOVING SPRITE FROM MEMORY NOW\n"),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(userFile->GetState(), MoxFile::Resolved) << "others still use the file";
    EXPECT_TRUE(MoxGarbageCollectionRequested());

    // held still has its external reference, so nothing but the force argument lets it go. The
    // changed start of the warning tells a forced release from an ordinary one.
    MoxReleaseZombies(true);
    EXPECT_EQ(MoxGetZombieList()->GetNumValues(), 0);
    EXPECT_EQ(held->GetCIHState(), uint32_t(MoxCIH::MoxCIHState_Normal));
    // One notice for each zombie released, the earlier one included.
    EXPECT_EQ(gNotified.size(), 2u);
    lines = host.TakeDebugLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("WARNING :: ANIMATION[", 0), 0u) << "forced: " << lines[0];
    EXPECT_NE(lines[0].find("name =   file = lib.swf"), std::string::npos) << lines[0];
    MoxUpdate(5, ~0u); // the collection takes the released handles
    EXPECT_TRUE(host.TakeAsserts().empty());
}

// Leaves a zombie with a live external reference and shuts the runtime down around it. The forced
// release must show as the first line written, no line may report something that remains, and no
// assert may fire.
TEST_F(MoxZombieAndDumpTest, ShutdownReleasesTheZombiesLeftWithForce)
{
    Load("dump", "_level0");
    Load("lib", "_level1");
    MoxCIH* held = Level(1);
    held->AddExternalReference();
    MoxGetRootLevelList()->RemoveItem(held);
    ASSERT_EQ(MoxGetZombieList()->GetNumValues(), 1);
    host.TakeDebugLines();
    MoxShutdown();
    const std::vector<std::string> lines = host.TakeDebugLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("WARNING :: ANIMATION[", 0), 0u) << lines[0];
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("remains"), std::string::npos) << line;
    EXPECT_TRUE(host.TakeAsserts().empty());
    MoxStartup(nullptr, true); // for the fixture's shutdown
}

// Rebuilding the current target must force out a zombie that is still referenced, while the
// runtime itself keeps running and its zombie list can still be asked for its size.
TEST_F(MoxZombieAndDumpTest, TearingATargetDownReleasesTheZombiesWithForce)
{
    Load("dump", "_level0");
    Load("lib", "_level1");
    MoxCIH* held = Level(1);
    held->AddExternalReference();
    MoxGetRootLevelList()->RemoveItem(held);
    ASSERT_EQ(MoxGetZombieList()->GetNumValues(), 1);
    host.TakeDebugLines();
    MoxTargetRebuild(MoxGetCurrentTarget());
    EXPECT_EQ(MoxGetZombieList()->GetNumValues(), 0);
    const std::vector<std::string> lines = host.TakeDebugLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("WARNING :: ANIMATION[", 0), 0u) << lines[0];
    EXPECT_TRUE(host.TakeAsserts().empty());
}

// A reset starts the current target again: movies, zombies (released with force), load requests
// and script globals go; the same target then plays a movie again.
TEST_F(MoxZombieAndDumpTest, ResetReleasesTheZombiesWithForceAndStartsTheTargetAgain)
{
    Load("dump", "_level0");
    Load("lib", "_level1");
    MoxCIH* held = Level(1);
    held->AddExternalReference();
    MoxGetRootLevelList()->RemoveItem(held);
    ASSERT_EQ(MoxGetZombieList()->GetNumValues(), 1);
    // A probe for the script globals: reading "3" first proves that the later "undefined" comes
    // from the reset.
    MoxSetVariable("_global.lap", "3");
    char text[16] = {};
    MoxGetVariable("_global.lap", text, sizeof text);
    ASSERT_STREQ(text, "3");
    // No update follows, so the request is still in the queue when the reset arrives and has to be
    // dropped by it.
    MoxTargetLoadMovie(MoxGetCurrentTarget(), "texts", "_level2"); // still waiting for the loader
    ASSERT_GT(MoxGetLoadEntryCount(), 0);
    MoxTarget* target = MoxGetCurrentTarget();
    host.TakeDebugLines();

    MoxReset();
    EXPECT_EQ(MoxGetCurrentTarget(), target) << "the host's handle stays valid";
    EXPECT_EQ(MoxGetZombieList()->GetNumValues(), 0);
    EXPECT_EQ(MoxGetLoadEntryCount(), 0);
    // Level 0 may be gone, be empty or hold something other than a movie; each of these counts as
    // reset.
    EXPECT_TRUE(!Level(0) || !Level(0)->GetCharacterInst() || !Level(0)->GetCharacterInst()->IsAnimationInst())
        << "level 0 holds no movie";
    EXPECT_EQ(gMoxTearingDown, 0) << "removals run their unload handling again";
    MoxGetVariable("_global.lap", text, sizeof text);
    EXPECT_STREQ(text, "undefined") << "the script globals were made anew";
    host.TakeDebugLines();

    Load("dump", "_level0");
    ASSERT_NE(Level(0), nullptr);
    EXPECT_TRUE(Level(0)->GetCharacterInst() && Level(0)->GetCharacterInst()->IsAnimationInst());
    EXPECT_TRUE(host.TakeAsserts().empty());
}

namespace {
// Filled by RecordRetargetReference, which has to be a plain function to serve as the reference
// visitor and so keeps its results here.
std::vector<std::pair<std::string, MoxValue*>> gRetargetSeen;
void RecordRetargetReference(MoxValue*, const char* name, MoxValue* reference, uint32_t)
{
    gRetargetSeen.push_back({name, reference});
}
} // namespace

// A redirect rewrites the references held in typed fields too: the animation target's clip
// fields and sets, queued runs and timers, a colour object's target and a handle's parent.
TEST_F(MoxZombieAndDumpTest, RedirectingAClipRewritesTheTargetsFieldsQueuesTimersColoursAndParents)
{
    MovieDescription two;
    two.characters.resize(2);
    two.characters[1].type = 5; // a sprite, which a colour object can take
    two.characters[1].timeline.frames.resize(1);
    two.timeline.frames.resize(1);
    two.timeline.frames[0].controls.push_back(MovieControl::Place(Place(1, 1, "left")));
    two.timeline.frames[0].controls.push_back(MovieControl::Place(Place(2, 1, "right")));
    movies.Add("two", two);
    Load("two", "_level0");
    MoxCIH* old = Child(Level(0), 0);
    MoxCIH* fresh = Child(Level(0), 1);
    ASSERT_TRUE(old && fresh && old != fresh);
    // The colour object and the child handle each name old in a typed field of their own. The test
    // holds a reference to both so that they last until they are checked.
    MoxScriptColour* colour = new MoxScriptColour(old);
    colour->AddRef();
    MoxCIH* child = new MoxCIH(nullptr, old);
    child->AddRef();
    // The clip leaves its display list first, as a swapped-out clip does.
    old->AddRef();
    // The reference taken just before keeps old alive through the removal and the delayed
    // releases; without it the later steps could use a freed handle.
    Level(0)->GetOwnDisplayList()->GetState()->RemoveFromList(old, false);
    MoxProcessDelayedReleaseList();
    MoxAnimationTarget* at = MoxGetCurrentAnimationTarget();
    // These fields are written directly, so each needs a reference of its own on old. They must be
    // empty beforehand, or the store would lose a reference already held there.
    for (MoxValue** field : {&at->pFocusButton, &at->pPressedClip, &at->pRollOverClip, &at->pMouseTargetClip,
                             &at->pDragClip}) {
        ASSERT_EQ(*field, nullptr);
        old->AddRef();
        *field = old;
    }
    // inputSet holds old alone and must end with fresh in its place. listenerSet holds both, so
    // replacing old there would give a duplicate.
    ASSERT_TRUE(at->inputSet.Add(old));
    ASSERT_TRUE(at->listenerSet.Add(old));
    ASSERT_TRUE(at->listenerSet.Add(fresh)); // already there: the redirected entry leaves
    MoxNativeFunction* tick = MoxNativeFunction::Create([](MoxValue*, int32_t) { return MoxValue::GetUndefined(); });
    tick->AddRef();
    // The queued run and the timer both take old as their context. No update runs in the rest of
    // this case, so neither is carried out.
    ASSERT_TRUE(at->actionPool.AppendFunction(old, tick, 0, 0, 0));
    ASSERT_GT(at->timers.Add(tick, 1000.0f, old, 0, nullptr), 0);

    MoxGC::RetargetReferences(old, fresh, nullptr, 0);

    for (MoxValue* field : {at->pFocusButton, at->pPressedClip, at->pRollOverClip, at->pMouseTargetClip, at->pDragClip})
        EXPECT_EQ(field, fresh);
    EXPECT_FALSE(at->inputSet.Contains(old));
    EXPECT_TRUE(at->inputSet.Contains(fresh));
    EXPECT_FALSE(at->listenerSet.Contains(old));
    // Two entries went in at positions 0 and 1; an empty position 1 shows that they became one.
    EXPECT_EQ(at->listenerSet.GetMember(1), nullptr) << "one entry for the replacement";
    EXPECT_EQ(colour->GetTarget(), fresh);
    EXPECT_EQ(child->GetDisplayListParent(), fresh);
    gRetargetSeen.clear();
    auto* const saved = gpfnMoxReferenceVisitor;
    // MarkReferences reports what a holder refers to through this visitor. Borrowing it lets the
    // test see the contexts inside the pool and the timers; it is put back at once so that a later
    // collection marks with the real one.
    gpfnMoxReferenceVisitor = RecordRetargetReference;
    at->actionPool.MarkReferences();
    at->timers.MarkReferences();
    gpfnMoxReferenceVisitor = saved;
    for (const auto& [name, value] : gRetargetSeen)
        if (name == "function.pContext" || name == "pContext") {
            EXPECT_EQ(value, fresh) << name;
        }
    // The loop above would also pass if nothing had been reported, so the number of references
    // seen is fixed as well.
    EXPECT_EQ(gRetargetSeen.size(), 4u);

    // The queue and the timers let go of the function and the context before the test gives up its
    // own references.
    at->actionPool.Clear();
    at->timers.Destroy();
    child->Release();
    colour->Release();
    tick->Release();
    old->Release();
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{});
}

namespace {
// Stays at -1 until the first movie is handed back, then holds the number of targets that still
// had a render tree at that moment. A shutdown that frees no movie therefore fails the check for
// 0.
int32_t gRenderTreesWhenMovieFreed = -1;
// Keeps the host's own function for the replacement to call, since the replacement cannot capture
// it.
void (*gpfnHostFreeAnimation)(uintptr_t) = nullptr;
} // namespace

// The render-tree caches hold uses of the movies' characters: at shutdown they go before the
// movies' images are undone and handed back to the host.
TEST_F(MoxZombieAndDumpTest, ShutdownFreesTheRenderTreesBeforeTheMovies)
{
    Load("dump", "_level0");
    // Without a render tree to begin with, the count of 0 after the shutdown would prove nothing.
    ASSERT_NE(MoxGetCurrentTarget()->pRenderTree, nullptr);
    gRenderTreesWhenMovieFreed = -1;
    gpfnHostFreeAnimation = gMoxFuncs.pfnFreeAnimation;
    gMoxFuncs.pfnFreeAnimation = [](uintptr_t h) {
        // Only the first movie freed is looked at, because the trees must be gone before any of
        // them.
        if (gRenderTreesWhenMovieFreed < 0) {
            gRenderTreesWhenMovieFreed = 0;
            for (MoxTarget* t = MoxGetTargetListHead(); t; t = t->next)
                gRenderTreesWhenMovieFreed += t->pRenderTree ? 1 : 0;
        }
        gpfnHostFreeAnimation(h);
    };
    MoxShutdown();
    // Put back before the runtime starts again, so that the fixture's shutdown frees movies
    // through the host directly.
    gMoxFuncs.pfnFreeAnimation = gpfnHostFreeAnimation;
    EXPECT_EQ(gRenderTreesWhenMovieFreed, 0) << "no render-tree cache outlives the movies it draws from";
    MoxStartup(nullptr, true); // for the fixture's shutdown
}

// The script version of the last movie made ready does not outlive the runtime: conversions after
// a shutdown (and in a runtime started again) do not follow a movie that is gone.
TEST_F(MoxZombieAndDumpTest, ShutdownForgetsTheScriptVersionOfTheLastMovie)
{
    Load("dump", "_level0");
    // Shows that loading set a version, so the 0 after the shutdown is a real change.
    ASSERT_NE(MoxGetSwfVersion(), 0);
    MoxShutdown();
    EXPECT_EQ(MoxGetSwfVersion(), 0);
    MoxStartup(nullptr, true); // for the fixture's shutdown
}

// A clip whose movie was unloaded stays a defined, empty clip on its parent: the next movie asked
// for by its path is placed into it (the front end loads each screen level's movie into the same
// overlay clip again and again).
TEST_F(MoxZombieAndDumpTest, AClipWhoseMovieWasUnloadedTakesTheNextMovieLoadedIntoIt)
{
    Load("dump", "_level0");
    // The path names the shape "a" on level 0, and the loaded movie takes over its place as the
    // first child.
    Load("lib", "_level0.a");
    MoxCIH* clip = Child(Level(0), 0);
    ASSERT_TRUE(clip && clip->GetCharacterInst() && clip->GetCharacterInst()->IsAnimationInst());

    MoxTargetLoadMovie(MoxGetCurrentTarget(), "", "_level0.a");
    MoxUpdate(100, ~0u);
    // Looked up again, because the unload may leave a different handle in that place.
    MoxCIH* emptied = Child(Level(0), 0);
    ASSERT_NE(emptied, nullptr);
    ASSERT_NE(emptied->GetCharacterInst(), nullptr);
    EXPECT_FALSE(emptied->GetCharacterInst()->IsAnimationInst()) << "the movie left the clip";
    EXPECT_FALSE(emptied->isUndefined()) << "the emptied clip is still a clip";

    host.TakeDebugLines();
    Load("lib", "_level0.a");
    // A load into a clip that counts as undefined is refused with this message, so its absence
    // shows that the path still led to a usable clip.
    for (const std::string& line : host.TakeDebugLines())
        EXPECT_EQ(line.find("is undefined; not loading"), std::string::npos) << line;
    MoxCIH* again = Child(Level(0), 0);
    ASSERT_TRUE(again && again->GetCharacterInst());
    EXPECT_TRUE(again->GetCharacterInst()->IsAnimationInst()) << "the second load reached the clip";
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{});
}

// Unloading a clip that other scripts still call into makes it a zombie and puts a new handle in
// its place. Variables and array elements that held the old handle must then read the new one.
TEST_F(MoxZombieAndDumpTest, AVariableHoldingAnUnloadedZombieClipReadsTheInstanceThatTookItsPlace)
{
    Load("dump", "_level0");
    Load("lib", "_level0.a");
    MoxCIH* zombie = Child(Level(0), 0);
    ASSERT_TRUE(zombie && zombie->GetCharacterInst() && zombie->GetCharacterInst()->IsAnimationInst());
    zombie->AddExternalReference(); // a script of another movie still calls into it
    // Script variables on level 0 hold the clip, one directly and one in an array.
    Level(0)->GetNativeHash()->Set("kept", zombie);
    MoxArray* list = new MoxArray();
    list->AddRef();
    list->Append(zombie);
    Level(0)->GetNativeHash()->Set("list", list);
    ASSERT_EQ(Level(0)->GetNativeHash()->Get("kept"), zombie);
    // Taken while both the variable and the array element hold the clip, so the count must be
    // lower once they are rewritten.
    const uint32_t heldBefore = zombie->getRefCount();

    MoxTargetLoadMovie(MoxGetCurrentTarget(), "", "_level0.a");
    MoxUpdate(100, ~0u);
    MoxCIH* fresh = Child(Level(0), 0);
    // The external reference keeps the old handle as a zombie, so the place must now belong to
    // another one.
    ASSERT_NE(fresh, zombie);
    EXPECT_EQ(zombie->GetCIHState(), uint32_t(MoxCIH::MoxCIHState_Zombie));
    EXPECT_EQ(Level(0)->GetNativeHash()->Get("kept"), fresh);
    EXPECT_EQ(list->GetAt(0), fresh);
    EXPECT_LT(zombie->getRefCount(), heldBefore) << "the rewritten slots let go of the zombie";
    // Neither the unload of the target (which keeps its place until the swap) nor the redirect
    // reports anything.
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{});
    list->Release();
}

// Redirects a handle to nothing. Links that must keep an instance, the context and the owner of a
// function, get the shared empty handle, while an ordinary variable becomes undefined.
TEST_F(MoxZombieAndDumpTest, RedirectingAClipWithoutReplacementLeavesEmptyHandlesInLinksAndUndefinedElsewhere)
{
    Load("scripted", "_level0");
    // A handle that left the display lists (no display-list member reports it any more).
    MoxCIH* clip = new MoxCIH(nullptr, Level(0));
    clip->AddRef(); // the caller's own reference, which stays
    // A function bound to the clip (its instance link must always hold an instance) and a variable.
    MoxCharacterInst* level = Level(0)->GetCharacterInst();
    ASSERT_TRUE(level && level->IsAnimationInst());
    MoxFile* file = static_cast<MoxAnimationInst*>(level)->GetFile();
    ASSERT_TRUE(file && file->GetMainCharacter());
    MoxMovie* timeline = file->GetMainCharacter()->GetMovie();
    ASSERT_TRUE(timeline && timeline->nFrames > 0);
    const MoxPreparedStream* stream = nullptr;
    // Finds the action stream that "scripted" added to its first frame; controls that only place
    // something have none and are passed over.
    for (uint32_t i = 0; i < timeline->pFrames[0].nControls; ++i)
        if (MoxActionStream* s = timeline->pFrames[0].pControls[i].pStream)
            stream = static_cast<const MoxPreparedStream*>(s->pPrepared);
    ASSERT_NE(stream, nullptr);
    MoxScriptFunction* f = MoxScriptFunction::CreateBlock(clip, stream, 0, -1, "f", 0, nullptr);
    ASSERT_NE(f, nullptr);
    f->AddRef();
    ASSERT_EQ(f->GetContext(), clip);
    ASSERT_EQ(f->GetParentAnim(), clip) << "a handle without a movie is its own movie";
    Level(0)->GetNativeHash()->Set("kept", clip);
    // Unloading through the owner link lets the handle go, so it is not read after the redirect.

    EXPECT_EQ(MoxGC::RetargetReferences(clip, nullptr, nullptr, 0), 3);
    // The three references counted are the function's context, its owner link and the variable
    // "kept".
    EXPECT_TRUE(f->GetContext() == MoxGetEmptyCIH());
    EXPECT_TRUE(f->GetParentAnim() == MoxGetEmptyCIH()) << "the owner link unloads the movie and lets go";
    EXPECT_TRUE(Level(0)->GetNativeHash()->Get("kept") == MoxValue::GetUndefined());
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{});
    f->Release();
}
