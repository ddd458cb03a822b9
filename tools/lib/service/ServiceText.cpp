// Field texts and request readings of the online service.
#include "service/ServiceText.h"

#include <openssl/rand.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "vorn/VornAccountServer.h"

namespace nrservice {

using vornserver::Frame;

// Escapes control bytes, DEL, the quote, '%' and '=' as '%' and two lower-case hex digits, so a=b
// becomes "a%3db" in quotes. Bytes from 0x80 up pass unchanged. The loop variable is unsigned so
// that c >> 4 stays within 0 to 15 as an index.
std::string Quoted(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c < 0x20 || c == '"' || c == '%' || c == '=' || c == 0x7F) {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        } else {
            out.push_back(char(c));
        }
    }
    out.push_back('"');
    return out;
}

std::string Line(const std::string& name, const std::string& value) { return name + "=" + value + "\n"; }

std::string Line(const std::string& name, int64_t value) { return name + "=" + std::to_string(value) + "\n"; }

int64_t ToInt(const std::string& text, int64_t fallback)
{
    if (text.empty())
        return fallback;
    char* end = nullptr;
    // strtoll reports overflow only through errno and never clears it, so a stale value would turn
    // a good number into the fallback.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != 0)
        return fallback;
    return v;
}

int Count(const Frame& f, const std::string& name, int limit)
{
    const int64_t n = ToInt(f.Field(name));
    // The limits are applied while the number still has 64 bits; narrowing first could turn a huge
    // count into a small or negative one.
    return n < 0 ? 0 : n > limit ? limit : int(n);
}

std::string RandomHex(int bytes)
{
    unsigned char raw[32];
    // The size test must come first, since it keeps RAND_bytes within the 32 byte buffer.
    if (bytes > 32 || RAND_bytes(raw, bytes) != 1)
        return std::string();
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out.push_back(digits[raw[i] >> 4]);
        out.push_back(digits[raw[i] & 15]);
    }
    return out;
}

std::string DateText(int64_t seconds)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = std::time_t(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[40];
    // tm_mon counts from 0 and tm_year from 1900, so 0 seconds gives "Jan-01-1970 00:00:00".
    std::snprintf(text, sizeof(text), "%s-%02d-%04d %02d:%02d:%02d", months[tm.tm_mon % 12], tm.tm_mday,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string NowText() { return DateText(int64_t(std::time(nullptr))); }

std::string KindText(uint32_t kind)
{
    std::string out;
    // The highest byte comes first: 0x41424344 gives "ABCD".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned char c = uint8_t(kind >> shift);
        out.push_back(std::isprint(c) ? char(c) : '?');
    }
    return out;
}

} // namespace nrservice
