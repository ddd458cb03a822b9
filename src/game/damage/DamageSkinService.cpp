// The damage model's side of the car render side's damage skins: a car's skin models are built over
// its damage system's parts by the skinning of DamageSkinJobs, from the model keys and part slots the
// render side hands over. The render solids reach the skinning as CPU-side skin meshes kept here per
// damage system (DamageSkinRenderSolids); the build runs at once on the calling thread, so nothing is left
// running when a car's render side forgets its skins.
#include "game/damage/DamageSkinService.h"

#include "game/damage/DamageSkinJobs.h"
#include "game/damage/DamageSkinRenderSolids.h"
#include "game/damage/DamageSystem.h"
#include "game/render/cars/IDamageSkins.h"
#include "packages/jobs/Manager.h"

#include <cstring>
#include <map>
#include <memory>

namespace {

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
        std::unique_ptr<DamageSkinRenderSolids>& solids = mSolids[request.system];
        solids = std::make_unique<DamageSkinRenderSolids>();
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
    uint32_t DamageZoneOf(IAttachmentSystem* system, int slot) override
    {
        auto* physics = dynamic_cast<AttachSystemInPhysics*>(system);
        bMatrix4 unused;
        const int index = physics != nullptr ? physics->GetPartDeformMatrix(slot, unused) : -1;
        return index >= 0 && index < 0xFFFF ? uint32_t(index) : 0xFFFFu;
    }
    bool IsPartAttached(IAttachmentSystem* system, int slot) override
    {
        auto* physics = dynamic_cast<AttachSystemInPhysics*>(system);
        return physics == nullptr || !physics->IsSlotPartDetached(slot);
    }
    bool DamagedBounds(IAttachmentSystem* system, float low[3], float high[3]) override
    {
        float l[3], h[3];
        if (system == nullptr || !system->GetBounds(l, h))
            return false;
        // Physics (x, y, z) to render (z, -x, y).
        low[0] = l[2], low[1] = -h[0], low[2] = l[1];
        high[0] = h[2], high[1] = -l[0], high[2] = h[1];
        return true;
    }
    bool PartDeformMatrix(IAttachmentSystem* system, int slot, float matrix[16]) override
    {
        auto* physics = dynamic_cast<AttachSystemInPhysics*>(system);
        bMatrix4 deform;
        if (physics == nullptr || physics->GetPartDeformMatrix(slot, deform) < 0)
            return false;
        // The damage geometry and the world of the damage system lie in the physics axes, the car's
        // models and the drawn world in the render axes (render x, y, z = physics z, -x, y): model
        // space to physics, the part's rest pose to its world pose, back to render axes.
        const bMatrix4 toRender{{0, -1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
        const bMatrix4 toPhysics{{0, 0, 1, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}};
        bMatrix4 half, render;
        bMulMatrix4(&toPhysics, &deform, &half);
        bMulMatrix4(&half, &toRender, &render);
        std::memcpy(matrix, &render, sizeof render);
        return true;
    }

private:
    std::map<const IAttachmentSystem*, std::unique_ptr<DamageSkinRenderSolids>> mSolids;
};

DamageSkinService gDamageSkinService;
const bool gDamageSkinsInstalled = (Seam<IDamageSkins>::Install(&gDamageSkinService), true);

} // namespace

IDamageSkins& GetDamageSkinService() { return gDamageSkinService; }
