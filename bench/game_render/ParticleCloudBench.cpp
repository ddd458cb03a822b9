// One frame of particle work against glibc memcpy of the particle records it touches. Ours: all 81
// clouds full (50 particles each) advanced by one frame under a wheel-well force field (drag,
// gravity, spin), then drawn: 27 clouds as camera-facing quads through the particle batcher
// (four 52-byte vertices written per quad), 27 as particle models (a world matrix and a local
// light from the frame ring per particle) and 27 as instances of a template instanced mesh; and
// 2,000 sparks spawned into the spark pool and built into streak quads of the spark list. The
// peer copies the same 259,200 particle bytes and 144,000 spark bytes once. Times are per frame, in
// microseconds.
#include "BenchNullDevice.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/eView.h"
#include "game/render/device/particles/ForceField.h"
#include "game/render/device/particles/ParticleCloudDraw.h"
#include "game/render/device/particles/ParticleEffect.h"
#include "game/render/device/particles/ParticleModel.h"
#include "game/render/device/particles/ParticlePool.h"
#include "game/render/device/particles/ParticleSpark.h"
#include "game/render/device/particles/ParticleSprites.h"
#include "game/render/device/sprites/TemplateInstancedMesh.h"
#include "game/render/device/sprites/XSpriteList.h"
#include "host/d3d9/D3D9.h"
#include "host/d3d9/NullDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// With 50 particles a cloud this makes 81 * 50 = 4,050 particles, the count that sizes the vertex
// buffer, the source records and the mesh's instance capacity.
constexpr int kBenchClouds = kCloudPoolSlots; // 81
constexpr int kBenchSparks = kSparkPoolSize;  // 2000
constexpr float kBenchDt = 1.0f / 30.0f;

// The quad vertices of one frame (the sprite manager's layout, 52 bytes a vertex).
std::vector<uint8_t> gParticleBenchVertices(size_t(kBenchClouds) * kCloudCapacity * 4 * 52);
// Quads written so far this frame, and so the write position in the vertex buffer. It has to
// return to 0 before a frame's clouds are drawn.
size_t gParticleBenchQuads = 0;

// Receives quads from the particle batcher and lays out four vertices of 13 floats (52 bytes) for
// each. Quad n starts at byte n * 208.
bool ParticleBenchQuadSink(const eParticleQuad& q)
{
    const ParticleRecord& p = *q.particle;
    uint8_t* out = gParticleBenchVertices.data() + gParticleBenchQuads * 4 * 52;
    // The four vertices share one position and differ only in the corner pair at floats 7 and 8: c
    // = 0 to 3 gives (0,0), (1,0), (0,1) and (1,1).
    for (int c = 0; c < 4; ++c) {
        float v[13] = {p.position[0], p.position[1], p.position[2], q.normal.x, q.normal.y, q.normal.z, 0,
                       float(c & 1), float(c >> 1), q.size, q.size, float(p.angle), q.drawValue};
        // Float 6 was only a placeholder. The colour goes in as its raw four bytes, since a
        // numeric conversion to float would change the bits.
        std::memcpy(v + 6, &q.colour, 4);
        std::memcpy(out + c * 52, v, 52);
    }
    ++gParticleBenchQuads;
    return true;
}

// Ends the model path without drawing. Handing both pointers to DoNotOptimize keeps the compiler
// from treating the particle's matrix and light as unused.
void ParticleBenchModelSink(eView&, eModel*, const bMatrix4* world, const eLocalLight* light, uint32_t)
{
    benchmark::DoNotOptimize(world);
    benchmark::DoNotOptimize(light);
}

// Builds the emitter settings for one of the three draw paths. The kind (0 to 2) also goes into
// the key, giving 0xBE00 to 0xBE02, so the three sets stay distinct.
EmitterData ParticleBenchData(int kind)
{
    EmitterData d;
    d.key = 0xBE00u + uint32_t(kind);
    d.lifetime = 60.0f;
    d.gravity = 9.8f;
    d.drag = 0.2f;
    d.startSpin = 90.0f;
    d.endSpin = 10.0f;
    d.fade[3] = 0.1f;
    d.renderType = kind;
    d.orientation = kind == 0 ? 1 : 0;
    d.sizeCurve[2] = 1.0f;
    d.colourCurve[2][0] = 0.5f;
    return d;
}

// Makes the starting state that is copied back into the clouds before each timed update. The seed
// is fixed, so repeated runs of one build do the same work.
std::vector<ParticleRecord> ParticleBenchParticles()
{
    std::mt19937 rng(20261220u);
    std::vector<ParticleRecord> out(size_t(kBenchClouds) * kCloudCapacity);
    for (ParticleRecord& p : out) {
        p = ParticleRecord{};
        for (int a = 0; a < 3; ++a) {
            // Steps of 0.01 from -10.00 to 9.99, which lies inside the bounds the clouds are given
            // later. A remainder of 1500 gives 5.00.
            p.position[a] = float(rng() % 2000) * 0.01f - 10.0f;
            p.velocity[a] = float(rng() % 200) * 0.01f - 1.0f;
        }
        // Ranges from 30,000 to 59,999, so the sum fits in 16 bits without wrapping.
        p.life = uint16_t(30000 + rng() % 30000);
        p.angle = uint16_t(rng());
        p.pathState = -1;
        // Four fields that cannot overlap: 0 to 7 from bit 1, 63 to 126 from bit 4, the same range
        // from bit 12, and 63 from bit 20. The largest, 126, needs seven bits, and the next field
        // starts eight bits higher.
        p.packed = uint32_t(rng() % 8) << 1 | (63u + rng() % 64) << 4 | (63u + rng() % 64) << 12 | 63u << 20;
    }
    return out;
}

// Times update, draw and sparks together. Device, mesh, emitter data and sinks are set up once
// before the loop, and the globals changed here are put back after it.
void BM_ParticleFrame(benchmark::State& state)
{
    BenchNullDevice dev;
    eClaimRenderThreadRoleForTests(true);
    auto buffers = std::make_unique<eD3DBufferManager>(dev.device);
    host::d3d9::IDirect3DDevice9* previous = gD3DDevice;
    gD3DDevice = dev.device;
    InvalidateStateCaches();
    eFrameMallocBuffer::Init(1u << 23, 0);

    // The order matters: clouds pick their entry by number, and they keep a pointer to it, so the
    // array has to outlive the loop.
    const EmitterData data[3] = {ParticleBenchData(0), ParticleBenchData(1), ParticleBenchData(2)};
    const std::vector<ParticleRecord> source = ParticleBenchParticles();
    std::vector<ParticleCloud> clouds(kBenchClouds);
    WheelWellForceField field(8, 0.13f);
    // Eight points one unit apart on the x axis, from -4 to 3.
    for (int i = 0; i < 8; ++i)
        field.SetPoint(i, bVector3{float(i) - 4.0f, 0.0f, 0.0f});
    field.strength = 3.0f;
    IAcidForceField* fields[1] = {&field};

    // The template mesh: 20 vertices and 36 indices of 32 bytes, room for every instance.
    std::vector<uint8_t> vertices(20 * 32, 0x3F);
    std::vector<uint16_t> indices(36);
    // The remainder keeps all 36 indices inside the 20 vertices: indices 20 to 35 wrap round to 0
    // to 15.
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint16_t(i % 20);
    TemplateGeometry geometry;
    geometry.vertices = vertices.data();
    geometry.vertexBytes = uint32_t(vertices.size());
    geometry.strideWord = 32;
    geometry.indices = indices.data();
    geometry.indexCount = uint32_t(indices.size());
    auto mesh = std::make_unique<TemplateInstancedMesh>();
    // A failed build does not stop the run. It shows only as mesh_built = 0, so check that counter
    // before trusting a time.
    const bool meshBuilt = mesh->BuildGeometry(geometry, kBenchClouds * kCloudCapacity);

    // Sparks: one request of an effect whose emitter makes 2,000 sparks in a frame.
    EmitterData sparkEmitter;
    sparkEmitter.key = 0xBEEF01u;
    // 2,000 / (1/30) * 1.01 is 60,600 sparks a second, or 2,020 in one frame. The extra one
    // percent keeps rounding from leaving the request short of 2,000.
    sparkEmitter.rate = float(kBenchSparks) / kBenchDt * 1.01f;
    sparkEmitter.lifeMin = 0.5f, sparkEmitter.lifeMax = 1.0f, sparkEmitter.speedMin = 2, sparkEmitter.speedMax = 8;
    sparkEmitter.spread = 90.0f, sparkEmitter.sizeMin = 20, sparkEmitter.sizeMax = 60, sparkEmitter.streakHeight = 30;
    // The effect names its emitter by key and the spawn request names the effect by key, so both
    // are registered before the first request is queued.
    eRegisterEmitterData(sparkEmitter);
    AcidEffectData sparkEffect;
    sparkEffect.key = 0xBEEF00u;
    sparkEffect.emitters = {sparkEmitter.key};
    eRegisterAcidEffectData(sparkEffect);
    XSpriteList& sparkList = eGetSparkList();
    sparkList.Init(kBenchSparks);
    eInstallSparkStreakBuilder();
    SparkPool& sparks = SparkPool::Get();

    eView view(1);
    view.DrawView().eye = bVector3{-30.0f, 0.0f, 5.0f};
    eParticleBatcher& batcher = eParticleBatcher::Get();
    batcher.SetSink(&ParticleBenchQuadSink);
    eSetParticleModelSubmit(&ParticleBenchModelSink);

    int64_t handled = 0;
    for (auto _ : state) {
        // Refill the clouds (the particles would otherwise age out over the run).
        for (int c = 0; c < kBenchClouds; ++c) {
            ParticleCloud& cloud = clouds[size_t(c)];
            // Cloud c takes the 50 records from c * 50 on. The count is set again as well, so a
            // frame starts with full clouds whatever the last update did.
            std::memcpy(cloud.particles, source.data() + size_t(c) * kCloudCapacity, sizeof cloud.particles);
            cloud.count = kCloudCapacity;
            // Clouds 0 to 26 get entry 0, 27 to 53 entry 1 and 54 to 80 entry 2. The draw branches
            // below split at the same numbers, so change them together.
            cloud.data = &data[c / 27];
            cloud.boundsMin = bVector3{-10, -10, -10};
            cloud.boundsMax = bVector3{10, 10, 10};
        }
        for (ParticleCloud& cloud : clouds)
            UpdateParticleBatch(cloud, kBenchDt, fields, 1);

        gParticleBenchQuads = 0;
        batcher.BeginFrame();
        mesh->AdvanceFrame();
        mesh->BeginInstances();
        for (int c = 0; c < kBenchClouds; ++c) {
            ParticleCloud& cloud = clouds[size_t(c)];
            if (c < 27) {
                cloud.Draw(view);
            } else if (c < 54) {
                DrawParticleModelsSpinning(cloud, view);
            } else {
                TemplateInstanceSource s;
                // The mesh reads straight from the cloud's own records, so the cloud must stay
                // unchanged during the call.
                s.elements = reinterpret_cast<const uint8_t*>(cloud.particles);
                s.count = uint32_t(cloud.count);
                s.lifetime = cloud.data->lifetime;
                handled += mesh->AddInstances(s);
            }
        }
        // Once a frame, after the draws that take memory from the frame ring.
        eFrameMallocBuffer::Swap();

        // Emptying the pool first lets each iteration spawn a whole frame's sparks again. The
        // request and the elapsed time must both be in place before Update, which does the
        // spawning.
        sparks.Clear();
        sparkList.AdvanceSlot();
        SparkSpawnRequest request;
        request.effectKey = sparkEffect.key;
        sparks.Queue(request);
        sparks.AddTime(kBenchDt);
        sparks.Update();
        // Items are quads, AddInstances results and live sparks. The model particles are timed but
        // not counted.
        handled += int64_t(gParticleBenchQuads) + sparks.Count();
        benchmark::ClobberMemory();
    }
    // The counters are read after the loop, so sparks, streaks and quads describe the last frame
    // and are not totals.
    state.counters["mesh_built"] = meshBuilt ? 1.0 : 0.0;
    state.counters["sparks"] = double(sparks.Count());
    state.counters["streaks"] = double(sparkList.Count(sparkList.CurrentSlot()));
    state.counters["quads"] = double(gParticleBenchQuads);
    state.SetItemsProcessed(handled);

    // The batcher, the model submit hook and the spark pool outlive this function, so its
    // callbacks are taken out of them before the objects go.
    batcher.SetSink(nullptr);
    eSetParticleModelSubmit(nullptr);
    sparks.Clear();
    sparks.SetStreakBuilder(nullptr);
    sparkList.Release();
    // The mesh goes while the buffer manager that existed when it was built is still alive.
    mesh.reset();
    eFrameMallocBuffer::Free();
    eClearParticleData();
    gD3DDevice = previous;
    buffers.reset();
    eClaimRenderThreadRoleForTests(false);
}
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMicrosecond);

// The byte counts follow the record sizes: 4,050 particles of 64 bytes and 2,000 sparks of 72
// bytes, 403,200 bytes in all.
void BM_MemcpyParticleFrameBytes(benchmark::State& state)
{
    const size_t particleBytes = size_t(kBenchClouds) * kCloudCapacity * sizeof(ParticleRecord);
    const size_t sparkBytes = size_t(kBenchSparks) * sizeof(SparkRecord);
    // Both buffers are allocated and filled before timing starts, so the loop measures copying
    // alone.
    std::vector<uint8_t> src(particleBytes + sparkBytes, 0x3F), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), particleBytes);
        std::memcpy(dst.data() + particleBytes, src.data() + particleBytes, sparkBytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    // This reports bytes per second while the frame benchmark reports items, so compare the two by
    // time.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_MemcpyParticleFrameBytes)->Unit(benchmark::kMicrosecond);

} // namespace
