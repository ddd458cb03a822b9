/*
 * Each double answers a query from a public field that the test sets, and turns each report it
 * keeps into a counter or a list that the test reads back. Pointers between the doubles are raw
 * and not owned, so a test keeps the pointed-to objects alive while they are in use. Two types
 * also touch global state for as long as they live: one installs the cop manager, the other lists
 * a pursuit. PerpData has to be built before a prop that takes its cost from it, and Struck
 * assembles the parts of one hit object around a shared interface table.
 */
#pragma once
// Stand-ins for the perpetrator and racer tests: the cop manager, a pursuit in the pursuit list,
// gameplay (statuses, statistics, infractions), the front end's UI sounds, the race status and
// parameters, a racer record, the attribute data (heat, costs, props) and the objects a car
// strikes (props, police cars, traffic) with their causality records.
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/AIVehiclePerp.h"
#include "game/core/attrib/AttribKey.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/physics/PhysicsObject.h"
#include "tests/game/engine/TestAttributeDatabase.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace perptest {

// Both answers start as false, so a test has to switch on deployment and pursuit separately.
struct RecordingCopMgr : ICopMgr {
    bool CanDeployCops() override { return deploy; }
    bool CanStartPursuit() override { return startPursuit; }
    bool deploy = false, startPursuit = false;
};
// Installs the cop manager for the scope.
struct ScopedCopMgr {
    explicit ScopedCopMgr(ICopMgr* manager) { ICopMgr::SetInstance(manager); }
    // Leaves no manager installed instead of putting back the previous one, so an inner scope ends
    // an outer one's installation too.
    ~ScopedCopMgr() { ICopMgr::SetInstance(nullptr); }
    ScopedCopMgr(const ScopedCopMgr&) = delete;
    ScopedCopMgr& operator=(const ScopedCopMgr&) = delete;
};

// A live pursuit of `target`, listed while it exists, counting what the suspect feeds it.
struct TestPursuit : IPursuit {
    TestPursuit() { PursuitList::Add(PURSUIT_ACTIVE, this); }
    ~TestPursuit() override { PursuitList::Remove(PURSUIT_ACTIVE, this); }
    // A copy would not pass through the listing constructor, yet its destructor would still remove
    // an entry.
    TestPursuit(const TestPursuit&) = delete;
    TestPursuit& operator=(const TestPursuit&) = delete;
    bool IsActive() const override { return true; }
    // Ending has no effect here: IsActive stays true and the pursuit stays listed until the object
    // is destroyed.
    void EndPursuit() override {}
    ISimable* GetTarget() const override { return target; }
    float GetMeterCooldown() const override { return meterCooldown; }
    bool IsMeterBusted() const override { return busted; }
    // The sum and the number of calls are kept apart, so a reported cost of 0 still shows. Costs
    // of 250 and 0 give costTotal 250 and costCount 2.
    void AddCostToState(int32_t cost) override
    {
        costTotal += cost;
        ++costCount;
    }
    void CountCopDamaged(ISimable*) override { ++copsDamaged; }
    void CountTrafficHit() override { ++trafficHits; }
    ISimable* target = nullptr;
    float meterCooldown = 1.0f;
    bool busted = false;
    int32_t costTotal = 0, costCount = 0, copsDamaged = 0, trafficHits = 0;
};

struct TestRaceParameters : GRaceParameters {
    int GetEventKind() override { return eventKind; }
    int32_t GetIntAttribute(uint32_t key) override
    {
        // Looks up with find, so reading an unset key yields 0 without adding an entry to the map.
        const auto it = ints.find(key);
        return it != ints.end() ? it->second : 0;
    }
    int eventKind = 1;
    std::map<uint32_t, int32_t> ints;
};

struct TestRacerInfo : IRacerInfo {
    void NotifyDestroyed() override {}
    void NotifyEngineBlown() override {}
    // Answers false whatever flags are asked for.
    bool HasFlags(uint32_t) const override { return false; }
    float GetPctComplete() override { return percent; }
    // Shares its counter with GetTrafficHits, so a hit counted by the code under test is what it
    // reads back afterwards.
    void IncrementTrafficHits() override { ++trafficHits; }
    int GetTrafficHits() override { return trafficHits; }
    float percent = 0.0f;
    int trafficHits = 0;
};

struct TestRaceStatus : IRaceStatus {
    IRacerInfo* GetRacerInfo(ISimable* racer) override
    {
        // Compares by address and returns the first match. A simable that is not listed gets null,
        // which is how a test presents a car outside the race.
        for (const auto& [simable, info] : racers)
            if (simable == racer)
                return info;
        return nullptr;
    }
    int GetRaceType() const override { return raceType; }
    // The play mode comes from raceMode, which is set independently of raceType.
    int GetPlayMode() const override { return raceMode; }
    GRaceParameters* GetRaceParameters() override { return parameters; }
    int raceType = 0;
    int raceMode = 0;
    GRaceParameters* parameters = nullptr;
    std::vector<std::pair<ISimable*, IRacerInfo*>> racers;
};

struct TestGameStatus : IGameStatus {
    int GetEventMode() override { return eventMode; }
    int eventMode = 0;
};

// Gameplay: the statuses it has now, and the statistics and infractions reported to it.
struct TestGameplay : IGameplay {
    IRaceStatus* RaceStatus() override { return race; }
    IGameStatus* GameStatus() override { return game; }
    void IncrementStat(const char* name) override { stats.emplace_back(name); }
    void ReportInfraction(uint32_t kind, float value) override { infractions.emplace_back(kind, value); }
    int GetCurrentGameMode() override { return gameMode; }
    bool HasCurrentActivity() override { return activity; }
    // Counts exact name matches; repeated reports are each kept in stats, so two reports of one
    // name give 2.
    size_t CountStat(const std::string& name) const
    {
        size_t n = 0;
        for (const std::string& s : stats)
            n += s == name ? 1 : 0;
        return n;
    }
    // Matches on the kind alone; the reported value stays in infractions for a test that needs it.
    size_t CountInfraction(uint32_t kind) const
    {
        size_t n = 0;
        for (const auto& [k, v] : infractions)
            n += k == kind ? 1 : 0;
        return n;
    }
    // Null until a test assigns them, so by default the code under test sees neither a race status
    // nor a game status.
    IRaceStatus* race = nullptr;
    IGameStatus* game = nullptr;
    int gameMode = 0;
    bool activity = false;
    std::vector<std::string> stats;
    std::vector<std::pair<uint32_t, float>> infractions;
};

struct TestFrontEnd : IFrontEnd {
    bool PlayUISound(uint32_t key) override
    {
        sounds.push_back(key);
        return true;
    }
    std::vector<uint32_t> sounds;
};

// The attribute data: the heat class's "default" collection, the costs to the state and a prop
// class whose tenth layout field is the prop's cost.
struct PerpData {
    static constexpr uint32_t kPropClass = 0x5E7B0001u;
    static uint32_t Key(const char* name) { return Attrib::StringToKey(name); }

    PerpData()
    {
        // Each pair is a field key and its byte offset. SetHeat writes at the same offsets, 0 and
        // 4, so the two must change together.
        db.AddClass(AIVehiclePerp::kHeatClass,
                    {{AIVehiclePerp::kMaxHeatLevelKey, 0}, {AIVehiclePerp::kSecondsPerLevelKey, 4}});
        heat = db.AddCollection(AIVehiclePerp::kHeatClass, AIVehiclePerp::kHeatDefault);
        db.AddClass(AIVehiclePerp::kCostClass, {{AIVehiclePerp::kCostKey, 0}});
        // Each collection is stored under the hashed name in the database and under the plain name
        // in costs, which lets SetCost take the readable name. No cost is written here.
        for (const char* name : {"perp_hit_cop_direct", "perp_hit_cop_indirect", "perp_hit_cop_explosion"})
            costs[name] = db.AddCollection(AIVehiclePerp::kCostClass, Key(name));
        // Offset 36 is nine four-byte fields in, hence the tenth field; SetPropCost writes to the
        // same offset.
        db.AddClass(kPropClass, {{Key("perptest_cost"), 36}});
        prop = db.AddCollection(kPropClass, Key("perptest_prop"));
        SetHeat(5, 10);
    }
    void SetHeat(int32_t maxLevel, int32_t secondsPerLevel)
    {
        TestAttributeDatabase::SetValue(heat, 0, maxLevel);
        TestAttributeDatabase::SetValue(heat, 4, secondsPerLevel);
    }
    // The name must be one of the three added by the constructor. For another name, operator[]
    // would insert a null collection and pass that to SetValue.
    void SetCost(const char* name, int32_t cost) { TestAttributeDatabase::SetValue(costs[name], 0, cost); }
    void SetPropCost(int32_t cost) { TestAttributeDatabase::SetValue(prop, 36, cost); }

    TestAttributeDatabase db;
    Attrib::Collection* heat = nullptr;
    Attrib::Collection* prop = nullptr;
    std::map<std::string, Attrib::Collection*> costs;
};

// A simulation object a car may strike or pass its causality to: its kind, handle, damage flag
// and causality record.
struct StruckSimable : simtest::RegisteredSimable {
    explicit StruckSimable(UCOM::Object* owner) : simtest::RegisteredSimable(owner) {}
    int GetSimableType() const override { return kind; }
    bool HasDamageFlag() const override { return damageFlag; }
    // Keeps only the latest cause and time, while causalitySets counts the calls, so being given
    // cause 0 can be told from never being given one.
    void SetCausality(HCAUSE c, float t) override
    {
        cause = c;
        causeTime = t;
        ++causalitySets;
    }
    float GetCausalityTime() const override { return causeTime; }
    HCAUSE GetCause() const override { return cause; }
    int kind = 1;
    bool damageFlag = false;
    HCAUSE cause = 0;
    float causeTime = 0.0f;
    int causalitySets = 0;
};

struct PropBody : IBody {
    explicit PropBody(UCOM::Object* owner) : IBody(owner) {}
    void GetTransform(bMatrix4* out) const override { *out = bMatrix4{}; }
    void GetLinearVelocity(bVector3* out) const override { *out = bVector3{0, 0, 0}; }
    void GetAngularVelocity(bVector3* out) const override { *out = bVector3{0, 0, 0}; }
    void GetHalfExtents(bVector3* out) const override { *out = bVector3{1, 1, 1}; }
    const Attrib::Instance& GetAttributes() const override { return attributes; }
    uint32_t GetWorldID() const override { return 0; }
    // Stays default-constructed unless Struck is given a PerpData for a prop.
    Attrib::Instance attributes;
};

struct CopAI : IPursuitAI {
    explicit CopAI(UCOM::Object* owner) : IPursuitAI(owner) {}
    bool IsInPursuit() const override { return inPursuit; }
    void SetHitByTarget(bool hit) override { hitByTarget = hit; }
    bool WasHitByTarget() const override { return hitByTarget; }
    bool inPursuit = false, hitByTarget = false;
};

struct CopVehicleAI : IVehicleAI {
    CopVehicleAI(UCOM::Object* owner, ISimable* simable) : IVehicleAI(owner), target(simable) {}
    // Points at the member, so the result is never null and lives as long as this AI.
    AITarget* GetTarget() override { return &target; }
    AITarget target;
};

struct StruckVehicle : simtest::QuietVehicle {
    StruckVehicle(UCOM::Object* owner, ISimable* simable) : simtest::QuietVehicle(owner, simable) {}
    bool IsWrecked() const override { return wrecked; }
    bool wrecked = false;
};

// Holds no state; having one is what sets a traffic car apart from a plain vehicle.
struct TrafficMark : ITrafficAI {
    explicit TrafficMark(UCOM::Object* owner) : ITrafficAI(owner) {}
    void StartTraffic(float) override {}
};

// A struck object of one of the kinds: a prop (kind 2, with a prop body), a police car, a
// traffic car, a plain vehicle, or a carrier of passed causality.
class Struck {
public:
    enum class Kind { kProp, kCop, kTraffic, kVehicle };
    // Builds only the parts the kind needs and leaves the other pointers null. For example, kCop
    // gives simable kind 1 with vehicle, cop and copVehicleAI set, and body and traffic null. The
    // data argument matters only for kProp.
    explicit Struck(Kind k, PerpData* data = nullptr) : kind(k)
    {
        simable.kind = k == Kind::kProp ? 2 : 1;
        if (k == Kind::kProp) {
            body = std::make_unique<PropBody>(&table);
            if (data != nullptr)
                body->attributes = Attrib::Instance(data->prop, nullptr);
        } else {
            vehicle = std::make_unique<StruckVehicle>(&table, &simable);
        }
        if (k == Kind::kCop) {
            cop = std::make_unique<CopAI>(&table);
            copVehicleAI = std::make_unique<CopVehicleAI>(&table, &simable);
        }
        if (k == Kind::kTraffic)
            traffic = std::make_unique<TrafficMark>(&table);
    }
    Kind kind;
    // Declared ahead of the parts because each is constructed with its address. Members are
    // destroyed in reverse order, so the parts go before the table does.
    UCOM::Object table{8};
    StruckSimable simable{&table};
    std::unique_ptr<PropBody> body;
    std::unique_ptr<StruckVehicle> vehicle;
    std::unique_ptr<CopAI> cop;
    std::unique_ptr<CopVehicleAI> copVehicleAI;
    std::unique_ptr<TrafficMark> traffic;
};

} // namespace perptest
