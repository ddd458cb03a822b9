// One headless render frame of the car render side with 30 car connections: every connection's
// service (a peer filling the car packet), the first player view's preparation (levels of detail
// and the frame's matrices) and the draws of every car's parts and wheels in four views (the three
// player views and the reflection view), the draws going to a counting stand-in of the renderer.
// frame_us is the time of one such frame. No peer program does this work, so the peer is the 1/60 s
// frame itself (budget_us): the ratio is the share of a frame the car render side takes.
#include <benchmark/benchmark.h>

#include "formats/CarPartDatabaseWriter.h"
#include "formats/ChunkWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarRenderConn.h"
#include "game/render/cars/CarRenderInfo.h"
#include "game/render/public/CarRenderPackets.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/cars/RideInfo.h"
#include "game/render/device/assets/eModel.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eView.h"
#include "game/render/device/views/eRenderViews.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kCars = 30;
uint64_t gDraws = 0;

struct BenchPeer : Sim::IServiceable {
    bool OnService(Sim::Connection*, Sim::Packet* packet) override
    {
        if (packet->PacketType() != RenderConn::CarServicePacketType())
            return true;
        auto& p = *static_cast<RenderConn::Pkt_Car_Service*>(packet);
        for (int w = 0; w < 4; ++w) {
            p.wheelHeight[w] = 0.3f;
            p.wheelSpeed[w] = 12.0f;
        }
        p.lightsOn = 0x7;
        return true;
    }
};

// A car type with body, hood and wheel parts that name models at five levels of detail.
struct BenchCars {
    std::vector<uint8_t> memory;
    std::vector<bChunk*> chunks;
    BenchCars()
    {
        InitCarSlotNameKeys();
        nrtools::ChunkWriter w;
        nrtools::WriteCarTypeChunk(w, {{"BENCHCAR", "BENCHCAR", "", 0, 1, 0, 0}});
        nrtools::CarPartPackWriter pack;
        const uint32_t kit = pack.AddString("KIT00"), letters = pack.AddString("ABCDE");
        pack.SetCarTypeKeys({bStringHash("BENCHCAR")});
        int index = 0;
        for (const char* name : {"BASE", "HOOD", "WHEEL"}) {
            const uint32_t s = pack.AddString(name);
            const uint16_t list = pack.AddAttributeList({{bStringHash("PART_NAME_SELECTOR"), 0},
                                                         {bStringHash("PART_NAME_OFFSETS"), nrtools::CarPartPackWriter::Pair(s)},
                                                         {bStringHash("LOD_NAME_PREFIX_SELECTOR"), 0},
                                                         {bStringHash("LOD_BASE_NAME"), nrtools::CarPartPackWriter::Pair(s, kit)},
                                                         {bStringHash("LOD_CHARACTERS_OFFSET"), letters},
                                                         {bStringHash("MAX_LOD"), 4}});
            pack.AddPart({1, 0, list, 0, uint16_t(index), 0, uint32_t(index + 1)});
            ++index;
        }
        pack.Write(w);
        const std::vector<uint8_t> bytes = w.Take();
        memory.assign(bytes.size() + 32, 0);
        uint8_t* base = memory.data() + (16 - reinterpret_cast<uintptr_t>(memory.data()) % 16) % 16;
        std::copy(bytes.begin(), bytes.end(), base);
        for (size_t at = 0; at < bytes.size(); at += bChunkStep(base, bytes.size(), at))
            if (bChunk::At(base + at)->GetID() != BCHUNK_NULL)
                chunks.push_back(bChunk::At(base + at));
        for (bChunk* c : chunks)
            CarPartDatabase::LoadChunk(c);
    }
    ~BenchCars()
    {
        for (auto it = chunks.rbegin(); it != chunks.rend(); ++it)
            CarPartDatabase::UnloadChunk(*it);
    }
};

void BM_CarRenderFrameThirtyCarsFourViews(benchmark::State& state)
{
    BenchCars cars;
    eFrameMallocBuffer::Init(1u << 20, 0);
    CarRenderDrawHooks hooks;
    hooks.acquireModel = [](uint32_t) { return new eModel(); };
    hooks.releaseModel = [](eModel* m) { delete m; };
    hooks.drawModel = [](eView*, eModel*, uint32_t, const bMatrix4*, uint32_t, const eLocalLight*) { ++gDraws; };
    SetCarRenderDrawHooks(hooks);
    GetCarRenderSettings().projectedSize = [](const eView*, const bVector3& p, float) {
        return 400.0f / (1.0f + 0.05f * std::abs(p.x));
    };
    const int views[4] = {1, 2, 3, 5};
    for (int id : views)
        if (eView* v = eGetView(id))
            v->SetEnabled(true), v->SetIdentityMatrices();
    BenchPeer peer;
    std::vector<CarRenderConn*> conns;
    for (int i = 0; i < kCars; ++i) {
        RenderConn::Pkt_Car_Open open;
        open.modelKey = bStringHash("BENCHCAR");
        open.worldId = uint32_t(100 + i);
        open.drawKind = RenderConn::kDrawRacer;
        auto* c = static_cast<CarRenderConn*>(Sim::OpenConnection(Sim::kDomainRender, &peer, &open));
        if (c == nullptr) {
            state.SkipWithError("no car render connection");
            return;
        }
        for (int slot : {7, 78, int(CarSlot::kWheelFront)})
            c->Ride->Parts[size_t(slot)] = *CarPartDatabase::GetPart(uint32_t(slot == 7 ? 0 : slot == 78 ? 1 : 2));
        c->OnRenderInfoReady(new CarRenderInfo(c->Ride));
        conns.push_back(c);
    }
    gDraws = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        eFrameMallocBuffer::Swap();
        AdvanceCarRenderFrame();
        VehicleRenderConnection::UpdateAll(1.0f / 60.0f);
        VehicleRenderConnection::PrepareAll(eGetView(1));
        for (int id : views)
            VehicleRenderConnection::RenderAll(eGetView(id), id == 5, 0);
        ++frames;
    }
    // Microseconds per frame: the elapsed time over frames x 1e-6.
    state.counters["frame_us"] = benchmark::Counter(double(frames) * 1e-6,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["budget_us"] = 1e6 / 60.0;
    state.counters["draws_per_frame"] = frames > 0 ? double(gDraws) / double(frames) : 0.0;
    for (CarRenderConn* c : conns)
        c->Release();
    SetCarRenderDrawHooks(CarRenderDrawHooks{});
    GetCarRenderSettings() = CarRenderSettings{};
    eFrameMallocBuffer::Free();
}
BENCHMARK(BM_CarRenderFrameThirtyCarsFourViews)->Unit(benchmark::kMicrosecond);

} // namespace
