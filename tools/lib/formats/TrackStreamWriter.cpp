/*
 * Lays out track sections in one stream file and writes the table that locates them, along with
 * two kinds of chunk a section may contain. WriteTrackStream first fixes each section's plain and
 * stored bytes, then places read groups, then the remaining sections, and builds the table last
 * because it needs the final offsets and sizes. AppendTrackStreamTable copies that table into
 * another chunk writer. The trigger and placement writers are independent of the layout and fill
 * zeroed buffers at fixed offsets.
 */
#include "tools/lib/formats/TrackStreamWriter.h"

#include "tools/lib/formats/CompressedBlockWriter.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace nrtools {

namespace {

// Grows the buffer with zeros when the value would pass its end, then copies the value in the
// host's byte order; memcpy allows offsets that aren't aligned for T.
template <class T>
void TsPut(std::vector<uint8_t>& out, size_t at, T v)
{
    if (out.size() < at + sizeof(T))
        out.resize(at + sizeof(T), 0);
    std::memcpy(out.data() + at, &v, sizeof(T));
}

// 0 stays 0, 1 becomes 128 and 128 stays 128.
uint32_t TsRound128(size_t n) { return uint32_t((n + 127) / 128 * 128); }

} // namespace

TrackStreamImage WriteTrackStream(const std::vector<TrackStreamSectionSpec>& sections,
                                  const std::vector<TrackReadGroupSpec>& groups)
{
    TrackStreamImage image;
    const size_t n = sections.size();
    image.offsets.assign(n, 0);
    image.sizes.assign(n, 0);
    std::map<int16_t, size_t> byNumber;
    // Groups name sections by number, while the arrays run in spec order. If a number occurs
    // twice, the later section takes the entry.
    for (size_t i = 0; i < n; ++i)
        byNumber[sections[i].number] = i;

    // The bytes of each section in memory, and as stored.
    std::vector<std::vector<uint8_t>> memory(n), stored(n);
    for (size_t i = 0; i < n; ++i) {
        memory[i] = sections[i].chunks;
        if (memory[i].empty())
            memory[i].assign(std::max<uint32_t>(sections[i].paddingSize, 128), 0);
        // The plain bytes are kept next to the stored ones because the section record carries both
        // sizes.
        stored[i] = sections[i].storeCompressed ? WriteRawwBlock(memory[i]) : memory[i];
        image.sizes[i] = uint32_t(memory[i].size());
    }

    // Layout: the groups first (members back to back, each at a 128-byte offset inside the group),
    // then every other section at a 128-byte aligned offset.
    std::vector<bool> placed(n, false);
    std::vector<uint8_t>& file = image.streamFile;
    struct GroupOut {
        uint32_t offset = 0, total = 0;
        std::string label;
        std::vector<std::pair<int16_t, int16_t>> members;
    };
    std::vector<GroupOut> groupOut;
    for (const TrackReadGroupSpec& g : groups) {
        GroupOut out;
        out.label = g.label.substr(0, 11);
        out.offset = TsRound128(file.size());
        file.resize(out.offset, 0);
        uint32_t at = 0;
        for (int16_t number : g.members) {
            auto it = byNumber.find(number);
            // Skips numbers that match no section and sections already laid out, so a section
            // named by two groups stays in the first.
            if (it == byNumber.end() || placed[it->second])
                continue;
            const size_t i = it->second;
            placed[i] = true;
            image.offsets[i] = out.offset + at;
            file.resize(out.offset + at, 0);
            file.insert(file.end(), memory[i].begin(), memory[i].end()); // group members are stored plainly
            // Overrides a compressed form prepared earlier; otherwise the stored size in the
            // section record wouldn't match the plain bytes in the file.
            stored[i] = memory[i];
            // The member's place in the group is counted in 128-byte units, so byte 256 is written
            // as 2.
            out.members.push_back({number, int16_t(at / 128)});
            // The total ends with the last member's data and leaves out the padding after it.
            // Members of 200 and 100 bytes start at 0 and 256 and give a total of 356.
            out.total = at + uint32_t(memory[i].size());
            at = TsRound128(at + memory[i].size());
        }
        groupOut.push_back(out);
    }
    for (size_t i = 0; i < n; ++i) {
        if (placed[i])
            continue;
        image.offsets[i] = TsRound128(file.size());
        // Zero padding up to the aligned offset; the file never shrinks here, as the offset is its
        // own size rounded up.
        file.resize(image.offsets[i], 0);
        file.insert(file.end(), stored[i].begin(), stored[i].end());
    }
    file.resize(TsRound128(file.size()), 0);

    ChunkWriter table;
    std::vector<uint8_t> records(n * 92, 0);
    for (size_t i = 0; i < n; ++i) {
        const size_t r = i * 92;
        TsPut<int16_t>(records, r + 8, sections[i].number);
        TsPut<int32_t>(records, r + 16, 1);
        TsPut<uint32_t>(records, r + 20, image.offsets[i]);
        // Size in memory, followed by size in the file. The two are equal for plain sections and
        // for group members; a section compressed outside a group has its own stored size.
        TsPut<uint32_t>(records, r + 24, uint32_t(memory[i].size()));
        TsPut<uint32_t>(records, r + 28, uint32_t(stored[i].size()));
        TsPut<int32_t>(records, r + 36, sections[i].loadOrder);
        TsPut<float>(records, r + 40, sections[i].centreX);
        TsPut<float>(records, r + 44, sections[i].centreY);
        TsPut<int32_t>(records, r + 68, sections[i].speedClass);
    }
    table.Chunk(0x34110, records);
    if (!groupOut.empty()) {
        std::vector<uint8_t> body;
        for (const GroupOut& g : groupOut) {
            const size_t at = body.size();
            // Each group takes 20 bytes plus 8 per member, so groups differ in length. The space
            // has to exist before the label is copied, since memcpy doesn't grow the buffer as
            // TsPut does.
            body.resize(at + 20 + 8 * g.members.size(), 0);
            TsPut<uint32_t>(body, at, g.offset);
            TsPut<uint32_t>(body, at + 4, g.total);
            // Eleven characters fill bytes 8 to 18 and stop right before the member count at 19;
            // shorter labels are followed by zeros.
            std::memcpy(body.data() + at + 8, g.label.data(), std::min<size_t>(g.label.size(), 11));
            body[at + 19] = uint8_t(g.members.size());
            for (size_t k = 0; k < g.members.size(); ++k) {
                TsPut<int16_t>(body, at + 20 + 8 * k, g.members[k].first);
                TsPut<int16_t>(body, at + 22 + 8 * k, g.members[k].second);
            }
        }
        table.Chunk(0x34113, body);
    }
    image.tableChunks = table.Take();
    return image;
}

void AppendTrackStreamTable(ChunkWriter& out, const TrackStreamImage& image)
{
    // The table chunks are leaf chunks: re-emit each with its body.
    const std::vector<uint8_t>& t = image.tableChunks;
    // Steps from header to header: the size word leaves out the 8-byte header, so a chunk with a
    // 92-byte body moves the position by 100. The walk ends when fewer than 8 bytes are left.
    for (size_t at = 0; at + 8 <= t.size();) {
        uint32_t id, size;
        std::memcpy(&id, t.data() + at, 4);
        std::memcpy(&size, t.data() + at + 4, 4);
        out.Chunk(id, std::vector<uint8_t>(t.begin() + long(at + 8), t.begin() + long(at + 8 + size)));
        at += 8 + size;
    }
}

void WriteSectionTriggerPack(ChunkWriter& out, int32_t sectionNumber, const std::vector<SectionTriggerSpec>& triggers,
                             const std::vector<TriggerTreeNodeSpec>& tree, int32_t version)
{
    out.Begin(0x80036000u);
    std::vector<uint8_t> header(32, 0);
    TsPut<int32_t>(header, 8, version);
    TsPut<int32_t>(header, 12, sectionNumber);
    TsPut<int32_t>(header, 16, triggers.empty() ? 0 : 1);
    out.AlignedChunk(0x36001, header);

    std::vector<TriggerTreeNodeSpec> nodes = tree;
    if (nodes.empty()) {
        TriggerTreeNodeSpec leaf;
        leaf.leaf = true;
        for (int k = 0; k < 3; ++k) {
            // An inside-out box, so the first sphere sets both bounds. A trigger at x = 10 with
            // radius 3 gives 7 to 13, and a second at 20 with radius 5 widens that to 7 to 25.
            leaf.min[k] = 1e30f;
            leaf.max[k] = -1e30f;
        }
        // A node has ten index slots, so the default leaf takes the first ten triggers; a longer
        // list needs a tree from the caller.
        for (size_t i = 0; i < triggers.size() && i < 10; ++i) {
            const float c[3] = {triggers[i].x, triggers[i].y, triggers[i].z};
            for (int k = 0; k < 3; ++k) {
                leaf.min[k] = std::min(leaf.min[k], c[k] - triggers[i].radius);
                leaf.max[k] = std::max(leaf.max[k], c[k] + triggers[i].radius);
            }
            leaf.indices.push_back(int16_t(i));
        }
        // With no sphere to shrink it, the inside-out box would be written as it is, so it
        // collapses to a point at the origin.
        if (triggers.empty())
            for (int k = 0; k < 3; ++k)
                leaf.min[k] = leaf.max[k] = 0.0f;
        nodes.push_back(leaf);
    }
    // A 16-byte head with the node count at 4, then 48 bytes per node: min at 0, signed count at
    // 14, max at 16 and indices from 28, where ten of them end exactly at 48.
    std::vector<uint8_t> treeBytes(16 + 48 * nodes.size(), 0);
    TsPut<int32_t>(treeBytes, 4, int32_t(nodes.size()));
    for (size_t i = 0; i < nodes.size(); ++i) {
        const size_t at = 16 + 48 * i;
        for (int k = 0; k < 3; ++k) {
            TsPut<float>(treeBytes, at + 4 * size_t(k), nodes[i].min[k]);
            TsPut<float>(treeBytes, at + 16 + 4 * size_t(k), nodes[i].max[k]);
        }
        const size_t count = std::min<size_t>(nodes[i].indices.size(), 10);
        // The sign carries the node kind: a leaf with 3 triggers stores -3, an inner node with 2
        // children stores 2. An empty node stores 0 either way.
        TsPut<int16_t>(treeBytes, at + 14, int16_t(nodes[i].leaf ? -int(count) : int(count)));
        for (size_t k = 0; k < count; ++k)
            TsPut<int16_t>(treeBytes, at + 28 + 2 * k, nodes[i].indices[k]);
    }
    out.AlignedChunk(0x36002, treeBytes);

    // Records keep the order of the input because leaf indices are positions in this list.
    std::vector<uint8_t> records(32 * triggers.size(), 0);
    for (size_t i = 0; i < triggers.size(); ++i) {
        TsPut<uint32_t>(records, 32 * i + 4, triggers[i].typeMask);
        TsPut<float>(records, 32 * i + 16, triggers[i].x);
        TsPut<float>(records, 32 * i + 20, triggers[i].y);
        TsPut<float>(records, 32 * i + 24, triggers[i].z);
        TsPut<float>(records, 32 * i + 28, triggers[i].radius);
    }
    out.AlignedChunk(0x36003, records);
    out.End();
}

void WriteTypedPlacements(ChunkWriter& out, const std::vector<TypedPlacementSpec>& records, int32_t version)
{
    // A 16-byte head with version at 8 and record count at 12, then 164 bytes per record; the type
    // of record 1 is therefore at 16 + 164 + 72 = 252. An empty list still writes the head with
    // count 0.
    std::vector<uint8_t> payload(16 + 164 * records.size(), 0);
    TsPut<int32_t>(payload, 8, version);
    TsPut<int32_t>(payload, 12, int32_t(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        TsPut<int32_t>(payload, 16 + 164 * i + 72, records[i].type);
        TsPut<float>(payload, 16 + 164 * i + 104, records[i].value104);
    }
    out.AlignedChunk(0x34250, payload);
}

} // namespace nrtools
