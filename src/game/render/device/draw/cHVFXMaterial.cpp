/*
 * Ties a material to its effect, its shared parameter block and a serial number, and submits its
 * draws. SubmitPass first records the scopes and the block in the context item, then looks up the
 * pass, and only with a pass goes on to the mesh streams, the pass state and last the scope
 * binding, which reads the item filled before. The two parameter hooks here bind nothing and
 * report success.
 */
#include "game/render/device/draw/cHVFXMaterial.h"

#include "game/render/device/assets/cScopeStore.h"

#include "game/render/device/draw/cEffect.h"
#include "game/render/device/draw/eDataRender.h"
#include "game/render/device/draw/eDrawScopes.h"
#include "game/render/device/states/cStateManager.h"

#include <atomic>

namespace {

// fetch_add returns the value before the increment, so counting from 0 the first material gets 0
// and NextSerial then gives 1.
std::atomic<uint32_t> gNextMaterialSerial{0};
std::atomic<bool> gMissingPass{false};

} // namespace

cHVFXMaterial::cHVFXMaterial(const cEffect* effect, uint32_t kind)
    : mKind(kind), mEffect(effect), mSerial(gNextMaterialSerial.fetch_add(1, std::memory_order_relaxed))
{
}

// The material's reference on its shared parameter block.
struct cHVFXMaterial::ParameterBlockHold {
    cScopeAssetHandle handle;
};

cHVFXMaterial::~cHVFXMaterial()
{
    mEffect = nullptr;
    mBlock.reset();
}

const cScopeAsset* cHVFXMaterial::ParameterBlock() const
{
    return mBlock != nullptr ? mBlock->handle.Get() : nullptr;
}

void cHVFXMaterial::BindParameterBlock(uint32_t classKey, uint32_t collectionKey)
{
    // Only two zero keys mean no block; with one key set the reference is still acquired.
    if (classKey == 0 && collectionKey == 0) {
        mBlock.reset();
        return;
    }
    cScopeCollectionRef reference;
    reference.classKey = classKey;
    reference.collectionKey = collectionKey;
    auto hold = std::make_unique<ParameterBlockHold>();
    eAcquireScopeAsset(hold->handle, reference);
    // The new reference is taken before the old one is dropped, so a block both name survives.
    mBlock = std::move(hold);
}

uint32_t cHVFXMaterial::NextSerial()
{
    return gNextMaterialSerial.load(std::memory_order_relaxed);
}

void cHVFXMaterial::ResetSerialsForTests(uint32_t next)
{
    gNextMaterialSerial.store(next, std::memory_order_relaxed);
}

bool cHVFXMaterial::MissingPassSeen()
{
    return gMissingPass.load(std::memory_order_relaxed);
}

bool cHVFXMaterial::BindStaticParameters(cParameterScope*, const eDrawView*, const eMeshEntry*, uint32_t)
{
    return true;
}

bool cHVFXMaterial::SetDrawParameters(cParameterScope*, const eDrawView*, const bMatrix4*, const eLocalLight*,
                                      const eMeshEntry*, const bMatrix4*, uint32_t, uint8_t)
{
    return true;
}

bool cHVFXMaterial::Submit(eMaterialContext* item, const cParameterScope* instanceScope,
                           const cParameterScope* drawScope, uint32_t technique, uint32_t pass,
                           const eMeshEntry* entry, const uint32_t* /*sortItem*/, cStateManager* state)
{
    return SubmitPass(item, instanceScope, drawScope, technique, pass, entry, state);
}

bool cHVFXMaterial::SubmitPass(eMaterialContext* item, const cParameterScope* instanceScope,
                               const cParameterScope* drawScope, uint32_t technique, uint32_t pass,
                               const eMeshEntry* entry, cStateManager* state)
{
    item->scopes[0] = drawScope;
    // The instance's own scope wins; the material's persistent scope fills in when the caller
    // passes null.
    item->scopes[1] = instanceScope != nullptr ? instanceScope : mPersistentScope;
    const cScopeAsset* block = ParameterBlock();
    item->staticBlock = block != nullptr ? block->scope : nullptr;
    item->scopeBinding = true;
    const cEffectPass* p = mEffect != nullptr ? mEffect->Pass(technique, pass) : nullptr;
    // The flag stays set once raised, and relaxed order is enough as it guards no other data. The
    // item keeps the scopes written above even though the draw is refused.
    if (p == nullptr) {
        gMissingPass.store(true, std::memory_order_relaxed);
        return false;
    }
    // A pass was found, so mEffect cannot be null here; the usage still can, and then the streams
    // are bound with a null declaration.
    if (entry != nullptr)
        BindMeshStreams(mEffect->usage != nullptr ? mEffect->usage->declarations[0] : nullptr, entry);
    if (state != nullptr)
        ApplyPass(p, state, item);
    else
        BindPixelStage(p, item);
    eBindDrawScopes(item, p);
    return true;
}
