/*
 * Tests the motion seat from the library search up to the records posted to its handler. A finder
 * walks candidate paths, verifies each file, loads it and obtains a handler; the MotionSeat
 * functions run one connection on that handler, and KinetMotion registers the outputs and posts
 * car data through the same connection. Most tests replace file access with a fake that notes
 * which paths were verified and loaded, and use a handler that logs its calls and posts. The
 * connection has to be opened, registered, started and engaged in that order. The last two tests
 * put the host's real signature check back and work on files in a temporary folder.
 */
#include "game/input/MotionSeat.h"

#include "MotionSeatTestSupport.h"
#include "../../host/SignedFileSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace seattest;

// The scope holds pointers to the two members above it. Being declared last it is destroyed first,
// while both still exist.
class MotionSeatTest : public ::testing::Test {
protected:
    Fake fake;
    Handler handler;
    FakeSeatScope scope{&fake, &handler};
};

TEST_F(MotionSeatTest, TheLibraryIsSearchedInOrderAndABadSignatureEndsTheSearch)
{
    const FakeFile good;
    // The stranger passes the signature check but carries another signer's name, while the
    // unsigned file fails the check itself. Both must end the search.
    FakeFile stranger;
    stranger.signer = "Some Other Company Signing";
    FakeFile unsigned_;
    unsigned_.check = host::SignatureCheck::kRejected;
    FakeFile missing;
    missing.load = FakeFile::kMissingModule;
    FakeFile broken;
    broken.load = FakeFile::kFails;
    FakeFile noExport;
    noExport.hasExport = false;
    // The verified list holds the paths the check was asked about, in order, and so shows where
    // the search stopped. A path with no entry in files is still asked about and then passed over.
    // Result -7 means nothing was loaded, and -8 that a library loaded but lacked the export.
    const struct {
        const char* what;
        std::map<std::string, FakeFile> files;
        bool commonReadable;
        int result;
        const char* loadedFrom; // "" for none
        std::vector<std::string> verified;
    } cases[] = {
        {"the per-game folder wins", {{kPerGame, good}, {kBeside, good}}, true, 0, kPerGame, {kPerGame}},
        {"another signer stops the search", {{kPerGame, stranger}, {kBeside, good}}, true, -7, "", {kPerGame}},
        {"an unsigned copy stops the search", {{kKinet, unsigned_}, {kBeside, good}}, true, -7, "", {kPerGame, kKinet}},
        {"a missing module goes on", {{kPerGame, missing}, {kMotion, good}}, true, 0, kMotion,
         {kPerGame, kKinet, kMotion}},
        {"another load failure stops", {{kPerGame, broken}, {kBeside, good}}, true, -7, "", {kPerGame}},
        {"no export", {{kKinet, noExport}}, true, -8, "", {kPerGame, kKinet}},
        {"nothing anywhere", {}, true, -7, "", {kPerGame, kKinet, kMotion, kBeside}},
        {"an unreadable common folder is skipped", {{kPerGame, good}, {kBeside, good}}, false, 0, kBeside,
         {kKinet, kMotion, kBeside}},
    };
    for (const auto& c : cases) {
        fake.files = c.files;
        fake.commonReadable = c.commonReadable;
        // The fake appends to this list, so it is emptied for each case, and a new finder starts
        // without a library from the case before.
        fake.verified.clear();
        kinet::DllEventHandlerFinder finder;
        EXPECT_EQ(finder.Load("SkardaNightrun", 1, kinet::kApiVersion), c.result) << c.what;
        EXPECT_EQ(finder.LibraryPath(), c.loadedFrom) << c.what;
        EXPECT_EQ(fake.verified, c.verified) << c.what;
        EXPECT_EQ(finder.GetHandler(), c.result == 0 ? &handler : nullptr) << c.what;
    }
}

TEST_F(MotionSeatTest, LongCandidatePathsAreLeftOut)
{
    // The common folder alone is 251 characters long, so its candidate is dropped and the three
    // beside the module remain, in their usual order.
    fake.commonFolder = "/" + std::string(250, 'a');
    fake.module = "./nightrun"; // relative: the folder is "./"
    const std::vector<std::string> paths = kinet::CandidatePaths("SkardaNightrun");
    EXPECT_EQ(paths, (std::vector<std::string>{"./KINET/kntLive32.dll", "./Motion/kntLive32.dll", "./kntLive32.dll"}));
    // A module path without any folder part gives the same "./" as the relative one above.
    fake.module = "nightrun";
    EXPECT_EQ(kinet::CandidatePaths("SkardaNightrun").back(), "./kntLive32.dll");
}

TEST_F(MotionSeatTest, TheSignerNameIsComparedOnItsFirst19CharactersWithoutLetterCase)
{
    // "Motion Seat Vendor " with its trailing space is exactly 19 characters. The S after it is no
    // longer compared, the name without the space is one character short, and "Vendex" differs at
    // the 18th.
    const struct {
        const char* expected;
        const char* signer;
        bool matches;
    } cases[] = {
        {"MOTION SEAT VENDOR SIGNING", "motion seat vendor signing", true},
        {"MOTION SEAT VENDOR SIGNING", "Motion Seat Vendor SXXXXXXX", true}, // differs after 19
        {"MOTION SEAT VENDOR SIGNING", "Motion Seat Vendor", false},          // 18 characters
        {"MOTION SEAT VENDOR SIGNING", "Motion Seat Vendex Signing", false},
        {"SHORT", "SHORT", false}, // no expected name of 19 characters: nothing matches
        {"", "Motion Seat Vendor Signing", false},
    };
    for (const auto& c : cases) {
        kinet::SetExpectedSignerName(c.expected);
        EXPECT_EQ(kinet::SignerMatches(c.signer), c.matches) << c.expected << " / " << c.signer;
    }
}

TEST_F(MotionSeatTest, WithoutALibraryEveryCallAnswersMinusTwo)
{
    MotionSeatOpen("SkardaNightrun", 1);
    EXPECT_EQ(MotionSeatLibraryPath(), "");
    const uint32_t word = 1;
    // The answer -2 stands for a connection that is not open. It comes before the other state
    // checks, so even registering or posting gets it here.
    const int answers[] = {MotionSeatStart(),          MotionSeatStop(),         MotionSeatEngage(),
                           MotionSeatDisengage(),      MotionSeatReset(),        MotionSeatRegister(1000, 1),
                           MotionSeatPost(1000, &word, 4), MotionSeatPostEvent(2001)};
    for (int answer : answers)
        EXPECT_EQ(answer, -2);
    EXPECT_FALSE(MotionSeatIsEngaged());
    // Closing what never opened counts as success, so a caller can close without asking first.
    EXPECT_EQ(MotionSeatClose(), 0);
}

TEST_F(MotionSeatTest, AHandlerRefusingOpenLeavesTheConnectionClosed)
{
    fake.files[kBeside] = FakeFile{};
    // Any setup past this point is refused: a nonzero result from the handler's open keeps the
    // connection closed although the library was found and loaded.
    handler.openResult = 1;
    MotionSeatOpen("SkardaNightrun", 3);
    EXPECT_EQ(MotionSeatLibraryPath(), kBeside) << "the library stays loaded";
    EXPECT_EQ(MotionSeatStart(), -2);
    // Only the open call is logged, so the failed MotionSeatStart was answered by the connection
    // and never reached the handler.
    EXPECT_EQ(handler.log, (std::vector<std::string>{"open SkardaNightrun 3 WinApiMD.600"}));
}

TEST_F(MotionSeatTest, TheConnectionKeepsItsStatesInOrder)
{
    fake.files[kBeside] = FakeFile{};
    MotionSeatOpen("SkardaNightrun", 9);
    // Before the start, engaging and resetting answer -3, while registering is allowed. After the
    // start this turns round: registering answers -5, and disengaging a seat that is not engaged
    // answers -4.
    EXPECT_EQ(MotionSeatEngage(), -3);
    EXPECT_EQ(MotionSeatReset(), -3);
    EXPECT_EQ(MotionSeatRegister(1000, 1), 0);
    EXPECT_EQ(MotionSeatStart(), 0);
    EXPECT_EQ(MotionSeatRegister(2001, 6), -5) << "registering after start";
    EXPECT_EQ(MotionSeatDisengage(), -4);
    EXPECT_EQ(MotionSeatEngage(), 0);
    EXPECT_TRUE(MotionSeatIsEngaged());
    handler.log.clear();
    // An engaged seat is disengaged around the reset and engaged again afterwards, so the caller
    // finds it in the state it left it in.
    EXPECT_EQ(MotionSeatReset(), 0);
    EXPECT_EQ(handler.log, (std::vector<std::string>{"disengage", "reset", "engage"}));
    handler.log.clear();
    // Closing undoes the steps in reverse, with the disengage sent because the seat is still
    // engaged, and unloads the library once.
    MotionSeatClose();
    EXPECT_EQ(handler.log, (std::vector<std::string>{"disengage", "stop", "close"}));
    EXPECT_EQ(fake.unloads, 1);
    EXPECT_EQ(MotionSeatStart(), -2);
}

TEST_F(MotionSeatTest, TheSeatRegistersItsOutputsAndStarts)
{
    fake.files[kBeside] = FakeFile{};
    // The first Get opens the connection, registers the outputs and starts it, so the whole log
    // comes from this one call.
    kinet::KinetMotion::Get();
    ASSERT_FALSE(handler.log.empty());
    // A result of 0 from rfind with position 0 means that the line starts with this text. The rest
    // of the open line is left unchecked.
    EXPECT_EQ(handler.log.front().rfind("open SkardaNightrun ", 0), 0u);
    const std::vector<std::string> rest(handler.log.begin() + 1, handler.log.end());
    // The third number on each line counts the groups after it, such as 8 for output 1000 and none
    // for 2001. The last number in a group rises along the line and stays below the size of the
    // posted record, 44 bytes for 1000 and 140 for 1001. The start has to come last, since
    // registering after it is refused.
    EXPECT_EQ(rest, (std::vector<std::string>{
                        "register 1000 1 8 23/2/0 23/3/4 23/4/8 25/15/12 25/16/16 153/19/20 96/30/36 23/14/40",
                        "register 1001 2 13 23/1/0 25/17/4 25/18/8 25/21/12 23/5/16 153/10/20 153/11/36 153/12/52 "
                        "153/20/68 153/13/84 153/38/100 137/8/116 137/9/128",
                        "register 2000 5 1 25/24/0", "register 2001 6 0", "register 2002 7 2 25/24/0 25/25/4",
                        "start"}));
    handler.log.clear();
    kinet::KinetMotion::Shutdown();
    // No disengage is logged because nothing engaged the seat: starting it does not.
    EXPECT_EQ(handler.log, (std::vector<std::string>{"stop", "close"}));
    EXPECT_EQ(kinet::KinetMotion::Find(), nullptr);
}

TEST_F(MotionSeatTest, OutputsKeepTheirBytesAndTheEffectIsPostedOncePerCrossing)
{
    fake.files[kBeside] = FakeFile{};
    kinet::KinetMotion& seat = kinet::KinetMotion::Get();
    handler.log.clear();
    kinet::CarSetupRecord setup{};
    // Multiplying by 7 gives each of the 44 bytes a different value, so a byte that is dropped,
    // moved or swapped on the way shows up in the comparison.
    for (size_t i = 0; i < sizeof(setup); ++i)
        reinterpret_cast<uint8_t*>(&setup)[i] = uint8_t(i * 7 + 1);
    seat.SendCarSetup(setup);
    EXPECT_TRUE(seat.IsCarRegistered());
    ASSERT_EQ(handler.posts.size(), 1u);
    EXPECT_EQ(handler.posts[0].first, 1000u);
    EXPECT_EQ(handler.posts[0].second, std::string(reinterpret_cast<const char*>(&setup), 44));
    EXPECT_EQ(handler.log.front(), "reset");

    kinet::CarStateRecord state{};
    for (size_t i = 0; i < 116; ++i)
        reinterpret_cast<uint8_t*>(&state)[i] = uint8_t(i * 3 + 5);
    // The position is written after the byte pattern, since the velocities checked below need real
    // numbers in it.
    state.position[0] = 1.0f, state.position[1] = 2.0f, state.position[2] = -4.0f;
    handler.posts.clear();
    handler.log.clear();
    seat.Update(state, 0.0f, 0.5f);
    EXPECT_EQ(handler.log.front(), "engage") << "an update engages the seat";
    ASSERT_EQ(handler.posts.size(), 1u);
    EXPECT_EQ(handler.posts[0].first, 1001u);
    ASSERT_EQ(handler.posts[0].second.size(), 140u);
    // The comparison uses the record as Update left it, because Update writes the velocity back
    // into the caller's state. Only the first 116 of the 140 posted bytes are compared.
    EXPECT_EQ(handler.posts[0].second.substr(0, 116), std::string(reinterpret_cast<const char*>(&state), 116));
    // Velocity is the change in position divided by the time step. The first update counts from
    // the origin: 1 / 0.5 is 2 and -4 / 0.5 is -8.
    EXPECT_EQ(state.velocity[0], 2.0f);
    EXPECT_EQ(state.velocity[2], -8.0f);
    state.position[0] = 2.0f;
    seat.Update(state, 0.0f, 0.25f);
    // Now x went from 1 to 2 in 0.25, which gives 4, and y stayed at 2, which gives 0.
    EXPECT_EQ(state.velocity[0], 4.0f) << "from the last position";
    EXPECT_EQ(state.velocity[1], 0.0f);

    // Level rising above 1e-6 posts 2000 once (clamped to 1); falling below posts 2001 once.
    const struct {
        float level;
        std::vector<uint32_t> effectPosts;
    } steps[] = {{0.5e-6f, {}}, {3.0f, {2000}}, {0.7f, {}}, {0.0f, {2001}}, {0.0f, {}}, {0.25f, {2000}}};
    // The seat remembers between updates which side of the threshold it is on, so the steps depend
    // on their order. The drop to 0.7 posts nothing because the effect is already on, and 0.25
    // posts 2000 again because the level fell to 0 in between.
    for (const auto& s : steps) {
        handler.posts.clear();
        seat.Update(state, s.level, 1.0f / 60.0f);
        std::vector<uint32_t> effect;
        // Output 1001 goes out with the updates themselves and would hide the effect posts, so it
        // is filtered out.
        for (const auto& p : handler.posts)
            if (p.first != 1001)
                effect.push_back(p.first);
        EXPECT_EQ(effect, s.effectPosts) << s.level;
        if (s.level == 3.0f) {
            float sent;
            // Taking the last post relies on the effect being sent after that update's 1001
            // record. The bytes are copied out because a string's data need not be aligned for a
            // float.
            std::memcpy(&sent, handler.posts.back().second.data(), 4);
            EXPECT_EQ(sent, 1.0f);
        }
    }
}

TEST_F(MotionSeatTest, PausingDisengagesAndResumingEngages)
{
    fake.files[kBeside] = FakeFile{};
    kinet::KinetMotion& seat = kinet::KinetMotion::Get();
    // Engaged by hand, since no update has run that would do it, and pausing needs something to
    // disengage.
    ASSERT_EQ(MotionSeatEngage(), 0);
    handler.log.clear();
    seat.SetPaused(true);
    EXPECT_TRUE(seat.IsSuspended());
    EXPECT_FALSE(MotionSeatIsEngaged());
    seat.SetPaused(false);
    EXPECT_TRUE(MotionSeatIsEngaged());
    EXPECT_EQ(handler.log, (std::vector<std::string>{"disengage", "engage"}));
    seat.ReleaseCar();
    EXPECT_FALSE(MotionSeatIsEngaged());
    handler.posts.clear();
    // The seat is disengaged by now and the collision is still posted. The first value is clamped
    // from 2.5 to 1, while the second goes through unchanged even below -1.
    seat.SendCollision(2.5f, -1.25f);
    ASSERT_EQ(handler.posts.size(), 1u);
    float record[2];
    std::memcpy(record, handler.posts[0].second.data(), 8);
    EXPECT_EQ(record[0], 1.0f);
    EXPECT_EQ(record[1], -1.25f);
}

// The modulePath lambdas below capture nothing, so the folder of the running test reaches them
// through this global.
std::string gModuleForSignedTest;

// The real signature check stands before the load: only a file signed by the expected signer is
// handed to the loader.
TEST_F(MotionSeatTest, OnlyALibraryThatPassesTheHostsSignatureCheckIsLoaded)
{
    // The process id in the folder name keeps test runs going on at the same time out of each
    // other's files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("nightrun_seat_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "KINET");
    signtest::Signer vendor("Motion Seat Vendor Signing Ltd");
    // This name differs from the vendor's at the 18th character, within the 19 that are compared.
    signtest::Signer other("Motion Seat Vendex Signing Ltd");
    vendor.WriteCertificate((dir / "vendor.pem").string());
    other.WriteCertificate((dir / "other.pem").string());
    const std::string library = (dir / "KINET" / "kntLive32.dll").string();
    signtest::WriteFile(library, "the vendor's library");
    gModuleForSignedTest = (dir / "nightrun").string();
    // The fake table stays in use for loading, so no real library is needed, while opening,
    // closing and verifying work on the files written above.
    kinet::LibraryAccess access = kFakeAccess;
    access.verify = kinet::DefaultLibraryAccess().verify;
    access.open = kinet::DefaultLibraryAccess().open;
    access.close = kinet::DefaultLibraryAccess().close;
    access.commonAppDataFolder = [](std::string*) { return false; };
    access.modulePath = [](std::string* out) {
        *out = gModuleForSignedTest;
        return true;
    };
    kinet::SetLibraryAccess(&access);
    // Gives the fake loader a good file at this path, so a case that does not load was stopped by
    // the check and not by the loader.
    fake.files[library] = FakeFile{};

    // A file needs both a signature that the trust file vouches for and the expected signer's
    // name. The third case has only the name, and the last has only the trust.
    const struct {
        const char* what;
        const signtest::Signer* signer;
        const char* trust;
        bool loads;
    } cases[] = {
        {"unsigned", nullptr, "vendor.pem", false},
        {"signed by the vendor, trusted", &vendor, "vendor.pem", true},
        {"signed by the vendor, not trusted", &vendor, "other.pem", false},
        {"trusted, another name", &other, "other.pem", false},
    };
    for (const auto& c : cases) {
        // The signature lies in its own file next to the library. It is removed so that no case
        // can pass on the signature of the one before.
        std::filesystem::remove(library + ".p7s");
        if (c.signer != nullptr)
            c.signer->Sign(library);
        host::SetSignatureTrustFile((dir / c.trust).string());
        fake.loaded.clear();
        kinet::DllEventHandlerFinder finder;
        EXPECT_EQ(finder.Load("SkardaNightrun", 1, kinet::kApiVersion), c.loads ? 0 : -7) << c.what;
        // The result alone would not tell whether the loader was called and failed, so the number
        // of loads is checked too.
        EXPECT_EQ(fake.loaded.size(), c.loads ? 1u : 0u) << c.what;
    }
    host::SetSignatureTrustFile("");
    std::filesystem::remove_all(dir);
}

// Filled by the load hook with the bytes it was given and compared after each search.
std::string gLoadedBytes;
int gSwapStep = 0; // 0 nothing, 1 rename another file over the path, 2 write into the file
std::string gSwapPath;

// The check and the load read the one file opened for the candidate: a library swapped in at the
// path after the check (renamed over it, or written into it) is not what gets loaded.
TEST_F(MotionSeatTest, TheLibraryLoadedIsTheFileThatWasChecked)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("nightrun_seat_swap_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "KINET");
    signtest::Signer vendor("Motion Seat Vendor Signing Ltd");
    vendor.WriteCertificate((dir / "vendor.pem").string());
    host::SetSignatureTrustFile((dir / "vendor.pem").string());
    gSwapPath = (dir / "KINET" / "kntLive32.dll").string();
    gModuleForSignedTest = (dir / "nightrun").string();
    kinet::LibraryAccess access = kinet::DefaultLibraryAccess();
    // The load hook below returns a token instead of a real module, so looking up the export and
    // unloading have to be the fake versions as well.
    access.symbol = kFakeAccess.symbol;
    access.unload = kFakeAccess.unload;
    access.commonAppDataFolder = [](std::string*) { return false; };
    access.modulePath = [](std::string* out) {
        *out = gModuleForSignedTest;
        return true;
    };
    // The real check, then the swap, before the load.
    access.verify = [](const std::string& path, int file, std::string* signer) {
        // The result is taken before the swap and returned unchanged, so the finder goes on to
        // load as if nothing had happened in between.
        const host::SignatureCheck check = kinet::DefaultLibraryAccess().verify(path, file, signer);
        // Renaming puts a different file at the path, while a descriptor opened earlier still
        // refers to the old one. Loading by path would get the stranger here.
        if (gSwapStep == 1) {
            signtest::WriteFile(gSwapPath + ".new", "an unsigned stranger");
            std::filesystem::rename(gSwapPath + ".new", gSwapPath);
        } else if (gSwapStep == 2) {
            // Opening with "r+b" writes into the existing file without cutting it short. Once the
            // write lands, the load can see the checked bytes only if its descriptor does not
            // share contents with the file at the path.
            std::FILE* f = std::fopen(gSwapPath.c_str(), "r+b");
            if (f != nullptr) {
                std::fputs("AN UNSIGNED REWRITE", f);
                std::fclose(f);
            }
        }
        return check;
    };
    // What the loader would map: the bytes behind the descriptor it is given.
    access.load = [](const std::string&, int file, bool* missingModule) -> void* {
        *missingModule = false;
        // Opening the descriptor again through /proc starts at the first byte, wherever the check
        // left the read position.
        std::FILE* f = std::fopen(("/proc/self/fd/" + std::to_string(file)).c_str(), "rb");
        gLoadedBytes.clear();
        if (f == nullptr)
            return nullptr;
        for (int c; (c = std::fgetc(f)) != EOF;)
            gLoadedBytes.push_back(char(c));
        std::fclose(f);
        return &gLibraryToken;
    };
    kinet::SetLibraryAccess(&access);
    // Step 0 swaps nothing and shows that the setup loads at all. All three steps must load the
    // same bytes.
    for (int step : {0, 1, 2}) {
        SCOPED_TRACE(step);
        // Written and signed anew in each round, because the previous round may have left other
        // contents at the path.
        signtest::WriteFile(gSwapPath, "the vendor's signed library");
        vendor.Sign(gSwapPath);
        gSwapStep = step;
        kinet::DllEventHandlerFinder finder;
        EXPECT_EQ(finder.Load("SkardaNightrun", 1, kinet::kApiVersion), 0);
        EXPECT_EQ(gLoadedBytes, "the vendor's signed library");
    }
    gSwapStep = 0;
    // The default load is handed the descriptor, not the path: a file that is no library fails.
    {
        signtest::WriteFile(gSwapPath, "no library at all");
        // Starts as true, so the check below passes only if the load itself writes false. A
        // missing module would let a search go on to the next candidate, whereas this kind of
        // failure ends it.
        bool missing = true;
        const int file = kinet::DefaultLibraryAccess().open(gSwapPath);
        ASSERT_GE(file, 0);
        EXPECT_EQ(kinet::DefaultLibraryAccess().load(gSwapPath, file, &missing), nullptr);
        EXPECT_FALSE(missing);
        kinet::DefaultLibraryAccess().close(file);
        EXPECT_EQ(kinet::DefaultLibraryAccess().open((dir / "absent").string()), -1);
        EXPECT_EQ(kinet::DefaultLibraryAccess().open(dir.string()), -1); // a folder
    }
    kinet::SetLibraryAccess(nullptr);
    host::SetSignatureTrustFile("");
    std::filesystem::remove_all(dir);
}

} // namespace
