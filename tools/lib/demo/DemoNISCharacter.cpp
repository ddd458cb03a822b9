#include "demo/DemoNISCharacter.h"

#include "demo/DemoRenderMaterials.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"

#include <cmath>
#include <cstring>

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

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void PutF(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(out, v);
}

// A compressed rotation of `angle` radians about the animation x axis: the x field's half angle,
// the y and z fields at their middles (no turn about them).
uint32_t TurnAboutX(float angle)
{
    const int nX = int(std::lround((kPi / 2.0f - angle / 2.0f) * 2047.0f / kPi));
    return (uint32_t(nX) << 21) | (511u << 11) | 1023u;
}

struct SkinnedBox {
    float lo[3], hi[3];
    uint8_t entry; // the segment's bone list entry it moves with
};

// A box's 24 vertices (4 a face, each face with its normal) and 36 indices, in the 48-byte skinned
// vertex: position, normal, colour, texture coordinates, weights (1, 0), indices (entry, entry).
void AddBox(const SkinnedBox& b, std::vector<uint8_t>& vertices, std::vector<uint16_t>& indices, uint16_t* next)
{
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const uint16_t first = *next;
            for (int corner = 0; corner < 4; ++corner) {
                float p[3], n[3] = {0, 0, 0};
                p[axis] = side == 0 ? b.lo[axis] : b.hi[axis];
                p[u] = (corner & 1) ? b.hi[u] : b.lo[u];
                p[v] = (corner & 2) ? b.hi[v] : b.lo[v];
                n[axis] = side == 0 ? -1.0f : 1.0f;
                for (float f : p)
                    PutF(vertices, f);
                for (float f : n)
                    PutF(vertices, f);
                Put32(vertices, kMarshalColour);
                PutF(vertices, 0.5f);
                PutF(vertices, 0.5f);
                PutF(vertices, 1.0f);
                PutF(vertices, 0.0f);
                vertices.insert(vertices.end(), {b.entry, b.entry, 0, 0});
                ++*next;
            }
            indices.insert(indices.end(), {first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 2),
                                           uint16_t(first + 1), uint16_t(first + 3)});
        }
}

} // namespace

SkeletonPartSpec DemoNISMarshalSkeleton()
{
    SkeletonPartSpec part;
    part.id = AnimNameHash(kDemoNISMarshalPart);
    AnimBoneSpec root;
    root.name = "Root";
    root.parentBone = -1;
    AnimBoneSpec arm;
    arm.name = "Arm";
    arm.parentPartId = part.id;
    arm.parentBone = 0;
    arm.translation[0] = kShoulderX;
    arm.translation[1] = kAhead;
    arm.translation[2] = -kShoulderUp;
    part.bones = {root, arm};
    part.rotMap = {0, 1};
    return part;
}

ModelDescSpec DemoNISMarshalRig()
{
    ModelDescSpec desc;
    desc.hash = AnimNameHash(kDemoNISMarshalRig);
    desc.partHashes = {AnimNameHash(kDemoNISMarshalPart)};
    Put32(desc.listF, bStringHash(kDemoNISMarshalModel));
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
    AddBox({{kAside - 0.25f, kAhead - 0.15f, -1.4f}, {kAside + 0.25f, kAhead + 0.15f, 0.0f}, 0}, vertices, indices, &next);
    AddBox({{kShoulderX - 0.06f, kAhead - 0.06f, -kShoulderUp - 0.8f}, {kShoulderX + 0.06f, kAhead + 0.06f, -kShoulderUp}, 1},
           vertices, indices, &next);
    SolidDesc s;
    s.name = kDemoNISMarshalModel;
    s.textures.push_back({bStringHash("DEFAULTALPHA"), 0});
    s.mesh = SolidMeshWithEntries(1, {0}, {Attrib::StringToKey("DIFFUSE_SAMPLER")},
                                  {DemoRenderMaterialKey(kDemoSkinMaterialName)}, 0);
    SolidSegmentDesc& segment = s.mesh.segments[0];
    s.mesh.indices = indices;
    s.mesh.triangleCount0 = uint32_t(indices.size() / 3);
    segment.indexStart = 0;
    segment.indexEnd = uint32_t(indices.size());
    segment.stride = 48;
    segment.vertices = vertices;
    // Skinned: list entry 0 is rig bone 1 (the root), entry 1 rig bone 2 (the arm).
    segment.flags = 1;
    segment.bones = {1, 2};
    // The box the figure and its swinging arm stay within, in the render axes the skinning gives.
    const float lo[3] = {-kShoulderUp - 1.0f, kAside - 1.0f, kAhead - 1.2f},
                hi[3] = {0.2f, kShoulderX + 1.0f, kAhead + 1.2f};
    for (int a = 0; a < 3; ++a) {
        s.boundsMin[a] = lo[a];
        s.boundsMax[a] = hi[a];
    }
    return s;
}

} // namespace nrtools
