#pragma once
// What the marker, character, icon and map tests share: a fixture that loads gameplay records
// (with the templates every instance derives from) as a vault after the "db" vault that defines
// their attributes, with an active instance table; and the packing of typed array elements.
#include "formats/GameplayPackWriter.h"
#include "formats/VaultWriter.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/gameplay/instances/GInstanceTable.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/gameplay/GameplayTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gmtest {

using nrtools::GameplayRecord;

// The elements as the little-endian bytes of a typed array.
template <typename T>
std::vector<uint8_t> ElementBytes(const std::vector<T>& elements)
{
    std::vector<uint8_t> out(elements.size() * sizeof(T));
    if (!elements.empty())
        std::memcpy(out.data(), elements.data(), out.size());
    return out;
}

class GmRecordsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        mDb = std::make_unique<attribtest::OwnDatabaseScope>();
        ASSERT_TRUE(mTable.Allocate(256));
        GInstanceTable::SetActive(&mTable);
    }
    void TearDown() override
    {
        UnloadRecords();
        GInstanceTable::SetActive(nullptr);
        mTable.Free();
        mDb.reset();
    }
    // Loads the records with the templates as the vault "gmrecs". Once per test.
    bool LoadRecords(std::vector<GameplayRecord> records)
    {
        std::vector<GameplayRecord> all = gptest::TemplateRecords();
        all.insert(all.end(), records.begin(), records.end());
        if (mVault != nullptr || !mDb->Load(gptest::GameplayDbPack(all, mMoreTypes))) {
            ADD_FAILURE() << "db: " << Attrib::GetLastVaultError();
            return false;
        }
        mVaultPack = nrtools::WriteVaultPack({{"gmrecs", nrtools::WriteGameplayVault("gmrecs", all)}});
        mVault = Attrib::LoadVaultPack(mVaultPack.data(), mVaultPack.size(), "gmrecs", nullptr, 0, 0, false);
        if (mVault == nullptr)
            ADD_FAILURE() << Attrib::GetLastVaultError();
        return mVault != nullptr;
    }
    void UnloadRecords()
    {
        if (mVault == nullptr)
            return;
        mVault->Unbind(0);
        Attrib::CollectGarbage();
        mVault->Release();
        Attrib::UnregisterMemoryFile("gmrecs.bin");
        Attrib::UnregisterVault("gmrecs.vlt");
        Attrib::CollectGarbage();
        mVault = nullptr;
    }

    std::unique_ptr<attribtest::OwnDatabaseScope> mDb;
    // Types the database holds beside the gameplay ones (for classes a test adds itself).
    std::vector<std::pair<std::string, uint32_t>> mMoreTypes;
    GInstanceTable mTable;
    std::vector<uint8_t> mVaultPack;
    Attrib::Vault* mVault = nullptr;
};

} // namespace gmtest
