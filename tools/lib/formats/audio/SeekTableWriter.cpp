/*
 * Writes a seek table as a small header, an optional embedded sample header, the entry list and
 * the optional state data, patching offsets into the header as they become known. Fixed encoding
 * stores each entry as four words. Packed encoding treats the four fields as separate columns,
 * splits each into runs, and writes the runs interleaved row by row as variable-length integers.
 */
#include "formats/audio/SeekTableWriter.h"

#include <cstddef>

namespace nrtools {

namespace {
void Be32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void PutBe32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = uint8_t(v >> 24);
    out[at + 1] = uint8_t(v >> 16);
    out[at + 2] = uint8_t(v >> 8);
    out[at + 3] = uint8_t(v);
}
void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) { out.insert(out.end(), more.begin(), more.end()); }

struct Run {
    bool repeat;
    size_t count;
};

// Splits a column into runs: equal neighbours form repeat runs, the rest difference runs.
std::vector<Run> Runs(const std::vector<int32_t>& v)
{
    std::vector<Run> runs;
    size_t i = 0;
    while (i < v.size()) {
        size_t same = 1;
        while (i + same < v.size() && v[i + same] == v[i])
            ++same;
        if (same >= 2) {
            runs.push_back({true, same});
            i += same;
            continue;
        }
        size_t n = 1;
        // A difference run stops before a value that equals its successor, leaving that pair to
        // start a repeat run. The column 5 5 5 7 8 9 9 becomes a repeat of 3, a difference run of
        // 2 and a repeat of 2.
        while (i + n < v.size() && !(i + n + 1 < v.size() && v[i + n + 1] == v[i + n]))
            ++n;
        runs.push_back({false, n});
        i += n;
    }
    return runs;
}
} // namespace

std::vector<uint8_t> WritePackedInt(int32_t value)
{
    const uint32_t sign = value < 0 ? 1 : 0;
    // Negative values map to -value - 1, so -1 has magnitude 0 and zero has a single form. The
    // 64-bit type keeps the negation of the lowest int32 from overflowing.
    const int64_t m = value < 0 ? -int64_t(value) - 1 : int64_t(value);
    // The first byte tells the length: up to 0xBF one byte, 0xC0-0xEF two, 0xF0-0xFB three,
    // 0xFC-0xFE four, 0xFF five. Each form starts counting where the shorter one ends, so 95 is
    // the byte 0xBE and 96 is 0xC0 0x00.
    if (m < 96)
        return {uint8_t((m << 1) | sign)};
    if (m - 96 < 6144) {
        const uint32_t x = uint32_t(m - 96);
        return {uint8_t(0xC0 | (x >> 7)), uint8_t(((x & 0x7F) << 1) | sign)};
    }
    if (m - 6240 < 393216) {
        const uint32_t v = (uint32_t(m - 6240) << 1) | sign;
        return {uint8_t(0xF0 | (v >> 16)), uint8_t(v >> 8), uint8_t(v)};
    }
    if (m - 399456 < 0x1800000) {
        const uint32_t v = (uint32_t(m - 399456) << 1) | sign;
        return {uint8_t(0xFC | (v >> 24)), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    }
    // The longest form stores the value itself in two's complement, without the sign split.
    const uint32_t u = uint32_t(value);
    return {0xFF, uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
}

std::vector<uint8_t> WriteSeekTable(const SeekTableSpec& spec)
{
    // Works on a copy so that the end entry can be appended; an empty input still yields that one
    // entry.
    std::vector<SeekEntry> entries = spec.entries;
    entries.push_back({0, 0, -1, 0});
    std::vector<uint8_t> out;
    out.push_back(spec.type);
    out.push_back(uint8_t((spec.encoding << 4) | (spec.stateKind & 0x0F)));
    out.push_back(uint8_t(spec.preRoll >> 8));
    out.push_back(uint8_t(spec.preRoll));
    Be32(out, 0);
    Be32(out, 0);
    if (spec.type == 1)
        Append(out, spec.embeddedHeader);
    const size_t listAt = spec.type == 0 ? 8 : out.size();
    // With a 20-byte embedded header the list starts at 12 + 20 = 32.
    if (spec.type == 1)
        PutBe32(out, 4, uint32_t(listAt));

    if (spec.encoding == 0) {
        if (spec.type == 0)
            out.resize(8); // the list replaces the second word
        for (const SeekEntry& e : entries) {
            Be32(out, uint32_t(e.bytes));
            Be32(out, uint32_t(e.stateBytes));
            Be32(out, uint32_t(e.samples));
            Be32(out, uint32_t(e.independent));
        }
    } else {
        if (spec.type == 0)
            out.resize(8);
        std::vector<int32_t> columns[4];
        for (const SeekEntry& e : entries) {
            columns[0].push_back(e.bytes);
            columns[1].push_back(e.stateBytes);
            columns[2].push_back(e.samples);
            columns[3].push_back(e.independent);
        }
        std::vector<Run> runs[4];
        size_t runIndex[4] = {}, runLeft[4] = {};
        int32_t last[4] = {};
        for (int c = 0; c < 4; ++c)
            runs[c] = Runs(columns[c]);
        for (size_t i = 0; i < entries.size(); ++i) {
            for (int c = 0; c < 4; ++c) {
                const int32_t v = columns[c][i];
                // A column writes a run head only on the row where its previous run is used up, so
                // the bytes of the four columns mix in the order a row-by-row reader needs them.
                if (runLeft[c] == 0) {
                    const Run& r = runs[c][runIndex[c]++];
                    runLeft[c] = r.count;
                    // The sign carries the kind of run: a repeat of 3 writes 2, a difference run
                    // of 3 writes -2, a single value writes 0. A column of 10 10 12 therefore
                    // writes 1 and 10, nothing for the second row, then 0 and 2.
                    const int64_t header = r.repeat ? int64_t(r.count) - 1 : 1 - int64_t(r.count);
                    Append(out, WritePackedInt(int32_t(header)));
                    // Subtracting as unsigned lets the difference wrap instead of overflowing; the
                    // first one is taken against 0.
                    Append(out, WritePackedInt(int32_t(uint32_t(v) - uint32_t(last[c]))));
                    runs[c][runIndex[c] - 1].count = r.repeat ? 1 : 0; // repeat: no more reads
                    runs[c][runIndex[c] - 1].repeat = r.repeat;
                } else if (!runs[c][runIndex[c] - 1].repeat) {
                    Append(out, WritePackedInt(int32_t(uint32_t(v) - uint32_t(last[c]))));
                }
                --runLeft[c];
                last[c] = v;
            }
        }
    }
    if (!spec.stateData.empty()) {
        const size_t stateAt = out.size();
        Append(out, spec.stateData);
        // The state offset goes into the second word for type 0 and the third for type 1. Without
        // state data that word is not patched.
        PutBe32(out, spec.type == 0 ? 4 : 8, uint32_t(stateAt));
    }
    return out;
}

} // namespace nrtools
