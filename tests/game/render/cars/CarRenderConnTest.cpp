// Vehicle render connections: creation through the connection factory, the live list and its
// lookup, numbered dummy wheels, the ride info's life and the service packet's wheel numbering.
#include "tests/game/render/cars/CarRenderConnSupport.h"

#include "game/render/public/ICarRender.h"

#include <cstdio>

namespace {

using carconntest::CarConnFixture;
using carconntest::ScriptedCarPeer;

// Every car type uses numbered dummy wheels.
struct ConnDummyWheelTypes final : ICarRender {
    // The type number is ignored and any lookup succeeds, so whatever car a test opens is given
    // the default record with only the dummy wheel flag raised.
    bool FindCarTypeInfo(uint32_t, CarTypeInfo* out) override
    {
        *out = CarTypeInfo{};
        out->flagD9102C65 = true;
        return true;
    }
};

// Formats the number into the name and hashes the result, so 7 with "DUMMY_WHEEL_REAR%d" gives the
// key of "DUMMY_WHEEL_REAR7". The longest name used here has 19 characters, well within the
// buffer.
uint32_t ConnDummyKey(const char* format, int n)
{
    char name[40];
    std::snprintf(name, sizeof name, format, n);
    return bStringHash(name);
}

using CarRenderConnTest = CarConnFixture;

// The mask holds the free numbers, not the taken ones: number n is bit n - 1, a set bit is free, 0
// means none is left and kAllDummyWheels means that no car holds one.
TEST_F(CarRenderConnTest, ThirtyDummyWheelCarsTakeEveryNumberAndTheThirtyFirstKeepsItsWheels)
{
    ConnDummyWheelTypes types;
    // The types must be in place before the first car opens, because the loop below expects a
    // number from the very first car on.
    cardatatest::ScopedSeam<ICarRender> seam(&types);
    ScriptedCarPeer peer;
    std::vector<CarRenderConn*> cars;
    for (int i = 0; i < 30; ++i) {
        cars.push_back(OpenCar(&peer, "CARA", 100u + uint32_t(i)));
        ASSERT_NE(cars.back(), nullptr);
        // Numbers start at 1, which leaves 0 to mean that a car has none.
        EXPECT_EQ(cars.back()->WheelDummySlot, i + 1);
        EXPECT_EQ(cars.back()->Ride->WheelDummyFront, ConnDummyKey("DUMMY_WHEEL_FRONT%d", i + 1));
        EXPECT_EQ(cars.back()->Ride->WheelDummyRear, ConnDummyKey("DUMMY_WHEEL_REAR%d", i + 1));
    }
    EXPECT_EQ(VehicleRenderConnection::DummyWheelMask(), 0u);
    // The list is full: the factory opens no 31st peer ...
    RenderConn::Pkt_Car_Open open = Open("CARA", 500);
    EXPECT_EQ(Sim::OpenConnection(Sim::kDomainRender, &peer, &open), nullptr);
    // ... and a 31st car made beside the list keeps its normal wheels and gives nothing back.
    auto* extra = new CarRenderConn(Sim::ConnectionData{&peer, &open, Sim::kDomainRender}, bStringHash("CARA"), open);
    // Number 0 comes with two zero wheel keys. Releasing such a car must leave the mask alone,
    // since a bit set here would hand out a number that another car still wears.
    EXPECT_EQ(extra->WheelDummySlot, 0);
    EXPECT_EQ(extra->Ride->WheelDummyFront, 0u);
    EXPECT_EQ(extra->Ride->WheelDummyRear, 0u);
    extra->Release();
    EXPECT_EQ(VehicleRenderConnection::DummyWheelMask(), 0u);
    // Destroying car 7 frees number 7, which the next car takes.
    cars[6]->Release();
    // The released car must leave the vector, or the closing loop would release it a second time.
    // Index 6 is the car with number 7, so bit 6 becomes free.
    cars.erase(cars.begin() + 6);
    EXPECT_EQ(VehicleRenderConnection::DummyWheelMask(), 1u << 6);
    // With 29 cars in the list the factory opens one again, and bit 6 is the only free one, so the
    // new car gets number 7 although it is the last in the list.
    cars.push_back(OpenCar(&peer, "CARB", 600));
    EXPECT_EQ(cars.back()->WheelDummySlot, 7);
    for (CarRenderConn* c : cars)
        c->Release();
    EXPECT_EQ(VehicleRenderConnection::DummyWheelMask(), VehicleRenderConnection::kAllDummyWheels);
}

// The car is released before any attach, so it never gets a render info and its ride and loader
// reference have to be given back from the loading state.
TEST_F(CarRenderConnTest, DestroyingAConnectionStillLoadingReleasesItsLoaderEntryAndRide)
{
    ScriptedCarPeer peer;
    // The ride counts are compared with one another rather than with fixed numbers, because the
    // loader's copies are counted too.
    const int ridesBefore = RideInfo::LiveRideInfoCount();
    CarRenderConn* car = OpenCar(&peer, "CARA", 7);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->State, 1);
    EXPECT_FALSE(car->IsReady());
    // The id is copied out now because neither the connection nor its ride may be read after the
    // release.
    const uint32_t id = uint32_t(car->Ride->LoaderHandle);
    ASSERT_NE(id, 0u);
    const CarLoader::LoadedCar* entry = CarLoader::Get().FindEntry(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->refCount, 1);
    // The connection's ride (the loader keeps a copy of its own in the entry).
    const int during = RideInfo::LiveRideInfoCount();
    EXPECT_GT(during, ridesBefore);
    car->Release();
    EXPECT_EQ(CarRenderInfo::LiveCount(), 0);
    // Exactly one ride goes with the connection; the loader's copy is still counted after the
    // release.
    EXPECT_EQ(RideInfo::LiveRideInfoCount(), during - 1);
    EXPECT_EQ(CarLoader::Get().ReferencedCount(), 0);
    entry = CarLoader::Get().FindEntry(id);
    // An entry may outlive its last reference, so both a missing entry and one with a count of 0
    // are accepted. It is looked up again because the earlier pointer may no longer be valid.
    EXPECT_TRUE(entry == nullptr || entry->refCount == 0);
}

TEST_F(CarRenderConnTest, ACarWithoutACarTypeGetsNoConnection)
{
    ScriptedCarPeer peer;
    EXPECT_EQ(OpenCar(&peer, "NOSUCHCAR", 3), nullptr);
    EXPECT_EQ(VehicleRenderConnection::LiveCount(), 0);
}

// Two live connections may share a world id. The lookup gives the one created first, and the later
// one takes its place once the first is released.
TEST_F(CarRenderConnTest, FindByHandleReturnsTheEarlierOfTwo)
{
    ScriptedCarPeer peer;
    CarRenderConn* first = OpenCar(&peer, "CARA", 42);
    CarRenderConn* second = OpenCar(&peer, "CARB", 42);
    CarRenderConn* other = OpenCar(&peer, "CARB", 43);
    EXPECT_EQ(VehicleRenderConnection::Find(42), first);
    EXPECT_EQ(VehicleRenderConnection::Find(43), other);
    EXPECT_EQ(VehicleRenderConnection::Find(44), nullptr);
    // The cast turns the connection into the interface type that the lookup returns, so both sides
    // compare the same base pointer.
    EXPECT_EQ(Seam<ICarRender>::Get().FindVehicleRenderConn(42), static_cast<VehicleRenderConn*>(first));
    first->Release();
    EXPECT_EQ(VehicleRenderConnection::Find(42), second);
    // The list keeps creation order when one leaves.
    EXPECT_EQ(VehicleRenderConnection::LiveAt(0), second);
    EXPECT_EQ(VehicleRenderConnection::LiveAt(1), other);
    second->Release();
    other->Release();
}

// State goes from 1 while loading to 2 with a render info and to 3 after the first successful
// service. Each attach call serves one car, so two cars need two calls.
TEST_F(CarRenderConnTest, TheRenderInfoArrivesOncePerAttachAndTheFirstServiceMakesTheCarDrawable)
{
    ScriptedCarPeer peer;
    CarRenderConn* a = OpenCar(&peer, "CARA", 1);
    CarRenderConn* b = OpenCar(&peer, "CARB", 2);
    services.Settle();
    VehicleRenderConnection::AttachPending();
    EXPECT_EQ(a->State, 2);
    EXPECT_TRUE(a->IsReady());
    EXPECT_EQ(b->State, 1) << "one render info per attach";
    VehicleRenderConnection::AttachPending();
    EXPECT_EQ(b->State, 2);
    ASSERT_NE(a->RenderInfo, nullptr);
    // The render info points at the connection's own ride, not at a copy.
    EXPECT_EQ(a->RenderInfo->Ride(), a->Ride);
    AdvanceCarRenderFrame();
    VehicleRenderConnection::UpdateAll(0.016f);
    EXPECT_EQ(a->State, 3);
    // A refused service hides the car until a service succeeds again.
    peer.answer = false;
    VehicleRenderConnection::UpdateAll(0.016f);
    EXPECT_EQ(a->Hidden, 1);
    // The refusal is kept both as a flag and as Hidden, and the next successful service clears
    // both without a new attach.
    EXPECT_NE(a->Flags & CarRenderConn::kFlagRefused, 0u);
    peer.answer = true;
    VehicleRenderConnection::UpdateAll(0.016f);
    EXPECT_EQ(a->Hidden, 0);
    EXPECT_EQ(a->Flags & CarRenderConn::kFlagRefused, 0u);
    a->Release();
    b->Release();
    EXPECT_EQ(CarRenderInfo::LiveCount(), 0);
}

TEST_F(CarRenderConnTest, TheRearWheelsArriveSwappedRelativeToTheChassisNumbering)
{
    ScriptedCarPeer peer;
    // Four different heights make any mix-up of wheels visible: chassis wheels 0, 1, 2, 3 carry
    // 0.1, 0.2, 0.3, 0.4, which arrive in render order as 0.1, 0.2, 0.4, 0.3.
    for (int i = 0; i < 4; ++i)
        peer.chassisHeight[i] = 0.1f * float(i + 1);
    CarRenderConn* car = OpenCar(&peer, "CARA", 9);
    AttachAll();
    Frame();
    EXPECT_FLOAT_EQ(car->Wheels.height[0], 0.1f);
    EXPECT_FLOAT_EQ(car->Wheels.height[1], 0.2f);
    EXPECT_FLOAT_EQ(car->Wheels.height[3], 0.3f) << "chassis wheel 2 lands in render index 3";
    EXPECT_FLOAT_EQ(car->Wheels.height[2], 0.4f);
    EXPECT_EQ(RenderConn::Pkt_Car_Service::EntryOf(2), 3);
    EXPECT_EQ(RenderConn::Pkt_Car_Service::EntryOf(3), 2);
    car->Release();
}

TEST_F(CarRenderConnTest, TheVisibleAndDistanceSentFollowTheDrawsOfThePlayerViews)
{
    ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 12);
    bMatrix4 m;
    bIdentityMatrix(&m);
    // A 3-4-5 triangle: the square root of 30 * 30 + 40 * 40 is 50.
    m.v3 = bVector4{30.0f, 40.0f, 0.0f, 1.0f};
    SetBody(12, m);
    carconntest::ConnTestMover mover;
    eGetView(1)->SetCameraMover(&mover);
    AttachAll();
    Frame({});
    EXPECT_EQ(peer.lastVisible, 0) << "never drawn";
    // The draw happens after the frame's service, so the peer hears of it only in the next frame,
    // hence the empty frame that follows.
    Frame({1});
    Frame({});
    EXPECT_EQ(peer.lastVisible, 1);
    // The camera sits at the origin of the identity view: the car's distance is 50 (less the
    // body's small drop).
    EXPECT_NEAR(peer.lastDistance, 50.0f, 0.01f);
    // One undrawn frame has already passed with the car still reported visible; these three more
    // let the report lapse.
    for (int i = 0; i < 3; ++i)
        Frame({});
    EXPECT_EQ(peer.lastVisible, 0) << "not drawn for three frames";
    // A player camera that follows the car makes it visible without a draw.
    mover.target = 12;
    Frame({});
    EXPECT_EQ(peer.lastVisible, 1);
    car->Release();
    ReleaseBodies();
}

// The simulation side of a helicopter: reports its AI value, or refuses.
struct ConnHeliPeer : Sim::IServiceable {
    bool answer = true;
    // Starts at a value that is neither 0 nor 1, so a 0 read later shows that a service really
    // wrote it.
    uint8_t lastVisible = 9;
    bool OnService(Sim::Connection*, Sim::Packet* packet) override
    {
        // The type is checked before the cast, as the packet arrives only as its base class.
        if (packet->PacketType() != RenderConn::HeliServicePacketType())
            return false;
        auto& p = *static_cast<RenderConn::Pkt_Heli_Service*>(packet);
        lastVisible = p.reportedByte;
        p.aiValue[0] = 0.75f;
        return answer;
    }
};

TEST_F(CarRenderConnTest, AHelicopterIsLoadedUpdatedAndHiddenWhenRefused)
{
    ConnHeliPeer peer;
    RenderConn::Pkt_Heli_Open open;
    open.modelKey = bStringHash("CARB");
    open.worldId = 88;
    auto* heli = static_cast<HeliRenderConn*>(Sim::OpenConnection(Sim::kDomainRender, &peer, &open));
    ASSERT_NE(heli, nullptr);
    EXPECT_EQ(heli->Ride->Usage, 5u);
    // Helicopters stand in the same live list as cars and are found by world id in the same way.
    EXPECT_EQ(VehicleRenderConnection::Find(88), heli);
    AttachAll();
    Frame({1});
    EXPECT_EQ(heli->State, 3);
    EXPECT_FLOAT_EQ(heli->HeliValue, 0.75f);
    EXPECT_EQ(peer.lastVisible, 0) << "not drawn before its first update";
    peer.answer = false;
    Frame({1});
    EXPECT_EQ(heli->Hidden, 1);
    heli->Release();
}

TEST_F(CarRenderConnTest, ASmokeOverrideWithOneValueNotNegativeSwitchesTheGlobalOverrideOn)
{
    ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 14);
    ICarRender& render = Seam<ICarRender>::Get();
    // The first value goes to wheels 0 and 1, the second to wheels 2 and 3. A negative value means
    // no override, so here only the 5 turns the global switch on.
    render.SetSmokeOverride(car, -1.0f, 5.0f);
    EXPECT_TRUE(VehicleRenderConnection::WheelOverrideActive());
    EXPECT_FLOAT_EQ(car->WheelOverride[0], -1.0f);
    EXPECT_FLOAT_EQ(car->WheelOverride[1], -1.0f);
    EXPECT_FLOAT_EQ(car->WheelOverride[2], 5.0f);
    EXPECT_FLOAT_EQ(car->WheelOverride[3], 5.0f);
    render.SetSmokeOverride(car, -1.0f, -1.0f);
    EXPECT_FALSE(VehicleRenderConnection::WheelOverrideActive());
    // Gear events: an upshift and a downshift jolt the body either way.
    car->OnDriveEvent(3);
    EXPECT_FLOAT_EQ(car->ShiftJolt, 1.0f);
    car->OnDriveEvent(4);
    EXPECT_FLOAT_EQ(car->ShiftJolt, -1.0f);
    car->OnDriveEvent(0);
    EXPECT_NE(car->Flags & CarRenderConn::kFlagBackfire, 0u);
    car->Release();
}

// Both packets name the same connection class but have their own packet types, and each reports
// the size of its complete record.
TEST_F(CarRenderConnTest, OpenAndServicePacketsAreNativeRecordsOfTheirClass)
{
    uint32_t key = 0;
    RenderConn::Pkt_Car_Open open;
    RenderConn::Pkt_Car_Service service;
    open.ConnectionClass(&key);
    EXPECT_EQ(key, UCrc32::HashString("CarRenderConn"));
    service.ConnectionClass(&key);
    EXPECT_EQ(key, UCrc32::HashString("CarRenderConn"));
    EXPECT_EQ(open.PacketType(), UCrc32::HashString("Pkt_Car_Open"));
    EXPECT_EQ(service.PacketType(), UCrc32::HashString("Pkt_Car_Service"));
    EXPECT_EQ(open.Size(), sizeof open);
    EXPECT_EQ(service.Size(), sizeof service);
}

} // namespace
