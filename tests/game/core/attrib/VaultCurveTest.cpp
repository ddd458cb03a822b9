// Curves in vault data: the stored layout's pointer slots resolved into native curves that read
// the loaded arrays, written by the vault writer and read back; malformed stored curves fail the
// load with an error and leave nothing behind.
#include "formats/VaultWriter.h"
#include "game/core/attrib/CurveTypes.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/Vault.h"
#include "tests/game/core/attrib/AttribTestSupport.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Attrib;
using attribtest::Key;
using nrtools::VaultWriter;

namespace {

using CurveData = VaultWriter::CurveData;

// Writes packs from generated curves, loads them as the vault "db" and compares the native curves
// with the generator's output, so Ramp supplies both the input and the expected values. BuildPack
// makes one class and one collection with a single, a paired, an array and an empty curve, and
// Options spoils one aspect of it. The fixture unloads the vault before the base class looks for
// leaked blocks. After a load that fails on purpose, the tests clean up by hand before they build
// the next pack.
CurveData Ramp(float scale, int points)
{
    CurveData c;
    c.xMin = 0.0f, c.xMax = 100.0f * scale, c.yMin = 1.0f, c.yMax = 1.0f + scale, c.fifth = 0.5f;
    // Needs at least 2 points, as points - 1 is a divisor. Four points give x = 0, 1/3, 2/3, 1, y
    // = 0, 1/9, 4/9, 1 and y2 = 0, 0.25, 0.5, 0.75; x and y are fractions of the ranges set above.
    for (int i = 0; i < points; ++i) {
        c.x.push_back(float(i) / float(points - 1));
        c.y.push_back(float(i * i) / float((points - 1) * (points - 1)));
        c.y2.push_back(0.25f * float(i));
    }
    return c;
}

// The defaults give a pack that loads. Cases fill this by position, so the order of the fields
// matters.
struct Options {
    std::function<void(CurveData&)> damage; // applied to the scalar curve
    bool layoutCurve = false;               // a curve definition inside the layout
    bool cutArray = false;                  // the scalar's Y slot points 4 bytes before the end
};

std::vector<uint8_t> BuildPack(const Options& o = {})
{
    VaultWriter w("db");
    w.AddDatabase(8, 64, {{"float", 4}, {"Curve", 48}, {"AxlePairCurve", 96}});
    nrtools::VaultClass shape;
    shape.key = Key("shape");
    shape.collectionSlots = 4;
    // 52 is the 4 bytes of "scale" plus the 48 of a stored curve, which then starts at offset 4.
    shape.layoutSize = o.layoutCurve ? 52 : 4;
    // Bit 0x02 is set on just the definitions placed in the layout: "scale", and "torque" when
    // layoutCurve asks for it.
    shape.definitions = {{Key("scale"), Key("float"), 0, 4, 0, 0x02},
                         {Key("torque"), Key("Curve"), uint16_t(o.layoutCurve ? 4 : 0), 48, 0,
                          uint8_t(o.layoutCurve ? 0x22 : 0x20)},
                         {Key("grip"), Key("AxlePairCurve"), 0, 96, 0, 0x20},
                         {Key("steps"), Key("Curve"), 0, 48, 0, 0x21},
                         {Key("flat"), Key("Curve"), 0, 48, 0, 0x20}};
    w.AddClass(shape);
    std::vector<uint8_t> layout(shape.layoutSize, 0);
    const float scale = 2.0f;
    std::memcpy(layout.data(), &scale, 4);
    CurveData torque = Ramp(1.0f, 4);
    // Applied before the curve is written, so that the damage reaches the stored form.
    if (o.damage)
        o.damage(torque);
    nrtools::VaultCollection c{Key("car"), Key("shape"), 0, 0, 0, true, w.AddData(layout.data(), layout.size()), {}};
    // The offset is kept because cutArray later redirects a slot inside this curve.
    const uint32_t torqueAt = w.AddCurves({torque});
    c.nodes.push_back({Key("torque"), torqueAt, Key("Curve"), 0x00});
    // Two curves written in one call form the pair, 2 * 48 = 96 bytes, front first.
    c.nodes.push_back({Key("grip"), w.AddCurves({Ramp(2.0f, 3), Ramp(3.0f, 5)}), Key("AxlePairCurve"), 0x00});
    // The elements have 2, 6 and 3 points, so an element that read its neighbour's arrays or
    // counts would be noticed.
    c.nodes.push_back({Key("steps"), w.AddCurves({Ramp(1.0f, 2), Ramp(4.0f, 6), Ramp(5.0f, 3)}, true), Key("Curve"), 0x02});
    // A curve without points is valid and has to load as an empty one.
    c.nodes.push_back({Key("flat"), w.AddCurves({CurveData{}}), Key("Curve"), 0x00});
    w.AddCollection(c);
    if (o.cutArray) {
        // The Y array named as lying 4 bytes before the end of the data block.
        const uint32_t end = w.DataSize();
        // Only one float fits in the last 4 bytes, while the four points of "torque" need 16, so
        // the array would run 12 bytes past the end. This must follow the last AddData or
        // AddCurves, or the end would move.
        w.AddDataSlot(torqueAt + 28, end - 4);
    }
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

class VaultCurveTest : public attribtest::AttribFixture {
protected:
    // The vault goes first, since the base TearDown expects that no collection is still
    // referenced. When nothing is loaded, the unload does nothing.
    void TearDown() override
    {
        attribtest::UnloadDbVault(attribtest::CleanFirst::No);
        EXPECT_EQ(GetMemoryFileUseCount("db.bin"), -1);
        AttribFixture::TearDown();
    }
    // The loader gets a raw pointer into the caller's bytes. Packs meant to load are kept in
    // mPack, which outlives the unload in TearDown.
    Vault* Load(std::vector<uint8_t>& pack) { return LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false); }

    static void ExpectCurve(const Curve& c, const CurveData& d, const char* what)
    {
        SCOPED_TRACE(what);
        EXPECT_EQ(c.xMin, d.xMin);
        EXPECT_EQ(c.xMax, d.xMax);
        EXPECT_EQ(c.yMin, d.yMin);
        EXPECT_EQ(c.yMax, d.yMax);
        EXPECT_EQ(c.fifth, d.fifth);
        // Curves decoded from the vault do not own their arrays, unlike the run-time copy, where
        // this reads 1.
        EXPECT_EQ(c.owned, 0);
        // The counts are asserted before the loop, which indexes all three arrays by the expected
        // x count. A mismatch ends this helper but not the calling test.
        ASSERT_EQ(c.xCount, int(d.x.size()));
        ASSERT_EQ(c.yCount, int(d.y.size()));
        ASSERT_EQ(c.y2Count, int(d.y2.size()));
        for (size_t i = 0; i < d.x.size(); ++i) {
            EXPECT_EQ(c.X[i], d.x[i]);
            EXPECT_EQ(c.Y[i], d.y[i]);
            EXPECT_EQ(c.Y2[i], d.y2[i]);
        }
    }

    std::vector<uint8_t> mPack;
};

} // namespace

TEST_F(VaultCurveTest, StoredCurvesReadBackAsNativeCurves)
{
    mPack = BuildPack();
    ASSERT_NE(Load(mPack), nullptr) << GetLastVaultError();
    const Database* db = Database::Get();
    const TypeDesc& curveType = db->GetTypeDesc(db->GetTypeIndex(Key("Curve")));
    // The type keeps two sizes: that of the native curve in memory and the 48 bytes of the stored
    // form.
    EXPECT_EQ(curveType.GetSize(), kCurveValueSize);
    EXPECT_EQ(curveType.storedSize, 48u);
    EXPECT_TRUE(curveType.HasHandler());

    const Instance car(FindCollection(Key("shape"), Key("car")), nullptr);
    ASSERT_NE(car.GetCollection(), nullptr);
    const Attribute torque = car.Get(Key("torque"));
    EXPECT_EQ(torque.GetType(), Key("Curve"));
    const auto& t = *static_cast<const Curve*>(torque.GetElementPointer(0));
    ExpectCurve(t, Ramp(1.0f, 4), "torque");
    // The curve evaluates through the loaded arrays.
    EXPECT_FLOAT_EQ(t.GetValue(100.0f), 2.0f);
    // For Ramp(1, 4) the last y fraction is 1, so x = 100 gives 1 + 1 * (2 - 1) = 2, and x = 0
    // gives yMin, 1.
    EXPECT_FLOAT_EQ(t.GetValue(0.0f), 1.0f);
    const auto& grip = *static_cast<const AxlePairCurve*>(car.Get(Key("grip")).GetElementPointer(0));
    ExpectCurve(grip.Front, Ramp(2.0f, 3), "front");
    ExpectCurve(grip.Rear, Ramp(3.0f, 5), "rear");
    const Attribute steps = car.Get(Key("steps"));
    ASSERT_EQ(steps.GetLength(), 3u);
    // Scales and point counts must match the "steps" curves in BuildPack.
    const float scales[3] = {1.0f, 4.0f, 5.0f};
    const int points[3] = {2, 6, 3};
    for (uint32_t i = 0; i < 3; ++i)
        ExpectCurve(*static_cast<const Curve*>(steps.GetElementPointer(i)), Ramp(scales[i], points[i]), "steps");
    ExpectCurve(*static_cast<const Curve*>(car.Get(Key("flat")).GetElementPointer(0)), CurveData{}, "flat");
    EXPECT_EQ(*static_cast<const float*>(car.Get(Key("scale")).GetElementPointer(0)), 2.0f);

    // A run-time copy clones the loaded arrays into arrays of its own.
    Instance copy(car);
    // The new collection needs a "torque" value of its own before its element can serve as the
    // target of the copy.
    ASSERT_TRUE(copy.Modify(Key("shape"), Key("copy"), 0));
    ASSERT_TRUE(copy.Add(Key("torque"), 1));
    void* to = copy.Get(Key("torque")).GetElementPointer(0);
    // Goes through the type's own copy, because a plain memory copy would leave both curves
    // pointing at the same arrays.
    curveType.Copy(to, &t);
    const auto& cloned = *static_cast<const Curve*>(to);
    EXPECT_EQ(cloned.owned, 1);
    EXPECT_NE(cloned.X, t.X);
    EXPECT_FLOAT_EQ(cloned.GetValue(50.0f), t.GetValue(50.0f));
}

TEST_F(VaultCurveTest, MalformedStoredCurvesFailTheLoad)
{
    const struct {
        const char* what;
        // In the braces below the order is damage, layoutCurve, cutArray; a nullptr damage leaves
        // the function empty, so BuildPack skips it. The first case drops one y2 value, leaving
        // counts of 4, 4 and 3.
        Options options;
        const char* error;
    } cases[] = {
        {"counts differ", {[](CurveData& c) { c.y2.pop_back(); }}, "malformed stored value"},
        {"array past the data", {nullptr, false, true}, "malformed stored value"},
        {"curve inside the layout", {nullptr, true, false}, "keeps decoded values in a fixed block"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> pack = BuildPack(c.options);
        EXPECT_EQ(Load(pack), nullptr);
        EXPECT_NE(std::string(GetLastVaultError()).find(c.error), std::string::npos) << GetLastVaultError();
        EXPECT_EQ(FindVault("db.vlt"), nullptr);
        // Done by hand because UnloadDbVault returns early when no vault is found and would leave
        // the file registered.
        UnregisterMemoryFile("db.bin");
        CollectGarbage();
        // Removes the database as well, so the next case starts without one, and reports anything
        // the failed load left referenced.
        DropEverything();
    }
}

// Class-level curves: a class's static curves are decoded into the block the program registered for
// the class, each definition's offset placing its curve in the block; static data too short for a
// definition's stored curve fails the load with an error and leaves the block as it was.
TEST_F(VaultCurveTest, StaticCurvesOfAClassAreDecodedIntoTheProgramsBlock)
{
    static Curve block[3];
    static const StaticBlockEntry table[1] = {{Key("levels"), block, uint32_t(sizeof block)}};
    SetStaticBlockTable(table, 1);
    // A guard object, so that the table is also withdrawn when an ASSERT leaves the test early.
    struct Unregister {
        ~Unregister() { SetStaticBlockTable(nullptr, 0); }
    } unregister;
    const std::vector<CurveData> curves = {Ramp(1.0f, 2), Ramp(4.0f, 6), Ramp(5.0f, 3)};
    // Three curves are written each time; storedCurves changes only the size the class declares.
    // With 2, the third definition's curve lies beyond that size.
    auto build = [&](uint32_t storedCurves) {
        VaultWriter w("db");
        w.AddDatabase(8, 64, {{"float", 4}, {"Curve", 48}, {"AxlePairCurve", 96}});
        nrtools::VaultClass levels;
        levels.key = Key("levels");
        levels.collectionSlots = 2;
        // Keys sort in another order than the slots: the offsets decide.
        const char* names[3] = {"rise", "fall", "catch"};
        // Offsets step by the native size, since they place curves in the program's block, while
        // the size field is that of the stored form.
        for (uint32_t i = 0; i < 3; ++i)
            levels.definitions.push_back({Key(names[i]), Key("Curve"), uint16_t(i * kCurveValueSize), 48, 0, 0x30});
        levels.staticOffset = w.AddCurves(curves);
        levels.staticSize = storedCurves * VaultWriter::kStoredCurveSize;
        w.AddClass(levels);
        w.AddCollection({Key("default"), Key("levels"), 0, 0, 0, false, 0, {}});
        return nrtools::WriteVaultPack({{"db", w.Build()}});
    };

    // The short pack goes first, while the block is still untouched; after a good load the zero
    // counts below would prove nothing.
    std::vector<uint8_t> shortPack = build(2);
    EXPECT_EQ(Load(shortPack), nullptr);
    EXPECT_NE(std::string(GetLastVaultError()).find("past the class's static data"), std::string::npos)
        << GetLastVaultError();
    for (const Curve& c : block)
        EXPECT_EQ(c.xCount, 0) << "a failed load wrote the block";
    UnregisterMemoryFile("db.bin");
    CollectGarbage();
    DropEverything();

    mPack = build(3);
    ASSERT_NE(Load(mPack), nullptr) << GetLastVaultError();
    // The class uses the registered block itself as its static data, not a copy of it.
    EXPECT_EQ(Database::Get()->GetClass(Key("levels"))->GetStaticData(), block);
    const char* what[3] = {"slot 0", "slot 1", "slot 2"};
    for (int i = 0; i < 3; ++i)
        ExpectCurve(block[i], curves[size_t(i)], what[i]);
    // Slot 1 holds Ramp(4, 6), whose x range ends at 400, where the value is yMax = 1 + 4 = 5.
    EXPECT_FLOAT_EQ(block[1].GetValue(400.0f), 5.0f);
    // Unloads here instead of waiting for TearDown, so that the block can be checked afterwards
    // and the table is still registered during the unload.
    attribtest::UnloadDbVault(attribtest::CleanFirst::No);
    // Unloaded with the class: the block keeps nothing of the vault's data.
    for (const Curve& c : block)
        EXPECT_EQ(c.X, nullptr);
}
