#pragma once
// Skinned figures built of boxes, as the demo's rigged characters and props are: each box moves
// with one entry of its segment's bone list, in the "skin" effect's 48-byte vertex (position,
// normal, colour, texture coordinates, weights (1, 0), indices (entry, entry)).
#include "formats/AnimChunkWriter.h"
#include "formats/SolidListWriter.h"

#include <cstdint>
#include <vector>

namespace nrtools {

struct DemoSkinnedBox {
    float lo[3], hi[3];
    uint32_t colour;
    uint8_t entry; // the segment's bone list entry it moves with
};

// How a box's corners are written: as given, or turned from render axes (x, y, z) into a world
// rig's axes (y, z, x); and whether each face is written in both windings (so it shows from
// outside whichever way the axes turn) or in one.
struct DemoSkinnedBoxLayout {
    bool rigAxes = false;
    bool bothWindings = false;
};

// Appends the box's 24 vertices (4 a face, each face with its normal) and its indices.
void AddDemoSkinnedBox(const DemoSkinnedBox& box, DemoSkinnedBoxLayout layout, std::vector<uint8_t>& vertices,
                       std::vector<uint16_t>& indices, uint16_t* next);

// A solid of one skinned segment under the demo_skin material whose bone list entries 0 and 1 are
// rig bones 1 and 2, with the given bounds.
SolidDesc DemoSkinnedSolid(const char* name, std::vector<uint8_t> vertices, std::vector<uint16_t> indices,
                           const float boundsMin[3], const float boundsMax[3]);

// A skeleton part of two bones: "Root" and "Arm" (the root's child, at `armAt` from it).
SkeletonPartSpec DemoRootAndArmSkeleton(const char* partName, const float armAt[3]);

} // namespace nrtools
