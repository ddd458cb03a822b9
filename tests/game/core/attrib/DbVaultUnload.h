#pragma once
// Unloading the vault "db" that a test or benchmark loaded from a pack, the way the screens unload
// it. Free of the test framework, so benchmarks can use it too.
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"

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

} // namespace attribtest
