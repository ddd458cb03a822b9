#pragma once
// Writer of the animated world prop chunks of a track section: the section header 0x37220
// {u32 0, u32 0, u32 section id, u32 template count}, then per tree a 0x37260 chunk {u32 node
// count} followed by its node chunks 0x37250 (136-byte records), each followed by its 0x37240
// keyframe chunk (count x 4x4 float) when it has keyframes. Every payload starts at the first
// 16-byte boundary of its chunk body.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

class ChunkWriter;

using WorldAnimMatrix = std::array<float, 16>;

struct WorldAnimNodeSpec {
    WorldAnimMatrix rest{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint32_t key = 0;
    uint8_t parent = 255;
    uint8_t rate = 0;
    uint8_t flags = 0;      // bit 1 template reference, bit 2 takes the parent's parameters
    uint32_t solids[4] = {};
    uint32_t triggerId = 0;
    uint32_t value = 0;
    float procVector[3] = {0, 0, 0};
    uint32_t keyframeCount = 0; // written as given (a test may make it disagree with the keyframes)
    uint32_t controllerFlags = 0;
    float procAmount = 0.0f;
    int16_t procParameter = 0;
    uint16_t procPauseMs = 0;
    uint16_t motionType = 0;
    uint16_t sectionId = 0;
    uint32_t inheritApplies = 0;
    uint32_t firstModel = 0;
    // Written as a 0x37240 chunk after the node when not empty.
    std::vector<WorldAnimMatrix> keyframes;
};

struct WorldAnimTreeSpec {
    std::vector<WorldAnimNodeSpec> nodes;
    // The node count the tree chunk declares; -1: the number of nodes.
    int32_t declaredCount = -1;
};

// The 136-byte node record.
std::vector<uint8_t> WorldAnimNodePayload(const WorldAnimNodeSpec& node);
void WriteWorldAnimSection(ChunkWriter& out, uint32_t sectionId, uint32_t templateCount,
                           const std::vector<WorldAnimTreeSpec>& trees);
// The section id of the shared template section ('X' = 23 thousands).
constexpr uint32_t kWorldAnimTemplateSectionId = 23000;

} // namespace nrtools
