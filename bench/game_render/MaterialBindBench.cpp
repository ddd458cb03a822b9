// A material draw's binding on the null device: a default material writes its per-draw values
// (SetDrawParameters) and submits the pass (Submit), which sends the frame's global scope, the
// material's draw scope and its parameters to the pass's two shaders through the layout binder.
// The shaders name the world-view-projection, the eye point, the UV scale and a colour; every draw
// has its own world matrix, so its draw scope is sent in full each time. The peer is the same
// draw with the scopes copied into layout scopes by the binder. The counter reports the
// vertex-shader constant registers the device received per draw.
#include "game/render/device/cGlobalScope.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/draw/eDataRender.h"
#include "game/render/device/draw/eDrawMesh.h"
#include "game/render/device/draw/eDrawScopes.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/materials/cHVFXMaterials.h"
#include "game/render/device/states/cEffectPass.h"
#include "game/render/device/states/cShaderProgram.h"
#include "host/d3d9/D3D9.h"
#include "host/d3d9/NullDevice.h"
#include "shader/ShaderAssembler.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace host::d3d9;

const char* const kVertexText = R"(vs_3_0
.constant cmWorldViewProj c0 count=4 class=matrix_rows rows=4
.constant cvLocalEyePos c4
.constant cfScaleUVs c5 class=scalar columns=1
.constant cvWorldSunColour c6
.constant cmWorldMat c7 count=4 class=matrix_rows rows=4
.constant cvFogValue c11
dcl_position v0
dcl_position o0
mul r0, v0.x, c0
mad r0, v0.y, c1, r0
mad r0, v0.z, c2, r0
add o0, r0, c3
)";
const char* const kPixelText = R"(ps_3_0
.constant cvWorldSunColour c0
def c1, 0, 1, 0, 1
mov oC0, c1
)";

struct BindScene {
    IDirect3D9* d3d = CreateNullDirect3D(DefaultNullScript());
    IDirect3DDevice9* device = nullptr;
    NullDeviceControl* control = nullptr;
    IDirect3DDevice9* previous = nullptr;
    std::unique_ptr<eD3DBufferManager> manager;
    cVertexShader vertex;
    cPixelShader pixel;
    cEffectManager::EffectUsage usage;
    cEffectPass pass;
    cEffect effect;
    eDrawSolid solid;
    cGlobalScope global;
    std::unique_ptr<cHVFXMaterial> material;

    BindScene()
    {
        D3DPRESENT_PARAMETERS p;
        p.BackBufferWidth = 64;
        p.BackBufferHeight = 64;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = 1;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device);
        control = NullControl(device);
        previous = gD3DDevice;
        gD3DDevice = device;
        eClaimRenderThreadRoleForTests(true);
        InvalidateStateCaches();
        eInvalidateDrawCaches();
        eFrameMallocBuffer::Init(1 << 20, 0);
        manager = std::make_unique<eD3DBufferManager>(device);

        nrtools::AssembledShader vs, ps;
        std::string error;
        if (!nrtools::AssembleShader(kVertexText, vs, error) || !nrtools::AssembleShader(kPixelText, ps, error))
            std::abort();
        const std::vector<uint8_t> vb = vs.Blob(), pb = ps.Blob();
        vertex.program.CreateVertexShaderObject(uint32_t(vb.size()), vb.data());
        pixel.program.CreatePixelShaderObject(uint32_t(pb.size()), pb.data());
        vertex.id = 1;
        pixel.id = 1;
        D3DVERTEXELEMENT9 elements[2] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
        device->CreateVertexDeclaration(elements, &usage.declarations[0]);
        effect.usage = &usage;
        pass.vertexShader = &vertex;
        pass.pixelShader = &pixel;
        cEffectTechnique technique;
        technique.name = "T0";
        technique.passes.push_back(&pass);
        effect.techniques.push_back(technique);
        effect.SetTableEntry(0, 0, 0);

        const float quad[4][3] = {{-0.25f, -0.25f, 0.5f}, {-0.25f, 0.25f, 0.5f}, {0.25f, -0.25f, 0.5f},
                                  {0.25f, 0.25f, 0.5f}};
        int32_t voffset = -1;
        const int32_t vkey = manager->AllocateVertexBlock(12, sizeof quad, &voffset);
        manager->WriteVertices(vkey, 0, voffset, quad, sizeof quad);
        eMeshEntry e;
        e.stream.vertexHandle = vkey;
        e.stream.vertexBytes = sizeof quad;
        e.stream.strideWord = 0x8000 | 12;
        e.stream.baseVertex = uint32_t(voffset);
        e.indexCount = 6;
        e.effect = &effect;
        solid.entries.push_back(e);

        global.Build();
        global.Update(0.0f, eGlobalFrameSources{});
        eSetGlobalScope(&global);
        material.reset(CreateHVFXMaterialByName("DEFAULT", &effect));
        solid.materials = {material.get()};
    }
    ~BindScene()
    {
        material.reset();
        eSetGlobalScope(nullptr);
        vertex.program.Release();
        pixel.program.Release();
        usage.ReleaseDeclarations();
        manager.reset();
        eFrameMallocBuffer::Free();
        gD3DDevice = previous;
        InvalidateStateCaches();
        eClaimRenderThreadRoleForTests(false);
        if (device != nullptr)
            device->Release();
        d3d->Release();
    }
};

// `copied`: the draw scope is one made without a layout scope and the frame's global scope has
// none either, so the binder lays out a copy of both for every draw (how every draw went before
// the scopes' owners wrote their layout scopes).
void RunDraws(benchmark::State& state, bool copied)
{
    BindScene scene;
    eDrawView view;
    view.id = 1;
    view.eye = bVector3{1.0f, 2.0f, 3.0f};
    bIdentityMatrix(&view.view);
    bIdentityMatrix(&view.viewProjection);
    bMatrix4 world;
    bIdentityMatrix(&world);
    const eMeshEntry& entry = scene.solid.entries[0];
    const cScopeSchema* schema = scene.material->GetDrawSchema();
    cParameterScope bare;
    if (copied) {
        for (int k = 0; k < 3; ++k)
            scene.global.Scope(k)->Release();
        bare.schema = schema;
    }
    const uint64_t before = scene.control->Stats().vertexConstantRegisters;
    uint32_t draws = 0;
    for (auto _ : state) {
        world.v3.x = float(draws & 255) * 0.01f;
        cParameterScope* scope = nullptr;
        if (copied) {
            bare.slots.assign(schema->Entries().size(), nullptr);
            scope = &bare;
        }
        eMaterialContext context;
        context.entry = &entry;
        context.solid = &scene.solid;
        const bool made = scene.material->SetDrawParameters(scope, &view, &world, nullptr, &entry, nullptr, 0, 0) &&
                          scene.material->Submit(&context, nullptr, scope, 0, 0, &entry, nullptr, nullptr);
        benchmark::DoNotOptimize(made);
        if ((++draws & 255) == 0)
            eFrameMallocBuffer::Swap();
    }
    state.counters["vertex_registers_per_draw"] =
        double(scene.control->Stats().vertexConstantRegisters - before) / double(draws != 0 ? draws : 1);
}

// One material draw's binding: its values, then its submission (pass states, streams and the
// scopes through the binder), 256 draws a frame.
void BM_MaterialDrawBind(benchmark::State& state)
{
    RunDraws(state, false);
}
BENCHMARK(BM_MaterialDrawBind);

void BM_MaterialDrawBindCopied(benchmark::State& state)
{
    RunDraws(state, true);
}
BENCHMARK(BM_MaterialDrawBindCopied);

} // namespace

BENCHMARK_MAIN();
