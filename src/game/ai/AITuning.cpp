/*
 * Copies raw attribute bytes of the vehicle and AI tuning records into keys, integers and floats,
 * using memcpy so that a stored value needs no particular alignment. A caller takes the tuning
 * reference from the vehicle record, binds an AITuning with it, then asks that for fields or goal
 * responses. A goal search that finds no entry only answers false; turning to the default response
 * is left to the caller.
 */
#include "game/ai/AITuning.h"

#include <cstring>

namespace {

// Reads the two keys of a stored reference; the cache word of data is never used.
Attrib::RefSpec ReferenceAt(const uint8_t* at)
{
    uint32_t classKey = 0, collectionKey = 0;
    std::memcpy(&classKey, at, 4);
    std::memcpy(&collectionKey, at + 4, 4);
    return Attrib::RefSpec(classKey, collectionKey);
}

// A reference attribute of an instance: its keys, or an empty reference when it is absent or
// its values are too small to be a reference.
Attrib::RefSpec ReferenceAttribute(const Attrib::Instance& instance, uint32_t key)
{
    const auto* value = static_cast<const uint8_t*>(instance.Get(key).GetElementOfSize(0, sizeof(Attrib::RefSpec)));
    return value != nullptr ? ReferenceAt(value) : Attrib::RefSpec();
}

} // namespace

Attrib::RefSpec AITuningReferenceOf(const Attrib::Instance& vehicle)
{
    return ReferenceAttribute(vehicle, AITuningKeys::kTuningReference);
}

int32_t AISteeringKindOf(const Attrib::Instance& vehicle)
{
    int32_t kind = 0;
    vehicle.Get(AITuningKeys::kSteeringKind).ReadElement(0, &kind);
    return kind;
}

float AITuningFixedFloat(const Attrib::Instance* tuning, uint32_t index)
{
    // The index is checked before it is scaled, so index * 4 cannot wrap. Index 3 gives offset 12
    // and so needs a class layout of at least 16 bytes.
    if (tuning == nullptr || index >= AITuningLayout::kFixedFields || tuning->GetCollection() == nullptr ||
        tuning->GetLayout() == nullptr)
        return 0.0f;
    const Attrib::Class* cls = tuning->GetCollection()->GetClass();
    const uint32_t offset = index * 4;
    // A class with a shorter layout holds no such field.
    if (cls == nullptr || offset + 4 > cls->GetLayoutSize())
        return 0.0f;
    float value = 0.0f;
    std::memcpy(&value, static_cast<const uint8_t*>(tuning->GetLayout()) + offset, 4);
    return value;
}

float AITuning::GetFixedFloat(uint32_t index) const { return AITuningFixedFloat(this, index); }

uint32_t AITuning::GetGoalSettingsCount() const
{
    const Attrib::Attribute a = Get(AITuningKeys::kGoalSettings);
    // Elements under 16 bytes count as no entries at all, so FindGoalResponse does not loop over
    // settings it could not read.
    if (!a.IsValid() || a.GetTypeDesc().GetSize() < AIGoalSettingsEntry::kSize)
        return 0;
    return a.GetLength();
}

bool AITuning::GetGoalSettings(uint32_t index, uint32_t* goalKey, Attrib::RefSpec* response) const
{
    const auto* element =
        static_cast<const uint8_t*>(Get(AITuningKeys::kGoalSettings).GetElementOfSize(index, AIGoalSettingsEntry::kSize));
    // Leaves before either output is written, so the caller's values survive a failed read.
    if (element == nullptr)
        return false;
    if (goalKey != nullptr)
        std::memcpy(goalKey, element + AIGoalSettingsEntry::kGoalKeyAt, 4);
    if (response != nullptr)
        *response = ReferenceAt(element + AIGoalSettingsEntry::kReferenceAt);
    return true;
}

bool AITuning::FindGoalResponse(uint32_t goalKey, Attrib::RefSpec* response) const
{
    const uint32_t count = GetGoalSettingsCount();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t key = 0;
        Attrib::RefSpec ref;
        // The first match ends the scan, so a later entry with the same goal key has no effect.
        if (GetGoalSettings(i, &key, &ref) && key == goalKey) {
            if (response != nullptr)
                *response = ref;
            return true;
        }
    }
    return false;
}

Attrib::RefSpec AITuning::GetDefaultResponse() const
{
    return ReferenceAttribute(*this, AITuningKeys::kDefaultResponse);
}
