#include "game/gameplay/instances/GState.h"

#include "game/core/attrib/Database.h"

#include <cstring>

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
    // The value must hold a whole text pointer: a shorter one (a record naming itself with a
    // value of another type) has no name rather than a pointer made of the bytes beyond it.
    const Attrib::Node* node = collection->FindNode(GameplayKeys::kRecordName, nullptr);
    const Attrib::Database* db = Attrib::Database::Get();
    if (node == nullptr || db == nullptr || db->GetTypeDesc(node->mTypeIndex).GetSize() < sizeof(const char*))
        return "";
    const void* p = collection->GetAttributePointer(GameplayKeys::kRecordName, 0);
    const char* text = nullptr;
    if (p != nullptr)
        std::memcpy(&text, p, sizeof text);
    return text != nullptr ? text : "";
}

const char* GState::GetName() const { return GetRecord().GetText(GActivityKeys::kName); }

uint32_t GState::GetNameHash() const { return UCrc32::HashString(GetName()); }

uint32_t GState::GetTemplateRef() const { return GetRecord().GetU32(GActivityKeys::kTemplateRef); }
