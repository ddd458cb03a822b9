/*
 * Serialises car part data into byte buffers and hands each finished one to a ChunkWriter.
 * Fixed-size records start zeroed and get their fields stored at byte offsets, while tables grow
 * by appending. CarPartPackWriter gathers its tables over several calls, and the references it
 * returns are positions in them, so they hold as long as entries are only appended. Its Write
 * leaves those tables unchanged.
 */
#include "formats/CarPartDatabaseWriter.h"

#include "game/core/string/bStringHash.h"

#include <algorithm>
#include <cstring>

namespace nrtools {

namespace {

// Does not grow the buffer: the four bytes at the offset must already exist.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }
void Append32(std::vector<uint8_t>& out, uint32_t v)
{
    const size_t at = out.size();
    out.resize(at + 4);
    Put32(out, at, v);
}
void Append16(std::vector<uint8_t>& out, uint16_t v)
{
    const size_t at = out.size();
    out.resize(at + 2);
    std::memcpy(out.data() + at, &v, 2);
}
// Text that fills its room gets no terminator; shorter text relies on the zeros already in the
// buffer.
void PutText(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t room)
{
    std::memcpy(out.data() + at, text.data(), std::min(text.size(), room));
}

} // namespace

std::vector<uint8_t> CarTypeRecordBytes(const CarTypeRecordSpec& spec)
{
    std::vector<uint8_t> r(304, 0);
    PutText(r, 0, spec.name, 32);
    PutText(r, 32, spec.baseName, 16);
    PutText(r, 48, spec.geometryFile, 128);
    Put32(r, 176, spec.key != 0 ? spec.key : bStringHash(spec.name.c_str()));
    Put32(r, 240, uint32_t(spec.id));
    Put32(r, 244, uint32_t(spec.typeClass));
    r[295] = spec.variantFlag;
    return r;
}

void WriteCarTypeChunk(ChunkWriter& out, const std::vector<CarTypeRecordSpec>& types)
{
    std::vector<uint8_t> payload;
    for (const CarTypeRecordSpec& t : types) {
        const std::vector<uint8_t> r = CarTypeRecordBytes(t);
        payload.insert(payload.end(), r.begin(), r.end());
    }
    // The alignment padding counts in the chunk's size: one record in an empty stream gives 8 +
    // 304 = 312 bytes.
    out.AlignedChunk(0x34600, payload);
}

void WriteSlotTemplateChunk(ChunkWriter& out, const std::vector<SlotKeys>& defaults,
                            const std::vector<SlotOverrideSpec>& overrides)
{
    std::vector<uint8_t> body;
    // The default block has a fixed length of 115 x 32 x 4 = 14720 bytes, which is where the
    // overrides start however many defaults are given. Defaults past the 115th are ignored.
    for (size_t s = 0; s < 115; ++s)
        for (size_t k = 0; k < 32; ++k)
            Append32(body, s < defaults.size() ? defaults[s][k] : 0xFFFFFFFFu);
    for (const SlotOverrideSpec& o : overrides) {
        Append32(body, o.nameKey);
        Append32(body, o.slot);
        for (uint32_t key : o.keys)
            Append32(body, key);
    }
    out.Chunk(0x34607, body);
}

void WriteCarPartTable8Chunk(ChunkWriter& out, const std::vector<uint8_t>& table) { out.Chunk(0x34608, table); }

void WriteCarPartTable9Chunk(ChunkWriter& out, const std::vector<uint8_t>& first, const std::vector<uint8_t>& second)
{
    constexpr size_t kFirstTableSize = 128;
    std::vector<uint8_t> body(kFirstTableSize, 0);
    std::copy_n(first.begin(), std::min(first.size(), kFirstTableSize), body.begin());
    body.insert(body.end(), second.begin(), second.end());
    out.Chunk(0x34609, body);
}

void WriteCarPresetChunk(ChunkWriter& out, const std::vector<CarPresetSpec>& presets)
{
    std::vector<uint8_t> body;
    for (const CarPresetSpec& p : presets) {
        std::vector<uint8_t> r(80, 0);
        PutText(r, 8, p.carTypeName, 32);
        Put32(r, 40, p.paintKey);
        Put32(r, 44, p.swatch);
        uint32_t bits;
        // Copies the float's bit pattern; a plain conversion to an integer would drop the
        // fraction.
        std::memcpy(&bits, &p.shadeA, 4);
        Put32(r, 48, bits);
        std::memcpy(&bits, &p.shadeB, 4);
        Put32(r, 52, bits);
        Put32(r, 56, p.vinylKey);
        std::memcpy(r.data() + 60, p.placement.data(), 8);
        std::memcpy(r.data() + 68, p.colours.data(), 12);
        body.insert(body.end(), r.begin(), r.end());
    }
    out.Chunk(0x30250, body);
}

// The table's length is a multiple of four on entry, which makes the division exact. Starting
// empty, "abc" gets reference 0 and takes 4 bytes, "door" gets 1 and takes 8 with its terminator
// and padding, and the next string gets 3. Equal strings are stored again, not shared.
uint32_t CarPartPackWriter::AddString(const std::string& text)
{
    const uint32_t reference = uint32_t(mStrings.size() / 4);
    mStrings.insert(mStrings.end(), text.begin(), text.end());
    mStrings.push_back(0);
    mStrings.resize((mStrings.size() + 3) / 4 * 4, 0);
    return reference;
}

// The index is the word position of the count, not the list's ordinal. A first list of two
// attributes returns 0 and stores the words 2, 0, 1; a second list of one returns 3 and stores 1,
// 2. Each record's index has to be taken before the record is pushed.
uint16_t CarPartPackWriter::AddAttributeList(const std::vector<std::pair<uint32_t, uint32_t>>& attributes)
{
    const uint16_t index = uint16_t(mLists.size());
    mLists.push_back(int16_t(attributes.size()));
    for (const auto& a : attributes) {
        mLists.push_back(int16_t(mRecords.size()));
        mRecords.push_back(a);
    }
    return index;
}

int CarPartPackWriter::AddModelTable(bool stringEntries, const std::array<uint32_t, 60>& entries)
{
    mModelTables.push_back({stringEntries, entries});
    return int(mModelTables.size() - 1);
}

void CarPartPackWriter::Write(ChunkWriter& out) const
{
    std::vector<uint8_t> header(64, 0);
    // Counts come from the gathered tables, so the header agrees with what is written below.
    Put32(header, 0, uint32_t(mCarTypeKeys.size()));
    Put32(header, 4, uint32_t(mModelTables.size()));
    Put32(header, 8, uint32_t(mParts.size()));
    std::vector<uint8_t> lists, records, tables, keys, parts;
    for (int16_t w : mLists)
        Append16(lists, uint16_t(w));
    for (const auto& r : mRecords) {
        Append32(records, r.first);
        Append32(records, r.second);
    }
    for (const auto& t : mModelTables) {
        tables.push_back(t.first ? 1 : 0);
        // The flag byte is widened to four bytes, which makes each table 4 + 60 x 4 = 244 bytes.
        tables.resize(tables.size() + 3, 0);
        for (uint32_t e : t.second)
            Append32(tables, e);
    }
    for (uint32_t k : mCarTypeKeys)
        Append32(keys, k);
    for (const CarPartSpec& p : mParts) {
        // Each part takes 16 bytes, appended in this exact field order with no padding.
        parts.push_back(p.valid);
        parts.push_back(p.carType);
        Append16(parts, p.attributeList);
        Append32(parts, p.collection);
        Append16(parts, p.partIndex);
        Append16(parts, p.materialOptions);
        Append32(parts, p.partKey);
    }
    // The children's ids are not read; they are numbered after the pack's.
    out.Begin(0x80034602);
    out.Chunk(0x34603, header);
    out.Chunk(0x34604, mStrings);
    out.Chunk(0x34605, lists);
    out.Chunk(0x34606, records);
    out.Chunk(0x3460A, tables);
    out.Chunk(0x3460B, keys);
    out.Chunk(0x3460C, parts);
    out.End();
}

} // namespace nrtools
