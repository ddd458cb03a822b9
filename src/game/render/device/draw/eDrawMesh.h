#pragma once
// The mesh data the draw path reads: the view record a draw is made for, a solid's mesh entries
// (one per vertex block) with their material, effect and index range, the solid itself (material
// and texture tables, the index block, scope keys) and a model instance of it (world-side data:
// its instance scopes, its kind and its texture substitutions), and the material context whose
// scopes a draw binds. The world render resolves these from its content; `eDrawSolid::BindSolidPC`
// fills a solid's geometry from a loaded PC solid.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>
#include <vector>

class cEffect;
class cHVFXMaterial;
class cScope;
class eSolidPC;
struct cParameterScope;
struct cVertexShader;
struct cPixelShader;
struct eTextureInfo;
struct eLocalLight;

// The per-view values materials read while binding a draw.
struct eDrawView {
    int id = 0;
    bVector3 eye{};
    bMatrix4 view{};
    bMatrix4 viewProjection{};
    bVector3 cameraVelocity{};
};

// The render flag of a texture node that marks the texture fully opaque.
constexpr uint32_t kTextureOpaqueFlag = 0x800000;

// One vertex stream of a mesh entry: the vertex block (buffer-manager pool key; -1 when the block
// does not exist yet), the vertex data size in bytes, the stride word (low 15 bits = stride, bit 15
// marks the last descriptor) and the block's element offset, used as the base vertex index.
struct eMeshStream {
    int32_t vertexHandle = -1;
    uint32_t vertexBytes = 0;
    uint16_t strideWord = 0x8000;
    uint32_t baseVertex = 0;

    uint32_t Stride() const { return strideWord & 0x7FFFu; }
};

// Mesh-entry flags read by the draw path.
constexpr uint32_t kMeshSkinned = 0x1;
constexpr uint32_t kMeshTwoSidedOwn = 0x1000;
constexpr uint32_t kMeshNoDepthWrite = 0x10000;

struct eMeshEntry {
    static constexpr int kMaxTextureSlots = 8;
    static constexpr uint8_t kNoScope = 255;

    eMeshStream stream;
    uint32_t indexByteOffset = 0;    // from the start of the solid's index data
    uint32_t indexCount = 0;
    uint32_t altIndexByteOffset = 0; // the alternate list (used while the alternate switch is on)
    uint32_t altIndexCount = 0;
    uint32_t flags = 0;
    uint8_t materialByte = 0;
    uint8_t scopeByte = kNoScope;
    uint8_t textureSlotCount = 0;
    uint8_t textureSlots[kMaxTextureSlots] = {}; // indices into the solid's texture table
    // The sampler name key (eScopeParamHash) each texture slot is bound under; 0: none.
    uint32_t samplerKeys[kMaxTextureSlots] = {};
    const cEffect* effect = nullptr;
    // Skinned entries: the palette indices of the entry's bones, in the order the shader reads
    // them (null: the palette's own order).
    const uint8_t* boneIndices = nullptr;
    uint8_t boneIndexCount = 0;

    // A record of the entry draws something.
    bool Drawable() const { return indexCount >= 3; }
};

struct eDrawSolid {
    const char* name = "";
    std::vector<eMeshEntry> entries;
    std::vector<cHVFXMaterial*> materials;  // by material byte; empty: no material table
    std::vector<eTextureInfo*> textures;    // by texture slot
    int32_t indexHandle = -1;               // buffer-manager key of the index block
    uint32_t firstIndex = 0;                // the block's first index in its pool
    uint32_t indexByteBase = 0;             // byte offset of index 0 of the block in the index data
    uint32_t indexCount = 0;                // indices in the block
    uint8_t boneCount = 0;
    std::vector<uint32_t> scopeKeys;        // paint-scope keys by scope byte

    // The material of an entry; null without a table or past its end.
    cHVFXMaterial* MaterialOf(const eMeshEntry& entry) const
    {
        return entry.materialByte < materials.size() ? materials[entry.materialByte] : nullptr;
    }
    // All buffers exist (no entry's vertex block and not the index block is -1).
    bool Resident() const;
    // One entry per segment of a loaded PC solid (stream, index range) and its index block; the
    // materials, effects and textures are left to the caller. False (nothing changed) when the
    // solid is not loaded.
    bool BindSolidPC(const eSolidPC& solid);
};

// A model instance: its solid, the array of instance scopes its entries index by scope byte, its
// kind (3 and 4 are cars), and the textures it puts into its solid's texture table while it draws.
struct eDrawModel {
    struct Substitution {
        uint32_t slot;
        eTextureInfo* texture;
    };
    eDrawSolid* solid = nullptr;
    cParameterScope* const* instanceScopes = nullptr;
    uint32_t instanceScopeCount = 0;
    int32_t kind = 0;
    std::vector<Substitution> substitutions;
};

// The scopes a draw binds: the per-draw parameter scope the material writes, the four slots the
// material's submission fills (draw scope, instance or persistent scope, -, stream scope), the
// material's static parameter block, and the programs of the pass being drawn.
struct eMaterialContext {
    cParameterScope* drawParameters = nullptr;
    const cParameterScope* scopes[4] = {};
    // The material's parameter block (its values from the attribute database), or null.
    cScope* staticBlock = nullptr;
    const cVertexShader* vertexProgram = nullptr;
    const cPixelShader* pixelProgram = nullptr;
    // The mesh entry being drawn and its solid: a sampler no scope binds takes the entry's texture
    // bound under the sampler's name.
    const eMeshEntry* entry = nullptr;
    const eDrawSolid* solid = nullptr;
    // Set by a material's submission: the draw's scopes go to the shaders through the layout
    // binder (eBindDrawScopes), textures included; the pass's pixel stage then binds none itself.
    bool scopeBinding = false;

    void Clear() { *this = eMaterialContext{}; }
};

// The shared material context of the frame being recorded (game thread).
eMaterialContext& eSharedMaterialContext();
