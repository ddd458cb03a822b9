/*
 * Checks how a budget of 1000 units is counted, held and freed by deleting vehicles, and how a
 * parameter record gets its cost. The fixture owns the fake vehicles, installs a table of car
 * types and resets the held units around each test. A request goes through the fixture to
 * MakeRoom, which consults the fake caches, tells them of a removal and deletes the vehicle.
 * Caches and destructors write to one shared log, so its order shows what happened first. Once a
 * vehicle has been deleted this way, the fixture must give up its owning pointer before clearing
 * its list. The last tests check the record itself, without the fixture.
 */
#include <gtest/gtest.h>

#include "game/engine/Seam.h"
#include "game/engine/services/ComponentRegistries.h"
#include "game/frontend/public/IGarage.h"
#include "game/physics/VehicleBudget.h"
#include "game/physics/VehicleParams.h"
#include "game/render/public/ICarRender.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// One log for removal notices and deletions, in the order they happen. It is static because a
// vehicle's destructor must still reach it when the budget code does the deleting.
std::vector<std::string>& Removed()
{
    static std::vector<std::string> removed;
    return removed;
}

// The addresses of the fake vehicles deleted so far (compared, never read).
std::vector<const void*>& DeletedAddresses()
{
    static std::vector<const void*> deleted;
    return deleted;
}

// Holds the object in a base class so that it is constructed before the IUnknown base, whose
// constructor is given its address. As a member of FakeVehicle it would be constructed after that
// base. FakeVehicle must therefore keep ObjectHolder first in its list of bases.
struct ObjectHolder {
    UCOM::Object fObject;
};

// A listed vehicle with a fixed budget record; its name is what the caches see removed.
class FakeVehicle final : public ObjectHolder, public BudgetedVehicle, public UCOM::IUnknown {
public:
    FakeVehicle(std::string name, uint32_t cost, uint32_t carType, uint32_t flags = VehicleCost::kCarTypeKnown)
        : UCOM::IUnknown(&fObject, UCOM::IdOf<FakeVehicle>()), fName(std::move(name)), fCost{cost, flags, carType}
    {
    }
    ~FakeVehicle() override
    {
        Removed().push_back("delete " + fName);
        // Records the address of the whole FakeVehicle, the same one the fixture's unique_ptr
        // holds, so Forget can match the two.
        DeletedAddresses().push_back(this);
    }
    static const char* InterfaceId() { return "FakeVehicle"; }
    const VehicleCost& GetBudgetRecord() const override { return fCost; }
    // The caches receive this pointer, and NameOf casts it back to FakeVehicle.
    const UCOM::IUnknown* GetCacheIdentity() const override { return this; }
    std::string fName;
    VehicleCost fCost;
};

// The cast is unchecked: the pointer must be the IUnknown base of a FakeVehicle that is still
// alive.
std::string NameOf(const UCOM::IUnknown* vehicle) { return static_cast<const FakeVehicle*>(vehicle)->fName; }

// A cache with a fixed answer per vehicle name (default `fallback`) that logs removal notices.
class TestCache final : public IVehicleCache {
public:
    TestCache(UCOM::Object* owner, std::string name, int fallback) : IVehicleCache(owner), fName(std::move(name)), fFallback(fallback) {}
    int CanReleaseVehicle(const UCOM::IUnknown* vehicle) override
    {
        // Uses find because operator[] would insert a 0 for an unlisted name, and that 0 would
        // then replace the fallback.
        auto found = fAnswers.find(NameOf(vehicle));
        return found != fAnswers.end() ? found->second : fFallback;
    }
    // Reads the vehicle's name, so the notice has to arrive before the vehicle is deleted.
    void OnVehicleRemoved(const UCOM::IUnknown* vehicle) override { Removed().push_back(fName + " told " + NameOf(vehicle)); }
    std::string fName;
    int fFallback;
    std::map<std::string, int> fAnswers;
};

// Car types by model-name hash.
class CarTypes final : public ICarRender {
public:
    uint32_t GetCarTypeFromHash(uint32_t hash) override
    {
        auto found = fIds.find(hash);
        // An unknown hash gives car type 0, so tests number their types from 1.
        return found != fIds.end() ? found->second : 0;
    }
    bool FindCarTypeInfo(uint32_t carType, CarTypeInfo* out) override
    {
        auto found = fInfo.find(carType);
        if (found == fInfo.end())
            return false;
        *out = found->second;
        return true;
    }
    void Add(const char* model, uint32_t id, int32_t budget, bool flag = false, int32_t category = -1)
    {
        // Stored under the hash that VehicleAttributes computes, so a lookup by model name finds
        // it. Adding a model again replaces its id.
        fIds[VehicleAttributes::ModelNameHash(model)] = id;
        fInfo[id] = CarTypeInfo{category, budget, flag};
    }
    std::map<uint32_t, uint32_t> fIds;
    std::map<uint32_t, CarTypeInfo> fInfo;
};

class BudgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log, the addresses and the held units outlive a fixture, so leftovers from an
        // earlier test would change the counts here.
        Removed().clear();
        DeletedAddresses().clear();
        VehicleBudget::ResetHeldUnits();
        Seam<ICarRender>::Install(&types);
    }
    void TearDown() override
    {
        vehicles.clear();
        // Uninstalled here because the table is a fixture member and is destroyed soon after.
        Seam<ICarRender>::Install(nullptr);
        VehicleBudget::ResetHeldUnits();
    }
    // The returned pointer does not own the vehicle; it dangles once the budget code deletes the
    // vehicle or the list is cleared.
    FakeVehicle* Add(const std::string& name, uint32_t cost, uint32_t carType, uint32_t flags = VehicleCost::kCarTypeKnown)
    {
        vehicles.push_back(std::make_unique<FakeVehicle>(name, cost, carType, flags));
        return vehicles.back().get();
    }
    // Vehicles that MakeRoom deleted are no longer ours to delete.
    void Forget()
    {
        // Releasing a deleted vehicle's pointer prevents a second delete when the list is cleared.
        // The entry stays behind as null, which later passes skip because no deleted address is
        // null.
        for (auto& v : vehicles)
            if (std::find(DeletedAddresses().begin(), DeletedAddresses().end(), v.get()) != DeletedAddresses().end())
                (void)v.release();
        DeletedAddresses().clear();
    }
    bool Request(uint32_t units, IVehicleCache* requester)
    {
        VehicleBudget::Request request;
        request.name = "test";
        request.units = units;
        request.requester = requester;
        // Clearing the list between cases records addresses too, and the allocator may reuse them.
        // A stale match would make Forget release a living vehicle, which would then leak and go
        // on counting.
        DeletedAddresses().clear();
        const bool ok = VehicleBudget::MakeRoom(request);
        Forget();
        return ok;
    }
    std::vector<std::string> Deleted() const
    {
        std::vector<std::string> out;
        // Keeps just the deletions, without the notices: "delete c1" gives "c1", as the prefix is
        // 7 characters long.
        for (const std::string& line : Removed())
            if (line.rfind("delete ", 0) == 0)
                out.push_back(line.substr(7));
        return out;
    }

    CarTypes types;
    // Two owners, so a test can give a cache the requester's owner or a different one. As fixture
    // members they outlive the caches declared in test bodies.
    UCOM::Object requesterObject, otherObject;
    std::vector<std::unique_ptr<FakeVehicle>> vehicles;
};

} // namespace

TEST(VehicleBudgetOrder, CandidatesSortByTypeCountThenExactMatchThenSize)
{
    using C = VehicleBudget::EvictionCandidate;
    // In each candidate the second number is how many vehicles its type has and the third is its
    // cost. The count decides between equal costs only: in the third row a cost of 60 matching the
    // shortfall wins although the other type has 9 vehicles.
    struct Case {
        C a, b;
        uint32_t shortfall;
        bool aFirst;
        const char* why;
    } cases[] = {
        {{nullptr, 3, 40, 0, 1}, {nullptr, 1, 40, 0, 2}, 50, true, "equal costs: the type with more vehicles"},
        {{nullptr, 1, 40, 0, 1}, {nullptr, 3, 40, 0, 2}, 50, false, "equal costs: the type with fewer goes later"},
        {{nullptr, 1, 60, 0, 1}, {nullptr, 9, 100, 0, 2}, 60, true, "an exact match beats a larger cost"},
        {{nullptr, 1, 100, 0, 1}, {nullptr, 1, 60, 0, 2}, 60, false, "the exact match is b"},
        {{nullptr, 1, 100, 0, 1}, {nullptr, 1, 40, 0, 2}, 60, true, "else the larger cost"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.aFirst, VehicleBudget::CompareEvictionCandidates(c.a, c.b, c.shortfall)) << c.why;
}

TEST_F(BudgetTest, MakeRoomRemovesTheFewestVehiclesThatCoverTheShortfall)
{
    // The shortfall is used units plus request minus 1000. In the two-40s case 854 + 40 + 40 + 33
    // + 33 = 1000 are used, so a request for 50 is 50 short. c1 goes first because type 5 has
    // three vehicles, counting the two that are not offered, and c0 follows for the remaining 10.
    // In the last case c2 covers 100 of 110, then c1 with 60 goes before c0 with 40.
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> candidates; // cost, car type
        uint32_t fixed;                                        // units of a vehicle nobody gives up
        uint32_t request;
        bool ok;
        std::vector<std::string> deleted;
    } cases[] = {
        {"900 used, 100 fits", {{100, 1}}, 800, 100, true, {}},
        {"900 used, 101 needs 1 unit", {{100, 1}}, 800, 101, true, {"c0"}},
        {"shortfall 60 of 40, 60, 100: the exact 60 alone", {{40, 1}, {60, 2}, {100, 3}}, 800, 60, true, {"c1"}},
        {"shortfall 50 of two 40s: the type with 3 vehicles first, both go",
         {{40, 7}, {40, 5}, {33, 5}, {33, 5}}, 854, 50, true, {"c1", "c0"}},
        {"shortfall 200 of 150: nothing goes", {{100, 1}, {50, 2}}, 850, 200, false, {}},
        {"shortfall 110 of 100, 60, 40: the larger first until reached", {{40, 1}, {60, 2}, {100, 3}}, 800, 110, true,
         {"c2", "c1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Removed().clear();
        TestCache requester(&requesterObject, "requester", 1);
        // Not passed to Request, yet it is consulted as well; its 1 leaves the choice to the
        // requester's answers.
        TestCache other(&otherObject, "other", 1);
        Add("fixed", c.fixed, 99);
        // An answer of 0 keeps the filler vehicle in place, so its units stay used throughout the
        // case.
        requester.fAnswers["fixed"] = 0;
        for (size_t i = 0; i < c.candidates.size(); ++i)
            Add("c" + std::to_string(i), c.candidates[i].first, c.candidates[i].second);
        // The 33-unit fillers of the two-40s case are not offered.
        if (c.candidates.size() == 4)
            requester.fAnswers["c2"] = requester.fAnswers["c3"] = 0;
        const uint32_t usedBefore = VehicleBudget::GetUsedUnits();
        EXPECT_EQ(c.ok, Request(c.request, &requester));
        EXPECT_EQ(c.deleted, Deleted());
        if (!c.ok) {
            EXPECT_EQ(usedBefore, VehicleBudget::GetUsedUnits()) << "a failed request removes nothing";
        }
        // The first log entry must be the requester's notice, ahead of both the other cache's
        // notice and the deletion.
        if (!c.deleted.empty()) {
            EXPECT_EQ("requester told " + c.deleted[0], Removed()[0]) << "caches hear of a removal before the delete";
        }
        // Removes the survivors so their units do not count in the next case. Their deletions are
        // logged too, which is why a case starts by clearing the log.
        vehicles.clear();
    }
}

TEST_F(BudgetTest, VetoesAndTheRequestersAnswerDecideWhoMayGo)
{
    TestCache requester(&requesterObject, "requester", 1);
    // Its fallback of 0 would veto every vehicle if it were asked, and the second request below
    // could not succeed.
    TestCache sameOwner(&requesterObject, "same owner", 0); // not asked: it shares the requester's owner
    TestCache other(&otherObject, "other", 1);
    Add("fixed", 700, 1);
    requester.fAnswers["fixed"] = 2; // only the answer 1 from the requester continues
    Add("vetoed", 200, 2);
    other.fAnswers["vetoed"] = 0;
    Add("free", 100, 3);
    // All 1000 units are used, so the request is 150 short. Had the answer 2 counted as consent,
    // "fixed" with 700 units would have covered it.
    EXPECT_FALSE(Request(150, &requester)) << "only 100 units may go";
    EXPECT_TRUE(Deleted().empty());
    EXPECT_TRUE(Request(100, &requester));
    EXPECT_EQ(std::vector<std::string>{"free"}, Deleted());
    // The 100 units just granted are not in this figure: MakeRoom frees units but does not mark
    // them as used.
    EXPECT_EQ(900u, VehicleBudget::GetUsedUnits()) << "the vetoed vehicle is kept";
}

TEST_F(BudgetTest, ExemptVehiclesNeverCountAndHeldUnitsDo)
{
    Add("exempt", 33, 1, VehicleCost::kCarTypeKnown | VehicleCost::kBudgetExempt);
    Add("counted", 400, 2);
    EXPECT_EQ(400u, VehicleBudget::GetUsedUnits());
    // 400 used plus 500 fits within 1000, so nothing has to go.
    EXPECT_TRUE(VehicleBudget::Hold(500, nullptr));
    EXPECT_EQ(500, VehicleBudget::GetHeldUnits());
    EXPECT_EQ(900u, VehicleBudget::GetUsedUnits());
    EXPECT_EQ(100u, VehicleBudget::GetFreeUnits());
    // Created after the first hold, it refuses to give up vehicles. The next hold of 200 would
    // reach 1100, and removing "counted" would otherwise have covered the 100 missing.
    TestCache keeper(&otherObject, "keeper", 0);
    EXPECT_FALSE(VehicleBudget::Hold(200, nullptr)) << "every vehicle is kept: the hold does not fit";
    EXPECT_EQ(500, VehicleBudget::GetHeldUnits());
    VehicleBudget::ReleaseHold(500);
    EXPECT_EQ(400u, VehicleBudget::GetUsedUnits());
}

TEST_F(BudgetTest, AnExemptVehicleIsNeverRemovedToMakeRoom)
{
    // Its 33 recorded units do not count, so removing it frees nothing: counting them towards the
    // shortfall would let the used units pass 1000.
    TestCache requester(&requesterObject, "requester", 1);
    Add("counted", 960, 1);
    requester.fAnswers["counted"] = 0;
    Add("exempt", 33, 2, VehicleCost::kCarTypeKnown | VehicleCost::kBudgetExempt);
    Add("small", 10, 3);
    // 960 + 10 + 60 = 1030 is 30 too many. The exempt vehicle's 33 would seem to cover that, while
    // "small" frees just 10.
    EXPECT_FALSE(Request(60, &requester)) << "only 10 units can be freed";
    EXPECT_TRUE(Deleted().empty());
    // 960 + 10 + 40 = 1010, so "small" covers the shortfall of 10 exactly.
    EXPECT_TRUE(Request(40, &requester));
    EXPECT_EQ(std::vector<std::string>{"small"}, Deleted());
    EXPECT_EQ(960u, VehicleBudget::GetUsedUnits());
}

TEST_F(BudgetTest, AHoldMakesRoomByRemovingVehicles)
{
    Add("a", 600, 1);
    Add("b", 300, 2);
    // Hold is called directly, so the steps Request normally does around MakeRoom are done by
    // hand: old addresses are cleared first and the deleted vehicle is released afterwards.
    DeletedAddresses().clear();
    EXPECT_TRUE(VehicleBudget::Hold(300, nullptr));
    Forget();
    EXPECT_EQ(std::vector<std::string>{"a"}, Deleted()) << "shortfall 200, neither cost matches it: the larger goes";
    // The 300 of "b" plus the 300 now held.
    EXPECT_EQ(600u, VehicleBudget::GetUsedUnits());
}

TEST_F(BudgetTest, CostsComeFromTheCarTypesBudget)
{
    // Budgets outside 33 to 1000 are brought to the nearer limit: 10 costs 33 and 5000 costs 1000,
    // while 500 stays as it is. The true given for "mid" shows up as 0x20 in the cost's flags.
    types.Add("tiny", 1, 10);
    types.Add("huge", 2, 5000);
    types.Add("mid", 3, 500, true);
    struct Case {
        const char* model;
        uint32_t creation;
        uint32_t cost, flags, carType;
    } cases[] = {
        {"tiny", 0, 33, 0x1, 1},
        {"huge", 0, 1000, 0x1, 2},
        {"mid", 0, 500, 0x21, 3},
        {"mid", 0x200, 33, 0x221, 3},  // exempt: records 33
        {"unknown", 0x8, 0, 0x8, 0},   // unknown car type: no cost, bit 0 clear
        {nullptr, 0, 0, 0, 0},         // an absent name hashes as the empty text
    };
    for (const Case& c : cases) {
        // The creation flags are carried into the result: 0x200 with the known-type bit 0x1 and
        // the 0x20 of "mid" gives 0x221.
        const VehicleCost cost = VehicleParams::GetVehicleCostOfModel(c.model, c.creation);
        EXPECT_EQ(c.cost, cost.cost) << (c.model ? c.model : "(null)");
        EXPECT_EQ(c.flags, cost.flags) << (c.model ? c.model : "(null)");
        EXPECT_EQ(c.carType, cost.carType) << (c.model ? c.model : "(null)");
    }
}

TEST_F(BudgetTest, ReserveBudgetNeedsAKnownTypeAndARequesterUnlessExempt)
{
    // Registering the empty name gives the records below, built without attributes, a known type
    // costing 300.
    types.Add("", 4, 300); // unbound attributes read no model name
    TestCache requester(&requesterObject, "requester", 1);
    VehicleParams plain(&requester, 1, 0, 0, nullptr);
    EXPECT_TRUE(plain.ReserveBudget());
    EXPECT_EQ(300u, plain.budget.cost);
    VehicleParams orphan(nullptr, 1, 0, 0, nullptr);
    EXPECT_FALSE(orphan.ReserveBudget()) << "no requesting cache";
    VehicleParams exempt(nullptr, 1, VehicleParams::kExemptFromBudget, 0, nullptr);
    EXPECT_TRUE(exempt.ReserveBudget()) << "an exempt vehicle needs no room";
    EXPECT_EQ(33u, exempt.budget.cost);
    Add("big", 800, 5);
    // Keeps "big" in place, so 800 + 300 = 1100 cannot be brought down to 1000.
    requester.fAnswers["big"] = 0;
    EXPECT_FALSE(plain.ReserveBudget()) << "300 more does not fit beside 800";
    // Without ids the empty name no longer finds a type, so the next record fails even though it
    // has a requester.
    types.fIds.clear();
    VehicleParams unknown(&requester, 1, 0, 0, nullptr);
    EXPECT_FALSE(unknown.ReserveBudget());
    EXPECT_EQ(0u, unknown.budget.flags & VehicleCost::kCarTypeKnown);
}

TEST(VehicleParamsRecord, ACopyPointsAtItselfAndConstructorsFillTheirVariant)
{
    const bVector3 at{1, 2, 3}, facing{0, 0, -1};
    // The cast gives the null pointer a type, so it matches a constructor that accepts a RideInfo
    // pointer.
    VehicleParams record(nullptr, 3, 0x400, 0x1234, at, facing, static_cast<const RideInfo*>(nullptr), 7);
    EXPECT_EQ(VehicleParams::TypeKey(), record.typeKey);
    EXPECT_EQ(&record, record.self);
    EXPECT_EQ(&record, record.selfAgain);
    EXPECT_EQ(1u, record.constructed);
    EXPECT_EQ(7, record.extraInt);
    EXPECT_EQ(0x400u, record.creationFlags);
    // A plain member-by-member copy would leave both self pointers aimed at the source record and
    // dangling once that is gone.
    VehicleParams copy(record);
    EXPECT_EQ(&copy, copy.self);
    EXPECT_EQ(&copy, copy.selfAgain);
    EXPECT_EQ(0x1234u, copy.modelKey);
    EXPECT_EQ(-1.0f, copy.direction.z);
    VehicleParams plain;
    EXPECT_EQ(1.0f, plain.direction.z) << "facing +z unless given";
    plain.SetFlags(0x4);
    plain.SetFlags(0x20);
    // The second call adds to the first: 0x4 | 0x20 = 0x24, where an overwrite would leave 0x20.
    EXPECT_EQ(0x24u, plain.resultFlags);
}

namespace {
struct PaintScreen final : IGarage {
    const void* GetPaintStateManager() override { return &manager; }
    // Only its address matters; it stands for the paint screen's state and its value is not read.
    int manager = 0;
};
} // namespace

TEST(VehicleParamsRecord, ThePaintScreensRideStateIsNoRideSource)
{
    PaintScreen garage;
    Seam<IGarage>::Install(&garage);
    const int otherSource = 0;
    // Both sources fail to resolve with result flag 0x1. They differ in what is left behind: the
    // paint screen's own state is cleared to null, while the other pointer stays in the record.
    for (const void* source : {static_cast<const void*>(&garage.manager), static_cast<const void*>(&otherSource)}) {
        VehicleParams params;
        params.garageRideSource = source;
        EXPECT_FALSE(params.ResolvePresetRide()) << "no vehicle collection";
        EXPECT_EQ(0x1u, params.resultFlags);
        EXPECT_EQ(source == &garage.manager ? nullptr : source, params.garageRideSource);
    }
    // Uninstalled before the local garage goes out of scope, so later tests do not find a dangling
    // pointer.
    Seam<IGarage>::Install(nullptr);
}
