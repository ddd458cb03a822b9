// The particle system's smoke-ball meshes: template instanced meshes built from the loaded solids
// "XP_SMOKEBALL_CURL" and "XP_SMOKEBALL_PUFF" when a region's gameplay has loaded, and released
// with the region's data. The meshes' geometry lives in device blocks, so building and releasing
// run on the render thread; the main thread waits for them, so the map the frame recording reads
// only ever names built meshes.
#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eDeferredCommands.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eDisplayConfig.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eSolidPC.h"
#include "game/render/device/particles/AcidEffectManager.h"
#include "game/render/device/sprites/TemplateInstancedMesh.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

struct SmokeMeshName {
    const char* name;
    uint32_t capacity;
};
constexpr SmokeMeshName kSmokeMeshes[2] = {{"XP_SMOKEBALL_CURL", 2000}, {"XP_SMOKEBALL_PUFF", 1500}};

struct PendingSmokeMesh {
    uint32_t hash = 0;
    const eSolidPC* solid = nullptr;
    uint32_t capacity = 0;
    std::unique_ptr<TemplateInstancedMesh> mesh;
    bool built = false;
};

// Handed between the main thread and the render thread only across a waited-for call.
std::vector<PendingSmokeMesh> gPendingSmokeMeshes;
std::vector<std::unique_ptr<TemplateInstancedMesh>> gOwnedSmokeMeshes;

void BuildPendingSmokeMeshes()
{
    const cEffect* effect = TemplateInstancedMesh::BuildSchema().effect;
    // The meshes are drawn with hardware instancing where the device has it.
    const bool hardware = GetRenderDisplayConfig().Engine() != nullptr && GetRenderDisplayConfig().Engine()->mHardwareInstancing != 0;
    for (PendingSmokeMesh& p : gPendingSmokeMeshes) {
        p.built = p.mesh->Init(*p.solid, effect, p.capacity);
        p.mesh->SetHardwareInstancing(p.built && hardware);
        if (p.built && !TemplateInstancedMesh::RegisterGlobal(p.mesh.get())) {
            p.mesh->Release(); // all ten global slots taken: the mesh could never be advanced
            p.built = false;
        }
    }
}

void ReleaseOwnedSmokeMeshes()
{
    TemplateInstancedMesh::ReleaseAll();
    gOwnedSmokeMeshes.clear();
}

// Runs the function on the render thread and returns once it has run. Without a render thread
// nothing else touches the device, so it runs here.
void RunOnRenderThreadAndWait(void (*function)())
{
    if (eOnRenderThread() || !eRenderThreadRunning()) {
        function();
        return;
    }
    eCallOnRenderThread(function);
    eSyncRenderThread();
}

} // namespace

int AcidEffectManager::CreateInstancedMeshes()
{
    gPendingSmokeMeshes.clear();
    for (const SmokeMeshName& n : kSmokeMeshes) {
        const uint32_t hash = bStringHash(n.name);
        if (FindInstancedMesh(hash) != nullptr)
            continue;
        const eSolid* solid = eFindSolid(hash);
        if (solid == nullptr || solid->mesh == nullptr || solid->mesh->pc == nullptr)
            continue;
        PendingSmokeMesh p;
        p.hash = hash;
        p.solid = solid->mesh->pc;
        p.capacity = n.capacity;
        p.mesh = std::make_unique<TemplateInstancedMesh>();
        gPendingSmokeMeshes.push_back(std::move(p));
    }
    if (gPendingSmokeMeshes.empty())
        return 0;
    RunOnRenderThreadAndWait(&BuildPendingSmokeMeshes);
    int built = 0;
    for (PendingSmokeMesh& p : gPendingSmokeMeshes) {
        if (!p.built)
            continue;
        SetInstancedMesh(p.hash, p.mesh.get());
        gOwnedSmokeMeshes.push_back(std::move(p.mesh));
        ++built;
    }
    gPendingSmokeMeshes.clear(); // meshes that did not build are deleted here (they hold nothing)
    return built;
}

void AcidEffectManager::ReleaseInstancedMeshes()
{
    meshes_.clear();
    RunOnRenderThreadAndWait(&ReleaseOwnedSmokeMeshes);
}
