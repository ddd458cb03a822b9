// A car's damage system made two ways, both from bytes in memory: restored from its prebuilt
// memory image (the normal way a car gets its damage system), and built from its source data
// (damage geometry chunk file and SocketDefaults text) by the part builder. Both end with the same
// system (the tests check that); the ratio is what the image saves at load time.
#include "demo/DemoDamageCar.h"
#include "formats/damage/HvgWriter.h"
#include "formats/damage/MemImageWriter.h"
#include "game/damage/AttachmentRecord.h"
#include "game/damage/DamageGeometry.h"
#include "game/damage/DamageImage.h"
#include "game/damage/DamageSystem.h"
#include "game/damage/PartBuilder.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

struct DemoSource {
    std::vector<uint8_t> geometry;
    std::string defaults;
    DemoSource()
    {
        std::vector<HvgNode> nodes = nrtools::DemoDamageNodes();
        for (HvgNode& n : nodes)
            if (n.name.rfind("ATTACHMENT", 0) != 0)
                n.hasProperties = false; // no settings files to read: both sides use the defaults
        geometry = HvgWriter::File({}, nodes);
        defaults = nrtools::DemoSocketDefaults();
    }
};

bool BuildFromSource(const DemoSource& source, AttachSystemInPhysics& system)
{
    DamageGeometry geometry;
    ReadGeometryChunks(source.geometry.data(), source.geometry.size(), geometry);
    std::vector<AttachmentRecord> templates;
    if (!ParseSocketDefaultsText(source.defaults.data(), source.defaults.size(), templates))
        return false;
    if (!BuildPartsFromGeometry(geometry, templates, system.Tree(), &system.Zone(0)))
        return false;
    system.Sockets().AssignCarSlots(system.Tree());
    system.WidenBoundsForVehicle();
    system.FinishLoad();
    return true;
}

void BM_DamageSourceBuild(benchmark::State& state)
{
    const DemoSource source;
    for (auto _ : state) {
        AttachSystemInPhysics system(nullptr);
        if (!BuildFromSource(source, system)) {
            state.SkipWithError("source build");
            return;
        }
        benchmark::DoNotOptimize(system.Tree().PartCount());
    }
}
BENCHMARK(BM_DamageSourceBuild);

void BM_DamageImageRestore(benchmark::State& state)
{
    const DemoSource source;
    AttachSystemInPhysics built(nullptr);
    MemImageWriter writer;
    if (!BuildFromSource(source, built) || !TransferDamageSystem(built, writer)) {
        state.SkipWithError("image");
        return;
    }
    const std::vector<uint8_t> image = writer.Finish();
    for (auto _ : state) {
        AttachSystemInPhysics system(nullptr);
        if (!LoadDamageImage(system, image.data(), image.size())) {
            state.SkipWithError("restore");
            return;
        }
        benchmark::DoNotOptimize(system.Tree().PartCount());
    }
    state.counters["image_bytes"] = double(image.size());
}
BENCHMARK(BM_DamageImageRestore);

} // namespace

BENCHMARK_MAIN();
