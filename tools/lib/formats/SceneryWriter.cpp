/*
 * Turns scenery descriptions into binary records with fields at fixed offsets, and either hands
 * them to the caller's ChunkWriter or returns a bare record for the caller to place. Bytes that no
 * field claims stay zero. MakeSceneryGridPack fills a SceneryPackDesc whose indices already agree
 * with one another, and WriteSceneryPack serialises a description in one pass without checking or
 * renumbering its indices. Those indices refer to positions in the pack's vectors, so reordering a
 * vector means rewriting the references to it.
 */
#include "formats/SceneryWriter.h"

#include <algorithm>
#include <cstring>

namespace nrtools {
namespace {

// T sets how many bytes are stored, so callers name it explicitly; deducing it from an int
// argument would write four bytes where a two-byte field is meant. Values are copied in the host's
// byte order. A write past the end grows the buffer with zeros, which lets the toggle and
// reference loops append by writing at the current size.
template <class T>
void SceneryPut(std::vector<uint8_t>& out, size_t at, T v)
{
    if (out.size() < at + sizeof v)
        out.resize(at + sizeof v, 0);
    std::memcpy(out.data() + at, &v, sizeof v);
}

void SceneryPutVec(std::vector<uint8_t>& out, size_t at, const float v[3])
{
    for (int i = 0; i < 3; ++i)
        SceneryPut<float>(out, at + 4 * size_t(i), v[i]);
}

} // namespace

// The vectors at 0, 16, 32, 48, 64 and 80 take 12 bytes each, and the fourth word of each row
// carries the smaller fields: flags at 12, the group and info indices at 28 and 30, the id at 44,
// the texture overrides at 76, 78, 92 and 94. Byte 60 stays zero.
std::vector<uint8_t> SceneryInstanceRecord(const SceneryInstanceDesc& in)
{
    std::vector<uint8_t> r(96, 0);
    SceneryPutVec(r, 0, in.boxMin);
    SceneryPut<uint32_t>(r, 12, in.flags);
    SceneryPutVec(r, 16, in.boxMax);
    SceneryPut<int16_t>(r, 28, in.precullGroup);
    SceneryPut<int16_t>(r, 30, in.infoIndex);
    SceneryPutVec(r, 32, in.position);
    SceneryPut<int32_t>(r, 44, in.id);
    SceneryPutVec(r, 48, in.rotation[0]);
    SceneryPutVec(r, 64, in.rotation[1]);
    SceneryPutVec(r, 80, in.rotation[2]);
    // The view mask and sway bytes share the first rotation row's fourth word.
    r[61] = in.viewMask;
    r[62] = in.swaySize;
    r[63] = in.swaySpeed;
    SceneryPut<int16_t>(r, 76, in.textureOverrides[0]);
    SceneryPut<int16_t>(r, 78, in.textureOverrides[1]);
    SceneryPut<int16_t>(r, 92, in.textureOverrides[2]);
    SceneryPut<int16_t>(r, 94, in.textureOverrides[3]);
    return r;
}

SceneryPackDesc MakeSceneryGridPack(int32_t sectionNumber, uint32_t modelHash, float x0, float y0, float spacing,
                                    int perSide, float z, const std::function<bool(float x, float y)>& keep)
{
    if (perSide < 0)
        perSide = 0;
    // A written tree node has room for ten children, so this bounds both the root's rows and a
    // leaf's instances. It also keeps row and column to one decimal digit, which the id below
    // depends on.
    if (perSide > 10)
        perSide = 10;
    SceneryPackDesc pack;
    pack.sectionNumber = sectionNumber;
    SceneryInfoDesc info;
    info.modelHashes = {modelHash, modelHash, modelHash, modelHash}; // one model at every level
    info.radius = spacing * 0.5f;
    pack.infos = {info};
    SceneryTreeNodeDesc root;
    // An inverted box, so the first instance's corners replace both ends, as long as coordinates
    // stay within 1e30.
    root.boxMin[0] = root.boxMin[1] = root.boxMin[2] = 1e30f;
    root.boxMax[0] = root.boxMax[1] = root.boxMax[2] = -1e30f;
    std::vector<SceneryTreeNodeDesc> leaves;
    for (int row = 0; row < perSide; ++row) {
        // A leaf of its own row only: its box starts empty and it holds no child node.
        SceneryTreeNodeDesc leaf;
        leaf.boxMin[0] = leaf.boxMin[1] = leaf.boxMin[2] = 1e30f;
        leaf.boxMax[0] = leaf.boxMax[1] = leaf.boxMax[2] = -1e30f;
        for (int col = 0; col < perSide; ++col) {
            SceneryInstanceDesc in;
            in.position[0] = x0 + spacing * float(col);
            in.position[1] = y0 + spacing * float(row);
            in.position[2] = z;
            // A rejected point uses up no instance index, yet the ids of the others do not shift,
            // because they come from row and column.
            if (keep && !keep(in.position[0], in.position[1]))
                continue;
            // With spacing 20, h is 5: the box is 10 wide in x and y and runs from z to z + 10,
            // which leaves a gap of 10 between neighbouring boxes.
            const float h = spacing * 0.25f;
            in.boxMin[0] = in.position[0] - h, in.boxMin[1] = in.position[1] - h, in.boxMin[2] = z;
            in.boxMax[0] = in.position[0] + h, in.boxMax[1] = in.position[1] + h, in.boxMax[2] = z + 2 * h;
            in.flags = 0xc0;
            // Section 12, row 3, column 4 gives 1234. Row and column stay below 10, so ids are
            // unique within the section and cannot run into the next section's hundred.
            in.id = sectionNumber * 100 + row * 10 + col;
            // Read before the push_back below, so it is the index this instance is about to get.
            leaf.children.push_back(int16_t(pack.instances.size()));
            for (int a = 0; a < 3; ++a) {
                leaf.boxMin[a] = std::min(leaf.boxMin[a], in.boxMin[a]);
                leaf.boxMax[a] = std::max(leaf.boxMax[a], in.boxMax[a]);
                root.boxMin[a] = std::min(root.boxMin[a], in.boxMin[a]);
                root.boxMax[a] = std::max(root.boxMax[a], in.boxMax[a]);
            }
            pack.instances.push_back(in);
        }
        if (leaf.children.empty())
            continue;
        leaves.push_back(leaf);
        // The root will sit at tree index 0 with the leaves after it, so the size after the push
        // is the leaf's own index. The first kept leaf is -1 even when it comes from row 3,
        // because empty rows take no index. Zero stays free to mean instance 0, since the root is
        // never a child.
        root.children.push_back(int16_t(-int(leaves.size())));
    }
    // Without leaves the tree stays empty, so the root's inverted box is not stored and
    // WriteSceneryPack leaves out the tree chunk.
    if (!leaves.empty()) {
        pack.tree.push_back(root);
        pack.tree.insert(pack.tree.end(), leaves.begin(), leaves.end());
    }
    return pack;
}

// The header, info and instance chunks are written even for an empty pack; the others appear only
// when their vector has entries. All of them must go out between Begin and End to be nested in the
// pack.
void WriteSceneryPack(ChunkWriter& out, const SceneryPackDesc& pack)
{
    out.Begin(0x80034100u);
    std::vector<uint8_t> header(80, 0);
    SceneryPut<int32_t>(header, 12, pack.sectionNumber);
    out.AlignedChunk(0x34101u, header);
    std::vector<uint8_t> infos;
    for (const SceneryInfoDesc& info : pack.infos) {
        // Infos are laid back to back, so info n starts at 72 * n, the position an instance's
        // infoIndex counts in.
        std::vector<uint8_t> r(72, 0);
        for (int j = 0; j < 4; ++j)
            SceneryPut<uint32_t>(r, 24 + 4 * size_t(j), info.modelHashes[size_t(j)]);
        SceneryPut<float>(r, 56, info.radius);
        SceneryPut<uint32_t>(r, 64, info.descriptorKey);
        infos.insert(infos.end(), r.begin(), r.end());
    }
    out.Chunk(0x34102u, infos);
    std::vector<uint8_t> instances;
    for (const SceneryInstanceDesc& in : pack.instances) {
        std::vector<uint8_t> r = SceneryInstanceRecord(in);
        instances.insert(instances.end(), r.begin(), r.end());
    }
    out.AlignedChunk(0x34103u, instances);
    if (!pack.ads.empty()) {
        std::vector<uint8_t> ads;
        for (const SceneryAdPlacementDesc& ad : pack.ads) {
            std::vector<uint8_t> r(192, 0);
            for (int i = 0; i < 4; ++i) {
                SceneryPut<float>(r, size_t(4 * i), ad.boxMin[i]);
                SceneryPut<float>(r, size_t(16 + 4 * i), ad.boxMax[i]);
                SceneryPut<float>(r, size_t(32 + 4 * i), ad.reference[i]);
                SceneryPut<float>(r, size_t(48 + 4 * i), ad.normal[i]);
            }
            for (int i = 0; i < 16; ++i)
                SceneryPut<float>(r, size_t(64 + 4 * i), ad.world[i]);
            SceneryPut<uint32_t>(r, 128, ad.element);
            SceneryPut<int32_t>(r, 136, ad.sectionNumber);
            // Copies at most 31 bytes into the last 32 of the record, so byte 191 stays zero and
            // ends the name.
            std::memcpy(r.data() + 160, ad.name.data(), ad.name.size() < 31 ? ad.name.size() : 31);
            ads.insert(ads.end(), r.begin(), r.end());
        }
        out.AlignedChunk(0x34104u, ads);
    }
    if (!pack.tree.empty()) {
        std::vector<uint8_t> tree;
        for (const SceneryTreeNodeDesc& node : pack.tree) {
            std::vector<uint8_t> r(48, 0);
            SceneryPutVec(r, 0, node.boxMin);
            SceneryPut<int16_t>(r, 12, int16_t(node.children.size()));
            SceneryPutVec(r, 16, node.boxMax);
            for (size_t c = 0; c < node.children.size() && c < 10; ++c)
                SceneryPut<int16_t>(r, 28 + 2 * c, node.children[c]);
            tree.insert(tree.end(), r.begin(), r.end());
        }
        out.AlignedChunk(0x34105u, tree);
    }
    if (!pack.toggleRefs.empty()) {
        std::vector<uint8_t> refs;
        for (auto [toggle, instance] : pack.toggleRefs) {
            // Taken before the first put grows the buffer, because both halves of the 4-byte pair
            // are placed relative to it.
            size_t at = refs.size();
            SceneryPut<uint16_t>(refs, at, toggle);
            SceneryPut<uint16_t>(refs, at + 2, instance);
        }
        out.Chunk(0x34106u, refs);
    }
    if (!pack.precullBitmaps.empty()) {
        std::vector<uint8_t> bits;
        for (const auto& b : pack.precullBitmaps) {
            std::vector<uint8_t> r(512, 0);
            // A shorter bitmap is filled up with zeros and a longer one is cut, so bitmap n starts
            // at 512 * n.
            std::memcpy(r.data(), b.data(), b.size() < 512 ? b.size() : 512);
            bits.insert(bits.end(), r.begin(), r.end());
        }
        out.Chunk(0x34107u, bits);
    }
    if (!pack.links.empty()) {
        std::vector<uint8_t> links;
        for (auto [instance, info] : pack.links) {
            std::vector<uint8_t> r(32, 0);
            SceneryPut<uint32_t>(r, 16, instance);
            SceneryPut<uint32_t>(r, 20, info);
            links.insert(links.end(), r.begin(), r.end());
        }
        out.AlignedChunk(0x3410fu, links);
    }
    out.End();
}

// Records are 6 bytes with no padding, so toggle n starts at 6 * n. An empty list still produces a
// chunk, with no payload.
void WriteSceneryGroupToggles(ChunkWriter& out, const std::vector<SceneryToggleDesc>& toggles)
{
    std::vector<uint8_t> body;
    for (const SceneryToggleDesc& t : toggles) {
        size_t at = body.size();
        SceneryPut<int16_t>(body, at, t.sectionNumber);
        SceneryPut<uint16_t>(body, at + 2, t.instanceIndex);
        SceneryPut<uint16_t>(body, at + 4, t.flags);
    }
    out.Chunk(0x34108u, body);
}

void WriteSceneryDescriptors(ChunkWriter& out, const std::vector<SceneryDescriptorDesc>& descriptors)
{
    out.Begin(0x8003410bu);
    for (const SceneryDescriptorDesc& d : descriptors) {
        // Each descriptor becomes a chunk of its own, sized by its model count. An entry takes 16
        // bytes, of which only the first word is set: three models give 60 bytes with hashes at
        // 12, 28 and 44.
        std::vector<uint8_t> r(12 + 16 * d.modelHashes.size(), 0);
        SceneryPut<uint32_t>(r, 0, d.key);
        r[4] = uint8_t(d.modelHashes.size());
        r[5] = d.flags;
        for (size_t e = 0; e < d.modelHashes.size(); ++e)
            SceneryPut<uint32_t>(r, 12 + 16 * e, d.modelHashes[e]);
        out.Chunk(0x3410cu, r);
    }
    out.End();
}

void WriteSceneryGroups(ChunkWriter& out, const std::vector<SceneryGroupDesc>& groups, uint32_t (*keyOf)(const char*))
{
    std::vector<uint8_t> body;
    for (const SceneryGroupDesc& g : groups) {
        // Gives a multiple of 4 that leaves at least two zero bytes after the toggles: one toggle
        // gives 27 rounded down to 24, two give 29 rounded down to 28. Records therefore differ in
        // length, and the toggle count at 14 determines where the next one starts.
        size_t size = (2 * g.toggles.size() + 25) & ~size_t(3);
        std::vector<uint8_t> r(size, 0);
        // A key of 0 counts as not given, so the name is hashed instead; without a hash function
        // the stored key is 0.
        uint32_t key = g.key != 0 ? g.key : (keyOf != nullptr ? keyOf(g.name.c_str()) : 0);
        SceneryPut<uint32_t>(r, 8, key);
        SceneryPut<int16_t>(r, 12, g.groupIndex);
        SceneryPut<int16_t>(r, 14, int16_t(g.toggles.size()));
        r[17] = g.groupFlag;
        SceneryPut<int16_t>(r, 18, g.ownSection);
        for (size_t i = 0; i < g.toggles.size(); ++i)
            SceneryPut<uint16_t>(r, 20 + 2 * i, g.toggles[i]);
        body.insert(body.end(), r.begin(), r.end());
    }
    out.Chunk(0x34109u, body);
}

// Returns the record with no chunk around it, so a caller can join several into one payload. Bytes
// 16 to 19 stay zero.
std::vector<uint8_t> SceneryBarrierSegmentRecord(float x0, float y0, float x1, float y1, uint32_t groupKey)
{
    std::vector<uint8_t> r(24, 0);
    SceneryPut<float>(r, 0, x0);
    SceneryPut<float>(r, 4, y0);
    SceneryPut<float>(r, 8, x1);
    SceneryPut<float>(r, 12, y1);
    SceneryPut<uint32_t>(r, 20, groupKey);
    return r;
}

} // namespace nrtools
