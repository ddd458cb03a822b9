// The reads of car and render attributes: typed values with the zero block for what is missing,
// wheel vectors, reference arrays, and the hood lock a keepable part obeys.
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/RefSpec.h"
#include "game/render/cars/CarPart.h"
#include "game/render/cars/CarShared.h"
#include "game/render/cars/RideInfo.h"
#include "game/render/cars/CarSlotNames.h"
#include "tests/game/core/attrib/AttribTestSupport.h"
#include "tests/game/render/cars/data/CarDataTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using attribtest::Key;

// Checks typed reads of car attributes against a small attribute class made for each test. The
// fixture builds the class and a dynamic collection of it, Put adds values to that collection, and
// the readers are given an Attrib::Instance over it. The reads run once before anything is added
// and again afterwards, so the same keys are seen both absent and present. The hood test passes
// such an instance to CarPart::IsKeepable, where the kind of the part's recorded collection also
// has a say.
Attrib::Definition CarAttribDef(uint32_t key, const char* type, uint16_t size, uint8_t flags, uint16_t maxCount = 0)
{
    return Attrib::Definition{key, Key(type), 0, size, maxCount, flags, 0};
}

class CarPartAttribTest : public attribtest::AttribFixture {
protected:
    void SetUp() override
    {
        AttribFixture::SetUp();
        ASSERT_NE(MakeDatabase(), nullptr);
        // The two arrays carry flag 0x01 and a maximum of 4 elements, the two single values
        // neither. The sizes fit what Put copies: a float[4] fills the 16-byte vector and a
        // uint32_t[3] the 12-byte reference.
        mClass = MakeClass("carsettings",
                           attribtest::Sorted({CarAttribDef(CarPart::kHoodLockKey, "int32_t", 4, 0x00),
                                               CarAttribDef(CarAttributes::kTiledSkinA, "float", 4, 0x00),
                                               CarAttribDef(CarAttributes::kWheelVector, "Attrib::Types::Vector4", 16, 0x01, 4),
                                               CarAttribDef(CarAttributes::kReferenceArrays[0], "Attrib::RefSpec", 12, 0x01, 4)}),
                           0);
        mCollection = Attrib::Collection::CreateDynamic(mClass, nullptr, Key("mine"), 8);
        ASSERT_NE(mCollection, nullptr);
    }
    void TearDown() override
    {
        mCollection->Release();
        AttribFixture::TearDown();
    }
    // Adds the attribute on its first use only, so a later call for the same key ignores count.
    // The raw bytes of value go over element index, and sizeof value alone sets how many, so T
    // must not be larger than the element.
    template <class T>
    void Put(uint32_t key, uint32_t count, uint32_t index, const T& value)
    {
        if (!mCollection->Contains(key)) {
            ASSERT_TRUE(mCollection->Add(key, count));
        }
        void* at = mCollection->GetAttributePointer(key, index);
        ASSERT_NE(at, nullptr);
        std::memcpy(at, &value, sizeof value);
    }
    Attrib::Class* mClass = nullptr;
    Attrib::Collection* mCollection = nullptr;
};

TEST_F(CarPartAttribTest, MissingAttributesReadAsZeroAndPresentOnesAsWritten)
{
    {
        const Attrib::Instance instance(mCollection, nullptr);
        EXPECT_EQ(CarAttributes::GetFloatOrDefault(&instance, CarAttributes::kTiledSkinA), 0.0f);
        EXPECT_EQ(CarAttributes::GetFloatOrDefault(nullptr, CarAttributes::kTiledSkinA), 0.0f);
        // The nines tell a refused read from a zeroed one: GetFloatOrDefault gives 0 for a missing
        // value, but GetWheelVector returns false and leaves the caller's first component alone.
        float wheel[4] = {9, 9, 9, 9};
        EXPECT_FALSE(CarAttributes::GetWheelVector(&instance, wheel, 1));
        EXPECT_EQ(wheel[0], 9.0f);
        EXPECT_EQ(CarAttributes::GetArrayLength(&instance, CarAttributes::kReferenceArrays[0]), 0u);
    }
    Put(CarAttributes::kTiledSkinA, 1, 0, 2.5f);
    const float second[4] = {1, 2, 3, 4};
    // Two elements are made and only index 1 is filled, so index 1 can be read while index 2 is
    // refused.
    Put(CarAttributes::kWheelVector, 2, 1, second);
    // The words land as class key, collection key and cache word. 0xDEAD is no usable pointer, so
    // the copied reference has to come out with null there.
    const uint32_t ref[3] = {0x11, 0x22, 0xDEAD};
    Put(CarAttributes::kReferenceArrays[0], 3, 2, ref);
    const Attrib::Instance instance(mCollection, nullptr);
    EXPECT_EQ(CarAttributes::GetFloatOrDefault(&instance, CarAttributes::kTiledSkinA), 2.5f);
    float wheel[4] = {};
    ASSERT_TRUE(CarAttributes::GetWheelVector(&instance, wheel, 1));
    EXPECT_EQ(wheel[3], 4.0f);
    EXPECT_FALSE(CarAttributes::GetWheelVector(&instance, wheel, 2)) << "past the array's length";
    EXPECT_EQ(CarAttributes::GetArrayLength(&instance, CarAttributes::kReferenceArrays[0]), 3u);
    Attrib::RefSpec out;
    ASSERT_TRUE(CarAttributes::CopyArrayElement(&instance, CarAttributes::kReferenceArrays[0], &out, 2));
    EXPECT_EQ(out.GetClassKey(), 0x11u);
    EXPECT_EQ(out.GetCollectionKey(), 0x22u);
    EXPECT_EQ(out.GetCached(), nullptr) << "the data's cache word is never taken";
    EXPECT_FALSE(CarAttributes::CopyArrayElement(&instance, CarAttributes::kReferenceArrays[0], &out, 3));
}

TEST_F(CarPartAttribTest, TheHoodStaysUnderPresetType3OnlyWhileTheSettingsDoNotLockIt)
{
    cardatatest::RecordedCollections data;
    cardatatest::ScopedSeam<ICarPartCollections> seam(&data);
    // The part holds only the key 0x50; its kind is read from this record, so editing the record
    // later changes the answers without touching the part.
    CarPartCollectionRecord kind2;
    kind2.kind = 2;
    data.parts[0x50] = kind2;
    CarPart part;
    part.valid = 1;
    part.collectionKey = 0x50;
    {
        const Attrib::Instance unlocked(mCollection, nullptr);
        EXPECT_TRUE(part.IsKeepable(CarSlot::kHood, 3, &unlocked)) << "no attribute reads as 0";
        EXPECT_TRUE(part.IsKeepable(CarSlot::kHood, 3, nullptr));
    }
    Put(CarPart::kHoodLockKey, 1, 0, int32_t(1));
    const Attrib::Instance locked(mCollection, nullptr);
    // The lock needs the hood slot, preset type 3 and a non-zero attribute together. The next two
    // calls change first the type, then the slot, and the part is keepable again.
    EXPECT_FALSE(part.IsKeepable(CarSlot::kHood, 3, &locked));
    EXPECT_TRUE(part.IsKeepable(CarSlot::kHood, 2, &locked));
    EXPECT_TRUE(part.IsKeepable(CarSlot::kSpoiler, 3, &locked));
    EXPECT_TRUE(part.IsKeepable(CarSlot::kWheelRear, 0, nullptr));
    EXPECT_FALSE(part.IsKeepable(8, 0, nullptr)) << "BODY is not a keepable slot";
    data.parts[0x50].kind = 3;
    EXPECT_FALSE(part.IsKeepable(CarSlot::kSpoiler, 0, nullptr));
    part.valid = 0;
    // Kind goes back to 2 so that the cleared valid is the only reason left for the refusal.
    data.parts[0x50].kind = 2;
    EXPECT_FALSE(part.IsKeepable(CarSlot::kSpoiler, 0, nullptr));
}

TEST(CarShared, ARideInfoPtrOwnsOneDefaultRide)
{
    RideInfoPtr p;
    ASSERT_NE(p.Get(), nullptr);
    EXPECT_EQ(p.Get()->GetCarTypeKey(), 0xFFFFFFFFu);
}

} // namespace
