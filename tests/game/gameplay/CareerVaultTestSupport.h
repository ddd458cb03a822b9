#pragma once
// Gameplay records loaded as the vault "career" beside a database "db" of their class, for the
// tests that read career collections (showrooms, shops); unloaded when the scope ends.
#include "formats/GameplayPackWriter.h"
#include "formats/VaultWriter.h"
#include "game/core/attrib/Vault.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <cstdint>
#include <vector>

namespace careertest {

class CareerRecordsVault {
public:
    CareerRecordsVault() = default;
    CareerRecordsVault(const CareerRecordsVault&) = delete;
    CareerRecordsVault& operator=(const CareerRecordsVault&) = delete;
    bool Load(const std::vector<nrtools::GameplayRecord>& records)
    {
        nrtools::VaultWriter w("db");
        w.AddDatabase(8, 256, nrtools::GameplayAttributeTypes());
        nrtools::AddGameplayClass(w, records);
        if (!mDb.Load(nrtools::WriteVaultPack({{"db", w.Build()}})))
            return false;
        mPack = nrtools::WriteVaultPack({{"career", nrtools::WriteGameplayVault("career", records)}});
        mVault = Attrib::LoadVaultPack(mPack.data(), mPack.size(), "career", nullptr, 0, 0, false);
        return mVault != nullptr;
    }
    ~CareerRecordsVault()
    {
        if (mVault == nullptr)
            return;
        mVault->Unbind(0);
        Attrib::CollectGarbage();
        mVault->Release();
        Attrib::UnregisterMemoryFile("career.bin");
        Attrib::UnregisterVault("career.vlt");
        Attrib::CollectGarbage();
    }

private:
    attribtest::OwnDatabaseScope mDb;
    std::vector<uint8_t> mPack;
    Attrib::Vault* mVault = nullptr;
};

} // namespace careertest
