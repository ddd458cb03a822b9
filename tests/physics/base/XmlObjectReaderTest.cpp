// Objects written by the XML object writer read back into the running layout: plain values,
// arrays (values, structs, pointers), enums, flags, strings, pointers recorded by name, unknown
// parameters skipped; Base64 raw data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/serialize/hkXmlObjectReader.h"
#include "physics/base/serialize/hkXmlPackfileWriter.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "physics/base/string/hkString.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpConvexVerticesShape.h"
#include "physics/collide/shape/hkpHeightFieldShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpSphereShape.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

using namespace physics_test;
using M = hkClassMember;

namespace {

// Names objects "#0001", "#0002", ... by first use.
class Numbering : public hkXmlObjectWriter::NameFromAddress {
public:
    // An address's position plus one is the number in its name, so entries may be appended but not
    // removed or reordered. A Numbering shared by several writes therefore gives an address the
    // same name in each of them.
    std::vector<const void*> seen;
    int nameFromAddress(const void* a, char* b, int n) override
    {
        if (!a) {
            return hkStringPrint(b, n, "null");
        }
        for (size_t i = 0; i < seen.size(); ++i) {
            if (seen[i] == a) {
                return hkStringPrint(b, n, "#%04i", int(i + 1));
            }
        }
        seen.push_back(a);
        return hkStringPrint(b, n, "#%04i", int(seen.size()));
    }
};

// The object itself gets the fixed name "#9999", which leaves the numbers of names to the objects
// it points to. That is why the children of a list can be expected as "#0001" and "#0002".
std::string writeElement(const void* object, const hkClass& klass, Numbering& names)
{
    hkXmlObjectWriter writer(names);
    hkArray<char> bytes;
    hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    // EXPECT and not ASSERT, because a fatal gtest assertion returns void and cannot stand in a
    // function that returns a string.
    EXPECT_EQ(writer.writeObjectElement(&stream, object, klass, "#9999", nullptr), HK_SUCCESS);
    return std::string(bytes.begin(), size_t(bytes.getSize()));
}

// Result of one read: the object's byte image, with arrays and strings placed in the same buffer,
// and the relocations that say which offsets hold pointers. The result starts as a failure, so a
// read that never ran cannot pass for a good one.
struct Read {
    hkResult result = HK_FAILURE;
    hkArray<char> data;
    hkRelocationInfo reloc;
};

// The stream borrows the text of xml, which callers often pass as a temporary. Import identifiers
// are compared after this returns, so out.reloc must not point into the text, the stream or the
// reader.
void read(const std::string& xml, const hkClass& klass, Read& out)
{
    hkMemoryStreamReader stream(xml.data(), int(xml.size()), hkMemoryStreamReader::BUFFER_BORROW);
    hkXmlObjectReader reader;
    out.result = reader.readObjectInto(&stream, out.data, klass, out.reloc);
}

// Looks up the name recorded for the pointer stored at this offset of the image. Null means that
// no import starts there, which EXPECT_STREQ reports as a mismatch instead of crashing.
const char* importAt(const hkRelocationInfo& r, int offset)
{
    for (const hkRelocationInfo::Import& i : r.m_imports) {
        if (i.m_fromOffset == offset) {
            return i.m_identifier;
        }
    }
    return nullptr;
}

// Gives the offset of the data that the pointer at the given offset leads to. Offset 0 is the
// start of the object itself, so -1 stands for a pointer with no local target.
int localFrom(const hkRelocationInfo& r, int offset)
{
    for (const hkRelocationInfo::Local& l : r.m_local) {
        if (l.m_fromOffset == offset) {
            return l.m_toOffset;
        }
    }
    return -1;
}

} // namespace

TEST(XmlObjectReader, ShapesReadBackMemberByMember)
{
    ScopedThreadMemory tm;
    hkpBoxShape box(hkVector4(1.5f, -2.25f, 3), 0.125f);
    box.m_userData = 77;
    Numbering names;
    Read r;
    read(writeElement(&box, hkpBoxShapeClass, names), hkpBoxShapeClass, r);
    ASSERT_EQ(r.result, HK_SUCCESS);
    ASSERT_GE(r.data.getSize(), int(sizeof(hkpBoxShape)));
    // The buffer is a byte image whose pointers are not yet patched, so the members are copied out
    // with memcpy at their offsets and no method is called on it.
    const char* b = r.data.begin();
    EXPECT_EQ(std::memcmp(b + offsetof(hkpBoxShape, m_halfExtents), &box.m_halfExtents, 16), 0);
    float radius;
    std::memcpy(&radius, b + offsetof(hkpBoxShape, m_radius), 4);
    EXPECT_EQ(radius, 0.125f);
    uintptr_t user;
    std::memcpy(&user, b + offsetof(hkpBoxShape, m_userData), sizeof(user));
    EXPECT_EQ(user, 77u);
    ASSERT_EQ(r.reloc.m_finish.getSize(), 1);
    EXPECT_STREQ(r.reloc.m_finish[0].m_className, "hkpBoxShape");

    // a list: child infos as structs, each child pointer recorded by name
    hkpSphereShape sphere(1.0f);
    const hkpShape* children[] = {&box, &sphere};
    hkpListShape list(children, 2);
    list.setCollisionFilterInfo(1, 0x99);
    Read l;
    read(writeElement(&list, hkpListShapeClass, names), hkpListShapeClass, l);
    ASSERT_EQ(l.result, HK_SUCCESS);
    // An array member holds its data pointer in the first 8 bytes, then the count at +8 and the
    // capacity at +12. The pointer itself is found through the relocations.
    const int infos = int(offsetof(hkpListShape, m_childInfo));
    int32_t count;
    uint32_t capacity;
    std::memcpy(&count, l.data.begin() + infos + 8, 4);
    std::memcpy(&capacity, l.data.begin() + infos + 12, 4);
    EXPECT_EQ(count, 2);
    // The low bits repeat the count and the two top bits are set as flags, so the whole word reads
    // 0xC0000002.
    EXPECT_EQ(capacity, 2u | 0xC0000000u);
    const int elements = localFrom(l.reloc, infos);
    ASSERT_GT(elements, 0);
    EXPECT_EQ(elements % 16, 0);
    // The shape pointer is the first member of a child info, so its import offset is that of the
    // element; the second child's lies one element size further on.
    EXPECT_STREQ(importAt(l.reloc, elements), "#0001");
    EXPECT_STREQ(importAt(l.reloc, elements + int(sizeof(hkpListShapeChildInfo))), "#0002");
    uint32_t filter;
    std::memcpy(&filter, l.data.begin() + elements + int(sizeof(hkpListShapeChildInfo)) +
                             int(offsetof(hkpListShapeChildInfo, m_collisionFilterInfo)), 4);
    EXPECT_EQ(filter, 0x99u);
    EXPECT_EQ(std::memcmp(l.data.begin() + offsetof(hkpListShape, m_enabledChildren), list.m_enabledChildren,
                          sizeof(list.m_enabledChildren)),
              0);
}

// Float and vector arrays come back with their counts whatever the line breaks.
TEST(XmlObjectReader, ValueArraysKeepTheirCounts)
{
    ScopedThreadMemory tm;
    hkpSampledHeightFieldBaseCinfo ci;
    ci.m_xRes = 7;
    ci.m_zRes = 5;
    std::vector<float> heights(35);
    // Steps of one half from -3 to 14 are exact both in binary and in short decimals, so the
    // values can be compared byte for byte after the trip through text.
    for (int i = 0; i < 35; ++i) {
        heights[size_t(i)] = float(i) * 0.5f - 3.0f;
    }
    hkpStorageSampledHeightFieldShape field(ci, heights.data(), 35);
    Numbering names;
    Read r;
    read(writeElement(&field, hkpStorageSampledHeightFieldShapeClass, names), hkpStorageSampledHeightFieldShapeClass, r);
    ASSERT_EQ(r.result, HK_SUCCESS);
    const int at = int(offsetof(hkpStorageSampledHeightFieldShape, m_storage));
    int32_t count;
    std::memcpy(&count, r.data.begin() + at + 8, 4);
    ASSERT_EQ(count, 35);
    const int values = localFrom(r.reloc, at);
    ASSERT_GT(values, 0);
    EXPECT_EQ(std::memcmp(r.data.begin() + values, heights.data(), 35 * 4), 0);

    hkVector4 v[4] = {hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0), hkVector4(0, 0, 1)};
    hkArray<hkVector4> planes;
    // Only the values of the planes matter here, not whether they enclose the four points. Three
    // planes of four floats make the 48 bytes compared below.
    planes.pushBack(hkVector4(0.5f, 1, -0.25f, -1));
    planes.pushBack(hkVector4(1, 0, 0, -2));
    planes.pushBack(hkVector4(0, 0, 1, 4));
    hkpConvexVerticesShape cv(hkStridedVertices(&v[0].v[0], 4, 16), planes);
    Read c;
    read(writeElement(&cv, hkpConvexVerticesShapeClass, names), hkpConvexVerticesShapeClass, c);
    ASSERT_EQ(c.result, HK_SUCCESS);
    const int p = int(offsetof(hkpConvexVerticesShape, m_planeEquations));
    std::memcpy(&count, c.data.begin() + p + 8, 4);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::memcmp(c.data.begin() + localFrom(c.reloc, p), planes.begin(), 48), 0);
    const int blocks = int(offsetof(hkpConvexVerticesShape, m_rotatedVertices));
    std::memcpy(&count, c.data.begin() + blocks + 8, 4);
    EXPECT_EQ(count, 1); // one block of four vertices, read as a struct
}

// A word that is no number stops no parse (it is not consumed): the read still ends, and takes no
// more values than the text has words.
TEST(XmlObjectReader, AValueArrayWithAWordThatIsNoNumberEnds)
{
    ScopedThreadMemory tm;
    hkpSampledHeightFieldBaseCinfo ci;
    ci.m_xRes = 3;
    ci.m_zRes = 2;
    const float heights[6] = {1, 2, 3, 4, 5, 6};
    hkpStorageSampledHeightFieldShape field(ci, heights, 6);
    Numbering names;
    std::string xml = writeElement(&field, hkpStorageSampledHeightFieldShapeClass, names);
    const size_t tag = xml.find("name=\"storage\"");
    ASSERT_NE(tag, std::string::npos);
    // The word goes in right after the end of the opening tag, which makes it the first thing the
    // value parser meets.
    const size_t close = xml.find('>', tag);
    ASSERT_NE(close, std::string::npos);
    xml.insert(close + 1, "x ");
    Read r;
    read(xml, hkpStorageSampledHeightFieldShapeClass, r);
    // Either outcome is accepted, since the point is that the call returns. On success the count
    // is limited to the six numbers plus the added word, which is 7.
    if (r.result == HK_SUCCESS) {
        int32_t count;
        std::memcpy(&count, r.data.begin() + int(offsetof(hkpStorageSampledHeightFieldShape, m_storage)) + 8, 4);
        EXPECT_LE(count, 7);
    }
}

TEST(XmlObjectReader, EnumsFlagsStringsAndUnknownParameters)
{
    ScopedThreadMemory tm;
    static const hkClassEnum::Item items[] = {{1, "A"}, {2, "B"}, {4, "C"}};
    const hkClassEnum e{"E", items, 3, nullptr, 0};
    // The members sit at offsets 0, 4, 8 and 16 of a 32-byte object. The enum is stored in one
    // byte and the flags in four, so each must be read back in its own width.
    hkClassMember members[] = {{"e", nullptr, &e, M::TYPE_ENUM, M::TYPE_INT8, 0, 0, 0, nullptr},
                               {"f", nullptr, &e, M::TYPE_FLAGS, M::TYPE_UINT32, 0, 0, 4, nullptr},
                               {"s", nullptr, nullptr, M::TYPE_CSTRING, M::TYPE_VOID, 0, 0, 8, nullptr},
                               {"n", nullptr, nullptr, M::TYPE_CSTRING, M::TYPE_VOID, 0, 0, 16, nullptr}};
    hkClass klass("K", nullptr, 32, nullptr, 0, nullptr, 0, members, 4, nullptr);
    // The unknown parameter holds an object with a parameter of its own, so skipping it has to
    // match nested closing tags and not stop at the first one. The flags mix item names with a
    // plain number, and character 9216 in "n" is the mark for a null string, as distinct from an
    // empty one.
    const std::string xml =
        "<hkobject name=\"#0001\" class=\"K\">\n"
        "<hkparam name=\"unknown\"><hkobject><hkparam name=\"x\">1</hkparam></hkobject></hkparam>\n"
        "<hkparam name=\"e\">C</hkparam>\n"
        "<hkparam name=\"f\">A|C|16</hkparam>\n"
        "<hkparam name=\"s\">tab&#9;&lt;here</hkparam>\n"
        "<hkparam name=\"n\">&#9216;</hkparam>\n"
        "</hkobject>";
    Read r;
    read(xml, klass, r);
    ASSERT_EQ(r.result, HK_SUCCESS);
    EXPECT_EQ(r.data[0], 4);
    uint32_t flags;
    std::memcpy(&flags, r.data.begin() + 4, 4);
    // A is 1 and C is 4; the number 16 belongs to no item and is still kept, giving 21.
    EXPECT_EQ(flags, 1u | 4u | 16u);
    const int s = localFrom(r.reloc, 8);
    ASSERT_GT(s, 0);
    EXPECT_STREQ(r.data.begin() + s, "tab\t<here");
    EXPECT_EQ(localFrom(r.reloc, 16), -1); // the null string stays null

    // an array of enums fails the object; a missing closing tag fails it too
    hkClassMember bad[] = {{"a", nullptr, &e, M::TYPE_ARRAY, M::TYPE_ENUM, 0, 0, 0, nullptr}};
    hkClass badClass("B", nullptr, 16, nullptr, 0, nullptr, 0, bad, 1, nullptr);
    Read b;
    read("<hkobject><hkparam name=\"a\" numelements=\"1\">A</hkparam></hkobject>", badClass, b);
    EXPECT_EQ(b.result, HK_FAILURE);
    Read cut;
    read("<hkobject><hkparam name=\"e\">A</hkparam>", klass, cut);
    EXPECT_EQ(cut.result, HK_FAILURE);
    Read notObject;
    read("<thing/>", klass, notObject);
    EXPECT_EQ(notObject.result, HK_FAILURE);
    // a declared count larger than the elements present fails, without reserving for the count
    Read tooMany;
    read("<hkobject><hkparam name=\"childInfo\" numelements=\"2000000000\"><hkobject></hkobject></hkparam></hkobject>",
         hkpListShapeClass, tooMany);
    EXPECT_EQ(tooMany.result, HK_FAILURE);
    // Two billion child infos, each with an 8-byte pointer, would need over 16 GB. The buffer has
    // to stay within 16 MiB even though the read fails.
    EXPECT_LE(tooMany.data.getSize(), 16 << 20); // a bounded reservation
}

TEST(XmlObjectReader, RawDataRoundTrip)
{
    ScopedThreadMemory tm;
    // Base64 packs three bytes into four characters, so 1 to 5 cover each remainder and its
    // padding. 57 bytes make exactly 76 characters, and 58 and 59 go just past that length.
    for (int size : {0, 1, 2, 3, 4, 5, 57, 58, 59, 200}) {
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i) {
            bytes[size_t(i)] = uint8_t(i * 37 + 11);
        }
        Numbering names;
        hkXmlObjectWriter writer(names);
        hkArray<char> text;
        hkArrayStreamWriter stream(&text, hkArrayStreamWriter::ARRAY_BORROW);
        ASSERT_EQ(writer.writeRaw(&stream, bytes.data(), size), HK_SUCCESS);
        const std::string xml(text.begin(), size_t(text.getSize()));
        const size_t body = xml.find('>') + 1; // after the hkrawdata tag
        hkMemoryStreamReader in(xml.data() + body, int(xml.size() - body), hkMemoryStreamReader::BUFFER_BORROW);
        hkXmlObjectReader reader;
        // One byte more than the data, filled with 0xEE, shows whether the reader writes past the
        // size it was given. It also keeps the buffer non-empty when the size is 0.
        std::vector<uint8_t> back(size_t(size) + 1, 0xEE);
        ASSERT_EQ(reader.readRaw(&in, back.data(), size), HK_SUCCESS) << size;
        // An empty vector may return a null data pointer, which must not be handed to memcmp, so
        // size 0 is settled first.
        EXPECT_TRUE(size == 0 || std::memcmp(back.data(), bytes.data(), size_t(size)) == 0) << size;
        EXPECT_EQ(back[size_t(size)], 0xEE) << size;
        // Fifteen characters at most go into a zeroed buffer of 16, so the text stays terminated.
        // The reader has to consume all of the encoded data and stop exactly before the closing
        // tag.
        char rest[16] = {};
        in.read(rest, 15);
        EXPECT_STREQ(rest, "</hkrawdata>") << size;
    }
}
