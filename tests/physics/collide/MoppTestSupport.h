/*
 * A test holds a MoppScope for its whole run, so reports raised through hkError::s_instance land
 * in a list it can count by message. KeyedContainer feeds both sides of a comparison: primitives()
 * gives the builder its keys and boxes, and getChildShape() gives the walks the same triangles
 * back by key. The free helpers put key lists and boxes into a form that can be compared directly.
 */
#pragma once
// Stand-ins for the MOPP machine tests: a thread memory with an error handler that keeps kind, id
// and text of every report; a container of boxes or triangles under arbitrary keys; a ray filter
// that refuses chosen keys; brute-force answers to compare the machines with.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/ShapeTestSupport.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/mopp/hkpMoppCode.h"
#include "physics/collide/mopp/hkpMoppCommands.h"
#include "physics/collide/shape/hkpShapeCollection.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "tools/mopp/MoppAssembler.h"
#include "tools/mopp/MoppBuilder.h"

namespace mopp_test {

struct Report {
    int kind;
    int id;
    std::string text;
};

class CapturingError : public hkError {
public:
    std::vector<Report> reports;
    int message(int kind, int id, const char* description, const char*, int) override
    {
        // A null description is stored as an empty string, because constructing a std::string from
        // a null pointer is undefined.
        reports.push_back({kind, id, description ? description : ""});
        return 0;
    }
    void setEnabled(int, bool) override {}
    bool isEnabled(int) override { return true; }
    void enableAll() override {}
    void sectionBegin(int, const char*) override {}
    void sectionEnd() override {}

    int count(const char* prefix) const
    {
        int n = 0;
        for (const Report& r : reports) {
            // rfind with position 0 can match only at the start of the text, so this is a prefix
            // test; a report of another id or kind adds 0 even when its text matches.
            n += r.id == hkpMopp::ERROR_ID && r.kind == hkError::MESSAGE_ERROR && r.text.rfind(prefix, 0) == 0;
        }
        return n;
    }
    int unknownCommands() const { return count("Unknown command - This mopp data has been corrupted"); }
    int corrupt() const { return count("Corrupt mopp data"); }
};

// Installs its own error handler for its lifetime and puts the previous one back. Scopes must
// therefore end in the reverse order of their creation, or a handler that is already destroyed
// could be reinstated.
class MoppScope {
public:
    MoppScope() : m_previous(hkError::s_instance) { hkError::s_instance = &errors; }
    ~MoppScope() { hkError::s_instance = m_previous; }
    collide_test::ThreadMemoryScope memory;
    CapturingError errors;

private:
    hkError* m_previous;
};

// Owns one reference of a code.
struct CodeRef {
    hkpMoppCode* code = nullptr;
    CodeRef() = default;
    // Takes over the caller's reference without adding one; null is allowed, since the destructor
    // checks for it.
    explicit CodeRef(hkpMoppCode* c) : code(c) {}
    CodeRef(const CodeRef&) = delete;
    CodeRef& operator=(const CodeRef&) = delete;
    ~CodeRef()
    {
        if (code) {
            code->removeReference();
        }
    }
    hkpMoppCode* operator->() const { return code; }
    operator const hkpMoppCode*() const { return code; }
};

// Hand-written codes use a grid of one world unit per top-level cell from the origin.
inline hkVector4 unitGrid() { return hkVector4(0, 0, 0, 65536.0f); }

inline hkAabb aabb(float x0, float y0, float z0, float x1, float y1, float z1)
{
    hkAabb b;
    b.m_min.set(x0, y0, z0, 0);
    b.m_max.set(x1, y1, z1, 0);
    return b;
}

// Duplicates are kept, so a key that a walk reported twice still shows up in a comparison.
inline std::vector<uint32_t> sorted(const hkArray<uint32_t>& a)
{
    std::vector<uint32_t> v(a.begin(), a.end());
    std::sort(v.begin(), v.end());
    return v;
}

// Triangles under arbitrary keys; its own ray casts are the brute-force answer.
class KeyedContainer : public hkpShapeCollection {
public:
    KeyedContainer() : hkpShapeCollection(HK_SHAPE_COLLECTION) {}

    struct Child {
        uint32_t key;
        hkVector4 v[3];
    };
    std::map<uint32_t, Child> children;

    void addTriangle(uint32_t key, const hkVector4& a, const hkVector4& b, const hkVector4& c)
    {
        // Adding a key a second time replaces its triangle.
        children[key] = Child{key, {a, b, c}};
    }

    hkpShapeKey getFirstKey() const override { return children.empty() ? HK_INVALID_SHAPE_KEY : children.begin()->first; }
    hkpShapeKey getNextKey(hkpShapeKey key) const override
    {
        // upper_bound also accepts a key that is not in the map: with keys 0, 7 and 14, both 7 and
        // 8 lead to 14.
        auto it = children.upper_bound(key);
        return it == children.end() ? HK_INVALID_SHAPE_KEY : it->first;
    }
    const hkpShape* getChildShape(hkpShapeKey key, void* buffer) const override
    {
        auto it = children.find(key);
        if (it == children.end()) {
            return nullptr;
        }
        const Child& c = it->second;
        // The shape is built inside the caller's buffer, which must be large enough and outlive
        // its use; nothing here is to be deleted.
        hkpTriangleShape* t = new (buffer) hkpTriangleShape(0.0f, 0, 0);
        t->m_vertexA = c.v[0];
        t->m_vertexB = c.v[1];
        t->m_vertexC = c.v[2];
        return t;
    }
    hkAabb boxOf(uint32_t key) const
    {
        // at() throws for an unknown key, unlike getChildShape, which returns null.
        const Child& c = children.at(key);
        return MoppBuildPrimitive::fromTriangle(key, c.v[0], c.v[1], c.v[2]).box;
    }
    std::vector<MoppBuildPrimitive> primitives() const
    {
        std::vector<MoppBuildPrimitive> out;
        for (const auto& [key, c] : children) {
            out.push_back({key, boxOf(key)});
        }
        return out;
    }
};

// Refuses the listed keys.
class RefusingRayFilter : public hkpRayShapeCollectionFilter {
public:
    std::vector<uint32_t> refused;
    mutable std::vector<uint32_t> asked;
    bool isCollisionEnabled(const hkpShapeRayCastInput&, const hkpShape&, const hkpShapeContainer&,
                            hkpShapeKey key) const override
    {
        // Recorded before the decision, so refused keys and repeated questions appear too, in the
        // order asked.
        asked.push_back(key);
        return std::find(refused.begin(), refused.end(), key) == refused.end();
    }
};

inline bool boxesOverlap(const hkAabb& a, const hkAabb& b)
{
    for (int i = 0; i < 3; ++i) {
        // The comparisons are strict, so boxes that only touch count as overlapping: [0, 1] and
        // [1, 2] do on that axis.
        if (a.m_min.v[i] > b.m_max.v[i] || b.m_min.v[i] > a.m_max.v[i]) {
            return false;
        }
    }
    return true;
}

} // namespace mopp_test
