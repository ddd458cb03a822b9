#pragma once
// The readable twin of the binary packfile: the collected objects as `hkobject` elements in
// `hksection` elements, one `hkparam` per member following the class records, pointers written
// as object names ("#0001", "@import", "null").
#include "physics/base/serialize/hkPackfileWriter.h"
#include "physics/base/serialize/hkPlatformObjectWriter.h"

class hkClassMember;

class hkXmlObjectWriter : public hkObjectWriter {
public:
    // Names the object at an address (into at most 256 bytes); returns the name's length.
    class NameFromAddress {
    public:
        virtual ~NameFromAddress() = default;
        virtual int nameFromAddress(const void* address, char* buffer, int bufferSize) = 0;
    };

    explicit hkXmlObjectWriter(NameFromAddress& names) : m_names(names) {}

    // One parameter per member of klass (inherited first) at the current indent.
    hkResult writeObject(hkStreamWriter* stream, const void* object, const hkClass& klass,
                         hkRelocationInfo& relocations) override;
    // The bytes as Base64 in an `hkrawdata` element.
    hkResult writeRaw(hkStreamWriter* stream, const void* data, int size) override;
    // The `hkobject` element: name (when given), class, then the extra {name, value} pairs of a
    // null-terminated list; every attribute value is escaped.
    hkResult writeObjectElement(hkStreamWriter* stream, const void* object, const hkClass& klass, const char* name,
                                const char* const* extraAttributes);

    void adjustIndent(int delta);
    void startElement(hkStreamWriter* stream, const char* tag, const char* const* attributes, bool onNewLine);
    void endElement(hkStreamWriter* stream, const char* tag, bool onNewLine);
    const char* indent() const { return m_indent.begin(); }

    // The text of a string with the control, high and markup characters as references ("&#9;",
    // "&lt;" ...); "&#9216;" for null.
    static void escape(hkStreamWriter* stream, const char* text);

private:
    void writeMember(hkStreamWriter* stream, const char* object, const hkClassMember& member);
    void writeValue(hkStreamWriter* stream, int type, const char* at, const hkClassMember& member);
    void writeArrayItems(hkStreamWriter* stream, const char* data, int count, const hkClassMember& member);
    void writeNestedObject(hkStreamWriter* stream, const char* object, const hkClass& klass);
    void writeName(hkStreamWriter* stream, const void* address);

    NameFromAddress& m_names;
    hkArray<char> m_indent{};
};

class hkXmlPackfileWriter : public hkPackfileWriter {
public:
    hkXmlPackfileWriter();

    // Writes the document; ignores the options' user tag and layout. HK_FAILURE without
    // contents or when the stream failed.
    hkResult writePackfile(hkStreamWriter* stream, const Options& options) override;
};
