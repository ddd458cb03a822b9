/*
 * Hands each draw call to the registered handlers through one template that counts the call, takes
 * the lock and walks the list. Basic calls pass their arguments on unchanged, while composites
 * first work out end points and reach the handlers as separate lines, so the lock is released
 * between the lines of one arrow or plane. The frame and model-space forms that take an
 * hkTransform convert it to an hkQsTransform with unit scale and share the other overload's code.
 * The instance comes from the singleton node registered during static initialisation or from
 * get().
 */
#include "physics/utilities/display/hkDebugDisplay.h"

#include <cmath>

#include "physics/base/math/hkQsTransform.h"
#include "physics/utilities/display/hkColor.h"
#include "physics/utilities/display/hkDebugDisplayHandler.h"

namespace {

// The void* has to hold an hkDebugDisplay* itself, not a pointer to one of its bases, because the
// slot it is meant for is read back as hkDebugDisplay*.
void* createDebugDisplay()
{
    return hkCreateObject<hkDebugDisplay>();
}

hkSingletonCreateNode s_debugDisplayNode{createDebugDisplay, nullptr,
                                         reinterpret_cast<void**>(&hkSingleton<hkDebugDisplay>::s_instance)};
// The comma expression runs the registration during static initialisation, and the 0 only gives
// the constant a value. The node is defined above it so that it is filled in first.
const int s_debugDisplayRegistered = (hkSingletonRegister(&s_debugDisplayNode), 0);

hkQsTransform toQs(const hkTransform& t)
{
    hkQsTransform q;
    q.setFromTransform(t);
    q.m_scale.set(1, 1, 1, 1);
    return q;
}

} // namespace

hkDebugDisplay::hkDebugDisplay() : m_lock(1000)
{
    (void)s_debugDisplayRegistered;
}

hkDebugDisplay::~hkDebugDisplay() = default;

hkDebugDisplay& hkDebugDisplay::get()
{
    if (!s_instance) {
        // A display for programs that draw before (or without) the SDK's start-up; the start-up
        // keeps an instance that already exists. It is never freed (its size record is 0), so
        // it outlives every static user.
        static hkDebugDisplay* const fallback = new hkDebugDisplay();
        // The static is built once, so if s_instance is ever null again the same object returns,
        // with the handlers it still holds.
        s_instance = fallback;
    }
    return *s_instance;
}

// Runs f on each handler with the lock held, so no other thread can change the list during the
// walk. The hkResult of a handler is dropped by the lambdas passed in, so one that reports failure
// does not stop those after it.
template <class F>
void hkDebugDisplay::forward(F f)
{
    m_numForwarded.fetch_add(1, std::memory_order_relaxed);
    m_lock.enter();
    for (int i = 0; i < m_handlers.getSize(); ++i) {
        f(m_handlers[i]);
    }
    m_lock.leave();
}

// Duplicates are not filtered: a handler added twice gets each call twice and needs two removals.
void hkDebugDisplay::addDebugDisplayHandler(hkDebugDisplayHandler* handler)
{
    m_lock.enter();
    m_handlers.pushBack(handler);
    m_lock.leave();
}

void hkDebugDisplay::removeDebugDisplayHandler(hkDebugDisplayHandler* handler)
{
    m_lock.enter();
    const int i = m_handlers.indexOf(handler);
    if (i >= 0) {
        // The last handler takes the free slot, so the calling order changes: removing A from A,
        // B, C leaves C, B.
        m_handlers.removeAt(i);
    }
    m_lock.leave();
}

void hkDebugDisplay::clearDebugDisplayHandlers()
{
    m_lock.enter();
    m_handlers.clear();
    m_lock.leave();
}

void hkDebugDisplay::addGeometry(const hkArray<hkDisplayGeometry*>& geometries, const hkTransform& transform,
                                 uintptr_t id, int tag, uintptr_t shapeIdHint)
{
    forward([&](hkDebugDisplayHandler* h) { h->addGeometry(geometries, transform, id, tag, shapeIdHint); });
}

void hkDebugDisplay::addGeometryInstance(uintptr_t sourceId, const hkTransform& transform, uintptr_t id, int tag,
                                         uintptr_t shapeIdHint)
{
    forward([&](hkDebugDisplayHandler* h) { h->addGeometryInstance(sourceId, transform, id, tag, shapeIdHint); });
}

void hkDebugDisplay::setGeometryColor(uint32_t color, uintptr_t id, int tag)
{
    forward([&](hkDebugDisplayHandler* h) { h->setGeometryColor(color, id, tag); });
}

void hkDebugDisplay::updateGeometry(const hkTransform& transform, uintptr_t id, int tag)
{
    forward([&](hkDebugDisplayHandler* h) { h->updateGeometry(transform, id, tag); });
}

void hkDebugDisplay::removeGeometry(uintptr_t id, int tag, uintptr_t shapeIdHint)
{
    forward([&](hkDebugDisplayHandler* h) { h->removeGeometry(id, tag, shapeIdHint); });
}

void hkDebugDisplay::updateCamera(const hkVector4& from, const hkVector4& to, const hkVector4& up, float nearPlane,
                                  float farPlane, float fov, const char* name)
{
    forward([&](hkDebugDisplayHandler* h) { h->updateCamera(from, to, up, nearPlane, farPlane, fov, name); });
}

void hkDebugDisplay::displayPoint(const hkVector4& position, uint32_t color, int tag)
{
    forward([&](hkDebugDisplayHandler* h) { h->displayPoint(position, color, tag); });
}

void hkDebugDisplay::displayLine(const hkVector4& start, const hkVector4& end, uint32_t color, int tag)
{
    forward([&](hkDebugDisplayHandler* h) { h->displayLine(start, end, color, tag); });
}

void hkDebugDisplay::displayTriangle(const hkVector4& a, const hkVector4& b, const hkVector4& c, uint32_t color,
                                     int tag)
{
    forward([&](hkDebugDisplayHandler* h) { h->displayTriangle(a, b, c, color, tag); });
}

void hkDebugDisplay::displayText(const char* text, uint32_t color, int tag)
{
    forward([&](hkDebugDisplayHandler* h) { h->displayText(text, color, tag); });
}

void hkDebugDisplay::display3dText(const char* text, const hkVector4& position, uint32_t color, int tag)
{
    forward([&](hkDebugDisplayHandler* h) { h->display3dText(text, position, color, tag); });
}

void hkDebugDisplay::displayGeometry(const hkArray<hkDisplayGeometry*>& geometries, uint32_t color, int tag)
{
    forward([&](hkDebugDisplayHandler* h) { h->displayGeometry(geometries, color, tag); });
}

void hkDebugDisplay::displayGeometry(const hkArray<hkDisplayGeometry*>& geometries, const hkTransform& transform,
                                     uint32_t color, int tag)
{
    forward([&](hkDebugDisplayHandler* h) { h->displayGeometry(geometries, transform, color, tag); });
}

// The direction is not normalised, so its length is the drawn length: from (1, 0, 0) along (0, 0,
// 5) the line ends at (1, 0, 5).
void hkDebugDisplay::displayRay(const hkVector4& start, const hkVector4& direction, uint32_t color, int tag)
{
    hkVector4 end;
    end.setAdd4(start, direction);
    forward([&](hkDebugDisplayHandler* h) { h->displayLine(start, end, color, tag); });
}

void hkDebugDisplay::displayArrow(const hkVector4& from, const hkVector4& direction, uint32_t color, int tag)
{
    // The squared length is tested, so the cut falls at a length of about 0.000345. Past it, the
    // normalisation below has a usable vector.
    if (direction.lengthSquared3() < 1.1920929e-7f) {
        return;
    }
    hkVector4 tip;
    tip.setAdd4(from, direction);
    // A perpendicular from the two largest components.
    const float ax = std::fabs(direction.v[0]);
    const float ay = std::fabs(direction.v[1]);
    // Swapping two components and negating one gives a zero dot product. For (3, 4, 0), j is 1 and
    // k is 0, so p starts as (-4, 3, 0) and the product is -12 + 12.
    const int j = ax > ay ? 0 : 1;
    const int other = 1 - j;
    const int k = std::fabs(direction.v[other]) > std::fabs(direction.v[2]) ? other : 2;
    hkVector4 p;
    p.setZero4();
    p.v[j] = direction.v[k];
    p.v[k] = -direction.v[j];
    p.normalize3();
    hkVector4 q;
    // p must still be unit length here, so that q gets the length of direction from the cross
    // product. p is scaled to the same length only afterwards.
    q.setCross(direction, p);
    p.mul4(direction.length3());
    // The head starts 85% of the way along the shaft and spreads by 15% of its length. An arrow of
    // length 10 along z from the origin has its base at z = 8.5 and its head ends 1.5 from the
    // axis.
    const float back = 1.0f - 0.85f;
    hkVector4 base;
    base.setMul4(back, from);
    base.addMul4(0.85f, tip);
    displayLine(from, tip, color, tag);
    hkVector4 e;
    e = base;
    e.addMul4(back, p);
    displayLine(tip, e, color, tag);
    e = base;
    e.addMul4(-back, p);
    displayLine(tip, e, color, tag);
    e = base;
    e.addMul4(back, q);
    displayLine(tip, e, color, tag);
    e = base;
    e.addMul4(-back, q);
    displayLine(tip, e, color, tag);
}

// The scale is half the length of each of the three lines, which run along the world axes.
void hkDebugDisplay::displayStar(const hkVector4& position, float scale, uint32_t color, int tag)
{
    for (int i = 0; i < 3; ++i) {
        hkVector4 a = position;
        hkVector4 b = position;
        a.v[i] += scale;
        b.v[i] -= scale;
        displayLine(a, b, color, tag);
    }
}

void hkDebugDisplay::displayPlane(const hkVector4& plane, const hkVector4& offset, float scale, uint32_t color, int tag)
{
    hkVector4 n(plane.v[0], plane.v[1], plane.v[2], 0.0f);
    hkVector4 centre = offset;
    // For a unit normal this moves to the plane where normal · x + w = 0: normal (0, 0, 1), w = -5
    // and a zero offset give the centre (0, 0, 5).
    centre.addMul4(-plane.v[3], n);
    const float nx = std::fabs(n.v[0]);
    const float ny = std::fabs(n.v[1]);
    const float nz = std::fabs(n.v[2]);
    // m is the normal's largest component and e the axis after it, so e is never parallel to a
    // non-zero normal and the cross product does not vanish. For (0, 0, 1), m is 2 and e is the x
    // axis.
    const int m = (nz > nx && nz > ny) ? 2 : (nx < ny ? 1 : 0);
    hkVector4 e(0, 0, 0, 0);
    e.v[(m + 1) % 3] = 1.0f;
    hkVector4 u;
    u.setCross(n, e);
    u.normalize3();
    u.mul4(scale);
    hkVector4 v;
    v.setCross(u, n);
    v.normalize3();
    v.mul4(scale);
    hkVector4 c[4];
    // Bit 0 of i flips u and bit 1 flips v, which puts corners 1 and 2 diagonally opposite.
    for (int i = 0; i < 4; ++i) {
        c[i] = centre;
        c[i].addMul4(i & 1 ? -1.0f : 1.0f, u);
        c[i].addMul4(i & 2 ? -1.0f : 1.0f, v);
    }
    // Corners in order around the square: ++, -+, --, +-.
    displayLine(c[0], c[1], color, tag);
    displayLine(c[1], c[3], color, tag);
    displayLine(c[3], c[2], color, tag);
    displayLine(c[2], c[0], color, tag);
    hkVector4 arrow;
    arrow.setMul4(scale, n);
    displayArrow(centre, arrow, color, tag);
}

void hkDebugDisplay::displayFrame(const hkQsTransform& transform, float size, int tag)
{
    hkVector4 o;
    o.setTransformedPos(transform, hkVector4(0, 0, 0, 0));
    static const uint32_t colors[3] = {hkColor::RED, hkColor::GREEN, hkColor::BLUE};
    for (int i = 0; i < 3; ++i) {
        hkVector4 axis(0, 0, 0, 0);
        axis.v[i] = size;
        hkVector4 end;
        end.setTransformedPos(transform, axis);
        hkVector4 dir;
        // Subtracting the transformed origin cancels the translation and leaves what the transform
        // does to the axis itself.
        dir.setSub4(end, o);
        displayArrow(o, dir, colors[i], tag);
    }
}

void hkDebugDisplay::displayFrame(const hkTransform& transform, float size, int tag)
{
    displayFrame(toQs(transform), size, tag);
}

void hkDebugDisplay::displayLineModelSpace(const hkQsTransform& t, const hkVector4& start, const hkVector4& end,
                                           uint32_t color, int tag)
{
    hkVector4 a;
    hkVector4 b;
    a.setTransformedPos(t, start);
    b.setTransformedPos(t, end);
    displayLine(a, b, color, tag);
}

void hkDebugDisplay::displayLineModelSpace(const hkTransform& t, const hkVector4& start, const hkVector4& end,
                                           uint32_t color, int tag)
{
    displayLineModelSpace(toQs(t), start, end, color, tag);
}

void hkDebugDisplay::displayStarModelSpace(const hkQsTransform& t, const hkVector4& position, float scale,
                                           uint32_t color, int tag)
{
    hkVector4 p;
    // Only the centre is transformed; the arms stay on the world axes and keep the given scale.
    p.setTransformedPos(t, position);
    displayStar(p, scale, color, tag);
}

void hkDebugDisplay::displayStarModelSpace(const hkTransform& t, const hkVector4& position, float scale,
                                           uint32_t color, int tag)
{
    displayStarModelSpace(toQs(t), position, scale, color, tag);
}

void hkDebugDisplay::displayRayModelSpace(const hkQsTransform& t, const hkVector4& start, const hkVector4& direction,
                                          uint32_t color, int tag)
{
    hkVector4 s;
    s.setTransformedPos(t, start);
    hkVector4 d;
    // The transform's scale does not touch the direction, so the ray keeps its given length,
    // unlike a line whose two ends are both transformed.
    t.m_rotation.rotate(direction, d);
    displayRay(s, d, color, tag);
}

void hkDebugDisplay::displayRayModelSpace(const hkTransform& t, const hkVector4& start, const hkVector4& direction,
                                          uint32_t color, int tag)
{
    displayRayModelSpace(toQs(t), start, direction, color, tag);
}
