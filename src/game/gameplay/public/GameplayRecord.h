#pragma once
// The accessor of a record of the "gameplay" attribute class. Gameplay records have no fixed
// layout that code reads; every value is found by its attribute key, and a missing attribute
// reads as 0, false, an empty text or the origin without a report.
#include "game/core/UCrc32.h"
#include "game/core/attrib/Instance.h"

#include <cstdint>
#include <cstring>

namespace Attrib::Gen {

class gameplay : public Instance {
public:
    // Key of the class name "gameplay".
    static constexpr uint32_t kClassKey = UCrc32::Constant("gameplay");

    gameplay() = default;
    // Bound to the gameplay collection with that key (unbound when there is none).
    explicit gameplay(uint32_t collectionKey, void* owner = nullptr) : Instance(FindCollection(kClassKey, collectionKey), owner) {}
    explicit gameplay(Collection* collection, void* owner = nullptr) : Instance(collection, owner) {}

    // Rebinds to the gameplay collection with that key (unbinds for 0 or a missing one).
    void Rebind(uint32_t collectionKey) { SetCollection(collectionKey ? FindCollection(kClassKey, collectionKey) : nullptr); }

    // Element `index` of an attribute (0 for a scalar) when the attribute's values hold at least
    // `size` bytes; null when absent or when its values are shorter (reading `size` bytes from a
    // shorter value would take whatever lies beyond it, or run past the end of the loaded data).
    const void* GetElementOfSize(uint32_t key, uint32_t index, uint32_t size) const { return ElementOfSize(*this, key, index, size); }
    // The same for an instance of any class.
    static const void* ElementOfSize(const Instance& instance, uint32_t key, uint32_t index, uint32_t size)
    {
        return instance.Get(key).GetElementOfSize(index, size);
    }
    // The same for a collection of any class, found as the collection finds its values (its own,
    // its parents', its class's defaults).
    static const void* ElementOfSize(const Collection* collection, uint32_t key, uint32_t index, uint32_t size)
    {
        return collection ? collection->GetAttributePointerOfSize(key, index, size) : nullptr;
    }
    // A float of an instance or a collection of any class; 0 when absent or too short.
    template <typename From>
    static float FloatOf(const From& from, uint32_t key, uint32_t index = 0)
    {
        const void* p = ElementOfSize(from, key, index, sizeof(float));
        float value = 0.0f;
        if (p)
            std::memcpy(&value, p, sizeof value);
        return value;
    }
    // Element `index` of an attribute (0 for a scalar); 0 / false / "" when absent or when the
    // attribute's values are too short to hold a T.
    template <typename T>
    T Read(uint32_t key, uint32_t index = 0) const
    {
        const void* p = GetElementOfSize(key, index, sizeof(T));
        if (!p)
            return T{};
        T value;
        std::memcpy(&value, p, sizeof(T));
        return value;
    }
    bool GetBool(uint32_t key, uint32_t index = 0) const { return Read<uint8_t>(key, index) != 0; }
    uint8_t GetU8(uint32_t key, uint32_t index = 0) const { return Read<uint8_t>(key, index); }
    int32_t GetInt(uint32_t key, uint32_t index = 0) const { return Read<int32_t>(key, index); }
    uint32_t GetU32(uint32_t key, uint32_t index = 0) const { return Read<uint32_t>(key, index); }
    float GetFloat(uint32_t key, uint32_t index = 0) const { return Read<float>(key, index); }
    const char* GetText(uint32_t key, uint32_t index = 0) const
    {
        const char* text = Read<const char*>(key, index);
        return text ? text : "";
    }
    // Three floats (a position or direction as the record holds it); false (out zeroed) when absent
    // or when the attribute's values are too short to hold three floats.
    bool GetVector3(uint32_t key, float out[3], uint32_t index = 0) const
    {
        out[0] = out[1] = out[2] = 0.0f;
        const auto* p = static_cast<const float*>(GetElementOfSize(key, index, 3 * sizeof(float)));
        if (!p)
            return false;
        out[0] = p[0], out[1] = p[1], out[2] = p[2];
        return true;
    }
    // Element count of the attribute: the array length, 1 for a scalar, 0 when absent.
    uint32_t GetLength(uint32_t key) const { return mCollection ? Get(key).GetLength() : 0; }

    // Whether the collection itself says it is a template: its own "Template" value (a record
    // is no template because its parent is one; a value of an empty type holds no flag).
    static bool IsTemplate(const Collection* collection)
    {
        const Node* node = collection ? collection->FindOwnNode(GameplayKeysTemplate()) : nullptr;
        const Database* db = Database::Get();
        if (!node || node->IsArray() || !db || db->GetTypeDesc(node->mTypeIndex).GetSize() < 1)
            return false;
        const void* value = collection->GetValueAddress(node);
        return value && *static_cast<const uint8_t*>(value) != 0;
    }
    static constexpr uint32_t GameplayKeysTemplate() { return 0x3E9156CAu; }

    // The record name (the text attribute "RecordName"; "" when absent).
    const char* GetRecordName() const;
    // The part of a name after its last "/" or "\".
    static const char* ShortName(const char* name)
    {
        const char* at = name;
        for (const char* p = name; p && *p; ++p)
            if (*p == '/' || *p == '\\')
                at = p + 1;
        return at ? at : "";
    }
};

} // namespace Attrib::Gen

// Attribute keys and names of the gameplay records that the gameplay code reads by key.
namespace GameplayKeys {
// bool "Template": the record is a template, never an instance.
constexpr uint32_t kTemplate = 0x3E9156CAu;
// u8 runtime kind: 1 activity, 2 handler, 3 state, 4 character, 5 marker, 6 trigger,
// 7 mission constraint, 8 track layout; 0 none.
constexpr uint32_t kRuntimeKind = 0x0357A77Bu;
// The collection keys of the record's children.
constexpr const char* kChildrenName = "Children";
constexpr uint32_t kChildren = UCrc32::Constant("Children");
// The type name of attributes that name another gameplay collection by key.
constexpr const char* kCollectionKeyTypeName = "GCollectionKey";
// Text: the record's own name (its path; the last component is its short name).
constexpr uint32_t kRecordName = UCrc32::Constant("RecordName");
} // namespace GameplayKeys

inline const char* Attrib::Gen::gameplay::GetRecordName() const { return GetText(GameplayKeys::kRecordName); }
