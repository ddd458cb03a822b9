// Pose evaluation: cAnimEvaluator::Evaluate on a rig of one 64-bone part with three tracks of one
// layer (the uniform path), each track a clip of 61 frames carrying translation, scale and
// compressed rotation for every bone, sampled between frames so every bone reads and
// interpolates two frames of each channel. The figure is microseconds per pose (pose_us). No
// peer program exists: the peer is the simulation's 1/60 s tick itself (tick_us), so the ratio
// tells how many poses fit in one tick.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "formats/AnimChunkWriter.h"
#include "game/camera/anim/AnimBank.h"
#include "game/camera/anim/AnimEvaluator.h"
#include "game/camera/anim/AnimHash.h"
#include "game/camera/anim/AnimSys.h"

namespace {

constexpr int kBenchBones = 64;
constexpr int kBenchFrames = 61;
constexpr int kBenchTracks = 3;

void BM_EvaluateSixtyFourBonesThreeTracks(benchmark::State& state)
{
    AnimSys& sys = *AnimSys::Get();
    sys.CreateRegistries();
    nrtools::SkeletonPartSpec part;
    part.id = AnimHash("body");
    for (int i = 0; i < kBenchBones; ++i) {
        nrtools::AnimBoneSpec b;
        b.name = "bone" + std::to_string(i);
        b.parentPartId = i == 0 ? 0 : part.id;
        b.parentBone = i - 1;
        b.translation[0] = 0.1f;
        part.bones.push_back(b);
        part.transMap.push_back(i);
        part.rotMap.push_back(i);
        part.scaleMap.push_back(i);
    }
    std::mt19937 rng(64);
    std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
    nrtools::AnimBankSpec bank;
    bank.hash = 0xBE;
    for (int c = 0; c < kBenchTracks; ++c) {
        nrtools::AnimClipSpec clip;
        clip.frameCount = kBenchFrames;
        clip.framesPerSecond = 30.0f;
        nrtools::AnimChannelSpec ch;
        ch.partId = part.id;
        for (int i = 0; i < kBenchFrames * kBenchBones; ++i) {
            ch.trans.insert(ch.trans.end(), {coord(rng), coord(rng), coord(rng)});
            ch.scale.insert(ch.scale.end(), {1.0f, 1.0f, 1.0f});
            ch.rotComp.push_back(uint32_t(rng()));
        }
        clip.channels.push_back(ch);
        bank.clips.push_back(clip);
    }
    const std::vector<uint8_t> partBytes = nrtools::SkeletonPartPayload(part);
    const std::vector<uint8_t> bankBytes = nrtools::AnimBankPayload(bank);
    sys.AddSkeletonPart(partBytes.data(), partBytes.size());
    sys.AddBank(bankBytes.data(), bankBytes.size());
    cAnimEntity* entity = sys.CreateEntity(0x06000BE0u, &part.id, 1);
    if (entity == nullptr) {
        state.SkipWithError("the entity was not created");
        return;
    }
    cAnimTrack tracks[kBenchTracks];
    for (int t = 0; t < kBenchTracks; ++t) {
        tracks[t].bankHash = bank.hash;
        tracks[t].clipIndex = t;
        tracks[t].weight = 0.5f + 0.2f * float(t);
    }
    double seconds = 0.0;
    int64_t poses = 0;
    float time = 0.0f;
    for (auto _ : state) {
        time += 0.0137f;
        if (time > 1.9f)
            time -= 1.9f;
        for (int t = 0; t < kBenchTracks; ++t)
            tracks[t].time = time + 0.01f * float(t);
        entity->evaluator->SetTracks(tracks, kBenchTracks);
        const auto t0 = std::chrono::steady_clock::now();
        entity->evaluator->Evaluate();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++poses;
        benchmark::DoNotOptimize(entity->pose->local[kBenchBones].rotation.w);
    }
    state.counters["pose_us"] = poses > 0 ? seconds * 1e6 / double(poses) : 0.0;
    state.counters["tick_us"] = 1e6 / 60.0;
    sys.ReleaseEntity(0x06000BE0u);
    sys.Shutdown();
}
BENCHMARK(BM_EvaluateSixtyFourBonesThreeTracks);

} // namespace

BENCHMARK_MAIN();
