// The binary packfile reader on damaged files: a small valid packfile (a list of a box, a sphere
// and a storage mesh) is written once with the binary writer; each input either edits it (pairs
// of a 16-bit position and a byte) or, when its first byte is odd, is a whole file itself. The
// load, from a stream, section by section and in place, either succeeds and the top-level list
// answers a ray cast, or fails; it never reads or writes outside the bytes present. Its seeds are
// the file unedited and a whole binary packfile of about 12 kB, so inputs may be longer.
// fuzz max_len: 24576
// fuzz least_cov: 2140
#include <cstring>
#include <new>
#include <vector>

#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/serialize/hkBinaryPackfileReader.h"
#include "physics/base/serialize/hkBinaryPackfileWriter.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "FuzzQuietPhysicsErrors.h"
#include "physics/base/system/hkError.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpConvexPieceMeshShape.h"
#include "physics/collide/shape/hkpHeightFieldShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpStorageMeshShape.h"

namespace {

struct Setup {
    hkVtableClassRegistry vtables;
    hkTypeInfoRegistry types;
    std::vector<char> file;

    Setup()
    {
        vtables.registerTypeInfoList(hkBuiltinClasses::getTypeInfoList(), hkBuiltinClasses::getClassList());
        for (const hkTypeInfo* const* t = hkBuiltinClasses::getTypeInfoList(); *t; ++t) {
            types.registerTypeInfo(*t);
        }
        const float vertices[] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1};
        const uint16_t indices[] = {0, 2, 1, 1, 2, 3};
        hkpMeshShapeSubpart part;
        part.m_vertexBase = vertices;
        part.m_vertexStriding = 12;
        part.m_numVertices = 4;
        part.m_indexBase = indices;
        part.m_stridingType = hkpMeshShapeSubpart::INDICES_INT16;
        part.m_indexStriding = 6;
        part.m_numTriangles = 2;
        part.m_flipAlternateTriangles = 1;
        hkpStorageMeshShape mesh;
        mesh.addSubpart(part);
        hkpBoxShape box(hkVector4(1, 1, 1), 0.0f);
        hkpSphereShape sphere(0.5f);
        // a height field (its sizes against its heights) and a convex piece mesh (its stream's
        // triangle keys against its display mesh), so edits reach the fields their load checks guard
        hkpSampledHeightFieldBaseCinfo ci;
        ci.m_xRes = 3;
        ci.m_zRes = 3;
        const float heights[9] = {0, 0.1f, 0, 0.2f, 0.3f, 0.1f, 0, 0.1f, 0};
        hkpStorageSampledHeightFieldShape field(ci, heights, 9);
        hkpSimpleMeshShape display(0.0f);
        for (int i = 0; i < 4; ++i) {
            display.m_vertices.pushBack(hkVector4(vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]));
        }
        hkpSimpleMeshShapeTriangle t;
        t.m_a = 0, t.m_b = 2, t.m_c = 1;
        display.m_triangles.pushBack(t);
        t.m_a = 1, t.m_b = 2, t.m_c = 3;
        display.m_triangles.pushBack(t);
        hkpConvexPieceStreamData pieceStream;
        const uint32_t piece[] = {2, 0, 1, 0x3F};
        for (uint32_t w : piece) {
            pieceStream.m_convexPieceStream.pushBack(w);
        }
        pieceStream.m_convexPieceOffsets.pushBack(0);
        pieceStream.m_convexPieceSingleTriangles.pushBack(1);
        hkpConvexPieceMeshShape pieces(&display, &pieceStream, 0.0f);
        const hkpShape* children[] = {&box, &sphere, &mesh, &field, &pieces};
        hkpListShape list(children, 5);
        hkBinaryPackfileWriter writer;
        writer.setContentsWithRegistry(&list, hkpListShapeClass, &vtables);
        hkArray<char> bytes;
        hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
        writer.writePackfile(&stream, hkPackfileWriter::Options());
        file.assign(bytes.begin(), bytes.end());
    }
};

Setup& setup()
{
    static bool started = false;
    if (!started) {
        started = true;
        static hkSystemMemoryBlockServer server;
        static hkFreeListMemory memory(&server);
        static hkThreadMemory thread(&memory, 16);
        hkThreadMemory::replaceInstance(&thread);
        static FuzzQuietPhysicsErrors quiet;
        hkError::s_instance = &quiet;
    }
    static Setup s;
    return s;
}

void use(void* top)
{
    if (!top) {
        return;
    }
    const auto* list = static_cast<const hkpListShape*>(top);
    hkpShapeRayCastInput in;
    in.m_from = hkVector4(0.2f, 5, 0.3f);
    in.m_to = hkVector4(0.2f, -5, 0.3f);
    hkpShapeRayCastOutput out;
    list->castRay(in, out);
    // every child of every collection built once
    alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    alignas(16) unsigned char inner[hkpShapeContainer::CHILD_BUFFER_SIZE];
    for (hkpShapeKey k = list->getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = list->getNextKey(k)) {
        const hkpShape* child = list->getChildShape(k, buffer);
        if (const hkpShapeContainer* c = child ? child->getContainer() : nullptr) {
            int n = 0;
            for (hkpShapeKey j = c->getFirstKey(); j != HK_INVALID_SHAPE_KEY && n < 64; j = c->getNextKey(j), ++n) {
                c->getChildShape(j, inner);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup& s = setup();
    std::vector<char> file;
    if (size > 0 && (data[0] & 1)) {
        file.assign(data + 1, data + size);
    } else {
        file = s.file;
        for (size_t i = 1; i + 3 <= size; i += 3) {
            const size_t at = (size_t(data[i]) | size_t(data[i + 1]) << 8) % file.size();
            file[at] = char(data[i + 2]);
        }
    }
    {
        hkBinaryPackfileReader reader;
        hkMemoryStreamReader stream(file.data(), int(file.size()), hkMemoryStreamReader::BUFFER_BORROW);
        if (reader.loadWholeFile(&stream) == HK_SUCCESS) {
            reader.listLoadedObjects();
            use(reader.getTopLevelObject("hkpListShape", &s.types));
        }
    }
    {
        // section by section, last first; then one section unloaded
        hkBinaryPackfileReader reader;
        hkMemoryStreamReader stream(file.data(), int(file.size()), hkMemoryStreamReader::BUFFER_BORROW);
        if (reader.readHeader(&stream) == HK_SUCCESS && reader.readSectionHeaders(&stream) == HK_SUCCESS) {
            const int n = reader.getNumSections();
            for (int i = n - 1; i >= 0; --i) {
                reader.loadSectionFromStream(&stream, i);
            }
            if (reader.resolveGlobalFixups() == HK_SUCCESS) {
                use(reader.getTopLevelObject("hkpListShape", &s.types));
                reader.listLoadedObjects();
                reader.unloadSection(int(size % size_t(n)));
                reader.listLoadedObjects();
            }
        }
    }
    if (!file.empty()) {
        void* block = ::operator new(file.size(), std::align_val_t(16));
        std::memcpy(block, file.data(), file.size());
        {
            hkBinaryPackfileReader reader;
            if (reader.loadWholeFileInPlace(block, int(file.size())) == HK_SUCCESS) {
                use(reader.getTopLevelObject("hkpListShape", &s.types));
            }
        }
        ::operator delete(block, std::align_val_t(16));
    }
    return 0;
}
