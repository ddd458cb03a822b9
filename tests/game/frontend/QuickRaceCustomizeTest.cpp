// The quick-race options flow: the route by event (car first for "E230"/"E085" and the
// challenges, none for a story event, the options screen for the rest), accept and back, the
// outrun's single opponent, the return from car selection, the messenger overlay, and the screen's
// natives as a movie calls them.
#include "FrameworkHostSupport.h"
#include "FrameworkTestSupport.h"

#include "game/data/public/IData.h"
#include "game/frontend/framework/FEScreenCommands.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/worldmap/FELevelUp.h"
#include "game/frontend/worldmap/FEQuickRaceCustomize.h"
#include "game/frontend/worldmap/MoxMapItem.h"
#include "game/frontend/worldmap/QuickRaceOptions.h"
#include "game/gameplay/hubs/GHubServices.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string>* gCustomizeLog = nullptr;

// A child that records its start and exits with the code it was given.
class CustomizeRecordedChild final : public FEStateManager {
public:
    // The code given here is what the flow receives from its child, so a test picks the player's
    // outcome before the child exists.
    CustomizeRecordedChild(std::string what, int32_t code) : mWhat(std::move(what)), mCode(code) {}
    void Start() override
    {
        // The log pointer is set just while a flow fixture is up; without one the child still
        // starts and exits, but records nothing.
        if (gCustomizeLog != nullptr)
            gCustomizeLog->push_back(mWhat);
        // Exiting inside Start means the child needs no input of its own: a few frames after it is
        // pushed, the flow has already handled its code.
        Exit(mCode);
    }

private:
    std::string mWhat;
    int32_t mCode;
};

// Answers the flow from plain fields, whatever event key is asked for, so a test sets the fields
// before the flow starts. Record loads are logged with the key in decimal: 0x1234 appears as "load
// records 4660".
class CustomizeRecordingServices : public FE::IQuickRaceServices {
public:
    FE::QuickRaceEventInfo EventInfo(uint32_t) override { return info; }
    void LoadRaceRecords(uint32_t key) override { log.push_back("load records " + std::to_string(key)); }
    std::string EventName(uint32_t) override { return name; }
    // Hands a new child to the caller and keeps no pointer to it. The code is read at this moment,
    // so carSelectCode must be set before the flow reaches car selection.
    FEStateManager* CreateCarSelect() override { return new CustomizeRecordedChild("car select", carSelectCode); }
    FEStateManager* CreateMessengerOverlay() override { return new CustomizeRecordedChild("messenger", 0); }

    FE::QuickRaceEventInfo info;
    std::string name = "Event_Name_E001";
    // 0 stands for a chosen car and 1 for backing out. The flow does not pass it on unchanged:
    // after a 0 here the parent receives 1, the code for starting the event.
    int32_t carSelectCode = 0;
    std::vector<std::string> log;
};

// Keeps the last value written for each id. Tests that compare the whole map therefore also catch
// a write to an id they did not expect.
class CustomizeData : public IData {
public:
    void SetInt(int32_t id, int32_t value) override { written[id] = value; }
    std::map<int32_t, int32_t> written;
};

// The parent of the flow: keeps the code it exits with.
class CustomizeParent final : public FEStateManager {
public:
    void OnChildExited(int32_t exitCode) override { codes.push_back(exitCode); }
    // Stays empty while the flow is running, so an empty list is how the tests show that the flow
    // has not ended.
    std::vector<int32_t> codes;
};

class QuickRaceCustomizeFlow : public FrameworkFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes up first, and the services, data and log are in place before
        // Begin can start a flow that uses them.
        FrameworkFixture::SetUp();
        FE::FEWMQuickRaceCustomizeScreen::RegisterScreen();
        FE::SetQuickRaceServices(&services);
        Seam<IData>::Install(&data);
        gCustomizeLog = &services.log;
    }
    void TearDown() override
    {
        // The log, the data and the services are members of this fixture, so the global pointers
        // to them are cleared before the fixture is destroyed.
        gCustomizeLog = nullptr;
        Seam<IData>::Install(nullptr);
        FE::SetQuickRaceServices(nullptr);
        FrameworkFixture::TearDown();
        // The flow was built on this raw icon pointer, so the icon is released last, after the
        // base teardown.
        icon.reset();
    }
    // Starts the flow for an icon of the kind under a parent below the root; its screen enters
    // unless `enter` is false (it then waits for the movie's report).
    FEQuickRaceCustomizeStateManager* Begin(int32_t kind, const char* eventId = "E001", bool enter = true)
    {
        // Replacing the icon frees the previous one. A test that calls Begin again must first
        // destroy the managers, or the old flow would be left with a dangling icon.
        icon.reset(FE::CreateEventIcon(kind, FE::MapClip{}, FE::MapPoint{}, FE::MapPoint{}, FE::MapPoint{}, 0.0f, true,
                                       0, 0x1234u));
        services.info.found = true;
        services.info.eventId = eventId;
        FEManager& root = FEManager::GetOrCreate();
        // The test does not delete the parent; it reads parent->codes before FEManager::Destroy
        // and not after, until the next Begin sets a new one.
        parent = new CustomizeParent();
        EXPECT_TRUE(root.PushChildManager(parent, 0));
        auto* flow = new FEQuickRaceCustomizeStateManager(icon.get(), 400.0f, 300.0f);
        EXPECT_TRUE(parent->PushChildManager(flow, 0));
        // Set on each call, so a value from an earlier Begin does not linger, and before the
        // frames below. When true, the screen counts as not entered until the test calls
        // EnterComplete.
        FEScreenManager::Get().moviesReportEnter = !enter;
        // A flow that needs no input is over after these frames: a story event has already left 1
        // in parent->codes.
        Frames(root, 3);
        // On a route that ends within the frames above, the flow has exited by now, so callers use
        // this pointer only when the options screen is up.
        return flow;
    }
    bool ScreenUp() { return FEScreenManager::Get().FindScreen(FE::FEWMQuickRaceCustomizeScreen::kScreenId) != nullptr; }

    CustomizeRecordingServices services;
    CustomizeData data;
    std::unique_ptr<FE::MoxMapItem> icon;
    CustomizeParent* parent = nullptr;
};

} // namespace

TEST_F(QuickRaceCustomizeFlow, OptionsScreenThenAcceptRunsCarSelectAndAChosenCarStartsTheEvent)
{
    FEQuickRaceCustomizeStateManager* flow = Begin(FE::kQuickRaceCircuit, "E001", false);
    ASSERT_EQ(FEQuickRaceCustomizeStateManager::Current(), flow);
    // The icon's key 0x1234 is 4660 in decimal. The records are loaded on the way to the options
    // screen, before any input.
    EXPECT_EQ(services.log, (std::vector<std::string>{"load records 4660"}));
    EXPECT_TRUE(ScreenUp());
    EXPECT_TRUE(flow->IsBusy());
    flow->OnPadAccept(); // ignored until the screen has entered
    flow->OnPadBack();
    EXPECT_EQ(services.log.size(), 1u);
    EXPECT_TRUE(parent->codes.empty());

    // Plays the part of the movie's report. From here the flow is no longer busy and the same pad
    // calls that were ignored above take effect.
    EXPECT_TRUE(FEScreenManager::Get().EnterComplete());
    EXPECT_FALSE(flow->IsBusy());
    EXPECT_EQ(flow->GetState(), FEQuickRaceCustomizeStateManager::kOptionsShown);
    flow->OnPadAccept();
    Frames(FEManager::GetOrCreate(), 3);
    EXPECT_EQ(services.log.back(), "car select");
    EXPECT_TRUE(data.written.find(FE::kValueQuickRaceOpponents) == data.written.end()); // a circuit keeps its field
    // The car select child exited with 0, a chosen car, which the flow turns into 1 for its
    // parent.
    EXPECT_EQ(parent->codes, (std::vector<int32_t>{1}));
    EXPECT_EQ(FEQuickRaceCustomizeStateManager::Current(), nullptr);
}

TEST_F(QuickRaceCustomizeFlow, AcceptingAnOutrunWritesOneOpponentBeforeCarSelection)
{
    for (int32_t kind : {FE::kQuickRaceOutrun, FE::kQuickRaceHighwayBattle}) {
        // The data object outlives each pass, so without this the outrun's write would satisfy the
        // check for the highway battle.
        data.written.clear();
        FEQuickRaceCustomizeStateManager* flow = Begin(kind);
        flow->OnPadAccept();
        // Checked before any frame runs, so the write must happen inside OnPadAccept. Indexing a
        // missing id gives 0, so an absent write fails the comparison with 1.
        EXPECT_EQ(data.written[FE::kValueQuickRaceOpponents], 1) << kind;
        EXPECT_EQ(services.log.back(), "car select");
        Frames(FEManager::GetOrCreate(), 3);
        // Both the managers and the screens go before the next pass, since Begin replaces the icon
        // and builds a new parent and flow.
        FEManager::Destroy();
        FEScreenManager::Get().Clear();
    }
}

TEST_F(QuickRaceCustomizeFlow, BackingOutOfCarSelectionReturnsToTheOptionsOrEndsAChallenge)
{
    // Code 1 makes the car select child behave like a player who backs out; it holds for both
    // halves of this test.
    services.carSelectCode = 1;
    FEQuickRaceCustomizeStateManager* sprint = Begin(FE::kQuickRaceSprint);
    sprint->OnPadAccept();
    Frames(FEManager::GetOrCreate(), 3);
    // Backing out of car selection is not the end here: the flow shows the options again and the
    // parent has heard nothing.
    EXPECT_EQ(sprint->GetState(), FEQuickRaceCustomizeStateManager::kOptionsShown);
    EXPECT_TRUE(parent->codes.empty());
    sprint->OnPadBack(); // back on the options ends the flow with 0
    Frames(FEManager::GetOrCreate(), 3);
    EXPECT_EQ(parent->codes, (std::vector<int32_t>{0}));
    FEManager::Destroy();
    FEScreenManager::Get().Clear();

    // A cop takeout goes to car selection at once and ends with 0 when the player backs out.
    services.log.clear();
    Begin(FE::kQuickRaceCopTakeout);
    Frames(FEManager::GetOrCreate(), 3);
    // The exact list also shows that this route loads no race records, unlike the one through the
    // options screen.
    EXPECT_EQ(services.log, (std::vector<std::string>{"car select"}));
    EXPECT_FALSE(ScreenUp());
    // The same child code 1 that led the sprint back to its options ends this flow, because it has
    // no options screen to return to.
    EXPECT_EQ(parent->codes, (std::vector<int32_t>{0}));
}

TEST_F(QuickRaceCustomizeFlow, RouteByEvent)
{
    struct Case {
        int32_t kind;
        const char* eventId;
        bool skipsCarSelect;
        std::vector<std::string> log; // before any input
        bool screen;
        std::vector<int32_t> codes;   // after the start (the car select child chooses a car)
    };
    // The event id can override the kind: a sprint with "E001" opens the options in the tests
    // above, while "E230" sends it straight to car selection. The story row starts the event with
    // neither a screen nor a child.
    const Case cases[] = {
        {FE::kQuickRaceStory, "E001", false, {}, false, {1}},
        {FE::kQuickRaceSprint, "E230", false, {"car select"}, false, {1}},
        {FE::kQuickRaceCircuit, "E085", false, {"car select"}, false, {1}},
        {FE::kQuickRaceEscape, "E001", false, {"car select"}, false, {1}},
        {FE::kQuickRaceCheckpoint, "E001", true, {"load records 4660"}, true, {}},
    };
    for (const Case& c : cases) {
        services.log.clear();
        // Begin fills in the other event fields but not this one, so it is set for each case, and
        // before the flow starts.
        services.info.skipsCarSelect = c.skipsCarSelect;
        FEQuickRaceCustomizeStateManager* flow = Begin(c.kind, c.eventId);
        EXPECT_EQ(services.log, c.log) << c.kind << " " << c.eventId;
        EXPECT_EQ(ScreenUp(), c.screen) << c.kind;
        EXPECT_EQ(parent->codes, c.codes) << c.kind;
        // Only a flow still waiting on its screen may be touched; in the other cases it has
        // already ended with the code checked above.
        if (c.screen) {
            // An event that skips car selection starts straight from the options.
            flow->OnPadAccept();
            Frames(FEManager::GetOrCreate(), 3);
            EXPECT_EQ(parent->codes, (std::vector<int32_t>{1}));
            // The record load is still the last entry, which proves that accept created no car
            // select child.
            EXPECT_EQ(services.log.back(), "load records 4660");
        }
        FEManager::Destroy();
        FEScreenManager::Get().Clear();
    }
}

TEST_F(QuickRaceCustomizeFlow, MessengerOverlayReturnsToTheOptions)
{
    FEQuickRaceCustomizeStateManager* flow = Begin(FE::kQuickRaceSprint);
    flow->OnPadButton3();
    Frames(FEManager::GetOrCreate(), 3);
    EXPECT_EQ(services.log.back(), "messenger");
    // The messenger child exits with 0, the same code as a chosen car, yet the flow returns to its
    // options. What a child's code means depends on which child was running.
    EXPECT_EQ(flow->GetState(), FEQuickRaceCustomizeStateManager::kOptionsShown);
    EXPECT_TRUE(parent->codes.empty());
}

// The natives, called the way the movie calls them.
class QuickRaceCustomizeNatives : public FrameworkHostRoot {
protected:
    void TearDown() override
    {
        // The test bodies install local objects, so the seams are cleared here before the base
        // teardown, even when a failed ASSERT leaves the body early.
        Seam<IData>::Install(nullptr);
        FE::SetQuickRaceServices(nullptr);
        FrameworkHostRoot::TearDown();
    }
    // Builds the name as command, dot, function and returns the answer as text. The buffer starts
    // zeroed, so a call that writes nothing reads as an empty string.
    std::string Call(const char* function, std::vector<const char*> args = {})
    {
        char out[256] = {};
        const std::string name = std::string(FE::FEWMQuickRaceCustomizeScreen::kCommandName) + "." + function;
        MoxManager::Get()->CallFunction("_level0", name.c_str(), out, sizeof out, int32_t(args.size()),
                                        args.empty() ? nullptr : args.data());
        return out;
    }
};

TEST_F(QuickRaceCustomizeNatives, TheMovieReadsTheOptionsAndWritesItsChoices)
{
    WriteDemoFrontEnd();
    MoxManager* host = StartHost();
    ASSERT_NE(host, nullptr);
    CustomizeData data;
    Seam<IData>::Install(&data);
    CustomizeRecordingServices services;
    // Sixty characters go in and 49 are expected back below, which pins the length at which
    // GetEventName cuts a name.
    services.name = std::string(60, 'N');
    FE::SetQuickRaceServices(&services);
    FE::FEWMQuickRaceCustomizeScreen screen(FE::FEWMQuickRaceCustomizeScreen::kScreenId,
                                            FE::FEWMQuickRaceCustomizeScreen::kMovie);
    screen.RegisterScreenCommands();
    screen.RegisterScreenCommands(); // once per host

    // Without a live manager the natives answer undefined and do nothing.
    EXPECT_EQ(Call("GetPopupPosition"), "undefined");
    EXPECT_EQ(Call("GetOptionList"), "undefined");
    // Unlike the two calls above, this list does not depend on a live manager.
    EXPECT_EQ(Call("GetEventTypeOptionArray"), "1,2,3,4,5,6,7,8");

    std::unique_ptr<FE::MoxMapItem> circuit(FE::CreateEventIcon(FE::kQuickRaceCircuit, FE::MapClip{}, FE::MapPoint{},
                                                                FE::MapPoint{}, FE::MapPoint{}, 0.0f, true, 0, 7u));
    {
        // Constructing the manager is enough to make the natives answer; it is not pushed under a
        // root. The icon is declared outside the block so that it outlives the manager.
        FEQuickRaceCustomizeStateManager manager(circuit.get(), 400.0f, 300.0f);
        EXPECT_EQ(Call("GetOptionList"), "[object Object]");
        EXPECT_EQ(Call("GetEventName"), std::string(49, 'N'));
        // Arguments arrive as text, so "4" has to be turned into the number 4 before the manager
        // sees it.
        Call("OptionHighlighted", {"4"});
        EXPECT_TRUE(manager.HighlightChanged());
        EXPECT_EQ(manager.HighlightedOption(), 4);
    }

    struct Choice {
        const char* name;
        const char* value;
        int32_t id;
        int32_t written; // -1: nothing written
    };
    // Traffic and difficulty texts become their place in the full list: none, low, medium, high
    // gives 3 for high. Yes and no are written as 1 and 0, although yes comes first in the list
    // the player sees.
    const Choice choices[] = {
        {"COMMON_LAPS", "3", 5067, 3},
        {"MENU_QUICKRACE_OPTIONS_AI_OPPONENTS", "5", 5068, 5},
        {"COMMON_TRAFFIC", "COMMON_HIGH", 5069, 3},
        {"WM_INFO_HEADER_RACE_DIFFICULTY", "WM_INFO_DATA_RACE_DIFFICULTY_EASY", 5070, 0},
        {"MENU_QUICKRACE_OPTIONS_COMPETITIVE", "COMMON_YES", 5071, 1},
        {"MENU_QUICKRACE_OPTIONS_CATCH_UP", "COMMON_NO", 5072, 0},
        {"COMMON_N2O", "COMMON_YES", 5073, 1},
        {"COMMON_TRAFFIC", "COMMON_LOTS", 5069, -1},
        {"COMMON_LAPS", "three", 5067, -1},
        {"COMMON_WEATHER", "1", 0, -1},
    };
    // The manager's block has closed, so these writes go through without a live manager.
    for (const Choice& c : choices) {
        data.written.clear();
        Call("UpdateQuickRaceOption", {c.name, c.value});
        if (c.written < 0) {
            EXPECT_TRUE(data.written.empty()) << c.name << " " << c.value;
        } else {
            EXPECT_EQ(data.written, (std::map<int32_t, int32_t>{{c.id, c.written}})) << c.name;
        }
    }
}

namespace {

// Keeps what is written and answers it back, as the data layer's run-time options do.
class CustomizeOptionStore : public IData {
public:
    void SetInt(int32_t id, int32_t value) override { values[id] = value; }
    // Returns false and leaves the output alone for an id that was not written, so an unset option
    // differs from one stored as 0.
    bool GetInt(int32_t id, int32_t* value) override
    {
        auto it = values.find(id);
        if (it == values.end())
            return false;
        *value = it->second;
        return true;
    }
    std::map<int32_t, int32_t> values;
};

} // namespace

TEST(QuickRaceStartOptions, ARaceTheProgramStartsTakesTheScreensDefaultsThroughTheDataLayer)
{
    // Registers the chooser that is fetched on the next line, so the test goes through the same
    // hook as the gameplay side.
    FE::InstallQuickRaceOptions();
    GHubServices::QuickRaceOptionsChooser choose = GHubServices::GetQuickRaceOptionsChooser();
    ASSERT_NE(choose, nullptr);
    CustomizeOptionStore store;
    Seam<IData>::Install(&store);
    struct Case {
        int32_t raceType, laps, traffic, opponents;
        int32_t wantLaps, wantOpponents, wantTraffic;
        bool wantAi;
        std::map<int32_t, int32_t> written;
    };
    // Traffic is stored by its text, not by its place in a shortened list. In the last row level
    // 10 would be "none" in the full list, but type 5's list begins at "low", so 1 is written.
    // Only the circuit offers laps, so 5067 is missing elsewhere, and 5072 is in no row because no
    // list offers catch-up.
    const Case cases[] = {
        // A circuit: laps, opponents, traffic (level 50 is "medium", kept as 50), difficulty normal.
        {1, 3, 50, 3, 3, 3, 50, true, {{5067, 3}, {5068, 3}, {5069, 2}, {5070, 1}, {5071, 1}, {5073, 1}}},
        // A sprint keeps the laps it was given; no opponents means no AI racing.
        {0, 1, 80, 0, 2, 0, 80, false, {{5068, 0}, {5069, 3}, {5070, 1}, {5071, 1}, {5073, 1}}},
        // An outrun races one opponent; a highway battle's low traffic stays in its shorter list.
        {4, 1, 20, 5, 2, 1, 20, true, {{5068, 1}, {5069, 1}, {5070, 1}, {5071, 1}, {5073, 1}}},
        {4, 1, 100, 5, 2, 1, 100, true, {{5068, 1}, {5069, 3}, {5070, 1}, {5071, 1}, {5073, 1}}},
        {5, 1, 10, 5, 2, 1, 10, true, {{5068, 1}, {5069, 1}, {5070, 1}, {5071, 1}, {5073, 1}}},
    };
    for (const Case& c : cases) {
        store.values.clear();
        GQuickRaceOptions options;
        // Differs from the laps passed in, which are 3 or 1, so it shows whether the chooser
        // replaced the laps: the circuit ends with 3, the others keep 2.
        options.laps = 2;
        options.opponents = c.opponents;
        options.trafficLevel = c.traffic;
        choose(c.raceType, c.laps, c.traffic, c.opponents, &options);
        EXPECT_EQ(options.laps, c.wantLaps) << c.raceType;
        EXPECT_EQ(options.opponents, c.wantOpponents) << c.raceType;
        EXPECT_EQ(options.trafficLevel, c.wantTraffic) << c.raceType;
        EXPECT_EQ(options.difficultyBand, 1) << c.raceType;
        EXPECT_EQ(options.aiRacing, c.wantAi) << c.raceType;
        EXPECT_EQ(store.values, c.written) << c.raceType;
    }
    // A story event offers nothing and changes nothing.
    store.values.clear();
    // The call passes 1 lap, so a result of 4 shows that the options were left alone.
    GQuickRaceOptions story;
    story.laps = 4;
    choose(10, 1, 50, 2, &story);
    EXPECT_EQ(story.laps, 4);
    EXPECT_TRUE(store.values.empty());
    // The store is a local of this test, so the seam must let go of it before the body ends.
    Seam<IData>::Install(nullptr);
    GHubServices::SetQuickRaceOptionsChooser(nullptr);
    FE::InstallQuickRaceOptions(); // as the program has it
}

TEST_F(QuickRaceCustomizeNatives, LevelUpMovieLeavesThroughTheQueuedDoneCommand)
{
    WriteDemoFrontEnd();
    ASSERT_NE(StartHost(), nullptr);
    FE::LevelUp screen(FE::LevelUp::kScreenId, FE::LevelUp::kMovie);
    screen.RegisterScreenCommands();
    // Empties the queue first, so that the count of 1 below can come only from this call.
    FEScreenInput::Clear();
    char out[64] = {};
    const std::string name = std::string(FE::LevelUp::kCommandName) + ".ExitLevelUp";
    MoxManager::Get()->CallFunction("_level0", name.c_str(), out, sizeof out, 0, nullptr);
    EXPECT_STREQ(out, "undefined");
    EXPECT_EQ(FEScreenInput::Pending(), 1); // runs on the flows at the root's next frame
    // Drops the queued command so that it does not run on the flows of a later test.
    FEScreenInput::Clear();
}
