// Collide graphs written in every layout (running, 4-byte pointers, big-endian)
// and as XML load through the loader into running-layout objects equal member
// by member to what was written and answering the same ray casts; files of
// another layout or an older file version are decoded, never patched in place.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "HomogeneousArraySupport.h"
#include "OldPackfileSupport.h"
#include "TestSupport.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/base/serialize/hkBinaryPackfileReader.h"
#include "physics/base/serialize/hkBinaryPackfileWriter.h"
#include "physics/base/serialize/hkLoader.h"
#include "physics/base/serialize/hkPackfileDecoder.h"
#include "physics/base/serialize/hkRootLevelContainer.h"
#include "physics/base/serialize/hkXmlPackfileWriter.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpHeightFieldShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpStorageMeshShape.h"

using namespace physics_test;
using Member = hkClassMember;

namespace {

struct DecodeRegistries {
    hkVtableClassRegistry vtables;
    hkTypeInfoRegistry types;
    DecodeRegistries()
    {
        vtables.registerTypeInfoList(hkBuiltinClasses::getTypeInfoList(), hkBuiltinClasses::getClassList());
        for (const hkTypeInfo* const* t = hkBuiltinClasses::getTypeInfoList(); *t; ++t) {
            types.registerTypeInfo(*t);
        }
    }
};

// A list of a box and a sphere, a storage mesh, a height field, under one
// root-level container.
struct DecodeScene {
    hkpBoxShape box{hkVector4(1, 2, 3), 0.05f};
    hkpSphereShape sphere{0.5f};
    const hkpShape* children[2] = {&box, &sphere};
    hkpListShape list{children, 2};
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    hkpStorageMeshShape mesh{0.0f, 12};
    std::vector<float> heights;
    hkpStorageSampledHeightFieldShape* field = nullptr;
    hkRootLevelContainerNamedVariant variants[3];
    hkRootLevelContainer container;

    DecodeScene()
    {
        list.setCollisionFilterInfo(1, 0x42);
        for (int z = 0; z <= 4; ++z) {
            for (int x = 0; x <= 4; ++x) {
                vertices.insert(vertices.end(), {float(x), float((x * 7 + z * 3) % 5) * 0.1f, float(z)});
            }
        }
        for (int z = 0; z < 4; ++z) {
            for (int x = 0; x < 4; ++x) {
                const uint16_t a = uint16_t(z * 5 + x), b = uint16_t(a + 1), c = uint16_t(a + 5), d = uint16_t(c + 1);
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
        }
        hkpMeshShapeSubpart part;
        part.m_vertexBase = vertices.data();
        part.m_vertexStriding = 12;
        part.m_numVertices = 25;
        part.m_indexBase = indices.data();
        part.m_stridingType = hkpMeshShapeSubpart::INDICES_INT16;
        part.m_indexStriding = 6;
        part.m_numTriangles = 32;
        mesh.addSubpart(part);
        hkpSampledHeightFieldBaseCinfo ci;
        ci.m_xRes = 6;
        ci.m_zRes = 5;
        for (int i = 0; i < 30; ++i) {
            heights.push_back(float((i * 13) % 7) * 0.2f);
        }
        field = hkCreateObject<hkpStorageSampledHeightFieldShape>(ci, heights.data(), 30);
        variants[0].set("list", &list, &hkpListShapeClass);
        variants[1].set("mesh", &mesh, &hkpStorageMeshShapeClass);
        variants[2].set("field", field, &hkpStorageSampledHeightFieldShapeClass);
        container.m_namedVariants = variants;
        container.m_numNamedVariants = 3;
    }
    ~DecodeScene() { field->removeReference(); }
};

struct LayoutCase {
    const char* name;
    bool xml;
    hkStructureLayout::LayoutRules rules;
};

const LayoutCase LAYOUTS[] = {
    {"running", false, hkStructureLayout::HostLayoutRules},
    {"4101", false, hkStructureLayout::Rules4101},
    {"big-endian 4-byte", false, {4, 0, 0, 1}},
    {"big-endian 8-byte", false, {8, 0, 0, 1}},
    {"xml", true, hkStructureLayout::HostLayoutRules},
};

std::vector<char> writeLayout(const hkRootLevelContainer& c, const DecodeRegistries& r, const LayoutCase& layout)
{
    hkArray<char> bytes;
    hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    hkPackfileWriter::Options options;
    options.m_layoutRules = layout.rules;
    if (layout.xml) {
        hkXmlPackfileWriter w;
        w.setContentsWithRegistry(&c, hkRootLevelContainerClass, &r.vtables);
        EXPECT_EQ(w.writePackfile(&stream, options), HK_SUCCESS);
    } else {
        hkBinaryPackfileWriter w;
        w.setContentsWithRegistry(&c, hkRootLevelContainerClass, &r.vtables);
        EXPECT_EQ(w.writePackfile(&stream, options), HK_SUCCESS);
    }
    return std::vector<char>(bytes.begin(), bytes.end());
}

// Compares what the class records describe: values, strings, array elements and
// the objects pointers and variants reach; members not stored (ignored, untyped
// pointers) are skipped.
class Comparer {
public:
    explicit Comparer(const hkVtableClassRegistry& vtables) : m_vtables(vtables) {}
    int numObjects() const { return int(m_seen.size()); }

    void object(const void* a, const void* b, const hkClass& declared, const std::string& path)
    {
        if (!a || !b) {
            EXPECT_EQ(a == nullptr, b == nullptr) << path;
            return;
        }
        if (!m_seen.insert(a).second) {
            return;
        }
        const hkClass* k = &declared;
        if (const hkClass* actual = m_vtables.getClassFromVirtualInstance(a)) {
            k = actual;
            EXPECT_EQ(m_vtables.getClassFromVirtualInstance(b), actual) << path;
        }
        body(static_cast<const char*>(a), static_cast<const char*>(b), *k, path + "/" + k->getName(), 0);
    }

private:
    void body(const char* a, const char* b, const hkClass& k, const std::string& path, int depth)
    {
        ASSERT_LT(depth, 16);
        for (int i = 0; i < k.getNumMembers(); ++i) {
            const Member& m = k.getMember(i);
            if (m.m_flags & Member::SERIALIZE_IGNORED) {
                continue;
            }
            const std::string at = path + "." + m.m_name;
            const int n = m.m_cArraySize ? m.m_cArraySize : 1;
            const char* pa = a + m.m_offset;
            const char* pb = b + m.m_offset;
            switch (m.m_type) {
            case Member::TYPE_POINTER:
            case Member::TYPE_CSTRING:
                for (int e = 0; e < n; ++e) {
                    pointer(m.m_type == Member::TYPE_CSTRING ? int(Member::TYPE_CHAR) : int(m.m_subtype), m.m_class, pa + 8 * e,
                            pb + 8 * e, at);
                }
                break;
            case Member::TYPE_ARRAY:
            case Member::TYPE_SIMPLEARRAY: {
                int32_t na, nb;
                std::memcpy(&na, pa + 8, 4);
                std::memcpy(&nb, pb + 8, 4);
                ASSERT_EQ(na, nb) << at;
                const char* ea;
                const char* eb;
                std::memcpy(&ea, pa, 8);
                std::memcpy(&eb, pb, 8);
                elements(m, ea, eb, na, at);
                break;
            }
            case Member::TYPE_STRUCT:
                for (int e = 0; e < n; ++e) {
                    const int size = m.m_class->getObjectSize();
                    body(pa + e * size, pb + e * size, *m.m_class, at, depth + 1);
                }
                break;
            case Member::TYPE_VARIANT: variant(pa, pb, at); break;
            case Member::TYPE_FUNCTIONPOINTER:
            case Member::TYPE_ZERO:
            case Member::TYPE_VOID: break;
            default: {
                const int size = hkStructureLayout::memberSize(m, hkStructureLayout::HostLayoutRules, m.m_type);
                EXPECT_EQ(std::memcmp(pa, pb, size_t(size)), 0) << at;
                break;
            }
            }
        }
    }

    void pointer(int subtype, const hkClass* klass, const char* pa, const char* pb, const std::string& at)
    {
        const void* a;
        const void* b;
        std::memcpy(&a, pa, 8);
        std::memcpy(&b, pb, 8);
        if (subtype == Member::TYPE_CHAR) {
            ASSERT_EQ(a == nullptr, b == nullptr) << at;
            if (a) {
                EXPECT_STREQ(static_cast<const char*>(a), static_cast<const char*>(b)) << at;
            }
        } else if (subtype == Member::TYPE_STRUCT && klass) {
            object(a, b, *klass, at);
        }
    }

    void variant(const char* pa, const char* pb, const std::string& at)
    {
        const hkClass* ka;
        const hkClass* kb;
        std::memcpy(&ka, pa + 8, 8);
        std::memcpy(&kb, pb + 8, 8);
        ASSERT_EQ(ka == nullptr, kb == nullptr) << at;
        if (ka) {
            EXPECT_STREQ(ka->getName(), kb->getName()) << at;
            const void* a;
            const void* b;
            std::memcpy(&a, pa, 8);
            std::memcpy(&b, pb, 8);
            object(a, b, *ka, at);
        }
    }

    void elements(const Member& m, const char* a, const char* b, int count, const std::string& at)
    {
        for (int e = 0; e < count; ++e) {
            const std::string ae = at + "[" + std::to_string(e) + "]";
            switch (m.m_subtype) {
            case Member::TYPE_STRUCT:
                body(a + e * m.m_class->getObjectSize(), b + e * m.m_class->getObjectSize(), *m.m_class, ae, 1);
                break;
            case Member::TYPE_POINTER: pointer(Member::TYPE_STRUCT, m.m_class, a + 8 * e, b + 8 * e, ae); break;
            case Member::TYPE_CSTRING: pointer(Member::TYPE_CHAR, nullptr, a + 8 * e, b + 8 * e, ae); break;
            case Member::TYPE_VARIANT: variant(a + 16 * e, b + 16 * e, ae); break;
            default: {
                const int size = hkClassMember::getClassMemberTypeProperties(m.m_subtype).m_size;
                EXPECT_EQ(std::memcmp(a + e * size, b + e * size, size_t(size)), 0) << ae;
                break;
            }
            }
        }
    }

    const hkVtableClassRegistry& m_vtables;
    std::set<const void*> m_seen;
};

hkpShapeRayCastInput downRay(float x, float z)
{
    hkpShapeRayCastInput in;
    in.m_from = hkVector4(x, 10, z);
    in.m_to = hkVector4(x, -10, z);
    return in;
}

void expectSameRayHits(const hkpShape& a, const hkpShape& b, const std::string& what)
{
    int hits = 0;
    for (int i = 0; i <= 30; ++i) {
        for (int j = 0; j <= 12; ++j) {
            const float x = -1.5f + 6.0f * float(i) / 30.0f;
            const float z = -1.5f + 6.0f * float(j) / 12.0f;
            hkpShapeRayCastOutput oa, ob;
            const bool ha = a.castRay(downRay(x, z), oa);
            ASSERT_EQ(ha, b.castRay(downRay(x, z), ob)) << what << " " << x << " " << z;
            if (ha) {
                ++hits;
                EXPECT_EQ(oa.m_hitFraction, ob.m_hitFraction) << what;
                EXPECT_EQ(oa.m_shapeKeys[0], ob.m_shapeKeys[0]) << what;
                EXPECT_EQ(oa.m_normal.v[1], ob.m_normal.v[1]) << what;
            }
        }
    }
    EXPECT_GT(hits, 20) << what;
}

} // namespace

TEST(PackfileDecode, EveryLayoutLoadsEqualGraphs)
{
    ScopedThreadMemory tm;
    DecodeRegistries r;
    DecodeScene s;
    for (const LayoutCase& layout : LAYOUTS) {
        const std::vector<char> f = writeLayout(s.container, r, layout);
        if (!layout.xml) {
            EXPECT_EQ(std::memcmp(f.data() + 16, &layout.rules, 4), 0) << layout.name;
        }
        hkThreadMemory::getInstance().releaseCachedMemory();
        const int before = tm.main.liveBlocks;
        {
            hkLoader loader;
            hkMemoryStreamReader stream(f.data(), int(f.size()), hkMemoryStreamReader::BUFFER_BORROW);
            hkRootLevelContainer* loaded = loader.loadContainer(&stream, &r.types);
            ASSERT_NE(loaded, nullptr) << layout.name;
            ASSERT_EQ(loaded->m_numNamedVariants, 3) << layout.name;
            Comparer compare(r.vtables);
            compare.object(&s.container, loaded, hkRootLevelContainerClass, layout.name);
            EXPECT_GE(compare.numObjects(), 6) << layout.name; // container, list, box, sphere, mesh, field
            const char* names[] = {"list", "mesh", "field"};
            const hkpShape* written[] = {&s.list, &s.mesh, s.field};
            for (int i = 0; i < 3; ++i) {
                auto* shape = static_cast<const hkpShape*>(loaded->findObjectByName(names[i]));
                ASSERT_NE(shape, nullptr) << layout.name << " " << names[i];
                EXPECT_EQ(shape->getType(), written[i]->getType());
                expectSameRayHits(*written[i], *shape, std::string(layout.name) + " " + names[i]);
            }
        }
        hkThreadMemory::getInstance().releaseCachedMemory();
        EXPECT_EQ(tm.main.liveBlocks, before) << layout.name; // the decoded image goes with the loader
    }
}

// The file's own bytes are only read: a foreign file loaded from memory is left
// as it was.
TEST(PackfileDecode, ForeignFileInMemoryIsNotPatched)
{
    ScopedThreadMemory tm;
    DecodeRegistries r;
    DecodeScene s;
    for (const LayoutCase& layout : {LAYOUTS[1], LAYOUTS[2]}) {
        const std::vector<char> f = writeLayout(s.container, r, layout);
        void* block = ::operator new(f.size(), std::align_val_t(16));
        std::memcpy(block, f.data(), f.size());
        {
            hkBinaryPackfileReader reader;
            ASSERT_EQ(reader.loadWholeFileInPlace(block, int(f.size())), HK_SUCCESS) << layout.name;
            auto* c = static_cast<hkRootLevelContainer*>(reader.getTopLevelObject("hkRootLevelContainer", &r.types));
            ASSERT_NE(c, nullptr) << layout.name;
            EXPECT_TRUE(reinterpret_cast<char*>(c) < static_cast<char*>(block) ||
                        reinterpret_cast<char*>(c) >= static_cast<char*>(block) + f.size());
            auto* list = static_cast<const hkpShape*>(c->findObjectByName("list"));
            ASSERT_NE(list, nullptr);
            expectSameRayHits(s.list, *list, layout.name);
        }
        EXPECT_EQ(std::memcmp(block, f.data(), f.size()), 0) << layout.name;
        ::operator delete(block, std::align_val_t(16));
    }
}

// Damaged foreign files are refused without reading outside their bytes: every
// truncation, and a byte flipped at a sweep of places (the sanitizer build
// checks the reads).
TEST(PackfileDecode, DamagedForeignFilesAreRefusedOrLoadSafely)
{
    ScopedThreadMemory tm;
    DecodeRegistries r;
    DecodeScene s;
    const std::vector<char> f = writeLayout(s.container, r, LAYOUTS[2]);
    for (size_t cut = 0; cut < f.size(); cut += 7) {
        std::vector<char> part(f.begin(), f.begin() + long(cut));
        hkLoader loader;
        hkMemoryStreamReader stream(part.data(), int(part.size()), hkMemoryStreamReader::BUFFER_BORROW);
        EXPECT_EQ(loader.loadContainer(&stream, &r.types), nullptr) << cut;
    }
    for (size_t at = 0; at < f.size(); at += 5) {
        std::vector<char> bad = f;
        bad[at] = char(bad[at] ^ 0x5A);
        hkLoader loader;
        hkMemoryStreamReader stream(bad.data(), int(bad.size()), hkMemoryStreamReader::BUFFER_BORROW);
        loader.loadContainer(&stream,
                             &r.types); // refused or loaded; never out of bounds
    }
    hkArray<char> image;
    EXPECT_EQ(hkPackfileDecoder::decode(f.data(), 63, image), HK_FAILURE);
}

// Arrays of objects of a class the array names come back from every layout with the running
// record of that class and equal elements; a stored class record naming a class this program
// does not know refuses the file.
TEST(PackfileDecode, HomogeneousArraysDecodeFromEveryLayout)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    DecodeRegistries r;
    ScopedRunningClasses running;
    const Box boxes[2] = {{{1, 2, 3, 0}, {4, 5, 6, 0}}, {{-7, 8, 9, 0}, {10, 11, 12.5f, 0}}};
    VertexBuffer vb;
    vb.set(&hkAabbClass, boxes, 2);
    const int at = vb.at("vertexData");
    for (const LayoutCase& layout : LAYOUTS) {
        hkArray<char> bytes;
        hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
        hkPackfileWriter::Options options;
        options.m_layoutRules = layout.rules;
        if (layout.xml) {
            hkXmlPackfileWriter w;
            w.setContentsWithRegistry(vb.bytes, vb.klass, &r.vtables);
            ASSERT_EQ(w.writePackfile(&stream, options), HK_SUCCESS);
        } else {
            hkBinaryPackfileWriter w;
            w.setContentsWithRegistry(vb.bytes, vb.klass, &r.vtables);
            ASSERT_EQ(w.writePackfile(&stream, options), HK_SUCCESS);
        }
        std::vector<char> f(bytes.begin(), bytes.end());
        {
            hkLoader loader;
            hkMemoryStreamReader in(f.data(), int(f.size()), hkMemoryStreamReader::BUFFER_BORROW);
            const void* loaded = loader.load(&in, &vb.klass, &r.types, nullptr);
            ASSERT_NE(loaded, nullptr) << layout.name;
            EXPECT_EQ(VertexBuffer::elementClass(loaded, at), &hkAabbClass) << layout.name;
            ASSERT_EQ(VertexBuffer::count(loaded, at), 2) << layout.name;
            EXPECT_EQ(std::memcmp(VertexBuffer::elements(loaded, at), boxes, sizeof(boxes)), 0) << layout.name;
        }
        if (layout.xml) {
            continue;
        }
        // the stored box record renamed to a class nobody has
        const char stored[] = "hkAabb";
        bool renamed = false;
        for (size_t i = 0; i + sizeof(stored) <= f.size(); ++i) {
            if (std::memcmp(f.data() + i, stored, sizeof(stored)) == 0) {
                f[i] = 'X';
                renamed = true;
            }
        }
        ASSERT_TRUE(renamed);
        hkLoader loader;
        hkMemoryStreamReader in(f.data(), int(f.size()), hkMemoryStreamReader::BUFFER_BORROW);
        EXPECT_EQ(loader.load(&in, &vb.klass, &r.types, nullptr), nullptr) << layout.name;
    }
}

// ---- older file versions ---------------------------------------------------------------------

namespace {

std::vector<char> writeOld(const hkRootLevelContainer& c, const DecodeRegistries& r, const LayoutCase& layout,
                           const OldPackfileOptions& o)
{
    std::vector<char> f = writeLayout(c, r, layout);
    EXPECT_TRUE(writeOldPackfile(f, o)) << layout.name << " version " << o.fileVersion;
    return f;
}

int32_t headerWord(const std::vector<char>& f, int at)
{
    uint32_t v;
    std::memcpy(&v, f.data() + at, 4);
    return int32_t(f[17] == 0 ? __builtin_bswap32(v) : v);
}

void putWord(std::vector<char>& f, int64_t at, int32_t v)
{
    uint32_t u = f[17] == 0 ? __builtin_bswap32(uint32_t(v)) : uint32_t(v);
    std::memcpy(f.data() + at, &u, 4);
}

} // namespace

// Files of every older version, in every layout, load as equal graphs: the older class records
// (listed by a class index before version 4) are converted into a section of their own, so the
// variants' class pointers lead to the running records; the top-level class named by its record
// before version 3 is named by the record's name.
TEST(PackfileDecode, OlderFileVersionsLoadEqualGraphs)
{
    ScopedThreadMemory tm;
    DecodeRegistries r;
    DecodeScene s;
    const hkClass* classes[] = {&hkpListShapeClass, &hkpStorageMeshShapeClass,
                                &hkpStorageSampledHeightFieldShapeClass};
    for (const LayoutCase& layout : LAYOUTS) {
        if (layout.xml) {
            continue;
        }
        const int current = headerWord(writeLayout(s.container, r, layout), 20);
        for (int version = 1; version <= 4; ++version) {
            const std::string what = std::string(layout.name) + " version " + std::to_string(version);
            const std::vector<char> f = writeOld(s.container, r, layout, {version});
            ASSERT_EQ(headerWord(f, 12), version) << what;
            {
                hkBinaryPackfileReader reader;
                hkMemoryStreamReader stream(f.data(), int(f.size()), hkMemoryStreamReader::BUFFER_BORROW);
                ASSERT_EQ(reader.loadWholeFile(&stream), HK_SUCCESS) << what;
                // the class index (before version 4), then the converted records
                ASSERT_EQ(reader.getNumSections(), current + (version < 4 ? 2 : 1)) << what;
                EXPECT_STREQ(reader.getSectionHeader(reader.getNumSections() - 1).m_sectionTag, "__types__") << what;
                EXPECT_STREQ(reader.getTopLevelClassName(), "hkRootLevelContainer") << what;
                EXPECT_STREQ(reader.contentsVersionString(), HK_PACKFILE_CONTENTS_VERSION) << what;
            }
            hkLoader loader;
            hkMemoryStreamReader stream(f.data(), int(f.size()), hkMemoryStreamReader::BUFFER_BORROW);
            hkRootLevelContainer* loaded = loader.loadContainer(&stream, &r.types);
            ASSERT_NE(loaded, nullptr) << what;
            ASSERT_EQ(loaded->m_numNamedVariants, 3) << what;
            Comparer compare(r.vtables);
            compare.object(&s.container, loaded, hkRootLevelContainerClass, what);
            EXPECT_GE(compare.numObjects(), 6) << what;
            const char* names[] = {"list", "mesh", "field"};
            const hkpShape* written[] = {&s.list, &s.mesh, s.field};
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(loaded->m_namedVariants[i].m_variant.m_class, classes[i]) << what;
                auto* shape = static_cast<const hkpShape*>(loaded->findObjectByName(names[i]));
                ASSERT_NE(shape, nullptr) << what << " " << names[i];
                expectSameRayHits(*written[i], *shape, what + " " + names[i]);
            }
        }
    }
}

// The version text of the header: files of versions 1 and 2 that left it unset name the release
// that wrote them; a later file without one loads with no version text.
TEST(PackfileDecode, OlderHeadersGiveTheirVersionText)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    DecodeRegistries r;
    DecodeScene s;
    const struct {
        int version;
        bool unset;
        const char* text;
    } cases[] = {
        {1, true, "Rudar-3.0.0"},
        {2, true, "Rudar-3.1.0"},
        {3, true, nullptr},
        {4, true, nullptr},
        {1, false, HK_PACKFILE_CONTENTS_VERSION},
    };
    for (const auto& c : cases) {
        OldPackfileOptions o;
        o.fileVersion = c.version;
        o.unsetContentsVersion = c.unset;
        const std::vector<char> f = writeOld(s.container, r, LAYOUTS[1], o);
        hkBinaryPackfileReader reader;
        hkMemoryStreamReader stream(f.data(), int(f.size()), hkMemoryStreamReader::BUFFER_BORROW);
        ASSERT_EQ(reader.loadWholeFile(&stream), HK_SUCCESS) << c.version;
        EXPECT_STREQ(reader.contentsVersionString(), c.text) << c.version;
    }
}

// A class index whose pairs lie outside the file, and a version-2 header whose top-level class
// designates no class record, are refused; an index listing nothing converts nothing (no section
// is added for records).
TEST(PackfileDecode, OlderClassIndexAndRecordFaults)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    DecodeRegistries r;
    DecodeScene s;
    for (const LayoutCase& layout : {LAYOUTS[0], LAYOUTS[1], LAYOUTS[2]}) {
        const std::vector<char> good = writeOld(s.container, r, layout, {3});
        const int n = headerWord(good, 20);
        const int index = headerWord(good, 64 + 48 * (n - 1) + 20); // the index is the last section
        const struct {
            const char* what;
            int64_t at;
            int32_t value;
        } cases[] = {
            {"index section", index, 99},
            {"index offset", index + 4, 1 << 24},
            {"negative index offset", index + 4, -8},
        };
        for (const auto& c : cases) {
            std::vector<char> f = good;
            putWord(f, c.at, c.value);
            hkBinaryPackfileReader reader;
            hkMemoryStreamReader stream(f.data(), int(f.size()), hkMemoryStreamReader::BUFFER_BORROW);
            EXPECT_EQ(reader.loadWholeFile(&stream), HK_FAILURE) << layout.name << " " << c.what;
        }
        {
            OldPackfileOptions o;
            o.fileVersion = 3;
            o.listRecords = false;
            const std::vector<char> f = writeOld(s.container, r, layout, o);
            hkBinaryPackfileReader reader;
            hkMemoryStreamReader stream(f.data(), int(f.size()), hkMemoryStreamReader::BUFFER_BORROW);
            ASSERT_EQ(reader.loadWholeFile(&stream), HK_SUCCESS) << layout.name;
            EXPECT_EQ(reader.getNumSections(), headerWord(f, 20)) << layout.name;
        }
        {
            std::vector<char> f = writeOld(s.container, r, layout, {2});
            putWord(f, 36, headerWord(f, 36) + 4); // inside the record, at no name
            hkBinaryPackfileReader reader;
            hkMemoryStreamReader stream(f.data(), int(f.size()), hkMemoryStreamReader::BUFFER_BORROW);
            EXPECT_EQ(reader.loadWholeFile(&stream), HK_FAILURE) << layout.name;
        }
    }
}

// Damaged files of the oldest version are refused or load safely: every truncation and a byte
// flipped at a sweep of places (the sanitizer build checks the reads).
TEST(PackfileDecode, DamagedOlderFilesAreRefusedOrLoadSafely)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    DecodeRegistries r;
    DecodeScene s;
    const std::vector<char> f = writeOld(s.container, r, LAYOUTS[1], {1});
    for (size_t cut = 0; cut < f.size(); cut += 11) {
        std::vector<char> part(f.begin(), f.begin() + long(cut));
        hkLoader loader;
        hkMemoryStreamReader stream(part.data(), int(part.size()), hkMemoryStreamReader::BUFFER_BORROW);
        EXPECT_EQ(loader.loadContainer(&stream, &r.types), nullptr) << cut;
    }
    for (size_t at = 0; at < f.size(); at += 7) {
        std::vector<char> bad = f;
        bad[at] = char(bad[at] ^ 0x5A);
        hkLoader loader;
        hkMemoryStreamReader stream(bad.data(), int(bad.size()), hkMemoryStreamReader::BUFFER_BORROW);
        loader.loadContainer(&stream, &r.types);
    }
}

// An older file of the running layout given in memory is decoded too, never patched where it
// lies.
TEST(PackfileDecode, OlderFileInMemoryIsNotPatched)
{
    ScopedThreadMemory tm;
    DecodeRegistries r;
    DecodeScene s;
    for (int version : {1, 4}) {
        const std::vector<char> f = writeOld(s.container, r, LAYOUTS[0], {version});
        void* block = ::operator new(f.size(), std::align_val_t(16));
        std::memcpy(block, f.data(), f.size());
        {
            hkBinaryPackfileReader reader;
            ASSERT_EQ(reader.loadWholeFileInPlace(block, int(f.size())), HK_SUCCESS) << version;
            auto* c = static_cast<hkRootLevelContainer*>(reader.getTopLevelObject("hkRootLevelContainer", &r.types));
            ASSERT_NE(c, nullptr) << version;
            auto* list = static_cast<const hkpShape*>(c->findObjectByName("list"));
            ASSERT_NE(list, nullptr) << version;
            expectSameRayHits(s.list, *list, "in memory");
        }
        EXPECT_EQ(std::memcmp(block, f.data(), f.size()), 0) << version;
        ::operator delete(block, std::align_val_t(16));
    }
}

// The class records of an older file are converted member by member: each converted record
// keeps the name, object size (of the file's layout), parent, declared members (names, types,
// offsets) and enums of the record the file stored, as the running class laid out for the file's
// rules describes them.
TEST(PackfileDecode, OlderClassRecordsConvertMemberByMember)
{
    ScopedThreadMemory tm;
    DecodeRegistries r;
    DecodeScene s;
    for (const LayoutCase& layout : {LAYOUTS[0], LAYOUTS[1], LAYOUTS[2]}) {
        for (int version : {3, 4}) {
            const std::string what = std::string(layout.name) + " version " + std::to_string(version);
            const std::vector<char> f = writeOld(s.container, r, layout, {version});
            hkBinaryPackfileReader reader;
            hkMemoryStreamReader stream(f.data(), int(f.size()), hkMemoryStreamReader::BUFFER_BORROW);
            ASSERT_EQ(reader.loadWholeFile(&stream), HK_SUCCESS) << what;
            const int types = reader.getNumSections() - 1;
            const char* base = static_cast<const char*>(reader.sectionDataAt(types, 0));
            ASSERT_NE(base, nullptr) << what;
            EXPECT_STREQ(base, "hkClass") << what;
            // the records follow the name, one running record apart
            const int size = reader.getSectionHeader(types).m_localFixupsOffset;
            const int records = (size - 16) / int(sizeof(hkClass));
            EXPECT_GE(records, 6) << what; // container, variant, the shapes and their bases
            hkPlatformObjectWriter fileLayout(layout.rules);
            std::set<std::string> seen;
            for (int k = 0; k < records; ++k) {
                const auto* record = reinterpret_cast<const hkClass*>(base + 16 + k * int(sizeof(hkClass)));
                ASSERT_NE(record->m_name, nullptr) << what;
                const hkClass* running = hkBuiltinTypeRegistry::getStaticClassNameRegistry().getClassByName(record->m_name);
                if (!running) { // the bases outside the class list
                    for (const hkClass* base : {&hkReferencedObjectClass, &hkBaseObjectClass}) {
                        running = std::strcmp(record->m_name, base->getName()) == 0 ? base : running;
                    }
                }
                ASSERT_NE(running, nullptr) << what << " " << record->m_name;
                const hkClass* expected = fileLayout.convertClass(*running);
                const std::string at = what + " " + record->m_name;
                seen.insert(record->m_name);
                EXPECT_EQ(record->getObjectSize(), expected->getObjectSize()) << at;
                EXPECT_EQ(record->m_parent == nullptr, expected->getParent() == nullptr) << at;
                if (record->m_parent && expected->getParent()) {
                    EXPECT_STREQ(record->m_parent->m_name, expected->getParent()->getName()) << at;
                }
                ASSERT_EQ(record->getNumDeclaredMembers(), expected->getNumDeclaredMembers()) << at;
                for (int m = 0; m < record->getNumDeclaredMembers(); ++m) {
                    const hkClassMember& a = record->getDeclaredMember(m);
                    const hkClassMember& b = expected->getDeclaredMember(m);
                    EXPECT_STREQ(a.m_name, b.m_name) << at;
                    EXPECT_EQ(a.m_type, b.m_type) << at << "." << b.m_name;
                    EXPECT_EQ(a.m_subtype, b.m_subtype) << at << "." << b.m_name;
                    EXPECT_EQ(a.m_offset, b.m_offset) << at << "." << b.m_name;
                    EXPECT_EQ(a.m_cArraySize, b.m_cArraySize) << at << "." << b.m_name;
                }
                ASSERT_EQ(record->getNumDeclaredEnums(), expected->getNumDeclaredEnums()) << at;
                for (int e = 0; e < record->getNumDeclaredEnums(); ++e) {
                    EXPECT_STREQ(record->getDeclaredEnum(e).getName(), expected->getDeclaredEnum(e).getName()) << at;
                    EXPECT_EQ(record->getDeclaredEnum(e).getNumItems(), expected->getDeclaredEnum(e).getNumItems())
                        << at;
                }
            }
            for (const char* name : {"hkRootLevelContainer", "hkpListShape", "hkpStorageMeshShape"}) {
                EXPECT_EQ(seen.count(name), 1u) << what << " " << name;
            }
        }
    }
}
