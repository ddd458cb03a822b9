// Binary packfiles as written: header, section headers, class names, data and the fixup,
// export and import tables, for the running layout, 4-byte pointers and big-endian targets. A
// file for the running layout is patched here the way a reader would and answers as the graph.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/serialize/hkBinaryPackfileWriter.h"
#include "physics/base/serialize/hkPackfileHeader.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpSphereShape.h"

using namespace physics_test;
using Rules = hkStructureLayout::LayoutRules;

namespace {

struct WriterRegistries {
    hkVtableClassRegistry vtables;
    hkTypeInfoRegistry types;
    WriterRegistries()
    {
        vtables.registerTypeInfoList(hkBuiltinClasses::getTypeInfoList(), hkBuiltinClasses::getClassList());
        for (const hkTypeInfo* const* t = hkBuiltinClasses::getTypeInfoList(); *t; ++t) {
            types.registerTypeInfo(*t);
        }
    }
};

// Reads a written file back field by field.
struct File {
    std::vector<char> bytes;
    int base = 0; // where the packfile starts
    bool big = false;

    int32_t i32(int at) const
    {
        uint8_t x[4];
        std::memcpy(x, bytes.data() + base + at, 4);
        const uint32_t u = big ? (uint32_t(x[0]) << 24 | uint32_t(x[1]) << 16 | uint32_t(x[2]) << 8 | x[3])
                               : (uint32_t(x[3]) << 24 | uint32_t(x[2]) << 16 | uint32_t(x[1]) << 8 | x[0]);
        return int32_t(u);
    }
    int numSections() const { return i32(20); }
    int section(int s, int field) const { return i32(64 + 48 * s + 20 + 4 * field); } // 0 = data start ... 6 = end
    std::string tag(int s) const { return std::string(bytes.data() + base + 64 + 48 * s); }
    const char* at(int offset) const { return bytes.data() + base + offset; }
    // The section-relative offset of a class name in section 0.
    int nameOffset(const char* name) const
    {
        const int start = section(0, 0);
        for (int o = 5; o < section(0, 1); ++o) {
            if (std::strcmp(at(start + o), name) == 0 && at(start + o - 1)[0] == 0x09) {
                return o;
            }
        }
        return -1;
    }
};

File write(hkBinaryPackfileWriter& w, const hkPackfileWriter::Options& options, int prefix = 0)
{
    hkArray<char> bytes;
    hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    for (int i = 0; i < prefix; ++i) {
        stream.write("P", 1);
    }
    EXPECT_EQ(w.writePackfile(&stream, options), HK_SUCCESS);
    EXPECT_EQ(stream.tell(), bytes.getSize());
    File f;
    f.bytes.assign(bytes.begin(), bytes.end());
    f.base = prefix;
    f.big = options.m_layoutRules.m_littleEndian == 0;
    return f;
}

struct WriterGraph {
    hkpBoxShape box{hkVector4(1, 2, 3), 0.0f};
    hkpSphereShape sphere{0.5f};
    const hkpShape* children[2] = {&box, &sphere};
    hkpListShape list{children, 2};
};

} // namespace

// One object: three sections, the contents fields {2, offset, 0, name offset}, the class names
// with their signatures, the object in the data section with its virtual fixup.
TEST(BinaryPackfileWriter, OneObjectWritesThreeSections)
{
    ScopedThreadMemory tm;
    WriterRegistries r;
    for (Rules rules : {hkStructureLayout::HostLayoutRules, Rules{4, 1, 0, 1}, Rules{4, 0, 0, 1}}) {
        hkpSphereShape sphere(0.75f);
        hkBinaryPackfileWriter w;
        w.setContentsWithRegistry(&sphere, hkpSphereShapeClass, &r.vtables);
        hkPackfileWriter::Options options;
        options.m_layoutRules = rules;
        options.m_userTag = 0x70616e73;
        const File f = write(w, options);
        EXPECT_EQ(f.i32(0), 0x57e0e057);
        EXPECT_EQ(f.i32(4), 0x10c0c010);
        EXPECT_EQ(f.i32(8), 0x70616e73);
        EXPECT_EQ(f.i32(12), 5);
        EXPECT_EQ(std::memcmp(f.at(16), &rules, 4), 0);
        ASSERT_EQ(f.numSections(), 3);
        EXPECT_EQ(f.tag(0), "__classnames__");
        EXPECT_EQ(f.tag(1), "__types__");
        EXPECT_EQ(f.tag(2), "__data__");
        EXPECT_EQ(uint8_t(f.at(64 + 19)[0]), 0xFF);
        EXPECT_EQ(std::memcmp(f.at(40), "Rudar-5.5.0-r1\0\xFF", 16), 0);
        EXPECT_EQ(f.i32(56), -1);
        EXPECT_EQ(f.i32(24), 2);
        EXPECT_EQ(f.i32(28), 0);
        EXPECT_EQ(f.i32(32), 0);
        const int nameAt = f.nameOffset("hkpSphereShape");
        ASSERT_GT(nameAt, 0);
        EXPECT_EQ(f.i32(36), nameAt);
        EXPECT_EQ(uint32_t(f.i32(f.section(0, 0) + nameAt - 5)), hkpSphereShapeClass.getSignature());
        EXPECT_EQ(f.section(0, 0), 64 + 3 * 48);
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(f.section(s, 0) % 16, 0);
            EXPECT_EQ(f.section(s, 6) % 16, 0);
        }
        // data: the sphere, its radius at the record's offset, one virtual fixup
        const int data = f.section(2, 0);
        const int radiusAt = rules.m_bytesInPointer == 4 ? 16 : 32;
        float radius;
        const int32_t bits = f.i32(data + radiusAt);
        std::memcpy(&radius, &bits, 4);
        EXPECT_EQ(radius, 0.75f);
        const int virtuals = data + f.section(2, 3);
        EXPECT_EQ(f.section(2, 4) - f.section(2, 3), 16); // one triple, padded
        EXPECT_EQ(f.i32(virtuals), 0);
        EXPECT_EQ(f.i32(virtuals + 4), 0);
        EXPECT_EQ(f.i32(virtuals + 8), nameAt);
        EXPECT_EQ(f.section(2, 4), f.section(2, 5)); // no exports
        EXPECT_EQ(f.section(2, 5), f.section(2, 6)); // no imports
        // the types section holds the sphere's class records, each with a virtual fixup to "hkClass"
        EXPECT_GT(f.section(1, 1), 0);
        const int typeVirtuals = f.section(1, 0) + f.section(1, 3);
        EXPECT_EQ(f.i32(typeVirtuals + 8), f.nameOffset("hkClass"));
    }
}

// Without meta information the types section is empty and pointers to class records would be
// unresolved; with a 100-byte prefix every offset counts from the packfile's first byte.
TEST(BinaryPackfileWriter, EmptyTypesSectionAndEmbeddedFile)
{
    ScopedThreadMemory tm;
    WriterRegistries r;
    WriterGraph g;
    hkBinaryPackfileWriter w;
    w.setContentsWithRegistry(&g.list, hkpListShapeClass, &r.vtables);
    hkPackfileWriter::Options options;
    options.m_writeMetaInfo = false;
    options.m_contentsVersion = "0123456789abcdefXYZ";
    const File f = write(w, options, 100);
    EXPECT_EQ(f.section(0, 0), 64 + 3 * 48);
    for (int field = 1; field <= 6; ++field) {
        EXPECT_EQ(f.section(1, field), 0) << field;
    }
    EXPECT_EQ(std::memcmp(f.at(40), "0123456789abcdef", 16), 0);
    EXPECT_EQ(f.base + f.section(2, 0) + f.section(2, 6), int(f.bytes.size()));
    // two children: two global triples into the data section itself
    const int globals = f.section(2, 0) + f.section(2, 2);
    EXPECT_EQ(f.section(2, 3) - f.section(2, 2), 32);
    EXPECT_EQ(f.i32(globals + 4), 2);
    EXPECT_EQ(f.i32(globals + 16), 2);
}

TEST(BinaryPackfileWriter, ExportsAndImports)
{
    ScopedThreadMemory tm;
    WriterRegistries r;
    WriterGraph g;
    hkBinaryPackfileWriter w;
    w.declareImport(&g.sphere, "theSphere");
    w.declareExport(&g.list, "theList");
    w.setContentsWithRegistry(&g.list, hkpListShapeClass, &r.vtables);
    const File f = write(w, hkPackfileWriter::Options());
    const int start = f.section(2, 0);
    const int exports = start + f.section(2, 4);
    EXPECT_EQ(f.i32(exports), 0);
    EXPECT_STREQ(f.at(exports + 4), "theList");
    EXPECT_EQ(f.i32(exports + 12), -1);
    const int imports = start + f.section(2, 5);
    const int pointerAt = f.i32(imports);
    EXPECT_STREQ(f.at(imports + 4), "theSphere");
    EXPECT_EQ(f.i32(imports + 16), -1);
    // the imported child's pointer is no global fixup: one triple left (the box)
    EXPECT_EQ(f.section(2, 3) - f.section(2, 2), 16);
    EXPECT_NE(f.i32(start + f.section(2, 2)), pointerAt);
}

TEST(BinaryPackfileWriter, FailuresAreReported)
{
    ScopedThreadMemory tm;
    WriterRegistries r;
    hkpSphereShape sphere(1.0f);
    hkArray<char> bytes;
    hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    hkBinaryPackfileWriter noContents;
    EXPECT_EQ(noContents.writePackfile(&stream, hkPackfileWriter::Options()), HK_FAILURE);

    class Full : public hkStreamWriter {
    public:
        hkBool isOk() const override { return m_pos < 100; }
        int write(const void*, int n) override
        {
            const int k = m_pos + n <= 100 ? n : (m_pos < 100 ? 100 - m_pos : 0);
            m_pos += k;
            return k;
        }
        hkBool canSeekAndTell() const override { return 1; }
        int seek(int offset, SeekOrigin o) override
        {
            m_pos = o == SEEK_FROM_START ? offset : m_pos + offset;
            return HK_SUCCESS;
        }
        int tell() const override { return m_pos; }
        int m_pos = 0;
    } full;
    hkBinaryPackfileWriter w;
    w.setContentsWithRegistry(&sphere, hkpSphereShapeClass, &r.vtables);
    EXPECT_EQ(w.writePackfile(&full, hkPackfileWriter::Options()), HK_FAILURE);
}

// A file for the running layout, patched here as a reader would (data section copied, local and
// global fixups applied, objects finished by their virtual fixups), casts rays as the graph.
TEST(BinaryPackfileWriter, RunningLayoutFileLoadsInPlace)
{
    ScopedThreadMemory tm;
    WriterRegistries r;
    WriterGraph g;
    hkBinaryPackfileWriter w;
    w.setContentsWithRegistry(&g.list, hkpListShapeClass, &r.vtables);
    const File f = write(w, hkPackfileWriter::Options());
    std::vector<std::vector<char>> sections(size_t(f.numSections()));
    std::vector<char*> loads(size_t(f.numSections()));
    for (int s = 0; s < f.numSections(); ++s) {
        sections[size_t(s)].assign(f.at(f.section(s, 0)), f.at(f.section(s, 0) + f.section(s, 6)));
        sections[size_t(s)].resize(sections[size_t(s)].size() + 16);
        loads[size_t(s)] = sections[size_t(s)].data();
    }
    // (vector storage is 16-aligned by the allocator on this platform)
    for (int s = 1; s < f.numSections(); ++s) {
        char* base = loads[size_t(s)];
        for (int o = f.section(s, 1); o < f.section(s, 2); o += 8) {
            const int from = f.i32(f.section(s, 0) + o);
            const int to = f.i32(f.section(s, 0) + o + 4);
            if (from == -1) {
                break;
            }
            char* p = base + to;
            std::memcpy(base + from, &p, sizeof(p));
        }
        for (int o = f.section(s, 2); o + 12 <= f.section(s, 3); o += 12) {
            const int from = f.i32(f.section(s, 0) + o);
            if (from == -1) {
                break;
            }
            char* p = loads[size_t(f.i32(f.section(s, 0) + o + 4))] + f.i32(f.section(s, 0) + o + 8);
            std::memcpy(base + from, &p, sizeof(p));
        }
    }
    for (int s = 1; s < f.numSections(); ++s) {
        for (int o = f.section(s, 3); o + 12 <= f.section(s, 4); o += 12) {
            const int from = f.i32(f.section(s, 0) + o);
            if (from == -1) {
                break;
            }
            const char* name = loads[0] + f.i32(f.section(s, 0) + o + 8);
            r.types.finishLoadedObject(loads[size_t(s)] + from, name);
        }
    }
    const auto* list = reinterpret_cast<const hkpListShape*>(loads[size_t(f.i32(24))] + f.i32(28));
    ASSERT_EQ(list->getNumChildShapes(), 2);
    EXPECT_EQ(list->getType(), HK_SHAPE_LIST);
    for (float x : {-0.9f, 0.3f, 0.95f, 1.5f}) {
        hkpShapeRayCastInput in;
        in.m_from = hkVector4(x, 10, 0.2f);
        in.m_to = hkVector4(x, -10, 0.2f);
        hkpShapeRayCastOutput a, b;
        ASSERT_EQ(g.list.castRay(in, a), list->castRay(in, b)) << x;
        EXPECT_EQ(a.m_hitFraction, b.m_hitFraction);
        EXPECT_EQ(a.m_shapeKeys[0], b.m_shapeKeys[0]);
    }
}
