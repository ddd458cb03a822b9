#pragma once
// Unloading the vault "db" that a test or benchmark loaded from a pack, the way the screens unload
// it. Free of the test framework, so benchmarks can use it too.
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace attribtest {

enum class CleanFirst : bool { No = false, Yes = true };

// When the vault "db" is loaded: cleans it (if asked), unbinds and releases it, unregisters its
// memory file and its name, and collects the garbage. Returns false only when a vault was loaded but
// its memory file "db.bin" was not registered.
inline bool UnloadDbVault(CleanFirst clean = CleanFirst::Yes)
{
    Attrib::Vault* v = Attrib::FindVault("db.vlt");
    if (v == nullptr)
        return true;
    if (clean == CleanFirst::Yes)
        v->Clean();
    v->Unbind(0);
    Attrib::CollectGarbage();
    v->Release();
    const bool registered = Attrib::UnregisterMemoryFile("db.bin");
    Attrib::UnregisterVault("db.vlt");
    Attrib::CollectGarbage();
    return registered;
}

// A test's own attribute database: while the scope lives the attribute system takes its blocks
// from calloc and free; Load loads a pack as the vault "db"; at the end the vault is unloaded,
// every class released, the database emptied and the previous allocator put back.
class OwnDatabaseScope {
public:
    OwnDatabaseScope() : mPrevious(Attrib::SetAllocator(Attrib::AllocatorHooks{&Allocate, &Free, nullptr})) {}
    ~OwnDatabaseScope()
    {
        UnloadDbVault();
        if (Attrib::Database* db = Attrib::Database::Get()) {
            db->CollectGarbage();
            std::vector<Attrib::Class*> classes;
            for (uint32_t k = db->GetFirstClass(); k; k = db->GetNextClass(k))
                classes.push_back(db->GetClass(k));
            for (Attrib::Class* c : classes)
                c->Release();
            db->MarkExportUnbound();
            db->CollectGarbage();
        }
        Attrib::SetAllocator(mPrevious);
    }
    OwnDatabaseScope(const OwnDatabaseScope&) = delete;
    OwnDatabaseScope& operator=(const OwnDatabaseScope&) = delete;

    // Loads the pack (kept for the scope's life) as the vault "db"; false when it does not load.
    bool Load(std::vector<uint8_t> pack)
    {
        mPack = std::move(pack);
        mLoaded = Attrib::LoadVaultPack(mPack.data(), mPack.size(), "db", nullptr, 0, 0, false) != nullptr;
        return mLoaded;
    }
    bool Loaded() const { return mLoaded; }

private:
    static void* Allocate(void*, size_t size, const char*) { return std::calloc(1, size); }
    static void Free(void*, void* block, size_t) { std::free(block); }

    Attrib::AllocatorHooks mPrevious;
    std::vector<uint8_t> mPack;
    bool mLoaded = false;
};

} // namespace attribtest
