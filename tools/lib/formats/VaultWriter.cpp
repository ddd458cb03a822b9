// Included by its own folder so that programs without the tools library can compile it in.
#include "formats/VaultWriter.h"

#include "game/core/attrib/AttribKey.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace nrtools {
namespace {

// Build writes these chunks in the order kVers, kDepN, kExpN, kData, kPtrN. PutU32 puts the low
// byte first, so an id's bytes lie in the file in the reverse order of its hex digits.
constexpr uint32_t kVers = 0x56657273, kDepN = 0x4465704E, kExpN = 0x4578704E, kPtrN = 0x5074724E;
constexpr uint32_t kData = 0x4461744E; // holds the export records; loaders skip it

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
// Overwrites four bytes that are already there; the index isn't checked, so the buffer must reach
// at least at + 4.
void SetU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// Pads with zeros up to a multiple counted from the start of this vector: 13 bytes at alignment 4
// become 16. The alignment must not be zero, as it is a divisor.
void Align(std::vector<uint8_t>& out, size_t alignment)
{
    while (out.size() % alignment)
        out.push_back(0);
}
// A chunk whose size word counts its 8-byte header.
void PutChunk(std::vector<uint8_t>& out, uint32_t id, const std::vector<uint8_t>& body)
{
    PutU32(out, id);
    PutU32(out, uint32_t(body.size() + 8));
    out.insert(out.end(), body.begin(), body.end());
}

} // namespace

// A quarter more slots than entries, plus one, so a table that isn't empty has a free slot: 3
// entries give 4 slots, 10 give 13, and 0 stays 0.
uint32_t VaultTableSlots(uint32_t entries)
{
    return entries == 0 ? 0 : entries + entries / 4 + 1;
}

// The vault's own two blocks must come first: Build's fixups refer to the .vlt as dependency 0 and
// to the .bin as dependency 1.
VaultWriter::VaultWriter(const std::string& name) : mName(name)
{
    mDependencies.push_back(name + ".vlt");
    mDependencies.push_back(name + ".bin");
}

// The returned index is what AddExportFixup takes as its dependency. Names aren't compared, so
// adding one twice makes two entries.
uint16_t VaultWriter::AddDependency(const std::string& blockName)
{
    mDependencies.push_back(blockName);
    return uint16_t(mDependencies.size() - 1);
}

// Returns an offset into the data block, not a pointer, so it stays good while mBin grows. An
// alignment of 0 counts as 1.
uint32_t VaultWriter::AddData(const void* bytes, size_t size, uint32_t alignment)
{
    Align(mBin, alignment ? alignment : 1);
    const uint32_t at = uint32_t(mBin.size());
    const auto* p = static_cast<const uint8_t*>(bytes);
    mBin.insert(mBin.end(), p, p + size);
    return at;
}

// Each binSlots pair is {offset of a word within the record, offset in the data block it points
// at}. Build adds the record's own position, which isn't known yet. Exports keep the order of the
// calls, and that order gives the index AddExportFixup needs.
void VaultWriter::AddExport(uint32_t exportKey, uint32_t typeKey, const std::vector<uint8_t>& record,
                            const std::vector<std::pair<uint32_t, uint32_t>>& binSlots)
{
    mExports.push_back(Export{exportKey, typeKey, record, binSlots, {}});
}

// The export must have been added before; at() throws std::out_of_range for an index past the end.
void VaultWriter::AddExportFixup(uint32_t exportIndex, uint32_t slotOffset, uint16_t dependency, uint32_t exportKey)
{
    mExports.at(exportIndex).exportSlots.push_back({slotOffset, {dependency, exportKey}});
}

void VaultWriter::AddDatabase(uint32_t classSlots, uint32_t defaultDataSize,
                              const std::vector<std::pair<std::string, uint32_t>>& types)
{
    std::vector<uint8_t> names;
    for (const auto& t : types) {
        names.insert(names.end(), t.first.begin(), t.first.end());
        names.push_back(0);
    }
    const uint32_t namesAt = AddData(names.data(), names.size(), 4);
    std::vector<uint8_t> r;
    PutU32(r, classSlots);
    PutU32(r, defaultDataSize);
    PutU32(r, uint32_t(types.size()));
    PutU32(r, namesAt);
    for (const auto& t : types)
        PutU32(r, t.second);
    // The names' offset is the record's fourth word, hence slot 12. Without types there are no
    // name bytes to point at, so no slot is made.
    AddExport(Attrib::StringToKey(mName.c_str()), Attrib::StringToKey("Attrib::DatabaseLoadData"), r,
              types.empty() ? std::vector<std::pair<uint32_t, uint32_t>>{}
                            : std::vector<std::pair<uint32_t, uint32_t>>{{12, namesAt}});
}

void VaultWriter::AddClass(const VaultClass& c)
{
    std::vector<VaultDefinition> defs = c.definitions;
    // Sorted in a copy, so the caller may list the definitions in any order; the record's
    // definition array comes out in ascending key order.
    std::sort(defs.begin(), defs.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    std::vector<uint8_t> d;
    uint32_t layoutDefs = 0;
    for (const VaultDefinition& def : defs) {
        PutU32(d, def.key);
        PutU32(d, def.typeKey);
        PutU16(d, def.offset);
        PutU16(d, def.size);
        PutU16(d, def.maxCount);
        d.push_back(def.flags);
        d.push_back(0);
        // Counts the definitions with 0x02 set and 0x08 clear (0x02 counts, 0x0A doesn't). The
        // count only serves to size the default table below.
        if ((def.flags & 0x02) && !(def.flags & 0x08))
            ++layoutDefs;
    }
    std::vector<std::pair<uint32_t, uint32_t>> slots;
    uint32_t defsAt = 0, staticAt = 0;
    if (!defs.empty()) {
        defsAt = AddData(d.data(), d.size(), 16);
        // 12 and, below, 20 are the byte positions of defsAt and staticAt in the record written
        // further down; a field added before them moves both.
        slots.push_back({12, defsAt});
    }
    uint32_t staticSize = uint32_t(c.staticData.size());
    if (!c.staticData.empty()) {
        staticAt = AddData(c.staticData.data(), c.staticData.size(), 16);
        // Bytes given in staticData win. Otherwise a nonzero staticSize refers to staticOffset, a
        // place in the data block the caller has already filled. With neither, size and offset
        // stay zero and no slot is made.
        slots.push_back({20, staticAt});
    } else if (c.staticSize != 0) {
        staticAt = c.staticOffset;
        staticSize = c.staticSize;
        slots.push_back({20, staticAt});
    }
    std::vector<uint8_t> r;
    PutU32(r, c.key);
    PutU32(r, c.collectionSlots);
    PutU16(r, uint16_t(defs.size()));
    PutU16(r, 0);
    PutU32(r, defsAt);
    PutU32(r, staticSize);
    PutU32(r, staticAt);
    PutU16(r, c.layoutSize);
    PutU16(r, 0);
    PutU16(r, c.defaultRotation);
    // An explicit slot count wins; zero means derive it, so 4 counted definitions give 6 slots.
    PutU16(r, c.defaultSlots ? c.defaultSlots : uint16_t(VaultTableSlots(layoutDefs)));
    AddExport(c.key, Attrib::StringToKey("Attrib::ClassLoadData"), r, slots);
}

// The pair of class and key must be unique within the writer, and a repeat ends the program. The
// same key under another class is accepted.
void VaultWriter::AddCollection(const VaultCollection& c)
{
    if (!mCollectionKeys.emplace(c.classKey, c.key).second) {
        std::fprintf(stderr, "VaultWriter %s: collection %08x of class %08x is written twice\n", mName.c_str(), c.key,
                     c.classKey);
        std::abort();
    }
    std::vector<uint32_t> typeKeys;
    std::map<uint32_t, uint16_t> typeSlot;
    for (const VaultNode& n : c.nodes) {
        // Each type key is listed once, in order of first use, and nodes store its index: types A,
        // B, A give the list A, B and the indices 0, 1, 0.
        if (typeSlot.emplace(n.typeKey, uint16_t(typeKeys.size())).second)
            typeKeys.push_back(n.typeKey);
    }
    std::vector<uint8_t> r;
    PutU32(r, c.key);
    PutU32(r, c.classKey);
    PutU32(r, c.parentKey);
    PutU32(r, c.slots ? c.slots : VaultTableSlots(uint32_t(c.nodes.size())));
    PutU32(r, c.rotation);
    PutU32(r, uint32_t(c.nodes.size()));
    PutU16(r, 0);
    PutU16(r, uint16_t(typeKeys.size()));
    PutU32(r, c.hasLayout ? c.layoutOffset : 0);
    for (uint32_t k : typeKeys)
        PutU32(r, k);
    std::vector<std::pair<uint32_t, uint32_t>> slots;
    // The layout word follows six 32-bit and two 16-bit fields, so it sits at 28. hasLayout
    // decides, not the offset, because 0 is a valid place in the data block.
    if (c.hasLayout)
        slots.push_back({28, c.layoutOffset});
    for (const VaultNode& n : c.nodes) {
        // A node with any of these three flags keeps its data word as a plain value; for the
        // others it is a data block offset and needs a slot. The slot is taken before the key is
        // written, hence the + 4: with two types the header is 40 bytes and the first node's slot
        // is 44.
        if (!(n.flags & (0x40 | 0x20 | 0x10)))
            slots.push_back({uint32_t(r.size() + 4), n.data});
        PutU32(r, n.key);
        PutU32(r, n.data);
        PutU16(r, typeSlot[n.typeKey]);
        r.push_back(n.flags);
        r.push_back(0);
    }
    AddExport(c.key, Attrib::StringToKey("Attrib::CollectionLoadData"), r, slots);
}

uint32_t VaultWriter::AddCurves(const std::vector<CurveData>& curves, bool array, uint16_t perElement)
{
    // The arrays first, then the records that point at them.
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    std::vector<std::array<uint32_t, 3>> at;
    for (const CurveData& c : curves) {
        std::array<uint32_t, 3> offsets{};
        const std::vector<float>* arrays[3] = {&c.x, &c.y, &c.y2};
        // An empty array is marked with kNone because 0 is a real offset, the one the first array
        // gets in an empty block.
        for (int k = 0; k < 3; ++k)
            offsets[k] = arrays[k]->empty() ? kNone : AddData(arrays[k]->data(), arrays[k]->size() * 4, 4);
        at.push_back(offsets);
    }
    std::vector<uint8_t> records;
    if (array) {
        // Elements, not curves: 6 curves at 2 per element give 3. The header takes 16 bytes, which
        // first carries into the slot offsets below.
        const uint16_t n = uint16_t(curves.size() / (perElement ? perElement : 1));
        const uint16_t header[8] = {n, n, uint16_t(kStoredCurveSize * perElement), 0x8000, 0, 0, 0, 0};
        records.resize(sizeof header);
        std::memcpy(records.data(), header, sizeof header);
    }
    const uint32_t first = uint32_t(records.size());
    for (const CurveData& c : curves) {
        uint8_t r[kStoredCurveSize] = {};
        const float head[5] = {c.xMin, c.xMax, c.yMin, c.yMax, c.fifth};
        std::memcpy(r, head, sizeof head);
        const uint32_t counts[3] = {uint32_t(c.x.size()), uint32_t(c.y.size()), uint32_t(c.y2.size())};
        // After the five floats come three pairs of pointer word and count: pointers at 20, 28 and
        // 36, counts at 24, 32 and 40. The pointer words stay zero here.
        for (int k = 0; k < 3; ++k)
            std::memcpy(r + 24 + 8 * k, &counts[k], 4);
        records.insert(records.end(), r, r + sizeof r);
    }
    const uint32_t base = AddData(records.data(), records.size(), 16);
    for (size_t i = 0; i < curves.size(); ++i)
        for (int k = 0; k < 3; ++k)
            if (at[i][k] != kNone)
                AddDataSlot(base + first + uint32_t(i) * kStoredCurveSize + 20 + 8 * uint32_t(k), at[i][k]);
    return base;
}

// Returns the offset of a pointer word, not of the characters. In an empty block "abc" and its
// terminator fill bytes 0 to 3, the word lies at 4, and 4 is returned.
uint32_t VaultWriter::AddText(const std::string& text)
{
    const uint32_t at = AddData(text.c_str(), text.size() + 1, 4);
    const uint32_t zero = 0;
    const uint32_t slot = AddData(&zero, 4, 4);
    AddDataSlot(slot, at);
    return slot;
}

// Changes nothing in the writer. The data block is copied as it stands; where its pointers lead is
// told only by the fixup list.
VaultBlocks VaultWriter::Build() const
{
    VaultBlocks out;
    std::vector<uint8_t>& v = out.vlt;
    // Vers and DepN.
    std::vector<uint8_t> body;
    PutU32(body, mVersion[0]);
    PutU32(body, mVersion[1]);
    PutChunk(v, kVers, body);
    body.clear();
    PutU32(body, uint32_t(mDependencies.size()));
    for (const std::string& d : mDependencies)
        PutU32(body, Attrib::StringToKey(d.c_str()));
    PutChunk(v, kDepN, body);
    // ExpN comes before the data; the data offsets are fixed once its size is known.
    const size_t expnAt = v.size();
    // Zeros hold the place of the count and of 16 bytes per export, so the chunk has its final
    // size and what follows it doesn't move when the entries are filled in.
    body.assign(4 + 16 * mExports.size(), 0);
    PutChunk(v, kExpN, body);
    SetU32(v, expnAt + 8, uint32_t(mExports.size()));
    std::vector<uint8_t> data;
    std::vector<uint32_t> recordAt;
    // The 8 skips the data chunk's own header, which PutChunk writes later; record offsets thus
    // count from the start of the .vlt block.
    const size_t dataStart = v.size() + 8;
    for (const Export& e : mExports) {
        Align(data, 16);
        recordAt.push_back(uint32_t(dataStart + data.size()));
        data.insert(data.end(), e.record.begin(), e.record.end());
    }
    Align(data, 4);
    PutChunk(v, kData, data);
    for (size_t i = 0; i < mExports.size(); ++i) {
        // Past the 8-byte chunk header and the 4-byte count: entry 2 starts at expnAt + 44.
        const size_t at = expnAt + 12 + 16 * i;
        SetU32(v, at, mExports[i].key);
        SetU32(v, at + 4, mExports[i].typeKey);
        SetU32(v, at + 8, uint32_t(mExports[i].record.size()));
        SetU32(v, at + 12, recordAt[i]);
    }
    // PtrN: leading raw records, then base = this block and one record per slot.
    body.clear();
    auto put = [&](const VaultFixup& f) {
        PutU32(body, f.offset);
        PutU16(body, f.kind);
        PutU16(body, f.index);
        PutU32(body, f.value);
    };
    for (const VaultFixup& f : mLeading)
        put(f);
    put({0, 2, 0, 0});
    for (size_t i = 0; i < mExports.size(); ++i) {
        // Kind 3 carries an offset within dependency 1, kind 4 an export key looked up under the
        // given dependency. A record at 160 with slot 12 gives the fixup offset 172.
        for (const auto& s : mExports[i].binSlots)
            put({recordAt[i] + s.first, 3, 1, s.second});
        for (const auto& s : mExports[i].exportSlots)
            put({recordAt[i] + s.first, 4, s.second.first, s.second.second});
    }
    if (!mDataSlots.empty()) {
        put({0, 2, 1, 0}); // slots inside the data block: base = dependency 1
        for (const auto& [slot, target] : mDataSlots)
            put({slot, 3, 1, target});
    }
    put({0, 0, 0, 0}); // ends the list
    PutChunk(v, kPtrN, body);
    out.bin = mBin;
    return out;
}

std::vector<uint8_t> WriteVaultPack(const std::vector<VaultPackItem>& items)
{
    std::vector<uint8_t> out;
    const uint32_t n = uint32_t(items.size());
    // A 16-byte header and one 20-byte entry per item come before the names, so two items put the
    // names at 56.
    const uint32_t namesAt = 16 + 20 * n;
    PutU32(out, 0);
    PutU32(out, n);
    PutU32(out, namesAt);
    PutU32(out, 0);
    out.resize(namesAt, 0);
    std::vector<uint32_t> nameOffsets;
    for (const VaultPackItem& item : items) {
        // Name offsets count from the start of the names, unlike the block offsets below, which
        // count from the start of the pack: "a" and "bc" get 0 and 2.
        nameOffsets.push_back(uint32_t(out.size() - namesAt));
        out.insert(out.end(), item.name.begin(), item.name.end());
        out.push_back(0);
    }
    for (uint32_t i = 0; i < n; ++i) {
        const VaultBlocks& b = items[i].blocks;
        Align(out, 16);
        const uint32_t binAt = uint32_t(out.size());
        out.insert(out.end(), b.bin.begin(), b.bin.end());
        Align(out, 16);
        const uint32_t vltAt = uint32_t(out.size());
        out.insert(out.end(), b.vlt.begin(), b.vlt.end());
        // The entry's place was reserved by the resize above, so it can be filled once both blocks
        // are laid down and their offsets known.
        const size_t e = 16 + 20 * size_t(i);
        SetU32(out, e, nameOffsets[i]);
        SetU32(out, e + 4, uint32_t(b.bin.size()));
        SetU32(out, e + 8, uint32_t(b.vlt.size()));
        SetU32(out, e + 12, binAt);
        SetU32(out, e + 16, vltAt);
    }
    return out;
}

} // namespace nrtools
