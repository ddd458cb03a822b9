// The lighting environment: defaults, the sun copy with its scaled copies, and the blend of the
// five sky-light sets by sun height, blend value and the global override.
#include "game/render/device/materials/eLightingEnvironment.h"
#include "game/render/device/materials/eMaterialServices.h"

#include "MaterialTestSupport.h"

#include <gtest/gtest.h>

using namespace materialtest;

namespace {

class LightingScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<TypedAttributeDatabase::Field> fields;
        for (uint16_t i = 0; i < 6; ++i)
            for (uint16_t k = 0; k < 3; ++k)
                fields.push_back({0x5000u + i * 4u + k, uint16_t(eSkyLightLayout::kColour[i] + 4 * k),
                                  TypedAttributeDatabase::kFloat});
        for (uint16_t i = 0; i < 7; ++i)
            fields.push_back({0x6000u + i, eSkyLightLayout::kValue[i], TypedAttributeDatabase::kFloat});
        db.AddClass(kSkyLightClassKey, fields, kSkyLightLayoutSize);
        const uint32_t keys[5] = {kSkyLightHighSunFirst, kSkyLightLowSunFirst, kSkyLightHighSunSecond,
                                  kSkyLightLowSunSecond, kSkyLightNight};
        for (int i = 0; i < 5; ++i)
            sets[i] = db.AddCollection(kSkyLightClassKey, keys[i]);
        eGetLightingGlobals() = eLightingGlobals{};
    }
    void TearDown() override
    {
        eGetLightingGlobals() = eLightingGlobals{};
        eSetSunInfo(eSunInfo{});
    }
    // Colour 0's red and value 1 of set i.
    void Fill(int i, float red, float value1)
    {
        TypedAttributeDatabase::Set(sets[i], eSkyLightLayout::kColour[0], red);
        TypedAttributeDatabase::Set(sets[i], eSkyLightLayout::kValue[1], value1);
    }
    void SunHeight(float z)
    {
        eSunInfo sun;
        sun.direction = {0.0f, 0.0f, z, 0.0f};
        sun.position = {10.0f, 20.0f, 30.0f, 0.0f};
        eSetSunInfo(sun);
    }

    TypedAttributeDatabase db;
    Attrib::Collection* sets[5] = {};
};

TEST_F(LightingScene, ConstructionWritesTheDefaultsAndCopiesTheSun)
{
    SunHeight(0.6f);
    eGetLightingGlobals().sunScale = 2.0f;
    eLightingEnvironment env;
    EXPECT_EQ(env.header0, 1);
    EXPECT_EQ(env.header1, -1);
    EXPECT_EQ(env.header4, 1.33f);
    EXPECT_EQ(env.scaledSunPosition.y, 40.0f);
    EXPECT_EQ(env.scaledSunPosition.w, 1.0f);
    EXPECT_EQ(env.sunPosition.y, 20.0f);
    EXPECT_FLOAT_EQ(env.blendValue, 0.1f);
    // The blend of empty sets leaves zeros but keeps the colours' fourth components.
    EXPECT_EQ(env.current.colour0.x, 0.0f);
    EXPECT_EQ(env.current.colour0.w, 1.0f);
    EXPECT_EQ(env.current.colour1.w, 0.3f);
    const eLightingSet d = eLightingEnvironment::Defaults();
    EXPECT_EQ(d.colour0.x, 0.61f);
    EXPECT_EQ(d.value4, 8);
    EXPECT_EQ(d.value5, -0.16f);
}

TEST_F(LightingScene, TheSunHeightChoosesBetweenHighLowAndNight)
{
    Fill(0, 1.0f, 10.0f); // high sun, first
    Fill(2, 0.0f, 20.0f); // high sun, second
    Fill(1, 0.5f, 30.0f); // low sun, first
    Fill(3, 0.5f, 30.0f); // low sun, second
    Fill(4, 0.0f, 0.0f);  // night
    struct Case {
        float height, blend, red, value1, blendAfter;
    };
    const Case cases[] = {
        {0.6f, 0.25f, 0.75f, 12.5f, 0.25f},             // high sun only
        {0.375f, 0.25f, 0.625f, 21.25f, 0.25f},         // halfway between high and low
        {0.1f, 0.25f, 0.5f, 30.0f, 0.25f},              // low sun only
        {-0.1f, 0.25f, 0.3f, 18.0f, 0.0f},              // 60 % low sun, 40 % night
        {-0.5f, 0.25f, 0.0f, 0.0f, 0.0f},               // night
    };
    for (const Case& c : cases) {
        SunHeight(c.height);
        eLightingEnvironment env;
        env.Blend(c.blend);
        EXPECT_FLOAT_EQ(env.current.colour0.x, c.red) << c.height;
        EXPECT_FLOAT_EQ(env.current.value1, c.value1) << c.height;
        EXPECT_FLOAT_EQ(env.blendValue, c.blendAfter) << c.height;
        EXPECT_EQ(env.current.colour1.w, 0.3f);
    }
    EXPECT_FLOAT_EQ(eGetLightingGlobals().glowValue, 0.1f) << "set by the night blend";
}

TEST_F(LightingScene, ANonNegativeOverrideReplacesTheBlendValue)
{
    Fill(0, 1.0f, 0.0f);
    Fill(2, 0.0f, 0.0f);
    SunHeight(0.9f);
    eLightingEnvironment env;
    eGetLightingGlobals().blendOverride = 1.0f;
    env.Blend(0.0f);
    EXPECT_EQ(env.blendValue, 1.0f);
    EXPECT_EQ(env.current.colour0.x, 0.0f);
    eGetLightingGlobals().blendOverride = -1.0f;
    env.Blend(0.0f);
    EXPECT_EQ(env.current.colour0.x, 1.0f);
}

TEST(LightingEnvironmentGlobal, CreatedOnceAndReadByTheMaterials)
{
    EXPECT_EQ(eGetLightingEnvironment(), nullptr);
    eLightingEnvironment* env = CreateLightingEnvironment();
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(CreateLightingEnvironment(), env);
    EXPECT_EQ(eGetLightingEnvironment(), env);
    // Without an attribute database every set reads as zeros.
    EXPECT_EQ(env->current.colour2.x, 0.0f);
    // The materials' local light vector now follows the sun direction.
    env->sunDirection = {0.0f, 3.0f, 4.0f, 0.0f};
    bVector4 eye, light;
    eLocalVectors(nullptr, {0, 0, 0}, &env->sunDirection, &eye, &light);
    EXPECT_FLOAT_EQ(light.y, 0.6f);
    EXPECT_FLOAT_EQ(light.z, 0.8f);
    eDestroyLightingEnvironment();
    EXPECT_EQ(eGetLightingEnvironment(), nullptr);
}

} // namespace
