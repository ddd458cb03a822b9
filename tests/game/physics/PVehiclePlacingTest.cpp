// Placing a vehicle on the ground: a body without wheel mounts sits its half height above the
// ground; a car with four wheel mounts is fitted to the ground under them (pitch and roll of a
// slope, ride height less the static compression under its weight); a wheel over no ground fails.
#include "game/physics/PVehicleTestSupport.h"
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/engine/sim/SimConnection.h"
#include "game/render/public/CarRenderPackets.h"

#include <cmath>

using namespace pvehicle_test;

namespace {

// Wheels 0 front left, 1 front right, 2 rear left, 3 rear right; x is right, z forward.
struct MountedChassis final : IChassis {
    explicit MountedChassis(UCOM::Object* owner) : IChassis(owner) {}
    const bVector3* GetWheelPosition(int) const override { return nullptr; }
    void MatchSpeed(float, bool) override {}
    bool GetWheelMount(int wheel, bVector3* out) const override
    {
        static const bVector3 mounts[4] = {{-0.8f, -0.3f, 1.3f}, {0.8f, -0.3f, 1.3f}, {-0.8f, -0.3f, -1.3f}, {0.8f, -0.3f, -1.3f}};
        *out = mounts[wheel];
        return true;
    }
    float GetRideHeight(int) const override { return 0.1f; }
    float GetWheelStaticCompression(int, float load) const override
    {
        lastLoad = load;
        return 0.05f;
    }
    mutable float lastLoad = 0.0f;
};

class MountedHolder final : public Behavior {
public:
    explicit MountedHolder(const BehaviorParams& p) : Behavior(p, 0), fChassis(OwnerObject(p)) {}
    void Reset() override {}
    MountedChassis fChassis;
};

Behavior* MakeMounted(const BehaviorParams& p) { return new MountedHolder(p); }
Behavior::Factory::Prototype gMounted{"MountedChassis", &MakeMounted};

// Ground rising along z (slope) and along x (bank); none beyond x = limit.
struct SlopedWorld final : IWorld {
    bool FindGround(const bVector3& p, float* height, bVector3* normal) override
    {
        if (p.x > limit)
            return false;
        *height = base + slope * p.z + bank * p.x;
        *normal = bVector3{0.0f, 1.0f, 0.0f};
        return true;
    }
    float base = 2.0f, slope = 0.0f, bank = 0.0f, limit = 1e9f;
};

class Placing : public VehicleFixture {
protected:
    void SetUp() override
    {
        VehicleFixture::SetUp();
        Seam<IWorld>::Install(&sloped);
    }
    PVehicle* MakeMounted(uint32_t key, const char* vehicleClass = "CAR")
    {
        PVehicle* v = Make(3, AddVehicle(key, vehicleClass, "car"));
        v->SetBehaviorOverride(M().suspension, Impl("MountedChassis"));
        v->CommitBehaviorOverrides();
        body = static_cast<RecBody*>(v->GetCachedRigidBody());
        return v;
    }
    SlopedWorld sloped;
    RecBody* body = nullptr;
};

bVector3 Row(const bMatrix4& m, int r)
{
    const bVector4& v = r == 0 ? m.v0 : r == 1 ? m.v1 : m.v2;
    return bVector3{v.x, v.y, v.z};
}

} // namespace

TEST_F(Placing, FlatGroundRestsTheWheelsOnTheirContacts)
{
    PVehicle* v = MakeMounted(1);
    ASSERT_TRUE(v->SetVehicleOnGround(bVector3{10.0f, 50.0f, 20.0f}, bVector3{0.0f, 0.0f, 1.0f}, false));
    // Each mount stands its ride height less its compression above the ground (2 + 0.1 - 0.05),
    // and the mounts sit 0.3 m below the centre, so the centre is 2.35 m up. The body's half
    // height (0.5) plays no part: counting it too left the car floating half a metre up.
    EXPECT_FLOAT_EQ(10.0f, body->position.x);
    EXPECT_FLOAT_EQ(2.05f + 0.3f, body->position.y);
    EXPECT_FLOAT_EQ(20.0f, body->position.z);
    EXPECT_NEAR(1.0f, Row(body->orientation, 1).y, 1e-6f);
    EXPECT_NEAR(1.0f, Row(body->orientation, 2).z, 1e-6f);
    EXPECT_FALSE(v->IsOffSurface());
    auto* chassis = static_cast<MountedChassis*>(v->GetChassis());
    EXPECT_FLOAT_EQ(-9.81f * 1000.0f, chassis->lastLoad) << "the load is gravity times mass";
    delete v;
}

TEST_F(Placing, ASlopeAndABankTiltTheCar)
{
    sloped.slope = 0.1f;
    sloped.bank = -0.05f;
    PVehicle* v = MakeMounted(2);
    ASSERT_TRUE(v->SetVehicleOnGround(bVector3{0.0f, 50.0f, 0.0f}, bVector3{0.0f, 0.0f, 1.0f}, false));
    const bVector3 forward = Row(body->orientation, 2), up = Row(body->orientation, 1), right = Row(body->orientation, 0);
    EXPECT_NEAR(0.1f / std::sqrt(1.01f), forward.y, 1e-5f) << "nose up the slope";
    // The right axis lies in the ground plane: right side down the bank.
    EXPECT_NEAR(-0.05f * right.x + 0.1f * right.z, right.y, 1e-5f);
    EXPECT_LT(right.y, -0.04f);
    EXPECT_NEAR(0.0f, forward.x * up.x + forward.y * up.y + forward.z * up.z, 1e-5f);
    EXPECT_NEAR(0.0f, right.x * up.x + right.y * up.y + right.z * up.z, 1e-5f);
    EXPECT_GT(up.y, 0.99f);
    delete v;
}

TEST_F(Placing, AWheelOverNoGroundFailsAndLeavesThePositionAsGiven)
{
    sloped.limit = 0.5f; // the right wheels (x = +0.8) find nothing
    PVehicle* v = MakeMounted(3);
    EXPECT_FALSE(v->SetVehicleOnGround(bVector3{0.0f, 50.0f, 0.0f}, bVector3{0.0f, 0.0f, 1.0f}, false));
    EXPECT_FLOAT_EQ(50.0f, body->position.y);
    EXPECT_TRUE(v->IsOffSurface());
    delete v;
}

TEST_F(Placing, BodiesWithoutWheelMountsSitTheirHalfHeightAboveTheGround)
{
    struct Case {
        const char* name;
        const char* vehicleClass;
        bool mounted;
    } cases[] = {{"a helicopter", "CHOPPER", true}, {"a chassis without mounts", "CAR", false}};
    uint32_t key = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PVehicle* v = c.mounted ? MakeMounted(++key, c.vehicleClass) : Make(3, AddVehicle(++key, c.vehicleClass, "car"));
        body = static_cast<RecBody*>(v->GetCachedRigidBody());
        EXPECT_TRUE(v->SetVehicleOnGround(bVector3{1.0f, 50.0f, 1.0f}, bVector3{1.0f, 0.0f, 0.0f}, false));
        EXPECT_FLOAT_EQ(2.5f, body->position.y);
        EXPECT_NEAR(1.0f, Row(body->orientation, 2).x, 1e-6f) << "facing the flattened direction";
        delete v;
    }
}

TEST_F(Placing, AHelicopterStaysAboveTheTerrainUnderIt)
{
    struct Case {
        const char* name;
        bool hasTerrain;
        float terrain;
        float y;
    } cases[] = {{"no terrain", false, 0.0f, 2.5f},
                 {"terrain below the ground's height", true, 1.0f, 2.5f},
                 {"terrain above it", true, 4.25f, 4.25f}};
    uint32_t key = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        types.hasTerrain = c.hasTerrain;
        types.terrain = c.terrain;
        PVehicle* v = MakeMounted(++key, "CHOPPER");
        EXPECT_TRUE(v->SetVehicleOnGround(bVector3{1.0f, 50.0f, 1.0f}, bVector3{0.0f, 0.0f, 1.0f}, false));
        EXPECT_FLOAT_EQ(c.y, body->position.y);
        delete v;
    }
    types.hasTerrain = false;
}

namespace {

std::vector<std::pair<bVector4, uint32_t>>& BodyUpdates()
{
    static std::vector<std::pair<bVector4, uint32_t>> updates;
    return updates;
}

int32_t OnBodyUpdate(const Sim::Packet& packet, void*)
{
    const auto& send = static_cast<const WorldConn::Pkt_Body_Send&>(packet);
    BodyUpdates().push_back({send.Matrix().v3, send.WorldID()});
    return 1;
}

} // namespace

TEST_F(Placing, ThePlacedPoseIsSentToTheWorldOnce)
{
    Sim::RegisterPacketHandler(WorldConn::Pkt_Body_Send::kHandlerKey, &OnBodyUpdate, nullptr);
    BodyUpdates().clear();
    PVehicle* v = MakeMounted(40);
    EXPECT_TRUE(v->SetVehicleOnGround(bVector3{3.0f, 50.0f, -2.0f}, bVector3{0.0f, 0.0f, 1.0f}, false));
    ASSERT_EQ(1u, BodyUpdates().size());
    const bVector4 row = BodyUpdates()[0].first;
    EXPECT_FLOAT_EQ(body->position.x, row.x);
    EXPECT_FLOAT_EQ(body->position.y, row.y);
    EXPECT_FLOAT_EQ(body->position.z, row.z);
    EXPECT_FLOAT_EQ(1.0f, row.w);
    EXPECT_EQ(v->GetWorldID(), BodyUpdates()[0].second);
    sloped.limit = -100.0f; // no ground: placed as given, and still sent
    EXPECT_FALSE(v->SetVehicleOnGround(bVector3{3.0f, 50.0f, -2.0f}, bVector3{0.0f, 0.0f, 1.0f}, false));
    ASSERT_EQ(2u, BodyUpdates().size());
    EXPECT_FLOAT_EQ(50.0f, BodyUpdates()[1].first.y);
    delete v;
    Sim::UnregisterPacketHandler(WorldConn::Pkt_Body_Send::kHandlerKey, &OnBodyUpdate, nullptr);
}

namespace {

struct Hitch final : IArticulatedVehicle {
    explicit Hitch(UCOM::Object* owner) : IArticulatedVehicle(owner) {}
    ISimable* GetTractor() override { return nullptr; }
    IVehicle* GetTrailer() override { return trailer; }
    bool PlaceTrailer() override
    {
        ++placed;
        return placeable;
    }
    IVehicle* trailer = nullptr;
    bool placeable = true;
    int placed = 0;
};

class TowingBody final : public Behavior {
public:
    explicit TowingBody(const BehaviorParams& p) : Behavior(p, 0), fBody(OwnerObject(p)), fHitch(OwnerObject(p)) {}
    void Reset() override {}
    RecBody fBody;
    Hitch fHitch;
};
Behavior* MakeTowing(const BehaviorParams& p) { return new TowingBody(p); }

struct LoadingModel final : IRenderable {
    using IRenderable::IRenderable;
    bool IsRenderReady() const override { return false; }
};
class LoadingDrawing final : public Behavior {
public:
    explicit LoadingDrawing(const BehaviorParams& p) : Behavior(p, 0), fModel(OwnerObject(p)) {}
    void Reset() override {}
    LoadingModel fModel;
};
Behavior* MakeLoadingDrawing(const BehaviorParams& p) { return new LoadingDrawing(p); }
Behavior::Factory::Prototype gLoadingDrawing{"LoadingDrawing", &MakeLoadingDrawing};
Behavior::Factory::Prototype gTowing{"TowingBody", &MakeTowing};

} // namespace

TEST_F(Placing, ATowedTrailerFollowsPlacingSpeedAndActivation)
{
    PVehicle* trailer = Make(4, AddVehicle(50, "TRAILER", "trailer"));
    PVehicle* truck = Make(1, AddVehicle(51, "CAR", "truck"));
    truck->SetBehaviorOverride(M().rigidBody, Impl("TowingBody"));
    truck->CommitBehaviorOverrides();
    IArticulatedVehicle* found = nullptr;
    ASSERT_TRUE(UCOM::QueryInterface(static_cast<const UCOM::Object*>(static_cast<PhysicsObject*>(truck)), &found));
    auto* hitch = static_cast<Hitch*>(found);
    hitch->trailer = trailer;

    EXPECT_TRUE(truck->SetVehicleOnGround(bVector3{0, 10, 0}, bVector3{0, 0, 1}, false));
    EXPECT_EQ(1, hitch->placed);
    hitch->placeable = false;
    EXPECT_FALSE(truck->SetVehicleOnGround(bVector3{0, 10, 0}, bVector3{0, 0, 1}, false)) << "the trailer was not placed";
    EXPECT_TRUE(truck->IsOffSurface());

    truck->SetSpeed(12.0f);
    EXPECT_FLOAT_EQ(12.0f, truck->GetSpeed());
    EXPECT_FLOAT_EQ(12.0f, trailer->GetSpeed());
    truck->SetActivationState(2);
    EXPECT_EQ(2, trailer->GetActivationState());
    truck->SetActivationState(2); // no change for the truck: the trailer is told again
    EXPECT_EQ(2, trailer->GetActivationState());

    EXPECT_FALSE(truck->IsLoading());
    trailer->SetBehaviorOverride(M().draw, Impl("LoadingDrawing"));
    trailer->CommitBehaviorOverrides();
    {
        // A car waits for its models only where a car render peer can be opened.
        const Sim::ConnectionRegistration renderer(RenderConn::CarConnectionClass(),
                                                   [](const Sim::ConnectionData&) -> Sim::Connection* { return nullptr; });
        EXPECT_TRUE(trailer->IsLoading());
        EXPECT_TRUE(truck->IsLoading()) << "loading while its trailer is";
    }
    EXPECT_FALSE(trailer->IsLoading()) << "without a car render peer nothing is loaded for it";
    delete truck;
    delete trailer;
}

namespace {

// A truck's fifth wheel: the trailer it tows, the two hitch points and whether they are joined.
struct FifthWheel final : IArticulatedVehicle {
    explicit FifthWheel(UCOM::Object* owner) : IArticulatedVehicle(owner) {}
    ISimable* GetTractor() override { return FindOn<ISimable>(GetOwner()); }
    IVehicle* GetTrailer() override { return trailer; }
    bVector3 GetMountPosition(bool trailerSide) const override
    {
        return trailerSide ? bVector3{0.0f, 0.2f, 3.0f} : bVector3{0.0f, 0.5f, -1.5f};
    }
    bool PlaceTrailer() override { return true; }
    bool IsConnected() const override { return connected; }
    IVehicle* trailer = nullptr;
    bool connected = true;
};

class HitchingBody final : public Behavior {
public:
    explicit HitchingBody(const BehaviorParams& p) : Behavior(p, 0), fBody(OwnerObject(p)), fHitch(OwnerObject(p)) {}
    void Reset() override {}
    RecBody fBody;
    FifthWheel fHitch;
};
Behavior* MakeHitching(const BehaviorParams& p) { return new HitchingBody(p); }
Behavior::Factory::Prototype gHitching{"HitchingBody", &MakeHitching};

} // namespace

// A hitched trailer rests its front (wheels 0 and 1) on the truck's hitch point, whose height is
// the truck's: the trailer's mounts there become its hitch point. Unhitched, it sits on its
// four wheels like a car.
TEST_F(Placing, AHitchedTrailerRestsItsFrontOnTheTrucksHitch)
{
    PVehicle* trailer = MakeMounted(60, "TRAILER");
    PVehicle* truck = Make(1, AddVehicle(61, "TRACTOR", "truck"));
    truck->SetBehaviorOverride(M().rigidBody, Impl("HitchingBody"));
    truck->CommitBehaviorOverrides();
    IArticulatedVehicle* found = nullptr;
    ASSERT_TRUE(UCOM::QueryInterface(static_cast<const UCOM::Object*>(static_cast<PhysicsObject*>(truck)), &found));
    auto* hitch = static_cast<FifthWheel*>(found);
    hitch->trailer = trailer;
    static_cast<RecBody*>(truck->GetCachedRigidBody())->position = bVector3{0.0f, 3.0f, 4.0f};

    // The hitch stands at (0, 3.5, 2.5); the rear mounts at 2 + 0.1 - 0.05 = 2.05, 1.3 m behind.
    // Forward runs from the rear pair's contacts (z -1.3) up to the hitch's (z 3, y 3.5).
    ASSERT_TRUE(trailer->SetVehicleOnGround(bVector3{0.0f, 50.0f, 0.0f}, bVector3{0.0f, 0.0f, 1.0f}, false));
    const float length = std::sqrt(1.45f * 1.45f + 4.3f * 4.3f);
    const bVector3 forward = Row(body->orientation, 2);
    EXPECT_NEAR(0.0f, forward.x, 1e-5f);
    EXPECT_NEAR(1.45f / length, forward.y, 1e-5f);
    EXPECT_NEAR(4.3f / length, forward.z, 1e-5f);
    // Mean contact y 2.775 less the turned mean mount (0, -0.05, 0.85).
    EXPECT_NEAR(2.775f - (-0.05f * 4.3f + 0.85f * 1.45f) / length, body->position.y, 1e-5f);
    EXPECT_FALSE(trailer->IsOffSurface());

    // Unhitched: the four wheels, level.
    hitch->connected = false;
    ASSERT_TRUE(trailer->SetVehicleOnGround(bVector3{0.0f, 50.0f, 0.0f}, bVector3{0.0f, 0.0f, 1.0f}, false));
    EXPECT_NEAR(1.0f, Row(body->orientation, 2).z, 1e-6f);
    EXPECT_FLOAT_EQ(2.05f + 0.3f, body->position.y);
    delete truck;
    delete trailer;
}
