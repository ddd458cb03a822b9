// The fix-up and undo of a 1 MB movie image (sprites with timelines of placements, labels and
// action streams, shapes, texts, buttons, fonts, static texts) against glibc memcpy of the same
// bytes. The fix-up checks every offset and decodes the image into the runtime's model, asks
// the host for each shape's geometry, makes each timeline's label hash and prepares every action
// stream (its constants become shared values, texts interned); the undo gives it all back.
#include "formats/mox/MovieImageWriter.h"
#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxValue.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

nrtools::MovieImage MegabyteImage()
{
    using namespace nrtools;
    MovieDescription d;
    d.characters.resize(1);
    d.timeline.frames.resize(1);
    // Groups of five characters until the image reaches 1 MB: written once per 64 groups.
    for (int group = 1;; ++group) {
        const uint32_t base = uint32_t(d.characters.size());
        MovieCharacter shape;
        shape.type = 1;
        shape.bounds = {0, 0, 32, 32};
        MovieCharacter text;
        text.type = 2;
        text.initialText = "Score";
        text.variableName = "score" + std::to_string(base);
        MovieCharacter sprite;
        sprite.type = 5;
        sprite.timeline.frames.resize(8);
        for (int f = 0; f < 8; ++f) {
            auto& controls = sprite.timeline.frames[size_t(f)].controls;
            MoviePlace p;
            p.flags = f == 0 ? 0x26 : 0x05;
            p.depth = 1 + uint32_t(f % 3);
            p.characterId = int32_t(base);
            if (f == 0)
                p.name = "item";
            controls.push_back(MovieControl::Place(p));
            if (f % 4 == 0)
                controls.push_back(MovieControl::FrameLabel("f" + std::to_string(f)));
            controls.push_back(MovieControl::DoAction({{MovieConstant::String("x"), MovieConstant::Integer(f)}, {}}));
        }
        MovieCharacter button;
        button.type = 4;
        button.records.resize(3);
        for (auto& r : button.records)
            r.characterId = base;
        button.actions.push_back({1, {{MovieConstant::Boolean(true)}, {}}});
        MovieCharacter stat;
        stat.type = 10;
        stat.textRecords.resize(2);
        stat.textRecords[0].glyphs.assign(12, {1, 100});
        stat.textRecords[1].glyphs.assign(12, {2, 100});
        d.characters.push_back(shape);
        d.characters.push_back(text);
        d.characters.push_back(sprite);
        d.characters.push_back(button);
        d.characters.push_back(stat);
        MoviePlace top;
        top.flags = 0x22;
        top.depth = base;
        top.characterId = int32_t(base + 2);
        top.name = "s" + std::to_string(base);
        d.timeline.frames[0].controls.push_back(MovieControl::Place(top));
        if (group % 64 != 0)
            continue;
        MovieImage m = WriteMovieImage(d);
        if (m.image.size() >= (1u << 20))
            return m;
    }
}

void StartRuntime()
{
    gMoxFuncs.pfnMemAlloc = [](uint32_t size) -> void* { return std::malloc(size); };
    gMoxFuncs.pfnMemFree = [](void* block) { std::free(block); };
    gMoxFuncs.pfnMemFreeSize = [](void* block, uint32_t) { std::free(block); };
    gMoxFuncs.pfnLoadRenderingUnit = [](uintptr_t, int32_t i) -> void* { return reinterpret_cast<void*>(uintptr_t(i) + 1); };
    gMoxFuncs.pfnFreeRenderingUnit = [](void*) {};
    MoxInitAllocator(1 << 22, 1 << 22, 1 << 22, 1 << 22);
    MoxStartup(nullptr, false);
}

void StopRuntime()
{
    MoxShutdown();
    MoxShutdownAllocator();
}

void BM_MovieFixUpAndUndo1MB(benchmark::State& state)
{
    const nrtools::MovieImage m = MegabyteImage();
    StartRuntime();
    for (auto _ : state) {
        MoxAnimation* a = MoxAnimation::FixUp(m.image.data(), m.image.size(), m.constants.data(),
                                              m.constants.size(), 1, nullptr);
        benchmark::DoNotOptimize(a);
        MoxAnimation::UndoFixUp(a);
        MoxReleaseAtEndFlush();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.image.size()));
    StopRuntime();
}

void BM_GlibcMemcpy1MB(benchmark::State& state)
{
    const nrtools::MovieImage m = MegabyteImage();
    std::vector<uint8_t> copy(m.image.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), m.image.data(), m.image.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.image.size()));
}

BENCHMARK(BM_MovieFixUpAndUndo1MB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlibcMemcpy1MB)->Unit(benchmark::kMicrosecond);

} // namespace
