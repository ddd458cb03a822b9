// The in-race HUD: its elements with the callers' values, the HUD manager and its mission record,
// the speed, race position, lap and countdown it shows, the rear-view mirror question, and events
// driving the HUD's state and draw dump.
#include "HudTestSupport.h"
#include "formats/fng/FengPackageWriter.h"

#include "game/core/string/bStringHash.h"
#include "game/data/commands/DALRacerScripted.h"
#include "game/engine/events/catalogue/FlasherEvents.h"
#include "game/engine/events/catalogue/HudToggleEvents.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FEngHash.h"
#include "game/frontend/hud/FEngObjects.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"

#include <cstring>
#include <functional>
#include <memory>

using namespace hudtest;

namespace {

// Shared setup for the HUD tests. Members are built in the order declared and destroyed in
// reverse, so each seam follows the object whose address it takes and ends before that object
// does. The car likewise precedes the player that points at it. Keep this order when adding a
// member.
class HudElements : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from an empty package store, then pushes the three HUD packages it may
        // draw from. A failed ASSERT here skips the test body, though TearDown still runs.
        cFEng::Get().Clear();
        ASSERT_TRUE(events.started);
        for (const char* name : {"HUD_SingleRace.fng", "HUD_Player1.fng", "HUD_Player2.fng"})
            ASSERT_TRUE(PushDemoPackage(name));
    }
    void TearDown() override
    {
        // Tests point player.hud at a HUD local to their body, and that HUD is already destroyed
        // by now. The pointer is dropped before anything else is torn down.
        player.hud = nullptr;
        cFEng::Get().Clear();
    }
    // Builds the exact dump line expected for one drawn object: package, name hash, position with
    // one decimal, colour as eight hex digits, then the quoted text. The closing quote and newline
    // are part of the match, so a search for "4" can't succeed on a line that holds "45".
    std::string Line(const char* object, float x, float y, uint32_t colour, const char* text) const
    {
        // snprintf cuts a line that doesn't fit, which would lose the closing quote and newline
        // and so match nothing. Keep expected texts well below this size.
        char line[256];
        std::snprintf(line, sizeof line, "HUD_SingleRace.fng %08X (%.1f, %.1f) %08X \"%s\"\n", FEngHashUpper(object),
                      double(x), double(y), unsigned(colour), text);
        return line;
    }

    Events events;
    HudSystem system;
    ScopedSeam<IHudSystem> hudSeam{&system};
    Audio audio;
    ScopedSeam<IAudio> audioSeam{&audio};
    FrontEnd frontEnd;
    ScopedSeam<IFrontEnd> frontEndSeam{&frontEnd};
    Gameplay gameplay;
    ScopedSeam<IGameplay> gameplaySeam{&gameplay};
    Car car;
    Player player{0, true, &car};
};

} // namespace

// Covers the systems that hang off the HUD manager. The mission record doesn't exist until the
// manager does, and a second create call must neither make another manager nor fail.
TEST_F(HudElements, ManagerIsMadeOnceWithTheMissionRecord)
{
    EXPECT_EQ(system.GetMissionHudState(), nullptr);
    system.CreateHudManager();
    system.CreateHudManager();
    EXPECT_EQ(system.ManagersCreated(), 1);
    MissionHudState* state = system.GetMissionHudState();
    ASSERT_NE(state, nullptr);
    state->timerTarget = 5;
    // The value has bits both inside and above the low byte: 0x1FF with the low byte cleared is
    // 0x100, so the check also shows that the upper bits survive.
    state->speedBreakerActive = 0x1FF;
    // The speed-breaker display clears the low byte of the record's flag.
    FEngHud hud(1, "HUD_SingleRace.fng", player.Get(), 0);
    hud.SetSpeedBreakerDisplay(true);
    EXPECT_EQ(state->speedBreakerActive, 0x100u);
    // The minimap shows and removes routes once the manager exists.
    // The minimap keeps its own copy of the route's points: the guidance may rewrite its route.
    auto route = std::make_unique<GpsRoute>();
    route->points = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 25.0f}, {10.0f, 0.0f, 40.0f}};
    system.ShowRoute(route.get());
    EXPECT_EQ(system.GetRoute(), route.get());
    // The route is emptied and then freed before the shown points are read. A system that kept
    // just the pointer would have nothing valid to show, while a real copy still holds three
    // points, the last with x = 10.
    route->points.clear();
    route.reset();
    ASSERT_EQ(system.ShownRoutePoints().size(), 3u);
    EXPECT_EQ(system.ShownRoutePoints()[2].x, 10.0f);
    system.RemoveRoute();
    EXPECT_EQ(system.GetRoute(), nullptr);
    EXPECT_TRUE(system.ShownRoutePoints().empty());
    // A nonzero entry is set first so that the zero afterwards can only come from the rebuild
    // notice.
    system.GetMilestoneTracker().currentEntry = 9;
    system.GetMilestoneTracker().OnStatisticsRebuilt();
    EXPECT_EQ(system.GetMilestoneTracker().currentEntry, 0u);
    system.Reset();
}

TEST_F(HudElements, CountdownKeepsTheValueSetsTheAudioBitAndEndsOnce)
{
    FEngHud hud(1, "HUD_SingleRace.fng", player.Get(), 0);
    // Building the HUD makes exactly one audio call. Comparing the whole list also catches an
    // extra call, and later checks look at the last entry alone.
    EXPECT_EQ(audio.calls, (std::vector<std::string>{"12 off HUDLoaded"}));
    ICountdown* countdown = FindOn<ICountdown>(&hud);
    ASSERT_NE(countdown, nullptr);
    // A start value of 0 counts as no value given, whereas 3 is kept.
    countdown->Start(0);
    EXPECT_FALSE(hud.CountdownValueGiven());
    countdown->Start(3);
    EXPECT_TRUE(hud.CountdownValueGiven());
    EXPECT_EQ(audio.calls.back(), "8 on Countdown");
    std::string dump;
    hud.SetDrawDump(&dump);
    // The updates add up to 0.5, 1.5 and 3.1 seconds, for which the count is 3, then 2, then
    // finished.
    hud.Update(0.5f);
    EXPECT_EQ(hud.GetCount(), 3);
    // The count stands large in the middle over its panel, which shows only while it counts.
    EXPECT_NE(dump.find(Line("COUNTDOWN", nrtools::kDemoHudCountdownX, nrtools::kDemoHudCountdownY,
                             nrtools::kDemoHudTextColour, "3")),
              std::string::npos)
        << dump;
    // The panel is an object of its own, 14 left of and 10 above the count. It carries no text, so
    // its line ends in an empty pair of quotes.
    EXPECT_NE(dump.find(Line("COUNTDOWN_PANEL", nrtools::kDemoHudCountdownX - 14, nrtools::kDemoHudCountdownY - 10,
                             0xFFFFFFFFu, "")),
              std::string::npos)
        << dump;
    hud.Update(1.0f);
    EXPECT_EQ(hud.GetCount(), 2);
    hud.Update(1.6f);
    EXPECT_FALSE(hud.IsCountingDown());
    EXPECT_EQ(hud.GetCountdownsDone(), 1);
    // The quotes belong to the search: a bare 3 could also turn up in a hash or a coordinate.
    EXPECT_EQ(dump.find(FEngHud::kCountdownSeconds > 0 ? "\"3\"" : ""), std::string::npos) << "the count is gone";
    dump.clear();
    hud.Update(0.1f);
    EXPECT_EQ(dump.find(Line("COUNTDOWN_PANEL", nrtools::kDemoHudCountdownX - 14, nrtools::kDemoHudCountdownY - 10,
                             0xFFFFFFFFu, "")),
              std::string::npos)
        << "the count's panel is gone: " << dump;
    // A long update after the end must not finish the same countdown again, so the number done
    // stays at 1.
    hud.Update(5.0f);
    EXPECT_EQ(hud.GetCountdownsDone(), 1);
    Events::Drain();
}

// Follows values from the race status, the vehicle and the car through one Update to the HUD's
// getters, the engine objects' texts and the draw dump.
TEST_F(HudElements, ShowsSpeedPositionLapAndTime)
{
    DALLiveVehicle vehicle;
    // With progress 1.7, 1.5 and 0.2 the player is second of three. One lap completed is shown as
    // lap 2, and 75.25 seconds as 1:15.25. Only the player's racer is tied to the live vehicle.
    Racer me, ahead, behind;
    me.vehicle = &vehicle;
    me.progress = 1.5f;
    me.laps = 1;
    me.seconds = 75.25f;
    ahead.progress = 1.7f;
    behind.progress = 0.2f;
    RaceStatus status;
    status.racers = {&ahead, &me, &behind};
    gameplay.status = &status;
    gameplay.vehicle = &vehicle;
    gameplay.laps = 3;
    car.speedometer = 20.0f; // m/s: 44.7 mph
    // The time layout is set outside the HUD, so it is put to its defaults before exact time texts
    // are expected.
    FESetTimeLayout(FETimeLayout{});
    // The capture has to surround the constructor, because that is where the HUD reports how many
    // of its objects it found.
    testing::internal::CaptureStdout();
    FEngHud hud(1, "HUD_SingleRace.fng", player.Get(), 0);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("hud: \"HUD_SingleRace.fng\" of player 0: "), std::string::npos) << said;
    EXPECT_NE(said.find(" of 13 element object(s) found\n"), std::string::npos) << said;
    // The HUD's objects are the UI engine's own, found by package name and name hash, and its
    // texts go through the engine's formatted setter, which marks them changed.
    FEObject* speed = FEngFindObject("HUD_SingleRace.fng", FEngHashUpper(HudObjectNames::kSpeed));
    ASSERT_NE(speed, nullptr);
    // The flag is checked as clear before the first Update, so finding it set afterwards shows
    // that Update's text setter raised it.
    EXPECT_EQ(speed->flags & FEObject::kChangedText, 0u);
    std::string dump;
    // The HUD writes its drawing into this string. A later Update replaces what an earlier one
    // left, which is why the last check of this test can expect an empty dump without clearing it.
    hud.SetDrawDump(&dump);
    hud.Update(1.0f / 60.0f);
    EXPECT_EQ(speed->flags & FEObject::kChangedText, FEObject::kChangedText);
    // 44.7 mph is rounded to the nearest whole number, 45; cutting the fraction would give 44.
    EXPECT_STREQ(speed->text.c_str(), "45");
    EXPECT_EQ(hud.ShownSpeed(), 45);
    EXPECT_EQ(hud.ShownPosition(), 2);
    EXPECT_EQ(hud.ShownRacers(), 3);
    EXPECT_EQ(hud.ShownLap(), 2);
    EXPECT_EQ(hud.ShownLaps(), 3);
    EXPECT_NE(dump.find(Line("SPEED", 500, 400, nrtools::kDemoHudTextColour, "45")), std::string::npos) << dump;
    // Beside the speed its unit (the player's unit, mph here), both on the speed's panel.
    EXPECT_NE(dump.find(Line("SPEED_UNIT", 548, 400, nrtools::kDemoHudTextColour, "MPH")), std::string::npos) << dump;
    // The panel starts 12 left of and 8 above the speed text.
    EXPECT_NE(dump.find(Line("SPEED_PANEL", 488, 392, 0xFFFFFFFFu, "")), std::string::npos) << dump;
    EXPECT_NE(dump.find(Line("POSITION", 20, 20, nrtools::kDemoHudTextColour, "2/3")), std::string::npos) << dump;
    EXPECT_NE(dump.find(Line("LAP", 20, 50, nrtools::kDemoHudTextColour, "2/3")), std::string::npos) << dump;
    EXPECT_NE(dump.find(Line("RACE_TIME", 500, 20, nrtools::kDemoHudTextColour, "1:15.25")), std::string::npos) << dump;
    EXPECT_EQ(hud.FramesDrawn(), 1);
    // The race time reads as the results print it: whole ticks, then the hundredths cut, not
    // rounded (25.898 s is "0:25.89" on the results screen, so it is here too).
    me.seconds = 25.898f;
    hud.Update(1.0f / 60.0f);
    EXPECT_NE(dump.find(Line("RACE_TIME", 500, 20, nrtools::kDemoHudTextColour, "0:25.89")), std::string::npos) << dump;
    EXPECT_EQ(hud.FramesDrawn(), 2);
    // A hidden HUD draws nothing; HideAllElements empties the visible-element mask.
    hud.Show(false);
    hud.Update(0.1f);
    EXPECT_EQ(hud.FramesDrawn(), 2);
    // The HUD is shown again first, so that the empty dump below is due to the element mask and
    // not to the HUD being hidden.
    hud.Show(true);
    FindOn<IHud>(&hud)->HideAllElements();
    EXPECT_EQ(hud.GetVisibleElementMask(), 0u);
    hud.Update(0.1f);
    EXPECT_EQ(dump, "");
    // The status and vehicle are locals of this test, while gameplay belongs to the fixture and
    // outlives them, so the pointers are cleared before the locals go.
    gameplay.status = nullptr;
    gameplay.vehicle = nullptr;
}

// The sign of the pursuit meter picks the side and its size gives the fill: positive is the busted
// side, negative the evade side.
TEST_F(HudElements, PursuitBarFollowsTheBustAndEvadeMeters)
{
    DALScriptedVehicle vehicle;
    DALScriptedPursuit pursuit;
    vehicle.pursuit = &pursuit;
    vehicle.aiPursuitState = true;
    pursuit.counters[2] = 3;
    pursuit.cooldownAttribute = 17.0f; // a cooldown of 10 s
    pursuit.cooldownTimer = 2.5f;
    gameplay.vehicle = &vehicle;
    FEngHud hud(1, "HUD_SingleRace.fng", player.Get(), 0);
    std::string dump;
    hud.SetDrawDump(&dump);
    struct Case {
        float meter;
        float fill;
        uint32_t colour;
    };
    // The busted side in red, the evade side in the package's colour, the fill clamped to the bar.
    for (const Case& c : {Case{0.25f, 0.25f, 0xFFFF2020u}, Case{-0.5f, 0.5f, 0xFF2060FFu}, Case{-1.5f, 1.0f, 0xFF2060FFu},
                          Case{0.0f, 0.0f, 0xFF2060FFu}}) {
        // For example, -0.5 fills half the bar in the evade colour, and -1.5 is held at a full
        // 1.0. Zero takes the evade colour in the table, but with nothing filled no drawn line is
        // looked for.
        pursuit.meter = c.meter;
        hud.Update(1.0f / 60.0f);
        EXPECT_FLOAT_EQ(hud.PursuitBarFill(), c.fill) << c.meter;
        char line[160];
        // This prefix stops after the colour, so the match doesn't depend on what follows it on
        // the line.
        std::snprintf(line, sizeof line, "HUD_SingleRace.fng %08X (200.0, 440.0) %08X", FEngHashUpper("PURSUIT_BAR"),
                      unsigned(c.colour));
        if (c.fill > 0.0f) {
            EXPECT_NE(dump.find(line), std::string::npos) << c.meter << "\n" << dump;
        }
    }
    EXPECT_EQ(hud.PursuitValues().counter2, 3);
    // One frame is counted for each of the four cases. The bust peak stays at 0.25, since evade
    // values don't raise it even when they are larger in size.
    EXPECT_EQ(hud.PursuitFrames(), 4);
    EXPECT_FLOAT_EQ(hud.PursuitBustPeak(), 0.25f);
    // While the evade side is full the cooldown meter runs down with the cooldown timer.
    pursuit.meter = -1.0f;
    hud.Update(1.0f / 60.0f);
    // 2.5 of the 10 seconds have passed: 1 - 2.5 / 10 = 0.75.
    EXPECT_FLOAT_EQ(hud.PursuitValues().CooldownMeter(), 0.75f);
    // Without a pursuit the bar keeps its last values.
    vehicle.pursuit = nullptr;
    hud.Update(1.0f / 60.0f);
    // The last meter seen was -1, so the fill stays at 1.0 once the pursuit is gone.
    EXPECT_FLOAT_EQ(hud.PursuitBarFill(), 1.0f);
    gameplay.vehicle = nullptr;
}

TEST_F(HudElements, TimeExtensionRaisesTheFlasherForTheFirstLocalPlayer)
{
    // The label is looked up in the front end's strings by hash. The message joins it and the
    // formatted time with a line break, so 12.5 seconds gives "0:12.50" on the second line.
    frontEnd.strings[0x1C074E14u] = "TIME BONUS";
    FESetTimeLayout(FETimeLayout{});
    FEngHud hud(1, "HUD_SingleRace.fng", player.Get(), 0);
    // The flasher reaches the HUD through the player, so this link must be set before the event is
    // handled.
    player.hud = &hud;
    FindOn<ITimeExtension>(&hud)->Show(player.Get(), 12.5f);
    // Show only raises the event; the message is in the HUD's list once the queue has been run.
    Events::Drain();
    // An ASSERT, because the message pointer taken next is dereferenced.
    ASSERT_EQ(hud.Messages().Count(0), 1);
    const HudMessageLists::Message* m = hud.Messages().At(0, 0);
    EXPECT_STREQ(m->text, "TIME BONUS\n0:12.50");
    EXPECT_EQ(m->style, 1u);
    EXPECT_EQ(m->icon, 0x775E35E4u);
    EXPECT_EQ(m->mode, 1u);
    EXPECT_EQ(m->priority, 3u);
}

// Calls each element through its own interface and reads the kept values back from the HUD object.
TEST_F(HudElements, ElementOperationsKeepTheCallersValues)
{
    FEngHud hud(1, "HUD_SingleRace.fng", player.Get(), 0);
    FindOn<IRaceOverMessage>(&hud)->Show(player.Get(), 2);
    EXPECT_TRUE(hud.IsRaceOverShown());
    EXPECT_EQ(hud.GetRaceResult(), 2);
    // Much longer than the buffer, so the text has to be cut and still end in a terminator.
    const std::string longText(200, 'i');
    FindOn<IInfractions>(&hud)->Show(longText.c_str());
    EXPECT_TRUE(hud.AreInfractionsShown());
    EXPECT_EQ(std::strlen(hud.GetInfractions()), 95u) << "96 characters with the terminator";
    IFadeToBlack* fade = FindOn<IFadeToBlack>(&hud);
    // IsBlack changes at once, but the colour of the FADE object is moved by a script and needs
    // time. The 0.6 second updates let it finish, at opaque black (alpha FF) after FadeIn and
    // fully transparent after FadeOut.
    fade->FadeIn();
    EXPECT_TRUE(hud.IsBlack());
    EXPECT_TRUE(hud.GetPackage()->IsScriptPlaying(FEngHashUpper("FadeToBlack")));
    hud.Update(0.6f);
    EXPECT_EQ(FEFindByHash(hud.GetPackage(), FEngHashUpper("FADE"))->colour, 0xFF000000u);
    fade->FadeOut();
    EXPECT_FALSE(hud.IsBlack());
    hud.Update(0.6f);
    EXPECT_EQ(FEFindByHash(hud.GetPackage(), FEngHashUpper("FADE"))->colour, 0x00000000u);
    IMenuZoneTrigger* zone = FindOn<IMenuZoneTrigger>(&hud);
    ASSERT_NE(zone, nullptr);
    zone->EnterZone("GARAGE", "Press to enter");
    EXPECT_TRUE(hud.IsInMenuZone());
    // Zone texts are indexed from 0 in argument order, so index 1 is the second string.
    EXPECT_STREQ(hud.GetZoneText(1), "Press to enter");
    EXPECT_FALSE(zone->IsEngageZone());
    zone->ExitZone();
    EXPECT_FALSE(hud.IsInMenuZone());
    IHud* ihud = FindOn<IHud>(&hud);
    // The argument reads the other way round from the method's name: 1 turns fading off.
    ihud->SetFade(1);
    EXPECT_TRUE(hud.IsFadeOff());
    // The HUD was built for the fixture's player, so finding the other player on the elements
    // shows that the refresh moved them over.
    Player other(1, true);
    ihud->RefreshElements(other.Get());
    for (int id : {0, 1, 9, 14, 28, 29})
        EXPECT_EQ(hud.ElementPlayer(id), other.Get()) << id;
    EXPECT_EQ(hud.ElementPlayer(20), nullptr) << "element 20 is not held";
    // An id outside the table yields null, or false from HoldsElement for -1, as does an id within
    // it that isn't held. Callers need no range check of their own.
    EXPECT_EQ(hud.ElementPlayer(30), nullptr) << "ids past the table";
    EXPECT_FALSE(hud.HoldsElement(-1));
}

// Input is refused until the queue is enabled, and each accepted input puts one event in the
// queue.
TEST_F(HudElements, InputsRaiseTheirEventsOnceTheQueueIsEnabled)
{
    FEngHud hud(1, "HUD_SingleRace.fng", player.Get(), 0);
    EXPECT_FALSE(hud.HandleInput(FEngHud::Input::Pause));
    // The HUD is reached through the global list rather than directly, which also shows that
    // building it was enough to be listed.
    for (int i = 0; i < HudList::Count(HUD_ALL); ++i)
        HudList::At(HUD_ALL, i)->EnableInputQueue();
    EXPECT_TRUE(hud.IsInputQueueEnabled());
    for (FEngHud::Input input : {FEngHud::Input::Pause, FEngHud::Input::WorldMap, FEngHud::Input::Messenger,
                                 FEngHud::Input::VoipOn, FEngHud::Input::VoipOff})
        EXPECT_TRUE(hud.HandleInput(input));
    const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(0);
    ASSERT_NE(q, nullptr);
    // Nothing is drained here, so the count grows with each event. Five, not six, means the Pause
    // refused earlier left nothing behind.
    EXPECT_EQ(q->count, 5u);
    hud.ShowQueuedMessage(4);
    EXPECT_EQ(q->count, 6u);
    // The events were only counted, not handled, so the queue is reset before it can affect
    // another test.
    EventSys::ResetQueue(-1);
}

TEST_F(HudElements, RearViewMirrorFollowsTheFirstLocalPlayersHud)
{
    EXPECT_FALSE(HudShowsRearViewMirror()) << "no HUD";
    FEngHud single(1, "HUD_SingleRace.fng", player.Get(), 0);
    // Both HUDs live at the same time and belong to the same player. The answer changes with
    // player.hud alone.
    FEngHud split(3, "HUD_Player1.fng", player.Get(), 0);
    player.hud = &split;
    EXPECT_FALSE(HudShowsRearViewMirror()) << "the split-screen HUD has no mirror";
    player.hud = &single;
    EXPECT_TRUE(single.HoldsElement(28));
    EXPECT_TRUE(HudShowsRearViewMirror());
    // The mask becomes 0xFFFFFFFD, hiding element 1 and leaving the bit of element 28 set. Holding
    // the mirror element is therefore not enough; element 1 has to be visible too.
    single.SetVisibleElementMask(~(1u << 1));
    EXPECT_FALSE(HudShowsRearViewMirror()) << "element 1 hidden";
    single.SetVisibleElementMask(0xFFFFFFFFu);
    // An object without the HUD interface must give a plain no instead of being treated as a HUD.
    UCOM::Object notAHud(1);
    player.hud = &notAHud;
    EXPECT_FALSE(HudShowsRearViewMirror());
}

TEST_F(HudElements, EventsDriveTheHudStateAndItsDrawing)
{
    system.CreateHudManager();
    FEngHud hud(1, "HUD_SingleRace.fng", player.Get(), 0);
    player.hud = &hud;
    std::string dump;
    hud.SetDrawDump(&dump);
    // One step of the table: act posts an event or makes a call, state is the condition expected
    // after a frame, and drawn is the line that frame must contain.
    struct Row {
        const char* what;
        std::function<void()> act;
        std::function<bool()> state;
        std::string drawn; // a line the frame's dump holds ("" for none)
    };
    // The rows are a sequence, not independent cases: the message count goes 1, 2, 1, 0, each row
    // starting from what the one before left. The one-shot has priority 3 and the looping one 1,
    // so the second is listed but not drawn until the first runs out. The lambdas hold references
    // to this test's locals.
    const std::vector<Row> rows = {
        {"a one-shot flasher shows in the flasher object",
         [] { EventSys::Post<EFlasherGeneric>(0, 0, "GO GO GO", 1u, 0x2F22397Au, 1u, 1u, 3u); },
         [&] { return hud.Messages().Count(0) == 1; }, Line("FLASHER", nrtools::kDemoHudFlasherX, nrtools::kDemoHudFlasherY, nrtools::kDemoHudTextColour, "GO GO GO")},
        {"a looping flasher of lower priority waits", [] { EventSys::Post<EFlasherGeneric>(0, 0, "wait", 1u, 0u, 2u, 1u, 1u); },
         [&] { return hud.Messages().Count(0) == 2; }, Line("FLASHER", nrtools::kDemoHudFlasherX, nrtools::kDemoHudFlasherY, nrtools::kDemoHudTextColour, "GO GO GO")},
        {"the one-shot ends and the waiting one shows", [&] { hud.Update(3.1f); },
         [&] { return hud.Messages().Count(0) == 1; }, Line("FLASHER", nrtools::kDemoHudFlasherX, nrtools::kDemoHudFlasherY, nrtools::kDemoHudTextColour, "wait")},
        {"hiding the looping flasher empties the list", [] { EventSys::Post<EHideLoopingFlasherGeneric>(0, 0, 1u, 1u); },
         [&] { return hud.Messages().Count(0) == 0; }, ""},
        {"the HUD timer toggle writes the mission record",
         [] { EventSys::Post<EToggleHudTimer>(0, "", int8_t(2), int8_t(0)); },
         [&] { return system.GetMissionHudState()->timerType == 2u && hud.ElementPlayer(0) == player.Get(); },
         Line("SPEED", 500, 400, nrtools::kDemoHudTextColour, "0")},
    };
    const std::vector<Row> more = {
        {"the scene overlay shows its text", [&] { system.ShowSceneOverlay("REPLAY"); },
         [&] { return system.IsSceneOverlayOn(); }, Line("SCENE_OVERLAY", 160, 300, nrtools::kDemoHudTextColour, "REPLAY")},
        {"the infractions element shows its text", [&] { FindOn<IInfractions>(&hud)->Show("SPEEDING"); },
         [&] { return hud.AreInfractionsShown(); }, Line("INFRACTIONS", 20, 100, nrtools::kDemoHudTextColour, "SPEEDING")},
        {"a HUD notice shows on the first local player's HUD",
         [&] { ShowHudNotice("WELCOME\nRacer", kHudNoticeIcon, 4, 0x55u, 0); },
         [&] { return hud.IsNoticeShowing() && hud.GetNoticeCarIcon() == 0x55u && hud.GetNoticeIcon() == 0x026DED57u; },
         Line("NOTICE", 160, 80, nrtools::kDemoHudTextColour, "WELCOME\nRacer")},
        {"a HUD notice asked of the HUD system shows on the same HUD",
         [&] { EXPECT_TRUE(system.ShowHudNotice("GONE\nRival", kHudNoticeIcon, 4, 0x66u, 0)); },
         [&] { return hud.IsNoticeShowing() && hud.GetNoticeCarIcon() == 0x66u && hud.GetNoticeIcon() == 0x026DED57u; },
         Line("NOTICE", 160, 80, nrtools::kDemoHudTextColour, "GONE\nRival")},
        {"a menu zone shows its first text", [&] { FindOn<IMenuZoneTrigger>(&hud)->EnterZone("SAFEHOUSE", "x"); },
         [&] { return hud.IsInMenuZone(); }, Line("MENU_ZONE", 160, 360, nrtools::kDemoHudTextColour, "SAFEHOUSE")},
    };
    // The second table runs after the first on the same HUD, so it starts with the flasher list
    // empty.
    std::vector<Row> all = rows;
    all.insert(all.end(), more.begin(), more.end());
    for (const Row& row : all) {
        row.act();
        Events::Drain();
        // Zero seconds draws a frame without moving any timer, so time passes in these rows only
        // where a row's own act passes it.
        hud.Update(0.0f);
        EXPECT_TRUE(row.state()) << row.what;
        // For the row with nothing to draw, the dump must not hold a FLASHER line with an empty
        // text either: an empty list leaves the object undrawn rather than blank.
        if (!row.drawn.empty())
            EXPECT_NE(dump.find(row.drawn), std::string::npos) << row.what << "\n" << dump;
        else
            EXPECT_EQ(dump.find(Line("FLASHER", nrtools::kDemoHudFlasherX, nrtools::kDemoHudFlasherY, nrtools::kDemoHudTextColour, "")), std::string::npos) << row.what << "\n" << dump;
    }
    // The second notice has used none of its time so far, so this one update spends its full
    // length, and reaching the exact end already counts as over.
    hud.Update(FEngHud::kNoticeSeconds);
    EXPECT_FALSE(hud.IsNoticeShowing());
    system.HideSceneOverlay();
    hud.Update(0.0f);
    EXPECT_EQ(dump.find("REPLAY"), std::string::npos);
    // While a scene hides the HUD nothing is drawn.
    const int drawn = hud.FramesDrawn();
    // The hidden HUD's frame count stands still under Update, then rises by exactly one on the
    // first update after the scene is removed.
    system.AddHudHidingScene();
    hud.Update(0.1f);
    EXPECT_EQ(hud.FramesDrawn(), drawn);
    system.RemoveHudHidingScene();
    hud.Update(0.1f);
    EXPECT_EQ(hud.FramesDrawn(), drawn + 1);
    system.Reset();
}

TEST_F(HudElements, PackagesAreHeldWhileTheHudLives)
{
    // Drops the packages pushed by SetUp, so that the HUD below finds none.
    cFEng::Get().Clear();
    {
        FEngHud missing(1, "HUD_SingleRace.fng", player.Get(), 0);
        EXPECT_EQ(missing.GetPackage(), nullptr) << "no package file: the HUD keeps its state and draws nothing";
        missing.Update(0.1f);
        EXPECT_EQ(missing.FramesDrawn(), 0);
        // With no package behind it the HUD holds no elements, although the same HUD name and type
        // does hold element 28 in the mirror test.
        EXPECT_FALSE(missing.HoldsElement(28));
    }
    ASSERT_TRUE(PushDemoPackage("HUD_Player2.fng"));
    {
        // The HUD pushes the package a second time. The pop below undoes only the test's push, and
        // the HUD's own is released when the block ends, so the final check has to stand after the
        // closing brace.
        FEngHud hud(4, "HUD_Player2.fng", player.Get(), 0);
        EXPECT_NE(hud.GetPackage(), nullptr);
        cFEng::Get().PopPackage("HUD_Player2.fng");
        EXPECT_TRUE(cFEng::Get().IsPackageLoaded("HUD_Player2.fng")) << "the HUD's own push holds it";
    }
    EXPECT_FALSE(cFEng::Get().IsPackageLoaded("HUD_Player2.fng"));
}

// Every ten seconds of the race the HUD says what it shows (once per ten seconds; none before the
// first ten).
TEST_F(HudElements, SaysItsSpeedGearPlaceAndLapEveryTenSecondsOfTheRace)
{
    DALLiveVehicle vehicle;
    // Progress 0.5 against 0.7 gives place 2 of 2. The lap count is left at its default, which
    // reads as lap 1 of 2.
    Racer me, ahead;
    me.vehicle = &vehicle;
    me.progress = 0.5f;
    ahead.progress = 0.7f;
    RaceStatus status;
    status.racers = {&ahead, &me};
    gameplay.status = &status;
    gameplay.vehicle = &vehicle;
    gameplay.laps = 2;
    car.speedometer = 20.0f; // 45 on the HUD
    // Built before any capture begins, so the line printed by the constructor isn't mixed with the
    // output compared below.
    FEngHud hud(1, "HUD_SingleRace.fng", player.Get(), 0);
    struct Step {
        float seconds;
        const char* said; // "" for nothing
    };
    // The ten-second step is the race time divided by ten and cut: 9.5 gives 0 and says nothing,
    // 10.2 gives 1 and speaks, 10.8 gives 1 again and is silent, 21.0 gives 2. The line names the
    // start of the step, 20 s, and not the actual 21.
    const Step steps[] = {{9.5f, ""},
                          {10.2f, "hud: at 10 s: speed 45, gear N, place 2 of 2, lap 1 of 2\n"},
                          {10.8f, ""},
                          {21.0f, "hud: at 20 s: speed 45, gear N, place 2 of 2, lap 1 of 2\n"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.seconds);
        // The race clock comes from the racer and not from adding up Update's steps, so a sixtieth
        // of a second per update is enough to cross ten-second marks.
        me.seconds = step.seconds;
        testing::internal::CaptureStdout();
        hud.Update(1.0f / 60.0f);
        // The whole output is compared, so a repeated or additional line fails the step as surely
        // as a missing one.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), step.said);
    }
    gameplay.status = nullptr;
    gameplay.vehicle = nullptr;
}
