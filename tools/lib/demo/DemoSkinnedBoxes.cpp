/*
 * Builds skinned box figures from three parts that have to agree: boxes appended to shared vertex
 * and index vectors, a one-segment solid that takes those vectors over, and a two-bone skeleton
 * part. The caller carries the running vertex number from box to box, and it has to match the
 * vertices already in the buffer. A box's entry byte picks a place in the segment's bone list,
 * which in turn gives the rig bone.
 */
#include "demo/DemoSkinnedBoxes.h"

#include "demo/DemoRenderMaterials.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"

#include <cstring>

namespace nrtools {

namespace {

// The low byte goes first whatever the host's byte order: 0x11223344 is written as 44 33 22 11.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void PutF(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    // Copies the bit pattern, so 1.0 is stored as 0x3F800000 and not as the integer 1.
    std::memcpy(&v, &f, 4);
    Put32(out, v);
}

// The rig order is a cyclic shift, (1, 2, 3) becoming (2, 3, 1), so it turns the box without
// mirroring it. Positions and normals both have to pass through it.
void PutAxes(std::vector<uint8_t>& out, const float (&a)[3], bool rigAxes)
{
    if (rigAxes) {
        for (const float f : {a[1], a[2], a[0]})
            PutF(out, f);
    } else {
        for (const float f : a)
            PutF(out, f);
    }
}

} // namespace

void AddDemoSkinnedBox(const DemoSkinnedBox& b, DemoSkinnedBoxLayout layout, std::vector<uint8_t>& vertices,
                       std::vector<uint16_t>& indices, uint16_t* next)
{
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const uint16_t first = *next;
            for (int corner = 0; corner < 4; ++corner) {
                float p[3], n[3] = {0, 0, 0};
                p[axis] = side == 0 ? b.lo[axis] : b.hi[axis];
                // Bit 0 of the corner number picks the side along u and bit 1 the side along v, so
                // corner 2 is (lo, hi).
                p[u] = (corner & 1) ? b.hi[u] : b.lo[u];
                p[v] = (corner & 2) ? b.hi[v] : b.lo[v];
                n[axis] = side == 0 ? -1.0f : 1.0f;
                PutAxes(vertices, p, layout.rigAxes);
                PutAxes(vertices, n, layout.rigAxes);
                Put32(vertices, b.colour);
                PutF(vertices, 0.5f);
                PutF(vertices, 0.5f);
                PutF(vertices, 1.0f);
                PutF(vertices, 0.0f);
                // These four bytes complete the 48-byte vertex that DemoSkinnedSolid sets as the
                // stride.
                vertices.insert(vertices.end(), {b.entry, b.entry, 0, 0});
                ++*next;
            }
            // The two triangles share the edge between corners 1 and 2. With 16-bit indices and 24
            // vertices a box, one buffer can hold 2730 boxes.
            indices.insert(indices.end(), {first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 2),
                                           uint16_t(first + 1), uint16_t(first + 3)});
            if (layout.bothWindings)
                indices.insert(indices.end(), {first, uint16_t(first + 2), uint16_t(first + 1), uint16_t(first + 2),
                                               uint16_t(first + 3), uint16_t(first + 1)});
        }
}

SolidDesc DemoSkinnedSolid(const char* name, std::vector<uint8_t> vertices, std::vector<uint16_t> indices,
                           const float boundsMin[3], const float boundsMax[3])
{
    SolidDesc s;
    s.name = name;
    s.textures.push_back({bStringHash("DEFAULTALPHA"), 0});
    s.mesh = SolidMeshWithEntries(1, {0}, {Attrib::StringToKey("DIFFUSE_SAMPLER")},
                                  {DemoRenderMaterialKey(kDemoSkinMaterialName)}, 0);
    SolidSegmentDesc& segment = s.mesh.segments[0];
    // Counted before the move below empties the vector; one box with single windings has 36
    // indices, so 12 triangles.
    s.mesh.triangleCount0 = uint32_t(indices.size() / 3);
    segment.indexStart = 0;
    segment.indexEnd = uint32_t(indices.size());
    segment.stride = 48;
    s.mesh.indices = std::move(indices);
    segment.vertices = std::move(vertices);
    // Skinned: list entry 0 is rig bone 1 (the root), entry 1 rig bone 2 (the arm).
    segment.flags = 1;
    segment.bones = {1, 2};
    for (int a = 0; a < 3; ++a) {
        s.boundsMin[a] = boundsMin[a];
        s.boundsMax[a] = boundsMax[a];
    }
    return s;
}

SkeletonPartSpec DemoRootAndArmSkeleton(const char* partName, const float armAt[3])
{
    SkeletonPartSpec part;
    part.id = AnimNameHash(partName);
    AnimBoneSpec root;
    root.name = "Root";
    root.parentBone = -1;
    AnimBoneSpec arm;
    arm.name = "Arm";
    // The parent is given as a part and a bone within it: here bone 0 of this same part, the root.
    arm.parentPartId = part.id;
    arm.parentBone = 0;
    for (int a = 0; a < 3; ++a)
        arm.translation[a] = armAt[a];
    part.bones = {root, arm};
    part.rotMap = {0, 1};
    return part;
}

} // namespace nrtools
