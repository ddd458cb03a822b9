#pragma once
// Reader of the save-message text tables (".loc"): a table loaded whole into memory, with
// texts of 16-bit characters. Layout (32-bit little-endian numbers, offsets from the table's
// start unless stated):
//    0 not read            4 offset of the id index     8 flags (bit 0: ids go through the index)
//   12 language count     16 one offset per language of its string table
// Id index: entry count at +8, entries {u16 id, u16 string number} sorted by id from +16.
// String table: string count at +12, then from +16 one offset per string, relative to the
// string table's start.
// Every offset and count is checked against the table's size, and a text must end (a zero
// character) inside the table: a damaged table gives null texts, never a read outside it.
#include <cstddef>
#include <cstdint>

namespace Ostmc {

class LocTable {
public:
    LocTable() = default;
    LocTable(const void* data, size_t size) { Init(data, size); }

    // Takes the table (not copied: it must outlive this reader). False when the fixed header
    // does not fit or the table is not 2-byte aligned; the reader then answers null.
    bool Init(const void* data, size_t size);
    bool IsValid() const { return mData != nullptr; }

    // The text for id (only its low 16 bits count when the table has an id index), or null.
    const char16_t* Get(uint32_t id) const;

    // The language whose strings Get returns (0 after Init). False for a language the table
    // does not carry.
    bool SetLanguage(int language);
    int Language() const { return mLanguage; }
    uint32_t LanguageCount() const;

private:
    bool Read32(size_t offset, uint32_t* value) const;
    const uint8_t* mData = nullptr;
    size_t mSize = 0;
    int mLanguage = 0;
};

} // namespace Ostmc
