// The render and sound feeds of 30 cars: each car's drawing fills the render side's car service
// packet (lights, windows, damage, four wheels) and its sound fills the sound side's service
// packet (engine, gearbox, driver, four wheels), as the two sides ask once per frame. Reported in
// nanoseconds per car. No peer exists for this work.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "game/engine/sim/SimTask.h"
#include "game/physics/PhysicsObject.h"
#include "game/vehicle/DrawVehicle.h"
#include "game/vehicle/SoundCar.h"

namespace {

// Both the setup loop and the ns_per_car counter use this count, so the per-car figure stays right
// when it changes.
constexpr int kCars = 30;

class BenchCar : public PhysicsObject {
public:
    BenchCar() : PhysicsObject(nullptr, kSimableVehicle, 0, 8) {}
    void Update(float) override {}
};

struct Vehicle : IVehicle {
    explicit Vehicle(UCOM::Object* o) : IVehicle(o) {}
    ISimable* GetSimable() override { return nullptr; }
    uint32_t GetVehicleClass() const override { return 0; }
    bool IsLoading() const override { return false; }
    float GetSpeed() const override { return 30.0f; }
    void SetSpeed(float) override {}
    IVehicleAI* GetVehicleAI() override { return nullptr; }
    int GetDriverClass() const override { return 3; }
    bool IsActive() const override { return true; }
    // True when the mask holds at least one of the low six bits: 0x41 passes through bit 0, while
    // 0x40 alone gives false.
    bool TestLightFlags(uint32_t mask) const override { return (mask & 0x3F) != 0; }
    float GetSlipAngle() const override { return 0.01f; }
};

struct Wheels : IChassis {
    explicit Wheels(UCOM::Object* o) : IChassis(o) {}
    const bVector3* GetWheelPosition(int) const override { return nullptr; }
    void MatchSpeed(float, bool) override {}
    // Load, slip and angular velocity vary with the index, so the wheels differ: wheel 0 has load
    // 3500 and slip 0, wheel 3 has 3503 and 1.5.
    float GetWheelLoad(int i) const override { return 3500.0f + float(i); }
    float GetWheelSlip(int i) const override { return 0.5f * float(i); }
    float GetWheelAngularVelocity(int i) const override { return 60.0f + float(i); }
    float GetWheelRadius(int) const override { return 0.33f; }
};

struct Engine : IEngine {
    explicit Engine(UCOM::Object* o) : IEngine(o) {}
    void MatchSpeed(float) override {}
    float GetNitrousLevel() const override { return 0.5f; }
    bool HasNitrous() const override { return true; }
    float GetRPM() const override { return 4500.0f; }
    float GetIdleRPM() const override { return 1000.0f; }
    float GetRedLineRPM() const override { return 7000.0f; }
    float GetMaxRPM() const override { return 7500.0f; }
};

struct Gearbox : ITransmission {
    explicit Gearbox(UCOM::Object* o) : ITransmission(o) {}
    int GetGear() const override { return 4; }
};

struct Connection : Sim::Connection {
    explicit Connection(const Sim::ConnectionData& d) : Sim::Connection(d) {}
    static Sim::Connection* Create(const Sim::ConnectionData& d) { return new Connection(d); }
};

struct Car {
    Car()
        : object(new BenchCar), table(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(object))), vehicle(table),
          wheels(table), engine(table), gearbox(table)
    {
        // Static storage keeps both values alive beyond this constructor, and all cars share them.
        static const BehaviorCustomParams custom{};
        static const uint32_t implementation = 0;
        draw = std::make_unique<DrawCopCar>(BehaviorParams{custom, object, implementation, GetBehaviorMechanics().draw});
        sound = std::make_unique<SoundCop>(BehaviorParams{custom, object, implementation, GetBehaviorMechanics().audio});
    }
    ~Car()
    {
        // Members are destroyed only after this body ends, so without the explicit resets both
        // behaviours would outlive the Kill call. The object is not deleted here.
        draw.reset();
        sound.reset();
        object->Kill();
    }
    BenchCar* object;
    UCOM::Object* table;
    Vehicle vehicle;
    Wheels wheels;
    Engine engine;
    Gearbox gearbox;
    std::unique_ptr<DrawCopCar> draw;
    std::unique_ptr<SoundCop> sound;
};

void BM_RenderAndSoundFillsOf30Cars(benchmark::State& state)
{
    // Both registrations precede the first car and, as locals, last until after cars.clear().
    Sim::ConnectionRegistration render{"CarRenderConn", &Connection::Create};
    Sim::ConnectionRegistration sound{"CarSoundConn", &Connection::Create};
    std::vector<std::unique_ptr<Car>> cars;
    for (int i = 0; i < kCars; ++i)
        cars.push_back(std::make_unique<Car>());
    for (auto _ : state) {
        for (auto& car : cars) {
            RenderConn::Pkt_Car_Service renderPacket;
            car->draw->GetService()->Send(&renderPacket);
            SoundConn::Pkt_Car_Service soundPacket;
            car->sound->GetService()->Send(&soundPacket);
            // Using one field of each packet as a sink keeps the compiler from discarding the
            // fills as unused work.
            benchmark::DoNotOptimize(renderPacket.wheelLoad[3]);
            benchmark::DoNotOptimize(soundPacket.engineSpeed);
        }
    }
    // The rate is cars times iterations over elapsed time, and kInvert turns it into seconds per
    // car: 30 cars in 6 microseconds give 5e6 cars per second, inverted to 2e-7 s, or 200 ns.
    state.counters["ns_per_car"] =
        benchmark::Counter(double(kCars), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Destroying the cars calls Kill on their objects, so this must come before the garbage list
    // is emptied.
    cars.clear();
    PhysicsObject::Garbage().DestroyAll();
    Sim::FreeAllTasks();
}
BENCHMARK(BM_RenderAndSoundFillsOf30Cars);

} // namespace

BENCHMARK_MAIN();
