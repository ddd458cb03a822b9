/*
 * Converts text to and from percent encoding and loads name=value pairs supplied by host callbacks
 * into a script object. MoxLoadVariables fetches the answer, splits it at '&' and '=', and only
 * then decodes each half with MoxUnescapeString before storing it in the target's property hash.
 */
#include "packages/mox/script/MoxUrlCodec.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/MoxStringValue.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/QvString.h"

#include <cstring>

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

bool IsAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

void MoxEscapeString(const char* text, QvString& out)
{
    static const char kDigits[] = "0123456789ABCDEF";
    // The output is emptied before the input is read, so text must not point into out. A null text
    // leaves out empty.
    out = "";
    if (!text)
        return;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (IsAlnum(*p)) {
            out.Append(reinterpret_cast<const char*>(p), 1);
        } else {
            // The high half of the byte comes first: a space, 0x20, becomes %20.
            const char e[3] = {'%', kDigits[*p >> 4], kDigits[*p & 15]};
            out.Append(e, 3);
        }
    }
}

void MoxUnescapeString(const char* text, QvString& out)
{
    out = "";
    if (!text)
        return;
    const size_t n = std::strlen(text);
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '+') {
            out.Append(" ", 1);
        } else if (c == '%' && i + 2 < n) {
            // Two characters are consumed whatever they are. "%41" gives 'A', "%4g" asserts and
            // gives the byte 4, and "%zq" gives 'q'.
            const char a = text[i + 1], b = text[i + 2];
            if (IsHex(a)) {
                char byte;
                if (IsHex(b)) {
                    byte = char(HexValue(a) * 16 + HexValue(b));
                } else {
                    MOX_ASSERT(false, "isxdigit(b)");
                    byte = char(HexValue(a));
                }
                out.Append(&byte, 1);
            } else {
                out.Append(&b, 1);
            }
            i += 2;
        } else {
            // A '%' without two characters after it is copied as it stands.
            out.Append(&c, 1);
        }
    }
}

bool MoxLoadVariables(MoxValue* target, const char* url)
{
    MoxValue* answer = nullptr;
    if (url) {
        if (!gMoxFuncs.pfnLoadVariables) {
            MOX_ASSERT(false, "gMoxFuncs.pfnLoadVariables");
            return false;
        }
        // The host is asked before the target is checked, so the callback runs even when there is
        // nowhere to store the result.
        answer = gMoxFuncs.pfnLoadVariables(url);
    } else {
        if (!gMoxFuncs.pfnLoadVariablesNULL) {
            MOX_ASSERT(false, "gMoxFuncs.pfnLoadVariablesNULL");
            return false;
        }
        answer = gMoxFuncs.pfnLoadVariablesNULL();
    }
    MoxNativeHash* hash = target ? target->GetNativeHash() : nullptr;
    if (!answer || !hash)
        return answer != nullptr && hash != nullptr;
    QvString text;
    MoxValue::ToString(answer, text);
    const char* p = text.CStr();
    while (*p) {
        const char* end = std::strchr(p, '&');
        const size_t len = end ? size_t(end - p) : std::strlen(p);
        // The last '=' inside the pair separates name and value.
        const char* eq = nullptr;
        // With "a=b=c" the name is "a=b" and the value "c".
        for (size_t i = 0; i < len; ++i) {
            if (p[i] == '=')
                eq = p + i;
        }
        // An empty pair has no '=' either, so "a=1&&b=2" stores only a. A single trailing '&'
        // simply ends the outer loop.
        if (!eq)
            break;
        QvString rawName, rawValue;
        rawName.Append(p, int32_t(eq - p));
        rawValue.Append(eq + 1, int32_t(p + len - eq - 1));
        QvString name, value;
        // Decoding after the split lets %26 and %3D stand for '&' and '=' inside a name or value.
        MoxUnescapeString(rawName.CStr(), name);
        MoxUnescapeString(rawValue.CStr(), value);
        if (name.IsEmpty()) {
            MoxDebugPrintf(0, "loadVariable for '%s' returned empty variable name\n", url ? url : "");
        } else {
            MoxStringValue* v = MoxStringValue::CreateEmpty();
            v->SetText(value);
            hash->Set(name, v);
        }
        if (!end)
            break;
        p = end + 1;
    }
    return true;
}
