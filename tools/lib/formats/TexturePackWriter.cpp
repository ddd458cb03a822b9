// The texture pack writers declared in TextureChunkWriter.h.
#include "formats/ChunkWriter.h"
#include "formats/TextureChunkWriter.h"

#include "game/core/string/bStringHash.h"

#include <algorithm>
#include <cstring>

namespace nrtools {
namespace {

// Overwrites four bytes in place, low byte first; the buffer must already reach at + 4, since
// nothing here grows it.
void TexPackPut32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void TexPackPut16(std::vector<uint8_t>& out, size_t at, uint16_t v)
{
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}
// Rounds up to a multiple of a, which must not be zero: 130 with 128 gives 256, while 0 and 128
// stay as they are.
size_t TexPackAlign(size_t v, size_t a) { return (v + a - 1) / a * a; }
// Smallest n with 2^n >= size: 4 gives 2, 5 gives 3, and 0 or 1 gives 0. The bound of 31 keeps the
// shift inside the int's width.
uint8_t TexPackShift(int size)
{
    uint8_t n = 0;
    while (n < 31 && (1 << n) < size)
        ++n;
    return n;
}

} // namespace

uint32_t TextureRecordHash(const TextureRecordDesc& r)
{
    // The fallback hashes the same 34-character cut that the record stores, so hash and stored
    // name agree for long names too.
    return r.nameHash != 0 ? r.nameHash : bStringHash(r.name.substr(0, 34).c_str());
}

std::vector<uint8_t> WriteTextureInfoRecord(const TextureRecordDesc& r, bool whole124)
{
    const std::string name = r.name.substr(0, 34);
    // Bytes kept for the name, at least one more than its characters, so a zero always follows it.
    // "road" gives 4 * (9 / 4) - 1 = 7, an empty name 3 and a 34-character name 35. Adding the 89
    // fixed bytes makes each record a multiple of 4 long.
    const uint8_t length = uint8_t(4 * ((name.size() + 5) / 4) - 1);
    // The whole form is exactly the largest case, 89 + 35 = 124, so any cut name fits in either
    // form.
    std::vector<uint8_t> out(whole124 ? 124 : 89 + size_t(length), 0);
    TexPackPut32(out, 12, TextureRecordHash(r));
    TexPackPut32(out, 20, r.imageOffset);
    // A missing second block, -1, is stored as 0xFFFFFFFF.
    TexPackPut32(out, 24, uint32_t(r.secondOffset));
    TexPackPut32(out, 28, r.imageSize);
    TexPackPut32(out, 32, r.secondSize);
    TexPackPut32(out, 36, r.imageSize);
    TexPackPut16(out, 40, r.width);
    TexPackPut16(out, 42, r.height);
    out[44] = TexPackShift(r.width);
    out[45] = TexPackShift(r.height);
    out[46] = r.format;
    out[47] = r.levels;
    out[51] = r.alphaTest;
    out[52] = r.blendMode;
    out[53] = r.addressMode;
    out[54] = r.filter;
    TexPackPut16(out, 72, 256);
    TexPackPut16(out, 74, 256);
    out[88] = length;
    std::memcpy(out.data() + 89, name.data(), name.size());
    return out;
}

void LayOutTexturePack(TexturePackDesc& desc)
{
    // Header index, records and image data all follow this order, so sorting has to come before
    // offsets are assigned. Equal hashes keep the order they were given in.
    std::stable_sort(desc.textures.begin(), desc.textures.end(), [](const TexturePackTexture& a, const TexturePackTexture& b) {
        return TextureRecordHash(a.record) < TextureRecordHash(b.record);
    });
    size_t at = 0;
    for (TexturePackTexture& t : desc.textures) {
        // A 100-byte image with a 20-byte second block sits at 0, its second block at 112 to 132,
        // and the next image at 256.
        at = TexPackAlign(at, 128);
        t.record.imageOffset = uint32_t(at);
        t.record.imageSize = uint32_t(t.image.size());
        at += t.image.size();
        if (!t.second.empty()) {
            at = TexPackAlign(at, 16);
            t.record.secondOffset = int32_t(at);
            t.record.secondSize = uint32_t(t.second.size());
            at += t.second.size();
        } else if (t.secondOutsidePack) {
            t.record.secondOffset = -1;
            // The nonzero size together with offset -1 is what sets this case apart from a texture
            // with no second block, which gets size 0.
            t.record.secondSize = 16;
        } else {
            t.record.secondOffset = -1;
            t.record.secondSize = 0;
        }
    }
}

// Expects a description that LayOutTexturePack has already processed, because the image offsets
// and sizes are copied into the records as they stand.
std::vector<uint8_t> WriteTexturePackHeaderChunk(const TexturePackDesc& desc)
{
    ChunkWriter w;
    w.Begin(0xb3310000u);
    std::vector<uint8_t> record(124, 0);
    // The caps leave a zero after each string: the pack name ends by byte 30 of its slot 4..31,
    // the file name by byte 94, just before the key at 96.
    std::memcpy(record.data() + 4, desc.packName.data(), std::min<size_t>(desc.packName.size(), 27));
    std::memcpy(record.data() + 32, desc.fileName.data(), std::min<size_t>(desc.fileName.size(), 63));
    TexPackPut32(record, 96, desc.packKey);
    w.Chunk(0x33310001u, record);
    std::vector<uint8_t> index(desc.textures.size() * 8, 0);
    std::vector<uint8_t> records;
    for (size_t i = 0; i < desc.textures.size(); ++i) {
        // Index entry i and record i describe the same texture; the second word of the entry stays
        // zero.
        TexPackPut32(index, i * 8, TextureRecordHash(desc.textures[i].record));
        // The short form varies in length with the name, so a record's position follows from the
        // lengths of those before it (89 plus the byte at 88), not from its index.
        const std::vector<uint8_t> r = WriteTextureInfoRecord(desc.textures[i].record, false);
        records.insert(records.end(), r.begin(), r.end());
    }
    w.Chunk(0x33310002u, index);
    w.Chunk(0x33310004u, records);
    // Signed arithmetic lets a negative delta go below zero without wrapping; 2 textures with a
    // delta of -3 give an empty chunk.
    const long platforms = long(desc.textures.size()) + desc.platformRecordDelta;
    w.Chunk(0x33310005u, std::vector<uint8_t>(size_t(platforms > 0 ? platforms : 0) * 24, 0));
    if (!desc.animations.empty()) {
        w.Begin(0xb3312000u);
        for (const TextureAnimationDesc& a : desc.animations) {
            w.Begin(0xb3312004u);
            std::vector<uint8_t> rec(44, 0);
            TexPackPut32(rec, 8, a.nameHash);
            // The count has one byte, so an animation can hold at most 255 frames.
            rec[28] = uint8_t(a.frameHashes.size());
            rec[29] = a.framesPerSecond;
            rec[30] = a.realTimeClock;
            w.Chunk(0x33312001u, rec);
            std::vector<uint8_t> frames(a.frameHashes.size() * 12, 0);
            for (size_t i = 0; i < a.frameHashes.size(); ++i)
                TexPackPut32(frames, i * 12, a.frameHashes[i]);
            w.Chunk(0x33312002u, frames);
            w.End();
        }
        w.End();
    }
    w.End();
    return w.Take();
}

std::vector<uint8_t> WriteTexturePackDataChunk(const TexturePackDesc& desc, size_t streamOffset)
{
    std::vector<uint8_t> data;
    // With emptyData the header chunk still lists offsets and sizes, while the body of the data
    // chunk here has length zero.
    if (!desc.emptyData)
        for (const TexturePackTexture& t : desc.textures) {
            if (!t.image.empty()) {
                // Growing to the assigned offset fills the alignment gap with zeros. This relies
                // on offsets rising through the list; a lower one would cut off bytes already
                // written.
                data.resize(t.record.imageOffset, 0);
                data.insert(data.end(), t.image.begin(), t.image.end());
            }
            if (!t.second.empty()) {
                data.resize(size_t(t.record.secondOffset), 0);
                data.insert(data.end(), t.second.begin(), t.second.end());
            }
        }
    std::vector<uint8_t> out;
    auto put = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    put(0xb3320000u);
    // Placeholder for the chunk size, filled in at the end once the length is known.
    put(0);
    // Data header: list node slots, key at 12, 16 = 1.
    put(0x33320001u);
    put(24);
    std::vector<uint8_t> header(24, 0);
    TexPackPut32(header, 12, desc.packKey);
    TexPackPut32(header, 16, 1);
    out.insert(out.end(), header.begin(), header.end());
    // Alignment chunk so that the image payload starts at a 128-byte boundary of the stream.
    const size_t here = streamOffset + out.size();
    // Starts at 4 because the payload must hold at least the step word. The sum counts this
    // chunk's 8-byte header, its payload and the next chunk's header. From stream offset 0, 40
    // bytes are already out, so pad becomes 72 and the image bytes start at 40 + 8 + 72 + 8 = 128.
    size_t pad = 4;
    while ((here + 8 + pad + 8) % 128 != 0)
        ++pad;
    put(0x55441122u);
    put(uint32_t(pad));
    // The step covers the whole alignment chunk, header included, and so leads from its start to
    // the next chunk's header.
    put(uint32_t(8 + pad));
    // The step word already took the first 4 bytes of the payload.
    out.resize(out.size() + pad - 4, 0);
    put(0x33320002u);
    put(uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    TexPackPut32(out, 4, uint32_t(out.size() - 8));
    return out;
}

// Takes its description by value, so the sorting and offsets of the layout don't reach the
// caller's copy.
std::vector<uint8_t> WriteTexturePackBundle(TexturePackDesc desc)
{
    LayOutTexturePack(desc);
    std::vector<uint8_t> out(8, 0);
    TexPackPut32(out, 0, 0xb3300000u);
    const std::vector<uint8_t> header = WriteTexturePackHeaderChunk(desc);
    out.insert(out.end(), header.begin(), header.end());
    // The header must be appended first: out.size() is then the place where the data chunk begins,
    // which its alignment padding is computed from.
    const std::vector<uint8_t> data = WriteTexturePackDataChunk(desc, out.size());
    out.insert(out.end(), data.begin(), data.end());
    TexPackPut32(out, 4, uint32_t(out.size() - 8));
    return out;
}

std::vector<uint8_t> WriteStreamedTextureEntry(const TexturePackTexture& t)
{
    TextureRecordDesc r = t.record;
    r.imageSize = uint32_t(t.image.size());
    if (!t.second.empty()) {
        // The gap after the image must match the one used when the bytes are appended below. With
        // a 100-byte image and imageOffset 0, the second block gets offset 112 and lands at byte
        // 256 + 112 = 368 of the entry.
        r.secondOffset = int32_t(r.imageOffset + TexPackAlign(t.image.size(), 16));
        r.secondSize = uint32_t(t.second.size());
    } else {
        r.secondOffset = -1;
        r.secondSize = t.secondOutsidePack ? 16 : 0;
    }
    std::vector<uint8_t> out = WriteTextureInfoRecord(r, true);
    out.resize(256, 0); // platform record 124..147, then zeros
    out.insert(out.end(), t.image.begin(), t.image.end());
    if (!t.second.empty()) {
        out.resize(256 + TexPackAlign(t.image.size(), 16), 0);
        out.insert(out.end(), t.second.begin(), t.second.end());
    }
    return out;
}

std::vector<uint8_t> WriteTextureExtraChunk(uint32_t textureHash, uint32_t recordSize)
{
    ChunkWriter w;
    w.Begin(0xb0300300u);
    // Raised to 4 bytes when a smaller size is asked for, so the hash word fits.
    std::vector<uint8_t> record(recordSize < 4 ? 4 : recordSize, 0);
    TexPackPut32(record, 0, textureHash);
    w.AlignedChunk(0x30300301u, record, 16);
    w.End();
    return w.Take();
}

} // namespace nrtools
