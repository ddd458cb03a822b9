#pragma once
// The seven material classes and the factory that makes them from a model's material class key.
// Each class has one draw schema (built by its first object) naming the parameters it binds, and
// binds them into the draw scope with values written into the frame ring, so that they live until
// the frame has been drawn. When the ring cannot give a block the bind is skipped and the material
// reports it (the draw path then draws nothing for that record).
//
// A draw whose caller gives no draw scope gets a transient scope of the class's draw schema, made
// by SetDrawParameters / BindStaticParameters and used by the Submit that follows on that thread.
#include "game/render/device/ScopeHandle.h"
#include "game/render/device/draw/cHVFXMaterial.h"
#include "game/render/device/materials/eScopeFactory.h"
#include "game/render/device/states/cRenderStateAssets.h"

#include <cstdint>
#include <vector>

struct eTextureInfo;

// Class kinds (the material's type code).
constexpr uint32_t kMaterialKindShadow = 0;
constexpr uint32_t kMaterialKindDefault = 1;
constexpr uint32_t kMaterialKindCar = 2;
constexpr uint32_t kMaterialKindTrafficCar = 3;
constexpr uint32_t kMaterialKindOcean = 4;
constexpr uint32_t kMaterialKindStandard = 6;
constexpr uint32_t kMaterialKindWorldBone = 7;
// The keys the factory compares with bStringHash of the upper-cased material class name.
constexpr uint32_t kMaterialKeyStandard = 0x0440B490u;
constexpr uint32_t kMaterialKeyCar = 0x00009955u;
constexpr uint32_t kMaterialKeyTrafficCar = 0xC61A5973u;
constexpr uint32_t kMaterialKeyDefault = 0x2C420D64u;
constexpr uint32_t kMaterialKeyWorldBone = 0xD8F41AEBu;
constexpr uint32_t kMaterialKeyOcean = 0x036652C5u;
constexpr uint32_t kMaterialKeyShadow = 0xBAD89852u;

// Draw flags and mesh flags the materials read.
constexpr uint32_t kFlagScaleUVs = 0x80;
constexpr uint32_t kFlagDamaged = 0x200000;
constexpr uint32_t kMeshDamaged = 0x40000000;

// bStringHash of the upper-cased name.
uint32_t MaterialClassKey(const char* className);
// A material of the class the key names (every unlisted key: cHVFXDefault), drawing with `effect`.
cHVFXMaterial* CreateHVFXMaterial(uint32_t classKey, const cEffect* effect);
cHVFXMaterial* CreateHVFXMaterialByName(const char* className, const cEffect* effect);

// A draw scope for `given` (it, when not null; else a transient scope of `schema`, kept for the
// next TakePendingDrawScope of this thread). Null when the ring is exhausted.
cParameterScope* eDrawScopeFor(cParameterScope* given, const cScopeSchema* schema);
const cParameterScope* eTakePendingDrawScope(const cParameterScope* given);

// A material whose draw schema is its class's and whose submission is the base one, with the draw
// scope its SetDrawParameters left pending on this thread.
class cHVFXClassMaterial : public cHVFXMaterial {
public:
    const cScopeSchema* GetDrawSchema() const override;
    bool Submit(eMaterialContext* item, const cParameterScope* instanceScope, const cParameterScope* drawScope,
                uint32_t technique, uint32_t pass, const eMeshEntry* entry, const uint32_t* sortItem,
                cStateManager* state) override;

protected:
    cHVFXClassMaterial(const cEffect* effect, uint32_t kind);
};

// Binds `cmWorldViewProj` = view-projection x world; nothing else.
class cHVFXStandard : public cHVFXClassMaterial {
public:
    explicit cHVFXStandard(const cEffect* effect);
    bool SetDrawParameters(cParameterScope* scope, const eDrawView* view, const bMatrix4* world,
                           const eLocalLight* light, const eMeshEntry* mesh, const bMatrix4* bones, uint32_t flags,
                           uint8_t boneCount) override;
};

class cHVFXDefault : public cHVFXClassMaterial {
public:
    explicit cHVFXDefault(const cEffect* effect);
    bool BindStaticParameters(cParameterScope* scope, const eDrawView* view, const eMeshEntry* mesh,
                              uint32_t flags) override;
    bool SetDrawParameters(cParameterScope* scope, const eDrawView* view, const bMatrix4* world,
                           const eLocalLight* light, const eMeshEntry* mesh, const bMatrix4* bones, uint32_t flags,
                           uint8_t boneCount) override;
};

class cHVFXWorldBone : public cHVFXClassMaterial {
public:
    explicit cHVFXWorldBone(const cEffect* effect);
    bool SetDrawParameters(cParameterScope* scope, const eDrawView* view, const bMatrix4* world,
                           const eLocalLight* light, const eMeshEntry* mesh, const bMatrix4* bones, uint32_t flags,
                           uint8_t boneCount) override;
};

// Binds `cmWorldMat` and `cmCSMIndex`. The shadow pass binds the vertex and pixel shaders of a
// pass of this material to the draw's scopes with BindShadowShaders.
class cHVFXShadow : public cHVFXClassMaterial {
public:
    explicit cHVFXShadow(const cEffect* effect);
    bool SetDrawParameters(cParameterScope* scope, const eDrawView* view, const bMatrix4* world,
                           const eLocalLight* light, const eMeshEntry* mesh, const bMatrix4* bones, uint32_t flags,
                           uint8_t boneCount) override;
    // The programs of pass (technique, pass) into the context (the pixel shader only when the
    // pass has one); false when the pass does not exist.
    bool BindShadowShaders(eMaterialContext* context, uint32_t technique, uint32_t pass) const;
};

// The car paint material; cHVFXTrafficCar differs in its fade distances, its texture-offset fade
// and the blend override it chooses.
class cHVFXCar : public cHVFXClassMaterial {
public:
    explicit cHVFXCar(const cEffect* effect);
    ~cHVFXCar() override;
    void ResolveTextures() override;
    bool BindStaticParameters(cParameterScope* scope, const eDrawView* view, const eMeshEntry* mesh,
                              uint32_t flags) override;
    bool SetDrawParameters(cParameterScope* scope, const eDrawView* view, const bMatrix4* world,
                           const eLocalLight* light, const eMeshEntry* mesh, const bMatrix4* bones, uint32_t flags,
                           uint8_t boneCount) override;
    // The caller's item copied into a ring record whose slots are filled; the overrides replace
    // the pass's blend and depth-stencil states. False without a ring record or pass.
    bool Submit(eMaterialContext* item, const cParameterScope* instanceScope, const cParameterScope* drawScope,
                uint32_t technique, uint32_t pass, const eMeshEntry* entry, const uint32_t* sortItem,
                cStateManager* state) override;

protected:
    cHVFXCar(const cEffect* effect, uint32_t kind);
    // Fade distances of the `cvSHColour` alpha.
    virtual float ShadeNear() const { return 40.0f; }
    virtual float ShadeFar() const { return 85.0f; }
    // Chooses the state overrides of a draw whose texture-offset fade is `fade`.
    virtual void ChooseOverrides(const eDrawView* view, const eMeshEntry* mesh, float fade);
    virtual float TextureOffsetFade(const bMatrix4* world, const eDrawView* view) const;

    cDepthStencilStateHandle mNoZWrite;     // "no_zwrite"
    cDepthStencilStateHandle mDefaultDepth; // "default"
    cBlendStateHandle mCarBlend;            // "car"
    cBlendStateHandle mCarBlendFade;        // "car_blend"
};

class cHVFXTrafficCar final : public cHVFXCar {
public:
    explicit cHVFXTrafficCar(const cEffect* effect);

protected:
    float ShadeNear() const override { return 35.0f; }
    float ShadeFar() const override { return 70.0f; }
    void ChooseOverrides(const eDrawView* view, const eMeshEntry* mesh, float fade) override;
    float TextureOffsetFade(const bMatrix4* world, const eDrawView* view) const override;
};

// The principal-component table of the ocean textures: per entry a 20-byte name and the number of
// floats of its weights (byte 1 of the entry; its register count is that / 4) at `offset` floats
// into the data; a frame advances every offset by `frameStride` floats. The mean of a frame
// (four floats) is at meanOffset + frame x frameStride.
struct eOceanPcaEntry {
    char name[20] = {};
    uint8_t floats = 0;
    uint32_t offset = 0;
};
struct eOceanPcaTable {
    uint32_t frameCount = 0;
    uint32_t frameStride = 0;
    uint32_t meanOffset = 0;
    std::vector<eOceanPcaEntry> entries;
    std::vector<float> data;
};
// The table attached to "PCAWATER0" (null: none).
void eSetOceanPcaTable(const eOceanPcaTable* table);

class cHVFXOcean : public cHVFXMaterial {
public:
    explicit cHVFXOcean(const cEffect* effect);
    const cScopeSchema* GetDrawSchema() const override;
    bool SetDrawParameters(cParameterScope* scope, const eDrawView* view, const bMatrix4* world,
                           const eLocalLight* light, const eMeshEntry* mesh, const bMatrix4* bones, uint32_t flags,
                           uint8_t boneCount) override;
    bool Submit(eMaterialContext* item, const cParameterScope* instanceScope, const cParameterScope* drawScope,
                uint32_t technique, uint32_t pass, const eMeshEntry* entry, const uint32_t* sortItem,
                cStateManager* state) override;
    // Resolves "PCAWATER0" and "PCAWATER1" and the table, and resets the animation to frame 0.
    static void LoadWaterTextures();
    // The animation frame shared by all ocean materials.
    static uint32_t AnimationFrame();

private:
    // The class data of the table this material was made with (its schema and weight handles).
    const void* mData = nullptr;
};

// The parameters of each class by name (the handles the classes bind), for tests and tools.
const cScopeSchema* DrawSchemaOfKind(uint32_t kind);
