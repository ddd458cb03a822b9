#pragma once
// The front-end attribute vault as the showroom's load and unload stages ask for it: the load
// reads and registers it when no one has yet (a missing or bad file is reported by the reader)
// and tells the caller exactly once, with the vault or null; the unload releases only a vault that
// this load registered, so a vault the front end's start-up registered stays for its other users.
#include "game/frontend/public/IGarage.h"

#include <cstdint>

namespace GarageFrontEndVault {

void Load(VaultLoadedCallback callback, void* context);
void Unload();
// Whether the vault now registered is the one the garage's load registered.
bool Owned();

// The loader's one-shot listener: told 1 when a load registered the vault, 0 when a request
// loaded nothing (already loaded, a load already in flight, no file or no memory).
using Listener = void (*)(int32_t result, void* data);
// Stores the listener, replacing an earlier one.
void SetListener(Listener listener, void* data);
// Tells the listener (when set) and forgets it.
void NotifyListener(int32_t result);
// Loads the vault file and registers it as the vault "frontend": asynchronously (the read
// completes while the file system is serviced; a second request meanwhile reads nothing) or at
// once. The memory and streamer flags choose where a console build would place the buffer; here
// they are kept with the request only.
void LoadVault(bool memoryFlag, bool streamerFlag, bool asynchronous);
bool LoadInFlight();

} // namespace GarageFrontEndVault
