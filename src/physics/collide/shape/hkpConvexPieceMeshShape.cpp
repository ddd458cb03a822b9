/*
 * Decodes convex pieces from a packed word stream and presents them as child shapes of a
 * collection. For a multi-triangle piece, locatePiece checks that the entry lies within the
 * stream, then getChildShape builds the piece in the caller's buffer, with its corner points
 * behind it and its triangle keys still pointing into the stream. getAabb walks the same keys and
 * merges the boxes of the pieces built on the way. The mesh and the stream data are referenced for
 * the shape's lifetime.
 */
#include "physics/collide/shape/hkpConvexPieceMeshShape.h"

#include <new>

#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/base/system/hkError.h"
#include "physics/collide/shape/hkpTriangleShape.h"

namespace {
// Where a piece built at the start of a buffer keeps its corner points.
constexpr size_t vertexOffset()
{
    // Rounds up to 16 bytes for the aligned vectors that follow; a size of 40 would give 48.
    return (sizeof(hkpConvexPieceShape) + 15) & ~size_t(15);
}
static_assert(vertexOffset() + 3 * sizeof(hkVector4) <= size_t(hkpShapeContainer::CHILD_BUFFER_SIZE),
              "a single-triangle piece fits the child buffer");

void reportRefused(const char* what)
{
    hkError::report(hkError::MESSAGE_ERROR, 0x4f1e0030, what, __FILE__, __LINE__);
}
} // namespace

int hkpConvexPieceMeshShape::maxPieceVertices()
{
    return int((size_t(hkpShapeContainer::CHILD_BUFFER_SIZE) - vertexOffset()) / sizeof(hkVector4));
}

hkpConvexPieceMeshShape::hkpConvexPieceMeshShape(const hkpShapeCollection* displayMesh,
                                                 const hkpConvexPieceStreamData* stream, float radius)
    : hkpShapeCollection(HK_SHAPE_COLLECTION), m_convexPieceStream(stream), m_displayMesh(displayMesh),
      m_radius(radius)
{
    // Built pieces point at the mesh and into the stream data, so these references must last as
    // long as the shape does.
    const_cast<hkpShapeCollection*>(displayMesh)->addReference();
    const_cast<hkpConvexPieceStreamData*>(stream)->addReference();
}

hkpConvexPieceMeshShape::~hkpConvexPieceMeshShape()
{
    const_cast<hkpShapeCollection*>(m_displayMesh)->removeReference();
    const_cast<hkpConvexPieceStreamData*>(m_convexPieceStream)->removeReference();
}

void hkpConvexPieceMeshShape::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("CvxPieceMesh", hkStatisticsCollector::MEMORY_SHARED, this);
    const hkArray<uint32_t>* arrays[] = {&m_convexPieceStream->m_convexPieceOffsets,
                                         &m_convexPieceStream->m_convexPieceSingleTriangles,
                                         &m_convexPieceStream->m_convexPieceStream};
    for (const hkArray<uint32_t>* a : arrays) {
        if ((a->getCapacityAndFlags() & hkArrayUtil::DONT_DEALLOCATE_FLAG) == 0) {
            collector->addChunk("Stream", hkStatisticsCollector::MEMORY_SHARED, a->begin(), a->getSize() * 4,
                                a->getCapacity() * 4);
        }
    }
    collector->addChildObject("DisplayMesh", hkStatisticsCollector::MEMORY_SHARED, m_displayMesh);
    collector->endObject();
}

hkpShapeKey hkpConvexPieceMeshShape::getFirstKey() const
{
    const int total = m_convexPieceStream->m_convexPieceOffsets.getSize() +
                      m_convexPieceStream->m_convexPieceSingleTriangles.getSize();
    return total > 0 ? 0 : HK_INVALID_SHAPE_KEY;
}

hkpShapeKey hkpConvexPieceMeshShape::getNextKey(hkpShapeKey key) const
{
    const uint32_t total = uint32_t(m_convexPieceStream->m_convexPieceOffsets.getSize() +
                                    m_convexPieceStream->m_convexPieceSingleTriangles.getSize());
    return key + 1 < total ? key + 1 : HK_INVALID_SHAPE_KEY;
}

bool hkpConvexPieceMeshShape::locatePiece(int k, int& start, int& n) const
{
    const hkArray<uint32_t>& stream = m_convexPieceStream->m_convexPieceStream;
    const uint32_t o = m_convexPieceStream->m_convexPieceOffsets[k];
    // The count word itself has to lie in the stream before it can be read.
    if (o >= uint32_t(stream.getSize())) {
        return false;
    }
    const uint64_t count = stream[int(o)];
    // Rounds the corner bits up to whole 31-bit words: 11 triangles have 33 bits and need 2 words,
    // so the entry takes 1 + 11 + 2 = 14 words. The 64-bit sums keep a huge count from wrapping
    // past the range check.
    const uint64_t bitWords = (3 * count + 30) / 31;
    if (uint64_t(o) + 1 + count + bitWords > uint64_t(stream.getSize())) {
        return false;
    }
    start = int(o);
    n = int(count);
    return true;
}

// A multi-triangle piece answers with the value of its first triangle alone. An empty piece has no
// such key and gives 0.
uint32_t hkpConvexPieceMeshShape::getCollisionFilterInfo(hkpShapeKey key) const
{
    const int m = m_convexPieceStream->m_convexPieceOffsets.getSize();
    if (int(key) < m) {
        int o, n;
        if (!locatePiece(int(key), o, n) || n == 0) {
            return 0;
        }
        return m_displayMesh->getCollisionFilterInfo(m_convexPieceStream->m_convexPieceStream[o + 1]);
    }
    const int s = int(key) - m;
    if (s >= m_convexPieceStream->m_convexPieceSingleTriangles.getSize()) {
        return 0;
    }
    return m_displayMesh->getCollisionFilterInfo(m_convexPieceStream->m_convexPieceSingleTriangles[s]);
}

// The returned piece lives in buffer and lasts only until the buffer is reused. The buffer must be
// 16-byte aligned and hold CHILD_BUFFER_SIZE bytes.
const hkpShape* hkpConvexPieceMeshShape::getChildShape(hkpShapeKey key, void* buffer) const
{
    hkpConvexPieceShape* piece = new (buffer) hkpConvexPieceShape(m_radius);
    piece->m_displayMesh = m_displayMesh;
    hkVector4* vertices = reinterpret_cast<hkVector4*>(static_cast<char*>(buffer) + vertexOffset());
    piece->m_vertices = vertices;
    // Gives the mesh its own space for building triangles, since buffer already holds the piece.
    alignas(16) char scratch[CHILD_BUFFER_SIZE];
    const int m = m_convexPieceStream->m_convexPieceOffsets.getSize();
    if (int(key) < m) {
        int o, n;
        if (!locatePiece(int(key), o, n)) {
            reportRefused("A convex piece lies outside its stream");
            return piece;
        }
        const uint32_t* words = m_convexPieceStream->m_convexPieceStream.begin() + o;
        const uint32_t* bits = words + 1 + n;
        // For example b = 32, corner 2 of triangle 10, is bit 1 of word 1.
        auto used = [bits](int b) { return (bits[b / 31] >> (b % 31)) & 1u; };
        int corners = 0;
        for (int b = 0; b < 3 * n; ++b) {
            corners += int(used(b));
        }
        // Corners are counted before the first is written, so an oversized piece never runs past
        // the buffer. The triangle fields are set only after this check, which is why a refused
        // piece comes back empty.
        if (corners > maxPieceVertices()) {
            reportRefused("A convex piece has more corners than a child-shape buffer holds");
            return piece;
        }
        piece->m_triangleKeys = words + 1;
        piece->m_numTriangles = n;
        for (int i = 0; i < n; ++i) {
            // A later triangle may overwrite scratch, so the corners are copied before the next
            // one is fetched.
            const hkpShape* child = m_displayMesh->getChildShape(words[1 + i], scratch);
            if (child->getType() != HK_SHAPE_TRIANGLE) {
                continue; // only triangles have corners to take
            }
            const auto* tri = static_cast<const hkpTriangleShape*>(child);
            for (int j = 0; j < 3; ++j) {
                if (used(3 * i + j)) {
                    // Points are not compared with each other; a corner shared by several
                    // triangles is stored once only if the bits mark it once.
                    vertices[piece->m_numVertices++] = tri->getVertex(j);
                }
            }
        }
        return piece;
    }
    const int s = int(key) - m;
    if (s < 0 || s >= m_convexPieceStream->m_convexPieceSingleTriangles.getSize()) {
        reportRefused("A convex piece key names no piece");
        return piece;
    }
    const hkpShapeKey* k = m_convexPieceStream->m_convexPieceSingleTriangles.begin() + s;
    // Points at the array entry itself, so a single triangle needs neither a count word nor corner
    // bits.
    piece->m_triangleKeys = k;
    piece->m_numTriangles = 1;
    const hkpShape* child = m_displayMesh->getChildShape(*k, scratch);
    if (child->getType() == HK_SHAPE_TRIANGLE) {
        const auto* tri = static_cast<const hkpTriangleShape*>(child);
        // All three corners are taken without a count, because the static_assert above guarantees
        // room for them.
        for (int j = 0; j < 3; ++j) {
            vertices[j] = tri->getVertex(j);
        }
        piece->m_numVertices = 3;
    }
    return piece;
}

void hkpConvexPieceMeshShape::getAabb(const hkTransform& t, float tolerance, hkAabb& out) const
{
    const float huge = hkMath::bitsFloat(0x7F7FFFEEu);
    // With no keys to visit, this inverted box is returned as it stands.
    out.m_min.set(huge, huge, huge, 0.0f);
    out.m_max.set(-huge, -huge, -huge, 0.0f);
    alignas(16) char buffer[CHILD_BUFFER_SIZE];
    for (hkpShapeKey k = getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = getNextKey(k)) {
        hkAabb box;
        // The same buffer is rebuilt for each key, so a piece's box must be taken before the next
        // piece is built. Nothing is cached: each call decodes all the pieces again.
        getChildShape(k, buffer)->getAabb(t, tolerance, box);
        out.includeAabb(box);
    }
}
