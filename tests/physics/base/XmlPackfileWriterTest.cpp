// XML packfiles as written: sections, object elements and their names, parameters by member
// type, escaping, and the failures the writer reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/serialize/hkXmlPackfileWriter.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/string/hkString.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpConvexVerticesShape.h"
#include "physics/collide/shape/hkpHeightFieldShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpSphereShape.h"

using namespace physics_test;
using M = hkClassMember;

namespace {

// The constructor registers the built-in type and class lists, which let the writer find an
// object's own class from its vtable: a child held as a plain hkpShape pointer still comes out as
// hkpBoxShape.
struct XmlWriterRegistries {
    hkVtableClassRegistry vtables;
    XmlWriterRegistries() { vtables.registerTypeInfoList(hkBuiltinClasses::getTypeInfoList(), hkBuiltinClasses::getClassList()); }
};

// Runs one whole write and returns the text. A failed write is recorded as a test failure but does
// not stop the caller, which then searches whatever bytes were produced. A null exportName
// declares no export.
std::string writeXmlText(const void* object, const hkClass& klass, const hkVtableClassRegistry& vtables,
                         hkPackfileWriter::Options options = {}, const char* exportName = nullptr)
{
    hkXmlPackfileWriter w;
    if (exportName) {
        w.declareExport(object, exportName);
    }
    w.setContentsWithRegistry(object, klass, &vtables);
    hkArray<char> bytes;
    hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    EXPECT_EQ(w.writePackfile(&stream, options), HK_SUCCESS);
    return std::string(bytes.begin(), size_t(bytes.getSize()));
}

// The text between <hkparam name="NAME"...> and its </hkparam>.
std::string param(const std::string& xml, const std::string& name, size_t from = 0)
{
    // The quote after the name is part of the search, so only the full name matches, while
    // attributes such as numelements may follow it.
    const size_t at = xml.find("<hkparam name=\"" + name + "\"", from);
    if (at == std::string::npos) {
        return "<missing>";
    }
    const size_t open = xml.find('>', at) + 1;
    // The first closing tag ends the text, so nested parameters cut it short. When no closing tag
    // follows, close is npos and substr returns everything up to the end of the string; the
    // childInfo lookup in the first test depends on both.
    const size_t close = xml.find("</hkparam>", open);
    return xml.substr(open, close - open);
}

std::string escaped(const char* text)
{
    hkArray<char> bytes;
    hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    hkXmlObjectWriter::escape(&stream, text);
    return std::string(bytes.begin(), size_t(bytes.getSize()));
}

} // namespace

TEST(XmlPackfileWriter, DocumentSectionsAndObjectNames)
{
    ScopedThreadMemory tm;
    XmlWriterRegistries r;
    hkpBoxShape box(hkVector4(1, 2, 3), 0.05f);
    hkpSphereShape sphere(0.5f);
    const hkpShape* children[] = {&box, &sphere};
    hkpListShape list(children, 2);
    const std::string xml = writeXmlText(&list, hkpListShapeClass, r.vtables, {}, "the \"list\"");
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"ascii\"?>\n<hkpackfile classversion=\"5\" "
                        "contentsversion=\"Rudar-5.5.0-r1\">\n",
                        0),
              0u);
    EXPECT_NE(xml.find("\n\t<hksection name=\"__types__\">\n"), std::string::npos);
    EXPECT_NE(xml.find("\n\t<hksection name=\"__data__\">\n"), std::string::npos);
    EXPECT_EQ(xml.substr(xml.size() - 16), "\n\n</hkpackfile>\n");
    char signature[16];
    // The width of 8 counts the 0x prefix, so a signature of 0x1234 would be printed as 0x001234,
    // and a full 32-bit value takes ten characters.
    std::snprintf(signature, sizeof(signature), "%#08x", hkpListShapeClass.getSignature());
    // The search starts at the quote that closes the object name, as that name is chosen by the
    // writer. The quotes in the export name must come out as entities, or they would end the
    // attribute.
    EXPECT_NE(xml.find(std::string("\" class=\"hkpListShape\" signature=\"") + signature +
                       "\" export=\"the &quot;list&quot;\">"),
              std::string::npos);
    // the box is named where the list first refers to it, and its element carries that name
    const std::string infos = param(xml, "childInfo");
    // infos stops at the first nested closing tag, just after the value of shape, so this second
    // call finds no closing tag and takes the rest: a # and four more characters.
    const std::string shape = param(infos, "shape");
    ASSERT_EQ(shape.size(), 5u) << infos;
    EXPECT_EQ(shape[0], '#');
    EXPECT_NE(xml.find("<hkobject name=\"" + shape + "\" class=\"hkpBoxShape\""), std::string::npos);
    EXPECT_LT(xml.find(">" + shape + "</hkparam>"), xml.find("<hkobject name=\"" + shape + "\""));
    EXPECT_EQ(param(xml, "halfExtents").rfind("(1.000000 2.000000 3.000000 ", 0), 0u);
    // The first radius in the text is looked at. It is the box's 0.05 and not the sphere's 0.5, so
    // the box has to be written before the sphere.
    EXPECT_EQ(param(xml, "radius"), "0.050000");
    EXPECT_NE(xml.find("<!-- type SERIALIZE_IGNORED -->"), std::string::npos);
    EXPECT_NE(xml.find("<hkparam name=\"childInfo\" numelements=\"2\">"), std::string::npos);
}

TEST(XmlPackfileWriter, ArraysByElementType)
{
    ScopedThreadMemory tm;
    XmlWriterRegistries r;
    // an empty array: numelements 0 and nothing inside
    hkpListShape empty(nullptr, 0);
    const std::string e = writeXmlText(&empty, hkpListShapeClass, r.vtables);
    EXPECT_NE(e.find("<hkparam name=\"childInfo\" numelements=\"0\"></hkparam>"), std::string::npos);
    // 20 floats: 16 on the first line, 4 on the second, each line opened by a line end and indent
    hkpSampledHeightFieldBaseCinfo ci;
    ci.m_xRes = 5;
    ci.m_zRes = 4;
    std::vector<float> heights(20);
    // Each height equals its index, so the numbers in the text show where a line was broken.
    for (int i = 0; i < 20; ++i) {
        heights[size_t(i)] = float(i);
    }
    hkpStorageSampledHeightFieldShape field(ci, heights.data(), 20);
    const std::string f = writeXmlText(&field, hkpStorageSampledHeightFieldShapeClass, r.vtables);
    const std::string storage = param(f, "storage");
    const std::string indent = "\n\t\t\t\t";
    EXPECT_EQ(storage.substr(0, indent.size() + 8), indent + "0.000000") << storage;
    EXPECT_NE(storage.find(" 15.000000" + indent + "16.000000 17.000000 18.000000 19.000000\n\t\t\t"),
              std::string::npos)
        << storage;
    // four-float rows: one per line
    hkVector4 v[4] = {hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0), hkVector4(0, 0, 1)};
    hkArray<hkVector4> planes;
    planes.pushBack(hkVector4(0, 1, 0, -1));
    planes.pushBack(hkVector4(1, 0, 0, -2));
    hkpConvexVerticesShape cv(hkStridedVertices(&v[0].v[0], 4, 16), planes);
    const std::string c = writeXmlText(&cv, hkpConvexVerticesShapeClass, r.vtables);
    EXPECT_NE(param(c, "planeEquations")
                  .find(indent + "(0.000000 1.000000 0.000000 -1.000000)" + indent +
                        "(1.000000 0.000000 0.000000 -2.000000)\n\t\t\t"),
              std::string::npos)
        << param(c, "planeEquations");
}

// The default options used by the first test give a types section; here meta info is turned off,
// and the data must still carry class names and signatures.
TEST(XmlPackfileWriter, WithoutMetaInfoNoTypesSection)
{
    ScopedThreadMemory tm;
    XmlWriterRegistries r;
    hkpSphereShape sphere(1.0f);
    hkPackfileWriter::Options options;
    options.m_writeMetaInfo = false;
    const std::string xml = writeXmlText(&sphere, hkpSphereShapeClass, r.vtables, options);
    EXPECT_EQ(xml.find("__types__"), std::string::npos);
    EXPECT_NE(xml.find("\" class=\"hkpSphereShape\" signature="), std::string::npos);
    EXPECT_EQ(xml.find("<hkobject name=\"null\""), std::string::npos);
}

TEST(XmlPackfileWriter, EscapingAndFlags)
{
    ScopedThreadMemory tm;
    EXPECT_EQ(escaped("a\t<b"), "a&#9;&lt;b");
    // Bytes 0x14, 0x7f and 0xe9 become decimal entities, while 0x15 and 0x1f pass through
    // unchanged. 0xe9 gives 233, so bytes are read as unsigned and not as negative numbers.
    EXPECT_EQ(escaped("\x14\x15\x1f&'\"\x7f\xe9>"), "&#20;\x15\x1f&amp;&apos;&quot;&#127;&#233;&gt;");
    EXPECT_EQ(escaped(nullptr), "&#9216;");

    static const hkClassEnum::Item items[] = {{1, "A"}, {2, "B"}};
    const hkClassEnum e{"E", items, 2, nullptr, 0};
    // The number before the closing nullptr is the byte offset: 0, 4 and 8 must match f, g and s
    // in the struct below. Two four-byte fields and an eight-byte pointer make up the class size
    // of 16.
    hkClassMember members[] = {{"f", nullptr, &e, M::TYPE_FLAGS, M::TYPE_UINT32, 0, 0, 0, nullptr},
                               {"g", nullptr, &e, M::TYPE_FLAGS, M::TYPE_UINT32, 0, 0, 4, nullptr},
                               {"s", nullptr, nullptr, M::TYPE_CSTRING, M::TYPE_VOID, 0, 0, 8, nullptr}};
    hkClass klass("K", nullptr, 16, nullptr, 0, nullptr, 0, members, 3, nullptr);
    struct {
        // 1 and 2 have names in the enum, 16 has none, so the text must name two bits and give the
        // remaining 0x10 as a number.
        uint32_t f = 1 | 2 | 16;
        uint32_t g = 0;
        const char* s = "tab\there";
    } object;
    class Names : public hkXmlObjectWriter::NameFromAddress {
        int nameFromAddress(const void*, char* b, int n) override { return hkStringPrint(b, n, "null"); }
    } names;
    hkXmlObjectWriter writer(names);
    hkArray<char> bytes;
    hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    hkRelocationInfo unused;
    ASSERT_EQ(writer.writeObject(&stream, &object, klass, unused), HK_SUCCESS);
    const std::string xml(bytes.begin(), size_t(bytes.getSize()));
    const std::string f = param(xml, "f");
    EXPECT_TRUE(f == "A|B|<!-- UNKNOWN BITS -->0x10" || f == "B|A|<!-- UNKNOWN BITS -->0x10") << f;
    // No bits set gives 0, not an empty text.
    EXPECT_EQ(param(xml, "g"), "0");
    EXPECT_EQ(param(xml, "s"), "tab&#9;here");
}

TEST(XmlPackfileWriter, RawDataAndFailures)
{
    ScopedThreadMemory tm;
    XmlWriterRegistries r;
    class Names : public hkXmlObjectWriter::NameFromAddress {
        int nameFromAddress(const void*, char* b, int n) override { return hkStringPrint(b, n, "null"); }
    } names;
    hkXmlObjectWriter writer(names);
    hkArray<char> bytes;
    hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    // Eight bytes are two groups of three and two left over, so the base64 text has 12 characters
    // and ends in one equals sign.
    ASSERT_EQ(writer.writeRaw(&stream, "Man Ma M", 8), HK_SUCCESS);
    EXPECT_EQ(std::string(bytes.begin(), size_t(bytes.getSize())),
              "\n<hkrawdata size=\"8\"><![CDATA[\nTWFuIE1hIE0=\n]]></hkrawdata>");

    hkXmlPackfileWriter noContents;
    EXPECT_EQ(noContents.writePackfile(&stream, hkPackfileWriter::Options()), HK_FAILURE);
    // A stream that is never ok and takes no bytes; the writer must pass this on as a failure
    // instead of reporting success.
    class Failing : public hkStreamWriter {
    public:
        hkBool isOk() const override { return 0; }
        int write(const void*, int) override { return 0; }
    } failing;
    hkpSphereShape sphere(1.0f);
    hkXmlPackfileWriter w;
    w.setContentsWithRegistry(&sphere, hkpSphereShapeClass, &r.vtables);
    EXPECT_EQ(w.writePackfile(&failing, hkPackfileWriter::Options()), HK_FAILURE);
}

// Six decimals would lose small and long floats: such values get the digits that read back
// exactly, the others keep the "%f" text.
TEST(XmlPackfileWriter, FloatsReadBackExactly)
{
    ScopedThreadMemory tm;
    XmlWriterRegistries r;
    for (float radius : {0.05f, 1e-5f, 0.1f / 3.0f, 123456.789f}) {
        hkpSphereShape sphere(radius);
        const std::string text = param(writeXmlText(&sphere, hkpSphereShapeClass, r.vtables), "radius");
        // The comparison is exact. For 0.1f / 3 the plain six decimals would be 0.033333, which
        // reads back as another float, so that value needs more digits.
        EXPECT_EQ(float(std::strtod(text.c_str(), nullptr)), radius) << text;
    }
    hkpSphereShape plain(0.05f);
    EXPECT_EQ(param(writeXmlText(&plain, hkpSphereShapeClass, r.vtables), "radius"), "0.050000");
}
