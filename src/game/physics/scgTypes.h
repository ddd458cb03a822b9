#pragma once
// The records the game's in-place collision packfiles carry, in the running layout (8-byte
// pointers, little endian, no tail-padding reuse, empty-base optimisation): the 48-byte packfile
// header, the collision header with its bounds tree, bones, render nodes and constraint info, and
// the static track piece. Loaded files are used directly, so these are laid over the file bytes.
#include <cstddef>
#include <cstdint>

class hkpShape;

// Header of one in-place packfile (48 bytes, 16-byte aligned).
struct hkSKDPackfileHeader {
    static constexpr int32_t kMagic0 = 0x67e0e067;
    static constexpr int32_t kMagic1 = 0x20c0c020;
    static constexpr int32_t kContentsVersion = 0x50500; // 328960

    int32_t magic[2];
    // 0 in a fresh file; non-zero once the pointers have been patched. Where they were patched
    // is kept by the reader, not here (an address does not fit in 4 bytes).
    int32_t resolveAddress;
    int32_t fileVersion;
    uint8_t layoutRules[4];
    int32_t contentsSectionOffset;
    uint32_t contentsClassNameCRC;
    int32_t contentsVersion;
    int32_t absoluteDataStart;   // from the header
    int32_t localFixupsOffset;   // the rest from the data area
    int32_t virtualFixupsOffset;
    int32_t endOffset;
};
static_assert(sizeof(hkSKDPackfileHeader) == 48);
static_assert(offsetof(hkSKDPackfileHeader, contentsVersion) == 28 && offsetof(hkSKDPackfileHeader, endOffset) == 44);

// {pointer location, target} or {object location, class name hash}; location -1 is unused.
struct hkSKDFixup {
    int32_t location;
    uint32_t value;
};
static_assert(sizeof(hkSKDFixup) == 8);

// The SDK's array as stored in a loaded file: data, size, capacity and flags.
template <class T>
struct scgArray {
    T* data;
    int32_t size;
    int32_t capacityAndFlags;
};
static_assert(sizeof(scgArray<int>) == 16);

struct scgBounds;

struct scgBone {
    scgBounds* fBounds;
};
static_assert(sizeof(scgBone) == 8);

struct scgRenderNode {
    scgBounds* fBounds;
    uint8_t pad[8];
    alignas(16) float vecPivotToRootRenderSpace[4];
};
static_assert(sizeof(scgRenderNode) == 32 && offsetof(scgRenderNode, vecPivotToRootRenderSpace) == 16);

struct scgConstraintInfo {
    uint32_t fPartA;
    uint32_t fPartB;
    void* fConstraintData;
};
static_assert(sizeof(scgConstraintInfo) == 16 && offsetof(scgConstraintInfo, fConstraintData) == 8);

struct scgHeader {
    uint32_t fNameHash;
    uint32_t fNumBounds;
    uint32_t fIsResolved;
    uint32_t fRigHash;
    scgBounds* fRoot;
    const char* fDebugName;
    scgArray<scgBone> arrBones;
    scgArray<scgRenderNode> arrRenderNodes;
};
static_assert(sizeof(scgHeader) == 64);
static_assert(offsetof(scgHeader, fRoot) == 16 && offsetof(scgHeader, arrBones) == 32 &&
              offsetof(scgHeader, arrRenderNodes) == 48);

struct scgBounds {
    enum Type : uint8_t {
        kBounds_Invalid = 0, kBounds_Node = 1, kBounds_Geometry = 2, kBounds_Joint = 3,
        kBounds_Constraint = 4, kBounds_Emitter = 5, kBounds_Type_Count = 6
    };
    enum SubType_Node : uint8_t {
        kBounds_Node_Invalid = 0, kBounds_Node_Heirarchy = 1, kBounds_Node_Fragment = 2, kBounds_Node_Subtype_Count = 3
    };
    enum ShapeType : uint8_t {
        kShape_Invalid = 0, kShape_Box = 1, kShape_Sphere = 2, kShape_Cylinder = 3, kShape_Mesh = 4, kShape_Type_Count = 5
    };
    enum SubType_Joint : uint8_t {
        kBounds_Joint_Invalid = 0, kBounds_Constraint_Conical = 1, kBounds_Constraint_Prismatic = 2,
        kBounds_Joint_Female = 3, kBounds_Joint_Male = 4, kBounds_Male_Post = 5, kBounds_Joint_Subtype_Count = 6
    };
    enum SubType_Constraint : uint8_t {
        kBounds_Constraint_Invalid = 0, kBounds_Constraint_Hinge = 1, kBounds_Constraint_BallSocket = 2,
        kBounds_Constraint_Subtype_Count = 3
    };
    enum Flags : uint8_t {
        kFlag_Disabled = 1, kFlag_Internal = 2, kFlag_Joint_Invert = 4, kFlag_NoCollision_Ground = 32,
        kFlag_NoCollision_Barrier = 64, kFlag_NoCollision_Object = 128, kFlag_NoCollision_MASK = 224
    };

    alignas(16) float fOrientation[4];
    float fPosition[4];
    float fHalfDimensions[4];
    float fModelPivot[4];
    float fBoneOffset[4];
    uint8_t fType;
    uint8_t fSubType;
    uint8_t fShapeType;
    uint8_t fFlags;
    uint32_t fAttributeName;
    uint32_t fSurface;
    uint32_t fNameHash;
    int16_t fBoneIndex;
    int16_t fRenderHeirarchyIndex;
    scgHeader* fCollection;     // set at load
    scgBounds* pParentBounds;   // set at load
    scgConstraintInfo* fConstraintInfo;
    hkpShape* fShape;
    const char* fDebugName;
    scgArray<scgBounds*> fChildren;
};
static_assert(sizeof(scgBounds) == 160);
static_assert(offsetof(scgBounds, fType) == 80 && offsetof(scgBounds, fNameHash) == 92 &&
              offsetof(scgBounds, fRenderHeirarchyIndex) == 98 && offsetof(scgBounds, fCollection) == 104 &&
              offsetof(scgBounds, fShape) == 128 && offsetof(scgBounds, fChildren) == 144);

// A static collision piece of the track: its shape, the surface ids bits 19-23 of a filter word
// index, and 1 for ground or another value for a barrier.
struct CARP_RudarCollisionShape {
    int32_t iID;
    hkpShape* pShape;
    scgArray<uint32_t> arrSurfaceLookup;
    uint32_t shapeType;
};
static_assert(sizeof(CARP_RudarCollisionShape) == 40 && offsetof(CARP_RudarCollisionShape, arrSurfaceLookup) == 16 &&
              offsetof(CARP_RudarCollisionShape, shapeType) == 32);
