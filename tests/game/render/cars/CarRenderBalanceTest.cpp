// Cars, props and pieces made, loaded, updated and destroyed at random over many frames and views:
// at the end the live lists, the dummy-wheel numbers, the loader's references and the model slots
// balance, and every draw on the way named a live, loaded car's model.
#include "tests/game/render/cars/CarRenderConnSupport.h"

#include "game/core/UCrc32.h"
#include "game/render/cars/CarPieceConns.h"
#include "game/render/cars/FragmentRenderPackets.h"
#include "game/render/public/ICarRender.h"
#include "game/render/public/SmackableRenderPackets.h"

#include <random>
#include <set>

namespace {

using carconntest::CarConnFixture;
using carconntest::Draws;
using carconntest::Models;
using carconntest::ScriptedCarPeer;

// Car B uses numbered dummy wheels.
struct BalanceCarTypes final : ICarRender {
    // Every car type gets an answer, so a key other than CARB still returns true with a default
    // record.
    bool FindCarTypeInfo(uint32_t carType, CarTypeInfo* out) override
    {
        *out = CarTypeInfo{};
        out->flagD9102C65 = carType == bStringHash("CARB");
        return true;
    }
};

// One instance serves all props, pieces and debug cars, so a change of answer reaches all of them
// at once.
struct BalancePeer : Sim::IServiceable {
    bool answer = true;
    bool OnService(Sim::Connection*, Sim::Packet*) override { return answer; }
};

using CarRenderBalanceTest = CarConnFixture;

// The local vectors mirror the live connections: each open adds a pointer, each release removes
// it, and the live counts must match the vector sizes after every frame.
TEST_F(CarRenderBalanceTest, RandomLivesOfCarsPropsAndPiecesBalanceAndDrawOnlyLiveLoadedCars)
{
    BalanceCarTypes types;
    cardatatest::ScopedSeam<ICarRender> seam(&types);
    // The fixed seed makes a run repeatable with the same standard library. Adding or removing one
    // pick call shifts every later choice.
    std::mt19937 rng(20261220);
    // Gives 0 to n - 1, so n must be at least 1. The empty() tests in the branches below guard
    // that.
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    // A peer stays here after its car is released. The unique_ptr keeps its address fixed while
    // the vector grows, since connections are opened with the raw pointer.
    std::vector<std::unique_ptr<ScriptedCarPeer>> peers;
    std::vector<CarRenderConn*> cars;
    std::vector<SmackableRenderConn*> props;
    std::vector<VehicleFragmentConn*> pieces;
    std::vector<Sim::Connection*> debugCars;
    BalancePeer piecePeer;
    // Rides and models are compared with their counts at the start, because the Models() map is
    // static and outlives a single test.
    const int ridesBefore = RideInfo::LiveRideInfoCount();
    const size_t modelsBefore = Models().size();
    uint32_t nextId = 1000;
    int drawsChecked = 0;
    for (int frame = 0; frame < 400; ++frame) {
        // Values 0 to 2 open a car and only 3 releases one, so cars tend to pile up to kMaxLive.
        // An action whose condition fails leaves the frame without a change.
        const int action = pick(10);
        if (action < 3 && VehicleRenderConnection::LiveCount() < VehicleRenderConnection::kMaxLive) {
            peers.push_back(std::make_unique<ScriptedCarPeer>());
            peers.back()->answer = pick(5) != 0;
            CarRenderConn* car = OpenCar(peers.back().get(), pick(2) == 0 ? "CARA" : "CARB", nextId++);
            ASSERT_NE(car, nullptr);
            // The body comes from either car's part list whatever type was opened. Part(1,
            // kBodyList) is database index 1 * 3 + 1 = 4. The parts are set before this frame's
            // AttachPending.
            car->Ride->Parts[7] = Part(pick(2), carconntest::kBodyList);
            if (pick(2) == 0)
                car->Ride->Parts[CarSlot::kWheelFront] = Part(0, carconntest::kWheelList);
            cars.push_back(car);
        } else if (action == 3 && !cars.empty()) {
            const int i = pick(int(cars.size()));
            // Release and erase go together, because the later loops dereference every pointer
            // left in the vector.
            cars[size_t(i)]->Release();
            cars.erase(cars.begin() + i);
        } else if (action == 4) {
            RenderConn::Pkt_Smackable_Open open;
            // Four render keys and three model handles make props with equal keys or models
            // common.
            open.renderKey = 0x7000u + uint32_t(pick(4));
            open.modelHandle = 50000u + uint32_t(pick(3));
            props.push_back(static_cast<SmackableRenderConn*>(Sim::OpenConnection(Sim::kDomainRender, &piecePeer, &open)));
        } else if (action == 5 && !props.empty()) {
            const int i = pick(int(props.size()));
            props[size_t(i)]->Release();
            props.erase(props.begin() + i);
        } else if (action == 6 && !cars.empty()) {
            RenderConn::Pkt_VehicleFragment_Open open;
            // The source car may still be loading, and it may be released while the piece lives
            // on.
            open.sourceWorldId = cars[size_t(pick(int(cars.size())))]->GetHandle();
            open.modelHandle = 60000u + uint32_t(pick(3));
            open.partKey = pick(2) == 0 ? UCrc32::HashString("BASE") : 0x0F0F0F0Fu;
            pieces.push_back(static_cast<VehicleFragmentConn*>(Sim::OpenConnection(Sim::kDomainRender, &piecePeer, &open)));
        } else if (action == 7 && !pieces.empty()) {
            const int i = pick(int(pieces.size()));
            pieces[size_t(i)]->Release();
            pieces.erase(pieces.begin() + i);
        } else if (action == 8 && !peers.empty()) {
            // The peer may belong to a car already released, in which case the flip changes no
            // live car.
            peers[size_t(pick(int(peers.size())))]->answer ^= true;
        } else if (action == 9) {
            if (pick(2) == 0 || debugCars.empty()) {
                RenderConn::Pkt_Car_Open open = Open("CARA", nextId++);
                // This flag selects the debug connection class, which the cast below confirms.
                open.debugBox = 1;
                debugCars.push_back(Sim::OpenConnection(Sim::kDomainRender, &piecePeer, &open));
                ASSERT_NE(dynamic_cast<CarDebugRenderConn*>(debugCars.back()), nullptr);
            } else {
                const int i = pick(int(debugCars.size()));
                debugCars[size_t(i)]->Release();
                debugCars.erase(debugCars.begin() + i);
            }
        }
        // Set after the opens, so a connection opened this frame met the previous frame's answer.
        // About one frame in eight refuses.
        piecePeer.answer = pick(8) != 0;
        // The fixture's projectedSize hook returns this for every car and view: 5 to 204, new each
        // frame.
        carconntest::SizeOfCars() = float(5 + pick(200));
        // The loads finish now and then.
        if (pick(3) == 0)
            services.Settle();
        eFrameMallocBuffer::Swap();
        // One call attaches one waiting connection, so a car can wait several frames even when its
        // load is done.
        VehicleRenderConnection::AttachPending();
        AdvanceCarRenderFrame();
        SmackableRenderConn::UpdateAll(0.016f);
        CarDebugRenderConn::UpdateAll(0.016f);
        VehicleRenderConnection::UpdateAll(0.016f);
        VehicleFragmentConn::UpdateAll(0.016f);
        VehicleRenderConnection::PrepareAll(eGetView(1));
        // The car models that may be drawn: those of live, loaded cars, and the pieces' own.
        std::set<uint32_t> allowed;
        // Built after the updates, so it reflects this frame's state. A car without RenderInfo
        // adds nothing. Keys name models, not cars, so cars with the same body add the same keys.
        for (CarRenderConn* c : cars) {
            if (c->RenderInfo == nullptr)
                continue;
            EXPECT_GE(c->State, 2);
            EXPECT_TRUE(CarLoader::Get().IsLoaded(uint32_t(c->Ride->LoaderHandle)));
            // Key 0 marks an empty entry and stays out of the set, so a draw with key 0 fails the
            // check.
            for (int slot = 0; slot < CarRenderInfo::kParts; ++slot)
                for (int lod = 0; lod < CarRenderInfo::kLods; ++lod)
                    if (c->RenderInfo->Part(slot, lod).key != 0)
                        allowed.insert(c->RenderInfo->Part(slot, lod).key);
        }
        for (VehicleFragmentConn* p : pieces)
            if (p->Model != nullptr)
                allowed.insert(p->Model->key);
        for (SmackableRenderConn* p : props)
            if (p->Model != nullptr)
                allowed.insert(p->Model->key);
        if (!debugCars.empty())
            allowed.insert(CarDebugRenderConn::kBoxSolidKey);
        for (int view : {1, 2, 3, 5}) {
            // Cleared for each view, so a failure message names the view that drew the model.
            Draws().clear();
            // The second argument can be true only for view 5, and the short circuit means only
            // that view uses up a random number here.
            VehicleRenderConnection::RenderAll(eGetView(view), view == 5 && pick(2) == 0, 0);
            SmackableRenderConn::RenderAll(eGetView(view));
            VehicleFragmentConn::RenderAll(eGetView(view));
            CarDebugRenderConn::RenderAll(eGetView(view));
            // The light pass of the view (split screen: with the near test) for the live cars.
            VehicleRenderConnection::DrawAllLights(eGetView(view), view == 2, 0);
            for (const auto& d : Draws()) {
                EXPECT_TRUE(allowed.count(d.key) != 0) << "frame " << frame << " view " << view;
                ++drawsChecked;
            }
        }
        // A mismatch ends the test at once, since later frames would work from wrong lists.
        ASSERT_EQ(VehicleRenderConnection::LiveCount(), int(cars.size()));
        ASSERT_EQ(SmackableRenderConn::LiveCount(), int(props.size()));
        ASSERT_EQ(VehicleFragmentConn::LiveCount(), int(pieces.size()));
        ASSERT_EQ(CarDebugRenderConn::LiveCount(), int(debugCars.size()));
    }
    // Without this the draw check would also pass if nothing had been drawn.
    EXPECT_GT(drawsChecked, 100);
    // Every car B holds a dummy-wheel number of its own.
    std::set<int> numbers;
    int carB = 0;
    for (CarRenderConn* c : cars)
        if (c->CarType == bStringHash("CARB")) {
            ++carB;
            // insert reports false for a number already present, so two cars sharing one fail
            // here.
            EXPECT_TRUE(numbers.insert(c->WheelDummySlot).second);
        }
    EXPECT_EQ(int(numbers.size()), carB);
    // Set mask bits are free numbers. With all = 1111 and mask = 1010, the numbers in use are
    // 0101, a count of 2.
    EXPECT_EQ(__builtin_popcount(VehicleRenderConnection::kAllDummyWheels & ~VehicleRenderConnection::DummyWheelMask()), carB);
    // All connections go before the zero checks, and before the peers leave scope.
    for (CarRenderConn* c : cars)
        c->Release();
    for (auto* p : props)
        p->Release();
    for (auto* p : pieces)
        p->Release();
    for (auto* d : debugCars)
        d->Release();
    EXPECT_EQ(CarDebugRenderConn::LiveCount(), 0);
    EXPECT_EQ(VehicleRenderConnection::LiveCount(), 0);
    EXPECT_EQ(VehicleRenderConnection::DummyWheelMask(), VehicleRenderConnection::kAllDummyWheels);
    EXPECT_EQ(CarRenderInfo::LiveCount(), 0);
    // The fixture's acquire hook adds a map entry and its release hook erases it, so equal sizes
    // mean the calls paired up.
    EXPECT_EQ(Models().size(), modelsBefore) << "every model slot given back";
    EXPECT_EQ(CarLoader::Get().ReferencedCount(), 0);
    // The loader keeps finished cars (with their ride copies) until it is emptied.
    CarLoader::Get().Configure(CarLoader::Config{});
    EXPECT_EQ(RideInfo::LiveRideInfoCount(), ridesBefore);
}

} // namespace
