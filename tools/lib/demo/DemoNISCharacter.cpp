#include "demo/DemoNISCharacter.h"

#include "demo/DemoSkinnedBoxes.h"
#include "game/core/string/bStringHash.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace nrtools {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kAside = 3.0f;                 // along animation x, beside the car's lane
constexpr float kAhead = 12.0f;                // along animation y, ahead of where the car stops
constexpr float kShoulderX = kAside + 0.31f;
constexpr float kShoulderUp = 1.3f;            // the shoulder's height (along -z)
// The wave lasts 2 s (the scene's longest clip, so the scene holds that long): three swings of
// 20 frames each, from one side to the other and back.
constexpr int kWaveFrames = 61;
constexpr int kSwingFrames = 20;
constexpr uint32_t kMarshalColour = 0xFFFF8C1Au;

// A compressed rotation of `angle` radians about the animation x axis: the x field's half angle,
// the y and z fields at their middles (no turn about them).
uint32_t TurnAboutX(float angle)
{
    const int nX = int(std::lround((kPi / 2.0f - angle / 2.0f) * 2047.0f / kPi));
    return (uint32_t(nX) << 21) | (511u << 11) | 1023u;
}

} // namespace

SkeletonPartSpec DemoNISMarshalSkeleton()
{
    const float shoulder[3] = {kShoulderX, kAhead, -kShoulderUp};
    return DemoRootAndArmSkeleton(kDemoNISMarshalPart, shoulder);
}

ModelDescSpec DemoNISMarshalRig()
{
    ModelDescSpec desc;
    desc.hash = AnimNameHash(kDemoNISMarshalRig);
    desc.partHashes = {AnimNameHash(kDemoNISMarshalPart)};
    const uint32_t model = bStringHash(kDemoNISMarshalModel);
    desc.listF.resize(4);
    std::memcpy(desc.listF.data(), &model, 4);
    desc.countF = 1;
    return desc;
}

AnimClipSpec DemoNISMarshalWaveClip()
{
    AnimClipSpec clip;
    clip.frameCount = kWaveFrames;
    clip.framesPerSecond = 30.0f;
    AnimChannelSpec channel;
    channel.partId = AnimNameHash(kDemoNISMarshalPart);
    const int half = kSwingFrames / 2;
    for (int f = 0; f < kWaveFrames; ++f) {
        const int at = f % kSwingFrames;
        const float t = at <= half ? float(at) / float(half) : float(kSwingFrames - at) / float(half);
        channel.rotComp.push_back(TurnAboutX(0.0f));
        channel.rotComp.push_back(TurnAboutX(-0.9f + 1.8f * t));
    }
    clip.channels.push_back(channel);
    return clip;
}

AnimRecordSpec DemoNISMarshalWaveRecord(int32_t clipIndex)
{
    AnimRecordSpec record;
    record.hash = AnimNameHash(kDemoNISMarshalWave);
    // Played by the instance's cycling controller (the one every animation instance knows): a
    // record naming no controller is never played.
    record.definitionHash = AnimNameHash("Cycle");
    record.entries = {AnimClipEntrySpec{}};
    record.entries[0].clip = clipIndex;
    return record;
}

NISSceneEntitySpec DemoNISMarshalEntity()
{
    // The payload after its type word: the owner tag (none), then at payload +12 the animation
    // and at +16 the rig.
    NISSceneEntitySpec e;
    e.type = 1;
    e.bytes.assign(92, 0);
    const uint32_t animation = AnimNameHash(kDemoNISMarshalWave), rig = AnimNameHash(kDemoNISMarshalRig);
    std::memcpy(e.bytes.data() + 8, &animation, 4);
    std::memcpy(e.bytes.data() + 12, &rig, 4);
    return e;
}

SolidDesc DemoNISMarshalSolid()
{
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    uint16_t next = 0;
    const DemoSkinnedBoxLayout layout{};
    AddDemoSkinnedBox({{kAside - 0.25f, kAhead - 0.15f, -1.4f}, {kAside + 0.25f, kAhead + 0.15f, 0.0f}, kMarshalColour, 0},
                      layout, vertices, indices, &next);
    AddDemoSkinnedBox({{kShoulderX - 0.06f, kAhead - 0.06f, -kShoulderUp - 0.8f},
                       {kShoulderX + 0.06f, kAhead + 0.06f, -kShoulderUp},
                       kMarshalColour,
                       1},
                      layout, vertices, indices, &next);
    // The box the figure and its swinging arm stay within, in the render axes the skinning gives.
    const float lo[3] = {-kShoulderUp - 1.0f, kAside - 1.0f, kAhead - 1.2f},
                hi[3] = {0.2f, kShoulderX + 1.0f, kAhead + 1.2f};
    return DemoSkinnedSolid(kDemoNISMarshalModel, std::move(vertices), std::move(indices), lo, hi);
}

} // namespace nrtools
