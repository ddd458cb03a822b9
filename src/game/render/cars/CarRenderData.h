#pragma once
// The car render data's answers to the rest of the game, as far as they are built: the car part
// database's car types and the car-slot name table. Installed as the ICarRender seam at program
// start; what it does not answer stays the interface's neutral default.
#include "game/render/cars/ICarRender.h"

class CarRenderData : public ICarRender {
public:
    uint32_t GetCarTypeFromHash(uint32_t modelNameHash) override;
    // By car type id (also by car-type key when no id matches): its class as the category, and the
    // car's `Budget` and 0xd9102c65 attributes from its car_visuals collection.
    bool FindCarTypeInfo(uint32_t carType, CarTypeInfo* out) override;
    int FindCarSlotByName(const char* name) override;
    void InitCarSlotNames() override;
};

// The car_visuals attribute class and the car attributes' keys.
constexpr uint32_t kCarVisualsClassKey = 0xa5b543b7;
constexpr uint32_t kCarDummyWheelsKey = 0xd9102c65;
constexpr uint32_t kCarBudgetKey = 0xb91f514f; // "Budget"

// The car_visuals collection key of a car type name: the lower-case attribute key of the name.
uint32_t CarAttributesKey(const char* carTypeName);

void InstallCarRenderData();
