/*
 * Turns requests about one ad surface into calls on the ad elements: media go up to textures, each
 * chosen by its element's name hash, and an element's visibility result is copied into the
 * impression data. No state is kept between calls.
 */
#include "game/ads/AdRenderer.h"

#include "packages/adclient/admanager/AdManager.h"

#include <vector>

namespace AdRenderer {

int CreateAdTexture(const char* surface, uint64_t, uint32_t, const uint8_t* bytes, uint32_t size,
                    const IGAAdElement& record)
{
    // One upload per distinct texture: the record's and those of the placed elements of that name.
    std::vector<uint32_t> done;
    int uploaded = 0;
    auto upload = [&](const IGAAdElement& e) {
        for (uint32_t h : done)
            if (h == e.textureHash)
                return;
        // Marked before the upload is tried, so a hash that has no texture or fails to upload is
        // not tried again in this call.
        done.push_back(e.textureHash);
        if (AdElementTexture(e) != nullptr && UploadAdImage(bytes, size, e))
            ++uploaded;
    };
    upload(record);
    AdElementList& placed = eGetAdElementList();
    for (size_t i = 0; i < placed.Count(); ++i)
        if (surface != nullptr && placed[i].name == surface)
            upload(placed[i]);
    return uploaded;
}

int ShareAdTexture(const uint8_t* bytes, uint32_t size, const IGAAdElement& record)
{
    if (bytes == nullptr || size == 0 || AdElementTexture(record) == nullptr)
        return 0;
    return UploadAdImage(bytes, size, record) ? 1 : 0;
}

void MeasureImpression(AdManager::ImpressionData* out, const IGAAdElement& record)
{
    IGAVisibilityResult r;
    IGAMeasureVisibility(&r, record);
    out->visible = r.inView;
    // A size of zero or below is reported as 0, which keeps a negative value out of the unsigned
    // conversion.
    out->size = r.size > 0 ? uint32_t(r.size) : 0;
    out->angle = r.facing;
}

} // namespace AdRenderer
