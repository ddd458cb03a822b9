#include "game/data/save/MemcardFlowGlue.h"

namespace Qv::Memcard {

namespace {

IWorldMapFlow* gWorldMap = nullptr;
int32_t gFallbackStateWord = 0;

} // namespace

void SetWorldMapFlow(IWorldMapFlow* flow) { gWorldMap = flow; }
IWorldMapFlow* GetWorldMapFlow() { return gWorldMap; }

void WorldMapForwardA(int32_t argument)
{
    if (gWorldMap != nullptr)
        gWorldMap->OnForwardA(argument);
}

void WorldMapForwardB(int32_t argument)
{
    if (gWorldMap != nullptr)
        gWorldMap->OnForwardB(argument);
}

const char* WorldMapCurrentText() { return gWorldMap != nullptr ? gWorldMap->GetCurrentText() : nullptr; }

bool WorldMapModeFlag() { return gWorldMap != nullptr ? gWorldMap->GetModeFlag() : true; }

int32_t* WorldMapStateWord() { return gWorldMap != nullptr ? gWorldMap->GetStateWord() : &gFallbackStateWord; }

void SetUpTypedEventRecord(TypedEventRecord& record, uint32_t argument)
{
    record.typeHash = kTypedEventRecordHash;
    record.reserved0 = 0;
    record.size = sizeof(TypedEventRecord);
    record.reserved1 = 0;
    record.argument = argument;
}

} // namespace Qv::Memcard
