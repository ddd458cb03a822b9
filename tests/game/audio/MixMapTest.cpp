// The mix map's loader and network (built from maps the tools' writer lays out) and the frame
// processing's edge cases.
#include "game/audio/DynamicMixer.h"
#include "game/audio/MixMap.h"
#include "game/audio/MixMapMath.h"

#include "formats/MixMapWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using nrtools::MixElementRef;
using nrtools::MixInputRef;

namespace {

// Stands in for the game side of the map. Init asks it how many states each slot has, and the
// network is instantiated once per state, so a slot whose count stays at the default 0 builds
// nothing.
class MixMapTestOwner : public Tabrel::IMixMapOwner {
public:
    int counts[256] = {};
    // Collects the id of each DMixIO handed to BindIO, so a test can tell whether a shared object
    // was bound once or several times.
    std::vector<uint32_t> bound;
    // Slots outside the array report 0 states instead of reading past counts.
    int GetStateCount(int slot) override { return slot >= 0 && slot < 256 ? counts[slot] : 0; }
    bool BindIO(Tabrel::DMixIO* io) override
    {
        bound.push_back(io->id);
        return true;
    }
};

// Keeps the owner, the image bytes and the map together for one test. The map is declared after
// the owner and the bytes, so it is destroyed before them.
struct MixMapTestRig {
    MixMapTestOwner owner;
    std::vector<uint8_t> bytes;
    Tabrel::SKDMixMap map;
    std::string error;
    // The image is stored in the rig and not in a local, so that a test can compare or overwrite
    // it after the build. On failure the reason is left in error.
    bool Build(const nrtools::MixMapDesc& desc)
    {
        bytes = nrtools::WriteMixMap(desc);
        return map.Init(bytes.data(), bytes.size(), &owner, &error);
    }
    // Needs a successful Build and a reference the map really contains: FindIO returns null for
    // unknown ones and the result is dereferenced unchecked.
    int32_t* Input(uint32_t ref) { return map.FindIO(ref)->input; }
    uint32_t* Output(uint32_t target) { return map.FindIO(target)->output; }
};

// Reads one 16-bit slot of an output block, where each word packs two: even slots in the low half,
// odd ones in the high half. Slot 5 is the upper half of word 2. The result is unsigned, so
// callers cast it to int16_t where a value can be negative.
uint16_t MixMapTestSlot(const uint32_t* block, int slot)
{
    return uint16_t((slot & 1) ? block[slot / 2] >> 16 : block[slot / 2] & 0xFFFF);
}

// Object 5 of slot 0: its input words and its output block.
const uint32_t kMixTestObject = MixInputRef(2, 0, 0, 5, 0);

// Masters built here share one target, and therefore one output block, unless the test overwrites
// target afterwards. The base stays at its default and is set by the test when it matters.
nrtools::MasterMixDesc MixTestMaster(std::vector<uint32_t> inputs, uint32_t valueType, std::vector<nrtools::MixOutputDesc> outs)
{
    nrtools::MasterMixDesc m;
    m.target = kMixTestObject;
    m.inputs = std::move(inputs);
    m.valueType = valueType;
    m.outputs = std::move(outs);
    return m;
}

// The entry becomes number 0, so a test only has to set counts[0] to get it instantiated.
nrtools::MixMapDesc MixTestOneEntry(nrtools::MixEntryDesc entry)
{
    nrtools::MixMapDesc desc;
    desc.key = 0x1234;
    desc.entries.push_back(std::move(entry));
    return desc;
}

} // namespace

TEST(MixMap, WriterRoundTripsEveryElementAndReferenceKind)
{
    nrtools::MixMapDesc desc;
    desc.key = 0xC0FFEE;
    desc.entries.resize(3);
    // A gap between two present entries checks that the absent one keeps its place and entry 2 is
    // not shifted down to 1.
    desc.entries[1].present = false;
    nrtools::MixEntryDesc& e = desc.entries[0];
    // Gives the eight controls ranges from -1000 up to 1100 (-1000 + 7 x 300), so both signs of
    // the 16-bit range go through the writer and the reader.
    for (uint32_t kind = 0; kind < 8; ++kind)
        e.mixControls.push_back({MixElementRef(kind, 2, 0, kind), kind, int16_t(-1000 + int(kind) * 300),
                                 {MixInputRef(2, 0, 0, 3, kind), MixElementRef(1, 0, 0, 0, true)}});
    nrtools::Mix3DDesc c3;
    c3.controller = MixInputRef(3, 0, 0, 9, 0);
    nrtools::Mix3DVariantDesc v;
    v.mode = 2;
    v.distanceSource = 1;
    v.angleSource = 0;
    // Each quadrant gets its own curve, and below its own band (0 to 100, 10 to 150, 20 to 200, 30
    // to 250), so mixed-up quadrants would make the final comparison fail.
    v.quadrantCurves[0] = 1, v.quadrantCurves[1] = 2, v.quadrantCurves[2] = 3, v.quadrantCurves[3] = 9;
    v.dopplerSpeed = 340;
    for (int q = 0; q < 4; ++q)
        v.bandMin[q] = uint32_t(q * 10), v.bandMax[q] = uint32_t(100 + q * 50);
    c3.variants = {v, nrtools::Mix3DVariantDesc{}};
    e.controls3D.push_back(c3);
    e.subMixes.push_back({0, -2400, 300, {MixElementRef(0, 0, 0, 1), MixElementRef(5, 0, 0, 0)}});
    e.masters.push_back(MixTestMaster({MixElementRef(4, 0, 0, 0), MixElementRef(1, 0, 0, 0, true)}, 1,
                                      {{-12, 0, 3, false}, {5, 0, 31, true}}));
    e.masters.push_back(MixTestMaster({}, 2, {{0, 0, 0, false}}));
    nrtools::EventMixDesc ev;
    ev.envelope = 3, ev.gate = true, ev.gain = false, ev.retrigger = true, ev.range = 600;
    ev.trigger = MixInputRef(2, 0, 0, 3, 7);
    ev.attack = 30, ev.attackCurve = 4, ev.hold = 5, ev.decay = 40, ev.decayCurve = 6;
    ev.release = 4095, ev.releaseCurve = 9, ev.sustain = 0x5000;
    ev.scaleInputs = {MixElementRef(5, 0, 0, 0)};
    e.events.push_back(ev);
    desc.entries[2].masters.push_back(MixTestMaster({MixElementRef(6, 0, 0, 0)}, 3, {}));

    const std::vector<uint8_t> bytes = nrtools::WriteMixMap(desc);
    nrtools::MixMapDesc back;
    ASSERT_TRUE(nrtools::ReadMixMap(bytes, &back));
    // Compares whole descriptions, so a field that the writer or the reader drops shows up here if
    // its value above differs from the default.
    EXPECT_TRUE(back == desc);

    // The same bytes must also load in the runtime, which does its own parsing, so the writer is
    // checked against both readers.
    MixMapTestOwner owner;
    owner.counts[0] = 1;
    owner.counts[2] = 2;
    Tabrel::SKDMixMap map;
    std::string error;
    ASSERT_TRUE(map.Init(bytes.data(), bytes.size(), &owner, &error)) << error;
    EXPECT_EQ(map.Key(), 0xC0FFEEu);
    EXPECT_EQ(map.InstanceCount(1), 0);
    // One state of entry 0 plus two of entry 2; the absent entry adds none.
    EXPECT_EQ(map.StateObjectCount(), 3);
}

TEST(MixMap, MalformedMapsAreRefusedWithAReason)
{
    // The good map has a mix control, a master and a 3-D control, because the mutations below
    // damage the records of all three kinds.
    nrtools::MixEntryDesc e;
    e.mixControls.push_back({kMixTestObject, 0, -600, {kMixTestObject}});
    e.masters.push_back(MixTestMaster({MixElementRef(0, 0, 0, 0)}, 0, {{0, 0, 0, false}}));
    e.controls3D.push_back({MixInputRef(3, 0, 0, 2, 0), {nrtools::Mix3DVariantDesc{}}});
    const std::vector<uint8_t> good = nrtools::WriteMixMap(MixTestOneEntry(e));
    // The first word of the entry table, at byte 12, is the offset of entry 0. Only its low 16
    // bits are read, which is enough as long as the entry starts below 64 KiB.
    const uint32_t entry = good[12] | good[13] << 8;
    // Overwrites a little-endian 32-bit word in place. It does not check bounds, so a mutation has
    // to patch before it shortens the vector.
    auto put = [](std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + uint32_t(i)] = uint8_t(v >> (8 * i));
    };
    auto get = [](const std::vector<uint8_t>& b, uint32_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    // The mutations are plain function pointers, which only lambdas without captures convert to.
    // That is why put and get are passed in as arguments.
    struct Case {
        const char* name;
        void (*mutate)(std::vector<uint8_t>&, uint32_t, decltype(put)&, decltype(get)&);
    };
    const Case cases[] = {
        {"header cut", [](std::vector<uint8_t>& b, uint32_t, auto&, auto&) { b.resize(8); }},
        {"too many entries", [](std::vector<uint8_t>& b, uint32_t, auto& p, auto&) { p(b, 4, 100000); }},
        {"table outside", [](std::vector<uint8_t>& b, uint32_t, auto& p, auto&) { p(b, 8, 0xFFFFFFF0u); }},
        {"entry outside", [](std::vector<uint8_t>& b, uint32_t, auto& p, auto&) { p(b, 12, uint32_t(b.size()) - 8); }},
        {"list outside", [](std::vector<uint8_t>& b, uint32_t en, auto& p, auto&) { p(b, en + 4, 0x7FFFFFF0u); }},
        {"count 256", [](std::vector<uint8_t>& b, uint32_t en, auto& p, auto& g) { p(b, en + g(b, en + 4), 256); }},
        {"count beyond records", [](std::vector<uint8_t>& b, uint32_t en, auto& p, auto& g) { p(b, en + g(b, en + 4), 200); }},
        {"scale count past end",
         [](std::vector<uint8_t>& b, uint32_t en, auto& p, auto& g) {
             // List offsets are relative to the entry, and the first record follows 16 bytes after
             // the list start; the 3-D case below steps the same way.
             const uint32_t rec = en + g(b, en + 4) + 16;
             // Sets the five bits from 16 up, which makes the scale count 31. That many 32-bit
             // references take 124 bytes, while the cut below leaves only 40 from the start of the
             // record.
             p(b, rec + 4, g(b, rec + 4) | 0x1F0000);
             b.resize(rec + 40);
         }},
        {"3-D without variants",
         [](std::vector<uint8_t>& b, uint32_t en, auto& p, auto& g) {
             const uint32_t rec = en + g(b, en + 8) + 16;
             // Clears bits 24 to 27 of the record's first word, which hold the variant count, and
             // leaves the rest of the record intact.
             p(b, rec, g(b, rec) & 0xF0FFFFFFu);
         }},
        {"masters without outputs", [](std::vector<uint8_t>& b, uint32_t en, auto& p, auto&) { p(b, en + 20, 0xFFFFFFFFu); }},
        {"output list past end",
         [](std::vector<uint8_t>& b, uint32_t en, auto& p, auto&) { p(b, en + 20, uint32_t(b.size()) - en - 2); }},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so the mutations do not add up.
        std::vector<uint8_t> bad = good;
        c.mutate(bad, entry, put, get);
        MixMapTestOwner owner;
        // With a count of 0 the entry would have no instances to build; two states make sure that
        // its records matter.
        owner.counts[0] = 2;
        Tabrel::SKDMixMap map;
        std::string error;
        EXPECT_FALSE(map.Init(bad.data(), bad.size(), &owner, &error)) << c.name;
        EXPECT_NE(error.find("mix map:"), std::string::npos) << c.name << ": " << error;
        // A refused map must stay empty and not half built, since the caller may still run it, as
        // the next line does.
        EXPECT_EQ(map.StateObjectCount(), 0) << c.name;
        map.Process(0.016f, 0); // an empty map processes nothing
    }
    // Every prefix of a good map either builds or is refused; none reads outside the bytes.
    for (size_t n = 0; n < good.size(); ++n) {
        // A separate vector of exactly n bytes is used, not a shorter length over the whole image,
        // so the bytes after the cut are not there to be read by accident.
        std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
        MixMapTestOwner owner;
        owner.counts[0] = 1;
        Tabrel::SKDMixMap map;
        std::string error;
        // Refusal is required at every length, from the empty image, where n is 0, to the one that
        // lacks only its last byte.
        EXPECT_FALSE(map.Init(cut.data(), cut.size(), &owner, &error)) << n;
    }
}

TEST(MixMap, ExpandedScaleCountIsKeptOutsideTheImage)
{
    // 31 scale inputs into an entry of 32 states expand to 992 inputs: more than the 8 bits of the
    // record word could hold, and the image stays unchanged.
    nrtools::MixMapDesc desc;
    desc.entries.resize(2);
    // Each of the 31 references names the same control of entry 1 and expands to all 32 of its
    // states: 31 x 32 = 992.
    std::vector<uint32_t> scale(31, MixElementRef(0, 1, 0, 0));
    desc.entries[0].mixControls.push_back({kMixTestObject, 9, -2000, scale});
    desc.entries[1].mixControls.push_back({MixInputRef(2, 1, 0, 1, 0), 9, -100, {}});
    MixMapTestRig rig;
    rig.owner.counts[0] = 1;
    rig.owner.counts[1] = 32;
    ASSERT_TRUE(rig.Build(desc)) << rig.error;
    const std::vector<uint8_t> before = rig.bytes;
    const Tabrel::SKDMixMap::MixCtl* c = rig.map.FindMixCtl(0, 0, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(rig.map.ExpandedScaleCount(*c), 992u);
    rig.map.Process(0.016f, 0);
    EXPECT_EQ(rig.bytes, before);
}

TEST(MixMap, ReferencesToAnotherEntryExpandOverItsStates)
{
    // The main network's master mix sums an engine level of every player-car state.
    nrtools::MixMapDesc desc;
    desc.entries.resize(2);
    // A single reference to entry 1 is written here, yet the master has to sum one level for each
    // of that entry's states.
    desc.entries[0].masters.push_back(MixTestMaster({MixElementRef(0, 1, 0, 0)}, 1, {{0, 0, 0, false}}));
    desc.entries[1].mixControls.push_back({MixInputRef(2, 1, 0, 1, 0), 9, -1000, {}});
    MixMapTestRig rig;
    rig.owner.counts[0] = 1;
    rig.owner.counts[1] = 2;
    ASSERT_TRUE(rig.Build(desc)) << rig.error;
    rig.Input(MixInputRef(2, 1, 0, 1, 0))[0] = 0;      // state 0: the range, about -1000
    // The third argument selects the state. The map was written with state 0 only, and the loader
    // derives a separate input block for state 1.
    rig.Input(MixInputRef(2, 1, 1, 1, 0))[0] = 0x7FFF; // state 1: -1
    rig.map.Process(0.016f, 0);
    const int32_t a = rig.map.FindMixCtl(1, 0, 0)->outMB, b = rig.map.FindMixCtl(1, 1, 0)->outMB;
    EXPECT_NEAR(a, -1000, 5);
    EXPECT_EQ(b, -1);
    // Levels add in millibels: about -1000 plus -1 gives about -1001. That lies within the limits
    // of value type 1, so the output slot below carries the same number.
    EXPECT_EQ(rig.map.FindMaster(0, 0, 0)->level, a + b);
    EXPECT_EQ(int16_t(MixMapTestSlot(rig.Output(kMixTestObject), 0)), a + b);
}

TEST(MixMap, OutputBlocksAndDMixIOsAreSharedAsTheMapSays)
{
    const uint32_t controller = MixInputRef(3, 0, 0, 7, 0);
    const uint32_t other = MixInputRef(2, 0, 0, 6, 0);
    nrtools::MixEntryDesc e;
    e.controls3D.push_back({controller, {nrtools::Mix3DVariantDesc{}}});
    // These masters have no inputs, so the first field of an output is what ends up in its slot,
    // and the values 10 to 40 tell which master wrote where.
    e.masters.push_back(MixTestMaster({}, 3, {{10, 0, 0, false}}));
    e.masters.push_back(MixTestMaster({}, 3, {{20, 0, 1, false}}));
    nrtools::MasterMixDesc third = MixTestMaster({}, 3, {{30, 0, 0, false}});
    third.target = other;
    e.masters.push_back(third);
    nrtools::MasterMixDesc fourth = MixTestMaster({}, 3, {{40, 0, 2, false}});
    fourth.target = controller;
    e.masters.push_back(fourth);
    MixMapTestRig rig;
    rig.owner.counts[0] = 1;
    ASSERT_TRUE(rig.Build(MixTestOneEntry(e))) << rig.error;
    const auto& m = rig.map.Masters();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].block, m[1].block);
    EXPECT_NE(m[1].block, m[2].block);
    // Four masters but three targets: the first two write different slots of the same block.
    EXPECT_EQ(rig.map.OutputBlockCount(), 3u);
    // The 3-D control's controller and the fourth master's target are one DMixIO with both blocks.
    EXPECT_EQ(rig.map.IOCount(), 3u);
    Tabrel::DMixIO* io = rig.map.FindIO(controller);
    ASSERT_NE(io, nullptr);
    EXPECT_NE(io->input, nullptr);
    EXPECT_EQ(io->output, m[3].block);
    EXPECT_EQ(rig.map.Find3D(0, 0, 0)->input, io->input);
    // The owner is called once per DMixIO, not once for each reference to it, so a controller that
    // is also a target is bound a single time.
    EXPECT_EQ(rig.owner.bound.size(), 3u);
    // The network keeps nothing of the image: the caller may reuse its bytes.
    std::fill(rig.bytes.begin(), rig.bytes.end(), uint8_t(0xEE));
    rig.map.Process(0.016f, 0);
    EXPECT_EQ(MixMapTestSlot(m[0].block, 0), 10);
    EXPECT_EQ(MixMapTestSlot(m[0].block, 1), 20);
    EXPECT_EQ(MixMapTestSlot(m[2].block, 0), 30);
}

TEST(MixMap, AbsentEntriesAndEmptyManagersBuildNoInstances)
{
    nrtools::MixMapDesc desc;
    desc.entries.resize(5);
    for (int i = 0; i < 5; ++i)
        desc.entries[size_t(i)].mixControls.push_back({MixInputRef(2, uint32_t(i), 0, 1, 0), 0, -100, {}});
    desc.entries[4].present = false; // the moment manager's slot
    MixMapTestRig rig;
    for (int i = 0; i < 5; ++i)
        rig.owner.counts[i] = i == 2 ? 0 : 3;
    ASSERT_TRUE(rig.Build(desc)) << rig.error;
    EXPECT_EQ(rig.map.InstanceCount(4), 0);
    EXPECT_EQ(rig.map.InstanceCount(2), 0);
    EXPECT_EQ(rig.map.FindMixCtl(4, 0, 0), nullptr);
    EXPECT_EQ(rig.map.FindMixCtl(2, 0, 0), nullptr);
    EXPECT_EQ(rig.map.FindIO(MixInputRef(2, 4, 0, 1, 0)), nullptr);
    EXPECT_EQ(rig.map.FindIO(MixInputRef(2, 2, 0, 1, 0)), nullptr);
    // State 2 is the last of three, which shows that every state of a present entry gets its own
    // DMixIO.
    EXPECT_NE(rig.map.FindIO(MixInputRef(2, 3, 2, 1, 0)), nullptr);
    // Entries 0, 1 and 3 with three states each.
    EXPECT_EQ(rig.map.StateObjectCount(), 9);
}

TEST(MixMap, MixControlMovesBetweenItsRangeAndUnity)
{
    nrtools::MixEntryDesc e;
    e.mixControls.push_back({kMixTestObject, 9, -1000, {}});
    e.mixControls.push_back({kMixTestObject, 9, 600, {}});
    e.masters.push_back(MixTestMaster({MixElementRef(0, 0, 0, 0)}, 1, {{0, 0, 0, false}}));
    MixMapTestRig rig;
    rig.owner.counts[0] = 1;
    ASSERT_TRUE(rig.Build(MixTestOneEntry(e))) << rig.error;
    const struct {
        int32_t input;
        int32_t attenuation, boost;
    } cases[] = {{0, -1000, 0}, {0x7FFF, -1, 599}, {-50, -1000, 0}, {0x40000, -1, 599}};
    // The last two inputs lie outside 0 to 0x7FFF and must act like the nearest end: -50 like 0,
    // and 0x40000 like 0x7FFF. At full input both controls stop one millibel short, at -1 and 599.
    for (const auto& c : cases) {
        rig.Input(kMixTestObject)[0] = c.input;
        rig.map.Process(0.016f, 0);
        EXPECT_NEAR(rig.map.FindMixCtl(0, 0, 0)->outMB, c.attenuation, 5) << c.input;
        EXPECT_NEAR(rig.map.FindMixCtl(0, 0, 1)->outMB, c.boost, 5) << c.input;
    }
    // Both controls read the same input word with the same curve type: one curve serves them.
    // With a negative range the level runs from the range up to unity, with a positive one from
    // unity up to the range.
    EXPECT_EQ(rig.map.Curves().size(), 1u);
}

TEST(MixMap, MasterMixSilenceAndReadiness)
{
    const uint32_t ctlSub = MixElementRef(1, 0, 0, 0, true);
    nrtools::MixEntryDesc e;
    // Each submix passes one input word through, limited to -10000 at the bottom and 0 at the top,
    // so the test can set the master's two inputs directly.
    e.subMixes.push_back({0, -10000, 0, {MixInputRef(2, 0, 0, 9, 0)}});
    e.subMixes.push_back({0, -10000, 0, {MixInputRef(2, 0, 0, 9, 1)}});
    e.masters.push_back(MixTestMaster({MixElementRef(1, 0, 0, 1, true), ctlSub}, 1, {{0, 0, 4, false}, {0, 0, 5, false}}));
    e.masters[0].base = 200;
    MixMapTestRig rig;
    rig.owner.counts[0] = 1;
    ASSERT_TRUE(rig.Build(MixTestOneEntry(e))) << rig.error;
    int32_t* in = rig.Input(MixInputRef(2, 0, 0, 9, 0));
    uint32_t* out = rig.Output(kMixTestObject);
    in[0] = -300, in[1] = -400;
    rig.map.Process(0.016f, 0);
    EXPECT_EQ(rig.map.FindMaster(0, 0, 0)->level, 200 - 700);
    // One channel input of exactly -10000 silences the master whatever the others.
    in[1] = -10000;
    in[0] = 5000; // the submix clamps at its ceiling 0
    rig.map.Process(0.016f, 0);
    // Plain addition would give 200 + 0 - 10000 = -9800, so this value shows that silence is a
    // special case and not a sum.
    EXPECT_EQ(rig.map.FindMaster(0, 0, 0)->level, -10000);
    // The slot holds -4800 and not -10000, because value type 1 limits what is written while the
    // master keeps its own level.
    EXPECT_EQ(int16_t(MixMapTestSlot(out, 4)), -4800);
    // Not ready: only the first output slot gets the neutral value (0 cents for pitch).
    in[1] = -100;
    rig.map.Process(0.016f, 0);
    // 200 + 0 - 100, as the first submix is still at its ceiling. The value is put in slot 5 now
    // so that the end of the test can see it survive.
    EXPECT_EQ(int16_t(MixMapTestSlot(out, 5)), 100);
    // Word 15 of the output block says whether the target is ready. The test clears it here in
    // place of the target.
    out[15] = 0;
    rig.map.Process(0.016f, 0);
    EXPECT_EQ(rig.map.FindMaster(0, 0, 0)->level, -10000);
    EXPECT_EQ(MixMapTestSlot(out, 4), 0);
    // The second output keeps the 100 of the previous frame, which a reset of the whole block
    // would have erased.
    EXPECT_EQ(int16_t(MixMapTestSlot(out, 5)), 100);
}

TEST(MixMap, OutputValueTypesAndLimits)
{
    // Type 1 is limited to -4800 to 2400 and type 3 to 0 to 25000. Type 2 turns cents into a rate,
    // so -1200 halves 25000 to 12500. Types 0 and 4 turn millibels into a linear level, where
    // boosts such as 500 stay at 0x7FFF and -6000 already gives 0.
    const struct {
        uint32_t valueType;
        int16_t base;
        int32_t expected;
    } cases[] = {
        {1, -6000, -4800}, {1, 3000, 2400}, {1, -1234, -1234}, {0, 0, 0x7FFF}, {4, -602, 16365}, {0, 500, 0x7FFF},
        {0, -6000, 0},     {2, 0, 25000},   {2, -1200, 12500}, {3, -5, 0},      {3, 30000, 25000}, {3, 1234, 1234},
    };
    for (const auto& c : cases) {
        nrtools::MixEntryDesc e;
        e.masters.push_back(MixTestMaster({}, c.valueType, {{0, 0, 7, false}}));
        e.masters[0].base = c.base;
        MixMapTestRig rig;
        rig.owner.counts[0] = 1;
        ASSERT_TRUE(rig.Build(MixTestOneEntry(e))) << rig.error;
        rig.map.Process(0.016f, 0);
        const uint16_t slot = MixMapTestSlot(rig.Output(kMixTestObject), 7);
        // Only type 1 can be negative: -4800 read as unsigned would come out as 60736. The other
        // types are compared without a sign, up to 25000 or 0x7FFF.
        EXPECT_EQ(c.valueType == 1 ? int32_t(int16_t(slot)) : int32_t(slot), c.expected) << c.valueType << " " << c.base;
    }
}

namespace {

// One 3-D control feeds one master, which writes its level to slot 0 and, through the flagged
// output, the angle to slot 1. In the controller's words, 1 is the distance and 14 the speed, both
// in hundredths of a unit, 3 is the angle and 15 the ready word.
struct MixMap3DRig : MixMapTestRig {
    const uint32_t controller = MixInputRef(3, 0, 0, 4, 0);
    explicit MixMap3DRig(nrtools::Mix3DVariantDesc v, uint32_t valueType = 1)
    {
        nrtools::MixEntryDesc e;
        e.controls3D.push_back({controller, {v}});
        e.masters.push_back(MixTestMaster({MixElementRef(4, 0, 0, 0)}, valueType, {{0, 0, 0, false}, {0, 0, 1, true}}));
        owner.counts[0] = 1;
        // EXPECT and not ASSERT, because the ASSERT macros return from the function, which a
        // constructor does not allow. After a failed build the accessors below would dereference
        // null.
        EXPECT_TRUE(Build(MixTestOneEntry(e))) << error;
    }
    int32_t* W() { return Input(controller); }
    const Tabrel::SKDMixMap::Control3D& C() { return *map.Find3D(0, 0, 0); }
};

// All four quadrants get the same band and the same curve, so the result does not depend on the
// angle and a test can work with distance alone.
nrtools::Mix3DVariantDesc MixTestVariant(uint32_t minimum, uint32_t maximum, uint32_t doppler)
{
    nrtools::Mix3DVariantDesc v;
    for (int q = 0; q < 4; ++q) {
        v.bandMin[q] = minimum;
        v.bandMax[q] = maximum;
        v.quadrantCurves[q] = 9;
    }
    v.dopplerSpeed = doppler;
    return v;
}

} // namespace

TEST(MixMap, ThreeDControlSilentWhileTheControllerIsNotReady)
{
    MixMap3DRig rig(MixTestVariant(0, 100, 340));
    rig.W()[1] = 5000;
    rig.W()[15] = 1;
    // A first ready frame stores 50 as the last distance, so the frame that is not ready has
    // something to preserve.
    rig.map.Process(0.016f, 0);
    EXPECT_FLOAT_EQ(rig.C().lastDistance, 50.0f);
    // Distance and angle change in the same step that withdraws readiness. If either were still
    // read, the last distance would become 90 or the angle 0x1234.
    rig.W()[1] = 9000;
    rig.W()[3] = 0x1234;
    rig.W()[15] = 0;
    rig.map.Process(0.016f, 0);
    EXPECT_EQ(rig.C().attenuation, -10000);
    EXPECT_EQ(rig.C().linear, 0);
    EXPECT_EQ(rig.C().angle, 0);
    EXPECT_EQ(rig.C().pitch, 0);
    EXPECT_FLOAT_EQ(rig.C().lastDistance, 50.0f); // the Doppler state is untouched
}

TEST(MixMap, ThreeDBeyondBothBandsIsSilentEvenWithDoppler)
{
    MixMap3DRig rig(MixTestVariant(10, 100, 340));
    rig.W()[15] = 1;
    rig.W()[1] = 10001; // 100.01 units
    // Approaching at 200 units per second would raise the pitch, so the zero expected below proves
    // that silence wins over Doppler.
    rig.W()[14] = -20000;
    rig.map.Process(0.016f, 0);
    EXPECT_EQ(rig.C().attenuation, -10000);
    EXPECT_EQ(rig.C().linear, 0);
    EXPECT_EQ(rig.C().pitch, 0);
    rig.W()[1] = 5500; // 55 units: halfway through the band with the rising identity curve
    rig.map.Process(0.016f, 0);
    // (55 - 10) / (100 - 10) is 0.5, and half of 0x7FFF is about 0x4000; the 2 covers rounding.
    EXPECT_NEAR(rig.C().linear, 0x4000, 2);
    EXPECT_NE(rig.C().pitch, 0); // approaching: Doppler raises the pitch
}

TEST(MixMap, DopplerResetFlagTargetsZeroAndPitchMovesByAFifth)
{
    MixMap3DRig rig(MixTestVariant(0, 1000, 340));
    rig.W()[15] = 1;
    rig.W()[1] = 1000;
    rig.W()[14] = 34000; // receding at 340: ratio 1/2, about -1200 cents
    int32_t pitch = 0;
    // The pitch closes a fifth of the gap per frame, so after 40 frames 0.8 to the 40th, about
    // 0.0001, would be left. Steps are cut to whole cents and become 0 once the gap is below 5,
    // hence the tolerance of 10.
    for (int i = 0; i < 40; ++i) {
        rig.map.Process(0.016f, 0);
        pitch = rig.C().pitch;
    }
    EXPECT_NEAR(pitch, -1200, 10);
    // Bit 0 keeps the controller ready and bit 30 is the reset flag. The speed word still says
    // receding, so only the flag can pull the target to 0.
    rig.W()[15] = int32_t(0x40000001u);
    rig.map.Process(0.016f, 0);
    EXPECT_EQ(rig.W()[15], 1); // the flag is cleared
    // From -1200 the step is 1200 x 0.2 = 240, which gives -960: the reset goes through the same
    // smoothing instead of jumping to 0.
    EXPECT_EQ(rig.C().pitch, pitch + int32_t(float(0 - pitch) * 0.2f));
}

TEST(MixMap, ThreeDBandWithMinEqualMaxNeverDivides)
{
    MixMap3DRig rig(MixTestVariant(50, 50, 0), 0);
    rig.W()[15] = 1;
    // Just inside, exactly on and just outside the band of zero width, plus both far ends. A
    // division by max - min would be a division by zero here.
    for (int32_t d : {0, 4999, 5000, 5001, 100000}) {
        rig.W()[1] = d;
        rig.map.Process(0.016f, 0);
        EXPECT_GE(rig.C().linear, 0) << d;
        EXPECT_LE(rig.C().linear, 0x7FFF) << d;
    }
    // Angle words of any size pick a quadrant from their 16 bits.
    rig.W()[1] = 0;
    for (int32_t angle : {0x8000, 0x7FFF, -1, 0x7FFFFFFF, INT32_MIN}) {
        rig.W()[3] = angle;
        rig.map.Process(0.016f, 0);
        EXPECT_GE(rig.C().linear, 0) << angle;
        EXPECT_LE(rig.C().linear, 0x7FFF) << angle;
        EXPECT_EQ(rig.C().angle, angle);
        // The control keeps the full word, but the slot holds only its low 16 bits: 0x7FFFFFFF
        // arrives as 0xFFFF and INT32_MIN as 0.
        EXPECT_EQ(MixMapTestSlot(rig.Output(kMixTestObject), 1), uint16_t(angle));
    }
}

TEST(MixMap, EventTypeTwoKeepsLevelZeroWhileTriggered)
{
    nrtools::EventMixDesc ev;
    ev.envelope = 2;
    ev.range = -1200;
    ev.trigger = kMixTestObject;
    nrtools::MixEntryDesc e;
    e.events.push_back(ev);
    MixMapTestRig rig;
    rig.owner.counts[0] = 1;
    ASSERT_TRUE(rig.Build(MixTestOneEntry(e))) << rig.error;
    rig.map.Process(0.016f, 0);
    EXPECT_EQ(rig.map.FindEvent(0, 0, 0)->outMB, 0); // idle, untriggered
    rig.Input(kMixTestObject)[0] = 1;
    rig.map.Process(0.016f, 0);
    const auto* c = rig.map.FindEvent(0, 0, 0);
    EXPECT_EQ(c->level, 0);
    // The expected value comes from the conversion itself, so the test does not depend on full
    // scale being exactly 0 millibels.
    EXPECT_EQ(c->outMB, Tabrel::LinearToMillibels(0x7FFF)); // the range mapping of level 0
}

TEST(MixMap, GatedEventReleasedDuringAttackReleasesFromItsLevel)
{
    nrtools::EventMixDesc ev;
    ev.envelope = 1;
    ev.gate = true;
    ev.gain = true;
    ev.trigger = kMixTestObject;
    ev.attack = 60; // 1 s
    ev.attackCurve = 9;
    ev.hold = 1;
    ev.release = 30; // 0.5 s
    ev.releaseCurve = 9;
    nrtools::MixEntryDesc e;
    e.events.push_back(ev);
    MixMapTestRig rig;
    rig.owner.counts[0] = 1;
    ASSERT_TRUE(rig.Build(MixTestOneEntry(e))) << rig.error;
    rig.Input(kMixTestObject)[0] = 1;
    // 25 frames of 16 ms are 400 of the 1000 ms of attack, so the linear curve stands at about 0.4
    // of full scale.
    for (int i = 0; i < 25; ++i) // 0.4 s of attack
        rig.map.Process(0.016f, 0);
    // The pointer is kept across the following frames and reads the live control, so level has to
    // be copied before the trigger is dropped.
    const auto* c = rig.map.FindEvent(0, 0, 0);
    EXPECT_EQ(c->stage, 1);
    const int32_t level = c->level;
    EXPECT_NEAR(level, 0.4 * 32767, 200);
    rig.Input(kMixTestObject)[0] = 0;
    rig.map.Process(0.016f, 0);
    // Stage 1 was the attack and 4 is the release; losing the gate skips the stages between them.
    EXPECT_EQ(c->stage, 4);
    EXPECT_EQ(c->startLevel, level);
    // The release clock starts at (A - t) x R / A: about 0.6 x 500 ms.
    EXPECT_NEAR(c->t, 0.6f * 500.0f, 10.0f);
    EXPECT_LE(c->level, level);
    // 640 ms is more than the roughly 200 ms of release that are left, so the event must be back
    // at stage 0, where a gain event is silent.
    for (int i = 0; i < 40; ++i)
        rig.map.Process(0.016f, 0);
    EXPECT_EQ(c->stage, 0);
    EXPECT_EQ(c->outMB, -10000);
}

TEST(MixMap, RetriggeredEventNeverSpinsWithinAFrame)
{
    // Attack and release that hand over to each other at t = A must still end the frame.
    for (uint32_t envelope : {0u, 1u, 3u}) {
        nrtools::EventMixDesc ev;
        ev.envelope = envelope;
        ev.retrigger = true;
        ev.trigger = kMixTestObject;
        nrtools::MixEntryDesc e;
        e.events.push_back(ev);
        MixMapTestRig rig;
        rig.owner.counts[0] = 1;
        ASSERT_TRUE(rig.Build(MixTestOneEntry(e))) << rig.error;
        rig.Input(kMixTestObject)[0] = 1;
        // Frames of 0 s alternate with long ones, because without elapsed time a hand-over between
        // stages cannot end by the clock running on. The real check is that Process returns at
        // all.
        for (int i = 0; i < 10; ++i)
            rig.map.Process(i % 2 ? 0.0f : 0.5f, 0);
        EXPECT_GE(rig.map.FindEvent(0, 0, 0)->level, 0);
    }
}

TEST(MixMap, DMixIOOutputFormats)
{
    uint32_t block[16] = {};
    Tabrel::DMixIO io;
    // Without an output block a read gives 0 and does not fail.
    EXPECT_EQ(Tabrel::GetOutput(io, 0, 0), 0u);
    io.output = block;
    block[0] = 0xFFFF8123u; // slot 0 = 0x8123, slot 1 = 0xFFFF
    block[1] = 1200;        // slot 2 = 1200 cents
    EXPECT_EQ(Tabrel::GetOutput(io, 0, 3), 0x8123u);
    // Format 0 keeps the low 15 bits, 0x8123 & 0x7FFF = 0x0123, while format 3 above returns the
    // slot as it is.
    EXPECT_EQ(Tabrel::GetOutput(io, 0, 0), 0x0123u);
    EXPECT_EQ(Tabrel::GetOutput(io, 1, 4), 0x7FFFu);
    // Format 1 turns cents into a pitch ratio in which 4096 is unchanged pitch: 1200 cents, an
    // octave up, doubles it to 8192.
    EXPECT_EQ(Tabrel::GetOutput(io, 2, 1), 8192u);
    // A format outside the known ones reads as 0.
    EXPECT_EQ(Tabrel::GetOutput(io, 2, 5), 0u);
    int32_t input[16] = {};
    Tabrel::SetInputF(io, 3, 1.9f); // no input block: nothing
    io.input = input;
    // Fractions are cut toward zero, values too large for the type stop at its limits and NaN
    // becomes 0. A bare cast would be undefined behaviour in C++ for the last three.
    const struct {
        float value;
        int32_t expected;
    } cases[] = {{1.9f, 1}, {-2.7f, -2}, {1e20f, INT32_MAX}, {-1e20f, INT32_MIN}, {std::nanf(""), 0}};
    for (const auto& c : cases) {
        Tabrel::SetInputF(io, 3, c.value);
        EXPECT_EQ(io.GetInput(3), c.expected) << c.value;
    }
    Tabrel::SetInputF(io, 16, 5.0f); // outside the block: nothing
}
