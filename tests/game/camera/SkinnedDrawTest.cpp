// A skinned mesh drawn with its skeleton's skinning matrices: a limb of two bones (its lower quad
// on the first, its upper quad on the second), posed with the second bone bent a quarter turn.
// The world-bone material hands the palette entries the segment's bone list names to the vertex
// program's camBlendMatrices (read back from the null device), and on the GL device the demo's
// skinned program draws the bent quad where the pose puts it, not where the bind pose stands.
#include "game/camera/anim/AnimMath.h"
#include "game/camera/anim/Rig.h"
#include "game/camera/anim/SkeletonPart.h"
#include "game/render/device/assets/cScopeSchemaDesc.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/draw/eDataRender.h"
#include "game/render/device/draw/eDrawMesh.h"
#include "game/render/device/draw/eDrawScopes.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/materials/cHVFXMaterials.h"
#include "game/render/device/states/cEffectPass.h"
#include "game/render/device/states/cShaderProgram.h"
#include "host/d3d9/D3D9.h"
#include "host/d3d9/NullDevice.h"
#include "host/d3d9/gl/GlDevice.h"

#include "demo/DemoShaders.h"
#include "formats/AnimChunkWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace host::d3d9;

namespace {

constexpr UINT kSize = 64;

// The skinned vertex of the demo's "skin" usage (48 bytes).
struct SkinVertex {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
    float w0, w1;
    uint8_t i0, i1, i2, i3;
};
static_assert(sizeof(SkinVertex) == 48);

// The limb's skeleton (animation axes, y up): "upper" at the origin, "lower" 0.4 above it. Rig
// bones: 0 the root, 1 upper, 2 lower.
struct Limb {
    std::vector<uint8_t> bytes;
    SkeletonPart* part = nullptr;
    std::unique_ptr<cRig> rig;
    std::unique_ptr<cRigPose> pose;
    std::unique_ptr<cModelMatrixTable> table;

    Limb()
    {
        nrtools::SkeletonPartSpec spec;
        spec.id = nrtools::AnimNameHash("limb");
        for (int i = 0; i < 2; ++i) {
            nrtools::AnimBoneSpec b;
            b.name = i == 0 ? "upper" : "lower";
            b.parentPartId = i == 0 ? 0 : spec.id;
            b.parentBone = i - 1;
            b.translation[1] = i == 0 ? 0.0f : 0.4f;
            spec.bones.push_back(b);
            spec.transMap.push_back(i);
            spec.rotMap.push_back(i);
            spec.scaleMap.push_back(i);
        }
        bytes = nrtools::SkeletonPartPayload(spec);
        std::string error;
        part = SkeletonPart::Relocate(bytes.data(), bytes.size(), &error);
        EXPECT_NE(part, nullptr) << error;
        rig = std::make_unique<cRig>(&part, 1, 1.0f);
        pose = std::make_unique<cRigPose>(rig.get());
        table = std::make_unique<cModelMatrixTable>(rig->boneCount, pose.get());
        table->BuildInverseBind();
    }
    ~Limb()
    {
        table.reset();
        pose.reset();
        rig.reset();
        if (part != nullptr)
            part->Release();
    }
    // The skinning matrices with the lower bone turned by `turn` (of a whole turn) about z.
    std::vector<bMatrix4> Skin(float turn)
    {
        pose->local = rig->localBind;
        const float half = turn * 3.14159265f;
        pose->local[2].rotation = bVector4{0.0f, 0.0f, std::sin(half), std::cos(half)};
        pose->LocalToModel();
        table->Build();
        return table->skin;
    }
};

// p x M (row vector, w = 1).
bVector4 Transform(const bVector4& p, const bMatrix4& m)
{
    return bVector4{p.x * m.v0.x + p.y * m.v1.x + p.z * m.v2.x + m.v3.x,
                    p.x * m.v0.y + p.y * m.v1.y + p.z * m.v2.y + m.v3.y,
                    p.x * m.v0.z + p.y * m.v1.z + p.z * m.v2.z + m.v3.z,
                    p.x * m.v0.w + p.y * m.v1.w + p.z * m.v2.w + m.v3.w};
}

// The view: orthographic onto the render y (across) and z (up) axes the skinning matrices turn the
// limb into, twice their size, the limb's joint (z 0.4) at the picture's middle.
eDrawView SideView()
{
    eDrawView view;
    view.id = 1;
    bIdentityMatrix(&view.view);
    view.viewProjection.v0 = bVector4{0.0f, 0.0f, 0.0f, 0.0f};
    view.viewProjection.v1 = bVector4{2.0f, 0.0f, 0.0f, 0.0f};
    view.viewProjection.v2 = bVector4{0.0f, 2.0f, 0.0f, 0.0f};
    view.viewProjection.v3 = bVector4{0.0f, -0.8f, 0.5f, 1.0f};
    return view;
}

// The picture's column and row of a clip-space point.
int Column(float x) { return int((x + 1.0f) * 0.5f * kSize); }
int Row(float y) { return int((1.0f - y) * 0.5f * kSize); }

// The device (null or GL offscreen) installed as the renderer's, the limb's mesh as one skinned
// mesh entry (palette entries 1 and 2 of the rig, its quads' vertices naming entries 0 and 1 of
// that list), a white texture as its diffuse, and an effect of one pass with the demo's skinned
// programs.
class SkinnedScene {
public:
    explicit SkinnedScene(bool gl)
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

        const std::vector<uint8_t> vb = nrtools::DemoShaderProgram("skin", "vs_main", false, 3);
        const std::vector<uint8_t> pb = nrtools::DemoShaderProgram("skin", "ps_main", true, 3);
        EXPECT_TRUE(vertex.program.CreateVertexShaderObject(uint32_t(vb.size()), vb.data()));
        EXPECT_TRUE(pixel.program.CreatePixelShaderObject(uint32_t(pb.size()), pb.data()));
        vertex.id = 1;
        pixel.id = 1;
        EXPECT_TRUE(pixel.AddSampler("DIFFUSE_SAMPLER", 0));

        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                              {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                              {0, 24, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                              {0, 28, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                              {0, 36, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_BLENDWEIGHT, 0},
                                              {0, 44, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_BLENDINDICES, 0},
                                              D3DDECL_END()};
        device->CreateVertexDeclaration(elements, &usage.declarations[0]);
        effect.usage = &usage;
        pass.vertexShader = &vertex;
        pass.pixelShader = &pixel;
        cEffectTechnique technique;
        technique.name = "skin";
        technique.passes.push_back(&pass);
        effect.techniques.push_back(technique);
        effect.SetTableEntry(0, 0, 0);

        // Two quads 0.1 wide (animation x), facing +z: the lower on list entry 0 (y 0..0.35),
        // the upper on list entry 1 (y 0.45..0.8).
        std::vector<SkinVertex> vertices;
        auto quad = [&](float y0, float y1, uint8_t entry) {
            for (float y : {y0, y1})
                for (float x : {-0.05f, 0.05f})
                    vertices.push_back({x, y, 0.0f, 0, 0, 1, 0xFFFFFFFFu, 0.5f, 0.5f, 1.0f, 0.0f, entry, entry, 0, 0});
        };
        quad(0.0f, 0.35f, 0);
        quad(0.45f, 0.8f, 1);
        int32_t voffset = -1;
        const uint32_t bytes = uint32_t(vertices.size() * sizeof(SkinVertex));
        const int32_t vkey = manager->AllocateVertexBlock(sizeof(SkinVertex), bytes, &voffset);
        manager->WriteVertices(vkey, 0, voffset, vertices.data(), bytes);
        const uint16_t indices[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
        int32_t ioffset = -1;
        solid.indexHandle = manager->AllocateIndexBlock(sizeof indices, &ioffset);
        manager->WriteIndices(solid.indexHandle, ioffset, indices, sizeof indices);
        solid.firstIndex = uint32_t(ioffset);
        solid.indexCount = 12;
        solid.boneCount = 3;
        eMeshEntry e;
        e.stream.vertexHandle = vkey;
        e.stream.vertexBytes = bytes;
        e.stream.strideWord = uint16_t(0x8000 | sizeof(SkinVertex));
        e.stream.baseVertex = uint32_t(voffset);
        e.indexCount = 12;
        e.effect = &effect;
        e.flags = kMeshSkinned;
        e.boneIndices = kBoneList;
        e.boneIndexCount = 2;
        e.textureSlotCount = 1;
        e.textureSlots[0] = 0;
        e.samplerKeys[0] = eScopeParamHash("DIFFUSE_SAMPLER");
        solid.entries.push_back(e);

        EXPECT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &white), D3D_OK);
        D3DLOCKED_RECT lr;
        white->LockRect(0, &lr, nullptr, 0);
        *static_cast<uint32_t*>(lr.pBits) = 0xFFFFFFFFu;
        white->UnlockRect(0);
        whiteNode.texture = white;
        whiteInfo.SetNode(&whiteNode);
        solid.textures = {&whiteInfo};
        device->SetRenderState(D3DRS_CULLMODE, 1); // none
    }
    ~SkinnedScene()
    {
        SetTextureCached(device, 0, nullptr);
        whiteNode.texture = nullptr;
        if (white != nullptr)
            white->Release();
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

    void Draw(cHVFXMaterial* material, const bMatrix4* palette, const eDrawView& view)
    {
        solid.materials = {material};
        bMatrix4 world;
        bIdentityMatrix(&world);
        eDataRender record;
        record.entry = &solid.entries[0];
        record.solid = &solid;
        record.world = &world;
        record.bonePalette = palette;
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

    static constexpr uint8_t kBoneList[2] = {1, 2};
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
    IDirect3DTexture9* white = nullptr;
    eTextureNode whiteNode;
    eTextureInfo whiteInfo;
};

// camBlendMatrices sits at c16 in the demo's skinned program.
constexpr uint32_t kPaletteRegister = 16;

TEST(SkinnedDraw, ThePaletteEntriesTheBoneListNamesReachTheVertexProgram)
{
    Limb limb;
    const std::vector<bMatrix4> skin = limb.Skin(0.25f);
    ASSERT_EQ(skin.size(), 3u);
    SkinnedScene scene(false);
    std::unique_ptr<cHVFXMaterial> material(CreateHVFXMaterialByName("worldbone", &scene.effect));
    const float marker[4] = {-7.0f, -7.0f, -7.0f, -7.0f};
    for (UINT r = kPaletteRegister; r < kPaletteRegister + 64; ++r)
        scene.device->SetVertexShaderConstantF(r, marker, 1);
    scene.Draw(material.get(), skin.data(), SideView());
    EXPECT_EQ(scene.control->Stats().indexedDraws, 1u);
    // Register block i holds the rig bone the list names at i (1, then 2); the rest is zero.
    for (uint32_t i = 0; i < 16; ++i) {
        const bMatrix4* want = i < 2 ? &skin[SkinnedScene::kBoneList[i]] : nullptr;
        for (uint32_t row = 0; row < 4; ++row) {
            const float* got = scene.control->VertexConstants(kPaletteRegister + 4 * i + row);
            const bVector4& r = want != nullptr ? (&want->v0)[row] : bVector4{0, 0, 0, 0};
            EXPECT_FLOAT_EQ(got[0], r.x) << "palette entry " << i << " row " << row;
            EXPECT_FLOAT_EQ(got[1], r.y) << "palette entry " << i << " row " << row;
            EXPECT_FLOAT_EQ(got[2], r.z) << "palette entry " << i << " row " << row;
            EXPECT_FLOAT_EQ(got[3], r.w) << "palette entry " << i << " row " << row;
        }
    }
    // The bent bone's matrix is not its bind pose's.
    const std::vector<bMatrix4> bind = limb.Skin(0.0f);
    EXPECT_GT(std::fabs(skin[2].v0.y - bind[2].v0.y) + std::fabs(skin[2].v0.z - bind[2].v0.z), 0.5f);
    EXPECT_EQ(scene.control->ValidationErrors(), 0u) << scene.control->LastValidationMessage();
}

TEST(SkinnedDraw, OnTheGlDeviceTheBentLimbIsDrawnWhereThePosePutsIt)
{
    std::string why;
    if (!gl::GlAvailable(&why))
        GTEST_SKIP() << "no OpenGL context here: " << why;
    Limb limb;
    const eDrawView view = SideView();
    // The upper quad's middle (animation (0, 0.625, 0)) through the bind pose and the bent pose;
    // the lower quad's middle (0, 0.175, 0) stays.
    const std::vector<bMatrix4> bind = limb.Skin(0.0f);
    const std::vector<bMatrix4> bent = limb.Skin(0.25f);
    const bVector4 upper{0.0f, 0.625f, 0.0f, 1.0f}, lower{0.0f, 0.175f, 0.0f, 1.0f};
    const bVector4 upperBind = Transform(Transform(upper, bind[2]), view.viewProjection);
    const bVector4 upperBent = Transform(Transform(upper, bent[2]), view.viewProjection);
    const bVector4 lowerAt = Transform(Transform(lower, bent[1]), view.viewProjection);
    // A quarter turn moves the quad's middle 0.225 x 2 across and down: well apart on the picture.
    ASSERT_GT(std::fabs(upperBind.x - upperBent.x) + std::fabs(upperBind.y - upperBent.y), 0.6f);

    for (const float turn : {0.0f, 0.25f}) {
        SkinnedScene scene(true);
        std::unique_ptr<cHVFXMaterial> material(CreateHVFXMaterialByName("worldbone", &scene.effect));
        scene.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        // The pixel program's sun off and a white ambient: the quads come out white.
        const float sun[4] = {0, 0, 0, 0}, ambient[4] = {1, 1, 1, 1};
        scene.device->SetPixelShaderConstantF(0, sun, 1);
        scene.device->SetPixelShaderConstantF(1, ambient, 1);
        // Without a state manager the pass applies only its pixel stage: the vertex program is set here.
        scene.device->SetVertexShader(scene.vertex.program.VertexShader());
        const std::vector<bMatrix4> skin = limb.Skin(turn);
        scene.Draw(material.get(), skin.data(), view);
        const std::vector<uint32_t> pixels = scene.Pixels();
        auto at = [&](const bVector4& p) {
            return pixels[size_t(Row(p.y)) * kSize + size_t(Column(p.x))] & 0xFFFFFFu;
        };
        EXPECT_EQ(at(lowerAt), 0xFFFFFFu) << "turn " << turn << ": the lower quad on the unmoved bone";
        if (turn == 0.0f) {
            EXPECT_EQ(at(upperBind), 0xFFFFFFu) << "the upper quad in the bind pose";
            EXPECT_EQ(at(upperBent), 0u) << "nothing where the bent pose would put it";
        } else {
            EXPECT_EQ(at(upperBent), 0xFFFFFFu) << "the upper quad where the bent pose puts it";
            EXPECT_EQ(at(upperBind), 0u) << "nothing left where the bind pose stands";
        }
        EXPECT_EQ(scene.control->ValidationErrors(), 0u) << scene.control->LastValidationMessage();
        EXPECT_EQ(gl::GlSkippedDraws(), 0u) << gl::GlLastSkipReason();
    }
}

} // namespace
