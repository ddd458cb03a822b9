/*
 * Builds the memory image of an object from its XML elements, using the class's reflected members
 * to place each value. readObjectInto reserves the object in a growing byte array, readMembers
 * walks the parameters inside an element, and readMember decodes one of them, calling readMembers
 * again for nested structs. Strings and array elements are appended behind the object. Pointer
 * slots stay zero in the image and are recorded in the hkRelocationInfo instead, so places are
 * passed around as offsets, which survive growth of the array. The parser is shared state: a node
 * read too far is put back, and content readers leave the closing tag to their caller. readRaw
 * works apart from this and decodes base64 text straight from the stream.
 */
#include "physics/base/serialize/hkXmlObjectReader.h"

#include <cstring>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkBuiltinTypeRegistry.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/stream/hkIstream.h"
#include "physics/base/stream/hkStreamReader.h"
#include "physics/base/string/hkString.h"
#include "physics/base/system/hkError.h"

namespace {

using Member = hkClassMember;
using Node = hkXmlParser::Node;

// Limits the recursion between readMembers and readMember, so a deeply nested document fails
// instead of exhausting the stack.
constexpr int MAX_DEPTH = 32;
// Bytes one array of structs may reserve for its declared elements.
constexpr int64_t MAX_ARRAY_BYTES = int64_t(16) << 20;
// Pointer slots have the size used by the running program, because the image is laid out for its
// own class records.
constexpr int POINTER = int(sizeof(void*));

// Accepts null, so failure paths can call it whether or not the parser delivered a node.
void release(Node* n)
{
    if (n) {
        n->removeReference();
    }
}

// Rounds the size up to a multiple of 16 with zero bytes: 20 becomes 32, and 32 stays 32.
void padTo16(hkArray<char>& data)
{
    const int size = (data.getSize() + 15) & ~15;
    data.setSize(size, 0);
}

// Words of a canonical text (single spaces between).
void splitWords(const hkTextString& text, hkArray<hkTextString>& out)
{
    const char* s = text.cString();
    int i = 0;
    const int n = text.getLength();
    while (i < n) {
        while (i < n && s[i] == ' ') {
            ++i;
        }
        const int start = i;
        while (i < n && s[i] != ' ') {
            ++i;
        }
        if (i > start) {
            out.pushBack(hkTextString(s + start, i - start));
        }
    }
}

// One value of a plain type from the text stream into dst (the type's running size); false when
// the stream failed.
bool readValue(hkIstream& in, int type, char* dst)
{
    // Reads n numbers one after another. Stream errors are not checked here; the isOk at the end
    // of readValue covers all of them.
    auto floats = [&](float* f, int n) {
        for (int i = 0; i < n; ++i) {
            in >> f[i];
        }
    };
    switch (type) {
    case Member::TYPE_BOOL: {
        hkBool b = 0;
        in.readBool(b);
        *dst = char(b ? 1 : 0);
        break;
    }
    case Member::TYPE_CHAR: {
        char c = 0;
        in >> c;
        *dst = c;
        break;
    }
    // Goes through an int so that the text is parsed as a number and not as a single character.
    // The low byte is kept, so -1 is stored as 0xFF for both types.
    case Member::TYPE_INT8:
    case Member::TYPE_UINT8: {
        int v = 0;
        in >> v;
        *dst = char(v & 0xFF);
        break;
    }
    case Member::TYPE_INT16: {
        short v = 0;
        in >> v;
        std::memcpy(dst, &v, 2);
        break;
    }
    case Member::TYPE_UINT16: {
        unsigned short v = 0;
        in >> v;
        std::memcpy(dst, &v, 2);
        break;
    }
    case Member::TYPE_INT32: {
        int v = 0;
        in >> v;
        std::memcpy(dst, &v, 4);
        break;
    }
    case Member::TYPE_UINT32: {
        unsigned v = 0;
        in >> v;
        std::memcpy(dst, &v, 4);
        break;
    }
    case Member::TYPE_INT64: {
        long long v = 0;
        in >> v;
        std::memcpy(dst, &v, 8);
        break;
    }
    // Always writes 8 bytes to dst, even for TYPE_ULONG where pointers are shorter. Callers
    // therefore pass a 64-byte scratch buffer and copy only valueSize bytes out of it.
    case Member::TYPE_UINT64:
    case Member::TYPE_ULONG: {
        unsigned long long v = 0;
        in >> v;
        std::memcpy(dst, &v, 8);
        break;
    }
    case Member::TYPE_REAL: {
        float f = 0;
        in >> f;
        std::memcpy(dst, &f, 4);
        break;
    }
    case Member::TYPE_VECTOR4:
    case Member::TYPE_QUATERNION: {
        float f[4] = {};
        floats(f, 4);
        std::memcpy(dst, f, 16);
        break;
    }
    // The text holds nine numbers, but each group of three fills a row of four floats, so numbers
    // 4 to 6 land in f[4] to f[6]. The fourth float of each group stays zero.
    case Member::TYPE_MATRIX3:
    case Member::TYPE_ROTATION: {
        float f[12] = {};
        for (int c = 0; c < 3; ++c) {
            floats(f + 4 * c, 3);
        }
        std::memcpy(dst, f, 48);
        break;
    }
    // Ten numbers in the text, in groups of 3, 4 and 3, become twelve floats. f[3] and f[11] are
    // padding and stay zero.
    case Member::TYPE_QSTRANSFORM: {
        float f[12] = {};
        floats(f, 3);
        floats(f + 4, 4);
        floats(f + 8, 3);
        std::memcpy(dst, f, 48);
        break;
    }
    case Member::TYPE_MATRIX4: {
        float f[16] = {};
        floats(f, 16);
        std::memcpy(dst, f, 64);
        break;
    }
    // Twelve numbers in the text: the fourth float of each group is not stored there. It is zero
    // for the first three groups and 1 for the last, which is set by hand below.
    case Member::TYPE_TRANSFORM: {
        float f[16] = {};
        for (int c = 0; c < 4; ++c) {
            floats(f + 4 * c, 3);
        }
        f[15] = 1.0f;
        std::memcpy(dst, f, 64);
        break;
    }
    default: {
        char text[64];
        hkStringPrint(text, int(sizeof(text)), "Class member unknown / unhandled: %i", type);
        hkError::report(hkError::MESSAGE_ERROR, 0x19fca9ad, text, __FILE__, __LINE__);
        return false;
    }
    }
    return in.isOk();
}

// TYPE_ULONG is as wide as a pointer in the running program, so its size is taken from there and
// not from the type table.
int valueSize(int type)
{
    return type == Member::TYPE_ULONG ? POINTER : Member::getClassMemberTypeProperties(type).m_size;
}

// Writes a null pointer, then the count, then for arrays with a capacity the count again with its
// two top bits set: 3 elements give 0xC0000003. withCapacity must be false for a simple array,
// whose header ends after the count; the extra word would overwrite the bytes that follow. The
// pointer itself comes from a relocation.
void writeArrayHeader(hkArray<char>& data, int at, int count, bool withCapacity)
{
    std::memset(data.begin() + at, 0, size_t(POINTER));
    std::memcpy(data.begin() + at + POINTER, &count, 4);
    if (withCapacity) {
        const uint32_t capacity = uint32_t(count) | 0xC0000000u;
        std::memcpy(data.begin() + at + POINTER + 4, &capacity, 4);
    }
}

} // namespace

// Appends n zero bytes at the next aligned place and returns their offset. With 20 bytes present,
// n 8 and alignment 16, the result is 32 and the new size 40. The alignment must be a power of two
// for the mask to work. Growing may move the storage, so callers keep offsets and call
// data.begin() afresh after each reserve.
int hkXmlReserve(hkArray<char>& data, int n, int alignment)
{
    const int start = (data.getSize() + alignment - 1) & ~(alignment - 1);
    data.setSize(start + n, 0);
    return start;
}

// A parser passed in gets an extra reference, while one created here already carries its own.
// Either way the reader holds exactly one, which the destructor gives back.
hkXmlObjectReader::hkXmlObjectReader(hkXmlParser* parser) : m_parser(parser ? parser : hkCreateObject<hkXmlParser>())
{
    if (parser) {
        parser->addReference();
    }
}

hkXmlObjectReader::~hkXmlObjectReader()
{
    if (m_parser) {
        m_parser->removeReference();
    }
}

// Reads the text up to the next tag. An element without text gives an empty string and success,
// with its end tag put back so the caller finds it in both cases. A start tag where text was
// expected is a failure. Canonical text has its whitespace and the given separators normalized;
// strings are read without this so their blanks survive.
hkResult hkXmlObjectReader::readText(hkStreamReader* stream, hkTextString& out, const char* separators,
                                     bool canonical)
{
    out = "";
    Node* node = nullptr;
    if (m_parser->readNextNode(&node, stream) != HK_SUCCESS || !node) {
        return HK_FAILURE;
    }
    if (node->m_type == hkXmlParser::CHARACTERS) {
        auto* text = static_cast<hkXmlParser::Characters*>(node);
        if (canonical) {
            text->normalizeWhitespace(separators);
        }
        out = text->m_name;
        release(node);
        return HK_SUCCESS;
    }
    if (node->m_type == hkXmlParser::END_ELEMENT) {
        m_parser->putBack(node);
        return HK_SUCCESS;
    }
    release(node);
    return HK_FAILURE;
}

// Counts nested start and end tags. The end tag met at depth zero belongs to the enclosing
// element, so it is put back for the caller, which still has to read it.
hkResult hkXmlObjectReader::skipContent(hkStreamReader* stream)
{
    int depth = 0;
    for (;;) {
        Node* node = nullptr;
        if (m_parser->readNextNode(&node, stream) != HK_SUCCESS || !node) {
            return HK_FAILURE;
        }
        if (node->m_type == hkXmlParser::START_ELEMENT) {
            ++depth;
        } else if (node->m_type == hkXmlParser::END_ELEMENT) {
            if (depth == 0) {
                m_parser->putBack(node);
                return HK_SUCCESS;
            }
            --depth;
        }
        release(node);
    }
}

// The element class comes first as a stored class record; the running program's record of its
// name stands for it (a document's record is never trusted to describe memory), then one
// nested object per element. Header: class, data, count.
hkResult hkXmlObjectReader::readHomogeneousArray(int at, hkArray<char>& data, hkXmlParser::StartElement* param,
                                                 hkStreamReader* stream, hkRelocationInfo& relocations, int depth)
{
    const int64_t declared = hkStringToInt(param->getAttribute("numelements", "0"));
    Node* node = nullptr;
    if (m_parser->readNextNode(&node, stream) != HK_SUCCESS || !node) {
        release(node);
        return HK_FAILURE;
    }
    if (node->m_type == hkXmlParser::END_ELEMENT) {
        m_parser->putBack(node); // no class: an empty array
        return HK_SUCCESS;
    }
    if (node->m_type != hkXmlParser::START_ELEMENT ||
        hkStringCompare(static_cast<hkXmlParser::StartElement*>(node)->m_name.cString(), "hkobject") != 0) {
        release(node);
        return HK_FAILURE;
    }
    const char* name = static_cast<hkXmlParser::StartElement*>(node)->getAttribute("name", nullptr);
    // The lookup uses the name attribute of the node, so it has to come before the node is
    // released.
    const hkClass* element = name ? hkBuiltinTypeRegistry::getStaticClassNameRegistry().getClassByName(name) : nullptr;
    release(node);
    // the stored record itself is passed over
    Node* end = nullptr;
    if (skipContent(stream) != HK_SUCCESS || m_parser->readNextNode(&end, stream) != HK_SUCCESS || !end) {
        release(end);
        return HK_FAILURE;
    }
    release(end);
    if (!element) {
        hkError::report(hkError::MESSAGE_WARNING, 0x4f1e0061, "Array of objects of a class this program does not know",
                        __FILE__, __LINE__);
        return HK_FAILURE;
    }
    const int size = element->getObjectSize();
    if (declared < 0 || size <= 0 || declared * size > MAX_ARRAY_BYTES) {
        return HK_FAILURE;
    }
    const int count = int(declared);
    // The bound above keeps count * size within an int. All elements are reserved in one block
    // before any is read, because reading them appends their strings and arrays to the same data.
    const int start = hkXmlReserve(data, count * size, 16);
    padTo16(data);
    for (int k = 0; k < count; ++k) {
        Node* item = nullptr;
        if (m_parser->readNextNode(&item, stream) != HK_SUCCESS || !item ||
            item->m_type != hkXmlParser::START_ELEMENT) {
            release(item);
            return HK_FAILURE;
        }
        // readMembers consumes the closing tag of the item too, so the next turn of the loop
        // starts at the next item.
        const hkResult r = readMembers(*element, start + k * size, data, static_cast<hkXmlParser::StartElement*>(item),
                                       stream, relocations, depth + 1);
        release(item);
        if (r != HK_SUCCESS) {
            return HK_FAILURE;
        }
    }
    // Both pointers are left null in the image and described by relocations: the class as a global
    // one, the data as a local one. With 8-byte pointers the header has the class at 0, the data
    // at 8 and the count at 16. An empty array gets its class but no data relocation.
    const hkClass* nothing = nullptr;
    std::memcpy(data.begin() + at, &nothing, sizeof(nothing));
    std::memcpy(data.begin() + at + POINTER, &nothing, sizeof(nothing));
    const int32_t stored = count;
    std::memcpy(data.begin() + at + 2 * POINTER, &stored, sizeof(stored));
    relocations.addGlobal(at, const_cast<hkClass*>(element), &hkClassClass);
    if (count >= 1) {
        relocations.addLocal(at + POINTER, start);
    }
    return HK_SUCCESS;
}

// The slot is an offset to a pointer in data. A text of one zero character stands for the null
// string and leaves the slot null, whereas an empty text is stored as a single terminator with a
// relocation, so the two stay distinct after loading.
void hkXmlObjectReader::storeString(hkArray<char>& data, int slot, const hkTextString& text,
                                    hkRelocationInfo& relocations)
{
    if (text.getLength() == 1 && text[0] == 0) {
        return; // the null string
    }
    const int at = hkXmlReserve(data, text.getLength() + 1, 16);
    std::memcpy(data.begin() + at, text.cString(), size_t(text.getLength()) + 1);
    relocations.addLocal(slot, at);
    padTo16(data);
}

// Decodes one parameter into the member at offset at. On success the closing tag of the parameter
// is still unread, since readMembers checks it. The parameter element is needed only for the
// declared element count of arrays.
hkResult hkXmlObjectReader::readMember(const Member& m, int at, hkArray<char>& data, hkXmlParser::StartElement* param,
                                       hkStreamReader* stream, hkRelocationInfo& relocations, int depth)
{
    // A plain member counts as an array of one, so the loops below serve both it and fixed-size C
    // arrays.
    const int n = m.m_cArraySize > 0 ? m.m_cArraySize : 1;
    hkTextString text;
    switch (m.m_type) {
    case Member::TYPE_POINTER:
    case Member::TYPE_FUNCTIONPOINTER:
        if (m.m_type == Member::TYPE_POINTER && m.m_subtype == Member::TYPE_CHAR) {
            if (readText(stream, text, nullptr, false) != HK_SUCCESS) {
                return HK_FAILURE;
            }
            storeString(data, at, text, relocations);
            return HK_SUCCESS;
        }
        if (readText(stream, text, nullptr, true) != HK_SUCCESS) {
            return HK_FAILURE;
        }
        // Each word names an object and becomes an import for its slot. Surplus words are ignored
        // and slots without a word keep their bytes. For a function pointer the text is read and
        // dropped.
        if (m.m_type == Member::TYPE_POINTER) {
            hkArray<hkTextString> words;
            splitWords(text, words);
            for (int k = 0; k < n && k < words.getSize(); ++k) {
                relocations.addImport(at + k * POINTER, words[k].cString());
            }
        }
        return HK_SUCCESS;
    case Member::TYPE_CSTRING:
        if (readText(stream, text, nullptr, false) != HK_SUCCESS) {
            return HK_FAILURE;
        }
        storeString(data, at, text, relocations);
        return HK_SUCCESS;
    case Member::TYPE_ENUM: {
        if (readText(stream, text, nullptr, true) != HK_SUCCESS) {
            return HK_FAILURE;
        }
        // An empty text, a member without an enum record and an unknown name all give 0 and do not
        // fail the read.
        int value = 0;
        if (text.getLength() > 0 && m.m_enum && m.m_enum->getValueOfName(text.cString(), &value) != HK_SUCCESS) {
            value = 0;
        }
        m.setEnumValue(data.begin() + at, value);
        return HK_SUCCESS;
    }
    case Member::TYPE_FLAGS: {
        if (readText(stream, text, nullptr, true) != HK_SUCCESS) {
            return HK_FAILURE;
        }
        // Splits the text at each '|'. A part that starts with a digit is taken as a number,
        // others are looked up by name, and unknown names add nothing. For example, "3|8" gives 3
        // + 8 = 11.
        uint32_t bits = 0;
        const char* s = text.cString();
        for (int i = 0; i < text.getLength();) {
            int j = i;
            while (j < text.getLength() && s[j] != '|') {
                ++j;
            }
            const hkTextString part(s + i, j - i);
            if (part.getLength() > 0 && part[0] >= '0' && part[0] <= '9') {
                bits += hkStringToInt(part.cString());
            } else if (m.m_enum) {
                int v = 0;
                if (m.m_enum->getValueOfName(part.cString(), &v) == HK_SUCCESS) {
                    bits += uint32_t(v);
                }
            }
            i = j + 1;
        }
        m.setEnumValue(data.begin() + at, int(bits));
        return HK_SUCCESS;
    }
    case Member::TYPE_STRUCT: {
        if (!m.m_class) {
            return skipContent(stream);
        }
        for (int k = 0; k < n; ++k) {
            Node* node = nullptr;
            if (m_parser->readNextNode(&node, stream) != HK_SUCCESS || !node) {
                return HK_FAILURE;
            }
            // Fewer structs than the C array holds are accepted: the tag that ended the list goes
            // back to the parser and the remaining elements keep their bytes.
            if (node->m_type != hkXmlParser::START_ELEMENT) {
                m_parser->putBack(node);
                break;
            }
            const hkResult r = readMembers(*m.m_class, at + k * m.m_class->getObjectSize(), data,
                                           static_cast<hkXmlParser::StartElement*>(node), stream, relocations, depth + 1);
            release(node);
            if (r != HK_SUCCESS) {
                return HK_FAILURE;
            }
        }
        return HK_SUCCESS;
    }
    case Member::TYPE_VARIANT: {
        if (readText(stream, text, "()", true) != HK_SUCCESS) {
            return HK_FAILURE;
        }
        hkArray<hkTextString> words;
        splitWords(text, words);
        // The two words fill the two pointers of the variant, in the order they are written. With
        // fewer than two words neither is imported.
        if (words.getSize() >= 2) {
            relocations.addImport(at, words[0].cString());
            relocations.addImport(at + POINTER, words[1].cString());
        }
        return HK_SUCCESS;
    }
    case Member::TYPE_ARRAY:
    case Member::TYPE_INPLACEARRAY:
    case Member::TYPE_SIMPLEARRAY: {
        const bool withCapacity = m.m_type != Member::TYPE_SIMPLEARRAY;
        int count = 0;
        int start = 0;
        switch (m.m_subtype) {
        case Member::TYPE_STRUCT: {
            if (!m.m_class) {
                if (skipContent(stream) != HK_SUCCESS) {
                    return HK_FAILURE;
                }
                break;
            }
            // the elements lie together, their strings and arrays after them: the declared
            // count is reserved first, bounded so a lying count cannot claim unbounded memory,
            // and every declared element must be present
            const int declared = int(hkStringToInt(param->getAttribute("numelements", "0")));
            const int size = m.m_class->getObjectSize();
            if (declared < 0 || size <= 0 || int64_t(declared) * size > MAX_ARRAY_BYTES) {
                return HK_FAILURE;
            }
            start = hkXmlReserve(data, declared * size, 16);
            padTo16(data);
            for (int k = 0; k < declared; ++k) {
                Node* node = nullptr;
                if (m_parser->readNextNode(&node, stream) != HK_SUCCESS || !node ||
                    node->m_type != hkXmlParser::START_ELEMENT) {
                    release(node);
                    return HK_FAILURE;
                }
                const hkResult r = readMembers(*m.m_class, start + k * size, data,
                                               static_cast<hkXmlParser::StartElement*>(node), stream, relocations,
                                               depth + 1);
                release(node);
                if (r != HK_SUCCESS) {
                    return HK_FAILURE;
                }
                ++count;
            }
            break;
        }
        case Member::TYPE_CSTRING: {
            const int declared = int(hkStringToInt(param->getAttribute("numelements", "0")));
            // The strings are collected first because storeString appends to data. Only once their
            // number is known can the pointer slots be reserved as one unbroken block, with the
            // characters after it. A declared count larger than the elements present fails at the
            // first missing one.
            hkArray<hkTextString> strings;
            for (int k = 0; k < declared; ++k) {
                Node* open = nullptr;
                if (m_parser->readNextNode(&open, stream) != HK_SUCCESS || !open ||
                    open->m_type != hkXmlParser::START_ELEMENT) {
                    release(open);
                    return HK_FAILURE;
                }
                release(open);
                hkTextString s;
                if (readText(stream, s, nullptr, false) != HK_SUCCESS) {
                    return HK_FAILURE;
                }
                strings.pushBack(s);
                Node* close = nullptr;
                if (m_parser->readNextNode(&close, stream) != HK_SUCCESS || !close ||
                    close->m_type != hkXmlParser::END_ELEMENT) {
                    release(close);
                    return HK_FAILURE;
                }
                release(close);
            }
            count = strings.getSize();
            start = hkXmlReserve(data, count * POINTER, 16);
            padTo16(data);
            for (int k = 0; k < count; ++k) {
                storeString(data, start + k * POINTER, strings[k], relocations);
            }
            break;
        }
        case Member::TYPE_ENUM:
        case Member::TYPE_FLAGS:
            return HK_FAILURE;
        case Member::TYPE_VOID:
            if (skipContent(stream) != HK_SUCCESS) {
                return HK_FAILURE;
            }
            break;
        default: {
            if (readText(stream, text, "(),", true) != HK_SUCCESS) {
                return HK_FAILURE;
            }
            const int type = m.m_subtype;
            if (type == Member::TYPE_POINTER || type == Member::TYPE_FUNCTIONPOINTER || type == Member::TYPE_VARIANT) {
                hkArray<hkTextString> words;
                splitWords(text, words);
                // Each word takes one pointer slot, and a variant takes two of them: six words
                // reserve six slots, which count as six pointers or as three variants.
                start = hkXmlReserve(data, words.getSize() * POINTER, 16);
                for (int k = 0; k < words.getSize(); ++k) {
                    relocations.addImport(start + k * POINTER, words[k].cString());
                }
                count = type == Member::TYPE_VARIANT ? words.getSize() / 2 : words.getSize();
            } else if ((type >= Member::TYPE_BOOL && type <= Member::TYPE_TRANSFORM) || type == Member::TYPE_ULONG) {
                const int size = valueSize(type);
                // Reserving nothing only aligns the end of the data and fixes where the array
                // begins. The elements are then appended with alignment 1, so they lie back to
                // back: with 20 bytes present, 4-byte values go to 32, 36 and 40.
                start = hkXmlReserve(data, 0, 16);
                const hkTextString padded = text + " ";
                hkIstream in(padded.cString(), padded.getLength());
                char value[64];
                // Every value takes at least one word of the text. A word that is no number is
                // not consumed by the parse, so the words bound the loop.
                const char* chars = padded.cString();
                const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
                int words = 0;
                // Counts the places where a word begins. This is an upper limit and not the
                // element count: eight words allow eight turns, yet four-float values use them up
                // after two, and the loop then stops at the first failed read without storing it.
                for (int k = 0; k < padded.getLength(); ++k) {
                    words += !space(chars[k]) && (k == 0 || space(chars[k - 1]));
                }
                while (count < words) {
                    if (!readValue(in, type, value)) {
                        break;
                    }
                    const int e = hkXmlReserve(data, size, 1);
                    std::memcpy(data.begin() + e, value, size_t(size));
                    ++count;
                }
            }
            padTo16(data);
            break;
        }
        }
        // The header is written last, when the count is known. The offset at is still valid
        // although data has grown meanwhile. An empty array keeps a null pointer and gets no
        // relocation.
        writeArrayHeader(data, at, count, withCapacity);
        if (count >= 1) {
            relocations.addLocal(at, start);
        }
        return HK_SUCCESS;
    }
    case Member::TYPE_HOMOGENEOUSARRAY:
        return readHomogeneousArray(at, data, param, stream, relocations, depth);
    case Member::TYPE_ZERO:
    case Member::TYPE_VOID:
        return skipContent(stream);
    default:
        break;
    }
    // Plain values, with all elements of a C array taken from one text. Unlike in the arrays
    // above, a value that cannot be read fails the member. TYPE_CHAR skips the whitespace
    // normalizing, so a blank can be the value itself.
    if ((m.m_type >= Member::TYPE_BOOL && m.m_type <= Member::TYPE_TRANSFORM) || m.m_type == Member::TYPE_ULONG) {
        if (readText(stream, text, "(),", m.m_type != Member::TYPE_CHAR) != HK_SUCCESS) {
            return HK_FAILURE;
        }
        const hkTextString padded = text + " ";
        hkIstream in(padded.cString(), padded.getLength());
        const int size = valueSize(m.m_type);
        for (int k = 0; k < n; ++k) {
            char value[64];
            if (!readValue(in, m.m_type, value)) {
                return HK_FAILURE;
            }
            std::memcpy(data.begin() + at + k * size, value, size_t(size));
        }
        return HK_SUCCESS;
    }
    return skipContent(stream);
}

// Reads parameters until the end tag with the name of the start element, and consumes that tag.
// Text between parameters and end tags of other names are passed over. Members that no parameter
// mentions keep the bytes they have, which are zero in freshly reserved memory.
hkResult hkXmlObjectReader::readMembers(const hkClass& klass, int objectOffset, hkArray<char>& data,
                                        hkXmlParser::StartElement* start, hkStreamReader* stream,
                                        hkRelocationInfo& relocations, int depth)
{
    if (depth > MAX_DEPTH) {
        return HK_FAILURE;
    }
    for (;;) {
        Node* node = nullptr;
        if (m_parser->readNextNode(&node, stream) != HK_SUCCESS || !node) {
            return HK_FAILURE;
        }
        if (node->m_type == hkXmlParser::END_ELEMENT) {
            const bool closes = hkStringCompare(node->m_name.cString(), start->m_name.cString()) == 0;
            release(node);
            if (closes) {
                return HK_SUCCESS;
            }
            continue;
        }
        if (node->m_type != hkXmlParser::START_ELEMENT) {
            release(node);
            continue;
        }
        auto* param = static_cast<hkXmlParser::StartElement*>(node);
        const Member* m = klass.getMemberByName(param->getAttribute("name", ""));
        if (!m) {
            // an unknown parameter goes with its whole content
            hkNodeTree tree(int(sizeof(void*)));
            const hkResult r = m_parser->expandElement(param, tree, stream);
            tree.clear(&hkXmlParser::deleteTreeValue);
            if (r != HK_SUCCESS) {
                return HK_FAILURE;
            }
            continue;
        }
        // Copied because param is the node released below, before its closing tag is compared.
        const hkTextString tag = param->m_name;
        const hkResult r = readMember(*m, objectOffset + m->m_offset, data, param, stream, relocations, depth);
        release(node);
        if (r != HK_SUCCESS) {
            return HK_FAILURE;
        }
        // Exactly the matching end tag must follow. An array with more elements than it declared
        // therefore fails here, as its next start tag turns up instead.
        Node* end = nullptr;
        if (m_parser->readNextNode(&end, stream) != HK_SUCCESS || !end || end->m_type != hkXmlParser::END_ELEMENT ||
            hkStringCompare(end->m_name.cString(), tag.cString()) != 0) {
            release(end);
            return HK_FAILURE;
        }
        release(end);
    }
}

// Appends one object to data, which may already hold others. The object's own bytes are reserved
// first, and whatever its members refer to follows them. The virtual relocation ties the object's
// offset to its class name. After a failure, data and relocations may hold part of the object.
hkResult hkXmlObjectReader::readObjectInto(hkStreamReader* stream, hkArray<char>& data, const hkClass& klass,
                                           hkRelocationInfo& relocations)
{
    Node* node = nullptr;
    if (!m_parser || m_parser->readNextNode(&node, stream) != HK_SUCCESS || !node) {
        return HK_FAILURE;
    }
    hkResult result = HK_FAILURE;
    if (node->m_type == hkXmlParser::START_ELEMENT && hkStringCompare(node->m_name.cString(), "hkobject") == 0) {
        const int at = hkXmlReserve(data, klass.getObjectSize(), 16);
        padTo16(data);
        relocations.addVirtual(at, klass.getName());
        result = readMembers(klass, at, data, static_cast<hkXmlParser::StartElement*>(node), stream, relocations);
    }
    release(node);
    return result;
}

// Builds the image in a temporary array, since its size is known only after reading. The result is
// the number of bytes used, or -1 when reading fails or the image exceeds bufferSize; in both
// cases the buffer is untouched. The object starts at offset 0, so relocation offsets count from
// the start of the buffer.
int hkXmlObjectReader::readObject(hkStreamReader* stream, void* buffer, int bufferSize, const hkClass& klass,
                                  hkRelocationInfo& relocations)
{
    hkArray<char> data;
    if (readObjectInto(stream, data, klass, relocations) != HK_SUCCESS || data.getSize() > bufferSize) {
        return -1;
    }
    std::memcpy(buffer, data.begin(), size_t(data.getSize()));
    return data.getSize();
}

// Decodes exactly size bytes of base64. The stream must stand at the CDATA section, with only
// whitespace before it, because the opening and closing marks are passed over by length.
hkResult hkXmlObjectReader::readRaw(hkStreamReader* stream, void* buffer, int size)
{
    auto skipSpace = [&] {
        for (;;) {
            // Marks the place before each byte, so the first one that is not whitespace can be
            // returned to the stream.
            stream->placeMark(1);
            char c;
            if (stream->read(&c, 1) != 1) {
                return;
            }
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                stream->returnToMark();
                return;
            }
        }
    };
    skipSpace();
    stream->skip(9); // "<![CDATA["
    auto code = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // The number of base64 characters without padding: 4 for each full 3 bytes, then 2 for one
    // byte left over or 3 for two. A size of 10 gives 4 * 3 + 2 = 14.
    const int expected = 4 * (size / 3) + (size % 3 == 1 ? 2 : size % 3 == 2 ? 3 : 0);
    uint32_t group = 0;
    int inGroup = 0;
    int written = 0;
    for (int got = 0; got < expected;) {
        char c;
        if (stream->read(&c, 1) != 1) {
            return HK_FAILURE;
        }
        const int v = code(c);
        // Characters outside the alphabet, such as line breaks, are passed over and do not count
        // towards the expected number.
        if (v < 0) {
            continue;
        }
        ++got;
        group = (group << 6) | uint32_t(v);
        // Four characters carry 24 bits, which are written as three bytes, highest first.
        if (++inGroup == 4) {
            for (int k = 2; k >= 0 && written < size; --k) {
                out[written++] = uint8_t(group >> (8 * k));
            }
            group = 0;
            inGroup = 0;
        }
    }
    // Two characters left over hold 12 bits, of which the low 4 are filler, giving one byte. Three
    // hold 18 bits with 2 of filler, giving two bytes.
    if (inGroup == 2 && written < size) {
        out[written++] = uint8_t(group >> 4);
    } else if (inGroup == 3 && written < size) {
        out[written++] = uint8_t(group >> 10);
        if (written < size) {
            out[written++] = uint8_t(group >> 2);
        }
    }
    // Consumes the '=' padding, however much there is, and returns the first other character to
    // the stream so the closing mark is skipped from its start.
    for (;;) {
        stream->placeMark(1);
        char c;
        if (stream->read(&c, 1) != 1) {
            break;
        }
        if (c != '=') {
            stream->returnToMark();
            break;
        }
    }
    skipSpace();
    stream->skip(3); // "]]>"
    return HK_SUCCESS;
}
