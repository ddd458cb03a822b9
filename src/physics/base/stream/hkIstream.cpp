#include "physics/base/stream/hkIstream.h"

#include <cstdlib>

#include "physics/base/fileSystem/hkFileSystem.h"
#include "physics/base/stream/hkBufferedStreamReader.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "physics/base/stream/hkStdioStreamReader.h"
#include "physics/base/string/hkTextString.h"

namespace {
bool isWhitespace(int c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}
bool isDecimal(char c)
{
    return c >= '0' && c <= '9';
}
// The value of a number of the plain form [sign] digits [. digits] with at most 15 digits, in
// the n characters at s; false for any other form (an exponent, a second sign or point, no
// digit), which strtod converts instead. Such a number's digits and ten to the power of its
// fraction digits are exact doubles, so one division gives the correctly rounded value: the
// same double strtod gives.
bool plainDecimal(const char* s, int n, double& out)
{
    static constexpr double kTens[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    int i = 0;
    const bool negative = s[0] == '-';
    if (s[0] == '-' || s[0] == '+') {
        i = 1;
    }
    uint64_t mantissa = 0;
    int digits = 0;
    int fraction = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            if (++digits > 15) {
                return false;
            }
            mantissa = mantissa * 10 + uint64_t(c - '0');
            fraction += point ? 1 : 0;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0) {
        return false;
    }
    const double v = double(mantissa) / kTens[fraction];
    out = negative ? -v : v;
    return true;
}

int digitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 99;
}
} // namespace

void hkIstream::setReader(hkStreamReader* reader)
{
    if (!reader) {
        return;
    }
    // File readers mark by seeking the runtime library's file, which drops its buffer on every
    // return: they are read through a buffered reader too, whose marks cost nothing.
    if (reader->canMark() && !dynamic_cast<hkStdioStreamReader*>(reader)) {
        m_reader = reader;
        m_reader->addReference();
    } else {
        m_ownBuffer = hkCreateObject<hkBufferedStreamReader>(reader, 4096);
        m_reader = m_ownBuffer;
    }
}

hkIstream::hkIstream(hkStreamReader* reader)
{
    setReader(reader);
}

hkIstream::hkIstream(const char* fileName)
{
    if (hkFileSystem* fs = hkFileSystem::getInstancePtr()) {
        hkStreamReader* r = fs->createReader(fileName);
        setReader(r);
        if (r) {
            r->removeReference();
        }
    }
}

hkIstream::hkIstream(const void* buffer, int size)
{
    hkStreamReader* r = hkCreateObject<hkMemoryStreamReader>(buffer, size, hkMemoryStreamReader::BUFFER_BORROW);
    setReader(r);
    if (r) {
        r->removeReference();
    }
}

hkIstream::~hkIstream()
{
    if (m_reader) {
        m_reader->removeReference();
    }
}

void hkIstream::skipWhitespace()
{
    if (!m_reader) {
        return;
    }
    // Read a few bytes at a time: the whitespace between values is mostly one or two bytes, and
    // a longer run only takes more rounds.
    char buf[16];
    for (;;) {
        m_reader->placeMark(16);
        const int n = m_reader->read(buf, 16);
        if (n <= 0) {
            return;
        }
        for (int i = 0; i < n; ++i) {
            if (!isWhitespace(buf[i])) {
                m_reader->returnToMark();
                m_reader->skip(i);
                return;
            }
        }
    }
}

uint64_t hkIstream::parseInteger(bool& negative)
{
    negative = false;
    if (!m_reader) {
        return 0;
    }
    skipWhitespace();
    char buf[255];
    m_reader->placeMark(255);
    const int n = m_reader->read(buf, 255);
    if (n <= 0) {
        m_reader->returnToMark();
        return 0;
    }
    int p = 0;
    if (buf[0] == '+' || buf[0] == '-') {
        negative = buf[0] == '-';
        p = 1;
    }
    int base = 10;
    if (p + 3 < n && buf[p] == '0' && (buf[p + 1] == 'x' || buf[p + 1] == 'X') && digitValue(buf[p + 2]) < 16) {
        base = 16;
        p += 2;
    } else if (p + 2 < n && buf[p] == '0' && isDecimal(buf[p + 1])) {
        base = 8;
        p += 1;
    }
    uint64_t value = 0;
    for (; p < n; ++p) {
        const int d = digitValue(buf[p]);
        if (d >= base) {
            break;
        }
        value = value * uint64_t(base) + uint64_t(d);
    }
    m_reader->returnToMark();
    m_reader->skip(p);
    return value;
}

namespace {
// Whether c may continue a number whose first p characters have been taken (p > 0 for an
// exponent letter); a comma stands for the decimal point.
bool continuesNumber(char c, int p)
{
    return isDecimal(c) || c == '+' || c == '-' || c == '.' || c == ',' || ((c == 'E' || c == 'e') && p > 0);
}

float convertReal(char* buf, int p)
{
    buf[p] = 0;
    if (p == 0) {
        return -1.0f;
    }
    double value;
    if (!plainDecimal(buf, p, value)) {
        value = std::strtod(buf, nullptr);
    }
    return static_cast<float>(value);
}
} // namespace

bool hkIstream::parseBufferedReal(float& value)
{
    // The whitespace first, as far as the buffer goes (skipWhitespace takes over where it runs
    // out); then the number, which must end inside the buffered bytes (or run to the 255 bytes
    // of the look-ahead) for the scan to stand for the reads of parseReal.
    int count;
    const char* at = m_ownBuffer->peekBuffered(count);
    int w = 0;
    while (w < count && isWhitespace(at[w])) {
        ++w;
    }
    m_ownBuffer->consumeBuffered(w);
    if (w == count) {
        return false;
    }
    at += w;
    count -= w;
    int p = 0;
    const char c = at[0];
    if (isDecimal(c) || c == '+' || c == '-' || c == '.' || c == ',') {
        while (p < 255 && p < count && continuesNumber(at[p], p)) {
            ++p;
        }
        if (p == count && p < 255) {
            return false; // the number may run on past the buffered bytes
        }
    }
    char buf[256];
    for (int k = 0; k < p; ++k) {
        buf[k] = at[k] == ',' ? '.' : at[k];
    }
    // The mark parseReal leaves: at the number, over its 255 bytes of look-ahead.
    m_ownBuffer->placeMark(255);
    m_ownBuffer->consumeBuffered(p);
    value = convertReal(buf, p);
    return true;
}

float hkIstream::parseReal()
{
    if (!m_reader) {
        return -1.0f;
    }
    float fast;
    if (m_ownBuffer && parseBufferedReal(fast)) {
        return fast;
    }
    skipWhitespace();
    // The number is read ahead under a mark of 255 bytes, in two steps: a first few bytes hold
    // almost every number, and the rest of the 255 is read only when the number runs on to the
    // end of them. Either way the scan sees the same bytes a single read of 255 would give.
    constexpr int kFirstRead = 32;
    char buf[256];
    m_reader->placeMark(255);
    int n = m_reader->read(buf, kFirstRead);
    int p = 0;
    if (n > 0) {
        const char c = buf[0];
        if (isDecimal(c) || c == '+' || c == '-' || c == '.' || c == ',') {
            for (p = 0;; ++p) {
                if (p == n) {
                    if (n != kFirstRead) {
                        break;
                    }
                    const int more = m_reader->read(buf + n, 255 - n);
                    if (more <= 0) {
                        break;
                    }
                    n += more;
                }
                const char d = buf[p];
                if (d == '.' || d == ',') {
                    buf[p] = '.';
                } else if (!(isDecimal(d) || d == '+' || d == '-' || ((d == 'E' || d == 'e') && p > 0))) {
                    break;
                }
            }
        }
    }
    m_reader->returnToMark();
    m_reader->skip(p);
    return convertReal(buf, p);
}

hkIstream& hkIstream::operator>>(short& v)
{
    bool neg;
    const uint64_t m = parseInteger(neg);
    v = static_cast<short>(neg ? uint64_t(0) - m : m);
    return *this;
}

hkIstream& hkIstream::operator>>(unsigned short& v)
{
    bool neg;
    const uint64_t m = parseInteger(neg);
    v = static_cast<unsigned short>(neg ? uint64_t(0) - m : m);
    return *this;
}

hkIstream& hkIstream::operator>>(int& v)
{
    bool neg;
    const uint64_t m = parseInteger(neg);
    v = static_cast<int>(neg ? uint64_t(0) - m : m);
    return *this;
}

hkIstream& hkIstream::operator>>(unsigned int& v)
{
    bool neg;
    const uint64_t m = parseInteger(neg);
    v = static_cast<unsigned int>(neg ? uint64_t(0) - m : m);
    return *this;
}

hkIstream& hkIstream::operator>>(long long& v)
{
    bool neg;
    const uint64_t m = parseInteger(neg);
    v = static_cast<long long>(neg ? uint64_t(0) - m : m);
    return *this;
}

hkIstream& hkIstream::operator>>(unsigned long long& v)
{
    bool neg;
    const uint64_t m = parseInteger(neg);
    v = neg ? uint64_t(0) - m : m;
    return *this;
}

hkIstream& hkIstream::operator>>(float& v)
{
    v = parseReal();
    return *this;
}

hkIstream& hkIstream::operator>>(double& v)
{
    v = double(parseReal());
    return *this;
}

hkIstream& hkIstream::readBool(hkBool& v)
{
    if (!m_reader) {
        return *this;
    }
    skipWhitespace();
    char buf[6];
    m_reader->placeMark(6);
    const int n = m_reader->read(buf, 6);
    if (n >= 4 && buf[0] == 't' && buf[1] == 'r' && buf[2] == 'u' && buf[3] == 'e' && (n == 4 || isWhitespace(buf[4]))) {
        v = 1;
        m_reader->returnToMark();
        m_reader->skip(4);
    } else if (n >= 5 && buf[0] == 'f' && buf[1] == 'a' && buf[2] == 'l' && buf[3] == 's' && buf[4] == 'e' &&
               (n == 5 || isWhitespace(buf[5]))) {
        v = 0;
        m_reader->returnToMark();
        m_reader->skip(5);
    } else {
        m_reader->returnToMark();
    }
    return *this;
}

hkIstream& hkIstream::operator>>(bool& v)
{
    hkBool b = v ? 1 : 0;
    readBool(b);
    v = b != 0;
    return *this;
}

hkIstream& hkIstream::operator>>(char& c)
{
    if (m_reader) {
        m_reader->read(&c, 1);
    }
    return *this;
}

hkIstream& hkIstream::operator>>(hkTextString& s)
{
    if (!m_reader) {
        return *this;
    }
    skipWhitespace();
    hkInplaceArray<char, 64> word;
    for (;;) {
        m_reader->placeMark(1);
        const int c = m_reader->readChar();
        if (c == -1 || isWhitespace(c)) {
            break;
        }
        word.pushBack(char(c));
    }
    m_reader->returnToMark();
    s = hkTextString(word.begin(), word.getSize());
    return *this;
}

int hkIstream::readLine(char* buffer, int size, char delimiter)
{
    if (!m_reader) {
        return size > 0 ? (buffer[0] = 0, 0) : -1;
    }
    skipWhitespace();
    for (int i = 0; i < size; ++i) {
        const int c = m_reader->readChar();
        if (c == -1 || c == int(static_cast<signed char>(delimiter))) {
            buffer[i] = 0;
            return i;
        }
        buffer[i] = char(c);
    }
    return -1;
}
