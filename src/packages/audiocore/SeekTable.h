#pragma once
// Seek tables: a small big-endian file beside a sample listing its data blocks (byte size, size of
// the block's decoder-state record, sample count, independent flag), so a play can start at a
// sample position: the block that holds the seek point moved back by the pre-roll (or a later
// independent block), its byte offset in the data, and the frames to drop from its start.
// Entries are fixed (four signed 32-bit numbers) or packed (four columns of run-coded differences
// read through one byte cursor). Every read is checked against the table's size; a table that
// does not hold together is "not found" and the player plays from the start.
#include <cstddef>
#include <cstdint>

namespace zt::audio::core {

struct SeekResult {
    const uint8_t* decoderState; // null when none
    uint32_t decoderStateBytes;  // the record's size in the table
    int32_t packetPosition;      // sample frame at which the chosen block starts
    int32_t seekSkip;            // frames to drop from the block's start
    int32_t preRollUsed;
    uint32_t byteOffset;         // of the block in the sample's data
    uint8_t decoderStateKind;
    uint8_t independent;
    const uint8_t* embeddedHeader; // type 1 only
};

namespace SeekTable {
// Reads one packed integer at `*cursor` (not past `end`), advancing the cursor. False when it
// does not fit.
bool ReadPackedInt(const uint8_t** cursor, const uint8_t* end, int32_t* value);
// The copy of the sample header at offset 12 of a type-1 table, else null; `bytes` receives what
// of the table lies from there on.
const uint8_t* EmbeddedHeader(const uint8_t* table, size_t tableBytes, size_t* bytes = nullptr);
// Finds the block to start a play at sample frame s (> 0). False (result all zero) when the
// entries end first or the table is not one this reader knows or does not hold together; a
// chosen decoder-state record lies inside the table.
bool Lookup(const uint8_t* table, size_t tableBytes, int32_t s, SeekResult* result);
} // namespace SeekTable

} // namespace zt::audio::core
