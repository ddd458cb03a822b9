// HUD toggle and fade events: records in, the mission HUD state written and the HUD refreshed.
#include "SceneWorldFixture.h"

#include "game/core/string/bStringHash.h"
#include "game/engine/events/catalogue/HudToggleEvents.h"

#include <cstring>

using namespace sw;

namespace {

class HudToggleEvents : public SceneWorld {
protected:
    // Rows that name an object, a racer or a label call this first. Events name just "c1" or "c2";
    // the part after the slash belongs to the lookup key. The values are arbitrary but distinct,
    // so a check for 0xC1 or 0xC2 tells which name was resolved.
    void Objects()
    {
        mission.objects["c1/6"] = 0xC1;
        mission.objects["c2/6"] = 0xC2;
        mission.objects["boss/3"] = 0xC4A;
        // Registers the opponent's vehicle as the racer "boss". Rows that need a boss who has not
        // spawned remove this entry and keep the rest.
        ai.racers[UCrc32::HashString("boss")] = other->vehicle.get();
        frontEnd.strings[bStringHash("BOSS_NAME")] = "The Boss";
        // Label used for the player, when the record leaves the racer name empty.
        frontEnd.strings[0x393CA814] = "You";
    }
};

// The whole expected log for most rows: one refresh. The state that was written is checked
// separately by each row's last function.
const std::vector<std::string> kRefresh = {"IHud::Refresh(0)"};

} // namespace

TEST_F(HudToggleEvents, RecordsWriteTheMissionHudState)
{
    // The unused parameter is there so that the lambda fits the setup slot of a row.
    const auto objects = [this](EventSys::DynamicData&) { Objects(); };
    // Each row holds a label, a record builder, the expected calls, an optional setup and an
    // optional check of the state. Flags are normalised, not copied: the rear-view mirror row
    // sends -1 and expects 1. Rows whose expected log is empty also assert that no refresh takes
    // place.
    const std::vector<Row> rows = {
        {"timer on a constraint; its type widened with the sign",
         [] { return Record("EToggleHudTimer").Text("c1").I8(-2).I8(1).Build(); }, kRefresh, objects,
         [this] {
             EXPECT_EQ(hudState.timerTarget, 0xC1u);
             // The signed byte -2 becomes 0xFFFFFFFE when widened with its sign; widening it as
             // unsigned would give 0xFE.
             EXPECT_EQ(hudState.timerType, 0xFFFFFFFEu);
         }},
        {"flag set with an empty name clears the target",
         [] { return Record("EToggleHudTimer").Text("").I8(0).I8(1).Build(); }, kRefresh,
         [this](EventSys::DynamicData&) { hudState.timerTarget = 5; }, [this] { EXPECT_EQ(hudState.timerTarget, 0u); }},
        {"distance bar", [] { return Record("EToggleHudDistanceBar").Text("c2").I8(1).Build(); }, kRefresh, objects,
         [this] { EXPECT_EQ(hudState.distanceBarTarget, 0xC2u); }},
        {"distance bar off", [] { return Record("EToggleHudDistanceBar").Text("c2").I8(0).Build(); }, kRefresh,
         [this](EventSys::DynamicData& c) {
             // The name can be resolved here and the target starts at 9, so ending at 0 shows that
             // the off flag clears it, not a failed lookup.
             Objects();
             hudState.distanceBarTarget = 9;
             (void)c;
         },
         [this] { EXPECT_EQ(hudState.distanceBarTarget, 0u); }},
        {"cost display", [] { return Record("EToggleHudCostToStatePoints").Text("c1").I8(1).Build(); }, kRefresh,
         objects, [this] { EXPECT_EQ(hudState.statusTarget, 0xC1u); }},
        {"cost display outside a mission does nothing",
         [] { return Record("EToggleHudCostToStatePoints").Text("c1").I8(1).Build(); }, {},
         [this](EventSys::DynamicData&) { gameplay.mission = nullptr; }, [this] { EXPECT_EQ(hudState.statusTarget, 0u); }},
        {"flasher timer", [] { return Record("EToggleHudFlasherTimer").Text("c2").Text("Hurry").I8(3).I8(1).Build(); },
         kRefresh, objects,
         [this] {
             // The flasher timer writes the same field as the cost display above, so one replaces
             // the other.
             EXPECT_EQ(hudState.statusTarget, 0xC2u);
             EXPECT_STREQ(hudState.flasherTimerText, "Hurry");
             EXPECT_EQ(hudState.flasherTimerType, 3u);
         }},
        {"world damage", [] { return Record("EToggleHudWorldDamage").Text("c1").I8(1).Build(); }, kRefresh, objects,
         [this] { EXPECT_EQ(hudState.worldDamageDisplay, 0xC1u); }},
        {"damage bar, single name", [] { return Record("EToggleHudDamage").Text("").Text("c2").I8(1).Build(); },
         kRefresh, objects, [this] { EXPECT_EQ(hudState.damageTarget, 0xC2u); }},
        {"damage bar of a boss", [] { return Record("EToggleHudDamage").Text("boss").Text("c1").I8(1).Build(); },
         kRefresh, objects,
         [this] {
             // A first name that is not empty selects the boss fields, while the target itself
             // still comes from the second name, "c1". With an empty first name, as in the row
             // above, damageTarget is written instead.
             EXPECT_EQ(hudState.bossDamageTarget, 0xC1u);
             EXPECT_STREQ(hudState.bossLabel, "The Boss");
         }},
        {"boss not spawned: the bar goes off, the boss target stays",
         [] { return Record("EToggleHudDamage").Text("boss").Text("c1").I8(1).Build(); }, kRefresh,
         [this](EventSys::DynamicData&) {
             Objects();
             // The names and labels stay known and just the spawned racer is gone, which isolates
             // the case of a boss who is not there yet.
             ai.racers.clear();
             // Two different nonzero values let the check tell a cleared field from an untouched
             // one: 5 must become 0 and 6 must survive.
             hudState.damageTarget = 5;
             hudState.bossDamageTarget = 6;
         },
         [this] {
             EXPECT_EQ(hudState.damageTarget, 0u);
             EXPECT_EQ(hudState.bossDamageTarget, 6u);
         }},
        {"distance to a location from an opponent",
         [] { return Record("EToggleHudDistanceToLocation").Text("boss").Text("marker").I8(1).Build(); }, kRefresh,
         objects,
         [this] {
             const auto& d = hudState.distanceDisplay;
             EXPECT_TRUE(d.active);
             // The name "boss" leads to the opponent's vehicle, and the label comes from the
             // string table, not from the name in the record.
             EXPECT_EQ(d.vehicle, other->vehicle.get());
             EXPECT_EQ(d.location, 0x10Cu);
             EXPECT_STREQ(d.label, "The Boss");
             EXPECT_TRUE(d.show);
         }},
        {"distance to a location from the player",
         [] { return Record("EToggleHudDistanceToLocation").Text("").Text("marker").I8(0).Build(); }, kRefresh, objects,
         [this] {
             const auto& d = hudState.distanceDisplay;
             // The flag in this record is 0, yet the display is active: the flag governs show,
             // whereas active means that the location was found. The row below, with an unknown
             // marker, leaves active false.
             EXPECT_TRUE(d.active);
             // An empty racer name falls back to the player's own car.
             EXPECT_EQ(d.vehicle, car->vehicle.get());
             EXPECT_STREQ(d.label, "You");
             EXPECT_FALSE(d.show);
         }},
        {"distance to an unknown marker only refreshes",
         [] { return Record("EToggleHudDistanceToLocation").Text("boss").Text("nowhere").I8(1).Build(); }, kRefresh,
         objects, [this] { EXPECT_FALSE(hudState.distanceDisplay.active); }},
        {"opponent icon, no refresh", [] { return Record("EToggleHudOpponentIcon").Text("boss").I8(1).Build(); }, {},
         objects, [this] { EXPECT_EQ(hudState.opponentIconId, other->Handle()); }},
        {"opponent icon cleared, no refresh", [] { return Record("EToggleHudOpponentIcon").Text("boss").I8(0).Build(); },
         {}, [this](EventSys::DynamicData&) {
             Objects();
             // Starts from a nonzero id so that clearing is visible. "boss" could be resolved
             // here, so the 0 comes from the flag.
             hudState.opponentIconId = 77;
         },
         [this] { EXPECT_EQ(hudState.opponentIconId, 0u); }},
        {"pursuit bar", [] { return Record("EToggleHudPursuitBar").I8(1).Build(); }, kRefresh, nullptr,
         [this] { EXPECT_EQ(hudState.pursuitBarVisible, 1); }},
        {"rear-view mirror", [] { return Record("EToggleHudRVM").I8(-1).Build(); }, kRefresh, nullptr,
         [this] { EXPECT_EQ(hudState.rvmVisible, 1); }},
        {"minimap outside a mission does nothing", [] { return Record("EToggleHudMinimap").I8(1).Build(); }, {},
         [this](EventSys::DynamicData&) { gameplay.mission = nullptr; }, [this] { EXPECT_EQ(hudState.minimapVisible, 0); }},
        {"minimap", [] { return Record("EToggleHudMinimap").I8(1).Build(); }, kRefresh, nullptr,
         [this] { EXPECT_EQ(hudState.minimapVisible, 1); }},
        {"toggle without a HUD does nothing", [] { return Record("EToggleHudPursuitBar").I8(1).Build(); }, {},
         [this](EventSys::DynamicData&) { player->player.hud = nullptr; },
         [this] { EXPECT_EQ(hudState.pursuitBarVisible, 0); }},
        {"toggle without the mission HUD state does nothing", [] { return Record("EToggleHudPursuitBar").I8(1).Build(); },
         {}, [this](EventSys::DynamicData&) { hudSystem.state = nullptr; }},
        {"fade to black on", [] { return Record("EHudFadeToBlackOn").I32(3).Build(); }, {"IFadeToBlack::FadeIn"}},
        {"fade to black off", [] { return Record("EHudFadeToBlackOff").I32(3).Build(); }, {"IFadeToBlack::FadeOut"}},
    };
    RUN_ROWS(rows);
}

// Pins down what sharing the field means when both displays are used in turn: the last writer
// wins, and switching one off also clears a target set by the other.
TEST_F(HudToggleEvents, CostDisplayAndFlasherTimerShareOneTarget)
{
    Objects();
    Fire(Record("EToggleHudFlasherTimer").Text("c2").Text("Hurry").I8(0).I8(1).Build());
    EXPECT_EQ(hudState.statusTarget, 0xC2u);
    Fire(Record("EToggleHudCostToStatePoints").Text("c1").I8(1).Build());
    EXPECT_EQ(hudState.statusTarget, 0xC1u);
    // The field holds 0xC1 from the cost display at this point, while this record names "c2". It
    // is cleared all the same, so no check is made of who set it.
    Fire(Record("EToggleHudFlasherTimer").Text("c2").Text("").I8(0).I8(0).Build());
    EXPECT_EQ(hudState.statusTarget, 0u);
}

TEST_F(HudToggleEvents, LabelsAreBoundedAndTerminated)
{
    Objects();
    const std::string longText(500, 'z');
    Fire(Record("EToggleHudFlasherTimer").Text("c2").Text(longText.c_str()).I8(0).I8(1).Build());
    // The length comes out as one less than the label size, so the text fills the field and the
    // last byte is kept for the terminator.
    EXPECT_EQ(std::strlen(hudState.flasherTimerText), size_t(MissionHudState::kLabelSize - 1));
}
