/*
 * Loads the front end's data and keeps it for lookup: the front-end vault, the sorted row keys of
 * an attribute class, the camera group keys and the race routes. The vault works inside its pack's
 * memory, so both are held together and given up together in UnloadFrontendVault. The key lists
 * are copies taken from the attribute database when their load function runs, so a vault loaded
 * later does not show in them until they are loaded again. Routes are parsed from a binary image
 * into a separate list that replaces the table only when it is complete.
 */
#include "game/frontend/framework/FEFrontEndData.h"

#include "game/camera/public/ICameras.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "game/core/string/bStringHash.h"
#include "game/frontend/framework/FETableImage.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

using FETableImage::ReadF32;
using FETableImage::ReadU32;

} // namespace

// ---- the front-end vault ----

namespace FEFrontEndVault {
namespace {

// Doubles as the loaded flag; the vault, pack and bin pointers are set and cleared together.
Attrib::Vault* gVault = nullptr;
uint8_t* gPack = nullptr; // the pack image; the vault is bound in place, so it stays while loaded
void* gBin = nullptr;     // the copy of the ".bin" block registered as "frontend.bin"
Listener gListener = nullptr;

// Takes over the pack only when it succeeds. On a refusal the memory stays the caller's to free,
// and the listener keeps waiting for a later load.
bool Register(uint8_t* pack, size_t size)
{
    void* bin = nullptr;
    Attrib::Vault* vault = Attrib::LoadVaultPack(pack, size, kName, &bin, 0, 0, true);
    if (vault == nullptr) {
        host::DebugOutput((std::string("nightrun: the front-end vault is refused: ") + Attrib::GetLastVaultError() + "\n").c_str());
        return false;
    }
    // Stored before the listener runs, so IsLoaded and GetVault already answer for the new vault
    // inside it.
    gVault = vault;
    gPack = pack;
    gBin = bin;
    if (Listener listener = gListener) {
        // Cleared ahead of the call, so a listener that sets a new one from inside does not lose
        // it.
        gListener = nullptr; // one shot
        listener(1);
    }
    return true;
}

} // namespace

void SetListener(Listener listener) { gListener = listener; }

bool LoadFrontendVault(bool keep, const char* path)
{
    (void)keep; // the pack stays while the vault is bound in it; it goes with the unload
    // With a vault loaded the path is not even looked at; another pack needs an unload first.
    if (gVault != nullptr)
        return true;
    int size = 0;
    void* data = bGetFile(path, &size, 0);
    if (data == nullptr) {
        host::DebugOutput("nightrun: the front-end vault pack is missing\n");
        return false;
    }
    if (!Register(static_cast<uint8_t*>(data), size_t(size))) {
        bFree(data);
        return false;
    }
    return true;
}

bool RegisterFrontendVault(const void* pack, size_t size)
{
    if (gVault != nullptr)
        return true;
    if (pack == nullptr || size == 0)
        return false;
    // The vault needs memory that outlives this call, so the caller's pack is copied and stays the
    // caller's. The copy comes from bMalloc because the unload frees it with bFree.
    auto* copy = static_cast<uint8_t*>(bMalloc(int(size), 0, 0));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, pack, size);
    if (!Register(copy, size)) {
        bFree(copy);
        return false;
    }
    return true;
}

void UnloadFrontendVault()
{
    if (gVault == nullptr)
        return;
    // Its collections go (the database cleaned of what it refers to), then the vault and its
    // two registered names.
    if (Attrib::Vault* global = Attrib::FindVault("db.vlt"))
        global->Clean();
    gVault->Unbind(0);
    Attrib::CollectGarbage();
    gVault->Release();
    Attrib::UnregisterMemoryFile("frontend.bin");
    Attrib::UnregisterVault("frontend.vlt");
    Attrib::CollectGarbage();
    // Both blocks go last: the vault is bound inside the pack, so freeing it before the release
    // and the final collection would leave references into freed memory.
    if (gBin != nullptr)
        bFree(gBin);
    if (gPack != nullptr)
        bFree(gPack);
    gVault = nullptr;
    gBin = nullptr;
    gPack = nullptr;
}

Attrib::Vault* GetVault() { return gVault; }
bool IsLoaded() { return gVault != nullptr; }

} // namespace FEFrontEndVault

// ---- the front-end table ----

std::vector<uint32_t> LoadFrontEndTable(uint32_t classKey)
{
    std::vector<uint32_t> keys;
    Attrib::Database* db = Attrib::Database::Get();
    Attrib::Class* cls = db != nullptr ? db->GetClass(classKey) : nullptr;
    if (cls == nullptr)
        return keys;
    // The count also bounds the walk, so a chain of keys that never reached 0 would still end.
    const uint32_t limit = cls->GetNumCollections();
    for (uint32_t key = cls->GetFirstCollection(); key != 0 && keys.size() < limit; key = cls->GetNextCollection(key))
        keys.push_back(key);
    // Sorting makes the result independent of the order in which the database stores the
    // collections.
    std::sort(keys.begin(), keys.end());
    return keys;
}

namespace {
std::vector<uint32_t> gStartupTable;
} // namespace

const std::vector<uint32_t>& FEGetFrontEndTable() { return gStartupTable; }

size_t FELoadStartupTable()
{
    // Replaces the contents behind the reference that FEGetFrontEndTable hands out, so iterators
    // into the old list must not be kept across this call.
    gStartupTable = LoadFrontEndTable(Attrib::StringToKey(kFrontEndRowClass));
    return gStartupTable.size();
}

// ---- camera groups ----

namespace FEICECameraGroups {
namespace {
std::vector<uint32_t> gKeys;
} // namespace

// "Garage_in" becomes "FEICECAM_GARAGE_IN". Only a to z are raised, whatever the locale, and names
// that differ just in case share one group key. A null name gives the bare prefix.
std::string TakeName(const char* cameraName)
{
    std::string name = "FEICECAM_";
    for (const char* p = cameraName; p != nullptr && *p != '\0'; ++p)
        name += (*p >= 'a' && *p <= 'z') ? char(*p - 'a' + 'A') : *p;
    return name;
}

uint32_t GroupKey(const char* cameraName) { return bStringHash(TakeName(cameraName).c_str()); }

namespace {

void AddGroup(const char* cameraName)
{
    const uint32_t key = GroupKey(cameraName);
    if (std::find(gKeys.begin(), gKeys.end(), key) == gKeys.end())
        gKeys.push_back(key);
    // The cameras are told even when the key was already listed; only the key list is kept free of
    // duplicates.
    Seam<ICameras>::Get().AddFrontEndCameraGroup(cameraName);
}

// The text in the first field of a collection's layout (a slot resolved through its vault), null
// when there is none or it does not end inside the data it leads into.
const char* LayoutName(const Attrib::Collection* entry)
{
    if (entry == nullptr || entry->GetClass() == nullptr || entry->GetClass()->GetLayoutSize() < 4 ||
        entry->GetLayout() == nullptr || entry->GetVault() == nullptr)
        return nullptr;
    Attrib::Vault::Resolved text;
    // The order of the tests matters: the length for memchr is only meaningful once both pointers
    // are set and the start lies before the end.
    if (!entry->GetVault()->Lookup(entry->GetLayout(), text) || text.pointer == nullptr || text.end == nullptr ||
        text.pointer >= text.end || std::memchr(text.pointer, 0, size_t(text.end - text.pointer)) == nullptr)
        return nullptr;
    // Points into the vault's data and is valid only while that stays loaded; CinematicTableNames
    // copies it at once.
    return reinterpret_cast<const char*>(text.pointer);
}

} // namespace

// Starts a new list and returns the number of different keys: "a", "A" and a null entry give 1.
size_t Create(const char* const* cameraNames, size_t count)
{
    gKeys.clear();
    for (size_t i = 0; cameraNames != nullptr && i < count; ++i)
        if (cameraNames[i] != nullptr)
            AddGroup(cameraNames[i]);
    return gKeys.size();
}

// Collections without a readable name are skipped, so there can be fewer names than collections.
std::vector<std::string> CinematicTableNames()
{
    std::vector<std::string> names;
    Attrib::Database* db = Attrib::Database::Get();
    Attrib::Class* table = db != nullptr ? db->GetClass(kCinematicTableKey) : nullptr;
    if (table == nullptr)
        return names;
    const uint32_t count = table->GetNumCollections();
    uint32_t key = table->GetFirstCollection();
    for (uint32_t i = 0; i < count && key != 0; ++i, key = table->GetNextCollection(key))
        if (const char* name = LayoutName(Attrib::FindCollection(kCinematicTableKey, key)))
            names.emplace_back(name);
    return names;
}

// Adds to the groups already there. The result counts the names read, so a name whose key was
// already known is counted too.
size_t AddCinematicTable()
{
    const std::vector<std::string> names = CinematicTableNames();
    for (const std::string& name : names)
        AddGroup(name.c_str());
    return names.size();
}

const std::vector<uint32_t>& Keys() { return gKeys; }
bool Has(uint32_t key) { return std::find(gKeys.begin(), gKeys.end(), key) != gKeys.end(); }
// Drops only the keys held here; the cameras are not told.
void Clear() { gKeys.clear(); }

} // namespace FEICECameraGroups

// ---- the route table ----

FERouteTable& FERouteTable::Get()
{
    static FERouteTable table;
    return table;
}

FERouteTable::LoadResult FERouteTable::Load(const void* data, size_t size)
{
    // The old routes go first, so a failed load leaves an empty table, and pointers from an
    // earlier Find end here.
    mRoutes.clear();
    const auto* p = static_cast<const uint8_t*>(data);
    if (const LoadResult head = FETableImage::CheckHead<LoadResult>(p, size, 16, kMagic, kVersion);
        head != LoadResult::Ok)
        return head;
    const uint32_t count = ReadU32(p + 8);
    // A key (4 bytes), three vectors of three floats (36) and the segment count (4).
    constexpr size_t kRouteHead = 44;
    // Dividing avoids the overflow a multiplication could have with a huge count, and it bounds
    // the reserve below. An image of 104 bytes has room for (104 - 16) / 44 = 2 routes at most.
    if (count > (size - 16) / kRouteHead)
        return LoadResult::Truncated;
    std::vector<FERoute> routes;
    routes.reserve(count);
    size_t at = 16;
    for (uint32_t r = 0; r < count; ++r) {
        // The test on the count allowed for route heads only; segments read since then have used
        // up space, so the rest is measured again.
        if (size - at < kRouteHead)
            return LoadResult::Truncated;
        FERoute route;
        route.eventKey = ReadU32(p + at);
        for (int k = 0; k < 3; ++k) {
            route.start[k] = ReadF32(p + at + 4 + 4 * k);
            route.direction[k] = ReadF32(p + at + 16 + 4 * k);
            route.end[k] = ReadF32(p + at + 28 + 4 * k);
        }
        const uint32_t segments = ReadU32(p + at + 40);
        at += kRouteHead;
        if (segments > kMaxSegments)
            return LoadResult::TooManySegments;
        // The size of FERouteSegment is also the step through the image, where a segment is ten
        // floats or 40 bytes. A member added to the struct would shift the reads that follow.
        if (segments > (size - at) / sizeof(FERouteSegment))
            return LoadResult::Truncated;
        route.segments.resize(segments);
        for (uint32_t s = 0; s < segments; ++s, at += sizeof(FERouteSegment)) {
            for (int k = 0; k < 8; ++k)
                route.segments[s].points[k] = ReadF32(p + at + 4 * k);
            route.segments[s].distances[0] = ReadF32(p + at + 32);
            route.segments[s].distances[1] = ReadF32(p + at + 36);
        }
        routes.push_back(std::move(route));
    }
    // Find needs this order for its binary search, and it puts equal keys side by side, so
    // comparing neighbours finds any duplicate.
    std::sort(routes.begin(), routes.end(), [](const FERoute& a, const FERoute& b) { return a.eventKey < b.eventKey; });
    for (size_t i = 1; i < routes.size(); ++i)
        if (routes[i].eventKey == routes[i - 1].eventKey)
            return LoadResult::DuplicateKey;
    mRoutes = std::move(routes);
    return LoadResult::Ok;
}

bool FERouteTable::LoadFile(const char* path)
{
    // Any result but Ok counts as malformed; the exact reason is not passed on.
    return FETableImage::LoadFile(path, nullptr, "nightrun: the race route table is malformed; no routes loaded\n",
                                  [this](const void* data, size_t size) { return Load(data, size) == LoadResult::Ok; });
}

const FERoute* FERouteTable::Find(uint32_t eventKey) const
{
    // Gives the first route whose key is not below the wanted one, hence the equality test after
    // it: among keys 10, 20 and 30, a search for 15 lands on 20 and returns null.
    auto it = std::lower_bound(mRoutes.begin(), mRoutes.end(), eventKey,
                               [](const FERoute& r, uint32_t k) { return r.eventKey < k; });
    return it != mRoutes.end() && it->eventKey == eventKey ? &*it : nullptr;
}
