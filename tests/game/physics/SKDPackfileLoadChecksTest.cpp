// The game's in-place packfile reader finishes the SDK's objects on the SDK readers' path: a
// shape the SDK's load checks refuse is refused here too, a stored pointer that no local fixup
// patched must not point outside the data area, and a refused packfile keeps every byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/CollisionPackfileWriter.h"
#include "game/physics/hkSKDBinaryPackfileReader.h"
#include "physics/base/TestSupport.h"
#include "physics/base/system/hkBaseSystem.h"
#include "physics/collide/shape/hkpHeightFieldShape.h"

namespace {

// A 16-byte aligned copy of a packfile, freed at the end.
struct SkdLcBlock {
    explicit SkdLcBlock(const std::vector<uint8_t>& bytes) : size(bytes.size())
    {
        mem = static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16 + 16));
        std::memcpy(mem, bytes.data(), bytes.size());
    }
    ~SkdLcBlock()
    {
        hkSKDBinaryPackfileReader::ForgetPatched(Header());
        std::free(mem);
    }
    SkdLcBlock(const SkdLcBlock&) = delete;
    SkdLcBlock& operator=(const SkdLcBlock&) = delete;
    hkSKDPackfileHeader* Header() { return reinterpret_cast<hkSKDPackfileHeader*>(mem); }
    bool Unchanged(const std::vector<uint8_t>& bytes) const { return std::memcmp(mem, bytes.data(), size) == 0; }
    uint8_t* mem;
    size_t size;
};

uint32_t SkdLcOffsetOf(const void* object, const void* member)
{
    return uint32_t(static_cast<const uint8_t*>(member) - static_cast<const uint8_t*>(object));
}

// A packfile of one storage height field of xRes x zRes samples whose stored heights are
// `heights` (a stored array that does not own its storage).
std::vector<uint8_t> SkdLcHeightFieldPackfile(int xRes, int zRes, const std::vector<float>& heights)
{
    hkpSampledHeightFieldBaseCinfo ci;
    ci.m_xRes = 2;
    ci.m_zRes = 2;
    const float live[4] = {0, 0, 0, 0};
    hkpStorageSampledHeightFieldShape field(ci, live, 4);
    nrtools::CollisionPackfileWriter w;
    const uint32_t shape = w.Add(sizeof(field));
    w.Put(shape, &field, sizeof(field));
    const uint32_t storage = shape + SkdLcOffsetOf(&field, &field.m_storage);
    const int32_t header[2] = {int32_t(heights.size()), int32_t(heights.size()) | int32_t(0x80000000u)};
    w.Put(storage + 8, header, sizeof(header));
    w.Put(shape + SkdLcOffsetOf(&field, &field.m_xRes), int32_t(xRes));
    w.Put(shape + SkdLcOffsetOf(&field, &field.m_zRes), int32_t(zRes));
    const uint32_t data = w.Add(4 * heights.size() + 4);
    w.Put(data, heights.data(), 4 * heights.size());
    w.Pointer(storage, data);
    w.Object(shape, "hkpStorageSampledHeightFieldShape");
    return w.Packfile();
}

class SKDPackfileLoadChecks : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(hkBaseSystem::initSingletons(), 0); }
    physics_test::ScopedThreadMemory mThreadMemory;
};

} // namespace

// 30000 x 30000 samples over 4 stored heights: the SDK refuses such a field, so must this reader
// (a ray cast over it would read far past the heights).
TEST_F(SKDPackfileLoadChecks, HeightFieldWithFewerHeightsThanSamplesIsRefused)
{
    const std::vector<uint8_t> bad = SkdLcHeightFieldPackfile(30000, 30000, {0, 0, 0, 0});
    SkdLcBlock refused(bad);
    hkSKDBinaryPackfileReader reader;
    EXPECT_EQ(reader.LoadInPlace(refused.Header(), int64_t(refused.size)), hkSKDBinaryPackfileReader::kCorrupt);
    EXPECT_TRUE(refused.Unchanged(bad));
    EXPECT_FALSE(hkSKDBinaryPackfileReader::IsPatchedHere(refused.Header()));

    // The same field with its heights loads, and answers a ray cast from its heights.
    SkdLcBlock good(SkdLcHeightFieldPackfile(2, 2, {1, 1, 1, 1}));
    ASSERT_EQ(reader.LoadInPlace(good.Header(), int64_t(good.size)), hkSKDBinaryPackfileReader::kLoaded);
    auto* field = reinterpret_cast<hkpStorageSampledHeightFieldShape*>(hkSKDBinaryPackfileReader::DataArea(good.Header()));
    EXPECT_EQ(field->getType(), HK_SHAPE_SAMPLED_HEIGHT_FIELD);
    hkpShapeRayCastInput in;
    in.m_from = hkVector4(0.5f, 5.0f, 0.5f);
    in.m_to = hkVector4(0.5f, -5.0f, 0.5f);
    hkpShapeRayCastOutput out;
    ASSERT_TRUE(field->castRay(in, out));
    EXPECT_NEAR(out.m_hitFraction, 0.4f, 1e-6f);
}

// A pointer that no local fixup patched keeps the raw stored bytes: array storage that is not
// inside the data area is refused before anything reads through it.
TEST_F(SKDPackfileLoadChecks, UnpatchedArrayStorageOutsideTheDataIsRefused)
{
    std::vector<uint8_t> raw = SkdLcHeightFieldPackfile(2, 2, {1, 1, 1, 1});
    // drop the storage's fixup: the last local entry (unused entries are location -1)
    SkdLcBlock probe(raw);
    const hkSKDPackfileHeader* h = probe.Header();
    const size_t entry = size_t(h->absoluteDataStart) + size_t(h->localFixupsOffset);
    ASSERT_EQ(h->virtualFixupsOffset - h->localFixupsOffset, 8);
    int32_t location;
    std::memcpy(&location, raw.data() + entry, 4);
    const int32_t unused = -1;
    std::memcpy(raw.data() + entry, &unused, 4);
    // the stored pointer bytes: an address outside the packfile
    const uint64_t stray = 0x10000;
    std::memcpy(raw.data() + size_t(h->absoluteDataStart) + size_t(location), &stray, 8);
    SkdLcBlock refused(raw);
    hkSKDBinaryPackfileReader reader;
    EXPECT_EQ(reader.LoadInPlace(refused.Header(), int64_t(refused.size)), hkSKDBinaryPackfileReader::kCorrupt);
    EXPECT_TRUE(refused.Unchanged(raw));
}
