#pragma once
// The effect manager's usages: each effect draws meshes of one vertex layout (its usage), read
// from "UsagesLibrary.bin"; the parse of an element's semantic and type names; the Direct3D vertex
// elements of an element list; the vertex declarations; and the shader ids the manager hands out
// (two bitmaps of 405 ids). The effects themselves join this class with the effect library.
//
// File "UsagesLibrary.bin" (32-bit little-endian integers; a string is a length and its bytes):
// u32 N, then N usages {name; u32 transparent; u32 G geometry types {name; u32 P platforms
// {name; u32 E elements {u32 stream; semantic; type name}}}; u32 X extras of six strings}.
// A usage with more than 3 geometry types or a list of more than 16 elements, a name over 63
// characters, or a record cut short is refused with a message; the load then fails.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct cVertexShader;
struct cPixelShader;

namespace host::d3d9 {
class IDirect3DDevice9;
class IDirect3DVertexDeclaration9;
struct D3DVERTEXELEMENT9;
} // namespace host::d3d9

// The name lookups of the effect manager compare case-insensitively within a 512-byte buffer:
// names of 512 bytes or more match nothing (instead of overrunning the buffer).
constexpr size_t kEffectLookupBuffer = 512;
bool EffectNamesEqual(const char* a, const char* b);

// A bounded reader over a loaded file image.
struct eUsageCursor {
    const uint8_t* at = nullptr;
    const uint8_t* end = nullptr;
    bool ReadU32(uint32_t* out);
    // A length-prefixed string; false when it runs past the end or is longer than `maxLength`.
    bool ReadString(std::string* out, uint32_t maxLength);
};

// Usage codes and type codes (indices of the two name tables).
constexpr int kSemanticCount = 11;
constexpr int kVertexTypeCount = 19;
constexpr uint8_t kUsageTexcoord = 5;
constexpr uint8_t kTypeNone = 18;
extern const char* const kSemanticNames[kSemanticCount];
extern const char* const kVertexTypeNames[kVertexTypeCount];
// Direct3D usage of each usage code; Direct3D declaration type and byte size of each type code.
extern const uint8_t kSemanticD3DUsage[kSemanticCount];
extern const uint8_t kVertexTypeD3DType[kVertexTypeCount];
extern const uint8_t kVertexTypeSize[kVertexTypeCount];

struct ParsedSemantic {
    uint8_t usage = 0;
    uint8_t index = 0;
};
// Upper-cases the letters up to the first decimal digit; that digit is the usage index (one
// digit). Unknown names are position (0). Texts of 64 characters or more are unknown.
ParsedSemantic ParseSemantic(const char* text);
// Index among the 19 type names (exact); 18 ("none") when unknown.
uint8_t ParseTypeName(const char* text);

struct ePackedVertexElement {
    uint8_t stream;
    uint8_t usage;
    uint8_t type;
    uint8_t usageIndex;
};
static_assert(sizeof(ePackedVertexElement) == 4, "packed element is 4 bytes");

struct eVertexElementList {
    static constexpr int kMaxElements = 16;
    ePackedVertexElement elements[kMaxElements] = {};
    uint32_t count = 0;
    uint32_t strides[3] = {};  // streams 0..2, filled by BuildVertexElements
};

// Writes count + 1 elements (the last the end marker) into `out` (room for 17), fills the list's
// stream strides and the texcoord count; returns the element count without the marker. Elements
// on streams past 2 get their offsets from a stream-3 counter that is not kept as a stride.
uint32_t BuildVertexElements(eVertexElementList& list, host::d3d9::D3DVERTEXELEMENT9* out, uint32_t* texcoordCount);

class cEffectManager {
public:
    struct GeometryType {
        // 0 "PC", 1 "PC_SHADOW", 2 never filled.
        eVertexElementList lists[3];
        uint32_t listCount = 0;
    };

    struct EffectUsage {
        static constexpr size_t kNameSize = 64;
        static constexpr int kMaxGeometryTypes = 3;
        char name[kNameSize] = {};
        bool transparent = false;
        GeometryType geometry[kMaxGeometryTypes];
        uint32_t count = 0;
        // 0 the usage's own layout; 1 and 2 for instanced draws with 48- and 80-byte instances.
        host::d3d9::IDirect3DVertexDeclaration9* declarations[3] = {};

        EffectUsage() = default;
        ~EffectUsage();
        EffectUsage(const EffectUsage&) = delete;
        EffectUsage& operator=(const EffectUsage&) = delete;

        // Reads one usage at the cursor and advances it. Accepted platform names: `platforms`
        // (the file's "PC", "PC_SHADOW" and ""). False with *error on bad data.
        bool Read(eUsageCursor& cursor, const char* const* platforms, int platformCount, std::string* error);
        // Slot 0's declaration from each non-empty list of the first geometry type (the last one
        // wins; the replaced one is released). False when the device refuses.
        bool CreateDeclarations(host::d3d9::IDirect3DDevice9* device);
        void ReleaseDeclarations();
    };

    // For each material file ("<effect>.hvfx"), which sampler state goes with which sampler
    // constant of its pixel shaders.
    struct TextureType {
        static constexpr size_t kNameSize = 256;
        struct Entry {
            char constant[kNameSize] = {};
            char state[kNameSize] = {};
        };
        char name[kNameSize] = {};
        std::vector<Entry> entries;
    };

    static constexpr int kShaderIds = 405;

    cEffectManager();
    ~cEffectManager();
    cEffectManager(const cEffectManager&) = delete;
    cEffectManager& operator=(const cEffectManager&) = delete;

    // Reads a whole "UsagesLibrary.bin" image: the usages are appended and (with a device) their
    // declarations made. On bad data nothing is kept and *error says why.
    bool LoadUsages(const void* image, size_t size, host::d3d9::IDirect3DDevice9* device, std::string* error);
    // Case-insensitive search by name (EffectNamesEqual), first match; null when absent.
    const EffectUsage* FindUsage(const char* name) const;
    const std::vector<std::unique_ptr<EffectUsage>>& Usages() const { return mUsages; }
    // Re-creates every usage's declarations (after the device was made again).
    void RecreateDeclarations(host::d3d9::IDirect3DDevice9* device);
    void ReleaseDeclarations();

    // The lowest free id of the vertex (0) or pixel (1) bitmap, taken; -1 when all 405 are taken.
    int32_t TakeShaderId(int bitmap);
    void FreeShaderId(int bitmap, int32_t id);

    // ---- texture types and shaders ----
    // "TextureTypesLibrary.bin": u32 N, then N records {name; u32 E; E x {sampler constant name;
    // sampler state name}} (counted strings of at most 255 characters). Appended; on bad data
    // nothing is kept and *error says why.
    bool LoadTextureTypes(const void* image, size_t size, std::string* error);
    const TextureType* FindTextureType(const char* name) const;
    const std::vector<std::unique_ptr<TextureType>>& TextureTypes() const { return mTextureTypes; }
    // "shaders/ShadersLibrary.bin": u32 N, then N records {shader name; u32 code size; the code},
    // kept under the lower-cased name; "shaders/ShaderDeDupMapping.bin": u32 N, then N records
    // {shader name; canonical shader name}. Both are held only while the effects load.
    bool LoadShaderLibrary(const void* image, size_t size, std::string* error);
    bool LoadDeDupMapping(const void* image, size_t size, std::string* error);
    void ClearShaderLibrary();
    // The shader of a path: created once under its canonical name (the part of the path after its
    // last '/', lower-cased, as the de-dup mapping names it), with the code given or, for size 0,
    // the library's; a duplicate returns the canonical shader when an earlier pass created it,
    // else null. A pixel shader's material file is the material name + ".hvfx" and its sampler
    // references come from that texture type.
    cVertexShader* CreateVertexShader(const char* path, const char* usageName, const void* code, uint32_t size);
    cPixelShader* CreatePixelShader(const char* path, const char* materialName, const void* code, uint32_t size);
    // Releases and re-binds a pixel shader's sampler references from its texture type (kept as
    // they are when the type is missing).
    void ResolveSamplerRefs(cPixelShader* shader) const;
    // Lets go of every shader's device objects (the shader records stay, without a program), so
    // that nothing the device made outlives it at shutdown.
    void ReleaseShaderObjects();
    size_t VertexShaderCount() const { return mVertexShaders.size(); }
    size_t PixelShaderCount() const { return mPixelShaders.size(); }
    // Shaders created with code that the device refused (the shader exists without a program).
    uint32_t RefusedShaderCode() const { return mRefusedCode; }

private:
    std::vector<std::unique_ptr<EffectUsage>> mUsages;
    std::vector<std::unique_ptr<TextureType>> mTextureTypes;
    std::map<std::string, std::unique_ptr<cVertexShader>> mVertexShaders;
    std::map<std::string, std::unique_ptr<cPixelShader>> mPixelShaders;
    std::map<std::string, std::vector<uint8_t>> mShaderLibrary;
    std::map<std::string, std::string> mDeDup;
    uint32_t mRefusedCode = 0;
    uint32_t mIdBits[2][(kShaderIds + 31) / 32] = {};
};

// The effect manager of the render globals (null before one is made).
cEffectManager* eGetEffectManager();
void eSetEffectManager(cEffectManager* manager);
