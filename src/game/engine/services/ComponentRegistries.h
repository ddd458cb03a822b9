#pragma once
// Small registries of the component model: the "GSMS" key and the keyed object table it is used
// with, the global list of vehicle caches, and the garbage nodes with their collector.
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/sim/IVehicleCache.h"

#include <cstddef>
#include <cstdint>
#include <map>

// ---- the "GSMS" key ----
// Like an interface id, the key is the address of a function that returns the key's text.
namespace GameplayKeys {
const char* GSMS();
inline uintptr_t GSMSKey()
{
    return reinterpret_cast<uintptr_t>(&GSMS);
}
} // namespace GameplayKeys

// An object kept in a keyed table; deleted through its virtual destructor.
class KeyedObject {
public:
    virtual ~KeyedObject() = default;
};

// A table of owned objects by key, as the gameplay manager keeps them.
class KeyedObjectTable {
public:
    KeyedObjectTable() = default;
    ~KeyedObjectTable();
    KeyedObjectTable(const KeyedObjectTable&) = delete;
    KeyedObjectTable& operator=(const KeyedObjectTable&) = delete;

    // Stores `object` under `key` (a previous object under the key is deleted).
    void Set(uintptr_t key, KeyedObject* object);
    KeyedObject* Get(uintptr_t key) const;
    // Removes the entry and deletes the object it held; false when there was no entry.
    bool RemoveAndDelete(uintptr_t key);
    size_t Count() const { return mEntries.size(); }

private:
    std::map<uintptr_t, KeyedObject*> mEntries;
};

// What the gameplay activity does when it is destroyed: the entry under the "GSMS" key leaves the
// gameplay manager's table and its object is deleted.
bool ReleaseGameplayStateEntry(KeyedObjectTable& table);

// ---- garbage nodes ----
namespace UTL {

// An object whose deletion may be left to the collector. A node enters the collector's list when
// it is made; deleting it marks its entry dead (the entry is dropped by the next pass), so nodes
// may be deleted at any time, also while the collector runs.
class GarbageNode {
public:
    GarbageNode();
    virtual ~GarbageNode();
    GarbageNode(const GarbageNode&) = delete;
    GarbageNode& operator=(const GarbageNode&) = delete;

    class Collector {
    public:
        // Removes the dead entries, deletes every remaining node (newest entries included) until
        // the list is empty, then removes dead entries once more.
        static void Flush();
        // Entries in the list, dead ones included.
        static size_t EntryCount();
        static size_t LiveCount();
    };
};

} // namespace UTL
