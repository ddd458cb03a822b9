/*
 * Reads XML directly from NUL-terminated text, without building a tree or allocating memory.
 * Positions are pointers into that text, so it must outlive them. XmlFind follows a dotted path to
 * an element, XmlNextSibling steps to the next one of the same name, and the content readers turn
 * the element's text into a string, number or address. A failed search gives null, which the
 * content readers accept and answer with the default, so calls can be nested without checks
 * between them.
 */
#include "packages/net/XmlReader.h"

#include <cstring>

namespace {

// NUL is not blank, so skipping stops at the end of the text. The cast keeps bytes from 0x80 up,
// as in UTF-8, from counting as blanks where char is signed.
bool Blank(char c) { return c != 0 && uint8_t(c) <= 0x20; }

const char* SkipBlanks(const char* p)
{
    while (Blank(*p))
        ++p;
    return p;
}

bool StartsWith(const char* p, const char* prefix)
{
    for (; *prefix != 0; ++p, ++prefix)
        if (*p != *prefix)
            return false;
    return true;
}

// The position after `marker` at or after p, or null when the text ends first.
const char* After(const char* p, const char* marker)
{
    const char* found = std::strstr(p, marker);
    return found != nullptr ? found + std::strlen(marker) : nullptr;
}

// From a tag's '<': the position of its closing '>' (quoted attribute values may hold '>'), or null.
const char* TagEnd(const char* p)
{
    // Holds the quote character that is open, so an apostrophe inside double quotes does not end
    // the value.
    char quote = 0;
    for (++p; *p != 0; ++p) {
        if (quote != 0) {
            if (*p == quote)
                quote = 0;
        } else if (*p == '"' || *p == '\'') {
            quote = *p;
        } else if (*p == '>') {
            return p;
        }
    }
    return nullptr;
}

bool NameEnd(char c) { return c == 0 || Blank(c) || c == '/' || c == '>'; }

// Skips a "<!" construct with nested angle brackets (comments and CDATA whole); after its '>'.
const char* SkipConstruct(const char* p)
{
    const char* after = nullptr;
    // CDATA and comments are handled first because they may hold unbalanced brackets that would
    // upset the depth count.
    if (XmlIsCdataStart(p, &after))
        return After(after, "]]>");
    if (StartsWith(p, "<!--"))
        return After(p + 4, "-->");
    // Counts brackets so that a DOCTYPE with inner declarations is skipped whole: <!DOCTYPE a
    // [<!ELEMENT b ANY>]> goes through depths 1, 2, 1, 0.
    int depth = 0;
    for (; *p != 0; ++p) {
        if (*p == '<')
            ++depth;
        else if (*p == '>' && --depth == 0)
            return p + 1;
    }
    return nullptr;
}

// Skips one item at '<'; the position right after it, or null when the text ends inside it.
const char* SkipItem(const char* p)
{
    // Depth counts open elements; names of closing tags are not compared. In <a><b/></a> it is 1
    // after <a>, still 1 after the empty <b/>, and 0 after </a>, where the skip ends.
    int depth = 0;
    while (*p != 0) {
        if (*p != '<') {
            ++p;
            continue;
        }
        if (p[1] == '?') {
            p = After(p + 2, "?>");
        } else if (p[1] == '!') {
            p = SkipConstruct(p);
        } else if (p[1] == '/') {
            const char* end = TagEnd(p);
            if (end == nullptr)
                return nullptr;
            p = end + 1;
            // Also ends the skip when it began at a closing tag, where the depth drops below 0.
            if (--depth <= 0)
                return p;
            continue;
        } else {
            const char* end = TagEnd(p);
            if (end == nullptr)
                return nullptr;
            const bool empty = end[-1] == '/';
            p = end + 1;
            if (!empty)
                ++depth;
        }
        if (p == nullptr)
            return nullptr;
        // Depth 0 here means that the item was a single construct or an empty element outside any
        // open one.
        if (depth == 0)
            return p;
    }
    return nullptr;
}

// Whether the tag name at `tag` (after '<') equals the path name at `name` (ending at '.' or NUL),
// "%*" matching any run of characters up to the path's next character.
bool NameMatches(const char* tag, const char* name)
{
    while (*name != 0 && *name != '.') {
        if (name[0] == '%' && name[1] == '*') {
            name += 2;
            // The wildcard run ends at the first occurrence of this character and is not retried
            // further on. "%*:Body" matches "s:Body"; a "%*" at the end of the path takes the rest
            // of the name.
            const char next = *name;
            while (!NameEnd(*tag) && *tag != next)
                ++tag;
            continue;
        }
        if (NameEnd(*tag) || *tag != *name)
            return false;
        ++tag;
        ++name;
    }
    return NameEnd(*tag);
}

const char* NameEndOf(const char* name)
{
    while (*name != 0 && *name != '.')
        ++name;
    return name;
}

// Content start for the number readers: null without content, else after the leading blanks.
const char* ContentAfterBlanks(const char* element)
{
    const char* p = XmlContentStart(element);
    return p != nullptr ? SkipBlanks(p) : nullptr;
}

} // namespace

bool XmlIsCdataStart(const char* position, const char** after)
{
    if (position == nullptr || !StartsWith(position, "<![CDATA["))
        return false;
    if (after != nullptr)
        *after = position + 9;
    return true;
}

bool XmlIsCdataEnd(const char* position, const char** after)
{
    if (position == nullptr || !StartsWith(position, "]]>"))
        return false;
    if (after != nullptr)
        *after = position + 3;
    return true;
}

// Gives the next item after the element and any blanks, or null when nothing but blanks follows.
const char* XmlSkipElement(const char* position)
{
    if (position == nullptr || *position != '<')
        return nullptr;
    const char* p = SkipItem(position);
    if (p == nullptr)
        return nullptr;
    p = SkipBlanks(p);
    return *p != 0 ? p : nullptr;
}

// Null stands for both a missing element and an empty one such as <a/>; <a></a> does have content,
// of zero length.
const char* XmlContentStart(const char* element)
{
    if (element == nullptr || *element != '<')
        return nullptr;
    const char* end = TagEnd(element);
    if (end == nullptr || end[-1] == '/')
        return nullptr;
    return end + 1;
}

// Without a leading dot the element at position is itself the first candidate; with one the search
// starts inside it. A trailing dot returns the start of the content instead of the element. Path
// "a.b" on <a/><a><b>1</b></a> passes the empty first a, enters the second and returns the '<' of
// <b>.
const char* XmlFind(const char* position, const char* path)
{
    if (position == nullptr || path == nullptr || *position == 0 || *path == 0)
        return nullptr;
    const char* p = position;
    if (*path == '.') {
        ++path;
        if (*p == '<' && p[1] != '?' && p[1] != '!' && p[1] != '/') {
            p = XmlContentStart(p);
            if (p == nullptr)
                return nullptr;
        }
        if (*path == 0)
            return p;
    }
    for (;;) {
        while (*p != 0 && *p != '<')
            ++p;
        // A closing tag ends the level being searched. The search does not climb back out, so once
        // inside a matching element, later siblings of that element are not tried.
        if (*p == 0 || p[1] == '/')
            return nullptr;
        if (p[1] == '?' || p[1] == '!') {
            p = SkipItem(p);
            if (p == nullptr)
                return nullptr;
            continue;
        }
        if (NameMatches(p + 1, path)) {
            const char* rest = NameEndOf(path);
            if (*rest == 0)
                return p;
            const char* content = XmlContentStart(p);
            if (content != nullptr) {
                // Descends by dropping the matched name from the path and going on from the
                // element's content.
                path = rest + 1;
                if (*path == 0)
                    return content;
                p = content;
                continue;
            }
            // An empty element holds nothing: a later one of the same name may.
        }
        p = SkipItem(p);
        if (p == nullptr)
            return nullptr;
    }
}

const char* XmlNextSibling(const char* element)
{
    if (element == nullptr || *element != '<')
        return nullptr;
    const char* name = element + 1;
    size_t nameLength = 0;
    while (!NameEnd(name[nameLength]))
        ++nameLength;
    const char* p = SkipItem(element);
    while (p != nullptr) {
        while (*p != 0 && *p != '<')
            ++p;
        if (*p == 0 || p[1] == '/')
            return nullptr;
        // The name must also end at the same length, so <item> does not match <items>.
        if (p[1] != '?' && p[1] != '!' && std::strncmp(p + 1, name, nameLength) == 0 && NameEnd(p[1 + nameLength]))
            return p;
        p = SkipItem(p);
    }
    return nullptr;
}

// Takes the position just after '&' and returns the one after the entity, with the ';' optional.
// "#65;" and "#x41;" both give 'A'. An unrecognised entity gives '~' and returns position
// unchanged.
const char* XmlDecodeEntity(const char* position, char* out)
{
    const char* p = position;
    int value = -1;
    if (p[0] == '#' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        int digits = 0;
        value = 0;
        for (;; ++p, ++digits) {
            const char c = *p;
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                break;
            // Keeping the low byte at each digit stops a long number from overflowing; the result
            // is a single byte.
            value = (value * 16 + d) & 0xFF;
        }
        if (digits == 0)
            value = -1;
    } else if (p[0] == '#' && p[1] >= '0' && p[1] <= '9') {
        value = 0;
        for (++p; *p >= '0' && *p <= '9'; ++p)
            value = (value * 10 + (*p - '0')) & 0xFF;
    } else {
        static const struct {
            const char* name;
            char byte;
        } kNames[] = {{"amp", '&'}, {"apos", '\''}, {"quot", '"'}, {"lt", '<'}, {"gt", '>'}};
        for (const auto& n : kNames)
            if (StartsWith(p, n.name)) {
                value = uint8_t(n.byte);
                p += std::strlen(n.name);
                break;
            }
    }
    if (value < 0) {
        *out = '~';
        return position;
    }
    *out = char(value);
    return *p == ';' ? p + 1 : p;
}

// Returns the length written, without the NUL, and cuts longer text to outSize - 1 characters. A
// missing or empty element gives the default text, or -1 without touching out when there is none.
int XmlContentText(const char* element, char* out, int outSize, const char* defaultText)
{
    if (out == nullptr || outSize <= 0)
        return -1;
    const char* p = XmlContentStart(element);
    int n = 0;
    if (p == nullptr) {
        if (defaultText == nullptr)
            return -1;
        for (; defaultText[n] != 0 && n < outSize - 1; ++n)
            out[n] = defaultText[n];
        out[n] = 0;
        return n;
    }
    p = SkipBlanks(p);
    const char* after = nullptr;
    // Recognised only at the start of the content. Its characters are copied as they stand, so
    // "&amp;" stays five characters.
    if (XmlIsCdataStart(p, &after)) {
        for (p = after; *p != 0 && !XmlIsCdataEnd(p, nullptr) && n < outSize - 1; ++p)
            out[n++] = *p;
    } else {
        while (*p != 0 && *p != '<' && n < outSize - 1) {
            if (*p == '&') {
                char c;
                // For an unknown entity the '&' becomes '~' and the rest is copied as plain text:
                // "&foo;" gives "~foo;".
                const char* next = XmlDecodeEntity(p + 1, &c);
                out[n++] = c;
                p = next == p + 1 && c == '~' ? p + 1 : next;
            } else {
                out[n++] = *p++;
            }
        }
    }
    // Trims trailing blanks after decoding, so a blank written as an entity at the end goes too.
    while (n > 0 && uint8_t(out[n - 1]) <= 0x20)
        --n;
    out[n] = 0;
    return n;
}

// The default is for an element without content; content that has no digits gives 0. Reading stops
// at the first other character, so "12px" gives 12.
int XmlContentInteger(const char* element, int defaultValue)
{
    const char* p = ContentAfterBlanks(element);
    if (p == nullptr)
        return defaultValue;
    if (*p == '+')
        ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    // Unsigned arithmetic wraps where a signed int would overflow, and 0u - value gives the
    // negative: "-5" becomes 0xFFFFFFFB, which is -5 as an int.
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10u + uint32_t(*p - '0');
    return int(negative ? 0u - value : value);
}

uint32_t XmlContentAddress(const char* element, uint32_t defaultValue)
{
    const char* p = ContentAfterBlanks(element);
    if (p == nullptr)
        return defaultValue;
    uint32_t address = 0;
    for (int k = 0; k < 4; ++k) {
        uint32_t part = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            part = part * 10u + uint32_t(*p - '0');
        address = address << 8 | (part & 0xFF);
        if (k < 3) {
            // All three dots are required, so "1.2.3" gives the default; text after the fourth
            // part is ignored.
            if (*p != '.')
                return defaultValue;
            ++p;
        }
    }
    return address;
}
