/*
 * Holds the language records and the current language, checks and stores a language pack, and
 * converts text between narrow, UTF-16 and UTF-8 forms. A pack is validated completely before its
 * contents are kept, which is what lets lookups return plain pointers into its string pool. The
 * conversions share two pieces of state: whether the localizer has a table loaded and which narrow
 * encoding was set. Without a table, narrow input is widened byte by byte, whatever the encoding
 * says.
 */
#include "game/frontend/framework/FELanguage.h"

#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FESoundHooks.h"
#include "game/frontend/framework/FETableImage.h"

#include <cstring>

namespace {

constexpr FELanguageRecord kLanguages[FELanguageTable::kCount] = {
    {FE_LANGUAGE_ENGLISH, 1, "ENGLISH", "en"},     {FE_LANGUAGE_FRENCH, 0, "FRENCH", "fr"},
    {FE_LANGUAGE_GERMAN, 0, "GERMAN", "de"},       {FE_LANGUAGE_ITALIAN, 0, "ITALIAN", "it"},
    {FE_LANGUAGE_SPANISH, 0, "SPANISH", "es"},     {FE_LANGUAGE_DUTCH, 0, "DUTCH", "nl"},
    {FE_LANGUAGE_SWEDISH, 0, "SWEDISH", "sv"},     {FE_LANGUAGE_DANISH, 0, "DANISH", "da"},
    {FE_LANGUAGE_HUNGARIAN, 0, "HUNGARIAN", "hu"}, {FE_LANGUAGE_CZECH, 0, "CZECH", "cs"},
    {FE_LANGUAGE_MEXICAN, 1, "MEXICAN", "mx"},     {FE_LANGUAGE_JAPANESE, 0, "JAPANESE", "ja"},
    {FE_LANGUAGE_RUSSIAN, 0, "RUSSIAN", "ru"},     {FE_LANGUAGE_POLISH, 0, "POLISH", "pl"},
    {FE_LANGUAGE_FINNISH, 0, "FINNISH", "fi"},     {FE_LANGUAGE_NORWEGIAN, 0, "NORWEGIAN", "no"},
};

int32_t gCurrentLanguage = FE_LANGUAGE_ENGLISH;

using FETableImage::ReadU32;

// The narrow form of the current language: UTF-8 (0) or Latin-1 (1), from the first loaded table.
uint32_t gNarrowEncoding = 1;

// Appends one code point as UTF-8 when it fits in `room` bytes; returns the bytes written (0 when
// it does not fit).
size_t PutUtf8(char* out, size_t room, uint32_t cp)
{
    // The sequence is built aside and copied only when whole, so a refused code point leaves `out`
    // untouched. U+00E9 takes the two-byte branch: 0xE9 >> 6 is 3, giving C3, and the low six bits
    // 0x29 give A9.
    uint8_t b[4];
    size_t n;
    if (cp < 0x80) {
        b[0] = uint8_t(cp);
        n = 1;
    } else if (cp < 0x800) {
        b[0] = uint8_t(0xC0 | (cp >> 6));
        b[1] = uint8_t(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        b[0] = uint8_t(0xE0 | (cp >> 12));
        b[1] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
        b[2] = uint8_t(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        b[0] = uint8_t(0xF0 | (cp >> 18));
        b[1] = uint8_t(0x80 | ((cp >> 12) & 0x3F));
        b[2] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
        b[3] = uint8_t(0x80 | (cp & 0x3F));
        n = 4;
    }
    if (n > room)
        return 0;
    std::memcpy(out, b, n);
    return n;
}

// Decodes one UTF-8 code point at `s`, advancing it; a malformed byte gives U+FFFD and one byte.
uint32_t NextUtf8(const char*& s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    uint32_t c = p[0];
    int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (c >= 0x80 && extra == 0) {
        ++s;
        return 0xFFFD;
    }
    uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    for (int i = 1; i <= extra; ++i) {
        // A terminating zero fails this test too, so a sequence cut short by the end of the text
        // is never read past it. Only the lead byte is skipped; the byte that failed is decoded
        // afresh by the next call.
        if ((p[i] & 0xC0) != 0x80) {
            ++s;
            return 0xFFFD;
        }
        cp = cp << 6 | (p[i] & 0x3F);
    }
    s += 1 + extra;
    return cp;
}

// Decodes one UTF-16 code point, joining surrogate pairs; a lone surrogate gives U+FFFD.
uint32_t NextUtf16(const uint16_t*& w)
{
    uint32_t u = *w++;
    if (u >= 0xD800 && u < 0xDC00) {
        // Looking ahead is possible because the text is zero-terminated: at worst this reads the
        // zero. A unit that does not complete the pair is left for the next call. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (*w >= 0xDC00 && *w < 0xE000)
            return 0x10000 + ((u - 0xD800) << 10) + (*w++ - 0xDC00);
        return 0xFFFD;
    }
    if (u >= 0xDC00 && u < 0xE000)
        return 0xFFFD;
    return u;
}

} // namespace

namespace FELanguageTable {

const FELanguageRecord* Find(int32_t id)
{
    // Ids have gaps, so they cannot serve as row numbers: id 14 sits in row 11.
    for (const FELanguageRecord& r : kLanguages)
        if (r.id == id)
            return &r;
    return nullptr;
}

const FELanguageRecord* At(int index) { return index >= 0 && index < kCount ? &kLanguages[index] : nullptr; }

} // namespace FELanguageTable

int32_t FEGetCurrentLanguage() { return gCurrentLanguage; }

bool FESetCurrentLanguage(int32_t id)
{
    if (FELanguageTable::Find(id) == nullptr)
        return false;
    // Choosing the language already current succeeds without notifying the sound system. On a
    // change the new id is stored first, so code reached from the hook already reads it.
    if (id != gCurrentLanguage) {
        gCurrentLanguage = id;
        FESound::OnLanguageChanged(id);
    }
    return true;
}

const char* FEGetLanguageCode(int32_t id)
{
    const FELanguageRecord* r = FELanguageTable::Find(id);
    if (r == nullptr || FELocalizer::TableCount() == 0)
        return "UNKNOWN";
    return r->code;
}

// ---- language table data ----

FELanguageTableData::LoadResult FELanguageTableData::Load(const void* data, size_t size)
{
    // Emptying first means a failed load also drops the pack held before, and texts handed out
    // from it are no longer valid.
    Clear();
    const auto* p = static_cast<const uint8_t*>(data);
    if (const LoadResult head = FETableImage::CheckHead<LoadResult>(p, size, kHeaderSize, kMagic, kVersion);
        head != LoadResult::Ok)
        return head;
    const uint32_t language = ReadU32(p + 8);
    const uint32_t count = ReadU32(p + 12);
    const uint32_t poolSize = ReadU32(p + 16);
    const uint32_t encoding = ReadU32(p + 20);
    if (encoding > 1)
        return LoadResult::BadEncoding;
    const size_t entriesBytes = size_t(count) * kEntrySize;
    // The count is bounded by division, so an oversized count is refused even where the
    // multiplication above would wrap. The pool must then fill the rest exactly: 2 entries and a
    // 10-byte pool need 24 + 16 + 10 = 50 bytes.
    if (count > (size - kHeaderSize) / kEntrySize || size - kHeaderSize - entriesBytes != poolSize)
        return LoadResult::BadCount;
    const uint8_t* entries = p + kHeaderSize;
    const char* pool = reinterpret_cast<const char*>(entries + entriesBytes);
    // Filled locally and moved into the members only after the last check, so a fault midway
    // leaves the table empty.
    std::vector<uint32_t> keys(count), offsets(count);
    for (uint32_t i = 0; i < count; ++i) {
        keys[i] = ReadU32(entries + size_t(i) * kEntrySize);
        offsets[i] = ReadU32(entries + size_t(i) * kEntrySize + 4);
        // Strict order rules out duplicate keys and is what the binary search in Find relies on.
        if (i > 0 && keys[i] <= keys[i - 1])
            return LoadResult::UnsortedKeys;
        if (offsets[i] >= poolSize || std::memchr(pool + offsets[i], 0, poolSize - offsets[i]) == nullptr)
            return LoadResult::BadOffset;
    }
    mKeys = std::move(keys);
    mOffsets = std::move(offsets);
    mPool.assign(pool, pool + poolSize);
    mLanguage = int32_t(language);
    mEncoding = encoding;
    return LoadResult::Ok;
}

const char* FELanguageTableData::Find(uint32_t key) const
{
    // Narrows to the first key not less than `key`; an empty table or a key above the last one
    // ends with lo at the size, hence the bounds check before the comparison. The returned text
    // lies in mPool and lasts only until the next Load or Clear.
    size_t lo = 0, hi = mKeys.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (mKeys[mid] < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < mKeys.size() && mKeys[lo] == key ? mPool.data() + mOffsets[lo] : nullptr;
}

void FELanguageTableData::Clear()
{
    mKeys.clear();
    mOffsets.clear();
    mPool.clear();
    mLanguage = -1;
    mEncoding = 0;
}

// ---- conversions ----

void FESetNarrowEncoding(uint32_t encoding) { gNarrowEncoding = encoding; }

namespace FELanguage {

bool HasConverter() { return FELocalizer::TableCount() > 0; }

int ConvertText(char* buffer, size_t capacity, const uint16_t* text)
{
    if (!HasConverter())
        return -1;
    if (buffer == nullptr || capacity == 0)
        return 0;
    size_t n = 0;
    // The bound keeps one byte free for the terminator, and a null text gives an empty string. A
    // surrogate pair is read as one code point, so it becomes a single '?'.
    for (const uint16_t* w = text; w != nullptr && *w != 0 && n + 1 < capacity;) {
        const uint32_t cp = NextUtf16(w);
        buffer[n++] = cp <= 0xFF ? char(cp) : '?';
    }
    buffer[n] = '\0';
    return int(n);
}

} // namespace FELanguage

size_t FEConvertToWide(uint16_t* out, size_t capacityChars, const char* narrow)
{
    if (out == nullptr || capacityChars == 0)
        return 0;
    size_t n = 0;
    const bool utf8 = FELanguage::HasConverter() && gNarrowEncoding == 0;
    for (const char* s = narrow; s != nullptr && *s != '\0' && n + 1 < capacityChars;) {
        uint32_t cp = utf8 ? NextUtf8(s) : static_cast<unsigned char>(*s++);
        if (cp >= 0x10000) {
            // A pair needs two units plus the terminator, so the text ends here rather than with
            // half a pair. With capacity 3 a pair fits at n = 0 but not at n = 1.
            if (n + 2 >= capacityChars)
                break;
            cp -= 0x10000;
            out[n++] = uint16_t(0xD800 + (cp >> 10));
            out[n++] = uint16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out[n++] = uint16_t(cp);
        }
    }
    out[n] = 0;
    return n;
}

size_t FEConvertWideToNarrow(char* out, size_t size, const uint16_t* wide)
{
    if (out == nullptr || size == 0)
        return 0;
    if (FELanguage::HasConverter() && gNarrowEncoding == 0)
        return FEConvertWideToUTF8(out, size, wide);
    size_t n = 0;
    for (const uint16_t* w = wide; w != nullptr && *w != 0 && n + 1 < size;) {
        const uint32_t cp = NextUtf16(w);
        out[n++] = cp <= 0xFF ? char(cp) : '?';
    }
    out[n] = '\0';
    return n;
}

size_t FEConvertWideToUTF8(char* out, size_t size, const uint16_t* wide)
{
    if (out == nullptr || size == 0)
        return 0;
    size_t n = 0;
    for (const uint16_t* w = wide; w != nullptr && *w != 0;) {
        // One byte is held back for the terminator, and since no write exceeds the room given, the
        // subtraction cannot wrap. Every code point needs at least one byte, so 0 can only mean
        // that it did not fit.
        const size_t put = PutUtf8(out + n, size - 1 - n, NextUtf16(w));
        if (put == 0)
            break;
        n += put;
    }
    out[n] = '\0';
    return n;
}

size_t FEConvertToUTF8(char* out, size_t size, const char* narrow)
{
    if (out == nullptr || size == 0)
        return 0;
    // Output can outgrow the input: a Latin-1 byte from 0x80 up becomes two bytes, and a malformed
    // UTF-8 byte becomes the three bytes of U+FFFD.
    const bool utf8 = FELanguage::HasConverter() && gNarrowEncoding == 0;
    size_t n = 0;
    for (const char* s = narrow; s != nullptr && *s != '\0';) {
        const uint32_t cp = utf8 ? NextUtf8(s) : static_cast<unsigned char>(*s++);
        const size_t put = PutUtf8(out + n, size - 1 - n, cp);
        if (put == 0)
            break;
        n += put;
    }
    out[n] = '\0';
    return n;
}
