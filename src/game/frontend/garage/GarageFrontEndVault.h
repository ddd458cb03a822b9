#pragma once
// The front-end attribute vault as the showroom's load and unload stages ask for it: the load
// reads and registers it when no one has yet (a missing or bad file is reported by the reader)
// and tells the caller exactly once, with the vault or null; the unload releases only a vault that
// this load registered, so a vault the front end's start-up registered stays for its other users.
#include "game/frontend/garage/IGarage.h"

namespace GarageFrontEndVault {

void Load(VaultLoadedCallback callback, void* context);
void Unload();
// Whether the vault now registered is the one the garage's load registered.
bool Owned();

} // namespace GarageFrontEndVault
