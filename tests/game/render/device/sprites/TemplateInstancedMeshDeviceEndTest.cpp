// A smoke-ball mesh drawn by hardware instancing holds a vertex declaration of its own; the
// display's shut-down gives it back before the device goes, so nothing the device made outlives
// it (the headless device reports an object still held when it is released).
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eDisplayConfig.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eRenderHooks.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/sprites/TemplateInstancedMesh.h"
#include "game/render/device/states/cEffectManager.h"
#include "game/shell/PCDisplayConfig.h"
#include "host/Window.h"
#include "host/d3d9/NullDevice.h"
#include "tests/game/render/device/effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The display over a null Direct3D object at 640 x 480 with its device brought up, and this
// thread taking the render thread's part.
class TemplateEndDisplay {
public:
    TemplateEndDisplay() : d3d(host::d3d9::CreateNullDirect3D(host::d3d9::DefaultNullScript())), display(shell)
    {
        eResetRenderHooks();
        shell.Options() = PCVideoOptions{};
        display.StoreRecord(DefaultVideoOptions());
        display.mWindowed = 1;
        display.Engine()->mWindowed = 1;
        display.mWindow = &window;
        display.Engine()->mWindow = &window;
        display.UseDirect3D(d3d);
        eClaimRenderThreadRoleForTests(true);
        eFrameMallocBuffer::Init(1u << 16, 0);
    }
    ~TemplateEndDisplay()
    {
        if (gD3DDevice != nullptr)
            display.Shutdown();
        eFrameMallocBuffer::Free();
        InvalidateStateCaches();
        eClaimRenderThreadRoleForTests(false);
        d3d->Release();
        eResetRenderHooks();
    }
    bool Bring()
    {
        return display.InitDisplayModes() && display.SelectDisplayMode(640, 480, 60) >= 0 && display.InitDevice() == 0 &&
               gD3DDevice != nullptr && eGetBufferManager() != nullptr;
    }

    host::Window window;
    host::d3d9::IDirect3D9* d3d;
    PCDisplayConfig shell;
    eDisplayConfig display;
};

TEST(TemplateInstancedMeshDeviceEnd, TheDisplaysShutDownReleasesAHardwareDrawnMeshsDeclaration)
{
    TemplateEndDisplay rig;
    ASSERT_TRUE(rig.Bring());
    InvalidateStateCaches();
    TemplateInstancedMesh mesh;
    {
        // The smoke effect with its instanced technique, over a position-and-colour layout.
        effectstest::NamedEffect smoke{"rk3_smokegeo", "SmokeGeo", {"P0"}};
        smoke.AddTechnique("SmokeGeoInstanced", {"P0"});
        cEffectManager::EffectUsage usage;
        eVertexElementList& l = usage.geometry[0].lists[0];
        usage.geometry[0].listCount = 1;
        usage.count = 1;
        l.elements[0] = ePackedVertexElement{0, 0, 2, 0};
        l.elements[1] = ePackedVertexElement{0, 9, 4, 0};
        l.count = 2;
        ASSERT_TRUE(usage.CreateDeclarations(gD3DDevice));
        smoke.effect.usage = &usage;
        std::vector<uint8_t> vertices(4 * 16, 0);
        const std::vector<uint16_t> indices{0, 1, 2, 0, 2, 3};
        TemplateGeometry g;
        g.vertices = vertices.data();
        g.vertexBytes = uint32_t(vertices.size());
        g.strideWord = 16;
        g.indices = indices.data();
        g.indexCount = uint32_t(indices.size());
        g.effect = &smoke.effect;
        ASSERT_TRUE(mesh.BuildGeometry(g, 10));
        ASSERT_TRUE(TemplateInstancedMesh::RegisterGlobal(&mesh));
        mesh.SetHardwareInstancing(true);
        const int slot = mesh.BeginInstances();
        std::vector<uint8_t> element(64, 0);
        const uint32_t flags = 255u << 4;
        std::memcpy(&element[60], &flags, 4);
        TemplateInstanceSource source;
        source.elements = element.data();
        source.count = 1;
        ASSERT_EQ(mesh.AddInstances(source), 1u);
        gD3DDevice->BeginScene();
        EXPECT_EQ(mesh.Draw(slot, TemplateDrawValues{}), 1u);
        gD3DDevice->EndScene();
        ASSERT_EQ(mesh.HardwareDraws(), 1u);
        ASSERT_NE(mesh.InstancedDeclaration(), nullptr);
        smoke.effect.usage = nullptr;
    } // the effect's own declarations go here; the mesh keeps its instanced one
    const uint64_t errors = host::d3d9::NullValidationErrors();
    rig.display.Shutdown();
    EXPECT_EQ(host::d3d9::NullValidationErrors(), errors) << host::d3d9::NullLastValidationMessage();
    // The mesh draws nothing more (its device objects are gone) and keeps its global slot; its
    // region's release frees the rest.
    EXPECT_EQ(mesh.InstancedDeclaration(), nullptr);
    EXPECT_FALSE(mesh.Built());
    EXPECT_EQ(TemplateInstancedMesh::Global(0), &mesh);
    TemplateInstancedMesh::ReleaseAll();
    EXPECT_EQ(TemplateInstancedMesh::Global(0), nullptr);
}

} // namespace
