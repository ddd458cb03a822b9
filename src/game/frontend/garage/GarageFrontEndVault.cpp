/*
 * Loads and registers the front-end vault on two paths and records in gOwned whether this code did
 * the registering. Load works at once and answers through the callback it is given. LoadVault
 * answers through the one-shot listener, so SetListener has to come before it; its asynchronous
 * branch keeps the request in gPending until ReadDone passes the bytes to Register. Unload relies
 * on gOwned to leave a vault registered elsewhere in place.
 */
#include "game/frontend/garage/GarageFrontEndVault.h"

#include "game/core/file/bFile.h"
#include "game/frontend/framework/FEFrontEndData.h"

#include <cstdint>
#include <vector>

namespace GarageFrontEndVault {

namespace {
bool gOwned = false;
Listener gListener = nullptr;
void* gListenerData = nullptr;

struct PendingLoad {
    bool inFlight = false;
    bool memoryFlag = false;
    bool streamerFlag = false;
    std::vector<uint8_t> buffer;
} gPending;

void Register(const std::vector<uint8_t>& image)
{
    const bool registered = FEFrontEndVault::RegisterFrontendVault(image.data(), image.size());
    if (registered)
        gOwned = true;
    NotifyListener(registered ? 1 : 0);
}

void ReadDone(void*)
{
    // Cleared before the listener runs, so a listener that asks for another load is not turned
    // away as a duplicate.
    gPending.inFlight = false;
    std::vector<uint8_t> image;
    // The swap empties the shared buffer, so a new request made by the listener cannot overwrite
    // the image being registered.
    image.swap(gPending.buffer);
    Register(image);
}
} // namespace

void SetListener(Listener listener, void* data)
{
    gListener = listener;
    gListenerData = data;
}

void NotifyListener(int32_t result)
{
    // The listener is copied and cleared before the call, so it may install a successor from
    // inside its own callback without losing it.
    const Listener listener = gListener;
    void* data = gListenerData;
    gListener = nullptr;
    gListenerData = nullptr;
    if (listener != nullptr)
        listener(result, data);
}

bool LoadInFlight() { return gPending.inFlight; }

void LoadVault(bool memoryFlag, bool streamerFlag, bool asynchronous)
{
    if (FEFrontEndVault::IsLoaded() || gPending.inFlight) {
        NotifyListener(0);
        return;
    }
    const int size = bFileSize(FEFrontEndVault::kPath);
    if (size <= 0) {
        NotifyListener(0);
        return;
    }
    if (!asynchronous) {
        gOwned = FEFrontEndVault::LoadFrontendVault();
        NotifyListener(gOwned ? 1 : 0);
        return;
    }
    bFile* file = bOpen(FEFrontEndVault::kPath, BFILE_READ);
    if (file == nullptr) {
        NotifyListener(0);
        return;
    }
    gPending.buffer.assign(size_t(size), 0);
    gPending.inFlight = true;
    gPending.memoryFlag = memoryFlag;
    gPending.streamerFlag = streamerFlag;
    const int count = file->ReadAsync(gPending.buffer.data(), size, &ReadDone, nullptr);
    if (count != size)
        gPending.buffer.resize(size_t(count > 0 ? count : 0));
    bClose(file);
}

void Load(VaultLoadedCallback callback, void* context)
{
    if (!FEFrontEndVault::IsLoaded()) {
        // No vault is registered here, so an ownership mark left from an earlier load is stale.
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
