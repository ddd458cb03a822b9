/*
 * Follows movie files from the preload request to resolved imports, with MovieHost playing the
 * host that delivers the data. A preload puts a file in the list as Queued, and ProcessFiles asks
 * the host for it. The answer stores the image and queues the files it imports, and a later pass
 * resolves a file once its imports are resolved. The tests check these states along with reference
 * counts and the order in which data is handed back. They also cover import cycles, refused or
 * missing data, unloading and name matching.
 */
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/player/MovieFixtures.h"
#include "packages/mox/player/MovieHost.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxLoad.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace moxtest;

namespace {

// The list is made after the members exist and destroyed before they go, since freeing the files
// calls back into the movie host and uses the memory scope. The members depend on each other in
// the order they are declared.
class MoxFilesTest : public ::testing::Test {
protected:
    MoxFilesTest() : memory(host) { MoxCreateFileList(); }
    ~MoxFilesTest() override
    {
        MoxDestroyFileList();
        host.TakeDebugLines();
    }

    // FindFile returns a counted reference, which is released again so that asking for a state
    // leaves the count unchanged. A name that is not in the list reads as Invalid.
    MoxFile::State StateOf(const char* name)
    {
        MoxFile* f = gpMoxFiles->FindFile(name);
        if (!f)
            return MoxFile::Invalid;
        MoxFile::State s = f->GetState();
        f->Release();
        return s;
    }
    // Drops the caller's reference at once, leaving the file to the list.
    void Preload(const char* name) { MoxPreloadFile(name)->Release(); }

    RecordingHost host;
    MoxMemoryScope memory;
    MovieHost movies;
};

} // namespace

TEST_F(MoxFilesTest, FilesPassThroughTheirStatesWhetherTheHostAnswersAtOnceOrLater)
{
    for (bool atOnce : {true, false}) {
        SCOPED_TRACE(atOnce ? "at once" : "later");
        // The round before ends by destroying the list, so the second round needs a new one.
        MoxCreateFileList();
        movies.answerAtOnce = atOnce;
        movies.log.clear();
        movies.Add("main", ImportingMovie({"lib"}));
        movies.Add("lib", ExportingMovie("Thing"));
        Preload("main");
        EXPECT_EQ(StateOf("main"), MoxFile::Queued);
        // With a host that answers inside the request, this one call loads main, finds and loads
        // lib, and resolves both.
        gpMoxFiles->ProcessFiles();
        if (!atOnce) {
            EXPECT_EQ(StateOf("main"), MoxFile::WaitingForData);
            movies.AnswerAll(); // main arrives and asks for lib
            EXPECT_EQ(StateOf("main"), MoxFile::WaitingForImports);
            EXPECT_EQ(StateOf("lib"), MoxFile::Queued);
            gpMoxFiles->ProcessFiles();
            EXPECT_EQ(StateOf("lib"), MoxFile::WaitingForData);
            movies.AnswerAll();
            // The return value counts the files resolved in this call: lib, then main, which was
            // waiting for it.
            EXPECT_EQ(gpMoxFiles->ProcessFiles(), 2);
        }
        EXPECT_EQ(StateOf("main"), MoxFile::Resolved);
        EXPECT_EQ(StateOf("lib"), MoxFile::Resolved);
        // The log must be the same in both rounds: when the answer arrives does not change what is
        // asked for or handed back.
        EXPECT_EQ(movies.log, (std::vector<std::string>{"LoadAnimation main", "FreeConstantTable", "LoadAnimation lib",
                                                        "FreeConstantTable"}));
        // The import slot holds lib's exported shape, which counts the use and keeps lib's file.
        MoxFile* main = gpMoxFiles->FindFile("main");
        MoxFile* lib = gpMoxFiles->FindFile("lib");
        MoxCharacter* thing = main->GetAnimation()->GetCharacter(1);
        ASSERT_NE(thing, nullptr);
        EXPECT_TRUE(main->GetAnimation()->IsImportSlot(1));
        EXPECT_EQ(thing, lib->GetAnimation()->GetCharacter(1));
        EXPECT_EQ(thing->m_nRef, 1);
        EXPECT_EQ(thing->m_pAnimFile, lib);
        EXPECT_EQ(main->GetAnimation()->FindExportedId(0), 1);
        // These references must go before the list is destroyed, or the files would outlive it and
        // their images would not be freed.
        main->Release();
        lib->Release();
        movies.log.clear();
        MoxDestroyFileList();
        // Both images were undone and handed back, newest file first.
        EXPECT_EQ(MoxGetLiveImageCount(), 0);
        EXPECT_EQ(movies.log, (std::vector<std::string>{"FreeAnimation " + std::to_string(movies.HandleOf("lib")),
                                                        "FreeAnimation " + std::to_string(movies.HandleOf("main"))}));
    }
}

TEST_F(MoxFilesTest, FilesImportingEachOtherStayWaitingForImports)
{
    movies.answerAtOnce = true;
    // A pair importing each other, and a cycle of three.
    movies.Add("a", ImportingMovie({"b"}));
    movies.Add("b", ImportingMovie({"a"}));
    movies.Add("x", ImportingMovie({"y"}));
    movies.Add("y", ImportingMovie({"z"}));
    movies.Add("z", ImportingMovie({"x"}));
    // Only a and x are preloaded. The others enter the list as imports.
    Preload("a");
    Preload("x");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(gpMoxFiles->ProcessFiles(), 0);
    for (const char* name : {"a", "b", "x", "y", "z"})
        EXPECT_EQ(StateOf(name), MoxFile::WaitingForImports) << name;
    // Unloading walks the cycle once instead of without end.
    gpMoxFiles->UnloadFile("a");
    gpMoxFiles->UnloadFile("x");
    EXPECT_EQ(StateOf("b"), MoxFile::WaitingForImports);
}

TEST_F(MoxFilesTest, AFileResolvesInTheSameCallAsTheLastFileItImportsEvenLaterInTheList)
{
    movies.Add("lib", ExportingMovie("Thing"));
    movies.Add("mid", ImportingMovie({"lib"}));
    movies.Add("top", ImportingMovie({"mid", "lib"}));
    // Newest first: top, mid, lib, so each importer is met before what it imports.
    Preload("lib");
    Preload("mid");
    Preload("top");
    gpMoxFiles->ProcessFiles();
    movies.AnswerAll();
    EXPECT_EQ(StateOf("top"), MoxFile::WaitingForImports);
    EXPECT_EQ(StateOf("lib"), MoxFile::WaitingForImports);
    // One pass in list order would resolve only lib, because top and mid come before it. Getting 3
    // means the call goes on until nothing more resolves: lib, then mid, then top.
    EXPECT_EQ(gpMoxFiles->ProcessFiles(), 3);
    for (const char* name : {"top", "mid", "lib"})
        EXPECT_EQ(StateOf(name), MoxFile::Resolved) << name;
    // Resolving does not end a preload: the three files still count as pending.
    EXPECT_EQ(gpMoxFiles->GetPendingCount(), 3);
}

TEST_F(MoxFilesTest, FileNamesDifferingOnlyInLetterCaseOrSlashAreOneFile)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"Menus/Main", "MENUS\\MAIN", true},
        {"menus\\main", "menus/main", true},
        {"menus/main", "menus/mainx", false},
        {"menus/main", "menus|main", false},
        {"\xC9t\xE9", "\xE9T\xC9", false}, // only a-z fold
        {"", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileNamesEqual(c.a, c.b), c.same) << c.a << " / " << c.b;
        MoxFile* fa = gpMoxFiles->FindOrAddFile(c.a);
        MoxFile* fb = gpMoxFiles->FindOrAddFile(c.b);
        // Equal names must give the same file object, not just equal text. Each call returns its
        // own reference, so both are released even when the pointers match.
        EXPECT_EQ(fa == fb, c.same) << c.a << " / " << c.b;
        fa->Release();
        fb->Release();
    }
    // A null name does not equal the empty name, while two empty names are equal.
    EXPECT_FALSE(FileNamesEqual(nullptr, ""));
}

TEST_F(MoxFilesTest, SnapshotHoldsEveryFileBeyondNinetySix)
{
    std::vector<MoxFile*> files;
    // 97 is one more than 96, so a snapshot limited to 96 entries would lose a file.
    for (int i = 0; i < 97; ++i)
        files.push_back(gpMoxFiles->FindOrAddFile(("f" + std::to_string(i)).c_str()));
    {
        MoxFileSnapshot snapshot;
        gpMoxFiles->SnapshotFiles(snapshot);
        ASSERT_EQ(snapshot.GetCount(), 97);
        EXPECT_EQ(snapshot.Get(0), files[96]); // newest first
        for (MoxFile* f : files)
            EXPECT_EQ(f->GetRefCount(), 3); // list, test, snapshot
    }
    for (MoxFile* f : files) {
        EXPECT_EQ(f->GetRefCount(), 2);
        f->Release();
    }
}

TEST_F(MoxFilesTest, DataForAFileNotWaitingForItIsRefusedAndHandedBack)
{
    movies.Add("a", ExportingMovie("Thing"));
    MoxFile* f = MoxPreloadFile("a"); // Queued: the host was never asked
    // An answer uses up one reference, so one is added for it and the test keeps its own.
    f->AddRef();
    EXPECT_FALSE(movies.Answer("a", f));
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"f->GetState() == MoxFile::WaitingForData"}));
    EXPECT_EQ(f->GetState(), MoxFile::Queued);
    EXPECT_EQ(f->GetAnimation(), nullptr);
    EXPECT_EQ(movies.log, (std::vector<std::string>{"FreeConstantTable",
                                                    "FreeAnimation " + std::to_string(movies.HandleOf("a"))}));
    // What remains is the list's reference and the one from MoxPreloadFile.
    EXPECT_EQ(f->GetRefCount(), 2); // the answer's reference was dropped

    // Asked and answered, then answered again with the same data: the second answer is refused
    // and the file's own data is not handed back.
    gpMoxFiles->ProcessFiles();
    movies.AnswerAll();
    // Even a file without imports stops in this state until the next ProcessFiles resolves it.
    EXPECT_EQ(f->GetState(), MoxFile::WaitingForImports);
    movies.log.clear();
    f->AddRef();
    EXPECT_FALSE(movies.Answer("a", f));
    host.TakeAsserts();
    // The constant table goes back either way, but the animation is the one the file is using, so
    // handing it back would free data still in use.
    EXPECT_EQ(movies.log, (std::vector<std::string>{"FreeConstantTable"}));
    EXPECT_EQ(MoxGetLiveImageCount(), 1);
    f->Release();
}

TEST_F(MoxFilesTest, ARefusedImageLeavesTheFileWithoutData)
{
    MovieDescription bad;
    // This pointer size makes the loader refuse the image when the data arrives.
    bad.pointerSize = '8';
    movies.Add("bad", bad);
    Preload("bad");
    gpMoxFiles->ProcessFiles();
    movies.AnswerAll();
    host.TakeAsserts();
    EXPECT_EQ(StateOf("bad"), MoxFile::WaitingForData);
    MoxFile* f = gpMoxFiles->FindFile("bad");
    EXPECT_EQ(f->GetAnimation(), nullptr);
    EXPECT_FALSE(f->HasHostData());
    f->Release();
    // The refused image goes back to the host, because the file never took it over.
    EXPECT_EQ(movies.log.back(), "FreeAnimation " + std::to_string(movies.HandleOf("bad")));
    // A failed load (no data) only drops the reference.
    Preload("missing");
    gpMoxFiles->ProcessFiles();
    movies.AnswerAll();
    EXPECT_EQ(StateOf("missing"), MoxFile::WaitingForData);
}

TEST_F(MoxFilesTest, UnloadRemovesQueuedAndWaitingFilesAndTheirImportsUnlessPendingUsesThem)
{
    movies.Add("lib", ExportingMovie("Thing"));
    movies.Add("main", ImportingMovie({"lib"}));
    Preload("q");
    gpMoxFiles->UnloadFile("q");
    EXPECT_EQ(StateOf("q"), MoxFile::Invalid); // gone from the list
    Preload("w");
    gpMoxFiles->ProcessFiles();
    ASSERT_EQ(movies.waiting.size(), 1u);
    MoxFile* w = movies.waiting[0].second; // the host's reference
    // Takes the pending request away from the movie host, so a later AnswerAll cannot answer it.
    // The reference it held now belongs to the test.
    movies.waiting.clear();
    gpMoxFiles->UnloadFile("w");
    EXPECT_EQ(StateOf("w"), MoxFile::Invalid);
    // The list has let go of the file, and only the host's reference keeps it alive.
    EXPECT_EQ(w->GetRefCount(), 1);
    w->Release(); // the host gives up: the file goes while its load was never cancelled
    auto lines = host.TakeDebugLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "TODO: should have cancelled load of 'w'\n");
    // Unloading a resolved importer unloads its import's own imports (lib has none): both stay.
    Preload("main");
    // Two rounds of asking and answering are needed: the first brings main, and only its data
    // reveals that lib has to be fetched. The last call resolves them.
    gpMoxFiles->ProcessFiles();
    movies.AnswerAll();
    gpMoxFiles->ProcessFiles();
    movies.AnswerAll();
    gpMoxFiles->ProcessFiles();
    EXPECT_EQ(StateOf("main"), MoxFile::Resolved);
    gpMoxFiles->UnloadFile("main");
    EXPECT_EQ(StateOf("main"), MoxFile::Resolved);
    EXPECT_EQ(StateOf("lib"), MoxFile::Resolved);
}

TEST_F(MoxFilesTest, AMissingExportIsReportedAndLeavesTheSlotEmpty)
{
    movies.answerAtOnce = true;
    // The importer asks for Thing, but lib exports only Other, so the lookup by name finds
    // nothing.
    movies.Add("lib", ExportingMovie("Other"));
    movies.Add("main", ImportingMovie({"lib"}));
    Preload("main");
    gpMoxFiles->ProcessFiles();
    // A missing export does not hold the importer back: it resolves with an empty slot.
    EXPECT_EQ(StateOf("main"), MoxFile::Resolved);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"NOT_REACHED"}));
    bool printed = false;
    for (const std::string& line : host.TakeDebugLines())
        printed |= line == "Couldn't find export named 'Thing' in 'lib'\n";
    EXPECT_TRUE(printed);
    MoxFile* main = gpMoxFiles->FindFile("main");
    EXPECT_EQ(main->GetAnimation()->GetCharacter(1), nullptr);
    main->Release();
}

TEST(MoxFilesRuntime, TheUpdateAsksTheHostForPreloadedFiles)
{
    RecordingHost host;
    MoxInitAllocator(1 << 18, 1 << 18, 1 << 18, 1 << 18);
    MoxStartup(nullptr, false);
    {
        // Lives in an inner block that also contains MoxShutdown, because the shutdown hands the
        // loaded image back through this host.
        MovieHost movies;
        movies.Add("menu", ExportingMovie("Thing"));
        MoxFile* f = MoxPreloadFile("menu.swf");
        EXPECT_EQ(f->GetState(), MoxFile::Queued);
        MoxUpdate(16, 1);
        // The host is asked for the name just as it was preloaded, extension included. The test
        // then answers with the data added under menu.
        EXPECT_EQ(movies.log, (std::vector<std::string>{"LoadAnimation menu.swf"}));
        ASSERT_EQ(movies.waiting.size(), 1u);
        EXPECT_TRUE(movies.Answer("menu", movies.waiting[0].second));
        // The first update only asked for the file. After the answer, this one resolves it.
        MoxUpdate(16, 1);
        f->AddRef();
        EXPECT_TRUE(MoxIsFileLoaded(f));
        f->Release();
        MoxShutdown();
    }
    MoxShutdownAllocator();
    host.TakeDebugLines();
    EXPECT_EQ(host.LiveBlocks(), 0u);
}
