#include "game/frontend/garage/GarageFrontEndVault.h"

#include "game/core/file/bFile.h"
#include "game/frontend/framework/FEFrontEndData.h"

namespace GarageFrontEndVault {

namespace {
bool gOwned = false;
} // namespace

void Load(VaultLoadedCallback callback, void* context)
{
    if (!FEFrontEndVault::IsLoaded()) {
        gOwned = false;
        if (bFileExists(FEFrontEndVault::kPath))
            gOwned = FEFrontEndVault::LoadFrontendVault();
    }
    if (callback != nullptr)
        callback(FEFrontEndVault::GetVault(), context);
}

void Unload()
{
    if (gOwned && FEFrontEndVault::IsLoaded())
        FEFrontEndVault::UnloadFrontendVault();
    gOwned = false;
}

bool Owned() { return gOwned && FEFrontEndVault::IsLoaded(); }

} // namespace GarageFrontEndVault
