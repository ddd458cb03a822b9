// The save manager over the save package on a real folder: saves and loads that reach the game's
// data, refused sizes, damaged images, injected write errors, card events and entry dates.
#include "SaveTestSupport.h"

#include "formats/SaveFileWriter.h"
#include "game/core/file/bFile.h"
#include "game/data/save/IMemcardFlow.h"
#include "game/data/save/MemcardManager.h"
#include "game/engine/joylog/Joylog.h"

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace Qv::Memcard;
using savetestdata::SaveFixture;

namespace {

// Each callback becomes one line of text in call order, so a test can look for an exact string
// such as "error 1 7". The list keeps growing through a test and is emptied only where the test
// clears it.
class SaveManagerRecordingFlow final : public IMemcardFlow {
public:
    std::vector<std::string> events;
    void OnSaveDone(const char* name) override { events.push_back(std::string("save ") + name); }
    void OnLoadDone(const char* name) override { events.push_back(std::string("load ") + name); }
    void OnOperationError(int kind, int code) override
    {
        events.push_back("error " + std::to_string(kind) + " " + std::to_string(code));
    }
    void OnFindEntriesDone(int result) override { events.push_back("found " + std::to_string(result)); }
    void OnCardRemoved() override { events.push_back("removed"); }
    void OnCardChanged(int, int) override { events.push_back("changed"); }
    // Matches a whole entry at any position, so it shows that something happened but not when or
    // how often. Before an event is looked for a second time, the list has to be cleared.
    bool Saw(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
};

// Makes every write past `bytes` fail while it lives, as a full disk would.
class SaveManagerFileSizeLimit {
public:
    // Lowers only the soft limit and keeps the hard one, which is what lets the destructor raise
    // it again without privileges. The limit holds for the whole process, so the object should
    // live no longer than the writes it is meant to stop.
    explicit SaveManagerFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &mOld);
        rlimit limit = mOld;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~SaveManagerFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &mOld); }

private:
    rlimit mOld{};
};

// A file that can't be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> SaveManagerReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Creates the entry's folder first, so a test can plant a file for a name that was never saved. An
// existing file is replaced, not appended to.
void SaveManagerWriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class SaveManagerFixture : public SaveFixture {
protected:
    // The base fixture has already fetched the game-side interface, and the manager must end up
    // with that same object. The tests rely on this: they set names and read buffers through
    // `game` while they drive the work through `manager`.
    void SetUp() override
    {
        SaveFixture::SetUp();
        saveRoot = std::filesystem::path(mRoot) / "saves";
        std::filesystem::create_directories(saveRoot);
        MemcardManager::SetSaveSystemEnabled(true);
        manager = std::make_unique<MemcardManager>();
        ASSERT_TRUE(manager->SetSaveRoot(saveRoot.c_str()));
        manager->Start();
        ASSERT_EQ(manager->GetGameInterface(), game);
        game->SetActiveFlow(&flow);
        game->SaveGame().SetName("Player1");
    }
    // The flow is detached while the interface still exists. `game` is then nulled because it
    // would dangle, and the base teardown comes last because it frees the car database and closes
    // what SetUp opened.
    void TearDown() override
    {
        game->ClearActiveFlow(&flow);
        manager.reset(); // destroys the game-side interface too
        game = nullptr;
        MemcardManager::SetSaveSystemEnabled(false);
        SaveFixture::TearDown();
    }
    // Runs the package's work to its end, accepting every question.
    void Run(int limit = 100)
    {
        // The bound turns a chain that never ends into a test failure instead of a hang. Questions
        // are answered in the same pass that finds them, so the next update can go on.
        for (int i = 0; i < limit && manager->Package().ChainActive(); ++i) {
            manager->Update(16);
            if (manager->Package().WaitingForAnswer())
                manager->AnswerMessage(2);
        }
        // A fatal assertion leaves only this helper, so the calling test still goes on to its own
        // checks.
        ASSERT_FALSE(manager->Package().ChainActive());
    }
    // Each entry is a folder holding a file of the same name. The path is fixed to Player1 and
    // does not follow later SetName calls.
    std::filesystem::path SaveFile() const { return saveRoot / "Player1" / "Player1"; }

    std::filesystem::path saveRoot;
    std::unique_ptr<MemcardManager> manager;
    SaveManagerRecordingFlow flow;
};

} // namespace

// The live values are overwritten between the save and the load, so only a real restore can pass:
// the marker goes 8080, 1, 8080 and the car database byte 0x61, 0x02, 0x61.
TEST_F(SaveManagerFixture, SaveManagerSavesAndLoadsTheGamesData)
{
    ASSERT_TRUE(SetMarker(8080));
    MarkCarDb(0x61);
    ASSERT_TRUE(manager->Save(&game->SaveGame(), false, true));
    Run();
    EXPECT_TRUE(flow.Saw("save Player1")) << flow.events.size();
    EXPECT_EQ(manager->GetLastResult(), 0);
    EXPECT_TRUE(game->SaveGame().savedMark);
    EXPECT_EQ(game->SaveGame().GetImage(), nullptr);
    // The package's own 28 bytes come first, then the 28-byte header at offset 28, then the image
    // at offset 56.
    EXPECT_EQ(SaveManagerReadFile(SaveFile()).size(), 28u + 28u + kSaveDataSize);

    ASSERT_TRUE(SetMarker(1));
    MarkCarDb(0x02);
    g_memcardLoadFailed = true; // a load request clears it
    ASSERT_TRUE(manager->Load(&game->SaveGame(), true));
    Run();
    EXPECT_TRUE(flow.Saw("load Player1"));
    EXPECT_FALSE(g_memcardLoadFailed);
    EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), 8080);
    EXPECT_EQ(CarDbMark(), 0x61);
    EXPECT_TRUE(game->SaveGame().loadedMark2);
    EXPECT_EQ(game->SaveGame().GetImage(), nullptr);
    // The counts cover both operations, so they also show that loading does not announce another
    // save.
    EXPECT_EQ(notifiable->beforeSave, 1);
    EXPECT_EQ(notifiable->afterLoad, 1);
}

TEST_F(SaveManagerFixture, SaveManagerRefusesOtherSizesBeforeAllocating)
{
    MemcardSaveGame& file = game->SaveGame();
    struct Sizes {
        uint32_t header, data;
    };
    // Sizes must match exactly: each is tried one below and one above while the other is right.
    // The last pair would wrap to 0xFFFFFFFE if the two were added in 32 bits, so a check on the
    // sum alone would not do.
    const Sizes cases[] = {{27, kSaveDataSize}, {29, kSaveDataSize}, {28, kSaveDataSize - 1},
                           {28, kSaveDataSize + 1}, {0, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    ASSERT_TRUE(manager->Load(&file, false)); // makes the file the current one
    for (const Sizes& s : cases) {
        void* a = nullptr;
        void* b = nullptr;
        EXPECT_EQ(manager->ProvideLoadBuffers("Player1", s.header, s.data, &a, &b), 1);
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(b, nullptr);
        EXPECT_EQ(file.GetImage(), nullptr);
        EXPECT_EQ(file.GetHeaderBuffer(), nullptr);
    }
    // Finishes the load begun above, so that the next one starts with no chain active.
    Run();

    // Through the package: a stored entry of another data size fails the load as damaged.
    ASSERT_TRUE(SetMarker(31));
    // The header has the accepted 28 bytes and only the data, 1000 bytes, has the wrong length.
    SaveManagerWriteFile(SaveFile(), nrtools::WriteSaveFile(std::vector<uint8_t>(28, 0), std::vector<uint8_t>(1000, 0)));
    ASSERT_TRUE(manager->Load(&file, true));
    Run();
    EXPECT_TRUE(flow.Saw("error 1 8"));
    EXPECT_EQ(manager->GetLastResult(), Ostmc::kErrDamaged);
    // The marker was set just before the load, so finding 31 shows that the refusal came before
    // any game data was replaced.
    EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), 31);
    EXPECT_EQ(file.GetImage(), nullptr);
}

// Damages a stored image in a way that the package cannot notice, so the refusal has to come from
// the game's own check.
TEST_F(SaveManagerFixture, SaveManagerRefusesADamagedImage)
{
    ASSERT_TRUE(SetMarker(500));
    ASSERT_TRUE(manager->Save(&game->SaveGame(), true, false));
    Run();
    ASSERT_TRUE(flow.Saw("save Player1"));
    // The package's own checksums match; the image's digest does not.
    const std::vector<uint8_t> file = SaveManagerReadFile(SaveFile());
    // Guards the slicing below, which would run past the end of a shorter file.
    ASSERT_EQ(file.size(), 28u + 28u + kSaveDataSize);
    std::vector<uint8_t> header(file.begin() + 28, file.begin() + 56);
    std::vector<uint8_t> image(file.begin() + 56, file.end());
    // Flipping a bit changes the byte whatever it held, while storing a fixed value might not.
    // WriteSaveFile then builds the file around the altered image.
    image[300000] ^= 0x80;
    SaveManagerWriteFile(SaveFile(), nrtools::WriteSaveFile(header, image));
    ASSERT_TRUE(SetMarker(501));
    ASSERT_TRUE(manager->Load(&game->SaveGame(), true));
    Run();
    EXPECT_TRUE(flow.Saw("error 1 8"));
    // 500 is in the damaged save and 501 in the live database, so 501 means that nothing was
    // loaded. The notifiable must not hear of a load either.
    EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), 501);
    EXPECT_EQ(notifiable->afterLoad, 0);
    EXPECT_EQ(game->SaveGame().GetImage(), nullptr);
}

// A save that breaks off must leave the older entry byte for byte as it was, and still loadable,
// with no temporary file beside it.
TEST_F(SaveManagerFixture, SaveManagerFailedWriteKeepsThePreviousSaveLoadable)
{
    ASSERT_TRUE(SetMarker(111));
    MarkCarDb(0x0A);
    ASSERT_TRUE(manager->Save(&game->SaveGame(), true, false));
    Run();
    const std::vector<uint8_t> first = SaveManagerReadFile(SaveFile());
    ASSERT_FALSE(first.empty());

    // The disk fills up half-way through the next save.
    ASSERT_TRUE(SetMarker(222));
    MarkCarDb(0x0B);
    flow.events.clear();
    // Drops whatever the first save counted, so the check below speaks of the failing save alone.
    notifiable->afterSave = 0;
    ASSERT_TRUE(manager->Save(&game->SaveGame(), true, true));
    {
        // Save has already returned true, so only the writing done by Run's updates meets the
        // limit. The inner scope lifts it again before the file is compared and loaded.
        SaveManagerFileSizeLimit limit(200000);
        Run();
    }
    EXPECT_TRUE(flow.Saw("error 1 7"));
    EXPECT_EQ(manager->GetLastResult(), Ostmc::kErrDisk);
    EXPECT_EQ(game->SaveGame().GetImage(), nullptr);
    // AfterSave is called once even though the save failed, so it marks the end of an attempt and
    // not its success.
    EXPECT_EQ(notifiable->afterSave, 1);
    EXPECT_EQ(SaveManagerReadFile(SaveFile()), first);
    EXPECT_FALSE(std::filesystem::exists(SaveFile().string() + ".tmp"));

    ASSERT_TRUE(manager->Load(&game->SaveGame(), true));
    Run();
    EXPECT_TRUE(flow.Saw("load Player1"));
    EXPECT_FALSE(g_memcardLoadFailed);
    // Values from the first save, 111 and 0x0A, replace the 222 and 0x0B that never reached the
    // disk.
    EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), 111);
    EXPECT_EQ(CarDbMark(), 0x0A);
}

// Here Save itself returns false: the error reaches the flow during the call, no chain is started
// and no file appears. Callers therefore must not wait for updates to report it.
TEST_F(SaveManagerFixture, SaveManagerSaveThatDoesNotFitFailsBeforeThePackage)
{
    ASSERT_TRUE(Exec("CREATE TABLE Pad(b BLOB); INSERT INTO Pad VALUES(zeroblob(150000));"));
    EXPECT_FALSE(manager->Save(&game->SaveGame(), true, false));
    EXPECT_EQ(manager->GetLastResult(), Ostmc::kErrDisk);
    EXPECT_TRUE(flow.Saw("error 1 7"));
    EXPECT_FALSE(manager->Package().ChainActive());
    EXPECT_FALSE(std::filesystem::exists(SaveFile()));
    EXPECT_EQ(game->SaveGame().GetImage(), nullptr);

    // A name the package refuses fails the same way.
    ASSERT_TRUE(Exec("DROP TABLE Pad; VACUUM;"));
    // SQLite by default keeps the pages of a dropped table until VACUUM, so both were needed to
    // make the database fit again. That leaves the name, which climbs out of the save folder, as
    // the only cause of failure.
    game->SaveGame().SetName("../Player1");
    // The first half already recorded "error 1 7", which would satisfy the check below.
    flow.events.clear();
    EXPECT_FALSE(manager->Save(&game->SaveGame(), true, false));
    EXPECT_TRUE(flow.Saw("error 1 7"));
    EXPECT_EQ(game->SaveGame().GetImage(), nullptr);
}

TEST_F(SaveManagerFixture, SaveManagerCardEventsSetResultThree)
{
    manager->autosaveOn = true;
    manager->OnCardRemoved();
    EXPECT_EQ(manager->GetLastResult(), 3);
    EXPECT_FALSE(manager->autosaveOn);
    EXPECT_TRUE(flow.Saw("removed"));
    // Brings the result back to 0 and autosave back on, so the 3 expected after the card change
    // cannot be left over from the removal.
    manager->OnAutosaveResult(0, 0, 1);
    EXPECT_EQ(manager->GetLastResult(), 0);
    EXPECT_TRUE(manager->autosaveOn);
    manager->OnCardChanged(1, 2);
    EXPECT_EQ(manager->GetLastResult(), 3);
    EXPECT_TRUE(flow.Saw("changed"));

    // Card removed during a save: the save still ends through the package's own report.
    ASSERT_TRUE(manager->Save(&game->SaveGame(), true, false));
    // The removal arrives after the save was accepted but before any update has run.
    manager->OnCardRemoved();
    Run();
    EXPECT_TRUE(flow.Saw("save Player1"));
}

TEST_F(SaveManagerFixture, SaveManagerFindListsEntriesInNameOrder)
{
    // One save object serves all three names, so each save must finish before the name changes.
    // The names are stored out of order to show that the listing sorts them.
    for (const char* name : {"Zed", "Alpha", "Mike"}) {
        game->SaveGame().SetName(name);
        ASSERT_TRUE(manager->Save(&game->SaveGame(), true, false));
        Run();
    }
    ASSERT_TRUE(manager->FindEntries(&game->SaveGame()));
    Run();
    EXPECT_TRUE(flow.Saw("found 0"));
    ASSERT_EQ(manager->GetEntries().size(), 3u);
    EXPECT_EQ(manager->GetEntryCount(), 3);
    EXPECT_EQ(game->SaveGame().GetCount(), 3);
    EXPECT_STREQ(manager->GetEntries()[0]->name, "Alpha");
    EXPECT_STREQ(manager->GetEntries()[1]->name, "Mike");
    EXPECT_STREQ(manager->GetEntries()[2]->name, "Zed");
    // The date depends on when the test runs, so only the lower bound is checked.
    EXPECT_GE(manager->GetEntries()[0]->date.year, 2000);

    // In count-only mode entries are counted, not listed.
    game->SetCountOnly(true);
    ASSERT_TRUE(manager->FindEntries(&game->SaveGame()));
    Run();
    // The count does not come from the list's length here: it is 3 while the list is empty, and
    // the entries of the earlier search are gone.
    EXPECT_EQ(manager->GetEntryCount(), 3);
    EXPECT_TRUE(manager->GetEntries().empty());
}

namespace {

struct SaveDateCase {
    uint32_t seconds;
    SaveDate date;
};

} // namespace

// A day has 86400 seconds. Day 59, counted from 0, is 29 February in 2000 (31 + 28) but 1 March in
// 2001. The largest value is 49710 days and 23295 seconds: 2100 has no leap day, so 49673 days
// lead to 1 January 2136, the other 37 to 7 February, and the seconds make 06:28:15.
TEST(SaveEntryDate, SecondsSince2000BecomeCalendarDates)
{
    const SaveDateCase cases[] = {
        {0, {2000, 1, 1, 0, 0, 0}},
        {31536000, {2000, 12, 31, 0, 0, 0}}, // 2000 is a leap year
        {31622400, {2001, 1, 1, 0, 0, 0}},
        {59 * 86400, {2000, 2, 29, 0, 0, 0}},
        {60 * 86400 + 3661, {2000, 3, 1, 1, 1, 1}},
        {31622400 + 59 * 86400, {2001, 3, 1, 0, 0, 0}}, // 2001 has no 29 February
        {86399, {2000, 1, 1, 23, 59, 59}},
        {0xFFFFFFFFu, {2136, 2, 7, 6, 28, 15}},
    };
    for (const SaveDateCase& c : cases) {
        const SaveDate d = SaveDateFromSeconds(c.seconds);
        EXPECT_EQ(d.year, c.date.year) << c.seconds;
        EXPECT_EQ(d.month, c.date.month) << c.seconds;
        EXPECT_EQ(d.day, c.date.day) << c.seconds;
        EXPECT_EQ(d.hour, c.date.hour) << c.seconds;
        EXPECT_EQ(d.minute, c.date.minute) << c.seconds;
        EXPECT_EQ(d.second, c.date.second) << c.seconds;
    }
    // The earlier date is 30 December 23:59:59, with a larger hour, minute and second than
    // midnight on the 31st. Larger units must therefore decide first.
    EXPECT_EQ(CompareSaveDates(SaveDateFromSeconds(31536000), SaveDateFromSeconds(31535999)), 1);
    EXPECT_EQ(CompareSaveDates(SaveDateFromSeconds(5), SaveDateFromSeconds(5)), 0);
    EXPECT_EQ(CompareSaveDates(SaveDateFromSeconds(5), SaveDateFromSeconds(6)), -1);
}

namespace {

// Names just the languages the test needs. 5 and 22 both end in null, which leads to the UNKNOWN
// file name for 5.
const char* SaveManagerLanguageName(int language)
{
    switch (language) {
    case 1:
        return "FRENCH";
    case 10:
        return "MEXICAN";
    case 21:
        return "AMERICAN";
    default:
        return nullptr; // not in the language table
    }
}

} // namespace

// One manager is initialised again for each language, so every Init must also replace the texts of
// the one before.
TEST_F(SaveManagerFixture, SaveManagerChoosesTheLocaleFileOfTheLanguage)
{
    MemcardManager::SetLanguageNameHook(&SaveManagerLanguageName);
    auto table = [](const char16_t* text) { return nrtools::WriteLocTable({{text, u"second"}}); };
    Write("memcard/LOCALE_ENGLISH.loc", table(u"english"));
    Write("memcard/LOCALE_FRENCH.loc", table(u"french"));
    Write("memcard/LOCALE_MEXICAN_SPANISH.loc", table(u"spanish"));
    // This file exists on purpose: language 21 must still choose English, which shows a deliberate
    // rule and not a fallback for a missing file.
    Write("memcard/LOCALE_AMERICAN.loc", table(u"american"));
    bFlushHandleCache();
    struct Case {
        int language;
        const char* file;
        const char16_t* text;
    };
    const Case cases[] = {
        {1, "memcard/LOCALE_FRENCH.loc", u"french"},
        {10, "memcard/LOCALE_MEXICAN_SPANISH.loc", u"spanish"},
        {21, "memcard/LOCALE_ENGLISH.loc", u"english"},
        {22, "memcard/LOCALE_ENGLISH.loc", u"english"},
        {5, "memcard/LOCALE_ENGLISH.loc", u"english"}, // "LOCALE_UNKNOWN.loc" does not exist
    };
    for (const Case& c : cases) {
        manager->Init(c.language);
        EXPECT_EQ(manager->GetLocaleFile(), c.file) << c.language;
        // Fatal, because building a string from a null pointer is undefined. Index 99 lies beyond
        // the two texts of each table and must give null.
        ASSERT_NE(manager->GetMessageText(0), nullptr) << c.language;
        EXPECT_EQ(std::u16string(manager->GetMessageText(0)), c.text) << c.language;
        EXPECT_EQ(manager->GetMessageText(99), nullptr);
    }
    // The name is built without looking for the file. The Spanish ending follows the number 10 and
    // not the name, since it is there even with no name hook.
    EXPECT_EQ(MemcardLocaleFileName(5, nullptr), "memcard/LOCALE_UNKNOWN.loc");
    EXPECT_EQ(MemcardLocaleFileName(10, nullptr), "memcard/LOCALE_UNKNOWN_SPANISH.loc");
    MemcardManager::SetLanguageNameHook(nullptr);
}

namespace {
// Kept at namespace scope so that the hook lambdas can reach them without captures.
int gSaveManagerUIRequests = 0;
bool gSaveManagerUIAllowed = false;
} // namespace

// The pending flag must survive until both gates are open, the UI's and the save system's. The
// request is then raised once and the flag cleared, so a further update adds nothing.
TEST_F(SaveManagerFixture, SaveManagerUpdateRaisesAPendingAutosaveOnlyWhenTheUICanShow)
{
    gSaveManagerUIRequests = 0;
    SKDMemcardInterface::SetSaveUIHooks([] { return gSaveManagerUIAllowed; }, [] { ++gSaveManagerUIRequests; });
    manager->autosavePending = true;
    gSaveManagerUIAllowed = false;
    manager->Update(16);
    EXPECT_TRUE(manager->autosavePending);
    EXPECT_EQ(gSaveManagerUIRequests, 0);
    gSaveManagerUIAllowed = true;
    MemcardManager::SetSaveSystemEnabled(false); // nothing happens while the save system is off
    manager->Update(16);
    EXPECT_EQ(gSaveManagerUIRequests, 0);
    MemcardManager::SetSaveSystemEnabled(true);
    manager->Update(16);
    EXPECT_FALSE(manager->autosavePending);
    EXPECT_EQ(gSaveManagerUIRequests, 1);
    manager->Update(16);
    EXPECT_EQ(gSaveManagerUIRequests, 1);
    // The hooks are static and would otherwise stay in place for later tests.
    SKDMemcardInterface::SetSaveUIHooks(nullptr, nullptr);
}

namespace {

class SaveManagerCheckFlow final : public IMemcardFlow {
public:
    // Starts at -1, a value that neither the live call (5, 6) nor the replay (0, 0) delivers, so a
    // callback that never came would show.
    int a = -1;
    int code = -1;
    void OnSaveCheckDone(int x, int y) override { a = x, code = y; }
};

} // namespace

// The same call is made live and during a replay: live, the flow gets 5 and 6, while in the replay
// it gets 0 and 0 whatever the caller passed.
TEST_F(SaveManagerFixture, SaveManagerSaveCheckArgumentsAreNotJournalled)
{
    SaveManagerCheckFlow check;
    game->SetActiveFlow(&check);
    game->OnSaveCheckDone(5, 6);
    EXPECT_EQ(check.a, 5);
    EXPECT_EQ(check.code, 6);
    const std::vector<uint8_t> log(64, 0);
    Joylog::StartReplay(log.data(), log.size());
    ASSERT_TRUE(Joylog::IsReplaying());
    game->OnSaveCheckDone(5, 6);
    // Replay is global state, so it ends before the results are checked.
    Joylog::Stop();
    EXPECT_EQ(check.a, 0);
    EXPECT_EQ(check.code, 0);
    // `check` is local while the interface lives on until teardown, so it must be detached before
    // it goes out of scope.
    game->ClearActiveFlow(&check);
}
