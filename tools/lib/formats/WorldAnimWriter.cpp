/*
 * Turns animated prop trees into chunks: the fields of a node are appended in little-endian order
 * to a byte vector, and each finished vector is handed to the ChunkWriter as one aligned chunk.
 * Nothing in a keyframe chunk names its node, so the pairing rests on the order of the chunks
 * alone: tree count, node, that node's keyframes, next node.
 */
#include "formats/WorldAnimWriter.h"

#include "formats/ChunkWriter.h"

#include <cstring>

namespace nrtools {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutF32(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(out, v);
}

} // namespace

// The order of the appends is the layout, so a field moved or widened shifts all that follow. The
// matrix fills bytes 0 to 63, the key starts at 64, the solids at 72, the keyframe count at 108,
// and the last word ends at 136.
std::vector<uint8_t> WorldAnimNodePayload(const WorldAnimNodeSpec& n)
{
    std::vector<uint8_t> out;
    out.reserve(136);
    for (float f : n.rest)
        PutF32(out, f);
    PutU32(out, n.key);
    out.push_back(n.parent);
    out.push_back(n.rate);
    out.push_back(n.flags);
    out.push_back(0);
    for (uint32_t s : n.solids)
        PutU32(out, s);
    PutU32(out, n.triggerId);
    PutU32(out, n.value);
    for (float f : n.procVector)
        PutF32(out, f);
    PutU32(out, n.keyframeCount);
    PutU32(out, n.controllerFlags);
    PutF32(out, n.procAmount);
    PutU16(out, uint16_t(n.procParameter));
    PutU16(out, n.procPauseMs);
    PutU16(out, n.motionType);
    PutU16(out, n.sectionId);
    PutU32(out, n.inheritApplies);
    PutU32(out, n.firstModel);
    return out;
}

void WriteWorldAnimSection(ChunkWriter& out, uint32_t sectionId, uint32_t templateCount,
                           const std::vector<WorldAnimTreeSpec>& trees)
{
    std::vector<uint8_t> header;
    PutU32(header, 0);
    PutU32(header, 0);
    PutU32(header, sectionId);
    PutU32(header, templateCount);
    out.AlignedChunk(0x37220, header);
    for (const WorldAnimTreeSpec& tree : trees) {
        std::vector<uint8_t> count;
        // Zero is a valid declared count: 0 with three nodes writes 0, while -1 writes 3.
        PutU32(count, tree.declaredCount >= 0 ? uint32_t(tree.declaredCount) : uint32_t(tree.nodes.size()));
        out.AlignedChunk(0x37260, count);
        for (const WorldAnimNodeSpec& node : tree.nodes) {
            out.AlignedChunk(0x37250, WorldAnimNodePayload(node));
            // A node without keyframes gets no chunk at all, whatever keyframeCount its record
            // declares. Two keyframes give 2 x 64 = 128 bytes.
            if (!node.keyframes.empty()) {
                std::vector<uint8_t> keys;
                for (const WorldAnimMatrix& m : node.keyframes)
                    for (float f : m)
                        PutF32(keys, f);
                out.AlignedChunk(0x37240, keys);
            }
        }
    }
}

} // namespace nrtools
