#include "game/render/device/materials/eMaterialStartup.h"

#include "game/render/device/materials/eFixedEffectSchemas.h"
#include "game/render/device/materials/eLightMaterial.h"
#include "game/render/device/materials/eLightingEnvironment.h"

void eStartMaterialServices()
{
    if (eGetFixedEffectObjects() != nullptr)
        return;
    CreateLightingEnvironment();
    BuildFixedEffectSchemas();
    LoadPaintRecords();
}

void eRefreshMaterialData()
{
    RefreshPaintRecords();
    if (eLightingEnvironment* env = eGetLightingEnvironment())
        env->CopySun();
}
