// Field packets: storage, writers and readers.
#include "packages/vorn/packet/FieldPacket.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <immintrin.h>

#include "packages/net/FieldText.h"
#include "packages/net/NetUtil.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/TitleParameters.h"

namespace Vorn {
namespace {

const char kHex[] = "0123456789abcdef";
// The exact size of a string line is measured only when a chunk has to be sized for it.
constexpr uint32_t kExactUnknown = 0xFFFFFFFFu;

bool StringEscaped(uint8_t c) { return c < 0x20 || c == '"' || c == '%' || c == '=' || c == 0x7F; }
bool Base64Escaped(uint8_t c)
{
    return c < 0x20 || c == '"' || c == '%' || c == ':' || c == '=' || c == '^' || c == 0x7F;
}

// The length of a string value as the key=value writer writes it.
uint32_t EncodedStringLength(const char* value)
{
    uint32_t n = 0;
    bool quoted = false;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(value); *p; ++p) {
        n += StringEscaped(*p) ? 3 : 1;
        quoted |= *p == ' ' || *p == ',';
    }
    return n + (quoted ? 2 : 0);
}

int WriteInt(char* text, int capacity, const char* name, const void* a, const void*)
{
    return FieldTextSetNumber(text, capacity, name, *static_cast<const int32_t*>(a));
}

int WriteString(char* text, int capacity, const char* name, const void* a, const void*)
{
    return FieldTextSetString(text, capacity, name, static_cast<const char*>(a));
}

int WriteBinary(char* text, int capacity, const char* name, const void* a, const void* b)
{
    return FieldTextSetBinary(text, capacity, name, a, *static_cast<const int*>(b));
}

// Start and end of the value of a field (a quoted value runs to its closing quote).
const char* ValueEnd(const char* value)
{
    const char* p = value;
    if (*p == '"') {
        ++p;
        while (*p != 0 && *p != '"' && uint8_t(*p) >= 0x20)
            ++p;
        if (*p == '"')
            ++p;
        return p;
    }
    while (*p != 0 && uint8_t(*p) > 0x20)
        ++p;
    return p;
}

// Writes an escaped base64 value: an existing field of that name gets the new value in place,
// otherwise the line is appended. The new text length, or -1 (text unchanged) without room.
int WriteBase64(char* text, int capacity, const char* name, const void* a, const void*)
{
    const char* escaped = static_cast<const char*>(a);
    const int valueLength = int(std::strlen(escaped));
    if (text == nullptr)
        return -1;
    const char* old = FieldTextFind(text, name);
    if (old != nullptr) {
        char* start = const_cast<char*>(old);
        char* end = const_cast<char*>(ValueEnd(old));
        const int length = int(std::strlen(text));
        const int oldLength = int(end - start);
        if (length - oldLength + valueLength + 1 > capacity)
            return -1;
        std::memmove(start + valueLength, end, std::strlen(end) + 1);
        std::memcpy(start, escaped, size_t(valueLength));
        // The whole line is replaced: the name as now written too (it matched without regard to
        // case, so it has the same length).
        const size_t nameLength = std::strlen(name);
        std::memcpy(start - 1 - nameLength, name, nameLength);
        return int(std::strlen(text));
    }
    char* at = FieldTextPrepare(text, capacity, name, valueLength);
    if (at == nullptr)
        return -1;
    std::memcpy(at, escaped, size_t(valueLength));
    at += valueLength;
    *at++ = '\n';
    *at = 0;
    return int(at - text);
}

int Base64Value(uint8_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

int EscapeBase64Text(const char* text, char* out)
{
    bool quoted = false;
    int n = 0;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
        quoted |= *p == ' ';
        n += Base64Escaped(*p) ? 3 : 1;
    }
    if (quoted)
        n += 2;
    if (out == nullptr)
        return n;
    char* o = out;
    if (quoted)
        *o++ = '"';
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
        if (Base64Escaped(*p)) {
            *o++ = '%';
            *o++ = kHex[*p >> 4];
            *o++ = kHex[*p & 15];
        } else {
            *o++ = char(*p);
        }
    }
    if (quoted)
        *o++ = '"';
    *o = 0;
    return n;
}

namespace {

// The value of each character for each place of a group of four, already shifted to its place
// (18, 12, 6 and 0 bits up), with bit 31 set for a character outside the alphabet: the OR of a
// group's four entries is its 24 bits, or has bit 31 set.
struct Base64Places {
    uint32_t place[4][256] = {};
    Base64Places()
    {
        for (int c = 0; c < 256; ++c) {
            const int b = Base64Value(uint8_t(c));
            for (int k = 0; k < 4; ++k)
                place[k][c] = b < 0 ? 0x80000000u : uint32_t(b) << (18 - 6 * k);
        }
    }
};

bool HasByteShuffle()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// Sixteen characters a step into twelve bytes, while sixteen characters remain and twelve bytes
// fit, stopping before a step with any character outside the alphabet (padding included), which
// the table loops then judge. A character is checked by two byte shuffles keyed by its low and
// high four bits (classes of the two that are not in the alphabet), turned into its value by
// adding its range's offset (keyed by its high four bits, '/' apart), and the values of each
// group of four packed into three bytes by two multiply-adds. Returns the characters done.
__attribute__((target("ssse3"))) int DecodeBase64Lanes(const uint8_t* t, int count, uint8_t* out, int outSize)
{
    const __m128i lowClasses = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                             0x1B, 0x1B, 0x1B, 0x1A);
    const __m128i highClasses = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                              0x10, 0x10, 0x10, 0x10);
    const __m128i offsets = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i gather = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    int n = 0, o = 0;
    for (; n + 16 <= count && o + 12 <= outSize; n += 16, o += 12) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + n));
        const __m128i high = _mm_and_si128(_mm_srli_epi32(in, 4), nibble);
        const __m128i bad = _mm_and_si128(_mm_shuffle_epi8(lowClasses, _mm_and_si128(in, nibble)),
                                          _mm_shuffle_epi8(highClasses, high));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(bad, _mm_setzero_si128())) != 0xFFFF)
            break;
        const __m128i slash = _mm_cmpeq_epi8(in, _mm_set1_epi8('/'));
        const __m128i values = _mm_add_epi8(in, _mm_shuffle_epi8(offsets, _mm_add_epi8(slash, high)));
        // (a b c d) to (a << 6 | b, c << 6 | d), then to a << 18 | b << 12 | c << 6 | d per lane.
        const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
        const __m128i words = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
        const __m128i bytes = _mm_shuffle_epi8(words, gather);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o), bytes);
        const uint32_t last = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 8)));
        std::memcpy(out + o + 8, &last, 4);
    }
    return n;
}

} // namespace

int DecodeBase64Bounded(const char* text, int count, uint8_t* out, int outSize)
{
    // 0-63 for the alphabet, 64 for anything else.
    static const struct Table {
        uint8_t v[256];
        Table()
        {
            for (int c = 0; c < 256; ++c) {
                const int b = Base64Value(uint8_t(c));
                v[c] = uint8_t(b < 0 ? 64 : b);
            }
        }
    } kTable;
    static const Base64Places kPlaces;
    if (count < 0 || count % 4 != 0 || text == nullptr)
        return -1;
    if (out == nullptr)
        outSize = 0;
    const uint8_t* t = reinterpret_cast<const uint8_t*>(text);
    int o = 0;
    int n = 0;
    if (count >= 16 && outSize >= 12 && HasByteShuffle()) {
        n = DecodeBase64Lanes(t, count, out, outSize);
        o = n / 4 * 3;
    }
    // Groups of four characters of the alphabet whose three bytes all fit.
    for (; n < count && o + 3 <= outSize; n += 4, o += 3) {
        const uint32_t w = kPlaces.place[0][t[n]] | kPlaces.place[1][t[n + 1]] | kPlaces.place[2][t[n + 2]] |
                           kPlaces.place[3][t[n + 3]];
        if (w & 0x80000000u)
            break; // padding or a bad character: the loop below decides
        out[o] = uint8_t(w >> 16);
        out[o + 1] = uint8_t(w >> 8);
        out[o + 2] = uint8_t(w);
    }
    for (; n < count; n += 4) {
        const uint32_t a = kTable.v[t[n]], b = kTable.v[t[n + 1]], c = kTable.v[t[n + 2]], d = kTable.v[t[n + 3]];
        if ((a | b | c | d) < 64) {
            const uint32_t w = (a << 18) | (b << 12) | (c << 6) | d;
            if (o + 3 <= outSize) {
                out[o] = uint8_t(w >> 16);
                out[o + 1] = uint8_t(w >> 8);
                out[o + 2] = uint8_t(w);
            } else {
                const uint8_t bytes[3] = {uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)};
                for (int k = 0; k < 3 && o + k < outSize; ++k)
                    out[o + k] = bytes[k];
            }
            o += 3;
            continue;
        }
        // Padding: only in the last group, as its last one or two characters.
        if (n + 4 != count || a >= 64 || b >= 64)
            return -1;
        int pad = 0;
        if (t[n + 3] == '=' && t[n + 2] == '=')
            pad = 2;
        else if (t[n + 3] == '=' && c < 64)
            pad = 1;
        else
            return -1;
        const uint32_t w = (a << 18) | (b << 12) | ((pad == 1 ? c : 0) << 6);
        const uint8_t bytes[2] = {uint8_t(w >> 16), uint8_t(w >> 8)};
        for (int k = 0; k < 3 - pad; ++k) {
            if (o < outSize)
                out[o] = bytes[k];
            ++o;
        }
    }
    return o < outSize ? o : outSize;
}

// ---- construction ----

FieldPacket::FieldPacket() = default;

FieldPacket::FieldPacket(char* buffer, uint32_t capacity) : m_text(buffer), m_capacity(capacity), m_blockCount(1)
{
    if (buffer != nullptr && capacity > 0)
        buffer[0] = 0;
}

FieldPacket::FieldPacket(uint32_t initialChunkSize)
{
    StartChain(initialChunkSize != 0 ? initialChunkSize : PacketChunkSize());
}

FieldPacket::~FieldPacket() { ReleaseChunks(); }

FieldPacket::FieldPacket(const FieldPacket& other) { CopyFrom(other); }

FieldPacket& FieldPacket::operator=(const FieldPacket& other)
{
    if (this != &other) {
        ReleaseChunks();
        CopyFrom(other);
    }
    return *this;
}

void FieldPacket::CopyFrom(const FieldPacket& other)
{
    m_address = other.m_address;
    m_capacity = other.m_capacity;
    m_length = other.m_length;
    m_kind = other.m_kind;
    m_code = other.m_code;
    m_error = other.m_error;
    m_tid = other.m_tid;
    m_requiredState = other.m_requiredState;
    m_flag = other.m_flag;
    m_text = other.m_text;
    if (other.m_firstChunk != nullptr) {
        m_firstChunk = other.m_firstChunk;
        m_lastChunk = other.m_lastChunk;
        m_blockCount = other.m_blockCount;
    } else {
        m_firstChunk = m_lastChunk = nullptr;
        m_blockCount = 1;
    }
    m_ownsChunks = 0;
}

void FieldPacket::SetReceivedBody(char* body, uint32_t length)
{
    ReleaseChunks();
    m_text = body;
    m_capacity = body != nullptr ? length + 1 : 0;
    m_blockCount = 1;
    m_length = 0;
    if (body != nullptr) {
        body[length] = 0;
        m_length = uint32_t(std::strlen(body));
    }
}

void FieldPacket::ReleaseChunks()
{
    if (m_firstChunk == nullptr)
        return;
    if (m_ownsChunks) {
        FieldChunk* c = m_firstChunk;
        while (c != nullptr) {
            FieldChunk* next = c->next;
            Allocator::FreeKind(c, kAllocPacketChunk);
            c = next;
        }
    }
    m_text = nullptr;
    m_firstChunk = m_lastChunk = nullptr;
    m_blockCount = 0;
    m_ownsChunks = 0;
    m_capacity = 0;
    m_length = 0;
}

void FieldPacket::Reset()
{
    m_error = 0;
    m_requiredState = kDefaultRequiredState;
    if (m_firstChunk != nullptr && !m_ownsChunks) {
        // A copy never changes the chain it shares: it lets go of it.
        m_firstChunk = m_lastChunk = nullptr;
        m_text = nullptr;
        m_capacity = m_length = 0;
        m_blockCount = 0;
        return;
    }
    if (m_firstChunk != nullptr) {
        FieldChunk* c = m_firstChunk->next;
        while (c != nullptr) {
            FieldChunk* next = c->next;
            Allocator::FreeKind(c, kAllocPacketChunk);
            c = next;
        }
        m_firstChunk->next = nullptr;
        m_lastChunk = m_firstChunk;
        m_capacity = m_firstChunk->capacity;
        m_firstChunk->used = 0;
        m_blockCount = 1;
        m_text = m_firstChunk->Data();
    }
    if (m_text != nullptr && m_capacity > 0)
        m_text[0] = 0;
    m_length = 0;
}

// ---- chunks ----

uint32_t FieldPacket::NextChunkSize(uint32_t previous, uint32_t need)
{
    const uint32_t s = PacketChunkSize();
    if (previous != 0)
        return previous + s;
    if (need <= s)
        return s;
    return s * (need / s + 1);
}

bool FieldPacket::StartChain(uint32_t size)
{
    void* raw = Allocator::AllocKind(sizeof(FieldChunk) + size_t(size), "FieldPacket chunk", kAllocPacketChunk);
    if (raw == nullptr)
        return false;
    FieldChunk* c = static_cast<FieldChunk*>(raw);
    c->capacity = size;
    c->used = 0;
    c->next = nullptr;
    std::memset(c->Data(), 0, size);
    m_firstChunk = m_lastChunk = c;
    m_text = c->Data();
    m_capacity = size;
    m_length = 0;
    m_blockCount = 1;
    m_ownsChunks = 1;
    return true;
}

bool FieldPacket::AddChunk(uint32_t size)
{
    if (m_firstChunk == nullptr)
        return false;
    void* raw = Allocator::AllocKind(sizeof(FieldChunk) + size_t(size), "FieldPacket chunk", kAllocPacketChunk);
    if (raw == nullptr)
        return false;
    FieldChunk* c = static_cast<FieldChunk*>(raw);
    c->capacity = size;
    c->used = 0;
    c->next = nullptr;
    std::memset(c->Data(), 0, size);
    m_lastChunk->next = c;
    m_lastChunk = c;
    m_text = c->Data();
    m_capacity += size;
    ++m_blockCount;
    return true;
}

void FieldPacket::DropLastChunk()
{
    if (m_blockCount < 2 || m_firstChunk == nullptr)
        return;
    FieldChunk* prev = m_firstChunk;
    while (prev->next != m_lastChunk)
        prev = prev->next;
    if (m_ownsChunks)
        Allocator::FreeKind(m_lastChunk, kAllocPacketChunk);
    prev->next = nullptr;
    m_lastChunk = prev;
    m_text = prev->Data();
    --m_blockCount;
}

namespace {

// Deletes a field and keeps the text's last line ended by its line feed (the key=value delete cuts
// the blanks at the end of the text too, which would join this block's last line to the next
// block's first once the blocks are flattened). The deleted line always leaves room for it.
bool DeleteLine(char* text, const char* name)
{
    if (FieldTextDelete(text, name) != 0)
        return false;
    const size_t n = std::strlen(text);
    if (n > 0 && uint8_t(text[n - 1]) >= 0x20) {
        text[n] = '\n';
        text[n + 1] = 0;
    }
    return true;
}

} // namespace

void FieldPacket::RemoveFromChunks(const char* name, bool lastToo)
{
    for (FieldChunk* c = m_firstChunk; c != nullptr && (lastToo || c != m_lastChunk); c = c->next) {
        if (DeleteLine(c->Data(), name)) {
            const uint32_t used = uint32_t(std::strlen(c->Data()));
            m_length -= c->used - used;
            c->used = used;
            return;
        }
    }
}

// ---- writing ----

void FieldPacket::WriteField(const char* name, uint32_t need, uint32_t exact, bool integer, WriteFn write,
                             const void* a, const void* b)
{
    if (!IsChunked()) {
        const int r = write(m_text, int(m_capacity), name, a, b);
        if (r < 0)
            m_error = kErrorNoRoom;
        else
            m_length = uint32_t(r);
        return;
    }
    const uint32_t s = PacketChunkSize();
    const uint32_t nameLength = uint32_t(std::strlen(name));
    if (m_firstChunk == nullptr) {
        if (!StartChain(need > s ? s * (need / s + 1) : s)) {
            m_error = kErrorNoRoom;
            return;
        }
    } else {
        // The write itself replaces a line of that name in the last chunk.
        RemoveFromChunks(name, false);
    }
    int r = write(m_lastChunk->Data(), int(m_lastChunk->capacity), name, a, b);
    if (r < 0 && m_blockCount > 0) {
        // The line goes into a new chunk: an old one in the last chunk goes first.
        RemoveFromChunks(name, true);
    }
    const uint32_t before = m_lastChunk->used;
    if (r < 0 && integer) {
        if (AddChunk(s))
            r = write(m_lastChunk->Data(), int(m_lastChunk->capacity), name, a, b);
        if (r < 0) {
            if (m_lastChunk->used == 0)
                DropLastChunk();
            m_error = kErrorNoRoom;
            return;
        }
        m_length += uint32_t(r);
        m_lastChunk->used = uint32_t(r);
        return;
    }
    if (r < 0) {
        // Chunk sizes n, n + S, n + 2S, ...: sizes that cannot hold the line are skipped without
        // trying them (the first one that can is the one the tries would reach).
        if (exact == kExactUnknown)
            exact = nameLength + EncodedStringLength(static_cast<const char*>(a)) + 3;
        uint32_t n = NextChunkSize(0, need);
        while (n < exact && n <= 0x7FFFFFFFu - s)
            n += s;
        for (;;) {
            if (!AddChunk(n)) {
                m_error = kErrorNoRoom;
                return;
            }
            r = write(m_lastChunk->Data(), int(m_lastChunk->capacity), name, a, b);
            if (r >= 0)
                break;
            DropLastChunk();
            if (n > 0x7FFFFFFFu - s) {
                m_error = kErrorNoRoom;
                return;
            }
            n += s;
        }
        m_length += uint32_t(r);
        m_lastChunk->used = uint32_t(r);
        return;
    }
    m_length += uint32_t(r) - before;
    m_lastChunk->used = uint32_t(r);
}

void FieldPacket::SetIntField(const char* name, int32_t value)
{
    if (name == nullptr || name[0] == 0) {
        m_error = kErrorNoName;
        return;
    }
    const uint32_t nameLength = uint32_t(std::strlen(name));
    WriteField(name, 4, nameLength + 15, true, &WriteInt, &value, nullptr);
}

void FieldPacket::SetInt64(const char* name, int64_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%" PRId64, value);
    SetString(name, text);
}

void FieldPacket::SetString(const char* name, const char* value)
{
    if (name == nullptr || name[0] == 0) {
        m_error = kErrorNoName;
        return;
    }
    const uint32_t nameLength = uint32_t(std::strlen(name));
    if (value == nullptr && !IsChunked()) {
        if (m_text != nullptr) {
            DeleteLine(m_text, name);
            m_length = uint32_t(std::strlen(m_text));
        }
        return;
    }
    const char* v = value != nullptr ? value : "";
    const uint32_t need = value != nullptr ? uint32_t(std::strlen(value)) : nameLength + 32;
    WriteField(name, need, kExactUnknown, false, &WriteString, v, nullptr);
}

void FieldPacket::SetBinary(const char* name, const void* bytes, int count)
{
    if (name == nullptr || name[0] == 0) {
        m_error = kErrorNoName;
        return;
    }
    if (count < 0 || (bytes == nullptr && count > 0)) {
        m_error = kErrorNoRoom;
        return;
    }
    const uint32_t nameLength = uint32_t(std::strlen(name));
    WriteField(name, nameLength + uint32_t(count) + 32, nameLength + 2 * uint32_t(count) + 4, false, &WriteBinary,
               bytes, &count);
}

void FieldPacket::SetBase64(const char* name, const void* bytes, int count)
{
    if (name == nullptr || name[0] == 0) {
        m_error = kErrorNoName;
        return;
    }
    if (count < 0 || (bytes == nullptr && count > 0)) {
        m_error = kErrorNoRoom;
        return;
    }
    const size_t encodedSize = size_t((count + 2) / 3) * 4 + 1;
    char* encoded = static_cast<char*>(Allocator::AllocKind(encodedSize, "FieldPacket base64", kAllocTempText));
    if (encoded == nullptr) {
        if (Debug* d = Debug::Instance())
            d->Print("--- out of memory\n");
        return;
    }
    NetBase64Encode(count, static_cast<const uint8_t*>(bytes), encoded);
    const int escapedLength = EscapeBase64Text(encoded, nullptr);
    char* escaped =
        static_cast<char*>(Allocator::AllocKind(size_t(escapedLength) + 1, "FieldPacket base64", kAllocTempText));
    if (escaped == nullptr) {
        Allocator::FreeKind(encoded, kAllocTempText);
        if (Debug* d = Debug::Instance())
            d->Print("--- out of memory\n");
        return;
    }
    EscapeBase64Text(encoded, escaped);
    Allocator::FreeKind(encoded, kAllocTempText);
    const uint32_t nameLength = uint32_t(std::strlen(name));
    WriteField(name, nameLength + uint32_t(count) + 32, nameLength + uint32_t(escapedLength) + 3, false,
               &WriteBase64, escaped, nullptr);
    Allocator::FreeKind(escaped, kAllocTempText);
}

void FieldPacket::AppendRaw(const char* text, uint32_t count)
{
    if (text == nullptr)
        return;
    if (!IsChunked()) {
        // Room for the bytes and a terminator after them.
        if (m_text == nullptr || m_capacity <= m_length || m_capacity - m_length < count + 1) {
            m_error = kErrorNoRoom;
            return;
        }
        std::memcpy(m_text + m_length, text, count);
        m_text[m_length + count] = 0;
        m_length = uint32_t(std::strlen(m_text));
        return;
    }
    if (m_firstChunk == nullptr) {
        if (!StartChain(NextChunkSize(0, count + 1))) {
            m_error = kErrorNoRoom;
            return;
        }
    } else if (m_lastChunk->capacity < count + 1) {
        if (!AddChunk(NextChunkSize(0, count + 1))) {
            m_error = kErrorNoRoom;
            return;
        }
    }
    FieldChunk* c = m_lastChunk;
    const uint32_t before = c->used;
    std::memcpy(c->Data(), text, count);
    c->Data()[count] = 0;
    c->used = uint32_t(strnlen(c->Data(), count));
    m_length = m_length - before + c->used;
}

// ---- reading ----

const char* FieldPacket::FindField(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    if (m_firstChunk != nullptr) {
        for (const FieldChunk* c = m_firstChunk; c != nullptr; c = c->next)
            if (const char* v = FieldTextFind(c->Data(), name))
                return v;
        return nullptr;
    }
    return m_text != nullptr && m_capacity > 0 ? FieldTextFind(m_text, name) : nullptr;
}

int32_t FieldPacket::GetInt(const char* name, int32_t defaultValue) const
{
    return FieldTextGetNumber(FindField(name), defaultValue);
}

bool FieldPacket::GetBool(const char* name, bool defaultValue) const
{
    return GetInt(name, defaultValue ? 1 : 0) != 0;
}

int64_t FieldPacket::GetInt64(const char* name, int64_t defaultValue) const
{
    const char* v = FindField(name);
    if (v == nullptr)
        return defaultValue;
    char text[64];
    FieldTextGetString(v, text, sizeof(text), "");
    int64_t value = 0;
    if (std::sscanf(text, "%" SCNd64, &value) != 1)
        return 0;
    return value;
}

bool FieldPacket::GetString(const char* name, char* buffer, int size) const
{
    const char* v = FindField(name);
    if (buffer == nullptr || size <= 0)
        return v != nullptr;
    if (v == nullptr) {
        buffer[0] = 0;
        return false;
    }
    FieldTextGetString(v, buffer, size, "");
    return true;
}

int FieldPacket::GetStringLength(const char* name) const
{
    const char* v = FindField(name);
    if (v == nullptr)
        return -1;
    return FieldTextGetString(v, nullptr, 0, "");
}

bool FieldPacket::GetBase64(const char* name, void* buffer, int size, int* written) const
{
    if (written != nullptr)
        *written = 0;
    const char* v = FindField(name);
    if (v == nullptr || size < 0)
        return false;
    const size_t textSize = size_t((size + 2) / 3) * 4 + 1;
    char* text = static_cast<char*>(Allocator::AllocKind(textSize, "FieldPacket base64", kAllocTempText));
    if (text == nullptr) {
        if (Debug* d = Debug::Instance())
            d->Print("--- out of memory\n");
        return false;
    }
    const int n = FieldTextGetString(v, text, int(textSize), "");
    // Only whole groups are decoded; a value longer than the base64 of `size` bytes is cut.
    const int r = DecodeBase64Bounded(text, n - n % 4, static_cast<uint8_t*>(buffer), size);
    if (written != nullptr)
        *written = r > 0 ? r : 0;
    Allocator::FreeKind(text, kAllocTempText);
    return true;
}

int FieldPacket::GetListCount(const char* countField, int minEntryBytes) const
{
    int32_t n = GetInt(countField, 0);
    if (n < 0)
        n = 0;
    const uint32_t per = minEntryBytes > 0 ? uint32_t(minEntryBytes) : 1;
    const uint32_t cap = m_length / per;
    return uint32_t(n) > cap ? int(cap) : int(n);
}

char* FieldPacket::Flatten(char* buffer, uint32_t size) const
{
    const uint32_t n = m_length != 0 ? m_length : m_capacity;
    if (buffer == nullptr || size < n)
        return nullptr;
    if (m_firstChunk != nullptr && m_firstChunk->next != nullptr) {
        uint32_t at = 0;
        for (const FieldChunk* c = m_firstChunk; c != nullptr; c = c->next) {
            if (c->used > size - at)
                return nullptr;
            std::memcpy(buffer + at, c->Data(), c->used);
            at += c->used;
        }
        return buffer;
    }
    if (m_text != nullptr && n > 0)
        std::memcpy(buffer, m_text, n);
    return buffer;
}

char* FieldPacket::EncodeBase64(char* buffer, uint32_t size) const
{
    if (m_firstChunk == nullptr || buffer == nullptr)
        return nullptr;
    const uint64_t b = (uint64_t(m_length) + 2) / 3 * 4;
    if (uint64_t(size) < b + 1)
        return nullptr;
    char* out = buffer;
    uint8_t carry[3];
    int carried = 0;
    for (const FieldChunk* c = m_firstChunk; c != nullptr; c = c->next) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(c->Data());
        uint32_t left = c->used;
        while (carried > 0 && carried < 3 && left > 0) {
            carry[carried++] = *p++;
            --left;
        }
        if (carried == 3) {
            NetBase64Encode(3, carry, out);
            out += 4;
            carried = 0;
        }
        const uint32_t whole = left / 3 * 3;
        if (whole > 0) {
            NetBase64Encode(int(whole), p, out);
            out += whole / 3 * 4;
        }
        for (uint32_t k = whole; k < left; ++k)
            carry[carried++] = p[k];
    }
    if (carried > 0) {
        NetBase64Encode(carried, carry, out);
        out += 4;
    }
    *out = 0;
    return buffer;
}

const char* FieldPacket::SendBody(char** flattened, uint32_t* bodyLength) const
{
    *flattened = nullptr;
    *bodyLength = m_length + 1;
    if (m_firstChunk != nullptr && m_firstChunk->next != nullptr) {
        char* block = static_cast<char*>(Allocator::AllocKind(size_t(m_length) + 1, "FieldPacket send", kAllocTempText));
        if (block == nullptr)
            return nullptr;
        uint32_t at = 0;
        for (const FieldChunk* c = m_firstChunk; c != nullptr; c = c->next) {
            std::memcpy(block + at, c->Data(), c->used);
            at += c->used;
        }
        block[at] = 0;
        *flattened = block;
        return block;
    }
    if (m_text == nullptr) {
        *bodyLength = 1;
        return "";
    }
    return m_text;
}

const char* FieldPacket::FirstBlock() const
{
    if (m_firstChunk != nullptr)
        return m_firstChunk->Data();
    return m_capacity > 0 ? m_text : nullptr;
}

const char* FieldPacket::NextBlock(const char* position) const
{
    for (const FieldChunk* c = m_firstChunk; c != nullptr; c = c->next) {
        const char* d = c->Data();
        if (position >= d && position <= d + c->capacity)
            return c->next != nullptr ? c->next->Data() : nullptr;
    }
    return nullptr;
}

} // namespace Vorn
