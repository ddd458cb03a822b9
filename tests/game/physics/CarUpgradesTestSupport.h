/*
 * Sets up and takes down the world the upgrade tests run in. SetUp registers the types and classes
 * first, then lays collections over byte buffers held by the fixture, copies those bytes aside and
 * routes upgrade reports into a list. Tests add parts, modifiers and vehicles through helpers that
 * write records at fixed byte offsets, and they read results back through small accessors.
 * Collections made by the helpers belong to the fixture, which releases them in TearDown after
 * comparing the buffers with their copies. ScriptedParts stands in for the car's installed parts
 * and needs no database itself.
 */
#pragma once
// A small attribute database for the upgrade tests, built in code: car_tuning levels (a base and a
// target from a vault, so tests can check that they stay as written), a default forced-induction
// unit, parts, part physics, upgrade sets and a pvehicle class.
#include "game/physics/UpgradeBlend.h"

#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Vault.h"
#include "tests/game/core/attrib/AttribTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <list>
#include <map>
#include <tuple>
#include <vector>


namespace carupgradetest {

using attribtest::Key;
namespace Up = Physics::Upgrades;
using Keys = Physics::Upgrades::Keys;

// The size is in bytes and has to agree with the size registered for the same type name in SetUp,
// for example 12 for Attrib::RefSpec.
inline Attrib::Definition D(uint32_t key, const char* type, uint16_t offset, uint16_t size, uint8_t flags, uint16_t maxCount = 0)
{
    return Attrib::Definition{key, Key(type), offset, size, maxCount, flags, 0};
}

// A slot missing from the map answers false and leaves the output as it was. A slot that holds a
// null part answers true, and tests use that difference to provoke the NULL partAttributes report.
struct ScriptedParts : Up::IUpgradeParts {
    std::map<int, Up::InstalledPart> slots;
    bool GetInstalledPart(int slot, Up::InstalledPart& out) const override
    {
        auto it = slots.find(slot);
        if (it == slots.end())
            return false;
        out = it->second;
        return true;
    }
    std::string GetSlotName(int slot) const override { return "SLOT" + std::to_string(slot); }
};

// The short form of a value modifier, which PartPhysics expands to the 32-byte record. byElement
// has a default and stands last, so most cases can list just four values.
struct Modifier {
    uint32_t classKey;
    uint32_t attributeKey;
    uint32_t type;
    float operand;
    uint8_t byElement = 0;
};

class CarUpgradesTest : public attribtest::AttribFixture {
protected:
    // Byte offsets into the 64-byte car_tuning layout. The 16-byte wing sits at 16 to 31, the
    // 12-byte reference at 32 to 43 and the 8-byte grip at 48 to 55, so no two values overlap.
    static constexpr uint16_t kMass = 0, kGears = 4, kWing = 16, kFiRef = 32, kGrip = 48;

    // The order matters: types before classes, classes before collections, buffer contents before
    // the collections laid over them, and the byte copies after all of these.
    void SetUp() override
    {
        AttribFixture::SetUp();
        // The sizes cover the records the helpers write by hand: PhysicsUpgrade is two keys and a
        // float, 4 + 4 + 4 = 12, and UpgradeDescription is a 12-byte reference and a float, 16.
        static const Attrib::TypeSetup types[] = {{"int32_t", 4},       {"float", 4},  {"Attrib::RefSpec", 12},
                                                  {"Attrib::Types::Vector4", 16}, {"ValueModifier", 32},
                                                  {"StatBoost", 8},
                                                  {"AxlePair", 8}, {"UpgradeDescription", 16}, {"PhysicsUpgrade", 12},
                                                  {"PhysicsTuningPreset", 20}, {"PhysicsTuningSliderUnlock", 16},
                                                  {"PhysicsTuningDescription", 16}, {"AttributeReference", 8},
                                                  {"uint8_t", 1}, {"uint32_t", 4}};
        mDb = Attrib::Database::Create(16, types, uint32_t(std::size(types)));
        // Stops here on failure, since the class helper below uses mDb at once.
        ASSERT_NE(mDb, nullptr);
        // torque and spring share offset 0 with mass in this list but are not read from the
        // layout: AddArray attaches torque as a separate node, and spring gets no value in SetUp.
        mCarTuning = MakeClassKeyed(Keys::CarTuning(),
                                    {D(Key("mass"), "float", kMass, 4, 0x02), D(Key("gears"), "int32_t", kGears, 4, 0x02),
                                     D(Key("wing"), "Attrib::Types::Vector4", kWing, 16, 0x02),
                                     D(Keys::kForcedInductionRef, "Attrib::RefSpec", kFiRef, 12, 0x22),
                                     D(Key("grip"), "AxlePair", kGrip, 8, 0x02), D(Key("torque"), "float", 0, 4, 0x01),
                                     D(Key("spring"), "float", 0, 4, 0x00)},
                                    64);
        mForced = MakeClassKeyed(Keys::ForcedInductionClass(), {D(Key("boost"), "float", 0, 4, 0x02)}, 16);
        MakeClassKeyed(Keys::kPartPhysics,
                       {D(Keys::kValueModifiers, "ValueModifier", 0, 32, 0x01), D(Keys::kStatBoosts, "StatBoost", 0, 8, 0x01),
                        D(Keys::kForcedInduction, "Attrib::RefSpec", 0, 12, 0x20),
                        D(Keys::kUpgradeDescriptions, "UpgradeDescription", 0, 16, 0x01),
                        D(Keys::kTuningPresets, "PhysicsTuningPreset", 0, 20, 0x01),
                        D(Keys::kSliderUnlocks, "PhysicsTuningSliderUnlock", 0, 16, 0x01)},
                       0);
        MakeClassKeyed(Keys::kPhysicsUpgradeSet, {D(Up::BlendKeys::PhysicsUpgrades(), "PhysicsUpgrade", 0, 12, 0x01)}, 0);
        MakeClassKeyed(Keys::kPhysicsTuningSlider, {D(Key("tunings"), "PhysicsTuningDescription", 0, 16, 0x01)}, 0);
        MakeClassKeyed(Key("tuning_target"),
                       {D(Key("AttributeReference"), "AttributeReference", 0, 8, 0x00), D(Key("IsElement"), "uint8_t", 0, 1, 0x00),
                        D(Key("ElementIndex"), "uint32_t", 0, 4, 0x00), D(Key("MinPercent"), "float", 0, 4, 0x00),
                        D(Key("MaxPercent"), "float", 0, 4, 0x00)},
                       0);
        MakeClassKeyed(Keys::kTuningSliderList, {D(Key("sliders"), "Attrib::RefSpec", 0, 12, 0x21)}, 0);
        MakeClassKeyed(Keys::PVehicle(), {D(Keys::CarTuning(), "Attrib::RefSpec", 0, 12, 0x21)}, 0);
        MakeClassKeyed(Keys::kCarPart,
                       {D(Keys::kPhysics, "Attrib::RefSpec", 0, 12, 0x21), D(Keys::kAudio, "Attrib::RefSpec", 0, 12, 0x21)}, 0);

        mVault = Attrib::NewObject<Attrib::Vault>("Attrib::Vault");
        // The fixture's own reference. TearDown expects it to be the last one left.
        mVault->AddRef();
        const float mass = 1500.0f, boost = 0.5f;
        const int32_t gears = 6;
        std::memcpy(mBaseLayout + kMass, &mass, 4);
        std::memcpy(mBaseLayout + kGears, &gears, 4);
        // wing becomes 1, 2, 3, 4 in the base; the loop for the target writes 5, 6, 7, 8, so each
        // component has its own value in both levels.
        for (int i = 0; i < 4; ++i) {
            const float w = float(i + 1);
            std::memcpy(mBaseLayout + kWing + 4 * i, &w, 4);
        }
        std::memcpy(mUnitLayout, &boost, 4);
        // The two halves of the target's grip differ, 2 and 4 against 1 and 1 in the base, so a
        // result that confuses them is visible.
        const float grip[2] = {1.0f, 1.0f}, targetGrip[2] = {2.0f, 4.0f}, targetMass = 2000.0f;
        const int32_t targetGears = 7;
        std::memcpy(mBaseLayout + kGrip, grip, 8);
        std::memcpy(mTargetLayout + kMass, &targetMass, 4);
        std::memcpy(mTargetLayout + kGears, &targetGears, 4);
        std::memcpy(mTargetLayout + kGrip, targetGrip, 8);
        for (int i = 0; i < 4; ++i) {
            const float w = float(i + 5);
            std::memcpy(mTargetLayout + kWing + 4 * i, &w, 4);
        }
        mBase = Attrib::Collection::CreateFromVault(mCarTuning, Key("base"), 0, 4, 0, mBaseLayout, mVault, nullptr);
        // The array node is attached before PrepareBoundValues is called, here and for the target.
        AddArray(mBase, Key("torque"), mBaseTorque, {1.0f, 2.0f, 3.0f, 4.0f});
        mBase->PrepareBoundValues();
        mTarget = Attrib::Collection::CreateFromVault(mCarTuning, Key("target"), 0, 4, 0, mTargetLayout, mVault, nullptr);
        // Six values against four in the base, so that tests also meet arrays of unequal length.
        AddArray(mTarget, Key("torque"), mTargetTorque, {10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f});
        mTarget->PrepareBoundValues();
        // The copies are taken once the collections are prepared, so TearDown measures changes
        // made by the test and not by the setup.
        std::memcpy(mTorqueBytes, mBaseTorque, sizeof mTorqueBytes);
        mDefaultUnit = Attrib::Collection::CreateFromVault(mForced, Attrib::kDefaultCollectionKey, 0, 4, 0, mUnitLayout,
                                                           mVault, nullptr);
        mDefaultUnit->PrepareBoundValues();
        std::memcpy(mBaseBytes, mBaseLayout, sizeof mBaseBytes);
        std::memcpy(mTargetBytes, mTargetLayout, sizeof mTargetBytes);
        std::memcpy(mUnitBytes, mUnitLayout, sizeof mUnitBytes);
        // The sink captures this fixture, so it has to be removed before the fixture goes away;
        // TearDown does that first.
        Up::SetReportSink([this](const std::string& t) { mReports.push_back(t); });
    }
    // Compares the buffers before releasing the collections, then lets go of the helpers'
    // collections, the three levels made in SetUp and finally the vault.
    void TearDown() override
    {
        Up::SetReportSink(nullptr);
        // Read-only levels stay byte for byte as written.
        EXPECT_EQ(std::memcmp(mBaseBytes, mBaseLayout, sizeof mBaseBytes), 0);
        EXPECT_EQ(std::memcmp(mUnitBytes, mUnitLayout, sizeof mUnitBytes), 0);
        EXPECT_EQ(std::memcmp(mTargetBytes, mTargetLayout, sizeof mTargetBytes), 0);
        EXPECT_EQ(std::memcmp(mTorqueBytes, mBaseTorque, sizeof mTorqueBytes), 0);
        for (Attrib::Collection* c : mOwned)
            c->Release();
        mBase->Release();
        mTarget->Release();
        mDefaultUnit->Release();
        DropEverything();
        // With the collections released and DropEverything done, a higher count means that
        // something still holds the vault.
        EXPECT_EQ(mVault->GetRefCount(), 1u);
        mVault->Release();
        AttribFixture::TearDown();
    }

    // Definitions may be listed in any order, since they are sorted by key here. Failures use
    // EXPECT_ because the ASSERT_ macros can't be used in a function that returns a value.
    Attrib::Class* MakeClassKeyed(uint32_t key, std::vector<Attrib::Definition> defs, uint16_t layoutSize)
    {
        std::sort(defs.begin(), defs.end(), [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
        // The class setup points into this stored copy, not into the parameter, which ends with
        // the call.
        mDefinitions.push_back(defs);
        Attrib::ClassSetup s;
        s.key = key;
        s.collectionSlots = 8;
        s.definitions = mDefinitions.back().data();
        s.numDefinitions = uint16_t(defs.size());
        s.layoutSize = layoutSize;
        // One slot more than there are definitions: the seven of car_tuning give 8.
        s.defaultSlots = uint16_t(defs.size() + 1);
        Attrib::Class* c = Attrib::Class::Create(s);
        EXPECT_TRUE(mDb->AddClass(c));
        return c;
    }

    // A read-only float array node whose elements live in the test's buffer.
    void AddArray(Attrib::Collection* c, uint32_t key, uint8_t* buffer, const std::vector<float>& values)
    {
        const uint16_t type = mDb->GetTypeIndex(Key("float"));
        // Eight bytes of header come before the elements: the count twice, the element size of 4
        // and the type index. Four torque values thus take 8 + 16 = 24 bytes, and a 64-byte buffer
        // has room for 14.
        const uint16_t header[4] = {uint16_t(values.size()), uint16_t(values.size()), 4, type};
        std::memcpy(buffer, header, 8);
        std::memcpy(buffer + 8, values.data(), 4 * values.size());
        // The node receives the buffer's address as an integer, so the buffer must outlive the
        // collection.
        ASSERT_TRUE(c->AddNode(key, type, reinterpret_cast<uintptr_t>(buffer), Attrib::kNodeArray, true));
    }
    // Meant for float arrays: the cast does not check the attribute's type. The result has as many
    // values as the attribute reports.
    static std::vector<float> Floats(const Attrib::Instance& i, uint32_t key)
    {
        std::vector<float> out;
        const Attrib::Attribute a = i.Get(key);
        for (uint32_t k = 0; k < a.GetLength(); ++k)
            out.push_back(*static_cast<const float*>(a.GetElementPointer(k)));
        return out;
    }
    // A physics_upgrade_set listing (class, attribute, power) entries.
    Attrib::Collection* UpgradeSet(uint32_t key, const std::vector<std::tuple<uint32_t, uint32_t, float>>& entries)
    {
        Attrib::Collection* c = Dynamic(Keys::kPhysicsUpgradeSet, key);
        const uint32_t attr = Up::BlendKeys::PhysicsUpgrades();
        // The attribute is added and given its full length before the loop asks for pointers to
        // its elements.
        EXPECT_TRUE(c->Add(attr, uint32_t(entries.size())));
        EXPECT_TRUE(Attrib::Instance(c, nullptr).Get(attr).SetLength(uint32_t(entries.size())));
        for (size_t k = 0; k < entries.size(); ++k) {
            // The fields go to offsets 0, 4 and 8 of a 12-byte entry.
            uint8_t* e = static_cast<uint8_t*>(c->GetAttributePointer(attr, uint32_t(k)));
            std::memcpy(e, &std::get<0>(entries[k]), 4);
            std::memcpy(e + 4, &std::get<1>(entries[k]), 4);
            std::memcpy(e + 8, &std::get<2>(entries[k]), 4);
        }
        return c;
    }
    // A part_physics collection naming upgrade sets with weights.
    Attrib::Collection* UpgradePart(uint32_t key, const std::vector<std::pair<uint32_t, float>>& sets)
    {
        // With no modifiers PartPhysics returns a bare collection, so the part carries upgrade
        // descriptions alone.
        Attrib::Collection* c = PartPhysics(key, {});
        EXPECT_TRUE(c->Add(Keys::kUpgradeDescriptions, uint32_t(sets.size())));
        EXPECT_TRUE(Attrib::Instance(c, nullptr).Get(Keys::kUpgradeDescriptions).SetLength(uint32_t(sets.size())));
        for (size_t k = 0; k < sets.size(); ++k) {
            auto* e = static_cast<uint8_t*>(c->GetAttributePointer(Keys::kUpgradeDescriptions, uint32_t(k)));
            // The reference fills the first 12 bytes of the 16-byte entry and the weight follows
            // at offset 12.
            reinterpret_cast<Attrib::RefSpec*>(e)->SetKeys(Keys::kPhysicsUpgradeSet, sets[k].first);
            std::memcpy(e + 12, &sets[k].second, 4);
        }
        return c;
    }

    // The collection is recorded in mOwned and released in TearDown, so callers borrow the pointer
    // and must not release it themselves.
    Attrib::Collection* Dynamic(uint32_t classKey, uint32_t key)
    {
        Attrib::Collection* c = Attrib::Collection::CreateDynamic(mDb->GetClass(classKey), nullptr, key, 8);
        EXPECT_NE(c, nullptr);
        mOwned.push_back(c);
        return c;
    }
    // A read-only (loaded) pvehicle whose car_tuning levels lie in loaded data (kept by the fixture
    // until the end of the test; *data receives its address) as an array node.
    Attrib::Collection* LoadedVehicle(uint32_t key, const std::vector<uint32_t>& levels, uint8_t** data = nullptr)
    {
        // The size is counted in 8-byte words, rounded up by the extra one: three levels need 8 +
        // 36 = 44 bytes, 44 / 8 gives 5, and 6 words hold 48. Using uint64_t also aligns the
        // header and the references.
        uint8_t* buffer = reinterpret_cast<uint8_t*>(mLoaded.emplace_back(1 + (8 + 12 * levels.size()) / 8).data());
        if (data)
            *data = buffer;
        const uint16_t refType = mDb->GetTypeIndex(Key("Attrib::RefSpec"));
        const uint16_t header[4] = {uint16_t(levels.size()), uint16_t(levels.size()), 12, refType};
        std::memcpy(buffer, header, 8);
        for (size_t i = 0; i < levels.size(); ++i) {
            // Each reference is written as raw words: class key, collection key and a third word
            // left at zero.
            const uint32_t ref[3] = {Keys::CarTuning(), levels[i], 0};
            std::memcpy(buffer + 8 + 12 * i, ref, 12);
        }
        Attrib::Collection* pv = Attrib::Collection::CreateFromVault(mDb->GetClass(Keys::PVehicle()), key, 0, 4, 0,
                                                                     nullptr, mVault, nullptr);
        // With no levels the vehicle gets no car_tuning node at all, rather than an empty array.
        if (!levels.empty()) {
            EXPECT_TRUE(pv->AddNode(Keys::CarTuning(), refType, reinterpret_cast<uintptr_t>(buffer), Attrib::kNodeArray, true));
        }
        pv->PrepareBoundValues();
        mOwned.push_back(pv);
        return pv;
    }
    // Array attributes need their length set before elements are written. For a single-value
    // attribute that step is skipped, so pass exactly one reference.
    static void SetRefs(Attrib::Collection* c, uint32_t attribute, const std::vector<Attrib::RefSpec>& refs)
    {
        ASSERT_TRUE(c->Add(attribute, uint32_t(refs.size())));
        Attrib::Instance i(c, nullptr);
        if (c->GetClass()->GetDefinition(attribute)->IsArray()) {
            ASSERT_TRUE(i.Get(attribute).SetLength(uint32_t(refs.size())));
        }
        for (size_t k = 0; k < refs.size(); ++k)
            static_cast<Attrib::RefSpec*>(c->GetAttributePointer(attribute, uint32_t(k)))->SetKeys(refs[k].GetClassKey(),
                                                                                                  refs[k].GetCollectionKey());
    }
    // An empty list returns early, and the collection then has no modifier attribute at all, which
    // differs from having an empty one.
    Attrib::Collection* PartPhysics(uint32_t key, const std::vector<Modifier>& modifiers)
    {
        Attrib::Collection* c = Dynamic(Keys::kPartPhysics, key);
        if (modifiers.empty())
            return c;
        EXPECT_TRUE(c->Add(Keys::kValueModifiers, uint32_t(modifiers.size())));
        Attrib::Instance i(c, nullptr);
        EXPECT_TRUE(i.Get(Keys::kValueModifiers).SetLength(uint32_t(modifiers.size())));
        for (size_t k = 0; k < modifiers.size(); ++k) {
            // Starts as zeros, so the bytes between the flag at offset 8 and the type at offset 24
            // are defined when the whole record is copied.
            uint8_t e[32] = {};
            std::memcpy(e + 0, &modifiers[k].classKey, 4);
            std::memcpy(e + 4, &modifiers[k].attributeKey, 4);
            e[8] = modifiers[k].byElement;
            std::memcpy(e + 24, &modifiers[k].type, 4);
            std::memcpy(e + 28, &modifiers[k].operand, 4);
            std::memcpy(c->GetAttributePointer(Keys::kValueModifiers, uint32_t(k)), e, 32);
        }
        return c;
    }
    // The position in physicsKeys is what a kit number selects. The references store keys only, so
    // a part may name physics that no test has created.
    Attrib::Collection* Part(uint32_t key, const std::vector<uint32_t>& physicsKeys)
    {
        Attrib::Collection* c = Dynamic(Keys::kCarPart, key);
        std::vector<Attrib::RefSpec> refs;
        for (uint32_t k : physicsKeys)
            refs.emplace_back(Keys::kPartPhysics, k);
        SetRefs(c, Keys::kPhysics, refs);
        return c;
    }
    // Returns -1 when the attribute has no element, so a missing value doesn't pass for 0.
    static float F(const Attrib::Instance& i, uint32_t key)
    {
        float v = -1.0f;
        if (const void* p = i.Get(key).GetElementPointer(0))
            std::memcpy(&v, p, 4);
        return v;
    }
    // Reads the four raw bytes without conversion, which lets a test check an int32 that holds a
    // float's bits. A missing element gives 0xFFFFFFFF.
    static uint32_t U(const Attrib::Instance& i, uint32_t key)
    {
        uint32_t v = 0xFFFFFFFFu;
        if (const void* p = i.Get(key).GetElementPointer(0))
            std::memcpy(&v, p, 4);
        return v;
    }
    // Reads the collection key from the car's own reference without resolving it, so it also works
    // when the unit does not exist.
    static uint32_t UnitKey(const Attrib::Instance& car)
    {
        const auto* r = static_cast<const Attrib::RefSpec*>(car.Get(Keys::kForcedInductionRef).GetElementPointer(0));
        return r ? r->GetCollectionKey() : 0xFFFFFFFFu;
    }
    // Matches a complete report, including its newline, at any place in the list.
    bool Reported(const std::string& text) const { return std::find(mReports.begin(), mReports.end(), text) != mReports.end(); }

    Attrib::Database* mDb = nullptr;
    Attrib::Class* mCarTuning = nullptr;
    Attrib::Class* mForced = nullptr;
    Attrib::Vault* mVault = nullptr;
    Attrib::Collection* mBase = nullptr;
    Attrib::Collection* mDefaultUnit = nullptr;
    // Holds one reference for each collection made by Dynamic or LoadedVehicle.
    std::vector<Attrib::Collection*> mOwned;
    // A list, so that adding another vehicle does not move the earlier entries.
    std::list<std::vector<uint64_t>> mLoaded;
    std::vector<std::string> mReports;
    Attrib::Collection* mTarget = nullptr;
    // Aligned to 16 bytes so that wing, at offset 16, is aligned as well. The size equals the
    // layout size given to the car_tuning class.
    alignas(16) uint8_t mBaseLayout[64] = {};
    alignas(16) uint8_t mTargetLayout[64] = {};
    uint8_t mTargetBytes[64] = {};
    alignas(16) uint8_t mBaseTorque[64] = {};
    alignas(16) uint8_t mTargetTorque[64] = {};
    uint8_t mTorqueBytes[64] = {};
    alignas(16) uint8_t mUnitLayout[16] = {};
    // The copy TearDown compares with mBaseLayout; it must have the same size, since memcmp runs
    // over sizeof this array.
    uint8_t mBaseBytes[64] = {};
    uint8_t mUnitBytes[16] = {};
};

} // namespace carupgradetest
