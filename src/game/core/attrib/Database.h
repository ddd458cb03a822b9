#pragma once
// The attribute database: classes (record types with a fixed layout and default nodes),
// collections (records of a class, with parent inheritance), the type table and the deferred
// destruction of classes and collections whose reference counts reached 0.
#include "game/core/attrib/Node.h"
#include "game/core/attrib/ObjectTable.h"
#include "game/core/attrib/TypeDesc.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Attrib {

class Vault;
class Class;
class Collection;
class Database;
struct DatabasePrivate;

// Key of the collection name "default", the fallback of FindCollectionWithDefault.
constexpr uint32_t kDefaultCollectionKey = 0xEEC2271Au;

// An attribute definition of a class (16 bytes, sorted by key, used in place in vault data).
struct Definition {
    uint32_t mKey;
    uint32_t mType;     // type key
    uint16_t mOffset;   // in the layout block or the static block
    uint16_t mSize;     // value size in bytes
    uint16_t mMaxCount; // capacity of a layout array
    uint8_t mFlags;
    uint8_t mUnused;

    static constexpr uint8_t kArray = 0x01;
    static constexpr uint8_t kInLayout = 0x02;
    static constexpr uint8_t kNoDefaultNode = 0x08;
    static constexpr uint8_t kStatic = 0x10;
    static constexpr uint8_t kHandled = 0x20;

    bool IsArray() const { return (mFlags & kArray) != 0; }
    bool InLayout() const { return (mFlags & kInLayout) != 0; }
    bool IsStatic() const { return (mFlags & kStatic) != 0; }
    bool HasDefaultNode() const { return (mFlags & kNoDefaultNode) == 0; }
};
static_assert(sizeof(Definition) == 16, "definition record is 16 bytes");

// Everything a class is created from (the class record of a vault, decoded).
struct ClassSetup {
    uint32_t key = 0;
    uint32_t collectionSlots = 0;
    const Definition* definitions = nullptr;
    uint16_t numDefinitions = 0;
    uint16_t layoutSize = 0;
    uint8_t defaultRotation = 0;
    uint16_t defaultSlots = 0;
    void* staticData = nullptr;
    uint32_t staticSize = 0;
    Vault* vault = nullptr;
};

class Class {
public:
    uint32_t GetKey() const { return mKey; }
    Collection* GetCollection(uint32_t key) const;
    // Keys in slot order of the collection table; 0 at the end.
    uint32_t GetFirstCollection() const;
    uint32_t GetNextCollection(uint32_t key) const;
    uint32_t GetNumCollections() const { return mCollections.GetNumEntries(); }

    uint32_t GetNumDefinitions() const { return mNumDefinitions; }
    uint32_t GetFirstDefinitionKey() const { return mNumDefinitions ? mDefinitions[0].mKey : 0; }
    const Definition* GetDefinition(uint32_t key) const;
    uint32_t GetNextDefinitionKey(uint32_t key) const;
    const Definition* GetDefinitions() const { return mDefinitions; }

    // Rebuilds the collection table with entry count + n slots (0 on an empty table frees it).
    void ReserveCollections(uint32_t n);
    // Rebuilds the collection table with bytes / GetCollectionEntrySize() slots in the buffer
    // (kept by the caller) or, with a null buffer, in new storage.
    void SetCollectionStorage(void* buffer, size_t bytes);
    // The bytes one entry of the collection table takes in this build.
    static size_t GetCollectionEntrySize() { return ObjectTable::kEntrySize; }

    uint16_t GetLayoutSize() const { return mLayoutSize; }
    void* GetStaticData() const { return mStaticData; }
    uint32_t GetStaticSize() const { return mStaticSize; }
    Vault* GetVault() const { return mVault; }
    const NodeTable& GetDefaults() const { return mDefaults; }
    const ObjectTable& GetCollectionTable() const { return mCollections; }

    void AddRef();
    void Release();
    uint32_t GetRefCount() const { return mDefaults.mRefCount; }

    // Creates a class (reference count 1, one default node per layout definition that has
    // one) and prepares its static values; not yet in the database.
    static Class* Create(const ClassSetup& setup);
    bool AddCollection(Collection* collection);
    void RemoveCollection(uint32_t key);

    // Built only by Create (in attribute memory); destroyed by garbage collection.
    Class() = default;
    ~Class() = default;

private:
    friend class Database;
    friend struct DatabasePrivate;
    friend class Collection;
    void Destroy();

    uint32_t mKey = 0;
    Class* mPrivate = nullptr;
    NodeTable mDefaults;
    ObjectTable mCollections{96};
    uint16_t mLayoutSize = 0;
    uint16_t mNumDefinitions = 0;
    const Definition* mDefinitions = nullptr;
    Vault* mVault = nullptr;
    void* mStaticData = nullptr;
    uint32_t mStaticSize = 0;
    bool mListed = false;
};

class Collection {
public:
    uint32_t GetKey() const { return mKey; }
    Collection* GetParent() const { return mParent; }
    // Null-safe forms: 0 / null for a null collection.
    static uint32_t GetKey(const Collection* c) { return c ? c->mKey : 0; }
    static Collection* GetParent(const Collection* c) { return c ? c->mParent : nullptr; }
    Class* GetClass() const { return mClass; }
    Vault* GetVault() const { return mSource; }
    bool IsFromVault(const Vault* vault) const { return mSource == vault; }
    bool IsDynamic() const { return mSource == nullptr; }
    void* GetLayout() const { return mLayout; }
    const NodeTable& GetTable() const { return mTable; }

    // The node for the key in this collection, its parents, then (with a layout block) the
    // class's defaults; *foundIn receives the collection the node is reported with.
    const Node* FindNode(uint32_t key, const Collection** foundIn) const;
    // This collection's own table or its class's defaults (parents not searched).
    bool Contains(uint32_t key) const;
    // Value address (arrays: element index below the count, else null); null when absent.
    void* GetAttributePointer(uint32_t key, uint32_t index) const;
    // GetAttributePointer's value when the attribute's values hold at least `size` bytes; null
    // when absent or shorter (reading `size` bytes from a shorter value would take whatever lies
    // beyond it, or run past the end of the loaded data).
    const void* GetAttributePointerOfSize(uint32_t key, uint32_t index, uint32_t size) const;
    // A T of an attribute (element `index`) found as GetAttributePointer finds it; `otherwise`
    // when absent or when its values are shorter than a T.
    template <typename T>
    T ValueOr(uint32_t key, T otherwise, uint32_t index = 0) const
    {
        const void* at = GetAttributePointerOfSize(key, index, sizeof(T));
        if (at == nullptr)
            return otherwise;
        T value;
        std::memcpy(&value, at, sizeof(T));
        return value;
    }
    // Address of a node's value when the node was reported with this collection; for an array
    // the address of its header. layout: the layout block to use for layout nodes.
    void* GetValueAddress(const Node* node) const { return ValueAddress(node, mLayout); }
    void* ValueAddress(const Node* node, void* layout) const
    {
        if (!node)
            return nullptr;
        if (node->IsInline())
            return const_cast<uintptr_t*>(&node->mData);
        if (node->IsLayout())
            return layout ? static_cast<uint8_t*>(layout) + node->GetOffset() : nullptr;
        if (node->IsStatic()) {
            void* block = mClass ? mClass->GetStaticData() : nullptr;
            return block ? static_cast<uint8_t*>(block) + node->GetOffset() : nullptr;
        }
        return node->GetPointer();
    }

    void AddRef();
    void Release();
    uint32_t GetRefCount() const { return mTable.mRefCount; }
    // Drops the cached state of every handled value that this collection holds itself.
    void Clean();
    // Handle of this collection for 32-bit reference caches (never 0 while it lives).
    uint32_t GetHandle() const { return mHandle; }
    static Collection* FromHandle(uint32_t handle);

    // A collection bound from vault data: table of the given size, layout block used in place.
    // Enters the class's table; null when the key is taken or the parent is missing.
    static Collection* CreateFromVault(Class* cls, uint32_t key, uint32_t parentKey, uint16_t slots,
                                       uint8_t rotation, void* layout, Vault* vault, Node* storage);
    // A dynamic collection (no vault) created at run time.
    static Collection* CreateDynamic(Class* cls, Collection* parent, uint32_t key, uint32_t capacity);

    // Run-time changes of dynamic collections.
    bool Add(uint32_t key, uint32_t count);
    // Removes an own node (value destroyed), or resets a layout value to the parent's.
    bool RemoveAttribute(uint32_t key);
    void SetParent(Collection* parent);
    // Inserts a node into the own table (growth allowed unless noGrow).
    bool AddNode(uint32_t key, uint16_t typeIndex, uintptr_t data, uint8_t flags, bool noGrow);
    // Copies the layout values of source (read through sourceLayout) into this collection's
    // layout block, constructing each destination value first.
    void CopyLayoutFrom(const Collection* source, const void* sourceLayout);
    // Resizes an owned array to hold n elements (layout arrays are never reallocated).
    Array* ResizeArray(Node* node, uint32_t n);
    Node* FindOwnNode(uint32_t key) const { return mTable.Find(key); }
    // After binding from vault data: element type indices into array headers, handled values
    // constructed (own nodes, then the layout values of the class's defaults).
    void PrepareBoundValues();
    // Storage bytes of an owned scalar value of this collection's class.
    uint32_t ScalarStorageSize(uint32_t key, uint16_t typeIndex) const;
    void RebuildTable(uint16_t slots) { mTable.Rebuild(slots); }

    // Built only by CreateFromVault and CreateDynamic; destroyed by garbage collection.
    Collection() = default;
    ~Collection() = default;

private:
    friend class Database;
    friend struct DatabasePrivate;
    friend class Class;
    void Destroy();

    void DestroyValue(const Node* node, void* address);
    const Node* Lookup(uint32_t key, const Collection*& foundIn) const;

    NodeTable mTable; // its reference count is the collection's
    Collection* mParent = nullptr;
    uint32_t mKey = 0;
    Class* mClass = nullptr;
    void* mLayout = nullptr;
    Vault* mSource = nullptr;
    uint32_t mHandle = 0;
    bool mListed = false;
};

// A type of the database record: its name and value size.
struct TypeSetup {
    const char* name;
    uint32_t size;
};

class Database {
public:
    // The one database; null until the record that creates it has been bound.
    static Database* Get();

    Class* GetClass(uint32_t key) const;
    uint32_t GetNumClasses() const;
    uint32_t GetFirstClass() const;
    uint32_t GetNextClass(uint32_t key) const;
    uint32_t GetNumTypes() const;
    // Entry 0 for an index out of range.
    const TypeDesc& GetTypeDesc(uint32_t index) const;
    // Type index of a type key; 0 when the table does not hold it.
    uint16_t GetTypeIndex(uint32_t typeKey) const;

    // Destroys listed classes and collections whose counts are still 0 (repeating while
    // destruction lists more); deletes the database once its export has been unbound.
    void CollectGarbage();
    // A key name_XXXXXXXX (a run-wide counter in hex) that the class does not use yet.
    uint32_t MakeUniqueKey(uint32_t classKey, const char* name);

    // Creates the database (class table of classSlots slots, entry 0 plus one type entry per
    // type with its handler) and makes it the global one. Null when one exists.
    static Database* Create(uint32_t classSlots, const TypeSetup* types, uint32_t numTypes);
    bool AddClass(Class* cls);
    void RemoveClass(uint32_t key);
    void ListGarbage(Collection* collection);
    void ListGarbage(Class* cls);
    uint32_t GetNumGarbage() const;
    // Takes an object being destroyed off its garbage list.
    void Unlist(Collection* collection);
    void Unlist(Class* cls);
    // The record that created the database has been unbound: the next collection deletes it.
    void MarkExportUnbound();
    bool IsExportUnbound() const;

    Database() = default;
    ~Database() = default;

private:
    DatabasePrivate* mPrivate = nullptr;
};

// Collects the database's garbage when a database exists (the once-per-service-frame call).
void CollectGarbage();

// What garbage collection has done in this process: the collections run on a database, and the
// collections and classes they destroyed.
struct GarbageCounters {
    uint64_t runs = 0;
    uint64_t collectionsDestroyed = 0;
    uint64_t classesDestroyed = 0;
};
const GarbageCounters& GetGarbageCounters();

// The collection of a class, or null when the class or the collection is missing.
Collection* FindCollection(uint32_t classKey, uint32_t collectionKey);
// As FindCollection, falling back to the class's "default" collection.
Collection* FindCollectionWithDefault(uint32_t classKey, uint32_t collectionKey);

// Static data blocks of classes: {class key, block, block size}, laid out as an implicit binary
// search tree like the handler table. The program installs its table at start-up.
struct StaticBlockEntry {
    uint32_t classKey;
    void* block;
    uint32_t size;
};
void SetStaticBlockTable(const StaticBlockEntry* tree, size_t size);
const StaticBlockEntry* FindStaticBlock(uint32_t classKey);

} // namespace Attrib
