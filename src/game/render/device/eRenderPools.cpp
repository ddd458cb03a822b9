/*
 * Fills the creator table with four lambdas that forward to the creation functions of the polys,
 * models, texture packs and cloned solids; no pool is made here.
 */
#include "game/render/device/eRenderPools.h"

#include "game/render/device/assets/eClone.h"
#include "game/render/device/assets/eModel.h"
#include "game/render/device/assets/eTexturePack.h"
#include "game/render/device/effects/ePoly.h"

eRenderPoolCreators eRendererPoolCreators()
{
    eRenderPoolCreators pools;
    pools.createPolyPool = [] { eCreatePolyPool(); };
    pools.createModelPool = [] { eCreateModelPool(); };
    pools.createTexturePackPool = [] { eCreateTexturePackPool(); };
    pools.createClonedSolidPools = [] { eCreateClonedSolidPools(); };
    return pools;
}
