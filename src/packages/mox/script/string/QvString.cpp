/*
 * Implements a reference-counted, copy-on-write byte string with UTF-8 helpers. Handles share one
 * data block that carries the count, length, capacity, cached hash and text; copying a handle
 * raises the count, and code that changes text first goes through PrepareForWrite or builds a new
 * string and assigns it. Empty strings normally point at one common block that is neither counted
 * nor freed. Lengths and positions are in bytes except in the UTF8 functions, which count
 * characters. A request above kMaxLength is reported and refused instead of being cut short. The
 * cached hash ignores ASCII case, is 0 while unknown, and has to be reset whenever the text
 * changes.
 */
#include "packages/mox/script/string/QvString.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/zt/util/StringOps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Recognised by its address throughout the code, so no reference is counted on it and it must not
// be written to.
QvStringEmptyBlock gQvStringEmptyData = {{0x0101, 0, 0, 0}, {0}};

namespace {

// Equals the low 16 bits of HashText's start value 0x811C9DC5, which is what HashText gives for
// "". A zero-length string that still has its own buffer therefore hashes like the common empty
// block.
constexpr uint16_t kEmptyHash = 0x9DC5;

char FoldLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 0x20) : c; }
char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 0x20) : c; }

void ReportTooLong() { MOX_ASSERT(false, "uAllocateSize < 0xffff"); }

} // namespace

// ---- hash and diagnostics ----

uint16_t HashText(const char* text)
{
    uint32_t h = 0x811C9DC5u;
    for (const char* p = text; *p; ++p) {
        uint32_t v = uint32_t(int32_t(static_cast<signed char>(*p)));
        if (v >= 'A' && v <= 'Z')
            v += 0x20;
        h = (h ^ v) * 0x01000193u;
    }
    const uint16_t low = uint16_t(h & 0xFFFF);
    // 0 is reserved for "not computed", so a real result of 0 is replaced by a fixed other value.
    return low ? low : 0x4567;
}

// Output longer than 4095 characters is cut by vsnprintf, and the first argument is ignored.
void MoxDebugPrintf(int32_t, const char* format, ...)
{
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
    va_end(args);
    if (gMoxFuncs.pfnDebugPrint)
        gMoxFuncs.pfnDebugPrint("%s", buffer);
}

// ---- UTF-8 ----

bool UTF8_IsValid(int32_t codePoint) { return uint32_t(codePoint) < 0x110000u; }

namespace {

// Decodes the character at p; *size is the bytes it takes, never past the terminator.
int32_t Decode(const char* p, int32_t* size)
{
    // The lead byte gives the number of bytes that follow and the first payload bits; each
    // following byte adds six more. For E2 82 AC the value goes 0x02, 0x82, 0x20AC, with size 3.
    const uint8_t c0 = uint8_t(p[0]);
    MOX_ASSERT(c0 != 0xFE && c0 != 0xFF, "(cChar0 != 0xFE) && (cChar0 != 0xFF)");
    if (c0 < 0x80) {
        *size = 1;
        return c0;
    }
    MOX_ASSERT((c0 & 0xC0) == 0xC0, "(cChar0 & 0xC0) == 0xC0");
    int32_t follow;
    int32_t value;
    int32_t minimum;
    if ((c0 & 0xE0) == 0xC0) {
        follow = 1;
        value = c0 & 0x1F;
        // The smallest code point that needs this many bytes; a lower result means an overlong
        // encoding and is asserted below.
        minimum = 0x80;
    } else if ((c0 & 0xF0) == 0xE0) {
        follow = 2;
        value = c0 & 0x0F;
        minimum = 0x800;
    } else {
        MOX_ASSERT((c0 & 0xF8) == 0xF0, "(cChar0 & 0xf8) == 0xf0");
        follow = 3;
        value = c0 & 0x07;
        minimum = 0x10000;
    }
    static const char* const kContinuation[3] = {"(cChar1 & 0xC0) == 0x80", "(cChar2 & 0xC0) == 0x80",
                                                 "(cChar3 & 0xC0) == 0x80"};
    int32_t i = 1;
    for (; i <= follow; ++i) {
        const uint8_t c = uint8_t(p[i]);
        MOX_ASSERT((c & 0xC0) == 0x80, kContinuation[i - 1]);
        if (c == 0) // cut by the terminator: stop in front of it
            break;
        value = (value << 6) | (c & 0x3F);
    }
    if (i <= follow) {
        // The missing bytes count as zero payload bits. E2 82 followed by the terminator stops at
        // i = 2 with value 0x82, which is shifted by 6 to 0x2080, and the size is 2, so the next
        // read lands on the terminator.
        value <<= 6 * (follow - i + 1);
        *size = i;
        return value;
    }
    *size = follow + 1;
    if (minimum == 0x80)
        MOX_ASSERT(value >= 0x80, "unicode >= 0x80");
    else if (minimum == 0x800)
        MOX_ASSERT(value >= 0x800, "unicode >= 0x800");
    else {
        MOX_ASSERT(value >= 0x10000, "unicode >= 0x10000");
        MOX_ASSERT(value <= 0x10FFFF, "unicode <= 0x10FFFF");
    }
    MOX_ASSERT(UTF8_IsValid(value), "UTF8_IsValid(unicode)");
    return value;
}

// Writes one to four bytes and returns how many, without a terminator; the caller provides the
// room. 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
int32_t Encode(char* out, int32_t cp)
{
    const uint32_t c = uint32_t(cp);
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | ((c >> 18) & 0x07));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

} // namespace

int32_t UTF8_GetCharacter(const char* p)
{
    int32_t size;
    return Decode(p, &size);
}

// At the terminator this yields code point 0 and a pointer one past it, because 0 decodes as a
// one-byte character. A loop has to stop on 0 before it steps again.
const char* UTF8_GetNextCharacter(const char* p, int32_t* codePoint)
{
    int32_t size;
    const int32_t cp = Decode(p, &size);
    if (codePoint)
        *codePoint = cp;
    return p + size;
}

int32_t UTF8_GetCharacterSize(const char* p)
{
    int32_t size;
    Decode(p, &size);
    return size;
}

int32_t UTF8_GetCharacterSize(int32_t codePoint)
{
    MOX_ASSERT(UTF8_IsValid(codePoint), "UTF8_IsValid(iCharacter)");
    const uint32_t c = uint32_t(codePoint);
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Null means the text ended before n characters were passed. Landing exactly on the terminator
// still counts: with "ab", n = 2 gives a pointer to the terminator and n = 3 gives null.
const char* UTF8_Skip(const char* p, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t c = uint8_t(*p);
        if (c == 0)
            return nullptr;
        p += c < 0x80 ? 1 : UTF8_GetCharacterSize(p); // a one-byte character needs no decoding
    }
    return p;
}

// Counts characters, not bytes: C3 A9 21 has three bytes and gives 2.
int32_t UTF8_GetLength(const char* p)
{
    int32_t n = 0;
    for (uint8_t c; (c = uint8_t(*p)) != 0; ++n)
        p += c < 0x80 ? 1 : UTF8_GetCharacterSize(p);
    return n;
}

// Replaces a character in place, which works just for encodings of equal size, since the bytes
// behind it do not move. It sees a bare pointer, so a hash cached for the text elsewhere is not
// reset.
void UTF8_SetCharacter(char* p, int32_t codePoint)
{
    MOX_ASSERT(codePoint != 0, "iCharacter != 0");
    MOX_ASSERT(UTF8_GetCharacter(p) != 0, "UTF8_GetCharacter(pBuffer) != 0");
    MOX_ASSERT(UTF8_IsValid(codePoint), "UTF8_IsValid(iCharacter)");
    const bool sameSize = UTF8_GetCharacterSize(p) == UTF8_GetCharacterSize(codePoint);
    MOX_ASSERT(sameSize, "UTF8_GetCharacterSize(pBuffer) == UTF8_GetCharacterSize(iCharacter)");
    if (codePoint == 0 || *p == 0 || !sameSize || !UTF8_IsValid(codePoint))
        return; // never writes a terminator or past the character it replaces
    Encode(p, codePoint);
}

// ---- representations ----


StringDataC* QvString::AllocData(uint32_t request)
{
    MOX_ASSERT(request > 0, "uSize > 0");
    if (request == 0)
        return nullptr;
    if (request > kMaxLength) {
        ReportTooLong();
        return nullptr;
    }
    // Room for an 8-byte header, the text and its terminator, rounded up to a multiple of 4. A
    // request of 5 gives 17 & ~3 = 16 bytes.
    const uint32_t bytes = (request + 12) & ~3u;
    if (!gpMoxGeneralPool) {
        MOX_ASSERT(false, "gpMoxGeneralPool != NULL");
        return nullptr;
    }
    StringDataC* data = static_cast<StringDataC*>(gpMoxGeneralPool->Alloc(bytes));
    if (!data)
        return nullptr;
    data->m_uRefCount = 1;
    data->m_uSize = 0;
    // The rounding slack becomes usable capacity: 16 bytes hold 16 - 9 = 7 characters. ReleaseData
    // adds the same 9 again to tell the pool the block's size.
    data->m_uMaxSize = uint16_t(bytes - 9);
    data->m_uHash = 0;
    data->Text()[0] = 0;
    return data;
}

void QvString::AddRefData(StringDataC* data)
{
    if (data != EmptyData())
        ++data->m_uRefCount;
}

// Null and the common empty block are accepted and ignored. Static data has its count lowered too,
// but is not given back to the pool.
void QvString::ReleaseData(StringDataC* data)
{
    if (!data || data == EmptyData())
        return;
    if (data->m_uRefCount < 1) {
        MOX_ASSERT(false, "pData->m_uRefCount >= 1");
        return;
    }
    if (--data->m_uRefCount == 0 && !data->IsStatic() && gpMoxGeneralPool)
        gpMoxGeneralPool->Free(data, uint32_t(data->m_uMaxSize) + 9);
}

// Overwrites m_pData without releasing what it held, so the caller has to save or release the old
// block itself. The count is 16 bits wide, and one more reference beyond 0xFFFF would wrap it to
// 0.
void QvString::ShareFrom(StringDataC* data)
{
    if (data == EmptyData() || data->m_uRefCount < 0xFFFF) {
        AddRefData(data);
        m_pData = data;
        return;
    }
    // 65,535 handles already share it: this one gets its own copy.
    StringDataC* copy = AllocData(data->m_uSize ? data->m_uSize : 1);
    if (!copy) {
        m_pData = EmptyData();
        return;
    }
    // The extra byte copies the terminator.
    std::memcpy(copy->Text(), data->Text(), size_t(data->m_uSize) + 1);
    copy->m_uSize = data->m_uSize;
    copy->m_uHash = data->m_uHash;
    m_pData = copy;
}

void QvString::SetBytes(const char* bytes, uint32_t n)
{
    if (n == 0) {
        Clear();
        return;
    }
    StringDataC* data = AllocData(n);
    if (!data)
        return; // refused: unchanged
    std::memcpy(data->Text(), bytes, n);
    data->Text()[n] = 0;
    data->m_uSize = uint16_t(n);
    // The old block is released after the copy, so the source bytes may lie inside this string's
    // own buffer.
    StringDataC* old = m_pData;
    m_pData = data;
    ReleaseData(old);
}

QvString QvString::FromBytes(const char* bytes, uint32_t n)
{
    QvString s;
    s.SetBytes(bytes, n);
    return s;
}

// The gate for in-place changes: afterwards the block belongs to this handle alone, holds at least
// reserve characters and has no cached hash. The chosen part of the old text is moved to the front
// and the length is already set to newLength, so the caller has to fill in the rest, and the
// terminator too when terminate is false. On false the handle still holds its old block.
bool QvString::PrepareForWrite(uint32_t reserve, uint32_t copyOffset, uint32_t copyCount,
                               bool terminate, uint32_t newLength)
{
    MOX_ASSERT(copyCount + copyOffset <= uint32_t(GetLength()), "uSizeCopy + uOffsetCopy <= GetLength()");
    MOX_ASSERT(copyCount <= reserve, "uSizeCopy <= uSizeToReserve");
    if (copyOffset > uint32_t(GetLength()))
        copyOffset = uint32_t(GetLength());
    copyCount = std::min({copyCount, uint32_t(GetLength()) - copyOffset, reserve});
    if (reserve > kMaxLength) {
        ReportTooLong();
        return false;
    }
    StringDataC* d = m_pData;
    // Writing in place needs a block that is not the common empty one, not static, not shared and
    // large enough; otherwise other handles would see the change.
    if (d != EmptyData() && !d->IsStatic() && d->m_uRefCount == 1 && reserve <= d->m_uMaxSize) {
        if (copyOffset != 0)
            std::memmove(d->Text(), d->Text() + copyOffset, copyCount);
        d->m_uSize = uint16_t(newLength);
        d->m_uHash = 0;
        if (terminate)
            d->Text()[newLength] = 0;
        return true;
    }
    if (reserve == 0) {
        m_pData = EmptyData();
        ReleaseData(d);
        return true;
    }
    // Asks for an eighth more than needed so that repeated small appends do not each allocate. A
    // reserve of 100 requests 112, which gives a 124-byte block with room for 115 characters.
    uint32_t request = reserve + reserve / 8;
    if (request > kMaxLength)
        request = kMaxLength;
    StringDataC* fresh = AllocData(request);
    if (!fresh)
        return false;
    fresh->m_uSize = uint16_t(newLength);
    std::memcpy(fresh->Text(), d->Text() + copyOffset, copyCount);
    if (terminate)
        fresh->Text()[newLength] = 0;
    m_pData = fresh;
    // Released last, because the copy above reads from it.
    ReleaseData(d);
    return true;
}

// False means either a zero-length text or a refused allocation; in both cases the callers leave
// the text alone.
bool QvString::MakeWritable()
{
    const uint32_t n = uint32_t(GetLength());
    if (n == 0)
        return false;
    return PrepareForWrite(n, 0, n, true, n);
}

// ---- construction and lifetime ----


QvString::QvString(const char* text) : m_pData(EmptyData()) { Assign(text); }

// Gives a buffer with length 0 that is not the common empty block, so later appends up to n fill
// it without allocating. If the allocation fails, the string is the common empty one.
QvString::QvString(Capacity capacity) : m_pData(EmptyData())
{
    if (capacity.n == 0)
        return;
    if (StringDataC* d = AllocData(capacity.n))
        m_pData = d;
}

QvString::QvString(char fill, uint32_t count) : m_pData(EmptyData())
{
    if (count == 0)
        return;
    if (StringDataC* d = AllocData(count)) {
        std::memset(d->Text(), fill, count);
        d->Text()[count] = 0;
        d->m_uSize = uint16_t(count);
        m_pData = d;
    }
}

QvString::QvString(const QvString& other) : m_pData(EmptyData())
{
    if (other.m_pData)
        ShareFrom(other.m_pData);
}


// A source handle without data is ignored, and so is a source that already shares this block,
// which covers self-assignment.
QvString& QvString::operator=(const QvString& other)
{
    if (!other.m_pData || other.m_pData == m_pData)
        return *this;
    StringDataC* old = m_pData;
    ShareFrom(other.m_pData); // the new reference is taken before the old one is dropped
    ReleaseData(old);
    return *this;
}

// Null and overlong texts leave the string unchanged, so a caller cannot tell a refusal from the
// return value.
QvString& QvString::Assign(const char* text)
{
    if (!text) {
        MOX_ASSERT(false, "pStrText != NULL");
        return *this;
    }
    const size_t n = std::strlen(text);
    if (n > kMaxLength) {
        ReportTooLong();
        return *this;
    }
    SetBytes(text, uint32_t(n));
    return *this;
}

void QvString::Release()
{
    ReleaseData(m_pData);
    m_pData = EmptyData();
}

void QvString::Clear() { Release(); }

// Unlike assignment this makes a separate block. The extra handle keeps the source text alive even
// when other is this very string.
void QvString::Copy(const QvString& other)
{
    if (other.GetLength() == 0) {
        Clear();
        return;
    }
    QvString keep(other);
    SetBytes(keep.CStr(), uint32_t(keep.GetLength()));
    if (m_pData != keep.m_pData && m_pData != EmptyData())
        m_pData->m_uHash = keep.m_pData->m_uHash;
}

// Also shortens: a capacity below the current length cuts the text, so "hello" with Reserve(3)
// becomes "hel".
void QvString::Reserve(uint32_t n)
{
    const uint32_t keep = std::min(uint32_t(GetLength()), n);
    PrepareForWrite(n, 0, keep, true, keep);
}

void QvString::FromCharacter(int32_t codePoint)
{
    Clear();
    const int32_t size = UTF8_GetCharacterSize(codePoint);
    if (!UTF8_IsValid(codePoint))
        return;
    Reserve(uint32_t(size));
    // After Clear the handle points at the common empty block, so Reserve had to allocate; still
    // finding that block here means the allocation was refused, and it must not be written to.
    if (m_pData == EmptyData())
        return;
    Encode(m_pData->Text(), codePoint);
    m_pData->Text()[size] = 0;
    m_pData->m_uSize = uint16_t(size);
    m_pData->m_uHash = 0;
}

// Tests for the common empty block, not for length 0: a string with reserved capacity or with all
// characters removed in place has length 0 and yet is not IsEmpty. Use GetLength to ask about the
// text.
bool QvString::IsEmpty() const { return m_pData == EmptyData(); }

// ---- hash ----

uint16_t QvString::GetHashValueUncached() const
{
    if (m_pData == EmptyData())
        return kEmptyHash;
    MOX_ASSERT(m_pData->m_uHash != 0, "m_pData->m_uHash != 0");
    return m_pData->m_uHash;
}

void QvString::ComputeHash() const
{
    if (m_pData != EmptyData())
        m_pData->m_uHash = HashText(CStr());
}

// Recomputes even when a hash is cached and asserts that both agree, which reveals text that was
// changed without resetting the hash. The value sits in the shared block, so all handles to that
// block get it.
uint16_t QvString::UpdateHash() const
{
    if (m_pData == EmptyData())
        return kEmptyHash;
    const uint16_t old = m_pData->m_uHash;
    m_pData->m_uHash = HashText(CStr());
    if (old != 0)
        MOX_ASSERT(m_pData->m_uHash == old, "m_pData->m_uHash == uOldHash");
    else
        MOX_ASSERT(m_pData->m_uHash != 0, "m_pData->m_uHash != 0");
    return m_pData->m_uHash;
}

void QvString::ClearHash() const
{
    if (m_pData != EmptyData())
        m_pData->m_uHash = 0;
}

// ---- comparison ----

bool QvString::operator==(const QvString& other) const
{
    if (GetLength() != other.GetLength())
        return false;
    // The lengths are compared first and a shared block settles equality without reading the text;
    // memcmp runs just for distinct blocks of equal length.
    if (m_pData == other.m_pData)
        return true;
    return std::memcmp(CStr(), other.CStr(), size_t(GetLength())) == 0;
}

bool QvString::EqualsI(const QvString& other) const
{
    if (GetLength() != other.GetLength())
        return false;
    if (m_pData == other.m_pData)
        return true;
    return zt::core::StrICmp(CStr(), other.CStr()) == 0;
}

// The hash folds ASCII case, so different hashes rule out a match without comparing text. Equal
// 16-bit hashes may still be a collision, hence the full comparison.
bool QvString::EqualsIHashedText(const QvString& other) const
{
    if (GetHashValue() != other.GetHashValue())
        return false;
    return zt::core::StrICmp(CStr(), other.CStr()) == 0;
}

int32_t QvString::Compare(const QvString& other) const
{
    if (m_pData == other.m_pData)
        return 0;
    return std::strcmp(CStr(), other.CStr());
}

int32_t QvString::Compare(const char* text) const { return std::strcmp(CStr(), text ? text : ""); }

int32_t QvString::CompareI(const QvString& other) const
{
    if (m_pData == other.m_pData)
        return 0;
    return zt::core::StrICmp(CStr(), other.CStr());
}

int32_t QvString::CompareI(const char* text) const { return zt::core::StrICmp(CStr(), text ? text : ""); }

// ---- concatenation ----

namespace {

// The capacity for both parts is reserved up front, so the two appends go into one block. IsEmpty
// is true here just when that allocation failed.
QvString Concat(const char* a, uint32_t na, const char* b, uint32_t nb)
{
    QvString out(QvString::Capacity{na + nb});
    if (na + nb == 0 || out.IsEmpty())
        return out;
    out.Append(a, int32_t(na));
    out.Append(b, int32_t(nb));
    return out;
}

} // namespace

// With one side empty the result shares the other side's block instead of copying. If the sum is
// too long, the left operand comes back unchanged.
QvString operator+(const QvString& a, const QvString& b)
{
    if (a.GetLength() == 0)
        return b;
    if (b.GetLength() == 0)
        return a;
    if (uint32_t(a.GetLength()) + uint32_t(b.GetLength()) > QvString::kMaxLength) {
        ReportTooLong();
        return a;
    }
    return Concat(a.CStr(), uint32_t(a.GetLength()), b.CStr(), uint32_t(b.GetLength()));
}

QvString operator+(const QvString& a, const char* b)
{
    const size_t nb = b ? std::strlen(b) : 0;
    if (nb == 0)
        return a;
    if (a.GetLength() == 0)
        return QvString(b);
    if (a.GetLength() + nb > QvString::kMaxLength) {
        ReportTooLong();
        return a;
    }
    return Concat(a.CStr(), uint32_t(a.GetLength()), b, uint32_t(nb));
}

QvString operator+(const char* a, const QvString& b)
{
    const size_t na = a ? std::strlen(a) : 0;
    if (na == 0)
        return b;
    if (b.GetLength() == 0)
        return QvString(a);
    if (na + b.GetLength() > QvString::kMaxLength) {
        ReportTooLong();
        return b;
    }
    return Concat(a, uint32_t(na), b.CStr(), uint32_t(b.GetLength()));
}

void QvString::AppendBytes(const char* bytes, uint32_t n)
{
    if (n == 0)
        return;
    const uint32_t length = uint32_t(GetLength());
    if (length + n > kMaxLength) {
        ReportTooLong();
        return;
    }
    // Bytes taken from this string's own buffer stay alive while the buffer is replaced.
    QvString keep;
    // The extra handle does two jobs: it raises the count to at least 2, which forces
    // PrepareForWrite to use a new block, and it keeps the old bytes readable for the memcpy
    // below.
    if (bytes >= CStr() && bytes <= CStr() + length)
        keep = *this;
    // The length already includes the new bytes here. Appending 3 bytes to 5 asks for 8, keeps 5
    // and sets the length to 8; the copy and the terminator follow at once.
    if (!PrepareForWrite(length + n, 0, length, false, length + n))
        return;
    std::memcpy(m_pData->Text() + length, bytes, n);
    m_pData->Text()[length + n] = 0;
}

QvString& QvString::operator+=(const QvString& other)
{
    // Both tests matter: a zero-length string with its own reserved buffer goes on to AppendBytes
    // and uses that buffer instead of giving it up for other's block.
    if (GetLength() == 0 && IsEmpty())
        return *this = other;
    AppendBytes(other.CStr(), uint32_t(other.GetLength()));
    return *this;
}

QvString& QvString::operator+=(const char* text)
{
    if (!text || !*text)
        return *this;
    if (IsEmpty())
        return Assign(text);
    AppendBytes(text, uint32_t(std::strlen(text)));
    return *this;
}

void QvString::Append(const char* bytes, int32_t n)
{
    if (!bytes || n <= 0)
        return;
    uint32_t count = 0;
    // n is an upper limit; a terminator within it ends the text earlier.
    while (count < uint32_t(n) && bytes[count])
        ++count;
    AppendBytes(bytes, count);
}

// n counts characters, so the loop first turns it into a byte count by stepping over whole
// characters, stopping early at the terminator.
void QvString::UTF8Append(const char* text, int32_t n)
{
    if (!text || n <= 0)
        return;
    const char* p = text;
    for (int32_t i = 0; i < n && *p; ++i)
        p += UTF8_GetCharacterSize(p);
    AppendBytes(text, uint32_t(p - text));
}

// ---- formatting ----

void QvString::FormatInto(uint32_t keep, const char* format, va_list args)
{
    va_list measure;
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed < 0)
        return;
    const uint32_t total = keep + uint32_t(needed);
    if (total > kMaxLength) {
        ReportTooLong(); // refused: the text stays as it was
        return;
    }
    if (total == 0) {
        Clear();
        return;
    }
    // The arguments may point into this string's own text: that buffer stays alive and
    // unwritten while the output goes into a fresh one.
    const QvString source(*this);
    // The first guess is four times the format's length (plus the kept text), doubled until the
    // output fits the buffer that the guess gives.
    uint32_t guess = keep + 4 * uint32_t(std::strlen(format));
    if (guess == 0)
        guess = 1;
    // For "%s" with 20 characters of output and nothing kept, the guess of 8 gives capacity 11, 16
    // gives 19 and 32 gives 39, which fits. The loop ends because the guess is capped at
    // kMaxLength and total is known not to exceed that.
    for (;;) {
        const uint32_t reserve = std::min(guess, kMaxLength);
        if (!PrepareForWrite(reserve, 0, keep, false, keep))
            return;
        if (total <= uint32_t(m_pData->m_uMaxSize) && m_pData != EmptyData())
            break;
        guess *= 2;
    }
    va_list write;
    va_copy(write, args);
    std::vsnprintf(m_pData->Text() + keep, size_t(needed) + 1, format, write);
    va_end(write);
    m_pData->m_uSize = uint16_t(total);
    m_pData->Text()[total] = 0;
    m_pData->m_uHash = 0;
}

void QvString::FormatV(const char* format, va_list args)
{
    if (!format) {
        MOX_ASSERT(false, "pStrFormat != NULL");
        return;
    }
    FormatInto(0, format, args);
}

void QvString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void QvString::AppendFormat(const char* format, ...)
{
    if (!format) {
        MOX_ASSERT(false, "pStrFormat != NULL");
        return;
    }
    va_list args;
    va_start(args, format);
    FormatInto(uint32_t(GetLength()), format, args);
    va_end(args);
}

// ---- searching ----

int32_t QvString::Find(const char* text, int32_t start) const
{
    if (!text || start >= GetLength())
        return -1;
    if (start < 0)
        start = 0;
    // strstr finds an empty text at once, so searching for "" answers start itself, provided start
    // lies before the end.
    const char* hit = std::strstr(CStr() + start, text);
    return hit ? int32_t(hit - CStr()) : -1;
}

int32_t QvString::FindChar(char c, int32_t start) const
{
    if (start >= GetLength())
        return -1;
    if (start < 0)
        start = 0;
    const char* hit = std::strchr(CStr() + start, c);
    return hit ? int32_t(hit - CStr()) : -1;
}

// start is the highest position at which a match may begin. In "abcabc", "bc" with start 10 is
// first tried at 6 - 2 = 4 and found there, while start 3 gives 1. A text longer than the string
// makes bound negative, so the loop does not run.
int32_t QvString::ReverseFind(const char* text, int32_t start) const
{
    if (!text)
        return -1;
    const int32_t m = int32_t(std::strlen(text));
    const int32_t bound = std::min(start, GetLength() - m);
    for (int32_t pos = bound; pos >= 0; --pos)
        if (std::memcmp(CStr() + pos, text, size_t(m)) == 0)
            return pos;
    return -1;
}

// Searches by bytes and then walks the characters from the start to turn the byte position into an
// index. In 61 C3 A9 62 the text "b" is found at byte 3; the walk goes 0, 1, 3 and the result is
// 2.
int32_t QvString::UTF8Find(const char* text, int32_t startChar) const
{
    if (startChar < 0)
        startChar = 0;
    const char* start = UTF8PointerAt(startChar);
    if (!start)
        return -1;
    const int32_t found = Find(text, int32_t(start - CStr()));
    if (found < 0)
        return -1;
    int32_t i = int32_t(start - CStr());
    int32_t index = startChar;
    const char* text0 = CStr();
    while (i < found) {
        i += uint8_t(text0[i]) < 0x80 ? 1 : UTF8_GetCharacterSize(text0 + i);
        ++index;
    }
    MOX_ASSERT(i == found, "i == iFoundASCII");
    return index;
}

// ---- editing ----

QvString QvString::Left(int32_t n) const
{
    if (n <= 0)
        return QvString();
    if (n < GetLength())
        return FromBytes(CStr(), uint32_t(n));
    // Asking for at least the whole length returns another handle to the same block, with no
    // copying.
    return *this;
}

QvString QvString::Right(int32_t n) const
{
    if (n <= 0)
        return QvString();
    if (n < GetLength())
        return FromBytes(CStr() + GetLength() - n, uint32_t(n));
    return *this;
}

QvString QvString::Mid(int32_t from) const
{
    if (from <= 0)
        return *this;
    if (from < GetLength())
        return FromBytes(CStr() + from, uint32_t(GetLength() - from));
    return QvString();
}

// A negative from uses up part of count: from -2 with count 4 on "hello" becomes from 0 with count
// 2 and gives "he". The end is limited by subtracting from the length, because from + count could
// overflow.
QvString QvString::Mid(int32_t from, int32_t count) const
{
    if (from < 0) {
        count += from;
        from = 0;
    }
    if (count <= 0 || from >= GetLength())
        return QvString();
    return FromBytes(CStr() + from, uint32_t(std::min(count, GetLength() - from)));
}

QvString QvString::UTF8Mid(int32_t from) const
{
    const char* p = UTF8PointerAt(from < 0 ? 0 : from);
    if (!p || *p == 0)
        return QvString();
    return FromBytes(p, uint32_t(CStr() + GetLength() - p));
}

QvString QvString::UTF8Mid(int32_t from, int32_t count) const
{
    if (from < 0) {
        count -= from;
        from = 0;
    }
    if (count <= 0)
        return QvString();
    const char* p = UTF8PointerAt(from);
    if (!p || *p == 0)
        return QvString();
    const char* end = p;
    // Steps over whole characters, so the result does not end inside a multi-byte sequence;
    // reaching the terminator first gives a shorter result.
    for (int32_t i = 0; i < count && *end; ++i)
        end += UTF8_GetCharacterSize(end);
    return FromBytes(p, uint32_t(end - p));
}

int32_t QvString::Delete(int32_t index, int32_t count)
{
    if (count <= 0 || int64_t(index) + count <= 0) {
        Clear();
        return 0;
    }
    const int32_t length = GetLength();
    const int32_t lo = std::max(index, 0);
    // The range is clipped to the text, in 64 bits so that a large count cannot overflow. With
    // length 10, index -2 and count 5, lo is 0 and hi is 3, which leaves 7 characters.
    const int32_t hi = int32_t(std::min<int64_t>(int64_t(index) + count, length));
    if (lo >= hi)
        return length;
    const int32_t newLength = length - (hi - lo);
    if (newLength == 0) {
        Clear();
        return 0;
    }
    QvString out(Capacity{uint32_t(newLength)});
    out.Append(CStr(), lo);
    out.Append(CStr() + hi, length - hi);
    *this = out;
    return newLength;
}

// Counts the matches first to get the exact final length, then builds the result in a separate
// string. Matches do not overlap, so "aa" occurs once in "aaa", and inserted text is not searched
// again.
int32_t QvString::Replace(const char* oldText, const char* newText)
{
    MOX_ASSERT(oldText != nullptr, "pStrOld != NULL");
    MOX_ASSERT(newText != nullptr, "pStrNew != NULL");
    if (!oldText || !newText || !*oldText)
        return 0;
    const size_t oldLength = std::strlen(oldText);
    const size_t newLength = std::strlen(newText);
    int32_t count = 0;
    for (const char* p = std::strstr(CStr(), oldText); p; p = std::strstr(p + oldLength, oldText))
        ++count;
    if (count == 0)
        return 0;
    // Signed 64-bit arithmetic, since the difference is negative when the new text is shorter.
    // Replacing "-" with "--" in "a-b-c" gives 5 + 1 * 2 = 7.
    const int64_t finalLength = int64_t(GetLength()) + (int64_t(newLength) - int64_t(oldLength)) * count;
    if (finalLength > int64_t(kMaxLength)) {
        ReportTooLong();
        return 0;
    }
    if (finalLength == 0) {
        Clear();
        return count;
    }
    QvString out(Capacity{uint32_t(finalLength)});
    const char* p = CStr();
    for (int32_t i = 0; i < count; ++i) {
        const char* hit = std::strstr(p, oldText);
        MOX_ASSERT(hit != nullptr, "pStrOccurence != NULL");
        if (!hit)
            break;
        out.Append(p, int32_t(hit - p));
        out.Append(newText, int32_t(newLength));
        p = hit + oldLength;
    }
    out.Append(p, int32_t(CStr() + GetLength() - p));
    *this = out;
    return count;
}

void QvString::ReplaceChar(char oldChar, char newChar)
{
    MOX_ASSERT(oldChar != '\0', "cOld != '\\0'");
    MOX_ASSERT(newChar != '\0', "cNew != '\\0'");
    // The search comes before MakeWritable, so a text without oldChar keeps its shared block and
    // its cached hash.
    if (!oldChar || !newChar || !std::strchr(CStr(), oldChar) || !MakeWritable())
        return;
    for (char* p = m_pData->Text(); *p; ++p)
        if (*p == oldChar)
            *p = newChar;
}

int32_t QvString::Remove(char c)
{
    if (!c || !std::strchr(CStr(), c))
        return 0;
    if (!MakeWritable())
        return 0;
    // Compacts in place: out cannot overtake i, so no character is overwritten before it has been
    // read. For "a-b-" without '-', out ends at 2 and the result is 2, the number removed.
    char* text = m_pData->Text();
    int32_t out = 0;
    const int32_t length = GetLength();
    for (int32_t i = 0; i < length; ++i)
        if (text[i] != c)
            text[out++] = text[i];
    text[out] = 0;
    m_pData->m_uSize = uint16_t(out);
    return length - out;
}

void QvString::MakeLower()
{
    if (MakeWritable())
        for (char* p = m_pData->Text(); *p; ++p)
            *p = FoldLower(*p);
}

void QvString::MakeUpper()
{
    if (MakeWritable())
        for (char* p = m_pData->Text(); *p; ++p)
            *p = FoldUpper(*p);
}

// Code points above 0x7F are left as they are in both directions; the bytes of a multi-byte
// character are never ASCII letters, so the byte-wise forms give the same result.
void QvString::UTF8MakeLower() { MakeLower(); }
void QvString::UTF8MakeUpper() { MakeUpper(); }

void QvString::MakeReverse()
{
    if (GetLength() > 1 && MakeWritable())
        std::reverse(m_pData->Text(), m_pData->Text() + GetLength());
}

void QvString::TrimLeft(const char* set)
{
    if (!set)
        return;
    int32_t n = 0;
    // The bound has to be tested first: strchr also finds the terminator of set, so reading the
    // string's own terminator would count as a match.
    while (n < GetLength() && std::strchr(set, CStr()[n]))
        ++n;
    if (n)
        *this = Mid(n);
}

void QvString::TrimRight(const char* set)
{
    if (!set)
        return;
    int32_t n = 0;
    while (n < GetLength() && std::strchr(set, CStr()[GetLength() - 1 - n]))
        ++n;
    if (n)
        *this = Left(GetLength() - n);
}

void QvString::Trim(const char* set)
{
    TrimLeft(set);
    TrimRight(set);
}

// The length test keeps memcmp inside the text. An empty text matches any string; null is not
// accepted, since strlen reads it straight away.
bool QvString::StartsWith(const char* text) const
{
    const size_t n = std::strlen(text);
    return n <= size_t(GetLength()) && std::memcmp(CStr(), text, n) == 0;
}

bool QvString::EndsWith(const char* text) const
{
    const size_t n = std::strlen(text);
    return n <= size_t(GetLength()) && std::memcmp(CStr() + GetLength() - n, text, n) == 0;
}

bool QvString::StartsWithI(const char* text) const
{
    const size_t n = std::strlen(text);
    return n <= size_t(GetLength()) && zt::core::StrNICmp(CStr(), text, n) == 0;
}

bool QvString::EndsWithI(const char* text) const
{
    const size_t n = std::strlen(text);
    return n <= size_t(GetLength()) && zt::core::StrNICmp(CStr() + GetLength() - n, text, n) == 0;
}

// When the prefix is the whole text, Mid starts at the end and gives the common empty string. The
// return value tells whether the prefix was there, not whether any bytes went away.
bool QvString::RemovePrefix(const char* text)
{
    if (!StartsWith(text))
        return false;
    *this = Mid(int32_t(std::strlen(text)));
    return true;
}

bool QvString::RemovePrefixI(const char* text)
{
    if (!StartsWithI(text))
        return false;
    *this = Mid(int32_t(std::strlen(text)));
    return true;
}

bool QvString::RemoveSuffix(const char* text)
{
    if (!EndsWith(text))
        return false;
    *this = Left(GetLength() - int32_t(std::strlen(text)));
    return true;
}

bool QvString::RemoveSuffixI(const char* text)
{
    if (!EndsWithI(text))
        return false;
    *this = Left(GetLength() - int32_t(std::strlen(text)));
    return true;
}

// ---- UTF-8 queries ----

const char* QvString::UTF8PointerAt(int32_t n) const
{
    if (n <= 0)
        return CStr();
    return UTF8_Skip(CStr(), n);
}

// Separates the end from beyond it: for "ab", index 2 gives 0 and index 3 gives -1, as does a
// negative index.
int32_t QvString::UTF8CharAt(int32_t n) const
{
    if (n < 0)
        return -1;
    const char* p = UTF8PointerAt(n);
    if (!p)
        return -1;
    return *p ? UTF8_GetCharacter(p) : 0;
}

// ---- handles that are not valid ----

void QvString::Invalidate()
{
    MOX_ASSERT(IsValid(), "IsValid()");
    if (!m_pData)
        return;
    ReleaseData(m_pData);
    m_pData = nullptr;
}

void QvString::InitEmpty()
{
    MOX_ASSERT(!IsValid(), "IsValid() == false");
    if (!m_pData)
        m_pData = EmptyData();
}

void QvString::InitCopy(const QvString& other)
{
    MOX_ASSERT(!IsValid(), "IsValid() == false");
    if (m_pData)
        ReleaseData(m_pData);
    m_pData = EmptyData();
    if (other.m_pData)
        ShareFrom(other.m_pData);
}

// Takes the block as it is, without raising its count, so the caller stays responsible for its
// lifetime. ClearStatic is the matching way out.
void QvString::SetStatic(StringDataC* data)
{
    if (m_pData && m_pData != EmptyData())
        ReleaseData(m_pData);
    m_pData = data;
}

// Detaches without ReleaseData, because SetStatic took no reference that would have to be given
// back.
void QvString::ClearStatic()
{
    MOX_ASSERT(m_pData && m_pData != EmptyData() && m_pData->IsStatic(),
               "m_pData->m_uSize > m_pData->m_uMaxSize && \"TRYING TO USE INCORRECT CLEAR A NON STATIC STRING IN THE STRING POOL\"");
    m_pData = EmptyData();
}
