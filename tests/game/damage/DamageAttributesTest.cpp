// The damage data read from the damage attribute class: the collection named by the driver
// class, its zone curves and threshold records, the latch strength and the object-strength
// bounds; a loaded system without data of its own reads it for every impact.
#include "game/damage/DamageAttributes.h"

#include "demo/DemoAttributes.h"
#include "demo/DemoDamage.h"
#include "game/core/attrib/CurveTypes.h"
#include "game/core/attrib/Vault.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/TypeDesc.h"
#include "game/damage/DamageSystem.h"
#include "game/damage/NameKey.h"
#include "tests/game/core/attrib/AttribTestSupport.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Checks the path from a driver class to the damage numbers an impact uses: the class gives a
// collection name, the name finds a collection in the attribute database, and ReadDamageCollection
// turns that into curves, threshold records and bounds. One fixture builds its own attribute class
// and collections by hand, and the other loads the demo content's pack. Both rely on the database
// set up around each test by their base fixture, so their own data goes in after its setup and
// comes out before its teardown.
TEST(DamageAttributes, CollectionByDriverClass)
{
    // The hot flag changes the name for class 0 but not for class 3, and a class outside the known
    // ones, such as -1, falls back to "front_engine".
    const struct {
        int driverClass;
        bool hot;
        const char* name;
    } cases[] = {{0, false, "human"}, {0, true, "hotcar_human"}, {1, false, "traffic"}, {2, false, "cop"},
                 {3, true, "racer"},  {4, false, "front_engine"}, {-1, false, "front_engine"}};
    for (const auto& c : cases)
        EXPECT_STREQ(DamageCollectionName(c.driverClass, c.hot), c.name) << c.driverClass;
}

class DamageAttributeData : public attribtest::AttribFixture {
protected:
    void SetUp() override
    {
        AttribFixture::SetUp();
        static const Attrib::TypeSetup types[] = {
            {"float", 4}, {"Curve", Attrib::kCurveValueSize}, {"DamageZoneRecord", 32}, {"int32_t", 4}};
        // The sizes have to match what is copied in later: a zone record is 32 bytes, the eight
        // floats written by Make.
        ASSERT_NE(Attrib::Database::Create(4, types, uint32_t(std::size(types))), nullptr);
        auto D = [](uint32_t key, const char* type, uint16_t size, uint8_t flags) {
            return Attrib::Definition{key, attribtest::Key(type), 0, size, 0, flags, 0};
        };
        MakeClassKeyed({D(kDamageZoneCurves, "Curve", Attrib::kCurveValueSize, Attrib::Definition::kArray),
                        D(kDamageZoneThresholds, "DamageZoneRecord", 32, Attrib::Definition::kArray),
                        D(kDamageLatchStrength, "float", 4, 0), D(kDamageObjectLow, "float", 4, 0),
                        D(kDamageObjectHigh, "float", 4, 0)});
        const float x[2] = {0.0f, 100.0f}, y[2] = {0.0f, 1.0f};
        bCurveRange range{};
        // Two points, (0, 0) and (100, 1), make a straight line, so 50 mph reads as 0.5 and 30 mph
        // as 0.3. The arrays the curve is attached to are fixture members and stay valid for the
        // whole test.
        bCurveFromPoints(y, x, 2, &range, sx, sy, sy2, 2);
        rising.Attach(range, sx, sy, sy2, 2);
    }
    void TearDown() override
    {
        // The collections are entries of a class held by the database, so they are released before
        // the base fixture takes its own setup down.
        for (Attrib::Collection* c : owned)
            c->Release();
        AttribFixture::TearDown();
    }
    void MakeClassKeyed(std::vector<Attrib::Definition> defs)
    {
        // The definitions are put in key order, since their keys are hashes and the order they are
        // listed in says nothing about it.
        std::sort(defs.begin(), defs.end(), [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
        // The setup below takes a pointer to this array and not the array itself, so the copy is
        // kept in the fixture instead of in the parameter.
        definitions = defs;
        Attrib::ClassSetup s;
        s.key = kDamageAttributeClass;
        s.collectionSlots = 8;
        s.definitions = definitions.data();
        s.numDefinitions = uint16_t(definitions.size());
        s.defaultSlots = uint16_t(definitions.size() + 1);
        ASSERT_TRUE(Attrib::Database::Get()->AddClass(Attrib::Class::Create(s)));
    }
    // A collection whose zones 0-13 rise linearly to 1.0 at 100 mph, reaching the levels at
    // `levelSpeeds` mph.
    Attrib::Collection* Make(const char* name, uint32_t zones, const float (&levelSpeeds)[3], float latch)
    {
        Attrib::Collection* c = Attrib::Collection::CreateDynamic(
            Attrib::Database::Get()->GetClass(kDamageAttributeClass), nullptr, Attrib::StringToKey(name), 8);
        EXPECT_NE(c, nullptr);
        owned.push_back(c);
        // Both arrays get their length here, before any element is written; the pointers fetched
        // below lead into this storage.
        EXPECT_TRUE(c->Add(kDamageZoneCurves, zones));
        EXPECT_TRUE(c->Add(kDamageZoneThresholds, zones));
        const Attrib::Instance instance(c, nullptr);
        const Attrib::Attribute curves = instance.Get(kDamageZoneCurves);
        for (uint32_t z = 0; z < zones; ++z) {
            // A curve is copied through its type's own descriptor, while the records and single
            // floats are plain bytes and go in with memcpy.
            curves.GetTypeDesc().Copy(curves.GetElementPointer(z), &rising);
            float record[8] = {levelSpeeds[0], levelSpeeds[1], levelSpeeds[2], 0, 0.1f, 0.5f, 0.1f, 0.15f};
            std::memcpy(c->GetAttributePointer(kDamageZoneThresholds, z), record, sizeof record);
        }
        for (auto [key, value] : {std::pair{kDamageLatchStrength, latch}, std::pair{kDamageObjectLow, 100.0f},
                                  std::pair{kDamageObjectHigh, 900.0f}}) {
            EXPECT_TRUE(c->Add(key, 1));
            std::memcpy(c->GetAttributePointer(key, 0), &value, sizeof value);
        }
        return c;
    }

    std::vector<Attrib::Definition> definitions;
    std::vector<Attrib::Collection*> owned;
    float sx[2], sy[2], sy2[2];
    Curve rising;
};

TEST_F(DamageAttributeData, ZonesStrengthAndBoundsAreRead)
{
    const float speeds[3] = {10.0f, 40.0f, 80.0f};
    DamageCollection out;
    ASSERT_TRUE(ReadDamageCollection(Make("racer", 14, speeds, 7.0f), out));
    // The first and last zones that have data of their own, so a loop that stops one short would
    // show up here.
    for (int z : {0, 13}) {
        ASSERT_NE(out.curves[z], nullptr);
        EXPECT_NEAR(out.curves[z]->GetValue(50.0f), 0.5f, 1e-5f);
        EXPECT_EQ(out.records[z][1], 40.0f);
        EXPECT_EQ(out.records[z][7], 0.15f);
    }
    EXPECT_NEAR(out.Damage(20, 30.0f), 0.3f, 1e-5f); // zone 20 reads its mirror
    EXPECT_EQ(out.latchStrength, 7.0f);
    EXPECT_EQ(out.objectLow, 100.0f);
    EXPECT_EQ(out.objectHigh, 900.0f);
    // Fewer zones than the body has: the rest stay empty and do no damage.
    ASSERT_TRUE(ReadDamageCollection(Make("cop", 4, speeds, 1.0f), out));
    EXPECT_NE(out.curves[3], nullptr);
    EXPECT_EQ(out.curves[4], nullptr);
    EXPECT_EQ(out.Damage(4, 90.0f), 0.0f);
    EXPECT_FALSE(ReadDamageCollection(nullptr, out));
    // A failed read clears the curves too, so data from an earlier collection cannot be mistaken
    // for the missing one.
    EXPECT_EQ(out.curves[0], nullptr);
}

TEST_F(DamageAttributeData, ASystemWithoutDataOfItsOwnReadsTheClassesCollection)
{
    const float speeds[3] = {10.0f, 40.0f, 80.0f};
    AttachSystemInPhysics system(nullptr); // no vehicle: the "front_engine" collection
    PartTree& tree = system.Tree();
    AttachPart& body = tree.AddPart(MakeNameKey("BODY"), IdentityMatrix(), kPartHasZones);
    // The body needs a damage slot for each zone before an impact can be stored, and the vector
    // starts with empty pointers, so each one is created here.
    body.zones.resize(kDamageZoneCount);
    for (auto& z : body.zones)
        z = std::make_unique<PartZoneDamage>();
    tree.BuildTree();
    DamageZone& front = system.Zone(3);
    // Zone 3 is given a rectangle 2 wide and 1 high at z = 2, facing +z, which the wall's contact
    // point and opposite normal are chosen to meet.
    const float corners[4][3] = {{-1, 0, 2}, {1, 0, 2}, {1, 1, 2}, {-1, 1, 2}};
    std::memcpy(front.corners, corners, sizeof corners);
    front.normal[2] = 1.0f;
    // Called only after the parts, the zones and the front's corners are in place.
    system.FinishLoad();
    ImpactRecord wall;
    wall.kind = 2;
    wall.contact[2] = 2.0f;
    wall.normal[2] = -1.0f;
    wall.relativeVelocity[2] = -20.0f; // 44.7 mph: level 2 on the front
    // The wall's near face is at 2.5 - 0.6 = 1.9, so it reaches 0.1 past the front plane at z = 2.
    wall.otherBox.centre[1] = 0.5f, wall.otherBox.centre[2] = 2.5f;
    wall.otherBox.half[0] = 3.0f, wall.otherBox.half[1] = 2.0f, wall.otherBox.half[2] = 0.6f;
    const bMatrix4 upright = IdentityMatrix();
    system.ApplyImpact(wall, upright);
    EXPECT_EQ(system.Zones().level[3], 0.0f) << "no collection of the class yet";
    // The collection is made after the system has loaded and has already taken a hit. The same
    // wall now does damage, so the lookup cannot be a result remembered from loading or from the
    // first impact.
    Make("front_engine", 14, speeds, 1.0f);
    system.ApplyImpact(wall, upright);
    // 44.7 mph lies between the 40 and 80 thresholds, so the second of the three levels is
    // reached.
    EXPECT_GE(system.Zones().level[3], 2.0f);
    EXPECT_GT(system.OverallLevel(), 0.0f);
}

// The demo content's damage data, written into the global vault and loaded back.
class DemoDamageData : public attribtest::AttribFixture {
protected:
    void TearDown() override
    {
        // The vault is unloaded while the database still exists and before the pack's bytes go
        // away: members are destroyed only after TearDown.
        attribtest::UnloadDbVault(attribtest::CleanFirst::No);
        AttribFixture::TearDown();
    }
    std::vector<uint8_t> pack = nrtools::WriteDemoAttributesPack();
};

TEST_F(DemoDamageData, EveryDriverClassFindsTheDemoDamageData)
{
    ASSERT_NE(Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false), nullptr)
        << Attrib::GetLastVaultError();
    // Class 4 stands for all the unlisted ones, since they share its fallback name.
    for (int driverClass : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(driverClass);
        const Attrib::Collection* c = Attrib::FindCollectionWithDefault(
            kDamageAttributeClass, Attrib::StringToKey(DamageCollectionName(driverClass, false)));
        DamageCollection data;
        ASSERT_TRUE(ReadDamageCollection(c, data));
        // Only these 14 zones are stored; higher ones read the data of their mirror.
        for (int z = 0; z < 14; ++z) {
            ASSERT_NE(data.curves[z], nullptr) << z;
            // The expected value is worked out from the demo's own full-damage speed, so a change
            // to that constant does not break the check as long as the curve stays a straight line
            // from zero.
            EXPECT_NEAR(data.curves[z]->GetValue(50.0f), 50.0f / nrtools::kDemoDamageFullMph, 1e-5f);
            EXPECT_EQ(data.records[z][1], nrtools::kDemoDamageLevelMph[1]);
            EXPECT_EQ(data.records[z][7], 0.7f);
        }
        EXPECT_EQ(data.latchStrength, nrtools::kDemoLatchStrength);
        EXPECT_EQ(data.objectLow, 100.0f);
        EXPECT_EQ(data.objectHigh, 900.0f);
    }
}

} // namespace
