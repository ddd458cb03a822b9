/*
 * Builds, reads, changes and destroys the collections of the attribute database: keyed tables of
 * values with an optional layout block whose fields the class describes. A read looks in the
 * collection's own table, then up the parent chain, then in the class defaults, and turns the node
 * into an address within the collection that supplied it. Collections hold references on their
 * parent, class and vault, and Release passes a collection to the database's garbage list instead
 * of destroying it. Removing, regrowing, reparenting and destroying all call NoteLayoutChange.
 */
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/SaturatingCount.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/LayoutEpoch.h"
#include "game/core/attrib/Vault.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Attrib {
namespace {

// Handles stand in for collection addresses in 32-bit cache words: low 24 bits the slot + 1,
// high 8 bits a generation so a stale handle never resolves to a later collection.
struct HandleSlot {
    // Null while the slot is on the free list.
    Collection* collection = nullptr;
    uint8_t generation = 0;
};
std::vector<HandleSlot> gHandles;
std::vector<uint32_t> gFreeHandles;

uint32_t AcquireHandle(Collection* c)
{
    uint32_t index;
    // Freed slots are reused before the list grows. The first slot gives handle 0x00000001; after
    // one release its generation is 1, so the next owner gets 0x01000001 and the old handle no
    // longer matches.
    if (!gFreeHandles.empty()) {
        index = gFreeHandles.back();
        gFreeHandles.pop_back();
    } else {
        index = static_cast<uint32_t>(gHandles.size());
        // index + 1 has to fit in 24 bits, and 0 is kept to mean no handle.
        if (index >= 0xFFFFFF)
            return 0; // no handle: references to it are simply not cached
        gHandles.emplace_back();
    }
    gHandles[index].collection = c;
    return (uint32_t(gHandles[index].generation) << 24) | (index + 1);
}

void ReleaseHandle(uint32_t handle)
{
    if (!handle)
        return;
    uint32_t index = (handle & 0xFFFFFF) - 1;
    gHandles[index].collection = nullptr;
    ++gHandles[index].generation;
    gFreeHandles.push_back(index);
}

const TypeDesc& TypeOf(uint16_t index)
{
    // Without a database the callers get an empty descriptor, so they need no null test.
    static const TypeDesc empty{};
    const Database* db = Database::Get();
    return db ? db->GetTypeDesc(index) : empty;
}

// Calls fn(element or value address, type) for every value of a node at address.
template <typename Fn>
void ForEachValue(const Node& node, void* address, Fn fn)
{
    if (!address)
        return;
    // An array names its element type in its own header; a scalar takes it from the node.
    if (node.IsArray()) {
        auto* a = static_cast<Array*>(address);
        const TypeDesc& type = TypeOf(a->GetTypeIndex());
        for (uint32_t i = 0; i < a->GetCount(); ++i)
            fn(a->GetElement(i), type);
    } else {
        fn(address, TypeOf(node.mTypeIndex));
    }
}

uint32_t DynamicSlots(uint32_t capacity)
{
    if (capacity == 0)
        return 0;
    if (capacity == 1)
        return 1;
    // Leaves about a quarter spare and rounds up to a multiple of four: capacity 10 gives 9 * 20 /
    // 16 = 11, then 12 slots. The cap keeps the result in 16 bits and still a multiple of four.
    uint32_t slots = ((capacity - 1) * 20 / 16 + 3) & ~3u;
    return std::min<uint32_t>(slots, 0xFFFC);
}

} // namespace

Collection* Collection::FromHandle(uint32_t handle)
{
    uint32_t index = (handle & 0xFFFFFF);
    if (index == 0 || index > gHandles.size())
        return nullptr;
    const HandleSlot& slot = gHandles[index - 1];
    return slot.generation == (handle >> 24) ? slot.collection : nullptr;
}

// ---------------------------------------------------------------- lookups

// The lookup order shared by FindNode and GetAttributePointer: the own table, each parent's, then
// (with a layout block) the class's defaults, reported with the starting collection. Kept inline
// so the hot read path makes no calls.
inline const Node* Collection::Lookup(uint32_t key, const Collection*& foundIn) const
{
    const Collection* c = this;
    do {
        if (const Node* n = c->mTable.Find(key)) {
            foundIn = c;
            return n;
        }
        c = c->mParent;
    } while (c);
    // A default node describes a field of the starting collection's own layout block, so it is of
    // use only when there is one.
    if (mLayout && mClass) {
        if (const Node* n = mClass->mDefaults.Find(key)) {
            foundIn = this;
            return n;
        }
    }
    return nullptr;
}

const Node* Collection::FindNode(uint32_t key, const Collection** foundIn) const
{
    const Collection* in = nullptr;
    const Node* n = Lookup(key, in);
    if (n && foundIn)
        *foundIn = in;
    return n;
}

bool Collection::Contains(uint32_t key) const
{
    // Parents are not searched here, so a key that FindNode finds through a parent can still give
    // false.
    return mTable.Find(key) || (mClass && mClass->mDefaults.Find(key));
}

void* Collection::GetAttributePointer(uint32_t key, uint32_t index) const
{
    const Collection* in = this;
    const Node* node = Lookup(key, in);
    if (!node)
        return nullptr;
    // The address must be worked out against the collection that supplied the node, since a layout
    // offset means nothing without that collection's block.
    void* address = in->GetValueAddress(node);
    if (node->IsArray())
        return address ? static_cast<Array*>(address)->GetElement(index) : nullptr;
    return address;
}

const void* Collection::GetAttributePointerOfSize(uint32_t key, uint32_t index, uint32_t size) const
{
    const Collection* in = this;
    const Node* node = Lookup(key, in);
    // A larger type is accepted: a 16-byte type serves a request for 12, while a 4-byte type gives
    // null.
    if (!node || TypeOf(node->mTypeIndex).GetSize() < size)
        return nullptr;
    void* address = in->GetValueAddress(node);
    if (node->IsArray())
        return address ? static_cast<Array*>(address)->GetElement(index) : nullptr;
    return address;
}

// ---------------------------------------------------------------- references

void Collection::AddRef() { SaturatingAddRef(mTable.mRefCount); }

void Collection::Release()
{
    // The collection is only listed here; its memory goes when Destroy runs. With no database it
    // is not listed.
    if (SaturatingRelease(mTable.mRefCount))
        if (Database* db = Database::Get())
            db->ListGarbage(this);
}

void Collection::Clean()
{
    auto clean = [](void* value, const TypeDesc& type) { type.Clean(value); };
    // The type decides (ForEachValue's callee checks its Clean flag), not the node's flags.
    for (uint32_t i = 0; i < mTable.mNumSlots; ++i) {
        const Node& n = mTable.mTable[i];
        if (n.IsValid() && !n.IsStatic())
            ForEachValue(n, ValueAddress(&n, mLayout), clean);
    }
    if (!mLayout || !mClass)
        return;
    const NodeTable& defaults = mClass->mDefaults;
    for (uint32_t i = 0; i < defaults.mNumSlots; ++i) {
        const Node& n = defaults.mTable[i];
        if (n.IsValid())
            ForEachValue(n, ValueAddress(&n, mLayout), clean);
    }
    const Database* db = Database::Get();
    for (uint32_t i = 0; db && i < mClass->mNumDefinitions; ++i) {
        const Definition& d = mClass->mDefinitions[i];
        // Definitions with a default node were covered by the loop above; cleaning them again
        // would run the type's Clean twice on one value.
        if (!d.InLayout() || d.HasDefaultNode())
            continue;
        const TypeDesc& type = db->GetTypeDesc(db->GetTypeIndex(d.mType));
        if (!type.CanClean())
            continue;
        uint8_t* at = static_cast<uint8_t*>(mLayout) + d.mOffset;
        if (d.IsArray()) {
            auto* a = reinterpret_cast<Array*>(at);
            for (uint32_t e = 0; e < a->GetCount(); ++e)
                type.Clean(a->GetElement(e));
        } else {
            type.Clean(at);
        }
    }
}

// ---------------------------------------------------------------- creation

Collection* Collection::CreateFromVault(Class* cls, uint32_t key, uint32_t parentKey, uint16_t slots,
                                        uint8_t rotation, void* layout, Vault* vault, Node* storage)
{
    // All refusals come before the allocation, so a refused call leaves nothing to undo.
    if (!cls || key == 0 || cls->GetCollection(key))
        return nullptr;
    Collection* parent = nullptr;
    if (parentKey) {
        parent = cls->GetCollection(parentKey);
        if (!parent)
            return nullptr; // parents are bound before their children
    }
    Collection* c = NewObject<Collection>("Attrib::Collection");
    c->mTable.Init(slots, rotation, storage);
    c->mTable.mRefCount = 1;
    c->mKey = key;
    c->mClass = cls;
    c->mLayout = layout;
    // The layout stays the vault's memory, so the collection holds a reference on the vault, and
    // Destroy releases that in place of freeing the block.
    c->mSource = vault;
    if (vault)
        vault->AddRef();
    c->mHandle = AcquireHandle(c);
    cls->AddCollection(c);
    cls->AddRef();
    if (parent) {
        c->mParent = parent;
        parent->AddRef();
    }
    return c;
}

Collection* Collection::CreateDynamic(Class* cls, Collection* parent, uint32_t key, uint32_t capacity)
{
    if (!cls && parent)
        cls = parent->mClass;
    if (!cls || key == 0 || cls->GetCollection(key))
        return nullptr;
    if (parent && parent->mClass != cls)
        return nullptr; // the layout copy needs one layout
    Collection* c = NewObject<Collection>("Attrib::Collection");
    c->mTable.Init(static_cast<uint16_t>(DynamicSlots(capacity)), 0);
    c->mTable.mRefCount = 1;
    c->mParent = parent;
    c->mKey = key;
    c->mClass = cls;
    c->mHandle = AcquireHandle(c);
    cls->AddCollection(c);
    cls->AddRef();
    // The block comes back zero-filled, so scalars start at zero. With no mSource set, Destroy
    // knows that it has to free it.
    const uint16_t layoutSize = cls->GetLayoutSize();
    if (layoutSize)
        c->mLayout = AllocMemory(layoutSize, "Attrib::Layout");
    if (parent) {
        parent->AddRef();
        // The parent is cleaned first so that the copy below takes the cleaned values.
        parent->Clean();
        if (c->mLayout)
            c->CopyLayoutFrom(parent, parent->mLayout);
    } else if (c->mLayout) {
        const Database* db = Database::Get();
        // Zeroed memory is not yet a usable array: each header needs its capacity, element size
        // and type before elements can be addressed.
        for (uint32_t i = 0; db && i < cls->mNumDefinitions; ++i) {
            const Definition& d = cls->mDefinitions[i];
            if (!d.InLayout() || !d.IsArray())
                continue;
            const uint16_t typeIndex = db->GetTypeIndex(d.mType);
            uint32_t size = db->GetTypeDesc(typeIndex).GetSize();
            // A type without a size falls back to the definition's size, then to 4.
            if (size == 0)
                size = d.mSize ? d.mSize : 4;
            auto* a = reinterpret_cast<Array*>(static_cast<uint8_t*>(c->mLayout) + d.mOffset);
            a->mAlloc = d.mMaxCount;
            a->mCount = 0;
            a->mSize = static_cast<uint16_t>(size);
            // Elements of 16 bytes or more set the wide-header bit beside the type index; 12-byte
            // ones leave the index bare.
            a->mTypeWord = static_cast<uint16_t>(typeIndex | (size >= 16 ? Array::kWideHeader : 0));
        }
    }
    return c;
}

void Collection::CopyLayoutFrom(const Collection* source, const void* sourceLayout)
{
    if (!mLayout || !sourceLayout || !mClass)
        return;
    const NodeTable& defaults = mClass->mDefaults;
    for (uint32_t i = 0; i < defaults.mNumSlots; ++i) {
        const Node& n = defaults.mTable[i];
        if (!n.IsValid() || !n.IsLayout())
            continue;
        uint8_t* dst = static_cast<uint8_t*>(mLayout) + n.GetOffset();
        const uint8_t* src = static_cast<const uint8_t*>(sourceLayout) + n.GetOffset();
        if (dst == src)
            continue;
        if (n.IsArray()) {
            auto* d = reinterpret_cast<Array*>(dst);
            const auto* s = reinterpret_cast<const Array*>(src);
            // The header goes first because the element addresses and the count below are read
            // from it. Only elements within the count are copied.
            std::memcpy(d, s, sizeof(Array));
            const TypeDesc& type = TypeOf(d->GetTypeIndex());
            for (uint32_t e = 0; e < d->GetCount(); ++e) {
                type.Construct(d->GetElement(e));
                if (type.HasHandler())
                    type.Copy(d->GetElement(e), s->GetElement(e));
                else
                    std::memcpy(d->GetElement(e), s->GetElement(e), d->mSize);
            }
        } else {
            const TypeDesc& type = TypeOf(n.mTypeIndex);
            type.Construct(dst);
            type.Copy(dst, src);
        }
    }
    (void)source;
}

void Collection::PrepareBoundValues()
{
    auto prepare = [this](const Node& n) {
        void* at = ValueAddress(&n, mLayout);
        if (!at)
            return;
        if (n.IsArray()) {
            auto* a = static_cast<Array*>(at);
            // The node's type index is written into the header, which other methods read to find
            // the element type.
            a->SetTypeIndex(n.mTypeIndex);
            const TypeDesc& type = TypeOf(n.mTypeIndex);
            if (type.HasHandler())
                for (uint32_t e = 0; e < a->GetCount(); ++e)
                    PrepareLoadedValue(type, a->GetElement(e));
        } else if (!n.IsInline()) {
            const TypeDesc& type = TypeOf(n.mTypeIndex);
            if (type.HasHandler())
                PrepareLoadedValue(type, at);
        }
    };
    for (uint32_t i = 0; i < mTable.mNumSlots; ++i)
        if (mTable.mTable[i].IsValid() && !mTable.mTable[i].IsStatic())
            prepare(mTable.mTable[i]);
    if (!mLayout || !mClass)
        return;
    const NodeTable& defaults = mClass->mDefaults;
    for (uint32_t i = 0; i < defaults.mNumSlots; ++i)
        if (defaults.mTable[i].IsValid())
            prepare(defaults.mTable[i]);
}

// ---------------------------------------------------------------- run-time changes

bool Collection::AddNode(uint32_t key, uint16_t typeIndex, uintptr_t data, uint8_t flags, bool noGrow)
{
    return mTable.Add(key, typeIndex, data, flags, noGrow);
}

uint32_t Collection::ScalarStorageSize(uint32_t key, uint16_t typeIndex) const
{
    // Add allocates and DestroyValue frees by this size, so both have to get the same answer. A
    // type of 8 with a definition of 12 gives 12.
    const Definition* d = mClass ? mClass->GetDefinition(key) : nullptr;
    uint32_t size = TypeOf(typeIndex).GetSize();
    if (d && d->mSize > size)
        size = d->mSize;
    return size;
}

bool Collection::Add(uint32_t key, uint32_t count)
{
    // Only the own table and the class defaults block an add; a value inherited from a parent's
    // table can be overridden this way.
    if (!mClass || mTable.Find(key) || mClass->mDefaults.Find(key))
        return false;
    const Definition* d = mClass->GetDefinition(key);
    const Database* db = Database::Get();
    if (!d || !db)
        return false;
    const uint16_t typeIndex = db->GetTypeIndex(d->mType);
    const TypeDesc& type = db->GetTypeDesc(typeIndex);
    const uint8_t handled = (d->mFlags & Definition::kHandled) || type.HasHandler() ? kNodeHandled : 0;
    if (d->IsArray()) {
        Array* a = Array::Create(typeIndex, count);
        if (!a)
            return false;
        if (!mTable.Add(key, typeIndex, reinterpret_cast<uintptr_t>(a), kNodeArray | kNodeOwned | handled, false)) {
            // The table did not take the array, so it is still ours to free.
            Array::Destroy(a, true);
            return false;
        }
        return true;
    }
    const uint32_t size = ScalarStorageSize(key, typeIndex);
    void* value = nullptr;
    bool ok;
    // Up to 4 bytes the value sits in the node's mData; beyond that it gets a block of its own,
    // which the node then owns.
    if (size > 4) {
        value = AllocMemory(size, "Attrib::attribute_data");
        ok = mTable.Add(key, typeIndex, reinterpret_cast<uintptr_t>(value), kNodeOwned | handled, false);
        if (!ok)
            FreeMemory(value, size);
    } else {
        ok = mTable.Add(key, typeIndex, 0, kNodeInline | handled, false);
        if (ok)
            value = &mTable.Find(key)->mData;
    }
    if (ok && type.CanConstruct())
        type.Construct(value);
    return ok;
}

void Collection::DestroyValue(const Node* node, void* address)
{
    if (!address)
        return;
    if (node->IsArray()) {
        Array::Destroy(static_cast<Array*>(address), node->IsOwned());
        return;
    }
    const TypeDesc& type = TypeOf(node->mTypeIndex);
    // The value is destructed even when the node does not own its memory; only the freeing depends
    // on ownership.
    type.Destruct(address);
    if (node->IsOwned())
        FreeMemory(address, ScalarStorageSize(node->mKey, node->mTypeIndex));
}

bool Collection::RemoveAttribute(uint32_t key)
{
    NoteLayoutChange();
    if (Node* own = mTable.Find(key)) {
        // Remove gives up the slot, and DestroyValue still needs the node's key, type and flags
        // afterwards, hence the copy.
        Node copy = *own;
        void* address = ValueAddress(own, mLayout);
        if (copy.IsInline()) {
            // The inline value lives in the slot: destruct it before the slot is reused.
            TypeOf(copy.mTypeIndex).Destruct(address);
            return mTable.Remove(key);
        }
        mTable.Remove(key);
        DestroyValue(&copy, address);
        return true;
    }
    // A layout field cannot be taken out of the block. Removing it restores the parent's value, or
    // destructs the value when there is no parent.
    const Node* def = mClass ? mClass->mDefaults.Find(key) : nullptr;
    if (!def || !mLayout)
        return false;
    void* dst = ValueAddress(def, mLayout);
    void* src = mParent ? mParent->ValueAddress(def, mParent->mLayout) : nullptr;
    if (def->IsArray()) {
        auto* d = static_cast<Array*>(dst);
        const TypeDesc& type = TypeOf(d->GetTypeIndex());
        if (src) {
            auto* s = static_cast<const Array*>(src);
            // A layout array has fixed room: a parent with 8 elements and a capacity of 5 here
            // copies 5.
            uint32_t n = std::min(s->GetCount(), d->GetCapacity());
            d->SetCount(n);
            for (uint32_t e = 0; e < n; ++e)
                type.Copy(d->GetElement(e), s->GetElement(e));
        } else {
            for (uint32_t e = 0; e < d->GetCount(); ++e)
                type.Destruct(d->GetElement(e));
            d->SetCount(0);
        }
    } else {
        const TypeDesc& type = TypeOf(def->mTypeIndex);
        if (src)
            type.Copy(dst, src);
        else
            type.Destruct(dst);
    }
    return true;
}

Array* Collection::ResizeArray(Node* node, uint32_t n)
{
    auto* a = static_cast<Array*>(ValueAddress(node, mLayout));
    // The array never shrinks, and one the node does not own is returned as it is, so the caller
    // must check the capacity it got. After growth, pointers into the old array are dead.
    if (!a || !node->IsOwned() || a->GetCapacity() >= n)
        return a;
    Array* grown = Array::Create(a->GetTypeIndex(), n);
    if (!grown)
        return a;
    const TypeDesc& type = TypeOf(a->GetTypeIndex());
    for (uint32_t e = 0; e < a->GetCount() && e < n; ++e)
        type.Copy(grown->GetElement(e), a->GetElement(e));
    Array::Destroy(a, true);
    node->mData = reinterpret_cast<uintptr_t>(grown);
    NoteLayoutChange();
    return grown;
}

void Collection::SetParent(Collection* parent)
{
    // Parents must share the class, because the same layout offsets are applied to both blocks.
    if (parent == mParent || (parent && parent->mClass != mClass))
        return;
    for (const Collection* p = parent; p; p = p->mParent)
        if (p == this)
            return; // a cycle would make every lookup endless
    // The new parent is referenced before the old one is released: it may be an ancestor held only
    // through the old parent.
    if (parent)
        parent->AddRef();
    if (mParent)
        mParent->Release();
    mParent = parent;
    NoteLayoutChange();
}

// ---------------------------------------------------------------- destruction

void Collection::Destroy()
{
    NoteLayoutChange();
    Database* db = Database::Get();
    // Taken off the garbage list first, so the list does not keep a pointer to freed memory.
    if (mListed && db)
        db->Unlist(this);
    if (mClass)
        mClass->RemoveCollection(mKey);
    Class* cls = mClass;
    if (cls)
        cls->Release();
    if (mParent)
        mParent->Release();
    mParent = nullptr;
    for (uint32_t i = 0; i < mTable.mNumSlots; ++i) {
        const Node& n = mTable.mTable[i];
        if (n.IsValid() && !n.IsStatic())
            DestroyValue(&n, ValueAddress(&n, mLayout));
    }
    if (mLayout && cls) {
        const NodeTable& defaults = cls->mDefaults;
        for (uint32_t i = 0; i < defaults.mNumSlots; ++i) {
            const Node& n = defaults.mTable[i];
            if (!n.IsValid())
                continue;
            void* at = ValueAddress(&n, mLayout);
            if (n.IsArray()) {
                auto* a = static_cast<Array*>(at);
                // Only the elements are destructed; the array itself lies inside the layout block
                // and goes with it.
                const TypeDesc& type = TypeOf(a->GetTypeIndex());
                if (type.CanDestruct())
                    for (uint32_t e = 0; e < a->GetCount(); ++e)
                        type.Destruct(a->GetElement(e));
            } else {
                TypeOf(n.mTypeIndex).Destruct(at);
            }
        }
    }
    // From here on a cached handle to this collection no longer resolves to it.
    ReleaseHandle(mHandle);
    mHandle = 0;
    if (mSource)
        mSource->Release();
    else if (mLayout && cls)
        FreeMemory(mLayout, cls->GetLayoutSize());
    mTable.Free();
    // This frees the object itself, so nothing may touch a member after it.
    DeleteObject(this);
}

} // namespace Attrib
