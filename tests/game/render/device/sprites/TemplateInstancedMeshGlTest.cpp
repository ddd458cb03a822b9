// The smoke balls in pixels on the GL device: a template instanced mesh drawn with the demo
// library's "rk3_smokegeo" programs puts every instance where its record says, in its colour, by
// both draw paths (60 records a draw from the constant array, and every record from the second
// stream). The passes go through the render states' manager over the demo's render states, as in
// the program.
#include "demo/DemoShaders.h"
#include "formats/RenderStateWriter.h"
#include "formats/UsagesLibraryWriter.h"
#include "game/core/attrib/Database.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/sprites/TemplateInstancedMesh.h"
#include "game/render/device/states/cEffectManager.h"
#include "game/render/device/states/cShaderProgram.h"
#include "game/render/device/states/cStateManager.h"
#include "host/d3d9/D3D9.h"
#include "host/d3d9/NullDevice.h"
#include "host/d3d9/gl/GlDevice.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/render/device/effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace host::d3d9;

namespace {

// A clip x falls on column (x + 1) x 32 at this size. The probe positions in the test are worked
// out from it and have to move if it changes.
constexpr UINT kTglSize = 64;

// Makes a state manager the global one for a scope and leaves the global null afterwards, whatever
// stood there before. It does not own the manager, so it must be declared after the object it
// points at and so be destroyed first. A copy's destructor would clear the global too early, hence
// the deleted copies.
struct TglManagerScope {
    explicit TglManagerScope(cStateManager* manager) { eSetStateManager(manager); }
    ~TglManagerScope() { eSetStateManager(nullptr); }
    TglManagerScope(const TglManagerScope&) = delete;
    TglManagerScope& operator=(const TglManagerScope&) = delete;
};

// A particle element at clip-space (x, y, 0.5), unturned, of scale 1 (size byte 64 is 1.004 and
// the fade 1) and full brightness.
std::vector<uint8_t> TglElement(float x, float y)
{
    std::vector<uint8_t> e(64, 0);
    const float position[3] = {x, y, 0.5f};
    std::memcpy(e.data() + 32, position, 12);
    const uint16_t life = 1024;
    std::memcpy(e.data() + 52, &life, 2);
    // Bits 4 to 11 are the size byte and bits 12 to 19 the brightness byte. 255 x 0.015686275 is
    // about 4, which takes a curve value of 1 past the clamp at 1, so a lit channel reads 0xFF and
    // an unlit one stays 0.
    const uint32_t flags = 64u << 4 | 255u << 12;
    std::memcpy(e.data() + 60, &flags, 4);
    return e;
}

// The 36-byte demo mesh vertex: position, normal, colour word, texture coordinates.
struct TglVertex {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};
// The vertices are handed over as raw bytes with this size as stride, and the element list below
// adds up to the same 12 + 12 + 4 + 8 bytes. Padding would shift the fields after it.
static_assert(sizeof(TglVertex) == 36);

// What one run leaves behind: the back buffer, row after row from the top, and the mesh's draw
// counters. The pixels stay empty when no device could be made, so their size has to be checked
// before At, which does no range check. At masks off the unused top byte of X8R8G8B8.
struct TglPicture {
    std::vector<uint32_t> pixels;
    uint32_t hardwareDraws = 0, constantDraws = 0;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * kTglSize + size_t(x)] & 0xFFFFFFu; }
};

// Draws three instances (red at clip x -0.5, green at 0, blue at +0.5, all at y 0) of a square of
// half-size 0.1 through the mesh, by hardware instancing or by constants.
TglPicture TglDraw(bool hardware)
{
    TglPicture out;
    effectstest::DisplayScope display(kTglSize, kTglSize);
    IDirect3D9* d3d = CreateNullDirect3D(gl::GlScript({}));
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = p.BackBufferHeight = kTglSize;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice9* device = nullptr;
    // EXPECT is used in this function because gtest's ASSERT macros return without a value and do
    // not compile in a function that returns one. The null check that follows does the stopping.
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
    if (device == nullptr) {
        d3d->Release();
        return out;
    }
    // The global device is swapped for the length of the run and put back before this device is
    // released, so that the global does not point at a dead object.
    IDirect3DDevice9* previous = gD3DDevice;
    gD3DDevice = device;
    eClaimRenderThreadRoleForTests(true);
    InvalidateStateCaches();
    eFrameMallocBuffer::Init(1u << 18, 0);
    {
        // Everything declared in this block, the buffer manager and state manager among them, is
        // destroyed at its end, while the device is still alive and still the global one.
        attribtest::OwnDatabaseScope db;
        EXPECT_TRUE(db.Load(nrtools::WriteRenderStateVaultPack(nrtools::DemoRenderStates())));
        auto manager = std::make_unique<cStateManager>();
        const TglManagerScope installed(manager.get());
        manager->CreateDefaultStates();
        manager->ApplyAllDefaults();
        eD3DBufferManager buffers(device);

        // The demo library's smoke effect: its two techniques' programs and states.
        const nrtools::EffectSpec* spec = nullptr;
        // Static, so the demo effects are built once for both runs and the pointer taken into the
        // vector stays valid.
        static const std::vector<nrtools::EffectSpec> effects = nrtools::DemoEffects();
        for (const nrtools::EffectSpec& e : effects)
            if (e.name == "rk3_smokegeo")
                spec = &e;
        EXPECT_NE(spec, nullptr);
        if (spec == nullptr)
            return out;
        cEffect effect;
        effect.name = "rk3_smokegeo";
        // These vectors own the shaders and passes, while the passes and techniques hold plain
        // pointers to them. Each object has its own heap allocation, so a growing vector does not
        // move what has already been pointed at.
        std::vector<std::unique_ptr<cVertexShader>> vertex;
        std::vector<std::unique_ptr<cPixelShader>> pixel;
        std::vector<std::unique_ptr<cEffectPass>> passes;
        for (const nrtools::EffectTechniqueSpec& t : spec->techniques) {
            cEffectTechnique technique;
            technique.name = t.name;
            for (const nrtools::EffectPassSpec& ps : t.passes) {
                vertex.push_back(std::make_unique<cVertexShader>());
                const std::vector<uint8_t> vb = nrtools::DemoShaderProgram("rk3_smokegeo", ps.vertexEntry, false, 3);
                EXPECT_TRUE(vertex.back()->program.CreateVertexShaderObject(uint32_t(vb.size()), vb.data()));
                // The size is read after the push, so the vertex shaders are numbered from 11 and
                // the pixel shaders from 21.
                vertex.back()->id = uint32_t(10 + vertex.size());
                pixel.push_back(std::make_unique<cPixelShader>());
                const std::vector<uint8_t> pb = nrtools::DemoShaderProgram("rk3_smokegeo", ps.pixelEntry, true, 3);
                EXPECT_TRUE(pixel.back()->program.CreatePixelShaderObject(uint32_t(pb.size()), pb.data()));
                pixel.back()->id = uint32_t(20 + pixel.size());
                passes.push_back(std::make_unique<cEffectPass>());
                cEffectPass& pass = *passes.back();
                pass.SetName(ps.name.c_str());
                EXPECT_TRUE(pass.SetDepthStencilName(ps.depthStencil.c_str()));
                EXPECT_TRUE(pass.SetBlendName(ps.blend.c_str()));
                EXPECT_TRUE(pass.SetRasterizerName(ps.rasterizer.c_str()));
                pass.vertexShader = vertex.back().get();
                pass.pixelShader = pixel.back().get();
                technique.passes.push_back(&pass);
            }
            effect.techniques.push_back(technique);
        }
        // The library's layout for the effect: position, the normal as texture coordinates 1,
        // the colour word, texture coordinates.
        cEffectManager::EffectUsage usage;
        eVertexElementList& list = usage.geometry[0].lists[0];
        usage.geometry[0].listCount = 1;
        usage.count = 1;
        // The elements carry no byte offset: it follows from the order and the sizes before.
        // Position is at 0, the normal at 12, the colour at 24 and the texture coordinates at 28,
        // as in TglVertex.
        list.elements[0] = ePackedVertexElement{0, 0, 2, 0};
        list.elements[1] = ePackedVertexElement{0, kUsageTexcoord, 2, 1};
        list.elements[2] = ePackedVertexElement{0, 9, 4, 0};
        list.elements[3] = ePackedVertexElement{0, kUsageTexcoord, 1, 0};
        list.count = 4;
        EXPECT_TRUE(usage.CreateDeclarations(device));
        effect.usage = &usage;
        eRegisterEffect(&effect);

        // The template: a square of half-size 0.1 around its origin.
        const float h = 0.1f;
        // The corners are white, so the colours the probes look for have to come from the instance
        // records.
        std::vector<TglVertex> square = {{-h, -h, 0, 0, 0, 1, 0xFFFFFFFFu, 0, 0},
                                         {h, -h, 0, 0, 0, 1, 0xFFFFFFFFu, 1, 0},
                                         {h, h, 0, 0, 0, 1, 0xFFFFFFFFu, 1, 1},
                                         {-h, h, 0, 0, 0, 1, 0xFFFFFFFFu, 0, 1}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        TemplateGeometry g;
        g.vertices = reinterpret_cast<const uint8_t*>(square.data());
        g.vertexBytes = uint32_t(square.size() * sizeof(TglVertex));
        g.strideWord = uint16_t(sizeof(TglVertex));
        g.indices = indices;
        g.indexCount = 6;
        g.effect = &effect;
        {
            // The mesh has a block of its own so that it is gone before the effect, the vertex
            // data and the buffer manager it was built with.
            TemplateInstancedMesh mesh;
            EXPECT_TRUE(mesh.BuildGeometry(g, 100));
            // Chosen before the instances are added, because the mode also decides whether the
            // records go into the mesh's shared array.
            mesh.SetHardwareInstancing(hardware);
            const int slot = mesh.BeginInstances();
            const float xs[3] = {-0.5f, 0.0f, 0.5f};
            for (int i = 0; i < 3; ++i) {
                const std::vector<uint8_t> element = TglElement(xs[i], 0.0f);
                TemplateInstanceSource source;
                // The source merely points at the element, whose bytes are freed at the end of
                // this turn of the loop, so each instance is added within the turn.
                source.elements = element.data();
                source.count = 1;
                source.colourCurve = bMatrix4{};
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c)
                        source.colourCurve.At(r, c) = 0.0f;
                // With the other rows zero the colour does not change with the particle's age. Row
                // 3 holds the constant part, and its column is the channel: instance 0 gets red, 1
                // green, 2 blue.
                source.colourCurve.At(3, i) = 1.0f; // red, green, blue
                source.colourCurve.At(3, 3) = 1.0f; // opaque
                EXPECT_EQ(mesh.AddInstances(source), 1u);
            }
            TemplateDrawValues values;
            values.viewProjection = bMatrix4{};
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    values.viewProjection.At(r, c) = r == c ? 1.0f : 0.0f;
            // The identity matrix leaves the positions in clip space. The target is cleared to
            // black, which the probes off the squares expect, and the depth to 1, behind the
            // squares' 0.5.
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
            device->BeginScene();
            EXPECT_EQ(mesh.Draw(slot, values), 3u);
            device->EndScene();
            out.hardwareDraws = mesh.HardwareDraws();
            out.constantDraws = mesh.ConstantDraws();
            mesh.Release();
        }
        IDirect3DSurface9* rt = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &rt);
        IDirect3DSurface9* copy = nullptr;
        // GetRenderTargetData needs a system memory surface of the same size and format as the
        // target, and that copy can then be locked for reading.
        device->CreateOffscreenPlainSurface(kTglSize, kTglSize, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy);
        device->GetRenderTargetData(rt, copy);
        D3DLOCKED_RECT lr;
        copy->LockRect(&lr, nullptr, 0);
        out.pixels.resize(kTglSize * kTglSize);
        // Copied row by row, because the surface's pitch may be larger than the 256 bytes of a
        // row.
        for (UINT y = 0; y < kTglSize; ++y)
            std::memcpy(&out.pixels[y * kTglSize], static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch,
                        kTglSize * 4);
        copy->UnlockRect();
        copy->Release();
        rt->Release();
        EXPECT_EQ(NullControl(device)->ValidationErrors(), 0u) << NullControl(device)->LastValidationMessage();
        // A draw that the GL side skipped would otherwise show up just as black probes; this gives
        // the reason.
        EXPECT_EQ(gl::GlSkippedDraws(), 0u) << gl::GlLastSkipReason();
        // The registration, the declarations and the shader programs are given up here, before the
        // locals they refer to and the device go.
        eUnregisterEffect(&effect);
        usage.ReleaseDeclarations();
        for (auto& v : vertex)
            v->program.Release();
        for (auto& s : pixel)
            s->program.Release();
    }
    eFrameMallocBuffer::Free();
    gD3DDevice = previous;
    InvalidateStateCaches();
    eClaimRenderThreadRoleForTests(false);
    device->Release();
    d3d->Release();
    return out;
}

TEST(TemplateInstancedMeshGl, EveryInstanceStandsWhereItsRecordSaysInItsColourByBothDrawPaths)
{
    std::string why;
    if (!gl::GlAvailable(&why))
        GTEST_SKIP() << "no OpenGL context here: " << why;
    // Clip x -0.5, 0, +0.5 are pixel columns 16, 32 and 48; the squares reach 3 pixels either side.
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    // The first three probes are the squares' centres. The rest must stay black: they lie 8
    // columns from the nearest centre or 12 rows above or below, well outside the 3 pixels a
    // square reaches. Instances piled up in one place would leave two centres black.
    const Probe probes[] = {{16, 32, 0xFF0000u}, {32, 32, 0x00FF00u}, {48, 32, 0x0000FFu}, {16, 20, 0u},
                            {24, 32, 0u},        {40, 32, 0u},        {32, 44, 0u}};
    for (bool hardware : {false, true}) {
        const TglPicture picture = TglDraw(hardware);
        // Stops the test if TglDraw returned early with an empty picture, before At indexes into
        // it.
        ASSERT_EQ(picture.pixels.size(), size_t(kTglSize * kTglSize));
        // The counters prove that the path asked for was the one taken, since a hardware mesh can
        // fall back to constants. Three records fit in one batch of 60, hence a single draw either
        // way.
        EXPECT_EQ(picture.hardwareDraws, hardware ? 1u : 0u);
        EXPECT_EQ(picture.constantDraws, hardware ? 0u : 1u);
        for (const Probe& probe : probes)
            EXPECT_EQ(picture.At(probe.x, probe.y), probe.colour)
                << (hardware ? "hardware" : "constants") << " at (" << probe.x << ", " << probe.y << ")";
    }
}

} // namespace
