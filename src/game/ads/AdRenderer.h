#pragma once
// What the ad manager asks of the renderer for one advertisement surface: build its texture from
// downloaded media, give it a texture built before, and measure how it is seen. A surface's
// impression record is the renderer's ad element (a copy); its texture is the one the element's
// texture name hash names.
#include "game/render/device/grade/AdVisibility.h"

#include <cstdint>

namespace AdManager {
struct ImpressionData;
}

namespace AdRenderer {

// Uploads the media to the record's texture and to every placed element of that surface; the
// number of textures that took it.
int CreateAdTexture(const char* surface, uint64_t assetId, uint32_t mediaType, const uint8_t* bytes, uint32_t size,
                    const IGAAdElement& record);
// Uploads media kept from an earlier download to the record's texture.
int ShareAdTexture(const uint8_t* bytes, uint32_t size, const IGAAdElement& record);
// The on-screen measure of the surface: visible, size on screen and the facing cosine.
void MeasureImpression(AdManager::ImpressionData* out, const IGAAdElement& record);

} // namespace AdRenderer
