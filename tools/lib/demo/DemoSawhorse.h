#pragma once
// The road block's sawhorse as the demo draws it: a swing barrier, a post on a foot with a board
// across its top that turns about the post. Its rig is one skeleton part (kDemoSawhorsePart:
// "Root" and "Arm", both at the prop's centre, the arm's hinge being the post's axis), which the
// sawhorse's collision header names as its rig, and its skinned solid (kDemoSawhorseModel, the
// render key of the model name "XOs_Sawhorse_1a_00"; the foot and the post on the root, the board
// on the arm; the "skin" effect's 48-byte vertex) is drawn in the rig instance's pose.
//
// The solid is authored in the rig's axes: the skinning of a world rig turns (x, y, z) into the
// render axes (z, x, y) (x along the road, y across it, z up), so a vertex of the post's top at
// render (0, 0, 0.3) is written (0, 0.3, 0).
#include "formats/AnimChunkWriter.h"
#include "formats/SolidListWriter.h"

#include <cstdint>

namespace nrtools {

constexpr const char* kDemoSawhorseModel = "XOS_SAWHORSE_1A_00";
constexpr const char* kDemoSawhorsePart = "DemoSawhorse";
// The board's colour, a bright lime no other surface of the city or paint of a car has.
constexpr uint32_t kDemoSawhorseBoardColour = 0xFFA0FF20u;
constexpr uint32_t kDemoSawhorsePostColour = 0xFFE8E8E8u;
// The board, in render axes about the prop's centre: 2 m across the road, 0.4 m high from 5 cm
// above the centre, 0.1 m thick.
constexpr float kDemoSawhorseBoardHalfWidth = 1.0f;
constexpr float kDemoSawhorseBoardBottom = 0.05f;
constexpr float kDemoSawhorseBoardTop = 0.45f;

// The skeleton part: "Root" and "Arm" (child of the root), both at the origin in their bind pose.
SkeletonPartSpec DemoSawhorseSkeleton();
// The skinned solid (list entry 0 the root, entry 1 the arm).
SolidDesc DemoSawhorseSolid();

} // namespace nrtools
