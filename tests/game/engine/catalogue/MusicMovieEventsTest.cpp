// Music, speech, moment and movie events: records in, music-flow messages, speech and moment calls
// and front-end movie requests out.
#include "SceneWorldFixture.h"

#include "game/engine/events/catalogue/MusicMovieEvents.h"

#include <set>

using namespace sw;

namespace {
class MusicMovieEvents : public SceneWorld {};

// Builds the voice-over record with its last byte fixed at 1, leaving the moment name and the list
// of lines to vary. The expected calls in this file end in that 1.
std::vector<uint8_t> VoiceOver(const char* moment, const char* list)
{
    return Record("EPlayMissionVoiceOver").Text(moment).Text(list).U8(1).Build();
}
} // namespace

TEST_F(MusicMovieEvents, RecordsReachMusicSpeechAndMovies)
{
    // Must outlive the rows, because the builder that uses it captures it by reference and runs
    // later.
    const std::string name600(600, 'm');
    // Some rows come in pairs that settle precedence. For a moment by key, a key of 0 means that
    // the name "mom" is hashed, while 0x77 wins over the same name. The world-sound row sets the
    // last byte to 1: the key then goes to the sound call and a fixed moment, 0000003D, is queued
    // after it. In the long movie name row, 600 characters are cut to 511, and the log prints that
    // length with the first 40 characters.
    const std::vector<Row> rows = {
        {"race music", [] { return Record("EPlayRaceMusic").Build(); }, {"ForceRaceMusic:MNotifyMusicFlow(1)"}},
        {"audition music", [] { return Record("EPlayAuditionBreakerMusic").Build(); }, {"Audition:MNotifyMusicFlow(1)"}},
        {"stop custom music", [] { return Record("EStopCustomMusic").Build(); }, {"StopCustom:MNotifyMusicFlow(0)"}},
        {"custom music by collection", [] { return Record("EPlayCustomMusic").Text("drive").Build(); },
         {"Custom:MNotifyMusicFlow(33)"},
         [this](EventSys::DynamicData&) {
             // The event finds its music through a collection with this key, and the value 33
             // stored there is what the message carries. The following row leaves the collection
             // out and expects no message.
             AddCollection(0x565465F8, Attrib::StringToKey("drive"), "music:drive", 33);
         }},
        {"custom music without its collection posts nothing", [] { return Record("EPlayCustomMusic").Text("drive").Build(); }, {}},
        {"terminate", [] { return Record("ETerminateMusic").U32(4).Build(); }, {"Terminate:MNotifyMusicFlow(4)"}},
        {"voice-over moment", [] { return Record("EVoiceOverMoment").U32(0x1234).U32(3).U8(2).Build(); },
         {"Speech::PlayMoment(00001234,3,1)"}},
        {"mission voice-over of one line", [] { return VoiceOver("mom", "5"); }, {"Speech::PlayMoment(" + Key("mom") + ",5,1)"}},
        {"mission voice-over of an empty list plays nothing", [] { return VoiceOver("mom", ""); }, {}},
        {"mission voice-over of a list without numbers plays nothing", [] { return VoiceOver("mom", "none, at all"); }, {}},
        {"mission voice-over without a moment name", [] { return VoiceOver("", "5"); }, {}},
        {"moment by name", [] { return Record("EPlayMomentByKey").Text("mom").U32(0).U8(0).Build(); },
         {"CSTATEMGR_Moment::QueueEvent(" + Key("mom") + ",(1,2,3,1))"},
         [](EventSys::DynamicData& c) { c.position = bVector4{1, 2, 3, 1}; }},
        {"moment by key", [] { return Record("EPlayMomentByKey").Text("mom").U32(0x77).U8(0).Build(); },
         {"CSTATEMGR_Moment::QueueEvent(00000077,(1,2,3,1))"},
         [](EventSys::DynamicData& c) { c.position = bVector4{1, 2, 3, 1}; }},
        {"world-sound moment", [] { return Record("EPlayMomentByKey").Text(nullptr).U32(0x77).U8(1).Build(); },
         {"Sound::QueueWorldSound(00000077)", "CSTATEMGR_Moment::QueueEvent(0000003D,(1,2,3,1))"},
         [](EventSys::DynamicData& c) { c.position = bVector4{1, 2, 3, 1}; }},
        {"moment at the trigger's position", [] { return Record("EPlayMomentByPosition").Build(); },
         {"CSTATEMGR_Moment::TriggerAtPosition((4,5,6,1))"},
         [](EventSys::DynamicData& c) { c.position = bVector4{4, 5, 6, 1}; }},
        {"race movie", [] { return Record("EPlayRaceMovie").Text("intro.vp6").Build(); },
         {"FEManager::OnPauseRequest(18,1,0,kind=1,name[9]=intro.vp6,flag=0)"}},
        {"a 600-character movie name is cut and terminated", [&] { return Record("EPlayRaceMovie").Text(name600.c_str()).Build(); },
         {"FEManager::OnPauseRequest(18,1,0,kind=1,name[511]=" + std::string(40, 'm') + ",flag=0)"}},
        {"mission movie", [] { return Record("EPlayMissionFMV").Text("m.vp6").Build(); },
         {"FEManager::OnPauseRequest(18,1,0,kind=1,name[5]=m.vp6,flag=0)"}},
        {"queued movie", [] { return Record("EQueueMovie").Text("m.vp6").Build(); }, {"Career::QueueMovie(m.vp6,10,2)"}},
    };
    RUN_ROWS(rows);
}

TEST_F(MusicMovieEvents, TerminateOvertakesQueuedMusicMessages)
{
    const std::vector<uint8_t> race = Record("EPlayRaceMusic").Build();
    const std::vector<uint8_t> terminate = Record("ETerminateMusic").U32(2).Build();
    EventSys::CreateFromRecord(race.data(), uint32_t(race.size()), Context());
    EventSys::CreateFromRecord(terminate.data(), uint32_t(terminate.size()), Context());
    // Both events are waiting when the queue is drained once. Draining after each creation would
    // hide the effect, since the messages would then simply follow the order of creation.
    Drain();
    // Created second but logged first: the terminate message must not wait behind music requested
    // earlier.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Terminate:MNotifyMusicFlow(2)", "ForceRaceMusic:MNotifyMusicFlow(1)"}));
}

// The line is picked at random, so the test gathers results over many runs. If both lines are
// equally likely, missing one in 64 tries has a chance of 1 in 2^63.
TEST_F(MusicMovieEvents, VoiceOverPicksOneOfTheListedLines)
{
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i)
        for (const std::string& call : Fire(VoiceOver("mom", "2 and 4")))
            seen.insert(call);
    // Comparing the whole set also rules out strays: the word between the numbers must not yield a
    // line of its own.
    EXPECT_EQ(seen, (std::set<std::string>{"Speech::PlayMoment(" + Key("mom") + ",2,1)",
                                           "Speech::PlayMoment(" + Key("mom") + ",4,1)"}));
}

TEST_F(MusicMovieEvents, VoiceOverKeepsAtMost18Numbers)
{
    std::string list;
    // Thirty numbers of four characters each make 120 characters, which is below the length at
    // which the list text itself is cut. The limit seen below is thus the one on the count of
    // numbers.
    for (int n = 101; n <= 130; ++n)
        list += std::to_string(n) + ",";
    // Twelve of the thirty numbers lie beyond the limit, so if they could be picked, 200 draws
    // would almost surely show one.
    for (int i = 0; i < 200; ++i) {
        const std::vector<std::string> calls = Fire(VoiceOver("mom", list.c_str()));
        ASSERT_EQ(calls.size(), 1u);
        // The line number follows the first comma of the logged call; the conversion stops at the
        // next comma, so the trailing flag is not read.
        const unsigned line = unsigned(std::stoul(calls[0].substr(calls[0].find(',') + 1)));
        EXPECT_GE(line, 101u);
        // 101 to 118 are the first 18 entries.
        EXPECT_LE(line, 118u) << "only the first 18 numbers are kept";
    }
}

TEST(VoiceOverNumberList, ReadsDecimalNumbersBetweenAnySeparators)
{
    struct Case {
        const char* list;
        std::vector<uint32_t> numbers;
    };
    // The 254 spaces fill indices 0 to 253. The first 7 is at index 254, the last character read,
    // and the second is at index 255, just past it.
    const std::string longList = std::string(254, ' ') + "77"; // the number starts at 255: only "7" is read
    // Any text without digits gives an empty list, and a minus is a separator, not a sign. A
    // number too large for 32 bits is clamped to 0xFFFFFFFF; wrapping 99999999999 round would give
    // 0x4876E7FF.
    const Case cases[] = {
        {"3,7,12", {3, 7, 12}},
        {"x12y", {12}},
        {"  5", {5}},
        {"", {}},
        {"a-b-c", {}},
        {"99999999999", {0xFFFFFFFFu}},
        {longList.c_str(), {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        uint32_t numbers[EPlayMissionVoiceOver::kMaxNumbers] = {};
        const int count = EPlayMissionVoiceOver::ParseNumberList(c.list, numbers, EPlayMissionVoiceOver::kMaxNumbers);
        // Building the vector from the returned count checks the count and the values together.
        EXPECT_EQ(std::vector<uint32_t>(numbers, numbers + count), c.numbers);
    }
    // A capacity smaller than the list must stop the parser after two numbers, so nothing is
    // written past the array.
    uint32_t two[2] = {};
    EXPECT_EQ(EPlayMissionVoiceOver::ParseNumberList("1 2 3 4", two, 2), 2);
    EXPECT_EQ(EPlayMissionVoiceOver::ParseNumberList(nullptr, two, 2), 0);
}

namespace {
// A front end that keeps every message it is handed, as the front-end manager does.
struct MovieKeepingFrontEnd : IFrontEnd {
    void OnPauseRequest(uint32_t kind, uint8_t, uint32_t, FE::FEMessage* message) override
    {
        // The request kind is recorded apart from the message, because the message has a kind of
        // its own with a different value.
        kinds.push_back(kind);
        // From here the keeper owns the message and deletes it on its own destruction.
        kept.emplace_back(message);
    }
    std::vector<uint32_t> kinds;
    std::vector<std::unique_ptr<FE::FEMessage>> kept;
};
} // namespace

// The movie message is made on the heap and handed over: the front end still reads it after the
// event's constructor has returned, and deletes it when it is done.
TEST_F(MusicMovieEvents, TheFrontEndOwnsTheRaceMovieMessage)
{
    // The keeper has to outlive the seam that installs it, hence this order of declaration.
    MovieKeepingFrontEnd keeper;
    ScopedSeam<IFrontEnd> installed(&keeper);
    EventSys::Post<EPlayRaceMovie>(0, "intro");
    EventSys::Post<EPlayRaceMovie>(0, "outro");
    // Reading the messages after the drain shows that they do not depend on the events that made
    // them.
    Drain();
    ASSERT_EQ(keeper.kept.size(), 2u);
    EXPECT_EQ(keeper.kinds, (std::vector<uint32_t>{18, 18}));
    const auto* first = dynamic_cast<const FE::FEPlayMovieMessage*>(keeper.kept[0].get());
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->movieName, "intro");
    // This is the message's own kind, 1, not the 18 passed with the request.
    EXPECT_EQ(first->kind, 1u);
    // The size field must match the full concrete type, not that of the base message.
    EXPECT_EQ(first->size, sizeof(FE::FEPlayMovieMessage));
    EXPECT_STREQ(static_cast<const FE::FEPlayMovieMessage*>(keeper.kept[1].get())->movieName, "outro");
}
