// The world's handler effects: category bits from the record's list, the dispatcher's requests per
// category and the handler it answers, and the one-shot service's range check against the nearest
// listener.
#include "game/audio/IAudio.h"
#include "game/core/attrib/AttribKey.h"
#include "game/engine/sim/SimModel.h"
#include "game/world/WorldEffect.h"
#include "tests/game/engine/TestAttributeDatabase.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

namespace {

using namespace WorldEffect;

std::vector<Request> gRequests;
int gReleased = 0;

struct Handler final : IHandler {
    void Update(const bVector3&, const bVector3&, const bVector3&, float) override {}
    void Release() override
    {
        ++gReleased;
        delete this;
    }
};
IHandler* Record(const Request& r)
{
    gRequests.push_back(r);
    return new Handler;
}

struct Audio : IAudio {
    float distance = 0.0f;
    bool reduction = false;
    int state = 0;
    float NearestListenerDistance(const bVector3&) override { return distance; }
    int GetAudioState() override { return state; }
    bool IsCollisionReductionOn() override { return reduction; }
};

constexpr uint16_t kCategoriesOffset = 0, kRangeOffset = 40;

class WorldEffectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<TestAttributeDatabase>();
        db->AddClass(kHandlerClass, {{kCategoriesKey, kCategoriesOffset, 6}, {kRangeKey, kRangeOffset}});
        db->AddClass(kSurfaceClass, {{1, 0}});
        Seam<IAudio>::Install(&audio);
        gRequests.clear();
        gReleased = 0;
    }
    void TearDown() override
    {
        Seam<IAudio>::Install(nullptr);
        db.reset();
    }
    Attrib::Collection* Effect(const std::vector<int32_t>& categories, float range)
    {
        Attrib::Collection* c = db->AddCollection(kHandlerClass, ++key);
        std::vector<float> raw;
        for (int32_t v : categories)
            raw.push_back(std::bit_cast<float>(v));
        TestAttributeDatabase::SetArray(c, kCategoriesOffset, raw);
        TestAttributeDatabase::SetValue(c, kRangeOffset, range);
        return c;
    }
    std::unique_ptr<TestAttributeDatabase> db;
    Audio audio;
    uint32_t key = 10;
    Registration a{0xA358ADB6, &Record}, b{0x27A114BE, &Record}, c{kSurfaceClass, &Record},
        d{0xE1E4A474, &Record};
};

TEST_F(WorldEffectTest, CategoryValuesSetBitsModuloThirtyTwo)
{
    Attrib::Collection* e = Effect({35, 1, -4, 64}, 10.0f);
    EXPECT_EQ(CategoryBits(Attrib::Instance(e, nullptr)), (1u << 3) | (1u << 1) | 1u)
        << "35 sets bit 3, 64 bit 0, a negative value none";
    EXPECT_EQ(CategoryBits(Attrib::Instance()), 0u);
}

TEST_F(WorldEffectTest, DispatchSendsOneRequestPerCategoryAndAnswersTheSurfaces)
{
    Attrib::Collection* wet = db->AddCollection(kSurfaceClass, 0x77);
    const bMatrix4 body{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const uint32_t kinds = Classify(nullptr, nullptr, wet);
    EXPECT_EQ(kinds, uint32_t(kSurface));
    IHandler* kept = Dispatch(bVector3{1, 0, 0}, 0x2 | 0x20 | 0x40, kinds, &body, bVector3{1, 2, 3}, 0.5f, 7, 8, wet,
                              nullptr);
    ASSERT_EQ(gRequests.size(), 3u);
    EXPECT_EQ(gRequests[0].classKey, 0xA358ADB6u);
    EXPECT_EQ(gRequests[0].collectionKey, 0x050C6422u) << "along the body's forward axis";
    EXPECT_EQ(gRequests[1].classKey, 0x27A114BEu);
    EXPECT_EQ(gRequests[2].classKey, kSurfaceClass);
    EXPECT_EQ(gRequests[2].collectionKey, 0x77u);
    EXPECT_EQ(gRequests[2].value, 7);
    EXPECT_EQ(gRequests[2].value2, 8);
    EXPECT_EQ(gRequests[2].intensity, 0.5f);
    EXPECT_EQ(gReleased, 2) << "only the surface's handler is kept";
    ASSERT_NE(kept, nullptr);
    kept->Release();
    // Sideways to the body; without a body the collection stays empty.
    gRequests.clear();
    Dispatch(bVector3{0, 0, 1}, 0x2, kinds, &body, bVector3{0, 0, 0}, 1, 0, 0, wet, nullptr);
    Dispatch(bVector3{0, 0, 1}, 0x2, kinds, nullptr, bVector3{0, 0, 0}, 1, 0, 0, wet, nullptr);
    ASSERT_EQ(gRequests.size(), 2u);
    EXPECT_EQ(gRequests[0].collectionKey, 0x44ED4F83u);
    EXPECT_EQ(gRequests[1].collectionKey, 0u);
    // Category 0x8 waits while game audio reduces collision sounds.
    gRequests.clear();
    audio.reduction = true;
    Dispatch(bVector3{0, 0, 1}, 0x8, kinds, &body, bVector3{0, 0, 0}, 1, 0, 0, nullptr, nullptr);
    EXPECT_TRUE(gRequests.empty());
    audio.reduction = false;
    Dispatch(bVector3{0, 0, 1}, 0x8, kOtherSurface | kVehicleSource, &body, bVector3{0, 0, 0}, 1, 0, 0, nullptr, nullptr);
    ASSERT_EQ(gRequests.size(), 1u);
    EXPECT_EQ(gRequests[0].collectionKey, Attrib::StringToKey("vehicle"));
}

TEST_F(WorldEffectTest, OneShotHandlerEffectsStopAtTheirRange)
{
    Attrib::Collection* e = Effect({5}, 30.0f); // category 5: bit 0x20
    WorldConn::Pkt_Effect_Send packet;
    packet.attributes = e;
    packet.position = bVector3{1, 2, 3};
    packet.direction = bVector3{0, 0, 4};
    struct Case {
        float distance;
        int state;
        size_t requests;
    } cases[] = {{10.0f, 0, 1}, {31.0f, 0, 0}, {120.0f, 3, 1}, {151.0f, 3, 0}};
    for (const Case& c : cases) {
        gRequests.clear();
        audio.distance = c.distance;
        audio.state = c.state;
        EXPECT_EQ(Sim::SendOneShot(packet), 1);
        ASSERT_EQ(gRequests.size(), c.requests) << c.distance;
        if (c.requests == 1) {
            // Position and direction in the world frame; the intensity is the vector's length.
            EXPECT_EQ(gRequests[0].position.x, 3.0f);
            EXPECT_EQ(gRequests[0].position.y, -1.0f);
            EXPECT_EQ(gRequests[0].direction.x, 1.0f);
            EXPECT_EQ(gRequests[0].intensity, 4.0f);
        }
    }
}

} // namespace
