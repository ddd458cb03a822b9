/*
 * Holds the single global attribute database: its class table, its type table, and the lists of
 * classes and collections waiting for destruction. Database::Create has to run first, because
 * Class::Create resolves the types of its definitions through that type table and returns null
 * without a database. Dropping the last reference to a class only lists it; CollectGarbage later
 * destroys a listed object if its count is still 0. Destroying a class destroys the collections in
 * its table too, and gives up its vault reference near the end. Key 0 and type index 0 both stand
 * for "none", so lookups and walks can report a miss without a separate flag.
 */
#include "game/core/attrib/Database.h"
#include "game/core/attrib/SaturatingCount.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Vault.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

namespace Attrib {

struct DatabasePrivate {
    ObjectTable classes{16};
    // Entry 0 is an empty type that stands for any unknown one, so real types start at index 1.
    std::vector<TypeDesc> types;
    std::vector<char> names; // the type names, copied so they outlive the vault's records
    // Type key to index in types. If two types share a key, the first keeps it: emplace does not
    // overwrite.
    std::map<uint32_t, uint32_t> typeMap;
    // Objects listed here are held by plain pointer, without a reference, so one that is destroyed
    // by another route must be unlisted first.
    std::deque<Collection*> collectionGarbage;
    std::deque<Class*> classGarbage;
    bool exportUnbound = false;
};

namespace {

Database* gDatabase = nullptr;
const TypeDesc* gTypeTable = nullptr; // first entry, for computing type indices
const TypeDesc gEmptyType{};
// Never reset, so generated names keep differing even after one database is deleted and another
// created.
uint32_t gUniqueCounter = 1;

GarbageCounters gGarbageCounters;

const StaticBlockEntry* gStaticBlocks = nullptr;
size_t gNumStaticBlocks = 0;

} // namespace

// ---------------------------------------------------------------- database

Database* Database::Get() { return gDatabase; }

Database* Database::Create(uint32_t classSlots, const TypeSetup* types, uint32_t numTypes)
{
    if (gDatabase)
        return nullptr;
    Database* db = NewObject<Database>("Attrib::Database");
    db->mPrivate = NewObject<DatabasePrivate>("Attrib::DatabasePrivate");
    DatabasePrivate& p = *db->mPrivate;
    p.classes.Init(classSlots);
    // The one extra byte at offset 0 is the empty name of entry 0. With types "A" and "Float" the
    // buffer is 1 + 2 + 6 = 9 bytes, "A" at offset 1 and "Float" at 3.
    size_t nameBytes = 1;
    for (uint32_t i = 0; i < numTypes; ++i)
        nameBytes += std::strlen(types[i].name) + 1;
    // Sized once and zero-filled: the descriptors keep pointers into this buffer, so it must not
    // grow afterwards, and the zeros terminate the names copied below.
    p.names.assign(nameBytes, 0);
    // Reserved in full so that no push_back moves the entries.
    p.types.reserve(numTypes + 1);
    p.types.push_back(TypeDesc{});
    p.types.back().name = p.names.data();
    size_t at = 1;
    for (uint32_t i = 0; i < numTypes; ++i) {
        const size_t len = std::strlen(types[i].name);
        std::memcpy(&p.names[at], types[i].name, len);
        TypeDesc t;
        t.key = StringToKey(types[i].name);
        t.name = &p.names[at];
        at += len + 1;
        t.handler = FindTypeHandler(t.key);
        uint32_t size = types[i].size;
        // A handler that reports a value size of 0 accepts whatever size the record gives.
        if (t.handler && t.handler->GetValueSize() && t.handler->GetValueSize() != size) {
            if (t.handler->GetStoredSize() == size) {
                // Loaded data stores the values in their file layout; in memory they are native.
                t.storedSize = size;
                // From here on the descriptor's size is the native one. For a handler with stored
                // size 48 and native size 72, a record size of 48 gives storedSize 48 and size 72.
                size = t.handler->GetValueSize();
            } else {
                t.handler = nullptr; // a layout the handler does not know: plain bytes
            }
        }
        // The low 24 bits hold the size and the top 8 the handler's flags: size 48 with flags 3
        // gives 0x03000030.
        t.sizeAndFlags = (size & 0xFFFFFFu) | (t.handler ? uint32_t(t.handler->GetFlags()) << 24 : 0u);
        p.typeMap.emplace(t.key, static_cast<uint32_t>(p.types.size()));
        p.types.push_back(t);
    }
    gDatabase = db;
    // Taken only after the last push_back, when the table has its final address.
    gTypeTable = p.types.data();
    return db;
}

Class* Database::GetClass(uint32_t key) const { return static_cast<Class*>(mPrivate->classes.Find(key)); }
uint32_t Database::GetNumClasses() const { return mPrivate->classes.GetNumEntries(); }

uint32_t Database::GetFirstClass() const
{
    int s = mPrivate->classes.NextUsed(0);
    return s < 0 ? 0 : mPrivate->classes.KeyAt(s);
}

uint32_t Database::GetNextClass(uint32_t key) const
{
    // The walk resumes from the slot of the key passed in, so a key that has left the table ends
    // it with 0.
    int s = mPrivate->classes.SlotOf(key);
    if (s < 0)
        return 0;
    s = mPrivate->classes.NextUsed(s + 1);
    return s < 0 ? 0 : mPrivate->classes.KeyAt(s);
}

uint32_t Database::GetNumTypes() const { return static_cast<uint32_t>(mPrivate->types.size()); }

const TypeDesc& Database::GetTypeDesc(uint32_t index) const
{
    return index < mPrivate->types.size() ? mPrivate->types[index] : mPrivate->types[0];
}

uint16_t Database::GetTypeIndex(uint32_t typeKey) const
{
    auto it = mPrivate->typeMap.find(typeKey);
    // An index that does not fit in 15 bits is reported as 0, just like an unknown key, and
    // GetTypeDesc turns that into the empty entry.
    return it == mPrivate->typeMap.end() || it->second > 0x7FFF ? 0 : static_cast<uint16_t>(it->second);
}

// Key 0 is never valid (walks over the table end at key 0).
bool Database::AddClass(Class* cls) { return cls->GetKey() != 0 && mPrivate->classes.Add(cls->GetKey(), cls); }
void Database::RemoveClass(uint32_t key) { mPrivate->classes.Remove(key); }

void Database::ListGarbage(Collection* c)
{
    // The flag keeps an object from being listed twice; a second entry would still point at it
    // after the first had destroyed it.
    if (!c->mListed) {
        c->mListed = true;
        mPrivate->collectionGarbage.push_back(c);
    }
}

void Database::ListGarbage(Class* c)
{
    if (!c->mListed) {
        c->mListed = true;
        mPrivate->classGarbage.push_back(c);
    }
}

uint32_t Database::GetNumGarbage() const
{
    return static_cast<uint32_t>(mPrivate->collectionGarbage.size() + mPrivate->classGarbage.size());
}

void Database::Unlist(Collection* c)
{
    auto& list = mPrivate->collectionGarbage;
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
    c->mListed = false;
}

void Database::Unlist(Class* c)
{
    auto& list = mPrivate->classGarbage;
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
    c->mListed = false;
}

void Database::MarkExportUnbound() { mPrivate->exportUnbound = true; }
bool Database::IsExportUnbound() const { return mPrivate->exportUnbound; }

void Database::CollectGarbage()
{
    DatabasePrivate& p = *mPrivate;
    ++gGarbageCounters.runs;
    // Destroying a class can put more objects on either list, so both are drained until neither
    // has anything left.
    while (!p.collectionGarbage.empty() || !p.classGarbage.empty()) {
        while (!p.collectionGarbage.empty()) {
            Collection* c = p.collectionGarbage.front();
            p.collectionGarbage.pop_front();
            // Cleared before the count is tested, so an object that was referenced again since it
            // was listed survives and can be listed again later.
            c->mListed = false;
            if (c->GetRefCount() == 0) {
                c->Destroy();
                // Counts only collections taken from the list; those destroyed along with their
                // class are not added.
                ++gGarbageCounters.collectionsDestroyed;
            }
        }
        while (!p.classGarbage.empty()) {
            Class* c = p.classGarbage.front();
            p.classGarbage.pop_front();
            c->mListed = false;
            if (c->GetRefCount() == 0) {
                c->Destroy();
                ++gGarbageCounters.classesDestroyed;
            }
        }
    }
    // Classes still present keep the database alive: deleting it would leave them dangling.
    if (p.exportUnbound && p.classes.GetNumEntries() == 0) {
        // The globals go first, so that Database::Get gives null from here on. This object then
        // frees itself, so a caller must not use its pointer after CollectGarbage without asking
        // Database::Get again.
        gDatabase = nullptr;
        gTypeTable = nullptr;
        DeleteObject(mPrivate);
        FreeMemory(this, sizeof(Database)); // trivially destructible apart from its private part
    }
}

uint32_t Database::MakeUniqueKey(uint32_t classKey, const char* name)
{
    const Class* cls = GetClass(classKey);
    for (;;) {
        // The text fits the 48-byte buffer: longer names are cut at 38 characters.
        char text[48];
        // With the counter at 1, "car" becomes "car_00000001". The counter advances on rejected
        // tries too, so each pass hashes a new text. The key is not reserved in the class, and
        // when the class does not exist any nonzero key will do.
        std::snprintf(text, sizeof(text), "%.38s_%08x", name ? name : "", gUniqueCounter++);
        uint32_t key = StringToKey(text);
        if (key != 0 && !(cls && cls->GetCollection(key)))
            return key;
    }
}

void CollectGarbage()
{
    if (Database* db = Database::Get())
        db->CollectGarbage();
}

const GarbageCounters& GetGarbageCounters() { return gGarbageCounters; }

Collection* FindCollection(uint32_t classKey, uint32_t collectionKey)
{
    const Database* db = Database::Get();
    const Class* cls = db ? db->GetClass(classKey) : nullptr;
    return cls ? cls->GetCollection(collectionKey) : nullptr;
}

Collection* FindCollectionWithDefault(uint32_t classKey, uint32_t collectionKey)
{
    const Database* db = Database::Get();
    const Class* cls = db ? db->GetClass(classKey) : nullptr;
    if (!cls)
        return nullptr;
    Collection* c = cls->GetCollection(collectionKey);
    // The fallback needs the class to exist, and the result is still null when the class has no
    // default collection.
    return c ? c : cls->GetCollection(kDefaultCollectionKey);
}

void SetStaticBlockTable(const StaticBlockEntry* tree, size_t size)
{
    gStaticBlocks = tree;
    gNumStaticBlocks = size;
}

const StaticBlockEntry* FindStaticBlock(uint32_t classKey)
{
    size_t i = 0;
    while (i < gNumStaticBlocks) {
        if (gStaticBlocks[i].classKey == classKey)
            return &gStaticBlocks[i];
        // The children of entry i are at 2i + 1 and 2i + 2. With keys 40, 20, 60, 10, 30, 50, 70,
        // looking up 50 visits entries 0, 2 and 5; looking up 55 goes on to 12, past the end, and
        // gives null.
        i = classKey < gStaticBlocks[i].classKey ? 2 * i + 1 : 2 * i + 2;
    }
    return nullptr;
}

// ---------------------------------------------------------------- classes

Class* Class::Create(const ClassSetup& s)
{
    Database* db = Database::Get();
    if (!db)
        return nullptr;
    Class* c = NewObject<Class>("Attrib::Class");
    c->mKey = s.key;
    c->mPrivate = c;
    c->mDefaults.Init(s.defaultSlots, s.defaultRotation);
    // The class keeps its reference count in its table of defaults. This first reference belongs
    // to whoever called Create.
    c->mDefaults.mRefCount = 1;
    c->mCollections.Init(s.collectionSlots);
    c->mLayoutSize = s.layoutSize;
    c->mNumDefinitions = s.numDefinitions;
    // Not copied: the array must outlive the class and be sorted by key, since the lookups search
    // it by bisection.
    c->mDefinitions = s.definitions;
    c->mVault = s.vault;
    // Destroy gives this reference back.
    if (s.vault)
        s.vault->AddRef();
    c->mStaticData = s.staticData;
    c->mStaticSize = s.staticData ? s.staticSize : 0;
    for (uint32_t i = 0; i < s.numDefinitions; ++i) {
        const Definition& d = s.definitions[i];
        const uint16_t typeIndex = db->GetTypeIndex(d.mType);
        const TypeDesc& type = db->GetTypeDesc(typeIndex);
        // Default nodes record only an offset into a layout block, not a value of their own. A
        // layout array of a handled type gets all three flags.
        if (d.InLayout() && d.HasDefaultNode()) {
            uint8_t flags = kNodeLayout | (d.IsArray() ? kNodeArray : 0) | (type.HasHandler() ? kNodeHandled : 0);
            c->mDefaults.Add(d.mKey, typeIndex, d.mOffset, flags, true);
        } else if (d.IsStatic() && c->mStaticData) {
            uint8_t* at = static_cast<uint8_t*>(c->mStaticData) + d.mOffset;
            if (d.IsArray()) {
                auto* a = reinterpret_cast<Array*>(at);
                // The index depends on the type table built in this run, so it has to be written
                // into the array header here.
                a->SetTypeIndex(typeIndex);
                if (type.HasHandler())
                    for (uint32_t e = 0; e < a->GetCount(); ++e)
                        PrepareLoadedValue(type, a->GetElement(e));
            } else if (type.HasHandler() && !type.storedSize) {
                // (Values with a stored layout were decoded into the block by the loader: they are
                // the program's own already.)
                PrepareLoadedValue(type, at);
            }
        }
    }
    return c;
}

Collection* Class::GetCollection(uint32_t key) const { return static_cast<Collection*>(mCollections.Find(key)); }

uint32_t Class::GetFirstCollection() const
{
    int s = mCollections.NextUsed(0);
    return s < 0 ? 0 : mCollections.KeyAt(s);
}

uint32_t Class::GetNextCollection(uint32_t key) const
{
    int s = mCollections.SlotOf(key);
    if (s < 0)
        return 0;
    s = mCollections.NextUsed(s + 1);
    return s < 0 ? 0 : mCollections.KeyAt(s);
}

const Definition* Class::GetDefinition(uint32_t key) const
{
    const Definition* end = mDefinitions + mNumDefinitions;
    // Finds the first definition whose key is not below the one asked for; the equality test then
    // tells a hit from the next larger key.
    const Definition* it = std::lower_bound(mDefinitions, end, key,
                                            [](const Definition& d, uint32_t k) { return d.mKey < k; });
    return it != end && it->mKey == key ? it : nullptr;
}

uint32_t Class::GetNextDefinitionKey(uint32_t key) const
{
    const Definition* end = mDefinitions + mNumDefinitions;
    const Definition* it = std::lower_bound(mDefinitions, end, key,
                                            [](const Definition& d, uint32_t k) { return d.mKey < k; });
    // Expects a key the class defines. With keys 10, 20 and 30, key 10 gives 20 and key 30 gives
    // 0.
    return it != end && it + 1 != end ? (it + 1)->mKey : 0;
}

void Class::ReserveCollections(uint32_t n) { mCollections.Rebuild(mCollections.GetNumEntries() + n); }

void Class::SetCollectionStorage(void* buffer, size_t bytes)
{
    // A remainder is left unused: with 16-byte entries, 100 bytes make 6 slots. When the entries
    // do not fit, the old table stays in place and the buffer is not taken.
    const size_t slots = bytes / GetCollectionEntrySize();
    if (slots < mCollections.GetNumEntries() || slots > 0xFFFFFFFFu)
        return; // the entries would not fit
    mCollections.Rebuild(static_cast<uint32_t>(slots), static_cast<ObjectTable::Entry*>(buffer));
}

bool Class::AddCollection(Collection* collection)
{
    return collection->GetKey() != 0 && mCollections.Add(collection->GetKey(), collection);
}
void Class::RemoveCollection(uint32_t key) { mCollections.Remove(key); }

void Class::AddRef() { SaturatingAddRef(mDefaults.mRefCount); }

void Class::Release()
{
    // Reaching 0 only lists the class, so it stays usable until the next garbage collection, and
    // an AddRef before then keeps it alive.
    if (SaturatingRelease(mDefaults.mRefCount))
        if (Database* db = Database::Get())
            db->ListGarbage(this);
}

void Class::Destroy()
{
    Database* db = Database::Get();
    // Static values are destructed first, while the definitions that locate them and the type
    // table that knows how are both still available.
    if (mStaticData && db) {
        for (uint32_t i = 0; i < mNumDefinitions; ++i) {
            const Definition& d = mDefinitions[i];
            if (!d.IsStatic())
                continue;
            const TypeDesc& type = db->GetTypeDesc(db->GetTypeIndex(d.mType));
            if (!type.CanDestruct())
                continue;
            uint8_t* at = static_cast<uint8_t*>(mStaticData) + d.mOffset;
            if (d.IsArray()) {
                auto* a = reinterpret_cast<Array*>(at);
                // Only the elements in use are destructed, matching those prepared in Create.
                for (uint32_t e = 0; e < a->GetCount(); ++e)
                    type.Destruct(a->GetElement(e));
            } else {
                type.Destruct(at);
            }
        }
    }
    // Kept in a local and released only after the tables are freed, because the definitions may
    // lie in the vault's data.
    Vault* vault = mVault;
    mVault = nullptr;
    if (db)
        db->RemoveClass(mKey);
    // Collections go whatever their own reference counts are. The search restarts at slot 0 each
    // time because the table changes under it; the loop ends only because each Destroy removes its
    // entry.
    while (mCollections.GetNumEntries()) {
        int s = mCollections.NextUsed(0);
        auto* c = static_cast<Collection*>(mCollections.ValueAt(s));
        c->Destroy(); // removes itself from the table
    }
    mCollections.Free();
    mDefaults.Free();
    // The collector has already cleared the flag for a class it took from the list. If the class
    // was listed again since, the entry must go before the memory does.
    if (mListed && db)
        db->Unlist(this);
    if (vault)
        vault->Release();
    DeleteObject(this);
}

} // namespace Attrib
