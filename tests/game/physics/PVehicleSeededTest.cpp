// A seeded run against a plain model: vehicles of random driver classes, vehicle classes, car
// types and costs are created through the factory within the budget, destroyed, given new driver
// classes, overrides and simple physics; evicted vehicles are deleted at once. After every tick
// the lists, the implementations serving each mechanic and the used units match the model.
#include "game/physics/PVehicleTestSupport.h"

#include <algorithm>
#include <random>
#include <set>

using namespace pvehicle_test;

namespace {

// What the run expects of one live vehicle. An override sits in pending until the tick commits it,
// because the vehicle keeps serving the old implementation until then.
struct Model {
    int driverClass;
    bool chopper;
    bool exempt;
    bool vetoed;
    uint32_t cost;
    uint32_t carType;
    bool simple = false;
    std::map<uint32_t, std::string> overrides;      // committed
    std::map<uint32_t, std::string> pending;         // set this tick
    bool pendingChange = false;
};

// The helicopter matters for class 2 alone; a class-3 helicopter still gets AIVehicleRacecar.
// Classes 4 and 9, which the run also draws, take the default.
std::string ExpectedAI(int c, bool chopper)
{
    switch (c) {
    case 0: case 6: return "AIVehicleHuman";
    case 1: case 5: return "AIVehicleTraffic";
    case 2: return chopper ? "AIVehicleHelicopter" : "AIVehicleCopCar";
    case 3: return "AIVehicleRacecar";
    case 7: case 8: return "AIVehicleGhost";
    default: return "AIVehicleEmpty";
    }
}

// The order of the tests is the rule being checked. Audio is settled before the overrides, and an
// exempt vehicle has no damage even when one is overridden. The class rules come last, so a
// class-8 vehicle shows "-" for damage until DrawCar is set on it and then shows DrawCar.
std::string Expected(const Model& m, uint32_t mechanic)
{
    const int c = m.driverClass;
    if (mechanic == M().audio)
        return m.exempt || c == 8 ? "-" : "SoundCar";
    if (mechanic == M().damage && m.exempt)
        return "-";
    if (auto o = m.overrides.find(mechanic); o != m.overrides.end())
        return o->second;
    if (mechanic == M().rigidBody)
        return c == 6 || c == 7 ? "RBRemote" : c == 8 ? "RBGhost" : "RBVehicle";
    // A helicopter keeps ChassisHuman whatever its class or simple flag. A class-5 car has
    // ChassisSimple at once, a class-1 car only while simple physics is on.
    if (mechanic == M().suspension)
        return (m.simple && !m.chopper) || (!m.chopper && c >= 2 && c <= 8) ? "ChassisSimple" : "ChassisHuman";
    if (mechanic == M().ai)
        return ExpectedAI(c, m.chopper);
    if (mechanic == M().damage)
        return c == 8 ? "-" : "DamageVehicle";
    return "?";
}

// Ascending, because ListsOf walks the list numbers upwards and the vectors are compared element
// by element. List 8 is left out since the run never deactivates a vehicle. Class 3, for example,
// gives 0, 2, 3, 6, 10.
std::vector<int> ExpectedLists(int c)
{
    std::vector<int> lists{0};
    auto in = [&](int list, bool member) {
        if (member)
            lists.push_back(list);
    };
    in(1, c == 0 || c == 6);
    in(2, c >= 1 && c <= 3);
    in(3, c == 3);
    in(4, c == 2);
    in(5, c == 1);
    in(6, c == 0 || c == 3 || c == 6 || c == 7);
    in(7, c == 6 || c == 7);
    in(10, c == 0 || c == 3 || c == 6 || c == 7);
    in(11, c == 8);
    return lists;
}

// Answers 0 for the vehicles the run marks vetoed and logs every removal notice.
struct VetoCache final : IVehicleCache {
    explicit VetoCache(UCOM::Object* owner) : IVehicleCache(owner) {}
    int CanReleaseVehicle(const UCOM::IUnknown* vehicle) override { return vetoed.count(vehicle) != 0 ? 0 : 1; }
    void OnVehicleRemoved(const UCOM::IUnknown* vehicle) override { removed.push_back(vehicle); }
    // Holds addresses, so the run has to take a vehicle out before destroying it; a later vehicle
    // could be allocated at the same address and inherit the veto.
    std::set<const UCOM::IUnknown*> vetoed;
    std::vector<const UCOM::IUnknown*> removed;
};

} // namespace

TEST_F(VehicleFixture, SeededRunMatchesAPlainModel)
{
    const uint32_t budgets[] = {40, 100, 250, 33, 500};
    const char* models[] = {"m0", "m1", "m2", "m3", "m4"};
    for (uint32_t t = 0; t < 5; ++t) {
        types.ids[VehicleAttributes::ModelNameHash(models[t])] = t + 1;
        types.info[t + 1] = CarTypeInfo{-1, int32_t(budgets[t]), false};
        for (int chopper = 0; chopper < 2; ++chopper) {
            const uint32_t key = 0x1000 + t * 2 + uint32_t(chopper);
            AddVehicle(key, chopper ? "CHOPPER" : "CAR", models[t]);
            world.records[key] = typeRecord;
        }
    }
    UCOM::Object requesterOwner, vetoOwner;
    Requester requester(&requesterOwner);
    VetoCache veto(&vetoOwner);

    // A fixed seed and a plain modulo give the same draws with every standard library; the results
    // of std::uniform_int_distribution are left to the implementation.
    std::mt19937 rng(4141);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    std::map<PVehicle*, Model> model;
    int evictions = 0, refusals = 0;

    for (int tick = 0; tick < 600; ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        const int op = pick(100);
        std::vector<PVehicle*> live;
        for (auto& entry : model)
            live.push_back(entry.first);
        // The map is ordered by address, which can differ from run to run. Sorting by handle keeps
        // the drawn vehicle reproducible.
        std::sort(live.begin(), live.end(), [&](PVehicle* a, PVehicle* b) { return a->GetHandle() < b->GetHandle(); });
        PVehicle* some = live.empty() ? nullptr : live[size_t(pick(int(live.size())))];

        // With 30 vehicles alive a draw below 40 falls through to the next branch and destroys
        // one, which keeps the population bounded. With none alive, draws from 40 up only tick.
        if (op < 40 && model.size() < 30) {
            const uint32_t t = uint32_t(pick(5));
            const bool chopper = pick(4) == 0;
            const bool exempt = pick(10) == 0;
            const int driver = pick(10);
            VehicleParams params(&requester, uint32_t(driver), exempt ? uint32_t(VehicleParams::kExemptFromBudget) : 0u,
                                 0x1000 + t * 2 + (chopper ? 1 : 0), bVector3{0, 0, 0}, bVector3{0, 0, 1},
                                 static_cast<const RideInfo*>(nullptr), 0);
            // The model's prediction: room, or the cost multiset the eviction removes.
            uint32_t used = 0;
            for (auto& [v, m] : model)
                used += m.exempt ? 0 : m.cost;
            const uint32_t cost = budgets[t];
            bool expectMade = true;
            // Costs are compared rather than vehicles, because the sort keys can tie: two vehicles
            // of equal cost and type are interchangeable here, and the notices decide which one
            // leaves the model.
            std::multiset<uint32_t> expectRemoved;
            if (!exempt && used + cost > 1000) {
                const uint32_t shortfall = used + cost - 1000;
                std::map<uint32_t, uint32_t> perType;
                for (auto& [v, m] : model)
                    ++perType[m.carType];
                // Candidates are ranked by an exact match with the shortfall first, then by higher
                // cost, then by the type with more vehicles alive. With 900 units used and a new
                // cost of 250 the shortfall is 150; no type costs exactly that, so a 500 goes
                // first and suffices alone. Vetoed and exempt vehicles are no candidates, though
                // they count in perType.
                std::vector<std::tuple<int, int64_t, int64_t, uint32_t>> keys;
                for (auto& [v, m] : model)
                    if (!m.vetoed && !m.exempt)
                        keys.emplace_back(m.cost == shortfall ? 0 : 1, -int64_t(m.cost), -int64_t(perType[m.carType]), m.cost);
                std::sort(keys.begin(), keys.end());
                uint32_t sum = 0;
                for (const auto& k : keys) {
                    if (sum >= shortfall)
                        break;
                    sum += std::get<3>(k);
                    expectRemoved.insert(std::get<3>(k));
                }
                // A refusal evicts nothing: if 150 units are missing and the candidates are a 100
                // and a 40, the 140 they would free are too few and both stay.
                if (sum < shortfall || keys.empty()) {
                    expectMade = false;
                    expectRemoved.clear();
                }
            }
            veto.removed.clear();
            ISimable* made = CreatePhysicsObject(VehicleParams::kVehicleClass, &params);
            ASSERT_EQ(expectMade, made != nullptr);
            std::multiset<uint32_t> removed;
            for (const UCOM::IUnknown* gone : veto.removed) {
                auto it = std::find_if(model.begin(), model.end(),
                                       [&](auto& e) { return static_cast<const IVehicle*>(e.first) == gone; });
                ASSERT_NE(it, model.end()) << "a removal notice for a vehicle the model has";
                removed.insert(it->second.cost);
                // Has to precede the insertion of the new vehicle, which may have been given the
                // address of an evicted one and would then meet its old entry.
                model.erase(it);
                ++evictions;
            }
            EXPECT_EQ(expectRemoved, removed);
            if (made == nullptr) {
                ++refusals;
                EXPECT_EQ(VehicleParams::kBudgetRefused, params.resultFlags);
            } else {
                auto* v = dynamic_cast<PVehicle*>(made);
                ASSERT_NE(nullptr, v);
                const bool vetoed = pick(4) == 0;
                if (vetoed)
                    veto.vetoed.insert(static_cast<IVehicle*>(v));
                model[v] = Model{driver, chopper, exempt, vetoed, exempt ? 33u : cost, t + 1, false, {}, {}, false};
            }
        } else if (op < 52 && some != nullptr) {
            veto.vetoed.erase(static_cast<IVehicle*>(some));
            model.erase(some);
            if (pick(2) == 0) {
                delete some;
            } else {
                some->Kill();
                PhysicsObject::Garbage().Flush();
            }
        } else if (op < 67 && some != nullptr) {
            const int driver = pick(10);
            some->SetDriverClass(driver);
            model[some].driverClass = driver;
        } else if (op < 85 && some != nullptr) {
            const uint32_t mechanic = pick(2) == 0 ? M().suspension : M().damage;
            const char* impl = mechanic == M().suspension ? (pick(2) ? "ChassisSimple" : "ChassisHuman") : "DrawCar";
            Model& m = model[some];
            // Asking for the implementation already in service is no change and leaves no
            // override. The model must not record one, or a later driver class change would be
            // expected to keep that chassis.
            if (Serving(some, mechanic) != impl) {
                m.pending[mechanic] = impl;
                m.pendingChange = true;
            }
            some->SetBehaviorOverride(mechanic, Impl(impl));
        } else if (some != nullptr) {
            Model& m = model[some];
            m.simple = !m.simple;
            m.overrides.clear();
            m.pending.clear();
            some->SetSimplePhysics(m.simple);
        }

        Tick();
        for (auto& [v, m] : model) {
            for (auto& [mechanic, impl] : m.pending)
                m.overrides[mechanic] = impl;
            m.pending.clear();
        }

        uint32_t used = 0;
        for (auto& [v, m] : model) {
            used += m.exempt ? 0 : m.cost;
            ASSERT_EQ(ExpectedLists(m.driverClass), ListsOf(v)) << "driver class " << m.driverClass;
            for (uint32_t mechanic : {M().rigidBody, M().suspension, M().ai, M().damage, M().audio})
                ASSERT_EQ(Expected(m, mechanic), Serving(v, mechanic)) << "driver class " << m.driverClass;
            EXPECT_EQ(m.simple, v->IsSimplePhysics());
        }
        ASSERT_EQ(used, VehicleBudget::GetUsedUnits());
        ASSERT_LE(used, 1000u);
        ASSERT_EQ(int(model.size()), BudgetedVehicle::Count());
        ASSERT_EQ(int(model.size()), VehicleList::Count(0));
    }
    // Without these two a change of seed or odds could leave the eviction paths untouched and the
    // run would still pass.
    EXPECT_GT(evictions, 5) << "the run exercised evictions";
    EXPECT_GT(refusals, 0) << "and refusals";
    for (auto& entry : model)
        delete entry.first;
}
