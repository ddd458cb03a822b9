#pragma once
// What the shape display and convex radius builders share: the two entry points, the one raw
// triangle geometry a build gathers loose triangles into, and the lists of user builders that
// take the shape types a builder does not know.
#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"

class hkDisplayConvex;
class hkDisplayGeometry;
class hkTransform;
class hkpShape;

class hkpDisplayBuilderBase : public hkReferencedObject {
public:
    // Clears the current raw geometry and the array, then builds at the identity.
    void buildDisplayGeometries(const hkpShape* shape, hkArray<hkDisplayGeometry*>& out);
    // Appends the geometries of shape placed by transform; the caller owns them.
    void buildShapeDisplay(const hkpShape* shape, const hkTransform& transform, hkArray<hkDisplayGeometry*>& out);
    // The shared triangle geometry of this build, made (and appended to out) on first use.
    hkDisplayConvex* getCurrentRawGeometry(hkArray<hkDisplayGeometry*>& out);
    void resetCurrentRawGeometry() { m_currentGeometry = nullptr; }

protected:
    hkpDisplayBuilderBase() = default;

    // Appends the geometries of shape at nesting depth (wrappers and containers add one).
    virtual void build(const hkpShape* shape, const hkTransform& transform, hkArray<hkDisplayGeometry*>& out,
                       int depth) = 0;

    hkDisplayConvex* m_currentGeometry = nullptr;
};

// Releases the geometries a build handed over (each one's reference) and empties the array.
void hkpDestroyDisplayGeometries(hkArray<hkDisplayGeometry*>& geometries);

// Adds a user builder entry ({f, type}) unless the list holds one for its type already: the
// first registration for a type stays.
template <class Entry>
void hkpAddUserDisplayBuilder(hkArray<Entry>& list, const Entry& entry)
{
    for (const Entry& b : list) {
        if (b.type == entry.type) {
            return;
        }
    }
    list.pushBack(entry);
}

// Calls every user builder registered for shapeType. Indexed, so a builder that registers
// another while it runs does not invalidate the walk.
template <class Entry, class Builder>
void hkpRunUserDisplayBuilders(const hkArray<Entry>& list, int shapeType, const hkpShape* shape,
                               const hkTransform& transform, hkArray<hkDisplayGeometry*>& out, Builder* builder)
{
    for (int i = 0; i < list.getSize(); ++i) {
        if (list[i].type == shapeType) {
            list[i].f(shape, transform, out, builder);
        }
    }
}
