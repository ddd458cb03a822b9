/*
 * Turns a text id into display text: the registered callback supplies the template, and the
 * formatter expands it into one of a ring of static buffers. The callback, its user pointer and
 * the ring position are shared by all callers, so until a callback is set every lookup gives null.
 */
#include "packages/savestorage/MessageFormat.h"

#include <cstring>

namespace Ostmc {
namespace {

TextCallback gTextCallback = nullptr;
void* gTextUser = nullptr;
char16_t gBuffers[kMessageBufferCount][kMessageBufferLength];
int gNextBuffer = 0;

} // namespace

void SetTextCallback(TextCallback callback, void* user)
{
    gTextCallback = callback;
    gTextUser = user;
}

const char16_t* LookUpText(int textId)
{
    return gTextCallback ? gTextCallback(textId, gTextUser) : nullptr;
}

size_t FormatTemplate(const char16_t* pattern, const char* types, const MessageArg* args, int argCount,
                      char16_t* out, size_t capacity)
{
    if (out == nullptr || capacity == 0) {
        return 0;
    }
    size_t n = 0;
    auto put = [&](char16_t c) {
        // Keeps one place for the terminator and drops what does not fit: with capacity 4, "12345"
        // becomes "123".
        if (n + 1 < capacity) {
            out[n++] = c;
        }
    };
    const size_t typeCount = types ? std::strlen(types) : 0;
    for (const char16_t* p = pattern; p && *p; ++p) {
        if (*p == u'"') {
            continue;
        }
        // Only one digit is read, so "%12" inserts argument 1 followed by a literal 2; a % without
        // a digit is copied as it is.
        if (*p == u'%' && p[1] >= u'0' && p[1] <= u'9') {
            const int index = int(p[1] - u'0');
            ++p;
            if (index >= argCount || size_t(index) >= typeCount || args == nullptr) {
                continue;
            }
            const MessageArg& a = args[index];
            if (types[index] == 'd') {
                char digits[16];
                // Widened to 64 bits so that negating -2147483648 does not overflow.
                int64_t v = a.number;
                const bool negative = v < 0;
                if (negative) {
                    v = -v;
                }
                int k = 0;
                do {
                    digits[k++] = char('0' + v % 10);
                    v /= 10;
                } while (v != 0);
                if (negative) {
                    put(u'-');
                }
                while (k > 0) {
                    put(char16_t(digits[--k]));
                }
            } else if (types[index] == 's' && a.text) {
                for (const char16_t* s = a.text; *s; ++s) {
                    put(*s);
                }
            }
            continue;
        }
        put(*p);
    }
    out[n] = 0;
    return n;
}

const char16_t* FormatMessage(int textId, const char* types, const MessageArg* args, int argCount)
{
    const char16_t* pattern = LookUpText(textId);
    if (pattern == nullptr) {
        return nullptr;
    }
    // A missing template has returned above without using up a buffer; a result stays intact until
    // the fifth later call that finds a template.
    char16_t* out = gBuffers[gNextBuffer];
    gNextBuffer = (gNextBuffer + 1) % kMessageBufferCount;
    FormatTemplate(pattern, types, args, argCount, out, kMessageBufferLength);
    return out;
}

} // namespace Ostmc
