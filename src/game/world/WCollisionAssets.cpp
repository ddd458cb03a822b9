/*
 * Loads world collision packs from chunks, turns their instances into fixed bodies and keeps
 * trigger proxies in step with the grid. Load checks the instance, packfile and si ranges before
 * it creates a pack; Bind then patches the packfiles in place and adds the bodies, and ReleasePack
 * undoes both. Packs point into chunk memory, so a chunk must stay put until its Unload. Triggers
 * are kept beside the packs, and their proxies are renewed when the grid is built. A single
 * registry holds it all from Create to Shutdown.
 */
#include "game/world/WCollisionAssets.h"

#include "game/core/chunk/bChunk.h"
#include "game/physics/hkSKDBinaryPackfileReader.h"
#include "game/physics/hkSKDWorldFixedBody.h"
#include "game/world/WGrid.h"
#include "game/world/public/WTrigger.h"
#include "game/world/WTriggerRudarProxy.h"
#include "host/DebugOutput.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/collide/shape/hkpShape.h"

#include <cstring>
#include <string>

namespace {

WCollisionAssets* gAssets = nullptr;
// Keeps counting across Shutdown, so a reloaded section gets a new serial and IsPackLoaded can
// tell it from the earlier load.
uint64_t gPackSerial = 0;

constexpr uint32_t kArti = 0x41727469;
constexpr uint32_t kInstances = 0x63690000; // "ci"
constexpr uint32_t kSiRecords = 0x73690000; // "si"
constexpr uint32_t kSiSize = 52;

void Message(const std::string& text) { host::DebugOutput(("world collision: " + text + "\n").c_str()); }

float F32(const uint8_t* p)
{
    float v;
    // A byte copy, so p needs no alignment.
    std::memcpy(&v, p, 4);
    return v;
}

float Dot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool IsItem(const UGroup::Block& tree, uint32_t group, uint32_t item)
{
    // A search can miss in two ways: kNone, or the position just past the group's items.
    return item != UGroup::kNone && item != UGroup::ItemsEnd(tree, group);
}

// The payload of an item and the count in its word; false when it has none.
bool ItemOf(const UGroup::Block& tree, uint32_t group, uint32_t tag, uint32_t* at, UGroup::Record* record)
{
    // The caller's offset is written only on success, so it must not be used after a false result.
    const uint32_t item = UGroup::FindItem(tree, group, tag);
    if (!IsItem(tree, group, item) || !tree.ReadRecord(item, *record))
        return false;
    *at = UGroup::ItemData(tree, item);
    return true;
}

// The packfile's contents record, when it and what the physics layer reads of it lie inside the
// packfile: its shape an SDK shape the packfile finished, its surface table in the data area.
const CARP_RudarCollisionShape* ContentsOf(hkSKDPackfileHeader* h)
{
    const int64_t dataSize = hkSKDBinaryPackfileReader::DataSize(h);
    const int64_t at = h->contentsSectionOffset;
    uint8_t* data = hkSKDBinaryPackfileReader::DataArea(h);
    // The range and the alignment are both checked before the record is read through a typed
    // pointer.
    if (at < 0 || at + int64_t(sizeof(CARP_RudarCollisionShape)) > dataSize ||
        reinterpret_cast<uintptr_t>(data + at) % alignof(CARP_RudarCollisionShape) != 0)
        return nullptr;
    auto* record = reinterpret_cast<const CARP_RudarCollisionShape*>(data + at);
    // A record without a shape is accepted; only a shape that is present must be of a class
    // derived from hkpShape.
    if (record->pShape != nullptr) {
        const hkClass* k = hkSKDBinaryPackfileReader::ObjectClassAt(h, record->pShape);
        if (k == nullptr || !hkpShapeClass.isSuperClass(*k))
            return nullptr;
    }
    const auto* table = reinterpret_cast<const uint8_t*>(record->arrSurfaceLookup.data);
    const int32_t n = record->arrSurfaceLookup.size;
    // Entries take 4 bytes. Dividing the space left avoids overflow from multiplying n: 42 bytes
    // hold 10 entries, so n = 11 is refused. An empty table passes whatever its pointer.
    if (n < 0 || (n > 0 && (table < data || table > data + dataSize || (data + dataSize - table) / 4 < n ||
                            reinterpret_cast<uintptr_t>(table) % 4 != 0)))
        return nullptr;
    return record;
}

} // namespace

// ---- instances ----

bVector3 WCollisionInstance::Vec(int at) const { return bVector3{F32(fBytes + at), F32(fBytes + at + 4), F32(fBytes + at + 8)}; }

bVector3 WCollisionInstance::YAxis() const
{
    if (!HasYAxis())
        return bVector3{0, 1, 0};
    // The missing axis is the cross product Z x X: Z = (0, 0, 1) and X = (1, 0, 0) give (0, 1, 0).
    const bVector3 z = ZAxis(), x = XAxis();
    return bVector3{z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x};
}

bVector3 WCollisionInstance::BodyPosition() const
{
    // The stored translation is that of the inverse transform, so the position is minus its
    // projection on each axis. For X = (0, 0, -1), Z = (1, 0, 0) and t = (5, 0, 2), the body
    // stands at (2, 0, -5).
    const bVector3 t = Translation();
    const float y = HasYAxis() ? -Dot(t, YAxis()) : -t.y;
    return bVector3{-Dot(t, XAxis()), y, -Dot(t, ZAxis())};
}

bMatrix4 WCollisionInstance::BodyMatrix(bool withTranslation) const
{
    const bVector3 x = XAxis(), y = YAxis(), z = ZAxis(), t = Translation();
    bMatrix4 m{};
    m.v0 = bVector4{x.x, x.y, x.z, 0};
    m.v1 = bVector4{y.x, y.y, y.z, 0};
    m.v2 = bVector4{z.x, z.y, z.z, 0};
    // With translation this gives the stored vector, not the body's position; Bind therefore asks
    // for the rotation alone and fills in BodyPosition itself.
    m.v3 = withTranslation ? bVector4{t.x, t.y, t.z, 1} : bVector4{0, 0, 0, 1};
    return m;
}

// ---- the registry ----

WCollisionAssets::WCollisionAssets() : fPacks(kMaxSections, nullptr) {}

namespace {
WGridMaker* gListenedMaker = nullptr;

// The registry hears of every build of the current grid maker once.
void ListenForGrid()
{
    WGridMaker* maker = WGridMaker::Existing();
    // Comparing with the last maker keeps a second listener from being added to the same one.
    if (maker == nullptr || maker == gListenedMaker)
        return;
    gListenedMaker = maker;
    maker->AddGridBuiltListener([] {
        // Looks the registry up at each call, because the maker can outlive it.
        if (WCollisionAssets::Get() != nullptr)
            WCollisionAssets::Get()->RefreshProxies();
    });
}

bool GridBuilt()
{
    WGridMaker* maker = WGridMaker::Existing();
    return maker != nullptr && maker->Grid() != nullptr && maker->Grid()->IsBuilt();
}
} // namespace

void WCollisionAssets::RegisterTrigger(WTrigger* trigger)
{
    if (trigger == nullptr)
        return;
    ListenForGrid();
    fTriggers.insert(trigger);
    // Before the grid is built the trigger is only remembered; RefreshProxies gives it a proxy
    // later.
    if (GridBuilt())
        trigger->UpdateProxy(&trigger->position);
}

void WCollisionAssets::UnregisterTrigger(WTrigger* trigger)
{
    // Only a registered trigger goes further, so a repeated call does not free it twice.
    if (trigger == nullptr || fTriggers.erase(trigger) == 0)
        return;
    trigger->UpdateProxy(nullptr);
    // Without this flag the registry owns the trigger, and the caller's pointer is dead after this
    // call.
    if ((trigger->flags & WTrigger::kNotOwned) == 0) {
        trigger->Release();
        delete trigger;
    }
}

void WCollisionAssets::RefreshProxies()
{
    if (!GridBuilt())
        return;
    for (WTrigger* t : fTriggers)
        t->UpdateProxy(&t->position);
}

WCollisionAssets::~WCollisionAssets()
{
    // The trigger records stay their owners'; their proxies leave with the region, and the records
    // the registry owns are freed.
    for (WTrigger* t : fTriggers) {
        t->UpdateProxy(nullptr);
        if ((t->flags & WTrigger::kNotOwned) == 0) {
            t->Release();
            delete t;
        }
    }
    fTriggers.clear();
    for (WCollisionPack*& pack : fPacks) {
        if (pack != nullptr) {
            ReleasePack(pack);
            pack = nullptr;
        }
    }
}

WCollisionAssets* WCollisionAssets::Create(const void* pack)
{
    if (gAssets == nullptr) {
        gAssets = new WCollisionAssets;
        WTriggerSet::Create();
        // The argument counts only on the call that creates the registry. Given a pack, no grid
        // maker is made here, and ListenForGrid attaches only to one that exists; RegisterTrigger
        // tries again later.
        if (pack == nullptr)
            WGridMaker::Instance();
        ListenForGrid();
    }
    return gAssets;
}

WCollisionAssets* WCollisionAssets::Get() { return gAssets; }

bool WCollisionAssets::IsPackLoaded(uint32_t section, uint64_t serial)
{
    const WCollisionPack* pack = gAssets != nullptr ? gAssets->Pack(section) : nullptr;
    // Both must match: the section alone could hold a later load.
    return pack != nullptr && pack->serial == serial;
}

uint32_t WCollisionAssets::PackCount() const
{
    uint32_t n = 0;
    for (const WCollisionPack* p : fPacks)
        n += p != nullptr;
    return n;
}

bool WCollisionAssets::LoadPack(bChunk* chunk)
{
    // False means the chunk is of another kind. A refused or duplicate pack still answers true,
    // since the chunk was recognised.
    if (chunk == nullptr || chunk->GetID() != kWorldCollisionPackId)
        return false;
    return Create()->Load(chunk);
}

bool WCollisionAssets::UnloadPack(bChunk* chunk)
{
    if (chunk == nullptr || chunk->GetID() != kWorldCollisionPackId)
        return false;
    return gAssets == nullptr ? true : gAssets->Unload(chunk);
}

bool WCollisionAssets::Load(bChunk* chunk)
{
    uint8_t* payload = chunk->GetAlignedData();
    // The alignment padding counts against the chunk: 12 bytes of padding plus the 16 byte header
    // need a size of at least 28.
    if (uint64_t(payload - chunk->GetData()) + 16 > chunk->GetSize()) {
        Message("pack too short for its header; refused");
        return true;
    }
    uint32_t section;
    std::memcpy(&section, payload + 4, 4);
    // fPacks has exactly kMaxSections slots, so this guards the indexing below.
    if (section >= kMaxSections) {
        Message("section index " + std::to_string(section) + " is not below 26000; pack refused");
        return true;
    }
    // The pack already in the slot wins; its bodies and serial stay as they are.
    if (fPacks[section] != nullptr)
        return true;
    UGroup::Block tree;
    uint32_t key = 0;
    if (!OpenWorldChunkTree(chunk, "collision pack", &tree, &key))
        return true;
    // A tree without this group still ends in a registered, empty pack, so the section counts as
    // loaded.
    const uint32_t arti = FindWorldGroup(tree, 0, kArti);

    // Everything the pack names must lie in the chunk before anything is read in place.
    UGroup::Record record;
    uint32_t at = UGroup::kNone;
    const uint8_t* instances = nullptr;
    uint32_t instanceCount = 0;
    if (arti != UGroup::kNone && ItemOf(tree, arti, kInstances, &at, &record) && record.word != 0) {
        instanceCount = record.word;
        const uint64_t bytes = uint64_t(instanceCount) * WCollisionInstance::kSize;
        instances = bytes > tree.Size() || at == UGroup::kNone ? nullptr : tree.At(at, uint32_t(bytes));
        if (instances == nullptr) {
            Message("collision instances leave the chunk; pack refused");
            return true;
        }
        for (uint32_t i = 0; i < instanceCount; ++i) {
            const WCollisionInstance instance(instances + size_t(i) * WCollisionInstance::kSize);
            uint32_t pf = UGroup::kNone;
            UGroup::Record pr;
            // ItemOf fills pf and pr only for a tag that is found; a missing packfile is no reason
            // to refuse the pack.
            if (!ItemOf(tree, arti, instance.PackfileTag(), &pf, &pr))
                continue; // no packfile: the instance stays without a body
            // The upper 24 bits of the flags hold the size: 0x00012005 gives 0x120, or 288 bytes.
            const uint32_t size = pr.flags >> 8;
            const uint8_t* bytes = pf == UGroup::kNone ? nullptr : tree.At(pf, size);
            // Bind treats these bytes as a header in place, hence the minimum size and the 16 byte
            // alignment. One bad packfile refuses the whole pack while there is still nothing to
            // undo.
            if (bytes == nullptr || size < sizeof(hkSKDPackfileHeader) || reinterpret_cast<uintptr_t>(bytes) % 16 != 0) {
                Message("packfile of instance " + std::to_string(i) + " leaves the chunk; pack refused");
                return true;
            }
        }
    }
    const uint8_t* si = nullptr;
    uint32_t siCount = 0;
    if (arti != UGroup::kNone && ItemOf(tree, arti, kSiRecords, &at, &record) && record.word != 0) {
        // Multiplied in 64 bits and compared with the tree before narrowing. In 32 bits a count of
        // 82595525 would wrap to 4 bytes and pass the range check.
        const uint64_t bytes = uint64_t(record.word) * kSiSize;
        si = bytes > tree.Size() || at == UGroup::kNone ? nullptr : tree.At(at, uint32_t(bytes));
        if (si == nullptr) {
            Message("si records leave the chunk; pack refused");
            return true;
        }
        siCount = record.word;
    }

    auto* pack = new WCollisionPack;
    pack->section = section;
    // Incremented first, so the first pack gets 1 and 0 never names a load.
    pack->serial = ++gPackSerial;
    pack->payload = payload;
    pack->instances = instances;
    pack->instanceCount = instanceCount;
    pack->si = si;
    pack->siCount = siCount;
    // One slot per instance, null until Bind fills it; a null body later means there is nothing to
    // destroy.
    pack->contents.assign(instanceCount, nullptr);
    pack->bodies.assign(instanceCount, nullptr);
    if (arti != UGroup::kNone)
        Bind(*pack, tree, arti);
    // Entered only after Bind, so IsPackLoaded still answers false for this section while its
    // bodies are being added.
    fPacks[section] = pack;
    return true;
}

void WCollisionAssets::Bind(WCollisionPack& pack, const UGroup::Block& tree, uint32_t arti)
{
    for (uint32_t i = 0; i < pack.instanceCount; ++i) {
        // Filled contents mark an instance that is already bound, which keeps it from getting a
        // second body.
        if (pack.contents[i] != nullptr)
            continue;
        const WCollisionInstance instance = pack.Instance(i);
        uint32_t pf = UGroup::kNone;
        UGroup::Record pr;
        if (!ItemOf(tree, arti, instance.PackfileTag(), &pf, &pr))
            continue;
        const uint32_t size = pr.flags >> 8;
        auto* h = reinterpret_cast<hkSKDPackfileHeader*>(tree.At(pf, size));
        bool read;
        // Instances with the same tag share one packfile, so a later one can find the header
        // already patched.
        if (h->resolveAddress == 0) {
            hkSKDBinaryPackfileReader reader;
            read = reader.LoadInPlace(h, size) == hkSKDBinaryPackfileReader::kLoaded;
        } else {
            // Read before: its fix-ups are applied again only when it moved.
            read = hkSKDBinaryPackfileReader::Resolve(h, size);
        }
        if (read) {
            // Patched here: forgotten again when the pack goes, so the memory's next use reads afresh.
            bool known = false;
            // Each header is listed once, however many instances use it, so ReleasePack forgets it
            // once.
            for (hkSKDPackfileHeader* p : pack.packfiles)
                known = known || p == h;
            if (!known)
                pack.packfiles.push_back(h);
        }
        const CARP_RudarCollisionShape* contents = read ? ContentsOf(h) : nullptr;
        // Unlike the range errors in Load, an unreadable packfile costs only this instance its
        // body; the loop goes on.
        if (contents == nullptr) {
            Message("packfile of instance " + std::to_string(i) + " cannot be read; the instance gets no body");
            continue;
        }
        pack.contents[i] = contents;
        WorldCollisionPlacement placement;
        // The address of the instance's bytes identifies the body; ReleasePack passes the same
        // address to destroy it.
        placement.object = instance.Bytes();
        placement.record = contents;
        placement.section = instance.Group();
        placement.packSection = pack.section;
        placement.packSerial = pack.serial;
        placement.transform = instance.BodyMatrix(false);
        const bVector3 position = instance.BodyPosition();
        placement.transform.v3 = bVector4{position.x, position.y, position.z, 1};
        pack.bodies[i] = AddWorldCollisionInstance(placement, true);
    }
}

void WCollisionAssets::ReleasePack(WCollisionPack* pack)
{
    // Bodies go before the packfiles are forgotten, because their shapes lie in packfile memory.
    // The pack itself is deleted at the end, so the caller must clear its slot.
    for (uint32_t i = 0; i < pack->instanceCount; ++i) {
        if (pack->bodies[i] != nullptr)
            DestroyFixedBodyOfObject(pack->Instance(i).Bytes());
        pack->bodies[i] = nullptr;
        pack->contents[i] = nullptr;
    }
    for (hkSKDPackfileHeader* h : pack->packfiles)
        hkSKDBinaryPackfileReader::ForgetPatched(h);
    pack->instanceCount = 0;
    pack->instances = nullptr;
    pack->siCount = 0;
    pack->si = nullptr;
    delete pack;
}

bool WCollisionAssets::Unload(bChunk* chunk)
{
    uint8_t* payload = chunk->GetAlignedData();
    if (uint64_t(payload - chunk->GetData()) + 16 > chunk->GetSize())
        return true;
    uint32_t section;
    // The section is read from the chunk again, so its payload must still be intact when it is
    // unloaded.
    std::memcpy(&section, payload + 4, 4);
    // A pack that was refused at load left its slot empty and ends here.
    if (section >= kMaxSections || fPacks[section] == nullptr)
        return true;
    ReleasePack(fPacks[section]);
    fPacks[section] = nullptr;
    return true;
}

void WorldCollision::Shutdown()
{
    // The registry goes first: its destructor withdraws the trigger proxies, which needs the grid
    // still in place.
    if (gAssets != nullptr) {
        delete gAssets;
        gAssets = nullptr;
    }
    WTriggerSet::Destroy();
    if (WGridMaker::Existing() != nullptr)
        WGridMaker::Destroy();
    // A new maker could get the old one's address; without this reset ListenForGrid would take it
    // for known and add no listener.
    gListenedMaker = nullptr;
}
