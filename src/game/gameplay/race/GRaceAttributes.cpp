#include "game/gameplay/race/GRaceAttributes.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"
#include "game/gameplay/instances/GMarker.h"
#include "game/gameplay/manager/GVaultPacks.h"

#include <cstdio>
#include <cstring>

namespace GRaceRead {
namespace {
constexpr uint32_t kTextType = UCrc32::Constant("Qv::Reflection::Text");
constexpr uint32_t kFloatType = UCrc32::Constant("float");
} // namespace

uint32_t CollectionRef(const Attrib::Gen::gameplay& record, uint32_t key, uint32_t index)
{
    if (record.GetCollection() == nullptr)
        return 0;
    const Attrib::Attribute a = record.Get(key);
    if (!a.IsValid())
        return 0;
    // A name is a text pointer, a key a 32-bit word; a value too short for either names nothing.
    const bool isText = a.GetType() == kTextType;
    if (a.GetTypeDesc().GetSize() < (isText ? sizeof(const char*) : sizeof(uint32_t)))
        return 0;
    const void* p = a.GetElementPointer(index);
    if (p == nullptr)
        return 0;
    if (isText) {
        const char* text = nullptr;
        std::memcpy(&text, p, sizeof text);
        return NameHashOrZero(text);
    }
    uint32_t target = 0;
    std::memcpy(&target, p, sizeof target);
    return target;
}

const char* Text(const Attrib::Gen::gameplay& record, uint32_t key)
{
    if (record.GetCollection() == nullptr || record.Get(key).GetType() != kTextType)
        return "";
    return record.GetText(key);
}

void Floats(const Attrib::Gen::gameplay& record, uint32_t key, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = 0.0f;
    if (record.GetCollection() == nullptr || n <= 0)
        return;
    const Attrib::Attribute a = record.Get(key);
    if (!a.IsValid())
        return;
    if (a.GetType() == kFloatType) {
        // A float array (or one float).
        for (int i = 0; i < n && i < 3; ++i)
            if (const void* p = a.GetElementPointer(uint32_t(i)))
                out[i] = *static_cast<const float*>(p);
        return;
    }
    // One vector of three floats.
    float v[3];
    record.GetVector3(key, v);
    for (int i = 0; i < n && i < 3; ++i)
        out[i] = v[i];
}

bool Marker(uint32_t markerKey, bVector3* position, bVector3* direction)
{
    *position = bVector3{0.0f, 0.0f, 0.0f};
    *direction = bVector3{0.0f, 0.0f, 0.0f};
    if (markerKey == 0)
        return false;
    const Attrib::Gen::gameplay marker(markerKey);
    if (marker.GetCollection() == nullptr)
        return false;
    float authored[3];
    marker.GetVector3(GRaceKeys::kPosition, authored);
    *position = GMarker::WorldPosition(authored);
    *direction = GMarker::DirectionFromRotation(marker.GetFloat(GRaceKeys::kRotation));
    return true;
}

uint32_t NameHashOrZero(const char* text) { return text != nullptr && *text != '\0' ? Attrib::StringToKey(text) : 0; }

GVaultPack* NamedPack(GVaultPacks* packs, const Attrib::Gen::gameplay& record)
{
    if (packs == nullptr || record.GetCollection() == nullptr)
        return nullptr;
    const char* name = Text(record, GRaceKeys::kGameplayVault);
    return *name != '\0' ? packs->FindPack(name) : nullptr;
}

uint32_t EventNameHash(const char* eventId)
{
    char text[32];
    std::snprintf(text, sizeof text, "Event_Name_%s", eventId != nullptr ? eventId : "");
    return bStringHash(text);
}

void CopyEventId(char out[10], const char* eventId)
{
    std::memset(out, 0, 10);
    if (eventId != nullptr)
        std::strncpy(out, eventId, 9);
}

void LoadMissing(GVaultPacks* packs, GVaultPack* const* list, int n)
{
    if (packs == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        if (list[i] != nullptr && !list[i]->IsLoaded())
            packs->LoadPack(list[i]);
}

bool AllResident(GVaultPack* const* list, int n)
{
    for (int i = 0; i < n; ++i)
        if (list[i] != nullptr && !list[i]->IsLoaded())
            return false;
    return true;
}

void MakeResident(GVaultPacks* packs, GVaultPack* const* list, int n)
{
    if (packs == nullptr || AllResident(list, n))
        return;
    packs->UnloadStreamedSlots(list, n, GVaultPack::kSlot0 | GVaultPack::kSlot3 | GVaultPack::kSlot2);
    if (!AllResident(list, n))
        packs->LoadPacks(list, n);
}

} // namespace GRaceRead
