// The damage model's side of the car render side's damage skins: a car's skin models are built over
// its damage system's parts by the skinning of DamageSkinJobs, from the model keys and part slots the
// render side hands over. The render solids reach the skinning through the connection's solid table
// kept here per damage system; the build runs at once on the calling thread, so nothing is left
// running when a car's render side forgets its skins.
#include "game/damage/DamageSkinService.h"

#include "game/damage/DamageSkinJobs.h"
#include "game/damage/DamageSystem.h"
#include "game/render/cars/IDamageSkins.h"
#include "packages/jobs/Manager.h"

#include <map>
#include <memory>

namespace {

// A car's render solids by slot key, as the skinning looks them up. No render solid carries
// skinning meshes yet, so every key answers none: the parts are visited, nothing is bound.
struct RenderSkinSolids final : IDamageSkinSolids {
    DamageSkinSolid* FindSolid(uint32_t slotKey) override
    {
        (void)slotKey;
        return nullptr;
    }
};

class DamageSkinService final : public IDamageSkins {
public:
    bool IsReady(IAttachmentSystem* system) override
    {
        const auto* physics = dynamic_cast<AttachSystemInPhysics*>(system);
        return physics != nullptr && physics->IsLoaded();
    }
    bool BuildDamageSkin(const DamageSkinRequest& request) override
    {
        auto* physics = dynamic_cast<AttachSystemInPhysics*>(request.system);
        if (physics == nullptr || !physics->IsLoaded() || request.count < 0)
            return false;
        std::unique_ptr<RenderSkinSolids>& solids = mSolids[request.system];
        solids = std::make_unique<RenderSkinSolids>();
        // Without job threads the binding and its completion run before this returns.
        Qv::Jobs::Manager immediate;
        CreateDamageSkins(*physics, request.modelKeys, request.slots, request.count, *solids, immediate);
        return true;
    }
    int DamageSkinState(IAttachmentSystem* system) override
    {
        const auto found = mSolids.find(system);
        return found != mSolids.end() ? found->second->skinState.load() : 0;
    }
    void ReleaseDamageSkin(IAttachmentSystem* system) override { mSolids.erase(system); }

private:
    std::map<const IAttachmentSystem*, std::unique_ptr<RenderSkinSolids>> mSolids;
};

DamageSkinService gDamageSkinService;
const bool gDamageSkinsInstalled = (Seam<IDamageSkins>::Install(&gDamageSkinService), true);

} // namespace

IDamageSkins& GetDamageSkinService() { return gDamageSkinService; }
