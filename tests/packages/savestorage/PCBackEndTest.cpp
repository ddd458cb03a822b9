/*
 * Exercises a save back end against real files in a temporary root, checking both the bytes left
 * on disk and the calls and messages a recording game object received. Save, Load, Delete, Find
 * and BootCheck return true when the request is accepted; Update then carries the work forward,
 * and Run does the pumping with the answer it should give to a message. In these cases 1 declines
 * a question and 2 accepts it. The fixture's root, backEnd and game are shared by the steps of a
 * test, so game is reset between requests to keep an earlier report from satisfying a later check.
 * Failures arrive as OnStepFailed with two numbers: 2 0 for a declined question, and 1 with 7, 8
 * or 9 for errors.
 */
#include "SaveTestSupport.h"

#include "host/DebugOutput.h"
#include "packages/savestorage/MemcardInterface.h"
#include "packages/savestorage/OstmcChecksum.h"
#include "tools/lib/formats/SaveFileWriter.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "support/TestSupport.h"

namespace {

using savetest::ReadFile;
using savetest::SaveStore;
using savetest::WriteFile;

// Copies the characters without a terminating zero, so a block's size is its text length: "old"
// gives 3 bytes.
std::vector<uint8_t> Bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST_F(SaveStore, SaveWritesTheFileByteForByteAndLeavesNoTemporary)
{
    const auto b1 = Bytes("career progress");
    const auto b2 = Bytes("garage and settings block");
    ASSERT_TRUE(backEnd.Save("Career1", b1.data(), b2.data(), {uint32_t(b1.size()), uint32_t(b2.size())}, u"Career 1"));
    Run();
    const auto file = ReadFile(root / "Career1" / "Career1");
    // The header takes 28 bytes and the blocks follow without padding: 28 + 15 + 25 = 68 here.
    EXPECT_EQ(file.size(), 28 + b1.size() + b2.size());
    // nrtools writes the expected file, so the back end's layout is compared with a separate
    // writer and not with itself.
    EXPECT_EQ(file, nrtools::WriteSaveFile(b1, b2));
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "20CM");
    // The data goes to a .tmp file beside the save first; a finished save must not leave it in the
    // folder.
    EXPECT_FALSE(savetest::fs::exists(root / "Career1" / "Career1.tmp"));
    EXPECT_TRUE(game.Saw("OnSaveDone"));
    ASSERT_EQ(game.messages.size(), 1u);
    EXPECT_EQ(game.messages[0], "message 8 [button 5]");
}

TEST_F(SaveStore, SavingOverAFolderAsksFirst)
{
    const auto old = nrtools::WriteSaveFile(Bytes("old"), Bytes("save"));
    // The save lives in a folder of its own name, so Slot/Slot is the path the back end will find
    // occupied.
    WriteFile(root / "Slot" / "Slot", old);
    const auto b1 = Bytes("new data");

    // Answer 1 declines: the old save stays.
    ASSERT_TRUE(backEnd.Save("Slot", b1.data(), nullptr, {uint32_t(b1.size()), 0}, u"Slot"));
    Run(1);
    EXPECT_EQ(ReadFile(root / "Slot" / "Slot"), old);
    ASSERT_FALSE(game.messages.empty());
    EXPECT_EQ(game.messages[0], "message 7 [button 4,button 3]");
    EXPECT_TRUE(game.Saw("OnStepFailed 2 0"));

    // Answer 2 overwrites.
    game = {};
    // A null block with size 0 is valid and equals an empty block in the file, which is why the
    // expected bytes below use {}.
    ASSERT_TRUE(backEnd.Save("Slot", b1.data(), nullptr, {uint32_t(b1.size()), 0}, u"Slot"));
    Run(2);
    EXPECT_EQ(ReadFile(root / "Slot" / "Slot"), nrtools::WriteSaveFile(b1, {}));
    EXPECT_TRUE(game.Saw("OnSaveDone"));
}

TEST_F(SaveStore, AutosaveOverwritesWithoutAskingOrTelling)
{
    WriteFile(root / "Auto" / "Auto", nrtools::WriteSaveFile(Bytes("old"), {}));
    backEnd.SetAutosave(true);
    // Switching autosave on produces its own report through the pump, so it is run to its end
    // before the save is requested.
    Run();
    EXPECT_TRUE(game.Saw("OnAutosaveResult 0 0 1"));
    const auto b2 = Bytes("autosaved");
    ASSERT_TRUE(backEnd.Save("Auto", nullptr, b2.data(), {0, uint32_t(b2.size())}, nullptr));
    Run(1); // an answer of 1 would decline, had anything asked
    EXPECT_TRUE(game.messages.empty());
    EXPECT_EQ(ReadFile(root / "Auto" / "Auto"), nrtools::WriteSaveFile({}, b2));
    // Forcing the confirmation bit brings the question back even with autosave on.
    backEnd.SetMessageMask(2, 1u << 8);
    ASSERT_TRUE(backEnd.Save("Auto", nullptr, b2.data(), {0, uint32_t(b2.size())}, nullptr));
    Run(1);
    // Exactly one message: the question appears, and declining it adds no second box.
    ASSERT_EQ(game.messages.size(), 1u);
    EXPECT_EQ(game.messages[0], "message 7 [button 4,button 3]");
}

// Makes every write past `bytes` fail (as a full disk would) while it lives. The signal such a write
// raises is the save layer's business: it ignores it, so the write fails with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The old limits are kept whole, so the destructor can put back exactly what was in force.
        getrlimit(RLIMIT_FSIZE, &mOld);
        rlimit limit = mOld;
        // Only the soft limit is lowered. An unprivileged process may raise it again up to the
        // hard limit, but could not undo a lowered hard limit.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit belongs to the process, not to a thread or file, so it has to be lifted before
    // later code writes anything larger.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &mOld); }

private:
    rlimit mOld{};
};

TEST_F(SaveStore, AFailedWriteKeepsThePreviousSave)
{
    const auto old = nrtools::WriteSaveFile(Bytes("the previous save"), Bytes("intact"));
    WriteFile(root / "Keep" / "Keep", old);
    // The new file would be 28 + 4096 = 4124 bytes, well past the 1000-byte limit set below, while
    // the old save is only 28 + 17 + 6 = 51.
    std::vector<uint8_t> big(4096, 0x5A);
    backEnd.SetAutosave(true);
    Run();
    ASSERT_TRUE(backEnd.Save("Keep", big.data(), nullptr, {uint32_t(big.size()), 0}, u"Keep me"));
    {
        // The inner scope confines the limit to the pumping of the save; the checks and the load
        // after it run under the normal limit.
        FileSizeLimit limit(1000);
        Run(1);
    }
    EXPECT_TRUE(game.Saw("OnStepFailed 1 7"));
    ASSERT_FALSE(game.messages.empty());
    // Autosave silences the overwrite question but not a failure, and the message shows the title
    // "Keep me", not the save name "Keep".
    EXPECT_EQ(game.messages.back(), "message 9 Keep me [button 5]");
    EXPECT_EQ(ReadFile(root / "Keep" / "Keep"), old);
    EXPECT_FALSE(savetest::fs::exists(root / "Keep" / "Keep.tmp"));
    // A failed step must still end the chain, or the load below would not be accepted.
    EXPECT_TRUE(backEnd.IsIdle());

    // The old save still loads.
    game = {};
    ASSERT_TRUE(backEnd.Load("Keep", nullptr, nullptr, {}, {}, nullptr));
    Run();
    EXPECT_TRUE(game.Saw("OnLoadDone"));
    // The load was given no buffers, so the game object supplies them and block 1 lands in its
    // buffer1.
    EXPECT_EQ(std::string(game.buffer1.begin(), game.buffer1.end()), "the previous save");
}

// In a process where SIGXFSZ still ends the process (its default), a back end made there keeps the
// process alive through a save past the size limit: the save fails, says so, and the old one stays.
TEST_F(SaveStore, ASavePastTheFileSizeLimitFailsWithoutEndingTheProgram)
{
    // In this style the child starts the test program afresh and runs this test again up to
    // EXPECT_EXIT, instead of carrying on from a bare fork. The file set-up below therefore runs
    // in both processes and must be repeatable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto old = nrtools::WriteSaveFile(Bytes("the previous save"), Bytes("intact"));
    WriteFile(root / "Limit" / "Limit", old);
    auto saveInFreshBackEnd = [&] {
        // The default action has to be restored before the back end is constructed; otherwise a
        // disposition left by earlier code in this process could hide a back end that does nothing
        // about the signal.
        std::signal(SIGXFSZ, SIG_DFL);
        savetest::RecordingGame fresh;
        Ostmc::PCBackEnd store(&fresh);
        store.SetRoot(root.c_str());
        store.SetAutosave(true);
        // Finishes the autosave request first. The cap of 100 updates turns a chain that never
        // ends into a failed check instead of a hang.
        for (int i = 0; i < 100 && store.ChainActive(); ++i)
            store.Update();
        std::vector<uint8_t> big(4096, 0x5A);
        store.Save("Limit", big.data(), nullptr, {uint32_t(big.size()), 0}, u"Limit");
        // The destructor never runs, because _exit leaves without unwinding; the lowered limit
        // ends with the child process.
        FileSizeLimit limit(1000);
        for (int i = 0; i < 100 && store.ChainActive(); ++i) {
            store.Update();
            if (store.WaitingForAnswer())
                store.Answer(1);
        }
        // _exit does not flush stdio buffers, so buffered output is pushed out here for the parent
        // to match.
        std::fflush(nullptr);
        // Exit code 0 needs both the reported write failure and an unchanged old save. Death by
        // SIGXFSZ is not a normal exit, so it fails the ExitedWithCode check as well.
        _exit(fresh.Saw("OnStepFailed 1 7") && ReadFile(root / "Limit" / "Limit") == old ? 0 : 1);
    };
    // The text is matched as a pattern against the child's standard error; "File too large" is the
    // system's wording for EFBIG.
    EXPECT_EXIT(saveInFreshBackEnd(), testing::ExitedWithCode(0),
                "Limit.tmp: cannot be written: File too large; the previous save is kept");
}

// A FIFO, folder or device in place of a save (or of its temporary file) is refused at once with a
// line naming it; the save thread never blocks on it.
TEST_F(SaveStore, SpecialFilesInPlaceOfASaveAreRefusedByNameAndNeverBlock)
{
    enum Kind { kFifo, kFolder, kDevice };
    struct Case {
        const char* what;
        Kind kind;
        bool temporary; // in place of the temporary file the save writes first
        const char* said;
    } cases[] = {
        {"save a FIFO", kFifo, false, ": a FIFO, not a regular file; refused"},
        {"save a folder", kFolder, false, ": a directory, not a regular file; refused"},
        {"save a device", kDevice, false, ": a character device, not a regular file; refused"},
        {"temporary a FIFO", kFifo, true, ".tmp: a FIFO, not a regular file; refused"},
        {"temporary a folder", kFolder, true, ".tmp: a directory, not a regular file; refused"},
        {"temporary a device", kDevice, true, ".tmp: a character device, not a regular file; refused"},
    };
    // Each case gets its own folder, Odd0 to Odd5, so a special file left by one case cannot
    // affect the next.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "Odd" + std::to_string(n++);
        savetest::fs::create_directories(root / name);
        // For a temporary case this gives, for example, Odd3/Odd3.tmp; for the others it is the
        // save file itself, Odd0/Odd0.
        const std::string special = (root / name / name).string() + (c.temporary ? ".tmp" : "");
        if (c.kind == kFifo) {
            ASSERT_EQ(mkfifo(special.c_str(), 0600), 0);
        } else if (c.kind == kFolder) {
            savetest::fs::create_directories(special);
        } else if (mknod(special.c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0) {
            continue; // a device node of its own (/dev/zero's numbers) takes a privilege this run lacks
        }
        game = {};
        testing::internal::CaptureStderr();
        // A plain open of a FIFO waits until the other end is opened, so a back end that opened it
        // that way would hang. The five-second limit turns that into a failed check, and
        // ReleaseFifo is supplied to free such a wait.
        const bool inTime = testsupport::FinishesWithin(
            std::chrono::seconds(5),
            [&] {
                // Only a save uses the temporary file, so those cases save; the cases with the
                // special file in the save's own place are reached by a load.
                if (c.temporary) {
                    const auto b1 = Bytes("new");
                    backEnd.SetAutosave(true);
                    if (backEnd.Save(name.c_str(), b1.data(), nullptr, {uint32_t(b1.size()), 0}, nullptr))
                        Run(2);
                } else if (backEnd.Load(name.c_str(), nullptr, nullptr, {}, {}, nullptr)) {
                    Run();
                }
            },
            [&] { testsupport::ReleaseFifo(special); });
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(inTime) << "blocked";
        // Refusal counts as error 7 for loads as well as saves, apart from 8 for damaged contents
        // and 9 for a missing save.
        EXPECT_TRUE(game.Saw("OnStepFailed 1 7")) << printed;
        // In temporary cases the expected text already starts with ".tmp", so those 4 characters
        // are cut from the path first. Odd3/Odd3.tmp becomes Odd3/Odd3 and then regains its ending
        // from c.said.
        EXPECT_NE(printed.find(special.substr(0, special.size() - (c.temporary ? 4 : 0)) + c.said),
                  std::string::npos)
            << printed;
    }
}

TEST_F(SaveStore, AnInterruptedWriteLeavesOnlyATemporaryBehind)
{
    // A write cut off mid-way (the program died) leaves a partial temporary file.
    const auto old = nrtools::WriteSaveFile(Bytes("old"), Bytes("one"));
    WriteFile(root / "Cut" / "Cut", old);
    // Three of the four magic bytes: too little to be taken for a save by any reader.
    WriteFile(root / "Cut" / "Cut.tmp", {'2', '0', 'C'});

    ASSERT_TRUE(backEnd.Find("*", {}));
    Run();
    // One entry, with the finished file's size (28 + 3 + 3 = 34), shows that the search neither
    // lists the temporary nor takes its size.
    ASSERT_EQ(game.entryNames.size(), 1u);
    EXPECT_EQ(game.entries[0].fileSize, old.size());
    EXPECT_EQ(game.entries[0].status, Ostmc::kEntryValid);

    ASSERT_TRUE(backEnd.Load("Cut", nullptr, nullptr, {}, {}, nullptr));
    Run();
    EXPECT_TRUE(game.Saw("OnLoadDone"));

    const auto b1 = Bytes("newer");
    ASSERT_TRUE(backEnd.Save("Cut", b1.data(), nullptr, {uint32_t(b1.size()), 0}, nullptr));
    // Answer 2 accepts the overwrite. The stale temporary must not block the new save, and must be
    // gone once it is done.
    Run(2);
    EXPECT_EQ(ReadFile(root / "Cut" / "Cut"), nrtools::WriteSaveFile(b1, {}));
    EXPECT_FALSE(savetest::fs::exists(root / "Cut" / "Cut.tmp"));
}

TEST_F(SaveStore, ATemporaryLeftByAnInterruptedSaveIsRemovedNotWrittenThrough)
{
    // The left-over temporary is a second name of another file (or read-only): the save writes a
    // file of its own and the other file keeps its bytes.
    const auto other = Bytes("another file's bytes, never a save");
    WriteFile(root / "elsewhere", other);
    savetest::fs::create_directories(root / "Left");
    // A hard link shares the file's data, so truncating and writing Left.tmp in place would
    // destroy the contents of elsewhere. Removing the name first leaves the other file alone.
    savetest::fs::create_hard_link(root / "elsewhere", root / "Left" / "Left.tmp");
    // Permissions belong to the shared file, so Left.tmp becomes read-only too. Removing a name
    // depends on the folder's permissions, so the save can still clear it.
    savetest::fs::permissions(root / "elsewhere", savetest::fs::perms::owner_read);
    const auto b1 = Bytes("new career");
    ASSERT_TRUE(backEnd.Save("Left", b1.data(), nullptr, {uint32_t(b1.size()), 0}, nullptr));
    Run(2);
    EXPECT_TRUE(game.Saw("OnSaveDone"));
    EXPECT_EQ(ReadFile(root / "Left" / "Left"), nrtools::WriteSaveFile(b1, {}));
    EXPECT_FALSE(savetest::fs::exists(root / "Left" / "Left.tmp"));
    // This comparison is needed besides the success report: a run with enough privilege can write
    // through a read-only file and would still report OnSaveDone.
    EXPECT_EQ(ReadFile(root / "elsewhere"), other);
}

TEST_F(SaveStore, LoadChecksTheFile)
{
    const auto b1 = Bytes("block one");
    const auto b2 = Bytes("block two, longer");
    // The file is 28 + 9 + 17 = 54 bytes: header at 0 to 27, block 1 at 28 to 36, block 2 at 37 to
    // 53. The damaged offsets in the cases are chosen from this map.
    const auto good = nrtools::WriteSaveFile(b1, b2);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool wantBlock1;
        const char* result;
        const char* said; // what the damage is named as; null for a sound save
    };
    // Flips the lowest bit of one byte in a fresh copy, so the byte is sure to change and the
    // cases stay independent. At offset 5 the total size would read 310 instead of 54, yet the
    // case expects the header complaint, so the header check must come before the length check.
    auto damaged = [&](size_t at) {
        auto f = good;
        f[at] ^= 1;
        return f;
    };
    auto longer = good;
    // The header still gives 54 while the file now has 55 bytes. The header and both blocks stay
    // sound, so only the length comparison can catch it.
    longer.push_back(0);
    // A damaged save is named on standard error with what is wrong with it.
    const Case cases[] = {
        {"good", good, true, "OnLoadDone", nullptr},
        {"length differs from the header's total", longer, true, "OnStepFailed 1 8",
         "its length is not the one its header gives"},
        {"header checksum wrong", damaged(5), true, "OnStepFailed 1 8", "its header is not a save header"},
        {"bad magic", damaged(0), true, "OnStepFailed 1 8", "its header is not a save header"},
        {"block 1 damaged", damaged(28 + 2), true, "OnStepFailed 1 8", "a block's checksum is wrong"},
        {"block 2 damaged", damaged(28 + b1.size() + 3), true, "OnStepFailed 1 8", "a block's checksum is wrong"},
        {"block 1 unwanted: its damage is not read", damaged(28 + 2), false, "OnLoadDone", nullptr},
        {"block 1 unwanted: block 2 still checked", damaged(28 + b1.size() + 3), false, "OnStepFailed 1 8",
         "a block's checksum is wrong"},
        {"shorter than a header", {'2', '0', 'C', 'M'}, true, "OnStepFailed 1 8", "shorter than a save header"},
    };
    for (const Case& c : cases) {
        WriteFile(root / "L" / "L", c.file);
        game = {};
        // Set after the reset above, which would otherwise put the default back.
        game.wantBlock1 = c.wantBlock1;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(backEnd.Load("L", nullptr, nullptr, {}, {}, u"L"));
        Run();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(game.Saw(c.result)) << c.what;
        if (c.said != nullptr) {
            EXPECT_NE(said.find((root / "L" / "L").string() + ": a damaged save (" + c.said + "); not loaded"),
                      std::string::npos)
                << c.what << ": " << said;
        } else {
            // Damage in a block nobody asked for goes unreported, so a load that succeeds must not
            // print the word either.
            EXPECT_EQ(said.find("damaged"), std::string::npos) << c.what << ": " << said;
        }
        if (std::string(c.result) == "OnLoadDone") {
            EXPECT_EQ(game.buffer2, b2) << c.what;
            // Both stored sizes are offered to the game even in the case where it then declines
            // block 1.
            EXPECT_TRUE(game.Saw("ProvideLoadBuffers L 9 17")) << c.what;
        }
    }
}

TEST_F(SaveStore, NormalLoadLetsTheGameCheckBlockTwo)
{
    // Sound checksums are not enough: the game checks the data block it asked for (its digest),
    // and its verdict decides.
    const auto b1 = Bytes("header");
    const auto b2 = Bytes("image with a digest");
    // Both checksums are valid here, so a failure in the cases below can come only from the game's
    // verdict.
    WriteFile(root / "G" / "G", nrtools::WriteSaveFile(b1, b2));
    struct Case {
        const char* what;
        int verdict;
        bool wantBlock2;
        const char* result;
        bool checked;
    } cases[] = {
        {"the game accepts block 2", 0, true, "OnLoadDone", true},
        {"the game refuses block 2", 1, true, "OnStepFailed 1 8", true},
        {"block 2 not asked for: nothing to check", 1, false, "OnLoadDone", false},
    };
    for (const Case& c : cases) {
        game = {};
        // A nonzero verdict refuses the data. The last case sets 1 without asking for block 2, so
        // its success proves that the verdict was not consulted.
        game.rawVerdict = c.verdict;
        game.wantBlock2 = c.wantBlock2;
        ASSERT_TRUE(backEnd.Load("G", nullptr, nullptr, {}, {}, u"G"));
        Run();
        EXPECT_TRUE(game.Saw(c.result)) << c.what;
        // The number is the size of block 2, 19 bytes. The check also runs the other way: without
        // block 2 the call must be absent.
        EXPECT_EQ(game.Saw("CheckRawData 19"), c.checked) << c.what;
    }
}

TEST_F(SaveStore, LoadIntoTheRequestsBuffersNeverWritesPastThem)
{
    const auto b1 = Bytes("0123456789");
    const auto b2 = Bytes("abcdefghij");
    WriteFile(root / "B" / "B", nrtools::WriteSaveFile(b1, b2));
    // The fill value 0xEE does not occur in either block's text, so a byte still holding it was
    // not written.
    std::vector<uint8_t> one(16, 0xEE);
    std::vector<uint8_t> two(9, 0xEE); // one byte short for block 2
    // The sizes passed with a load are buffer capacities, not expected lengths: 16 is enough for
    // the 10 bytes of block 1, but 9 is too small for block 2.
    ASSERT_TRUE(backEnd.Load("B", one.data(), two.data(), {16, 9}, {}, u"B"));
    Run();
    EXPECT_TRUE(game.Saw("OnStepFailed 1 8"));
    // The request brought its own buffers, so the game is not asked for any.
    EXPECT_FALSE(game.Saw("ProvideLoadBuffers B 10 10"));
    // The fit is decided before the copy: a short buffer stays untouched instead of receiving the
    // first 9 bytes.
    EXPECT_EQ(two, std::vector<uint8_t>(9, 0xEE));

    game = {};
    two.assign(10, 0xEE);
    ASSERT_TRUE(backEnd.Load("B", one.data(), two.data(), {16, 10}, {}, u"B"));
    Run();
    EXPECT_TRUE(game.Saw("OnLoadDone"));
    EXPECT_EQ(two, b2);
    EXPECT_EQ(std::vector<uint8_t>(one.begin(), one.begin() + 10), b1);
    // Exactly 10 of the 16 bytes were written; the spare room keeps its fill.
    EXPECT_EQ(one[10], 0xEE);
}

TEST_F(SaveStore, RawAndPathLoads)
{
    WriteFile(root / "Folder" / "settings.bin", Bytes("raw settings bytes"));
    Ostmc::LoadOptions options;
    // In path mode the name is a folder and a file joined by one separator, and the file need not
    // carry its folder's name.
    options.pathMode = true;
    // A raw file has no header or checksums: all of it is delivered as block 2, so the sizes
    // reported are 0 and 18. The game's verdict is then the only check on its contents.
    options.raw = true;
    ASSERT_TRUE(backEnd.Load("Folder\\settings.bin", nullptr, nullptr, {}, options, nullptr));
    Run();
    // The backslash in the request is reported as a forward slash, so both spellings reach the
    // same file.
    EXPECT_TRUE(game.Saw("ProvideLoadBuffers Folder/settings.bin 0 18"));
    EXPECT_TRUE(game.Saw("CheckRawData 18"));
    EXPECT_TRUE(game.Saw("OnLoadDone"));
    EXPECT_EQ(std::string(game.buffer2.begin(), game.buffer2.end()), "raw settings bytes");

    game = {};
    game.rawVerdict = 1;
    ASSERT_TRUE(backEnd.Load("Folder/settings.bin", nullptr, nullptr, {}, options, nullptr));
    Run();
    EXPECT_TRUE(game.Saw("OnStepFailed 1 8"));

    game = {};
    // A game that refuses to give buffers ends the load with the same error as damaged contents.
    game.refuseBuffers = 1;
    ASSERT_TRUE(backEnd.Load("Folder/settings.bin", nullptr, nullptr, {}, options, nullptr));
    Run();
    EXPECT_TRUE(game.Saw("OnStepFailed 1 8"));

    game = {};
    ASSERT_TRUE(backEnd.Load("Missing", nullptr, nullptr, {}, {}, u"Missing"));
    Run();
    EXPECT_TRUE(game.Saw("OnStepFailed 1 9"));
    EXPECT_EQ(game.messages.back(), "message 11 Missing [button 5]");
}

TEST_F(SaveStore, NamesThatLeaveTheirFolderAreRefused)
{
    // The sink is a plain function pointer, so its lambda cannot capture a local; a static is
    // reachable without capture. It is cleared because it outlives one run of the test.
    static std::string log;
    log.clear();
    host::SetDebugOutputSink([](const char* text, void*) { log += text; }, nullptr);
    WriteFile(root / "victim", Bytes("outside any save"));
    // Outside path mode no separator of either kind is allowed, nor ".." anywhere in the name,
    // which is why "a..b" is refused too. Length is limited as well: 32 characters fail here and
    // 31 pass below.
    const char* const badNames[] = {"a/b", "a\\b", "..", "../victim", "a..b", "", "/etc",
                                    "0123456789012345678901234567890X" /* 32 characters */};
    uint8_t block[4] = {1, 2, 3, 4};
    for (const char* name : badNames) {
        EXPECT_FALSE(backEnd.Save(name, block, nullptr, {4, 0}, nullptr)) << name;
        EXPECT_FALSE(backEnd.Load(name, nullptr, nullptr, {}, {}, nullptr)) << name;
        EXPECT_FALSE(backEnd.Delete(name)) << name;
        EXPECT_FALSE(backEnd.Find(name, {})) << name;
        // A refused request must not leave a chain behind, or the next name would be refused for
        // the wrong reason.
        EXPECT_FALSE(backEnd.ChainActive()) << name;
    }
    Ostmc::LoadOptions path;
    path.pathMode = true;
    // Path mode wants exactly one separator with text on both sides: none, two, or an empty half
    // is refused, and ".." is still refused.
    for (const char* name : {"../victim", "x/../y", "..\\victim", "noseparator", "a/", "/b", "a/b/c"}) {
        EXPECT_FALSE(backEnd.Load(name, nullptr, nullptr, {}, path, nullptr)) << name;
    }
    EXPECT_TRUE(backEnd.Save("0123456789012345678901234567890", block, nullptr, {4, 0}, nullptr)); // 31
    Run(2);
    // Taken out before the checks, so output from later tests is not appended to this log.
    host::SetDebugOutputSink(nullptr, nullptr);
    EXPECT_EQ(ReadFile(root / "victim"), Bytes("outside any save"));
    EXPECT_TRUE(game.Saw("OnSaveDone"));
    EXPECT_NE(log.find("delete refuses the name \"../victim\""), std::string::npos) << log;
}

TEST_F(SaveStore, DeleteAsksThenRemovesTheFolder)
{
    WriteFile(root / "Old" / "Old", nrtools::WriteSaveFile(Bytes("x"), {}));
    // Delete has to clear the leftover temporary too, since a folder that still holds a file
    // cannot be removed.
    WriteFile(root / "Old" / "Old.tmp", Bytes("leftover"));

    ASSERT_TRUE(backEnd.Delete("Old"));
    Run(1); // declined
    EXPECT_EQ(game.messages[0], "message 12 Old [button 4,button 3]");
    EXPECT_TRUE(game.Saw("OnStepFailed 2 0"));
    EXPECT_TRUE(savetest::fs::exists(root / "Old" / "Old"));

    game = {};
    ASSERT_TRUE(backEnd.Delete("Old"));
    Run(2);
    EXPECT_TRUE(game.Saw("OnDeleteDone"));
    EXPECT_FALSE(savetest::fs::exists(root / "Old"));

    game = {};
    // The folder is already gone, so a second delete reports error 9 and its own message instead
    // of success.
    ASSERT_TRUE(backEnd.Delete("Old"));
    Run(2);
    EXPECT_TRUE(game.Saw("OnStepFailed 1 9"));
    EXPECT_EQ(game.messages.back(), "message 14 Old [button 5]");
}

TEST_F(SaveStore, FindReportsSavesAndFoldersWithoutTheirFile)
{
    WriteFile(root / "Alpha" / "Alpha", nrtools::WriteSaveFile(Bytes("12345"), Bytes("678")));
    savetest::fs::create_directories(root / "Empty");
    // Three bytes cannot hold a 28-byte header, so the folder is listed but marked as having no
    // data, like one without its file.
    WriteFile(root / "Tiny" / "Tiny", Bytes("20C"));
    WriteFile(root / "notafolder", Bytes("file at the root"));

    ASSERT_TRUE(backEnd.Find("*", {}));
    Run();
    EXPECT_EQ(game.calls.front(), "OnFindStart");
    EXPECT_TRUE(game.Saw("OnFindDone 0"));
    // Three folders give three entries; the plain file at the root is not counted.
    ASSERT_EQ(game.entryNames.size(), 3u);
    // The entries are matched by name because the order of a directory listing is not fixed. The
    // last branch insists on "Tiny", so an unexpected name fails.
    for (size_t i = 0; i < game.entryNames.size(); ++i) {
        const auto& e = game.entries[i];
        if (game.entryNames[i] == "Alpha") {
            EXPECT_EQ(e.status, Ostmc::kEntryValid);
            EXPECT_EQ(e.fileSize, 36u);
            // The data size leaves out the header: 36 - 28 = 8, the 5 and 3 bytes of the two
            // blocks.
            EXPECT_EQ(e.dataSize, 8u);
            EXPECT_GT(e.lastWrite, 0u);
        } else if (game.entryNames[i] == "Empty") {
            EXPECT_EQ(e.status, Ostmc::kEntryNoData);
            EXPECT_EQ(e.dataSize, 0u);
        } else {
            EXPECT_EQ(game.entryNames[i], "Tiny");
            EXPECT_EQ(e.status, Ostmc::kEntryNoData);
            EXPECT_EQ(e.dataSize, 0u);
        }
    }

    game = {};
    ASSERT_TRUE(backEnd.Find("al*", {})); // case-insensitive, like the platform's search
    Run();
    ASSERT_EQ(game.entryNames.size(), 1u);
    EXPECT_EQ(game.entryNames[0], "Alpha");

    game = {};
    ASSERT_TRUE(backEnd.Find("Z*", {}));
    Run();
    // A search without a match still finishes with OnFindDone, carrying the same 9 that a missing
    // save gives.
    EXPECT_TRUE(game.Saw("OnFindDone 9"));

    game = {};
    Ostmc::LoadOptions path;
    path.pathMode = true;
    ASSERT_TRUE(backEnd.Find("*/Alpha", path)); // only folders holding the named file
    Run();
    ASSERT_EQ(game.entryNames.size(), 1u);
    EXPECT_EQ(game.entryNames[0], "Alpha/Alpha");
}

TEST_F(SaveStore, BootCheckLoadsTheNamedSavesItFinds)
{
    WriteFile(root / "Profile" / "Profile", nrtools::WriteSaveFile(Bytes("profile"), Bytes("data")));
    // The folder is called Profile, so the request also tests that names are matched without
    // regard to case; the game hears the spelling it asked for.
    const char* names[] = {"PROFILE", "Missing"};
    ASSERT_TRUE(backEnd.BootCheck(names, 2));
    Run();
    EXPECT_TRUE(game.Saw("ProvideLoadBuffers PROFILE 7 4"));
    EXPECT_TRUE(game.Saw("OnLoadDone"));
    EXPECT_TRUE(game.Saw("OnStepFailed 1 9")); // "Missing" was not found
    EXPECT_TRUE(game.messages.empty());        // a successful load during the boot check is silent
    EXPECT_EQ(game.calls.back(), "OnBootCheckDone");
    // The chain's find only marks the names it saw: the chain reports once, at its end (a report
    // of the find would end the game's start-up check before its loads had run).
    EXPECT_EQ(std::count_if(game.calls.begin(), game.calls.end(),
                            [](const std::string& c) { return c.rfind("OnFind", 0) == 0 || c.rfind("OnEntry", 0) == 0; }),
              0);
    EXPECT_EQ(std::count(game.calls.begin(), game.calls.end(), "OnBootCheckDone"), 1);
    // One missing save is enough to put 9 here, even though the other name loaded.
    EXPECT_EQ(game.bootWords[0], 9u);
    EXPECT_EQ(game.bootWords[1], 0x10000u);
    EXPECT_EQ(std::string(game.buffer1.begin(), game.buffer1.end()), "profile");
}

// A request that comes while a chain's second or third step runs could only replace a step that
// has already run: it is refused, so the game hears that it did not start rather than waiting
// for a report that never comes.
TEST_F(SaveStore, ARequestDuringAChainsLastStepIsRefusedNotLost)
{
    WriteFile(root / "P" / "P", nrtools::WriteSaveFile(Bytes("p"), Bytes("q")));
    game.rawVerdict = 1; // the game finds the loaded data damaged
    const char* names[] = {"P"};
    ASSERT_TRUE(backEnd.BootCheck(names, 1));
    // Update is called by hand because Run would answer the message, and the test has to stop
    // while it is still up.
    for (int i = 0; i < 10 && !backEnd.WaitingForAnswer(); ++i)
        backEnd.Update();
    ASSERT_TRUE(backEnd.WaitingForAnswer()); // the boot load's failure message is up
    ASSERT_EQ(backEnd.RunningOperation(), Ostmc::kOpLoad);
    const auto b1 = Bytes("new");
    EXPECT_FALSE(backEnd.Save("Q", b1.data(), nullptr, {3, 0}, nullptr));
    EXPECT_FALSE(backEnd.Find("*", {}));
    Run(1);
    EXPECT_TRUE(game.Saw("OnStepFailed 1 8"));
    EXPECT_EQ(game.calls.back(), "OnBootCheckDone");
    // The refused save must not have been started later either, once the chain went on.
    EXPECT_FALSE(savetest::fs::exists(root / "Q"));
    // Once the chain has ended, requests start again.
    game = {};
    ASSERT_TRUE(backEnd.Save("Q", b1.data(), nullptr, {3, 0}, nullptr));
    Run(1);
    EXPECT_TRUE(game.Saw("OnSaveDone"));
}

TEST_F(SaveStore, ARequestDuringAChainRunsNext)
{
    WriteFile(root / "P" / "P", nrtools::WriteSaveFile(Bytes("p"), {}));
    const char* names[] = {"P"};
    ASSERT_TRUE(backEnd.BootCheck(names, 1));
    // Each Update is checked on its own, which shows the chain's order: device check, then find,
    // then the loads.
    EXPECT_EQ(backEnd.Update(), Ostmc::kOpDeviceCheck);
    EXPECT_EQ(backEnd.Update(), Ostmc::kOpFind);
    // Between the boot check's find and its loads, a save slips in and runs next.
    const auto b1 = Bytes("new");
    ASSERT_TRUE(backEnd.Save("Q", b1.data(), nullptr, {3, 0}, nullptr));
    EXPECT_EQ(backEnd.Update(), Ostmc::kOpSave);
    Run(1);
    const auto saved = std::find(game.calls.begin(), game.calls.end(), "OnSaveDone");
    const auto loaded = std::find(game.calls.begin(), game.calls.end(), "OnLoadDone");
    // Both reports must exist before their places are compared: a missing OnLoadDone would be the
    // end position, and the order check would pass falsely.
    ASSERT_NE(saved, game.calls.end());
    ASSERT_NE(loaded, game.calls.end());
    EXPECT_LT(saved, loaded);
    EXPECT_EQ(game.calls.back(), "OnBootCheckDone");
    EXPECT_EQ(game.bootWords[0], 0u);
    EXPECT_TRUE(savetest::fs::exists(root / "Q" / "Q"));

    // Space info asked during a chain is answered at once with the last record.
    game = {};
    ASSERT_TRUE(backEnd.Find("*", {}));
    backEnd.RequestSpaceInfo();
    // No Update comes between the request and this check, so the answer is given inside the call
    // and the running find is not disturbed.
    EXPECT_EQ(game.calls.back(), "OnSpaceInfo 0");
    Run();
    backEnd.RequestSpaceInfo();
    // With no chain running the same request becomes an operation of its own, which one Update
    // completes.
    EXPECT_EQ(backEnd.Update(), Ostmc::kOpSpaceInfo);
    EXPECT_EQ(game.calls.back(), "OnSpaceInfo 0");
    EXPECT_FALSE(backEnd.ChainActive());
    EXPECT_GT(backEnd.LastSpaceInfo().totalClusters, 0u);
}

TEST_F(SaveStore, MessageMaskModes)
{
    WriteFile(root / "M" / "M", nrtools::WriteSaveFile(Bytes("m"), {}));
    struct Case {
        int mode;
        uint32_t bits;
        bool asks;
    };
    // The mask stays in the back end from row to row, so the order matters. Mode 1 silences the
    // question and mode 2 forces it; the last row follows a silenced one, which shows that mode 0
    // brings the question back.
    const Case cases[] = {{1, 1u << 16, false}, {2, 1u << 16, true}, {1, 1u << 16, false}, {0, 1u << 16, true}};
    for (const Case& c : cases) {
        backEnd.SetMessageMask(c.mode, c.bits);
        game = {};
        // Each round really deletes the save, so it is written again before the next.
        WriteFile(root / "M" / "M", nrtools::WriteSaveFile(Bytes("m"), {}));
        ASSERT_TRUE(backEnd.Delete("M"));
        // Answer 2 lets the delete succeed whether or not it asks, so only the presence of the
        // question differs between rows.
        Run(2);
        EXPECT_EQ(!game.messages.empty() && game.messages[0].rfind("message 12", 0) == 0, c.asks) << c.mode;
        EXPECT_TRUE(game.Saw("OnDeleteDone"));
    }
}

TEST(SaveTime, SecondsSinceTheYear2000)
{
    const char* oldTz = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer getenv returned; afterwards
    // oldTz serves only to tell whether TZ was set.
    const std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the new zone, so the local-time conversion gives the same
    // seconds on every machine.
    tzset();
    struct Case {
        time_t t;
        uint32_t seconds;
    };
    // 2000 began at 946684800, so 946684810 gives 10, and earlier times clamp to 0 instead of
    // wrapping. The last row counts 4 * 365 + 1 days for 2000 to 2003, then 31 + 29 days to 1
    // March 2004: 1521 days.
    const Case cases[] = {
        {946684810, 10},                       // 1 January 2000, 00:00:10
        {946684799, 0},                        // before 2000
        {-5, 0},                               // negative
        {951782400, 59u * 86400},              // 29 February 2000
        {951868800, 60u * 86400},              // 1 March 2000: one day after 29 February
        {978307200, 366u * 86400},             // 1 January 2001
        {1078099200, (4u * 365 + 1 + 60) * 86400}, // 1 March 2004
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ostmc::SaveTimeFromLocal(c.t), c.seconds) << c.t;
    }
    // An unset TZ is removed again rather than set to an empty text, because the two do not mean
    // the same zone.
    if (oldTz) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST(MemcardInterface, CreatedOnceAndSavesInTheDocumentsFolder)
{
    const auto docs = savetest::FreshRoot("documents");
    setenv("NIGHTRUN_DOCUMENTS", docs.c_str(), 1);
    const std::string folder = Ostmc::DocumentsFolder();
    // Cleared before the assertion, so a failure that leaves the test early does not leave the
    // variable set for others.
    unsetenv("NIGHTRUN_DOCUMENTS");
    ASSERT_EQ(folder, docs.string());

    savetest::RecordingGame game;
    Ostmc::Settings settings;
    settings.textCallback = &savetest::TestTexts;
    Ostmc::MemcardInterface* mc = Ostmc::MemcardInterface::Create(nullptr, &game, &settings);
    ASSERT_NE(mc, nullptr);
    // A later Create ignores its arguments and hands back the existing object, so the game and
    // settings given first stay in force.
    EXPECT_EQ(Ostmc::MemcardInterface::Create(nullptr, nullptr, nullptr), mc);
    EXPECT_EQ(Ostmc::MemcardInterface::Get(), mc);

    ASSERT_TRUE(mc->SetRoot((folder + "/Nightrun").c_str()));
    savetest::fs::create_directories(folder + "/Nightrun");
    const auto b1 = Bytes("documents save");
    ASSERT_TRUE(mc->Save("Game", b1.data(), nullptr, {uint32_t(b1.size()), 0}, nullptr));
    // One counter serves all four loops, so the limits 20, 40, 60 and 80 are running totals. They
    // stop a request that never reaches kOpNone from hanging the test.
    int updates = 0;
    while (mc->Update(0) != Ostmc::kOpNone && updates++ < 20) {
        mc->Answer(1);
    }
    EXPECT_EQ(ReadFile(docs / "Nightrun" / "Game" / "Game"), nrtools::WriteSaveFile(b1, {}));
    ASSERT_TRUE(mc->Find("*", {}));
    while (mc->Update(0) != Ostmc::kOpNone && updates++ < 40) {
    }
    EXPECT_TRUE(game.Saw("OnEntryFound Game"));
    ASSERT_TRUE(mc->Load("Game", nullptr, nullptr, {}, {}, nullptr));
    while (mc->Update(0) != Ostmc::kOpNone && updates++ < 60) {
        mc->Answer(1);
    }
    EXPECT_EQ(std::string(game.buffer1.begin(), game.buffer1.end()), "documents save");
    ASSERT_TRUE(mc->Delete("Game"));
    while (mc->Update(0) != Ostmc::kOpNone && updates++ < 80) {
        // Delete asks first, and an answer of 1 would decline it and leave the folder in place.
        mc->Answer(2);
    }
    EXPECT_FALSE(savetest::fs::exists(docs / "Nightrun" / "Game"));
    EXPECT_TRUE(game.Saw("OnDeleteDone"));
}

} // namespace
