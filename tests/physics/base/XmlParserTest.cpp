// The XML pull parser: nodes, entities, comments and processing instructions, element
// expansion, and its error texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "physics/base/serialize/hkXmlParser.h"
#include "physics/base/stream/hkMemoryStreamReader.h"

using namespace physics_test;
using P = hkXmlParser;

namespace {

// "S:name[attr=value,...]" / "E:name" / "C:text" for every node until failure or the end.
std::vector<std::string> nodes(const std::string& xml, std::string* error = nullptr)
{
    hkMemoryStreamReader reader(xml.data(), int(xml.size()), hkMemoryStreamReader::BUFFER_BORROW);
    P parser;
    std::vector<std::string> out;
    for (;;) {
        P::Node* n = nullptr;
        // Any result other than success ends the loop, the end of the input included, so the nodes
        // read before an error are still returned and the reason is only in getLastError.
        if (parser.readNextNode(&n, &reader) != HK_SUCCESS) {
            if (error) {
                *error = parser.getLastError();
            }
            return out;
        }
        std::string s = n->m_type == P::START_ELEMENT ? "S:" : n->m_type == P::END_ELEMENT ? "E:" : "C:";
        s += n->m_name.cString();
        if (n->m_type == P::START_ELEMENT) {
            for (const P::Attribute& a : static_cast<P::StartElement*>(n)->m_attributes) {
                s += std::string("[") + a.m_name.cString() + "=" + a.m_value.cString() + "]";
            }
        }
        out.push_back(s);
        // Each successful read hands over a reference, which is dropped once the text has been
        // copied into s.
        n->removeReference();
    }
}

struct Parsed {
    hkResult result;
    std::string error;
    std::string tree; // nested "name(children)" with characters as 'text'
};

void describe(hkNodeTree::Node* n, std::string& out)
{
    P::Node* node;
    // The tree stores the node pointer itself as the value, so its bytes are copied out into a
    // pointer here; the value size in parse is sizeof(void*) for the same reason.
    std::memcpy(&node, hkNodeTree::getValue(n), sizeof(node));
    if (node->m_type == P::CHARACTERS) {
        out += "'" + std::string(node->m_name.cString()) + "'";
        return;
    }
    out += node->m_name.cString();
    if (hkNodeTree::getFirstChild(n)) {
        out += "(";
        for (hkNodeTree::Node* c = hkNodeTree::getFirstChild(n); c; c = hkNodeTree::getNextSibling(c)) {
            describe(c, out);
        }
        out += ")";
    }
}

Parsed parse(const std::string& xml)
{
    hkMemoryStreamReader reader(xml.data(), int(xml.size()), hkMemoryStreamReader::BUFFER_BORROW);
    P parser;
    hkNodeTree tree(int(sizeof(void*)));
    Parsed p;
    p.result = parser.parseDocument(tree, &reader);
    p.error = p.result == HK_SUCCESS ? "" : parser.getLastError();
    if (p.result == HK_SUCCESS && tree.getFirstRoot()) {
        describe(tree.getFirstRoot(), p.tree);
    }
    // Clearing comes after describe, which still needs the nodes, and also runs after a failed
    // parse, which may leave some in the tree.
    tree.clear(&P::deleteTreeValue);
    return p;
}

} // namespace

TEST(XmlParser, NodesOfTheSubset)
{
    ScopedThreadMemory tm;
    // Some cases fix less obvious rules: a comment may share its dashes between opening and end,
    // text of blanks alone yields no node while blanks around other text are kept, and an
    // attribute in single quotes is dropped without an error.
    struct Case {
        std::string xml;
        std::vector<std::string> expected;
    } cases[] = {
        {"<a x=\"1\"/>", {"S:a[x=1]", "E:a"}},
        {"<a>1 &lt; 2</a>", {"S:a", "C:1 < 2", "E:a"}},
        {"<!-- note --><a/>", {"S:a", "E:a"}},
        {"<?xml version=\"1.0\"?><a/>", {"S:a", "E:a"}},
        {"<!-->x<a/>", {"C:x", "S:a", "E:a"}},
        {"<!-- a --->  <a/>", {"S:a", "E:a"}},
        {"<a>\n  <b/>\n</a>", {"S:a", "S:b", "E:b", "E:a"}},
        {"<a> x </a>", {"S:a", "C: x ", "E:a"}},
        {"<a v=\"&#65;&#0x41;&quot;&apos;&gt;&amp;\"/>", {"S:a[v=AA]"}},
        {"<a  p = \"one two\"\tq=\"\" />", {"S:a[p=one two][q=]", "E:a"}},
        {"<a p='single'/>", {"S:a", "E:a"}},
        {"<long-name-" + std::string(80, 'n') + " k=\"" + std::string(100, 'v') + "\">",
         {"S:long-name-" + std::string(80, 'n') + "[k=" + std::string(100, 'v') + "]"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got = nodes(c.xml);
        // Only as many nodes as expected are compared, so a case may stop early, as the last one
        // does with an element that is never closed. Too few nodes still fail.
        if (got.size() > c.expected.size()) {
            got.resize(c.expected.size());
        }
        EXPECT_EQ(got, c.expected) << c.xml;
    }
}

TEST(XmlParser, ErrorTextsAreExact)
{
    ScopedThreadMemory tm;
    // The same overlong entity gives different texts: inside an element it shows up as a missing
    // closing tag, inside an attribute as a bad tag.
    struct Case {
        std::string xml;
        std::string error;
    } cases[] = {
        {"<a><b></a>", "Expected tag to end 'b' but got 'a'"},
        {"<a><b/>", "Missing closing tag of 'a'"},
        {"</a>", "Document does not start with an element."},
        {"<a>&#1234567890;</a>", "Missing closing tag of 'a'"},
        {"<a x=\"&#1234567890;\"/>", "Bad tag"},
        {"<a x=\"&nbsp;\"/>", "Bad tag"},
        {"<>", "Empty tag"},
        {"<a", "premature end of stream"},
        {"", "premature end of stream"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.xml);
        EXPECT_EQ(p.result, HK_FAILURE) << c.xml;
        EXPECT_EQ(p.error, c.error) << c.xml;
    }
    std::string error;
    // Reading node by node shows the message of the failing read itself; through parseDocument a
    // bad entity in text is reported as the missing closing tag, as above.
    nodes("<a>1 & 2</a>", &error);
    EXPECT_EQ(error, "Bad tag");
}

TEST(XmlParser, ElementsExpandIntoTrees)
{
    ScopedThreadMemory tm;
    // describe leaves attributes out, so only names, text and nesting count. The last case also
    // shows that the prolog and the blanks between elements make no nodes and that text after the
    // root is not an error.
    struct Case {
        std::string xml;
        std::string tree;
    } cases[] = {
        {"<a x=\"1\"/>", "a"},
        {"<a>1 &lt; 2</a>", "a('1 < 2')"},
        {"<?xml version=\"1.0\"?>\n<hkpackfile v=\"5\">\n <hksection name=\"__data__\">\n  <hkobject/>\n  "
         "<hkobject><hkparam name=\"x\">3</hkparam></hkobject>\n </hksection>\n</hkpackfile>\ntrailing",
         "hkpackfile(hksection(hkobjecthkobject(hkparam('3'))))"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.xml);
        EXPECT_EQ(p.result, HK_SUCCESS) << c.xml << " " << p.error;
        EXPECT_EQ(p.tree, c.tree) << c.xml;
    }
}

TEST(XmlParser, PutBackAndWhitespaceNormalisation)
{
    ScopedThreadMemory tm;
    const std::string xml = "<a>  one,\t two \n, three  </a>";
    hkMemoryStreamReader reader(xml.data(), int(xml.size()), hkMemoryStreamReader::BUFFER_BORROW);
    P parser;
    P::Node* a = nullptr;
    ASSERT_EQ(parser.readNextNode(&a, &reader), HK_SUCCESS);
    EXPECT_STREQ(static_cast<P::StartElement*>(a)->getAttribute("x", "none"), "none");
    parser.putBack(a);
    P::Node* again = nullptr;
    ASSERT_EQ(parser.readNextNode(&again, &reader), HK_SUCCESS);
    // The same object comes back, not a copy. Its one reference went back with putBack and
    // returned with this read, so a single removeReference is enough for both reads.
    EXPECT_EQ(again, a);
    a->removeReference();
    P::Node* text = nullptr;
    ASSERT_EQ(parser.readNextNode(&text, &reader), HK_SUCCESS);
    ASSERT_EQ(text->m_type, P::CHARACTERS);
    // The comma is passed as a further separator, so a run of comma, tab and space shrinks to one
    // space, and blanks at both ends go.
    static_cast<P::Characters*>(text)->normalizeWhitespace(",");
    EXPECT_STREQ(text->m_name.cString(), "one two three");
    text->removeReference();
    P::Characters blank(" \t\n", 3);
    blank.normalizeWhitespace();
    EXPECT_STREQ(blank.m_name.cString(), "");
}
