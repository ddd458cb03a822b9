/*
 * Turns a marked byte stream into reference-counted nodes and, on request, into a tree of them.
 * readNextNode serves nodes from a pending stack first and otherwise scans the reader in marked
 * chunks, rewinding so that the stream stands exactly behind what was parsed. makeTag splits a raw
 * tag into a start or end element, and a self-closing tag leaves its end element on the pending
 * stack. expandElement pulls nodes through readNextNode and nests them until the root closes, with
 * parseDocument as its entry for a whole document. Failures leave their message in m_lastError,
 * which a later failure overwrites.
 */
#include "physics/base/serialize/hkXmlParser.h"

#include <cstring>

#include "physics/base/stream/hkStreamReader.h"

namespace {

// Used both as the mark's limit and as the read size, so one read can never run past what
// returnToMark has to restore.
constexpr int CHUNK = 32;

// The four whitespace characters of XML, tested directly so that the result does not depend on the
// C locale.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

struct Entity {
    const char* name;
    char value;
};
// The names stand without '&' and ';', since decodeEntities finds those two itself.
const Entity s_entities[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};

// {name="value"}* after the tag name; the attributes read before a malformed one are kept.
void parseAttributes(const char* s, int n, hkArray<hkXmlParser::Attribute>& out)
{
    // One attribute is taken per pass. For the six characters ` a="1"` the name is [1,2), the '='
    // is at 2, the value starts at 4 and the closing quote at 5 gives it length 1. Each early
    // return leaves the finished attributes in out.
    int i = 0;
    for (;;) {
        while (i < n && isSpace(s[i])) {
            ++i;
        }
        if (i >= n) {
            return;
        }
        const int nameStart = i;
        while (i < n && !isSpace(s[i]) && s[i] != '=') {
            ++i;
        }
        if (i >= n) {
            return;
        }
        const int nameEnd = i;
        while (i < n && isSpace(s[i])) {
            ++i;
        }
        if (i >= n || s[i] != '=') {
            return;
        }
        ++i;
        while (i < n && isSpace(s[i])) {
            ++i;
        }
        if (i >= n || s[i] != '"') {
            return;
        }
        const int valueStart = ++i;
        while (i < n && s[i] != '"') {
            ++i;
        }
        if (i >= n) {
            return;
        }
        // Added only once the closing quote was found, so out never holds a half-read attribute.
        hkXmlParser::Attribute a;
        a.m_name = hkTextString(s + nameStart, nameEnd - nameStart);
        a.m_value = hkTextString(s + valueStart, i - valueStart);
        out.pushBack(a);
        ++i;
    }
}

} // namespace

// Linear search in document order. The returned text belongs to the attribute, so it must not be
// used after the element is released.
const char* hkXmlParser::StartElement::getAttribute(const char* name, const char* fallback) const
{
    for (const Attribute& a : m_attributes) {
        if (hkStringCompare(a.m_name.cString(), name) == 0) {
            return a.m_value.cString();
        }
    }
    return fallback;
}

hkResult hkXmlParser::Characters::normalizeWhitespace(const char* extraSeparators)
{
    const char* s = m_name.cString();
    const int n = m_name.getLength();
    hkArray<char> out;
    out.reserve(n + 1);
    // The test of c matters because strchr also finds the terminating zero, which would make a
    // zero byte count as a separator.
    auto separator = [&](char c) { return isSpace(c) || (extraSeparators && c && std::strchr(extraSeparators, c)); };
    bool pending = false;
    for (int i = 0; i < n; ++i) {
        if (separator(s[i])) {
            // A separator is only remembered here and written before the next ordinary character.
            // With nothing written yet it is forgotten, and at the end of the text it is never
            // written, so "  a \t b " becomes "a b".
            pending = out.getSize() > 0;
            continue;
        }
        if (pending) {
            out.pushBack(' ');
            pending = false;
        }
        out.pushBack(s[i]);
    }
    m_name = hkTextString(out.begin() ? out.begin() : "", out.getSize());
    return HK_SUCCESS;
}

// Nodes still waiting to be returned belong to the parser and are released with it.
hkXmlParser::~hkXmlParser()
{
    for (Node* n : m_pendingNodes) {
        n->removeReference();
    }
}

void hkXmlParser::deleteTreeValue(void* value)
{
    Node* node;
    // The tree stores the pointer as untyped bytes, so it is copied out rather than read through a
    // cast.
    std::memcpy(&node, value, sizeof(node));
    if (node) {
        node->removeReference();
    }
}

// Returns HK_FAILURE itself, so that callers can set the message and leave in one statement.
hkResult hkXmlParser::fail(const char* text)
{
    m_lastError = text;
    return HK_FAILURE;
}

// Takes over the caller's reference. The array works as a stack: of several nodes put back, the
// last one is returned first.
void hkXmlParser::putBack(Node* node)
{
    m_pendingNodes.pushBack(node);
}

int hkXmlParser::decodeEntities(char* text, int n)
{
    // The write position never passes the read position, because a reference takes at least two
    // characters and yields one. That is what makes decoding in place possible.
    int out = 0;
    for (int i = 0; i < n; ++i) {
        if (text[i] != '&') {
            text[out++] = text[i];
            continue;
        }
        int semi = i + 1;
        while (semi < n && text[semi] != ';') {
            ++semi;
        }
        if (semi >= n) {
            return -1;
        }
        if (i + 1 < semi && text[i + 1] == '#') {
            // Characters between "&#" and ';'. For "&#65;" at i = 0, semi is 4 and digits is 2, so
            // "65" is converted and 'A' written.
            const int digits = semi - (i + 2);
            // Nine digits and the terminating zero just fill number.
            if (digits >= 10) {
                return -1;
            }
            char number[10];
            std::memcpy(number, text + i + 2, size_t(digits));
            number[digits] = 0;
            text[out++] = char(hkStringToInt(number) & 0xFF);
        } else {
            const Entity* found = nullptr;
            for (const Entity& e : s_entities) {
                const int len = int(std::strlen(e.name));
                if (semi - (i + 1) >= len && std::memcmp(text + i + 1, e.name, size_t(len)) == 0) {
                    found = &e;
                    break;
                }
            }
            if (!found) {
                return -1;
            }
            text[out++] = found->value;
        }
        // Continues at the ';', which the loop's increment then steps over.
        i = semi;
    }
    return out;
}

hkResult hkXmlParser::readUntil(hkStreamReader* reader, char stop, hkArray<char>* out)
{
    char chunk[CHUNK];
    for (;;) {
        reader->placeMark(CHUNK);
        const int n = reader->read(chunk, CHUNK);
        if (n <= 0) {
            return HK_FAILURE;
        }
        const void* hit = std::memchr(chunk, stop, size_t(n));
        // Without a hit the whole chunk has been consumed, and the next mark is placed right
        // behind it.
        if (!hit) {
            if (out) {
                out->insertAt(out->getSize(), chunk, n);
            }
            continue;
        }
        const int k = int(static_cast<const char*>(hit) - chunk);
        if (out) {
            out->insertAt(out->getSize(), chunk, k);
        }
        // The read may have gone beyond stop. With stop at index 4 of a full chunk, going back and
        // skipping 5 bytes leaves the other 27 for the next read.
        reader->returnToMark();
        reader->skip(k + 1);
        return HK_SUCCESS;
    }
}

// From the comment's '<': "-->" ends it, the opening's two dashes counting.
hkResult hkXmlParser::skipComment(hkStreamReader* reader)
{
    char chunk[CHUNK];
    // The count lives outside the chunk loop so that an end split over two chunks is still
    // recognised. It stays at 2 for longer runs of dashes, so "--->" ends a comment as well.
    int dashes = 0;
    for (;;) {
        reader->placeMark(CHUNK);
        const int n = reader->read(chunk, CHUNK);
        if (n <= 0) {
            return HK_FAILURE;
        }
        for (int i = 0; i < n; ++i) {
            if (chunk[i] == '-') {
                dashes = dashes < 2 ? dashes + 1 : 2;
            } else if (chunk[i] == '>' && dashes == 2) {
                reader->returnToMark();
                reader->skip(i + 1);
                return HK_SUCCESS;
            } else {
                dashes = 0;
            }
        }
    }
}

hkXmlParser::Node* hkXmlParser::makeTag(hkArray<char>& tag)
{
    // tag holds "<...", without the closing '>'
    const int length = decodeEntities(tag.begin(), tag.getSize());
    if (length < 0) {
        return nullptr;
    }
    const char* s = tag.begin();
    if (length >= 2 && s[1] == '/') {
        return hkCreateObject<EndElement>(s + 2, length - 2);
    }
    // From here end excludes the '/' of a self-closing tag. For `<a b="1"/` the length is 9, end
    // becomes 8, the name is the one character at index 1, and the six characters from index 2 go
    // to parseAttributes.
    int end = length;
    const bool selfClosing = end >= 2 && s[end - 1] == '/';
    if (selfClosing) {
        --end;
    }
    int nameEnd = 1;
    while (nameEnd < end && s[nameEnd] != ' ') {
        ++nameEnd;
    }
    StartElement* start = hkCreateObject<StartElement>(s + 1, nameEnd - 1);
    if (!start) {
        return nullptr;
    }
    if (nameEnd < end) {
        parseAttributes(s + nameEnd, end - nameEnd, start->m_attributes);
    }
    if (selfClosing) {
        // The matching end element is queued so that the next readNextNode returns it before
        // touching the stream. Callers therefore see the same pair of nodes as for "<a></a>".
        if (EndElement* close = hkCreateObject<EndElement>(s + 1, nameEnd - 1)) {
            putBack(close);
        }
    }
    return start;
}

hkResult hkXmlParser::readNextNode(Node** out, hkStreamReader* reader)
{
    *out = nullptr;
    // Pending nodes come before the reader is checked, so they can still be fetched with a null or
    // finished reader.
    if (m_pendingNodes.getSize() > 0) {
        *out = m_pendingNodes.back();
        m_pendingNodes.popBack();
        return HK_SUCCESS;
    }
    if (!reader || !reader->isOk()) {
        return fail("End of stream");
    }
    // Collects character data across chunks, and also across comments and processing instructions:
    // "a<!-- x -->b" gives the single text "ab".
    hkArray<char> text;
    char chunk[CHUNK];
    for (;;) {
        reader->placeMark(CHUNK);
        const int n = reader->read(chunk, CHUNK);
        if (n <= 0) {
            return fail("premature end of stream");
        }
        // Everything before the next '<' is text. The reader is then moved onto that '<', so the
        // following pass has it at chunk[0] and can tell the kind of markup from the characters
        // after it.
        if (chunk[0] != '<') {
            const void* lt = std::memchr(chunk, '<', size_t(n));
            const int k = lt ? int(static_cast<const char*>(lt) - chunk) : n;
            text.insertAt(text.getSize(), chunk, k);
            if (lt) {
                reader->returnToMark();
                reader->skip(k);
            }
            continue;
        }
        if (n < 2) {
            return fail("premature end of stream");
        }
        reader->returnToMark(); // the '<' is read again below
        if (chunk[1] == '?') {
            if (readUntil(reader, '>', nullptr) != HK_SUCCESS) {
                return fail("premature end of stream");
            }
            continue;
        }
        if (n >= 4 && chunk[1] == '!' && chunk[2] == '-' && chunk[3] == '-') {
            if (skipComment(reader) != HK_SUCCESS) {
                return fail("premature end of stream");
            }
            continue;
        }
        // The reader already stands on the '<' again, so returning the text now leaves the tag for
        // the next call.
        if (text.getSize() > 0) {
            bool blank = true;
            for (char c : text) {
                blank = blank && isSpace(c);
            }
            // Text of nothing but whitespace, such as indentation between tags, produces no node.
            // The test comes before decoding, so a whitespace character written as a reference
            // counts as content.
            if (!blank) {
                const int length = decodeEntities(text.begin(), text.getSize());
                if (length < 0) {
                    return fail("Bad tag");
                }
                *out = hkCreateObject<Characters>(text.begin(), length);
                return *out ? HK_SUCCESS : fail("Bad tag");
            }
            text.clear();
        }
        hkArray<char> tag;
        if (readUntil(reader, '>', &tag) != HK_SUCCESS) {
            return fail("premature end of stream");
        }
        if (tag.getSize() <= 1) { // nothing after the '<'
            return fail("Empty tag");
        }
        *out = makeTag(tag);
        return *out ? HK_SUCCESS : fail("Bad tag");
    }
}

hkResult hkXmlParser::expandElement(StartElement* start, hkNodeTree& tree, hkStreamReader* reader)
{
    // Releases the nodes of an earlier parse. The tree owns start from the append on.
    tree.clear(&deleteTreeValue);
    Node* value = start;
    hkNodeTree::Node* current = tree.append(nullptr, &value, int(sizeof(value)));
    if (!current) {
        return fail("Empty tag");
    }
    // current is the innermost open element. For "<a>x<b/></a>", x becomes a child of a, b is
    // appended and entered, its queued end element leads back to a, and "</a>" leads above the
    // root, which ends the loop.
    for (;;) {
        Node* node = nullptr;
        if (readNextNode(&node, reader) != HK_SUCCESS) {
            Node* open;
            std::memcpy(&open, hkNodeTree::getValue(current), sizeof(open));
            // Replaces the message readNextNode has set with the name of the element that was
            // still open. The nodes read so far stay in the tree.
            m_lastError.format("Missing closing tag of '%s'", open->m_name.cString());
            return HK_FAILURE;
        }
        if (!node) {
            return HK_SUCCESS;
        }
        Node* open;
        std::memcpy(&open, hkNodeTree::getValue(current), sizeof(open));
        switch (node->m_type) {
        case START_ELEMENT:
            current = tree.append(current, &node, int(sizeof(node)));
            break;
        case CHARACTERS:
            // Text is a leaf, so current does not move.
            tree.append(current, &node, int(sizeof(node)));
            break;
        default: {
            if (open->m_type != START_ELEMENT) {
                m_lastError.format("Unexpected end tag '%s'", node->m_name.cString());
                node->removeReference();
                return HK_FAILURE;
            }
            if (hkStringCompare(open->m_name.cString(), node->m_name.cString()) != 0) {
                m_lastError.format("Expected tag to end '%s' but got '%s'", open->m_name.cString(),
                                   node->m_name.cString());
                node->removeReference();
                return HK_FAILURE;
            }
            // End elements only steer the nesting. They never enter the tree and are released
            // here.
            node->removeReference();
            current = hkNodeTree::getParent(current);
            if (!current) {
                return HK_SUCCESS;
            }
            break;
        }
        }
    }
}

hkResult hkXmlParser::parseDocument(hkNodeTree& tree, hkStreamReader* reader)
{
    Node* first = nullptr;
    if (readNextNode(&first, reader) != HK_SUCCESS) {
        return HK_FAILURE;
    }
    if (!first) {
        return HK_SUCCESS;
    }
    // Comments, processing instructions and blank text before the root never arrive here, but any
    // other leading text does and is refused.
    if (first->m_type != START_ELEMENT) {
        first->removeReference();
        return fail("Document does not start with an element.");
    }
    return expandElement(static_cast<StartElement*>(first), tree, reader);
}
