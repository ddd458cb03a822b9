#pragma once
// The collision response of a vehicle body against one class of other body (the attribute class
// 0xB32682F1): bound to a collection and an owner; without a collection it reads the shared
// default data (zeros).
#include "game/core/attrib/Instance.h"

#include <cstdint>

class CollisionSpecs : public Attrib::Gen::Accessor {
public:
    static constexpr uint32_t kClassKey = 0xB32682F1u;

    CollisionSpecs(Attrib::Collection* collection, void* owner) : Accessor(kClassKey, 0)
    {
        SetOwner(owner);
        if (collection != nullptr)
            SetCollection(collection);
    }
};
