/*
 * Finds the data block at which decoding must start so that a play begins at a given sample frame.
 * Lookup walks the entries from the first one, summing frames, data bytes and state bytes, and
 * keeps the latest entry that qualifies until the walk passes the wanted frame. EntryReader hides
 * which of the two entry layouts is in use. Nothing is remembered between calls.
 */
#include "packages/audiocore/SeekTable.h"

#include "packages/audiocore/decoders/SampleHeader.h"

#include <algorithm>
#include <cstdint>

namespace zt::audio::core {

// The first byte gives the length, and each longer form starts where the shorter one ends: one
// byte holds magnitudes 0 to 95, two bytes 96 to 6239, three bytes 6240 to 399455. The bytes C1 03
// give ((1 << 7) | 1) + 96 = 225 with the sign bit set, so the value is -226.
bool SeekTable::ReadPackedInt(const uint8_t** cursor, const uint8_t* end, int32_t* value)
{
    const uint8_t* p = *cursor;
    if (p >= end)
        return false;
    const uint8_t b0 = p[0];
    size_t length;
    if (b0 < 0xC0)
        length = 1;
    else if (b0 < 0xF0)
        length = 2;
    else if (b0 < 0xFC)
        length = 3;
    else if (b0 < 0xFF)
        length = 4;
    else
        length = 5;
    // Checked before any further byte is read; on failure the cursor stays where it was.
    if (size_t(end - p) < length)
        return false;
    int64_t m;
    // The sign is the lowest bit of the last byte. A set bit means -m - 1, so zero has a single
    // short form: 00 is 0 and 01 is -1.
    uint8_t sign;
    switch (length) {
    case 1:
        m = b0 >> 1;
        sign = b0 & 1;
        break;
    case 2:
        m = ((int64_t(b0 & 0x3F) << 7) | (p[1] >> 1)) + 96;
        sign = p[1] & 1;
        break;
    case 3:
        m = ((((int64_t(b0 & 0x0F)) << 16) | (int64_t(p[1]) << 8) | p[2]) >> 1) + 6240;
        sign = p[2] & 1;
        break;
    case 4:
        m = ((((int64_t(b0 & 0x03)) << 24) | (int64_t(p[1]) << 16) | (int64_t(p[2]) << 8) | p[3]) >> 1) + 399456;
        sign = p[3] & 1;
        break;
    // The five-byte form carries a plain 32-bit number, with neither offset nor sign bit.
    default:
        *value = int32_t(ReadBe32(p + 1));
        *cursor = p + 5;
        return true;
    }
    *value = int32_t(sign ? -m - 1 : m);
    *cursor = p + length;
    return true;
}

const uint8_t* SeekTable::EmbeddedHeader(const uint8_t* table, size_t tableBytes, size_t* bytes)
{
    // At least 8 bytes must follow the 12-byte head, so 20 bytes is the smallest table accepted.
    if (!table || tableBytes < 12 + 8 || table[0] != 1)
        return nullptr;
    if (bytes)
        *bytes = tableBytes - 12;
    return table + 12;
}

namespace {

// Run state of one packed column. The value outlives its run, because the next run's first number
// is a difference from it.
struct Column {
    int64_t value = 0;
    int64_t remaining = 0;
    bool repeat = false;
};

class EntryReader {
public:
    EntryReader(const uint8_t* table, size_t bytes, uint32_t listOffset, uint8_t encoding)
        : m_cursor(table + listOffset), m_end(table + bytes), m_encoding(encoding)
    {
    }
    // False when the entry does not fit in the table.
    bool Next(int64_t values[4])
    {
        if (m_encoding == 0) {
            if (size_t(m_end - m_cursor) < 16)
                return false;
            for (int i = 0; i < 4; ++i)
                values[i] = int32_t(ReadBe32(m_cursor + 4 * i));
            m_cursor += 16;
            return true;
        }
        // The four columns draw on one cursor, so they must be read in this order for each entry.
        // A failure part way leaves the earlier columns advanced; the reader cannot be used after
        // it.
        for (int i = 0; i < 4; ++i)
            if (!NextPacked(m_columns[i], &values[i]))
                return false;
        return true;
    }

    // How many entries after the last one read are known to repeat it: every column inside a
    // repeat run (packed entries only), the shortest of their remaining runs; 0 otherwise.
    int64_t Repeats() const
    {
        if (m_encoding != 1)
            return 0;
        int64_t count = INT64_MAX;
        for (const Column& c : m_columns) {
            if (!c.repeat || c.remaining == 0)
                return 0;
            count = std::min(count, c.remaining);
        }
        return count;
    }
    // Passes over `count` repeated entries (at most Repeats()).
    void SkipRepeats(int64_t count)
    {
        // Repeated entries take no bytes and keep their values, so neither the cursor nor the
        // values move.
        for (Column& c : m_columns)
            c.remaining -= count;
    }

private:
    bool NextPacked(Column& column, int64_t* value)
    {
        int32_t number = 0;
        if (column.remaining == 0) {
            if (!SeekTable::ReadPackedInt(&m_cursor, m_end, &number))
                return false;
            // A count of zero or more opens a run that repeats one value, a negative count a run
            // with a difference for each entry. A count of 4 means 5 equal entries; -3 means 4
            // entries, each with its own difference.
            column.repeat = number >= 0;
            column.remaining = number >= 0 ? int64_t(number) + 1 : 1 - int64_t(number);
            if (!SeekTable::ReadPackedInt(&m_cursor, m_end, &number))
                return false;
            // Added as unsigned numbers so that an overflowing sum wraps instead of being
            // undefined.
            column.value = int32_t(uint32_t(column.value) + uint32_t(number));
        } else if (!column.repeat) {
            if (!SeekTable::ReadPackedInt(&m_cursor, m_end, &number))
                return false;
            column.value = int32_t(uint32_t(column.value) + uint32_t(number));
        }
        --column.remaining;
        *value = column.value;
        return true;
    }

    const uint8_t* m_cursor;
    const uint8_t* m_end;
    uint8_t m_encoding;
    Column m_columns[4];
};

} // namespace

bool SeekTable::Lookup(const uint8_t* table, size_t tableBytes, int32_t s, SeekResult* result)
{
    *result = SeekResult{};
    if (!table || tableBytes < 12 || table[0] > 1 || s <= 0)
        return false;
    const uint8_t encoding = table[1] >> 4;
    const uint8_t kind = table[1] & 0x0F;
    const int32_t preRoll = ReadBe16(table + 2);
    const uint32_t stateOffset = ReadBe32(table + (table[0] == 0 ? 4 : 8));
    const uint32_t listOffset = table[0] == 0 ? 8 : ReadBe32(table + 4);
    // An offset equal to the table's size passes here; the first read at the end then fails in the
    // reader.
    if (encoding > 1 || listOffset > tableBytes || stateOffset > tableBytes)
        return false;
    const uint8_t* stateBase = stateOffset ? table + stateOffset : nullptr;
    // Near the start the pre-roll would reach below frame 0: s = 1000 with a pre-roll of 1105
    // gives t = 0.
    const int64_t t = std::max<int64_t>(int64_t(s) - preRoll, 0);

    EntryReader reader(table, tableBytes, listOffset, encoding);
    SeekResult choice{};
    int64_t pos = 0;
    int64_t byteOffset = 0;
    int64_t stateAt = 0;
    int64_t values[4];
    while (reader.Next(values)) {
        const int64_t a = values[0], sz = values[1], n = values[2], f = values[3];
        if (n < 0)
            return false;
        if (a < 0 || sz < 0)
            return false;
        // A later match replaces an earlier one, so an independent block between t and s wins over
        // the block holding t.
        if ((pos <= t && t < pos + n) || f == 1) {
            choice = SeekResult{};
            if (sz != 0) {
                // The block's decoder-state record must lie in the table.
                if (!stateBase || stateAt + sz > int64_t(tableBytes - stateOffset))
                    return false;
                choice.decoderState = stateBase + stateAt;
                choice.decoderStateBytes = uint32_t(sz);
            }
            // With blocks of 1024 frames, s = 3000 and a pre-roll of 500, t is 2500 and the block
            // at 2048 is chosen: e = min(952, 500) = 500 and seekSkip = 3000 - 500 - 2048 = 452.
            const int64_t e = std::min<int64_t>(int64_t(s) - pos, preRoll);
            choice.packetPosition = int32_t(pos);
            choice.preRollUsed = int32_t(e);
            choice.seekSkip = int32_t(int64_t(s) - e - pos);
            choice.byteOffset = uint32_t(byteOffset);
            choice.decoderStateKind = kind;
            choice.independent = f == 1;
        }
        pos += n;
        // Strictly below: when s equals pos it is the first frame of the next entry, which must be
        // looked at too.
        if (s < pos) {
            choice.embeddedHeader = EmbeddedHeader(table, tableBytes);
            *result = choice;
            return true;
        }
        stateAt += sz;
        byteOffset += a;
        // These limits keep the narrowing casts above exact and leave room for the sums of the
        // next round.
        if (pos > INT32_MAX || byteOffset > UINT32_MAX || stateAt > INT64_MAX / 4)
            return false;
        // A repeat run of a few bytes may stand for up to 2^31 equal entries: the ones that can
        // neither hold t nor reach s are passed in one step, so a lookup costs what the table
        // holds, not what it counts. The last entry of the run is read as usual; it repeats any
        // choice (an independent block) that the passed entries would have made.
        if (const int64_t repeats = reader.Repeats(); repeats > 1) {
            // With n = 1024, pos = 1024 and t = 5000, a long enough run lets (5000 - 1024) / 1024
            // = 3 entries pass. That brings pos to 4096, and the next entry read holds t. Entries
            // of zero frames cannot hold t, so only the run's length limits them.
            int64_t skip = repeats - 1;
            if (n > 0)
                skip = std::min(skip, t >= pos ? (t - pos) / n : 0);
            reader.SkipRepeats(skip);
            pos += skip * n;
            stateAt += skip * sz;
            byteOffset += skip * a;
            if (pos > INT32_MAX || byteOffset > UINT32_MAX || stateAt > INT64_MAX / 4)
                return false;
        }
    }
    return false;
}

} // namespace zt::audio::core
