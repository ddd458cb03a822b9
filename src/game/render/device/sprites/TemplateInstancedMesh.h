#pragma once
// Template instanced meshes: smoke puffs and similar debris drawn as many copies of one small mesh
// (the smoke-ball solids "XP_SMOKEBALL_CURL" and "XP_SMOKEBALL_PUFF"). The template's first mesh
// part is replicated 60 times into one vertex block, each copy tagged with its copy number in a
// vertex attribute, with one index block indexing all 60 copies; the effect "rk3_smokegeo"
// (technique "SmokeGeo", pass "P0") places each copy from the constant array "cvInstanceArray"
// (constant instancing, 60 instances per draw). With hardware instancing the per-instance data come
// from a second vertex stream instead, and one draw takes every instance.
//
// The hardware-instanced draw takes the effect's technique "SmokeGeoInstanced" (pass "P0"), whose
// vertex program reads each instance's record from the second stream as TEXCOORD4..7 (the
// template's vertex layout plus those four float4 elements of stream 1); an effect without that
// technique is drawn with constant instancing, whose program reads the records from the constant
// array by the copy number.
//
// Instances are 64-byte records (rotation scaled by the instance's scale in rows 0..2, the position
// in row 3, the colour in the fourth column) written on the game thread from particle batches into
// the array of the frame slot being recorded; the render thread draws the slot being played back.
// Three slots rotate with the frame kick. A mesh drawn with hardware instancing writes its records
// into its shared instance array instead, which the frame's draw record hands the instance stream
// (as a copy in the frame's memory); the particle manager clears the shared state every frame.
//
// Templates whose 60 copies would not fit 16-bit indices (more than 1,092 vertices) are refused.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/render/device/ScopeHandle.h"
#include "game/render/device/materials/eScopeFactory.h"

#include <cstddef>
#include <cstdint>

namespace host::d3d9 {
class IDirect3DBaseTexture9;
class IDirect3DVertexDeclaration9;
}
class cEffect;
class eSolidPC;
struct cEffectTechnique;

constexpr uint32_t kTemplateCopies = 60;
constexpr uint32_t kTemplateInstanceBytes = 64;
constexpr uint32_t kTemplateMaxVertices = 1092; // 60 x 1092 = 65,520 < 65,536
constexpr int kTemplateFrameSlots = 3;
constexpr int kTemplateGlobalMeshes = 10;

// The rotation axes of the instances (index: bits 1..3 of an element's flags).
extern const bVector3 kTemplateRotationAxes[8];

// The 64-byte instance record.
struct TemplateInstance {
    float m[4][4];
};
static_assert(sizeof(TemplateInstance) == kTemplateInstanceBytes);

// The template geometry: one copy's vertices and 16-bit indices, and where the copy number goes
// (found from the effect's vertex layout: the last NORMAL element, else the last COLOR element).
struct TemplateGeometry {
    const uint8_t* vertices = nullptr;
    uint32_t vertexBytes = 0;
    uint16_t strideWord = 0; // low 15 bits: stride
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    const cEffect* effect = nullptr;
};

// The byte offsets of the last NORMAL and the last COLOR element of an effect's vertex layout
// (platform slot 0), -1 when it has none.
struct TemplateTagOffsets {
    int32_t normal = -1;
    int32_t colour = -1;
};
TemplateTagOffsets FindTemplateTagOffsets(const cEffect* effect);

// What the instance filling reads of a particle batch and of its owner's emitter data.
struct TemplateInstanceSource {
    const uint8_t* elements = nullptr; // `count` particle elements of 64 bytes
    uint32_t count = 0;
    float lifetime = 1.0f;             // the owner's lifetime in seconds
    float fade[4] = {0.0f, 0.0f, 0.0f, 1.0f}; // k0 f^3 + k1 f^2 + k2 f + k3
    bMatrix4 colourCurve{};            // rows weight (f^3, f^2, f, 1); columns red, green, blue, alpha
};

// The per-draw values of an instanced-mesh item.
struct TemplateDrawValues {
    bVector4 sunPosition{};
    bVector4 sunColour{};
    bMatrix4 viewProjection{};
    float lightInfluence = 0.0f;
    host::d3d9::IDirect3DBaseTexture9* texture = nullptr; // null: the mesh's own
};

// The shared instance state of a mesh: the records the shared array holds this frame, the frame
// slot they were written for and those the capacity turned away. The particle manager's service
// clears it at the start of every frame, so each frame's records start at the array's first.
struct TemplateSharedInstances {
    uint32_t count = 0;
    uint32_t slot = 0;
    uint32_t dropped = 0;
};
static_assert(sizeof(TemplateSharedInstances) == 12, "three 32-bit fields");

// The schema shared by every template mesh.
struct TemplateMeshSchema {
    enum : int { kInstanceArray, kLightInfluence, kInstanceVP, kSunColour, kSunPosition, kDiffuse, kSlots };
    eScopeFactory::cSchemaHandle schema;
    const eScopeFactory::cScopeSchema* built = nullptr;
    const cEffect* effect = nullptr;
    const cEffectTechnique* technique = nullptr;
    const cEffectTechnique* instancedTechnique = nullptr; // "SmokeGeoInstanced", or null
    ScopeHandle slots[kSlots];
};

class TemplateInstancedMesh {
public:
    // "Template Instanced Mesh Schema" and the effect and technique (once; later calls find the
    // effect again when it was not loaded yet).
    static TemplateMeshSchema& BuildSchema();

    TemplateInstancedMesh() = default;
    ~TemplateInstancedMesh();
    TemplateInstancedMesh(const TemplateInstancedMesh&) = delete;
    TemplateInstancedMesh& operator=(const TemplateInstancedMesh&) = delete;

    // Render thread: the first segment of a loaded solid as the template (its index range) with the
    // effect that draws it. False when the solid has no usable first segment or BuildGeometry fails.
    bool Init(const eSolidPC& solid, const cEffect* effect, uint32_t capacity);
    // Copies, tags and uploads the geometry and makes the three instance arrays; false (nothing
    // kept) for a template of more than 1,092 vertices, an index past the vertex count, no
    // stride, or when the buffer manager refuses the blocks.
    bool BuildGeometry(const TemplateGeometry& geometry, uint32_t capacity);
    // The 60 tagged copies into `vertexOut` (60 x vertex bytes) and the rebased index list into
    // `indexOut` (60 x index count); used by BuildGeometry.
    static void BuildCopies(const TemplateGeometry& geometry, const TemplateTagOffsets& tags, uint8_t* vertexOut,
                            uint16_t* indexOut);
    void Release();
    // The device's end: the mesh gives back what it made with the device (the hardware draw's
    // vertex declaration, the template and instance blocks) while the device is still there, and
    // draws nothing until it is built again. The instance arrays stay: the game thread may still
    // be filling the current slot.
    void ReleaseDeviceObjects();

    // Game thread: the current slot's count to 0, the filling flag set; the current slot.
    int BeginInstances();
    // Game thread: appends the batch's elements as instances of the current slot (up to the
    // capacity); returns how many were added.
    uint32_t AddInstances(const TemplateInstanceSource& source);
    // The frame kick: the next slot becomes current (0, 1, 2, 0, ...) and its count is cleared.
    void AdvanceFrame();
    // Game thread, once per frame (the particle manager's service): the shared instance state
    // cleared for the current slot.
    void ClearSharedInstances();
    const TemplateSharedInstances& SharedInstances() const { return mSharedState; }
    const TemplateInstance* SharedArray() const { return mShared; }
    // Whether AddInstances fills the shared array (the mesh can be drawn with hardware instancing,
    // the renderer's switch is on and the effect has the instance-stream program).
    bool FillsSharedArray() const;

    // Render thread: the per-draw values, then the hardware-instanced draw when the mesh and the
    // renderer allow it, else the constant-instanced draws; returns the instances drawn.
    uint32_t Draw(int slot, const TemplateDrawValues& values);
    uint32_t DrawHardwareInstancing(int slot);
    uint32_t DrawConstantInstancing(int slot, host::d3d9::IDirect3DBaseTexture9* texture);

    void SetHardwareInstancing(bool on) { mHardwareInstancing = on ? 1 : 0; }
    void SetTexture(host::d3d9::IDirect3DBaseTexture9* texture) { mTexture = texture; }

    // ---- the ten global meshes of the particle system ----
    // Enters the mesh in the first free global slot; false when all ten are taken.
    static bool RegisterGlobal(TemplateInstancedMesh* mesh);
    static TemplateInstancedMesh* Global(int index);
    // Every global mesh's frame slot advances (the frame kick's hook).
    static void AdvanceAll();
    // Releases every global mesh's buffers, clears its built flag and its slot.
    static void ReleaseAll();
    // Every global mesh's ReleaseDeviceObjects (the display's shut-down, before the device goes);
    // the meshes keep their slots.
    static void ReleaseAllDeviceObjects();
    // Game thread, in a frame's recording: for every global mesh whose current slot holds
    // instances, a record that draws that slot on the render thread through the view's
    // view-projection (the instanced-mesh item). Returns the records made.
    static uint32_t RecordGlobalDraws(int viewId);

    // ---- inspection ----
    bool Built() const { return mBuilt != 0; }
    uint32_t Capacity() const { return mCapacity; }
    uint32_t VertexCount() const { return mVertexCount; }
    uint32_t IndexCount() const { return mIndexCount; }
    uint32_t VertexStride() const { return mVertexStride; }
    int CurrentSlot() const { return mCurrent; }
    uint32_t InstanceCount(int slot) const { return slot >= 0 && slot < kTemplateFrameSlots ? mCounts[slot] : 0; }
    // The records a draw of the slot reads.
    const TemplateInstance* Instances(int slot) const
    {
        return slot >= 0 && slot < kTemplateFrameSlots ? SourceOf(slot) : nullptr;
    }
    // The slot's instance block (the instance stream's buffer-manager key and record offset).
    int32_t InstanceKey(int slot) const { return slot >= 0 && slot < kTemplateFrameSlots ? mInstanceKeys[slot] : -1; }
    int32_t InstanceOffset(int slot) const
    {
        return slot >= 0 && slot < kTemplateFrameSlots ? mInstanceOffsets[slot] : -1;
    }
    int32_t VertexKey() const { return mVertexKey; }
    int32_t VertexOffset() const { return mVertexOffset; }
    int32_t IndexKey() const { return mIndexKey; }
    int32_t IndexOffset() const { return mIndexOffset; }
    bool Filling() const { return mFilling != 0; }
    uint32_t ConstantDraws() const { return mConstantDraws; }
    uint32_t HardwareDraws() const { return mHardwareDraws; }
    uint32_t Dropped() const { return mDropped; }

    // The renderer's hardware-instancing switch (on by default).
    static void SetHardwareInstancingSwitch(bool on);
    static bool HardwareInstancingSwitch();

    // The hardware-instanced draw's vertex declaration (made on its first draw), or null.
    host::d3d9::IDirect3DVertexDeclaration9* InstancedDeclaration() const { return mInstancedDeclaration; }

private:
    bool UseHardware() const;
    // What the draw of a slot reads: the records the frame's recording handed over, else the
    // shared array while it holds the slot's records, else the slot's array.
    const TemplateInstance* SourceOf(int slot) const;
    // At the frame's recording: the shared array's records of the current slot copied into the
    // frame's memory for its draw; false when the slot has nothing to draw.
    bool HandOverSharedInstances();
    void CreateInstanceBlocks();
    // The per-draw values copied into the frame ring; false when the ring is exhausted.
    struct FrameValues {
        bVector4* sunPosition = nullptr;
        bVector4* sunColour = nullptr;
        bMatrix4* viewProjection = nullptr;
        float* influence = nullptr;
    };
    bool CopyFrameValues(FrameValues* out) const;
    host::d3d9::IDirect3DVertexDeclaration9* MakeInstancedDeclaration();

    host::d3d9::IDirect3DVertexDeclaration9* mInstancedDeclaration = nullptr;

    const cEffect* mEffect = nullptr;
    host::d3d9::IDirect3DBaseTexture9* mTexture = nullptr;
    TemplateDrawValues mValues;
    uint32_t mCounts[kTemplateFrameSlots] = {};
    TemplateInstance* mArrays[kTemplateFrameSlots] = {};
    const TemplateInstance* mSources[kTemplateFrameSlots] = {};
    // The shared instance array (capacity records) and its state.
    TemplateInstance* mShared = nullptr;
    TemplateSharedInstances mSharedState;
    int32_t mInstanceKeys[kTemplateFrameSlots] = {-1, -1, -1};
    int32_t mInstanceOffsets[kTemplateFrameSlots] = {-1, -1, -1};
    int32_t mVertexKey = -1, mVertexOffset = -1;
    int32_t mIndexKey = -1, mIndexOffset = -1;
    uint32_t mIndexCount = 0;
    uint32_t mVertexCount = 0;
    uint32_t mVertexStride = 0;
    uint32_t mCapacity = 0;
    uint8_t mFilling = 0;
    uint8_t mHardwareInstancing = 0;
    uint8_t mBuilt = 0;
    int mCurrent = 0;
    uint32_t mConstantDraws = 0;
    uint32_t mHardwareDraws = 0;
    uint32_t mDropped = 0;
};
