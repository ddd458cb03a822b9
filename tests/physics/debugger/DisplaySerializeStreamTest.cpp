/*
 * Checks the binary form of debug-display values and geometries by writing them to a byte array,
 * comparing sizes and bytes, and reading geometries back. The round-trip test ties together the
 * size computed in advance, the bytes written and the object rebuilt from them. Further tests
 * cover text clamping, an empty block, plane extents, unreadable input and the buffering of the
 * writer-backed stream. A ThreadMemoryScope opens each test ahead of the arrays and streams, so it
 * is destroyed after them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "physics/base/math/hkQuaternion.h"
#include "physics/base/math/hkTransform.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/debugger/hkDisplaySerializeIStream.h"
#include "physics/debugger/hkDisplaySerializeOStream.h"
#include "physics/utilities/display/hkDisplayGeometry.h"
#include "physics/utilities/hkTriangleGeometry.h"

namespace {

// Converts to unsigned bytes, because the array holds char and a value such as 0x88 would compare
// as negative where char is signed.
std::vector<uint8_t> dssBytes(const hkArray<char>& a)
{
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(a.begin()),
                                reinterpret_cast<const uint8_t*>(a.end()));
}

hkTransform dssTurned()
{
    hkTransform t;
    t.setRotation(hkQuaternion(hkVector4(0, 0, 1), 0.5f));
    t.setTranslation(hkVector4(1, 2, 3));
    return t;
}

TEST(DisplaySerializeStream, ValuesAreLittleEndianAndVector3DropsW)
{
    collide_test::ThreadMemoryScope tm;
    hkArray<char> out;
    {
        hkDisplaySerializeOStream os(out);
        os.writeInt32(33);
        os.writeUInt8(0x08);
        os.writeFloat(16.0f);
        os.writeUInt64(0x1122334455667788ull);
        os.writeVector3(hkVector4(1, 2, 3, 99));
        EXPECT_TRUE(os.isOk());
    }
    const std::vector<uint8_t> b = dssBytes(out);
    ASSERT_EQ(b.size(), 4u + 1 + 4 + 8 + 12);
    // 16.0f is 0x41800000, hence 00 00 80 41. These 17 bytes cover the first four values; the
    // vector is covered by the size alone, where a written w would make 33 instead of 29.
    const std::vector<uint8_t> head = {0x21, 0, 0, 0, 0x08, 0x00, 0x00, 0x80, 0x41,
                                       0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 17), head);
}

TEST(DisplaySerializeStream, IdentityTransformIsQuaternionIdentity)
{
    collide_test::ThreadMemoryScope tm;
    hkArray<char> out;
    hkDisplaySerializeOStream os(out);
    hkTransform t;
    t.setIdentity();
    t.setTranslation(hkVector4(5, 6, 7));
    os.writeTransform(t);
    ASSERT_EQ(out.getSize(), 28);
    float f[7];
    std::memcpy(f, out.begin(), 28);
    // Translation x, y, z, then quaternion x, y, z, w, where w = 1 with zeros before it means no
    // rotation.
    const float want[7] = {5, 6, 7, 0, 0, 0, 1};
    for (int i = 0; i < 7; ++i) {
        EXPECT_FLOAT_EQ(f[i], want[i]) << i;
    }
}

TEST(DisplaySerializeStream, TextIsClampedTo65535Bytes)
{
    collide_test::ThreadMemoryScope tm;
    std::string text(70000, 'x');
    hkArray<char> out;
    hkDisplaySerializeOStream os(out);
    os.writeText16(text.c_str());
    // The length prefix is two bytes, so 65535 is the largest count it can hold; 4465 of the 70000
    // characters are dropped. The total leaves no room for a terminator.
    ASSERT_EQ(out.getSize(), 2 + 65535);
    EXPECT_EQ(uint8_t(out[0]), 0xFF);
    EXPECT_EQ(uint8_t(out[1]), 0xFF);
    EXPECT_EQ(hkDisplaySerializeOStream::clampedTextLength(text.c_str()), 65535);
}

TEST(DisplaySerializeStream, EmptyBlockIsFourZeroBytes)
{
    collide_test::ThreadMemoryScope tm;
    hkArray<hkDisplayGeometry*> none;
    hkArray<char> out;
    hkDisplaySerializeOStream os(out);
    os.writeDisplayGeometryBlock(none);
    EXPECT_EQ(dssBytes(out), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(hkDisplaySerializeOStream::computeBytesRequired(none), 4);
}

// Every kind: the size computed before writing equals the bytes written, and reading them back
// gives the same parameters.
TEST(DisplaySerializeStream, EveryKindRoundTripsWithItsTableSize)
{
    collide_test::ThreadMemoryScope tm;
    auto* tri = new hkTriangleGeometry();
    tri->m_vertices.pushBack(hkVector4(0, 0, 0));
    tri->m_vertices.pushBack(hkVector4(1, 0, 0));
    tri->m_vertices.pushBack(hkVector4(0, 1, 0));
    tri->addTriangle(0, 1, 2);
    struct Case {
        hkDisplayGeometry* g;
        int bytes;
    };
    // The sizes are worked out by hand, apart from the stream's own calculation. Each starts with
    // one type byte, and the placed kinds add a 28-byte transform, which gives 29. The box then
    // needs one 12-byte vector, 29 + 12 = 41. The convex adds 8 bytes of counts, three vertices of
    // 12 bytes and one triangle of three 4-byte indices. A change to the wire format must change
    // these numbers too.
    Case cases[] = {
        {hkCreateObject<hkDisplaySphere>(hkVector4(0.5f, 0.25f, 0, 2), 8, 6), 53},
        {hkCreateObject<hkDisplayBox>(hkVector4(1, 2, 3)), 41},
        {hkCreateObject<hkDisplayAABB>(hkVector4(-1, -2, -3), hkVector4(1, 2, 3)), 25},
        {hkCreateObject<hkDisplayCone>(0.5f, 2.0f, 12, hkVector4(0, 0, 1), hkVector4(1, 1, 1)), 37},
        {hkCreateObject<hkDisplaySemiCircle>(hkVector4(1, 0, 0), hkVector4(0, 0, 1), hkVector4(1, 0, 0), -0.5f,
                                             0.75f, 1.5f, 24),
         53},
        {hkCreateObject<hkDisplayConvex>(tri), 29 + 8 + 12 * 4},
        {hkCreateObject<hkDisplayPlane>(hkVector4(0, 1, 0), hkVector4(1, 0, 0), hkVector4(0, 2, 0),
                                        hkVector4(3, 3, 3, 3)),
         41},
        {hkCreateObject<hkDisplayCapsule>(hkVector4(0, 0, 1), hkVector4(0, 0, -1), 0.5f, 6, 2), 65},
        {hkCreateObject<hkDisplayCylinder>(hkVector4(0, 1, 0), hkVector4(0, -1, 0), 0.25f, 9, 1), 65},
    };
    for (Case& c : cases) {
        // These four kinds are written without a transform: the AABB's 25 bytes are the type and
        // two vectors. A turned frame set on them would be lost, and the transform comparison
        // below would fail.
        if (c.g->getType() != HK_DISPLAY_AABB && c.g->getType() != HK_DISPLAY_CONE &&
            c.g->getType() != HK_DISPLAY_SEMICIRCLE && c.g->getType() != HK_DISPLAY_PLANE) {
            c.g->setTransform(dssTurned());
        }
        hkArray<char> out;
        {
            hkDisplaySerializeOStream os(out);
            os.writeDisplayGeometry(c.g);
        }
        ASSERT_EQ(out.getSize(), c.bytes) << c.g->getType();
        EXPECT_EQ(hkDisplaySerializeOStream::computeBytesRequired(c.g), c.bytes) << c.g->getType();
        EXPECT_EQ(uint8_t(out[0]), uint8_t(c.g->getType()));

        hkMemoryStreamReader reader(out.begin(), out.getSize(), hkMemoryStreamReader::BUFFER_BORROW);
        hkDisplaySerializeIStream is(&reader);
        hkDisplayGeometry* back = nullptr;
        is.readDisplayGeometry(back);
        ASSERT_NE(back, nullptr) << c.g->getType();
        EXPECT_TRUE(is.isOk());
        ASSERT_EQ(back->getType(), c.g->getType());
        EXPECT_TRUE(back->getTransform().isApproximatelyEqual(c.g->getTransform(), 1e-5f)) << c.g->getType();
        // Re-encoding what was read gives the same bytes (the quaternion of a turned frame may
        // move by a rounding step, so the transform is compared above instead).
        hkArray<char> again;
        {
            hkDisplaySerializeOStream os(again);
            os.writeDisplayGeometry(back);
        }
        const bool placed = c.g->getType() == HK_DISPLAY_SPHERE || c.g->getType() == HK_DISPLAY_BOX ||
                            c.g->getType() == HK_DISPLAY_CONVEX || c.g->getType() == HK_DISPLAY_CAPSULE ||
                            c.g->getType() == HK_DISPLAY_CYLINDER;
        // For placed kinds, skips the type byte and the 28 transform bytes; for the others only
        // the type byte, which was already compared through getType.
        const size_t from = placed ? 29 : 1;
        std::vector<uint8_t> a = dssBytes(again);
        std::vector<uint8_t> o = dssBytes(out);
        ASSERT_EQ(a.size(), o.size());
        EXPECT_EQ(std::vector<uint8_t>(a.begin() + from, a.end()), std::vector<uint8_t>(o.begin() + from, o.end()))
            << c.g->getType();
        // The object read back carries a reference that the test must drop, just like the one it
        // created.
        back->removeReference();
        c.g->removeReference();
    }
}

TEST(DisplaySerializeStream, PlaneExtentBecomesFourExtents)
{
    collide_test::ThreadMemoryScope tm;
    hkDisplayPlane* p = hkCreateObject<hkDisplayPlane>(hkVector4(0, 1, 0), hkVector4(1, 0, 0), hkVector4(0, 0, 0),
                                                       hkVector4(2.5f, 7, 8, 9));
    hkArray<char> out;
    {
        hkDisplaySerializeOStream os(out);
        os.writeDisplayGeometry(p);
    }
    hkMemoryStreamReader reader(out.begin(), out.getSize(), hkMemoryStreamReader::BUFFER_BORROW);
    hkDisplaySerializeIStream is(&reader);
    hkDisplayGeometry* back = nullptr;
    is.readDisplayGeometry(back);
    ASSERT_NE(back, nullptr);
    // Only the first extent travels, and the reader copies it into all four components: 2.5, 7, 8,
    // 9 comes back as 2.5 four times.
    const hkVector4& e = static_cast<hkDisplayPlane*>(back)->m_extents;
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(e.v[i], 2.5f);
    }
    back->removeReference();
    p->removeReference();
}

TEST(DisplaySerializeStream, ShortOrCorruptInputLeavesResultUntouched)
{
    collide_test::ThreadMemoryScope tm;
    // An unknown type byte, a cut box, and a convex whose vertex count is absurd.
    const uint8_t unknown[] = {0x42};
    const uint8_t cutBox[] = {0x02, 0, 0, 0, 0};
    // Type byte, zeroed transform, then the vertex count at offset 29. The count claims 2147483647
    // vertices while no bytes follow it.
    uint8_t hugeConvex[1 + 28 + 4] = {0x06};
    const int32_t huge = 0x7FFFFFFF;
    std::memcpy(hugeConvex + 29, &huge, 4);
    struct Case {
        const uint8_t* bytes;
        int size;
    } cases[] = {{unknown, 1}, {cutBox, 5}, {hugeConvex, int(sizeof(hugeConvex))}};
    for (const Case& c : cases) {
        hkMemoryStreamReader reader(c.bytes, c.size, hkMemoryStreamReader::BUFFER_BORROW);
        hkDisplaySerializeIStream is(&reader);
        // A non-null marker that is compared but never dereferenced. Starting from null could not
        // tell an untouched result from one that was reset to null.
        hkDisplayGeometry* sentinel = reinterpret_cast<hkDisplayGeometry*>(uintptr_t(0x10));
        hkDisplayGeometry* back = sentinel;
        is.readDisplayGeometry(back);
        EXPECT_EQ(back, sentinel) << int(c.bytes[0]);
    }
}

TEST(DisplaySerializeStream, WriterFormIsBufferedUntilFlush)
{
    collide_test::ThreadMemoryScope tm;
    hkArray<char> sink;
    hkArrayStreamWriter* writer = hkCreateObject<hkArrayStreamWriter>(&sink, hkArrayStreamWriter::ARRAY_BORROW);
    {
        hkDisplaySerializeOStream os(writer);
        os.writeInt32(5);
        // The four bytes are still held in the stream; only flush hands them to the writer, which
        // appends them to sink.
        EXPECT_EQ(sink.getSize(), 0);
        os.flush();
        EXPECT_EQ(sink.getSize(), 4);
    }
    writer->removeReference();
}

} // namespace
