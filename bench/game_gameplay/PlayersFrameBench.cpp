// One frame of eight local players (the player lists' limit), each driving a car at its own speed:
// every player's frame update (speed breaker charging, force-feedback check, HUD check, speed
// milestones, rumble timers), one collision of the first car, and the motion seat's frame: the
// state of the first car posted to a recording seat handler. The figure is the time per frame. No
// peer runs the same work.
#include "game/engine/events/EventSys.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimServices.h"
#include "game/engine/sim/SimSystem.h"
#include "game/engine/sim/SimTask.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/core/UCrc32.h"
#include "game/gameplay/LocalPlayer.h"
#include "game/input/MotionSeat.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace {

// Memory source for the event system, passed by pointer in the config, so the object has to stay
// alive until EventSys::Shutdown has run.
struct Allocator : EventSys::IAllocator {
    // std::aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
    // up to the next 16: 20 becomes 32, and 32 stays 32.
    void* Allocate(std::size_t size, const char*) override { return std::aligned_alloc(16, (size + 15) & ~size_t(15)); }
    void Free(void* pointer, std::size_t, const char*) override { std::free(pointer); }
};

// A car: simable under a handle, a body, the vehicle with its AI, a human driver and attachments.
struct Car : UCOM::Object {
    // Reaches its car through a back pointer and reads the handle at call time, because the handle
    // is assigned only after this member has been constructed.
    struct Simable : simtest::QuietSimable {
        explicit Simable(Car* c) : simtest::QuietSimable(c), car(c) {}
        HSIMABLE GetHandle() const override { return car->handle; }
        IRigidBody* GetRigidBody() override { return &car->body; }
        bool IsPlayer() const override { return true; }
        Car* car;
    };
    struct Body : IRigidBody {
        using IRigidBody::IRigidBody;
        float GetMass() const override { return 1400.0f; }
        const bVector3* GetPosition() const override { return &position; }
        void SetPosition(const bVector3& p) override { position = p; }
        const bVector3* GetLinearVelocity() const override { return &velocity; }
        void GetDimensions(bVector3* out) const override { *out = bVector3{1, 1, 2}; }
        void SetLinearVelocity(const bVector3& v) override { velocity = v; }
        void SetAngularVelocity(const bVector3&) override {}
        void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
        void AddForce(const bVector3&) override {}
        // Leaves the vector as the caller passed it, so local and world coordinates are the same
        // for this body.
        void LocalToWorld(bVector3*, bool) const override {}
        bVector3 position{0, 0, 0};
        bVector3 velocity{0, 0, 0};
    };
    struct AI : IVehicleAI {
        using IVehicleAI::IVehicleAI;
        float GetTopSpeed() const override { return 90.0f; }
        IPursuit* GetPursuit() override { return nullptr; }
    };
    struct Vehicle : IVehicle {
        using IVehicle::IVehicle;
        // The downcast holds only while the owner is a Car; the Car constructor passes itself as
        // owner, so a Vehicle must not be built on another object.
        ISimable* GetSimable() override { return &static_cast<Car*>(GetOwner())->simable; }
        bool IsLoading() const override { return false; }
        void SetStopFlags(uint32_t) override {}
        void ClearStopFlags(uint32_t) override {}
        IVehicleAI* GetVehicleAI() override { return &static_cast<Car*>(GetOwner())->ai; }
        void OverrideBehavior(uint32_t, uint32_t) override {}
        void RemoveBehaviorOverride(uint32_t) override {}
        void CommitBehaviors() override {}
        float GetSpeed() const override { return speed; }
        void SetSpeed(float s) override { speed = s; }
        void SetDriverSubclass(uint32_t) override {}
        uint32_t GetVehicleClass() const override { return 0; }
        void SetLightBits(uint32_t) override {}
        void ClearLightBits(uint32_t) override {}
        void SetNISControlled(bool) override {}
        void SetFlashPattern(const Attrib::Collection*) override {}
        void Wake() override {}
        const Attrib::Collection* GetAttributeCollection(uint32_t) const override { return nullptr; }
        // Kept apart from Body::velocity: setting one does not change the other.
        float speed = 0.0f;
    };
    struct Human : IHumanAI {
        using IHumanAI::IHumanAI;
        bool IsAIDriving() const override { return false; }
        void SetAIDriving(bool, bool) override {}
    };
    struct Attachable : IAttachable {
        using IAttachable::IAttachable;
        // Links are keyed by the owning object, not by the interface passed in. A second attach of
        // the same owner inserts nothing and returns false, even through another of its
        // interfaces.
        bool Attach(UCOM::IUnknown* o) override { return links.insert(o->GetOwner()).second; }
        bool Detach(UCOM::IUnknown* o) override { return links.erase(o->GetOwner()) != 0; }
        bool IsAttached(const UCOM::IUnknown* o) const override { return links.count(o->GetOwner()) != 0; }
        const Sim::Attachments* GetAttachments() const override { return nullptr; }
        // Plain pointers: a link neither keeps the other object alive nor releases it.
        std::set<const UCOM::Object*> links;
    };
    Car() : UCOM::Object(6), simable(this), body(this), ai(this), vehicle(this), human(this), attachable(this)
    {
        // Done in the constructor body, when all the members exist, so the handle never refers to
        // a half-built car. Until this returns, GetHandle gives 0.
        handle = UCOM::RegisterSimable(&simable);
    }
    // The destructor body runs before the members are destroyed, so the handle is withdrawn while
    // the simable still exists.
    ~Car() { UCOM::UnregisterSimable(handle); }
    HSIMABLE handle = 0;
    Simable simable;
    Body body;
    AI ai;
    Vehicle vehicle;
    Human human;
    Attachable attachable;
};

// The seat's handler: it takes every call and keeps the bytes of the last post.
struct SeatHandler : kinet::IEventHandler {
    int Open(const char*, int32_t, const char*) override { return 0; }
    int Close() override { return 0; }
    int Start() override { return 0; }
    int Stop() override { return 0; }
    int Engage() override { return 0; }
    int Disengage() override { return 0; }
    int Reset() override { return 0; }
    int Register(const kinet::OutputRegistration*) override { return 0; }
    int Post(const kinet::PostRecord* post) override
    {
        ++posts;
        // A post larger than the 140-byte buffer is counted but not copied; a shorter one
        // overwrites only the front and leaves older bytes behind it.
        if (post->data != nullptr && post->size <= sizeof(last))
            std::memcpy(last, post->data, post->size);
        return 0;
    }
    uint64_t posts = 0;
    uint8_t last[140] = {};
};
SeatHandler gHandler;
// Only the address matters: it serves as a non-null library handle.
int gLibrary;
kinet::IEventHandler* ExportedHandler() { return &gHandler; }

// Callbacks that lead the seat code to gHandler without loading a library: the symbol lookup
// returns ExportedHandler whatever name is asked for. Entries are matched by position, so their
// order must follow the members of LibraryAccess.
const kinet::LibraryAccess kSeatAccess{
    [](const std::string&, int, std::string* signer) {
        *signer = "Motion Seat Vendor Signing";
        return host::SignatureCheck::kAccepted;
    },
    [](const std::string&, int, bool* missing) -> void* {
        *missing = false;
        return &gLibrary;
    },
    [](void*, const char*) -> void* { return reinterpret_cast<void*>(&ExportedHandler); },
    [](void*) { return true; },
    [](std::string* out) {
        *out = "/seat";
        return true;
    },
    [](std::string* out) {
        *out = "/seat/nightrun";
        return true;
    },
    [](const std::string&) { return 3; }, // any descriptor: nothing is read from it
    [](int) {},
};

// The benchmark library may call this function several times while it settles on an iteration
// count, so each call sets up the global systems and takes them down again.
void BM_EightPlayersFrame(benchmark::State& state)
{
    Allocator allocator;
    EventSys::Config config;
    config.allocator = &allocator;
    config.queueSize[0] = 4096;
    config.queueSize[1] = config.queueSize[2] = config.queueSize[3] = 1024;
    config.postOffice = 1;
    // Nothing else has been set up at this point, so a plain return is enough here; later failures
    // have to reach the teardown.
    if (!EventSys::Init(config)) {
        state.SkipWithError("the event system did not start");
        return;
    }
    Sim::FreeAllTasks();
    Sim::Collision::CreateTable();
    kinet::SetLibraryAccess(&kSeatAccess);
    kinet::SetExpectedSignerName("MOTION SEAT VENDOR SIGNING");
    kinet::KinetMotion& seat = kinet::KinetMotion::Get();
    seat.SendCarSetup(kinet::CarSetupRecord{});

    // Held by pointer so that growth of the vector never moves a Car, whose parts store its
    // address. The cars are destroyed on return, after the teardown calls below.
    std::vector<std::unique_ptr<Car>> cars;
    std::vector<LocalPlayer*> players;
    for (int i = 0; i < 8; ++i) {
        cars.push_back(std::make_unique<Car>());
        // In metres per second: 20 for the first car and 20 + 9 * 7 = 83 for the last, below the
        // 90 that GetTopSpeed reports.
        cars.back()->vehicle.speed = 20.0f + 9.0f * float(i); // 45 to 185 mph
        auto* player = dynamic_cast<LocalPlayer*>(Sim::CreateEntity(UCrc32::HashString("LocalPlayer"), Sim::Param{}));
        if (player == nullptr) {
            // After this the timed loop runs no iterations, and the break lets the players already
            // made go through the normal teardown.
            state.SkipWithError("a player was not created");
            break;
        }
        player->SetPlayerIndex(i);
        player->Attach(&cars.back()->simable);
        players.push_back(player);
    }

    Sim::Collision::Info hit{};
    hit.kindFlags = 2;
    hit.body1 = players.empty() ? 0 : cars[0]->handle;
    hit.impact = 0.4f;
    hit.velocity1 = bVector3{0.3f, 0.9f, 0.0f};
    kinet::CarStateRecord record{};
    const float dt = 1.0f / 60.0f;
    float x = 0.0f;
    // Discards posts made during setup or by an earlier run, so the counter below covers the timed
    // frames only.
    gHandler.posts = 0;
    for (auto _ : state) {
        for (LocalPlayer* player : players)
            player->Update(dt);
        Sim::Collision::Dispatch(hit);
        // Moves the reported position by one frame's travel, 20 / 60 or about 0.33 m, so the seat
        // gets a changed record every frame. The car's own body is not moved.
        x += cars[0]->vehicle.speed * dt;
        record.position[0] = x;
        seat.Update(record, 0.5f, dt);
    }
    benchmark::DoNotOptimize(gHandler.last);
    // An average over the frames; 0 would mean that no post reached the handler and the seat's
    // share of the work was not measured.
    state.counters["seat_posts_per_frame"] = double(gHandler.posts) / double(state.iterations());

    // Players are released and the garbage flushed while their cars still exist. The seat is shut
    // down before its access table is withdrawn, and the event system goes last.
    for (LocalPlayer* player : players)
        player->Release();
    Sim::Entity::Garbage().Flush();
    kinet::KinetMotion::Shutdown();
    kinet::SetLibraryAccess(nullptr);
    Sim::Collision::FreeTable();
    Sim::FreeAllTasks();
    EventSys::Shutdown();
}
BENCHMARK(BM_EightPlayersFrame);

} // namespace
