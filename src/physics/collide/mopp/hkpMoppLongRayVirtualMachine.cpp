#include "physics/collide/mopp/hkpMoppLongRayVirtualMachine.h"

#include <emmintrin.h>
#include <type_traits>
#include <typeinfo>

#include "physics/collide/mopp/hkpMoppBoxTree.h"
#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"

#include "physics/collide/mopp/hkpMoppSegmentWalk.h"

using namespace hkpMopp;

void hkpMoppLongRayVirtualMachine::endAt(const FloatLevelState& s, float out[4]) const
{
    // the four components at once, each with the same float operations in the same order
    const __m128 f = _mm_set1_ps(m_earlyOut);
    const __m128 g = _mm_set1_ps(1.0f - m_earlyOut);
    const __m128 p = _mm_add_ps(_mm_mul_ps(g, _mm_loadu_ps(m_input.m_from.v)), _mm_mul_ps(f, _mm_loadu_ps(m_input.m_to.v)));
    const __m128 o = _mm_loadu_ps(m_code->m_info.m_offset.v);
    _mm_storeu_ps(out, _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(p, o), _mm_set1_ps(s.m_scale)), _mm_loadu_ps(s.m_origin)));
}

void hkpMoppLongRayVirtualMachine::castChild(uint32_t key)
{
    // A cast into the closest-hit output, one key level down; a hit shortens the ray.
    const auto castIntoOutput = [&](auto&& cast) {
        m_output->m_shapeKeyIndex++;
        const bool hit = cast();
        m_output->m_shapeKeyIndex--;
        if (hit) {
            m_hit = true;
            m_earlyOut = m_output->m_hitFraction;
            m_output->setKeyAtCurrentLevel(key);
        }
    };
    if (m_mesh) {
        // the triangle the mesh would build, cast from its corners without building it
        hkVector4 v[3];
        m_mesh->getTriangleVertices(key, v);
        if (!m_output) {
            castMeshChild(key, v);
            return;
        }
        castIntoOutput([&] { return hkpTriangleShape::castRayOnCorners(v[0], v[1], v[2], m_input, *m_output); });
        return;
    }
    if (!m_container) {
        return;
    }
    alignas(16) char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    const hkpShape* child = m_container->getChildShape(key, buffer);
    if (!child) {
        return;
    }
    if (m_input.m_rayShapeCollectionFilter &&
        !m_input.m_rayShapeCollectionFilter->isCollisionEnabled(m_input, *child, *m_container, key)) {
        return;
    }
    if (m_output) {
        castIntoOutput([&] { return child->castRay(m_input, *m_output); });
        return;
    }
    hkpCdBody body(child, m_parentBody->m_motion);
    body.m_shapeKey = key;
    body.m_parent = m_parentBody;
    child->castRayWithCollector(m_input, body, *m_collector);
    m_earlyOut = m_collector->m_earlyOutHitFraction;
}

void hkpMoppLongRayVirtualMachine::castMeshChild(uint32_t key, const hkVector4 v[3])
{
    // what the triangle's collector cast does (a convex shape's): cast into a fresh output from
    // the collector's early-out fraction and, on a hit, report it in the child's body with the
    // normal turned by the body's rotation; the triangle itself (the body's shape) is built only
    // for a hit, from the corners already loaded
    hkpShapeRayCastOutput output;
    output.reset(m_collector->m_earlyOutHitFraction);
    if (hkpTriangleShape::castRayOnCorners(v[0], v[1], v[2], m_input, output)) {
        alignas(16) char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
        const hkpShape* child = m_mesh->getChildShapeOfCorners(key, v, buffer);
        hkpCdBody body(child, m_parentBody->m_motion);
        body.m_shapeKey = key;
        body.m_parent = m_parentBody;
        hkpConvexShape::reportRayHit(body, output, *m_collector);
    }
    m_earlyOut = m_collector->m_earlyOutHitFraction;
}

void hkpMoppLongRayVirtualMachine::run(const hkpMoppCode* code)
{
    m_code = code;
    const hkVector4& o = code->m_info.m_offset;
    m_inverseScale = 1.0f / o.v[3];
    FloatLevelState top{};
    top.m_scale = o.v[3] * 0.0000152587890625f;
    Segment seg;
    for (int i = 0; i < 4; ++i) {
        seg.from[i] = (m_input.m_from.v[i] - o.v[i]) * top.m_scale;
        seg.to[i] = (m_input.m_to.v[i] - o.v[i]) * top.m_scale;
    }
    const hkpMoppBoxTree* tree = code->boxTree();
    if (tree && !tree->rayCode().empty()) {
        // the verified code's decoded form: the same float steps, so the same children in order
        // (a ray straight up or down walks it as a column)
        using Walk = SegmentWalk<hkpMoppLongRayVirtualMachine, VerifiedWalk>;
        VerifiedWalk verified(code);
        Walk walk(*this, verified);
        const float earlyOut = m_earlyOut;
        if (m_collector && !(earlyOut < 1.0f) && !tree->columnCode().empty() && Walk::isColumn(seg)) {
            // A column into a collector that keeps the whole ray walks the column form. Should a
            // cast shorten the ray, the walk stops after it, and the column walk of the ray form
            // walks again from the start: it reaches the same children up to there (the fraction
            // it reads is the one the first walk had), passes over them and goes on from the
            // last of them as it would have, with the collector's fraction.
            // The walk starts where the grid's cell under the column says, y clipped by the
            // bounds of y before there: the units passed over take every column in the cell the
            // same way and change nothing else.
            m_reached = 0;
            const hkpMoppBoxTree::ColumnCell cell = tree->columnCell(seg.from[0], seg.from[2]);
            if (cell.start != hkpMoppBoxTree::COLUMN_MISS) {
                float y0 = seg.from[1], y1 = seg.to[1];
                bool inside = true;
                for (uint32_t k = 0, clips = cell.clips; k < cell.start >> 30; ++k, clips >>= 16) {
                    inside = inside && Walk::clipColumnY(y0, y1, byteValue(uint8_t(clips)), byteValue(uint8_t(clips >> 8)));
                }
                if (inside) {
                    walk.walkUnits(Walk::Column{seg.from[0], seg.from[2], y0, y1,
                                                {top.m_origin[0], top.m_origin[1], top.m_origin[2]}, top.m_scale},
                                   tree->columnCode().data() + (cell.start & hkpMoppBoxTree::COLUMN_START_MASK));
                }
            }
            if (!(m_earlyOut < 1.0f)) {
                return;
            }
            m_earlyOut = earlyOut;
            m_skip = m_reached;
        }
        walk.walkTreeFrom(top, seg, tree->rayCode().data());
        m_skip = 0;
        return;
    }
    walkCode(code, true, [&](auto& g) {
        SegmentWalk<hkpMoppLongRayVirtualMachine, std::remove_reference_t<decltype(g)>> walk(*this, g);
        walk.walk(top, seg, g.begin(), 0, 0);
    });
}

bool hkpMoppLongRayVirtualMachine::castRay(const hkpShapeContainer* container, const hkpMoppCode* code,
                                           const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output)
{
    m_container = container;
    m_input = input;
    m_output = &output;
    m_collector = nullptr;
    // A plain mesh's children are triangles of its corners: with no filter to ask about the
    // child, they are cast from the corners.
    m_mesh = nullptr;
    if (container && !input.m_rayShapeCollectionFilter && typeid(*container) == typeid(hkpMeshShape)) {
        m_mesh = static_cast<const hkpMeshShape*>(container);
    }
    m_hit = false;
    m_earlyOut = 1.0f;
    run(code);
    return m_hit;
}

void hkpMoppLongRayVirtualMachine::castRayWithCollector(const hkpShapeContainer* container, const hkpMoppCode* code,
                                                        const hkpShapeRayCastInput& input,
                                                        const hkpCdBody& parentBody, hkpRayHitCollector& collector)
{
    m_container = container;
    m_input = input;
    m_output = nullptr;
    // a plain mesh's children without a ray filter: cast from their corners (castMeshChild)
    m_mesh = nullptr;
    if (container && !input.m_rayShapeCollectionFilter && typeid(*container) == typeid(hkpMeshShape)) {
        m_mesh = static_cast<const hkpMeshShape*>(container);
    }
    m_collector = &collector;
    m_parentBody = &parentBody;
    m_hit = false;
    m_earlyOut = collector.m_earlyOutHitFraction;
    run(code);
}
