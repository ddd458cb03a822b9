#pragma once
// One picture slot of the movie's frame queue: up to three planes (Y, U, V) that the renderable
// operations of the video renderer create, the decoder writes and the renderer shows.
#include <cstdint>

namespace zt::movie {

constexpr uint32_t kVideoRenderableMagic = 0x37047734u;

// Plane formats: 0 picture without border, 1 picture with its 48-pixel border, 2 and 3 packed
// single-plane formats of 3 and 4 bytes a pixel, 4 no planes yet.
constexpr int32_t kFormatBorderless = 0;
constexpr int32_t kFormatBordered = 1;
constexpr int32_t kFormatNone = 4;

struct VideoRenderable {
    uint32_t magic = kVideoRenderableMagic; // 0 once the slot is destroyed
    uint8_t* planes[3] = {};
    uint32_t planeSizes[3] = {};
    int32_t pitches[3] = {};
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = kFormatNone;
    int32_t frameNumber = 0;
    int32_t planeCount = 0;
    int32_t referenceCount = 0; // presentations holding the slot (main thread only)
    uint8_t ready = 0;          // holds a decoded frame
    void* planeTextures[3] = {}; // handles owned by the renderable operations
    uint8_t repeat = 0;         // the frame had no new picture
    uint8_t decoded = 0;        // the decoder took a compressed frame for the slot

    void AddReference() { ++referenceCount; }
    // The count after the release.
    int32_t ReleaseReference() { return --referenceCount; }
};

// The byte sizes of the three planes of a slot of width x height in `format` with `planeCount`
// planes. Combinations without a layout (packed formats with three planes, formats above 3) leave
// `sizes` as they are.
void GetPlaneLayout(int32_t width, int32_t height, int32_t format, int32_t planeCount, uint32_t sizes[3]);

} // namespace zt::movie
