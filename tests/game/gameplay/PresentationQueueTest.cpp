// The career presentation queue: requests, the table rows and their statuses, the order of the
// per-update step, the voice-over text split, the deferred autosave and the flag reload.
#include "game/gameplay/progress/GPresentationQueue.h"

#include "game/core/attrib/AttribKey.h"
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/career/GCareerQuery.h"
#include "game/gameplay/public/GHub.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

// Stands in for the game behind the queue. The questions are answered from public fields a test
// may change between updates; the commands are written to `log` as text, in the order they arrive,
// so one vector comparison checks what was shown, with which arguments and in what sequence.
class PresentationQueueServices : public GPresentationServices {
public:
    // The defaults let a request be taken and shown at once; a test switches off only the
    // condition it is about. With `holds` false a moment plays without a reminder.
    bool accepts = true, presentable = true, announcing = false, holds = false;
    int mode = 0;
    std::vector<std::string> log;

    bool HubAcceptsPresentations() override { return accepts; }
    bool IsPresentable() override { return presentable; }
    bool IsAnnouncing() override { return announcing; }
    int CurrentGameMode() override { return mode; }
    bool RaceDatabaseHolds(uint32_t) override { return holds; }
    void RemindRace(float delay, uint32_t key) override
    {
        // The delay is cut to whole seconds for a stable text: 5.0f is logged as 5.
        log.push_back("remind " + std::to_string(int(delay)) + " " + std::to_string(key));
    }
    void SetCareerPhoneCall(uint32_t a, uint32_t b) override
    {
        log.push_back("call " + std::to_string(a) + " " + std::to_string(b));
    }
    void PlayMovie(const char* name) override { log.push_back(std::string("movie ") + name); }
    void ShowPostMission(const char* text) override { log.push_back(std::string("post ") + text); }
    void VoiceOverMoment(uint32_t key, uint32_t line, uint8_t flag) override
    {
        // The name arrives as its key, so the log holds a number; expected entries are built
        // through PresentationVo.
        log.push_back("vo " + std::to_string(key) + " " + std::to_string(line) + " " + std::to_string(flag));
    }
    void AutoSave() override { log.push_back("autosave"); }
};

// Builds the expected entry of a voice-over whose last argument is 0. The name is hashed without
// its comma part: the row "VO_CALL,7" is expected as PresentationVo("VO_CALL", 7).
std::string PresentationVo(const char* name, int line)
{
    return "vo " + std::to_string(Attrib::StringToKey(name)) + " " + std::to_string(line) + " 0";
}

class PresentationQueue : public ::testing::Test {
protected:
    // The services are installed before the queue exists, and TearDown undoes the steps in
    // reverse. If the database does not open, the fatal assertion keeps the test body from running
    // with a null `queue`.
    void SetUp() override
    {
        GPresentationServices::Install(&services);
        db = GCareerDatabase::EnsureOpen();
        ASSERT_NE(db, nullptr);
        queue = GCareerPresentationQ::Create();
    }
    void TearDown() override
    {
        GCareerPresentationQ::Destroy();
        GCareerDatabase::CloseOwned();
        GPresentationServices::Install(nullptr);
    }
    // Writes a table row directly, without going through the queue, so no queue flag changes here.
    // In these tests status 0 is a row not requested, 1 a queued one and 2 a presented one.
    void Row(const char* text, int type, int priority, int status, int tag1 = 0, int tag2 = 0)
    {
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "INSERT INTO CareerPresentationQueue (Key, Type, Entry, Priority, Status, "
                                     "LocalizationTag1, LocalizationTag2) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                                     -1, &s, nullptr),
                  SQLITE_OK);
        // The key is the hash of the whole text, comma part included, and Status looks rows up the
        // same way. It is bound as 64 bits because a key above 2147483647 would turn negative
        // through sqlite3_bind_int.
        sqlite3_bind_int64(s, 1, int64_t(Attrib::StringToKey(text)));
        sqlite3_bind_int(s, 2, type);
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the statement does not depend on how
        // long the caller's text lives.
        sqlite3_bind_text(s, 3, text, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 4, priority);
        sqlite3_bind_int(s, 5, status);
        sqlite3_bind_int(s, 6, tag1);
        sqlite3_bind_int(s, 7, tag2);
        ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
    }
    // Gives -1 when no row has the key, which cannot be mistaken for one of the statuses 0, 1 and
    // 2.
    int Status(const char* text)
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT Status FROM CareerPresentationQueue WHERE Key = ?1", -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, int64_t(Attrib::StringToKey(text)));
        const int status = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        sqlite3_finalize(s);
        return status;
    }
    // Runs updates until the log stops growing (at most `limit`), returning the new entries.
    std::vector<std::string> Drain(int limit = 20)
    {
        // All `limit` updates are made even after the log has gone quiet, so an empty result means
        // that none of them showed anything.
        for (int i = 0; i < limit; ++i)
            queue->Update();
        std::vector<std::string> out;
        // The swap also empties the log, so the next check sees only entries made after this call.
        out.swap(services.log);
        return out;
    }
    // Held by value: it is destroyed after TearDown has uninstalled it, so the installed pointer
    // does not outlive it.
    PresentationQueueServices services;
    sqlite3* db = nullptr;
    GCareerPresentationQ* queue = nullptr;
};

TEST_F(PresentationQueue, VoiceOverRowWithoutCommaPlaysLineZero)
{
    // Both rows start at status 0, so what makes them pending is the QueueEntry call and not the
    // insert.
    Row("VO_NOCOMMA", GCareerPresentationQ::kVoiceOver, 5, 0, 11, 12);
    Row("VO_CALL,7", GCareerPresentationQ::kVoiceOver, 1, 0, 21, 22);
    queue->QueueEntry("VO_NOCOMMA", GCareerPresentationQ::kVoiceOver);
    queue->QueueEntry("VO_CALL,7", GCareerPresentationQ::kVoiceOver);
    EXPECT_EQ(queue->CountPending(GCareerPresentationQ::kVoiceOver), 2);
    queue->Update();
    // The higher priority first: no comma, line 0; the whole text's tags.
    ASSERT_EQ(services.log.size(), 2u);
    EXPECT_EQ(services.log[0], PresentationVo("VO_NOCOMMA", 0));
    EXPECT_EQ(services.log[1], "call 11 12");
    // The flag stays up because the second row is still waiting; it drops further down, in the
    // update that presents the last one.
    EXPECT_TRUE(queue->GetFlag(GCareerPresentationQ::kFlagQueuedVoiceOvers));
    services.log.clear();
    queue->Update();
    ASSERT_EQ(services.log.size(), 2u);
    EXPECT_EQ(services.log[0], PresentationVo("VO_CALL", 7));
    EXPECT_EQ(services.log[1], "call 21 22");
    EXPECT_FALSE(queue->GetFlag(GCareerPresentationQ::kFlagQueuedVoiceOvers));
    EXPECT_EQ(Status("VO_NOCOMMA"), 2);
    EXPECT_EQ(Status("VO_CALL,7"), 2);
}

TEST_F(PresentationQueue, DirectMovieBeforeQueuedMoviesOnePerUpdate)
{
    Row("MOVIE_LOW", GCareerPresentationQ::kMovie, 1, 0);
    Row("MOVIE_HIGH", GCareerPresentationQ::kMovie, 9, 0);
    queue->QueueEntry("MOVIE_LOW", GCareerPresentationQ::kMovie);
    queue->QueueEntry("MOVIE_HIGH", GCareerPresentationQ::kMovie);
    // Requested last and without a table row, yet it must play before both movies that were
    // waiting.
    queue->QueueEntry("DIRECT", GCareerPresentationQ::kDirectMovie);
    EXPECT_TRUE(queue->HasPending(GCareerPresentationQ::kMovie)) << "the direct movie counts for type 0";
    // Asked with key 0, since a direct movie has no row to look up: the answer is false while one
    // waits and true after it has played.
    EXPECT_FALSE(queue->IsPresented(0, GCareerPresentationQ::kDirectMovie));
    queue->Update();
    EXPECT_EQ(services.log, (std::vector<std::string>{"movie DIRECT"}));
    EXPECT_TRUE(queue->IsPresented(0, GCareerPresentationQ::kDirectMovie));
    services.log.clear();
    // Priority 9 comes before priority 1 although it was queued later. The remaining updates add
    // nothing, so a presented row is not shown twice.
    EXPECT_EQ(Drain(), (std::vector<std::string>{"movie MOVIE_HIGH", "movie MOVIE_LOW"}));
    EXPECT_FALSE(queue->IsBusy());
    EXPECT_TRUE(queue->IsPresented(Attrib::StringToKey("MOVIE_LOW"), GCareerPresentationQ::kMovie));
}

TEST_F(PresentationQueue, NothingShowsWhileNotPresentableAndRequestsDropWithoutHub)
{
    queue->QueueEntry("DIRECT", GCareerPresentationQ::kDirectMovie);
    // Not being presentable delays a request without losing it: after twenty updates the flag is
    // still set, and the movie plays once the state changes back.
    services.presentable = false;
    EXPECT_TRUE(Drain().empty());
    EXPECT_TRUE(queue->GetFlag(GCareerPresentationQ::kFlagDirectMovie));
    services.presentable = true;
    EXPECT_EQ(Drain(), (std::vector<std::string>{"movie DIRECT"}));

    // A hub that takes no presentations is different: the request is refused when it is made, for
    // direct movies and moments alike.
    services.accepts = false;
    queue->QueueEntry("OTHER", GCareerPresentationQ::kDirectMovie);
    queue->SetMoment("VO_MOMENT", 3, 77, 5.0f, 1, 3, 1, 2);
    queue->QueueEntry("", GCareerPresentationQ::kDirectMovie);
    EXPECT_FALSE(queue->IsBusy());
    // The queue is still idle with the hub accepting again, so the earlier requests were dropped
    // and not kept for later.
    services.accepts = true;
    queue->QueueEntry("", GCareerPresentationQ::kDirectMovie);
    EXPECT_FALSE(queue->IsBusy()) << "an empty text is never queued";
}

TEST_F(PresentationQueue, MomentWaitsForAnnouncementsAndRemindsKnownEvents)
{
    Row("VO_MOMENT,3", GCareerPresentationQ::kVoiceOver, 1, 1);
    // The key passed is that of the row inserted above, which lets the final status check see the
    // row being marked. The row's own tags are 0, so the logged 41 and 42 can only come from this
    // call.
    queue->SetMoment("VO_MOMENT", 3, Attrib::StringToKey("VO_MOMENT,3"), 5.0f, 9, 3, 41, 42);
    // An announcement holds the moment back for all twenty updates, and the single update after it
    // ends plays it.
    services.announcing = true;
    EXPECT_TRUE(Drain().empty());
    services.announcing = false;
    services.holds = true;
    queue->Update();
    const std::string key = std::to_string(Attrib::StringToKey("VO_MOMENT,3"));
    // The order is part of the check: voice-over, then the reminder with its delay of 5, then the
    // phone call.
    EXPECT_EQ(services.log, (std::vector<std::string>{PresentationVo("VO_MOMENT", 3), "remind 5 " + key, "call 41 42"}));
    EXPECT_FALSE(queue->GetFlag(GCareerPresentationQ::kFlagMoment));
    EXPECT_EQ(Status("VO_MOMENT,3"), 2) << "marking a moment presented marks the voice-over row of its key";

    // An event the race database does not hold: the moment still plays, without the reminder.
    services.log.clear();
    services.holds = false;
    queue->SetMoment("VO_OTHER", 0, 99, 5.0f, 9, 3, 0, 0);
    queue->Update();
    EXPECT_EQ(services.log, (std::vector<std::string>{PresentationVo("VO_OTHER", 0), "call 0 0"}));
}

TEST_F(PresentationQueue, PinkSlipThenCareerCompleteThenAutoSaveOnlyInModeZero)
{
    // A text of 300 characters is cut to 127, which leaves room for the terminator in 128 bytes.
    queue->SetPinkSlip(std::string(300, 'c').c_str());
    EXPECT_EQ(std::string(queue->GetPinkSlipCar()).size(), 127u);
    queue->SetCareerCompletePending();
    queue->SetAutoSavePending();
    queue->Update();
    EXPECT_EQ(services.log, (std::vector<std::string>{"post PINK_SLIP"}));
    services.log.clear();
    // The three requests take three updates: the pink slip in the first, nothing visible in the
    // second, which only clears the career-complete flag, and the autosave in the third.
    queue->Update();
    EXPECT_TRUE(services.log.empty()) << "the career-complete flag only holds the autosave back";
    EXPECT_FALSE(queue->GetFlag(GCareerPresentationQ::kFlagCareerComplete));
    // One entry out of twenty updates: the request is used up by the save and does not repeat.
    EXPECT_EQ(Drain(), (std::vector<std::string>{"autosave"}));

    services.mode = 3;
    queue->SetAutoSavePending();
    EXPECT_TRUE(Drain().empty());
    EXPECT_FALSE(queue->IsBusy()) << "outside game mode 0 the request is dropped";
}

TEST_F(PresentationQueue, AutoSaveWaitsBehindEveryEarlierPresentation)
{
    Row("VO_A,1", GCareerPresentationQ::kVoiceOver, 1, 0);
    queue->QueueEntry("VO_A,1", GCareerPresentationQ::kVoiceOver);
    queue->QueueEntry("DIRECT", GCareerPresentationQ::kDirectMovie);
    queue->SetAutoSavePending();
    const std::vector<std::string> shown = Drain();
    // The four entries are the movie, the voice-over, its phone call and the save. Though
    // requested while both others waited, the save comes last.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown.front(), "movie DIRECT");
    EXPECT_EQ(shown.back(), "autosave");
}

TEST_F(PresentationQueue, GetNextOfDirectTypeWithoutDirectMovieIsEmpty)
{
    Row("M1", GCareerPresentationQ::kMovie, 1, 1);
    // With no direct movie waiting the result is a non-null text, whereas the moment type gives
    // null, so callers cannot treat the two types alike.
    const char* next = queue->GetNext(GCareerPresentationQ::kDirectMovie);
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(next, "");
    EXPECT_EQ(queue->GetNext(GCareerPresentationQ::kMoment), nullptr);
    EXPECT_EQ(Status("M1"), 1) << "rows of other types stay queued";
    // GetNext is not a plain read: handing out the row's text also moves its status from 1 to 2.
    EXPECT_STREQ(queue->GetNext(GCareerPresentationQ::kMovie), "M1");
    EXPECT_EQ(Status("M1"), 2);
}

TEST_F(PresentationQueue, LongTextsStayInsideTheirBuffers)
{
    const std::string longName(80, 'n');
    // The row's key is hashed from all 80 characters; only the text handed back is cut, to 31
    // characters and a terminator.
    Row(longName.c_str(), GCareerPresentationQ::kMovie, 1, 1);
    EXPECT_EQ(std::string(queue->GetNext(GCareerPresentationQ::kMovie)), longName.substr(0, 31));
    queue->QueueEntry(longName.c_str(), GCareerPresentationQ::kDirectMovie);
    EXPECT_EQ(std::string(queue->GetDirectMovie()), longName.substr(0, 31));
    // The moment's voice-over name has the same limit as the other two texts.
    queue->SetMoment(longName.c_str(), 1, 0, 0.0f, 0, 3, 0, 0);
    EXPECT_EQ(std::string(queue->GetMomentVoiceOver()), longName.substr(0, 31));
}

TEST_F(PresentationQueue, ReloadRebuildsTableFlagsAndResetClearsStatuses)
{
    // Inserted as already queued and without QueueEntry, so the movie and voice-over flags seen
    // below come from the reload reading the table.
    Row("M1", GCareerPresentationQ::kMovie, 1, 1);
    Row("V1,2", GCareerPresentationQ::kVoiceOver, 1, 1);
    queue->QueueEntry("DIRECT", GCareerPresentationQ::kDirectMovie);
    queue->SetPinkSlip("car");
    queue->SetAutoSavePending();
    // The reload takes the table as its only source: requests without a row, here the direct
    // movie, the pink slip and the autosave, are lost by it.
    queue->ReloadFlags();
    EXPECT_FALSE(queue->GetFlag(GCareerPresentationQ::kFlagDirectMovie));
    EXPECT_FALSE(queue->GetFlag(GCareerPresentationQ::kFlagPinkSlip));
    EXPECT_FALSE(queue->GetFlag(GCareerPresentationQ::kFlagAutoSave));
    EXPECT_TRUE(queue->GetFlag(GCareerPresentationQ::kFlagQueuedMovies));
    EXPECT_TRUE(queue->GetFlag(GCareerPresentationQ::kFlagQueuedVoiceOvers));
    EXPECT_TRUE(GCareerPresentationQ::ResetTable());
    EXPECT_EQ(Status("M1"), 0);
    EXPECT_EQ(Status("V1,2"), 0);
    // Reloaded again after the reset so that the flags follow the statuses, which are now 0; the
    // queue is then idle.
    queue->ReloadFlags();
    EXPECT_FALSE(queue->IsBusy());
}

TEST_F(PresentationQueue, TagsOnlyForTableTypes)
{
    Row("M1", GCareerPresentationQ::kMovie, 1, 0, 5, 6);
    EXPECT_EQ(queue->GetLocationTag("M1", GCareerPresentationQ::kMovie), 5);
    // The row is a movie but is asked for as a voice-over and still answers 6. The type decides
    // whether the table is consulted, not which row matches.
    EXPECT_EQ(queue->GetSubtitleTag("M1", GCareerPresentationQ::kVoiceOver), 6);
    EXPECT_EQ(queue->GetLocationTag("M1", GCareerPresentationQ::kDirectMovie), 0);
    EXPECT_EQ(queue->GetSubtitleTag("MISSING", GCareerPresentationQ::kMovie), 0);
}

// The career object reads the queue's flags and steps it; the front end asks whether it may save.
TEST_F(PresentationQueue, CareerObjectOwnsStepsAndAsksTheQueue)
{
    // The career object brings its own queue, so the fixture's is destroyed first. From here until
    // the last line `queue` points at a destroyed object and must not be used; the test works
    // through `owned`.
    GCareerPresentationQ::Destroy();
    GRK3Game* game = GRK3Game::Create();
    GCareerPresentationQ* owned = GCareerPresentationQ::Get();
    ASSERT_NE(owned, nullptr);
    owned->QueueEntry("DIRECT", GCareerPresentationQ::kDirectMovie);
    EXPECT_TRUE(GCareerServices::Get().PresentationFlag(GCareerPresentationQ::kFlagDirectMovie));
    // The queue is busy at this point, yet saving is allowed; the same queue blocks it a few lines
    // down, once a ready hub is current.
    EXPECT_TRUE(game->CanSaveNow()) << "without a current hub only the teleport and passes hold saves back";
    GHub hub;
    GHub::SetCurrent(&hub);
    hub.SetReady(true);
    EXPECT_FALSE(game->CanSaveNow()) << "a ready career hub with a busy queue";
    // The step taken through the career services reaches the queue and shows the movie, which
    // leaves it idle and allows saving again.
    GCareerServices::Get().PresentationStep(0.1f);
    EXPECT_EQ(services.log, (std::vector<std::string>{"movie DIRECT"}));
    EXPECT_TRUE(game->CanSaveNow());
    // The flasher counts as an announcement, and that alone blocks saving while the queue is idle.
    game->SetDoFlasher(true);
    EXPECT_TRUE(game->IsAnnouncing());
    EXPECT_FALSE(game->CanSaveNow());
    game->SetDoFlasher(false);
    game->RequestTeleport(0.0f, false);
    EXPECT_FALSE(game->CanSaveNow());
    // The hub is a local object, so it must stop being the current one before the test returns.
    GHub::SetCurrent(nullptr);
    GRK3Game::Destroy();
    EXPECT_EQ(GCareerPresentationQ::Get(), nullptr);
    // Gives the fixture a live queue again, so TearDown finds the state that SetUp left.
    queue = GCareerPresentationQ::Create();
}

} // namespace
