#pragma once
// Reads one object written by the XML object writer back into the running program's layout.
// References are not resolved here: every pointer is recorded by the name written in the
// document (an import of the relocation record), every owned array or string as a local
// relocation and the object's class as a virtual relocation; the packfile reader places the
// bytes and resolves the names.
#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/serialize/hkRelocationInfo.h"
#include "physics/base/serialize/hkXmlParser.h"

class hkClass;
class hkClassMember;
class hkStreamReader;

class hkObjectReader : public hkReferencedObject {
public:
    // The object's bytes in buffer; their number, or -1 when reading failed or they do not fit.
    virtual int readObject(hkStreamReader* stream, void* buffer, int bufferSize, const hkClass& klass,
                           hkRelocationInfo& relocations) = 0;
    virtual hkResult readRaw(hkStreamReader* stream, void* buffer, int size) = 0;
    int getAllocationTag() const override { return HK_MEMORY_CLASS_BASE; }
};

class hkXmlObjectReader : public hkObjectReader {
public:
    // Without a parser the reader makes its own.
    explicit hkXmlObjectReader(hkXmlParser* parser = nullptr);
    ~hkXmlObjectReader() override;

    int readObject(hkStreamReader* stream, void* buffer, int bufferSize, const hkClass& klass,
                   hkRelocationInfo& relocations) override;
    // Appends the next `hkobject` element as an object of klass to data (at a multiple of 16).
    hkResult readObjectInto(hkStreamReader* stream, hkArray<char>& data, const hkClass& klass,
                            hkRelocationInfo& relocations);
    // A Base64 block of size bytes between "<![CDATA[" and "]]>".
    hkResult readRaw(hkStreamReader* stream, void* buffer, int size) override;
    // The parameters of start (an `hkobject` element) into the object at objectOffset of data.
    hkResult readMembers(const hkClass& klass, int objectOffset, hkArray<char>& data, hkXmlParser::StartElement* start,
                         hkStreamReader* stream, hkRelocationInfo& relocations, int depth = 0);

private:
    hkResult readMember(const hkClassMember& m, int at, hkArray<char>& data, hkXmlParser::StartElement* param,
                        hkStreamReader* stream, hkRelocationInfo& relocations, int depth);
    hkResult readHomogeneousArray(int at, hkArray<char>& data, hkXmlParser::StartElement* param,
                                  hkStreamReader* stream, hkRelocationInfo& relocations, int depth);
    // The text of the next node (empty at an end element, which is put back).
    hkResult readText(hkStreamReader* stream, hkTextString& out, const char* separators, bool canonical);
    // Reads the rest of the element that start opened, discarding it; its end tag is put back.
    hkResult skipContent(hkStreamReader* stream);
    void storeString(hkArray<char>& data, int slot, const hkTextString& text, hkRelocationInfo& relocations);

    hkXmlParser* m_parser;
};

// Reserves n bytes at alignment a at the end of data (zero-filled) and returns their start.
int hkXmlReserve(hkArray<char>& data, int n, int alignment);
