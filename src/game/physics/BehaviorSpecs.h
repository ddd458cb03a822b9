#pragma once
// How behaviours and bodies find their settings collections: the owner's attribute record
// names, per settings class, the collection to use (a reference attribute named like the
// class); an accessor of the class is then bound to it, falling back to the class's "default"
// collection.
#include "game/core/attrib/Instance.h"

#include <cstdint>

namespace PhysicsSpecs {

// Name hashes of the settings classes (and of the reference attributes named like them),
// computed once.
struct Keys {
    uint32_t rigidbodyspecs;
    uint32_t damagespecs;
    uint32_t chopperspecs;
    uint32_t car_tuning;
    uint32_t pvehicle;
    uint32_t effects;
    uint32_t caraudio;
};
const Keys& GetKeys();

// The settings key for an owner record and element index: "default" for an unbound owner;
// the owner's own collection key when the reference attribute is absent, when it is a scalar and
// the index is not 0, or when the element does not exist; otherwise the element's collection key.
uint32_t FindSettingsKey(const Attrib::Instance* owner, uint32_t referenceKey, uint32_t index);
uint32_t FindRigidBodySpecKey(const Attrib::Instance* owner, uint32_t index);
uint32_t FindDamageSpecKey(const Attrib::Instance* owner, uint32_t index);
uint32_t FindChopperSpecKey(const Attrib::Instance* owner, uint32_t index);
uint32_t FindCarTuningSpecKey(const Attrib::Instance* owner, uint32_t index);

// Binds the accessor to the collection of its class with the key; when there is none, to the
// class's "default" collection; without even that it reads the class's all-zero default block.
void BindWithDefault(Attrib::Gen::Accessor& accessor, uint32_t collectionKey);

// Layout sizes of the classes whose layouts are read by offset.
constexpr uint32_t kRigidBodySpecsLayoutSize = 180;
constexpr uint32_t kCarTuningLayoutSize = 2952;

// An accessor of the class bound as BindWithDefault binds it.
class SpecAccessor : public Attrib::Gen::Accessor {
public:
    SpecAccessor(uint32_t classKey, uint32_t layoutSize, uint32_t collectionKey, void* owner = nullptr);
};

// The element count of an attribute of the instance (a scalar counts 1); 0 when absent.
uint32_t CountElements(const Attrib::Instance& instance, uint32_t attributeKey);

} // namespace PhysicsSpecs
