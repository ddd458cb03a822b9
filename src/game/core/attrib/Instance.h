#pragma once
// Attribute instances: a counted binding to one collection with its layout block cached, the
// accessors that read values through it, and copy-on-write into dynamic collections.
#include "game/core/attrib/Database.h"
#include "game/core/attrib/RefSpec.h"

#include <cstdint>
#include <cstring>

namespace Attrib {

class Instance;

// One attribute as read through an instance.
class Attribute {
public:
    Attribute() = default;
    Attribute(const Instance* instance, const Collection* collection, const Node* node, void* value)
        : mInstance(instance), mCollection(collection), mNode(node), mValue(value)
    {
    }

    bool IsValid() const { return mNode != nullptr; }
    uint32_t GetKey() const { return mNode && mNode->IsValid() ? mNode->mKey : 0; }
    bool IsDynamic() const { return mNode && mCollection && mCollection->IsDynamic(); }
    const TypeDesc& GetTypeDesc() const;
    uint32_t GetType() const { return mNode ? GetTypeDesc().key : 0; }
    uint32_t GetLength() const;
    // Arrays: element below the count, else null; scalars: the value for index 0, else null.
    void* GetElementPointer(uint32_t index) const;
    // GetElementPointer's element when the attribute's values hold at least `size` bytes; null
    // when absent or when its values are shorter (a read of `size` bytes from a shorter value
    // takes what lies beyond it, and at the end of a pack's data runs past it).
    const void* GetElementOfSize(uint32_t index, uint32_t size) const
    {
        return mNode && GetTypeDesc().GetSize() >= size ? GetElementPointer(index) : nullptr;
    }
    // Copies element `index` into *out when the values hold a T; false (out untouched) when the
    // attribute is absent, the index past its count or its values shorter than a T.
    template <typename T>
    bool ReadElement(uint32_t index, T* out) const
    {
        const void* at = GetElementOfSize(index, sizeof(T));
        if (at == nullptr)
            return false;
        std::memcpy(out, at, sizeof(T));
        return true;
    }
    // A text held inside an element whose type keeps its stored bytes: the 32-bit text slot at
    // byte `offset` of element `index`, resolved through the fix-ups of the vault the collection
    // was loaded from. Null when the element or the slot lies outside the value, the slot has no
    // fix-up, or the text does not end within the data it leads into.
    const char* GetElementText(uint32_t index, uint32_t offset) const;
    // Only for arrays of dynamic collections: grows an owned array if needed, sets the count.
    bool SetLength(uint32_t count);
    const Node* GetNode() const { return mNode; }
    const Collection* GetCollection() const { return mCollection; }
    // The scalar value's address (null for arrays and when absent).
    void* GetValue() const { return mValue; }

private:
    Array* GetArray() const;

    const Instance* mInstance = nullptr;
    const Collection* mCollection = nullptr;
    const Node* mNode = nullptr;
    void* mValue = nullptr;
};

// Walks a collection's own keys in slot order, then its class's default keys.
class AttributeIterator {
public:
    explicit AttributeIterator(const Collection* collection);
    uint32_t GetKey() const { return mKey; }
    bool Next();

private:
    void Settle(int slot);

    uint32_t mKey = 0;
    const Collection* mCollection = nullptr;
    bool mInDefaults = false;
};

class Instance {
public:
    static constexpr uint32_t kDynamic = 0x1;

    Instance() = default;
    Instance(Collection* collection, void* owner);
    Instance(const RefSpec& ref, void* owner);
    Instance(const Instance& other);
    Instance& operator=(const Instance& other);
    virtual ~Instance();

    void SetCollection(Collection* collection);
    // A reference with collection key 0, or whose class is missing, unbinds.
    void SetRefSpec(const RefSpec& ref);
    void SetRefSpecWithDefault(const RefSpec& ref);

    Attribute Get(uint32_t key) const;
    void* GetAttributePointer(uint32_t key, uint32_t index) const;
    // GetAttributePointer's value when the attribute's values hold at least `size` bytes, else null.
    const void* GetAttributePointerOfSize(uint32_t key, uint32_t index, uint32_t size) const
    {
        return mCollection ? mCollection->GetAttributePointerOfSize(key, index, size) : nullptr;
    }
    // A T of an attribute found as GetAttributePointer finds it; `otherwise` when absent or when
    // its values are shorter than a T.
    template <typename T>
    T ValueOr(uint32_t key, T otherwise, uint32_t index = 0) const
    {
        return mCollection ? mCollection->ValueOr(key, otherwise, index) : otherwise;
    }
    bool Contains(uint32_t key) const;
    AttributeIterator IterateAttributes() const { return AttributeIterator(mCollection); }

    uint32_t GetCollectionKey() const { return Collection::GetKey(mCollection); }
    uint32_t GetClassKey() const { return mCollection && mCollection->GetClass() ? mCollection->GetClass()->GetKey() : 0; }
    uint32_t GetParentKey() const { return Collection::GetKey(Collection::GetParent(mCollection)); }
    Collection* GetCollection() const { return mCollection; }
    const void* GetLayout() const { return mLayout; }
    bool IsDynamic() const { return (mFlags & kDynamic) != 0; }
    void* GetOwner() const { return mOwner; }
    void SetOwner(void* owner) { mOwner = owner; }

    // Copy-on-write: binds to a new dynamic collection (the current one as its parent).
    bool Modify(uint32_t classKey, uint32_t newKey, uint32_t extra);
    // Back to the parent; returns the released dynamic collection (null if not dynamic).
    Collection* Unmodify();
    bool Add(uint32_t key, uint32_t count);
    bool CopyFrom(const Instance& source);
    void SetParent(uint32_t collectionKey);
    uint32_t MakeUniqueKey(const char* name) const;

protected:
    // Caches the layout of the bound collection (generated accessors substitute default data).
    virtual void CacheLayout();
    void Bind(Collection* collection, bool takeReference);

    Collection* mCollection = nullptr;
    void* mLayout = nullptr;
    void* mOwner = nullptr;
    uint32_t mFlags = 0;
};

// Copies one attribute from source to destination (both found by the lookup order).
bool CopyAttribute(const Instance& source, Instance& destination, uint32_t key);

namespace Gen {

// An instance of a class whose layout offsets are fixed in code; without a layout block it
// reads the shared default data, so every layout field reads as zero.
class Accessor : public Instance {
public:
    Accessor(uint32_t classKey, uint32_t layoutSize) : mClassKey(classKey), mLayoutSize(layoutSize) { CacheLayout(); }
    Accessor(uint32_t classKey, uint32_t layoutSize, uint32_t collectionKey, void* owner);
    Accessor(uint32_t layoutSize, const RefSpec& ref, void* owner);
    uint32_t GetFixedClassKey() const { return mClassKey; }
    uint32_t GetLayoutSize() const { return mLayoutSize; }
    template <typename T>
    const T& Field(uint32_t offset) const
    {
        return *reinterpret_cast<const T*>(static_cast<const uint8_t*>(mLayout) + offset);
    }

protected:
    void CacheLayout() override;

private:
    uint32_t mClassKey;
    uint32_t mLayoutSize;
};

// The "car" class (key 0xA13753EB) with its 60-byte layout.
class car : public Accessor {
public:
    static constexpr uint32_t kClassKey = 0xA13753EBu;
    static constexpr uint32_t kLayoutSize = 60;
    car() : Accessor(kClassKey, kLayoutSize) {}
    car(uint32_t collectionKey, void* owner) : Accessor(kClassKey, kLayoutSize, collectionKey, owner) {}
};

// An accessor bound through a reference, with a 40-byte layout.
class RefAccessor40 : public Accessor {
public:
    static constexpr uint32_t kLayoutSize = 40;
    RefAccessor40(const RefSpec& ref, void* owner) : Accessor(kLayoutSize, ref, owner) {}
};

} // namespace Gen
} // namespace Attrib
