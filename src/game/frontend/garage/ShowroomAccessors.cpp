#include "game/frontend/garage/ShowroomAccessors.h"

#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/RefSpec.h"

#include <cstdint>
#include <cstring>

namespace ShowroomAttrib {

namespace {

Attrib::Attribute Find(const Attrib::Collection* collection, uint32_t key, Attrib::Instance& instance)
{
    instance.SetCollection(const_cast<Attrib::Collection*>(collection));
    return instance.Get(key);
}

// The collection a stored 12-byte reference {class key, collection key, cache word} names, looked
// up without caching it in the reference: the reference may lie in loaded vault data (a layout
// block the collection's clean-up does not know holds a reference), where a cached counted
// reference would keep the named collection registered after its vault and pack are gone.
const Attrib::Collection* LookUpReference(const void* reference)
{
    uint32_t classKey = 0;
    uint32_t collectionKey = 0;
    std::memcpy(&classKey, reference, sizeof classKey);
    std::memcpy(&collectionKey, static_cast<const uint8_t*>(reference) + sizeof classKey, sizeof collectionKey);
    return collectionKey != 0 ? Attrib::FindCollection(classKey, collectionKey) : nullptr;
}

} // namespace

uint32_t CountElements(const Attrib::Collection* collection, uint32_t key)
{
    if (collection == nullptr)
        return 0;
    Attrib::Instance instance;
    return Find(collection, key, instance).GetLength();
}

const void* GetElement(const Attrib::Collection* collection, uint32_t key, uint32_t index, size_t defaultSize)
{
    if (collection != nullptr) {
        Attrib::Instance instance;
        const Attrib::Attribute attribute = Find(collection, key, instance);
        // An element shorter than the bytes the caller reads is read as the default data.
        if (index < attribute.GetLength()) {
            if (const void* element = attribute.GetElementOfSize(index, uint32_t(defaultSize)))
                return element;
        }
    }
    return Attrib::DefaultData(defaultSize);
}

const Attrib::Collection* GetReferencedCollection(const Attrib::Collection* collection, uint32_t key)
{
    if (collection == nullptr)
        return nullptr;
    Attrib::Instance instance;
    const Attrib::Attribute attribute = Find(collection, key, instance);
    // Only a value of a reference's size is read as one.
    const void* value = attribute.IsValid() && attribute.GetTypeDesc().GetSize() >= sizeof(Attrib::RefSpec)
                            ? attribute.GetElementPointer(0)
                            : nullptr;
    if (value == nullptr)
        return nullptr;
    return LookUpReference(value);
}

const Attrib::Collection* GetLayoutReference(const Attrib::Collection* collection)
{
    if (collection == nullptr || collection->GetLayout() == nullptr || collection->GetClass() == nullptr ||
        collection->GetClass()->GetLayoutSize() < sizeof(Attrib::RefSpec))
        return nullptr;
    return LookUpReference(collection->GetLayout());
}

} // namespace ShowroomAttrib
