/*
 * Turns the objects that the base packfile writer has collected into an XML document, and gives
 * the XML object writer that produces the text of a single object. writePackfile walks the
 * sections and, within each, the pending writes that belong to it; each object goes through
 * writeObjectElement to writeObject, which hands its members one by one to writeMember. Structs
 * and arrays recurse from there, while plain values end in writeValue. Pointers are never
 * followed: they become names from one shared name table, so a reference and the element it refers
 * to agree whichever is written first. The current indent is state of the object writer, so each
 * increase needs a matching decrease.
 */
#include "physics/base/serialize/hkXmlPackfileWriter.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/serialize/hkPackfileHeader.h"
#include "physics/base/stream/hkStreamWriter.h"
#include "physics/base/string/hkString.h"
#include "physics/base/system/hkError.h"

namespace {

using Member = hkClassMember;

// Writes the text as it stands, without escaping, so it suits markup and text known to hold no
// special characters; strlen means text must not be null.
void put(hkStreamWriter* s, const char* text)
{
    s->write(text, int(std::strlen(text)));
}

// The format attribute lets the compiler check the arguments against the format string; it has to
// sit on a declaration, hence the separate prototype.
void putf(hkStreamWriter* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void putf(hkStreamWriter* s, const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the full text would have had, not what fitted. The write is
    // therefore capped at 511 characters, leaving out the terminator, and a negative result (a
    // format error) writes nothing.
    const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n > 0) {
        s->write(buffer, n < int(sizeof(buffer)) ? n : int(sizeof(buffer)) - 1);
    }
}

// "%f" as the format has it when that text reads back as the same float; otherwise enough
// significant digits that it does (six decimals alone would lose small and long values).
void putFloat(hkStreamWriter* s, float f)
{
    // Large enough for the longest float in "%f" form: a sign, 39 digits, the point and six
    // decimals.
    char text[64];
    std::snprintf(text, sizeof(text), "%f", double(f));
    // 0.5 gives "0.500000", which reads back equal and stays. 1e-7 gives "0.000000", which reads
    // back as 0, so it is printed again as "1.00000001e-07". Nine significant digits are enough to
    // restore any finite float. NaN never compares equal and so takes the second form too.
    if (float(std::strtod(text, nullptr)) != f) {
        std::snprintf(text, sizeof(text), "%.9g", double(f));
    }
    put(s, text);
}

// Reads a T out of raw object bytes. Going through memcpy avoids any demand on the alignment of p
// and any aliasing trouble from casting the pointer.
template <class T>
T load(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

const char* readPointer(const char* at)
{
    return load<const char*>(at);
}

// A member that is not a C array has m_cArraySize 0 and counts as one value, so writeMember can
// run the same loop for both.
int arrayCount(const Member& m)
{
    return m.m_cArraySize > 0 ? m.m_cArraySize : 1;
}

// Element size of an array member's items.
int itemSize(const Member& m)
{
    switch (m.m_subtype) {
    // Without a class record the size is unknown and 0 is returned; writeArrayItems only steps
    // through structs when m_class is set.
    case Member::TYPE_STRUCT: return m.m_class ? m.m_class->getObjectSize() : 0;
    case Member::TYPE_POINTER:
    case Member::TYPE_CSTRING:
    case Member::TYPE_ULONG: return int(sizeof(void*));
    case Member::TYPE_VARIANT: return 2 * int(sizeof(void*));
    default: return Member::getClassMemberTypeProperties(m.m_subtype).m_size;
    }
}

// Width of one value of a plain member type.
int valueSize(int type)
{
    // TYPE_ULONG is as wide as a pointer in the running program, so its width comes from sizeof
    // rather than from the type table.
    return type == Member::TYPE_ULONG ? int(sizeof(void*)) : Member::getClassMemberTypeProperties(type).m_size;
}

// The names the document gives objects: imports "@name", numbers in first-use order, "null".
class PackfileNameFromAddress : public hkXmlObjectWriter::NameFromAddress {
public:
    explicit PackfileNameFromAddress(const hkPackfileWriter& writer) : m_writer(writer) {}

    // Gives the same address the same name for the life of this object, and hands out a number at
    // the first request. If object A is written first as "#0001" and points to B, B becomes
    // "#0002" at that moment, and B's own element later finds that number again.
    int nameFromAddress(const void* address, char* buffer, int size) override
    {
        // Follows replacements to the object that finally stands for the address. The limit of 64
        // steps ends the walk even if the replacements form a cycle.
        for (int guard = 0; address && guard < 64; ++guard) {
            const void* next = m_writer.m_replacements.getWithDefault(address, nullptr);
            if (!next) {
                break;
            }
            address = next;
        }
        if (!address) {
            return hkStringPrint(buffer, size, "null");
        }
        const char* imported = nullptr;
        // Imports are checked before numbers, so an imported object is always referred to by its
        // "@" name and uses up no number.
        if (m_writer.m_importNames.get(address, &imported) == HK_SUCCESS) {
            return hkStringPrint(buffer, size, "@%s", imported);
        }
        int number = -1;
        if (m_numbers.get(address, &number) != HK_SUCCESS) {
            // Only a recorded index of -1 makes the reference "null". The default of -3 merely
            // differs from -1, so an address without an entry goes on to receive a number.
            if (m_writer.m_objectIndex.getWithDefault(address, -3) == -1) {
                return hkStringPrint(buffer, size, "null");
            }
            // The number comes from the size of the map, which also holds the hidden addresses.
            // With 10 of those entered beforehand, the first visible object is "#0011"; numbers
            // are unique but need not start at 1.
            number = m_numbers.getSize() + 1;
            m_numbers.insert(address, number);
        }
        return number >= 1 ? hkStringPrint(buffer, size, "#%04i", number) : hkStringPrint(buffer, size, "null");
    }
    // Enters the address as number 0, which nameFromAddress prints as "null". It has to be called
    // before the address is first named, or text already written would refer to a number.
    void hide(const void* address) { m_numbers.insert(address, 0); }

private:
    const hkPackfileWriter& m_writer;
    hkPointerMap<const void*, int> m_numbers;
};

// Packs three bytes into four characters of six bits each and pads a short last group with '='.
// The single byte 0xFF gives v = 0xFF0000, hence the indices 63 and 48 and the text "/w==".
void base64(hkStreamWriter* s, const uint8_t* data, int size)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    int groups = 0;
    for (int i = 0; i < size; i += 3) {
        const int n = size - i < 3 ? size - i : 3;
        const uint32_t v = uint32_t(data[i]) << 16 | (n > 1 ? uint32_t(data[i + 1]) << 8 : 0u) | (n > 2 ? data[i + 2] : 0u);
        const char out[4] = {alphabet[(v >> 18) & 63], alphabet[(v >> 12) & 63], n > 1 ? alphabet[(v >> 6) & 63] : '=',
                             n > 2 ? alphabet[v & 63] : '='};
        s->write(out, 4);
        // Breaks the line after 19 groups, that is 76 characters, but not after the last group, so
        // the caller alone decides what follows the data.
        if (++groups % 19 == 0 && i + 3 < size) {
            put(s, "\n");
        }
    }
}

} // namespace

// ---- object writer -------------------------------------------------------------------------

void hkXmlObjectWriter::escape(hkStreamWriter* s, const char* text)
{
    // Null gets a character reference of its own, which keeps it apart from the empty string, for
    // which nothing is written.
    if (!text) {
        put(s, "&#9216;");
        return;
    }
    // Read as unsigned so that bytes from 128 up give positive codes: 0xE9 becomes "&#233;". With
    // a signed char it would be a negative number.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const unsigned c = *p;
        switch (c) {
        case '<': put(s, "&lt;"); continue;
        case '>': put(s, "&gt;"); continue;
        case '&': put(s, "&amp;"); continue;
        case '"': put(s, "&quot;"); continue;
        case '\'': put(s, "&apos;"); continue;
        default: break;
        }
        if (c <= 20 || c >= 127) {
            putf(s, "&#%u;", c);
        } else {
            s->write(p, 1);
        }
    }
}

// Changes the nesting depth and rebuilds the indent string, which is depth tabs plus a terminator.
// A delta of 0 leaves the depth alone but makes sure the string exists, which is needed before the
// first use of indent(), since the array starts out empty.
void hkXmlObjectWriter::adjustIndent(int delta)
{
    if (m_indent.getSize() == 0) {
        m_indent.pushBack(0);
    }
    int depth = m_indent.getSize() - 1 + delta;
    // The depth stops at 0, so a surplus decrease does no harm here, but a later increase then
    // starts from 0.
    depth = depth < 0 ? 0 : depth;
    m_indent.setSize(depth + 1, '\t');
    m_indent[depth] = 0;
    // Rewrites the tabs from the start because, when the depth grows, the old terminator sits in
    // the middle of the string and would cut it short.
    for (int i = 0; i < depth; ++i) {
        m_indent[i] = '\t';
    }
}

// Writes the opening tag and goes one level deeper, so every call needs an endElement. The
// attributes are a flat list of name and value pairs ended by a null name; the list itself may be
// null. Values are escaped, tag and attribute names are not.
void hkXmlObjectWriter::startElement(hkStreamWriter* s, const char* tag, const char* const* attributes, bool onNewLine)
{
    adjustIndent(0);
    if (onNewLine) {
        putf(s, "\n%s", indent());
    }
    putf(s, "<%s", tag);
    for (const char* const* a = attributes; a && a[0]; a += 2) {
        putf(s, " %s=\"", a[0]);
        escape(s, a[1]);
        put(s, "\"");
    }
    put(s, ">");
    adjustIndent(1);
}

void hkXmlObjectWriter::endElement(hkStreamWriter* s, const char* tag, bool onNewLine)
{
    // The depth drops before the line break so that the closing tag lines up with its opening tag.
    adjustIndent(-1);
    if (onNewLine) {
        putf(s, "\n%s", indent());
    }
    putf(s, "</%s>", tag);
}

void hkXmlObjectWriter::writeName(hkStreamWriter* s, const void* address)
{
    char name[256];
    const int n = m_names.nameFromAddress(address, name, int(sizeof(name)));
    // The returned length may exceed the buffer when a long import name was cut, so the write is
    // limited to the 255 characters that can be there.
    s->write(name, n < int(sizeof(name)) ? n : int(sizeof(name)) - 1);
}

// Writes a struct that lies inside another object. It gets neither a name nor a class attribute,
// since the member record around it already fixes its type and no reference is made to it by name
// here.
void hkXmlObjectWriter::writeNestedObject(hkStreamWriter* s, const char* object, const hkClass& klass)
{
    startElement(s, "hkobject", nullptr, true);
    for (int i = 0; i < klass.getNumMembers(); ++i) {
        writeMember(s, object, klass.getMember(i));
    }
    endElement(s, "hkobject", true);
}

void hkXmlObjectWriter::writeValue(hkStreamWriter* s, int type, const char* at, const Member& m)
{
    // Writes groups of n floats, each group in parentheses, with stride bytes from one group to
    // the next. For a rotation, floats(3, 16, 3) reads offsets 0, 4 and 8, then 16, 20 and 24,
    // then 32, 36 and 40, leaving out the fourth float of each 16-byte column.
    auto floats = [&](int n, int stride, int groups) {
        for (int g = 0; g < groups; ++g) {
            put(s, "(");
            for (int k = 0; k < n; ++k) {
                if (k) {
                    put(s, " ");
                }
                putFloat(s, load<float>(at + g * stride + 4 * k));
            }
            put(s, ")");
        }
    };
    switch (type) {
    case Member::TYPE_BOOL: put(s, *at ? "true" : "false"); break;
    case Member::TYPE_CHAR: putf(s, "%c", *at); break;
    case Member::TYPE_INT8: putf(s, "%i", int(load<int8_t>(at))); break;
    case Member::TYPE_INT16: putf(s, "%i", int(load<int16_t>(at))); break;
    case Member::TYPE_INT32: putf(s, "%i", load<int32_t>(at)); break;
    case Member::TYPE_UINT8: putf(s, "%u", unsigned(load<uint8_t>(at))); break;
    case Member::TYPE_UINT16: putf(s, "%u", unsigned(load<uint16_t>(at))); break;
    case Member::TYPE_UINT32: putf(s, "%u", load<uint32_t>(at)); break;
    case Member::TYPE_ULONG: putf(s, "%" PRIu64, uint64_t(load<uintptr_t>(at))); break;
    case Member::TYPE_INT64: putf(s, "%" PRIi64, load<int64_t>(at)); break;
    case Member::TYPE_UINT64: putf(s, "%" PRIu64, load<uint64_t>(at)); break;
    case Member::TYPE_REAL: putFloat(s, load<float>(at)); break;
    case Member::TYPE_VECTOR4:
    case Member::TYPE_QUATERNION: floats(4, 16, 1); break;
    case Member::TYPE_MATRIX3:
    case Member::TYPE_ROTATION: floats(3, 16, 3); break;
    // Three 16-byte blocks in memory, written as groups of three, four and three floats; the
    // fourth float of the first and last block is left out.
    case Member::TYPE_QSTRANSFORM:
        floats(3, 16, 1);
        at += 16;
        floats(4, 16, 1);
        at += 16;
        floats(3, 16, 1);
        break;
    case Member::TYPE_MATRIX4: floats(4, 16, 4); break;
    case Member::TYPE_TRANSFORM: floats(3, 16, 4); break;
    case Member::TYPE_POINTER: writeName(s, readPointer(at)); break;
    // Reached for array items, where the element around each string marks its bounds; writeMember
    // escapes a plain string member directly instead.
    case Member::TYPE_CSTRING:
        put(s, "<hkcstring>");
        escape(s, readPointer(at));
        put(s, "</hkcstring>");
        break;
    default: (void)m; break;
    }
}

void hkXmlObjectWriter::writeArrayItems(hkStreamWriter* s, const char* data, int count, const Member& m)
{
    // Returning before any indent or line break keeps an empty array's parameter on one line.
    if (count <= 0 || !data) {
        return;
    }
    adjustIndent(1);
    const int type = m.m_subtype;
    const int stride = itemSize(m);
    // The range test relies on the order of the type constants: the values from TYPE_BOOL to
    // TYPE_TRANSFORM are the ones taken as plain. Pointers, strings and TYPE_ULONG are named one
    // by one.
    if ((type >= Member::TYPE_BOOL && type <= Member::TYPE_TRANSFORM) || type == Member::TYPE_POINTER ||
        type == Member::TYPE_CSTRING || type == Member::TYPE_ULONG) {
        // Vector and matrix types take a line each, other values come 16 to a line, so item 16
        // starts the second line. Strings always start a new line, whatever perLine says.
        const int perLine = type >= Member::TYPE_VECTOR4 && type <= Member::TYPE_TRANSFORM ? 1 : 16;
        for (int i = 0; i < count; ++i) {
            if (i % perLine == 0 || type == Member::TYPE_CSTRING) {
                putf(s, "\n%s", indent());
            } else {
                put(s, " ");
            }
            // The index is widened to 64 bits before multiplying, so the byte offset of a large
            // array does not overflow an int.
            writeValue(s, type, data + int64_t(i) * stride, m);
        }
    } else if (type == Member::TYPE_ZERO) {
        putf(s, "<!-- zero array %s -->", m.m_name);
    } else if (type == Member::TYPE_STRUCT && m.m_class) {
        for (int i = 0; i < count; ++i) {
            writeNestedObject(s, data + int64_t(i) * stride, *m.m_class);
        }
    } else if (type == Member::TYPE_VARIANT) {
        for (int i = 0; i < count; ++i) {
            const char* v = data + int64_t(i) * stride;
            // A variant is a pair of pointers, the object first and its class right behind it.
            const hkClass* k = load<const hkClass*>(v + sizeof(void*));
            put(s, i ? " (" : "(");
            writeName(s, readPointer(v));
            putf(s, " %s)", k ? k->getName() : "null");
        }
    }
    adjustIndent(-1);
    putf(s, "\n%s", indent());
}

// Writes one parameter element, or an XML comment in its place for an ignored member and for a
// null char pointer. The type decides how the bytes at the member's offset are read; struct
// members come back here through writeNestedObject.
void hkXmlObjectWriter::writeMember(hkStreamWriter* s, const char* object, const Member& m)
{
    const char* at = object + m.m_offset;
    if (m.m_flags & Member::SERIALIZE_IGNORED) {
        putf(s, "\n%s<!-- %s SERIALIZE_IGNORED -->", indent(), m.m_name);
        return;
    }
    const bool charPointer = m.m_type == Member::TYPE_POINTER && m.m_subtype == Member::TYPE_CHAR;
    if (charPointer && !readPointer(at)) {
        putf(s, "\n%s<!-- <hkparam name=\"%s\">(null)</hkparam> -->", indent(), m.m_name);
        return;
    }
    putf(s, "\n%s<hkparam name=\"%s\"", indent(), m.m_name);
    const bool isArray = m.m_type == Member::TYPE_ARRAY || m.m_type == Member::TYPE_INPLACEARRAY ||
                         m.m_type == Member::TYPE_SIMPLEARRAY;
    if (isArray) {
        // These arrays start with the data pointer, and the 32-bit count follows it. A homogeneous
        // array has a class pointer in front as well, so its count comes after two pointers.
        putf(s, " numelements=\"%i\"", load<int32_t>(at + sizeof(void*)));
    } else if (m.m_type == Member::TYPE_HOMOGENEOUSARRAY) {
        putf(s, " numelements=\"%i\"", load<int32_t>(at + 2 * sizeof(void*)));
    }
    put(s, ">");
    const int n = arrayCount(m);
    switch (m.m_type) {
    case Member::TYPE_ZERO: putf(s, "<!-- zero %s -->", m.m_name); break;
    case Member::TYPE_POINTER:
        for (int k = 0; k < n; ++k) {
            const char* p = readPointer(at + k * int(sizeof(void*)));
            // A pointer to char is treated as a string and its text is written in place; other
            // pointers are written as object names.
            if (charPointer) {
                escape(s, p);
            } else {
                if (k) {
                    put(s, " ");
                }
                writeName(s, p);
            }
        }
        break;
    // A function address has no name in the document, so "null" is written whatever the pointer
    // holds.
    case Member::TYPE_FUNCTIONPOINTER:
        for (int k = 0; k < n; ++k) {
            put(s, "null");
        }
        break;
    case Member::TYPE_ARRAY:
    case Member::TYPE_INPLACEARRAY:
    case Member::TYPE_SIMPLEARRAY:
        writeArrayItems(s, readPointer(at), load<int32_t>(at + sizeof(void*)), m);
        break;
    case Member::TYPE_ENUM:
        for (int k = 0; k < n; ++k) {
            // The subtype gives the storage width of the enum. Values are read as signed, so a
            // stored byte 0xFF is looked up as -1.
            const int size = Member::getClassMemberTypeProperties(m.m_subtype).m_size;
            int value = 0;
            if (size == 1) {
                value = load<int8_t>(at + k);
            } else if (size == 2) {
                value = load<int16_t>(at + 2 * k);
            } else if (size == 4) {
                value = load<int32_t>(at + 4 * k);
            }
            const char* name = nullptr;
            if (k) {
                put(s, " ");
            }
            if (m.m_enum && m.m_enum->getNameOfValue(value, &name) == HK_SUCCESS) {
                put(s, name);
            } else {
                // A value the enum has no name for, or a member without an enum record, still
                // leaves its number in the text.
                putf(s, "INVALID_VALUE_%i", value);
            }
        }
        break;
    case Member::TYPE_STRUCT:
        if (m.m_class) {
            adjustIndent(1);
            for (int k = 0; k < n; ++k) {
                // The structs of a C array lie one behind the other, so the class's object size is
                // the step between them.
                writeNestedObject(s, at + k * m.m_class->getObjectSize(), *m.m_class);
            }
            adjustIndent(-1);
            putf(s, "\n%s", indent());
        }
        break;
    case Member::TYPE_HOMOGENEOUSARRAY: {
        const hkClass* klass = load<const hkClass*>(at);
        const char* data = readPointer(at + sizeof(void*));
        const int count = load<int32_t>(at + 2 * sizeof(void*));
        // Without a class the items cannot be interpreted, so the parameter stays empty apart from
        // its count.
        if (!klass) {
            break;
        }
        adjustIndent(1);
        putf(s, "\n%s<!-- Homogeneous Class -->", indent());
        const char* attributes[] = {"name", klass->getName(), "class", "hkClass", nullptr};
        startElement(s, "hkobject", attributes, true);
        hkRelocationInfo unused;
        // The class record is itself written as an object, with hkClassClass describing its
        // members, so the layout stands in the text ahead of the data.
        writeObject(s, klass, hkClassClass, unused);
        endElement(s, "hkobject", true);
        putf(s, "\n%s<!-- Homogeneous Data -->", indent());
        for (int i = 0; data && i < count; ++i) {
            writeNestedObject(s, data + int64_t(i) * klass->getObjectSize(), *klass);
        }
        adjustIndent(-1);
        putf(s, "\n%s", indent());
        break;
    }
    case Member::TYPE_VARIANT: {
        int written = 0;
        for (int k = 0; k < n; ++k) {
            const char* object = readPointer(at + 2 * k * int(sizeof(void*)));
            const hkClass* klass = load<const hkClass*>(at + (2 * k + 1) * int(sizeof(void*)));
            // A pair lacking its object or class is left out. That is why the separator depends on
            // the number of pairs written and not on k.
            if (!object || !klass) {
                continue;
            }
            put(s, written++ ? " (" : "(");
            writeName(s, object);
            putf(s, " %s)", klass->getName());
        }
        break;
    }
    case Member::TYPE_CSTRING:
        for (int k = 0; k < n; ++k) {
            escape(s, readPointer(at + k * int(sizeof(void*))));
        }
        break;
    case Member::TYPE_FLAGS: {
        const int size = Member::getClassMemberTypeProperties(m.m_subtype).m_size;
        const uint32_t value = size == 1 ? load<uint8_t>(at) : size == 2 ? load<uint16_t>(at) : load<uint32_t>(at);
        // Zero has no bits to name, so it is written as "0" rather than as an empty parameter.
        if (value == 0) {
            put(s, "0");
            break;
        }
        // Starts as the whole value so that without an enum record all bits count as unknown: the
        // value 5 then appears as 0x5 behind the comment. With a record, decomposeFlags supplies
        // the names and what remains.
        int leftover = int(value);
        hkArray<const char*> names;
        if (m.m_enum) {
            m.m_enum->decomposeFlags(int(value), names, leftover);
        }
        for (int i = 0; i < names.getSize(); ++i) {
            if (i) {
                put(s, "|");
            }
            put(s, names[i]);
        }
        if (leftover) {
            putf(s, "%s<!-- UNKNOWN BITS -->0x%x", names.getSize() ? "|" : "", unsigned(leftover));
        }
        break;
    }
    default:
        if ((m.m_type >= Member::TYPE_BOOL && m.m_type <= Member::TYPE_TRANSFORM) || m.m_type == Member::TYPE_ULONG) {
            const int size = valueSize(m.m_type);
            for (int k = 0; k < n; ++k) {
                // Characters of a char array run together as text. Other values are separated by a
                // space, with a line break before every 50th in its place.
                if (k && m.m_type != Member::TYPE_CHAR) {
                    put(s, k % 50 == 0 ? "\n" : " ");
                }
                writeValue(s, m.m_type, at + k * size, m);
            }
        } else {
            hkError::report(hkError::MESSAGE_ERROR, 0x40a18b57, "Unhandled member type found!", __FILE__, __LINE__);
        }
        break;
    }
    put(s, "</hkparam>");
}

// Writes only the members, without an element around them, so callers must open and close it. The
// relocation argument goes unused because pointers are written as names and leave nothing to
// patch.
hkResult hkXmlObjectWriter::writeObject(hkStreamWriter* s, const void* object, const hkClass& klass, hkRelocationInfo&)
{
    adjustIndent(0);
    for (int i = 0; i < klass.getNumMembers(); ++i) {
        writeMember(s, static_cast<const char*>(object), klass.getMember(i));
    }
    return s->isOk() ? HK_SUCCESS : HK_FAILURE;
}

hkResult hkXmlObjectWriter::writeRaw(hkStreamWriter* s, const void* data, int size)
{
    adjustIndent(0);
    // The CDATA section needs no escaping, since no character of the Base64 alphabet can form its
    // closing sequence.
    putf(s, "\n%s<hkrawdata size=\"%i\"><![CDATA[\n", indent(), size);
    base64(s, static_cast<const uint8_t*>(data), size);
    const bool ok = s->isOk();
    put(s, "\n]]></hkrawdata>");
    return ok ? HK_SUCCESS : HK_FAILURE;
}

hkResult hkXmlObjectWriter::writeObjectElement(hkStreamWriter* s, const void* object, const hkClass& klass,
                                               const char* name, const char* const* extra)
{
    const char* attributes[16];
    int n = 0;
    if (name) {
        attributes[n++] = "name";
        attributes[n++] = name;
    }
    attributes[n++] = "class";
    attributes[n++] = klass.getName();
    // The bound keeps the list inside its 16 slots: n grows in twos and stops at 14, which leaves
    // room for the final null. With a name given, up to five extra pairs fit; further ones are
    // dropped.
    for (const char* const* a = extra; a && a[0] && n < 14; a += 2) {
        attributes[n++] = a[0];
        attributes[n++] = a[1];
    }
    attributes[n] = nullptr;
    adjustIndent(0);
    // The indent is written here and the element opened without a line break, because the caller
    // has already started a fresh line.
    put(s, indent());
    startElement(s, "hkobject", attributes, false);
    hkRelocationInfo unused;
    writeObject(s, object, klass, unused);
    endElement(s, "hkobject", true);
    return s->isOk() ? HK_SUCCESS : HK_FAILURE;
}

// ---- packfile writer -----------------------------------------------------------------------

hkXmlPackfileWriter::hkXmlPackfileWriter()
{
    // Assigns the reflection records to the section that writePackfile looks up by the same tag
    // and leaves out when meta information is not wanted.
    placeClassInSection(&hkClassClass, "__types__");
    placeClassInSection(&hkClassMemberClass, "__types__");
    placeClassInSection(&hkClassEnumClass, "__types__");
    placeClassInSection(&hkClassEnumItemClass, "__types__");
}

hkResult hkXmlPackfileWriter::writePackfile(hkStreamWriter* s, const Options& options)
{
    if (m_contentsIndex < 0 || !s) {
        return HK_FAILURE;
    }
    PackfileNameFromAddress names(*this);
    hkXmlObjectWriter writer(names);
    const int types = sectionIndexForTag("__types__");
    // Without meta information the type section is not written, so its objects are hidden before
    // anything is named. References to them then read "null" instead of naming an element that
    // does not exist. Both addresses of an entry are hidden, as a pointer may hold either.
    if (!options.m_writeMetaInfo) {
        for (const PendingWrite& p : m_pendingWrites) {
            if (p.m_sectionIndex == types) {
                names.hide(p.m_reachedObject);
                names.hide(p.m_origPointer);
            }
        }
    }
    put(s, "<?xml version=\"1.0\" encoding=\"ascii\"?>\n");
    put(s, "<hkpackfile classversion=\"5\" contentsversion=\"");
    hkXmlObjectWriter::escape(s, options.m_contentsVersion ? options.m_contentsVersion : HK_PACKFILE_CONTENTS_VERSION);
    put(s, "\">\n");
    // Steps the depth along with the section tags, which are written by hand: one level for the
    // packfile element and one for each section, so objects start at two tabs.
    writer.adjustIndent(1);
    for (const Skipped& k : m_skipped) {
        putf(s, "\t<!-- Skipped %s at address %p -->\n", k.m_declaredClass->getName(), k.m_object);
    }
    hkResult result = HK_SUCCESS;
    for (int i = 0; i < getNumSections(); ++i) {
        if (i == types && !options.m_writeMetaInfo) {
            continue;
        }
        put(s, "\n\t<hksection name=\"");
        hkXmlObjectWriter::escape(s, getSectionTag(i));
        put(s, "\">\n");
        writer.adjustIndent(1);
        for (const PendingWrite& p : m_pendingWrites) {
            if (p.m_sectionIndex != i) {
                continue;
            }
            char name[256];
            names.nameFromAddress(p.m_reachedObject, name, int(sizeof(name)));
            // Room for "0x", eight digits and the terminator. The width of 8 includes the prefix,
            // so 0x1234 is printed as 0x001234.
            char signature[11];
            hkStringPrint(signature, int(sizeof(signature)), "%#08x", p.m_origClass->getSignature());
            const char* exported = m_exportNames.getWithDefault(p.m_reachedObject, nullptr);
            // An object that is not exported has a null in place of the attribute name, which ends
            // the list after the signature.
            const char* extra[] = {"signature", signature, exported ? "export" : nullptr, exported, nullptr};
            // The name belongs to the reached address, while the bytes and the class come from the
            // original pointer. A failure is remembered but does not stop the loop, so the closing
            // tags are still written.
            if (writer.writeObjectElement(s, p.m_origPointer, *p.m_origClass, name, extra) != HK_SUCCESS) {
                result = HK_FAILURE;
            }
            put(s, "\n");
        }
        writer.adjustIndent(-1);
        put(s, "\n\t</hksection>");
    }
    writer.adjustIndent(-1);
    put(s, "\n\n</hkpackfile>\n");
    return s->isOk() && result == HK_SUCCESS ? HK_SUCCESS : HK_FAILURE;
}
