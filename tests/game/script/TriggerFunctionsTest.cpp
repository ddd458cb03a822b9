// Trigger, marker and activity functions called from scripts: the gameplay manager's flags and
// markers, the roaming warp marker, an activity's end reported to the gameplay port, milestone
// tracking, against recording gameplay singletons.
#include "GameApiTestSupport.h"

#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/frontend/public/IHud.h"
#include "game/script/LuaMarshal.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"

#include <cstring>

namespace {

using namespace gameapitest;
using Lines = std::vector<std::string>;

using Triggers = GameApiTest;

// Each row sets at most one flag, so a function that reads a neighbour's flag fails: if the menu
// gates answered from the events flag, the second row would give g = true. The row with no flag
// set catches an answer that is constantly true.
TEST_F(Triggers, ManagerFlagsAnswerEachFromItsOwnFlag)
{
    struct Case {
        bool events, gates, safehouse;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}};
    for (const Case& c : cases) {
        gameplay.allowEvents = c.events, gameplay.allowGates = c.gates, gameplay.allowSafehouse = c.safehouse;
        Run("e, g, s = Game.AllowEngageEvents(), Game.AllowMenuGates(), Game.AllowEngageSafehouse()");
        for (auto [name, expected] : {std::pair{"e", c.events}, std::pair{"g", c.gates}, std::pair{"s", c.safehouse}}) {
            lua_getglobal(L, name);
            EXPECT_EQ(lua_toboolean(L, -1) != 0, expected) << name;
            lua_pop(L, 1);
        }
    }
}

TEST_F(Triggers, MarkersAreStoredByKeyAndNeedAnInstance)
{
    RecInstance marker(0x77);
    SetInstance("marker", &marker);
    // The two nil calls must leave no line in the log. The milestone reset comes last, so its line
    // also shows that the script ran on past them.
    Run("Game.SetFreeRoamStartMarker(marker) Game.WarpToMarkerWhenRoaming(marker)"
        " Game.SetFreeRoamStartMarker(nil) Game.WarpToMarkerWhenRoaming(nil) Game.ResetMilestoneTrackingInfo()");
    EXPECT_EQ(log.lines, (Lines{"manager.SetFreeRoamStartMarker(00000077)", "game.SetRoamingWarpMarker(00000077)",
                                "manager.ResetMilestoneTracking"}));
    log.lines.clear();
    // With the same valid marker as before, only the missing game can explain the empty log.
    gameplay.gameExists = false;
    Run("Game.WarpToMarkerWhenRoaming(marker)");
    EXPECT_TRUE(log.lines.empty()) << "no game status";
}

TEST_F(Triggers, ActivityFinishedIsQueuedToTheGameplayPortWithTheActivitysKey)
{
    // The handler's lambda captures nothing and gets a null context, so it can reach only a
    // static. A static outlives the test, hence the clear before use when tests are repeated in
    // one process.
    static std::vector<uint32_t> senders;
    senders.clear();
    Pellian::Handler h = Pellian::Handler::ForFunction(
        [](const Pellian::Message& m, void*) {
            Messages::MNotifyFinished copy;
            // The size is checked before the copy, because the memcpy reads a whole
            // MNotifyFinished from a message known only by its base type. A failed ASSERT leaves
            // the lambda, not the test.
            ASSERT_EQ(m.size, sizeof copy);
            std::memcpy(static_cast<void*>(&copy), &m, sizeof copy);
            senders.push_back(copy.fSender);
        },
        nullptr, Messages::MNotifyFinished::kType);
    uint32_t id = Pellian::Handler::Register(h, PostOffice::kGameplayPort);
    RecInstance activity(0xAC7);
    SetInstance("activity", &activity);
    Run("Game.NotifyActivityFinsihed(activity) Game.NotifyActivityFinsihed(nil)");
    EXPECT_TRUE(senders.empty()) << "queued, not sent at once";
    // The pump delivers what the script queued. One key in the result, from two calls, shows that
    // the nil activity queued nothing.
    EventSystem::Drain();
    EXPECT_EQ(senders, (std::vector<uint32_t>{0xAC7}));
    // Without this the handler would stay registered on the port and receive messages from later
    // tests.
    Pellian::Handler::Unregister(&id);
}

} // namespace

namespace {

using namespace gameapitest;

// The first local player's HUD with its menu zones.
struct MenuZones : IMenuZoneTrigger {
    // The parameter hides the member of the same name, so `log(log)` binds the member to the
    // caller's Log, which must outlive this object.
    MenuZones(UCOM::Object* owner, Log& log) : IMenuZoneTrigger(owner), log(log) {}
    void EnterZone(const char* a, const char* b) override { log("zones.EnterZone(%s,%s)", a, b); }
    void ExitZone() override { log("zones.ExitZone"); }
    bool IsEngageZone() const override { return engage; }
    Log& log;
    // Set by a test to choose what IsEngageZone answers.
    bool engage = false;
};

class OpenWorld : public RaceWorld {
protected:
    void SetUp() override
    {
        RaceWorld::SetUp();
        // The instances are built as members without a log; from here on, their calls land in the
        // same list as those of the other recorders, which lets a test check the order across
        // objects.
        for (RecInstance* i : {&place, &trigger, &character, &scene, &marker, &activity})
            i->log = &log;
        trigger.type = 4;
        character.type = 3;
        scene.type = 0;
        SetInstance("place", &place);
        SetInstance("trigger", &trigger);
        SetInstance("character", &character);
        SetInstance("scene", &scene);
        SetInstance("marker", &marker);
        SetInstance("activity", &activity);
        // The lookup is by key and kind together, and the 4 matches the type given to the trigger
        // above.
        gameplay.instancesOfKind[{trigger.key, 4}] = &trigger;
    }
    // Kept out of SetUp so that a test can first check what happens without a HUD, then call this
    // and run the same script again.
    void WithZones()
    {
        local.player.hud = &hudObject;
        zones = std::make_unique<MenuZones>(&hudObject, log);
    }
    RecInstance place{0x91AC, {1, 2, 3}, {0, 0, 1}};
    RecInstance trigger{0x7816, {5, 0, 5}, {1, 0, 0}};
    RecInstance character{0xC4A2};
    RecInstance scene{0x5CE};
    RecInstance marker{0x3A7, {7, 8, 9}, {0, 1, 0}};
    RecInstance activity{0xAC7};
    UCOM::Object hudObject{2};
    // Declared after hudObject, so the zones are destroyed before their owner.
    std::unique_ptr<MenuZones> zones;
};

TEST_F(OpenWorld, ActivitiesRestartOnRunAndStopOnSuspend)
{
    RecParameters event;
    event.log = &log;
    Run("Activity.Run(activity)");
    EXPECT_EQ(Take(), (Lines{"00000AC7.StopActivity", "00000AC7.ResetScriptTable", "00000AC7.StartActivity(0)"}));
    // Registered under the activity's key, 0xAC7. The second run is then the same restart with
    // PrepareForStart ahead of it, and the last StopActivity comes from Suspend.
    gameplay.eventsByInstance[0xAC7] = &event;
    Run("Activity.Run(activity) Activity.Suspend(activity) Activity.Run(nil) Activity.Suspend(nil)");
    EXPECT_EQ(Take(), (Lines{"parameters.PrepareForStart", "00000AC7.StopActivity", "00000AC7.ResetScriptTable",
                             "00000AC7.StartActivity(0)", "00000AC7.StopActivity"}));
}

TEST_F(OpenWorld, EngagableTriggersPostTheirEventsKey)
{
    RecParameters event;
    event.eventKey = 0xE7;
    Run("Game.EnterEngagableTrigger(trigger)");
    EXPECT_EQ(Take(), Lines{}) << "no target event";
    // The trigger names its target by key and the parameters are found under that key, so both
    // links are needed: 0xC011 is set here, but nothing is registered for it until the next step.
    trigger.ints[0x277566F3] = 0xC011;
    Run("Game.EnterEngagableTrigger(trigger)");
    EXPECT_EQ(Take(), Lines{}) << "the target event has no parameters";
    gameplay.eventsByInstance[0xC011] = &event;
    // `place` has no target event, so the pair of calls posts a single event.
    Run("Game.EnterEngagableTrigger(trigger) Game.EnterEngagableTrigger(place)");
    EXPECT_EQ(Take(), (Lines{"event:EEnterEngagableTrigger"}));
}

TEST_F(OpenWorld, GateZonesGoToTheHudsMenuZones)
{
    Run("Game.EnterGateZone(trigger, 'a', 'b') Game.ExitGateZone(trigger, 'a', 'b') Game.ExitEngagableTrigger(trigger)");
    EXPECT_EQ(Take(), Lines{}) << "no HUD";
    WithZones();
    // Entering passes the script's two strings on, while both exit functions work with nil
    // arguments and end in the same ExitZone.
    Run("Game.EnterGateZone(trigger, 'GATE', 'SHOP') Game.ExitGateZone(nil, nil, nil) Game.ExitEngagableTrigger(nil)");
    EXPECT_EQ(Take(), (Lines{"zones.EnterZone(GATE,SHOP)", "zones.ExitZone", "zones.ExitZone"}));
}

// The chosen event is set in each case; the other two steps depend on the state. With an icon
// record, the selected event is set when there is no HUD or the zone is an engage zone, and the
// trigger event is posted when there are menu zones. The last case meets both conditions and so
// gives three lines.
TEST_F(OpenWorld, ZoneMenuActionChoosesTheZoneEvent)
{
    trigger.texts[0x2241F4CD] = "1.4.2";
    trigger.icon[0] = 8;
    Run("Game.DoZoneMenuAction(trigger)");
    EXPECT_EQ(Take(), (Lines{"manager.SetChosenZoneEvent(1.4.2)"})) << "no icon record";
    trigger.hasIcon = true;
    Run("Game.DoZoneMenuAction(trigger)");
    EXPECT_EQ(Take(), (Lines{"manager.SetChosenZoneEvent(1.4.2)", "manager.SetSelectedEngagableEvent(1.4.2)"}));
    WithZones();
    Run("Game.DoZoneMenuAction(trigger)");
    EXPECT_EQ(Take(), (Lines{"manager.SetChosenZoneEvent(1.4.2)", "event:ESelectEngagableTrigger"}));
    zones->engage = true;
    Run("Game.DoZoneMenuAction(trigger)");
    EXPECT_EQ(Take(), (Lines{"manager.SetChosenZoneEvent(1.4.2)", "manager.SetSelectedEngagableEvent(1.4.2)",
                             "event:ESelectEngagableTrigger"}));
}

TEST_F(OpenWorld, TriggerStateAndIcons)
{
    Run("Game.ShowTriggerIcon(trigger) Game.ResetTrigger(trigger) Game.EnableTrigger(trigger, false)"
        " Game.EnableTrigger(place, true)");
    EXPECT_EQ(Take(), (Lines{"00007816.ResetActivation", "00007816.SetTriggerEnabled(0)"}));
    EXPECT_EQ(trigger.icon[1], 0) << "no icon record: nothing changes";
    trigger.hasIcon = true;
    // A bit that is already set shows that the icon functions touch only their own: showing adds
    // 0x03 to 0x40, giving 0x43, and hiding takes just those two away.
    trigger.icon[1] = 0x40;
    Run("Game.ShowTriggerIcon(trigger)");
    EXPECT_EQ(trigger.icon[1], 0x43);
    Run("Game.HideTriggerIcon(trigger)");
    EXPECT_EQ(trigger.icon[1], 0x40);

    // The first two rows pass with their flag and an active gate. The third has an active gate but
    // another flag, and the fourth has no active gate.
    struct Case {
        uint32_t flags;
        bool active;
        bool result;
    } cases[] = {{0x2000, true, true}, {0x8000, true, true}, {0x100, true, false}, {0x4000, false, false}};
    for (const Case& c : cases) {
        trigger.triggerFlags = c.flags;
        // The gate counts as the trigger's own when it points at the same icon record.
        gameplay.activeGate = c.active ? trigger.icon : nullptr;
        EXPECT_EQ(Bool("Game.IsActiveMenuGate(trigger)"), c.result) << std::hex << c.flags;
    }
    EXPECT_FALSE(Bool("Game.IsActiveMenuGate(nil)"));
}

TEST_F(OpenWorld, CharactersSpawnAtPlacesInMetresPerSecond)
{
    Run("Game.SpawnCharacter(character, place, marker, 60)");
    // 60 miles per hour times 0.44704 is 26.82 metres per second. Position and direction of the
    // place come before the speed, those of the marker after it.
    EXPECT_EQ(Take(), (Lines{"0000C4A2.SpawnCharacter((1,2,3),(0,0,1),26.82,(7,8,9),(0,1,0))"}));
    // A null character, a spawn instance without a place or no destination spawns nothing.
    Run("Game.SpawnCharacter(character, scene, marker, 60) Game.SpawnCharacter(nil, place, marker, 60)");
    Run("Game.SpawnCharacter(character, place, nil, 60) Game.SpawnCharacter(character, nil, marker, 60)");
    Run("Game.UnspawnCharacter(character) Game.UnspawnCharacter(nil)");
    // This one list also covers the four refused spawns above, none of which may leave a line.
    EXPECT_EQ(Take(), (Lines{"0000C4A2.UnspawnCharacter"}));
}

TEST_F(OpenWorld, WarpPlacesThePlayerAfterTheDestinationLoads)
{
    neighbours.renderWorld.loadingFrames = 0;
    Run("Game.WarpPlayerToMarker(marker)");
    EXPECT_EQ(neighbours.renderWorld.loadingAsked, 1) << "already streamed in: no blocking frames";
    EXPECT_EQ(Take(), (Lines{"streamer.ClearMemoryBorrower", "player.PlaceOnGround((7,8,9),(0,1,0),1)"}));
    neighbours.renderWorld.loadingFrames = 2;
    // The counter adds up over calls, so it is cleared to count this warp alone. Two answers of
    // still loading and one of done make three; the nil marker does not ask at all.
    neighbours.renderWorld.loadingAsked = 0;
    Run("Game.WarpPlayerToTrigger(trigger) Game.WarpPlayerToMarker(nil)");
    EXPECT_EQ(neighbours.renderWorld.loadingAsked, 3) << "still loading twice: a blocking frame between";
    EXPECT_EQ(Take(), (Lines{"streamer.ClearMemoryBorrower", "player.PlaceOnGround((5,0,5),(1,0,0),1)"}));
}

TEST_F(OpenWorld, SpawnIconsRefreshesIconsOutsideScenes)
{
    Run("Game.SpawnIcons()");
    EXPECT_EQ(Take(), (Lines{"manager.RefreshWorldIcons", "manager.RefreshWorldModels(10)"}));
}

TEST_F(OpenWorld, SceneMarkerFollowsTheLocalHumansSlot)
{
    RecInstance first(0xF1), second(0xF2);
    // The scene lists keys and the gameplay object resolves them to instances, so both have to be
    // filled in.
    gameplay.markers = {{0xF1, &first}, {0xF2, &second}};
    scene.keyLists[0xFCA0555F] = {0xF1, 0xF2};
    RecEvent event;
    event.slot = 1;
    gameplay.event = &event;
    // Gives the key of the returned marker, or 0 when the script got no instance back.
    auto markerKey = [&](const char* call) {
        Run(std::string("m = ") + call);
        lua_getglobal(L, "m");
        GRuntimeInstance* i = ToRuntimeInstance(L, -1);
        lua_pop(L, 1);
        return i != nullptr ? i->GetKey() : 0u;
    };
    EXPECT_EQ(markerKey("NIS.GetMarker(scene, marker)"), 0x3A7u) << "marker mode not 3: the second argument";
    scene.ints[0x6A8B0E4F] = 3;
    EXPECT_EQ(markerKey("NIS.GetMarker(scene, marker)"), 0u) << "no local human opponent";
    // The event's slot is 1. A human in slot 2 gets the first marker of the list and a human in
    // slot 1 the second, so the slot number is not an index into the list.
    gameplay.humanSlot = 2;
    EXPECT_EQ(markerKey("NIS.GetMarker(scene, marker)"), 0xF1u);
    gameplay.humanSlot = 1;
    EXPECT_EQ(markerKey("NIS.GetMarker(scene, marker)"), 0xF2u);
}

} // namespace
