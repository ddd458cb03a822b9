// Curve-valued car physics: the curve attribute types copy and free their arrays, upgrades blend
// curves and axle-pair curves, sliders scale them and curve-shaping controls tilt them, while the
// read-only levels stay byte for byte as written.
#include "game/physics/TuningSliders.h"
#include "game/physics/UpgradeBlend.h"

#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Vault.h"
#include "tests/game/core/attrib/AttribTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

using attribtest::Key;
namespace Up = Physics::Upgrades;
using Keys = Physics::Upgrades::Keys;

// Checks curve-valued attributes from the type handlers up to Up::Tune. The fixture builds a small
// database and two car-tuning levels whose layouts hold Curve objects pointing at sample arrays
// owned by the test. Blending, scaling and tilting then run on these levels or on working copies,
// and results are compared with values computed from the same samples. Samples are normalised, so
// a stored y of 0 stands for yMin and 1 for yMax. After each test TearDown compares both layouts
// with copies taken in SetUp, so an operation that wrote into a level would show there.
Attrib::Definition D(uint32_t key, const char* type, uint16_t offset, uint16_t size, uint8_t flags)
{
    return Attrib::Definition{key, Key(type), offset, size, 0, flags, 0};
}

// Sample arrays of a curve kept by the test (read-only data points at them).
struct Samples {
    std::vector<float> x, y, y2;
    // y2 takes its size from the member x, not from xs, which has been moved from by then. This
    // relies on x being declared before y2.
    Samples(std::vector<float> xs, std::vector<float> ys) : x(std::move(xs)), y(std::move(ys)), y2(x.size())
    {
        bSplineSecondDerivatives(x.data(), y.data(), int(x.size()), 1000.0f, 1000.0f, y2.data());
    }
    // The curve gets pointers into these vectors, so the Samples object has to outlive it and must
    // not resize them.
    void AttachTo(Curve& c, bCurveRange r) { c.Attach(r, x.data(), y.data(), y2.data(), int(x.size())); }
};

class UpgradeCurveTest : public attribtest::AttribFixture {
protected:
    // Offsets of the two values in a level's layout: torque first, the grip pair right after it.
    // The class definitions, BuildLevel and the snapshots in SetUp and TearDown all depend on the
    // same three constants.
    static constexpr uint16_t kTorque = 0;
    static constexpr uint16_t kGrip = kTorque + Attrib::kCurveValueSize;
    static constexpr uint16_t kLayout = kGrip + Attrib::kAxlePairCurveValueSize;

    void SetUp() override
    {
        AttribFixture::SetUp();
        static const Attrib::TypeSetup types[] = {{"int32_t", 4},
                                                  {"float", 4},
                                                  {"Attrib::RefSpec", 12},
                                                  {"Curve", Attrib::kCurveValueSize},
                                                  {"AxlePairCurve", Attrib::kAxlePairCurveValueSize},
                                                  {"AttributeReference", 8},
                                                  {"PhysicsTuningDescription", 16}};
        // The database comes before any class, because MakeClassKeyed registers each class with
        // mDb.
        mDb = Attrib::Database::Create(8, types, uint32_t(std::size(types)));
        ASSERT_NE(mDb, nullptr);
        mCarTuning = MakeClassKeyed(Keys::CarTuning(),
                                    {D(Key("torque"), "Curve", kTorque, Attrib::kCurveValueSize, 0x02),
                                     D(Key("grip"), "AxlePairCurve", kGrip, Attrib::kAxlePairCurveValueSize, 0x02)},
                                    kLayout);
        // The control, target and slider classes have a layout size of 0: their values are added
        // to each collection one by one instead of sitting at an offset.
        MakeClassKeyed(Keys::kPhysicsTuningCurve,
                       {D(Key("CurveTarget"), "Attrib::RefSpec", 0, 12, 0x00), D(Key("CurveMode"), "int32_t", 0, 4, 0x00)},
                       0);
        MakeClassKeyed(Key("tuning_target"),
                       {D(Key("AttributeReference"), "AttributeReference", 0, 8, 0x00),
                        D(Key("MinPercent"), "float", 0, 4, 0x00), D(Key("MaxPercent"), "float", 0, 4, 0x00)},
                       0);
        MakeClassKeyed(Keys::kPhysicsTuningSlider, {D(Key("tunings"), "PhysicsTuningDescription", 0, 16, 0x01)}, 0);

        mVault = Attrib::NewObject<Attrib::Vault>("Attrib::Vault");
        mVault->AddRef();
        // Base: a rising torque curve of 3 samples; target: a steeper one of 5 samples over a wider
        // range. Grip pairs: flat front and rising rear.
        BuildLevel(mBaseLayout, mBaseSamples, {0, 0.5f, 1}, {0, 0.5f, 1}, {1000, 7000, 100, 300});
        BuildLevel(mTargetLayout, mTargetSamples, {0, 0.25f, 0.5f, 0.75f, 1}, {0, 0.1f, 0.3f, 0.6f, 1},
                   {1000, 9000, 200, 500});
        // The layout is filled by BuildLevel before the collection is created over it, and the
        // vault is passed along as the owner of the read-only data.
        mBase = Attrib::Collection::CreateFromVault(mCarTuning, Key("base"), 0, 4, 0, mBaseLayout, mVault, nullptr);
        mBase->PrepareBoundValues();
        mTarget = Attrib::Collection::CreateFromVault(mCarTuning, Key("target"), 0, 4, 0, mTargetLayout, mVault, nullptr);
        mTarget->PrepareBoundValues();
        // The snapshots are taken after PrepareBoundValues, so whatever that step does to the
        // layout counts as the starting state.
        std::memcpy(mBaseBytes, mBaseLayout, kLayout);
        std::memcpy(mTargetBytes, mTargetLayout, kLayout);
    }
    void TearDown() override
    {
        // The comparison runs before anything is released. It covers what lies in the layout
        // itself, such as ranges, counts and pointers to the samples.
        EXPECT_EQ(std::memcmp(mBaseBytes, mBaseLayout, kLayout), 0);
        EXPECT_EQ(std::memcmp(mTargetBytes, mTargetLayout, kLayout), 0);
        // Collections made by the tests go first, then the levels, the database and at last the
        // vault.
        for (Attrib::Collection* c : mOwned)
            c->Release();
        mBase->Release();
        mTarget->Release();
        DropEverything();
        mVault->Release();
        AttribFixture::TearDown();
    }

    // Fills one level from a single x and y set. Torque and rear grip share the samples under
    // different ranges, while front grip is flat at 0.5, which stands for 1.0 in its range of 0.8
    // to 1.2. The curves are attached after all three Samples are in the vector, when it no longer
    // grows.
    void BuildLevel(uint8_t* layout, std::vector<Samples>& s, std::vector<float> x, std::vector<float> y, bCurveRange r)
    {
        s.clear();
        s.reserve(3);
        s.emplace_back(x, y);
        s.emplace_back(x, std::vector<float>(x.size(), 0.5f));
        s.emplace_back(x, y);
        // The curves are constructed in place inside the raw layout bytes, which is why the layout
        // arrays are aligned to 16.
        auto* torque = new (layout + kTorque) Curve();
        s[0].AttachTo(*torque, r);
        auto* grip = new (layout + kGrip) Attrib::AxlePairCurve();
        s[1].AttachTo(grip->Front, {0, 100, 0.8f, 1.2f});
        s[2].AttachTo(grip->Rear, {0, 100, 0.9f, 1.5f});
    }

    Attrib::Class* MakeClassKeyed(uint32_t key, std::vector<Attrib::Definition> defs, uint16_t layoutSize)
    {
        // Definitions are passed on in ascending key order, whatever order the caller wrote them
        // in.
        std::sort(defs.begin(), defs.end(), [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
        // The class setup points at this stored copy. Growing mDefinitions later moves the inner
        // vectors but not their elements, so earlier pointers stay valid.
        mDefinitions.push_back(defs);
        Attrib::ClassSetup s;
        s.key = key;
        s.collectionSlots = 8;
        s.definitions = mDefinitions.back().data();
        s.numDefinitions = uint16_t(defs.size());
        s.layoutSize = layoutSize;
        s.defaultSlots = uint16_t(defs.size() + 1);
        Attrib::Class* c = Attrib::Class::Create(s);
        EXPECT_TRUE(mDb->AddClass(c));
        return c;
    }
    // The collection is remembered in mOwned and released by TearDown, so tests must not release
    // it themselves.
    Attrib::Collection* Dynamic(uint32_t classKey, uint32_t key)
    {
        Attrib::Collection* c = Attrib::Collection::CreateDynamic(mDb->GetClass(classKey), nullptr, key, 8);
        EXPECT_NE(c, nullptr);
        mOwned.push_back(c);
        return c;
    }
    // T keeps array types, so a uint32_t[2] is copied as 8 bytes and not as a pointer. A failed
    // assertion leaves Set only, and the calling test goes on.
    template <typename T>
    static void Set(Attrib::Collection* c, const char* name, const T& v)
    {
        ASSERT_TRUE(c->Add(Key(name), 1));
        std::memcpy(c->GetAttributePointer(Key(name), 0), &v, sizeof v);
    }
    // The reference points into the collection's storage, so the instance must stay alive while it
    // is used.
    static const Curve& CurveOf(const Attrib::Instance& i, const char* name)
    {
        return *static_cast<const Curve*>(i.Get(Key(name)).GetElementPointer(0));
    }
    static const Attrib::AxlePairCurve& PairOf(const Attrib::Instance& i, const char* name)
    {
        return *static_cast<const Attrib::AxlePairCurve*>(i.Get(Key(name)).GetElementPointer(0));
    }

    Attrib::Database* mDb = nullptr;
    Attrib::Class* mCarTuning = nullptr;
    Attrib::Vault* mVault = nullptr;
    Attrib::Collection* mBase = nullptr;
    Attrib::Collection* mTarget = nullptr;
    std::vector<Attrib::Collection*> mOwned;
    std::vector<std::vector<Attrib::Definition>> mDefinitions;
    std::vector<Samples> mBaseSamples, mTargetSamples;
    alignas(16) uint8_t mBaseLayout[kLayout] = {};
    alignas(16) uint8_t mTargetLayout[kLayout] = {};
    uint8_t mBaseBytes[kLayout] = {};
    uint8_t mTargetBytes[kLayout] = {};
};

TEST_F(UpgradeCurveTest, CurveTypesCopyIntoArraysOfTheirOwn)
{
    const Attrib::TypeDesc& t = mDb->GetTypeDesc(mDb->GetTypeIndex(Key("Curve")));
    ASSERT_TRUE(t.HasHandler());
    Curve copy;
    t.Copy(&copy, mBaseLayout + kTorque);
    EXPECT_EQ(copy.owned, 1);
    ASSERT_EQ(copy.xCount, 3);
    EXPECT_NE(copy.Y, mBaseSamples[0].y.data());
    // 4000 lies halfway between 1000 and 7000, where the sample is 0.5 and the value 100 + 0.5 *
    // 200 = 200.
    EXPECT_FLOAT_EQ(copy.GetValue(4000.0f), CurveOf(Attrib::Instance(mBase, nullptr), "torque").GetValue(4000.0f));
    // Freeing the old arrays before reading the source would lose the data here, since both are
    // the same object.
    t.Copy(&copy, &copy); // a self-copy keeps the value
    EXPECT_EQ(copy.xCount, 3);
    t.Destruct(&copy);
    EXPECT_EQ(copy.xCount, 0);
    EXPECT_EQ(copy.X, nullptr);
}

// Has no database of its own setup, so the test can register the curve types with other sizes.
class UpgradeCurveTypes : public attribtest::AttribFixture {};

TEST_F(UpgradeCurveTypes, ATypeRegisteredWithAnotherSizeHasNoCurveHandler)
{
    // 48 and 96 bytes are the stored layouts, decoded into native curves; any other size is
    // plain bytes.
    static const Attrib::TypeSetup types[] = {{"Curve", 40}, {"AxlePairCurve", 100}};
    Attrib::Database* db = Attrib::Database::Create(2, types, 2);
    ASSERT_NE(db, nullptr);
    EXPECT_FALSE(db->GetTypeDesc(db->GetTypeIndex(Key("Curve"))).HasHandler());
    EXPECT_FALSE(db->GetTypeDesc(db->GetTypeIndex(Key("AxlePairCurve"))).HasHandler());
    EXPECT_EQ(db->GetTypeDesc(db->GetTypeIndex(Key("Curve"))).GetSize(), 40u);
}

TEST_F(UpgradeCurveTest, BlendCurveWeighsRangesAndTakesTheLargerSampleCount)
{
    const Curve& a = *reinterpret_cast<const Curve*>(mBaseLayout + kTorque);
    const Curve& b = *reinterpret_cast<const Curve*>(mTargetLayout + kTorque);
    struct Case {
        float p;
    };
    // Even at p = 0, where all ranges are the base's, the result has the 5 samples of the target.
    // At p = 0.25 xMax is 0.75 * 7000 + 0.25 * 9000 = 7500 and yMax is 0.75 * 300 + 0.25 * 500 =
    // 350.
    for (const Case c : {Case{0.0f}, Case{0.25f}, Case{1.0f}}) {
        Curve out;
        ASSERT_TRUE(Up::BlendCurve(a, b, c.p, out));
        EXPECT_EQ(out.xCount, 5);
        EXPECT_EQ(out.owned, 1);
        EXPECT_FLOAT_EQ(out.xMin, 1000.0f);
        EXPECT_FLOAT_EQ(out.xMax, (1 - c.p) * 7000.0f + c.p * 9000.0f);
        EXPECT_FLOAT_EQ(out.yMin, (1 - c.p) * 100.0f + c.p * 200.0f);
        EXPECT_FLOAT_EQ(out.yMax, (1 - c.p) * 300.0f + c.p * 500.0f);
        // Resampled and renormalised: rising from 0 to 1.
        EXPECT_FLOAT_EQ(out.Y[0], 0.0f);
        EXPECT_FLOAT_EQ(out.Y[4], 1.0f);
        for (int k = 1; k < 5; ++k)
            EXPECT_GT(out.Y[k], out.Y[k - 1]);
    }
    // A curve without samples cannot be blended: the call returns false and the output stays
    // empty.
    Curve empty, out;
    EXPECT_FALSE(Up::BlendCurve(a, empty, 0.5f, out));
    EXPECT_EQ(out.xCount, 0);
}

TEST_F(UpgradeCurveTest, CollectionBlendWritesOwnedCurvesAndLeavesTheLevelsAlone)
{
    const Attrib::Instance from(mBase, nullptr), to(mTarget, nullptr);
    const Attrib::Instance r = Up::DynamicCollectionFromUpgrading(from, to, 0.5f, 0);
    ASSERT_TRUE(r.Get(Key("torque")).IsDynamic());
    const Curve& t = CurveOf(r, "torque");
    Curve expected;
    ASSERT_TRUE(Up::BlendCurve(CurveOf(from, "torque"), CurveOf(to, "torque"), 0.5f, expected));
    ASSERT_EQ(t.xCount, 5);
    EXPECT_EQ(t.owned, 1);
    EXPECT_NE(t.Y, mBaseSamples[0].y.data());
    // At a power of 0.5 the blended range ends at 8000, so the three positions are its lower end
    // and two points inside it.
    for (float x : {1000.0f, 3000.0f, 6500.0f})
        EXPECT_FLOAT_EQ(t.GetValue(x), expected.GetValue(x));
    // The pair blends front and rear separately.
    const Attrib::AxlePairCurve& g = PairOf(r, "grip");
    Curve front, rear;
    ASSERT_TRUE(Up::BlendCurve(PairOf(from, "grip").Front, PairOf(to, "grip").Front, 0.5f, front));
    ASSERT_TRUE(Up::BlendCurve(PairOf(from, "grip").Rear, PairOf(to, "grip").Rear, 0.5f, rear));
    ASSERT_EQ(g.Front.xCount, 5);
    ASSERT_EQ(g.Rear.xCount, 5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_FLOAT_EQ(g.Front.Y[k], front.Y[k]);
        EXPECT_FLOAT_EQ(g.Rear.Y[k], rear.Y[k]);
    }
}

TEST_F(UpgradeCurveTest, ScaleCurveMultipliesSamplesAndKeepsTheRanges)
{
    const Attrib::Instance base(mBase, nullptr);
    Attrib::Instance w = Up::MakeWorkingCopy(base, "ScaleCurveTest");
    // The working copy's layout holds its own copies of the level's curves.
    const Attrib::Attribute torque = w.Get(Key("torque"));
    ASSERT_TRUE(torque.IsDynamic());
    EXPECT_EQ(CurveOf(w, "torque").owned, 1);
    // Samples 0, 0.5, 1 become 0, 0.65, 1.3, so they may pass 1. As the range stays 100 to 300,
    // only the height above yMin is scaled: the top goes from 300 to 100 + 1.3 * 200 = 360.
    Up::ScaleCurve(torque, 0, 1.3f);
    Up::ScaleAxlePairCurve(w.Get(Key("grip")), 0, 0.5f);
    const Curve& t = CurveOf(w, "torque");
    ASSERT_EQ(t.xCount, 3);
    EXPECT_FLOAT_EQ(t.xMax, 7000.0f);
    EXPECT_FLOAT_EQ(t.yMin, 100.0f);
    EXPECT_FLOAT_EQ(t.yMax, 300.0f);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(t.X[k], mBaseSamples[0].x[size_t(k)]);
        EXPECT_FLOAT_EQ(t.Y[k], float(double(mBaseSamples[0].y[size_t(k)]) * double(1.3f)));
        EXPECT_FLOAT_EQ(t.Y2[k], 0.0f); // a straight line refits to a straight line
    }
    const Attrib::AxlePairCurve& g = PairOf(w, "grip");
    // The factor 0.5 reaches both halves of the pair: 0.5 becomes 0.25 in front and 1 becomes 0.5
    // at the rear.
    EXPECT_FLOAT_EQ(g.Front.Y[1], 0.25f);
    EXPECT_FLOAT_EQ(g.Rear.Y[2], 0.5f);
    EXPECT_FLOAT_EQ(g.Rear.yMax, 1.5f);
    // Read-only values are never scaled.
    Up::ScaleCurve(base.Get(Key("torque")), 0, 2.0f);
}

TEST_F(UpgradeCurveTest, TiltAddsTheWeightsOverTheYRange)
{
    Curve c, out;
    Samples s({0, 0.5f, 1}, {0.2f, 0.4f, 0.6f});
    s.AttachTo(c, {0, 1, 10, 14});
    // At position x the weight is (1 - x) * s + x * (1 - s). With s = 0.8 that is 0.8, 0.5 and 0.2
    // from left to right, each divided by the y range 14 - 10 = 4 before it is added. The first
    // sample thus goes from 0.2 to 0.4 and the last from 0.6 to 0.65.
    Up::TiltedCurve(c, 0.8f, out);
    ASSERT_EQ(out.xCount, 3);
    EXPECT_FLOAT_EQ(out.Y[0], 0.2f + 0.8f / 4.0f);
    EXPECT_FLOAT_EQ(out.Y[1], 0.4f + 0.5f / 4.0f);
    EXPECT_FLOAT_EQ(out.Y[2], 0.6f + 0.2f / 4.0f);
    EXPECT_FLOAT_EQ(out.yMin, 10.0f);
    EXPECT_FLOAT_EQ(out.yMax, 14.0f);
    // An empty y range divides by the maximum.
    Curve flat, tilted;
    // Here yMax - yMin is 0, so the weight 1 at x = 0 is divided by yMax = 2, which adds 0.5.
    s.AttachTo(flat, {0, 1, 2, 2});
    Up::TiltedCurve(flat, 1.0f, tilted);
    EXPECT_FLOAT_EQ(tilted.Y[0], 0.2f + 0.5f);
}

TEST_F(UpgradeCurveTest, CurveShapingControlTiltsTheTargetCurvesByPosition)
{
    Attrib::Collection* target = Dynamic(Key("tuning_target"), Key("torque_shape_target"));
    const uint32_t ref[2] = {Keys::CarTuning(), Key("torque")};
    Set(target, "AttributeReference", ref);
    Set(target, "MinPercent", 20.0f);
    Set(target, "MaxPercent", 60.0f);
    Attrib::Collection* control = Dynamic(Keys::kPhysicsTuningCurve, Key("torque_shape"));
    // The control reaches the torque attribute in two steps: CurveTarget names the target
    // collection, whose AttributeReference names class and attribute.
    Set(control, "CurveTarget", Attrib::RefSpec(Key("tuning_target"), Key("torque_shape_target")));
    Set(control, "CurveMode", int32_t(0));

    const Attrib::Instance base(mBase, nullptr);
    struct Case {
        float position, s;
    };
    // The position is clamped to 0 to 1 and mapped between the two percentages: 0.5 gives 20 + 0.5
    // * 40 = 40 %, so s = 0.4. The other two cases end at the limits 0.6 and 0.2.
    for (const Case c : {Case{0.5f, 0.4f}, Case{2.0f, 0.6f}, Case{-1.0f, 0.2f}}) {
        const Attrib::Instance tuned = Up::Tune(base, {{{0u, Key("torque_shape")}, c.position}});
        const Curve& t = CurveOf(tuned, "torque");
        ASSERT_EQ(t.xCount, 3);
        for (int k = 0; k < 3; ++k) {
            // The tilt weighs by the normalised x, and 200 is the base torque's y range. For s =
            // 0.4 the first sample rises from 0 to 0.4 / 200 = 0.002.
            const float x = mBaseSamples[0].x[size_t(k)];
            EXPECT_FLOAT_EQ(t.Y[k], mBaseSamples[0].y[size_t(k)] + ((1 - x) * c.s + x * (1 - c.s)) / 200.0f)
                << c.position;
        }
    }
    // Another mode shapes nothing.
    std::memcpy(control->GetAttributePointer(Key("CurveMode"), 0), "\1\0\0\0", 4);
    // With CurveMode now 1 the middle sample keeps its 0.5 even at position 1.
    const Attrib::Instance untouched = Up::Tune(base, {{{0u, Key("torque_shape")}, 1.0f}});
    EXPECT_FLOAT_EQ(CurveOf(untouched, "torque").Y[1], 0.5f);
}

} // namespace
