// A gameplay record's typed reads take only what a value holds: a value shorter than the type read
// reads as absent (0, false, "" or the origin), and values that hold the type read as before.
#include "game/gameplay/public/GameplayRecord.h"

#include "game/core/UCrc32.h"
#include "game/gameplay/race/GRaceAttributes.h"
#include "tests/game/gameplay/GMapTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace recordreadtest {

using gmtest::GameplayRecord;
using gptest::RecordKey;

class GameplayRecordRead : public gmtest::GmRecordsFixture {
protected:
    void SetUp() override
    {
        gmtest::GmRecordsFixture::SetUp();
        GameplayRecord r;
        r.name = "gm/reads/odd";
        r.kind = 5;
        // One-byte values: a byte list whose elements are single bytes, read by every accessor.
        r.bytes.push_back({"Narrow", {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}});
        // Four-byte values.
        r.ints.push_back({"Count", 0x01020304});
        r.floats.push_back({"Speed", 2.5f});
        r.texts.push_back({"Label", "harbour"});
        ASSERT_TRUE(LoadRecords({r}));
        mRecord.Rebind(RecordKey("gm/reads/odd"));
        ASSERT_NE(mRecord.GetCollection(), nullptr);
    }

    Attrib::Gen::gameplay mRecord;
};

uint32_t Key(const char* name) { return UCrc32::HashString(name); }

TEST_F(GameplayRecordRead, AValueShorterThanTheTypeReadReadsAsAbsent)
{
    // Each accessor wider than a byte, on the first and on the last one-byte element: the old
    // reads took the bytes after the element (0x44332211 for an int at element 0) and, for a
    // text, followed them as a pointer.
    for (uint32_t index : {0u, 7u}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(mRecord.GetInt(Key("Narrow"), index), 0);
        EXPECT_EQ(mRecord.GetU32(Key("Narrow"), index), 0u);
        EXPECT_EQ(mRecord.GetFloat(Key("Narrow"), index), 0.0f);
        EXPECT_EQ(mRecord.Read<uint16_t>(Key("Narrow"), index), 0u);
        EXPECT_EQ(mRecord.Read<int16_t>(Key("Narrow"), index), 0);
        EXPECT_STREQ(mRecord.GetText(Key("Narrow"), index), "");
        float xyz[3] = {9, 9, 9};
        EXPECT_FALSE(mRecord.GetVector3(Key("Narrow"), xyz, index));
        EXPECT_EQ(xyz[0], 0.0f);
        EXPECT_EQ(xyz[1], 0.0f);
        EXPECT_EQ(xyz[2], 0.0f);
    }
    // A four-byte value is too short for a text pointer or three floats.
    EXPECT_STREQ(mRecord.GetText(Key("Count")), "");
    float xyz[3] = {9, 9, 9};
    EXPECT_FALSE(mRecord.GetVector3(Key("Speed"), xyz));
    EXPECT_EQ(xyz[2], 0.0f);
    // Nor is a read of 8 bytes from a four-byte value taken.
    EXPECT_EQ(mRecord.Read<uint64_t>(Key("Speed")), 0u);
    // A race's reference to another record, read from a one-byte element, names nothing.
    EXPECT_EQ(GRaceRead::CollectionRef(mRecord, Key("Narrow"), 0), 0u);
    EXPECT_EQ(GRaceRead::CollectionRef(mRecord, Key("Narrow"), 7), 0u);
}

TEST_F(GameplayRecordRead, ValuesThatHoldTheTypeReadAsTheyAre)
{
    // One-byte reads of one-byte elements, and reads of a type no wider than the value.
    EXPECT_EQ(mRecord.GetU8(Key("Narrow"), 0), 0x11);
    EXPECT_EQ(mRecord.GetU8(Key("Narrow"), 7), 0x88);
    EXPECT_TRUE(mRecord.GetBool(Key("Narrow"), 3));
    EXPECT_EQ(mRecord.GetU8(Key("Narrow"), 8), 0); // past the count
    EXPECT_EQ(mRecord.GetInt(Key("Count")), 0x01020304);
    EXPECT_EQ(mRecord.GetU32(Key("Count")), 0x01020304u);
    EXPECT_EQ(mRecord.Read<uint16_t>(Key("Count")), 0x0304u);
    EXPECT_EQ(mRecord.GetU8(Key("Count")), 0x04);
    EXPECT_EQ(mRecord.GetFloat(Key("Speed")), 2.5f);
    uint32_t bits = 0;
    const float speed = 2.5f;
    std::memcpy(&bits, &speed, sizeof bits);
    EXPECT_EQ(mRecord.GetU32(Key("Speed")), bits);
    EXPECT_STREQ(mRecord.GetText(Key("Label")), "harbour");
    EXPECT_STREQ(mRecord.GetRecordName(), "gm/reads/odd");
    EXPECT_EQ(mRecord.GetU8(GameplayKeys::kRuntimeKind), 5);
    EXPECT_EQ(GRaceRead::CollectionRef(mRecord, Key("Count")), 0x01020304u);
    EXPECT_EQ(mRecord.GetInt(Key("Missing")), 0);
    EXPECT_STREQ(mRecord.GetText(Key("Missing")), "");
}

TEST_F(GameplayRecordRead, AFloatOfARecordOfAnyClassReadsOnlyFromAValueThatHoldsOne)
{
    // The constants, costs and bonus tunings of other classes are read through an instance or
    // a collection: a one-byte element reads as absent (the old reads took 0x44332211's float
    // at element 0 and the bytes past the list at element 7), a float as it is.
    using Attrib::Gen::gameplay;
    const Attrib::Instance& instance = mRecord;
    const Attrib::Collection* collection = mRecord.GetCollection();
    for (uint32_t index : {0u, 7u}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(gameplay::FloatOf(instance, Key("Narrow"), index), 0.0f);
        EXPECT_EQ(gameplay::FloatOf(collection, Key("Narrow"), index), 0.0f);
        EXPECT_EQ(gameplay::ElementOfSize(collection, Key("Narrow"), index, sizeof(float)), nullptr);
        EXPECT_EQ(gameplay::ElementOfSize(instance, Key("Narrow"), index, sizeof(float)), nullptr);
    }
    const auto* last = static_cast<const uint8_t*>(gameplay::ElementOfSize(collection, Key("Narrow"), 7, 1));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(*last, 0x88);
    EXPECT_EQ(gameplay::ElementOfSize(collection, Key("Narrow"), 8, 1), nullptr); // past the count
    EXPECT_EQ(gameplay::FloatOf(instance, Key("Speed")), 2.5f);
    EXPECT_EQ(gameplay::FloatOf(collection, Key("Speed")), 2.5f);
    EXPECT_EQ(gameplay::FloatOf(instance, Key("Missing")), 0.0f);
    EXPECT_EQ(gameplay::FloatOf(collection, Key("Missing")), 0.0f);
    const Attrib::Collection* none = nullptr;
    EXPECT_EQ(gameplay::FloatOf(none, Key("Speed")), 0.0f);
    EXPECT_EQ(gameplay::FloatOf(Attrib::Instance(), Key("Speed")), 0.0f);
}

TEST_F(GameplayRecordRead, AFlagOrAKeyOfARecordOfAnyClassReadsOnlyFromAValueThatHoldsIt)
{
    // A car's flag byte, a preset's model key (four bytes) and its car reference's collection key
    // (the second of its words) are read through the collection: a value shorter than the bytes
    // read names nothing, one that holds them reads as it is.
    using Attrib::Gen::gameplay;
    const Attrib::Collection* collection = mRecord.GetCollection();
    EXPECT_EQ(gameplay::ElementOfSize(collection, Key("Narrow"), 0, sizeof(uint32_t)), nullptr);
    EXPECT_EQ(gameplay::ElementOfSize(collection, Key("Count"), 0, 2 * sizeof(uint32_t)), nullptr);
    EXPECT_EQ(gameplay::ElementOfSize(collection, Key("Count"), 0, 12), nullptr);
    const void* key = gameplay::ElementOfSize(collection, Key("Count"), 0, sizeof(uint32_t));
    ASSERT_NE(key, nullptr);
    uint32_t value = 0;
    std::memcpy(&value, key, sizeof value);
    EXPECT_EQ(value, 0x01020304u);
    const auto* flag = static_cast<const uint8_t*>(gameplay::ElementOfSize(collection, Key("Count"), 0, 1));
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(*flag, 0x04);
    EXPECT_EQ(gameplay::ElementOfSize(collection, Key("Missing"), 0, 1), nullptr);
}

TEST_F(GameplayRecordRead, ATextOfARecordOfAnyClassReadsOnlyFromAValueThatHoldsItsPointer)
{
    // A front-end record's manufacturer and model texts are read through an instance of its class:
    // a four-byte value holds no text pointer (the old read followed it and the four bytes after
    // it), a text reads as it is.
    using Attrib::Gen::gameplay;
    const Attrib::Instance& instance = mRecord;
    EXPECT_EQ(gameplay::ElementOfSize(instance, Key("Count"), 0, sizeof(const char*)), nullptr);
    EXPECT_EQ(gameplay::ElementOfSize(instance, Key("Narrow"), 7, sizeof(const char*)), nullptr);
    const void* slot = gameplay::ElementOfSize(instance, Key("Label"), 0, sizeof(const char*));
    ASSERT_NE(slot, nullptr);
    const char* text = nullptr;
    std::memcpy(&text, slot, sizeof text);
    EXPECT_STREQ(text, "harbour");
}

} // namespace recordreadtest
