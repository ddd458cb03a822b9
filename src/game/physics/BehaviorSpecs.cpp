/*
 * Turns an owner's attribute record into bound settings in two steps: pick a collection key from a
 * reference attribute, then bind an accessor to the collection with that key. The finders for the
 * separate classes differ only in the reference attribute they pass on. Picking a key does not
 * check that its collection exists; the binding step deals with that through its fallback.
 */
#include "game/physics/BehaviorSpecs.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"

namespace PhysicsSpecs {

const Keys& GetKeys()
{
    static const Keys sKeys{
        UCrc32::HashString("rigidbodyspecs"), UCrc32::HashString("damagespecs"), UCrc32::HashString("chopperspecs"),
        UCrc32::HashString("car_tuning"),     UCrc32::HashString("pvehicle"),    UCrc32::HashString("effects"),
        UCrc32::HashString("caraudio"),
    };
    return sKeys;
}

uint32_t FindSettingsKey(const Attrib::Instance* owner, uint32_t referenceKey, uint32_t index)
{
    if (owner == nullptr || owner->GetCollection() == nullptr)
        return Attrib::kDefaultCollectionKey;
    const uint32_t ownKey = owner->GetCollectionKey();
    const Attrib::Attribute reference = owner->Get(referenceKey);
    if (!reference.IsValid())
        return ownKey;
    const Attrib::Node* node = reference.GetNode();
    // Index 0 skips this test, so scalars and arrays both reach the element read. For a higher
    // index a null node is treated like a scalar: index 2 on a scalar reference gives the owner's
    // own key.
    if (index != 0 && (node == nullptr || !node->IsArray()))
        return ownKey;
    const auto* element = static_cast<const Attrib::RefSpec*>(reference.GetElementOfSize(index, sizeof(Attrib::RefSpec)));
    if (element == nullptr)
        return ownKey;
    const Attrib::RefSpec copy(*element);
    return copy.GetCollectionKey();
}

uint32_t FindRigidBodySpecKey(const Attrib::Instance* owner, uint32_t index)
{
    return FindSettingsKey(owner, GetKeys().rigidbodyspecs, index);
}

uint32_t FindDamageSpecKey(const Attrib::Instance* owner, uint32_t index)
{
    return FindSettingsKey(owner, GetKeys().damagespecs, index);
}

uint32_t FindChopperSpecKey(const Attrib::Instance* owner, uint32_t index)
{
    return FindSettingsKey(owner, GetKeys().chopperspecs, index);
}

uint32_t FindCarTuningSpecKey(const Attrib::Instance* owner, uint32_t index)
{
    return FindSettingsKey(owner, GetKeys().car_tuning, index);
}

void BindWithDefault(Attrib::Gen::Accessor& accessor, uint32_t collectionKey)
{
    // Taking the class from the accessor keeps the lookup and its fallback within the class the
    // accessor was made for.
    const uint32_t classKey = accessor.GetFixedClassKey();
    accessor.SetCollection(Attrib::FindCollectionWithDefault(classKey, collectionKey));
}

SpecAccessor::SpecAccessor(uint32_t classKey, uint32_t layoutSize, uint32_t collectionKey, void* owner)
    : Attrib::Gen::Accessor(classKey, layoutSize)
{
    // Set before binding, so the accessor already has its owner when its collection is assigned.
    SetOwner(owner);
    BindWithDefault(*this, collectionKey);
}

uint32_t CountElements(const Attrib::Instance& instance, uint32_t attributeKey)
{
    const Attrib::Attribute attribute = instance.Get(attributeKey);
    return attribute.IsValid() ? attribute.GetLength() : 0;
}

} // namespace PhysicsSpecs
