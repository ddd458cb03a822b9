#pragma once
// Shared by the garage tests that read attributes: the vault pack a test wrote, loaded as the game
// loads "Global/attributes.bin" from a disk root of the test's own, and the vault "db" released
// whole at the end (its collections, its memory file and its registration), with the file reads
// it started finished.
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/core/file/bFile.h"
#include "game/engine/services/AttribServices.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"

#include <cstdint>
#include <vector>

namespace garagetest {

// Releases the vault "db" whoever loaded it (nothing when none is registered).
inline void UnloadTestVault()
{
    if (Attrib::Vault* v = Attrib::FindVault("db.vlt")) {
        v->Clean();
        v->Unbind(0);
        Attrib::CollectGarbage();
        v->Release();
        Attrib::UnregisterMemoryFile("db.bin");
        Attrib::UnregisterVault("db.vlt");
        Attrib::CollectGarbage();
    }
    bWaitForReads(nullptr);
    bFlushHandleCache();
}

// A disk root with the attribute database of a pack: LoadVault in SetUp (false, with the vault's
// error, when it does not load), released in TearDown. A subclass tears its own things down first.
class VaultFixture : public fstest::DiskRoot {
protected:
    bool LoadVault(const std::vector<uint8_t>& pack)
    {
        Write("Global/attributes.bin", pack);
        return LoadAttributeDatabase();
    }
    void TearDown() override
    {
        UnloadTestVault();
        DiskRoot::TearDown();
    }
};

} // namespace garagetest
