/*
 * Supplies a display handler that stores debug-display calls in plain vectors, so a test can issue
 * drawing calls and then compare what arrived. Lines, shown geometries and the ids of added,
 * updated and removed geometry are kept in call order; the remaining calls report success and
 * leave no trace. Nothing here clears the vectors, so a handler used over several steps holds
 * everything since it was built unless the test empties them.
 */
#pragma once
// Shared pieces of the visual-debugger tests: a display handler that records what reaches it.
#include <cstdint>
#include <vector>

#include "physics/base/math/hkVector4.h"
#include "physics/utilities/display/hkDebugDisplayHandler.h"
#include "physics/utilities/display/hkDisplayGeometry.h"

namespace debugger_test {

struct Line {
    hkVector4 a;
    hkVector4 b;
    uint32_t color;
    int tag;
    float length() const
    {
        hkVector4 d;
        // Computes b minus a and measures it without w, so the fourth component of the end points
        // has no effect: (0, 0, 0) to (3, 4, 0) gives 5.
        d.setSub4(b, a);
        return d.length3();
    }
};

struct ShownGeometry {
    std::vector<int> types;
    uint32_t color;
    int tag;
};

class RecordingHandler : public hkDebugDisplayHandler {
public:
    std::vector<Line> lines;
    std::vector<ShownGeometry> shown;
    // Filled together with added, so tags[i] belongs to the object added[i].
    std::vector<int> tags;
    std::vector<uintptr_t> added;
    std::vector<uintptr_t> removed;
    std::vector<uintptr_t> updated;

    // Returns copies in drawing order; the whole 32-bit colour must match, alpha included.
    std::vector<Line> linesOf(uint32_t color) const
    {
        std::vector<Line> out;
        for (const Line& l : lines) {
            if (l.color == color) {
                out.push_back(l);
            }
        }
        return out;
    }

    hkResult addGeometry(const hkArray<hkDisplayGeometry*>&, const hkTransform&, uintptr_t id, int tag,
                         uintptr_t) override
    {
        tags.push_back(tag);
        added.push_back(id);
        return HK_SUCCESS;
    }
    hkResult addGeometryInstance(uintptr_t, const hkTransform&, uintptr_t, int, uintptr_t) override
    {
        return HK_SUCCESS;
    }
    hkResult setGeometryColor(uint32_t, uintptr_t, int) override { return HK_SUCCESS; }
    hkResult updateGeometry(const hkTransform&, uintptr_t id, int) override
    {
        updated.push_back(id);
        return HK_SUCCESS;
    }
    hkResult removeGeometry(uintptr_t id, int, uintptr_t) override
    {
        removed.push_back(id);
        return HK_SUCCESS;
    }
    hkResult updateCamera(const hkVector4&, const hkVector4&, const hkVector4&, float, float, float,
                          const char*) override
    {
        return HK_SUCCESS;
    }
    hkResult displayPoint(const hkVector4&, uint32_t, int) override { return HK_SUCCESS; }
    hkResult displayLine(const hkVector4& a, const hkVector4& b, uint32_t color, int tag) override
    {
        lines.push_back(Line{a, b, color, tag});
        return HK_SUCCESS;
    }
    hkResult displayTriangle(const hkVector4&, const hkVector4&, const hkVector4&, uint32_t, int) override
    {
        return HK_SUCCESS;
    }
    hkResult displayText(const char*, uint32_t, int) override { return HK_SUCCESS; }
    hkResult display3dText(const char*, const hkVector4&, uint32_t, int) override { return HK_SUCCESS; }
    hkResult displayGeometry(const hkArray<hkDisplayGeometry*>& geometries, uint32_t color, int tag) override
    {
        ShownGeometry s{{}, color, tag};
        for (const hkDisplayGeometry* g : geometries) {
            // Keeps the type number and not the pointer, so a record stays usable after the caller
            // releases its geometries.
            s.types.push_back(int(g->getType()));
        }
        shown.push_back(s);
        return HK_SUCCESS;
    }
    hkResult displayGeometry(const hkArray<hkDisplayGeometry*>& geometries, const hkTransform&, uint32_t color,
                             int tag) override
    {
        // Drops the transform, so placed and unplaced geometry look the same in shown.
        return displayGeometry(geometries, color, tag);
    }
    hkResult sendMemStatsDump(const char*, int) override { return HK_SUCCESS; }
    hkResult holdImmediate() override { return HK_SUCCESS; }
};

} // namespace debugger_test
