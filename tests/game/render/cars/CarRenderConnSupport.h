#pragma once
// Fixtures of the car render connection tests: two car types ("CARA", "CARB") whose part database
// holds wheel and body parts with model names, a car loader whose file and pack requests complete
// when the test says so, a scripted simulation peer that fills the car service packet as a car's
// draw behaviour does (chassis wheel numbering, lights, tyres), recording draw hooks, a body
// server for the cars' matrices and a camera mover stand-in.
#include "formats/CarPartDatabaseWriter.h"
#include "formats/ChunkWriter.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/sim/SimConnection.h"
#include "game/render/cars/CarLoader.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarRenderConn.h"
#include "game/render/cars/CarRenderInfo.h"
#include "game/render/public/CarRenderPackets.h"
#include "game/render/cars/CarSkinCompositor.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/cars/RideInfo.h"
#include "game/render/device/assets/eModel.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eView.h"
#include "game/render/device/materials/eLocalLight.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/world/WorldConn.h"
#include "tests/game/render/cars/data/CarDataTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace carconntest {

// Pack, texture and file requests that complete when the test completes them.
class ConnLoaderServices final : public CarLoaderServices {
public:
    int64_t FileSize(const char*) override { return 256; }
    bool LoadTexturePack(const char*, Done done, void* argument) override
    {
        pending.push_back([=] { done(argument, true); });
        return true;
    }
    void UnloadTexturePack(const char*) override {}
    int64_t ModelShortfall(const uint32_t*, int, int, int) override { return 0; }
    int64_t TextureShortfall(const uint32_t*, int, int, int) override { return 0; }
    void RequestModels(const uint32_t*, int, int, int, Done done, void* argument) override
    {
        pending.push_back([=] { done(argument, true); });
    }
    void ReleaseModels(const uint32_t*, int) override {}
    void RequestTextures(const uint32_t*, int, int, int, Done done, void* argument) override
    {
        pending.push_back([=] { done(argument, true); });
    }
    void ReleaseTextures(const uint32_t*, int) override {}
    uint8_t* AllocateBlock(size_t bytes, const char*) override
    {
        ++blocks;
        return static_cast<uint8_t*>(std::aligned_alloc(16, (bytes + 15) / 16 * 16));
    }
    void FreeBlock(uint8_t* block) override
    {
        --blocks;
        std::free(block);
    }
    void ReadFile(const char*, uint32_t, uint32_t size, uint8_t* destination, Done done, void* argument) override
    {
        pending.push_back([=] {
            std::memset(destination, 0, size);
            done(argument, true);
        });
    }
    bool Defer(void (*fn)(void*), void* argument) override
    {
        pending.push_back([=] { fn(argument); });
        return true;
    }
    void ServiceBlocking() override { CompleteOne(); }
    bool CompleteOne()
    {
        if (pending.empty())
            return false;
        auto fn = std::move(pending.front());
        pending.erase(pending.begin());
        fn();
        return true;
    }
    // Completes everything the loader asks for, frame by frame, until it is idle.
    void Settle()
    {
        for (int guard = 0; guard < 10000; ++guard)
            if (!CompleteOne()) {
                CarLoader::Get().UpdateFrame();
                if (pending.empty())
                    return;
            }
    }
    std::vector<std::function<void()>> pending;
    int blocks = 0;
};

// The simulation side of a car: answers the service packets as the car's draw behaviour does,
// from values given in chassis wheel numbering.
struct ScriptedCarPeer : Sim::IServiceable {
    bool answer = true;
    float chassisHeight[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float chassisSpeed[4] = {};
    bool chassisBlown[4] = {};
    float steer[2] = {};
    uint32_t lightsOn = 0, lightsBroken = 0;
    std::vector<uint32_t> hiddenParts;
    // The slot name keys of the parts that came off, and the panes shattered and cracked.
    std::vector<uint32_t> detachedSlotKeys;
    uint32_t windowsBroken = 0, windowsDamaged = 0;
    float engineDamage = 0.0f;
    const char* driverName = nullptr;
    IAttachmentSystem* damageSystem = nullptr;
    int services = 0;
    uint8_t lastVisible = 0;
    float lastDistance = 0.0f;

    bool OnService(Sim::Connection*, Sim::Packet* packet) override
    {
        ++services;
        if (packet->PacketType() != RenderConn::CarServicePacketType())
            return answer;
        auto& p = *static_cast<RenderConn::Pkt_Car_Service*>(packet);
        lastVisible = p.reportedByte;
        lastDistance = p.reportedFloat;
        if (!answer)
            return false;
        for (int i = 0; i < 4; ++i) {
            const int e = RenderConn::Pkt_Car_Service::EntryOf(i);
            p.wheelHeight[e] = chassisHeight[i];
            p.wheelSpeed[e] = chassisSpeed[i];
            if (chassisBlown[i])
                p.blownTires |= 1u << e;
            if (e < 2)
                p.frontSteer[e] = steer[e];
        }
        p.lightsOn = lightsOn;
        p.lightsBroken = lightsBroken;
        p.driverName = driverName;
        p.damageSystem = damageSystem;
        for (uint32_t key : hiddenParts)
            p.AddHiddenPart(key);
        for (uint32_t key : detachedSlotKeys)
            RenderConn::MarkDetachedPart(p, key);
        p.windowsBroken = windowsBroken;
        p.windowsDamaged = windowsDamaged;
        p.damageValue = engineDamage;
        return true;
    }
};

// A camera mover of a test: its camera follows `target` (a world id), from inside when asked.
struct ConnTestMover final : eCameraMover {
    int GetType() const override { return 1; }
    const eCamera* GetCamera() const override { return &camera; }
    eCamera camera;
    uint32_t target = 0;
    bool firstPerson = false;
};

struct ConnDraw {
    int view;
    uint32_t key;
    bMatrix4 world;
    uint32_t flags;
    // The texture a replacement table bound to the drawn model gives the glass of window entry 6
    // (the first side pane) at the draw; 0 without a table.
    uint32_t sidePaneGlass = 0;
    // The light handed with the draw (kind 0: colour and direction in the model's axes).
    bool lit = false;
    eLocalLight light{};
};

inline std::vector<ConnDraw>& Draws()
{
    static std::vector<ConnDraw> draws;
    return draws;
}
inline std::map<eModel*, uint32_t>& Models()
{
    static std::map<eModel*, uint32_t> models;
    return models;
}
inline float& SizeOfCars()
{
    static float size = 60.0f;
    return size;
}

constexpr int kWheelList = 0, kBodyList = 1, kKitWheelList = 2;

// The solid the body list's models stand on: a car's box, 4 m long, 2 m wide and 1.4 m high, its
// floor on the ground.
inline eSolid& BodyStandInSolid()
{
    static eSolid solid = [] {
        eSolid s;
        s.nameHash = bStringHash("BODY_STAND_IN");
        const float low[3] = {-2.0f, -1.0f, 0.0f}, high[3] = {2.0f, 1.0f, 1.4f};
        std::copy(low, low + 3, s.boundsMin);
        std::copy(high, high + 3, s.boundsMax);
        return s;
    }();
    return solid;
}

// The car render world of one test.
class CarConnFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitCarSlotNameKeys();
        CarPartDatabase::Reset();
        CarSkinCompositor::Get().Reset();
        nrtools::ChunkWriter w;
        nrtools::WriteCarTypeChunk(w, {{"CARA", "CARA", "", 0, 1, 0, 0},
                                       {"CARB", "CARB", "", 0, 2, 0, 0},
                                       {"CARC", "CARC", "", 0, 3, 2, 0}}); // render class 2
        nrtools::CarPartPackWriter pack;
        const uint32_t kit = pack.AddString("KIT00"), letters = pack.AddString("ABCDE");
        pack.SetCarTypeKeys({bStringHash("CARA"), bStringHash("CARB"), bStringHash("CARC")});
        auto modelList = [&](const char* name, std::vector<std::pair<uint32_t, uint32_t>> more) {
            const uint32_t s = pack.AddString(name);
            std::vector<std::pair<uint32_t, uint32_t>> list = {
                {bStringHash("PART_NAME_SELECTOR"), 0},
                {bStringHash("PART_NAME_OFFSETS"), nrtools::CarPartPackWriter::Pair(s)},
                {bStringHash("LOD_NAME_PREFIX_SELECTOR"), 0},
                {bStringHash("LOD_BASE_NAME"), nrtools::CarPartPackWriter::Pair(s, kit)},
                {bStringHash("LOD_CHARACTERS_OFFSET"), letters},
                {bStringHash("MAX_LOD"), 4}};
            list.insert(list.end(), more.begin(), more.end());
            return pack.AddAttributeList(list);
        };
        const uint16_t lists[3] = {modelList("WHEEL", {}), modelList("BODY", {}),
                                   modelList("KITWHEEL", {{bStringHash("BASEMAT_KIT 0"), 2}})};
        for (uint8_t car = 0; car < 2; ++car)
            for (int i = 0; i < 3; ++i)
                pack.AddPart({1, car, lists[i], 0, uint16_t(i), 0, uint32_t(1000 * (car + 1) + i)});
        pack.Write(w);
        stream = std::make_unique<cardatatest::CarDataStream>(w.Take());
        SetCarLoaderServices(&services);
        CarLoader::Config config;
        config.entries = 16;
        config.textureRecords = 256;
        config.vinylRecords = 16;
        CarLoader::Get().Configure(config);
        CarLoader::Get().SetMode(2, 0);
        WorldConn::Server::Create();
        eFrameMallocBuffer::Init(1 << 18, 0);
        Draws().clear();
        CarRenderDrawHooks hooks;
        hooks.acquireModel = [](uint32_t key) {
            auto* m = new eModel();
            Models()[m] = key;
            // The body's models stand on a car-sized solid, so the car's box is known.
            for (int lod = 0; lod < 5; ++lod)
                if (key == CarPartDatabase::GetPart(kBodyList)->GetModelNameHash(0, lod, 0))
                    m->InitWithSolid(&BodyStandInSolid());
            return m;
        };
        hooks.releaseModel = [](eModel* m) {
            Models().erase(m);
            delete m;
        };
        hooks.drawModel = [](eView* view, eModel* model, uint32_t key, const bMatrix4* world, uint32_t flags, const eLocalLight* light) {
            const eTextureReplacementTable* table = model != nullptr ? model->GetReplacementTable() : nullptr;
            const uint32_t glass = table != nullptr && table->Count() > 6 ? table->Entries()[6].replacementHash : 0u;
            Draws().push_back({view != nullptr ? view->GetId() : -1, key, *world, flags, glass, light != nullptr,
                               light != nullptr ? *light : eLocalLight{}});
        };
        SetCarRenderDrawHooks(hooks);
        GetCarRenderSettings() = CarRenderSettings{};
        SizeOfCars() = 60.0f;
        GetCarRenderSettings().projectedSize = [](const eView*, const bVector3&, float) { return SizeOfCars(); };
        CarRenderCameraHooks camera;
        camera.targetOf = [](const eCameraMover* m) { return static_cast<const ConnTestMover*>(m)->target; };
        camera.firstPerson = [](const eCameraMover* m) { return static_cast<const ConnTestMover*>(m)->firstPerson; };
        SetCarRenderCameraHooks(camera);
        for (int id : {1, 2, 3, 5, 41})
            if (eView* v = eGetView(id))
                v->SetCameraMover(nullptr), v->SetEnabled(true), v->SetIdentityMatrices();
    }
    void TearDown() override
    {
        EXPECT_EQ(VehicleRenderConnection::LiveCount(), 0) << "a test left a connection alive";
        // The loads still in flight complete, so the loader frees their requests.
        for (int guard = 0; guard < 10000 && services.CompleteOne(); ++guard) {
        }
        for (int id : {1, 2, 3, 5, 41})
            if (eView* v = eGetView(id))
                v->SetCameraMover(nullptr);
        SetCarRenderCameraHooks(CarRenderCameraHooks{});
        GetCarRenderSettings() = CarRenderSettings{};
        SetCarRenderDrawHooks(CarRenderDrawHooks{});
        eFrameMallocBuffer::Free();
        WorldConn::Server::Destroy();
        CarLoader::Get().Configure(CarLoader::Config{});
        SetCarLoaderServices(nullptr);
        CarSkinCompositor::Get().Reset();
        stream.reset();
        CarPartDatabase::Reset();
    }

    static RenderConn::Pkt_Car_Open Open(const char* car, uint32_t worldId, uint32_t kind = RenderConn::kDrawRacer)
    {
        RenderConn::Pkt_Car_Open open;
        open.modelKey = bStringHash(car);
        open.worldId = worldId;
        open.drawKind = kind;
        return open;
    }
    CarRenderConn* OpenCar(ScriptedCarPeer* peer, const char* car, uint32_t worldId)
    {
        RenderConn::Pkt_Car_Open open = Open(car, worldId);
        return static_cast<CarRenderConn*>(Sim::OpenConnection(Sim::kDomainRender, peer, &open));
    }
    // One render frame of every connection: attach, update, prepare for view 1, draw in `views`.
    void Frame(std::initializer_list<int> views = {1})
    {
        eFrameMallocBuffer::Swap();
        services.Settle();
        VehicleRenderConnection::AttachPending();
        AdvanceCarRenderFrame();
        VehicleRenderConnection::UpdateAll(1.0f / 60.0f);
        VehicleRenderConnection::PrepareAll(eGetView(1));
        for (int id : views)
            VehicleRenderConnection::RenderAll(eGetView(id), false, 0);
    }
    // Settles the loads and attaches every waiting connection (one a call).
    void AttachAll()
    {
        for (int i = 0; i < 40; ++i) {
            services.Settle();
            VehicleRenderConnection::AttachPending();
        }
    }
    const CarPart& Part(int car, int list) { return *CarPartDatabase::GetPart(uint32_t(car * 3 + list)); }
    // A ride of a car with the given parts in slots.
    RideInfo Ride(int car, std::vector<std::pair<int, int>> slotLists)
    {
        RideInfo r;
        r.CarType = bStringHash(car == 0 ? "CARA" : car == 1 ? "CARB" : "CARC");
        r.Lod[0] = 0;
        r.Lod[1] = 4;
        for (auto [slot, list] : slotLists)
            r.Parts[size_t(slot)] = Part(car, list);
        return r;
    }
    void SetBody(uint32_t worldId, const bMatrix4& m)
    {
        WorldConn::BodyRecord* record = WorldConn::Server::Get()->AcquireBody(worldId);
        record->matrix = m;
        held.push_back(worldId);
    }
    void ReleaseBodies()
    {
        for (uint32_t key : held)
            WorldConn::Server::Get()->ReleaseBody(key);
        held.clear();
    }

    std::unique_ptr<cardatatest::CarDataStream> stream;
    ConnLoaderServices services;
    std::vector<uint32_t> held;
};

} // namespace carconntest
