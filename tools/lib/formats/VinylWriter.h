#pragma once
// Writers of the vinyl content: vinyl packs (chunk 0x8003CE00 with its header, shape table and
// shapes), the placement table (0x3CE12), the vinyl part table (0x3CE13) and the vinyl file
// "CARS\VINYLS\VINYLS.BIN" (an index of {key, offset, size} rows, then one vinyl pack chunk per
// vinyl). Colours are given as they are painted (0xAARRGGBB); the file stores them with red and
// blue exchanged, as the loader expects.
#include "formats/ChunkWriter.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace nrtools {

struct VinylPathDesc {
    uint16_t firstPoint = 0;
    uint16_t segments = 0;
};
struct VinylOutlineDesc {
    uint32_t colour = 0;
    float width = 0.0f;
    uint32_t kind = 0;
};
struct VinylShadowDesc {
    uint32_t colour = 0;
    float offsetX = 0.0f, offsetY = 0.0f, blurRadius = 0.0f;
};
struct VinylEdgeBandDesc {
    uint32_t colour = 0;
    uint32_t invert = 0;
    float width = 0.0f, innerFraction = 0.0f;
};
struct VinylOffsetEdgeBandDesc {
    uint32_t colour = 0;
    float offsetX = 0.0f, offsetY = 0.0f, width = 0.0f, innerFraction = 0.0f;
};
struct VinylGradientDesc {
    float angle = 0.0f;
    uint32_t startColour = 0, endColour = 0;
    float colourStart = 0.0f, colourEnd = 1.0f, alphaStart = 0.0f, alphaEnd = 1.0f, offsetX = 0.0f, offsetY = 0.0f;
};
struct VinylShapeDesc {
    std::vector<VinylPathDesc> paths;
    std::vector<std::array<uint16_t, 2>> points; // 0..65534 spans the unit square
    std::optional<uint32_t> fill;
    std::optional<VinylOutlineDesc> outline;
    std::optional<VinylShadowDesc> shadow;
    std::optional<VinylEdgeBandDesc> edgeBand;
    std::optional<VinylOffsetEdgeBandDesc> offsetEdgeBand;
    std::optional<VinylGradientDesc> gradient;
};
struct VinylPackDesc {
    uint32_t key = 0;
    float aspect = 1.0f;
    std::vector<VinylShapeDesc> shapes;
};

// Exchanges the red and blue bytes of a colour (the stored form).
uint32_t VinylStoredColour(uint32_t painted);
// One closed path of cubic segments through the corners of a rectangle (unit-square
// coordinates), each side a straight cubic: 4 segments, 13 points.
void AddVinylRectanglePath(VinylShapeDesc& shape, float x0, float y0, float x1, float y1);
void WriteVinylPack(ChunkWriter& out, const VinylPackDesc& pack);
std::vector<uint8_t> VinylPackChunk(const VinylPackDesc& pack);

struct VinylPlacementDesc {
    struct Car {
        uint32_t key, firstZone, endZone, firstSlot, endSlot;
        float scaleX, scaleY;
    };
    struct Zone {
        uint32_t key, firstRect, endRect;
    };
    struct Rect {
        uint32_t id;
        float centreX, centreY, width, height, angle;
    };
    struct Slot {
        uint32_t key, zoneKey, defaultValue, firstChoice, endChoice;
    };
    struct Choice {
        uint32_t rectId, value;
    };
    std::vector<Car> cars;
    std::vector<Zone> zones;
    std::vector<Rect> rects;
    std::vector<uint32_t> rectOrder;
    std::vector<Slot> slots;
    std::vector<Choice> choices;
    std::vector<uint32_t> choiceOrder;
    uint32_t magic = 0x5757DA1A;
};
// The body of chunk 0x3CE12.
std::vector<uint8_t> VinylPlacementBody(const VinylPlacementDesc& table);
// The body of chunk 0x3CE13: rows {key, aspect} (sorted here by key).
std::vector<uint8_t> VinylPartTableBody(std::vector<std::pair<uint32_t, float>> rows);

struct VinylFileEntry {
    uint32_t key = 0;
    std::vector<uint8_t> chunk; // a whole vinyl pack chunk
};
// "CARS\VINYLS\VINYLS.BIN": magic, row count, rows sorted by key, then the chunks at 16-byte
// boundaries.
std::vector<uint8_t> WriteVinylFile(std::vector<VinylFileEntry> entries);

} // namespace nrtools
