#include "../AudioTestSupport.h"

#include "formats/soundevents/DreskBlockWriter.h"
#include "formats/ulmt/ModuleImageWriter.h"
#include "packages/audiocore/modules/Ulmt.h"
#include "packages/audiocore/modules/UlmtServices.h"
#include "packages/dresk/Dresk.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <set>

namespace audiotest {
namespace {

using nrtools::DreskNameHash;

constexpr uint32_t kServicesCode = 0x31565253; // 'SRV1'
constexpr uint32_t kServicesSize = 0x400, kServicesControl = 0x18, kBlock = 0x100, kServicesEventSlot = 0x300,
                   kMsgBlock = 0x340, kParamBlock = 0x380,
                   kServicesTable = 0x3C0; // offset inside the template

void ServicesNoTick(Ulmt::ModuleInstance*) {}

void* PlaceServicesInPlace(void* source, uint32_t, uint32_t)
{
    return source;
}

class UlmtServicesTest : public AudioCoreTest {
protected:
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        Dresk::ShutdownForTest();
        Dresk::SetAllocator(&allocator);
        Dresk::Init();
        Ulmt::RegisterModuleCode(kServicesCode, &ServicesNoTick);
        Ulmt::SeedRandom(12345);
        data = nrtools::WriteDreskBlock({0, {"horn"}, {"car", "child"}, {{"volume", 0}}});
        ASSERT_EQ(Dresk::RegisterData(data.data(), data.size()), 0);
        ASSERT_EQ(Dresk::BindEvent(&car, {"car", 0, DreskNameHash("car")}), 0);
        ASSERT_EQ(Dresk::BindEvent(&child, {"child", 0, DreskNameHash("child")}), 0);
        ASSERT_EQ(Dresk::BindMessage(&horn, {"horn", 0, DreskNameHash("horn")}), 0);
        ASSERT_EQ(Dresk::BindModuleParameter(&volume, {"volume", 0, DreskNameHash("volume")}), 0);
        nrtools::ModuleObjectSpec o;
        o.codeId = kServicesCode;
        o.event = "car";
        o.instanceLimit = 1;
        o.controlOffset = kServicesControl;
        o.eventSlots = {kServicesEventSlot};
        o.instanceTemplate.assign(kServicesSize, 0);
        o.instanceTemplate[kServicesEventSlot + 0x0C] = 1; // ranges
        o.instanceTemplate[kServicesEventSlot + 0x0D] = 1;
        o.bindings = {{kServicesEventSlot, 1, "child"}, {kMsgBlock, 2, "horn"}, {kParamBlock, 0, "volume"}};
        image = nrtools::WriteModuleImage({16, {o}, {}}, &layout);
        ASSERT_GT(Ulmt::LoadModule(image.data(), image.size(), nullptr, 0, &PlaceServicesInPlace), 0);
        ASSERT_EQ(Dresk::CreateInstance(&car, nullptr, &game), 0);
        inst = Ulmt::LiveInstanceCount() == 1 ? FirstInstance() : nullptr;
        ASSERT_NE(inst, nullptr);
        system->ProcessFrame(); // sets the tick length (21.33 ms)
    }
    void TearDown() override
    {
        if (inst) {
            inst->SetStopFlag(1);
            Ulmt::DestroyIfStopped(inst);
        }
        Dresk::Instance::Release(game);
        System::DestroyForTest(system);
        system = System::Create(&allocator, 0x40000);
        Ulmt::ResetForTest();
        Dresk::ShutdownForTest();
        AudioCoreTest::TearDown();
    }
    Ulmt::ModuleInstance* FirstInstance()
    {
        for (int32_t id = 1; id < 100000; ++id)
            if (Ulmt::Module* m = Ulmt::FindModule(id))
                return m->objects[0].liveHead;
        return nullptr;
    }
    void Words(uint32_t at, std::initializer_list<int32_t> words)
    {
        for (int32_t w : words) {
            inst->WriteWord(at, static_cast<uint32_t>(w));
            at += 4;
        }
    }
    void Float(uint32_t at, float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        inst->WriteWord(at, u);
    }
    float FloatAt(uint32_t at)
    {
        float f;
        uint32_t u = inst->ReadWord(at);
        std::memcpy(&f, &u, 4);
        return f;
    }
    int32_t Call(uint32_t service, uint32_t at = kBlock)
    {
        return static_cast<int32_t>(Ulmt::CallService(inst, service, at));
    }
    std::vector<uint8_t> data, image;
    nrtools::ModuleImageLayout layout;
    Dresk::Handle car, child, horn, volume;
    Dresk::Instance* game = nullptr;
    Ulmt::ModuleInstance* inst = nullptr;
};

TEST_F(UlmtServicesTest, ArithmeticAndListServices)
{
    struct Case {
        uint32_t service;
        std::vector<int32_t> block; // from kBlock; a leading n sits in the low byte of word 0
        int32_t expected;
    } cases[] = {
        {23, {5, 7}, -2},
        {23, {INT32_MIN, 1}, INT32_MAX},
        {24, {-3, 7}, -21},
        {24, {0x10000, 0x10000}, 0},
        {25, {-7, 2}, -3},
        {25, {7, 0}, 0},
        {25, {INT32_MIN, -1}, INT32_MIN},
        {26, {-7, 2}, -1},
        {26, {7, 0}, 0},
        {33, {-4, 3}, -4},
        {34, {-4, 3}, 3},
        {36, {INT32_MAX, 1}, INT32_MIN},
        {13, {3, 0, 0, 9}, 1},
        {13, {3, 0, 0, 0}, 0},
        {17, {3, 2, 10, 20, 30}, 20},
        {17, {3, 4, 10, 20, 30}, 0},
        {17, {3, 0, 10, 20, 30}, 0},
        {19, {3, 5, -2, 9}, -2},
        {20, {3, 5, -2, 9}, 9},
        {19, {0, 42}, 42},
        {22, {3, 1, 2, INT32_MAX}, INT32_MIN + 2},
        {30, {2, 10, 4, 9}, 10},
        {30, {2, 100, 4, 9}, 13},
        {31, {0, 3, 8}, 0},
        {31, {-10, 3, 8}, -5},
        {32, {20, 3, 8}, 20},
        {32, {30, 3, 8}, 24},
        {3, {77}, 77},
    };
    for (const auto& c : cases) {
        uint32_t at = kBlock;
        for (int32_t w : c.block) {
            inst->WriteWord(at, static_cast<uint32_t>(w));
            at += 4;
        }
        EXPECT_EQ(Call(c.service), c.expected) << "service " << c.service << " first word " << c.block[0];
    }
    EXPECT_EQ(inst->ReadWord(kBlock), 0u); // service 3 took the word
    // Scaled products: single precision, rounded to nearest even.
    Words(kBlock, {2, 0, 3, 5});
    Float(kBlock + 4, 0.5f);
    EXPECT_EQ(Call(21), 8); // 7.5 -> 8
    Words(kBlock, {0, 3, 5});
    Float(kBlock, 0.1f);
    EXPECT_EQ(Call(35), 2); // 1.5000001 -> 2
    Float(kBlock, 1.0f / 6.0f);
    EXPECT_EQ(Call(35), 2); // 2.5 -> 2 (ties to even)
}

TEST_F(UlmtServicesTest, CountsPastTheInstanceMakeTheServiceDoNothing)
{
    // A block near the end of the instance whose count reaches past it.
    const uint32_t at = kServicesSize - 8;
    Words(at, {255, 1});
    for (uint32_t s : {13u, 19u, 20u, 22u, 30u})
        EXPECT_EQ(Call(s, at), 0) << s;
    Words(at, {255 | (1 << 8), 0}); // message block with 255 values
    EXPECT_EQ(Call(5, at), 0);
    EXPECT_EQ(Call(0, kServicesSize), 0); // a block that starts at the end
    EXPECT_EQ(Call(7, 0xFFFFFFF0u), 0);
    EXPECT_EQ(Call(40), 0);
    // A zero range for the random pick and a zero shuffle span leave the result alone.
    Words(kBlock, {5, 0, 99, 1});
    EXPECT_EQ(Call(7), 99);
    // shuffle: trigger word at +0x20, element count 0
    Words(kBlock, {0x20, 0, 0, 17});
    inst->WriteWord(kBlock + 0x20, 1);
    EXPECT_EQ(Call(8), 17);
}

TEST_F(UlmtServicesTest, ShufflePlaysEveryElementOncePerCycleAndNeverRepeatsAcrossCycles)
{
    for (uint32_t count : {2u, 5u}) {
        // trigger word at +0x40 (from the block); elements are bytes.
        inst->WriteWord(kBlock, 0x40 | (1u << 16));
        Words(kBlock + 4, {100, static_cast<int32_t>(count << 16), 0});
        for (uint32_t i = 0; i < count; ++i)
            inst->bytes[kBlock + 0x10 + i] = static_cast<uint8_t>(i);
        inst->WriteWord(kBlock + 0x40, 1);
        int32_t last = -1;
        for (int cycle = 0; cycle < 20; ++cycle) {
            std::set<int32_t> seen;
            for (uint32_t i = 0; i < count; ++i) {
                const int32_t r = Call(8);
                if (i == 0) {
                    EXPECT_NE(r, last) << "count " << count;
                }
                seen.insert(r);
                last = r;
            }
            EXPECT_EQ(seen.size(), count);
            EXPECT_EQ(*seen.begin(), 100);
        }
    }
    inst->WriteWord(kBlock + 0x40, 0);
    EXPECT_EQ(Call(8), static_cast<int32_t>(inst->ReadWord(kBlock + 0x0C)));
}

TEST_F(UlmtServicesTest, WeightedPickBelowOneHundredCanLeaveTheResultUnchanged)
{
    // The weight table lives in the template (resident part); the block holds its image offset.
    const uint32_t table = layout.templateOffsets[0] + kServicesTable;
    image[table + 16] = 10;
    image[table + 17] = 20; // sums to 30
    int unchanged = 0, picks[2] = {};
    for (int i = 0; i < 400; ++i) {
        Words(kBlock, {static_cast<int32_t>(table), 50, 2, -1, 1});
        const int32_t r = Call(9);
        if (r == -1)
            ++unchanged;
        else
            ++picks[r - 50];
    }
    EXPECT_GT(unchanged, 200);
    EXPECT_GT(picks[0], 10);
    EXPECT_GT(picks[1], picks[0]);
    Words(kBlock, {static_cast<int32_t>(layout.residentSize - 10), 50, 200, -1, 1}); // table past R
    EXPECT_EQ(Call(9), -1);
}

TEST_F(UlmtServicesTest, RandomGeneratorFollowsItsCarryChain)
{
    Ulmt::SeedRandom(0);
    // x4 = 0x9E353F7D + 0x6FDF3B64 wraps; the carry reaches x3.
    const uint32_t x5 = 0x6FDF3B64, x4 = 0x9E353F7Du + x5;
    const uint32_t x3 = 0x0702C49Cu + x4 + 1;
    const uint32_t x2 = 0xC624DD2Fu + x3 + (x3 < 0x0702C49Cu ? 1 : 0);
    const uint32_t x1 = 0x883126E9u + x2 + (x2 < 0xC624DD2Fu ? 1 : 0);
    const uint32_t x0 = 0xF22D0E56u + x1 + (x1 < 0x883126E9u ? 1 : 0);
    EXPECT_EQ(Ulmt::Random(), x0);
    EXPECT_EQ(Ulmt::SineLookup(0), 0);
    EXPECT_EQ(Ulmt::SineLookup(256), 65535);
    EXPECT_EQ(Ulmt::SineLookup(512 + 128), -static_cast<int32_t>(std::floor(std::sin(M_PI / 4) * 65536)));
    EXPECT_EQ(Ulmt::SineLookup(1024 + 5), Ulmt::SineLookup(5));
}

TEST_F(UlmtServicesTest, EnvelopeAttacksReleasesOnceAndEndsAtZero)
{
    // gate word at +0x60 (from the block); 2 segments, release segment 1.
    inst->WriteWord(kBlock, 0x60);
    inst->bytes[kBlock + 0x10] = 2;
    inst->WriteWord(kBlock + 0x12 - 2, 0); // keep 0x10 byte
    inst->bytes[kBlock + 0x10] = 2;
    inst->bytes[kBlock + 0x12] = 1;
    Float(kBlock + 0x14, 10.0f);
    const float tick = Ulmt::TickLengthMs();
    Float(kBlock + 0x18, tick * 4); // segment 0: four ticks up to 1010
    Float(kBlock + 0x1C, 1010.0f);
    Float(kBlock + 0x20, tick * 2); // segment 1: two ticks down to 10
    Float(kBlock + 0x24, 10.0f);
    auto gate = [&](int32_t g) {
        inst->WriteWord(kBlock + 0x60, static_cast<uint32_t>(g));
        return Call(14);
    };
    EXPECT_EQ(gate(1), 10);
    EXPECT_EQ(gate(1), 260);
    EXPECT_EQ(gate(2), 260); // gate 2 holds
    EXPECT_EQ(gate(1), 510);
    EXPECT_EQ(gate(3), 510); // release: jumps once to segment 1 from the current value
    EXPECT_EQ(gate(3), 260);
    EXPECT_EQ(gate(3), 0); // last segment ended
    EXPECT_EQ(gate(3), 0);
    EXPECT_EQ(gate(0), 0);
    EXPECT_EQ(gate(1), 10); // attack restarts at the start value
}

TEST_F(UlmtServicesTest, TableLookupIndexesOrInterpolatesAndStaysInsideTheTable)
{
    const uint32_t table = layout.templateOffsets[0] + kServicesTable;
    image[table] = 2; // i16
    image[table + 2] = 4;
    Ulmt::WriteU32(image.data() + table + 4, 0);
    Ulmt::WriteU32(image.data() + table + 8, 100);
    float scale = 1.0f;
    std::memcpy(image.data() + table + 12, &scale, 4);
    const int16_t el[4] = {0, 100, 200, 400};
    std::memcpy(image.data() + table + 16, el, 8);
    auto look = [&](int32_t input) {
        Words(kBlock, {static_cast<int32_t>(table), INT32_MIN, 0, input});
        return Call(15);
    };
    EXPECT_EQ(look(2), 200);
    EXPECT_EQ(look(3), 400);
    scale = 0.03f;
    std::memcpy(image.data() + table + 12, &scale, 4);
    EXPECT_EQ(look(50), 150);  // t = 1.5: between 100 and 200
    EXPECT_EQ(look(100), 400); // t = 3: the last element, never past it
    EXPECT_EQ(look(1000), 400);
    Words(kBlock + 4, {7});    // same input as last time: the stored result
    inst->WriteWord(kBlock + 0x0C, 7);
    inst->WriteWord(kBlock + 0x08, 1234);
    EXPECT_EQ(Call(15), 1234);
}

TEST_F(UlmtServicesTest, DelayLineOverwritesANegativeDelayAndCutsALongOne)
{
    // input pair at +0x40: value, delay ms; size 4.
    inst->WriteWord(kBlock, 0x40 | (4u << 16));
    Words(kBlock + 4, {0, 12345});
    const float tick = Ulmt::TickLengthMs();
    Words(kBlock + 0x40, {1, -5});
    EXPECT_EQ(Call(16), 1); // delay 0: the value comes straight back
    EXPECT_EQ(static_cast<int32_t>(inst->ReadWord(kBlock + 0x44)), 0);
    Words(kBlock + 0x40, {2, static_cast<int32_t>(tick * 100)}); // cut to 3 ticks
    std::vector<int32_t> out;
    for (int32_t v = 2; v < 9; ++v) {
        inst->WriteWord(kBlock + 0x40, static_cast<uint32_t>(v));
        out.push_back(Call(16));
    }
    EXPECT_EQ(out[3], 2);
    EXPECT_EQ(out[6], 5);
}

TEST_F(UlmtServicesTest, RouteToOutputClearsTheCurrentSlotIncludingTheInput)
{
    Words(kBlock, {2, 2, 9, 1, 1});
    EXPECT_EQ(Call(18), 1); // current 0 clears slot 0 (the input), so index 2 receives 0
    EXPECT_EQ(inst->ReadWord(kBlock + 8), 0u);
    EXPECT_EQ(inst->ReadWord(kBlock + 0x10), 0u);
    Words(kBlock, {2 | (2 << 16), 1, 7, 5, 5});
    EXPECT_EQ(Call(18), 7); // slot 2 cleared, the input routed to slot 1
    EXPECT_EQ(inst->ReadWord(kBlock + 0x10), 0u);
    EXPECT_EQ(inst->ReadWord(kBlock + 8), 7u);
}

TEST_F(UlmtServicesTest, OscillatorSlewTimerAndWindow)
{
    const float tick = Ulmt::TickLengthMs();
    // Square wave, period four ticks: 0, 0, amplitude, amplitude.
    Words(kBlock, {1, 0, static_cast<int32_t>(std::lround(tick * 4)), 100});
    Float(kBlock + 4, 0.0f);
    std::vector<int32_t> sq;
    for (int i = 0; i < 4; ++i)
        sq.push_back(Call(28));
    EXPECT_EQ(sq[0], 0);
    EXPECT_EQ(sq[3], 100);
    Words(kBlock + 8, {0});
    EXPECT_EQ(Call(28), 0);
    Float(kBlock + 4, INFINITY);
    Words(kBlock + 8, {100});
    EXPECT_EQ(Call(28), 0); // an infinite phase starts over instead of looping forever

    // Slew from 0 to 4096 over 4 ticks' worth of time at rate 4096 (1.0).
    Float(kBlock, 0.0f);
    Words(kBlock + 4, {0, 0, 0, static_cast<int32_t>(tick * 4), 4096, 4096});
    int32_t r = 0;
    for (int i = 0; i < 3; ++i)
        r = Call(29);
    const int32_t time = static_cast<int32_t>(tick * 4);
    EXPECT_NEAR(r, 3.0f * 4096.0f * tick / static_cast<float>(time), 2.0f);
    EXPECT_EQ(Call(29), 4096);
    EXPECT_EQ(Call(29), 4096);
    Words(kBlock + 0x10, {0});
    Words(kBlock + 0x18, {7});
    EXPECT_EQ(Call(29), 7); // no time: jumps

    // One-shot timer of two ticks.
    Float(kBlock, -1.0f);
    Words(kBlock + 4, {0, 1, static_cast<int32_t>(tick * 2)});
    EXPECT_EQ(Call(11), 0);
    Words(kBlock + 8, {0});
    EXPECT_EQ(Call(11), 0);
    EXPECT_EQ(Call(11), 1);
    EXPECT_EQ(Call(11), 0); // idle again

    // Window trigger: on in [10, 20], off in [0, 5].
    Words(kBlock, {10, 20, 0, 5, 0, 15});
    EXPECT_EQ(Call(10), 1);
    EXPECT_EQ(Call(10), 0);
    Words(kBlock + 0x14, {3});
    EXPECT_EQ(Call(10), 0);
    Words(kBlock + 0x14, {12});
    EXPECT_EQ(Call(10), 1);
}

TEST_F(UlmtServicesTest, EventSlotMessageAndParameterBlocksReachTheSoundEventInterface)
{
    // Event slot: ranges {0, 50}, play then stop.
    Words(kServicesEventSlot + 0x10, {0, 50, 1, 0, 99});
    int32_t r = Call(38, kServicesEventSlot);
    EXPECT_EQ(r, 1); // a created instance is reported by its reference count
    EXPECT_EQ(inst->ReadWord(kServicesEventSlot + 0x20), 50u); // clamped in place
    Words(kServicesEventSlot + 0x18, {1, 1});
    EXPECT_EQ(Call(38, kServicesEventSlot), 0); // play and stop: stop wins
    EXPECT_EQ(inst->eventSlots[0].instance, nullptr);
    EXPECT_EQ(Call(38, kBlock), 0); // not an event slot of the object

    // Message block: no ranges, two values, send flag set.
    struct Heard {
        std::vector<uint32_t> v;
    } heard;
    Dresk::Node listener;
    listener.SetMessage([](const uint32_t* v, void* u) { static_cast<Heard*>(u)->v = {v[0], v[1]}; }, &heard);
    ASSERT_EQ(Dresk::AddMessageListener(&horn, &listener), 0);
    inst->bytes[kMsgBlock + 8] = 0;
    inst->bytes[kMsgBlock + 9] = 2;
    Words(kMsgBlock + 0x0C, {1, 3, 4});
    EXPECT_EQ(Call(5, kMsgBlock), 0);
    EXPECT_EQ(heard.v, (std::vector<uint32_t>{3, 4}));
    Dresk::RemoveMessageListener(&horn, &listener);

    // Parameter block: clamped into [0, 10], only on change.
    std::vector<uint32_t> seen;
    Dresk::Node pl;
    pl.SetParameter([](const uint32_t* v, void* u) { static_cast<std::vector<uint32_t>*>(u)->push_back(*v); }, &seen);
    ASSERT_EQ(Dresk::AddParameterListener(&volume, &pl), 0);
    Words(kParamBlock + 8, {0, 10, 0, 25});
    EXPECT_EQ(Call(39, kParamBlock), 0);
    EXPECT_EQ(Call(39, kParamBlock), 0);
    EXPECT_EQ(seen, (std::vector<uint32_t>{0, 10}));
    Dresk::RemoveParameterListener(&volume, &pl);
}

} // namespace
} // namespace audiotest
