// Text, address and cipher helpers of the network library.
#include "packages/net/NetUtil.h"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <immintrin.h>

NetSockAddr NetMakeAddr(uint32_t address, uint16_t port)
{
    NetSockAddr a{};
    a.family = kNetAfInet;
    NetAddrSetAddr(a, address);
    NetAddrSetPort(a, port);
    return a;
}

uint32_t NetAddrGetAddr(const NetSockAddr& a)
{
    return (uint32_t(a.addr[0]) << 24) | (uint32_t(a.addr[1]) << 16) | (uint32_t(a.addr[2]) << 8) | a.addr[3];
}

uint16_t NetAddrGetPort(const NetSockAddr& a) { return uint16_t((a.port[0] << 8) | a.port[1]); }

void NetAddrSetAddr(NetSockAddr& a, uint32_t address)
{
    a.addr[0] = uint8_t(address >> 24);
    a.addr[1] = uint8_t(address >> 16);
    a.addr[2] = uint8_t(address >> 8);
    a.addr[3] = uint8_t(address);
}

void NetAddrSetPort(NetSockAddr& a, uint16_t port)
{
    a.port[0] = uint8_t(port >> 8);
    a.port[1] = uint8_t(port);
}

// ---- RC4 ----

void NetRc4Init(NetRc4State* state, const uint8_t* key, int keyLength, int rounds)
{
    for (int k = 0; k < 256; ++k)
        state->table[k] = uint8_t(k);
    state->i = 0;
    state->j = 0;
    if (keyLength < 1 || key == nullptr)
        return;
    if (rounds < 1)
        rounds = 1;
    uint8_t j = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 256; ++k) {
            j = uint8_t(j + state->table[k] + key[k % keyLength]);
            const uint8_t t = state->table[k];
            state->table[k] = state->table[j];
            state->table[j] = t;
        }
    }
}

namespace {

// value = (value + addend) mod 256 for a value below 256, its upper bits left zero: one byte
// addition (the plain C++ form adds and then zero-extends the byte).
inline void Rc4AddByte(uint64_t& value, uint64_t addend)
{
#if defined(__x86_64__) && defined(__GNUC__)
    asm("addb %b1, %b0" : "+r"(value) : "r"(addend) : "cc");
#else
    value = uint8_t(value + addend);
#endif
}

// Shifts the keystream byte at `entry` (an entry's low byte) into the word of keystream bytes:
// it is loaded straight into the word's low byte, then the word turns right by a byte, so after
// eight steps the first byte taken is the word's lowest, as the little-endian load of the input
// places its first byte (the plain form loads, zero-extends, shifts and ORs).
inline void Rc4TakeKeyByte(uint64_t& keys, const uint8_t* entry)
{
#if defined(__x86_64__) && defined(__GNUC__)
    asm("movb %1, %b0\n\trorq $8, %0" : "+r"(keys) : "m"(*entry));
#else
    keys = (keys >> 8) | (uint64_t(*entry) << 56);
#endif
}

// Returns the entry and stores `value` over it: for 32-bit entries one load and one store through
// the same address (the plain form has the compiler form the address once into a register
// first); the upper bits of the value returned are zero.
inline uint64_t Rc4Exchange(uint32_t& entry, uint32_t value)
{
#if defined(__x86_64__) && defined(__GNUC__)
    uint64_t old;
    asm("movl %1, %k0\n\tmovl %2, %1" : "=&r"(old), "+m"(entry) : "r"(value));
    return old;
#else
    const uint32_t old = entry;
    entry = value;
    return old;
#endif
}
inline uint64_t Rc4Exchange(uint8_t& entry, uint8_t value)
{
#if defined(__x86_64__) && defined(__GNUC__)
    uint64_t old;
    asm("movzbl %1, %k0\n\tmovb %b2, %1" : "=&r"(old), "+m"(entry) : "q"(value));
    return old;
#else
    const uint8_t old = entry;
    entry = value;
    return old;
#endif
}

// Steps of the stream's short unrolled round and of its long one; a round's table indexes
// i+1 .. i+steps are one run of the table that does not wrap.
constexpr int kRc4Round = 16;
constexpr int kRc4LongRound = 128;

// Rounds of `Steps` steps while `end - n` holds one; returns the new n. Their keystream bytes
// gather in words (byte k the k-th, as the little-endian load of the input places it) XORed over
// eight input bytes at once. The next step's entry t[i+1] is read right after this step's store
// to t[j] (which may have been that entry, so the read sees it without a check); the read of the
// chain's next addend so starts while this step's other loads are on their way. Entries are held
// in full registers (a load of one leaves the upper bits zero); `a` is the entry t[i+1].
template <int Steps, class Entry>
inline __attribute__((always_inline)) int Rc4Rounds(Entry* t, uint8_t& i, uint64_t& jw, uint64_t& a, uint8_t* data,
                                                    int n, int end)
{
    for (; end - n >= Steps; n += Steps) {
        Entry* run = t + uint8_t(i + 1);
        uint64_t keys[Steps / 8] = {};
#pragma GCC unroll 128
        for (int k = 0; k < Steps; ++k) {
            const uint64_t aw = a;
            Rc4AddByte(jw, aw);
            const uint64_t b = Rc4Exchange(t[jw], Entry(a));
            const uint64_t next = k < Steps - 1 ? run[k + 1] : t[uint8_t(i + Steps + 1)];
            run[k] = Entry(b);
            // The sum is formed in b's register (b is not read again), which leaves a's and
            // the next entry's where they are.
            uint64_t sum = b;
            Rc4AddByte(sum, aw);
            Rc4TakeKeyByte(keys[k / 8], reinterpret_cast<const uint8_t*>(t + sum));
            a = next;
        }
        i = uint8_t(i + Steps);
        for (int w = 0; w < Steps / 8; ++w) {
            uint64_t word;
            std::memcpy(&word, data + n + 8 * w, 8);
            word ^= keys[w];
            std::memcpy(data + n + 8 * w, &word, 8);
        }
    }
    return n;
}

// The RC4 stream over a table of entries of type Entry (bytes, or wider entries holding bytes).
template <class Entry>
void Rc4Run(Entry* t, uint8_t* iState, uint8_t* jState, uint8_t* data, int length)
{
    uint8_t i = *iState, j = *jState;
    int n = 0;
    // Byte by byte until the indexes of the next round's steps, i+1 .. i+kRc4Round, are one
    // aligned run of the table.
    while (n < length && uint8_t(i + 1) % kRc4Round != 0) {
        i = uint8_t(i + 1);
        const Entry a = t[i];
        j = uint8_t(j + a);
        const Entry b = t[j];
        t[i] = b;
        t[j] = a;
        data[n++] ^= uint8_t(t[uint8_t(a + b)]);
    }
    if (length - n >= kRc4Round) {
        uint64_t a = t[uint8_t(i + 1)];
        // j is kept in a full register whose upper bits stay zero: a byte addition wraps it in
        // place, so it serves as the table index with no zero-extension on the chain from one
        // step's load to the next step's address.
        uint64_t jw = j;
        // Short rounds up to the long rounds' alignment, long rounds, then short rounds for what
        // is left. On an AMD EPYC the long round ran 1.6 times as fast as the short one (the
        // same instructions a byte): each of its loads and stores is an instruction of its own
        // for 128 steps, and a processor that learns per instruction which loads may meet an
        // earlier step's store then holds fewer of them back.
        const int toLong = (kRc4LongRound - uint8_t(i + 1) % kRc4LongRound) % kRc4LongRound;
        if (length - n >= toLong + kRc4LongRound) {
            n = Rc4Rounds<kRc4Round>(t, i, jw, a, data, n, n + toLong);
            n = Rc4Rounds<kRc4LongRound>(t, i, jw, a, data, n, length);
        }
        n = Rc4Rounds<kRc4Round>(t, i, jw, a, data, n, length);
        j = uint8_t(jw);
    }
    for (; n < length; ++n) {
        i = uint8_t(i + 1);
        const Entry a = t[i];
        j = uint8_t(j + a);
        const Entry b = t[j];
        t[i] = b;
        t[j] = a;
        data[n] ^= uint8_t(t[uint8_t(a + b)]);
    }
    *iState = i;
    *jState = j;
}

// From this length on the stream runs over a copy of the table in 32-bit entries, put back after.
// In a byte table each step's store of an entry shares a word with the next steps' loads of the
// entries after it, which the processor may hold back until the store is done; with whole-word
// entries a kilobyte runs some 1.7 times as fast, and from about 64 bytes that pays for the two
// copies.
constexpr int kRc4WideFrom = 64;

} // namespace

void NetRc4Apply(NetRc4State* state, uint8_t* data, int length)
{
    if (length < kRc4WideFrom) {
        Rc4Run(state->table, &state->i, &state->j, data, length);
        return;
    }
    uint32_t wide[256];
    for (int k = 0; k < 256; ++k)
        wide[k] = state->table[k];
    Rc4Run(wide, &state->i, &state->j, data, length);
    for (int k = 0; k < 256; ++k)
        state->table[k] = uint8_t(wide[k]);
}

void NetRc4Skip(NetRc4State* state, int count)
{
    uint8_t i = state->i, j = state->j;
    uint8_t* t = state->table;
    for (int n = 0; n < count; ++n) {
        i = uint8_t(i + 1);
        const uint8_t a = t[i];
        j = uint8_t(j + a);
        t[i] = t[j];
        t[j] = a;
    }
    state->i = i;
    state->j = j;
}

// ---- base64 ----

namespace {
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c)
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

// The two characters of every 12-bit value, first character in the low byte.
struct Base64Pairs {
    uint16_t pair[4096] = {};
    constexpr Base64Pairs()
    {
        for (int v = 0; v < 4096; ++v)
            pair[v] = uint16_t(uint8_t(kBase64[v >> 6]) | uint8_t(kBase64[v & 63]) << 8);
    }
};
constexpr Base64Pairs kBase64Pairs;

bool HasByteShuffle()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// Twelve bytes a step into sixteen characters, while sixteen bytes can be read: the bytes of each
// group of three are spread over a 32-bit lane, the four 6-bit values cut out with two
// multiplications, and each value turned into its character by adding the offset of its range
// of the alphabet (A-Z, a-z, 0-9, '+', '/'), looked up by a byte shuffle. Returns the bytes done.
__attribute__((target("ssse3"))) int EncodeBase64Lanes(int length, const uint8_t* data, char* out)
{
    const __m128i spread = _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m128i offsets = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                          '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    int n = 0, o = 0;
    for (; n + 16 <= length; n += 12, o += 16) {
        const __m128i in = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + n)), spread);
        // Per lane, as 16-bit words: (b0 b1) and (b1 b2); the first and third values from the
        // high bits of a product, the second and fourth from the low bits of another.
        const __m128i first = _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0FC0FC00)), _mm_set1_epi32(0x04000040));
        const __m128i second = _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003F03F0)), _mm_set1_epi32(0x01000010));
        const __m128i values = _mm_or_si128(first, second);
        // 52..63 to 1..12, 0..25 to 13, 26..51 to 0: the offset's place.
        __m128i range = _mm_subs_epu8(values, _mm_set1_epi8(51));
        range = _mm_or_si128(range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), values), _mm_set1_epi8(13)));
        const __m128i text = _mm_add_epi8(_mm_shuffle_epi8(offsets, range), values);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), text);
    }
    return n;
}

} // namespace

void NetBase64Encode(int length, const uint8_t* data, char* out)
{
    int o = 0;
    int n = 0;
    if (length >= 16 && HasByteShuffle()) {
        n = EncodeBase64Lanes(length, data, out);
        o = n / 3 * 4;
    }
    // Whole groups of three bytes, two characters a look-up, then the last one or two with their
    // padding.
    for (; n + 3 <= length; n += 3) {
        const uint32_t v = (uint32_t(data[n]) << 16) | (uint32_t(data[n + 1]) << 8) | data[n + 2];
        const uint32_t four = uint32_t(kBase64Pairs.pair[v >> 12]) | uint32_t(kBase64Pairs.pair[v & 4095]) << 16;
        static_assert(std::endian::native == std::endian::little, "the first character goes at the lowest address");
        std::memcpy(out + o, &four, 4);
        o += 4;
    }
    for (; n < length; n += 3) {
        const int left = length - n;
        const uint32_t v = (uint32_t(data[n]) << 16) | (left > 1 ? uint32_t(data[n + 1]) << 8 : 0) |
                           (left > 2 ? data[n + 2] : 0);
        out[o++] = kBase64[(v >> 18) & 63];
        out[o++] = kBase64[(v >> 12) & 63];
        out[o++] = left > 1 ? kBase64[(v >> 6) & 63] : '=';
        out[o++] = left > 2 ? kBase64[v & 63] : '=';
    }
    out[o] = 0;
}

int NetBase64Decode(int length, const char* text, uint8_t* out)
{
    if (length < 0 || length % 4 != 0)
        return 0;
    int o = 0;
    for (int n = 0; n < length; n += 4) {
        const bool last = n + 4 == length;
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[n + k];
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0)
                return 0; // a character after padding
            v[k] = Base64Value(c);
            if (v[k] < 0)
                return 0;
        }
        const uint32_t w = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
        out[o++] = uint8_t(w >> 16);
        if (pad < 2)
            out[o++] = uint8_t(w >> 8);
        if (pad < 1)
            out[o++] = uint8_t(w);
    }
    return 1;
}

// ---- strings ----

namespace {

bool HasWideVectors()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool HasWidestVectors()
{
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}

// 256 bytes a step in four 64-byte registers while 256 remain; the library copies the tail.
__attribute__((target("avx512f"))) size_t CopyWidestSteps(uint8_t* to, const uint8_t* from, size_t count)
{
    size_t done = 0;
    for (; done + 256 <= count; done += 256) {
        const __m512i a = _mm512_loadu_si512(from + done);
        const __m512i b = _mm512_loadu_si512(from + done + 64);
        const __m512i c = _mm512_loadu_si512(from + done + 128);
        const __m512i d = _mm512_loadu_si512(from + done + 192);
        _mm512_storeu_si512(to + done, a);
        _mm512_storeu_si512(to + done + 64, b);
        _mm512_storeu_si512(to + done + 128, c);
        _mm512_storeu_si512(to + done + 192, d);
    }
    return done;
}

// 128 bytes a step in four 32-byte registers while 128 remain; the library copies the tail.
__attribute__((target("avx2"))) size_t CopyWideSteps(uint8_t* to, const uint8_t* from, size_t count)
{
    size_t done = 0;
    for (; done + 128 <= count; done += 128) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + done));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + done + 32));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + done + 64));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + done + 96));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + done), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + done + 32), b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + done + 64), c);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + done + 96), d);
    }
    return done;
}

// 64 bytes a step in four 16-byte registers while 64 remain.
size_t CopyNarrowSteps(uint8_t* to, const uint8_t* from, size_t count)
{
    size_t done = 0;
    for (; done + 64 <= count; done += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + done), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + done + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + done + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + done + 48), d);
    }
    return done;
}

} // namespace

void NetCopyBytes(void* destination, const void* source, size_t count)
{
    auto* to = static_cast<uint8_t*>(destination);
    const auto* from = static_cast<const uint8_t*>(source);
    // With 64-byte registers the steps beat the library's copy at every distance from 4 KiB on
    // (about 85 against 120 ns for a 16,000-byte record 16 or 48 bytes past its source, 59
    // against 95 at 256); shorter copies at some distances are faster in the library's.
    if (count >= 4096 && HasWidestVectors()) {
        const size_t done = CopyWidestSteps(to, from, count);
        std::memcpy(to + done, from + done, count - done);
        return;
    }
    const size_t distance = (reinterpret_cast<uintptr_t>(destination) - reinterpret_cast<uintptr_t>(source)) & 4095u;
    if (count < 1024 || distance == 0 || distance >= 32) {
        std::memcpy(destination, source, count);
        return;
    }
    const size_t done = HasWideVectors() ? CopyWideSteps(to, from, count) : CopyNarrowSteps(to, from, count);
    std::memcpy(to + done, from + done, count - done);
}

uint32_t NetStringHash(const char* text)
{
    uint32_t h = 0;
    for (; *text; ++text) {
        const int32_t ch = int8_t(*text);
        h = (h << 5) ^ uint32_t(int32_t(h) >> 27) ^ uint32_t(ch);
    }
    return h;
}

int NetFormat(char* buffer, int size, const char* format, ...)
{
    if (size < 1)
        return 0;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, size_t(size), format, args);
    va_end(args);
    if (n < 0 || n > size - 1) {
        buffer[0] = 0;
        return 0;
    }
    return n;
}

const char* NetIntText(int value)
{
    static char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return text;
}

namespace {
int Lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
} // namespace

const char* NetStrStrI(const char* text, const char* pattern)
{
    if (text == nullptr || pattern == nullptr || *text == 0 || *pattern == 0)
        return nullptr;
    for (const char* t = text; *t; ++t) {
        int k = 0;
        while (pattern[k] && Lower(uint8_t(t[k])) == Lower(uint8_t(pattern[k])))
            ++k;
        if (pattern[k] == 0)
            return t;
    }
    return nullptr;
}

int NetStrCmpI(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const int x = Lower(uint8_t(*a)), y = Lower(uint8_t(*b));
        if (x != y || x == 0)
            return x - y;
    }
}

int NetStrNCmpI(const char* a, const char* b, int n)
{
    for (int k = 0; k < n; ++k) {
        const int x = Lower(uint8_t(a[k])), y = Lower(uint8_t(b[k]));
        if (x != y || x == 0)
            return x - y;
    }
    return 0;
}

void NetStrCopy(char* destination, const char* source, int n)
{
    if (n < 1)
        return;
    int k = 0;
    for (; k < n && source[k]; ++k)
        destination[k] = source[k];
    for (; k < n; ++k)
        destination[k] = 0;
    destination[n - 1] = 0;
}

int NetStrCopyN(char* destination, int destinationSize, const char* source, int sourceCount)
{
    if (destinationSize < 1)
        return 0;
    int k = 0;
    while (k < sourceCount && k < destinationSize - 1 && source[k]) {
        destination[k] = source[k];
        ++k;
    }
    destination[k] = 0;
    return k;
}

int NetStrCat(char* destination, const char* source, int size)
{
    int len = 0;
    while (len < size && destination[len])
        ++len;
    if (len >= size)
        return len;
    for (; len < size - 1 && *source; ++len, ++source)
        destination[len] = *source;
    destination[len] = 0;
    return len;
}

// ---- byte order and addresses ----

uint16_t NetHtons(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
uint16_t NetNtohs(uint16_t v) { return NetHtons(v); }
uint32_t NetHtonl(uint32_t v) { return __builtin_bswap32(v); }
uint32_t NetNtohl(uint32_t v) { return __builtin_bswap32(v); }

int NetSockaddrCompare(const NetSockAddr* a, const NetSockAddr* b)
{
    if (a->family != b->family)
        return int(a->family) - int(b->family);
    const size_t n = a->family == kNetAfInet ? 6 : 14;
    const int c = std::memcmp(reinterpret_cast<const uint8_t*>(a) + 2, reinterpret_cast<const uint8_t*>(b) + 2, n);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int NetTextToAddress(NetSockAddr* address, const char* text)
{
    uint8_t parts[4];
    const char* p = text;
    for (int k = 0; k < 4; ++k) {
        if (*p < '0' || *p > '9')
            break;
        uint8_t v = 0;
        while (*p >= '0' && *p <= '9')
            v = uint8_t(v * 10 + (*p++ - '0'));
        parts[k] = v;
        if (k < 3) {
            if (*p != '.')
                break;
            ++p;
        } else if (*p == 0) {
            std::memcpy(address->addr, parts, 4);
            return 0;
        }
    }
    std::memset(address->addr, 0, 4);
    return -1;
}

char* NetAddressToText(const NetSockAddr* address, char* out, int size)
{
    if (size <= 0)
        return nullptr;
    if (size <= 15) {
        out[0] = 0;
        return nullptr;
    }
    std::snprintf(out, size_t(size), "%u.%u.%u.%u", address->addr[0], address->addr[1], address->addr[2],
                  address->addr[3]);
    return out;
}

const char* NetAddressText(uint32_t address)
{
    static char text[20];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", address >> 24, (address >> 16) & 255, (address >> 8) & 255,
                  address & 255);
    return text;
}

int NetParseAddressPorts(uint32_t* address, uint16_t* port, uint16_t* port2, const char* text)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    while (*p >= 0x01 && *p <= 0x20)
        ++p;
    uint32_t addr = 0;
    for (; (*p >= '0' && *p <= '9') || *p == '.'; ++p) {
        if (*p == '.')
            addr <<= 8;
        else
            addr = (addr & 0xFFFFFF00u) | (((addr & 0xFFu) * 10 + (*p - '0')) & 0xFFu);
    }
    int flags = addr != 0 ? 1 : 0;
    while (*p && *p != ':')
        ++p;
    uint32_t pv = 0;
    if (*p == ':') {
        flags |= 2;
        ++p;
        for (; *p >= '0' && *p <= '9'; ++p)
            pv = pv * 10 + uint32_t(*p - '0');
    }
    uint32_t pv2 = 0;
    if (port2 != nullptr && *p == ':' && (flags & 2)) {
        flags |= 4;
        ++p;
        for (; *p >= '0' && *p <= '9'; ++p)
            pv2 = pv2 * 10 + uint32_t(*p - '0');
    }
    if (address)
        *address = addr;
    if (port)
        *port = uint16_t(pv);
    if (port2)
        *port2 = uint16_t(pv2);
    return flags;
}
