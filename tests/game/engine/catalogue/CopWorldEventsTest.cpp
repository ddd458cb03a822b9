// Cop, pursuit, sequencer-stimulus and world-effect events.
#include "CatalogueTestSupport.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/math/bRandom.h"
#include "game/engine/events/catalogue/CopWorldEvents.h"

#include <gtest/gtest.h>

using namespace rec;
using EventSys::DynamicData;
using EventSys::Post;

namespace {

// Adds nothing to World. Each TEST_F body is itself the World, so it can pass *this to RunCases
// and use engines, AddCollection and Drain directly.
class CopWorldEvents : public World {};

// Joins the active-pursuit list when constructed and leaves it when destroyed, so a row only has
// to keep the object alive for the event to find it. The list holds a plain pointer: a Pursuit
// must outlive the firing of the record. After EndPursuit the destructor calls Remove a second
// time for an object that has already left the list.
struct Pursuit : IPursuit {
    Pursuit(const char* name, bool active) : name(name), active(active) { PursuitList::Add(PURSUIT_ACTIVE, this); }
    ~Pursuit() override { PursuitList::Remove(PURSUIT_ACTIVE, this); }
    bool IsActive() const override { return active; }
    void EndPursuit() override
    {
        // Bailing hands the pursuit to the cop manager, which takes it off the list.
        Log("IPursuit::EndPursuit(%s)", name);
        // The list changes while the bail event is still at work on it. A plain index walk could
        // then step over the next entry, which is why the bail row puts a second active pursuit
        // behind the first and expects both to end.
        PursuitList::Remove(PURSUIT_ACTIVE, this);
    }
    const char* name;
    bool active;
};

// Key that stands for the context's own system. Rows that write it into a record expect the call
// on system 0x52, while rows that write 0x51 expect that system whatever the context says.
constexpr uint32_t kThis = UCrc32::Constant("this");

// An engine with handle 5 and systems 0x51 and 0x52; the context names engine 5, system 0x52.
void Sequencer(World& w, DynamicData& c)
{
    // Static because the engine table keeps its address after this helper returns, until the
    // record is fired. The same object therefore serves every row that calls the helper, and its
    // systems must be cleared first or each call would add 0x51 and 0x52 again.
    static RecEngineSeq engine(5);
    engine.systems.clear();
    engine.AddSystem(0x51);
    engine.AddSystem(0x52);
    // The context carries the number 5, not a pointer, so the engine has to be entered under that
    // same number to be found. The row that fires a stimulus without this setup expects no call.
    w.engines.engines[5] = &engine;
    c.engine = 5;
    // Names the second system added, not the first, so a row can tell "the context's system" from
    // "whichever system comes first".
    c.system = 0x52;
}

using recording::Hex;

} // namespace

// Feeds raw records through CreateAndFire and compares the whole call log, so an extra call, a
// missing call or a changed order fails a row. The order of the U32, U8, F32 and Text calls is the
// field order of the record and must match what the event reads.
TEST_F(CopWorldEvents, RecordsReachTheirTargets)
{
    // The logged spawn calls carry the hashed vehicle key, not its name, so the expected text is
    // built from the same hash.
    const std::string heli = Hex(Attrib::StringToKey("cop_heli"));
    const std::string crown = Hex(Attrib::StringToKey("copcrown"));
    // Several rows differ from a neighbour in one field to show what decides the result. Auto
    // spawn written as 7 arrives as 1, so any non-zero value is probed as "on". For ESpawnCop,
    // copcrown with the flag set gives 400, while dropping the flag or asking for cop_heli gives
    // 10; scriptedOnly turns the flagged copcrown into 40. These are hexadecimal without a prefix,
    // whereas the surface effect prints 0x1234 in decimal, 4660.
    const std::vector<RecordCase> cases = {
        {"force a pursuit", "EForcePursuitStart", [](Scene&) { return Record("EForcePursuitStart").U32(3).U32(9).Build(); },
         {"MForcePursuitStart@AICopManager(3,9)"}},
        {"end pursuits", "EForcePursuitEnd", [](Scene&) { return Record("EForcePursuitEnd").Build(); },
         {"ICopMgr::ForcePursuitEnd"}},
        {"bail the active pursuits", "EBailPursuit", [](Scene&) { return Record("EBailPursuit").U32(0).U32(1).Build(); },
         {"IPursuit::EndPursuit(a)", "IPursuit::EndPursuit(c)"},
         [](World&, Scene&, DynamicData&) {
             // Static so that the pursuits are still listed when the record fires, after this
             // setup has returned. Locals would take themselves off the list at the closing brace
             // and the row would log nothing.
             static std::unique_ptr<Pursuit> a, b, c;
             a = std::make_unique<Pursuit>("a", true);
             // The inactive one sits between two active ones: it must be passed over without
             // ending the walk, so a and c are expected and b is not.
             b = std::make_unique<Pursuit>("b", false);
             c = std::make_unique<Pursuit>("c", true);
         }},
        {"a zero bail flag changes nothing", "EBailPursuit",
         [](Scene&) { return Record("EBailPursuit").U32(1).U32(0).Build(); }, {},
         [](World&, Scene&, DynamicData&) {
             // An active pursuit has to exist here, otherwise the empty log would prove nothing
             // about the flag. The record holds 1 then 0 where the bailing row holds 0 then 1, so
             // it is the second word that must be non-zero.
             static std::unique_ptr<Pursuit> a;
             a = std::make_unique<Pursuit>("a", true);
         }},
        {"lock out the other cops", "ELockoutNonScriptedCops",
         [](Scene&) { return Record("ELockoutNonScriptedCops").U8(1).Build(); }, {"ICopMgr::LockoutNonScriptedCops(1)"}},
        {"auto spawn on", "ESetCopAutoSpawnMode", [](Scene&) { return Record("ESetCopAutoSpawnMode").U32(7).Build(); },
         {"MSetCopAutoSpawnMode@AICopManager(1)"}},
        {"auto spawn off", "ESetCopAutoSpawnMode", [](Scene&) { return Record("ESetCopAutoSpawnMode").U32(0).Build(); },
         {"MSetCopAutoSpawnMode@AICopManager(0)"}},
        {"spawn a cop at a marker", "ESpawnCop",
         [](Scene&) { return Record("ESpawnCop").Text("m1").Text("copcrown").U32(2).U32(1).F32(0.5f).Build(); },
         {"ICopMgr::SpawnCop(" + crown + ",400,(4,5,6),(1,0,0),(0,0,0),2,1,0.5)"},
         [](World& w, Scene&, DynamicData&) {
             // Static because the marker table stores its address. Its position (4,5,6) and
             // direction (1,0,0) come back as the first two vectors of the expected spawn call;
             // the rows without a marker show zeros there.
             static RecInstance marker(0x700, bVector3{4, 5, 6}, bVector3{1, 0, 0});
             w.gameplay.markers[0x700] = &marker;
             // The marker is found in two steps: the mission turns the name into handle 0x700, and
             // the marker table turns 0x700 into the instance. Both entries must use the same
             // handle.
             w.mission.objects["m1/5"] = 0x700;
         }},
        {"a helicopter with the flag set gets 0x10", "ESpawnCop",
         [](Scene&) { return Record("ESpawnCop").Text("").Text("cop_heli").U32(0).U32(1).F32(0).Build(); },
         {"ICopMgr::SpawnCop(" + heli + ",10,(0,0,0),(0,0,0),(0,0,0),0,1,0)"}},
        {"no flag gets 0x10", "ESpawnCop",
         [](Scene&) { return Record("ESpawnCop").Text("").Text("copcrown").U32(0).U32(0).F32(0).Build(); },
         {"ICopMgr::SpawnCop(" + crown + ",10,(0,0,0),(0,0,0),(0,0,0),0,0,0)"}},
        {"scripted spawns only get 0x40", "ESpawnCop",
         [](Scene&) { return Record("ESpawnCop").Text(nullptr).Text("copcrown").U32(0).U32(1).F32(0).Build(); },
         {"ICopMgr::SpawnCop(" + crown + ",40,(0,0,0),(0,0,0),(0,0,0),0,1,0)"},
         [](World& w, Scene&, DynamicData&) { w.ai.scriptedOnly = true; }},
        {"no mission, no cop", "ESpawnCop",
         [](Scene&) { return Record("ESpawnCop").Text("").Text("copcrown").U32(0).U32(0).F32(0).Build(); }, {},
         [](World& w, Scene&, DynamicData&) { w.gameplay.mission = nullptr; }},
        {"cop camera", "EToggleCopCam", [](Scene&) { return Record("EToggleCopCam").U8(1).Build(); },
         {"Camera::SetCopCamEnabled(1)"}},
        {"surface effect", "ESurfaceEffect", [](Scene&) { return Record("ESurfaceEffect").U32(0x1234).Build(); },
         {"MNotifySurfaceFX@Gameplay(4660)"},
         [](World& w, Scene&, DynamicData&) { w.AddCollection(EventAttributes::kSurfaceEffectClass, 0x1234); }},
        {"surface effect without its collection or a default", "ESurfaceEffect",
         [](Scene&) { return Record("ESurfaceEffect").U32(0x1234).Build(); }, {"MNotifySurfaceFX@Gameplay(0)"}},
        {"puddles on flat ground", "EPuddle", [](Scene&) { return Record("EPuddle").U32(0x99).I32(2).I32(0).F32(0).Build(); },
         {"WorldEffects::AddPuddle((1,7,3),(0,1,0),attributes)", "WorldEffects::AddPuddle((1,7,3),(0,1,0),attributes)"},
         [](World& w, Scene&, DynamicData& c) {
             // The attributes must exist under the key in the record. The row that asks for 0x98
             // adds no such collection and expects no puddle.
             w.AddCollection(Catalogue::kPuddleClass, 0x99);
             // The ground height replaces the height of the event's position: (1,2,3) becomes
             // (1,7,3). With radius 0 there is no scatter, so the count of 2 gives two identical
             // calls.
             w.world.groundHeight = 7;
             c.position = bVector4{1, 2, 3, 1};
         }},
        {"no puddle on steep ground", "EPuddle", [](Scene&) { return Record("EPuddle").U32(0x99).I32(2).I32(0).F32(0).Build(); },
         {},
         [](World& w, Scene&, DynamicData&) {
             w.AddCollection(Catalogue::kPuddleClass, 0x99);
             // A unit normal (0.36 + 0.64 = 1) leaning about 37 degrees from straight up. An
             // upward part of 0.8 is already too steep, while the flat row's (0,1,0) is accepted.
             w.world.groundNormal = bVector3{0.6f, 0.8f, 0};
         }},
        {"no puddle without ground", "EPuddle", [](Scene&) { return Record("EPuddle").U32(0x99).I32(2).I32(0).F32(0).Build(); },
         {},
         [](World& w, Scene&, DynamicData&) {
             w.AddCollection(Catalogue::kPuddleClass, 0x99);
             // The collection is present, so the missing ground alone must stop the puddle.
             w.world.groundFound = false;
         }},
        {"unknown puddle attributes", "EPuddle", [](Scene&) { return Record("EPuddle").U32(0x98).I32(2).I32(0).F32(0).Build(); },
         {}},
        {"fire an event tag at construction to the context's system", "EFireEventTag",
         [](Scene&) { return Record("EFireEventTag").U32(0xAA).U32(0).U32(0).Build(); },
         {"System(00000052)::Stimulus(000000AA,1,activator %car%)"},
         [](World& w, Scene&, DynamicData& c) { Sequencer(w, c); }},
        {"fire an event tag when fired, to every system", "EFireEventTag",
         [](Scene&) { return Record("EFireEventTag").U32(0xAA).U32(1).U32(1).Build(); },
         {"Engine(5)::Stimulus(000000AA,1,activator %car%)"},
         [](World& w, Scene&, DynamicData& c) { Sequencer(w, c); }},
        {"event tag mode 2 does nothing", "EFireEventTag",
         [](Scene&) { return Record("EFireEventTag").U32(0xAA).U32(2).U32(1).Build(); }, {},
         [](World& w, Scene&, DynamicData& c) { Sequencer(w, c); }},
        {"stimulus to a named system", "EProcessStimulus",
         [](Scene&) { return Record("EProcessStimulus").U32(0x51).U32(0xBB).U32(0x3C56741D).Build(); },
         {"System(00000051)::Input(000000BB,12.5,0,3)"}, [](World& w, Scene&, DynamicData& c) { Sequencer(w, c); }},
        {"stimulus to this system", "EProcessStimulus",
         [](Scene&) { return Record("EProcessStimulus").U32(kThis).U32(0xBB).U32(0x669EC6BC).Build(); },
         {"System(00000052)::Input(000000BB,12.5,0,1)"}, [](World& w, Scene&, DynamicData& c) { Sequencer(w, c); }},
        {"stimulus to every system", "EProcessStimulus",
         [](Scene&) { return Record("EProcessStimulus").U32(0).U32(0xBB).U32(0).Build(); },
         {"Engine(5)::Input(000000BB,12.5,0,2)"}, [](World& w, Scene&, DynamicData& c) { Sequencer(w, c); }},
        {"stimulus without an engine", "EProcessStimulus",
         [](Scene&) { return Record("EProcessStimulus").U32(0).U32(0xBB).U32(0).Build(); }, {}},
        {"reset the sequencer", "EResetSequencer", [](Scene&) { return Record("EResetSequencer").Build(); },
         {"Engine(5)::Reset(12.5)"}, [](World& w, Scene&, DynamicData& c) { Sequencer(w, c); }},
        {"reset this system", "EResetSystem", [](Scene&) { return Record("EResetSystem").U32(kThis).Build(); },
         {"System(00000052)::Reset(12.5,2)"}, [](World& w, Scene&, DynamicData& c) { Sequencer(w, c); }},
        {"reset a named system", "EResetSystem", [](Scene&) { return Record("EResetSystem").U32(0x51).Build(); },
         {"System(00000051)::Reset(12.5,2)"}, [](World& w, Scene&, DynamicData& c) { Sequencer(w, c); }},
        {"reset with the null key", "EResetSystem", [](Scene&) { return Record("EResetSystem").U32(0).Build(); }, {},
         [](World& w, Scene&, DynamicData& c) { Sequencer(w, c); }},
    };
    // Every row gets a new scene and reset services, so setups such as scriptedOnly or the null
    // mission need no undoing. The function-level statics above are not part of that reset.
    RunCases(*this, cases);
}

// The kind is the last number of the logged Input calls: the row with 0x3C56741D ends in 3 and the
// one with 0x669EC6BC in 1.
TEST_F(CopWorldEvents, StimulusKindsMapAsListed)
{
    EXPECT_EQ(EProcessStimulus::InputKind(0x3C56741D), 3);
    EXPECT_EQ(EProcessStimulus::InputKind(0x669EC6BC), 1);
    EXPECT_EQ(EProcessStimulus::InputKind(0x936F462E), 4);
    EXPECT_EQ(EProcessStimulus::InputKind(0xCC7F660A), 0);
    // Key 0 gives kind 2, not kind 0, and so does a key outside the four above. A record with an
    // empty kind field therefore still sends a stimulus, as the "every system" row shows.
    EXPECT_EQ(EProcessStimulus::InputKind(0), 2);
    EXPECT_EQ(EProcessStimulus::InputKind(0x102ABF91), 2);
}

TEST_F(CopWorldEvents, AreaStimulusReachesEnginesWithinTheRadius)
{
    // Static because the engine table keeps their addresses; the clears below undo what an earlier
    // run of this test may have left. They get no systems, since the record's system key is 0 and
    // the input goes to the engine as a whole.
    static RecEngineSeq near(7), far(8);
    near.systems.clear();
    far.systems.clear();
    engines.engines[7] = &near;
    engines.engines[8] = &far;
    // Constructing a Model registers only its handle. The area search goes through ModelList, so
    // each one is also added there by hand.
    rec::Model a, b, c;
    a.model.engine = &near;
    a.model.position = bVector3{1, 0, 0};
    b.model.engine = &far;
    // Distance 10 lies outside the radius of 5 used below, while the first model at distance 1
    // lies inside. The third is at the centre but has no engine, so it must be skipped and not
    // dereferenced.
    b.model.position = bVector3{10, 0, 0};
    c.model.position = bVector3{0, 0, 0}; // no engine
    ModelList::Add(MODEL_ALL, &a.model);
    ModelList::Add(MODEL_ALL, &b.model);
    ModelList::Add(MODEL_ALL, &c.model);
    Calls().clear();
    DynamicData context{};
    context.position = bVector4{0, 0, 0, 1};
    // Fields in order: system key, stimulus, kind key, radius. Kind key 0x936F462E is the one that
    // maps to 4, the last number of the expected call.
    std::vector<uint8_t> record = Record("EProcessAreaStimulus").U32(0).U32(0xCC).U32(0x936F462E).F32(5).Build();
    CreateAndFire(record, context, "EProcessAreaStimulus");
    EXPECT_EQ(Calls(), Calls_t{"Engine(7)::Input(000000CC,12.5,0,4)"});

    // Radius 0 posts nothing.
    Calls().clear();
    std::vector<uint8_t> zero = Record("EProcessAreaStimulus").U32(0).U32(0xCC).U32(0).F32(0).Build();
    CreateAndFire(zero, context, "EProcessAreaStimulus");
    EXPECT_TRUE(Calls().empty());
    // The models are locals and their destructors only unregister handles. Without this the list
    // would keep pointers to dead objects after the test.
    ModelList::Clear();
}

// Checks the count in two ways: as a range where the random reduction takes part, and exactly
// where it does not.
TEST_F(CopWorldEvents, PuddleCountsAreReducedAndBounded)
{
    AddCollection(Catalogue::kPuddleClass, 0x99);
    struct Case {
        int32_t count;
        int32_t reduction;
        int maxPuddles;
        int minPuddles;
    };
    // With count 3 and reduction 3 between one and three puddles must remain, so the reduction may
    // not remove them all. A negative count gives none, a reduction on a count of 0 must not push
    // it below zero, and 1 << 30 is capped at 4096.
    const Case cases[] = {{3, 0, 3, 3}, {3, 3, 3, 1}, {-5, 0, 0, 0}, {0, 9, 0, 0}, {1 << 30, 0, 4096, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Calls().clear();
        // Restarting the random sequence makes each case independent of how many numbers the
        // earlier ones drew.
        bSetRandomSeed(kRandomInitialSeed);
        EventSys::Post<EPuddle>(0, 0x99u, c.count, c.reduction, 1.0f, bVector4{0, 0, 0, 1});
        Drain();
        EXPECT_LE(int(Calls().size()), c.maxPuddles);
        EXPECT_GE(int(Calls().size()), c.minPuddles);
    }
    // Puddles are scattered within the radius around the position.
    Calls().clear();
    // Without a reduction the count is exact, 50. Radius 2 around x = 100 and z = 100 allows 98 to
    // 102 on both axes.
    EventSys::Post<EPuddle>(0, 0x99u, 50, 0, 2.0f, bVector4{100, 0, 100, 1});
    Drain();
    ASSERT_EQ(Calls().size(), 50u);
    for (const std::string& call : Calls()) {
        float x, y, z;
        // x, y and z are set only if all three numbers were read, so the test stops here
        // otherwise. The height is read but not compared, because it comes from the ground and not
        // from the scatter.
        ASSERT_EQ(std::sscanf(call.c_str(), "WorldEffects::AddPuddle((%f,%f,%f)", &x, &y, &z), 3) << call;
        EXPECT_GE(x, 98.0f);
        EXPECT_LE(x, 102.0f);
        EXPECT_GE(z, 98.0f);
        EXPECT_LE(z, 102.0f);
    }
}

// The surface effect names the collection of the attribute database: the one asked for, or the
// class's "default" when that one is missing.
TEST_F(CopWorldEvents, SurfaceEffectFallsBackToTheClassDefaultInTheAttributeDatabase)
{
    struct Seen {
        // The cast is valid because the handler is registered for MNotifySurfaceFX::kType only.
        // The user pointer is the address of the test's local variable.
        static void On(const Pellian::Message& m, void* user)
        {
            *static_cast<uint32_t*>(user) = reinterpret_cast<const MNotifySurfaceFX&>(m).fCollection;
        }
    };
    // Starts at 1, a value the first check does not accept, so a message that never arrives fails
    // the test.
    uint32_t seen = 1;
    uint32_t id = Pellian::Handler::Register(
        Pellian::Handler::ForFunction(&Seen::On, &seen, MNotifySurfaceFX::kType, 0, true), UCrc32::HashString("Gameplay"));
    // The default is present from the start, so the first post also shows that an existing
    // collection wins over it.
    AddCollection(EventAttributes::kSurfaceEffectClass, Attrib::kDefaultCollectionKey);
    AddCollection(EventAttributes::kSurfaceEffectClass, 0x1234);
    EventSys::Post<ESurfaceEffect>(0, 0x1234u);
    Drain();
    EXPECT_EQ(seen, 0x1234u);
    // No collection 0x5678 was added, so the default's key is delivered. With no default either,
    // the table row above expects 0.
    EventSys::Post<ESurfaceEffect>(0, 0x5678u);
    Drain();
    EXPECT_EQ(seen, Attrib::kDefaultCollectionKey);
    // The handler holds the address of a local, so it must be gone before the test returns.
    Pellian::Handler::Unregister(&id);
}
