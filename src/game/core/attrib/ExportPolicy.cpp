// The three export policies: the database record, class records and collection records. Each
// record is checked against its size and against the blocks its pointer slots resolve into
// before anything is created from it.
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/core/attrib/VaultInternal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Attrib {
namespace {


// A pointer slot that must resolve into a data block with at least `bytes` bytes after it and
// outside the `.vlt` block (which is given back once binding ends).
bool ResolveBlock(const Vault* vault, const void* field, uint64_t bytes, const char* what, uint8_t*& out,
                  uint32_t alignment = 4)
{
    // r.end marks the end of the data the slot points into, so every size check below is made
    // against it. The caller's `out` is written only after all of them have passed.
    Vault::Resolved r;
    if (!vault->Lookup(field, r) || !r.pointer || !r.end)
        return VaultFail("%s: pointer slot has no fix-up into a data block", what);
    // The room left is compared as a 64-bit difference instead of adding `bytes` to the pointer,
    // so a huge size from a damaged record can't wrap around and pass.
    if (uint64_t(r.end - r.pointer) < bytes)
        return VaultFail("%s: %llu bytes needed past the data's end", what, static_cast<unsigned long long>(bytes));
    if (VaultPointsIntoDescription(vault, r.pointer))
        return VaultFail("%s: points into the vault description block", what);
    // Callers pass 1 for data that is only copied as bytes, and 4 where the block is read in place
    // as a structure.
    if (reinterpret_cast<uintptr_t>(r.pointer) % alignment)
        return VaultFail("%s: pointer not %u-byte aligned", what, alignment);
    out = r.pointer;
    return true;
}

// Bytes a value of a definition takes: arrays header + capacity x element size.
uint64_t DefinitionExtent(const Database& db, const Definition& d)
{
    // Bind adds the result to the definition's offset and compares the sum with the size of the
    // layout or static block.
    uint32_t size = db.GetTypeDesc(db.GetTypeIndex(d.mType)).GetSize();
    if (d.IsArray()) {
        // Array elements of a type without a size take the definition's own size, or 4 bytes if
        // that is 0 too. With both 0 and a capacity of 3, the extent is HeaderSizeFor(4) + 12.
        if (size == 0)
            size = d.mSize ? d.mSize : 4;
        return Array::HeaderSizeFor(size) + uint64_t(d.mMaxCount) * size;
    }
    // A scalar takes the larger of the two sizes and at least one byte. Without that minimum, a
    // value of size 0 at offset 16 would be accepted in a 16-byte block, although nothing lies
    // there.
    return std::max<uint64_t>(std::max<uint32_t>(size, d.mSize), 1);
}

// An array header lying in [at, end): fields consistent, elements at least as large as their
// type's values (handlers write whole values), and all elements inside.
bool CheckArray(const uint8_t* at, const uint8_t* end, uint32_t typeSize, const char* what)
{
    // `at` may already lie past `end` when it comes from an offset, so the order of the two is
    // tested before their distance is used.
    if (end < at || end - at < 8)
        return VaultFail("%s: array header past the data's end", what);
    // The header is copied out, so reading it doesn't depend on how `at` is aligned.
    Array a;
    std::memcpy(&a, at, sizeof(a));
    if (a.mCount > a.mAlloc)
        return VaultFail("%s: array count %u above its capacity %u", what, a.mCount, a.mAlloc);
    // Larger elements are allowed: mSize is the stride from one element to the next, and a value
    // needs only its first typeSize bytes.
    if (a.mSize < typeSize)
        return VaultFail("%s: array elements of %u bytes for values of %u", what, a.mSize, typeSize);
    // The capacity is measured, not the count, so elements not in use yet lie inside as well. A
    // capacity of 4 with 12-byte elements needs the header and 48 more bytes, even if the count is
    // 1.
    if (uint64_t(end - at) < a.HeaderSize() + uint64_t(a.mAlloc) * a.mSize)
        return VaultFail("%s: array elements past the data's end", what);
    return true;
}

uint32_t TypeSizeOf(const Database& db, uint32_t typeKey) { return db.GetTypeDesc(db.GetTypeIndex(typeKey)).GetSize(); }

// A node whose values are stored in a layout of their own (curves): only a pointer node into a
// data block, with every stored value (a scalar, or each element in use of an array) decodable.
// `data` receives the stored value's address.
bool DecodableNode(const Vault* vault, const uint8_t* node, uint8_t flags, const TypeDesc& type, uint32_t key,
                   uint32_t nodeKey, uintptr_t& data)
{
    // With any of these flags the node's second word isn't a pointer slot, so there would be no
    // stored block to decode from.
    if (flags & (kNodeInline | kNodeLayout | kNodeStatic))
        return VaultFail("collection %08x: node %08x keeps decoded values outside a data block", key, nodeKey);
    const bool array = (flags & kNodeArray) != 0;
    uint8_t* value = nullptr;
    // For an array only the 8 header bytes are asked for here, because the full extent is known
    // only once CheckArray has read the header.
    if (!ResolveBlock(vault, node + 4, array ? 8 : type.storedSize, "collection node value", value, 4))
        return false;
    Vault::Resolved r;
    // ResolveBlock hands back the pointer but not the end of the data. The same slot has just
    // resolved, so this second lookup is made only for r.end.
    vault->Lookup(node + 4, r);
    std::vector<const uint8_t*> stored;
    if (array) {
        if (!CheckArray(value, r.end, type.storedSize, "node array"))
            return false;
        Array a;
        std::memcpy(&a, value, sizeof a);
        // Elements between the count and the capacity are skipped, since they may hold anything.
        // With 3 of 8 in use, three addresses are collected, each mSize bytes after the one
        // before.
        for (uint32_t e = 0; e < a.GetCount(); ++e)
            stored.push_back(value + a.HeaderSize() + size_t(e) * a.mSize);
    } else {
        stored.push_back(value);
    }
    // Decoded once here to check; the values are decoded again into the node's storage.
    std::vector<uint8_t> scratch(type.GetSize());
    // One scratch value serves every element, so it is constructed and destructed in each round,
    // also when decoding fails. Nothing decoded here outlives the loop.
    for (const uint8_t* s : stored) {
        type.Construct(scratch.data());
        const bool ok = type.handler->DecodeStored(scratch.data(), s, *vault);
        type.Destruct(scratch.data());
        if (!ok)
            return VaultFail("collection %08x: node %08x holds a malformed stored value", key, nodeKey);
    }
    // The address is that of the stored form. AddDecodedNode reads it again once the collection
    // exists.
    data = reinterpret_cast<uintptr_t>(value);
    return true;
}

// Decodes a checked stored node into storage the node owns.
bool AddDecodedNode(Collection* c, const Vault* vault, uint32_t key, uint16_t typeIndex, uint8_t flags,
                    const uint8_t* value)
{
    // Database::Get() isn't tested here: Bind calls this only after it has found the collection's
    // class in the database.
    const TypeDesc& type = Database::Get()->GetTypeDesc(typeIndex);
    // The node now points to memory allocated for it and not to vault data, which kNodeOwned
    // records. Bind refuses that flag in the file, so for vault nodes it is set only here.
    const uint8_t owned = static_cast<uint8_t>(flags | kNodeOwned | kNodeHandled);
    if (flags & kNodeArray) {
        Array stored;
        std::memcpy(&stored, value, sizeof stored);
        // The new array is made for the elements in use, not for the stored capacity: a stored
        // array with 3 of 8 in use becomes one for 3.
        Array* a = Array::Create(typeIndex, stored.GetCount());
        if (!a)
            return false;
        // The results are ignored because DecodableNode has already decoded these same elements
        // with success. The stored stride is stored.mSize, while GetElement places the native
        // values.
        for (uint32_t e = 0; e < stored.GetCount(); ++e)
            type.handler->DecodeStored(a->GetElement(e), value + stored.HeaderSize() + size_t(e) * stored.mSize,
                                       *vault);
        // The collection takes the array over only if AddNode succeeds. After a failure, such as a
        // duplicate key, it still belongs to this function and is destroyed here.
        if (!c->AddNode(key, typeIndex, reinterpret_cast<uintptr_t>(a), owned, false)) {
            Array::Destroy(a, true);
            return false;
        }
        return true;
    }
    // The size depends on the key as well as the type, so it is asked of the collection. The same
    // number must go to FreeMemory if the node can't be added.
    const uint32_t size = c->ScalarStorageSize(key, typeIndex);
    void* native = AllocMemory(size, "Attrib::attribute_data");
    // Clearing first gives any bytes beyond the native value a defined content.
    std::memset(native, 0, size);
    type.Construct(native);
    type.handler->DecodeStored(native, value, *vault);
    // On failure the value is destructed before its memory is given back, because the destructor
    // still works on that memory.
    if (!c->AddNode(key, typeIndex, reinterpret_cast<uintptr_t>(native), owned, false)) {
        type.Destruct(native);
        FreeMemory(native, size);
        return false;
    }
    return true;
}

// Creates the one Database from its record. Of the three policies only this one publishes its
// export, and IsExportInUse and Unbind find the database again through that export. From Bind to
// Unbind the database export holds a reference to the vault.
class DatabaseExportPolicy final : public IExportPolicy {
public:
    bool Publishes(uint32_t) const override { return true; }

    bool Bind(Vault* vault, uint32_t typeKey, uint32_t exportKey, void* data, uint32_t size) override
    {
        // The record holds the class table size at byte 0, the type count at 8, the pointer slot
        // for the names at 12 and one 32-bit size per type from 16 on.
        const auto* rec = static_cast<const uint8_t*>(data);
        if (size < 16)
            return VaultFail("database record of %u bytes is too short", size);
        const uint32_t classSlots = R32(rec);
        const uint32_t numTypes = R32(rec + 8);
        // Dividing the room avoids a product that could overflow. A record of 28 bytes has room
        // for (28 - 16) / 4 = 3 types. The length test above keeps the subtraction from going
        // below zero.
        if (numTypes > (size - 16) / 4)
            return VaultFail("database record: %u types do not fit its %u bytes", numTypes, size);
        if (classSlots > 0x100000)
            return VaultFail("database record: class table of %u slots", classSlots);
        // A further database record counts as bound, but it publishes nothing and takes no vault
        // reference. Its type names aren't looked at.
        if (Database::Get())
            return true; // the one database exists already
        std::vector<TypeSetup> types(numTypes);
        if (numTypes) {
            uint8_t* names = nullptr;
            Vault::Resolved r;
            if (!vault->Lookup(rec + 12, r) || !r.pointer || !r.end)
                return VaultFail("database record: type names have no fix-up");
            names = r.pointer;
            // The names lie one after another, each ended by a zero byte, in the same order as the
            // sizes. For "ab", zero, "c", zero, type 0 is "ab" and the pointer then moves on 3
            // bytes to "c". Each search is limited to the bytes left.
            for (uint32_t i = 0; i < numTypes; ++i) {
                const void* nul = std::memchr(names, 0, size_t(r.end - names));
                if (!nul)
                    return VaultFail("database record: type name %u runs past the data's end", i);
                types[i].name = reinterpret_cast<const char*>(names);
                types[i].size = R32(rec + 16 + 4 * i);
                names = static_cast<uint8_t*>(const_cast<void*>(nul)) + 1;
            }
        }
        Database* db = Database::Create(classSlots, types.data(), numTypes);
        // This reference is given back at the end of Unbind.
        vault->AddRef();
        // The policy is recorded by its position in the sorted registry, which is what
        // FindExportPolicy returns.
        vault->Publish(db, static_cast<uint8_t>(FindExportPolicy(typeKey)), exportKey, typeKey);
        return true;
    }
    bool IsReferenced(Vault*) const override { return false; }
    // The database counts as in use for as long as any class is entered in it. An export key that
    // gives no database isn't in use.
    bool IsExportInUse(Vault* vault, uint32_t, uint32_t exportKey) const override
    {
        auto* db = static_cast<Database*>(vault->GetExport(exportKey));
        return db && db->GetNumClasses() != 0;
    }
    void Clean(Vault*) override {}
    void CleanExport(Vault*, uint32_t, uint32_t) override {}
    void Release(Vault*, int) override {}
    // Garbage is collected while the export is still published, and only then is the export
    // withdrawn. The vault reference taken in Bind goes last, after the final use of `vault` here.
    void Unbind(Vault* vault, uint32_t, uint32_t exportKey, int) override
    {
        auto* db = static_cast<Database*>(vault->GetExport(exportKey));
        if (!db)
            return;
        db->CollectGarbage();
        vault->Withdraw(exportKey);
        // The pointer is compared before it is used again, so MarkExportUnbound is called only on
        // a database that is still the current one.
        if (Database::Get() == db)
            db->MarkExportUnbound();
        vault->Release();
    }
};

// Calls fn for the classes that came from `vault`, or for all classes if `vault` is null. The
// classes are listed first and visited afterwards, so fn may release them without upsetting the
// walk from key to key.
template <typename Fn>
void ForEachClassOf(Vault* vault, Fn fn)
{
    Database* db = Database::Get();
    if (!db)
        return;
    std::vector<Class*> list;
    // Key 0 ends the walk, which is one reason why Bind refuses a class with that key.
    for (uint32_t k = db->GetFirstClass(); k; k = db->GetNextClass(k)) {
        Class* c = db->GetClass(k);
        if (!vault || c->GetVault() == vault)
            list.push_back(c);
    }
    for (Class* c : list)
        fn(c);
}

// Does the same for collections. All classes are searched, not just those of `vault`, because a
// collection may belong to a class that another vault brought in. Key 0 ends this walk too.
template <typename Fn>
void ForEachCollectionOf(Vault* vault, Fn fn)
{
    std::vector<Collection*> list;
    ForEachClassOf(nullptr, [&](Class* cls) {
        for (uint32_t k = cls->GetFirstCollection(); k; k = cls->GetNextCollection(k)) {
            Collection* c = cls->GetCollection(k);
            if (!vault || c->IsFromVault(vault))
                list.push_back(c);
        }
    });
    for (Collection* c : list)
        fn(c);
}

// Where the stored value of a static definition whose type has a stored layout lies in a class's
// static data. The definition's offset places the native value in the program's block; the file
// keeps the stored values of the block's native slots one after another in slot order, so the
// value of the native slot at offset k * (native size) is stored at k * (stored size).
uint64_t StaticStoredOffset(const Definition& d, const TypeDesc& type)
{
    // With a native size of 16 and a stored size of 12, the value at native offset 32 is in slot 2
    // and is stored at 24. The division needs a native size above 0 and an offset that is a
    // multiple of it; Bind checks both before calling this.
    return uint64_t(d.mOffset / type.GetSize()) * type.storedSize;
}

// Builds a class from its record and, if the program has a static block for that class, fills the
// block from the vault's data. Nothing is published: the other methods find the classes through
// the database by the vault they came from.
class ClassExportPolicy final : public IExportPolicy {
public:
    bool Publishes(uint32_t) const override { return false; }

    bool Bind(Vault* vault, uint32_t, uint32_t, void* data, uint32_t size) override
    {
        // The last field read is the 16-bit number at byte 30, so a record of 32 bytes covers
        // every read below.
        const auto* rec = static_cast<const uint8_t*>(data);
        if (size < 32)
            return VaultFail("class record of %u bytes is too short", size);
        Database* db = Database::Get();
        if (!db)
            return VaultFail("class record bound before the database");
        ClassSetup s;
        s.key = R32(rec);
        s.collectionSlots = R32(rec + 4);
        s.numDefinitions = R16(rec + 8);
        const uint32_t staticSize = R32(rec + 16);
        s.layoutSize = R16(rec + 24);
        s.defaultRotation = static_cast<uint8_t>(R16(rec + 28));
        s.defaultSlots = R16(rec + 30);
        s.vault = vault;
        if (s.key == 0)
            return VaultFail("class record with key 0");
        // The class bound first stays as it is. The rest of the second record isn't checked, and
        // the static block isn't written again.
        if (db->GetClass(s.key))
            return true; // duplicates are ignored
        if (s.collectionSlots > 0x100000)
            return VaultFail("class %08x: collection table of %u slots", s.key, s.collectionSlots);
        if (s.numDefinitions) {
            uint8_t* defs = nullptr;
            if (!ResolveBlock(vault, rec + 12, uint64_t(s.numDefinitions) * sizeof(Definition), "class definitions",
                              defs))
                return false;
            if (reinterpret_cast<uintptr_t>(defs) % alignof(Definition))
                return VaultFail("class %08x: definitions are not 4-byte aligned", s.key);
            s.definitions = reinterpret_cast<const Definition*>(defs);
        }
        // There may be no block for this class. The static bounds check and the whole static data
        // step below are then skipped.
        const StaticBlockEntry* block = FindStaticBlock(s.key);
        for (uint32_t i = 0; i < s.numDefinitions; ++i) {
            const Definition& d = s.definitions[i];
            // The comparison is strict, so two definitions with the same key are refused as well
            // as a wrong order.
            if (i && d.mKey <= s.definitions[i - 1].mKey)
                return VaultFail("class %08x: definitions not sorted by key", s.key);
            // Values stored in a layout of their own are decoded into node storage, never in place; a
            // static scalar is decoded into the program's block (see StaticStoredOffset).
            if (const TypeDesc& type = db->GetTypeDesc(db->GetTypeIndex(d.mType));
                type.storedSize &&
                (d.InLayout() || (d.IsStatic() && (d.IsArray() || type.GetSize() == 0 || d.mOffset % type.GetSize()))))
                return VaultFail("class %08x: definition %08x keeps decoded values in a fixed block", s.key, d.mKey);
            // The sum is formed in 64 bits and can't wrap. An 8-byte value at offset 12 ends at 20
            // and is refused in a 16-byte layout.
            const uint64_t end = d.mOffset + DefinitionExtent(*db, d);
            if (d.InLayout() && end > s.layoutSize)
                return VaultFail("class %08x: definition %08x past the layout's %u bytes", s.key, d.mKey,
                                 s.layoutSize);
            if (d.IsStatic() && block && end > block->size)
                return VaultFail("class %08x: static definition %08x past the static block", s.key, d.mKey);
            // Arrays and handled values are read as structures: they must be aligned.
            const bool structured = d.IsArray() || db->GetTypeDesc(db->GetTypeIndex(d.mType)).HasHandler();
            if ((d.InLayout() || d.IsStatic()) && structured && d.mOffset % 4)
                return VaultFail("class %08x: definition %08x at unaligned offset %u", s.key, d.mKey, d.mOffset);
        }
        if (staticSize && block) {
            uint8_t* from = nullptr;
            // Alignment 1 is enough because the block is copied out as bytes.
            if (!ResolveBlock(vault, rec + 20, staticSize, "class static data", from, 1))
                return false;
            // Static values with a stored layout (curves) are decoded first, into values of their
            // own, so that a malformed one leaves the program's block as it was.
            struct Decoded {
                // Offset of the native value in the program's block, not of the stored value in
                // the file.
                uint32_t offset;
                std::vector<uint8_t> value;
            };
            std::vector<Decoded> decoded;
            // This loop writes nothing to the program's block, so it can still give up at any
            // definition.
            for (uint32_t i = 0; i < s.numDefinitions; ++i) {
                const Definition& d = s.definitions[i];
                const TypeDesc& type = db->GetTypeDesc(db->GetTypeIndex(d.mType));
                if (!d.IsStatic() || !type.storedSize)
                    continue;
                const uint64_t at = StaticStoredOffset(d, type);
                if (at + type.storedSize > staticSize)
                    return VaultFail("class %08x: static definition %08x past the class's static data", s.key,
                                     d.mKey);
                // The buffer has the native size and starts as zeros. The handler then constructs
                // a value in it, as decoding works on a constructed value.
                Decoded value{d.mOffset, std::vector<uint8_t>(type.GetSize(), 0)};
                type.handler->Construct(value.value.data(), 0);
                const bool ok = type.handler->DecodeStored(value.value.data(), from + at, *vault);
                if (!ok) {
                    type.handler->Destruct(value.value.data());
                    return VaultFail("class %08x: static definition %08x holds a malformed stored value", s.key,
                                     d.mKey);
                }
                decoded.push_back(std::move(value));
            }
            // The smaller size wins. For a 32-byte block, 40 bytes of data are cut to 32, while 24
            // bytes leave the block's last 8 as they were.
            std::memcpy(block->block, from, std::min(staticSize, block->size));
            // The decoded values point into this vault's data and own nothing: moved bit for bit.
            for (const Decoded& value : decoded)
                std::memcpy(static_cast<uint8_t*>(block->block) + value.offset, value.value.data(), value.value.size());
            // Arrays are checked where they will be used, after the copy and against the block's
            // own end, since the block and the data in the file may differ in size.
            for (uint32_t i = 0; i < s.numDefinitions; ++i) {
                const Definition& d = s.definitions[i];
                if (d.IsStatic() && d.IsArray() &&
                    !CheckArray(static_cast<uint8_t*>(block->block) + d.mOffset,
                                static_cast<uint8_t*>(block->block) + block->size, TypeSizeOf(*db, d.mType),
                                "static array"))
                    return false;
            }
            // The class gets the program's block and its full size, not the vault's copy.
            // Collection nodes with kNodeStatic are later checked against this size.
            s.staticData = block->block;
            s.staticSize = block->size;
        }
        Class* cls = Class::Create(s);
        if (!cls)
            return VaultFail("class %08x could not be created", s.key);
        if (!db->AddClass(cls)) {
            cls->Release(); // collected with the rest of the failed load
            return VaultFail("class %08x could not be entered", s.key);
        }
        return true;
    }
    // A class bound by the vault has one reference from its creation, so only a count above 1
    // means that something else holds it.
    bool IsReferenced(Vault* vault) const override
    {
        bool held = false;
        ForEachClassOf(vault, [&](Class* c) { held = held || c->GetRefCount() > 1; });
        return held;
    }
    bool IsExportInUse(Vault*, uint32_t, uint32_t) const override { return false; }
    // Cleans the static values in the program's block. For an array only the elements in use are
    // visited. Classes without static data are passed over.
    void Clean(Vault* vault) override
    {
        const Database* db = Database::Get();
        ForEachClassOf(vault, [&](Class* c) {
            if (!c->GetStaticData())
                return;
            for (uint32_t i = 0; i < c->GetNumDefinitions(); ++i) {
                const Definition& d = c->GetDefinitions()[i];
                if (!d.IsStatic())
                    continue;
                const TypeDesc& type = db->GetTypeDesc(db->GetTypeIndex(d.mType));
                uint8_t* at = static_cast<uint8_t*>(c->GetStaticData()) + d.mOffset;
                if (d.IsArray()) {
                    auto* a = reinterpret_cast<Array*>(at);
                    for (uint32_t e = 0; e < a->GetCount(); ++e)
                        type.Clean(a->GetElement(e));
                } else {
                    type.Clean(at);
                }
            }
        });
    }
    void CleanExport(Vault*, uint32_t, uint32_t) override {}
    void Release(Vault* vault, int) override
    {
        // Drops the creation reference, the one that IsReferenced leaves out of account.
        ForEachClassOf(vault, [](Class* c) { c->Release(); });
    }
    void Unbind(Vault*, uint32_t, uint32_t, int) override {}
};

// Binds a collection in two passes. All nodes are first checked and noted in a list, and only then
// is the collection created and given its nodes. A bad node found in the first pass therefore
// leaves nothing behind.
class CollectionExportPolicy final : public IExportPolicy {
public:
    bool Publishes(uint32_t) const override { return false; }

    bool Bind(Vault* vault, uint32_t, uint32_t, void* data, uint32_t size) override
    {
        const auto* rec = static_cast<const uint8_t*>(data);
        if (size < 32)
            return VaultFail("collection record of %u bytes is too short", size);
        const uint32_t key = R32(rec);
        const uint32_t classKey = R32(rec + 4);
        const uint32_t parentKey = R32(rec + 8);
        const uint32_t slots = R32(rec + 12);
        const uint8_t rotation = static_cast<uint8_t>(R32(rec + 16));
        const uint32_t numNodes = R32(rec + 20);
        const uint32_t numTypes = R16(rec + 26);
        // The type keys follow the 32 fixed bytes, and the nodes of 12 bytes follow the type keys.
        // Two types and three nodes need 32 + 8 + 36 = 76 bytes. The sum is 64-bit, so large
        // counts can't wrap.
        if (32 + 4 * uint64_t(numTypes) + 12 * uint64_t(numNodes) > size)
            return VaultFail("collection %08x: %u nodes and %u types do not fit its %u bytes", key, numNodes,
                             numTypes, size);
        if (key == 0 || classKey == 0)
            return VaultFail("collection record with key %08x of class %08x", key, classKey);
        // The slot count is passed on as a 16-bit number, so 0x10001 would otherwise turn into 1.
        if (slots > 0xFFFF || numNodes > 0xFFFF)
            return VaultFail("collection %08x: table of %u slots for %u nodes", key, slots, numNodes);
        Database* db = Database::Get();
        Class* cls = db ? db->GetClass(classKey) : nullptr;
        if (!cls || cls->GetCollection(key))
            return true; // class not loaded, or a duplicate: nothing is bound
        // A parent must be bound before its children, which makes the order of the records matter.
        if (parentKey && !cls->GetCollection(parentKey))
            return VaultFail("collection %08x: parent %08x is not bound", key, parentKey);
        uint8_t* layout = nullptr;
        const uint8_t* layoutEnd = nullptr;
        // The layout isn't copied: the collection gets a pointer into the vault's data. If the
        // class has no layout, the pointer stays null and nodes with kNodeLayout are refused
        // below.
        if (cls->GetLayoutSize()) {
            if (!ResolveBlock(vault, rec + 28, cls->GetLayoutSize(), "collection layout", layout))
                return false;
            layoutEnd = layout + cls->GetLayoutSize();
            // Every layout array the class defines must be consistent in this block.
            for (uint32_t i = 0; i < cls->GetNumDefinitions(); ++i) {
                const Definition& d = cls->GetDefinitions()[i];
                // The class's Bind has already checked that the offsets fit. What is checked here
                // is the array header in this collection's own data, which differs from one
                // collection to the next.
                if (d.InLayout() && d.IsArray() &&
                    !CheckArray(layout + d.mOffset, layoutEnd, TypeSizeOf(*db, d.mType), "layout array"))
                    return false;
            }
        }
        const uint8_t* typeKeys = rec + 32;
        const uint8_t* nodes = typeKeys + 4 * numTypes;
        struct Decoded {
            uint32_t key;
            uint16_t type;
            uint8_t flags;
            uintptr_t data;
            bool decode = false; // stored values: decoded into storage of the node's own
        };
        std::vector<Decoded> decoded(numNodes);
        for (uint32_t i = 0; i < numNodes; ++i) {
            // A node holds its key at byte 0, a value word at 4, the slot of its type at 8 and its
            // flags at 10.
            const uint8_t* n = nodes + 12 * i;
            Decoded& d = decoded[i];
            d.key = R32(n);
            const uint16_t typeSlot = R16(n + 8);
            d.flags = n[10];
            if (d.key == 0)
                return VaultFail("collection %08x: node %u has key 0", key, i);
            // The slot counts within this record's list of type keys. It is turned into the
            // database's own type index below.
            if (typeSlot >= numTypes)
                return VaultFail("collection %08x: node %08x names type %u of %u", key, d.key, typeSlot, numTypes);
            // An owned node stands for memory allocated for it, as in AddDecodedNode. This data
            // belongs to the vault.
            if (d.flags & kNodeOwned)
                return VaultFail("collection %08x: node %08x claims to own vault data", key, d.key);
            d.type = db->GetTypeIndex(R32(typeKeys + 4 * typeSlot));
            const TypeDesc& typeDesc = db->GetTypeDesc(d.type);
            if (typeDesc.storedSize) {
                if (!DecodableNode(vault, n, d.flags, typeDesc, key, d.key, d.data))
                    return false;
                d.decode = true;
                continue;
            }
            const uint32_t typeSize = typeDesc.GetSize();
            // The meaning of the word depends on the flags, tested in the order inline, layout,
            // static: the value itself, an offset into the layout, an offset into the static block
            // or, with none of them, a pointer slot.
            const uint32_t word = R32(n + 4);
            const bool structured = (d.flags & kNodeArray) || db->GetTypeDesc(d.type).HasHandler();
            if ((d.flags & (kNodeLayout | kNodeStatic)) && !(d.flags & kNodeInline) && structured && word % 4)
                return VaultFail("collection %08x: node %08x at unaligned offset %u", key, d.key, word);
            if (d.flags & kNodeInline) {
                // The value must fit into the 4-byte word itself, which also rules out arrays.
                if (typeSize > 4 || (d.flags & kNodeArray))
                    return VaultFail("collection %08x: node %08x holds %u bytes inline", key, d.key, typeSize);
                d.data = word;
            } else if (d.flags & kNodeLayout) {
                const uint64_t need = (d.flags & kNodeArray) ? 8 : typeSize;
                // `need` is 64-bit, so an offset close to 0xFFFFFFFF can't wrap round to a small
                // sum. For an array this covers just the header, and CheckArray does the rest.
                if (!layout || word + need > cls->GetLayoutSize())
                    return VaultFail("collection %08x: node %08x past the layout block", key, d.key);
                if ((d.flags & kNodeArray) && !CheckArray(layout + word, layoutEnd, typeSize, "layout array"))
                    return false;
                // The offset is kept, not an address, because the same node can be read against
                // different layouts: Instance passes its own to ValueAddress.
                d.data = word;
            } else if (d.flags & kNodeStatic) {
                const uint64_t need = (d.flags & kNodeArray) ? 8 : typeSize;
                if (!cls->GetStaticData() || word + need > cls->GetStaticSize())
                    return VaultFail("collection %08x: node %08x past the static block", key, d.key);
                auto* block = static_cast<uint8_t*>(cls->GetStaticData());
                if ((d.flags & kNodeArray) &&
                    !CheckArray(block + word, block + cls->GetStaticSize(), typeSize, "static array"))
                    return false;
                d.data = word;
            } else {
                // Plain values may lie at any address. Only arrays and handled values must be
                // 4-byte aligned.
                uint8_t* value = nullptr;
                Vault::Resolved r;
                const uint64_t need = (d.flags & kNodeArray) ? 8 : typeSize;
                if (!ResolveBlock(vault, n + 4, need, "collection node value", value, structured ? 4 : 1))
                    return false;
                vault->Lookup(n + 4, r);
                if ((d.flags & kNodeArray) && !CheckArray(value, r.end, typeSize, "node array"))
                    return false;
                d.data = reinterpret_cast<uintptr_t>(value);
            }
        }
        // From here on the collection exists, so a failure below no longer leaves the database as
        // it was.
        Collection* c = Collection::CreateFromVault(cls, key, parentKey, static_cast<uint16_t>(slots), rotation,
                                                    layout, vault, nullptr);
        if (!c)
            return VaultFail("collection %08x could not be entered", key);
        for (const Decoded& d : decoded) {
            if (d.decode) {
                if (!AddDecodedNode(c, vault, d.key, d.type, d.flags, reinterpret_cast<const uint8_t*>(d.data)))
                    return VaultFail("collection %08x: node %08x is a duplicate or does not fit", key, d.key);
                continue;
            }
            if (!c->AddNode(d.key, d.type, d.data, d.flags, true)) {
                // The collection stays bound as far as it got; the load fails and unbinds it.
                return VaultFail("collection %08x: node %08x is a duplicate or does not fit", key, d.key);
            }
        }
        // This runs only once every node has been added.
        c->PrepareBoundValues();
        return true;
    }
    bool IsReferenced(Vault* vault) const override
    {
        bool held = false;
        ForEachCollectionOf(vault, [&](Collection* c) { held = held || c->GetRefCount() > 1; });
        return held;
    }
    bool IsExportInUse(Vault*, uint32_t, uint32_t) const override { return false; }
    void Clean(Vault* vault) override
    {
        ForEachCollectionOf(vault, [](Collection* c) { c->Clean(); });
    }
    void CleanExport(Vault*, uint32_t, uint32_t) override {}
    // With flag 0, all collections of all vaults are cleaned before the first one of this vault is
    // released. The second walk then drops the creation references of this vault's collections
    // only.
    void Release(Vault* vault, int flag) override
    {
        if (flag == 0)
            ForEachCollectionOf(nullptr, [](Collection* c) { c->Clean(); });
        ForEachCollectionOf(vault, [](Collection* c) { c->Release(); });
    }
    void Unbind(Vault*, uint32_t, uint32_t, int) override {}
};

} // namespace

// The table is built on the first call and doesn't change afterwards. It is sorted by type key
// because FindExportPolicy searches it by halves, so the order of the push_back calls doesn't
// decide a policy's index.
const std::vector<ExportPolicyEntry>& GetExportPolicies()
{
    static const std::vector<ExportPolicyEntry> registry = [] {
        // The policies are static, so the pointers in the table stay valid after the lambda
        // returns.
        static DatabaseExportPolicy database;
        static ClassExportPolicy classes;
        static CollectionExportPolicy collections;
        std::vector<ExportPolicyEntry> r;
        r.reserve(3);
        r.push_back({StringToKey("Attrib::DatabaseLoadData"), &database});
        r.push_back({StringToKey("Attrib::ClassLoadData"), &classes});
        r.push_back({StringToKey("Attrib::CollectionLoadData"), &collections});
        std::sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.typeKey < b.typeKey; });
        return r;
    }();
    return registry;
}

// Returns the policy's position in the sorted table, or -1. With keys 10, 20 and 30, looking for
// 20 gives 1. Looking for 25 stops at 30, and as that key differs the result is -1.
int FindExportPolicy(uint32_t typeKey)
{
    const auto& r = GetExportPolicies();
    auto it = std::lower_bound(r.begin(), r.end(), typeKey,
                               [](const ExportPolicyEntry& e, uint32_t k) { return e.typeKey < k; });
    return it != r.end() && it->typeKey == typeKey ? static_cast<int>(it - r.begin()) : -1;
}

} // namespace Attrib
