// The visual debugger's shape viewer moving 2,000 bodies a step: one update-geometry packet per
// body (length, command, 28-byte transform, 64-bit id, tag) written through the client's
// display handler into an 8192-byte buffered memory stream, against glibc memcpy of the same
// bytes. Reported: microseconds per step for both, and packets per second for ours.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/physics/PhysicsBenchSupport.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/debugger/hkDisplaySerializeOStream.h"
#include "physics/debugger/hkServerDebugDisplayHandler.h"
#include "physics/debugger/hkpPhysicsContext.h"
#include "physics/debugger/hkpShapeDisplayViewer.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpWorld.h"

namespace {

// Builds one static scene of drifting boxes, attaches a viewer to its world and times
// synchronizeTransforms plus a flush, then times a plain copy of as many bytes. Data runs from the
// world's bodies through handler and stream into a writer that only adds up sizes, and the packet
// figures are derived from that sum. The sum is therefore read only after a flush, at both ends of
// the timed loop.
constexpr int kBodies = 2000;
// 4 bytes of length, then 41: the 28-byte transform, the 8-byte id and 5 bytes for command and
// tag.
constexpr int kPacketBytes = 4 + 41;

// Counts what reaches it and keeps nothing, as a socket hands bytes on.
class VsbDiscardWriter : public hkStreamWriter {
public:
    hkBool isOk() const override { return 1; }
    int write(const void*, int count) override
    {
        m_bytes += uint64_t(count);
        return count;
    }
    uint64_t m_bytes = 0;
};

struct VsbScene {
    hkpBoxShape box{hkVector4(0.5f, 0.5f, 0.5f), 0.0f};
    hkpWorld* world;
    VsbScene()
    {
        physics_bench::ensureThreadMemory();
        hkpWorldCinfo info;
        info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_DISCRETE;
        info.m_broadPhaseBorderBehaviour = hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING;
        info.m_gravity.setZero4();
        world = new hkpWorld(info);
        for (int i = 0; i < kBodies; ++i) {
            hkpRigidBodyCinfo ci;
            ci.m_shape = &box;
            ci.m_mass = 1.0f;
            // A 20 x 10 x 10 grid with 4 m spacing, so the 1 m boxes start clear of each other.
            // Body 237 lands at (28, -16, -16).
            ci.m_position.set(float(i % 20) * 4.0f - 40.0f, float((i / 20) % 10) * 4.0f - 20.0f,
                              float(i / 200) * 4.0f - 20.0f);
            ci.m_linearVelocity.set(0.1f, 0.2f, 0.3f);
            ci.m_angularVelocity.set(0.3f, 0.2f, 0.1f);
            hkpRigidBody* b = hkCreateObject<hkpRigidBody>(ci);
            world->addEntity(b);
            b->removeReference();
        }
        // The only step the world takes: the timed loop resends the same poses every iteration and
        // measures no simulation.
        world->stepDeltaTime(1.0f / 60.0f);
    }
};

VsbScene& vsbScene()
{
    static VsbScene s;
    return s;
}

void BM_ShapeViewerUpdates2000Bodies(benchmark::State& state)
{
    VsbScene& s = vsbScene();
    VsbDiscardWriter* sink = hkCreateObject<VsbDiscardWriter>();
    hkDisplaySerializeOStream os(sink);
    hkServerDebugDisplayHandler handler(&os);
    hkpPhysicsContext* context = hkCreateObject<hkpPhysicsContext>();
    context->addWorld(s.world);
    hkArray<hkProcessContext*> contexts;
    contexts.pushBack(context);
    uint64_t packets = 0;
    {
        // The inner scope destroys the viewer before the context and the sink it works with are
        // released below.
        hkpShapeDisplayViewer viewer(contexts);
        viewer.m_outStream = &os;
        viewer.m_displayHandler = &handler;
        viewer.init();
        // Pushes out whatever init left in the buffer, so that those bytes fall before start and
        // are not counted as packets.
        os.flush();
        const uint64_t start = sink->m_bytes;
        for (auto _ : state) {
            viewer.synchronizeTransforms(&handler, s.world);
            os.flush();
        }
        // Holds as a packet count only while the loop writes nothing but 45-byte packets; one per
        // body makes 90,000 bytes a step.
        packets = (sink->m_bytes - start) / kPacketBytes;
    }
    state.counters["packets/s"] = benchmark::Counter(double(packets), benchmark::Counter::kIsRate);
    state.counters["bytes/step"] = benchmark::Counter(double(packets) * kPacketBytes / double(state.iterations()));
    context->removeReference();
    sink->removeReference();
}
BENCHMARK(BM_ShapeViewerUpdates2000Bodies)->Unit(benchmark::kMicrosecond);

void BM_MemcpyShapeViewerUpdateBytes(benchmark::State& state)
{
    std::vector<char> from(size_t(kBodies) * kPacketBytes, 1);
    std::vector<char> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        // Together with ClobberMemory, keeps the compiler from dropping a copy whose result is
        // never read.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.counters["bytes/step"] = benchmark::Counter(double(from.size()));
}
BENCHMARK(BM_MemcpyShapeViewerUpdateBytes)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
