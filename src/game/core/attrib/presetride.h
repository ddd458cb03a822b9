#pragma once
// The attribute class "presetride": a preset car, based on a vehicle record and dressed with its
// own parts. Bound to a collection by key; without data it reads the shared default data (zeros).
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/RefSpec.h"

#include <cstdint>

namespace Attrib::Gen {

class presetride : public Accessor {
public:
    static constexpr uint32_t kClassKey = 0x27E73952u;
    // The reference to the vehicle record the preset is based on (element 0).
    static constexpr uint32_t kCarReferenceKey = 0xF833C06Fu;

    presetride(uint32_t collectionKey, void* owner) : Accessor(kClassKey, 0, collectionKey, owner) {}

    // The preset's car reference (a class key followed by the vehicle collection's key), or the
    // shared default data when the attribute is missing or too small to hold a reference.
    const RefSpec* GetCarReference() const;
};

} // namespace Attrib::Gen
