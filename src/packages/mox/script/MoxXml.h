#pragma once
// XML objects: thin script wrappers over an XML implementation that the host installs. The
// runtime parses nothing itself; every member is forwarded to the implementation's nodes.
// Each read that answers a node makes a new wrapper. Every wrapper keeps the document's own
// wrapper alive (a counted reference), so a node is never used after its document went.
#include "packages/mox/script/MoxObject.h"

struct MoxXmlAttribute {
    const char* name;
    const char* value;
};

// A node of the implementation's document (documents are nodes too). The slots the runtime
// never calls keep their places so the table matches the implementation's.
class MoxXmlImplNode {
public:
    virtual ~MoxXmlImplNode() = default;
    virtual void Reserved1() {}
    virtual MoxXmlAttribute FirstAttribute() = 0;
    virtual MoxXmlAttribute NextAttribute() = 0;
    virtual void SetAttribute(const char* name, const char* value) = 0;
    virtual MoxXmlImplNode* FirstChild() = 0;
    virtual MoxXmlImplNode* NextChild() = 0;
    virtual void Reserved7() {}
    virtual MoxXmlImplNode* GetFirstChild() = 0;
    virtual int32_t HasChildNodes() = 0;
    virtual void Reserved10() {}
    virtual MoxXmlImplNode* GetLastChild() = 0;
    virtual MoxXmlImplNode* GetNextSibling() = 0;
    virtual const char* GetNodeName() = 0;
    virtual void SetNodeName(const char* name) = 0;
    virtual int32_t GetNodeType() = 0;
    virtual const char* GetNodeValue() = 0;
    virtual void SetNodeValue(const char* value) = 0;
    virtual MoxXmlImplNode* GetParentNode() = 0;
    virtual MoxXmlImplNode* GetPreviousSibling() = 0;
    virtual void Reserved20() {}
    virtual const char* ToString() = 0;
    virtual const char* GetContentType() = 0;
    virtual void Reserved23() {}
    virtual void Reserved24() {}
    virtual void Reserved25() {}
    virtual const char* GetDocTypeDecl() = 0;
    virtual void Reserved27() {}
    virtual int32_t GetBytesTotal() = 0;
    virtual int32_t GetBytesLoaded() = 0;
    virtual void Reserved30() {}
    virtual int32_t GetIgnoreWhite() = 0;
    virtual void Load(const char* url) = 0;
    virtual int32_t IsLoaded() = 0;
    virtual void ParseXml(const char* text) = 0;
    virtual void Reserved35() {}
    virtual void Reserved36() {}
    virtual int32_t GetStatus() = 0;
};

class MoxXmlImpl {
public:
    virtual ~MoxXmlImpl() = default;
    // A new document of the text (null for an empty one), owned by the caller; null on failure.
    virtual MoxXmlImplNode* CreateDocument(const char* text) = 0;
};

// The host's implementation (null: none installed).
extern MoxXmlImpl* gpMoxXmlImpl;
void MoxSetXmlImplementation(MoxXmlImpl* impl);

class MoxXml;

class MoxXmlNode : public MoxObject {
public:
    // A wrapper of `node` (may be null) inside the document wrapper `owner` (may be null).
    MoxXmlNode(MoxXmlImplNode* node, MoxXml* owner, int32_t kind = MoxVFT_XmlNode);

    MoxValue* GetMember(const QvString& name) override;
    // NodeName and NodeValue (any case) with a string rename or revalue the node; every write
    // is handled, so nothing is stored.
    bool SetMember(const QvString& name, MoxValue* value) override;
    void ReleaseReferences() override;
    void MarkReferences() override;

    MoxXmlImplNode* GetNode() const { return mpNode; }
    // The document wrapper whose document holds this node (itself for a document).
    MoxXml* GetOwner() const;

    static void ReleaseNatives();

    static MoxValue* DoNothing(MoxValue* self, int32_t argc);
    static MoxValue* HasChildNodesMethod(MoxValue* self, int32_t argc);
    static MoxValue* ToStringMethod(MoxValue* self, int32_t argc);

protected:
    // The node members (ids 1-16), or null.
    MoxValue* NodeMember(const QvString& name);
    // A new wrapper of `node` in this wrapper's document, or undefined for null.
    MoxValue* Wrap(MoxXmlImplNode* node);

    MoxXmlImplNode* mpNode;
    MoxXml* mpOwner; // counted; null for a document (its own owner)
    uint32_t mnUnused = 0;
};

class MoxXml : public MoxXmlNode {
public:
    explicit MoxXml(MoxXmlImplNode* document);
    // `new XML` with argc arguments on the interpreter's stack.
    static MoxXml* Construct(int32_t argc);

    // The node members, then the document members.
    MoxValue* GetMember(const QvString& name) override;
    bool SetMember(const QvString& name, MoxValue* value) override;
    // Deletes the document.
    void ReleaseReferences() override;

    static void ReleaseNatives();

    static MoxValue* GetBytesTotalMethod(MoxValue* self, int32_t argc);
    static MoxValue* GetBytesLoadedMethod(MoxValue* self, int32_t argc);
    static MoxValue* LoadMethod(MoxValue* self, int32_t argc);
    static MoxValue* ParseXmlMethod(MoxValue* self, int32_t argc);
};

class MoxXmlAttributes : public MoxObject {
public:
    // Copies every attribute of the node into the own property hash as string values.
    MoxXmlAttributes(MoxXmlImplNode* node, MoxXml* owner);
    // A string value goes to the node's attribute; every write is handled.
    bool SetMember(const QvString& name, MoxValue* value) override;
    void ReleaseReferences() override;
    void MarkReferences() override;

private:
    MoxXmlImplNode* mpNode;
    MoxXml* mpOwner;
};

void MoxRegisterXmlKinds();
