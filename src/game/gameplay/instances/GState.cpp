#include "game/gameplay/instances/GState.h"

#include "game/core/attrib/Database.h"

Attrib::Collection* FindGameplayCollection(uint32_t key)
{
    if (key == 0)
        return nullptr;
    Attrib::Database* database = Attrib::Database::Get();
    Attrib::Class* gameplayClass = database != nullptr ? database->GetClass(Attrib::Gen::gameplay::kClassKey) : nullptr;
    return gameplayClass != nullptr ? gameplayClass->GetCollection(key) : nullptr;
}

const char* GameplayRecordName(const Attrib::Collection* collection)
{
    if (collection == nullptr)
        return "";
    const void* p = collection->GetAttributePointer(GameplayKeys::kRecordName, 0);
    const char* text = p != nullptr ? *static_cast<const char* const*>(p) : nullptr;
    return text != nullptr ? text : "";
}

const char* GState::GetName() const { return GetRecord().GetText(GActivityKeys::kName); }

uint32_t GState::GetNameHash() const { return UCrc32::HashString(GetName()); }

uint32_t GState::GetTemplateRef() const { return GetRecord().GetU32(GActivityKeys::kTemplateRef); }
