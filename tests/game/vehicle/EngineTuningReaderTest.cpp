// The engine's tuning reader keeps the node each key landed on between ticks; it must read what a
// fresh look-up of every key reads after each kind of change a record can go through while a car
// drives: a value written in place, a key added to the car's own collection over its parent's, an
// array grown and shrunk, a key removed again, the parent swapped, the record rebound to another
// collection, and a layout value.
#include "game/vehicle/EngineTuning.h"

#include "game/core/attrib/Instance.h"
#include "tests/game/core/attrib/AttribTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

namespace {

using attribtest::Key;

// The car inherits from base, and other stands by as a replacement parent. The car starts with no
// attributes of its own, so later steps can cover, uncover or replace what it inherits.
class EngineTuningReaderTest : public attribtest::AttribFixture {
protected:
    void SetUp() override
    {
        AttribFixture::SetUp();
        static const Attrib::TypeSetup types[] = {{"int32_t", 4}, {"float", 4}};
        ASSERT_NE(Attrib::Database::Create(4, types, uint32_t(std::size(types))), nullptr);
        using attribtest::Def;
        constexpr uint8_t kArray = Attrib::Definition::kArray;
        // Only idle_rpm lives in the layout, so the test reaches it by casting the layout pointer
        // to a float. No collection is given max_rpm, so that key is absent in every step.
        mClass = MakeClass("car_tuning",
                           attribtest::Sorted({Def("red_line", "float", 0, 4, 0), Def("max_rpm", "float", 0, 4, 0),
                                               Def("final_drive", "float", 0, 4, 0),
                                               Def("idle_rpm", "float", 0, 4, Attrib::Definition::kInLayout),
                                               Def("gear_ratio", "float", 0, 4, kArray),
                                               Def("torque", "float", 0, 4, kArray)}),
                           4);
        mBase = Attrib::Collection::CreateDynamic(mClass, nullptr, Key("base"), 8);
        mOther = Attrib::Collection::CreateDynamic(mClass, nullptr, Key("other"), 8);
        ASSERT_NE(mBase, nullptr);
        ASSERT_NE(mOther, nullptr);
        *static_cast<float*>(mBase->GetLayout()) = 0;
        *static_cast<float*>(mOther->GetLayout()) = 0;
        PutFloats(mBase, "red_line", {7000});
        PutFloats(mBase, "final_drive", {3.6f});
        PutFloats(mBase, "gear_ratio", {-3.2f, 0, 3.3f, 2.1f, 1.5f});
        // Torque is a flat list of rpm and torque pairs: index 2 is 4000 rpm and index 3 the 360
        // there.
        PutFloats(mBase, "torque", {1000, 250, 4000, 360, 7000, 280});
        // This collection gets no final_drive, so swapping the parent to it makes that value
        // disappear.
        PutFloats(mOther, "red_line", {8000});
        PutFloats(mOther, "gear_ratio", {-3, 0, 2.9f});
        PutFloats(mOther, "torque", {1000, 200, 8000, 300});
        mCar = Attrib::Collection::CreateDynamic(mClass, mBase, Key("car"), 2);
        ASSERT_NE(mCar, nullptr);
    }
    void TearDown() override
    {
        // The car goes first because one of the others is its parent. The null check covers a
        // SetUp stopped by a failed assertion, after which gtest still runs TearDown.
        for (Attrib::Collection* c : {mCar, mOther, mBase})
            if (c != nullptr)
                c->Release();
        DropEverything();
        AttribFixture::TearDown();
    }
    // Adds the key to this collection itself, then fills the elements through a look-up on it. A
    // failed Add ends only this helper, not its caller.
    static void PutFloats(Attrib::Collection* c, const char* name, const std::vector<float>& values)
    {
        ASSERT_TRUE(c->Add(Key(name), uint32_t(values.size())));
        const Attrib::Instance inst(c, nullptr);
        const Attrib::Attribute a = inst.Get(Key(name));
        for (uint32_t i = 0; i < values.size(); ++i)
            std::memcpy(a.GetElementPointer(i), &values[i], 4);
    }
    static float* Value(Attrib::Collection* c, const char* name, uint32_t index = 0)
    {
        return static_cast<float*>(c->GetAttributePointer(Key(name), index));
    }

    Attrib::Class* mClass = nullptr;
    Attrib::Collection *mBase = nullptr, *mOther = nullptr, *mCar = nullptr;
};

TEST_F(EngineTuningReaderTest, ReadsWhatAFreshLookUpReadsAfterEveryChange)
{
    Attrib::Instance record(mCar, nullptr);
    // One reader serves every step, so each change meets the nodes found before it; a new reader
    // per step would have nothing outdated to hold.
    EngineTuningReader reader;
    // Targets kept from tick to tick, as the engine keeps its own.
    EngineTuning kept, keptPlain;
    struct Step {
        const char* what;
        std::function<void()> change;
        float redLine, gear2, idle; // what the record then holds
        int gears;
        float torqueAt4000 = -1.0f; // checked when not negative
    };
    // A torque curve longer than a tuning curve keeps: its first 16 points are read.
    std::vector<float> longTorque;
    // Point i lies at 1000 + 250 * i rpm with its torque at index 2 * i + 1. Point 12 is therefore
    // at 4000 rpm, with its 410 at index 25, while index 35 belongs to point 17, beyond the 16
    // kept.
    for (int i = 0; i < 20; ++i)
        longTorque.insert(longTorque.end(), {1000.0f + 250.0f * float(i), i == 12 ? 410.0f : 300.0f});
    // The steps build on one another, so their order matters: removing the car's torque uncovers
    // the 380 written into base earlier, and removing its red_line uncovers 7200. Idle stays 950
    // through the parent swap because that layout is the car's own.
    const std::vector<Step> steps = {
        {"first read", [] {}, 7000, 3.3f, 0, 5},
        {"a parent value written in place", [&] { *Value(mBase, "red_line") = 7200; }, 7200, 3.3f, 0, 5},
        {"a torque point written in place", [&] { *Value(mBase, "torque", 3) = 380; }, 7200, 3.3f, 0, 5, 380},
        {"the car's own torque, longer than a curve keeps", [&] { PutFloats(mCar, "torque", longTorque); }, 7200,
         3.3f, 0, 5, 410},
        {"a point of it written in place", [&] { *Value(mCar, "torque", 25) = 420; }, 7200, 3.3f, 0, 5, 420},
        {"a point past those kept written in place", [&] { *Value(mCar, "torque", 35) = 500; }, 7200, 3.3f, 0, 5,
         420},
        {"the car's torque removed", [&] { ASSERT_TRUE(mCar->RemoveAttribute(Key("torque"))); }, 7200, 3.3f, 0, 5,
         380},
        {"the car's own value over its parent's", [&] { PutFloats(mCar, "red_line", {6500}); }, 6500, 3.3f, 0, 5},
        {"the car's own array", [&] { PutFloats(mCar, "gear_ratio", {-3, 0, 3.1f}); }, 6500, 3.1f, 0, 3},
        {"the array grown",
         [&] {
             const Attrib::Instance inst(mCar, nullptr);
             ASSERT_TRUE(inst.Get(Key("gear_ratio")).SetLength(9));
             *Value(mCar, "gear_ratio", 8) = 0.7f;
         },
         6500, 3.1f, 0, 9},
        {"the array shrunk",
         [&] {
             const Attrib::Instance inst(mCar, nullptr);
             // Index 2 is now past the end and must read 0, not the 3.1 it held before.
             ASSERT_TRUE(inst.Get(Key("gear_ratio")).SetLength(2));
         },
         6500, 0, 0, 2},
        {"a layout value", [&] { *static_cast<float*>(mCar->GetLayout()) = 950; }, 6500, 0, 950, 2},
        {"the car's value removed", [&] { ASSERT_TRUE(mCar->RemoveAttribute(Key("red_line"))); }, 7200, 0, 950, 2},
        {"the parent swapped", [&] { mCar->SetParent(mOther); }, 8000, 0, 950, 2},
        {"the array removed", [&] { ASSERT_TRUE(mCar->RemoveAttribute(Key("gear_ratio"))); }, 8000, 2.9f, 950, 3},
        {"the record rebound", [&] { record.SetCollection(mBase); }, 7200, 3.3f, 0, 5},
        {"unbound", [&] { record.SetCollection(nullptr); }, 0, 0, 0, 0},
    };
    for (const Step& step : steps) {
        step.change();
        EngineTuning plain, read;
        ReadEngineTuning(record, &plain);
        reader.Read(record, &read);
        // Nothing changes between these two reads, yet kept still holds the previous step's
        // figures, so the reader must fill it even when its nodes are current.
        reader.Read(record, &kept);
        ReadEngineTuning(record, &keptPlain);
        EXPECT_EQ(std::memcmp(&read, &plain, sizeof plain), 0) << step.what;
        // Each kept target is compared with its own counterpart, so anything left over from
        // earlier steps has to match too.
        EXPECT_EQ(std::memcmp(&kept, &keptPlain, sizeof plain), 0) << step.what;
        EXPECT_EQ(read.redLine, step.redLine) << step.what;
        EXPECT_EQ(read.gearRatio[2], step.gear2) << step.what;
        EXPECT_EQ(read.gearRatio.count, step.gears) << step.what;
        EXPECT_EQ(read.idleRpm, step.idle) << step.what;
        if (step.torqueAt4000 >= 0.0f) {
            EXPECT_FLOAT_EQ(read.torque.GetValue(4000), step.torqueAt4000) << step.what;
            EXPECT_FLOAT_EQ(kept.torque.GetValue(4000), step.torqueAt4000) << step.what;
        }
        // A red line of 8000 means the parent is other, and 0 means nothing is bound; neither
        // supplies a final drive.
        EXPECT_EQ(read.finalDrive, step.redLine == 8000 || step.redLine == 0 ? 0.0f : 3.6f) << step.what;
    }
}

} // namespace
