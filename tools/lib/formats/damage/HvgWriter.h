#pragma once
// Writes damage geometry chunk files (.HVG) as the modelling tool's exporter does: a root
// container holding a material list and one geometry container per mesh node, all in the tool's
// axes and centimetres, faces in the tool's winding.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct HvgFace {
    std::array<uint32_t, 3> position{}, uv{}, normal{};
    uint32_t material = 0;
    int8_t twoSided = 0;
};

struct HvgColourChannel {
    std::string name;                            // written into a 40-byte field
    std::vector<std::array<uint8_t, 4>> colours; // RGBA
    std::vector<std::array<uint32_t, 3>> faces;  // colour index per corner
    // Counts written in place of the real ones (a damaged file), when not negative.
    int64_t claimedColours = -1, claimedFaces = -1;
};

struct HvgNode {
    std::string name;
    bool hasPivot = false;
    float pivot[13] = {}; // three rotation rows, translation, one unused float
    std::vector<std::array<float, 3>> positions, normals;
    std::vector<std::array<float, 2>> uvs;
    std::vector<HvgFace> faces;
    std::vector<std::array<uint8_t, 3>> edges; // visibility of edges 0-1, 1-2, 2-0 per face
    std::vector<uint32_t> smoothing;
    std::vector<HvgColourChannel> channels;    // written before the faces when `channelsFirst`
    bool channelsFirst = false;
    bool hasProperties = false;
    std::string properties;
    bool hasExtents = false;
    float extents[6] = {};
    bool hasInstance = false;
    int32_t isInstance = 0;
    std::string instanceName;
    std::vector<std::vector<uint8_t>> extraChunks; // whole chunks appended inside the node
};

struct HvgTexture {
    uint32_t id = 0;
    int32_t type = 0;
    std::string name;
};

struct HvgMaterial {
    uint32_t id = 0;
    std::string name;
    std::vector<HvgTexture> textures;
};

class HvgWriter {
public:
    // One chunk: id, payload size, payload.
    static std::vector<uint8_t> Chunk(uint32_t id, const std::vector<uint8_t>& payload);
    static std::vector<uint8_t> Container(uint32_t id, const std::vector<std::vector<uint8_t>>& children);
    static std::vector<uint8_t> NodeChunk(const HvgNode& node);
    static std::vector<uint8_t> MaterialList(const std::vector<HvgMaterial>& materials);
    // The whole file: the root container with the material list (when there are materials) and
    // the nodes.
    static std::vector<uint8_t> File(const std::vector<HvgMaterial>& materials, const std::vector<HvgNode>& nodes);
    // The same scene as the tool's text export (.ASE): keyword lines with brace blocks. Material
    // indices are written when `materialIndices`; raw chunks of the nodes are not written.
    static std::string Text(const std::vector<HvgMaterial>& materials, const std::vector<HvgNode>& nodes,
                            bool materialIndices = true);
};
