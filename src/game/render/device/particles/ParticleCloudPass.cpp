// The frame recording's particle pass: clouds of every render kind (the instanced-mesh clouds'
// instances drawn with their meshes) and the world lights' flares for the main player view.
#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eTextureInfo.h"
#include "game/render/device/assets/eTexturePack.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/eView.h"
#include "game/render/device/particles/AcidEffectManager.h"
#include "game/render/device/particles/LightFlare.h"
#include "game/render/device/particles/ParticleCloudDraw.h"
#include "game/render/device/particles/ParticlePool.h"
#include "game/render/device/particles/ParticleSprites.h"
#include "game/render/device/sprites/SpriteManager.h"
#include "game/render/device/sprites/TemplateInstancedMesh.h"
#include "game/render/device/sprites/XSpriteList.h"
#include "game/render/device/views/eRenderViews.h"

#include <utility>

namespace {

eParticlePassStats gParticlePass;
bool gParticlePassReady = false;

host::d3d9::IDirect3DBaseTexture9* ParticlePageTexture(const char* name)
{
    const TextureInfo* info = eGetTextureInfo(bStringHash(name), false, false);
    return info != nullptr && info->node != nullptr ? info->node->texture : nullptr;
}

// The emitter systems' two texture pages go to the sprite manager: its quads sample the first, the
// normal page is bound beside it. They are looked up at every frame, so a page that is not loaded
// yet is found once it is and a pack that goes takes its page with it.
void ParticlePassSetPages()
{
    eGetSpriteManager().SetTextures(&gParticlePass, ParticlePageTexture("EMITTER_SYSTEM_TEXTURE_PAGE"),
                                    ParticlePageTexture("EMITTER_SYSTEM_NORMAL_TEXTURE_PAGE"));
}

} // namespace

eParticlePassStats eRecordParticlePass()
{
    if (!gParticlePassReady) {
        gParticlePassReady = true;
        ParticleEffectSchema::Get().Build();
        eInstallSparkStreakBuilder();
        eGetSparkList().SetBinder(&ParticleEffectSchema::BindSparks, nullptr);
        eGetFlareList().SetBinder(&ParticleEffectSchema::BindFlares, nullptr);
    }
    LightGlowTable::Reload();
    ++gParticlePass.frames;
    eView* view = eGetView(EVIEW_PLAYER1);
    if (view == nullptr)
        return gParticlePass;
    ParticlePassSetPages();
    eParticleBatcher& batcher = eParticleBatcher::Get();
    batcher.BeginFrame();
    for (int kind = 0; kind < kParticleRenderKinds; ++kind)
        eDrawEmitterType(*view, kind);
    // The instanced-mesh clouds' instances are drawn for the player view with their meshes.
    for (auto [name, count] : {std::pair{"XP_SMOKEBALL_CURL", &gParticlePass.curlMeshDraws},
                               std::pair{"XP_SMOKEBALL_PUFF", &gParticlePass.puffMeshDraws}}) {
        const TemplateInstancedMesh* mesh = AcidEffectManager::Get().FindInstancedMesh(bStringHash(name));
        *count += mesh != nullptr && mesh->Built() && mesh->InstanceCount(mesh->CurrentSlot()) > 0 ? 1 : 0;
    }
    gParticlePass.instancedMeshDraws += TemplateInstancedMesh::RecordGlobalDraws(EVIEW_PLAYER1);
    gParticlePass.quads = batcher.QuadCount();
    gParticlePass.flares = uint32_t(LightFlare::DrawWorldLights(*view));
    // The spark streaks and the flare quads written for this frame are drawn for the player view
    // with the particle effect's "sparks" and "flares" techniques. The spark pool's update wrote
    // its streaks before this frame's kick, into the slot the kick has just left; the flares are
    // written by this pass into the current slot.
    XSpriteList& sparks = eGetSparkList();
    if (eRecordSpriteListDraw(&sparks, EVIEW_PLAYER1, sparks.PreviousSlot()))
        ++gParticlePass.sparkListDraws;
    if (eRecordSpriteListDraw(&FlareSprites::List(), EVIEW_PLAYER1))
        ++gParticlePass.flareListDraws;
    return gParticlePass;
}

eParticlePassStats eLastParticlePass()
{
    return gParticlePass;
}
