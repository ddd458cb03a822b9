/*
 * Sets up the lighting environment, schemas, paint records and solid material factory in that
 * order, and later refreshes the paint records and the sun copy.
 */
#include "game/render/device/materials/eMaterialStartup.h"

#include "game/render/device/materials/cHVFXMaterialFactory.h"

#include "game/render/device/materials/eFixedEffectSchemas.h"
#include "game/render/device/materials/eLightMaterial.h"
#include "game/render/device/materials/eLightingEnvironment.h"

void eStartMaterialServices()
{
    // Existing fixed effect objects mark a start-up already done.
    if (eGetFixedEffectObjects() != nullptr)
        return;
    CreateLightingEnvironment();
    BuildFixedEffectSchemas();
    LoadPaintRecords();
    // Solids loaded from now on make their materials through the material factory.
    eInstallSolidMaterialFactory();
}

void eRefreshMaterialData()
{
    RefreshPaintRecords();
    if (eLightingEnvironment* env = eGetLightingEnvironment())
        env->CopySun();
}
