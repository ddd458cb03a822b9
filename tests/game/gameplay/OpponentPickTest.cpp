// The offline opponent fill: the event's own opponents, fixed fields, and the cast members chosen
// by how well their cars match the player's within the strength windows.
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/gameplay/progress/GOpponentPicks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Answers the picker's questions from public fields that a test sets before the fill, and notes
// how often the cast was asked for and which ranges were drawn.
class OpponentPickRecordingServices : public GOpponentPickServices {
public:
    uint32_t listedEvent = 0xE1u;
    bool eventFound = true;
    bool aiRacing = true;
    int count = 3;
    GOpponentWindows windows;
    std::vector<uint32_t> own;
    bool fixed = false;
    float player[3] = {0.5f, 0.5f, 0.5f};
    std::vector<GOpponentCandidate> cast;
    std::vector<int> draws;
    size_t nextDraw = 0;
    std::vector<int> drawRanges;
    int candidateCalls = 0;

    uint32_t FirstListedEvent(uint32_t) override { return listedEvent; }
    // The outputs are written even when the event is reported as not found, so only the return
    // value tells the picker to stop.
    bool PrepareEvent(uint32_t, bool* ai, int* n, GOpponentWindows* w) override
    {
        *ai = aiRacing;
        *n = count;
        *w = windows;
        return eventFound;
    }
    std::vector<uint32_t> EventOpponents(uint32_t) override { return own; }
    bool HasFixedOpponents(uint32_t, int* elements) override
    {
        *elements = int(own.size());
        return fixed;
    }
    void PlayerPerformance(float out[3]) override
    {
        for (int i = 0; i < 3; ++i)
            out[i] = player[i];
    }
    std::vector<GOpponentCandidate> Candidates() override
    {
        ++candidateCalls;
        return cast;
    }
    int Random(int range) override
    {
        // The range is noted first, then the scripted draws are used up in order; after the last
        // one every draw is 0. A scripted value is not checked against the range.
        drawRanges.push_back(range);
        return nextDraw < draws.size() ? draws[nextDraw++] : 0;
    }
};

GOpponentCandidate PickCandidate(uint32_t key, float h, float a, float t)
{
    GOpponentCandidate c;
    c.key = key;
    // Tests give all three stats the same value, so a candidate ranks alike in each and the
    // expected order can be worked out by hand.
    c.stats[0] = h, c.stats[1] = a, c.stats[2] = t;
    return c;
}

class OpponentPickTest : public ::testing::Test {
protected:
    void SetUp() override { GOpponentPickServices::Install(&services); }
    // The services are installed by pointer and belong to the fixture, so they are taken out
    // before the fixture is destroyed.
    void TearDown() override { GOpponentPickServices::Install(nullptr); }
    std::vector<uint32_t> FillList()
    {
        GOfflineOpponentPicker picker;
        picker.List() = {0xDEADu}; // the fill clears what was there
        GOpponentPicks::Fill(picker, 0x1234u);
        return picker.List();
    }
    OpponentPickRecordingServices services;
};

TEST_F(OpponentPickTest, AnEventWithFixedOpponentsGetsOnlyItsOwnOpponents)
{
    services.own = {11u, 12u};
    services.fixed = true;
    services.count = 7;
    services.cast = {PickCandidate(21u, 0.5f, 0.5f, 0.5f), PickCandidate(22u, 0.5f, 0.5f, 0.5f)};
    EXPECT_EQ(FillList(), (std::vector<uint32_t>{11u, 12u}));
    // The count of 7 leaves five places open and the cast has two members, yet the cast is never
    // even asked for.
    EXPECT_EQ(services.candidateCalls, 0);
}

TEST_F(OpponentPickTest, OwnOpponentsComeFirstUpToTheCountThenTheCastCompletesTheField)
{
    struct Case {
        bool ai;
        bool fixed;
        int count;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {true, false, 3, {11u, 12u, 21u}},
        {true, false, 1, {11u}},
        {false, false, 2, {21u, 22u}}, // no AI racing: the own opponents are not taken
        {false, true, 2, {21u, 22u}},  // fixed only counts with AI racing
        {true, false, 9, {11u, 12u, 21u, 22u}}, // fewer candidates than wanted: all of them
    };
    for (const Case& c : cases) {
        // The services are shared by all rows, so each row sets anew every field it depends on.
        services.own = {11u, 12u};
        services.aiRacing = c.ai;
        services.fixed = c.fixed;
        services.count = c.count;
        // Candidate 21 equals the player's 0.5 while 22 lies far off at 0.1. In the first row two
        // own opponents leave one of three places, and 21 gets it.
        services.cast = {PickCandidate(21u, 0.5f, 0.5f, 0.5f), PickCandidate(22u, 0.1f, 0.1f, 0.1f)};
        EXPECT_EQ(FillList(), c.expected) << "count " << c.count << " ai " << c.ai;
    }
}

TEST_F(OpponentPickTest, NothingIsPickedWithoutAListedEventAndNoOneIsPickedTwice)
{
    services.listedEvent = 0;
    EXPECT_TRUE(FillList().empty());
    services.listedEvent = 0xE1u;
    services.eventFound = false;
    EXPECT_TRUE(FillList().empty());
    services.eventFound = true;
    // Key 21 is both an own opponent and a cast member. It is taken once, so three wanted
    // opponents end as two.
    services.own = {21u};
    services.count = 3;
    services.cast = {PickCandidate(21u, 0.5f, 0.5f, 0.5f), PickCandidate(22u, 0.5f, 0.5f, 0.5f)};
    EXPECT_EQ(FillList(), (std::vector<uint32_t>{21u, 22u}));
}

TEST_F(OpponentPickTest, TargetsAddTheBiasAndStayInsideTheWindowsWithTheLowBoundLoweredToTheHigh)
{
    GOpponentWindows w;
    w.low[0] = 0.2f, w.high[0] = 0.8f, w.bias[0] = 0.1f;  // 0.6
    w.low[1] = 0.7f, w.high[1] = 0.9f, w.bias[1] = 0.0f;  // raised to the low bound
    // The bounds cross here, 0.6 over 0.3, and the high one wins: the target ends at 0.3, not at
    // 0.6.
    w.low[2] = 0.6f, w.high[2] = 0.3f, w.bias[2] = -0.9f; // low lowered to 0.3; 0 raised to it
    const float player[3] = {0.5f, 0.5f, 0.5f};
    float target[3] = {};
    GOpponentPicks::Targets(player, w, target);
    EXPECT_FLOAT_EQ(target[0], 0.6f);
    EXPECT_FLOAT_EQ(target[1], 0.7f);
    EXPECT_FLOAT_EQ(target[2], 0.3f);
}

TEST_F(OpponentPickTest, PreferenceRunsAtTargetThenBelowThenAboveTheWindowThenUnderIt)
{
    GOpponentWindows w;
    for (int s = 0; s < 3; ++s)
        w.low[s] = 0.2f, w.high[s] = 0.8f;
    const float target[3] = {0.5f, 0.5f, 0.5f};
    // In cast order: under the window, above it, inside below the target, exactly at the target.
    const std::vector<GOpponentCandidate> cast = {
        PickCandidate(4u, 0.1f, 0.1f, 0.1f), PickCandidate(3u, 0.9f, 0.9f, 0.9f), PickCandidate(2u, 0.4f, 0.4f, 0.4f),
        PickCandidate(1u, 0.5f, 0.5f, 0.5f)};
    const auto none = [](int) { return 0; };
    // The keys are numbered by expected rank and the cast lists them backwards, so handing the
    // cast through in its own order would fail. A smaller count keeps the front of the same
    // ranking, and a count of 0 gives an empty list.
    EXPECT_EQ(GOpponentPicks::Choose(cast, target, w, 4, none), (std::vector<uint32_t>{1u, 2u, 3u, 4u}));
    EXPECT_EQ(GOpponentPicks::Choose(cast, target, w, 1, none), (std::vector<uint32_t>{1u}));
    EXPECT_TRUE(GOpponentPicks::Choose(cast, target, w, 0, none).empty());
}

TEST_F(OpponentPickTest, BandBRunsDownFromTheTargetAndTheDrawBreaksCloseScores)
{
    GOpponentWindows w;
    const float target[3] = {0.5f, 0.5f, 0.5f};
    // Both below the target: the nearer one (0.45) first.
    const std::vector<GOpponentCandidate> cast = {PickCandidate(7u, 0.3f, 0.3f, 0.3f),
                                                  PickCandidate(8u, 0.45f, 0.45f, 0.45f)};
    services.draws = {0, 0};
    std::vector<uint32_t> picked = GOpponentPicks::Choose(cast, target, w, 2, [this](int r) { return services.Random(r); });
    EXPECT_EQ(picked, (std::vector<uint32_t>{8u, 7u}));
    // Two candidates cause two draws, each with a range of 2, so a draw can only be 0 or 1.
    EXPECT_EQ(services.drawRanges, (std::vector<int>{2, 2}));
    // Equal values are ordered by key: key 5 at position 0, key 6 at 1 in every stat (scores 0
    // and 3); a draw of 1 for key 5 does not swap them.
    const std::vector<GOpponentCandidate> twins = {PickCandidate(5u, 0.5f, 0.5f, 0.5f),
                                                   PickCandidate(6u, 0.5f, 0.5f, 0.5f)};
    // Positions add up over the three stats, 0+0+0 for key 5 and 1+1+1 for key 6. A draw of 1 is
    // too small to close that gap of 3.
    services.draws = {1, 0};
    // The earlier choice used up both draws; without this reset the new ones would be skipped and
    // every draw would be 0.
    services.nextDraw = 0;
    picked = GOpponentPicks::Choose(twins, target, w, 2, [this](int r) { return services.Random(r); });
    EXPECT_EQ(picked, (std::vector<uint32_t>{5u, 6u}));
}

TEST_F(OpponentPickTest, ACandidateAtTheTargetIsPreferredToOneInsideTheWindowBelowIt)
{
    services.count = 1;
    services.player[0] = services.player[1] = services.player[2] = 0.6f;
    // The better match stands second in the cast, so taking the first member that lies inside the
    // window would pick 31 and fail.
    services.cast = {PickCandidate(31u, 0.5f, 0.5f, 0.5f), PickCandidate(32u, 0.6f, 0.6f, 0.6f)};
    EXPECT_EQ(FillList(), (std::vector<uint32_t>{32u}));
}

} // namespace
