// Small services of the data-layer unit: the car-type slot class, option-derived collection keys,
// the camera view option, the front-end tuning values and the record tests.
#include "game/data/public/IData.h"
#include "game/data/db/DataLayerServices.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/engine/TestAttributeDatabase.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Types 0 to 4 map to themselves, and the out-of-range samples 5, -1 and 1000 all land in slot 2,
// so an unexpected type still yields a usable slot.
TEST(DbServices, CarTypeSlotClass)
{
    const struct {
        int type, slot;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 2}, {-1, 2}, {1000, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(CarTypeToSlotClass(c.type), c.slot) << c.type;
}

// The data layer answering option 5037 and recording writes.
class DbServicesOptions : public IData {
public:
    // An id with no entry returns false and leaves *value untouched, so the caller must act on the
    // result and not on the value.
    bool GetInt(int32_t id, int32_t* value) override
    {
        auto it = values.find(id);
        if (it == values.end())
            return false;
        *value = it->second;
        return true;
    }
    // Writes go into the same map that GetInt reads, so a test can check a stored option directly.
    void SetInt(int32_t id, int32_t value) override { values[id] = value; }
    std::map<int32_t, int32_t> values;
};

TEST(DbServices, CollectionKeyFollowsKindFlagAndOption)
{
    DbServicesOptions options;
    // The profile is handed no IData, so the seam is how it reaches options. Being declared after
    // options, the seam is destroyed first and never outlives what it points to.
    ScopedSeam<IData> seam(&options);
    OptionsProfile profile;
    EXPECT_EQ(profile.SelectCollectionKey(0, false), 639175366u);
    EXPECT_EQ(profile.SelectCollectionKey(2, false), 0u);
    // Kind -1 gives 0 even with the flag set, so the flag alone does not produce a key.
    EXPECT_EQ(profile.SelectCollectionKey(-1, true), 0u);
    // With the flag and no gameplay status: 1830345844 whatever the mode.
    profile.mode = 2;
    EXPECT_EQ(profile.SelectCollectionKey(1, true), 1830345844u);
    const struct {
        int option;
        uint32_t key;
    } cases[] = {{1, 6757562u}, {2, 758102791u}, {3, 1002807440u}, {4, 1830345844u}, {0, 0xB564FF0Bu}, {5, 0xB564FF0Bu}};
    // Options 1 to 4 each have their own key, while 0 and 5, on either side of that range, share
    // one fallback key.
    for (const auto& c : cases) {
        options.values[5037] = c.option;
        EXPECT_EQ(profile.SelectCollectionKey(1, false), c.key) << c.option;
    }
    // With the entry gone GetInt returns false, and the expected key equals that of the last row,
    // option 5.
    options.values.erase(5037); // unanswered: the last choice
    EXPECT_EQ(profile.SelectCollectionKey(1, false), 0xB564FF0Bu);
}

TEST(DbServices, CameraViewGoesToTheOptionAndTheProfile)
{
    DbServicesOptions options;
    ScopedSeam<IData> seam(&options);
    OptionsProfile profile;
    profile.SetCameraView(3);
    EXPECT_EQ(options.values[5040], 3);
    EXPECT_EQ(profile.cameraView, 3);
}

TEST(DbServices, ScaledValuesAreAtLeastOne)
{
    TestAttributeDatabase attributes;
    // The second number of each pair is the attribute's byte offset: three floats packed at 0, 4
    // and 8. The SetValue calls below must use the same offsets.
    attributes.AddClass(kFrontEndTuningClass, {{kFrontEndScaledValueAttributes[0], 0},
                                               {kFrontEndScaledValueAttributes[1], 4},
                                               {kFrontEndScaledValueAttributes[2], 8}});
    Attrib::Collection* tuning = attributes.AddCollection(kFrontEndTuningClass, kFrontEndTuningCollection);
    // Stops the test here, because the SetValue calls would otherwise be given a null collection.
    ASSERT_NE(tuning, nullptr);
    TestAttributeDatabase::SetValue(tuning, 0, 0.0f);
    TestAttributeDatabase::SetValue(tuning, 4, 2.0f);
    TestAttributeDatabase::SetValue(tuning, 8, 0.1f);
    // The index counts from 1. Here 50 * 0 = 0, which is raised to 1.
    EXPECT_FLOAT_EQ(FrontEndScaledValue(1, 50.0f), 1.0f); // attribute 0
    // 3 * 2 = 6 is already above the minimum and comes back unchanged.
    EXPECT_FLOAT_EQ(FrontEndScaledValue(2, 3.0f), 6.0f);
    EXPECT_FLOAT_EQ(FrontEndScaledValue(3, 3.0f), 1.0f); // 0.3 rises to 1
    // Index 4 is past the three attributes and gives the minimum too.
    EXPECT_FLOAT_EQ(FrontEndScaledValue(4, 3.0f), 1.0f);
    EXPECT_EQ(ReadAttribOr<float>(kFrontEndTuningClass, kFrontEndTuningCollection, kFrontEndScaledValueAttributes[1],
                                  -1.0f),
              2.0f);
    // An attribute key the class lacks returns the caller's default, -1.
    EXPECT_EQ(ReadAttribOr<float>(kFrontEndTuningClass, kFrontEndTuningCollection, 0x1234u, -1.0f), -1.0f);
    // The 8-byte paint attribute is absent here: 0.
    EXPECT_EQ(FrontEndDefaultPaint(), 0u);
}

// No attribute database is set up here, so the result is 1 and not the input 10.
TEST(DbServices, ScaledValueWithoutTheClassIsOne)
{
    EXPECT_FLOAT_EQ(FrontEndScaledValue(2, 10.0f), 1.0f);
    EXPECT_EQ(FrontEndDefaultPaint(), 0u);
}

TEST(DbServices, RecordChecks)
{
    EXPECT_TRUE(CheckSimFlags({true, false}));
    EXPECT_FALSE(CheckSimFlags({true, true}));
    EXPECT_FALSE(CheckSimFlags({false, false}));
    // Both flags must be set and the third value must reach the fourth. Equality counts as done:
    // 2.0 against 2.0 passes, 1.9 does not.
    EXPECT_TRUE(CheckTimerDone({true, true, 2.0f, 2.0f}));
    EXPECT_FALSE(CheckTimerDone({true, true, 1.9f, 2.0f}));
    EXPECT_FALSE(CheckTimerDone({true, false, 3.0f, 2.0f}));
    EXPECT_FALSE(CheckTimerDone({false, true, 3.0f, 2.0f}));
    EXPECT_EQ(&FEMarkerManager::Get(), &FEMarkerManager::Get());
}

} // namespace
