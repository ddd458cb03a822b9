// Speed traps over written records: loading from "speedtraps", the km/h threshold, measuring,
// the queries, the icons of their triggers, the state block, the gameplay seam, and the flasher the
// script function shows for a measured speed.
#include "tests/game/gameplay/GTriggerTestSupport.h"

#include "game/core/string/bStringHash.h"
#include "game/data/public/IData.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IHud.h"
#include "game/gameplay/Gameplay.h"
#include "game/gameplay/manager/GSpeedTraps.h"
#include "game/script/ScriptNatives.h"

#include <gtest/gtest.h>

using namespace gttest;

namespace {

constexpr float kSpeedTrapKmh100 = 100.0f;

// Boots a manager over hand-written records and keeps a pointer to its speed traps. The walk gives
// st/a index 0, st/c index 1 and st/b index 2, and the tests address the records by these numbers.
class GSpeedTrapTest : public GtFixture {
protected:
    void SetUp() override
    {
        GtFixture::SetUp();
        std::vector<nrtools::GameplayRecord> r;
        nrtools::GameplayRecord root;
        root.name = "0x49511906"; // "speedtraps"
        root.children = {"st/a", "st/group", "st/plain", "st/b"};
        r.push_back(root);
        nrtools::GameplayRecord group;
        group.name = "st/group";
        group.children = {"st/c", "st/a"}; // st/a is found once
        r.push_back(group);
        // Writes one speed-trap record. The km/h figure, the group and the value go into three
        // hashed attributes, which the first test reads back as threshold, group and value.
        auto trap = [&](const char* name, float kmh, int32_t groupValue, int32_t value) {
            nrtools::GameplayRecord t = GtTriggerRecord(name, "0xB05871D3");
            t.floats.push_back({"Radius", 4.0f});
            t.bools.push_back({"0x1BB16F14", true});
            t.floats.push_back({"0xC3710777", kmh});
            t.ints.push_back({"0x6CE23062", groupValue});
            t.ints.push_back({"0x52DC742C", value});
            r.push_back(t);
        };
        trap("st/a", kSpeedTrapKmh100, 2, 11);
        trap("st/b", 120.0f, 0, 12);
        trap("st/c", 80.0f, 2, 13);
        // Sits in the root's list but has the plain trigger type, so it yields no record; the last
        // test uses it as a trigger without a speed trap.
        r.push_back(GtTriggerRecord("st/plain", "trigger"));
        ASSERT_TRUE(Boot(r)) << Attrib::GetLastVaultError();
        traps = &GManager::Get()->GetSpeedTraps();
    }
    GSpeedTraps* traps = nullptr;
};

TEST_F(GSpeedTrapTest, RecordsAreReadInWalkOrderWithTheThresholdInMetresPerSecond)
{
    // Depth first from "speedtraps": st/a, then st/c inside st/group (st/a once), then st/b;
    // st/plain is no speed trap.
    ASSERT_EQ(traps->GetCount(), 3u);
    EXPECT_EQ(traps->At(0)->key, gbtest::Key("st/a"));
    EXPECT_EQ(traps->At(1)->key, gbtest::Key("st/c"));
    EXPECT_EQ(traps->At(2)->key, gbtest::Key("st/b"));
    const SpeedTrap& a = *traps->At(0);
    EXPECT_EQ(a.flags, 0);
    EXPECT_EQ(a.group, 2);
    EXPECT_EQ(a.value, 11u);
    EXPECT_EQ(a.measured, 0.0f);
    // 100 x 0.27778 in double precision, rounded to single: about 27.778, not 100 / 3.6.
    EXPECT_EQ(a.threshold, float(100.0 * 0.2777799963951111));
    EXPECT_NEAR(a.threshold, 27.778f, 1e-4f);
    // The two factors can be told apart: 100 / 3.6 is about 27.7778, some 0.0002 below 27.778,
    // which is also more than the tolerance of the check above.
    EXPECT_NE(a.threshold, float(100.0 / 3.6));
}

TEST_F(GSpeedTrapTest, OnlyAnEnabledArmedTrapTakesAMeasurementAndItsIconFollows)
{
    GTrigger* trigger = MakeTrigger("st/a");
    ASSERT_NE(trigger->GetIcon(), nullptr);
    SpeedTrap& a = *traps->At(0);
    // Each row gives the flags before a measurement, whether it is taken, and the flags after it.
    // Only the last row is taken: kArmed gives way to kPassed while kEnabled stays.
    struct Case {
        const char* name;
        uint16_t flags;
        bool taken;
        uint16_t after;
    } cases[] = {
        {"enabled, not armed", SpeedTrap::kEnabled, false, SpeedTrap::kEnabled},
        {"armed, not enabled", SpeedTrap::kArmed, false, SpeedTrap::kArmed},
        {"enabled and armed", SpeedTrap::kEnabled | SpeedTrap::kArmed, true, SpeedTrap::kEnabled | SpeedTrap::kPassed},
    };
    for (const Case& c : cases) {
        a.flags = c.flags;
        a.measured = 0.0f;
        // The flags were written straight into the record, so the icon has to be refreshed before
        // it can be compared with them.
        GManager::Get()->RefreshSpeedTrapIcons();
        // Visibility follows kArmed alone: the row that is armed but not enabled expects both bits
        // (3) although it refuses the measurement.
        EXPECT_EQ(trigger->GetIcon()->flags & IconMarker::kVisibleBits, (c.flags & SpeedTrap::kArmed) ? 3 : 0) << c.name;
        EXPECT_EQ(a.Measure(33.0f), c.taken) << c.name;
        EXPECT_EQ(a.flags, c.after) << c.name;
        EXPECT_EQ(a.measured, c.taken ? 33.0f : 0.0f) << c.name;
        // Nothing refreshes the icons between Measure and this check, so the measurement itself
        // has to hide the icon.
        if (c.taken) {
            EXPECT_EQ(trigger->GetIcon()->flags & IconMarker::kVisibleBits, 0) << "a passed trap hides its icon";
        }
    }
    // The reload returns every record to its collection's values.
    GManager::Get()->Reset();
    // The last row left kEnabled | kPassed and 33 in the record, so the zeros come from the reset.
    // The reference a is still in use, so the reset has to refill the records in place.
    EXPECT_EQ(a.flags, 0);
    EXPECT_EQ(a.measured, 0.0f);
    EXPECT_NEAR(a.threshold, 27.778f, 1e-4f);
}

TEST_F(GSpeedTrapTest, FindWalksOnFromAfterWithArmedAndGroupFilters)
{
    // The arguments of the search are the record to start after, whether only armed records count,
    // and the group. Group 0 accepts any group: the armed search from the start finds st/c, which
    // is in group 2.
    GManager& m = *GManager::Get();
    // st/a (group 2), st/c (group 2, armed), st/b (group 0, armed).
    traps->At(1)->flags = SpeedTrap::kEnabled | SpeedTrap::kArmed;
    traps->At(2)->flags = SpeedTrap::kEnabled | SpeedTrap::kArmed;
    EXPECT_EQ(m.FindSpeedTrap(nullptr, false, 0), traps->At(0));
    EXPECT_EQ(m.FindSpeedTrap(nullptr, true, 0), traps->At(1));
    EXPECT_EQ(m.FindSpeedTrap(traps->At(0), false, 0), traps->At(1));
    EXPECT_EQ(m.FindSpeedTrap(traps->At(1), true, 0), traps->At(2));
    EXPECT_EQ(m.FindSpeedTrap(traps->At(0), false, 2), traps->At(1));
    // The only record after st/c is st/b, which is armed but in group 0, so the group filter
    // rejects it and the search ends without wrapping round.
    EXPECT_EQ(m.FindSpeedTrap(traps->At(1), true, 2), nullptr);
    EXPECT_EQ(m.FindSpeedTrap(traps->At(2), false, 0), nullptr);
    SpeedTrap stranger;
    EXPECT_EQ(m.FindSpeedTrap(&stranger, false, 0), nullptr) << "a record of no array finds nothing";
}

TEST_F(GSpeedTrapTest, TheStateBlockCarriesTheRecordsByKey)
{
    GManager& m = *GManager::Get();
    traps->At(0)->flags = SpeedTrap::kEnabled | SpeedTrap::kPassed; // st/a
    traps->At(0)->measured = 41.5f;
    traps->At(2)->flags = SpeedTrap::kEnabled | SpeedTrap::kArmed; // st/b
    std::vector<uint8_t> block(8192);
    ASSERT_TRUE(m.SaveState(block.data(), uint32_t(block.size())));
    EXPECT_EQ(block[40], 3) << "the speed-trap count";
    m.Reset();
    EXPECT_EQ(traps->At(0)->flags, 0);
    ASSERT_TRUE(m.RestoreState(block.data(), uint32_t(block.size())));
    EXPECT_EQ(traps->At(0)->flags, SpeedTrap::kEnabled | SpeedTrap::kPassed);
    EXPECT_EQ(traps->At(0)->measured, 41.5f);
    EXPECT_EQ(traps->At(2)->flags, SpeedTrap::kEnabled | SpeedTrap::kArmed);
    EXPECT_EQ(traps->At(1)->flags, 0);

    // The saved form: 20 bytes {u16 flags, u16 group, key, value, threshold, measured}.
    uint8_t saved[20];
    // In this layout the key starts at byte 4, the value at 8, the threshold at 12 and the
    // measured speed at 16.
    traps->At(0)->Save(saved);
    EXPECT_EQ(saved[0], SpeedTrap::kEnabled | SpeedTrap::kPassed);
    EXPECT_EQ(saved[2], 2);
    uint32_t key;
    std::memcpy(&key, saved + 4, 4);
    EXPECT_EQ(key, gbtest::Key("st/a"));
    const SpeedTrap back = SpeedTrap::Load(saved);
    EXPECT_EQ(back.measured, 41.5f);
    EXPECT_EQ(back.threshold, traps->At(0)->threshold);

    // A block with more records than are loaded is refused and changes nothing.
    traps->SetKeys({gbtest::Key("st/a")});
    // Differs from the kEnabled | kPassed saved for st/a, so a partial restore would show.
    traps->At(0)->flags = SpeedTrap::kEnabled;
    EXPECT_FALSE(m.RestoreState(block.data(), uint32_t(block.size())));
    EXPECT_EQ(traps->At(0)->flags, SpeedTrap::kEnabled);
    // A saved record of a key no longer loaded is skipped.
    traps->SetKeys({gbtest::Key("st/b"), gbtest::Key("st/c"), gbtest::Key("st/plain")});
    ASSERT_TRUE(m.RestoreState(block.data(), uint32_t(block.size())));
    // Records are matched by key, not by position: st/b was saved third, is now first, and gets
    // its saved flags at index 0.
    EXPECT_EQ(traps->At(0)->flags, SpeedTrap::kEnabled | SpeedTrap::kArmed);
    EXPECT_EQ(traps->At(1)->flags, 0);
}

// The gameplay seam with a game status in an event, and the neighbours the flasher asks.
struct StGameStatus : IGameStatus {
    int GetEventMode() override { return eventMode; }
    // With 1 an event is under way and IsActiveSpeedTrap answers false; 0 lets the trap's own
    // state decide.
    int eventMode = 1;
};
struct StGameplay : Gameplay {
    IGameStatus* GameStatus() override { return &status; }
    GRuntimeInstance* FindRuntimeInstance(uint32_t key) override { return GRuntimeInstance::FindTrigger(key); }
    StGameStatus status;
};
// Answers one setting, id 5048, with 1 for metric units and 0 for imperial. Any other id fails and
// leaves the output untouched.
struct StData : IData {
    bool GetInt(int32_t id, int32_t* value) override
    {
        if (id != 5048)
            return false;
        *value = metric ? 1 : 0;
        return true;
    }
    bool metric = true;
};
// The unit's name under the award text key the script function asks; no other string.
struct StFrontEnd : IFrontEnd {
    const char* GetString(uint32_t key) override { return key == 0x881F8EFAu ? unit : nullptr; }
    const char* unit = "KM/H";
};
// Takes the place of the HUD's flasher and records what it is asked to show. The text is copied,
// so the list does not depend on the caller's buffer after the call.
struct StFlasher final : IGenericMessage {
    explicit StFlasher(UCOM::Object* o) : IGenericMessage(o) {}
    bool Show(const char* text, uint32_t, uint32_t icon, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
              uint32_t) override
    {
        shown.push_back(text);
        icons.push_back(icon);
        return true;
    }
    void HideLooping(uint32_t, uint32_t) override {}
    std::vector<std::string> shown;
    std::vector<uint32_t> icons;
};
struct StPlayer final : simtest::QuietPlayer {
    explicit StPlayer(UCOM::Object* o) : simtest::QuietPlayer(o) {}
    // Hands out the object the flasher was built on, which links the car's player to StFlasher.
    UCOM::Object* GetHud() override { return hud; }
    UCOM::Object* hud = nullptr;
};
struct StCar final : simtest::RegisteredSimable {
    explicit StCar(UCOM::Object* o) : simtest::RegisteredSimable(o) {}
    IPlayer* GetPlayer() override { return player; }
    IPlayer* player = nullptr;
};

TEST_F(GSpeedTrapTest, A120KmhTrapShows120MetricAnd75ImperialAndMeasuresTheArmedRecord)
{
    StGameplay gameplay;
    IGameplay* previous = Seam<IGameplay>::Install(&gameplay);
    StData data;
    IData* previousData = Seam<IData>::Install(&data);
    StFrontEnd frontEnd;
    IFrontEnd* previousFrontEnd = Seam<IFrontEnd>::Install(&frontEnd);
    UCOM::Object hudObject{2}, playerObject{2}, carObject{2};
    StFlasher flasher(&hudObject);
    StPlayer player(&playerObject);
    player.hud = &hudObject;
    StCar car(&carObject);
    car.player = &player;
    PlayerList::Add(PLAYER_ALL, &player);
    PlayerList::Add(PLAYER_LOCAL, &player);

    GTrigger* entry = MakeTrigger("st/b");
    GTrigger* caller = MakeTrigger("st/plain");
    SpeedTrap& b = *traps->At(2);
    b.flags = SpeedTrap::kEnabled | SpeedTrap::kArmed;
    gameplay.status.eventMode = 0;
    EXPECT_TRUE(GameCore::Lua::Natives::IsActiveSpeedTrap(entry)) << "an armed record has the trigger's key";
    EXPECT_FALSE(GameCore::Lua::Natives::IsActiveSpeedTrap(caller)) << "no record";
    gameplay.status.eventMode = 1;
    EXPECT_FALSE(GameCore::Lua::Natives::IsActiveSpeedTrap(entry)) << "not during an event";

    // The event mode is still 1 here and the trap is measured all the same, so this call does not
    // depend on the answer of IsActiveSpeedTrap.
    GameCore::Lua::Natives::NotifySpeedTrapTriggered(caller, entry, &car, 120.0f);
    Drain();
    EXPECT_TRUE(b.IsPassed());
    // The speed is passed in km/h and kept in metres per second: 120 x 0.27778 is about 33.33.
    EXPECT_NEAR(b.measured, 120.0f * 0.27778f, 1e-4f);
    EXPECT_EQ(entry->GetIcon()->flags & IconMarker::kVisibleBits, 0);
    data.metric = false;
    frontEnd.unit = "MPH";
    // The same 120 km/h is now shown in miles per hour: 120 x 0.6214 is about 74.6, shown as 75.
    // The trap is already passed, yet the flasher appears again.
    GameCore::Lua::Natives::NotifySpeedTrapTriggered(caller, entry, &car, 120.0f);
    Drain();
    EXPECT_EQ(flasher.shown, (std::vector<std::string>{"120 KM/H", "75 MPH"}));
    ASSERT_EQ(flasher.icons.size(), 2u);
    EXPECT_EQ(flasher.icons[0], bStringHash("SPEEDTRAP_FLASHER_ICON"));
    EXPECT_EQ(b.measured, 120.0f * 0.27778f) << "a passed trap keeps its first measurement";

    // The player is a local, so it leaves the lists before it goes out of scope; the seams then
    // get back what they held before this test.
    PlayerList::RemoveEverywhere(&player);
    Seam<IFrontEnd>::Install(previousFrontEnd);
    Seam<IData>::Install(previousData);
    Seam<IGameplay>::Install(previous);
}

} // namespace
