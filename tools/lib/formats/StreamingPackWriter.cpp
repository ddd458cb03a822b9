/*
 * Builds a streaming pack in memory and computes how long a prefix of it covers the header without
 * cutting a payload. WriteStreamingPack first settles the stored form of each resource, then
 * writes the outer header, an alignment chunk, the header container with its tables and the
 * payloads, and patches offsets and sizes into slots reserved earlier. Payloads follow the order
 * of the description, while the tables and the returned entries are sorted by hash.
 */
#include "formats/StreamingPackWriter.h"

#include "game/core/compress/bCompression.h"

#include <algorithm>
#include <utility>

namespace nrtools {
namespace {

void PackPutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void PackSetU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void PackPadTo(std::vector<uint8_t>& out, size_t alignment)
{
    while (out.size() % alignment != 0)
        out.push_back(0);
}

} // namespace

StreamingPackFile WriteStreamingPack(const StreamingPackDesc& desc)
{
    StreamingPackFile file;
    // Stored forms and the sorted index.
    std::vector<std::vector<uint8_t>> stored(desc.resources.size());
    std::vector<StreamingPackEntryInfo> entries(desc.resources.size());
    for (size_t i = 0; i < desc.resources.size(); ++i) {
        const StreamingPackResource& r = desc.resources[i];
        entries[i].hash = r.hash;
        entries[i].unpackedSize = uint32_t(r.bytes.size());
        if (r.compressed) {
            // The buffer gets its upper bound before compression and is cut to the returned length
            // afterwards, so storedSize below is the compressed size.
            stored[i].resize(bMaxCompressedSize(r.bytes.size()));
            stored[i].resize(bCompress(r.bytes.data(), uint32_t(r.bytes.size()), stored[i].data()));
            entries[i].flags = 0x01;
        } else {
            stored[i] = r.bytes;
        }
        entries[i].storedSize = uint32_t(stored[i].size());
    }
    // Sorting indices instead of entries keeps entries[i], stored[i] and resources[i] matched for
    // the payload loop.
    std::vector<size_t> byHash(entries.size());
    for (size_t i = 0; i < byHash.size(); ++i)
        byHash[i] = i;
    std::sort(byHash.begin(), byHash.end(), [&](size_t a, size_t b) { return entries[a].hash < entries[b].hash; });
    // Equal hashes are neighbours after the sort. A duplicate ends the work before anything is
    // written, so the caller gets a file without bytes or entries.
    for (size_t i = 1; i < byHash.size(); ++i)
        if (entries[byHash[i]].hash == entries[byHash[i - 1]].hash)
            return file;

    std::vector<uint8_t>& out = file.bytes;
    const uint32_t outerId = desc.texturePack ? 0xb3300000u : 0x80134000u;
    PackPutU32(out, outerId);
    PackPutU32(out, 0);
    // Alignment chunk: its third word is the step to the next chunk.
    const uint32_t step = 12 + desc.headerGap;
    PackPutU32(out, 0x55441122);
    // With no header gap the step is 12, the size word 4, and the header container starts at 8 +
    // 12 = 20.
    PackPutU32(out, step - 8);
    PackPutU32(out, step);
    out.resize(8 + step, 0);

    file.headerOffset = uint32_t(out.size());
    const size_t headerAt = out.size();
    PackPutU32(out, desc.texturePack ? 0xb3310000u : 0x80134001u);
    PackPutU32(out, 0);
    // The header record.
    const size_t recordSize = desc.texturePack ? 124 : 144;
    PackPutU32(out, desc.texturePack ? 0x33310001u : 0x134002u);
    PackPutU32(out, uint32_t(recordSize));
    // Positions to be patched are kept as indices, since later appends can reallocate the vector
    // and would invalidate pointers.
    const size_t recordAt = out.size();
    out.resize(out.size() + recordSize, 0);
    if (!desc.texturePack) {
        PackSetU32(out, recordAt + 12, uint32_t(entries.size()));
    }
    // The entries; their offsets are filled in below.
    PackPutU32(out, desc.texturePack ? 0x33310003u : 0x134004u);
    PackPutU32(out, uint32_t(entries.size() * 24));
    const size_t entriesAt = out.size();
    out.resize(out.size() + entries.size() * 24, 0);
    if (!desc.texturePack) {
        // The solid list's index after the entries: {hash, 0} sorted by hash.
        PackPutU32(out, 0x134003u);
        PackPutU32(out, uint32_t(entries.size() * 8));
        for (size_t k = 0; k < byHash.size(); ++k) {
            PackPutU32(out, entries[byHash[k]].hash);
            PackPutU32(out, 0);
        }
    }
    // Set before the payloads are appended, so the container's size covers just its record and
    // tables.
    PackSetU32(out, headerAt + 4, uint32_t(out.size() - headerAt - 8));

    for (size_t i = 0; i < desc.resources.size(); ++i) {
        // The padding lies between payloads and is counted in no entry's storedSize.
        PackPadTo(out, 128);
        entries[i].offset = uint32_t(out.size());
        out.insert(out.end(), stored[i].begin(), stored[i].end());
    }
    // A texture pack drops resident data, as its header record is never given an offset and size
    // for it.
    if (!desc.resident.empty() && !desc.texturePack) {
        PackPadTo(out, 128);
        file.residentOffset = uint32_t(out.size());
        PackSetU32(out, recordAt + 104, file.residentOffset);
        PackSetU32(out, recordAt + 108, uint32_t(desc.resident.size()));
        file.residentSize = uint32_t(desc.resident.size());
        out.insert(out.end(), desc.resident.begin(), desc.resident.end());
    }
    for (size_t k = 0; k < byHash.size(); ++k) {
        const StreamingPackEntryInfo& e = entries[byHash[k]];
        const size_t at = entriesAt + k * 24;
        PackSetU32(out, at, e.hash);
        PackSetU32(out, at + 4, e.offset);
        PackSetU32(out, at + 8, e.storedSize);
        PackSetU32(out, at + 12, e.unpackedSize);
        // The flags take byte 17 of the 24-byte entry; byte 16 and bytes 18 to 23 stay 0.
        out[at + 17] = e.flags;
        file.entries.push_back(e);
    }
    PackSetU32(out, 4, uint32_t(out.size() - 8));
    return file;
}

uint32_t StreamingPackHeaderSpan(const StreamingPackFile& file)
{
    const size_t size = file.bytes.size();
    // Without room for the container's id and size there is nothing to parse, so the whole file
    // counts as the span; this includes the empty result for duplicate hashes.
    if (size < size_t(file.headerOffset) + 8)
        return uint32_t(size);
    const uint8_t* h = file.bytes.data() + file.headerOffset + 4;
    const uint64_t payload = uint64_t(h[0]) | uint64_t(h[1]) << 8 | uint64_t(h[2]) << 16 | uint64_t(h[3]) << 24;
    // The 16 is made up of the container's 8-byte header and 8 more bytes beyond its end, limited
    // to the file size.
    uint64_t end = std::min<uint64_t>(size, file.headerOffset + payload + 16);
    std::vector<std::pair<uint64_t, uint64_t>> blocks;
    for (const StreamingPackEntryInfo& e : file.entries)
        blocks.emplace_back(e.offset, uint64_t(e.offset) + e.storedSize);
    if (file.residentSize != 0)
        blocks.emplace_back(file.residentOffset, uint64_t(file.residentOffset) + file.residentSize);
    // Growing the span can bring it into another block, so the scan repeats until nothing changes.
    // With end at 300, a block from 256 to 500 moves it to 500, while one starting at 512 stays
    // outside.
    for (bool grown = true; grown;) {
        grown = false;
        for (const auto& [from, to] : blocks)
            if (from < end && to > end) {
                end = std::min<uint64_t>(size, to);
                grown = true;
            }
    }
    return uint32_t(end);
}

} // namespace nrtools
