/*
 * Converts a MixMapDesc to and from a packed little-endian image. The image holds a key, an entry
 * count, a table of entry offsets and then the entries, each starting with seven words that locate
 * its lists. WriteMixMap collects 32-bit words and patches offsets once positions are known;
 * ReadMixMap follows the same offsets back. List items vary in length and store no size, so both
 * sides must derive the same length from the counts inside each item, and a layout change must be
 * made in both.
 */
#include "formats/MixMapWriter.h"

#include <cstddef>

namespace nrtools {

// Packs the fields into one word, cutting each to its width. Kind 3, entry 5, instance 2, index 7
// gives 0x60051007, or 0x70051007 with submix set.
uint32_t MixElementRef(uint32_t kind, uint32_t entry, uint32_t instance, uint32_t index, bool submix)
{
    return (kind & 7) << 29 | (submix ? 0x10000000u : 0u) | (entry & 0xFF) << 16 | (instance & 0x1F) << 11 |
           (index & 0xFF);
}

// Like MixElementRef, but the low 11 bits hold a type index and a four-bit word number: kind 1,
// slot 2, instance 3, typeIndex 4, word 5 gives 0x20021845.
uint32_t MixInputRef(uint32_t kind, uint32_t slot, uint32_t instance, uint32_t typeIndex, uint32_t word)
{
    return (kind & 7) << 29 | (slot & 0xFF) << 16 | (instance & 0x1F) << 11 | (typeIndex & 0x7F) << 4 | (word & 0xF);
}

namespace {

// Marks an entry in the offset table that has no data.
constexpr uint32_t kAbsent = 0xFFFFFFFFu;

struct Words {
    std::vector<uint32_t> w;
    void Put(uint32_t v) { w.push_back(v); }
    size_t Bytes() const { return w.size() * 4; }
};

// The step through uint16_t stops sign extension: -1 becomes 0xFFFF, where a direct cast would
// also set the count bits above it.
uint32_t RangeBits(int16_t range) { return uint32_t(uint16_t(range)); }

// Four words, matching the 16 bytes ReadMixMap skips before the first item.
void ListHeader(Words& out, size_t count, uint32_t header1)
{
    out.Put(uint32_t(count));
    out.Put(header1);
    out.Put(0);
    out.Put(0);
}

} // namespace

std::vector<uint8_t> WriteMixMap(const MixMapDesc& map)
{
    Words out;
    const size_t n = map.entries.size();
    out.Put(map.key);
    out.Put(uint32_t(n));
    // Byte offset of the entry table, which starts right after these three words.
    out.Put(12);
    // Absent entries simply keep this marker; present ones overwrite it below.
    for (size_t i = 0; i < n; ++i)
        out.Put(kAbsent);
    for (size_t i = 0; i < n; ++i) {
        const MixEntryDesc& e = map.entries[i];
        if (!e.present)
            continue;
        // Kept as a word index because out.w may reallocate while the entry grows.
        const size_t entryWord = out.w.size();
        // Measured from the start of the map: with two entries, the first present one starts at (3
        // + 2) * 4 = 20.
        out.w[3 + i] = uint32_t(out.Bytes());
        // Reserves the entry header. Word 0 stays 0, and words 1 to 6 are patched just before the
        // list they locate is written.
        for (int k = 0; k < 7; ++k)
            out.Put(0);
        // List offsets count from the start of the entry, not of the map, so the first list is at
        // 28.
        auto here = [&]() { return uint32_t(out.Bytes() - entryWord * 4); };
        out.w[entryWord + 1] = here();
        ListHeader(out, e.mixControls.size(), 0);
        for (const MixCtlDesc& c : e.mixControls) {
            // Bits 24 to 27 of the input reference give way to the curve type, so they read back
            // as zero.
            out.Put((c.curveInput & ~0x0F000000u) | (c.curveType & 0xF) << 24);
            out.Put(uint32_t(c.scaleInputs.size() & 0x1F) << 16 | RangeBits(c.range));
            for (uint32_t r : c.scaleInputs)
                out.Put(r);
        }
        out.w[entryWord + 2] = here();
        ListHeader(out, e.controls3D.size(), 0);
        for (const Mix3DDesc& c : e.controls3D) {
            // Bits 29 to 31 are set to 3 whatever the controller holds there, and ReadMixMap
            // restores the same value.
            out.Put((c.controller & 0x00FFFFFFu) | uint32_t(c.variants.size() & 0xF) << 24 | 3u << 29);
            for (const Mix3DVariantDesc& v : c.variants) {
                out.Put((v.mode & 0xF) << 24 | (v.distanceSource & 0xF) << 12 | (v.angleSource & 0xF) << 8);
                // The curves are not stored in index order: from the top nibble down they are 0,
                // 2, 3, 1. Curves 1, 2, 3, 4 with no Doppler speed give 0x13420000.
                out.Put((v.quadrantCurves[0] & 0xF) << 28 | (v.quadrantCurves[1] & 0xF) << 16 |
                        (v.quadrantCurves[2] & 0xF) << 24 | (v.quadrantCurves[3] & 0xF) << 20 | (v.dopplerSpeed & 0xFFFF));
                for (int q = 0; q < 4; ++q)
                    out.Put((v.bandMin[q] & 0x7FFF) | (v.bandMax[q] & 0x7FFF) << 16);
            }
        }
        out.w[entryWord + 3] = here();
        ListHeader(out, e.subMixes.size(), 0);
        for (const SubMixDesc& c : e.subMixes) {
            out.Put(0x10000000u | uint32_t(c.inputs.size() & 0xFF) << 16 | (c.entry & 0xFF) << 8);
            // Only the low half of the floor is kept, and the reader fills the upper half with
            // ones. -100 is stored as 0xFF9C and comes back as -100; floors from -65536 to -1
            // survive the round trip.
            out.Put((uint32_t(c.floor) & 0xFFFF) | (c.ceiling & 0x7FFF) << 16);
            for (uint32_t r : c.inputs)
                out.Put(r);
        }
        out.w[entryWord + 4] = here();
        // Header word 1 of the master mix list: the number of distinct output targets.
        uint32_t targets = 0;
        // Compares neighbours only, so masters sharing a target must stand together for the count
        // to be right: targets A, A, B give 2.
        for (size_t m = 0; m < e.masters.size(); ++m)
            if (m == 0 || e.masters[m].target != e.masters[m - 1].target)
                ++targets;
        ListHeader(out, e.masters.size(), targets);
        for (const MasterMixDesc& c : e.masters) {
            out.Put(uint32_t(c.inputs.size() & 0xFF) << 16 | (c.entry & 0xFF) << 8);
            out.Put(uint32_t(uint16_t(c.base)) << 16);
            out.Put(c.target);
            for (uint32_t r : c.inputs)
                out.Put(r);
        }
        out.w[entryWord + 5] = here();
        // The outputs form a separate run without a list header, one record per master in the same
        // order as the list above. The reader relies on that order to match them up.
        for (const MasterMixDesc& c : e.masters) {
            out.Put(uint32_t(c.outputs.size() & 0x1F) | (c.valueType & 0xF) << 24);
            // Offset -1, channel 2, slot 3 with angle set gives 0x8C40FFFF; bits 16 to 20 stay
            // zero.
            for (const MixOutputDesc& o : c.outputs)
                out.Put(uint32_t(uint16_t(o.offset)) | (o.channel & 0x1F) << 21 | (o.slot & 0x1F) << 26 |
                        (o.angle ? 0x80000000u : 0u));
        }
        out.w[entryWord + 6] = here();
        ListHeader(out, e.events.size(), 0);
        for (const EventMixDesc& c : e.events) {
            // An event has six fixed words, followed by its scale inputs.
            out.Put((c.envelope & 0xF) << 24 | (c.gate ? 0x100u : 0u) | (c.gain ? 0x200u : 0u) | (c.retrigger ? 0x400u : 0u));
            out.Put(uint32_t(c.scaleInputs.size() & 0xF) << 16 | RangeBits(c.range));
            out.Put(c.trigger);
            out.Put((c.attack & 0xFFF) | (c.attackCurve & 0xF) << 12);
            out.Put((c.hold & 0xFFF) | (c.decayCurve & 0xF) << 12 | (c.decay & 0xFFF) << 16);
            out.Put((c.release & 0xFFF) | (c.releaseCurve & 0xF) << 12 | (c.sustain & 0xFFFF) << 16);
            for (uint32_t r : c.scaleInputs)
                out.Put(r);
        }
    }
    // Splitting the words by shifts gives the same bytes whatever the byte order of the host.
    std::vector<uint8_t> bytes(out.Bytes());
    for (size_t i = 0; i < out.w.size(); ++i)
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + size_t(b)] = uint8_t(out.w[i] >> (8 * b));
    return bytes;
}

namespace {

// Bounds-checked access to the image. Once ok turns false it stays false, so a caller can make
// several reads and test it afterwards. It refers to the caller's bytes and must not outlive them.
struct Reader {
    const std::vector<uint8_t>& bytes;
    bool ok = true;
    uint32_t At(uint64_t offset)
    {
        // The 64-bit offset keeps sums of 32-bit values from the image from wrapping past this
        // check.
        if (offset + 4 > bytes.size()) {
            ok = false;
            return 0;
        }
        const uint8_t* p = bytes.data() + offset;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
};

} // namespace

// Clears *map before decoding. When it returns false, *map may hold the part decoded so far.
bool ReadMixMap(const std::vector<uint8_t>& bytes, MixMapDesc* map)
{
    Reader r{bytes};
    *map = MixMapDesc{};
    map->key = r.At(0);
    const uint32_t n = r.At(4);
    const uint32_t table = r.At(8);
    // The limit is tested before the resize, so a huge count in the data cannot cause a huge
    // allocation.
    if (!r.ok || n > 256)
        return false;
    map->entries.resize(n);
    for (uint32_t i = 0; i < n && r.ok; ++i) {
        MixEntryDesc& e = map->entries[i];
        const uint32_t at = r.At(uint64_t(table) + 4 * i);
        if (at == kAbsent) {
            e.present = false;
            continue;
        }
        // Finds a list through the given header word of the entry, reads its count and returns the
        // position of its first item. A count above 255 fails the whole read. The other header
        // words are not read, so the target count of the masters is ignored.
        auto list = [&](int word, uint32_t* count) {
            const uint64_t offset = uint64_t(at) + r.At(uint64_t(at) + 4 * uint32_t(word));
            *count = r.At(offset);
            if (*count > 255)
                r.ok = false;
            return offset + 16;
        };
        uint32_t count = 0;
        uint64_t p = list(1, &count);
        for (uint32_t k = 0; k < count && r.ok; ++k) {
            MixCtlDesc c;
            const uint32_t w0 = r.At(p), w1 = r.At(p + 4);
            c.curveType = (w0 >> 24) & 0xF;
            c.curveInput = w0 & ~0x0F000000u;
            c.range = int16_t(w1 & 0xFFFF);
            const uint32_t s = (w1 >> 16) & 0x1F;
            // Needs no test of ok: the five-bit count limits it to 31 rounds, and reads past the
            // end yield 0.
            for (uint32_t q = 0; q < s; ++q)
                c.scaleInputs.push_back(r.At(p + 8 + 4 * q));
            // Steps over two fixed words and the inputs: with two inputs the next item is 16 bytes
            // on.
            p += 8 + 4ull * s;
            e.mixControls.push_back(c);
        }
        p = list(2, &count);
        for (uint32_t k = 0; k < count && r.ok; ++k) {
            Mix3DDesc c;
            const uint32_t h = r.At(p);
            c.controller = (h & 0x00FFFFFFu) | 3u << 29;
            const uint32_t nv = (h >> 24) & 0xF;
            for (uint32_t v = 0; v < nv; ++v) {
                // One header word, then 24 bytes per variant: two packed words and four bands.
                const uint64_t q = p + 4 + 24ull * v;
                Mix3DVariantDesc d;
                const uint32_t v0 = r.At(q), v1 = r.At(q + 4);
                d.mode = (v0 >> 24) & 0xF;
                d.distanceSource = (v0 >> 12) & 0xF;
                d.angleSource = (v0 >> 8) & 0xF;
                d.quadrantCurves[0] = v1 >> 28;
                d.quadrantCurves[1] = (v1 >> 16) & 0xF;
                d.quadrantCurves[2] = (v1 >> 24) & 0xF;
                d.quadrantCurves[3] = (v1 >> 20) & 0xF;
                d.dopplerSpeed = v1 & 0xFFFF;
                for (int b = 0; b < 4; ++b) {
                    const uint32_t band = r.At(q + 8 + 4 * uint32_t(b));
                    d.bandMin[b] = band & 0x7FFF;
                    d.bandMax[b] = (band >> 16) & 0x7FFF;
                }
                c.variants.push_back(d);
            }
            p += 4 + 24ull * nv;
            e.controls3D.push_back(c);
        }
        p = list(3, &count);
        for (uint32_t k = 0; k < count && r.ok; ++k) {
            SubMixDesc c;
            const uint32_t w0 = r.At(p), w1 = r.At(p + 4);
            c.entry = (w0 >> 8) & 0xFF;
            c.floor = int32_t(0xFFFF0000u | (w1 & 0xFFFF));
            c.ceiling = (w1 >> 16) & 0x7FFF;
            const uint32_t m = (w0 >> 16) & 0xFF;
            for (uint32_t q = 0; q < m; ++q)
                c.inputs.push_back(r.At(p + 8 + 4 * q));
            p += 8 + 4ull * m;
            e.subMixes.push_back(c);
        }
        p = list(4, &count);
        for (uint32_t k = 0; k < count && r.ok; ++k) {
            MasterMixDesc c;
            const uint32_t w0 = r.At(p), w1 = r.At(p + 4);
            c.entry = (w0 >> 8) & 0xFF;
            c.base = int16_t(w1 >> 16);
            c.target = r.At(p + 8);
            const uint32_t m = (w0 >> 16) & 0xFF;
            for (uint32_t q = 0; q < m; ++q)
                c.inputs.push_back(r.At(p + 12 + 4 * q));
            p += 12 + 4ull * m;
            e.masters.push_back(c);
        }
        // Byte 20 is header word 5. It is read directly because the output run has no count for
        // list to fetch.
        uint64_t o = uint64_t(at) + r.At(uint64_t(at) + 20);
        // Must come after the masters are read, since their number decides how many output records
        // there are.
        for (MasterMixDesc& c : e.masters) {
            const uint32_t h = r.At(o);
            c.valueType = (h >> 24) & 0xF;
            const uint32_t m = h & 0x1F;
            for (uint32_t q = 0; q < m && r.ok; ++q) {
                const uint32_t w = r.At(o + 4 + 4 * q);
                c.outputs.push_back(MixOutputDesc{int16_t(w & 0xFFFF), (w >> 21) & 0x1F, (w >> 26) & 0x1F, (w >> 31) != 0});
            }
            o += 4 + 4ull * m;
        }
        p = list(6, &count);
        for (uint32_t k = 0; k < count && r.ok; ++k) {
            EventMixDesc c;
            const uint32_t w0 = r.At(p), w1 = r.At(p + 4), w3 = r.At(p + 12), w4 = r.At(p + 16), w5 = r.At(p + 20);
            c.envelope = (w0 >> 24) & 0xF;
            c.gate = (w0 & 0x100) != 0;
            c.gain = (w0 & 0x200) != 0;
            c.retrigger = (w0 & 0x400) != 0;
            c.range = int16_t(w1 & 0xFFFF);
            c.trigger = r.At(p + 8);
            c.attack = w3 & 0xFFF;
            c.attackCurve = (w3 >> 12) & 0xF;
            c.hold = w4 & 0xFFF;
            c.decayCurve = (w4 >> 12) & 0xF;
            c.decay = (w4 >> 16) & 0xFFF;
            c.release = w5 & 0xFFF;
            c.releaseCurve = (w5 >> 12) & 0xF;
            c.sustain = w5 >> 16;
            const uint32_t s = (w1 >> 16) & 0xF;
            for (uint32_t q = 0; q < s; ++q)
                c.scaleInputs.push_back(r.At(p + 24 + 4 * q));
            p += 24 + 4ull * s;
            e.events.push_back(c);
        }
    }
    // False if a read ran past the end or a list count exceeded its limit.
    return r.ok;
}

} // namespace nrtools
