#include "game/render/cars/CarRenderData.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarSlotNames.h"

#include <cstring>

namespace {

CarRenderData gCarRenderData;
[[maybe_unused]] const bool gInstalled = (InstallCarRenderData(), true);

} // namespace

uint32_t CarAttributesKey(const char* carTypeName) { return Attrib::StringToLowerCaseKey(carTypeName); }

void InstallCarRenderData()
{
    Seam<ICarRender>::Install(&gCarRenderData);
    CarPartDatabase::RegisterChunkLoaders();
}

uint32_t CarRenderData::GetCarTypeFromHash(uint32_t modelNameHash)
{
    return uint32_t(CarPartDatabase::GetCarTypeFromHash(modelNameHash));
}

bool CarRenderData::FindCarTypeInfo(uint32_t carType, CarTypeInfo* out)
{
    const CarTypeRecord* record = CarPartDatabase::FindCarTypeById(int32_t(carType));
    if (record == nullptr)
        record = CarPartDatabase::FindCarTypeInfo(carType);
    if (record == nullptr)
        return false;
    *out = CarTypeInfo{};
    out->category = record->typeClass;
    if (Attrib::Collection* car = Attrib::FindCollection(kCarVisualsClassKey, CarAttributesKey(record->name))) {
        const Attrib::Instance attributes(car, nullptr);
        if (const void* budget = attributes.GetAttributePointer(kCarBudgetKey, 0))
            std::memcpy(&out->budget, budget, sizeof out->budget);
        if (const void* flag = attributes.GetAttributePointer(kCarDummyWheelsKey, 0))
            out->flagD9102C65 = *static_cast<const uint8_t*>(flag) != 0;
    }
    return true;
}

int CarRenderData::FindCarSlotByName(const char* name) { return ::FindCarSlotByName(name); }

void CarRenderData::InitCarSlotNames() { InitCarSlotNameKeys(); }
