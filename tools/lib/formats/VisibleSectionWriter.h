#pragma once
// Writers of the visible-section data: the pack 0x80034150 (header 0x34151 with the LOD offset,
// drivable boundaries 0x34152, visible-section records 0x34153, the 76-byte records 0x34155 and
// the layer triangles 0x34156), the overlays 0x34158 and a section's vis curtains 0x34185.
// Run-time link and pointer slots are written as zero. Each writes into the caller's chunk stream
// so aligned payloads line up with the stream the reader loads (at a 128-byte aligned address).
#include "formats/ChunkWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

struct DrivableBoundaryDesc {
    int16_t section = 0;
    int16_t layerSectionA = 0; // 0: no layers
    int16_t layerSectionB = 0;
    uint32_t layerIdA = 0;
    uint32_t layerIdB = 0;
    std::vector<std::pair<float, float>> points; // the bounding box is computed from them
};

struct VisibleSectionDesc {
    int16_t number = 0;
    std::vector<int16_t> list; // the used entries
    uint16_t capacity = 0;     // list entries in the record; at least list.size()
};

struct LayerTriangleDesc {
    uint32_t layerId = 0;
    float vertex[3][3] = {};
};

struct VisibleSectionPackDesc {
    int32_t lodOffset = 10;
    std::vector<DrivableBoundaryDesc> boundaries;
    std::vector<VisibleSectionDesc> records;
    std::vector<LayerTriangleDesc> layers;
    int extraRecords = 0; // 76-byte records of 0x34155
};

struct SectionOverlayEntryDesc {
    bool add = true;
    int16_t visibleSection = 0;
    int16_t section = 0;
};

struct VisCurtainDesc {
    float cornerA[3] = {0, 0, 0};
    float cornerB[3] = {0, 0, 0};
    float normal[3] = {1, 0, 0};
    uint8_t flags = 0; // bit 0 disabled, bit 1 reversed winding
};

// One boundary's bytes (48 + 8 * points), one record's (24 + 2 * capacity).
std::vector<uint8_t> DrivableBoundaryRecord(const DrivableBoundaryDesc& boundary);
std::vector<uint8_t> VisibleSectionRecord(const VisibleSectionDesc& record);

void WriteVisibleSectionPack(ChunkWriter& out, const VisibleSectionPackDesc& pack);
// The overlay's name: at most 39 characters.
void WriteSectionOverlay(ChunkWriter& out, const std::string& name, const std::vector<SectionOverlayEntryDesc>& entries);
// The records begin at the first 128-byte boundary after the chunk header; the section number
// is written in every record.
void WriteVisCurtains(ChunkWriter& out, uint16_t section, const std::vector<VisCurtainDesc>& curtains);

} // namespace nrtools
