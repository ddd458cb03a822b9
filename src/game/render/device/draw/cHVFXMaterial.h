#pragma once
// The material base class: what a mesh's material does when the draw path draws it. The draw path
// calls the operations below, in this slot order; each material class overrides what it binds.
// The base binds nothing itself and its Submit applies the pass: it fills the draw item's scopes,
// binds the mesh streams with the usage's declaration, and applies the pass's states and shaders
// through the state manager.
//
// Every material takes a creation serial (0, 1, 2, ... in construction order) that the render sort
// uses where an order must repeat from run to run.
#include <cstdint>
#include <memory>

class cEffect;
class cStateManager;
class cBlendStateAsset;
class cDepthStencilStateAsset;
class cScopeSchema;
struct cParameterScope;
struct bMatrix4;
struct eDrawView;
struct eLocalLight;
class cScopeAsset;
struct eMaterialContext;
struct eMeshEntry;

// Material flags.
constexpr uint32_t kMaterialTransparent = 0x10;

class cHVFXMaterial {
public:
    explicit cHVFXMaterial(const cEffect* effect = nullptr, uint32_t kind = 0);
    virtual ~cHVFXMaterial();
    cHVFXMaterial(const cHVFXMaterial&) = delete;
    cHVFXMaterial& operator=(const cHVFXMaterial&) = delete;

    // 1: finds the textures the class needs by name.
    virtual void ResolveTextures() {}
    // 2: the parameters of geometry drawn without a world matrix of its own. False when a value
    // block could not be had (the frame ring is exhausted): the draw is skipped.
    virtual bool BindStaticParameters(cParameterScope* scope, const eDrawView* view, const eMeshEntry* mesh,
                                      uint32_t flags);
    // 3: fills the item's scope slots and applies pass (technique, pass) of the effect. False when
    // nothing may be drawn (no such pass, or no block for the item).
    virtual bool Submit(eMaterialContext* item, const cParameterScope* instanceScope, const cParameterScope* drawScope,
                        uint32_t technique, uint32_t pass, const eMeshEntry* entry, const uint32_t* sortItem,
                        cStateManager* state);
    // 4: the class's draw schema (null when it has none).
    virtual const cScopeSchema* GetDrawSchema() const { return nullptr; }
    // 5: every per-draw parameter. False when a value block could not be had: the draw is skipped.
    virtual bool SetDrawParameters(cParameterScope* scope, const eDrawView* view, const bMatrix4* world,
                                   const eLocalLight* light, const eMeshEntry* mesh, const bMatrix4* bones,
                                   uint32_t flags, uint8_t boneCount);

    // Binds a material the factory made to its "render_materials" collection: the effect named by
    // its "fx_filename", the class's textures, and the shared parameter block of the parameter
    // collection it references (none without a reference).
    void Init(uint32_t collectionKey);
    // The same with the effect of that name and the collection keyed by the name (the collection
    // key stays unset).
    void InitByName(const char* name);
    uint32_t CollectionKey() const { return mCollectionKey; }
    // The shared parameter block (null: none).
    const cScopeAsset* ParameterBlock() const;

    uint32_t Kind() const { return mKind; }
    const cEffect* Effect() const { return mEffect; }
    void SetEffect(const cEffect* effect) { mEffect = effect; }
    uint32_t Flags() const { return mFlags; }
    void SetFlags(uint32_t flags) { mFlags = flags; }
    uint32_t Serial() const { return mSerial; }
    // The overrides that replace the pass's own blend and depth-stencil states (null: none).
    const cBlendStateAsset* BlendOverride() const { return mBlendOverride; }
    const cDepthStencilStateAsset* DepthStencilOverride() const { return mDepthStencilOverride; }
    void SetBlendOverride(const cBlendStateAsset* state) { mBlendOverride = state; }
    void SetDepthStencilOverride(const cDepthStencilStateAsset* state) { mDepthStencilOverride = state; }
    const cParameterScope* PersistentScope() const { return mPersistentScope; }
    void SetPersistentScope(const cParameterScope* scope) { mPersistentScope = scope; }

    // The serial the next material will take; set back for tests that compare runs.
    static uint32_t NextSerial();
    static void ResetSerialsForTests(uint32_t next = 0);
    // Set when a submission found no pass (one-shot report).
    static bool MissingPassSeen();

protected:
    // The base submission (see above).
    bool SubmitPass(eMaterialContext* item, const cParameterScope* instanceScope, const cParameterScope* drawScope,
                    uint32_t technique, uint32_t pass, const eMeshEntry* entry, cStateManager* state);

    // Binds the block of a parameter collection reference (class key, collection key; 0, 0 for
    // none), dropping the one held before.
    void BindParameterBlock(uint32_t classKey, uint32_t collectionKey);

    uint32_t mKind;
    uint32_t mCollectionKey = 0;
    struct ParameterBlockHold;
    std::unique_ptr<ParameterBlockHold> mBlock;
    const cParameterScope* mPersistentScope = nullptr;
    const cEffect* mEffect;
    const cBlendStateAsset* mBlendOverride = nullptr;
    const cDepthStencilStateAsset* mDepthStencilOverride = nullptr;
    uint32_t mFlags = 0;
    uint32_t mSerial;
};
