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
#include <vector>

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
    void ReleaseDamageSkin(IAttachmentSystem* system) override
    {
        mSolids.erase(system);
        mMarkers.erase(system);
    }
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
    bool PartCarMatrix(IAttachmentSystem* system, int slot, float matrix[16]) override
    {
        auto* physics = dynamic_cast<AttachSystemInPhysics*>(system);
        bMatrix4 deform;
        if (physics == nullptr || physics->GetPartCarMatrix(slot, deform) < 0)
            return false;
        // The damage geometry lies in the physics axes, the car's models in the render axes (render
        // x, y, z = physics z, -x, y): model space to physics, the part's rest place on the car to
        // where it lies on the car now, back to render axes.
        const bMatrix4 toRender{{0, -1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
        const bMatrix4 toPhysics{{0, 0, 1, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}};
        bMatrix4 half, render;
        bMulMatrix4(&toPhysics, &deform, &half);
        bMulMatrix4(&half, &toRender, &render);
        std::memcpy(matrix, &render, sizeof render);
        return true;
    }

    bool FindDamageMarker(IAttachmentSystem* system, uint32_t letter, int index, float matrix[16]) override
    {
        const Marker* marker = FindBound(system, [&](const Marker& m) { return m.letter == letter && m.index == index; });
        if (marker == nullptr)
            return false;
        const bMatrix4 moved = Follow(system, *marker);
        std::memcpy(matrix, &moved, sizeof moved);
        return true;
    }
    void ResetDamageMarkers(IAttachmentSystem* system) override { mMarkers.erase(system); }
    void SetDamageMarker(IAttachmentSystem* system, uint32_t letter, uint32_t key, int index,
                         const float matrix[16]) override
    {
        if (system == nullptr)
            return;
        std::vector<Marker>& list = mMarkers[system];
        for (Marker& m : list)
            if (m.letter == letter && m.index == index) {
                m.key = key;
                std::memcpy(&m.matrix, matrix, sizeof m.matrix);
                return;
            }
        // A car has at most the nine attached-part markers; a run-away caller stays bounded.
        if (list.size() >= kMaxMarkers)
            return;
        Marker m;
        m.letter = letter;
        m.key = key;
        m.index = index;
        std::memcpy(&m.matrix, matrix, sizeof m.matrix);
        list.push_back(m);
    }
    bool NearestDamageMarker(IAttachmentSystem* system, uint32_t key, const float position[3], float matrix[16]) override
    {
        // The damage geometry carries no markers of its own: the ones bound so far are its markers.
        const auto found = mMarkers.find(system);
        if (found == mMarkers.end())
            return false;
        const Marker* best = nullptr;
        float bestDistance = 0.0f;
        for (const Marker& m : found->second) {
            if (m.key != key)
                continue;
            const float dx = m.matrix.v3.x - position[0], dy = m.matrix.v3.y - position[1],
                        dz = m.matrix.v3.z - position[2];
            const float d = dx * dx + dy * dy + dz * dz;
            if (best == nullptr || d < bestDistance)
                best = &m, bestDistance = d;
        }
        if (best == nullptr)
            return false;
        const bMatrix4 moved = Follow(system, *best);
        std::memcpy(matrix, &moved, sizeof moved);
        return true;
    }
    bool IsAttachmentActive(IAttachmentSystem* system) override
    {
        const auto* physics = dynamic_cast<AttachSystemInPhysics*>(system);
        return physics != nullptr && physics->IsLoaded() && physics->IsActive();
    }
    bool AttachmentNodePose(IAttachmentSystem* system, uint32_t key, int index, float matrix[16]) override
    {
        auto* physics = dynamic_cast<AttachSystemInPhysics*>(system);
        const Marker* marker =
            physics != nullptr ? FindBound(system, [&](const Marker& m) { return m.key == key && m.index == index; })
                               : nullptr;
        if (marker == nullptr)
            return false;
        // The node's world pose in the physics axes: its place on the (moved) car, then the body.
        const bMatrix4 moved = Follow(system, *marker);
        bMatrix4 physicsCar, world;
        bMulMatrix4(&kToRender, &moved, &physicsCar);
        bMatrix4 half;
        bMulMatrix4(&physicsCar, &kToPhysics, &half);
        bMatrix4 body;
        Body(*physics, &body);
        bMulMatrix4(&half, &body, &world);
        std::memcpy(matrix, &world, sizeof world);
        return true;
    }

private:
    // A bound marker: the slot's letter, the attachment's marker key and index, its place on the
    // undamaged car (car space, render axes).
    struct Marker {
        uint32_t letter = 0, key = 0;
        int index = 0;
        bMatrix4 matrix{};
    };
    static constexpr size_t kMaxMarkers = 64;
    // Render (x, y, z) = physics (z, -x, y): a render-axes point times kToPhysics is in physics
    // axes, a physics-axes point times kToRender in render axes.
    static constexpr bMatrix4 kToRender{{0, -1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
    static constexpr bMatrix4 kToPhysics{{0, 0, 1, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}};

    // The body as the system's last update had it (identity before the first).
    static void Body(const AttachSystemInPhysics& physics, bMatrix4* out)
    {
        *out = physics.BodyMatrix();
        if (out->v3.w != 1.0f)
            bIdentityMatrix(out);
    }
    template <class Match>
    const Marker* FindBound(IAttachmentSystem* system, Match match) const
    {
        const auto found = mMarkers.find(system);
        if (found == mMarkers.end())
            return nullptr;
        for (const Marker& m : found->second)
            if (match(m))
                return &m;
        return nullptr;
    }
    // Where a bound marker sits now, in car space: moved as its slot's damage part has moved and
    // bent on the car (marker x the part's car matrix, the one its model is drawn with, so a
    // marker stays on its part); as bound when the slot has no damage part.
    bMatrix4 Follow(IAttachmentSystem* system, const Marker& marker)
    {
        auto* physics = dynamic_cast<AttachSystemInPhysics*>(system);
        bMatrix4 onCar;
        if (physics == nullptr || physics->GetPartCarMatrix(int(marker.letter), onCar) < 0)
            return marker.matrix;
        // In the physics axes: the part's change relative to the body part, then back to render axes.
        bMatrix4 half, render, moved;
        bMulMatrix4(&kToPhysics, &onCar, &half);
        bMulMatrix4(&half, &kToRender, &render);
        bMulMatrix4(&marker.matrix, &render, &moved);
        return moved;
    }

    std::map<const IAttachmentSystem*, std::unique_ptr<DamageSkinRenderSolids>> mSolids;
    std::map<const IAttachmentSystem*, std::vector<Marker>> mMarkers;
};

DamageSkinService gDamageSkinService;
const bool gDamageSkinsInstalled = (Seam<IDamageSkins>::Install(&gDamageSkinService), true);

} // namespace

IDamageSkins& GetDamageSkinService() { return gDamageSkinService; }
