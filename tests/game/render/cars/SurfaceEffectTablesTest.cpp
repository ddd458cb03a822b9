// What the tyre effects read of a ground surface record: its four effect tables of 36-byte rows,
// whether it leaves skid marks, its skid texture index and its slip thresholds.
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/engine/sim/SurfaceData.h"
#include "game/render/cars/SurfaceEffects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

uint32_t SfxKey(const char* name) { return Attrib::StringToKey(name); }

// Builds a database with one class and one surface record that has no parent and starts without
// attributes. A test adds what it needs through Rows and Scalar, then calls
// SurfaceEffectTables::Read on mSurface.
class SurfaceEffectTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mPrevious = Attrib::SetAllocator(Attrib::AllocatorHooks{&Allocate, &Free, nullptr});
        static const Attrib::TypeSetup types[] = {{"SfxRow", 36}, {"SfxWord", 4}, {"SfxByte", 1}};
        mDatabase = Attrib::Database::Create(16, types, 3);
        ASSERT_NE(mDatabase, nullptr);
        const uint32_t row = SfxKey("SfxRow"), word = SfxKey("SfxWord"), byte = SfxKey("SfxByte");
        constexpr uint8_t kArray = Attrib::Definition::kArray;
        // No smoke table is defined and only two of the slip thresholds are, so the reader also
        // meets attributes the class does not have.
        mDefinitions = {{SfxKey("slip_effects"), row, 0, 36, 0, kArray, 0},
                        {SurfaceEffectTables::kSlideTableKey, row, 0, 36, 0, kArray, 0},
                        {SurfaceEffectTables::kSpeedTableKey, word, 0, 4, 0, kArray, 0}, // rows of the wrong size
                        {SurfaceEffectTables::kSkidMarksKey, byte, 0, 1, 0, 0, 0},
                        {SfxKey("skid_texture"), word, 0, 4, 0, 0, 0},
                        {SfxKey("slip_lateral_low"), word, 0, 4, 0, 0, 0},
                        {SfxKey("slip_braking_high"), word, 0, 4, 0, 0, 0}};
        // The class setup gets a raw pointer into mDefinitions, so the vector is sorted first and
        // must stay unchanged afterwards.
        std::sort(mDefinitions.begin(), mDefinitions.end(), [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
        Attrib::ClassSetup s;
        s.key = SurfaceData::kClassKey;
        s.collectionSlots = 16;
        s.definitions = mDefinitions.data();
        s.numDefinitions = uint16_t(mDefinitions.size());
        s.layoutSize = 8;
        s.defaultSlots = uint16_t(mDefinitions.size() + 1);
        mClass = Attrib::Class::Create(s);
        ASSERT_NE(mClass, nullptr);
        ASSERT_TRUE(mDatabase->AddClass(mClass));
        mSurface = Attrib::Collection::CreateDynamic(mDatabase->GetClass(SurfaceData::kClassKey), nullptr,
                                                     SfxKey("sfx_gravel"), 12);
        ASSERT_NE(mSurface, nullptr);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp stops at a fatal assertion, so mSurface and
        // mClass may still be null.
        if (mSurface != nullptr)
            mSurface->Release();
        mDatabase->CollectGarbage();
        if (mClass != nullptr)
            mClass->Release();
        mDatabase->MarkExportUnbound();
        mDatabase->CollectGarbage();
        // Restored last, because blocks taken through Allocate have to go back through Free, and
        // the collection just above may still release some.
        Attrib::SetAllocator(mPrevious);
    }
    void Rows(uint32_t key, const std::vector<std::vector<uint32_t>>& rows)
    {
        ASSERT_TRUE(mSurface->Add(key, uint32_t(rows.size())));
        const Attrib::Instance in(mSurface, nullptr);
        const Attrib::Attribute a = in.Get(key);
        for (size_t i = 0; i < rows.size(); ++i) {
            // A row is nine words, 36 bytes. Shorter rows are filled up with zeros and longer ones
            // are cut, so a test may leave off trailing words.
            uint32_t words[9] = {};
            std::memcpy(words, rows[i].data(), std::min<size_t>(rows[i].size(), 9) * 4);
            std::memcpy(a.GetElementPointer(uint32_t(i)), words, sizeof words);
        }
    }
    // T must have the size declared for the key, one byte for kSkidMarksKey and four for the other
    // scalars, since sizeof v bytes are copied into the element. The calls name T outright because
    // a plain 1 would deduce int and write four bytes.
    template <typename T>
    void Scalar(uint32_t key, T v)
    {
        ASSERT_TRUE(mSurface->Add(key, 1));
        const Attrib::Instance in(mSurface, nullptr);
        std::memcpy(in.Get(key).GetElementPointer(0), &v, sizeof v);
    }
    // Rows are written as words, so a float goes in by its bit pattern: 0.25f becomes 0x3E800000.
    static uint32_t Bits(float f)
    {
        uint32_t u = 0;
        std::memcpy(&u, &f, 4);
        return u;
    }

    Attrib::Collection* mSurface = nullptr;

private:
    static void* Allocate(void*, size_t size, const char*) { return std::calloc(1, size); }
    static void Free(void*, void* block, size_t) { std::free(block); }
    Attrib::AllocatorHooks mPrevious;
    Attrib::Database* mDatabase = nullptr;
    std::vector<Attrib::Definition> mDefinitions;
    Attrib::Class* mClass = nullptr;
};

TEST_F(SurfaceEffectTablesTest, TheRecordGivesItsRowsMarksAndThresholds)
{
    const uint32_t emitter = 0xE0E0;
    // mode; watched {class, collection, -}; unwatched {class, collection, -}; ramp low, high.
    Rows(SfxKey("slip_effects"), {{0, 1, emitter, 0, 0, 0, 0, Bits(0.25f), Bits(3.0f)},
                                  {1, 1, emitter + 1, 0, 1, emitter + 2, 0, Bits(0.0f), Bits(1.0f)}});
    Rows(SurfaceEffectTables::kSlideTableKey, {{4, 1, 0x51, 0, 0, 0, 0, 0, Bits(2.0f)}});
    // Two elements exist, but each has only the 4 bytes of its declared type; taking one for a
    // 36-byte row would read 32 bytes too many.
    ASSERT_TRUE(mSurface->Add(SurfaceEffectTables::kSpeedTableKey, 2));
    Scalar<uint8_t>(SurfaceEffectTables::kSkidMarksKey, 1);
    Scalar<int32_t>(SfxKey("skid_texture"), 4);
    Scalar<float>(SfxKey("slip_lateral_low"), 0.3f);
    Scalar<float>(SfxKey("slip_braking_high"), 7.5f);

    const SurfaceEffectTables t = SurfaceEffectTables::Read(mSurface);
    ASSERT_EQ(t.table[SurfaceEffects::kSlip].size(), 2u);
    // Counting from 0, word 0 of a row comes back as mode, word 2 as watchedKey, word 5 as
    // unwatchedKey, and words 7 and 8 as the ramp.
    EXPECT_EQ(t.table[SurfaceEffects::kSlip][0].mode, 0);
    EXPECT_EQ(t.table[SurfaceEffects::kSlip][0].watchedKey, emitter);
    EXPECT_EQ(t.table[SurfaceEffects::kSlip][0].unwatchedKey, 0u);
    EXPECT_FLOAT_EQ(t.table[SurfaceEffects::kSlip][0].rampLow, 0.25f);
    EXPECT_FLOAT_EQ(t.table[SurfaceEffects::kSlip][0].rampHigh, 3.0f);
    EXPECT_EQ(t.table[SurfaceEffects::kSlip][1].unwatchedKey, emitter + 2);
    ASSERT_EQ(t.table[SurfaceEffects::kSlide].size(), 1u);
    EXPECT_EQ(t.table[SurfaceEffects::kSlide][0].mode, 4);
    EXPECT_TRUE(t.table[SurfaceEffects::kSpeed].empty()) << "elements that are not 36-byte rows are not read";
    EXPECT_TRUE(t.table[SurfaceEffects::kSmoke].empty());
    EXPECT_TRUE(t.skidMarks);
    EXPECT_EQ(t.skidTexture, 4);
    EXPECT_FLOAT_EQ(t.thresholds.lateralLow, 0.3f);
    EXPECT_FLOAT_EQ(t.thresholds.brakingHigh, 7.5f);
    // The class defines no attribute for this threshold, so it stays at 0.
    EXPECT_FLOAT_EQ(t.thresholds.forwardLow, 0.0f);
}

TEST_F(SurfaceEffectTablesTest, ARecordWithoutTheAttributesLeavesNoMarksAndNoRows)
{
    const SurfaceEffectTables t = SurfaceEffectTables::Read(mSurface);
    for (const auto& table : t.table)
        EXPECT_TRUE(table.empty());
    EXPECT_FALSE(t.skidMarks);
    // -1 tells a missing texture index from index 0.
    EXPECT_EQ(t.skidTexture, -1);
    // No record at all gives the same skid defaults as an empty one.
    const SurfaceEffectTables none = SurfaceEffectTables::Read(nullptr);
    EXPECT_FALSE(none.skidMarks);
    EXPECT_EQ(none.skidTexture, -1);
}

} // namespace
