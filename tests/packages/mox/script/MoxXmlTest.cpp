/*
 * Drives the script-side XML objects through a fake implementation, so that each request the
 * runtime makes can be seen and answered with known data. TestImpl builds a document with children
 * a and b out of TestNode objects, and both write to one shared log. NewXml constructs the script
 * object through the interpreter stack, and tests then read and write members on the wrappers it
 * gives out. In tests with a TestImpl, the order is fixed: the implementation is declared first,
 * then its ImplScope, then the memory scope, so that nodes deleted during teardown can still reach
 * the log.
 */
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/RecordingHost.h"
#include "packages/mox/script/MoxScriptCall.h"

#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxXml.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace moxtest;

namespace {

// A small tree of nodes that records what the runtime asks of it.
class TestNode : public MoxXmlImplNode {
public:
    TestNode(const char* name, TestNode* parent, std::vector<std::string>* log) : mName(name), mParent(parent), mLog(log)
    {
        // The parent takes ownership here, so creating a node with a parent is enough to attach
        // it, and nobody else may delete it.
        if (parent)
            parent->mChildren.push_back(this);
    }
    ~TestNode() override
    {
        // Children go first, so the log reads deleted a, deleted b, deleted #document, and the
        // document's entry is the last one.
        for (TestNode* c : mChildren)
            delete c;
        if (mLog)
            mLog->push_back("deleted " + mName);
    }
    MoxXmlAttribute FirstAttribute() override
    {
        // The node has one attribute cursor. FirstAttribute must run before NextAttribute, because
        // mAttr has no position until then, and a second walk started midway resets the first.
        mAttr = mAttrs.begin();
        return NextAttribute();
    }
    MoxXmlAttribute NextAttribute() override
    {
        if (mAttr == mAttrs.end())
            return {nullptr, nullptr};
        // Both pointers lead into the map's own strings. They hold until that attribute is changed
        // or the node is deleted.
        MoxXmlAttribute a{mAttr->first.c_str(), mAttr->second.c_str()};
        ++mAttr;
        return a;
    }
    void SetAttribute(const char* n, const char* v) override { mAttrs[n] = v; }
    MoxXmlImplNode* FirstChild() override
    {
        // FirstChild and NextChild share the cursor mIter, whereas GetFirstChild and GetLastChild
        // leave it alone and can be called during a walk.
        mIter = 0;
        return NextChild();
    }
    MoxXmlImplNode* NextChild() override { return mIter < mChildren.size() ? mChildren[mIter++] : nullptr; }
    MoxXmlImplNode* GetFirstChild() override { return mChildren.empty() ? nullptr : mChildren.front(); }
    int32_t HasChildNodes() override { return mChildren.empty() ? 0 : 1; }
    MoxXmlImplNode* GetLastChild() override { return mChildren.empty() ? nullptr : mChildren.back(); }
    MoxXmlImplNode* GetNextSibling() override { return Sibling(+1); }
    const char* GetNodeName() override { return mName.c_str(); }
    void SetNodeName(const char* n) override { mName = n; }
    int32_t GetNodeType() override { return 1; }
    const char* GetNodeValue() override { return nullptr; }
    // Only recorded, not stored: GetNodeValue keeps answering null after a write.
    void SetNodeValue(const char* v) override { mLog->push_back(std::string("value ") + v); }
    MoxXmlImplNode* GetParentNode() override { return mParent; }
    MoxXmlImplNode* GetPreviousSibling() override { return Sibling(-1); }
    const char* ToString() override { return "<xml/>"; }
    const char* GetContentType() override { return "text/xml"; }
    const char* GetDocTypeDecl() override { return nullptr; }
    int32_t GetBytesTotal() override { return 10; }
    int32_t GetBytesLoaded() override { return 4; }
    int32_t GetIgnoreWhite() override { return 1; }
    void Load(const char* url) override { mLog->push_back(std::string("load ") + url); }
    int32_t IsLoaded() override { return 1; }
    void ParseXml(const char* text) override { mLog->push_back(std::string("parse ") + text); }
    int32_t GetStatus() override { return -2; }

    std::map<std::string, std::string> mAttrs;

private:
    // Finds this node in its parent's list and steps by d; a root or a step off either end gives
    // null.
    MoxXmlImplNode* Sibling(int d)
    {
        if (!mParent)
            return nullptr;
        auto& s = mParent->mChildren;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == this) {
                // Signed arithmetic matters here: for a at index 0, a step of -1 gives -1 and
                // fails the range test, and +1 gives 1, which is b.
                const long j = long(i) + d;
                return j >= 0 && j < long(s.size()) ? s[size_t(j)] : nullptr;
            }
        }
        return nullptr;
    }

    std::string mName;
    TestNode* mParent;
    std::vector<std::string>* mLog;
    std::vector<TestNode*> mChildren;
    std::map<std::string, std::string>::iterator mAttr;
    size_t mIter = 0;
};

class TestImpl : public MoxXmlImpl {
public:
    MoxXmlImplNode* CreateDocument(const char* text) override
    {
        // The text may be null, as when the script passes no argument, and building a string from
        // a null pointer is not allowed.
        log.push_back(std::string("create ") + (text ? text : "(null)"));
        TestNode* doc = new TestNode("#document", nullptr, &log);
        TestNode* a = new TestNode("a", doc, &log);
        a->mAttrs["k"] = "v";
        // The pointer need not be kept, because the constructor has already hung the node under
        // doc.
        new TestNode("b", doc, &log);
        return doc;
    }
    std::vector<std::string> log;
};

// Installs the implementation for one test and clears it again, so no later test finds a pointer
// to a destroyed TestImpl.
struct ImplScope {
    explicit ImplScope(MoxXmlImpl* impl) { MoxSetXmlImplementation(impl); }
    ~ImplScope() { MoxSetXmlImplementation(nullptr); }
};

MoxValue* NewXml(std::initializer_list<MoxValue*> args)
{
    std::vector<MoxValue*> list(args);
    // Pushed from last to first, which leaves the first argument on top of the stack. The
    // constructor call does not remove them, so the same number is popped afterwards.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        gMoxActionInterpreter.stack.Push(*it);
    MoxValue* x = MoxConstructBuiltin("XML", int32_t(list.size()));
    gMoxActionInterpreter.stack.PopN(int32_t(list.size()));
    return x;
}

} // namespace

TEST(MoxXml, ReadingANodeTwiceGivesTwoWrappersOfTheSameNode)
{
    RecordingHost host;
    TestImpl impl; // outlives the runtime's memory, whose drain deletes the documents
    ImplScope install(&impl);
    MoxMemoryScope scope(host);
    MoxValue* xml = NewXml({Str("<a/>")});
    // Keeps the object alive for the rest of the test. Declared after the memory scope, it lets go
    // before the runtime is torn down.
    Held hold(xml);
    ASSERT_EQ(xml->getVtblIndex(), MoxVFT_Xml);
    EXPECT_EQ(impl.log, std::vector<std::string>{"create <a/>"});
    MoxValue* first = xml->GetMember("firstChild");
    MoxValue* again = xml->GetMember("firstChild");
    ASSERT_EQ(first->getVtblIndex(), MoxVFT_XmlNode);
    // Each read makes a new wrapper, so script nodes cannot be compared by pointer; the underlying
    // node is what they share.
    EXPECT_NE(first, again);
    EXPECT_EQ(static_cast<MoxXmlNode*>(first)->GetNode(), static_cast<MoxXmlNode*>(again)->GetNode());
    EXPECT_EQ(Text(first->GetMember("nodeName")), "a");
    // TestNode answers a null pointer here, and the script sees the value null. A missing sibling,
    // by contrast, reads as undefined.
    EXPECT_EQ(Text(first->GetMember("nodeValue")), "null");
    EXPECT_EQ(Text(first->GetMember("nextSibling")->GetMember("nodeName")), "b");
    EXPECT_EQ(first->GetMember("previousSibling"), MoxValue::GetUndefined());
    EXPECT_EQ(Text(first->GetMember("parentNode")->GetMember("nodeName")), "#document");
    MoxValue* children = xml->GetMember("childNodes");
    EXPECT_EQ(children->isArray() ? static_cast<MoxArray*>(children)->GetLength() : -1, 2);
    EXPECT_EQ(CallMethod(first, "hasChildNodes"), MoxBoolean::Get(0));
    EXPECT_EQ(CallMethod(xml, "hasChildNodes"), MoxBoolean::Get(1));
    EXPECT_EQ(Text(CallMethod(first, "toString")), "<xml/>");
    EXPECT_EQ(CallMethod(first, "appendChild"), MoxValue::GetUndefined());
}

TEST(MoxXml, DocumentMembersAndWrites)
{
    RecordingHost host;
    TestImpl impl; // outlives the runtime's memory, whose drain deletes the documents
    ImplScope install(&impl);
    MoxMemoryScope scope(host);
    MoxValue* xml = NewXml({});
    Held hold(xml);
    EXPECT_EQ(impl.log, std::vector<std::string>{"create (null)"});
    EXPECT_EQ(Text(xml->GetMember("contentType")), "text/xml");
    EXPECT_EQ(Text(xml->GetMember("docTypeDecl")), "null");
    EXPECT_EQ(xml->GetMember("ignoreWhite"), MoxBoolean::Get(1));
    EXPECT_EQ(xml->GetMember("loaded"), MoxBoolean::Get(1));
    EXPECT_EQ(MoxValue::ToInteger(xml->GetMember("status")), -2);
    EXPECT_EQ(MoxValue::ToInteger(CallMethod(xml, "getBytesTotal")), 10);
    EXPECT_EQ(MoxValue::ToInteger(CallMethod(xml, "getBytesLoaded")), 4);
    CallMethod(xml, "load", {Str("file.xml")});
    CallMethod(xml, "parseXml", {Str("<b/>")});
    // A number is not taken as a file name: the log compared at the end holds no second load
    // entry.
    CallMethod(xml, "load", {Int(3)});
    // These names are not there at all, so the lookup gives a null pointer and not the undefined
    // value.
    for (const char* absent : {"createElement", "createTextNode", "send", "sendAndLoad"})
        EXPECT_EQ(xml->GetMember(absent), nullptr) << absent;
    // Writes to a document store nothing; a node's nodeName write renames it.
    EXPECT_TRUE(xml->SetMember("foo", Int(1)));
    EXPECT_EQ(xml->GetNativeHash()->Get("foo"), nullptr);
    MoxValue* a = xml->GetMember("firstChild");
    // Member names match without regard to case, so NODENAME reaches the same setter as nodeName.
    EXPECT_TRUE(a->SetMember("NODENAME", Str("renamed")));
    EXPECT_EQ(Text(a->GetMember("nodeName")), "renamed");
    EXPECT_TRUE(a->SetMember("nodeValue", Str("v")));
    EXPECT_TRUE(a->SetMember("other", Int(1)));
    // SetMember answers true even for a name it does not know, so its result does not prove that
    // anything was stored.
    EXPECT_EQ(a->GetNativeHash()->Get("other"), nullptr);
    EXPECT_EQ(impl.log, (std::vector<std::string>{"create (null)", "load file.xml", "parse <b/>", "value v"}));
}

TEST(MoxXml, AttributesCopyOnReadWriteThrough)
{
    RecordingHost host;
    TestImpl impl; // outlives the runtime's memory, whose drain deletes the documents
    ImplScope install(&impl);
    MoxMemoryScope scope(host);
    MoxValue* xml = NewXml({});
    Held hold(xml);
    MoxValue* a = xml->GetMember("firstChild");
    MoxValue* attrs = a->GetMember("attributes");
    EXPECT_EQ(Text(attrs->GetNativeHash()->Get("k")), "v");
    // The write goes to the node's attribute. The object in attrs is a copy made when attributes
    // was read, and only a new read shows w.
    EXPECT_TRUE(attrs->SetMember("k", Str("w")));
    EXPECT_EQ(Text(attrs->GetNativeHash()->Get("k")), "v") << "the copy keeps the old value";
    EXPECT_EQ(Text(a->GetMember("attributes")->GetNativeHash()->Get("k")), "w");
}

TEST(MoxXml, NodesKeepTheirDocumentAlive)
{
    RecordingHost host;
    TestImpl impl; // outlives the runtime's memory, whose drain deletes the documents
    ImplScope install(&impl);
    MoxMemoryScope scope(host);
    MoxValue* xml = NewXml({});
    {
        MoxValue* a = xml->GetMember("firstChild");
        Held hold(a);
        MoxReleaseAtEndFlush(); // the document's wrapper is no longer held by anyone but the node
        EXPECT_EQ(Text(a->GetMember("nodeName")), "a");
        // The single entry is the create call, so the drain has deleted nothing.
        EXPECT_EQ(impl.log.size(), 1u);
    }
    // Leaving the block dropped the last reference to a. This drain ends the wrapper, and with it
    // the whole tree.
    MoxReleaseAtEndFlush();
    ASSERT_FALSE(impl.log.empty());
    EXPECT_EQ(impl.log.back(), "deleted #document") << "the last node wrapper let the document go";
}

TEST(MoxXml, WithoutAnImplementationTheObjectHasNoDocument)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    MoxValue* xml = NewXml({Str("<a/>")});
    Held hold(xml);
    // The missing implementation is reported once during construction, and the script still gets
    // an object of the XML kind.
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"gpMoxXmlImpl"});
    ASSERT_EQ(xml->getVtblIndex(), MoxVFT_Xml);
    EXPECT_EQ(static_cast<MoxXml*>(xml)->GetNode(), nullptr);
    // With no node behind the object, each member read falls back to a fixed answer: false, 0,
    // null or undefined, depending on the member.
    EXPECT_EQ(xml->GetMember("ignoreWhite"), MoxBoolean::Get(0));
    EXPECT_EQ(xml->GetMember("loaded"), MoxBoolean::Get(0));
    EXPECT_EQ(MoxValue::ToInteger(xml->GetMember("status")), 0);
    EXPECT_EQ(xml->GetMember("firstChild"), MoxValue::GetUndefined());
    EXPECT_EQ(Text(xml->GetMember("nodeName")), "null");
    EXPECT_EQ(xml->GetMember("childNodes"), MoxValue::GetUndefined());
    EXPECT_EQ(Text(xml), "[object]");
}
