// Every MOPP machine on arbitrary byte code: never a read outside the code, no runaway walk, and
// a fault ends the query with one report. A code that the verification passes faults in no
// checked walk of the kinds it passes, and those walks without their checks answer the same, as
// do the box queries through the tree decoded from it. The first 8 bytes choose the query's place
// and size (in cells of the code's top grid) and the options; the rest is the code.
// fuzz least_cov: 1140
#include <cstring>
#include <vector>

#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "FuzzQuietPhysicsErrors.h"
#include "physics/base/system/hkError.h"
#include "physics/collide/mopp/hkpMoppAabbCastVirtualMachine.h"
#include "physics/collide/mopp/hkpMoppCommands.h"
#include "physics/collide/mopp/hkpMoppFindAllVirtualMachine.h"
#include "physics/collide/mopp/hkpMoppKDopGeometriesVirtualMachine.h"
#include "physics/collide/mopp/hkpMoppLongRayVirtualMachine.h"
#include "physics/collide/mopp/hkpMoppModifyVirtualMachine.h"
#include "physics/collide/mopp/hkpMoppObbVirtualMachine.h"
#include "physics/collide/mopp/hkpMoppUsingFloatAabbVirtualMachine.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"

namespace {

// Any key is one small triangle, so no key can reach past a container.
class AnyKeyTriangles : public hkpShapeCollection {
public:
    AnyKeyTriangles() : hkpShapeCollection(HK_SHAPE_COLLECTION) {}
    hkpShapeKey getFirstKey() const override { return 0; }
    hkpShapeKey getNextKey(hkpShapeKey) const override { return HK_INVALID_SHAPE_KEY; }
    const hkpShape* getChildShape(hkpShapeKey key, void* buffer) const override
    {
        const float x = float(key % 200);
        return new (buffer) hkpTriangleShape(hkVector4(x, 0, 0), hkVector4(x + 1, 0, 1), hkVector4(x, 1, 1));
    }
};

struct Modifier : hkpMoppModifier {
    bool wantsTerminalRemoved(uint32_t key, const uint32_t*) override { return (key & 1) != 0; }
    void addRemovableSubtree(int) override {}
};

void castWithNothing(const hkpCdBody&, const hkpCdBody&, const hkpLinearCastCollisionInput&, hkpCdPointCollector& c,
                     hkpCdPointCollector*)
{
    c.m_earlyOutDistance = 0.5f;
}

struct NullCollector : hkpCdPointCollector {
    void addCdPoint(const hkpCdPoint&) override {}
};

// Counts the reports it drops.
struct CountingErrors : FuzzQuietPhysicsErrors {
    int reports = 0;
    int message(int, int, const char*, const char*, int) override
    {
        ++reports;
        return 0;
    }
};
CountingErrors* g_errors = nullptr;

// The answers of the walks a verification can free of their checks, and the reports of each kind.
struct Answers {
    std::vector<uint32_t> box, sphere;
    bool any = false, rayHit = false;
    float rayFraction = 0.0f;
    uint32_t rayKey = 0;
    int chunkWalkReports = 0, noChunkWalkReports = 0;
    bool same(const Answers& o) const
    {
        return box == o.box && sphere == o.sphere && any == o.any && rayHit == o.rayHit &&
               (rayFraction == o.rayFraction || (rayFraction != rayFraction && o.rayFraction != o.rayFraction)) &&
               rayKey == o.rayKey;
    }
};

Answers answer(const hkpMoppCode& code, const hkpShapeContainer& children, const hkAabb& box, const hkTransform& t,
               const hkVector4& sphere, const hkpShapeRayCastInput& in)
{
    Answers a;
    const int before = g_errors->reports;
    hkArray<uint32_t> keys;
    collectKeysInAabbOnce(&code, box, keys);
    collectKeysInObbOnce(&code, t, hkVector4(sphere.v[3], sphere.v[3], sphere.v[3]), 0.1f, keys);
    a.box.assign(keys.begin(), keys.end());
    hkpShapeRayCastOutput out;
    hkpMoppLongRayVirtualMachine ray;
    a.rayHit = ray.castRay(&children, &code, in, out);
    a.rayFraction = out.m_hitFraction;
    a.rayKey = out.m_shapeKeys[0];
    a.chunkWalkReports = g_errors->reports - before;
    const int middle = g_errors->reports;
    keys.clear();
    collectKeysInSphereOnce(&code, sphere, keys);
    a.sphere.assign(keys.begin(), keys.end());
    a.any = hitsAnyTerminalOnce(&code, t, hkVector4(sphere.v[3], sphere.v[3], sphere.v[3]), 0.1f);
    a.noChunkWalkReports = g_errors->reports - middle;
    return a;
}

void setUp()
{
    static bool done = false;
    if (done) {
        return;
    }
    static hkSystemMemoryBlockServer server;
    static hkFreeListMemory memory(&server);
    static hkThreadMemory thread(&memory, 16);
    static std::vector<char> stack(1 << 20);
    hkThreadMemory::replaceInstance(&thread);
    thread.setStackArea(stack.data(), int(stack.size()));
    static CountingErrors quiet;
    g_errors = &quiet;
    hkError::s_instance = &quiet;
    done = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9) {
        return 0;
    }
    setUp();
    const float x = data[0], y = data[1], z = data[2], e = float(data[3] % 64) + 0.25f;
    const int options = data[4];
    hkpMoppCode code;
    code.m_info.m_offset.set(0, 0, 0, 65536.0f);
    std::vector<uint8_t> bytes(data + 8, data + size); // exactly the code's bytes, for the sanitizer
    hkArray<uint8_t> external(bytes.data(), int(bytes.size()), int(bytes.size()));
    code.m_data.swap(external);

    hkAabb box;
    box.m_min.set(x - e, y - e, z - e);
    box.m_max.set(x + e, y + e, z + e);
    hkArray<uint32_t> keys, contained;
    collectKeysInAabbOnce(&code, box, keys);
    const hkTransform t(hkQuaternion(hkVector4(0, 0, 1), float(options) * 0.1f), hkVector4(x, y, z));
    collectKeysInObbOnce(&code, t, hkVector4(e, e, e), 0.1f, keys);
    hitsAnyTerminalOnce(&code, t, hkVector4(e, e, e), 0.1f);
    collectKeysInSphereOnce(&code, hkVector4(x, y, z, e), keys);
    getAllKeysOnce(&code, keys);
    keys.clear();

    hkpMoppUsingFloatAabbVirtualMachine floatBox;
    const hkVector4 planes[3] = {hkVector4(1, 0, 0, -x), hkVector4(0, -1, 0, y - e), hkVector4(0, 0, 1, -z - e)};
    floatBox.queryPlanes(&code, {1 + options % 3, planes}, keys, contained);
    floatBox.querySphereRanges(&code, hkVector4(x, y, z, e), keys, contained);
    KDopQuery q;
    q.m_maxDepth = options % 4;
    q.m_useSpecifiedKey = (options >> 2) & 1;
    q.m_specifiedKey = data[5];
    q.m_stopAtFirstTerminal = (options >> 3) & 1;
    KDopRecord records[16];
    collectKDopsOnce(&code, q, records, 16);
    Modifier modifier;
    modifyOnce(&code, box, &modifier);

    AnyKeyTriangles triangles;
    hkpShapeRayCastOutput out;
    hkpShapeRayCastInput in;
    in.m_from.set(x, y, z);
    in.m_to.set(float(data[5]), float(data[6]), float(data[7]));
    hkpMoppLongRayVirtualMachine ray;
    ray.castRay(&triangles, &code, in, out);

    hkpMoppBvTreeShape shape(&triangles, &code);
    hkpCollisionDispatcher dispatcher;
    hkpCollisionDispatcher::AgentFuncs f;
    f.m_linearCastFunc = &castWithNothing;
    dispatcher.registerCollisionAgent(f, HK_SHAPE_BOX, HK_SHAPE_TRIANGLE);
    hkpBoxShape moving(hkVector4(e, e, e), 0.0f);
    hkpCdBody bodyA(&moving, nullptr), bodyB(&shape, nullptr);
    hkpLinearCastCollisionInput input;
    input.m_dispatcher = &dispatcher;
    input.m_path.setSub4(in.m_to, in.m_from);
    hkpMoppAabbCastVirtualMachine::hkpAabbCastInput cast;
    cast.m_from = in.m_from;
    cast.m_to = in.m_to;
    cast.m_halfExtents.set(e, e, e);
    cast.m_collisionInput = &input;
    cast.m_bodyA = &bodyA;
    cast.m_bodyB = &bodyB;
    NullCollector collector;
    hkpMoppAabbCastVirtualMachine machine;
    machine.aabbCast(cast, collector, nullptr);

    const uint8_t verified = hkpMopp::verifyCode(&code);
    if (verified != 0) {
        const Answers checked = answer(code, triangles, box, t, hkVector4(x, y, z, e), in);
        if (((verified & hkpMoppCode::VERIFIED_WITH_CHUNK_SUPPORT) && checked.chunkWalkReports != 0) ||
            ((verified & hkpMoppCode::VERIFIED_WITHOUT_CHUNK_SUPPORT) && checked.noChunkWalkReports != 0)) {
            __builtin_trap(); // the verification passed a code a checked walk faults in
        }
        code.m_verifiedWalks = verified;
        const Answers fast = answer(code, triangles, box, t, hkVector4(x, y, z, e), in);
        machine.aabbCast(cast, collector, nullptr);
        code.m_verifiedWalks = 0;
        if (!fast.same(checked)) {
            __builtin_trap(); // the walks without checks answered otherwise
        }
        code.verifyWalks(); // verified again, and decoded into the box tree when it can be
        const Answers decoded = answer(code, triangles, box, t, hkVector4(x, y, z, e), in);
        code.m_verifiedWalks = 0;
        if (!decoded.same(checked)) {
            __builtin_trap(); // the box tree answered otherwise than the byte code
        }
    }

    code.m_data.swap(external);
    return 0;
}
