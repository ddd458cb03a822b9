// A MOPP shape over a storage mesh goes through binary and XML packfiles and
// the loader: the loaded shape, its code and its mesh are finished through
// their hooks and answer the ray casts of the shape they were written from; a
// code whose keys name children the loaded collection does not have is refused
// after finishing.
#include <gtest/gtest.h>

#include <vector>

#include "CollideTestSupport.h"
#include "MeshTestSupport.h"
#include "MoppTestSupport.h"
#include "PackfileTestSupport.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "physics/collide/shape/hkpStorageMeshShape.h"

using shape_test::Random;
using shape_test::TriangleGrid;

namespace {

using packfile_test::Format;

std::vector<char> writeShape(const hkpShape& shape, const hkClass& klass, Format format)
{
    return packfile_test::write(&shape, klass, format);
}

const hkpShape* load(hkLoader& loader, const std::vector<char>& f)
{
    return static_cast<const hkpShape*>(packfile_test::load(loader, f, hkpMoppBvTreeShapeClass));
}

// Two grids side by side in one storage mesh (keys of subparts 0 and 1), and
// its code.
struct MoppOverMesh {
    TriangleGrid a{6, 3}, b{5, 8, 6.0f};
    hkpStorageMeshShape mesh{0.0f, 12};
    mopp_test::CodeRef code;
    explicit MoppOverMesh(bool both)
    {
        mesh.addSubpart(a.subpart(false));
        if (both) {
            mesh.addSubpart(b.subpart(true));
        }
        code.code = hkpBuildMoppCode(mesh);
    }
};

void expectSameRays(const hkpShape& written, const hkpShape& loaded)
{
    Random rnd(29);
    int hits = 0;
    for (int i = 0; i < 400; ++i) {
        hkpShapeRayCastInput in;
        in.m_from = hkVector4(rnd.uniform(-1, 12), 3.0f, rnd.uniform(-1, 7));
        in.m_to = hkVector4(rnd.uniform(-1, 12), -2.0f, rnd.uniform(-1, 7));
        hkpShapeRayCastOutput x, y;
        const bool hx = written.castRay(in, x);
        ASSERT_EQ(hx, loaded.castRay(in, y)) << i;
        if (hx) {
            ++hits;
            EXPECT_EQ(x.m_hitFraction, y.m_hitFraction) << i;
            EXPECT_EQ(x.m_shapeKeys[0], y.m_shapeKeys[0]) << i;
            EXPECT_EQ(x.m_shapeKeys[1], y.m_shapeKeys[1]) << i;
        }
    }
    EXPECT_GT(hits, 100);
}

} // namespace

TEST(MoppPackfile, LoadedShapeAnswersTheSameRays)
{
    mopp_test::MoppScope scope;
    MoppOverMesh m(true);
    hkpMoppBvTreeShape tree(&m.mesh, m.code);
    // the first load sets up lasting caches: memory is compared from the second
    // on
    bool first = true;
    for (Format format : {Format::BINARY, Format::BINARY, Format::XML}) {
        const std::vector<char> f = writeShape(tree, hkpMoppBvTreeShapeClass, format);
        hkThreadMemory::getInstance().releaseCachedMemory();
        const int before = scope.memory.main.liveBlocks;
        {
            hkLoader loader;
            const auto* loaded = static_cast<const hkpMoppBvTreeShape*>(load(loader, f));
            ASSERT_NE(loaded, nullptr) << int(format);
            EXPECT_EQ(loaded->getType(), HK_SHAPE_MOPP);
            ASSERT_NE(loaded->m_code, nullptr);
            // the code was finished through its own hooks: its table and its bytes as
            // written
            EXPECT_EQ(hkVtableOf(loaded->m_code), hkVtableOf(m.code.code));
            ASSERT_EQ(loaded->m_code->m_data.getSize(), m.code->m_data.getSize());
            EXPECT_EQ(
                std::memcmp(loaded->m_code->m_data.begin(), m.code->m_data.begin(), size_t(m.code->m_data.getSize())),
                0);
            EXPECT_EQ(loaded->m_moppData, loaded->m_code->m_data.begin());
            EXPECT_EQ(hkVtableOf(loaded->getShapeCollection()), hkVtableOf(&m.mesh));
            expectSameRays(tree, *loaded);
            EXPECT_TRUE(scope.errors.reports.empty());
        }
        hkThreadMemory::getInstance().releaseCachedMemory();
        if (!first) {
            EXPECT_EQ(scope.memory.main.liveBlocks, before) << int(format);
        }
        first = false;
    }
}

// A code built over two subparts, stored over a mesh of one: its keys of
// subpart 1 name no child. Each part passes its own load check; the keys are
// checked once the mesh is finished and the load is refused, the finished
// objects cleaned up.
TEST(MoppPackfile, CodeNamingMissingChildrenIsRefusedAfterFinishing)
{
    mopp_test::MoppScope scope;
    MoppOverMesh both(true), one(false);
    hkpMoppBvTreeShape stray(&one.mesh, both.code);
    hkpMoppBvTreeShape sound(&one.mesh, one.code);
    for (Format format : {Format::BINARY, Format::XML}) {
        const std::vector<char> bad = writeShape(stray, hkpMoppBvTreeShapeClass, format);
        const std::vector<char> good = writeShape(sound, hkpMoppBvTreeShapeClass, format);
        {
            // A first load of the format makes what the readers keep for the process (whichever
            // test loads first), so the count below sees this load's own blocks alone.
            hkLoader warm;
            ASSERT_NE(load(warm, good), nullptr) << int(format);
        }
        hkThreadMemory::getInstance().releaseCachedMemory();
        const int before = scope.memory.main.liveBlocks;
        {
            hkLoader loader;
            EXPECT_EQ(load(loader, bad), nullptr) << int(format);
            EXPECT_EQ(loader.getNumLoaded(), 0);
            EXPECT_GE(scope.errors.corrupt(), 1);
            ASSERT_NE(load(loader, good), nullptr) << int(format);
        }
        hkThreadMemory::getInstance().releaseCachedMemory();
        EXPECT_EQ(scope.memory.main.liveBlocks, before) << int(format);
        scope.errors.reports.clear();
    }
}
