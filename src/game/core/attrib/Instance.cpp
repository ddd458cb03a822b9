/*
 * Gives objects counted access to collections and typed access to the attributes in them. An
 * Instance holds one reference to its collection and caches a layout pointer; Get looks a key up
 * and returns an Attribute that remembers the node, the collection it was found in and the
 * instance. Values can be added or resized only after Modify has put a dynamic collection, with
 * the old one as its parent, in place of the shared one. Unmodify goes back to that parent.
 * Collection and layout are changed together in Bind, so the two stay in step.
 */
#include "game/core/attrib/Instance.h"

#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Vault.h"

#include <algorithm>
#include <cstring>

namespace Attrib {
namespace {

// Without a database the result is an empty descriptor that lives as long as the program, so
// callers always get a valid reference.
const TypeDesc& TypeAt(uint16_t index)
{
    static const TypeDesc empty{};
    const Database* db = Database::Get();
    return db ? db->GetTypeDesc(index) : empty;
}

} // namespace

// ---------------------------------------------------------------- attribute

const TypeDesc& Attribute::GetTypeDesc() const { return TypeAt(mNode ? mNode->mTypeIndex : 0); }

Array* Attribute::GetArray() const
{
    if (!mNode || !mNode->IsArray() || !mCollection)
        return nullptr;
    // The instance's layout comes first, because it can differ from the collection's:
    // Gen::Accessor puts default data there if the collection has none.
    void* layout = mInstance ? const_cast<void*>(mInstance->GetLayout()) : mCollection->GetLayout();
    return static_cast<Array*>(mCollection->ValueAddress(mNode, layout));
}

// A valid scalar counts as one element. Without a valid node, or without an array behind an array
// node, the length is 0.
uint32_t Attribute::GetLength() const
{
    if (!mNode || !mNode->IsValid())
        return 0;
    if (!mNode->IsArray())
        return 1;
    const Array* a = GetArray();
    return a ? a->GetCount() : 0;
}

void* Attribute::GetElementPointer(uint32_t index) const
{
    if (!mNode)
        return nullptr;
    if (mNode->IsArray()) {
        Array* a = GetArray();
        return a ? a->GetElement(index) : nullptr;
    }
    // A scalar has only element 0. For arrays the index is left to GetElement.
    return index == 0 ? mValue : nullptr;
}

// Returns the text that a pointer slot inside the element refers to. The slot is found by its
// address in the vault's fix-ups, so this works only for elements whose slot the collection's
// vault knows.
const char* Attribute::GetElementText(uint32_t index, uint32_t offset) const
{
    const auto* element = static_cast<const uint8_t*>(GetElementPointer(index));
    if (element == nullptr || mCollection == nullptr || mCollection->GetVault() == nullptr)
        return nullptr;
    const uint32_t size = GetTypeDesc().GetSize();
    // The slot takes 4 bytes. In a 12-byte element offset 8 is the last that fits. Testing the
    // offset first keeps the subtraction from wrapping.
    if (offset > size || size - offset < 4)
        return nullptr;
    Vault::Resolved r;
    // The text must end within its block, so a string without a zero byte gives null instead of a
    // pointer that reads on past the data.
    if (!mCollection->GetVault()->Lookup(element + offset, r) || r.pointer == nullptr || r.end == nullptr ||
        r.end <= r.pointer || std::memchr(r.pointer, 0, size_t(r.end - r.pointer)) == nullptr)
        return nullptr;
    return reinterpret_cast<const char*>(r.pointer);
}

bool Attribute::SetLength(uint32_t count)
{
    if (!mNode || !mNode->IsArray() || !mCollection || !mCollection->IsDynamic())
        return false;
    auto* owner = const_cast<Collection*>(mCollection);
    // Room is made before any element is touched, so a failed resize destroys nothing. From here
    // on the returned array is the one to use.
    Array* a = owner->ResizeArray(const_cast<Node*>(mNode), count);
    if (!a || a->GetCapacity() < count)
        return false;
    // Elements dropped by a shrink are destroyed (references released, curve arrays freed);
    // elements a growth brings back into use start as the type's initial value.
    const uint32_t old = a->GetCount();
    const TypeDesc& type = TypeAt(a->GetTypeIndex());
    // Elements are destroyed under the old count and constructed under the new one. Going from 5
    // to 3 destructs elements 3 and 4 before SetCount; going from 3 to 5 constructs them after it.
    for (uint32_t i = count; i < old; ++i)
        type.Destruct(a->GetElement(i));
    if (!a->SetCount(count))
        return false;
    for (uint32_t i = old; i < count; ++i)
        type.Construct(a->GetElement(i));
    return true;
}

// ---------------------------------------------------------------- iterator

AttributeIterator::AttributeIterator(const Collection* collection) : mCollection(collection)
{
    if (mCollection)
        Settle(0);
}

// Moves to the first used slot at or after `slot`, first in the collection's own table and then in
// the class defaults, which are searched from slot 0. If neither has one, mKey stays 0, which
// marks the end.
void AttributeIterator::Settle(int slot)
{
    mKey = 0;
    if (!mInDefaults) {
        const NodeTable& own = mCollection->GetTable();
        int s = own.NextUsed(slot);
        if (s >= 0) {
            mKey = own.mTable[s].mKey;
            return;
        }
        mInDefaults = true;
        slot = 0;
    }
    const Class* cls = mCollection->GetClass();
    if (!cls)
        return;
    const NodeTable& defaults = cls->GetDefaults();
    int s = defaults.NextUsed(slot);
    if (s >= 0)
        mKey = defaults.mTable[s].mKey;
}

bool AttributeIterator::Next()
{
    if (!mCollection || mKey == 0)
        return false;
    const NodeTable& table = mInDefaults ? mCollection->GetClass()->GetDefaults() : mCollection->GetTable();
    // Only the key is remembered, so its slot is looked up again. If the key has been removed in
    // the meantime, the iteration ends.
    const Node* n = table.Find(mKey);
    if (!n) {
        mKey = 0;
        return false;
    }
    Settle(static_cast<int>(n - table.mTable) + 1);
    return mKey != 0;
}

// ---------------------------------------------------------------- instance

Instance::Instance(Collection* collection, void* owner) : mOwner(owner) { Bind(collection, true); }

Instance::Instance(const RefSpec& ref, void* owner) : mOwner(owner) { Bind(ref.GetCollection(), true); }

Instance::Instance(const Instance& other)
    : mCollection(other.mCollection), mLayout(other.mLayout), mOwner(other.mOwner), mFlags(other.mFlags)
{
    if (mCollection)
        mCollection->AddRef();
}

// SetCollection does the reference counting and updates the layout. A dynamic collection this
// instance held is given up on the way.
Instance& Instance::operator=(const Instance& other)
{
    if (this != &other) {
        SetCollection(other.mCollection);
        mOwner = other.mOwner;
        mFlags = other.mFlags;
    }
    return *this;
}

Instance::~Instance()
{
    if (mCollection)
        mCollection->Release();
}

void Instance::CacheLayout() { mLayout = mCollection ? mCollection->GetLayout() : nullptr; }

// The collection held before isn't released here; that is up to the caller. takeReference is false
// if the caller already has a reference to hand over, as SetCollection and Modify do.
void Instance::Bind(Collection* collection, bool takeReference)
{
    mCollection = collection;
    if (collection && takeReference)
        collection->AddRef();
    CacheLayout();
    if (collection && collection->IsDynamic())
        mFlags |= kDynamic;
    else
        mFlags &= ~kDynamic;
}

void Instance::SetCollection(Collection* collection)
{
    if (collection == mCollection)
        return;
    if (IsDynamic())
        Unmodify();
    // Unmodify has bound the parent, which may be the very collection asked for.
    if (collection == mCollection)
        return;
    // The new collection is referenced before the old one is released, in case the old one is what
    // keeps it alive.
    if (collection)
        collection->AddRef();
    if (mCollection)
        mCollection->Release();
    Bind(collection, false);
}

void Instance::SetRefSpec(const RefSpec& ref) { SetCollection(ref.GetCollection()); }
void Instance::SetRefSpecWithDefault(const RefSpec& ref) { SetCollection(ref.GetCollectionWithDefault()); }

Attribute Instance::Get(uint32_t key) const
{
    if (!mCollection)
        return Attribute();
    const Collection* in = nullptr;
    const Node* node = mCollection->FindNode(key, &in);
    if (!node)
        return Attribute();
    // The address is worked out by the collection that holds the node, which needn't be this
    // instance's own. Arrays get no value here, since GetArray finds them when they are needed.
    void* value = node->IsArray() ? nullptr : in->ValueAddress(node, mLayout);
    return Attribute(this, in, node, value);
}

void* Instance::GetAttributePointer(uint32_t key, uint32_t index) const
{
    return mCollection ? mCollection->GetAttributePointer(key, index) : nullptr;
}

bool Instance::Contains(uint32_t key) const { return mCollection && mCollection->Contains(key); }

// Does nothing and returns true if the instance is already dynamic, whatever the arguments are.
// Otherwise newKey must still be free in the class.
bool Instance::Modify(uint32_t classKey, uint32_t newKey, uint32_t extra)
{
    if (IsDynamic())
        return true;
    Database* db = Database::Get();
    Class* cls = db ? db->GetClass(classKey) : nullptr;
    if (!cls || cls->GetCollection(newKey))
        return false;
    // Leaves room for as many entries as the old collection has, plus the extra ones: 5 entries
    // and an extra of 3 ask for 8.
    const uint32_t capacity = extra + (mCollection ? mCollection->GetTable().mNumEntries : 0);
    Collection* dynamic = Collection::CreateDynamic(cls, mCollection, newKey, capacity);
    if (!dynamic)
        return false;
    Collection* old = mCollection;
    Bind(dynamic, false); // the creation reference is this instance's
    if (old)
        old->Release();
    return true;
}

Collection* Instance::Unmodify()
{
    if (!IsDynamic() || !mCollection)
        return nullptr;
    Collection* dynamic = mCollection;
    Collection* parent = dynamic->GetParent();
    // The parent gets its reference before the dynamic collection, which may be what holds it, is
    // released.
    Bind(parent, true);
    dynamic->Release();
    mFlags &= ~kDynamic;
    return dynamic;
}

bool Instance::Add(uint32_t key, uint32_t count)
{
    return IsDynamic() && mCollection && mCollection->Add(key, count);
}

void Instance::SetParent(uint32_t collectionKey)
{
    if (!IsDynamic() || !mCollection)
        return;
    Class* cls = mCollection->GetClass();
    // Key 0 takes the parent away.
    mCollection->SetParent(cls && collectionKey ? cls->GetCollection(collectionKey) : nullptr);
}

uint32_t Instance::MakeUniqueKey(const char* name) const
{
    Database* db = Database::Get();
    return db && mCollection ? db->MakeUniqueKey(GetClassKey(), name) : 0;
}

// Both sides must already have the attribute, with the same type. Arrays are copied element by
// element after the destination has been resized, so the destination must be dynamic for them.
bool CopyAttribute(const Instance& source, Instance& destination, uint32_t key)
{
    const Attribute s = source.Get(key);
    Attribute d = destination.Get(key);
    if (!s.IsValid() || !d.IsValid() || s.GetNode()->mTypeIndex != d.GetNode()->mTypeIndex)
        return false;
    const TypeDesc& type = s.GetTypeDesc();
    if (s.GetNode()->IsArray()) {
        if (!d.GetNode()->IsArray())
            return false;
        const uint32_t n = s.GetLength();
        if (!d.SetLength(n))
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            void* to = d.GetElementPointer(i);
            const void* from = s.GetElementPointer(i);
            if (type.HasHandler())
                type.Copy(to, from);
            else
                std::memcpy(to, from, std::min(type.GetSize() ? type.GetSize() : 4u, 0xFFFFu));
        }
        return true;
    }
    if (!d.GetValue() || !s.GetValue() || d.GetNode()->IsArray())
        return false;
    if (type.HasHandler())
        type.Copy(d.GetValue(), s.GetValue());
    else {
        uint32_t size = source.GetCollection()->ScalarStorageSize(key, s.GetNode()->mTypeIndex);
        uint32_t room = destination.GetCollection()->ScalarStorageSize(key, d.GetNode()->mTypeIndex);
        // An inline value has only the node's 4-byte word. Copying a 16-byte value into an inline
        // one therefore moves 4 bytes. memmove also allows source and destination to overlap.
        if (d.GetNode()->IsInline())
            room = std::min(room, 4u);
        if (s.GetNode()->IsInline())
            size = std::min(size, 4u);
        std::memmove(d.GetValue(), s.GetValue(), std::min(size, room));
    }
    return true;
}

// Makes this dynamic collection a copy of the source's own values and parent. Own nodes go first,
// so that no old value is left when the new ones are added.
bool Instance::CopyFrom(const Instance& source)
{
    if (!IsDynamic() || !mCollection || !source.mCollection)
        return false;
    Collection* dst = mCollection;
    const Collection* src = source.mCollection;
    // 1. Empty the destination: own nodes removed, layout values destructed.
    for (;;) {
        // The search starts at slot 0 each time, because removing an entry changes the table being
        // walked.
        int s = dst->GetTable().NextUsed(0);
        if (s < 0)
            break;
        dst->RemoveAttribute(dst->GetTable().mTable[s].mKey);
    }
    const Class* cls = dst->GetClass();
    if (dst->GetLayout() && cls) {
        const NodeTable& defaults = cls->GetDefaults();
        for (int s = defaults.NextUsed(0); s >= 0; s = defaults.NextUsed(s + 1)) {
            const Node& n = defaults.mTable[s];
            void* at = dst->ValueAddress(&n, dst->GetLayout());
            if (n.IsArray()) {
                auto* a = static_cast<Array*>(at);
                const TypeDesc& type = TypeAt(a->GetTypeIndex());
                for (uint32_t e = 0; e < a->GetCount(); ++e)
                    type.Destruct(a->GetElement(e));
            } else {
                TypeAt(n.mTypeIndex).Destruct(at);
            }
        }
    }
    // 2. The layout block.
    if (cls == src->GetClass())
        dst->CopyLayoutFrom(src, source.mLayout);
    // 3. Room for the source's nodes.
    const NodeTable& srcTable = src->GetTable();
    if (dst->GetTable().mNumSlots < srcTable.mNumSlots && dst->GetTable().mNumEntries < srcTable.mNumSlots)
        dst->RebuildTable(srcTable.mNumSlots);
    // 4. Every own key of the source.
    for (int s = srcTable.NextUsed(0); s >= 0; s = srcTable.NextUsed(s + 1)) {
        const uint32_t key = srcTable.mTable[s].mKey;
        const Attribute a = source.Get(key);
        if (!a.IsValid())
            continue;
        if (dst->FindOwnNode(key))
            dst->RemoveAttribute(key);
        // Add has to come first, as CopyAttribute needs an existing node to write to. Arrays are
        // added with the source's length.
        if (dst->Add(key, a.GetNode()->IsArray() ? a.GetLength() : 1))
            CopyAttribute(source, *this, key);
    }
    // 5. The same parent.
    dst->SetParent(src->GetParent());
    return true;
}

// ---------------------------------------------------------------- generated accessors

namespace Gen {

Accessor::Accessor(uint32_t classKey, uint32_t layoutSize, uint32_t collectionKey, void* owner)
    : mClassKey(classKey), mLayoutSize(layoutSize)
{
    mOwner = owner;
    Bind(FindCollection(classKey, collectionKey), true);
}

Accessor::Accessor(uint32_t layoutSize, const RefSpec& ref, void* owner) : mClassKey(ref.GetClassKey()), mLayoutSize(layoutSize)
{
    mOwner = owner;
    Bind(ref.GetCollection(), true);
}

// If the collection has no layout, generated accessors read default data of the layout's size
// instead. The const_cast only fits the member's type: this memory is const and must not be
// written through mLayout.
void Accessor::CacheLayout()
{
    Instance::CacheLayout();
    if (!mLayout)
        mLayout = const_cast<void*>(DefaultData(mLayoutSize));
}

} // namespace Gen
} // namespace Attrib
