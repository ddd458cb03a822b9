#pragma once
// A small pull parser for the XML the SDK's own writers produce: start tags with double-quoted
// attributes, end tags and character data, one node at a time; comments and processing
// instructions are skipped, the five predefined entities and numeric character references are
// decoded. The reader must support marks (it is read in 32-byte marked chunks and consumed
// exactly up to what was parsed).
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/container/hkNodeTree.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/string/hkTextString.h"

class hkStreamReader;

class hkXmlParser : public hkReferencedObject {
public:
    enum NodeType : int32_t { START_ELEMENT = 1, END_ELEMENT = 2, CHARACTERS = 3 };

    class Node : public hkReferencedObject {
    public:
        Node(NodeType type, const char* name, int length) : m_type(type), m_name(name, length) {}
        int getAllocationTag() const override { return HK_MEMORY_CLASS_XML; }
        int32_t m_type;
        hkTextString m_name; // the tag name, or the decoded text of character data
    };
    struct Attribute {
        hkTextString m_name;
        hkTextString m_value;
    };
    class StartElement : public Node {
    public:
        StartElement(const char* name, int length) : Node(START_ELEMENT, name, length) {}
        // The value of the first attribute of exactly this name, or fallback.
        const char* getAttribute(const char* name, const char* fallback) const;
        hkArray<Attribute> m_attributes;
    };
    class EndElement : public Node {
    public:
        EndElement(const char* name, int length) : Node(END_ELEMENT, name, length) {}
    };
    class Characters : public Node {
    public:
        Characters(const char* text, int length) : Node(CHARACTERS, text, length) {}
        // Every run of whitespace or extra separators becomes one space; leading and trailing
        // runs go.
        hkResult normalizeWhitespace(const char* extraSeparators = nullptr);
    };

    ~hkXmlParser() override;

    // The next node (a pushed-back one first), owned by the caller; null out and the message in
    // the last error on failure.
    virtual hkResult readNextNode(Node** out, hkStreamReader* reader);
    // The parser keeps the node until it returns it again.
    virtual void putBack(Node* node);
    // Reads every node up to start's matching end tag into the tree (values are node pointers,
    // owned by the tree); start becomes the root.
    virtual hkResult expandElement(StartElement* start, hkNodeTree& tree, hkStreamReader* reader);
    // The first node, which must be a start element, expanded.
    hkResult parseDocument(hkNodeTree& tree, hkStreamReader* reader);
    const char* getLastError() const { return m_lastError.cString(); }

    // Deletes the node a tree value points to.
    static void deleteTreeValue(void* value);
    // Decodes the entities of the n characters at text in place; the new length, or -1 for an
    // '&' without ';', an unknown name or a numeric reference of 10 or more characters.
    static int decodeEntities(char* text, int n);

    int getAllocationTag() const override { return HK_MEMORY_CLASS_PACKFILE; }

private:
    hkResult fail(const char* text);
    // Consumes chunks until stop is found; the bytes before it are appended to out (when given)
    // and stop itself is consumed too. HK_FAILURE at the end of the data.
    hkResult readUntil(hkStreamReader* reader, char stop, hkArray<char>* out);
    hkResult skipComment(hkStreamReader* reader);
    Node* makeTag(hkArray<char>& tag);

    hkArray<Node*> m_pendingNodes;
    hkTextString m_lastError;
};
