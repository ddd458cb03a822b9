// Gameplay triggers and the race database: an event trigger's icon by the event's kind, and the
// posts of finish lines while an event is current.
#include "tests/game/gameplay/GTriggerTestSupport.h"

#include "demo/DemoRaces.h"
#include "game/core/string/bStringHash.h"
#include "game/gameplay/race/GRaceCustom.h"
#include "game/gameplay/race/GRaceDatabase.h"

#include <gtest/gtest.h>

using namespace gttest;

namespace {

// Boots records for five races, six event triggers and two finish lines, then checks the icon a
// trigger takes from its linked race and the posts a finish line builds. Each test makes its
// triggers after SetUp has loaded the records and created the race database. TearDown goes the
// other way, deleting the triggers before the database and the base fixture.
class GTriggerEventTest : public GtFixture {
protected:
    void SetUp() override
    {
        GtFixture::SetUp();
        std::vector<nrtools::GameplayRecord> r = nrtools::RaceTemplateRecords();
        auto race = [&](const char* name, const char* eventId, int32_t type, std::vector<std::string> flags) {
            nrtools::RaceSpec settings;
            settings.name = name;
            settings.eventId = eventId;
            settings.raceType = type;
            settings.flags = std::move(flags);
            nrtools::GameplayRecord g = nrtools::RaceRecord(settings);
            // Every race links to gt/fin/mine, which leaves gt/fin/other as a finish line of no
            // race.
            g.keyLinks.push_back({"racefinish", {"gt/fin/mine"}, false});
            r.push_back(g);
        };
        race("gt/races/sprint", "sprint", 0, {});
        race("gt/races/circuit", "circuit", 1, {});
        race("gt/races/checkpoint", "checks", 2, {});
        race("gt/races/outrun", "outrun", 4, {});
        // Has the same type 4 as outrun, so the flag alone accounts for its different icon.
        race("gt/races/boss", "boss", 4, {"BossRace"});
        // There is no race record for "none", so that trigger's link leads nowhere.
        for (const char* target : {"sprint", "circuit", "checkpoint", "outrun", "boss", "none"}) {
            nrtools::GameplayRecord t = GtTriggerRecord(std::string("gt/engage/") + target, "engagetrigger");
            t.keyLinks.push_back({"TargetActivity", {std::string("gt/races/") + target}, false});
            r.push_back(t);
        }
        for (const char* name : {"gt/fin/mine", "gt/fin/other"}) {
            nrtools::GameplayRecord f = GtTriggerRecord(name, "finishline");
            f.floats.push_back({"Width", 8.0f});
            f.texts.push_back({"Model", "finish_post"});
            r.push_back(f);
        }
        ASSERT_TRUE(Boot(r)) << Attrib::GetLastVaultError();
        ASSERT_NE(GRaceDatabase::Create(nullptr), nullptr);
    }
    void TearDown() override
    {
        while (!mInstances.empty()) {
            delete mInstances.back();
            mInstances.pop_back();
        }
        GRaceDatabase::Destroy();
        GtFixture::TearDown();
    }
};

TEST_F(GTriggerEventTest, AnEventTriggersIconFollowsItsEvent)
{
    struct Case {
        const char* name;
        int icon; // -1: none
        const char* eventId;
    } cases[] = {
        {"gt/engage/sprint", 1, "sprint"},   {"gt/engage/circuit", 2, "circuit"}, {"gt/engage/checkpoint", 5, "checks"},
        {"gt/engage/outrun", -1, nullptr},   {"gt/engage/boss", 7, "boss"},       {"gt/engage/none", -1, nullptr},
    };
    for (const Case& c : cases) {
        GTrigger* t = MakeTrigger(c.name);
        // The mask drops the low three bits, which may hold anything here; the remaining bits must
        // be exactly the event flag.
        EXPECT_EQ(t->GetFlags() & 0xFFF8u, GTrigger::kEventTrigger) << c.name;
        if (c.icon < 0) {
            EXPECT_EQ(t->GetIcon(), nullptr) << c.name;
            // Leaves before the icon is read, since it is null for these cases.
            continue;
        }
        ASSERT_NE(t->GetIcon(), nullptr) << c.name;
        EXPECT_EQ(t->GetIcon()->kind, c.icon) << c.name;
        EXPECT_EQ(t->GetIcon()->iconName, bStringHash("MINIMAP_ICON_EVENT")) << c.name;
        // The hash is of the event id and not of the record name: gt/races/checkpoint gives the
        // hash of "checks".
        EXPECT_EQ(t->GetIcon()->userWord, UCrc32::HashString(c.eventId)) << c.name << ": the event key";
    }
}

TEST_F(GTriggerEventTest, AFinishLineOfAnotherEventBuildsNoPostsWhileAnEventIsCurrent)
{
    GTrigger* mine = MakeTrigger("gt/fin/mine");
    GTrigger* other = MakeTrigger("gt/fin/other");
    GRaceDatabase& races = *GRaceDatabase::Get();
    IEventParameters* sprint = races.FindByCollectionKey(gbtest::Key("gt/races/sprint"));
    ASSERT_NE(sprint, nullptr);
    // The finish line is found through the race's racefinish link, so the trigger has to be made
    // before this lookup.
    EXPECT_EQ(GTrigger::FindRaceFinish(sprint), mine);
    EXPECT_EQ(GTrigger::FindRaceFinish(nullptr), nullptr);

    // No event: both build their posts.
    mine->RefreshPosts();
    other->RefreshPosts();
    EXPECT_TRUE(mine->HasPost(0));
    EXPECT_TRUE(other->HasPost(0));
    GRaceCustom* current = races.CreateCustomRace(sprint);
    ASSERT_NE(current, nullptr);
    // Must come before the two refreshes, since RefreshPosts decides by the event that is current
    // when it runs.
    races.SetCurrentCustomRace(current);
    mine->RefreshPosts();
    other->RefreshPosts();
    EXPECT_TRUE(mine->HasPost(0)) << "the current event's finish line";
    // This post stood a moment ago, so the refresh has to take down an existing post and not
    // merely skip building one.
    EXPECT_FALSE(other->HasPost(0)) << "another event's finish line";
    // Leaves no current event behind for the teardown, which destroys the database.
    races.ClearCurrentCustomRace();
}

} // namespace
