#include "game/frontend/garage/ShowroomAccessors.h"

#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/RefSpec.h"

namespace ShowroomAttrib {

namespace {

Attrib::Attribute Find(const Attrib::Collection* collection, uint32_t key, Attrib::Instance& instance)
{
    instance.SetCollection(const_cast<Attrib::Collection*>(collection));
    return instance.Get(key);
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
        if (index < attribute.GetLength()) {
            if (const void* element = attribute.GetElementPointer(index))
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
    const void* value = attribute.GetElementPointer(0);
    if (value == nullptr)
        return nullptr;
    return static_cast<const Attrib::RefSpec*>(value)->GetCollection();
}

const Attrib::Collection* GetLayoutReference(const Attrib::Collection* collection)
{
    if (collection == nullptr || collection->GetLayout() == nullptr || collection->GetClass() == nullptr ||
        collection->GetClass()->GetLayoutSize() < sizeof(Attrib::RefSpec))
        return nullptr;
    return static_cast<const Attrib::RefSpec*>(collection->GetLayout())->GetCollection();
}

} // namespace ShowroomAttrib
