#pragma once
// The world map's featured character: one of nine rows of portrait and car clips and textures,
// chosen on each visit by the career level and the global random stream. And the typed message
// that starts the event chosen on the map (to the port "Frontend").
#include <cstdint>

namespace FE {

inline constexpr int32_t kFeaturedRows = 9;

// The featured row for a career level (the whole part of it decides), drawing from bRandom.
int32_t ChooseFeaturedRow(float careerLevel);

// One row of the featured-character table: the portrait's clip (inside the movie's left mover
// clip) and texture, and the character's car clip and texture.
struct FEWMFeaturedRow {
    const char* personClip;
    const char* personTexture;
    const char* carClip;
    const char* carTexture;
};
// The row (an index outside 0-8 gives row 0).
const FEWMFeaturedRow& FeaturedRow(int32_t row);

// MHubEventStart: {type 0xC3D0D13B, 0, size 20, 0, the event's list index}.
struct MHubEventStart {
    uint32_t type = 0xC3D0D13Bu;
    uint32_t port = 0;
    uint32_t size = 20;
    uint32_t filter = 0;
    int32_t eventIndex = 0;
};
static_assert(sizeof(MHubEventStart) == 20);
inline constexpr uint32_t kFrontendPort = 0x4B505784u; // "Frontend"

} // namespace FE
