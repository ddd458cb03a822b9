#pragma once
// The city's advertising surfaces: billboards on gantries over the sprint's streets, each facing
// the traffic that comes towards it. A board is a solid of its own sampling a texture named after
// one of the ad zone's surfaces ("ADS_..."), so a creative the ad client downloads for that surface
// replaces what the board shows; its frame and posts are a second solid in the plain world colours.
// Each board is also an ad placement of its section's scenery (its quad, facing and name), which is
// what the renderer measures for the impressions.
#include "demo/DemoCityCollision.h"
#include "formats/SceneryWriter.h"
#include "formats/SolidListWriter.h"
#include "formats/TextureChunkWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

// The ad zone's surfaces: every texture name the service may place a creative on.
constexpr int kDemoAdSurfaceCount = 13;
extern const char* const kDemoAdSurfaces[kDemoAdSurfaceCount];

// The blank board a surface shows until a creative arrives: 128 x 64 DXT1, one level, of one
// pale colour (kDemoBlankBoardColour as 5:6:5).
constexpr uint32_t kDemoAdTextureWidth = 128, kDemoAdTextureHeight = 64;
constexpr uint16_t kDemoBlankBoardColour = 0xCE57u;
TexturePackTexture DemoAdSurfaceTexture(const char* name);

// One billboard, in simulation coordinates (x east, y up, z north): the middle of its bottom edge
// over the street, the direction its face looks (horizontal), its width and its bottom and top
// heights above the street.
struct DemoBillboard {
    const char* surface;
    float x, z;
    float faceX, faceZ;
    float width, bottom, top;
    uint32_t element; // the ad element's key
};
const std::vector<DemoBillboard>& DemoBillboards();

// Adds the billboards standing in the area: the board and frame solids to `solids`, an instance of
// each to the section's scenery and the board's ad placement.
void AddDemoBillboards(const DemoCollisionSection& area, SceneryPackDesc& scenery, std::vector<SolidDesc>& solids);

} // namespace nrtools
