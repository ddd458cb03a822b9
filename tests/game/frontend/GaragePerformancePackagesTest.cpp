// The performance packages from a vault written in their stored 32-bit form: a record of an
// entries pointer slot, four prices in words 3-6 and the entry count in byte 29, decoded into a
// native package; a missing level or collection is no package, and a count that runs past the
// entries' block is refused.
#include "formats/VaultWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/core/file/bFile.h"
#include "game/engine/services/AttribServices.h"
#include "game/frontend/garage/FEPerformanceStateManager.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"
#include "tests/game/frontend/GarageVaultSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr const char* kPackageType = "PerformancePackageRecord";
constexpr uint16_t kPackageSize = 32;

uint32_t PkKey(const char* name) { return Attrib::StringToKey(name); }

// One package record; `entries` goes into the data block just before it unless `last`, which
// puts the record first and the entries at the very end of the block.
struct PerformancePackageSpec {
    const char* collection;
    const char* level;
    float prices[4];
    std::vector<int32_t> entries; // pairs
    uint8_t count;
};

std::vector<uint8_t> PackageVaultPack(const std::vector<PerformancePackageSpec>& specs, const PerformancePackageSpec& last)
{
    nrtools::VaultWriter w("db");
    w.AddDatabase(16, 64, {{kPackageType, kPackageSize}});
    nrtools::VaultClass packages;
    packages.key = IPerformancePackages::kClassKey;
    packages.collectionSlots = 8;
    for (const char* level : {"level1", "level2", "level3", "level4"})
        packages.definitions.push_back({PkKey(level), PkKey(kPackageType), 0, kPackageSize, 0, 0});
    w.AddClass(packages);

    auto record = [](const PerformancePackageSpec& s) {
        std::vector<uint8_t> r(kPackageSize, 0);
        std::memcpy(r.data() + 8, s.prices, sizeof s.prices);
        r[28] = s.count;
        return r;
    };
    std::vector<nrtools::VaultCollection> collections;
    auto node = [&](const PerformancePackageSpec& s, uint32_t at) {
        for (nrtools::VaultCollection& c : collections)
            if (c.key == PkKey(s.collection)) {
                c.nodes.push_back({PkKey(s.level), at, PkKey(kPackageType), 0x00});
                return;
            }
        nrtools::VaultCollection c;
        c.key = PkKey(s.collection);
        c.classKey = packages.key;
        c.nodes.push_back({PkKey(s.level), at, PkKey(kPackageType), 0x00});
        collections.push_back(c);
    };
    for (const PerformancePackageSpec& s : specs) {
        const uint32_t entriesAt = w.AddData(s.entries.data(), s.entries.size() * 4, 4);
        const std::vector<uint8_t> r = record(s);
        const uint32_t at = w.AddData(r.data(), r.size(), 4);
        w.AddDataSlot(at, entriesAt);
        node(s, at);
    }
    const std::vector<uint8_t> r = record(last);
    const uint32_t at = w.AddData(r.data(), r.size(), 4);
    const uint32_t entriesAt = w.AddData(last.entries.data(), last.entries.size() * 4, 4);
    w.AddDataSlot(at, entriesAt);
    node(last, at);
    for (const nrtools::VaultCollection& c : collections)
        w.AddCollection(c);
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

class GaragePerformancePackages : public garagetest::VaultFixture {
protected:
    void SetUp() override
    {
        VaultFixture::SetUp();
        const std::vector<PerformancePackageSpec> specs = {
            {"power", "level1", {1000.0f, 1500.5f, 2000.0f, 2500.0f}, {6, 0, 0, 0, 3, 1}, 3},
            {"handling", "level3", {10.0f, 20.0f, 30.0f, 40.0f}, {2, 2, 4, 2}, 2},
        };
        // A count of 200 entries where the block holds two.
        const PerformancePackageSpec runaway{"power", "level2", {1.0f, 2.0f, 3.0f, 4.0f}, {1, 1, 2, 2}, 200};
        ASSERT_TRUE(LoadVault(PackageVaultPack(specs, runaway))) << Attrib::GetLastVaultError();
    }
    void TearDown() override
    {
        VaultFixture::TearDown();
    }
    IPerformancePackages packages;
};

} // namespace

TEST_F(GaragePerformancePackages, RecordsDecodeIntoNativePackages)
{
    PerformancePackage power;
    ASSERT_TRUE(packages.Find(false, 1, &power));
    EXPECT_FLOAT_EQ(power.prices[0], 1000.0f);
    EXPECT_FLOAT_EQ(power.prices[1], 1500.5f);
    EXPECT_FLOAT_EQ(power.prices[3], 2500.0f);
    ASSERT_EQ(power.entries.size(), 3u);
    EXPECT_EQ(power.entries[0].partType, 6);
    EXPECT_EQ(power.entries[1].level, 0);
    EXPECT_EQ(power.entries[2].partType, 3);
    EXPECT_EQ(power.entries[2].level, 1);

    PerformancePackage handling;
    ASSERT_TRUE(packages.Find(true, 3, &handling));
    ASSERT_EQ(handling.entries.size(), 2u);
    EXPECT_EQ(handling.entries[1].partType, 4);
    EXPECT_FLOAT_EQ(handling.prices[2], 30.0f);
}

TEST_F(GaragePerformancePackages, MissingOrOverlongRecordsAreNoPackage)
{
    PerformancePackage out;
    EXPECT_FALSE(packages.Find(true, 1, &out));  // no such level
    EXPECT_FALSE(packages.Find(false, 5, &out)); // outside 1..4
    EXPECT_FALSE(packages.Find(false, 0, &out));
    EXPECT_FALSE(packages.Find(false, 1, nullptr));
    EXPECT_FALSE(packages.Find(false, 2, &out)) << "a count past the entries' block is refused";
}
