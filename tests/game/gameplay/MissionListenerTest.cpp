// Mission constraints and their listeners over written records: the kind a record's parent
// selects, arming and disarming, the stimulus of a fired constraint, each listener's condition and
// its thresholds, the vehicle names, and the debug descriptions.
#include "tests/game/gameplay/GTriggerTestSupport.h"

#include "game/damage/public/DamageMessages.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/gameplay/instances/GActivity.h"
#include "game/gameplay/missions/GMissionConstraint.h"
#include "game/gameplay/missions/GMissionListener.h"
#include "game/gameplay/missions/GMissionListenerServices.h"
#include "game/script/PostOffice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using gbtest::Key;
using nrtools::GameplayRecord;

// Drives mission constraints and their listeners against a scripted game. MlRecords() writes the
// records, MlFixture boots them and installs MlServices, and the tests make constraints by key and
// arm them to get a listener. Input then reaches the listener through Update(), a message sent at
// once, or a trigger, and a fired condition comes back as an entry in services.stimuli, which
// Fired() counts. The count runs on through a whole test, so expected values are totals. Services
// have to be installed before arming, because a distance listener already measures while it is
// constructed.
constexpr HSIMABLE kMlPlayerObject = 101;
constexpr HSIMABLE kMlPlayerVehicle = 102;
constexpr HSIMABLE kMlHeli = 103;
constexpr HSIMABLE kMlRival = 104;
constexpr HSIMABLE kMlStranger = 105;

// One recorded ProcessStimulus call. The tests expect kind 2 for an ordinary stimulus and 4 for
// one whose record sets InterruptStimulus.
struct MlStimulus {
    GRuntimeInstance* owner;
    uint32_t hash;
    int kind;
};

// The listeners' reach into the game: handles, positions, speeds and damage the test sets, and
// the stimuli the constraints hand out.
struct MlServices : GMissionListenerServices {
    HSIMABLE GetPlayerObject() override { return playerObject; }
    HSIMABLE GetPlayerVehicle() override { return playerVehicle; }
    HSIMABLE GetCopHelicopter() override { return heli; }
    // Vehicles are found by the hash of their name. An unknown hash gives 0, the handle these
    // tests use for "no such vehicle".
    HSIMABLE FindEncounterVehicle(uint32_t nameHash) override
    {
        auto it = encounters.find(nameHash);
        return it != encounters.end() ? it->second : 0;
    }
    // When the object has no entry the result is false and *position is left unwritten, so a
    // caller may use it only after true. Erasing an entry is how a test makes one end of a
    // distance vanish.
    bool GetPosition(HSIMABLE object, bVector3* position) override
    {
        auto it = positions.find(object);
        if (it == positions.end())
            return false;
        *position = it->second;
        return true;
    }
    // Speeds are held in metres per second, whereas the SpeedLimit values in the records are
    // compared in miles per hour. Tests therefore divide by the conversion factor before storing a
    // speed.
    bool GetSpeed(HSIMABLE vehicle, float* metresPerSecond) override
    {
        auto it = speeds.find(vehicle);
        if (it == speeds.end())
            return false;
        *metresPerSecond = it->second;
        return true;
    }
    // A car without an entry has no reading, which is different from a reading of 0: the damage
    // listener ignores the notification altogether.
    bool GetCarDamage(HSIMABLE car, float* damage) override
    {
        auto it = damages.find(car);
        if (it == damages.end())
            return false;
        *damage = it->second;
        return true;
    }
    float GetSimTime() override { return 12.5f; }
    // Checks on each call that the time passed along is the one GetSimTime() gives, then keeps the
    // rest for the test to inspect.
    void ProcessStimulus(GRuntimeInstance* activity, uint32_t stimulus, float time, int kind) override
    {
        EXPECT_FLOAT_EQ(time, 12.5f);
        stimuli.push_back({activity, stimulus, kind});
    }

    HSIMABLE playerObject = kMlPlayerObject;
    HSIMABLE playerVehicle = kMlPlayerVehicle;
    // Zero means there is no helicopter yet. A test sets the handle later to let it appear after
    // arming.
    HSIMABLE heli = 0;
    std::map<uint32_t, HSIMABLE> encounters;
    std::map<HSIMABLE, bVector3> positions;
    std::map<HSIMABLE, float> speeds;
    std::map<HSIMABLE, float> damages;
    std::vector<MlStimulus> stimuli;
};

// The parent is what selects the listener, so the kind is the name of one of the templates in
// kMlKinds. An empty stimulus leaves the ConstraintStimulus attribute out of the record instead of
// writing an empty text.
GameplayRecord MlConstraint(const std::string& name, const std::string& kind, const std::string& stimulus = "Done")
{
    GameplayRecord r;
    r.name = name;
    r.parent = kind;
    r.kind = 7;
    r.texts.push_back({"Name", name});
    if (!stimulus.empty())
        r.texts.push_back({"ConstraintStimulus", stimulus});
    return r;
}

// Sets both flags, since a constraint stays active after firing only if it has the two together.
// The record is taken by value, so the caller's own copy is unchanged.
GameplayRecord MlPersistent(GameplayRecord r)
{
    r.bools.push_back({"PersistentAllowed", true});
    r.bools.push_back({"Persistent", true});
    return r;
}

// Each name becomes a template under "mission_constraint" that the constraint records use as their
// parent. The last one, "odd_kind", selects no listener and covers the case where arming has no
// effect.
const char* const kMlKinds[] = {"time_limit",         "damage_limit",      "reach_target",    "leave_target",
                                "distance_range_enter", "distance_range_exit", "speed_limit_over", "speed_limit_under",
                                "bounty_goal",        "collision_damage",  "odd_kind"};

// Builds the whole record set that all tests share. Attributes left out are part of the cases: a
// missing TimeLimit or BountyPointsNeeded reads as 0, and a missing vehicle name stands for the
// player. Changing a value here shifts the thresholds that the tests trace.
std::vector<GameplayRecord> MlRecords()
{
    std::vector<GameplayRecord> r;
    for (const char* kind : kMlKinds) {
        GameplayRecord t;
        t.name = kind;
        t.parent = "mission_constraint";
        t.isTemplate = true;
        r.push_back(t);
    }
    GameplayRecord owner;
    owner.name = "ml/owner";
    owner.parent = "activity";
    owner.kind = 1;
    r.push_back(owner);

    // The position (4, 5, 6) shows up again in the description test, where it is printed with its
    // axes rearranged.
    GameplayRecord gate = gttest::GtTriggerRecord("ml/gate", "trigger", {4, 5, 6});
    gate.floats.push_back({"Radius", 3.0f});
    gate.texts.push_back({"EnterMessage", "MTriggerEnter"});
    gate.bools.push_back({"0xB2AC32C7", true}); // the exit message too
    r.push_back(gate);
    r.push_back(gttest::GtTriggerRecord("ml/other_gate", "trigger"));

    GameplayRecord timer = MlConstraint("ml/timer", "time_limit", "TimeUp");
    timer.floats.push_back({"TimeLimit", 2.0f});
    r.push_back(timer);
    GameplayRecord interrupt = MlConstraint("ml/timer_interrupt", "time_limit", "Abort");
    interrupt.bools.push_back({"InterruptStimulus", true});
    r.push_back(interrupt); // limit 0
    GameplayRecord persistentTimer = MlPersistent(MlConstraint("ml/timer_persistent", "time_limit"));
    persistentTimer.floats.push_back({"TimeLimit", 1.0f});
    r.push_back(persistentTimer);
    GameplayRecord onlyAllowed = MlConstraint("ml/timer_allowed", "time_limit");
    // Sets just one of the two persistence flags, so this timer must behave like an ordinary one
    // and fire once.
    onlyAllowed.bools.push_back({"PersistentAllowed", true});
    r.push_back(onlyAllowed);
    r.push_back(MlConstraint("ml/timer_silent", "time_limit", ""));
    r.push_back(MlConstraint("ml/timer_orphan", "time_limit", "Lost"));

    GameplayRecord damage = MlConstraint("ml/damage", "damage_limit");
    // Only the car damage has a limit here. The hit limit stays 0, which turns that condition off
    // rather than making it fire on the first hit.
    damage.floats.push_back({"VisualDamageLimit", 0.5f});
    r.push_back(damage);
    GameplayRecord hits = MlConstraint("ml/damage_hits", "damage_limit");
    hits.texts.push_back({"AIOpponentName", "rival"});
    hits.floats.push_back({"HitpointDamageLimit", 0.75f});
    r.push_back(hits);

    GameplayRecord reach = MlConstraint("ml/reach", "reach_target", "Arrived");
    reach.keyLinks.push_back({"TargetTrigger", {"ml/gate"}, false});
    r.push_back(reach);
    GameplayRecord leave = MlConstraint("ml/leave", "leave_target", "Left");
    leave.keyLinks.push_back({"TargetTrigger", {"ml/gate"}, false});
    r.push_back(leave);
    GameplayRecord nowhere = MlConstraint("ml/reach_nowhere", "reach_target");
    // No record has this key, so the listener is made with a null target and must stay silent.
    nowhere.keyLinks.push_back({"TargetTrigger", {"ml/missing_gate"}, false});
    r.push_back(nowhere);

    GameplayRecord enter = MlPersistent(MlConstraint("ml/close", "distance_range_enter"));
    enter.floats.push_back({"DistanceLimit", 200.0f});
    enter.texts.push_back({"AIOpponentName", "rival"});
    r.push_back(enter);
    GameplayRecord exit = MlConstraint("ml/away", "distance_range_exit");
    exit.floats.push_back({"DistanceLimit", 50.0f});
    // With an origin named as well, the distance runs from the rival to the helicopter and the
    // player takes no part in it.
    exit.texts.push_back({"AIOpponentName", "cop_heli"});
    exit.texts.push_back({"OriginVehicleName", "rival"});
    r.push_back(exit);

    GameplayRecord over = MlConstraint("ml/fast", "speed_limit_over");
    over.floats.push_back({"SpeedLimit", 100.0f});
    r.push_back(over);
    GameplayRecord under = MlConstraint("ml/slow", "speed_limit_under");
    under.floats.push_back({"SpeedLimit", 30.0f});
    under.texts.push_back({"AIOpponentName", "rival"});
    r.push_back(under);

    GameplayRecord bounty = MlConstraint("ml/bounty", "bounty_goal");
    bounty.ints.push_back({"BountyPointsNeeded", 1000});
    r.push_back(bounty);
    r.push_back(MlConstraint("ml/bounty_zero", "bounty_goal"));

    GameplayRecord hit = MlConstraint("ml/hit", "collision_damage");
    hit.floats.push_back({"HitpointThreshold", 2.0f});
    r.push_back(hit);
    GameplayRecord hitWorld = MlConstraint("ml/hit_world", "collision_damage");
    hitWorld.floats.push_back({"HitpointThreshold", 2.0f});
    hitWorld.bools.push_back({"WorldCollision", true});
    // Naming a target restricts vehicle hits to the rival. Hits on the world are governed by
    // WorldCollision alone and still count.
    hitWorld.texts.push_back({"OtherVehicleName", "rival"});
    r.push_back(hitWorld);

    r.push_back(MlConstraint("ml/odd", "odd_kind"));
    return r;
}

class MlFixture : public gttest::GtFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and the records are booted next, since making the owner
        // by its key needs them loaded.
        GtFixture::SetUp();
        ASSERT_TRUE(Boot(MlRecords()));
        GListener::SetServices(&services);
        owner = Make<GActivity>(Key("ml/owner"));
        // Registers the rival for all tests. A test that wants it missing has to clear the map
        // itself.
        services.encounters[UCrc32::HashString("rival")] = kMlRival;
    }
    void TearDown() override
    {
        // The constraints go first: their listeners unregister their handlers.
        for (GMissionConstraint* c : made)
            Delete(c);
        made.clear();
        // Comes after the constraints are deleted, so the services are still installed while their
        // listeners are being destroyed.
        GListener::SetServices(nullptr);
        GtFixture::TearDown();
    }
    // Makes a disarmed constraint, gives it the shared owner and notes it for deletion in
    // TearDown(). The order of calls is kept in made, and some tests rely on it by index. A test
    // that deletes a constraint itself must take it out of made first.
    GMissionConstraint* Constraint(const std::string& name)
    {
        auto* c = Make<GMissionConstraint>(Key(name));
        c->SetOwner(owner);
        made.push_back(c);
        return c;
    }
    // Arms the constraint and returns its listener as the expected type. A wrong type or no
    // listener records a failure and returns null; the check is EXPECT because the fatal ASSERT
    // form can't be used in a function that returns a value.
    template <class T>
    T* Armed(GMissionConstraint* c)
    {
        c->Arm();
        auto* listener = dynamic_cast<T*>(c->GetListener());
        EXPECT_NE(listener, nullptr);
        return listener;
    }
    // Delivery is immediate, so a test can read Fired() straight after sending, with no Drain() in
    // between.
    static void Send(Pellian::Message& header) { Pellian::PortMessage::SendNow(&header, GameCore::Lua::PostOffice::kGameplayPort); }
    static void Bounty(float amount)
    {
        MBountyPointUp m;
        m.fAmount = amount;
        Send(m.header);
    }
    // The collision listener judges added * divisor, whereas the damage listener looks at damage.
    // A test can thus vary one and keep the other out of play.
    static void Hit(HSIMABLE vehicle, HSIMABLE other, float added, float damage, float divisor)
    {
        MVehicleDamaged m(vehicle, other, added, damage, divisor);
        Send(m);
    }
    // The y value is the height, which the distance listener leaves out. Calling this again for
    // the same object moves it.
    void Place(HSIMABLE object, float x, float y, float z) { services.positions[object] = bVector3{x, y, z}; }
    size_t Fired() const { return services.stimuli.size(); }

    MlServices services;
    GActivity* owner = nullptr;
    std::vector<GMissionConstraint*> made;
};

TEST_F(MlFixture, TheParentCollectionSelectsTheListenerAndItsMode)
{
    // A mode of -1 marks listeners that have no mode. It is never compared, because the mode
    // checks below run only for trigger, distance and speed listeners.
    struct Case {
        const char* record;
        int type; // -1: no listener
        int mode;
    } cases[] = {
        {"ml/timer", GListener::kTimer, -1},
        {"ml/damage", GListener::kDamage, -1},
        {"ml/reach", GListener::kTrigger, GTriggerListener::kEnter},
        {"ml/leave", GListener::kTrigger, GTriggerListener::kExit},
        {"ml/close", GListener::kDistance, GDistanceListener::kEnter},
        {"ml/away", GListener::kDistance, GDistanceListener::kExit},
        {"ml/fast", GListener::kSpeed, GSpeedListener::kOver},
        {"ml/slow", GListener::kSpeed, GSpeedListener::kUnder},
        {"ml/bounty", GListener::kBounty, -1},
        {"ml/hit", GListener::kCollision, -1},
        {"ml/odd", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        GMissionConstraint* constraint = Constraint(c.record);
        EXPECT_EQ(constraint->GetType(), GRuntimeInstance::kMissionConstraint);
        EXPECT_STREQ(constraint->GetName(), c.record);
        EXPECT_EQ(constraint->GetListener(), nullptr) << "made disarmed";
        constraint->Arm();
        // For "ml/odd" arming must leave the listener null, and the remaining checks would
        // dereference it, so the row ends here.
        if (c.type < 0) {
            EXPECT_EQ(constraint->GetListener(), nullptr);
            continue;
        }
        GListener* listener = constraint->GetListener();
        ASSERT_NE(listener, nullptr);
        EXPECT_EQ(listener->GetType(), c.type);
        EXPECT_TRUE(listener->IsActive());
        EXPECT_EQ(listener->GetClient(), constraint);
        if (auto* t = dynamic_cast<GTriggerListener*>(listener)) {
            EXPECT_EQ(t->GetMode(), c.mode);
        }
        if (auto* d = dynamic_cast<GDistanceListener*>(listener)) {
            EXPECT_EQ(d->GetMode(), c.mode);
        }
        if (auto* s = dynamic_cast<GSpeedListener*>(listener)) {
            EXPECT_EQ(s->GetMode(), c.mode);
        }
        // Disarming in each round also means that the loop below, which arms all constraints
        // again, builds new listeners.
        constraint->Disarm();
        EXPECT_EQ(constraint->GetListener(), nullptr);
    }
    // The parameters come from the record.
    for (GMissionConstraint* c : made)
        c->Arm();
    // The indices into made follow the rows of the table above: 0 is the timer, 1 the damage, 2
    // the reach, 4 the close, 6 the fast, 8 the bounty and 9 the hit constraint. Inserting or
    // moving a row means changing them too.
    auto* timer = dynamic_cast<GTimerListener*>(made[0]->GetListener());
    ASSERT_NE(timer, nullptr);
    EXPECT_FLOAT_EQ(timer->GetLimit(), 2.0f);
    auto* bounty = dynamic_cast<GBountyListener*>(made[8]->GetListener());
    ASSERT_NE(bounty, nullptr);
    EXPECT_EQ(bounty->GetTarget(), 1000);
    auto* reach = dynamic_cast<GTriggerListener*>(made[2]->GetListener());
    ASSERT_NE(reach, nullptr);
    EXPECT_EQ(reach->GetTarget(), nullptr) << "no trigger instance exists";
    auto* close = dynamic_cast<GDistanceListener*>(made[4]->GetListener());
    ASSERT_NE(close, nullptr);
    EXPECT_FLOAT_EQ(close->GetLimit(), 200.0f);
    auto* fast = dynamic_cast<GSpeedListener*>(made[6]->GetListener());
    ASSERT_NE(fast, nullptr);
    EXPECT_FLOAT_EQ(fast->GetLimit(), 100.0f);
    auto* hit = dynamic_cast<GCollisionListener*>(made[9]->GetListener());
    ASSERT_NE(hit, nullptr);
    EXPECT_FLOAT_EQ(hit->GetThreshold(), 2.0f);
    EXPECT_FALSE(hit->GetWorldCollision());
    auto* damage = dynamic_cast<GDamageListener*>(made[1]->GetListener());
    ASSERT_NE(damage, nullptr);
    EXPECT_FLOAT_EQ(damage->GetCarDamageLimit(), 0.5f);
    EXPECT_FLOAT_EQ(damage->GetHitDamageLimit(), 0.0f);
    // The empty name is how the listener stores "watch the player"; its description prints
    // "Player" for it.
    EXPECT_STREQ(damage->GetVehicleName(), "");
}

TEST_F(MlFixture, AFiredConstraintSendsItsStimulusAndGoesInactiveUnlessPersistent)
{
    GMissionConstraint* timer = Constraint("ml/timer");
    auto* listener = Armed<GTimerListener>(timer);
    // The limit is 2.0. After 1.5 nothing happens, and the next 0.5 brings the elapsed time to
    // exactly 2.0, so reaching the limit is enough to fire.
    listener->Update(1.5f);
    EXPECT_EQ(Fired(), 0u);
    listener->Update(0.5f);
    ASSERT_EQ(Fired(), 1u);
    EXPECT_EQ(services.stimuli[0].owner, owner);
    EXPECT_EQ(services.stimuli[0].hash, UCrc32::HashString("TimeUp"));
    EXPECT_EQ(services.stimuli[0].kind, 2);
    EXPECT_FALSE(listener->IsActive());
    EXPECT_EQ(timer->GetListener(), listener) << "the fired listener stays until disarmed";
    listener->Update(5.0f);
    EXPECT_EQ(Fired(), 1u);
    EXPECT_FLOAT_EQ(listener->GetElapsed(), 2.0f) << "an inactive timer stands still";
    // Arm() keeps a listener that is already there, even a fired one. Disarm() has to come first
    // to start over.
    timer->Arm();
    EXPECT_FALSE(listener->IsActive()) << "arming a fired constraint again does nothing";

    // An interrupting stimulus is kind 4; a limit of 0 fires on the first update.
    auto* interrupt = Armed<GTimerListener>(Constraint("ml/timer_interrupt"));
    interrupt->Update(0.0f);
    ASSERT_EQ(Fired(), 2u);
    EXPECT_EQ(services.stimuli[1].hash, UCrc32::HashString("Abort"));
    EXPECT_EQ(services.stimuli[1].kind, 4);

    // Persistent (both flags): fires on every update past the limit; one flag alone is not enough.
    auto* persistent = Armed<GTimerListener>(Constraint("ml/timer_persistent"));
    // With a limit of 1.0 the elapsed time goes 1.0, 2.0, 3.0. Each step is at or past the limit,
    // so three stimuli raise the total from 2 to 5.
    for (int i = 0; i < 3; ++i)
        persistent->Update(1.0f);
    EXPECT_EQ(Fired(), 5u);
    EXPECT_TRUE(persistent->IsActive());
    auto* allowed = Armed<GTimerListener>(Constraint("ml/timer_allowed"));
    // This record has no TimeLimit, so the first update fires and the second finds the listener
    // inactive: one more stimulus, not two.
    allowed->Update(0.1f);
    allowed->Update(0.1f);
    EXPECT_EQ(Fired(), 6u);
    EXPECT_FALSE(allowed->IsActive());

    // No stimulus name: nothing is sent, the listener still goes inactive.
    auto* silent = Armed<GTimerListener>(Constraint("ml/timer_silent"));
    silent->Update(0.0f);
    EXPECT_EQ(Fired(), 6u);
    EXPECT_FALSE(silent->IsActive());

    // Without an owner the stimulus has nowhere to go.
    GMissionConstraint* orphan = Constraint("ml/timer_orphan");
    // Undoes the owner that Constraint() has set. The listener still goes inactive on firing, so a
    // missing owner does not make it retry on each update.
    orphan->SetOwner(nullptr);
    Armed<GTimerListener>(orphan)->Update(0.0f);
    EXPECT_EQ(Fired(), 6u);
    EXPECT_FALSE(orphan->GetListener()->IsActive());
}

TEST_F(MlFixture, DisarmingRestartsATimerAndReArmingWithoutDisarmKeepsIt)
{
    GMissionConstraint* timer = Constraint("ml/timer");
    // 1.25 stays below the limit of 2.0, so the timer is still running when it is armed a second
    // time.
    Armed<GTimerListener>(timer)->Update(1.25f);
    timer->Arm();
    auto* kept = dynamic_cast<GTimerListener*>(timer->GetListener());
    ASSERT_NE(kept, nullptr);
    EXPECT_FLOAT_EQ(kept->GetElapsed(), 1.25f);
    timer->Disarm();
    // The second call finds no listener and must do nothing.
    timer->Disarm();
    EXPECT_EQ(timer->GetListener(), nullptr);
    // After a disarm, arming builds a new listener, which starts from 0 and not from the earlier
    // 1.25.
    EXPECT_FLOAT_EQ(Armed<GTimerListener>(timer)->GetElapsed(), 0.0f);
}

TEST_F(MlFixture, BountyFiresWhenTheCollectedAmountReachesTheTarget)
{
    auto* listener = Armed<GBountyListener>(Constraint("ml/bounty"));
    Bounty(400.0f);
    Bounty(400.0f);
    EXPECT_EQ(Fired(), 0u);
    EXPECT_FLOAT_EQ(listener->GetCollected(), 800.0f);
    // 800 + 300 = 1100 passes the target of 1000. The next 300 must not be added, which is why the
    // amount still reads 1100 at the end.
    Bounty(300.0f);
    EXPECT_EQ(Fired(), 1u) << "fires on the third message";
    Bounty(300.0f);
    EXPECT_EQ(Fired(), 1u) << "inactive after firing";
    EXPECT_FLOAT_EQ(listener->GetCollected(), 1100.0f);

    // A target of 0 fires on the first message, even one of 0 points.
    Armed<GBountyListener>(Constraint("ml/bounty_zero"));
    // The first bounty listener also hears this message but is inactive, so the one new stimulus
    // comes from the zero target.
    Bounty(0.0f);
    EXPECT_EQ(Fired(), 2u);

    // Disarmed and armed again: a fresh count; the handler goes with the listener.
    GMissionConstraint* bountyGoal = made[0];
    bountyGoal->Disarm();
    auto* fresh = Armed<GBountyListener>(bountyGoal);
    EXPECT_FLOAT_EQ(fresh->GetCollected(), 0.0f);
    bountyGoal->Disarm();
    // Far above both targets, yet the total stays at 2: the first listener is gone with its
    // handler, and the zero-target one has already fired.
    Bounty(5000.0f);
    EXPECT_EQ(Fired(), 2u);
}

TEST_F(MlFixture, DistanceEnterNeedsThePreviousDistanceAboveTheLimit)
{
    // Both ends are placed before arming, because the listener takes its first measurement during
    // construction.
    Place(kMlPlayerVehicle, 0.0f, 0.0f, 0.0f);
    Place(kMlRival, 0.0f, 0.0f, 200.0f);
    // The record names no origin, so the distance runs from the player's vehicle to the rival.
    auto* listener = Armed<GDistanceListener>(Constraint("ml/close"));
    EXPECT_TRUE(listener->IsMeasured());
    EXPECT_FLOAT_EQ(listener->GetLastDistance(), 200.0f);

    // 200.0 -> 199.0: the previous distance does not exceed the limit.
    Place(kMlRival, 0.0f, 0.0f, 199.0f);
    listener->Update(0.1f);
    EXPECT_EQ(Fired(), 0u);
    // Out again, then 200.5 -> 199.5 fires (the height is ignored).
    Place(kMlRival, 200.5f, 0.0f, 0.0f);
    listener->Update(0.1f);
    EXPECT_EQ(Fired(), 0u);
    // The distance is 199.5 in spite of y = 1000. With 200.5 measured before, one reading lies
    // above the limit and the next inside it, which is the crossing that fires.
    Place(kMlRival, 0.0f, 1000.0f, 199.5f);
    listener->Update(0.1f);
    ASSERT_EQ(Fired(), 1u);
    EXPECT_FLOAT_EQ(listener->GetLastDistance(), 199.5f);

    // Persistent: staying inside does not fire again; out above 200 and back in does.
    Place(kMlRival, 0.0f, 0.0f, 150.0f);
    // The previous distance is now 199.5, which is not above 200, so moving from there to 150 is
    // no new entry.
    listener->Update(0.1f);
    EXPECT_EQ(Fired(), 1u);
    Place(kMlRival, 0.0f, 0.0f, 200.0f);
    listener->Update(0.1f);
    Place(kMlRival, 0.0f, 0.0f, 100.0f);
    listener->Update(0.1f);
    EXPECT_EQ(Fired(), 1u) << "200 is not above the limit";
    // sqrt(120 * 120 + 160 * 160) = 200, reached here along both horizontal axes.
    Place(kMlRival, 120.0f, 0.0f, 160.0f); // 200: still inside
    listener->Update(0.1f);
    Place(kMlRival, 0.0f, 0.0f, 250.0f);
    listener->Update(0.1f);
    // The previous distance of 250 is above the limit and 10 is inside it, so the entry counts a
    // second time.
    Place(kMlRival, 0.0f, 0.0f, 10.0f);
    listener->Update(0.1f);
    EXPECT_EQ(Fired(), 2u);

    // A missing end: nothing is measured, the last distance stays.
    services.positions.erase(kMlRival);
    listener->Update(0.1f);
    EXPECT_FLOAT_EQ(listener->GetLastDistance(), 10.0f);
}

TEST_F(MlFixture, DistanceExitFromTheHelicopterAndAnEndThatAppearsLater)
{
    // The helicopter does not exist yet: the construction's measurement fails.
    Place(kMlRival, 0.0f, 0.0f, 0.0f);
    auto* listener = Armed<GDistanceListener>(Constraint("ml/away"));
    EXPECT_FALSE(listener->IsMeasured());
    // An update tries the measurement again. The helicopter handle is still 0, so this one fails
    // too.
    listener->Update(0.1f);
    EXPECT_FALSE(listener->IsMeasured());
    services.heli = kMlHeli;
    Place(kMlHeli, 0.0f, 0.0f, 80.0f);
    // The first successful measurement only records (no test), even outside the range.
    listener->Update(0.1f);
    // 80 is already beyond the limit of 50 but has no earlier distance to be compared with, so it
    // can't count as leaving.
    EXPECT_TRUE(listener->IsMeasured());
    EXPECT_EQ(Fired(), 0u);
    // The distance goes 80, 50, 50, 50.5. Coming back to 50 puts the rival within range, and
    // exactly 50 does not count as outside, so only the step to 50.5 fires.
    Place(kMlHeli, 0.0f, 0.0f, 50.0f);
    listener->Update(0.1f);
    EXPECT_EQ(Fired(), 0u);
    Place(kMlHeli, 30.0f, 0.0f, 40.0f); // 50: not beyond
    listener->Update(0.1f);
    Place(kMlHeli, 0.0f, 0.0f, 50.5f);
    listener->Update(0.1f);
    EXPECT_EQ(Fired(), 1u);

    // "cop_heli" names the helicopter only for the distance listener; for others it is an
    // encounter name.
    EXPECT_EQ(GListener::ResolveVehicle("cop_heli", GListener::HashName("cop_heli"), 7, true), kMlHeli);
    // Without the helicopter flag the name is looked up among the encounters, where nobody
    // registered it, so the result is 0.
    EXPECT_EQ(GListener::ResolveVehicle("cop_heli", GListener::HashName("cop_heli"), 7, false), 0u);
    // The reserved name is compared with its case: this spelling is treated as an encounter name
    // even with the flag set.
    EXPECT_EQ(GListener::ResolveVehicle("Cop_Heli", GListener::HashName("Cop_Heli"), 7, true), 0u);
    // An empty name gives back the handle passed as the default, here 7. That is how a listener
    // without a vehicle name falls back to the player.
    EXPECT_EQ(GListener::ResolveVehicle("", 0, 7, true), 7u);
    EXPECT_EQ(GListener::ResolveVehicle("rival", GListener::HashName("rival"), 7, false), kMlRival);
}

TEST_F(MlFixture, SpeedOverMustDropBelowAndCrossAgain)
{
    auto* listener = Armed<GSpeedListener>(Constraint("ml/fast"));
    const float mph = GListener::kMphPerMetrePerSecond;
    // The fired column is the running total. The first speed of 120 lies above the limit of 100
    // but is only stored; a crossing needs an earlier reading that was not above it. That comes
    // with 90, so the next step to 100.5 fires.
    struct Step {
        float mphSpeed;
        size_t fired;
    } steps[] = {
        {120.0f, 0}, // the first update only records
        {130.0f, 0}, // still above: no crossing
        {150.0f, 0},
        {90.0f, 0}, // below the limit now
        {100.5f, 1},
        {50.0f, 1}, // inactive after firing: nothing read
        {150.0f, 1},
    };
    for (const Step& s : steps) {
        // Stored in metres per second so that the listener's own conversion brings it back to the
        // listed miles per hour.
        services.speeds[kMlPlayerVehicle] = s.mphSpeed / mph;
        listener->Update(0.1f);
        EXPECT_EQ(Fired(), s.fired) << s.mphSpeed;
        // Once inactive, the listener keeps 100.5 whatever speed follows. The comparison has a
        // tolerance because dividing and multiplying by the factor may round.
        EXPECT_NEAR(listener->GetLastSpeed(), listener->IsActive() ? s.mphSpeed : 100.5f, 1e-3f);
    }

    // Under, for a named vehicle that is missing at first.
    auto* under = Armed<GSpeedListener>(Constraint("ml/slow"));
    services.speeds[kMlRival] = 10.0f;
    // A speed for the rival is present, so it is the failed name look-up that stops the reading.
    // The map is cleared after arming, which shows that the vehicle is looked up on update and not
    // remembered from construction.
    services.encounters.clear();
    under->Update(0.1f);
    EXPECT_FLOAT_EQ(under->GetLastSpeed(), -1.0f) << "no vehicle: nothing read";
    services.encounters[UCrc32::HashString("rival")] = kMlRival;
    services.speeds[kMlRival] = 40.0f / mph;
    under->Update(0.1f);
    // The first reading of 40 is only stored. From 40 down to 20 the speed crosses the limit of
    // 30, which fires and makes the total 2.
    services.speeds[kMlRival] = 20.0f / mph;
    under->Update(0.1f);
    EXPECT_EQ(Fired(), 2u);
}

TEST_F(MlFixture, CollisionNeedsTheStrengthAndTheRightOtherParty)
{
    GMissionConstraint* hit = Constraint("ml/hit");
    auto* listener = Armed<GCollisionListener>(hit);
    // The strength is added * divisor, tested against a threshold of 2. In the first row 1.0 * 1.5
    // = 1.5 is too weak; in the fourth 1.0 * 2.0 = 2 is just enough. The last row expects a second
    // stimulus although the fourth has already made the listener inactive, so this kind goes on
    // reporting until it is disarmed.
    struct Case {
        HSIMABLE vehicle;
        HSIMABLE other;
        float added;
        float divisor;
        size_t fired;
    } cases[] = {
        {kMlPlayerObject, kMlRival, 1.0f, 1.5f, 0},   // 1.5 < 2
        {kMlPlayerObject, 0, 4.0f, 1.0f, 0},          // the world, flag clear
        {kMlStranger, kMlRival, 4.0f, 1.0f, 0},       // not the player
        {kMlPlayerObject, kMlStranger, 1.0f, 2.0f, 1}, // any vehicle, product exactly 2
        {kMlPlayerObject, kMlRival, 8.0f, 1.0f, 2},   // still reporting: fired and inactive
    };
    for (const Case& c : cases) {
        Hit(c.vehicle, c.other, c.added, 0.3f, c.divisor);
        EXPECT_EQ(Fired(), c.fired) << c.vehicle << " " << c.other << " " << c.added * c.divisor;
    }
    EXPECT_FALSE(listener->IsActive());

    // World collisions allowed, a target vehicle named.
    hit->Disarm();
    Armed<GCollisionListener>(Constraint("ml/hit_world"));
    Hit(kMlPlayerObject, kMlStranger, 4.0f, 0.0f, 1.0f);
    EXPECT_EQ(Fired(), 2u) << "not the target vehicle";
    // An other party of 0 is the world. It counts because the flag is set, even though a target
    // vehicle is named.
    Hit(kMlPlayerObject, 0, 4.0f, 0.0f, 1.0f);
    EXPECT_EQ(Fired(), 3u);
    // The listener has fired on the world hit just before, and still reports this one from the
    // named rival.
    Hit(kMlPlayerObject, kMlRival, 4.0f, 0.0f, 1.0f);
    EXPECT_EQ(Fired(), 4u);
}

TEST_F(MlFixture, DamageWatchesTheCarDamageAndTheHitDamageSeparately)
{
    auto* car = Armed<GDamageListener>(Constraint("ml/damage"));
    // The message carries only the vehicle. The amount of damage is asked from the services when
    // it arrives.
    MNotifyCarDamage m;
    m.fVehicle = kMlPlayerObject;
    Send(m);
    EXPECT_EQ(Fired(), 0u) << "the car has no damage reading yet: ignored";
    services.damages[kMlPlayerObject] = 0.25f;
    Send(m);
    EXPECT_FLOAT_EQ(car->GetCarDamage(), 0.25f);
    // Its hit-damage limit is 0: hits never fire it.
    Hit(kMlPlayerObject, 0, 1.0f, 0.99f, 1.0f);
    EXPECT_FLOAT_EQ(car->GetHitDamage(), 0.99f);
    EXPECT_EQ(Fired(), 0u);
    // 0.9 would exceed the limit of 0.5, so only the check of the vehicle can keep this from
    // firing.
    services.damages[kMlStranger] = 0.9f;
    m.fVehicle = kMlStranger;
    Send(m);
    EXPECT_EQ(Fired(), 0u) << "another car";
    // Just below 0.5, yet still a different float value, so a plain >= without tolerance would not
    // fire here.
    services.damages[kMlPlayerObject] = 0.5f - 1e-7f;
    m.fVehicle = kMlPlayerObject;
    Send(m);
    EXPECT_EQ(Fired(), 1u) << "within 1e-6 of the limit";

    auto* hits = Armed<GDamageListener>(Constraint("ml/damage_hits"));
    Hit(kMlPlayerObject, 0, 1.0f, 0.9f, 1.0f);
    EXPECT_EQ(Fired(), 1u) << "the player is not the watched rival";
    // 0.5 is the watched rival's damage but below 0.75. The next hit brings exactly 0.75, which
    // fires and makes the total 2.
    Hit(kMlRival, 0, 1.0f, 0.5f, 1.0f);
    Hit(kMlRival, kMlPlayerObject, 1.0f, 0.75f, 1.0f);
    EXPECT_EQ(Fired(), 2u);
    EXPECT_FLOAT_EQ(hits->GetHitDamage(), 0.75f);
    EXPECT_FLOAT_EQ(hits->GetHitDamageLimit(), 0.75f);
}

TEST_F(MlFixture, ReachTargetHearsTheEnterMessageTheTriggerNames)
{
    // The trigger has to exist before the constraint is armed for the listener to have it as its
    // target.
    GTrigger* gate = MakeTrigger("ml/gate");
    MakeTrigger("ml/other_gate");
    gttest::GtObject car, stranger;
    // The player becomes the test's own object, so that the handle in the trigger's message is the
    // player's handle.
    services.playerObject = car.handle;
    auto* reach = Armed<GTriggerListener>(Constraint("ml/reach"));
    ASSERT_EQ(reach->GetTarget(), gate);
    auto* leave = Armed<GTriggerListener>(Constraint("ml/leave"));
    auto* nowhere = Armed<GTriggerListener>(Constraint("ml/reach_nowhere"));
    EXPECT_EQ(nowhere->GetTarget(), nullptr);

    // The second argument is 1 for entering and 2 for leaving. Drain() has to run before the count
    // is read, unlike with messages sent through Send().
    gate->OnTrigger(&stranger, 1);
    Drain();
    EXPECT_EQ(Fired(), 0u) << "another vehicle entered";
    // Another trigger's entry of the same car does not count.
    GameCore::Lua::Messages::MTriggerEnter elsewhere;
    // The car is right and only the sender differs, so this isolates the check of the trigger.
    elsewhere.fSender = Key("ml/other_gate");
    elsewhere.fElement = car.handle;
    Send(elsewhere.header);
    EXPECT_EQ(Fired(), 0u);

    gate->OnTrigger(&car, 1);
    Drain();
    // Exactly one stimulus: the leave listener does not react to an entry, and the one without a
    // target hears nothing.
    ASSERT_EQ(Fired(), 1u);
    EXPECT_EQ(services.stimuli[0].hash, UCrc32::HashString("Arrived"));
    // The gate also sends an exit message because its record switches that on. The reach listener
    // must not react to it.
    gate->OnTrigger(&car, 2);
    Drain();
    ASSERT_EQ(Fired(), 2u);
    EXPECT_EQ(services.stimuli[1].hash, UCrc32::HashString("Left"));
    EXPECT_FALSE(reach->IsActive());
    EXPECT_FALSE(leave->IsActive());
}

TEST_F(MlFixture, DescriptionsNameTheConditionAndStayWithinTheBuffer)
{
    // The ends are 30 and 40 apart along the two horizontal axes, which gives the 50.000 in the
    // "ml/close" text.
    Place(kMlPlayerVehicle, 0.0f, 0.0f, 0.0f);
    Place(kMlRival, 30.0f, 0.0f, 40.0f);
    GTrigger* gate = MakeTrigger("ml/gate");
    (void)gate;
    // The texts show values from before any update: -1.000 is a speed never read, and 0.000 for
    // "ml/away" a distance never measured, as there is no helicopter. The gate's record position
    // (4, 5, 6) is printed as (-5, 6, 4): the second value negated, then the third, then the
    // first. A trigger listener without a target prints zeros.
    struct Case {
        const char* record;
        const char* text;
    } cases[] = {
        {"ml/timer", "Timer Listener: Time Limit = 2.000, Time Elapsed = 0.000"},
        {"ml/damage", "Damage Listener: Vehicle: Player, Damage Limit = 0.500, Current Damage = 0.000"},
        {"ml/damage_hits", "Damage Listener: Vehicle: rival, Damage Limit = 0.750, Current Damage = 0.000"},
        {"ml/reach", "Trigger Listener (ENTER): Vehicle: Player, Pos=(-5.000,6.000,4.000) Dir=(0.000,0.000,1.000)"},
        {"ml/reach_nowhere", "Trigger Listener (ENTER): Vehicle: Player, Pos=(0.000,0.000,0.000) Dir=(0.000,0.000,0.000)"},
        {"ml/bounty", "Bounty Listener: Bounty Target = 1000.000, Current Bounty = 0.000"},
        {"ml/close", "Distance Listener - ENTRY: From Player to rival, Distance Limit = 200.000, Current Distance = 50.000"},
        {"ml/away", "Distance Listener - EXIT: From rival to cop_heli, Distance Limit = 50.000, Current Distance = 0.000"},
        {"ml/hit", "Collision Listener: Vehicle: Player, Hitpoint Threshold = 2.000, Target Vehicle: Any Vehicle, World Collision: False"},
        {"ml/hit_world", "Collision Listener: Vehicle: Player, Hitpoint Threshold = 2.000, Target Vehicle: rival, World Collision: True"},
        {"ml/slow", "Speed Listener: Vehicle: rival, Speed Limit = 30.000, Current Speed = -1.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        GMissionConstraint* constraint = Constraint(c.record);
        constraint->Arm();
        ASSERT_NE(constraint->GetListener(), nullptr);
        char buffer[256];
        const int n = constraint->GetListener()->Describe(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.text);
        // The returned length leaves out the terminating null.
        EXPECT_EQ(n, int(std::strlen(c.text)));
        // A short buffer holds a cut, terminated text.
        char small[12];
        // Filled with a letter so that the null in the last place must come from Describe(). With
        // 12 bytes there is room for 11 characters, so the timer's text is cut to "Timer Liste".
        std::memset(small, 'x', sizeof small);
        constraint->GetListener()->Describe(small, sizeof small);
        EXPECT_EQ(small[sizeof small - 1], '\0');
        EXPECT_EQ(std::string(small), std::string(c.text).substr(0, sizeof small - 1));
        constraint->Disarm();
    }
}

TEST_F(MlFixture, NamesAreCutToTheirFieldsAndDestructionDisarms)
{
    // The field holds the terminator too, so at most 31 characters of a name survive. Names that
    // differ only after that become equal.
    char field[GListener::kNameLength];
    GListener::CopyName(field, "a_very_long_encounter_vehicle_name_beyond_32");
    EXPECT_EQ(std::string(field), std::string("a_very_long_encounter_vehicle_name_beyond_32").substr(0, 31));
    // A null name is accepted and gives an empty field.
    GListener::CopyName(field, nullptr);
    EXPECT_STREQ(field, "");
    EXPECT_EQ(GListener::HashName(""), 0u);
    EXPECT_EQ(GListener::HashName("rival"), UCrc32::HashString("rival"));

    // A constraint destroyed while armed takes its listener and its handlers with it.
    GMissionConstraint* bounty = Constraint("ml/bounty");
    bounty->Arm();
    // Counted after arming, so the bounty listener's handler is included and the count must drop
    // by exactly one.
    const uint32_t before = Pellian::System::HandlerCount();
    // Taken out of made before the deletion, or TearDown() would delete the same constraint again.
    made.pop_back();
    Delete(bounty);
    EXPECT_EQ(Pellian::System::HandlerCount(), before - 1);
    // Twice the target of 1000, so a handler left behind would show up as a stimulus.
    Bounty(2000.0f);
    EXPECT_EQ(Fired(), 0u);
}

} // namespace
