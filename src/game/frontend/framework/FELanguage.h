#pragma once
// Languages: the 16-entry table of the languages the game knows (id, code, name), the current
// language, a loaded language table (the texts of one language pack) and the text conversions
// between the movies' UTF-8, the game's 16-bit texts and the current language's 8-bit form.
//
// A language pack ("LANGUAGES\<NAME>_<PART>.BIN") is little-endian:
//   header (24 bytes): magic "NRLP", version (u32, 1), language id (u32), string count (u32),
//     pool size (u32), encoding (u32: 0 UTF-8, 1 Latin-1 narrow form)
//   count entries of 8 bytes {key (u32), offset into the pool (u32)}, keys strictly ascending
//   the string pool: zero-terminated texts; every offset lies inside it and its text ends there.
#include <cstddef>
#include <cstdint>
#include <vector>

// One row of the language table.
struct FELanguageRecord {
    int32_t id;
    uint32_t flags;     // bit 0: the language is spoken in the Americas
    const char* name;   // "ENGLISH", ...
    const char* code;   // "en", ...
};

namespace FELanguageTable {
inline constexpr int kCount = 16;
// The record of a language id, or null when the table has none.
const FELanguageRecord* Find(int32_t id);
// The record at row `index` (0..15), or null.
const FELanguageRecord* At(int index);
} // namespace FELanguageTable

// Language ids.
enum FELanguageId : int32_t {
    FE_LANGUAGE_ENGLISH = 0,
    FE_LANGUAGE_FRENCH = 1,
    FE_LANGUAGE_GERMAN = 2,
    FE_LANGUAGE_ITALIAN = 3,
    FE_LANGUAGE_SPANISH = 4,
    FE_LANGUAGE_DUTCH = 5,
    FE_LANGUAGE_SWEDISH = 6,
    FE_LANGUAGE_DANISH = 7,
    FE_LANGUAGE_HUNGARIAN = 8,
    FE_LANGUAGE_CZECH = 9,
    FE_LANGUAGE_MEXICAN = 10,
    FE_LANGUAGE_JAPANESE = 14,
    FE_LANGUAGE_RUSSIAN = 15,
    FE_LANGUAGE_POLISH = 17,
    FE_LANGUAGE_FINNISH = 18,
    FE_LANGUAGE_NORWEGIAN = 19,
};

// The current language id (ENGLISH until set).
int32_t FEGetCurrentLanguage();
// Sets the current language; a change tells the sound system (QvXSound::OnLanguageChanged).
// Unknown ids are refused (false).
bool FESetCurrentLanguage(int32_t id);
// The language's code from the language tables, "UNKNOWN" while no table is loaded or for an
// unknown id.
const char* FEGetLanguageCode(int32_t id);

// The texts of one language pack, decoded and checked.
class FELanguageTableData {
public:
    static constexpr uint32_t kMagic = 0x504C524Eu; // "NRLP"
    static constexpr uint32_t kVersion = 1;
    static constexpr size_t kHeaderSize = 24;
    static constexpr size_t kEntrySize = 8;

    enum class LoadResult { Ok, TooSmall, BadMagic, BadVersion, BadCount, BadOffset, UnsortedKeys, BadEncoding };

    // Takes a copy of the pack's bytes; on any fault the table stays empty.
    LoadResult Load(const void* data, size_t size);
    // The text of `key` or null.
    const char* Find(uint32_t key) const;
    int32_t LanguageId() const { return mLanguage; }
    uint32_t Encoding() const { return mEncoding; }
    size_t Count() const { return mKeys.size(); }
    void Clear();

private:
    std::vector<uint32_t> mKeys;
    std::vector<uint32_t> mOffsets;
    std::vector<char> mPool;
    int32_t mLanguage = -1;
    uint32_t mEncoding = 0;
};

namespace FELanguage {
// True while the language system and the current language's converter exist (a language pack is
// loaded).
bool HasConverter();
// Writes the 16-bit `text` into `buffer` in the current language's 8-bit form (Latin-1: code
// points above 255 become '?'); sized and terminated. Returns the characters written, or -1 when
// no converter exists (nothing written).
int ConvertText(char* buffer, size_t capacity, const uint16_t* text);
} // namespace FELanguage

// The narrow form the conversions use while a converter exists: 0 UTF-8, 1 Latin-1 (the loaded
// packs' encoding; the language manager sets it).
void FESetNarrowEncoding(uint32_t encoding);

// Conversions: every one writes at most capacity - 1 units and a terminating zero (nothing when the
// capacity is 0) and returns the units written before the zero. A UTF-8 sequence is never cut.
// Narrow text widens through the current language's converter while it exists, else byte by byte.
size_t FEConvertToWide(uint16_t* out, size_t capacityChars, const char* narrow);
// 16-bit text into the current language's narrow form ('?' for what it cannot show).
size_t FEConvertWideToNarrow(char* out, size_t size, const uint16_t* wide);
// 16-bit text (UTF-16, surrogate pairs joined) into UTF-8.
size_t FEConvertWideToUTF8(char* out, size_t size, const uint16_t* wide);
// Narrow text in the current language's form into UTF-8.
size_t FEConvertToUTF8(char* out, size_t size, const char* narrow);
