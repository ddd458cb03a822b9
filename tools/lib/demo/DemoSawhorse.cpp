#include "demo/DemoSawhorse.h"

#include "demo/DemoSkinnedBoxes.h"

#include <utility>
#include <vector>

namespace nrtools {

SkeletonPartSpec DemoSawhorseSkeleton()
{
    const float atCentre[3] = {0.0f, 0.0f, 0.0f};
    return DemoRootAndArmSkeleton(kDemoSawhorsePart, atCentre);
}

SolidDesc DemoSawhorseSolid()
{
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    uint16_t next = 0;
    // Written in the rig's axes (render (x, y, z) is rig (y, z, x)), each face in both windings.
    const DemoSkinnedBoxLayout layout{true, true};
    // The foot and the post (the prop's box is 1 m high about its centre), then the board.
    AddDemoSkinnedBox({{-0.2f, -0.3f, -0.5f}, {0.2f, 0.3f, -0.42f}, kDemoSawhorsePostColour, 0}, layout, vertices,
                      indices, &next);
    AddDemoSkinnedBox({{-0.06f, -0.06f, -0.42f}, {0.06f, 0.06f, kDemoSawhorseBoardBottom}, kDemoSawhorsePostColour, 0},
                      layout, vertices, indices, &next);
    AddDemoSkinnedBox({{-0.05f, -kDemoSawhorseBoardHalfWidth, kDemoSawhorseBoardBottom},
                       {0.05f, kDemoSawhorseBoardHalfWidth, kDemoSawhorseBoardTop}, kDemoSawhorseBoardColour, 1},
                      layout, vertices, indices, &next);
    // The bounds hold the board whichever way it turns about the post.
    const float lo[3] = {-kDemoSawhorseBoardHalfWidth, -kDemoSawhorseBoardHalfWidth, -0.5f},
                hi[3] = {kDemoSawhorseBoardHalfWidth, kDemoSawhorseBoardHalfWidth, kDemoSawhorseBoardTop};
    return DemoSkinnedSolid(kDemoSawhorseModel, std::move(vertices), std::move(indices), lo, hi);
}

} // namespace nrtools
