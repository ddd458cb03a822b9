// A mesh draw's material parameters reach the shaders it draws with: the registers the shaders'
// constant tables name hold the values the material bound (read back from the null device), and
// on the GL device the picture shows the draw where those values put it.
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/draw/eDataRender.h"
#include "game/render/device/draw/eDrawMesh.h"
#include "game/render/device/draw/eDrawScopes.h"
#include "game/render/device/assets/cParamScope.h"
#include "game/render/device/assets/cScopeSchemaDesc.h"
#include "game/render/device/cGlobalScope.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/effects/cSimpleDraw.h"
#include "game/render/device/materials/cHVFXMaterials.h"
#include "game/render/device/materials/eMaterialServices.h"
#include "game/render/device/states/cEffectPass.h"
#include "game/render/device/states/cShaderProgram.h"
#include "host/d3d9/D3D9.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/render/device/materials/MaterialParameterPack.h"
#include "host/d3d9/NullDevice.h"
#include "host/d3d9/gl/GlDevice.h"
#include "shader/ShaderAssembler.h"
#include "game/render/device/states/cStateManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace host::d3d9;

namespace {

// Position through cmWorldViewProj (row vectors: p M, the matrix's rows in c0..c3); the eye point
// in object space and the UV scale beside it; the colour of the pixel shader from cvSHColour.
const char* const kVertexText = R"(vs_3_0
.constant cmWorldViewProj c0 count=4 class=matrix_rows rows=4
.constant cvLocalEyePos c4
.constant cfScaleUVs c5 class=scalar columns=1
.constant cvColour c6
dcl_position v0
dcl_position o0
mul r0, v0.x, c0
mad r0, v0.y, c1, r0
mad r0, v0.z, c2, r0
add o0, r0, c3
)";
const char* const kPixelText = R"(ps_3_0
.constant cvSHColour c0
.constant cvColour c2
def c1, 0, 1, 0, 1
mov oC0, c1
)";

constexpr UINT kSize = 64;

// A device (null, or GL offscreen), installed as the renderer's, with a buffer manager, the
// frame ring, a quad of side 0.5 around the origin (z = 0.5) as one mesh entry, and an effect of
// one pass with the two shaders above.
class MaterialDrawScene {
public:
    explicit MaterialDrawScene(bool gl)
    {
        d3d = CreateNullDirect3D(gl ? gl::GlScript({}) : DefaultNullScript());
        D3DPRESENT_PARAMETERS p;
        p.BackBufferWidth = kSize;
        p.BackBufferHeight = kSize;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = 1;
        p.EnableAutoDepthStencil = 1;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
                  D3D_OK);
        control = NullControl(device);
        previous = gD3DDevice;
        gD3DDevice = device;
        eClaimRenderThreadRoleForTests(true);
        InvalidateStateCaches();
        eInvalidateDrawCaches();
        eFrameMallocBuffer::Init(1 << 16, 0);
        manager = std::make_unique<eD3DBufferManager>(device);

        nrtools::AssembledShader vs, ps;
        std::string error;
        EXPECT_TRUE(nrtools::AssembleShader(kVertexText, vs, error)) << error;
        EXPECT_TRUE(nrtools::AssembleShader(kPixelText, ps, error)) << error;
        const std::vector<uint8_t> vb = vs.Blob(), pb = ps.Blob();
        EXPECT_TRUE(vertex.program.CreateVertexShaderObject(uint32_t(vb.size()), vb.data()));
        EXPECT_TRUE(pixel.program.CreatePixelShaderObject(uint32_t(pb.size()), pb.data()));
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
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        int32_t ioffset = -1;
        solid.indexHandle = manager->AllocateIndexBlock(sizeof indices, &ioffset);
        manager->WriteIndices(solid.indexHandle, ioffset, indices, sizeof indices);
        solid.firstIndex = uint32_t(ioffset);
        solid.indexCount = 6;
        eMeshEntry e;
        e.stream.vertexHandle = vkey;
        e.stream.vertexBytes = sizeof quad;
        e.stream.strideWord = 0x8000 | 12;
        e.stream.baseVertex = uint32_t(voffset);
        e.indexCount = 6;
        e.effect = &effect;
        solid.entries.push_back(e);
        device->SetRenderState(D3DRS_CULLMODE, 1); // none
    }
    ~MaterialDrawScene()
    {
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

    // Draws the entry with `material` through the mesh draw path at `world`.
    void Draw(cHVFXMaterial* material, const bMatrix4& world, const eDrawView& view)
    {
        solid.materials = {material};
        eDataRender record;
        record.entry = &solid.entries[0];
        record.solid = &solid;
        record.world = &world;
        record.indexBlockHandle = solid.indexHandle;
        record.firstIndex = solid.firstIndex;
        device->BeginScene();
        record.Render(&view, nullptr);
        device->EndScene();
    }

    std::vector<uint32_t> Pixels()
    {
        IDirect3DSurface9* rt = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &rt);
        IDirect3DSurface9* copy = nullptr;
        device->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy);
        device->GetRenderTargetData(rt, copy);
        D3DLOCKED_RECT lr;
        copy->LockRect(&lr, nullptr, 0);
        std::vector<uint32_t> out(kSize * kSize);
        for (UINT y = 0; y < kSize; ++y)
            std::memcpy(&out[y * kSize], static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, kSize * 4);
        copy->UnlockRect();
        copy->Release();
        rt->Release();
        return out;
    }

    IDirect3D9* d3d = nullptr;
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
};

bMatrix4 Translation(float x, float y, float z)
{
    bMatrix4 m;
    bIdentityMatrix(&m);
    m.v3 = bVector4{x, y, z, 1.0f};
    return m;
}

// A view whose view-projection halves x and y (identity view matrix), its eye at (1, 2, 3).
eDrawView HalvingView()
{
    eDrawView view;
    view.id = 1;
    view.eye = bVector3{1.0f, 2.0f, 3.0f};
    bIdentityMatrix(&view.view);
    bIdentityMatrix(&view.viewProjection);
    view.viewProjection.v0.x = 0.5f;
    view.viewProjection.v1.y = 0.5f;
    return view;
}

void ExpectRegisters(const NullDeviceControl* control, uint32_t first, const float* values, uint32_t count,
                     const char* what)
{
    for (uint32_t r = 0; r < count; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(control->VertexConstants(first + r)[c], values[r * 4 + c])
                << what << " register c" << first + r << " component " << c;
}

TEST(MaterialDrawConstants, EveryClassSendsItsValuesToTheRegistersTheShaderNames)
{
    struct Case {
        const char* className;
        bool localEye;  // the class binds cvLocalEyePos
        bool scaleUVs;  // the class binds cfScaleUVs
    } cases[] = {
        {"STANDARD", false, false},
        {"DEFAULT", true, false},
        {"CAR", true, true},
        {"TRAFFIC_CAR", true, true},
        {"WORLDBONE", true, false},
    };
    for (const Case& c : cases) {
        MaterialDrawScene scene(false);
        std::unique_ptr<cHVFXMaterial> material(CreateHVFXMaterialByName(c.className, &scene.effect));
        const bMatrix4 world = Translation(4.0f, -2.0f, 0.0f);
        const eDrawView view = HalvingView();
        // Registers that the draw must overwrite start as a marker.
        const float marker[4] = {-7.0f, -7.0f, -7.0f, -7.0f};
        for (UINT r = 0; r < 8; ++r)
            scene.device->SetVertexShaderConstantF(r, marker, 1);
        scene.Draw(material.get(), world, view);
        EXPECT_EQ(scene.control->Stats().indexedDraws, 1u) << c.className;
        // world x view-projection: the halving with the translation (2, -1, 0).
        const float wvp[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 2.0f, -1.0f, 0, 1};
        ExpectRegisters(scene.control, 0, wvp, 4, c.className);
        const float eye[4] = {1.0f - 4.0f, 2.0f + 2.0f, 3.0f, 1.0f};
        if (c.localEye)
            ExpectRegisters(scene.control, 4, eye, 1, c.className);
        else
            ExpectRegisters(scene.control, 4, marker, 1, c.className);
        const float scale[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        ExpectRegisters(scene.control, 5, c.scaleUVs ? scale : marker, 1, c.className);
        EXPECT_FLOAT_EQ(scene.control->VertexConstants(6)[0], -7.0f) << c.className << ": no parameter block, no cvColour";
        EXPECT_FLOAT_EQ(scene.control->VertexConstants(7)[0], -7.0f) << c.className << ": nothing past the table";
        EXPECT_EQ(scene.control->ValidationErrors(), 0u) << scene.control->LastValidationMessage();
    }
}

TEST(MaterialDrawConstants, TheDrawsOwnValueWinsOverASharedScopeOfTheSameName)
{
    MaterialDrawScene scene(false);
    cScopeSchema shared("shared");
    shared.Add("cvLocalEyePos", kScopeVector, 1);
    cParameterScope sharedScope;
    sharedScope.schema = &shared;
    alignas(16) static const float kShared[4] = {9, 9, 9, 9};
    sharedScope.slots = {kShared};
    cScopeSchema own("own");
    own.Add("cvLocalEyePos", kScopeVector, 1);
    cParameterScope ownScope;
    ownScope.schema = &own;
    alignas(16) static const float kOwn[4] = {1, 2, 3, 4};
    ownScope.slots = {kOwn};
    eMaterialContext context;
    context.scopes[0] = &ownScope;
    context.scopes[1] = &sharedScope;
    eBindDrawScopes(&context, &scene.pass);
    ExpectRegisters(scene.control, 4, kOwn, 1, "slot 0 over slot 1");
    context.scopes[0] = nullptr;
    eBindDrawScopes(&context, &scene.pass);
    ExpectRegisters(scene.control, 4, kShared, 1, "slot 1 alone");
}

// A material's parameter block (the values of the parameter collection its attribute collection
// names, here cvColour = red) reaches the registers both shaders name for it in the draw, and a
// value the draw's own scopes bind under the same name (the material's persistent scope) wins.
TEST(MaterialDrawConstants, TheMaterialsParameterBlockReachesBothShadersUnderTheDrawsOwnValues)
{
    attribtest::OwnDatabaseScope db;
    ASSERT_TRUE(db.Load(MaterialParameterPack()));
    for (const char* className : {"DEFAULT", "CAR"}) {
        MaterialDrawScene scene(false);
        std::unique_ptr<cHVFXMaterial> material(CreateHVFXMaterialByName(className, &scene.effect));
        material->Init(Attrib::StringToKey("paint_a"));
        material->SetEffect(&scene.effect);
        ASSERT_NE(material->ParameterBlock(), nullptr) << className;
        const float marker[4] = {-7.0f, -7.0f, -7.0f, -7.0f};
        scene.device->SetVertexShaderConstantF(6, marker, 1);
        scene.device->SetPixelShaderConstantF(2, marker, 1);
        const bMatrix4 world = Translation(0.0f, 0.0f, 0.0f);
        scene.Draw(material.get(), world, HalvingView());
        EXPECT_EQ(scene.control->Stats().indexedDraws, 1u) << className;
        const float red[4] = {1, 0, 0, 1};
        ExpectRegisters(scene.control, 6, red, 1, className);
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(scene.control->PixelConstants(2)[c], red[c]) << className << " pixel c2 component " << c;

        cScopeSchema own("own");
        own.Add("cvColour", kScopeVector, 1);
        cParameterScope ownScope;
        ownScope.schema = &own;
        alignas(16) static const float kGreen[4] = {0, 1, 0, 1};
        ownScope.slots = {kGreen};
        material->SetPersistentScope(&ownScope);
        scene.Draw(material.get(), world, HalvingView());
        ExpectRegisters(scene.control, 6, kGreen, 1, className);
        material->SetPersistentScope(nullptr);
        EXPECT_EQ(scene.control->ValidationErrors(), 0u) << scene.control->LastValidationMessage();
    }
}

// A simple draw (the front end's quads, sprites, letterbox bars) hands its world-view-projection to
// the vertex shader: the registers its cmWorldViewProj names hold the draw's world matrix times the
// simple draw's camera, and the draw is made.
TEST(MaterialDrawConstants, ASimpleDrawHandsItsWorldViewProjectionToTheVertexShader)
{
    MaterialDrawScene scene(false);
    cEffectPass pass;
    std::strncpy(pass.name, "FEDefault", cEffectPass::kNameSize - 1);
    pass.vertexShader = &scene.vertex;
    pass.pixelShader = &scene.pixel;
    cEffect effect;
    effect.name = "SimpleDraw_P_C";
    effect.usage = &scene.usage;
    cEffectTechnique technique;
    technique.name = "T0";
    technique.passes.push_back(&pass);
    effect.techniques.push_back(technique);
    effect.SetTableEntry(0, 0, 0);
    eRegisterEffect(&effect);
    eGetSimpleDraw().Reset();
    const bMatrix4 camera = HalvingView().viewProjection;
    cSimpleDraw::SetCameraMatrix(camera);

    const float marker[4] = {-7.0f, -7.0f, -7.0f, -7.0f};
    for (UINT r = 0; r < 4; ++r)
        scene.device->SetVertexShaderConstantF(r, marker, 1);
    alignas(16) static const float kTriangle[3][8] = {
        {0, 0, 0.5f, 1, 1, 1, 1, 1}, {0, 0.5f, 0.5f, 1, 1, 1, 1, 1}, {0.5f, 0, 0.5f, 1, 1, 1, 1, 1}};
    cSimpleDraw::DrawParameters draw;
    draw.primitiveType = kPrimTriangleList;
    draw.vertexCount = 3;
    draw.vertices = kTriangle;
    draw.vertexStride = sizeof kTriangle[0];
    draw.world = Translation(4.0f, -2.0f, 0.0f);
    const uint64_t before = scene.control->Stats().draws;
    scene.device->BeginScene();
    draw.Draw(nullptr);
    scene.device->EndScene();
    EXPECT_EQ(scene.control->Stats().draws, before + 1);
    // world x camera: the halving with the translation (2, -1, 0).
    const float wvp[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 2.0f, -1.0f, 0, 1};
    ExpectRegisters(scene.control, 0, wvp, 4, "the simple draw");
    EXPECT_EQ(scene.control->ValidationErrors(), 0u) << scene.control->LastValidationMessage();

    eUnregisterEffect(&effect);
    eGetSimpleDraw().Reset();
    bMatrix4 identity;
    bIdentityMatrix(&identity);
    cSimpleDraw::SetCameraMatrix(identity);
}

// A simple draw's scope goes through the layout binder with the frame's: its texture reaches the
// stage its pixel shader reads it at, a stage that shader does not read is emptied, and a material
// drawn after it with the same shaders gets its own values back where the simple draw wrote others.
TEST(MaterialDrawConstants, ASimpleDrawsTextureAndValuesGoThroughTheBinderBesideAMaterialsDraws)
{
    attribtest::OwnDatabaseScope db;
    ASSERT_TRUE(db.Load(MaterialParameterPack()));
    MaterialDrawScene scene(false);
    cEffectPass pass;
    std::strncpy(pass.name, "FEDefault", cEffectPass::kNameSize - 1);
    pass.vertexShader = &scene.vertex;
    pass.pixelShader = &scene.pixel;
    cEffect effect;
    effect.name = "SimpleDraw_P_C_UV";
    effect.usage = &scene.usage;
    cEffectTechnique technique;
    technique.name = "T0";
    technique.passes.push_back(&pass);
    effect.techniques.push_back(technique);
    effect.SetTableEntry(0, 0, 0);
    eRegisterEffect(&effect);
    eGetSimpleDraw().Reset();
    ASSERT_TRUE(scene.pixel.AddSampler("SIMPLE_DIFFUSE_SAMPLER", 2));
    IDirect3DTexture9* textures[2] = {};
    for (IDirect3DTexture9*& t : textures)
        ASSERT_EQ(scene.device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    eTextureNode node;
    node.texture = textures[0];
    eTextureInfo info;
    info.SetNode(&node);
    SetTextureCached(scene.device, 6, textures[1]);

    std::unique_ptr<cHVFXMaterial> material(CreateHVFXMaterialByName("DEFAULT", &scene.effect));
    material->Init(Attrib::StringToKey("paint_a"));
    material->SetEffect(&scene.effect);
    const bMatrix4 world = Translation(0.0f, 0.0f, 0.0f);
    scene.Draw(material.get(), world, HalvingView());
    const float red[4] = {1, 0, 0, 1};
    ExpectRegisters(scene.control, 6, red, 1, "the material first");

    alignas(16) static const float kTriangle[3][10] = {{0, 0, 0.5f, 1, 1, 1, 1, 1, 0, 0},
                                                       {0, 0.5f, 0.5f, 1, 1, 1, 1, 1, 0, 1},
                                                       {0.5f, 0, 0.5f, 1, 1, 1, 1, 1, 1, 0}};
    cSimpleDraw::DrawParameters draw;
    draw.primitiveType = kPrimTriangleList;
    draw.vertexCount = 3;
    draw.vertices = kTriangle;
    draw.vertexStride = sizeof kTriangle[0];
    draw.SetTexture1(&info);
    const uint64_t before = scene.control->Stats().draws;
    scene.device->BeginScene();
    draw.Draw(nullptr);
    scene.device->EndScene();
    EXPECT_EQ(scene.control->Stats().draws, before + 1);
    EXPECT_EQ(scene.control->BoundTexture(2), textures[0]) << "the simple draw's texture";
    EXPECT_EQ(scene.control->BoundTexture(6), nullptr) << "a stage the shader does not read";
    // The simple draw's world-view-projection (identity camera) went over the material's.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ExpectRegisters(scene.control, 0, identity, 4, "the simple draw");
    scene.Draw(material.get(), Translation(4.0f, -2.0f, 0.0f), HalvingView());
    const float wvp[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 2.0f, -1.0f, 0, 1};
    ExpectRegisters(scene.control, 0, wvp, 4, "the material again");
    ExpectRegisters(scene.control, 6, red, 1, "the material again");
    EXPECT_EQ(scene.control->ValidationErrors(), 0u) << scene.control->LastValidationMessage();

    eUnregisterEffect(&effect);
    eGetSimpleDraw().Reset();
    for (int st : {2, 6})
        SetTextureCached(scene.device, uint32_t(st), nullptr);
    node.texture = nullptr;
    for (IDirect3DTexture9* t : textures)
        t->Release();
}

TEST(MaterialDrawConstants, ASamplerTheMaterialBindsByNameReachesThePixelShadersStage)
{
    MaterialDrawScene scene(false);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(scene.device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    eTextureNode node;
    node.texture = texture;
    eTextureInfo info;
    info.SetNode(&node);
    // The scratch sampler a car material binds, read by the pixel shader at stage 3; a second
    // sampler of the shader that no scope binds.
    cScopeSchema schema("material");
    schema.Add("MISCMAP1_SAMPLER", kScopeSampler, 1);
    cParameterScope scope;
    scope.schema = &schema;
    scope.slots = {&info};
    ASSERT_TRUE(scene.pixel.AddSampler("MISCMAP1_SAMPLER", 3));
    ASSERT_TRUE(scene.pixel.AddSampler("NORMALMAP_SAMPLER", 4));
    scene.device->SetTexture(4, texture);
    eMaterialContext context;
    context.scopes[1] = &scope;
    BindPixelStage(&scene.pass, &context);
    EXPECT_EQ(scene.control->BoundTexture(3), texture);
    EXPECT_EQ(scene.control->BoundTexture(4), nullptr) << "a sampler no scope binds is emptied";
    node.texture = nullptr;
    scene.device->SetTexture(3, nullptr);
    texture->Release();
}

// A material draw's scopes reach the shaders through the layout binder: the textures its scopes
// bind go to the stages the pixel shader reads them at, a sampler no scope binds takes the mesh
// entry's own texture of that name, and a stage the draw's shader does not read is emptied.
TEST(MaterialDrawConstants, AMaterialDrawsTexturesComeWithItsScopesAndTheEntrysOwn)
{
    MaterialDrawScene scene(false);
    IDirect3DTexture9* textures[3] = {};
    for (IDirect3DTexture9*& t : textures)
        ASSERT_EQ(scene.device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    eTextureNode nodes[2];
    eTextureInfo infos[2];
    for (int i = 0; i < 2; ++i) {
        nodes[i].texture = textures[i];
        infos[i].SetNode(&nodes[i]);
    }
    // The normal map, bound by the material's persistent scope, is read at stage 3; the diffuse
    // sampler, which no scope binds, at stage 0 from the entry's texture table.
    ASSERT_TRUE(scene.pixel.AddSampler("NORMALMAP_SAMPLER", 3));
    ASSERT_TRUE(scene.pixel.AddSampler("DIFFUSE_SAMPLER", 0));
    eMeshEntry& entry = scene.solid.entries[0];
    entry.textureSlotCount = 1;
    entry.textureSlots[0] = 0;
    entry.samplerKeys[0] = eScopeParamHash("DIFFUSE_SAMPLER");
    scene.solid.textures = {&infos[0]};
    cScopeSchema schema("persistent");
    schema.Add("NORMALMAP_SAMPLER", kScopeSampler, 1);
    cParameterScope persistent;
    persistent.schema = &schema;
    persistent.slots = {&infos[1]};
    // What an earlier draw left at stage 5, which this draw's shader does not read.
    SetTextureCached(scene.device, 5, textures[2]);

    for (const char* className : {"DEFAULT", "CAR"}) {
        std::unique_ptr<cHVFXMaterial> material(CreateHVFXMaterialByName(className, &scene.effect));
        material->SetPersistentScope(&persistent);
        scene.Draw(material.get(), Translation(0.0f, 0.0f, 0.0f), HalvingView());
        EXPECT_EQ(scene.control->BoundTexture(3), textures[1]) << className << ": the persistent scope's sampler";
        EXPECT_EQ(scene.control->BoundTexture(0), textures[0]) << className << ": the entry's own texture";
        EXPECT_EQ(scene.control->BoundTexture(5), nullptr) << className << ": a stage the shader does not read";
        material->SetPersistentScope(nullptr);
        SetTextureCached(scene.device, 5, textures[2]);
    }
    EXPECT_EQ(scene.control->ValidationErrors(), 0u) << scene.control->LastValidationMessage();
    for (int s : {0, 3, 5})
        SetTextureCached(scene.device, uint32_t(s), nullptr);
    for (eTextureNode& n : nodes)
        n.texture = nullptr;
    for (IDirect3DTexture9* t : textures)
        t->Release();
}

// The binding cache: a material's parameter block bound once is not sent again while the same
// shaders draw it and nothing else has written the registers (a marker written behind the
// binder's back stays), and is sent again once something did (a draw bound by name), or once a
// scope of the draw sharing one of its names has written over it.
TEST(MaterialDrawConstants, TheParameterBlockIsSentAgainOnlyWhenSomethingElseWroteItsRegisters)
{
    attribtest::OwnDatabaseScope db;
    ASSERT_TRUE(db.Load(MaterialParameterPack()));
    MaterialDrawScene scene(false);
    std::unique_ptr<cHVFXMaterial> material(CreateHVFXMaterialByName("DEFAULT", &scene.effect));
    material->Init(Attrib::StringToKey("paint_a"));
    material->SetEffect(&scene.effect);
    ASSERT_NE(material->ParameterBlock(), nullptr);
    const bMatrix4 world = Translation(0.0f, 0.0f, 0.0f);
    const float red[4] = {1, 0, 0, 1};
    const float marker[4] = {-7.0f, -7.0f, -7.0f, -7.0f};
    scene.Draw(material.get(), world, HalvingView());
    ExpectRegisters(scene.control, 6, red, 1, "first draw");

    scene.device->SetVertexShaderConstantF(6, marker, 1);
    scene.Draw(material.get(), world, HalvingView());
    ExpectRegisters(scene.control, 6, marker, 1, "the block is already bound");
    const float wvp[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ExpectRegisters(scene.control, 0, wvp, 4, "the draw's own values are sent every draw");

    // A draw bound by name writes constants the binder does not see.
    cScopeSchema other("other");
    other.Add("cvLocalEyePos", kScopeVector, 1);
    cParameterScope otherScope;
    otherScope.schema = &other;
    alignas(16) static const float kEye[4] = {5, 5, 5, 5};
    otherScope.slots = {kEye};
    const cParameterScope* byName = &otherScope;
    eBindParameterScopes(&byName, 1, &scene.vertex, &scene.pixel);
    scene.device->SetVertexShaderConstantF(6, marker, 1);
    scene.Draw(material.get(), world, HalvingView());
    ExpectRegisters(scene.control, 6, red, 1, "after a draw bound by name");

    // The persistent scope's green wins over the block's red; without it, red is back.
    cScopeSchema own("own");
    own.Add("cvColour", kScopeVector, 1);
    cParameterScope ownScope;
    ownScope.schema = &own;
    alignas(16) static const float kGreen[4] = {0, 1, 0, 1};
    ownScope.slots = {kGreen};
    material->SetPersistentScope(&ownScope);
    scene.Draw(material.get(), world, HalvingView());
    ExpectRegisters(scene.control, 6, kGreen, 1, "the persistent scope over the block");
    material->SetPersistentScope(nullptr);
    scene.Draw(material.get(), world, HalvingView());
    ExpectRegisters(scene.control, 6, red, 1, "the block once the persistent scope is gone");
    EXPECT_EQ(scene.control->ValidationErrors(), 0u) << scene.control->LastValidationMessage();
}

// A shader slot that another shader takes after the first is released is mapped for the new
// shader's constant table: the block's value goes to the register the new shader names.
TEST(MaterialDrawConstants, AShaderSlotTakenByAnotherShaderIsMappedForIt)
{
    attribtest::OwnDatabaseScope db;
    ASSERT_TRUE(db.Load(MaterialParameterPack()));
    MaterialDrawScene scene(false);
    std::unique_ptr<cHVFXMaterial> material(CreateHVFXMaterialByName("CAR", &scene.effect));
    material->Init(Attrib::StringToKey("paint_a"));
    material->SetEffect(&scene.effect);
    const bMatrix4 world = Translation(0.0f, 0.0f, 0.0f);
    scene.Draw(material.get(), world, HalvingView());
    const float red[4] = {1, 0, 0, 1};
    ExpectRegisters(scene.control, 6, red, 1, "the first shader");

    const char* const kMoved = R"(vs_3_0
.constant cmWorldViewProj c0 count=4
.constant cvColour c9
dcl_position v0
dcl_position o0
mul r0, v0.x, c0
mad r0, v0.y, c1, r0
mad r0, v0.z, c2, r0
add o0, r0, c3
)";
    nrtools::AssembledShader vs;
    std::string error;
    ASSERT_TRUE(nrtools::AssembleShader(kMoved, vs, error)) << error;
    const std::vector<uint8_t> blob = vs.Blob();
    scene.vertex.program.Release();
    ASSERT_TRUE(scene.vertex.program.CreateVertexShaderObject(uint32_t(blob.size()), blob.data()));
    const float marker[4] = {-7.0f, -7.0f, -7.0f, -7.0f};
    scene.device->SetVertexShaderConstantF(9, marker, 1);
    scene.Draw(material.get(), world, HalvingView());
    ExpectRegisters(scene.control, 9, red, 1, "the shader now in the slot");
}

// A material writes its draw values into the layout scope the binder sends: the scope bound for
// the draw is the one the material's draw scope holds, holding the very pointers the material
// bound, and the registers get those values; no scope of the draw is copied for it.
TEST(MaterialDrawConstants, AMaterialsDrawBindsTheLayoutScopeTheMaterialWrote)
{
    for (const char* className : {"STANDARD", "DEFAULT", "CAR", "WORLDBONE"}) {
        MaterialDrawScene scene(false);
        std::unique_ptr<cHVFXMaterial> material(CreateHVFXMaterialByName(className, &scene.effect));
        cParameterScope* scope = eScopeFactory::CreateTransientScope(material->GetDrawSchema());
        ASSERT_NE(scope, nullptr) << className;
        ASSERT_NE(scope->laid, nullptr) << className << ": the draw scope has its layout scope";
        const bMatrix4 world = Translation(4.0f, -2.0f, 0.0f);
        const eDrawView view = HalvingView();
        eMeshEntry& entry = scene.solid.entries[0];
        ASSERT_TRUE(material->SetDrawParameters(scope, &view, &world, nullptr, &entry, nullptr, 0, 0)) << className;
        for (size_t i = 0; i < scope->slots.size(); ++i) {
            const int32_t at = scope->layout->paramIndex[i];
            if (at >= 0) {
                EXPECT_EQ(scope->laid->params[at], scope->slots[i]) << className << " parameter " << i;
            }
        }
        const uint64_t copied = eGetScopeBindStats().copiedScopes;
        eMaterialContext context;
        context.entry = &entry;
        context.solid = &scene.solid;
        ASSERT_TRUE(material->Submit(&context, nullptr, scope, 0, 0, &entry, nullptr, nullptr)) << className;
        const cBindingCache* cache = eDrawBindingCache();
        bool bound = false;
        for (int i = 0; i < 4; ++i)
            bound = bound || cache->vertexScopes[i] == scope->laid->identity;
        EXPECT_TRUE(bound) << className << ": the material's layout scope went to the vertex shader";
        EXPECT_EQ(eGetScopeBindStats().copiedScopes, copied) << className << ": nothing copied for the draw";
        const float wvp[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 2.0f, -1.0f, 0, 1};
        ExpectRegisters(scene.control, 0, wvp, 4, className);
    }
}

// The frame's global scope goes in as its slot's own layout scope: bound once per shader while the
// slot keeps its values (a register written behind the binder stays), and sent again with the new
// values once Update has written the slot, even when the same slot comes round again.
TEST(MaterialDrawConstants, TheFramesGlobalValuesAreSentAgainOnceTheirSlotIsUpdated)
{
    MaterialDrawScene scene(false);
    const char* const kSunText = R"(vs_3_0
.constant cmWorldViewProj c0 count=4
.constant cvWorldSunColour c8
dcl_position v0
dcl_position o0
mul r0, v0.x, c0
mad r0, v0.y, c1, r0
mad r0, v0.z, c2, r0
add o0, r0, c3
)";
    nrtools::AssembledShader vs;
    std::string error;
    ASSERT_TRUE(nrtools::AssembleShader(kSunText, vs, error)) << error;
    const std::vector<uint8_t> blob = vs.Blob();
    scene.vertex.program.Release();
    ASSERT_TRUE(scene.vertex.program.CreateVertexShaderObject(uint32_t(blob.size()), blob.data()));
    cGlobalScope global;
    global.Build();
    eGlobalFrameSources sources;
    sources.sunColour = bVector4{0.25f, 0.5f, 0.75f, 1.0f};
    global.Update(0.0f, sources);
    eSetGlobalScope(&global);
    ASSERT_NE(global.Scope(global.FrameSlot())->laid, nullptr);
    std::unique_ptr<cHVFXMaterial> material(CreateHVFXMaterialByName("DEFAULT", &scene.effect));
    const bMatrix4 world = Translation(0.0f, 0.0f, 0.0f);
    const float marker[4] = {-7.0f, -7.0f, -7.0f, -7.0f};

    scene.Draw(material.get(), world, HalvingView());
    const float first[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    ExpectRegisters(scene.control, 8, first, 1, "the first draw");
    scene.device->SetVertexShaderConstantF(8, marker, 1);
    scene.Draw(material.get(), world, HalvingView());
    ExpectRegisters(scene.control, 8, marker, 1, "the slot's values are already bound");

    struct Step {
        int updates;
        bVector4 sun;
    } steps[] = {{1, {1, 0, 0, 1}}, {2, {0, 1, 0, 1}}, {3, {0, 0, 1, 1}}};
    for (const Step& step : steps) {
        sources.sunColour = step.sun;
        for (int i = 0; i < step.updates; ++i)
            global.Update(0.0f, sources);
        scene.device->SetVertexShaderConstantF(8, marker, 1);
        scene.Draw(material.get(), world, HalvingView());
        const float want[4] = {step.sun.x, step.sun.y, step.sun.z, step.sun.w};
        ExpectRegisters(scene.control, 8, want, 1, (std::to_string(step.updates) + " update(s) on").c_str());
    }
    eSetGlobalScope(nullptr);
    EXPECT_EQ(scene.control->ValidationErrors(), 0u) << scene.control->LastValidationMessage();
}

// A persistent scope's slots may point at values its owner rewrites in place: its layout scope is
// sent in full at every draw, so the draw after a rewrite has the new value.
TEST(MaterialDrawConstants, APersistentScopesValuesRewrittenInPlaceReachTheNextDraw)
{
    MaterialDrawScene scene(false);
    cScopeSchema own("own");
    own.Add("cvColour", kScopeVector, 1);
    cParameterScope* persistent = eScopeFactory::CreatePersistentScope(&own);
    ASSERT_NE(persistent, nullptr);
    ASSERT_NE(persistent->laid, nullptr);
    alignas(16) float colour[4] = {0, 1, 0, 1};
    eScopeFactory::BindSlot(persistent, own.Find("cvColour", kScopeVector), colour);
    std::unique_ptr<cHVFXMaterial> material(CreateHVFXMaterialByName("DEFAULT", &scene.effect));
    material->SetPersistentScope(persistent);
    const bMatrix4 world = Translation(0.0f, 0.0f, 0.0f);
    scene.Draw(material.get(), world, HalvingView());
    ExpectRegisters(scene.control, 6, colour, 1, "the first draw");
    colour[0] = 0.5f;
    colour[1] = 0.25f;
    scene.Draw(material.get(), world, HalvingView());
    ExpectRegisters(scene.control, 6, colour, 1, "after the value was rewritten");
    material->SetPersistentScope(nullptr);
    eScopeFactory::DestroyPersistentScope(persistent);
}

TEST(MaterialDrawConstants, OnTheGlDeviceTheDrawLandsWhereTheWorldMatrixPutsIt)
{
    std::string why;
    if (!gl::GlAvailable(&why))
        GTEST_SKIP() << "no OpenGL context here: " << why;
    MaterialDrawScene scene(true);
    std::unique_ptr<cHVFXMaterial> material(CreateHVFXMaterialByName("DEFAULT", &scene.effect));
    scene.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    eDrawView view;
    bIdentityMatrix(&view.view);
    bIdentityMatrix(&view.viewProjection);
    // Without a state manager the pass applies only its pixel stage: the vertex program is set here.
    scene.device->SetVertexShader(scene.vertex.program.VertexShader());
    // The quad (clip x and y in -0.25..0.25) moved right by 0.5: x 0.25..0.75, pixels 40..55.
    scene.Draw(material.get(), Translation(0.5f, 0.0f, 0.0f), view);
    const std::vector<uint32_t> pixels = scene.Pixels();
    auto at = [&](int x, int y) { return pixels[size_t(y) * kSize + size_t(x)] & 0xFFFFFFu; };
    EXPECT_EQ(at(48, 32), 0x00FF00u) << "inside the moved quad";
    EXPECT_EQ(at(41, 25), 0x00FF00u);
    EXPECT_EQ(at(32, 32), 0u) << "where the quad stood before the move";
    EXPECT_EQ(at(58, 32), 0u);
    EXPECT_EQ(at(48, 20), 0u);
    EXPECT_EQ(scene.control->ValidationErrors(), 0u) << scene.control->LastValidationMessage();
    EXPECT_EQ(gl::GlSkippedDraws(), 0u) << gl::GlLastSkipReason();
}

} // namespace
