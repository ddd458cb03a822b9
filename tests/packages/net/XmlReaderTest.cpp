// The in-place XML reader on description- and SOAP-shaped texts and on broken ones.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "packages/net/XmlReader.h"

TEST(XmlReader, PathFindsTheEmptyElementFirstAndSiblingsFollow)
{
    const char* text = "<r><a/><a>1</a></r>";
    const char* first = XmlFind(text, "r.a");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(text + 3, first);
    const char* second = XmlNextSibling(first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(text + 7, second);
    EXPECT_EQ(nullptr, XmlNextSibling(second));
    EXPECT_EQ(1, XmlContentInteger(second, -9));
    EXPECT_EQ(-9, XmlContentInteger(first, -9));
    EXPECT_EQ(nullptr, XmlContentStart(first));
    char out[8];
    EXPECT_EQ(3, XmlContentText(first, out, sizeof(out), "def"));
    EXPECT_STREQ("def", out);
    EXPECT_EQ(-1, XmlContentText(first, out, sizeof(out), nullptr));
    EXPECT_EQ(-1, XmlContentText(second, nullptr, 4, "x"));
    EXPECT_EQ(-1, XmlContentText(second, out, 0, "x"));
}

TEST(XmlReader, WildcardPrefixMatchesAnyNamespace)
{
    const char* soap[] = {
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"x\"><s:Body><u:R><NewExternalIPAddress> 10.0.0.1 "
        "</NewExternalIPAddress></u:R></s:Body></s:Envelope>",
        "<SOAP-ENV:Envelope><SOAP-ENV:Header/><SOAP-ENV:Body><m:R><NewExternalIPAddress>10.0.0.1"
        "</NewExternalIPAddress></m:R></SOAP-ENV:Body></SOAP-ENV:Envelope>",
    };
    for (const char* text : soap) {
        const char* body = XmlFind(text, "%*:Envelope.%*:Body");
        ASSERT_NE(nullptr, body) << text;
        const char* ip = XmlFind(body, ".%*:R.NewExternalIPAddress");
        ASSERT_NE(nullptr, ip) << text;
        EXPECT_EQ(0x0A000001u, XmlContentAddress(ip, 0));
    }
    EXPECT_EQ(nullptr, XmlFind(soap[0], "%*:Envelope.%*:Bodyx"));
    EXPECT_EQ(nullptr, XmlFind(soap[0], "Envelope"));
}

TEST(XmlReader, ContentTextDecodesEntitiesAndKeepsCdata)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"<a>&lt;x&gt;</a>", "<x>"},
        {"<a>&#65;&#x42;&amp;&quot;&apos;</a>", "AB&\"'"},
        {"<a>  trimmed \r\n </a>", "trimmed"},
        {"<a><![CDATA[<b>&lt;]]></a>", "<b>&lt;"},
        {"<a>&bogus;</a>", "~bogus;"},
        {"<a t=\"x>y\">v</a>", "v"},
    };
    for (const Case& c : cases) {
        char out[32];
        EXPECT_EQ(int(std::strlen(c.expected)), XmlContentText(c.text, out, sizeof(out), nullptr)) << c.text;
        EXPECT_STREQ(c.expected, out) << c.text;
    }
    char small[4];
    EXPECT_EQ(3, XmlContentText("<a>abcdef</a>", small, sizeof(small), nullptr));
    EXPECT_STREQ("abc", small);
}

TEST(XmlReader, NumbersAndAddresses)
{
    EXPECT_EQ(-42, XmlContentInteger("<n> -42</n>", 0));
    EXPECT_EQ(7, XmlContentInteger("<n>+7</n>", 0));
    EXPECT_EQ(0xC0A80001u, XmlContentAddress("<i>192.168.0.1</i>", 5));
    EXPECT_EQ(5u, XmlContentAddress("<i>192.168.0</i>", 5)) << "a separator is missing";
    char c;
    const char* reference = "#65;rest";
    EXPECT_EQ(reference + 4, XmlDecodeEntity(reference, &c)) << "the ';' is consumed";
    EXPECT_EQ('A', c);
    const char* other = "nope";
    EXPECT_EQ(other, XmlDecodeEntity(other, &c));
    EXPECT_EQ('~', c);
}

TEST(XmlReader, CommentsAndCdataHoldingAngleBracketsAreSkippedWhole)
{
    const char* text = "<r><!-- <a>no</a> --><x><![CDATA[</x><a>]]></x><!DOCTYPE q [<!ENTITY e \"v\">]><a>yes</a></r>";
    const char* a = XmlFind(text, "r.a");
    ASSERT_NE(nullptr, a);
    char out[8];
    XmlContentText(a, out, sizeof(out), nullptr);
    EXPECT_STREQ("yes", out);
    const char* x = XmlFind(text, "r.x");
    ASSERT_NE(nullptr, x);
    const char* doctype = XmlSkipElement(x);
    ASSERT_NE(nullptr, doctype);
    EXPECT_EQ(a, XmlSkipElement(doctype)) << "the declaration's nested brackets are skipped whole";
    EXPECT_EQ(nullptr, XmlSkipElement(text)) << "nothing follows the root";
    EXPECT_EQ(XmlContentStart(XmlFind(text, "r")), XmlFind(text, "r."));
}

TEST(XmlReader, BrokenTextsEndWithoutReadingPastTheirEnd)
{
    const char* broken[] = {"<r><a", "<r><a>1</a", "<r><!-- x", "<r><![CDATA[ x", "<?x", "<r a=\"unterminated>",
                            "<", "<r><a>1</a></r", "<%*:x>"};
    for (const char* text : broken) {
        const std::string copy(text); // heap copy: ASan sees a read past the NUL
        XmlFind(copy.c_str(), "r.a.b");
        XmlFind(copy.c_str(), "%*:x.%*");
        XmlSkipElement(copy.c_str());
        XmlNextSibling(copy.c_str());
        char out[4];
        XmlContentText(copy.c_str(), out, sizeof(out), "d");
        XmlContentAddress(copy.c_str(), 0);
    }
    EXPECT_EQ(nullptr, XmlFind(nullptr, "a"));
    EXPECT_EQ(nullptr, XmlFind("<a/>", ""));
    EXPECT_EQ(nullptr, XmlFind("", "a"));
    std::mt19937 rng(3);
    const char alphabet[] = "<>/!?[]-ab .%*&;#x\"'";
    for (int k = 0; k < 2000; ++k) {
        std::string t(rng() % 40, ' ');
        for (char& ch : t)
            ch = alphabet[rng() % (sizeof(alphabet) - 1)];
        XmlFind(t.c_str(), "a.b");
        XmlFind(t.c_str(), ".%*b");
        XmlNextSibling(t.c_str());
        XmlSkipElement(t.c_str());
        char out[8];
        XmlContentText(t.c_str(), out, sizeof(out), nullptr);
    }
}
