// XML packfiles read back: collide graphs written by the XML writer load through the loader and
// answer as the graphs they were written from; forward references, imports and malformed
// documents.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HomogeneousArraySupport.h"
#include "TestSupport.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkBuiltinTypeRegistry.h"
#include "physics/base/serialize/hkLoader.h"
#include "physics/base/serialize/hkRootLevelContainer.h"
#include "physics/base/serialize/hkXmlPackfileReader.h"
#include "physics/base/serialize/hkXmlPackfileWriter.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpHeightFieldShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpStorageMeshShape.h"

using namespace physics_test;

namespace {

// The two lookups that a round trip needs: writeXml hands vtables to the writer, and loadXml hands
// types to the loader. Both are filled from the same built-in list, so what can be written can
// also be loaded.
struct XmlReaderRegistries {
    hkVtableClassRegistry vtables;
    hkTypeInfoRegistry types;
    XmlReaderRegistries()
    {
        vtables.registerTypeInfoList(hkBuiltinClasses::getTypeInfoList(), hkBuiltinClasses::getClassList());
        // The list has no count; a null pointer ends it.
        for (const hkTypeInfo* const* t = hkBuiltinClasses::getTypeInfoList(); *t; ++t) {
            types.registerTypeInfo(*t);
        }
    }
};

// When imported is given, the document refers to that object by the name "outside" and does not
// contain it. The caller's graph may still point to it as usual.
std::string writeXml(const void* object, const hkClass& klass, const hkVtableClassRegistry& vtables,
                     const void* imported = nullptr)
{
    hkXmlPackfileWriter w;
    if (imported) {
        w.declareImport(imported, "outside");
    }
    w.setContentsWithRegistry(object, klass, &vtables);
    hkArray<char> bytes;
    hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    // A failed write is recorded but does not stop the helper, because ASSERT cannot be used in a
    // function that returns a value. The text written so far is then returned.
    EXPECT_EQ(w.writePackfile(&stream, hkPackfileWriter::Options()), HK_SUCCESS);
    return std::string(bytes.begin(), size_t(bytes.getSize()));
}

// Casts 31 by 9 vertical rays, from y 10 down to y -10, over the square from lo to hi in x and z,
// and demands identical answers from both shapes. With -2 and 2, for example, i = 15 and j = 4
// give the ray through the origin. The shapes must lie between those two heights.
void expectSameXmlHits(const hkpShape& a, const hkpShape& b, float lo, float hi)
{
    int hits = 0;
    for (int i = 0; i <= 30; ++i) {
        for (int j = 0; j <= 8; ++j) {
            hkpShapeRayCastInput in;
            in.m_from = hkVector4(lo + (hi - lo) * float(i) / 30.0f, 10, lo + (hi - lo) * float(j) / 8.0f);
            in.m_to = in.m_from;
            in.m_to.v[1] = -10;
            hkpShapeRayCastOutput oa, ob;
            const bool ha = a.castRay(in, oa);
            // A fatal failure here leaves only this helper; the calling test goes on. The outputs
            // are compared only after a hit, since a miss gives nothing to compare.
            ASSERT_EQ(ha, b.castRay(in, ob));
            if (ha) {
                ++hits;
                EXPECT_EQ(oa.m_hitFraction, ob.m_hitFraction);
                EXPECT_EQ(oa.m_shapeKeys[0], ob.m_shapeKeys[0]);
            }
        }
    }
    // Two shapes that miss each ray would agree everywhere, so at least one hit is required for
    // the comparison to mean something.
    EXPECT_GT(hits, 0);
}

// The stream only borrows xml and is gone on return, while the object is still in use afterwards.
// The tests keep the loader alive for as long as they use what it returned. A null klass asks for
// no particular class.
void* loadXml(hkLoader& loader, const std::string& xml, const hkClass* klass, const XmlReaderRegistries& r)
{
    hkMemoryStreamReader stream(xml.data(), int(xml.size()), hkMemoryStreamReader::BUFFER_BORROW);
    return loader.load(&stream, klass, &r.types);
}

} // namespace

TEST(XmlPackfileReader, CollideGraphsLoadThroughTheLoader)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    XmlReaderRegistries r;
    // a container of a list (box, sphere) and a storage mesh
    hkpBoxShape box(hkVector4(1, 2, 0.5f), 0.0f);
    hkpSphereShape sphere(0.75f);
    const hkpShape* children[] = {&box, &sphere};
    hkpListShape list(children, 2);
    list.setCollisionFilterInfo(0, 0x1234);
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    // Sixteen vertices on a 4 by 4 grid, three floats each, which gives the stride of 12 bytes
    // below. The heights cycle through 0, 0.2 and 0.4, so that the surface is not flat and hit
    // fractions differ from place to place.
    for (int z = 0; z <= 3; ++z) {
        for (int x = 0; x <= 3; ++x) {
            vertices.insert(vertices.end(), {float(x), float((x + 2 * z) % 3) * 0.2f, float(z)});
        }
    }
    for (int z = 0; z < 3; ++z) {
        for (int x = 0; x < 3; ++x) {
            // Corners of one cell, with c and d one row of four further on. Cell x = 1, z = 2
            // gives a = 9, b = 10, c = 13 and d = 14, and so the triangles 9, 13, 10 and 10, 13,
            // 14.
            const uint16_t a = uint16_t(z * 4 + x), b = uint16_t(a + 1), c = uint16_t(a + 4), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    }
    // The subpart describes the vectors through raw pointers, so they must not grow between here
    // and addSubpart. Nine cells of two triangles make 18, and three 16-bit indices make the
    // stride of 6.
    hkpMeshShapeSubpart part;
    part.m_vertexBase = vertices.data();
    part.m_vertexStriding = 12;
    part.m_numVertices = 16;
    part.m_indexBase = indices.data();
    part.m_stridingType = hkpMeshShapeSubpart::INDICES_INT16;
    part.m_indexStriding = 6;
    part.m_numTriangles = 18;
    hkpStorageMeshShape mesh;
    mesh.addSubpart(part);
    hkRootLevelContainerNamedVariant variants[2];
    variants[0].set("list", &list, &hkpListShapeClass);
    variants[1].set("mesh", &mesh, &hkpStorageMeshShapeClass);
    hkRootLevelContainer container;
    // The container points at the array on the stack, so the variants have to outlive the writing.
    container.m_namedVariants = variants;
    container.m_numNamedVariants = 2;

    const std::string xml = writeXml(&container, hkRootLevelContainerClass, r.vtables);
    hkLoader loader;
    auto* first = static_cast<hkRootLevelContainer*>(loadXml(loader, xml, &hkRootLevelContainerClass, r));
    // The same text is loaded a second time through the same loader, and the result has to be a
    // separate object graph and not the first one again.
    auto* second = static_cast<hkRootLevelContainer*>(loadXml(loader, xml, &hkRootLevelContainerClass, r));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The list is the only object of its class among the variants, so the search by type and the
    // search by name must meet at the same address.
    EXPECT_EQ(first->findObjectByType("hkpListShape"), first->findObjectByName("list"));
    auto* l = static_cast<const hkpListShape*>(first->findObjectByName("list"));
    auto* m = static_cast<const hkpStorageMeshShape*>(first->findObjectByName("mesh"));
    ASSERT_NE(l, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(l->getCollisionFilterInfo(0), 0x1234u);
    EXPECT_EQ(l->getType(), HK_SHAPE_LIST);
    // The square reaches beyond the box and the sphere, so the rays compare misses as well as
    // hits. From here on methods run on the loaded shapes, which therefore have to be usable
    // objects and not merely the right bytes.
    expectSameXmlHits(list, *l, -2, 2);
    // The mesh covers 0 to 3 in x and z; starting at 0.1 and ending at 2.9 keeps the rays off its
    // outer border.
    expectSameXmlHits(mesh, *m, 0.1f, 2.9f);
    // The streamed message is evaluated only when the expectation fails, and then the list has at
    // least one report, so index 0 exists.
    EXPECT_TRUE(errors.handler.reports.empty()) << errors.handler.reports[0].text;
}

TEST(XmlPackfileReader, HeightFieldAndForwardReferences)
{
    ScopedThreadMemory tm;
    XmlReaderRegistries r;
    hkpSampledHeightFieldBaseCinfo ci;
    ci.m_xRes = 6;
    ci.m_zRes = 5;
    ci.m_scale = hkVector4(0.5f, 2.0f, 0.5f);
    std::vector<float> heights(30);
    for (int i = 0; i < 30; ++i) {
        // Gives 0, 0.7, 0.3, 1.0 and so on, an uneven surface between 0 and 1. Tenths have no
        // exact binary form, so the exact comparison of hit fractions also depends on enough
        // digits being written.
        heights[size_t(i)] = float((i * 7) % 11) * 0.1f;
    }
    hkpStorageSampledHeightFieldShape field(ci, heights.data(), 30);
    const std::string xml = writeXml(&field, hkpStorageSampledHeightFieldShapeClass, r.vtables);
    hkLoader loader;
    auto* loaded = static_cast<const hkpShape*>(loadXml(loader, xml, &hkpStorageSampledHeightFieldShapeClass, r));
    ASSERT_NE(loaded, nullptr);
    expectSameXmlHits(field, *loaded, 0.1f, 2.4f);

    // objects referring to ones defined later, and a reference to an import
    hkpSphereShape sphere(1.0f);
    hkpSphereShape outside(2.0f);
    hkpBoxShape box(hkVector4(1, 1, 1), 0.0f);
    const hkpShape* children[] = {&box, &sphere};
    hkpListShape list(children, 2);
    hkRootLevelContainerNamedVariant variants[2];
    variants[0].set("list", &list, &hkpListShapeClass);
    variants[1].set("outside", &outside, &hkpSphereShapeClass);
    hkRootLevelContainer container;
    container.m_namedVariants = variants;
    container.m_numNamedVariants = 2;
    // The same object is a variant of the container and the declared import, so the writer has to
    // leave it out and write a reference to "outside" in its place.
    const std::string withImport = writeXml(&container, hkRootLevelContainerClass, r.vtables, &outside);
    hkXmlPackfileReader reader;
    hkMemoryStreamReader stream(withImport.data(), int(withImport.size()), hkMemoryStreamReader::BUFFER_BORROW);
    ASSERT_EQ(reader.loadWholeFile(&stream), HK_SUCCESS);
    auto* c = static_cast<hkRootLevelContainer*>(reader.getTopLevelObject("hkRootLevelContainer", &r.types));
    ASSERT_NE(c, nullptr);
    auto* l = static_cast<const hkpListShape*>(c->findObjectByName("list")); // written after the container
    ASSERT_NE(l, nullptr);
    expectSameXmlHits(list, *l, -1.5f, 1.5f);
    // An import is not resolved by the reader: the object pointer stays null. The class pointer
    // beside it does not depend on the import and is already set.
    EXPECT_EQ(c->m_namedVariants[1].m_variant.m_object, nullptr);
    EXPECT_EQ(c->m_namedVariants[1].m_variant.m_class, &hkpSphereShapeClass);
    hkArray<hkResource::Import> imports;
    hkArray<hkResource::Export> exports;
    reader.packfileData()->copyImportsExports(imports, exports);
    ASSERT_EQ(imports.getSize(), 1);
    EXPECT_STREQ(imports[0].m_name, "outside");
    // The recorded location is the address of the pointer inside the loaded container, which is
    // where a resolved object would have to be stored.
    EXPECT_EQ(static_cast<const void*>(imports[0].m_location), &c->m_namedVariants[1].m_variant.m_object);
    // A box is in the document, but only as a child of the list. Asking for it as the top-level
    // object gives null, not the first box found.
    EXPECT_EQ(reader.getTopLevelObject("hkpBoxShape", &r.types), nullptr);
}

TEST(XmlPackfileReader, MalformedDocumentsAreRefused)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    XmlReaderRegistries r;
    hkpSphereShape sphere(1.0f);
    const std::string good = writeXml(&sphere, hkpSphereShapeClass, r.vtables);
    // Each call edits a fresh copy of the good document and replaces only the first match. The
    // check on the position reports a pattern that the writer no longer produces; otherwise the
    // case would quietly test the unchanged document.
    auto edit = [&](const std::string& from, const std::string& to) {
        std::string x = good;
        const size_t at = x.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) {
            x.replace(at, from.size(), to);
        }
        return x;
    };
    // the sphere's object without its name
    std::string nameless = good;
    // The class attribute marks the sphere's own tag. Searching backwards from it finds the name
    // in that same tag, and erasing up to the class attribute removes the space between them too.
    const size_t classAt = nameless.find("class=\"hkpSphereShape\"");
    ASSERT_NE(classAt, std::string::npos);
    const size_t nameAt = nameless.rfind("name=\"", classAt);
    ASSERT_NE(nameAt, std::string::npos);
    nameless.erase(nameAt, classAt - nameAt);
    // Each entry spoils one thing: the class version, the class attribute, the object's name, a
    // class that is not registered, loose text or an unknown element directly in the section, a
    // parameter left open, a document cut in half, and a count of a billion with one element
    // present.
    const std::string cases[] = {
        edit("classversion=\"5\"", "classversion=\"6\""),
        edit("class=\"hkpSphereShape\"", "klass=\"hkpSphereShape\""),
        nameless,
        edit("class=\"hkpSphereShape\"", "class=\"hkpNoSuchShape\""),
        edit("<hksection name=\"__data__\">", "<hksection name=\"__data__\">stray text"),
        edit("<hksection name=\"__data__\">", "<hksection name=\"__data__\"><unknown/>"),
        edit("<hkparam name=\"radius\">1.000000</hkparam>", "<hkparam name=\"radius\">1.000000"),
        good.substr(0, good.size() / 2),
        "<?xml version=\"1.0\"?><hkpackfile classversion=\"5\"><hksection name=\"__data__\"><hkobject "
        "name=\"#0001\" class=\"hkpListShape\"><hkparam name=\"childInfo\" numelements=\"1000000000\"><hkobject>"
        "</hkobject></hkparam></hkobject></hksection></hkpackfile>",
    };
    for (const std::string& x : cases) {
        hkLoader loader;
        // No class is asked for, so a null result has to come from the document itself and not
        // from a mismatch with the requested type. The message is limited to 300 characters to
        // keep failures readable.
        EXPECT_EQ(loadXml(loader, x, nullptr, r), nullptr) << x.substr(0, 300);
        // A refused document must also leave nothing behind in the loader, not just return null.
        EXPECT_EQ(loader.getNumLoaded(), 0);
    }
}

// A pointer naming an object of another class (a filter where a shape belongs) refuses the load:
// nothing is finished or used as the wrong class.
TEST(XmlPackfileReader, PointersToObjectsOfAnotherClassAreRefused)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    XmlReaderRegistries r;
    hkpBoxShape box(hkVector4(1, 1, 1), 0.0f);
    const hkpShape* children[] = {&box};
    hkpListShape list(children, 1);
    hkpSphereShape other(0.5f);
    hkRootLevelContainerNamedVariant variants[2];
    variants[0].set("list", &list, &hkpListShapeClass);
    variants[1].set("other", &other, &hkpSphereShapeClass);
    hkRootLevelContainer container;
    container.m_namedVariants = variants;
    container.m_numNamedVariants = 2;
    const std::string good = writeXml(&container, hkRootLevelContainerClass, r.vtables);
    {
        // The unedited document has to load first; only then does the refusal further down show
        // the effect of the changed pointer.
        hkLoader loader;
        EXPECT_NE(loadXml(loader, good, &hkRootLevelContainerClass, r), nullptr);
    }
    // the list's child renamed to the container itself: an object of no shape class
    const size_t at = good.find("<hkparam name=\"shape\">");
    // Without this check a missing parameter would give npos, and the offset computed from it
    // would wrap around to a wrong place.
    ASSERT_NE(at, std::string::npos);
    const size_t value = at + std::strlen("<hkparam name=\"shape\">");
    std::string bad = good;
    // The match starts at the space before the class attribute. One step back is the closing quote
    // and the five characters before that are the name, as in "#0001", hence minus 6 and length 5.
    // This relies on the name standing directly before the class.
    const std::string containerName = good.substr(good.find(" class=\"hkRootLevelContainer\"") - 6, 5);
    ASSERT_EQ(containerName[0], '#');
    // Both names are five characters long, so only the reference changes and the rest of the
    // document stays where it was.
    bad.replace(value, 5, containerName);
    // If the writer had already put the container's name here, the edit would change nothing and
    // the refusal would prove nothing.
    ASSERT_NE(bad, good);
    hkLoader loader;
    EXPECT_EQ(loadXml(loader, bad, &hkRootLevelContainerClass, r), nullptr);
    EXPECT_EQ(loader.getNumLoaded(), 0);
}


// Arrays of objects of a class named by the array itself: the element class is the running
// record of the stored record's name, the elements come back equal; a class this program does
// not know, or a count the document does not hold, refuses the document.
TEST(XmlPackfileReader, HomogeneousArraysRoundTrip)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    XmlReaderRegistries r;
    ScopedRunningClasses running;
    const hkClass& aabb = hkAabbClass;
    // The value 1e-7f would turn into 0.000000 if it were written with six fixed decimals. The
    // byte comparison below therefore fails unless small numbers keep their digits.
    const Box boxes[3] = {{{1, 2, 3, 0}, {4, 5, 6, 0}}, {{-1.5f, 0, 1e-7f, 0}, {0, 0, 0, 0}}, {{7, 8, 9, 0}, {10, 11, 12, 0}}};
    struct Case {
        const char* name;
        const hkClass* elementClass;
        int count;
    };
    // An array without elements may still name its class, and that class has to survive the trip.
    // It is a different case from an array with neither class nor elements, which must come back
    // with a null class.
    for (const Case& c : {Case{"three boxes", &aabb, 3}, Case{"no elements", &aabb, 0}, Case{"no class", nullptr, 0}}) {
        SCOPED_TRACE(c.name);
        VertexBuffer vb;
        vb.set(c.elementClass, boxes, c.count);
        const std::string xml = writeXml(vb.bytes, vb.klass, r.vtables);
        // The marker comment is looked for only when there is a class record to write into the
        // array.
        if (c.elementClass) {
            EXPECT_NE(xml.find("<!-- Homogeneous Class -->"), std::string::npos);
        }
        hkLoader loader;
        const void* loaded = loadXml(loader, xml, &vb.klass, r);
        ASSERT_NE(loaded, nullptr) << xml;
        const int at = vb.at("vertexData");
        EXPECT_EQ(VertexBuffer::count(loaded, at), c.count);
        // Pointers are compared, not names: the loaded array has to refer to the record of the
        // running program and not to one built from the document.
        EXPECT_EQ(VertexBuffer::elementClass(loaded, at), c.elementClass);
        const Box* back = VertexBuffer::elements(loaded, at);
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(std::memcmp(&back[i], &boxes[i], sizeof(Box)), 0) << i;
        }
    }

    VertexBuffer vb;
    vb.set(&aabb, boxes, 3);
    const std::string good = writeXml(vb.bytes, vb.klass, r.vtables);
    // Works on a copy of the three-box document and, as a check, reports a pattern that is not
    // found.
    auto edit = [&](const std::string& from, const std::string& to) {
        std::string x = good;
        const size_t at = x.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) {
            x.replace(at, from.size(), to);
        }
        return x;
    };
    // First a record name that is not registered, then counts that disagree with the three boxes
    // present: one too many, far too many, and a negative one. The large count has to be refused
    // as well, not filled up with empty elements.
    const std::string refused[] = {
        edit("name=\"hkAabb\" class=\"hkClass\"", "name=\"hkNoSuchRecord\" class=\"hkClass\""),
        edit("numelements=\"3\"", "numelements=\"4\""),
        edit("numelements=\"3\"", "numelements=\"100000000\""),
        edit("numelements=\"3\"", "numelements=\"-1\""),
    };
    for (const std::string& x : refused) {
        hkLoader loader;
        EXPECT_EQ(loadXml(loader, x, nullptr, r), nullptr) << x;
    }
}

// Arrays of objects whose class holds such an array again nest as deep as the document says: a
// few levels load, a document nested past the reader's limit is refused (not read recursively
// without end).
TEST(XmlPackfileReader, NestingDepthIsBounded)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    XmlReaderRegistries r;
    ScopedRunningClasses running;
    // Builds the text from the inside out. It starts with an empty array, and each round wraps it
    // in an array with one element, so document(3) has three arrays of count 1 around one of count
    // 0.
    auto document = [](int depth) {
        std::string inner = "<hkparam name=\"vertexData\" numelements=\"0\"></hkparam>";
        for (int k = 0; k < depth; ++k) {
            // The first object in the parameter is the record that names the element class, and
            // the second is the element. The count covers only the elements, so it is 1 although
            // two objects follow.
            inner = "<hkparam name=\"vertexData\" numelements=\"1\"><hkobject name=\"hkxVertexBuffer\" "
                    "class=\"hkClass\"></hkobject><hkobject>" +
                    inner + "</hkobject></hkparam>";
        }
        return "<?xml version=\"1.0\" encoding=\"ascii\"?><hkpackfile classversion=\"5\" "
               "contentsversion=\"Rudar-5.5.0-r1\"><hksection name=\"__data__\"><hkobject name=\"#0001\" "
               "class=\"hkxVertexBuffer\">" +
               inner + "<hkparam name=\"format\">null</hkparam></hkobject></hksection></hkpackfile>";
    };
    // Never filled with data; it only supplies the class and the offset of the member, which is
    // the same at each level because the elements are of that class again.
    const VertexBuffer layout;
    const int at = layout.at("vertexData");
    {
        hkLoader loader;
        const void* loaded = loadXml(loader, document(3), &layout.klass, r);
        ASSERT_NE(loaded, nullptr);
        int levels = 0;
        // Follows the single element of each array down to the innermost one, whose count of 0
        // ends the loop.
        for (const void* o = loaded; VertexBuffer::count(o, at) == 1; o = VertexBuffer::elements(o, at)) {
            EXPECT_EQ(VertexBuffer::elementClass(o, at), &hkxVertexBufferClass);
            ++levels;
        }
        EXPECT_EQ(levels, 3);
    }
    hkLoader loader;
    // The document is well formed and only its depth is at fault, so the reader has to give up
    // with an error before the recursion uses up the stack.
    EXPECT_EQ(loadXml(loader, document(5000), &layout.klass, r), nullptr);
    EXPECT_EQ(loader.getNumLoaded(), 0);
}

// Documents of the first releases of this class version may keep objects of other classes in
// their types section: those are passed over (even of a class this program does not know); in a
// current document such an object is read like any other.
TEST(XmlPackfileReader, EarlyDocumentsKeepOnlyClassRecordsFromTheirTypesSection)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    XmlReaderRegistries r;
    hkpSphereShape sphere(1.0f);
    const std::string good = writeXml(&sphere, hkpSphereShapeClass, r.vtables);
    const std::string types = "<hksection name=\"__types__\">";
    const size_t at = good.find(types);
    ASSERT_NE(at, std::string::npos);
    // The extra objects go in first, because their position was found in the unedited document.
    // Replacing the version, which stands earlier in the text, could move that position if the
    // lengths differed. The 17 is the length of the attribute name with its equals sign and
    // opening quote.
    auto document = [&](const std::string& version, const std::string& extra) {
        std::string x = good;
        x.insert(at + types.size(), extra);
        const size_t v = x.find("contentsversion=\"");
        const size_t end = x.find('"', v + 17);
        x.replace(v + 17, end - v - 17, version);
        return x;
    };
    // The radius differs from the 1.0 of the sphere in the data section, so the radius check below
    // also tells which of the two spheres came back.
    const std::string sphereInTypes =
        "<hkobject name=\"#0900\" class=\"hkpSphereShape\"><hkparam name=\"radius\">3.0</hkparam></hkobject>";
    // The nested object makes passing over this one depend on matching the inner closing tags, and
    // its class is not registered, so it could not be read in any case.
    const std::string unknownInTypes = "<hkobject name=\"#0901\" class=\"hkOldThing\"><hkparam "
                                       "name=\"x\"><hkobject><hkparam name=\"y\">1</hkparam></hkobject></hkparam>"
                                       "</hkobject>";
    for (const char* early : {"Rudar-5.0.0-b1", "Rudar-5.0.0-r1", "Rudar-5.1.0-r1"}) {
        hkXmlPackfileReader reader;
        const std::string x = document(early, sphereInTypes + unknownInTypes);
        hkMemoryStreamReader stream(x.data(), int(x.size()), hkMemoryStreamReader::BUFFER_BORROW);
        ASSERT_EQ(reader.loadWholeFile(&stream), HK_SUCCESS) << early;
        // Only the sphere from the data section counts; neither of the two objects added to the
        // types section may show up in the list.
        EXPECT_EQ(reader.listLoadedObjects().getSize(), 1) << early;
        auto* loaded = static_cast<const hkpSphereShape*>(reader.getTopLevelObject("hkpSphereShape", &r.types));
        ASSERT_NE(loaded, nullptr) << early;
        EXPECT_EQ(loaded->getRadius(), 1.0f);
    }
    {
        hkXmlPackfileReader reader;
        const std::string x = document("Rudar-5.5.0-r1", sphereInTypes);
        hkMemoryStreamReader stream(x.data(), int(x.size()), hkMemoryStreamReader::BUFFER_BORROW);
        ASSERT_EQ(reader.loadWholeFile(&stream), HK_SUCCESS);
        // The same added sphere is now loaded next to the one in the data section, which makes
        // two. Only the contents version differs from the early documents in how this object is
        // treated.
        EXPECT_EQ(reader.listLoadedObjects().getSize(), 2);
    }
    hkXmlPackfileReader reader;
    const std::string x = document("Rudar-5.5.0-r1", unknownInTypes);
    hkMemoryStreamReader stream(x.data(), int(x.size()), hkMemoryStreamReader::BUFFER_BORROW);
    // In a current document the object is not passed over, so its unknown class fails the whole
    // load.
    EXPECT_EQ(reader.loadWholeFile(&stream), HK_FAILURE);
}

// Documents of every class version load: without a "classversion", or of class version 1, the
// data is of "Rudar-3.0.0"; versions 2 to 5 name theirs in "contentsversion" ("Rudar-3.1.0"
// without one). Class records of the older versions (here with their has-vtable parameter) are
// replaced by the running records of their names. Class versions no release wrote are refused.
TEST(XmlPackfileReader, DocumentsOfEveryClassVersionLoad)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    XmlReaderRegistries r;
    hkpSphereShape sphere(1.5f);
    hkRootLevelContainerNamedVariant variants[1];
    variants[0].set("ball", &sphere, &hkpSphereShapeClass);
    hkRootLevelContainer container;
    container.m_namedVariants = variants;
    container.m_numNamedVariants = 1;
    const std::string good = writeXml(&container, hkRootLevelContainerClass, r.vtables);
    // The text stops before the end of the tag, so replacing it changes only these attributes and
    // keeps whatever follows them.
    const std::string root = "<hkpackfile classversion=\"5\" contentsversion=\"Rudar-5.5.0-r1\"";
    const size_t rootAt = good.find(root);
    ASSERT_NE(rootAt, std::string::npos);
    const std::string record = "class=\"hkClass\"";
    ASSERT_NE(good.find(record), std::string::npos);
    // Class version 1 ignores the contents version even when one is given, while 2 and 5 without
    // one fall back to the same default. The refused values include an empty string, digits
    // followed by a letter and a number too large for an integer, so the attribute has to be
    // parsed strictly.
    const struct {
        const char* attributes;
        const char* version; // null: refused
    } cases[] = {
        {"", "Rudar-3.0.0"},
        {" classversion=\"1\" contentsversion=\"Rudar-5.5.0-r1\"", "Rudar-3.0.0"},
        {" classversion=\"2\"", "Rudar-3.1.0"},
        {" classversion=\"3\" contentsversion=\"Rudar-4.0.0-b1\"", "Rudar-4.0.0-b1"},
        {" classversion=\"4\" contentsversion=\"Rudar-5.5.0-r1\"", "Rudar-5.5.0-r1"},
        {" classversion=\"5\"", "Rudar-3.1.0"},
        {" classversion=\"6\"", nullptr},
        {" classversion=\"0\"", nullptr},
        {" classversion=\"\"", nullptr},
        {" classversion=\"4x\"", nullptr},
        {" classversion=\"99999999999999999999\"", nullptr},
    };
    for (const auto& c : cases) {
        std::string x = good;
        x.replace(rootAt, root.size(), std::string("<hkpackfile") + c.attributes);
        int records = 0;
        // The inserted text does not contain the searched attribute, so going on from the next
        // character finds each record once and the loop ends.
        for (size_t at = x.find(record); at != std::string::npos; at = x.find(record, at + 1)) {
            const size_t open = x.find('>', at);
            ASSERT_NE(open, std::string::npos);
            // Placed directly after the opening tag, the parameter becomes the first one of the
            // class record.
            x.insert(open + 1, "<hkparam name=\"hasVtable\">true</hkparam>");
            ++records;
        }
        EXPECT_GE(records, 2) << c.attributes; // the container's and the sphere's
        hkXmlPackfileReader reader;
        hkMemoryStreamReader stream(x.data(), int(x.size()), hkMemoryStreamReader::BUFFER_BORROW);
        if (!c.version) {
            EXPECT_EQ(reader.loadWholeFile(&stream), HK_FAILURE) << c.attributes;
            // A refused document must not leave a contents version behind that a caller could take
            // for a valid one.
            EXPECT_EQ(reader.contentsVersionString(), nullptr) << c.attributes;
            continue;
        }
        ASSERT_EQ(reader.loadWholeFile(&stream), HK_SUCCESS) << c.attributes;
        EXPECT_STREQ(reader.contentsVersionString(), c.version) << c.attributes;
        auto* loaded = static_cast<hkRootLevelContainer*>(reader.getTopLevelObject("hkRootLevelContainer", &r.types));
        ASSERT_NE(loaded, nullptr) << c.attributes;
        ASSERT_EQ(loaded->m_numNamedVariants, 1) << c.attributes;
        // The class pointer has to be the running record itself, although the document's own
        // record of that class carries the added parameter.
        EXPECT_EQ(loaded->m_namedVariants[0].m_variant.m_class, &hkpSphereShapeClass) << c.attributes;
        auto* ball = static_cast<const hkpSphereShape*>(loaded->findObjectByName("ball"));
        ASSERT_NE(ball, nullptr) << c.attributes;
        EXPECT_EQ(ball->getRadius(), 1.5f) << c.attributes;
    }
}
