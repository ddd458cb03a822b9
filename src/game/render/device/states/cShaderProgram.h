#pragma once
// Shader objects: a device shader with its constant table and a private copy of its byte code
// (this program's shader blob, host/d3d9/D3DX9.h), the lookup of a parameter's registers, the
// constant upload of one binding, and the batchers that merge adjacent constant uploads.
// Render thread only.
#include "game/render/device/ScopeHandle.h"
#include "game/render/device/states/cRenderStateAssets.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host::d3d9 {
class ID3DXConstantTable;
class IDirect3DVertexShader9;
class IDirect3DPixelShader9;
class IUnknown;
} // namespace host::d3d9

enum class eShaderStage : uint8_t { Vertex = 0, Pixel = 1 };

// A packed register binding: register count in the low 8 bits, first register above them; -1 none.
constexpr int32_t kNoConstantRegisters = -1;

class cShaderProgram {
public:
    explicit cShaderProgram(eShaderStage stage) : mStage(stage) {}
    ~cShaderProgram();
    cShaderProgram(const cShaderProgram&) = delete;
    cShaderProgram& operator=(const cShaderProgram&) = delete;

    // Releases the previous table and shader, creates the device shader and its constant table from
    // `length` bytes of byte code and keeps a copy of it. False (nothing kept) when the bytes are
    // not a well-formed shader blob of at most `length` bytes or the device refuses them.
    bool CreateVertexShaderObject(uint32_t length, const void* code);
    bool CreatePixelShaderObject(uint32_t length, const void* code);
    void Release();

    eShaderStage Stage() const { return mStage; }
    host::d3d9::ID3DXConstantTable* ConstantTable() const { return mTable; }
    host::d3d9::IDirect3DVertexShader9* VertexShader() const { return mVertex; }
    host::d3d9::IDirect3DPixelShader9* PixelShader() const { return mPixel; }
    const std::vector<uint8_t>& Code() const { return mCode; }
    uint32_t CodeLength() const { return uint32_t(mCode.size()); }

    // The binding of the first constant of the table whose name gives `nameKey` under
    // Attrib::StringToKey: count | (register << 8) when `kind` is vector (0) or float (1) and the
    // constant is of float type; else -1.
    int32_t FindConstantRegisters(uint32_t nameKey, uint8_t kind) const;
    // Sends binding & 0xFF registers of `data` from register binding >> 8 when binding, data and
    // flag are all non-zero (binding -1 sends nothing).
    void UploadConstants(int32_t binding, const float* data, uint32_t flag) const;
    // Changes whenever a program that held a shader lets it go, so that what was learnt from a
    // program's constant table can be known to be stale.
    static uint32_t Generation();

private:
    bool Create(uint32_t length, const void* code);

    eShaderStage mStage;
    host::d3d9::ID3DXConstantTable* mTable = nullptr;
    host::d3d9::IDirect3DVertexShader9* mVertex = nullptr;
    host::d3d9::IDirect3DPixelShader9* mPixel = nullptr;
    std::vector<uint8_t> mCode;  // "Data Buffer"
};

// Vertex shader (ids 0..404 from the vertex bitmap, -1 when none was free).
struct cVertexShader {
    static constexpr size_t kPathSize = 256;
    char path[kPathSize] = {};
    int32_t id = -1;
    cShaderProgram program{eShaderStage::Vertex};
};

// One sampler of a pixel shader: the sampler constant's name, the sampler it uses, the sampler
// state that goes with it, and the material parameter whose texture is bound there.
struct cPixelShaderSampler {
    static constexpr size_t kNameSize = 64;
    char name[kNameSize] = {};
    uint32_t samplerIndex = 0;
    cSamplerStateHandle state;
    ScopeHandle parameter;
};

struct cPixelShader {
    static constexpr size_t kPathSize = 64;
    static constexpr int kMaxSamplers = 16;
    char path[kPathSize] = {};
    char materialName[kPathSize] = {};
    int32_t id = -1;
    cShaderProgram program{eShaderStage::Pixel};
    cPixelShaderSampler samplers[kMaxSamplers];
    uint32_t samplerCount = 0;
    // False when all 16 sampler slots are taken.
    bool AddSampler(const char* name, uint32_t samplerIndex);
};

// FindConstantRegisters for a vertex shader, and for a pixel shader (where the sampler kind (2)
// searches the shader's samplers: the first whose upper-cased name gives the key; the result is
// its sampler index, -1 when none).
int32_t FindConstantRegisters(const cVertexShader* shader, uint32_t nameKey, uint8_t kind);
int32_t FindConstantRegisters(const cPixelShader* shader, uint32_t nameKey, uint8_t kind);

// Merges consecutive constant uploads whose data follow each other in memory (count x 16 bytes)
// and whose registers follow each other (count) into one SetVertexShaderConstantF /
// SetPixelShaderConstantF; any gap, and Flush, sends the pending range.
class cConstantBatcher {
public:
    explicit cConstantBatcher(eShaderStage stage) : mStage(stage) {}
    void Upload(uint32_t firstRegister, const float* data, uint32_t count);
    // Upload of a packed binding (nothing for -1 or a null data pointer).
    void UploadBinding(int32_t binding, const float* data);
    void Flush();
    uint32_t CallsMade() const { return mCalls; }

private:
    eShaderStage mStage;
    const float* mData = nullptr;
    uint32_t mFirst = 0;
    uint32_t mCount = 0;
    uint32_t mCalls = 0;
};
