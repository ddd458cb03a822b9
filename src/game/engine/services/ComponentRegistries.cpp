/*
 * Keeps three unrelated registries: a table that owns objects by key, a fixed array listing
 * vehicle caches, and a list of garbage nodes. Caches and nodes enter their lists in the
 * constructor and leave, or are marked dead, in the destructor, so neither needs a separate
 * registration call. The collector's Flush deletes the nodes that nobody else has deleted.
 */
#include "game/engine/services/ComponentRegistries.h"

#include "game/engine/events/EventSys.h"

#include <algorithm>
#include <list>

namespace GameplayKeys {

const char* GSMS()
{
    return "GSMS";
}

} // namespace GameplayKeys

KeyedObjectTable::~KeyedObjectTable()
{
    for (auto& [key, object] : mEntries)
        delete object;
}

void KeyedObjectTable::Set(uintptr_t key, KeyedObject* object)
{
    auto [it, added] = mEntries.emplace(key, object);
    // Storing the same pointer again must leave the object alone; deleting it would keep a
    // dangling entry.
    if (!added && it->second != object) {
        delete it->second;
        it->second = object;
    }
}

KeyedObject* KeyedObjectTable::Get(uintptr_t key) const
{
    auto it = mEntries.find(key);
    return it == mEntries.end() ? nullptr : it->second;
}

bool KeyedObjectTable::RemoveAndDelete(uintptr_t key)
{
    auto it = mEntries.find(key);
    if (it == mEntries.end())
        return false;
    KeyedObject* object = it->second;
    // The entry goes first, so a destructor that looks in the table no longer finds the dying
    // object.
    mEntries.erase(it);
    delete object;
    return true;
}

bool ReleaseGameplayStateEntry(KeyedObjectTable& table)
{
    return table.RemoveAndDelete(GameplayKeys::GSMSKey());
}

// ---- vehicle caches ----

namespace {

IVehicleCache* gCaches[kMaxVehicleCaches] = {};
int gCacheCount = 0;

} // namespace

IVehicleCache::IVehicleCache(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<IVehicleCache>())
{
    if (gCacheCount >= kMaxVehicleCaches) {
        EventSys::Internal::Diagnostic("IVehicleCache: the list is full (%d); cache not listed\n", kMaxVehicleCaches);
        return;
    }
    gCaches[gCacheCount++] = this;
}

IVehicleCache::~IVehicleCache()
{
    // A cache refused by the full list is not found here, and the array stays as it was.
    IVehicleCache** end = std::remove(gCaches, gCaches + gCacheCount, this);
    std::fill(end, gCaches + gCacheCount, nullptr);
    gCacheCount = int(end - gCaches);
    // The base takes the interface out of its owner.
}

int IVehicleCache::Count()
{
    return gCacheCount;
}

IVehicleCache* IVehicleCache::At(int index)
{
    return index >= 0 && index < gCacheCount ? gCaches[index] : nullptr;
}

// ---- garbage nodes ----

namespace UTL {
namespace {

struct Entry {
    GarbageNode* node;
    bool dead;
};

std::list<Entry>& Entries()
{
    static std::list<Entry> entries;
    return entries;
}

void RemoveDead()
{
    Entries().remove_if([](const Entry& e) { return e.dead; });
}

} // namespace

GarbageNode::GarbageNode()
{
    Entries().push_back(Entry{this, false});
}

GarbageNode::~GarbageNode()
{
    // Entries are marked and not erased because Flush holds a reference to the front one while it
    // deletes the node.
    for (Entry& e : Entries())
        if (e.node == this)
            e.dead = true;
}

void GarbageNode::Collector::Flush()
{
    RemoveDead();
    std::list<Entry>& entries = Entries();
    // Nodes made by a destructor during the pass join the back of the list, so they are deleted
    // too.
    while (!entries.empty()) {
        Entry& front = entries.front();
        if (!front.dead)
            delete front.node; // marks this entry (and any other of the node) dead
        entries.pop_front();
    }
    RemoveDead();
}

size_t GarbageNode::Collector::EntryCount()
{
    return Entries().size();
}

size_t GarbageNode::Collector::LiveCount()
{
    return size_t(std::count_if(Entries().begin(), Entries().end(), [](const Entry& e) { return !e.dead; }));
}

} // namespace UTL
