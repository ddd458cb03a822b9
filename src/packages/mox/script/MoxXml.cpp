/*
 * Lets script code read and, in a few places, change an XML tree that an installed implementation
 * owns. Member reads go through name tables to an id and then a switch, which asks the
 * implementation's node and turns its answer into script values; names found in no table fall back
 * to the general object lookup. A document wrapper owns its implementation document and deletes it
 * in ReleaseReferences, while node and attribute wrappers hold a counted reference to that
 * document wrapper and borrow their node pointers. Without an implementation the wrappers still
 * exist, but with a null node, so each path tests mpNode before using it.
 */
#include "packages/mox/script/MoxXml.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxArray.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxStringValue.h"

#include <cstring>

MoxXmlImpl* gpMoxXmlImpl = nullptr;

// Stores the pointer alone: an implementation installed earlier is not deleted, and documents it
// created keep working through their own node pointers.
void MoxSetXmlImplementation(MoxXmlImpl* impl) { gpMoxXmlImpl = impl; }

namespace {

// Ids start at 1 because Find answers 0 for a name that is not in the table; a member with id 0
// could not be told from an unknown one.
enum NodeMember {
    kAppendChild = 1, kAttributes, kChildNodes, kCloneNode, kFirstChild, kHasChildNodes, kInsertBefore,
    kLastChild, kNextSibling, kNodeName, kNodeType, kNodeValue, kParentNode, kPreviousSibling, kRemoveNode,
    kToString,
};

enum DocMember {
    kContentType = 100, kDocTypeDecl = 103, kGetBytesTotal, kGetBytesLoaded, kIgnoreWhite, kLoad, kLoaded,
    kParseXml, kStatus = 112,
};

struct Member {
    const char* name;
    int32_t id;
};

const Member kNodeMembers[] = {
    {"appendChild", kAppendChild}, {"attributes", kAttributes}, {"childNodes", kChildNodes},
    {"cloneNode", kCloneNode}, {"firstChild", kFirstChild}, {"hasChildNodes", kHasChildNodes},
    {"insertBefore", kInsertBefore}, {"lastChild", kLastChild}, {"nextSibling", kNextSibling},
    {"nodeName", kNodeName}, {"nodeType", kNodeType}, {"nodeValue", kNodeValue},
    {"parentNode", kParentNode}, {"previousSibling", kPreviousSibling}, {"removeNode", kRemoveNode},
    {"toString", kToString},
};

const Member kDocMembers[] = {
    {"contentType", kContentType}, {"docTypeDecl", kDocTypeDecl}, {"getBytesTotal", kGetBytesTotal},
    {"getBytesLoaded", kGetBytesLoaded}, {"ignoreWhite", kIgnoreWhite}, {"load", kLoad},
    {"loaded", kLoaded}, {"parseXml", kParseXml}, {"status", kStatus},
};

// Linear search; the first matching entry wins, and 0 means no match.
int32_t Find(const Member* table, size_t n, const QvString& name)
{
    for (size_t i = 0; i < n; ++i) {
        if (name.Equals(table[i].name))
            return table[i].id;
    }
    return 0;
}

// Method caches.
MoxNativeFunction* spDoNothing[4] = {};
MoxNativeFunction* spHasChildNodes = nullptr;
MoxNativeFunction* spToString = nullptr;
MoxNativeFunction* spGetBytesTotal = nullptr;
MoxNativeFunction* spGetBytesLoaded = nullptr;
MoxNativeFunction* spLoad = nullptr;
MoxNativeFunction* spParseXml = nullptr;

MoxValue* Undefined() { return MoxValue::GetUndefined(); }

// A missing text becomes the four-letter string "null", not a null value, whereas an empty text
// stays an empty string.
MoxStringValue* TextOrNull(const char* text)
{
    MoxStringValue* s = MoxStringValue::CreateEmpty();
    s->SetText(text ? text : "null");
    return s;
}

bool IsNodeOrDocument(MoxValue* self)
{
    return self && self->IsValid() &&
           (self->getVtblIndex() == MoxVFT_XmlNode || self->getVtblIndex() == MoxVFT_Xml);
}

// Answers null for anything but a live document, a plain node included, so the document methods
// below fall through to 0 or undefined when called on the wrong object.
MoxXml* AsXml(MoxValue* self)
{
    return self && self->IsValid() && self->getVtblIndex() == MoxVFT_Xml ? static_cast<MoxXml*>(self) : nullptr;
}

void Hold(MoxXml* owner)
{
    if (owner)
        owner->AddRef();
}

// The slot is cleared before Release, so code that runs while the owner goes away already sees
// null here, and a second Drop does nothing.
void Drop(MoxXml*& owner)
{
    MoxXml* o = owner;
    owner = nullptr;
    if (o)
        o->Release();
}

} // namespace

// ---- nodes ----

MoxXmlNode::MoxXmlNode(MoxXmlImplNode* node, MoxXml* owner, int32_t kind)
    : MoxObject(kind, 8), mpNode(node), mpOwner(owner)
{
    Hold(mpOwner);
}

// A document has a null mpOwner and answers itself. It holds no counted reference to itself, since
// such a reference would keep its own count from ever reaching zero.
MoxXml* MoxXmlNode::GetOwner() const
{
    return mpOwner ? mpOwner : (getVtblIndex() == MoxVFT_Xml ? static_cast<MoxXml*>(const_cast<MoxXmlNode*>(this)) : nullptr);
}

// The new wrapper gets the document as its owner, not the wrapper it was reached through, so a
// chain such as firstChild.nextSibling does not keep the intermediate wrappers alive.
MoxValue* MoxXmlNode::Wrap(MoxXmlImplNode* node)
{
    if (!node)
        return Undefined();
    return new MoxXmlNode(node, GetOwner());
}

// Null means that the name is no node member, which is different from undefined: undefined says
// the name is known but has nothing to answer, as with nextSibling on the last node. The callers
// rely on that difference to decide whether to search further.
MoxValue* MoxXmlNode::NodeMember(const QvString& name)
{
    const int32_t id = Find(kNodeMembers, sizeof kNodeMembers / sizeof kNodeMembers[0], name);
    switch (id) {
    // These four names answer a callable method that leaves the tree untouched and returns
    // undefined. Each name has its own cache slot although all share one function.
    case kAppendChild: return MoxCachedMethod(spDoNothing[0], &DoNothing);
    case kCloneNode: return MoxCachedMethod(spDoNothing[1], &DoNothing);
    case kInsertBefore: return MoxCachedMethod(spDoNothing[2], &DoNothing);
    case kRemoveNode: return MoxCachedMethod(spDoNothing[3], &DoNothing);
    case kHasChildNodes: return MoxCachedMethod(spHasChildNodes, &HasChildNodesMethod);
    case kToString: return MoxCachedMethod(spToString, &ToStringMethod);
    case kAttributes: return new MoxXmlAttributes(mpNode, GetOwner());
    case kChildNodes: {
        if (!mpNode)
            return Undefined();
        MoxArray* children = new MoxArray();
        // NextChild takes no position, so the implementation's node keeps track of the walk
        // itself. The array is a snapshot: each read of childNodes builds a new one with new
        // wrappers.
        for (MoxXmlImplNode* c = mpNode->FirstChild(); c; c = mpNode->NextChild())
            children->Append(Wrap(c));
        return children;
    }
    case kFirstChild: return mpNode ? Wrap(mpNode->GetFirstChild()) : Undefined();
    case kLastChild: return mpNode ? Wrap(mpNode->GetLastChild()) : Undefined();
    case kNextSibling: return mpNode ? Wrap(mpNode->GetNextSibling()) : Undefined();
    case kParentNode: return mpNode ? Wrap(mpNode->GetParentNode()) : Undefined();
    case kPreviousSibling: return mpNode ? Wrap(mpNode->GetPreviousSibling()) : Undefined();
    case kNodeName: return TextOrNull(mpNode ? mpNode->GetNodeName() : nullptr);
    case kNodeValue: return TextOrNull(mpNode ? mpNode->GetNodeValue() : nullptr);
    case kNodeType: return mpNode ? static_cast<MoxValue*>(MoxInteger::Create(mpNode->GetNodeType())) : Undefined();
    default: return nullptr;
    }
}

MoxValue* MoxXmlNode::GetMember(const QvString& name)
{
    if (MoxValue* v = NodeMember(name))
        return v;
    return MoxObject::GetMember(name);
}

// Documents are turned away here by the kind test. True is returned even when nothing was changed,
// which tells the caller that the write has been dealt with.
bool MoxXmlNode::SetMember(const QvString& name, MoxValue* value)
{
    if (getVtblIndex() != MoxVFT_XmlNode || !mpNode || !value || !value->isString())
        return true;
    // The text reference may point into scratch, so scratch has to live until the setter call is
    // over.
    QvString scratch;
    const QvString& text = MoxValue::GetStringRef(value, scratch);
    if (name.EqualsI("NodeName"))
        mpNode->SetNodeName(text.CStr());
    else if (name.EqualsI("NodeValue"))
        mpNode->SetNodeValue(text.CStr());
    return true;
}

// The node belongs to the document, so the pointer is just forgotten, not deleted. It is cleared
// before the owner is dropped, because that drop may be the one that ends the document.
void MoxXmlNode::ReleaseReferences()
{
    mpNode = nullptr;
    Drop(mpOwner);
}

// The owner is the one script value held outside the base object's own storage, so it is visited
// separately; mpNode is no script value and is left out.
void MoxXmlNode::MarkReferences()
{
    MoxObject::MarkReferences();
    MoxVisitTypedReferenceSlot(this, "Document", mpOwner, 0, [](MoxValue* v) { return v->isXml(); });
}

// Covers the methods that documents share with nodes; the document-only methods have their own
// ReleaseNatives in MoxXml, so both have to run to empty all the slots.
void MoxXmlNode::ReleaseNatives()
{
    for (MoxNativeFunction*& slot : spDoNothing)
        MoxReleaseCachedMethod(slot);
    MoxReleaseCachedMethod(spHasChildNodes);
    MoxReleaseCachedMethod(spToString);
}

MoxValue* MoxXmlNode::DoNothing(MoxValue*, int32_t) { return Undefined(); }

// hasChildNodes and toString serve documents as well as nodes.
MoxValue* MoxXmlNode::HasChildNodesMethod(MoxValue* self, int32_t)
{
    if (!IsNodeOrDocument(self))
        return MoxBoolean::Get(0);
    MoxXmlImplNode* node = static_cast<MoxXmlNode*>(self)->mpNode;
    return MoxBoolean::Get(node && node->HasChildNodes() != 0 ? 1 : 0);
}

MoxValue* MoxXmlNode::ToStringMethod(MoxValue* self, int32_t)
{
    if (!IsNodeOrDocument(self))
        return Undefined();
    MoxXmlImplNode* node = static_cast<MoxXmlNode*>(self)->mpNode;
    return TextOrNull(node ? node->ToString() : nullptr);
}

// ---- documents ----

MoxXml::MoxXml(MoxXmlImplNode* document) : MoxXmlNode(document, nullptr, MoxVFT_Xml) {}

// An argument count other than 1, or an argument that is no string, creates a document with null
// text. The argument is read with Peek and stays on the stack for the caller to remove.
MoxXml* MoxXml::Construct(int32_t argc)
{
    const char* text = nullptr;
    // Declared outside the if because text may point into it until CreateDocument has run.
    QvString scratch;
    if (argc == 1) {
        MoxValue* v = gMoxActionInterpreter.stack.Peek(0);
        if (v && v->isString())
            text = MoxValue::GetStringRef(v, scratch).CStr();
    }
    MoxXmlImplNode* document = nullptr;
    if (!gpMoxXmlImpl)
        MOX_ASSERT(false, "gpMoxXmlImpl");
    else
        document = gpMoxXmlImpl->CreateDocument(text);
    // A wrapper is returned even when no document could be made; its null node then makes texts
    // answer "null", flags false and numbers 0.
    return new MoxXml(document);
}

MoxValue* MoxXml::GetMember(const QvString& name)
{
    // An answer that is not valid is kept in v instead of being returned at once: the document
    // names get their turn first, and v is returned after the switch so that a known node name
    // does not reach the base lookup.
    MoxValue* v = NodeMember(name);
    if (v && v->IsValid())
        return v;
    switch (Find(kDocMembers, sizeof kDocMembers / sizeof kDocMembers[0], name)) {
    case kContentType: return TextOrNull(mpNode ? mpNode->GetContentType() : nullptr);
    case kDocTypeDecl: return TextOrNull(mpNode ? mpNode->GetDocTypeDecl() : nullptr);
    case kGetBytesTotal: return MoxCachedMethod(spGetBytesTotal, &GetBytesTotalMethod);
    case kGetBytesLoaded: return MoxCachedMethod(spGetBytesLoaded, &GetBytesLoadedMethod);
    case kIgnoreWhite: return MoxBoolean::Get(mpNode && mpNode->GetIgnoreWhite() != 0 ? 1 : 0);
    case kLoad: return MoxCachedMethod(spLoad, &LoadMethod);
    case kLoaded: return MoxBoolean::Get(mpNode && mpNode->IsLoaded() != 0 ? 1 : 0);
    case kParseXml: return MoxCachedMethod(spParseXml, &ParseXmlMethod);
    case kStatus: return MoxInteger::Create(mpNode ? mpNode->GetStatus() : 0);
    default: break;
    }
    if (v)
        return v;
    return MoxObject::GetMember(name);
}

bool MoxXml::SetMember(const QvString&, MoxValue*) { return true; }

// The pointer is cleared before the delete, so nothing reached from the document's destructor
// finds a half-destroyed node here, and a repeated call deletes null, which has no effect.
void MoxXml::ReleaseReferences()
{
    MoxXmlImplNode* document = mpNode;
    mpNode = nullptr;
    delete document;
    MoxXmlNode::ReleaseReferences();
}

void MoxXml::ReleaseNatives()
{
    MoxReleaseCachedMethod(spGetBytesTotal);
    MoxReleaseCachedMethod(spGetBytesLoaded);
    MoxReleaseCachedMethod(spLoad);
    MoxReleaseCachedMethod(spParseXml);
}

MoxValue* MoxXml::GetBytesTotalMethod(MoxValue* self, int32_t)
{
    MoxXml* x = AsXml(self);
    return MoxInteger::Create(x && x->mpNode ? x->mpNode->GetBytesTotal() : 0);
}

MoxValue* MoxXml::GetBytesLoadedMethod(MoxValue* self, int32_t)
{
    MoxXml* x = AsXml(self);
    return MoxInteger::Create(x && x->mpNode ? x->mpNode->GetBytesLoaded() : 0);
}

// A missing or non-string argument leaves the document as it is. The answer is undefined in either
// case, so a script has to look at loaded or status to learn the outcome.
MoxValue* MoxXml::LoadMethod(MoxValue* self, int32_t argc)
{
    MoxXml* x = AsXml(self);
    MoxValue* url = gMoxActionInterpreter.Arg(0, argc);
    if (x && x->mpNode && url && url->isString()) {
        QvString scratch;
        x->mpNode->Load(MoxValue::GetStringRef(url, scratch).CStr());
    }
    return Undefined();
}

MoxValue* MoxXml::ParseXmlMethod(MoxValue* self, int32_t argc)
{
    MoxXml* x = AsXml(self);
    MoxValue* text = gMoxActionInterpreter.Arg(0, argc);
    if (x && x->mpNode && text && text->isString()) {
        QvString scratch;
        x->mpNode->ParseXml(MoxValue::GetStringRef(text, scratch).CStr());
    }
    return Undefined();
}

// ---- attributes ----

MoxXmlAttributes::MoxXmlAttributes(MoxXmlImplNode* node, MoxXml* owner)
    : MoxObject(MoxVFT_XmlAttributes, 8), mpNode(node), mpOwner(owner)
{
    Hold(mpOwner);
    if (!mpNode)
        return;
    // The walk ends at the first entry whose name or value is null. The values are copied once, at
    // construction, so the hash is a snapshot of the node at that moment.
    for (MoxXmlAttribute a = mpNode->FirstAttribute(); a.name && a.value; a = mpNode->NextAttribute()) {
        MoxStringValue* v = MoxStringValue::CreateEmpty();
        v->SetText(a.value);
        mHash.Set(a.name, v);
    }
}

// The write goes to the node and leaves the snapshot in mHash alone; reading attributes from the
// node again collects the values anew.
bool MoxXmlAttributes::SetMember(const QvString& name, MoxValue* value)
{
    if (mpNode && value && value->isString()) {
        QvString scratch;
        mpNode->SetAttribute(name.CStr(), MoxValue::GetStringRef(value, scratch).CStr());
    }
    return true;
}

void MoxXmlAttributes::ReleaseReferences()
{
    mpNode = nullptr;
    Drop(mpOwner);
}

void MoxXmlAttributes::MarkReferences()
{
    MoxObject::MarkReferences();
    MoxVisitTypedReferenceSlot(this, "Document", mpOwner, 0, [](MoxValue* v) { return v->isXml(); });
}

// The size recorded for a kind has to match its class, so a new wrapper kind needs its own entry
// here.
void MoxRegisterXmlKinds()
{
    MoxSetKindSize(MoxVFT_XmlNode, sizeof(MoxXmlNode));
    MoxSetKindSize(MoxVFT_Xml, sizeof(MoxXml));
    MoxSetKindSize(MoxVFT_XmlAttributes, sizeof(MoxXmlAttributes));
}
