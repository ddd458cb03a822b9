// A storage height field sampled from another sampled height field: every height asked once,
// row by row, with the source's grid, scales and triangle flip; the copy answers rays as the
// source does.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/shape/hkpHeightFieldShape.h"

namespace {

// Heights from a formula; records every query.
class FormulaHeightField : public hkpSampledHeightFieldShape {
public:
    FormulaHeightField(const hkpSampledHeightFieldBaseCinfo& ci, bool flip) : hkpSampledHeightFieldShape(ci), m_flip(flip)
    {
    }
    // The heights are multiples of 1/8 and therefore exact in float, which lets the test compare
    // them with ==. The x*z term bends the surface, so the four corners of a cell do not lie in
    // one plane and the choice of diagonal matters. Sample (2, 1) gives 0.5 - 0.5 + 0.25 = 0.25.
    float getHeightAt(int x, int z) const override
    {
        queries.emplace_back(x, z);
        return 0.25f * float(x) - 0.5f * float(z) + 0.125f * float(x * z);
    }
    bool getTriangleFlip() const override { return m_flip; }
    void collideSpheres(const hkpCollideSpheresInput&, hkVector4*) const override {}

    // Mutable because getHeightAt is const yet has to log its calls.
    mutable std::vector<std::pair<int, int>> queries;
    bool m_flip;
};

TEST(StorageHeightFieldCopy, SamplesEveryHeightOnceRowByRow)
{
    // Declared before the shapes, so it is destroyed after them.
    collide_test::ThreadMemoryScope tm(1 << 20);
    hkpSampledHeightFieldBaseCinfo ci;
    ci.m_xRes = 3;
    ci.m_zRes = 2;
    ci.m_scale.set(2.0f, 1.5f, 0.5f, 0.0f);
    ci.m_minHeight = -1.0f;
    ci.m_maxHeight = 2.0f;
    FormulaHeightField source(ci, true);
    hkpStorageSampledHeightFieldShape copy(source);
    EXPECT_EQ(source.queries,
              (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
    ASSERT_EQ(copy.m_storage.getSize(), 6);
    source.queries.clear();
    for (int z = 0; z < 2; ++z) {
        for (int x = 0; x < 3; ++x) {
            // x runs fastest in the storage: sample (2, 1) sits at index 2 + 3 * 1 = 5.
            EXPECT_EQ(copy.m_storage[x + 3 * z], source.getHeightAt(x, z));
        }
    }
    EXPECT_TRUE(copy.getTriangleFlip());
    EXPECT_EQ(copy.m_xRes, 3);
    EXPECT_EQ(copy.m_zRes, 2);
    EXPECT_EQ(copy.m_heightCenter, source.m_heightCenter);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(copy.m_intToFloatScale.v[k], source.m_intToFloatScale.v[k]);
        EXPECT_EQ(copy.m_floatToIntScale.v[k], source.m_floatToIntScale.v[k]);
        EXPECT_EQ(copy.m_floatToIntOffsetFloorCorrected.v[k], source.m_floatToIntOffsetFloorCorrected.v[k]);
        EXPECT_EQ(copy.m_extents.v[k], source.m_extents.v[k]);
    }
    EXPECT_EQ(copy.getType(), source.getType());

    // The same surface: vertical rays hit at the same fractions.
    for (float x = 0.1f; x < 4.0f; x += 0.37f) {
        // Three by two samples make two cells by one; at scales 2 and 0.5 they span x 0..4 and z
        // 0..0.5, so these rays stay within the grid.
        for (float z = 0.05f; z < 0.5f; z += 0.11f) {
            hkpShapeRayCastInput in;
            in.m_from.set(x, 10.0f, z);
            in.m_to.set(x, -10.0f, z);
            hkpShapeRayCastOutput a, b;
            const bool ha = source.castRay(in, a);
            ASSERT_EQ(copy.castRay(in, b), ha) << x << " " << z;
            if (ha) {
                // Exact equality is wanted, since both shapes should run the same arithmetic on
                // the same heights and scales.
                EXPECT_EQ(a.m_hitFraction, b.m_hitFraction);
            }
        }
    }
}

TEST(StorageHeightFieldCopy, SourceWithoutSamplesGivesEmptyStorage)
{
    collide_test::ThreadMemoryScope tm(1 << 20);
    hkpSampledHeightFieldBaseCinfo ci;
    FormulaHeightField source(ci, false);
    // Set after the constructor has run, so that the copy itself has to cope with the zero. One
    // zero resolution makes the sample count zero, and then no height may be asked for.
    source.m_xRes = 0;  // as a source refused at construction would be
    hkpStorageSampledHeightFieldShape copy(source);
    EXPECT_TRUE(source.queries.empty());
    EXPECT_EQ(copy.m_storage.getSize(), 0);
    EXPECT_FALSE(copy.getTriangleFlip());
}

} // namespace
