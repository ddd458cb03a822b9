#pragma once
// The demo's car skins: the player's car wears a vinyl ("<car>_STOCK" in the vector-vinyl slot,
// read from "CARS\VINYLS\VINYLS.BIN") that the skin compositor paints into a skin texture at
// load. This is what the content needs for that: the skin textures and the compositor's work
// textures in the resident texture pack, the vinyl file, and a texture pack per car type
// ("CARS\<car type>\TEXTURES.BIN", which the car loader requires of every car it loads).
#include "formats/TextureChunkWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

constexpr const char* kDemoVinylName = "DEMO_RACING_STRIPES";
// The vinyl's name in the language pack (its part's VINYLLANGUAGEHASH is the name's hash) and the
// label of its catalogue group.
constexpr const char* kDemoVinylLabel = "CUST_VINYL_RACING_STRIPES";
constexpr const char* kDemoVinylGroupLabel = "CUST_VINYL_GROUP_STRIPES";
constexpr int kDemoSkinSize = 128;
// The part-group number of the vector-vinyl slot (its PARTID_UPGRADE_GROUP is the group << 8).
constexpr uint32_t kDemoVectorVinylGroup = 100;

uint32_t DemoVinylKey();
// The skin targets (DUMMY_SKIN1, DUMMY_SKIN2), the working image and the rasteriser's scratch
// textures, sized for a kDemoSkinSize skin, appended to a texture pack.
void AppendDemoSkinTextures(TexturePackDesc& pack);
// "CARS\VINYLS\VINYLS.BIN" with the demo vinyl.
std::vector<uint8_t> DemoVinylFile();
// A car type's own streaming texture pack: one small badge texture "<car type>_BADGING".
std::vector<uint8_t> DemoCarTexturePack(const std::string& carType);

} // namespace nrtools
