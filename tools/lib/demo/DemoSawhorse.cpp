#include "demo/DemoSawhorse.h"

#include "demo/DemoRenderMaterials.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"

#include <cstring>
#include <vector>

namespace nrtools {

namespace {

void SawhorsePut32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void SawhorsePutF(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    SawhorsePut32(out, v);
}

// A box in render axes (x along the road, y across, z up) on one bone list entry.
struct SawhorseBox {
    float lo[3], hi[3];
    uint32_t colour;
    uint8_t entry;
};

// A box's 24 vertices (4 a face, each face with its normal) and 36 indices in the 48-byte skinned
// vertex (position, normal, colour, texture coordinates, weights (1, 0), indices (entry, entry)),
// written in the rig's axes: render (x, y, z) is rig (y, z, x).
void AddSawhorseBox(const SawhorseBox& b, std::vector<uint8_t>& vertices, std::vector<uint16_t>& indices,
                    uint16_t* next)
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
                for (const float f : {p[1], p[2], p[0]})
                    SawhorsePutF(vertices, f);
                for (const float f : {n[1], n[2], n[0]})
                    SawhorsePutF(vertices, f);
                SawhorsePut32(vertices, b.colour);
                SawhorsePutF(vertices, 0.5f);
                SawhorsePutF(vertices, 0.5f);
                SawhorsePutF(vertices, 1.0f);
                SawhorsePutF(vertices, 0.0f);
                vertices.insert(vertices.end(), {b.entry, b.entry, 0, 0});
                ++*next;
            }
            // Both windings, so each face shows from outside whichever way the axes turn.
            indices.insert(indices.end(), {first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 2),
                                           uint16_t(first + 1), uint16_t(first + 3)});
            indices.insert(indices.end(), {first, uint16_t(first + 2), uint16_t(first + 1), uint16_t(first + 2),
                                           uint16_t(first + 3), uint16_t(first + 1)});
        }
}

} // namespace

SkeletonPartSpec DemoSawhorseSkeleton()
{
    SkeletonPartSpec part;
    part.id = AnimNameHash(kDemoSawhorsePart);
    AnimBoneSpec root;
    root.name = "Root";
    root.parentBone = -1;
    AnimBoneSpec arm;
    arm.name = "Arm";
    arm.parentPartId = part.id;
    arm.parentBone = 0;
    part.bones = {root, arm};
    part.rotMap = {0, 1};
    return part;
}

SolidDesc DemoSawhorseSolid()
{
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    uint16_t next = 0;
    // The foot and the post (the prop's box is 1 m high about its centre), then the board.
    AddSawhorseBox({{-0.2f, -0.3f, -0.5f}, {0.2f, 0.3f, -0.42f}, kDemoSawhorsePostColour, 0}, vertices, indices, &next);
    AddSawhorseBox({{-0.06f, -0.06f, -0.42f}, {0.06f, 0.06f, kDemoSawhorseBoardBottom}, kDemoSawhorsePostColour, 0},
                   vertices, indices, &next);
    AddSawhorseBox({{-0.05f, -kDemoSawhorseBoardHalfWidth, kDemoSawhorseBoardBottom},
                    {0.05f, kDemoSawhorseBoardHalfWidth, kDemoSawhorseBoardTop}, kDemoSawhorseBoardColour, 1},
                   vertices, indices, &next);
    SolidDesc s;
    s.name = kDemoSawhorseModel;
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
    // The bounds hold the board whichever way it turns about the post.
    const float lo[3] = {-kDemoSawhorseBoardHalfWidth, -kDemoSawhorseBoardHalfWidth, -0.5f},
                hi[3] = {kDemoSawhorseBoardHalfWidth, kDemoSawhorseBoardHalfWidth, kDemoSawhorseBoardTop};
    for (int a = 0; a < 3; ++a) {
        s.boundsMin[a] = lo[a];
        s.boundsMax[a] = hi[a];
    }
    return s;
}

} // namespace nrtools
